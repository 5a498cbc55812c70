// The light controls: segments, chip buttons and the glass field.
#include "Corvane/Views/Components/ChipControl.h"
#include "Corvane/Views/Components/ChipButton.h"
#include "Corvane/Views/Components/CheckToggle.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/IconSegments.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace controls_tests {

using namespace corvane;

TEST(Segments, PillFollowsTheSelectionAndClicksReportValues) {
    TextSegments text({{1, "Day", std::nullopt}, {2, "Week", std::string("calendar")}, {3, "Month", std::nullopt}}, 7);
    EXPECT_EQ(text.selectedIndex(), -1);  // a value no option has: no pill
    EXPECT_TRUE(text.pillRect().isNull());
    QVariant got;
    QObject::connect(&text, &TextSegments::selected, [&](const QVariant& v) { got = v; });
    // The widget is never shown, so it takes its hinted size here; the click below aims at a
    // segment's rectangle inside that size.
    text.resize(text.sizeHint());
    QTest::mouseClick(&text, Qt::LeftButton, {}, text.segmentRect(2).center().toPoint());
    // The signal carries the option's value, 3, while selectedIndex counts positions from 0 and
    // gives 2. Had the signal not fired, got would still be an invalid QVariant.
    EXPECT_EQ(got, QVariant(3));
    EXPECT_EQ(text.selectedIndex(), 2);
    EXPECT_EQ(TextSegments({}, 1).sizeHint(), QSize(4, 4));

    IconSegments icons({{1, "square.grid.2x2", "Grid"}, {2, "list.bullet", "List"}}, 1);
    // Two icons make 72 by 32. The empty control below still measures 6 by 6, so the segments
    // account for 66 of the width.
    EXPECT_EQ(icons.sizeHint(), QSize(6 + 64 + 2, 32));
    EXPECT_EQ(IconSegments({}, 1).sizeHint(), QSize(6, 6));
    icons.resize(icons.sizeHint());
    QTest::mouseClick(&icons, Qt::LeftButton, {}, icons.segmentRect(1).center().toPoint());
    EXPECT_EQ(icons.selection(), QVariant(2));
}

TEST(ChipButtons, LooksAndClicks) {
    const AgentTheme& t = Themes::corv();
    Appearance a = Appearance::light;
    EXPECT_EQ(ChipBackground::fill(t, a, false, false, std::nullopt), t.surface.light);
    EXPECT_EQ(ChipBackground::fill(t, a, true, false, std::nullopt), t.elevated.light);
    // Colour channels are stored in whole steps, hence the tolerance: in 8 bits 0.17 becomes
    // 43/255, about 0.1686.
    EXPECT_NEAR(ChipBackground::fill(t, a, false, true, QColor(255, 0, 0)).alphaF(), 0.17, 0.005);
    EXPECT_NEAR(ChipBackground::fill(t, a, true, true, std::nullopt).alphaF(), 0.24, 0.01);
    int clicks = 0;
    ChipButton off("Delete");
    // Connected before the button is disabled, so a count of 0 comes from the disabled state and
    // not from a missing connection.
    QObject::connect(&off, &QAbstractButton::clicked, [&] { ++clicks; });
    off.setEnabled(false);
    off.resize(off.sizeHint());
    EXPECT_EQ(off.height(), 32);
    QTest::mouseClick(&off, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    CheckToggle toggle("Only live");
    toggle.resize(toggle.sizeHint());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // The state flips with the click itself, while onAmount may need turns of the event loop to
    // reach 1. The wait's result is dropped because the exact comparison after it reports a
    // timeout too.
    EXPECT_TRUE(toggle.isOn());
    (void)QTest::qWaitFor([&] { return toggle.onAmount() >= 1; }, 1000);
    EXPECT_EQ(toggle.onAmount(), 1.0);
    // Declared before window, so it outlives it: the button's callback refers to this variable,
    // and window deletes the button as its child.
    std::optional<PopupRequest> asked;
    QWidget window;
    auto* drop = new DropdownButton(std::nullopt, "Sort", [&](const PopupRequest& r) { asked = r; }, &window);
    drop->move(20, 30);
    drop->resize(drop->sizeHint());
    window.show();
    QTest::mouseClick(drop, Qt::LeftButton);
    // Ends the test if no request arrived, since the checks below dereference the optional.
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->anchor.topLeft(), QPoint(20, 30));
    EXPECT_EQ(asked->anchor.size(), drop->size());
}

TEST(GlassField, ClearButtonAndAutofocus) {
    QWidget window;
    auto* field = new GlassField("Filter", std::string("magnifyingglass"), false, 0, true, 32, &window);
    field->resize(240, 32);
    auto* other = new QLineEdit(&window);
    other->move(0, 50);
    window.show();
    // A widget has focus only while its window is active, so the wait below depends on this call.
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitFor([&] { return field->hasFieldFocus(); }, 1000);
    EXPECT_TRUE(field->hasFieldFocus());  // autofocus on the next turn of the event loop
    EXPECT_FALSE(field->isMultiLine());
    EXPECT_FALSE(field->clearButtonShown());
    field->setText("abc");  // from the caller
    EXPECT_TRUE(field->clearButtonShown());
    // Moves the focus away first; otherwise the field would already hold it and the check after
    // clearing would prove nothing.
    other->setFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, field->clearButtonRect().center().toPoint());
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->clearButtonShown());
    EXPECT_TRUE(other->hasFocus());  // clearing leaves the focus where it was
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 16));  // the padding focuses the field
    EXPECT_TRUE(field->hasFieldFocus());
}

}  // namespace controls_tests

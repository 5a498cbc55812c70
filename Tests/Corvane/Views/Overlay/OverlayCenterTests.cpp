/*
 * Checks the layers shown over a window: a popover, a dialog and a sheet. OverlayCenter holds
 * which layers are up and changes that state at once, while OverlayHost turns it into cards on a
 * later turn of the event loop; tests therefore change the center, call settle(), then look at the
 * host. Dialog actions are put off in the same way. Reduced motion, forced compositing, the forced
 * appearance and the theme fallback are shared by the whole process and are reset by the tests
 * that set them. The last tests call the popover's placement and painting functions directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QScrollBar>
#include <QWheelEvent>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/WindowShape.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "Support/ThemedShot.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <QVariantAnimation>

namespace overlay_center_tests {

using namespace corvane;

namespace {
// Gives queued work a few turns: cards being built, dialog actions, and whatever those queue in
// turn. It does not wait for animations, so tests that need a finished one use qWait.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
// Passed by name as a builder: a layer takes a function that makes its content, not a finished
// widget.
QWidget* label() { return new QWidget(); }
}  // namespace

TEST(OverlayCenterTest, EscapePeelsPopoverThenDialogThenDismissableSheet) {
    OverlayCenter c;
    bool confirmed = false;
    c.present(QStringLiteral("update"), true, nullptr, label);
    c.confirm("Delete?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, [&] { confirmed = true; });
    c.showPopover(QRectF(10, 10, 20, 20), nullptr, label);
    ASSERT_TRUE(c.popover() && c.dialog() && c.sheet());
    c.dismissTop();
    EXPECT_FALSE(c.popover());
    EXPECT_TRUE(c.dialog());
    c.dismissTop();
    EXPECT_FALSE(c.dialog());
    EXPECT_TRUE(c.sheet());
    c.dismissTop();
    EXPECT_FALSE(c.sheet());
    c.dismissTop();  // nothing left: nothing happens
    // Actions of a dialog run on a later turn, so checking the flag before these turns would prove
    // nothing.
    settle();
    EXPECT_FALSE(confirmed);  // Escape on a dialog is Cancel
}

TEST(OverlayCenterTest, NonDismissableSheetClosesOnlyByItsOwnTag) {
    OverlayCenter c;
    c.present(QStringLiteral("onboarding"), false, nullptr, label);
    c.dismissTop();
    EXPECT_TRUE(c.sheet());
    // The tag must match: code that closes its own "update" sheet cannot take down an "onboarding"
    // sheet that is up at the time.
    c.dismissSheet(QStringLiteral("update"));
    EXPECT_TRUE(c.sheet());
    c.dismissSheet(QStringLiteral("onboarding"));
    EXPECT_FALSE(c.sheet());

    c.present(std::nullopt, true, nullptr, label);  // untagged: only a call without a tag closes it
    c.dismissSheet(QStringLiteral("onboarding"));
    EXPECT_TRUE(c.sheet());
    c.dismissSheet();
    EXPECT_FALSE(c.sheet());
}

TEST(OverlayCenterTest, DialogActionsRunAfterTheDialogLeftAndOnlyWhenConfirmed) {
    OverlayCenter c;
    int oldRuns = 0;
    c.confirm("A", std::nullopt, std::nullopt, "OK", false, "Cancel", nullptr, [&] { ++oldRuns; });
    // A second dialog replaces the first, whose action never runs.
    bool sawDialogGone = false;
    c.confirm("B", QStringLiteral("msg"), QStringLiteral("trash"), "OK", false, "Cancel", nullptr, [&] {
        // Records whether the dialog had left by the time its action ran. If it were cleared after
        // the action instead, the dialog "C" opened on the next line would be cleared with it.
        sawDialogGone = !c.dialog().has_value();
        c.confirm("C", std::nullopt, std::nullopt, "OK", false, "Cancel", nullptr, [] {});
    });
    c.closeDialog(true);
    EXPECT_FALSE(c.dialog());  // gone at once; the action waits for the next turn
    settle();
    EXPECT_TRUE(sawDialogGone);
    EXPECT_EQ(oldRuns, 0);
    ASSERT_TRUE(c.dialog());
    EXPECT_EQ(c.dialog()->title, "C");

    bool ran = false;
    // Takes the place of "C", and dismissAll then drops it together with its action. The later
    // closeDialog(true) finds no dialog and so has nothing to run.
    c.confirm("D", std::nullopt, std::nullopt, "OK", false, "Cancel", nullptr, [&] { ran = true; });
    c.dismissAll();
    c.closeDialog(true);  // nothing shown: nothing runs
    settle();
    EXPECT_FALSE(ran);
}

TEST(OverlayCenterTest, ModalityAndThemeFallback) {
    OverlayCenter c;
    c.showPopover(QRectF(), nullptr, label);
    // A popover leaves the window usable; a sheet or a dialog blocks it.
    EXPECT_FALSE(c.isModal());
    c.present(std::nullopt, true, nullptr, label);
    EXPECT_TRUE(c.isModal());
    c.dismissAll();
    c.confirm("x", std::nullopt, std::nullopt, "OK", false, "Cancel", nullptr, [] {});
    EXPECT_TRUE(c.isModal());
    // No theme was passed and no fallback is set, which leaves the built-in default.
    EXPECT_EQ(c.dialog()->theme, &Themes::corv());
    c.dismissAll();

    const AgentTheme* codex = &Themes::of(ludrel::AgentID::codex);
    // The fallback is static and so serves each center in the process. Clearing it below keeps it
    // from later tests and also shows that an open sheet holds on to the theme it was given.
    OverlayCenter::setThemeFallback([codex] { return codex; });
    c.present(std::nullopt, true, nullptr, label);
    EXPECT_EQ(c.sheet()->theme, codex);  // resolved at presentation, kept afterwards
    OverlayCenter::setThemeFallback({});
    EXPECT_EQ(c.sheet()->theme, codex);
    c.dismissAll();
}

TEST(OverlayCenterTest, OneScrollMonitorWhileAPopoverIsShownAndWheelStillScrolls) {
    OverlayCenter c;
    // Other code may have monitors of its own, so the test compares against the count at the start
    // rather than against zero.
    const int before = EventMonitor::shared().count();
    c.showPopover(QRectF(0, 0, 10, 10), nullptr, label);
    c.showPopover(QRectF(0, 0, 10, 10), nullptr, label);
    // The second popover replaces the first and must not add a second monitor, or one would be
    // left behind when the popover closes.
    EXPECT_EQ(EventMonitor::shared().count(), before + 1);

    QScrollArea area;
    auto* tall = new QWidget();
    tall->setMinimumSize(100, 2000);
    area.setWidget(tall);
    area.resize(200, 200);
    area.show();
    // One wheel notch downwards, sent through the application so that the monitor sees it on its
    // way to the viewport. It has to close the popover and still scroll the area: a monitor that
    // swallowed the event would leave the bar at 0.
    QWheelEvent wheel(QPointF(50, 50), area.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.viewport(), &wheel);
    EXPECT_FALSE(c.popover());
    EXPECT_FALSE(c.hasScrollMonitor());
    EXPECT_EQ(EventMonitor::shared().count(), before);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

TEST(OverlayHostTest, BackdropClicksAndKeysPeelLayersAndCardsArePlaced) {
    OverlayCenter c;
    QWidget window;
    window.resize(800, 600);
    OverlayHost host(c, &window);
    window.show();
    // With no layer up the host must be hidden, since it covers the window and would take its
    // clicks.
    EXPECT_TRUE(host.isHidden());
    bool confirmed = false;
    c.confirm("Delete 3 sessions?", QStringLiteral("They move to the trash."), QStringLiteral("trash"), "Delete", true,
              "Cancel", nullptr, [&] { confirmed = true; });
    settle();
    ASSERT_TRUE(host.isVisible());
    ASSERT_NE(host.dialogCard(), nullptr);
    EXPECT_EQ(host.dialogCard()->width(), 360);
    // Centred across the window: (800 - 360) / 2 = 220.
    EXPECT_EQ(host.dialogCard()->geometry().x(), (800 - 360) / 2);
    EXPECT_TRUE(host.handleKey(Qt::Key_Return, Qt::NoModifier));
    settle();
    EXPECT_TRUE(confirmed);

    // The tag is "onboarding" and the second argument says the sheet cannot be dismissed, so a
    // click on the backdrop must leave it standing.
    c.present(QStringLiteral("onboarding"), false, nullptr, [] {
        auto* w = new QLineEdit();
        w->setMinimumSize(300, 200);
        return w;
    });
    settle();
    QTest::mouseClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // the backdrop
    EXPECT_TRUE(c.sheet());  // not dismissable
    // Below the anchor the card would start at 580 + 12 + 6 = 598 in a window 600 high, which
    // leaves no room for its 120.
    c.showPopover(QRectF(100, 580, 40, 12), nullptr, [] {
        auto* w = new QWidget();
        w->setMinimumSize(200, 120);
        return w;
    });
    settle();
    ASSERT_NE(host.popoverCard(), nullptr);
    // Near the bottom: above the anchor.
    EXPECT_EQ(host.popoverCard()->geometry().bottom() + 1, 580 - 6);
    // One click peels one layer: it closes the popover, and the sheet underneath stays.
    QTest::mouseClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(700, 20));  // the click-catcher
    EXPECT_FALSE(c.popover());
    EXPECT_TRUE(c.sheet());
    c.dismissSheet(QStringLiteral("onboarding"));
    settle();
    EXPECT_FALSE(c.holdsAnything());
}

namespace {
// A sheet's content with two controls that records the keys handed to it.
class KeySheet final : public QWidget {
public:
    KeySheet() {
        // Makes the sheet itself a stop for Tab, so the cycle below has three stops: the two
        // buttons and the sheet.
        setFocusPolicy(Qt::StrongFocus);
        auto* box = new QVBoxLayout(this);
        first = new QPushButton("Back", this);
        second = new QPushButton("Continue", this);
        box->addWidget(first);
        box->addWidget(second);
    }
    QPushButton* first;
    QPushButton* second;
    std::vector<int> keys;

protected:
    // Does not call the base class, so the event stays accepted and goes no further up the
    // parents. A key in the list is one that the sheet itself received.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};
}  // namespace

// Under a modal layer the keyboard stays in its top card: Tab and Shift+Tab cycle through the
// card's controls and never reach the window behind; a sheet that cannot be closed takes Escape
// and Return itself; a key meant for what lies behind reaches the card.
TEST(OverlayHostTest, TheKeyboardStaysInTheTopLayer) {
    OverlayCenter c;
    QWidget window;
    window.resize(800, 600);
    auto* behind = new QPushButton("Sidebar", &window);
    behind->setGeometry(10, 10, 100, 30);
    OverlayHost host(c, &window);
    window.show();
    // Focus starts on a control behind the layer, so the sheet has to take it away rather than
    // find it free.
    behind->setFocus();
    settle();
    KeySheet* sheet = nullptr;
    // The host calls the builder later, and the lambda keeps the pointer for the test. It is null
    // until the turns below have run.
    c.present(QStringLiteral("onboarding"), false, nullptr, [&] { return sheet = new KeySheet(); });
    settle();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet) << "the sheet takes the focus as it opens";
    std::vector<QWidget*> visited;
    // Six presses go twice round the three stops, which shows that the cycle closes on itself
    // instead of leaving the card after the last control.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{sheet->first, sheet->second, sheet, sheet->first, sheet->second, sheet}));
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier. Both must step
    // back: from the sheet to the second button, then to the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->second);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), sheet->first);

    sheet->setFocus();
    sheet->keys.clear();
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::keyClick(sheet, Qt::Key_Return);
    // Both keys reach the sheet in order, because the host may not take Escape or Return for a
    // sheet that cannot be closed.
    EXPECT_EQ(sheet->keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_Return}));
    EXPECT_TRUE(c.sheet()) << "Escape does not close a sheet that stays";

    // The focus cannot go behind the layer, nor can a button's arrow keys walk it there.
    behind->setFocus();
    // The sheet or one of its descendants may hold the focus; isAncestorOf does not count the
    // widget itself, hence the second half of the test.
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sheet);
    sheet->second->setFocus();
    // A Qt button uses the arrow keys to move the focus to a neighbouring widget, a way out of the
    // card that handling Tab alone would not cover.
    QTest::keyClick(sheet->second, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sheet);

    // A dialog over the sheet: Tab stays in the dialog; Escape cancels it, and the sheet gets the focus back.
    bool confirmed = false;
    c.confirm("Delete?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, [&] { confirmed = true; });
    settle();
    ASSERT_NE(host.dialogCard(), nullptr);
    // The card itself may be a stop as well as its controls, so each of the three presses is
    // allowed to land on either.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        EXPECT_TRUE(f == host.dialogCard() || host.dialogCard()->isAncestorOf(f));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(c.dialog());
    EXPECT_FALSE(confirmed);
    // The focus may return to the sheet or to a control inside it, but not to the button behind.
    EXPECT_TRUE(QApplication::focusWidget() == sheet || sheet->isAncestorOf(QApplication::focusWidget()));
    c.dismissAll();
    settle();
}

// Cards grow into place (sheets from 0.96, dialogs from 0.94) or slide down 4 points (popovers), fading
// in; dismissed, they fade back out before they go, taking no clicks meanwhile. Under reduced motion
// both happen at once.
TEST(OverlayHostTest, CardsComeAndGoWithMotionAndAtOnceUnderReducedMotion) {
    OverlayCenter c;
    QWidget window;
    window.resize(800, 600);
    OverlayHost host(c, &window);
    window.show();
    c.confirm("Delete?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, [] {});
    settle();
    // A QPointer becomes null when its widget is destroyed, which lets the test tell a card that
    // is fading out from one that is gone.
    QPointer<QWidget> dialog = host.dialogCard();
    ASSERT_NE(dialog, nullptr);
    CardMotion* motion = CardMotion::of(dialog);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->from().scale, 0.94);
    EXPECT_EQ(motion->animation()->state(), QAbstractAnimation::Running);
    EXPECT_LT(motion->progress(), 1.0);
    // The length of the entrance plus 100 milliseconds of slack for a slow machine.
    QTest::qWait(CardMotion::presenting().ms + 100);
    EXPECT_EQ(CardMotion::of(dialog), nullptr) << "a settled card draws without the effect";

    c.closeDialog(false);
    settle();
    ASSERT_NE(dialog, nullptr) << "still on its way out";
    // The host lets go of the card at once, although the widget lives on until its fade ends. A
    // card on its way out is no longer the current dialog.
    EXPECT_EQ(host.dialogCard(), nullptr);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_NE(CardMotion::of(dialog), nullptr);
    // The host has to stay visible while a card fades, because hiding it would hide the card with
    // it.
    EXPECT_TRUE(host.isVisible());
    QTest::qWait(OverlayCenter::disappearMs + 150);
    // processEvents does not by itself deliver the events behind deleteLater, so they are sent by
    // hand before the check that the card is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog, nullptr);
    settle();
    EXPECT_TRUE(host.isHidden());

    c.present(QStringLiteral("s"), true, nullptr, [] { return new QWidget(); });
    c.showPopover(QRectF(100, 100, 40, 12), nullptr, [] { return new QWidget(); });
    settle();
    ASSERT_NE(CardMotion::of(host.sheetCard()), nullptr);
    EXPECT_EQ(CardMotion::of(host.sheetCard())->from().scale, 0.96);
    ASSERT_NE(CardMotion::of(host.popoverCard()), nullptr);
    // The popover starts 4 points above its place and slides down at full size, so its scale stays
    // 1.
    EXPECT_EQ(CardMotion::of(host.popoverCard())->from().dy, -4);
    EXPECT_EQ(CardMotion::of(host.popoverCard())->from().scale, 1);
    c.dismissAll();
    // Two cards are leaving, so this polls for up to two seconds instead of waiting a fixed time,
    // and delivers pending deletions on each try.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return host.isHidden();
        },
        2000));

    // With motion reduced the card has no effect from the start, and one turn after closing is
    // enough for it to go.
    ReduceMotion::setEnabled(true);
    c.confirm("Delete?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, [] {});
    settle();
    dialog = host.dialogCard();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(CardMotion::of(dialog), nullptr);
    c.closeDialog(false);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog, nullptr) << "gone at once";
    settle();
    EXPECT_TRUE(host.isHidden());
    // The setting belongs to the whole process, so it is switched back for the tests that follow.
    ReduceMotion::setEnabled(false);
}

// A dialog half-way in, over a blurred picture of the window where the window system composites and
// over the dim alone where it does not, in both appearances.
TEST(OverlayHostShots, ADialogComingInOverTheBlurOrTheDim) {
    class Content final : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(rect(), QColor(250, 250, 250));
            for (int i = 0; i < 14; ++i) {
                // Bars of differing width and hue give the blur something to show. The widths run
                // from 200 upwards and wrap at 240 more: bar 7 is 200 + 259 % 240 = 219 wide.
                p.fillRect(QRect(30, 20 + i * 28, 200 + (i * 37) % 240, 12), QColor::fromHsv((i * 40) % 360, 160, 220));
                p.fillRect(QRect(520, 20 + i * 28, 60, 12), QColor(40, 40, 40));
            }
        }
    };
    // Two ways of compositing times two appearances make four pictures.
    for (bool composited : {true, false}) {
        WindowShape::setCompositingForTesting(composited);
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            OverlayCenter c;
            QWidget window;
            // Made before the host, so that it starts out below it among the window's children and
            // serves as what lies behind the dialog.
            auto* content = new Content;
            content->setParent(&window);
            content->setGeometry(0, 0, 640, 420);
            OverlayHost host(c, &window);
            corvane::testing::showThemed(window, Themes::corv(), appearance, QSize(640, 420));
            c.confirm("Delete 3 sessions?", QStringLiteral("They move to the trash."), QStringLiteral("trash"), "Delete",
                      true, "Cancel", nullptr, [] {});
            settle();
            CardMotion* motion = CardMotion::of(host.dialogCard());
            ASSERT_NE(motion, nullptr);
            // The animation is paused before the progress is set; left running, it would move on
            // from 0.5 and the picture would differ from run to run.
            motion->animation()->pause();
            motion->setProgress(0.5);
            corvane::testing::expectThemedShot(window, "overlay", composited ? "dialog-entering-blur" : "dialog-entering-dim",
                                               appearance, corvane::testing::ShotDetail::full);
            c.dismissAll();
        }
    }
    // Drops the forced answer, so that later tests get the window system's own.
    WindowShape::setCompositingForTesting(std::nullopt);
}

// The blurred picture under a modal card is taken again when motion is reduced, so a looping mark
// behind it shows its still frame there as it does everywhere else.
TEST(OverlayHostShots, ThePictureBehindACardFollowsLessMotion) {
    class Moving final : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            // The colour tells which frame was drawn: red with full motion, green with less. The
            // setting is read at each paint, so a picture taken earlier keeps the old colour until
            // it is taken again.
            QPainter(this).fillRect(rect(), ReduceMotion::enabled() ? QColor(0, 200, 0) : QColor(200, 0, 0));
        }
    };
    // The picture behind the card is used where compositing is on; with the dim alone there would
    // be no stored picture to go stale.
    WindowShape::setCompositingForTesting(true);
    ReduceMotion::setEnabled(false);
    OverlayCenter c;
    QWidget window;
    auto* content = new Moving;
    content->setParent(&window);
    content->setGeometry(0, 0, 640, 420);
    OverlayHost host(c, &window);
    corvane::testing::showThemed(window, Themes::corv(), Appearance::light, QSize(640, 420));
    c.confirm("Delete 3 sessions?", QStringLiteral("They move to the trash."), QStringLiteral("trash"), "Delete", true,
              "Cancel", nullptr, [] {});
    QTest::qWait(OverlayCenter::appearMs + 100);  // the backdrop all the way in
    // The point (4, 4) is far from the card in the middle, so it shows the backdrop. Blur and dim
    // change the exact colour, so the checks compare one channel with another instead of expecting
    // fixed values.
    const auto corner = [&] { return window.grab().toImage().pixelColor(4, 4); };
    EXPECT_GT(corner().red(), corner().green()) << "the moving frame lies behind the card";
    ReduceMotion::setEnabled(true);
    settle();
    EXPECT_GT(corner().green(), corner().red()) << "the still frame lies behind the card";
    c.dismissAll();
    ReduceMotion::setEnabled(false);
    WindowShape::setCompositingForTesting(std::nullopt);
}

// A change of appearance while a modal card is up redraws the window: the picture behind the card
// shows the new look, whether the application's look changed or the window's own.
TEST(OverlayHostShots, ThePictureBehindACardFollowsTheAppearance) {
    class Tinted final : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            // Yellow when light and blue when dark, so that red against blue tells the two apart
            // through the blur and the dim.
            QPainter(this).fillRect(rect(), appearanceOf(this) == Appearance::dark ? QColor(0, 0, 200) : QColor(200, 200, 0));
        }
    };
    struct Case {
        const char* what;
        // Makes the change to dark in one of two ways: for the whole application, or for the given
        // window alone.
        std::function<void(QWidget&)> toDark;
    };
    const std::vector<Case> cases = {
        {"the application's", [](QWidget&) { AppearanceState::shared().setForced(Appearance::dark); }},
        {"the window's own", [](QWidget& w) { setAppearanceOverride(&w, Appearance::dark); }},
    };
    WindowShape::setCompositingForTesting(true);
    for (const Case& k : cases) {
        // Each case starts from light, because the first one leaves the whole application dark.
        AppearanceState::shared().setForced(Appearance::light);
        OverlayCenter c;
        QWidget window;
        (new Tinted)->setParent(&window);
        // Looked up while the content is still the window's one child. Tinted declares no
        // meta-object of its own, so a search by this type cannot tell it from other widgets.
        window.findChild<Tinted*>()->setGeometry(0, 0, 640, 420);
        OverlayHost host(c, &window);
        window.resize(640, 420);
        window.show();
        settle();
        c.confirm("Delete 3 sessions?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, [] {});
        QTest::qWait(OverlayCenter::appearMs + 100);
        const auto corner = [&] { return window.grab().toImage().pixelColor(4, 4); };
        EXPECT_GT(corner().red(), corner().blue()) << k.what << ": the light window lies behind the card";
        // The change comes while the card is up and the picture has already been taken, so the
        // picture has to be replaced for the corner to turn blue.
        k.toDark(window);
        settle();
        EXPECT_GT(corner().blue(), corner().red()) << k.what << ": the dark window lies behind the card";
        c.dismissAll();
    }
    // Ends the forced appearance, so that later tests do not inherit the dark look.
    AppearanceState::shared().setForced(std::nullopt);
    WindowShape::setCompositingForTesting(std::nullopt);
}

// Each host follows less motion while it lives and lets go when it goes; a listener that goes while
// the change is being told is not called after that.
TEST(OverlayHostTest, HostsLetGoOfTheMotionSettingWhenTheyGo) {
    // Other listeners may exist already, so the checks are made relative to this number.
    const std::size_t before = ReduceMotion::listenerCount();
    {
        OverlayCenter c;
        QWidget window;
        // Declared after the window, so the hosts are destroyed first. In the other order the
        // window would delete its child hosts and the pointers here would delete them a second
        // time.
        std::vector<std::unique_ptr<OverlayHost>> hosts;
        for (int i = 0; i < 3; ++i) hosts.push_back(std::make_unique<OverlayHost>(c, &window));
        EXPECT_EQ(ReduceMotion::listenerCount(), before + 3);
    }
    EXPECT_EQ(ReduceMotion::listenerCount(), before);

    int firstCalls = 0, secondCalls = 0;
    // Declared before the first subscription so that the first listener can refer to it, though it
    // is filled in later.
    ReduceMotion::Subscription second;
    ReduceMotion::Subscription first = ReduceMotion::onChange([&] {
        ++firstCalls;
        // Drops the second listener while the change is being told. It was added later and has not
        // had its turn yet, so its count must stay at 0.
        second.reset();
    });
    second = ReduceMotion::onChange([&] { ++secondCalls; });
    ReduceMotion::setEnabled(!ReduceMotion::enabled());
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    // Moving a subscription carries the registration along: the listener still hears the next
    // change, and resetting the new holder ends it.
    ReduceMotion::Subscription moved = std::move(first);
    ReduceMotion::setEnabled(!ReduceMotion::enabled());
    EXPECT_EQ(firstCalls, 2);
    moved.reset();
    EXPECT_EQ(ReduceMotion::listenerCount(), before);
    ReduceMotion::setEnabled(false);
    EXPECT_EQ(firstCalls, 2);
}

TEST(PopoverPlacementTest, FlipsClampsAndStaysInsideTheWindow) {
    // The card keeps 6 from its anchor and 12 from the window's edges. Below: 100 + 20 + 6 = 126.
    // Above: 500 - 6 - 100 = 394. Right edge: 800 - 12 - 200 = 588. With a height of 560 neither
    // side has room, so the card is moved up to 600 - 12 - 560 = 28 and covers its anchor. The
    // widest card that fits is 800 - 24 = 776.
    const QSizeF bounds(800, 600);
    struct Case {
        QRectF anchor;
        QSizeF size;
        QPointF expected;
    } cases[] = {
        {{100, 100, 50, 20}, {200, 100}, {100, 126}},   // below, left edges aligned
        {{100, 500, 50, 20}, {200, 100}, {100, 394}},   // near the bottom: above
        {{5, 100, 50, 20}, {200, 100}, {12, 126}},      // 12 from the left edge
        {{700, 100, 50, 20}, {200, 100}, {588, 126}},   // 12 from the right edge
        {{100, 40, 50, 20}, {200, 560}, {100, 28}},     // fits neither way: kept inside, not run off
        {{300, 100, 50, 20}, {776, 100}, {12, 126}},    // as wide as allowed
    };
    for (const Case& k : cases) {
        EXPECT_EQ(popoverOrigin(k.anchor, k.size, bounds), k.expected) << k.anchor.x() << "," << k.anchor.y();
    }
}

TEST(PopoverPaintTest, TheCardIsOpaqueOverWhatLiesUnderIt) {
    // The theme's surface is translucent (cards show the backdrop); a popover over text must not be.
    ASSERT_LT(Themes::corv().surface.light.alpha(), 255);
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency means that an alpha of 255 can come from the card's own
        // painting alone, with nothing underneath to help.
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintPopoverCard(p, QRectF(20, 20, 160, 80), Themes::corv(), a);
        p.end();
        // Three points well inside the card, which spans 20 to 180 across and 20 to 100 down. They
        // keep clear of its outline, where smoothed edges may be partly transparent.
        for (QPoint at : {QPoint(100, 60), QPoint(40, 40), QPoint(160, 90)})
            EXPECT_EQ(image.pixelColor(at).alpha(), 255) << at.x() << "," << at.y();
    }
}

}  // namespace overlay_center_tests

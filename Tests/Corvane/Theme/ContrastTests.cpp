// Every theme's text roles read at 4.5:1 on every ground they are drawn on: the backdrop (its plain
// ground and the heart of each glow) and the translucent card roles laid over it.
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Contrast.h"
#include "Corvane/Views/Components/Backdrop.h"

#include <gtest/gtest.h>

namespace contrast_tests {

using namespace corvane;

TEST(ThemeContrast, TextCaptionsAndSecondaryTextReadOnEveryGround) {
    for (const AgentTheme* t : Themes::all()) {
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            std::vector<QColor> backdrops{t->bg.in(a)};
            for (const QColor& glow : ThemedBackdrop::glowGrounds(*t, a)) backdrops.push_back(glow);
            std::vector<std::pair<const char*, QColor>> grounds;
            for (const QColor& b : backdrops) {
                const QColor card = Contrast::over(t->surface.in(a), b);
                grounds.insert(grounds.end(), {{"backdrop", b},
                                               {"card", card},
                                               {"raised card", Contrast::over(t->elevated.in(a), b)},
                                               {"inset", Contrast::over(t->inset.in(a), b)},
                                               {"inset on a card", Contrast::over(t->inset.in(a), card)}});
            }
            for (auto [role, ink] : {std::pair{"text", t->text.in(a)}, std::pair{"text2", t->text2.in(a)},
                                     std::pair{"muted", t->muted.in(a)}})
                for (const auto& [where, ground] : grounds)
                    EXPECT_GE(Contrast::ratio(ink, ground), 4.5)
                        << t->id << (a == Appearance::dark ? " dark " : " light ") << role << " on " << where << " "
                        << ground.name().toStdString();
        }
    }
}

TEST(ThemeContrast, TheRatioIsTheAccessibilityMeasure) {
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21, 1e-9);
    EXPECT_NEAR(Contrast::ratio(QColor("#767676"), Qt::white), 4.54, 0.01);  // the lightest grey at 4.5:1 on white
    EXPECT_EQ(Contrast::over(QColor(0, 0, 0, 0), QColor("#123456")), QColor("#123456"));
}

}  // namespace contrast_tests

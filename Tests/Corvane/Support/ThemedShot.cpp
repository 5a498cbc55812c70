/*
 * Dresses a view in a theme and appearance, shows it, and checks its still shot against the
 * baseline of that appearance. showThemed comes first, since expectThemedShot sets no look itself
 * and uses its appearance argument just for name and detail.
 */
#include "Support/ThemedShot.h"

#include <QApplication>
#include <QWidget>

namespace corvane::testing {

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Coarse is the last step and maps to itself.
ShotDetail coarser(ShotDetail detail) {
    return detail == ShotDetail::full ? ShotDetail::thumbnail : ShotDetail::coarse;
}

}  // namespace

void showThemed(QWidget& view, const AgentTheme& theme, Appearance appearance, QSize size) {
    // Set before show(), so the first paint already has the look.
    setThemeOverride(&view, &theme);
    setAppearanceOverride(&view, appearance);
    view.setPalette(themePalette(theme, appearance));
    view.setAutoFillBackground(true);
    view.resize(size);
    view.show();
    settle();
}

void expectThemedShot(QWidget& view, const QString& suite, const QString& name, Appearance appearance,
                      ShotDetail lightDetail) {
    settle();
    const QImage shot = stillShot(&view);
    ASSERT_FALSE(shot.isNull());
    const bool dark = appearance == Appearance::dark;
    EXPECT_TRUE(matchesBaseline(shot, suite, name + (dark ? "-dark" : "-light"),
                                dark ? coarser(lightDetail) : lightDetail));
}

}  // namespace corvane::testing

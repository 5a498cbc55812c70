// The "Add Widgets" window: drawn in the app's palette and type of the placed widgets' appearance,
// and kept on the screen.
#include "CorvaneWidgets/WidgetGallery.h"
#include "Corvane/Theme/Fonts.h"
#include "Support/ShotBaseline.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using corvwidgets::host::WidgetGallery;

TEST(WidgetGallery, TakesTheWidgetsAppearanceTheAppsTypeAndFitsTheScreen) {
    WidgetGallery gallery([] { return 1'750'000'000.0; });
    for (bool dark : {true, false}) {
        gallery.open(std::nullopt, dark);
        EXPECT_TRUE(gallery.showsSamples());
        EXPECT_EQ(gallery.drawnDark(), dark);
        EXPECT_EQ(gallery.palette().color(QPalette::Window).lightness() < 128, dark)
            << "the window's ground follows the widgets, not the desktop style";
        EXPECT_EQ(gallery.font().family(), corvane::Fonts::font(13).family());
    }
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(gallery.height(), free.height());
    EXPECT_LE(gallery.width(), free.width());
    gallery.close();
}

TEST(WidgetGallery, ShotInTheDarkAppearance) {
    WidgetGallery gallery([] { return 1'750'000'000.0; });
    gallery.open(std::nullopt, true);
    gallery.resize(560, 560);
    EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&gallery), "widgets", "gallery-dark"));
    gallery.close();
}

// The gauge glyph's pixels: the arc's reach and colour by level, the needle, the working dot, and
// the tray icons of every metric and level as shots.

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>

#include "CorvaneTheme/Contrast.h"
#include "Corvane/Views/MenuBar/GaugeIcon.h"
#include "Support/ShotBaseline.h"

namespace gauge_icon_tests {

using corvane::GaugeIcon::Colors;
using corvane::MenuBarLabel::Gauge;
namespace GaugeIcon = corvane::GaugeIcon;

namespace {

constexpr int kSize = 160;  // ten pixels to the glyph's unit: the ring's radius is 64, its width 22

// The point of the ring at `share` of the way round, clockwise from the top.
QPoint ringAt(double share) {
    const double a = share * 2 * M_PI;
    return QPoint(int(std::lround(80 + 64 * std::sin(a))), int(std::lround(80 - 64 * std::cos(a))));
}

enum class Ink { none, track, label, orange, red, green };

Ink inkAt(const QImage& img, QPoint p) {
    const QColor c = img.pixelColor(p);
    if (c.alpha() < 20) return Ink::none;
    if (c.alpha() < 120) return Ink::track;
    const Colors k = Colors::forDark(false);
    auto near = [&](const QColor& want) {
        return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
               std::abs(c.blue() - want.blue()) < 40;
    };
    if (near(k.red)) return Ink::red;
    if (near(k.orange)) return Ink::orange;
    if (near(k.green)) return Ink::green;
    if (near(k.label)) return Ink::label;
    return Ink::none;
}

}  // namespace

TEST(GaugeIcon, ArcReachAndColourFollowTheLevel) {
    struct Case {
        std::optional<double> percent;
        bool working;
        Ink quarter, fourFifths, centre, needle;
    };
    const Case cases[] = {
        {74.9, false, Ink::label, Ink::track, Ink::none, Ink::none},
        {75, false, Ink::orange, Ink::track, Ink::none, Ink::none},
        {90, false, Ink::red, Ink::red, Ink::none, Ink::none},
        {0, false, Ink::track, Ink::track, Ink::none, Ink::none},
        {-5, false, Ink::track, Ink::track, Ink::none, Ink::none},
        {150, false, Ink::red, Ink::red, Ink::none, Ink::none},
        {std::nullopt, false, Ink::track, Ink::track, Ink::label, Ink::label},
        {std::nullopt, true, Ink::track, Ink::track, Ink::green, Ink::label},
        {40, true, Ink::label, Ink::track, Ink::green, Ink::none},
        {80, true, Ink::orange, Ink::orange, Ink::orange, Ink::none},
    };
    // Halfway along the needle, which points up and to the right.
    const QPoint needle(80 + int(0.14 * 128), 80 - int(0.11 * 128));
    for (const auto& c : cases) {
        const QImage img = GaugeIcon::image(Gauge{c.percent, c.working}, kSize, false);
        const std::string what = (c.percent ? std::to_string(*c.percent) : std::string("none")) +
                                 (c.working ? " working" : "");
        EXPECT_EQ(inkAt(img, ringAt(0.25)), c.quarter) << what;
        EXPECT_EQ(inkAt(img, ringAt(0.8)), c.fourFifths) << what;
        EXPECT_EQ(inkAt(img, QPoint(80, 80)), c.centre) << what;
        EXPECT_EQ(inkAt(img, needle), c.needle) << what;
        EXPECT_EQ(inkAt(img, QPoint(2, 2)), Ink::none) << what;
    }
}

TEST(GaugeIcon, DarkDesktopDrawsTheRingLight) {
    const QImage img = GaugeIcon::image(Gauge{50, false}, kSize, true);
    const QColor arc = img.pixelColor(ringAt(0.25));
    EXPECT_GT(arc.lightness(), 230);
    EXPECT_GT(arc.alpha(), 200);
}

TEST(GaugeIcon, TrayIconsForEveryLevelMatchTheirShots) {
    struct Item {
        Gauge gauge;
        QString figure;
    };
    const Item items[] = {
        {{std::nullopt, false}, ""}, {{std::nullopt, true}, "3"}, {{42, false}, "42"},  {{74.9, false}, "75"},
        {{80, true}, "80"},          {{95, false}, "95"},        {{150, false}, "150"}, {{0, false}, "0"},
        {{std::nullopt, true}, "12"},
    };
    for (bool dark : {false, true}) {
        // One row per size the tray asks for, one column per level.
        const int sizes[] = {16, 22, 32, 48};
        QImage sheet(9 * 56, 4 * 56, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(dark ? QColor(0x24, 0x24, 0x28) : QColor(0xEE, 0xEE, 0xF0));
        QPainter p(&sheet);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 9; ++col) {
                const QImage icon = GaugeIcon::trayImage(items[col].gauge, items[col].figure, sizes[row], dark);
                ASSERT_EQ(icon.size(), QSize(sizes[row], sizes[row]));
                p.drawImage(col * 56 + (56 - sizes[row]) / 2, row * 56 + (56 - sizes[row]) / 2, icon);
            }
        p.end();
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet, "menu-bar", dark ? "tray-icons-dark" : "tray-icons-light"));
    }
    // The figure takes the ring's middle only where it fits.
    const QImage small = GaugeIcon::trayImage(Gauge{42, false}, "42", 16, false);
    EXPECT_EQ(small, GaugeIcon::image(Gauge{42, false}, 16, false));
    const QImage big = GaugeIcon::trayImage(Gauge{42, false}, "42", 48, false);
    EXPECT_NE(big, GaugeIcon::image(Gauge{42, false}, 48, false));
    int inked = 0;  // inside the ring's hole
    for (int y = 14; y < 34; ++y)
        for (int x = 14; x < 34; ++x) inked += big.pixelColor(x, y).alpha() > 128;
    EXPECT_GT(inked, 30) << "the figure sits in the middle";
}

TEST(GaugeIcon, TheTrayIconReadsOnAPanelOfEitherShade) {
    // A light desktop's panel may be dark (and the reverse): the icon drawn for either desktop still
    // stands out from both panels.
    for (bool dark : {false, true})
        for (const QColor panel : {QColor(0x1E, 0x1E, 0x20), QColor(0xF2, 0xF2, 0xF4)}) {
            const QImage icon = GaugeIcon::trayIcon(Gauge{42, false}, "42", dark).pixmap(22).toImage();
            ASSERT_EQ(icon.width(), 22);
            QImage onPanel(icon.size(), QImage::Format_RGB32);
            onPanel.fill(panel);
            QPainter(&onPanel).drawImage(0, 0, icon);
            double best = 1;
            for (int y = 0; y < onPanel.height(); ++y)
                for (int x = 0; x < onPanel.width(); ++x)
                    best = std::max(best, corvane::Contrast::ratio(onPanel.pixelColor(x, y), panel));
            EXPECT_GE(best, 4.5) << (dark ? "dark" : "light") << " desktop, panel " << panel.name().toStdString();
        }
    // Under the halo the glyph is the one drawn for the desktop.
    const QImage glyph = GaugeIcon::trayImage(Gauge{42, false}, "42", 22, false);
    const QImage haloed = GaugeIcon::withHalo(glyph, false);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            if (glyph.pixelColor(x, y).alpha() == 255) EXPECT_EQ(haloed.pixelColor(x, y), glyph.pixelColor(x, y));
}

// Where the host says its colours, the icon is drawn in them with no halo around it; either way it is
// named after its symbolic picture, one name per picture.
TEST(GaugeIcon, TheTrayIconTakesTheHostsColoursAndItsSymbolicName) {
    const Colors host{QColor(0x11, 0xEE, 0x22), QColor(0xEE, 0x00, 0xEE), QColor(0x00, 0xEE, 0xEE), QColor(0xEE, 0xEE, 0x00)};
    const QImage drawn = GaugeIcon::trayIcon(Gauge{42, false}, "", true, host).pixmap(64).toImage();
    const QImage haloed = GaugeIcon::trayIcon(Gauge{42, false}, "", true).pixmap(64).toImage();
    ASSERT_EQ(drawn.size(), QSize(64, 64));
    const QColor arc = drawn.pixelColor(58, 32);  // the ring a quarter of the way round
    EXPECT_GT(arc.alpha(), 200);
    EXPECT_LT(std::abs(arc.green() - 0xEE) + std::abs(arc.red() - 0x11) + std::abs(arc.blue() - 0x22), 30)
        << arc.name().toStdString();
    EXPECT_GT(haloed.pixelColor(63, 32).alpha(), 0) << "the halo reaches past the ring";
    EXPECT_EQ(drawn.pixelColor(63, 32).alpha(), 0) << "no halo in the host's colours";

    const QString name = GaugeIcon::trayIcon(Gauge{42, false}, "42", false).name();
    EXPECT_EQ(name, GaugeIcon::symbolicName(GaugeIcon::symbolicSvg(Gauge{42, false}, "42")));
    EXPECT_TRUE(name.startsWith("tovarin-tray-") && name.endsWith("-symbolic")) << name.toStdString();
    EXPECT_EQ(GaugeIcon::trayIcon(Gauge{42, false}, "42", true, host).name(), name) << "one name whatever the pixels";
    EXPECT_NE(GaugeIcon::trayIcon(Gauge{43, false}, "43", false).name(), name);
}

// The symbolic picture holds only filled paths, each in the class of its colour, so the host paints
// each part in its own text, warning, error or success colour; drawn plainly it is the glyph.
TEST(GaugeIcon, TheSymbolicPictureIsTheGlyphInTheHostsColourClasses) {
    const QString text = "ColorScheme-Text", warning = "ColorScheme-NeutralText warning",
                  error = "ColorScheme-NegativeText error", success = "ColorScheme-PositiveText success";
    struct Case {
        Gauge gauge;
        QString figure;
        std::vector<QString> classes;  // the track's first
    };
    const std::vector<Case> cases = {
        {{42, false}, "", {text, text}},
        {{42, false}, "42", {text, text, text}},
        {{80, true}, "80", {text, warning, warning, warning}},
        {{95, false}, "95", {text, error, error}},
        {{std::nullopt, true}, "", {text, text, success}},
        {{0, false}, "0", {text, text}},
    };
    static const QRegularExpression path("<path class=\"([^\"]+)\"");
    for (const Case& c : cases) {
        const QByteArray svg = GaugeIcon::symbolicSvg(c.gauge, c.figure);
        std::vector<QString> classes;
        for (auto it = path.globalMatch(QString::fromUtf8(svg)); it.hasNext();) classes.push_back(it.next().captured(1));
        EXPECT_FALSE(svg.contains("<text")) << "the figure is a path too";
        EXPECT_EQ(svg.count("<path"), qsizetype(classes.size())) << "every shape has its class";
        EXPECT_EQ(classes, c.classes) << svg.toStdString();
        EXPECT_TRUE(QSvgRenderer(svg).isValid());
    }
    // Drawn plainly: the arc reaches a quarter of the way round in the label colour, the track beyond.
    QImage plain(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    QPainter p(&plain);
    QSvgRenderer(GaugeIcon::symbolicSvg(Gauge{42, false}, "")).render(&p, QRectF(0, 0, kSize, kSize));
    p.end();
    EXPECT_EQ(inkAt(plain, ringAt(0.25)), Ink::label);
    EXPECT_EQ(inkAt(plain, ringAt(0.8)), Ink::track);
    EXPECT_EQ(inkAt(plain, QPoint(80, 80)), Ink::none);
}

}  // namespace gauge_icon_tests

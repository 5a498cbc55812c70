#pragma once
// The tray item's gauge glyph: a ring with the used share of a limit as an arc (the label colour
// below 75 %, orange from 75 %, red from 90 %), a needle when there is no reading, and a dot in the
// middle while something is working (green, orange when the reading is hot). Drawn in a 16 x 16 box
// scaled to the size asked; the tray icon adds a short figure inside the ring where it fits.
//
// Pure drawing: no state, no lookup of the desktop's appearance (the caller says dark or light, or
// gives the tray host's colours).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>

#include "Corvane/Store/MenuBarLabel.h"

class QPainter;

namespace corvane::GaugeIcon {

struct Colors {
    QColor label, red, orange, green;
    // The tray's colours for a dark or a light desktop.
    static Colors forDark(bool dark);
};

// The glyph's geometry in units of its 16-unit box, and the tray picture's figure and halo. None of
// them is a size of the app's type or spacing scale (CorvaneTheme/Metrics): the glyph is drawn at whatever
// size the tray asks, so everything scales with the box.
struct Style {
    double box = 16;          // the units the box's side stands for
    double ringInset = 1.6;   // between the box and the ring's centre line
    double ringWidth = 2.2;   // the ring's track and its arc
    double trackOpacity = 0.28;
    double needleWidth = 1.8;
    // The needle's tip from the centre, as shares of the ring's width and height (up and right).
    double needleReach = 0.28;
    double needleRise = 0.22;
    double dot = 4;           // the working dot's diameter
    // The tray picture: the size from which a figure fits, its pixel size as a share of the picture
    // (up to two characters, three), its least pixel size, and the corner dot's share.
    int figureFrom = 22;
    double figureShare = 0.42;
    double figureShareLong = 0.30;
    int figureLeast = 6;
    double cornerDot = 0.28;
    // The halo: its reach in pixels below and from `haloWideFrom`, and its opacity around a glyph
    // drawn for a dark desktop and for a light one.
    int haloReach = 1;
    int haloReachWide = 2;
    int haloWideFrom = 32;
    int haloAlphaDark = 150;
    int haloAlphaLight = 230;
};

// Draws the glyph into `box` (a square; its side stands for 16 units). `centre` false leaves out
// the needle and the middle dot (a figure takes the middle).
void paint(QPainter& painter, const QRectF& box, const MenuBarLabel::Gauge& gauge, const Colors& colors,
           bool centre = true, const Style& style = {});
// The glyph alone, `pixels` square, transparent around it.
QImage image(const MenuBarLabel::Gauge& gauge, int pixels, bool dark, const Style& style = {});
// The tray's picture at one size: the glyph, and from 22 px (`figureFrom`) on `figure` (up to three
// characters) inside the ring, the working dot then moving to the lower right corner.
QImage trayImage(const MenuBarLabel::Gauge& gauge, const QString& figure, int pixels, bool dark,
                 const Style& style = {});
QImage trayImage(const MenuBarLabel::Gauge& gauge, const QString& figure, int pixels, const Colors& colors,
                 const Style& style = {});
// `glyph` over a thin halo of its shape in the other shade (light around a glyph drawn for a light
// desktop), so it reads on a panel of either shade.
QImage withHalo(const QImage& glyph, bool dark, const Style& style = {});

// The tray's picture as a symbolic icon: the shapes of `trayImage` in the 16-unit box as filled paths
// (the figure too), each in the class of its colour, so that a host that draws symbolic icons paints
// them in its panel's colours: the label's in its text colour ("ColorScheme-Text"), orange in its
// warning colour ("warning", "ColorScheme-NeutralText"), red in its error colour, green in its success
// colour; the track keeps its opacity. Drawn plainly, the icon shows the light desktop's colours.
QByteArray symbolicSvg(const MenuBarLabel::Gauge& gauge, const QString& figure, const Style& style = {});
// The icon theme name of that picture: "tovarin-tray-<digest of the picture>-symbolic", one name
// per picture.
QString symbolicName(const QByteArray& svg);

// The tray's icon at the sizes trays ask for (16 to 64 px), named `symbolicName` of its symbolic
// picture, so a host that finds that name in the icon theme draws it in its own colours. The pictures
// come in the colours the host asks for (`host`), or, where it says none, in the desktop's shade over
// a halo of the other (the panel's own shade is not known).
QIcon trayIcon(const MenuBarLabel::Gauge& gauge, const QString& figure, bool dark,
               const std::optional<Colors>& host = std::nullopt, const Style& style = {});

}  // namespace corvane::GaugeIcon

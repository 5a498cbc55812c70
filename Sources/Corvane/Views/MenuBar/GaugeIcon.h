#pragma once
// The tray item's gauge glyph: a ring with the used share of a limit as an arc (the label colour
// below 75 %, orange from 75 %, red from 90 %), a needle when there is no reading, and a dot in the
// middle while something is working (green, orange when the reading is hot). Drawn in a 16 x 16 box
// scaled to the size asked; the tray icon adds a short figure inside the ring where it fits.
//
// Pure drawing: no state, no lookup of the desktop's appearance (the caller says dark or light).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

#include "Corvane/Store/MenuBarLabel.h"

class QPainter;

namespace corvane::GaugeIcon {

struct Colors {
    QColor label, red, orange, green;
    // The tray's colours for a dark or a light desktop.
    static Colors forDark(bool dark);
};

// Draws the glyph into `box` (a square; its side stands for 16 units). `centre` false leaves out
// the needle and the middle dot (a figure takes the middle).
void paint(QPainter& painter, const QRectF& box, const MenuBarLabel::Gauge& gauge, const Colors& colors,
           bool centre = true);
// The glyph alone, `pixels` square, transparent around it.
QImage image(const MenuBarLabel::Gauge& gauge, int pixels, bool dark);
// The tray's picture at one size: the glyph, and from 22 px on `figure` (up to three characters)
// inside the ring, the working dot then moving to the lower right corner.
QImage trayImage(const MenuBarLabel::Gauge& gauge, const QString& figure, int pixels, bool dark);
// `glyph` over a thin halo of its shape in the other shade (light around a glyph drawn for a light
// desktop), so it reads on a panel of either shade.
QImage withHalo(const QImage& glyph, bool dark);
// The tray's icon at the sizes trays ask for (16 to 64 px), each with its halo.
QIcon trayIcon(const MenuBarLabel::Gauge& gauge, const QString& figure, bool dark);

}  // namespace corvane::GaugeIcon

#include "Corvane/Views/MenuBar/GaugeIcon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace corvane::GaugeIcon {

Colors Colors::forDark(bool dark) {
    if (dark) return {QColor(255, 255, 255), QColor(0xFF, 0x45, 0x3A), QColor(0xFF, 0x9F, 0x0A), QColor(0x30, 0xD1, 0x58)};
    return {QColor(0x1D, 0x1D, 0x1F), QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x95, 0x00), QColor(0x34, 0xC7, 0x59)};
}

void paint(QPainter& p, const QRectF& box, const MenuBarLabel::Gauge& gauge, const Colors& colors, bool centre,
           const Style& style) {
    const double unit = box.width() / style.box;
    const double inset = style.ringInset * unit;
    const QRectF r = box.adjusted(inset, inset, -inset, -inset);
    const bool hot = gauge.hot();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    QColor track = colors.label;
    track.setAlphaF(style.trackOpacity);
    p.setPen(QPen(track, style.ringWidth * unit));
    p.drawEllipse(r);

    if (!gauge.percent) {
        if (centre) {
            QPen needle(colors.label, style.needleWidth * unit, Qt::SolidLine, Qt::RoundCap);
            p.setPen(needle);
            const QPointF c = r.center();
            p.drawLine(c, QPointF(c.x() + style.needleReach * r.width(), c.y() - style.needleRise * r.height()));
        }
    } else {
        const double fraction = std::min(*gauge.percent / 100.0, 1.0);
        if (fraction > 0) {
            const QColor arc = *gauge.percent >= 90 ? colors.red : hot ? colors.orange : colors.label;
            p.setPen(QPen(arc, style.ringWidth * unit, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles anticlockwise in sixteenths of a degree: a negative span runs clockwise
            // from the top.
            p.drawArc(r, 90 * 16, -int(std::lround(360.0 * fraction * 16)));
        }
    }

    if (gauge.working && centre) {
        p.setPen(Qt::NoPen);
        p.setBrush(hot ? colors.orange : colors.green);
        const QPointF c = box.center();
        const double d = style.dot * unit;
        p.drawEllipse(QRectF(c.x() - d / 2, c.y() - d / 2, d, d));
    }
    p.restore();
}

QImage image(const MenuBarLabel::Gauge& gauge, int pixels, bool dark, const Style& style) {
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint(p, QRectF(0, 0, pixels, pixels), gauge, Colors::forDark(dark), true, style);
    return img;
}

QImage trayImage(const MenuBarLabel::Gauge& gauge, const QString& figure, int pixels, bool dark, const Style& style) {
    if (figure.isEmpty() || figure.size() > 3 || pixels < style.figureFrom) return image(gauge, pixels, dark, style);
    const Colors colors = Colors::forDark(dark);
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QRectF box(0, 0, pixels, pixels);
    paint(p, box, gauge, colors, false, style);

    QFont font;
    font.setBold(true);
    font.setPixelSize(
        std::max(style.figureLeast, int(pixels * (figure.size() <= 2 ? style.figureShare : style.figureShareLong))));
    p.setFont(font);
    p.setPen(gauge.percent && *gauge.percent >= 90 ? colors.red : gauge.hot() ? colors.orange : colors.label);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(box, Qt::AlignCenter, figure);

    if (gauge.working) {
        const double d = pixels * style.cornerDot;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gauge.hot() ? colors.orange : colors.green);
        p.drawEllipse(QRectF(pixels - d, pixels - d, d, d));
    }
    return img;
}

QImage withHalo(const QImage& glyph, bool dark, const Style& style) {
    // The glyph's shape in the other shade, grown by a pixel (two from 32 px) and laid under it.
    QImage shape = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), dark ? QColor(0, 0, 0, style.haloAlphaDark) : QColor(255, 255, 255, style.haloAlphaLight));
    }
    QImage out(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    const int reach = glyph.width() >= style.haloWideFrom ? style.haloReachWide : style.haloReach;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx || dy) p.drawImage(dx, dy, shape);
    p.drawImage(0, 0, glyph);
    return out;
}

QIcon trayIcon(const MenuBarLabel::Gauge& gauge, const QString& figure, bool dark, const Style& style) {
    // The desktop's scheme does not say the panel's shade (a light desktop's panel is often dark),
    // and the tray draws the picture as it is: a halo of the other shade keeps it readable on both.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(withHalo(trayImage(gauge, figure, size, dark, style), dark, style)));
    return icon;
}

}  // namespace corvane::GaugeIcon

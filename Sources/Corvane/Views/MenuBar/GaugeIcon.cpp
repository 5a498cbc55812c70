/*
 * Draws a limit's gauge along two routes that share one geometry: as pixels through QPainter, and
 * as SVG text made of filled outlines. On the pixel route `paint` draws the ring and its centre
 * marks, the `Colors` overload of `trayImage` adds the figure, and `withHalo` works on the
 * finished picture. On the other, `symbolicSvg` rebuilds the same shapes and `symbolicName` turns
 * its text into a name. `trayIcon` joins both: an icon of six pictures that answers to that name.
 * Nothing is kept between calls, and a shape changed on one route has to be changed on the other
 * for the two to agree.
 */
#include "Corvane/Views/MenuBar/GaugeIcon.h"

#include <QCryptographicHash>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace corvane::GaugeIcon {

// The values follow the struct's field order: label, red, orange, green.
Colors Colors::forDark(bool dark) {
    if (dark) return {QColor(255, 255, 255), QColor(0xFF, 0x45, 0x3A), QColor(0xFF, 0x9F, 0x0A), QColor(0x30, 0xD1, 0x58)};
    return {QColor(0x1D, 0x1D, 0x1F), QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x95, 0x00), QColor(0x34, 0xC7, 0x59)};
}

void paint(QPainter& p, const QRectF& box, const MenuBarLabel::Gauge& gauge, const Colors& colors, bool centre,
           const Style& style) {
    // Pixels per style unit: a box 32 px wide gives 2, so the 1.6 inset becomes 3.2 px. Only the
    // width is read, which is why the box has to be square.
    const double unit = box.width() / style.box;
    const double inset = style.ringInset * unit;
    // This is the centre line of the pen, not the ring's edge: a 2.2 wide stroke reaches 1.1 to
    // either side, so the ring ends 0.5 units inside the box.
    const QRectF r = box.adjusted(inset, inset, -inset, -inset);
    const bool hot = gauge.hot();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    QColor track = colors.label;
    track.setAlphaF(style.trackOpacity);
    p.setPen(QPen(track, style.ringWidth * unit));
    p.drawEllipse(r);

    // No reading is not the same as a reading of 0: the first gets a needle, the second the bare
    // track.
    if (!gauge.percent) {
        if (centre) {
            QPen needle(colors.label, style.needleWidth * unit, Qt::SolidLine, Qt::RoundCap);
            p.setPen(needle);
            const QPointF c = r.center();
            p.drawLine(c, QPointF(c.x() + style.needleReach * r.width(), c.y() - style.needleRise * r.height()));
        }
    } else {
        // Capped so that a reading of 130 still draws one full turn; the colour below is chosen
        // from the uncapped figure.
        const double fraction = std::min(*gauge.percent / 100.0, 1.0);
        if (fraction > 0) {
            // The test for 90 comes first, so red wins even when `hot` holds as well.
            const QColor arc = *gauge.percent >= 90 ? colors.red : hot ? colors.orange : colors.label;
            // At 62 percent the span is 360 * 0.62 * 16 = 3571.2, rounded to 3571 sixteenths,
            // about 223 degrees. The round caps add half a pen's width beyond each end.
            p.setPen(QPen(arc, style.ringWidth * unit, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles anticlockwise in sixteenths of a degree: a negative span runs clockwise
            // from the top.
            p.drawArc(r, 90 * 16, -int(std::lround(360.0 * fraction * 16)));
        }
    }

    // Drawn last, so with no reading the dot, 2 units in radius, covers the foot of the needle,
    // which is about 4.6 units long, and leaves its tip showing.
    if (gauge.working && centre) {
        p.setPen(Qt::NoPen);
        p.setBrush(hot ? colors.orange : colors.green);
        const QPointF c = box.center();
        const double d = style.dot * unit;
        p.drawEllipse(QRectF(c.x() - d / 2, c.y() - d / 2, d, d));
    }
    p.restore();
}

// The empty figure keeps the needle and the middle dot in place.
QImage image(const MenuBarLabel::Gauge& gauge, int pixels, bool dark, const Style& style) {
    return trayImage(gauge, QString(), pixels, Colors::forDark(dark), style);
}

QImage trayImage(const MenuBarLabel::Gauge& gauge, const QString& figure, int pixels, bool dark, const Style& style) {
    return trayImage(gauge, figure, pixels, Colors::forDark(dark), style);
}

QImage trayImage(const MenuBarLabel::Gauge& gauge, const QString& figure, int pixels, const Colors& colors,
                 const Style& style) {
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QRectF box(0, 0, pixels, pixels);
    // A figure that is too long, or a picture that is too small, drops the figure altogether and
    // brings the centre marks back; it is not cut or shrunk to fit.
    const bool withFigure = !figure.isEmpty() && figure.size() <= 3 && pixels >= style.figureFrom;
    paint(p, box, gauge, colors, !withFigure, style);
    if (!withFigure) {
        p.end();
        return img;
    }

    QFont font;
    font.setBold(true);
    // At 22 px two characters get int(9.24) = 9 px and three get int(6.6) = 6 px, which is also
    // the default floor.
    font.setPixelSize(
        std::max(style.figureLeast, int(pixels * (figure.size() <= 2 ? style.figureShare : style.figureShareLong))));
    p.setFont(font);
    // The figure takes the ink of the arc by the same tests. `percent` is checked before it is
    // read, as a figure may come without a reading.
    p.setPen(gauge.percent && *gauge.percent >= 90 ? colors.red : gauge.hot() ? colors.orange : colors.label);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(box, Qt::AlignCenter, figure);

    // `paint` was told to leave the dot out, so it is drawn here, over the ring and flush with the
    // lower right corner: 6.16 px across at 22 px.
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
        // SourceIn swaps the colour but multiplies by the glyph's own alpha, so the faint track
        // gets a fainter halo than the arc. The block ends this painter before `shape` is used as
        // a source.
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), dark ? QColor(0, 0, 0, style.haloAlphaDark) : QColor(255, 255, 255, style.haloAlphaLight));
    }
    QImage out(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // A reach of 1 stamps the shape 8 times around the glyph, a reach of 2 stamps it 24 times.
    // Overlapping stamps add up, and what falls outside the glyph's size is cut off.
    const int reach = glyph.width() >= style.haloWideFrom ? style.haloReachWide : style.haloReach;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx || dy) p.drawImage(dx, dy, shape);
    p.drawImage(0, 0, glyph);
    return out;
}

namespace {

// A picture that answers to an icon theme name: the name the tray item sends its host.
class NamedIconEngine final : public QIconEngine {
public:
    // Wraps a finished icon and passes drawing and size questions on to it; an icon built from
    // pixmaps alone has no name to give.
    NamedIconEngine(QIcon icon, QString name) : icon_(std::move(icon)), name_(std::move(name)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return icon_.pixmap(size, mode, state); }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return icon_.availableSizes(mode, state); }
    QString iconName() override { return name_; }
    QString key() const override { return QStringLiteral("TovarinNamedIcon"); }
    // QIcon clones its engine when a copy is detached, so the name has to travel along with the
    // pictures.
    QIconEngine* clone() const override { return new NamedIconEngine(icon_, name_); }

private:
    QIcon icon_;
    QString name_;
};

// SVG path data of a filled outline.
QString pathData(const QPainterPath& path) {
    QString d;
    // `QString::number` writes a point as the decimal sign in every locale, as SVG needs. Two
    // decimals also decide which pictures count as equal in `symbolicName`.
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) d += 'M' + n(e.x) + ',' + n(e.y);
        else if (e.isLineTo()) d += 'L' + n(e.x) + ',' + n(e.y);
        else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // A cubic curve takes three elements: its first control point, the second and the end
            // point. The two extra ones are skipped below, and the bounds test above guards the
            // reads.
            const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            d += 'C' + n(e.x) + ',' + n(e.y) + ' ' + n(c2.x) + ',' + n(c2.y) + ' ' + n(to.x) + ',' + n(to.y);
            i += 2;
        }
    }
    return d;
}

// Turns a line into the outline of its stroke, because the SVG fills its shapes and strokes none;
// `simplified` merges the parts that overlap.
QPainterPath stroked(const QPainterPath& line, double width, Qt::PenCapStyle cap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

}  // namespace

QByteArray symbolicSvg(const MenuBarLabel::Gauge& gauge, const QString& figure, const Style& style) {
    // The shapes of `paint` and `trayImage` in the style's box, each a filled outline.
    const double side = style.box;
    const QRectF box(0, 0, side, side);
    const QRectF r = box.adjusted(style.ringInset, style.ringInset, -style.ringInset, -style.ringInset);
    const bool hot = gauge.hot();
    // There is no pixel size to test here, so `figureFrom` plays no part and the figure is
    // included for a host drawing at any size.
    const bool withFigure = !figure.isEmpty() && figure.size() <= 3;
    // The order is the index into `classes` below, so the two must change together.
    enum Ink { label, orange, red, green };
    std::vector<std::pair<Ink, QPainterPath>> shapes;
    QPainterPath ring;
    ring.addEllipse(r);
    // Kept apart from `shapes` because it alone carries an opacity; it is written first and so
    // lies beneath them.
    const QString track = pathData(stroked(ring, style.ringWidth, Qt::FlatCap));
    if (!gauge.percent) {
        if (!withFigure) {
            QPainterPath needle(r.center());
            needle.lineTo(r.center() + QPointF(style.needleReach * r.width(), -style.needleRise * r.height()));
            shapes.emplace_back(label, stroked(needle, style.needleWidth, Qt::RoundCap));
        }
    } else if (const double fraction = std::min(*gauge.percent / 100.0, 1.0); fraction > 0) {
        QPainterPath arc;
        // QPainterPath counts in whole degrees, not the sixteenths of `drawArc`; a negative sweep
        // is clockwise here too.
        arc.arcMoveTo(r, 90);
        arc.arcTo(r, 90, -360.0 * fraction);
        shapes.emplace_back(*gauge.percent >= 90 ? red : hot ? orange : label, stroked(arc, style.ringWidth, Qt::RoundCap));
    }
    if (withFigure) {
        QFont font;
        font.setBold(true);
        // In units of the 16-unit box: 6 for up to two characters, 4 for three. `figureLeast` is a
        // number of pixels and is not applied; the 1 only keeps the size valid.
        font.setPixelSize(std::max(1, int(side * (figure.size() <= 2 ? style.figureShare : style.figureShareLong))));
        QPainterPath text;
        text.addText(0, 0, font, figure);
        // `addText` sets the baseline at the origin, so the text is moved by the centre of its
        // drawn outline to sit in the ring.
        text.translate(box.center() - text.boundingRect().center());
        shapes.emplace_back(gauge.percent && *gauge.percent >= 90 ? red : hot ? orange : label, text);
    }
    if (gauge.working) {
        const double d = withFigure ? side * style.cornerDot : style.dot;
        QPainterPath dot;
        dot.addEllipse(withFigure ? QRectF(side - d, side - d, d, d) : QRectF(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
        shapes.emplace_back(hot ? orange : green, dot);
    }

    static const char* classes[] = {"ColorScheme-Text", "ColorScheme-NeutralText warning", "ColorScheme-NegativeText error",
                                    "ColorScheme-PositiveText success"};
    // Fallback values for a renderer that does not replace the style sheet.
    const Colors plain = Colors::forDark(false);
    QString svg = QStringLiteral(
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%5\" height=\"%5\" viewBox=\"0 0 %5 %5\">"
                      "<style type=\"text/css\" id=\"current-color-scheme\">.ColorScheme-Text{color:%1;}"
                      ".ColorScheme-NeutralText{color:%2;}.ColorScheme-NegativeText{color:%3;}"
                      ".ColorScheme-PositiveText{color:%4;}</style>")
                      .arg(plain.label.name(), plain.orange.name(), plain.red.name(), plain.green.name(), QString::number(side));
    svg += QStringLiteral("<path class=\"ColorScheme-Text\" fill=\"currentColor\" fill-opacity=\"%1\" d=\"%2\"/>")
               .arg(QString::number(style.trackOpacity), track);
    // The order of `shapes` is the stacking order: needle or arc, then figure, then dot.
    for (const auto& [ink, shape] : shapes)
        svg += QStringLiteral("<path class=\"%1\" fill=\"currentColor\" d=\"%2\"/>").arg(QLatin1String(classes[ink]), pathData(shape));
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

QString symbolicName(const QByteArray& svg) {
    // Twelve hex digits, 48 bits of the digest. Equal pictures share a name: readings of 100 and
    // 130 with the same figure and nothing working both give a full red ring.
    return QStringLiteral("tovarin-tray-%1-symbolic")
        .arg(QString::fromLatin1(QCryptographicHash::hash(svg, QCryptographicHash::Sha256).toHex().left(12)));
}

QIcon trayIcon(const MenuBarLabel::Gauge& gauge, const QString& figure, bool dark, const std::optional<Colors>& host,
               const Style& style) {
    // The desktop's scheme does not say the panel's shade (a light desktop's panel is often dark),
    // and the tray draws the picture as it is: without the host's colours a halo of the other shade
    // keeps it readable on both.
    QIcon pictures;
    // With `host` given, `dark` has no say and no halo is laid.
    for (int size : {16, 22, 24, 32, 48, 64})
        pictures.addPixmap(QPixmap::fromImage(host ? trayImage(gauge, figure, size, *host, style)
                                                   : withHalo(trayImage(gauge, figure, size, dark, style), dark, style)));
    // The name depends on gauge, figure and style alone, not on shade or host colours. QIcon takes
    // ownership of the engine.
    return QIcon(new NamedIconEngine(pictures, symbolicName(symbolicSvg(gauge, figure, style))));
}

}  // namespace corvane::GaugeIcon

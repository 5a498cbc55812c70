/*
 * Lays out, paints and tracks hover for a wrapping row of chips inside a single widget. setItems()
 * measures each chip once into sizes_, and layout() wraps those sizes for a given width. Sizing,
 * hit testing and painting all start from layout(), so the chip under the pointer is the one drawn
 * there. paintItems() is static and takes its rectangles from the caller, which lets it draw a
 * strip that has no widget; finished chip pictures are kept in a cache shared by all strips.
 */
#include "Corvane/Views/Components/ChipStrip.h"

#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SpriteCache.h"
#include "Corvane/Views/Components/StripKit.h"
#include "Corvane/Views/Components/Tooltips.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <cmath>

namespace corvane {

ChipStrip::ChipStrip(std::vector<Item> items, double spacing, double lineSpacing, QWidget* parent, ChipStripStyle style)
    : QWidget(parent), spacing_(spacing), lineSpacing_(lineSpacing), style_(style) {
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // follow the pointer.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setItems(std::move(items));
}

void ChipStrip::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    sizes_.clear();
    QStringList texts;
    for (const Item& it : items_) {
        // The sizes depend on the style as well as the item, so style_ has to be set before the
        // constructor calls setItems().
        sizes_.push_back(size(it, style_));
        texts << it.text;
    }
    setAccessibleName(texts.join(QStringLiteral(", ")));
    updateGeometry();
    update();
}

QSizeF ChipStrip::size(const Item& it, const ChipStripStyle& style) {
    // With the default padding of 7 per side, a text 40.2 wide gives 54.2, rounded up to 55. An
    // icon adds its own width plus one space in the label's font; paintItems() advances by the
    // same two amounts, so both places must agree.
    double w = Metrics::width(it.text, style.label, Weight::medium, it.mono) + 2 * style.padX;
    if (it.icon)
        w += Metrics::symbolWidth(*it.icon, style.icon, Weight::semibold) + Metrics::width(" ", style.label, Weight::medium, it.mono);
    return {std::ceil(w), Metrics::lineHeight(style.label, Weight::medium, it.mono) + 2 * style.padY};
}

std::vector<QRectF> ChipStrip::layout(double width) const { return WrapGeometry::wrap(sizes_, width, spacing_, lineSpacing_); }

std::optional<int> ChipStrip::hit(QPointF pos) const {
    auto rects = layout(std::max(1, width()));
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos)) return int(i);
    return std::nullopt;
}

int ChipStrip::heightForWidth(int w) const {
    return int(std::ceil(WrapGeometry::bounds(layout(w)).height()));
}

QSize ChipStrip::sizeHint() const {
    // An infinite width gives no reason to wrap, so the preferred size is that of all chips in one
    // row.
    QSizeF b = WrapGeometry::bounds(layout(std::numeric_limits<double>::infinity()));
    return QSize(int(std::ceil(b.width())), int(std::ceil(b.height())));
}

namespace {
// Everything a chip's picture shows: its face, its colours and its size.
struct ChipPicture {
    std::optional<std::string> icon;
    QString text;
    bool mono;
    QRgb fill, ink;
    double w, h, label, icon_, padX, radius;
    bool operator==(const ChipPicture&) const = default;
};
struct ChipPictureHash {
    // Covers the same fields that equality compares, since a field left out of equality would let
    // one chip be drawn with another's picture.
    size_t operator()(const ChipPicture& k) const {
        size_t h = qHash(k.text) ^ (k.icon ? std::hash<std::string>{}(*k.icon) * 31 : 0);
        for (double v : {k.w, k.h, k.label, k.icon_, k.padX, k.radius}) h = (h ^ std::hash<double>{}(v)) * 0x100000001b3ULL;
        return h ^ (size_t(k.fill) * 2654435761u) ^ (size_t(k.ink) << 7) ^ size_t(k.mono);
    }
};
}  // namespace

void ChipStrip::paintItems(QPainter& p, const QRectF& area, const std::vector<Item>& items, const std::vector<QRectF>& rects,
                           const AgentTheme& t, Appearance a, std::optional<int> hovered, const ChipStripStyle& style) {
    // Strips on a grid of cards repeat the same chips (a day, a model, a state) hundreds of times.
    static SpriteCache<ChipPicture, ChipPictureHash> pictures(8 << 20);
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Stops at the shorter of the two lists, so a chip without a rectangle is skipped.
    for (size_t i = 0; i < items.size() && i < rects.size(); ++i) {
        const Item& it = items[i];
        QRectF r = rects[i].translated(area.topLeft());
        bool hover = hovered && *hovered == int(i);
        // A filled chip takes its background from the tint, or else the accent; an unfilled one
        // uses the inset colour even when it has a tint. The tint still colours its icon and text
        // through ink below.
        QColor bg = it.filled ? Paint::alpha(it.tint.value_or(t.accent.in(a)), hover ? style.filledHoverShare : style.filledShare)
                              : Paint::alpha(t.inset.in(a), hover ? style.insetHoverShare : style.insetShare);
        QColor ink = it.tint.value_or(t.text2.in(a));
        // Hover is not a field of its own: it changes the alpha in bg, so the resting and hovered
        // looks get separate entries. Anything new that alters the picture must be added to this
        // key, or an outdated picture would be reused.
        const ChipPicture key{it.icon, it.text, it.mono, bg.rgba(), ink.rgba(), r.width(), r.height(), style.label, style.icon,
                              style.padX, style.radius};
        pictures.draw(p, r, key, [&](QPainter& q) {
            Paint::fillRounded(q, r, style.radius, bg);
            double space = Metrics::width(" ", style.label, Weight::medium, it.mono);
            double x = r.left() + style.padX;
            double mid = r.center().y();
            if (it.icon) {
                double sw = Metrics::symbolWidth(*it.icon, style.icon, Weight::semibold);
                QImage mask = Ink::symbol(*it.icon, style.icon, Weight::semibold, scale);
                if (!mask.isNull()) {
                    // The mask is measured in device pixels: 26 pixels at scale 2 are 13 units
                    // high.
                    double mh = mask.height() / scale;
                    Ink::stencil(q, mask, QPointF(x, std::round(mid - mh / 2)), ink);
                }
                x += sw + space;
            }
            const Ink::Line& line = Ink::line(it.text, style.label, Weight::medium, it.mono, ink);
            // Centres the line's box on mid and rounds the baseline to a whole unit. With mid 10,
            // ascent 10 and descent 3 the baseline is 10 + 3.5, rounded to 14.
            Ink::drawGlyphs(q, line, x, std::round(mid + (line.ascent - line.descent) / 2));
        });
    }
    p.restore();
}

void ChipStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintItems(p, QRectF(rect()), items_, layout(width()), themeOf(this), appearanceOf(this), hovered_, style_);
}

void ChipStrip::setHovered(std::optional<int> index) {
    if (index == hovered_) return;
    hovered_ = index;
    // The index is checked against the present items before use; no chip, or a chip without help,
    // yields an empty tip text.
    std::optional<QString> help = index && *index < int(items_.size()) ? items_[size_t(*index)].help : std::nullopt;
    tip(this, help.value_or(QString()));
    update();
}

void ChipStrip::mouseMoveEvent(QMouseEvent* e) { setHovered(hit(e->position())); }

void ChipStrip::leaveEvent(QEvent*) { setHovered(std::nullopt); }

bool ChipStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return true;  // the app's own tips follow the hovered chip
    return QWidget::event(e);
}

}  // namespace corvane

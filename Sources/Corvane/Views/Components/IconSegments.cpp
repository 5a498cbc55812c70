/*
 * Draws a row of symbol segments and turns a mouse release on one into a new selection.
 * segmentRect() is the single source of geometry: segmentAt() searches it for clicks and hovers,
 * and painting fills the same rectangles. The selection is kept as a value rather than an index,
 * so a value that matches no option leaves the row without a highlight.
 */
#include "Corvane/Views/Components/IconSegments.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

IconSegments::IconSegments(std::vector<Option> options, QVariant selection, QWidget* parent, IconSegmentsStyle style)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)), style_(style) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, moves would arrive only while a button is held and the hover tips would
    // not follow the pointer.
    setMouseTracking(true);
}

// With the default sizes, segment 1 starts at 3 + 1 * (32 + 2) = 37 and ends at 69; x = 70 lies in
// the gap, where segmentAt() gives -1.
QRectF IconSegments::segmentRect(int index) const {
    const IconSegmentsStyle& s = style_;
    return QRectF(s.inset + index * (s.segmentWidth + s.gap), s.inset, s.segmentWidth, s.segmentHeight);
}

int IconSegments::segmentAt(QPointF pos) const {
    for (int i = 0; i < int(options_.size()); ++i)
        if (segmentRect(i).contains(pos)) return i;
    return -1;
}

QSize IconSegments::sizeHint() const {
    const IconSegmentsStyle& s = style_;
    const int edge = int(2 * s.inset);
    // Zero options would make the gap term below negative, so only the two insets are counted.
    if (options_.empty()) return QSize(edge, edge);
    const double n = double(options_.size());
    return QSize(int(2 * s.inset + n * s.segmentWidth + (n - 1) * s.gap), int(s.segmentHeight + 2 * s.inset));
}

void IconSegments::setSelection(const QVariant& value) {
    selection_ = value;
    update();
}

void IconSegments::mouseReleaseEvent(QMouseEvent* e) {
    int i = segmentAt(e->position());
    if (i < 0) return;
    // The selection is stored before the signal, so a slot that reads selection() gets the new
    // value; calling setSelection() directly emits nothing.
    setSelection(options_[size_t(i)].value);
    Q_EMIT selected(options_[size_t(i)].value);
}

bool IconSegments::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return true;  // the app's own tips follow the hovered segment
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::HoverMove) {
        QPointF pos = e->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(e)->position()
                                                     : static_cast<QHoverEvent*>(e)->position();
        int i = segmentAt(pos);
        // The tip is touched only when the segment changes, not on each pixel of movement; a gap
        // gives an empty tip.
        if (i != hovered_) {
            hovered_ = i;
            tip(this, i >= 0 ? options_[size_t(i)].help : QString());
        }
    }
    return QWidget::event(e);
}

void IconSegments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    ChipBackground::paint(p, QRectF(rect()), t, a, false, false);
    for (int i = 0; i < int(options_.size()); ++i) {
        bool selected = options_[size_t(i)].value == selection_;
        QRectF r = segmentRect(i);
        if (selected) p.fillPath(Paint::rounded(r, style_.radius), t.accent.in(a));
        Symbols::draw(p, r, options_[size_t(i)].symbol, style_.symbolSize, Weight::semibold,
                      selected ? t.onAccent.in(a) : t.muted.in(a));
    }
}

}  // namespace corvane

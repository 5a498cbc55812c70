/*
 * Lays options out side by side, and paints, hit-tests and places the pill from the same
 * segmentRect(), so the three agree. The selection is a value, and its index is looked up when
 * needed; the pill's rectangle is kept apart because it lags behind the selection during a slide.
 * Clicks and callers both go through setSelection(), but only a click emits the signal.
 */
#include "Corvane/Views/Components/Segments.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

TextSegments::TextSegments(std::vector<Option> options, QVariant selection, QWidget* parent, TextSegmentsStyle style)
    : QWidget(parent), style_(std::move(style)), options_(std::move(options)), selection_(std::move(selection)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(Motion::snappy().durationMs());
    anim_->setEasingCurve(Motion::snappy().curve());
    // The animated value is a whole rectangle, so the pill's width changes along with its
    // position.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pill_ = v.toRectF();
        update();
    });
    int i = selectedIndex();
    pill_ = i >= 0 ? segmentRect(i) : QRectF();
}

double TextSegments::segmentWidth(int i) const {
    const Option& o = options_[size_t(i)];
    // Measured in the heavier weight so that a segment does not change width when chosen.
    double w = Paint::textWidth(o.title, style_.chosenTitle) + 2 * style_.padX;
    if (o.icon) w += Symbols::width(*o.icon, style_.iconSize) + style_.iconGap;
    return std::ceil(w);
}

double TextSegments::segmentHeight() const {
    return std::ceil(Paint::lineHeight(style_.chosenTitle) + 2 * style_.padY);
}

// The index must be that of an existing option, so callers test selectedIndex() for -1 first. With
// widths 50 and 60 and an inset of 2, segment 1 starts at 2 + 50 + 2 = 54, and sizeHint() gives
// 116 in all.
QRectF TextSegments::segmentRect(int index) const {
    double x = style_.inset;
    for (int i = 0; i < index; ++i) x += segmentWidth(i) + style_.inset;
    return QRectF(x, style_.inset, segmentWidth(index), segmentHeight());
}

// If two options hold the same value, the first is the chosen one.
int TextSegments::selectedIndex() const {
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].value == selection_) return int(i);
    return -1;
}

QSize TextSegments::sizeHint() const {
    const int edge = int(2 * style_.inset);
    if (options_.empty()) return QSize(edge, edge);
    double w = 2 * style_.inset;
    for (int i = 0; i < int(options_.size()); ++i) w += segmentWidth(i) + (i ? style_.inset : 0);
    return QSize(int(std::ceil(w)), int(std::ceil(segmentHeight() + 2 * style_.inset)));
}

void TextSegments::setTitle(int index, const QString& title) {
    if (index < 0 || index >= int(options_.size()) || options_[size_t(index)].title == title) return;
    options_[size_t(index)].title = title;
    // A slide under way aims at a rectangle measured with the old title, so it is dropped and the
    // pill jumps to its new place. Retitling any segment also shifts those after it.
    anim_->stop();
    const int i = selectedIndex();
    pill_ = i >= 0 ? segmentRect(i) : QRectF();
    updateGeometry();
    update();
}

void TextSegments::setSelection(const QVariant& value, bool animated) {
    // Taken from the pill as drawn, so a choice made in mid-slide continues from there without a
    // jump.
    QRectF from = pill_;
    selection_ = value;
    int i = selectedIndex();
    QRectF to = i >= 0 ? segmentRect(i) : QRectF();
    anim_->stop();
    // Sliding needs two real rectangles: when the old or the new selection matches no option, the
    // pill appears or vanishes at once.
    if (animated && !from.isNull() && !to.isNull() && isVisible()) {
        anim_->setStartValue(from);
        anim_->setEndValue(to);
        anim_->start();
    } else {
        pill_ = to;
    }
    update();
}

void TextSegments::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < int(options_.size()); ++i) {
        // The insets between segments belong to none, so a click there changes nothing.
        if (!segmentRect(i).contains(e->position())) continue;
        // The selection is updated before the signal, so a slot that reads selection() gets the
        // new value. Clicking the segment already chosen emits too.
        setSelection(options_[size_t(i)].value, true);
        Q_EMIT selected(options_[size_t(i)].value);
        return;
    }
}

void TextSegments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    QRectF track(rect());
    const TextSegmentsStyle& s = style_;
    p.fillPath(Paint::rounded(track, s.trackRadius), t.surface.in(a));
    Paint::strokeInside(p, track, s.trackRadius, s.borderWidth, t.border.in(a));
    if (!pill_.isNull()) p.fillPath(Paint::rounded(pill_, s.pillRadius), t.accent.in(a));
    int sel = selectedIndex();
    for (int i = 0; i < int(options_.size()); ++i) {
        const Option& o = options_[size_t(i)];
        bool selected = i == sel;
        // Ink and weight follow the selection at once, while the pill may still be on its way.
        QColor ink = selected ? t.onAccent.in(a) : t.text2.in(a);
        QRectF r = segmentRect(i);
        const QFont& f = selected ? s.chosenTitle : s.title;
        // Measured in the font drawn, whereas the segment is sized for the chosen weight: a title
        // 48 wide, 50 when chosen, starts 12 from the segment's edge instead of 11.
        double content = Paint::textWidth(o.title, f) + (o.icon ? Symbols::width(*o.icon, s.iconSize) + s.iconGap : 0);
        double x = r.center().x() - content / 2;
        if (o.icon) {
            double w = Symbols::width(*o.icon, s.iconSize);
            Symbols::draw(p, QRectF(x, r.top(), w, r.height()), *o.icon, s.iconSize, Weight::semibold, ink);
            x += w + s.iconGap;
        }
        Paint::text(p, QRectF(x, r.top(), r.right() - x, r.height()), o.title, f, ink, Qt::AlignLeft | Qt::AlignVCenter,
                    false);
    }
}

}  // namespace corvane

/*
 * Draws capsule usage bars and animates their fill. `UsageBar::paintEvent` hands its state to
 * `UsageBarLook::paint`, which draws through a picture cache shared by all bars: the track first,
 * then the fill through a callback that receives the inner rectangle, then the tick. The percent
 * picks the colour while the shown fraction sets the length, so during an animation the colour
 * changes at once and the length follows. Whatever alters the pixels has to be part of the cache
 * key.
 */
#include "Corvane/Views/Components/Bars.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <vector>

#include "Corvane/Views/Components/AnimationGate.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SpriteCache.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

QColor ProgressTrack::trackColor(Appearance a) {
    return a == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.10f) : QColor::fromRgbF(0, 0, 0, 0.08f);
}

// An inset of more than half the width gives 0 rather than a negative width, and `paint` then
// skips the fill.
double ProgressTrack::innerWidth(double w, double inset) { return std::max(0.0, w - 2 * inset); }

void ProgressTrack::paint(QPainter& p, const QRectF& rect, double thickness, double inset, Appearance a,
                          const std::function<void(QPainter&, const QRectF&)>& fill, bool fillInside) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The track's height comes from the thickness and inset; the height of `rect` is not used.
    QRectF track(rect.left(), rect.top(), rect.width(), thickness + 2 * inset);
    p.fillPath(Paint::rounded(track, track.height() / 2), trackColor(a));
    QRectF inner(track.left() + inset, track.top() + inset, innerWidth(track.width(), inset), thickness);
    if (inner.width() > 0 && fill) {
        // A fill at least as long as it is thick lies inside the inner capsule already: no clip needed.
        if (!fillInside) p.setClipPath(Paint::rounded(inner, thickness / 2), Qt::IntersectClip);
        fill(p, inner);
    }
    // Drops the clip and the antialiasing hint, so what the caller draws next is not cut to the
    // inner capsule.
    p.restore();
}

QRectF ProgressFill::rect(double fraction, double innerWidth, double thickness) {
    // Written as a negation so that NaN also gives an empty rectangle.
    if (!(fraction > 0)) return {};
    double l = std::clamp(fraction, 0.0, 1.0) * innerWidth;
    // With a fraction of 0.02, an inner width of 100 and a thickness of 6, the length is 2 and the
    // capsule runs from -4 to 2. Only the caller's clip to the inner capsule hides the part left
    // of 0.
    return QRectF(std::min(0.0, l - thickness), 0, std::max(l, thickness), thickness);
}

void ProgressFill::paint(QPainter& p, const QRectF& inner, double fraction, const QBrush& style) {
    QRectF r = rect(fraction, inner.width(), inner.height());
    if (r.isEmpty()) return;
    r.translate(inner.topLeft());
    p.fillPath(Paint::rounded(r, inner.height() / 2), style);
}

double UsageBarLook::fraction(double percent) {
    if (!std::isfinite(percent) && !(percent > 0)) return 0;  // NaN and -inf
    if (!(percent > 0)) return 0;
    // Positive infinity passes both tests above and becomes a full bar.
    return std::min(percent, 100.0) / 100.0;
}

// Takes the percent uncapped and tests the higher threshold first, so 92 is danger and not
// warning. Positive infinity is danger too, in step with the full bar it gets from `fraction`.
UsageBarLook::Fill UsageBarLook::fill(double percent) {
    if (std::isnan(percent)) return Fill::gradient;
    if (percent >= 90) return Fill::danger;
    if (percent >= 75) return Fill::warning;
    return Fill::gradient;
}

std::optional<double> UsageBarLook::markerX(std::optional<double> marker, double W, double inset) {
    if (!marker || std::isnan(*marker)) return std::nullopt;
    // Markers outside 0 to 100 stick to the ends of the inner area. In a track 200 wide with an
    // inset of 2, a marker of 0 lands at 2, 50 at 100 and 100 at 198.
    double m = *marker <= 0 ? 0 : std::min(*marker, 100.0) / 100.0;
    return (W - 2 * inset) * m + inset;
}

namespace {
// Everything a usage bar's picture shows: its size, its filled share, its colours and its tick.
struct BarPicture {
    double w, height, inset, shown;
    std::vector<QRgb> fill;  // one colour, or the gradient's
    QRgb track;
    std::optional<double> tick;
    QRgb tickInk;
    double tickWidth, tickOverhang;
    // Compares every field, so a new field counts here by itself, while the hash lists its fields
    // by hand. A field left out of the hash costs only collisions, not a wrong match.
    bool operator==(const BarPicture&) const = default;
};
struct BarPictureHash {
    size_t operator()(const BarPicture& k) const {
        size_t h = size_t(k.track) * 2654435761u ^ size_t(k.tickInk);
        for (QRgb c : k.fill) h = (h ^ c) * 0x100000001b3ULL;
        // A missing tick hashes as -1; equality still tells it apart from a tick at that position.
        for (double v : {k.w, k.height, k.inset, k.shown, k.tick.value_or(-1), k.tickWidth, k.tickOverhang})
            h = (h ^ std::hash<double>{}(v)) * 0x100000001b3ULL;
        return h;
    }
};
}  // namespace

void UsageBarLook::paint(QPainter& p, const QRectF& rect, const AgentTheme& t, Appearance a, double percent,
                         double height, std::optional<double> marker, double inset, double shownFraction,
                         const UsageBarStyle& s) {
    // A negative fraction means none was given, and the length then follows from the percent.
    double f = shownFraction >= 0 ? shownFraction : fraction(percent);
    QBrush style;
    std::vector<QRgb> colours;
    switch (fill(percent)) {
    case Fill::danger: style = t.danger.in(a); break;
    case Fill::warning: style = t.warning.in(a); break;
    case Fill::gradient: break;
    }
    if (fill(percent) == Fill::gradient) {
        // The key carries the resolved colours instead of a theme or appearance, so a change of
        // either leads to a different picture whenever it changes a colour.
        for (const auto& c : t.gradientColors) colours.push_back(c.in(a).rgba());
        if (colours.empty()) colours.push_back(t.accent.in(a).rgba());
    } else {
        colours.push_back(style.color().rgba());
    }
    const std::optional<double> x = markerX(marker, rect.width(), inset);
    const double H = height + 2 * inset;
    const QColor tickInk = Paint::alpha(t.text.in(a), s.tickInk);
    // Bars fill lists of limits and cards: each look is drawn once, with room for the tick and the
    // antialiased edges.
    static SpriteCache<BarPicture, BarPictureHash> pictures(4 << 20);
    // The bar's position is left out, so equal bars in different places have equal keys.
    const BarPicture key{rect.width(), height, inset, f, colours, ProgressTrack::trackColor(a).rgba(), x, tickInk.rgba(),
                         s.tickWidth, s.tickOverhang};
    const double over = x ? s.tickOverhang : 0;
    // A bar 6 high with no inset and a tick overhang of 1 gets a box 10 high: 6, plus 2 for the
    // overhangs, plus 2 for the margin.
    const QRectF box = QRectF(rect.left(), rect.top() - over, rect.width(), H + 2 * over).adjusted(-1, -1, 1, 1);
    // The drawing function captures locals by reference, so it must run before this method
    // returns.
    pictures.draw(p, box, key, [&](QPainter& q) {
        // The last argument tells the track whether the clip can be skipped. With an inner width
        // of 100 and a height of 6, a fraction of 0.05 fills 5 and needs the clip, while 0.1 fills
        // 10 and does not.
        ProgressTrack::paint(q, rect, height, inset, a, [&](QPainter& pp, const QRectF& inner) {
            QBrush brush = style;
            if (fill(percent) == Fill::gradient) {
                // The gradient spans the whole inner width, not the filled part: a half-full bar
                // shows the first half of the colours, and they stay in place as the fill grows.
                QLinearGradient g(inner.topLeft(), inner.topRight());
                size_t n = t.gradientColors.size();
                // Stops are evenly spread, three colours falling at 0, 0.5 and 1; a single colour
                // is set at 0 to avoid dividing by zero.
                for (size_t i = 0; i < n; ++i) g.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), t.gradientColors[i].in(a));
                brush = n ? QBrush(g) : QBrush(t.accent.in(a));
            }
            ProgressFill::paint(pp, inner, f, brush);
        }, f * (rect.width() - 2 * inset) >= height);
        // Drawn after the track has restored the painter, since the inner clip would cut off the
        // tick's overhang.
        if (x) {
            q.save();
            q.setRenderHint(QPainter::Antialiasing);
            q.fillRect(QRectF(rect.left() + *x - s.tickWidth / 2, rect.top() - s.tickOverhang, s.tickWidth, H + 2 * s.tickOverhang),
                       tickInk);
            q.restore();
        }
    });
}

UsageBar::UsageBar(double percent, double height, std::optional<double> marker, double inset, QWidget* parent,
                   UsageBarStyle style)
    : QWidget(parent), style_(style), percent_(percent), height_(height), inset_(inset),
      marker_(marker && std::isfinite(*marker) ? marker : std::nullopt), shown_(UsageBarLook::fraction(percent)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, Qt sends move events only while a button is held; a bar with no tick has
    // no help to show and does not need them.
    setMouseTracking(marker_.has_value());
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(Motion::smooth().durationMs());
    anim_->setEasingCurve(Motion::smooth().curve());
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

// The new percent, and with it the colour, applies at once. The animation starts from the length
// now shown, so a call in the middle of a run carries on from there without a jump.
void UsageBar::setPercent(double percent) {
    percent_ = percent;
    double target = UsageBarLook::fraction(percent);
    anim_->stop();
    // A hidden bar takes its final length straight away, so it does not animate when it is next
    // shown.
    if (!isVisible()) {
        shown_ = target;
        update();
        return;
    }
    anim_->setStartValue(shown_);
    anim_->setEndValue(target);
    anim_->start();
}

QSize UsageBar::sizeHint() const {
    return QSize(style_.preferredWidth, int(std::ceil(height_ + 2 * inset_ + (marker_ ? 2 * style_.tickOverhang : 0))));
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Moves the track down to make room for the tick above it; `sizeHint` counts this overhang
    // twice, for the top and the bottom.
    double top = marker_ ? style_.tickOverhang : 0;
    UsageBarLook::paint(p, QRectF(0, top, width(), height_ + 2 * inset_), themeOf(this), appearanceOf(this),
                        percent_, height_, marker_, inset_, shown_, style_);
}

void UsageBar::mouseMoveEvent(QMouseEvent* e) {
    // Uses the same calculation and width as the painting, so the sensitive zone follows the tick
    // when the bar is resized.
    auto x = UsageBarLook::markerX(marker_, width(), inset_);
    bool onTick = x && std::abs(e->position().x() - *x) <= style_.tickHitSlop;
    tip(this, onTick ? QStringLiteral("Where a steady pace would be now") : QString());
}

}  // namespace corvane

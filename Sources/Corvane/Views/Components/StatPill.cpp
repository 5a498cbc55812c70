/*
 * Lays out a row of figures and captions and paints it on a glass card. `items` turns the current
 * look into a list of parts, which `sizeHint` adds up and `paintEvent` walks from left to right.
 * Figures are painted through `RollingText` objects, and `syncFigures` must run after each change
 * of look so that there is one for each extra. The spark is a child widget, so it is placed by
 * `resizeEvent` and not painted with the row.
 */
#include "Corvane/Views/Components/StatPill.h"

#include <QPainter>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RollingText.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

// Built at the first call and not at program start, since its members ask for fonts as they are
// initialised.
const StatPillStyle& StatPillStyle::standard() {
    static const StatPillStyle style;
    return style;
}

namespace {

// The row's items as (width, kind) so that size and paint agree.
struct Item {
    double w;
    int kind;  // 0 lead, 1 value, 2 caption, 3 dot, 4 extra value, 5 extra caption
    QString text;
};

// Widths come from the look's own texts, so the pill is sized for a new value even while the
// figure still rolls. Extra values keep the order of `extras`, which the painting counts on.
std::vector<Item> items(const StatPillParams& s, const StatPillStyle& f) {
    std::vector<Item> out;
    // The spark wins over an icon when both are given; with neither, the row starts at the value.
    if (s.spark) out.push_back({f.sparkSize, 0, {}});
    else if (s.icon) out.push_back({f.iconSlot, 0, {}});
    out.push_back({Paint::textWidth(s.value, f.value), 1, s.value});
    out.push_back({Paint::textWidth(s.caption, f.caption), 2, s.caption});
    for (const auto& [v, c] : s.extras) {
        out.push_back({Paint::textWidth(QStringLiteral("\u00B7"), f.dot), 3, QStringLiteral("\u00B7")});
        out.push_back({Paint::textWidth(v, f.extraValue), 4, v});
        out.push_back({Paint::textWidth(c, f.extraCaption), 5, c});
    }
    return out;
}
}  // namespace

StatPill::StatPill(StatPillParams look, QWidget* parent, StatPillStyle style)
    : QWidget(parent), look_(std::move(look)), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    value_ = new RollingText(this, look_.value);
    if (look_.spark) spark_ = new ClaudeSpark(style_.sparkSize, this);
    if (!look_.tip.isEmpty()) tip(this, look_.tip);
    // Needs `value_`, and makes the objects for the extras.
    syncFigures();
}

// Goes through `setLook` so that the figure, size and painting are all brought up to date.
void StatPill::setValue(const QString& value) {
    StatPillParams look = look_;
    look.value = value;
    setLook(std::move(look));
}

void StatPill::setLook(StatPillParams look) {
    // The old look is still needed for these comparisons, so `look_` is replaced only after them.
    if (look.spark != look_.spark) {
        delete spark_;
        spark_ = look.spark ? new ClaudeSpark(style_.sparkSize, this) : nullptr;
        // A child added to a parent that is already visible stays hidden until it is shown.
        if (spark_) spark_->show();
    }
    if (look.tip != look_.tip) tip(this, look.tip);
    look_ = std::move(look);
    syncFigures();
    // A new spark needs its place even if the pill's size stays the same, when Qt would send no
    // resize. The handler must therefore never read its event, which is null here.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

bool StatPill::rolling() const { return value_->rolling(); }

void StatPill::syncFigures() {
    value_->set(look_.value);
    // Figures are matched by position and dropped from the end: going from three extras to one
    // deletes the last two, and the first rolls on.
    while (extras_.size() > look_.extras.size()) {
        delete extras_.back();
        extras_.pop_back();
    }
    while (extras_.size() < look_.extras.size()) extras_.push_back(new RollingText(this, look_.extras[extras_.size()].first));
    for (size_t i = 0; i < extras_.size(); ++i) extras_[i]->set(look_.extras[i].first);
}

QSize StatPill::sizeHint() const {
    double w = 2 * style_.padX;
    auto its = items(look_, style_);
    // There is one gap fewer than there are parts: parts of 16, 40 and 30 with the standard
    // padding of 11 take 108 plus two gaps.
    for (size_t i = 0; i < its.size(); ++i) w += its[i].w + (i ? style_.gap : 0);
    // The icon slot counts even without an icon, so pills of one style share one height.
    double h = std::max(Paint::lineHeight(style_.value), style_.iconSlot) + 2 * style_.padY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void StatPill::resizeEvent(QResizeEvent*) {
    if (!spark_) return;
    const int side = int(style_.sparkSize);
    spark_->setGeometry(int(style_.padX), (height() - side) / 2, side, side);
}

void StatPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    const StatPillStyle& f = style_;
    GlassCard::paint(p, QRectF(rect()), t, a, {f.radius, false, false, false});
    double x = f.padX;
    size_t extra = 0;
    QRectF row(0, f.padY, width(), height() - 2 * f.padY);
    for (const Item& it : items(look_, f)) {
        QRectF r(x, row.top(), it.w, row.height());
        switch (it.kind) {
        case 0:
            // With a spark nothing is painted, as the child widget draws itself there.
            if (!look_.spark && look_.icon)
                Symbols::draw(p, r, *look_.icon, f.iconSize, Weight::medium, look_.highlight.value_or(t.text2.in(a)));
            break;
        case 1: value_->paint(p, r, f.value, look_.highlight.value_or(t.text.in(a))); break;
        case 2: Paint::text(p, r, it.text, f.caption, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        case 3: Paint::text(p, r, it.text, f.dot, t.border.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        case 4: extras_[extra++]->paint(p, r, f.extraValue, t.text2.in(a)); break;
        case 5: Paint::text(p, r, it.text, f.extraCaption, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        }
        // Moves on even past a part that was not painted, which keeps the spark's room free.
        x += it.w + f.gap;
    }
}

}  // namespace corvane

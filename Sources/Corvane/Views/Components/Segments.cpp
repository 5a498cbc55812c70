#include "Corvane/Views/Components/Segments.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "Corvane/Views/Components/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

namespace {
QFont titleFont(bool selected) { return Fonts::font(Metrics::Type::callout, selected ? Weight::semibold : Weight::medium); }
double segHeight() { return std::ceil(Paint::lineHeight(titleFont(true)) + 9); }
}  // namespace

TextSegments::TextSegments(std::vector<Option> options, QVariant selection, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(Motion::snappy().durationMs());
    anim_->setEasingCurve(Motion::snappy().curve());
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
    double w = Paint::textWidth(o.title, titleFont(true)) + 22;
    if (o.icon) w += Symbols::width(*o.icon, 10.5) + 5;
    return std::ceil(w);
}

QRectF TextSegments::segmentRect(int index) const {
    double x = 2;
    for (int i = 0; i < index; ++i) x += segmentWidth(i) + 2;
    return QRectF(x, 2, segmentWidth(index), segHeight());
}

int TextSegments::selectedIndex() const {
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].value == selection_) return int(i);
    return -1;
}

QSize TextSegments::sizeHint() const {
    if (options_.empty()) return QSize(4, 4);
    double w = 4;
    for (int i = 0; i < int(options_.size()); ++i) w += segmentWidth(i) + (i ? 2 : 0);
    return QSize(int(std::ceil(w)), int(std::ceil(segHeight() + 4)));
}

void TextSegments::setSelection(const QVariant& value, bool animated) {
    QRectF from = pill_;
    selection_ = value;
    int i = selectedIndex();
    QRectF to = i >= 0 ? segmentRect(i) : QRectF();
    anim_->stop();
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
        if (!segmentRect(i).contains(e->position())) continue;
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
    p.fillPath(Paint::rounded(track, 7.5), t.surface.in(a));
    Paint::strokeInside(p, track, 7.5, 0.6, t.border.in(a));
    if (!pill_.isNull()) p.fillPath(Paint::rounded(pill_, 5.5), t.accent.in(a));
    int sel = selectedIndex();
    for (int i = 0; i < int(options_.size()); ++i) {
        const Option& o = options_[size_t(i)];
        bool selected = i == sel;
        QColor ink = selected ? t.onAccent.in(a) : t.text2.in(a);
        QRectF r = segmentRect(i);
        QFont f = titleFont(selected);
        double content = Paint::textWidth(o.title, f) + (o.icon ? Symbols::width(*o.icon, 10.5) + 5 : 0);
        double x = r.center().x() - content / 2;
        if (o.icon) {
            double w = Symbols::width(*o.icon, 10.5);
            Symbols::draw(p, QRectF(x, r.top(), w, r.height()), *o.icon, 10.5, Weight::semibold, ink);
            x += w + 5;
        }
        Paint::text(p, QRectF(x, r.top(), r.right() - x, r.height()), o.title, f, ink, Qt::AlignLeft | Qt::AlignVCenter,
                    false);
    }
}

}  // namespace corvane

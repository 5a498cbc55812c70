/*
 * Implements a family of chip-shaped buttons on one base that measures and paints a row of symbols
 * and texts. Each subclass supplies that row through parts() and its backdrop through
 * paintBackground(); the base calls both, so size and drawing come from the same list. Hover is
 * kept in the base and read by the subclasses when they paint. The dropdown adds a popup callback,
 * the toggle an animated blend, and the push button its own disabled painting.
 */
#include "Corvane/Views/Components/ChipButtons.h"

#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/PerfFlags.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

namespace corvane {

// The tint matters only when active is set, so a caller with a tinted chip has to pass active as
// true as well. An active chip takes the colour at 17 %, or 24 % under the pointer; otherwise the
// theme's surface or elevated colour is used as it is.
QColor ChipBackground::fill(const AgentTheme& t, Appearance a, bool hover, bool active, std::optional<QColor> tint) {
    if (active) return Paint::alpha(tint.value_or(t.accent.in(a)), hover ? 0.24 : 0.17);
    return hover ? t.elevated.in(a) : t.surface.in(a);
}

void ChipBackground::paint(QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a, bool hover, bool active,
                           std::optional<QColor> tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::rounded(r, 9), fill(t, a, hover, active, tint));
    // Only the inactive look has an outline; an active chip is marked off by its wash alone.
    if (!active) Paint::strokeInside(p, r, 9, 0.7, t.border.in(a));
    p.restore();
}

ChipControl::ChipControl(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize ChipControl::sizeHint() const {
    // 22 is the 11 at each end, and the 6 below is the gap between parts; paintEvent() relies on
    // the same numbers. A symbol 14 wide and a text of 60.3 give 22 + 14 + 6 + 60.3 = 102.3,
    // rounded up to 103.
    double w = 22;
    auto ps = parts();
    for (size_t i = 0; i < ps.size(); ++i) {
        w += i ? 6 : 0;
        w += ps[i].symbol ? Symbols::width(*ps[i].symbol, ps[i].symbolSize) : Paint::textWidth(ps[i].text, ps[i].font);
    }
    return QSize(int(std::ceil(w)), 32);
}

void ChipControl::enterEvent(QEnterEvent*) {
    // The flag affects colours only, so a repaint suffices and the layout is left alone.
    hover_ = true;
    update();
}
void ChipControl::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void ChipControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    // Painted first, since the parts go on top with the same painter; an override that changes the
    // painter's state must restore it.
    paintBackground(p, r);
    double x = 11;
    for (const Part& part : parts()) {
        if (part.symbol) {
            double w = Symbols::width(*part.symbol, part.symbolSize);
            Symbols::draw(p, QRectF(x, 0, w, r.height()), *part.symbol, part.symbolSize, part.symbolWeight, part.color);
            x += w + 6;
        } else {
            double w = Paint::textWidth(part.text, part.font);
            // The text gets one unit more than it measured, but the next part is placed by w, so
            // the slack falls into the gap and shifts nothing.
            Paint::text(p, QRectF(x, 0, w + 1, r.height()), part.text, part.font, part.color,
                        Qt::AlignLeft | Qt::AlignVCenter, false);
            x += w + 6;
        }
    }
}

// ---- dropdown ------------------------------------------------------------------------------------------

DropdownButton::DropdownButton(std::optional<std::string> icon, QString title,
                               std::function<void(const PopupRequest&)> open, QWidget* parent)
    : ChipControl(parent), icon_(std::move(icon)), title_(std::move(title)), open_(std::move(open)) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The request is built at the moment of the click, so it carries the button's current
        // place and size. Without a callback a click does nothing.
        if (open_) open_(request());
    });
}

PopupRequest DropdownButton::request() const {
    QWidget* w = window();
    // The rectangle is in the window's coordinates: a button at (20, 8) in a panel at (100, 40)
    // reports (120, 48).
    QPoint origin = w ? mapTo(w, QPoint(0, 0)) : QPoint(0, 0);
    return {QRect(origin, size()), w, &themeOf(this)};
}

// A scripted diagnostics run (CORVANE_SHOTS) opens menus by the dropdown's title, through the popup
// menus' own registry; the last one shown wins.
void DropdownButton::showEvent(QShowEvent*) {
    if (!DebugSnapshots::scripted()) return;
    // The registry entry can outlast the button. The guarded pointer turns null when the button is
    // destroyed, and the opener then does nothing.
    QPointer<DropdownButton> self(this);
    PopupMenu::debugOpeners()[title_] = [self] {
        if (self && self->open_) self->open_(self->request());
    };
}

std::vector<ChipControl::Part> DropdownButton::parts() const {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    std::vector<Part> out;
    if (icon_) out.push_back({icon_, {}, {}, 12, Weight::semibold, t.muted.in(a)});
    out.push_back({std::nullopt, title_, Fonts::font(13, Weight::medium), 0, Weight::regular, t.text.in(a)});
    // The chevron is an ordinary last part, so its width and gap enter sizeHint() without special
    // handling.
    out.push_back({std::string("chevron.up.chevron.down"), {}, {}, 9.5, Weight::bold, t.muted.in(a)});
    return out;
}

void DropdownButton::paintBackground(QPainter& p, const QRectF& r) {
    // Active is always false here, so a dropdown keeps its outline and shows only the hover
    // change.
    ChipBackground::paint(p, r, themeOf(this), appearanceOf(this), hover_, false);
}

// ---- check toggle ----------------------------------------------------------------------------------------

CheckToggle::CheckToggle(QString title, bool on, QWidget* parent)
    : ChipControl(parent), title_(std::move(title)), amount_(on ? 1 : 0) {
    setCheckable(true);
    // Checking before the connection below means that a toggle created as on appears so at once
    // instead of fading in.
    setChecked(on);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(120);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each animation step stores the blend and repaints; the checked state has already changed
        // by then.
        amount_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // Stopping and restarting from amount_ makes a quick second click reverse smoothly from
        // the present blend, again over the full 120 ms.
        anim_->stop();
        anim_->setStartValue(amount_);
        anim_->setEndValue(checked ? 1.0 : 0.0);
        anim_->start();
    });
}

// Goes through the button's checked state, so listeners to toggled hear of this change just as
// they do of a click.
void CheckToggle::setOn(bool on) { setChecked(on); }

namespace {
// Blends each channel linearly, alpha included: t of 0 gives a, 1 gives b, and an alpha going from
// 0.5 to 1 stands at 0.625 when t is 0.25.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

std::vector<ChipControl::Part> CheckToggle::parts() const {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // Taken from the blend and not from isChecked(), so the symbol changes midway through the fade
    // in either direction.
    bool on = amount_ >= 0.5;
    return {{std::string(on ? "checkmark.square.fill" : "square"), {}, {}, 13, Weight::medium,
             mix(t.muted.in(a), t.accent.in(a), amount_)},
            {std::nullopt, title_, Fonts::font(13, Weight::medium), 0, Weight::regular, mix(t.text2.in(a), t.text.in(a), amount_)}};
}

void CheckToggle::paintBackground(QPainter& p, const QRectF& r) {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // Cross-fade between the resting and the active look.
    if (amount_ < 1) {
        p.save();
        p.setOpacity(1 - amount_);
        ChipBackground::paint(p, r, t, a, hover_, false);
        p.restore();
    }
    if (amount_ > 0) {
        p.save();
        p.setOpacity(amount_);
        ChipBackground::paint(p, r, t, a, hover_, true);
        p.restore();
    }
}

// ---- chip button ----------------------------------------------------------------------------------------------

ChipButton::ChipButton(QString title, std::optional<std::string> icon, bool active, std::optional<QColor> tint,
                       QWidget* parent)
    : ChipControl(parent), title_(std::move(title)), icon_(std::move(icon)), active_(active), tint_(tint) {}

void ChipButton::setActive(bool active) {
    active_ = active;
    // The width does not depend on the flag, so no new layout is requested.
    update();
}

std::vector<ChipControl::Part> ChipButton::parts() const {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // A tint wins over the active accent, and the plain text colour is left for a chip with
    // neither.
    QColor ink = tint_ ? *tint_ : active_ ? t.accent.in(a) : t.text.in(a);
    std::vector<Part> out;
    if (icon_) out.push_back({icon_, {}, {}, 12, Weight::semibold, ink});
    out.push_back({std::nullopt, title_, Fonts::font(13, Weight::semibold), 0, Weight::regular, ink});
    return out;
}

void ChipButton::paintBackground(QPainter& p, const QRectF& r) {
    // A tint alone selects the active look, and a disabled button ignores the pointer.
    ChipBackground::paint(p, r, themeOf(this), appearanceOf(this), hover_ && isEnabled(), active_ || tint_, tint_);
}

void ChipButton::paintEvent(QPaintEvent* e) {
    if (isEnabled()) {
        ChipControl::paintEvent(e);
        return;
    }
    // Disabled: the whole control at 45 %, drawn through a layer so that overlaps do not add up.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    // A new image holds undefined pixels, and whatever lies outside the rounded corners must stay
    // transparent.
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        QRectF r(rect());
        ChipBackground::paint(lp, r, themeOf(this), appearanceOf(this), false, active_ || tint_, tint_);
        // Repeats the spacing of ChipControl::paintEvent(), so the label does not move when the
        // button is enabled or disabled; change both together.
        double x = 11;
        for (const Part& part : parts()) {
            double w = part.symbol ? Symbols::width(*part.symbol, part.symbolSize) : Paint::textWidth(part.text, part.font);
            if (part.symbol) Symbols::draw(lp, QRectF(x, 0, w, r.height()), *part.symbol, part.symbolSize, part.symbolWeight, part.color);
            else Paint::text(lp, QRectF(x, 0, w + 1, r.height()), part.text, part.font, part.color, Qt::AlignLeft | Qt::AlignVCenter, false);
            x += w + 6;
        }
    }
    QPainter p(this);
    // The opacity applies to the finished picture, so background and label fade as one.
    p.setOpacity(0.45);
    p.drawImage(0, 0, layer);
}

}  // namespace corvane

/*
 * Lays out and paints a tinted row of symbol, title, wrapping hint and button, whose height
 * follows from its width. `textRect` is the shared measure: `heightForWidth` wraps the hint in it
 * and `paintEvent` draws in it, so both have to keep using the same fonts and gaps. The button is
 * a child widget placed on resize, and its click runs the callback given at construction.
 */
#include "Corvane/Views/MenuBar/LimitsConsentCallout.h"

#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
const QString kTitle = QStringLiteral("See your 5-hour & weekly limits");
}  // namespace

LimitsConsentCallout::LimitsConsentCallout(const QString& hint, std::function<void()> onAllow, QWidget* parent,
                                           LimitsConsentCalloutStyle style)
    : QWidget(parent), style_(style), hint_(hint) {
    button_ = new AccentButton(QStringLiteral("Show limits"), true, this);
    // The callback is copied into the connection; an empty one makes the click do nothing.
    connect(button_, &QAbstractButton::clicked, this, [onAllow] {
        if (onAllow) onAllow();
    });
    // The height is fixed, but as a function of the width, so a layout must ask `heightForWidth`
    // instead of trusting the hint's height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont LimitsConsentCallout::titleFont() const { return Fonts::font(style_.titleSize, Weight::semibold); }
QFont LimitsConsentCallout::hintFont() const { return Fonts::font(style_.hintSize); }

QRectF LimitsConsentCallout::textRect(int width) const {
    const double left = style_.pad + style_.icon + style_.gap;
    const double right = width - style_.pad - button_->sizeHint().width() - style_.buttonGap;
    // Only left, top and width count; the height stays 0 and the callers work it out. The floor
    // keeps a narrow row from wrapping at a zero or negative width.
    return QRectF(left, style_.pad, std::max(style_.leastText, right - left), 0);
}

int LimitsConsentCallout::heightForWidth(int width) const {
    const QRectF t = textRect(width);
    const QFontMetricsF hint(hintFont());
    // The 1000 is just room to wrap in; the result is the height the lines take.
    const double hintHeight =
        hint.boundingRect(QRectF(0, 0, t.width(), 1000), Qt::TextWordWrap, hint_).height();
    const double body = Paint::lineHeight(titleFont()) + style_.lineGap + hintHeight;
    // The taller of text and button decides, with the padding above and below, rounded up so that
    // the last line is not cut.
    return int(std::ceil(std::max(body, double(button_->sizeHint().height())) + 2 * style_.pad));
}

QSize LimitsConsentCallout::sizeHint() const { return QSize(style_.width, heightForWidth(style_.width)); }

void LimitsConsentCallout::resizeEvent(QResizeEvent*) {
    const QSize b = button_->sizeHint();
    // Centring needs the final height, so this is done on each resize and not in the constructor.
    button_->setGeometry(width() - int(style_.pad) - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void LimitsConsentCallout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& theme = themeOf(this);
    const Appearance a = appearanceOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Paint::alpha(theme.accent.in(a), style_.tint));
    p.drawRoundedRect(QRectF(rect()), style_.radius, style_.radius);
    const double icon = style_.icon;
    Symbols::draw(p, QRectF(style_.pad, (height() - icon) / 2, icon, icon), "gauge.with.needle", icon, Weight::regular,
                  theme.accent.in(a));
    const QRectF t = textRect(width());
    const double titleHeight = Paint::lineHeight(titleFont());
    // The sum of `heightForWidth` run backwards from the real height, so any spare height falls
    // under the hint.
    const double hintHeight = height() - 2 * style_.pad - titleHeight - style_.lineGap;
    const double top = style_.pad;
    Paint::text(p, QRectF(t.left(), top, t.width(), titleHeight), kTitle, titleFont(), theme.text.in(a));
    p.setFont(hintFont());
    p.setPen(theme.muted.in(a));
    p.drawText(QRectF(t.left(), top + titleHeight + style_.lineGap, t.width(), hintHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               hint_);
}

}  // namespace corvane

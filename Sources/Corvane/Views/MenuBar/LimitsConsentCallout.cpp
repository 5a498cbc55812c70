#include "Corvane/Views/MenuBar/LimitsConsentCallout.h"

#include <QPainter>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
constexpr double kPad = 12, kGap = 10, kIcon = 16;
const QString kTitle = QStringLiteral("See your 5-hour & weekly limits");
QFont titleFont() { return Fonts::font(12, Weight::semibold); }
QFont hintFont() { return Fonts::font(10.5); }
}  // namespace

LimitsConsentCallout::LimitsConsentCallout(const QString& hint, std::function<void()> onAllow, QWidget* parent)
    : QWidget(parent), hint_(hint) {
    button_ = new AccentButton(QStringLiteral("Show limits"), true, this);
    connect(button_, &QAbstractButton::clicked, this, [onAllow] {
        if (onAllow) onAllow();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF LimitsConsentCallout::textRect(int width) const {
    const double left = kPad + kIcon + kGap;
    const double right = width - kPad - button_->sizeHint().width() - 8;
    return QRectF(left, kPad, std::max(40.0, right - left), 0);
}

int LimitsConsentCallout::heightForWidth(int width) const {
    const QRectF t = textRect(width);
    const QFontMetricsF hint(hintFont());
    const double hintHeight =
        hint.boundingRect(QRectF(0, 0, t.width(), 1000), Qt::TextWordWrap, hint_).height();
    const double body = Paint::lineHeight(titleFont()) + 2 + hintHeight;
    return int(std::ceil(std::max(body, double(button_->sizeHint().height())) + 2 * kPad));
}

QSize LimitsConsentCallout::sizeHint() const { return QSize(356, heightForWidth(356)); }

void LimitsConsentCallout::resizeEvent(QResizeEvent*) {
    const QSize b = button_->sizeHint();
    button_->setGeometry(width() - int(kPad) - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void LimitsConsentCallout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& theme = themeOf(this);
    const Appearance a = appearanceOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Paint::alpha(theme.accent.in(a), 0.11));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    Symbols::draw(p, QRectF(kPad, (height() - kIcon) / 2, kIcon, kIcon), "gauge.with.needle", kIcon, Weight::regular,
                  theme.accent.in(a));
    const QRectF t = textRect(width());
    const double titleHeight = Paint::lineHeight(titleFont());
    const double hintHeight = height() - 2 * kPad - titleHeight - 2;
    const double top = kPad;
    Paint::text(p, QRectF(t.left(), top, t.width(), titleHeight), kTitle, titleFont(), theme.text.in(a));
    p.setFont(hintFont());
    p.setPen(theme.muted.in(a));
    p.drawText(QRectF(t.left(), top + titleHeight + 2, t.width(), hintHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               hint_);
}

}  // namespace corvane

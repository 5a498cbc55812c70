#include "Corvane/Views/Conversation/FindBar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/GlassField.h"

namespace corvane {
namespace {
constexpr int barHeight = 36;
constexpr int pad = 14;        // around the capsule (room for its shadow)
constexpr int inner = 14;      // inside the capsule, left and right
constexpr int fieldWidth = 220;
constexpr int counterWidth = 36;
constexpr int gap = 8;
constexpr int buttonSize = 18;
}  // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent), field_(new QLineEdit(this)) {
    field_->setPlaceholderText(QStringLiteral("Find in conversation"));
    field_->setFrame(false);
    field_->setFont(Fonts::font(Metrics::Type::body));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    connect(field_, &QLineEdit::returnPressed, this, &FindBar::next);
    setFixedSize(sizeHint());
}

QString FindBar::counter(int matchIndex, int matchCount, const QString& query) {
    if (matchCount > 0) return QStringLiteral("%1/%2").arg(std::min(matchIndex, matchCount - 1) + 1).arg(matchCount);
    return query.isEmpty() ? QString() : QStringLiteral("0/0");
}

QSize FindBar::sizeHint() const {
    const int w = inner + 14 + gap + fieldWidth + gap + counterWidth + gap + 3 * buttonSize + 2 * gap + inner;
    return {w + 2 * pad, barHeight + 2 * pad};
}

void FindBar::setCounter(const QString& text, bool stepsEnabled) {
    if (text == counter_ && stepsEnabled == steps_) return;
    counter_ = text;
    steps_ = stepsEnabled;
    update();
}

void FindBar::resizeEvent(QResizeEvent*) {
    field_->setGeometry(pad + inner + 14 + gap, pad + (barHeight - 24) / 2, fieldWidth, 24);
}

QRectF FindBar::buttonRect(int which) const {
    const double x0 = pad + inner + 14 + gap + fieldWidth + gap + counterWidth + gap;
    return {x0 + which * (buttonSize + gap), pad + (barHeight - buttonSize) / 2.0, double(buttonSize), double(buttonSize)};
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void FindBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (steps_ && buttonRect(0).contains(at)) Q_EMIT previous();
    else if (steps_ && buttonRect(1).contains(at)) Q_EMIT next();
    else if (buttonRect(2).contains(at)) Q_EMIT closeRequested();
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF capsule(pad, pad, width() - 2 * pad, barHeight);
    Paint::shadow(p, capsule, barHeight / 2.0, 10, QPointF(0, 4), 0.18);
    GlassChrome::paint(p, capsule, GlassChrome::Shape::capsule, field_->hasFocus(), t.accent.in(a), a);
    const QColor muted = t.muted.in(a);
    Symbols::draw(p, QRectF(capsule.left() + inner, capsule.top() + (barHeight - 14) / 2.0, 14, 14), "magnifyingglass", 13,
                  Weight::regular, muted);
    p.setFont(Fonts::mono(11));
    p.setPen(muted);
    const double cx = pad + inner + 14 + gap + fieldWidth + gap;
    p.drawText(QRectF(cx, capsule.top(), counterWidth, barHeight), Qt::AlignVCenter | Qt::AlignRight, counter_);
    QColor stepColour = t.text.in(a);
    if (!steps_) stepColour.setAlphaF(0.3f);
    Symbols::draw(p, buttonRect(0), "chevron.up", 12, Weight::semibold, stepColour);
    Symbols::draw(p, buttonRect(1), "chevron.down", 12, Weight::semibold, stepColour);
    Symbols::draw(p, buttonRect(2), "xmark.circle.fill", 14, Weight::regular, muted);
}

}  // namespace corvane

/*
 * Keeps the whole text apart from the displayed one and works out the displayed cut again on every
 * resize.
 */
#include "Corvane/Views/Components/MiddleElidedLabel.h"

#include <QResizeEvent>

#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize MiddleElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // Measured on the whole text: with the cut one, the label would ask for no more than it
    // already shows and might not grow back.
    return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void MiddleElidedLabel::fit() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
    if (shown == text()) return;
    // Reached only when the visible text changes, so the tip changes with it.
    setText(shown);
    tip(this, shown == full_ ? QString() : full_);
}

}  // namespace corvane

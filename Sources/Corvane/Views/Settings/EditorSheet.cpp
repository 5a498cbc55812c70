/*
 * Builds a one-field editor from a Form, which it keeps because the form's callbacks decide what
 * the buttons do. The constructor lays out the widgets without colours; those are set when the
 * sheet is shown. The sheet never dismisses itself: `cancel`, and `commit` once the handler
 * agrees, call the form's `close`, which `presentEditor` supplies before handing the sheet to the
 * overlay.
 */
#include "Corvane/Views/Settings/EditorSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Overlay/OverlayButton.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

EditorSheet::EditorSheet(Form form, QWidget* parent) : QWidget(parent), form_(std::move(form)) {
    setObjectName(QStringLiteral("editorSheet"));
    setFixedWidth(form_.width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    title_ = new QLabel(form_.title, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Fonts::font(Metrics::Type::headline, Weight::semibold));
    note_ = new QLabel(form_.note, this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setFont(Fonts::font(Metrics::Type::callout));
    field_ = new GlassField(form_.placeholder, form_.icon, form_.monospaced, 1, true, 32, this);
    field_->setText(form_.text);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(Fonts::font(Metrics::Type::subheadline));
    message_->hide();
    column->addWidget(title_);
    column->addWidget(note_);
    column->addWidget(field_);
    column->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancelButton = new OverlayButton(QStringLiteral("Cancel"), OverlayButton::Kind::secondary, this);
    auto* commitButton = new OverlayButton(form_.commitTitle, OverlayButton::Kind::primary, this);
    connect(cancelButton, &QAbstractButton::clicked, this, &EditorSheet::cancel);
    connect(commitButton, &QAbstractButton::clicked, this, &EditorSheet::commit);
    buttons->addWidget(cancelButton);
    buttons->addWidget(commitButton);
    column->addLayout(buttons);
    if (auto* line = qobject_cast<QLineEdit*>(field_->editor()))
        connect(line, &QLineEdit::returnPressed, this, &EditorSheet::commit);
}

// The handler gets an unset `message` and may fill it. A handler that returns false with a message
// leaves the sheet open, the draft untouched and the reason under the field. A form without a
// handler counts as done and just closes.
void EditorSheet::commit() {
    std::optional<QString> message;
    const bool done = !form_.commit || form_.commit(field_->text(), message);
    if (message) {
        message_->setText(*message);
        message_->show();
    }
    if (done && form_.close) form_.close();
}

void EditorSheet::cancel() {
    if (form_.close) form_.close();
}

// Reads the label's own hidden flag rather than its visibility, so the answer holds even while the
// sheet is not on screen.
QString EditorSheet::message() const { return message_->isHidden() ? QString() : message_->text(); }

void EditorSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return commit();
    QWidget::keyPressEvent(event);
}

void EditorSheet::restyle() {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    setInk(title_, t.text.in(a));
    setInk(note_, t.muted.in(a));
    setInk(message_, t.danger.in(a));
}

// The constructor sets no ink, so the labels get their colours here, again at each show.
void EditorSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
}

// `close` has to be set before the lambda copies the form, or the sheet would be built without it.
// A `close` given by the caller is replaced.
void presentEditor(EditorSheet::Form form) {
    form.close = [] { OverlayCenter::main().dismissSheet(std::nullopt); };
    OverlayCenter::main().present(std::nullopt, true, &Themes::corv(), [form] { return new EditorSheet(form); });
}

}  // namespace corvane

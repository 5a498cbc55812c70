/*
 * Builds a small form for a session name and hands the trimmed text to the rename callback. Return
 * in the field and the Rename button both lead to save, which shows the message the callback
 * returns, or calls the close callback when it returns none. Each text change runs refreshButton,
 * so the button is enabled while the trimmed name is not empty.
 */
#include "Corvane/Views/Components/RenamePopover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Overlay/OverlayButton.h"

namespace corvane {

namespace {
// Strips spaces and tabs from both ends and leaves other whitespace; a text made of these alone
// gives an empty string.
QString trimmedName(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.mid(start, end - start);
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(Fonts::font(Metrics::Type::footnote));
    return l;
}
}  // namespace

RenamePopover::RenamePopover(const std::optional<std::string>& current, Rename rename, std::function<void()> close,
                             QWidget* parent)
    : QWidget(parent), renameFn_(std::move(rename)), close_(std::move(close)) {
    setObjectName("renamePopover");
    setFixedWidth(300);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(10);
    auto* title = new QLabel("Rename session", this);
    title->setFont(Fonts::font(Metrics::Type::body, Weight::semibold));
    box->addWidget(title);
    field_ = new GlassField("Session name", std::string("pencil"), false, 1, true, 32, this);
    field_->setText(QString::fromStdString(current.value_or("")));
    box->addWidget(field_);
    error_ = wrapped(QString(), this);
    error_->hide();
    box->addWidget(error_);
    auto* help = wrapped("Written to the session file the same way the agent does it, so the name shows up in the agent too.", this);
    box->addWidget(help);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->setContentsMargins(0, 2, 0, 0);
    auto* cancel = new OverlayButton("Cancel", OverlayButton::Kind::secondary, this);
    rename_ = new OverlayButton("Rename", OverlayButton::Kind::primary, this);
    row->addWidget(cancel);
    row->addWidget(rename_);
    box->addLayout(row);
    connect(cancel, &QAbstractButton::clicked, this, [this] { if (close_) close_(); });
    connect(rename_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(field_, &GlassField::textChanged, this, [this] { refreshButton(); });
    if (auto* line = qobject_cast<QLineEdit*>(field_->editor()))
        connect(line, &QLineEdit::returnPressed, this, [this] { save(); });
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // One palette is changed and applied three times; setPalette copies it, so the later colours
    // don't reach the earlier labels.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, t.muted.in(a));
    help->setPalette(pal);
    pal.setColor(QPalette::WindowText, t.danger.in(a));
    error_->setPalette(pal);
    pal.setColor(QPalette::WindowText, t.text.in(a));
    title->setPalette(pal);
    // The initial text was set before textChanged was connected, so the button's first state is
    // worked out here.
    refreshButton();
}

// isVisible is false while the popover itself isn't shown; isHidden tells whether the label was
// hidden explicitly, so the message can be read before the popover appears.
QString RenamePopover::error() const { return error_->isVisible() || !error_->isHidden() ? error_->text() : QString(); }

void RenamePopover::refreshButton() { rename_->setEnabled(!trimmedName(field_->text()).isEmpty()); }

void RenamePopover::save() {
    const QString name = trimmedName(field_->text());
    // Return can arrive while the button is disabled, so an empty name is checked again here.
    if (name.isEmpty() || !renameFn_) return;
    if (auto failure = renameFn_(name)) {
        error_->setText(*failure);
        error_->show();
        return;
    }
    if (close_) close_();
}

}  // namespace corvane

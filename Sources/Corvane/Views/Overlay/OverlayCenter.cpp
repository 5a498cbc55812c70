/*
 * Holds the state of the overlay: at most one dialog, one sheet and one popover, each with a fresh
 * id and a resolved theme. Opening or closing a layer changes the state first and then emits that
 * layer's signal followed by the general one, so listeners read the new state. Content widgets are
 * built by the caller's builder and released through one helper that respects a host's ownership.
 */
#include "Corvane/Views/Overlay/OverlayCenter.h"

#include <QApplication>
#include <QTimer>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Overlay/EventMonitor.h"

namespace corvane {

namespace {
std::function<const AgentTheme*()>& fallbackRule() {
    static std::function<const AgentTheme*()> rule;
    return rule;
}
}  // namespace

OverlayCenter::OverlayCenter(QObject* parent) : QObject(parent) {}

OverlayCenter::~OverlayCenter() {
    if (scrollMonitor_) EventMonitor::shared().remove(scrollMonitor_);
    if (sheet_) dispose(sheet_->content);
    if (popover_) dispose(popover_->content);
}

OverlayCenter& OverlayCenter::main() {
    // Created on first use and never deleted, so its destructor does not run at exit.
    static OverlayCenter* center = new OverlayCenter();
    return *center;
}

void OverlayCenter::setThemeFallback(std::function<const AgentTheme*()> fallback) {
    fallbackRule() = std::move(fallback);
}

const AgentTheme& OverlayCenter::fallbackTheme() {
    // The rule is asked at each lookup that has no explicit theme; an unset rule or a null answer
    // falls through to the built-in theme.
    if (fallbackRule()) {
        if (const AgentTheme* t = fallbackRule()()) return *t;
    }
    return Themes::corv();
}

// Layers keep this pointer, not a copy, so a theme passed in must outlive the layer that uses it.
const AgentTheme* OverlayCenter::resolve(const AgentTheme* theme) const { return theme ? theme : &fallbackTheme(); }

void OverlayCenter::resignFocus() {
    // A text field being edited under the layer must stop taking keys.
    if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
}

void OverlayCenter::dispose(QPointer<QWidget>& content) {
    // A host that took the content deletes it with its card; content no host took is ours.
    if (content && !content->parentWidget()) content->deleteLater();
    content.clear();
}

void OverlayCenter::confirm(const QString& title, std::optional<QString> message, std::optional<QString> icon,
                            const QString& confirmTitle, bool destructive, const QString& cancel,
                            const AgentTheme* theme, std::function<void()> onConfirm) {
    dismissPopover();
    resignFocus();
    // Replaces an open dialog without running its action; an open sheet stays.
    dialog_ = Dialog{QUuid::createUuid(), std::move(icon), destructive,  title, std::move(message),
                     confirmTitle,        cancel,          resolve(theme), std::move(onConfirm)};
    Q_EMIT dialogChanged();
    Q_EMIT changed();
}

void OverlayCenter::present(std::optional<QString> tag, bool dismissable, const AgentTheme* theme,
                            const Builder& content) {
    dismissPopover();
    resignFocus();
    // Releases the old content before the builder runs, since overwriting the sheet would drop the
    // last pointer to it.
    if (sheet_) dispose(sheet_->content);
    sheet_ = Sheet{QUuid::createUuid(), std::move(tag), dismissable, resolve(theme), content ? content() : nullptr};
    Q_EMIT sheetChanged();
    Q_EMIT changed();
}

void OverlayCenter::showPopover(const QRectF& at, const AgentTheme* theme, const Builder& content) {
    if (popover_) dispose(popover_->content);
    popover_ = Popover{QUuid::createUuid(), at, resolve(theme), content ? content() : nullptr};
    Q_EMIT popoverChanged();
    Q_EMIT changed();
    // A popover that replaces another keeps the existing monitor, so only one is registered at a
    // time.
    if (!scrollMonitor_) {
        QPointer<OverlayCenter> self(this);
        scrollMonitor_ = EventMonitor::shared().add({QEvent::Wheel}, [self](QObject*, QEvent*) {
            if (self) self->dismissPopover();
            return false;  // the scroll goes on to its target
        });
    }
}

void OverlayCenter::dismissPopover() {
    if (scrollMonitor_) {
        EventMonitor::shared().remove(scrollMonitor_);
        scrollMonitor_ = 0;
    }
    if (!popover_) return;
    dispose(popover_->content);
    popover_.reset();
    Q_EMIT popoverChanged();
    Q_EMIT changed();
}

void OverlayCenter::closeDialog(bool confirmed) {
    if (!dialog_) return;
    // The dialog is moved out and cleared before the signals, so a listener may open another one
    // without it being wiped here.
    Dialog copy = std::move(*dialog_);
    dialog_.reset();
    Q_EMIT dialogChanged();
    Q_EMIT changed();
    if (confirmed && copy.onConfirm) {
        // Runs on a later event-loop turn, after the dialog's closing has been announced; with
        // this object as context, it is dropped if the centre is destroyed first.
        QTimer::singleShot(0, this, [action = std::move(copy.onConfirm)] { action(); });
    }
}

void OverlayCenter::dismissSheet(std::optional<QString> tag) {
    if (!sheet_) return;
    // No tag closes whichever sheet is open; a given tag needs an equal one, so "a" leaves both an
    // untagged sheet and one tagged "b" open.
    const bool matches = !tag ? true : (sheet_->tag && *sheet_->tag == *tag);
    if (!matches) return;
    dispose(sheet_->content);
    sheet_.reset();
    Q_EMIT sheetChanged();
    Q_EMIT changed();
}

void OverlayCenter::dismissTop() {
    if (popover_) {
        dismissPopover();
    } else if (dialog_) {
        closeDialog(false);
    } else if (sheet_ && sheet_->dismissable) {
        dismissSheet();
    }
}

void OverlayCenter::dismissAll() {
    dismissPopover();
    // Noted before the reset, so that nothing is emitted when neither was open. No confirm action
    // runs.
    const bool had = dialog_ || sheet_;
    dialog_.reset();
    if (sheet_) dispose(sheet_->content);
    sheet_.reset();
    if (had) {
        Q_EMIT dialogChanged();
        Q_EMIT sheetChanged();
        Q_EMIT changed();
    }
}

}  // namespace corvane

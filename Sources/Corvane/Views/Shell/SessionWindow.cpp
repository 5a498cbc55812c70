/*
 * Shows one session in a top-level window and keeps a table of the open windows by session id, so
 * that a second request raises the window that is there. The constructor sets up the overlay
 * centre and the theme first, then has the given builder make the screen, and stacks that screen
 * with an empty state. Each change signal of the state runs refresh(), which picks the page and
 * the title. The destructor cuts that connection and takes the window out of the table.
 */
#include "Corvane/Views/Shell/SessionWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <map>

#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Store/SessionScreenText.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Components/Backdrop.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/ToastOverlay.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Corvane/Views/Session/SessionScreenView.h"

namespace corvane {

namespace {
// The table does not own the windows. A QPointer turns null when its window is destroyed, so
// find() can return null but not a dangling pointer.
std::map<std::string, QPointer<SessionWindow>>& openWindows() {
    static std::map<std::string, QPointer<SessionWindow>> windows;
    return windows;
}
}  // namespace

SessionWindow* SessionWindow::find(const std::string& id) {
    auto it = openWindows().find(id);
    return it == openWindows().end() ? nullptr : it->second.data();
}

SessionWindow* SessionWindow::open(const std::string& id, const ScreenBuilder& build, Toaster* toaster) {
    if (SessionWindow* w = find(id)) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    auto* w = new SessionWindow(id, build, toaster);
    // Closing deletes the window, which runs the destructor and frees the session id for a new
    // window.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

SessionWindow::SessionWindow(const std::string& id, const ScreenBuilder& build, Toaster* toaster, QWidget* parent)
    : QWidget(parent), id_(id) {
    setObjectName("sessionWindow");
    setWindowFlag(Qt::Window);
    openWindows()[id_] = this;
    overlays_ = new OverlayCenter(this);
    ContextMenus::setWindowCenter(this, overlays_);
    if (toaster) Toaster::attach(this, toaster);

    // The agent's theme is set before the screen is made: its parts take their fonts and inks from the
    // theme when they are built, and a session of another agent cannot turn up under this id.
    if (const auto agent = SessionScreenState::agentOf(id_)) setThemeOverride(this, &Themes::of(*agent));
    body_ = new QWidget(this);
    pages_ = new QStackedLayout(body_);
    auto [state, view] = build(id_, body_);
    state_ = state;
    view_ = view;
    empty_ = new EmptyState("questionmark.folder", QStringLiteral("Session not available"),
                            QStringLiteral("It may still be loading, or it was deleted."), std::nullopt, body_);
    empty_->setMinimumSize(400, 300);
    pages_->addWidget(view_);
    pages_->addWidget(empty_);
    if (toaster) toasts_ = new ToastOverlay(*toaster, this);
    host_ = new OverlayHost(*overlays_, this);
    QObject::connect(state_, &SessionScreenState::changed, this, &SessionWindow::refresh);

    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    resize(980, 820);
    refresh();
}

SessionWindow::~SessionWindow() {
    // The screen goes with the window's children, after this window has stopped being one.
    QObject::disconnect(state_, nullptr, this, nullptr);
    auto it = openWindows().find(id_);
    // The entry is erased only if it is empty or this window's own, so a newer window registered
    // under the same id keeps its place.
    if (it != openWindows().end() && (it->second.isNull() || it->second.data() == this)) openWindows().erase(it);
}

bool SessionWindow::showsEmpty() const { return pages_->currentWidget() == empty_; }

void SessionWindow::refresh() {
    // The session is looked up anew on each change, so the window can go from empty to screen and
    // back again.
    const auto& session = state_->snapshot().session;
    if (!session) {
        pages_->setCurrentWidget(empty_);
        setWindowTitle(QStringLiteral("Session"));
        update();
        return;
    }
    pages_->setCurrentWidget(view_);
    setWindowTitle(SessionScreenText::displayLine(session->title, 200));
    update();
}

void SessionWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemedBackdrop::paint(p, QRectF(rect()), themeOf(this), appearanceOf(this));
}

void SessionWindow::resizeEvent(QResizeEvent*) {
    body_->setGeometry(rect());
    host_->setGeometry(rect());
    // The order of the two raises matters: toasts come above the screen, and the overlay host with
    // its menus and dialogs comes above the toasts.
    if (toasts_) toasts_->raise();
    host_->raise();
}

void SessionWindow::keyPressEvent(QKeyEvent* event) {
    // Escape reaches the window only when nothing inside took it (an open menu, dialog or find bar).
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvane

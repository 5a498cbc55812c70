#pragma once
// A session in a window of its own: the session screen alone (no back bar), in the agent's theme, over
// the theme's backdrop, with an overlay layer and toasts of its own, so that menus, dialogs and the
// rename form opened from it show in this window. One window per session: opening it again raises it.
// Until the index holds the session (the first scan still running, or the session gone) the window says
// "Session not available", and turns into the screen when the session appears. Escape and Ctrl+W close
// it; closing ends the screen and its document.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class QStackedLayout;

namespace corvane {

class EmptyState;
class OverlayCenter;
class OverlayHost;
class SessionScreenState;
class SessionScreenView;
class Toaster;
class ToastOverlay;

class SessionWindow final : public QWidget {
public:
    // Makes the screen's state and view for the window (the registry's session screen without a dashboard),
    // the view inside `parent`, so that it is built in the window's theme.
    using ScreenBuilder = std::function<std::pair<SessionScreenState*, SessionScreenView*>(const std::string& id, QWidget* parent)>;

    // The window of the session, made and shown on first use, else raised.
    static SessionWindow* open(const std::string& id, const ScreenBuilder& build, Toaster* toaster);
    // The open window of a session, if any.
    static SessionWindow* find(const std::string& id);

    SessionWindow(const std::string& id, const ScreenBuilder& build, Toaster* toaster, QWidget* parent = nullptr);
    ~SessionWindow() override;

    OverlayCenter& overlays() const { return *overlays_; }
    SessionScreenView* screen() const { return view_; }
    SessionScreenState* state() const { return state_; }
    bool showsEmpty() const;
    // Follows the state: the screen or the empty state, the theme and the title.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string id_;
    OverlayCenter* overlays_;
    SessionScreenState* state_;
    SessionScreenView* view_;
    EmptyState* empty_;
    QWidget* body_;
    QStackedLayout* pages_;
    ToastOverlay* toasts_ = nullptr;
    OverlayHost* host_;
};

}  // namespace corvane

#pragma once
// The tray panel as the status item controller opens it: the window, its content and the content's
// state over the root state, made together at the first open and kept. The state listens only while
// the panel is open.

#include <functional>
#include <memory>

#include "Corvane/App/StatusItemController.h"

namespace corvane {

class AppModel;
class MenuBarPanelState;
class MenuBarPanelView;
class StatusPanel;

class StatusItemPanel final : public StatusPanelHost {
public:
    // `close` closes the panel through the controller; `quit` is the application's quit path.
    StatusItemPanel(AppModel& model, std::function<void()> close, std::function<void()> quit);
    ~StatusItemPanel() override;

    void present(const MenuBarLabel::Placement& placement) override;
    void dismiss() override;
    bool isOpen() const override;
    QWidget* debugWindow() const override;

    StatusPanel& window() const { return *window_; }
    MenuBarPanelView& view() const { return *view_; }
    MenuBarPanelState& state() const { return *state_; }

private:
    std::unique_ptr<MenuBarPanelState> state_;
    MenuBarPanelView* view_;
    std::unique_ptr<StatusPanel> window_;
};

}  // namespace corvane

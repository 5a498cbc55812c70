/*
 * Wires a state object, a view drawn from it and a window around that view into the panel the
 * controller opens. A change in the state redraws the view, and the window's own closing turns the
 * state inactive before the controller hears of it. The state is active from present() until a
 * dismissal or such a close.
 */
#include "Corvane/App/StatusItemPanel.h"

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/MenuBarPanelState.h"
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"
#include "Corvane/Views/MenuBar/StatusPanel.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"

namespace corvane {

StatusItemPanel::StatusItemPanel(AppModel& model, std::function<void()> close, std::function<void()> quit) {
    MenuBarPanelState::Parts parts{model.feed(),     model.liveTracker(),  model.navigation(),
                                   model.menuBar(),  model.appContext(),   &model.analytics()};
    MenuBarPanelState::Actions actions;
    actions.openSession = [&model](const std::string& id) { model.openSession(id); };
    actions.close = std::move(close);
    actions.quit = std::move(quit);
    state_ = std::make_unique<MenuBarPanelState>(parts, std::move(actions));
    // The factory below holds the state's address, which stays the same for as long as state_ owns
    // the object.
    MenuBarPanelState* state = state_.get();
    view_ = new MenuBarPanelView(*state_, [state](const AccountsLimitCardInfo& info, QWidget* parent) -> QWidget* {
        LimitCard::Actions actions;
        actions.retry = [state](const std::string& id) { state->retryLimits(id); };
        actions.allowLogin = [state] { state->allowLoginRead(); };
        actions.pick = [state](const std::string& id) { state->pickPin(id); };
        return new AccountsLimitCard(info, actions, parent);
    });
    window_ = std::make_unique<StatusPanel>(view_);
    // A closed window is not laid out again; present() refreshes the view before it shows it.
    QObject::connect(state_.get(), &MenuBarPanelState::changed, view_, [this] {
        view_->refresh();
        if (window_->isOpen()) window_->relayout();
    });
    window_->onMaxHeight = [this](int height) { view_->setMaxHeight(height); };
    window_->onClosed = [this] {
        state_->setActive(false);
        if (onClosed) onClosed();
    };
}

StatusItemPanel::~StatusItemPanel() {
    // Cleared first, so that a close reported during destruction no longer reaches the state or
    // the controller. The window then goes while the state is still alive.
    window_->onClosed = nullptr;
    window_.reset();
}

void StatusItemPanel::present(const MenuBarLabel::Placement& placement) {
    // Activation comes before the refresh, and the refresh before the window is shown, so the
    // panel opens on current content.
    state_->setActive(true);
    view_->refresh();
    window_->present(placement);
}

void StatusItemPanel::dismiss() {
    window_->dismiss();
    state_->setActive(false);
}

bool StatusItemPanel::isOpen() const { return window_->isOpen(); }

QWidget* StatusItemPanel::debugWindow() const { return window_.get(); }

}  // namespace corvane

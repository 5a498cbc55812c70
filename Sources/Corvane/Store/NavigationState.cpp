/*
 * Funnels the navigation setters through one compare-and-store helper and signals after the new
 * value is stored, so a slot that reads the state back sees the current one. The two compound
 * actions, find and openSettings, build on those setters and add requests to the window.
 */
#include "Corvane/Store/NavigationState.h"

#include "Corvane/Store/Scheduler.h"

namespace corvane {

namespace {
// Assigns and reports whether the value changed.
template <typename T>
bool assign(T& slot, const T& value) {
    if (slot == value) return false;
    slot = value;
    return true;
}
}  // namespace

NavigationState::NavigationState(const AppContext& context, QObject* parent)
    : QObject(parent), context_(context), alive_(std::make_shared<bool>(true)) {}

// Dropping the only shared owner expires the weak copies held by posted tasks, which then do
// nothing instead of emitting from a destroyed object.
NavigationState::~NavigationState() { alive_.reset(); }

void NavigationState::setSelection(const SidebarItem& item) {
    if (assign(selection_, item)) Q_EMIT selectionChanged();
}
void NavigationState::setPaletteOpen(bool open) {
    if (assign(paletteOpen_, open)) Q_EMIT paletteOpenChanged();
}
void NavigationState::setPaletteSeed(const QString& seed) {
    if (assign(paletteSeed_, seed)) Q_EMIT paletteSeedChanged();
}
void NavigationState::setSettingsTab(SettingsTab tab) {
    if (assign(settingsTab_, tab)) Q_EMIT settingsTabChanged();
}
void NavigationState::setDebugOnboarding(bool on) {
    if (assign(debugOnboarding_, on)) Q_EMIT debugOnboardingChanged();
}
void NavigationState::setDebugOnboardingStep(int step) {
    if (assign(debugOnboardingStep_, step)) Q_EMIT debugOnboardingStepChanged();
}

void NavigationState::find() {
    if (context_.isModal && context_.isModal()) return;
    if (selection_.isAgent()) {
        // A counter rather than a flag, so a second find on the same screen is again a change.
        ++searchFocusRequest_;
        Q_EMIT searchFocusRequestChanged();
        std::weak_ptr<bool> alive = alive_;
        context_.scheduler->post([this, alive] {
            if (!alive.expired()) Q_EMIT focusSearchRequested();
        });
        return;
    }
    setPaletteOpen(true);
}

void NavigationState::openSettings(std::optional<SettingsTab> tab) {
    // The tab is set before the selection, so whoever reacts to selectionChanged already reads the
    // requested tab.
    if (tab) setSettingsTab(*tab);
    setSelection(SidebarItem::settings());
    bringForward();
}

}  // namespace corvane

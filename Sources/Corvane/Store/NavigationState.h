#pragma once
// Where the main window is: the sidebar's selection, the command palette (open, and the text it opens
// with), the settings tab, the requests for the search field's focus and the onboarding switches of
// the diagnostics. Main thread only; every setter emits only on a real change.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/Navigation.h"

namespace corvane {

class NavigationState final : public QObject {
    Q_OBJECT
public:
    // `context` outlives the state; its scheduler must be set.
    explicit NavigationState(const AppContext& context, QObject* parent = nullptr);
    ~NavigationState() override;

    const SidebarItem& selection() const { return selection_; }
    bool paletteOpen() const { return paletteOpen_; }
    const QString& paletteSeed() const { return paletteSeed_; }
    SettingsTab settingsTab() const { return settingsTab_; }
    int64_t searchFocusRequest() const { return searchFocusRequest_; }
    bool debugOnboarding() const { return debugOnboarding_; }
    int debugOnboardingStep() const { return debugOnboardingStep_; }

    void setSelection(const SidebarItem& item);
    void setPaletteOpen(bool open);
    void setPaletteSeed(const QString& seed);
    void setSettingsTab(SettingsTab tab);
    void setDebugOnboarding(bool on);
    void setDebugOnboardingStep(int step);

    // Find: on an agent's screen the toolbar's search field takes the keyboard, elsewhere the palette
    // opens; nothing while a dialog or sheet is shown.
    void find();
    // Shows the settings screen (on `tab` when given) and brings the window forward.
    void openSettings(std::optional<SettingsTab> tab = std::nullopt);
    // Asks for the main window to come forward (a link or a notification opened something in it).
    void bringForward() { Q_EMIT bringForwardRequested(); }

Q_SIGNALS:
    void selectionChanged();
    void paletteOpenChanged();
    void paletteSeedChanged();
    void settingsTabChanged();
    void searchFocusRequestChanged();
    void debugOnboardingChanged();
    void debugOnboardingStepChanged();
    // The main window comes forward (the root state shows it through the context's `showMainWindow`).
    void bringForwardRequested();
    // The window shell gives the toolbar's search field the keyboard.
    void focusSearchRequested();

private:
    const AppContext& context_;
    SidebarItem selection_ = SidebarItem::overview();
    bool paletteOpen_ = false;
    QString paletteSeed_;
    SettingsTab settingsTab_ = SettingsTab::general;
    int64_t searchFocusRequest_ = 0;
    bool debugOnboarding_ = false;
    int debugOnboardingStep_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace corvane

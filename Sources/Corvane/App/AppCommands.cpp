/*
 * Fills a main window's menu bar and turns its items into calls on the navigation state, the
 * session feed, the updater or the window's hooks. Most actions go through command(), which looks
 * at the modal layer and the palette before it runs them; Quit and the palette's own item do not.
 * The Go menu alone is rebuilt later, when the feed reports a change of installed agents.
 */
#include "Corvane/App/AppCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"

namespace corvane {

// The window is the QObject parent, so it deletes the commands with itself. The actions and the
// feed connection use this object as their context and end with it, so no lambda runs on a dead
// object.
AppCommands::AppCommands(NavigationState& navigation, SessionFeed& feed, const AppContext& context, QMainWindow& window,
                         Hooks hooks)
    : QObject(&window), navigation_(navigation), feed_(feed), context_(context), hooks_(std::move(hooks)) {
    QMenuBar* bar = window.menuBar();
    QMenu* app = bar->addMenu("&Tovarin");
    app->addAction("Settings…", QKeySequence(KeyHints::settings), this, command([this] { settings(); }));
    app->addSeparator();
    // Ctrl+Q itself is the quit key's (App/QuitKey.h), from every window; the item names it.
    app->addAction("Quit", QKeySequence(KeyHints::quit), QCoreApplication::instance(), &QCoreApplication::quit);

    QMenu* file = bar->addMenu("&File");
    file->addAction("Refresh All", QKeySequence(KeyHints::refreshAll), this, command([this] { refreshAll(); }));
    file->addAction("Check for Updates…", this, command([this] { checkForUpdates(); }));

    QMenu* edit = bar->addMenu("&Edit");
    edit->addAction("Find", QKeySequence(KeyHints::find), this, command([this] {
        if (hooks_.find) hooks_.find();
        else navigation_.find();
    }));

    QMenu* view = bar->addMenu("&View");
    view->addAction("Toggle Sidebar", QKeySequence(KeyHints::toggleSidebar), this, command([this] {
        // Without the hook the item does nothing; there is no fallback as there is for Find.
        if (hooks_.toggleSidebar) hooks_.toggleSidebar();
    }));

    go_ = bar->addMenu("&Go");
    // go_ must be set before this connection and the first build, since rebuildGo() uses it
    // unchecked.
    connect(&feed_, &SessionFeed::installedAgentsChanged, this, &AppCommands::rebuildGo);
    rebuildGo();
}

void AppCommands::rebuildGo() {
    // clear() deletes the actions the menu owns, and their shortcuts with them; otherwise a
    // rebuild would leave two actions on the same keys.
    go_->clear();
    // Not wrapped in command(): that would close an open palette first, and the toggle would then
    // open it again.
    go_->addAction("Search All Sessions…", QKeySequence(KeyHints::palette), this, [this] { togglePalette(); });
    go_->addSeparator();
    go_->addAction("Overview", QKeySequence(KeyHints::overview), this,
                   command([this] { navigation_.setSelection(SidebarItem::overview()); }));
    go_->addAction("Usage", QKeySequence(KeyHints::usage), this,
                   command([this] { navigation_.setSelection(SidebarItem::usage()); }));
    go_->addSeparator();
    const auto& agents = feed_.installedAgents();
    // Positions 0 to 8 take the agent keys 1 to 9; with eleven agents the last two get no item.
    for (size_t p = 0; p < agents.size() && p < 9; ++p) {
        // A copy, because the action keeps it after the feed's list may have changed.
        const ludrel::AgentID agent = agents[p];
        // Without a reader for the agent, its raw value serves as the title.
        const ludrel::AgentProvider* reader = feed_.provider(agent);
        const QString title = reader ? QString::fromStdString(reader->descriptor().name)
                                     : QString::fromLatin1(ludrel::rawValue(agent).data());
        go_->addAction(title, QKeySequence(KeyHints::agent(int(p) + 1)), this,
                       command([this, agent] { navigation_.setSelection(SidebarItem::agent(agent)); }));
    }
}

// Both checks run each time the item is triggered, not when the menu is built. Under a modal layer
// the run is dropped, not postponed.
std::function<void()> AppCommands::command(std::function<void()> run) {
    // The palette dims the window but not its menu bar: a command closes it before acting on what is
    // under it.
    // Under a modal layer (the onboarding, a confirmation) a command would act behind it: its
    // shortcut does nothing until the layer is closed.
    return [this, run = std::move(run)] {
        if (OverlayCenter::main().isModal()) return;
        if (navigation_.paletteOpen()) navigation_.setPaletteOpen(false);
        run();
    };
}

void AppCommands::togglePalette() {
    // Repeated here because the palette's item bypasses command().
    if (OverlayCenter::main().isModal()) return;
    navigation_.setPaletteOpen(!navigation_.paletteOpen());
}

void AppCommands::settings() {
    // The request is recorded first, so it is already in the navigation state when a window is
    // opened for it. A missing visibility hook counts as not visible.
    navigation_.openSettings(std::nullopt);
    if (hooks_.mainWindowVisible && hooks_.mainWindowVisible()) return;
    if (hooks_.openMainWindow) hooks_.openMainWindow();
}

void AppCommands::refreshAll() {
    // The loop walks a copy, so it stays valid even if a rescan request changes the feed's list.
    for (ludrel::AgentID agent : std::vector<ludrel::AgentID>(feed_.installedAgents())) feed_.scheduleRescan(agent, 0);
}

void AppCommands::checkForUpdates() {
    // The check starts before the sheet is shown. Without an updater only the check is skipped;
    // the window and the sheet still follow.
    if (Updater* updater = context_.updater) updater->checkNow();
    if (hooks_.openMainWindow && !(hooks_.mainWindowVisible && hooks_.mainWindowVisible())) hooks_.openMainWindow();
    if (hooks_.showUpdateSheet) hooks_.showUpdateSheet();
}

}  // namespace corvane

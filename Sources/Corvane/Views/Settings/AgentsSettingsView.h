#pragma once
// The Agents section of the settings: every agent with its glyph, detection state, custom-folder mark,
// "Path…" and its switch; the accounts of Claude Code and of Codex (a row per tracked account with its
// colour, name, login state, live-limits switch and menu; a row per folder no longer tracked; "Add
// folder…"); and "Re-detect agents". The editors open as sheets of the overlay layer. `refresh` rebuilds
// the lists from the model's snapshot.

#include <QWidget>
#include <functional>
#include <vector>

#include "Corvane/Store/AgentsSettingsModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"

namespace corvane {

class EditorSheet;

class AgentsSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `extra` makes widgets shown after the accounts (the history-retention section), none: nothing.
    explicit AgentsSettingsView(AgentsSettingsModel& model, std::function<QWidget*()> extra = {},
                                QWidget* parent = nullptr);

    void refresh();

    // The menu of a tracked account's row.
    std::vector<PopupItem> accountMenu(const AgentsSettingsModel::AccountRow& row);

    // The editors, as "Path…", "Rename…" and "Add folder…" open them.
    void editPath(ludrel::AgentID agent);
    void renameAccount(const std::string& id);
    void addFolder(ludrel::AgentID agent);

    // What tests read: an agent's status line, whether its custom-path mark shows.
    QString statusOf(ludrel::AgentID agent) const;
    bool customPathShown(ludrel::AgentID agent) const;

private:
    void rebuild();
    // One row each: an agent with its status, path and switch; a tracked account with its plan, login
    // and live-limits switch; a folder found but not tracked.
    // The row of `a`, which is of `agent`.
    QWidget* agentRow(ludrel::AgentID agent, const AgentsSettingsModel::AgentRow& a);
    QWidget* accountRow(const AgentsSettingsModel::AccountRow& r);
    QWidget* untrackedRow(const AgentsSettingsModel::UntrackedRow& u);

    AgentsSettingsModel& model_;
    std::function<QWidget*()> extra_;
    QWidget* body_;
    AgentsSettingsModel::Snapshot shown_;
};

}  // namespace corvane

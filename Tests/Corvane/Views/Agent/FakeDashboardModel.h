/*
 * Stands in for the dashboard's model so view tests can run with no store. Queries answer from
 * public fields the test sets beforehand, while most actions append a short colon-separated string
 * to one list, in call order, so a test can check exactly what was asked for. Copied text and
 * toasts have fields of their own, and setActive leaves no trace. No action alters the snapshot: a
 * delete or favorite is only noted, and a test that wants its effect must make the change itself
 * with setSessions or change.
 */
#pragma once
// A dashboard model with nothing behind it: a snapshot and choices the test fills, abilities and
// editors it sets, and a record of every action called.

#include <QStringList>

#include "Corvane/Store/DashboardModel.h"
#include "Corvane/Store/Preferences.h"

namespace corvane::testing {

class FakeDashboardModel final : public DashboardModel {
public:
    explicit FakeDashboardModel(Preferences& prefs) : state(prefs) {}

    // Claude Code's dashboard unless a test names another agent.
    Snapshot snap = [] {
        Snapshot s;
        s.agent = ludrel::AgentID::claude;
        return s;
    }();
    DashboardState state;
    // Handed out for every session alike. Its resume flag also decides whether resumeCommand gives
    // a command.
    Abilities able{true, true, true, true, std::nullopt, "Codex"};
    std::vector<std::string> editorNames;
    // Returned by cantDelete only; performDelete records its call whether or not this is set.
    std::optional<QString> cant;
    std::optional<QString> renameFailure;
    bool waits = false;
    QStringList calls;
    QString clipboard;
    std::vector<QString> toasts;
    // Holds the latest toast's action only. A later toast replaces it, even with an empty
    // function, while toasts keeps every message.
    std::function<void()> toastAction;

    // The session shown at `index`, for reading.
    const ludrel::SessionSummary& shown(size_t index) const { return *snap.data.visible.at(index); }
    // The same, shared as the store shares it.
    const ludrel::SessionRef& sharedShown(size_t index) const { return snap.data.visible.at(index); }
    // Replaces the session at `index` as the store would: a new value, the others untouched.
    void change(size_t index, const std::function<void(ludrel::SessionSummary&)>& edit) {
        // auto drops the const reference, so this is a copy. Anyone still holding the old pointer
        // from sharedShown keeps seeing the old values, and a bad index throws before anything is
        // altered.
        auto next = shown(index);
        edit(next);
        snap.data.visible.at(index) = std::make_shared<const ludrel::SessionSummary>(std::move(next));
    }

    void setSessions(std::vector<ludrel::SessionSummary> list) {
        snap.data.visible.clear();
        for (auto& s : list) snap.data.visible.push_back(std::make_shared<const ludrel::SessionSummary>(std::move(s)));
        // Derived from the list given: two sessions make it false, none makes it true. To show a
        // store whose sessions are all filtered out, set it back to false afterwards.
        snap.data.storeEmpty = snap.data.visible.empty();
    }

    const Snapshot& snapshot() const override { return snap; }
    DashboardState& choices() override { return state; }
    Abilities abilities(const ludrel::SessionSummary&) const override { return able; }
    std::vector<std::string> editors() const override { return editorNames; }
    QString terminalName() const override { return "Ghostty"; }
    std::optional<std::string> resumeCommand(const ludrel::SessionSummary& s) const override {
        if (!able.resume) return std::nullopt;
        // For id s1 and a home of /home/u this gives "codex resume s1 --cd /home/u/work",
        // whichever agent the session belongs to.
        return "codex resume " + s.nativeID() + " --cd " + ludrel::PathDisplay::home() + "/work";
    }
    std::optional<QString> cantDelete() const override { return cant; }
    void setActive(bool) override {}
    // No source and an empty source both record as "source:".
    void pickSource(const std::optional<std::string>& s) override { calls << "source:" + QString::fromStdString(s.value_or("")); }
    // The flag is written as a number, so switching on records "programmatic:1".
    void setIncludeProgrammatic(bool on) override { calls << QString("programmatic:%1").arg(on); }
    void open(const ludrel::SessionSummary& s, Tab tab) override {
        calls << QString("open:%1:%2").arg(QString::fromStdString(s.nativeID())).arg(int(tab));
    }
    void openInWindow(const ludrel::SessionSummary& s) override { record("window", s); }
    void popScreen() override { calls << "pop"; }
    void showPublishedPages() override { calls << "pages"; }
    void setFavorite(const ludrel::SessionList& list, bool on) override {
        // Only the number of sessions is kept, not their ids: three made favorites record
        // "favorite:3:1".
        calls << QString("favorite:%1:%2").arg(list.size()).arg(on);
    }
    void favoriteSelected() override { calls << "favoriteSelected"; }
    DeleteTargets selectedForDelete() const override { return {}; }
    void performDelete(const ludrel::SessionList& list, bool bulk) override {
        calls << QString("delete:%1:%2").arg(list.size()).arg(bulk);
    }
    void copyResume(const ludrel::SessionSummary& s) override { record("copyResume", s); }
    void resumeInTerminal(const ludrel::SessionSummary& s) override { record("terminal", s); }
    void revealProject(const ludrel::SessionSummary& s) override { record("revealProject", s); }
    void revealTranscript(const ludrel::SessionSummary& s) override { record("revealTranscript", s); }
    // The editor's index joins the action's name, so index 0 and id s1 record "editor0:s1".
    void openInEditor(const ludrel::SessionSummary& s, size_t i) override { record(QString("editor%1").arg(i), s); }
    void openInAgent(const ludrel::SessionSummary& s) override { record("agent", s); }
    void exportMarkdown(const ludrel::SessionSummary& s) override { record("export", s); }
    void copyText(const QString& text) override { clipboard = text; }
    void toast(const QString& message, ToastKind, const QString&, std::function<void()> action) override {
        toasts.push_back(message);
        toastAction = std::move(action);
    }
    std::optional<QString> rename(const ludrel::SessionSummary& s, const std::string& name) override {
        // Recorded before the result is returned, so a rename set to fail still shows up in calls.
        calls << "rename:" + QString::fromStdString(s.nativeID()) + "=" + QString::fromStdString(name);
        return renameFailure;
    }
    bool renameWaits(const ludrel::SessionSummary&) const override { return waits; }
    void allowLoginRead() override { calls << "consent"; }

private:
    void record(const QString& what, const ludrel::SessionSummary& s) { calls << what + ":" + QString::fromStdString(s.nativeID()); }
};

}  // namespace corvane::testing

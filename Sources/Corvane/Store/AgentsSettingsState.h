#pragma once
// The Agents section's state over the session feed (detection results and installed agents), the
// settings store, the accounts service and the limits service. Detection and account discovery run
// where those services run them; only the newest discovery's result stands (the accounts service
// drops an older one that ends last).

#include <QObject>

#include "Corvane/Store/AgentsSettingsModel.h"
#include "Corvane/Store/AppContext.h"

namespace corvane {

class SessionFeed;

class AgentsSettingsState final : public QObject, public AgentsSettingsModel {
    Q_OBJECT
public:
    // `context` (its settings, accounts and limits set) and `feed` outlive the state.
    AgentsSettingsState(const AppContext& context, SessionFeed& feed, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    void setEnabled(ludrel::AgentID agent, bool on) override;
    void redetect() override;
    QString pathOverride(ludrel::AgentID agent) const override;
    void savePath(ludrel::AgentID agent, const QString& text) override;
    std::optional<QString> customName(const std::string& id) const override;
    QString defaultName(const std::string& id) const override;
    void rename(const std::string& id, const QString& name) override;
    void setColor(const std::string& id, AccountColor color) override;
    void move(const std::string& id, int by) override;
    void stopTracking(const std::string& id) override;
    void track(const std::string& id) override;
    void forget(const std::string& id) override;
    void setAccountLive(const std::string& id, bool on) override;
    std::optional<QString> addFolder(ludrel::AgentID agent, const QString& text) override;

    void recompute();

    // Text as typed in a folder field: white space and line breaks gone at both ends.
    static QString trimmedPath(const QString& text);

Q_SIGNALS:
    void changed();

private:
    std::string home() const;
    // A tracked or untracked account by its id.
    std::optional<ludrel::AgentAccount> find(const std::string& id) const;

    const AppContext& context_;
    SessionFeed& feed_;
    Snapshot snapshot_;
};

}  // namespace corvane

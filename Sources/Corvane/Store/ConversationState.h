#pragma once
// The conversation of one session over its session document, the agent store's live states and the
// user's settings: `recompute` makes the snapshot and emits `changed` when anything it shows moved.

#include <QObject>
#include <functional>

#include "Corvane/Store/ConversationModel.h"

namespace corvane {

class AgentStore;
class Preferences;
class SessionDocument;

class ConversationState final : public QObject, public ConversationModel {
    Q_OBJECT
public:
    // The document, store and settings must outlive the state; `openLink` dispatches app links.
    ConversationState(SessionDocument& doc, const AgentStore* store, Preferences* prefs, ludrel::AgentID agent,
                      int64_t sizeBytes, std::function<void(const QUrl&)> openLink, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    void setDeclutter(bool on) override;
    void setShowThinking(bool on) override;
    void setNewestFirst(bool on) override;
    void openAppLink(const QUrl& url) override;
    void setSizeBytes(int64_t bytes);

    void recompute();

Q_SIGNALS:
    void changed();

private:
    SessionDocument& doc_;
    const AgentStore* store_;
    Preferences* prefs_;
    std::function<void(const QUrl&)> openLink_;
    Snapshot snapshot_;
    // Switches kept here when there are no settings (tools, tests).
    bool declutter_ = false, thinking_ = true, newestFirst_ = false;
};

}  // namespace corvane

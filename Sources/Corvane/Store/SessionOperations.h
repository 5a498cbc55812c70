#pragma once
// What the user does to sessions through the application's state: favourites, rename (kept as a
// pending rename while a live session's agent could overwrite it) and delete to the Trash.
//
// Main thread only. The feed, the live tracker and the context outlive it.

#include <QObject>
#include <map>
#include <string>
#include <vector>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/DeleteOutcome.h"

namespace corvane {

class LiveTracker;
class SessionFeed;

class SessionOperations final : public QObject {
    Q_OBJECT
public:
    // A pending rename that keeps failing is dropped, and the user told, after this many passes.
    static constexpr int pendingRenameAttempts = 3;

    SessionOperations(const AppContext& context, SessionFeed& feed, LiveTracker& live, QObject* parent = nullptr);

    void setFavorite(const ludrel::SessionList& sessions, bool on);
    // The favourite sessions that are in the stores, newest first, shared with the stores (no copy).
    ludrel::SessionList favoriteSessions() const;
    // Throws the reader's ProviderError; an agent without a reader cannot rename.
    void rename(const ludrel::SessionSummary& session, const std::string& name);
    DeleteOutcome deleteSessions(const ludrel::SessionList& sessions);
    // Writes the pending renames of sessions that are idle now (after each live pass).
    void applyPendingRenames();

private:
    void toast(const QString& message, ToastKind kind) const;

    const AppContext& context_;
    SessionFeed& feed_;
    LiveTracker& live_;
    std::map<std::string, int> renameAttempts_;
};

}  // namespace corvane

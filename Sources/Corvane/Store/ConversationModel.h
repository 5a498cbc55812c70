#pragma once
// What the conversation view reads and may do: one session's rows and reading state from its session
// document, whether the session is working, and the three display switches shared by every
// conversation view. The view paints from the snapshot, so a test builds it over a stand-in.

#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvRowsBuilder.h"

namespace corvane {

class ConversationModel {
public:
    struct Snapshot {
        // The session's agent, whose reader wrote the rows; none only in a snapshot no state made,
        // which shows no messages.
        std::optional<ludrel::AgentID> agent;
        std::string sessionID;
        int64_t sizeBytes = 0;
        bool hasTranscript = false;
        int64_t itemCount = 0;  // items of the transcript
        std::shared_ptr<const ludrel::ConvRowList> rows = std::make_shared<const ludrel::ConvRowList>();
        int64_t version = 0;
        bool loading = false;
        std::optional<std::string> error;
        bool working = false;  // the session's live state is running or waiting
        bool declutter = false;
        bool showThinking = true;
        bool newestFirst = false;
    };

    virtual ~ConversationModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    virtual void setDeclutter(bool on) = 0;
    virtual void setShowThinking(bool on) = 0;
    virtual void setNewestFirst(bool on) = 0;
    // A "tovarin:" link in the conversation, for the app's own dispatcher.
    virtual void openAppLink(const QUrl& url) = 0;
};

}  // namespace corvane

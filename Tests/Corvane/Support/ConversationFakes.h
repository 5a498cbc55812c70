#pragma once
// A stand-in conversation model for view tests: a snapshot the test sets field by field, with helpers
// that build its rows from a transcript.

#include <memory>
#include <string>
#include <vector>

#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Corvane/Store/ConversationModel.h"

namespace corvane::testing {

class FakeConversationModel final : public ConversationModel {
public:
    // A Claude Code session's unless a test names another agent.
    Snapshot snap = [] {
        Snapshot s;
        s.agent = ludrel::AgentID::claude;
        return s;
    }();
    const Snapshot& snapshot() const override { return snap; }
    void setDeclutter(bool on) override { snap.declutter = on; }
    void setShowThinking(bool on) override { snap.showThinking = on; }
    void setNewestFirst(bool on) override { snap.newestFirst = on; }
    void openAppLink(const QUrl&) override {}

    void setTranscript(const ludrel::Transcript& t) {
        ludrel::ConvRowsBuilder builder;
        builder.update(t);
        snap.rows = std::make_shared<const ludrel::ConvRowList>(builder.rows());
        snap.hasTranscript = true;
        snap.itemCount = int64_t(t.items.size());
        snap.version += 1;
    }
    // `n` rows: user turns "row i", every tenth a tool call "step i".
    void setRows(int n) {
        ludrel::TranscriptBuilder b;
        for (int i = 0; i < n; ++i) {
            if (i % 10 == 9) b.add(ludrel::TranscriptItem::Kind::toolCall, "", {.toolName = "Bash", .toolInput = "step " + std::to_string(i)});
            else b.add(ludrel::TranscriptItem::Kind::user, "row " + std::to_string(i));
        }
        setTranscript(b.build());
    }
};

}  // namespace corvane::testing

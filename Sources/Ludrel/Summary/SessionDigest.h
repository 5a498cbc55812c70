#pragma once
// The facts of one session: what the person asked first and last, the agent's latest reply and
// whether the last real ask still waits for one, the work files written, the test runs and their
// outcome, the git commits the session made, the agent's own recap, the turns, and a state key that
// changes whenever a turn starts or the last turn's text changes (an AI summary made at another key
// is stale).
//
// Pure computation over records other parts made: it reads no file and runs no command (the git
// facts come from SessionGit, handed in). Nothing here fails; what is missing leaves a field out.
// Lengths count characters (grapheme clusters). Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Summary/SessionGit.h"

namespace ludrel {

struct SessionDigest {
    enum class NoteKind { recap, compaction };
    struct Note {
        std::string text;
        std::optional<double> timestamp;
        NoteKind kind = NoteKind::recap;
        int64_t promptsAfter = 0;  // items of kind user after the note
        bool operator==(const Note&) const = default;
    };
    struct Files {
        int64_t changed = 0, created = 0, deleted = 0, added = 0, removed = 0;
        std::vector<std::string> top;  // up to four file names, most touched first
        bool operator==(const Files&) const = default;
    };
    struct Tests {
        int64_t runs = 0;
        std::optional<bool> lastPassed;  // absent while the last run has no result
        std::optional<double> lastAt;
        bool operator==(const Tests&) const = default;
    };
    // One prompt of the person and the agent's last text reply before the next prompt.
    struct Turn {
        std::string ask;
        std::optional<std::string> report;
        bool operator==(const Turn&) const = default;
    };

    std::optional<Note> note;
    std::optional<std::string> ask;      // the first prompt on one line, at most 400 characters
    std::optional<std::string> lastAsk;  // the latest real ask, when another than `ask`
    int64_t prompts = 0;
    std::optional<std::string> lastReply;  // at most 900 characters, ending at a sentence where it can
    std::optional<double> lastReplyAt;
    bool unanswered = false;
    std::optional<Files> files;
    std::optional<Tests> tests;
    std::optional<GitDigest> git;
    bool fitsOnDevice = true;  // the turn text (asks 400, reports 500) is at most 6500 characters
    int64_t turnCount = 0;
    std::string stateKey;  // "<turns>|<key of the last turn>"

    bool operator==(const SessionDigest&) const = default;

    static constexpr std::size_t onDevicePieceChars = 6500;

    static SessionDigest build(const SessionSummary& session, const Transcript* transcript,
                               const ArtifactReport* artifacts, const std::optional<GitDigest>& git);
    static std::vector<Turn> turns(const Transcript& transcript);
    // "[n] USER: <ask>" and, with a report, "\nAGENT: <report as plain text>", blocks joined by "\n".
    static std::string turnsText(std::span<const Turn> turns, int64_t askCap, int64_t reportCap, int64_t firstNumber);
    // One block of turnsText.
    static std::string turnBlock(const Turn& turn, int64_t number, int64_t askCap, int64_t reportCap);
    static std::optional<Note> noteOf(const Transcript* transcript, const std::vector<TranscriptItem>& items);
    static std::optional<Files> filesOf(const ArtifactReport* report);
    static std::optional<Tests> testsOf(const std::vector<TranscriptItem>& items);
    // At most `limit` characters: cut after a sentence's full stop in the second half, else before
    // the last space with "…".
    static std::string cap(std::string_view text, std::size_t limit);
    // "/exit", "Quit", "bye:" and the like.
    static bool isLeaving(std::string_view text);
    static bool isTestCommand(std::string_view command);
    static bool isFailedOutput(std::string_view output);
};

}  // namespace ludrel

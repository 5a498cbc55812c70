/*
 * Turns one shared prompt log into per-session summaries and prompt-only transcripts. Both paths
 * start from entries, pick out a session's rows, sort them by time and pass each text through
 * GeminiPrompt::clean, so the list and the transcript agree on what a prompt is. The file is read
 * afresh on each call and nothing is kept between calls.
 */
#include "Ludrel/Providers/Gemini/GeminiPromptLog.h"

#include <algorithm>
#include <limits>
#include <map>

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Providers/Gemini/GeminiPrompt.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GeminiPromptLog {

namespace {

// Entries without a time count as minus infinity and so come first; equal times, two missing ones
// included, fall back to the message id, and the stable sort leaves full ties in file order.
void sortEntries(std::vector<Entry>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        const double ta = a.ts.value_or(-std::numeric_limits<double>::infinity());
        const double tb = b.ts.value_or(-std::numeric_limits<double>::infinity());
        if (ta != tb) return ta < tb;
        return a.messageID < b.messageID;
    });
}

}  // namespace

std::vector<Entry> entries(const std::string& path) {
    std::vector<Entry> out;
    auto json = FS::readJSON(path);
    if (!json || !json->array()) return out;
    for (const JSONValue& v : *json->array()) {
        const JSONObject* o = v.object();
        if (!o) continue;
        auto session = o->nonEmpty("sessionId");
        auto message = o->str("message");
        if (!session || !message || o->strView("type") != std::optional<std::string_view>("user")) continue;
        Entry e;
        e.sessionID = std::move(*session);
        e.messageID = o->int_("messageId").value_or(0);
        if (auto t = o->strView("timestamp")) e.ts = DateParse::iso(*t);
        e.text = std::move(*message);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<SessionSummary> summaries(const std::string& path, const GeminiProjectDir& project, AgentID agent,
                                      const std::function<bool(const std::string&)>& skip) {
    std::map<std::string, std::vector<Entry>> groups;
    for (auto& e : entries(path)) groups[e.sessionID].push_back(std::move(e));
    int64_t size = 0;
    if (auto fp = FileFingerprint::of(path)) size = fp->size;
    std::vector<SessionSummary> out;
    for (auto& [id, list] : groups) {
        // A skipped session is passed over before any sorting, but it stays in groups and so still
        // counts in the size share below.
        if (skip && skip(id)) continue;
        sortEntries(list);
        SessionSummary s(agent, id, StorageRef::file(path));
        s.storage.key = id;
        ActivityAccumulator activity;
        SearchCorpus corpus(24000);
        for (const Entry& e : list) {
            auto prompt = GeminiPrompt::clean(e.text);
            if (!prompt) continue;
            ++s.promptCount;
            activity.addPrompt(e.ts);
            // The first prompt is set once, while the last is overwritten on each pass, so after
            // the loop it holds the latest prompt in sorted order.
            if (!s.firstPrompt) s.firstPrompt = std::string(TextClean::prefixCharacters(*prompt, 2000));
            s.lastPrompt = std::string(TextClean::prefixCharacters(*prompt, 600));
            corpus.add(*prompt);
        }
        if (s.promptCount == 0) continue;
        s.cwd = project.cwd;
        s.source = "CLI";
        // Both times come from the whole sorted list, slash commands included, not from the
        // prompts alone.
        s.createdAt = list.front().ts;
        s.updatedAt = list.back().ts;
        s.activity = activity.slots();
        // For example, 9000 bytes over 4 sessions give 2250 each; the divisor is at least 1, since
        // this loop runs only when a group exists.
        s.sizeBytes = size / static_cast<int64_t>(groups.size());
        corpus.add(project.cwd);
        corpus.add(id);
        s.searchText = corpus.text();
        s.extras["Recorded"] = "Prompts only (logs.json)";
        s.resolveTitle();
        out.push_back(std::move(s));
    }
    return out;
}

Transcript transcript(const std::string& path, const std::string& sessionID) {
    std::vector<Entry> list;
    for (auto& e : entries(path))
        if (e.sessionID == sessionID) list.push_back(std::move(e));
    sortEntries(list);
    TranscriptBuilder b;
    for (const Entry& e : list) {
        // Only commands with a slash get a system row; other rejected texts, such as "?" or an
        // injected block, leave no row.
        if (auto prompt = GeminiPrompt::clean(e.text)) b.add(TranscriptItem::Kind::user, *prompt, {.at = e.ts});
        else if (e.text.starts_with("/")) b.add(TranscriptItem::Kind::system, TextClean::trim(e.text), {.at = e.ts});
    }
    b.notes.push_back(std::string(note));
    return b.build();
}

}  // namespace ludrel::GeminiPromptLog

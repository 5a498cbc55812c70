/*
 * Folds the records of one conversation, taken line by line, into running state, then turns that
 * state into a session summary. Both ingest methods hand each parsed line to the same fold, which
 * updates the tallies inherited from SessionTally and this class's own view of open turns, pending
 * calls and touched paths. The partitions must be fed in order, since a tool completion is matched
 * to an earlier start and a turn end to an earlier turn start. The summary is built on a copy, so
 * it can be asked for without disturbing the fold.
 */
#include "Ludrel/Providers/Copilot/CopilotJBBuilder.h"

#include "Ludrel/Providers/Copilot/CopilotJetBrains.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// "/h/jb/abc" gives "abc"; a path without a slash comes back whole.
std::string lastComponent(const std::string& dir) {
    const size_t slash = dir.find_last_of('/');
    return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

}  // namespace

// The id is taken from dir_, not from the parameter, which has been moved from by then; this
// relies on dir_ being declared before conversationID_.
CopilotJBBuilder::CopilotJBBuilder(std::string dir) : dir_(std::move(dir)), conversationID_(lastComponent(dir_)) {}

void CopilotJBBuilder::ingest(std::string_view line) {
    if (auto record = JSONL::object(line)) fold(*record);
}

void CopilotJBBuilder::ingestPadded(std::string_view line) {
    if (auto record = JSONL::paddedObject(line)) fold(*record);
}

void CopilotJBBuilder::fold(const JSONObject& record) {
    static const JSONObject none;
    const JSONObject* d = record.dict("data");
    const JSONObject& data = d ? *d : none;
    const std::optional<double> at = DateParse::iso(record.str("timestamp"));
    // Comes before the type check, so a record with no type or an unhandled one still passes its
    // time on.
    touch(at);
    const auto type = record.strView("type");
    if (!type) return;

    if (*type == "partition.created") {
        // An id stated by the log replaces the one taken from the folder's name.
        if (auto id = data.nonEmpty("conversationId")) conversationID_ = std::move(*id);
        if (data.strView("source") == std::optional<std::string_view>("compression")) ++compressions_;
    } else if (*type == "user.message") {
        const std::string_view text = TextClean::trim(data.strView("content").value_or(""));
        // A prompt logged twice in a row counts once. An assistant message clears lastUser_, so
        // the same words sent again after a reply count as a new prompt.
        if (!PromptFilter::isReal(text) || lastUser_ == text) return;
        lastUser_ = std::string(text);
        notePrompt(text, at);
        endedOnAssistant_ = false;
    } else if (*type == "assistant.turn_start") {
        // A start while a turn is still open closes the earlier turn at this moment, so a missing
        // end does not lose it.
        if (openTurn_ && at) addTurn(activity, openTurn_, at, false);
        openTurn_ = at;
    } else if (*type == "assistant.turn_end") {
        if (openTurn_ && at) addTurn(activity, openTurn_, at, false);
        openTurn_.reset();
    } else if (*type == "assistant.message") {
        noteMessage();
        lastUser_.reset();
        // A blank "content" is the answer: it does not fall back to "text".
        std::optional<std::string_view> answer = data.strView("content");
        if (!answer) answer = data.strView("text");
        // A reply sent while tool calls are still pending is not the end of the conversation's
        // work.
        endedOnAssistant_ = answer && !TextClean::trim(*answer).empty() && pending_.empty();
    } else if (*type == "tool.execution_start") {
        const auto id = data.str("toolCallId");
        // Without an id the completion could not be matched, so the call is not counted at all.
        if (!id) return;
        const std::string name = data.str("toolName").value_or("tool");
        const JSONValue* raw = data.find("arguments");
        const JSONObject args = CopilotTools::args(raw);
        noteTool(name);
        pending_.insert(*id);
        if (name == "fetch_webpage" || name == "fetch") noteWebFetches();
        if (auto path = CopilotTools::filePath(args); path && path->starts_with('/')) touched_.push_back(std::move(*path));
        if (const JSONArray* paths = args.arr("filePaths"))
            for (const JSONValue& p : *paths)
                if (auto s = p.str(); s && s->starts_with('/')) touched_.push_back(std::move(*s));
        std::vector<std::string> writes;
        for (std::string& w : CopilotTools::writtenFiles(name, raw, std::nullopt))
            if (w.starts_with('/')) writes.push_back(std::move(w));
        // Files are only expected here; they count as written once the call completes. The erase
        // drops what an earlier start with the same id left behind.
        if (!writes.empty()) pendingWrites_[*id] = std::move(writes);
        else pendingWrites_.erase(*id);
        endedOnAssistant_ = false;
    } else if (*type == "tool.execution_complete") {
        const auto id = data.str("toolCallId");
        if (!id) return;
        pending_.erase(*id);
        std::vector<std::string> writes;
        // Taken out before the outcome is looked at, so a failed call's files are forgotten too.
        if (auto it = pendingWrites_.find(*id); it != pendingWrites_.end()) {
            writes = std::move(it->second);
            pendingWrites_.erase(it);
        }
        // Only an explicit false is a failure; a completion without "success" counts as done.
        if (data.bool_("success") == std::optional<bool>(false)) {
            noteToolError();
            return;
        }
        for (std::string& w : writes) {
            noteFile(w);
            written_.insert(std::move(w));
        }
    }
    // With 2001 paths the first 1000 go and 1001 stay.
    if (touched_.size() > touchedLimit) touched_.erase(touched_.begin(), touched_.begin() + touchedLimit / 2);
}

std::optional<SessionSummary> CopilotJBBuilder::summary(const std::vector<std::string>& partitions, int64_t fileSize,
                                                        const std::string& home) const {
    if (promptCount == 0 && messageCount == 0 && toolCalls == 0) return std::nullopt;
    SessionSummary s(AgentID::copilot, conversationID_, StorageRef{});
    s.storage.kind = StorageRef::Kind::directory;
    s.storage.path = dir_;
    s.storage.related = partitions;
    if (!firstTs || !lastTs) {
        const std::optional<double> newest = Peek::newestMtime(partitions);
        s.createdAt = newest;
        s.updatedAt = newest;
    }
    // An unfinished last turn counts up to the last record.
    CopilotJBBuilder b = *this;
    // Closed on the copy: this method is const, and a later call must not count the same turn
    // twice.
    if (b.openTurn_) addTurn(b.activity, b.openTurn_, b.lastTs, false);
    b.apply(s);

    std::vector<std::string> paths = touched_;
    // written_ is not trimmed, so files written early still weigh in the guess after their entries
    // in touched_ are gone.
    paths.insert(paths.end(), written_.begin(), written_.end());
    s.cwd = CopilotJetBrains::inferProject(paths, home);
    s.source = std::string("JetBrains");
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending_.empty();
    s.endedOnAssistant = endedOnAssistant_;
    if (compressions_ > 0) s.extras["Compressions"] = std::to_string(compressions_);
    s.extras["Token data"] = "Not recorded by the JetBrains agent log";
    SearchCorpus search = corpus;
    search.add(s.cwd);
    search.add(conversationID_);
    s.searchText = search.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel

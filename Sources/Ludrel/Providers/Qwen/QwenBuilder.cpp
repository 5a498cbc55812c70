/*
 * Folds the records of one Qwen log into running totals and makes a session summary from them on
 * request. Lines enter through ingest() or ingestPadded(), meet in record(), and go from there to
 * the handler for their type. A prompt opens a turn, replies and tool results extend it, and the
 * next prompt closes it. Tool calls wait in `pending`, and writes also in `pendingWrites`, until
 * their result arrives. summary() changes none of this, so more lines may follow it, and fields()
 * lists the state that is stored between reads.
 */
#include "Ludrel/Providers/Qwen/QwenBuilder.h"

#include <algorithm>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Gemini/GeminiEdits.h"
#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Gemini/GeminiTokens.h"
#include "Ludrel/Providers/Qwen/QwenText.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// The first value found stays; later ones, and missing ones, change nothing.
void keepFirst(std::optional<std::string>& field, std::optional<std::string> value) {
    if (!field && value) field = std::move(value);
}

// The "id" of the first function response of a message, when it is a non-empty text.
std::optional<std::string> firstResponseID(const JSONView& message) {
    std::optional<std::string> id;
    // The first response ends the search even when it has no usable id. An id from a later
    // response would belong to another call.
    bool first = true;
    GeminiParts::forEachObject(message, [&](const JSONView& part) {
        const JSONView response = part.dict("functionResponse");
        if (!response || !first) return;
        first = false;
        id = response.nonEmpty("id");
    });
    return id;
}

}  // namespace

QwenBuilder::QwenBuilder(std::string path_, bool isArchived_) : path(std::move(path_)), isArchived(isArchived_) {
    const std::vector<std::string_view> c = PathParts::components(path);
    // The place of the log decides whether it is a sub-agent's. For
    // ".../subagents/S1/agent-x.jsonl" the third component from the end is "subagents", so the
    // parent is "S1" and the agent file "agent-x". The components are views into `path`, hence the
    // copies into strings.
    if (c.size() >= 3 && c[c.size() - 3] == "subagents") {
        subagentParent = std::string(c[c.size() - 2]);
        agentFile = std::string(PathParts::withoutExtension(c.back()));
    }
}

void QwenBuilder::ingest(std::string_view line) {
    if (auto r = JSONLine::parse(line, false)) record(*r);
}

void QwenBuilder::ingestPadded(std::string_view line) {
    if (auto r = JSONLine::parse(line, true)) record(*r);
}

void QwenBuilder::record(const JSONView& r) {
    // A record whose uuid was met before is dropped ahead of any counting, so a repeated line
    // cannot count a prompt or its tokens twice. Records with no uuid or an empty one cannot be
    // recognised and are all taken.
    if (auto uuid = r.strView("uuid"); uuid && !uuid->empty() && !seen.insert(*uuid)) return;
    std::optional<double> at;
    if (auto ts = r.strView("timestamp")) at = ISOTimes::ofRecord(*ts);
    keepFirst(sessionID, r.nonEmpty("sessionId"));
    keepFirst(cwd, r.nonEmpty("cwd"));
    // Git gives "HEAD" in place of a name when no branch is checked out, so it is passed over and
    // the first real branch name is kept.
    if (!gitBranch)
        if (auto b = r.nonEmpty("gitBranch"); b && *b != "HEAD") gitBranch = std::move(b);
    // Unlike the fields kept from their first record, the version follows the log, so a session
    // continued after an update shows the newer one.
    if (auto v = r.nonEmpty("version")) version = std::move(v);
    keepFirst(agentName, r.nonEmpty("agentName"));
    const std::string_view type = r.strView("type").value_or("");
    const std::optional<std::string_view> subtype = r.strView("subtype");
    if (subtype && subtype->starts_with("managed_session_")) managed = true;

    // A record carried over from another session is only counted as inherited. Returning before
    // touch() and the handlers keeps the other session's times, prompts, tokens and tool calls out
    // of this one. System records still apply, so a title or model carried over holds here.
    if (const JSONView fork = r.dict("forkedFrom")) {
        keepFirst(branchedFrom, fork.nonEmpty("sessionId"));
        inherited = saturatingAdd<int64_t>(inherited, 1);
        if (type == "system" && subtype) system(*subtype, r.dict("systemPayload"));
        return;
    }
    // A title record is written when the session is named (by the user, or for them, even days
    // later): its time is not when the session ran.
    if (!(type == "system" && subtype == std::optional<std::string_view>("custom_title"))) touch(at);
    if (type == "user") user(r, subtype, at);
    else if (type == "assistant") assistant(r, at);
    else if (type == "tool_result") toolResult(r, at);
    else if (type == "system" && subtype) system(*subtype, r.dict("systemPayload"));
    // Keeps the set from growing without bound when results never come. All waiting ids are
    // dropped together, so the session then shows no pending call until a new one is made;
    // `pendingWrites` has its own limit and is kept.
    if (pending.size() > pendingCap) pending.clear();
}

void QwenBuilder::system(std::string_view subtype, const JSONView& payload) {
    if (subtype == "custom_title") {
        const auto title = payload.strView("customTitle");
        // Automatic titles and all others go to separate fields, so an automatic one written later
        // cannot replace a name the user gave. Within each field the last record wins.
        if (!title) return;
        (payload.strView("titleSource") == std::optional<std::string_view>("auto") ? autoTitle : customTitle) = trimmedNonEmpty(*title);
    } else if (subtype == "parent_session") {
        if (auto p = payload.nonEmpty("parentSessionId")) parentSession = std::move(p);
    } else if (subtype == "session_source") {
        if (auto t = payload.nonEmpty("sourceType")) sourceType = std::move(t);
        if (auto id = payload.nonEmpty("sourceId")) sourceID = std::move(id);
    } else if (subtype == "session_model") {
        if (auto m = payload.nonEmpty("modelId")) model = std::move(m);
    } else if (subtype == "rewind") {
        rewinds = saturatingAdd<int64_t>(rewinds, 1);
    } else if (subtype == "chat_compression") {
        compressions = saturatingAdd<int64_t>(compressions, 1);
    }
}

void QwenBuilder::user(const JSONView& r, const std::optional<std::string_view>& subtype, std::optional<double> at) {
    const JSONView message = r.dict("message");
    if (subtype == std::optional<std::string_view>("agent_launch_prompt")) {
        // Only the first launch prompt is kept, cut to firstPromptChars. It opens no turn and is
        // not counted as a prompt, as the session was given it by another agent.
        if (taskPrompt) return;
        if (auto p = QwenText::prompt(GeminiParts::text(message)))
            taskPrompt = std::string(TextClean::prefixCharacters(*p, firstPromptChars));
        return;
    }
    if (subtype && !QwenText::isPromptSubtype(*subtype)) return;
    // A record without a provenance is taken as the user's; one that names any other origin is not
    // a prompt.
    if (auto provenance = r.strView("provenance"); provenance && *provenance != "real_user") return;
    // The text that was shown to the user goes before the text sent to the model.
    const auto shown = r.dict("systemPayload").strView("displayText");
    const std::optional<std::string> prompt = QwenText::prompt(shown ? std::string(*shown) : GeminiParts::text(message));
    // A message with only images still counts as a prompt, with empty text.
    if (!prompt && GeminiParts::imageCount(message) == 0) return;
    // The turn before is closed with its own start and last activity, so this must run before both
    // are overwritten below.
    addTurn(activity, pairStart, pairLast, true);
    pairStart = at;
    pairLast.reset();
    endedOnAssistant = false;
    notePrompt(prompt.value_or(""), at);
}

void QwenBuilder::assistant(const JSONView& r, std::optional<double> at) {
    const JSONView message = r.dict("message");
    const std::optional<std::string> named = r.nonEmpty("model");
    if (named) model = named;
    const bool hasText = !TextClean::trim(GeminiParts::text(message)).empty();
    if (hasText) noteMessage();
    // A reply with no model name is counted under the last model known. Without usage data there
    // is nothing to add, and only the name is noted.
    if (const JSONView meta = r.dict("usageMetadata"))
        usage.add(GeminiTokens::fromUsageMetadata(meta, kQwenThoughtsIncluded), named ? named : model, at);
    else
        usage.noteModel(named);
    // A relative path is resolved against the folder of its own record, and against the session's
    // first folder only when the record has none.
    const std::optional<std::string> recordCwd = r.nonEmpty("cwd");
    GeminiParts::forEachObject(message, [&](const JSONView& part) {
        const JSONView call = part.dict("functionCall");
        if (!call) return;
        const std::string name = call.nonEmpty("name").value_or("tool");
        noteTool(name);
        const std::string lower = SearchText::lowercased(name);
        if (lower == "web_search" || lower == "google_web_search") noteWebSearches();
        else if (lower == "web_fetch") noteWebFetches();
        const auto id = call.nonEmpty("id");
        // A call without an id is counted as a tool use, but no result could ever be matched to
        // it, so it must not be left waiting.
        if (!id) return;
        pending.insert(*id);
        // Past the limit a write still waits in `pending` but its file is not listed.
        // "save_memory" is left out of the session's files even where the set of write tools holds
        // it.
        if (pendingWrites.size() >= pendingWritesCap || lower == "save_memory" || !GeminiEdits::writeTools().count(lower)) return;
        if (auto p = GeminiEdits::argumentPath(call.dict("args")))
            pendingWrites[*id] = CodexTools::resolve(*p, recordCwd ? recordCwd : cwd);
    });
    // Read after the calls of this reply were added: text that comes with a call, or while an
    // older call still waits, does not end the session on the assistant.
    endedOnAssistant = hasText && pending.empty();
    agentActivity(at);
}

void QwenBuilder::toolResult(const JSONView& r, std::optional<double> at) {
    const JSONView result = r.dict("toolCallResult");
    std::optional<std::string> id = result.nonEmpty("callId");
    // Results that carry no call id of their own are matched through the function response in the
    // message.
    if (!id) id = firstResponseID(r.dict("message"));
    const bool failed = QwenText::failed(result);
    if (id) {
        pending.erase(*id);
        if (auto it = pendingWrites.find(*id); it != pendingWrites.end()) {
            // A file counts only when its write succeeded. The entry is erased either way, as
            // summary() lists whatever is still waiting here.
            if (!failed) noteFile(it->second);
            pendingWrites.erase(it);
        }
    }
    // Counted even when no id was found, since an error needs no matching call.
    if (failed) noteToolError();
    agentActivity(at);
}

// Keeps the latest time of the open turn. Times of 10, 25 and 20 leave 25, so a record out of
// order cannot shorten the turn. Activity before the first prompt with a time belongs to no turn
// and is ignored.
void QwenBuilder::agentActivity(std::optional<double> at) {
    if (!at || !pairStart) return;
    if (!pairLast || *pairLast < *at) pairLast = at;
}

std::optional<SessionSummary> QwenBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    // A log with no prompt, message, request or tool call gives no session, unless it has a custom
    // title or a task prompt. An automatic title alone is not enough.
    if (promptCount == 0 && messageCount == 0 && usage.requests() == 0 && toolCalls == 0 && !customTitle && !taskPrompt)
        return std::nullopt;
    const std::string stem(PathParts::stem(path));
    const bool isSubagent = subagentParent.has_value();
    // A sub-agent is named by its place, for example "S1/agent-x", and not by the session id in
    // its records. Other logs use that id, or the file's name when there is none.
    const std::string nativeID = isSubagent ? *subagentParent + "/" + agentFile.value_or(stem) : sessionID.value_or(stem);

    SessionSummary s(AgentID::qwen, nativeID, StorageRef::file(path));
    // The file's time stands in first. The tally is applied afterwards, so any times it sets
    // replace it.
    s.createdAt = fileMtime;
    s.updatedAt = fileMtime;
    // Writes whose result never came still count among the session's files.
    SessionTally files;
    // The waiting writes are added to a scratch copy, as a result may still arrive and show that
    // one failed. The two counts are set after apply() so that they include these files.
    files.workFiles = workFiles;
    files.ownFiles = ownFiles;
    for (const auto& [id, p] : pendingWrites) files.noteFile(p);
    SessionTally::apply(s);
    s.artifactCount = static_cast<int64_t>(files.workFiles.size());
    s.agentOwnFileCount = static_cast<int64_t>(files.ownFiles.size());

    s.customTitle = customTitle;
    std::optional<std::string> label;
    const JSONObject* m = meta ? &*meta : nullptr;
    // The agent's description says most about its task, then its type, then its name. The label is
    // used as a title only for a sub-agent that has no automatic title.
    if (auto d = m ? m->nonEmpty("description") : std::nullopt) label = "Subagent · " + *d;
    else if (auto t = m ? m->nonEmpty("agentType") : std::nullopt) label = "Subagent · " + *t;
    else if (agentName) label = "Subagent · " + *agentName;
    s.generatedTitle = autoTitle ? autoTitle : isSubagent ? label : std::nullopt;
    if (!s.firstPrompt) s.firstPrompt = taskPrompt;
    s.cwd = cwd;
    s.gitBranch = gitBranch;
    s.agentVersion = version;
    // The place of the log goes before a parent named in its records, so a sub-agent's log keeps
    // the parent its folder gives.
    if (isSubagent) {
        s.parentID = subagentParent;
        s.isProgrammatic = true;
        s.source = "Subagent";
    } else if (parentSession) {
        s.parentID = parentSession;
        s.isProgrammatic = true;
        s.source = "Sub-session";
    } else {
        s.isProgrammatic = QwenText::isProgrammatic(sourceType);
        s.source = QwenText::sourceLabel(sourceType);
    }
    // The last turn is still open, because only a following prompt closes one in user(). It is
    // passed in here so that its time is counted too.
    applyActivity(s, pairStart, pairLast, true);
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;

    // Worked on as a copy: titles, folder and branch added to `corpus` itself would be added again
    // with each summary.
    SearchCorpus text = corpus;
    text.add(customTitle);
    text.add(autoTitle);
    text.add(cwd);
    text.add(gitBranch);
    text.add(nativeID);
    // The task prompt is made searchable only for a session that has no first prompt of its own.
    if (!firstPrompt) text.add(taskPrompt);
    s.searchText = text.text();

    if (version) s.extras["Qwen Code"] = *version;
    if (model) s.extras["Model"] = *model;
    if (branchedFrom) s.extras["Branched from"] = *branchedFrom;
    if (inherited > 0) s.extras["Inherited records"] = std::to_string(inherited);
    if (rewinds > 0) s.extras["Rewinds"] = std::to_string(rewinds);
    if (compressions > 0) s.extras["Compressions"] = std::to_string(compressions);
    if (isArchived) {
        s.archived = true;
        s.extras["Archived"] = "yes";
    }
    if (managed) {
        s.managed = true;
        s.extras["Managed"] = "yes";
    }
    if (sourceType) s.extras["Created by"] = *sourceType + (sourceID ? " (" + *sourceID + ")" : "");
    if (auto t = m ? m->nonEmpty("agentType") : std::nullopt) s.extras["Agent type"] = *t;
    // Runs once both titles and the first prompt are in place, as it can only choose from what is
    // set by then.
    s.resolveTitle();
    return s;
}

// The state that has to outlast one read. A new member that record() or its handlers build up
// needs a line here, or a session resumed from stored state would go on without it. `seen`,
// `pending` and `pendingWrites` are included so that repeats are still dropped and a result can
// find a call from an earlier read.
void QwenBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("isArchived", isArchived);
    ar("subagentParent", subagentParent);
    ar("agentFile", agentFile);
    ar("sessionID", sessionID);
    ar("cwd", cwd);
    ar("gitBranch", gitBranch);
    ar("version", version);
    ar("customTitle", customTitle);
    ar("autoTitle", autoTitle);
    ar("parentSession", parentSession);
    ar("sourceType", sourceType);
    ar("sourceID", sourceID);
    ar("managed", managed);
    ar("model", model);
    ar("agentName", agentName);
    ar("branchedFrom", branchedFrom);
    ar("inherited", inherited);
    ar("rewinds", rewinds);
    ar("compressions", compressions);
    SessionTally::fields(ar);
    ar("seen", seen);
    ar("taskPrompt", taskPrompt);
    ar("pending", pending);
    ar("pendingWrites", pendingWrites);
    ar.date("pairStart", pairStart);
    ar.date("pairLast", pairLast);
    ar("endedOnAssistant", endedOnAssistant);
}

}  // namespace ludrel

// CrushStore's summaries: the build step of the database scan and the rule that makes one summary
// from a session row, its messages and its stored file versions.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Ludrel/Providers/Crush/CrushStore.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CrushStore {

namespace {

// A longer pause between agent work closes an active span.
constexpr double spanGap = 600;
// The most one message adds to a span when it took longer.
constexpr double eventCap = 1800;

// Active time: spans of assistant and tool work, cut at idle gaps and opened by prompts.
struct Spans {
    // Refers to the accumulator inside the caller's tally, so the tally has to outlive this
    // object. start and end are either both set or both empty after each method.
    ActivityAccumulator& activity;
    std::optional<double> start;
    std::optional<double> end;

    // A span without length adds nothing, which covers a prompt that got no answer. The reset
    // makes a second call harmless.
    void close() {
        if (start && end && *end > *start) activity.addSpan(*start, *end);
        start.reset();
        end.reset();
    }
    // Extends the open span or starts another. With a span ending at 1000, work at 1500 joins it,
    // while work at 1700 is more than 600 later and begins a new one. A message running from 0 to
    // 5000 reaches just 1800 because of the cap. Work without a start time is ignored.
    void agentEvent(std::optional<double> at, std::optional<double> until) {
        if (!at) return;
        if (end && *at - *end > spanGap) close();
        if (!start) start = at;
        const double stop = std::min(until.value_or(*at), *at + eventCap);
        // Overlapping messages can finish out of order, so the end moves forward but not back.
        end = end ? std::max(*end, stop) : stop;
    }
    // Time between the last work and this prompt is left out. The new span begins at the prompt,
    // so a reply at 100 lasting until 160 after a prompt at 0 counts 160 in full. A prompt without
    // a time closes the old span and opens none.
    void prompt(std::optional<double> at) {
        close();
        start = at;
        end = at;
    }
};

bool isWeb(std::string_view lower, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (lower == n) return true;
    return false;
}

}  // namespace

// Works in passes: failed call ids first, then one walk over the messages in order, then cost,
// files and the summary's fields. The walk depends on the messages being sorted by time.
std::optional<SessionSummary> summary(const SessionRow& session, const std::vector<MessageRow>& messages,
                                      const std::vector<FileVersion>& files, const std::string& dbPath,
                                      const std::optional<std::string>& cwd) {
    const std::optional<std::string> title = session.title ? trimmedNonEmpty(*session.title) : std::nullopt;
    const bool defaultTitle = !title || defaultTitles().count(*title) > 0;
    if (messages.empty() && defaultTitle) return std::nullopt;

    // A result follows its call in a later message, so failures are gathered beforehand; otherwise
    // the walk could not yet know that a write had failed.
    std::unordered_set<std::string> errored;
    for (const MessageRow& m : messages)
        for (const PartRow& p : m.parts)
            if (p.type == "tool_result" && p.isError && p.resultFor) errored.insert(*p.resultFor);

    SessionTally tally;
    Spans spans{tally.activity, {}, {}};
    // Ids of calls still waiting for a result. The assistant branch adds them and the tool branch
    // removes them, so whatever is left at the end is unanswered.
    std::set<std::string> pending;
    std::vector<std::string> written;
    // Lower than any real timestamp, so the first time found replaces it. If it survives the walk,
    // updatedAt falls back to the creation time.
    constexpr double distantPast = -1e300;
    double latest = session.updated.value_or(distantPast);
    int64_t bytes = 0;
    int64_t assistants = 0;
    bool endedOnAssistant = false;
    std::optional<std::string> provider;

    for (const MessageRow& m : messages) {
        bytes = saturatingAdd(bytes, m.bytes);
        for (const std::optional<double>& t : {m.updated, m.finished, m.created})
            if (t && *t > latest) latest = *t;
        // The last message that names a provider decides which one is shown.
        if (m.provider) provider = m.provider;
        // A command run at the prompt: the conversation shows it among the tool calls.
        if ((m.role == "user" || m.role == "assistant") && !m.isSummary)
            for (const PartRow& p : m.parts)
                if (p.type == "shell_command") tally.noteTool("shell");
        if (m.role == "user") {
            // A summary stored under the user role is not a prompt, though its bytes and times
            // have already been counted above.
            if (m.isSummary) continue;
            std::string text;
            bool any = false;
            bool attachment = false;
            for (const PartRow& p : m.parts) {
                if (p.type == "text" && !p.hidden && p.text) {
                    if (any) text += '\n';
                    text += *p.text;
                    any = true;
                } else if (p.type == "binary" || p.type == "image_url") {
                    attachment = true;
                }
            }
            // A prompt made of just an image still counts. Text the filter rejects is passed over
            // without closing the active span or changing endedOnAssistant.
            if (!PromptFilter::isReal(text) && !attachment) continue;
            tally.notePrompt(text, m.created);
            spans.prompt(m.created);
            endedOnAssistant = false;
        } else if (m.role == "assistant") {
            // Summary messages by the assistant are included, so this number also matches the
            // messages that share the cost below.
            ++assistants;
            std::optional<std::string> reason;
            bool hasText = false;
            for (const PartRow& p : m.parts) {
                if (p.type == "tool_call") {
                    const std::string name = p.name.value_or("tool");
                    tally.noteTool(name);
                    if (p.callID) pending.insert(*p.callID);
                    const std::string lower = asciiLowercased(name);
                    if (lower == "web_search") tally.noteWebSearches();
                    else if (isWeb(lower, {"fetch", "web_fetch", "agentic_fetch"})) tally.noteWebFetches();
                    // The stored spelling of the name is tested, not the lowercased one. A call
                    // without an id cannot be matched to a failure, so its path is kept.
                    if (writeTools().count(name) && p.filePath && !(p.callID && errored.count(*p.callID)))
                        written.push_back(*p.filePath);
                } else if (p.type == "text") {
                    if (p.text && !TextClean::trim(*p.text).empty()) hasText = true;
                } else if (p.type == "finish") {
                    // If a message has several finish parts, the last one decides, even when it
                    // carries no reason.
                    reason = p.finishReason;
                }
            }
            spans.agentEvent(m.created, m.finished ? m.finished : m.updated);
            // A reply with text counts as ended when no reason was stored, since an empty optional
            // equals none of the three. Tool messages leave the flag as it is.
            endedOnAssistant = hasText && !(reason == "tool_use" || reason == "error" || reason == "canceled");
        } else if (m.role == "tool") {
            for (const PartRow& p : m.parts) {
                if (p.type != "tool_result") continue;
                if (p.resultFor) pending.erase(*p.resultFor);
                if (p.isError) tally.noteToolError();
            }
            spans.agentEvent(m.created, m.updated);
        }
    }
    // The last span has no later prompt or gap to close it, so without this call its time would be
    // lost.
    spans.close();

    // Crush records a session's cost on its row; a sub-agent's is already counted in its parent.
    const bool subAgent = session.parentID && !session.id.starts_with("title-");
    std::optional<double> cost;
    // Zero, negative and non-finite costs are treated as no cost.
    if (!subAgent && std::isfinite(session.cost) && session.cost > 0) cost = session.cost;
    if (cost && assistants > 0) {
        // The row has one total, so it is split evenly to give each reply's model and time a part:
        // 0.30 over three assistant messages puts 0.10 on each.
        const double share = *cost / static_cast<double>(assistants);
        for (const MessageRow& m : messages)
            if (m.role == "assistant") tally.usage.add(TokenUsage{}, m.model, m.created, share, true);
    } else if (cost) {
        // Without an assistant message there is no model or reply time to use, so the whole amount
        // is booked once at the session's update time.
        tally.usage.add(TokenUsage{}, std::nullopt, session.updated, cost, false);
    } else {
        // Entries are still added without a cost, so the models and times of the replies reach the
        // tally.
        for (const MessageRow& m : messages)
            if (m.role == "assistant") tally.usage.add(TokenUsage{}, m.model, m.created, std::nullopt, true);
    }

    for (const std::string& path : written) tally.noteFile(OpenCodeFormat::resolve(path, cwd));
    // Stored versions are added without regard to failed calls, so a file left out above can still
    // appear through its versions.
    for (const FileVersion& f : files) tally.noteFile(OpenCodeFormat::resolve(f.path, cwd));
    // The count comes from the messages actually read, not from the session row, and must be set
    // before tally.apply.
    tally.messageCount = assistants;

    StorageRef storage;
    storage.kind = StorageRef::Kind::sqliteRow;
    storage.path = dbPath;
    storage.key = session.id;
    SessionSummary s(AgentID::crush, session.id, storage);
    if (!defaultTitle) s.generatedTitle = title;
    s.cwd = cwd;
    s.parentID = session.parentID;
    // Any parent marks the session as programmatic, including those whose id starts with "title-",
    // which differ in source and in keeping their own cost.
    s.isProgrammatic = session.parentID.has_value();
    s.source = std::string(!session.parentID ? "CLI" : session.id.starts_with("title-") ? "Title" : "Subagent");
    s.createdAt = session.created;
    if (!s.createdAt && !messages.empty()) s.createdAt = messages.front().created;
    s.updatedAt = latest > distantPast ? std::optional<double>(latest) : s.createdAt;
    tally.apply(s);
    s.sizeBytes = bytes;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;

    // The sum stops at the integer limit instead of overflowing. Tokens of 12000 and 800 show as
    // "12800 tokens", and a zero sum adds no entry.
    if (const int64_t context = saturatingAdd(session.promptTokens, session.completionTokens); context > 0)
        s.extras["Context (last step)"] = std::to_string(context) + " tokens";
    if (subAgent && session.cost > 0) s.extras["Cost"] = "Counted in the parent session";
    if (provider) s.extras["Provider"] = *provider;

    // These must be added before the text is taken from the corpus, or the title, folder and id
    // would be missing from the search text.
    tally.corpus.add(title);
    tally.corpus.add(cwd);
    tally.corpus.add(session.id);
    s.searchText = tally.corpus.text();
    s.resolveTitle();
    return s;
}

// Rows, messages and versions for all listed ids are loaded before the first summary is made, so
// memory grows with the size of the batch.
std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath,
                                            const std::optional<std::string>& cwd,
                                            const std::vector<SQLiteSessionScan::Listed>& listed) {
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    for (const auto& l : listed) ids.push_back(l.id);
    const std::map<std::string, SessionRow> sessions = loadSessions(db, ids);

    // Probed once for all chunks. An empty set makes loadMessages return at once, and sessions are
    // then judged by title alone.
    const std::set<std::string> cols = db.columns("messages");
    std::map<std::string, std::vector<MessageRow>> messages;
    std::map<std::string, std::vector<FileVersion>> files;
    SQLiteSessionScan::chunked(ids, chunkSize, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        loadMessages(db, cols, "m.session_id IN (" + marks + ")", SQLiteSessionScan::params(chunk),
                     [&](const std::string& sid, MessageRow&& m) { messages[sid].push_back(std::move(m)); });
        loadFiles(db, chunk, marks, files);
    });

    std::map<std::string, SessionSummary> out;
    // Shared empty lists let the conditional expressions below yield a reference; a temporary
    // there would copy each session's whole vector.
    static const std::vector<MessageRow> noMessages;
    static const std::vector<FileVersion> noFiles;
    for (const std::string& id : ids) {
        auto row = sessions.find(id);
        // A session that was listed but has no row any more is skipped.
        if (row == sessions.end()) continue;
        auto msgs = messages.find(id);
        auto vers = files.find(id);
        if (std::optional<SessionSummary> s = summary(row->second, msgs == messages.end() ? noMessages : msgs->second,
                                                      vers == files.end() ? noFiles : vers->second, dbPath, cwd))
            out.emplace(id, std::move(*s));
    }
    return out;
}

}  // namespace ludrel::CrushStore

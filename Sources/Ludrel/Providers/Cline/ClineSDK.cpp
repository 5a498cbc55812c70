/*
 * Finds the session folders, reads each session's manifest and message log, and turns them into
 * summaries for a scan or a transcript for display. A scan goes from files(), which pairs
 * manifests with logs and stamps them, to parse(), where load() builds the events and summaryOf()
 * folds them into one summary. A display takes the events load() makes at full detail through
 * transcript(), and fileOf() gets back from a stored summary to the File that load() needs. A
 * sub-agent has a log of its own but shares its parent's manifest, which is why many steps branch
 * on parentID.
 */
#include "Ludrel/Providers/Cline/ClineSDK.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Cline/ClineFormat.h"
#include "Ludrel/Providers/Cline/ClineRender.h"
#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ClineSDK {

namespace {

// What comes before this suffix is the log's own name: the folder's name for the session itself,
// anything else for a sub-agent (see sessionFiles).
constexpr std::string_view kLogSuffix = ".messages.json";

std::optional<double> timeOf(const JSONValue* v) { return DateParse::epoch(DateParse::value(v)); }
// The manifest's times are ISO texts, while a message's "ts" goes through timeOf as a raw JSON
// value.
std::optional<double> isoOf(const JSONObject& o, std::string_view key) { return DateParse::iso(o.str(key)); }

// A count by the common rule: a whole number from 0 up to below 9e18 (a sentinel or a wrapped sum at
// or past it would pin every total it joins at the top); anything else is 0.
int64_t count(const JSONObject& o, std::string_view key) { return TokenCount::member(o, key).value_or(0); }

// Everything from "<tag" to the end of "</tag>" removed, each time it occurs; an unclosed block
// runs to the end of the text.
void removeBlocks(std::string& text, std::string_view tag) {
    // The opening tag is searched for without its ">", so that a tag with attributes is found too.
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag) + ">";
    // The search resumes at the place of the erased block, so a block that directly followed it is
    // not skipped: "a<t>x</t><t>y</t>b" becomes "ab".
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const size_t after = at + open.size();
        // Only ">" or a space ends the tag's name here; "<mode_notice_old>" is left alone when the
        // tag is "mode_notice".
        if (after < text.size() && text[after] != '>' && text[after] != ' ') {
            at = after;  // a longer tag name
            continue;
        }
        const size_t end = text.find(close, after);
        text.erase(at, end == std::string::npos ? std::string::npos : end + close.size() - at);
    }
}

// The "user_input" block's content without its tags (the tag may carry attributes, as
// <user_input mode="act">); the text unchanged without such a block.
std::string userInput(std::string text) {
    // Only the first block is unwrapped, and text around it is kept: "A <user_input>B</user_input>
    // C" gives "A B C".
    const size_t open = text.find("<user_input");
    if (open == std::string::npos) return text;
    const size_t start = text.find('>', open);
    if (start == std::string::npos) return text;
    const size_t end = text.find("</user_input>", start);
    // An opening tag with no closing one keeps all the text after it. The 13 is the length of
    // "</user_input>".
    return text.substr(0, open) + text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1) +
           (end == std::string::npos ? std::string() : text.substr(end + 13));
}

// The text of a tool result's value: ClineRender::flatten's, and an object (or a list with no text
// part) as JSON.
std::string resultText(const JSONValue* value) {
    std::string out = ClineRender::flatten(value);
    // An empty text result stays empty; only an object or a list that flatten() found no text in
    // falls back to JSON, so a structured answer is still shown.
    if (out.empty() && value && (value->object() || value->array())) return JSONText::pretty(*value);
    return out;
}

// One tool call, whichever of the two block spellings it came in. Without an id it still becomes
// an event, but no result can be matched to it.
struct ToolUse {
    std::optional<std::string> id;
    std::string name;
    JSONObject input;
};

// Reads both spellings of a call: "tool_use" with "id" and "name", and "tool-call" with
// "toolCallId" and "toolName". None means the block is no call, which lets load() go on to try the
// other block types. An "input" that is not an object leaves the arguments empty.
std::optional<ToolUse> toolUse(const JSONObject& block) {
    const std::optional<std::string_view> type = block.strView("type");
    const bool provider = type == "tool_use";
    if (!provider && type != "tool-call") return std::nullopt;
    ToolUse out;
    out.id = block.str(provider ? "id" : "toolCallId");
    out.name = block.str(provider ? "name" : "toolName").value_or("tool");
    if (const JSONObject* input = block.dict("input")) out.input = *input;
    return out;
}

// The id of the call that a result block answers, under the same two spellings as toolUse(). The
// ids must come out alike in both, since load() joins a result to its call by this text.
std::optional<std::string> toolResultID(const JSONObject& block) {
    const std::optional<std::string_view> type = block.strView("type");
    if (type == "tool_result") return block.str("tool_use_id");
    if (type == "tool-result") return block.str("toolCallId");
    return std::nullopt;
}

// The user's words of a message: its string content, or its text blocks, each cleaned.
std::string promptText(const JSONObject& message) {
    // String content is returned at once; the block loop below is for list content.
    if (std::optional<std::string> s = message.str("content")) return cleanPrompt(*s);
    std::string out;
    for (const JSONObject* block : message.dicts("content")) {
        if (block->strView("type") != std::optional<std::string_view>("text")) continue;
        std::optional<std::string> text = block->str("text");
        if (!text) continue;
        std::string clean = cleanPrompt(*text);
        // Tested after cleaning, so a block that held nothing but removed tags adds no blank line
        // to the prompt.
        if (clean.empty() || clean.starts_with("Warning: this is a legacy conversation")) continue;
        if (!out.empty()) out += '\n';
        out += clean;
    }
    return out;
}

// The image blocks of a message that hold their data, flat ("data", "mediaType") or under "source"
// ("data", "media_type"); a flat "data" wins. Ids are the blocks' positions in the message.
std::vector<TranscriptImage> imagesOf(const JSONObject& message) {
    std::vector<TranscriptImage> out;
    const JSONArray* blocks = message.arr("content");
    if (!blocks) return out;
    // The index runs over all blocks, not just the images: in a message of text, image, image the
    // ids are "1" and "2".
    for (size_t i = 0; i < blocks->size(); ++i) {
        const JSONObject* block = (*blocks)[i].dict();
        if (!block || block->strView("type") != std::optional<std::string_view>("image")) continue;
        const JSONObject* holder = block;
        std::optional<std::string_view> data = block->strView("data");
        std::optional<std::string_view> type = block->strView("mediaType");
        // The media type is taken from the same place as the data, so a flat "mediaType" is not
        // mixed with data found under "source".
        if (!data) {
            holder = block->dict("source");
            if (!holder) continue;
            data = holder->strView("data");
            type = holder->strView("media_type");
            if (!data) continue;
        }
        out.push_back(TranscriptImage{.id = std::to_string(i),
                                      .mediaType = type && !type->empty() ? std::string(*type) : "image/png",
                                      .base64 = std::string(*data)});
    }
    return out;
}

// The log's message objects, copied out so that they outlive the parsed log. The log is either a
// bare list or an object with "messages"; in the second case the object's other members go to
// `fileMeta`, where summaryOf() finds "origin" and "updated_at". List items that are not objects
// are dropped.
std::vector<JSONObject> messagesOf(const std::optional<JSONValue>& log, JSONObject& fileMeta) {
    std::vector<JSONObject> out;
    if (!log) return out;
    const JSONArray* list = log->array();
    if (const JSONObject* o = log->object()) {
        fileMeta = *o;
        // The messages are removed from the copy so that Loaded does not hold the whole log a
        // second time.
        fileMeta.erase("messages");
        list = o->arr("messages");
    }
    if (list)
        for (const JSONValue& m : *list)
            if (const JSONObject* o = m.object()) out.push_back(*o);
    return out;
}

// A title that only repeats the start of the first prompt (or that the prompt starts with) is none.
bool titleEchoesPrompt(std::string_view title, const std::optional<std::string>& prompt) {
    if (!prompt) return false;
    // Both texts are put on one line under the same limit before they are compared, so line breaks
    // in the prompt do not hide a match.
    std::string t = TextClean::oneLine(title, 400);
    if (t.ends_with("…")) t.erase(t.size() - std::string_view("…").size());
    if (t.ends_with("...")) t.erase(t.size() - 3);
    t = std::string(TextClean::trim(t));
    const std::string p = TextClean::oneLine(*prompt, 400);
    // With the prompt "Fix the login page", the title "Fix the login…" loses its ellipsis and
    // matches as a start of it. A title that was only an ellipsis is empty by now and counts as an
    // echo too.
    return t.empty() || p.starts_with(t) || t.starts_with(p);
}

// A missing source is looked up as the empty text and so reads "CLI", while a name outside the
// table reads "SDK". Case does not matter.
std::string sourceLabel(const std::optional<std::string>& source) {
    static const std::pair<std::string_view, std::string_view> labels[] = {
        {"", "CLI"},           {"cli", "CLI"}, {"vscode", "VS Code"}, {"jetbrains", "JetBrains"}, {"desktop", "Desktop"},
        {"kanban", "Kanban"}, {"web", "Web"}, {"subagent", "Subagent"}};
    const std::string key = source ? asciiLowercased(*source) : std::string();
    for (const auto& [raw, label] : labels)
        if (key == raw) return std::string(label);
    return "SDK";
}

// Folds the loaded events and the manifest into one summary. The order matters: the events go in
// first, then the manifest fills in what they left open (first prompt, usage), and finish() runs
// before the fields set directly on the summary. None is returned just for a sub-agent whose log
// showed nothing.
std::optional<SessionSummary> summaryOf(const File& file, const Loaded& loaded) {
    const JSONObject manifest = loaded.manifest.value_or(JSONObject{});
    const JSONObject* metadataPtr = manifest.dict("metadata");
    const JSONObject metadata = metadataPtr ? *metadataPtr : JSONObject{};
    std::optional<std::string> cwd = manifest.nonEmpty("cwd");
    if (!cwd) cwd = manifest.nonEmpty("workspace_root");
    const std::optional<std::string> model = manifest.nonEmpty("model");

    TesselSummaryBuilder b(model);
    bool replied = false;
    for (const TesselEvent& e : loaded.events) {
        b.ingest(e);
        replied = replied || e.kind != TesselEvent::Kind::user;
    }
    // This test comes before the manifest's prompt is used: the manifest is the parent's, so its
    // prompt must not make an empty sub-agent look like one that ran.
    if (file.parentID && !b.firstTs && !b.firstPrompt && !replied) return std::nullopt;
    if (!b.firstPrompt)
        if (std::optional<std::string> prompt = manifest.str("prompt")) b.firstPrompt = trimmedNonEmpty(cleanPrompt(*prompt));

    // The session's own totals stand in for replies that carried none.
    const std::optional<double> ended = isoOf(manifest, "ended_at");
    // load() sets messageUsage as soon as one reply has metrics. The totals are then left out,
    // because adding them to the replies' own figures would count the same tokens twice.
    if (!loaded.messageUsage) {
        const JSONObject* usage = metadata.dict("usage");
        if (!usage) usage = metadata.dict("aggregateUsage");
        std::optional<double> cost = usage ? usage->double_("totalCost") : std::nullopt;
        if (!cost) cost = metadata.double_("totalCost");
        // Totals carry no time of their own, so they are booked at the last event, or at the
        // session's end when no event had a time.
        const std::optional<double> at = b.lastTs ? b.lastTs : ended;
        if (usage) b.usage.add(tokens(*usage), model, at, cost, false);
        else if (cost && *cost > 0) b.usage.add(TokenUsage::zero, model, at, cost, false);
    }

    // The manifest is the main path and the log its related file; fileOf() reads them back from
    // these places, so the two must change together.
    SessionSummary s(AgentID::cline, file.nativeID,
                     StorageRef::file(file.manifest, file.messages ? std::vector<std::string>{*file.messages}
                                                                   : std::vector<std::string>{}));
    std::optional<std::string> title;
    // A sub-agent gets no title here, since the one in the shared manifest belongs to its parent.
    if (!file.parentID)
        if (std::optional<std::string> t = metadata.str("title"))
            if (std::optional<std::string> clean = trimmedNonEmpty(cleanPrompt(*t)); clean && !titleEchoesPrompt(*clean, b.firstPrompt))
                title = clean;
    WholeFileSession::Facts facts{file.nativeID, title, cwd, {}, {}};
    if (std::optional<double> started = isoOf(manifest, "started_at")) facts.earliest.push_back(*started);
    if (b.firstTs) facts.earliest.push_back(*b.firstTs);
    for (const std::optional<double>& t : {b.lastTs, ended, isoOf(loaded.fileMeta, "updated_at")})
        if (t) facts.latest.push_back(*t);
    // A session with a start but no later time, such as one without a log or an end, takes its
    // earliest known time as its latest as well.
    if (facts.latest.empty() && !facts.earliest.empty())
        facts.latest.push_back(*std::min_element(facts.earliest.begin(), facts.earliest.end()));
    WholeFileSession::finish(s, b, facts);

    if (const JSONObject* git = metadata.dict("git")) {
        // Git gives "HEAD" in place of a branch name for a detached checkout, so it is not taken
        // as a branch.
        if (std::optional<std::string> branch = git->nonEmpty("branch"); branch && *branch != "HEAD") s.gitBranch = branch;
        s.gitRepo = git->nonEmpty("url");
    }
    if (file.parentID) {
        s.parentID = file.parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
        const JSONObject* origin = loaded.fileMeta.dict("origin");
        std::optional<std::string> name = origin ? origin->nonEmpty("subagent") : std::nullopt;
        // The id is "<parent>__<name>", so skipping the parent's length plus 2 leaves the name:
        // "s1__a" under "s1" gives "a".
        s.extras["Subagent"] = name.value_or(file.nativeID.substr(file.parentID->size() + 2));
    } else {
        const std::string source = asciiLowercased(manifest.str("source").value_or(""));
        s.source = sourceLabel(source);
        // Only an explicit "interactive": false marks the session as programmatic; a manifest
        // without that member is judged by its source alone.
        s.isProgrammatic = source == "subagent" || source == "core" || source == "api" ||
                           manifest.bool_("interactive") == std::optional<bool>(false);
        if (std::optional<std::string> status = manifest.nonEmpty("status")) {
            s.agentStatus = status;
            s.extras["Status"] = *status;
        }
    }
    if (std::optional<std::string> provider = manifest.nonEmpty("provider")) s.extras["Provider"] = *provider;
    if (std::optional<std::string> team = manifest.nonEmpty("team_name")) s.extras["Team"] = *team;
    if (const JSONObject* origin = loaded.fileMeta.dict("origin")) s.agentVersion = origin->nonEmpty("version");
    if (file.messages)
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(*file.messages)) s.sizeBytes += fp->size;
    return s;
}

// Uses stat, not lstat, so a link to a regular file counts as one. Anything that cannot be
// examined does not.
bool isRegular(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path with links and ".." resolved, or none when it does not resolve, as for a file that does
// not exist. realpath allocates the text it returns, so it is copied and then freed.
std::optional<std::string> realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    ::free(resolved);
    return out;
}

// "<size>|<mtime ms>|<inode>", or "-" when the stat failed. With `recent`, followed by its unique mark
// when the file was written within its window: a key with it matches no other, so that what was read
// under it (the session, the memos of the manifest's log) is read again.
std::string stamp(const WatchedStats::Status& found, const RecentWrites* recent = nullptr) {
    if (found.error != 0) return "-";
    return recent ? recent->shortStamp(found.status) : FileFingerprint::of(found.status).shortText();
}

// Goes through the overload above so that a stamp taken straight from the disk has the same form
// as one from the pass's stats.
std::string stamp(const std::string& path, const RecentWrites* recent = nullptr) {
    WatchedStats::Status found;
    if (::stat(path.c_str(), &found.status) == 0) found.error = 0;
    return stamp(found, recent);
}

// The log a manifest names in "messages_path", taken only when it is a regular file inside the
// sessions folder: the manifest is another program's file, and the path must not lead a scan to
// read anything else on the disk.
std::optional<std::string> checkedLog(const std::string& named, const std::string& folder) {
    const std::optional<std::string> real = realPath(named), root = realPath(folder);
    // Both sides are resolved before they are compared, so a link or ".." cannot lead out of the
    // folder unnoticed. The added "/" matters: without it "/d/sessions-old/x" would pass as being
    // inside "/d/sessions".
    if (!real || !root || !real->starts_with(*root + "/") || !isRegular(*real)) return std::nullopt;
    return real;
}

// None both for a manifest that cannot be read and for one that names no log; namedLog() treats
// the two alike.
std::optional<std::string> messagesPath(const std::string& manifest) {
    const std::optional<JSONObject> o = FS::readJSONObject(manifest);
    return o ? o->nonEmpty("messages_path") : std::nullopt;
}

// A log with the stamp taken along with it. The "-" default is what fingerprint() writes for a
// session without a log, so both ways lead to the same text.
struct NamedLog {
    std::optional<std::string> path;
    std::string stamp = "-";
};

// The same, with its stamp. A rescan of unchanged sessions reads no manifest: its "messages_path"
// is kept by the manifest's stamp, and the check of where it leads by the stamps of the manifest
// and of the file it names (stat'ed with links followed, so the same file the check resolves).
NamedLog namedLog(const std::string& manifest, const std::string& manifestStamp, const std::string& folder,
                  const RecentWrites& recent) {
    static MemoCache<std::optional<std::string>> named(4096), checked(4096);
    const bool stamped = manifestStamp != "-";  // else read afresh: there is no stamp to keep it by
    const std::optional<std::string> path = stamped ? named.get(MemoKey::of(manifest).with(manifestStamp), [&] {
        return messagesPath(manifest);
    }) : messagesPath(manifest);
    if (!path) return {};
    // Stamped before the check because the stamp is part of the check's key: when a named file
    // that was missing appears, "-" turns into a real stamp and the check runs again instead of
    // repeating its old refusal.
    const std::string logStamp = stamp(*path, &recent);
    const MemoKey key = MemoKey::of(*path).with(logStamp).with(manifest).with(manifestStamp).with(folder);
    NamedLog out;
    out.path = stamped ? checked.get(key, [&] { return checkedLog(*path, folder); }) : checkedLog(*path, folder);
    // A refused path leaves the stamp at "-", so changes to a file outside the folder do not
    // change the session's fingerprint.
    if (out.path) out.stamp = logStamp;
    return out;
}

// "s1|<manifest>|<log>" from their stamps; see fingerprint().
std::optional<std::string> fingerprintOf(const File& file, const std::string& manifestStamp, const std::string& logStamp) {
    // A manifest that is there but cannot be examined (a link loop) is read, and said, by the parse.
    if (manifestStamp == "-") return FS::present(file.manifest) ? std::optional<std::string>("s1|unexamined") : std::nullopt;
    // For a manifest of 120 bytes with time 5000 and inode 42 and no log, this is
    // "s1|120|5000|42|-". Each half changes when its file does, so a change to either gives a new
    // fingerprint.
    return "s1|" + manifestStamp + "|" + logStamp;
}

// The session in the folder `name` below the sessions folder, and its sub-agents, stamped from the
// stats the pass keeps: nothing when the folder holds no "<name>.json".
std::vector<File> sessionFiles(const WatchedPass& pass, const std::string& name, const RecentWrites& recent) {
    std::vector<File> out;
    WatchedStats::Folder* in = nullptr;
    const FS::Listing listed = pass.folder(pass.top(), name, name, &in);
    const std::string manifestName = name + ".json", log = name + std::string(kLogSuffix);
    bool hasManifest = false, hasLog = false;
    // The whole listing is looked through first because its order is not relied on: the log may be
    // listed before the manifest.
    for (const FS::Entry& e : *listed) {
        hasManifest = hasManifest || e.name == manifestName;
        hasLog = hasLog || e.name == log;
    }
    if (!hasManifest) return out;
    const std::string dir = pass.path() + "/" + name;
    auto stampOf = [&](const std::string& item) { return stamp(pass.stat(in, item, name + "/" + item), &recent); };
    const std::string manifestStamp = stampOf(manifestName);
    File session{name, dir, dir + "/" + manifestName, std::nullopt, std::nullopt, std::nullopt};
    // A log beside the manifest under the expected name wins; the manifest's "messages_path" is
    // looked at only when there is none.
    if (hasLog) {
        session.messages = dir + "/" + log;
        session.stamp = fingerprintOf(session, manifestStamp, stampOf(log));
    } else {
        NamedLog named = namedLog(session.manifest, manifestStamp, pass.path(), recent);
        session.messages = std::move(named.path);
        session.stamp = fingerprintOf(session, manifestStamp, named.stamp);
    }
    out.push_back(session);
    for (const FS::Entry& e : *listed) {
        const std::string& n = e.name;
        // The session's own log was handled above and must not come back as a sub-agent of itself.
        if (!n.ends_with(kLogSuffix) || n == log || n.starts_with('.')) continue;
        // In the folder "s1", "a.messages.json" becomes "s1__a" with the parent "s1". The folder's
        // name in front keeps equally named sub-agents of different sessions apart.
        File sub{name + "__" + n.substr(0, n.size() - kLogSuffix.size()), dir, session.manifest, dir + "/" + n, name, std::nullopt};
        // The shared manifest's stamp is part of this fingerprint too, so a change to the manifest
        // also makes its sub-agents be read again.
        sub.stamp = fingerprintOf(sub, manifestStamp, stampOf(n));
        out.push_back(std::move(sub));
    }
    return out;
}

}  // namespace

// The environment variable names the sessions folder itself, so no "/sessions" is added to it.
std::string sessionsFolder(const ProviderContext& ctx) {
    if (std::optional<std::string> dir = ctx.envValue("CLINE_SESSION_DATA_DIR")) return PathDisplay::expand(*dir, ctx.home);
    return ClineStores::clineDataDir(ctx) + "/sessions";
}

// Lists the sessions and their sub-agents with their stamps. No log is opened here, and a manifest
// only when its log has to be looked up by "messages_path" and no memo answers.
std::vector<File> files(const ProviderContext& ctx, WatchedStats& stats) {
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::optional<WatchedPass> pass;
    const FS::Listing top = WatchedPass::open(sessionsFolder(ctx), stats, pass);
    // These are views into the names held by `top`, which must therefore live until the workers
    // are done.
    std::vector<std::string_view> names;
    for (const FS::Entry& e : *top)
        if (e.isDir && !e.name.starts_with('.') && !e.name.starts_with('_')) names.push_back(e.name);
    // Each session folder's listing and stats, on all cores, into a slot of its own.
    std::vector<std::vector<File>> found(names.size());
    WorkerPool::forEachIndex(names.size(), 32, [&](size_t i) { found[i] = sessionFiles(*pass, std::string(names[i]), recent); },
                             WorkerPool::foreground());
    std::vector<File> out;
    // Joined in the order of `names`, so the result does not depend on which worker finished
    // first.
    for (std::vector<File>& session : found) std::move(session.begin(), session.end(), std::back_inserter(out));
    return out;
}

std::optional<std::string> fingerprint(const File& file) {
    // Taken without RecentWrites: for a file written within the window this lacks the mark that
    // files() adds, and so the two texts differ.
    return fingerprintOf(file, stamp(file.manifest), file.messages ? stamp(*file.messages) : "-");
}

// Reads the manifest and the log and turns the messages into events in log order. Errors are
// stored in the result rather than ending the read, so a session whose log fails still has its
// manifest. Summary detail leaves out tool inputs, tool results and image data, which only a
// transcript needs.
Loaded load(const File& file, TesselDetail detail) {
    const bool full = detail == TesselDetail::full;
    Loaded out;
    if (std::optional<JSONValue> manifest = FS::readJSON(file.manifest, out.manifestError)) {
        if (JSONObject* o = manifest->object()) out.manifest = std::move(*o);
    }
    const std::optional<std::string> logPath = file.messages;
    if (!logPath) return out;
    const std::optional<JSONValue> log = FS::readJSON(*logPath, out.logError);
    // An empty list counts as a readable log; the problem is noted only for a file that exists but
    // holds neither form of message list.
    const bool listed = log && (log->array() || (log->object() && log->object()->arr("messages")));
    if (!listed && FS::exists(*logPath)) out.problem = "The session's message log could not be read.";
    const std::vector<JSONObject> messages = messagesOf(log, out.fileMeta);

    const std::optional<std::string> defaultModel = out.manifest ? out.manifest->nonEmpty("model") : std::nullopt;
    std::optional<std::string> cwd;
    if (out.manifest) {
        cwd = out.manifest->nonEmpty("cwd");
        if (!cwd) cwd = out.manifest->nonEmpty("workspace_root");
    }
    // Holds positions instead of pointers, since the events move in memory as the list grows. If
    // an id occurs twice, the later call takes it over.
    std::unordered_map<std::string, size_t> calls;  // tool-call id -> event
    size_t prompts = 0;
    for (const JSONObject& m : messages) {
        const std::optional<std::string_view> role = m.strView("role");
        const std::optional<double> at = timeOf(m.find("ts"));
        const std::vector<const JSONObject*> blocks = m.dicts("content");
        if (role == "user") {
            int64_t images = 0;
            for (const JSONObject* block : blocks) {
                if (block->strView("type") == std::optional<std::string_view>("image")) ++images;
                std::optional<std::string> id = toolResultID(*block);
                auto it = id ? calls.find(*id) : calls.end();
                // A result goes onto the event of its call, not into one of its own. One whose
                // call has not been seen is passed over, and so are blocks that are no results.
                if (it == calls.end()) continue;
                TesselEvent& call = out.events[it->second];
                call.toolStatus = block->bool_("is_error").value_or(false) ? TesselEvent::ToolStatus::error
                                                                           : TesselEvent::ToolStatus::done;
                if (full) {
                    // The result's value is looked for under three names, and the first one
                    // present wins even if it is null or empty.
                    const JSONValue* value = block->find("content");
                    if (!value) value = block->find("output");
                    if (!value) value = block->find("result");
                    call.toolResult = resultText(value);
                }
            }
            // The event's count includes image blocks without data, while the map holds only those
            // with data: of two blocks, one lacking data, the count is 2 and one image is kept.
            if (full && images > 0)
                if (std::vector<TranscriptImage> found = imagesOf(m); !found.empty()) out.images[prompts] = std::move(found);
            // Every user message adds exactly one user event, even when it held nothing but tool
            // results. That keeps this counter equal to the number of user events before the next
            // prompt, which is the key transcript() looks images up by.
            ++prompts;
            out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::user, .text = promptText(m), .at = at, .images = images});
        } else if (role == "assistant") {
            const JSONObject* info = m.dict("modelInfo");
            std::optional<std::string> model = info ? info->nonEmpty("id") : std::nullopt;
            if (!model) model = defaultModel;
            // Remembers where this reply's events start, so that its usage can be put on the first
            // of them below.
            const size_t first = out.events.size();
            if (std::optional<std::string> text = trimmedNonEmpty(m.str("content").value_or("")))
                out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = *text, .at = at, .model = model});
            for (const JSONObject* block : blocks) {
                const std::optional<std::string_view> type = block->strView("type");
                if (std::optional<ToolUse> use = toolUse(*block)) {
                    TesselEvent e{.kind = TesselEvent::Kind::tool, .at = at, .model = model, .toolName = use->name, .toolID = use->id};
                    // The call stays pending unless a later user message brings its result.
                    e.toolStatus = TesselEvent::ToolStatus::pending;
                    // Must come before the arguments are moved into the event further down.
                    std::vector<TesselFileOp> ops = ClineFormat::ops(use->name, use->input);
                    ClineFormat::apply(ops, cwd, detail);
                    if (!ops.empty()) {
                        // The event has one main file and a list for the rest: three operations
                        // give one in `file` and two in `moreFiles`.
                        e.file = std::move(ops.front());
                        e.moreFiles.assign(std::make_move_iterator(ops.begin() + 1), std::make_move_iterator(ops.end()));
                    }
                    if (full) {
                        e.toolInput = TesselRender::pretty(use->input, TesselRender::argumentClip);
                        e.toolArgs = std::move(use->input);
                    }
                    if (e.toolID) calls[*e.toolID] = out.events.size();
                    out.events.push_back(std::move(e));
                } else if (type == "text") {
                    if (std::optional<std::string> text = trimmedNonEmpty(block->str("text").value_or("")))
                        out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = *text, .at = at, .model = model});
                } else if (type == "thinking") {
                    if (std::optional<std::string> text = trimmedNonEmpty(block->str("thinking").value_or("")))
                        out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = *text, .at = at, .model = model});
                } else if (type == "redacted_thinking") {
                    out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = "(Thinking redacted by the model)",
                                                     .at = at, .model = model});
                }
            }
            if (const JSONObject* metrics = m.dict("metrics")) {
                out.messageUsage = true;
                // A reply that shows nothing still carries its usage, on an empty reply event.
                if (out.events.size() == first)
                    out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .at = at, .model = model});
                // The usage goes on one event per reply. A reply of thinking, text and two calls
                // makes four events, and putting it on each would count it four times.
                out.events[first].tokens = tokens(*metrics);
            }
        }
    }
    return out;
}

// Takes the loaded session by value because the images are moved out of it as they are placed.
Transcript transcript(Loaded loaded) {
    // Only empty reply events are dropped. User events must all stay, since the keys of the images
    // count them.
    std::erase_if(loaded.events, [](const TesselEvent& e) { return e.kind == TesselEvent::Kind::assistant && e.text.empty(); });
    std::vector<std::string> notes;
    if (loaded.problem) notes.push_back(*loaded.problem);
    return TesselRender::transcript(loaded.events, notes, [&](size_t prompt, int64_t item) {
        std::vector<TranscriptImage> images;
        if (auto it = loaded.images.find(prompt); it != loaded.images.end()) images = std::move(it->second);
        // The item's number makes the ids unique across the transcript, as block positions repeat
        // from message to message: block 1 of item 12 becomes "12-1".
        for (TranscriptImage& image : images) image.id = std::to_string(item) + "-" + image.id;
        return images;
    });
}

// Makes the cache entry for one file at summary detail. When summaries from an earlier read exist,
// a read error other than a file being gone is reported as a failure, so that a passing error does
// not replace them with a poorer result. Without earlier summaries, what could be read is used.
// With no usable manifest there is no entry.
FileScanner::ParseOutcome parse(const File& file, const std::string& fingerprint, const CachedSource* previous) {
    Loaded loaded = load(file, TesselDetail::summary);
    const bool keeps = previous && !previous->summaries.empty();
    if (keeps && loaded.manifestError && !FS::gone(loaded.manifestError))
        return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(file.manifest, loaded.manifestError.message()));
    if (keeps && file.messages && loaded.logError && !FS::gone(loaded.logError))
        return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(*file.messages, loaded.logError.message()));
    if (!loaded.manifest) return std::nullopt;
    std::vector<SessionSummary> summaries;
    if (std::optional<SessionSummary> s = summaryOf(file, loaded)) summaries.push_back(std::move(*s));
    // An empty sub-agent is stored as an entry without summaries, which still records its
    // fingerprint.
    return CachedSource(file.key(), fingerprint, std::move(summaries));
}

// The reverse of the storage reference made in summaryOf(). The stamp stays unset, as load() does
// not use it.
File fileOf(const SessionSummary& summary) {
    File f;
    f.nativeID = summary.nativeID();
    f.manifest = summary.storage.path;
    f.dir = f.manifest.substr(0, f.manifest.rfind('/'));
    if (!summary.storage.related.empty()) f.messages = summary.storage.related.front();
    f.parentID = summary.parentID;
    return f;
}

// Splits the input into fresh and cached tokens. An input at least as large as the cached counts
// is taken to include them: 1000 with 700 read and 200 written leaves 100. A smaller one is taken
// to exclude them, so 100 beside 900 cached stays 100. The result is never negative.
TokenUsage tokens(const JSONObject& usage) {
    TokenUsage u;
    u.cacheRead = count(usage, "cacheReadTokens");
    u.cacheWrite = count(usage, "cacheWriteTokens");
    int64_t input = count(usage, "inputTokens");
    // Each count may be close to 9e18, so a plain sum of two could overflow.
    const int64_t cached = saturatingAdd(u.cacheRead, u.cacheWrite);
    if (cached > 0 && input >= cached) input -= cached;
    u.input = input;
    u.output = count(usage, "outputTokens");
    return u;
}

// The user's own words without the blocks put around them. The blocks are removed first, then the
// input is unwrapped, and trimming comes last because both steps can leave blanks at the ends.
std::string cleanPrompt(std::string_view text) {
    std::string out(text);
    removeBlocks(out, "environment_details");
    removeBlocks(out, "mode_notice");
    return std::string(TextClean::trim(userInput(std::move(out))));
}

// Whether the session's process still runs. The manifest is read afresh, as the summary may be
// older than its state. Everything in doubt counts as closed: no readable manifest, another
// status, no usable pid, or an unknown start time.
bool isOpen(const SessionSummary& summary) {
    // The shared manifest tells of the parent's process, so it says nothing about a sub-agent.
    if (summary.parentID) return false;
    const std::optional<JSONObject> manifest = FS::readJSONObject(summary.storage.path);
    if (!manifest) return false;
    const std::optional<std::string_view> status = manifest->strView("status");
    if (status != "running" && status != "idle" && status != "pending") return false;
    const std::optional<int64_t> pid = manifest->int_("pid");
    // Zero and negative numbers address process groups in kill(), and one above INT_MAX would be
    // changed by the cast to another pid.
    if (!pid || *pid < 1 || *pid > INT_MAX) return false;
    // Signal 0 only asks whether the process exists. EPERM means that it does but belongs to
    // another user.
    if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno != EPERM) return false;
    // A process started after the manifest was last written is another one that got the pid.
    const std::optional<double> started = ProcessProbe::startTime(static_cast<int32_t>(*pid));
    const std::optional<FileFingerprint> written = FileFingerprint::of(summary.storage.path);
    // The 1 allows for rounding between the two clocks: with the manifest written at 100, a start
    // at 100.8 still counts as the same process, one at 102 does not.
    return started && written && *started <= written->mtime() + 1;
}

}  // namespace ludrel::ClineSDK

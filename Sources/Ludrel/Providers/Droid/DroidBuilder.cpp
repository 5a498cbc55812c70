/*
 * Turns one session log, fed line by line, into a SessionSummary. Each record updates running
 * state: the open turn, the tool calls still waiting for a result, and the bytes of context so
 * far. Token totals come from the settings file beside the log, not from the log's records, so
 * each timed reply leaves a weight in its time slot and summary splits the totals by those
 * weights. Lines must arrive in file order, since context size, turns and open calls depend on
 * what came before. The state can be archived between lines and ingestion resumed later.
 */
#include "Ludrel/Providers/Droid/DroidBuilder.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// A non-finite time is dropped here, so the comparisons and slot arithmetic below never meet a NaN
// or an infinity.
std::optional<double> stampOf(const JSONView& v) {
    auto t = DateParse::any(DateParse::value(v));
    if (t && !std::isfinite(*t)) t.reset();
    return t;
}

// Keeps the later of the two, so a record stamped out of order cannot pull a turn's end backwards.
std::optional<double> later(std::optional<double> a, double b) { return a && *a > b ? *a : b; }

}  // namespace

// The session id starts as the file name without its last extension: "/s/ab.c.jsonl" gives "ab.c".
// A name whose only dot comes first is kept whole. A session_start record with an id replaces it.
DroidBuilder::DroidBuilder(std::string p, std::string factory) : path(std::move(p)), factoryDir(std::move(factory)) {
    std::string_view name = path;
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    sessionID = std::string(name);
}

// A line that does not parse is still passed on as an empty view, so its length counts towards the
// context.
void DroidBuilder::ingest(std::string_view line) {
    auto r = JSONLine::parse(line, false);
    record(r ? *r : JSONView(), static_cast<int64_t>(line.size()));
}

void DroidBuilder::ingestPadded(std::string_view line) {
    auto r = JSONLine::parse(line, true);
    record(r ? *r : JSONView(), static_cast<int64_t>(line.size()));
}

// Applies one record of `length` bytes. The order inside matters: recognition first, then the
// times, then the context size, then the part for the record's type.
void DroidBuilder::record(JSONView r, int64_t length) {
    auto [type, timestamp, message] = r.members({"type", "timestamp", "message"});
    const std::optional<std::string_view> T = r.isObject() ? type.strView() : std::nullopt;
    if (!T) {
        contextBytes = saturatingAdd(contextBytes, length);
        return;
    }
    // Decided once, by the first record that has a type, and never revised. If that record is
    // neither a session_start nor a proper message, every later typed record is ignored and
    // summary returns nothing.
    if (!recognized) recognized = *T == "session_start" || (*T == "message" && message.isObject());
    if (!*recognized) return;

    const std::optional<double> at = stampOf(timestamp);
    touch(at);
    // Taken before this record is added: an assistant reply is weighed by the context that
    // preceded it, not by its own bytes.
    const int64_t before = contextBytes;
    contextBytes = saturatingAdd(contextBytes, length);

    if (*T == "session_start") {
        if (auto id = r.nonEmpty("id")) sessionID = std::move(*id);
        if (auto t = r.nonEmpty("sessionTitle")) title = std::move(t);
        else if (auto t2 = r.nonEmpty("title")) title = std::move(t2);
        if (auto c = r.nonEmpty("cwd")) cwd = std::move(c);
        // A version that is not a string is kept as its compact JSON text, so the number 3 becomes
        // "3".
        if (JSONView v = r.find("version")) {
            if (auto s = v.str()) version = std::move(s);
            else if (auto loose = v.loose()) version = JSONText::compact(*loose);
        }
    } else if (*T == "compaction_state") {
        compactions = saturatingAdd<int64_t>(compactions, 1);
        // After a compaction the context is this record alone: with 90000 bytes before it and a
        // record of 2000, the next reply is weighed by about 2000.
        contextBytes = length;
    } else if (*T == "message") {
        if (!message.isObject()) return;
        auto [role, content] = message.members({"role", "content"});
        const std::string_view R = role.strView().value_or("");
        if (R == "user") user(content, at);
        else if (R == "assistant") assistant(content, at, before, length);
    }
}

// A user record can be a real prompt, a carrier of tool results, or both. Only a real prompt, or
// one with an image, closes the old turn and opens a new one.
void DroidBuilder::user(JSONView content, std::optional<double> at) {
    std::string text;
    bool first = true, toolResult = false;
    int64_t images = 0;
    DroidFormat::eachBlock(content, [&](const JSONView& block) {
        const std::string_view type = block.strView("type").value_or("");
        if (type == "text") {
            if (!first) text += '\n';
            text += block.strView("text").value_or("");
            first = false;
        } else if (type == "image") {
            ++images;
        } else if (type == "tool_result") {
            std::optional<std::string_view> id = block.strView("tool_use_id");
            if (!id) id = block.strView("toolUseId");
            // An id that is not in the set is taken to be one of the calls that did not fit, so
            // the overflow count goes down instead, never below zero.
            if (id && pending.erase(std::string(*id)) == 0 && pendingBeyond > 0) --pendingBeyond;
            JSONView err = block.find("is_error");
            if (!err) err = block.find("isError");
            if (err.flag()) noteToolError();
            toolResult = true;
        }
    });
    // Reminders are cut before the text is judged, so a message made only of them is no prompt.
    // The model they name is kept, the latest one winning, for when the settings name none.
    auto [stripped, model] = DroidFormat::stripReminders(text);
    if (model) reminderModel = std::move(model);
    // Tool results extend the running turn without starting one. This path leaves endedOnAssistant
    // as it was.
    if (images == 0 && !PromptFilter::isReal(stripped)) {
        if (toolResult && at) turnLast = later(turnLast, *at);
        return;
    }
    // Must come before turnStart is set, since it measures the previous turn from the old start.
    closeTurn();
    notePrompt(stripped, at);
    turnStart = at;
    endedOnAssistant = false;
}

// `before` is the context size ahead of this reply and `length` the reply's own size. They stand
// in for input and output tokens when the totals are shared out.
void DroidBuilder::assistant(JSONView content, std::optional<double> at, int64_t before, int64_t length) {
    noteMessage();
    if (at) {
        turnLast = later(turnLast, *at);
        DroidWeight& w = weights[Slot::of(*at)];
        // Each timed reply weighs at least 1, so a slot with a reply never has zero weight, even
        // when the reply is the first record. Replies without a time add no weight.
        w.context = saturatingAdd(w.context, std::max<int64_t>(before, 1));
        w.output = saturatingAdd(w.output, std::max<int64_t>(length, 1));
        w.replies = w.replies < INT32_MAX ? w.replies + 1 : w.replies;
    }
    bool hasText = false;
    DroidFormat::eachBlock(content, [&](const JSONView& block) {
        const std::string_view type = block.strView("type").value_or("");
        if (type == "text") {
            if (auto t = block.strView("text"); t && !TextClean::trim(*t).empty()) hasText = true;
        } else if (type == "tool_use") {
            const std::string name(block.strView("name").value_or("tool"));
            noteTool(name);
            // A call without an id is counted as a tool use but never as open, since no result
            // could be matched to it.
            if (auto id = block.str("id")) openCall(std::move(*id));
            if (DroidFormat::searchTools().count(name)) noteWebSearches();
            if (DroidFormat::fetchTools().count(name)) noteWebFetches();
            if (DroidFormat::writeTools().count(name)) {
                const std::optional<JSONValue> input = block.find("input").loose();
                // Relative paths are resolved against the folder known so far, so a session_start
                // must come before the writes it applies to.
                for (const std::string& p : DroidFormat::writtenPaths(name, input ? &*input : nullptr))
                    noteFile(CodexTools::resolve(p, cwd));
            }
        }
    });
    // Needs visible text and no unanswered call, including calls left open by earlier replies.
    endedOnAssistant = hasText && !hasOpenCalls();
}

// The set holds at most pendingCap ids, which bounds memory and the archive; further calls are
// only counted. An id already in the set is not counted a second time.
void DroidBuilder::openCall(std::string id) {
    if (pending.size() < pendingCap) pending.insert(std::move(id));
    else if (!pending.count(id)) pendingBeyond = saturatingAdd<int64_t>(pendingBeyond, 1);
}

// Adds the span from the prompt to the last activity, cut at turnSpanCap. A turn with no start, or
// with no later activity, adds nothing. Both ends are cleared, so a second call has no effect.
void DroidBuilder::closeTurn() {
    if (turnStart && turnLast && *turnLast > *turnStart)
        activity.addSpan(*turnStart, std::min(*turnStart + turnSpanCap, *turnLast));
    turnStart.reset();
    turnLast.reset();
}

// Splits `total` by weight without losing a unit, by rounding the running sum down and taking
// differences. A total of 10 over weights 1, 1, 1 gives running sums 3, 6, 10 and so shares 3, 3,
// 4. A total or weight sum that is not positive gives all zeros.
std::vector<int64_t> DroidBuilder::apportion(int64_t total, const std::vector<int64_t>& weights) {
    std::vector<int64_t> out(weights.size(), 0);
    if (weights.empty()) return out;
    int64_t sum = 0;
    for (int64_t w : weights) sum = saturatingAdd(sum, w);
    if (sum <= 0 || total <= 0) return out;
    int64_t cum = 0, prev = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        cum = saturatingAdd(cum, weights[i]);
        // The last running sum is the total itself, so floating-point rounding cannot make the
        // shares miss it.
        const int64_t h = i + 1 == weights.size()
                              ? total
                              : static_cast<int64_t>(std::floor(static_cast<double>(cum) / static_cast<double>(sum) *
                                                                static_cast<double>(total)));
        out[i] = h - prev;
        prev = h;
    }
    return out;
}

// "/s/ab.jsonl" becomes "/s/ab.settings.json"; a path without that ending just gets the suffix
// appended.
std::string DroidBuilder::settingsPath(std::string_view logPath) {
    std::string_view base = logPath;
    if (base.ends_with(".jsonl")) base.remove_suffix(6);
    return std::string(base) + ".settings.json";
}

// Recovers the working folder from the name of the log's parent folder, where "/" was written as
// "-". For "-home-my-app", if "/home" exists but "/home/my" does not, the walk keeps the second
// hyphen and returns "/home/my-app", provided that folder exists.
std::optional<std::string> DroidBuilder::folderFromName(std::string_view logPath) {
    const size_t slash = logPath.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view folder = logPath.substr(0, slash);
    if (size_t s = folder.rfind('/'); s != std::string_view::npos) folder.remove_prefix(s + 1);
    if (folder.size() < 2 || folder.front() != '-') return std::nullopt;
    std::vector<std::string_view> parts;
    for (std::string_view rest = folder.substr(1);;) {
        const size_t dash = rest.find('-');
        parts.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    // Each "-" is tried as "/" while the folder so far exists, then kept as a hyphen; the first
    // existing folder wins, so the plain decoding is taken whenever it exists. The look-ups are
    // bounded: a name with many hyphens under many existing folders gives up rather than stall.
    int lookups = 512;
    auto isDir = [&](const std::string& p) { return lookups-- > 0 && FS::isDir(p); };
    std::function<std::optional<std::string>(size_t, const std::string&)> walk =
        [&](size_t i, const std::string& sofar) -> std::optional<std::string> {
        // All parts are used up: the path counts only if it exists, so a guess that is not on disk
        // is never returned.
        if (i == parts.size()) return isDir(sofar) ? std::optional(sofar) : std::nullopt;
        if (lookups <= 0) return std::nullopt;
        // Only an existing folder can have a child, so a missing prefix is extended by hyphen
        // alone, which prunes most of the search.
        if (isDir(sofar))
            if (auto found = walk(i + 1, sofar + "/" + std::string(parts[i]))) return found;
        return walk(i + 1, sofar + "-" + std::string(parts[i]));
    };
    return walk(1, "/" + std::string(parts[0]));
}

// Settings handed in beforehand replace the file's content, but the modification time still comes
// from the file on disk.
std::optional<SessionSummary> DroidBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    const std::string settingsFile = settingsPath(path);
    std::optional<double> settingsMtime;
    if (auto fp = FileFingerprint::of(settingsFile)) settingsMtime = static_cast<double>(fp->mtimeMs) / 1000.0;
    return summary(givenSettings ? *givenSettings : DroidFormat::settings(settingsFile), settingsMtime, fileSize, fileMtime);
}

// Reads back from a finished summary the settings it was built with. It relies on the exact extras
// keys that summary writes, so the two must change together.
DroidFormat::Settings DroidBuilder::settingsOf(const SessionSummary& summary) {
    auto extra = [&](const char* name) -> std::optional<std::string> {
        auto it = summary.extras.find(name);
        return it == summary.extras.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    DroidFormat::Settings out;
    out.model = extra("Model");
    out.provider = extra("Provider");
    out.reasoningEffort = extra("Reasoning");
    // The slots' shares add up to the totals, so the session's tokens are what the file recorded.
    if (!summary.extras.count("Tokens")) out.usage = summary.tokens;
    return out;
}

std::optional<SessionSummary> DroidBuilder::summary(const std::optional<DroidFormat::Settings>& settings,
                                                    std::optional<double> settingsMtime, int64_t fileSize,
                                                    std::optional<double> fileMtime) const {
    // A recognized log with no prompt or reply still yields a session if it has a title.
    if (recognized != true || (promptCount == 0 && messageCount == 0 && !title)) return std::nullopt;
    const std::optional<std::string> dir = cwd ? cwd : folderFromName(path);
    // Sessions whose folder is the factory folder itself are left out. Both paths are normalized
    // so that two spellings of one folder match.
    if (dir && !factoryDir.empty() && FS::isDir(*dir) && ProcessProbe::normalize(*dir) == ProcessProbe::normalize(factoryDir))
        return std::nullopt;

    // Works on a copy: the open turn is closed there so that its time counts, while this builder
    // keeps it open and can go on ingesting.
    DroidBuilder b = *this;
    b.closeTurn();
    std::optional<std::string> model = DroidFormat::modelName(settings ? settings->model : std::nullopt);
    if (!model) model = DroidFormat::modelName(reminderModel);
    const TokenUsage totals = settings && settings->usage ? *settings->usage : TokenUsage{};

    b.usage = UsageAccumulator();
    if (!weights.empty()) {
        std::vector<int64_t> ctx, out;
        for (const auto& [slot, w] : weights) {
            ctx.push_back(w.context);
            out.push_back(w.output);
        }
        // Input and cache tokens follow the context weights, output and reasoning the reply sizes.
        // With input 1000 and slot contexts 100 and 300, the slots get 250 and 750.
        const auto input = apportion(totals.input, ctx), read = apportion(totals.cacheRead, ctx),
                   write = apportion(totals.cacheWrite, ctx), output = apportion(totals.output, out),
                   reasoning = apportion(totals.reasoning, out);
        size_t i = 0;
        for (const auto& [slot, w] : weights) {
            // A slot is 900 seconds long and its usage is dated at its start, so slot 4 lands at
            // 3600.
            const double at = static_cast<double>(slot) * 900.0;
            TokenUsage u;
            u.input = input[i];
            u.output = output[i];
            u.cacheRead = read[i];
            u.cacheWrite = write[i];
            u.reasoning = reasoning[i];
            b.usage.add(u, model, at, std::nullopt, true);
            // The slot's tokens went in with one entry; its other replies follow as empty ones, so
            // three replies make three entries without raising the totals.
            for (int32_t extra = 1; extra < w.replies; ++extra) b.usage.add(TokenUsage{}, model, at, std::nullopt, true);
            ++i;
        }
    } else if (totals != TokenUsage{}) {
        // Without a timed reply there are no slots, so the whole total goes to the log's last
        // time, or else to the settings file's.
        b.usage.add(totals, model, lastTs ? lastTs : settingsMtime, std::nullopt, true);
    }

    std::vector<std::string> related;
    if (const std::string settingsFile = settingsPath(path); FS::exists(settingsFile)) related.push_back(settingsFile);
    SessionSummary s(AgentID::droid, sessionID, StorageRef::file(path, std::move(related)));
    s.createdAt = fileMtime;
    s.updatedAt = settingsMtime ? settingsMtime : fileMtime;
    b.apply(s);
    s.generatedTitle = title;
    s.cwd = dir;
    s.source = "CLI";
    s.agentVersion = version;
    s.sizeBytes = fileSize;
    s.pendingToolCall = hasOpenCalls();
    s.endedOnAssistant = endedOnAssistant;
    // Title, folder and id can change while records arrive, so they are added only here, to a
    // copy, and no outdated value stays searchable.
    SearchCorpus corpus = b.corpus;
    corpus.add(title);
    corpus.add(dir);
    corpus.add(sessionID);
    s.searchText = corpus.text();
    if (settings) {
        if (settings->provider) s.extras["Provider"] = *settings->provider;
        if (settings->reasoningEffort) s.extras["Reasoning"] = *settings->reasoningEffort;
        // The name is stored as the settings gave it, before modelName, so that settingsOf returns
        // the same value.
        if (settings->model) s.extras["Model"] = *settings->model;
    }
    if (compactions > 0) s.extras["Compactions"] = std::to_string(compactions);
    // More than a note for display: settingsOf takes this key to mean that no usage was recorded.
    if (!settings || !settings->usage) s.extras["Tokens"] = "Not recorded (no settings.json usage)";
    s.resolveTitle();
    return s;
}

// Makes a session from a settings file alone, with that file as its storage. Without usage, or
// with usage of zero, there is nothing to show and no session results.
std::optional<SessionSummary> DroidBuilder::settingsOnly(const std::string& settingsFile) {
    constexpr std::string_view suffix = ".settings.json";
    if (!settingsFile.ends_with(suffix)) return std::nullopt;
    const std::optional<DroidFormat::Settings> settings = DroidFormat::settings(settingsFile);
    if (!settings || !settings->usage || settings->usage->isZero()) return std::nullopt;
    const std::optional<FileFingerprint> fp = FileFingerprint::of(settingsFile);
    const std::optional<double> mtime = fp ? std::optional<double>(fp->mtime()) : std::nullopt;
    // The log's name is rebuilt only to derive the id and folder from it: "/s/ab.settings.json"
    // gives "/s/ab.jsonl" and the id "ab". The log is not opened.
    const std::string log = settingsFile.substr(0, settingsFile.size() - suffix.size()) + ".jsonl";
    DroidBuilder b(log, "");
    b.usage.add(*settings->usage, DroidFormat::modelName(settings->model), mtime, std::nullopt, true);
    SessionSummary s(AgentID::droid, b.sessionID, StorageRef::file(settingsFile));
    s.createdAt = mtime;
    s.updatedAt = mtime;
    b.apply(s);
    s.cwd = folderFromName(log);
    s.source = "CLI";
    s.sizeBytes = fp ? fp->size : 0;
    if (settings->provider) s.extras["Provider"] = *settings->provider;
    if (settings->reasoningEffort) s.extras["Reasoning"] = *settings->reasoningEffort;
    if (settings->model) s.extras["Model"] = *settings->model;
    s.extras["Transcript"] = "Not kept (settings file only)";
    SearchCorpus corpus;
    corpus.add(s.cwd);
    corpus.add(b.sessionID);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

// One routine both writes and reads the state, so a field added here is covered both ways.
// factoryDir and givenSettings are not archived and stay as the restoring builder has them.
void DroidBuilder::fields(Archive& ar) {
    SessionTally::fields(ar);
    ar("path", path);
    ar("sessionID", sessionID);
    ar("recognized", recognized);
    ar("title", title);
    ar("cwd", cwd);
    ar("version", version);
    ar("reminderModel", reminderModel);
    ar("compactions", compactions);
    ar("pending", pending);
    ar("pendingBeyond", pendingBeyond);
    ar("endedOnAssistant", endedOnAssistant);
    ar.date("turnStart", turnStart);
    ar.date("turnLast", turnLast);
    ar("contextBytes", contextBytes);
    // Slot after slot: the slot number, then its context, output and reply count.
    std::vector<int64_t> flat;
    if (!ar.reading())
        for (const auto& [slot, w] : weights) flat.insert(flat.end(), {slot, w.context, w.output, w.replies});
    ar("weights", flat);
    if (ar.reading()) {
        weights.clear();
        // Each slot takes four numbers, so eight make two slots; an incomplete group at the end is
        // dropped. The order must match the one written above.
        for (size_t i = 0; i + 3 < flat.size(); i += 4)
            weights[static_cast<int32_t>(flat[i])] = DroidWeight{flat[i + 1], flat[i + 2], static_cast<int32_t>(flat[i + 3])};
    }
}

}  // namespace ludrel

/*
 * Finds the conversation folders, decides by a change key which to read again, and reads them
 * either into summaries or, on request, into a transcript or a list of written files. A scan lists
 * the folders, stamps each one and lets FileScanner call parse, which feeds the partitions to a
 * CopilotJBBuilder; the builder in turn calls back inferProject for the project folder. Transcript
 * and artifacts do not use the builder: they walk the records again through eachRecord. All these
 * paths depend on partitions() for the reading order.
 */
#include "Ludrel/Providers/Copilot/CopilotJetBrains.h"

#include <algorithm>
#include <charconv>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Providers/Copilot/CopilotJBBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CopilotJetBrains {

namespace {

constexpr std::string_view kWhat = "the JetBrains agent's conversation";
constexpr std::string_view kPrefix = "partition-";
constexpr std::string_view kSuffix = ".jsonl";
// The common folder itself is the first try, so at most seven of its parents follow.
constexpr int kProjectTries = 8;

// The name must already have the prefix and suffix, as partitions() checks; a shorter one would
// make the length wrap around. "partition-12.jsonl" gives 12, while "partition-3a.jsonl" gives 0
// because the parse stops before the end, and so does a number too large for 64 bits.
int64_t number(std::string_view name) {
    std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // std::from_chars does not accept a leading plus sign.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? n : 0;
}

// "/a/b" gives "/a"; "/a", "/" and a name without a slash give "/", so climbing ends at the root.
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Empty parts are skipped: "/a//b/" gives "a" and "b". The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < path.size()) {
        const size_t slash = path.find('/', i);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > i) out.push_back(path.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// The records of every partition in order, the last unfinished line included. Throws the read error.
template <class Fn>
void eachRecord(const std::string& dir, Fn&& fn) {
    for (const std::string& partition : partitions(dir))
        JSONL::objects(partition, [&](JSONObject&& record) { fn(record); });
}

// The result refers into `record`, or to a shared empty object when "data" is absent or not an
// object, so callers can look up fields without a null check.
const JSONObject& dataOf(const JSONObject& record) {
    static const JSONObject none;
    const JSONObject* d = record.dict("data");
    return d ? *d : none;
}

}  // namespace

std::vector<std::string> conversationDirs(const ProviderContext& ctx) {
    std::vector<std::string> out;
    for (const std::string& root : CopilotCLI::roots(ctx)) {
        const std::string jb = root + "/jb";
        for (const FS::Entry& e : FS::entries(jb))
            if (!e.name.empty() && e.name.front() != '.' && FS::isDir(jb + "/" + e.name)) out.push_back(jb + "/" + e.name);
    }
    return out;
}

std::vector<std::string> partitions(const std::string& dir) {
    std::vector<std::pair<int64_t, std::string>> named;
    // The length test is what keeps the subtraction in number() from wrapping. The number is
    // worked out before the pair takes over the name, since std::move alone moves nothing.
    for (std::string& name : FS::children(dir))
        if (name.size() >= kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix))
            named.emplace_back(number(name), std::move(name));
    // Sorted by number because by name "partition-10" would come before "partition-2", and the
    // records would be folded out of order.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(named.size());
    for (auto& [n, name] : named) out.push_back(dir + "/" + name);
    return out;
}

std::optional<std::string> changeKey(const std::string& dir, const RecentWrites* recent) {
    const std::vector<std::string> files = partitions(dir);
    if (files.empty()) return std::nullopt;
    std::string key;
    bool fresh = false;
    for (const std::string& path : files) {
        const auto fp = FileFingerprint::of(path);
        // A partition that cannot be examined is left out of the key. If that holds for all of
        // them the key is an empty string, which is not the same as none.
        if (!fp) continue;
        fresh = fresh || (recent && recent->holdOf(*fp));
        if (!key.empty()) key += ',';
        // Cuts the folder and its slash off the path, leaving the file's name.
        key += path.substr(dir.size() + 1) + ":" + fp->shortText();
    }
    if (fresh) key += RecentWrites::uniqueMark();
    return key;
}

FileScanner::ParseOutcome parse(const std::string& dir, const std::string& fingerprint, const std::string& home,
                                const CachedSource* previous) {
    CopilotJBBuilder builder(dir);
    // Listed once, so the files read here and the related paths in the summary come from the same
    // listing.
    const std::vector<std::string> files = partitions(dir);
    int64_t size = 0;
    for (const std::string& path : files) {
        // Every partition is read again at each change: one no longer text keeps the conversation.
        if (auto kept = ReplacedText::keep(path, previous)) return std::move(*kept);
        try {
            const JSONL::ReadResult read = JSONL::forEachLine(path, 0, [&](std::string_view line) {
                builder.ingestPadded(line);
                return true;
            });
            // The last line, when it has no line break yet, goes through ingest, which does not
            // ask for readable bytes after it.
            if (read.trailing) builder.ingest(*read.trailing);
            // Only partitions that were read add to the size; one that vanished adds nothing.
            size += read.fileSize;
        } catch (const std::system_error& e) {
            // A partition removed since the listing is simply not there any more; any other error
            // keeps what the last scan read.
            if (LogScan::detail::gone(path, e)) continue;
            return FileScanner::ParseOutcome::failed(LogScan::detail::failure(kWhat, path, e));
        }
    }
    // A conversation with no prompt, reply or tool call still yields a source under its
    // fingerprint, with an empty list of summaries.
    std::vector<SessionSummary> summaries;
    if (auto s = builder.summary(files, size, home)) summaries.push_back(std::move(*s));
    return CachedSource(dir, fingerprint, std::move(summaries));
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::set<std::string>& excluding) {
    // Holding `excluding` by reference is fine because the predicate is used up before the other
    // overload returns.
    return scan(ctx, cache, [&](const std::string& id) { return excluding.contains(id); });
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::function<bool(const std::string& id)>& excluded) {
    // Exclusion goes by the folder's name, not by a "conversationId" that a record inside may
    // state, as no file has been read yet.
    std::vector<std::string> kept;
    for (std::string& dir : conversationDirs(ctx))
        if (!excluded(dir.substr(dir.find_last_of('/') + 1))) kept.push_back(std::move(dir));
    if (kept.empty()) return {};
    const std::string home = ctx.home;
    const RecentWrites recent = RecentWrites::now();  // before the stamps it judges
    std::vector<FileScanner::Examined> examined;
    examined.reserve(kept.size());
    for (const std::string& dir : kept) examined.push_back(FileScanner::examined(dir, changeKey(dir, &recent), cache));
    // The "jb" folders alone: the cache holds the command-line tool's and the editors' sources too,
    // which their own parts keep when their folders cannot be listed.
    std::vector<std::string> folders;
    for (const std::string& root : CopilotCLI::roots(ctx)) folders.push_back(root + "/jb");
    // `home` is captured by value, so the parse callback does not refer back to `ctx`.
    return FileScanner::scanExamined(std::move(examined), folders, cache, FileScanner::defaultConcurrency(),
                                     [home](const std::string& dir, const std::string& fp, const CachedSource* previous) {
                                         return parse(dir, fp, home, previous);
                                     });
}

std::optional<std::string> inferProject(const std::vector<std::string>& paths, const std::string& home) {
    std::optional<std::vector<std::string_view>> common;
    std::vector<std::string> folders;
    // Every folder is stored before the first view into one is taken below; growing the vector
    // later could leave those views dangling.
    folders.reserve(paths.size());
    for (const std::string& p : paths)
        if (p.starts_with('/')) folders.push_back(parentOf(p));
    if (folders.empty()) return std::nullopt;
    // Narrows to the shared leading components. "/w/app/src/a.c" and "/w/app/test/b.c" have the
    // folders "/w/app/src" and "/w/app/test", which leave "/w/app". Whole components are compared,
    // so "/w/app" and "/w/app2" share only "/w".
    for (const std::string& folder : folders) {
        std::vector<std::string_view> parts = components(folder);
        if (!common) {
            common = std::move(parts);
        } else {
            size_t n = 0;
            while (n < common->size() && n < parts.size() && (*common)[n] == parts[n]) ++n;
            common->resize(n);
        }
        // Also reached when a file lies directly in "/", whose folder has no components.
        if (common->empty()) return std::nullopt;
    }
    std::string candidate;
    for (std::string_view part : *common) (candidate += '/') += part;

    std::optional<std::string> answer;
    std::string folder = candidate;
    // Climbs from the common folder until one holds ".git". The test on the parent comes before
    // moving to it, so the home folder and "/" are not searched as parents.
    for (int tries = 0; tries < kProjectTries; ++tries) {
        if (FS::exists(folder + "/.git")) {
            answer = folder;
            break;
        }
        const std::string parent = parentOf(folder);
        if (parent == folder || parent == home || parent == "/") break;
        folder = parent;
    }
    // Without a repository the answer is the common folder itself, not the last parent tried.
    if (!answer) answer = candidate;
    // Still needed after the loop: the common folder can itself be the home folder, with or
    // without ".git".
    if (*answer == home || *answer == "/" || *answer == "/Users" || *answer == "/home" || *answer == "/root") return std::nullopt;
    return answer;
}

bool isJetBrainsSession(const SessionSummary& session) {
    return session.storage.kind == StorageRef::Kind::directory && session.storage.path.find("/jb/") != std::string::npos;
}

std::string resultText(const JSONObject& data) {
    if (const JSONObject* result = data.dict("result")) {
        if (const JSONArray* list = result->arr("result")) {
            // The optional tells "no value found" from "a value that is empty": the latter returns
            // an empty text and does not fall through to the error fields. Values "a" and "b" give
            // two lines.
            std::optional<std::string> joined;
            for (const JSONValue& v : *list)
                if (const JSONObject* o = v.object())
                    if (auto text = o->strView("value")) {
                        if (joined) *joined += '\n';
                        else joined.emplace();
                        *joined += *text;
                    }
            if (joined) return *joined;
        }
        if (auto e = result->str("error")) return *e;
        if (auto m = result->str("progressMessage")) return *m;
    }
    return data.str("error").value_or("");
}

Transcript transcript(const SessionSummary& session) {
    using Kind = TranscriptItem::Kind;
    TranscriptBuilder b;
    std::optional<std::string> lastUser;
    eachRecord(session.storage.path, [&](const JSONObject& record) {
        const auto type = record.strView("type");
        if (!type) return;
        const JSONObject& data = dataOf(record);
        const std::optional<double> at = DateParse::iso(record.str("timestamp"));
        if (*type == "partition.created") {
            // Partitions created for another reason show nothing.
            if (data.strView("source") != std::optional<std::string_view>("compression")) return;
            if (auto summary = trimmedNonEmpty(data.strView("summary")))
                b.add(Kind::system, "Conversation compressed \u2014 " + std::string(TranscriptBuilder::compactionMarker) + *summary, {.at = at});
            else b.add(Kind::system, "Conversation compressed", {.at = at});
        } else if (*type == "user.message") {
            const std::string_view text = TextClean::trim(data.strView("content").value_or(""));
            // The same test as in the builder's fold, so a prompt the summary skips is skipped
            // here too.
            if (!PromptFilter::isReal(text) || lastUser == text) return;
            lastUser = std::string(text);
            b.add(Kind::user, text, {.at = at});
        } else if (*type == "assistant.message") {
            // Added before the answer, so the reasoning stands above the reply it led to.
            if (const JSONObject* thinking = data.dict("thinking"))
                if (auto text = trimmedNonEmpty(thinking->strView("text"))) b.add(Kind::thinking, *text, {.at = at});
            std::optional<std::string_view> answer = data.strView("content");
            if (!answer) answer = data.strView("text");
            if (auto text = trimmedNonEmpty(answer)) b.add(Kind::assistant, *text, {.at = at});
            // Done even for a message without text, so a prompt repeated after it is shown again.
            lastUser.reset();
        } else if (*type == "tool.execution_start") {
            const std::string name = data.str("toolName").value_or("tool");
            const JSONValue* args = data.find("arguments");
            b.add(Kind::toolCall, "",
                  {.at = at,
                   .toolName = name,
                   .toolCallID = data.str("toolCallId"),
                   .toolInput = JSONText::pretty(args ? std::optional<JSONValue>(*args) : std::nullopt),
                   .toolSummary = ToolSummary::describe(name, args)});
        } else if (*type == "tool.execution_complete") {
            // Added whether or not its call was seen; the id is what ties the two together. A
            // missing "success" is not an error.
            b.add(Kind::toolResult, resultText(data),
                  {.at = at, .toolCallID = data.str("toolCallId"), .isError = data.bool_("success") == std::optional<bool>(false)});
        } else if (*type == "assistant.turn_end") {
            // "turnStatus" is read only when "status" is not there; a turn that ended in any state
            // but the two below adds no item.
            std::optional<std::string_view> status = data.strView("status");
            if (!status) status = data.strView("turnStatus");
            if (status == std::optional<std::string_view>("cancelled")) b.add(Kind::system, "Cancelled", {.at = at});
            else if (status == std::optional<std::string_view>("error")) b.add(Kind::system, "Turn failed", {.at = at, .isError = true});
        }
    });
    b.notes.emplace_back("JetBrains agent logs record no model or token usage.");
    return std::move(b).build();
}

ArtifactReport artifacts(const SessionSummary& session) {
    struct Call {
        std::string name;
        std::optional<JSONValue> args;
        std::optional<double> at;
    };
    std::optional<std::string> cwd;
    if (session.cwd) cwd = std::string(*session.cwd);
    // Calls started and not yet completed, by id. What remains at the end is dropped with the map.
    std::map<std::string, Call> started;
    ArtifactCollector files;
    eachRecord(session.storage.path, [&](const JSONObject& record) {
        const JSONObject* data = record.dict("data");
        if (!data || data->empty()) return;
        const auto id = data->str("toolCallId");
        const auto type = record.strView("type");
        if (!id || !type) return;
        if (*type == "tool.execution_start") {
            const JSONValue* args = data->find("arguments");
            // The arguments are copied because the record lasts only for this callback, while the
            // completion comes in a later one. A second start with the same id replaces the first.
            started[*id] = Call{data->str("toolName").value_or(""), args ? std::optional<JSONValue>(*args) : std::nullopt,
                                DateParse::iso(record.str("timestamp"))};
        } else if (*type == "tool.execution_complete") {
            auto it = started.find(*id);
            // A completion without a known start has no tool name or arguments to work from.
            if (it == started.end()) return;
            // The files are credited with the time the call started, not the time it completed.
            if (data->bool_("success") != std::optional<bool>(false))
                CopilotTools::apply(it->second.name, it->second.args ? &*it->second.args : nullptr, it->second.at, cwd, files);
            // Removed after a failure too, so a second completion of the same call is not applied.
            started.erase(it);
        }
    });
    return files.build(true);
}

}  // namespace ludrel::CopilotJetBrains

#include "Ludrel/Providers/Cline/ClineTasks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/KeepMarked.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/PrefixRange.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ClineTasks {

namespace {

constexpr std::string_view kUILog = "ui_messages.json";
constexpr std::string_view kOldUILog = "claude_messages.json";
constexpr std::string_view kItemFile = "history_item.json";

// The files of a task folder the scan looks for, each with its letter in a change key.
struct Known {
    std::string_view name;
    char letter;
};
constexpr Known kKnown[] = {{kUILog, 'u'}, {kOldUILog, 'c'}, {kAPIHistory, 'a'}, {kItemFile, 'i'}, {kMetadata, 'm'}};

void setHeld(Ref& ref, char letter) {
    switch (letter) {
    case 'u': ref.uiName = kUILog; break;
    case 'c': if (!ref.uiName) ref.uiName = kOldUILog; break;
    case 'a': ref.hasAPI = true; break;
    case 'i': ref.hasItemFile = true; break;
    case 'm': ref.hasMetadata = true; break;
    default: break;
    }
}

// "<folder stamp>|<letters>" at the head of a change key this scan wrote ("t3|…"), when it was taken
// once the folder had settled.
std::optional<std::string_view> settledListing(std::string_view key) {
    if (!key.starts_with("t3|")) return std::nullopt;
    key.remove_prefix(3);
    const size_t first = key.find('|');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = key.find('|', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view listing = key.substr(0, second);
    if (listing.ends_with('~')) return std::nullopt;
    return listing;
}

// A change key written into a buffer of its own: an unchanged rescan writes a dozen numbers for each
// of thousands of tasks, and a string append for each was much of its own work. Room for the longest
// stamp (every number twenty characters long), so no write is checked.
class StampText {
public:
    void put(char c) { *at_++ = c; }
    void put(std::string_view s) {
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }
    template <class Number>
    void number(Number value) {
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
    }
    // "<size>@<mtime ns>@<inode>@<ctime ns>", or "-" when the stat failed.
    void stamp(const struct stat* st) {
        if (!st) {
            put('-');
            return;
        }
        number(int64_t(st->st_size));
        put('@');
        number(FS::nanosOf(st->st_mtim));
        put('@');
        number(uint64_t(st->st_ino));
        put('@');
        number(FS::nanosOf(st->st_ctim));
    }
    std::string_view view() const { return std::string_view(text_, size_t(at_ - text_)); }

private:
    // "t3|", the folder's two numbers, its letters and "~", and three file stamps, with their bars.
    char text_[3 + 41 + 1 + 6 + 1 + 3 * (4 * 20 + 3 + 1)];
    char* at_ = text_;
};

// The change key of the task whose stamp ("t3|…") this is: the stamp, "|" and the entry's stamp, written
// over the stamp.
std::string keyOf(std::string stamp, const Ref& ref) {
    stamp += '|';
    if (ref.entry) stamp += ref.entry->stamp();
    else stamp += '-';
    return stamp;
}

// The Ref's change key, made from its stamp, which it takes over; when it is the previous source's,
// that source is taken over under the folder and the key, here on the workers rather than one by one
// on the scan's thread.
void makeKey(Ref& ref) {
    if (ref.stamp.empty()) return;
    ref.key = keyOf(std::move(ref.stamp), ref);
    ref.stamp.clear();
    if (ref.previous && ref.previous->fingerprint == *ref.key && ref.previous->key == ref.dir) {
        ref.reused = ref.previous->reusedAs(std::move(ref.dir), std::move(*ref.key));
        ref.dir.clear();
        ref.key.reset();
    }
}

// Fills the Ref from its folder under the `tasks` folder: one stat of the folder, its listing (or
// the one its previous change key names), one stat of each file that feeds the summary, and the file
// index's entry (`files`). The stats are those `stats` keeps through `watched`, the tasks folder as
// it watches it, while nothing in the task's folder changed (none watched: each is taken), and the
// tasks folder is opened only for one that is not kept. False for a folder that holds no task; one
// that could not be examined is kept without a stamp. Runs on all cores, thousands of times in an
// unchanged rescan: it allocates only the stamp, once.
bool examine(const OpenFolder& tasks, WatchedStats& stats, WatchedStats::Folder* watched, Ref& ref, int64_t now,
             const RecentWrites& recent, const ClineIndex::SharedMap& files) {
    if (ref.id.size() > NAME_MAX) return true;  // no listing gives such a name
    WatchedStats::Folder* inner = nullptr;
    const WatchedStats::Status self = stats.statFolder(watched, ref.id, tasks, ref.id.c_str(), &inner);
    if (self.error != 0) return true;
    const struct stat& folder = self.status;
    if (!S_ISDIR(folder.st_mode)) return false;
    StampText out;
    out.put("t3|");
    out.number(FS::nanosOf(folder.st_mtim));
    out.put('@');
    out.number(uint64_t(folder.st_ino));
    // The folder's numbers, as the previous key's listing begins.
    const std::string_view head = out.view().substr(3);
    bool listed = false;
    if (ref.previous)
        if (std::optional<std::string_view> listing = settledListing(ref.previous->fingerprint);
            listing && listing->starts_with(head) && listing->size() > head.size() && (*listing)[head.size()] == '|') {
            for (char letter : listing->substr(head.size() + 1)) setHeld(ref, letter);
            listed = true;
        }
    if (!listed) {
        const std::vector<FS::Entry> entries = FS::entries(ref.dir, folder);
        // A folder that cannot be read gets no stamp, so that its source is kept as it was.
        if (entries.empty() && FS::listable(ref.dir)) return true;
        for (const FS::Entry& e : entries)
            for (const Known& known : kKnown)
                if (e.name == known.name) setHeld(ref, known.letter);
    }
    if (!ref.uiName && !ref.hasAPI) return false;
    // A listing not yet settled marks the key, so that the next scan lists the folder and reads the
    // task again.
    const bool settled = FS::listingSettled(FS::nanosOf(folder.st_mtim), now);

    // The files by their paths under the tasks folder: two names to look up, not the whole path.
    char path[NAME_MAX + 64];
    std::memcpy(path, ref.id.data(), ref.id.size());
    char* const name = path + ref.id.size();
    *name = '/';
    // Whether a file stamped was written within the window of recent writes.
    bool fresh = false;
    auto statOf = [&](std::string_view file, struct stat& st) {
        std::memcpy(name + 1, file.data(), file.size());
        name[1 + file.size()] = '\0';
        const WatchedStats::Status found = stats.stat(inner, file, tasks, path);
        if (found.error != 0) return false;
        st = found.status;
        fresh = fresh || recent.holdOf(st);
        return true;
    };
    // The letters of the files the folder holds, in the table's order.
    out.put('|');
    if (ref.uiName) out.put(*ref.uiName == kUILog ? 'u' : 'c');
    if (ref.hasAPI) out.put('a');
    if (ref.hasItemFile) out.put('i');
    if (ref.hasMetadata) out.put('m');
    if (!settled) out.put('~');
    struct stat st;
    out.put('|');
    const bool primary = statOf(ref.uiName ? *ref.uiName : kAPIHistory, st);
    out.stamp(primary ? &st : nullptr);
    if (primary) ref.primaryMtimeMs = FS::nanosOf(st.st_mtim) / 1'000'000;
    // The metadata and the task's own history item feed the summary too, and are rewritten in place.
    out.put('|');
    if (ref.hasMetadata) out.stamp(statOf(kMetadata, st) ? &st : nullptr);
    else out.put('-');
    out.put('|');
    if (ref.hasItemFile) out.stamp(statOf(kItemFile, st) ? &st : nullptr);
    else out.put('-');
    if (auto it = files->find(ref.id); it != files->end()) ref.entry = std::shared_ptr<const ClineIndexEntry>(files, &it->second);
    // With room for the "|-" that makes it the change key of a task without an entry.
    ref.stamp.reserve(out.view().size() + 2);
    ref.stamp.assign(out.view());
    // A file written so recently that a write to come may leave its stamp: the key matches no other,
    // so that what is read under it is read again.
    if (fresh) ref.stamp += RecentWrites::uniqueMark();
    return true;
}

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

// "cli" standing as a word of the host name (not inside "clion" or "client").
bool hasWordCLI(std::string_view name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    for (size_t at = name.find("cli"); at != std::string_view::npos; at = name.find("cli", at + 1)) {
        const bool before = at == 0 || !letter(name[at - 1]);
        const bool after = at + 3 >= name.size() || !letter(name[at + 3]);
        if (before && after) return true;
    }
    return false;
}

// The working folder named in the first 512 KiB of the API history.
std::optional<std::string> headWorkspace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes(524288, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(got));
    return ClineFormat::workspaceDirectory(bytes);
}

// The task id read as a millisecond time when it is a plain decimal number above 10^12.
std::optional<double> identifierDate(const std::string& id) {
    std::string_view digits(id);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int64_t value = std::stoll(id);
    if (value <= 1000000000000) return std::nullopt;
    return DateParse::epoch(DateParse::Value(static_cast<double>(value)));
}

const std::set<std::string_view>& bookkeeping() {
    static const std::set<std::string_view> kinds{"api_req_started", "api_req_finished", "checkpoint_created",
                                                  "checkpoint_saved", "deleted_api_reqs", "subagent_usage",
                                                  "task_progress", "hook_status", "resume_task",
                                                  "resume_completed_task", "api_req_retried"};
    return kinds;
}

bool resolves(std::string_view kind) {
    return kind == "api_req_failed" || kind == "resume_task" || kind == "resume_completed_task" ||
           kind == "mistake_limit_reached";
}

}  // namespace

std::string Ref::primaryFile() const { return dir + "/" + std::string(uiName ? *uiName : kAPIHistory); }

std::vector<std::string> Ref::relatedFiles() const {
    std::vector<std::string> out;
    if (uiName) out.push_back(dir + "/" + std::string(*uiName));
    if (hasAPI) out.push_back(dir + "/" + std::string(kAPIHistory));
    if (hasItemFile) out.push_back(dir + "/" + std::string(kItemFile));
    return out;
}

Metadata Metadata::load(const std::string& path) {
    Metadata m;
    const std::optional<JSONValue> doc = FS::readJSON(path);
    const JSONObject* o = doc ? doc->object() : nullptr;
    if (!o) return m;
    for (const JSONObject* use : o->dicts("model_usage")) {
        const std::optional<std::string> model = use->nonEmpty("model_id");
        const std::optional<double> at = DateParse::epoch(DateParse::value(use->find("ts")));
        if (model && at) m.models.emplace_back(*at, *model);
    }
    std::stable_sort(m.models.begin(), m.models.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::vector<const JSONObject*> envs = o->dicts("environment_history");
    if (!envs.empty()) {
        m.hostName = envs.back()->nonEmpty("host_name");
        m.version = envs.back()->nonEmpty("cline_version");
    }
    return m;
}

std::optional<std::string> Metadata::model(std::optional<double> at) const {
    if (models.empty()) return std::nullopt;
    if (!at) return models.back().second;
    for (auto it = models.rbegin(); it != models.rend(); ++it)
        if (it->first <= *at + 1) return it->second;
    return models.front().second;
}

std::vector<Ref> discover(const ClineStores::Variant& variant, const ProviderContext& ctx,
                          const std::set<std::string>& excluding, const std::map<std::string, CachedSource>& previous,
                          std::vector<std::string>* searched, WatchedStats& stats, std::vector<std::string>* locked) {
    std::vector<Ref> out;
    // What changed since the last pass, so that a stat kept from then is one nothing changed since.
    stats.refresh();
    std::unordered_map<std::string, size_t> byID;  // made once a second root holds tasks
    const int64_t now = FS::nowNanos();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    // Each root's tasks folder, and whether a cached source in it may be named by no task found now:
    // unless each one is shown to be some task's, the scan looks for them.
    struct Searched {
        const ClineStores::Root* root;
        std::string tasks;
        bool unnamed = true;
    };
    std::vector<Searched> folders;
    auto lost = [&folders](const Ref& ref) {
        if (ref.previous)
            for (Searched& f : folders)
                if (f.root == ref.root.get()) f.unnamed = true;
    };
    for (const ClineStores::Root& found : ClineStores::roots(variant, ctx)) {
        const auto root = std::make_shared<const ClineStores::Root>(found);
        const std::string tasks = root->path + "/tasks";
        Searched& folder = folders.emplace_back(Searched{root.get(), tasks});
        // The folder's one stat, for its listing and as the root whose items' stats `stats` keeps.
        struct stat tasksStatus;
        if (::stat(tasks.c_str(), &tasksStatus) != 0) continue;
        std::vector<FS::Entry> listed = FS::entries(tasks, tasksStatus);
        std::vector<Ref> refs;
        refs.reserve(listed.size());
        for (FS::Entry& e : listed) {
            if (!e.isDir || e.name.starts_with('_') || e.name.starts_with('.') || excluding.count(e.name)) continue;
            Ref& ref = refs.emplace_back();
            ref.id = std::move(e.name);
            ref.root = root;
        }
        if (refs.empty()) continue;
        // Opened only for a stat that is not kept; a folder that cannot be opened has each item
        // stat'ed by its whole path.
        const OpenFolder tasksFolder(tasks);
        WatchedStats::Folder* const watched = stats.root(tasks, tasksStatus);
        const std::string prefix = tasks + "/";
        // The cache's sources of this folder by task id, in id order (the cache's order past the common
        // prefix): looked up on all cores by a short name rather than down the cache's tree of long paths.
        std::vector<std::pair<std::string_view, const CachedSource*>> cached;
        size_t inFolder = 0;  // every cached source under the folder, those deeper down too
        for (const auto& [key, source] : prefixRange(previous, prefix)) {
            ++inFolder;
            if (const std::string_view id = std::string_view(key).substr(prefix.size()); id.find('/') == std::string_view::npos)
                cached.emplace_back(id, &source);
        }
        const ClineIndex::SharedMap files = ClineIndex::fileIndex(*root);
        // Without a state database no entry can come later: the key is made in the same pass.
        const bool stateDB = root->stateDB && root->stateKey;
        // A root may hold thousands of tasks, and an unchanged rescan is made of these stats: taken on
        // all cores, in chunks small enough that the scan waits little for the last, with each folder's
        // path and previous source.
        constexpr size_t chunkSize = 32;
        std::vector<char> tasksHeld(refs.size());
        WorkerPool::forEachIndex(refs.size(), chunkSize, [&](size_t i) {
            Ref& ref = refs[i];
            ref.dir.reserve(prefix.size() + ref.id.size());
            ref.dir.append(prefix).append(ref.id);
            const auto it = std::lower_bound(cached.begin(), cached.end(), std::string_view(ref.id),
                                             [](const auto& entry, std::string_view id) { return entry.first < id; });
            if (it != cached.end() && it->first == ref.id) ref.previous = it->second;
            tasksHeld[i] = examine(tasksFolder, stats, watched, ref, now, recent, files);
            if (!stateDB || ref.entry) makeKey(ref);
        }, WorkerPool::foreground());
        keepMarked(refs, tasksHeld);
        // The listing's ids are distinct, so each task stands for a source of its own.
        folder.unnamed = size_t(std::count_if(refs.begin(), refs.end(), [](const Ref& r) { return r.previous; })) != inFolder;

        // The state database is read only when a task has neither its own history item nor an entry
        // in the file index; its entries then fill in for every task the file index lacks.
        if (stateDB) {
            const bool needsState = std::any_of(refs.begin(), refs.end(),
                                                [](const Ref& r) { return !r.stamp.empty() && !r.hasItemFile && !r.entry; });
            bool stateLocked = false;
            const ClineIndex::SharedMap state = needsState ? ClineIndex::globalStateIndex(*root, variant, &stateLocked) : nullptr;
            if (stateLocked && locked) locked->push_back(SQLiteSessionScan::lockedSentence(*root->stateDB));
            std::vector<Ref*> open;
            for (Ref& ref : refs)
                if (!ref.stamp.empty() && !ref.key) {
                    if (state)
                        if (auto it = state->find(ref.id); it != state->end())
                            ref.entry = std::shared_ptr<const ClineIndexEntry>(state, &it->second);
                    open.push_back(&ref);
                }
            WorkerPool::forEachIndex(open.size(), chunkSize, [&](size_t i) { makeKey(*open[i]); }, WorkerPool::foreground());
        }
        if (out.empty() && byID.empty()) {
            out = std::move(refs);
            continue;
        }
        if (byID.empty())
            for (size_t i = 0; i < out.size(); ++i) byID.emplace(out[i].id, i);
        for (Ref& ref : refs) {
            auto [held, fresh] = byID.try_emplace(ref.id, out.size());
            if (fresh) {
                out.push_back(std::move(ref));
            } else if (ref.primaryMtimeMs > out[held->second].primaryMtimeMs) {
                lost(out[held->second]);
                out[held->second] = std::move(ref);
            } else {
                lost(ref);
            }
        }
    }
    if (searched)
        for (Searched& f : folders)
            if (f.unnamed) searched->push_back(std::move(f.tasks));
    return out;
}

std::optional<std::string> fingerprint(const Ref& ref) {
    if (ref.reused) return ref.reused->fingerprint;
    if (ref.key || ref.stamp.empty()) return ref.key;
    return keyOf(ref.stamp, ref);
}

std::string sourceLabel(const std::optional<std::string>& hostName, const ClineStores::Root& root) {
    if (!hostName || !root.isCLI) return root.source;
    const std::string name = asciiLowercased(*hostName);
    if (hasWordCLI(name)) return "CLI";
    if (contains(name, "visual studio code") || contains(name, "vscode")) return "VS Code";
    for (std::string_view ide : {"intellij", "pycharm", "webstorm", "goland", "rider", "phpstorm", "clion", "rubymine",
                                 "android studio", "jetbrains", "rustrover", "datagrip"})
        if (contains(name, ide)) return "JetBrains";
    return root.source;
}

std::string userText(const JSONObject& entry) {
    if (std::optional<std::string> s = entry.str("content")) return ClineFormat::cleanPrompt(*s);
    std::string out;
    for (const JSONObject* block : entry.dicts("content")) {
        if (block->strView("type") != std::optional<std::string_view>("text")) continue;
        const std::string text = block->str("text").value_or("");
        if (text.starts_with('[') && contains(text, "] Result:")) continue;
        const std::string clean = ClineFormat::cleanPrompt(text);
        if (clean.empty()) continue;
        if (!out.empty()) out += '\n';
        out += clean;
    }
    return out;
}

std::string entryText(const JSONObject& entry) {
    if (std::optional<std::string> s = entry.str("content")) return *s;
    std::string out;
    for (const JSONObject* block : entry.dicts("content")) {
        if (block->strView("type") != std::optional<std::string_view>("text")) continue;
        const std::optional<std::string> text = block->str("text");
        if (!text) continue;
        if (!out.empty()) out += '\n';
        out += *text;
    }
    return out;
}

// ---- the builder ----

Builder::Builder(const Ref& ref, std::optional<ClineIndexEntry> entry, Metadata meta)
    : ref_(ref), entry_(std::move(entry)), meta_(std::move(meta)) {
    if (entry_) cwd = entry_->cwd;
}

void Builder::prompt(const std::string& cleaned, std::optional<double> at) {
    closeTurn();
    notePrompt(cleaned, at);
    turnStart_ = at;
    turnLast_.reset();
}

void Builder::event(std::optional<double> at) {
    if (at && turnStart_ && *at >= *turnStart_) turnLast_ = at;
}

void Builder::closeTurn() {
    addTurn(activity, turnStart_, turnLast_, true);
    turnStart_.reset();
    turnLast_.reset();
}

void Builder::tool(std::string_view name) { noteTool(name); }

void Builder::files(std::vector<TesselFileOp> ops) {
    ClineFormat::apply(ops, cwd, TesselDetail::summary);
    for (const TesselFileOp& op : ops)
        if (op.op != TesselFileOp::Op::read) noteFile(op.path);
}

void Builder::ingest(const std::vector<ClineFormat::Message>& messages) {
    const bool hasTask = std::any_of(messages.begin(), messages.end(),
                                     [](const ClineFormat::Message& m) { return !m.isAsk && m.kind == "task"; });
    if (!cwd)
        for (const ClineFormat::Message& m : messages) {
            if (m.kind != "api_req_started") continue;
            const std::optional<JSONObject> o = JSONText::parseObject(m.text);
            const std::optional<std::string_view> req = o ? o->strView("request") : std::nullopt;
            if (req && (cwd = ClineFormat::workspaceDirectory(*req))) break;
        }
    if (!cwd && ref_.hasAPI) cwd = headWorkspace(ref_.dir + "/" + std::string(kAPIHistory));

    const ClineFormat::Message* lastMeaningful = nullptr;
    const int64_t lastIndex = messages.empty() ? -1 : messages.back().index;
    for (const ClineFormat::Message& m : messages) {
        touch(m.ts);
        if (m.partial && m.index != lastIndex) continue;
        const bool candidate = !m.isAsk && (m.kind == "task" || m.kind == "user_feedback" ||
                                            (m.index == 0 && m.kind == "text" && !hasTask));
        if (candidate) {
            const std::string cleaned = ClineFormat::cleanPrompt(m.text);
            if (PromptFilter::isReal(cleaned) || !m.images.empty()) prompt(cleaned, m.ts);
            lastMeaningful = &m;
            continue;
        }
        event(m.ts);
        const std::string_view k = m.kind;
        if (k == "tool") {
            if (std::optional<JSONObject> payload = JSONText::parseObject(m.text); payload && !payload->empty()) {
                if (std::optional<std::string> name = payload->str("tool")) {
                    tool(*name);
                    if (*name == "webSearch") noteWebSearches();
                    if (*name == "webFetch") noteWebFetches();
                    files(ClineFormat::ops(*payload));
                }
            }
        } else if (k == "command") {
            if (!m.text.empty()) tool("execute_command");
        } else if (k == "use_mcp_server") {
            tool("use_mcp_server");
        } else if (k == "browser_action_launch") {
            if (!m.isAsk) tool("browser_action");
        } else if (k == "subagent" || k == "use_subagents") {
            if (!m.isAsk) tool("use_subagents");
        } else if (k == "new_task") {
            tool("new_task");
        } else if (k == "diff_error" || k == "clineignore_error" || k == "rooignore_error") {
            noteToolError();
        }
        if (!bookkeeping().count(k)) lastMeaningful = &m;
    }
    closeTurn();
    endedOnAssistant = lastMeaningful && ClineFormat::isAssistantReply(*lastMeaningful);

    const std::optional<std::string_view> provider =
        entry_ && entry_->provider ? std::optional<std::string_view>(*entry_->provider) : std::nullopt;
    const std::vector<ClineFormat::Request> requests = ClineFormat::requests(messages, provider);
    std::optional<std::optional<std::string>> historyModel;
    for (const ClineFormat::Request& r : requests) {
        if (r.isCall) noteMessage();
        std::optional<std::string> model = r.model;
        if (!model && !meta_.models.empty()) model = meta_.model(r.ts);
        if (!model && entry_) model = entry_->model;
        if (!model && ref_.hasAPI) {
            if (!historyModel) historyModel = ClineFormat::apiHistoryModel(ref_.dir + "/" + std::string(kAPIHistory));
            model = *historyModel;
        }
        if (r.uncounted) ++uncounted;
        if (r.hasUsage) {
            sawUsage = true;
            usage.add(r.tokens, model, r.ts ? r.ts : lastTs, r.cost, r.isCall);
        } else if (r.isCall && model && !model->empty()) {
            usage.noteModel(model);
        }
    }
    const auto lastCall = std::find_if(requests.rbegin(), requests.rend(), [](const ClineFormat::Request& r) { return r.isCall; });
    if (lastCall != requests.rend() && !lastCall->finished) {
        const int64_t after = lastCall->messageIndex;
        pending = std::none_of(messages.begin(), messages.end(),
                               [&](const ClineFormat::Message& m) { return m.index > after && resolves(m.kind); });
    }
}

void Builder::ingestAPIHistory(const std::vector<const JSONObject*>& entries) {
    for (const JSONObject* e : entries) {
        if (cwd) break;
        if (e->strView("role") == std::optional<std::string_view>("user")) cwd = ClineFormat::workspaceDirectory(entryText(*e));
    }
    for (const JSONObject* e : entries) {
        const std::optional<double> at = DateParse::epoch(DateParse::value(e->find("ts")));
        touch(at);
        const std::optional<std::string_view> role = e->strView("role");
        if (role == "user") {
            std::string text = userText(*e);
            if (!text.empty()) text = ClineFormat::cleanPrompt(text);
            if (PromptFilter::isReal(text)) prompt(text, at);
        } else if (role == "assistant") {
            if (at && turnStart_ && *at >= *turnStart_) turnLast_ = at;
            noteMessage();
            std::optional<std::string> model;
            if (const JSONObject* info = e->dict("modelInfo")) model = info->nonEmpty("modelId");
            if (!model && !meta_.models.empty()) model = meta_.model(at);
            if (!model && entry_) model = entry_->model;
            const JSONObject* metrics = e->dict("metrics");
            const JSONObject* tokens = metrics ? metrics->dict("tokens") : nullptr;
            if (tokens) {
                const int64_t prompt = tokens->int_("prompt").value_or(0), cached = tokens->int_("cached").value_or(0);
                TokenUsage u;
                u.input = std::max<int64_t>(0, saturatingSub(prompt, cached));
                u.output = tokens->int_("completion").value_or(0);
                u.cacheRead = cached;
                usage.add(u, model, at, metrics->double_("cost"), true);
                sawUsage = true;
            } else {
                usage.noteModel(model);
            }
            for (const JSONObject* block : e->dicts("content")) {
                if (block->strView("type") != std::optional<std::string_view>("tool_use")) continue;
                const std::string name = block->str("name").value_or("tool");
                tool(name);
                const JSONObject* input = block->dict("input");
                files(ClineFormat::ops(name, input ? *input : JSONObject{}));
            }
        }
    }
    closeTurn();
    endedOnAssistant = !entries.empty() && entries.back()->strView("role") == std::optional<std::string_view>("assistant");
}

std::optional<SessionSummary> Builder::summary(AgentID agent) const {
    const std::optional<double> idDate = identifierDate(ref_.id);
    const std::optional<double> entryDate =
        entry_ && entry_->ts ? DateParse::epoch(DateParse::Value(static_cast<double>(*entry_->ts))) : std::nullopt;
    std::optional<std::string> first = firstPrompt;
    if (!first && entry_ && entry_->task) first = trimmedNonEmpty(ClineFormat::cleanPrompt(*entry_->task));
    if (!firstTs && !first && messageCount == 0) return std::nullopt;

    // The key marks a task of a command-line root: its resume does not depend on the host its
    // metadata names.
    const std::optional<std::string> key = ref_.root->isCLI ? std::optional<std::string>(kCLIRootKey) : std::nullopt;
    SessionSummary s(agent, ref_.id, StorageRef{StorageRef::Kind::directory, ref_.dir, ref_.relatedFiles(), key});
    std::optional<double> fileDate;
    if (std::optional<FileFingerprint> fp = FileFingerprint::of(ref_.primaryFile())) fileDate = fp->mtime();
    s.createdAt = firstTs ? firstTs : idDate ? idDate : entryDate ? entryDate : fileDate;
    s.updatedAt = lastTs ? lastTs : entryDate ? entryDate : fileDate;

    UsageAccumulator totals = usage;
    if (!sawUsage && entry_) {
        const int64_t in = entry_->tokensIn.value_or(0), out = entry_->tokensOut.value_or(0);
        const int64_t writes = std::max<int64_t>(0, entry_->cacheWrites.value_or(0));
        const int64_t reads = std::max<int64_t>(0, entry_->cacheReads.value_or(0));
        const bool costly = entry_->totalCost && *entry_->totalCost > 0;
        const int64_t sum = saturatingAdd(saturatingAdd(in, out), saturatingAdd(entry_->cacheWrites.value_or(0),
                                                                                entry_->cacheReads.value_or(0)));
        if (sum > 0 || costly) {
            const ClineFormat::Protocol protocol = ClineFormat::providerProtocol(
                entry_->provider ? std::optional<std::string_view>(*entry_->provider) : std::nullopt,
                entry_->model ? std::optional<std::string_view>(*entry_->model) : std::nullopt);
            TokenUsage u;
            u.input = std::max<int64_t>(0, ClineFormat::inputTokens(in, writes, reads, protocol));
            u.output = std::max<int64_t>(0, out);
            u.cacheRead = reads;
            u.cacheWrite = writes;
            std::optional<std::string> model = entry_->model;
            if (!model && !meta_.models.empty()) model = meta_.models.back().second;
            totals.add(u, model, s.updatedAt, entry_->totalCost, false);
        }
    }
    SessionTally tally = *this;
    tally.usage = std::move(totals);
    tally.firstPrompt = first;
    tally.apply(s);
    s.pendingToolCall = pending;
    s.endedOnAssistant = endedOnAssistant;
    s.cwd = cwd;
    s.source = sourceLabel(meta_.hostName, *ref_.root);
    if (entry_ && entry_->parentID) {
        s.parentID = entry_->parentID;
        s.isProgrammatic = true;
    }
    for (const std::string& path : ref_.relatedFiles())
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) s.sizeBytes += fp->size;
    s.agentVersion = meta_.version;
    if (meta_.version) s.extras["Extension"] = *meta_.version;
    if (entry_) {
        if (entry_->mode) s.extras["Mode"] = *entry_->mode;
        if (entry_->profile) s.extras["Profile"] = *entry_->profile;
        if (entry_->number && (entry_->parentID || entry_->childCount > 0)) s.extras["Task #"] = std::to_string(*entry_->number);
        if (entry_->childCount > 0) s.extras["Subtasks"] = std::to_string(entry_->childCount);
        if (entry_->favorite) s.extras["Favorite"] = "Yes";
    }
    if (*s.source != ref_.root->source || ref_.root->isCLI) s.extras["Store"] = PathDisplay::abbreviate(ref_.root->path);
    SearchCorpus corpus = tally.corpus;
    if (first) corpus.add(*first);
    if (cwd) corpus.add(*cwd);
    corpus.add(ref_.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::optional<ClineFormat::MessageLog> loadUILog(const std::string& dir, std::string_view uiName, std::error_code* why) {
    if (std::optional<ClineFormat::MessageLog> log = ClineFormat::loadMessages(dir + "/" + std::string(uiName), why))
        return log;
    if (uiName != kUILog) return std::nullopt;
    return ClineFormat::loadMessages(dir + "/" + std::string(kOldUILog));
}

FileScanner::ParseOutcome parse(const Ref& ref, AgentID agent, const std::string& fingerprint, const CachedSource* previous) {
    const std::optional<ClineIndexEntry> indexed = ref.entry ? std::optional<ClineIndexEntry>(*ref.entry) : std::nullopt;
    std::optional<ClineIndexEntry> entry = indexed;
    if (ref.hasItemFile) {
        const std::optional<JSONValue> item = FS::readJSON(ref.dir + "/" + std::string(kItemFile));
        if (const JSONObject* o = item ? item->object() : nullptr)
            if (auto parsed = ClineIndexEntry::parse(*o)) entry = parsed->second.filling(indexed);
    }
    Metadata meta = ref.hasMetadata ? Metadata::load(ref.dir + "/" + std::string(kMetadata)) : Metadata{};
    Builder builder(ref, std::move(entry), std::move(meta));
    std::vector<SessionSummary> summaries;
    bool fed = false;
    if (ref.uiName) {
        const std::string path = ref.dir + "/" + std::string(*ref.uiName);
        std::error_code why;
        if (std::optional<ClineFormat::MessageLog> log = loadUILog(ref.dir, *ref.uiName, &why)) {
            builder.ingest(log->messages);
            fed = true;
        } else if (why && !FS::gone(why) && previous && !previous->summaries.empty()) {
            return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(path, why.message()));
        }
    }
    if (!fed && ref.hasAPI) {
        const std::optional<JSONValue> history = FS::readJSON(ref.dir + "/" + std::string(kAPIHistory));
        if (history && history->isArray()) {
            builder.ingestAPIHistory(history->dicts());
            fed = true;
        }
    }
    if (fed)
        if (std::optional<SessionSummary> s = builder.summary(agent)) summaries.push_back(std::move(*s));
    FileScanner::ParseOutcome out(CachedSource(ref.dir, fingerprint, std::move(summaries)));
    if (ref.uiName) out.warning = LogScan::detail::skippedCounts("the task log", ref.dir + "/" + std::string(*ref.uiName), builder.uncounted);
    return out;
}

}  // namespace ludrel::ClineTasks

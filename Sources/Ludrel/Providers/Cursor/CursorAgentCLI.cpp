#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Cursor/CursorEvents.h"
#include "Ludrel/Providers/Cursor/CursorFormat.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <span>
#include <unordered_map>

namespace ludrel::CursorAgentCLI {

namespace {

bool hidden(std::string_view name) { return name.starts_with('.'); }

std::string_view spacesTrimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            if (i > start) out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// ---- project folder names ----

class ProjectWalk {
public:
    std::optional<std::string> walk(const std::string& path, std::span<const std::string> rest, int depth) {
        if (rest.empty()) return path;
        if (depth > 0 && (!best_ || rest.size() < best_->second.size()))
            best_ = {path, std::vector<std::string>(rest.begin(), rest.end())};
        if (depth > 23) return std::nullopt;
        if (++listings_ > maxListings) return std::nullopt;
        struct Candidate {
            std::string name;
            size_t n;
        };
        std::vector<Candidate> candidates;
        for (std::string& child : FS::children(path)) {
            const std::vector<std::string> tokens = split(child, "-._ ");
            const size_t n = tokens.size();
            if (n == 0 || n > rest.size()) continue;
            if (std::equal(tokens.begin(), tokens.end(), rest.begin())) candidates.push_back({std::move(child), n});
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.n > b.n; });
        for (const Candidate& c : candidates) {
            const std::string childPath = (path == "/" ? std::string() : path) + "/" + c.name;
            if (!FS::isDir(childPath)) continue;
            if (std::optional<std::string> found = walk(childPath, rest.subspan(c.n), depth + 1)) return found;
            if (listings_ > maxListings) return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::string> partial() const {
        if (!best_ || split(best_->first, "/").size() <= 1) return std::nullopt;
        return best_->first + "/" + joined(best_->second, "-");
    }

private:
    int listings_ = 0;
    std::optional<std::pair<std::string, std::vector<std::string>>> best_;
};

// Whole matches by name; a remembered folder that is gone is looked for again.
std::mutex memoLock;
std::unordered_map<std::string, std::string>& memo() {
    static std::unordered_map<std::string, std::string> m;
    return m;
}
constexpr size_t kMemoLimit = 4096;

// ---- transcript logs ----

void addRef(std::map<std::string, TranscriptRef>& refs, TranscriptRef ref) {
    auto it = refs.find(ref.id);
    if (it == refs.end()) {
        refs.emplace(ref.id, std::move(ref));
        return;
    }
    const TranscriptRef& old = it->second;
    bool replace;
    if (old.parentID && !ref.parentID) replace = true;
    else if (old.parentID && ref.parentID && *old.parentID != *ref.parentID) replace = true;
    else if (!old.parentID && ref.parentID) replace = false;
    else replace = !old.path.ends_with(".jsonl");
    if (replace) it->second = std::move(ref);
}

std::optional<std::string> firstText(const JSONObject& args, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (std::optional<std::string> s = args.str(k)) return s;
    return std::nullopt;
}

class JSONLReader {
public:
    JSONLReader(const std::optional<std::string>& cwd, TesselDetail detail) : cwd_(cwd), full_(detail == TesselDetail::full) {}

    void take(const JSONObject& line) {
        if (line.strView("type") == std::optional<std::string_view>("turn_ended")) {
            if (line.strView("status") == std::optional<std::string_view>("error"))
                if (std::optional<std::string> error = trimmedNonEmpty(line.str("error")))
                    events.push_back(TesselEvent{.kind = TesselEvent::Kind::system, .text = "Turn failed: " + *error});
            return;
        }
        const std::optional<std::string_view> role = line.strView("role");
        const JSONObject* message = line.dict("message");
        if (!role || !message) return;
        const JSONValue* content = message->find("content");
        if (*role == "user") user(content);
        else if (*role == "assistant") assistant(content);
    }

    std::vector<TesselEvent> events;

private:
    void user(const JSONValue* content) {
        std::vector<std::string> texts;
        int64_t images = 0;
        if (content && content->isString()) texts.push_back(*content->string());
        if (content)
            for (const JSONObject* part : content->dicts()) {
                const std::optional<std::string_view> type = part->strView("type");
                if (type == std::optional<std::string_view>("text")) {
                    texts.push_back(part->str("text").value_or(""));
                } else if (type == std::optional<std::string_view>("image")) {
                    ++images;
                } else if (type == std::optional<std::string_view>("tool_result")) {
                    const std::optional<std::string> id = part->str("tool_use_id");
                    if (!id) continue;
                    auto known = toolUses_.find(*id);
                    if (known == toolUses_.end() || known->second >= events.size()) continue;
                    TesselEvent& call = events[known->second];
                    call.toolResult = ClaudeProvider::flattenToolResult(part->find("content"));
                    if (part->bool_("is_error") == std::optional<bool>(true)) call.toolStatus = TesselEvent::ToolStatus::error;
                }
            }
        const std::string text = joined(texts, "\n");
        if (TextClean::trim(text).empty() && images == 0) return;
        events.push_back(userEvent(text, images));
    }

    void assistant(const JSONValue* content) {
        if (!content) return;
        if (const std::string* s = content->string())
            if (std::optional<std::string> text = trimmedNonEmpty(*s))
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text)});
        for (const JSONObject* part : content->dicts()) {
            const std::optional<std::string_view> type = part->strView("type");
            if (type == std::optional<std::string_view>("text")) {
                if (std::optional<std::string> text = trimmedNonEmpty(part->str("text")))
                    events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text)});
            } else if (type == std::optional<std::string_view>("thinking")) {
                if (!full_) continue;
                if (std::optional<std::string> text = trimmedNonEmpty(part->str("thinking")))
                    events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = std::move(*text)});
            } else if (type == std::optional<std::string_view>("tool_use")) {
                toolUse(*part);
            }
        }
    }

    void toolUse(const JSONObject& part) {
        TesselEvent e{.kind = TesselEvent::Kind::tool};
        e.toolName = part.str("name").value_or("tool");
        const JSONObject* given = part.dict("input");
        const JSONObject input = given ? *given : JSONObject{};
        e.toolID = part.str("id");
        e.toolArgs = CursorFormat::normalizedArgs(input, {});
        if (full_) e.toolInput = TesselRender::pretty(input, TesselRender::argumentClip);
        e.file = fileOp(e.toolName, input, cwd_);
        if (e.toolID) toolUses_[*e.toolID] = events.size();
        events.push_back(std::move(e));
    }

    std::optional<std::string> cwd_;
    bool full_;
    std::map<std::string, size_t> toolUses_;
};

bool continuation(std::string_view line) { return line.empty() || line.front() == ' ' || line.front() == '\t'; }

class TextBlocks {
public:
    explicit TextBlocks(const std::optional<std::string>& cwd) : cwd_(cwd) {}

    void close(std::string_view role, const std::vector<std::string_view>& lines) {
        if (role == "user") {
            std::string text;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i) text += '\n';
                text += lines[i];
            }
            if (!TextClean::trim(text).empty()) events.push_back(userEvent(text, 0));
        } else if (role == "assistant") {
            assistant(lines);
        }
    }

    std::vector<TesselEvent> events;

private:
    void assistant(const std::vector<std::string_view>& lines) {
        std::vector<std::string> pending;
        auto emit = [&] {
            if (std::optional<std::string> text = trimmedNonEmpty(joined(pending, "\n")))
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text)});
            pending.clear();
        };
        size_t i = 0;
        auto section = [&](std::vector<std::string>& into, bool keepEmpty) {
            size_t j = i + 1;
            for (; j < lines.size() && continuation(lines[j]); ++j) {
                const std::string_view t = spacesTrimmed(lines[j]);
                if (keepEmpty || !t.empty()) into.emplace_back(t);
            }
            i = j;
        };
        while (i < lines.size()) {
            const std::string_view t = spacesTrimmed(lines[i]);
            if (t.starts_with("[Thinking]")) {
                emit();
                std::vector<std::string> pieces{std::string(TextClean::trim(t.substr(10)))};
                section(pieces, true);
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = std::string(TextClean::trim(joined(pieces, "\n")))});
            } else if (t.starts_with("[Tool call] ")) {
                emit();
                const std::string name(t.substr(12));
                std::vector<std::string> argLines;
                section(argLines, false);
                const std::string input = joined(argLines, "\n");
                JSONObject args;
                if (std::optional<JSONObject> o = JSONText::parseObject(input); o && !o->empty()) {
                    args = std::move(*o);
                } else {
                    for (const std::string& l : argLines)
                        if (size_t eq = l.find('='); eq != std::string::npos) args.set(l.substr(0, eq), l.substr(eq + 1));
                }
                TesselEvent e{.kind = TesselEvent::Kind::tool};
                e.toolName = name;
                e.toolArgs = CursorFormat::normalizedArgs(args, {});
                e.toolInput = input;
                e.file = fileOp(name, args, cwd_);
                events.push_back(std::move(e));
            } else if (t.starts_with("[Tool result]")) {
                emit();
                std::vector<std::string> body;
                section(body, true);
                if (std::optional<std::string> result = trimmedNonEmpty(joined(body, "\n")))
                    for (auto it = events.rbegin(); it != events.rend(); ++it)
                        if (it->kind == TesselEvent::Kind::tool) {
                            it->toolResult = std::move(*result);
                            break;
                        }
            } else {
                pending.emplace_back(lines[i]);
                ++i;
            }
        }
        emit();
    }

    std::optional<std::string> cwd_;
};

std::string capitalisedWords(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (c == ' ' || c == '\t' || c == '\n') {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        start = false;
    }
    return out;
}

std::optional<double> earliest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> out;
    for (const std::optional<double>& v : values)
        if (v && (!out || *v < *out)) out = v;
    return out;
}
std::optional<double> latest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> out;
    for (const std::optional<double>& v : values)
        if (v && (!out || *v > *out)) out = v;
    return out;
}

bool counts(const TesselEvent& e) {
    return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
}

std::vector<TesselEvent> logEvents(const std::string& path, const std::optional<std::string>& cwd, TesselDetail detail) {
    return path.ends_with(".jsonl") ? jsonlEvents(path, cwd, detail) : textEvents(path, cwd);
}

}  // namespace

// ---- Locations ----

std::vector<std::string> Location::paths() const {
    std::vector<std::string> out;
    for (const std::optional<std::string>* p : {&transcript, &storeDB, &metaJSON})
        if (*p) out.push_back(**p);
    return out;
}

std::vector<TranscriptRef> transcripts(const std::string& projectsRoot) {
    std::map<std::string, TranscriptRef> refs;
    for (const std::string& project : FS::children(projectsRoot)) {
        if (hidden(project)) continue;
        const std::string folder = projectsRoot + "/" + project + "/agent-transcripts";
        for (const std::string& entry : FS::children(folder)) {
            if (hidden(entry)) continue;
            const std::string path = folder + "/" + entry;
            const std::string_view suffix = entry.ends_with(".jsonl") ? ".jsonl" : entry.ends_with(".txt") ? ".txt" : "";
            if (!suffix.empty()) {
                TranscriptRef ref{.id = entry.substr(0, entry.size() - suffix.size()), .path = path, .projectDir = project};
                auto it = refs.find(ref.id);
                if (it != refs.end() && !it->second.parentID && it->second.path.ends_with(".jsonl")) continue;
                refs.insert_or_assign(ref.id, std::move(ref));
                continue;
            }
            if (!FS::isDir(path)) continue;
            for (std::string_view ext : {".jsonl", ".txt"}) {
                const std::string log = path + "/" + entry + std::string(ext);
                // Whatever stands at the log's name is its log (a link that leads nowhere, a FIFO),
                // so that a log that cannot be read keeps its session's key and is said.
                if (struct stat st {}; ::lstat(log.c_str(), &st) == 0) {
                    addRef(refs, TranscriptRef{.id = entry, .path = log, .projectDir = project});
                    break;
                }
            }
            const std::string subagents = path + "/subagents";
            for (const std::string& name : FS::children(subagents)) {
                const std::string_view ext = name.ends_with(".jsonl") ? ".jsonl" : name.ends_with(".txt") ? ".txt" : "";
                if (ext.empty()) continue;
                addRef(refs, TranscriptRef{.id = name.substr(0, name.size() - ext.size()), .path = subagents + "/" + name,
                                           .parentID = entry, .projectDir = project});
            }
        }
    }
    std::vector<TranscriptRef> out;
    out.reserve(refs.size());
    for (auto& [id, ref] : refs) out.push_back(std::move(ref));
    return out;
}

std::map<std::string, StoreEntry> stores(const std::string& configDir) {
    std::map<std::string, StoreEntry> out;
    const std::string chats = configDir + "/chats";
    struct Candidate {
        std::string hash, name, folder;
        bool hasStore = false, hasMeta = false;
    };
    std::vector<Candidate> candidates;
    for (const std::string& hash : FS::children(chats)) {
        if (hidden(hash)) continue;
        for (const FS::Entry& entry : FS::entries(chats + "/" + hash))
            if (!hidden(entry.name)) candidates.push_back({hash, entry.name, chats + "/" + hash + "/" + entry.name});
    }
    // Two stat calls a chat, which the scan waits for: taken on all cores.
    constexpr size_t kPerChunk = 64;
    WorkerPool::forEachChunk((candidates.size() + kPerChunk - 1) / kPerChunk, [&](size_t chunk) {
        for (size_t i = chunk * kPerChunk; i < std::min(candidates.size(), (chunk + 1) * kPerChunk); ++i) {
            // A store that is there but cannot be read is still the chat's (and is said).
            candidates[i].hasStore = FS::present(candidates[i].folder + "/store.db");
            candidates[i].hasMeta = FS::exists(candidates[i].folder + "/meta.json");
        }
    }, WorkerPool::foreground());
    for (Candidate& c : candidates) {
        if (!c.hasStore && !c.hasMeta) continue;
        out[c.name] = StoreEntry{.store = c.hasStore ? std::optional(c.folder + "/store.db") : std::nullopt,
                                 .meta = c.hasMeta ? std::optional(c.folder + "/meta.json") : std::nullopt, .hash = std::move(c.hash)};
    }
    const std::string acp = configDir + "/acp-sessions";
    for (const std::string& name : FS::children(acp)) {
        if (hidden(name)) continue;
        const std::string store = acp + "/" + name + "/store.db", meta = acp + "/" + name + "/meta.json";
        if (!FS::present(store)) continue;
        out[name] = StoreEntry{.store = store, .meta = FS::exists(meta) ? std::optional(meta) : std::nullopt, .acp = true};
    }
    return out;
}

std::optional<std::string> decodeProjectDir(std::string_view name) {
    const std::vector<std::string> parts = split(name, "-");
    if (parts.size() < 2) return std::nullopt;
    const std::string key(name);
    {
        std::lock_guard lock(memoLock);
        if (auto hit = memo().find(key); hit != memo().end()) {
            if (FS::isDir(hit->second)) return hit->second;
            memo().erase(hit);
        }
    }
    ProjectWalk walk;
    if (std::optional<std::string> found = walk.walk("/", parts, 0)) {
        std::lock_guard lock(memoLock);
        if (memo().size() >= kMemoLimit) memo().clear();
        memo()[key] = *found;
        return found;
    }
    return walk.partial();
}

std::map<std::string, std::string> decodedProjectDirs(const std::vector<TranscriptRef>& refs) {
    std::map<std::string, std::string> out;
    std::set<std::string> tried;
    for (const TranscriptRef& ref : refs) {
        if (!tried.insert(ref.projectDir).second) continue;
        if (std::optional<std::string> folder = decodeProjectDir(ref.projectDir)) out[ref.projectDir] = *folder;
    }
    return out;
}

std::optional<std::string> hashDir(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const std::vector<std::string> parts = split(*path, "/");
    for (size_t i = parts.size(); i-- > 0;)
        if (parts[i] == "chats") return i + 1 < parts.size() ? std::optional(parts[i + 1]) : std::nullopt;
    return std::nullopt;
}

// ---- Transcript logs ----

std::vector<TesselEvent> jsonlEvents(const std::string& path, const std::optional<std::string>& cwd, TesselDetail detail) {
    JSONLReader reader(cwd, detail);
    try {
        JSONL::objects(path, [&](JSONObject&& line) { reader.take(line); });
    } catch (const std::exception&) {
        // What was read before the failure stands.
    }
    return std::move(reader.events);
}

std::vector<TesselEvent> textEvents(const std::string& path, const std::optional<std::string>& cwd) {
    std::string bytes;
    if (FS::readWhole(path, bytes) || bytes.empty()) return {};
    const std::string text = JSONL::repairUTF8(bytes);
    TextBlocks blocks(cwd);
    std::optional<std::string_view> role;
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const std::string_view t = spacesTrimmed(line);
        if ((t == "user:" || t == "assistant:") && !line.starts_with(' ')) {
            if (role) blocks.close(*role, lines);
            role = t.substr(0, t.size() - 1);
            lines.clear();
        } else if (role) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    if (role) blocks.close(*role, lines);
    return std::move(blocks.events);
}

TesselEvent userEvent(std::string_view raw, int64_t images) {
    const bool query = raw.find("<user_query>") != std::string_view::npos;
    CursorEvents::Unwrapped unwrapped = CursorEvents::unwrapPrompt(raw);
    std::string text = std::move(unwrapped.text);
    if (!query) {
        for (std::string_view tag : {"image_files", "attached_files", "system_reminder", "timestamp"}) {
            const std::string open = "<" + std::string(tag), close = "</" + std::string(tag) + ">";
            for (;;) {
                const size_t from = text.find(open);
                if (from == std::string::npos) break;
                const size_t to = text.find(close, from);
                if (to == std::string::npos) break;
                text.erase(from, to + close.size() - from);
            }
        }
        text = std::string(TextClean::trim(text));
    }
    for (size_t at; (at = text.find("[Image]")) != std::string::npos;) {
        text.erase(at, 7);
        ++images;
    }
    TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::string(TextClean::trim(text)), .at = unwrapped.at, .images = images};
    e.injected = !query && TextClean::trim(raw).starts_with('<');
    return e;
}

std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd) {
    const std::string tool = asciiLowercased(name);
    const std::optional<std::string> pathArg = firstText(args, {"path", "file_path", "target_file", "filePath"});
    if (tool == "applypatch" || tool == "apply_patch") {
        const std::string patch = firstText(args, {"patch", "input"}).value_or("");
        std::optional<std::string> path = pathArg;
        if (!path) path = ToolSummary::firstPatchFile(patch);
        if (!path) return std::nullopt;
        TesselFileOp op{.path = TesselRender::absolute(*path, cwd)};
        if (patch.find("*** Add File:") != std::string::npos) {
            std::vector<std::string> added;
            size_t start = 0;
            while (start <= patch.size()) {
                size_t end = patch.find('\n', start);
                if (end == std::string::npos) end = patch.size();
                const std::string_view line(patch.data() + start, end - start);
                if (line.starts_with('+')) added.emplace_back(line.substr(1));
                start = end + 1;
            }
            op.op = TesselFileOp::Op::write;
            op.content = joined(added, "\n");
            op.isCreate = true;
        } else {
            op.op = TesselFileOp::Op::patch;
            op.diff = patch;
        }
        return op;
    }
    const std::optional<std::string> trimmed = trimmedNonEmpty(pathArg);
    if (!trimmed) return std::nullopt;
    TesselFileOp op{.path = TesselRender::absolute(*trimmed, cwd)};
    if (tool == "read" || tool == "read_file") {
        op.op = TesselFileOp::Op::read;
    } else if (tool == "write" || tool == "write_file" || tool == "create") {
        op.op = TesselFileOp::Op::write;
        op.content = firstText(args, {"contents", "content"}).value_or("");
    } else if (tool == "strreplace" || tool == "str_replace" || tool == "edit" || tool == "search_replace") {
        op.op = TesselFileOp::Op::edit;
        op.hunks.push_back({args.str("old_string").value_or(""), args.str("new_string").value_or("")});
    } else if (tool == "multistrreplace" || tool == "multiedit" || tool == "multi_edit") {
        op.op = TesselFileOp::Op::edit;
        for (const JSONObject* edit : args.dicts("edits"))
            op.hunks.push_back({edit->str("old_string").value_or(""), edit->str("new_string").value_or("")});
    } else if (tool == "delete" || tool == "delete_file") {
        op.op = TesselFileOp::Op::delete_;
    } else {
        return std::nullopt;
    }
    return op;
}

// ---- Sessions ----

std::optional<SessionSummary> summary(const Location& location, const std::map<std::string, std::string>& cwdHints,
                                      std::string* failure) {
    std::string storeFailure;
    const std::optional<StoreInfo> store =
        location.storeDB ? readStore(*location.storeDB, TesselDetail::summary, &storeFailure) : std::nullopt;
    if (!storeFailure.empty()) {
        if (failure) *failure = UnreadableSources::sentence(*location.storeDB, storeFailure);
        return std::nullopt;
    }
    if (location.transcript)
        if (const std::error_code why = FS::InputFile(*location.transcript).error(); why && !FS::gone(why)) {
            if (failure) *failure = UnreadableSources::sentence(*location.transcript, why.message());
            return std::nullopt;
        }
    const std::optional<JSONObject> meta =
        location.metaJSON ? FS::readJSONObject(*location.metaJSON, FS::kMaxWholeFileBytes) : std::nullopt;

    std::optional<std::string> cwd = store ? store->cwd : std::nullopt;
    if (!cwd && meta)
        if (std::optional<std::string> given = meta->nonEmpty("cwd")) cwd = TesselRender::fileURLPath(*given).value_or(*given);
    auto hint = [&](const std::string& key) -> std::optional<std::string> {
        auto it = cwdHints.find(key);
        return it == cwdHints.end() ? std::nullopt : std::optional(it->second);
    };
    if (!cwd && location.projectDir) cwd = hint("dir:" + *location.projectDir);
    if (!cwd) {
        std::optional<std::string> hash = hashDir(location.storeDB);
        if (!hash) hash = hashDir(location.metaJSON);
        if (hash) cwd = hint("md5:" + *hash);
    }

    std::vector<TesselEvent> events;
    if (location.transcript) {
        events = logEvents(*location.transcript, cwd, TesselDetail::summary);
        // A log with bytes of which nothing reads is damaged, not empty: the store's events
        // would stand in for it with other figures.
        if (events.empty() && FS::InputFile(*location.transcript).size() > 0) {
            if (failure) *failure = UnreadableSources::sentence(*location.transcript, "no record in it could be read");
            return std::nullopt;
        }
    }
    if (events.empty() && store) events = store->events;

    // The log's prompts rarely carry a time; the store's, in the same order, do.
    if (store) {
        std::vector<const TesselEvent*> prompts;
        for (const TesselEvent& e : store->events)
            if (e.kind == TesselEvent::Kind::user && !e.injected) prompts.push_back(&e);
        size_t next = 0;
        for (TesselEvent& e : events) {
            if (e.kind != TesselEvent::Kind::user || e.injected || next >= prompts.size()) continue;
            const TesselEvent* match = prompts[next++];
            if (!e.at) e.at = match->at;
        }
    }
    if (std::none_of(events.begin(), events.end(), counts)) return std::nullopt;

    StorageRef storage = StorageRef::file(location.storeDB       ? *location.storeDB
                                          : location.transcript  ? *location.transcript
                                          : location.metaJSON    ? *location.metaJSON
                                                                 : location.id,
                                          location.paths());
    storage.key = std::string(storageKey);
    SessionSummary s(AgentID::cursor, location.id, std::move(storage));

    TesselSummaryBuilder b(store ? store->model : std::nullopt);
    for (const TesselEvent& e : events) b.ingest(e);
    if (store)
        for (const TurnSpan& span : store->turnSpans) b.activity.addSpan(span.end - span.durationMs / 1000.0, span.end);
    b.apply(s);

    s.source = location.isACP ? "ACP" : "CLI";
    if (cwd) s.cwd = *cwd;
    if (store) {
        if (store->branch) s.gitBranch = *store->branch;
        s.generatedTitle = store->name;
    }
    if (location.parentID) {
        s.parentID = location.parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
        s.extras["Subagent"] = "subagent";
    }

    std::vector<double> fileTimes;
    int64_t size = 0;
    for (const std::string& path : location.paths())
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) {
            fileTimes.push_back(fp->mtime());
            size += fp->size;
        }
    if (location.storeDB)
        if (std::optional<FileFingerprint> wal = FileFingerprint::of(*location.storeDB + "-wal")) fileTimes.push_back(wal->mtime());
    const std::optional<double> firstFile =
        fileTimes.empty() ? std::nullopt : std::optional(*std::min_element(fileTimes.begin(), fileTimes.end()));
    const std::optional<double> lastFile =
        fileTimes.empty() ? std::nullopt : std::optional(*std::max_element(fileTimes.begin(), fileTimes.end()));
    const std::optional<double> metaCreated = meta ? DateParse::epoch(DateParse::value(meta->find("createdAtMs"))) : std::nullopt;
    const std::optional<double> metaUpdated = meta ? DateParse::epoch(DateParse::value(meta->find("updatedAtMs"))) : std::nullopt;
    s.createdAt = earliest({b.firstTs, store ? store->startedAt : std::nullopt, store ? store->createdAt : std::nullopt, metaCreated});
    if (!s.createdAt) s.createdAt = firstFile;
    s.updatedAt = latest({b.lastTs, metaUpdated, lastFile});
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    const int64_t span = s.spanMs();
    s.activeMs = b.activity.totalActiveMs(span > 0 ? std::optional<int64_t>(span) : std::nullopt);
    s.sizeBytes = size;

    if (store) {
        if (store->mode && *store->mode != "default") s.extras["Mode"] = capitalisedWords(*store->mode);
        if (store->contextUsed && store->contextMax && *store->contextMax > 0)
            s.extras["Context"] = CursorFormat::compact(*store->contextUsed) + " of " + CursorFormat::compact(*store->contextMax) + " tokens";
    }

    SearchCorpus corpus = b.corpus;
    if (store) corpus.add(store->name);
    corpus.add(cwd);
    if (store) corpus.add(store->branch);
    corpus.add(location.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::vector<TesselEvent> fullEvents(const SessionSummary& session) {
    std::vector<std::string> candidates{session.storage.path};
    candidates.insert(candidates.end(), session.storage.related.begin(), session.storage.related.end());
    std::optional<std::string> store, log;
    for (const std::string& p : candidates) {
        if (!store && p.ends_with("store.db")) store = p;
        if (!log && (p.ends_with(".jsonl") || p.ends_with(".txt"))) log = p;
    }
    const std::optional<std::string> cwd = session.cwd ? std::optional<std::string>(std::string(*session.cwd)) : std::nullopt;
    if (store)
        if (std::optional<StoreInfo> info = readStore(*store, TesselDetail::full))
            if (std::any_of(info->events.begin(), info->events.end(), [](const TesselEvent& e) {
                    return e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
                }))
                return std::move(info->events);
    if (log) return logEvents(*log, cwd, TesselDetail::full);
    return {};
}

bool isCLISession(const SessionSummary& session) { return session.storage.key == std::optional<std::string>(std::string(storageKey)); }

Transcript transcript(const SessionSummary& session) { return TesselRender::transcript(fullEvents(session)); }

ArtifactReport artifacts(const SessionSummary& session) { return TesselRender::artifacts(fullEvents(session)); }

std::optional<double> lastWrite(const SessionSummary& session) {
    std::optional<double> newest;
    auto take = [&](const std::string& path) {
        if (std::optional<double> t = LiveHeuristics::fileMtime(path); t && (!newest || *t > *newest)) newest = t;
    };
    take(session.storage.path);
    take(session.storage.path + "-wal");
    for (const std::string& p : session.storage.related) take(p);
    return newest;
}

std::optional<std::string> resumeCommand(const SessionSummary& session) {
    if (!isCLISession(session) || session.parentID || session.nativeID().empty() || session.nativeID().starts_with('-'))
        return std::nullopt;
    const std::optional<std::string_view> cwd = session.cwd ? std::optional<std::string_view>(*session.cwd) : std::nullopt;
    return ShellQuote::cdAnd(cwd, "cursor-agent --resume " + ShellQuote::quote(session.nativeID()));
}

ScanOutput scan(const ProviderContext& ctx, const std::string& configDir,
                const std::map<std::string, CachedSource>& cache, const std::vector<TranscriptRef>& transcripts,
                const std::set<std::string>& editorIDs, const std::vector<std::string>& folders) {
    std::map<std::string, Location> locations;
    for (const TranscriptRef& ref : transcripts) {
        if (editorIDs.contains(ref.id) || (ref.parentID && editorIDs.contains(*ref.parentID))) continue;
        locations[ref.id] = Location{.id = ref.id, .transcript = ref.path, .parentID = ref.parentID, .projectDir = ref.projectDir};
    }
    for (const auto& [id, entry] : stores(configDir)) {
        if (editorIDs.contains(id)) continue;
        Location location = locations.contains(id) ? locations[id] : Location{.id = id};
        if (!location.transcript && !entry.store && entry.meta) {
            // A chat folder the tool made but never used says so.
            if (std::optional<JSONObject> meta = FS::readJSONObject(*entry.meta, FS::kMaxWholeFileBytes)) {
                const JSONValue* has = meta->find("hasConversation");
                if (has && (has->isBool() || has->isNumber()) && has->bool_() == std::optional<bool>(false)) continue;
            }
        }
        location.storeDB = entry.store;
        location.metaJSON = entry.meta;
        location.isACP = entry.acp;
        locations[id] = std::move(location);
    }

    std::map<std::string, const Location*> keys;
    for (const auto& [id, location] : locations) {
        const std::string key = location.transcript ? *location.transcript
                                : location.storeDB  ? *location.storeDB
                                : location.metaJSON ? *location.metaJSON
                                                    : location.id;
        keys[key] = &location;
    }
    // Four stat calls a chat: taken on all cores at the process's priority, as the scan waits for
    // them and an unchanged tool costs nothing else.
    std::vector<std::pair<const std::string*, const Location*>> order;
    order.reserve(keys.size());
    for (const auto& [key, location] : keys) order.emplace_back(&key, location);
    std::vector<std::string> stamps(order.size());
    constexpr size_t kPerChunk = 64;
    WorkerPool::forEachChunk((order.size() + kPerChunk - 1) / kPerChunk, [&](size_t chunk) {
        auto fileKey = [](const std::optional<std::string>& p) {
            return p ? FileScanner::fingerprint(*p).value_or("-") : std::string("-");
        };
        for (size_t i = chunk * kPerChunk; i < std::min(order.size(), (chunk + 1) * kPerChunk); ++i) {
            const Location& location = *order[i].second;
            stamps[i] = fileKey(location.transcript) + "#" +
                        (location.storeDB ? SQLiteDB::fingerprint(*location.storeDB) : std::string("-")) + "#" +
                        fileKey(location.metaJSON);
        }
    }, WorkerPool::foreground());
    std::map<std::string, std::string> fingerprints;
    bool allCached = true;
    for (size_t i = 0; i < order.size(); ++i) {
        auto cached = cache.find(*order[i].first);
        if (cached == cache.end() || cached->second.fingerprint != stamps[i]) allCached = false;
        fingerprints.emplace_hint(fingerprints.end(), *order[i].first, std::move(stamps[i]));
    }

    // Folder hints cost a walk of the disk per project name: only when some chat is read.
    std::map<std::string, std::string> hints;
    if (!allCached) {
        std::set<std::string> candidates(folders.begin(), folders.end());
        candidates.insert(ctx.home);
        for (const auto& [name, folder] : decodedProjectDirs(transcripts)) {
            hints["dir:" + name] = folder;
            candidates.insert(folder);
        }
        for (const std::string& folder : candidates) hints["md5:" + Md5::hex(folder)] = folder;
    }

    std::vector<std::string> keyList;
    keyList.reserve(keys.size());
    for (const auto& [key, location] : keys) keyList.push_back(key);
    return FileScanner::scan(
        keyList, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key) -> std::optional<std::string> {
            auto it = fingerprints.find(key);
            return it == fingerprints.end() ? std::nullopt : std::optional(it->second);
        },
        {},
        [&](const std::string& key, const std::string& fingerprint, const CachedSource*) -> FileScanner::ParseOutcome {
            auto it = keys.find(key);
            if (it == keys.end()) return std::nullopt;
            std::vector<SessionSummary> sessions;
            std::string failure;
            if (std::optional<SessionSummary> s = summary(*it->second, hints, &failure)) sessions.push_back(std::move(*s));
            else if (!failure.empty()) return FileScanner::ParseOutcome::failed(std::move(failure));
            return CachedSource(key, fingerprint, std::move(sessions));
        });
}

}  // namespace ludrel::CursorAgentCLI

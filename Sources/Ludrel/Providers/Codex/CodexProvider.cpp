#include "Ludrel/Providers/Codex/CodexProvider.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Providers/Codex/CodexLimits.h"
#include "Ludrel/Providers/Codex/CodexReader.h"
#include "Ludrel/Providers/Codex/CodexResume.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

constexpr std::string_view kDuplicateOf = "Duplicate of";

std::string_view nameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lastComponentText(std::string_view path) { return std::string(nameOf(path)); }

// The rollout a file holds, whether Codex compressed it or not: its name without ".zst".
std::string_view rolloutName(std::string_view path) {
    std::string_view name = nameOf(path);
    if (name.ends_with(".zst")) name.remove_suffix(4);
    return name;
}

// Drops each compressed rollout whose plain file lies beside it: one rollout, which Codex goes on
// appending to in the plain file.
void dropCompressedTwins(std::vector<std::string>& files) {
    if (std::none_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".zst"); })) return;
    std::unordered_set<std::string_view> plain;
    for (const auto& f : files)
        if (!f.ends_with(".zst")) plain.insert(f);
    std::vector<bool> twin(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        twin[i] = files[i].ends_with(".zst") && plain.count(std::string_view(files[i]).substr(0, files[i].size() - 4));
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (twin[i]) continue;
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
}

// "2026-03-01T09:30:15.250Z"
std::string isoNowMillis() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto ms = now.time_since_epoch().count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

}  // namespace

CodexProvider::CodexProvider() : descriptor_(defaultDescriptor(AgentID::codex)) {}

const AgentRoots& CodexProvider::agentRoots() {
    static const AgentRoots roots(AgentID::codex, {"sessions", "archived_sessions"});
    return roots;
}

std::string CodexProvider::root(const ProviderContext& ctx) { return agentRoots().configured(ctx); }

std::vector<std::string> CodexProvider::roots(const ProviderContext& ctx) { return agentRoots().roots(ctx); }

AgentInstallation CodexProvider::detect(const ProviderContext& ctx) const { return agentRoots().detect(ctx, "codex"); }

std::vector<std::string> CodexProvider::watchPaths(const ProviderContext& ctx) const { return agentRoots().watchPaths(ctx); }

CodexProvider::Rollouts CodexProvider::rolloutFiles(const std::string& root) {
    Rollouts out;
    // The day folders (sessions/YYYY/MM/DD) are listed side by side: a first scan waits for the
    // listing of thousands of logs before it reads any.
    auto sideBySide = [](std::size_t count, const std::function<void(std::size_t)>& one) {
        WorkerPool::forEachChunk(count, one, WorkerPool::foreground());
    };
    auto walk = [&](const std::string& folder, int depth) {
        std::vector<std::string> taken;
        FS::find(folder, depth, true, [](const std::string& p) {
            const std::string_view name = nameOf(p);
            return name.starts_with("rollout-") && (name.ends_with(".jsonl") || name.ends_with(".jsonl.zst"));
        }, 3, sideBySide).swap(taken);
        // In the index's order rather than the folders' listing order: a rescan then meets each
        // cached source right after the one before instead of searching for every key.
        std::sort(taken.begin(), taken.end());
        dropCompressedTwins(taken);
        return taken;
    };
    out.files = walk(root + "/sessions", liveDepth);
    std::vector<std::string> archived = walk(root + "/archived_sessions", archivedDepth);
    if (archived.empty()) return out;
    // An archived rollout that is also live, compressed or not, is the live one.
    std::unordered_set<std::string_view> liveNames;
    liveNames.reserve(out.files.size());
    for (const auto& f : out.files) liveNames.insert(rolloutName(f));
    std::vector<std::string> kept;
    for (auto& f : archived)
        if (!liveNames.count(rolloutName(f))) kept.push_back(std::move(f));
    std::move(kept.begin(), kept.end(), std::back_inserter(out.files));
    return out;
}

ScanOutput CodexProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::vector<std::string> rs = roots(ctx);
    std::vector<std::string> keys;
    for (const auto& r : rs) {
        auto found = rolloutFiles(r);
        keys.insert(keys.end(), std::make_move_iterator(found.files.begin()), std::make_move_iterator(found.files.end()));
    }

    ScanOutput out = FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(), {}, {},
        [](const std::string& key, const std::string& fingerprint, const CachedSource* previous) {
            return parseRollout(key, fingerprint, previous, key.find("/archived_sessions/") != std::string::npos);
        });

    // The scanner hands parsed sources back in completion order; copies of a thread must be told
    // apart the same way whatever finished first, so keep the order of the search.
    // Each source's place is looked up once; the sources are then moved into that order.
    std::unordered_map<std::string_view, size_t> position;
    position.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) position.emplace(keys[i], i);
    std::vector<std::pair<size_t, size_t>> order;  // (place in the search, place in the output)
    order.reserve(out.sources.size());
    for (size_t i = 0; i < out.sources.size(); ++i) {
        auto p = position.find(out.sources[i].key);
        order.emplace_back(p == position.end() ? keys.size() : p->second, i);
    }
    if (!std::is_sorted(order.begin(), order.end())) {
        std::sort(order.begin(), order.end());  // the second member keeps equal places stable
        std::vector<CachedSource> sorted;
        sorted.reserve(out.sources.size());
        for (const auto& [place, at] : order) sorted.push_back(std::move(out.sources[at]));
        out.sources = std::move(sorted);
    }

    restoreOriginalIDs(out.sources);

    // The names of a state database read past Codex's lock are what its file held: said, and read
    // again at the next scan.
    auto namesOf = [&out](const std::string& root) {
        bool locked = false;
        CodexNameCache::Names names = CodexNameCache::shared().names(root, &locked);
        if (std::optional<std::string> db = locked ? CodexNameCache::stateDB(root) : std::nullopt)
            out.sayOnce(SQLiteSessionScan::lockedSentence(*db));
        return names;
    };
    if (rs.size() == 1) {
        applyNames(namesOf(rs[0]), out.sources);
    } else if (rs.size() > 1) {
        std::map<std::string, CodexNameCache::Names> byRoot;
        for (const auto& r : rs)
            if (!byRoot.count(r)) byRoot.emplace(r, namesOf(r));
        for (auto& source : out.sources) {
            auto r = AccountRoots::root(source.key, rs);
            if (!r) continue;
            const auto& names = byRoot[*r];
            if (names.empty()) continue;
            std::vector<CachedSource> one;
            one.push_back(std::move(source));
            applyNames(names, one);
            source = std::move(one.front());
        }
    }

    LogScan::finishScan(out, agentRoots(), ctx);
    disambiguate(out.sources);
    // A log the scan lost only because it cannot be read now (a folder in its place) is put back
    // before the calls are settled: settled without it, its calls' copies elsewhere would take them
    // over while it, put back as it was, still counts them.
    UnreadableSources::keep(cache, out);
    // A response two rollouts hold counts in one: a child's copies go to the parent holding them,
    // and of equal times the rollout whose file name (its start, then its thread) sorts first owns
    // the call, wherever it lies: an archived copy repeats its original's times to the millisecond.
    // A fork's count whose running total its parent holds is the parent's, the same way.
    CallLedger::settleScan(
        out.sources, cache,
        [](std::string_view key) {
            const size_t slash = key.rfind('/');
            return slash == std::string_view::npos ? key : key.substr(slash + 1);
        },
        &CodexBuilder::sayWhoCounts);

    return out;
}

void CodexProvider::applyNames(const CodexNameCache::Names& names, std::vector<CachedSource>& sources) {
    if (names.empty() || sources.empty()) return;
    for (auto& source : sources)
        for (size_t index = 0; index < source.summaries.size(); ++index) {
            const SessionSummary& current = source.summaries[index];
            std::string_view id = current.nativeID();
            std::string_view key;
            size_t pos = 0;
            while (pos <= id.size()) {
                size_t at = id.find('@', pos);
                std::string_view piece = id.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos);
                if (!piece.empty()) {
                    key = piece;
                    break;
                }
                if (at == std::string_view::npos) break;
                pos = at + 1;
            }
            if (key.empty()) key = id;
            // The thread index's ids are kept in lower case; a session id written in capitals is the
            // same thread.
            auto it = names.find(SearchText::lowercased(key));
            if (it == names.end()) continue;
            const std::string& name = it->second;
            const std::string lower = name.empty() ? std::string() : SearchText::lowercased(name);
            // A reused source carries the name from the scan before: leave it shared then.
            const bool applied = name.empty() ? !current.customTitle
                                              : current.customTitle == name && current.searchText->find(lower) != std::string::npos &&
                                                    current.titleSource == TitleSource::custom;
            if (applied) continue;
            SessionSummary& s = source.summaries.edit()[index];
            if (name.empty()) {
                s.customTitle.reset();
            } else {
                s.customTitle = name;
                if (s.searchText->find(lower) == std::string::npos) {
                    std::string& text = s.searchText.edit();
                    if (!text.empty()) text += " \x1f ";
                    text += SearchText::lowercased(TextClean::oneLine(name, nameSearchLimit));
                }
            }
            s.resolveTitle();
        }
}

// Indexes saved before copies had a field of their own name the original only in the shown text.
void CodexProvider::restoreOriginalIDs(std::vector<CachedSource>& sources) {
    const std::string marker(kDuplicateOf);
    auto original = [&](const SessionSummary& s) -> const std::string* {
        if (s.copyOf) return &*s.copyOf;
        auto it = s.extras.find(marker);
        return it == s.extras.end() ? nullptr : &it->second;
    };
    for (auto& source : sources) {
        bool any = false;
        for (const auto& s : source.summaries) any = any || original(s) != nullptr;
        if (!any) continue;
        for (auto& s : source.summaries.edit()) {
            const std::string* id = original(s);
            if (!id) continue;
            s.setNativeID(*id);
            s.copyOf.reset();
            s.extras.erase(marker);
        }
    }
}

void CodexProvider::disambiguate(std::vector<CachedSource>& sources) {
    struct Newest {
        double date;
        size_t source, summary;
    };
    // The map refers to the summaries' own ids, read in place: every summary of a rescan passes
    // through here, nearly always with no id twice. The copies are found before any is renamed
    // (a rename changes the strings the map points into).
    size_t count = 0;
    for (const auto& source : sources) count += source.summaries.size();
    std::unordered_map<std::string_view, Newest> newest;
    newest.reserve(count);
    bool repeated = false;
    for (size_t i = 0; i < sources.size(); ++i)
        for (size_t j = 0; j < sources[i].summaries.size(); ++j) {
            const SessionSummary& s = sources[i].summaries[j];
            const double date = s.updatedAt.value_or(-1e300);
            auto [it, inserted] = newest.try_emplace(s.id(), Newest{date, i, j});
            if (!inserted) {
                repeated = true;
                if (date > it->second.date) it->second = Newest{date, i, j};
            }
        }
    if (!repeated) return;
    std::vector<std::pair<size_t, size_t>> copies;
    for (size_t i = 0; i < sources.size(); ++i)
        for (size_t j = 0; j < sources[i].summaries.size(); ++j) {
            const auto& keep = newest.at(sources[i].summaries[j].id());
            if (keep.source != i || keep.summary != j) copies.emplace_back(i, j);
        }
    for (const auto& [i, j] : copies) {
        std::string stem = lastComponentText(sources[i].key);
        if (size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
        for (size_t at; (at = stem.find("rollout-")) != std::string::npos;) stem.erase(at, 8);
        stem = std::string(TextClean::prefixCharacters(stem, copyStemLength));
        SessionSummary& s = sources[i].summaries.edit()[j];
        const std::string former = s.nativeID();
        s.setNativeID(former + "@" + stem);
        s.copyOf = former;
        s.extras[std::string(kDuplicateOf)] = former;
    }
}

std::optional<std::string> CodexProvider::home(const std::string& path) {
    if (size_t at = path.rfind("/sessions/"); at != std::string::npos) return path.substr(0, at);
    if (size_t at = path.rfind("/archived_sessions/"); at != std::string::npos) return path.substr(0, at);
    return std::nullopt;
}

std::optional<std::string> CodexProvider::resumeCommand(const SessionSummary& session) const {
    if (session.parentID || session.copyOf) return std::nullopt;
    std::string prefix;
    if (session.account())
        if (auto h = home(session.storage.path)) prefix = "CODEX_HOME=" + ShellQuote::quote(*h) + " ";
    const std::string command = prefix + "codex resume " + ShellQuote::quote(session.nativeID());
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, command);
}

void CodexProvider::appendLine(const std::string& path, const std::string& line) {
    try {
        FS::appendLine(path, line, FS::AppendOptions{.create = true});
    } catch (const FS::OpenError&) {
        throw ProviderError::failed("Can't open " + PathDisplay::abbreviate(path) + " for writing.");
    } catch (const std::system_error&) {
        throw ProviderError::failed("Couldn't write " + PathDisplay::abbreviate(path) + ".");
    }
}

void CodexProvider::rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const {
    auto name = trimmedNonEmpty(to);
    if (!name) throw ProviderError::failed("Name can't be empty.");
    if (session.copyOf) throw ProviderError::refused("Rename the newest copy of this thread instead.");
    std::string h = home(session.storage.path).value_or(root(ctx));
    if (!FS::isDir(h)) throw ProviderError::notFound("Codex home not found.");
    JSONObject record{{"id", JSONValue(session.nativeID())}, {"thread_name", JSONValue(*name)}, {"updated_at", JSONValue(isoNowMillis())}};
    appendLine(h + "/session_index.jsonl", JSONText::compact(JSONValue(std::move(record))));
    CodexNameCache::shared().drop(h);
}

void CodexProvider::delete_(const SessionSummary& session, const ProviderContext&) const {
    if (!FS::exists(session.storage.path)) {
        // A dangling link is still something to move away.
        struct stat st {};
        if (::lstat(session.storage.path.c_str(), &st) != 0) throw ProviderError::notFound("Rollout file is already gone.");
    }
    FS::trash(session.storage.path);
}

Transcript CodexProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return CodexReader::transcript(session.storage.path, std::nullopt).transcript;
}

TranscriptRead CodexProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                 const std::optional<TranscriptCursor>& resuming) const {
    auto read = CodexReader::transcript(session.storage.path, resuming);
    return TranscriptRead{std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport CodexProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    return CodexReader::artifacts(session.storage.path);
}

std::vector<LimitWindow> CodexProvider::localLimits(const ProviderContext& ctx) const {
    return localLimitsForRoot(ctx, root(ctx));
}

std::vector<LimitWindow> CodexProvider::localLimitsForRoot(const ProviderContext&, const std::string& r) const {
    std::vector<CodexLimits::File> files;
    for (const auto& f : rolloutFiles(r).files)
        if (auto fp = FileFingerprint::of(f)) files.push_back({f, static_cast<double>(fp->mtimeMs) / 1000.0});
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.mtime > b.mtime; });
    if (files.size() > limitFiles) files.resize(limitFiles);
    return CodexLimits::windows(CodexLimits::newest(files));
}

}  // namespace ludrel

#include "Ludrel/Index/UnreadableSources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Index/SourceKey.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::UnreadableSources {
namespace {

// Why the item cannot be read now; none when it can, ENOENT or ENOTDIR when it is gone.
std::error_code readError(const std::string& path) {
    FS::InputFile file(path);
    if (file.isOpen()) return {};
    if (file.error() != FS::notARegularFile()) return file.error();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FS::listable(path);
    return file.error();
}

// A folder where the source's file was: its sessions say they are kept in the file at the key, and
// a folder stands there now. (A source that is a folder says so of its sessions.)
bool folderInPlaceOfFile(const std::string& path, const CachedSource& source) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return std::any_of(source.summaries.begin(), source.summaries.end(), [&](const SessionSummary& s) {
        return s.storage.kind == StorageRef::Kind::file && s.storage.path == path;
    });
}

// The file a key stands for: the key itself, or for "<store>#<row>" the store.
std::optional<std::string> fileOf(const std::string& key, const CachedSource& source, std::error_code& why) {
    if (key.empty() || key.front() != '/') return std::nullopt;
    std::string file = SourceKey::file(key);
    why = readError(file);
    if (!why && folderInPlaceOfFile(file, source)) why = std::make_error_code(std::errc::is_a_directory);
    return file;
}

// The highest folder above the path that cannot be listed (and is not gone), with why.
std::optional<std::pair<std::string, std::error_code>> unlistedFolder(const std::string& path) {
    std::optional<std::pair<std::string, std::error_code>> top;
    std::string folder = path;
    for (auto slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
        folder.resize(slash);
        const std::error_code e = FS::listable(folder);
        if (!e || FS::gone(e)) break;
        top.emplace(folder, e);
    }
    return top;
}

std::string keptSentence(const std::string& path, const std::string& why) {
    if (auto folder = unlistedFolder(path))
        return "Could not list " + FS::displayPath(folder->first) + " (" + folder->second.message() +
               "); its sessions are kept as they were.";
    return "Could not read " + FS::displayPath(path) + " (" + why + "); its sessions are kept as they were.";
}

std::string keptSentence(const std::string& path, const std::error_code& why) { return keptSentence(path, why.message()); }

// Whether the source holds the sessions it held before, by id.
bool sameSessions(const CachedSource& now, const CachedSource& before) {
    return std::equal(now.summaries.begin(), now.summaries.end(), before.summaries.begin(), before.summaries.end(),
                      [](const SessionSummary& a, const SessionSummary& b) { return a.id() == b.id(); });
}

// The copies that other sources give of sessions a source kept as it was holds. A source whose file
// is unchanged but whose sessions the reader named anew (it tells the copies of one session apart by
// the files it found, one fewer now) is put back as it was listed; a source read anew loses the
// copies.
void listOnce(const std::map<std::string, CachedSource>& before, ScanOutput& output) {
    if (output.errors.empty()) return;
    std::vector<const CachedSource*> unchanged(output.sources.size(), nullptr);  // its earlier self, when its file is unchanged
    std::vector<bool> asItWas(output.sources.size(), false);
    std::unordered_set<std::string> kept;
    for (std::size_t i = 0; i < output.sources.size(); ++i) {
        const CachedSource& source = output.sources[i];
        const auto it = before.find(source.key);
        if (it == before.end() || it->second.fingerprint != source.fingerprint) continue;
        unchanged[i] = &it->second;
        if (!sameSessions(source, it->second)) continue;
        asItWas[i] = true;
        for (const SessionSummary& s : source.summaries) kept.insert(s.id());
    }
    if (kept.empty()) return;
    for (std::size_t i = 0; i < output.sources.size(); ++i) {
        if (asItWas[i]) continue;
        const auto collides = [&](const CachedSource& source) {
            return std::any_of(source.summaries.begin(), source.summaries.end(),
                               [&](const SessionSummary& s) { return kept.count(s.id()) > 0; });
        };
        if (!collides(output.sources[i])) continue;
        if (unchanged[i] && !collides(*unchanged[i])) output.sources[i] = *unchanged[i];
        else std::erase_if(output.sources[i].summaries.edit(), [&](const SessionSummary& s) { return kept.count(s.id()) > 0; });
    }
}

}  // namespace

std::string sentence(const std::string& path) {
    std::error_code why = readError(path);
    return keptSentence(path, why);
}

std::string sentence(const std::string& path, const std::string& why) {
    // What the system says of the file comes first: a FIFO or a file without permission is named
    // as such, not by what the reader made of it.
    if (const std::error_code e = readError(path)) return keptSentence(path, e);
    return keptSentence(path, why);
}

// Whether the output holds every source of `before`, each with summaries where the cached one had
// some: the scanner gives reused sources in key order and the few it read after them, so a rescan
// that found every file is told by one walk beside the cache, with no key looked up.
bool holdsAll(const std::map<std::string, CachedSource>& before, const ScanOutput& output) {
    const std::vector<std::size_t> order = inKeyOrder(output.sources);
    auto next = order.begin();
    for (const auto& [key, source] : before) {
        int c = 1;
        while (next != order.end() && (c = output.sources[*next].key.compare(key)) < 0) ++next;
        if (next == order.end() || c != 0) return false;
        // Of equal keys the first counts, as below.
        if (!source.summaries.empty() && output.sources[*next].summaries.empty()) return false;
        ++next;
    }
    return true;
}

void keep(const std::map<std::string, CachedSource>& before, ScanOutput& output) {
    if (before.empty()) return;
    if (holdsAll(before, output)) return listOnce(before, output);
    std::unordered_map<std::string_view, std::size_t> present;
    present.reserve(output.sources.size());
    for (std::size_t i = 0; i < output.sources.size(); ++i) present.emplace(output.sources[i].key, i);

    std::unordered_set<std::string> said(output.errors.begin(), output.errors.end());
    std::vector<CachedSource> restored;
    for (const auto& [key, source] : before) {
        if (source.summaries.empty()) continue;
        auto it = present.find(key);
        if (it != present.end() && !output.sources[it->second].summaries.empty()) continue;
        std::error_code why;
        const std::optional<std::string> file = fileOf(key, source, why);
        if (!file || !why || FS::gone(why)) continue;
        if (it != present.end()) output.sources[it->second] = source;
        else restored.push_back(source);
        ++output.reusedCount;
        std::string line = keptSentence(*file, why);
        if (said.insert(line).second) output.errors.push_back(std::move(line));
    }
    for (auto& s : restored) output.sources.push_back(std::move(s));
    listOnce(before, output);
}

}  // namespace ludrel::UnreadableSources

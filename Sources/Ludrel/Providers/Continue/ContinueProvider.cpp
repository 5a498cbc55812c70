/*
 * Lists a folder's session files and has FileScanner parse those whose stamp differs from the
 * cached one. One load of the index and one reading of recent writes serve the whole scan, and the
 * stamp joins the file's own state with its index entry, so a title changed only in the index is
 * noticed too. Transcripts go around this cache and read the session file directly.
 */
#include "Ludrel/Providers/Continue/ContinueProvider.h"

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

std::string ContinueProvider::defaultFolder(const ProviderContext& ctx) {
    if (std::optional<std::string> dir = ctx.envValue("CONTINUE_GLOBAL_DIR"))
        return PathDisplay::expand(*dir, ctx.home) + "/sessions";
    return ctx.home + "/.continue/sessions";
}

std::vector<std::string> ContinueProvider::programs(const ProviderContext& ctx) { return binaryCandidates(ctx, "cn"); }

// Title "A", creation time 1.5 and no folder give "A|1500|".
std::string ContinueProvider::IndexEntry::stamp() const {
    std::string out = title.value_or("") + "|";
    if (created) out += std::to_string(static_cast<int64_t>(*created * 1000));
    return out + "|" + workspace.value_or("");
}

ScanOutput ContinueProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string sessions = folder(ctx);
    const std::shared_ptr<const Index> entries = index(sessions);
    const std::vector<std::string> keys = WholeFileSession::files(sessions, &takes);
    const RecentWrites recent = RecentWrites::now();  // before the stamps it judges
    return FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(),
        [&entries, &recent](const std::string& path) -> std::optional<std::string> {
            // A session file written within the window of recent writes gets a stamp no other scan
            // gives, so that what is read under it is read again.
            std::optional<std::string> own = recent.stamp(path);
            if (!own) return std::nullopt;
            // Entries are matched by file name without its extension. "-" marks a missing entry
            // and differs from the "||" of an entry with no fields, so gaining one changes the
            // stamp.
            auto it = entries->find(WholeFileSession::stem(path));
            return "c2|" + *own + "|" + (it == entries->end() ? "-" : it->second.stamp());
        },
        {},
        WholeFileSession::keeping([](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
            const std::optional<JSONView> document = WholeFileSession::document(key);
            // No document means no source, while a document without a summary still gives a source
            // with an empty list and so is remembered under its stamp.
            if (!document) return std::nullopt;
            std::vector<SessionSummary> summaries;
            if (auto s = summaryOf(key, *document)) summaries.push_back(std::move(*s));
            return CachedSource(key, fp, std::move(summaries));
        }));
}

Transcript ContinueProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return transcript(session.storage.path);
}

bool ContinueProvider::takes(std::string_view name) {
    return name.ends_with(".json") && name != "sessions.json" && !name.starts_with('.');
}

}  // namespace ludrel

/*
 * Lists, scans and summarises sessions that are stored one to a file. scan() takes its paths from
 * files() and hands FileScanner a parse wrapped in keeping(), which decides what becomes of a file
 * that gave no session. finish() fills the common summary fields from the builder's counts, the
 * facts a format collected and the file's own stamp. The buffer behind document() belongs to the
 * thread, so what one call returns does not outlast the next.
 */
#include "Ludrel/Providers/Kit/WholeFileSession.h"

#include <algorithm>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::WholeFileSession {

std::string folder(const ProviderContext& ctx, AgentID agent, std::string_view sub, std::string fallback) {
    auto it = ctx.overrides.find(agent);
    // Without an override the fallback is returned as given: it is not expanded, and `sub` is not
    // added to it.
    if (it == ctx.overrides.end()) return fallback;
    std::string base = PathDisplay::expand(it->second, ctx.home);
    std::string nested = base + "/" + std::string(sub);
    // An override of "~/x" with `sub` "threads" gives "<home>/x/threads" when that is a folder,
    // else "<home>/x", so the user may name either the parent or the session folder itself. The
    // latter is returned without a check that it exists.
    return FS::isDir(nested) ? nested : base;
}

std::optional<JSONView> document(const std::string& path) {
    // A buffer grown by one very large file is let go rather than held by the worker.
    constexpr size_t keepBytes = size_t(64) << 20;
    thread_local std::string bytes;
    // Swapping with a temporary frees the memory, where clear() would keep the capacity. The test
    // runs on entry, so a large buffer stays until this thread's next call.
    if (bytes.capacity() > keepBytes) std::string().swap(bytes);
    const auto text = FS::readPadded(path, bytes, FS::readJSONCap);
    if (!text) return std::nullopt;
    return JSONLine::parse(*text, true);
}

FileScanner::ParseFn keeping(FileScanner::ParseFn parse) {
    return ReplacedText::keeping([parse = std::move(parse)](const std::string& key, const std::string& fingerprint,
                                                            const CachedSource* cached) -> FileScanner::ParseOutcome {
        FileScanner::ParseOutcome out = parse(key, fingerprint, cached);
        // A failure, or a source that has sessions, passes through as the parse gave it.
        if (out.failure || (out.source && !out.source->summaries.empty())) return out;
        // Only a file without a session is read again, to tell one that no longer parses from one
        // that holds none: the rare case pays, not every read.
        std::error_code why;
        // A file that parses simply holds no session, and any other error is left to the outcome
        // the parse already gave. Only "not valid JSON" goes on.
        if (FS::readJSON(key, why) || why != FS::notValidJSON()) return out;
        // Reported as a failure, not as an empty source, so that the cached sessions are not
        // replaced by none.
        if (cached && !cached->summaries.empty())
            return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(key, why.message()));
        // Kept as a source to read again whatever its stamp (its agent may finish the file without
        // moving the stamp), which tells the next scans that the sentence was said.
        const bool said = cached && cached->fingerprint == CachedSource::staleFingerprint;
        out.source = CachedSource(key, std::string(CachedSource::staleFingerprint), {});
        out.warning.reset();
        if (!said) out.warning = FS::couldNotRead(key, why);
        return out;
    });
}

std::string stem(std::string_view path) {
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // "/a/b.c.json" gives "b.c", and ".json" stays whole because its dot is at 0.
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

Transcript transcript(std::vector<TesselEvent> events) {
    std::erase_if(events, [](const TesselEvent& e) { return e.kind == TesselEvent::Kind::assistant && e.text.empty(); });
    return TesselRender::transcript(events);
}

AgentInstallation detect(const std::string& folder, const std::vector<std::string>& programs) {
    AgentInstallation inst;
    if (FS::isDir(folder)) inst.dataPaths.push_back(folder);
    // The first path that exists wins, so the order of `programs` is an order of preference.
    for (const auto& p : programs)
        if (FS::exists(p)) {
            inst.binaryPath = p;
            break;
        }
    inst.isInstalled = inst.binaryPath || !inst.dataPaths.empty();
    inst.noteUnreadable(folder);
    return inst;
}

std::vector<std::string> files(const std::string& folder, const std::function<bool(std::string_view)>& take) {
    std::vector<std::string> paths;
    for (const auto& e : FS::entries(folder))
        if (!e.isDir && take(e.name)) paths.push_back(folder + "/" + e.name);
    return paths;
}

ScanOutput scan(const std::string& folder, const std::map<std::string, CachedSource>& cache,
                const std::function<bool(std::string_view)>& take,
                const std::function<std::optional<SessionSummary>(const std::string&)>& summary,
                const std::function<std::optional<std::string>(const std::string&)>& changeKey) {
    return FileScanner::scan(files(folder, take), cache, FileScanner::defaultConcurrency(), changeKey, {},
                             keeping([&](const std::string& key, const std::string& fp,
                                                       const CachedSource*) -> FileScanner::ParseOutcome {
                                 std::vector<SessionSummary> summaries;
                                 if (auto s = summary(key)) summaries.push_back(std::move(*s));
                                 // A file without a summary still yields a source with an empty
                                 // list, and that is what makes keeping() look at it again.
                                 return CachedSource(key, fp, std::move(summaries));
                             }));
}

void finish(SessionSummary& s, TesselSummaryBuilder& builder, const Facts& facts) {
    // Applied first, so the fields assigned below win over what the builder may have set.
    builder.apply(s);
    s.source = "CLI";
    s.cwd = facts.cwd;
    s.generatedTitle = facts.title;
    // Absent when the file cannot be examined: the size is then 0, and a time without candidates
    // stays unset.
    const auto fp = FileFingerprint::of(s.storage.path);
    const std::optional<double> fileTime = fp ? std::optional<double>(fp->mtime()) : std::nullopt;
    if (!facts.earliest.empty()) s.createdAt = *std::min_element(facts.earliest.begin(), facts.earliest.end());
    else s.createdAt = fileTime;
    if (!facts.latest.empty()) s.updatedAt = *std::max_element(facts.latest.begin(), facts.latest.end());
    else s.updatedAt = fileTime;
    s.activeMs = builder.activity.totalActiveMs(s.spanMs());
    s.sizeBytes = fp ? fp->size : 0;
    // A copy, so the title, folder and id are not added to the builder's own corpus.
    SearchCorpus corpus = builder.corpus;
    corpus.add(facts.title);
    corpus.add(facts.cwd);
    corpus.add(facts.id);
    s.searchText = corpus.text();
    s.resolveTitle();
}

std::optional<std::string> resumeCommand(const SessionSummary& session, std::string_view program) {
    if (session.nativeID().starts_with("-")) return std::nullopt;
    // Only the id is quoted; `program` goes in as it is and may therefore hold several words.
    const std::string command = std::string(program) + " " + ShellQuote::quote(session.nativeID());
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, command);
}

}  // namespace ludrel::WholeFileSession

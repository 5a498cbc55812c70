/*
 * Answers a provider's questions about Cline-style tasks by joining the store lookup, the task
 * discovery and the log renderer; it decodes no log itself. A scan first discovers the task
 * folders, then hands them to the file scanner, whose callback parses a task when its cached
 * source was not reused. The transcript and artifact calls start from a summary and rely on its
 * storage path, related files and cwd to find the logs again. What calls share is the stats object
 * behind the pointer, which has to outlive the engine.
 */
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Providers/Cline/ClineRender.h"
#include "Ludrel/Providers/Cline/ClineTasks.h"
#include "Ludrel/Providers/Kit/EditorHosts.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

// Keeps the order of first insertion; an item already present is dropped. The search is linear,
// which suits the short lists built here.
void addOnce(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// The task's UI log name, from the files its summary lists.
std::optional<std::string> uiNameOf(const SessionSummary& task) {
    // The first match in list order wins. For a path without a slash, rfind gives npos and adding
    // 1 wraps to 0, so the whole path is compared.
    for (const std::string& path : task.storage.related) {
        const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
        if (name == "ui_messages.json" || name == "claude_messages.json") return std::string(name);
    }
    // Without a name the transcript comes from the API history, and its notes say so.
    return std::nullopt;
}

std::optional<std::string> cwdOf(const SessionSummary& s) {
    if (s.cwd) return std::string(*s.cwd);
    return std::nullopt;
}

}  // namespace

ClineFamilyEngine::ClineFamilyEngine(ClineStores::Variant variant) : ClineFamilyEngine(std::move(variant), WatchedStats::shared()) {}

AgentInstallation ClineFamilyEngine::detect(const ProviderContext& ctx, std::vector<std::string> extraData) const {
    AgentInstallation out;
    std::vector<std::string> labels;
    // The extension folders go first: they lead the data paths, and the roots below are checked
    // against them.
    for (auto& [label, folder] : ClineStores::extensionFolders(variant_, ctx)) {
        addOnce(out.dataPaths, std::move(folder));
        addOnce(labels, label);
    }
    for (ClineStores::Root& root : ClineStores::roots(variant_, ctx)) {
        // The path is tested before the label is added, so a root already listed adds neither a
        // path nor its source to the note.
        if (std::find(out.dataPaths.begin(), out.dataPaths.end(), root.path) != out.dataPaths.end()) continue;
        out.dataPaths.push_back(std::move(root.path));
        addOnce(labels, root.source);
    }
    // The order of the names is their preference, as the search stops at the first program found.
    // When none is found, binaryPath ends up empty.
    for (const std::string& name : variant_.binaries)
        if ((out.binaryPath = findBinary(ctx, name))) break;
    for (std::string& path : extraData) addOnce(out.dataPaths, std::move(path));
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    if (!labels.empty()) {
        std::string note;
        // The separator goes in only once the note has text: "Custom" and "CLI" give "Custom ·
        // CLI", with nothing before the first or after the last.
        for (const std::string& l : labels) (note += note.empty() ? "" : " · ") += l;
        out.note = note;
    }
    return out;
}

std::vector<std::string> ClineFamilyEngine::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    // A root gives at most two paths; a subfolder that does not exist is left out.
    for (const ClineStores::Root& root : ClineStores::roots(variant_, ctx))
        for (std::string_view sub : {"/tasks", "/state"})
            if (std::string path = root.path + std::string(sub); FS::isDir(path)) out.push_back(std::move(path));
    for (auto& [label, folder] : ClineStores::extensionFolders(variant_, ctx))
        if (!FS::isDir(folder + "/tasks")) out.push_back(std::move(folder));
    return out;
}

ScanOutput ClineFamilyEngine::scanTasks(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                                        const std::set<std::string>& excluding) const {
    std::vector<std::string> folders;
    std::vector<std::string> locked;
    std::vector<ClineTasks::Ref> refs = ClineTasks::discover(variant_, ctx, excluding, cache, &folders, *stats_, &locked);
    // The folders go to the scan as its keys, and the reused sources keep them; the scan looks for the
    // sources no task names only in the folders that may hold one. A parse finds its task
    // by the folder's name (an id is listed once) and gives it its folder back; most rescans parse
    // none, so the first one makes the index.
    std::vector<FileScanner::Examined> examined;
    // From here dir, key and reused are moved out of the refs. Their ids must stay, as the parse
    // callback looks tasks up by them.
    examined.reserve(refs.size());
    for (ClineTasks::Ref& ref : refs) {
        if (ref.reused) examined.push_back(FileScanner::Examined{.cached = ref.previous, .reused = std::move(ref.reused)});
        else examined.push_back(FileScanner::Examined{std::move(ref.dir), std::move(ref.key), ref.previous});
    }
    // The scan is given a concurrency, so parses may arrive on several threads. One of them builds
    // the index while the others wait, and after that the map is only read.
    std::once_flag indexed;
    // The keys are views of the refs' ids and the values point at the refs, so the vector must
    // neither grow nor go away before the scan returns.
    std::unordered_map<std::string_view, const ClineTasks::Ref*> byID;
    const AgentID agent = variant_.agent;
    ScanOutput out = FileScanner::scanExamined(std::move(examined), folders, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key, const std::string& fingerprint, const CachedSource* previous) -> FileScanner::ParseOutcome {
            std::call_once(indexed, [&] {
                for (const ClineTasks::Ref& ref : refs) byID.emplace(ref.id, &ref);
            });
            // A key ending in "/tasks/171" looks up "171".
            auto it = byID.find(std::string_view(key).substr(key.rfind('/') + 1));
            if (it == byID.end()) return std::nullopt;
            // A copy, because parses may run side by side and the shared ref must not be written
            // to.
            ClineTasks::Ref task = *it->second;
            task.dir = key;
            return ClineTasks::parse(task, agent, fingerprint, previous);
        });
    for (std::string& sentence : locked) out.sayOnce(std::move(sentence));
    return out;
}

std::map<std::string, LiveState> ClineFamilyEngine::liveStates(const SessionList& tasks, const ProviderContext& ctx,
                                                               const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(tasks, ctx.now, processes, variant_.agent, [](const SessionSummary& s) {
        // Writing to an existing file does not move its folder's modification time, so the related
        // files are asked too and the newest time wins. A file whose time cannot be read is passed
        // over.
        std::optional<double> newest = LiveHeuristics::fileMtime(s.storage.path);
        for (const std::string& path : s.storage.related)
            if (std::optional<double> t = LiveHeuristics::fileMtime(path); t && (!newest || *t > *newest)) newest = t;
        return newest;
    });
}

std::optional<std::string> ClineFamilyEngine::openURL(const SessionSummary& session) {
    if (!session.cwd || !session.source) return std::nullopt;
    // The source has to be an editor's label; a task from any other place gets no link.
    const EditorHosts::Host* host = EditorHosts::byLabel(*session.source);
    if (!host) return std::nullopt;
    return EditorHosts::folderLink(*host, *session.cwd);
}

std::optional<std::string> ClineFamilyEngine::resumeTask(const SessionSummary& session) const {
    if (!variant_.cliResume) return std::nullopt;
    if (session.parentID || session.storage.kind != StorageRef::Kind::directory) return std::nullopt;
    // A command-line root's task resumes there even when its metadata names the editor it ran in.
    if (session.storage.key != std::optional<std::string>(ClineTasks::kCLIRootKey)) return std::nullopt;
    const std::optional<std::string_view> cwd = session.cwd ? std::optional<std::string_view>(*session.cwd) : std::nullopt;
    return ShellQuote::cdAnd(cwd, ClineStores::formatResume(*variant_.cliResume, session.nativeID()));
}

Transcript ClineFamilyEngine::transcript(const SessionSummary& task) {
    // Checked first, so that a missing folder and a folder without readable logs fail with
    // different messages.
    if (!FS::isDir(task.storage.path)) throw ProviderError::notFound("The task's folder is gone.");
    std::string problem;
    ClineRender::Images images;
    const std::optional<std::string> uiName = uiNameOf(task);
    // A message that names no model has the one the metadata had in use at its time, else the
    // task's most used one.
    const auto meta = std::make_shared<const ClineTasks::Metadata>(
        ClineTasks::Metadata::load(task.storage.path + "/" + std::string(ClineTasks::kMetadata)));
    // The lookup holds its own share of the metadata, which keeps it alive after the models are
    // moved into the loader.
    ClineRender::Models models{[meta](std::optional<double> at) { return meta->model(at); }, task.primaryModel()};
    // The word "unknown" stands for no model, so it is cleared rather than given to messages as a
    // name.
    if (models.fallback == std::optional<std::string>("unknown")) models.fallback.reset();
    std::optional<std::vector<TesselEvent>> events =
        ClineRender::load(task.storage.path, uiName, cwdOf(task), TesselDetail::full, &problem, &images, std::move(models));
    if (!events) throw ProviderError::notFound("The task's files are gone.");
    std::vector<std::string> notes;
    // At most one of the two notes is added: a problem met while loading goes before the remark on
    // the missing UI log.
    if (!problem.empty()) notes.push_back(problem);
    else if (!uiName) notes.push_back("Rendered from the API history — the task's UI log is missing.");
    return ClineRender::transcript(std::move(*events), notes, std::move(images));
}

ArtifactReport ClineFamilyEngine::artifacts(const SessionSummary& task) {
    // Full detail is needed, as summary detail empties the contents and drops the hunks that
    // artifacts are made from. Logs that are gone give an empty report here, where the transcript
    // throws.
    std::optional<std::vector<TesselEvent>> events =
        ClineRender::load(task.storage.path, uiNameOf(task), cwdOf(task), TesselDetail::full);
    return events ? TesselRender::artifacts(*events) : ArtifactReport{};
}

ScanOutput ClineFamilyEngine::merge(std::vector<ScanOutput> outputs) {
    // Has to come before front(), which is undefined on an empty vector.
    if (outputs.empty()) return {};
    size_t total = 0;
    for (const ScanOutput& o : outputs) total += o.sources.size();
    // The first output's sources stay where they are, at most moved once as the list grows.
    ScanOutput out = std::move(outputs.front());
    out.sources.reserve(total);
    // Starts at the second output: the first was moved whole, so its counts and errors are already
    // in place. Outputs with 2, 3 and 1 sources end as one list of 6 in that order.
    for (ScanOutput& o : std::span(outputs).subspan(1)) {
        std::move(o.sources.begin(), o.sources.end(), std::back_inserter(out.sources));
        out.parsedCount += o.parsedCount;
        out.reusedCount += o.reusedCount;
        for (std::string& e : o.errors) out.errors.push_back(std::move(e));
    }
    return out;
}

}  // namespace ludrel

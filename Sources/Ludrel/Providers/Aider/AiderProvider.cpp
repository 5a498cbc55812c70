#include "Ludrel/Providers/Aider/AiderProvider.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>

#include <unistd.h>

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/Aider/AiderDiscovery.h"
#include "Ludrel/Providers/Aider/AiderResume.h"
#include "Ludrel/Providers/Aider/AiderRunText.h"
#include "Ludrel/Providers/Aider/AiderSession.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

constexpr std::string_view kTimingNote =
    "aider doesn't timestamp messages; without .aider.input.history prompts carry the run's start time.";

std::string folderOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isFolder(const std::string& path) { return FS::isDir(path); }

// Aider's own folder in the home folder (the row's folder; the user's folder override names a
// project folder instead, see explicitFiles).
std::string dataFolderOf(const ProviderContext& ctx) { return ctx.home + "/" + agentTraits(AgentID::aider).folder->folder; }

std::optional<std::string> overrideOf(const ProviderContext& ctx) {
    const auto it = ctx.overrides.find(AgentID::aider);
    if (it == ctx.overrides.end()) return std::nullopt;
    const std::string_view trimmed = TextClean::trim(it->second);
    if (trimmed.empty()) return std::nullopt;
    return PathDisplay::expand(trimmed, ctx.home);
}

// The bound of a run's input entries: the next run's start when it lies after the run's.
std::optional<double> boundFor(std::optional<double> start, std::optional<double> nextStart) {
    if (!nextStart) return std::nullopt;
    if (!start || *nextStart > *start) return nextStart;
    return std::nullopt;
}

}  // namespace

AiderProvider::AiderProvider() : descriptor_(defaultDescriptor(AgentID::aider)) {}

// ---- identity of runs ----

std::string AiderProvider::storageKey(int64_t offset, int64_t ordinal, const std::string& header) {
    return std::to_string(offset) + "|" + std::to_string(ordinal) + "|" + header;
}

std::optional<AiderProvider::Key> AiderProvider::parseKey(const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    const std::size_t first = key->find('|');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = key->find('|', first + 1);
    if (second == std::string::npos) return std::nullopt;
    // The whole text as a decimal number within 64 bits (a stored key may be damaged).
    auto number = [](std::string_view text) -> std::optional<int64_t> {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    const auto offset = number(std::string_view(*key).substr(0, first));
    const auto ordinal = number(std::string_view(*key).substr(first + 1, second - first - 1));
    if (!offset || !ordinal) return std::nullopt;
    return Key{*offset, *ordinal, key->substr(second + 1)};
}

std::string AiderProvider::nativeID(const std::string& path, const std::string& header, int64_t ordinal,
                                    const std::string& home) {
    std::string digits;
    for (char c : header)
        if (c >= '0' && c <= '9') digits.push_back(c);
    std::string stamp;
    if (digits.size() >= 14) stamp = digits.substr(0, 8) + "-" + digits.substr(8, 6);
    else if (!digits.empty()) stamp = digits;
    else stamp = "run";
    std::string id = stamp + "-" + SQLiteSessionScan::stableHash(PathDisplay::abbreviate(path, home));
    if (ordinal >= 1) id += "-" + std::to_string(ordinal + 1);
    return id;
}

std::optional<std::string> AiderProvider::cwd(const std::string& path) {
    if (PathParts::lastComponent(path) != AiderDiscovery::kChatLogName) return std::nullopt;
    return folderOfFile(path);
}

std::optional<std::string> AiderProvider::header(int64_t offset, const std::string& path) {
    std::optional<std::string> out;
    bool first = true;
    AiderFormat::forEachLine(path, offset, [&](int64_t, std::string_view line) {
        if (first) out = AiderFormat::headerText(line);
        first = false;
        return false;
    });
    return out;
}

// ---- detection and watching ----

std::optional<std::string> AiderProvider::binary(const ProviderContext& ctx) {
    if (auto found = findBinary(ctx, "aider")) return found;
    for (const std::string& folder : {ctx.home + "/.local/share/uv/tools/aider-chat",
                                      ctx.home + "/.local/share/pipx/venvs/aider-chat",
                                      ctx.home + "/.local/pipx/venvs/aider-chat"})
        if (FS::exists(folder)) return folder;
    return std::nullopt;
}

AiderProvider::Named AiderProvider::explicitFiles(const ProviderContext& ctx) {
    Named named;
    if (auto env = ctx.envValue("AIDER_CHAT_HISTORY_FILE")) named.files.push_back(PathDisplay::expand(*env, ctx.home));
    if (auto chat = AiderDiscovery::configuredPaths(ctx).chat) named.files.push_back(*chat);
    if (auto folder = overrideOf(ctx)) {
        if (isFolder(*folder)) {
            named.files.push_back(*folder + "/" + std::string(AiderDiscovery::kChatLogName));
            named.roots.push_back(*folder);
        } else {
            named.files.push_back(*folder);
        }
    }
    return named;
}

AgentInstallation AiderProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation inst;
    inst.binaryPath = binary(ctx);
    const std::string dataFolder = dataFolderOf(ctx);
    const bool hasDataFolder = isFolder(dataFolder);
    std::set<std::string> known;
    if (auto walked = AiderDiscovery::cached(ctx)) known.insert(walked->begin(), walked->end());
    for (const std::string& f : explicitFiles(ctx).files)
        if (FS::exists(f)) known.insert(f);
    const std::string inHome = ctx.home + "/" + std::string(AiderDiscovery::kChatLogName);
    if (FS::exists(inHome)) known.insert(inHome);
    inst.isInstalled = inst.binaryPath || hasDataFolder || !known.empty();
    inst.dataPaths.assign(known.begin(), known.end());
    if (hasDataFolder) inst.dataPaths.push_back(dataFolder);
    if (known.size() == 1) inst.note = "1 chat history";
    else if (known.size() > 1) inst.note = std::to_string(known.size()) + " chat histories";
    return inst;
}

std::vector<std::string> AiderProvider::watchPaths(const ProviderContext& ctx) const {
    std::set<std::string> folders;
    if (auto walked = AiderDiscovery::cached(ctx))
        for (const std::string& f : *walked) folders.insert(folderOfFile(f));
    std::vector<std::string> out(folders.begin(), folders.end());
    if (isFolder(dataFolderOf(ctx))) out.push_back(dataFolderOf(ctx));
    return out;
}

// ---- scan ----

std::optional<std::string> AiderProvider::inputHistoryFor(const std::string& log, const std::optional<std::string>& configured) {
    const std::string beside = folderOfFile(log) + "/" + std::string(AiderDiscovery::kInputHistoryName);
    if (FS::exists(beside)) return beside;
    if (PathParts::lastComponent(log) != AiderDiscovery::kChatLogName && configured && FS::exists(*configured))
        return configured;
    return std::nullopt;
}

std::optional<std::string> AiderProvider::fingerprint(const std::string& log, const std::optional<std::string>& input,
                                                      const RecentWrites* recent) {
    const auto fp = FileFingerprint::of(log);
    if (!fp) return std::nullopt;
    std::string out = fp->shortText() + "#";
    std::optional<FileFingerprint> inputFp;
    if (input) inputFp = FileFingerprint::of(*input);
    out += inputFp ? inputFp->text() : "-";
    if (recent && (recent->holdOf(*fp) || (inputFp && recent->holdOf(*inputFp)))) out += RecentWrites::uniqueMark();
    return out;
}

ScanOutput AiderProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const Named named = explicitFiles(ctx);
    std::vector<std::string> known;
    known.reserve(cache.size());
    for (const auto& [key, source] : cache) known.push_back(key);
    const std::vector<std::string> logs = AiderDiscovery::files(ctx, known, named.files, named.roots);
    const std::optional<std::string> configuredInput = AiderDiscovery::configuredPaths(ctx).input;
    std::map<std::string, std::optional<std::string>> inputs;
    for (const std::string& log : logs) inputs[log] = inputHistoryFor(log, configuredInput);

    const RecentWrites recent = RecentWrites::now();  // before the stamps it judges
    const FileScanner::FingerprintFn fingerprintFn = [&](const std::string& log) {
        return fingerprint(log, inputs[log], &recent);
    };
    const FileScanner::ParseFn parseFn =
        ReplacedText::keeping([&](const std::string& log, const std::string& fp, const CachedSource* previous) {
            return parse(log, inputs.at(log), fp, previous, ctx.home);
        });
    return FileScanner::scan(logs, cache, FileScanner::defaultConcurrency(), fingerprintFn, {}, parseFn);
}

FileScanner::ParseOutcome AiderProvider::parse(const std::string& path, const std::optional<std::string>& inputPath,
                                               const std::string& fingerprint, const CachedSource* previous,
                                               const std::string& home) {
    const auto fp = FileFingerprint::of(path);
    if (!fp) return std::nullopt;
    std::optional<FileFingerprint> inputFp;
    if (inputPath) inputFp = FileFingerprint::of(*inputPath);

    int64_t from = 0;
    std::map<std::string, int64_t> ordinals;
    int64_t inputOffset = 0;
    std::vector<SessionSummary> summaries;

    if (previous && previous->resume) {
        if (auto record = ResumeCodec::decode<AiderResume>(previous->resume)) {
            bool usable = record->inode == fp->inode && record->lastRunOffset >= 0 && fp->size >= record->lastRunOffset;
            if (usable) {
                try {
                    usable = header(record->lastRunOffset, path) == record->lastHeader;
                } catch (const std::exception&) {
                    usable = false;
                }
            }
            if (usable) {
                from = record->lastRunOffset;
                for (const SessionSummary& s : *previous->summaries) {
                    const auto key = parseKey(s.storage.key);
                    if (key && key->offset < from) summaries.push_back(s);
                }
                ordinals = record->ordinalsBefore;
                if (inputFp && inputFp->inode == record->inputInode && record->inputOffset >= 0 &&
                    inputFp->size >= record->inputOffset)
                    inputOffset = record->inputOffset;
            }
        }
    }

    std::optional<std::vector<AiderFormat::InputEntry>> loaded;
    auto window = [&](const AiderFormat::RunText& run, std::optional<double> bound) {
        std::vector<AiderFormat::InputEntry> out;
        if (!inputPath) return out;
        if (!loaded) loaded = AiderFormat::inputEntries(*inputPath, inputOffset, run.start);
        if (!run.start) return out;
        for (const auto& entry : *loaded)
            if (entry.at >= *run.start && (!bound || entry.at < *bound)) out.push_back(entry);
        return out;
    };
    auto make = [&](const AiderFormat::RunText& run, std::optional<double> bound, bool isLast) {
        int64_t& count = ordinals[run.header];
        const int64_t ordinal = count;
        ++count;
        AiderSession::RunContext context;
        context.path = path;
        context.inputPath = inputPath;
        context.cwd = cwd(path);
        context.nativeID = nativeID(path, run.header, ordinal, home);
        context.storageKey = storageKey(run.offset, ordinal, run.header);
        context.isLast = isLast;
        context.fileMtime = fp->mtime();
        if (auto s = AiderSession::summary(run, window(run, bound), context)) summaries.push_back(std::move(*s));
    };

    // A run is made when the next one's header is read, the last at the end of the file.
    bool anyRun = false;
    AiderResume next;
    std::optional<double> lastStart;
    AiderFormat::Skipped skipped;
    try {
        AiderFormat::RunText::forEach(path, from, [&](const AiderFormat::RunText& run, bool last, std::optional<double> nextStart) {
            if (!last) {
                make(run, boundFor(run.start, nextStart), false);
                return;
            }
            anyRun = true;
            next.ordinalsBefore = ordinals;
            next.inode = fp->inode;
            next.lastRunOffset = run.offset;
            next.lastHeader = run.header;
            next.inputInode = inputFp ? inputFp->inode : 0;
            lastStart = run.start;
            make(run, std::nullopt, true);
        }, &skipped);
    } catch (const std::system_error& e) {
        return FileScanner::ParseOutcome::failed(FS::couldNotRead(path, e.code()));
    }
    auto outcome = [&](CachedSource source) {
        FileScanner::ParseOutcome out(std::move(source));
        out.warning = AiderFormat::skippedSentence(path, skipped);
        return out;
    };

    if (!anyRun) return outcome(CachedSource(path, fingerprint, std::move(summaries)));

    // The next parse reads the input history from the first entry of the last run, which it reads again.
    std::optional<int64_t> resumePoint;
    if (loaded) {
        for (const auto& entry : *loaded) {
            if (!lastStart || entry.at >= *lastStart) {
                resumePoint = entry.offset;
                break;
            }
        }
    }
    next.inputOffset = std::max(inputOffset, resumePoint.value_or(inputFp ? inputFp->size : 0));
    return outcome(CachedSource(path, fingerprint, std::move(summaries), ResumeCodec::encode(next)));
}

// ---- sessions on demand ----

AiderProvider::Loaded AiderProvider::load(const SessionSummary& session, const std::string& home) {
    const auto key = parseKey(session.storage.key);
    if (!key) throw ProviderError::notFound("Session reference is missing.");
    const std::string& path = session.storage.path;
    bool direct = false;
    if (key->offset >= 0) {
        try {
            direct = header(key->offset, path) == key->header;
        } catch (const std::exception&) {
            direct = false;
        }
    }
    std::optional<AiderFormat::Run> found;
    std::optional<double> nextStart;
    int64_t seen = 0;
    int64_t held = 0;
    AiderFormat::forEachLine(path, direct ? key->offset : 0, [&](int64_t offset, std::string_view line) {
        auto headerText = AiderFormat::headerText(line);
        if (found) {
            if (headerText) {
                nextStart = AiderFormat::localDate(*headerText);
                return false;
            }
            // Past the run's cap the rest of it is left out, as the scan left it out.
            (void)AiderFormat::keepLine(found->lines, held, line);
            return true;
        }
        if (headerText && (direct || (*headerText == key->header && seen++ == key->ordinal))) {
            found.emplace();
            found->offset = offset;
            found->start = AiderFormat::localDate(*headerText);
            found->header = std::move(*headerText);
        }
        return true;
    });
    if (!found) throw ProviderError::notFound("This aider run is no longer in " + PathDisplay::abbreviate(path, home) + ".");

    Loaded out;
    out.run = std::move(*found);
    const auto& related = session.storage.related;
    if (!related.empty() && FS::exists(related.front()) && out.run.start) {
        const double start = *out.run.start;
        const double bound = nextStart && *nextStart > start ? *nextStart : std::numeric_limits<double>::infinity();
        for (auto& entry : AiderFormat::inputEntries(related.front(), 0, start))
            if (entry.at < bound) out.inputs.push_back(std::move(entry));
    }
    return out;
}

Transcript AiderProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    const Loaded loaded = load(session, ctx.home);
    Transcript t = AiderSession::transcript(loaded.run, loaded.inputs);
    if (loaded.inputs.empty()) t.notes.emplace_back(kTimingNote);
    return t;
}

ArtifactReport AiderProvider::artifacts(const SessionSummary& session, const ProviderContext& ctx) const {
    const Loaded loaded = load(session, ctx.home);
    std::optional<std::string> folder;
    if (session.cwd) folder = std::string(*session.cwd);
    return AiderSession::artifacts(loaded.run, loaded.inputs, folder);
}

std::map<std::string, LiveState> AiderProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    // The latest run of each log, by creation time; the first met wins a tie.
    std::map<std::string, const SessionSummary*> latestByLog;
    for (const SessionSummary& s : sessions) {
        const SessionSummary*& slot = latestByLog[s.storage.path];
        const double created = s.createdAt.value_or(LiveHeuristics::distantPast);
        if (!slot || created > slot->createdAt.value_or(LiveHeuristics::distantPast)) slot = &s;
    }
    std::set<std::string> latestIDs;
    for (const auto& [log, s] : latestByLog) latestIDs.insert(s->id());

    std::map<std::string, LiveState> states = LiveHeuristics::byMtime(
        sessions, ctx.now, ProcessSnapshot::empty(), AgentID::aider, [&](const SessionSummary& s) -> std::optional<double> {
            if (latestIDs.count(s.id())) return LiveHeuristics::fileMtime(s.storage.path);
            return s.updatedAt;
        });

    for (const AgentProcess& process : processes.processesFor(AgentID::aider)) {
        if (!process.cwd) continue;
        const std::string folder = ProcessProbe::normalize(*process.cwd);
        const SessionSummary* chosen = nullptr;
        std::size_t chosenLength = 0;
        for (const auto& [log, s] : latestByLog) {
            if (!s->cwd) continue;
            const std::string sessionFolder = ProcessProbe::normalize(*s->cwd);
            const bool inside = folder == sessionFolder || folder.starts_with(sessionFolder + "/");
            if (inside && (!chosen || s->cwd->size() > chosenLength)) {
                chosen = s;
                chosenLength = s->cwd->size();
            }
        }
        if (chosen && !states.count(chosen->id())) states[chosen->id()] = LiveState::open;
    }
    return states;
}

std::optional<std::string> AiderProvider::resumeCommand(const SessionSummary& session) const {
    const std::string_view name = PathParts::lastComponent(session.storage.path);
    std::string command = "aider --restore-chat-history";
    if (name != AiderDiscovery::kChatLogName) command += " --chat-history-file " + ShellQuote::quote(name);
    if (!session.cwd || session.cwd->empty()) return command;
    return ShellQuote::cdAnd(std::string_view(*session.cwd), command);
}

}  // namespace ludrel

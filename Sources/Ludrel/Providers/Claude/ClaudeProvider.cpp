#include "Ludrel/Providers/Claude/ClaudeProvider.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <system_error>
#include <unordered_set>

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

double clockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

ClaudeProvider::ClaudeProvider() : descriptor_(defaultDescriptor(AgentID::claude)) {}

// ---------------------------------------------------------------- roots

std::string ClaudeProvider::root(const ProviderContext& ctx) {
    if (auto it = ctx.overrides.find(AgentID::claude); it != ctx.overrides.end()) return PathDisplay::expand(it->second);
    if (auto env = ctx.envValue("CLAUDE_CONFIG_DIR")) return PathDisplay::expand(*env);
    return ctx.home + "/.claude";
}

std::string ClaudeProvider::primaryRoot(const ProviderContext& ctx) { return AccountRoots::standard(root(ctx), ctx.home); }

std::vector<std::string> ClaudeProvider::roots(const ProviderContext& ctx) {
    return ctx.rootsFor(AgentID::claude, primaryRoot(ctx));
}

std::optional<std::string> ClaudeProvider::configRoot(std::string_view path) {
    const size_t at = path.rfind("/projects/");
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(path.substr(0, at));
}

std::vector<std::string> ClaudeProvider::binaryCandidates(const ProviderContext& ctx) {
    std::vector<std::string> out = {
        ctx.home + "/.local/bin/claude",
        ctx.home + "/.claude/local/claude",
        ctx.home + "/.npm-global/bin/claude",
        "/usr/local/bin/claude",
        "/usr/bin/claude",
        "/home/linuxbrew/.linuxbrew/bin/claude",
    };
    if (auto it = ctx.env.find("PATH"); it != ctx.env.end()) {
        std::string_view rest = it->second;
        while (true) {
            const size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            // An empty or relative entry would depend on the current folder: not a place to report.
            if (!dir.empty() && dir.front() == '/') {
                std::string candidate = std::string(dir) + "/claude";
                if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return out;
}

AgentInstallation ClaudeProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    for (const std::string& r : roots(ctx)) {
        const std::string projects = r + "/projects";
        if (FS::isDir(projects)) out.dataPaths.push_back(projects);
    }
    for (const std::string& candidate : binaryCandidates(ctx)) {
        if (FS::exists(candidate)) {
            out.binaryPath = candidate;
            break;
        }
    }
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    return out;
}

std::vector<std::string> ClaudeProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& r : roots(ctx)) {
        out.push_back(r + "/projects");
        out.push_back(r + "/sessions");
    }
    return out;
}

// ---------------------------------------------------------------- scan

std::vector<std::string> ClaudeProvider::sessionFiles(const ProviderContext& ctx) {
    std::vector<std::string> files;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string path) {
        if (seen.insert(path).second) files.push_back(std::move(path));
    };
    const auto isAgentLog = [](const std::string& path) {
        std::string_view name = path;
        if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        return name.substr(0, 5) == "agent" && endsWith(name, ".jsonl");
    };
    for (const std::string& r : roots(ctx)) {
        const std::string projects = r + "/projects";
        for (const FS::Entry& project : FS::entries(projects)) {
            if (!project.isDir || project.name.empty() || project.name.front() == '.') continue;
            const std::string folder = projects + "/" + project.name;
            for (const FS::Entry& entry : FS::entries(folder)) {
                if (!entry.isDir) {
                    if (endsWith(entry.name, ".jsonl")) add(folder + "/" + entry.name);
                    continue;
                }
                const std::string subagents = folder + "/" + entry.name + "/subagents";
                if (!FS::isDir(subagents)) continue;
                for (std::string& path : FS::find(subagents, 3, true, isAgentLog)) add(std::move(path));
            }
        }
    }
    return files;
}

bool ClaudeProvider::isStale(const CachedSource& cached) {
    for (const SessionSummary& s : cached.summaries) {
        if (s.publishedCount >= 1 && (!s.published || s.publishedFormat != ClaudeBuilder::currentPagesFormat))
            return true;
    }
    return false;
}

FileScanner::ParseOutcome ClaudeProvider::parse(const std::string& path, const std::string& fingerprint,
                                                const CachedSource* previous) {
    ClaudeBuilder builder(path);
    int64_t start = 0;
    if (previous && previous->resume) {
        if (std::optional<ClaudeResume> resume = ClaudeResume::resumable(previous->resume, path)) {
            const ClaudeBuilder& stored = resume->builder;
            const bool pagesCurrent = (stored.pages && stored.pagesFormat == ClaudeBuilder::currentPagesFormat) ||
                                      stored.published.empty();
            if (pagesCurrent && stored.path == path) {
                builder = std::move(resume->builder);
                if (builder.published.empty()) builder.pagesFormat = ClaudeBuilder::currentPagesFormat;
                start = resume->offset;
            }
        }
    }

    JSONL::ReadResult read;
    try {
        read = JSONL::forEachLine(path, start, [&](std::string_view line) {
            builder.ingestPadded(line);
            return true;
        });
    } catch (const std::system_error& e) {
        const int code = e.code().value();
        // Gone since it was listed, or not a file at all: no session here.
        if (code == ENOENT || code == ENOTDIR || code == EISDIR) return std::nullopt;
        return FileScanner::ParseOutcome::failed("Couldn't read the Claude Code log " + PathDisplay::abbreviate(path) +
                                                 ": " + e.code().message() + ".");
    }

    std::optional<SessionSummary> summary;
    if (read.trailing) {
        ClaudeBuilder copy = builder;
        copy.ingest(*read.trailing);
        summary = copy.summary(read.fileSize);
    } else {
        summary = builder.summary(read.fileSize);
    }
    if (!summary) return CachedSource(path, fingerprint, {});

    return CachedSource(path, fingerprint, {std::move(*summary)}, ClaudeResume::encode(path, read.committedOffset, std::move(builder)));
}

ScanOutput ClaudeProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string primary = primaryRoot(ctx);
    const std::vector<std::string> rootList = ctx.rootsFor(AgentID::claude, primary);
    const std::vector<std::string> files = sessionFiles(ctx);
    ScanOutput out = FileScanner::scan(
        files, cache, FileScanner::defaultConcurrency(), {}, &ClaudeProvider::isStale,
        [](const std::string& key, const std::string& fingerprint, const CachedSource* cached) {
            return parse(key, fingerprint, cached);
        });

    out.parsedCount += AccountRoots::tag(out.sources, rootList, primary);

    const std::set<std::string> scanned(files.begin(), files.end());
    RemovedRecords::keep(
        out, cache, scanned, clockNow(), [](const std::string& key) { return FS::exists(key); },
        [](const std::string& key) {
            const std::optional<std::string> r = configRoot(key);
            return r && FS::isDir(*r + "/projects");
        },
        [](const std::string& key) { return UserDeletions::shared().contains(key); });
    return out;
}

// ---------------------------------------------------------------- record helpers

TokenUsage ClaudeProvider::tokens(const JSONObject& usage) {
    TokenUsage t;
    t.input = usage.int_("input_tokens").value_or(0);
    t.output = usage.int_("output_tokens").value_or(0);
    t.cacheRead = usage.int_("cache_read_input_tokens").value_or(0);
    t.cacheWrite = usage.int_("cache_creation_input_tokens").value_or(0);
    return t;
}

const std::set<std::string, std::less<>>& ClaudeProvider::writeTools() {
    static const std::set<std::string, std::less<>> tools = {"Write", "Edit", "MultiEdit", "NotebookEdit"};
    return tools;
}

const std::set<std::string, std::less<>>& ClaudeProvider::readTools() {
    static const std::set<std::string, std::less<>> tools = {"Read", "NotebookRead"};
    return tools;
}

std::string ClaudeProvider::text(const JSONObject* message) {
    if (!message) return "";
    const JSONValue* content = message->find("content");
    if (!content) return "";
    if (const std::string* s = content->string()) return *s;
    std::string out;
    bool first = true;
    for (const JSONObject* block : content->dicts()) {
        if (block->strView("type") != std::string_view("text")) continue;
        auto text = block->strView("text");
        if (!text) continue;
        if (!first) out += '\n';
        out += *text;
        first = false;
    }
    return out;
}

std::string ClaudeProvider::flattenToolResult(const JSONValue* content) {
    if (!content) return "";
    if (const std::string* s = content->string()) return *s;
    const JSONArray* array = content->array();
    if (!array) return "";
    std::string out;
    bool first = true;
    auto append = [&](std::string_view piece) {
        if (!first) out += '\n';
        out += piece;
        first = false;
    };
    for (const JSONValue& element : *array) {
        if (const std::string* s = element.string()) {
            append(*s);
        } else if (const JSONObject* part = element.object()) {
            auto type = part->strView("type");
            if (type == std::string_view("text")) {
                if (auto text = part->strView("text")) append(*text);
            } else if (type == std::string_view("image")) {
                append("[image]");
            }
        }
    }
    return out;
}

}  // namespace ludrel

#include "Ludrel/Providers/Claude/ClaudeBuilder.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONHead.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// ---------------------------------------------------------------- helpers

namespace {

std::string randomUUID() {
    unsigned char b[16];
    if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        thread_local std::mt19937_64 gen{std::random_device{}()};
        for (unsigned char& c : b) c = static_cast<unsigned char>(gen());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const size_t z = s.find_last_not_of(" \t");
    return s.substr(a, z - a + 1);
}

}  // namespace

// ---------------------------------------------------------------- creation

ClaudeBuilder::ClaudeBuilder(std::string p) : path(std::move(p)) {
    std::string_view last = path;
    if (size_t slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
    if (size_t dot = last.rfind('.'); dot != std::string_view::npos && dot > 0) last = last.substr(0, dot);
    sessionID = std::string(last);

    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] != "subagents") continue;
        if (i >= 1) {
            isSubagentFile = true;
            parentSessionID = std::string(parts[i - 1]);
            if (i + 2 < parts.size() && parts[i + 1] == "workflows") workflowID = std::string(parts[i + 2]);
        }
        break;
    }
}

// ---------------------------------------------------------------- ingest

struct ClaudeBuilderIngest {
    static bool skim(ClaudeBuilder& b, std::string_view line);
    static void record(ClaudeBuilder& b, JSONView r);
    static void assistant(ClaudeBuilder& b, JSONView r, std::optional<double> t);
    static void user(ClaudeBuilder& b, JSONView r, std::optional<double> t);
    static void bounds(ClaudeBuilder& b);
};

void ClaudeBuilder::ingest(std::string_view line) {
    if (auto record = JSONLine::parse(line, false)) ClaudeBuilderIngest::record(*this, *record);
}

void ClaudeBuilder::ingestPadded(std::string_view line) {
    if (ClaudeBuilderIngest::skim(*this, line)) return;
    if (auto record = JSONLine::parse(line, true)) ClaudeBuilderIngest::record(*this, *record);
}

namespace {

// The kinds of record read for more than the members every record shares.
bool readBeyondCommon(std::string_view type) {
    for (std::string_view kind : {"assistant", "user", "system", "artifact-autoreact-ledger", "custom-title", "ai-title", "summary",
                                  "last-prompt", "agent-name"})
        if (type == kind) return true;
    return false;
}

// The value of a member taken as text: a plain string (absent when the value is no string), or
// false when the head reading cannot take it (an escape, a control byte, bytes that are not UTF-8).
bool headText(JSONHead& h, std::optional<std::string_view>& out) {
    out.reset();
    if (h.peek() != '"') return h.skipValue();
    std::string_view v;
    if (!h.text(v)) return false;
    out = v;
    return true;
}

}  // namespace

// Most of a log's bytes sit in records read for the members every record shares alone (the
// request shapes with their tool schemas, prompt snapshots and other attachments but queued
// commands): those are read member by member, every other value passed over unparsed, and come to
// the very state record() gives them. Any other record, or anything this reading does not take as
// plainly written (an escape in a text it keeps, a line cut short, bytes after the record), is
// left to the full parse: false.
bool ClaudeBuilderIngest::skim(ClaudeBuilder& b, std::string_view line) {
    JSONHead h(line);
    if (!h.openObject()) return false;
    // type, cwd, gitBranch, version, entrypoint, timestamp: the last of each, as the full reading takes them.
    static constexpr std::string_view kCommon[] = {"type", "cwd", "gitBranch", "version", "entrypoint", "timestamp"};
    std::optional<std::string_view> common[6];
    std::optional<std::string_view> attachmentType;
    while (const auto key = h.key()) {
        int i = 0;
        while (i < 6 && !JSONHead::equal(*key, kCommon[i])) ++i;
        if (i < 6) {
            if (!headText(h, common[i])) return false;
            // Known early for most records: a kind read further goes to the full parse at once.
            if (i == 0 && common[0] && readBeyondCommon(*common[0])) return false;
        } else if (JSONHead::equal(*key, "message") && !common[0]) {
            // A reply or prompt, whose kind comes after it.
            return false;
        } else if (JSONHead::equal(*key, "attachment")) {
            attachmentType.reset();
            if (h.peek() != '{') {
                if (!h.skipValue()) return false;
                continue;
            }
            h.openObject();
            while (const auto k = h.key()) {
                if (JSONHead::equal(*k, "type") ? !headText(h, attachmentType) : !h.skipValue()) return false;
            }
            if (h.failed()) return false;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    if (h.failed() || h.peek() != 0) return false;
    const std::string_view type = common[0].value_or("");
    if (readBeyondCommon(type) || (type == "attachment" && attachmentType == std::string_view("queued_command"))) return false;

    auto nonEmpty = [](const std::optional<std::string_view>& v) {
        return v && !v->empty() ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    };
    if (!b.cwd) b.cwd = nonEmpty(common[1]);
    if (!b.gitBranch) {
        auto g = nonEmpty(common[2]);
        if (g && *g != "HEAD") b.gitBranch = std::move(g);
    }
    if (auto v = nonEmpty(common[3]); v && b.version != *v) b.version = std::move(v);
    if (!b.entrypoint) b.entrypoint = nonEmpty(common[4]);
    std::optional<double> t;
    if (common[5]) t = DateParse::iso(*common[5]);
    if (t && !std::isfinite(*t)) t.reset();
    b.touch(t);
    bounds(b);
    return true;
}

void ClaudeBuilderIngest::record(ClaudeBuilder& b, JSONView r) {
    auto [type, cwd, gitBranch, version, entrypoint, timestamp] =
        r.members({"type", "cwd", "gitBranch", "version", "entrypoint", "timestamp"});
    const std::string_view T = type.strView().value_or("");
    if (!b.cwd) b.cwd = cwd.nonEmpty();
    if (!b.gitBranch) {
        auto g = gitBranch.nonEmpty();
        if (g && *g != "HEAD") b.gitBranch = std::move(g);
    }
    if (auto v = version.nonEmpty(); v && b.version != *v) b.version = std::move(v);
    if (!b.entrypoint) b.entrypoint = entrypoint.nonEmpty();
    std::optional<double> t;
    if (auto ts = timestamp.strView()) t = DateParse::iso(*ts);
    if (t && !std::isfinite(*t)) t.reset();
    b.touch(t);

    if (T == "assistant") {
        assistant(b, r, t);
    } else if (T == "user") {
        user(b, r, t);
    } else if (T == "system") {
        if (auto d = r.double_("durationMs"); d && *d > 0) {
            if (t) {
                b.activity.addSpan(*t - *d / 1000.0, *t);
            } else if (auto ms = ReadNumber::plausible(std::trunc(*d))) {
                b.activity.addUntimed(static_cast<int64_t>(*ms));
            }
        }
        bounds(b);
    } else if (T == "artifact-autoreact-ledger") {
        if (auto account = r.nonEmpty("accountUuid")) {
            const std::optional<JSONObject> artifacts = r.dict("artifacts").looseObject();
            b.noteLedger(*account, artifacts ? &*artifacts : nullptr);
        }
        bounds(b);
    } else if (T == "custom-title") {
        if (auto v = r.nonEmpty("customTitle")) b.customTitle = std::move(v);
        bounds(b);
    } else if (T == "ai-title") {
        if (auto v = r.nonEmpty("aiTitle")) b.aiTitle = std::move(v);
        bounds(b);
    } else if (T == "summary") {
        if (auto v = r.nonEmpty("summary")) b.summaryTitle = std::move(v);
        bounds(b);
    } else if (T == "last-prompt") {
        if (auto v = r.nonEmpty("lastPrompt")) b.lastPromptRow = std::move(v);
        bounds(b);
    } else if (T == "agent-name") {
        if (auto v = r.nonEmpty("agentName")) b.agentLabel = std::move(v);
        bounds(b);
    } else if (T == "attachment") {
        if (auto a = r.dict("attachment"); a.strView("type") == std::string_view("queued_command")) {
            if (auto p = a.strView("prompt"); p && PromptFilter::isReal(*p)) b.notePrompt(*p, t);
        }
        bounds(b);
    } else {
        bounds(b);
    }
}

void ClaudeBuilderIngest::assistant(ClaudeBuilder& b, JSONView r, std::optional<double> t) {
    const JSONView m = r.dict("message");
    if (!m) return;
    auto [modelE, idE, usageE, contentE] = m.members({"model", "id", "usage", "content"});
    const auto modelView = modelE.strView();
    const bool synthetic = modelView == std::string_view("<synthetic>");
    std::string key;
    if (auto id = idE.strView()) key = std::string(*id);
    else key = randomUUID();
    key += '|';
    if (auto req = r.strView("requestId")) key += *req;

    if (!synthetic && b.seen.insert(key)) {
        b.noteMessage();
        const std::optional<std::string> model = modelE.str();
        if (usageE.isObject()) {
            b.usage.add(ClaudeBuilder::tokens(usageE), model, t, std::nullopt, true);
            if (auto s = usageE.dict("server_tool_use")) {
                b.noteWebSearches(std::max<int64_t>(s.int_("web_search_requests").value_or(0), 0));
                b.noteWebFetches(std::max<int64_t>(s.int_("web_fetch_requests").value_or(0), 0));
            }
        } else {
            b.usage.noteModel(model);
        }
    }

    bool hasText = false;
    contentE.eachObject([&](JSONView block) {
        auto [typeE, nameE, idE2, input] = block.members({"type", "name", "id", "input"});
        const auto type = typeE.strView();
        if (type == std::string_view("tool_use")) {
            const std::string name(nameE.strView().value_or("tool"));
            b.noteTool(name);
            if (auto id = idE2.strView()) {
                const std::string callID(*id);
                b.pending.insert(callID);
                if (name == "Artifact" && input.isObject()) {
                    const std::string_view action = input.strView("action").value_or("publish");
                    if (action == "publish" && !input.find("asset").flag()) {
                        b.publishCalls.insert(callID);
                        std::map<std::string, std::string> asked;
                        if (auto icon = input.nonEmpty("icon")) asked["icon"] = std::move(*icon);
                        if (auto typeURL = input.nonEmpty("type_url")) asked["type"] = std::move(*typeURL);
                        if (!asked.empty()) {
                            if (!b.artifactCalls) b.artifactCalls.emplace();
                            (*b.artifactCalls)[callID] = std::move(asked);
                        }
                    } else if (action == "quickstart") {
                        if (!b.artifactCalls) b.artifactCalls.emplace();
                        (*b.artifactCalls)[callID] = {{"quickstart", "1"}};
                    }
                }
            }
            if (input.isObject() && ClaudeBuilder::writeTools().count(name)) {
                std::string_view p;
                if (auto fp = input.strView("file_path")) p = *fp;
                else if (auto np = input.strView("notebook_path")) p = *np;
                b.noteFile(trimSpacesAndTabs(p));
            }
        } else if (type == std::string_view("text")) {
            if (auto text = block.strView("text"); text && !TextClean::trim(*text).empty()) hasText = true;
        }
    });
    b.endedOnAssistant = hasText && b.pending.empty();
    bounds(b);
}

void ClaudeBuilderIngest::user(ClaudeBuilder& b, JSONView r, std::optional<double> t) {
    auto [isMeta, compact, messageE, resultE] = r.members({"isMeta", "isCompactSummary", "message", "toolUseResult"});
    if (isMeta.flag()) return;
    const JSONView toolUseResult = resultE.isObject() ? resultE : JSONView();
    std::vector<std::string_view> texts;
    int64_t images = 0;
    const JSONView content = messageE.find("content");
    if (auto s = content.strView()) {
        texts.push_back(*s);
    } else {
        content.eachObject([&](JSONView block) {
            const auto type = block.strView("type");
            if (type == std::string_view("tool_result")) {
                const bool isError = block.find("is_error").flag();
                if (auto id = block.strView("tool_use_id")) {
                    const std::string callID(*id);
                    b.pending.erase(callID);
                    std::optional<std::map<std::string, std::string>> asked;
                    if (b.artifactCalls) {
                        if (auto it = b.artifactCalls->find(callID); it != b.artifactCalls->end()) {
                            asked = std::move(it->second);
                            b.artifactCalls->erase(it);
                        }
                    }
                    if (asked && asked->count("quickstart") && !isError) {
                        const JSONView match = toolUseResult.dict("quickstart").dict("match");
                        auto typeURL = match.nonEmpty("type_url");
                        auto title = match.nonEmpty("title");
                        if (typeURL && title) {
                            if (!b.typeTitles) b.typeTitles.emplace();
                            (*b.typeTitles)[*typeURL] = std::move(*title);
                        }
                    }
                    const bool wasPublish = b.publishCalls.erase(callID) > 0;
                    if (wasPublish && !isError && toolUseResult) {
                        if (auto url = toolUseResult.nonEmpty("url")) {
                            const std::string u(*url);
                            b.published.insert(u);
                            if (auto loose = toolUseResult.looseObject())
                                b.notePublished(u, *loose, asked.value_or(std::map<std::string, std::string>{}), t);
                        }
                    }
                }
                if (isError) b.noteToolError();
            } else if (type == std::string_view("text")) {
                texts.push_back(block.strView("text").value_or(""));
            } else if (type == std::string_view("image")) {
                ++images;
            }
        });
    }
    if (compact.flag()) return;
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '\n';
        joined += texts[i];
    }
    PromptFilter::Stripped stripped = PromptFilter::stripImageAnnotations(joined);
    if (PromptFilter::isReal(stripped.text) || images > 0 || !stripped.images.empty()) {
        b.notePrompt(stripped.text, t);
        b.endedOnAssistant = false;
    }
    bounds(b);
}

void ClaudeBuilderIngest::bounds(ClaudeBuilder& b) {
    if (b.pending.size() > ClaudeBuilder::pendingCap) b.pending.clear();
    if (b.publishCalls.size() > ClaudeBuilder::publishCallsCap) b.publishCalls.clear();
    if (b.artifactCalls && b.artifactCalls->size() > ClaudeBuilder::artifactCallsCap) b.artifactCalls->clear();
}

// ---------------------------------------------------------------- published pages

void ClaudeBuilder::notePublished(const std::string& url, const JSONObject& result,
                                  const std::map<std::string, std::string>& asked, std::optional<double> at) {
    if (!pages) pages.emplace();
    PublishedPage page;
    if (auto it = pages->find(url); it != pages->end()) {
        page = it->second;
    } else {
        page.url = url;
        page.firstAt = at;
    }
    if (auto title = result.nonEmpty("title")) page.title = title;
    if (auto id = result.nonEmpty("artifact_id")) page.artifactID = id;
    if (!page.icon) {
        if (auto it = asked.find("icon"); it != asked.end()) page.icon = it->second;
    }
    if (!page.kind) {
        std::optional<std::string> typeURL;
        if (auto it = asked.find("type"); it != asked.end()) typeURL = it->second;
        else if (const JSONObject* type = result.dict("type")) typeURL = type->nonEmpty("url");
        if (typeURL && typeTitles) {
            if (auto it = typeTitles->find(*typeURL); it != typeTitles->end()) page.kind = it->second;
        }
    }
    if (!page.firstAt) page.firstAt = at;
    if (at) page.lastAt = page.lastAt ? std::max(*at, *page.lastAt) : *at;
    if (!page.accountConfirmed) {
        if (!page.accountUUID) page.accountUUID = ledgerAccount;
        if (!awaitingLedger) awaitingLedger.emplace();
        if (std::find(awaitingLedger->begin(), awaitingLedger->end(), url) == awaitingLedger->end())
            awaitingLedger->push_back(url);
    }
    (*pages)[url] = std::move(page);
}

void ClaudeBuilder::noteLedger(const std::string& account, const JSONObject* artifacts) {
    ledgerAccount = account;
    if (pages && awaitingLedger && !awaitingLedger->empty()) {
        std::optional<double> ledgerTime;
        if (artifacts) {
            for (const auto& [name, value] : *artifacts) {
                const JSONObject* entry = value.object();
                if (!entry) continue;
                const JSONValue* saved = entry->find("savedAt");
                if (!saved || !saved->isNumber()) continue;
                auto ms = saved->double_();
                if (!ms) continue;
                if (!ledgerTime || *ms / 1000.0 > *ledgerTime) ledgerTime = *ms / 1000.0;
            }
        }
        for (const std::string& url : *awaitingLedger) {
            auto it = pages->find(url);
            if (it == pages->end() || it->second.accountConfirmed) continue;
            PublishedPage& page = it->second;
            if (ledgerTime && page.lastAt && *ledgerTime > *page.lastAt + ledgerWindowSeconds) continue;
            page.accountUUID = account;
            page.accountConfirmed = true;
        }
    }
    awaitingLedger = std::vector<std::string>{};
}

// ---------------------------------------------------------------- summary

std::optional<SessionSummary> ClaudeBuilder::summary(int64_t fileSize) const {
    std::optional<double> mtime;
    if (auto fp = FileFingerprint::of(path)) mtime = fp->mtime();
    return summary(fileSize, mtime);
}

std::optional<SessionSummary> ClaudeBuilder::summary(int64_t fileSize, std::optional<double> mtime) const {
    if (!firstTs && !customTitle && !aiTitle && !firstPrompt && messageCount == 0) return std::nullopt;
    std::string nativeID = isSubagentFile ? parentSessionID.value_or("?") + "/" + sessionID : sessionID;
    SessionSummary s(AgentID::claude, std::move(nativeID), StorageRef::file(path));

    s.createdAt = mtime;
    s.updatedAt = mtime;
    apply(s);
    s.customTitle = customTitle;
    s.generatedTitle = aiTitle ? aiTitle : summaryTitle;
    if (lastPromptRow) s.lastPrompt = lastPromptRow;
    if (cwd) {
        s.cwd = cwd;
    } else if (auto decoded = decodeProjectDir(path); decoded && FS::isDir(*decoded)) {
        // The folder name cannot tell "/" from any other character it replaced, so the decoded path
        // is taken only when it names an existing folder; a guessed path would misplace the session.
        s.cwd = decoded;
    }
    s.gitBranch = gitBranch;
    s.agentVersion = version;
    if (isSubagentFile) {
        s.source = workflowID ? "Workflow" : "Subagent";
        s.isProgrammatic = true;
        s.parentID = parentSessionID;
        s.extras["Subagent"] = agentLabel ? *agentLabel : sessionID;
        if (workflowID) s.extras["Workflow"] = *workflowID;
    } else {
        s.source = sourceLabel(entrypoint.value_or(""));
        s.isProgrammatic = entrypoint && entrypoint->rfind("sdk", 0) == 0;
    }
    if (version) s.extras["Claude Code"] = *version;
    s.publishedCount = static_cast<int64_t>(published.size());
    std::vector<PublishedPage> list;
    if (pages)
        for (const auto& [url, page] : *pages) list.push_back(page);
    std::stable_sort(list.begin(), list.end(), [](const PublishedPage& a, const PublishedPage& b) {
        const double x = a.firstAt.value_or(-INFINITY), y = b.firstAt.value_or(-INFINITY);
        return x < y;
    });
    s.published = std::move(list);
    s.publishedFormat = pagesFormat;
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    SearchCorpus search = corpus;
    search.add(customTitle);
    search.add(aiTitle);
    search.add(cwd);
    search.add(gitBranch);
    search.add(sessionID);
    s.searchText = search.text();
    s.resolveTitle();
    return s;
}

std::optional<std::string> ClaudeBuilder::decodeProjectDir(std::string_view p) {
    std::vector<std::string_view> parts;
    while (!p.empty()) {
        const size_t slash = p.find('/');
        std::string_view part = p.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] != "projects") continue;
        if (i + 1 >= parts.size()) return std::nullopt;
        std::string_view encoded = parts[i + 1];
        if (encoded.empty() || encoded.front() != '-') return std::nullopt;
        std::string out = "/";
        for (char c : encoded.substr(1)) out += c == '-' ? '/' : c;
        return out;
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& ClaudeBuilder::writeTools() {
    static const std::set<std::string, std::less<>> tools = {"Write", "Edit", "MultiEdit", "NotebookEdit"};
    return tools;
}

const std::set<std::string, std::less<>>& ClaudeBuilder::readTools() {
    static const std::set<std::string, std::less<>> tools = {"Read", "NotebookRead"};
    return tools;
}

std::string ClaudeBuilder::sourceLabel(std::string_view e) {
    if (e.empty() || e == "cli") return "CLI";
    if (e == "claude-desktop") return "Desktop";
    if (e == "vscode") return "VS Code";
    if (e == "jetbrains") return "JetBrains";
    if (e == "web") return "Web";
    if (e.substr(0, 3) == "sdk") return "SDK";
    return std::string(e);
}

// ---------------------------------------------------------------- stored form

void ClaudeBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("sessionID", sessionID);
    ar("parentSessionID", parentSessionID);
    ar("isSubagentFile", isSubagentFile);
    ar("cwd", cwd);
    ar("gitBranch", gitBranch);
    ar("version", version);
    ar("entrypoint", entrypoint);
    ar("customTitle", customTitle);
    ar("aiTitle", aiTitle);
    ar("summaryTitle", summaryTitle);
    ar("lastPromptRow", lastPromptRow);
    SessionTally::fields(ar);
    ar("seen", seen);
    ar("pending", pending);
    ar("publishCalls", publishCalls);
    ar("published", published);
    ar("pages", pages);
    ar("awaitingLedger", awaitingLedger);
    ar("ledgerAccount", ledgerAccount);
    ar("artifactCalls", artifactCalls);
    ar("typeTitles", typeTitles);
    ar("pagesFormat", pagesFormat);
    ar("endedOnAssistant", endedOnAssistant);
    ar("agentLabel", agentLabel);
    ar("workflowID", workflowID);
}

}  // namespace ludrel

#include "Ludrel/Providers/Claude/ClaudeBuilder.h"

#include <simdjson.h>
#include <sys/random.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// ---------------------------------------------------------------- lines

namespace ClaudeLines {

std::string repairUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            out += "\xEF\xBF\xBD";
            ++p;
            --left;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        p += n;
        left -= n;
    }
    return out;
}

std::optional<JSONObject> object(std::string_view line) {
    if (auto o = JSONL::object(line)) return o;
    if (line.empty() || simdjson::validate_utf8(line.data(), line.size())) return std::nullopt;
    return JSONL::object(repairUTF8(line));
}

}  // namespace ClaudeLines

// ---------------------------------------------------------------- loose reading of parsed records

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// The scalar as a loose JSON value, so numbers and flags follow exactly the getters' rules.
std::optional<JSONValue> scalar(element e) {
    switch (e.type()) {
    case element_type::INT64: return JSONValue(static_cast<long long>(e.get_int64().value_unsafe()));
    case element_type::UINT64: return JSONValue(static_cast<unsigned long long>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE: return JSONValue(e.get_double().value_unsafe());
    case element_type::BOOL: return JSONValue(e.get_bool().value_unsafe());
    case element_type::STRING: return JSONValue(e.get_string().value_unsafe());
    default: return std::nullopt;
    }
}

// The last member under `key` (a repeated key: the last one wins, as in the loose tree).
std::optional<element> field(object o, std::string_view key) {
    std::optional<element> found;
    for (auto member : o)
        if (member.key == key) found = member.value;
    return found;
}

struct Getter {
    std::optional<element> e;

    std::optional<std::string_view> str() const {
        if (!e || e->type() != element_type::STRING) return std::nullopt;
        return e->get_string().value_unsafe();
    }
    std::optional<std::string_view> nonEmpty() const {
        auto s = str();
        if (s && s->empty()) return std::nullopt;
        return s;
    }
    std::optional<object> obj() const {
        if (!e || e->type() != element_type::OBJECT) return std::nullopt;
        return e->get_object().value_unsafe();
    }
    std::optional<int64_t> int_() const {
        if (!e) return std::nullopt;
        if (e->type() == element_type::INT64) return e->get_int64().value_unsafe();
        auto v = scalar(*e);
        return v ? v->int_() : std::nullopt;
    }
    std::optional<double> double_() const {
        if (!e) return std::nullopt;
        auto v = scalar(*e);
        return v ? v->double_() : std::nullopt;
    }
    // The flag: a boolean true, or a whole number other than 0.
    bool flag() const {
        if (!e) return false;
        if (e->type() == element_type::BOOL) return e->get_bool().value_unsafe();
        auto v = scalar(*e);
        auto b = v ? v->bool_() : std::nullopt;
        return b.value_or(false);
    }
    // The object elements of an array value.
    template <class F>
    void eachObject(F&& f) const {
        if (!e) return;
        simdjson::dom::array array;
        if (e->get_array().get(array) != simdjson::SUCCESS) return;
        for (element x : array) {
            object o;
            if (x.get_object().get(o) == simdjson::SUCCESS) f(o);
        }
    }
};

Getter get(object o, std::string_view key) { return Getter{field(o, key)}; }
Getter get(std::optional<object> o, std::string_view key) { return o ? get(*o, key) : Getter{}; }

// A member's subtree as a loose object, for the rare records that hand one on whole.
std::optional<JSONObject> toLoose(object o) { return JSONText::parseObject(simdjson::to_string(o)); }

// The token counts of a usage object; a missing or unreadable count is 0.
TokenUsage tokensOf(object u) {
    TokenUsage t;
    t.input = get(u, "input_tokens").int_().value_or(0);
    t.output = get(u, "output_tokens").int_().value_or(0);
    t.cacheRead = get(u, "cache_read_input_tokens").int_().value_or(0);
    t.cacheWrite = get(u, "cache_creation_input_tokens").int_().value_or(0);
    return t;
}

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

std::optional<std::string> owned(std::optional<std::string_view> s) {
    if (!s) return std::nullopt;
    return std::string(*s);
}

simdjson::dom::parser& lineParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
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
    static void record(ClaudeBuilder& b, object r);
    static void assistant(ClaudeBuilder& b, object r, std::optional<double> t);
    static void user(ClaudeBuilder& b, object r, std::optional<double> t);
    static void bounds(ClaudeBuilder& b);
};

void ClaudeBuilder::ingest(std::string_view line) {
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    const size_t need = line.size() + JSONText::kPadding;
    if (need > capacity || capacity > (size_t(64) << 20)) {
        capacity = std::max(need, size_t(64) << 10);
        buffer.reset(new char[capacity]);
    }
    std::memcpy(buffer.get(), line.data(), line.size());
    std::memset(buffer.get() + line.size(), 0, JSONText::kPadding);
    ingestPadded(std::string_view(buffer.get(), line.size()));
}

void ClaudeBuilder::ingestPadded(std::string_view line) {
    if (line.empty()) return;
    simdjson::dom::parser& parser = lineParser();
    auto result = parser.parse(reinterpret_cast<const uint8_t*>(line.data()), line.size(), false);
    if (result.error()) {
        // Texts the fast parser refuses but the loose reader takes (numbers beyond 64 bits, lone
        // surrogate escapes), and lines with bytes that are not UTF-8, are read through the loose
        // reader and handed over again in its own, clean form.
        const auto code = result.error();
        std::optional<JSONObject> loose;
        if (code == simdjson::NUMBER_ERROR || code == simdjson::STRING_ERROR || code == simdjson::UTF8_ERROR)
            loose = ClaudeLines::object(line);
        if (!loose) return;
        const std::string clean = JSONText::compact(JSONValue(std::move(*loose)));
        simdjson::padded_string padded(clean);
        auto again = parser.parse(padded);
        if (again.error() || again.value_unsafe().type() != element_type::OBJECT) return;
        ClaudeBuilderIngest::record(*this, again.value_unsafe().get_object().value_unsafe());
        return;
    }
    element root = result.value_unsafe();
    if (root.type() != element_type::OBJECT) return;
    ClaudeBuilderIngest::record(*this, root.get_object().value_unsafe());
    if (parser.capacity() > (size_t(64) << 20)) parser = simdjson::dom::parser();
}

void ClaudeBuilderIngest::record(ClaudeBuilder& b, object r) {
    // One pass over the record's members; a repeated key keeps the last value.
    std::optional<element> type, cwd, gitBranch, version, entrypoint, timestamp;
    for (auto m : r) {
        const std::string_view k = m.key;
        if (k == "type") type = m.value;
        else if (k == "cwd") cwd = m.value;
        else if (k == "gitBranch") gitBranch = m.value;
        else if (k == "version") version = m.value;
        else if (k == "entrypoint") entrypoint = m.value;
        else if (k == "timestamp") timestamp = m.value;
    }
    const std::string_view T = Getter{type}.str().value_or("");
    if (!b.cwd) b.cwd = owned(Getter{cwd}.nonEmpty());
    if (!b.gitBranch) {
        auto g = Getter{gitBranch}.nonEmpty();
        if (g && *g != "HEAD") b.gitBranch = std::string(*g);
    }
    if (auto v = Getter{version}.nonEmpty(); v && b.version != *v) b.version = std::string(*v);
    if (!b.entrypoint) b.entrypoint = owned(Getter{entrypoint}.nonEmpty());
    std::optional<double> t;
    if (auto ts = Getter{timestamp}.str()) t = DateParse::iso(*ts);
    if (t && !std::isfinite(*t)) t.reset();
    if (t) {
        if (!b.firstTs || *t < *b.firstTs) b.firstTs = t;
        if (!b.lastTs || *t > *b.lastTs) b.lastTs = t;
    }

    if (T == "assistant") {
        assistant(b, r, t);
    } else if (T == "user") {
        user(b, r, t);
    } else if (T == "system") {
        if (auto d = get(r, "durationMs").double_(); d && *d > 0) {
            if (t) {
                b.activity.addSpan(*t - *d / 1000.0, *t);
            } else if (auto ms = ReadNumber::plausible(std::trunc(*d))) {
                b.activity.addUntimed(static_cast<int64_t>(*ms));
            }
        }
        bounds(b);
    } else if (T == "artifact-autoreact-ledger") {
        if (auto account = get(r, "accountUuid").nonEmpty()) {
            std::optional<JSONObject> artifacts;
            if (auto a = get(r, "artifacts").obj()) artifacts = toLoose(*a);
            b.noteLedger(std::string(*account), artifacts ? &*artifacts : nullptr);
        }
        bounds(b);
    } else if (T == "custom-title") {
        if (auto v = get(r, "customTitle").nonEmpty()) b.customTitle = std::string(*v);
        bounds(b);
    } else if (T == "ai-title") {
        if (auto v = get(r, "aiTitle").nonEmpty()) b.aiTitle = std::string(*v);
        bounds(b);
    } else if (T == "summary") {
        if (auto v = get(r, "summary").nonEmpty()) b.summaryTitle = std::string(*v);
        bounds(b);
    } else if (T == "last-prompt") {
        if (auto v = get(r, "lastPrompt").nonEmpty()) b.lastPromptRow = std::string(*v);
        bounds(b);
    } else if (T == "agent-name") {
        if (auto v = get(r, "agentName").nonEmpty()) b.agentLabel = std::string(*v);
        bounds(b);
    } else if (T == "attachment") {
        if (auto a = get(r, "attachment").obj()) {
            if (get(*a, "type").str() == std::string_view("queued_command")) {
                if (auto p = get(*a, "prompt").str(); p && PromptFilter::isReal(*p)) b.notePrompt(*p, t);
            }
        }
        bounds(b);
    } else {
        bounds(b);
    }
}

void ClaudeBuilderIngest::assistant(ClaudeBuilder& b, object r, std::optional<double> t) {
    auto m = get(r, "message").obj();
    if (!m) return;
    std::optional<element> modelE, idE, usageE, contentE;
    for (auto member : *m) {
        const std::string_view k = member.key;
        if (k == "model") modelE = member.value;
        else if (k == "id") idE = member.value;
        else if (k == "usage") usageE = member.value;
        else if (k == "content") contentE = member.value;
    }
    const auto modelView = Getter{modelE}.str();
    const bool synthetic = modelView == std::string_view("<synthetic>");
    std::string key;
    if (auto id = Getter{idE}.str()) key = std::string(*id);
    else key = randomUUID();
    key += '|';
    if (auto req = get(r, "requestId").str()) key += *req;

    if (!synthetic && b.seen.insert(key)) {
        b.messageCount = saturatingAdd<int64_t>(b.messageCount, 1);
        const std::optional<std::string> model = owned(modelView);
        if (auto u = Getter{usageE}.obj()) {
            b.usage.add(tokensOf(*u), model, t, std::nullopt, true);
            if (auto s = get(*u, "server_tool_use").obj()) {
                b.webSearches = saturatingAdd<int64_t>(b.webSearches, get(*s, "web_search_requests").int_().value_or(0));
                b.webFetches = saturatingAdd<int64_t>(b.webFetches, get(*s, "web_fetch_requests").int_().value_or(0));
            }
        } else {
            b.usage.noteModel(model);
        }
    }

    bool hasText = false;
    Getter{contentE}.eachObject([&](object block) {
        const auto type = get(block, "type").str();
        if (type == std::string_view("tool_use")) {
            b.toolCalls = saturatingAdd<int64_t>(b.toolCalls, 1);
            std::optional<element> nameE, idE2, inputE;
            for (auto member : block) {
                const std::string_view k = member.key;
                if (k == "name") nameE = member.value;
                else if (k == "id") idE2 = member.value;
                else if (k == "input") inputE = member.value;
            }
            const std::string name(Getter{nameE}.str().value_or("tool"));
            int64_t& count = b.toolCounts[name];
            count = saturatingAdd<int64_t>(count, 1);
            const auto input = Getter{inputE}.obj();
            if (auto id = Getter{idE2}.str()) {
                const std::string callID(*id);
                b.pending.insert(callID);
                if (name == "Artifact" && input) {
                    const std::string_view action = get(*input, "action").str().value_or("publish");
                    if (action == "publish" && !get(*input, "asset").flag()) {
                        b.publishCalls.insert(callID);
                        std::map<std::string, std::string> asked;
                        if (auto icon = get(*input, "icon").nonEmpty()) asked["icon"] = std::string(*icon);
                        if (auto typeURL = get(*input, "type_url").nonEmpty()) asked["type"] = std::string(*typeURL);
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
            if (input && ClaudeProvider::writeTools().count(name)) {
                std::string_view p;
                if (auto fp = get(*input, "file_path").str()) p = *fp;
                else if (auto np = get(*input, "notebook_path").str()) p = *np;
                p = trimSpacesAndTabs(p);
                if (!p.empty()) {
                    const ArtifactKind kind = ArtifactClassifier::classify(p);
                    if (kind == ArtifactKind::work) b.workFiles.emplace(p);
                    else if (isAgentOwn(kind)) b.ownFiles.emplace(p);
                }
            }
        } else if (type == std::string_view("text")) {
            if (auto text = get(block, "text").str(); text && !TextClean::trim(*text).empty()) hasText = true;
        }
    });
    b.endedOnAssistant = hasText && b.pending.empty();
    bounds(b);
}

void ClaudeBuilderIngest::user(ClaudeBuilder& b, object r, std::optional<double> t) {
    std::optional<element> isMetaE, compactE, messageE, resultE;
    for (auto member : r) {
        const std::string_view k = member.key;
        if (k == "isMeta") isMetaE = member.value;
        else if (k == "isCompactSummary") compactE = member.value;
        else if (k == "message") messageE = member.value;
        else if (k == "toolUseResult") resultE = member.value;
    }
    if (Getter{isMetaE}.flag()) return;
    const auto m = Getter{messageE}.obj();
    const auto toolUseResult = Getter{resultE}.obj();
    std::vector<std::string_view> texts;
    int64_t images = 0;
    const Getter content = get(m, "content");
    if (auto s = content.str()) {
        texts.push_back(*s);
    } else {
        content.eachObject([&](object block) {
            const auto type = get(block, "type").str();
            if (type == std::string_view("tool_result")) {
                const bool isError = get(block, "is_error").flag();
                if (auto id = get(block, "tool_use_id").str()) {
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
                        auto match = get(get(toolUseResult, "quickstart").obj(), "match").obj();
                        auto typeURL = get(match, "type_url").nonEmpty();
                        auto title = get(match, "title").nonEmpty();
                        if (typeURL && title) {
                            if (!b.typeTitles) b.typeTitles.emplace();
                            (*b.typeTitles)[std::string(*typeURL)] = std::string(*title);
                        }
                    }
                    const bool wasPublish = b.publishCalls.erase(callID) > 0;
                    if (wasPublish && !isError && toolUseResult) {
                        if (auto url = get(*toolUseResult, "url").nonEmpty()) {
                            const std::string u(*url);
                            b.published.insert(u);
                            if (auto loose = toLoose(*toolUseResult))
                                b.notePublished(u, *loose, asked.value_or(std::map<std::string, std::string>{}), t);
                        }
                    }
                }
                if (isError) b.toolErrors = saturatingAdd<int64_t>(b.toolErrors, 1);
            } else if (type == std::string_view("text")) {
                texts.push_back(get(block, "text").str().value_or(""));
            } else if (type == std::string_view("image")) {
                ++images;
            }
        });
    }
    if (Getter{compactE}.flag()) return;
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

void ClaudeBuilder::notePrompt(std::string_view text, std::optional<double> at) {
    promptCount = saturatingAdd<int64_t>(promptCount, 1);
    activity.addPrompt(at);
    const std::string_view trimmed = TextClean::trim(text);
    if (!trimmed.empty()) {
        if (!firstPrompt) firstPrompt = std::string(TextClean::prefixCharacters(trimmed, firstPromptChars));
        lastPrompt = std::string(TextClean::prefixCharacters(trimmed, lastPromptChars));
    }
    corpus.add(text);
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
    if (!firstTs && !customTitle && !aiTitle && !firstPrompt && messageCount == 0) return std::nullopt;
    std::string nativeID = isSubagentFile ? parentSessionID.value_or("?") + "/" + sessionID : sessionID;
    SessionSummary s(AgentID::claude, std::move(nativeID), StorageRef::file(path));
    std::optional<double> mtime;
    if (auto fp = FileFingerprint::of(path)) mtime = fp->mtime();

    s.customTitle = customTitle;
    s.generatedTitle = aiTitle ? aiTitle : summaryTitle;
    s.firstPrompt = firstPrompt;
    s.lastPrompt = lastPromptRow ? lastPromptRow : lastPrompt;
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
    s.createdAt = firstTs ? firstTs : mtime;
    s.updatedAt = lastTs ? lastTs : mtime;
    s.promptCount = promptCount;
    s.messageCount = messageCount;
    s.toolCallCount = toolCalls;
    s.toolErrorCount = toolErrors;
    s.toolCounts = toolCounts;
    s.artifactCount = static_cast<int64_t>(workFiles.size());
    s.agentOwnFileCount = static_cast<int64_t>(ownFiles.size());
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
    s.models = usage.models();
    s.tokens = usage.total();
    s.requests = usage.requests();
    s.usage = usage.buckets();
    s.activity = activity.slots();
    s.activeMs = activity.totalActiveMs(s.spanMs());
    s.webSearches = webSearches;
    s.webFetches = webFetches;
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
    ar("firstPrompt", firstPrompt);
    ar("lastPrompt", lastPrompt);
    ar.date("firstTs", firstTs);
    ar.date("lastTs", lastTs);
    ar("promptCount", promptCount);
    ar("messageCount", messageCount);
    ar("toolCalls", toolCalls);
    ar("toolErrors", toolErrors);
    ar("toolCounts", toolCounts);
    ar("webSearches", webSearches);
    ar("webFetches", webFetches);
    ar("usage", usage);
    ar("activity", activity);
    ar("seen", seen);
    ar("pending", pending);
    ar("workFiles", workFiles);
    ar("ownFiles", ownFiles);
    ar("publishCalls", publishCalls);
    ar("published", published);
    ar("pages", pages);
    ar("awaitingLedger", awaitingLedger);
    ar("ledgerAccount", ledgerAccount);
    ar("artifactCalls", artifactCalls);
    ar("typeTitles", typeTitles);
    ar("pagesFormat", pagesFormat);
    ar("endedOnAssistant", endedOnAssistant);
    ar("corpus", corpus);
    ar("agentLabel", agentLabel);
    ar("workflowID", workflowID);
}

}  // namespace ludrel

#include "Ludrel/Providers/OpenCode/OpenCodeSummaryBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeSummaryBuilder {

namespace {

std::optional<double> positiveCost(std::optional<double> cost) {
    if (cost && std::isfinite(*cost) && *cost > 0) return cost;
    return std::nullopt;
}

bool counts(const TokenUsage& u) {
    return saturatingAdd(saturatingAdd(u.input, u.output), saturatingAdd(u.cacheRead, u.cacheWrite)) != 0 ||
           u.reasoning != 0;
}

double later(double a, std::optional<double> b) { return b && *b > a ? *b : a; }

// The id a message is one message by: its record's own where it has one, else its row's.
std::string_view messageKey(const OCMessage& m) { return m.recordID ? std::string_view(*m.recordID) : m.id; }

// Which messages of a session are copies of another session's, made when it was forked: their calls
// are that session's. A new-layout fork copied its parent's messages up to its boundary (those made
// up to it, and replies the same as the parent's up to it); a fork without one, or a child, the
// messages older than itself; a session that names no parent, the older messages another session
// holds the same. Any other message older than its session is its
// own (an imported session, a clock set back).
class ForkCopies {
public:
    ForkCopies(const OCSession& session, const std::vector<OCMessage>& messages) : session_(session) {
        if (!session.forkBoundary) return;
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].id == *session.forkBoundary || messageKey(messages[i]) == *session.forkBoundary) {
                boundaryAt_ = session.forkThrough ? i + 1 : i;
                return;
            }
    }

    // Whether the message at `index` of the session's list is a copy.
    bool copied(size_t index, const OCMessage& m) const {
        if (boundaryAt_) return index < *boundaryAt_;
        const bool listed = std::binary_search(session_.copiedMessages.begin(), session_.copiedMessages.end(), m.id);
        if (session_.forkBoundary && session_.forkBoundaryTime)
            return listed || (m.created && (session_.forkThrough ? *m.created <= *session_.forkBoundaryTime
                                                                 : *m.created < *session_.forkBoundaryTime));
        if (!session_.forkOf && !session_.parentID) return listed;
        return session_.created && m.created && *m.created < *session_.created;
    }

private:
    const OCSession& session_;
    std::optional<size_t> boundaryAt_;
};

// The row each message id stands by, by index, where the store holds the message under several
// rows (its own row id or another): the finished one, then one with counts (its own or its
// steps'), then the one updated last, then the first. The others are what the reply wrote on its
// way there, and its counts are the standing row's alone.
std::unordered_map<std::string_view, size_t> standingRows(
    const std::vector<OCMessage>& messages, const std::map<std::string_view, std::vector<const OCPart*>>& byMessage) {
    auto rank = [&](const OCMessage& m) {
        bool counted = m.tokens && counts(*m.tokens);
        if (auto found = byMessage.find(m.id); !counted && found != byMessage.end())
            counted = std::any_of(found->second.begin(), found->second.end(), [](const OCPart* p) {
                return p->type == "step-finish" && p->stepTokens && counts(*p->stepTokens);
            });
        return std::tuple(m.completed.has_value(), counted, m.updated.value_or(-1e300));
    };
    std::unordered_map<std::string_view, size_t> out;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].id.empty()) continue;
        auto [it, first] = out.try_emplace(messageKey(messages[i]), i);
        if (!first && rank(messages[i]) > rank(messages[it->second])) it->second = i;
    }
    return out;
}

}  // namespace

std::optional<TokenUsage> singleStepUsage(const std::optional<TokenUsage>& message,
                                          const std::optional<TokenUsage>& step) {
    if (message && (!message->isZero() || !step)) return message;
    return step;
}

std::optional<SessionSummary> build(const OCSession& session, const std::vector<OCMessage>& messages,
                                    const std::vector<OCPart>& parts, const StorageRef& storage, int64_t extraBytes,
                                    std::optional<double> lastActivity) {
    constexpr double distantPast = -1e300;
    std::map<std::string_view, std::vector<const OCPart*>> byMessage;
    // A row written twice (the same part id) is one part.
    std::unordered_set<std::string_view> seenParts;
    for (const OCPart& p : parts)
        if (p.id.empty() || seenParts.insert(p.id).second) byMessage[p.messageID].push_back(&p);
    for (auto& [_, list] : byMessage)
        std::stable_sort(list.begin(), list.end(), [](const OCPart* a, const OCPart* b) { return a->id < b->id; });

    SessionTally tally;
    int64_t size = extraBytes;
    double latest = std::max(session.updated.value_or(distantPast), lastActivity.value_or(distantPast));
    // The latest real prompt's time not yet taken by a reply; infinity for none.
    constexpr double noPrompt = std::numeric_limits<double>::infinity();
    double promptTime = noPrompt;
    bool pending = false, endedOnAssistant = false;
    std::vector<std::string> children;
    std::unordered_set<std::string> noted;
    const std::optional<std::string> diffBase = OpenCodeFormat::diffBase(session);

    auto noteFile = [&](const std::string& path, const std::optional<std::string>& base) {
        std::string key = path;
        key += '\0';
        key += base.value_or("");
        if (!noted.insert(std::move(key)).second) return;
        tally.noteFile(OpenCodeFormat::resolve(path, base));
    };

    static const std::vector<const OCPart*> none;
    // The calls counted, by message id (a step's part id where a message made several): another
    // store's copy of the session may hold calls this one lacks.
    CallLedger calls;
    const std::unordered_map<std::string_view, size_t> standing = standingRows(messages, byMessage);
    bool messageUsage = false;
    const ForkCopies copies(session, messages);
    for (size_t index = 0; index < messages.size(); ++index) {
        const OCMessage& m = messages[index];
        // A second row of a message id is the same message, under its own row id or another.
        if (!m.id.empty() && standing.at(messageKey(m)) != index) continue;
        auto found = byMessage.find(m.id);
        const std::vector<const OCPart*>& own = found == byMessage.end() ? none : found->second;
        size = saturatingAdd(size, m.bytes);
        for (const OCPart* p : own) size = saturatingAdd(size, p->bytes);
        latest = later(later(later(latest, m.updated), m.completed), m.created);
        for (const OCPart* p : own) latest = later(latest, p->updated);

        if (m.role == "user") {
            for (const std::string& f : m.diffFiles) noteFile(f, diffBase);
            // A command the person ran at the prompt: the conversation shows it among the tool calls.
            for (const OCPart* p : own)
                if (p->type == "tool") tally.noteTool(p->tool.value_or("tool"));
            if (std::any_of(own.begin(), own.end(), [](const OCPart* p) { return p->type == "compaction"; })) continue;
            std::string joined;
            bool any = false;
            int64_t images = 0;
            for (const OCPart* p : own) {
                if (p->type == "text" && !p->synthetic && !p->ignored && p->text) {
                    if (any) joined += '\n';
                    joined += *p->text;
                    any = true;
                } else if (p->type == "file" && p->mime.value_or("").starts_with("image/")) {
                    ++images;
                }
            }
            const std::string text = OpenCodeFormat::promptText(TextClean::trim(joined));
            if (!PromptFilter::isReal(text) && images == 0) continue;
            tally.notePrompt(text, m.created);
            promptTime = m.created.value_or(noPrompt);
            pending = false;
            endedOnAssistant = false;
        } else if (m.role == "assistant") {
            tally.noteMessage();
            std::vector<const OCPart*> steps;
            for (const OCPart* p : own)
                if (p->type == "step-finish" && p->stepTokens) steps.push_back(p);
            // A copy's calls are counted in the session it was copied from; a fork holding only
            // copies keeps its own running totals below.
            if (copies.copied(index, m)) {
                tally.usage.noteModel(m.model);
            } else if (steps.size() < 2) {
                const OCPart* step = steps.empty() ? nullptr : steps.front();
                const std::optional<TokenUsage> u =
                    singleStepUsage(m.tokens, step ? step->stepTokens : std::optional<TokenUsage>());
                std::optional<double> cost = m.cost ? positiveCost(m.cost)
                                             : step ? positiveCost(step->stepCost) : std::nullopt;
                if (u && (counts(*u) || positiveCost(m.cost))) {
                    tally.usage.add(*u, m.model, m.created, cost, true);
                    calls.add(m.id.empty() ? 0 : CallLedger::keyOf(m.id), m.created, m.model.value_or(""), *u, cost);
                    messageUsage = true;
                } else
                    tally.usage.noteModel(m.model);
            } else {
                for (const OCPart* s : steps) {
                    const std::optional<double> at = s->created ? s->created : m.created;
                    tally.usage.add(*s->stepTokens, m.model, at, positiveCost(s->stepCost), true);
                    calls.add(s->id.empty() ? 0 : CallLedger::keyOf(s->id), at, m.model.value_or(""), *s->stepTokens,
                              positiveCost(s->stepCost));
                }
                messageUsage = true;
            }

            pending = false;
            bool hasText = false;
            for (const OCPart* p : own) {
                if (p->type == "tool") {
                    const std::string name = p->tool.value_or("tool");
                    tally.noteTool(name);
                    if (p->status == "error") tally.noteToolError();
                    if (p->status == "pending" || p->status == "running") pending = true;
                    std::string lower = name;
                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                    if (lower == "websearch" || lower == "web_search") tally.noteWebSearches();
                    if (lower == "webfetch" || lower == "web_fetch") tally.noteWebFetches();
                    if (p->childSessionID) children.push_back(*p->childSessionID);
                    if (p->status == "completed" && OpenCodeFormat::writeTools().count(name)) {
                        if ((name == "apply_patch" || name == "patch") && !p->patchFiles.empty()) {
                            for (const std::string& f : p->patchFiles) noteFile(f, session.directory);
                        } else if (p->filePath) {
                            noteFile(*p->filePath, session.directory);
                        }
                    }
                } else if (p->type == "text") {
                    if (p->text && !TextClean::trim(*p->text).empty()) hasText = true;
                } else if (p->type == "patch") {
                    for (const std::string& f : p->snapshotFiles) noteFile(f, session.directory);
                }
            }

            const std::optional<double> finished = m.completed ? m.completed : m.updated;
            if (m.created && finished) {
                const double end = std::min(*finished, *m.created + SessionTally::turnSpanCap);
                double start = *m.created;
                if (promptTime <= *m.created && *m.created - promptTime < SessionTally::turnSpanCap) start = promptTime;
                if (end > start) tally.activity.addSpan(start, end);
            }
            promptTime = noPrompt;

            if (!hasText || pending) endedOnAssistant = false;
            else endedOnAssistant = m.completed.has_value() && !m.error.has_value();
        }
    }
    for (const std::string& f : session.legacyDiffFiles) noteFile(f, diffBase);
    // Where no message carries usage, the session's own totals are its usage (one figure, no call).
    if (!messageUsage && session.tokens && (counts(*session.tokens) || positiveCost(session.cost)))
        tally.usage.add(*session.tokens, session.model, session.updated ? session.updated : session.created,
                        positiveCost(session.cost), false);

    const std::optional<std::string> title = trimmedNonEmpty(session.title);
    const bool defaultTitle = title && OpenCodeFormat::isDefaultTitle(*title);
    if (messages.empty() && (!title || defaultTitle)) return std::nullopt;

    SessionSummary s(AgentID::opencode, session.id, storage);
    if (title && !defaultTitle) s.generatedTitle = title;
    s.cwd = trimmedNonEmpty(session.directory);
    if (!s.cwd) s.cwd = diffBase;
    s.gitBranch = session.branch;
    s.agentVersion = session.version;
    s.parentID = session.parentID;
    s.isProgrammatic = session.parentID.has_value();
    s.source = session.parentID ? "Subagent" : "CLI";
    s.createdAt = session.created;
    if (!s.createdAt && !messages.empty()) s.createdAt = messages.front().created;
    s.updatedAt = latest > distantPast ? std::optional<double>(latest) : s.createdAt;
    tally.apply(s);
    s.calls = std::move(calls);
    if (s.models.empty() && session.model) s.models[*session.model] = 0;
    if (tally.usage.hasRecordedCost()) s.recordedCost = tally.usage.recordedCost();
    s.sizeBytes = size;
    s.pendingToolCall = pending;
    s.endedOnAssistant = endedOnAssistant;
    if (session.version) s.extras["OpenCode"] = *session.version;
    if (session.agent) s.extras[session.parentID ? "Subagent" : "Agent"] = *session.agent;
    if (session.archived) s.extras["Archived"] = isoSecondUTC(*session.archived);
    if (session.shared) s.extras["Shared"] = "Yes";
    std::set<std::string> distinctChildren(children.begin(), children.end());
    if (!distinctChildren.empty()) s.extras["Subagent sessions"] = std::to_string(distinctChildren.size());

    tally.corpus.add(title);
    tally.corpus.add(s.cwd);
    tally.corpus.add(s.gitBranch);
    tally.corpus.add(session.id);
    s.searchText = tally.corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel::OpenCodeSummaryBuilder

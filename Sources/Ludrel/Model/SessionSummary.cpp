/*
 * Keeps a session's id in step with the agent, native identifier and account it is made from, and
 * works out what is shown or summed from the other fields. The constructors, the setters and
 * reading from an archive all end in makeID, so the id can be read without being computed. Project
 * names and roots are derived from the working folder on each call, whereas the title is stored
 * and changes only when resolveTitle runs or someone assigns it. Archiving and hashing list the
 * members by hand.
 */
#include "Ludrel/Model/SessionSummary.h"

#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/HashMix.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace ludrel {

namespace {

// All overloads are declared before the first body because they call each other on nested types:
// the hash of `published` goes from optional to vector to the general template. Lookup at
// instantiation does not search this unnamed namespace, so an overload declared later would be
// passed over for the general one.
template <class T>
size_t hashOne(const T& v);
template <class T>
size_t hashOne(const std::optional<T>& v);
template <class T>
size_t hashOne(const std::vector<T>& v);
template <class K, class V>
size_t hashOne(const std::map<K, V>& m);
template <class K, class V>
size_t hashOne(const FlatMap<K, V>& m);
size_t hashOne(const OptionalInterned& v);

// Ends the recursion: a type that no other overload takes needs its own std::hash.
template <class T>
size_t hashOne(const T& v) {
    return std::hash<T>()(v);
}
template <class T>
size_t hashOne(const std::optional<T>& v) {
    return v ? hashMix(1, hashOne(*v)) : 0;
}
template <class T>
size_t hashOne(const std::vector<T>& v) {
    size_t s = v.size();
    for (const auto& e : v) s = hashMix(s, hashOne(e));
    return s;
}
template <class K, class V>
size_t hashOne(const std::map<K, V>& m) {
    size_t s = m.size();
    for (const auto& [k, v] : m) s = hashMix(hashMix(s, hashOne(k)), hashOne(v));
    return s;
}
// As the std::optional<std::string> it stands for.
size_t hashOne(const OptionalInterned& v) { return v ? hashMix(1, v.interned().hash()) : 0; }
template <class K, class V>
size_t hashOne(const FlatMap<K, V>& m) {
    // Entries are mixed in iteration order, key before value, so equal maps must iterate alike to
    // hash alike.
    size_t s = m.size();
    for (const auto& [k, v] : m) s = hashMix(hashMix(s, hashOne(k)), hashOne(v));
    return s;
}

// Sessions run in a worktree belong to the project the worktree was made from.
constexpr std::array<std::string_view, 4> worktreeMarkers = {
    "/.claude/worktrees/", "/.worktrees/", "/.codex/worktrees/", "/.cursor/worktrees/"};

// "/home/a/app/.worktrees/fix/" loses its last slash and is cut to "/home/a/app". Markers are
// tried in array order, not by their place in the path. The size test keeps "/" itself, and a path
// that begins with a marker gives an empty string, which projectName handles.
std::string rootOf(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    for (std::string_view marker : worktreeMarkers) {
        const size_t at = p.find(marker);
        if (at != std::string::npos) return p.substr(0, at);
    }
    return p;
}
}  // namespace

// Even a default record gets an id, the agent's name and a colon, so id_ matches its parts from
// the start.
SessionSummary::SessionSummary() { makeID(); }

SessionSummary::SessionSummary(AgentID agent, std::string nativeID, StorageRef storage)
    : storage(std::move(storage)), agent_(agent), nativeID_(std::move(nativeID)) {
    // Reads the member, since the parameter of the same text has already been moved from.
    title = nativeID_;
    makeID();
}

namespace {
// Also builds the parent's id, so both follow one format and can be compared as strings.
std::string sessionID(AgentID agent, const std::string& nativeID, const std::optional<std::string>& account) {
    const std::string_view name = rawValue(agent);
    std::string s;
    s.reserve(name.size() + 1 + nativeID.size() + (account ? account->size() + 1 : 0));
    s += name;
    s += ':';
    s += nativeID;
    if (account) {
        s += '~';
        s += *account;
    }
    return s;
}
}  // namespace

void SessionSummary::makeID() { id_ = sessionID(agent_, nativeID_, account_); }

void SessionSummary::setAgent(AgentID agent) {
    agent_ = agent;
    makeID();
}

// Only the id follows; a title taken from the old identifier stays until resolveTitle is called.
void SessionSummary::setNativeID(std::string nativeID) {
    nativeID_ = std::move(nativeID);
    makeID();
}

void SessionSummary::setAccount(std::optional<std::string> account) {
    account_ = std::move(account);
    makeID();
}

// parentID holds a bare native identifier, so it needs the agent and account added before it can
// match another summary's id().
std::optional<std::string> SessionSummary::parentSessionID() const {
    if (!parentID) return std::nullopt;
    return sessionID(agent_, *parentID, account_);
}

int64_t SessionSummary::spanMs() const {
    if (!createdAt || !updatedAt) return 0;
    // Times are in seconds: 10.0 to 11.5 gives 1500, and a span of 0.0009 s truncates to 0.
    const double d = std::trunc((*updatedAt - *createdAt) * 1000.0);
    // Dates read from other programs may be anything; NaN and huge spans must not reach a cast.
    if (!(d >= 1)) return 0;
    // The limit lies just below 2^63 (about 9.223e18). Casting a double beyond the int64_t range
    // is undefined, so such spans, infinity included, stop here.
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(d);
}

std::optional<std::string> SessionSummary::projectRoot() const {
    if (!cwd || cwd->empty()) return std::nullopt;
    return rootOf(*cwd);
}

std::string SessionSummary::projectName() const {
    static const std::string dash = "\u2014";
    if (!cwd || cwd->empty()) return dash;
    const std::string r = rootOf(*cwd);
    if (r.empty()) return dash;
    if (r == "/") return r;
    const size_t slash = r.rfind('/');
    std::string n = slash == std::string::npos ? r : r.substr(slash + 1);
    // The last component is empty when the cut leaves a trailing slash: "/p//.worktrees/x" has the
    // root "/p/", which is then returned whole.
    return n.empty() ? r : n;
}

std::string SessionSummary::cwdShort() const { return PathDisplay::abbreviate(cwd.value_or(std::string())); }

bool SessionSummary::isEmpty() const {
    return promptCount == 0 && messageCount == 0 && titleSource != TitleSource::custom;
}

std::optional<std::string> SessionSummary::primaryModel() const {
    const std::pair<Interned, int64_t>* best = nullptr;
    // Names come in ascending order, so a strict comparison keeps the smallest of equal counts.
    for (const auto& entry : models)
        if (!best || entry.second > best->second) best = &entry;
    if (!best) return std::nullopt;
    return best->first.str();
}

// Whole slots are compared, not instants, and every bucket is visited, so the sum does not rely on
// the order of `usage`.
TokenUsage SessionSummary::tokensSince(double instant) const {
    const int32_t s = Slot::of(instant);
    TokenUsage sum;
    for (const UsageBucket& b : usage)
        if (b.slot >= s) sum += b.tokens;
    return sum;
}

int64_t SessionSummary::activeSecondsSince(double instant) const {
    const int32_t s = Slot::of(instant);
    int64_t sum = 0;
    for (const ActivitySlot& a : activity)
        if (a.slot >= s) sum = saturatingAdd<int64_t>(sum, a.activeSeconds);
    return sum;
}

// The first usable text wins, in the order custom, generated, first prompt, identifier; one that
// trims to nothing falls through to the next. The moves empty only the local result, so the source
// fields survive and this can run again after any of them changes.
void SessionSummary::resolveTitle() {
    if (auto t = trimmedNonEmpty(customTitle)) {
        title = std::move(*t);
        titleSource = TitleSource::custom;
    } else if (auto g = trimmedNonEmpty(generatedTitle)) {
        title = std::move(*g);
        titleSource = TitleSource::generated;
    } else if (auto p = trimmedNonEmpty(firstPrompt)) {
        title = TextClean::oneLine(*p, 160);
        titleSource = TitleSource::prompt;
    } else {
        std::string_view id = nativeID_;
        std::string_view last;
        size_t begin = 0;
        // Finds the last non-empty component: "proj/0123456789/" gives "0123456789", of which 8
        // characters are kept. The <= lets the final piece run up to the end of the text, and
        // begin then moves past the size, which ends the loop.
        while (begin <= id.size()) {
            size_t end = id.find('/', begin);
            if (end == std::string_view::npos) end = id.size();
            if (end > begin) last = id.substr(begin, end - begin);
            begin = end + 1;
        }
        // Only an identifier that is empty or all slashes has no component; it is then used as it
        // is.
        if (last.empty()) last = id;
        title = "Session ";
        title += TextClean::prefixCharacters(last, 8);
        titleSource = TitleSource::fallback;
    }
}

void SessionSummary::fields(Archive& ar) {
    ar("agent", agent_);
    ar("nativeID", nativeID_);
    ar("account", account_);
    // The id is not archived, so it is rebuilt here, once all three parts have been read; any
    // earlier it would mix new parts with old ones.
    if (ar.reading()) makeID();
    ar("title", title);
    ar("titleSource", titleSource);
    ar("customTitle", customTitle);
    ar("generatedTitle", generatedTitle);
    ar("firstPrompt", firstPrompt);
    ar("lastPrompt", lastPrompt);
    ar("cwd", cwd);
    ar("gitBranch", gitBranch);
    ar("gitRepo", gitRepo);
    ar("source", source);
    ar("isProgrammatic", isProgrammatic);
    ar("parentID", parentID);
    ar("copyOf", copyOf);
    ar.date("createdAt", createdAt);
    ar.date("updatedAt", updatedAt);
    ar("activeMs", activeMs);
    ar("promptCount", promptCount);
    ar("messageCount", messageCount);
    ar("toolCallCount", toolCallCount);
    ar("toolErrorCount", toolErrorCount);
    ar("artifactCount", artifactCount);
    ar("agentOwnFileCount", agentOwnFileCount);
    ar("publishedCount", publishedCount);
    ar("published", published);
    ar("publishedFormat", publishedFormat);
    ar("toolCounts", toolCounts);
    ar("models", models);
    ar("tokens", tokens);
    ar("requests", requests);
    ar("recordedCost", recordedCost);
    ar("usage", usage);
    ar("calls", calls);
    ar("activity", activity);
    ar("agentVersion", agentVersion);
    ar("webSearches", webSearches);
    ar("webFetches", webFetches);
    ar("sizeBytes", sizeBytes);
    ar("pendingToolCall", pendingToolCall);
    ar("endedOnAssistant", endedOnAssistant);
    ar("searchText", searchText);
    ar("storage", storage);
    ar("agentStatus", agentStatus);
    ar("archived", archived);
    ar("managed", managed);
    ar("extras", extras);
    ar.date("removedAt", removedAt);
}

}  // namespace ludrel

// The search text counts by its length only: reading it whole would bring every loaded summary's
// text in from the index file (where it stays until searched) to tell apart sessions that differ
// in nothing else, which a change of a session's text never leaves them.
size_t std::hash<ludrel::SessionSummary>::operator()(const ludrel::SessionSummary& v) const noexcept {
    using ludrel::hashOne;
    using ludrel::hashMix;
    size_t s = hashOne(v.agent());
    // The values are folded in list order, so the same text in `title` or in `customTitle` leads
    // to different mixing. Neither the id, which follows from its parts, nor `calls` enters;
    // summaries that compare equal still hash equally, though ones with equal hashes must be told
    // apart by ==.
    for (size_t h : {hashOne(v.nativeID()), hashOne(v.account()), hashOne(v.title), hashOne(v.titleSource),
                     hashOne(v.customTitle), hashOne(v.generatedTitle), hashOne(v.firstPrompt), hashOne(v.lastPrompt),
                     hashOne(v.cwd), hashOne(v.gitBranch), hashOne(v.gitRepo), hashOne(v.source),
                     hashOne(v.isProgrammatic), hashOne(v.parentID), hashOne(v.copyOf), hashOne(v.createdAt), hashOne(v.updatedAt),
                     hashOne(v.activeMs), hashOne(v.promptCount), hashOne(v.messageCount), hashOne(v.toolCallCount),
                     hashOne(v.toolErrorCount), hashOne(v.artifactCount), hashOne(v.agentOwnFileCount),
                     hashOne(v.publishedCount), hashOne(v.published), hashOne(v.publishedFormat),
                     hashOne(v.toolCounts), hashOne(v.models), hashOne(v.tokens), hashOne(v.requests),
                     hashOne(v.recordedCost), hashOne(v.usage), hashOne(v.activity), hashOne(v.agentVersion),
                     hashOne(v.webSearches), hashOne(v.webFetches), hashOne(v.sizeBytes), hashOne(v.pendingToolCall),
                     hashOne(v.endedOnAssistant), hashOne(v.searchText.size()), hashOne(v.storage), hashOne(v.agentStatus),
                     hashOne(v.archived), hashOne(v.managed), hashOne(v.extras),
                     hashOne(v.removedAt)})
        s = hashMix(s, h);
    return s;
}

/*
 * Reads a session log whole into the records GooseStore works with, taking the first object as the
 * session's description and the rest as messages. load() fills gaps in the description from the
 * file's name and modification time. parse() builds on load(): it reduces the messages to their
 * light form and has GooseStore make the summary.
 */
#include "Ludrel/Providers/Goose/GooseLegacy.h"

#include <ctime>
#include <system_error>

#include "Ludrel/Providers/Goose/GooseRender.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::GooseLegacy {

namespace {

// The folders are cut off first, so a dot in a folder's name is not taken for the extension. Just
// the last dot counts: "/x.y/a.b.jsonl" gives "a.b".
std::string stem(const std::string& path) {
    std::string_view name = path;
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace

std::optional<double> nameDate(std::string_view name) {
    // Eight digits, an underscore and six digits make 15. The length is checked first because
    // strptime also accepts shorter numbers.
    if (name.size() != 15) return std::nullopt;
    // strptime needs a terminated text, which a string_view does not promise.
    const std::string text(name);
    struct tm tm {};
    const char* end = strptime(text.c_str(), "%Y%m%d_%H%M%S", &tm);
    if (!end || *end != '\0') return std::nullopt;
    // Lets mktime work out whether daylight saving applies; the zero from initialisation would
    // claim standard time and put summer dates an hour off.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return std::nullopt;
    return static_cast<double>(t);
}

std::optional<std::pair<GooseStore::Session, std::vector<GooseStore::FullMessage>>> load(const std::string& path) {
    std::vector<JSONObject> objects;
    try {
        // If reading fails midway, the objects gathered so far are dropped with it.
        JSONL::objects(path, [&](JSONObject&& o) { objects.push_back(std::move(o)); });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    if (objects.empty() || objects.front().contains("role")) return std::nullopt;
    // Points into `objects`, which must not be changed or moved from while `meta` is used.
    const JSONObject& meta = objects.front();

    GooseStore::Session s;
    s.id = stem(path);
    s.name = meta.nonEmpty("name");
    if (!s.name) s.name = meta.nonEmpty("description");
    s.userSetName = meta.bool_("user_set_name").value_or(false);
    s.workingDir = meta.nonEmpty("working_dir");
    s.created = DateParse::any(DateParse::value(meta.find("created_at")));
    // A log named "20250102_030405.jsonl" without a usable "created_at" is dated 2 January 2025,
    // 03:04:05 local time.
    if (!s.created) s.created = nameDate(s.id);
    s.updated = DateParse::any(DateParse::value(meta.find("updated_at")));
    if (!s.updated)
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) s.updated = fp->mtime();
    if (const JSONObject* config = meta.dict("model_config")) s.model = config->nonEmpty("model_name");
    s.scheduleID = meta.nonEmpty("schedule_id");
    const JSONObject* usage = meta.dict("accumulated_usage");
    // Counts by the common rule: a text ("9999") or a fraction is none, and the plain count stands.
    auto count = [&](std::string_view key, std::string_view inUsage) {
        // The top-level member wins; "accumulated_usage" is asked only when that gives no count.
        std::optional<int64_t> n = TokenCount::member(meta, key);
        return n || !usage ? n : TokenCount::member(*usage, inUsage);
    };
    s.accumulated = GooseStore::accumulatedOrPlain(count("accumulated_input_tokens", "input_tokens"),
                                                   count("accumulated_output_tokens", "output_tokens"), std::nullopt,
                                                   std::nullopt, TokenCount::member(meta, "input_tokens"),
                                                   TokenCount::member(meta, "output_tokens"));
    s.accumulated = GooseStore::withTotal(s.accumulated, TokenCount::member(meta, "accumulated_total_tokens"),
                                          TokenCount::member(meta, "total_tokens"));
    s.accumulatedCost = meta.double_("accumulated_cost");

    std::vector<GooseStore::FullMessage> messages;
    messages.reserve(objects.size() - 1);
    // Starts at 1, past the description. A message without a role gets an empty one, and missing
    // content is passed on as none.
    for (size_t i = 1; i < objects.size(); ++i) {
        const JSONObject& o = objects[i];
        const JSONValue* content = o.find("content");
        messages.push_back(GooseStore::fullMessage(o.str("role").value_or(""), DateParse::epoch(DateParse::value(o.find("created"))),
                                                   content ? std::optional<JSONValue>(*content) : std::nullopt,
                                                   o.dict("metadata")));
    }
    return std::make_pair(std::move(s), std::move(messages));
}

// A log that gives no session still returns a source with its fingerprint and an empty list.
CachedSource parse(const std::string& path, const std::string& fingerprint) {
    std::vector<SessionSummary> sessions;
    if (auto loaded = load(path)) {
        std::vector<GooseStore::Message> light;
        light.reserve(loaded->second.size());
        for (const GooseStore::FullMessage& m : loaded->second) light.push_back(GooseRender::lightweight(m));
        const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
        // When the file can no longer be examined, the summary is made with size 0.
        if (auto s = GooseStore::summary(loaded->first, light, std::nullopt, StorageRef::file(path), fp ? fp->size : 0))
            sessions.push_back(std::move(*s));
    }
    return CachedSource(path, fingerprint, std::move(sessions));
}

}  // namespace ludrel::GooseLegacy

/*
 * Converts between the summaries file's JSON text and a map of entries by session id. Decoding
 * checks size and root first, then reads each entry through small typed readers that throw on a
 * mismatch; decode catches this per entry, so the readers need no error results. Encoding writes
 * the same keys that decoding reads, so the two must be changed together.
 */
#include "Ludrel/Summary/SummariesFile.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "Ludrel/Util/Dates.h"

namespace ludrel {

using nlohmann::json;

std::string_view summaryEngineText(SummaryEngine engine) {
    switch (engine) {
        case SummaryEngine::onDevice: return "onDevice";
        case SummaryEngine::claude: return "claude";
        case SummaryEngine::agent: return "agent";
    }
    // Reached only by a value outside the enumeration, since the switch covers the three engines.
    return "agent";
}

// Compares against summaryEngineText, so the spelling of each name is kept in one place. The match
// is exact, including case.
std::optional<SummaryEngine> summaryEngineFromText(std::string_view text) {
    for (auto e : {SummaryEngine::onDevice, SummaryEngine::claude, SummaryEngine::agent})
        if (summaryEngineText(e) == text) return e;
    return std::nullopt;
}

namespace SummariesFile {
namespace {

// A value of the wrong type throws; the entry it is in is skipped.
struct Bad {};

// Treats null like a missing key: an optional field stays unset, and a required one rejects the
// entry.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const std::string& string(const json& value) {
    if (!value.is_string()) throw Bad{};
    return value.get_ref<const std::string&>();
}

// Accepts only numbers written as integers; 3.0 is stored as a floating-point value and is
// rejected.
int64_t integer(const json& value) {
    if (!value.is_number_integer()) throw Bad{};
    return value.get<int64_t>();
}

std::vector<std::string> strings(const json& value) {
    if (!value.is_array()) throw Bad{};
    std::vector<std::string> out;
    for (const auto& e : value) out.push_back(string(e));
    return out;
}

const json& required(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) throw Bad{};
    return *v;
}

AIBrief brief(const json& v) {
    if (!v.is_object()) throw Bad{};
    return AIBrief{string(required(v, "goal")), strings(required(v, "done")), string(required(v, "status"))};
}

StretchNote stretch(const json& v) {
    if (!v.is_object()) throw Bad{};
    return StretchNote{integer(required(v, "start")), integer(required(v, "end")), string(required(v, "key")),
                       strings(required(v, "asked")), strings(required(v, "done"))};
}

// Text, date and message count must be present; the other keys may be missing. An optional key
// that is present must still read correctly, or the whole entry is rejected rather than kept
// without that field.
SummaryEntry entry(const json& v) {
    if (!v.is_object()) throw Bad{};
    SummaryEntry e;
    e.text = string(required(v, "text"));
    const auto at = parseDate(string(required(v, "at")));
    if (!at) throw Bad{};
    e.at = *at;
    e.messages = integer(required(v, "messages"));
    if (const json* b = member(v, "brief")) e.brief = brief(*b);
    if (const json* en = member(v, "engine")) {
        e.engine = summaryEngineFromText(string(*en));
        if (!e.engine) throw Bad{};
    }
    if (const json* m = member(v, "model")) e.model = string(*m);
    if (const json* k = member(v, "stateKey")) e.stateKey = string(*k);
    if (const json* t = member(v, "turns")) e.turns = integer(*t);
    if (const json* s = member(v, "stretches")) {
        if (!s->is_array()) throw Bad{};
        std::vector<StretchNote> notes;
        for (const auto& n : *s) notes.push_back(stretch(n));
        e.stretches = std::move(notes);
    }
    return e;
}

json briefJSON(const AIBrief& b) { return json{{"done", b.done}, {"goal", b.goal}, {"status", b.status}}; }

}  // namespace

// The length is tested first, which makes the fixed positions below valid to index.
std::optional<double> parseDate(std::string_view s) {
    // YYYY-MM-DDThh:mm:ssZ
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
        return std::nullopt;
    auto digits = [&](std::size_t pos, std::size_t count) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = pos; i < pos + count; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
               sec = digits(17, 2);
    // Second 60 is let through for leap seconds; timegm carries it over, so 09:59:60 becomes
    // 10:00:00.
    if (!y || !mo || !d || !h || !mi || !sec || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *sec > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = *y - 1900;
    tm.tm_mon = *mo - 1;
    tm.tm_mday = *d;
    tm.tm_hour = *h;
    tm.tm_min = *mi;
    tm.tm_sec = *sec;
    // timegm takes the fields as UTC whatever the local time zone: "1970-01-02T00:00:01Z" gives
    // 86401.
    return static_cast<double>(timegm(&tm));
}

// An empty object is readable with no entries, while malformed JSON or another root leaves
// readable false. That lets a caller tell an empty file of summaries from one that could not be
// read.
Decoded decode(std::string_view bytes) {
    Decoded out;
    if (static_cast<int64_t>(bytes.size()) > maxBytes) return out;
    const json root = json::parse(bytes, nullptr, false);
    if (!root.is_object()) return out;
    out.readable = true;
    for (const auto& [id, value] : root.items()) {
        // The try stands inside the loop, so a bad entry costs only itself. Nothing is added for
        // it, because entry throws before emplace runs.
        try {
            out.entries.emplace(id, entry(value));
        } catch (const Bad&) {
            ++out.skipped;
        } catch (const json::exception&) {
            ++out.skipped;
        }
    }
    return out;
}

// Both the map and the JSON object order their keys, so equal entries give the same bytes whatever
// order the fields are set in here.
std::string encode(const std::map<std::string, SummaryEntry>& entries) {
    json root = json::object();
    for (const auto& [id, e] : entries) {
        json o = json::object();
        o["text"] = e.text;
        if (e.brief) o["brief"] = briefJSON(*e.brief);
        if (e.engine) o["engine"] = std::string(summaryEngineText(*e.engine));
        if (e.model) o["model"] = *e.model;
        o["at"] = isoSecondUTC(e.at);
        o["messages"] = e.messages;
        if (e.stateKey) o["stateKey"] = *e.stateKey;
        if (e.turns) o["turns"] = *e.turns;
        // An empty list is written as [] and reads back as an empty list, distinct from an absent
        // one.
        if (e.stretches) {
            json notes = json::array();
            for (const auto& n : *e.stretches)
                notes.push_back(json{{"asked", n.asked}, {"done", n.done}, {"end", n.end}, {"key", n.key}, {"start", n.start}});
            o["stretches"] = std::move(notes);
        }
        root[id] = std::move(o);
    }
    // Text from models and tools may hold bytes that are not UTF-8: they are written as U+FFFD.
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace SummariesFile
}  // namespace ludrel

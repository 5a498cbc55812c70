/*
 * Turns the rate-limit snapshots found in Codex log lines into limit rows for display. Control
 * runs in two stages: newest() gathers the latest reading of each limit id over the given files,
 * and windows() turns those readings into rows. Reading starts from a file's tail, and a whole
 * read follows if the tail held no snapshot and the byte budget allows it. The stages meet at the
 * id from limitID(), where "codex" stands for the main limit. The state kept between calls is a
 * mutex-guarded map of files already found to hold no limits.
 */
#include "Ludrel/Providers/Codex/CodexLimits.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CodexLimits {

namespace {

// One limit window as logged: the share used in percent, its length, and its reset either as a
// point in time or as seconds counted from the observation. windows() merges the two reset forms.
struct Window {
    double used = 0;
    std::optional<int64_t> minutes;
    std::optional<double> resetsAt;
    std::optional<double> resetsIn;
};

// Accepts two layouts: an object under k, or flat keys prefixed with k. An object giving 30
// percent remaining yields 70 used. An object with neither percentage ends the search, so the flat
// keys are not tried after it.
std::optional<Window> window(const JSONObject& r, const std::string& k) {
    Window w;
    if (const JSONObject* o = r.dict(k)) {
        if (auto u = o->double_("used_percent")) w.used = *u;
        else if (auto rem = o->double_("remaining_percent")) w.used = 100 - *rem;
        else return std::nullopt;
        w.minutes = o->int_("window_minutes");
        // The second spelling is looked up just when the first key is absent; a first key whose
        // value does not parse does not fall back to it.
        const JSONValue* reset = o->contains("resets_at") ? o->find("resets_at") : o->find("reset_at");
        w.resetsAt = DateParse::any(DateParse::value(reset));
        w.resetsIn = o->double_("resets_in_seconds");
        return w;
    }
    auto used = r.double_(k + "_used_percent");
    if (!used) return std::nullopt;
    w.used = *used;
    w.minutes = r.int_(k + "_window_minutes");
    w.resetsAt = DateParse::any(DateParse::value(r.find(k + "_resets_at")));
    w.resetsIn = r.double_(k + "_resets_in_seconds");
    if (!w.resetsIn) w.resetsIn = r.double_(k + "_reset_after_seconds");
    return w;
}

// A timestamp needs at least 19 characters, the length of "2025-01-02T03:04:05". A shorter,
// missing or unparsable one gives way to the file's modification time.
double observedOf(const JSONObject& line, double mtime) {
    if (auto ts = line.strView("timestamp"); ts && ts->size() > 18)
        if (auto d = DateParse::iso(*ts)) return *d;
    return mtime;
}

// Files whose whole read found no rate limits, by path, with the fingerprint they had: an API-key
// user's logs carry none, and every refresh would otherwise read them all again.
std::mutex barrenLock;
// An entry holds only while the file's fingerprint still equals the stored one, so a changed file
// is read again and its entry replaced. Access needs barrenLock.
std::map<std::string, std::string> barren;

}  // namespace

// The result points into the given line, which must outlive it. A line without a payload serves as
// its own payload.
const JSONObject* snapshot(const JSONObject& line) {
    const JSONObject* p = line.dict("payload");
    if (!p) p = &line;
    if (const JSONObject* r = p->dict("rate_limits")) return r;
    if (const JSONObject* r = line.dict("rate_limits")) return r;
    if (p->strView("type") == std::optional<std::string_view>("token_count"))
        if (const JSONObject* info = p->dict("info"))
            if (const JSONObject* r = info->dict("rate_limits")) return r;
    return nullptr;
}

// Folds spellings into one key: " Codex-Other" becomes "codex_other". A missing or blank id
// becomes "codex", the key newest() and windows() look up for the main limit.
std::string limitID(const JSONObject& rate) {
    auto raw = rate.strView("limit_id");
    std::string id = raw ? SearchText::lowercased(TextClean::trim(*raw)) : std::string();
    if (id.empty()) return "codex";
    std::replace(id.begin(), id.end(), '-', '_');
    return id;
}

// A plan outside the table is split at underscores and each piece capitalised: "big_team" gives
// "Big Team". Empty pieces are dropped, so a name made of underscores alone gives no plan.
std::optional<std::string> planName(const std::optional<std::string>& planType) {
    if (!planType || planType->empty()) return std::nullopt;
    std::string p = SearchText::lowercased(*planType);
    static const std::map<std::string, std::string> known = {
        {"free", "Free"}, {"go", "Go"}, {"plus", "Plus"}, {"pro", "Pro"}, {"prolite", "Pro Lite"},
        {"promax", "Pro Max"}, {"team", "Team"}, {"business", "Business"}, {"enterprise", "Enterprise"}, {"edu", "Edu"},
    };
    if (auto it = known.find(p); it != known.end()) return it->second;
    std::string out;
    size_t pos = 0;
    while (pos <= p.size()) {
        size_t us = p.find('_', pos);
        std::string piece = p.substr(pos, us == std::string::npos ? std::string::npos : us - pos);
        if (!piece.empty()) {
            if (piece[0] >= 'a' && piece[0] <= 'z') piece[0] = static_cast<char>(piece[0] - 'a' + 'A');
            if (!out.empty()) out += ' ';
            out += piece;
        }
        if (us == std::string::npos) break;
        pos = us + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The ranges absorb lengths that are slightly off: 299 minutes is still "five_hour", and 10080
// (seven days) falls in the weekly range. A day, 1440, becomes "window_1440". Below one minute
// there is no kind, and the caller picks one by position.
std::optional<std::string> kindFor(std::optional<int64_t> minutes) {
    if (!minutes || *minutes < 1) return std::nullopt;
    if (*minutes >= 240 && *minutes <= 360) return "five_hour";
    if (*minutes >= 9000 && *minutes <= 11000) return "seven_day";
    return "window_" + std::to_string(*minutes);
}

// Prefixes are compared because windows() may append "_secondary" to a kind. Days are tried before
// hours, so 2880 reads "2-day" rather than "48-hour", while 90 reads "90-minute".
std::string label(const std::string& kind, std::optional<int64_t> minutes) {
    if (kind.starts_with("five_hour")) return "5-hour";
    if (kind.starts_with("seven_day")) return "Weekly";
    if (!minutes) return "Window";
    if (*minutes % 1440 == 0) return std::to_string(*minutes / 1440) + "-day";
    if (*minutes % 60 == 0) return std::to_string(*minutes / 60) + "-hour";
    return std::to_string(*minutes) + "-minute";
}

// Expects files in descending order of modification time, since the loop stops at the first one
// too old to matter.
std::map<std::string, Reading> newest(const std::vector<File>& files, const ReadLines& readLines) {
    std::map<std::string, Reading> result;
    int64_t wholeBytes = 0;
    for (const auto& file : files) {
        // With a main reading observed at 1000, a file modified before 995 ends the loop. Other
        // limit ids found only in the remaining files are then not reported.
        if (auto main = result.find("codex"); main != result.end() && main->second.observedAt > file.mtime + 5) break;
        std::map<std::string, Reading> mine;
        auto tail = JSONL::tailObjects(file.path, tailBytes);
        // Walks backwards, so the first snapshot met for an id is the latest in the tail and
        // earlier ones are skipped.
        for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
            const JSONObject* rate = snapshot(*it);
            if (!rate) continue;
            std::string id = limitID(*rate);
            if (mine.count(id)) continue;
            mine.emplace(id, Reading{*rate, observedOf(*it, file.mtime)});
        }
        if (mine.empty()) {
            auto fp = FileFingerprint::of(file.path);
            // A file no larger than the tail has already been seen in full, so reading it again
            // could find nothing more.
            const bool sizeFits = !fp || (fp->size > tailBytes && fp->size < wholeReadBelow);
            const std::string stamp = fp ? fp->text() : std::string();
            bool known = false;
            if (fp) {
                std::lock_guard<std::mutex> g(barrenLock);
                auto b = barren.find(file.path);
                known = b != barren.end() && b->second == stamp;
            }
            // A file without a fingerprint is charged the size ceiling, which keeps wholeBytes
            // from understating the budget spent in this call.
            const int64_t cost = fp ? fp->size : wholeReadBelow;
            if (sizeFits && !known && wholeBytes + cost <= wholeReadBudget) {
                wholeBytes += cost;
                bool readWhole = true;
                try {
                    readLines(file.path, 0, [&](std::string_view line) {
                        if (line.find("rate_limits") == std::string_view::npos) return true;
                        auto v = JSONText::parsePadded(line);
                        const JSONObject* o = v ? v->object() : nullptr;
                        if (!o) return true;
                        const JSONObject* rate = snapshot(*o);
                        if (!rate) return true;
                        // This pass runs forwards, so overwriting leaves the last snapshot of each
                        // id, matching what the backward tail walk keeps.
                        mine[limitID(*rate)] = Reading{*rate, observedOf(*o, file.mtime)};
                        return true;
                    });
                } catch (const std::system_error&) {
                    // A failed read ends the file with what it gave, and may go better next time:
                    // it proves nothing about the file.
                    readWhole = false;
                }
                if (mine.empty() && fp && readWhole) {
                    std::lock_guard<std::mutex> g(barrenLock);
                    // The stamp was taken before the read, so the entry does not vouch for lines
                    // appended meanwhile.
                    barren[file.path] = stamp;
                }
            }
        }
        for (auto& [id, reading] : mine) {
            auto it = result.find(id);
            if (it == result.end()) result.emplace(id, std::move(reading));
            else if (reading.observedAt > it->second.observedAt) it->second = std::move(reading);
        }
    }
    return result;
}

std::vector<LimitWindow> windows(const Reading& reading, const std::string& id, bool isMain) {
    const JSONObject& r = reading.rate;
    std::vector<LimitWindow> out;
    auto plan = planName(r.nonEmpty("plan_type"));
    // The snapshot's own capture time takes precedence over the line's, and relative resets are
    // counted from it.
    double observed = DateParse::any(DateParse::value(r.find("captured_at"))).value_or(reading.observedAt);
    const bool reached = r.nonEmpty("rate_limit_reached_type").has_value() || r.bool_("spend_control_reached").value_or(false);
    std::string kindPrefix, labelPrefix;
    if (!isMain) {
        kindPrefix = id + "_";
        labelPrefix = r.nonEmpty("limit_name").value_or(id) + " · ";
    }
    std::set<std::string> seen;
    for (const std::string key : {"primary", "secondary"}) {
        auto w = window(r, key);
        if (!w) continue;
        std::string kind = kindFor(w->minutes).value_or(key == "primary" ? "five_hour" : "seven_day");
        // Two windows of 300 minutes become "five_hour" and "five_hour_secondary", keeping kinds
        // distinct within a reading.
        if (seen.count(kind)) kind += "_" + key;
        seen.insert(kind);
        std::optional<int64_t> minutes = w->minutes;
        // A length missing from the log is filled in from the kind: 300 minutes or 10080.
        if (!minutes) {
            if (kind.starts_with("five_hour")) minutes = 300;
            else if (kind.starts_with("seven_day")) minutes = 10080;
        }
        std::optional<double> resetsAt = w->resetsAt;
        if (!resetsAt && w->resetsIn) resetsAt = observed + *w->resetsIn;
        std::optional<std::string> note;
        // The reached flag covers the whole snapshot, so usage decides which window gets the note:
        // with 100 and 40 percent used, just the first does.
        if (reached && w->used >= 99.5) note = "Limit reached";
        out.emplace_back(AgentID::codex, kindPrefix + kind, labelPrefix + label(kind, minutes), w->used, std::nullopt,
                         std::nullopt, std::nullopt, resetsAt, minutes, LimitWindow::Source::local, observed, plan, note);
    }
    if (const JSONObject* spend = r.dict("individual_limit")) {
        if (auto remaining = spend->double_("remaining_percent")) {
            std::optional<std::string> note;
            if (r.bool_("spend_control_reached").value_or(false)) note = "Limit reached";
            out.emplace_back(AgentID::codex, kindPrefix + "spend_limit", labelPrefix + "Spend limit",
                             std::max(0.0, 100 - *remaining), spend->double_("used"), spend->double_("limit"), std::nullopt,
                             DateParse::any(DateParse::value(spend->find("resets_at"))), std::nullopt, LimitWindow::Source::local,
                             observed, plan, note);
        }
    }
    if (isMain) {
        if (const JSONObject* credits = r.dict("credits")) {
            const bool unlimited = credits->bool_("unlimited").value_or(false);
            if (credits->bool_("has_credits").value_or(false) || unlimited) {
                std::optional<double> limit;
                if (!unlimited) limit = credits->double_("balance");
                std::optional<std::string> note;
                if (unlimited) note = "Unlimited";
                else if (auto b = credits->nonEmpty("balance")) note = "Balance " + *b;
                out.emplace_back(AgentID::codex, "credits", "Credits", 0, std::nullopt, limit, std::string("credits"),
                                 std::nullopt, std::nullopt, LimitWindow::Source::local, observed, plan, note);
            }
        }
    }
    return out;
}

// Main rows come first with unprefixed kinds; the other limits follow, prefixed with their id.
std::vector<LimitWindow> windows(const std::map<std::string, Reading>& readings) {
    std::vector<LimitWindow> out;
    if (auto it = readings.find("codex"); it != readings.end()) out = windows(it->second, "codex", true);
    for (const auto& [id, reading] : readings) {  // ascending id order
        if (id == "codex") continue;
        auto more = windows(reading, id, false);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace ludrel::CodexLimits

/*
 * Converts the updater's records to JSON and back, reads the facts in release.json, and gives
 * install problems and failures their text names. A record reader pulls its fields through one
 * StrictJSON::Reader, whose bad flag gathers the errors and is tested before the record is
 * returned, so a caller gets a whole record or nothing. Optional fields that are unset are left
 * out of the JSON, not written as null. Times travel as text through isoText and isoTime, and a
 * change to a field has to be made in both the writer and the reader.
 */
#include "Ludrel/Update/UpdateRecords.h"

#include <cstdio>

#include "Ludrel/Update/StrictJSON.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Reads exactly n decimal digits starting at `at`; a sign, a space or the end of the text fails.
// `out` is set to 0 first, so it holds a defined value even on failure.
bool readDigits(std::string_view s, size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Nothing comes back both for an absent optional date and for an unreadable one; only r.bad tells
// them apart. An unreadable date spoils the record even where the field is optional.
std::optional<UpdateTime> dateField(StrictJSON::Reader& r, std::string_view key, bool required) {
    auto text = required ? std::optional<std::string>(r.text(key)) : r.optText(key);
    if (r.bad || !text) return std::nullopt;
    auto t = isoTime(*text);
    if (!t) r.bad = true;
    return t;
}

// Callers dereference the result after testing only r.bad, so every path that returns nothing must
// leave that flag set. For a missing key this rests on value() being asked for a required field.
std::optional<std::vector<WhatsNew::Entry>> notesField(StrictJSON::Reader& r) {
    const JSONValue* v = r.value("notes", true);
    if (!v) return std::nullopt;
    auto notes = WhatsNew::entriesFrom(*v);
    if (!notes) r.bad = true;
    return notes;
}

}  // namespace

std::string isoText(UpdateTime time) {
    // Rounds down, not towards zero, so a time before 1970 still gets a time of day from 00:00:00
    // up: one second before the epoch is 1969-12-31T23:59:59Z.
    const auto day = std::chrono::floor<days>(time);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{time - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    return buf;
}

std::optional<UpdateTime> isoTime(std::string_view s) {
    int y, mo, d, h, mi, se;
    // The length test has to come first: it makes the separator positions and the substr(19) below
    // valid. The seconds end at position 18, so the zone starts at 19.
    if (s.size() < 20 || !readDigits(s, 0, 4, y) || s[4] != '-' || !readDigits(s, 5, 2, mo) || s[7] != '-' ||
        !readDigits(s, 8, 2, d) || s[10] != 'T' || !readDigits(s, 11, 2, h) || s[13] != ':' || !readDigits(s, 14, 2, mi) ||
        s[16] != ':' || !readDigits(s, 17, 2, se))
        return std::nullopt;
    int offset = 0;
    const std::string_view zone = s.substr(19);
    // The zone is a capital Z or a signed hh:mm. Fractions of a second are refused, since ".5Z"
    // matches neither form.
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!readDigits(zone, 1, 2, oh) || !readDigits(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // The offset is how far local time lies ahead of UTC, so it is subtracted at the end:
        // 12:00:00+02:00 gives 7200 s and becomes 10:00:00Z, while 12:00:00-05:30 gives -19800 s
        // and becomes 17:30:00Z.
        offset = (oh * 60 + om) * 60 * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(mo)), std::chrono::day(unsigned(d))};
    // ok() refuses days the month does not have, such as 30 February. Second 60 is allowed for
    // leap seconds and carries over: 23:59:60Z becomes 00:00:00Z of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    return UpdateTime(sys_days(ymd).time_since_epoch()) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(se) - std::chrono::seconds(offset);
}

std::string_view rawText(InstallProblem p) {
    switch (p) {
        case InstallProblem::readOnly: return "readOnly";
        case InstallProblem::translocated: return "translocated";
        case InstallProblem::notWritable: return "notWritable";
        case InstallProblem::inTrash: return "inTrash";
        case InstallProblem::missing: return "missing";
    }
    return "missing";
}

// Searches by way of rawText, so the spellings live in one place. A new problem must also join
// this list, or its text would be written but not read back.
std::optional<InstallProblem> installProblemFrom(std::string_view raw) {
    for (InstallProblem p : {InstallProblem::readOnly, InstallProblem::translocated, InstallProblem::notWritable,
                             InstallProblem::inTrash, InstallProblem::missing})
        if (rawText(p) == raw) return p;
    return std::nullopt;
}

std::string describe(const UpdateFailure& f) {
    using K = UpdateFailure::Kind;
    using R = UpdatePolicy::Refusal::Kind;
    switch (f.kind) {
        case K::refused: {
            // Indexed by the number of the refusal kind, so the names must keep the order of that
            // enumeration and match it in length.
            static constexpr const char* names[] = {"needsMacOS", "insecureURL", "tooLarge", "signature",
                                                    "checksum", "archive", "otherApp", "disagreesWithFeed",
                                                    "notNewer", "codeSignature", "team", "notarisation"};
            std::string s = std::string("refused(") + names[int(f.refusal.kind)];
            // This kind alone carries a detail: a minimum of 2.39 gives "refused(needsMacOS
            // 2.39)".
            if (f.refusal.kind == R::needsMacOS) s += " " + f.refusal.minimum;
            return s + ")";
        }
        case K::cantReplace: return "cantReplace(" + std::string(rawText(f.problem)) + ")";
        case K::offline: return "offline";
        case K::diskFull: return "diskFull";
        case K::storage: return "storage";
        case K::busy: return "busy";
        case K::cancelled: return "cancelled";
    }
    return "storage";
}

// Takes an optional sign followed by digits only, over the full int64_t range. Empty text, a lone
// sign, spaces and numbers out of range give nothing.
std::optional<int64_t> parseBuildNumber(std::string_view b) {
    bool negative = false;
    if (!b.empty() && (b[0] == '+' || b[0] == '-')) {
        negative = b[0] == '-';
        b.remove_prefix(1);
    }
    if (b.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : b) {
        if (c < '0' || c > '9') return std::nullopt;
        // The negative side reaches one further, since INT64_MIN has no positive counterpart.
        const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0), digit = uint64_t(c - '0');
        // Tests before multiplying, so value * 10 + digit cannot pass the limit. With
        // 922337203685477580 read so far, a next digit of 7 still fits a positive number and 8 is
        // refused; after a minus sign 8 fits too.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Negates while still unsigned, where wrapping is defined; negating INT64_MIN's magnitude as a
    // signed number would overflow.
    return negative ? int64_t(0 - value) : int64_t(value);
}

std::optional<BundleInfo> BundleInfo::parse(std::string_view bytes) {
    const std::optional<JSONObject> doc = JSONText::parseObject(bytes);
    return doc ? from(*doc) : std::nullopt;
}

std::optional<BundleInfo> BundleInfo::from(const JSONObject& doc) {
    StrictJSON::Reader r{doc};
    BundleInfo info;
    info.identifier = r.text("identifier");
    info.version = r.text("version");
    // Here the build is a string that must parse as a whole number, unlike the integer in the
    // release record.
    const std::string build = r.text("build");
    info.minimumSystemVersion = r.optText("minimumSystemVersion");
    if (r.bad) return std::nullopt;
    const auto number = parseBuildNumber(build);
    if (!number) return std::nullopt;
    info.build = *number;
    return info;
}

std::optional<BundleInfo> BundleInfo::read(const std::string& folder) {
    const std::optional<JSONObject> doc = FS::readJSONObject(folder + "/release.json", 1 << 20);
    return doc ? from(*doc) : std::nullopt;
}

// ---- JSON forms ----

JSONValue toJSON(const UpdateRelease& r) {
    JSONObject o{{"version", r.version}, {"url", r.url}, {"signature", r.signature}};
    if (r.build) o.set("build", *r.build);
    if (r.sha256) o.set("sha256", *r.sha256);
    if (r.notes) o.set("notes", *r.notes);
    if (r.minimumSystemVersion) o.set("minimumSystemVersion", *r.minimumSystemVersion);
    return o;
}

std::optional<UpdateRelease> releaseFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    UpdateRelease rel;
    rel.version = r.text("version");
    rel.build = r.optInteger("build");
    rel.url = r.text("url");
    rel.sha256 = r.optText("sha256");
    rel.signature = r.text("signature");
    rel.notes = r.optText("notes");
    rel.minimumSystemVersion = r.optText("minimumSystemVersion");
    // An empty address counts as unreadable, so a release that comes out of here has some text to
    // download from.
    if (r.bad || rel.url.empty()) return std::nullopt;
    return rel;
}

JSONValue toJSON(const StagedUpdate& s) {
    JSONObject o{{"version", s.version}, {"build", s.build}, {"app", s.app}, {"notes", WhatsNew::toJSON(s.notes)},
                 {"from", s.from}, {"staged", isoText(s.staged)}};
    if (s.sha256) o.set("sha256", *s.sha256);
    return o;
}

std::optional<StagedUpdate> stagedFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    StagedUpdate s;
    s.version = r.text("version");
    s.build = r.integer("build");
    s.sha256 = r.optText("sha256");
    s.app = r.text("app");
    auto notes = notesField(r);
    s.from = r.text("from");
    auto staged = dateField(r, "staged", true);
    // Must stay ahead of the dereferences below: with bad clear, both notes and staged hold a
    // value.
    if (r.bad) return std::nullopt;
    s.notes = std::move(*notes);
    s.staged = *staged;
    return s;
}

JSONValue toJSON(const AppliedUpdate& a) {
    JSONObject o{{"from", a.from}, {"fromBuild", a.fromBuild}, {"to", a.to}, {"toBuild", a.toBuild},
                 {"notes", WhatsNew::toJSON(a.notes)}, {"app", a.app}, {"loginItem", a.loginItem},
                 {"applied", isoText(a.applied)}};
    if (a.backup) o.set("backup", *a.backup);
    // Written only when true; the reader takes a missing flag as false, so both states survive the
    // round trip.
    if (a.pending) o.set("pending", true);
    return o;
}

std::optional<AppliedUpdate> appliedFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    AppliedUpdate a;
    a.from = r.text("from");
    a.fromBuild = r.integer("fromBuild");
    a.to = r.text("to");
    a.toBuild = r.integer("toBuild");
    auto notes = notesField(r);
    a.app = r.text("app");
    a.backup = r.optText("backup");
    a.loginItem = r.flag("loginItem");
    auto applied = dateField(r, "applied", true);
    a.pending = r.optFlag("pending").value_or(false);
    if (r.bad) return std::nullopt;
    a.notes = std::move(*notes);
    a.applied = *applied;
    return a;
}

JSONValue toJSON(const FailedDownload& f) {
    return JSONObject{{"release", f.release}, {"failures", f.failures}, {"last", isoText(f.last)}};
}

std::optional<FailedDownload> failedFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    FailedDownload f;
    f.release = r.text("release");
    f.failures = r.integer("failures");
    auto last = dateField(r, "last", true);
    if (r.bad) return std::nullopt;
    f.last = *last;
    return f;
}

JSONValue toJSON(const UpdaterState& s) {
    // Written even when empty, because stateFrom requires the array.
    JSONArray dismissed(s.dismissed.begin(), s.dismissed.end());
    JSONObject o{{"dismissed", std::move(dismissed)}};
    if (s.lastLaunched) o.set("lastLaunched", *s.lastLaunched);
    if (s.lastCheck) o.set("lastCheck", isoText(*s.lastCheck));
    if (s.failed) o.set("failed", toJSON(*s.failed));
    if (s.banner) o.set("banner", WhatsNew::toJSON(*s.banner));
    return o;
}

std::optional<UpdaterState> stateFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    UpdaterState s;
    s.lastLaunched = r.optText("lastLaunched");
    s.lastCheck = dateField(r, "lastCheck", false);
    if (const JSONValue* f = r.value("failed", false)) {
        s.failed = failedFrom(*f);
        // A nested record that is present but unreadable rejects the whole state instead of being
        // dropped; only a missing one is accepted as none.
        if (!s.failed) return std::nullopt;
    }
    if (const JSONValue* b = r.value("banner", false)) {
        s.banner = WhatsNew::bannerFrom(*b);
        if (!s.banner) return std::nullopt;
    }
    const JSONValue* dismissed = r.value("dismissed", true);
    // The order matters: r.bad covers a missing array, so the pointer is used only after that
    // test.
    if (r.bad || !dismissed->isArray()) return std::nullopt;
    for (const JSONValue& d : *dismissed->array()) {
        if (!d.isString()) return std::nullopt;
        s.dismissed.push_back(*d.string());
    }
    return s;
}

std::string stateFileText(const JSONValue& v) { return JSONText::pretty(v) + "\n"; }

}  // namespace ludrel

/*
 * Converts release notes between JSON, Markdown and plain records, and decides at launch which
 * banner announces them. Reading is all or nothing: a bad change makes its entry unreadable, the
 * entry its list, and the list its banner. Which of two versions is newer is settled by numeric
 * comparison, so 1.2 and 1.2.0 tie, whereas dismissed, pending and applied versions are matched by
 * their exact text. Apart from the constant sample list nothing is kept between calls, so the
 * caller passes in the remembered state.
 */
#include "Ludrel/Update/WhatsNew.h"

#include <algorithm>
#include <functional>

#include "Ludrel/Update/StrictJSON.h"
#include "Ludrel/Update/UpdateRecords.h"
#include "Ludrel/Update/Versions.h"

namespace ludrel::WhatsNew {

namespace {

void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

bool newer(const std::string& a, const std::string& b) { return Versions::compare(a, b) > 0; }
bool same(const std::string& a, const std::string& b) { return Versions::compare(a, b) == 0; }

std::string_view trimmed(std::string_view s, std::string_view chars) {
    const size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// Covers the same fields as Entry's equality, so equal entries hash alike as an unordered
// container requires. The changes are mixed in list order, because two entries with reordered
// changes are not equal.
size_t hashOf(const Entry& e) {
    std::hash<std::string> h;
    size_t seed = h(e.version);
    mix(seed, e.date ? h(*e.date) + 1 : 0);
    mix(seed, h(e.title));
    for (const Change& c : e.changes) {
        mix(seed, h(c.kind));
        mix(seed, h(c.text));
    }
    mix(seed, e.changes.size());
    return seed;
}

JSONValue toJSON(const Change& c) { return JSONObject{{"kind", c.kind}, {"text", c.text}}; }

JSONValue toJSON(const Entry& e) {
    JSONArray changes;
    for (const Change& c : e.changes) changes.push_back(toJSON(c));
    JSONObject o{{"version", e.version}, {"title", e.title}, {"changes", std::move(changes)}};
    if (e.date) o.set("date", *e.date);
    return o;
}

JSONValue toJSON(const std::vector<Entry>& entries) {
    JSONArray a;
    for (const Entry& e : entries) a.push_back(toJSON(e));
    return a;
}

JSONValue toJSON(const Banner& b) {
    JSONObject o{{"version", b.version}};
    if (b.from) o.set("from", *b.from);
    // An empty list is written too, so it reads back as present and empty and not as "not known
    // yet".
    if (b.entries) o.set("entries", toJSON(*b.entries));
    return o;
}

std::optional<Change> changeFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    Change c{r.text("kind"), r.text("text")};
    if (r.bad) return std::nullopt;
    return c;
}

std::optional<Entry> entryFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    Entry e;
    e.version = r.text("version");
    e.date = r.optText("date");
    e.title = r.text("title");
    const JSONValue* changes = r.value("changes", true);
    // The order of the two tests matters: `changes` may be dereferenced only once the reader has
    // found the required key.
    if (r.bad || !changes->isArray()) return std::nullopt;
    for (const JSONValue& c : *changes->array()) {
        auto change = changeFrom(c);
        if (!change) return std::nullopt;
        e.changes.push_back(std::move(*change));
    }
    return e;
}

std::optional<std::vector<Entry>> entriesFrom(const JSONValue& v) {
    const JSONArray* a = v.array();
    if (!a) return std::nullopt;
    std::vector<Entry> out;
    out.reserve(a->size());
    for (const JSONValue& item : *a) {
        auto e = entryFrom(item);
        if (!e) return std::nullopt;
        out.push_back(std::move(*e));
    }
    return out;
}

std::optional<Banner> bannerFrom(const JSONValue& v) {
    const JSONObject* o = v.object();
    if (!o) return std::nullopt;
    StrictJSON::Reader r{*o};
    Banner b;
    b.version = r.text("version");
    b.from = r.optText("from");
    if (const JSONValue* entries = r.value("entries", false)) {
        b.entries = entriesFrom(*entries);
        // A list that is there but unreadable must reject the banner; otherwise the empty optional
        // would pass for notes that are not known yet.
        if (!b.entries) return std::nullopt;
    }
    if (r.bad) return std::nullopt;
    return b;
}

std::optional<std::vector<Entry>> parse(std::string_view bytes) {
    auto doc = JSONText::parseObject(bytes);
    if (!doc) return std::nullopt;
    const JSONValue* updates = doc->find("updates");
    // Only a missing key gives nothing here; an empty "updates" array is a valid list without
    // entries.
    if (!updates) return std::nullopt;
    return entriesFrom(*updates);
}

void sortNewestFirst(std::vector<Entry>& list) {
    // Versions that tie, such as 1.2 and 1.2.0, stay in the order the list had them.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return newer(a.version, b.version); });
}

std::vector<Entry> entries(const std::vector<Entry>& list, const std::optional<std::string>& after,
                           const std::string& upTo) {
    std::vector<Entry> kept;
    for (const Entry& e : list) {
        if (newer(e.version, upTo)) continue;
        // The lower bound is exclusive and the upper one inclusive: going from 1.0 to 1.2 keeps
        // 1.1 and 1.2 but neither 1.0 nor 1.3. When `after` is not older than `upTo`, nothing is
        // kept.
        if (after ? newer(e.version, *after) : same(e.version, upTo)) kept.push_back(e);
    }
    sortNewestFirst(kept);
    return kept;
}

std::optional<Entry> entryFromNotes(const std::optional<std::string>& notes, const std::string& version) {
    if (!notes || trimmed(*notes, " \t\r\n\v\f").empty()) return std::nullopt;
    std::optional<std::string> title;
    std::vector<Change> changes;
    std::vector<std::string> plain;
    std::string_view rest = *notes;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        line = trimmed(line, " \t");
        if (line.empty()) continue;
        // The first bold line becomes the title even when other lines precede it; a later one
        // counts as plain text. The length test demands at least one character between the
        // markers, so "****" is no title.
        if (!title && line.size() > 4 && startsWith(line, "**") && line.substr(line.size() - 2) == "**") {
            title = std::string(line.substr(2, line.size() - 4));
        } else if (startsWith(line, "- ") || startsWith(line, "* ")) {
            std::string_view text = line.substr(2);
            // The kind of a bullet that has none of the prefixes below.
            std::string kind = "improved";
            static constexpr std::pair<std::string_view, std::string_view> prefixes[] = {
                {"New: ", "new"}, {"Improved: ", "improved"}, {"Fixed: ", "fixed"}};
            for (const auto& [prefix, k] : prefixes) {
                if (startsWith(text, prefix)) {
                    kind = std::string(k);
                    text.remove_prefix(prefix.size());
                }
            }
            changes.push_back({std::move(kind), std::string(text)});
        } else {
            plain.emplace_back(line);
        }
    }
    // Plain lines count only when there was no bullet; beside bullets they are dropped. A title
    // with neither bullets nor plain lines gives no entry.
    if (changes.empty()) {
        if (plain.empty()) return std::nullopt;
        std::string joined;
        for (const std::string& p : plain) {
            if (!joined.empty()) joined += ' ';
            joined += p;
        }
        changes.push_back({"improved", std::move(joined)});
    }
    return Entry{version, std::nullopt, title.value_or("Tovarin " + version), std::move(changes)};
}

std::optional<Banner> banner(const std::string& running, const std::optional<std::string>& lastLaunched,
                             const AppliedUpdate* applied, const std::optional<Banner>& pending,
                             const std::vector<std::string>& dismissed, bool priorInstall) {
    auto isDismissed = [&](const std::string& v) { return std::find(dismissed.begin(), dismissed.end(), v) != dismissed.end(); };
    // Comes before everything else, so that a dismissed version stays quiet even if a pending
    // banner or an install record still names it.
    if (isDismissed(running)) return std::nullopt;
    // Returned whole, which keeps the notes and starting version it already has. On a second
    // launch `lastLaunched` may equal `running`, and the rules below would then give no banner.
    if (pending && pending->version == running) return pending;

    Banner fresh{running, std::nullopt, std::nullopt};
    // An install record for the running version outranks `lastLaunched`, since it knows both the
    // starting version and the notes.
    if (applied && applied->to == running) {
        fresh.from = applied->from;
        std::vector<Entry> kept;
        for (const Entry& e : applied->notes)
            if (newer(e.version, applied->from) && !newer(e.version, running)) kept.push_back(e);
        sortNewestFirst(kept);
        // If no note falls in the range, `entries` stays absent, meaning not known yet, instead of
        // claiming an empty list.
        if (!kept.empty()) fresh.entries = std::move(kept);
    } else if (lastLaunched) {
        // Relaunching the same version, or going back to an older one, announces nothing.
        if (!newer(running, *lastLaunched)) return std::nullopt;
        fresh.from = *lastLaunched;
    } else if (!priorInstall) {
        // No record, no earlier launch and no prior install: a first start, with no update to
        // announce. With a prior install the banner goes out without a starting version.
        return std::nullopt;
    }

    // An older banner that was never dismissed is folded into the new one, so its notes are not
    // lost when updates follow each other quickly.
    if (pending && newer(running, pending->version) && !isDismissed(pending->version)) {
        Banner joined{running, std::nullopt, std::nullopt};
        // The older starting version wins: a pending 1.0 to 1.1 and a fresh 1.1 to 1.2 join into
        // 1.0 to 1.2. If just one side has a starting version, that one is used.
        if (fresh.from && pending->from) joined.from = newer(*fresh.from, *pending->from) ? pending->from : fresh.from;
        else joined.from = fresh.from ? fresh.from : pending->from;
        // Lists are merged only when both are known. With one missing, the joined banner leaves
        // `entries` absent, because half a list would look complete.
        if (fresh.entries && pending->entries) {
            std::vector<Entry> all = *fresh.entries;
            for (const Entry& e : *pending->entries) {
                // When both lists hold an entry for the same version text, the fresh copy is kept
                // and the pending one skipped.
                const bool known = std::any_of(fresh.entries->begin(), fresh.entries->end(),
                                               [&](const Entry& f) { return f.version == e.version; });
                if (!known) all.push_back(e);
            }
            sortNewestFirst(all);
            joined.entries = std::move(all);
        }
        return joined;
    }
    return fresh;
}

const std::vector<Entry>& sample() {
    // Built on the first call and shared afterwards, so the returned reference stays valid after
    // the call.
    static const std::vector<Entry> entries = {
        {"1.0.2", "2026-11-09", "Updates that install themselves",
         {{"new", "Updates download by themselves and only ask you to restart. Quitting installs them too."},
          {"new", "After an update, a note shows what changed since the version you had."},
          {"improved", "Installing an update no longer pauses the app while it's checked."}}},
        {"1.0.1", "2026-11-09", "Sharper session lists",
         {{"new", "Sessions can be pinned to the top of their agent's list."},
          {"improved", "Long transcripts open faster."},
          {"fixed", "A session renamed twice keeps its second name."}}},
    };
    return entries;
}

}  // namespace ludrel::WhatsNew

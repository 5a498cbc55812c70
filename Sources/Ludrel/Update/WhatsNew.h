#pragma once
// The release notes shown once after an update: the three records the updater keeps in its state
// files and reads from the maker's notes list, and the pure rules that pick the notes between two
// versions, make an entry from a release's Markdown notes and decide the banner at launch.
//
// Everything here is a plain value or a pure function, safe on any thread. JSON forms: each record
// is one object keyed by its field names; an absent optional is left out when writing and a missing
// or null key reads as absent; a required key missing or of the wrong type makes the object
// unreadable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/JSON.h"

namespace ludrel {
struct AppliedUpdate;
}

namespace ludrel::WhatsNew {

struct Change {
    std::string kind;  // "new", "improved", "fixed" from Markdown notes; any text from the list
    std::string text;
    bool operator==(const Change&) const = default;
};

struct Entry {
    std::string version;
    std::optional<std::string> date;  // as published; never parsed
    std::string title;
    std::vector<Change> changes;
    bool operator==(const Entry&) const = default;
};

struct Banner {
    std::string version;
    std::optional<std::string> from;
    // Absent: not known yet (the updater fetches them later). Present and empty is another value.
    std::optional<std::vector<Entry>> entries;
    bool operator==(const Banner&) const = default;
};

size_t hashOf(const Entry& entry);
struct EntryHash {
    size_t operator()(const Entry& e) const { return hashOf(e); }
};

JSONValue toJSON(const Change& change);
JSONValue toJSON(const Entry& entry);
JSONValue toJSON(const Banner& banner);
JSONValue toJSON(const std::vector<Entry>& entries);
std::optional<Change> changeFrom(const JSONValue& value);
std::optional<Entry> entryFrom(const JSONValue& value);
std::optional<Banner> bannerFrom(const JSONValue& value);
// An array whose every element reads as an entry; one bad element makes the whole list unreadable.
std::optional<std::vector<Entry>> entriesFrom(const JSONValue& value);

// The notes list ("/updates.json"): an object whose "updates" array holds entries, in any order.
std::optional<std::vector<Entry>> parse(std::string_view bytes);

// The entries of an update from `after` to `upTo`, newest first; without `after`, only those whose
// version is the same as `upTo`.
std::vector<Entry> entries(const std::vector<Entry>& list, const std::optional<std::string>& after,
                           const std::string& upTo);

// One entry from a release's Markdown notes: a bold first line is the title, "- " and "* " lines the
// changes (prefixes "New: ", "Improved: ", "Fixed: " set their kind), plain lines one change when no
// bullet exists. Nothing when nothing usable is there.
std::optional<Entry> entryFromNotes(const std::optional<std::string>& notes, const std::string& version);

// The banner to show at launch, or nothing.
std::optional<Banner> banner(const std::string& running, const std::optional<std::string>& lastLaunched,
                             const AppliedUpdate* applied, const std::optional<Banner>& pending,
                             const std::vector<std::string>& dismissed, bool priorInstall);

// Two fixed entries for scripted screenshot runs.
const std::vector<Entry>& sample();

// Stable sort, newest version first.
void sortNewestFirst(std::vector<Entry>& list);

}  // namespace ludrel::WhatsNew

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/ResumeRecord.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/CopyOnWrite.h"

namespace ludrel {

// One source of sessions (a log file, a session file, a folder, one session row of a database) as
// the last scan left it. The session index stores these, keyed by `key`.
struct CachedSource {
    // Fingerprints that are not change stamps: a source to read again whatever it holds, and the
    // kept record of sessions whose files the agent removed.
    static constexpr std::string_view staleFingerprint = "stale";
    static constexpr std::string_view removedFingerprint = "removed";

    // Identifies the source among the agent's sources (for a file, its path).
    std::string key;
    // The source's change stamp when it was read: FileFingerprint's text for files, a stamp of the
    // reader's own for database rows, or one of the literals above. An equal stamp in a later scan
    // means the source may be reused unread.
    std::string fingerprint;
    // The sessions this source gave, none, one or many. Shared between the copies of a source: a
    // reused source costs no copy of its sessions; change them through summaries.edit().
    CopyOnWrite<std::vector<SessionSummary>> summaries;
    // The reader's own state for reading the source on from where it stopped, kept encoded; only
    // that reader decodes it. Absent when the reader keeps none, or when the index dropped it.
    ResumeRecord resume;

    CachedSource() = default;
    CachedSource(std::string key, std::string fingerprint, std::vector<SessionSummary> summaries,
                 std::optional<CodedData> resume = std::nullopt)
        : key(std::move(key)), fingerprint(std::move(fingerprint)), summaries(std::move(summaries)), resume(std::move(resume)) {}

    // This source under a key and fingerprint equal to its own that the caller gives away: a scan
    // reusing thousands of sources whose keys and stamps it made anyway copies neither again.
    CachedSource reusedAs(std::string equalKey, std::string equalFingerprint) const {
        CachedSource out;
        out.key = std::move(equalKey);
        out.fingerprint = std::move(equalFingerprint);
        out.summaries = summaries;
        out.resume = resume;
        return out;
    }

    bool operator==(const CachedSource&) const = default;
    void fields(Archive& ar);
};

}  // namespace ludrel

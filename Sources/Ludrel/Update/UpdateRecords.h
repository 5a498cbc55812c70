#pragma once
// The plain records the self-updater passes between its parts, three of which it keeps on disk
// ("stage.json", "applied.json", "state.json"), and its failure vocabulary.
//
// JSON rules shared by every stored record: keys are exactly the field names below; unknown keys
// are ignored; an absent optional is left out when writing and a missing or null key reads as
// absent; a required key that is missing, null or of the wrong type makes the whole object
// unreadable (no defaults on reading). Dates are ISO 8601 text in UTC with whole seconds
// ("2026-12-15T11:48:12Z"); a date with a fraction does not read. Whole numbers are JSON integers.
//
// Values only: copyable, comparable field by field, safe on any thread.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Update/WhatsNew.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

using UpdateTime = std::chrono::sys_seconds;

// "2026-12-15T11:48:12Z"; reads also a numeric offset ("+01:00"), never a fraction.
std::string isoText(UpdateTime time);
std::optional<UpdateTime> isoTime(std::string_view text);

// One release as the update feed announces it.
struct UpdateRelease {
    std::string version;
    std::optional<int64_t> build;
    std::string url;  // the archive; its scheme must be https (loopback http only in tests)
    std::optional<std::string> sha256;
    std::string signature;  // Base64 Ed25519 signature of the archive's bytes
    std::optional<std::string> notes;  // Markdown
    std::optional<std::string> minimumSystemVersion;  // lowest glibc version, dotted
    bool operator==(const UpdateRelease&) const = default;
};

// A downloaded, verified update waiting in "Ready" ("stage.json").
struct StagedUpdate {
    std::string version;
    int64_t build = 0;
    std::optional<std::string> sha256;
    std::string app;  // file name of the staged install folder
    std::vector<WhatsNew::Entry> notes;
    std::string from;
    UpdateTime staged{};
    bool operator==(const StagedUpdate&) const = default;
};

// The record of an install ("applied.json"). It is first written with `pending` set, before the
// folders are exchanged, and rewritten without it once the exchange is done, so a process killed in
// between still leaves the next launch a record to confirm from.
struct AppliedUpdate {
    std::string from;
    int64_t fromBuild = 0;
    std::string to;
    int64_t toBuild = 0;
    std::vector<WhatsNew::Entry> notes;
    std::string app;  // path of the installed folder
    std::optional<std::string> backup;
    bool loginItem = false;
    UpdateTime applied{};
    bool pending = false;  // written only when true
    bool operator==(const AppliedUpdate&) const = default;
};

// Memory of the release whose download or staging failed last.
struct FailedDownload {
    std::string release;  // UpdatePolicy::key
    int64_t failures = 0;
    UpdateTime last{};
    bool operator==(const FailedDownload&) const = default;
};

// The updater's memory between launches ("state.json"). "dismissed" is its one required key.
struct UpdaterState {
    std::optional<std::string> lastLaunched;
    std::optional<UpdateTime> lastCheck;
    std::optional<FailedDownload> failed;
    std::optional<WhatsNew::Banner> banner;
    std::vector<std::string> dismissed;  // oldest first, at most 20
    bool operator==(const UpdaterState&) const = default;
};

// Why the running copy cannot be replaced where it is.
enum class InstallProblem { readOnly, translocated, notWritable, inTrash, missing };
std::string_view rawText(InstallProblem problem);
// Exact text of a case name; anything else (letter case counts) gives no value.
std::optional<InstallProblem> installProblemFrom(std::string_view raw);

namespace UpdatePolicy {
// Why a release or a downloaded update is refused.
struct Refusal {
    enum class Kind {
        needsMacOS,  // the running system (glibc here) is below the minimum; carries it
        insecureURL,
        tooLarge,
        signature,
        checksum,
        archive,
        otherApp,
        disagreesWithFeed,
        notNewer,
        codeSignature,
        team,
        notarisation,
    };
    Kind kind = Kind::archive;
    std::string minimum;  // needsMacOS only
    bool operator==(const Refusal&) const = default;
};
}  // namespace UpdatePolicy

// The one error every updater step throws. It carries no sentence; the screens word it.
struct UpdateFailure : std::exception {
    enum class Kind { refused, cantReplace, offline, diskFull, storage, busy, cancelled };
    Kind kind = Kind::storage;
    UpdatePolicy::Refusal refusal;  // refused only
    InstallProblem problem = InstallProblem::missing;  // cantReplace only

    static UpdateFailure of(Kind k) {
        UpdateFailure f;
        f.kind = k;
        return f;
    }
    static UpdateFailure refused(UpdatePolicy::Refusal::Kind r, std::string minimum = {}) {
        UpdateFailure f;
        f.kind = Kind::refused;
        f.refusal = {r, std::move(minimum)};
        return f;
    }
    static UpdateFailure cantReplace(InstallProblem p) {
        UpdateFailure f;
        f.kind = Kind::cantReplace;
        f.problem = p;
        return f;
    }
    bool operator==(const UpdateFailure& o) const {
        if (kind != o.kind) return false;
        if (kind == Kind::refused) return refusal == o.refusal;
        if (kind == Kind::cantReplace) return problem == o.problem;
        return true;
    }
    const char* what() const noexcept override { return "update failure"; }
};
// For test messages and logs: "refused(signature)", "cantReplace(readOnly)", "busy".
std::string describe(const UpdateFailure& failure);

// What the signed manifest of an install folder says, when it verifies.
struct CodeSignature {
    std::string identifier;
    std::optional<std::string> teamID;  // the signing key's id
    bool developerID = false;
    bool operator==(const CodeSignature&) const = default;
};

// A build number: decimal digits with an optional sign, fitting in 64 signed bits; "171.2", "42a"
// and "" give nothing.
std::optional<int64_t> parseBuildNumber(std::string_view text);

// The facts of an install folder, from its "release.json".
struct BundleInfo {
    std::string identifier;
    std::string version;
    int64_t build = 0;
    std::optional<std::string> minimumSystemVersion;
    bool operator==(const BundleInfo&) const = default;

    // "<folder>/release.json": "identifier", "version" and "build" required text ("build" a
    // decimal whole number, optional sign), "minimumSystemVersion" optional text. Nothing when any
    // of that fails.
    static std::optional<BundleInfo> read(const std::string& folder);
    static std::optional<BundleInfo> parse(std::string_view bytes);
    static std::optional<BundleInfo> from(const JSONObject& doc);
};

JSONValue toJSON(const UpdateRelease& r);
JSONValue toJSON(const StagedUpdate& s);
JSONValue toJSON(const AppliedUpdate& a);
JSONValue toJSON(const FailedDownload& f);
JSONValue toJSON(const UpdaterState& s);
std::optional<UpdateRelease> releaseFrom(const JSONValue& v);
std::optional<StagedUpdate> stagedFrom(const JSONValue& v);
std::optional<AppliedUpdate> appliedFrom(const JSONValue& v);
std::optional<FailedDownload> failedFrom(const JSONValue& v);
std::optional<UpdaterState> stateFrom(const JSONValue& v);

// Pretty-printed with sorted keys: the form of the three state files.
std::string stateFileText(const JSONValue& v);

}  // namespace ludrel

#pragma once
// The updater's pure decisions: is this system new enough for a release, can the running copy be
// replaced where it lies, which key names a release, may a failed release be downloaded again, is
// an automatic check due. Every rule is a function of its arguments (the time is passed in).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Ludrel/Update/UpdateRecords.h"

namespace ludrel {

// What is known about the place of the install folder (from the update environment).
struct InstallFacts {
    std::string path;
    bool readOnlyVolume = false;
    bool parentWritable = false;
    bool writable = false;
    bool operator==(const InstallFacts&) const = default;
};

// The running system's version: glibc's, as major, minor, patch.
using SystemVersion = std::array<int64_t, 3>;

namespace UpdatePolicy {

// True when the system is at least `minimum` (absent, empty or digit-free: always).
bool supports(const std::optional<std::string>& minimum, const SystemVersion& os);
// The first matching problem of: missing, translocated, readOnly, inTrash, notWritable; none when
// the copy can be replaced in place. The trash is the user's XDG trash or a volume's ".Trash".
std::optional<InstallProblem> problem(const std::optional<InstallFacts>& facts);
// "<version>-<build or 0>-<sha256 as given, else the first 16 characters of the signature>".
std::string key(const UpdateRelease& release);
// Seconds to wait after the last failure: 0, 1800, 7200, 28800, 86400 by the failure count.
int64_t backoff(int64_t failures);
// A clock set back (the last failure in the future) counts as waited long enough.
bool mayDownload(const UpdateRelease& release, const std::optional<FailedDownload>& failed, UpdateTime now);
bool checkIsDue(UpdateTime now, const std::optional<UpdateTime>& lastCheck, const std::optional<FailedDownload>& failed);

}  // namespace UpdatePolicy
}  // namespace ludrel

#pragma once
// A copy of an agent's real home for a reader to scan: a reader of a database in WAL mode touches files
// beside it, so tests never scan the shared originals. Every file and folder of the copy gets one fixed
// modification time, since some readers date a session by its file's: the originals carry the time they
// were laid out on this machine, and a plain copy the time the test ran.

#include <filesystem>

namespace corvane::testing {

// Just after the last of the real runs (2026-12-16 09:38 UTC): seconds since 1970.
inline constexpr double kRealFilesTime = 1'797'414'000;

// Copies the tree under `from` into the existing folder `to`, every entry dated `time`; links are
// copied as links.
void copyHome(const std::filesystem::path& from, const std::filesystem::path& to, double time = kRealFilesTime);

}  // namespace corvane::testing

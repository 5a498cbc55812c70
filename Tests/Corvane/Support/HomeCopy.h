#pragma once
// A copy of an agent's real home for a reader to scan: a reader of a database in WAL mode touches files
// beside it, so tests never scan the shared originals. Modification times are copied too, since some
// readers date a session by its file's; a plain copy would date it at the moment the test ran.

#include <filesystem>

namespace corvane::testing {

// Copies the tree under `from` into the existing folder `to`, with every file's and folder's time.
void copyHome(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvane::testing

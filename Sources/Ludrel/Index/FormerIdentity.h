#pragma once
// Carries the user's data over from the application's former support folder, "Corvane", into
// "Tovarin" beside it, once. The entry point calls `carryOver()` before anything touches the
// support folder; a marker file in the new folder makes later starts a quick no-op.
//
// Nothing is ever deleted: an item the new folder already holds under the same name is kept
// there, folders of the same name are merged item by item, and whatever could not be moved for
// that reason stays in the former folder.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ludrel::FormerIdentity {

// The former support folder's name.
inline constexpr std::string_view name = "Corvane";
// Empty file in the new folder, written once a carry-over has finished.
inline constexpr std::string_view markerName = ".moved-from-Corvane";

// <supportBase>/Corvane. Computed on each call; nothing is created.
std::string supportDirectory();

// Moves one item; throws std::filesystem::filesystem_error. The default is rename(2).
using Mover = std::function<void(const std::string& from, const std::string& to)>;

// Moves the entries of `from` into `to` and returns how many entries `from` held at the top
// level. Returns 0 without doing anything when `from` does not exist or the marker is present.
// Creates `to` when missing. An entry whose name `to` already holds is merged when both are
// folders and otherwise left where it is. Writes the marker and removes `from` when it is empty
// at the end. Throws std::filesystem::filesystem_error on the first failure, leaving what was
// moved so far and writing no marker, so the next start moves the rest.
int64_t moveSupport(const std::string& from, const std::string& to, const Mover& move = {});

// The carry-over at start, under AppIdentity::supportBase(). Never fails: a failure is written
// as one line to the standard error stream ("Tovarin: couldn't move <folder>: <reason>").
void carryOver();
// The same under another base, with failures handed to `log` (tests).
void carryOver(const std::string& base, const std::function<void(const std::string& line)>& log);

}  // namespace ludrel::FormerIdentity

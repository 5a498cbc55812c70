#pragma once
// Goose's older session format: one JSON-lines log per session, "<session id>.jsonl" in the
// "sessions" folder, whose first line describes the session and whose other lines are its messages.
// Read into the records the database gives, so one summary rule and one renderer serve both. A
// changed log is read again whole; a log that cannot be read, or whose first object is a message,
// gives no session (and no error sentence).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Providers/Goose/GooseStore.h"

namespace ludrel::GooseLegacy {

// The session and its messages; none when the file cannot be read, holds no object or begins with a
// message (an object with "role").
std::optional<std::pair<GooseStore::Session, std::vector<GooseStore::FullMessage>>> load(const std::string& path);

// A name of the form "yyyyMMdd_HHmmss", whole, as local time; none for any other name.
std::optional<double> nameDate(std::string_view name);

// The scanned source of a log: keyed by its path, with its summary when it gives one.
CachedSource parse(const std::string& path, const std::string& fingerprint);

}  // namespace ludrel::GooseLegacy

#pragma once
// The file behind a cached source's key. A file's source is keyed by its path; a database row's by
// "<store path>#<row>", where the row part may hold "/" and "#" (Kiro's keys hold a folder path) and
// the store's own path may hold "#" too. Every step that goes from a key to the file on disk (the
// keep rule for unreadable files, the folder a scan could not list) splits it here, by one rule:
// - a key that names an entry is that entry;
// - else the store is the shortest part before a "#" that names an entry other than a folder;
// - else (the store is gone, or a folder above it cannot be searched) the part before the first "#".
// Any thread; looks at the file system with lstat only.

#include <string>
#include <string_view>

namespace ludrel::SourceKey {

std::string file(std::string_view key);

}  // namespace ludrel::SourceKey

#pragma once
// The one rule every reader's scan ends with: a session is never dropped because its file cannot be
// read for now. A reader sees an unreadable file, or a folder it cannot list, as no sessions; this
// step tells that apart from a file that is gone and puts the sessions back.

#include <map>
#include <string>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/ScanOutput.h"

namespace ludrel::UnreadableSources {

// For every source of `before` that held sessions and that `output` lost or left empty: when the file
// behind its key (for a database's row, the store named before the key's "#") cannot be read now for
// another reason than being gone (no permission on it or on a folder above it, an I/O error, a FIFO
// or device in its place, or a folder where its sessions say their file is), the source goes back into the output as it was (counted as reused, its
// old change stamp kept, so the next scan reads it again), and the errors get one sentence for the
// highest folder that cannot be listed, or else for the file: "Could not list <folder> (<why>); its
// sessions are kept as they were." A source whose file is gone, or readable (the reader left its
// sessions out on purpose), stays out. Keys that are not absolute paths are left alone.
//
// A session fed by several files is then listed once: when a source kept as it was (here, or by
// the scan after a failed read: its key and change stamp those of `before`) holds a session that
// another source of the output holds too (read from the session's other file while this one could
// not be), the other copy leaves, so that the session and its tokens count once, as they were; a
// source whose file is unchanged but whose sessions the reader named anew (it tells copies of one
// session apart by the files it found) is put back as it was listed.
// Only a scan that said something (a kept source always does) is looked at.
void keep(const std::map<std::string, CachedSource>& before, ScanOutput& output);

// The sentence for a source kept because `path` cannot be read, as keep() words it.
std::string sentence(const std::string& path);
// The same for a file that opens but cannot be read through (`why`: "file is not a database",
// "not valid JSON"), or whose reader met an error of its own.
std::string sentence(const std::string& path, const std::string& why);

}  // namespace ludrel::UnreadableSources

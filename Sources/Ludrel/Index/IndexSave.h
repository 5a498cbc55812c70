#pragma once
// Writing one agent's index file from its table (IndexFile describes the form): the records of the
// sources that changed since the file was last read or written appended as one segment, or the
// file written whole once too much of it would be dead. Touches nothing shared but the worker pool,
// whose idle workers encode beside the calling thread: the session index calls it without its
// lock, one agent a thread, under its own write lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Ludrel/Index/StoredFile.h"
#include "Ludrel/Util/BinaryPlist.h"

namespace ludrel::IndexSave {

using Table = StoredFile::Table;
using TablePtr = std::shared_ptr<const Table>;

struct Outcome {
    std::optional<std::string> encodeError;  // a record that could not be encoded: nothing written
    int writeError = 0;                      // the error number of a failed write
    StoredFilePtr stored;  // none when nothing was written
    TablePtr rebased;      // the table saved, its resume records read from the new file
};

// Frames a source's record bytes as the next item of a chunk of the list (StoredFile::encodeFramed);
// called on several threads at once. What it throws ends the save with an encodeError.
using Encode = std::function<void(const CachedSource&, Plist::FramedItems& into)>;

// Writes the agent's file `name` in `directory` so that it holds `table` (none: an empty list). `before`
// is the file as last read or written (none when there was none); an append changes it in place,
// a whole write leaves it to be replaced by the outcome's. The records are encoded on the calling
// thread and the workers side by side, and written in the table's order.
Outcome save(const std::string& directory, const std::string& name, const TablePtr& table, const StoredFilePtr& before,
             const Encode& encode = StoredFile::encodeFramed);

// The table without the resume records of sources whose newest session is older than `cutoff`
// (no dated session counts as the distant past). The same table when nothing is dropped.
TablePtr dropOldResumes(const TablePtr& table, double cutoff);

}  // namespace ludrel::IndexSave

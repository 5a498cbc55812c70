#pragma once
// Unpacks an update archive (zip or tar, plain or compressed: libarchive reads the format from the
// bytes) into a folder with libarchive's secure flags: no "..", no absolute names, no writing
// through a symbolic link, no link pointing out of the folder, nothing but files, folders and links;
// permission bits are kept, owners and special bits are not.
//
// Blocking; call it from a worker. Safe on any thread with distinct targets.

#include <cstdint>
#include <string>

namespace ludrel::Unpack {

enum class Result {
    ok,
    diskFull,  // the volume or the user's quota is full (ENOSPC, EDQUOT)
    corrupt,   // unreadable, an entry that would leave the folder, a device or FIFO entry, or more
               // than `maxBytes` of contents
};

// `target` is an existing folder; it may lie under linked folders.
Result archive(const std::string& archivePath, const std::string& target, int64_t maxBytes);

}  // namespace ludrel::Unpack

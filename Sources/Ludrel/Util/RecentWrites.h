#pragma once
// Whether a file was written so recently that its change stamp may be shared by a write still to
// come. File times come from the kernel's coarse clock, so writes within one of its ticks leave a
// file the same modification time, and a database changed in place (a page rewritten) the same size
// too: a stamp taken less than a tick after its file's last write can also be the stamp of the write
// that follows it, and a source read then would be taken over unread after that write, for good.
//
// A scan takes a RecentWrites before its stats and keeps the source of a file that was written
// recently as stale (CachedSource::staleFingerprint), or, where a reader takes its stamps in a pass
// of its own, gives it a stamp followed by uniqueMark, so that the next scan reads it again; the
// write that follows wakes that scan, and by then the file's time has settled. A file being written
// is read at every scan anyway, so the rule costs one more reading of each file after its last write.
//
// Kernels from 6.13 on give a write that follows a stat of its file a fine-grained time on the file
// systems users keep their homes on (ext4, xfs, btrfs, tmpfs), so there a stamp that carries the
// status-change time to the nanosecond always moves; a stamp kept to the millisecond does not, nor
// does any stamp under an older kernel (Debian 12's 6.1) or another file system.
//
// The window is twice the coarse clock's tick (clock_getres). Tests set it for the life of a Window:
// 0 leaves no file recent, a day makes every file recent. Thread-safe; a RecentWrites is a value.

#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace ludrel {

struct FileFingerprint;

class RecentWrites {
public:
    // The window back from now, as the clock reads at the call: taken before the stats it judges, so
    // that a file written after them is recent too.
    static RecentWrites now();

    // Whether a file of this status was last modified within the window, or after the moment taken
    // but not beyond the clock as it reads now (with the window's slack): a write from now on could
    // not give a file a time ahead of the clock again, so a stamp with one stands.
    bool holdOf(const struct stat& status) const;
    // The same of a status that may be absent (a file that could not be examined is not recent).
    bool holdOf(const struct stat* status) const { return status && holdOf(*status); }
    // The same of a file's change stamp, by its status-change time: every write moves it, and the
    // stamp keeps it to the nanosecond where it keeps the modification time to the millisecond.
    bool holdOf(const FileFingerprint& stamp) const;
    // The change stamp of the file at `path` (FileFingerprint's text), followed by uniqueMark when the
    // file was written recently, from one stat (links followed); none when it cannot be examined.
    std::optional<std::string> stamp(const std::string& path) const;
    // The same from a stat of the file already taken.
    std::string stamp(const struct stat& status) const;
    // The same with FileFingerprint's short text, for the keys that leave the status-change time out.
    std::string shortStamp(const struct stat& status) const;

    // "~" and a mark no other call gives, in this process or another: a change key taken while its
    // file was written recently, followed by it, equals no key another scan takes, so that what was
    // read under it is read again.
    static std::string uniqueMark();

    // The window in nanoseconds, and the one it is where no Window sets it.
    static int64_t windowNanos();
    static int64_t defaultWindowNanos();

    // Sets the window for its life (tests); windows nest.
    class Window {
    public:
        explicit Window(int64_t nanos);
        ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;

    private:
        int64_t previous_;
    };

private:
    explicit RecentWrites(int64_t sinceNanos) : since_(sinceNanos) {}
    bool holdOfTime(int64_t nanos) const;
    int64_t since_;
};

}  // namespace ludrel

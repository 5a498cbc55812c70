#pragma once
// A first scan, with no saved index, reads every log whole and keeps most of what it allocates: tens
// of megabytes of heap touched once each. With glibc's defaults every new 4 KiB page of that heap is
// a page fault, and on virtual machines faults are dear: a third of a cold scan's CPU went to them.
// Each huge page is zeroed when first touched, and every thread that allocates gets an arena of its
// own, whose first pages are zeroed whether it holds much or little: a scan's dozen threads share a
// few arenas instead, which drops a fifth of the memory a cold scan touches and the time spent
// zeroing it, while small blocks still come from each thread's own cache, without a lock.
// glibc takes huge pages, a large heap pad and the arenas' number only from GLIBC_TUNABLES, read once
// when a process starts, so a cold start restarts the program in place with them set.
//
// Contract: `prepare` is called first in main, before any thread starts. It returns at once when the
// start is not cold, when the user set any of the allocator's tunables themselves, or when
// TOVARIN_COLD_START_RESTART=0. Otherwise it execs /proc/self/exe with the same arguments (same pid)
// and the tunables added; should the exec fail, it puts the environment back and returns, and the
// program runs with the defaults. In the restarted process it puts GLIBC_TUNABLES back as it was
// before the restart, so programs started from here (agents' commands, editors) inherit none of it,
// and it never restarts twice.

#include <string>

namespace ludrel::ColdStart {

// The allocator settings a cold start runs with.
inline constexpr const char* kTunables =
    "glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=67108864:"
    "glibc.malloc.arena_max=4";

// True when `indexDirectory` holds no agent's saved index: the coming scan reads every log whole.
bool isCold(const std::string& indexDirectory);

void prepare(char** argv, bool cold);

// True in a process that `prepare` restarted with the tunables (for the programs' reports).
bool restarted();

}  // namespace ludrel::ColdStart

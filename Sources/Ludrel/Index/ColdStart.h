#pragma once
// A first scan, with no saved index, reads every log whole and keeps most of what it allocates: tens
// of megabytes of heap touched once each. With glibc's defaults every new 4 KiB page of that heap is
// a page fault, and on virtual machines faults are dear: a third of a cold scan's CPU went to them.
// Each huge page is zeroed when first touched. A cold start also keeps an allocator arena for each
// processor, as a warm start does: held to four arenas to touch less memory, a scan's threads on ten
// cores waited for the arenas' locks (three times the context switches, a tenth more CPU and a third
// more time over 10,000 sessions), for 5-9 MB less at its peak.
// glibc takes huge pages and a large heap pad only from GLIBC_TUNABLES, read once
// when a process starts, so a cold start restarts the program in place with them set.
//
// A warm start reads the saved index instead: thousands of summaries decoded on a dozen threads,
// each of which would grow an arena of its own page by page, with an mprotect call at every step
// (seconds of system time over 10,000 sessions). The heap pad and trim threshold can be set from
// inside the process (mallopt), so a warm start takes them without a restart: each arena is made
// with its pad committed at once. It keeps an arena for each processor, not four: what it decodes
// is small blocks from every thread at once, which on four arenas wait for each other's locks,
// while the few megabytes more it touches cost less than that waiting.
//
// Contract: `prepare` is called first in main, before any thread starts. When the user set any of
// the allocator's tunables themselves it changes nothing. A start that is not cold, or with
// TOVARIN_COLD_START_RESTART=0, takes the settings through mallopt and returns. Otherwise it execs
// /proc/self/exe with the same arguments (same pid) and the tunables added; should the exec fail,
// it puts the environment back, takes the settings through mallopt and returns. In the restarted
// process it puts GLIBC_TUNABLES back as it was before the restart, so programs started from here
// (agents' commands, editors) inherit none of it, takes the arenas' number through mallopt (threads
// make arenas only later), gives the process its program's name again (argv[0]'s last part, in place
// of "exe"), and it never restarts twice.

#include <string>

namespace ludrel::ColdStart {

// The allocator settings a cold start runs with.
inline constexpr const char* kTunables =
    "glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=67108864";

// True when `indexDirectory` holds no agent's saved index: the coming scan reads every log whole.
bool isCold(const std::string& indexDirectory);

void prepare(char** argv, bool cold);

// True in a process that `prepare` restarted with the tunables (for the programs' reports).
bool restarted();

}  // namespace ludrel::ColdStart

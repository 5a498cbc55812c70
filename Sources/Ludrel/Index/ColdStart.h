#pragma once
// A first scan, with no saved index, reads every log whole and keeps most of what it allocates: tens
// of megabytes of heap touched once each. With glibc's defaults every new 4 KiB page of that heap is
// a page fault, and on virtual machines faults are dear: a third of a cold scan's CPU went to them.
// A cold start therefore gives its heaps a large pad (each grows by 64 MiB at once) and huge pages
// (HugeHeap: asked for from inside the process, where glibc's own tunable for them is read only
// as the process starts and cost a restart of the whole program).
//
// A warm start reads the saved index instead: thousands of summaries decoded on a dozen threads,
// each of which would grow an arena of its own page by page, with an mprotect call at every step
// (seconds of system time over 10,000 sessions). It takes the same pad and trim threshold, so each
// arena is made with its pad committed at once, but small pages: what it decodes it keeps, and
// sparse.
//
// Either start keeps an arena for each processor: a warm start decodes small blocks from every
// thread at once, which on four arenas wait for each other's locks, and a cold scan's readers on ten
// cores waited for the arenas' locks too (three times the context switches, a tenth more CPU and a
// third more time over 10,000 sessions), for 5-9 MB less at its peak.
//
// Contract: `prepare` is called first in main, before any thread starts. When the user set any of
// the allocator's tunables themselves (GLIBC_TUNABLES) it changes nothing. Otherwise it sets the
// arenas, pad and trim threshold through mallopt, and on a cold start, unless
// TOVARIN_COLD_START_HUGE_PAGES=0, enables HugeHeap. The environment is left as it was, so programs
// started from here (agents' commands, editors) inherit nothing of it.

#include <string>

namespace ludrel::ColdStart {

// True when `indexDirectory` holds no agent's saved index: the coming scan reads every log whole.
bool isCold(const std::string& indexDirectory);

// What `prepare` does with the environment it finds.
enum class Setting {
    untouched,  // the user's own allocator tunables
    padded,     // the pad, trim threshold and arenas
    hugePages,  // those and huge pages, for a first scan
};
Setting settingFor(bool cold);

void prepare(bool cold);

// The setting `prepare` took (untouched before it ran).
Setting taken();

}  // namespace ludrel::ColdStart

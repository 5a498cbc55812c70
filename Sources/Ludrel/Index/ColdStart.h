#pragma once
// A first scan, with no saved index, reads every log whole and keeps most of what it allocates: tens
// of megabytes of heap touched once each. With glibc's defaults every arena grows page by page, an
// mprotect call at every step, and on virtual machines each of those is dear. A cold start therefore
// gives its heaps a large pad (each grows by 64 MiB at once).
//
// It keeps small pages. Huge pages (HugeHeap) cut the page faults of a first scan tenfold, but each
// is a fresh 2 MiB block the kernel zeroes whole, and on a virtual machine whose host backs the
// guest's free memory lazily that zeroing is what a cold scan waited for: on a 15-core VM a first
// scan of 2,000 sessions took 0.25-0.37 s with huge pages against 0.06-0.07 s without (1.0-1.5 s of
// system time against 0.2-0.3 s), the same back to back, and 1.5-2 times as long on 4 and 8 cores;
// the faults they save cost a few milliseconds of a scan's CPU. TOVARIN_COLD_START_HUGE_PAGES=1 asks
// for them still, for machines where they pay.
//
// A warm start reads the saved index instead: thousands of summaries decoded on a dozen threads,
// each of which would grow an arena of its own page by page, with an mprotect call at every step
// (seconds of system time over 10,000 sessions). It takes the same pad and trim threshold, so each
// arena is made with its pad committed at once, and never huge pages: what it decodes it keeps, and
// sparse.
//
// Either start keeps an arena for each processor: a warm start decodes small blocks from every
// thread at once, which on four arenas wait for each other's locks, and a cold scan's readers on ten
// cores waited for the arenas' locks too (three times the context switches, a tenth more CPU and a
// third more time over 10,000 sessions), for 5-9 MB less at its peak.
//
// Contract: `prepare` is called first in main, before any thread starts. When the user set any of
// the allocator's tunables themselves (GLIBC_TUNABLES) it changes nothing. Otherwise it sets the
// arenas, pad and trim threshold through mallopt, and on a cold start with
// TOVARIN_COLD_START_HUGE_PAGES=1 enables HugeHeap. The environment is left as it was, so programs
// started from here (agents' commands, editors) inherit nothing of it.

#include <string>

namespace ludrel::ColdStart {

// True when `indexDirectory` holds no agent's saved index: the coming scan reads every log whole.
bool isCold(const std::string& indexDirectory);

// What `prepare` does with the environment it finds.
enum class Setting {
    untouched,  // the user's own allocator tunables
    padded,     // the pad, trim threshold and arenas
    hugePages,  // those and huge pages, for a first scan that asked for them
};
Setting settingFor(bool cold);

void prepare(bool cold);

// The setting `prepare` took (untouched before it ran).
Setting taken();

}  // namespace ludrel::ColdStart

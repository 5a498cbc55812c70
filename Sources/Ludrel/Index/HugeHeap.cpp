#include "Ludrel/Index/HugeHeap.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace ludrel::HugeHeap {

namespace {

// The low bits of glibc's size word before a block: 0x2 for a block mapped on its own, 0x4 for one
// of an arena other than the main one.
constexpr std::size_t kMapped = 0x2;
constexpr std::size_t kNonMainArena = 0x4;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// Below the size from which the allocator maps a block on its own (128 KiB at first, only ever more).
constexpr std::size_t kSpacer = 96 << 10;

std::atomic<bool> on{false};

// The blocks that fill the first 2 MiB of the arenas' heaps, kept for the life of the process.
std::mutex spacersMutex;
std::vector<void*>* spacers = nullptr;

// A fresh arena's blocks begin in the first 2 MiB of its heap, which the head glibc wrote into
// before the advice holds in small pages: blocks kept to the end of those 2 MiB, never touched but
// for their size words, move the arena's blocks above them, into huge pages. Their pages stay
// unused, 2 MiB of address space an arena, a few pages of memory.
void skipSmallPages(std::uintptr_t heap, void* first) {
    const std::uintptr_t end = heap + kHugePage;
    if (reinterpret_cast<std::uintptr_t>(first) >= end) return;
    std::vector<void*> taken;
    for (std::size_t i = 0; i < 2 * kHugePage / kSpacer; ++i) {
        void* const spacer = std::malloc(kSpacer);
        if (!spacer) break;
        const auto at = reinterpret_cast<std::uintptr_t>(spacer);
        if (at < heap || at >= end) {
            std::free(spacer);  // from elsewhere: the first 2 MiB are taken
            break;
        }
        taken.push_back(spacer);
        if (at + kSpacer >= end) break;
    }
    const std::lock_guard lock(spacersMutex);
    if (!spacers) spacers = new std::vector<void*>;
    spacers->insert(spacers->end(), taken.begin(), taken.end());
}

// Whether malloc is glibc's own: a sanitizer or a preloaded allocator puts its own first, with
// blocks and heaps of another shape.
bool glibcMalloc() {
    void* const used = ::dlsym(RTLD_DEFAULT, "malloc");
    return used && used == ::dlsym(RTLD_DEFAULT, "__libc_malloc");
}

std::uintptr_t pageUp(std::uintptr_t at) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return (at + page - 1) & ~(page - 1);
}

}  // namespace

void* arenaHeapOf(void* block) {
    if (!block) return nullptr;
    // The word is the allocator's, just before the block: read as such, never taken for part of it.
    const std::size_t size = *reinterpret_cast<const volatile std::size_t*>(static_cast<const char*>(block) - sizeof(std::size_t));
    if ((size & kMapped) || !(size & kNonMainArena)) return nullptr;
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t(kArenaHeapSize) - 1));
}

void enable() {
    if (on.load(std::memory_order_relaxed) || !glibcMalloc()) return;
    // The main heap takes its pad at its next growth: blocks below the size the allocator maps on
    // their own (128 KiB at first) are taken until the break moves, then given back to the top of
    // the heap, which the trim threshold keeps.
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    std::array<void*, 32> blocks{};
    std::size_t taken = 0;
    while (taken < blocks.size() && reinterpret_cast<std::uintptr_t>(::sbrk(0)) == before) {
        blocks[taken] = std::malloc(96 << 10);
        if (!blocks[taken]) break;
        ++taken;
    }
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    for (std::size_t i = 0; i < taken; ++i) std::free(blocks[i]);
    const std::uintptr_t start = pageUp(before);
    if (after > start) ::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
    on.store(true, std::memory_order_release);
}

bool enabled() { return on.load(std::memory_order_acquire); }

void adviseThisThread() {
    if (!enabled()) return;
    // The thread's first block attaches it to its arena.
    void* const block = std::malloc(1);
    if (void* const heap = arenaHeapOf(block)) {
        ::madvise(heap, kArenaHeapSize, MADV_HUGEPAGE);
        skipSmallPages(reinterpret_cast<std::uintptr_t>(heap), block);
    }
    std::free(block);
}

}  // namespace ludrel::HugeHeap

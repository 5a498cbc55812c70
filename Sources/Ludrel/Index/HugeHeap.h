#pragma once
// Transparent huge pages for glibc's heaps, asked for from inside the process.
//
// A first scan touches tens of megabytes of fresh heap once each, and on virtual machines a page
// fault for every 4 KiB of it is dear. glibc gives its heaps huge pages by itself only when
// GLIBC_TUNABLES says so as the process starts, which cost a cold start a second exec of the whole
// program (every library loaded and relocated again: 2-3 ms before the first log was read, more for
// the application). The system takes the same advice at any time (madvise), and glibc's heaps can
// be found from the blocks they give:
//
//  - The main heap (the program break) is grown at once by the allocator's pad and advised whole.
//    What it grows beyond that takes small pages.
//  - Every other arena keeps its memory in heaps of 64 MiB, each aligned to its size, and marks the
//    blocks they give as such in the size word before each block (malloc/malloc.c, arena.c). A
//    thread that allocates much advises the heap of its arena as it starts. The first 2 MiB, where
//    glibc wrote the arena's head before the advice, would stay in small pages: blocks kept for the
//    life of the process fill them (their pages untouched but for a size word every 96 KiB), so the
//    arena's blocks begin above them. (Collapsing those 2 MiB into a huge page at once, the other
//    way, held the process's memory map while every other thread faulted, and cost more than it
//    saved.) Threads sharing an arena find it advised; a further heap of an arena that outgrew its
//    first takes small pages.
//
// Contract: `enable` is called once, on the main thread, once the allocator's pad is set (mallopt)
// and before any thread starts; it does nothing when malloc is not glibc's own (a sanitizer's, a
// preloaded allocator). `adviseThisThread` may be called on any thread at any time and does nothing
// before `enable` took effect, nor for a thread whose blocks come from the main heap. A failed
// advice changes nothing but the page size. What is kept is the blocks over each arena's first
// 2 MiB: address space, and a few pages of memory an arena; the blocks taken to find and grow the
// heaps are given back at once.

#include <cstddef>

namespace ludrel::HugeHeap {

// The size of the heaps glibc keeps a thread arena in, and their alignment.
inline constexpr std::size_t kArenaHeapSize = std::size_t(64) << 20;

void enable();
bool enabled();

void adviseThisThread();

// The heap of a thread arena holding `block`, a block glibc's malloc gave (its 64 MiB window), or
// nullptr for a block of the main heap or one mapped on its own.
void* arenaHeapOf(void* block);

}  // namespace ludrel::HugeHeap

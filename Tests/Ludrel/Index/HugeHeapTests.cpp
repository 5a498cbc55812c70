#include "Ludrel/Index/HugeHeap.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace ludrel;

namespace {

// glibc's own allocator, whatever malloc the test program runs with: the layout the heaps are found
// by is glibc's. Looked up in the C library itself, since a sanitizer's malloc may come before or after
// the program's own symbols depending on how the runtime was linked (RTLD_NEXT found it in an
// optimised build).
void* glibcSymbol(const char* name) {
    static void* const libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    return libc ? ::dlsym(libc, name) : nullptr;
}
void* glibcMalloc(std::size_t size) {
    static auto* const own = reinterpret_cast<void* (*)(std::size_t)>(glibcSymbol("malloc"));
    return own(size);
}
void glibcFree(void* block) {
    static auto* const own = reinterpret_cast<void (*)(void*)>(glibcSymbol("free"));
    own(block);
}

// Whether a mapping of this process starts at `at`.
bool mappingStartsAt(const void* at) {
    std::ifstream maps("/proc/self/maps");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%lx-", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(at)));
    for (std::string line; std::getline(maps, line);)
        if (line.starts_with(wanted)) return true;
    return false;
}

}  // namespace

// A thread's blocks lie in its arena's heap: a mapping of its own, aligned to its size, that holds
// every small block the thread takes. The main heap's blocks and those mapped on their own have no
// such heap.
TEST(HugeHeap, AThreadArenasBlocksLieInItsAlignedHeap) {
    // The allocator's first block attaches its thread to the main heap, as a program's main thread
    // is (under a sanitizer, glibc's allocator may not have given one yet).
    void* mainBlock = glibcMalloc(100);
    EXPECT_EQ(HugeHeap::arenaHeapOf(mainBlock), nullptr);
    glibcFree(mainBlock);

    void* heap = nullptr;
    void* again = nullptr;
    bool inside = false;
    std::thread([&] {
        void* first = glibcMalloc(100);
        void* second = glibcMalloc(3000);
        heap = HugeHeap::arenaHeapOf(first);
        again = HugeHeap::arenaHeapOf(second);
        const auto start = reinterpret_cast<std::uintptr_t>(heap);
        inside = heap && reinterpret_cast<std::uintptr_t>(first) > start &&
                 reinterpret_cast<std::uintptr_t>(first) < start + HugeHeap::kArenaHeapSize;
        glibcFree(second);
        glibcFree(first);
    }).join();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(heap) % HugeHeap::kArenaHeapSize, 0u);
    EXPECT_TRUE(inside);
    EXPECT_EQ(again, heap);
    EXPECT_TRUE(mappingStartsAt(heap));

    // Larger than any heap: mapped on its own, on any thread.
    void* mapped = nullptr;
    void* mappedHeap = reinterpret_cast<void*>(1);
    std::thread([&] {
        mapped = glibcMalloc(std::size_t(80) << 20);
        mappedHeap = HugeHeap::arenaHeapOf(mapped);
        glibcFree(mapped);
    }).join();
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mappedHeap, nullptr);
    EXPECT_EQ(HugeHeap::arenaHeapOf(nullptr), nullptr);
}

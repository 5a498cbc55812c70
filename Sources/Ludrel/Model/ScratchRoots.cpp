/*
 * Keeps one process-wide list of scratch roots behind a mutex, with a counter that tells readers
 * when to forget what they derived from it. A scope swaps its list in and holds the earlier one
 * until its destructor swaps that back, so scopes must end in the reverse of the order they were
 * made.
 */
#include "Ludrel/Model/ScratchRoots.h"

#include <atomic>
#include <mutex>

#include "Ludrel/Model/Artifact.h"

namespace ludrel::ArtifactClassifier {

namespace {

struct InForce {
    std::mutex lock;
    // None: the system's temporary folders.
    std::shared_ptr<const std::vector<std::string>> roots;
    std::atomic<uint64_t> generation{0};
};

InForce& inForce() {
    static InForce state;
    return state;
}

std::shared_ptr<const std::vector<std::string>> swapIn(std::shared_ptr<const std::vector<std::string>> roots) {
    InForce& s = inForce();
    std::lock_guard guard(s.lock);
    std::swap(s.roots, roots);
    // Counted after the swap and under the lock, so a reader that sees the new number and then
    // calls `current` does not get the roots from before that change.
    s.generation.fetch_add(1, std::memory_order_release);
    return roots;
}

}  // namespace

ScratchRoots::ScratchRoots(std::vector<std::string> roots)
    : previous_(swapIn(std::make_shared<const std::vector<std::string>>(std::move(roots)))) {}

ScratchRoots::~ScratchRoots() { swapIn(std::move(previous_)); }

std::shared_ptr<const std::vector<std::string>> ScratchRoots::current() {
    InForce& s = inForce();
    {
        std::lock_guard guard(s.lock);
        if (s.roots) return s.roots;
    }
    // The system's list lives as long as the process: shared without owning it.
    return std::shared_ptr<const std::vector<std::string>>(std::shared_ptr<void>(), &scratchPrefixes());
}

uint64_t ScratchRoots::generation() { return inForce().generation.load(std::memory_order_acquire); }

}  // namespace ludrel::ArtifactClassifier

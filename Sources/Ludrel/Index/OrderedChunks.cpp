#include "Ludrel/Index/OrderedChunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

namespace ludrel::OrderedChunks {

namespace {

// `next` once the calling thread has stopped the chunks: no chunk starts after it.
constexpr std::size_t kClosed = std::numeric_limits<std::size_t>::max();

// Shared with the workers, which may start after run() returned (the pool busy meanwhile): they then
// find the chunks closed and leave without touching the caller's `make`.
struct State {
    std::size_t count = 0, ahead = 0;
    const std::function<void(std::size_t)>* make = nullptr;  // touched only by a thread that took a chunk
    std::unique_ptr<std::atomic<bool>[]> made;               // by slot: its chunk was made and not yet used
    std::atomic<std::size_t> next{0};                        // the next chunk to start, or kClosed
    std::atomic<std::size_t> used{0};                        // chunks used; chunk c may start below used + ahead
    std::atomic<std::size_t> ended{0};                       // chunks whose make ended
    std::atomic<std::size_t> helping{0};                     // workers asked for that have not left
    std::atomic<bool> failed{false};
    std::exception_ptr failure;  // the first exception of a make, under `mutex`
    // Threads in waitFor: the others take the lock to wake them only when there are some, so that
    // a chunk's end costs no lock while the calling thread is busy using the ones before.
    std::atomic<int> waiting{0};
    std::mutex mutex;
    std::condition_variable cv;

    // Takes the next chunk, when one may start now.
    bool take(std::size_t& chunk) {
        std::size_t n = next.load();
        for (;;) {
            if (n >= count || n >= used.load() + ahead || failed.load()) return false;
            if (next.compare_exchange_weak(n, n + 1)) {
                chunk = n;
                return true;
            }
        }
    }

    void makeOne(std::size_t chunk) {
        try {
            (*make)(chunk);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
        made[chunk % ahead].store(true);
        ended.fetch_add(1);
        wake();
    }

    // A worker's part: chunks until none may start now.
    void help() {
        for (std::size_t chunk; take(chunk);) makeOne(chunk);
        helping.fetch_sub(1);
    }

    // The counter goes up before the condition is read, and a change is stored before the counter
    // is read, so that either the waiter sees the change or the changer sees the waiter.
    void wake() {
        if (waiting.load() == 0) return;
        { std::lock_guard lock(mutex); }
        cv.notify_all();
    }

    template <class Condition>
    void waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        waiting.fetch_add(1);
        cv.wait(lock, condition);
        waiting.fetch_sub(1);
    }
};

}  // namespace

bool run(std::size_t count, std::size_t ahead, const std::function<void(std::size_t)>& make,
         const std::function<bool(std::size_t, std::size_t)>& use, WorkerPool& helpers) {
    if (count == 0) return true;
    auto state = std::make_shared<State>();
    State& s = *state;
    s.count = count;
    s.ahead = std::max<std::size_t>(ahead, 1);
    s.make = &make;
    s.made = std::make_unique<std::atomic<bool>[]>(s.ahead);
    for (std::size_t i = 0; i < s.ahead; ++i) s.made[i].store(false);

    // No chunk starts once this ends, and it waits for those under way, whatever way run() leaves.
    struct Closer {
        State& s;
        ~Closer() {
            const std::size_t started = std::min(s.next.exchange(kClosed), s.count);
            s.waitFor([this, started] { return s.ended.load() == started; });
        }
    } closer{s};

    const std::size_t most = std::min(count, WorkerPool::activeProcessorCount()) - 1;
    auto askForHelp = [&] {
        const std::size_t have = s.helping.load();
        if (have >= most) return;
        s.helping.fetch_add(most - have);
        helpers.ensureWidth(std::max<std::size_t>(2, WorkerPool::activeProcessorCount()));
        helpers.submit([state] { state->help(); }, most - have);
    };
    askForHelp();

    for (std::size_t from = 0; from < count;) {
        std::size_t to = from;
        while (to < count && to < from + s.ahead && s.made[to % s.ahead].load()) ++to;
        // Read after the chunks' flags: a make that threw set it before its flag.
        if (s.failed.load()) break;
        if (to > from) {
            if (!use(from, to)) return false;
            for (std::size_t c = from; c < to; ++c) s.made[c % s.ahead].store(false);
            s.used.store(to);
            from = to;
            // Workers again for the chunks that may start now, once they are half the slots: those
            // that left found none, and each wake-up is worth a run of chunks.
            const std::size_t next = s.next.load();
            if (next < count && next + s.ahead / 2 <= to + s.ahead) askForHelp();
            continue;
        }
        // The next chunk to use is under way on another thread: make one meanwhile, or wait for it.
        std::size_t chunk;
        if (s.take(chunk)) {
            s.makeOne(chunk);
            continue;
        }
        s.waitFor([&s, from] { return s.made[from % s.ahead].load(); });
    }
    if (s.failed.load()) {
        std::exception_ptr failure;
        {
            std::lock_guard lock(s.mutex);
            failure = s.failure;
        }
        // Thrown once the chunks under way have ended (the closer, as the stack unwinds).
        std::rethrow_exception(failure);
    }
    return true;
}

}  // namespace ludrel::OrderedChunks

#pragma once
// A small pool of worker threads for the scans' parses.
//
// Tasks run in submission order on whichever worker is free. A task should catch its own
// exceptions; one that escapes all the same (std::bad_alloc under a memory cap) is caught by the
// worker, written to stderr and counted (failures()), and the worker goes on.
// Workers run at a lowered priority (nice 10): parsing is background work and must not make the
// application stutter. The foreground pool's run at the process's own, for the little work a person
// waits on (the index's first read, which the first paint shows, and the change stamps of a scan,
// which an unchanged rescan is made of): on a busy machine workers at nice 10 get a small share of
// the cores, and that work would take several times as long. Threads are added on demand up to the
// largest width asked for and live until the pool is destroyed; the destructor runs every task
// already submitted, then joins.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ludrel {

class WorkerPool {
public:
    // `niceness`: each worker's nice value.
    explicit WorkerPool(std::size_t width = 0, int niceness = 10);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool the scanner uses; made on first use, never destroyed before exit.
    static WorkerPool& shared();
    // The process-wide pool whose workers keep the process's priority; made on first use, never
    // destroyed before exit.
    static WorkerPool& foreground();

    // The number of processors this process may run on (its affinity mask, so taskset and cgroup
    // cpusets are respected); at least 1.
    static std::size_t activeProcessorCount();

    // Makes sure at least `width` workers exist (capped at maxWidth).
    void ensureWidth(std::size_t width);
    std::size_t width() const;

    void submit(std::function<void()> task);
    // `copies` runs of the task, queued at once and the workers woken together: woken one by one,
    // each would take the queue's lock as the next is woken, and on a virtual machine the last
    // would start the better part of a millisecond after the first.
    void submit(const std::function<void()>& task, std::size_t copies);

    // Runs `work(chunk)` once for every chunk in [0, chunks): the calling thread takes chunks itself
    // while idle workers of `helpers` (the shared pool by default) help, and the call returns when
    // every chunk has run.
    // It never waits for a worker that has not started (the pool may be busy with parses), only for
    // chunks already under way. When `work` throws, the other chunks still run and the first
    // exception is thrown to the caller once all have.
    static void forEachChunk(std::size_t chunks, const std::function<void(std::size_t chunk)>& work,
                             WorkerPool& helpers = WorkerPool::shared());

    // forEachChunk over the indices [0, count), `chunkSize` of them a chunk: `one(index)` for each.
    static void forEachIndex(std::size_t count, std::size_t chunkSize, const std::function<void(std::size_t index)>& one,
                             WorkerPool& helpers = WorkerPool::shared());

    static constexpr std::size_t maxWidth = 64;

    // Tasks that ended in an exception.
    std::size_t failures() const;

private:
    void run();
    void reportFailure(const char* what);

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    const int niceness_;
    bool stopping_ = false;
    std::size_t failures_ = 0;
};

}  // namespace ludrel

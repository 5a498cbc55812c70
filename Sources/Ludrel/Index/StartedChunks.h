#pragma once
// Work in chunks begun on idle workers before the calling thread needs it, and ended by that thread
// when it does: what WorkerPool::forEachChunk does in one call, split in two, so that the workers
// left idle by a serial stage the caller runs meanwhile (the index's write of its file) do work
// that would otherwise wait for that stage's end. Each chunk runs once, on whichever thread takes
// it first: a worker as the pool comes to it, or the caller in finish().
//
// One task a chunk is queued, in the order given: work queued later on the pool (the encoding's
// workers asked for again) waits at most for one chunk on each worker, never for every chunk.

#include <cstddef>
#include <functional>
#include <memory>

#include "Ludrel/Index/WorkerPool.h"

namespace ludrel {

class StartedChunks {
public:
    // Nothing runs until start(). `work` must stay callable until finish() or the destructor.
    StartedChunks(std::size_t count, std::function<void(std::size_t chunk)> work);
    // Stops the chunks not yet begun and waits for those under way, whatever way the caller leaves.
    ~StartedChunks();
    StartedChunks(const StartedChunks&) = delete;
    StartedChunks& operator=(const StartedChunks&) = delete;

    // Queues the chunks on `pool`. A single chunk is left to finish(), waking no worker.
    void start(WorkerPool& pool = WorkerPool::shared());
    bool started() const { return started_; }
    // Runs here every chunk no worker has begun, and waits for those under way. When a chunk threw,
    // the first exception is thrown once every chunk has ended.
    void finish();

private:
    struct State;
    std::shared_ptr<State> state_;
    bool started_ = false;
};

}  // namespace ludrel

#pragma once
// Work made in chunks side by side and used in order: the chunks are made on the calling thread and
// idle workers, and handed back to the calling thread in their order as runs of chunks already
// made, while the workers go on with the chunks after. The index's whole write encodes its records
// so and writes them as they come: the encoding runs on every free core and the write beside it,
// with no point where every thread waits for the slowest chunk of a batch, nor a wake-up of the
// workers for each batch (on a virtual machine, the better part of a millisecond).
//
// Memory stays bounded: at most `ahead` chunks are made and not yet used at any time, so a caller
// keeps what chunk c makes in slot c % ahead of its own, which is free again once the run holding
// chunk c was used. A worker finds no chunk it may make once the calling thread is `ahead` chunks
// behind; it then leaves, rather than hold the pool's thread while it waits, and the calling
// thread asks for workers again once half the slots are free.

#include <cstddef>
#include <functional>

#include "Ludrel/Index/WorkerPool.h"

namespace ludrel::OrderedChunks {

// Runs `make(chunk)` once for every chunk in [0, count), on any of the threads, and `use(from, to)`
// on the calling thread for runs of chunks made, [from, to), in order and covering every chunk, at
// most `ahead` chunks a run. `make(c)` never starts before the run holding chunk c - ahead was used.
// `use` returns false to stop: no chunk starts after, and run() returns false once the chunks under
// way have ended. An exception from `make` or `use` stops the chunks the same way and is thrown to
// the caller once none runs any more (a worker never touches `make` after run() returned).
bool run(std::size_t count, std::size_t ahead, const std::function<void(std::size_t chunk)>& make,
         const std::function<bool(std::size_t from, std::size_t to)>& use, WorkerPool& helpers = WorkerPool::shared());

}  // namespace ludrel::OrderedChunks

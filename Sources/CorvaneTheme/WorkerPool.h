#pragma once
// The thread pool the application's own background work runs on: scans and live passes, update checks
// and downloads, thumbnails, page touches, highlighting.
//
// Not Qt's global pool. Qt's raster painter cuts a large fill or image conversion into pieces, runs them
// on the global pool and waits for them on the painting thread; work of ours queued or blocked there (a
// first scan of a large home, a feed that answers slowly) would hold the main thread's painting until it
// finished, and on a one-core machine, where the global pool has a single thread, a held job froze the
// window outright.
//
// Created on first use with a thread for each core, and never fewer than two, so that one slow job does
// not hold every other; it lives to the end of the process. Thread-safe, like any QThreadPool.

class QThreadPool;

namespace corvane {

QThreadPool& workerPool();

}  // namespace corvane

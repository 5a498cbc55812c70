#pragma once
// Memory written for the first time costs a page fault per page: for a window-sized image, tens of
// milliseconds of whichever thread writes it first. A PageTouch writes one byte of every page of a
// block ahead of its use: a worker of the application's pool begins at the front, and the thread that
// needs the block finishes whatever the worker has not reached yet. A busy machine may keep the worker
// waiting for a processor, so the one who needs the memory never waits for more than the stretch the
// worker is on.
//
// Ownership: the block belongs to the caller, who must keep it alive until `finish` returned (or the
// PageTouch is gone, which finishes). The worker holds only the shared count of its progress; a worker
// that starts after `finish` writes nothing. `finish` may be called from any thread, and again.

#include <QtGlobal>
#include <memory>

namespace corvane {

class PageTouch {
public:
    PageTouch(uchar* bits, qsizetype bytes);
    ~PageTouch();
    PageTouch(const PageTouch&) = delete;
    PageTouch& operator=(const PageTouch&) = delete;

    // Hands the front of the block to a worker.
    void start();
    // Touches what is left here and waits for the stretch a worker is on; afterwards nothing touches
    // the block any more.
    void finish();

private:
    struct Progress;
    std::shared_ptr<Progress> progress_;
};

}  // namespace corvane

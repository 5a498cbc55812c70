/*
 * Writes a zero at 4096-byte intervals through a block, from a pool worker and the finishing
 * thread, which share one set of steps. Real content must go in after finish returns, since a
 * touch overwrites its byte.
 */
#include "Corvane/Views/Components/PageTouch.h"

#include <QThreadPool>
#include <algorithm>

#include "CorvaneTheme/WorkerPool.h"
#include "Ludrel/Util/SharedSteps.h"

namespace corvane {

namespace {
constexpr qsizetype page = 4096;
constexpr qsizetype stretch = 64 * page;
}  // namespace

struct PageTouch::Progress {
    uchar* bits;
    qsizetype bytes;
    ludrel::SharedSteps steps;

    // Rounds up: 262145 bytes make two steps, the second one byte long.
    Progress(uchar* bits, qsizetype bytes) : bits(bits), bytes(bytes), steps((bytes + stretch - 1) / stretch) {}

    // Touches one stretch of pages.
    void touch(int64_t index) {
        const qsizetype at = qsizetype(index) * stretch;
        for (qsizetype p = at, end = std::min(at + stretch, bytes); p < end; p += page) bits[p] = 0;
    }
};

PageTouch::PageTouch(uchar* bits, qsizetype bytes)
    : progress_(std::make_shared<Progress>(bits, bits ? std::max<qsizetype>(bytes, 0) : 0)) {}

PageTouch::~PageTouch() { finish(); }

void PageTouch::start() {
    if (progress_->bytes == 0) return;
    // The captured shared pointer keeps Progress alive if the PageTouch goes before the worker
    // runs.
    workerPool().start([progress = progress_] {
        while (progress->steps.step([&](int64_t i) { progress->touch(i); })) {
        }
    });
}

void PageTouch::finish() {
    Progress& p = *progress_;
    p.steps.finish([&p](int64_t i) { p.touch(i); });
}

}  // namespace corvane

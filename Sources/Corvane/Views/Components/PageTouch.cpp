#include "Corvane/Views/Components/PageTouch.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace corvane {

namespace {
constexpr qsizetype page = 4096;
constexpr qsizetype stretch = 64 * page;
}  // namespace

struct PageTouch::Progress {
    uchar* bits;
    qsizetype bytes;
    std::atomic<qsizetype> next{0};
    // Stretches being touched; counted before one is claimed, so `finish` never misses one.
    std::atomic<int> busy{0};
    std::mutex mutex;
    std::condition_variable idle;

    // Touches one stretch; false once none is left.
    bool step() {
        busy.fetch_add(1);
        const qsizetype at = next.fetch_add(stretch);
        const bool left = at < bytes;
        if (left)
            for (qsizetype p = at, end = std::min(at + stretch, bytes); p < end; p += page) bits[p] = 0;
        if (busy.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex);
            idle.notify_all();
        }
        return left;
    }
};

PageTouch::PageTouch(uchar* bits, qsizetype bytes) : progress_(std::make_shared<Progress>()) {
    progress_->bits = bits;
    progress_->bytes = bits ? std::max<qsizetype>(bytes, 0) : 0;
}

PageTouch::~PageTouch() { finish(); }

void PageTouch::start() {
    if (progress_->bytes == 0) return;
    QThreadPool::globalInstance()->start([progress = progress_] {
        while (progress->step()) {
        }
    });
}

void PageTouch::finish() {
    Progress& p = *progress_;
    while (p.step()) {
    }
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&p] { return p.busy.load() == 0; });
}

}  // namespace corvane

#include "Corvane/Views/Components/PictureBatch.h"

#include "Corvane/Theme/WorkerPool.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace corvane {

void PictureBatch::add(Paint::CachedPicture& picture, QSizeF size, size_t key, double scale,
                       std::function<void(QPainter&)> paint, double bleed) {
    if (picture.stale(size, key, scale, bleed)) jobs_.push_back({&picture, size, key, scale, bleed, std::move(paint)});
}

namespace {
// Shared with the workers, which may start after the batch returned.
template <class Job>
struct Shared {
    std::vector<Job> jobs;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;

    void work() {
        size_t mine = 0;
        for (size_t i; (i = next.fetch_add(1)) < jobs.size(); ++mine) {
            Job& j = jobs[i];
            j.picture->render(j.size, j.key, j.scale, j.paint, j.bleed);
        }
        if (mine == 0) return;
        std::lock_guard<std::mutex> held(lock);
        done += mine;
        if (done == jobs.size()) finished.notify_all();
    }
};
}  // namespace

void PictureBatch::run(int threads) {
    if (jobs_.empty()) return;
    auto shared = std::make_shared<Shared<Job>>();
    shared->jobs = std::move(jobs_);
    jobs_.clear();
    QThreadPool& pool = workerPool();
    const int total = threads > 0 ? threads : pool.maxThreadCount();
    const int helpers = std::min(total - 1, int(shared->jobs.size()) - 1);
    for (int i = 0; i < helpers; ++i) pool.start([shared] { shared->work(); });
    shared->work();
    std::unique_lock<std::mutex> held(shared->lock);
    shared->finished.wait(held, [&] { return shared->done == shared->jobs.size(); });
}

}  // namespace corvane

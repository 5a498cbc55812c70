/*
 * Collects the stale pictures of a frame and renders them together, on the calling thread alone or
 * shared with the foreground workers.
 */
#include "Corvane/Views/Components/PictureBatch.h"

#include "Ludrel/Index/WorkerPool.h"

namespace corvane {

void PictureBatch::add(Paint::CachedPicture& picture, QSizeF size, size_t key, double scale,
                       std::function<void(QPainter&)> paint, double bleed) {
    if (picture.stale(size, key, scale, bleed)) jobs_.push_back({&picture, size, key, scale, bleed, std::move(paint)});
}

void PictureBatch::run(bool alone) {
    // Moved to a local first, so the batch is empty during rendering and the jobs outlive the
    // workers' use of them.
    std::vector<Job> jobs = std::move(jobs_);
    jobs_.clear();
    const auto render = [&](size_t i) { jobs[i].picture->render(jobs[i].size, jobs[i].key, jobs[i].scale, jobs[i].paint, jobs[i].bleed); };
    if (alone) {
        for (size_t i = 0; i < jobs.size(); ++i) render(i);
        return;
    }
    ludrel::WorkerPool::forEachIndex(jobs.size(), 1, render, ludrel::WorkerPool::foreground());
}

}  // namespace corvane

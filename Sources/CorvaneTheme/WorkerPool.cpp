#include "CorvaneTheme/WorkerPool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace corvane {

QThreadPool& workerPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // never destroyed: workers may still finish while statics go at exit
        p->setObjectName(QStringLiteral("Tovarin workers"));
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

}  // namespace corvane

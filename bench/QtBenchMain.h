#pragma once
// The application object of the widget benchmarks lives in main: made before the first benchmark and
// destroyed after the last, once what the benchmarks keep between runs (kept<T>) has gone. A
// function-local static application was destroyed at exit after the widgets and Qt's own statics it
// depends on, and the process ended in a segmentation fault.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <utility>
#include <vector>

namespace bench {

namespace detail {
inline std::vector<std::shared_ptr<void>>& keptObjects() {
    static std::vector<std::shared_ptr<void>> objects;
    return objects;
}
}  // namespace detail

// One T for the whole run, made at the first call (from `args`), destroyed by main before the
// application, newest first.
template <class T, class... Args>
T& kept(Args&&... args) {
    static T* one = [&] {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        detail::keptObjects().push_back(p);
        return p.get();
    }();
    return *one;
}

// The process's application, made by main.
inline QApplication& qtApp() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

inline int runQtBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) status = 1;
        else benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        auto& objects = detail::keptObjects();
        while (!objects.empty()) objects.pop_back();
    }
    return status;
}

}  // namespace bench

#define TOVARIN_QT_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return bench::runQtBenchmarks(argc, argv); }

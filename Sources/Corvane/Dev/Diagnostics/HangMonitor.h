#pragma once
// The run-loop side of the hang detector (Probe/DevProbe.h is the side views call): it times every
// pass of the main thread's event loop, from waking up to going back to wait, nested loops of menus and
// dialogs included. A pass longer than the threshold (CORVANE_HANG_MS, 30 ms unless that reads as a
// number) is a stall of the current step, recorded with the pass's notes and view evaluations and,
// with CORVANE_HANG_STACKS (the milliseconds after which a pass is sampled), a summary of the main
// thread's stacks. Passes while the scripted run captures its windows are not stalls. `flush` writes
// the report (stalls per step, view evaluations per step, every stall in order) to the log path and the
// raw stacks beside it (".stacks"); it rewrites both with everything gathered since the start.
//
// Started by CORVANE_HANGS=<file>. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

namespace corvane {

class LoopPasses;
class StackSampler;

class HangMonitor final : public QObject {
    Q_OBJECT
public:
    // The threshold a CORVANE_HANG_MS value gives: the value when it reads whole as a number, else 30.
    static double thresholdFrom(const char* value);

    explicit HangMonitor(double thresholdMs = 30, QObject* parent = nullptr);
    ~HangMonitor() override;

    // Arms the detector: views' counts on, every pass of the event loop timed, and stacks sampled
    // after `sampleAfterMs` when given.
    void start(const QString& logPath, std::optional<double> sampleAfterMs = std::nullopt);
    // Writes the report (and the stacks); nothing before `start`.
    void flush();

    // The pass bookkeeping, with times in seconds on StackSampler::now()'s clock.
    void passBegan(double now);
    void passEnded(double now);
    QString report() const;
    const QStringList& rawStacks() const { return rawStacks_; }

private:
    void record(double ms);

    struct Total {
        int count = 0;
        double ms = 0, worst = 0;
    };
    double threshold_;
    double busySince_ = 0;
    QString logPath_;
    QStringList lines_;
    QStringList rawStacks_;
    std::map<QString, Total> totals_;
    StackSampler* sampler_ = nullptr;
    std::unique_ptr<LoopPasses> passes_;
};

}  // namespace corvane

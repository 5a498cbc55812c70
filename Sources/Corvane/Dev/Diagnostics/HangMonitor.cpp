/*
 * Times each pass of the event loop and records the ones that exceed a threshold, with the step
 * that was running and what was evaluated. `start` connects `passBegan` and `passEnded` to the
 * loop, and a long pass goes on to `record`, which gathers totals, lines and stacks in memory.
 * `report` turns them into text, and only `flush` writes files.
 */
#include "Corvane/Dev/Diagnostics/HangMonitor.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/LoopPasses.h"
#include "Corvane/Dev/Diagnostics/ScriptStep.h"
#include "Corvane/Dev/Diagnostics/StackSampler.h"
#include "Corvane/Probe/DevProbe.h"

namespace corvane {

// Without a value, or with one that is not a number, the threshold is 30 ms.
double HangMonitor::thresholdFrom(const char* value) {
    if (!value) return 30;
    return readDecimal(QString::fromUtf8(value)).value_or(30);
}

HangMonitor::HangMonitor(double thresholdMs, QObject* parent) : QObject(parent), threshold_(thresholdMs) {}

HangMonitor::~HangMonitor() {
    // The hooks go first, so no pass can call into a half-destroyed monitor. The sampler is shared
    // and outlives this object, so its open pass is then cleared.
    passes_.reset();
    if (sampler_) sampler_->passStart = 0;
}

void HangMonitor::start(const QString& logPath, std::optional<double> sampleAfterMs) {
    logPath_ = logPath;
    HangDetector::setEnabled(true);
    if (sampleAfterMs) {
        sampler_ = &StackSampler::shared();
        sampler_->start(*sampleAfterMs);
    }
    // Created last, so the first callback already finds the sampler and the log path set.
    passes_ = std::make_unique<LoopPasses>([this] { passBegan(StackSampler::now()); },
                                           [this] { passEnded(StackSampler::now()); });
}

void HangMonitor::passBegan(double now) {
    busySince_ = now;
    if (sampler_) sampler_->passStart = now;
    HangDetector::beginPass();
}

void HangMonitor::passEnded(double now) {
    // An end without a recorded beginning is ignored, as when the monitor starts in the middle of
    // a pass.
    if (busySince_ <= 0) return;
    const double ms = (now - busySince_) * 1000;
    busySince_ = 0;
    if (sampler_) sampler_->passStart = 0;
    // Samples from a short pass or a capture are drained and dropped, so they do not turn up in
    // the next stall's stacks. A pass from 10.000 s to 10.045 s is 45 ms and is recorded at the
    // default threshold.
    if (ms > threshold_ && !DebugSnapshots::capturing()) record(ms);
    else if (sampler_) sampler_->drain();
}

void HangMonitor::record(double ms) {
    const QString step = QString::fromStdString(DebugSnapshots::stepName());
    Total& t = totals_[step];
    ++t.count;
    t.ms += ms;
    t.worst = std::max(t.worst, ms);

    std::vector<std::pair<std::string, int>> counts(HangDetector::passCounts().begin(), HangDetector::passCounts().end());
    // Largest count first; the stable sort leaves equal counts in the order they came in.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList countText;
    for (const auto& [name, n] : counts) countText << QString::fromStdString(name) + QStringLiteral("×%1").arg(n);
    QStringList notes;
    for (const QString& n : HangDetector::passNotes()) notes << n;
    lines_ << QString::asprintf("%8.1f ms  ", ms) + step + "  [" + notes.join(", ") + "]  {" + countText.join(' ') + "}";

    if (!sampler_) return;
    const auto samples = sampler_->drain();
    if (samples.empty()) return;
    lines_ << sampler_->summary(samples, 14);
    for (const auto& sample : samples) {
        QStringList frames;
        for (auto it = sample.rbegin(); it != sample.rend(); ++it) frames << sampler_->symbol(*it);
        rawStacks_ << QString::asprintf("%.1f|", ms) + step + "\t" + frames.join(';');
    }
}

QString HangMonitor::report() const {
    QString out = QString::asprintf("== stalls over %g ms by step: count, total, worst\n", threshold_);
    std::vector<std::pair<QString, Total>> rows(totals_.begin(), totals_.end());
    // Sorted by total time, not by the worst stall: three stalls of 50 ms (150) rank above a
    // single one of 120.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.ms > b.second.ms; });
    for (const auto& [step, t] : rows)
        out += QString::asprintf("%-34s %4d  %8.0f ms  %7.0f ms\n", step.toUtf8().constData(), t.count, t.ms, t.worst);
    out += "\n== view evaluations\n";
    QStringList evaluations;
    for (const auto& [key, n] : HangDetector::counters()) evaluations << QStringLiteral("%1\t").arg(n) + QString::fromStdString(key);
    out += evaluations.join('\n');
    out += "\n\n== all\n" + lines_.join('\n') + "\n";
    return out;
}

void HangMonitor::flush() {
    if (logPath_.isEmpty()) return;
    DiagnosticsFiles::writeWhole(logPath_, report().toUtf8());
    // The stacks get a file of their own beside the log, and only when a recorded stall had
    // samples.
    if (!rawStacks_.isEmpty()) DiagnosticsFiles::writeWhole(logPath_ + ".stacks", (rawStacks_.join('\n') + "\n").toUtf8());
}

}  // namespace corvane

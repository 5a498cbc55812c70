/*
 * Walks the parsed steps as a chain of single-shot timers: start leads to setUpWindow, then next
 * handles the step at at_ and either waits for its word to finish or goes to settleAndCapture,
 * which advances and calls next again. When the steps run out, end restores the window or quits.
 * startDiagnostics builds the run and the hang detector under one holder object, whose destruction
 * ends both.
 */
#include "Corvane/Dev/Diagnostics/ScriptedRun.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/HangMonitor.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"

namespace corvane {

// context_ is declared before options_, so it copies options.dir before options is moved from.
// Reordering those members would leave the shots folder empty.
ScriptedRun::ScriptedRun(AppModel& model, StatusItemController* statusItem, ScriptWords words, Options options,
                         std::function<void()> quit, std::function<void()> atEnd, QObject* parent)
    : QObject(parent),
      context_{model, statusItem, options.dir, {}, {}},
      words_(std::move(words)),
      options_(std::move(options)),
      quit_(std::move(quit)),
      atEnd_(std::move(atEnd)) {}

ScriptedRun::~ScriptedRun() = default;

void ScriptedRun::start() {
    steps_ = ScriptStep::split(options_.steps);
    DebugSnapshots::trackWindows();
    QTimer::singleShot(options_.startMs, this, [this] {
        setUpWindow();
        QTimer::singleShot(options_.setUpMs, this, [this] { next(); });
    });
}

void ScriptedRun::setUpWindow() {
    QWidget* w = DebugSnapshots::mainWindow();
    if (!w) return;
    window_ = w;
    // Saved before any change, because end builds the restored flags from this value.
    flagsBefore_ = w->windowFlags();
    Qt::WindowFlags flags = flagsBefore_ | Qt::WindowTransparentForInput;
    if (!options_.steps.contains(QLatin1String("fullscreen"))) flags |= Qt::WindowStaysOnTopHint;
    if (w->isMinimized() || w->isMaximized() || w->isFullScreen()) w->showNormal();
    // Changing the flags of a visible window hides it in Qt, so the show() below is required, not
    // just a precaution.
    w->setWindowFlags(flags);
    w->setGeometry(60, 60, 1320, 860);
    w->show();
    w->raise();
    w->activateWindow();
}

void ScriptedRun::next() {
    // An empty step list arrives here with at_ 0 and size 0, so the run ends right after the
    // window is set up.
    if (at_ >= steps_.size()) {
        end();
        return;
    }
    const ScriptStep& step = steps_[at_];
    DebugSnapshots::setStepName(step.text.toStdString());
    // A run handler takes precedence: if a word has both kinds, its apply is not tried, even when
    // run returns false.
    if (const ScriptWords::Run* run = words_.run(step.word)) {
        auto finished = std::make_shared<bool>(false);
        QPointer<ScriptedRun> self(this);
        const bool started = (*run)(step, context_, [self, finished](ScriptWords::After after) {
            // The shared flag outlives this call of next, so a second finish is ignored and cannot
            // advance at_ twice. The QPointer covers a word that finishes after the run is
            // destroyed.
            if (*finished || !self) return;
            *finished = true;
            // Always from the event loop, so a word that finishes at once does not recurse.
            QTimer::singleShot(0, self, [self, after] {
                if (!self) return;
                if (after == ScriptWords::After::settleAndCapture) self->settleAndCapture();
                else {
                    ++self->at_;
                    self->next();
                }
            });
        });
        // A started word now owns the progress of the run. Falling through as well would capture
        // and advance the same step twice.
        if (started) return;
    } else if (const ScriptWords::Apply* apply = words_.apply(step.word)) {
        (*apply)(step, context_);
    }
    settleAndCapture();
}

void ScriptedRun::settleAndCapture() {
    // at_ moves only after the capture, so the files carry the name of the step that just ran.
    // With the default times, three steps that all settle end no earlier than 3000 + 1500 + 3 *
    // 2600 = 12300 ms after start.
    QTimer::singleShot(options_.settleMs, this, [this] {
        if (options_.capture) {
            DebugSnapshots::setCapturing(true);
            DebugSnapshots::capture(steps_[at_].captureName(), options_.dir);
            DebugSnapshots::setCapturing(false);
        }
        ++at_;
        next();
    });
}

void ScriptedRun::end() {
    DebugSnapshots::setStepName("done");
    // Runs ahead of both the quit and the finished signal, so the hang report is requested before
    // anyone reacts to the end.
    if (atEnd_) atEnd_();
    if (options_.quitAtEnd) {
        DebugSnapshots::forgetTestCopy();
        Q_EMIT finished();
        if (quit_) quit_();
        return;
    }
    // Left running, the window is an ordinary one again: its level and the pointer back.
    if (window_) {
        // Visibility and geometry are read before the flags change, since that change hides the
        // window and may move it. A window that was hidden stays hidden.
        const bool visible = window_->isVisible();
        const QRect geometry = window_->geometry();
        window_->setWindowFlags(flagsBefore_ & ~(Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint));
        window_->setGeometry(geometry);
        if (visible) window_->show();
    }
    Q_EMIT finished();
}

std::unique_ptr<QObject> startDiagnostics(AppModel& model, StatusItemController* statusItem, std::function<void()> quit) {
    auto holder = std::make_unique<QObject>();
    const Switches& switches = model.appContext().switches;
    HangMonitor* hangs = nullptr;
    if (switches.hangs) {
        hangs = new HangMonitor(HangMonitor::thresholdFrom(switches.hangMs ? switches.hangMs->c_str() : nullptr),
                                holder.get());
        std::optional<double> stacks;
        if (switches.hangStacks) stacks = readDecimal(QString::fromStdString(*switches.hangStacks));
        hangs->start(QString::fromStdString(*switches.hangs), stacks);
        // Also written when the application quits on its own, without a run to ask for it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, hangs, &HangMonitor::flush);
    }
    // Without a scripted run the holder is returned only if it carries a hang detector; otherwise
    // the caller gets null.
    if (!switches.scripted()) return hangs ? std::move(holder) : nullptr;

    ScriptedRun::Options options;
    options.steps = QString::fromStdString(*switches.shots);
    options.dir = QString::fromStdString(*switches.shotsDir);
    options.capture = !switches.shotsNoCapture;
    options.quitAtEnd = switches.shotsQuit;
    QDir().mkpath(options.dir);
    DebugSnapshots::setShotsDir(options.dir);
    if (switches.shotsSkipOnboarding) model.prefs().setOnboarded(true);
    auto* run = new ScriptedRun(model, statusItem, ScriptWords::standard(), options, std::move(quit),
                                [hangs] {
                                    if (hangs) hangs->flush();
                                },
                                holder.get());
    // Set before start, and left empty without a detector, so a word must test flushHangs before
    // calling it.
    if (hangs) run->context().flushHangs = [hangs] { hangs->flush(); };
    run->start();
    return holder;
}

}  // namespace corvane

#pragma once
// A scripted run: the application walks a list of steps (CORVANE_SHOTS), capturing its windows into a
// folder (CORVANE_SHOTS_DIR) after each, and may quit at the end (CORVANE_SHOTS_QUIT). It waits 3 s,
// puts the main window at (60, 60) in 1320x860, on top and deaf to the pointer, waits 1.5 s, then runs
// each step: the step's word handles it (ScriptWords) and, unless the word says otherwise, the run
// pauses 2.6 s and captures (unless CORVANE_SHOTS_NOCAPTURE). At the end the current step is "done";
// without the quit the window gets its normal level and the pointer back.
//
// Everything runs on the main thread from the event loop; no wait blocks it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "Corvane/Dev/Diagnostics/ScriptWords.h"

class QWidget;

namespace corvane {

class ScriptedRun final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString steps;
        QString dir;
        bool capture = true;
        bool quitAtEnd = false;
        int startMs = 3000;
        int setUpMs = 1500;
        int settleMs = 2600;
    };

    // `quit` ends the application through its quit path; `atEnd` runs when the last step is over (the
    // hang detector's report), before the quit.
    ScriptedRun(AppModel& model, StatusItemController* statusItem, ScriptWords words, Options options,
                std::function<void()> quit, std::function<void()> atEnd = {}, QObject* parent = nullptr);
    ~ScriptedRun() override;

    void start();
    ScriptContext& context() { return context_; }

Q_SIGNALS:
    void finished();

private:
    void setUpWindow();
    void next();
    void settleAndCapture();
    void end();

    ScriptContext context_;
    ScriptWords words_;
    Options options_;
    std::function<void()> quit_;
    std::function<void()> atEnd_;
    std::vector<ScriptStep> steps_;
    size_t at_ = 0;
    QPointer<QWidget> window_;
    Qt::WindowFlags flagsBefore_;
};

// Starts what the model's switches ask for (the run, the hang detector); none when they ask for nothing.
std::unique_ptr<QObject> startDiagnostics(AppModel& model, StatusItemController* statusItem, std::function<void()> quit);

}  // namespace corvane

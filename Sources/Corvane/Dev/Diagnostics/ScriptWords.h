#pragma once
// The words of a scripted run, one map from word to handler. A word either acts at once (`add`: the
// run then pauses 2.6 s and captures the windows) or waits for its own end (`addRun`: it returns false
// when its conditions do not hold, and the step is then treated as an unknown word; otherwise it calls
// `finish` exactly once, saying whether the pause and capture follow). A word that is in no entry does
// nothing, and its step only pauses and captures.
//
// To add a word: write a handler over `ScriptStep` (its `arg`, `agent`, `count`, `number`) and `ScriptContext`
// (the root state, the tray item, the shots folder, background work), and register it in
// `ScriptWords::standard()` (ScriptWords.cpp) or from a function of your own called there.

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "Corvane/Dev/Diagnostics/ScriptStep.h"
#include "Ludrel/Providers/AgentProvider.h"

class QMenuBar;

namespace corvane {

class AppModel;
class StatusItemController;

// Work a step leaves running off the main thread; every thread is joined when the run is destroyed,
// before the state it was started from goes.
class ScriptWork final {
public:
    void start(std::function<void()> fn) { threads_.emplace_back(std::move(fn)); }

private:
    std::vector<std::jthread> threads_;
};

// The steady clock in seconds, for the words that time what they run.
inline double scriptSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ScriptContext {
    AppModel& model;
    StatusItemController* statusItem = nullptr;  // none in tests without a tray
    QString shotsDir;
    ScriptWork work;
    std::function<void()> flushHangs;  // writes the hang detector's report; empty when it is not armed
};

class ScriptWords final {
public:
    enum class After { settleAndCapture, next };
    using Apply = std::function<void(const ScriptStep&, ScriptContext&)>;
    using Finish = std::function<void(After)>;
    using Run = std::function<bool(const ScriptStep&, ScriptContext&, Finish)>;

    void add(const QString& word, Apply apply) { words_[word].apply = std::move(apply); }
    void addRun(const QString& word, Run run) { words_[word].run = std::move(run); }

    const Apply* apply(const QString& word) const;
    const Run* run(const QString& word) const;
    bool knows(const QString& word) const { return words_.count(word) > 0; }

    // Every word the application knows.
    static ScriptWords standard();

private:
    struct Entry {
        Apply apply;
        Run run;
    };
    std::map<QString, Entry> words_;
};

// The groups of words, each in its own file.
void addRunWords(ScriptWords& words);     // search, scroll, zoomsteps, wait
void addScreenWords(ScriptWords& words);  // screens, sessions, windows, dumps, settings, onboarding, panels
void addParseWords(ScriptWords& words);   // parsebench, parseall, parseloop
void addRealScrollWords(ScriptWords& words);  // realscroll, panelscroll (Dev/Scroll)
void addToolbarWords(ScriptWords& words); // toolbar, dashboards, live sessions, clicks, targets, overlays, menus
void addPanelWords(ScriptWords& words);   // tray panel and item, their settings, offscreen samples, sheets
void addWidgetWords(ScriptWords& words);  // widget renders and the film of the window's left strip

// The menu bar's lines of "menukeys": every item bound to Ctrl with F, K, comma, B or S, or titled
// with "Sidebar", submenus after their item with the path as prefix.
QStringList menuKeyLines(const QMenuBar* bar);
// Posts a left click at (x, y) from the top left of the main window's content; nothing without both.
void clickAt(const std::optional<double>& x, const std::optional<double>& y);

// One "parseall" line: the reader's whole read of the session and the read resumed from its cursor.
QString parseAllLine(const ludrel::AgentProvider& reader, const ludrel::SessionSummary& session,
                     const ludrel::ProviderContext& context);

}  // namespace corvane

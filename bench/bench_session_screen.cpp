// The session screen's derived lists, as its tabs make them on each keystroke or redraw:
//   BM_PromptFilter    the Prompts tab's list over 10,000 prompts of about 2 KB for one filter
//                      (target < 16 ms a keystroke)
//   BM_ArtifactLists   the Artifacts tab's lists over 500 files and 100 pages for one query (< 5 ms)
//   BM_ContextSeries   the Insights chart's series over 100,000 transcript items (< 10 ms)
// and the screen itself, offscreen, over a loaded session of 5,000 turns (20,000 items, 400 files,
// 60 pages, its digest built):
//   BM_HeaderAndCard   the screen made with its header and summary card, laid out, shown and drawn
//                      (< 100 ms; the selected tab is an empty page here, the tabs are timed below)
//   BM_TabSwitch       one tab chosen after another (Conversation, Prompts, Artifacts, Insights), each
//                      built, laid out and drawn (< 50 ms a switch)
// Both give medians and the worst run in wall time and in the GUI thread's CPU time, and the load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Corvane/Store/ArtifactList.h"
#include "Corvane/Store/ConversationState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PromptList.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/SessionDigestHooks.h"
#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionInsights.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/Session/ArtifactsTab.h"
#include "Corvane/Views/Session/InsightsTab.h"
#include "Corvane/Views/Session/PromptsTab.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"
#include "Ludrel/Usage/Pricing.h"
#include "Support/QuietScreen.h"

#include "QtBenchMain.h"
#include "BenchSmoke.h"

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;

namespace {

// Built on the first call and kept until exit, so building ten thousand texts stays out of the
// timings and references to the transcript remain valid.
const ludrel::Transcript& prompts() {
    static const ludrel::Transcript t = [] {
        ludrel::TranscriptBuilder b;
        for (int i = 0; i < 10000; ++i) {
            // Whole sentences are appended until the text reaches 2,000 characters, so each prompt
            // runs slightly over. Prompt 0 repeats a 58-character sentence 35 times, which makes
            // 2,030.
            std::string text;
            while (text.size() < 2000) text += "Please look at the importer module " + std::to_string(i) + " and its broken rows. ";
            b.add(Kind::user, text);
        }
        return b.build();
    }();
    return t;
}

void BM_PromptFilter(benchmark::State& state) {
    // The list is made once outside the loop, so a pass measures one filter change and not the
    // list's construction.
    const PromptList list(prompts());
    // Of the generated texts only number 9999 contains this phrase, so the filter has a single
    // prompt to find among ten thousand.
    for (auto _ : state) benchmark::DoNotOptimize(list.shown(QStringLiteral("module 9999 and"), false));
}
BENCHMARK(BM_PromptFilter)->Unit(benchmark::kMillisecond);

void BM_ArtifactLists(benchmark::State& state) {
    ludrel::ArtifactReport report;
    for (int i = 0; i < 500; ++i) {
        ludrel::Artifact a;
        // Numbers divisible by 3 get .md and the others .ts. The folders repeat after 40 files, so
        // file 43 lands in module3 beside file 3.
        a.path = "/home/user/src/project/module" + std::to_string(i % 40) + "/file" + std::to_string(i) + (i % 3 ? ".ts" : ".md");
        report.artifacts.push_back(a);
    }
    for (int i = 0; i < 100; ++i) {
        ludrel::HostedArtifact p;
        p.id = std::to_string(i);
        p.url = "https://claude.ai/public/artifacts/" + std::to_string(i);
        p.title = "Report " + std::to_string(i);
        // Each page names every fifth file as its source. The last index is 99 * 5 = 495, inside
        // the 500 files, so raising the page count above 100 needs more files too.
        p.source = report.artifacts[size_t(i * 5)].path;
        report.hosted.push_back(p);
    }
    ArtifactList::Filters filters;
    // As a substring this fits module3 and module30 to module39, which is 13 + 10 * 12 = 133 of
    // the 500 paths, so the lists are neither empty nor complete.
    filters.query = QStringLiteral("module3");
    for (auto _ : state) benchmark::DoNotOptimize(ArtifactList::lists(report, filters));
}
BENCHMARK(BM_ArtifactLists)->Unit(benchmark::kMillisecond);

void BM_ContextSeries(benchmark::State& state) {
    ludrel::TranscriptBuilder b;
    // Tool results and replies alternate one second apart, and every item carries token usage
    // whose first figure is its index, so no two neighbours have equal usage.
    for (int i = 0; i < 100000; ++i)
        b.add(i % 2 ? Kind::assistant : Kind::toolResult, "x", {.at = 1'750'000'000.0 + i, .tokens = ludrel::TokenUsage{i, 10, 1000, 0, 0}});
    const ludrel::Transcript t = b.build();
    for (auto _ : state) benchmark::DoNotOptimize(SessionInsights::contextSeries(t));
}
BENCHMARK(BM_ContextSeries)->Unit(benchmark::kMillisecond);

// ---- the screen ----

// Thread CPU time in ms: wall time on a loaded machine also counts the time other processes ran.
double cpuMs() {
    timespec t{};
    // This clock counts the calling thread only, so work done on another thread does not show. One
    // reading means little alone; callers subtract two taken on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Work for workers runs at once; timers and posts wait for `drain`, so the document is loaded before
// anything is timed.
class InlineScheduler final : public Scheduler {
public:
    // Wall time stands still, 10,000 seconds after the big session's updatedAt, so texts that
    // depend on the session's age come out the same in each run.
    double now() const override { return 1'750'000'000.0; }
    double uptime() const override { return clock_; }
    // The delay is ignored: a timer joins the same queue as posted work and runs in the order it
    // was queued, not by its due time.
    TimerHandle after(double, std::function<void()> fn) override {
        auto token = std::make_shared<TimerToken>();
        queue_.push_back([token, fn = std::move(fn)] {
            // Cancellation is checked when the entry is reached, not when it is queued, so a timer
            // cancelled in between stays in the queue but does nothing.
            if (!token->cancelled()) fn();
        });
        return token;
    }
    void post(std::function<void()> fn) override { queue_.push_back(std::move(fn)); }
    // The work has finished when this returns, on the caller's own thread, so its CPU time is
    // counted by cpuMs.
    void background(std::function<void()> work) override { work(); }
    bool appActive() const override { return true; }
    void drain() {
        // Callbacks may queue more callbacks, and a timer that rearms itself would never leave the
        // queue empty. The guard ends the loop after 10,000 of them and leaves the rest queued.
        for (int guard = 0; !queue_.empty() && guard < 10000; ++guard) {
            // The entry is taken off the queue before it runs, so a callback that queues work or
            // drains again cannot meet itself at the front.
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            fn();
            // Uptime moves on by 60 per callback, since no real waiting happens: after three
            // callbacks it reads 1180.
            clock_ += 60;
        }
    }

private:
    std::deque<std::function<void()>> queue_;
    double clock_ = 1000;
};

// The summary is filled in by hand, not derived from the transcript. Its prompt, message, tool
// call, model, file and page counts agree with bigTranscript and bigReport, so a change of size
// there has to be repeated here.
ludrel::SessionSummary bigSession() {
    ludrel::SessionSummary s(ludrel::AgentID::claude, "big", ludrel::StorageRef::file("/tmp/big.jsonl"));
    s.createdAt = 1'749'900'000.0;
    s.updatedAt = 1'749'990'000.0;
    s.firstPrompt = "Rework the importer so broken rows are skipped and reported";
    s.resolveTitle();
    s.cwd = "/home/user/src/importer";
    s.gitBranch = "fix/broken-rows";
    s.source = "Terminal";
    s.promptCount = 5000;
    s.messageCount = 10000;
    s.toolCallCount = 5000;
    s.toolErrorCount = 40;
    s.requests = 5000;
    s.activeMs = 36'000'000;
    s.artifactCount = 400;
    s.publishedCount = 60;
    s.toolCounts = {{"Read", 2000}, {"Edit", 1500}, {"Bash", 1000}, {"Grep", 500}};
    s.models = {{"claude-sonnet-4-5", 4000}, {"claude-haiku-4-5", 1000}};
    s.tokens = ludrel::TokenUsage{5'000'000, 2'000'000, 400'000'000, 9'000'000, 100'000};
    return s;
}

// 5,000 turns: a prompt, a reply with tokens, a tool call and its result.
ludrel::Transcript bigTranscript() {
    ludrel::TranscriptBuilder b;
    // Starts at the summary's createdAt. With 18 seconds a turn, 5,000 turns span 90,000 seconds,
    // which is exactly the distance to its updatedAt.
    double at = 1'749'900'000.0;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        b.add(Kind::user, "Please look at **issue " + n + "** in the importer and fix the `parser` for its broken rows.", {.at = at});
        // The reply has a list and inline code, so drawing it involves Markdown and not just plain
        // text. Every fifth turn uses the second model, giving the 4,000 to 1,000 split of the
        // summary.
        b.add(Kind::assistant, "I'll check the parser (" + n + ").\n\n- read the log\n- build rows\n\nThen run `make test`.",
              {.at = at + 5, .model = i % 5 ? "claude-sonnet-4-5" : "claude-haiku-4-5",
               .tokens = ludrel::TokenUsage{1000 + i, 400, 80'000 + 10 * i, 1800, 0}});
        // The turn number serves as the call's ID and is repeated on the result below. That pairs
        // the two, so it has to differ from turn to turn.
        b.add(Kind::toolCall, "", {.at = at + 6, .toolName = i % 2 ? "Edit" : "Bash", .toolCallID = n, .toolInput = "make test"});
        b.add(Kind::toolResult, "ok: 42 tests passed", {.at = at + 9, .toolCallID = n});
        at += 18;
    }
    return b.build();
}

ludrel::ArtifactReport bigReport() {
    std::vector<ludrel::Artifact> files;
    for (int i = 0; i < 400; ++i) {
        ludrel::Artifact a;
        a.path = "/home/user/src/importer/module" + std::to_string(i % 30) + "/file" + std::to_string(i) + (i % 3 ? ".py" : ".md");
        a.edits = 1 + i % 4;
        // The total follows the edit count, from 1 to 4, while each file carries the text of one
        // hunk only.
        a.totalHunks = a.edits;
        a.linesAdded = 10 + i % 40;
        a.linesRemoved = i % 9;
        a.hunks = {{"for row in rows:\n    load(row)", "for row in rows:\n    try:\n        load(row)\n    except BadRow as e:\n        bad.append(e)",
                    false, false}};
        files.push_back(std::move(a));
    }
    std::vector<ludrel::HostedArtifact> pages;
    for (int i = 0; i < 60; ++i) {
        ludrel::HostedArtifact p;
        p.id = std::to_string(i);
        p.url = "https://claude.ai/public/artifacts/" + std::to_string(i);
        p.title = "Report " + std::to_string(i);
        // The path is copied while the files are still in place; the return statement moves them
        // away. The highest index is 59 * 5 = 295, within the 400 files.
        p.source = files[size_t(i * 5)].path;
        pages.push_back(std::move(p));
    }
    return ludrel::ArtifactReport(std::move(files), {}, std::move(pages));
}

// The screen's model over a document that has read the whole session and built its digest.
class BenchScreen final : public corvane::testing::QuietScreen {
public:
    InlineScheduler clock;
    QTemporaryDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above prefs,
    // which puts its file in that temporary folder.
    Preferences prefs{dir.path() + "/prefs.ini", false};
    ludrel::PricingTable pricing;

    // The parse and artifact callbacks keep references to both arguments, so these must outlive
    // the document. The callers pass function-level statics for that reason.
    BenchScreen(const ludrel::Transcript& transcript, const ludrel::ArtifactReport& report) {
        SessionDocument::Services s;
        s.scheduler = &clock;
        s.context = [] { return ludrel::ProviderContext{}; };
        s.parse = [&transcript](const ludrel::SessionSummary&, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
            return ludrel::TranscriptRead{transcript, std::nullopt};
        };
        s.readArtifacts = [&report](const ludrel::SessionSummary&, const ludrel::ProviderContext&) { return report; };
        // Deferred work runs on the spot as well, which leaves only timers and posts for the drain
        // at the end.
        s.defer = [](const QString&, std::function<void()> work) { work(); };
        s.digest = sessionDigestHooks([](const std::vector<std::string>&, const std::string&) -> std::optional<std::string> { return std::nullopt; });
        doc = std::make_unique<SessionDocument>("claude:big", std::move(s));
        snap.session = std::make_shared<const ludrel::SessionSummary>(bigSession());
        snap.agentName = "Claude Code";
        snap.terminal = "Terminal";
        snap.resume = true;
        snap.canRename = true;
        snap.back = "Claude Code";
        snap.home = "/home/user";
        snap.now = clock.now();
        doc->activate();
        doc->load(*snap.session);
        // Runs what activating and loading the document queued. The benchmarks do not drain again,
        // so timers set while drawing stay pending and out of the figures.
        clock.drain();
    }
};

// Both screen benchmarks share this one transcript, which is built on first use.
const ludrel::Transcript& bigTranscriptOnce() {
    static const ludrel::Transcript t = bigTranscript();
    return t;
}
const ludrel::ArtifactReport& bigReportOnce() {
    static const ludrel::ArtifactReport r = bigReport();
    return r;
}

// Returns factories, not widgets: the view calls them when it needs a tab. They capture the screen
// by reference, so it has to outlive the view that holds them.
SessionScreenView::Tabs screenTabs(BenchScreen& screen, bool withTabs) {
    SessionScreenView::Tabs tabs;
    if (withTabs) {
        tabs.conversation = [](SessionScreenModel& m) {
            auto* state = new ConversationState(m.document(), nullptr, nullptr, ludrel::AgentID::claude, 0, {});
            auto* view = new ConversationView(*state);
            // The view takes the state by reference, so the state is made first and parented
            // afterwards. As a child it is deleted with the view, after the view's own destructor
            // has run.
            state->setParent(view);
            QObject::connect(state, &ConversationState::changed, view, &ConversationView::refresh);
            return static_cast<QWidget*>(view);
        };
        tabs.prompts = [](SessionScreenModel& m) { return static_cast<QWidget*>(new PromptsTab(m)); };
        tabs.artifacts = [](SessionScreenModel& m) { return static_cast<QWidget*>(new ArtifactsTab(m)); };
        tabs.insights = [&screen](SessionScreenModel& m) { return static_cast<QWidget*>(new InsightsTab(m, &screen.pricing)); };
    } else {
        auto blank = [](SessionScreenModel&) { return new QWidget; };
        tabs.conversation = tabs.prompts = tabs.artifacts = tabs.insights = blank;
    }
    // The card is the real one in both modes, so blank tabs still leave its cost in
    // BM_HeaderAndCard.
    tabs.card = [&screen](SessionScreenModel& m) {
        return new SessionSummaryCard(m, {screen.prefs, screen.clock, nullptr, &screen.pricing});
    };
    return tabs;
}

struct Runs {
    std::vector<double> wall, cpu;
    // Takes a copy because sorting would disturb the caller's order. With an even count it picks
    // the upper of the two middle values: index 20 of 40 runs. No runs give 0.
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    void report(benchmark::State& state, const std::string& prefix = {}) const {
        state.counters[prefix + "wall_ms"] = median(wall);
        state.counters[prefix + "wall_max_ms"] = worst(wall);
        state.counters[prefix + "cpu_ms"] = median(cpu);
        state.counters[prefix + "cpu_max_ms"] = worst(cpu);
    }
};

void BM_HeaderAndCard(benchmark::State& state) {
    BenchScreen screen(bigTranscriptOnce(), bigReportOnce());
    // Without a digest the screen would have less to show and the timing would look better than it
    // is, so the benchmark reports an error instead.
    if (!digestOf(screen.document())) {
        state.SkipWithError("the document built no digest");
        return;
    }
    QImage frame(1000, 820, QImage::Format_ARGB32_Premultiplied);
    {
        // One untimed screen takes the first-use costs of fonts, styles and widgets. The block
        // destroys it before the timed runs begin.
        SessionScreenView warm(screen, screenTabs(screen, false));
        warm.resize(1000, 820);
        warm.show();
        warm.render(&frame);
    }
    Runs runs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs();
        auto view = std::make_unique<SessionScreenView>(screen, screenTabs(screen, false));
        view->resize(1000, 820);
        view->show();
        view->render(&frame);
        runs.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        runs.cpu.push_back(cpuMs() - cpu0);
        // Both readings are already stored here; the pause keeps the teardown out of the library's
        // own time as well.
        state.PauseTiming();
        view.reset();
        // Objects released with deleteLater wait for an event loop, which does not turn between
        // passes. Sending these events by hand keeps old widgets from piling up over the runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    runs.report(state);
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_HeaderAndCard)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(21));

void BM_TabSwitch(benchmark::State& state) {
    BenchScreen screen(bigTranscriptOnce(), bigReportOnce());
    SessionScreenView view(screen, screenTabs(screen, true));
    view.resize(1000, 820);
    view.show();
    QImage frame(1000, 820, QImage::Format_ARGB32_Premultiplied);
    // The warm-up ends on Conversation and the timed loop begins with Prompts, so the first timed
    // pass is a real switch, as is each one after it.
    const DetailTab order[] = {DetailTab::prompts, DetailTab::artifacts, DetailTab::insights, DetailTab::conversation};
    auto choose = [&](DetailTab tab) {
        screen.selectTab(tab);
        view.refresh();
        view.render(&frame);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (DetailTab tab : order) choose(tab);  // Qt's first use of each tab's widgets
    std::map<DetailTab, Runs> byTab;
    Runs all;
    size_t next = 0;
    for (auto _ : state) {
        // Passes 0 to 3 go through the four tabs and pass 4 is back at Prompts, so 40 passes give
        // ten samples per tab.
        const DetailTab tab = order[next++ % 4];
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs();
        screen.selectTab(tab);
        view.refresh();
        view.render(&frame);
        // Both clocks are read before the samples are stored, so growing the map and vectors is
        // not counted.
        const double wall = double(timer.nsecsElapsed()) / 1e6, cpu = cpuMs() - cpu0;
        byTab[tab].wall.push_back(wall);
        byTab[tab].cpu.push_back(cpu);
        all.wall.push_back(wall);
        all.cpu.push_back(cpu);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    all.report(state);
    for (const auto& [tab, runs] : byTab) {
        // The lowercased tab title becomes the counter prefix, for example prompts_wall_ms, which
        // keeps these apart from the unprefixed totals over all tabs.
        const std::string name = detailTabTitle(tab).toLower().toStdString() + "_";
        state.counters[name + "wall_ms"] = Runs::median(runs.wall);
        state.counters[name + "wall_max_ms"] = Runs::worst(runs.wall);
        state.counters[name + "cpu_ms"] = Runs::median(runs.cpu);
        state.counters[name + "cpu_max_ms"] = Runs::worst(runs.cpu);
    }
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(40));

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()

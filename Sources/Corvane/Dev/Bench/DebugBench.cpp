/*
 * Turns a requested mode text into one delayed benchmark run, and holds the helpers the benchmarks
 * share. A request is parsed at once, but the run waits for a timer and then for the first scans
 * to be published. The mode then selects the view, conversation or tail benchmark, and the quit
 * hook is called when it returns. Everything waits in nested event loops on the calling thread,
 * while transcripts are read on a worker. The session pickers and row filter keep list order, so
 * the same list gives the same choice.
 */
#include "Corvane/Dev/Bench/DebugBench.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QEventLoop>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "Corvane/Dev/Bench/ConversationBench.h"
#include "Corvane/Dev/Bench/TailRepro.h"
#include "Corvane/Dev/Bench/ViewBench.h"
#include "Corvane/Store/AppModel.h"
#include "CorvaneTheme/Switches.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace corvane::DebugBench {

namespace {
constexpr int labelColumn = 30;
constexpr size_t viewSessionCount = 12;
constexpr size_t conversationWindow = 40;
constexpr int64_t conversationMinMessages = 9;

std::optional<ludrel::AgentID> agentNamed(const QString& text) {
    return ludrel::agentIDFromRaw(text.toStdString());
}
}  // namespace

std::optional<Mode> parseMode(const QString& text) {
    if (text.startsWith("convq:")) {
        // Empty pieces are dropped before they are counted: "convq:claude:" has two and names no
        // mode, while "convq:claude:Fix Login:x" has four and searches for "fix login".
        const QStringList pieces = text.split(':', Qt::SkipEmptyParts);
        if (pieces.size() < 3) return std::nullopt;
        const auto agent = agentNamed(pieces[1]);
        if (!agent) return std::nullopt;
        return Mode{Mode::Kind::repro, *agent, pieces[2].toLower().toStdString()};
    }
    if (text.startsWith("conv:")) {
        // An unknown agent does not return here; the whole text, prefix included, is then tried as
        // an agent name below.
        if (const auto agent = agentNamed(text.mid(5))) return Mode{Mode::Kind::conversation, *agent, {}};
    }
    if (const auto agent = agentNamed(text)) return Mode{Mode::Kind::views, *agent, {}};
    return std::nullopt;
}

double monotonicSeconds() {
    timespec t{};
    // The monotonic clock does not jump when the wall clock is set, so the difference of two
    // readings is a real duration.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Other events are handled before this returns, so the model may have changed meanwhile.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeReport(const QString& path, const QStringList& lines) {
    // The bytes go to a temporary file that replaces `path` only on commit; leaving early keeps an
    // earlier report as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    const QByteArray bytes = lines.join('\n').toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

// The samples are taken by value, so sorting leaves the caller's order alone. For an even number
// the upper of the two middle samples counts: 4, 1, 3, 2 sorts to 1, 2, 3, 4, and index 2 gives 3.
// No samples give 0 for both figures.
QString resultLine(const QString& label, std::vector<double> samplesMs) {
    std::sort(samplesMs.begin(), samplesMs.end());
    const double median = samplesMs.empty() ? 0 : samplesMs[samplesMs.size() / 2];
    const double least = samplesMs.empty() ? 0 : samplesMs.front();
    const QString column = label.left(labelColumn).leftJustified(labelColumn, ' ');
    return QString::asprintf("%s median %6.1f ms   min %6.1f ms", column.toUtf8().constData(), median, least);
}

std::optional<ludrel::Transcript> readTranscript(AppModel& model, const ludrel::SessionSummary& session) {
    const ludrel::AgentProvider* reader = model.feed().provider(session.agent());
    if (!reader) return std::nullopt;
    const ludrel::ProviderContext ctx = model.feed().providerContext();
    QFutureWatcher<std::optional<ludrel::Transcript>> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that a very quick read cannot finish unheard.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // The session and context are captured by value, so the worker does not depend on the caller's
    // references.
    watcher.setFuture(QtConcurrent::run([reader, ctx, session]() -> std::optional<ludrel::Transcript> {
        try {
            return reader->transcript(session, ctx);
        } catch (...) {
            // An exception left to escape would be carried by the future and thrown again at
            // `result()`; here it becomes a failed read.
            return std::nullopt;
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    return watcher.result();
}

std::optional<BenchConversation> readConversation(AppModel& model, const ludrel::SessionRef& session,
                                                  const QString& log) {
    std::optional<ludrel::Transcript> transcript;
    if (session) transcript = readTranscript(model, *session);
    if (!transcript) {
        writeReport(log, {"no session"});
        return std::nullopt;
    }
    ludrel::ConvRowsBuilder builder(false, true);
    builder.update(*transcript);
    return BenchConversation{std::move(*transcript), builder.rows()};
}

// The result points into `rows`, which must stay alive and unchanged while it is used.
std::vector<const ludrel::ConvRow*> keptRows(const ludrel::ConvRowList& rows) {
    using Kind = ludrel::TranscriptItem::Kind;
    std::vector<const ludrel::ConvRow*> out;
    for (const ludrel::ConvRow& r : rows)
        if (r.item.kind == Kind::user || r.item.kind == Kind::assistant || r.item.kind == Kind::system || r.item.kind == Kind::subagent)
            out.push_back(&r);
    return out;
}

std::vector<ludrel::SessionRef> viewSessions(const ludrel::SessionList& sessions) {
    std::vector<ludrel::SessionRef> out;
    // The limit counts the sessions kept, so skipped ones do not use up places and the search goes
    // on as far as needed.
    for (size_t i = 0; i < sessions.size() && out.size() < viewSessionCount; ++i) {
        const ludrel::SessionSummary& s = *sessions.ref(i);
        if (!s.isProgrammatic && !s.isEmpty()) out.push_back(sessions.ref(i));
    }
    return out;
}

ludrel::SessionRef conversationSession(const ludrel::SessionList& sessions) {
    ludrel::SessionRef best;
    // Here the window counts list positions, skipped sessions included: if 38 of the first 40 are
    // programmatic, only two are compared.
    for (size_t i = 0; i < std::min(sessions.size(), conversationWindow); ++i) {
        const ludrel::SessionSummary& s = *sessions.ref(i);
        if (s.isProgrammatic || s.messageCount < conversationMinMessages) continue;
        // Strictly greater, so with counts 5, 30, 30 the first is too short, the second is taken
        // and the third does not replace it.
        if (!best || s.messageCount > best->messageCount) best = sessions.ref(i);
    }
    return best;
}

// Only the title is lower-cased here, so `query` must come lower-cased, as `parseMode` makes it.
// It is matched as one piece: "fix login" does not find "Login fix".
ludrel::SessionRef reproSession(const ludrel::SessionList& sessions, const std::string& query) {
    const QString words = QString::fromStdString(query);
    for (size_t i = 0; i < sessions.size(); ++i)
        if (QString::fromStdString(sessions.ref(i)->title).toLower().contains(words)) return sessions.ref(i);
    return nullptr;
}

void run(AppModel& model, const Mode& mode, const QString& log, const std::function<double()>& clock) {
    switch (mode.kind) {
    case Mode::Kind::views: runViews(model, mode.agent, log, clock); break;
    case Mode::Kind::conversation: runConversation(model, mode.agent, log, clock); break;
    case Mode::Kind::repro: reproTail(model, mode.agent, mode.query, log, clock); break;
    }
}

bool runIfRequested(AppModel& model, const Switches& switches, Hooks hooks) {
    if (!switches.bench || !switches.benchLog) return false;
    const QString text = QString::fromStdString(*switches.bench);
    const QString log = QString::fromStdString(*switches.benchLog);
    if (!hooks.quit) hooks.quit = [] { QCoreApplication::quit(); };
    if (!hooks.clock) hooks.clock = monotonicSeconds;
    const std::optional<Mode> mode = parseMode(text);
    if (!mode) {
        std::fprintf(stderr, "tovarin: %s=\"%s\" names no agent; quitting after %d s without a report\n", modeVariable,
                     text.toLocal8Bit().constData(), hooks.delayMs / 1000);
        std::fflush(stderr);
    }
    // The sessions measured are those the first scans published: a slow first scan is waited for.
    auto scanned = std::make_shared<bool>(false);
    QObject::connect(&model, &AppModel::bootstrapFinished, &model, [scanned] { *scanned = true; });
    // With the model as context, the timer's call is dropped if the model is destroyed first.
    QTimer::singleShot(hooks.delayMs, &model, [&model, mode, log, hooks, scanned] {
        if (mode) {
            // Waits until the scans have ended and no publishing is still scheduled, but for 2400
            // rounds of 50 ms at most, about two minutes beyond the delay; then it measures the
            // sessions that are there.
            for (int rounds = 0; rounds < 2400 && (!*scanned || model.feed().publishScheduled()); ++rounds) pause(50);
            run(model, *mode, log, hooks.clock);
        }
        // Reached without a mode too, so a mistyped agent name does not leave the application
        // running.
        hooks.quit();
    });
    return true;
}

void runIfRequested(AppModel& model) { runIfRequested(model, model.appContext().switches, {}); }

}  // namespace corvane::DebugBench

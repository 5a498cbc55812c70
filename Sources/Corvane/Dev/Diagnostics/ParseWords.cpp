// The parse benchmarks: how long each reader takes for a whole transcript and for the read that resumes
// from the cursor the whole read returned, on the user's own sessions. The reads run on a thread of
// their own with copies of the sessions and the context; only the log lines come back to the main
// thread. "parseall" doubles as a check of every reader's resuming: "same=yes" when the resumed read
// gives the items of the whole one.
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Store/AppModel.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace corvane {

namespace {

// Appends to the run's log from the main thread, if the application still runs.
void logLater(QString line) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The queued call makes this usable from the worker thread: it returns at once, and the append
    // runs when the main thread's event loop reaches it.
    QMetaObject::invokeMethod(app, [line = std::move(line)] { DebugSnapshots::appendLog(line); }, Qt::QueuedConnection);
}

}  // namespace

// One session through one reader: the "parseall" line, or the failed line when the whole read throws.
QString parseAllLine(const ludrel::AgentProvider& reader, const ludrel::SessionSummary& session,
                     const ludrel::ProviderContext& context) {
    const QString agent = q(std::string(ludrel::rawValue(session.agent())));
    ludrel::TranscriptRead full;
    const double t0 = scriptSeconds();
    try {
        // Passing no cursor asks for the whole transcript. Its cursor feeds the second read; if
        // the reader returned none, that read is a whole one too, and the line says "no-cursor" so
        // the two times are not taken for a resume.
        full = reader.transcriptResuming(session, context, std::nullopt);
    } catch (...) {
        return agent + " " + q(session.title) + ": failed";
    }
    const double t1 = scriptSeconds(), t2 = scriptSeconds();
    std::optional<ludrel::TranscriptRead> again;
    try {
        // A throw here leaves the second result empty, which is reported as "same=NO" and not as a
        // failed line.
        again = reader.transcriptResuming(session, context, full.cursor);
    } catch (...) {
    }
    const double t3 = scriptSeconds();
    // Compared after the last clock reading, so the cost of comparing the items is in neither
    // time.
    const bool same = again && again->transcript.items == full.transcript.items;
    // Sizes are in millions of bytes: 2,500,000 prints as 2.5 MB.
    return QString::asprintf("%-12s %8.1f MB %6d items  full %7.1f ms  again %7.1f ms  %s  same=%s  [%s]",
                             agent.toUtf8().constData(), double(session.sizeBytes) / 1e6, int(full.transcript.items.size()),
                             (t1 - t0) * 1000, (t3 - t2) * 1000, full.cursor ? "cursor" : "no-cursor", same ? "yes" : "NO",
                             std::string(ludrel::rawValue(session.storage.kind)).c_str());
}

void addParseWords(ScriptWords& words) {
    words.add("parsebench", [](const ScriptStep& step, ScriptContext& c) {
        const auto fragment = step.arg(0);
        if (!fragment) return;
        const ludrel::AgentID agent = ludrel::AgentID::claude;
        const ludrel::AgentProvider* reader = c.model.feed().provider(agent);
        if (!reader) return;
        const QString needle = fragment->toLower();
        std::optional<ludrel::SessionSummary> pick;
        // The match ignores case and takes the first title in the store's order, so a short
        // fragment may pick another session than the one meant.
        for (const ludrel::SessionSummary& s : c.model.feed().store(agent).sessions())
            if (q(s.title).toLower().contains(needle)) {
                pick = s;
                break;
            }
        if (!pick) return;
        // The session and the context are copied, but the reader is a bare pointer, so the
        // provider must outlive the work.
        c.work.start([reader, session = *pick, context = c.model.feed().providerContext()] {
            try {
                const double t0 = scriptSeconds();
                const ludrel::TranscriptRead full = reader->transcriptResuming(session, context, std::nullopt);
                // Both times include building the rows, unlike those of parseall, which cover
                // reading alone. The same builder takes both transcripts, so the second time is
                // that of updating existing rows.
                ludrel::ConvRowsBuilder rows(false, true);
                rows.update(full.transcript);
                const double t1 = scriptSeconds(), t2 = scriptSeconds();
                const ludrel::TranscriptRead again = reader->transcriptResuming(session, context, full.cursor);
                rows.update(again.transcript);
                const double t3 = scriptSeconds();
                logLater(QString::asprintf("parsebench %s: %d items, full %.0f ms, resumed %.1f ms", session.title.c_str(),
                                           int(full.transcript.items.size()), (t1 - t0) * 1000, (t3 - t2) * 1000));
            } catch (...) {
            }
        });
    });
    words.add("parseall", [](const ScriptStep&, ScriptContext& c) {
        std::vector<std::pair<const ludrel::AgentProvider*, ludrel::SessionSummary>> pairs;
        for (ludrel::AgentID agent : c.model.feed().installedAgents()) {
            std::vector<const ludrel::SessionSummary*> sessions;
            for (const ludrel::SessionSummary& s : c.model.feed().store(agent).sessions()) sessions.push_back(&s);
            // Sorting pointers avoids moving whole summaries. Sessions of equal size keep the
            // store's order, and the chosen ones are copied below before the work leaves the main
            // thread.
            std::stable_sort(sessions.begin(), sessions.end(), [](auto* a, auto* b) { return a->sizeBytes > b->sizeBytes; });
            const ludrel::AgentProvider* reader = c.model.feed().provider(agent);
            // At most the two largest sessions per agent; an agent with one session adds one pair,
            // and one with none adds nothing.
            for (size_t i = 0; i < std::min<size_t>(2, sessions.size()); ++i) pairs.emplace_back(reader, *sessions[i]);
        }
        c.work.start([pairs = std::move(pairs), context = c.model.feed().providerContext()] {
            QStringList lines;
            for (const auto& [reader, session] : pairs)
                if (reader) lines << parseAllLine(*reader, session, context);
            // The lines are posted together once the last session is read, so nothing appears in
            // the log while the work runs.
            logLater(lines.join('\n'));
        });
    });
    words.add("parseloop", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        const auto count = step.count(1);
        // A count below 1 is refused, which also keeps the division by the count in the log line
        // from dividing by zero.
        if (!agent || !count || *count < 1) return;
        const ludrel::AgentProvider* reader = c.model.feed().provider(*agent);
        if (!reader) return;
        const ludrel::SessionSummary* largest = nullptr;
        for (const ludrel::SessionSummary& s : c.model.feed().store(*agent).sessions())
            if (!largest || s.sizeBytes > largest->sizeBytes) largest = &s;
        if (!largest) return;
        // The marker is written before the work starts, so a sampler waiting for it also catches
        // the first whole read, which the logged time leaves out.
        DiagnosticsFiles::writeWhole(c.shotsDir + "/loop.started", QByteArray());
        c.work.start([reader, session = *largest, context = c.model.feed().providerContext(), n = *count] {
            std::optional<ludrel::TranscriptCursor> cursor;
            try {
                // Only the cursor of the whole read is kept. If that read throws, the loop is not
                // run and no line is logged.
                cursor = reader->transcriptResuming(session, context, std::nullopt).cursor;
            } catch (...) {
                return;
            }
            const double t0 = scriptSeconds();
            // The cursor is never advanced, so each round resumes from the same place and repeats
            // the same work. A round that throws still counts: 500 ms over 100 rounds is logged as
            // 5.0 ms.
            for (long long i = 0; i < n; ++i) {
                try {
                    (void)reader->transcriptResuming(session, context, cursor);
                } catch (...) {
                }
            }
            logLater(QString::asprintf("parseloop %s: %.1f ms per resumed reload", std::string(ludrel::rawValue(session.agent())).c_str(),
                                       (scriptSeconds() - t0) * 1000 / double(n)));
        });
    });
}

}  // namespace corvane

#pragma once
// Developer benchmarks run inside the application, switched on by two environment variables:
// CORVANE_BENCH names what to time and CORVANE_BENCH_LOG where the report goes. With both set the
// application starts as usual, waits 6 s (and on, while the first scans have not been published),
// runs one benchmark on the main thread and quits through its ordinary quit path.
//
// Modes, matched case-sensitively in this order:
//   "convq:<agent>:<title words>"  the transcript tail repro of the first session whose title holds
//                                  the words (lower-cased); pieces after the third are ignored
//   "conv:<agent>"                 the conversation rendering benchmark
//   "<agent>"                      the view benchmark of the agent's session list
// An agent is its exact raw name ("claude"). A mode that names no agent measures nothing, writes
// and touches no report, says so on standard error, and still quits after the wait.
//
// Every report is a list of lines written once, at its end: joined by "\n", no final line feed,
// UTF-8, replacing the file atomically; a failed write is ignored. Benchmarks never throw.
//
// Main thread only. A benchmark pauses (between samples, for a settle) in a nested event loop, so
// the application keeps scanning and painting between timed spans, never inside one.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Model/Transcript.h"

namespace corvane {

class AppModel;
struct Switches;

namespace DebugBench {

inline constexpr const char* modeVariable = "CORVANE_BENCH";
inline constexpr const char* logVariable = "CORVANE_BENCH_LOG";

struct Mode {
    enum class Kind { views, conversation, repro };
    Kind kind = Kind::views;
    ludrel::AgentID agent{};
    std::string query;  // the repro's title words, lower-cased
    bool operator==(const Mode&) const = default;
};

// The benchmark a mode text asks for; none when it names no agent.
std::optional<Mode> parseMode(const QString& text);

struct Hooks {
    int delayMs = 6000;
    // How the run ends; by default the application's ordinary quit.
    std::function<void()> quit;
    // Seconds of a monotonic clock, for the timed spans.
    std::function<double()> clock;
};

// Starts the benchmark `switches` ask for, after the delay; false (and nothing started) when either
// variable is missing. Called once, at the end of the application's launch, with the model's switches.
bool runIfRequested(AppModel& model, const Switches& switches, Hooks hooks);
void runIfRequested(AppModel& model);

// Runs one parsed mode now and writes its report to `log`.
void run(AppModel& model, const Mode& mode, const QString& log, const std::function<double()>& clock);

// ---- shared by the benchmarks ----

void writeReport(const QString& path, const QStringList& lines);
// "<label padded or cut to 30> median %6.1f ms   min %6.1f ms"; the median is the middle sample
// (the 4th of 7, the 3rd of 5). The label is counted in QString characters ("×" is one).
QString resultLine(const QString& label, std::vector<double> samplesMs);
// Lets the event loop run for `ms` milliseconds.
void pause(int ms);
double monotonicSeconds();

// The session's whole transcript read by its agent's reader on a worker while the event loop runs;
// none when the agent has no reader or the read fails.
std::optional<ludrel::Transcript> readTranscript(AppModel& model, const ludrel::SessionSummary& session);
// A benchmark's conversation: the session's transcript and its rows as the conversation screen builds
// them.
struct BenchConversation {
    ludrel::Transcript transcript;
    ludrel::ConvRowList rows;
};
// `session`'s conversation, or nothing after writing the one-line report "no session" to `log` when
// there is no session or its transcript cannot be read.
std::optional<BenchConversation> readConversation(AppModel& model, const ludrel::SessionRef& session,
                                                  const QString& log);
// The rows a conversation benchmark draws: user, assistant, system and sub-agent turns (thinking and
// tool rows dropped), in order.
std::vector<const ludrel::ConvRow*> keptRows(const ludrel::ConvRowList& rows);

// The view benchmark's sessions: the first 12 in list order that are neither programmatic nor empty.
std::vector<ludrel::SessionRef> viewSessions(const ludrel::SessionList& sessions);
// The conversation benchmark's session: among the first 40, not programmatic and of 9 messages or
// more, the one with the most messages (the earlier on a tie).
ludrel::SessionRef conversationSession(const ludrel::SessionList& sessions);
// The repro's session: the first whose lower-cased title holds `query`.
ludrel::SessionRef reproSession(const ludrel::SessionList& sessions, const std::string& query);

}  // namespace DebugBench
}  // namespace corvane

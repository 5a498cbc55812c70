// The words of AI summaries: the consent question ("aiconfirm", "aiconfirmagent"), the summary card's
// fold ("summary"), a sample brief on the open session ("aibrief") and timed summary runs of the session open on an agent's dashboard ("aiclaude",
// "aiagent", "aiondevice"), which write console lines and store nothing.
//
// A run of Claude Code's or an agent's tool sends the session through the user's own account, so it
// runs only when the user has agreed to that engine for the agent (the consent the summary card
// stores) or CORVANE_ALLOW_AI is set; otherwise the step says so and sends nothing. The on-device
// engine never asks.
#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>

#include "Corvane/Dev/Diagnostics/AIWords.h"
#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SummaryCardText.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Ludrel/Summary/AgentSummarizer.h"
#include "Ludrel/Summary/OnDeviceEngine.h"
#include "Ludrel/Summary/SessionDigest.h"
#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/Util/AppIdentity.h"

namespace corvane {

namespace {

namespace Engines = ludrel::CommandLineEngines;
using Engine = ludrel::SummaryEngine;

// The text is an argument of "%s", not the format itself, so a percent sign in an answer prints as
// it is.
void console(const QString& line) { qInfo("%s", line.toUtf8().constData()); }

// Shows the consent question over the main window, and does nothing without one. The callback
// passed last is empty, so this step itself neither starts a run nor stores consent.
void ask(const QString& who, const QString& plan) {
    QWidget* window = DebugSnapshots::mainWindow();
    if (!window) return;
    const SummaryCardText::Consent question = SummaryCardText::consent(who, plan);
    ContextMenus::centerFor(window).confirm(question.title, question.message, QStringLiteral("sparkles"),
                                            QStringLiteral("Summarize"), false, QStringLiteral("Cancel"), nullptr, [] {});
}

// What a timed run needs, copied for its thread.
struct RunInput {
    // A copy, because the pointer the feed returns is only looked up on the calling thread while
    // the run goes on elsewhere. The reader below stays a plain pointer: the run does not own it,
    // so the provider has to outlive the run.
    ludrel::SessionSummary session;
    const ludrel::AgentProvider* reader = nullptr;
    ludrel::ProviderContext context;
    std::string agentName;
};

// The session open on the agent's dashboard, with its reader; none when a piece is missing.
std::optional<RunInput> openedSessionInput(const ScriptStep& step, ScriptContext& c) {
    const auto agent = step.agent(0);
    if (!agent) return std::nullopt;
    // The last entry of the dashboard's path is the session on view, and an empty path means that
    // none is open. The check has to come before `back()`, which is undefined on an empty
    // container.
    const auto& path = c.model.dashboards().of(*agent).path();
    if (path.empty()) return std::nullopt;
    const ludrel::SessionSummary* session = c.model.feed().session(path.back());
    const ludrel::AgentProvider* reader = c.model.feed().provider(*agent);
    if (!session || !reader) return std::nullopt;
    return RunInput{*session, reader, c.model.feed().providerContext(), ludrel::defaultDescriptor(*agent).name};
}

// Turns every exception of the reader into an empty result. The callers run this inside their
// background work, where they report a missing transcript as a console line instead of letting the
// exception leave the job.
std::optional<ludrel::Transcript> readTranscript(const RunInput& in) {
    try {
        return in.reader->transcript(in.session, in.context);
    } catch (...) {
        return std::nullopt;
    }
}

// The directory handed to both command-line runs, Claude Code's and the agent's.
std::string workDir() { return ludrel::AppIdentity::supportDirectory() + "/AI"; }

}  // namespace

// The switch is tested first, so with it set the stored consent is not looked up. "aiclaude" and
// "aiagent" both call this before they start their work, each with its own engine, so consent to
// one engine does not open the other.
bool aiRunAllowed(const Switches& switches, const Preferences& prefs, Engine engine, ludrel::AgentID agent) {
    return switches.allowAI || AISummaries::confirmedIn(&prefs, engine, agent);
}

// Neighbouring string literals join into one, so the commas and not the line ends separate the
// done items. The header states the length of each text, so a change of wording here changes those
// numbers too.
ludrel::AIBrief sampleBrief() {
    return {"Build a small web dashboard for a made-up bakery that shows the day's orders, flags late "
            "deliveries in red, and lets the owner export the week's totals to a spreadsheet file with one "
            "click from the bar.",
            {"Added the orders table with sorting by time, customer and status, and a filter for today's "
             "orders only",
             "Wired the late-delivery check to the courier times and coloured each late row red in the table view",
             "Wrote the weekly export, one row per day with orders and totals too",
             "Added tests for the export's totals and for the late check at the boundaries",
             "Fixed the date picker so the week always starts on Monday, as the owner had asked for it"},
            "The dashboard runs and its tests pass, but the latest changes to the export wait for your review"};
}

void addAIWords(ScriptWords& words) {
    words.add("aiconfirm", [](const ScriptStep&, ScriptContext&) {
        ask(QStringLiteral("Claude Code"), QStringLiteral("Claude plan's usage limits"));
    });
    words.add("aiconfirmagent", [](const ScriptStep&, ScriptContext&) {
        // The plan text comes from the agent's summarizer; when there is none for this agent, no
        // question is shown.
        const auto summarizer = ludrel::AgentSummarizer::of(ludrel::AgentID::copilot);
        if (summarizer) ask(QStringLiteral("GitHub Copilot"), QString::fromStdString(summarizer->plan));
    });
    words.add("summary", [](const ScriptStep& step, ScriptContext& c) {
        // Only the argument "fold" collapses the card; any other one opens it.
        c.model.prefs().setSummaryCollapsed(step.arg(0) == QStringLiteral("fold"));
    });

    // The sample brief on the session open on the agent's dashboard, as Claude Code would write it.
    words.add("aibrief", [](const ScriptStep& step, ScriptContext& c) {
        // Needs both an open session and the summaries store; if either is missing the step passes
        // silently, unlike the timed runs, which print a line.
        const auto in = openedSessionInput(step, c);
        AISummaries* summaries = c.model.appContext().summaries;
        if (in && summaries) summaries->debugShow(in->session.id(), sampleBrief(), Engine::claude);
    });

    // Everything that reads the model happens here, before the work starts: the session is copied
    // and consent is checked. The job then reads the transcript, finds the tool, builds the
    // prompt, runs it and prints one line, whether it succeeds or fails.
    words.add("aiclaude", [](const ScriptStep& step, ScriptContext& c) {
        const auto in = openedSessionInput(step, c);
        if (!in) return console("AICLAUDE no session");
        // Comes after the session lookup because consent is kept per agent and the session names
        // the agent. It has to stay ahead of `work.start`, since the job itself asks nothing
        // before it sends the prompt.
        if (!aiRunAllowed(c.model.appContext().switches, c.model.prefs(), Engine::claude, in->session.agent()))
            return console("AICLAUDE not sent: no consent to summarize with Claude Code (CORVANE_ALLOW_AI allows it)");
        // Captures the input by value, since the job may still be running when this handler has
        // returned and its locals are gone.
        c.work.start([in = *in] {
            const auto transcript = readTranscript(in);
            // The tool is looked up only when there is a transcript, so the single test of `tool`
            // below covers both and `*transcript` is valid after it.
            const auto tool = transcript ? Engines::find("claude") : std::nullopt;
            if (!tool) return console("AICLAUDE nothing to run");
            const auto digest = ludrel::SessionDigest::build(in.session, &*transcript, nullptr, std::nullopt);
            const std::string prompt = ludrel::SummaryPrompts::briefPrompt(in.session, *transcript, digest, in.agentName, 80000);
            // Taken after the transcript is read and the prompt built, so the printed seconds
            // cover the tool's run and not the preparation.
            const double t0 = scriptSeconds();
            const auto result = Engines::runClaude(*tool, prompt, workDir(), in.agentName);
            std::string text;
            if (const auto* answer = std::get_if<Engines::ClaudeAnswer>(&result)) {
                // An answer that cannot be read as a brief still counts as a success and is
                // printed raw, which shows what the tool really said.
                const auto brief = ludrel::AIBrief::fromAnswer(answer->text);
                text = "success(" + (brief ? brief->plain() : answer->text) + ")";
            } else {
                text = "failure(" + std::get<ludrel::SummaryRunError>(result).message + ")";
            }
            // `input` counts UTF-16 units, not bytes: "é" is two bytes in the prompt but counts as
            // 1. The answer is appended after formatting, so percent signs in it are not taken for
            // format codes.
            console(QString::asprintf("AICLAUDE %.1fs input=%d ", scriptSeconds() - t0,
                                      int(QString::fromStdString(prompt).size())) +
                    QString::fromStdString(text));
        });
    });

    words.add("aiagent", [](const ScriptStep& step, ScriptContext& c) {
        const auto in = openedSessionInput(step, c);
        // An agent without a summarizer ends in the same "no session" line as a dashboard without
        // an open session.
        const auto summarizer = in ? ludrel::AgentSummarizer::of(in->session.agent()) : std::nullopt;
        if (!in || !summarizer) return console("AIAGENT no session");
        if (!aiRunAllowed(c.model.appContext().switches, c.model.prefs(), Engine::agent, in->session.agent()))
            return console("AIAGENT not sent: no consent to summarize with the agent's tool (CORVANE_ALLOW_AI allows it)");
        c.work.start([in = *in, summarizer = *summarizer] {
            const auto transcript = readTranscript(in);
            // Follows the same pattern as "aiclaude", but the program's name comes from the
            // agent's summarizer.
            const auto tool = transcript ? Engines::find(summarizer.binary) : std::nullopt;
            if (!tool) return console("AIAGENT nothing to run");
            const auto digest = ludrel::SessionDigest::build(in.session, &*transcript, nullptr, std::nullopt);
            // The prompt is passed as a function of its limit, so `fitBody` can have it built for
            // the size it settles on. The instructions are handed over separately, next to the
            // overall figure of 80000.
            const std::string body = Engines::fitBody(
                [&](int64_t limit) {
                    return ludrel::SummaryPrompts::briefPrompt(in.session, *transcript, digest, in.agentName, limit);
                },
                80000, ludrel::SummaryPrompts::briefInstructions(in.agentName));
            const double t0 = scriptSeconds();
            const auto result = Engines::runAgent(summarizer, *tool, body, workDir(), in.agentName);
            // The agent's answer already carries a parsed brief, so there is no raw text to fall
            // back on as in "aiclaude".
            const std::string text = std::holds_alternative<Engines::AgentAnswer>(result)
                                         ? "success(" + std::get<Engines::AgentAnswer>(result).brief.plain() + ")"
                                         : "failure(" + std::get<ludrel::SummaryRunError>(result).message + ")";
            console(QString::asprintf("AIAGENT %.1fs input=%d ", scriptSeconds() - t0, int(QString::fromStdString(body).size())) +
                    QString::fromStdString(text));
        });
    });

    // Has no consent check because this engine does not go through the user's account. For the
    // same reason no tool is looked up, and a transcript that cannot be read gets a message of its
    // own.
    words.add("aiondevice", [](const ScriptStep& step, ScriptContext& c) {
        const auto in = openedSessionInput(step, c);
        if (!in) return console("AIONDEVICE no session");
        c.work.start([in = *in] {
            const auto transcript = readTranscript(in);
            if (!transcript) return console("AIONDEVICE no transcript");
            const auto digest = ludrel::SessionDigest::build(in.session, &*transcript, nullptr, std::nullopt);
            const double t0 = scriptSeconds();
            const auto result = ludrel::OnDeviceEngine::run(ludrel::OnDeviceEngine::systemModel(), in.session, *transcript,
                                                            digest, in.agentName, {});
            const std::string text = std::holds_alternative<ludrel::OnDeviceEngine::Result>(result)
                                         ? "success(" + std::get<ludrel::OnDeviceEngine::Result>(result).brief.plain() + ")"
                                         : "failure(" + std::get<ludrel::SummaryRunError>(result).message + ")";
            // Prints no `input` figure, since the engine is given the session, transcript and
            // digest and no prompt is built here.
            console(QString::asprintf("AIONDEVICE %.1fs ", scriptSeconds() - t0) + QString::fromStdString(text));
        });
    });
}

}  // namespace corvane

// The in-app benchmarks' pure parts: the mode grammar, the launch switch, report lines and file,
// the timing harness under a scripted clock, session choice and the conversation and repro content.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cxxabi.h>
#include <set>
#include <typeinfo>

#include "Corvane/Dev/Bench/ConversationBench.h"
#include "Corvane/Dev/Bench/DebugBench.h"
#include "Corvane/Dev/Bench/TailRepro.h"
#include "Corvane/Dev/Bench/ViewBench.h"
#include "Corvane/Dev/Bench/ViewTiming.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Support/AppFakes.h"
#include "Support/FileText.h"

namespace debug_bench_tests {

using namespace corvane;
using namespace corvane::DebugBench;
using ludrel::AgentID;
using Kind = ludrel::TranscriptItem::Kind;

using corvane::testing::fileText;

namespace {

// Every session gets the same agent and timestamp, so the selection tests differ only in id,
// message count, the programmatic flag and what they set afterwards.
ludrel::SessionSummary session(const std::string& id, int64_t messages, bool programmatic = false) {
    ludrel::SessionSummary s = corvane::testing::makeSession(AgentID::claude, id, 1'750'000'000.0);
    s.messageCount = messages;
    s.isProgrammatic = programmatic;
    return s;
}

ludrel::TranscriptItem item(int64_t id, Kind kind, std::string text) {
    ludrel::TranscriptItem i;
    i.id = id;
    i.kind = kind;
    i.text = std::move(text);
    return i;
}

// A scripted clock: each call returns the next time.
std::function<double()> scripted(std::vector<double> times) {
    // The position is shared because std::function copies its callable: all copies advance through
    // one sequence. Past the end the last time repeats, so {100, 100.005} reads 100, 100.005,
    // 100.005 and so on. The list must hold at least one time.
    auto at = std::make_shared<size_t>(0);
    return [times = std::move(times), at] { return times[std::min((*at)++, times.size() - 1)]; };
}

class PaintCounter final : public QWidget {
public:
    // The fixed height gives the widget an area to paint; one of zero height would get no paint
    // event and the count would stay at 0.
    PaintCounter(QWidget* parent, int* paints) : QWidget(parent), paints_(paints) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent*) override {
        ++*paints_;
        QPainter(this).fillRect(rect(), Qt::red);
    }

private:
    // Borrowed from the test, so the counter has to outlive the widget.
    int* paints_;
};

}  // namespace

TEST(DebugBenchModes, ModeTextsNameTheirBenchmarkOrNothing) {
    struct Case {
        const char* text;
        std::optional<Mode> mode;
    };
    // Agent ids match exactly, in case and in spaces, while the search words are lowercased. Empty
    // fields are skipped, so "convq::codex::X" reads as convq, codex, x. A repro mode without
    // words is no mode at all.
    const Case cases[] = {
        {"claude", Mode{Mode::Kind::views, AgentID::claude, {}}},
        {"conv:claude", Mode{Mode::Kind::conversation, AgentID::claude, {}}},
        {"convq:claude:Login Flow:extra", Mode{Mode::Kind::repro, AgentID::claude, "login flow"}},
        {"convq::codex::X", Mode{Mode::Kind::repro, AgentID::codex, "x"}},
        {"convq:claude", std::nullopt},
        {"convq:nosuch:login", std::nullopt},
        {"conv:nosuch", std::nullopt},
        {"conv:", std::nullopt},
        {"CLAUDE", std::nullopt},
        {"claude ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMode(c.text), c.mode) << c.text;
}

TEST(DebugBenchLaunch, NeedsBothVariablesAndQuitsWithoutTouchingTheReportForAnUnknownAgent) {
    corvane::testing::ModelRig rig;
    AppModel& model = rig.make();
    QTemporaryDir dir;
    const QString log = dir.filePath("report.txt");
    QFile earlier(log);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    int quits = 0;
    Hooks hooks;
    hooks.delayMs = 0;
    // Counts the request to quit in place of ending the test process.
    hooks.quit = [&quits] { ++quits; };

    EXPECT_FALSE(runIfRequested(model, Switches::read({{"CORVANE_BENCH", "claude"}}), hooks));
    EXPECT_FALSE(runIfRequested(model, Switches::read({{"CORVANE_BENCH_LOG", log.toStdString()}}), hooks));
    // Lets the event loop run, so that a quit wrongly scheduled with the zero delay would be
    // counted before the check.
    QTest::qWait(20);
    EXPECT_EQ(quits, 0);

    for (const char* mode : {"CLAUDE", "conv:nosuch", "convq:claude", ""}) {
        const Switches switches = Switches::read({{"CORVANE_BENCH", mode}, {"CORVANE_BENCH_LOG", log.toStdString()}});
        // Each mode has to add exactly one quit. The call returns true even for a mode that names
        // nothing, and an empty CORVANE_BENCH still counts as given.
        const int before = quits;
        EXPECT_TRUE(runIfRequested(model, switches, hooks)) << mode;
        EXPECT_TRUE(QTest::qWaitFor([&] { return quits == before + 1; }, 5000)) << mode;
    }
    EXPECT_EQ(fileText(log), "earlier");
}

TEST(DebugBenchReport, LinesPadOrCutTheLabelToThirtyCharactersAndGiveTheMiddleSample) {
    const QString thirty = QString(29, 'a') + "×";
    struct Case {
        QString label;
        std::vector<double> samples;
        QString line;
    };
    // The samples are sorted before the middle one is taken: 5, 1, 4, 2, 3, 7, 6 gives 4.0, and
    // 12.34, 250.06, 9, 10, 11 gives 11.0, where the one slow sample does not move the result. The
    // third label has 31 characters and loses its last.
    const Case cases[] = {
        {"empty ×12", {5, 1, 4, 2, 3, 7, 6}, "empty ×12                      median    4.0 ms   min    1.0 ms"},
        {thirty, {1, 1, 1, 1, 1, 1, 1}, thirty + " median    1.0 ms   min    1.0 ms"},
        {thirty + "b", {12.34, 250.06, 9, 10, 11}, thirty + " median   11.0 ms   min    9.0 ms"},
        {"rows ×3", {3, 1, 2, 9, 8}, "rows ×3                        median    3.0 ms   min    1.0 ms"},
    };
    for (const Case& c : cases) EXPECT_EQ(resultLine(c.label, c.samples), c.line) << c.label.toStdString();
}

TEST(DebugBenchReport, WritesLinesWholeWithoutAFinalLineFeedAndIgnoresAFailedWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    // The first report is longer than the second, so text left over from a write that did not
    // truncate would show at the end.
    writeReport(path, {"one line that is long enough", "two"});
    writeReport(path, {"bench claude · 1 sessions", "x"});
    EXPECT_EQ(fileText(path), "bench claude · 1 sessions\nx");
    writeReport(dir.filePath("missing/report.txt"), {"no sessions"});
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/report.txt")));
}

TEST(ViewTiming, EverySampleMountsAndPaintsAFreshTreeTimedByTheClock) {
    // Pairs of readings around each sample: 5, 1, 4, 2, 3, 7, 6 ms.
    std::vector<double> times;
    double t = 100;
    for (double ms : {5, 1, 4, 2, 3, 7, 6}) {
        times.push_back(t);
        times.push_back(t + ms / 1000);
        // A whole second passes between pairs, so a clock read at any other moment, such as around
        // the build, would shift the pairs and give figures near 1000 ms.
        t += 1;
    }
    ViewTiming timing(Themes::of(AgentID::codex), scripted(times), {7, {420, 900}, 400, 1});
    int builds = 0, paints = 0;
    // A QPointer turns null when its widget is destroyed, so the check inside the builder proves
    // the earlier tree was deleted and not just hidden.
    QPointer<QWidget> last;
    timing.measure("painted ×1", [&](QWidget* parent) {
        EXPECT_TRUE(last.isNull()) << "the previous sample's tree is gone";
        ++builds;
        auto* w = new PaintCounter(parent, &paints);
        EXPECT_FALSE(w->isVisible()) << "built untimed, shown inside the span";
        EXPECT_EQ(&themeOf(w), &Themes::of(AgentID::codex));
        last = w;
        return w;
    });
    // The script is used up by the seven samples before, so every reading here is the last time
    // again; only the label and the layout of the line are checked.
    timing.measure("empty", [](QWidget* parent) { return new QWidget(parent); });
    EXPECT_EQ(builds, 7);
    // Exactly one paint for each sample: none would mean the span measured no drawing, and two
    // would count it double.
    EXPECT_EQ(paints, 7);
    ASSERT_EQ(timing.lines().size(), 2);
    EXPECT_EQ(timing.lines()[0], "painted ×1                     median    4.0 ms   min    1.0 ms");
    EXPECT_TRUE(timing.lines()[1].startsWith(QString("empty").leftJustified(30) + " median "));
    // Painted into its backing store only: no platform window is ever shown.
    EXPECT_TRUE(timing.host()->testAttribute(Qt::WA_DontShowOnScreen));
    EXPECT_TRUE(!timing.host()->windowHandle() || !timing.host()->windowHandle()->isVisible());
}

TEST(DebugBenchSelection, ViewSessionsAreTheFirstTwelveThatAPersonStartedAndThatHoldSomething) {
    std::vector<ludrel::SessionSummary> list;
    ludrel::SessionSummary titled = session("titled", 0);
    titled.promptCount = 0;
    titled.customTitle = "Named";
    // Makes the custom title the session's title. This session has neither prompts nor messages,
    // so the title alone is what gets it picked, unlike the untitled one below.
    titled.resolveTitle();
    list.push_back(titled);
    ludrel::SessionSummary untitled = session("untitled", 0);
    untitled.promptCount = 0;
    list.push_back(untitled);
    list.push_back(session("scripted", 5, true));
    // More than enough to pass the limit of twelve. The untitled and scripted sessions are dropped
    // before counting, which leaves "titled" and s0 to s10.
    for (int i = 0; i < 30; ++i) list.push_back(session("s" + std::to_string(i), 3));
    const auto picked = viewSessions(ludrel::SessionList(list));
    ASSERT_EQ(picked.size(), 12u);
    EXPECT_EQ(picked[0]->nativeID(), "titled");
    EXPECT_EQ(picked[1]->nativeID(), "s0");
    EXPECT_EQ(picked[11]->nativeID(), "s10");
    EXPECT_TRUE(viewSessions(ludrel::SessionList(std::vector{untitled, session("p", 4, true)})).empty());
}

TEST(DebugBenchSelection, TheConversationIsTheLargestOfTheFirstFortyAndTheEarlierOnATie) {
    std::vector<ludrel::SessionSummary> list;
    for (int i = 0; i < 40; ++i) list.push_back(session("s" + std::to_string(i), i == 7 || i == 20 ? 30 : 8));
    // The scripted session has more messages than the tied pair but is passed over. It still takes
    // one of the forty places: if it were removed before the cut, "late" would move up to the
    // fortieth place and win with its 500.
    list[3] = session("scripted", 99, true);
    list.push_back(session("late", 500));
    EXPECT_EQ(conversationSession(ludrel::SessionList(list))->nativeID(), "s7");
    list[7].messageCount = 9;
    list[20].messageCount = 9;
    EXPECT_EQ(conversationSession(ludrel::SessionList(list))->nativeID(), "s7");
    // Nine messages were still enough just above; with eight everywhere no session qualifies and
    // the result is null, although the list is not empty.
    list[7].messageCount = 8;
    list[20].messageCount = 8;
    EXPECT_EQ(conversationSession(ludrel::SessionList(list)), nullptr);
}

TEST(DebugBenchSelection, TheReproTakesTheFirstTitleHoldingTheWords) {
    ludrel::SessionSummary a = session("a", 3), b = session("b", 3), c = session("c", 3);
    a.title = "Refactor";
    b.title = "Rework the Login Flow";
    c.title = "login flow again";
    const ludrel::SessionList list(std::vector{a, b, c});
    // Both b and c hold the words, and b wins by position. Titles are compared without regard to
    // case, but the words are given in lower case, as parseMode delivers them.
    EXPECT_EQ(reproSession(list, "login flow")->nativeID(), "b");
    EXPECT_EQ(reproSession(list, "logout"), nullptr);
}

TEST(DebugBenchContent, AConversationDrawsItsFirstTwentyTurnsAndTheirCodeBlocks) {
    ludrel::Transcript transcript;
    int64_t id = 0;
    for (int i = 0; i < 35; ++i) {
        transcript.items.push_back(item(id++, Kind::thinking, "hmm"));
        // Odd turns are replies, so turn 1 is the reply that holds two fenced blocks, one with a
        // language and one without. Of the three items added in each round only this one counts as
        // a turn.
        transcript.items.push_back(item(id++, i % 2 ? Kind::assistant : Kind::user,
                                        i == 1 ? "one\n\n```swift\nlet a = 1\n```\n\n```\nplain\n```" : "turn " + std::to_string(i)));
        ludrel::TranscriptItem call = item(id++, Kind::toolCall, "ls");
        call.toolCallID = "c" + std::to_string(i);
        transcript.items.push_back(call);
    }
    transcript.items.push_back(item(id++, Kind::toolResult, "orphan"));
    ludrel::ConvRowsBuilder builder(false, true);
    builder.update(transcript);
    const ConversationContent content = conversationContent(builder.rows());
    ASSERT_EQ(content.rows.size(), 20u);
    EXPECT_EQ(content.texts.size(), 20u);
    EXPECT_EQ(content.rows.front()->item.text, "turn 0");
    // The code is kept without its fences and without the language name.
    EXPECT_EQ(content.codes, (std::vector<std::string>{"let a = 1", "plain"}));
    // The 71 is handed in by the caller and printed as it is; the transcript here has 35 × 3 + 1 =
    // 106 items.
    EXPECT_EQ(conversationHeader(AgentID::claude, 71, content), "conv claude · 71 msgs · 20 rows · code blocks 2");

    const ConversationContent none = conversationContent(ludrel::ConvRowList());
    EXPECT_EQ(conversationHeader(AgentID::codex, 9, none), "conv codex · 9 msgs · 0 rows · code blocks 0");
}

TEST(DebugBenchContent, TheReproDescribesTheLastHundredTwentyTurns) {
    std::vector<ludrel::ConvRow> rows;
    for (int64_t i = 0; i < 300; ++i) {
        ludrel::ConvRow r;
        r.id = i;
        // Every third turn is a reply and the texts are 10 to 16 characters long, well short of
        // the two long ones set below.
        r.item = item(i, i % 3 == 2 ? Kind::assistant : Kind::user, std::string(size_t(10 + i % 7), 'x'));
        rows.push_back(r);
        if (i % 50 == 0) {  // a tool row between, and twice an id used again
            ludrel::ConvRow tool;
            // The tool rows at 0 and 50 repeat the id of the turn before them, which gives the two
            // duplicates over all rows. Those at 100, 150, 200 and 250 get ids from 1100 up. The
            // tail starts at turn 180, so its own ids stay unique.
            tool.id = i < 100 ? i : 1000 + i;
            tool.item = item(tool.id, Kind::toolCall, "ls");
            rows.push_back(tool);
        }
    }
    // Two equally long turns in the tail, the earlier first; one with three blocks.
    rows[rows.size() - 40].item.text = std::string(500, 'a');
    // The two short paragraphs and their blank lines make 10 characters, and with 490 more the
    // text is 500 long, the same as the earlier turn, which has to win the tie. Turn 280 was a
    // user turn; as a reply it raises the assistants in the tail from 40 to 41.
    rows[rows.size() - 20].item.text = "one\n\ntwo\n\n" + std::string(490, 'b');
    rows[rows.size() - 20].item.kind = Kind::assistant;
    auto owner = std::make_shared<const ludrel::ConvRowList>(rows);
    // A simple splitter at blank lines takes the place of the Markdown parser, so the block counts
    // follow from the texts: one for the earlier long turn, three for the later.
    auto blocks = [](const std::string& text) {
        std::vector<ludrel::MDBlock> out;
        for (const QString& part : QString::fromStdString(text).split("\n\n")) out.push_back(ludrel::MDBlock::paragraph(part.toStdString()));
        return out;
    };
    const ReproContent c = reproContent("Long one", 777, owner, blocks);
    ASSERT_EQ(c.lines.size(), 4);
    // The six tool rows are left out of the 300. Of the 120 turns shown, 119 give one item each
    // and the three-block reply gives four, its header and three blocks: 119 + 4 = 123.
    EXPECT_EQ(c.lines[0], "session Long one items 777 rows 300 shown 120 convItems 123");
    // The header of the three-block reply and its row share the row id as scroll id only once.
    EXPECT_EQ(c.lines[1], "dup item ids: 0  dup scroll ids: 0  dup row ids(all): 2");
    EXPECT_EQ(c.lines[2], "kinds: [\"user\": 79, \"assistant\": 41]");
    EXPECT_EQ(c.lines[3], "longest row: assistant 500 chars, 1 blocks");

    const ReproContent empty = reproContent("Nothing", 0, std::make_shared<const ludrel::ConvRowList>(), blocks);
    EXPECT_EQ(empty.lines, (QStringList{"session Nothing items 0 rows 0 shown 0 convItems 0",
                                        "dup item ids: 0  dup scroll ids: 0  dup row ids(all): 0", "kinds: [:]", "longest row: -"}));
}

TEST(DebugBenchRun, AStoreWithoutSessionsGivesTheOneLineReports) {
    corvane::testing::ModelRig rig;
    AppModel& model = rig.make();
    QTemporaryDir dir;
    const QString log = dir.filePath("report.txt");
    runViews(model, AgentID::claude, log, monotonicSeconds);
    EXPECT_EQ(fileText(log), "no sessions");
    runConversation(model, AgentID::claude, log, monotonicSeconds);
    EXPECT_EQ(fileText(log), "no session");
    // The conversation run left the same text in the file, so without removing it a repro that
    // wrote nothing would pass.
    QFile::remove(log);
    reproTail(model, AgentID::claude, "login", log, monotonicSeconds);
    EXPECT_EQ(fileText(log), "no session");
    EXPECT_FALSE(QFile::exists(dir.filePath("repro-bottom.png")));
    EXPECT_EQ(viewLabels().size(), 26);
}

namespace {
// A widget's C++ type without its namespaces ("SessionCard", "QWidget").
std::string typeName(const QObject& o) {
    int status = 0;
    // typeid on the reference gives the object's dynamic type, since QObject is polymorphic. The
    // demangled text is allocated with malloc and must be freed, after it has been copied into
    // name; on failure the pointer is null and the mangled name is used instead.
    char* full = abi::__cxa_demangle(typeid(o).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && full ? full : typeid(o).name();
    std::free(full);
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}
}  // namespace

// Every variant of the view benchmark builds its own subject for every session it draws: a variant
// that stopped building it would time an empty column.
TEST(ViewBench, EachVariantBuildsItsSubjectForEverySession) {
    corvane::testing::ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    for (int i = 0; i < 3; ++i) {
        ludrel::SessionSummary s = corvane::testing::makeSession(AgentID::claude, "v" + std::to_string(i), rig.clock.wall - 600 * (i + 1), 8);
        s.cwd = "/work/project-" + std::to_string(i);
        claude.sessions.push_back(s);
    }
    AppModel& model = rig.make();
    model.start();
    // The fake clock moves only when told to; the benchmark runs after this step so that the
    // started model has its sessions loaded.
    rig.clock.advance(2);
    constexpr int n = 3;

    std::map<QString, std::map<std::string, int>> built;  // label -> type -> count under the tree
    std::map<QString, int> tips;
    ViewTiming::Options options;
    // With one sample each tree is mounted once, so the counts below are those of a single tree;
    // more samples would multiply them.
    options.samples = 1;
    options.pauseMs = 0;
    options.mounted = [&](const QString& label, const QWidget& tree) {
        // Searches the whole tree, and for QObject rather than QWidget, because a layout such as
        // FlowLayout is not a widget. For the same reason the tooltip is read only after
        // isWidgetType has confirmed the cast.
        for (const QObject* o : tree.findChildren<QObject*>()) {
            ++built[label][typeName(*o)];
            if (o->isWidgetType() && !static_cast<const QWidget*>(o)->toolTip().isEmpty()) ++tips[label];
        }
    };
    QTemporaryDir dir;
    runViews(model, AgentID::claude, dir.filePath("report.txt"), monotonicSeconds, options);
    ASSERT_EQ(fileText(dir.filePath("report.txt")).split('\n').size(), 27);

    // The number in a label is for twelve sessions, while this test draws three: "accent buttons
    // ×48" means 48 / 12 = 4 for each session, so 12 are expected here.
    const struct {
        const char* label;
        const char* type;
        int perSession;  // exactly so many of the type for each session; 0: at least one each
    } subjects[] = {
        {"empty ×12", "QWidget", 1},           {"full card ×12", "SessionCard", 1},
        {"list row ×12", "ListLine", 1},       {"chips FlowLayout ×12", "FlowLayout", 1},
        {"chips FlowLayout ×12", "Chip", 0},   {"ChipStrip ×12", "ChipStrip", 1},
        {"chips HStack ×12", "Chip", 0},       {"single Text chips ×12", "QLabel", 1},
        {"accent buttons ×48", "AccentButton", 4}, {"quiet buttons ×48", "QuietButton", 4},
        {"plain buttons ×48", "QLabel", 4},    {".help ×72", "Swatch", 6},
        {"no .help ×72", "Swatch", 6},         {".contextMenu ×12", "QMenu", 2},  // the menu and its "Open Project In"
        {".onHover+tap ×12", "HoverTapBar", 1}, {".popover ×12", "QFrame", 1},
        {"card shell ×12", "CardShell", 1},    {"labels+paths ×12", "PathLine", 2},
        {"chipB (trimmed) ×96", "TrimChip", 8}, {"chipB no stroke ×96", "TrimChip", 8},
        {"chipB no icon ×96", "TrimChip", 8},  {"chipB no bg ×96", "TrimChip", 8},
        {"Chip (current) ×96", "Chip", 8},     {"slim buttons ×48", "SlimButton", 4},
        {"slim buttons Text label ×48", "SlimButton", 4}, {"plain style buttons ×48", "QToolButton", 4},
        {"tap Text ×48", "TapText", 4},
    };
    std::set<QString> covered;
    // The table has 27 entries for 26 labels, since "chips FlowLayout ×12" is checked for its
    // layout and for its chips; the set counts it once. A misspelt label finds a count of 0 and
    // fails.
    for (const auto& s : subjects) {
        SCOPED_TRACE(std::string(s.label) + " " + s.type);
        covered.insert(s.label);
        const int count = built[s.label][s.type];
        if (s.perSession) EXPECT_EQ(count, s.perSession * n);
        else EXPECT_GE(count, n);
    }
    EXPECT_EQ(covered.size(), size_t(viewLabels().size())) << "every variant in the table";
    // The HStack variant must not fall back to the flow layout, or the two would time the same
    // thing.
    EXPECT_EQ(built["chips HStack ×12"]["FlowLayout"], 0);
    EXPECT_EQ(tips[".help ×72"], 6 * n);
    EXPECT_EQ(tips["no .help ×72"], 0);
}

// The conversation benchmark's renderings each draw their subject for every row or code block kept:
// the rows, their Markdown, their text as plain and as selectable labels, the code blocks and their
// styled text alone.
TEST(ConversationBench, EachRenderingBuildsItsSubjectForEveryRowOrBlock) {
    corvane::testing::ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    // The summary says 12 messages while the transcript draws 6 rows, so the header below shows
    // that the two numbers come from different places.
    claude.sessions.push_back(corvane::testing::makeSession(AgentID::claude, "long", rig.clock.wall - 60, 12));
    for (int64_t id = 0; id < 6; ++id)
        claude.transcriptValue.items.push_back(item(id, id % 2 ? Kind::assistant : Kind::user,
                                                    id == 3 ? "Here:\n\n```\nlet x = 1\n```\n\nand\n\n```\nlet y = 2\n```"
                                                            : "turn " + std::to_string(id)));
    claude.transcriptValue.items.push_back(item(6, Kind::thinking, "hmm"));  // not drawn
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(2);

    std::map<QString, std::map<std::string, int>> built;
    std::map<QString, int> selectable;
    ViewTiming::Options options{1, {980, 9000}, 900, 0, {}};
    options.mounted = [&](const QString& label, const QWidget& tree) {
        // Looks at direct children only: the widgets inside a row or Markdown view would otherwise
        // be counted along with the subjects themselves.
        for (const QObject* o : tree.children()) {
            ++built[label][typeName(*o)];
            if (auto* l = qobject_cast<const QLabel*>(o); l && (l->textInteractionFlags() & Qt::TextSelectableByMouse))
                ++selectable[label];
        }
    };
    QTemporaryDir dir;
    runConversation(model, AgentID::claude, dir.filePath("report.txt"), monotonicSeconds, options);
    const QString report = fileText(dir.filePath("report.txt"));
    ASSERT_TRUE(report.startsWith("conv claude · 12 msgs · 6 rows · code blocks 2\n")) << report.toStdString();
    EXPECT_EQ(built["rows ×6"]["ConvRowView"], 6);
    EXPECT_EQ(built["markdown ×6"]["MarkdownView"], 6);
    EXPECT_EQ(built["plain Text ×6"]["QLabel"], 6);
    // The plain and the selectable rendering are both QLabels, so this flag is what tells them
    // apart.
    EXPECT_EQ(selectable["plain Text ×6"], 0);
    EXPECT_EQ(built["selectable Text ×6"]["QLabel"], 6);
    EXPECT_EQ(selectable["selectable Text ×6"], 6);
    EXPECT_EQ(built["CodeBlock ×2"]["CodeBlock"], 2);
    EXPECT_EQ(built["code Text only ×2"]["MarkdownLabel"], 2);
    // Reading a label that was never mounted adds it to the map, so a renamed rendering raises
    // this count as well as failing its own check.
    EXPECT_EQ(built.size(), 6u);
}

}  // namespace debug_bench_tests

/*
 * Checks OpenHandsProvider against conversation folders written into a temporary home, following
 * the data from finding the folder, through ordering, stamping and decoding event files, to
 * session summaries, scans, live states and resume commands. conversation() writes the fixtures:
 * numbered event files plus an optional base_state.json. The functions that take one folder are
 * tested first, then the provider's scan, which hands out the same fingerprints and feeds them
 * back as a cache. File times are set by hand wherever a result depends on them, and must be set
 * after the files are written.
 */
#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"
#include "Ludrel/Providers/Kit/TesselDetailCheck.h"

namespace open_hands_tests {

using namespace ludrel;
using ludrel::testing::homeContext;
using ludrel::testing::ScopedTZ;
using ludrel::testing::TempDir;
using Kind = TesselEvent::Kind;
using Op = TesselFileOp::Op;

namespace {

// A conversation folder whose events are the given JSON texts, in order ("event-<n>.json").
std::string conversation(const TempDir& home, const std::string& id, const std::vector<std::string>& events,
                         const std::optional<std::string>& state = std::nullopt) {
    // The events folder is made even for an empty list of events, and the returned path has no
    // trailing slash, so it can be compared with a scan's source key.
    const std::string dir = home.folder(".openhands/conversations/" + id);
    home.folder(".openhands/conversations/" + id + "/events");
    for (size_t i = 0; i < events.size(); ++i)
        home.file(".openhands/conversations/" + id + "/events/event-" + std::to_string(i) + ".json", events[i]);
    // Having no state file differs from having an empty "{}": the fingerprint tells them apart,
    // and the rescan tests rely on it.
    if (state) home.file(".openhands/conversations/" + id + "/base_state.json", *state);
    return dir;
}

// Sets access and modification time alike, in whole seconds, since the cast drops any fraction. It
// works on folders too; writing a file into a folder afterwards would move the folder's time
// again.
void setMtime(const std::string& path, double seconds) {
    struct utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ::utime(path.c_str(), &times);
}

// One user message is enough to make a session, titled "fix it". Its timestamp equals 1762164000,
// the base for the times expected below.
const std::string kPrompt =
    R"({"kind":"MessageEvent","timestamp":"2025-11-03T10:00:00Z","source":"user","llm_message":{"role":"user","content":"fix it"}})";

}  // namespace

TEST(OpenHandsFolders, OverrideThenVariablesThenDefault) {
    TempDir home;
    // This folder must exist for the "~/data" case: an override that has a "conversations" folder
    // inside is taken as the data folder. "~/oh" has none and is therefore used as given.
    home.folder("data/conversations");
    struct Case {
        std::optional<std::string> override_;
        std::map<std::string, std::string> env;
        std::string expected;
    } cases[] = {
        {std::nullopt, {}, home.path() + "/.openhands/conversations"},
        {"~/data", {}, home.path() + "/data/conversations"},  // names the data folder
        {"~/oh", {}, home.path() + "/oh"},                    // names the conversations folder
        {"~", {{"OPENHANDS_CONVERSATIONS_DIR", "/srv/c"}}, home.path()},
        {std::nullopt, {{"OPENHANDS_CONVERSATIONS_DIR", "  /srv/c \n"}, {"OPENHANDS_PERSISTENCE_DIR", "/srv/oh"}}, "/srv/c"},
        {std::nullopt, {{"OPENHANDS_CONVERSATIONS_DIR", " \t"}, {"OPENHANDS_PERSISTENCE_DIR", "/srv/oh"}}, "/srv/oh/conversations"},
        {std::nullopt, {{"OPENHANDS_PERSISTENCE_DIR", "~/p"}}, home.path() + "/p/conversations"},
    };
    // The override beats both variables, and the conversations variable beats the persistence one,
    // which gets "/conversations" appended. Values are trimmed, and a blank one counts as unset,
    // so " \t" falls through to "/srv/oh/conversations".
    for (const Case& c : cases) {
        ProviderContext ctx = homeContext(home.path());
        // The environment is replaced whole, so a case with no variables really runs with none.
        ctx.env = c.env;
        if (c.override_) ctx.overrides[AgentID::openhands] = *c.override_;
        EXPECT_EQ(OpenHandsProvider::conversationsDir(ctx), c.expected) << c.override_.value_or("-");
    }
}

TEST(OpenHandsFolders, EventOrderAndFingerprint) {
    TempDir home;
    const std::string dir = home.folder("c");
    for (const char* name : {"event-10.json", "event-2.json", "event-00003-ab.json", "event-x.json", "notes.json",
                             "event-.json", "event-99999999999999999999999-z.json"})
        home.file(std::string("c/events/") + name, "{}");
    // Files sort by the number after "event-", not by name: 2, 3, 10, despite the zeros in
    // "00003". A number too long for 64 bits still ranks as a number, after the others, and names
    // without one come last in name order. "notes.json" is no event file.
    EXPECT_EQ(OpenHandsProvider::eventFiles(dir),
              (std::vector<std::string>{"event-2.json", "event-00003-ab.json", "event-10.json",
                                        "event-99999999999999999999999-z.json", "event-.json", "event-x.json"}));

    home.file("empty/events/notes.json", "{}");
    // A folder without event files has no fingerprint at all, and a scan lists no source for it.
    EXPECT_FALSE(OpenHandsProvider::fingerprint(home.path() + "/empty"));
    const auto first = OpenHandsProvider::fingerprint(dir);
    ASSERT_TRUE(first);
    // The stamp joins the number of event files, the last file's name and a mark for the state
    // file, "-" when there is none.
    EXPECT_EQ(*first, "6|event-x.json|-");
    const std::string state = home.file("c/base_state.json", "{}");
    const auto withState = OpenHandsProvider::fingerprint(dir);
    EXPECT_NE(withState, first);
    // Same content, different time: the modification time alone is enough to change the stamp.
    setMtime(state, 1.7e9);
    EXPECT_NE(OpenHandsProvider::fingerprint(dir), withState);
    home.file("c/events/event-11.json", "{}");
    // The new event-11 sorts ahead of "event-x.json", so the last name stays the same and the
    // count, now 7, is what gives the change away.
    EXPECT_TRUE(OpenHandsProvider::fingerprint(dir)->starts_with("7|event-x.json|"));
}

TEST(OpenHandsFormat, DatesAndTexts) {
    // POSIX zone strings count westward, so "-5:45" means 5 hours 45 minutes ahead of UTC, and
    // 17:45 on this wall clock is 12:00 UTC. An uneven offset keeps a result from matching by
    // chance in a common zone.
    ScopedTZ zone("LUD-5:45");
    const double noonUTC = 1762171200;  // 2025-11-03T12:00:00Z
    EXPECT_FALSE(OpenHandsProvider::date("2025-11-03T12:00:0"));  // 18 characters
    EXPECT_EQ(OpenHandsProvider::date("2025-11-03T12:00:00Z"), noonUTC);
    EXPECT_EQ(OpenHandsProvider::date("2025-11-03T14:00:00+02:00"), noonUTC);
    EXPECT_EQ(OpenHandsProvider::date("2025-11-03T17:45:00"), noonUTC);  // wall clock of the zone
    EXPECT_NEAR(*OpenHandsProvider::date("2025-11-03T17:45:00.250000"), noonUTC + 0.25, 1e-6);
    // Long enough to pass a check of the length, so this has to fail in the parsing itself.
    EXPECT_FALSE(OpenHandsProvider::date("not a time at all, really"));

    auto text = [](const char* json) {
        const auto view = JSONLine::parse(json, false);
        return OpenHandsProvider::text(view ? view->find("c") : JSONView());
    };
    EXPECT_EQ(text(R"({"c":"plain"})"), "plain");
    // Content may be a plain string or a list. In a list, strings and objects with a "text" are
    // joined by newlines, while images, numbers and text parts without text leave no blank line
    // behind.
    EXPECT_EQ(text(R"({"c":[{"type":"image_url","image_urls":["x"]},{"type":"text","text":"only this"}]})"), "only this");
    EXPECT_EQ(text(R"({"c":["one","two",{"text":"three"},{"type":"text"},7]})"), "one\ntwo\nthree");
    // An object in place of the list is not searched for text.
    EXPECT_EQ(text(R"({"c":{"text":"an object"}})"), "");
}

TEST(OpenHandsFormat, NamesAndFileOperations) {
    auto args = [](const char* json) { return *JSONText::parseObject(json); };
    // The name and the file operation are decided separately: a call can have a display name such
    // as "file_editor.edit" and still give no operation, as when the edit brings no strings or the
    // path is empty.
    struct Case {
        const char* raw;
        const char* args;
        const char* name;
        std::optional<Op> op;
        std::string path;
    } cases[] = {
        {"file_editor", R"({"command":"view","path":"a.txt"})", "file_editor.read", Op::read, "/repo/a.txt"},
        {"str_replace_editor", R"({"command":"create","path":"/x/b.py","file_text":"hi"})", "file_editor.create", Op::write, "/x/b.py"},
        {"file_editor", R"({"command":"write","path":"/x/c","content":"c"})", "file_editor.create", Op::write, "/x/c"},
        {"file_editor", R"({"command":"str_replace","path":"/x/d","old_str":"a","new_str":"b"})", "file_editor.edit", Op::edit, "/x/d"},
        {"file_editor", R"({"command":"insert","path":"/x/e","new_str":"n"})", "file_editor.edit", Op::edit, "/x/e"},
        {"file_editor", R"({"command":"edit","path":"/x/f"})", "file_editor.edit", std::nullopt, ""},
        {"file_editor", R"({"command":"undo_edit","path":"/x/g"})", "file_editor.undo_edit", std::nullopt, ""},
        {"file_editor", R"({"command":"view","path":""})", "file_editor.read", std::nullopt, ""},
        {"file_editor", R"({"command":7,"path":"/x/h"})", "file_editor", std::nullopt, ""},
        {"terminal", R"({"command":"view","path":"/x/i"})", "terminal", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const JSONObject a = args(c.args);
        // Both editor tools share the prefix "file_editor", and the verb comes from the command:
        // "view" reads, "write" counts as create, "insert" as edit. An unmapped command such as
        // "undo_edit" is appended as it is, and one that is not a string leaves the bare name.
        EXPECT_EQ(OpenHandsProvider::displayName(c.raw, a), c.name);
        // The working folder serves relative paths alone: "a.txt" becomes "/repo/a.txt", and
        // "/x/b.py" stays as it is.
        const auto op = OpenHandsProvider::fileOp(c.raw, a, std::string("/repo"));
        // This has to be an ASSERT: the lines after it dereference both optionals.
        ASSERT_EQ(op.has_value(), c.op.has_value());
        if (!op) continue;
        EXPECT_EQ(op->op, *c.op);
        EXPECT_EQ(op->path, c.path);
    }
    const auto write = OpenHandsProvider::fileOp("file_editor", args(R"({"command":"create","path":"/x","content":"c"})"), {});
    // The text of a new file is found under "content" here and under "file_text" in the table
    // above; both spellings are accepted.
    EXPECT_EQ(write->content, "c");
    const auto insert = OpenHandsProvider::fileOp("file_editor", args(R"({"command":"append","path":"/x","file_text":"t"})"), {});
    // An insertion has nothing to replace, so its hunk gets an empty old side. A str_replace
    // without "old_str" ends up in the same form.
    EXPECT_EQ(insert->hunks, (std::vector<EditPair>{{"", "t"}}));
    const auto replace = OpenHandsProvider::fileOp("file_editor", args(R"({"command":"str_replace","path":"/x","new_str":"b"})"), {});
    EXPECT_EQ(replace->hunks, (std::vector<EditPair>{{"", "b"}}));
}

TEST(OpenHandsFormat, LoadDecodesEveryKind) {
    TempDir home;
    // The position in this list is the event's number on disk and thus the order in which load()
    // sees it. Observations, rejections and errors are tied to their call by "tool_call_id", so a
    // result must come after the action it answers.
    const std::string dir = conversation(home, "c1", {
        // 0: not a user prompt by source, but by the message's role
        R"({"kind":"MessageEvent","timestamp":"2025-11-03T10:00:00Z","source":"environment","llm_message":{"role":"user","content":[{"type":"text","text":" look "}]},"llm_response_id":"r1"})",
        // 1: reasoning joined, then the words, then the call (no working folder yet: inferred from the view)
        R"({"kind":"ActionEvent","timestamp":"2025-11-03T10:00:01Z","llm_response_id":"r1","thought":[{"type":"text","text":"Reading."}],
            "thinking_blocks":[{"thinking":"one"},{"thinking":"two"}],"reasoning_content":"three",
            "tool_name":"file_editor","tool_call_id":"t1","action":{"kind":"FileEditorAction","command":"view","path":"/repo/a.txt"}})",
        R"({"kind":"ObservationEvent","tool_call_id":"t1","observation":{"content":"no such file","is_error":true}})",
        // 3: relative path against the inferred folder; its failure drops the edit
        R"({"kind":"ActionEvent","timestamp":"2025-11-03T10:00:02Z","tool_name":"str_replace_editor","tool_call_id":"t2",
            "action":{"command":"str_replace","path":"src/b.c","old_str":"x","new_str":"y"}})",
        R"({"kind":"ObservationEvent","tool_call_id":"t2","observation":{"content":[{"type":"text","text":"bad"}],"is_error":true,"metadata":{"working_dir":"/elsewhere"}}})",
        // 5: arguments from the call's text, no tool name: the call's name
        R"({"kind":"ActionEvent","timestamp":"2025-11-03T10:00:03Z","llm_response_id":"r2","action":{},"tool_call_id":"t3",
            "tool_call":{"name":"file_editor","arguments":"{\"command\":\"create\",\"path\":\"/repo/c.txt\",\"file_text\":\"new\",\"kind\":\"k\"}"}})",
        R"({"kind":"UserRejectObservation","tool_call_id":"t3","rejection_reason":"not now"})",
        // 7: no name anywhere
        R"({"kind":"ActionEvent","tool_call_id":"t4","action":{"kind":"MCPAction"}})",
        R"({"kind":"AgentErrorEvent","tool_call_id":"t4","error":"timed out"})",
        R"({"kind":"AgentErrorEvent","error":"  overloaded \n"})",
        R"({"kind":"AgentErrorEvent","error":"   "})",
        R"({"kind":"ObservationEvent","tool_call_id":"unknown","observation":{"content":"lost"}})",
        R"({"kind":"Condensation","timestamp":"2025-11-03T09:00:00Z"})",
        R"({"kind":"MessageEvent","source":"agent","llm_message":{"content":"  "}})",
        R"({"kind":"MessageEvent","timestamp":"2025-11-03T10:00:09Z","source":"agent","llm_message":{"content":"Done."}})",
        R"({"kind":"SystemPromptEvent","timestamp":"2025-11-03T10:00:10Z","llm_response_id":"r3"})",
        R"({"kind":"MessageEvent","source":"agent","llm_message":{"content":"cut sh)",
        R"([1,2])",
    }, R"({"agent":{"llm":{"model":"m-1"}},"execution_status":"finished"})");

    // The cut-off JSON and the array near the end don't fail the load: they are passed over and
    // the rest is still decoded.
    const auto c = OpenHandsProvider::load(dir);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "c1");
    EXPECT_EQ(c->model, "m-1");
    EXPECT_EQ(c->status, "finished");
    // Inferred from the first absolute path viewed, "/repo/a.txt". The "working_dir" of
    // "/elsewhere" that arrives later does not replace it, so "src/b.c" belongs to "/repo".
    EXPECT_EQ(c->cwd, "/repo");
    // The time of the last stamped event, 10:00:10, counts even though that system prompt shows up
    // in no list below.
    EXPECT_EQ(c->lastAt, 1762164010);
    // A response keeps its earliest time: "r1" occurs at 10:00:00 and 10:00:01 and stays at the
    // former. summary() needs such times to place usage that names just a response.
    EXPECT_EQ(c->responseTimes, (std::map<std::string, double>{{"r1", 1762164000}, {"r2", 1762164003}, {"r3", 1762164010}}));

    std::vector<std::pair<Kind, std::string>> kinds;
    for (const auto& e : c->events) kinds.emplace_back(e.kind, e.kind == Kind::tool ? e.toolName : e.text);
    // One action can give up to three events, in the order reasoning, words, call. Events stay in
    // file order, so the condensation stamped 09:00 is not moved to the front. An error without a
    // call becomes a system event, while blank errors, blank messages and the result of an unknown
    // call give nothing.
    EXPECT_EQ(kinds, (std::vector<std::pair<Kind, std::string>>{
                         {Kind::user, "look"},
                         {Kind::thinking, "one\n\ntwo\n\nthree"},
                         {Kind::assistant, "Reading."},
                         {Kind::tool, "file_editor.read"},
                         {Kind::tool, "file_editor.edit"},
                         {Kind::tool, "file_editor.create"},
                         {Kind::tool, "tool"},
                         {Kind::system, "overloaded"},
                         {Kind::system, "Context condensed"},
                         {Kind::assistant, "Done."},
                     }));
    // The indexes from here on follow the list above: 3 to 6 are the four tool calls.
    const TesselEvent& view = c->events[3];
    EXPECT_EQ(view.toolStatus, TesselEvent::ToolStatus::error);
    ASSERT_TRUE(view.file);  // a failed view keeps its read
    EXPECT_EQ(view.file->path, "/repo/a.txt");
    EXPECT_EQ(view.toolResult, "no such file");
    // "command" is taken out of the arguments because the display name already tells it, and
    // "kind" because it is no argument of the tool. The input text still has the command, so
    // nothing is lost for a reader.
    EXPECT_FALSE(view.toolArgs.contains("command"));
    EXPECT_FALSE(view.toolArgs.contains("kind"));
    EXPECT_NE(view.toolInput->find("\"command\": \"view\""), std::string::npos);
    EXPECT_EQ(view.model, "m-1");
    EXPECT_FALSE(c->events[4].file);  // a failed edit loses its write
    EXPECT_EQ(c->events[4].toolResult, "bad");
    const TesselEvent& created = c->events[5];
    // The reason of a rejection becomes the call's result behind a fixed prefix, and the status is
    // an error, so the file that was never created leaves no operation.
    EXPECT_EQ(created.toolResult, "Rejected: not now");
    EXPECT_EQ(created.toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_FALSE(created.file);
    EXPECT_FALSE(created.toolArgs.contains("kind"));
    // The action was empty, so these arguments come from the JSON text inside "tool_call", which
    // has to be parsed a second time.
    EXPECT_EQ(created.toolArgs.str("file_text"), "new");
    // The error names this call's id, so it lands on the call instead of becoming a system event
    // as "overloaded" did.
    EXPECT_EQ(c->events[6].toolResult, "timed out");

    // The same folder is loaded twice, in full and in summary detail, so both loads must decode
    // the same events.
    ludrel::testing::expectSummaryDetail(c->events, OpenHandsProvider::load(dir, TesselDetail::summary)->events);

    // What the files view shows: the failed view's read, no failed write.
    const ArtifactReport report = TesselRender::artifacts(c->events);
    EXPECT_TRUE(report.artifacts.empty());
}

TEST(OpenHandsFormat, EmptyAndVanishedFolders) {
    TempDir home;
    // A folder without events, or even an events folder, still loads as an empty conversation
    // named after the folder; just a missing folder gives nothing.
    const auto bare = OpenHandsProvider::load(home.folder("bare"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, "bare");
    EXPECT_TRUE(bare->events.empty());
    EXPECT_FALSE(bare->cwd || bare->model || bare->status || bare->lastAt);
    EXPECT_FALSE(OpenHandsProvider::load(home.path() + "/gone"));
}

TEST(OpenHandsSummary, UsageMetricsCostsAndStatus) {
    TempDir home;
    // The three usage rows name their model in different ways: the first on the row, the second
    // through the metrics' "model_name", the third not at all, which leaves the conversation's
    // model.
    const std::string dir = conversation(home, "s1", {
        kPrompt,
        R"({"kind":"ActionEvent","timestamp":"2025-11-03T10:00:10Z","llm_response_id":"r1","tool_name":"terminal","action":{"command":"ls"}})",
        R"({"kind":"MessageEvent","timestamp":"2025-11-03T11:00:00Z","source":"agent","llm_response_id":"r2","llm_message":{"content":"ok"}})",
    }, R"({"agent":{"llm":{"model":"conv-model"}},"workspace":{"cwd":"","path":"/srv/app"},"execution_status":"waiting_for_confirmation",
          "stats":{"usage_to_metrics":{
            "agent":{"model_name":"named","accumulated_cost":0.25,"token_usages":[
               {"prompt_tokens":100,"cache_read_tokens":30,"cache_write_tokens":10,"completion_tokens":5,"reasoning_tokens":2,"response_id":"r1","model":"own"},
               {"prompt_tokens":100,"cache_read_tokens":120,"completion_tokens":"7","response_id":"none"},
               "skipped"],
             "costs":[{"cost":"0.01","timestamp":1762164010000,"model":"own"},{"cost":0},{"cost":-1},{"cost":"cheap"},{"cost":0.5}]},
            "other":{"accumulated_cost":"0.5","token_usages":[{"prompt_tokens":1,"cache_read_tokens":-30,"completion_tokens":9223372036854775807,"reasoning_tokens":-2}]},
            "negative":{"accumulated_cost":-3},
            "odd":"not metrics"}}})");
    // Input is what remains after the cache counts: 100 - 30 - 10 = 60 for the first row. The
    // second has 120 cached of 100, so it adds 0 rather than -20. The third ignores its -30 and
    // adds 1. Output is 5 plus the "7" given as a string; the third row's huge count is dropped,
    // which also keeps the sum from overflowing.
    const auto s = OpenHandsProvider::summary(dir);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nativeID(), "s1");
    EXPECT_EQ(s->storage.kind, StorageRef::Kind::directory);
    EXPECT_EQ(s->storage.path, dir);
    // An empty "cwd" counts as missing, so the workspace's "path" is used.
    EXPECT_EQ(s->cwd, OptionalInterned("/srv/app"));
    EXPECT_EQ(s->source, OptionalInterned("CLI"));
    // A negative count, or one no call can have used, is none: it takes nothing from the input.
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 60 + 1, .output = 5 + 7, .cacheRead = 150, .cacheWrite = 10, .reasoning = 2}));
    // Requests are the usage rows that are objects; the string "skipped" is not counted.
    EXPECT_EQ(s->requests, 3);
    EXPECT_EQ(s->models, (FlatMap<Interned, int64_t>{{"own", 1}, {"named", 1}, {"conv-model", 1}}));
    ASSERT_TRUE(s->recordedCost);
    // The total is built from the accumulated costs, 0.25 plus the "0.5" given as a string; the
    // negative one is left out.
    EXPECT_DOUBLE_EQ(*s->recordedCost, 0.75);
    // r1 lands in its event's slot with the price of that time; the rest at the last event's time.
    const int32_t first = Slot::of(1762164010), last = Slot::of(1762167600);
    // The two slots are an hour apart, 10:00:10 and 11:00:00. A request without a known price
    // keeps an empty cost instead of 0, as "named" shows. The prices here add up to 0.51, not to
    // the total of 0.75, so the two figures must not be derived from each other.
    std::vector<std::tuple<int32_t, std::string, int64_t, std::optional<double>>> buckets;
    for (const auto& b : s->usage) buckets.emplace_back(b.slot, b.model, b.requests, b.recordedCost);
    EXPECT_EQ(buckets, (std::vector<std::tuple<int32_t, std::string, int64_t, std::optional<double>>>{
                           {first, "own", 1, 0.01}, {last, "conv-model", 1, 0.5}, {last, "named", 1, std::nullopt}}));
    EXPECT_EQ(s->extras.at("Status"), "waiting_for_confirmation");
    EXPECT_TRUE(s->pendingToolCall);
    // The last event is a message by the agent, but a conversation waiting for confirmation
    // doesn't count as ended on it.
    EXPECT_FALSE(s->endedOnAssistant);
    // The working folder and the identifier close the search text, parted by the corpus separator,
    // so both can be searched for.
    EXPECT_TRUE(std::string_view(s->searchText).ends_with(std::string("/srv/app") + std::string(SearchCorpus::separator) + "s1")) << std::string_view(s->searchText);
    EXPECT_EQ(s->title, "fix it");
}

TEST(OpenHandsSummary, FallbacksWithoutMetricsTimesOrSessions) {
    TempDir home;
    // Only a condensation and reasoning: no session.
    EXPECT_FALSE(OpenHandsProvider::summary(conversation(home, "quiet", {
        R"({"kind":"Condensation"})", R"({"kind":"ActionEvent","thinking_blocks":[{"thinking":"hmm"}]})"})));
    EXPECT_FALSE(OpenHandsProvider::summary(home.path() + "/gone"));

    // No times in the events: the first and last event files' times; no metrics: the builder's figures.
    const std::string dir = conversation(home, "untimed", {
        R"({"kind":"MessageEvent","source":"user","llm_message":{"content":"go"}})",
        R"({"kind":"MessageEvent","source":"agent","llm_message":{"content":"went"}})",
    }, R"({"agent":{"llm":{"model":"m"}},"execution_status":"finished"})");
    // Set after the fixture is written, because writing gives the files the current time. The two
    // are 120 seconds apart, which also bounds the active time checked below.
    setMtime(dir + "/events/event-0.json", 1.7e9);
    setMtime(dir + "/events/event-1.json", 1.7e9 + 120);
    const auto s = OpenHandsProvider::summary(dir);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->createdAt, 1.7e9);
    EXPECT_EQ(s->updatedAt, 1.7e9 + 120);
    EXPECT_LE(s->activeMs, 120000);
    // Without metrics, the one agent message counts as one request of the conversation's model,
    // and the cost stays unset instead of zero.
    EXPECT_EQ(s->requests, 1);
    EXPECT_EQ(s->models, (FlatMap<Interned, int64_t>{{"m", 1}}));
    EXPECT_FALSE(s->recordedCost);
    EXPECT_FALSE(s->pendingToolCall);
    EXPECT_TRUE(s->endedOnAssistant);
    EXPECT_EQ(s->extras.at("Status"), "finished");
    // The size is that of the two event files; the state file is not included.
    EXPECT_EQ(s->sizeBytes, int64_t(std::filesystem::file_size(dir + "/events/event-0.json") +
                                    std::filesystem::file_size(dir + "/events/event-1.json")));
}

TEST(OpenHandsProvider, ScanKeysTranscriptAndLiveStates) {
    TempDir home;
    const std::string kept = conversation(home, "abc", {kPrompt});
    conversation(home, ".hidden", {kPrompt});
    conversation(home, "quiet", {R"({"kind":"Condensation"})"});
    home.folder(".openhands/conversations/noevents");
    home.file(".openhands/conversations/noeventfiles/events/notes.json", "{}");
    home.file(".openhands/conversations/plain.json", "{}");
    const OpenHandsProvider provider;
    const ProviderContext ctx = homeContext(home.path(), 1.9e9);
    const ScanOutput out = provider.scan(ctx, {});
    std::map<std::string, size_t> sources;
    // A source's key is the path of its folder. "quiet" has events but no session and is still
    // listed, with zero summaries, so it has an entry to cache. The hidden folder, the folders
    // without event files and the loose file give no source and no error.
    for (const auto& src : out.sources) sources[src.key] = src.summaries->size();
    EXPECT_EQ(sources, (std::map<std::string, size_t>{{kept, 1}, {home.path() + "/.openhands/conversations/quiet", 0}}));
    EXPECT_TRUE(out.errors.empty());

    // Taken while the folder still exists: the calls after the removal need a summary that points
    // at a vanished folder, and they must throw rather than return an empty transcript or report.
    const SessionSummary s = *OpenHandsProvider::summary(kept);
    EXPECT_EQ(provider.transcript(s, ctx).items.size(), 1u);
    std::filesystem::remove_all(kept);
    EXPECT_THROW(provider.transcript(s, ctx), ProviderError);
    EXPECT_THROW(provider.artifacts(s, ctx), ProviderError);

    // Written 30 s ago (the events folder), waiting for confirmation: running.
    const std::string live = conversation(home, "live", {kPrompt}, R"({"execution_status":"running"})");
    setMtime(live + "/events", 1.9e9 - 30);
    setMtime(live + "/base_state.json", 1.9e9 - 4000);
    const SessionSummary ls = *OpenHandsProvider::summary(live);
    EXPECT_EQ(provider.liveStates({ls}, ctx, ProcessSnapshot()).at(ls.id()), LiveState::running);
    // The same summary is passed again with nothing changed but the file times, so liveStates()
    // has to read those from disk. With the events 4000 seconds old and the state 600, the session
    // is no longer running but waiting.
    setMtime(live + "/events", 1.9e9 - 4000);
    setMtime(live + "/base_state.json", 1.9e9 - 600);
    EXPECT_EQ(provider.liveStates({ls}, ctx, ProcessSnapshot()).at(ls.id()), LiveState::waiting);
}

// Conversations are examined in chunks on several threads, each stamped as fingerprint() stamps it:
// among many, a rescan reads exactly the ones added or changed and drops the removed one.
TEST(OpenHandsProvider, RescanAmongManyConversationsSeesEachChange) {
    TempDir home;
    // Odd numbers get a state file and even ones none, so both forms of the stamp occur among the
    // forty.
    for (int i = 0; i < 40; ++i)
        conversation(home, "c" + std::to_string(i), {kPrompt}, i % 2 ? std::optional<std::string>("{}") : std::nullopt);
    const OpenHandsProvider provider;
    const ProviderContext ctx = homeContext(home.path(), 1.9e9);
    const ScanOutput first = provider.scan(ctx, {});
    ASSERT_EQ(first.sources.size(), 40u);
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& src : first.sources) {
        // A scan has to stamp a folder exactly as fingerprint() does; a difference would make
        // unchanged conversations look changed.
        EXPECT_EQ(src.fingerprint, OpenHandsProvider::fingerprint(src.key)) << src.key;
        cache.emplace(src.key, src);
    }
    // With the cache filled from the first scan and nothing changed on disk, no conversation is
    // read again.
    EXPECT_EQ(provider.scan(ctx, cache).parsedCount, 0);

    const std::string folder = ".openhands/conversations/";
    // c5 gains an event, c8 its first state file, and c40 is new: three to read. c3 is gone, which
    // costs no read, so the sources number 40 - 1 + 1 = 40.
    home.file(folder + "c5/events/event-1.json", kPrompt);
    home.file(folder + "c8/base_state.json", "{}");
    std::filesystem::remove_all(home.path() + "/" + folder + "c3");
    conversation(home, "c40", {kPrompt});
    const ScanOutput next = provider.scan(ctx, cache);
    EXPECT_EQ(next.parsedCount, 3);
    std::set<std::string> keys;
    for (const CachedSource& src : next.sources) keys.insert(src.key);
    EXPECT_EQ(keys.size(), 40u);
    EXPECT_FALSE(keys.count(home.path() + "/" + folder + "c3"));
    EXPECT_TRUE(keys.count(home.path() + "/" + folder + "c40"));
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to a conversation's events, its state, or a folder they lie in, is seen by the next
// rescan, which then lists what a first scan lists, with the stamps fingerprint() takes by the
// folders' whole paths. Run with the stats kept and with every watch refused.
TEST(OpenHandsProvider, EveryChangeIsSeenByTheNextRescan) {
    ludrel::testing::withStatsKeptAndRefused([](WatchedStats& stats) {
        TempDir home;
        conversation(home, "c1", {kPrompt, kPrompt}, R"({"execution_status":"finished"})");
        conversation(home, "c2", {kPrompt});
        const std::string folder = ".openhands/conversations/";
        // Its paths start at the conversations folder, while those given to home.file() start at
        // the home, hence the prefix in "folder".
        ludrel::testing::FileChanges files(home.path() + "/.openhands/conversations");
        const OpenHandsProvider provider(stats);
        const ProviderContext ctx = homeContext(home.path(), 1.9e9);
        // value() throws if a folder has no fingerprint, so a source listed for such a folder
        // can't pass unnoticed.
        auto wholePathStamp = [](const std::string& key) { return OpenHandsProvider::fingerprint(key).value(); };
        const ScanOutput first = provider.scan(ctx, {});
        EXPECT_EQ(first.sources.size(), 2u);
        EXPECT_TRUE(first.errors.empty());
        // The number is how many conversations the next rescan reads. The steps build on each
        // other and can't be reordered: the replaced events folder, for one, has the old stamp
        // just because "event-2.json" was removed before. What disappears is dropped without a
        // read, hence the zeros at the end.
        const std::vector<ludrel::testing::RescanChange> changes{
            {"nothing", [] {}, 0},
            {"an event file comes", [&] { home.file(folder + "c1/events/event-2.json", kPrompt); }, 1},
            {"the state is rewritten in place", [&] { files.inPlace("c1/base_state.json", R"({"execution_status":"running"})"); }, 1},
            {"the state is replaced by a rename", [&] { files.replaced("c1/base_state.json", "{}"); }, 1},
            {"a state comes", [&] { home.file(folder + "c2/base_state.json", "{}"); }, 1},
            {"the last event file goes, and the conversation is read again", [&] { files.removed("c1/events/event-2.json"); }, 1},
            {"a conversation comes", [&] { conversation(home, "c3", {kPrompt}); }, 1},
            // The same names in it, so the same stamp: nothing to read, but its own changes are seen next.
            {"an events folder is replaced", [&] { files.folderReplaced("c1/events", "event-0.json", kPrompt); }, 0},
            {"an event file comes in the replaced folder", [&] { home.file(folder + "c1/events/event-3.json", kPrompt); }, 1},
            {"a conversation folder is replaced", [&] { files.folderReplaced("c2", "base_state.json", "{}"); }, 1},
            {"an event file comes in the replaced conversation", [&] { home.file(folder + "c2/events/event-1.json", kPrompt); }, 1},
            {"a state goes", [&] { files.removed("c2/base_state.json"); }, 1},
            {"an events folder goes", [&] { files.removed("c3/events"); }, 0},
            {"a conversation goes", [&] { files.removed("c1"); }, 0},
        };
        const ScanOutput last = ludrel::testing::expectEveryChangeSeen(provider, ctx, first, changes, wholePathStamp);
        // c3 lost its events folder and c1 was removed whole, so neither is listed any more.
        EXPECT_EQ(last.sources.size(), 1u);  // c2
    });
}

TEST(OpenHandsProvider, DetectsFolderOrProgram) {
    TempDir home;
    const OpenHandsProvider provider;
    EXPECT_FALSE(provider.detect(homeContext(home.path())).isInstalled);
    // The program alone makes the provider installed, but there are no data paths until the
    // conversations folder exists.
    home.file(".local/bin/openhands", "#!/bin/sh\n");
    auto withProgram = provider.detect(homeContext(home.path()));
    EXPECT_TRUE(withProgram.isInstalled);
    EXPECT_TRUE(withProgram.dataPaths.empty());
    home.folder(".openhands/conversations");
    EXPECT_EQ(provider.detect(homeContext(home.path())).dataPaths,
              (std::vector<std::string>{home.path() + "/.openhands/conversations"}));
    EXPECT_EQ(provider.watchPaths(homeContext(home.path())),
              (std::vector<std::string>{home.path() + "/.openhands/conversations"}));
}

TEST(OpenHandsProvider, ResumeCommands) {
    // This is the process's own home, not a temporary one. Nothing is written there, since
    // resumeCommand() is checked on summaries whose folders need not exist.
    const std::string home = PathDisplay::home();
    struct Case {
        std::string folder;
        std::string id;
        std::optional<std::string> cwd;
        std::optional<std::string> expected;
    } cases[] = {
        {home + "/.openhands/conversations", "c0ffee12", "/work/My Project", "cd '/work/My Project' && openhands --resume c0ffee12"},
        {home + "/.openhands/conversations", "c0ffee12", std::nullopt, "openhands --resume c0ffee12"},
        {home + "/.openhands/conversations", "it's", std::nullopt, "openhands --resume 'it'\"'\"'s'"},
        // Always a command: an identifier that could pass for an option is the option's value after "=".
        {home + "/.openhands/conversations", "-rf", std::nullopt, "openhands --resume=-rf"},
        {home + "/.openhands/conversations", "-x;y", "/w", "cd /w && openhands --resume='-x;y'"},
        // A folder from an override or a variable adds no variable to the command.
        {"/srv/oh data/conversations", "abc", std::nullopt, "openhands --resume abc"},
        {"/srv/convs", "abc", "/w", "cd /w && openhands --resume abc"},
    };
    const OpenHandsProvider provider;
    for (const Case& c : cases) {
        // The folder goes into the storage path and the identifier is given on its own, so the
        // cases can show that the command depends on the identifier and the working folder but not
        // on where the conversation is stored.
        SessionSummary s(AgentID::openhands, c.id, StorageRef{StorageRef::Kind::directory, c.folder + "/" + c.id, {}, std::nullopt});
        if (c.cwd) s.cwd = *c.cwd;
        // Values are quoted just when the shell needs it: "/w" stays bare, "/work/My Project" is
        // quoted for its blank. A single quote can't stand inside single quotes, so "it's" is
        // closed, given a quote in double quotes, and opened again.
        EXPECT_EQ(provider.resumeCommand(s), c.expected) << c.id;
    }
}

}  // namespace open_hands_tests

/*
 * Checks how a model name becomes a price, how tokens and recorded costs become a session's cost,
 * and how downloaded prices enter a table, reach disk and leave again. Most tests build a
 * PricingTable from one small set of rows and ask it for names that need trimming, shortening or
 * an alias before a row matches. Results of look-ups are remembered, misses included, so tests ask
 * for a name before a change and again after it. The refresh tests use a temporary folder and
 * follow a fixed order: failed or empty downloads first, then a good one, then a second table that
 * reads the saved file.
 */
#include "Ludrel/Usage/Pricing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <thread>

#include "Ludrel/Usage/PriceFile.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/TestSupport.h"

namespace pricing_tests {

using namespace ludrel;

namespace {

// The rows the examples below price against (per million tokens).
PricingTable::Rows tellingRows() {
    // Eleven rows that make ten models, because the last has one number and is skipped. The gpt-4o
    // row has three numbers and is kept, with its cache write price read as 0. Tests below count
    // on these totals, so a new row here changes each modelCount they expect.
    return {{"claude-sonnet-4-5", {3, 15, 0.3, 3.75}},
            {"claude-sonnet-4.5:batch", {1.5, 7.5, 0.15, 1.875}},
            {"anthropic.claude-haiku-4-5@20251001", {1, 5, 0.1, 1.25}},
            {"us.anthropic.claude-3-5-haiku-20241022-v1:0", {0.8, 4, 0.08, 1}},
            {"gpt-5", {1.25, 10, 0.125, 0}},
            {"codex-mini", {1.5, 6, 0.375, 0}},
            {"gemini-2.5-pro", {1.25, 10, 0.125, 0}},
            {"DeepSeek-V3", {1.25, 1.25, 0, 0}},
            {"gpt-4o", {2.5, 10, 1.25}},
            {"claude-opus-4-5", {5, 25, 0.5, 6.25}},
            {"one-number", {1}}};
}

// The arguments are token counts, not millions, so 1'000'000 costs exactly the price per million.
// Reasoning tokens stay at their default; the cost test sets them by hand.
TokenUsage tokens(int64_t in, int64_t out, int64_t read = 0, int64_t write = 0) {
    TokenUsage t;
    t.input = in;
    t.output = out;
    t.cacheRead = read;
    t.cacheWrite = write;
    return t;
}

// Leaving out the recorded cost differs from passing 0 in type, but the cost rules treat both as
// nothing recorded and turn to the table.
UsageBucket bucket(std::string model, TokenUsage t, std::optional<double> recorded = std::nullopt) {
    UsageBucket b;
    b.model = std::move(model);
    b.tokens = t;
    b.recordedCost = recorded;
    return b;
}

}  // namespace

// The order matters as much as the content, since a look-up takes the first candidate that has a
// row. The trimmed, lower-case name comes first and shorter forms follow, so the most specific row
// wins. Forms with dots turned to dashes come after the shortened ones.
TEST(PricingTable, CandidateNamesInOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> want;
    };
    // Each list is the complete expected result, so a name that appears too early, too late or in
    // addition fails the case. For "gpt-5-codex" the list stops at "gpt-5" and does not go on to
    // "gpt", while "codex-mini-latest" does go down to "codex".
    const Case cases[] = {
        {"claude-sonnet-4-5-20250929",
         {"claude-sonnet-4-5-20250929", "claude-sonnet-4-5", "claude-sonnet-4", "claude-sonnet", "claude"}},
        {"us.anthropic.claude-3-5-haiku-20241022-v1:0",
         {"us.anthropic.claude-3-5-haiku-20241022-v1:0", "us.anthropic.claude-3-5-haiku-20241022-v1",
          "claude-3-5-haiku-20241022-v1", "claude-3-5-haiku-20241022", "claude-3-5-haiku", "claude-3-5", "claude-3",
          "claude", "us-anthropic-claude-3-5-haiku-20241022-v1:0", "us-anthropic-claude-3-5-haiku-20241022-v1"}},
        {"gemini-2.5-pro-preview-06-05",
         {"gemini-2.5-pro-preview-06-05", "gemini-2.5-pro", "gemini-2.5", "gemini", "gemini-2-5-pro-preview-06-05",
          "gemini-2-5-pro", "gemini-2-5"}},
        {"openrouter/openai/gpt-4o", {"openrouter/openai/gpt-4o", "gpt-4o"}},
        {"claude-opus-4-5[1m]", {"claude-opus-4-5[1m]", "claude-opus-4-5", "claude-opus-4", "claude-opus", "claude"}},
        {" GPT-5\t", {"gpt-5"}},
        {"sonnet", {"sonnet", "claude-sonnet-4-5"}},
        {"codex-mini-latest", {"codex-mini-latest", "codex-mini", "codex"}},
        {"gpt-5-codex", {"gpt-5-codex", "gpt-5"}},
        {"opus", {"opus", "claude-opus-4-1"}},
        {"claude-3-5-sonnet-20241022-v2", {"claude-3-5-sonnet-20241022-v2", "claude-3-5-sonnet-20241022",
                                           "claude-3-5-sonnet", "claude-3-5-sonnet-20241022", "claude-3-5",
                                           "claude-3", "claude"}},
        {"gemini-2.0-flash-exp-03-25-v2.1",
         {"gemini-2.0-flash-exp-03-25-v2.1", "gemini-2.0-flash-exp-03-25", "gemini-2.0-flash", "gemini-2.0",
          "gemini", "gemini-2-0-flash-exp-03-25-v2-1", "gemini-2-0-flash-exp-03-25", "gemini-2-0-flash",
          "gemini-2-0"}},
        {"o3-2025-04-16", {"o3-2025-04-16", "o3"}},
    };
    for (const auto& c : cases) {
        auto want = c.want;
        // The alias may repeat an earlier name; the list keeps the first.
        std::vector<std::string> unique;
        // For "claude-3-5-sonnet-20241022-v2" the seven names written above become six: the second
        // "claude-3-5-sonnet-20241022" goes and the one in second place stays. A sort followed by
        // std::unique would lose the order under test.
        for (auto& w : want)
            if (std::find(unique.begin(), unique.end(), w) == unique.end()) unique.push_back(w);
        EXPECT_EQ(PricingTable::candidates(c.name), unique) << c.name;
    }
}

TEST(PricingTable, PricesTheExamples) {
    PricingTable table(tellingRows());
    // The dated name has no row, so its second candidate, "claude-sonnet-4-5", supplies the price.
    EXPECT_EQ(table.price("claude-sonnet-4-5-20250929"), (ModelPrice{3, 15, 0.3, 3.75}));
    // Here the long name is itself a row and matches as the first candidate, before any prefix or
    // version is taken off.
    EXPECT_EQ(table.price("us.anthropic.claude-3-5-haiku-20241022-v1:0"), (ModelPrice{0.8, 4, 0.08, 1}));
    EXPECT_EQ(table.price("gemini-2.5-pro-preview-06-05"), (ModelPrice{1.25, 10, 0.125, 0}));
    // The route before the last slash is dropped to reach "gpt-4o", and the price missing from
    // that row compares equal to 0.
    EXPECT_EQ(table.price("openrouter/openai/gpt-4o"), (ModelPrice{2.5, 10, 1.25, 0}));
    EXPECT_EQ(table.price("claude-opus-4-5[1m]"), (ModelPrice{5, 25, 0.5, 6.25}));
    EXPECT_EQ(table.price(" GPT-5 "), (ModelPrice{1.25, 10, 0.125, 0}));
    // The bare family name goes through its alias, "claude-sonnet-4-5". It does not search the
    // rows for something similar.
    EXPECT_EQ(table.price("sonnet"), (ModelPrice{3, 15, 0.3, 3.75}));
    EXPECT_EQ(table.price("codex-mini-latest"), (ModelPrice{1.5, 6, 0.375, 0}));
    EXPECT_EQ(table.price("gpt-5-codex"), (ModelPrice{1.25, 10, 0.125, 0}));
    // The alias of "opus" is "claude-opus-4-1", which has no row. The claude-opus-4-5 row is not
    // taken in its place, so a price is never borrowed from a different version.
    EXPECT_FALSE(table.price("opus"));
    EXPECT_FALSE(table.price("one-number")) << "a row of one number is skipped";
    // Names that differ only in case fold to one row.
    EXPECT_TRUE(table.price("deepseek-v3"));
    EXPECT_EQ(table.modelCount(), 10u);
}

TEST(PricingTable, NoPriceForAbsentNamesAndMemoryUntilChange) {
    PricingTable table(tellingRows());
    EXPECT_FALSE(table.price(""));
    EXPECT_FALSE(table.price("unknown"));
    EXPECT_FALSE(table.price("Unknown"));
    // This look-up leaves a remembered miss behind, which the override below must make the table
    // forget. Without it the later check would pass even if old answers were kept.
    EXPECT_FALSE(table.price("opus"));
    const auto generation = table.generation();
    // The override's key is in mixed case while the alias is in lower case, so this also shows
    // that override names are folded before they are matched.
    table.setOverrides({{"Claude-Opus-4-1", ModelPrice{15, 75, 1.5, 18.75}}});
    // Anything that keeps prices outside the table can compare generations, so a change of
    // overrides has to raise the number.
    EXPECT_GT(table.generation(), generation);
    EXPECT_EQ(table.price("opus"), (ModelPrice{15, 75, 1.5, 18.75})) << "a remembered miss is resolved again";
    // The exact name is an earlier candidate than the override's shorter one.
    table.setOverrides({{"claude-sonnet-4", ModelPrice{9, 9, 9, 9}}});
    // Candidate order decides before the source does: "claude-sonnet-4-5" is tried ahead of
    // "claude-sonnet-4", so the table's row at 3 beats the user's override at 9.
    EXPECT_EQ(table.price("claude-sonnet-4-5-20250929"), (ModelPrice{3, 15, 0.3, 3.75}));
}

TEST(PricingTable, CostRule) {
    // Each kind of token is priced by its own number: 1 x 3 for input, 0.1 x 15 for output, 2 x
    // 0.3 for cache reads and 0.4 x 3.75 for cache writes, so 3 + 1.5 + 0.6 + 1.5 = 6.6.
    EXPECT_DOUBLE_EQ(ModelPrice({3, 15, 0.3, 3.75}).cost(tokens(1'000'000, 100'000, 2'000'000, 400'000)), 6.6);
    // A cache write price of 0 means not given, not free: writes then cost 1.25 times the input
    // price, here 1.25 x 1.25 = 1.5625.
    EXPECT_DOUBLE_EQ(ModelPrice({1.25, 10, 0.125, 0}).cost(tokens(0, 0, 0, 1'000'000)), 1.5625);
    // A missing cache read price falls back to the plain input price, so a million cached tokens
    // cost 1.25.
    EXPECT_DOUBLE_EQ(ModelPrice({1.25, 10, 0, 0}).cost(tokens(0, 0, 1'000'000, 0)), 1.25);
    TokenUsage reasoning;
    // Reasoning tokens add nothing to the cost, even when each of the four prices is set.
    reasoning.reasoning = 1'000'000;
    EXPECT_EQ(ModelPrice({1, 1, 1, 1}).cost(reasoning), 0);
}

TEST(PricingTable, SessionCost) {
    PricingTable table(tellingRows());
    SessionSummary s;
    // A positive cost recorded for the session is taken as it is. The bucket would give 1.25, so a
    // result of 0.42 shows that the two are neither added nor compared.
    s.recordedCost = 0.42;
    s.usage = {bucket("gpt-5", tokens(1'000'000, 0))};
    auto c = sessionCost(s, table);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->usd, 0.42);
    EXPECT_FALSE(c->estimated);

    s.recordedCost = 0;  // ignored: the buckets count
    c = sessionCost(s, table);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->usd, 1.25);
    EXPECT_TRUE(c->estimated);
    EXPECT_FALSE(c->partial);

    s.recordedCost.reset();
    s.usage = {bucket("unknown", tokens(500, 0))};
    // A result of 0 would read as a free session, so callers must handle an empty result
    // separately from a zero amount.
    EXPECT_FALSE(sessionCost(s, table)) << "nothing priced is no cost, not zero";

    // Three kinds of bucket at once: 1.25 from the table, 10 tokens that have no price, and a
    // recorded 0.5 that counts although its model is unknown and it has no tokens. The sum is
    // 1.75, and the middle bucket makes it partial.
    s.usage = {bucket("gpt-5", tokens(1'000'000, 0)), bucket("mystery-model", tokens(10, 0)),
               bucket("other", tokens(0, 0), 0.5)};
    c = sessionCost(s, table);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->usd, 1.75);
    EXPECT_TRUE(c->partial);

    s.usage = {bucket("gpt-5", tokens(1'000'000, 0)), bucket("mystery-model", tokens(0, 0))};
    EXPECT_FALSE(sessionCost(s, table)->partial) << "an unpriced bucket without tokens is not missing";
    s.usage.clear();
    EXPECT_FALSE(sessionCost(s, table));
    // The bucket rule the usage screens share.
    EXPECT_EQ(bucketCost(bucket("mystery", tokens(5, 5), 0.25), table), 0.25);
    // A recorded 0 is treated as nothing recorded, and as the model has no row either, there is no
    // cost at all.
    EXPECT_FALSE(bucketCost(bucket("mystery", tokens(5, 5), 0), table));
}

// Entries quote dollars per token and the table holds dollars per million, so 3e-06 must come out
// as 3. Names are lower-cased and reduced to the part after the last slash, which lets several
// entries claim one name.
TEST(PriceFile, ReadsThePublicTable) {
    const char* body = R"({
      "claude-sonnet-4-5": {"input_cost_per_token": 3e-06, "output_cost_per_token": 1.5e-05},
      "openrouter/anthropic/claude-sonnet-4-5": {"input_cost_per_token": 9e-06, "output_cost_per_token": 9e-06},
      "bedrock/x/model-a": {"input_cost_per_token": 1e-06, "output_cost_per_token": 2e-06},
      "vertex_ai/model-a": {"input_cost_per_token": 1e-06, "output_cost_per_token": 2e-06},
      "GPT-4O-MINI": {"input_cost_per_token": "1e-06", "output_cost_per_token": 4e-06,
                      "cache_read_input_token_cost": 5e-07},
      "no-output": {"input_cost_per_token": 1e-06},
      "provider/model/": {"input_cost_per_token": 1e-06, "output_cost_per_token": 1e-06},
      "/": {"input_cost_per_token": 1e-06, "output_cost_per_token": 1e-06},
      "negative": {"input_cost_per_token": -1e-06, "output_cost_per_token": 1e-06},
      "absurd": {"input_cost_per_token": 0.5, "output_cost_per_token": 1e-06},
      "not-a-number": {"input_cost_per_token": "nan", "output_cost_per_token": 1e-06},
      "string-price": {"input_cost_per_token": "cheap", "output_cost_per_token": 1e-06},
      "sample": 5
    })";
    // The result is dereferenced below without further checks, so the test has to stop here if the
    // body did not parse.
    auto read = PriceFile::parsePublic(body);
    ASSERT_TRUE(read);
    const auto& p = read->prices;
    EXPECT_DOUBLE_EQ(p.at("claude-sonnet-4-5").input, 3) << "the bare name wins over a routed one";
    // Both routed entries shorten to "model-a" and carry equal prices, so the check holds
    // whichever of the two is kept.
    EXPECT_DOUBLE_EQ(p.at("model-a").output, 2);
    // The input price is given as the string "1e-06", so a string that holds a number is accepted,
    // unlike "cheap" or "nan".
    EXPECT_DOUBLE_EQ(p.at("gpt-4o-mini").input, 1);
    EXPECT_DOUBLE_EQ(p.at("gpt-4o-mini").cacheRead, 0.5);
    EXPECT_EQ(p.at("gpt-4o-mini").cacheWrite, 0);
    // A slash at the end is ignored before the name is shortened, which gives "model" and not an
    // empty name. A name that is nothing but a slash is kept whole.
    EXPECT_TRUE(p.count("model"));
    EXPECT_TRUE(p.count("/"));
    for (auto name : {"no-output", "negative", "absurd", "not-a-number", "string-price", "sample"})
        EXPECT_FALSE(p.count(name)) << name;
    // Six of the names are left out of the prices, yet the count is 2, so being left out and being
    // counted as rejected are different things.
    EXPECT_EQ(read->rejected, 2u);
    // An empty array is a readable table without prices, while markup or a bare number is no
    // table. The refresh test relies on this: the first returns 0 and the second throws.
    EXPECT_TRUE(PriceFile::parsePublic("[]")->prices.empty());
    EXPECT_FALSE(PriceFile::parsePublic("<html>"));
    EXPECT_FALSE(PriceFile::parsePublic("42"));
}

TEST(PricingTable, RefreshWritesMergesAndSurvivesARestart) {
    ludrel::testing::TempDir dir;
    const std::string file = dir.path() + "/pricing-refreshed.json";
    // The file does not exist yet, which is not an error: the table starts from the rows it is
    // given.
    PricingTable table(tellingRows(), file);
    EXPECT_FALSE(table.price("new-model"));
    const char* body = R"({"new-model": {"input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06},
                           "gpt-5": {"input_cost_per_token": 1e-06, "output_cost_per_token": 1e-06}})";
    // The body is valid here, so the status alone must be enough to refuse the download.
    EXPECT_THROW(table.applyDownload(404, body, file), std::runtime_error);
    EXPECT_THROW(table.applyDownload(200, "<html>", file), std::runtime_error);
    // A download without prices is neither a failure nor a refresh: it returns 0, writes no file
    // and leaves the table alone, so it cannot wipe out earlier prices.
    EXPECT_EQ(table.applyDownload(200, "[]", file), 0);
    EXPECT_EQ(table.applyDownload(200, "{}", file), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(table.price("new-model"));

    // The result is the number of models taken from the download, here one new name and one that
    // was already present.
    EXPECT_EQ(table.applyDownload(200, body, file), 2);
    EXPECT_EQ(table.price("new-model"), (ModelPrice{2, 8, 0, 0})) << "a remembered miss is resolved again";
    // The downloaded price replaces the row's 1.25 for the same name.
    EXPECT_DOUBLE_EQ(table.price("gpt-5")->input, 1);
    EXPECT_TRUE(table.price("codex-mini")) << "names not in the download stay";

    // The second table gets the same rows and path but never sees the download, so the new price
    // can only come from the saved file.
    PricingTable restarted(tellingRows(), file);
    EXPECT_EQ(restarted.price("new-model"), (ModelPrice{2, 8, 0, 0}));

    // A bad entry in the saved file costs only itself.
    dir.file("pricing-refreshed.json",
             R"({"a":{"input":1,"output":2,"cacheRead":0,"cacheWrite":0},"b":{"input":1,"output":2,"cacheRead":0},
                 "c":{"input":"1","output":2,"cacheRead":0,"cacheWrite":0},"d":{"input":-1,"output":2,"cacheRead":0,"cacheWrite":0}})");
    // Of the four entries only "a" is usable: "b" lacks a field, "c" has a string for a number,
    // which the saved format does not allow, and "d" is negative. Ten rows and one entry make 11.
    PricingTable partly(tellingRows(), file);
    EXPECT_EQ(partly.modelCount(), 11u);
    EXPECT_TRUE(partly.price("a"));
    dir.file("pricing-refreshed.json", "not json");
    EXPECT_EQ(PricingTable(tellingRows(), file).modelCount(), 10u);

    // A write that fails changes nothing.
    EXPECT_THROW(table.applyDownload(200, R"({"z":{"input_cost_per_token":1e-6,"output_cost_per_token":1e-6}})",
                                     dir.path() + "/missing/folder/file.json"),
                 std::runtime_error);
    // If the prices were merged although the write failed, they would vanish at the next start, so
    // the table in memory has to stay as it was too.
    EXPECT_FALSE(table.price("z"));
}

TEST(PricingTable, RefreshedTableCarriesItsFileDateUntilTheBuiltInRowsReturn) {
    ludrel::testing::TempDir dir;
    const std::string file = dir.path() + "/pricing-refreshed.json";
    PricingTable table(tellingRows(), file);
    EXPECT_FALSE(table.refreshedDate()) << "no file: the built-in rows";
    // Set before the download so that it lives through both the refresh and the return to the
    // built-in rows.
    table.setOverrides({{"mine", ModelPrice{1, 1, 0, 0}}});
    ASSERT_EQ(table.applyDownload(200, R"({"new-model": {"input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06}})",
                                  file),
              1);
    ASSERT_TRUE(table.refreshedDate());
    EXPECT_EQ(table.refreshedDate()->size(), 10u);

    // Read at start, the file's own day in the local zone: 2024-03-09 16:00 UTC.
    struct timespec times[2] = {{1'710'000'000, 0}, {1'710'000'000, 0}};
    // Sets the file's access and modification times to one known moment, so the expected day does
    // not depend on when the test runs.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // POSIX zone strings count westward, so "<+14>-14" is 14 hours ahead of UTC. There 16:00 on
    // the 9th is already 06:00 on the 10th, which tells the local day from the UTC day.
    for (const auto& [zone, day] : {std::pair{"UTC0", "2024-03-09"}, std::pair{"<+14>-14", "2024-03-10"}}) {
        ludrel::testing::ScopedTZ tz(zone);
        EXPECT_EQ(PricingTable(tellingRows(), file).refreshedDate(), std::optional<std::string>(day)) << zone;
    }

    const uint64_t before = table.generation();
    // Deletes the saved file as well as the merged rows. If the file stayed, the next start would
    // bring the refreshed prices back.
    table.useBuiltIn(tellingRows(), file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(table.refreshedDate());
    EXPECT_FALSE(table.price("new-model")) << "a remembered price is forgotten";
    // Back to ten although the override is still in force, so overrides are not part of this
    // count.
    EXPECT_EQ(table.modelCount(), 10u);
    EXPECT_TRUE(table.price("mine")) << "the user's own prices stay";
    EXPECT_GT(table.generation(), before);
    EXPECT_NO_THROW(table.useBuiltIn(tellingRows(), file)) << "no file left is fine";

    // A file that cannot be removed keeps the table as it is.
    ASSERT_EQ(table.applyDownload(200, R"({"new-model": {"input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06}})",
                                  file),
              1);
    const std::string folder = dir.path() + "/held";
    // A directory with something in it stands where the file should be, and a plain remove fails
    // on that whatever the user's permissions are.
    std::filesystem::create_directories(folder + "/pricing-refreshed.json/inside");
    EXPECT_THROW(table.useBuiltIn(tellingRows(), folder + "/pricing-refreshed.json"), std::runtime_error);
    EXPECT_TRUE(table.price("new-model"));
    EXPECT_TRUE(table.refreshedDate());
}

TEST(PricingTable, BuiltInTable) {
    PricingTable table(PricingTable::bundledRows());
    // A lower bound, so the shipped data can gain or lose models without a change here.
    EXPECT_GT(table.modelCount(), 1000u);
    EXPECT_EQ(PricingTable::snapshotDate().size(), 10u);
    auto p = table.price("claude-sonnet-4-5-20250929");
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->input, 3);
    EXPECT_DOUBLE_EQ(p->cacheWrite, 3.75);
}

// Run under the thread sanitizer to see the races this would show: look-ups on eight threads while
// a refresh merges and the overrides change.
TEST(PricingTable, LookUpsDuringARefresh) {
    ludrel::testing::TempDir dir;
    PricingTable table(tellingRows());
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // "fresh-N" starts as a miss and gains a price during the run, so threads keep reading
            // remembered answers while the main thread makes them stale.
            const std::string names[] = {"gpt-5", "claude-sonnet-4-5-20250929", "sonnet", "fresh-" + std::to_string(t),
                                         "unknown"};
            for (int i = 0; i < 5000; ++i)
                if (table.price(names[i % 5])) found.fetch_add(1, std::memory_order_relaxed);
        });
    // Twenty downloads over eight names, so each name is merged at least twice and the same file
    // is written again and again. "fresh-3" comes with i = 3, 11 and 19.
    for (int i = 0; i < 20; ++i)
        table.applyDownload(200, R"({"fresh-)" + std::to_string(i % 8) +
                                     R"(": {"input_cost_per_token": 1e-06, "output_cost_per_token": 1e-06}})",
                            dir.path() + "/p.json");
    // The threads hold references to the table and the counter, so they must end before the total
    // is read or either goes out of scope.
    for (auto& t : threads) t.join();
    // Each thread asks for each of its five names 1000 times, and three of those names have a
    // price from the start. That gives at least 3000 hits per thread, 24000 in total; hits on the
    // fresh names depend on timing and can only add to it.
    EXPECT_GE(found.load(), 8 * 3000);
    EXPECT_TRUE(table.price("fresh-3"));
}

}  // namespace pricing_tests

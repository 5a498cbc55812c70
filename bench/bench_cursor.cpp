// The Cursor reader on a generated editor database: a global state.vscdb of 2,000 composers and
// 100,000 bubbles (prompts, replies with reasoning and token counts, edit and read tool calls with
// their results). A cold scan, a rescan with nothing changed (the database is not opened), a rescan
// after one composer gained a bubble (only that composer is read again), a composer transcript read
// again after one new bubble through its cursor, and the peak memory.
// Generated once into /tmp/ludrel-bench-cursor (or $LUDREL_BENCH_CURSOR) and reused.

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "BenchSupport.h"
#include "WholeFileBench.h"
#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// The benchmarks below edit composers 7 and 11, so the scaled count has to stay at 12 or more for
// both to be among the generated ones.
const int kComposers = bench::scaled(2000);
// Also the index of the first bubble a benchmark adds: generated ones are b0 to b49, and
// removeAdded() deletes from b50 up.
constexpr int kBubbles = 50;

std::string database(const std::string& home) { return home + "/.config/Cursor/User/globalStorage/state.vscdb"; }

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "bench_cursor: %s\n", error ? error : "?");
        std::exit(2);
    }
}

// Adding c to a twelve-digit base keeps the ids equally long, so none is a prefix of another:
// composer 7 ends in 100000000007.
std::string composerID(int c) { return "5c1d2e3f-0000-4000-8000-" + std::to_string(100000000000LL + c); }

// Lists the bubbles in order for the composer row. Even numbers get type 1 and odd ones type 2,
// which must agree with the type putBubble() writes into the bubble itself.
std::string headers(int count) {
    std::string out;
    for (int b = 0; b < count; ++b)
        out += std::string(b ? "," : "") + "{\"bubbleId\":\"b" + std::to_string(b) + "\",\"type\":" + (b % 2 ? "2" : "1") + "}";
    return out;
}

// Writes or rewrites a composer's row: the key column is UNIQUE ON CONFLICT REPLACE, so a plain
// INSERT overwrites the old one. The bubble count sets both the header list and lastUpdatedAt, so
// a larger count also gives a later time. The JSON sits in a single-quoted SQL literal and must
// not contain an apostrophe.
void putComposer(sqlite3* db, int c, int bubbles) {
    const int64_t start = 1748772900000LL + int64_t(c) * 3600000;
    exec(db, "INSERT INTO cursorDiskKV VALUES('composerData:" + composerID(c) + "', '{\"_v\":10,\"composerId\":\"" + composerID(c) +
                 "\",\"name\":\"Cart tests " + std::to_string(c) + "\",\"createdAt\":" + std::to_string(start) +
                 ",\"lastUpdatedAt\":" + std::to_string(start + bubbles * 30000) +
                 ",\"unifiedMode\":\"agent\",\"modelConfig\":{\"modelName\":\"claude-4.5-sonnet\"},\"workspaceIdentifier\":{\"uri\":{\"fsPath\":\"/home/dev/shop" +
                 std::to_string(c % 40) + "\"}},\"contextUsagePercent\":30,\"contextTokenLimit\":200000,\"fullConversationHeadersOnly\":[" +
                 headers(bubbles) + "]}')");
}

// Writes one bubble whose kind follows from its number. Even ones are prompts; odd ones cycle
// through reply, edit call and read call by b % 6 being 1, 3 or 5. Of 50 bubbles that makes 25
// prompts, 9 replies, 8 edits and 8 reads. As in putComposer(), the text must stay free of
// apostrophes.
void putBubble(sqlite3* db, int c, int b) {
    const int64_t at = 1748772900000LL + int64_t(c) * 3600000 + b * 30000;
    std::string json;
    if (b % 2 == 0) {
        json = "{\"_v\":3,\"type\":1,\"text\":\"Why does case " + std::to_string(b) +
               " of the cart tests fail? The total is off by one cent when a coupon applies.\",\"createdAt\":" + std::to_string(at) + "}";
    } else if (b % 6 == 1) {
        json = "{\"_v\":3,\"type\":2,\"text\":\"The rounding happens before the coupon; I will move it after the discount and rerun the tests.\","
               "\"createdAt\":" + std::to_string(at) +
               ",\"thinking\":{\"text\":\"Rounding order matters here.\"},\"thinkingDurationMs\":1800,"
               "\"modelInfo\":{\"modelName\":\"claude-4.5-sonnet\"},\"tokenCount\":{\"inputTokens\":5200,\"outputTokens\":310}}";
    } else if (b % 6 == 3) {
        // params, rawArgs and result are strings that hold JSON of their own, hence the second
        // layer of escaping.
        json = "{\"_v\":3,\"type\":2,\"text\":\"\",\"createdAt\":" + std::to_string(at) +
               ",\"toolFormerData\":{\"name\":\"edit_file\",\"status\":\"completed\",\"params\":\"{\\\"relativeWorkspacePath\\\":\\\"src/cart.ts\\\"}\","
               "\"rawArgs\":\"{\\\"target_file\\\":\\\"src/cart.ts\\\",\\\"old_string\\\":\\\"round(total) - coupon\\\",\\\"new_string\\\":\\\"round(total - coupon)\\\"}\","
               "\"result\":\"{\\\"diff\\\":{\\\"chunks\\\":[{\\\"diffString\\\":\\\"-round(total) - coupon\\\\n+round(total - coupon)\\\"}]}}\",\"toolCallId\":\"tc" +
               std::to_string(b) + "\"},\"modelInfo\":{\"modelName\":\"claude-4.5-sonnet\"},\"tokenCount\":{\"inputTokens\":6100,\"outputTokens\":420}}";
    } else {
        // The 1,500 filler characters give read results some bulk, so these rows are much larger
        // than the others.
        json = "{\"_v\":3,\"type\":2,\"text\":\"\",\"createdAt\":" + std::to_string(at) +
               ",\"toolFormerData\":{\"name\":\"read_file\",\"status\":\"completed\",\"params\":\"{\\\"targetFile\\\":\\\"src/cart.test.ts\\\"}\","
               "\"result\":\"{\\\"contents\\\":\\\"" + std::string(1500, 'x') + "\\\"}\",\"toolCallId\":\"tc" + std::to_string(b) +
               "\"},\"modelInfo\":{\"modelName\":\"claude-4.5-sonnet\"},\"tokenCount\":{\"inputTokens\":4000,\"outputTokens\":60}}";
    }
    exec(db, "INSERT INTO cursorDiskKV VALUES('bubbleId:" + composerID(c) + ":b" + std::to_string(b) + "', '" + json + "')");
}

// Takes out the bubbles a benchmark added after the generated ones.
void removeAdded(sqlite3* db, int c) {
    const std::string prefix = "bubbleId:" + composerID(c) + ":b";
    // The semicolon follows the colon in ASCII, so the key range covers just this composer's
    // bubbles. The prefix is 47 characters long and substr counts from 1, so the number starts at
    // 48. It is compared as an integer because as text "6" sorts after "50" and generated bubbles
    // would be deleted.
    exec(db, "DELETE FROM cursorDiskKV WHERE key >= '" + prefix + "' AND key < 'bubbleId:" + composerID(c) +
                 ";' AND CAST(substr(key, " + std::to_string(prefix.size() + 1) + ") AS INTEGER) >= " + std::to_string(kBubbles));
}

ProviderContext context() {
    // The generator is handed over as a callback within a static initialiser, so the home is
    // settled once per process however many benchmarks ask for it.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_CURSOR", bench::tmp() + "/ludrel-bench-cursor", [](const std::string& r) {
        std::filesystem::create_directories(r + "/.config/Cursor/User/globalStorage");
        sqlite3* db = nullptr;
        if (sqlite3_open(database(r).c_str(), &db) != SQLITE_OK) std::exit(2);
        exec(db, "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
                 "CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);");
        // One transaction for all the rows, 2,000 * 51 = 102,000 at the unscaled count, instead of
        // a commit for each.
        exec(db, "BEGIN");
        for (int c = 0; c < kComposers; ++c) {
            putComposer(db, c, kBubbles);
            for (int b = 0; b < kBubbles; ++b) putBubble(db, c, b);
        }
        exec(db, "COMMIT");
        sqlite3_close(db);
    });
    return bench::contextAt(root);
}

void BM_CursorColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, CursorProvider(), ctx, ctx.home + "/.config/Cursor/User/globalStorage");
}
BENCHMARK(BM_CursorColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CursorUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, CursorProvider(), context()); }
BENCHMARK(BM_CursorUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// One bubble added to one composer between scans: the database is listed again, that composer
// alone read. The added bubbles are taken out again at the end.
void BM_CursorOneComposerChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    const CursorProvider reader;
    auto cache = bench::scanned(reader, ctx);
    sqlite3* db = nullptr;
    if (sqlite3_open(database(ctx.home).c_str(), &db) != SQLITE_OK) std::exit(2);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        // n is already raised, so the first pass adds b50 and lists 51 headers. Bubble and header
        // list have to grow together, or the composer would name a bubble that has no row.
        putBubble(db, 7, kBubbles + n - 1);
        putComposer(db, 7, kBubbles + n);
        // Set after both writes, which touch the time themselves. Moving it n seconds ahead gives
        // each pass a distinct, later time even when passes follow faster than the file system's
        // clock resolution.
        std::filesystem::last_write_time(database(ctx.home), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(n));
        state.ResumeTiming();
        auto out = reader.scan(ctx, cache);
        state.PauseTiming();
        if (out.parsedCount != 1) {
            state.SkipWithError("more than the changed composer was read");
            // Leaves the loop rather than the function, so the clean-up below still runs.
            break;
        }
        // Returned sources overwrite their old entries and other keys stay, so the next pass finds
        // only its own bubble new.
        for (auto& s : out.sources) cache[s.key] = std::move(s);
        state.ResumeTiming();
    }
    // The home is reused, so the added bubbles go and the composer row returns to 50 headers; a
    // later run then starts from the generated state.
    removeAdded(db, 7);
    putComposer(db, 7, kBubbles);
    sqlite3_close(db);
    state.counters["peakMB"] = bench::peakMB();
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_CursorOneComposerChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// A composer's transcript read again through its cursor after one new bubble.
void BM_CursorTranscriptReread(benchmark::State& state) {
    const ProviderContext ctx = context();
    const CursorProvider reader;
    SessionSummary session;
    // Picks out composer 11 by its native id. It is a different composer from the one the rescan
    // benchmark edits, so the two do not touch each other's rows.
    for (const SessionSummary& s : reader.scan(ctx, {}).summaries())
        if (s.nativeID() == composerID(11)) session = s;
    // Without a cursor this first read starts from the beginning. It happens before the loop, so
    // the timed reads have a cursor covering the 50 generated bubbles.
    std::optional<TranscriptCursor> cursor = reader.transcriptResuming(session, ctx, std::nullopt).cursor;
    sqlite3* db = nullptr;
    if (sqlite3_open(database(ctx.home).c_str(), &db) != SQLITE_OK) std::exit(2);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        putBubble(db, 11, kBubbles + n - 1);
        putComposer(db, 11, kBubbles + n);
        state.ResumeTiming();
        TranscriptRead read = reader.transcriptResuming(session, ctx, cursor);
        // Each pass continues from the cursor of the one before: pass 3 adds b52 and resumes after
        // b51. Keeping the first cursor would make every pass read one more bubble than the last.
        cursor = read.cursor;
        benchmark::DoNotOptimize(read.transcript.items.size());
    }
    // Undoes the additions for the next run, as the rescan benchmark does for its composer.
    removeAdded(db, 11);
    putComposer(db, 11, kBubbles);
    sqlite3_close(db);
    state.counters["peakMB"] = bench::peakMB();
}
BENCHMARK(BM_CursorTranscriptReread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();

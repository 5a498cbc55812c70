/*
 * Checks what a reader inherits from the AgentProvider base when it overrides little, and the
 * value types that pass between readers and their callers. Two small readers defined here, with
 * the Gemini, Cursor and Amp ones, are called mostly through base references and their results
 * compared with fixed values. The helpers session() and context() supply a fixed home, clock and
 * environment, so expected paths and live states don't depend on the machine. The later tests
 * cover folder resolution, the stored form of a CachedSource, and how scan results and
 * installations are joined and compared.
 */
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Index/ProcessProbe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Util/Text.h"

namespace agent_provider_tests {

using namespace ludrel;

namespace {

// A reader that provides only what it must, so that every default of the contract shows.
class PlainReader final : public AgentProvider {
public:
    explicit PlainReader(bool failTranscript = false) : fail_(failTranscript) {}
    const AgentDescriptor& descriptor() const override { return defaultDescriptor(AgentID::amp); }
    AgentInstallation detect(const ProviderContext&) const override { return AgentInstallation::notInstalled(); }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>&) const override { return {}; }
    Transcript transcript(const SessionSummary& s, const ProviderContext&) const override {
        // Counted before the possible throw, and mutable because transcript() is const.
        // OtherDefaults uses the count to learn whether a default method came back to
        // transcript().
        ++calls;
        if (fail_) throw ProviderError::notFound("Session file is gone.");
        TranscriptItem item;
        item.text = "hello " + s.nativeID();
        // The native id goes into the text and one note is added, so two transcripts compare equal
        // only if they came from the same session by the same route.
        return Transcript({item}, {"note"}, {});
    }
    mutable int calls = 0;

private:
    bool fail_;
};

// A reader with limits at its default location only.
class LimitReader final : public AgentProvider {
public:
    const AgentDescriptor& descriptor() const override { return defaultDescriptor(AgentID::codex); }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    // Overrides localLimits() and leaves localLimitsForRoot() to the base, so a window returned
    // for a root must have come through here.
    std::vector<LimitWindow> localLimits(const ProviderContext& ctx) const override {
        return {LimitWindow(AgentID::codex, "five_hour", "Session", 12, {}, {}, {}, {}, 300, LimitWindow::Source::local,
                            ctx.now, {}, {})};
    }
};

SessionSummary session(const std::string& id, const std::string& path = "/nowhere/s.jsonl") {
    return SessionSummary(AgentID::gemini, id, StorageRef::file(path));
}

// An omitted env means that no variable is set, whatever the environment of the test process
// holds. The fixed now lets tests state ages as plain differences, such as now - 30.
ProviderContext context(std::map<std::string, std::string> env = {}) {
    ProviderContext ctx;
    ctx.home = "/home/u";
    ctx.env = std::move(env);
    ctx.now = 1700000000;
    return ctx;
}

}  // namespace

TEST(AgentProviderTests, DefaultRenameAndDeleteRefuseAndTouchNothing) {
    // The process id keeps test processes that run at the same time out of each other's folder,
    // which matters because the folder's entries are counted below.
    auto dir = std::filesystem::temp_directory_path() / ("ludrel-provider-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto file = (dir / "s.jsonl").string();
    std::ofstream(file) << "{\"type\":\"user\"}\n";
    struct stat before{};
    // The state is taken before the refused calls; an ASSERT is used because the later comparison
    // means nothing without it.
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    const GeminiProvider gemini;
    const CursorProvider cursor;
    const AgentProvider& g = gemini;
    const AgentProvider& c = cursor;
    auto s = session("abc", file);
    try {
        g.rename(s, "New name", context());
        // FAIL() returns from the test instead of throwing, so the catch below can't swallow it. A
        // rename that returns normally is therefore reported as a failure.
        FAIL() << "rename succeeded";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::unsupported);
        EXPECT_EQ(e.errorDescription(), "Gemini CLI doesn't support renaming sessions.");
    }
    try {
        c.delete_(s, context());
        FAIL() << "delete succeeded";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::unsupported);
        EXPECT_STREQ(e.what(), "Deleting Cursor sessions isn't supported.");
    }
    const AmpProvider amp;
    // The cast calls delete_ through the base type, as the references above do for the other two
    // readers.
    EXPECT_THROW(static_cast<const AgentProvider&>(amp).delete_(s, context()), ProviderError);

    struct stat after{};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // Size alone would miss a rewrite with the same number of bytes, so the modification time is
    // compared too, down to the nanosecond.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // One entry means that no backup or temporary file was left beside the session file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

TEST(AgentProviderTests, OtherDefaults) {
    const PlainReader reader;
    const AgentProvider& p = reader;
    auto s = session("s1");
    auto ctx = context();

    auto whole = p.transcript(s, ctx);
    TranscriptCursor cursor("/nowhere/s.jsonl", 10, 5, 42);
    // The cursor is a plausible one, yet the default reads the whole transcript again and hands
    // back no cursor for a next call. The count of 2 below is one direct call plus this one.
    auto resumed = p.transcriptResuming(s, ctx, cursor);
    EXPECT_EQ(resumed.transcript, whole);
    EXPECT_FALSE(resumed.cursor);
    EXPECT_EQ(reader.calls, 2);

    const PlainReader failing(true);
    try {
        // An error thrown by transcript() must pass through the default unchanged, with both its
        // kind and its text.
        failing.transcriptResuming(s, ctx, std::nullopt);
        FAIL();
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
        EXPECT_STREQ(e.what(), "Session file is gone.");
    }

    // Live states follow the modification-time rule: a session written 30 s ago runs, one written
    // 10 minutes ago with a pending tool call waits, others are idle and get no entry.
    auto running = session("run"), waiting = session("wait"), idle = session("idle");
    running.updatedAt = ctx.now - 30;
    waiting.updatedAt = ctx.now - 600;
    waiting.pendingToolCall = true;
    idle.updatedAt = ctx.now - 600;
    auto live = p.liveStates({running, waiting, idle}, ctx, ProcessSnapshot::empty());
    // The idle session must be absent from the map, not present with some idle value; it differs
    // from the waiting one only in having no pending tool call.
    EXPECT_EQ(live, (std::map<std::string, LiveState>{{running.id(), LiveState::running},
                                                       {waiting.id(), LiveState::waiting}}));

    EXPECT_EQ(p.artifacts(s, ctx), ArtifactReport::empty());
    EXPECT_FALSE(p.resumeCommand(s));
    EXPECT_FALSE(p.openURL(s));
    EXPECT_TRUE(p.localLimits(ctx).empty());
    EXPECT_TRUE(p.localLimitsForRoot(ctx, "/some/root").empty());
    EXPECT_EQ(p.id(), AgentID::amp);

    // The local limits for a root fall back to the reader's own local limits.
    const LimitReader limits;
    auto windows = static_cast<const AgentProvider&>(limits).localLimitsForRoot(ctx, "/other/root");
    ASSERT_EQ(windows.size(), 1u);
    // The id joins the agent and the window's key with a colon, which shows that the window made
    // by LimitReader arrived.
    EXPECT_EQ(windows[0].id(), "codex:five_hour");
}

TEST(AgentProviderTests, ContextPathsAndFolders) {
    auto ctx = context();
    struct Case {
        const char* in;
        const char* out;
    } paths[] = {
        {"/abs/x", "/abs/x"},
        {"rel/x", "/home/u/rel/x"},
        {"", "/home/u/"},
        {"~", "/home/u"},
        {"~/x", "/home/u/x"},      // a typed "~/x" is the home folder's x
        {"~x", "/home/u/~x"},      // another user's "~x" is not expanded
        {"~user/x", "/home/u/~user/x"},
    };
    // A relative path is joined to the home folder with a slash, so the empty string gives
    // "/home/u/" with its slash, while "~" alone gives the home folder without one.
    for (const auto& c : paths) EXPECT_EQ(ctx.path(c.in), c.out) << c.in;

    struct Xdg {
        std::map<std::string, std::string> env;
        std::string data, config, state, cache;
    } xdg[] = {
        {{}, "/home/u/.local/share", "/home/u/.config", "/home/u/.local/state", "/home/u/.cache"},
        {{{"XDG_DATA_HOME", "  /d with space \n"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s"},
          {"XDG_CACHE_HOME", "/k"}},
         "/d with space", "/c", "/s", "/k"},
        {{{"XDG_DATA_HOME", "   "}, {"XDG_CONFIG_HOME", "\n\t"}, {"XDG_STATE_HOME", ""}},
         "/home/u/.local/share", "/home/u/.config", "/home/u/.local/state", "/home/u/.cache"},
    };
    // Values are trimmed, and one that is blank after trimming counts as unset: "  /d with space
    // \n" becomes "/d with space", but "\n\t" falls back to "/home/u/.config".
    for (const auto& x : xdg) {
        auto c = context(x.env);
        EXPECT_EQ(c.xdgData(), x.data);
        EXPECT_EQ(c.xdgConfig(), x.config);
        EXPECT_EQ(c.xdgState(), x.state);
        EXPECT_EQ(c.xdgCache(), x.cache);
        EXPECT_EQ(c.appSupport(), x.config);  // desktop programs keep their data under the config folder
    }

    // An entry that is present but empty means no roots at all, and differs from a missing entry,
    // which falls back to the primary root as gemini does below.
    ctx.roots[AgentID::claude] = {};
    ctx.roots[AgentID::codex] = {"/a", "/b"};
    EXPECT_TRUE(ctx.rootsFor(AgentID::claude, "/primary").empty());
    EXPECT_EQ(ctx.rootsFor(AgentID::codex, "/primary"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(ctx.rootsFor(AgentID::gemini, "/primary"), (std::vector<std::string>{"/primary"}));

    auto current = ProviderContext::current();
    EXPECT_EQ(current.home, PathDisplay::home());
    EXPECT_TRUE(current.includeProgrammatic);
    // A lower bound in seconds since 1970, as the real clock can't be compared with an exact
    // value.
    EXPECT_GT(current.now, 1.6e9);
    if (const char* path = getenv("PATH")) {
        EXPECT_EQ(current.env["PATH"], path);
    }
}

TEST(AgentProviderTests, CachedSourceStoredForm) {
    auto s1 = session("one");
    s1.resolveTitle();
    CachedSource plain("/logs/a.jsonl", "120|1700000000000|42", {s1});
    Coded coded = encodeRecord(plain);
    // An empty resume value is left out of the record, and decoding a record without that key
    // still gives an equal source.
    EXPECT_FALSE(coded.find("resume"));
    ASSERT_TRUE(coded.find("summaries"));
    EXPECT_EQ(decodeRecord<CachedSource>(Plist::fromBinary(Plist::toBinary(coded))), plain);

    // The length 9 is passed because the bytes start with a NUL, at which a plain C string would
    // end: two raw bytes, a space and six letters.
    CachedSource withResume("/logs/b.jsonl", std::string(CachedSource::staleFingerprint), {},
                            CodedData{std::string("\x00\xff resume", 9)});
    auto back = decodeRecord<CachedSource>(Plist::fromBinary(Plist::toBinary(encodeRecord(withResume))));
    EXPECT_EQ(back, withResume);
    EXPECT_EQ(back.fingerprint, "stale");
    EXPECT_EQ(back.resume.bytes().size(), 9u);

    // These three keys are required, so removing one must make decoding throw. "resume" isn't
    // listed because the plain record above decodes without it.
    for (const char* key : {"key", "fingerprint", "summaries"}) {
        Coded c = encodeRecord(withResume);
        auto& dict = std::get<CodedDict>(c.value);
        std::erase_if(dict, [&](const auto& kv) { return kv.first == key; });
        EXPECT_THROW(decodeRecord<CachedSource>(c), CodingError) << key;
    }
    Coded extra = encodeRecord(plain);
    // A key that the decoder doesn't know is skipped, so a record that carries additional keys
    // stays readable.
    std::get<CodedDict>(extra.value).emplace_back("zzz", Coded(std::string("ignored")));
    EXPECT_EQ(decodeRecord<CachedSource>(extra), plain);
}

TEST(AgentProviderTests, ScanOutputAndInstallation) {
    EXPECT_TRUE(ScanOutput{}.summaries().empty());
    ScanOutput out;
    std::vector<std::string> expected;
    int n = 0;
    for (int count : {2, 0, 3}) {
        // n moves on only when a session is added, so the keys are k0, k2 and k2. The empty source
        // in the middle must add nothing, and the repeated key must not merge or drop sessions: s0
        // to s4 come out in source order.
        CachedSource src("k" + std::to_string(n), "f", {});
        for (int i = 0; i < count; ++i) {
            src.summaries.edit().push_back(session("s" + std::to_string(n)));
            expected.push_back("s" + std::to_string(n++));
        }
        out.sources.push_back(src);
    }
    std::vector<std::string> got;
    for (const auto& s : out.summaries()) got.push_back(s.nativeID());
    EXPECT_EQ(got, expected);

    AgentInstallation fresh{false, {}, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(AgentInstallation::notInstalled(), fresh);
    // Equal values must hash alike, or a hashed container would fail to find an equal
    // installation.
    EXPECT_EQ(std::hash<AgentInstallation>{}(AgentInstallation::notInstalled()), std::hash<AgentInstallation>{}(fresh));
    AgentInstallation found{true, {"/x"}, std::string("/usr/bin/x"), std::string("1.0"), std::nullopt};
    EXPECT_NE(found, fresh);
    auto other = found;
    other.note = "beta";
    EXPECT_NE(found, other);
}

}  // namespace agent_provider_tests

// The records this program stores are written again byte for byte as its earlier builds wrote them:
// an index file written by one build must load in the other, and a resume record written again
// unchanged must not make the index look changed. Each fixture under "plist-encodings" is a record as
// an earlier build wrote it: the resume records of the Claude Code, Codex, Kimi, Gemini and Aider
// readers over the fixture homes, the same Claude Code and Codex records bent into the shapes the
// writer treats apart (a fresh builder; texts in several scripts, keys among them, and bytes that are
// not UTF-8; integers at the ends of their ranges and past the signed ones; dates far before 1970 and
// after; dictionaries of more than 15 and more than 64 keys), and two cached sources as the index
// stores them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Providers/Aider/AiderResume.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexResume.h"
#include "Ludrel/Providers/Gemini/GeminiChatBuilder.h"
#include "Ludrel/Providers/Kimi/KimiResume.h"
#include "Ludrel/Util/Coding.h"

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

fs::path recordFile(const std::string& name) { return fs::path(TOVARIN_FIXTURES) / "plist-encodings" / (name + ".bplist"); }

std::string stored(const std::string& name) {
    std::ifstream in(recordFile(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The record stored as `name`, read back: written again from its fields it gives the stored bytes, and
// written from its tree the same values.
template <class Record>
std::optional<Record> rewrittenAsStored(const std::string& name) {
    const std::string bytes = stored(name);
    EXPECT_FALSE(bytes.empty()) << name;
    std::optional<Record> record = ResumeCodec::decode<Record>(bytes);
    EXPECT_TRUE(record) << name << " does not decode";
    if (!record) return record;
    EXPECT_EQ(Plist::recordToBinary(*record), bytes) << name;
    EXPECT_EQ(Plist::fromBinary(Plist::toBinary(encodeRecord(*record))), Plist::fromBinary(bytes)) << name;
    return record;
}

constexpr uint64_t kHugeUnsigned = std::numeric_limits<uint64_t>::max();
constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
const std::string kScripts = "/home/dév/日本語/Ελληνικά 😀";

TEST(ResumeRecordEncoding, ResumeRecordsAreWrittenAgainByteForByte) {
    for (const char* name : {"claude-session", "claude-subagent", "claude-fresh"}) rewrittenAsStored<ClaudeResume>(name);
    for (const char* name : {"codex-session", "codex-early-format", "codex-fresh"}) rewrittenAsStored<CodexResume>(name);
    rewrittenAsStored<KimiResume>("kimi-session");
    rewrittenAsStored<GeminiChatResume>("gemini-session");
    const std::optional<AiderResume> aider = rewrittenAsStored<AiderResume>("aider-unicode-folder");
    ASSERT_TRUE(aider);
    EXPECT_NE(aider->lastHeader, "");
    for (const char* name : {"source-claude", "source-codex"}) {
        const std::optional<CachedSource> source = rewrittenAsStored<CachedSource>(name);
        ASSERT_TRUE(source) << name;
        EXPECT_FALSE(source->summaries.empty()) << name;
        EXPECT_TRUE(source->resume) << name;
    }
}

// The bent records come back as they were bent: each shape is read back, not only written alike.
TEST(ResumeRecordEncoding, RecordsOfEveryShapeDecodeBack) {
    const std::optional<ClaudeResume> claude = rewrittenAsStored<ClaudeResume>("claude-bent");
    const std::optional<CodexResume> codex = rewrittenAsStored<CodexResume>("codex-bent");
    ASSERT_TRUE(claude && codex);
    auto bent = [](const auto& r) {
        EXPECT_EQ(r.inode, kHugeUnsigned);
        EXPECT_EQ(r.offset, kLargest);
        EXPECT_EQ(r.mark, (AppendMark{kHugeUnsigned, 0}));
        const auto& b = r.builder;
        EXPECT_EQ(b.toolCounts.at("ツール😀"), kLargest);
        EXPECT_EQ(b.toolCounts.at(""), std::numeric_limits<int64_t>::min());
        EXPECT_GT(b.toolCounts.size(), 70u);
        EXPECT_EQ(b.modelTurns.at("modèle-ü"), 3);
        EXPECT_EQ(b.toolCounts.at(kScripts), 1);
        EXPECT_EQ(b.modelTurns.at("\xFF\xFE not text"), 1);
        EXPECT_EQ(b.firstTs, -62135596800.5);
        EXPECT_EQ(b.lastTs, 4102444800.25);
        EXPECT_EQ(b.lastPrompt, "\xC0\x80 overlong and \xED\xA0\x80 surrogate bytes");
        EXPECT_TRUE(b.workFiles.count("/home/dév/😀.txt"));
        EXPECT_TRUE(b.workFiles.count(std::string("/home/dev/\xFF\xFE.bin")));
        bool sawScripts = false;
        for (const UsageBucket& bucket : b.usage.buckets())
            if (bucket.model == "模型-😀") sawScripts = bucket.tokens.input == kLargest / 8;
        EXPECT_TRUE(sawScripts);
    };
    bent(*claude);
    bent(*codex);
    const std::optional<ClaudeResume> fresh = rewrittenAsStored<ClaudeResume>("claude-fresh");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->offset, 0);
    EXPECT_FALSE(fresh->mark);
}

}  // namespace

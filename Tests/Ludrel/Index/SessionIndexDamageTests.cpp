/*
 * Damages the index's file on disk, or blocks its writing, and checks what a SessionIndex then
 * loads, reports and saves. The usual path puts bytes in indexDir, opens an index over them and
 * looks at what cachedSummaries or a scan gives back. A load's report is read through takeReports
 * or from the errors of the next scan. Where the disk matters afterwards, a flush and a second
 * index over the same folder show what was really stored.
 */
#include "Ludrel/Index/SessionIndexFixture.h"

namespace session_index_tests {
namespace {

TEST_F(SessionIndexTest, UndecodableFileIsMovedAsideAndReported) {
    fs::create_directories(indexDir);
    const std::string garbage = "this is not a property list";
    std::ofstream(indexDir / "claude.plist") << garbage;
    // This one starts with the magic of a binary property list and has no list behind it, while
    // the other file lacks even the magic. Both must end the same way, one aside file and one
    // report per agent.
    std::ofstream(indexDir / "codex.plist") << "bplist00 but truncated";

    SessionIndex index(indexDir.string(), quiet());
    EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());
    EXPECT_TRUE(index.cachedSummaries(AgentID::codex).empty());
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_FALSE(fs::exists(indexDir / "claude.plist"));
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("moved to"), std::string::npos);

    // The next save writes a fresh file and leaves the bad one where it was put.
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("/logs/x.jsonl", "1|1|1", {summary("x")})};
    reader.output.parsedCount = 1;
    auto result = index.scan(reader, ctx);
    EXPECT_TRUE(index.flush());
    EXPECT_TRUE(fs::exists(indexDir / "claude.plist"));
    bool keptGarbage = false;
    // Two files are aside and directory order is unspecified, so the loop looks for the garbage in
    // either of them.
    for (const auto& p : asideFiles()) keptGarbage |= readText(p) == garbage;
    EXPECT_TRUE(keptGarbage);
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 1u);
}

TEST_F(SessionIndexTest, PropertyListThatIsNoListIsSetAsideAsSuch) {
    fs::create_directories(indexDir);
    // The seal gives the file a matching checksum and the bytes are a valid property list, so the
    // load gets as far as the top object and refuses it for being a dictionary instead of an
    // array.
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << SessionIndex::sealed(Plist::toBinary(Coded(CodedDict{{"key", Coded(int64_t{1})}})));
    SessionIndex index(indexDir.string(), quiet());
    EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not a list of sources"), std::string::npos) << reports[0];
    EXPECT_EQ(asideFiles().size(), 1u);
}

TEST_F(SessionIndexTest, FlippedBitAnywhereIsReportedAndItsSourcesReadAgain) {
    FolderReader reader((root / "logs").string());
    const std::string good = savedFileOfTwoLogs(reader);
    // The list's header, its body (ids, dates), its trailer, and the checksum itself.
    for (std::size_t at : {std::size_t{3}, good.size() / 2, good.size() - 14, good.size() - 1}) {
        SCOPED_TRACE(at);
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x08);
        // The callback runs after the load and before the scan and flush, when the aside file must
        // hold the damaged bytes unchanged. readAgainOver removes earlier aside files first, so
        // the count is one in each round.
        const auto result = readAgainOver(bad, good, reader, [&] {
            ASSERT_EQ(asideFiles().size(), 1u);
            EXPECT_EQ(readText(asideFiles()[0]), bad);
        });
        ASSERT_FALSE(result.stats.errors.empty());
        // Even a flip in the magic or the trailer must give this message, so the checksum has to
        // be judged before the list is decoded. Nothing called takeReports, which is why the
        // report turns up in the scan's errors.
        EXPECT_NE(result.stats.errors[0].find("checksum does not match"), std::string::npos) << result.stats.errors[0];
    }
}

// A first save is not synced to the disk: after a crash its file may be empty, cut short or
// zeroed where its data had not reached the disk. Each such file must cost no more than having no
// file: nothing taken from it, and every log read again.
TEST_F(SessionIndexTest, FirstFileLeftTornByACrashIsReadAgainFromTheLogs) {
    FolderReader reader((root / "logs").string());
    const std::string good = savedFileOfTwoLogs(reader);
    const std::size_t half = good.size() / 2;
    for (const std::string& torn : {std::string(), good.substr(0, half), std::string(good.size(), '\0'),
                                    good.substr(0, half) + std::string(good.size() - half, '\0')}) {
        SCOPED_TRACE(torn.size());
        // The expectations are inside the helper: no cached summaries, two parses, and a saved
        // file equal to `good` byte for byte. That last one needs the same table to encode to the
        // same bytes each time.
        readAgainOver(torn, good, reader);
    }
}

TEST_F(SessionIndexTest, ReportOfUnreadableFileReachesTheAgentsScan) {
    fs::create_directories(indexDir);
    std::ofstream(indexDir / "claude.plist") << "junk";
    SessionIndex index(indexDir.string(), quiet());
    FixedReader reader(AgentID::claude);
    reader.output.errors = {"reader sentence"};
    auto result = index.scan(reader, ctx);
    ASSERT_EQ(result.stats.errors.size(), 2u);
    EXPECT_EQ(result.stats.errors[0], "reader sentence");
    EXPECT_NE(result.stats.errors[1].find("claude.plist"), std::string::npos);
    // The one error left is the reader's own sentence, which FixedReader returns on every scan;
    // the report of the load is gone.
    EXPECT_EQ(index.scan(reader, ctx).stats.errors.size(), 1u);  // reported once
}

TEST_F(SessionIndexTest, OneBadRecordDoesNotLoseTheOthers) {
    fs::create_directories(indexDir);
    CodedArray records;
    records.push_back(encodeRecord(CachedSource("/logs/a.jsonl", "1|1|1", {summary("a")})));
    // The fingerprint is an integer where a record holds a string, so this record is refused
    // although its key is readable.
    records.push_back(Coded(CodedDict{{"key", Coded(std::string("/logs/bad.jsonl"))}, {"fingerprint", Coded(int64_t{7})}}));
    records.push_back(Coded(std::string("not even a dictionary")));
    records.push_back(encodeRecord(CachedSource("/logs/b.jsonl", "2|2|2", {summary("b")})));
    // Two records of the same key: the first in the file wins.
    records.push_back(encodeRecord(CachedSource("/logs/a.jsonl", "9|9|9", {summary("late")})));
    const std::string bytes = SessionIndex::sealed(Plist::toBinary(Coded(std::move(records))));
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << bytes;

    SessionIndex index(indexDir.string(), quiet());
    auto cached = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].nativeID(), "a");
    EXPECT_EQ(cached[1].nativeID(), "b");
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    // Five records were in the file and two could not be decoded. The second "/logs/a.jsonl" is
    // dropped as a duplicate but not counted as bad, or this would say 3 of 5.
    EXPECT_NE(reports[0].find("2 of 5"), std::string::npos) << reports[0];
    // The whole original is kept aside, and the good records are written back.
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readText(aside[0]), bytes);
    EXPECT_TRUE(index.hasUnsavedChanges());
    EXPECT_TRUE(index.flush());
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 2u);
    EXPECT_TRUE(again.takeReports().empty());
}

// The byte offset of the object that element `i` of a binary property list's top array refers to.
std::size_t elementOffset(const std::string& bytes, std::size_t i) {
    // Reads n bytes as a big-endian number: 01 2C gives 1, then 1 * 256 + 44 = 300. Without the
    // cast to uint8_t, a byte of 0x80 or more could be sign-extended where char is signed and
    // spoil the higher bits.
    auto be = [&](std::size_t at, int n) {
        uint64_t v = 0;
        for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
        return v;
    };
    // The trailer is the last 32 bytes of a bare property list, so this must be given the bytes
    // before they are sealed; a seal behind them would shift every field read here.
    const std::size_t trailer = bytes.size() - 32;
    const int offsetSize = static_cast<uint8_t>(bytes[trailer + 6]), refSize = static_cast<uint8_t>(bytes[trailer + 7]);
    const uint64_t top = be(trailer + 16, 8), table = be(trailer + 24, 8);
    // The offset table has one entry of offsetSize bytes per object. With the table at 200 and
    // 2-byte offsets, object 5 has its entry at byte 210.
    auto offsetOf = [&](uint64_t object) { return static_cast<std::size_t>(be(table + object * static_cast<uint64_t>(offsetSize), offsetSize)); };
    // This holds for fewer than 15 elements. A longer array stores its count after the marker, and
    // its references would no longer start at array + 1.
    const std::size_t array = offsetOf(top);  // a short array: its count sits in the marker
    return offsetOf(be(array + 1 + i * static_cast<std::size_t>(refSize), refSize));
}

TEST_F(SessionIndexTest, DamagedRecordInsideTheFileCostsOnlyItself) {
    fs::create_directories(indexDir);
    CodedArray records;
    for (const char* id : {"a", "b", "c"})
        records.push_back(encodeRecord(CachedSource(std::string("/logs/") + id, "1|1|1", {summary(id)})));
    std::string bytes = Plist::toBinary(Coded(std::move(records)));
    // Only the marker byte of record "b" changes. The offset table and the other records stay
    // intact, so "a" and "c" can still be reached.
    bytes[elementOffset(bytes, 1)] = static_cast<char>(0x70);  // no such object type
    // Sealing has to come after the damage: the checksum then matches the damaged bytes, and the
    // load goes on to the records instead of refusing the whole file.
    bytes = SessionIndex::sealed(std::move(bytes));
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << bytes;

    SessionIndex index(indexDir.string(), quiet());
    auto cached = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].nativeID(), "a");
    EXPECT_EQ(cached[1].nativeID(), "c");
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("1 of 3"), std::string::npos) << reports[0];
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(readText(asideFiles()[0]), bytes);
}

TEST_F(SessionIndexTest, FailedWriteStaysUnsavedAndTheNextSaveRetries) {
    SessionIndex index(indexDir.string(), quiet());
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("/logs/a.jsonl", "1|1|1", {summary("a")})};
    reader.output.parsedCount = 1;
    index.scan(reader, ctx);

    // The folder replaced by a file: no write can succeed (root ignores permissions, so no chmod).
    fs::remove_all(indexDir);
    std::ofstream(indexDir) << "in the way";
    EXPECT_FALSE(index.flush());
    EXPECT_TRUE(index.hasUnsavedChanges());
    // quiet() sets the save delay to an hour, so the armed retry does not run by itself during the
    // test and the flushes below decide the outcome.
    EXPECT_TRUE(index.savePending());  // a retry is armed without waiting for another change
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not be saved as " + (indexDir / "claude.plist").string()), std::string::npos) << reports[0];
    EXPECT_FALSE(index.flush());
    EXPECT_TRUE(index.takeReports().empty());  // the same failure is reported once

    fs::remove(indexDir);
    EXPECT_TRUE(index.flush());  // the folder is made again
    EXPECT_FALSE(index.hasUnsavedChanges());
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 1u);
}

TEST_F(SessionIndexTest, WriteThatFailsPartWayLeavesTheOldFileWholeAndIsTriedAgain) {
    // A recent date lets the sources keep their resume records at save, which the last check of
    // this test reads back.
    const double recent = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    FixedReader reader(AgentID::claude);
    auto scanVersion = [&](SessionIndex& index, const std::string& version) {
        reader.output.sources.clear();
        // With 3000 bytes of resume data each, the sources come to over 3 MB. A new version
        // changes every one of them, so the second save has nothing to gain from appending.
        for (int i = 0; i < 1100; ++i) {
            const std::string id = "s" + std::to_string(i);
            reader.output.sources.emplace_back("/logs/" + id, version, std::vector<SessionSummary>{summary(id, recent)},
                                               CodedData{std::string(3000, 'r') + version});
        }
        reader.output.parsedCount = 1100;
        index.scan(reader, ctx);
    };
    SessionIndex index(indexDir.string(), quiet());
    scanVersion(index, "1");
    ASSERT_TRUE(index.flush());
    const std::string old = readText(indexDir / "claude.plist");

    // Files may not grow past half the old one's size: the whole write fails once part of it is
    // written.
    scanVersion(index, "2");
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not restore a lowered hard limit.
    const struct rlimit lowered = {static_cast<rlim_t>(old.size() / 2), limit.rlim_max};
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that flush can handle, so this must be set before the limit is
    // lowered.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    // The result is kept and checked later, because the limit covers the whole process and must be
    // lifted before an assertion can leave the test.
    const bool saved = index.flush();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readText(indexDir / "claude.plist"), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(indexDir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"claude.plist"});  // no temporary file left
    EXPECT_TRUE(index.hasUnsavedChanges());
    EXPECT_TRUE(index.savePending());
    const auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not be saved"), std::string::npos) << reports[0];

    // No scan comes between the two flushes, so the failed save must have kept its changes in
    // memory for this one to write.
    ASSERT_TRUE(index.flush());
    SessionIndex again(indexDir.string(), quiet());
    FixedReader probe(AgentID::claude);
    again.scan(probe, ctx);
    ASSERT_EQ(probe.lastCache.size(), 1100u);
    EXPECT_EQ(probe.lastCache.at("/logs/s1099").fingerprint, "2");
    EXPECT_EQ(probe.lastCache.at("/logs/s1099").resume.bytes(), std::string(3000, 'r') + "2");
}

TEST_F(SessionIndexTest, PartialReadNeverStoresTheNewFingerprint) {
    writeLog("s1.jsonl", "a\n");
    FolderReader reader((root / "logs").string());
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    index.flush();
    // Taken before the append, so it describes the one-line log whose summary is in the index.
    const std::string oldFingerprint = *FileScanner::fingerprint((root / "logs" / "s1.jsonl").string());

    appendLog("s1.jsonl", "b\n");
    reader.failReads = true;
    auto failed = index.scan(reader, ctx);
    ASSERT_EQ(failed.summaries.size(), 1u);
    EXPECT_EQ(failed.summaries[0].promptCount, 1);  // the old summary stays
    EXPECT_EQ(failed.stats.errors.size(), 1u);
    EXPECT_FALSE(index.hasUnsavedChanges());
    index.flush();
    {
        SessionIndex reloaded(indexDir.string(), quiet());
        FixedReader probe(AgentID::claude);
        reloaded.scan(probe, ctx);
        ASSERT_EQ(probe.lastCache.size(), 1u);
        // Were the new fingerprint stored beside the old summary, the log would look up to date
        // and its second prompt would stay unread until the file changed again.
        EXPECT_EQ(probe.lastCache.begin()->second.fingerprint, oldFingerprint);
    }

    reader.failReads = false;
    int before = reader.parses.load();
    auto retried = index.scan(reader, ctx);
    // The failed parse was counted too, hence the count taken just before. One more parse shows
    // that the kept fingerprint no longer matches the log, and its two lines then give a
    // promptCount of 2.
    EXPECT_EQ(reader.parses.load(), before + 1);
    EXPECT_EQ(retried.summaries[0].promptCount, 2);
}

}  // namespace
}  // namespace session_index_tests

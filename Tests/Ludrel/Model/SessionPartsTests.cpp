/*
 * Pins how storage references, published pages and three enums are written and read back. A record
 * becomes a Coded dictionary in encodeRecord, may pass through a binary property list or JSON, and
 * is decoded and compared with the original. Damaged input is a good dictionary with one key
 * dropped or replaced, so a refusal can be put down to that key. Key names and enum texts are
 * compared literally, so renaming one fails here even when the round trip still works.
 */
#include "Ludrel/Model/SessionParts.h"

#include <gtest/gtest.h>

namespace session_parts_tests {

using namespace ludrel;

namespace {
std::vector<std::string> keysOf(const Coded& c) {
    std::vector<std::string> keys;
    // The value has to hold a dictionary, since dict() is dereferenced unchecked. Keys keep their
    // stored order, so comparing with a literal vector checks the order too.
    for (const auto& [k, v] : *c.dict()) keys.push_back(k);
    return keys;
}
// Works on its own copy, so one encoded record can serve several damaged variants. An absent key
// removes nothing, and a test that expects a throw then fails instead of passing by accident.
Coded without(Coded c, const std::string& key) {
    std::erase_if(std::get<CodedDict>(c.value), [&](const auto& e) { return e.first == key; });
    return c;
}
// Replaces the value of a key that is already there; a missing key is not added, so the dictionary
// keeps its size and order.
Coded with(Coded c, const std::string& key, Coded value) {
    for (auto& [k, v] : std::get<CodedDict>(c.value))
        if (k == key) v = std::move(value);
    return c;
}
Coded throughPlist(const Coded& c) { return Plist::fromBinary(Plist::toBinary(c)); }
}  // namespace

TEST(SessionPartsStorageRef, FileFactoryAndStoredForm) {
    const StorageRef f = StorageRef::file("/a/b.jsonl");
    EXPECT_EQ(f, (StorageRef{StorageRef::Kind::file, "/a/b.jsonl", {}, std::nullopt}));
    const Coded c = encodeRecord(f);
    // The unset key leaves no entry, while the empty related list is still written.
    EXPECT_EQ(keysOf(c), (std::vector<std::string>{"kind", "path", "related"}));
    ASSERT_NE(c.find("related"), nullptr);
    EXPECT_TRUE(c.find("related")->array()->empty());
    EXPECT_EQ(decodeRecord<StorageRef>(throughPlist(c)), f);

    const StorageRef row{StorageRef::Kind::sqliteRow, "/db/state.vscdb", {"/db/state.vscdb-wal"}, "sess-1"};
    EXPECT_EQ(decodeRecord<StorageRef>(throughPlist(encodeRecord(row))), row);
    // Equal records must hash alike, or a decoded one could not be found in an unordered
    // container.
    EXPECT_EQ(std::hash<StorageRef>()(row), std::hash<StorageRef>()(decodeRecord<StorageRef>(encodeRecord(row))));
    EXPECT_NE(row, (StorageRef{StorageRef::Kind::sqliteRow, "/db/state.vscdb", {"/db/state.vscdb-wal"}, std::nullopt}));

    // A missing related list is an error and is not read as an empty list.
    EXPECT_THROW(decodeRecord<StorageRef>(without(encodeRecord(row), "related")), CodingError);
    EXPECT_THROW(decodeRecord<StorageRef>(without(encodeRecord(row), "kind")), CodingError);
    EXPECT_THROW(decodeRecord<StorageRef>(with(encodeRecord(row), "kind", Coded(std::string("folder")))), CodingError);
    EXPECT_EQ(decodeRecord<StorageRef>(without(encodeRecord(row), "key")).key, std::nullopt);
}

TEST(SessionPartsEnums, TextsAreExactAndCaseSensitive) {
    const std::pair<StorageRef::Kind, const char*> kinds[] = {{StorageRef::Kind::file, "file"},
                                                              {StorageRef::Kind::directory, "directory"},
                                                              {StorageRef::Kind::sqliteRow, "sqliteRow"},
                                                              {StorageRef::Kind::other, "other"}};
    for (auto [k, t] : kinds) {
        EXPECT_EQ(rawValue(k), t);
        EXPECT_EQ(storageKindFromRaw(t), k);
    }
    const std::pair<TitleSource, const char*> sources[] = {{TitleSource::custom, "custom"},
                                                           {TitleSource::generated, "generated"},
                                                           {TitleSource::prompt, "prompt"},
                                                           {TitleSource::fallback, "fallback"}};
    for (auto [s, t] : sources) {
        EXPECT_EQ(rawValue(s), t);
        EXPECT_EQ(titleSourceFromRaw(t), s);
    }
    const std::tuple<LiveState, const char*, bool> states[] = {{LiveState::running, "running", true},
                                                               {LiveState::waiting, "waiting", true},
                                                               {LiveState::open, "open", false},
                                                               {LiveState::idle, "idle", false}};
    for (auto [s, t, working] : states) {
        EXPECT_EQ(rawValue(s), t);
        EXPECT_EQ(liveStateFromRaw(t), s);
        EXPECT_EQ(isWorking(s), working) << t;
        EXPECT_EQ(decodeRecord<LiveState>(encodeRecord(s)), s);
    }
    // A capital letter, a trailing space and an empty text are all refused, so reading neither
    // trims nor folds case.
    for (const char* bad : {"Running", "folder", "", "idle "}) {
        EXPECT_EQ(liveStateFromRaw(bad), std::nullopt) << bad;
        EXPECT_EQ(storageKindFromRaw(bad), std::nullopt) << bad;
        EXPECT_EQ(titleSourceFromRaw(bad), std::nullopt) << bad;
    }
    EXPECT_THROW(decodeRecord<LiveState>(Coded(std::string("Running"))), CodingError);
}

TEST(SessionPartsPublishedPage, StoredFormAndEquality) {
    PublishedPage minimal;
    minimal.url = "https://example.net/p/1";
    const Coded c = encodeRecord(minimal);
    // accountConfirmed is written although the test never sets it, because decoding requires it.
    // The seven other optional fields leave no key.
    EXPECT_EQ(keysOf(c), (std::vector<std::string>{"accountConfirmed", "url"}));
    EXPECT_EQ(decodeRecord<PublishedPage>(throughPlist(c)), minimal);
    EXPECT_THROW(decodeRecord<PublishedPage>(without(c, "accountConfirmed")), CodingError);
    EXPECT_THROW(decodeRecord<PublishedPage>(without(c, "url")), CodingError);

    const PublishedPage full{"https://example.net/p/2", "Report", "art-9", 1714557600.25, 1714557700.5, "uuid-1", true,
                             "chart", "dashboard"};
    EXPECT_EQ(keysOf(encodeRecord(full)).size(), 9u);
    EXPECT_EQ(decodeRecord<PublishedPage>(throughPlist(encodeRecord(full))), full);
    // The fractions .25 and .5 are exact in binary, so the times can be compared for strict
    // equality after passing through JSON text.
    EXPECT_EQ(decodeRecord<PublishedPage>(CodedJSON::fromJSON(CodedJSON::toJSON(encodeRecord(full)))), full);
    PublishedPage later = full;
    later.lastAt = *full.lastAt + 1;
    EXPECT_NE(later, full);
    EXPECT_EQ(std::hash<PublishedPage>()(full), std::hash<PublishedPage>()(PublishedPage(full)));
}

}  // namespace session_parts_tests

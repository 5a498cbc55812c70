#include "Ludrel/Util/Coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Ludrel/Util/BinaryPlist.h"

using namespace ludrel;

namespace {
enum class Colour { red, dark };
std::string_view colourText(Colour c) { return c == Colour::red ? "red" : "dark"; }
std::optional<Colour> colourFrom(std::string_view s) {
    if (s == "red") return Colour::red;
    if (s == "dark") return Colour::dark;
    return std::nullopt;
}
}  // namespace
LUDREL_CODED_ENUM(Colour, colourText, colourFrom)

namespace {
struct Inner {
    int64_t n = 0;
    std::optional<std::string> note;
    void fields(Archive& ar) {
        ar("n", n);
        ar("note", note);
    }
    bool operator==(const Inner&) const = default;
};

struct Sample {
    uint64_t hash = 0;
    int64_t signedCount = 0;
    double ratio = 0;
    double at = 0;
    std::optional<double> endedAt;
    std::string name;
    Colour colour = Colour::red;
    std::vector<Inner> items;
    std::map<std::string, int64_t> counts;
    std::optional<bool> flag;
    void fields(Archive& ar) {
        ar("hash", hash);
        ar("signedCount", signedCount);
        ar("ratio", ratio);
        ar.date("at", at);
        ar.date("endedAt", endedAt);
        ar("name", name);
        ar("colour", colour);
        ar("items", items);
        ar("counts", counts);
        ar("flag", flag);
    }
    bool operator==(const Sample&) const = default;
};

Sample filled() {
    Sample s;
    s.hash = 0xFEDCBA9876543210ull;  // above 2^63
    s.signedCount = -42;
    s.ratio = 0.1;
    s.at = 1700000000.123456789;
    s.endedAt = 1700000100.5;
    s.name = "naïve \xF0\x9F\x98\x80";
    s.colour = Colour::dark;
    s.items = {{1, "a"}, {2, std::nullopt}};
    s.counts = {{"b", 2}, {"a", 1}};
    s.flag = false;
    return s;
}
}  // namespace

TEST(Coding, RoundTripsThroughBothFileForms) {
    const Sample s = filled();
    EXPECT_EQ(decodeRecord<Sample>(Plist::fromBinary(Plist::toBinary(encodeRecord(s)))), s);
    EXPECT_EQ(decodeRecord<Sample>(CodedJSON::fromJSON(CodedJSON::toJSON(encodeRecord(s)))), s);
    Sample empty;
    EXPECT_EQ(decodeRecord<Sample>(Plist::fromBinary(Plist::toBinary(encodeRecord(empty)))), empty);
    // Written straight from the fields, the list holds the very tree encodeRecord builds; read in
    // place, it gives the record back.
    for (const Sample& record : {s, empty}) {
        EXPECT_EQ(Plist::fromBinary(Plist::recordToBinary(record)), Plist::fromBinary(Plist::toBinary(encodeRecord(record))));
        EXPECT_EQ(Plist::readRecord<Sample>(Plist::recordToBinary(record)), record);
    }
}

TEST(Coding, AbsentOptionalsLeaveNoKeyAndEmptyCollectionsAreWritten) {
    Coded c = encodeRecord(Sample{});
    EXPECT_EQ(c.find("endedAt"), nullptr);
    EXPECT_EQ(c.find("flag"), nullptr);
    ASSERT_NE(c.find("items"), nullptr);
    ASSERT_NE(c.find("counts"), nullptr);
}

TEST(Coding, ReadingIsStrict) {
    const Coded full = encodeRecord(filled());
    // From a tree and read in place alike.
    for (const char* key : {"hash", "signedCount", "ratio", "at", "name", "colour", "items", "counts"}) {
        Coded c = full;
        auto& d = std::get<CodedDict>(c.value);
        std::erase_if(d, [&](const auto& e) { return e.first == key; });
        EXPECT_THROW(decodeRecord<Sample>(c), CodingError) << key;
        EXPECT_THROW(Plist::readRecord<Sample>(Plist::toBinary(c)), CodingError) << key;
    }
    Coded c = full;
    auto& d = std::get<CodedDict>(c.value);
    for (auto& [k, v] : d)
        if (k == "colour") v = Coded(std::string("Dark"));
    EXPECT_THROW(decodeRecord<Sample>(c), CodingError);
    EXPECT_THROW(Plist::readRecord<Sample>(Plist::toBinary(c)), CodingError);
    Coded wrongType = full;
    for (auto& [k, v] : std::get<CodedDict>(wrongType.value))
        if (k == "items") v = Coded(CodedDict{});
    try {
        Plist::readRecord<Sample>(Plist::toBinary(wrongType));
        ADD_FAILURE() << "a dictionary read as an array";
    } catch (const CodingError& e) {
        EXPECT_STREQ(e.what(), "items: expected array, found dictionary");
    }

    Coded extra = full;
    std::get<CodedDict>(extra.value).emplace_back("zzz", Coded(int64_t(1)));
    EXPECT_EQ(decodeRecord<Sample>(extra), filled());
    EXPECT_EQ(Plist::readRecord<Sample>(Plist::toBinary(extra)), filled());
}

TEST(Coding, DamagedBytesAreAnErrorNotACrash) {
    EXPECT_THROW(Plist::fromBinary("bplist00garbage"), CodingError);
    EXPECT_THROW(Plist::fromBinary(""), CodingError);
    std::string bin = Plist::toBinary(encodeRecord(filled()));
    bin.resize(bin.size() / 2);
    EXPECT_THROW(decodeRecord<Sample>(Plist::fromBinary(bin)), CodingError);
    EXPECT_THROW(CodedJSON::fromJSON("{\"a\":"), CodingError);

    // Read in place, every cut and every flipped byte of a record either reads or throws.
    const std::string whole = Plist::recordToBinary(filled());
    for (std::size_t n = 0; n < whole.size(); ++n) {
        try {
            Plist::readRecord<Sample>(std::string_view(whole).substr(0, n));
            ADD_FAILURE() << "a record cut to " << n << " bytes read";
        } catch (const CodingError&) {
        }
    }
    for (std::size_t at = 0; at < whole.size(); ++at)
        for (char mask : {'\x01', '\x80', '\xFF'}) {
            std::string flipped = whole;
            flipped[at] = static_cast<char>(flipped[at] ^ mask);
            try {
                Plist::readRecord<Sample>(flipped);
            } catch (const CodingError&) {
            }
        }
}

TEST(Coding, JSONDatesReadNumbersAndISOText) {
    Coded c = CodedJSON::fromJSON(R"({"at":"2024-05-01T10:00:00.250Z","ts":"2024-05-01T12:00:00+02:00","n":1714557600})");
    EXPECT_DOUBLE_EQ(CodedTraits<CodedDate>::decode(*c.find("at")).seconds, 1714557600.25);
    EXPECT_DOUBLE_EQ(CodedTraits<CodedDate>::decode(*c.find("ts")).seconds, 1714557600);
    EXPECT_DOUBLE_EQ(CodedTraits<CodedDate>::decode(*c.find("n")).seconds, 1714557600);
    std::string iso = CodedJSON::toJSON(Coded(CodedDate{1714557600.25}), false, CodedJSON::DateStyle::iso8601);
    EXPECT_EQ(iso, "\"2024-05-01T10:00:00.250Z\"");
}

#include <plist/plist.h>

// Our writer must produce lists another reader accepts, and read what another writer produced.
TEST(Coding, BinaryPropertyListsInteroperateWithLibplist) {
    const Coded ours = encodeRecord(filled());
    const std::string bin = Plist::toBinary(ours);
    plist_t node = nullptr;
    plist_from_bin(bin.data(), static_cast<uint32_t>(bin.size()), &node);
    ASSERT_NE(node, nullptr);
    plist_t name = plist_dict_get_item(node, "name");
    ASSERT_NE(name, nullptr);
    char* s = nullptr;
    plist_get_string_val(name, &s);
    EXPECT_STREQ(s, "naïve \xF0\x9F\x98\x80");
    free(s);
    uint64_t hash = 0;
    plist_get_uint_val(plist_dict_get_item(node, "hash"), &hash);
    EXPECT_EQ(hash, 0xFEDCBA9876543210ull);

    char* theirs = nullptr;
    uint32_t len = 0;
    plist_to_bin(node, &theirs, &len);
    const Coded back = Plist::fromBinary(std::string_view(theirs, len));
    EXPECT_EQ(Plist::readRecord<Sample>(std::string_view(theirs, len)), filled());
    plist_to_bin_free(theirs);
    plist_free(node);
    EXPECT_EQ(decodeRecord<Sample>(back), filled());
}

// A record of many fields read in place finds each field whatever order its keys come in: sorted
// (as this program writes them) or not (as another writer may), past the keys held inline, with
// fields left out.
struct Wide {
    std::vector<std::optional<int64_t>> values = std::vector<std::optional<int64_t>>(70);
    static const std::vector<std::string>& names() {
        static const std::vector<std::string> all = [] {
            std::vector<std::string> n;
            for (int i = 0; i < 70; ++i) n.push_back("field" + std::to_string(i));
            return n;
        }();
        return all;
    }
    void fields(Archive& ar) {
        for (std::size_t i = 0; i < values.size(); ++i) ar(names()[i], values[i]);
    }
    bool operator==(const Wide&) const = default;
};

TEST(Coding, RecordsOfManyFieldsReadInAnyKeyOrder) {
    for (std::size_t count : {std::size_t{12}, std::size_t{70}}) {
        // Every third field left out.
        Wide wide;
        for (std::size_t i = 0; i < count; ++i)
            if (i % 3 != 1) wide.values[i] = static_cast<int64_t>(i * 7 + 1);
        EXPECT_EQ(Plist::readRecord<Wide>(Plist::recordToBinary(wide)), wide) << count;

        plist_t dict = plist_new_dict();
        for (std::size_t i = count; i-- > 0;)
            if (wide.values[i]) plist_dict_set_item(dict, Wide::names()[i].c_str(), plist_new_uint(static_cast<uint64_t>(*wide.values[i])));
        char* bin = nullptr;
        uint32_t len = 0;
        plist_to_bin(dict, &bin, &len);
        {
            const Plist::Document doc(std::string_view(bin, len));
            const Plist::Container written = doc.top().open();
            std::vector<std::string> order;
            for (std::size_t i = 0; i < written.size(); ++i) order.push_back(written.keyText(i));
            EXPECT_FALSE(std::is_sorted(order.begin(), order.end())) << "the keys must come out of order here";
        }
        const Wide read = Plist::readRecord<Wide>(std::string_view(bin, len));
        plist_to_bin_free(bin);
        plist_free(dict);
        EXPECT_EQ(read, wide) << count;
    }
}

// Keys that share their first eight bytes, hold a NUL byte or end where another goes on are told
// apart when read in place, in a small dictionary (searched key by key) and a large one (by
// halving); a field left out is not found in the key beside it.
const std::vector<std::string>& alikeNames() {
    static const std::vector<std::string> names = {"pendin",   "pending",        std::string("pending\0x", 9), "pendingA",
                                                   "pendingPatches", "pendingPatchez", "pendingZ",  "pendingZZ",
                                                   "pendinh",  "a",              "\xFF",          "pendingPatchesX"};
    return names;
}

template <std::size_t N>
struct Alike {
    std::vector<std::optional<int64_t>> values = std::vector<std::optional<int64_t>>(N);
    void fields(Archive& ar) {
        for (std::size_t i = 0; i < N; ++i) ar(alikeNames()[i], values[i]);
    }
    bool operator==(const Alike&) const = default;
};

template <std::size_t N>
void readsEachLeftOut() {
    for (std::size_t left = 0; left < N; ++left) {
        Alike<N> written;
        for (std::size_t i = 0; i < N; ++i)
            if (i != left) written.values[i] = static_cast<int64_t>(i + 1);
        EXPECT_EQ(Plist::readRecord<Alike<N>>(Plist::recordToBinary(written)), written) << N << " keys, " << alikeNames()[left] << " left out";
    }
}

TEST(Coding, KeysThatShareTheirFirstEightBytesReadInPlace) {
    readsEachLeftOut<7>();
    readsEachLeftOut<12>();
}

// A list past the small sizes: hundreds of keys given out of order, texts that repeat (interned)
// and texts too long to intern, references and offsets wider than a byte or two.
TEST(Coding, LargeListsWithUnsortedKeysRoundTrip) {
    CodedDict dict;
    for (int i = 299; i >= 0; --i) {
        CodedArray row{Coded(std::string("model-") + std::to_string(i % 7)), Coded(std::string(120, 'a' + i % 26)),
                       Coded(int64_t{-i}), Coded(CodedDict{{"z", Coded(true)}, {"a", Coded(double(i) / 3)}})};
        dict.emplace_back("key" + std::to_string(i), Coded(std::move(row)));
    }
    dict.emplace_back("blob", Coded(CodedData{std::string(70000, '\x01')}));
    const Coded given(dict);
    const std::string bin = Plist::toBinary(given);
    CodedDict sorted = dict;
    sortCodedDict(sorted);
    for (auto& [key, value] : sorted)
        if (auto* row = std::get_if<CodedArray>(&value.value)) sortCodedDict(std::get<CodedDict>((*row)[3].value));
    EXPECT_EQ(Plist::fromBinary(bin), Coded(sorted));

    plist_t node = nullptr;
    plist_from_bin(bin.data(), static_cast<uint32_t>(bin.size()), &node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(plist_dict_get_size(node), 301u);
    char* model = nullptr;
    plist_get_string_val(plist_array_get_item(plist_dict_get_item(node, "key12"), 0), &model);
    EXPECT_STREQ(model, "model-5");
    free(model);
    plist_free(node);
}

// Keys are laid out in byte order, also keys that share their first eight bytes, hold a NUL byte or
// end where another goes on, and the same key texts written again from other addresses.
TEST(Coding, DictionaryKeysAreWrittenInByteOrder) {
    const std::vector<std::string> keys = {"pendingPatches", "pending", "pendingZ", std::string("pending\0x", 9),
                                           "pendin", "pendingPatchez", "\xFF", "a", "pendingA"};
    Plist::Writer w;
    for (int round = 0; round < 2; ++round) {
        w.beginDict();
        for (const std::string& k : keys) {
            const std::string copy = k;  // a new address each time
            w.key(copy);
            w.string(k);
        }
        w.endDict();
        const std::string bin = w.finish();
        const Plist::Document doc(bin);
        const Plist::Container d = doc.top().open();
        std::vector<std::string> written;
        for (std::size_t i = 0; i < d.size(); ++i) written.push_back(d.keyText(i));
        std::vector<std::string> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(written, sorted);
    }
}

TEST(Coding, ContainersReferencedTwiceAreRefused) {
    // bplist00 with one array whose two entries both point back at the array itself.
    std::string bin = "bplist00";
    bin += "\xA2\x00\x00";  // object 0: array of 2 refs -> 0, 0
    const char trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11};
    bin += '\x08';  // offset table: object 0 at byte 8
    bin.append(trailer, 32);
    EXPECT_THROW(Plist::fromBinary(bin), CodingError);
    EXPECT_THROW((Plist::readRecord<std::vector<std::vector<int64_t>>>(bin)), CodingError);
}

// ---- the bytes stay those of earlier builds ----

namespace {
// The trees the writer treats apart, each under the name of its fixture in "plist-encodings": lists as
// earlier builds wrote them, which stored files hold and this build must write again byte for byte.
Coded texts() {
    CodedArray a;
    for (std::size_t n : {0, 1, 14, 15, 96, 97, 300}) a.emplace_back(std::string(n, 'q'));
    for (const char* t : {"naïve \xF0\x9F\x98\x80", "日本語のテキスト", "Ελληνικά", "\xFF\xFE raw", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        a.emplace_back(std::string(t));
    a.emplace_back(std::string("a\0b", 3));
    // Short texts repeat (written once), long ones do not (written each time), and a text may equal a key.
    for (int i = 0; i < 3; ++i) {
        a.emplace_back(std::string("model-") + std::to_string(i % 2));
        a.emplace_back(std::string(120, 'L'));
        a.emplace_back(std::string("inode"));
    }
    for (int i = 0; i < 250; ++i) a.emplace_back("text " + std::to_string(i * 7919 % 250));
    return Coded(CodedDict{{"inode", Coded(std::move(a))}});
}

Coded scalars() {
    CodedArray a{Coded(), Coded(true), Coded(false)};
    for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{127}, int64_t{255}, int64_t{256}, int64_t{65535}, int64_t{65536},
                      int64_t{4294967295}, int64_t{4294967296}, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()})
        a.emplace_back(v);
    for (uint64_t v : {uint64_t{0}, uint64_t{1} << 63, std::numeric_limits<uint64_t>::max()}) a.emplace_back(v);
    for (double v : {0.1, -0.0, 1e300, -1e-300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        a.emplace_back(v);
    for (double t : {0.0, -62135596800.5, 1797391827.017, 4102444800.25}) a.emplace_back(CodedDate{t});
    for (std::size_t n : {0, 14, 15, 255, 256, 70000}) a.emplace_back(CodedData{std::string(n, static_cast<char>(n % 251))});
    return Coded(std::move(a));
}

Coded keys() {
    CodedDict few;
    for (const char* k : {"pendingPatches", "pending", "", "a", "é", "日本", "\xFF", "pendingZ", "pendin", "pendingA", "model"})
        few.emplace_back(k, Coded(std::string(k)));
    few.emplace_back(std::string("pending\0x", 9), Coded(int64_t{9}));
    sortCodedDict(few);
    CodedDict many;
    for (int i = 69; i >= 0; --i) many.emplace_back("key " + std::to_string(i), Coded(int64_t{i}));
    sortCodedDict(many);
    return Coded(CodedDict{{"few", Coded(std::move(few))}, {"many", Coded(std::move(many))}});
}

Coded nested() {
    Coded inner = Coded(CodedArray{});
    for (int depth = 0; depth < 6; ++depth) {
        CodedArray level;
        level.push_back(std::move(inner));
        for (int i = 1; i < (depth == 3 ? 300 : depth + 13); ++i) level.emplace_back(int64_t{i * depth});
        inner = depth % 2 ? Coded(std::move(level)) : Coded(CodedDict{{"depth", Coded(int64_t{depth})}, {"level", Coded(std::move(level))}});
    }
    return inner;
}

const std::vector<std::pair<std::string, Coded>>& shapes() {
    static const std::vector<std::pair<std::string, Coded>> all = {
        {"tree-empty-dictionary", Coded(CodedDict{})}, {"tree-empty-array", Coded(CodedArray{})}, {"tree-lone-text", Coded(std::string())},
        {"tree-scalars", scalars()}, {"tree-texts", texts()}, {"tree-keys", keys()}, {"tree-nested", nested()}};
    return all;
}

std::filesystem::path shapeFile(const std::string& name) {
    return std::filesystem::path(TOVARIN_FIXTURES) / "plist-encodings" / (name + ".bplist");
}
}  // namespace

TEST(Coding, TreesAreWrittenAsEarlierBuildsWroteThem) {
    for (const auto& [name, tree] : shapes()) {
        std::ifstream in(shapeFile(name), std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(stored.empty()) << name;
        EXPECT_EQ(Plist::toBinary(tree), stored) << name;
        // Read back (instants as reals) and written again, the same bytes.
        EXPECT_EQ(Plist::toBinary(Plist::fromBinary(stored)), stored) << name;
    }
}

// A list finished straight into a chunk of framed items is the framed bytes of finish(): lists of
// every shape, a record, and data long enough for each width of the frame's length, into a buffer
// whose room holds other bytes; a list that is not whole is refused before a byte is framed.
TEST(Coding, ListsFinishedIntoAFrameAreTheFramedListsByteForByte) {
    Plist::FramedItems framed, expected;
    framed.bytes.assign(1 << 18, '\xAB');
    framed.bytes.clear();  // its room left as it was
    Plist::Writer w;
    for (const auto& [name, tree] : shapes()) {
        w.value(tree);
        w.finishFramed(framed);
        expected.add(Plist::toBinary(tree));
    }
    Plist::recordToFramed(filled(), framed);
    expected.add(Plist::recordToBinary(filled()));
    for (std::size_t size : {0, 3, 300, 70000}) {
        const std::string bytes(size, '\x5A');
        w.data(bytes);
        w.finishFramed(framed);
        Plist::Writer fresh;
        fresh.data(bytes);
        expected.add(fresh.finish());
    }
    EXPECT_EQ(framed.bytes, expected.bytes);
    ASSERT_EQ(framed.items.size(), expected.items.size());
    for (std::size_t i = 0; i < framed.items.size(); ++i) {
        EXPECT_EQ(framed.items[i].object, expected.items[i].object) << i;
        EXPECT_EQ(framed.items[i].at, expected.items[i].at) << i;
        EXPECT_EQ(framed.items[i].size, expected.items[i].size) << i;
    }

    const std::string before = framed.bytes;
    w.beginArray();
    EXPECT_THROW(w.finishFramed(framed), CodingError);
    EXPECT_EQ(framed.bytes, before);
    EXPECT_EQ(framed.items.size(), expected.items.size());
}

// A writer reused from list to list finds keys by their address and tries the order it last sorted
// a dictionary's keys into: neither may change a byte. Keys written from the same buffers round after
// round, with their texts changed in between (within a list and within one dictionary too), come out
// as a new writer, which has met none of them, writes them.
TEST(Coding, AReusedWriterWritesWhatANewOneWrites) {
    std::vector<std::string> buffers(20);
    for (std::string& b : buffers) b.reserve(64);  // texts change in place, at the same address
    const std::vector<std::vector<std::string>> rounds = {
        {"start", "end", "slot", "model", "tokens"},
        {"start", "end", "slot", "model", "tokens"},
        {"end", "start", "slot", "tokens", "model"},  // the same addresses, the keys in another order
        {"start", "end", "slot", "model", "tokensX"},
        {"pending", "pendingPatches", std::string("pending\0x", 9), "pendin", "a"},
        {"b", "a", "d", "c", "e", "g", "f", "h", "j", "i", "l", "k", "n", "m", "p", "o", "r", "q", "t", "s"},
        {"a", "b", "d", "c", "e", "g", "f", "h", "j", "i", "l", "k", "n", "m", "p", "o", "r", "q", "t", "s"},
        {"same", "same", "same"},  // equal keys keep the order they came in
        // Texts of the same sizes at the same addresses, in other orders: the order remembered for the
        // first does not sort the others.
        {"cd", "ab", "gh", "ef"},
        {"ab", "cd", "ef", "gh"},
        {"ef", "gh", "ab", "cd"},
        {"cd", "ab", "gh", "ef"},
        // Keys the writer keeps from list to list and keys it does not (long ones, those in the two-byte
        // form), met again at the same addresses, then other texts of the same sizes there.
        {"日本", "\xFF\xFE", "aKeyLongerThanTheBytesKeptOfAKey", "aKeyOfTwentyFourBytes...", "x"},
        {"日本", "\xFF\xFE", "aKeyLongerThanTheBytesKeptOfAKey", "aKeyOfTwentyFourBytes...", "x"},
        {"日本", "\xFF\xFF", "aKeyLongerThanTheBytesKeptOfAKez", "aKeyOfTwentyFourBytes..,", "y"},
        {"日本", "\xFF\xFF", "aKeyLongerThanTheBytesKeptOfAKez", "aKeyOfTwentyfourBytes..,", "y"},  // its middle word
    };
    Plist::Writer reused;
    for (std::size_t round = 0; round < rounds.size() * 2; ++round) {
        const std::vector<std::string>& names = rounds[round % rounds.size()];
        auto write = [&](Plist::Writer& w) {
            w.beginArray();
            // A value of the same text as a key that comes after it: one object for both.
            w.string(names.back());
            for (int copy = 0; copy < 3; ++copy) {
                w.beginDict();
                for (std::size_t i = 0; i < names.size(); ++i) {
                    buffers[i] = names[i];
                    w.key(buffers[i]);
                    w.integer(static_cast<int64_t>(round * 100 + i));
                }
                // The same buffer's text changed within the list: a key met at this address before.
                buffers[0] = names[0] + "!";
                w.key(buffers[0]);
                w.string(buffers[0]);
                w.endDict();
            }
            w.endArray();
            return w.finish();
        };
        Plist::Writer fresh;
        const std::string expected = write(fresh);
        EXPECT_EQ(write(reused), expected) << "round " << round;
        const Plist::Document doc(expected);
        const Plist::Container first = doc.top().open().element(1).open();
        std::vector<std::string> written;
        for (std::size_t i = 0; i < first.size(); ++i) written.push_back(first.keyText(i));
        EXPECT_TRUE(std::is_sorted(written.begin(), written.end())) << "round " << round;
    }
}

// A key of no bytes is the empty text wherever it points, at no address too: the one object of the
// empty value before it, in a new writer and in one that has met it before.
TEST(Coding, AKeyOfNoBytesIsTheEmptyTextAtAnyAddress) {
    auto write = [](Plist::Writer& w, std::string_view key) {
        w.beginArray();
        w.string("");
        w.beginDict();
        w.key(key);
        w.integer(1);
        w.endDict();
        w.endArray();
        return w.finish();
    };
    const std::string empty;
    Plist::Writer fresh;
    const std::string expected = write(fresh, empty);
    const Plist::Document doc(expected);
    EXPECT_EQ(doc.top().open().element(1).open().keyText(0), "");
    // The trailer's count of objects, its last byte: the array, the text, the dictionary and 1.
    EXPECT_EQ(expected[expected.size() - 17], 4);
    Plist::Writer reused;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(write(reused, std::string_view()), expected) << "round " << round;
        EXPECT_EQ(write(reused, empty), expected) << "round " << round;
    }
}

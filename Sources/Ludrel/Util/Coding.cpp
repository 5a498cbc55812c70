/*
 * Converts between typed fields, the Coded tree, property lists and JSON. An Archive serves the
 * same field calls in several modes: it looks keys up in a Plist dictionary in place or in a Coded
 * dictionary, or it writes to a plist writer or to a list that result() sorts. Coded::find() needs
 * dictionaries sorted by key without duplicates, which sortCodedDict() provides. Where a
 * CodedTraits type has a read(), it tries the plist value directly and falls back to the tree
 * form. Wrong types and missing keys throw CodingError.
 */
#include "Ludrel/Util/Coding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

namespace ludrel {

namespace {
const char* kindName(const Coded& c) {
    // The numbers are the positions of the types in Coded's variant, so a change of order there
    // must be repeated here.
    switch (c.value.index()) {
        case 0: return "null";
        case 1: return "boolean";
        case 2: case 3: return "integer";
        case 4: return "real";
        case 5: return "string";
        case 6: return "date";
        case 7: return "data";
        case 8: return "array";
        default: return "dictionary";
    }
}

bool keyLess(const std::pair<std::string, Coded>& a, std::string_view b) { return a.first < b; }
}  // namespace

const Coded* Coded::find(std::string_view key) const {
    const CodedDict* d = dict();
    if (!d) return nullptr;
    // Halving works only on a dictionary sorted by key: on an unsorted one a key that is present
    // could be missed.
    auto it = std::lower_bound(d->begin(), d->end(), key, keyLess);
    if (it == d->end() || it->first != key) return nullptr;
    return &it->second;
}

bool Coded::operator==(const Coded& o) const { return value == o.value; }

void sortCodedDict(CodedDict& dict) {
    bool sortedUnique = true;
    // The comparison is strict, so equal keys also fail it and are merged below.
    for (size_t i = 1; i < dict.size() && sortedUnique; ++i) sortedUnique = dict[i - 1].first < dict[i].first;
    if (sortedUnique) return;
    // The entries' order first, then each entry moved once: a record lists its few dozen fields in
    // its own order, and moving entries about while sorting costs more than comparing keys.
    std::vector<uint32_t> order(dict.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so equal keys keep their order and the last one can win: b=1, a=2, b=3 gives the
    // order 1, 0, 2, and the output a=2, b=1 has b overwritten with 3.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return dict[a].first < dict[b].first; });
    // Keep the last of equal keys, as a JSON object or property list reader would.
    CodedDict out;
    out.reserve(dict.size());
    for (uint32_t i : order) {
        if (!out.empty() && out.back().first == dict[i].first) out.back().second = std::move(dict[i].second);
        else out.push_back(std::move(dict[i]));
    }
    dict = std::move(out);
}

void codingTypeMismatch(const char* expected, const Coded& got) {
    throw CodingError(std::string("expected ") + expected + ", found " + kindName(got));
}

void codingTypeMismatch(const char* expected, const Plist::Object& got) {
    using Kind = Plist::Object::Kind;
    const Kind k = got.kind();
    // Arrays and dictionaries are named from their kind alone, without a call to tree() for their
    // whole contents just to word an error.
    if (k != Kind::array && k != Kind::dictionary) codingTypeMismatch(expected, got.tree());
    throw CodingError(std::string("expected ") + expected + ", found " + (k == Kind::array ? "array" : "dictionary"));
}

bool CodedTraits<bool>::decode(const Coded& c) {
    if (auto b = std::get_if<bool>(&c.value)) return *b;
    codingTypeMismatch("boolean", c);
}

bool CodedTraits<bool>::read(const Plist::Object& o) {
    if (bool v; o.boolean(v)) return v;
    return decode(o.tree());
}

double CodedTraits<double>::decode(const Coded& c) {
    if (auto d = std::get_if<double>(&c.value)) return *d;
    // Integers are accepted because JSON text such as 3 is read as one; beyond 2^53 they are
    // rounded to the nearest double.
    if (auto i = std::get_if<int64_t>(&c.value)) return static_cast<double>(*i);
    if (auto u = std::get_if<uint64_t>(&c.value)) return static_cast<double>(*u);
    codingTypeMismatch("number", c);
}

double CodedTraits<double>::read(const Plist::Object& o) {
    if (double v; o.real(v)) return v;
    return decode(o.tree());
}

std::string CodedTraits<std::string>::decode(const Coded& c) {
    if (auto s = std::get_if<std::string>(&c.value)) return *s;
    codingTypeMismatch("string", c);
}

std::string CodedTraits<std::string>::read(const Plist::Object& o) {
    if (std::string_view text; o.asciiText(text)) return std::string(text);
    Coded c = o.tree();
    return take(c);
}

namespace {
// "2024-05-01T10:00:00Z" / "...T10:00:00.250Z" / "+02:00" offsets; the forms our own JSON writes.
std::optional<double> parseISO(std::string_view s) {
    int y, mo, d, h, mi;
    double sec;
    char tail[16] = {0};
    std::string text(s);
    int n = 0;
    // %n is not counted among the six conversions; it stores how many characters were used, so
    // `rest` starts right at the zone.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &sec, &n) != 6) return std::nullopt;
    std::string_view rest = s.substr(static_cast<size_t>(n));
    double offset = 0;
    if (rest == "Z") {
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        std::memcpy(tail, rest.data(), rest.size());
        int oh = std::atoi(std::string(rest.substr(1, 2)).c_str()), om = std::atoi(std::string(rest.substr(4, 2)).c_str());
        // The local time is ahead of UTC by a positive offset, so it is subtracted at the end:
        // 12:00:00+02:00 gives 7200 and comes out as 10:00:00 UTC.
        offset = (oh * 3600 + om * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Seconds up to just under 61 let a leap second through; timegm carries 60 into the next
    // minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec < 0 || sec >= 61) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    double whole = std::floor(sec);
    tm.tm_sec = static_cast<int>(whole);
    time_t t = timegm(&tm);
    return static_cast<double>(t) + (sec - whole) - offset;
}

std::string formatISO(double seconds) {
    // Floor, not truncation, keeps the fraction positive before 1970: -0.25 becomes the whole
    // second -1 and 750 ms, written as 1969-12-31T23:59:59.750Z.
    double whole = std::floor(seconds);
    time_t t = static_cast<time_t>(whole);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    int ms = static_cast<int>(std::lround((seconds - whole) * 1000));
    // A fraction of 0.9996 rounds to 1000, which would need a fourth digit; it is held at 999
    // instead of carried into the second.
    if (ms == 1000) ms = 999;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}
}  // namespace

CodedDate CodedTraits<CodedDate>::decode(const Coded& c) {
    if (auto d = std::get_if<CodedDate>(&c.value)) return *d;
    if (auto r = std::get_if<double>(&c.value)) return CodedDate{*r};
    if (auto i = std::get_if<int64_t>(&c.value)) return CodedDate{static_cast<double>(*i)};
    // Text comes from JSON written in the ISO style; the numbers above are taken as seconds since
    // 1970 as they stand.
    if (auto s = std::get_if<std::string>(&c.value)) {
        if (auto t = parseISO(*s)) return CodedDate{*t};
        throw CodingError("unreadable date \"" + *s + "\"");
    }
    codingTypeMismatch("date", c);
}

CodedDate CodedTraits<CodedDate>::read(const Plist::Object& o) {
    if (double v; o.real(v)) return CodedDate{v};
    return decode(o.tree());
}

namespace {
std::string base64Encode(std::string_view in) {
    static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap round for an input shorter than two bytes.
    // The casts to uint8_t keep bytes above 127 from spreading their sign over the other two.
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += tbl[v & 63];
    }
    if (i < in.size()) {
        // One or two bytes are left, filled up with zero bits and padded to four characters: "M"
        // gives "TQ==", "Ma" gives "TWE=".
        uint32_t v = uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
        out += i + 1 < in.size() ? tbl[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view in) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=' || c == '\n' || c == '\r') continue;
        int v = val(c);
        if (v < 0) return std::nullopt;
        // Old bits run off the top of the unsigned accumulator harmlessly, as only the lowest
        // `bits` are still wanted. For "TQ==", T is 19 and Q is 16: 19 * 64 + 16 = 1232, and 1232
        // >> 4 is 77, "M". The 4 bits left over are dropped.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}
}  // namespace

CodedData CodedTraits<CodedData>::decode(const Coded& c) {
    if (auto d = std::get_if<CodedData>(&c.value)) return *d;
    if (auto s = std::get_if<std::string>(&c.value)) {
        if (auto b = base64Decode(*s)) return CodedData{std::move(*b)};
        throw CodingError("unreadable base64 data");
    }
    codingTypeMismatch("data", c);
}

// ---- Archive ----

namespace {
// A key's hash (keys are short field names).
uint32_t keyHash(std::string_view key) {
    // The length goes in first, and the high half is folded into the low one at the end, since the
    // table takes its slot from the low bits. Building and searching must use this same hash.
    uint64_t h = 1469598103934665603ull ^ key.size();
    for (char c : key) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}
// A dictionary of at most this many keys is searched key by key from its end (so the last of equal
// keys still wins) and given no table: most of a summary's dictionaries are of a few keys (each
// usage bucket, activity slot and token count is one), and hashing their keys into a table cost
// more than every look-up in them. The table's mask is 0 then.
constexpr std::size_t kSearchedKeys = 8;
// A key's first eight bytes as a big-endian integer (zeros past its end): heads compare as the keys
// do, but for keys of one head.
uint64_t keyHead(std::string_view key) {
    unsigned char bytes[8] = {};
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    // "id" gives 0x6964000000000000 and "idx" 0x6964780000000000, so the shorter key comes first,
    // as in text order.
    if (!key.empty()) std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), 8));
    uint64_t head = 0;
    for (unsigned char b : bytes) head = head << 8 | b;
    return head;
}
}  // namespace

Archive::Archive(const Plist::Object& source) {
    if (source.kind() != Plist::Object::Kind::dictionary) codingTypeMismatch("dictionary", source);
    // A filled inPlace_ is what puts the archive in this mode; the field methods test it first.
    inPlace_.emplace(source.open());
}

// Picks one of three forms that find() must tell apart: a short list in file order (listed_), a
// sorted list (listed_ and sorted_), or a hash table (neither). The key views and heads are kept,
// so later look-ups in the lists do not read the keys again.
Archive::InPlace::InPlace(const Plist::Container& dictionary) : object(dictionary) {
    const std::size_t n = object.size();
    if (n <= kSearchedKeys) {
        // Each key read once, not once for every field looked up.
        for (std::size_t i = 0; i < n; ++i)
            if (object.asciiKey(i, inlineKeys_[i])) {
                inlineHeads_[i] = keyHead(inlineKeys_[i]);
                // A key that is not ASCII leaves its bit clear, and find() passes over that entry.
                ascii_ |= 1u << i;
            }
        listed_ = true;
        return;
    }
    // Written by this program, a dictionary's keys come sorted: they are then searched by halving,
    // with no table to fill, each key's text read once.
    std::string_view* keys = inlineKeys_;
    uint64_t* heads = inlineHeads_;
    // find() chooses between the inline and the spilled arrays by whether the spilled ones are
    // empty, so keys and heads must move together.
    if (n > kInlineKeys) {
        spilledKeys_.resize(n);
        spilledHeads_.resize(n);
        keys = spilledKeys_.data();
        heads = spilledHeads_.data();
    }
    std::size_t ascending = 0;
    // Stops at the first key that is not ASCII or not greater than the one before. Equal keys stop
    // it too, so a sorted list holds each key once and the last-wins rule is left to the table.
    for (; ascending < n && object.asciiKey(ascending, keys[ascending]); ++ascending) {
        heads[ascending] = keyHead(keys[ascending]);
        // Heads in order tell the keys' order; equal heads leave it to the text.
        if (ascending > 0 && (heads[ascending - 1] > heads[ascending] ||
                              (heads[ascending - 1] == heads[ascending] && !(keys[ascending - 1] < keys[ascending]))))
            break;
    }
    if (ascending == n) {
        listed_ = sorted_ = true;
        return;
    }
    spilledKeys_ = {};
    spilledHeads_ = {};
    // A power of two, so that a mask can replace the remainder, and at least one and a half times
    // the keys, so that free slots remain and each probe ends. 20 keys need 30 and get 32 slots
    // with mask 31.
    std::size_t slots = 16;
    while (slots < n + n / 2) slots *= 2;
    Slot* table = inline_;
    if (slots > kInlineSlots) {
        spilled_.resize(slots);
        table = spilled_.data();
    }
    mask_ = slots - 1;
    // Entries are stored as index + 1, so 0 can mark a free slot.
    std::fill(table, table + slots, Slot{0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view key;
        // A key in another form is none this program looks up.
        if (!object.asciiKey(i, key)) continue;
        const uint32_t hash = keyHash(key);
        std::size_t at = hash & mask_;
        std::string_view other;
        // Walks on past slots taken by other keys and stops at a free one or at the same key. The
        // hashes are compared first, so stored text is read only when they agree.
        while (table[at].entry && !(table[at].hash == hash && object.asciiKey(table[at].entry - 1, other) && other == key))
            at = (at + 1) & mask_;
        table[at] = Slot{static_cast<uint32_t>(i + 1), hash};  // the last of equal keys wins
    }
}

const Plist::Object* Archive::findObject(std::string_view key) { return inPlace_->find(key); }

const Plist::Object* Archive::InPlace::find(std::string_view key) {
    // The result lives in found_, which the next find() replaces: a caller must finish with the
    // pointer before it looks up another key. A null value is reported as absent.
    auto found = [this](std::size_t entry) -> const Plist::Object* {
        found_.emplace(object.value(entry));
        if (found_->kind() == Plist::Object::Kind::null) return nullptr;
        return &*found_;
    };
    if (listed_) {
        const std::string_view* keys = spilledKeys_.empty() ? inlineKeys_ : spilledKeys_.data();
        const uint64_t* heads = spilledHeads_.empty() ? inlineHeads_ : spilledHeads_.data();
        const std::size_t n = object.size();
        const uint64_t head = keyHead(key);
        if (!sorted_) {
            // From the end, so the last of equal keys is met first. The heads settle most
            // mismatches without comparing text; keys that share their first eight bytes, such as
            // "inputTokens" and "inputTotal" up to "inputTo", differ in the head or the text.
            for (std::size_t i = n; i-- > 0;)
                if ((ascii_ >> i & 1) && heads[i] == head && keys[i] == key) return found(i);
            return nullptr;
        }
        // Keys of one head are side by side, in order.
        for (std::size_t i = static_cast<std::size_t>(std::lower_bound(heads, heads + n, head) - heads); i < n && heads[i] == head; ++i)
            if (keys[i] == key) return found(i);
        return nullptr;
    }
    std::string_view stored;
    const Slot* table = spilled_.empty() ? inline_ : spilled_.data();
    const uint32_t hash = keyHash(key);
    // Follows the path the key took when it was stored, so the first free slot proves that it is
    // not there.
    for (std::size_t at = hash & mask_; table[at].entry; at = (at + 1) & mask_) {
        if (table[at].hash != hash || !object.asciiKey(table[at].entry - 1, stored) || stored != key) continue;
        return found(table[at].entry - 1);
    }
    return nullptr;
}

const Plist::Object& Archive::requireObject(std::string_view key) {
    const Plist::Object* o = findObject(key);
    if (!o) throw CodingError("missing key \"" + std::string(key) + "\"");
    return *o;
}

// Keeps only the address, so the tree must outlive the archive.
Archive::Archive(const Coded& source) : source_(&source) {
    if (!source.dict()) codingTypeMismatch("dictionary", source);
}

const Coded* Archive::require(std::string_view key) const {
    const Coded* c = source_->find(key);
    // An explicit null counts as missing, as it does for plist sources.
    if (!c || c->isNull()) throw CodingError("missing key \"" + std::string(key) + "\"");
    return c;
}

void Archive::put(std::string_view key, Coded&& value) {
    // Records have a dozen fields or more: room for them at once, not grown one doubling at a time.
    if (out_.empty()) out_.reserve(16);
    // Entries stay in the order of the calls, repeated keys included; result() sorts and merges
    // them.
    out_.emplace_back(std::string(key), std::move(value));
}

void Archive::date(std::string_view key, double& seconds) {
    // `seconds` is filled when reading and taken when writing. The plist constructor sets only
    // inPlace_, so this test must come before the branch that goes through source_.
    if (inPlace_) {
        seconds = readAt<CodedDate>(requireObject(key), key).seconds;
    } else if (reading()) {
        seconds = decodeAt<CodedDate>(*require(key), key).seconds;
    } else if (plist_) {
        plist_->key(key);
        // Written as a plain real, the form CodedTraits<CodedDate>::read() tries first.
        plist_->real(seconds);
    } else {
        put(key, Coded(CodedDate{seconds}));
    }
}

void Archive::date(std::string_view key, std::optional<double>& seconds) {
    if (inPlace_) {
        const Plist::Object* o = findObject(key);
        // A missing or null key clears the value, so nothing from before the read stays in it;
        // when writing, an empty value puts down no key at all.
        if (!o) seconds.reset();
        else seconds = readAt<CodedDate>(*o, key).seconds;
    } else if (reading()) {
        const Coded* c = source_->find(key);
        if (!c || c->isNull()) seconds.reset();
        else seconds = decodeAt<CodedDate>(*c, key).seconds;
    } else if (seconds) {
        date(key, *seconds);
    }
}

Coded Archive::result() && {
    // Sorting waits until all fields are in, and the entries are then moved out, so the archive is
    // spent afterwards.
    sortCodedDict(out_);
    return Coded(std::move(out_));
}

// ---- JSON ----

namespace CodedJSON {
namespace {
nlohmann::ordered_json toJ(const Coded& c, DateStyle dates) {
    return std::visit(
        [&](const auto& v) -> nlohmann::ordered_json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<V, CodedDate>) {
                if (dates == DateStyle::iso8601) return formatISO(v.seconds);
                return v.seconds;
            } else if constexpr (std::is_same_v<V, CodedData>) return base64Encode(v.bytes);
            else if constexpr (std::is_same_v<V, double>) {
                if (!std::isfinite(v)) return nullptr;  // JSON has no such numbers
                return v;
            } else if constexpr (std::is_same_v<V, CodedArray>) {
                auto a = nlohmann::ordered_json::array();
                for (const auto& e : v) a.push_back(toJ(e, dates));
                return a;
            } else if constexpr (std::is_same_v<V, CodedDict>) {
                auto o = nlohmann::ordered_json::object();
                // An ordered object keeps the order of insertion, so the JSON lists its keys as
                // the dictionary does.
                for (const auto& [k, e] : v) o[k] = toJ(e, dates);
                return o;
            } else return v;
        },
        c.value);
}

Coded fromJ(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return Coded();
        case nlohmann::json::value_t::boolean: return Coded(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return Coded(j.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            uint64_t u = j.get<uint64_t>();
            // The parser reports non-negative integers as unsigned. Those that fit become int64_t,
            // so 5 has one form whatever its source; 9223372036854775808, one above the limit,
            // stays unsigned.
            if (u <= static_cast<uint64_t>(INT64_MAX)) return Coded(static_cast<int64_t>(u));
            return Coded(u);
        }
        case nlohmann::json::value_t::number_float: return Coded(j.get<double>());
        case nlohmann::json::value_t::string: return Coded(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            CodedArray a;
            a.reserve(j.size());
            for (const auto& e : j) a.push_back(fromJ(e));
            return Coded(std::move(a));
        }
        case nlohmann::json::value_t::object: {
            CodedDict d;
            d.reserve(j.size());
            for (auto it = j.begin(); it != j.end(); ++it) d.emplace_back(it.key(), fromJ(it.value()));
            sortCodedDict(d);
            return Coded(std::move(d));
        }
        default: return Coded();
    }
}
}  // namespace

std::string toJSON(const Coded& root, bool pretty, DateStyle dates) {
    // An indent of -1 puts everything on one line. With `replace`, bytes that are not valid UTF-8
    // become U+FFFD instead of making dump() throw.
    return toJ(root, dates).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Coded fromJSON(std::string_view text) {
    // Exceptions are off, so malformed text yields a discarded value, turned below into the
    // CodingError that the other decoding failures use.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) throw CodingError("malformed JSON");
    return fromJ(j);
}
}  // namespace CodedJSON

}  // namespace ludrel

/*
 * Decodes protobuf wire bytes into a flat list of numbered fields and answers queries by scanning
 * that list. parse makes the single pass over the input, with readVarint moving a shared position
 * forward; nested payloads stay raw bytes until message, messages, timestamp or firstText runs
 * parse on them again. The single-value accessors go through first, which matches both number and
 * wire type, so a field of another type is never reinterpreted. The field list is not changed once
 * parse has returned, and the accessors hand out copies.
 */
#include "Ludrel/Providers/Kit/ProtobufLite.h"

#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// One varint from `p`: at most ten bytes, the tenth contributing only its lowest bit. False when
// the bytes end inside it or a tenth byte still has its top bit set.
bool readVarint(std::string_view in, size_t& p, uint64_t& out) {
    // Seven bits come from each byte, lowest group first: AC 02 gives 0x2C = 44, then 2 << 7 =
    // 256, together 300. On failure p and out are left part-way, so callers must give up on the
    // input.
    out = 0;
    for (int shift = 0; shift <= 63; shift += 7) {
        if (p >= in.size()) return false;
        const auto byte = static_cast<uint8_t>(in[p++]);
        // The widening to 64 bits must come before the shift. At shift 63 the upper six payload
        // bits of the tenth byte fall off the top.
        out |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// Starts from the highest byte so that each step shifts the earlier ones up: 01 02 00 00 gives
// 513. The caller must have checked that width bytes remain at p.
uint64_t littleEndian(std::string_view in, size_t p, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[p + i]);
    return v;
}

// Empty text is valid, so string returns an empty string, not nullopt, for a field with an empty
// payload.
bool validUTF8(std::string_view text) {
    for (size_t p = 0; p < text.size();) {
        const TextClean::Scalar s = TextClean::scalarAt(text, p);
        if (!s.valid) return false;
        p += s.length;
    }
    return true;
}

// Valid UTF-8 of at least two characters whose scalars are U+0020 or above, or tab, line feed,
// carriage return (U+007F and beyond are accepted).
bool plausible(std::string_view text) {
    if (text.size() < 2) return false;
    for (size_t p = 0; p < text.size();) {
        const TextClean::Scalar s = TextClean::scalarAt(text, p);
        if (!s.valid) return false;
        if (s.value < 0x20 && s.value != 0x09 && s.value != 0x0A && s.value != 0x0D) return false;
        p += s.length;
    }
    // The byte test at the top is only a quick refusal: a lone "é" has two bytes but is one
    // character and is turned down here.
    return TextClean::characterCount(text) >= 2;
}

constexpr size_t kTextCap = 4000;

}  // namespace

std::optional<ProtobufLite> ProtobufLite::parse(std::string_view in) {
    ProtobufLite out;
    size_t p = 0;
    while (p < in.size()) {
        uint64_t tag = 0;
        // A tag holds the field number above three bits of wire type, so a tag below 8 means
        // number 0. For example 0x12 = 18 is number 2 with wire type 2.
        if (!readVarint(in, p, tag) || tag < 8) return std::nullopt;
        Field f;
        f.number = static_cast<int64_t>(tag >> 3);
        switch (tag & 7) {
            case 0:
                f.wire = Field::Wire::varint;
                if (!readVarint(in, p, f.value)) return std::nullopt;
                break;
            case 1:
                // p never passes in.size(), so this subtraction cannot wrap around; the same holds
                // for the checks below.
                if (in.size() - p < 8) return std::nullopt;
                f.wire = Field::Wire::fixed64;
                f.value = littleEndian(in, p, 8);
                p += 8;
                break;
            case 5:
                if (in.size() - p < 4) return std::nullopt;
                f.wire = Field::Wire::fixed32;
                f.value = littleEndian(in, p, 4);
                p += 4;
                break;
            case 2: {
                uint64_t length = 0;
                // The length is compared with what remains instead of being added to p, where a
                // huge value could overflow. Once it passes, it also fits size_t.
                if (!readVarint(in, p, length) || length > in.size() - p) return std::nullopt;
                f.wire = Field::Wire::bytes;
                f.payload.assign(in.substr(p, static_cast<size_t>(length)));
                p += static_cast<size_t>(length);
                break;
            }
            default:
                return std::nullopt;
        }
        out.fields_.push_back(std::move(f));
    }
    return out;
}

// The pointer refers into fields_, so it is valid only while this message lives unchanged.
const ProtobufLite::Field* ProtobufLite::first(int64_t number, Field::Wire wire) const {
    for (const Field& f : fields_)
        if (f.number == number && f.wire == wire) return &f;
    return nullptr;
}

std::optional<int64_t> ProtobufLite::int_(int64_t number) const {
    // The bits are taken as two's complement, so a varint with all 64 bits set gives -1. No zigzag
    // decoding is done.
    if (const Field* f = first(number, Field::Wire::varint)) return static_cast<int64_t>(f->value);
    return std::nullopt;
}

std::optional<uint64_t> ProtobufLite::varint(int64_t number) const {
    if (const Field* f = first(number, Field::Wire::varint)) return f->value;
    return std::nullopt;
}

std::optional<std::string> ProtobufLite::string(int64_t number) const {
    const Field* f = first(number, Field::Wire::bytes);
    if (!f || !validUTF8(f->payload)) return std::nullopt;
    return f->payload;
}

std::vector<std::string> ProtobufLite::strings(int64_t number) const {
    std::vector<std::string> out;
    for (const Field& f : fields_)
        if (f.number == number && f.wire == Field::Wire::bytes && validUTF8(f.payload)) out.push_back(f.payload);
    return out;
}

// Unlike string, this does not check for UTF-8, so it suits payloads that are binary or nested
// messages.
std::optional<std::string> ProtobufLite::bytes(int64_t number) const {
    if (const Field* f = first(number, Field::Wire::bytes)) return f->payload;
    return std::nullopt;
}

std::vector<std::string> ProtobufLite::allBytes(int64_t number) const {
    std::vector<std::string> out;
    for (const Field& f : fields_)
        if (f.number == number && f.wire == Field::Wire::bytes) out.push_back(f.payload);
    return out;
}

std::optional<ProtobufLite> ProtobufLite::message(int64_t number) const {
    const Field* f = first(number, Field::Wire::bytes);
    if (!f) return std::nullopt;
    return parse(f->payload);
}

std::vector<ProtobufLite> ProtobufLite::messages(int64_t number) const {
    std::vector<ProtobufLite> out;
    // A payload that does not parse is left out, so the result can be shorter than that of
    // allBytes and positions need not match.
    for (const Field& f : fields_)
        if (f.number == number && f.wire == Field::Wire::bytes)
            if (std::optional<ProtobufLite> m = parse(f.payload)) out.push_back(std::move(*m));
    return out;
}

std::vector<ProtobufLite::Field> ProtobufLite::all(int64_t number) const {
    std::vector<Field> out;
    for (const Field& f : fields_)
        if (f.number == number) out.push_back(f);
    return out;
}

// Repeated numbers may be written one per field or packed into one payload, and both forms can
// occur in one message. A payload of 01 AC 02 adds 1 and 300. Fixed-width fields of the number are
// ignored.
std::vector<uint64_t> ProtobufLite::varints(int64_t number) const {
    std::vector<uint64_t> out;
    for (const Field& f : fields_) {
        if (f.number != number) continue;
        if (f.wire == Field::Wire::varint) {
            out.push_back(f.value);
        } else if (f.wire == Field::Wire::bytes) {
            size_t p = 0;
            while (p < f.payload.size()) {
                uint64_t v = 0;
                // Values read before the break are kept, since each was complete when it was
                // added.
                if (!readVarint(f.payload, p, v)) return out;
                out.push_back(v);
            }
        }
    }
    return out;
}

std::optional<double> ProtobufLite::epochMs(int64_t number) const {
    const std::optional<uint64_t> v = varint(number);
    // Both limits are themselves refused. Within them the value converts to double exactly, and
    // 1'700'000'000'500 gives 1700000000.5 seconds.
    if (!v || *v <= 1'000'000'000'000ull || *v >= 4'102'444'800'000ull) return std::nullopt;
    return static_cast<double>(*v) / 1000.0;
}

std::optional<double> ProtobufLite::timestamp(int64_t number) const {
    const std::optional<ProtobufLite> m = message(number);
    if (!m) return std::nullopt;
    const std::optional<int64_t> seconds = m->int_(1);
    if (!seconds || *seconds <= 946'684'800 || *seconds >= 4'102'444'800) return std::nullopt;
    // Missing nanoseconds count as 0, whereas missing seconds give no time at all. Seconds
    // 1'700'000'000 with nanos 500'000'000 give 1700000000.5.
    const int64_t nanos = m->int_(2).value_or(0);
    return static_cast<double>(nanos) / 1e9 + static_cast<double>(*seconds);
}

std::optional<std::string> ProtobufLite::fromHex(std::string_view text) {
    // Trim white space and line breaks (ASCII and Unicode) from both ends.
    text = TextClean::trim(text);
    // Text that is empty after trimming passes this test and gives an empty string, not nullopt.
    // White space between digits is refused in the loop.
    if (text.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit of a pair is the high half: "4a" gives 4 << 4 | 10 = 74.
        out.push_back(static_cast<char>(hi << 4 | lo));
    }
    return out;
}

std::string ProtobufLite::hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // char may be signed, so without this cast a byte of 0x80 or more could give a negative
        // index into digits.
        const auto b = static_cast<uint8_t>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::optional<std::string> ProtobufLite::firstText(const ProtobufLite& message, int depth) {
    std::optional<std::string> best;
    size_t bestCount = 0;
    auto offer = [&](std::string_view text) {
        const size_t count = TextClean::characterCount(text);
        // The strict comparison keeps the earlier of two equally long texts. Length is counted in
        // characters, not bytes.
        if (!best || count > bestCount) {
            best = std::string(text);
            bestCount = count;
        }
    };
    for (const Field& f : message.fields_) {
        if (f.wire != Field::Wire::bytes) continue;
        // Text is tried before nesting, so a payload that passes is not opened as a message. The
        // bytes 0A 03 61 62 63 fail because 03 is a control character, then parse as field 1
        // holding "abc".
        if (plausible(f.payload)) {
            offer(f.payload);
        } else if (depth <= 2) {
            // The inner call has already applied the cap, so a nested text competes here with at
            // most 4000 characters.
            if (std::optional<ProtobufLite> nested = parse(f.payload))
                if (std::optional<std::string> inner = firstText(*nested, depth + 1)) offer(*inner);
        }
    }
    if (best && bestCount > kTextCap) return std::string(TextClean::prefixCharacters(*best, kTextCap));
    return best;
}

}  // namespace ludrel

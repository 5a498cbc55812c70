#pragma once
// The skim's readings of a record's frame, private to CodexSkim.cpp (nothing else includes it):
// comparisons with the members Codex writes, made in place, and the record's envelope (its time,
// its type and its payload's own type), read on every line before the skim decides how to read the
// payload. Internal to the one file that includes it, and inlined into the skim.

#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/JSONHead.h"

namespace ludrel {

namespace {

// A comparison with a literal that the compiler does in place.
template <size_t N>
[[gnu::always_inline]] inline bool same(std::string_view s, const char (&literal)[N]) {
    return JSONHead::equal(s, std::string_view(literal, N - 1));
}

// Whether `literal` is written in `line` at `i`.
template <size_t N>
[[gnu::always_inline]] inline bool writtenAt(std::string_view line, size_t i, const char (&literal)[N]) {
    return i + N - 1 <= line.size() && same(std::string_view(line.data() + i, N - 1), literal);
}

constexpr size_t nowhere = std::string_view::npos;

// Where a plain string (no escape or control byte) ends, just past its closing quote, when `prefix`
// is written at `i` and the string's text follows it; `nowhere` otherwise, or when `i` is. Chained
// over the members Codex writes before the one a record is read for, it passes each by a
// comparison and a scan to its quote, where the head would read each key and value in turn; a
// line written any other way is read by the head from where the chain started. `text`, when
// given, is set to the string's text.
template <size_t N>
[[gnu::always_inline]] inline size_t plainAfter(std::string_view line, size_t i, const char (&prefix)[N],
                                                std::string_view* text = nullptr) {
    if (i == nowhere || !writtenAt(line, i, prefix)) return nowhere;
    const size_t start = i + N - 1;
    const size_t stop = JSONHead::stringStop(line, start);
    if (stop >= line.size() || line[stop] != '"') return nowhere;
    if (text) *text = line.substr(start, stop - start);
    return stop + 1;
}

// plainAfter over an item's "status", when Codex wrote one, and its "id" after it.
[[gnu::always_inline]] inline size_t pastStatusAndID(std::string_view line, size_t i) {
    const size_t afterStatus = plainAfter(line, i, ",\"status\":\"");
    return plainAfter(line, afterStatus != nowhere ? afterStatus : i, ",\"id\":\"");
}

// The members of the object just entered up to the one named `wanted`, every member before it a
// scalar; false (and the head failed) when the object ends first or holds anything else before it.
template <size_t N>
[[gnu::always_inline]] inline bool seek(JSONHead& h, const char (&wanted)[N]) {
    for (;;) {
        if (h.nextIs(wanted)) return true;
        auto key = h.key();
        if (!key) return false;
        if (same(*key, wanted)) return true;
        if (!h.skipScalar()) return false;
    }
}

// The envelope of a record as Codex writes every one, compared in place:
// {"timestamp":"<24 bytes>","ordinal":<n>,"type":"<type>","payload":{ and the payload's own
// "type" when it comes first. Not read for any other shape, which headRecordStart then reads
// member by member; both accept the same lines where this one reads anything. Plain views and
// flags, filled in place by either reading, so that they stay in registers through the skim's
// dispatch: an envelope returned as an optional was built on the stack and copied out of it.
struct Envelope {
    std::string_view timestamp, type, kind;
    bool timed = false;  // the record has a time (every record in Codex's own layout)
    bool kinded = false;  // `kind` was read
    // The time was found in the minute of the record before (ISOTimes::ofRecordInMinute) and read
    // into `time`: most records share their minute.
    bool inMinute = false;
    double time = 0;
    size_t at = 0;  // just inside the payload, or after its "type" when `kind` was read
};

// The end of the run of ASCII digits at `i` in a padded line, found in one step; `nowhere` for a
// run of 16 digits or more (a record's ordinal has a few), which the head reads instead. The run
// may go on past the line's end into the padding: a caller compares what follows within the line.
[[gnu::always_inline]] inline size_t digitsEnd(std::string_view line, size_t i) {
#if defined(__SSE2__)
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    const __m128i offset = _mm_sub_epi8(w, _mm_set1_epi8('0'));
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset)));
    const unsigned others = ~digits & 0xFFFF;
    return others ? i + static_cast<size_t>(__builtin_ctz(others)) : nowhere;
#else
    for (size_t end = i; end < i + 16; ++end)
        if (static_cast<unsigned char>(line.data()[end] - '0') > 9) return end;
    return nowhere;
#endif
}

// Past a member `key` (written with its comma, quotes and colon) whose value is true or false, or
// `nowhere`, as plainAfter passes a text.
template <size_t N>
[[gnu::always_inline]] inline size_t pastFlag(std::string_view line, size_t i, const char (&key)[N]) {
    if (i == nowhere || !writtenAt(line, i, key)) return nowhere;
    i += N - 1;
    return writtenAt(line, i, "true") ? i + 4 : writtenAt(line, i, "false") ? i + 5 : nowhere;
}

// The same for a whole number without sign or leading zero, fraction or exponent, which the line
// goes on after.
template <size_t N>
[[gnu::always_inline]] inline size_t pastCount(std::string_view line, size_t i, const char (&key)[N]) {
    if (i == nowhere || !writtenAt(line, i, key)) return nowhere;
    i += N - 1;
    const size_t end = digitsEnd(line, i);
    if (end == nowhere || end == i || end >= line.size() || (line[i] == '0' && end > i + 1)) return nowhere;
    return line[end] == '.' || line[end] == 'e' || line[end] == 'E' ? nowhere : end;
}

// Whether the 24 bytes at `p`, a record's time as Codex writes it, hold no quote, backslash or
// control byte (JSONHead::stringStop's stops), seen in two overlapping loads of 16 bytes at once
// where the scan for the stop takes two steps and their bookkeeping. The bytes must be readable.
[[gnu::always_inline]] inline bool plainStamp(const char* p) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    auto stops = [&](__m128i w) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, slash)),
                            _mm_cmpeq_epi8(_mm_max_epu8(w, control), control));
    };
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return _mm_movemask_epi8(_mm_or_si128(stops(low), stops(high))) == 0;
#else
    for (size_t i = 0; i < 24; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\' || c < 0x20) return false;
    }
    return true;
#endif
}

bool headEnvelope(std::string_view line, Envelope& e) {
    constexpr size_t stamp = 14, stampEnd = stamp + 24, number = stampEnd + 12;
    // The time is a plain string of 24 bytes when none of them stops one and its quote follows. A
    // time in the minute of the record before is made of digits and separators alone, which tells
    // so without the look for stops.
    if (!writtenAt(line, 0, "{\"timestamp\":\"") || !writtenAt(line, stampEnd, "\",\"ordinal\":")) return false;
    double time = 0;
    const bool inMinute = ISOTimes::ofRecordInMinute(std::string_view(line.data() + stamp, 24), time);
    if (!inMinute && !plainStamp(line.data() + stamp)) return false;
    const size_t i = digitsEnd(line, number);
    if (i == number || i == nowhere || (line[number] == '0' && i > number + 1) || !writtenAt(line, i, ",\"type\":\""))
        return false;
    const size_t typeStart = i + 9;
    const size_t typeEnd = JSONHead::stringStop(line, typeStart);
    if (!writtenAt(line, typeEnd, "\",\"payload\":{")) return false;
    e.timestamp = std::string_view(line.data() + stamp, 24);
    e.timed = true;
    e.inMinute = inMinute;
    e.time = time;
    e.type = std::string_view(line.data() + typeStart, typeEnd - typeStart);
    e.at = typeEnd + 13;
    if (writtenAt(line, e.at, "\"type\":\"")) {
        const size_t kindStart = e.at + 8;
        const size_t kindEnd = JSONHead::stringStop(line, kindStart);
        if (kindEnd < line.size() && line[kindEnd] == '"') {
            e.kind = std::string_view(line.data() + kindStart, kindEnd - kindStart);
            e.kinded = true;
            e.at = kindEnd + 1;
        }
    }
    return true;
}

// A record's members up to its "payload", in any order, as far as skim reads them: its time and
// type (each at most once, plain strings) into `e`, other members scalars; the payload's own
// type is left to the caller. False when it cannot.
bool headRecordStart(JSONHead& h, Envelope& e) {
    bool typed = false;
    if (!h.openObject()) return false;
    for (;;) {
        std::optional<std::string_view> key;
        // Codex's own order first, each a plain comparison.
        if (h.nextIs("timestamp")) key = "timestamp";
        else if (h.nextIs("ordinal")) key = "ordinal";
        else if (h.nextIs("type")) key = "type";
        else if (h.nextIs("payload")) key = "payload";
        else key = h.key();
        if (!key) return false;
        if (same(*key, "payload")) break;
        std::string_view s;
        if (same(*key, "timestamp") && !e.timed) {
            if (!h.string(s)) return false;
            e.timestamp = s;
            e.timed = true;
        } else if (same(*key, "type") && !typed) {
            if (!h.string(s)) return false;
            e.type = s;
            typed = true;
        } else if (same(*key, "timestamp") || same(*key, "type") || !h.skipScalar()) {
            return false;
        }
    }
    return typed && h.peek() == '{' && h.openObject();
}

// The line ends with its record's closing brace, white space after it allowed. Codex writes none:
// the brace is looked at first, and the white space only when it is not last.
[[gnu::always_inline]] inline bool endsRecord(std::string_view line) {
    if (!line.empty() && line.back() == '}') return true;
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    return end > 0 && line[end - 1] == '}';
}

}  // namespace

}  // namespace ludrel

#pragma once
// A protobuf message read without a schema: the fields in the order of the bytes, each with its
// number and raw value, and accessors by field number. What a number means is the caller's
// business (the trajectory store, the Cursor agent's blobs).
//
// Parsing is one forward pass; length-delimited payloads are copied, so a message outlives its
// input. Nested messages are parsed only when an accessor asks for one, again on every call. A
// message is a plain value: any thread may parse and query its own.
//
// Nothing here fails loudly: bytes that break a wire rule give no message at all (never a partial
// one), invalid UTF-8 gives no text, and a field number that does not occur gives nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

class ProtobufLite {
public:
    struct Field {
        // Wire types 0, 1, 5 and 2; groups (3, 4) and the unused 6 and 7 make a message unreadable.
        enum class Wire { varint, fixed64, fixed32, bytes };

        int64_t number = 0;  // at least 1
        Wire wire = Wire::varint;
        uint64_t value = 0;  // varint, fixed64, fixed32 (little-endian)
        std::string payload;  // bytes

        bool operator==(const Field&) const = default;
    };

    // An empty buffer is a message with no fields; bytes that break a rule of the wire format are
    // none: a field number 0, a group or unknown wire type, a varint of more than ten bytes, or a
    // value or payload running past the end.
    static std::optional<ProtobufLite> parse(std::string_view bytes);

    const std::vector<Field>& fields() const { return fields_; }

    // "First" below is the first field with the number and the wire type asked for; fields of the
    // number with another wire type are passed over.
    std::optional<int64_t> int_(int64_t number) const;     // first varint, its bits as signed
    std::optional<uint64_t> varint(int64_t number) const;  // first varint
    // The first length-delimited field as UTF-8; none when that one is not valid (a later one is
    // not tried).
    std::optional<std::string> string(int64_t number) const;
    // Every length-delimited field that is valid UTF-8, in order.
    std::vector<std::string> strings(int64_t number) const;
    std::optional<std::string> bytes(int64_t number) const;
    std::vector<std::string> allBytes(int64_t number) const;
    // The first length-delimited field parsed as a message; none when it does not parse.
    std::optional<ProtobufLite> message(int64_t number) const;
    // Every length-delimited field that parses as a message, in order.
    std::vector<ProtobufLite> messages(int64_t number) const;
    // Every field of the number, of any wire type.
    std::vector<Field> all(int64_t number) const;
    // Plain varints and packed runs of them, in order. A packed run that breaks off ends the list
    // with what was read so far; later fields are not looked at.
    std::vector<uint64_t> varints(int64_t number) const;
    // The first varint read as milliseconds since 1970; none outside (2001-09-09, 2100-01-01).
    std::optional<double> epochMs(int64_t number) const;
    // The first length-delimited field read as a seconds (field 1) and nanoseconds (field 2)
    // message; none when the seconds lie outside (2000-01-01, 2100-01-01).
    std::optional<double> timestamp(int64_t number) const;

    // Hexadecimal text (white space around it allowed, either case) to bytes; none for an odd
    // count or another character.
    static std::optional<std::string> fromHex(std::string_view text);
    // Lower-case hexadecimal.
    static std::string hex(std::string_view bytes);

    // The longest plausible text of a message whose layout no schema gives: a length-delimited
    // payload that is valid UTF-8 of at least two characters, free of control characters other than
    // tab, line feed and carriage return; a payload that is not is searched as a nested message
    // while `depth` is at most 2 (callers start at 0, so three levels below the top are searched).
    // Of equally long texts the earliest wins; the result is cut to 4000 characters.
    static std::optional<std::string> firstText(const ProtobufLite& message, int depth = 0);

    bool operator==(const ProtobufLite&) const = default;

private:
    const Field* first(int64_t number, Field::Wire wire) const;
    std::vector<Field> fields_;
};

}  // namespace ludrel

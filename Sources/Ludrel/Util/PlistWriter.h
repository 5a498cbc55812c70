#pragma once
// A binary property list ("bplist00") written in one pass as its values come, with no tree of
// values in between: a record's fields go straight from the record into the list's bytes.
//
// Values are written depth first. A scalar is written where it stands; an array or dictionary is
// opened, filled and closed, and its references are laid out at finish(), once the number of
// objects (and so the width of a reference) is known. Short texts are interned (dictionary keys
// repeat in every record), instants are written as reals so that they come back bit for bit, and a
// dictionary's keys are written sorted, as a reader expects them.
//
// Texts are copied as they are given, so nothing passed in need outlive the call. A writer is reused
// from list to list (reset() keeps its buffers), and is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

struct Coded;

namespace Plist {

class Writer {
public:
    Writer();

    // Starts a new list, dropping whatever was written.
    void reset();

    void null();
    void boolean(bool v);
    void integer(int64_t v);
    void unsignedInteger(uint64_t v);
    void real(double v);
    // Text that is not UTF-8 (a path as the file system gave it) is kept as its bytes.
    void string(std::string_view v);
    void data(std::string_view bytes);
    // A whole tree of values.
    void value(const Coded& tree);

    void beginArray();
    void endArray();
    // Inside a dictionary every value follows its key.
    void beginDict();
    void key(std::string_view k);
    void endDict();

    // The list whose top object is the one value written outside any container, after which the
    // writer starts a new list. Throws CodingError when there is no such value, more than one, or a
    // container is still open.
    std::string finish();

private:
    struct Container {
        uint64_t index;
        uint8_t type;    // the marker's high nibble: 0xA0 array, 0xD0 dictionary
        uint32_t first;  // into refs_: the elements, or a dictionary's keys then its values
        uint32_t count;  // elements, or pairs
    };
    struct Open {
        bool dict;
        std::size_t first;      // into pending_
        std::size_t firstKey;   // into pendingKeys_
    };

    uint64_t leaf();  // a new object at the end of out_; returns its number
    void attach(uint64_t index);
    // The object number of the text, written now unless it was before; sets `span` to its place
    // among the interned texts.
    uint64_t intern(std::string_view text, uint32_t* span = nullptr);
    std::string_view textOf(uint32_t span) const;
    void close(uint8_t type, std::size_t count);

    std::string out_;                 // the header, then every scalar as it was written
    std::vector<uint64_t> offsets_;   // each object's offset; containers' are set at finish
    std::vector<Container> containers_;
    std::vector<uint64_t> refs_;      // closed containers' references
    std::vector<Open> open_;
    std::vector<uint64_t> pending_;   // the references of open containers' children so far
    std::vector<uint32_t> pendingKeys_;  // the texts of open dictionaries' keys, pair by pair
    std::vector<uint64_t> top_;

    // Interned texts: an open-addressed table of object numbers, and each interned text's place
    // in texts_ (copied, so callers' strings may go away).
    struct Slot {
        uint64_t hash = 0;
        uint32_t stamp = 0;  // a slot of an earlier list is free
        uint32_t text = 0;   // into textSpans_
    };
    struct Span {
        uint32_t at, size;
        uint64_t index;
        uint64_t prefix;  // the first eight bytes, big-endian, zero-padded: the order of keys
    };
    std::vector<Slot> slots_;
    // The keys met in this list by their address (see key()): an open-addressed table, stamped
    // like the interned texts.
    struct KeySeen {
        const char* data = nullptr;
        uint32_t stamp = 0;
        uint32_t span = 0;
    };
    static std::size_t addressSlot(const char* data, std::size_t slots);
    std::vector<KeySeen> keysSeen_;
    std::size_t keysSeenCount_ = 0;
    std::vector<Span> textSpans_;
    std::string texts_;
    uint32_t stamp_ = 1;
    std::size_t interned_ = 0;
};

}  // namespace Plist
}  // namespace ludrel

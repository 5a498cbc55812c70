#pragma once
// A binary property list ("bplist00") written in one pass as its values come, with no tree of
// values in between: a record's fields go straight from the record into the list's bytes.
//
// Values are written depth first. A scalar is written where it stands; an array or dictionary is
// opened, filled and closed, and its references are laid out at finish(), once the number of
// objects (and so the width of a reference) is known. Short texts are interned (dictionary keys
// repeat in every record), instants are written as reals so that they come back bit for bit, and a
// dictionary's keys are written sorted, as a reader expects them (a record's dictionaries come with
// the same keys in the same order every time, so the order each was last sorted into is tried first).
//
// Texts are copied as they are given, so nothing passed in need outlive the call. A writer is reused
// from list to list (reset() keeps its buffers), and is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

struct Coded;

namespace Plist {

struct FramedItems;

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
    // The same list, framed as the next item of `into` (FramedItems::add of finish()'s bytes) and
    // written there, with no string of its own in between.
    void finishFramed(FramedItems& into);

private:
    // The widths finish() lays the list out with.
    struct Layout {
        int refSize = 0, offsetSize = 0;
        uint64_t tableAt = 0;
    };
    // Checks the list is whole and lays it out; returns its size.
    std::size_t layOut();
    // Writes the list at `list`, which holds room for its size, zero past the scalars, and starts
    // a new list.
    void writeRest(char* list);

    // Object numbers and places in the lists below fit 32 bits: a list of 2^32 objects is refused.
    struct Container {
        uint32_t index;
        uint8_t type;    // the marker's high nibble: 0xA0 array, 0xD0 dictionary
        uint32_t first;  // into refs_: the elements, or a dictionary's keys then its values
        uint32_t count;  // elements, or pairs
    };
    struct Open {
        bool dict;
        uint32_t first;     // into pending_
        uint32_t firstKey;  // into pendingKeys_
        uint64_t shape;     // a dictionary's keys so far, by address: where its last order is kept
    };
    // An interned text: where its bytes are (in out_ after its marker when the list holds them as they
    // are, else in copies_), its object, and its first eight bytes big-endian, zero-padded: the order
    // of keys.
    struct Text {
        uint32_t at, size;
        uint32_t index;
        bool copied;
        uint64_t prefix;
    };
    // A slot of the interned texts' open-addressed table, sized for this list: 0 when free, else the
    // text's number plus one beside the low half of its hash, which places it.
    struct Slot {
        uint32_t tag;
        uint32_t text;
    };
    // A key met by its address in this list (see key()), stamped: a slot of an earlier list is free.
    struct KeySeen {
        const char* data = nullptr;
        uint32_t stamp = 0;
        uint32_t text = 0;
    };
    // A key met before at its address, held in a slot of its own past the end of the list:
    // its bytes (to see the address still holds them), the low half of its hash and its order prefix,
    // so that a record's keys, the same literals in every list, are interned without hashing or
    // scanning their bytes again; and, stamped, its text in this list. A key is kept only once its slot
    // meets it at the same address twice in a row, so that keys from buffers (a map's) that come and
    // go do not pay for keeping. Short keys in the one-byte form only.
    static constexpr std::size_t kKnownKeyBytes = 24;
    struct KnownKey {
        const char* data = nullptr;
        const char* candidate = nullptr;  // met once at this address, not yet kept
        uint32_t stamp = 0;               // the list `text` is of
        uint32_t text = 0;
        uint32_t tag = 0;
        uint32_t size = 0;
        uint64_t prefix = 0;
        char bytes[kKnownKeyBytes] = {};
    };
    // The order a dictionary's keys were last sorted into, by the shape of its keys' addresses; only
    // a hint, taken when it still sorts them (see endDict).
    static constexpr std::size_t kRememberedKeys = 64;
    struct Order {
        uint64_t shape = 0;
        uint32_t count = 0;
        uint8_t sorted[kRememberedKeys];
    };

    // A new object at the end of out_; returns its number.
    uint32_t leaf() {
        if (offsets_.size() >= std::numeric_limits<uint32_t>::max()) tooLarge();
        offsets_.push_back(used_);
        return static_cast<uint32_t>(offsets_.size() - 1);
    }
    void attach(uint32_t index) {
        if (open_.empty()) {
            top_ = index;
            ++tops_;
        } else {
            pending_.push_back(index);
        }
    }
    // Room for `n` more bytes at the end of out_, to be taken with commit().
    char* room(std::size_t n) {
        if (used_ + n > out_.size()) grow(n);
        return out_.data() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
    void grow(std::size_t n);
    [[noreturn]] static void tooLarge();
    // The string object of `text` at the end of out_; true when it holds the text's own bytes (the
    // one-byte form), false for the two-byte form.
    bool putText(std::string_view text);
    // The number of the text, written now unless it was before in this list.
    uint32_t intern(std::string_view text);
    // intern() of a key `known` from an earlier list, whose hash and order prefix are there and
    // whose bytes are written in the one-byte form putText gave it.
    uint32_t internKnown(std::string_view text, const KnownKey& known);
    // The slot of the text whose hash is `tag` in the interned texts' table: the one that holds it,
    // or the free one where it goes, in a table grown first when the list's texts would fill half.
    Slot& slotOf(std::string_view text, uint32_t tag);
    void growSlots();
    // The text of a key not found by its address in this list, kept for later lists when it is met
    // there at the same address again.
    uint32_t unknownKey(std::string_view k, KnownKey& known);
    std::string_view textOf(uint32_t text) const {
        const Text& t = texts_[text];
        return std::string_view((t.copied ? copies_.data() : out_.data()) + t.at, t.size);
    }
    // Ends the open container whose `count` elements (or pairs) are in refs_ from `first` on.
    void close(uint8_t type, std::size_t count, std::size_t first);
    static std::size_t addressSlot(const char* data, std::size_t slots) {
        return static_cast<std::size_t>((reinterpret_cast<uintptr_t>(data) * 0x9E3779B97F4A7C15ULL) >> 40) & (slots - 1);
    }
    // The text of a key not found at its address's first slot: looked up further, or interned.
    uint32_t newKey(std::string_view k);

    Layout layout_;
    std::string out_;                 // the header, then every scalar as it was written, up to used_
    std::size_t used_ = 0;
    std::vector<uint64_t> offsets_;   // each object's offset; containers' are set at finish
    std::vector<Container> containers_;
    std::vector<uint32_t> refs_;      // closed containers' references
    std::vector<Open> open_;
    std::vector<uint32_t> pending_;      // the references of open containers' children so far
    std::vector<uint32_t> pendingKeys_;  // the texts of open dictionaries' keys, pair by pair
    uint32_t top_ = 0;
    std::size_t tops_ = 0;

    std::vector<Text> texts_;
    std::string copies_;
    std::vector<Slot> slots_;
    std::vector<KeySeen> keysSeen_;
    std::size_t keysSeenCount_ = 0;
    uint32_t stamp_ = 1;
    std::vector<Order> orders_;
    std::vector<KnownKey> known_;
};

}  // namespace Plist
}  // namespace ludrel

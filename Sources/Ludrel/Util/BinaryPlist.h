#pragma once
// Binary property lists whose top object is an array of data objects, each holding a record of its
// own (a nested property list): a writer that lays such a list out in one pass as its items come,
// and a reader that hands each element's bytes over in place. The session index stores its sources
// this way, so that a save copies the bytes of unchanged sources instead of encoding them again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::Plist {

// The bytes of the data object under `key` in a property list whose top object is a dictionary, read
// in place; none when the top object is not a dictionary, the key is missing or its value is not
// data. Throws CodingError when the bytes are not a property list or the dictionary is damaged.
std::optional<std::string_view> dataValue(std::string_view bytes, std::string_view key);

// Items framed as the data objects of a DataArrayWriter's list ahead of it, in a buffer of their
// own: several threads may each frame a run of items, handed to the writer in order.
struct FramedItems {
    struct Item {
        std::size_t object;  // where the item's data object begins in `bytes`
        std::size_t at;      // where the item's own bytes begin
        std::size_t size;
    };
    std::string bytes;
    std::vector<Item> items;

    void add(std::string_view item);
};

// Writes a property list whose top object is an array of `count` data objects, item by item to
// `emit`, so that no caller must hold every item at once (the index writes thousands of records into
// its file one window at a time). Give exactly `count` items, then call finish() once; the writer
// keeps only each item's offset.
class DataArrayWriter {
public:
    DataArrayWriter(std::size_t count, std::function<void(std::string_view)> emit);
    // Appends one item. Returns where its bytes begin in the list.
    std::size_t add(std::string_view item);
    // Appends the items framed ahead, as many items. Returns where `framed.bytes` begin in the list.
    std::size_t add(const FramedItems& framed);
    // The array, the offset table and the trailer. Returns the list's size.
    std::size_t finish();

private:
    void put(std::string_view bytes);

    std::size_t count_;
    std::function<void(std::string_view)> emit_;
    std::vector<uint64_t> offsets_;
    std::size_t written_ = 0;
    std::string scratch_;
};

// The elements of a property list whose top object is an array: for each, its bytes when it is a
// data object (read in place, no copy), or none for any other object. Throws NotAnArray for a list
// whose top object is not an array, CodingError when the bytes are not a property list or an
// element's frame is damaged.
std::vector<std::optional<std::string_view>> dataElements(std::string_view bytes);

}  // namespace ludrel::Plist

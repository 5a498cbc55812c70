#pragma once
// Binary property lists whose top object is an array of data objects, each holding a record of its
// own (a nested property list): a writer that lays such a list out in one pass, and a reader that
// hands each element's bytes over in place. The session index stores its sources this way, so that
// a save copies the bytes of unchanged sources instead of encoding them again.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::Plist {

// Writes into `out` a property list whose top object is an array of data objects holding `items`,
// in one pass into a buffer sized first. Returns where each item's bytes begin in `out`.
std::vector<std::size_t> writeDataArray(const std::vector<std::string_view>& items, std::string& out);

// The elements of a property list whose top object is an array: for each, its bytes when it is a
// data object (read in place, no copy), or none for any other object. Throws NotAnArray for a list
// whose top object is not an array, CodingError when the bytes are not a property list or an
// element's frame is damaged.
std::vector<std::optional<std::string_view>> dataElements(std::string_view bytes);

}  // namespace ludrel::Plist

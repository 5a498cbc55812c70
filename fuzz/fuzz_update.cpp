// Arbitrary bytes as the updater's inputs from outside and from its own files: the feed object, the
// release-notes list, the three state files and a version text. A record that reads must write and
// read back equal; the version rule must stay an order.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Ludrel/Update/UpdateRecords.h"
#include "Ludrel/Update/Versions.h"
#include "Ludrel/Update/WhatsNew.h"

using namespace ludrel;

namespace {

template <class Read>
void roundTrip(const JSONValue& doc, Read read) {
    if (auto record = read(doc)) {
        auto again = JSONText::parse(stateFileText(toJSON(*record)));
        if (!again || read(*again) != record) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto doc = JSONText::parse(bytes)) {
        roundTrip(*doc, releaseFrom);
        roundTrip(*doc, stagedFrom);
        roundTrip(*doc, appliedFrom);
        roundTrip(*doc, stateFrom);
    }
    if (auto notes = WhatsNew::parse(bytes)) {
        auto kept = WhatsNew::entries(*notes, std::string("1.0"), "2.0");
        if (kept.size() > notes->size()) __builtin_trap();
    }
    WhatsNew::entryFromNotes(std::string(bytes), "1.0");
    const size_t cut = size / 2;
    const std::string_view a = bytes.substr(0, cut), b = bytes.substr(cut);
    Versions::parts(bytes);
    if (Versions::compare(a, b) != -Versions::compare(b, a)) __builtin_trap();
    if (Versions::compare(a, a) != 0) __builtin_trap();
    return 0;
}

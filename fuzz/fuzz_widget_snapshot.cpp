// The widgets' data file: any bytes decode to a snapshot or to none, never a crash; a snapshot that
// decodes encodes to text that decodes to the same text again.
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvwidgets;
    auto first = WidgetStore::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first) return 0;
    auto text = WidgetStore::encode(*first);
    if (!text) std::abort();
    auto second = WidgetStore::decode(*text);
    if (!second || WidgetStore::encode(*second) != text) std::abort();
    return 0;
}

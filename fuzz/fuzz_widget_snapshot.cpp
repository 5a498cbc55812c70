// The widgets' data file: any bytes decode to a snapshot or to none, never a crash; a snapshot that
// decodes encodes to text that decodes to the same text again. The writer is held to nlohmann's
// compact dump with sorted keys byte for byte: over every snapshot that decodes, and over the input
// itself taken as a title, bytes that are not UTF-8 included.
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

std::string generic(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvwidgets;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    WidgetSnapshot titled;
    titled.published = std::vector<WidgetSnapshot::Page>{{.url = "u", .title = bytes, .symbol = "globe"}};
    const std::string expected = R"({"agents":[],"generatedAt":0.0,"published":[{"symbol":"globe","title":)" +
                                 generic(json(bytes)) + R"(,"url":"u"}],"working":[]})";
    if (WidgetStore::encode(titled) != expected) std::abort();

    auto first = WidgetStore::decode(bytes);
    if (!first) return 0;
    auto text = WidgetStore::encode(*first);
    if (!text || generic(json::parse(*text)) != *text) std::abort();
    auto second = WidgetStore::decode(*text);
    if (!second || WidgetStore::encode(*second) != text) std::abort();
    return 0;
}

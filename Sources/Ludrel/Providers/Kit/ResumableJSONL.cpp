#include "Ludrel/Providers/Kit/ResumableJSONL.h"

#include "Ludrel/Util/FS.h"

namespace ludrel::ResumableJSONL::detail {

std::optional<JSONObject> paddedObject(std::string_view line) {
    if (line.empty()) return std::nullopt;
    std::optional<JSONValue> value = JSONText::parsePadded(line);
    if (!value) return std::nullopt;
    if (JSONObject* object = value->object()) return std::move(*object);
    return std::nullopt;
}

uint64_t inodeOf(const std::string& path) {
    auto fingerprint = FileFingerprint::of(path);
    return fingerprint ? fingerprint->inode : 0;
}

}  // namespace ludrel::ResumableJSONL::detail

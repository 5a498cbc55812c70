/*
 * Holds encoded bytes as a view together with the shared owner that keeps them alive.
 */
#include "Ludrel/Model/ResumeRecord.h"

#include <utility>

namespace ludrel {

ResumeRecord::ResumeRecord(std::optional<CodedData> data) {
    if (!data) return;
    auto owned = std::make_shared<const std::string>(std::move(data->bytes));
    // The view is taken from the shared string, whose address stays put when the pointer moves
    // into `keeper_`.
    bytes_ = *owned;
    keeper_ = std::move(owned);
}

ResumeRecord ResumeRecord::inPlace(std::shared_ptr<const void> keeper, std::string_view bytes) {
    ResumeRecord r;
    if (!keeper) return r;
    r.keeper_ = std::move(keeper);
    r.bytes_ = bytes;
    return r;
}

std::optional<CodedData> ResumeRecord::value() const {
    if (!keeper_) return std::nullopt;
    return CodedData{std::string(bytes_)};
}

}  // namespace ludrel

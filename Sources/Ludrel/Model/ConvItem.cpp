#include "Ludrel/Model/ConvItem.h"

#include <string_view>

namespace ludrel {

std::vector<ConvItem> ConvItem::expand(const std::vector<const ConvRow*>& rows, const BlockSource& blocks) {
    std::vector<ConvItem> out;
    out.reserve(rows.size() * 2);
    for (std::size_t p = 0; p < rows.size(); ++p) {
        const ConvRow& row = *rows[p];
        const std::string id = std::to_string(row.id);
        if (row.item.kind == TranscriptItem::Kind::assistant && !row.item.text.empty()) {
            std::vector<MDBlock> list = blocks(row);
            if (list.size() > expandAbove) {
                out.push_back(ConvItem{id, row, Kind::header, -1, {}, p == 0});
                for (std::size_t j = 0; j < list.size(); ++j)
                    out.push_back(ConvItem{id + "." + std::to_string(j), row, Kind::block, static_cast<int>(j),
                                           std::move(list[j]), false});
                continue;
            }
        }
        out.push_back(ConvItem{id, row, Kind::row, -1, {}, p == 0});
    }
    return out;
}

ExpandCache::ExpandCache(std::function<std::vector<MDBlock>(const std::string&)> parse) : parse_(std::move(parse)) {}

namespace {
template <class Rows>
std::vector<const ConvRow*> pointersTo(const Rows& rows) {
    std::vector<const ConvRow*> pointers;
    pointers.reserve(rows.size());
    for (const ConvRow& r : rows) pointers.push_back(&r);
    return pointers;
}
}  // namespace

const std::vector<ConvItem>& ExpandCache::items(const std::vector<ConvRow>& rows, int64_t version) {
    return items(pointersTo(rows), version);
}

const std::vector<ConvItem>& ExpandCache::items(const ConvRowList& rows, int64_t version) {
    return items(pointersTo(rows), version);
}

const std::vector<ConvItem>& ExpandCache::items(const std::vector<const ConvRow*>& rows, int64_t version) {
    // Version, count and every id in order: two filters can agree on count and ends but not between.
    std::vector<int64_t> key;
    key.reserve(rows.size() + 2);
    key.push_back(version);
    key.push_back(static_cast<int64_t>(rows.size()));
    for (const ConvRow* r : rows) key.push_back(r->id);
    if (hasKey_ && key == key_) return cached_;
    key_ = std::move(key);
    hasKey_ = true;
    cached_ = ConvItem::expand(rows, [this](const ConvRow& row) {
        const std::string& text = row.item.text;
        BlockKey k{row.id, std::hash<std::string_view>{}(text), text.size()};
        auto it = blocks_.find(k);
        if (it != blocks_.end()) return it->second;
        std::vector<MDBlock> list = parse_(text);
        blocks_.emplace(k, list);
        return list;
    });
    return cached_;
}

}  // namespace ludrel

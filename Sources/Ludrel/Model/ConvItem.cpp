#include "Ludrel/Model/ConvItem.h"

#include <string_view>

namespace ludrel {

std::vector<ConvItem> ConvItem::expand(const std::shared_ptr<const ConvRowList>& owner,
                                       const std::vector<const ConvRow*>& rows, const BlockSource& blocks) {
    std::vector<ConvItem> out;
    out.reserve(rows.size() * 2);
    for (std::size_t p = 0; p < rows.size(); ++p) {
        const ConvRow& row = *rows[p];
        std::shared_ptr<const ConvRow> shared(owner, &row);
        std::string id = std::to_string(row.id);
        if (row.item.kind == TranscriptItem::Kind::assistant && !row.item.text.empty()) {
            Blocks list = blocks(row);
            if (list && list->size() > expandAbove) {
                out.push_back(ConvItem{id, shared, Kind::header, -1, nullptr, p == 0});
                for (std::size_t j = 0; j < list->size(); ++j)
                    out.push_back(ConvItem{id + "." + std::to_string(j), shared, Kind::block, static_cast<int>(j),
                                           std::shared_ptr<const MDBlock>(list, &(*list)[j]), false});
                continue;
            }
        }
        out.push_back(ConvItem{std::move(id), std::move(shared), Kind::row, -1, nullptr, p == 0});
    }
    return out;
}

ExpandCache::ExpandCache(std::function<std::vector<MDBlock>(const std::string&)> parse) : parse_(std::move(parse)) {}

const std::vector<ConvItem>& ExpandCache::items(const std::shared_ptr<const ConvRowList>& rows, int64_t version) {
    std::vector<const ConvRow*> pointers;
    pointers.reserve(rows->size());
    for (const ConvRow& r : *rows) pointers.push_back(&r);
    return items(rows, pointers, version);
}

const std::vector<ConvItem>& ExpandCache::items(const std::shared_ptr<const ConvRowList>& owner,
                                                const std::vector<const ConvRow*>& rows, int64_t version) {
    // Version, count and every id in order: two filters can agree on count and ends but not between.
    std::vector<int64_t> key;
    key.reserve(rows.size() + 2);
    key.push_back(version);
    key.push_back(static_cast<int64_t>(rows.size()));
    for (const ConvRow* r : rows) key.push_back(r->id);
    if (hasKey_ && key == key_) return cached_;
    key_ = std::move(key);
    hasKey_ = true;
    cached_ = ConvItem::expand(owner, rows, [this](const ConvRow& row) {
        const std::string& text = row.item.text;
        BlockKey k{row.id, std::hash<std::string_view>{}(text), text.size()};
        auto it = blocks_.find(k);
        if (it != blocks_.end()) return it->second;
        auto list = std::make_shared<const std::vector<MDBlock>>(parse_(text));
        blocks_.emplace(k, list);
        return ConvItem::Blocks(std::move(list));
    });
    return cached_;
}

}  // namespace ludrel

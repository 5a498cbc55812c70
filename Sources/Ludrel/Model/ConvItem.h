#pragma once
// The entries of the conversation list. An assistant reply whose Markdown splits into three or more
// blocks becomes a header entry followed by one entry per block, so a long reply is laid out and
// recycled block by block; every other row stays one entry.
//
// Items share what they show instead of copying it: a row with the row list it came from (which it
// keeps alive), a block with its reply's block list. Expanding 50,000 rows copies no text.
//
// `ExpandCache` keeps the last expansion and each reply's block list. The last expansion is reused
// while the document's version, the number of rows, their ids (in order) are the same; block lists
// are keyed by row id and a hash of the row's text, so a row whose text changed under the same id
// (after the row builder started over) is split again. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Ludrel/Util/MarkdownParser.h"

namespace ludrel {

struct ConvItem {
    enum class Kind { block, row, header };

    using Blocks = std::shared_ptr<const std::vector<MDBlock>>;
    using BlockSource = std::function<Blocks(const ConvRow&)>;
    static constexpr std::size_t expandAbove = 2;  // blocks

    std::string id;  // "57" for a row or header, "57.2" for block 2 of row 57
    std::shared_ptr<const ConvRow> row;  // as it was when the item was made; never null
    Kind kind = Kind::row;
    int blockIndex = -1;                   // block items
    std::shared_ptr<const MDBlock> block;  // block items; null for the others
    bool first = false;                    // the row or header item of the first row

    // `rows` point into `owner`, which the items share.
    static std::vector<ConvItem> expand(const std::shared_ptr<const ConvRowList>& owner,
                                        const std::vector<const ConvRow*>& rows, const BlockSource& blocks);
};

class ExpandCache {
public:
    // `parse` gives a text's blocks (the app passes its shared Markdown cache).
    explicit ExpandCache(std::function<std::vector<MDBlock>(const std::string&)> parse);

    // The rows as shown: pointers into `owner`, which the items keep alive.
    const std::vector<ConvItem>& items(const std::shared_ptr<const ConvRowList>& owner,
                                       const std::vector<const ConvRow*>& rows, int64_t version);
    // Every row of the list.
    const std::vector<ConvItem>& items(const std::shared_ptr<const ConvRowList>& rows, int64_t version);

private:
    struct BlockKey {
        int64_t id;
        std::size_t textHash;
        std::size_t textLength;
        bool operator==(const BlockKey&) const = default;
    };
    struct BlockKeyHash {
        std::size_t operator()(const BlockKey& k) const { return std::hash<int64_t>{}(k.id) ^ (k.textHash * 31); }
    };

    std::function<std::vector<MDBlock>(const std::string&)> parse_;
    std::vector<int64_t> key_;
    bool hasKey_ = false;
    std::vector<ConvItem> cached_;
    std::unordered_map<BlockKey, ConvItem::Blocks, BlockKeyHash> blocks_;
};

}  // namespace ludrel

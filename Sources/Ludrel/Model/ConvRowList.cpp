#include "Ludrel/Model/ConvRowList.h"

namespace ludrel {

ConvRowList::ConvRowList(const std::vector<ConvRow>& rows) {
    for (const ConvRow& row : rows) push_back(row);
}

ConvRowList::Block& ConvRowList::own(std::size_t block) {
    std::shared_ptr<Block>& b = blocks_[block];
    // Only this list can add a holder of its own blocks, so a count of one cannot grow meanwhile.
    if (b.use_count() > 1) {
        auto copy = std::make_shared<Block>();
        copy->reserve(blockRows);
        copy->insert(copy->end(), b->begin(), b->end());
        b = std::move(copy);
    }
    return *b;
}

ConvRow& ConvRowList::change(std::size_t i) { return own(i / blockRows)[i % blockRows]; }

void ConvRowList::push_back(ConvRow row) {
    if (size_ % blockRows == 0) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->reserve(blockRows);
    }
    own(blocks_.size() - 1).push_back(std::move(row));
    ++size_;
}

bool ConvRowList::operator==(const ConvRowList& o) const {
    if (size_ != o.size_) return false;
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        if (blocks_[b] != o.blocks_[b] && *blocks_[b] != *o.blocks_[b]) return false;
    return true;
}

}  // namespace ludrel

#pragma once
// The display rows of a transcript, kept in blocks that copies share: copying a list copies a few
// hundred block pointers, not the rows, and changing a row or appending one first copies the block
// it touches when another list shares it. So the row builder can publish its rows after every read
// and go on appending to them, while the published copy stays exactly as it was: ten new items cost
// one block, not fifty thousand rows.
//
// A value type with the reading interface of a vector. Lists that share blocks may be read on any
// threads at once; one list is changed by one thread at a time, and a shared block is never changed.

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "Ludrel/Model/ConvRow.h"

namespace ludrel {

class ConvRowList {
public:
    static constexpr std::size_t blockRows = 128;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ConvRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const ConvRow*;
        using reference = const ConvRow&;

        const_iterator() = default;
        const_iterator(const ConvRowList* list, std::size_t at) : list_(list), at_(at) {}
        reference operator*() const { return (*list_)[at_]; }
        pointer operator->() const { return &(*list_)[at_]; }
        reference operator[](difference_type n) const { return (*list_)[std::size_t(difference_type(at_) + n)]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ = std::size_t(difference_type(at_) + n); return *this; }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return difference_type(a.at_) - difference_type(b.at_);
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
        auto operator<=>(const const_iterator& o) const { return at_ <=> o.at_; }

    private:
        const ConvRowList* list_ = nullptr;
        std::size_t at_ = 0;
    };

    ConvRowList() = default;
    explicit ConvRowList(const std::vector<ConvRow>& rows);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ConvRow& operator[](std::size_t i) const { return (*blocks_[i / blockRows])[i % blockRows]; }
    const ConvRow& front() const { return (*this)[0]; }
    const ConvRow& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    std::reverse_iterator<const_iterator> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<const_iterator> rend() const { return std::reverse_iterator(begin()); }

    // The row at `i` to change in place; its block is copied first when another list shares it.
    ConvRow& change(std::size_t i);
    void push_back(ConvRow row);

    // Equal rows in order; blocks both lists share are not compared row by row.
    bool operator==(const ConvRowList& o) const;

private:
    using Block = std::vector<ConvRow>;
    Block& own(std::size_t block);

    std::vector<std::shared_ptr<Block>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace ludrel

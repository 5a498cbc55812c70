#pragma once
// A list of sessions that shares its summaries instead of copying them.
//
// Each element is a shared pointer to an immutable summary. The session index hands out pointers
// into the very lists it keeps per source, so the application's stores, the live pass and the views
// all read the index's summaries: copying a list of ten thousand sessions copies ten thousand
// pointers, and a session whose source was not read again is the same object from scan to scan, so
// "unchanged" is a pointer comparison.
//
// A summary is never changed while it is shared: to change one, copy it, change the copy and put a
// pointer to the copy in its place (with()).
//
// Thread safety is that of std::shared_ptr: lists sharing summaries may be used from distinct
// threads; one list must not be changed while another thread reads it.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"

namespace ludrel {

using SessionRef = std::shared_ptr<const SessionSummary>;

class SessionList {
public:
    using Refs = std::vector<SessionRef>;

    // Reads as a list of summaries (range-for, algorithms), whatever holds them.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = SessionSummary;
        using difference_type = std::ptrdiff_t;
        using pointer = const SessionSummary*;
        using reference = const SessionSummary&;

        const_iterator() = default;
        explicit const_iterator(Refs::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        // The shared pointer under the iterator.
        const SessionRef& ref() const { return *at_; }

        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { auto was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { auto was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        Refs::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = SessionSummary;
    using size_type = std::size_t;

    SessionList() = default;
    explicit SessionList(Refs refs) : refs_(std::move(refs)) {}
    // Copies of the summaries, each held on its own (small lists made on the spot, tests).
    SessionList(const std::vector<SessionSummary>& copies) {
        refs_.reserve(copies.size());
        for (const auto& s : copies) refs_.push_back(std::make_shared<const SessionSummary>(s));
    }
    SessionList(std::initializer_list<SessionSummary> copies) : SessionList(std::vector<SessionSummary>(copies)) {}

    // Pointers to each summary of `list`, sharing its ownership: the list stays alive as long as
    // any of them.
    static void appendShared(Refs& out, const std::shared_ptr<const std::vector<SessionSummary>>& list) {
        if (!list) return;
        for (const auto& s : *list) out.emplace_back(list, &s);
    }

    const_iterator begin() const { return const_iterator(refs_.begin()); }
    const_iterator end() const { return const_iterator(refs_.end()); }
    std::size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    const SessionSummary& operator[](std::size_t i) const { return *refs_[i]; }
    const SessionSummary& front() const { return *refs_.front(); }
    const SessionSummary& back() const { return *refs_.back(); }

    const SessionRef& ref(std::size_t i) const { return refs_[i]; }
    const Refs& refs() const { return refs_; }
    Refs& refs() { return refs_; }
    void reserve(std::size_t n) { refs_.reserve(n); }
    void push_back(SessionRef s) { refs_.push_back(std::move(s)); }
    void push_back(const SessionSummary& copy) { refs_.push_back(std::make_shared<const SessionSummary>(copy)); }
    void clear() { refs_.clear(); }

    // Summaries equal one by one (the same objects compare without reading them).
    friend bool operator==(const SessionList& a, const SessionList& b) {
        if (a.refs_.size() != b.refs_.size()) return false;
        for (std::size_t i = 0; i < a.refs_.size(); ++i)
            if (a.refs_[i] != b.refs_[i] && *a.refs_[i] != *b.refs_[i]) return false;
        return true;
    }
    // Whether the two hold the very same summaries in the same order.
    bool sameAs(const SessionList& other) const { return refs_ == other.refs_; }

    // A copy of the summary at `i` changed by `change`, put in its place; the others stay shared.
    template <class Change>
    void with(std::size_t i, Change&& change) {
        auto copy = std::make_shared<SessionSummary>(*refs_[i]);
        change(*copy);
        refs_[i] = std::move(copy);
    }

    // Copies of every summary (for callers that need plain values).
    std::vector<SessionSummary> copies() const {
        std::vector<SessionSummary> out;
        out.reserve(refs_.size());
        for (const auto& s : refs_) out.push_back(*s);
        return out;
    }

private:
    Refs refs_;
};

}  // namespace ludrel

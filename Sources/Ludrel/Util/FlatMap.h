#pragma once
// A small map held as one vector of pairs sorted by key: the few entries a record keeps by name
// (a session's models and tool counts) in one allocation, where a std::map takes one a node.
// It has the part of std::map's interface records use: find, operator[], at, count, erase,
// iteration in key order, comparison. Keys may be looked up by anything they compare with
// (a string_view for text keys), without making a key.
//
// Inserting costs a shift of the entries after the place, as in any sorted vector: meant for maps
// of tens of entries. Iterators and references are invalidated by insertion and erasure.
//
// Stored as a dictionary, as a std::map with text keys is.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Ludrel/Util/Check.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

template <class K, class V>
class FlatMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using size_type = std::size_t;

    FlatMap() = default;
    // The first of equal keys is kept, as std::map's constructors do.
    FlatMap(std::initializer_list<value_type> entries) : entries_(entries) { sortKeepingFirst(); }
    // From another map of keys that make K (a std::map<std::string, V> for text keys).
    template <class M>
        requires(!std::is_same_v<std::remove_cvref_t<M>, FlatMap> &&
                 requires(const M& m) { K(m.begin()->first); V(m.begin()->second); })
    FlatMap(const M& other) {
        entries_.reserve(other.size());
        for (const auto& [k, v] : other) entries_.emplace_back(K(k), V(v));
        sortKeepingFirst();
    }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    size_type size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }
    void reserve(size_type n) { entries_.reserve(n); }

    template <class Q>
    iterator find(const Q& key) {
        auto it = lowerBound(key);
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }
    template <class Q>
    const_iterator find(const Q& key) const {
        return const_cast<FlatMap*>(this)->find(key);
    }
    template <class Q>
    bool contains(const Q& key) const {
        return find(key) != end();
    }
    template <class Q>
    size_type count(const Q& key) const {
        return contains(key) ? 1 : 0;
    }
    template <class Q>
    const V& at(const Q& key) const {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("FlatMap::at");
        return it->second;
    }
    template <class Q>
    V& at(const Q& key) {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("FlatMap::at");
        return it->second;
    }
    // The value under `key`, made with V() when there was none.
    template <class Q>
    V& operator[](const Q& key) {
        auto it = lowerBound(key);
        if (it == entries_.end() || !(it->first == key)) it = entries_.emplace(it, K(key), V());
        return it->second;
    }
    template <class Q, class W>
    std::pair<iterator, bool> insert_or_assign(const Q& key, W&& value) {
        auto it = lowerBound(key);
        if (it != entries_.end() && it->first == key) {
            it->second = std::forward<W>(value);
            return {it, false};
        }
        return {entries_.emplace(it, K(key), std::forward<W>(value)), true};
    }
    template <class Q>
    size_type erase(const Q& key) {
        auto it = find(key);
        if (it == end()) return 0;
        entries_.erase(it);
        return 1;
    }
    iterator erase(iterator at) { return entries_.erase(at); }
    iterator erase(const_iterator at) { return entries_.erase(at); }

    bool operator==(const FlatMap&) const = default;
    template <class KK, class VV>
    friend bool operator==(const FlatMap& a, const std::map<KK, VV>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const value_type& x, const auto& y) {
                   return x.first == y.first && x.second == y.second;
               });
    }

    // Entries appended in any order and with repeated keys: sorted, the last of equal keys kept.
    // Used by readers of stored forms, which append first and sort once.
    void appendUnsorted(K key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }
    void sortKeepingLast() {
        if (strictlyAscending()) return;
        std::stable_sort(entries_.begin(), entries_.end(), [](const value_type& a, const value_type& b) { return a.first < b.first; });
        auto out = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (std::next(it) != entries_.end() && std::next(it)->first == it->first) continue;
            if (out != it) *out = std::move(*it);
            ++out;
        }
        entries_.erase(out, entries_.end());
    }

private:
    template <class Q>
    iterator lowerBound(const Q& key) {
        // Every lookup and insertion relies on the order, which a key changed through an iterator
        // would break.
        LUDREL_CHECK(strictlyAscending(), "a flat map's keys ascending, without repeats");
        // Entries come in ascending order from readers and builders alike; a look at the last one
        // saves the search when appending.
        if (!entries_.empty() && entries_.back().first < key) return entries_.end();
        return std::lower_bound(entries_.begin(), entries_.end(), key, [](const value_type& e, const Q& k) { return e.first < k; });
    }
    // Stored maps come sorted; sorting anew would cost a buffer a map.
    bool strictlyAscending() const {
        return std::adjacent_find(entries_.begin(), entries_.end(), [](const value_type& a, const value_type& b) { return !(a.first < b.first); }) ==
               entries_.end();
    }
    void sortKeepingFirst() {
        if (strictlyAscending()) return;
        std::stable_sort(entries_.begin(), entries_.end(), [](const value_type& a, const value_type& b) { return a.first < b.first; });
        entries_.erase(std::unique(entries_.begin(), entries_.end(), [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                       entries_.end());
    }

    std::vector<value_type> entries_;
};

// Stored as a dictionary of text keys; reading sorts, and the last of equal keys wins, as in a tree.
template <class K, class V>
struct CodedTraits<FlatMap<K, V>> {
    static Coded encode(const FlatMap<K, V>& v) {
        CodedDict d;
        d.reserve(v.size());
        for (const auto& [k, e] : v) d.emplace_back(std::string(static_cast<const std::string&>(k)), CodedTraits<V>::encode(e));
        return Coded(std::move(d));
    }
    static void write(Plist::Writer& w, const FlatMap<K, V>& v) {
        w.beginDict();
        for (const auto& [k, e] : v) {
            w.key(static_cast<const std::string&>(k));
            codedWrite(w, e);
        }
        w.endDict();
    }
    static FlatMap<K, V> decode(const Coded& c) {
        const CodedDict* d = c.dict();
        if (!d) codingTypeMismatch("dictionary", c);
        FlatMap<K, V> out;
        out.reserve(d->size());
        for (const auto& [k, e] : *d) out.appendUnsorted(K(k), CodedTraits<V>::decode(e));
        out.sortKeepingLast();
        return out;
    }
    static FlatMap<K, V> take(Coded& c) {
        auto* d = std::get_if<CodedDict>(&c.value);
        if (!d) codingTypeMismatch("dictionary", c);
        FlatMap<K, V> out;
        out.reserve(d->size());
        for (auto& [k, e] : *d) out.appendUnsorted(K(std::move(k)), codedTake<V>(e));
        out.sortKeepingLast();
        return out;
    }
    static FlatMap<K, V> read(const Plist::Object& o) {
        if (o.kind() != Plist::Object::Kind::dictionary) codingTypeMismatch("dictionary", o);
        const Plist::Container d = o.open();
        FlatMap<K, V> out;
        out.reserve(d.size());
        for (std::size_t i = 0; i < d.size(); ++i) {
            std::string_view key;
            if (d.asciiKey(i, key)) out.appendUnsorted(K(key), codedRead<V>(d.value(i)));
            else out.appendUnsorted(K(d.keyText(i)), codedRead<V>(d.value(i)));
        }
        out.sortKeepingLast();
        return out;
    }
};

}  // namespace ludrel

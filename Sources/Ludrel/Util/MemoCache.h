#pragma once
// A bounded, lock-guarded memo of values keyed by a 64-bit hash of their inputs plus the main
// input's length, for results that are costly to make and cheap to copy (parsed blocks, coloured
// text). Two inputs share an entry only when both the hash and the length agree.
//
// Bound: when a new entry is about to be stored while the memo holds more than `limit` entries, it
// is emptied whole first, so it never holds more than limit + 1. There is no per-entry eviction.
//
// Any thread. The lock is held for one lookup or one store at a time and never while a value is
// made, so a slow input never blocks other callers; two callers missing on one key at once both
// make the value and the later store wins with an equal value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ludrel {

struct MemoKey {
    uint64_t hash = 0;
    std::size_t length = 0;

    // A key over `text`; further inputs are mixed in with `with`.
    static MemoKey of(std::string_view text) {
        return {std::hash<std::string_view>{}(text), text.size()};
    }
    MemoKey with(std::string_view part) const {
        uint64_t h = std::hash<std::string_view>{}(part);
        // Order matters: (a, b) and (b, a) give different keys.
        return {hash ^ (h + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2)), length};
    }
    MemoKey with(uint64_t value) const {
        return with(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
    }
    bool operator==(const MemoKey&) const = default;
};

template <class Value>
class MemoCache {
public:
    explicit MemoCache(std::size_t limit) : limit_(limit) {}
    MemoCache(const MemoCache&) = delete;
    MemoCache& operator=(const MemoCache&) = delete;

    std::optional<Value> find(const MemoKey& key) const {
        std::lock_guard lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }

    void store(const MemoKey& key, Value value) {
        std::lock_guard lock(mutex_);
        if (map_.size() > limit_) Map().swap(map_);  // releases the storage too
        map_.insert_or_assign(key, std::move(value));
    }

    // The stored value, or `make()` stored and returned; `make` runs outside the lock.
    template <class Make>
    Value get(const MemoKey& key, Make&& make) {
        if (std::optional<Value> hit = find(key)) return std::move(*hit);
        Value value = make();
        store(key, value);
        return value;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return map_.size();
    }

private:
    struct Hash {
        std::size_t operator()(const MemoKey& k) const { return static_cast<std::size_t>(k.hash ^ (k.length * 31)); }
    };
    using Map = std::unordered_map<MemoKey, Value, Hash>;

    const std::size_t limit_;
    mutable std::mutex mutex_;
    Map map_;
};

}  // namespace ludrel

#include "Ludrel/Util/Interned.h"

#include <array>
#include <mutex>
#include <ostream>
#include <unordered_set>

namespace ludrel {

namespace {

using Entry = Interned::Entry;

std::size_t hashOf(std::string_view text) noexcept { return std::hash<std::string_view>()(text); }

// A text looked up with its hash taken once, for the shard and the shard's table.
struct Probe {
    std::string_view text;
    std::size_t hash;
};

struct EntryHash {
    using is_transparent = void;
    std::size_t operator()(const Entry* e) const noexcept { return e->hash; }
    std::size_t operator()(const Probe& p) const noexcept { return p.hash; }
};

struct EntryEqual {
    using is_transparent = void;
    bool operator()(const Entry* a, const Entry* b) const noexcept { return a == b; }
    bool operator()(const Probe& p, const Entry* e) const noexcept { return p.hash == e->hash && p.text == e->text; }
    bool operator()(const Entry* e, const Probe& p) const noexcept { return (*this)(p, e); }
};

// Enough shards that the index's decoding threads seldom meet on one lock.
constexpr std::size_t kShards = 64;

struct Shard {
    std::mutex lock;
    std::unordered_set<const Entry*, EntryHash, EntryEqual> entries;
};

// Never destroyed: texts made by static objects' destructors or by threads still running at exit
// stay valid.
std::array<Shard, kShards>& shards() {
    static auto* table = new std::array<Shard, kShards>();
    return *table;
}

// Each thread's last texts by hash, looked up with no lock. Entries are never freed, so a cached
// pointer stays valid; a slot holds whichever text of its hash came last.
constexpr std::size_t kCacheSlots = 1024;
thread_local std::array<const Entry*, kCacheSlots> threadCache{};

const Entry* lookUp(std::string_view text) {
    const Probe probe{text, hashOf(text)};
    const Entry*& cached = threadCache[probe.hash % kCacheSlots];
    if (cached && EntryEqual()(probe, cached)) return cached;
    // The shard from the hash's high bits, the table's buckets from its low ones.
    Shard& shard = shards()[(probe.hash >> 48) % kShards];
    const Entry* found;
    {
        std::lock_guard guard(shard.lock);
        auto it = shard.entries.find(probe);
        if (it != shard.entries.end()) {
            found = *it;
        } else {
            found = new Entry{std::string(text), probe.hash};
            shard.entries.insert(found);
        }
    }
    cached = found;
    return found;
}

}  // namespace

const Interned::Entry* Interned::intern(std::string_view text) { return lookUp(text); }

const Interned::Entry* Interned::emptyEntry() noexcept {
    // Interning the empty text allocates nothing it could fail on after the first time.
    static const Entry* empty = lookUp(std::string_view());
    return empty;
}

std::ostream& operator<<(std::ostream& out, const Interned& text) { return out << text.view(); }

std::ostream& operator<<(std::ostream& out, const OptionalInterned& text) {
    if (!text) return out << "(absent)";
    return out << *text;
}

Interned CodedTraits<Interned>::decode(const Coded& c) {
    if (const auto* s = std::get_if<std::string>(&c.value)) return Interned(*s);
    return Interned(CodedTraits<std::string>::decode(c));
}

Interned CodedTraits<Interned>::read(const Plist::Object& o) {
    std::string_view text;
    if (o.asciiText(text)) return Interned(text);
    const Coded c = o.tree();
    return decode(c);
}

}  // namespace ludrel

#include "Ludrel/Model/CallLedger.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <unordered_set>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Util/Check.h"

namespace ludrel {

namespace {

// ---- packed form ----
// "LG1", the names count, each name (length, bytes), the calls count, then per call: the key
// (8 bytes, little-endian), flags (bit 0 counted, bit 1 timed, bit 2 a copy, bit 3 costed, bit 4
// billed premium requests), the time's 8 bytes as they are (when timed), the cost's 8 bytes (when
// costed), the premium requests' 8 bytes (when billed), the name's index, and
// the five counts zig-zag encoded. Counts are variable-length
// integers of 7 bits a byte.

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

struct Reader {
    std::string_view in;
    size_t at = 0;
    bool varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= in.size()) return false;
            const uint8_t b = static_cast<uint8_t>(in[at++]);
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool fixed(uint64_t& v) {
        if (in.size() - at < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
        at += 8;
        return true;
    }
    bool bytes(size_t n, std::string_view& out) {
        if (in.size() - at < n) return false;
        out = in.substr(at, n);
        at += n;
        return true;
    }
};

constexpr std::string_view kMagic = "LG1";

// The place of `name` among `names`, added when new. A ledger names a few models, mostly the one of
// the call before: the search starts there and compares pointers (equal interned texts share one).
size_t nameIndex(std::vector<Interned>& names, size_t& last, const Interned& name) {
    if (last < names.size() && names[last] == name) return last;
    for (last = 0; last < names.size(); ++last)
        if (names[last] == name) return last;
    names.push_back(name);
    return last;
}

size_t varintSize(uint64_t v) { return v < 0x80 ? 1 : (static_cast<size_t>(std::bit_width(v)) + 6) / 7; }

// Bytes written through a pointer into room sized exactly beforehand.
struct Writer {
    char* at;
    void varint(uint64_t v) {
        while (v >= 0x80) {
            *at++ = static_cast<char>(v | 0x80);
            v >>= 7;
        }
        *at++ = static_cast<char>(v);
    }
    void fixed(uint64_t v) {
        for (int i = 0; i < 8; ++i) *at++ = static_cast<char>(v >> (8 * i));
    }
    void bytes(std::string_view b) {
        std::memcpy(at, b.data(), b.size());
        at += b.size();
    }
};

struct CallShape {
    bool timed, costed, billed;
    explicit CallShape(const LedgerCall& c)
        : timed(std::isfinite(c.at)), costed(c.cost && std::isfinite(*c.cost)), billed(c.premium != 0 && std::isfinite(c.premium)) {}
};

std::array<uint64_t, 5> zigzagCounts(const TokenUsage& t) {
    return {zigzag(t.input), zigzag(t.output), zigzag(t.cacheRead), zigzag(t.cacheWrite), zigzag(t.reasoning)};
}

uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Measured first, then written into a string of that size: a byte at a time onto a growing string
// cost more than the rest of the packing.
std::string pack(const std::vector<LedgerCall>& calls) {
    std::vector<Interned> names;
    size_t last = 0;
    size_t size = kMagic.size() + varintSize(calls.size());
    for (const LedgerCall& c : calls) {
        const size_t name = nameIndex(names, last, c.model);
        const CallShape shape(c);
        size += 8 + 1 + 8 * (shape.timed + shape.costed + shape.billed) + varintSize(name);
        for (uint64_t v : zigzagCounts(c.tokens)) size += varintSize(v);
    }
    size += varintSize(names.size());
    for (const Interned& n : names) size += varintSize(n.size()) + n.size();

    std::string out(size, '\0');
    Writer w{out.data()};
    w.bytes(kMagic);
    w.varint(names.size());
    for (const Interned& n : names) {
        w.varint(n.size());
        w.bytes(n.view());
    }
    w.varint(calls.size());
    last = 0;
    for (const LedgerCall& c : calls) {
        const CallShape shape(c);
        w.fixed(c.key);
        *w.at++ = static_cast<char>((c.counted ? 1 : 0) | (shape.timed ? 2 : 0) | (c.copy ? 4 : 0) | (shape.costed ? 8 : 0) |
                                    (shape.billed ? 16 : 0));
        if (shape.timed) w.fixed(bitsOf(c.at));
        if (shape.costed) w.fixed(bitsOf(*c.cost));
        if (shape.billed) w.fixed(bitsOf(c.premium));
        w.varint(nameIndex(names, last, c.model));
        for (uint64_t v : zigzagCounts(c.tokens)) w.varint(v);
    }
    LUDREL_CHECK(w.at == out.data() + out.size(), "the ledger's bytes fill the room measured for them");
    return out;
}

std::vector<LedgerCall> unpack(std::string_view bytes) {
    Reader r{bytes};
    std::string_view magic;
    if (!r.bytes(kMagic.size(), magic) || magic != kMagic) throw CodingError("not a call ledger");
    uint64_t nameCount = 0;
    if (!r.varint(nameCount) || nameCount > bytes.size()) throw CodingError("call ledger: bad names");
    std::vector<Interned> names;
    names.reserve(nameCount);
    for (uint64_t i = 0; i < nameCount; ++i) {
        uint64_t n = 0;
        std::string_view name;
        if (!r.varint(n) || !r.bytes(n, name)) throw CodingError("call ledger: bad name");
        names.emplace_back(name);
    }
    uint64_t count = 0;
    // Each call takes at least 15 bytes.
    if (!r.varint(count) || count > bytes.size() / 15 + 1) throw CodingError("call ledger: bad count");
    std::vector<LedgerCall> calls(count);
    for (LedgerCall& c : calls) {
        std::string_view flags;
        uint64_t v = 0;
        if (!r.fixed(c.key) || !r.bytes(1, flags)) throw CodingError("call ledger: cut short");
        c.counted = flags[0] & 1;
        c.copy = flags[0] & 4;
        auto getDouble = [&](double& d) {
            if (!r.fixed(v)) throw CodingError("call ledger: cut short");
            std::memcpy(&d, &v, sizeof v);
            if (!std::isfinite(d)) throw CodingError("call ledger: bad number");
        };
        if (flags[0] & 2) getDouble(c.at);
        if (flags[0] & 8) getDouble(c.cost.emplace());
        if (flags[0] & 16) getDouble(c.premium);
        if (!r.varint(v) || v >= names.size()) throw CodingError("call ledger: bad model");
        c.model = names[v];
        for (int64_t* t : {&c.tokens.input, &c.tokens.output, &c.tokens.cacheRead, &c.tokens.cacheWrite, &c.tokens.reasoning}) {
            if (!r.varint(v)) throw CodingError("call ledger: cut short");
            *t = unzigzag(v);
        }
    }
    if (r.at != bytes.size()) throw CodingError("call ledger: bytes after the calls");
    return calls;
}

// ---- changing a summary's usage by one call ----

void apply(SessionSummary& s, const LedgerCall& c, bool add) {
    const TokenUsage delta = add ? c.tokens : TokenUsage::zero - c.tokens;
    s.tokens += delta;
    s.requests = std::max<int64_t>(saturatingAdd<int64_t>(s.requests, add ? 1 : -1), 0);
    // The model stays listed with what its file holds; its count of requests follows the calls.
    if (auto model = s.models.find(c.model.view()); model != s.models.end())
        model->second = std::max<int64_t>(saturatingAdd<int64_t>(model->second, add ? 1 : -1), 0);
    else if (add)
        s.models[c.model.view()] = 1;
    // A cost taken out to nothing leaves no recorded cost behind.
    auto addCost = [&](std::optional<double>& into) {
        if (!c.cost) return;
        const double sum = into.value_or(0) + (add ? *c.cost : -*c.cost);
        if (!add && std::abs(sum) < 1e-12) into.reset();
        else into = sum;
    };
    addCost(s.recordedCost);
    if (!std::isfinite(c.at)) return;
    const int32_t slot = Slot::of(c.at);
    const std::pair<int32_t, std::string_view> key{slot, c.model.view()};
    auto it = std::lower_bound(s.usage.begin(), s.usage.end(), key, [&](const UsageBucket& b, const auto& k) {
        if (b.slot != k.first) return b.slot < k.first;
        return std::string_view(b.model) < k.second;
    });
    if (it == s.usage.end() || it->slot != slot || it->model != c.model.view()) {
        if (!add) return;  // nothing there to take from
        it = s.usage.insert(it, UsageBucket{slot, std::string(c.model.view()), TokenUsage::zero, 0, std::nullopt});
    }
    it->tokens += delta;
    addCost(it->recordedCost);
    it->requests = std::max<int32_t>(saturatingAdd<int32_t>(it->requests, add ? 1 : -1), 0);
    if (it->requests == 0 && it->tokens.isZero() && !it->recordedCost) s.usage.erase(it);
}

}  // namespace

uint64_t CallLedger::keyOf(std::string_view identity) {
    const uint64_t h = XXH3_64bits(identity.data(), identity.size());
    return h ? h : 1;
}

std::string CallLedger::Entries::written() const {
    const std::vector<LedgerCall>& all = calls();
    const std::lock_guard<std::mutex> lock(packing_);
    if (!written_) written_ = pack(all);
    return *written_;
}

const std::vector<LedgerCall>& CallLedger::none() {
    static const std::vector<LedgerCall> empty;
    return empty;
}

const std::vector<LedgerCall>& CallLedger::Entries::calls() const {
    // A reader asks for the calls several times a reply: calls made here or unpacked already are
    // taken without call_once, which sets up its callable for the thread on every call, done or not.
    if (unpacked()) return calls_;
    std::call_once(once_, [this] {
        try {
            calls_ = unpack(packed_->get());
        } catch (const CodingError&) {
            calls_.clear();
        }
        done_.store(true, std::memory_order_release);
    });
    return calls_;
}

std::vector<LedgerCall>& CallLedger::edit() {
    if (!calls_) calls_ = std::make_shared<Entries>(std::vector<LedgerCall>());
    else if (calls_.use_count() > 1 || !calls_->unpacked()) calls_ = std::make_shared<Entries>(calls_->calls());
    else std::atomic_thread_fence(std::memory_order_acquire);  // after the last reads of a copy just let go
    return calls_->edit();
}

void CallLedger::add(uint64_t key, std::optional<double> at, std::string_view model, const TokenUsage& tokens,
                     std::optional<double> cost, bool copy, double premium) {
    LedgerCall c;
    c.key = key;
    c.cost = cost;
    c.copy = copy;
    if (std::isfinite(premium) && premium > 0) c.premium = premium;
    if (at && std::isfinite(*at)) c.at = *at;
    const std::string_view name = model.empty() ? std::string_view("unknown") : model;
    // Most calls of a log are of a model of the calls just before them (one model, or a main one and
    // a small one taking turns): its interned text is taken over, without a look-up in the shared
    // table.
    const std::vector<LedgerCall>& before = calls();
    bool found = false;
    for (size_t i = before.size(), seen = 0; i-- > 0 && seen < 4 && !found; ++seen) {
        if (before[i].model == name) {
            c.model = before[i].model;
            found = true;
        }
    }
    if (!found) c.model = Interned(name);
    c.tokens = tokens;
    edit().push_back(std::move(c));
}

double CallLedger::premium() const {
    double sum = premiumBesides_.value_or(0);
    for (const LedgerCall& c : calls())
        if (c.counted) sum += c.premium;
    return sum;
}

CallLedger CallLedger::allCounted() const {
    CallLedger out = *this;
    const std::vector<LedgerCall>& all = calls();
    if (std::all_of(all.begin(), all.end(), [](const LedgerCall& c) { return c.counted; })) return out;
    for (LedgerCall& c : out.edit()) c.counted = true;
    return out;
}

void CallLedger::trim() {
    if (calls_ && calls_->unpacked()) calls_->edit().shrink_to_fit();
}

LedgerCall* CallLedger::recent(uint64_t key, size_t within) {
    if (!key || empty()) return nullptr;
    const std::vector<LedgerCall>& all = calls();
    const size_t from = all.size() > within ? all.size() - within : 0;
    for (size_t i = all.size(); i-- > from;)
        if (all[i].key == key) return &edit()[i];
    return nullptr;
}

void CallLedger::settle(std::span<CachedSource* const> files, const PathOrder& order, const Revise& revise) {
    struct Owner {
        double at;
        uint32_t file, session, index;
        bool copy;
    };
    // Each session's calls, found once: the walks below go straight to them rather than through
    // every file's summaries again, out of the processor's caches after a cold scan parsed them on
    // other threads.
    struct Held {
        const std::vector<LedgerCall>* calls;
        uint32_t file, session;
    };
    std::vector<Held> held;
    size_t total = 0;
    for (uint32_t fi = 0; fi < files.size(); ++fi) {
        const std::vector<SessionSummary>& sessions = files[fi]->summaries.get();
        for (uint32_t si = 0; si < sessions.size(); ++si) {
            if (!sessions[si].calls) continue;
            const std::vector<LedgerCall>& calls = sessions[si].calls->calls();
            if (calls.empty()) continue;
            held.push_back({&calls, fi, si});
            total += calls.size();
        }
    }
    if (total == 0) return;
    // Whether some key is held twice, told from the keys alone: most cold scans hold none, and then
    // no owner is kept. Whether some call is not counted, told on the way: with no key held twice,
    // every call is its own owner, and when each is counted already no session changes. Told by a
    // table open by address that keeps the high half of each key, at most three quarters full:
    // equal keys meet in it (they probe the same slots, and the first took one before any empty
    // one), and two keys that only look alike send the settling the exact way below, which finds
    // them different. A quarter of the memory of a table of the keys at half full: a cold scan
    // settles every call of the agent here, and on a virtual machine the first touch of each fresh
    // page cost more than the check itself.
    bool uncounted = false;
    const bool shared = [&] {
        size_t capacity = 16;
        while (capacity * 3 < total * 4) capacity <<= 1;
        const size_t mask = capacity - 1;
        std::vector<uint32_t> marks(capacity, 0);
        for (const Held& h : held)
            for (const LedgerCall& c : *h.calls) {
                uncounted = uncounted || !c.counted;
                if (!c.key) continue;
                const uint32_t mark = static_cast<uint32_t>(c.key >> 32) | 1;
                size_t i = c.key & mask;
                while (marks[i] && marks[i] != mark) i = (i + 1) & mask;
                if (marks[i]) return true;
                marks[i] = mark;
            }
        return false;
    }();
    if (!shared && !uncounted) return;
    std::vector<std::string_view> paths;
    if (shared) {
        paths.reserve(files.size());
        for (const CachedSource* f : files) paths.push_back(order ? order(f->key) : std::string_view(f->key));
    }
    // A file's own call first, then the earlier time (untimed last), then the smaller path, then the
    // earlier place.
    auto before = [&](const Owner& a, const Owner& b) {
        if (a.copy != b.copy) return b.copy;
        const bool at = std::isfinite(a.at), bt = std::isfinite(b.at);
        if (at != bt) return at;
        if (at && a.at != b.at) return a.at < b.at;
        if (paths[a.file] != paths[b.file]) return paths[a.file] < paths[b.file];
        return std::tie(a.file, a.session, a.index) < std::tie(b.file, b.session, b.index);
    };
    // The owner of each key in a table open by address, at most half full: the keys are hashes
    // already, where a node a key cost more than the settling. Made only when some key may be
    // held twice.
    size_t capacity = 16;
    if (shared)
        while (capacity < 2 * total) capacity <<= 1;
    const size_t mask = capacity - 1;
    std::vector<uint64_t> slots;
    std::vector<Owner> owners;
    if (shared) {
        slots.assign(capacity, 0);
        owners.resize(capacity);
    }
    auto slotOf = [&](uint64_t key) {
        size_t i = key & mask;
        while (slots[i] && slots[i] != key) i = (i + 1) & mask;
        return i;
    };
    for (std::size_t h = 0; shared && h < held.size(); ++h) {
        const std::vector<LedgerCall>& calls = *held[h].calls;
        for (uint32_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].key) continue;
            const Owner mine{calls[i].at, held[h].file, held[h].session, i, calls[i].copy};
            const size_t at = slotOf(calls[i].key);
            if (!slots[at]) {
                slots[at] = calls[i].key;
                owners[at] = mine;
            } else if (before(mine, owners[at])) {
                owners[at] = mine;
            }
        }
    }
    // Where no call is held twice (most cold scans), each is its own owner: nothing to look up.
    auto owns = [&](const LedgerCall& c, uint32_t fi, uint32_t si, uint32_t i) {
        if (!c.key || !shared) return true;
        const Owner& o = owners[slotOf(c.key)];
        return o.file == fi && o.session == si && o.index == i;
    };
    for (uint32_t fi = 0; fi < files.size(); ++fi) {
        const size_t count = files[fi]->summaries.get().size();
        for (uint32_t si = 0; si < count; ++si) {
            const SessionSummary& seen = files[fi]->summaries.get()[si];
            if (!seen.calls) continue;
            bool moved = false;
            for (uint32_t i = 0; i < seen.calls->size() && !moved; ++i) {
                const LedgerCall& c = seen.calls->calls()[i];
                moved = owns(c, fi, si, i) != c.counted;
            }
            if (!moved) continue;
            SessionSummary& s = files[fi]->summaries.edit()[si];
            std::vector<LedgerCall>& calls = s.calls->edit();
            for (uint32_t i = 0; i < calls.size(); ++i) {
                const bool owned = owns(calls[i], fi, si, i);
                if (owned == calls[i].counted) continue;
                calls[i].counted = owned;
                apply(s, calls[i], owned);
            }
            if (revise) revise(s);
        }
    }
}

void CallLedger::take(SessionSummary& into, const SessionSummary& from) {
    if (!from.calls || from.calls->empty()) return;
    std::unordered_set<uint64_t> held;
    if (into.calls)
        for (const LedgerCall& c : into.calls->calls()) held.insert(c.key);
    for (const LedgerCall& c : from.calls->calls()) {
        if (!c.key || !c.counted || !held.insert(c.key).second) continue;
        if (!into.calls) into.calls.emplace();
        into.calls->edit().push_back(c);
        apply(into, c, true);
    }
}

namespace {

// Whether `now` holds the calls `before` held, session by session and in the same order, each with
// what decides its owner (key, time, copy mark): then every owner is the one found before.
bool sameCalls(const std::vector<SessionSummary>& now, const std::vector<SessionSummary>& before) {
    if (now.size() != before.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i].calls.has_value() != before[i].calls.has_value()) return false;
        if (!now[i].calls) continue;
        const std::vector<LedgerCall>& a = now[i].calls->calls();
        const std::vector<LedgerCall>& b = before[i].calls->calls();
        if (a.size() != b.size()) return false;
        for (size_t j = 0; j < a.size(); ++j)
            if (a[j].key != b[j].key || a[j].copy != b[j].copy ||
                !(a[j].at == b[j].at || (std::isnan(a[j].at) && std::isnan(b[j].at))))
                return false;
    }
    return true;
}

}  // namespace

void CallLedger::settleScan(std::vector<CachedSource>& sources, const std::map<std::string, CachedSource>& cache,
                            const PathOrder& order, const Revise& revise) {
    std::vector<CachedSource*> group;
    std::vector<bool> joined(sources.size(), false);
    auto join = [&](size_t i) {
        if (joined[i]) return;
        joined[i] = true;
        group.push_back(&sources[i]);
    };
    // The cached copies of the sources read again, and the sources gone: calls they held may now
    // belong to another copy.
    std::vector<std::pair<size_t, const CachedSource*>> readAgain;
    std::vector<const CachedSource*> gone;
    bool added = false;
    // The sources walked beside the cache, both in key order (the scanner gives the reused ones in
    // that order already, then the few it read, which are put in their places): a rescan of
    // thousands of logs looks none of them up. A source whose key came twice counts as new, which
    // only settles it again.
    const std::vector<size_t> sorted = inKeyOrder(sources);
    auto was = cache.begin();
    for (size_t i : sorted) {
        const CachedSource& source = sources[i];
        int c = 1;
        for (; was != cache.end() && (c = was->first.compare(source.key)) < 0; ++was) gone.push_back(&was->second);
        if (was != cache.end() && c == 0) {
            if (!source.summaries.sharesWith(was->second.summaries)) {
                join(i);
                readAgain.emplace_back(i, &was->second);
            }
            ++was;
        } else {
            join(i);  // new
            added = true;
        }
    }
    for (; was != cache.end(); ++was) gone.push_back(&was->second);
    if (group.empty() && gone.empty()) return;

    // Logs read again that hold the calls they held (a line appended that is no call, such as a
    // prompt or a tool's result), with none new or gone: every owner is as before, so each keeps
    // the counted calls it had, and no other log is looked at.
    const bool owned = !added && gone.empty() && std::all_of(readAgain.begin(), readAgain.end(), [&](const auto& r) {
        return sameCalls(sources[r.first].summaries.get(), r.second->summaries.get());
    });
    if (owned) {
        for (const auto& [i, before] : readAgain) {
            const std::vector<SessionSummary>& then = before->summaries.get();
            for (size_t si = 0; si < then.size(); ++si) {
                if (!then[si].calls) continue;
                const std::vector<LedgerCall>& old = then[si].calls->calls();
                const std::vector<LedgerCall>& now = sources[i].summaries.get()[si].calls->calls();
                bool moved = false;
                for (size_t j = 0; j < old.size() && !moved; ++j) moved = old[j].counted != now[j].counted;
                if (!moved) continue;
                SessionSummary& s = sources[i].summaries.edit()[si];
                std::vector<LedgerCall>& calls = s.calls->edit();
                for (size_t j = 0; j < calls.size(); ++j) {
                    if (calls[j].counted == old[j].counted) continue;
                    calls[j].counted = old[j].counted;
                    apply(s, calls[j], calls[j].counted);
                }
                if (revise) revise(s);
            }
        }
        return;
    }

    // The keys of the calls that may change owner, only when some source is left to join (never in
    // a cold scan, where every source joins).
    if (group.size() < sources.size()) {
        std::unordered_set<uint64_t> keys;
        auto keysOf = [&](const CachedSource& source) {
            for (const SessionSummary& s : source.summaries.get())
                if (s.calls)
                    for (const LedgerCall& c : s.calls->calls())
                        if (c.key) keys.insert(c.key);
        };
        for (const CachedSource* s : group) keysOf(*s);
        for (const auto& r : readAgain) keysOf(*r.second);
        for (const CachedSource* s : gone) keysOf(*s);
        // Each round takes in the sources holding one of the keys so far, with their own keys.
        for (size_t known = 0; keys.size() != known && group.size() < sources.size();) {
            known = keys.size();
            const size_t before = group.size();
            for (size_t i = 0; i < sources.size(); ++i) {
                if (joined[i]) continue;
                const std::vector<SessionSummary>& sessions = sources[i].summaries.get();
                const bool shares = std::any_of(sessions.begin(), sessions.end(), [&](const SessionSummary& s) {
                    return s.calls && std::any_of(s.calls->calls().begin(), s.calls->calls().end(),
                                                  [&](const LedgerCall& c) { return c.key && keys.count(c.key); });
                });
                if (shares) join(i);
            }
            for (size_t g = before; g < group.size(); ++g) keysOf(*group[g]);
        }
    }
    // The settling compares the files by path and place, not by the order they joined in.
    std::sort(group.begin(), group.end());
    if (!group.empty()) settle(group, order, revise);
}

void CallLedger::fields(Archive& ar) {
    if (!ar.reading()) {
        // Calls never unpacked are written as they were read.
        const std::optional<std::string_view> kept = calls_ ? calls_->packed() : std::nullopt;
        CodedData packed{kept ? std::string(*kept) : calls_ ? calls_->written() : pack(none())};
        ar("packed", packed);
        std::optional<double> besides = premiumBesides_;
        ar("premiumBesides", besides);
        return;
    }
    SharedText packed;  // in the index's file when read from it
    ar("packed", packed);
    std::optional<double> besides;
    ar("premiumBesides", besides);
    premiumBesides_ = besides && std::isfinite(*besides) ? besides : std::nullopt;
    if (!packed.get().starts_with(kMagic)) throw CodingError("not a call ledger");
    calls_ = std::make_shared<Entries>(std::move(packed));
}

}  // namespace ludrel

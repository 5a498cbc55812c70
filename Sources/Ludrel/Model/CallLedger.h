#pragma once
// The model calls a session's usage counts, one entry a call, for agents whose files repeat calls
// that another of their files holds: a resumed session's file repeats turns of its parent, a
// sub-agent's file repeats messages of the session it belongs to. A call is known by a key (a hash
// of the agent's own identity of the call); a call without one is the file's own and is never
// matched with another.
//
// The reader's scan settles the ledgers of every file that may share calls (settle): each call
// counts in the one file that owns it, and every other copy is taken out of its session's usage
// (buckets, totals, requests and its model's count of requests; the session's replies, the models it
// lists and its transcript stay what its file holds). The owner depends on the files' contents alone, so the result is the same whatever order
// the files are found, read or appended in: a call the file holds as its own before one it marks as
// copied from another session, then the copy with the earliest record time (an untimed copy after
// every timed one), then the one in the file whose path sorts first (PathOrder), then the first
// within that file. Settling is idempotent: each entry remembers whether its session's usage holds it now,
// so a session settled before and reused unread is only changed where ownership moved.
//
// The ledger travels inside the session summary, so the index keeps it with the session (also
// after the reader's resume record is dropped). Stored under "packed" as one data value: a names
// table and fixed-width keys with variable-length counts, about 20 bytes a call (8 more with a
// recorded cost). The entries are
// shared between copies of the summary; an edit copies them.
//
// A ledger read from the index stays packed, in the index's mapped file, until its calls are first
// asked for: a rescan that finds a project's logs unchanged settles nothing, and unpacking every
// session's ledger was an eighth of the index's load. Unpacking then is thread-safe (once, whichever
// copy asks first). Packed bytes without the ledger's mark do not read at all; should the rest of
// them turn out not to unpack, which the index's checksums leave to a fault of the program's own,
// the ledger reads as holding no calls.

#include <cmath>
#include <cstdint>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SharedText.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/Interned.h"

namespace ludrel {

struct CachedSource;
struct SessionSummary;

struct LedgerCall {
    // 0: the file's own call, matched with no other.
    uint64_t key = 0;
    // The call's first record time in its file, seconds since 1970; NaN when untimed.
    double at = std::numeric_limits<double>::quiet_NaN();
    // The model its usage counts under ("unknown" when the record named none).
    Interned model;
    TokenUsage tokens;
    // The cost the agent recorded for the call, which its session's recorded cost holds.
    std::optional<double> cost;
    // What the agent billed for the call in its plan's requests (Copilot's premium requests); 0 for
    // none. The ledger's premium() follows it as the call moves.
    double premium = 0;
    // Whether the file marks the call as copied from another session's file: it counts here only
    // where no file holds it as its own.
    bool copy = false;
    // Whether the session's usage holds the call now.
    bool counted = true;

    bool operator==(const LedgerCall& o) const {
        return key == o.key && (at == o.at || (std::isnan(at) && std::isnan(o.at))) && model == o.model &&
               tokens == o.tokens && cost == o.cost && premium == o.premium && copy == o.copy && counted == o.counted;
    }
};

class CallLedger {
public:
    // The key of a call known by `identity`: never 0.
    static uint64_t keyOf(std::string_view identity);

    const std::vector<LedgerCall>& calls() const { return calls_ ? calls_->calls() : none(); }
    size_t size() const { return calls().size(); }
    bool empty() const { return size() == 0; }

    // One more counted call.
    void add(uint64_t key, std::optional<double> at, std::string_view model, const TokenUsage& tokens,
             std::optional<double> cost = std::nullopt, bool copy = false, double premium = 0);
    // The premium requests of the session: those billed for its usage outside the calls (set by the
    // reader), and those of the calls counted here.
    double premium() const;
    void setPremiumBesides(double premium) { premiumBesides_ = premium; }
    // Whether the reader set the premium requests besides the calls (a ledger stored before the calls
    // kept theirs has not), told without unpacking the calls.
    bool knowsPremium() const { return premiumBesides_.has_value(); }
    // The entry of the newest call with `key` among the last `within` entries, for revising it; none
    // when there is none there (or key is 0).
    LedgerCall* recent(uint64_t key, size_t within);

    // The part of a file's path that orders copies of equal time (the path itself by default): an
    // agent whose copies lie in folders of their own orders them by their place in the folder.
    using PathOrder = std::function<std::string_view(std::string_view path)>;
    // Called on a session whose usage the settling changed, after the change: a reader that shows a
    // figure of its own made from the calls (Copilot's premium requests) writes it again.
    using Revise = std::function<void(SessionSummary& session)>;

    // Settles the ledgers of the sessions of `files` (a source's key is its file's path): see above.
    // A source is edited only where a session's usage changes. Summaries without a ledger take no
    // part.
    static void settle(std::span<CachedSource* const> files, const PathOrder& order = {}, const Revise& revise = {});
    // Adds to `into` each call counted in `from` that `into`'s ledger does not hold (by key: a call
    // without one is only its own file's), to its usage and its ledger: another copy of the same
    // session holds calls this one lacks.
    static void take(SessionSummary& into, const SessionSummary& from);
    // Settles what a scan changed: the sources read again or gone since `cache`, with every source
    // that holds a call one of them holds or held, and so on until no more join. The sources left
    // out share no call with a changed one, so the ownership they were settled with still holds;
    // the ledgers of the others are walked only for the changed sources' keys, and a cold scan
    // settles everything in one pass.
    static void settleScan(std::vector<CachedSource>& sources, const std::map<std::string, CachedSource>& cache,
                           const PathOrder& order = {}, const Revise& revise = {});

    // Whether the two hold the very same calls (not merely equal ones): a reader's resume record and
    // the session it gave share them until either changes.
    bool sharesCallsWith(const CallLedger& o) const { return calls_ == o.calls_ && premiumBesides_ == o.premiumBesides_; }
    // Lets go of the room the calls do not fill (a ledger grows by doubling as a log is read): for
    // the ledger a session keeps through the scan. Every copy sharing the calls sees the change, so
    // only where no other thread reads one (a read's builder and the session it just gave).
    void trim();
    // This ledger with every call counted, as the reader built it before any settling took copies
    // out; shares the calls when they are all counted already.
    CallLedger allCounted() const;

    bool operator==(const CallLedger& o) const {
        return premiumBesides_ == o.premiumBesides_ && (calls_ == o.calls_ || calls() == o.calls());
    }
    void fields(Archive& ar);

    // Whether the calls are still packed, not yet read (for the tests).
    bool isPacked() const { return calls_ && !calls_->unpacked(); }

private:
    // The calls, or the packed bytes they are unpacked from when first read.
    class Entries {
    public:
        explicit Entries(std::vector<LedgerCall> calls) : calls_(std::move(calls)) { std::call_once(once_, [] {}); }
        explicit Entries(SharedText packed) : packed_(std::move(packed)) {}
        const std::vector<LedgerCall>& calls() const;
        // Only by the one ledger that holds the entries (CallLedger::edit copies shared ones), so
        // no other thread writes them meanwhile.
        std::vector<LedgerCall>& edit() {
            std::vector<LedgerCall>& calls = const_cast<std::vector<LedgerCall>&>(this->calls());
            written_.reset();
            return calls;
        }
        bool unpacked() const { return !packed_.has_value() || done_.load(std::memory_order_acquire); }
        // The packed bytes while the calls are not unpacked; none once they are.
        std::optional<std::string_view> packed() const {
            if (unpacked()) return std::nullopt;
            return packed_->get();
        }
        // The calls packed as they are stored. Made once until the calls are edited: a reader's
        // resume record and its session hold one ledger, and the index writes both.
        std::string written() const;

    private:
        mutable std::once_flag once_;
        mutable std::atomic<bool> done_{false};
        mutable std::vector<LedgerCall> calls_;
        std::optional<SharedText> packed_;
        mutable std::mutex packing_;
        mutable std::optional<std::string> written_;
    };

    static const std::vector<LedgerCall>& none();
    std::vector<LedgerCall>& edit();

    std::shared_ptr<Entries> calls_;
    std::optional<double> premiumBesides_;
};

}  // namespace ludrel

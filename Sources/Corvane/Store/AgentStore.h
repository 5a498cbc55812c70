#pragma once
// One installed agent's sessions as the screens see them, with what is derived from them: per-session
// data (project root, cost), the agent's figures, the choices of the dashboard's project
// and source filters, and the live state of each session.
//
// A new list arrives in two steps so the costly work stays off the main thread: `prepare` is pure and
// runs on a worker; `apply` installs its result on the main thread, only when the list's signature
// differs from the one applied last. Every property notifies its signal only on a real change.
//
// The summaries are shared with the session index, never copied. What `apply` installed stays
// immutable and is shared with the preparation of the next list, which takes over the hash and the
// derived data of every summary that is the very same object as before: a session whose source
// was not read again costs a pointer comparison.
//
// At start-up the cached list is prepared twice: `prepareFirstScreen` makes what the first screen
// shows (the whole list in order, the counts, the project roots and sources, the costs of the first
// rows) without hashing a summary, and the full `prepare` follows once it is on screen. A list made
// that way is marked incomplete: the next preparation takes nothing over from it, and its signature
// never equals the one of a full preparation, so the full list always replaces it.

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Ludrel/Model/SessionList.h"

namespace ludrel {
class PricingTable;
}

namespace corvane {

// A session as the screens hold it: shared with the store's list, never copied.
using ludrel::SessionRef;

struct SessionMeta {
    std::optional<std::string> projectRoot;
    std::optional<double> cost;
    bool costEstimated = true;
    bool costPartial = false;

    bool operator==(const SessionMeta&) const = default;
};

struct AgentStats {
    int64_t interactive = 0;
    int64_t named = 0;
    int64_t projects = 0;
    int64_t programmatic = 0;
    int64_t programmaticNamed = 0;
    int64_t projectsAll = 0;
    int64_t activeAllMs = 0;
    ludrel::TokenUsage tokensAll;
    double cost = 0;
    int64_t active24Ms = 0;
    ludrel::TokenUsage tokens24;
    ludrel::TokenUsage tokens7;

    bool operator==(const AgentStats&) const = default;
};

class AgentStore final : public QObject {
    Q_OBJECT
public:
    using MetaMap = std::unordered_map<std::string, SessionMeta>;
    using LiveMap = std::map<std::string, ludrel::LiveState>;

    struct Prepared {
        uint64_t signature = 0;
        ludrel::SessionList sessions;
        std::unordered_map<std::string, size_t> indexByID;
        MetaMap meta;
        // The full hash of each summary, by position in `sessions`.
        std::vector<uint64_t> hashes;
        // The generation of the prices the costs in `meta` were made from.
        uint64_t pricingGeneration = 0;
        std::vector<std::string> projectRoots;
        std::vector<std::string> projectRootsAll;
        std::vector<std::string> sources;
        std::set<std::string> programmaticSources;
        AgentStats stats;
        // False for the first screen's list: no hashes, costs (in `meta` and `stats.cost`) only for
        // the first rows.
        bool complete = true;
    };

    struct Windows {
        ludrel::TokenUsage t24;
        ludrel::TokenUsage t7;
        int64_t a24 = 0;
    };

    // What `prepare` leaves out and where it looks for the application's own folders.
    struct PrepareOptions {
        std::vector<std::string> ownFolders;
        // Ids shown as removed in a scripted screenshot run, with the time it counts from.
        std::set<std::string> removedSample;
        double now = 0;
        // The prices costs are made from; none: no session is priced.
        const ludrel::PricingTable* pricing = nullptr;
    };

    // `pricing` (none: no costs) must outlive the store and every preparation it hands out.
    explicit AgentStore(ludrel::AgentID id, const ludrel::PricingTable* pricing = nullptr, QObject* parent = nullptr);

    ludrel::AgentID id() const { return id_; }
    const ludrel::SessionList& sessions() const { return listed_->sessions; }
    // The session at `index` of `sessions()`, shared: a screen may keep it, without a copy, after
    // the store took a newer list.
    const ludrel::SessionRef& shared(size_t index) const { return listed_->sessions.ref(index); }
    int64_t version() const { return version_; }
    const MetaMap& meta() const { return listed_->meta; }
    // `meta()`, shared the same way.
    std::shared_ptr<const MetaMap> sharedMeta() const { return {listed_, &listed_->meta}; }
    const AgentStats& stats() const { return stats_; }
    const std::vector<std::string>& projectRoots() const { return listed_->projectRoots; }
    const std::vector<std::string>& sources() const { return listed_->sources; }
    const std::vector<std::string>& projectRootsAll() const { return listed_->projectRootsAll; }
    const std::set<std::string>& programmaticSources() const { return listed_->programmaticSources; }
    const LiveMap& live() const { return live_; }
    int64_t workingCount() const { return workingCount_; }
    uint64_t workingSignature() const { return workingSignature_; }
    // What was applied last (an empty list before the first), for the next preparation to build on.
    std::shared_ptr<const Prepared> listed() const { return listed_; }
    // None until a list was applied.
    std::optional<uint64_t> lastSignature() const { return lastSignature_; }

    // The session with that id, or none.
    const ludrel::SessionSummary* session(const std::string& id) const;
    // The same, shared.
    ludrel::SessionRef sharedSession(const std::string& id) const;

    // `previous` (none: a first list) is what was applied before: its hashes and derived data are
    // taken over for the summaries it shares with `sessions`.
    static Prepared prepare(ludrel::SessionList sessions, const Prepared* previous, const PrepareOptions& options);
    // The list as the first screen needs it, cheaply: everything `prepare` makes except the hashes
    // and the costs of the sessions after the first `pricedRows`. Marked incomplete.
    static Prepared prepareFirstScreen(ludrel::SessionList sessions, const PrepareOptions& options, size_t pricedRows);
    // Rows a first screen shows at most, with room to scroll a little: a tall window's list or grid.
    static constexpr size_t firstScreenRows = 120;
    // The options of the running application (its own folders, this store's prices, the removed sample).
    PrepareOptions options(double now) const;
    // Sessions a scripted run shows as removed: every later preparation of `options` marks them, for
    // the rest of the process. Only ever grows; the caller publishes the list again to show them.
    void addRemovedSample(const std::set<std::string>& ids) { removedSample_.insert(ids.begin(), ids.end()); }

    // Installs a prepared value unless its signature equals the last one applied.
    bool apply(Prepared prepared, double now);
    void refreshWindows(double now);
    void setLive(const LiveMap& live);
    // Changes one session and re-prepares the list at once; nothing when the id is not listed.
    void patch(const std::string& id, const std::function<void(ludrel::SessionSummary&)>& change, double now);
    void remove(const std::set<std::string>& ids, double now);

    // Every field a screen shows goes into both hashes, and the fingerprint also carries the price
    // table's generation, so a changed branch, source or price reaches the store and the costs.
    static uint64_t fingerprint(const ludrel::SessionSummary& s, uint64_t pricingGeneration);
    static uint64_t signature(const ludrel::SessionList& list, uint64_t pricingGeneration);
    static Windows windows(const ludrel::SessionList& list, double now);

Q_SIGNALS:
    void sessionsChanged();
    void versionChanged();
    void metaChanged();
    void statsChanged();
    void projectRootsChanged();
    void sourcesChanged();
    void projectRootsAllChanged();
    void programmaticSourcesChanged();
    void liveChanged();
    void workingCountChanged();
    void workingSignatureChanged();

private:
    static Prepared prepareList(ludrel::SessionList sessions, const Prepared* previous, const PrepareOptions& options,
                                std::optional<size_t> pricedRows);

    ludrel::AgentID id_;
    const ludrel::PricingTable* pricing_;
    // Never none; immutable once applied.
    std::shared_ptr<const Prepared> listed_;
    int64_t version_ = 0;
    AgentStats stats_;
    LiveMap live_;
    int64_t workingCount_ = 0;
    uint64_t workingSignature_ = 0;
    std::optional<uint64_t> lastSignature_;
    std::set<std::string> removedSample_;
};

}  // namespace corvane

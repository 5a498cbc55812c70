#pragma once
// One installed agent's sessions as the screens see them, with what is derived from them: per-session
// data (project root, cost), the agent's figures, the choices of the dashboard's project
// and source filters, and the live state of each session.
//
// A new list arrives in two steps so the costly work stays off the main thread: `prepare` is pure and
// runs on a worker; `apply` installs its result on the main thread, only when the list's signature
// differs from the one applied last. Every property notifies its signal only on a real change.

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

namespace ludrel {
class PricingTable;
}

namespace corvane {

// A session as the screens hold it: shared with the store's list, never copied.
using SessionRef = std::shared_ptr<const ludrel::SessionSummary>;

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
    using FingerprintMap = std::unordered_map<std::string, uint64_t>;
    using LiveMap = std::map<std::string, ludrel::LiveState>;

    struct Prepared {
        uint64_t signature = 0;
        std::vector<ludrel::SessionSummary> sessions;
        std::unordered_map<std::string, size_t> indexByID;
        MetaMap meta;
        FingerprintMap fingerprints;
        std::vector<std::string> projectRoots;
        std::vector<std::string> projectRootsAll;
        std::vector<std::string> sources;
        std::set<std::string> programmaticSources;
        AgentStats stats;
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
    const std::vector<ludrel::SessionSummary>& sessions() const { return *sessions_; }
    // The session at `index` of `sessions()`, shared with its list: a screen may keep it, without a
    // copy, after the store took a newer list.
    std::shared_ptr<const ludrel::SessionSummary> shared(size_t index) const {
        return {sessions_, &(*sessions_)[index]};
    }
    int64_t version() const { return version_; }
    const MetaMap& meta() const { return *meta_; }
    // `meta()`, shared the same way.
    const std::shared_ptr<const MetaMap>& sharedMeta() const { return meta_; }
    const AgentStats& stats() const { return stats_; }
    const std::vector<std::string>& projectRoots() const { return projectRoots_; }
    const std::vector<std::string>& sources() const { return sources_; }
    const std::vector<std::string>& projectRootsAll() const { return projectRootsAll_; }
    const std::set<std::string>& programmaticSources() const { return programmaticSources_; }
    const LiveMap& live() const { return live_; }
    int64_t workingCount() const { return workingCount_; }
    uint64_t workingSignature() const { return workingSignature_; }
    const FingerprintMap& metaFingerprints() const { return metaFingerprints_; }
    // None until a list was applied.
    std::optional<uint64_t> lastSignature() const { return lastSignature_; }

    // The session with that id, or none.
    const ludrel::SessionSummary* session(const std::string& id) const;

    static Prepared prepare(std::vector<ludrel::SessionSummary> sessions, const MetaMap& previousMeta,
                            const FingerprintMap& previousFingerprints, const PrepareOptions& options);
    // The options of the running application (its own folders, this store's prices).
    PrepareOptions options(double now) const;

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
    static uint64_t signature(const std::vector<ludrel::SessionSummary>& list, uint64_t pricingGeneration);
    static Windows windows(const std::vector<ludrel::SessionSummary>& list, double now);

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
    ludrel::AgentID id_;
    const ludrel::PricingTable* pricing_;
    std::shared_ptr<const std::vector<ludrel::SessionSummary>> sessions_ =
        std::make_shared<const std::vector<ludrel::SessionSummary>>();
    int64_t version_ = 0;
    std::shared_ptr<const MetaMap> meta_ = std::make_shared<const MetaMap>();
    AgentStats stats_;
    std::vector<std::string> projectRoots_;
    std::vector<std::string> sources_;
    std::vector<std::string> projectRootsAll_;
    std::set<std::string> programmaticSources_;
    LiveMap live_;
    int64_t workingCount_ = 0;
    uint64_t workingSignature_ = 0;
    std::unordered_map<std::string, size_t> indexByID_;
    std::optional<uint64_t> lastSignature_;
    FingerprintMap metaFingerprints_;
};

}  // namespace corvane

#pragma once
// One agent's dashboard: what the user chose on the screen that lists the agent's sessions (search,
// filters, sort, layout, selection, the stack of screens on top) and the list it shows, computed from
// the agent's store by `recompute`, which returns at once when nothing it depends on changed.

#include <QObject>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/CoreModel.h"

namespace corvane {

class Preferences;

enum class SessionSort { lastActivity, oldest, duration, prompts, tokens, cost, named, project };
inline constexpr std::array<SessionSort, 8> allSessionSorts{SessionSort::lastActivity, SessionSort::oldest,
                                                            SessionSort::duration,     SessionSort::prompts,
                                                            SessionSort::tokens,       SessionSort::cost,
                                                            SessionSort::named,        SessionSort::project};
// The label the sort menu shows, e.g. "Last activity".
std::string_view rawValue(SessionSort sort);
std::optional<SessionSort> sessionSortFromRaw(std::string_view raw);

enum class DashboardLayout { grid, list };
std::string_view rawValue(DashboardLayout layout);
std::optional<DashboardLayout> dashboardLayoutFromRaw(std::string_view raw);

class DashboardState final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        int64_t version = 0;
        std::string search;
        std::optional<std::string> project;
        std::optional<std::string> source;
        std::optional<std::string> account;
        SessionSort sort = SessionSort::lastActivity;
        bool namedOnly = false;
        std::optional<std::set<std::string>> favorites;
        bool includeProgrammatic = false;
        uint64_t working = 0;

        bool operator==(const Inputs&) const = default;
        uint64_t hash() const;
    };

    // Everything one display pass of the dashboard shows; the dashboard screen fills it.
    struct Snapshot {
        AgentStats stats;
        int64_t working = 0;
        std::vector<SessionRef> visible;
        int64_t total = 0;
        std::shared_ptr<const AgentStore::MetaMap> meta = std::make_shared<const AgentStore::MetaMap>();
        AgentStore::LiveMap live;
        std::map<std::string, int> subagents;
        double now = 0;
        bool showCost = true;
        std::vector<std::string> projects;
        std::vector<std::string> sources;
        std::set<std::string> programmaticSources;
        std::set<std::string> favorites;
        bool hasFavorites = false;
        std::vector<std::string> accounts;  // account ids, when the agent has two or more
        std::optional<std::string> note;
        Inputs inputs;
        bool storeEmpty = true;
        bool indexing = false;
        // While indexing: files read of those found so far, when the reader counts them.
        std::optional<ludrel::ScanProgress::Count> progress;
    };

    explicit DashboardState(Preferences& prefs, QObject* parent = nullptr);

    const std::string& search() const { return search_; }
    const std::optional<std::string>& project() const { return project_; }
    const std::optional<std::string>& source() const { return source_; }
    const std::optional<std::string>& account() const { return account_; }
    SessionSort sort() const { return sort_; }
    bool namedOnly() const { return namedOnly_; }
    bool favoritesOnly() const { return favoritesOnly_; }
    bool includeProgrammatic() const { return includeProgrammatic_; }
    DashboardLayout layout() const { return layout_; }
    bool selecting() const { return selecting_; }
    const std::set<std::string>& selected() const { return selected_; }
    const std::vector<std::string>& path() const { return path_; }
    const std::vector<SessionRef>& visible() const { return visible_; }
    int64_t total() const { return total_; }
    std::optional<uint64_t> lastKey() const { return lastKey_; }
    const std::optional<Snapshot>& frozen() const { return frozen_; }

    void setSearch(const std::string& v);
    void setProject(const std::optional<std::string>& v);
    void setSource(const std::optional<std::string>& v);
    void setAccount(const std::optional<std::string>& v);
    void setSort(SessionSort v);
    void setNamedOnly(bool v);
    void setFavoritesOnly(bool v);
    void setIncludeProgrammaticFlag(bool v);
    void setLayout(DashboardLayout v);
    void setSelecting(bool v);
    void setSelected(const std::set<std::string>& v);
    void setPath(const std::vector<std::string>& v);
    void setVisible(std::vector<SessionRef> v);
    void setTotal(int64_t v);
    void setFrozen(std::optional<Snapshot> s) { frozen_ = std::move(s); }

    Inputs inputs(const AgentStore& store) const;
    void recompute(const AgentStore& store);
    void toggleSelectAll();
    void setIncludeProgrammatic(bool on, const AgentStore& store);
    void pickSource(const std::optional<std::string>& source, const AgentStore& store);

Q_SIGNALS:
    void searchChanged();
    void projectChanged();
    void sourceChanged();
    void accountChanged();
    void sortChanged();
    void namedOnlyChanged();
    void favoritesOnlyChanged();
    void includeProgrammaticChanged();
    void layoutChanged();
    void selectingChanged();
    void selectedChanged();
    void pathChanged();
    void visibleChanged();
    void totalChanged();

private:
    void recomputeNow(const AgentStore& store);
    // The positions in the store's list of the sessions the filters keep, in the list's order, and in
    // `total` how many there are before the filters narrow them: all but the empty ones and, unless
    // included, the programmatic ones.
    std::vector<size_t> keptRows(const AgentStore& store, const Inputs& in, int64_t& total) const;
    // Puts the kept positions in the chosen sort's order; equal ones keep theirs.
    void sortRows(std::vector<size_t>& kept, const AgentStore& store, const Inputs& in) const;

    Preferences& prefs_;
    std::string search_;
    std::optional<std::string> project_;
    std::optional<std::string> source_;
    std::optional<std::string> account_;
    SessionSort sort_ = SessionSort::lastActivity;
    bool namedOnly_ = false;
    bool favoritesOnly_ = false;
    bool includeProgrammatic_ = false;
    DashboardLayout layout_ = DashboardLayout::grid;
    bool selecting_ = false;
    std::set<std::string> selected_;
    std::vector<std::string> path_;
    std::vector<SessionRef> visible_;
    int64_t total_ = 0;
    std::optional<uint64_t> lastKey_;
    std::optional<Snapshot> frozen_;
};

}  // namespace corvane

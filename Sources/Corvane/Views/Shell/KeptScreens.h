#pragma once
// The screens of the most recent sidebar selections, kept alive so that going back is instant.
//
// `KeptScreensModel` is the bookkeeping (which screens are kept, their use stamps and since when each
// is hidden): least-recently-used eviction beyond the limit, screens built ahead with stamp 0, a trim of
// screens hidden for 15 minutes and a trim of every hidden screen on memory pressure. `KeptScreens` is
// the widget: a stack of screen widgets where only the selection is shown (and sized: a hidden screen
// keeps its last geometry, so resizing the window lays out only the one on view) and active.

#include <QWidget>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Corvane/Store/Navigation.h"

class QTimer;

namespace corvane {

class ScreenActivity;

// The activity of the kept screen of a sidebar selection.
ScreenActivity& screenActivity(const SidebarItem& item);

class KeptScreensModel {
public:
    // `now`: seconds of a monotonic clock.
    KeptScreensModel(int limit, std::function<double()> now);

    // The selection became `item`: stamp it, admit it, evict beyond the limit, switch activities
    // (through `setActive`), and start the hidden time of the others. Returns the evicted items.
    std::vector<SidebarItem> touch(const SidebarItem& item);
    // Drops the screens other than `selection` hidden at least `seconds` ago; returns them.
    std::vector<SidebarItem> trim(double seconds, const SidebarItem& selection);
    // Builds a screen ahead (stamp 0, hidden from now); false when kept already or the limit is reached.
    bool admitAhead(const SidebarItem& item);

    const std::vector<SidebarItem>& kept() const { return kept_; }
    int clock() const { return clock_; }
    int stamp(const SidebarItem& item) const;
    std::optional<double> hiddenAt(const SidebarItem& item) const;
    bool contains(const SidebarItem& item) const;
    int limit() const { return limit_; }

    // Called with (item, active) for every kept screen whose activity must change.
    std::function<void(const SidebarItem&, bool)> setActive;

private:
    void forget(const SidebarItem& item);
    int limit_;
    std::function<double()> now_;
    std::vector<SidebarItem> kept_;
    std::unordered_map<SidebarItem, int> lastUsed_;
    std::unordered_map<SidebarItem, double> hiddenAt_;
    int clock_ = 0;
};

// Memory pressure: one process-wide signal; the watcher polls the kernel's pressure information.
class KeptScreensTrim final : public QObject {
    Q_OBJECT
public:
    static KeptScreensTrim& shared();
    // Starts watching once; later calls do nothing.
    static void install();
    static bool installed();
    // Posts the trim (also what the watcher does when memory runs short).
    void post() { Q_EMIT trimKeptScreens(); }
    // True when a /proc/pressure/memory text says memory is short (some avg10 above 10 %), or a
    // /proc/meminfo text shows less than 5 % available.
    static bool underPressure(const QString& pressure, const QString& meminfo);

Q_SIGNALS:
    void trimKeptScreens();

private:
    KeptScreensTrim() = default;
    QTimer* poll_ = nullptr;
};

class KeptScreens final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const SidebarItem&)>;
    KeptScreens(int limit, Builder content, QWidget* parent = nullptr);

    void setSelection(const SidebarItem& item);
    const SidebarItem& selection() const { return selection_; }
    // Screens to build ahead of time (2.5 s later, one every 0.45 s); a new list restarts the run.
    void setPrewarm(std::vector<SidebarItem> items);
    // Width every shown screen gets (none: all of it).
    void setScreenWidth(std::optional<int> width);

    QWidget* screen(const SidebarItem& item) const;
    KeptScreensModel& model() { return model_; }
    // Runs the 15-minute trim now (the periodic timer calls it every 60 s).
    void trimStale();
    void trimAllHidden();

    static constexpr double staleAfter = 900;

Q_SIGNALS:
    void screenShown(const SidebarItem& item, QWidget* screen);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* ensureScreen(const SidebarItem& item, bool shown);
    void drop(const std::vector<SidebarItem>& items);
    void layoutShown();
    void prewarmNext();

    Builder content_;
    KeptScreensModel model_;
    SidebarItem selection_;
    bool touched_ = false;
    std::unordered_map<SidebarItem, QWidget*> screens_;
    std::optional<int> width_;
    std::vector<SidebarItem> prewarm_;
    size_t prewarmNext_ = 0;
    QTimer* prewarmTimer_;
    QTimer* trimTimer_;
};

}  // namespace corvane

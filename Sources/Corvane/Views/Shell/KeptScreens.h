#pragma once
// The screens of the most recent sidebar selections, kept alive so that going back is instant: a
// stack of screen widgets where only the selection is shown (and sized: a hidden screen keeps its
// last geometry, so resizing the window lays out only the one on view) and active. Which screens are
// kept is KeptScreensModel's bookkeeping; hidden screens are dropped after 15 minutes and all at once
// when KeptScreensTrim reports memory pressure.

#include <QWidget>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Corvane/Store/Navigation.h"
#include "Corvane/Views/Shell/KeptScreensModel.h"

class QTimer;

namespace corvane {

class ScreenActivity;

// The activity of the kept screen of a sidebar selection.
ScreenActivity& screenActivity(const SidebarItem& item);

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

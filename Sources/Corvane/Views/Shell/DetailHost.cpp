/*
 * Passes the navigation's selection on to the kept screens, which fill the whole widget through
 * the settled column. After the feed has detected agents, one delayed step chooses the screens to
 * build ahead and gives them to KeptScreens, whose own timer does the building.
 */
#include "Corvane/Views/Shell/DetailHost.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Backdrop.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/PaletteHost.h"
#include "Corvane/Views/Shell/RootToolbar.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SettledColumn.h"
#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

// ---- DetailHost ----

DetailHost::DetailHost(NavigationState& navigation, SessionFeed& feed, Build build, QWidget* parent)
    : QWidget(parent), navigation_(navigation), feed_(feed) {
    setObjectName("DetailHost");
    kept_ = new KeptScreens(12, std::move(build));
    column_ = new SettledColumn(kept_, 140, this);
    // Applied by hand because the signal below reports only later changes.
    kept_->setSelection(navigation_.selection());
    connect(&navigation_, &NavigationState::selectionChanged, this, [this] {
        Tooltips::dismiss();
        kept_->setSelection(navigation_.selection());
    });
    auto choose = [this] {
        if (!feed_.detected() || !prewarm_.empty()) return;
        // KeptScreens waits another 2.5 s after it gets the list, so the first screen is built
        // ahead about 4 s after detection.
        QTimer::singleShot(1500, this, [this] {
            // Several detections within the delay each start a timer. The first to fire fills the
            // list, which is never empty since it holds usage, and the rest stop here.
            if (!prewarm_.empty()) return;
            prewarm_ = prewarmChoice(feed_);
            kept_->setPrewarm(prewarm_);
        });
    };
    connect(&feed_, &SessionFeed::detectedChanged, this, choose);
    // Covers a feed that had finished detecting before this widget existed.
    choose();
}

std::vector<SidebarItem> DetailHost::prewarmChoice(const SessionFeed& feed) {
    std::vector<std::pair<ludrel::AgentID, double>> dated;
    for (ludrel::AgentID a : feed.installedAgents()) {
        // An agent whose store is not made yet has no session to date it by.
        const AgentStore* store = feed.existingStore(a);
        // Only the first session is read, so the order of the store's list matters. An agent with
        // no date gets a value below any real one and sorts last.
        const double when = store && !store->sessions().empty() && store->sessions().front().updatedAt
                                ? *store->sessions().front().updatedAt
                                : -1e300;
        dated.emplace_back(a, when);
    }
    // Stable, so agents with equal dates keep the feed's order. Agents dated 300, none, 100 and
    // 200 give usage, then those of 300, 200 and 100.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    std::vector<SidebarItem> out{SidebarItem::usage()};
    for (size_t i = 0; i < dated.size() && i < 3; ++i) out.push_back(SidebarItem::agent(dated[i].first));
    return out;
}

void DetailHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    column_->setGeometry(rect());
}

}  // namespace corvane

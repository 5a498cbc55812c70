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
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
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

DetailHost::DetailHost(AppModel& model, std::shared_ptr<const ScreenRegistry> screens, QWidget* parent)
    : QWidget(parent), model_(model), screens_(std::move(screens)) {
    setObjectName("DetailHost");
    kept_ = new KeptScreens(12, [this](const SidebarItem& item) { return screens_->build(item, model_); });
    column_ = new SettledColumn(kept_, 140, this);
    kept_->setSelection(model_.navigation().selection());
    connect(&model_.navigation(), &NavigationState::selectionChanged, this, [this] {
        Tooltips::dismiss();
        kept_->setSelection(model_.navigation().selection());
    });
    auto choose = [this] {
        if (!model_.feed().detected() || !prewarm_.empty()) return;
        QTimer::singleShot(1500, this, [this] {
            if (!prewarm_.empty()) return;
            prewarm_ = prewarmChoice(model_);
            kept_->setPrewarm(prewarm_);
        });
    };
    connect(&model_.feed(), &SessionFeed::detectedChanged, this, choose);
    choose();
}

std::vector<SidebarItem> DetailHost::prewarmChoice(AppModel& model) {
    std::vector<std::pair<ludrel::AgentID, double>> dated;
    for (ludrel::AgentID a : model.feed().installedAgents()) {
        const auto& sessions = model.feed().store(a).sessions();
        const double when = !sessions.empty() && sessions.front().updatedAt ? *sessions.front().updatedAt : -1e300;
        dated.emplace_back(a, when);
    }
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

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
#include "Corvane/Views/Components/Toaster.h"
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
#include "Corvane/Views/Shell/ScreenActivity.h"
#include "Corvane/Views/Shell/SettledColumn.h"
#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

// ---- screens ----

namespace {

Screens::Builder& screenBuilder() {
    static Screens::Builder b;
    return b;
}

QString itemTitle(const SidebarItem& item) {
    switch (item.kind) {
        case SidebarItem::Kind::overview:
            return QStringLiteral("Overview");
        case SidebarItem::Kind::usage:
            return QStringLiteral("Usage");
        case SidebarItem::Kind::settings:
            return QStringLiteral("Settings");
        case SidebarItem::Kind::agent:
            break;
    }
    if (const auto* p = ludrel::ProviderRegistry::provider(item.agentID)) {
        return QString::fromStdString(p->descriptor().name);
    }
    return QString::fromUtf8(ludrel::rawValue(item.agentID).data());
}

// The sessions of an agent as cards in the lazy grid, until the dashboard of the agent browser lands.
class SessionCards final : public LazyListDelegate {
public:
    SessionCards(AppModel& model, ludrel::AgentID agent, QWidget* owner) : model_(model), agent_(agent), owner_(owner) {}
    int count() const override { return int(model_.store(agent_).sessions().size()); }
    double measure(int, double) override { return 92; }
    void paint(QPainter& p, int index, const QRectF& rect, const State& state) override {
        const auto& sessions = model_.store(agent_).sessions();
        if (index >= int(sessions.size())) return;
        const ludrel::SessionSummary& s = sessions[size_t(index)];
        const Appearance a = appearanceOf(owner_);
        const AgentTheme& t = Themes::of(agent_);
        const QRectF card = rect.adjusted(0, 0, 0, -10);
        p.setPen(QPen(t.border.in(a), 0.7));
        p.setBrush(state.hovered ? t.elevated.in(a) : alpha(t.surface.in(a), 0.85));
        p.drawRoundedRect(card, 12, 12);
        p.setFont(Fonts::font(Metrics::Type::body, Weight::semibold));
        p.setPen(t.text.in(a));
        const QRectF inner = card.adjusted(14, 12, -14, -12);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(QString::fromStdString(s.title), Qt::ElideRight, inner.width()));
        p.setFont(Fonts::font(Metrics::Type::subheadline));
        p.setPen(t.muted.in(a));
        const QString when =
            s.updatedAt ? QDateTime::fromMSecsSinceEpoch(qint64(*s.updatedAt * 1000)).toString("d MMM yyyy, HH:mm")
                        : QString();
        p.drawText(QRectF(inner.left(), inner.top() + 24, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(QString::fromStdString(s.cwd.value_or("")), Qt::ElideMiddle,
                                                      inner.width()));
        p.drawText(QRectF(inner.left(), inner.top() + 42, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, when);
    }

private:
    AppModel& model_;
    ludrel::AgentID agent_;
    QWidget* owner_;
};

// A titled screen; for an agent, its sessions in the lazy grid.
class StandInScreen final : public QWidget {
public:
    StandInScreen(const SidebarItem& item, AppModel& model) : item_(item) {
        setObjectName(QStringLiteral("screen:") + itemTitle(item));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(28, 84, 28, 0);
        if (item.isAgent()) {
            cards_ = std::make_unique<SessionCards>(model, item.agentID, this);
            list_ = new LazyList(this);
            list_->setColumns(0);
            list_->setMinColumnWidth(260);
            list_->setColumnSpacing(12);
            list_->setEstimatedHeight(92);
            list_->setOverscan(200);
            list_->viewport()->setAutoFillBackground(false);
            list_->setDelegate(cards_.get());
            box->addWidget(list_);
            AgentStore& store = model.store(item.agentID);
            connect(&store, &AgentStore::sessionsChanged, this, [this] { list_->resetItems(); });
        } else {
            box->addStretch(1);
        }
    }
    ~StandInScreen() override {
        if (list_) list_->setDelegate(nullptr);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        const AgentTheme& t = themeOf(this);
        double x = 28;
        if (item_.isAgent()) {
            AgentGlyph::paint(p, QRectF(28, 24, 36, 36), item_.agentID, a);
            x += 48;
        }
        p.setFont(Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont));
        p.setPen(t.text.in(a));
        p.drawText(QRectF(x, 20, width() - x - 28, 44), Qt::AlignLeft | Qt::AlignVCenter, itemTitle(item_));
    }

private:
    SidebarItem item_;
    std::unique_ptr<SessionCards> cards_;
    LazyList* list_ = nullptr;
};

}  // namespace

void Screens::setBuilder(Builder builder) { screenBuilder() = std::move(builder); }

QWidget* Screens::build(const SidebarItem& item, AppModel& model) {
    QWidget* w = screenBuilder() ? screenBuilder()(item, model) : nullptr;
    if (!w) w = new StandInScreen(item, model);
    setThemeOverride(w, &selectionTheme(item));
    return w;
}

// ---- DetailHost ----

DetailHost::DetailHost(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("DetailHost");
    kept_ = new KeptScreens(12, [this](const SidebarItem& item) { return Screens::build(item, model_); });
    column_ = new SettledColumn(kept_, 140, this);
    kept_->setSelection(model_.selection());
    connect(&model_, &AppModel::selectionChanged, this, [this] {
        Tooltips::dismiss();
        kept_->setSelection(model_.selection());
    });
    auto choose = [this] {
        if (!model_.detected() || !prewarm_.empty()) return;
        QTimer::singleShot(1500, this, [this] {
            if (!prewarm_.empty()) return;
            prewarm_ = prewarmChoice(model_);
            kept_->setPrewarm(prewarm_);
        });
    };
    connect(&model_, &AppModel::detectedChanged, this, choose);
    choose();
}

std::vector<SidebarItem> DetailHost::prewarmChoice(AppModel& model) {
    std::vector<std::pair<ludrel::AgentID, double>> dated;
    for (ludrel::AgentID a : model.installedAgents()) {
        const auto& sessions = model.store(a).sessions();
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

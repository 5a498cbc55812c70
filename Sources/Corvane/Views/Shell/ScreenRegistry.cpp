#include "Corvane/Views/Shell/ScreenRegistry.h"

#include <QPainter>

#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/PublishedPagesState.h"
#include "Corvane/Store/PricingSettingsState.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Store/UsageState.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/PublishedPagesPage.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Settings/PricingSettingsView.h"
#include "Corvane/Views/Settings/SettingsView.h"
#include "Corvane/Views/Shell/ConversationScreen.h"
#include "Corvane/Views/Session/ArtifactsTab.h"
#include "Corvane/Views/Session/InsightsTab.h"
#include "Corvane/Views/Session/PromptsTab.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"
#include "Corvane/Views/Shell/RootToolbar.h"
#include "Corvane/Views/Shell/SessionWindow.h"
#include "Corvane/Views/Usage/UsageView.h"

namespace corvane {

namespace {

// A titled screen for an item no entry builds.
class StandInScreen final : public QWidget {
public:
    explicit StandInScreen(const SidebarItem& item) : title_(itemTitle(item)) {
        setObjectName(QStringLiteral("screen:") + title_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        const AgentTheme& t = themeOf(this);
        p.setFont(Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont));
        p.setPen(t.text.in(a));
        p.drawText(QRectF(28, 20, width() - 56, 44), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
};

void openSessionWindow(AppModel& model, const std::string& id);

// The screen of one session over the root state; `dashboard`: the choices of the agent's dashboard
// whose stack it is on (none in a window of its own).
std::pair<SessionScreenState*, SessionScreenView*> sessionScreen(AppModel& model, const std::string& id,
                                                                 DashboardState* dashboard) {
    const SessionScreenState::Parts parts{model.feed(), model.operations(), model.appContext()};
    auto* state = new SessionScreenState(parts, id, dashboard, [&model](const std::string& other) { openSessionWindow(model, other); });
    SessionScreenView::Tabs tabs;
    tabs.conversation = [&model](SessionScreenModel& screen) {
        return makeConversationTab(screen, model.feed(), model.appContext(), [&model](const QUrl& url) { model.open(url); });
    };
    tabs.prompts = [](SessionScreenModel& screen) { return new PromptsTab(screen); };
    tabs.artifacts = [](SessionScreenModel& screen) { return new ArtifactsTab(screen); };
    tabs.insights = [&model](SessionScreenModel& screen) { return new InsightsTab(screen, model.appContext().pricing); };
    tabs.card = [&model](SessionScreenModel& screen) {
        const AppContext& c = model.appContext();
        return new SessionSummaryCard(screen, {*c.prefs, *c.scheduler, c.summaries, c.pricing});
    };
    auto* view = new SessionScreenView(*state, std::move(tabs));
    state->setParent(view);
    QObject::connect(state, &SessionScreenState::changed, view, &SessionScreenView::refresh);
    return {state, view};
}

// A session in a window of its own, sized for reading a conversation.
void openSessionWindow(AppModel& model, const std::string& id) {
    SessionWindow::open(
        id, [&model](const std::string& sessionID) { return sessionScreen(model, sessionID, nullptr); },
        model.appContext().toaster);
}

QWidget* agentScreen(const SidebarItem& item, AppModel& model) {
    const DashboardScreenState::Parts parts{model.feed(), model.liveTracker(), model.operations(), model.menuBar(),
                                            model.appContext()};
    auto* state = new DashboardScreenState(parts, model.dashboards().of(item.agentID), item.agentID,
                                           [&model](const std::string& id) { openSessionWindow(model, id); });
    // A session pushed on the dashboard shows its screen (also while the index does not hold it); the
    // reserved element shows the published pages.
    const ludrel::AgentID agent = item.agentID;
    auto layers = [&model, agent](const std::string& top, DashboardModel&) -> QWidget* {
        if (top == "published-pages") {
            auto* pagesState = new PublishedPagesState(model.feed(), model.dashboards().of(agent), model.appContext(), agent);
            auto* page = new PublishedPagesPage(*pagesState);
            pagesState->setParent(page);
            QObject::connect(pagesState, &PublishedPagesState::changed, page, &PublishedPagesPage::refresh);
            return page;
        }
        return sessionScreen(model, top, &model.dashboards().of(agent)).second;
    };
    auto* view = new AgentDashboardView(*state, layers);
    state->setParent(view);
    QObject::connect(state, &DashboardScreenState::changed, view, &AgentDashboardView::refresh);
    QObject::connect(state, &DashboardScreenState::pathChanged, view, &AgentDashboardView::pathChanged);
    return view;
}

// The Overview over the root state's parts; a session opens in its agent's dashboard.
QWidget* overviewScreen(const SidebarItem&, AppModel& model) {
    const OverviewState::Parts parts{model.analytics(), model.feed(), model.liveTracker(), model.operations(),
                                     model.navigation(), model.appContext()};
    auto* state = new OverviewState(parts, [&model](const std::string& id) { model.openSession(id); });
    auto* view = new OverviewView(*state);
    state->setParent(view);
    QObject::connect(state, &OverviewState::changed, view, &OverviewView::refresh);
    return view;
}

// The Usage screen over the root state's usage cache.
QWidget* usageScreen(const SidebarItem&, AppModel& model) {
    auto* state = new UsageState(model.analytics(), model.feed());
    auto* view = new UsageView(*state);
    state->setParent(view);
    QObject::connect(state, &UsageState::changed, view, &UsageView::refresh);
    return view;
}

// The settings screen; the Pricing tab is built over the shared price table and its refresh.
QWidget* settingsScreen(const SidebarItem&, AppModel& model) {
    NavigationState& navigation = model.navigation();
    auto build = [&model](SettingsTab tab) -> QWidget* {
        const AppContext& c = model.appContext();
        if (tab != SettingsTab::pricing || !c.pricing || !c.scheduler) return nullptr;
        auto* state = new PricingSettingsState(*c.pricing, *c.scheduler, c.priceSource, c.refreshPrices);
        auto* view = new PricingSettingsView(*state);
        state->setParent(view);
        QObject::connect(state, &PricingSettingsState::changed, view, &PricingSettingsView::refresh);
        return view;
    };
    auto* view = new SettingsView(
        navigation.settingsTab(), [&navigation](SettingsTab tab) { navigation.setSettingsTab(tab); }, build);
    QObject::connect(&navigation, &NavigationState::settingsTabChanged, view,
                     [view, &navigation] { view->showTab(navigation.settingsTab()); });
    return view;
}

}  // namespace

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
    return QString::fromStdString(ludrel::defaultDescriptor(item.agentID).name);
}

std::shared_ptr<const ScreenRegistry> ScreenRegistry::standard() {
    auto registry = std::make_shared<ScreenRegistry>();
    registry->add(SidebarItem::Kind::agent, agentScreen);
    registry->add(SidebarItem::Kind::settings, settingsScreen);
    registry->add(SidebarItem::Kind::usage, usageScreen);
    registry->add(SidebarItem::Kind::overview, overviewScreen);
    return registry;
}

void ScreenRegistry::add(SidebarItem::Kind kind, Builder builder) { builders_[kind] = std::move(builder); }

QWidget* ScreenRegistry::build(const SidebarItem& item, AppModel& model) const {
    auto it = builders_.find(item.kind);
    QWidget* w = it != builders_.end() && it->second ? it->second(item, model) : nullptr;
    if (!w) w = new StandInScreen(item);
    setThemeOverride(w, &selectionTheme(item));
    return w;
}

}  // namespace corvane

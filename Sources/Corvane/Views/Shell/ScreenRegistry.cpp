#include "Corvane/Views/Shell/ScreenRegistry.h"

#include <QPainter>

#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/PublishedPagesState.h"
#include "Corvane/Store/PricingSettingsState.h"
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
#include "Corvane/Views/Shell/RootToolbar.h"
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

QWidget* conversationOver(const ludrel::SessionSummary& session, AppModel& model) {
    return makeConversationScreen(session, model.feed(), model.appContext(), [&model](const QUrl& url) { model.open(url); });
}

// A session in a window of its own, sized for reading a conversation.
void openSessionWindow(AppModel& model, const std::string& id) {
    const ludrel::SessionSummary* s = model.feed().session(id);
    const QString title = s ? QString::fromStdString(ludrel::TextClean::oneLine(s->title, 200)) : QStringLiteral("Session not found");
    QWidget* window = makeStandInLayer(title, QStringLiteral("Close"), {}, s ? conversationOver(*s, model) : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    if (s) setThemeOverride(window, &Themes::of(s->agent()));
    window->resize(980, 820);
    window->show();
}

QWidget* agentScreen(const SidebarItem& item, AppModel& model) {
    const DashboardScreenState::Parts parts{model.feed(), model.liveTracker(), model.operations(), model.menuBar(),
                                            model.appContext()};
    auto* state = new DashboardScreenState(parts, model.dashboards().of(item.agentID), item.agentID,
                                           [&model](const std::string& id) { openSessionWindow(model, id); });
    // A session pushed on the dashboard shows its conversation under a back bar; the reserved element
    // shows the published pages.
    const ludrel::AgentID agent = item.agentID;
    auto layers = [&model, agent](const std::string& top, DashboardModel& dashboard) -> QWidget* {
        if (top == "published-pages") {
            auto* pagesState = new PublishedPagesState(model.feed(), model.dashboards().of(agent), model.appContext(), agent);
            auto* page = new PublishedPagesPage(*pagesState);
            pagesState->setParent(page);
            QObject::connect(pagesState, &PublishedPagesState::changed, page, &PublishedPagesPage::refresh);
            return page;
        }
        const ludrel::SessionSummary* s = model.feed().session(top);
        if (!s) return nullptr;
        const auto& name = dashboard.snapshot().name;
        DashboardModel* d = &dashboard;
        return makeStandInLayer(QString::fromStdString(ludrel::TextClean::oneLine(s->title, 200)),
                                name ? QString::fromStdString(*name) : QStringLiteral("Back"), [d] { d->popScreen(); },
                                conversationOver(*s, model));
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
    registry->conversation = conversationOver;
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

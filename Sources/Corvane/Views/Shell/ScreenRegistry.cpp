#include "Corvane/Views/Shell/ScreenRegistry.h"

#include <QPainter>
#include <algorithm>

#include "Corvane/Store/AgentsSettingsState.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/AppVersion.h"
#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Store/GeneralSettingsState.h"
#include "Corvane/Store/LimitsSettingsState.h"
#include "Corvane/Store/OnboardingState.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PricingSettingsState.h"
#include "Corvane/Store/PublishedPagesState.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Store/SessionActions.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Store/UsageState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/PublishedPagesPage.h"
#include "Corvane/Views/Agent/RetentionNote.h"
#include "Corvane/Views/Onboarding/OnboardingView.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Settings/AboutSettingsView.h"
#include "Corvane/Views/Settings/AgentsSettingsView.h"
#include "Corvane/Views/Settings/GeneralSettingsView.h"
#include "Corvane/Views/Settings/LimitsSettingsView.h"
#include "Corvane/Views/Settings/PricingSettingsView.h"
#include "Corvane/Views/Settings/RetentionSection.h"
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
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/Text.h"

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
        // Appearance and theme are looked up on each paint, so the override that build() sets
        // after construction still takes effect.
        const Appearance a = appearanceOf(this);
        const AgentTheme& t = themeOf(this);
        p.setFont(Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont));
        p.setPen(t.text.in(a));
        // The title has a margin of 28 on both sides: in a screen 600 wide it gets 544, from x =
        // 28 to x = 572.
        p.drawText(QRectF(28, 20, width() - 56, 44), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
};

// Declared ahead because the two functions need each other: a session screen can open another
// session's window, and that window's content is again made by sessionScreen.
void openSessionWindow(AppModel& model, const std::string& id);

// The screen of one session over the root state; `dashboard`: the choices of the agent's dashboard
// whose stack it is on (none in a window of its own).
std::pair<SessionScreenState*, SessionScreenView*> sessionScreen(AppModel& model, const std::string& id,
                                                                 DashboardState* dashboard, QWidget* parent = nullptr) {
    const SessionScreenState::Parts parts{model.feed(), model.operations(), model.appContext()};
    // The state starts without a parent because the view that will own it needs the state first.
    // Other sessions opened from this screen go to windows of their own, also when this one sits
    // on a dashboard.
    auto* state = new SessionScreenState(parts, id, dashboard, [&model](const std::string& other) { openSessionWindow(model, other); });
    // The tabs and the card go in as builders instead of finished widgets, since each is made over
    // the SessionScreenModel it is called with.
    SessionScreenView::Tabs tabs;
    tabs.conversation = [&model](SessionScreenModel& screen) {
        return makeConversationTab(screen, model.feed(), model.appContext(), [&model](const QUrl& url) { model.open(url); });
    };
    tabs.prompts = [](SessionScreenModel& screen) { return new PromptsTab(screen); };
    tabs.artifacts = [](SessionScreenModel& screen) { return new ArtifactsTab(screen); };
    tabs.insights = [&model](SessionScreenModel& screen) { return new InsightsTab(screen, model.appContext().pricing); };
    // The card takes prefs and scheduler by dereference, so the context must hold both when a card
    // is made. Summaries and pricing are passed on just as the context holds them.
    tabs.card = [&model](SessionScreenModel& screen) {
        const AppContext& c = model.appContext();
        return new SessionSummaryCard(screen, {*c.prefs, *c.scheduler, c.summaries, c.pricing});
    };
    auto* view = new SessionScreenView(*state, std::move(tabs), parent);
    // From here the view owns the state. Callers that keep the state pointer may use it only as
    // long as the view lives.
    state->setParent(view);
    QObject::connect(state, &SessionScreenState::changed, view, &SessionScreenView::refresh);
    return {state, view};
}

// A session in a window of its own, sized for reading a conversation.
void openSessionWindow(AppModel& model, const std::string& id) {
    // SessionWindow::open calls the builder only if the session has no window yet. The null
    // dashboard marks a screen that is on no agent's stack, and the given parent puts the view
    // inside the window.
    SessionWindow::open(
        id, [&model](const std::string& sessionID, QWidget* parent) { return sessionScreen(model, sessionID, nullptr, parent); },
        model.appContext().toaster);
}

// A home set in the context wins; an empty one is replaced by the home that ludrel reports.
std::string contextHome(const AppContext& c) { return c.home.empty() ? ludrel::PathDisplay::home() : c.home; }

RetentionService& retentionOf(AppModel& model) { return RetentionService::of(model); }

// Builds an agent's dashboard together with the layers that can be stacked on it. The dashboard
// and its layers look up their DashboardState with the same agent id, so a session or the
// published pages work with the choices of the dashboard they were opened from.
QWidget* agentScreen(const SidebarItem& item, AppModel& model) {
    const DashboardScreenState::Parts parts{model.feed(), model.liveTracker(), model.operations(), model.menuBar(),
                                            model.appContext()};
    auto* state = new DashboardScreenState(parts, model.dashboards().of(item.agentID), item.agentID,
                                           [&model](const std::string& id) { openSessionWindow(model, id); });
    // A session pushed on the dashboard shows its screen (also while the index does not hold it); the
    // reserved element shows the published pages.
    const ludrel::AgentID agent = item.agentID;
    // `top` is either the reserved word or a session id. The agent id is captured as a copy
    // because `item` is only a reference to the caller's object and may be gone when a layer is
    // built later.
    auto layers = [&model, agent](const std::string& top, DashboardModel&) -> QWidget* {
        if (top == "published-pages") {
            auto* pagesState = new PublishedPagesState(model.feed(), model.dashboards().of(agent), model.appContext(), agent);
            auto* page = new PublishedPagesPage(*pagesState);
            pagesState->setParent(page);
            QObject::connect(pagesState, &PublishedPagesState::changed, page, &PublishedPagesPage::refresh);
            return page;
        }
        // Only the view is handed on. Its state needs no separate owner, as sessionScreen has
        // already made it a child of the view.
        return sessionScreen(model, top, &model.dashboards().of(agent)).second;
    };
    auto* view = new AgentDashboardView(*state, layers);
    state->setParent(view);
    QObject::connect(state, &DashboardScreenState::changed, view, &AgentDashboardView::refresh);
    // A change of the stack's path has a signal and a handler of its own, apart from the general
    // refresh.
    QObject::connect(state, &DashboardScreenState::pathChanged, view, &AgentDashboardView::pathChanged);
    // The dashboard of an agent that deletes old sessions says when its history goes within a year.
    if (ludrel::agentTraits(item.agentID).retentionSetting && model.appContext().prefs) {
        // The banner is built through this callback and dereferences prefs there, which is why it
        // is set only for a context that has them. The toast hook keeps a reference to the
        // context, so the context must live as long as the note.
        view->setBanner([&model](QWidget* parent) {
            const AppContext& c = model.appContext();
            RetentionNote::Hooks hooks{[&model] { model.navigation().openSettings(SettingsTab::agents); },
                                       [&c](const QString& m, ToastKind k) { c.showToast(m, k); }};
            return new RetentionNote(retentionOf(model), *c.prefs, std::move(hooks), parent);
        });
    }
    return view;
}

// The Overview over the root state's parts; a session opens in its agent's dashboard.
QWidget* overviewScreen(const SidebarItem&, AppModel& model) {
    // The item is not read here: its kind has already picked this builder, and there is nothing
    // else in it that the Overview needs.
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

// The settings screen; each tab is built afresh over the root state's parts when it is chosen.
QWidget* settingsTab(SettingsTab tab, AppModel& model) {
    // Returns a new view for the tab, or null if the tab cannot be built from what the context
    // holds.
    const AppContext& c = model.appContext();
    switch (tab) {
        case SettingsTab::general: {
            auto* state = new GeneralSettingsState(c, model.menuBar(), &model.feed());
            auto* view = new GeneralSettingsView(*state);
            state->setParent(view);
            QObject::connect(state, &GeneralSettingsState::changed, view, &GeneralSettingsView::refresh);
            return view;
        }
        case SettingsTab::pricing: {
            // The state takes the price table and the scheduler by reference, so without either of
            // them there is no tab to build.
            if (!c.pricing || !c.scheduler) return nullptr;
            auto* state = new PricingSettingsState(*c.pricing, *c.scheduler, c.priceSource, c.refreshPrices,
                                                  c.useBuiltInPrices);
            auto* view = new PricingSettingsView(*state);
            state->setParent(view);
            QObject::connect(state, &PricingSettingsState::changed, view, &PricingSettingsView::refresh);
            return view;
        }
        case SettingsTab::about: {
            // This tab has no state object and no change signal. Its facts are collected into Info
            // once and moved into the view, so they stay as they were when the tab was built.
            AboutSettingsView::Info info;
            info.name = QStringLiteral("Tovarin");
            // A context with an updater shows the version and build that the updater reports;
            // otherwise the application's own values are used.
            info.version = c.updater ? AboutSettingsView::versionLine(QString::fromStdString(c.updater->currentVersion()),
                                                                       c.updater->currentBuild())
                                     : AboutSettingsView::versionLine(appVersion(), appBuild());
            info.agents.assign(ludrel::allAgentIDs().begin(), ludrel::allAgentIDs().end());
            info.credits = Notices::credits();
            return new AboutSettingsView(std::move(info));
        }
        case SettingsTab::limits: {
            auto* state = new LimitsSettingsState(c);
            auto* view = new LimitsSettingsView(*state);
            state->setParent(view);
            QObject::connect(state, &LimitsSettingsState::changed, view, &LimitsSettingsView::refresh);
            return view;
        }
        case SettingsTab::agents: {
            auto* state = new AgentsSettingsState(c, model.feed());
            // "Keep history" while an agent whose keeping time can be set is read.
            auto retention = [&model]() -> QWidget* {
                // The installed agents are read when the callback runs, not when the tab is made,
                // so the answer fits the agents known at that moment.
                const auto& installed = model.feed().installedAgents();
                // std::none_of is true for an empty list, so no installed agents leads to no
                // section, just as agents without the retention setting do.
                if (std::none_of(installed.begin(), installed.end(),
                                 [](ludrel::AgentID a) { return ludrel::agentTraits(a).retentionSetting; }))
                    return nullptr;
                const AppContext& c = model.appContext();
                // The section reaches accounts, home folder, toasts and the desktop only through
                // these hooks. The toast hook holds a reference to the context, which must outlive
                // the section.
                RetentionSection::Hooks hooks{c.accounts, contextHome(c), [&c](const QString& m, ToastKind k) { c.showToast(m, k); },
                                              [](const QString& path) { SessionActions::desktop().reveal(path); }};
                return new RetentionSection(retentionOf(model), std::move(hooks));
            };
            auto* view = new AgentsSettingsView(*state, retention);
            state->setParent(view);
            QObject::connect(state, &AgentsSettingsState::changed, view, &AgentsSettingsView::refresh);
            return view;
        }
    }
    // Reached only by a value that matches none of the cases, since each case returns.
    return nullptr;
}

QWidget* settingsScreen(const SidebarItem&, AppModel& model) {
    // Keeps the chosen tab in NavigationState and the view in step. A choice in the view is
    // written to the navigation, and a tab set from elsewhere, such as the hook of the retention
    // note, comes back through settingsTabChanged.
    NavigationState& navigation = model.navigation();
    auto build = [&model](SettingsTab tab) { return settingsTab(tab, model); };
    auto* view = new SettingsView(
        navigation.settingsTab(), [&navigation](SettingsTab tab) { navigation.setSettingsTab(tab); }, build);
    // The view is the context object of the connection, so the lambda stops being called once the
    // view is gone, even though the navigation lives on. It reads the current tab from the
    // navigation instead of relying on a signal argument.
    QObject::connect(&navigation, &NavigationState::settingsTabChanged, view,
                     [view, &navigation] { view->showTab(navigation.settingsTab()); });
    return view;
}

// The first-run onboarding over the root state. A scripted run shows the step its script names at once
// and every found agent without the reveal.
QWidget* onboardingSheet(AppModel& model) {
    NavigationState& navigation = model.navigation();
    auto* state = new OnboardingState(model.appContext(), model.feed(), navigation, retentionOf(model));
    const bool scripted = scriptedRun();
    // The step is set before the view is made, so the view is built on the step the script asked
    // for and needs no change afterwards.
    if (scripted) state->flow().setStep(OnboardingFlow::debugStep(navigation.debugOnboardingStep()));
    auto* view = new OnboardingView(*state, !scripted);
    state->setParent(view);
    QObject::connect(state, &OnboardingState::changed, view, &OnboardingView::refresh);
    // Later changes of the debug step are followed in a scripted and in a normal run alike. The
    // state is the context object, so the connection ends with it and its captured pointer is
    // never used after that.
    QObject::connect(&navigation, &NavigationState::debugOnboardingStepChanged, state, [state, &navigation] {
        state->flow().setStep(OnboardingFlow::debugStep(navigation.debugOnboardingStep()));
    });
    return view;
}

}  // namespace

QString itemTitle(const SidebarItem& item) {
    // The fixed screens return their title directly. An agent leaves the switch, because its title
    // depends on the agent id and not on the kind alone.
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
    // The name comes from the agent's default descriptor, so a title can be made without an
    // AppModel.
    return QString::fromStdString(ludrel::defaultDescriptor(item.agentID).name);
}

// Each call makes a new registry with an entry for every kind that itemTitle names. It is returned
// as const, so holders can build screens with it but cannot add or replace entries.
std::shared_ptr<const ScreenRegistry> ScreenRegistry::standard() {
    auto registry = std::make_shared<ScreenRegistry>();
    registry->add(SidebarItem::Kind::agent, agentScreen);
    registry->add(SidebarItem::Kind::settings, settingsScreen);
    registry->add(SidebarItem::Kind::usage, usageScreen);
    registry->add(SidebarItem::Kind::overview, overviewScreen);
    registry->onboarding = onboardingSheet;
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

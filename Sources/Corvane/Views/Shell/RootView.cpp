#include "Corvane/Views/Shell/RootView.h"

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
        p.setFont(Fonts::font(13, Weight::semibold));
        p.setPen(t.text.in(a));
        const QRectF inner = card.adjusted(14, 12, -14, -12);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(QString::fromStdString(s.title), Qt::ElideRight, inner.width()));
        p.setFont(Fonts::font(11.5));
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
        p.setFont(Fonts::font(24, Weight::bold, t.displayFont));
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

// ---- RootView ----

namespace {
std::function<QWidget*()>& onboardingBuilder() {
    static std::function<QWidget*()> b;
    return b;
}
std::function<bool()>& findHandler() {
    static std::function<bool()> h;
    return h;
}
QPointer<RootView>& mainWindowRef() {
    static QPointer<RootView> w;
    return w;
}
std::function<RootView*()>& windowFactory() {
    static std::function<RootView*()> f;
    return f;
}

// The central widget: paints nothing itself; the backdrop child does.
class RootContent final : public QWidget {
public:
    using QWidget::QWidget;
};
}  // namespace

void RootView::setOnboardingBuilder(std::function<QWidget*()> builder) { onboardingBuilder() = std::move(builder); }
void RootView::setFindHandler(std::function<bool()> handler) { findHandler() = std::move(handler); }

RootView::RootView(AppModel& model, QWidget* parent) : QMainWindow(parent), model_(model) {
    setObjectName("main");
    setWindowTitle(QStringLiteral("Tovarin"));
    setMinimumSize(980, 640);
    resize(1360, 860);
    root_ = new RootContent(this);
    setCentralWidget(root_);
    backdrop_ = new WindowBackdrop(selectionTheme(model_.selection()), root_);

    splitter_ = new QSplitter(Qt::Horizontal, root_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    splitter_->setObjectName("RootSplitter");
    sidebar_ = new SidebarView(model_, splitter_);
    sidebar_->setMinimumWidth(210);
    sidebar_->setMaximumWidth(300);
    auto* column = new QWidget(splitter_);
    column->setObjectName("DetailColumn");
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    toolbar_ = new RootToolbar(model_, column);
    detail_ = new DetailHost(model_, column);
    box->addWidget(toolbar_);
    box->addWidget(detail_, 1);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(column);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({236, 1360 - 236});

    whatsNew_ = new WhatsNewHost(root_);
    toasts_ = new ToastOverlay(Toaster::shared(), root_);
    palette_ = new PaletteHost(model_, root_);
    overlay_ = new OverlayHost(OverlayCenter::main(), root_);
    ContextMenus::setWindowCenter(this, &OverlayCenter::main());

    keyMonitor_ = EventMonitor::shared().add({QEvent::KeyPress}, [this](QObject* receiver, QEvent* event) {
        QWidget* w = qobject_cast<QWidget*>(receiver);
        auto* win = qobject_cast<QWindow*>(receiver);
        const bool mine = (w && w->window() == this) || (win && win == windowHandle());
        if (!mine) return false;
        auto* k = static_cast<QKeyEvent*>(event);
        return routeKey(k->key(), k->modifiers());
    });

    connect(&model_, &AppModel::selectionChanged, this, &RootView::syncTheme);
    connect(&model_, &AppModel::detectedChanged, this, &RootView::syncOnboarding);
    connect(&model_, &AppModel::debugOnboardingChanged, this, &RootView::syncOnboarding);
    connect(&model_.prefs(), &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String("onboarded")) syncOnboarding();
        if (key == QLatin1String("appearance")) {
            const AppearanceMode m = model_.prefs().appearance();
            AppearanceState::shared().setForced(m == AppearanceMode::light  ? std::optional(Appearance::light)
                                                : m == AppearanceMode::dark ? std::optional(Appearance::dark)
                                                                            : std::nullopt);
        }
    });
    connect(&model_, &AppModel::bringForwardRequested, this, [] { WindowOpener::showMain(); });
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, [this] { root_->update(); });
    syncTheme();
    layoutLayers();
    QTimer::singleShot(0, this, &RootView::syncOnboarding);
}

RootView::~RootView() { EventMonitor::shared().remove(keyMonitor_); }

bool RootView::needsOnboarding() const {
    return model_.detected() && (!model_.prefs().onboarded() || model_.debugOnboarding());
}

void RootView::syncOnboarding() {
    OverlayCenter& c = OverlayCenter::main();
    if (needsOnboarding() && onboardingBuilder()) {
        if (!onboardingShown_ || !c.sheet() || c.sheet()->tag != QStringLiteral("onboarding")) {
            onboardingShown_ = true;
            c.present(QStringLiteral("onboarding"), false, &Themes::corv(), onboardingBuilder());
        }
    } else if (onboardingShown_) {
        onboardingShown_ = false;
        c.dismissSheet(QStringLiteral("onboarding"));
    }
}

void RootView::syncTheme() {
    const AgentTheme& t = selectionTheme(model_.selection());
    backdrop_->setTheme(t);
    setThemeOverride(toasts_, &t);
}

void RootView::layoutLayers() {
    const QRect r = root_->rect();
    backdrop_->setGeometry(r);
    backdrop_->lower();
    splitter_->setGeometry(r);
    for (QWidget* w : {static_cast<QWidget*>(whatsNew_), toasts_, static_cast<QWidget*>(palette_),
                       static_cast<QWidget*>(overlay_)}) {
        w->setGeometry(r);
    }
    // Bottom to top: what's new, toasts, palette, modal layer.
    if (whatsNew_->card()) whatsNew_->card()->raise();
    toasts_->raise();
    palette_->raise();
    overlay_->raise();
}

void RootView::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutLayers();
}

bool RootView::sidebarCollapsed() const { return sidebar_->isHidden(); }

void RootView::toggleSidebar() {
    if (sidebar_->isHidden()) {
        sidebar_->show();
        const int total = splitter_->width();
        splitter_->setSizes({sidebarWidth_, std::max(0, total - sidebarWidth_)});
    } else {
        sidebarWidth_ = sidebar_->width();
        sidebar_->hide();
    }
}

bool RootView::routeKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    OverlayCenter& c = OverlayCenter::main();
    // The modal layer's own Escape and Return come first (its monitor is older); this is the rest.
    if (key == Qt::Key_Escape && plain) {
        if (c.holdsAnything()) {
            c.dismissTop();
            return true;
        }
        if (model_.paletteOpen()) {
            model_.setPaletteOpen(false);
            return true;
        }
        return false;  // the focused field (search, find bar) handles its own Escape
    }
    if (!ctrl || (modifiers & (Qt::AltModifier | Qt::MetaModifier))) return false;
    switch (key) {
        case Qt::Key_F:
            find();
            return true;
        case Qt::Key_K:
            if (!c.isModal()) model_.setPaletteOpen(!model_.paletteOpen());
            return true;
        case Qt::Key_R:
            for (ludrel::AgentID a : model_.installedAgents()) model_.scheduleRescan(a, 0);
            return true;
        case Qt::Key_B:
            toggleSidebar();
            return true;
        default:
            return false;
    }
}

void RootView::find() {
    if (OverlayCenter::main().isModal()) return;
    if (findHandler() && findHandler()()) return;  // a transcript's find bar on view
    model_.find();
}

// ---- window access ----

RootView* WindowOpener::mainWindow() { return mainWindowRef().data(); }

void WindowOpener::setFactory(std::function<RootView*()> factory) { windowFactory() = std::move(factory); }

void WindowOpener::showMain() {
    RootView* w = mainWindow();
    if (!w && windowFactory()) {
        // An app started without its window (menu-bar only) still gets one when asked.
        w = windowFactory()();
    }
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

void ToolbarFocus::focusSearch() {
    if (RootView* w = WindowOpener::mainWindow()) w->toolbar()->search()->focusField();
}

void SidebarToggle::toggle(QWidget* window) {
    RootView* w = window ? qobject_cast<RootView*>(window->window()) : nullptr;
    if (!w) w = qobject_cast<RootView*>(QApplication::activeWindow());
    if (!w) w = WindowOpener::mainWindow();
    if (w) w->toggleSidebar();
}

RootView* makeMainWindow(AppModel& model) {
    // The services follow the root state of the window made last (tests make several in turn).
    static QPointer<AppModel> current;
    static bool wired = false;
    current = &model;
    if (!wired) {
        wired = true;
        auto theme = []() -> const AgentTheme* { return current ? &selectionTheme(current->selection()) : &Themes::corv(); };
        OverlayCenter::setThemeFallback(theme);
        PopupMenu::setThemeFallback(theme);
        ContextMenus::setPaletteOpenProbe([] { return current && current->paletteOpen(); });
        FullScreenChrome::install();
        KeptScreensTrim::install();
        WindowOpener::setFactory([]() -> RootView* { return current ? makeMainWindow(*current) : nullptr; });
    }
    auto* w = new RootView(model);
    if (!mainWindowRef()) mainWindowRef() = w;
    return w;
}

}  // namespace corvane

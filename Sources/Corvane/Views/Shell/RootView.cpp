#include "Corvane/Views/Shell/RootView.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Backdrop.h"
#include "Corvane/Views/Components/FocusRing.h"
#include "Corvane/Views/Components/PageTouch.h"
#include "Corvane/Views/Components/ToastOverlay.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/FindKey.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/KeptScreensTrim.h"
#include "Corvane/Views/Components/SessionSearch.h"
#include "Corvane/Views/Shell/PaletteHost.h"
#include "Corvane/Views/Shell/RootToolbar.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SettledColumn.h"
#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

// ---- RootView ----

namespace {
QPointer<RootView>& mainWindowRef() {
    static QPointer<RootView> w;
    return w;
}

// The central widget: paints nothing itself; the backdrop child does.
class RootContent final : public QWidget {
public:
    using QWidget::QWidget;
};

// The store's pixels when the platform's store is a plain image already, else none.
std::pair<uchar*, qsizetype> storePixels(QBackingStore* store) {
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return {nullptr, 0};
    auto* image = static_cast<QImage*>(device);
    if (image->isNull()) return {nullptr, 0};
    return {image->bits(), image->sizeInBytes()};
}
}  // namespace

RootView::RootView(AppModel& model, std::shared_ptr<const ScreenRegistry> screens, QWidget* parent)
    : QMainWindow(parent), model_(model), screens_(screens ? std::move(screens) : ScreenRegistry::standard()) {
    setObjectName("main");
    setWindowTitle(QStringLiteral("Tovarin"));
    setMinimumSize(980, 640);
    resize(1360, 860);
    // The native window and its store are made now rather than at the first show, so that the store's
    // memory is touched beside the building of the widgets; the touching is finished before the
    // constructor returns, before anything can paint or resize the store.
    create();
    if (QBackingStore* store = backingStore()) store->resize(size());
    const auto [pixels, pixelBytes] = storePixels(backingStore());
    PageTouch touching(pixels, pixelBytes);
    touching.start();
    root_ = new RootContent(this);
    setCentralWidget(root_);
    backdrop_ = new WindowBackdrop(selectionTheme(model_.navigation().selection()), root_);
    // Its first picture is at most the window's size.
    backdrop_->reserve(size());

    splitter_ = new QSplitter(Qt::Horizontal, root_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    splitter_->setObjectName("RootSplitter");
    sidebar_ = new SidebarView(model_.navigation(), model_.feed(), model_.liveTracker(), splitter_);
    sidebar_->setMinimumWidth(210);
    sidebar_->setMaximumWidth(300);
    auto* column = new QWidget(splitter_);
    column->setObjectName("DetailColumn");
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    toolbar_ = new RootToolbar(model_.navigation(), model_.feed(), model_.dashboards(), model_.appContext(), column);
    detail_ = new DetailHost(model_.navigation(), model_.feed(),
                             [this](const SidebarItem& item) { return screens_->build(item, model_); }, column);
    box->addWidget(toolbar_);
    box->addWidget(detail_, 1);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(column);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({236, 1360 - 236});

    whatsNew_ = new WhatsNewHost(root_);
    Toaster* toaster = model_.appContext().toaster;
    if (!toaster) {
        toaster = new Toaster;  // a state made without one still shows its window's toasts
        toaster->setParent(this);
    }
    toasts_ = new ToastOverlay(*toaster, root_);
    Toaster::attach(this, toaster);
    palette_ = new PaletteHost(model_.navigation(), makePaletteModel(model_), root_);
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

    connect(&model_.navigation(), &NavigationState::selectionChanged, this, &RootView::syncTheme);
    connect(&model_.feed(), &SessionFeed::detectedChanged, this, &RootView::syncOnboarding);
    connect(&model_.navigation(), &NavigationState::debugOnboardingChanged, this, &RootView::syncOnboarding);
    connect(&model_.prefs(), &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String("onboarded")) syncOnboarding();
    });
    // The shown screens' clocks move with the application's clock tick.
    connect(&model_.feed(), &SessionFeed::nowChanged, this, [this] { ScreenActivity::tick(model_.feed().now()); });
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, [this] { root_->update(); });
    syncTheme();
    layoutLayers();
    QTimer::singleShot(0, this, &RootView::syncOnboarding);
}

RootView::~RootView() { EventMonitor::shared().remove(keyMonitor_); }

bool RootView::needsOnboarding() const {
    return model_.feed().detected() && (!model_.prefs().onboarded() || model_.navigation().debugOnboarding());
}

void RootView::syncOnboarding() {
    OverlayCenter& c = OverlayCenter::main();
    if (needsOnboarding() && screens_->onboarding) {
        if (!onboardingShown_ || !c.sheet() || c.sheet()->tag != QStringLiteral("onboarding")) {
            onboardingShown_ = true;
            c.present(QStringLiteral("onboarding"), false, &Themes::corv(), [this] { return screens_->onboarding(model_); });
        }
    } else if (onboardingShown_) {
        onboardingShown_ = false;
        c.dismissSheet(QStringLiteral("onboarding"));
    }
}

void RootView::syncTheme() {
    const AgentTheme& t = selectionTheme(model_.navigation().selection());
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
        // The layer's host has handled it already; what it hands on is for the layer's content.
        if (c.holdsAnything()) return false;
        if (model_.navigation().paletteOpen()) {
            model_.navigation().setPaletteOpen(false);
            return true;
        }
        return false;  // the focused field (search, find bar) handles its own Escape
    }
    if (!ctrl || (modifiers & (Qt::AltModifier | Qt::MetaModifier))) return false;
    if (c.isModal()) return false;  // nothing behind a modal layer is worked from the keyboard
    switch (key) {
        case Qt::Key_F:
            find();
            return true;
        case Qt::Key_K:
            if (!c.isModal()) model_.navigation().setPaletteOpen(!model_.navigation().paletteOpen());
            return true;
        case Qt::Key_R:
            for (ludrel::AgentID a : model_.feed().installedAgents()) model_.feed().scheduleRescan(a, 0);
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
    if (FindKey::route(window())) return;  // a transcript's find bar on view
    model_.navigation().find();
}

// ---- window access ----

RootView* WindowOpener::mainWindow() { return mainWindowRef().data(); }

RootView* WindowOpener::openAnother(AppModel& model) {
    RootView* w = makeMainWindow(model);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (RootView* main = mainWindow(); main && main != w) w->resize(main->size());
    w->show();
    w->raise();
    w->activateWindow();
    return w;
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

RootView* makeMainWindow(AppModel& model, std::shared_ptr<const ScreenRegistry> screens) {
    // The services follow the root state of the window made last (tests make several in turn).
    static QPointer<AppModel> current;
    static bool trimming = false;
    current = &model;
    if (!trimming) {
        trimming = true;
        KeptScreensTrim::install();
    }
    // Set again for every window, so that whatever replaced one since (a test of the overlays on their
    // own) does not stay; setting the same again changes nothing, and installing the ring twice neither.
    auto theme = []() -> const AgentTheme* { return current ? &selectionTheme(current->navigation().selection()) : &Themes::corv(); };
    OverlayCenter::setThemeFallback(theme);
    PopupMenu::setThemeFallback(theme);
    ContextMenus::setPaletteOpenProbe([] { return current && current->navigation().paletteOpen(); });
    FocusRing::install();
    auto* w = new RootView(model, std::move(screens));
    if (!mainWindowRef()) mainWindowRef() = w;
    return w;
}

}  // namespace corvane

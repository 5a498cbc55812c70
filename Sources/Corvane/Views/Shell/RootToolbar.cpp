/*
 * Builds the toolbar's row once and from then on brings it up to date through one function,
 * `sync`. Clicks on the lite and theme buttons only write a preference; what the buttons show is
 * read back from the stores, so no control keeps a state of its own. Changes of selection,
 * preferences, overlays, appearance and dashboard path all lead to the same `sync`. Refreshing is
 * a separate path: the session rescans run on each click, while the forced read of the limits
 * passes a time gate first.
 */
#include "Corvane/Views/Shell/RootToolbar.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/Dashboards.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/CircleButton.h"
#include "Corvane/Views/Shell/KeyHint.h"
#include "Corvane/Views/Shell/ToolbarSearch.h"

namespace corvane {

// `agentID` is read only once `isAgent` holds; a selection without an agent gets the corv theme.
const AgentTheme& selectionTheme(const SidebarItem& item) {
    return item.isAgent() ? Themes::of(item.agentID) : Themes::corv();
}

namespace {
// The raw value is user-visible text in the tooltip and the accessible description. Its length is
// passed along because a string_view need not end in a null.
QString modeName(AppearanceMode m) {
    const std::string_view raw = rawValue(m);
    return QString::fromUtf8(raw.data(), int(raw.size()));
}
const char* modeSymbol(AppearanceMode m) {
    switch (m) {
        case AppearanceMode::light:
            return "sun.max.fill";
        case AppearanceMode::dark:
            return "moon.fill";
        case AppearanceMode::system:
            break;
    }
    return "circle.lefthalf.filled";
}
// Enables as well as disables, so it has to run again when the modal layer goes; the
// `OverlayCenter::changed` connection sees to that.
void dimWhileModal(QWidget* w) {
    w->setEnabled(!OverlayCenter::main().isModal());
}
}  // namespace

// Asks the same `nextAppearance` as the theme button's click, so the tooltip names the mode the
// click will set.
QString appearanceHelp(AppearanceMode mode) {
    return modeName(mode) + QStringLiteral(" theme · click for ") + modeName(nextAppearance(mode));
}

// With an interval of 10, a call allowed at 100 s refuses 109 s and allows 110 s. A refused call
// leaves `last_` alone, so steady clicking still gets through once per interval; the hugely
// negative start lets the first call pass.
bool RefreshGate::allow(double now) {
    if (now - last_ < minInterval_) return false;
    last_ = now;
    return true;
}

// ---- RootToolbar ----

RootToolbar::RootToolbar(NavigationState& navigation, SessionFeed& feed, Dashboards& dashboards,
                         const AppContext& context, QWidget* parent)
    : QWidget(parent), navigation_(navigation), feed_(feed), dashboards_(dashboards), context_(context) {
    setObjectName("RootToolbar");
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    refresh_ = new CircleButton(this);
    refresh_->setSymbol(QStringLiteral("arrow.clockwise"));
    refresh_->setObjectName("RefreshButton");
    refresh_->setAccessibleName(QStringLiteral("Refresh"));
    Tooltips::attach(refresh_, QStringLiteral("Rescan from disk (%1 rescans everything)").arg(KeyHints::text(KeyHints::refreshAll)));
    search_ = new ToolbarSearch(navigation, dashboards, this);
    lite_ = new CircleButton(this);
    lite_->setObjectName("LiteButton");
    lite_->setAccessibleName(QStringLiteral("Lite cards"));
    theme_ = new CircleButton(this);
    theme_->setObjectName("ThemeButton");
    theme_->setAccessibleName(QStringLiteral("Theme"));
    row->addWidget(refresh_);
    row->addWidget(search_);
    row->addStretch(1);
    row->addWidget(lite_);
    row->addWidget(theme_);

    connect(refresh_, &QAbstractButton::clicked, this, &RootToolbar::refresh);
    connect(lite_, &QAbstractButton::clicked, this, [this] {
        context_.prefs->setLiteCards(!context_.prefs->liteCards());
        sync();
    });
    connect(theme_, &QAbstractButton::clicked, this, [this] {
        context_.prefs->setAppearance(nextAppearance(context_.prefs->appearance()));
        sync();
    });
    connect(&navigation_, &NavigationState::selectionChanged, this, &RootToolbar::sync);
    connect(context_.prefs, &Preferences::changed, this, &RootToolbar::sync);
    connect(&OverlayCenter::main(), &OverlayCenter::changed, this, &RootToolbar::sync);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &RootToolbar::sync);
    // Gives the lite and theme buttons their first symbols and tooltips; it must follow the
    // creation of all four controls, which it dereferences.
    sync();
}

void RootToolbar::refresh() {
    const SidebarItem sel = navigation_.selection();
    if (auto agent = sel.agentValue()) {
        feed_.rescan(*agent);
    } else {
        for (ludrel::AgentID a : feed_.installedAgents()) feed_.scheduleRescan(a, 0);
    }
    // Repeated clicks must not hammer the vendors' usage endpoints with forced reads.
    if (gate_.allow(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0)) context_.limits->refreshAll(true);
}

void RootToolbar::sync() {
    const SidebarItem sel = navigation_.selection();
    const QColor tint = selectionTheme(sel).accent.in(appearanceOf(this));
    bool liteShown = false;
    if (auto agent = sel.agentValue()) {
        // Connections to dashboards selected earlier stay. Their path changes run `sync` too,
        // harmlessly, since it reads only the current selection. The unique flag needs a member
        // function as the slot; it does not work with a lambda.
        DashboardState& d = dashboards_.of(*agent);
        liteShown = d.path().empty();
        // Once per dashboard and toolbar: a second window's toolbar follows the same dashboard too.
        connect(&d, &DashboardState::pathChanged, this, &RootToolbar::sync, Qt::UniqueConnection);
    }
    const bool lite = context_.prefs->liteCards();
    lite_->setVisible(liteShown);
    lite_->setSymbol(lite ? QStringLiteral("leaf.fill") : QStringLiteral("leaf"));
    lite_->setLit(lite);
    lite_->setTint(tint);
    lite_->setAccessibleDescription(lite ? QStringLiteral("On") : QStringLiteral("Off"));
    Tooltips::attach(lite_, lite ? QStringLiteral("Lite cards on · click for full cards")
                                 : QStringLiteral("Lite cards: just the title, project, when and size"));
    const AppearanceMode mode = context_.prefs->appearance();
    theme_->setSymbol(QString::fromLatin1(modeSymbol(mode)));
    theme_->setTint(tint);
    theme_->setAccessibleDescription(modeName(mode));
    Tooltips::attach(theme_, appearanceHelp(mode));
    refresh_->setTint(tint);
    // The casts give the list one element type, without which the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(refresh_), static_cast<QWidget*>(search_), static_cast<QWidget*>(lite_),
                       static_cast<QWidget*>(theme_)}) {
        dimWhileModal(w);
    }
    search_->update();
}

}  // namespace corvane

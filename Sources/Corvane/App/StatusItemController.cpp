/*
 * Keeps one tray item in step with the preference, the tray host and the label's source, and opens
 * or closes the panel behind it. trackVisibility decides whether the item exists; while it does,
 * sourceChanged queues a refresh, and refreshLabel redraws only when the result differs. Clicks go
 * through clicked to open or close, which share the time of the last closing. The constructor only
 * connects signals, so no item appears until trackVisibility runs.
 */
#include "Corvane/App/StatusItemController.h"

#include <QStringList>
#include <QWidget>
#include <QWindow>

#include "Corvane/App/TrayBackend.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Views/MenuBar/GaugeIcon.h"

namespace corvane {

StatusItemController::StatusItemController(Preferences& prefs, Scheduler& scheduler, TrayBackend& tray,
                                           const MenuBarLabel::Source& source, Hooks hooks, QObject* parent)
    : QObject(parent), prefs_(prefs), scheduler_(scheduler), tray_(tray), source_(source), hooks_(std::move(hooks)) {
    connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
        if (key == "showMenuBarExtra") trackVisibility();
    });
    connect(&tray_, &TrayBackend::hostChanged, this, [this] {
        trackVisibility();
        // Another host may ask for other colours.
        if (itemShown_ && shown_) draw();
    });
    connect(&tray_, &TrayBackend::activated, this, &StatusItemController::clicked);
}

// Refreshes already posted to the scheduler may run after this; they read the flag before touching
// the controller.
StatusItemController::~StatusItemController() { *alive_ = false; }

void StatusItemController::trackVisibility() {
    const bool wanted = prefs_.showMenuBarExtra() && tray_.hostAvailable();
    if (wanted == itemShown_) return;
    if (wanted) {
        // Set before refreshLabel, which does nothing for a hidden item. Clearing the last content
        // forces a drawing, so the icon is set before the tray shows it.
        itemShown_ = true;
        shown_.reset();
        drawnDark_.reset();
        refreshLabel();
        tray_.setShown(true);
    } else {
        close();
        tray_.setShown(false);
        itemShown_ = false;
        shown_.reset();
    }
    Q_EMIT itemShownChanged(itemShown_);
}

void StatusItemController::sourceChanged() {
    // Changes while hidden can be dropped, since showing the item computes a new label. While
    // shown, three changes before the posted task runs lead to one refresh.
    if (!itemShown_ || refreshPending_) return;
    refreshPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    scheduler_.post([this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        refreshLabel();
    });
}

void StatusItemController::refreshLabel() {
    refreshPending_ = false;
    if (!itemShown_) return;
    MenuBarLabel::Content next = MenuBarLabel::content(source_);
    const bool dark = hooks_.dark ? hooks_.dark() : false;
    if (shown_ && *shown_ == next && drawnDark_ == dark) return;
    shown_ = std::move(next);
    drawnDark_ = dark;
    draw();
}

// Needs shown_ to hold content; both callers see to that.
void StatusItemController::draw() {
    const MenuBarMetric metric = source_.metric();
    const QString figure = MenuBarLabel::shortFigure(*shown_, metric);
    std::optional<GaugeIcon::Colors> host;
    if (const auto c = tray_.hostColors()) host = GaugeIcon::Colors{c->normal, c->error, c->warning, c->success};
    const QIcon icon = GaugeIcon::trayIcon(shown_->gauge, figure, drawnDark_.value_or(false), host);
    if (hooks_.installSymbolic) hooks_.installSymbolic(icon.name(), GaugeIcon::symbolicSvg(shown_->gauge, figure));
    tray_.setIcon(icon);
    toolTip_ = MenuBarLabel::tooltip(*shown_, metric);
    tray_.setToolTip(toolTip_);
    ++drawings_;
}

// The preference is asked as well because itemShown_ follows it only once trackVisibility has run.
bool StatusItemController::keepsAppRunning() const { return itemShown_ && prefs_.showMenuBarExtra(); }

bool StatusItemController::panelOpen() const { return panel_ && panel_->isOpen(); }

void StatusItemController::clicked() {
    if (panelOpen()) {
        close();
        return;
    }
    // The press on the item can itself close the panel before the click is reported. Without this
    // pause the same click would open it again.
    if (scheduler_.uptime() - closedAt_ < reopenGuard) return;
    open(tray_.activationPoint());
}

void StatusItemController::open(std::optional<QPoint> at) {
    if (!itemShown_ || !hooks_.makePanel) return;
    if (!panel_) {
        panel_ = hooks_.makePanel();
        // The panel is made at the first opening and reused; if none could be made, the next
        // opening tries again.
        if (!panel_) return;
        panel_->onClosed = [this] { closedAt_ = scheduler_.uptime(); };
    }
    const auto screens = hooks_.screens ? hooks_.screens() : std::vector<MenuBarLabel::ScreenArea>{};
    panel_->present(MenuBarLabel::place(at, screens));
}

void StatusItemController::close() {
    if (!panelOpen()) return;
    panel_->dismiss();
    closedAt_ = scheduler_.uptime();
}

QWidget* StatusItemController::debugPanel() const {
    if (!panelOpen()) return nullptr;
    return panel_->debugWindow();
}

namespace {
QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
QString rectText(const std::optional<QRect>& r) {
    if (!r) return QStringLiteral("-");
    return QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height());
}
}  // namespace

// Gives the state as key=value pairs on one line. A rectangle at 10,20 of 300 by 200 reads "10,20
// 300x200", a missing one "-"; with no window, alpha and number are 0.
QString StatusItemController::debugState() const {
    const QWidget* window = panel_ ? panel_->debugWindow() : nullptr;
    const QWidget* host = window ? window->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    const QString title = shown_ ? shown_->text : QString();
    QStringList pairs;
    pairs << QStringLiteral("title=\"%1\"").arg(title) << "item=" + flag(itemShown_) << "visible=" + flag(tray_.shown())
          << "highlighted=" + flag(panelOpen()) << "itemRect=" + rectText(itemShown_ ? tray_.itemRect() : std::nullopt)
          << "panel=" + rectText(window ? std::optional<QRect>(window->frameGeometry()) : std::nullopt)
          << "panelVisible=" + flag(window && window->isVisible())
          << "onScreen=" + flag(window && window->windowHandle() && window->windowHandle()->isExposed())
          << "level=" + QString(window && ((window->windowFlags() & Qt::WindowStaysOnTopHint) || window->windowType() == Qt::Popup)
                                     ? "top"
                                     : "normal")
          << "alpha=" + QString::number(window ? window->windowOpacity() : 0.0)
          << "content=" + rectText(window ? std::optional<QRect>(window->rect()) : std::nullopt)
          << "host=" + rectText(host ? std::optional<QRect>(host->geometry()) : std::nullopt)
          << "number=" + QString::number(window && window->windowHandle() ? quint64(window->winId()) : 0);
    return pairs.join(' ');
}

// Opens without a point and without the pause that clicked observes after a closing.
void StatusItemController::toggle() {
    if (panelOpen()) close();
    else open(std::nullopt);
}

}  // namespace corvane

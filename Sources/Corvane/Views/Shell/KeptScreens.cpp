/*
 * Maps sidebar items to live screen widgets and shows one of them, while KeptScreensModel decides
 * which items stay. A selection builds its screen if there is none, tells the model, deletes the
 * evicted screens and then lays out and shows the chosen one. One timer builds screens ahead and
 * another trims old ones. The items the model returns from touch() or trim() must go to drop(), or
 * the map would keep widgets the model has forgotten.
 */
#include "Corvane/Views/Shell/KeptScreens.h"

#include <QElapsedTimer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/KeptScreensTrim.h"

namespace corvane {

namespace {
// Seconds since the first call. The timer is shared by the whole process, so only differences
// between two readings mean anything.
double uptime() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return double(t.nsecsElapsed()) / 1e9;
}
}  // namespace

// The key is the kind's number, with a colon and the agent's raw value added for agent items. Each
// agent thus has its own activity, while other items share one per kind.
ScreenActivity& screenActivity(const SidebarItem& item) {
    std::string key = std::to_string(int(item.kind));
    if (item.isAgent()) key += ":" + std::string(ludrel::rawValue(item.agentID));
    return ScreenActivity::of(key);
}

KeptScreens::KeptScreens(int limit, Builder content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), model_(limit, uptime),
      prewarmTimer_(new QTimer(this)), trimTimer_(new QTimer(this)) {
    model_.setActive = [](const SidebarItem& item, bool active) {
        ScreenActivity& a = screenActivity(item);
        a.setActive(active);
        if (active) a.setNow(ScreenActivity::clock());
    };
    prewarmTimer_->setSingleShot(true);
    connect(prewarmTimer_, &QTimer::timeout, this, &KeptScreens::prewarmNext);
    trimTimer_->setInterval(60000);
    connect(trimTimer_, &QTimer::timeout, this, &KeptScreens::trimStale);
    trimTimer_->start();
    connect(&KeptScreensTrim::shared(), &KeptScreensTrim::trimKeptScreens, this, &KeptScreens::trimAllHidden);
}

QWidget* KeptScreens::screen(const SidebarItem& item) const {
    auto it = screens_.find(item);
    return it == screens_.end() ? nullptr : it->second;
}

QWidget* KeptScreens::ensureScreen(const SidebarItem& item, bool shown) {
    QWidget* w = screen(item);
    if (!w) {
        w = content_ ? content_(item) : new QWidget();
        w->setParent(this);
        ScreenActivity::attach(w, &screenActivity(item));
        screens_[item] = w;
        // Built at the current frame; a screen built ahead keeps that frame until shown.
        w->setGeometry(0, 0, width_ ? std::min(*width_, width()) : width(), height());
        if (!shown) w->hide();
    }
    return w;
}

void KeptScreens::setSelection(const SidebarItem& item) {
    // selection_ starts as a default item, so without touched_ a first selection equal to it would
    // build nothing.
    if (touched_ && item == selection_) return;
    selection_ = item;
    touched_ = true;
    QWidget* shown = ensureScreen(item, true);
    // touch() never evicts the item it is given, so `shown` stays valid through the drop.
    drop(model_.touch(item));
    for (auto& [k, w] : screens_) {
        if (w != shown) {
            w->hide();  // keeps its geometry: hidden screens are not laid out again
            w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    }
    shown->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Sized before it is shown, because a hidden screen may still have the geometry of an older
    // window size.
    layoutShown();
    shown->show();
    shown->raise();
    Q_EMIT screenShown(item, shown);
}

void KeptScreens::drop(const std::vector<SidebarItem>& items) {
    for (const SidebarItem& k : items) {
        auto it = screens_.find(k);
        if (it == screens_.end()) continue;
        it->second->hide();
        // Deletion waits for the event loop, as the change of selection may have come from a
        // handler of this very screen.
        it->second->deleteLater();
        screens_.erase(it);
    }
}

void KeptScreens::setScreenWidth(std::optional<int> width) {
    if (width_ == width) return;
    width_ = width;
    layoutShown();
}

void KeptScreens::layoutShown() {
    QWidget* w = screen(selection_);
    if (!w) return;
    const QRect geo(0, 0, width_ ? *width_ : width(), height());
    if (w->geometry() != geo) w->setGeometry(geo);
}

void KeptScreens::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutShown();
}

void KeptScreens::setPrewarm(std::vector<SidebarItem> items) {
    prewarm_ = std::move(items);
    prewarmNext_ = 0;
    prewarmTimer_->stop();
    if (!prewarm_.empty()) prewarmTimer_->start(2500);
}

void KeptScreens::prewarmNext() {
    // Items that are kept already, or find the limit reached, are passed over without a wait. At
    // most one screen is built per timer turn, so the interface can respond in between.
    while (prewarmNext_ < prewarm_.size()) {
        const SidebarItem item = prewarm_[prewarmNext_++];
        if (model_.contains(item) || int(model_.kept().size()) >= model_.limit()) continue;
        if (model_.admitAhead(item)) {
            QWidget* w = ensureScreen(item, false);
            w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            prewarmTimer_->start(450);
            return;
        }
    }
}

// With a check every 60 s, a hidden screen goes roughly 900 to 960 s after it was hidden.
void KeptScreens::trimStale() { drop(model_.trim(staleAfter, selection_)); }

// Zero seconds matches every hidden screen, however recent; the selection stays.
void KeptScreens::trimAllHidden() { drop(model_.trim(0, selection_)); }

}  // namespace corvane

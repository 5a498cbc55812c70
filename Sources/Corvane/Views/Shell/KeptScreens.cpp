#include "Corvane/Views/Shell/KeptScreens.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "Corvane/Views/Overlay/ScreenActivity.h"

namespace corvane {

// ---- model ----

KeptScreensModel::KeptScreensModel(int limit, std::function<double()> now) : limit_(limit), now_(std::move(now)) {}

bool KeptScreensModel::contains(const SidebarItem& item) const {
    return std::find(kept_.begin(), kept_.end(), item) != kept_.end();
}

int KeptScreensModel::stamp(const SidebarItem& item) const {
    auto it = lastUsed_.find(item);
    return it == lastUsed_.end() ? 0 : it->second;
}

std::optional<double> KeptScreensModel::hiddenAt(const SidebarItem& item) const {
    auto it = hiddenAt_.find(item);
    if (it == hiddenAt_.end()) return std::nullopt;
    return it->second;
}

void KeptScreensModel::forget(const SidebarItem& item) {
    kept_.erase(std::remove(kept_.begin(), kept_.end(), item), kept_.end());
    lastUsed_.erase(item);
    hiddenAt_.erase(item);
}

std::vector<SidebarItem> KeptScreensModel::touch(const SidebarItem& item) {
    ++clock_;
    lastUsed_[item] = clock_;
    if (!contains(item)) kept_.push_back(item);
    std::vector<SidebarItem> evicted;
    const size_t cap = size_t(std::max(1, limit_));
    while (kept_.size() > cap) {
        const SidebarItem* victim = nullptr;
        int best = 0;
        for (const SidebarItem& k : kept_) {
            if (k == item) continue;
            const int s = stamp(k);
            if (!victim || s < best) {
                victim = &k;
                best = s;
            }
        }
        if (!victim) break;
        const SidebarItem v = *victim;
        evicted.push_back(v);
        forget(v);
    }
    if (setActive) {
        for (const SidebarItem& k : kept_) setActive(k, k == item);
    }
    const double t = now_();
    hiddenAt_.erase(item);
    for (const SidebarItem& k : kept_) {
        if (!(k == item) && !hiddenAt_.count(k)) hiddenAt_[k] = t;
    }
    return evicted;
}

std::vector<SidebarItem> KeptScreensModel::trim(double seconds, const SidebarItem& selection) {
    const double t = now_();
    std::vector<SidebarItem> stale;
    for (const SidebarItem& k : kept_) {
        if (k == selection) continue;
        auto it = hiddenAt_.find(k);
        const double since = it == hiddenAt_.end() ? t : it->second;
        if (t - since >= seconds) stale.push_back(k);
    }
    for (const SidebarItem& k : stale) forget(k);
    return stale;
}

bool KeptScreensModel::admitAhead(const SidebarItem& item) {
    if (contains(item) || int(kept_.size()) >= limit_) return false;
    if (setActive) setActive(item, false);
    kept_.push_back(item);
    lastUsed_[item] = 0;
    hiddenAt_[item] = now_();
    return true;
}

// ---- memory pressure ----

KeptScreensTrim& KeptScreensTrim::shared() {
    static KeptScreensTrim* t = new KeptScreensTrim();
    return *t;
}

bool KeptScreensTrim::installed() { return shared().poll_ != nullptr; }

bool KeptScreensTrim::underPressure(const QString& pressure, const QString& meminfo) {
    static const QRegularExpression some(QStringLiteral("^some\\s+avg10=([0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    const auto m = some.match(pressure);
    if (m.hasMatch()) return m.captured(1).toDouble() > 10.0;
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression avail(QStringLiteral("^MemAvailable:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const auto t = total.match(meminfo);
    const auto a = avail.match(meminfo);
    if (!t.hasMatch() || !a.hasMatch()) return false;
    const double tv = t.captured(1).toDouble();
    return tv > 0 && a.captured(1).toDouble() / tv < 0.05;
}

void KeptScreensTrim::install() {
    KeptScreensTrim& s = shared();
    if (s.poll_) return;
    s.poll_ = new QTimer(&s);
    s.poll_->setInterval(30000);
    QObject::connect(s.poll_, &QTimer::timeout, &s, [&s] {
        auto read = [](const char* path) {
            QFile f(QString::fromLatin1(path));
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.read(4096)) : QString();
        };
        if (underPressure(read("/proc/pressure/memory"), read("/proc/meminfo"))) s.post();
    });
    s.poll_->start();
}

// ---- widget ----

namespace {
double uptime() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return double(t.nsecsElapsed()) / 1e9;
}
}  // namespace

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
    if (touched_ && item == selection_) return;
    selection_ = item;
    touched_ = true;
    QWidget* shown = ensureScreen(item, true);
    drop(model_.touch(item));
    for (auto& [k, w] : screens_) {
        if (w != shown) {
            w->hide();  // keeps its geometry: hidden screens are not laid out again
            w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    }
    shown->setAttribute(Qt::WA_TransparentForMouseEvents, false);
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

void KeptScreens::trimStale() { drop(model_.trim(staleAfter, selection_)); }

void KeptScreens::trimAllHidden() { drop(model_.trim(0, selection_)); }

}  // namespace corvane

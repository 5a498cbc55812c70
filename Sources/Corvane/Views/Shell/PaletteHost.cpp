/*
 * Turns the navigation's palette-open flag into a command palette over a dimmed backdrop, and
 * feeds that palette from the application model. The flag is the one switch: closing by a click or
 * by the palette only writes it, and sync() answers the change. A closing palette moves from
 * palette_ to leaving_ while it animates out, and settle() hides the layer when both it and the
 * fade are done. While the palette is open, holdFocus() keeps the keyboard with it.
 */
#include "Corvane/Views/Shell/PaletteHost.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/SessionDetailState.h"
#include "CorvaneTheme/Motion.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "Corvane/Views/Components/CommandPalette.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/RootView.h"

namespace corvane {

namespace {
// Holds no data of its own: each call asks the application model, so the palette sees current
// sessions. The AppModel must outlive it.
class AppPaletteModel final : public PaletteModel {
public:
    explicit AppPaletteModel(AppModel& m) : m_(m) {}
    std::vector<ludrel::AgentID> installedAgents() const override { return m_.feed().installedAgents(); }
    const ludrel::SessionList& sessions(ludrel::AgentID agent) const override {
        return m_.feed().store(agent).sessions();
    }
    ludrel::LiveState live(ludrel::AgentID agent, const std::string& id) const override {
        const auto& live = m_.feed().store(agent).live();
        auto it = live.find(id);
        // A session without a live entry counts as idle.
        return it == live.end() ? ludrel::LiveState::idle : it->second;
    }
    std::int64_t interactiveCount(ludrel::AgentID agent) const override { return m_.feed().store(agent).stats().interactive; }
    double now() const override { return m_.feed().now(); }
    QString takeSeed() override {
        const QString seed = m_.navigation().paletteSeed();
        // Handed out once: the seed is cleared on reading, so the next opening does not repeat it.
        if (!seed.isEmpty()) m_.navigation().setPaletteSeed({});
        return seed;
    }
    void openSession(const std::string& id) override {
        // A kept session screen would otherwise come back on whatever tab it was left on.
        SessionDetailState::requestInitialTab(id, DetailTab::conversation);
        m_.openSession(id);
    }
    void openNewMainWindow() override { WindowOpener::openAnother(m_); }
    void closePalette() override { m_.navigation().setPaletteOpen(false); }

private:
    AppModel& m_;
};
}  // namespace

std::unique_ptr<PaletteModel> makePaletteModel(AppModel& model) { return std::make_unique<AppPaletteModel>(model); }

PaletteHost::PaletteHost(NavigationState& navigation, std::unique_ptr<PaletteModel> model, QWidget* parent)
    : QWidget(parent), navigation_(navigation), paletteModel_(std::move(model)), backdropAnim_(new QVariantAnimation(this)) {
    setObjectName("PaletteHost");
    setAttribute(Qt::WA_NoSystemBackground);
    const CardMotion::Timing timing = CardMotion::Timing::of(Motion::snappy());
    backdropAnim_->setDuration(timing.ms);
    backdropAnim_->setEasingCurve(timing.curve);
    connect(backdropAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        backdrop_ = v.toDouble();
        update();
    });
    connect(backdropAnim_, &QVariantAnimation::finished, this, &PaletteHost::settle);
    connect(&navigation_, &NavigationState::paletteOpenChanged, this, &PaletteHost::sync);
    // This signal covers the whole application, so holdFocus() has to sort out which changes
    // concern it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { holdFocus(now); });
    // The flag may already be set when the host is built.
    sync();
}

CommandPalette* PaletteHost::palette() const { return palette_.data(); }

PaletteHost::~PaletteHost() {
    // The base class deletes child widgets after this class's members are gone, so the destroyed
    // handler must not run then.
    if (leaving_) disconnect(leaving_, nullptr, this, nullptr);
    // Deleted here, while the paletteModel_ it was built on still exists.
    delete palette_.data();
}

void PaletteHost::sync() {
    const bool open = navigation_.paletteOpen();
    const CardMotion::Timing timing = CardMotion::Timing::of(Motion::snappy());
    if (open && !palette_) {
        palette_ = new CommandPalette(*paletteModel_, this);
        palette_->setObjectName("CommandPalette");
        // Called directly to place the new palette before its entry animation; the event argument
        // is not used.
        resizeEvent(nullptr);
        palette_->show();
        CardMotion::enter(palette_, {1, slide}, timing);
    } else if (!open && palette_) {
        leaving_ = palette_;
        // Cleared at once, so opening again during the exit builds a new palette instead of
        // reviving the old one.
        palette_.clear();
        connect(leaving_, &QObject::destroyed, this, [this] {
            // Heard while the palette is being destroyed, before its guard clears.
            leaving_.clear();
            settle();
        });
        CardMotion::leave(leaving_, {1, slide}, timing);
    }
    const double target = open ? 1 : 0;
    backdropAnim_->stop();
    // With reduced motion, or when closed and not on view, as at construction, the backdrop jumps
    // to its end value.
    if (ReduceMotion::enabled() || (!isVisible() && !open)) {
        backdrop_ = target;
    } else if (backdrop_ != target) {
        // From where the backdrop is, also in the middle of a fade.
        backdropAnim_->setStartValue(backdrop_);
        backdropAnim_->setEndValue(target);
        // Scaled by the distance left, so a reversed fade keeps its pace: with a full time of 200
        // ms, closing from 0.5 takes 100 ms. The minimum of 1 avoids an empty animation.
        backdropAnim_->setDuration(std::max(1, int(timing.ms * std::abs(target - backdrop_))));
        backdropAnim_->start();
    }
    // Closing, the layer lets clicks through at once, while it still fades.
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    if (open) {
        show();
        raise();
    }
    settle();
    update();
}

// Called from sync(), the end of the fade and the end of the leaving palette. These come in no
// fixed order, so each call checks all conditions and the last one hides the layer.
void PaletteHost::settle() {
    if (navigation_.paletteOpen() || palette_) return;
    if (backdropAnim_->state() == QAbstractAnimation::Running && backdrop_ > 0) return;
    if (leaving_ && leaving_->isVisible()) return;
    backdrop_ = 0;
    hide();
}

void PaletteHost::holdFocus(QWidget* now) {
    // A palette on its way out takes no keys (its field asks for the focus one turn after it shows).
    if (leaving_ && now && leaving_->isAncestorOf(now)) {
        now->clearFocus();
        return;
    }
    // Leaves alone a lost focus, another window, and anything inside this host. Focus going
    // elsewhere in the same window is brought back to the palette's field.
    if (!palette_ || !now || now->window() != window() || now == this || isAncestorOf(now)) return;
    // The modal overlay lies above the palette: what it shows takes the keys.
    if (OverlayCenter::main().holdsAnything()) return;
    palette_->field()->setFocus(Qt::OtherFocusReason);
}

void PaletteHost::resizeEvent(QResizeEvent*) {
    if (!palette_) return;
    // Keeps 20 points free at each side and below: in a host 800 wide the palette gets at most
    // 760.
    const QSize s = palette_->sizeHint().boundedTo(QSize(width() - 40, height() - (top + 20)));
    palette_->setGeometry((width() - s.width()) / 2, top, s.width(), s.height());
}

void PaletteHost::paintEvent(QPaintEvent*) {
    if (backdrop_ <= 0) return;
    QPainter p(this);
    // Fully open, the alpha is 255 * 0.18 = 45.9, rounded to 46.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * 0.18 * backdrop_))));
}

void PaletteHost::mousePressEvent(QMouseEvent* event) {
    navigation_.setPaletteOpen(false);
    event->accept();
}

}  // namespace corvane

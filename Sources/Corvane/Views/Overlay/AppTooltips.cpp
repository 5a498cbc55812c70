/*
 * Runs a hover tip from the pointer entering a widget to the pill on screen. A hover filter on the
 * widget names the wanted text, which starts a single-shot timer; when it fires, the text is
 * checked against the one still wanted, then measured, placed and shown in one reused window. All
 * of this goes through a single shared state, so a new request replaces the pending one. Leaving,
 * input or loss of focus clears the wanted text, which also voids a late timer.
 */
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/TooltipPreview.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "Corvane/Views/Overlay/PopupScreen.h"
#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Probe/DevProbe.h"
#include "Corvane/Views/Overlay/WindowShape.h"
#include "CorvaneTheme/Switches.h"

namespace corvane::Tooltips {

namespace {

// Built on first use, since its font needs the application object to exist.
const TooltipStyle& tipStyle() {
    static const TooltipStyle style;
    return style;
}

// It takes neither focus nor mouse events, so typing stays where it was and the pointer passing
// over the pill does not leave the widget below.
class TipPanel final : public QWidget {
public:
    TipPanel()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName("TooltipPanel");
    }
    QSizeF load(const QString& text, bool dark) {
        text_ = text;
        dark_ = dark;
        const QSizeF s = pillSize(text, tipStyle());
        wraps_ = s.width() > tipStyle().wrap;
        return s;
    }
    const QString& text() const { return text_; }
    bool dark() const { return dark_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(hexColor(dark_ ? "#F4F4F6" : "#585B63"));
        const TooltipStyle& s = tipStyle();
        const double radius = WindowShape::cornerRadius(s.radius);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        p.setPen(dark_ ? hexColor("#2B2D33") : QColor(Qt::white));
        p.setFont(s.font);
        p.drawText(QRectF(rect()).adjusted(s.padX, s.padY, -s.padX, -s.padY), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   text_);
    }

private:
    QString text_;
    bool dark_ = false;
    bool wraps_ = false;
};

// `current` is the text wanted now, set while the delay still runs, so it can hold a value with no
// pill on screen.
struct State {
    bool installed = false;
    std::optional<QString> current;
    QTimer* pending = nullptr;
    QPointer<TipPanel> panel;
    std::optional<double> hiddenAt;
};

State& state() {
    static State s;
    return s;
}

void install() {
    State& s = state();
    if (s.installed) return;
    s.installed = true;
    ScrollActivity::install();
    // Not through EventMonitor: a tip must hide on every press even when another monitor swallows it.
    struct Dismisser final : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            switch (e->type()) {
                case QEvent::MouseButtonPress:
                case QEvent::KeyPress:
                case QEvent::Wheel:
                    if (state().current || visible()) dismiss();
                    break;
                default:
                    break;
            }
            // Not consumed: the press or key still reaches its target.
            return false;
        }
    };
    auto* d = new Dismisser();
    d->setParent(qApp);
    qApp->installEventFilter(d);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState st) {
        if (st != Qt::ApplicationActive) dismiss();
    });
}

}  // namespace

bool benchOff() {
    return Switches::current().noTooltips;
}

// Returned by reference so that a test can assign its own. The default counts from its first call,
// which is enough because just the difference between two readings is used.
std::function<double()>& clock() {
    static std::function<double()> c = [] {
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return double(t.nsecsElapsed()) / 1e9;
    };
    return c;
}

double delay(bool isVisible, std::optional<double> secondsSinceHidden) {
    if (isVisible) return 0.03;
    if (secondsSinceHidden && *secondsSinceHidden < 0.5) return 0.03;
    return 0.6;
}

// In a frame of 1000 by 800, a pill of 80 by 20 for a pointer at (990, 780) goes to (916, 746):
// 982 would pass the right margin, and 802 plus 20 would pass the bottom, so it opens upwards.
QPointF placement(const QPointF& p, const QSizeF& s, const QRectF& v, const TooltipStyle& style) {
    const double m = style.margin;
    double x = std::max(p.x() - style.left, v.left() + m);
    if (x > v.right() - s.width() - m) x = v.right() - s.width() - m;
    double y = p.y() + style.below;
    if (y + s.height() > v.bottom() - m) y = p.y() - style.above - s.height();
    return {x, y};
}

QSizeF pillSize(const QString& text, const TooltipStyle& style) {
    const QFontMetricsF fm(style.font);
    const double single = fm.horizontalAdvance(text);
    // One point more than the text and its padding, so that rounding never wraps a single line.
    const double padW = 2 * style.padX + 1, padH = 2 * style.padY;
    if (single <= style.wrap) return {std::ceil(single) + padW, std::ceil(fm.height()) + padH};
    const QRectF r = fm.boundingRect(QRectF(0, 0, style.wrap, style.wrapHeight), Qt::TextWordWrap, text);
    return {std::ceil(r.width()) + padW, std::min(style.wrapHeight, std::ceil(r.height())) + padH};
}

std::optional<QString> current() { return state().current; }
bool visible() { return state().panel && state().panel->isVisible(); }
bool pending() { return state().pending && state().pending->isActive(); }
QWidget* panel() { return state().panel.data(); }

QWidget* preview(const QString& text, bool dark) {
    auto* pill = new TipPanel;
    const QSizeF size = pill->load(text, dark);
    pill->resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    return pill;
}

void show(const std::optional<QString>& text) {
    // An empty request leaves a tip already up or pending as it is.
    if (!text || text->isEmpty()) return;
    install();
    State& s = state();
    s.current = text;
    if (!s.pending) {
        s.pending = new QTimer(qApp);
        s.pending->setSingleShot(true);
    }
    s.pending->stop();
    // The timer is reused, so the connection for the earlier text has to go first; otherwise both
    // would run.
    QObject::disconnect(s.pending, &QTimer::timeout, nullptr, nullptr);
    const std::optional<double> since = s.hiddenAt ? std::optional(clock()() - *s.hiddenAt) : std::nullopt;
    const QString t = *text;
    // The pointer is read when the delay ends, so the pill appears where it rests then, not where
    // it entered.
    QObject::connect(s.pending, &QTimer::timeout, qApp, [t] { present(t, QCursor::pos()); });
    s.pending->start(int(std::lround(delay(visible(), since) * 1000)));
}

// Matching on the text keeps a late Leave from taking down a different tip that another widget has
// since asked for.
void hide(const std::optional<QString>& text) {
    if (!text || !state().current || *text != *state().current) return;
    dismiss();
}

void dismiss() {
    State& s = state();
    s.current.reset();
    if (s.pending) s.pending->stop();
    if (s.panel && s.panel->isVisible()) {
        s.panel->hide();
        // Recorded only when a pill was really up; cancelling a pending one does not earn the next
        // hover the short delay.
        s.hiddenAt = clock()();
    }
}

void present(const QString& text, const QPointF& at) {
    State& s = state();
    if (!s.current || *s.current != text) return;  // a stale request
    // An inactive application shows a tip only with an active window of its own or in a scripted
    // run.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive && !QApplication::activeWindow() &&
        !DebugSnapshots::scripted()) {
        return;
    }
    Appearance appearance = AppearanceState::shared().current();
    QWidget* under = QApplication::widgetAt(at.toPoint());
    // The colours follow the window under the pointer; with none there, or just the pill itself,
    // those of the active window.
    if (under && under->window() != s.panel) {
        appearance = appearanceOf(under->window());
    } else if (QWidget* active = QApplication::activeWindow()) {
        appearance = appearanceOf(active);
    }
    if (!s.panel) s.panel = new TipPanel();
    const QSizeF size = s.panel->load(text, appearance == Appearance::dark);
    const QPointF origin = placement(at, size, PopupScreen::available(under ? under->window() : nullptr, at), tipStyle());
    s.panel->setGeometry(QRectF(origin, size).toRect());
    s.panel->show();
    s.panel->raise();
    s.panel->update();
}

namespace {

// The hover handler of one widget.
class TipHover final : public QObject {
public:
    TipHover(QWidget* w) : QObject(w), widget_(w) { setObjectName(QStringLiteral("corvTipHover")); }
    // Found by name: the class has no meta-object of its own, so findChild<TipHover*> would match any child.
    static TipHover* of(const QWidget* w) {
        return static_cast<TipHover*>(w->findChild<QObject*>(QStringLiteral("corvTipHover"), Qt::FindDirectChildrenOnly));
    }
    std::optional<QString> text;
    bool inside = false;

    // Swapping while hovered goes through hide and show: a visible tip was hidden just now, so its
    // replacement waits 0.03 s, while one still pending starts its delay anew. A cleared text just
    // hides.
    void setText(const std::optional<QString>& t) {
        if (t == text) return;
        const auto old = text;
        text = t;
        if (inside) {
            Tooltips::hide(old);
            Tooltips::show(text);
        }
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != widget_) return false;
        switch (e->type()) {
            case QEvent::Enter: {
                // `inside` stays false, so the tip waits until the pointer leaves and comes back.
                if (ScrollActivity::isScrolling()) break;  // content sliding under a resting pointer
                inside = true;
                Tooltips::show(text);
                break;
            }
            case QEvent::Leave:
                inside = false;
                Tooltips::hide(text);
                break;
            // A widget hidden under the pointer may get no Leave first, so its tip is taken down
            // here.
            case QEvent::Hide:
                if (inside) Tooltips::hide(text);
                inside = false;
                break;
            case QEvent::ToolTip:
                return true;  // no platform tip on top of ours
            default:
                break;
        }
        return false;
    }

    ~TipHover() override {
        if (inside) Tooltips::hide(text);
    }

private:
    QWidget* widget_;
};

}  // namespace

void attach(QWidget* widget, const std::optional<QString>& text) {
    if (!widget || benchOff()) return;
    ScrollActivity::install();  // the hover test below needs the wheel times from the start
    // Attaching again reuses the handler, so one widget has one filter and a changed text can
    // replace a shown tip.
    TipHover* hover = TipHover::of(widget);
    if (!hover) {
        hover = new TipHover(widget);
        widget->installEventFilter(hover);
        widget->setAttribute(Qt::WA_Hover);
    }
    hover->setText(text && !text->isEmpty() ? text : std::nullopt);
    widget->setAccessibleDescription(text.value_or(QString()));
}

// A height of 0, as before layout, counts as not cut. With 16 shown, 16.4 needed is within the
// tolerance and 32 is cut.
bool isCut(double shownHeight, double neededHeight) { return shownHeight > 0 && shownHeight + 0.5 < neededHeight; }

}  // namespace corvane::Tooltips

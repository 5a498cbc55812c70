#include "Corvane/App/XEmbedTrayIcon.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Corvane/App/X11TrayManager.h"

#ifdef TOVARIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace corvane {

namespace {
// The size most trays give their icons; the manager sets its own once it embeds the window.
constexpr int kTrayIconStartSide = 22;
}  // namespace

XEmbedTrayIcon::XEmbedTrayIcon(X11TrayManager& manager)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      manager_(manager) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    alpha_ = manager_.wantsAlpha();
    if (alpha_) setAttribute(Qt::WA_TranslucentBackground);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

uint32_t XEmbedTrayIcon::windowNumber() const { return testAttribute(Qt::WA_WState_Created) ? uint32_t(winId()) : 0; }

bool XEmbedTrayIcon::dock() {
    if (!manager_.owned()) return false;
    // Off every screen until the manager takes it in.
    setGeometry(-10 * kTrayIconStartSide, -10 * kTrayIconStartSide, kTrayIconStartSide, kTrayIconStartSide);
    show();
    manager_.markEmbeddable(windowNumber());
    return manager_.requestDock(windowNumber());
}

// The widget's own idea of its place and size lags behind the manager's: the server says where it
// is now.
std::optional<QRect> XEmbedTrayIcon::screenRect() const { return docked_ ? manager_.screenRect(windowNumber()) : std::nullopt; }

void XEmbedTrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

bool XEmbedTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef TOVARIN_HAVE_XCB
    if (eventType != "xcb_generic_event_t" || !testAttribute(Qt::WA_WState_Created)) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY) return false;
    auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
    if (r->window != xcb_window_t(winId())) return false;
    const bool inTray = r->parent != manager_.root();
    if (inTray == docked_) return false;
    docked_ = inTray;
    if (!inTray) {
        hide();
        Q_EMIT undocked();
    }
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}

void XEmbedTrayIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without a visual with an alpha channel the tray shows the window's own ground.
    if (!alpha_) p.fillRect(rect(), palette().window());
    const int side = std::min(width(), height());
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    icon_.paint(&p, square);
}

void XEmbedTrayIcon::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT activated(event->globalPosition().toPoint());
}

void XEmbedTrayIcon::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace corvane

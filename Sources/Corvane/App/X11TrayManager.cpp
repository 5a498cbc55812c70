#include "Corvane/App/X11TrayManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

#ifdef TOVARIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>
#endif

namespace corvane {

#ifdef TOVARIN_HAVE_XCB
namespace {
xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

xcb_screen_t* defaultScreen(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == number) return it.data;
    return nullptr;
}
}  // namespace
#endif

X11TrayManager::X11TrayManager(QObject* parent) : QObject(parent) {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c) return;
    // The first screen, where the application's windows and the tray are.
    const int number = 0;
    xcb_screen_t* screen = defaultScreen(c, number);
    if (!screen) return;
    selection_ = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
    manager_ = atom(c, "MANAGER");
    colors_ = atom(c, "_NET_SYSTEM_TRAY_COLORS");
    // The manager's message goes to the root window's structure listeners: listen there too,
    // keeping what the application already listens to.
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, screen->root), nullptr);
    const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attrs);
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

X11TrayManager::~X11TrayManager() {
    if (selection_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11TrayManager::owned() const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = selection_ ? connection() : nullptr;
    if (!c) return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
    if (!owner) return false;
    const bool yes = owner->owner != XCB_NONE;
    std::free(owner);
    return yes;
#else
    return false;
#endif
}

std::optional<TrayColors> X11TrayManager::parseColors(const uint32_t* values, size_t count) {
    if (!values || count < 12) return std::nullopt;
    const auto colour = [&](size_t i) {
        const auto channel = [&](size_t k) { return int(std::min<uint32_t>(values[i * 3 + k], 65535) / 257); };
        return QColor(channel(0), channel(1), channel(2));
    };
    return TrayColors{colour(0), colour(1), colour(2), colour(3)};
}

std::optional<TrayColors> X11TrayManager::colors() const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = selection_ && colors_ ? connection() : nullptr;
    if (!c) return std::nullopt;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
    const xcb_window_t window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (window == XCB_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, colors_, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    if (!reply) return std::nullopt;
    std::optional<TrayColors> out;
    if (reply->format == 32)
        out = parseColors(static_cast<const uint32_t*>(xcb_get_property_value(reply)),
                          size_t(xcb_get_property_value_length(reply)) / 4);
    std::free(reply);
    return out;
#else
    return std::nullopt;
#endif
}

bool X11TrayManager::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef TOVARIN_HAVE_XCB
    if (!selection_ || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (m->format == 32 && m->type == manager_ && m->data.data32[1] == selection_) Q_EMIT arrived();
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}

}  // namespace corvane

/*
 * Finds the X11 system tray's manager window, watches it come and go, and speaks the docking
 * protocol with it. The constructor interns the atoms that the other methods depend on, then
 * starts listening and follows the manager already there. The owner of the tray selection is asked
 * for anew at each use, while followed_ serves only to recognise the destruction of the watched
 * window. Built without XCB, or run on another platform, the queries answer with zero, false or
 * nothing.
 */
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
// Null under Wayland or any other platform plugin; callers take that as having no X tray to talk
// to. The connection is Qt's own and must not be closed here.
xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The atom is created if no client has used the name yet, so a tray
// that starts later can still be recognised by it.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// Null when the number is past the last screen.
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
    root_ = screen->root;
    // Each screen has its own tray selection; screen 0 gives _NET_SYSTEM_TRAY_S0.
    selection_ = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
    manager_ = atom(c, "MANAGER");
    colors_ = atom(c, "_NET_SYSTEM_TRAY_COLORS");
    opcode_ = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    visual_ = atom(c, "_NET_SYSTEM_TRAY_VISUAL");
    // The manager's message goes to the root window's structure listeners: listen there too,
    // keeping what the application already listens to.
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, screen->root), nullptr);
    const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attrs);
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The owner is read only after listening has begun: a manager starting in between is then
    // found here or announced by its message. One that was already running is followed without
    // arrived() being emitted.
    follow(owner());
#endif
}

X11TrayManager::~X11TrayManager() {
    if (selection_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The window holding the tray selection, or 0 when there is none or the server gives no answer.
uint32_t X11TrayManager::owner() const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = selection_ ? connection() : nullptr;
    if (!c) return 0;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
    if (!owner) return 0;
    const uint32_t window = owner->owner;
    std::free(owner);
    return window;
#else
    return 0;
#endif
}

void X11TrayManager::follow(uint32_t window) {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = connection();
    // Following the same window twice does nothing, and a window of 0 leaves the one followed so
    // far in place.
    if (!c || !window || window == followed_) return;
    followed_ = window;
    // The manager's window is another client's: this mask is this connection's own on it.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
#else
    (void)window;
#endif
}

// Tells whether the manager asks for icons with an alpha channel, by looking up the depth of the
// visual it names. A manager without the property counts as not asking.
bool X11TrayManager::wantsAlpha() const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = visual_ ? connection() : nullptr;
    const uint32_t window = c ? owner() : 0;
    if (!window) return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, visual_, XCB_ATOM_VISUALID, 0, 1), nullptr);
    if (!reply) return false;
    uint32_t id = 0;
    // Format and length are checked before the value is read, because a missing property still
    // yields a reply, with format 0 and no data.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        id = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    if (!id) return false;
    // A visual does not carry its depth; it is listed under one. So the walk goes through screens,
    // depths and visuals: an id found under depth 32 gives true, under 24 false.
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s))
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == id) return d.data->depth == 32;
    return false;
#else
    return false;
#endif
}

// True means that the request was sent, not that the manager has taken the window in.
bool X11TrayManager::requestDock(uint32_t window) const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = opcode_ ? connection() : nullptr;
    const uint32_t manager = c ? owner() : 0;
    if (!manager || !window) return false;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = manager;
    m.type = opcode_;
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
    m.data.data32[2] = window;
    // With an empty event mask the server delivers the message to the client that created the
    // manager's window.
    xcb_send_event(c, 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    return true;
#else
    (void)window;
    return false;
#endif
}

void X11TrayManager::markEmbeddable(uint32_t window) const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = selection_ ? connection() : nullptr;
    if (!c || !window) return;
    // Protocol version 0, and mapped: the embedder keeps the window shown.
    const xcb_atom_t info = atom(c, "_XEMBED_INFO");
    const uint32_t values[2] = {0, 1};
    // The property is its own type, as XEMBED has it: _XEMBED_INFO stands for both name and type.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, info, info, 32, 2, values);
    xcb_flush(c);
#else
    (void)window;
#endif
}

std::optional<QRect> X11TrayManager::screenRect(uint32_t window) const {
#ifdef TOVARIN_HAVE_XCB
    xcb_connection_t* c = root_ ? connection() : nullptr;
    if (!c || !window) return std::nullopt;
    // The window's origin is translated to the root because its geometry is relative to its
    // parent, which for a docked window is not the root. Both answers are needed for a rectangle.
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root_, 0, 0), nullptr);
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    std::optional<QRect> rect;
    if (at && size) rect = QRect(at->dst_x, at->dst_y, size->width, size->height);
    std::free(at);
    std::free(size);
    return rect;
#else
    (void)window;
    return std::nullopt;
#endif
}

std::optional<TrayColors> X11TrayManager::parseColors(const uint32_t* values, size_t count) {
    // Four colours of three channels each, in the order normal, error, warning, success. A shorter
    // list is refused whole.
    if (!values || count < 12) return std::nullopt;
    const auto colour = [&](size_t i) {
        // Scales 16 bits to 8: 65535 / 257 is 255 and 32896 / 257 is 128. Larger values are capped
        // first, so no channel goes above 255.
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
    // The top bit marks events sent by another client, as the manager's announcement is. A client
    // message then arrives as 161 and would not match 33 without the mask.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY && followed_) {
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window != followed_) return false;
        // Cleared before the signal, so that a later manager whose window gets the same id is
        // followed again.
        followed_ = 0;
        Q_EMIT left();
        return false;
    }
    if (type != XCB_CLIENT_MESSAGE) return false;
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
    // The announcement carries the selection in its second value and the new owner's window in the
    // third. Comparing the selection leaves out managers of other selections and other screens'
    // trays.
    if (m->format == 32 && m->type == manager_ && m->data.data32[1] == selection_) {
        follow(m->data.data32[2]);
        Q_EMIT arrived();
    }
#else
    (void)eventType;
    (void)message;
#endif
    // The event is only observed; returning false lets Qt handle it as usual.
    return false;
}

}  // namespace corvane

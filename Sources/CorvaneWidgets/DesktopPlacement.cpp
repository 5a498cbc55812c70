/*
 * Marks an X11 window as present on all workspaces and absent from taskbar and pager, by writing
 * two window properties over Qt's own XCB connection. The current state atoms are read first and
 * merged with the new ones, since the write replaces the whole list.
 */
#include "CorvaneWidgets/DesktopPlacement.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef TOVARIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace corvwidgets::host::DesktopPlacement {

#ifdef TOVARIN_HAVE_XCB
namespace {

// Asks the X server for the number behind a name, creating it if absent, and waits for the answer.
// XCB_ATOM_NONE means that no reply came.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::char_traits<char>::length(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

}  // namespace
#endif

void keepOnEveryWorkspace(QWidget& window) {
#ifdef TOVARIN_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return;

    // Keep whatever states the window already carries and add ours once each.
    std::vector<xcb_atom_t> states;
    // Offset 0 and length 1024 count 32-bit units, so at most 1024 atoms are read.
    if (xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The value length is in bytes: 12 bytes are three 4-byte atoms.
            states.assign(values, values + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
        }
        // XCB allocates the reply with malloc and leaves it to the caller to free.
        std::free(reply);
    }
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = atom(c, name);
        if (a != XCB_ATOM_NONE && std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    // Requests wait in XCB's output buffer until it is flushed or fills up.
    xcb_flush(c);
#else
    (void)window;
#endif
}

}  // namespace corvwidgets::host::DesktopPlacement

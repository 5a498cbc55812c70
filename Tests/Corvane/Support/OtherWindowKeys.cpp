/*
 * Finds another process's windows by walking the X server's window tree and comparing the process
 * id set on each window, then focuses one and sends it key events. The requests go over the
 * connection Qt already holds, which stays Qt's and is not closed here. A caller looks up a
 * window, focuses it and then sends keys; 0 stands for no window, and both later calls refuse it.
 * Built without xcb, the same functions report no window or false.
 */
#include "Support/OtherWindowKeys.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#ifdef TOVARIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace corvane::testing {

#ifdef TOVARIN_HAVE_XCB
namespace {

// xcb allocates replies with malloc, so they go back through free, not delete. unique_ptr skips
// the deleter for null, so a failed request needs no special case.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_screen_t* firstScreen(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }

// The 0 is only_if_exists: the server makes the atom when no client has used the name yet, so
// XCB_ATOM_NONE means that the request itself failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_ATOM_NONE;
}

// The mapped windows of `pid` at or under `parent`, up to `depth` levels down (a window manager puts
// each top-level window into a frame of its own), with their areas.
void findWindows(xcb_connection_t* c, xcb_window_t parent, xcb_atom_t pidAtom, uint32_t pid, int depth,
                 std::vector<std::pair<uint32_t, int>>& found) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    // A window can go away between two requests; its reply is then null and the walk passes over
    // it.
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        // Viewable means that the ancestors are mapped too, so nothing under a skipped window
        // could have counted.
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Reply<xcb_get_property_reply_t> prop(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // The value is 4 bytes long only when the property exists as a 32-bit CARDINAL; a missing
        // one or one of another type comes back empty. A window that matches is not searched
        // further, so its own child windows are not listed.
        if (prop && xcb_get_property_value_length(prop.get()) == 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(prop.get())) == pid) {
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            found.emplace_back(w, geometry ? int(geometry->width) * int(geometry->height) : 0);
        } else if (depth > 0) {
            findWindows(c, w, pidAtom, pid, depth - 1, found);
        }
    }
}

std::vector<std::pair<uint32_t, int>> windowsOf(qint64 pid) {
    std::vector<std::pair<uint32_t, int>> found;
    // With 2, the walk looks at the root's children and at two more levels below them.
    if (xcb_connection_t* c = connection()) findWindows(c, firstScreen(c)->root, atom(c, "_NET_WM_PID"), uint32_t(pid), 2, found);
    return found;
}

}  // namespace

uint32_t mappedWindowOf(qint64 pid) {
    uint32_t best = 0;
    int bestArea = 0;
    for (const auto& [window, area] : windowsOf(pid))
        if (area > bestArea) {
            best = window;
            bestArea = area;
        }
    return best;
}

std::vector<uint32_t> mappedWindowsOf(qint64 pid) {
    std::vector<uint32_t> out;
    for (const auto& [window, area] : windowsOf(pid)) out.push_back(window);
    return out;
}

bool focusWindow(uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // Setting the focus brings no reply. The server handles a connection's requests in order, so
    // this question is answered after the change was tried and shows whether it took.
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus && focus->focus == window;
}

bool sendControlKey(uint32_t window, char key) {
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 make 248, which still fits the uint8_t below.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!map) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    xcb_keycode_t code = 0;
    for (int i = 0; i < count && !code; ++i)
        if (syms[i * map->keysyms_per_keycode] == xcb_keysym_t(uint8_t(key))) code = xcb_keycode_t(setup->min_keycode + i);
    if (!code) return false;
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = code;
        event.time = XCB_CURRENT_TIME;
        event.root = firstScreen(c)->root;
        event.event = window;
        event.child = XCB_NONE;
        event.same_screen = 1;
        // Control is carried only in this state mask; no press of the Control key itself is sent.
        event.state = XCB_MOD_MASK_CONTROL;
        xcb_send_event(c, 0, window, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    // The events wait in the connection's buffer until this flush. True means they were written
    // out, not that the other process has handled them.
    return xcb_flush(c) > 0;
}

#else

uint32_t mappedWindowOf(qint64) { return 0; }
std::vector<uint32_t> mappedWindowsOf(qint64) { return {}; }
bool focusWindow(uint32_t) { return false; }
bool sendControlKey(uint32_t, char) { return false; }

#endif

}  // namespace corvane::testing

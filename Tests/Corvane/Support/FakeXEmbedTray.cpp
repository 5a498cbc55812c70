/*
 * Plays the tray side of the X11 system tray protocol over its own xcb connection, so that a test
 * can see whether an icon docks, what it shows and how it answers a click. start() claims the tray
 * selection and announces it; from then on a timer reads the docking requests, so the Qt event
 * loop has to run for icons to be embedded. The calls share the connection, the tray window and
 * the list of icons, and a zero window_ means that no tray is up. A tray ends either through
 * leave(), which hands its icons back first, or through crash(), which just drops the connection.
 * Builds without xcb get stubs.
 */
#include "Support/FakeXEmbedTray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#ifdef TOVARIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace corvane::testing {

FakeXEmbedTray::FakeXEmbedTray() {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, &FakeXEmbedTray::readEvents);
}

// leave() needs the connection to give the icons back, so it comes before disconnect(). After
// crash() both find nothing to do.
FakeXEmbedTray::~FakeXEmbedTray() {
    leave();
    disconnect();
}

#ifdef TOVARIN_HAVE_XCB
struct FakeXEmbedTray::Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t selection = 0, manager = 0, opcode = 0, xembed = 0;

    // Waits for the server's reply. The 0 asks the server to create the name if nobody has used it
    // yet; a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }
    // A visual of depth 32 (with an alpha channel) on the screen; 0 when it has none.
    xcb_visualid_t alphaVisual() const {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            if (d.data->depth == 32 && xcb_depth_visuals_length(d.data) > 0) return xcb_depth_visuals(d.data)->visual_id;
        return 0;
    }
    // Takes at most five values, the room in a 32-bit format client message; values left out stay
    // 0. The event is only queued, so the caller has to flush.
    void message(xcb_window_t to, xcb_atom_t type, std::initializer_list<uint32_t> data, uint32_t mask) const {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = to;
        m.type = type;
        std::copy(data.begin(), data.end(), m.data.data32);
        xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&m));
    }
};

void FakeXEmbedTray::disconnect() {
    // xcb_connect returns an object even when it fails, and that too has to be given to
    // xcb_disconnect, so a failed start() is cleaned up here as well.
    if (x_ && x_->c) xcb_disconnect(x_->c);
    delete x_;
    x_ = nullptr;
}

bool FakeXEmbedTray::start(bool alpha) {
    x_ = new Connection;
    x_->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x_->c)) return false;
    x_->screen = xcb_setup_roots_iterator(xcb_get_setup(x_->c)).data;
    x_->selection = x_->atom("_NET_SYSTEM_TRAY_S0");
    x_->manager = x_->atom("MANAGER");
    x_->opcode = x_->atom("_NET_SYSTEM_TRAY_OPCODE");
    x_->xembed = x_->atom("_XEMBED");
    // A strip at the top right of the screen, outside any window manager's care.
    window_ = xcb_generate_id(x_->c);
    // The values must stand in the order of the mask's bits: background, override-redirect, event
    // mask.
    const uint32_t values[] = {0x808080, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(x_->c, XCB_COPY_FROM_PARENT, window_, x_->screen->root, int16_t(x_->screen->width_in_pixels - 200), 0,
                      200, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x_->screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(x_->c, window_);
    if (alpha) {
        const xcb_visualid_t visual = x_->alphaVisual();
        if (!visual) return false;
        // Set before the selection is taken, so that an icon answering the announcement already
        // finds the visual to use.
        xcb_change_property(x_->c, XCB_PROP_MODE_REPLACE, window_, x_->atom("_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID,
                            32, 1, &visual);
    }
    xcb_set_selection_owner(x_->c, window_, x_->selection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so the server is asked who owns the selection now.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x_->c, xcb_get_selection_owner(x_->c, x_->selection), nullptr);
    const bool ours = owner && owner->owner == window_;
    std::free(owner);
    if (!ours) return false;
    // Tells clients already waiting for a tray, which listen on the root window, that one has
    // come. It must follow the ownership check, since they look up the owner and dock there.
    x_->message(x_->screen->root, x_->manager, {XCB_CURRENT_TIME, x_->selection, window_, 0, 0},
                XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_flush(x_->c);
    poll_.start();
    return true;
}

void FakeXEmbedTray::leave() {
    if (!x_ || !x_->c || !window_) return;
    poll_.stop();
    // Takes in requests that came since the last tick, so that those icons are given back too.
    readEvents();
    // Destroying a window destroys its children, so the icons must be moved out first. Unmapping
    // them keeps them from showing up on the root.
    for (uint32_t icon : icons_) {
        xcb_unmap_window(x_->c, icon);
        xcb_reparent_window(x_->c, icon, x_->screen->root, 0, 0);
    }
    icons_.clear();
    xcb_destroy_window(x_->c, window_);
    window_ = 0;
    // Waits until the server has done all of it.
    std::free(xcb_get_input_focus_reply(x_->c, xcb_get_input_focus(x_->c), nullptr));
}

// Gives nothing back itself: when the connection closes, the server destroys the tray window and
// returns the icons through the save set filled in embed().
void FakeXEmbedTray::crash() {
    poll_.stop();
    icons_.clear();
    window_ = 0;
    disconnect();
}

void FakeXEmbedTray::readEvents() {
    if (!x_ || !x_->c) return;
    while (xcb_generic_event_t* e = xcb_poll_for_event(x_->c)) {
        // The top bit marks an event sent by another client, as docking requests are: 161 & 0x7f
        // gives 33, a client message.
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // SYSTEM_TRAY_REQUEST_DOCK
            if (m->type == x_->opcode && m->format == 32 && m->data.data32[1] == 0) embed(m->data.data32[2]);
        }
        std::free(e);
    }
}

void FakeXEmbedTray::embed(uint32_t icon) {
    // Recorded even when there is no tray window to embed into.
    requests_.push_back(icon);
    if (!window_) return;
    // Were the tray to end without giving it back, the server would put the icon back on the root.
    xcb_change_save_set(x_->c, XCB_SET_MODE_INSERT, icon);
    // Icons line up in docking order: at 22 pixels a side they would start at 4, 28 and 52.
    const int x = 4 + int(icons_.size()) * (iconSide + 2);
    xcb_reparent_window(x_->c, icon, window_, int16_t(x), 3);
    const uint32_t size[] = {uint32_t(iconSide), uint32_t(iconSide)};
    xcb_configure_window(x_->c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_map_window(x_->c, icon);
    // XEMBED_EMBEDDED_NOTIFY, protocol version 0.
    x_->message(icon, x_->xembed, {XCB_CURRENT_TIME, 0, 0, window_, 0}, XCB_EVENT_MASK_NO_EVENT);
    xcb_flush(x_->c);
    icons_.push_back(icon);
}

bool FakeXEmbedTray::mapped(uint32_t window) const {
    if (!x_ || !x_->c) return false;
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, window), nullptr);
    // A window that is mapped inside an unmapped parent counts as mapped too; one that no longer
    // exists does not.
    const bool yes = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(a);
    return yes;
}

bool FakeXEmbedTray::holds(uint32_t icon) const {
    if (!x_ || !x_->c || !window_) return false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x_->c, xcb_query_tree(x_->c, icon), nullptr);
    const bool inside = tree && tree->parent == window_;
    std::free(tree);
    return inside && mapped(icon);
}

QRect FakeXEmbedTray::screenRect(uint32_t icon) const {
    if (!x_ || !x_->c) return {};
    // A window's own geometry is relative to its parent, so the position comes from translating
    // its corner to the root. If either reply is missing the rectangle is empty.
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(x_->c, xcb_translate_coordinates(x_->c, icon, x_->screen->root, 0, 0), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, icon), nullptr);
    QRect rect;
    if (at && g) rect = QRect(at->dst_x, at->dst_y, g->width, g->height);
    std::free(at);
    std::free(g);
    return rect;
}

std::vector<uint32_t> FakeXEmbedTray::pixels(uint32_t icon) const {
    const QRect r = screenRect(icon);
    if (r.isEmpty()) return {};
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x_->c, xcb_get_image(x_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, icon, 0, 0, uint16_t(r.width()), uint16_t(r.height()), ~0u),
        nullptr);
    if (!image) return {};
    // 24 and 32 bit depths alike come as 32 bits a pixel.
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    // The length is in bytes: a 22 by 22 icon gives 1936, so 484 pixels.
    std::vector<uint32_t> out(data, data + xcb_get_image_data_length(image) / 4);
    std::free(image);
    return out;
}

int FakeXEmbedTray::colours(uint32_t icon) const {
    std::set<uint32_t> seen;
    // Drops the top byte, so 0xFF102030 and 0x00102030 count as one colour.
    for (uint32_t p : pixels(icon)) seen.insert(p & 0xFFFFFF);
    return int(seen.size());
}

int FakeXEmbedTray::depth(uint32_t window) const {
    xcb_get_geometry_reply_t* g = x_ && x_->c ? xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, window), nullptr) : nullptr;
    const int d = g ? g->depth : 0;
    std::free(g);
    return d;
}

// Sends one press and one release, so a double click takes two calls, the second with doubleClick
// set. Needs a live connection.
void FakeXEmbedTray::click(uint32_t icon, int button, bool doubleClick) {
    const QRect r = screenRect(icon);
    // The clicks of every tray of the process lie far apart in time, but for the second of a double
    // click.
    static uint32_t clock = 0;
    // The first click is pressed at 10000 and released at 10001, leaving the clock at 10002; a
    // double click's second press then comes at 10102, a separate click's at 20002.
    clock += doubleClick ? 100 : 10000;
    for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t b{};
        b.response_type = type;
        b.detail = uint8_t(button);
        b.time = clock++;
        b.root = x_->screen->root;
        b.event = icon;
        b.root_x = int16_t(r.center().x());
        b.root_y = int16_t(r.center().y());
        b.event_x = int16_t(r.width() / 2);
        b.event_y = int16_t(r.height() / 2);
        // X reports the buttons held just before the event, so only the release carries one:
        // button 1 gives 0x100, button 3 gives 0x400.
        b.state = type == XCB_BUTTON_RELEASE ? uint16_t(XCB_BUTTON_MASK_1 << (button - 1)) : 0;
        b.same_screen = 1;
        xcb_send_event(x_->c, 0, icon, type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char*>(&b));
    }
    xcb_flush(x_->c);
}

#else
// Without libxcb there is no X server to talk to: the tray never starts.
struct FakeXEmbedTray::Connection {};
void FakeXEmbedTray::disconnect() {}
bool FakeXEmbedTray::start(bool) { return false; }
void FakeXEmbedTray::leave() {}
void FakeXEmbedTray::crash() {}
void FakeXEmbedTray::readEvents() {}
void FakeXEmbedTray::embed(uint32_t) {}
// The queries answer as the xcb versions do without a connection.
bool FakeXEmbedTray::mapped(uint32_t) const { return false; }
bool FakeXEmbedTray::holds(uint32_t) const { return false; }
QRect FakeXEmbedTray::screenRect(uint32_t) const { return {}; }
std::vector<uint32_t> FakeXEmbedTray::pixels(uint32_t) const { return {}; }
int FakeXEmbedTray::colours(uint32_t) const { return 0; }
int FakeXEmbedTray::depth(uint32_t) const { return 0; }
void FakeXEmbedTray::click(uint32_t, int, bool) {}
#endif

}  // namespace corvane::testing

/*
 * Works out whether clear corners will be blended, and turns that into the radius a panel draws
 * with. An answer forced by a test comes first. Otherwise the xcb platform asks the X server anew
 * at each call, and other platforms count as blended.
 */
#include "Corvane/Views/Overlay/WindowShape.h"

#include <QGuiApplication>

#ifdef TOVARIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace corvane::WindowShape {

namespace {
std::optional<bool>& forced() {
    static std::optional<bool> f;
    return f;
}

#ifdef TOVARIN_HAVE_XCB
bool x11Compositing() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    const QByteArray name = "_NET_WM_CM_S0";
    // The 1 asks for the atom only if it already exists, so the query creates nothing on the
    // server. Both replies are allocated by xcb and must be freed here.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return true;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;  // no compositor ever claimed it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return true;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
#endif
}  // namespace

void setCompositingForTesting(std::optional<bool> compositing) { forced() = compositing; }

bool compositing() {
    if (forced()) return *forced();
#ifdef TOVARIN_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return x11Compositing();
#endif
    return true;
}

double cornerRadius(double radius) { return compositing() ? radius : 0.0; }

}  // namespace corvane::WindowShape

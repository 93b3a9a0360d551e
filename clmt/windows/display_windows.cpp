// Other programs' windows, read from the X display over xcb. A window manager
// that follows the desktop conventions lists its managed windows in
// _NET_CLIENT_LIST; a bare server (Xvfb with no manager) has them as the root
// window's children.
#include "clmt/window_list.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace norvane::clmt {

namespace {

// xcb hands out replies that the caller must release with free. A failed request gives a null
// pointer, so every reply is tested before use.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> Own(T* p) {
    return XcbReply<T>(p, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 1 asks for an existing atom only: a name nobody has interned yields XCB_ATOM_NONE
    // instead of being created on the server.
    auto r =
        Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The whole of a property, or an empty text when the window has none.
std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    if (prop == XCB_ATOM_NONE) return {};
    // The length is counted in 4-byte units, so at most 4096 bytes are read. A property of a type
    // other than the one asked for comes back without value bytes and so gives an empty text.
    auto r = Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr));
    if (!r || r->type == XCB_ATOM_NONE) return {};
    const int len = xcb_get_property_value_length(r.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<std::size_t>(len));
}

std::vector<xcb_window_t> ClientList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList) {
    std::vector<xcb_window_t> out;
    if (clientList != XCB_ATOM_NONE) {
        auto r = Own(
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
        if (r && r->type == XCB_ATOM_WINDOW && r->format == 32) {
            auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
            // The value length is in bytes and each id takes four: 12 bytes give 3 windows.
            out.assign(ids, ids + xcb_get_property_value_length(r.get()) / 4);
            if (!out.empty()) return out;
        }
    }
    // Reached when the list property is absent, of the wrong type or empty.
    auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        auto* kids = xcb_query_tree_children(tree.get());
        out.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    }
    return out;
}

}  // namespace

std::vector<TWindowObject> DisplayWindows(const std::vector<std::uint64_t>& skip) {
    std::vector<TWindowObject> out;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return out;
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNo);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return out;
    }
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(c, &xcb_disconnect);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen number parsed from the display name; if the server has fewer screens,
    // the result is empty.
    for (int i = 0; i < screenNo && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return out;
    const xcb_window_t root = it.data->root;

    // Looked up once before the loop, since each lookup waits for the server.
    const xcb_atom_t netClientList = Atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t netWmPid = Atom(c, "_NET_WM_PID");
    const xcb_atom_t wmState = Atom(c, "WM_STATE");

    for (xcb_window_t w : ClientList(c, root, netClientList)) {
        if (std::find(skip.begin(), skip.end(), static_cast<std::uint64_t>(w)) != skip.end()) continue;
        auto attrs = Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        // A window can vanish after the list was read; its attributes reply is then null and it is
        // skipped.
        if (!attrs || attrs->override_redirect) continue;  // menus and tooltips are no windows
        TWindowObject o;
        o.WindowHandle = w;
        std::string title = Property(c, w, netWmName, utf8);
        // The older title property is read only when the UTF-8 one is missing or empty.
        if (title.empty()) title = Property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        o.WindowText = ClipWindowText(title);
        const std::string pid = Property(c, w, netWmPid, XCB_ATOM_CARDINAL);
        // ThreadId receives the process id the window announces, and stays 0 when there is none.
        if (pid.size() >= 4) std::memcpy(&o.ThreadId, pid.data(), 4);
        o.IsEnabled = true;
        o.IsVisible = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        // This property uses its own name as its type, hence the same atom twice; its first 32-bit
        // value is the state.
        const std::string state = Property(c, w, wmState, wmState);
        if (state.size() >= 4) {
            std::uint32_t s = 0;
            std::memcpy(&s, state.data(), 4);
            o.IsIconic = s == 3;  // IconicState
            // A managed window that is minimized is unmapped but still "shown" to the user.
            if (o.IsIconic) o.IsVisible = true;
        }
        auto geo = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        // Geometry positions are relative to the parent, which may be a window manager's frame, so
        // the window's origin is translated to root coordinates. A 640 by 480 window at 100,50
        // gives 100,50,740,530. If either reply is missing, the window is still listed, with a
        // zero Rect.
        auto pos = Own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
        if (geo && pos) o.Rect = {pos->dst_x, pos->dst_y, pos->dst_x + geo->width, pos->dst_y + geo->height};
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace norvane::clmt

// A second program with one top-level X window, for the window snapshot tests:
//   clmt_test_xwindow <title> <visible 0|1> [<title> <visible>...]
// Prints "ready" once its windows exist, then waits until stdin closes.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    // A null display name makes xcb use DISPLAY, which the test has pointed at its own server.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto atom = [&](const char* n) {
        // The 0 asks the server to create the atom if it does not exist yet.
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(n), n), nullptr);
        xcb_atom_t a = r->atom;
        free(r);
        return a;
    };
    const xcb_atom_t netWmName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string title = argv[i];
        xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10 * i, 10 * i, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The title is stored both as the classic WM_NAME and as UTF-8 _NET_WM_NAME, so a reader
        // of either property finds it.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                            title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, title.size(), title.data());
        if (std::string(argv[i + 1]) == "1") xcb_map_window(c, w);
    }
    xcb_flush(c);
    // A round trip: the reply comes only after the server has handled the requests before it, so
    // "ready" is not printed too early.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::puts("ready");
    // Output to a pipe is buffered, and without the flush the waiting test would not see the line.
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    xcb_disconnect(c);
    return 0;
}

// Test helper: acts on the program's window the way a user's desktop would.
//
//   stowage-x11-window close TITLE   sends WM_DELETE_WINDOW, as a window
//                                    manager's close button does
//   stowage-x11-window quit TITLE    focuses the window and types Ctrl+Q through
//                                    the X server's input path (XTEST)
//
// Exit 0 when done, 1 when no such window exists, 2 on other failures.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

Window find_window(Display* display, std::string_view title) {
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            int n = 0;
            Atom* atoms = nullptr;
            // The client leader and other helper windows carry no protocols.
            if (title == name && XGetWMProtocols(display, children[i], &atoms, &n) && n > 0) found = children[i];
            if (atoms) XFree(atoms);
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

int close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

int type_ctrl_q(Display* display, Window window) {
    // libXtst ships with the desktop libraries; its headers are not needed for
    // one function.
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
    auto fake_key = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
    if (fake_key == nullptr) {
        std::fprintf(stderr, "XTEST is not available\n");
        return 2;
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const unsigned control = XKeysymToKeycode(display, XK_Control_L), q = XKeysymToKeycode(display, XK_q);
    fake_key(display, control, True, 0);
    fake_key(display, q, True, 0);
    fake_key(display, q, False, 0);
    fake_key(display, control, False, 0);
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "quit") != 0)) {
        std::fprintf(stderr, "usage: stowage-x11-window close|quit TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window window = find_window(display, argv[2]);
    int status = 1;
    if (window != 0) status = std::strcmp(argv[1], "close") == 0 ? close_window(display, window) : type_ctrl_q(display, window);
    XCloseDisplay(display);
    return status;
}

// Test helper: acts on the program's window the way a user's desktop would.
//
//   stowage-x11-window close TITLE   sends WM_DELETE_WINDOW, as a window
//                                    manager's close button does
//   stowage-x11-window quit TITLE    focuses the window and types Ctrl+Q through
//                                    the X server's input path (XTEST)
//   stowage-x11-window keys TITLE KEY...
//                                    focuses the window and presses each KEY in
//                                    turn: a single character ("3", "-", ".") or
//                                    an X key name ("Tab", "Return", "BackSpace"),
//                                    optionally after "shift+" or "ctrl+"
//   stowage-x11-window resize TITLE WIDTH HEIGHT
//                                    resizes the window, as a user dragging its edge
//
// Exit 0 when done, 1 when no such window exists, 2 on other failures.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "x11_top_level.hpp"

namespace {

// The window's title as UTF-8 (_NET_WM_NAME), else its WM_NAME.
std::string title_of(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// The window's title is "PAGE — NAME" once a page shows, NAME before: both match NAME.
bool names(std::string_view shown, std::string_view name) {
    return shown == name || (shown.size() > name.size() + 5 && shown.ends_with(name) &&
                             shown.substr(shown.size() - name.size() - 5, 5) == " \u2014 ");
}

Window find_window(Display* display, std::string_view title) {
    return find_top_level(display, [&](Window window) {
        if (!names(title_of(display, window), title)) return false;
        int n = 0;
        Atom* atoms = nullptr;
        // The client leader and other helper windows carry no protocols.
        const bool handles_protocols = XGetWMProtocols(display, window, &atoms, &n) && n > 0;
        if (atoms) XFree(atoms);
        return handles_protocols;
    });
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

using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);

// libXtst ships with the desktop libraries; its headers are not needed for
// one function.
FakeKey load_fake_key() {
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    auto fake_key = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
    if (fake_key == nullptr) std::fprintf(stderr, "XTEST is not available\n");
    return fake_key;
}

void focus(Display* display, Window window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

// Presses and releases one key given as "[shift+|ctrl+]NAME"; false when the
// name is no key of the keyboard map.
bool press(Display* display, FakeKey fake_key, std::string_view key) {
    bool shift = false, control = false, alt = false;
    for (;;) {
        if (key.starts_with("shift+")) {
            shift = true;
            key.remove_prefix(6);
        } else if (key.starts_with("alt+")) {
            alt = true;
            key.remove_prefix(4);
        } else if (key.starts_with("ctrl+")) {
            control = true;
            key.remove_prefix(5);
        } else {
            break;
        }
    }
    // Printable ASCII characters are their own key symbols.
    const KeySym sym = key.size() == 1 && key[0] > ' ' && key[0] <= '~'
                           ? static_cast<KeySym>(key[0])
                           : XStringToKeysym(std::string(key).c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
        std::fprintf(stderr, "no key for \"%.*s\"\n", static_cast<int>(key.size()), key.data());
        return false;
    }
    // A symbol on the key's second level ("_" on the "-" key) needs Shift.
    shift = shift || (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym);
    const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L), control_code = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode alt_code = XKeysymToKeycode(display, XK_Alt_L);
    if (alt) fake_key(display, alt_code, True, 0);
    if (control) fake_key(display, control_code, True, 0);
    if (shift) fake_key(display, shift_code, True, 0);
    fake_key(display, code, True, 0);
    fake_key(display, code, False, 0);
    if (shift) fake_key(display, shift_code, False, 0);
    if (control) fake_key(display, control_code, False, 0);
    if (alt) fake_key(display, alt_code, False, 0);
    XSync(display, False);
    return true;
}

int type_keys(Display* display, Window window, char** keys, int count) {
    const FakeKey fake_key = load_fake_key();
    if (fake_key == nullptr) return 2;
    focus(display, window);
    for (int i = 0; i < count; ++i) {
        if (!press(display, fake_key, keys[i])) return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc >= 3 ? argv[1] : "";
    if (!((argc == 3 && (command == "close" || command == "quit")) || command == "keys" ||
          (argc == 5 && command == "resize"))) {
        std::fprintf(stderr,
                     "usage: stowage-x11-window close|quit TITLE\n       stowage-x11-window keys TITLE KEY...\n"
                     "       stowage-x11-window resize TITLE WIDTH HEIGHT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window window = find_window(display, argv[2]);
    static char ctrl_q[] = "ctrl+q";
    static char* quit_keys[] = {ctrl_q};
    int status = 1;
    if (window != 0) {
        if (command == "close") status = close_window(display, window);
        else if (command == "quit") status = type_keys(display, window, quit_keys, 1);
        else if (command == "resize") {
            XResizeWindow(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
            XSync(display, False);
            status = 0;
        } else status = type_keys(display, window, argv + 3, argc - 3);
    }
    XCloseDisplay(display);
    return status;
}

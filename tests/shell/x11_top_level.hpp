#pragma once
// Shared by the window test helper and the window probe bench: both look for
// a program's window among the root's children, each with its own idea of
// which window is the real one.

#include <X11/Xlib.h>

// The first child of the root window that `accept` takes, or 0.
template <class Accept>
Window find_top_level(Display* display, Accept accept) {
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        if (accept(children[i])) found = children[i];
    if (children) XFree(children);
    return found;
}

#pragma once
// The window comes back as the user left it: page area size and maximised
// state, kept under $XDG_STATE_HOME/<app id>/window.ini.

#include <gtk/gtk.h>

#include <string>

#include "shell/native_shell.hpp"

namespace stowage::shell {

struct WindowState {
    int width;   // of the page area, in logical pixels
    int height;
    bool maximized;
};

// The state saved in `key_file_text`; the configured defaults for anything
// missing, unreadable or out of range.
WindowState parse_window_state(const std::string& key_file_text, const WindowConfig& config);

// Sizes `window` so that `view` gets the saved page area (whatever title bar
// the window draws itself), maximises it if it was, and saves the state when
// the window closes. Call before the window is shown.
void keep_window_state(GtkWindow* window, GtkWidget* view, const WindowConfig& config);

}  // namespace stowage::shell

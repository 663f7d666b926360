#pragma once

#include <gtk/gtk.h>

namespace stowage::shell {

// "app.about": the "关于" dialog over the active window, with the program's
// version, its licence and the folder this user's data lives in.
void add_about_action(GtkApplication* app);

// A title bar on `window` with the window's menu at its end, which F10 opens.
void add_window_menu(GtkWindow* window);

}  // namespace stowage::shell

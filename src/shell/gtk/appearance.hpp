#pragma once

#include <gio/gio.h>

namespace stowage::shell {

// Keeps GTK's dark preference in step with the desktop's light/dark setting
// (the settings portal's org.freedesktop.appearance color-scheme), which the
// web view passes on to the page as prefers-color-scheme. Asynchronous, so it
// costs start-up nothing; without a portal the theme's own choice stays.
void follow_desktop_color_scheme(GDBusConnection* bus);

}  // namespace stowage::shell

/*
 * Follows the settings portal over D-Bus. One asynchronous Read fetches the current color-scheme,
 * and a subscription to SettingChanged catches later changes. Both end in apply, which sets GTK's
 * dark preference.
 */
#include "shell/gtk/appearance.hpp"

#include <gtk/gtk.h>

#include <cstring>

namespace stowage::shell {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light. Older portals
// wrap the value in one more variant.
void apply(GVariant* value) {
    // Unwraps one level per call and applies the inner value.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        g_autoptr(GVariant) inner = g_variant_get_variant(value);
        return apply(inner);
    }
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        const guint32 scheme = g_variant_get_uint32(value);
        // A 0 (no preference) or an unknown value changes nothing, so after 1 and then 0 the dark
        // preference stays set.
        if (scheme == 1 || scheme == 2) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", scheme == 1, nullptr);
        }
    }
}

void on_read(GObject* bus, GAsyncResult* result, gpointer) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (reply == nullptr) return;  // no portal: keep the theme's choice
    // Read replies with (v); child 0 is the setting's variant.
    g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
    apply(value);
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                gpointer) {
    // The type is checked first, since g_variant_get with a mismatched format would fail on a
    // malformed signal.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* ns = nullptr;
    const char* key = nullptr;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    // Other settings that arrive on the same signal are ignored.
    if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) apply(value);
}

}  // namespace

void follow_desktop_color_scheme(GDBusConnection* bus) {
    if (bus == nullptr) return;
    // Subscribing before the Read is sent means a change made while the read is in flight is still
    // seen.
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
}

}  // namespace stowage::shell

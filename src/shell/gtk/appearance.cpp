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
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        const guint32 scheme = g_variant_get_uint32(inner);
        if (scheme == 1 || scheme == 2) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", scheme == 1, nullptr);
        }
    }
    g_variant_unref(inner);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (reply == nullptr) return;  // no portal: keep the theme's choice
    GVariant* value = g_variant_get_child_value(reply, 0);
    apply(value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) apply(value);
    g_variant_unref(value);
}

}  // namespace

void follow_desktop_color_scheme(GDBusConnection* bus) {
    if (bus == nullptr) return;
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
}

}  // namespace stowage::shell

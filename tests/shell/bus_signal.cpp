// Test helper: plays a desktop service on a D-Bus bus for one moment.
//
//   stowage-bus-signal session|system NAME PATH INTERFACE MEMBER BOOL...
//
// Takes NAME on the bus (the address comes from the usual environment, as
// GLib reads it), emits MEMBER(b) once per BOOL ("true" or "false"), in order,
// from PATH, then lets the name go by exiting. Exit 0 when sent, 1 otherwise.

#include <gio/gio.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 7 || (std::strcmp(argv[1], "session") != 0 && std::strcmp(argv[1], "system") != 0)) {
        std::fprintf(stderr, "usage: stowage-bus-signal session|system NAME PATH INTERFACE MEMBER BOOL...\n");
        return 1;
    }
    const GBusType type = std::strcmp(argv[1], "system") == 0 ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION;
    const char *name = argv[2], *path = argv[3], *interface = argv[4], *member = argv[5];

    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(type, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no bus: %s\n", error->message);
        return 1;
    }
    // DBUS_NAME_FLAG_DO_NOT_QUEUE; the answer 1 is "now the primary owner".
    g_autoptr(GVariant) owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 answer = 0;
    if (owned != nullptr) g_variant_get(owned, "(u)", &answer);
    if (answer != 1) {
        std::fprintf(stderr, "could not own %s: %s\n", name, error ? error->message : "taken");
        return 1;
    }
    for (int i = 6; i < argc; ++i) {
        const gboolean value = std::strcmp(argv[i], "true") == 0;
        if (!g_dbus_connection_emit_signal(bus, nullptr, path, interface, member, g_variant_new("(b)", value),
                                           &error)) {
            std::fprintf(stderr, "could not emit %s: %s\n", member, error->message);
            return 1;
        }
    }
    if (!g_dbus_connection_flush_sync(bus, nullptr, &error)) {
        std::fprintf(stderr, "could not send: %s\n", error->message);
        return 1;
    }
    return 0;
}

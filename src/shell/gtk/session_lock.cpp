#include "shell/gtk/session_lock.hpp"

#include <string>

namespace stowage::shell {
namespace {

struct Watched {
    GBusType bus;
    // Only the current owner of this name is believed.
    const char* sender;
    const char* path;
    const char* interface;
    const char* member;
};

constexpr Watched kWatched[] = {
    {G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "ActiveChanged"},
    {G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged"},
    {G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
     "PrepareForSleep"},
};

// A fixed script: the page listens for this event (ui/src/api.ts) and leaves
// its main layout for the unlock form. Nothing is ever spliced into it.
constexpr const char* kTellPage = "window.dispatchEvent(new Event('stowage-locked'));";

}  // namespace

SessionLockWatch::SessionLockWatch(WebKitWebView* view, const CallPath* calls)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view)), GObjectUnref{}), calls_(calls), cancel_(g_cancellable_new()) {
    // Asynchronous, so that a missing or slow bus costs the start nothing.
    g_bus_get(G_BUS_TYPE_SESSION, cancel_.get(), on_bus<G_BUS_TYPE_SESSION>, this);
    g_bus_get(G_BUS_TYPE_SYSTEM, cancel_.get(), on_bus<G_BUS_TYPE_SYSTEM>, this);
}

SessionLockWatch::~SessionLockWatch() {
    g_cancellable_cancel(cancel_.get());
    for (const Subscription& s : subscriptions_) g_dbus_connection_signal_unsubscribe(s.bus.get(), s.id);
}

template <GBusType kBus>
void SessionLockWatch::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
    if (!bus) {
        GErrorPtr error(raw);
        // Cancelled: the watch is gone and must not be touched.
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            g_debug("no %s bus to watch for locking: %s", kBus == G_BUS_TYPE_SYSTEM ? "system" : "session",
                    error->message);
        return;
    }
    auto* self = static_cast<SessionLockWatch*>(data);
    for (const Watched& w : kWatched) {
        if (w.bus != kBus) continue;
        const guint id = g_dbus_connection_signal_subscribe(bus.get(), w.sender, w.interface, w.member, w.path, nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, on_signal, self, nullptr);
        self->subscriptions_.push_back({GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(bus.get()))), id});
    }
}

void SessionLockWatch::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* member,
                                 GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    // The screen saver going off and the system waking leave the lock as it is.
    if (starting) static_cast<SessionLockWatch*>(self)->lock(member);
}

void SessionLockWatch::lock(const char* member) {
    // Queued behind the page's own calls: one already sent (an unlock, say) is
    // answered first, and the page hears of the lock after its answer.
    (*calls_)("lock", "{}", [view = view_, why = std::string(member)](const Reply& reply) {
        g_debug("%s: locked the core: %s", why.c_str(), reply.ok ? "ok" : reply.json.c_str());
        webkit_web_view_evaluate_javascript(view.get(), kTellPage, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace stowage::shell

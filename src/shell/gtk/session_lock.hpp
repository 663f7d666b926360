#pragma once
// Locks the inventory when the desktop does: when the session's screen saver
// turns on (the screen is locked) and before the system goes to sleep.

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "shell/call_router.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace stowage::shell {

// Watches the session bus for a screen saver's ActiveChanged(true) and the
// system bus for logind's PrepareForSleep(true). Either one sends `lock`
// through `call`, the path the page's own calls take, so it keeps its place
// among them; then the page is told to put up its unlock form. A bus that
// cannot be reached is simply not watched. `calls` must outlive the watch.
class SessionLockWatch {
public:
    SessionLockWatch(WebKitWebView* view, const CallPath* calls);
    ~SessionLockWatch();
    SessionLockWatch(const SessionLockWatch&) = delete;
    SessionLockWatch& operator=(const SessionLockWatch&) = delete;

private:
    struct Subscription {
        GObjectPtr<GDBusConnection> bus;
        guint id;
    };

    template <GBusType kBus>
    static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
    static void on_signal(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                          const char* member, GVariant* parameters, gpointer self);
    void lock(const char* member);

    // Shared with the answers still on their way.
    std::shared_ptr<WebKitWebView> view_;
    const CallPath* calls_;
    GObjectPtr<GCancellable> cancel_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace stowage::shell

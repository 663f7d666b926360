#include "shell/gtk/page_recovery.hpp"

#include <deque>
#include <string>
#include <string_view>

#include "shell/gtk/page_scheme.hpp"

namespace stowage::shell {
namespace {

constexpr gint64 kCrashWindow = gint64{60} * G_USEC_PER_SEC;
constexpr std::size_t kCrashesToGiveUp = 3;

struct Recovery {
    GtkWindow* window;
    const CallPath* calls;
    std::deque<gint64> deaths;  // monotonic times within the last minute
};

void show_crash_loop_message(GtkWindow* window) {
    GtkWidget* label = gtk_label_new(kPageCrashLoopMessage);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_margin_start(label, 48);
    gtk_widget_set_margin_end(label, 48);
    // Replacing the child drops the window's reference to the view.
    gtk_window_set_child(window, label);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* recovery = static_cast<Recovery*>(data);
    g_message("the page's web process ended (%s)", reason == WEBKIT_WEB_PROCESS_CRASHED                  ? "crashed"
                                                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                                                       : "terminated");
    // The page forgot that it was unlocked; the core must not stay unlocked
    // behind it.
    (*recovery->calls)("lock", "{}", [](const Reply& reply) {
        g_debug("locked the core after the page's process ended: %s", reply.ok ? "ok" : "error");
    });

    const gint64 now = g_get_monotonic_time();
    recovery->deaths.push_back(now);
    while (now - recovery->deaths.front() > kCrashWindow) recovery->deaths.pop_front();
    if (recovery->deaths.size() >= kCrashesToGiveUp) {
        g_message("%s", kPageCrashLoopMessage);
        show_crash_loop_message(recovery->window);
        return;
    }
    // The page keeps the view it shows in its address's fragment, so loading
    // that address again lets the user unlock into where they were.
    const char* last = webkit_web_view_get_uri(view);
    const std::string again = last != nullptr && std::string_view(last).starts_with(kPageUri) ? last : kPageUri;
    webkit_web_view_load_uri(view, again.c_str());
}

}  // namespace

void recover_from_page_crashes(WebKitWebView* view, GtkWindow* window, const CallPath* calls) {
    g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_terminated),
                          new Recovery{window, calls, {}},
                          +[](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); },
                          GConnectFlags(0));
}

}  // namespace stowage::shell

// The platform's floor for the window's figures: a GTK window holding only a
// WebKitGTK view, set up as the window's, showing a static page. None of the
// window's own work is in its start, its reaction to a key or its memory, so
// the window cannot take less of any of them.
//
//   bare_window TITLE FILE.html

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

#include "shell/gtk/gobject_ptr.hpp"

namespace {

using stowage::shell::GCharPtr;
using stowage::shell::GObjectPtr;

struct Args {
    const char* title;
    const char* uri;
};

void on_activate(GtkApplication* app, gpointer data) {
    const auto* args = static_cast<const Args*>(data);
    webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    GObjectPtr<WebKitNetworkSession> network(webkit_network_session_new_ephemeral());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", network.get(), "settings",
                                              settings.get(), nullptr));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), args->uri);
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), args->title);
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 680);
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return std::fputs("usage: bare_window TITLE FILE.html\n", stderr), 2;
    GObjectPtr<GFile> file(g_file_new_for_commandline_arg(argv[2]));
    GCharPtr uri(g_file_get_uri(file.get()));
    Args args{argv[1], uri.get()};
    GObjectPtr<GtkApplication> app(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &args);
    return g_application_run(G_APPLICATION(app.get()), 0, nullptr);
}

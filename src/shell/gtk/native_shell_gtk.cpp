// The GTK 4 + WebKitGTK 6.0 window of the program.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/startup.hpp"
#include "shell/gtk/about.hpp"
#include "shell/gtk/answer_receiver.hpp"
#include "shell/gtk/appearance.hpp"
#include "shell/gtk/close_guard.hpp"
#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_recovery.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/session_lock.hpp"
#include "shell/gtk/window_state.hpp"
#include "shell/native_shell.hpp"

namespace stowage::shell {
namespace {

struct Session {
    const WindowConfig* config;
    ShellHooks hooks;
    GtkWindow* window = nullptr;
    ParkedAnswers parked{};
    std::unique_ptr<SessionLockWatch> session_lock = nullptr;
};

// The page's languages are the desktop's (dates, numbers, the spelling of its
// fields follow them), Chinese where the desktop names none.
void set_page_languages(WebKitWebContext* context) {
    std::vector<std::string> tags;
    for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
        std::string tag(*name);
        if (tag == "C" || tag == "POSIX" || tag.starts_with("C.")) continue;
        tag = tag.substr(0, tag.find_first_of(".@"));
        for (char& c : tag) c = c == '_' ? '-' : c;
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    if (tags.empty()) tags.emplace_back("zh-CN");
    std::vector<const char*> list;
    list.reserve(tags.size() + 1);
    for (const auto& tag : tags) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

void on_activate(GtkApplication* app, gpointer data) {
    auto* session = static_cast<Session*>(data);
    // A second start on the session bus hands over to this process; show the
    // window it wanted rather than a second one on the same data.
    if (session->window != nullptr) {
        g_debug("activated again: presenting the window");
        gtk_window_present(session->window);
        return;
    }
    const WindowConfig& config = *session->config;
    follow_desktop_color_scheme(g_application_get_dbus_connection(G_APPLICATION(app)));

    WebKitWebContext* context = webkit_web_context_get_default();
    set_page_languages(context);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(context, &session->parked, &session->hooks.files);
    const auto receiver = find_answer_receiver();
    if (receiver) load_answer_receiver(context, *receiver);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The page keeps nothing in web storage, so nothing of the engine's needs
    // to reach the disk: no data or cache folders of its own.
    GObjectPtr<WebKitNetworkSession> network(webkit_network_session_new_ephemeral());
    // The page is a form and a windowed list without canvas, video or animation.
    // Drawn on the CPU, its changes reached the screen up to two frames sooner
    // (WebKitGTK 2.50 under Xvfb; docs/BENCHMARKS.md), and the page's process
    // needs no GL context of its own.
    GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                                              network.get(), "user-content-manager", content.get(), "settings",
                                              settings.get(), nullptr));
    install_page_bridge(WEBKIT_WEB_VIEW(view), &session->hooks.call, &session->parked, receiver.has_value());
    limit_context_menu(WEBKIT_WEB_VIEW(view));
    static const UrlOpener open_external = open_with_default_handler;
    confine_to_page(WEBKIT_WEB_VIEW(view), &open_external);
    // Loading now lets the page's process start up while GTK builds the
    // window. What the load sends comes back through the main loop, so the
    // handlers connected below still see all of it; the process is launched
    // from here, so the receiver's folder above must be set up first.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kPageUri);
    // The minimum size applies to the page area, like the initial size.
    gtk_widget_set_size_request(view, config.min_width, config.min_height);

    GtkWidget* window = gtk_application_window_new(app);
    session->window = GTK_WINDOW(window);
    const std::string title(config.title);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    // The page names the view it shows ("物品 — Cubbyhold"); the window's list and
    // switcher show that, and the program's name while the page has none.
    g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                         const char* page_title = webkit_web_view_get_title(v);
                         auto* session = static_cast<Session*>(data);
                         const std::string fallback(session->config->title);
                         gtk_window_set_title(session->window, page_title != nullptr && *page_title != '\0'
                                                                   ? page_title
                                                                   : fallback.c_str());
                     }),
                     session);
    add_window_menu(GTK_WINDOW(window));
    gtk_window_set_child(GTK_WINDOW(window), view);
    // The page, not the title bar's menu button, takes what is typed first.
    gtk_window_set_focus(GTK_WINDOW(window), view);
    ask_before_closing(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
    keep_window_state(GTK_WINDOW(window), view, config);
    recover_from_page_crashes(WEBKIT_WEB_VIEW(view), GTK_WINDOW(window), &session->hooks.call);
    save_downloads_with_dialog(WEBKIT_WEB_VIEW(view), GTK_WINDOW(window));

    session->session_lock = std::make_unique<SessionLockWatch>(WEBKIT_WEB_VIEW(view), &session->hooks.call);
    gtk_window_present(GTK_WINDOW(window));

    // The page is loading in its own process meanwhile; its first call is
    // delivered on this thread, so it cannot overtake the setup step.
    session->hooks.launched();
}

// Ctrl+Q and Ctrl+W close the window the way its close button does, so the
// window's state is kept either way; the last window closed ends the program.
void add_quit_action(GtkApplication* app) {
    g_autoptr(GSimpleAction) quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         GList* windows = gtk_application_get_windows(GTK_APPLICATION(data));
                         if (windows == nullptr) g_application_quit(G_APPLICATION(data));
                         for (GList* node = windows; node != nullptr; node = node->next)
                             gtk_window_close(GTK_WINDOW(node->data));
                     }),
                     app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    const char* accels[] = {"<Control>q", "<Control>w", nullptr};
    gtk_application_set_accels_for_action(app, "app.quit", accels);
}

}  // namespace

std::expected<int, std::string> run_native_shell(const WindowConfig& window, ShellHooks hooks) {
    if (!gtk_init_check()) return std::unexpected(std::string("无法连接到图形显示"));

    Session session{&window, std::move(hooks)};

    // Unique on the session bus: a second start activates this one and ends.
    // Without a bus GApplication runs every start on its own, and the data
    // directory's lock turns the second one away.
    GObjectPtr<GtkApplication> app(gtk_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS));
    gtk_window_set_default_icon_name(kAppId);
    g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &session);
    g_signal_connect(app.get(), "startup", G_CALLBACK(+[](GtkApplication* a, gpointer) {
                         add_quit_action(a);
                         add_about_action(a);
                     }),
                     nullptr);
    return g_application_run(G_APPLICATION(app.get()), 0, nullptr);
}

void show_fatal_error(const std::string& text) {
    constexpr const char* kTitle = "Cubbyhold 无法启动";
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default()));
    GtkWindow* parent = windows != nullptr ? GTK_WINDOW(windows->data) : nullptr;
    // GtkAlertDialog needs GTK 4.10; Debian 12 has 4.8.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", kTitle);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(dialog, "response", G_CALLBACK(g_main_loop_quit), loop);
    gtk_window_present(GTK_WINDOW(dialog));
    g_main_loop_run(loop);
    gtk_window_destroy(GTK_WINDOW(dialog));
}

std::expected<void, std::string> send_desktop_notification(const std::string& title, const std::string& body) {
    GApplication* app = g_application_get_default();
    // GNotification travels over the session bus; without one it would vanish unseen.
    if (app == nullptr || g_application_get_dbus_connection(app) == nullptr)
        return std::unexpected(std::string("没有会话总线"));
    GObjectPtr<GNotification> note(g_notification_new(title.c_str()));
    g_notification_set_body(note.get(), body.c_str());
    // One id: a later notice of the same kind replaces the one still shown.
    g_application_send_notification(app, "warranty", note.get());
    return {};
}

std::expected<void, std::string> open_file_with_default_handler(const std::string& path) {
    GError* raw = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &raw);
    if (uri == nullptr) {
        GErrorPtr error(raw);
        return std::unexpected(std::string(error->message));
    }
    auto opened = open_with_default_handler(uri);
    g_free(uri);
    return opened;
}

std::expected<void, std::string> open_with_default_handler(const std::string& url) {
    // GIO starts the scheme's default handler directly, never through a shell.
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
        GErrorPtr error(raw);
        return std::unexpected(std::string(error->message));
    }
    return {};
}

}  // namespace stowage::shell

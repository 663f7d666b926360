/*
 * Restores the window's page-area size and maximised state from a key file under the state
 * directory, and writes them back when the window closes. keep_window_state reads and parses the
 * file, measures how much the window adds around the view, and sets the default size to the saved
 * page area plus that frame. It then hands the frame to a close-request handler that subtracts it
 * again in save. As a result, the file always holds page-area sizes, whatever title bar the window
 * draws.
 */
#include "shell/gtk/window_state.hpp"

#include <filesystem>
#include <memory>
#include <optional>

#include "core/startup.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace stowage::shell {
namespace {

constexpr const char* kGroup = "window";
// Upper bound accepted for a saved width or height; a larger value makes parse_window_state fall
// back to the configured size.
constexpr int kLargest = 32767;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// Yields nothing when xdg_app_dir finds no directory; then the state is neither loaded nor saved.
std::optional<std::filesystem::path> state_file() {
    auto dir = xdg_app_dir("XDG_STATE_HOME", ".local/state");
    if (!dir) return std::nullopt;
    return *dir / "window.ini";
}

// What the window draws around the page (a client-side title bar, borders).
struct Frame {
    int width = 0;
    int height = 0;
};

// Failures are only logged, since a lost size must not block closing. The directory is created
// with owner-only permissions.
void save(GtkWindow* window, const Frame& frame) {
    const auto file = state_file();
    if (!file) return;
    int width = 0, height = 0;
    // The default size follows the user's resizing and stays the unmaximised size.
    gtk_window_get_default_size(window, &width, &height);
    KeyFilePtr keys(g_key_file_new());
    // The frame is subtracted so the file holds the page area: a default size of 1000x726 with a
    // 0x46 frame is written as 1000 and 680.
    g_key_file_set_integer(keys.get(), kGroup, "width", width - frame.width);
    g_key_file_set_integer(keys.get(), kGroup, "height", height - frame.height);
    g_key_file_set_boolean(keys.get(), kGroup, "maximized", gtk_window_is_maximized(window));
    g_mkdir_with_parents(file->parent_path().c_str(), 0700);
    GError* raw = nullptr;
    if (!g_key_file_save_to_file(keys.get(), file->c_str(), &raw)) {
        GErrorPtr error(raw);
        g_message("could not keep the window's size: %s", error->message);
    }
}

}  // namespace

WindowState parse_window_state(const std::string& key_file_text, const WindowConfig& config) {
    // Returned whole when the text is not a key file at all.
    const WindowState fallback{config.width, config.height, false};
    KeyFilePtr keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), key_file_text.data(), key_file_text.size(), G_KEY_FILE_NONE, nullptr))
        return fallback;
    // Returns a value only when the getter reported no error, so a missing key or one of the wrong
    // type becomes nullopt instead of the getter's 0 or FALSE.
    auto read = [&keys](const char* key, auto getter) -> std::optional<decltype(getter(nullptr, nullptr, nullptr, nullptr))> {
        g_autoptr(GError) error = nullptr;
        const auto value = getter(keys.get(), kGroup, key, &error);
        if (error == nullptr) return value;
        return std::nullopt;
    };
    const auto width = read("width", g_key_file_get_integer);
    const auto height = read("height", g_key_file_get_integer);
    const auto maximized = read("maximized", g_key_file_get_boolean);
    // Width and height are accepted or rejected together: with min_width 800, a saved 500x700
    // gives the configured 960x680. The maximised flag is judged on its own.
    const bool size_ok = width && height && *width >= config.min_width && *width <= kLargest &&
                         *height >= config.min_height && *height <= kLargest;
    return {size_ok ? *width : config.width, size_ok ? *height : config.height, maximized.value_or(FALSE) != FALSE};
}

void keep_window_state(GtkWindow* window, GtkWidget* view, const WindowConfig& config) {
    // Stays at the configured defaults when there is no state file or it cannot be read.
    WindowState state{config.width, config.height, false};
    if (const auto file = state_file()) {
        g_autofree char* text = nullptr;
        gsize length = 0;
        if (g_file_get_contents(file->c_str(), &text, &length, nullptr))
            state = parse_window_state(std::string(text, length), config);
    }

    // A title bar the window draws itself takes its height out of the
    // default size; measured against the view's own minimum, it is added back.
    gtk_widget_realize(GTK_WIDGET(window));
    // Heap-allocated because the close-request handler needs it after this function returns. The
    // destroy notifier passed with the handler deletes it.
    auto* frame = new Frame{};
    int window_min = 0, view_min = 0;
    gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &window_min, nullptr, nullptr, nullptr);
    gtk_widget_measure(view, GTK_ORIENTATION_HORIZONTAL, -1, &view_min, nullptr, nullptr, nullptr);
    // For example, a window minimum of 820 and a view minimum of 800 give a frame width of 20.
    frame->width = window_min - view_min;
    gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_VERTICAL, -1, &window_min, nullptr, nullptr, nullptr);
    gtk_widget_measure(view, GTK_ORIENTATION_VERTICAL, -1, &view_min, nullptr, nullptr, nullptr);
    frame->height = window_min - view_min;

    // The saved page area plus the frame: 960x680 with a 0x46 frame becomes a default size of
    // 960x726.
    gtk_window_set_default_size(window, state.width + frame->width, state.height + frame->height);
    if (state.maximized) gtk_window_maximize(window);

    g_signal_connect_data(window, "close-request", G_CALLBACK(+[](GtkWindow* w, gpointer data) -> gboolean {
                              save(w, *static_cast<Frame*>(data));
                              g_debug("closing with a page area of %dx%d",
                                      gtk_widget_get_width(gtk_window_get_child(w)),
                                      gtk_widget_get_height(gtk_window_get_child(w)));
                              // FALSE lets the close go ahead after saving.
                              return FALSE;
                          }),
                          frame, +[](gpointer data, GClosure*) { delete static_cast<Frame*>(data); },
                          GConnectFlags(0));
}

}  // namespace stowage::shell

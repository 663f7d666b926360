#pragma once
// What the program needs from a platform's window system: one window showing
// the embedded page, the page's calls delivered on the main thread, and URLs
// handed to the desktop. The GTK 4 + WebKitGTK backend lives in gtk/; a
// WKWebView backend for macOS would implement the same three functions.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/dispatch.hpp"
#include "shell/call_router.hpp"

namespace stowage::shell {

struct WindowConfig {
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
};

inline constexpr WindowConfig kMainWindow{"Cubbyhold", 960, 680, 800, 560};

struct ShellHooks {
    // Runs once on the main thread after the window exists and before any
    // page call is delivered.
    std::function<void()> launched;
    // Every call into the core: the page's, and the shell's own.
    CallPath call;
    // The page's file bytes, through the page scheme.
    FilePath files;
};

// Creates the window and runs the event loop until the window is closed or
// the user quits. The error is the cause when the shell cannot start at all
// (for example, no display).
std::expected<int, std::string> run_native_shell(const WindowConfig& window, ShellHooks hooks);

// Shows a fatal start-up failure in a small dialog over the window and
// returns when the user has closed it. Call on the main thread while the
// shell runs.
void show_fatal_error(const std::string& text);

// Runs `task` on the main thread, from any thread.
void post_to_main_thread(std::function<void()> task);

// Shows a notification on the desktop through the application; fails when
// there is no session bus to carry it.
std::expected<void, std::string> send_desktop_notification(const std::string& title, const std::string& body);

// Shows the file at `path` with the desktop's default viewer for its type.
std::expected<void, std::string> open_file_with_default_handler(const std::string& path);

// Hands `url` to the desktop's default handler for its scheme.
std::expected<void, std::string> open_with_default_handler(const std::string& url);

}  // namespace stowage::shell

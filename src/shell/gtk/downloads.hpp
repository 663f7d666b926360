#pragma once
// The page's downloads (the export) in the window: the user picks the place in
// a save dialog, and the file appears there whole or not at all.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <expected>
#include <filesystem>
#include <string>

namespace stowage::shell {

// The page hears how a download ended through this window event; its detail
// is {path} or {error}.
inline constexpr const char* kDownloadEvent = "stowage-download";

// An empty file beside `target` (".<name>.XXXXXX") for the download to be
// written into, so that `target` itself is only ever replaced whole.
std::expected<std::filesystem::path, std::string> make_temp_beside(const std::filesystem::path& target);
// Moves the finished temporary file over `target` (replacing it, as the
// dialog confirmed); on failure the temporary file is removed.
std::expected<void, std::string> move_into_place(const std::filesystem::path& temp,
                                                 const std::filesystem::path& target);

// Every download `view` starts asks for its place in a save dialog over
// `parent`, proposing the suggested name in the user's download folder.
// Cancelling writes nothing. The page is told where the file went, or why not.
void save_downloads_with_dialog(WebKitWebView* view, GtkWindow* parent);

}  // namespace stowage::shell

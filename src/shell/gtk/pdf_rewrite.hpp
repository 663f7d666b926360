#pragma once
// A PDF written again page by page through poppler and cairo. WebKit's PDF
// backend embeds every font whole, once for each way it was loaded, and a
// Chinese face is megabytes; cairo keeps only the glyphs a page uses, and
// passes JPEG pictures through as they are.

#include <expected>
#include <filesystem>
#include <string>

namespace stowage::shell {

// Reads the PDF at `from` and writes the same pages, size and title to `to`.
// Blocks for as long as that takes: run it off the main thread.
std::expected<void, std::string> rewrite_pdf(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace stowage::shell

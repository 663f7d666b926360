/*
 * Inserts a nonce-bearing script element into an HTML text right after the first opening head tag.
 * after_head_tag finds the insertion point, and inject_script splices the script element in there.
 */
#include "tools/devserver/inject.hpp"

#include <algorithm>
#include <cctype>

namespace stowage::devserver {
namespace {

// Position just past the opening <head ...> tag, or 0.
std::size_t after_head_tag(std::string_view html) {
    constexpr std::string_view tag = "<head";
    for (std::size_t at = 0; at + tag.size() <= html.size(); ++at) {
        const auto candidate = html.substr(at, tag.size());
        // Compares case-insensitively, so "<HEAD" and "<Head" match as well.
        const bool match = std::ranges::equal(candidate, tag, {}, [](unsigned char c) { return std::tolower(c); });
        if (!match) continue;
        const std::size_t next = at + tag.size();
        // Requires '>' or whitespace after "<head", so "<header" is skipped and the search
        // continues.
        if (next < html.size() && (html[next] == '>' || std::isspace(static_cast<unsigned char>(html[next])))) {
            const auto close = html.find('>', next);
            // A head tag that never closes gives 0, so the script goes at the very start.
            return close == std::string_view::npos ? 0 : close + 1;
        }
    }
    return 0;
}

}  // namespace

// For "<html><head><title>", the script is placed just before "<title>".
std::string inject_script(std::string_view html, std::string_view script, std::string_view nonce) {
    const std::size_t at = after_head_tag(html);
    std::string out;
    out.reserve(html.size() + script.size() + 64);
    out.append(html.substr(0, at));
    out.append("<script nonce=\"").append(nonce).append("\">").append(script).append("</script>");
    out.append(html.substr(at));
    return out;
}

}  // namespace stowage::devserver

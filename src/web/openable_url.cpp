#include "web/openable_url.hpp"

#include <glib.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace stowage::web {
namespace {

struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// A well-formed URL writes control characters and spaces as escapes, never
// raw; GUri alone lets some through (a space in an opaque path, U+0085).
bool is_plain_utf8(std::string_view text) {
    const char* end = nullptr;
    if (!g_utf8_validate_len(text.data(), text.size(), &end)) return false;
    for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c) || g_unichar_isspace(c)) return false;
    }
    return true;
}

bool is_one_of(const char* scheme, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (g_ascii_strcasecmp(scheme, name) == 0) return true;
    }
    return false;
}

}  // namespace

bool is_openable_url(std::string_view url) {
    if (url.empty() || url.size() > kMaxOpenableUrlBytes || !is_plain_utf8(url)) return false;
    // Strict parsing; escapes stay as written, since the text handed over is
    // the caller's own and "%E9" or "%00" are well-formed in it.
    const std::string text(url);
    const GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri.get());
    if (is_one_of(scheme, {"http", "https"})) {
        const char* host = g_uri_get_host(uri.get());
        return host != nullptr && *host != '\0';
    }
    return is_one_of(scheme, {"mailto", "tel"}) && *g_uri_get_path(uri.get()) != '\0';
}

}  // namespace stowage::web

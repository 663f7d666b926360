/*
 * Checks the web policy helpers through their public functions: the Content Security Policy built
 * around a per-page nonce, the media type and Content-Type header picked from a file name, and the
 * test of whether a URL may be opened. Each test runs fixed inputs and compares results. The URL
 * length cases are built from kMaxOpenableUrlBytes, so they follow that limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/csp.hpp"
#include "web/media_type.hpp"
#include "web/openable_url.hpp"

namespace stowage::web {
namespace {

// What the policy refuses is tested in a real page: ui/e2e/policy.test.mjs.
TEST(ContentSecurityPolicy, NonceAdmitsInjectedScriptWithoutTouchingStyles) {
    const std::string policy = content_security_policy("abc123");
    EXPECT_TRUE(policy.starts_with(kContentSecurityPolicy));
    // The nonce is added last and only to script-src, after the fixed policy text checked just
    // above.
    EXPECT_TRUE(policy.ends_with("; script-src 'self' 'nonce-abc123'"));
    // A nonce in style-src would switch off 'unsafe-inline' for the page's inline styles.
    EXPECT_EQ(policy.find("style-src 'self' 'unsafe-inline';"), policy.find("style-src"));
    // When the first and last matches are at the same place, the nonce appears exactly once, so no
    // other directive picked it up.
    EXPECT_EQ(policy.find("nonce"), policy.rfind("nonce"));
}

TEST(MediaType, FollowsTheExtension) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"index.html", "text/html"},
        {"assets/index-Ab_9.js", "text/javascript"},
        {"assets/index-Zz.css", "text/css"},
        {"favicon.svg", "image/svg+xml"},
        {"ICON.SVG", "image/svg+xml"},
        {"data.json", "application/json"},
        {"dir.css/readme", "application/octet-stream"},  // the extension of the file, not the folder
        {"archive.tar.gz", "application/octet-stream"},
        {"noext", "application/octet-stream"},
    };
    // Streaming the file name labels which case failed.
    for (const auto& [file, type] : cases) EXPECT_EQ(media_type_for(file), type) << file;
    // text/html gains a UTF-8 charset, while image/png passes through unchanged.
    EXPECT_EQ(content_type_header("text/html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_header("image/png"), "image/png");
}

TEST(OpenableUrl, AdmitsWellFormedWebMailAndPhoneAddresses) {
    const std::string longest = "https://example.org/" + std::string(kMaxOpenableUrlBytes - 20, 'a');
    const std::string_view cases[] = {"https://example.org/a?b#c", "http://example.org", "HTTPS://EXAMPLE.ORG",
                                 "http://127.0.0.1:8080/x", "https://[::1]/", "https://example.org/caf%E9%00",
                                 "https://例子.测试/路径", "mailto:someone@example.org?subject=%E4%BD%A0",
                                 "tel:+86-10-1234-5678", longest};
    for (std::string_view url : cases) EXPECT_TRUE(is_openable_url(url)) << url;
}

TEST(OpenableUrl, RefusesOtherSchemesMalformedTextAndOverlongUrls) {
    // Using 19 instead of 20 makes the URL one byte over the limit.
    const std::string too_long = "https://example.org/" + std::string(kMaxOpenableUrlBytes - 19, 'a');
    // The NUL case uses an explicit length of 22, 20 bytes of prefix plus NUL and 'x', so the
    // string is not cut off at the embedded zero.
    const std::string_view cases[] = {
        // not one of the four schemes
        "javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "ftp://example.org", "cubbyhold://app/",
        "smb://host/share", "blob:https://example.org/x", "example.org", "mailto",
        // nothing to open
        "", "https://", "http:///path", "http:/example.org", "http:example.org", "mailto:", "tel:",
        // not a URL GUri can parse
        "https://example.org/%zz", "https://example.org/%", "https://[::1/", "https://example.org:99999/",
        // control characters, spaces, broken UTF-8
        " https://example.org", "https://example.org/a b", "https://example.org/\n", "https://example.org/\tx",
        "tel:+86 123", "https://example.org/\x7f", "https://example.org/\xc2\x85", "https://example.org/\u3000",
        std::string_view("https://example.org/\0x", 22), "https://example.org/\xff", too_long,
    };
    for (std::string_view url : cases) EXPECT_FALSE(is_openable_url(url)) << url;
}

}  // namespace
}  // namespace stowage::web

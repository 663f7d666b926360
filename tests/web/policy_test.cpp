#include <gtest/gtest.h>

#include "web/csp.hpp"
#include "web/media_type.hpp"
#include "web/openable_url.hpp"

namespace stowage::web {
namespace {

TEST(ContentSecurityPolicy, IsTheFixedPolicyWithoutNonce) {
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset:");
}

TEST(ContentSecurityPolicy, NonceAdmitsInjectedScriptWithoutTouchingStyles) {
    const std::string policy = content_security_policy("abc123");
    EXPECT_TRUE(policy.starts_with(kContentSecurityPolicy));
    EXPECT_TRUE(policy.ends_with("; script-src 'self' 'nonce-abc123'"));
    // A nonce in style-src would switch off 'unsafe-inline' for the page's inline styles.
    EXPECT_EQ(policy.find("style-src 'self' 'unsafe-inline';"), policy.find("style-src"));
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
    for (const auto& [file, type] : cases) EXPECT_EQ(media_type_for(file), type) << file;
    EXPECT_EQ(content_type_header("text/html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_header("image/png"), "image/png");
}

TEST(OpenableUrl, AdmitsOnlyWebMailAndPhoneAddresses) {
    for (std::string_view url : {"https://example.org/a?b#c", "http://example.org", "HTTPS://EXAMPLE.ORG",
                                 "mailto:someone@example.org", "tel:+861234567"}) {
        EXPECT_TRUE(is_openable_url(url)) << url;
    }
    for (std::string_view url : {"", "https://", "javascript:alert(1)", "file:///etc/passwd", "data:text/html,x",
                                 "ftp://example.org", "http:/example.org", " https://example.org",
                                 "cubbyhold://app/", "smb://host/share", "mailto"}) {
        EXPECT_FALSE(is_openable_url(url)) << url;
    }
}

}  // namespace
}  // namespace stowage::web

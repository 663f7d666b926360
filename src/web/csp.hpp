#pragma once
// The content security policy sent with every HTML document of the page.

#include <string>
#include <string_view>

namespace stowage::web {

// Scripts, styles and everything else only from the page's own origin; inline
// styles allowed (the page styles its elements inline).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset:";

// The policy for one HTML response. A non-empty `script_nonce` admits an inline
// script that the server itself injects. The nonce goes to script-src only: a
// nonce in style-src would make browsers ignore 'unsafe-inline' there.
std::string content_security_policy(std::string_view script_nonce = {});

}  // namespace stowage::web

/*
 * Builds this server's only accepted Host and Origin strings from its port. It checks requests
 * against them, compares tokens in constant time, and formats the session cookie.
 */
#include "tools/devserver/access.hpp"

#include <openssl/crypto.h>

namespace stowage::devserver {

std::string Origin::host() const { return "127.0.0.1:" + std::to_string(port); }

std::string Origin::origin() const { return "http://" + host(); }

bool request_is_local(const Origin& self, std::optional<std::string_view> host,
                      std::optional<std::string_view> origin) {
    // A missing Host is refused; a missing Origin is allowed, but a present one must match
    // exactly.
    if (!host || *host != self.host()) return false;
    return !origin || *origin == self.origin();
}

bool same_secret(std::string_view expected, std::string_view given) {
    // The length is no secret: every token is as long as the one printed.
    return expected.size() == given.size() && CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

std::string session_cookie(std::string_view token) {
    // HttpOnly keeps the token away from page scripts, and SameSite=Strict withholds it from
    // requests started by other sites.
    return std::string(kSessionCookie) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace stowage::devserver

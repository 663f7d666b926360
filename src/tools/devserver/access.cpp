#include "tools/devserver/access.hpp"

namespace stowage::devserver {

std::string Origin::host() const { return "127.0.0.1:" + std::to_string(port); }

std::string Origin::origin() const { return "http://" + host(); }

bool request_is_local(const Origin& self, std::optional<std::string_view> host,
                      std::optional<std::string_view> origin) {
    if (!host || *host != self.host()) return false;
    return !origin || *origin == self.origin();
}

bool same_secret(std::string_view expected, std::string_view given) {
    if (expected.size() != given.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return diff == 0;
}

std::string session_cookie(std::string_view token) {
    return std::string(kSessionCookie) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace stowage::devserver

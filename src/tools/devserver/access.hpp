#pragma once
// Who may talk to the devserver: only a browser on the server's own origin that
// opened the printed URL (token in the query, then a cookie).

#include <optional>
#include <string>
#include <string_view>

namespace stowage::devserver {

inline constexpr std::string_view kSessionCookie = "stowage_session";

struct Origin {
    int port;
    std::string host() const;    // "127.0.0.1:PORT", the only Host accepted
    std::string origin() const;  // "http://127.0.0.1:PORT"
};

// The Host header must name this server exactly; an Origin header, when
// present, must be this server's origin. Anything else (another site, a
// rebound DNS name) is refused.
bool request_is_local(const Origin& self, std::optional<std::string_view> host,
                      std::optional<std::string_view> origin);

// Compares in time independent of where the texts first differ.
bool same_secret(std::string_view expected, std::string_view given);

// The Set-Cookie value that hands the session to the browser.
std::string session_cookie(std::string_view token);

}  // namespace stowage::devserver

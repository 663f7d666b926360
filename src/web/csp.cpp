/*
 * Builds one response's policy: the fixed base, plus a script-src that admits the given nonce when
 * one is supplied.
 */
#include "web/csp.hpp"

namespace stowage::web {

std::string content_security_policy(std::string_view script_nonce) {
    std::string policy(kContentSecurityPolicy);
    if (!script_nonce.empty()) {
        policy += "; script-src 'self' 'nonce-";
        policy += script_nonce;
        policy += "'";
    }
    return policy;
}

}  // namespace stowage::web

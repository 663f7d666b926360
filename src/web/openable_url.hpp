#pragma once

#include <string_view>

namespace stowage::web {

// Whether a link may be handed to the desktop's default handler: only URLs
// starting "http://", "https://", "mailto:" or "tel:" (compared
// case-insensitively). The native side checks this itself, whatever the
// injected click script decided.
bool is_openable_url(std::string_view url);

}  // namespace stowage::web

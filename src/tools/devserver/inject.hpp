#pragma once

#include <string>
#include <string_view>

namespace stowage::devserver {

// `html` with `<script nonce="NONCE">SCRIPT</script>` placed right after the
// opening <head> tag (or at the very start when there is none), so it runs
// before any script of the page.
std::string inject_script(std::string_view html, std::string_view script, std::string_view nonce);

}  // namespace stowage::devserver

#pragma once
// Standard Base64 (RFC 4648 §4) with canonical padding, decoded strictly: no
// white space, canonical "=" padding, zero bits below the data in the last symbol.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stowage {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// The error is one of the decoder's four cause texts, e.g. "Invalid padding".
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

// The PHC string format's B64: standard alphabet, no padding.
std::string phc_b64_encode(std::span<const std::uint8_t> bytes);
// nullopt-like failure when the text is not canonical unpadded B64.
std::expected<std::vector<std::uint8_t>, std::string> phc_b64_decode(std::string_view text);

}  // namespace stowage

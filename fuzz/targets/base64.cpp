// Both Base64 forms: anything decoded must be canonical, so encoding it again
// gives back the very text; anything encoded must decode to the same bytes.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "check.hpp"
#include "core/crypto/base64.hpp"

using stowage::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto decoded = stowage::base64_decode(text))
        check(stowage::base64_encode(*decoded) == text, "a decoded Base64 text is canonical");
    if (auto decoded = stowage::phc_b64_decode(text))
        check(stowage::phc_b64_encode(*decoded) == text, "a decoded PHC B64 text is canonical");

    auto back = stowage::base64_decode(stowage::base64_encode(bytes));
    check(back && std::ranges::equal(*back, bytes), "Base64 encoding round-trips");
    auto phc_back = stowage::phc_b64_decode(stowage::phc_b64_encode(bytes));
    check(phc_back && std::ranges::equal(*phc_back, bytes), "PHC B64 encoding round-trips");
    return 0;
}

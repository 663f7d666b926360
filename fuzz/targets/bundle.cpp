// Reading an export ZIP: any bytes are refused or taken whole, never crash,
// hang or read past the limits, and what is taken is what a check takes.

#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "core/attachments/bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view zip(reinterpret_cast<const char*>(data), size);
    const auto first = stowage::check_bundle(zip);
    const auto again = stowage::check_bundle(zip);
    stowage::fuzz::check(first.has_value() == again.has_value(), "checking the same archive twice agrees");
    if (!first)
        stowage::fuzz::check(first.error().kind() == stowage::AppError::Kind::Import, "a refusal is an import error");
    return 0;
}

// Content recognition and the decoding behind it: any bytes at all are either
// refused or give a picture of the size asked for, and sealing any bytes opens
// back to them under the same context only.

#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "core/attachments/imaging.hpp"
#include "core/attachments/recognise.hpp"
#include "core/crypto/sealed_bytes.hpp"

using stowage::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto type = stowage::recognise(bytes);
    if (type) {
        check(stowage::media_type_of_name(stowage::media_type_name(*type)) == type, "a type's name names it back");
        constexpr int kPx = 48;
        if (auto decoded = stowage::decode_file(bytes, *type, kPx)) {
            const auto thumb_type = stowage::recognise(decoded->thumbnail.bytes);
            check(thumb_type == stowage::MediaType::Jpeg || thumb_type == stowage::MediaType::Png,
                  "a thumbnail is a JPEG or a PNG");
            check(!stowage::is_image(*type) || (decoded->width > 0 && decoded->height > 0),
                  "a decoded picture has a size");
        }
    }

    stowage::DataKey key;
    key.data()[0] = 7;
    auto sealed = stowage::seal_bytes(key, "id", bytes);
    check(sealed.has_value(), "any bytes seal");
    check(sealed->size() == bytes.size() + stowage::kSealOverhead, "sealing adds only its overhead");
    auto opened = stowage::open_sealed(key, "id", *sealed);
    check(opened && *opened == bytes, "sealed bytes open back to themselves");
    check(!stowage::open_sealed(key, "other", *sealed), "sealed bytes do not open under another context");
    // The input read as sealed bytes: never opens unless it was sealed under this key.
    (void)stowage::open_sealed(key, "id", bytes);
    return 0;
}

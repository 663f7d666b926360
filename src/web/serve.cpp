/*
 * Looks a request path up in the asset table and inflates the entry found with Brotli into a
 * buffer of its recorded size. It reports NotFound or Corrupt through std::expected.
 */
#include "web/serve.hpp"

#include <brotli/decode.h>

#include "web/asset_lookup.hpp"

namespace stowage::web {

std::expected<std::string, ServeError> decompress(const Asset& asset) {
    std::string out(asset.size, '\0');
    std::size_t out_size = out.size();
    const auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &out_size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    // A short output would leave trailing zero bytes in the body, so a size mismatch counts as
    // corrupt too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) {
        return std::unexpected(ServeError::Corrupt);
    }
    return out;
}

std::expected<ServedAsset, ServeError> serve(std::span<const Asset> table, std::string_view request_path) {
    const Asset* asset = find_asset(table, request_path);
    if (asset == nullptr) return std::unexpected(ServeError::NotFound);
    auto body = decompress(*asset);
    if (!body) return std::unexpected(body.error());
    return ServedAsset{asset, std::move(*body)};
}

}  // namespace stowage::web

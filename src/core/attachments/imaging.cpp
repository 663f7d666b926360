#include "core/attachments/imaging.hpp"

#include <vips/vips.h>

#include <memory>
#include <mutex>

namespace stowage {

namespace {

// The loaders the recognised types need; every other one stays blocked.
constexpr const char* kAllowedLoaders[] = {
    "VipsForeignLoadJpegBuffer",  "VipsForeignLoadPngBuffer",  "VipsForeignLoadWebpBuffer",
    "VipsForeignLoadNsgifBuffer", "VipsForeignLoadHeifBuffer", "VipsForeignLoadPdfBuffer",
};

void start_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("stowage") != 0) return;
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char* loader : kAllowedLoaders) vips_operation_block_set(loader, FALSE);
        // Its cache of recent operations would keep decoded pictures in
        // memory after the program locks.
        vips_cache_set_max(0);
    });
}

struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

AppError vips_failure(std::string_view what) {
    std::string detail = vips_error_buffer();
    vips_error_clear();
    while (!detail.empty() && detail.back() == '\n') detail.pop_back();
    return AppError::serialize(std::string(what) + (detail.empty() ? "" : ": " + detail));
}

// Options for the type's loader: fail on any damage rather than show a
// picture half grey.
const char* load_options(MediaType type) { return type == MediaType::Pdf ? "" : "fail_on=truncated"; }

Result<Thumbnail> encode(VipsImage* image) {
    void* out = nullptr;
    std::size_t size = 0;
    const bool alpha = vips_image_hasalpha(image);
    const int rc = alpha ? vips_pngsave_buffer(image, &out, &size, "compression", 3, nullptr)
                         : vips_jpegsave_buffer(image, &out, &size, "Q", 82, "strip", TRUE, nullptr);
    if (rc != 0) return std::unexpected(vips_failure("无法生成缩略图"));
    Thumbnail thumb{std::string(static_cast<const char*>(out), size), alpha ? "image/png" : "image/jpeg"};
    g_free(out);
    return thumb;
}

Result<Image> thumbnail_image(std::string_view bytes, MediaType type, int px) {
    start_vips();
    VipsImage* raw = nullptr;
    // The buffer is only read while the call runs: the pipeline is evaluated
    // in full by the encoder before the bytes go.
    if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), &raw, px, "height", px, "size",
                              VIPS_SIZE_DOWN, "option_string", load_options(type), nullptr) != 0)
        return std::unexpected(vips_failure("无法读取"));
    return Image(raw);
}

}  // namespace

Result<Thumbnail> make_thumbnail(std::string_view bytes, MediaType type, int px) {
    auto image = thumbnail_image(bytes, type, px);
    if (!image) return std::unexpected(image.error());
    return encode(image->get());
}

Result<Decoded> decode_file(std::string_view bytes, MediaType type, int px) {
    start_vips();
    Decoded decoded;
    if (is_image(type)) {
        VipsImage* raw = vips_image_new_from_buffer(bytes.data(), bytes.size(), load_options(type), nullptr);
        if (!raw) return std::unexpected(vips_failure("无法读取"));
        const Image header(raw);
        decoded.width = vips_image_get_width(raw);
        decoded.height = vips_image_get_height(raw);
        // Orientations 5 to 8 turn the picture a quarter.
        if (vips_image_get_orientation_swap(raw)) std::swap(decoded.width, decoded.height);
    }
    auto thumb = make_thumbnail(bytes, type, px);
    if (!thumb) return std::unexpected(thumb.error());
    decoded.thumbnail = std::move(*thumb);
    return decoded;
}

}  // namespace stowage

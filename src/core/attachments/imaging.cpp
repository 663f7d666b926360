#include "core/attachments/imaging.hpp"

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <string>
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

// The GIF decoder sizes its buffer by the first frame's own rectangle, which a
// file of a few bytes can declare as billions of pixels on a tiny screen. A
// frame must lie within the screen the file declares.
Status check_gif_frame(std::string_view b) {
    const auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(u8(at) | (u8(at + 1) << 8)); };
    const auto damaged = [](const char* why) {
        return std::unexpected(AppError::serialize(std::string("无法读取: ") + why));
    };
    if (b.size() < 13) return damaged("GIF 文件不完整");
    const unsigned screen_w = u16(6), screen_h = u16(8);
    std::size_t at = 13;
    if (u8(10) & 0x80) at += 3u << ((u8(10) & 7) + 1);
    while (at < b.size()) {
        const unsigned char block = u8(at);
        if (block == 0x2C) {
            if (at + 10 > b.size()) break;
            const unsigned left = u16(at + 1), top = u16(at + 3), w = u16(at + 5), h = u16(at + 7);
            if (left + w > screen_w || top + h > screen_h) return damaged("GIF 的第一帧超出画面");
            return {};
        }
        if (block != 0x21 || at + 2 > b.size()) break;
        at += 2;  // the extension's introducer and label, then its sub-blocks up to an empty one
        while (at < b.size() && u8(at) != 0) at += 1 + u8(at);
        ++at;
    }
    return damaged("GIF 没有可读的帧");
}

// Beyond this a picture costs more to decode than any camera's photo does.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

Status check_dimensions(std::string_view bytes, MediaType type) {
    if (type == MediaType::Gif) return check_gif_frame(bytes);
    if (!is_image(type)) return {};
    VipsImage* raw = vips_image_new_from_buffer(bytes.data(), bytes.size(), load_options(type), nullptr);
    if (!raw) return std::unexpected(vips_failure("无法读取"));
    const Image header(raw);
    const auto pixels = std::uint64_t(vips_image_get_width(raw)) * std::uint64_t(vips_image_get_height(raw));
    if (pixels > kMaxPixels) return std::unexpected(AppError::serialize("无法读取: 图片尺寸过大"));
    return {};
}

Result<Image> thumbnail_image(std::string_view bytes, MediaType type, int px) {
    start_vips();
    if (auto fits = check_dimensions(bytes, type); !fits) return std::unexpected(fits.error());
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

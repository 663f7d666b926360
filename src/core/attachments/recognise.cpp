#include "core/attachments/recognise.hpp"

#include <array>

namespace stowage {

namespace {

struct Known {
    MediaType type;
    std::string_view name;
    std::string_view extension;
};

constexpr std::array kKnown{
    Known{MediaType::Jpeg, "image/jpeg", "jpg"},  Known{MediaType::Png, "image/png", "png"},
    Known{MediaType::Webp, "image/webp", "webp"}, Known{MediaType::Gif, "image/gif", "gif"},
    Known{MediaType::Heif, "image/heif", "heic"}, Known{MediaType::Pdf, "application/pdf", "pdf"},
};

// The brands of an ISO media file that phones write for still HEIF images.
// AVIF shares the container but not the codec, and is not taken.
bool is_heif_brand(std::string_view brand) {
    for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (brand == known) return true;
    return false;
}

bool is_heif(std::string_view b) {
    // size(4) "ftyp" major-brand(4) minor-version(4) compatible-brands(4 each)
    if (b.size() < 16 || b.substr(4, 4) != "ftyp") return false;
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(b[0])) << 24 |
                      static_cast<std::size_t>(static_cast<unsigned char>(b[1])) << 16 |
                      static_cast<std::size_t>(static_cast<unsigned char>(b[2])) << 8 |
                      static_cast<std::size_t>(static_cast<unsigned char>(b[3]));
    if (size < 16 || size > b.size() || size % 4 != 0) return false;
    const std::string_view major = b.substr(8, 4);
    // A file whose brands name AVIF is AVIF, whatever else it lists.
    for (std::size_t at = 16; at + 4 <= size; at += 4)
        if (b.substr(at, 4) == "avif" || b.substr(at, 4) == "avis") return false;
    if (major == "avif" || major == "avis") return false;
    if (is_heif_brand(major)) return true;
    for (std::size_t at = 16; at + 4 <= size; at += 4)
        if (is_heif_brand(b.substr(at, 4))) return true;
    return false;
}

}  // namespace

std::optional<MediaType> recognise(std::string_view b) {
    using namespace std::string_view_literals;
    if (b.starts_with("\xFF\xD8\xFF"sv)) return MediaType::Jpeg;
    if (b.starts_with("\x89PNG\r\n\x1A\n"sv)) return MediaType::Png;
    if (b.size() >= 12 && b.starts_with("RIFF"sv) && b.substr(8, 4) == "WEBP"sv) return MediaType::Webp;
    if (b.starts_with("GIF87a"sv) || b.starts_with("GIF89a"sv)) return MediaType::Gif;
    // A PDF reader looks for the header within the first KiB; so does this.
    if (b.substr(0, 1024).find("%PDF-"sv) != std::string_view::npos) return MediaType::Pdf;
    if (is_heif(b)) return MediaType::Heif;
    return std::nullopt;
}

std::string_view media_type_name(MediaType type) {
    for (const Known& k : kKnown)
        if (k.type == type) return k.name;
    return {};
}

std::optional<MediaType> media_type_of_name(std::string_view name) {
    for (const Known& k : kKnown)
        if (k.name == name) return k.type;
    return std::nullopt;
}

std::string_view extension_of(MediaType type) {
    for (const Known& k : kKnown)
        if (k.type == type) return k.extension;
    return {};
}

}  // namespace stowage

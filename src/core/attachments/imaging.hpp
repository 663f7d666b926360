#pragma once
// Decoding and thumbnails, through libvips. Only the loaders of the types
// recognise() admits may run, each chosen by that type, never by a guess of
// the library's own.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/attachments/recognise.hpp"
#include "core/errors.hpp"

namespace stowage {

struct Thumbnail {
    std::string bytes;
    std::string_view media_type;  // image/jpeg, or image/png where it has transparency
};

struct Decoded {
    // As the picture stands upright (the camera's orientation applied); 0 for a PDF.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Its longest side scaled to `px` or less (a PDF: its first page).
    Thumbnail thumbnail;
};

// Reads the whole file, so that a damaged one (cut short, not what its
// signature says) is an error here and not later.
Result<Decoded> decode_file(std::string_view bytes, MediaType type, int px);
// Its longest side scaled to `px` or less, never enlarged.
Result<Thumbnail> make_thumbnail(std::string_view bytes, MediaType type, int px);

}  // namespace stowage

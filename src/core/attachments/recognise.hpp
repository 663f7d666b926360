#pragma once
// What a stored file is, told from its first bytes alone: a name or a
// browser's guess can say anything.

#include <optional>
#include <string_view>

namespace stowage {

enum class MediaType { Jpeg, Png, Webp, Gif, Heif, Pdf };

// The type whose signature `bytes` begins with; nullopt for anything else.
std::optional<MediaType> recognise(std::string_view bytes);

std::string_view media_type_name(MediaType type);  // "image/jpeg", ...
std::optional<MediaType> media_type_of_name(std::string_view name);
inline bool is_image(MediaType type) { return type != MediaType::Pdf; }
// The file name ending an export gives a file of this type.
std::string_view extension_of(MediaType type);

}  // namespace stowage

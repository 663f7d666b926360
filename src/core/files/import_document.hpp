#pragma once
// Reading an export document back: the whole text is checked before anything
// is used, so a file is taken whole or not at all.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/records.hpp"

namespace stowage {

// Far beyond any household's inventory; a bigger text is refused unread.
inline constexpr std::size_t kMaxImportBytes = 200u * 1024 * 1024;

// The items of the document, in file order; a document of a newer format is
// refused. Every item must have every field of the first format, of its type, an id in UUID form unique within the file and RFC 3339
// times; the error (AppError::Import) names the item's position and field.
Result<std::vector<Item>> read_export_document(std::string_view text);

}  // namespace stowage

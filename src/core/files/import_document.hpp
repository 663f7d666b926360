#pragma once
// Reading an export document back, item by item: each item is handed on as
// soon as it is read and checked, so that a document is never held as a tree.
// The caller writes them in one transaction, since a fault further on refuses
// the whole document.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/records.hpp"

namespace stowage {

// Far beyond any household's inventory; a bigger text is refused unread.
inline constexpr std::size_t kMaxImportBytes = std::size_t{200} * 1024 * 1024;

using ItemSink = std::function<Status(const Item&)>;

class ExportDocument {
public:
    // What can be refused without parsing: the size, a NUL byte, nesting
    // deeper than a document's. Cheap, so it comes before anything is written.
    static Result<ExportDocument> screen(std::string_view text);

    // Hands the items to `put` in file order. The document is refused when it
    // is of a newer format, or an item lacks a field of the first format, has
    // one of another type, an id not in UUID form or given before in the
    // file, or a time that is not RFC 3339; the error (AppError::Import) names
    // the item's position and field. The refusal a whole-document reading
    // would give is the one given: a text that is not JSON, then the format,
    // then the document's shape, then the first bad item. Once refused, `put`
    // is not called again; an error of `put` ends the reading with that error.
    Status read(const ItemSink& put) const;

private:
    explicit ExportDocument(std::string_view text) : text_(text) {}
    std::string_view text_;
};

// The whole list at once, for callers that want it in memory.
Result<std::vector<Item>> read_export_document(std::string_view text);

}  // namespace stowage

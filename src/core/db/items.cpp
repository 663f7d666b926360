#include <sys/mman.h>

#include <array>
#include <charconv>
#include <cstring>

#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

// Reads the current row into `item`, reusing its strings' capacity.
Status read_item(const sql::Statement& s, Item& item) {
    return with_item_columns(item, [&s](auto&... field) { return s.read_all(field...); });
}

constexpr int kColumns = static_cast<int>(kItemFieldCount);

FieldKind kind_of(int column) { return kItemFields[column].kind; }
bool is_text(int column) { return kind_of(column) == FieldKind::Text; }

// Command results keep the record's field order; the export sorts its keys.
constexpr std::array<std::size_t, kItemFieldCount> kRecordOrder = [] {
    std::array<std::size_t, kItemFieldCount> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
}();

// The text is written front to back into fresh memory: in pages of 2 MiB it
// takes one fault where 4 KiB pages take 512.
void prefer_huge_pages(std::string& out) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(out.data() + out.size()) + kHuge - 1) & ~(kHuge - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(out.data() + out.capacity()) & ~(kHuge - 1);
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)out;
#endif
}

// The fixed text of one form of the list, cut at the row values: a row is
// part[0], value 0, part[1], ..., value 11, part[12]. Values are written
// straight from the stepped columns, escaped once for their depth.
class ItemsLayout {
public:
    static const ItemsLayout& of(ItemsText form);

    std::string open, close, close_empty;

    std::size_t size_hint(sqlite3* db) const;
    // Appends the current row; false when a column does not map (nothing appended).
    bool append_row(const sql::Statement& stmt, std::string& out, bool first) const;

private:
    using Order = std::array<std::size_t, kItemFieldCount>;
    ItemsLayout(const Order& members, bool pretty, bool as_string);

    const Order& members_;
    int depth_;               // 2 when the whole text travels as one JSON string
    std::string first_part_;  // part[0] of the first row, without the separator
    std::string parts_[kColumns + 1];
    std::size_t fixed_size_ = 0;
};

ItemsLayout::ItemsLayout(const Order& members, bool pretty, bool as_string)
    : members_(members), depth_(as_string ? 2 : 1) {
    const std::string row_open = pretty ? "\n    {" : "{";
    const std::string row_close = pretty ? "\n    }" : "}";
    std::string plain[kColumns + 1];
    for (int i = 0; i < kColumns; ++i) {
        const int column = static_cast<int>(members[i]);
        std::string& part = plain[i];
        if (i == 0) part = row_open;
        else if (is_text(static_cast<int>(members[i - 1]))) part = "\"";
        part += i == 0 ? "" : ",";
        part += pretty ? "\n      \"" : "\"";
        part += kItemFields[column].key;
        part += pretty ? "\": " : "\":";
        if (is_text(column)) part += '"';
    }
    plain[kColumns] = (is_text(static_cast<int>(members[kColumns - 1])) ? "\"" : "") + row_close;
    open = pretty ? "{\n  \"items\": [" : "[";
    close = pretty ? "\n  ]\n}" : "]";
    close_empty = pretty ? "]\n}" : "]";

    // Carried as a string, the fixed text is escaped once here and the values twice as they are written.
    auto form = [as_string](const std::string& text) {
        if (!as_string) return text;
        const std::string quoted = json_string(text);
        return quoted.substr(1, quoted.size() - 2);
    };
    for (int i = 0; i <= kColumns; ++i) parts_[i] = form(plain[i]);
    first_part_ = parts_[0];
    parts_[0] = form("," + plain[0]);
    open = form(open);
    close = form(close);
    close_empty = form(close_empty);
    if (as_string) {
        open.insert(0, 1, '"');
        close += '"';
        close_empty += '"';
    }
    for (const auto& part : parts_) fixed_size_ += part.size();
    for (int c = 0; c < kColumns; ++c)
        if (!is_text(c)) fixed_size_ += kMaxJsonNumberSize;
}

const ItemsLayout& ItemsLayout::of(ItemsText form) {
    static const ItemsLayout list(kRecordOrder, false, false);
    static const ItemsLayout document(kKeyOrder, true, false);
    static const ItemsLayout document_string(kKeyOrder, true, true);
    switch (form) {
        case ItemsText::List: return list;
        case ItemsText::Export: return document;
        case ItemsText::ExportAsString: break;
    }
    return document_string;
}

std::size_t ItemsLayout::size_hint(sqlite3* db) const {
    // The file's size bounds the stored text; the fixed parts and escaping at
    // most double it for ordinary rows, and a longer text simply grows.
    auto bytes = sql::scalar<std::int64_t>(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
    return bytes ? static_cast<std::size_t>(*bytes) * (depth_ + 1) : 0;
}

bool ItemsLayout::append_row(const sql::Statement& stmt, std::string& out, bool first) const {
    sqlite3_stmt* s = stmt.handle();
    std::string_view text[kColumns];
    std::int64_t count[kColumns];
    double price[kColumns];
    std::size_t need = fixed_size_;
    for (int c = 0; c < kColumns; ++c) {
        const int type = sqlite3_column_type(s, c);
        switch (kind_of(c)) {
            case FieldKind::Count:
                if (type != SQLITE_INTEGER) return false;
                count[c] = sqlite3_column_int64(s, c);
                if (count[c] != static_cast<std::int32_t>(count[c])) return false;
                break;
            case FieldKind::Price:
                if (type == SQLITE_FLOAT) price[c] = sqlite3_column_double(s, c);
                else if (type == SQLITE_INTEGER) price[c] = static_cast<double>(sqlite3_column_int64(s, c));
                else return false;
                break;
            case FieldKind::Text: {
                if (type != SQLITE_TEXT) return false;
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                text[c] = {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c))};
                need += max_escaped_size(text[c].size(), depth_);
                break;
            }
        }
    }

    const std::size_t at = out.size();
    bool ok = true;
    out.resize_and_overwrite(at + need, [&](char* buf, std::size_t) {
        char* d = buf + at;
        auto put = [&d](const std::string& part) {
            std::memcpy(d, part.data(), part.size());
            d += part.size();
        };
        put(first ? first_part_ : parts_[0]);
        for (int i = 0; i < kColumns; ++i) {
            const int c = static_cast<int>(members_[i]);
            switch (kind_of(c)) {
                case FieldKind::Count: d = std::to_chars(d, d + kMaxJsonNumberSize, count[c]).ptr; break;
                case FieldKind::Price: d = write_json_double(d, price[c]); break;
                case FieldKind::Text:
                    if (!(d = write_escaped_utf8(d, text[c], depth_))) {
                        ok = false;
                        return at;
                    }
                    break;
            }
            put(parts_[i + 1]);
        }
        return static_cast<std::size_t>(d - buf);
    });
    return ok;
}

}  // namespace

Result<std::vector<Item>> Database::get_items() const {
    auto [guard, db] = lock();
    std::vector<Item> items;
    auto ok = sql::each_row(db, kListItems, [&items](const sql::Statement& s) { return read_item(s, items.emplace_back()); });
    if (!ok) return std::unexpected(ok.error());
    return items;
}

Status Database::write_items(std::string& out, ItemsText form) const {
    const ItemsLayout& layout = ItemsLayout::of(form);
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(db, kListItems);
    if (!stmt) return std::unexpected(stmt.error());
    // Room for the whole text up front: address space is only paid for once
    // written, and a buffer that never grows is never copied.
    out.reserve(out.size() + layout.size_hint(db));
    prefer_huge_pages(out);
    out += layout.open;
    bool first = true;
    auto ok = stmt->each_row([&](const sql::Statement& row) -> Status {
        if (!layout.append_row(row, out, first)) {
            // Only the column-by-column reader words the failure exactly.
            Item scratch;
            return read_item(row, scratch);
        }
        first = false;
        return {};
    });
    if (!ok) return ok;
    out += first ? layout.close_empty : layout.close;
    return {};
}

Result<Item> Database::create_item(const CreateItemRequest& req) const {
    auto [guard, db] = lock();
    Item item = with_defaults(req.name, req.fields);
    item.id = new_uuid_v4();
    item.created_at = now_rfc3339_utc();
    item.updated_at = item.created_at;
    auto inserted = with_item_columns(item, [db](const auto&... column) { return sql::execute(db, kInsertItem, column...); });
    if (!inserted) return std::unexpected(inserted.error());
    return item;
}

Status Database::update_item(const UpdateItemRequest& req) const {
    auto [guard, db] = lock();
    Item v = with_defaults(req.name, req.fields);
    v.id = req.id;
    v.updated_at = now_rfc3339_utc();
    auto updated = with_update_columns(v, [db](const auto&... column) { return sql::execute(db, kUpdateItem, column...); });
    if (!updated) return updated;
    if (sqlite3_changes(db) == 0) return std::unexpected(AppError::not_found(req.id));
    return {};
}

Status Database::delete_item(const std::string& id) const {
    auto [guard, db] = lock();
    return sql::execute(db, "DELETE FROM items WHERE id = ?1", id);
}

}  // namespace stowage

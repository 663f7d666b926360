#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <optional>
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

// A piece of fixed text, copied in whole blocks of 16 bytes rather than by a
// call for its exact length: its storage runs on to the next block, and a row
// is given room for the last block's overrun (kOverrun).
class Piece {
public:
    static constexpr std::size_t kBlock = 16, kOverrun = kBlock - 1;
    Piece() = default;
    Piece(std::string text) : size_(text.size()) {  // NOLINT: built from text wherever text was
        text.resize((size_ + kBlock - 1) / kBlock * kBlock);
        bytes_ = std::move(text);
    }
    std::size_t size() const { return size_; }
    char* put(char* d) const {
        for (std::size_t k = 0; k < size_; k += kBlock) std::memcpy(d + k, bytes_.data() + k, kBlock);
        return d + size_;
    }

private:
    std::string bytes_;
    std::size_t size_ = 0;
};

// The fixed text of one form of the list, cut at the row values: a row is its
// opening, then per member the member's lead (with the comma before it unless
// it is the row's first), the value and the member's tail, then the row's
// closing. Values are written straight from the stepped columns, escaped once
// for their depth.
class ItemsLayout {
public:
    static const ItemsLayout& of(ItemsText form);

    std::string open, close, close_empty;

    std::size_t size_hint(sqlite3* db) const;
    // Appends the current row; nullopt when a column does not map (nothing
    // appended), else the newest format among the members written.
    std::optional<int> append_row(const sql::Statement& stmt, std::string& out, bool first) const;
    // Puts the document's "format" member in front of its items; `start` is
    // where the document begins in `out`.
    void add_format(std::string& out, std::size_t start, int format) const;

private:
    using Order = std::array<std::size_t, kItemFieldCount>;
    ItemsLayout(const Order& members, bool document, bool as_string);

    struct Member {
        int column;
        FieldKind kind;
        int since;
        bool left_out_when_empty;
        Piece first, later, tail;
    };

    int depth_;  // 2 when the whole text travels as one JSON string
    Piece row_first_, row_later_, row_close_;
    std::array<Member, kItemFieldCount> members_;
    std::string format_at_;  // what the format member follows
    // When no member is ever left out, the fixed text between two values is
    // one piece: a tail and the next lead, or the row's ends.
    bool all_written_ = true;
    Piece whole_first_;
    std::array<Piece, kItemFieldCount + 1> between_;
    std::size_t fixed_size_ = 0;
    // Escapes fixed text for the form's depth.
    std::string form(const std::string& text) const;
};

std::string ItemsLayout::form(const std::string& text) const {
    if (depth_ == 1) return text;
    const std::string quoted = json_string(text);
    return quoted.substr(1, quoted.size() - 2);
}

ItemsLayout::ItemsLayout(const Order& members, bool document, bool as_string)
    : depth_(as_string ? 2 : 1) {
    const bool pretty = document;
    const std::string row_open = pretty ? "\n    {" : "{";
    const std::string row_first = form(row_open), row_later = form("," + row_open),
                      row_close = form(pretty ? "\n    }" : "}");
    row_first_ = row_first;
    row_later_ = row_later;
    row_close_ = row_close;
    fixed_size_ = row_later.size() + row_close.size() + Piece::kOverrun;
    std::array<std::string, kItemFieldCount> first, later, tail;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const int column = static_cast<int>(members[i]);
        const FieldInfo& field = kItemFields[column];
        const bool text = field.kind == FieldKind::Text;
        std::string lead = pretty ? "\n      \"" : "\"";
        lead += field.key;
        lead += pretty ? "\": " : "\":";
        if (text) lead += '"';
        first[i] = form(lead);
        later[i] = form("," + lead);
        tail[i] = form(text ? "\"" : "");
        members_[i] = {column, field.kind, field.since, document && left_out_when_empty(field), first[i], later[i],
                       tail[i]};
        fixed_size_ += later[i].size() + tail[i].size() + (text ? 0 : kMaxJsonNumberSize);
    }
    for (const Member& m : members_) all_written_ = all_written_ && !m.left_out_when_empty;
    whole_first_ = row_first + first[0];
    between_[0] = row_later + first[0];
    for (std::size_t i = 1; i < members_.size(); ++i) between_[i] = tail[i - 1] + later[i];
    between_.back() = tail.back() + row_close;
    open = form(pretty ? "{\n  \"items\": [" : "[");
    close = form(pretty ? "\n  ]\n}" : "]");
    close_empty = form(pretty ? "]\n}" : "]");
    format_at_ = form("{\n  ");
    if (as_string) {
        open.insert(0, 1, '"');
        format_at_.insert(0, 1, '"');
        close += '"';
        close_empty += '"';
    }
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

void ItemsLayout::add_format(std::string& out, std::size_t start, int format) const {
    // Only a document holding a later field gets here, and once: moving the
    // text along is cheaper than a second pass to find out first.
    out.insert(start + format_at_.size(), form("\"format\": " + std::to_string(format) + ",\n  "));
}

std::optional<int> ItemsLayout::append_row(const sql::Statement& stmt, std::string& out, bool first) const {
    sqlite3_stmt* s = stmt.handle();
    std::string_view text[kColumns];
    std::int64_t count[kColumns];
    double price[kColumns];
    bool unknown[kColumns] = {};
    std::size_t need = fixed_size_;
    // One call into the statement per column: the value it hands back is read
    // without the statement's per-call checks, which cost more than the reads.
    // Unprotected values are safe here because the connection is ours alone
    // for the whole list (the database's lock is held, and it has no mutex).
    for (int c = 0; c < kColumns; ++c) {
        sqlite3_value* v = sqlite3_column_value(s, c);
        const int type = sqlite3_value_type(v);
        switch (kind_of(c)) {
            case FieldKind::Count:
                if (type != SQLITE_INTEGER) return std::nullopt;
                count[c] = sqlite3_value_int64(v);
                if (count[c] != static_cast<std::int32_t>(count[c])) return std::nullopt;
                break;
            case FieldKind::MaybePrice:
                if (type == SQLITE_NULL) {
                    unknown[c] = true;
                    break;
                }
                [[fallthrough]];
            case FieldKind::Price:
                if (type == SQLITE_FLOAT) price[c] = sqlite3_value_double(v);
                else if (type == SQLITE_INTEGER) price[c] = static_cast<double>(sqlite3_value_int64(v));
                else return std::nullopt;
                break;
            case FieldKind::Text: {
                if (type != SQLITE_TEXT) return std::nullopt;
                const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                text[c] = {p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v))};
                need += max_escaped_size(text[c].size(), depth_);
                break;
            }
        }
    }
    // What the record's empty value looks like in its column.
    const auto empty = [&](int c) {
        switch (kind_of(c)) {
            case FieldKind::Text: return text[c].empty();
            case FieldKind::Count: return count[c] == 0;
            case FieldKind::Price: return price[c] == 0.0;
            case FieldKind::MaybePrice: return unknown[c];
        }
        return false;
    };

    const std::size_t at = out.size();
    bool ok = true;
    int format = 0;
    out.resize_and_overwrite(at + need, [&](char* buf, std::size_t) {
        char* d = buf + at;
        auto put = [&d](const Piece& part) { d = part.put(d); };
        // The value alone; false at text that is not UTF-8.
        auto value = [&](const Member& m) {
            const int c = m.column;
            switch (m.kind) {
                case FieldKind::Count: d = std::to_chars(d, d + kMaxJsonNumberSize, count[c]).ptr; break;
                case FieldKind::MaybePrice:
                    if (unknown[c]) {
                        std::memcpy(d, "null", 4);
                        d += 4;
                        break;
                    }
                    [[fallthrough]];
                case FieldKind::Price: d = write_json_double(d, price[c]); break;
                case FieldKind::Text: d = write_escaped_utf8(d, text[c], depth_); break;
            }
            return d != nullptr;
        };
        if (all_written_) {
            put(first ? whole_first_ : between_[0]);
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (!value(members_[i])) return (ok = false), at;
                put(between_[i + 1]);
            }
            return static_cast<std::size_t>(d - buf);
        }
        put(first ? row_first_ : row_later_);
        bool leading = true;
        for (const Member& m : members_) {
            if (m.left_out_when_empty && empty(m.column)) continue;
            put(leading ? m.first : m.later);
            leading = false;
            format = std::max(format, m.since);
            if (!value(m)) return (ok = false), at;
            put(m.tail);
        }
        put(row_close_);
        return static_cast<std::size_t>(d - buf);
    });
    if (!ok) return std::nullopt;
    return format;
}

}  // namespace

Status read_every_item(sqlite3* db) {
    Item item;
    std::int64_t row = 0;
    return sql::each_row(db, kListItems, [&](const sql::Statement& s) -> Status {
        ++row;
        if (auto ok = read_item(s, item); !ok) {
            std::string where = "第 " + std::to_string(row) + " 项";
            if (auto id = s.text(0)) where += " (id " + *id + ")";
            return std::unexpected(AppError::database(where + ": " + ok.error().detail()));
        }
        return {};
    });
}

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
    const std::size_t start = out.size();
    out += layout.open;
    bool first = true;
    int format = 0;
    auto ok = stmt->each_row([&](const sql::Statement& row) -> Status {
        const auto written = layout.append_row(row, out, first);
        if (!written) {
            // Only the column-by-column reader words the failure exactly.
            Item scratch;
            return read_item(row, scratch);
        }
        format = std::max(format, *written);
        first = false;
        return {};
    });
    if (!ok) return ok;
    out += first ? layout.close_empty : layout.close;
    if (form != ItemsText::List && format > 0) layout.add_format(out, start, format);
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

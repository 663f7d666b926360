#include "core/files/import_document.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/ids.hpp"
#include "core/json_reader.hpp"
#include "core/utf8.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;

AppError refused(std::string text) { return AppError::import(std::move(text)); }

std::string at_item(std::size_t index) { return "第 " + std::to_string(index + 1) + " 项: "; }

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ",
// and quotes the bytes it last read, which can end inside a character.
std::string parse_message(const json::exception& e) {
    std::string_view what = e.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos)
        what.remove_prefix(end + 2);
    return replace_invalid_utf8(what);
}

// The deepest nesting of brackets outside strings; a broken text is left to
// the parser to describe.
int nesting_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// A 128-bit id, from its UUID form (lowercase only, so nothing is folded).
struct PackedId {
    std::uint64_t high = 0, low = 0;
    bool operator==(const PackedId&) const = default;
};
struct PackedIdHash {
    std::size_t operator()(const PackedId& id) const { return id.high ^ (id.low * 0x9E3779B97F4A7C15ull); }
};
PackedId pack(std::string_view uuid) {
    PackedId id;
    int digits = 0;
    for (const char c : uuid) {
        if (c == '-') continue;
        const std::uint64_t nibble = c <= '9' ? c - '0' : c - 'a' + 10;
        std::uint64_t& half = digits++ < 16 ? id.high : id.low;
        half = half << 4 | nibble;
    }
    return id;
}

// Parser events in, items out. Only an element of the items list is built
// as a tree, and only until it is checked and handed on; everything else is
// looked at as it passes. A fault of the document is remembered rather than
// ending the parse, so that a text which is not JSON further on is still
// named as such, as the whole-document reading did.
class ItemReader : public nlohmann::json_sax<json> {
public:
    explicit ItemReader(const ItemSink& put) : put_(put) {}

    bool null() override { return scalar([](JsonTreeBuilder& b) { return b.null(); }); }
    bool boolean(bool v) override { return scalar([v](JsonTreeBuilder& b) { return b.boolean(v); }); }
    bool number_integer(number_integer_t v) override {
        return scalar([v](JsonTreeBuilder& b) { return b.number_integer(v); });
    }
    bool number_unsigned(number_unsigned_t v) override {
        return scalar([v](JsonTreeBuilder& b) { return b.number_unsigned(v); });
    }
    bool number_float(number_float_t v, const string_t& raw) override {
        return scalar([v, &raw](JsonTreeBuilder& b) { return b.number_float(v, raw); });
    }
    bool string(string_t& v) override { return scalar([&v](JsonTreeBuilder& b) { return b.string(v); }); }
    bool binary(binary_t& v) override { return scalar([&v](JsonTreeBuilder& b) { return b.binary(v); }); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(true); }
    bool end_array() override { return close(false); }

    bool key(string_t& k) override {
        if (building_) return builder_.key(k);
        if (depth_ == 1 && root_is_object_) top_key_ = document_key(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        syntax_ = refused("不是有效的 JSON: " + parse_message(e));
        return false;
    }

    // The document's verdict once the parse has ended, in the order a
    // whole-document reading found them.
    Status outcome(bool parsed) const {
        if (written_) return std::unexpected(*written_);
        if (!parsed) return std::unexpected(syntax_.value_or(refused("不是有效的 JSON")));
        if (format_) return std::unexpected(*format_);
        if (items_twice_) return std::unexpected(refused("不是导出文件: duplicate field `items`"));
        if (!root_is_object_ || !list_seen_) return std::unexpected(refused("不是导出文件: 需要一个含 items 列表的对象"));
        if (item_) return std::unexpected(*item_);
        return {};
    }

private:
    enum class Key { Other, Format, Items };

    Key document_key(std::string_view k) {
        const Key kind = k == "format" ? Key::Format : k == "items" ? Key::Items : Key::Other;
        if (kind == Key::Format && std::exchange(format_seen_, true)) {
            format_ = not_a_format();
            return Key::Other;
        }
        if (kind == Key::Items && std::exchange(items_seen_, true)) {
            items_twice_ = true;
            return Key::Other;
        }
        return kind;
    }

    bool at_element() const { return in_list_ && depth_ == 2; }
    bool at_format() const { return root_is_object_ && depth_ == 1 && top_key_ == Key::Format; }

    template <typename Event>
    bool scalar(Event event) {
        if (building_) return event(builder_);
        if (at_element()) return event(builder_) && element_done();
        if (at_format()) return event(builder_) && (check_format(builder_.take()), true);
        if (depth_ == 0) root_is_object_ = false;  // a bare value, not a document
        return true;
    }

    bool open(bool object) {
        if (building_) {
            ++depth_;
            return object ? builder_.start_object(0) : builder_.start_array(0);
        }
        if (at_element()) {
            ++depth_;
            building_ = true;
            return object ? builder_.start_object(0) : builder_.start_array(0);
        }
        if (at_format()) format_ = not_a_format();
        if (depth_ == 0) root_is_object_ = object;
        if (depth_ == 1 && root_is_object_ && top_key_ == Key::Items && !object) in_list_ = list_seen_ = true;
        ++depth_;
        return true;
    }

    bool close(bool object) {
        --depth_;
        if (building_) {
            const bool ok = object ? builder_.end_object() : builder_.end_array();
            if (depth_ > 2) return ok;
            building_ = false;
            return ok && element_done();
        }
        if (depth_ == 1) in_list_ = false;
        return true;
    }

    void check_format(const json& format) {
        if (!format.is_number_integer() || (!format.is_number_unsigned() && format.get<std::int64_t>() < 0))
            format_ = not_a_format();
        else if (format.get<std::uint64_t>() > static_cast<std::uint64_t>(kItemFormat))
            format_ = refused("文件来自更新的版本（格式 " + format.dump() + "，本程序只认识到格式 " +
                              std::to_string(kItemFormat) + "）");
    }
    static AppError not_a_format() { return refused("不是导出文件: format 不是格式编号"); }

    // One element of the list is whole: checked, and handed on while the
    // document is still good.
    bool element_done() {
        const json value = builder_.take();
        const std::size_t i = count_++;
        if (item_ || format_ || items_twice_) return true;
        auto item = decode_export_item(value);
        if (!item) return fail_item(at_item(i) + item.error());
        if (!is_uuid_form(item->id))
            return fail_item(at_item(i) + "field `id`: 不是 UUID 形式: " + json(item->id).dump());
        for (const auto& [key, time] : {std::pair{"created_at", &item->created_at}, {"updated_at", &item->updated_at}})
            if (!parse_rfc3339(*time))
                return fail_item(at_item(i) + "field `" + key + "`: 不是 RFC 3339 时间: " + json(*time).dump());
        if (const auto [it, fresh] = seen_.emplace(pack(item->id), i); !fresh)
            return fail_item(at_item(i) + "field `id`: 与第 " + std::to_string(it->second + 1) + " 项重复");
        if (auto ok = put_(*item); !ok) {
            written_ = ok.error();
            return false;
        }
        return true;
    }
    bool fail_item(std::string text) {
        item_ = refused(std::move(text));
        return true;
    }

    const ItemSink& put_;
    JsonTreeBuilder builder_;
    int depth_ = 0;            // containers open
    bool building_ = false;    // inside an element of the list
    bool root_is_object_ = true;
    bool in_list_ = false;     // the items list is open
    bool list_seen_ = false;
    bool format_seen_ = false, items_seen_ = false, items_twice_ = false;
    Key top_key_ = Key::Other;  // the document's key whose value comes next
    std::size_t count_ = 0;
    std::unordered_map<PackedId, std::size_t, PackedIdHash> seen_;
    std::optional<AppError> syntax_, format_, item_, written_;
};

}  // namespace

Result<ExportDocument> ExportDocument::screen(std::string_view text) {
    if (text.size() > kMaxImportBytes) return std::unexpected(refused("文件过大（超过 200 MB）"));
    // The parser takes a NUL byte for the end of the text: what follows would go unread.
    if (text.find('\0') != std::string_view::npos) return std::unexpected(refused("文件中含有 NUL 字节"));
    // The document nests three levels (document, list, item); anything deeper
    // is refused before parsing so that a file of brackets cannot fill memory.
    if (nesting_depth(text) > 3) return std::unexpected(refused("不是导出文件: 某项的字段嵌套了列表或对象"));
    return ExportDocument(text);
}

Status ExportDocument::read(const ItemSink& put) const {
    ItemReader reader(put);
    const bool parsed = json::sax_parse(text_, &reader, json::input_format_t::json, /*strict=*/true);
    return reader.outcome(parsed);
}

Result<std::vector<Item>> read_export_document(std::string_view text) {
    auto document = ExportDocument::screen(text);
    if (!document) return std::unexpected(document.error());
    std::vector<Item> items;
    auto read = document->read([&items](const Item& item) -> Status {
        items.push_back(item);
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return items;
}

}  // namespace stowage

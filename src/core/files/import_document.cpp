#include "core/files/import_document.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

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

}  // namespace

Result<std::vector<Item>> read_export_document(std::string_view text) {
    if (text.size() > kMaxImportBytes) return std::unexpected(refused("文件过大（超过 200 MB）"));
    // The parser takes a NUL byte for the end of the text: what follows would go unread.
    if (text.find('\0') != std::string_view::npos) return std::unexpected(refused("文件中含有 NUL 字节"));

    // The document nests three levels (document, list, item); anything deeper
    // is refused before parsing so that a file of brackets cannot fill memory.
    if (nesting_depth(text) > 3) return std::unexpected(refused("不是导出文件: 某项的字段嵌套了列表或对象"));
    // Read as the commands' arguments are, so that a key given twice is
    // refused rather than its last value taken; a text that does not read is
    // parsed once more for the plain parser's words on where it fails.
    auto read = read_json(text);
    if (!read) {
        try {
            (void)json::parse(text);
        } catch (const json::exception& e) {
            return std::unexpected(refused("不是有效的 JSON: " + parse_message(e)));
        }
        return std::unexpected(refused("不是有效的 JSON: " + read.error().text));
    }
    json doc = std::move(*read);

    // A document says its format only when it holds fields the first format
    // did not have; every format up to this release's is read.
    if (const auto format = doc.is_object() ? doc.find("format") : doc.end(); format != doc.end()) {
        if (!format->is_number_integer() || (!format->is_number_unsigned() && format->get<std::int64_t>() < 0))
            return std::unexpected(refused("不是导出文件: format 不是格式编号"));
        if (format->get<std::uint64_t>() > static_cast<std::uint64_t>(kItemFormat))
            return std::unexpected(refused("文件来自更新的版本（格式 " + format->dump() + "，本程序只认识到格式 " +
                                           std::to_string(kItemFormat) + "）"));
    }

    const auto list = doc.is_object() ? doc.find("items") : doc.end();
    if (list != doc.end() && is_duplicate_mark(*list)) return std::unexpected(refused("不是导出文件: duplicate field `items`"));
    if (!doc.is_object() || list == doc.end() || !list->is_array())
        return std::unexpected(refused("不是导出文件: 需要一个含 items 列表的对象"));

    std::vector<Item> items;
    items.reserve(list->size());
    std::unordered_map<std::string, std::size_t> seen;
    seen.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        auto item = decode_export_item((*list)[i]);
        if (!item) return std::unexpected(refused(at_item(i) + item.error()));
        if (!is_uuid_form(item->id))
            return std::unexpected(refused(at_item(i) + "field `id`: 不是 UUID 形式: " + json(item->id).dump()));
        for (const auto& [key, value] : {std::pair{"created_at", &item->created_at}, {"updated_at", &item->updated_at}})
            if (!parse_rfc3339(*value))
                return std::unexpected(
                    refused(at_item(i) + "field `" + key + "`: 不是 RFC 3339 时间: " + json(*value).dump()));
        if (const auto [it, fresh] = seen.emplace(item->id, i); !fresh)
            return std::unexpected(
                refused(at_item(i) + "field `id`: 与第 " + std::to_string(it->second + 1) + " 项重复"));
        items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace stowage

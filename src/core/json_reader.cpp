#include "core/json_reader.hpp"

#include "core/crypto/secret.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;

constexpr std::uint64_t kDuplicateSubtype = 1;
constexpr std::uint64_t kBigIntegerSubtype = 2;

json mark(std::uint64_t subtype, std::string_view bytes = {}) {
    return json::binary(json::binary_t::container_type(bytes.begin(), bytes.end()), subtype);
}

bool is_integer_literal(std::string_view raw) {
    return raw.find_first_of(".eE") == std::string_view::npos;
}

}  // namespace

bool JsonTreeBuilder::null() { return put(nullptr); }
bool JsonTreeBuilder::boolean(bool v) { return put(v); }
bool JsonTreeBuilder::number_integer(number_integer_t v) { return put(v); }
bool JsonTreeBuilder::number_unsigned(number_unsigned_t v) { return put(v); }
bool JsonTreeBuilder::number_float(number_float_t v, const string_t& raw) {
    return put(is_integer_literal(raw) ? mark(kBigIntegerSubtype, raw) : json(v));
}
bool JsonTreeBuilder::string(string_t& v) { return put(std::move(v)); }
bool JsonTreeBuilder::binary(binary_t& v) { return put(json::binary(std::move(v))); }
bool JsonTreeBuilder::start_object(std::size_t) { return open(json::object()); }
bool JsonTreeBuilder::start_array(std::size_t) { return open(json::array()); }
bool JsonTreeBuilder::end_object() { return close(); }
bool JsonTreeBuilder::end_array() { return close(); }

bool JsonTreeBuilder::key(string_t& k) {
    json& object = *stack_.back();
    if (auto it = object.find(k); it != object.end()) {
        // Every value of a repeated key goes to a place nobody reads; the
        // key itself keeps only the mark.
        *it = mark(kDuplicateSubtype);
        slot_ = &discarded_.emplace_back();
    } else {
        slot_ = &object[k];
    }
    return true;
}

bool JsonTreeBuilder::parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) {
    // 406: a number literal too large for a double (1e400).
    if (e.id == 406) error = {JsonReadError::Kind::NumberOutOfRange, "数字超出范围: " + token};
    else error = {JsonReadError::Kind::Syntax, "不是有效的 JSON"};
    return false;
}

nlohmann::json JsonTreeBuilder::take() {
    stack_.clear();
    discarded_.clear();
    slot_ = nullptr;
    return std::move(root_);
}

// Places a value where the parse is: the root, the next array element, or
// the value of the last key.
nlohmann::json* JsonTreeBuilder::place(json&& value) {
    if (stack_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
        parent.push_back(std::move(value));
        return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
}

bool JsonTreeBuilder::put(json&& value) {
    place(std::move(value));
    return true;
}

bool JsonTreeBuilder::open(json&& container) {
    if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) {
        error = {JsonReadError::Kind::TooDeep, "嵌套过深"};
        return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
}

bool JsonTreeBuilder::close() {
    stack_.pop_back();
    return true;
}

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text) {
    JsonTreeBuilder builder;
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true);
    if (!ok) return std::unexpected(builder.error.value_or(JsonReadError{JsonReadError::Kind::Syntax, "不是有效的 JSON"}));
    return builder.take();
}

void cleanse_strings(nlohmann::json& value) {
    if (value.is_string()) cleanse_string(value.get_ref<std::string&>());
    else if (value.is_structured())
        for (auto& member : value) cleanse_strings(member);
}

bool is_duplicate_mark(const nlohmann::json& value) {
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kDuplicateSubtype;
}

std::optional<std::string_view> big_integer_text(const nlohmann::json& value) {
    if (!value.is_binary() || !value.get_binary().has_subtype() ||
        value.get_binary().subtype() != kBigIntegerSubtype)
        return std::nullopt;
    const auto& bytes = value.get_binary();
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace stowage

#include "core/json_reader.hpp"

#include <deque>
#include <vector>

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

// Builds the tree event by event; returning false stops the parse at once.
class TreeBuilder : public nlohmann::json_sax<json> {
public:
    json root;
    std::optional<JsonReadError> error;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t& raw) override {
        return put(is_integer_literal(raw) ? mark(kBigIntegerSubtype, raw) : json(v));
    }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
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

    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
        // 406: a number literal too large for a double (1e400).
        if (e.id == 406) error = {JsonReadError::Kind::NumberOutOfRange, "数字超出范围: " + token};
        else error = {JsonReadError::Kind::Syntax, "不是有效的 JSON"};
        return false;
    }

private:
    // Places a value where the parse is: the root, the next array element, or
    // the value of the last key.
    json* place(json&& value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool put(json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(json&& container) {
        if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) {
            error = {JsonReadError::Kind::TooDeep, "嵌套过深"};
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<json*> stack_;
    json* slot_ = nullptr;
    std::deque<json> discarded_;  // a deque: its elements never move
};

}  // namespace

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text) {
    TreeBuilder builder;
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true);
    if (!ok) return std::unexpected(builder.error.value_or(JsonReadError{JsonReadError::Kind::Syntax, "不是有效的 JSON"}));
    return std::move(builder.root);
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

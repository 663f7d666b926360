#pragma once
// Reads the JSON that comes in from outside (call envelopes, argument objects)
// into nlohmann's tree, with a reader of its own that accepts what nlohmann's
// strict parser accepts and decodes each string once, in place (nlohmann's
// lexer keeps every token's raw bytes too: three copies of an import document
// riding in a call). It checks what a plain parse cannot:
// - nesting is limited while parsing, so a line of brackets never builds a tree;
// - a key repeated in one object is kept as a "duplicate" mark in place of its
//   values, so the record decoders can refuse it by name;
// - an integer literal beyond 64 bits is kept as a "big integer" mark with its
//   own text, so the decoders can report it as the integer it was.
// Both marks are binary values, which JSON text itself can never produce.

#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace stowage {

inline constexpr int kMaxJsonDepth = 64;

// Why a text was refused, in the words the caller puts after its own prefix.
struct JsonReadError {
    enum class Kind { Syntax, TooDeep, NumberOutOfRange };
    Kind kind;
    std::string text;  // e.g. "嵌套过深", "数字超出范围: 1e400"
};

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text);

// read_json's tree, built from parser events handed in by a reader of its own
// that wants trees of some values only. Each event answers false to stop the
// parse; take() hands over the last whole value and starts afresh.
class JsonTreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;
    std::optional<JsonReadError> error;

    bool null() override;
    bool boolean(bool v) override;
    bool number_integer(number_integer_t v) override;
    bool number_unsigned(number_unsigned_t v) override;
    bool number_float(number_float_t v, const string_t& raw) override;
    bool string(string_t& v) override;
    bool binary(binary_t& v) override;
    bool start_object(std::size_t) override;
    bool start_array(std::size_t) override;
    bool end_object() override;
    bool end_array() override;
    bool key(string_t& k) override;
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override;

    json take();

private:
    json* place(json&& value);
    bool put(json&& value);
    bool open(json&& container);
    bool close();

    json root_;
    std::vector<json*> stack_;
    json* slot_ = nullptr;
    std::deque<json> discarded_;  // a deque: its elements never move
};

bool is_duplicate_mark(const nlohmann::json& value);

// The tree's strings may hold a password: their buffers are wiped, to be
// called before the tree is freed.
void cleanse_strings(nlohmann::json& value);
// The literal of a big-integer mark; nullopt for every other value.
std::optional<std::string_view> big_integer_text(const nlohmann::json& value);

}  // namespace stowage

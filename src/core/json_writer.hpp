#pragma once
// A streaming JSON writer into one growing buffer. The output format is fixed
// to the byte: only '"', '\\' and control characters are escaped (all other
// UTF-8 passes through), doubles are shortest round-trip with integral values
// keeping ".0", non-finite doubles are null, and the pretty form indents by two
// spaces with "[]"/"{}" for empty containers and no trailing newline.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace stowage {

class JsonWriter {
public:
    enum class Style { Compact, Pretty };
    explicit JsonWriter(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);
    void string(std::string_view text);
    void integer(std::int64_t value);
    void number(double value);
    void boolean(bool value);
    void null();

    // Convenience for records: key followed by a value.
    template <typename T>
    void member(std::string_view name, const T& value);
    // A whole object from alternating keys and values: object("id", id, "name", name).
    template <typename... KeysAndValues>
    void object(const KeysAndValues&... members) {
        begin_object();
        add_members(members...);
        end_object();
    }

private:
    void add_members() {}
    template <typename T, typename... Rest>
    void add_members(std::string_view name, const T& value, const Rest&... rest) {
        member(name, value);
        add_members(rest...);
    }

    void before_value();
    void open(char bracket);
    void close(char bracket);
    void newline_indent(std::size_t depth);

    std::string& out_;
    Style style_;
    std::vector<bool> has_members_;  // one entry per open container
    bool after_key_ = false;
};

void append_json_string(std::string& out, std::string_view text);
void append_json_double(std::string& out, double value);
std::string json_string(std::string_view text);

// Escaping into raw room, for writers that size their output themselves.
// `depth` is how many JSON strings the text sits inside: 1 for a string value,
// 2 for a string value of a JSON text that itself travels as a string (the
// export), where both escapings are applied in one pass.
constexpr std::size_t kMaxJsonNumberSize = 32;
constexpr std::size_t max_escaped_size(std::size_t bytes, int depth) { return bytes * (depth == 1 ? 6 : 7); }
// Writes `text` escaped (no quotes) at `dst`, which has room for
// max_escaped_size(text.size(), depth) bytes, checking UTF-8 as it goes.
// Returns the end of what was written, or nullptr at the first invalid byte.
char* write_escaped_utf8(char* dst, std::string_view text, int depth);
// Writes `value` as append_json_double does; at most kMaxJsonNumberSize bytes.
char* write_json_double(char* dst, double value);

template <typename T>
void JsonWriter::member(std::string_view name, const T& value) {
    key(name);
    if constexpr (std::is_same_v<T, bool>) boolean(value);
    else if constexpr (std::is_same_v<T, double>) number(value);
    else if constexpr (std::is_same_v<T, std::optional<double>>) value ? number(*value) : null();
    else if constexpr (std::is_integral_v<T>) integer(value);
    else string(value);
}

}  // namespace stowage

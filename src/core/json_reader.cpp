/*
 * Reads JSON text into an nlohmann tree with a hand-written reader that feeds parse events to
 * JsonTreeBuilder, which places each value and records the first error. A repeated object key and
 * an integer too wide for 64 bits cannot be stored as they are, so the builder puts a binary value
 * with a private subtype in their place, which is_duplicate_mark and big_integer_text recognise
 * later. The builder's stack points at each open container. Each object value goes to the slot
 * picked by the key event just before it, so events must arrive in document order.
 */
#include "core/json_reader.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

#include "core/crypto/secret.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;

// These subtypes tag a binary value as one of this file's marks. The reader makes binary values
// only through mark(), so in a tree it builds, a binary with either subtype is a mark.
constexpr std::uint64_t kDuplicateSubtype = 1;
constexpr std::uint64_t kBigIntegerSubtype = 2;

json mark(std::uint64_t subtype, std::string_view bytes = {}) {
    return json::binary(json::binary_t::container_type(bytes.begin(), bytes.end()), subtype);
}

// "123" counts as an integer literal; "1.0" and "2E3" do not.
bool is_integer_literal(std::string_view raw) {
    return raw.find_first_of(".eE") == std::string_view::npos;
}

}  // namespace

bool JsonTreeBuilder::null() { return put(nullptr); }
bool JsonTreeBuilder::boolean(bool v) { return put(v); }
bool JsonTreeBuilder::number_integer(number_integer_t v) { return put(v); }
bool JsonTreeBuilder::number_unsigned(number_unsigned_t v) { return put(v); }
// Only an integer literal that did not fit 64 bits reaches here without '.', 'e' or 'E', so that
// case keeps its exact text: 18446744073709551616 becomes a big-integer mark holding those digits
// rather than a rounded double.
bool JsonTreeBuilder::number_float(number_float_t v, const string_t& raw) {
    return put(is_integer_literal(raw) ? mark(kBigIntegerSubtype, raw) : json(v));
}
bool JsonTreeBuilder::string(string_t& v) { return put(std::move(v)); }
bool JsonTreeBuilder::binary(binary_t& v) { return put(json::binary(std::move(v))); }
bool JsonTreeBuilder::start_object(std::size_t) { return open(json::object()); }
bool JsonTreeBuilder::start_array(std::size_t) { return open(json::array()); }
bool JsonTreeBuilder::end_object() { return close(); }
bool JsonTreeBuilder::end_array() { return close(); }

// For {"a":1,"a":2,"a":3}, the second "a" turns the stored 1 into the duplicate mark and sends 2
// to discarded_. The third finds the mark and sends 3 there too, so one repeat or many leaves the
// same mark.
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

// Clears the parse state so that the builder keeps no pointers into the tree it gives away.
nlohmann::json JsonTreeBuilder::take() {
    stack_.clear();
    discarded_.clear();
    slot_ = nullptr;
    return std::move(root_);
}

// Places a value where the parse is: the root, the next array element, or
// the value of the last key.
nlohmann::json* JsonTreeBuilder::place(json&& value) {
    // Before any container is open, the value becomes the whole document.
    if (stack_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    json& parent = *stack_.back();
    // Only an array's last element is ever on the stack, and nothing is added to that array until
    // that element closes, so pushing here never moves a container that is still open.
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
    // The stack holds one pointer per open container, so its size is the current nesting depth.
    if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) {
        error = {JsonReadError::Kind::TooDeep, "嵌套过深"};
        return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
}

// The matching open must have succeeded; the reader closes only what it opened.
bool JsonTreeBuilder::close() {
    stack_.pop_back();
    return true;
}

namespace {

// JSON text (RFC 8259, refused and accepted as nlohmann's strict parser does)
// read into a JsonTreeBuilder. Our own rather than nlohmann's lexer, which
// keeps each token's raw bytes beside its decoded form as it reads: for a call
// that carries an import document, two more copies of the document at once.
class TextReader {
public:
    TextReader(std::string_view text, JsonTreeBuilder& out) : p_(text.data()), end_(text.data() + text.size()), out_(out) {}

    bool read() {
        // A byte-order mark may lead the text, as nlohmann allows.
        if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
            // A leading 0xEF that is not the full three-byte mark is refused, since no JSON value
            // can start with that byte anyway.
            if (end_ - p_ < 3 || std::string_view(p_, 3) != "\xEF\xBB\xBF") return refused();
            p_ += 3;
        }
        skip_space();
        if (!value()) return false;
        skip_space();
        // Only whitespace may follow the value.
        return p_ == end_ || refused();
    }

private:
    bool refused() {
        // The first error is kept, so a depth or range error recorded earlier is not replaced by
        // the generic syntax error.
        if (!out_.error) out_.error = JsonReadError{JsonReadError::Kind::Syntax, "不是有效的 JSON"};
        return false;
    }
    bool at(char c) const { return p_ != end_ && *p_ == c; }
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // Any other first character is left to number(), which refuses anything that cannot start a
    // number, such as '+' or a letter.
    bool value() {
        if (p_ == end_) return refused();
        switch (*p_) {
            case '{': return object();
            case '[': return array();
            case '"': {
                std::string text;
                return string(text) && out_.string(text);
            }
            case 't': return literal("true") && out_.boolean(true);
            case 'f': return literal("false") && out_.boolean(false);
            case 'n': return literal("null") && out_.null();
            default: return number();
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return refused();
        p_ += word.size();
        return true;
    }

    // Nesting is bounded by the builder, which refuses the 65th level.
    bool object() {
        ++p_;
        if (!out_.start_object(std::size_t(-1))) return false;
        skip_space();
        if (at('}')) return ++p_, out_.end_object();
        for (;;) {
            skip_space();
            // Each member needs a key event before its value so that the builder knows where to
            // place it. A trailing comma before '}' is refused here, because a quote is required
            // after every comma.
            if (!at('"')) return refused();
            std::string key;
            if (!string(key) || !out_.key(key)) return false;
            skip_space();
            if (!at(':')) return refused();
            ++p_;
            skip_space();
            if (!value()) return false;
            skip_space();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at('}')) return ++p_, out_.end_object();
            return refused();
        }
    }

    bool array() {
        ++p_;
        if (!out_.start_array(std::size_t(-1))) return false;
        skip_space();
        if (at(']')) return ++p_, out_.end_array();
        for (;;) {
            skip_space();
            // After a comma a value is required, so [1,] is refused.
            if (!value()) return false;
            skip_space();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at(']')) return ++p_, out_.end_array();
            return refused();
        }
    }

    bool string(std::string& out) {
        ++p_;
        // The closing quote bounds what the text decodes to: the string is
        // reserved once, so that a long one is never copied as it grows.
        const char* close = p_;
        while (close != end_ && *close != '"') close += *close == '\\' && close + 1 != end_ ? 2 : 1;
        // The scan skips the character after each backslash, so an escaped quote does not end the
        // string. A backslash as the last byte moves the scan to the end, which is refused here as
        // an unterminated string.
        if (close >= end_) return refused();
        out.reserve(static_cast<std::size_t>(close - p_));
        while (p_ < close) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '\\') {
                if (!escape(out, close)) return refused();
            } else if (c < 0x20) {
                return refused();
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                ++p_;
            } else if (!utf8(out, close)) {
                return refused();
            }
        }
        ++p_;
        return true;
    }

    bool hex4(const char* close, unsigned& code) {
        // All four hex digits, of either case, must lie before the closing quote.
        if (close - p_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            const unsigned digit = c >= '0' && c <= '9'   ? c - '0'
                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : 16;
            if (digit == 16) return false;
            code = code << 4 | digit;
        }
        return true;
    }

    bool escape(std::string& out, const char* close) {
        ++p_;
        if (p_ >= close) return false;
        switch (*p_++) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': break;
            default: return false;
        }
        unsigned code = 0;
        if (!hex4(close, code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (close - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(close, low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        return true;
    }

    // One well-formed UTF-8 sequence (RFC 3629: no overlong forms, no
    // surrogates, nothing past U+10FFFF), copied.
    bool utf8(std::string& out, const char* close) {
        const auto lead = static_cast<unsigned char>(*p_);
        int more = 0;
        // Four leads narrow the second byte's range: E0 and F0 from below to refuse overlong
        // forms, ED from above to refuse surrogates, and F4 from above to stop at U+10FFFF. C0,
        // C1, F5 to FF and stray continuation bytes are refused as leads.
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0) more = 2, low = 0xA0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) more = 2;
        else if (lead == 0xED) more = 2, high = 0x9F;
        else if (lead == 0xF0) more = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else if (lead == 0xF4) more = 3, high = 0x8F;
        else return false;
        // The whole sequence must lie before the closing quote.
        if (close - p_ <= more) return false;
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(p_[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return false;
        }
        out.append(p_, static_cast<std::size_t>(more + 1));
        p_ += more + 1;
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Follows the JSON number grammar. "01" reads only "0", and the caller then refuses the
    // leftover "1"; "-" alone and "1." are refused here.
    bool number() {
        const char* start = p_;
        bool integer = true;
        if (at('-')) ++p_;
        if (at('0')) {
            ++p_;
        } else if (p_ != end_ && digit(*p_)) {
            while (p_ != end_ && digit(*p_)) ++p_;
        } else {
            return refused();
        }
        if (at('.')) {
            integer = false;
            ++p_;
            if (p_ == end_ || !digit(*p_)) return refused();
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (at('e') || at('E')) {
            integer = false;
            ++p_;
            if (at('+') || at('-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return refused();
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        const std::string_view token(start, static_cast<std::size_t>(p_ - start));
        // "-12" is read as a signed 64-bit integer and "12" as unsigned. A literal outside those
        // ranges, such as 18446744073709551616, fails from_chars and falls through to strtod_l.
        if (integer) {
            // Within 64 bits it is an integer; beyond, a number like any other,
            // which the builder marks as the big integer it was.
            if (token.front() == '-') {
                std::int64_t v = 0;
                if (std::from_chars(token.begin(), token.end(), v).ec == std::errc()) return out_.number_integer(v);
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(token.begin(), token.end(), v).ec == std::errc()) return out_.number_unsigned(v);
            }
        }
        // The copy gives strtod_l the terminating NUL that the token view lacks. 1e400 becomes
        // infinity and is refused as out of range, while 1e-400 is accepted.
        std::string raw(token);
        // In the C locale whatever the program's, as nlohmann reads it: a
        // result too small for a double is its nearest, one too large refused.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        const double v = strtod_l(raw.c_str(), nullptr, c_locale);
        if (!std::isfinite(v)) {
            out_.error = JsonReadError{JsonReadError::Kind::NumberOutOfRange, "数字超出范围: " + raw};
            return false;
        }
        return out_.number_float(v, raw);
    }

    const char* p_;
    const char* end_;
    JsonTreeBuilder& out_;
};

}  // namespace

// The tree is taken only on success. On failure the builder's error is returned if one was
// recorded, and otherwise the generic syntax error.
std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text) {
    JsonTreeBuilder builder;
    const bool ok = TextReader(text, builder).read();
    if (!ok) return std::unexpected(builder.error.value_or(JsonReadError{JsonReadError::Kind::Syntax, "不是有效的 JSON"}));
    return builder.take();
}

// Recurses through arrays and objects and applies cleanse_string to each string value; object keys
// are not visited.
void cleanse_strings(nlohmann::json& value) {
    if (value.is_string()) cleanse_string(value.get_ref<std::string&>());
    else if (value.is_structured())
        for (auto& member : value) cleanse_strings(member);
}

// A binary value without a subtype is not a mark.
bool is_duplicate_mark(const nlohmann::json& value) {
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kDuplicateSubtype;
}

// The view points into the value's binary storage and stays valid only while that value lives
// unchanged.
std::optional<std::string_view> big_integer_text(const nlohmann::json& value) {
    if (!value.is_binary() || !value.get_binary().has_subtype() ||
        value.get_binary().subtype() != kBigIntegerSubtype)
        return std::nullopt;
    const auto& bytes = value.get_binary();
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace stowage

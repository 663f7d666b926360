#include "core/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace stowage {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t run = 0;  // start of the pending stretch that needs no escaping
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string json_string(std::string_view text) {
    // Sized exactly first: the export document, tens of megabytes, travels as one string.
    std::size_t size = text.size() + 2;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') size += 1;
        else if (c < 0x20) size += 5;
    }
    std::string out;
    out.reserve(size);
    append_json_string(out, text);
    return out;
}

void append_json_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Shortest round-trip digits first, then lay them out: plain decimals for
    // moderate magnitudes (integral ones keep ".0"), exponent form beyond.
    char sci[32];
    auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    (void)ec;
    const char* p = sci;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    char digits[24];
    int ndigits = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[ndigits++] = *p;
    int exp10 = 0;  // value = d.ddd × 10^exp10; to_chars leaves no NUL to stop at
    std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
    const int point = exp10 + 1;         // digits before the decimal point

    if (ndigits == 1 && digits[0] == '0') {
        out += "0.0";
    } else if (point >= ndigits && point <= 16) {
        out.append(digits, ndigits);
        out.append(point - ndigits, '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out.append(digits, point);
        out.push_back('.');
        out.append(digits + point, ndigits - point);
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(-point, '0');
        out.append(digits, ndigits);
    } else {
        out.push_back(digits[0]);
        if (ndigits > 1) {
            out.push_back('.');
            out.append(digits + 1, ndigits - 1);
        }
        out.push_back('e');
        char buf[8];
        auto [e, ec2] = std::to_chars(buf, buf + sizeof buf, point - 1);
        (void)ec2;
        out.append(buf, e);
    }
}

void JsonWriter::newline_indent(std::size_t depth) {
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_members_.empty()) return;
    if (has_members_.back()) out_.push_back(',');
    has_members_.back() = true;
    if (style_ == Style::Pretty) newline_indent(has_members_.size());
}

void JsonWriter::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_members_.push_back(false);
}

void JsonWriter::close(char bracket) {
    const bool had = has_members_.back();
    has_members_.pop_back();
    if (had && style_ == Style::Pretty) newline_indent(has_members_.size());
    out_.push_back(bracket);
}

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::integer(std::int64_t value) {
    before_value();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out_.append(buf, end);
}

void JsonWriter::number(double value) {
    before_value();
    append_json_double(out_, value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

}  // namespace stowage

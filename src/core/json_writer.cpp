#include "core/json_writer.hpp"

#include "core/hex.hpp"
#include "core/utf8.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace stowage {

namespace {


// The escaped form of one byte at each depth; n == 0 means the byte passes as is.
struct Escape {
    char text[8];
    std::uint8_t n;
};
using EscapeTable = std::array<Escape, 256>;

constexpr Escape escape_once(unsigned char c) {
    Escape e{};
    auto put = [&e](char ch) { e.text[e.n++] = ch; };
    const char* named = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\b' ? "\\b" : c == '\f' ? "\\f"
                      : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
    if (named) {
        for (const char* p = named; *p; ++p) put(*p);
    } else if (c < 0x20) {
        for (char ch : {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]}) put(ch);
    }
    return e;
}

constexpr EscapeTable make_table(int depth) {
    EscapeTable table{};
    for (int c = 0; c < 256; ++c) {
        const Escape once = escape_once(static_cast<unsigned char>(c));
        if (depth == 1 || once.n == 0) {
            table[c] = once;
            continue;
        }
        // Inside a second string every character of the first escape is escaped again.
        for (int i = 0; i < once.n; ++i) {
            const Escape again = escape_once(static_cast<unsigned char>(once.text[i]));
            if (again.n == 0) table[c].text[table[c].n++] = once.text[i];
            for (int j = 0; j < again.n; ++j) table[c].text[table[c].n++] = again.text[j];
        }
    }
    return table;
}

constexpr EscapeTable kEscapeOnce = make_table(1);
constexpr EscapeTable kEscapeTwice = make_table(2);

#ifdef __SSE2__
// A bit per byte that needs more than a copy: a control character, '"', '\\'
// or one not ASCII (a signed compare puts the bytes from 0x80 below a space).
inline unsigned care_mask(__m128i x) {
    const __m128i care = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    return static_cast<unsigned>(_mm_movemask_epi8(care));
}

// The last 4 to 15 bytes, as two pieces that overlap, checked together.
inline bool copy_plain_tail(const unsigned char* s, std::size_t r, char* dst) {
    const std::size_t half = r >= 8 ? 8 : 4;
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, s, half);
    std::memcpy(&b, s + r - half, half);
    // Unused lanes hold spaces, which pass.
    const std::uint64_t fill = half == 8 ? 0 : 0x2020202000000000ull;
    if (care_mask(_mm_set_epi64x(static_cast<long long>(b | fill), static_cast<long long>(a | fill))) != 0) return false;
    std::memcpy(dst, &a, half);
    std::memcpy(dst + r - half, &b, half);
    return true;
}
#else
// True when any of the eight bytes needs more than a copy, as above.
inline bool needs_care(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & high; };
    return ((x - ones * 0x20) | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | x) & high;
}
#endif

// How many of the bytes from `i` on pass as they are, as plain ASCII. Plain
// bytes of a block that ends in one needing care are already at `dst` too: a
// block is stored before it is checked, which the room for the escaped text
// always leaves space for. Texts are mostly short, and a byte at a time is the
// dear way to end one, so a short end is checked as two pieces that overlap.
[[gnu::always_inline]] inline std::size_t plain_run(const unsigned char* s, std::size_t i, std::size_t n, char* dst,
                                                    const EscapeTable& table) {
    const std::size_t from = i;
#ifdef __SSE2__
    while (n - i >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (i - from)), x);
        if (const unsigned mask = care_mask(x); mask != 0)
            return i - from + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
    if (n - i >= 4 && copy_plain_tail(s + i, n - i, dst + (i - from))) return n - from;
#else
    while (n - i >= 8) {
        std::uint64_t x;
        std::memcpy(&x, s + i, 8);
        if (needs_care(x)) break;
        std::memcpy(dst + (i - from), &x, 8);
        i += 8;
    }
#endif
    for (; i < n && s[i] < 0x80 && table[s[i]].n == 0; ++i) dst[i - from] = static_cast<char>(s[i]);
    return i - from;
}

// One pass: copies each run of plain ASCII, escapes what must be, and copies
// each whole UTF-8 sequence after checking it. Strict stops at invalid UTF-8;
// otherwise such bytes are copied as they are.
template <bool Strict>
char* escape_into(char* dst, std::string_view text, const EscapeTable& table) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = plain_run(s, i, n, dst, table);
        i += run;
        dst += run;
        if (i == n) break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            const Escape& e = table[c];
            std::memcpy(dst, e.text, e.n);
            dst += e.n;
            ++i;
            continue;
        }
        // Text that is not ASCII mostly goes on that way: sequence after sequence.
        do {
            // Most of it is three bytes long (Han characters), and the leads
            // other than E0 and ED allow any continuation byte.
            if (const unsigned char lead = s[i]; lead >= 0xE1 && lead != 0xED && lead <= 0xEF && n - i >= 3 &&
                                                 (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
                dst[0] = static_cast<char>(lead);
                dst[1] = static_cast<char>(s[i + 1]);
                dst[2] = static_cast<char>(s[i + 2]);
                dst += 3;
                i += 3;
                continue;
            }
            const Utf8Sequence seq = utf8_sequence(text.substr(i));
            if (!seq.whole()) {
                if constexpr (Strict) return nullptr;
                *dst++ = static_cast<char>(s[i++]);
                continue;
            }
            dst[0] = static_cast<char>(s[i]);
            dst[1] = static_cast<char>(s[i + 1]);
            if (seq.length > 2) dst[2] = static_cast<char>(s[i + 2]);
            if (seq.length > 3) dst[3] = static_cast<char>(s[i + 3]);
            dst += seq.length;
            i += seq.length;
        } while (i < n && s[i] >= 0x80);
    }
    return dst;
}

}  // namespace

char* write_escaped_utf8(char* dst, std::string_view text, int depth) {
    return escape_into<true>(dst, text, depth == 1 ? kEscapeOnce : kEscapeTwice);
}

void append_json_string(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + max_escaped_size(text.size(), 1) + 2, [&](char* p, std::size_t) {
        char* d = p + at;
        *d++ = '"';
        d = escape_into<false>(d, text, kEscapeOnce);
        *d++ = '"';
        return static_cast<std::size_t>(d - p);
    });
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

namespace {

// Prices are mostly whole hundredths. Such a value between 0.01 and 1e13 is
// m / 100 rounded once, so the decimal m / 100 reads back as it; every other
// decimal that reads back lies within an ulp (under 0.002 here) and so has more
// digits. That decimal is then the shortest form, laid out as the general path
// would: plain, with ".0" when whole. nullptr for any other value.
char* write_hundredths(char* dst, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 0.01 && magnitude < 1e13)) return nullptr;
    const auto m = static_cast<std::int64_t>(std::llround(magnitude * 100));
    if (static_cast<double>(m) / 100 != magnitude) return nullptr;
    if (value < 0) *dst++ = '-';
    dst = std::to_chars(dst, dst + 16, m / 100).ptr;
    const int cents = static_cast<int>(m % 100);
    *dst++ = '.';
    *dst++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *dst++ = static_cast<char>('0' + cents % 10);
    return dst;
}

}  // namespace

char* write_json_double(char* dst, double value) {
    if (!std::isfinite(value)) {
        std::memcpy(dst, "null", 4);
        return dst + 4;
    }
    if (char* end = write_hundredths(dst, value)) return end;
    // Shortest round-trip digits first, then lay them out: plain decimals for
    // moderate magnitudes (integral ones keep ".0"), exponent form beyond.
    char sci[32];
    auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    (void)ec;
    const char* p = sci;
    if (*p == '-') {
        *dst++ = '-';
        ++p;
    }
    char digits[24];
    int ndigits = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[ndigits++] = *p;
    int exp10 = 0;  // value = d.ddd × 10^exp10; to_chars leaves no NUL to stop at
    std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
    const int point = exp10 + 1;         // digits before the decimal point
    auto put = [&dst](const char* from, int n) {
        std::memcpy(dst, from, static_cast<std::size_t>(n));
        dst += n;
    };
    auto zeros = [&dst](int n) {
        std::memset(dst, '0', static_cast<std::size_t>(n));
        dst += n;
    };

    if (ndigits == 1 && digits[0] == '0') {
        put("0.0", 3);
    } else if (point >= ndigits && point <= 16) {
        put(digits, ndigits);
        zeros(point - ndigits);
        put(".0", 2);
    } else if (point > 0 && point <= 16) {
        put(digits, point);
        *dst++ = '.';
        put(digits + point, ndigits - point);
    } else if (point > -5 && point <= 0) {
        put("0.", 2);
        zeros(-point);
        put(digits, ndigits);
    } else {
        *dst++ = digits[0];
        if (ndigits > 1) {
            *dst++ = '.';
            put(digits + 1, ndigits - 1);
        }
        *dst++ = 'e';
        dst = std::to_chars(dst, dst + 8, point - 1).ptr;
    }
    return dst;
}

void append_json_double(std::string& out, double value) {
    char buf[kMaxJsonNumberSize];
    out.append(buf, write_json_double(buf, value));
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

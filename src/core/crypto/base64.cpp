/*
 * Encodes bytes as Base64 with or without padding and decodes it strictly. Both public decoders
 * first check every symbol against kTable, and base64_decode also checks the run of '=' after the
 * data. Both then hand the bare symbols to decode_symbols, which checks the length and the
 * leftover bits before packing six bits at a time into bytes.
 */
#include "core/crypto/base64.hpp"

#include <array>

namespace stowage {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse table: each alphabet character maps to its 6-bit value and every other byte to -1, which
// the decoders read as "not in the alphabet".
constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

std::string encode(std::span<const std::uint8_t> bytes, bool pad) {
    std::string out;
    // Four symbols for each started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes gives 24 bits, split into four 6-bit indices from the top.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives 2 symbols (8 bits padded to 12), and two give 3 symbols (16 padded
    // to 18). The low bits are filled with zero, which is what decode_symbols later requires.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        if (pad) out += '=';
    }
    return out;
}

// Decodes the data symbols `data` (no padding) whose validity is already known,
// checking only the length and the unused low bits of the last symbol.
std::expected<std::vector<std::uint8_t>, std::string> decode_symbols(std::string_view data) {
    // A single trailing symbol carries only 6 bits, less than a byte. Two symbols hold one byte
    // plus 4 spare bits, and three hold two bytes plus 2 spare bits.
    const std::size_t rem = data.size() % 4;
    if (rem == 1) return std::unexpected("Invalid input length: " + std::to_string(data.size()));
    if (rem != 0) {
        const auto last = static_cast<unsigned char>(data.back());
        const int unused_mask = rem == 2 ? 0x0F : 0x03;
        // The spare low bits must be zero, so each byte string has exactly one accepted encoding:
        // "QQ" (16, low bits 0) decodes to "A", but "QR" (17, low bits 1) is refused.
        if (kTable[last] & unused_mask)
            return std::unexpected("Invalid last symbol " + std::to_string(last) + ", offset " +
                                   std::to_string(data.size() - 1) + ".");
    }
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    // Fewer than 8 bits stay pending after each emitted byte, so acc never overflows. Tracing
    // "QUJD" (16, 20, 9, 3) gives the bytes 'A', 'B', 'C'.
    for (const char c : data) {
        acc = (acc << 6) | static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(c)]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Masks off the bits just emitted, keeping only the bits still pending.
            acc &= (1u << bits) - 1;
        }
    }
    return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, true); }
std::string phc_b64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, false); }

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    // Symbols first: everything before the first "=" must be in the alphabet,
    // and nothing but "=" may follow it.
    std::size_t data_len = text.size();
    // The data ends at the first '='; the rest of the text is checked as padding below.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            data_len = i;
            break;
        }
        if (kTable[c] < 0) return std::unexpected("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".");
    }
    for (std::size_t i = data_len; i < text.size(); ++i) {
        if (text[i] != '=') {
            // A symbol after padding: the padding stood where it may not.
            return std::unexpected("Invalid symbol 61, offset " + std::to_string(data_len) + ".");
        }
    }
    const std::string_view data = text.substr(0, data_len);
    const std::size_t pads = text.size() - data_len;
    const std::size_t rem = data_len % 4;
    if (rem == 1) return std::unexpected("Invalid input length: " + std::to_string(data_len));
    const std::size_t expected_pads = rem == 0 ? 0 : 4 - rem;
    // Padding must bring the text to a multiple of four: "QQ" needs "==", so "QQ", "QQ=" and
    // "QQ===" are all refused.
    if (pads != expected_pads) return std::unexpected(std::string("Invalid padding"));
    return decode_symbols(data);
}

// The same symbol check, with no padding step: '=' is not in the alphabet, so any '=' is refused
// as an invalid symbol.
std::expected<std::vector<std::uint8_t>, std::string> phc_b64_decode(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kTable[c] < 0) return std::unexpected("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".");
    }
    return decode_symbols(text);
}

}  // namespace stowage

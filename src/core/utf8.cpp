/*
 * Checks and repairs UTF-8 by stepping through the text one sequence at a time with utf8_sequence.
 */
#include "core/utf8.hpp"

namespace stowage {

std::optional<std::string> utf8_error(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence seq = utf8_sequence(text.substr(i));
        if (seq.whole()) { i += seq.length; continue; }
        // A valid start whose good bytes reach the end is truncated rather than wrong; "a\xE4\xB8"
        // is incomplete from index 1.
        if (seq.length != 0 && i + seq.good == text.size())
            return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        return "invalid utf-8 sequence of " + std::to_string(seq.good) + " bytes from index " + std::to_string(i);
    }
    return std::nullopt;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence seq = utf8_sequence(text.substr(i));
        if (seq.whole()) out.append(text.substr(i, seq.length));
        else out += "\xEF\xBF\xBD";
        // Advances by good, which is at least 1, so the loop always ends.
        i += seq.whole() ? seq.length : seq.good;
    }
    return out;
}

}  // namespace stowage

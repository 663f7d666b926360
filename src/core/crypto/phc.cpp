/*
 * Parses PHC strings by splitting on '$' and reading fields in order: the algorithm identifier, an
 * optional v=digits, an optional comma-separated list of param=value pairs, then an optional salt
 * and an optional hash. Each field is checked against its character set. Every error text starts
 * with "password hash string". Values stay as text: decoding B64 and giving meaning to parameters
 * are left to the caller.
 */
#include "core/crypto/phc.hpp"

#include <algorithm>

namespace stowage {

namespace {

bool is_ident_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool is_value_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+' ||
           c == '.' || c == '-';
}
// The B64 alphabet without '=' padding. This also lets a second field containing '=' fail as a
// salt.
bool is_b64_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+';
}
bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }

// Empty pieces are kept: "a$$b" gives "a", "", "b", and an empty input gives one empty piece. So
// the result always has at least one element, which is what makes fields[0] below valid.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::unexpected<std::string> fail(const char* what) { return std::unexpected(std::string("password hash string ") + what); }

}  // namespace

std::expected<PhcString, std::string> parse_phc(std::string_view text) {
    if (text.empty()) return fail("missing field");
    if (text.front() != '$') return fail("missing leading `$`");
    // Input that is only "$" yields one empty field, reported as a missing field.
    auto fields = split(text.substr(1), '$');
    std::size_t i = 0;

    PhcString out;
    if (fields[i].empty()) return fail("missing field");
    if (fields[i].size() > 32 || !all_of(fields[i], is_ident_char)) return fail("invalid algorithm identifier");
    out.algorithm = fields[i++];

    // The version is known by its "v=" prefix and the parameter list by containing '='. Otherwise
    // the field is taken as the salt.
    if (i < fields.size() && fields[i].starts_with("v=")) {
        const auto v = fields[i++].substr(2);
        if (v.empty() || !all_of(v, [](char c) { return c >= '0' && c <= '9'; })) return fail("invalid version");
        out.version = std::string(v);
    }
    if (i < fields.size() && fields[i].find('=') != std::string_view::npos) {
        for (const auto pair : split(fields[i++], ',')) {
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) return fail("invalid parameter");
            const auto name = pair.substr(0, eq), value = pair.substr(eq + 1);
            if (name.empty() || name.size() > 32 || !all_of(name, is_ident_char) || value.empty() ||
                !all_of(value, is_value_char))
                return fail("invalid parameter");
            for (const auto& [seen, _] : out.params)
                if (seen == name) return fail("duplicate parameter");
            out.params.emplace_back(name, value);
        }
    }
    // "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA" gives the algorithm, version "19", three params,
    // then salt and hash.
    if (i < fields.size()) {
        if (fields[i].empty() || !all_of(fields[i], is_b64_char)) return fail("invalid salt");
        out.salt = std::string(fields[i++]);
    }
    if (i < fields.size()) {
        if (fields[i].empty() || !all_of(fields[i], is_b64_char)) return fail("invalid hash");
        out.hash = std::string(fields[i++]);
    }
    // Anything after the hash field is rejected.
    if (i < fields.size()) return fail("has too many fields");
    return out;
}

}  // namespace stowage

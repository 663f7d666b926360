#pragma once
// Parser for PHC strings: $id[$v=version][$param=value(,param=value)*][$salt[$hash]]

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stowage {

struct PhcString {
    std::string algorithm;
    std::optional<std::string> version;  // the value after "v="
    std::vector<std::pair<std::string, std::string>> params;
    std::optional<std::string> salt;  // B64 text, undecoded
    std::optional<std::string> hash;  // B64 text, undecoded
};

// The error describes why the text is not a PHC string
// ("password hash string missing field" for an empty one).
std::expected<PhcString, std::string> parse_phc(std::string_view text);

}  // namespace stowage

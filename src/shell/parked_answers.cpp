#include "shell/parked_answers.hpp"

#include <array>

#include "core/crypto/random.hpp"

namespace stowage::shell {

std::string ParkedAnswers::park(std::string json) {
    std::array<unsigned char, 16> random{};
    fill_random(random);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    name.reserve(random.size() * 2);
    for (const unsigned char byte : random) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0x0f];
    }
    answers_.insert_or_assign(name, std::move(json));
    return name;
}

std::optional<std::string> ParkedAnswers::take(std::string_view name) {
    const auto found = answers_.find(std::string(name));
    if (found == answers_.end()) return std::nullopt;
    std::string json = std::move(found->second);
    answers_.erase(found);
    return json;
}

}  // namespace stowage::shell

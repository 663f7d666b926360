/*
 * Keeps JSON answers in a map under 32-hex-digit names made from 16 random bytes. take hands each
 * answer out at most once.
 */
#include "shell/parked_answers.hpp"

#include <array>

#include "core/crypto/random.hpp"
#include "core/ids.hpp"

namespace stowage::shell {

std::string ParkedAnswers::park(std::string json) {
    std::array<unsigned char, 16> random{};
    fill_random(random);
    std::string name = lower_hex(random);
    // Should a name ever repeat, the newer answer replaces the older one.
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

#pragma once
// Large answers waiting for the page to read them over the page's scheme.
// A string passed through the window's message reply is converted to UTF-16
// and serialized twice on the way; a response body reaches the page as the
// bytes the core wrote, which for a list of 100,000 items is seconds faster.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace stowage::shell {

// Used on the main thread only.
class ParkedAnswers {
public:
    // Keeps `json` and returns the one name it can be taken by: 32 hex
    // digits from the system's secure random source, so that nothing but the
    // page the answer was given to can name it.
    std::string park(std::string json);

    // The answer parked under `name`, once; afterwards the name is unknown.
    std::optional<std::string> take(std::string_view name);

    // Drops every answer not yet taken: a new page document can no longer
    // take the answers given to the one before it.
    void clear() { answers_.clear(); }

    std::size_t size() const { return answers_.size(); }

private:
    std::unordered_map<std::string, std::string> answers_;
};

}  // namespace stowage::shell

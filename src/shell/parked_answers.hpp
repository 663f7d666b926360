#pragma once
// Large answers waiting for the page to read them over the page's scheme.
// A string passed through the window's message reply is converted to UTF-16
// and serialized on the way; read as a response body, a list of 100,000
// items reached the page about a second sooner and the window's process no
// longer held a 68 MB copy of it.

#include <cstdint>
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

    // A new page document: it cannot take the answers given to the one
    // before it, so they are dropped.
    void new_page() {
        answers_.clear();
        ++page_;
    }

    // Counts the documents served. An answer to a call made under an earlier
    // count has nobody left to read it and must not be parked.
    std::uint64_t page() const { return page_; }

    std::size_t size() const { return answers_.size(); }

private:
    std::unordered_map<std::string, std::string> answers_;
    std::uint64_t page_ = 0;
};

}  // namespace stowage::shell

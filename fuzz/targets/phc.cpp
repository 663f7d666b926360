// The PHC parser loses nothing: a string it accepts is rebuilt exactly from
// the parts it returns.

#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "core/crypto/phc.hpp"

namespace {

// Writes the parts back in the parser's order: for example, algorithm "argon2id", version "19" and
// params m=65536, t=3 give "$argon2id$v=19$m=65536,t=3", then any salt and hash as further "$"
// segments.
std::string rebuild(const stowage::PhcString& phc) {
    std::string out = "$" + phc.algorithm;
    if (phc.version) out += "$v=" + *phc.version;
    // Only the first parameter opens a "$" segment; each later one joins it after a comma.
    for (std::size_t i = 0; i < phc.params.size(); ++i)
        out += (i == 0 ? "$" : ",") + phc.params[i].first + "=" + phc.params[i].second;
    if (phc.salt) out += "$" + *phc.salt;
    if (phc.hash) out += "$" + *phc.hash;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto phc = stowage::parse_phc(text)) {
        // rebuild writes a salt and a hash alike as plain "$" segments, so a hash with no salt
        // would come back looking like a salt.
        stowage::fuzz::check(!phc->hash || phc->salt, "a hash comes only after a salt");
        stowage::fuzz::check(rebuild(*phc) == text, "an accepted PHC string is rebuilt from its parts");
    }
    return 0;
}

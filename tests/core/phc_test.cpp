/*
 * Checks parse_phc, which splits a `$`-separated password hash string into an algorithm, an
 * optional version, an ordered parameter list, a salt and a hash, or returns an error text. The
 * tests cover the full form, each optional part left out, and the exact message for each way a
 * string can be malformed.
 */
#include "core/crypto/phc.hpp"

#include <gtest/gtest.h>

namespace stowage {
namespace {

TEST(Phc, ParsesFieldsInOrder) {
    // Salt and hash come back as the text written, not as decoded bytes, and the version keeps the
    // digits after `v=` as a string.
    auto phc = parse_phc("$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaA");
    ASSERT_TRUE(phc) << phc.error();
    EXPECT_EQ(phc->algorithm, "argon2id");
    EXPECT_EQ(phc->version, "19");
    ASSERT_EQ(phc->params.size(), 3u);
    // Parameters stay an ordered list of key/value pairs, so params[0] is the first one written,
    // `m`.
    EXPECT_EQ(phc->params[0], (std::pair<std::string, std::string>{"m", "19456"}));
    EXPECT_EQ(phc->salt, "c2FsdHNhbHQ");
    EXPECT_EQ(phc->hash, "aGFzaA");
}

TEST(Phc, OptionalPartsMayBeLeftOut) {
    const struct {
        const char* text;
        bool version, params, salt, hash;
    } cases[] = {
        {"$argon2id", false, false, false, false},
        {"$argon2id$m=1,t=2,p=3$c2FsdA$aGFzaA", false, true, true, true},
        {"$argon2i$v=16$c2FsdA", true, false, true, false},
        {"$scrypt$ln=15,r=8,p=1$c2FsdA$aGFzaA", false, true, true, true},
    };
    // The third case shows that a segment after the version that is not in `key=value` form is
    // taken as the salt, leaving params empty.
    for (const auto& c : cases) {
        auto phc = parse_phc(c.text);
        ASSERT_TRUE(phc) << c.text << ": " << phc.error();
        EXPECT_EQ(phc->version.has_value(), c.version) << c.text;
        // An absent parameter list shows as an empty vector rather than as an empty optional.
        EXPECT_EQ(!phc->params.empty(), c.params) << c.text;
        EXPECT_EQ(phc->salt.has_value(), c.salt) << c.text;
        EXPECT_EQ(phc->hash.has_value(), c.hash) << c.text;
    }
}

TEST(Phc, RejectsMalformedStrings) {
    // Empty input and a lone `$` both report a missing field, so an algorithm is required. An
    // upper-case algorithm, a non-numeric version, a repeated or empty key, `=` or `!` in the salt
    // and a space in the hash each get their own message.
    const std::pair<const char*, const char*> cases[] = {
        {"", "password hash string missing field"},
        {"$", "password hash string missing field"},
        {"argon2id$v=19", "password hash string missing leading `$`"},
        {"$Argon2id", "password hash string invalid algorithm identifier"},
        {"$argon2id$v=x", "password hash string invalid version"},
        {"$argon2id$m=1,m=2", "password hash string duplicate parameter"},
        {"$argon2id$m=1,,t=2", "password hash string invalid parameter"},
        {"$argon2id$m=1,t", "password hash string invalid parameter"},
        {"$argon2id$m=1$c2Fs=dA", "password hash string invalid salt"},
        {"$argon2id$v=19$m=1$c2F!$aGFz", "password hash string invalid salt"},
        {"$argon2id$v=19$m=1$c2Fs$aG Fz", "password hash string invalid hash"},
        {"$argon2id$v=19$m=1$c2Fs$aGFz$more", "password hash string has too many fields"},
    };
    for (auto [text, error] : cases) {
        auto phc = parse_phc(text);
        ASSERT_FALSE(phc) << text;
        EXPECT_EQ(phc.error(), error) << text;
    }
}

}  // namespace
}  // namespace stowage

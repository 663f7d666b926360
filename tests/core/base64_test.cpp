/*
 * Checks the padded Base64 codec in both directions, the exact error text of its strict decoder,
 * and the unpadded phc_b64 pair. Each failure is matched against its full message, so changing the
 * wording or the order of checks in the decoder breaks these tests.
 */
#include "core/crypto/base64.hpp"

#include <gtest/gtest.h>

namespace stowage {
namespace {

// Turns a literal into bytes without a terminating zero, so "" gives an empty vector.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(bytes(plain)), encoded);
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded) << encoded << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes(plain));
    }
    // 0xfb 0xff 0xbf split into six-bit groups 62, 63, 62, 63, the two symbols outside letters and
    // digits, which checks that '+' and '/' are used.
    const std::vector<std::uint8_t> all = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64_encode(all), "+/+/");
}

TEST(Base64, StrictDecodingCauses) {
    // Symbol errors give the byte's decimal code and its offset, for example '!' is 33 at offset
    // 4, and '=' inside "Zg==Zg==" is a bad symbol at offset 2. Length is counted after trailing
    // padding is stripped, so "Zm9vY===" reports 5. A last symbol with leftover low bits is
    // refused: 'h' is 33, binary 100001, and after one output byte its low four bits must be zero.
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v!", "Invalid symbol 33, offset 4."},
        {"Zm 9v", "Invalid symbol 32, offset 2."},
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm9vY===", "Invalid input length: 5"},
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zg===", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (auto [text, cause] : cases) {
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error(), cause) << text;
    }
}

// 16 bytes are 128 bits, which need 22 six-bit symbols with no padding. "Zh" is refused for the
// same stray low bits as "Zh==", and "Zg==" is refused because this variant takes no padding.
TEST(PhcB64, UnpaddedRoundTripAndCanonicalCheck) {
    const auto data = bytes("sixteen byte slt");
    const std::string text = phc_b64_encode(data);
    EXPECT_EQ(text.size(), 22u);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(*phc_b64_decode(text), data);
    EXPECT_FALSE(phc_b64_decode("Zh"));  // stray low bits
    EXPECT_FALSE(phc_b64_decode("Zg=="));
}

}  // namespace
}  // namespace stowage

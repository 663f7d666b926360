#include <gtest/gtest.h>

#include <array>

#include "fixture_assets.hpp"
#include "web/asset_lookup.hpp"

namespace stowage::web {
namespace {

struct DecodeCase {
    std::string_view input;
    std::string_view expected;
};

TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
    const DecodeCase cases[] = {
        {"/plain/path.js", "/plain/path.js"},
        {"/a%20b", "/a b"},
        {"/%e4%B8%AD", "/中"},               // hex digits in either case
        {"/100%", "/100%"},                  // "%" at the end stays
        {"/%4", "/%4"},                      // too short to be an escape
        {"/%zz%4g", "/%zz%4g"},              // not hex: left as is
        {"/%2525", "/%25"},                  // decoded once only
        {"/%FF.txt", "/\uFFFD.txt"},         // never valid in UTF-8
        {"/%C3.txt", "/\uFFFD.txt"},         // sequence cut short
        {"/%C0%AF", "/\uFFFD\uFFFD"},        // overlong "/"
        {"/%ED%A0%80", "/\uFFFD\uFFFD\uFFFD"},  // a UTF-16 surrogate
        {"/%F0%9F%98%80", "/\U0001F600"},   // four-byte sequence
        {"/%E4%B8", "/\uFFFD"},              // one replacement for the cut-short prefix
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode_lossy(c.input), c.expected) << c.input;
    }
}

struct LookupCase {
    std::string_view request;
    std::string_view served;
};

TEST(FindAsset, ResolvesRequestPathsInOrder) {
    const LookupCase cases[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"/assets/style.css/", "assets/style.css"},  // one trailing slash dropped
        {"/about", "about.html"},                     // then ".html"
        {"/docs", "docs/index.html"},                 // then "/index.html"
        {"/docs/", "docs/index.html"},
        {"/both", "both.html"},                       // ".html" is tried before "/index.html"
        {"/items", "index.html"},                     // nothing matches: the page itself
        {"/items/42/edit", "index.html"},
        {"/assets/app.js//", "index.html"},           // only one trailing slash is dropped
        {"//assets/app.js", "index.html"},            // only one leading slash is dropped
        {"assets/app.js", "assets/app.js"},           // no leading slash at all
        {"/a%20b.txt", "a b.txt"},                    // decoded before the lookup
        {"/assets%2Fapp.js", "assets/app.js"},
        {"/%E4%B8%AD%E6%96%87.txt", "中文.txt"},
        {"/Index.html", "index.html"},                // case matters: falls back
    };
    for (const auto& c : cases) {
        const Asset* asset = find_asset(fixture_assets(), c.request);
        ASSERT_NE(asset, nullptr) << c.request;
        EXPECT_EQ(asset->path, c.served) << c.request;
    }
}

TEST(FindAsset, IsNotFoundOnlyWithoutIndexHtml) {
    const std::array<Asset, 2> table{{
        {"about.html", "text/html", {}, 0},
        {"assets/app.js", "text/javascript", {}, 0},
    }};
    EXPECT_EQ(find_asset(table, "/about")->path, "about.html");
    EXPECT_EQ(find_asset(table, "/"), nullptr);
    EXPECT_EQ(find_asset(table, "/missing"), nullptr);
    EXPECT_EQ(find_asset({}, "/"), nullptr);
}

}  // namespace
}  // namespace stowage::web

// The generated tables: what the generator wrote must come back byte for byte,
// and the page compiled into the program must be complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "fixture_assets.hpp"
#include "web/asset_lookup.hpp"
#include "web/serve.hpp"

namespace stowage::web {
namespace {

namespace fs = std::filesystem;

// Binary mode, so the comparison with the decompressed body is exact.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// adjacent_find with greater_equal finds the first neighbouring pair whose first path is not
// smaller than the second; finding none means paths strictly ascend, which also rules out
// duplicates, e.g. "a","a" would be found.
void expect_sorted_and_unique(std::span<const Asset> table) {
    EXPECT_TRUE(std::ranges::adjacent_find(table, std::ranges::greater_equal{}, &Asset::path) == table.end());
}

// The fixture folder is listed recursively and sorted with the same ordering, so entry i of the
// table pairs with file i; generic_string gives "/" separators like the table's paths.
TEST(FixtureTable, HoldsEveryFileCompressedAndRestoresItExactly) {
    const fs::path root = STOWAGE_FIXTURE_PAGE_DIR;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::ranges::sort(files);

    const auto table = fixture_assets();
    ASSERT_EQ(table.size(), files.size());
    expect_sorted_and_unique(table);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Asset& asset = table[i];
        EXPECT_EQ(asset.path, files[i]);
        const auto body = decompress(asset);
        ASSERT_TRUE(body.has_value()) << asset.path;
        EXPECT_EQ(*body, read_file(root / files[i])) << asset.path;
    }
    const auto text_file = std::ranges::find(table, std::string_view("assets/style.css"), &Asset::path);
    ASSERT_NE(text_file, table.end());
    EXPECT_LT(text_file->brotli.size(), text_file->size) << "text should shrink under Brotli";
    EXPECT_EQ(text_file->media_type, "text/css");
}

TEST(FixtureTable, ServesFallbackAndRejectsCorruptBytes) {
    const auto served = serve(fixture_assets(), "/items");
    ASSERT_TRUE(served.has_value());
    EXPECT_TRUE(served->is_html());
    EXPECT_EQ(served->body, read_file(fs::path(STOWAGE_FIXTURE_PAGE_DIR) / "index.html"));

    // Half the compressed bytes must be reported as Corrupt, not decoded to a partial body.
    Asset damaged = *find_asset(fixture_assets(), "/assets/app.js");
    damaged.brotli = damaged.brotli.first(damaged.brotli.size() / 2);
    EXPECT_EQ(decompress(damaged).error(), ServeError::Corrupt);
    // A fresh copy, since the previous one was cut short.
    damaged = *find_asset(fixture_assets(), "/assets/app.js");
    damaged.size += 1;  // recorded size disagrees with the bytes
    EXPECT_EQ(decompress(damaged).error(), ServeError::Corrupt);

    // An empty table has no index.html to fall back on.
    EXPECT_EQ(serve({}, "/").error(), ServeError::NotFound);
}

// application/octet-stream would mean no media type was found for that file's name.
TEST(EmbeddedPage, IsCompleteAndEveryLinkedFileIsItsOwnAsset) {
    const auto table = embedded_assets();
    expect_sorted_and_unique(table);
    for (const Asset& asset : table) {
        EXPECT_TRUE(decompress(asset).has_value()) << asset.path;
        EXPECT_NE(asset.media_type, "application/octet-stream") << asset.path;
    }

    const auto index = serve(table, "/");
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->asset->path, "index.html");
    // Each file the document links must be found under its own name, not via
    // the index.html fallback.
    const std::regex link(R"re((?:src|href)="(/[^"]+)")re");
    int links = 0;
    for (auto it = std::sregex_iterator(index->body.begin(), index->body.end(), link); it != std::sregex_iterator();
         ++it, ++links) {
        const std::string path = (*it)[1];
        const Asset* asset = find_asset(table, path);
        ASSERT_NE(asset, nullptr) << path;
        // The asset's path plus a leading slash must equal the link, so a match through the
        // index.html fallback fails here.
        EXPECT_EQ("/" + std::string(asset->path), path);
    }
    EXPECT_GE(links, 2) << "the page links at least its script and its style sheet";
}

}  // namespace
}  // namespace stowage::web

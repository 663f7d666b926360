#pragma once
// The export with files: one ZIP holding the items' export document as the
// plain export writes it (items.json), a manifest of the files (files.json)
// and each file once, under its content hash (files/<sha256>.<ext>), stored
// uncompressed since pictures and PDFs do not shrink.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/records.hpp"

namespace stowage {

struct AppState;

inline constexpr std::string_view kBundleItems = "items.json";
inline constexpr std::string_view kBundleManifest = "files.json";
inline constexpr std::string_view kBundleFilesDir = "files/";
inline constexpr int kBundleFormat = 1;

// Limits of what an import reads, against archives made to exhaust it.
inline constexpr std::size_t kMaxBundleEntries = 100'000;
inline constexpr std::uint64_t kMaxBundleBytes = 8ull << 30;   // all entries, as they expand
inline constexpr std::size_t kMaxBundleZipBytes = 4ull << 30;  // the archive itself, as it arrives

// Writes the whole ZIP to `fd` (left open).
Status write_bundle(AppState& state, int fd);

// True for bytes that begin as a ZIP does.
bool looks_like_bundle(std::string_view bytes);

// The ZIP read and checked whole (paths, kinds of entry, sizes, hashes, the
// documents, every file's content) before anything changes; then a snapshot,
// and items, files and links brought in. A second import of the same ZIP
// adds nothing. `files_added` counts files not stored before.
struct BundleSummary {
    ImportSummary items;
    std::int64_t files_added = 0;
    std::int64_t links_added = 0;
};
void write_json(class JsonWriter& w, const BundleSummary& summary);
Result<BundleSummary> import_bundle(AppState& state, std::string_view zip);

// The reading and checking alone, for the fuzz target.
Status check_bundle(std::string_view zip);

}  // namespace stowage

#pragma once
// The records of files held by items, as the commands answer them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stowage {

class JsonWriter;

// What a file is to its owner; images start as the first, PDFs as the second.
inline constexpr std::string_view kPhotoKind = "照片";
inline constexpr std::string_view kReceiptKind = "收据";
inline constexpr std::string_view kFileKinds[] = {"照片", "收据", "说明书", "保修卡", "其他"};
bool is_file_kind(std::string_view kind);

struct FileRecord {
    std::string id;
    std::string kind;
    std::string caption;
    std::string name;        // as it came, the folders before it left out
    std::string media_type;  // told from the bytes
    std::int64_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string added_at;
    std::string sha256;  // of the bytes as they came, lower-case hex; not sent to the page
};
void write_json(JsonWriter& w, const FileRecord& file);

struct ItemFiles {
    std::vector<FileRecord> files;  // as added
    std::optional<std::string> main_photo;
};
void write_json(JsonWriter& w, const ItemFiles& files);

struct StoredFile {
    FileRecord file;
    std::vector<std::string> item_ids;
};
void write_json(JsonWriter& w, const StoredFile& stored);

// An import's link of a file to an item, the file named by its stored id.
struct BundleLink {
    std::string item_id;
    std::string file_id;
    bool main = false;
};

// Each item with a main photo, and that photo's id.
struct MainPhotos {
    std::vector<std::pair<std::string, std::string>> by_item;
};
void write_json(JsonWriter& w, const MainPhotos& photos);

}  // namespace stowage

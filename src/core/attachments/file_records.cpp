/*
 * Turns the file records into JSON through JsonWriter. One shared helper writes a FileRecord's
 * members, and each overload wraps them in an object: alone, with an item's file list and main
 * photo, with the ids of items holding a stored file, or as item-to-photo pairs.
 */
#include "core/attachments/file_records.hpp"

#include "core/json_writer.hpp"

namespace stowage {

namespace {

// Writes every FileRecord field except sha256, so the content hash never appears in any answer
// built here.
void write_members(JsonWriter& w, const FileRecord& f) {
    w.member("id", f.id);
    w.member("kind", f.kind);
    w.member("caption", f.caption);
    w.member("name", f.name);
    w.member("media_type", f.media_type);
    w.member("size", f.size);
    w.member("width", f.width);
    w.member("height", f.height);
    w.member("added_at", f.added_at);
}

}  // namespace

// A linear scan of kFileKinds that needs an exact byte match, so a kind differing in any byte is
// rejected.
bool is_file_kind(std::string_view kind) {
    for (std::string_view known : kFileKinds)
        if (kind == known) return true;
    return false;
}

void write_json(JsonWriter& w, const FileRecord& file) {
    w.begin_object();
    write_members(w, file);
    w.end_object();
}

void write_json(JsonWriter& w, const ItemFiles& files) {
    w.begin_object();
    w.key("files");
    w.begin_array();
    for (const FileRecord& f : files.files) write_json(w, f);
    w.end_array();
    w.key("main_photo");
    // An absent main photo is written as JSON null rather than left out, so the key is always
    // present.
    if (files.main_photo) w.string(*files.main_photo);
    else w.null();
    w.end_object();
}

void write_json(JsonWriter& w, const StoredFile& stored) {
    w.begin_object();
    write_members(w, stored.file);
    w.key("item_ids");
    w.begin_array();
    for (const std::string& id : stored.item_ids) w.string(id);
    w.end_array();
    w.end_object();
}

void write_json(JsonWriter& w, const MainPhotos& photos) {
    w.begin_object();
    // Each pair becomes one member keyed by the item id, in by_item's order.
    for (const auto& [item, file] : photos.by_item) w.member(item, file);
    w.end_object();
}

}  // namespace stowage

#include "core/attachments/bundle.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <ctime>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/attachments/file_service.hpp"
#include "core/attachments/file_store.hpp"
#include "core/attachments/imaging.hpp"
#include "core/attachments/recognise.hpp"
#include "core/crypto/sealed_bytes.hpp"
#include "core/files/file_commands.hpp"
#include "core/files/import_document.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;

struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// libarchive may fail without saying why.
std::string why_of(archive* a) {
    const char* text = a ? archive_error_string(a) : nullptr;
    return text ? text : "未知错误";
}

AppError bundle_error(std::string_view why) { return AppError::import("无法导入 ZIP 文件: " + std::string(why)); }

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    return lower_hex(std::span<const unsigned char>(digest, len));
}

// ---- writing ----

class ZipWriter {
public:
    static Result<ZipWriter> open(int fd) {
        Archive a(archive_write_new());
        if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
            archive_write_set_options(a.get(), "zip:compression=store") != ARCHIVE_OK ||
            archive_write_open_fd(a.get(), fd) != ARCHIVE_OK)
            return std::unexpected(AppError::backup("无法写入 ZIP 文件: " + error_of(a.get())));
        return ZipWriter(std::move(a));
    }
    Status add(std::string_view path, std::string_view bytes) {
        Entry entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), std::string(path).c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
        if (archive_write_header(a_.get(), entry.get()) != ARCHIVE_OK) return failed();
        for (std::size_t at = 0; at < bytes.size();) {
            const la_ssize_t n = archive_write_data(a_.get(), bytes.data() + at, bytes.size() - at);
            if (n <= 0) return failed();
            at += static_cast<std::size_t>(n);
        }
        return {};
    }
    Status close() {
        if (archive_write_close(a_.get()) != ARCHIVE_OK) return failed();
        return {};
    }

private:
    explicit ZipWriter(Archive a) : a_(std::move(a)) {}
    static std::string error_of(archive* a) {
        const char* text = a ? archive_error_string(a) : nullptr;
        return text ? text : "未知错误";
    }
    Status failed() { return std::unexpected(AppError::backup("无法写入 ZIP 文件: " + error_of(a_.get()))); }
    Archive a_;
};

std::string entry_path(const FileRecord& f) {
    const auto type = media_type_of_name(f.media_type);
    return std::string(kBundleFilesDir) + f.sha256 + "." + std::string(type ? extension_of(*type) : "bin");
}

// ---- reading ----

struct ReadBundle {
    std::string items_text;
    std::string manifest_text;
    std::map<std::string, std::string> files;  // by path
};

// A path the writer could have written: relative, "/"-separated, with no
// empty, "." or ".." part and no backslash or control character.
bool is_plain_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.size() > 512) return false;
    for (const char c : path)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

Result<ReadBundle> read_zip(std::string_view zip) {
    Archive a(archive_read_new());
    if (!a || archive_read_support_format_zip(a.get()) != ARCHIVE_OK ||
        archive_read_open_memory(a.get(), zip.data(), zip.size()) != ARCHIVE_OK)
        return std::unexpected(bundle_error("不是 ZIP 文件或已损坏"));
    ReadBundle out;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    for (std::size_t count = 0;; ++count) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return std::unexpected(bundle_error("已损坏: " + why_of(a.get())));
        if (count >= kMaxBundleEntries) return std::unexpected(bundle_error("条目过多"));
        const char* raw_path = archive_entry_pathname_utf8(entry);
        if (!raw_path) raw_path = archive_entry_pathname(entry);
        const std::string path = raw_path ? raw_path : "";
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (path != kBundleFilesDir) return std::unexpected(bundle_error("含有意外的文件夹: " + path));
            continue;
        }
        if (type != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return std::unexpected(bundle_error("含有链接或特殊文件: " + path));
        if (!is_plain_path(path)) return std::unexpected(bundle_error("含有不安全的路径: " + path));
        if (!seen.insert(path).second) return std::unexpected(bundle_error("路径重复: " + path));
        const bool is_file =
            path.starts_with(kBundleFilesDir) && path.find('/', kBundleFilesDir.size()) == std::string::npos;
        if (path != kBundleItems && path != kBundleManifest && !is_file)
            return std::unexpected(bundle_error("含有意外的条目: " + path));
        const std::uint64_t cap = is_file ? kMaxFileBytes : kMaxImportBytes;
        // The size a header claims is not trusted: the reading below stops at the cap whatever it says.
        std::string bytes;
        char piece[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), piece, sizeof piece);
            if (n == 0) break;
            if (n < 0) return std::unexpected(bundle_error("已损坏: " + why_of(a.get())));
            total += static_cast<std::uint64_t>(n);
            if (bytes.size() + static_cast<std::size_t>(n) > cap || total > kMaxBundleBytes)
                return std::unexpected(bundle_error("解压后过大: " + path));
            bytes.append(piece, static_cast<std::size_t>(n));
        }
        if (path == kBundleItems) out.items_text = std::move(bytes);
        else if (path == kBundleManifest) out.manifest_text = std::move(bytes);
        else out.files.emplace(path, std::move(bytes));
    }
    if (!seen.contains(std::string(kBundleItems))) return std::unexpected(bundle_error("缺少 items.json"));
    if (!seen.contains(std::string(kBundleManifest))) return std::unexpected(bundle_error("缺少 files.json"));
    return out;
}

struct BundleFile {
    FileRecord record;  // id empty until stored
    std::string path;
};

struct BundleItem {
    std::string id;
    std::vector<std::string> hashes;  // in the item's order
    std::optional<std::string> main_photo;
};

struct CheckedBundle {
    std::vector<Item> items;
    std::vector<BundleFile> files;
    std::vector<BundleItem> holders;
};

AppError manifest_error(std::string_view what, std::size_t index) {
    return bundle_error("files.json 第 " + std::to_string(index + 1) + " 项" + std::string(what));
}

Result<std::string> text_member(const json& object, const char* key, std::size_t index) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::unexpected(manifest_error(std::string("缺少 ") + key, index));
    return it->get<std::string>();
}

Result<CheckedBundle> check_read(const ReadBundle& read) {
    CheckedBundle out;
    auto items = read_export_document(read.items_text);
    if (!items) return std::unexpected(items.error());
    out.items = std::move(*items);
    std::set<std::string> item_ids;
    for (const Item& item : out.items) item_ids.insert(item.id);

    const json manifest = json::parse(read.manifest_text, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("files") || !manifest["files"].is_array() ||
        !manifest.contains("items") || !manifest["items"].is_array())
        return std::unexpected(bundle_error("files.json 不是文件清单"));
    if (const auto format = manifest.find("format"); format == manifest.end() || !format->is_number_integer() ||
                                                     format->get<std::int64_t>() > kBundleFormat ||
                                                     format->get<std::int64_t>() < 1)
        return std::unexpected(bundle_error("files.json 的格式未知（来自更新的版本？）"));
    std::set<std::string> listed;
    std::map<std::string, bool> images;  // by hash: whether it is a picture
    std::size_t index = 0;
    for (const json& entry : manifest["files"]) {
        if (!entry.is_object()) return std::unexpected(manifest_error("无效", index));
        auto path = text_member(entry, "path", index);
        auto sha = text_member(entry, "sha256", index);
        auto name = text_member(entry, "name", index);
        auto kind = text_member(entry, "kind", index);
        auto caption = text_member(entry, "caption", index);
        for (const auto* r : {&path, &sha, &name, &kind, &caption})
            if (!*r) return std::unexpected(r->error());
        if (!is_file_kind(*kind)) return std::unexpected(bundle_error("未知的文件类别: " + *kind));
        const auto bytes = read.files.find(*path);
        if (bytes == read.files.end()) return std::unexpected(bundle_error("缺少文件 " + *path));
        if (!listed.insert(*path).second || images.contains(*sha))
            return std::unexpected(bundle_error("文件清单重复: " + *path));
        if (sha256_hex(bytes->second) != *sha)
            return std::unexpected(bundle_error("文件已损坏（校验值不符）: " + *path));
        const auto type = recognise(bytes->second);
        if (!type) return std::unexpected(bundle_error("不是照片或 PDF 文件: " + *path));
        images[*sha] = is_image(*type);
        out.files.push_back({FileRecord{"", *kind, *caption, *name, std::string(media_type_name(*type)),
                                        static_cast<std::int64_t>(bytes->second.size()), 0, 0, "", *sha},
                             *path});
        ++index;
    }
    if (listed.size() != read.files.size()) return std::unexpected(bundle_error("含有清单中没有的文件"));
    index = 0;
    for (const json& entry : manifest["items"]) {
        BundleItem holder;
        if (!entry.is_object()) return std::unexpected(manifest_error("无效", index));
        auto id = text_member(entry, "id", index);
        if (!id) return std::unexpected(id.error());
        if (!item_ids.contains(*id)) return std::unexpected(bundle_error("文件属于不在 items.json 中的物品: " + *id));
        holder.id = *id;
        const auto files = entry.find("files");
        if (files == entry.end() || !files->is_array()) return std::unexpected(manifest_error("缺少 files", index));
        for (const json& hash : *files) {
            if (!hash.is_string() || !images.contains(hash.get<std::string>()))
                return std::unexpected(manifest_error("指向清单中没有的文件", index));
            holder.hashes.push_back(hash.get<std::string>());
        }
        if (const auto main = entry.find("main_photo"); main != entry.end() && !main->is_null()) {
            if (!main->is_string() ||
                std::find(holder.hashes.begin(), holder.hashes.end(), main->get<std::string>()) ==
                    holder.hashes.end() ||
                !images[main->get<std::string>()])
                return std::unexpected(manifest_error("的主图无效", index));
            holder.main_photo = main->get<std::string>();
        }
        out.holders.push_back(std::move(holder));
        ++index;
    }
    return out;
}

}  // namespace

bool looks_like_bundle(std::string_view bytes) { return bytes.starts_with(std::string_view("PK\x03\x04", 4)); }

void write_json(JsonWriter& w, const BundleSummary& s) {
    w.object("added", s.items.added, "updated", s.items.updated, "unchanged", s.items.unchanged, "files_added",
             s.files_added, "links_added", s.links_added);
}

Status write_bundle(AppState& state, int fd) {
    auto key = state.lock_state.key();
    if (!key) return std::unexpected(key.error());
    auto items = state.db->export_data();
    if (!items) return std::unexpected(items.error());
    auto stored = state.db->list_stored_files();
    if (!stored) return std::unexpected(stored.error());
    std::map<std::string, const FileRecord*> by_id;
    for (const StoredFile& s : *stored) by_id[s.file.id] = &s.file;
    auto listed = state.db->get_items();
    if (!listed) return std::unexpected(listed.error());

    std::string manifest;
    {
        JsonWriter w(manifest, JsonWriter::Style::Pretty);
        w.begin_object();
        w.member("format", kBundleFormat);
        w.key("files");
        w.begin_array();
        for (const StoredFile& s : *stored) {
            w.object("path", entry_path(s.file), "sha256", s.file.sha256, "name", s.file.name, "kind", s.file.kind,
                     "caption", s.file.caption, "media_type", s.file.media_type, "size", s.file.size);
        }
        w.end_array();
        // Each item's files in its own order, by content hash, and its main photo.
        w.key("items");
        w.begin_array();
        for (const Item& item : *listed) {
            auto files = state.db->get_item_files(item.id);
            if (!files) return std::unexpected(files.error());
            if (files->files.empty()) continue;
            w.begin_object();
            w.member("id", item.id);
            w.key("files");
            w.begin_array();
            for (const FileRecord& f : files->files) w.string(f.sha256);
            w.end_array();
            w.key("main_photo");
            if (files->main_photo && by_id.contains(*files->main_photo)) w.string(by_id[*files->main_photo]->sha256);
            else w.null();
            w.end_object();
        }
        w.end_array();
        w.end_object();
    }

    auto zip = ZipWriter::open(fd);
    if (!zip) return std::unexpected(zip.error());
    if (auto ok = zip->add(kBundleItems, *items); !ok) return ok;
    if (auto ok = zip->add(kBundleManifest, manifest); !ok) return ok;
    const FileStore store(state.data_dir);
    std::set<std::string> written;
    for (const StoredFile& s : *stored) {
        const std::string path = entry_path(s.file);
        if (!written.insert(path).second) continue;  // the same bytes stored twice go once
        auto sealed = store.read(s.file.id, Stored::Original);
        if (!sealed) return std::unexpected(sealed.error());
        auto plain = open_sealed(*key, s.file.id, *sealed);
        if (!plain) return std::unexpected(plain.error());
        if (auto ok = zip->add(path, *plain); !ok) return ok;
    }
    return zip->close();
}

Status check_bundle(std::string_view zip) {
    auto read = read_zip(zip);
    if (!read) return std::unexpected(read.error());
    auto checked = check_read(*read);
    if (!checked) return std::unexpected(checked.error());
    return {};
}

Result<BundleSummary> import_bundle(AppState& state, std::string_view zip) {
    auto key = state.lock_state.key();
    if (!key) return std::unexpected(key.error());
    auto read = read_zip(zip);
    if (!read) return std::unexpected(read.error());
    auto checked = check_read(*read);
    if (!checked) return std::unexpected(checked.error());

    // Each file not stored yet is decoded whole (a damaged one refuses the
    // archive) before anything is written.
    struct NewFile {
        BundleFile* file;
        Decoded decoded;
    };
    std::vector<NewFile> fresh;
    for (BundleFile& f : checked->files) {
        auto same = state.db->find_file_by_hash(f.record.sha256);
        if (!same) return std::unexpected(same.error());
        if (*same && FileStore(state.data_dir).has((*same)->id)) {
            f.record.id = (*same)->id;
            continue;
        }
        const std::string& bytes = read->files.at(f.path);
        auto decoded = decode_file(bytes, *media_type_of_name(f.record.media_type), kStoredThumbPx);
        if (!decoded)
            return std::unexpected(bundle_error("文件已损坏: " + f.path + "（" + decoded.error().detail() + "）"));
        f.record.id = new_uuid_v4();
        f.record.width = decoded->width;
        f.record.height = decoded->height;
        f.record.added_at = now_rfc3339_utc();
        fresh.push_back({&f, std::move(*decoded)});
    }

    if (auto made = create_backup(state); !made) return std::unexpected(made.error());
    // The bytes first, then every row in one transaction: a crash between
    // leaves bytes no row names, swept at the next start.
    const FileStore store(state.data_dir);
    std::vector<FileRecord> new_rows;
    for (NewFile& n : fresh) {
        const FileRecord& r = n.file->record;
        auto sealed = seal_bytes(*key, r.id, read->files.at(n.file->path));
        if (!sealed) return std::unexpected(sealed.error());
        auto thumb = seal_bytes(*key, r.id + "/thumb", n.decoded.thumbnail.bytes);
        if (!thumb) return std::unexpected(thumb.error());
        Status written = store.write(r.id, Stored::Original, *sealed);
        if (written) written = store.write(r.id, Stored::Thumbnail, *thumb);
        if (!written) return std::unexpected(written.error());
        new_rows.push_back(r);
    }
    std::map<std::string, std::string> id_of_hash;
    for (const BundleFile& f : checked->files) id_of_hash[f.record.sha256] = f.record.id;
    std::vector<BundleLink> links;
    for (const BundleItem& holder : checked->holders)
        for (const std::string& hash : holder.hashes)
            links.push_back({holder.id, id_of_hash[hash], holder.main_photo == hash});
    auto imported = state.db->import_bundle(checked->items, new_rows, links);
    if (!imported) {
        for (const FileRecord& r : new_rows) store.remove(r.id);
        return std::unexpected(imported.error());
    }
    return BundleSummary{imported->first, static_cast<std::int64_t>(new_rows.size()), imported->second};
}

}  // namespace stowage

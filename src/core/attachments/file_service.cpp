/*
 * Manages files across three places: database rows (state.db), sealed bytes on disk (FileStore,
 * with an original and a thumbnail per id) and the in-memory thumbnail cache. add_file
 * deduplicates by SHA-256, seals both blobs under contexts derived from the id and writes the
 * bytes before the row. Serving opens the sealed bytes with the key from lock_state. The unlinking
 * paths hand released ids to remove_released, which deletes bytes only when no row and no backup
 * snapshot still names them; sweep_files applies the same keep rule to every name in the store.
 */
#include "core/attachments/file_service.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <set>

#include "core/app_state.hpp"
#include "core/attachments/file_store.hpp"
#include "core/attachments/imaging.hpp"
#include "core/attachments/recognise.hpp"
#include "core/crypto/sealed_bytes.hpp"
#include "core/files/backups.hpp"
#include "core/ids.hpp"
#include "core/utf8.hpp"

namespace stowage {

namespace {

// The sealed thumbnail's context differs from the file's, so that one can
// never be served as the other.
std::string thumb_context(const std::string& id) { return id + "/thumb"; }

// Hex of the SHA-256 digest from EVP_Digest; add_file uses it as the key for finding duplicates.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    return lower_hex(std::span<const unsigned char>(digest, len));
}

// The file's own name: what follows the last folder, valid UTF-8, at most 255
// bytes cut at a whole character; "未命名" when nothing is left.
std::string clean_name(std::string_view name) {
    // Both '/' and '\\' count as separators, so "C:\\a\\b.jpg" and "a/b.jpg" both reduce to
    // "b.jpg".
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string out;
    // Walks whole UTF-8 sequences. A broken sequence or an ASCII control byte is dropped by
    // skipping seq.good bytes, or one byte when that is zero, so the loop always advances. The
    // first character that would take the name past 255 bytes ends it.
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Sequence seq = utf8_sequence(name.substr(at));
        const bool control = static_cast<unsigned char>(name[at]) < 0x20 || name[at] == 0x7F;
        if (!seq.whole() || control) {
            at += std::max<std::size_t>(seq.good, 1);
            continue;
        }
        if (out.size() + seq.length > 255) break;
        out.append(name.substr(at, seq.length));
        at += seq.length;
    }
    return out.empty() ? std::string("未命名") : out;
}

// Puts the cleaned name in corner brackets ahead of the reason, so each refusal names its file.
AppError refused(const std::string& name, std::string_view why) {
    return AppError::file_refused("「" + name + "」" + std::string(why));
}

Result<ServedBytes> thumbnail_from(std::string_view bytes, MediaType type, int px) {
    auto thumb = make_thumbnail(bytes, type, px);
    if (!thumb) return std::unexpected(thumb.error());
    return ServedBytes{std::move(thumb->bytes), std::string(thumb->media_type)};
}

// Fails in two ways: a database error passes through unchanged, and a missing row becomes NotFound
// for the id.
Result<FileRecord> stored_record(const AppState& state, const std::string& id) {
    auto found = state.db->find_file(id);
    if (!found) return std::unexpected(found.error());
    auto& record = *found;
    if (!record) return std::unexpected(AppError::not_found(id));
    return std::move(*record);
}

// Thumbnails are opened with the id plus "/thumb" as context and originals with the bare id,
// matching how add_file sealed them; a read failure is returned before any opening.
Result<std::string> open_stored(const AppState& state, const DataKey& key, const std::string& id, Stored which) {
    auto sealed = FileStore(state.data_dir).read(id, which);
    if (!sealed) return sealed;
    return open_sealed(key, which == Stored::Thumbnail ? thumb_context(id) : id, *sealed);
}

}  // namespace

Result<FileRecord> add_file(AppState& state, std::string_view raw_name, std::string_view bytes) {
    // The key is taken first, so a locked state refuses before the bytes are checked at all.
    auto key = state.lock_state.key();
    if (!key) return std::unexpected(key.error());
    const std::string name = clean_name(raw_name);
    if (bytes.empty()) return std::unexpected(refused(name, "是空文件"));
    if (bytes.size() > kMaxFileBytes) return std::unexpected(refused(name, "超过 50 MB，未添加"));
    const auto type = recognise(bytes);
    if (!type)
        return std::unexpected(refused(name, "不是可识别的照片或 PDF 文件（支持 JPEG、PNG、WebP、GIF、HEIC 与 PDF）"));

    // A duplicate whose bytes are still present is answered with the existing record as it stands,
    // keeping that record's id, name and kind. A row whose bytes are gone falls through, and the
    // bytes are stored afresh under a new id.
    const std::string hash = sha256_hex(bytes);
    auto same = state.db->find_file_by_hash(hash);
    if (!same) return std::unexpected(same.error());
    if (auto& stored = *same; stored && FileStore(state.data_dir).has(stored->id)) return std::move(*stored);

    // Decoding checks that the bytes can be read and also gives the dimensions and the stored-size
    // thumbnail.
    auto decoded = decode_file(bytes, *type, kStoredThumbPx);
    if (!decoded) return std::unexpected(refused(name, "已损坏，无法读取（" + decoded.error().detail() + "）"));

    // Images get kPhotoKind and every other recognised type gets kReceiptKind; the caption starts
    // empty.
    FileRecord file{new_uuid_v4(),
                    std::string(is_image(*type) ? kPhotoKind : kReceiptKind),
                    "",
                    name,
                    std::string(media_type_name(*type)),
                    static_cast<std::int64_t>(bytes.size()),
                    decoded->width,
                    decoded->height,
                    now_rfc3339_utc(),
                    hash};
    const FileStore store(state.data_dir);
    // Both blobs are sealed before anything is written, so a sealing failure leaves nothing
    // behind.
    auto sealed = seal_bytes(*key, file.id, bytes);
    if (!sealed) return std::unexpected(sealed.error());
    auto sealed_thumb = seal_bytes(*key, thumb_context(file.id), decoded->thumbnail.bytes);
    if (!sealed_thumb) return std::unexpected(sealed_thumb.error());
    // The bytes first: a row never names bytes that are not there. A crash
    // between leaves bytes no row names, which the next run sweeps.
    Status written = store.write(file.id, Stored::Original, *sealed);
    // Each step runs only if the one before it succeeded.
    if (written) written = store.write(file.id, Stored::Thumbnail, *sealed_thumb);
    if (written) written = state.db->insert_file(file);
    // Whichever step failed, both blob names for the new id are unlinked.
    if (!written) {
        store.remove(file.id);
        return std::unexpected(refused(name, "未能保存: " + written.error().display()));
    }
    // The fresh thumbnail is cached, so the first view needs no unsealing.
    state.thumbnails.put(file.id, kStoredThumbPx, std::move(decoded->thumbnail));
    return file;
}

Result<ServedBytes> file_thumbnail(AppState& state, const std::string& id, int px) {
    auto key = state.lock_state.key();
    if (!key) return std::unexpected(key.error());
    // Out-of-range sizes are clamped, so 10 becomes 16 and 9000 becomes 4096, and every cache key
    // is an allowed size.
    px = std::clamp(px, kMinThumbPx, kMaxThumbPx);
    // A cache hit skips the database and the disk; the lock was already checked above.
    if (auto cached = state.thumbnails.get(id, px))
        return ServedBytes{std::move(cached->bytes), std::string(cached->media_type)};
    auto file = stored_record(state, id);
    if (!file) return std::unexpected(file.error());
    const auto type = media_type_of_name(file->media_type);
    if (!type) return std::unexpected(AppError::serialize("未知的文件类型: " + file->media_type));

    // Starts as NotFound, so any failed attempt below leaves `made` empty and falls back to the
    // original.
    Result<ServedBytes> made = std::unexpected(AppError::not_found(id));
    // Sizes up to the stored one are cut from the stored thumbnail: from the cache first,
    // otherwise from the sealed copy, whose type is recognised from its bytes. Larger sizes always
    // come from the original.
    if (px <= kStoredThumbPx) {
        std::optional<Thumbnail> base = state.thumbnails.get(id, kStoredThumbPx);
        if (!base) {
            if (auto opened = open_stored(state, *key, id, Stored::Thumbnail)) {
                const auto base_type = recognise(*opened);
                if (base_type) base = Thumbnail{std::move(*opened), media_type_name(*base_type)};
            }
        }
        if (base) {
            // Exactly the stored size is served as it is, without re-encoding.
            if (px == kStoredThumbPx) {
                made = ServedBytes{base->bytes, std::string(base->media_type)};
            } else {
                const auto base_type = recognise(base->bytes);
                if (base_type) made = thumbnail_from(base->bytes, *base_type, px);
            }
            // A base read from disk for a smaller size is cached under the stored size, so later
            // sizes skip unsealing. At the stored size it is cached below as the result instead.
            if (px != kStoredThumbPx) state.thumbnails.put(id, kStoredThumbPx, std::move(*base));
        }
    }
    // The original is decoded when the stored thumbnail is missing or unreadable, when cutting
    // from it failed, or when px is above the stored size.
    if (!made) {
        auto original = open_stored(state, *key, id, Stored::Original);
        if (!original) return std::unexpected(original.error());
        made = thumbnail_from(*original, *type, px);
        if (!made) return made;
    }
    // Cached under the clamped px, with the media type reduced to PNG or JPEG: anything that is
    // not PNG is cached as JPEG.
    state.thumbnails.put(id, px, Thumbnail{made->bytes, made->media_type == "image/png" ? "image/png" : "image/jpeg"});
    return made;
}

Result<ServedBytes> file_original(AppState& state, const std::string& id) {
    auto key = state.lock_state.key();
    if (!key) return std::unexpected(key.error());
    // The row is looked up first, so an unknown id answers NotFound before the disk is touched; it
    // also supplies the media type.
    auto file = stored_record(state, id);
    if (!file) return std::unexpected(file.error());
    auto original = open_stored(state, *key, id, Stored::Original);
    if (!original) return std::unexpected(original.error());
    return ServedBytes{std::move(*original), file->media_type};
}

// Opens each listed snapshot read-only, without following links, and collects ids from
// stored_files. A snapshot that fails to open or to query adds nothing, and a backup list that
// cannot be read gives an empty vector.
std::vector<std::string> files_held_by_backups(const AppState& state) {
    std::vector<std::string> held;
    const Backups backups(state.data_dir);
    auto listed = backups.list();
    if (!listed) return held;
    for (const BackupInfo& info : *listed) {
        if (info.error) continue;
        sqlite3* raw = nullptr;
        const auto path = backups.dir() / info.name;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
        sql::Connection conn(raw);
        if (rc != SQLITE_OK) continue;
        // A snapshot from before files has no such table, and holds none.
        (void)sql::each_row(raw, "SELECT id FROM stored_files", [&held](const sql::Statement& s) -> Status {
            auto id = s.text(0);
            if (id) held.push_back(std::move(*id));
            return {};
        });
    }
    return held;
}

void remove_released(AppState& state, const std::vector<std::string>& ids) {
    // Empty input returns before the backups are read.
    if (ids.empty()) return;
    const auto kept = files_held_by_backups(state);
    const std::set<std::string> by_backups(kept.begin(), kept.end());
    const FileStore store(state.data_dir);
    for (const std::string& id : ids) {
        // The id's cached thumbnails are dropped even when its bytes stay.
        state.thumbnails.drop(id);
        auto row = state.db->find_file(id);
        // Kept when unsure, or when a row (the same bytes added again) or a backup still names it.
        if (!row || *row || by_backups.contains(id)) continue;
        store.remove(id);
    }
}

Result<ItemFiles> detach_file(AppState& state, const std::string& item_id, const std::string& file_id) {
    std::vector<std::string> released;
    // The database fills `released` with the ids it let go; their bytes are considered only when
    // the detach succeeded.
    auto files = state.db->detach_file(item_id, file_id, released);
    if (files) remove_released(state, released);
    return files;
}

Status discard_pending(AppState& state, const std::vector<std::string>& file_ids) {
    auto removed = state.db->discard_files(file_ids);
    if (!removed) return std::unexpected(removed.error());
    // The ids discard_files answers go through the same keep check as detached ones.
    remove_released(state, *removed);
    return {};
}

Status open_file_externally(AppState& state, const std::string& file_id) {
    // Refused when no viewer was given. After that, the row and the opened original are fetched,
    // and file_original also refuses while locked.
    if (!state.open_externally) return std::unexpected(AppError::database("只有在程序窗口中才能用其他程序打开文件"));
    auto file = stored_record(state, file_id);
    if (!file) return std::unexpected(file.error());
    auto original = file_original(state, file_id);
    if (!original) return std::unexpected(original.error());
    // The private copy takes the stored file name.
    auto path = state.private_copies.write(file->name, original->bytes);
    if (!path) return std::unexpected(path.error());
    return state.open_externally(*path);
}

// Caches and private copies are cleared even when already locked or without a database. The
// database release runs only while still unlocked, so this must be called before locking for
// unheld files to be released.
void release_files(AppState& state) {
    state.thumbnails.clear();
    state.private_copies.remove_all();
    if (!state.lock_state.is_unlocked() || !state.db) return;
    if (auto removed = state.db->release_unheld_files(true)) remove_released(state, *removed);
}

// Checks each row against the store's originals only. Rows whose original is missing are
// forgotten, and any error from that is ignored.
void forget_missing_files(AppState& state) {
    state.thumbnails.clear();
    auto ids = state.db->all_file_ids();
    if (!ids) return;
    const FileStore store(state.data_dir);
    std::vector<std::string> missing;
    for (const std::string& id : *ids)
        if (!store.has(id)) missing.push_back(id);
    if (!missing.empty()) (void)state.db->forget_files(missing);
}

void sweep_files(AppState& state) {
    // Runs once per state. files_swept is set only after both database steps succeed, so a failed
    // attempt is tried again at the next call.
    if (state.files_swept || !state.db) return;
    auto removed = state.db->release_unheld_files(true);
    if (!removed) return;
    auto rows = state.db->all_file_ids();
    if (!rows) return;
    state.files_swept = true;
    // The keep set holds every row's id plus every id a backup holds; FileStore::sweep removes
    // everything else, including names that are not ids.
    std::set<std::string> keep(rows->begin(), rows->end());
    for (std::string& id : files_held_by_backups(state)) keep.insert(std::move(id));
    FileStore(state.data_dir).sweep([&keep](const std::string& id) { return keep.contains(id); });
}

}  // namespace stowage

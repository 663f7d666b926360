#include "core/db/sealed_vfs.hpp"

#include <array>
#include <cctype>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/crypto/page_cipher.hpp"
#include "core/crypto/random.hpp"
#include "core/db/sqlite.hpp"

namespace stowage {

namespace {

// The database header SQLite reads on its own before it knows the page size
// stays readable on page 1, bound to the page as authenticated data. Nothing
// of the rows is in it.
constexpr int kHeaderBytes = 100;
// The header's twenty bytes SQLite leaves for expansion hold the file's
// identity, drawn when page 1 is first written: a page (or a whole file's
// pages) put into another file, a backup say, fails its tag there.
constexpr int kIdentityAt = 72;
constexpr int kIdentityBytes = 20;
constexpr int kReserveAt = 20;
constexpr int kWalHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;
// What of a log frame's header the authenticated data binds: page number and
// database size at commit. Not the salts: SQLite writes a frame of a
// transaction that rewrote frames of its own with zeros there and fills them
// in at the commit.
constexpr int kFrameBoundBytes = 8;
constexpr std::uint8_t kPageUnit = 'P';
constexpr std::uint8_t kFrameUnit = 'F';
constexpr std::uint8_t kJournalUnit = 'J';
constexpr char kPagePurpose[] = "stowage database pages v1";

using Identity = std::array<std::uint8_t, kIdentityBytes>;

std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
void put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, std::uint32_t(v >> 32));
    put32(p + 4, std::uint32_t(v));
}

bool is_page_size(int n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

// Page size as page 1 and the log header write it (1 for 65536 in the former).
int header_page_size(const std::uint8_t* header) {
    const int n = (header[16] << 8) | header[17];
    return n == 1 ? 65536 : n;
}

// What a unit is bound to. Page: kind, identity, page number, and for page 1
// its readable header. Frame: kind, identity, the frame header's bound bytes
// and the frame's offset in the log.
struct Aad {
    std::array<std::uint8_t, 1 + kIdentityBytes + 8 + kFrameBoundBytes + kHeaderBytes> bytes{};
    std::size_t size = 0;
    void add(const void* p, std::size_t n) {
        std::memcpy(bytes.data() + size, p, n);
        size += n;
    }
    std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

Aad page_aad(const Identity& id, std::uint32_t pgno, const std::uint8_t* header) {
    Aad a;
    a.add(&kPageUnit, 1);
    a.add(id.data(), id.size());
    std::uint8_t n[4];
    put32(n, pgno);
    a.add(n, 4);
    if (header) a.add(header, kHeaderBytes);
    return a;
}

Aad frame_aad(const Identity& id, const std::uint8_t* frame_header, std::uint64_t frame_offset) {
    Aad a;
    a.add(&kFrameUnit, 1);
    a.add(id.data(), id.size());
    a.add(frame_header, kFrameBoundBytes);
    std::uint8_t n[8];
    put64(n, frame_offset);
    a.add(n, 8);
    return a;
}

}  // namespace

struct SealedVfs::State {
    sqlite3_vfs vfs{};
    sqlite3_vfs* root = nullptr;
    PageKey key;
    std::string name;
};

namespace {
// Every FileState gets its cipher when its file opens and keeps it.
// NOLINTBEGIN(bugprone-unchecked-optional-access)

enum class FileKind { Database, Log, Journal };

struct FileState {
    FileKind kind;
    std::optional<PageCipher> cipher;
    // The database file of a log.
    FileState* database = nullptr;
    // Database file: its identity, and whether page 1 carrying it is on disk.
    Identity identity{};
    bool identity_on_disk = false;
    // Log: its page size, from the log header.
    int log_page_size = 0;
    std::vector<std::uint8_t> scratch;
};

// What SQLite allocates for a file of ours: our part, then the system VFS's
// file right after it.
struct SealedFile {
    sqlite3_file base;
    FileState* state;
    sqlite3_file* root() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + sizeof(SealedFile)); }
};
static_assert(sizeof(SealedFile) % alignof(std::max_align_t) == 0);

SealedFile* sealed(sqlite3_file* f) { return reinterpret_cast<SealedFile*>(f); }

int root_read(SealedFile* f, void* buf, int amt, sqlite3_int64 off) {
    return f->root()->pMethods->xRead(f->root(), buf, amt, off);
}
int root_write(SealedFile* f, const void* buf, int amt, sqlite3_int64 off) {
    return f->root()->pMethods->xWrite(f->root(), buf, amt, off);
}
sqlite3_int64 root_size(SealedFile* f) {
    sqlite3_int64 size = 0;
    if (f->root()->pMethods->xFileSize(f->root(), &size) != SQLITE_OK) return -1;
    return size;
}

std::span<std::uint8_t, kSealTrailerBytes> trailer_of(std::uint8_t* page, int size) {
    return std::span<std::uint8_t, kSealTrailerBytes>(page + size - kSealedReserve, kSealTrailerBytes);
}

// --- database file ---------------------------------------------------------

int read_page(SealedFile* f, std::uint8_t* out, int size, sqlite3_int64 off) {
    FileState& s = *f->state;
    int rc = root_read(f, out, size, off);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // Past the end is nothing, as SQLite expects; a page cut short cannot
        // be told from a forged one.
        return root_size(f) <= off ? rc : SQLITE_IOERR_DATA;
    }
    if (rc != SQLITE_OK) return rc;
    const auto pgno = static_cast<std::uint32_t>(off / size + 1);
    const int plain_from = pgno == 1 ? kHeaderBytes : 0;
    if (pgno == 1) {
        if (out[kReserveAt] != kSealedReserve || header_page_size(out) != size) return SQLITE_IOERR_DATA;
    }
    Identity identity = s.identity;
    if (pgno == 1) std::memcpy(identity.data(), out + kIdentityAt, kIdentityBytes);
    const Aad aad = page_aad(identity, pgno, pgno == 1 ? out : nullptr);
    std::uint8_t* body = out + plain_from;
    const std::size_t body_size = static_cast<std::size_t>(size - kSealedReserve - plain_from);
    std::array<std::uint8_t, kSealTrailerBytes> trailer;
    std::memcpy(trailer.data(), out + size - kSealedReserve, kSealTrailerBytes);
    if (!s.cipher->open(aad.view(), {body, body_size}, body, trailer)) return SQLITE_IOERR_DATA;
    if (pgno == 1) {
        s.identity = identity;
        s.identity_on_disk = true;
    }
    // SQLite's view of the reserved bytes is always zeros: a log frame's
    // checksum is taken over the page as SQLite holds it.
    std::memset(out + size - kSealedReserve, 0, kSealedReserve);
    return SQLITE_OK;
}

int write_page(SealedFile* f, const std::uint8_t* page, int size, sqlite3_int64 off) {
    FileState& s = *f->state;
    const auto pgno = static_cast<std::uint32_t>(off / size + 1);
    if (pgno == 1 && (page[kReserveAt] != kSealedReserve || header_page_size(page) != size)) return SQLITE_IOERR_WRITE;
    if (pgno != 1 && !s.identity_on_disk && root_size(f) < kHeaderBytes) return SQLITE_IOERR_WRITE;
    s.scratch.resize(static_cast<std::size_t>(size));
    std::uint8_t* out = s.scratch.data();
    const int plain_from = pgno == 1 ? kHeaderBytes : 0;
    if (pgno == 1) {
        std::memcpy(out, page, kHeaderBytes);
        std::memcpy(out + kIdentityAt, s.identity.data(), kIdentityBytes);
    }
    const Aad aad = page_aad(s.identity, pgno, pgno == 1 ? out : nullptr);
    const std::size_t body_size = static_cast<std::size_t>(size - kSealedReserve - plain_from);
    if (!s.cipher->seal(aad.view(), {page + plain_from, body_size}, out + plain_from, trailer_of(out, size)))
        return SQLITE_IOERR_WRITE;
    const int rc = root_write(f, out, size, off);
    if (rc == SQLITE_OK && pgno == 1) s.identity_on_disk = true;
    return rc;
}

int database_read(SealedFile* f, void* buf, int amt, sqlite3_int64 off) {
    // The header alone, read before the page size is known.
    if (off + amt <= kHeaderBytes) return root_read(f, buf, amt, off);
    if (!is_page_size(amt) || off % amt != 0) return SQLITE_IOERR_READ;
    return read_page(f, static_cast<std::uint8_t*>(buf), amt, off);
}

int database_write(SealedFile* f, const void* buf, int amt, sqlite3_int64 off) {
    // SQLite writes a database file in whole pages only; anything else would
    // put bytes on disk unsealed.
    if (!is_page_size(amt) || off % amt != 0) return SQLITE_IOERR_WRITE;
    return write_page(f, static_cast<const std::uint8_t*>(buf), amt, off);
}

// --- write-ahead log -------------------------------------------------------
// Layout: a 32-byte header, then frames of a 24-byte header and a page. The
// headers stay as SQLite wrote them (page numbers, salts, checksums); each
// frame's page is sealed, bound to its frame header and place.

int log_page_size(SealedFile* f) {
    FileState& s = *f->state;
    if (s.log_page_size) return s.log_page_size;
    std::uint8_t header[kWalHeaderBytes];
    if (root_read(f, header, kWalHeaderBytes, 0) != SQLITE_OK) return 0;
    const int size = static_cast<int>(get32(header + 8));
    s.log_page_size = is_page_size(size) ? size : 0;
    return s.log_page_size;
}

// The frame header before the page at `data_off`, from `buf` when it holds it.
bool frame_header(SealedFile* f, const std::uint8_t* buf, sqlite3_int64 buf_off, int amt, sqlite3_int64 data_off,
                  std::uint8_t* out) {
    const sqlite3_int64 at = data_off - kFrameHeaderBytes;
    if (at >= buf_off && data_off <= buf_off + amt) {
        std::memcpy(out, buf + (at - buf_off), kFrameHeaderBytes);
        return true;
    }
    return root_read(f, out, kFrameHeaderBytes, at) == SQLITE_OK;
}

int log_write(SealedFile* f, const void* buf, int amt, sqlite3_int64 off) {
    FileState& s = *f->state;
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    if (off == 0) {
        if (amt != kWalHeaderBytes) return SQLITE_IOERR_WRITE;
        const int size = static_cast<int>(get32(bytes + 8));
        if (!is_page_size(size)) return SQLITE_IOERR_WRITE;
        s.log_page_size = size;
        return root_write(f, buf, amt, off);
    }
    const int size = log_page_size(f);
    if (!size || off < kWalHeaderBytes) return SQLITE_IOERR_WRITE;
    const sqlite3_int64 frame = kFrameHeaderBytes + size;
    const sqlite3_int64 in_frame = (off - kWalHeaderBytes) % frame;
    if (in_frame == 0 && amt == kFrameHeaderBytes) return root_write(f, buf, amt, off);

    sqlite3_int64 data_off;
    int data_at;  // where the page starts in `buf`
    if (in_frame == kFrameHeaderBytes && amt == size) data_off = off, data_at = 0;
    else if (in_frame == 0 && amt == frame) data_off = off + kFrameHeaderBytes, data_at = kFrameHeaderBytes;
    else return SQLITE_IOERR_WRITE;

    const std::uint8_t* page = bytes + data_at;
    // The frame checksum SQLite took covers the reserved bytes as zeros, which
    // is what every read of ours hands back; any other bytes there could never
    // be checked again.
    for (int i = size - kSealedReserve; i < size; ++i)
        if (page[i] != 0) return SQLITE_IOERR_WRITE;
    std::uint8_t header[kFrameHeaderBytes];
    if (!frame_header(f, bytes, off, amt, data_off, header)) return SQLITE_IOERR_WRITE;

    s.scratch.resize(static_cast<std::size_t>(amt));
    std::uint8_t* out = s.scratch.data();
    if (data_at) std::memcpy(out, bytes, static_cast<std::size_t>(data_at));
    const Aad aad = frame_aad(s.database->identity, header, static_cast<std::uint64_t>(data_off - kFrameHeaderBytes));
    std::uint8_t* sealed_page = out + data_at;
    if (!s.cipher->seal(aad.view(), {page, static_cast<std::size_t>(size - kSealedReserve)}, sealed_page,
                        trailer_of(sealed_page, size)))
        return SQLITE_IOERR_WRITE;
    return root_write(f, out, amt, off);
}

// Opens the page of the frame at `data_off` in place.
bool open_frame_page(SealedFile* f, std::uint8_t* page, int size, const std::uint8_t* header, sqlite3_int64 data_off) {
    FileState& s = *f->state;
    const Aad aad = frame_aad(s.database->identity, header, static_cast<std::uint64_t>(data_off - kFrameHeaderBytes));
    std::array<std::uint8_t, kSealTrailerBytes> trailer;
    std::memcpy(trailer.data(), page + size - kSealedReserve, kSealTrailerBytes);
    if (!s.cipher->open(aad.view(), {page, static_cast<std::size_t>(size - kSealedReserve)}, page, trailer)) return false;
    std::memset(page + size - kSealedReserve, 0, kSealedReserve);
    return true;
}

int log_read(SealedFile* f, void* buf, int amt, sqlite3_int64 off) {
    FileState& s = *f->state;
    auto* bytes = static_cast<std::uint8_t*>(buf);
    const int rc = root_read(f, buf, amt, off);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    if (off + amt <= kWalHeaderBytes) return rc;
    const int size = log_page_size(f);
    if (!size) return rc == SQLITE_OK ? SQLITE_IOERR_DATA : rc;
    const sqlite3_int64 end_of_file = rc == SQLITE_OK ? off + amt : root_size(f);
    const sqlite3_int64 frame = kFrameHeaderBytes + size;
    const sqlite3_int64 first = off <= kWalHeaderBytes ? 0 : (off - kWalHeaderBytes) / frame;

    for (sqlite3_int64 k = first;; ++k) {
        const sqlite3_int64 data_off = kWalHeaderBytes + k * frame + kFrameHeaderBytes;
        if (data_off >= off + amt) break;
        if (data_off + size <= off) continue;
        if (data_off + size > end_of_file) break;  // not written: left as the zeros SQLite sees past the end
        std::uint8_t header[kFrameHeaderBytes];
        if (!frame_header(f, bytes, off, amt, data_off, header)) return SQLITE_IOERR_DATA;
        const bool whole = data_off >= off && data_off + size <= off + amt;
        if (whole) {
            std::uint8_t* page = bytes + (data_off - off);
            if (open_frame_page(f, page, size, header, data_off)) continue;
            // Reading a whole frame is the log's recovery walking it: a frame
            // that does not open there (torn by a crash, or forged) ends the
            // log as a bad checksum would, its page handed on as zeros that
            // cannot match the frame's checksum. A page read on its own to be
            // used is refused.
            const bool recovering = data_off - kFrameHeaderBytes >= off;
            if (!recovering) return SQLITE_IOERR_DATA;
            continue;
        }
        // Part of a page: open it whole, hand on the part asked for.
        s.scratch.resize(static_cast<std::size_t>(size));
        if (root_read(f, s.scratch.data(), size, data_off) != SQLITE_OK ||
            !open_frame_page(f, s.scratch.data(), size, header, data_off))
            return SQLITE_IOERR_DATA;
        const sqlite3_int64 from = std::max(off, data_off), to = std::min(off + amt, data_off + size);
        std::memcpy(bytes + (from - off), s.scratch.data() + (from - data_off), static_cast<std::size_t>(to - from));
    }
    return rc;
}

// --- io methods ------------------------------------------------------------

int x_close(sqlite3_file* file) {
    SealedFile* f = sealed(file);
    const int rc = f->root()->pMethods ? f->root()->pMethods->xClose(f->root()) : SQLITE_OK;
    if (f->state && !f->state->scratch.empty()) OPENSSL_cleanse(f->state->scratch.data(), f->state->scratch.size());
    delete f->state;
    f->state = nullptr;
    return rc;
}

// --- rollback journal ------------------------------------------------------
// Used only as a sealed file is made and switched into WAL mode. A page
// record is the page number, the page as it was, and a checksum; the page is
// sealed, bound to its number and its place in the journal. A record starts 4
// bytes into an 8-byte step from the journal's sector-aligned headers, which
// is how its page is told from a header written in pieces as large as a page.

bool is_journal_page(int amt, sqlite3_int64 off) { return is_page_size(amt) && off % 8 == 4; }

Aad journal_aad(const Identity& id, const std::uint8_t* pgno, std::uint64_t offset) {
    Aad a;
    a.add(&kJournalUnit, 1);
    a.add(id.data(), id.size());
    a.add(pgno, 4);
    std::uint8_t n[8];
    put64(n, offset);
    a.add(n, 8);
    return a;
}

int journal_write(SealedFile* f, const void* buf, int amt, sqlite3_int64 off) {
    if (!is_journal_page(amt, off)) return root_write(f, buf, amt, off);
    FileState& s = *f->state;
    std::uint8_t pgno[4];
    if (!s.database->identity_on_disk || root_read(f, pgno, 4, off - 4) != SQLITE_OK) return SQLITE_IOERR_WRITE;
    s.scratch.resize(static_cast<std::size_t>(amt));
    std::uint8_t* out = s.scratch.data();
    const Aad aad = journal_aad(s.database->identity, pgno, static_cast<std::uint64_t>(off));
    if (!s.cipher->seal(aad.view(), {static_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(amt - kSealedReserve)},
                        out, trailer_of(out, amt)))
        return SQLITE_IOERR_WRITE;
    return root_write(f, out, amt, off);
}

int journal_read(SealedFile* f, void* buf, int amt, sqlite3_int64 off) {
    const int rc = root_read(f, buf, amt, off);
    if (rc != SQLITE_OK || !is_journal_page(amt, off)) return rc;
    FileState& s = *f->state;
    std::uint8_t pgno[4];
    if (root_read(f, pgno, 4, off - 4) != SQLITE_OK) return SQLITE_IOERR_DATA;
    auto* page = static_cast<std::uint8_t*>(buf);
    const Aad aad = journal_aad(s.database->identity, pgno, static_cast<std::uint64_t>(off));
    std::array<std::uint8_t, kSealTrailerBytes> trailer;
    std::memcpy(trailer.data(), page + amt - kSealedReserve, kSealTrailerBytes);
    if (!s.cipher->open(aad.view(), {page, static_cast<std::size_t>(amt - kSealedReserve)}, page, trailer))
        return SQLITE_IOERR_DATA;
    std::memset(page + amt - kSealedReserve, 0, kSealedReserve);
    return SQLITE_OK;
}

int x_read(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
    SealedFile* f = sealed(file);
    switch (f->state->kind) {
        case FileKind::Database: return database_read(f, buf, amt, off);
        case FileKind::Log: return log_read(f, buf, amt, off);
        case FileKind::Journal: return journal_read(f, buf, amt, off);
    }
    return SQLITE_IOERR_READ;
}

int x_write(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
    SealedFile* f = sealed(file);
    switch (f->state->kind) {
        case FileKind::Database: return database_write(f, buf, amt, off);
        case FileKind::Log: return log_write(f, buf, amt, off);
        case FileKind::Journal: return journal_write(f, buf, amt, off);
    }
    return SQLITE_IOERR_WRITE;
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
    SealedFile* f = sealed(file);
    if (f->state->kind == FileKind::Log && size == 0) f->state->log_page_size = 0;
    return f->root()->pMethods->xTruncate(f->root(), size);
}
int x_sync(sqlite3_file* file, int flags) { return sealed(file)->root()->pMethods->xSync(sealed(file)->root(), flags); }
int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
    return sealed(file)->root()->pMethods->xFileSize(sealed(file)->root(), size);
}
int x_lock(sqlite3_file* file, int level) { return sealed(file)->root()->pMethods->xLock(sealed(file)->root(), level); }
int x_unlock(sqlite3_file* file, int level) {
    return sealed(file)->root()->pMethods->xUnlock(sealed(file)->root(), level);
}
int x_check_reserved_lock(sqlite3_file* file, int* out) {
    return sealed(file)->root()->pMethods->xCheckReservedLock(sealed(file)->root(), out);
}
int x_file_control(sqlite3_file* file, int op, void* arg) {
    SealedFile* f = sealed(file);
    // Memory-mapped reads would hand SQLite the sealed bytes themselves.
    if (op == SQLITE_FCNTL_MMAP_SIZE) {
        *static_cast<sqlite3_int64*>(arg) = 0;
        return SQLITE_OK;
    }
    return f->root()->pMethods->xFileControl(f->root(), op, arg);
}
int x_sector_size(sqlite3_file* file) { return sealed(file)->root()->pMethods->xSectorSize(sealed(file)->root()); }
int x_device_characteristics(sqlite3_file* file) {
    // A batch of writes made atomic by the file system would bypass the log.
    return sealed(file)->root()->pMethods->xDeviceCharacteristics(sealed(file)->root()) & ~SQLITE_IOCAP_BATCH_ATOMIC;
}
int x_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return sealed(file)->root()->pMethods->xShmMap(sealed(file)->root(), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
    return sealed(file)->root()->pMethods->xShmLock(sealed(file)->root(), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* file) { sealed(file)->root()->pMethods->xShmBarrier(sealed(file)->root()); }
int x_shm_unmap(sqlite3_file* file, int delete_flag) {
    return sealed(file)->root()->pMethods->xShmUnmap(sealed(file)->root(), delete_flag);
}

// Version 2: shared memory for the log, and no xFetch, so no page is ever
// read past the cipher through a mapping.
const sqlite3_io_methods kMethods = {
    2,           x_close,          x_read,        x_write,       x_truncate, x_sync, x_file_size,
    x_lock,      x_unlock,         x_check_reserved_lock, x_file_control, x_sector_size,
    x_device_characteristics, x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap, nullptr, nullptr,
};

SealedVfs::State* vfs_state(sqlite3_vfs* vfs) { return static_cast<SealedVfs::State*>(vfs->pAppData); }

// The identity of a database file: from its page 1 when it has one, else
// drawn now for the page 1 about to be written.
bool load_identity(SealedFile* f) {
    FileState& s = *f->state;
    std::uint8_t header[kHeaderBytes];
    const int rc = root_read(f, header, kHeaderBytes, 0);
    if (rc == SQLITE_OK) {
        std::memcpy(s.identity.data(), header + kIdentityAt, kIdentityBytes);
        s.identity_on_disk = true;
        return true;
    }
    if (rc != SQLITE_IOERR_SHORT_READ) return false;
    fill_random(s.identity);
    return true;
}

int x_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    SealedVfs::State* vs = vfs_state(vfs);
    SealedFile* f = sealed(file);
    f->base.pMethods = nullptr;
    f->state = nullptr;
    std::memset(f->root(), 0, static_cast<std::size_t>(vs->root->szOsFile));

    FileKind kind;
    FileState* database = nullptr;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        kind = FileKind::Database;
    } else if (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) {
        kind = flags & SQLITE_OPEN_WAL ? FileKind::Log : FileKind::Journal;
        sqlite3_file* db_file = sqlite3_database_file_object(name);
        if (!db_file || db_file->pMethods != &kMethods) return SQLITE_CANTOPEN;
        database = sealed(db_file)->state;
        // Frames are bound to the identity page 1 carries; without page 1 on
        // disk a crash would leave frames no later open could check.
        if (kind == FileKind::Log && !database->identity_on_disk) return SQLITE_CANTOPEN;
    } else {
        // Temporary files would hold pages unsealed.
        return SQLITE_CANTOPEN;
    }

    auto cipher = PageCipher::create(vs->key);
    if (!cipher) return SQLITE_CANTOPEN;
    auto* state = new (std::nothrow) FileState{kind, std::move(*cipher), database, {}, false, 0, {}};
    if (!state) return SQLITE_NOMEM;
    const int rc = vs->root->xOpen(vs->root, name, f->root(), flags, out_flags);
    if (rc != SQLITE_OK) {
        delete state;
        return rc;
    }
    f->state = state;
    f->base.pMethods = &kMethods;
    if (kind == FileKind::Database && !load_identity(f)) {
        x_close(file);
        f->base.pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return SQLITE_OK;
}

int x_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) { return vfs_state(vfs)->root->xDelete(vfs_state(vfs)->root, name, sync_dir); }
int x_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return vfs_state(vfs)->root->xAccess(vfs_state(vfs)->root, name, flags, out);
}
int x_full_pathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    return vfs_state(vfs)->root->xFullPathname(vfs_state(vfs)->root, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char*) { return nullptr; }
void x_dl_error(sqlite3_vfs*, int n, char* out) {
    if (n > 0) sqlite3_snprintf(n, out, "no extensions");
}
void (*x_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void x_dl_close(sqlite3_vfs*, void*) {}
int x_randomness(sqlite3_vfs* vfs, int n, char* out) { return vfs_state(vfs)->root->xRandomness(vfs_state(vfs)->root, n, out); }
int x_sleep(sqlite3_vfs* vfs, int us) { return vfs_state(vfs)->root->xSleep(vfs_state(vfs)->root, us); }
int x_current_time(sqlite3_vfs* vfs, double* out) { return vfs_state(vfs)->root->xCurrentTime(vfs_state(vfs)->root, out); }
int x_get_last_error(sqlite3_vfs* vfs, int n, char* out) {
    return vfs_state(vfs)->root->xGetLastError(vfs_state(vfs)->root, n, out);
}
int x_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    sqlite3_vfs* root = vfs_state(vfs)->root;
    if (root->iVersion >= 2 && root->xCurrentTimeInt64) return root->xCurrentTimeInt64(root, out);
    double now = 0;
    const int rc = root->xCurrentTime(root, &now);
    *out = static_cast<sqlite3_int64>(now * 86400000.0);
    return rc;
}

std::atomic<unsigned> next_vfs_number{1};

// NOLINTEND(bugprone-unchecked-optional-access)
}  // namespace

Result<std::unique_ptr<SealedVfs>> SealedVfs::create(const DataKey& data_key) {
    auto key = derive_purpose_key(data_key, kPagePurpose);
    if (!key) return std::unexpected(key.error());
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    if (!root) return std::unexpected(AppError::database("no default VFS"));
    auto state = std::make_unique<State>();
    state->root = root;
    state->key = std::move(*key);
    state->name = "stowage-sealed-" + std::to_string(next_vfs_number++);
    sqlite3_vfs& v = state->vfs;
    v.iVersion = 2;
    v.szOsFile = static_cast<int>(sizeof(SealedFile)) + root->szOsFile;
    v.mxPathname = root->mxPathname;
    v.zName = state->name.c_str();
    v.pAppData = state.get();
    v.xOpen = x_open;
    v.xDelete = x_delete;
    v.xAccess = x_access;
    v.xFullPathname = x_full_pathname;
    v.xDlOpen = x_dl_open;
    v.xDlError = x_dl_error;
    v.xDlSym = x_dl_sym;
    v.xDlClose = x_dl_close;
    v.xRandomness = x_randomness;
    v.xSleep = x_sleep;
    v.xCurrentTime = x_current_time;
    v.xGetLastError = x_get_last_error;
    v.xCurrentTimeInt64 = x_current_time_int64;
    if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) return std::unexpected(AppError::database("cannot register the sealing VFS"));
    return std::unique_ptr<SealedVfs>(new SealedVfs(std::move(state)));
}

SealedVfs::SealedVfs(std::unique_ptr<State> state) : state_(std::move(state)) {}

SealedVfs::~SealedVfs() { sqlite3_vfs_unregister(&state_->vfs); }

const std::string& SealedVfs::name() const { return state_->name; }

std::string SealedVfs::uri(const std::string& path, const std::string& extra) const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 0xF]);
        }
    }
    return uri + "?vfs=" + state_->name + extra;
}

Status seal_reserve(sqlite3* db, const char* schema) {
    int reserve = kSealedReserve;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK)
        return std::unexpected(sql::error_of(db));
    return {};
}

bool failed_seal(sqlite3* db) { return db && sqlite3_extended_errcode(db) == SQLITE_IOERR_DATA; }

}  // namespace stowage

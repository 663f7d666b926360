#pragma once
// Database files sealed page by page under the data key: a thin SQLite VFS
// over the system's own that encrypts every page it writes with AES-256-GCM
// and authenticates every page it reads. The nonce and tag of a page live in
// the bytes SQLite reserves at the end of each page (kSealedReserve of them),
// its place (file identity, page number, or log frame) is the authenticated
// data. docs/SECURITY.md describes the layout and what it protects.
//
// Rules for the files it serves:
// - they are made by VACUUM INTO from a database whose pages keep
//   kSealedReserve bytes (seal_reserve() sets that on a new one), so page 1 is
//   on disk before any log frame is written;
// - they run in WAL mode or are only read: rollback journals are refused, and
//   so are temporary files, which the connection must keep in memory
//   (PRAGMA temp_store=MEMORY);
// - a page that fails its tag reads as SQLITE_IOERR_DATA.

#include <sqlite3.h>

#include <memory>
#include <string>

#include "core/crypto/secret.hpp"
#include "core/errors.hpp"

namespace stowage {

inline constexpr int kSealedReserve = 28;  // nonce(12) + tag(16)

// A registered sealing VFS for one data key. Registered under a name of its
// own, so that two keys (the live data and a backup of another password) can
// be served at once; unregistered, and its key wiped, when dropped. Every
// connection using it must be closed (or the database detached) first.
class SealedVfs {
public:
    static Result<std::unique_ptr<SealedVfs>> create(const DataKey& data_key);
    ~SealedVfs();
    SealedVfs(const SealedVfs&) = delete;
    SealedVfs& operator=(const SealedVfs&) = delete;

    const std::string& name() const;
    // "file:<path>?vfs=<name>", with `extra` ("&mode=ro") after it.
    std::string uri(const std::string& path, const std::string& extra = "") const;

    struct State;

private:
    explicit SealedVfs(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Sets the reserved bytes a sealed copy needs on `schema` of `db`, which must
// hold no pages yet (a new :memory: database), or be vacuumed after.
Status seal_reserve(sqlite3* db, const char* schema);

// Whether SQLite's last error on `db` was a page that failed its tag.
bool failed_seal(sqlite3* db);

}  // namespace stowage

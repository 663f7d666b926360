// The page-sealing VFS against what an attacker with the disk can do: change
// bytes, swap pages, bring pages from another file, cut the file short, and
// against the logs and journals SQLite would otherwise write in the clear.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/crypto/random.hpp"
#include "core/db/sealed_vfs.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using stowage::testing::TempDir;

constexpr int kPage = 4096;
// Text that must never be found in a sealed file, and that every row holds.
constexpr std::string_view kMarker = "SECRET-保险柜-位置";

DataKey random_key() {
    DataKey key;
    fill_random(std::span(key.data(), key.size()));
    return key;
}

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Conn {
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    Conn(const std::string& uri, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI) {
        rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
        if (rc == SQLITE_OK) sqlite3_extended_result_codes(db, 1);
    }
    ~Conn() { sqlite3_close_v2(db); }
    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    // Every row's note, or the extended error code that stopped the read.
    std::expected<std::vector<std::string>, int> notes() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT note FROM t ORDER BY id", -1, &stmt, nullptr) != SQLITE_OK)
            return std::unexpected(sqlite3_extended_errcode(db));
        std::vector<std::string> out;
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        const int code = sqlite3_extended_errcode(db);
        sqlite3_finalize(stmt);
        if (step != SQLITE_DONE) return std::unexpected(code);
        return out;
    }
};

std::string note(int i) { return std::string(kMarker) + " #" + std::to_string(i) + std::string(200, 'x'); }

class SealedVfsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = SealedVfs::create(key);
        ASSERT_TRUE(made);
        vfs = std::move(*made);
    }

    std::filesystem::path file(const char* name) const { return dir.path() / name; }

    // A sealed file of `rows` rows, made as every sealed file is: VACUUM INTO
    // from a database that keeps the reserved bytes.
    void make_sealed(const std::filesystem::path& path, int rows) {
        Conn mem(":memory:");
        ASSERT_TRUE(seal_reserve(mem.db, "main"));
        ASSERT_EQ(mem.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT)"), SQLITE_OK);
        for (int i = 0; i < rows; ++i)
            ASSERT_EQ(mem.exec("INSERT INTO t (note) VALUES ('" + note(i) + "')"), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(mem.db, "VACUUM INTO ?1", -1, &stmt, nullptr), SQLITE_OK);
        const std::string uri = vfs->uri(path.string());
        sqlite3_bind_text(stmt, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(mem.db);
        sqlite3_finalize(stmt);
    }

    // The notes as a fresh connection reads them through the VFS.
    std::expected<std::vector<std::string>, int> read_notes(const std::filesystem::path& path, SealedVfs& through) {
        Conn c(through.uri(path.string()));
        if (c.rc != SQLITE_OK) return std::unexpected(c.rc);
        c.exec("PRAGMA temp_store=MEMORY");
        return c.notes();
    }
    std::expected<std::vector<std::string>, int> read_notes(const std::filesystem::path& path) {
        return read_notes(path, *vfs);
    }

    TempDir dir;
    DataKey key = random_key();
    std::unique_ptr<SealedVfs> vfs;
};

void expect_no_marker(const std::filesystem::path& p) {
    const std::string bytes = read_bytes(p);
    EXPECT_EQ(bytes.find(kMarker), std::string::npos) << p;
    EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << p;
}

TEST_F(SealedVfsTest, RowsReadBackAndNoFileHoldsThemInTheClear) {
    make_sealed(file("a.db"), 50);
    {
        Conn c(vfs->uri(file("a.db").string()));
        ASSERT_EQ(c.rc, SQLITE_OK);
        ASSERT_EQ(c.exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=WAL"), SQLITE_OK);
        // A transaction larger than the cache, so that pages spill into the
        // log and are written again there before the commit.
        ASSERT_EQ(c.exec("PRAGMA cache_size=5; BEGIN"), SQLITE_OK);
        for (int i = 50; i < 400; ++i) ASSERT_EQ(c.exec("INSERT INTO t (note) VALUES ('" + note(i) + "')"), SQLITE_OK);
        ASSERT_EQ(c.exec("UPDATE t SET note = note || '!' WHERE id % 3 = 0; COMMIT"), SQLITE_OK) << sqlite3_errmsg(c.db);
        ASSERT_EQ(c.exec("CREATE INDEX t_note ON t(note)"), SQLITE_OK);
        expect_no_marker(file("a.db"));
        expect_no_marker(file("a.db-wal"));
        // What a crash leaves: the file and its log as they stand now, read by
        // a connection that must recover the log.
        std::filesystem::copy_file(file("a.db"), file("crash.db"));
        std::filesystem::copy_file(file("a.db-wal"), file("crash.db-wal"));
    }
    for (const char* name : {"a.db", "crash.db"}) {
        auto notes = read_notes(file(name));
        ASSERT_TRUE(notes) << name << " " << notes.error();
        ASSERT_EQ(notes->size(), 400u) << name;
        EXPECT_EQ((*notes)[2], note(2) + "!");  // id 3
        EXPECT_EQ((*notes)[3], note(3));
        EXPECT_EQ((*notes)[399], note(399));
        Conn c(vfs->uri(file(name).string()));
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(c.db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") << name;
        sqlite3_finalize(check);
    }
    expect_no_marker(file("a.db"));
}

TEST_F(SealedVfsTest, AnotherKeyReadsNothing) {
    make_sealed(file("a.db"), 5);
    auto other = SealedVfs::create(random_key());
    ASSERT_TRUE(other);
    auto notes = read_notes(file("a.db"), **other);
    ASSERT_FALSE(notes);
    EXPECT_EQ(notes.error(), SQLITE_IOERR_DATA);
    // The same key through a second registration reads it: the key, not the
    // VFS, is what a file belongs to.
    auto again = SealedVfs::create(key);
    ASSERT_TRUE(again);
    EXPECT_TRUE(read_notes(file("a.db"), **again));
}

// What is done to the sealed bytes of a file of three or more pages.
struct Damage {
    const char* what;
    void (*apply)(std::string& bytes, const std::string& other_file);
};

const Damage kDamages[] = {
    {"a byte of a page's body", [](std::string& b, const std::string&) { b[kPage + 700] ^= 0x01; }},
    {"a byte of a page's nonce", [](std::string& b, const std::string&) { b[2 * kPage - kSealedReserve] ^= 0x80; }},
    {"a byte of a page's tag", [](std::string& b, const std::string&) { b[2 * kPage - 1] ^= 0x01; }},
    {"a byte of the readable header",
     [](std::string& b, const std::string&) { b[60] ^= 0x01; }},  // user_version
    {"the header's identity", [](std::string& b, const std::string&) { b[80] ^= 0x01; }},
    {"two pages swapped",
     [](std::string& b, const std::string&) {
         const std::string second = b.substr(kPage, kPage);
         b.replace(kPage, kPage, b.substr(2 * kPage, kPage));
         b.replace(2 * kPage, kPage, second);
     }},
    {"a page of the last one written over the second",
     [](std::string& b, const std::string&) { b.replace(kPage, kPage, b.substr(b.size() - kPage, kPage)); }},
    {"a page replayed from another sealed file under the same key",
     [](std::string& b, const std::string& other) { b.replace(kPage, kPage, other.substr(kPage, kPage)); }},
    {"page 1 replayed from another sealed file under the same key",
     [](std::string& b, const std::string& other) { b.replace(0, kPage, other.substr(0, kPage)); }},
    {"cut short by whole pages", [](std::string& b, const std::string&) { b.resize(b.size() - 2 * kPage); }},
    {"cut short inside a page", [](std::string& b, const std::string&) { b.resize(b.size() - 100); }},
    {"a page zeroed", [](std::string& b, const std::string&) { std::fill_n(b.begin() + kPage, kPage, '\0'); }},
};

TEST_F(SealedVfsTest, DamagedFilesAreRefusedNeverReadAsGarbage) {
    // The same rows twice: the other file differs only by identity and nonces.
    make_sealed(file("good.db"), 60);
    make_sealed(file("other.db"), 60);
    const std::string good = read_bytes(file("good.db"));
    const std::string other = read_bytes(file("other.db"));
    ASSERT_GE(good.size(), 6u * kPage);
    ASSERT_EQ(good.size(), other.size());
    auto expected = read_notes(file("good.db"));
    ASSERT_TRUE(expected);

    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        std::string bytes = good;
        d.apply(bytes, other);
        write_bytes(file("damaged.db"), bytes);
        auto notes = read_notes(file("damaged.db"));
        if (notes) {
            ADD_FAILURE() << "read " << notes->size() << " rows";
            continue;
        }
        const int primary = notes.error() & 0xff;
        EXPECT_TRUE(notes.error() == SQLITE_IOERR_DATA || primary == SQLITE_CORRUPT) << notes.error();
        std::filesystem::remove(file("damaged.db"));
    }
}

TEST_F(SealedVfsTest, ALogWhoseFrameWasChangedEndsBeforeItAndShowsNoGarbage) {
    make_sealed(file("a.db"), 10);
    {
        Conn c(vfs->uri(file("a.db").string()));
        ASSERT_EQ(c.exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
        ASSERT_EQ(c.exec("INSERT INTO t (note) VALUES ('" + note(10) + "')"), SQLITE_OK);
        ASSERT_EQ(c.exec("INSERT INTO t (note) VALUES ('" + note(11) + "')"), SQLITE_OK);
        std::filesystem::copy_file(file("a.db"), file("b.db"));
        std::filesystem::copy_file(file("a.db-wal"), file("b.db-wal"));
    }
    std::string log = read_bytes(file("b.db-wal"));
    const std::size_t frame = 24 + kPage;
    ASSERT_GE(log.size(), 32 + 2 * frame);
    // The first frame's page: the first commit and everything after it are
    // no longer in the log.
    log[32 + 24 + 500] ^= 0x04;
    write_bytes(file("b.db-wal"), log);
    auto notes = read_notes(file("b.db"));
    ASSERT_TRUE(notes) << notes.error();
    ASSERT_EQ(notes->size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ((*notes)[i], note(i));
}

TEST_F(SealedVfsTest, ARollbackJournalKeepsItsPagesSealedAndStillRollsBack) {
    make_sealed(file("a.db"), 60);
    {
        Conn c(vfs->uri(file("a.db").string()));
        ASSERT_EQ(c.rc, SQLITE_OK);
        // Small enough a cache that the changed pages reach the file before
        // the commit, so that the journal must hold the pages as they were.
        ASSERT_EQ(c.exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=PERSIST; PRAGMA cache_size=2; BEGIN; "
                         "UPDATE t SET note = 'changed'"),
                  SQLITE_OK)
            << sqlite3_errmsg(c.db);
        ASSERT_TRUE(std::filesystem::exists(file("a.db-journal")));
        expect_no_marker(file("a.db-journal"));
        // A crash here: the copy must roll back from its hot journal.
        std::filesystem::copy_file(file("a.db"), file("crash.db"));
        std::filesystem::copy_file(file("a.db-journal"), file("crash.db-journal"));
        ASSERT_EQ(c.exec("ROLLBACK"), SQLITE_OK);
    }
    for (const char* name : {"a.db", "crash.db"}) {
        auto notes = read_notes(file(name));
        ASSERT_TRUE(notes) << name << " " << notes.error();
        ASSERT_EQ(notes->size(), 60u);
        EXPECT_EQ(notes->front(), note(0)) << name;
    }
}

TEST_F(SealedVfsTest, TemporaryFilesAreRefusedRatherThanWrittenInTheClear) {
    make_sealed(file("a.db"), 3);
    // More than a two-page cache holds, so that a file would be needed.
    const std::string spill =
        "CREATE TEMP TABLE scratch (x); PRAGMA temp.cache_size=2; INSERT INTO scratch SELECT note || randomblob(900) "
        "FROM t, (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) SELECT i FROM n)";
    Conn c(vfs->uri(file("a.db").string()));
    EXPECT_EQ(c.exec("PRAGMA temp_store=FILE; " + spill), SQLITE_CANTOPEN);
    Conn memory(vfs->uri(file("a.db").string()));
    EXPECT_EQ(memory.exec("PRAGMA temp_store=MEMORY; " + spill), SQLITE_OK);
}

TEST_F(SealedVfsTest, APlainDatabaseDoesNotOpenAsSealed) {
    {
        Conn plain(file("plain.db").string());
        ASSERT_EQ(plain.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT); INSERT INTO t (note) VALUES ('a')"),
                  SQLITE_OK);
    }
    auto notes = read_notes(file("plain.db"));
    ASSERT_FALSE(notes);
    EXPECT_EQ(notes.error(), SQLITE_IOERR_DATA);
}

}  // namespace
}  // namespace stowage

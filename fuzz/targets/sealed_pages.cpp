// The page-sealing VFS against files an attacker edited: a sealed database of
// known rows has its bytes changed, pages copied over one another or from a
// second sealed file of the same rows and key, or is cut short, as the input
// says; or the input is the whole file. Whatever the file, the VFS never
// hands SQLite a page it did not seal: a read that succeeds gives exactly the
// rows that were sealed, and the integrity check passes or the read fails.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/db/sealed_vfs.hpp"

using stowage::fuzz::check;

namespace {

constexpr int kPage = 1024;
constexpr int kRows = 40;

std::string row_text(int i) { return "row " + std::to_string(i) + " 地点 " + std::string(i * 7 % 300, 'n'); }

struct Fixture {
    std::unique_ptr<stowage::SealedVfs> vfs;
    std::string dir;
    std::string good, other;  // two sealed files of the same rows
    std::vector<std::string> rows;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void seal_into(stowage::SealedVfs& vfs, const std::string& path) {
    sqlite3* mem = nullptr;
    sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    check(stowage::seal_reserve(mem, "main").has_value(), "the reserve is set on a new database");
    sqlite3_exec(mem, "PRAGMA page_size=1024; CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT); CREATE INDEX t_note ON t(note)",
                 nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(mem, "INSERT INTO t (note) VALUES (?1)", -1, &s, nullptr);
        const std::string text = row_text(i);
        sqlite3_bind_text(s, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(mem, "VACUUM INTO ?1", -1, &s, nullptr);
    const std::string uri = vfs.uri(path);
    sqlite3_bind_text(s, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(s) == SQLITE_DONE, "a sealed copy is written");
    sqlite3_finalize(s);
    sqlite3_close(mem);
}

Fixture& fixture() {
    static Fixture* f = [] {
        auto* fx = new Fixture;
        stowage::DataKey key;
        for (std::size_t i = 0; i < key.size(); ++i) key.data()[i] = static_cast<std::uint8_t>(i * 37 + 1);
        fx->vfs = std::move(*stowage::SealedVfs::create(key));
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-sealed-XXXXXX";
        check(mkdtemp(tmpl.data()) != nullptr, "a scratch folder is made");
        fx->dir = tmpl;
        seal_into(*fx->vfs, fx->dir + "/good.db");
        seal_into(*fx->vfs, fx->dir + "/other.db");
        fx->good = slurp(fx->dir + "/good.db");
        fx->other = slurp(fx->dir + "/other.db");
        check(fx->good.size() == fx->other.size() && fx->good.size() % kPage == 0, "the two files have the same pages");
        for (int i = 0; i < kRows; ++i) fx->rows.push_back(row_text(i));
        return fx;
    }();
    return *f;
}

// Operations of 4 bytes: what, then three arguments.
std::string edited(const Fixture& fx, const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 0xFF) return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string b = fx.good;
    const std::size_t pages = b.size() / kPage;
    for (std::size_t i = 0; i + 4 <= size && !b.empty(); i += 4) {
        const std::uint8_t op = data[i], a = data[i + 1];
        const std::size_t at = (static_cast<std::size_t>(data[i + 2]) << 8 | data[i + 3]);
        const std::size_t n = b.size() / kPage;
        switch (op % 5) {
            case 0: b[at % b.size()] ^= static_cast<char>(a | 1); break;
            case 1:  // a page over another
                if (n) b.replace((a % n) * kPage, kPage, b.substr((at % n) * kPage, kPage));
                break;
            case 2:  // a page from the other file
                b.replace((a % pages % std::max<std::size_t>(n, 1)) * kPage, kPage, fx.other.substr((at % pages) * kPage, kPage));
                break;
            case 3: b.resize(b.size() - (at % (b.size() + 1))); break;
            case 4:  // a byte of the other file at the same place
                b[at % b.size()] = fx.other[at % fx.other.size()];
                break;
        }
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& fx = fixture();
    const std::string bytes = edited(fx, data, size);
    const std::string path = fx.dir + "/case.db";
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
    unlink((path + "-journal").c_str());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fx.vfs->uri(path, "&mode=ro").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
        std::vector<std::string> read;
        sqlite3_stmt* s = nullptr;
        bool whole = false;
        if (sqlite3_prepare_v2(db, "SELECT note FROM t ORDER BY id", -1, &s, nullptr) == SQLITE_OK) {
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                read.emplace_back(text ? text : "");
            }
            whole = rc == SQLITE_DONE;
        }
        sqlite3_finalize(s);
        if (whole) check(read == fx.rows, "rows read from an edited file are the rows sealed");
        // The same through the index, whose pages a read of the table skips.
        s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT note FROM t INDEXED BY t_note ORDER BY note", -1, &s, nullptr) == SQLITE_OK) {
            std::vector<std::string> by_index;
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                by_index.emplace_back(text ? text : "");
            }
            if (rc == SQLITE_DONE) {
                std::vector<std::string> sorted = fx.rows;
                std::sort(sorted.begin(), sorted.end());
                check(by_index == sorted, "rows read through the index are the rows sealed");
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return 0;
}

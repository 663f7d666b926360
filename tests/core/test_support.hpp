#pragma once
// Shared fixtures: a fresh temporary directory and a database opened in it.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/db/database.hpp"

namespace stowage::testing {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "stowage-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A database in its own directory, plus a second raw connection for writing
// rows "from outside" the program.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Database::open(db_path());
        ASSERT_TRUE(opened) << opened.error().display();
        db = std::move(*opened);
    }
    std::string db_path() const { return (dir.path() / "stowage.db").string(); }

    // Runs SQL on a separate connection, as another program would.
    void raw_exec(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db_path().c_str(), &raw), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err);
        std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(raw);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    TempDir dir;
    std::unique_ptr<Database> db;
};

}  // namespace stowage::testing

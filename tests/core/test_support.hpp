#pragma once
// Shared fixtures: a fresh temporary directory and a database opened in it.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"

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

// An INSERT of one items row as SQL text, for rows written "from outside": each
// column holds the SQL literal `given` names for it, or a plain value of its
// kind; with `later_empty`, a field of a later format holds its empty value.
inline std::string insert_row_sql(const std::map<std::string_view, std::string>& given, bool later_empty = false) {
    std::string values;
    for (const FieldInfo& f : kItemFields) {
        if (!values.empty()) values += ',';
        if (const auto it = given.find(f.key); it != given.end()) values += it->second;
        else if (later_empty && left_out_when_empty(f)) values += f.kind == FieldKind::Text ? "''" : "NULL";
        else if (f.kind == FieldKind::Text) values += "'" + std::string(f.key) + "'";
        else values += "1";
    }
    return std::string("INSERT INTO items (") + kItemColumns + ") VALUES (" + values + ")";
}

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

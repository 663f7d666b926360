// Measures the core's list and export paths against the floor of stepping the
// same SQL bare (every column read, nothing kept), on a database of 100,000
// items, and prints each as a ratio to that floor. Run: stowage-core-bench [items]

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/startup.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    const char* label;
    std::function<void()> run;
    std::vector<double> ms;
};

// Runs the cases round-robin so that allocator and cache state favour none of
// them, and keeps each one's median.
std::vector<double> medians(std::vector<Case>& cases, int rounds = 7) {
    for (auto& c : cases) c.run();  // warm the page cache and the allocator
    for (int r = 0; r < rounds; ++r) {
        for (auto& c : cases) {
            const auto start = Clock::now();
            c.run();
            c.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    std::vector<double> out;
    for (auto& c : cases) {
        std::sort(c.ms.begin(), c.ms.end());
        out.push_back(c.ms[c.ms.size() / 2]);
    }
    return out;
}

void fill(const std::filesystem::path& db_path, int count) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO items VALUES (?1,?2,?3,?4,?5,'2024-03-01',?6,'2027-03-01',?7,'在用',"
                       "'2026-12-15T08:30:05.123456+00:00','2026-12-15T08:30:05.123456+00:00')",
                       -1, &stmt, nullptr);
    const char* categories[] = {"电子产品", "家具", "服饰", "书籍", "工具", "厨具", "运动", "收藏", "其他"};
    char buf[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", i, i);
        sqlite3_bind_text(stmt, 1, buf, -1, SQLITE_TRANSIENT);
        const std::string name = "物品 " + std::to_string(i);
        sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, categories[i % 9], -1, SQLITE_STATIC);
        const std::string location = "房间 " + std::to_string(i % 40);
        sqlite3_bind_text(stmt, 4, location.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 5, i % 5 + 1);
        sqlite3_bind_double(stmt, 6, (i % 1000) * 1.25);
        sqlite3_bind_text(stmt, 7, "备注: \"说明\"\n第二行", -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The floor: the same query, every column read, nothing built.
std::size_t bare_step(const std::filesystem::path& db_path) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,"
                       "status,created_at,updated_at FROM items ORDER BY category, name",
                       -1, &stmt, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 12; ++c) {
            if (c == 4) bytes += static_cast<std::size_t>(sqlite3_column_int(stmt, c));
            else if (c == 6) bytes += static_cast<std::size_t>(sqlite3_column_double(stmt, c));
            else {
                sqlite3_column_text(stmt, c);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    char tmpl[] = "/tmp/stowage-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    auto state = stowage::open_state(dir);
    if (!state) return std::fprintf(stderr, "%s\n", state.error().c_str()), 1;
    fill(dir / "stowage.db", count);
    stowage::dispatch(**state, "setup_master_password", R"({"password":"bench"})");

    volatile std::size_t sink = 0;
    auto& st = **state;
    std::vector<Case> cases = {
        {"bare step of the list query", [&] { sink = sink + bare_step(dir / "stowage.db"); }, {}},
        {"Database::get_items", [&] { sink = sink + st.db->get_items()->size(); }, {}},
        {"get_items command (JSON text)", [&] { sink = sink + stowage::dispatch(st, "get_items", "{}").json.size(); }, {}},
        {"export_data command (JSON text)", [&] { sink = sink + stowage::dispatch(st, "export_data", "{}").json.size(); }, {}},
        {"get_dashboard command", [&] { sink = sink + stowage::dispatch(st, "get_dashboard", "{}").json.size(); }, {}},
    };
    const auto ms = medians(cases);
    std::printf("items: %d (median of 7 rounds)\n", count);
    for (std::size_t i = 0; i < cases.size(); ++i)
        std::printf("%-34s %9.1f ms  ratio %.2f%s\n", cases[i].label, ms[i], ms[i] / ms[0], i == 0 ? " (floor)" : "");
    std::filesystem::remove_all(dir);
    return 0;
}

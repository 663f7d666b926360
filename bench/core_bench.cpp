// The core's figures, each printed beside a baseline measured in the same run:
//  - the get_items and export_data commands in process, against the list query
//    stepped bare with every column read;
//  - stowage-driver answering them as a whole process, against `sqlite3 -json`
//    of the same query, and its peak memory against the answer's size;
//  - how the per-item cost grows from the small list to the large one;
//  - unlock, against two bare Argon2id evaluations with the same parameters;
//  - moving 1,000 selected items with update_items, against 1,000 bare
//    UPDATEs in one transaction;
//  - the driver's peak memory importing a document of about 200 MB, against
//    the document's size and against a run that only sets the password.
// Times are medians over interleaved rounds. CPU time (user + system) is the
// figure compared, since the machine may be shared; wall time is printed too.
//
//   stowage-core-bench --driver PATH [--sqlite3 PATH] [--items SMALL,LARGE] [--rounds N]
//                      [--import-mb MB] [--import-only]

#include <argon2.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/crypto/password.hpp"
#include "core/db/item_columns.hpp"
#include "core/db/schema.hpp"
#include "core/dispatch.hpp"
#include "core/startup.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using stowage::kListItems;
constexpr const char* kPassword = "bench password";

struct Cost {
    double cpu_ms = 0, wall_ms = 0, peak_kib = 0;
};

double cpu_now_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Cost in_process(const std::function<void()>& run) {
    const double c0 = cpu_now_ms();
    const auto w0 = Clock::now();
    run();
    return {cpu_now_ms() - c0, std::chrono::duration<double, std::milli>(Clock::now() - w0).count(), 0};
}

// Runs a program with stdin from a file and stdout to /dev/null. Its CPU
// time comes from wait4. Its peak memory comes from /usr/bin/time: a child's
// own peak would include this process's memory. Spawned without a fork of
// this process's page tables, which would leave every page it has written
// copy-on-write, to be faulted on by whichever case writes to it next.
Cost child(const std::vector<std::string>& program, const fs::path& input) {
    const fs::path peak_file = input.parent_path() / "peak";
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", peak_file.string()};
    argv.insert(argv.end(), program.begin(), program.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    const auto w0 = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &io, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: %s\n", args[0], std::strerror(spawned));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program[0].c_str());
        std::exit(1);
    }
    auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    double peak_kib = 0;
    std::ifstream(peak_file) >> peak_kib;
    return {ms(usage.ru_utime) + ms(usage.ru_stime), wall, peak_kib};
}

struct Case {
    std::string label;
    std::function<Cost()> run;
    std::vector<Cost> costs;
    Cost median() const {
        auto pick = [this](double Cost::*field) {
            std::vector<double> v;
            for (const auto& c : costs) v.push_back(c.*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        return {pick(&Cost::cpu_ms), pick(&Cost::wall_ms), pick(&Cost::peak_kib)};
    }
};

// Round-robin, so that no case is favoured by the state another left behind.
void run_rounds(std::vector<Case>& cases, int rounds) {
    for (auto& c : cases) c.run();  // warm the file cache and the allocator
    for (int r = 0; r < rounds; ++r)
        for (auto& c : cases) c.costs.push_back(c.run());
}

// Item i's value of a text field: plausible words and lengths, every field filled.
std::string text_value(std::string_view key, int i) {
    static const char* categories[] = {"电子产品", "家具", "服饰", "书籍", "工具", "厨具", "运动", "收藏", "其他"};
    char id[64];
    if (key == "id") return std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i), id;
    if (key == "name") return "物品 " + std::to_string(i);
    if (key == "category") return categories[i % 9];
    if (key == "location") return "房间 " + std::to_string(i % 40);
    if (key == "purchase_date") return "2024-03-01";
    if (key == "warranty_date") return "2027-03-01";
    if (key == "notes") return "备注: \"说明\"\n第二行";
    if (key == "status") return "在用";
    if (key == "created_at" || key == "updated_at") return "2026-12-15T08:30:05.123456+00:00";
    return std::string(key) + " " + std::to_string(i % 1000);
}

void fill(const fs::path& db_path, int count) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, stowage::kInsertItem, -1, &stmt, nullptr);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < static_cast<int>(stowage::kItemFieldCount); ++c) {
            const stowage::FieldInfo& field = stowage::kItemFields[c];
            switch (field.kind) {
                case stowage::FieldKind::Text: {
                    const std::string text = text_value(field.key, i);
                    sqlite3_bind_text(stmt, c + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case stowage::FieldKind::Count: sqlite3_bind_int(stmt, c + 1, i % 5 + 1); break;
                case stowage::FieldKind::Price:
                case stowage::FieldKind::MaybePrice: sqlite3_bind_double(stmt, c + 1, (i % 1000) * 1.25); break;
            }
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The floor: the list query on a connection of its own, kept open like the
// core's, every column read, nothing built. `pragmas` gives it the core's
// connection settings or leaves SQLite's defaults.
class BareStep {
public:
    BareStep(const fs::path& db_path, const char* pragmas) {
        sqlite3_open(db_path.c_str(), &db_);
        if (pragmas) sqlite3_exec(db_, pragmas, nullptr, nullptr, nullptr);
    }
    ~BareStep() { sqlite3_close(db_); }
    std::size_t run() const {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, kListItems, -1, &stmt, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < static_cast<int>(stowage::kItemFieldCount); ++c) {
                switch (stowage::kItemFields[c].kind) {
                    case stowage::FieldKind::Count: bytes += static_cast<std::size_t>(sqlite3_column_int(stmt, c)); break;
                    case stowage::FieldKind::Price:
                    case stowage::FieldKind::MaybePrice:
                        bytes += static_cast<std::size_t>(sqlite3_column_double(stmt, c));
                        break;
                    case stowage::FieldKind::Text:
                        sqlite3_column_text(stmt, c);
                        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                        break;
                }
            }
        }
        sqlite3_finalize(stmt);
        return bytes;
    }

private:
    sqlite3* db_ = nullptr;
};

void two_argon2id() {
    std::uint8_t salt[16] = {1, 2, 3}, out[32];
    for (int i = 0; i < 2; ++i)
        argon2id_hash_raw(stowage::kArgonPasses, stowage::kArgonMemoryKiB, stowage::kArgonLanes, kPassword,
                          std::strlen(kPassword), salt, sizeof salt, out, sizeof out);
}

void print_row(const char* label, const Cost& value, const Cost& base, const char* target) {
    std::printf("  %-44s %9.1f ms cpu %9.1f ms wall   ratio %.2f (wall %.2f)   target %s\n", label, value.cpu_ms,
                value.wall_ms, value.cpu_ms / base.cpu_ms, value.wall_ms / base.wall_ms, target);
}

struct SizeFigures {
    double get_items_cpu_per_item, export_cpu_per_item, driver_cpu_per_item, step_cpu_per_item;
};

SizeFigures measure_size(int count, const std::string& driver, const std::string& sqlite3_cli, int rounds) {
    // The driver and sqlite3 read a copy of the file, so that they never share
    // the data folder with the core that this process holds open.
    char tmpl[] = "/tmp/stowage-bench-XXXXXX";
    const fs::path top = mkdtemp(tmpl), dir = top / "driver";
    {
        auto setup = stowage::open_state(dir);
        if (!setup) std::fprintf(stderr, "%s\n", setup.error().c_str()), std::exit(1);
        fill(dir / "stowage.db", count);
        stowage::dispatch(**setup, "setup_master_password", std::string(R"({"password":")") + kPassword + "\"}");
    }  // closing the last connection folds the log back into the file
    fs::create_directories(top / "core");
    fs::copy_file(dir / "stowage.db", top / "core" / "stowage.db");
    auto state = stowage::open_state(top / "core");
    if (!state) std::fprintf(stderr, "%s\n", state.error().c_str()), std::exit(1);
    auto& st = **state;
    stowage::dispatch(st, "unlock", std::string(R"({"password":")") + kPassword + "\"}");

    const std::string unlock = std::string(R"({"cmd":"unlock","args":{"password":")") + kPassword + "\"}}\n";
    for (const char* cmd : {"get_items", "export_data"})
        std::ofstream(dir / (std::string(cmd) + ".in")) << unlock << R"({"cmd":")" << cmd << "\"}\n";
    std::ofstream(dir / "unlock.in") << unlock;
    std::ofstream(dir / "empty.in");  // NOLINT(bugprone-unused-raii): makes the empty input

    const auto list_size = stowage::dispatch(st, "get_items", "{}").json.size();
    const auto export_size = stowage::dispatch(st, "export_data", "{}").json.size();

    const std::string core_pragmas = std::string(stowage::kPageCacheSize) + ";";
    BareStep plain(top / "core" / "stowage.db", nullptr), same(top / "core" / "stowage.db", core_pragmas.c_str());
    volatile std::size_t sink = 0;
    const std::string db_arg = (dir / "stowage.db").string();
    auto drive = [&](const char* input) { return child({driver, "--data-dir", dir.string()}, dir / input); };
    std::vector<Case> cases = {
        {"bare step, SQLite's default connection", [&] { return in_process([&] { sink = sink + plain.run(); }); }, {}},
        {"bare step, the core's connection settings", [&] { return in_process([&] { sink = sink + same.run(); }); }, {}},
        {"get_items command", [&] { return in_process([&] { sink = sink + stowage::dispatch(st, "get_items", "{}").json.size(); }); }, {}},
        {"export_data command", [&] { return in_process([&] { sink = sink + stowage::dispatch(st, "export_data", "{}").json.size(); }); }, {}},
        {"sqlite3 -json", [&] { return child({sqlite3_cli, "-json", db_arg, kListItems}, dir / "empty.in"); }, {}},
        {"driver: unlock only", [&] { return drive("unlock.in"); }, {}},
        {"driver: unlock, get_items", [&] { return drive("get_items.in"); }, {}},
        {"driver: unlock, export_data", [&] { return drive("export_data.in"); }, {}},
    };
    run_rounds(cases, rounds);
    std::vector<Cost> m;
    for (const auto& c : cases) m.push_back(c.median());
    const Cost &plain_step = m[0], &same_step = m[1], &list = m[2], &exported = m[3], &cli = m[4], &unlock_only = m[5],
               &drv_list = m[6], &drv_export = m[7];
    auto minus = [](const Cost& a, const Cost& b) { return Cost{a.cpu_ms - b.cpu_ms, a.wall_ms - b.wall_ms, 0}; };

    std::printf("\n%d items (median of %d interleaved rounds)\n", count, rounds);
    std::printf(" in process, against the list query stepped bare on the core's connection settings:\n");
    print_row("bare step (floor)", same_step, same_step, "");
    print_row("get_items command", list, same_step, "<= 1.3");
    print_row("export_data command", exported, same_step, "<= 1.6");
    std::printf(" the same, against stepping on SQLite's default connection settings:\n");
    print_row("bare step, default settings (floor)", plain_step, plain_step, "");
    print_row("bare step, core's settings", same_step, plain_step, "");
    print_row("get_items command", list, plain_step, "<= 1.3");
    print_row("export_data command", exported, plain_step, "<= 1.6");
    std::printf(" stowage-driver as a whole process, against sqlite3 -json of the same query:\n");
    print_row("sqlite3 -json (floor)", cli, cli, "");
    print_row("driver: unlock, get_items", drv_list, cli, "<= 0.8");
    print_row("driver: unlock, export_data", drv_export, cli, "<= 1.0");
    print_row("driver: unlock only", unlock_only, cli, "");
    print_row("driver get_items, less the unlock-only run", minus(drv_list, unlock_only), cli, "<= 0.8");
    print_row("driver export_data, less the unlock-only run", minus(drv_export, unlock_only), cli, "<= 1.0");
    std::printf(" peak memory of the driver run, against the answer's size:\n");
    std::printf("  %-44s %9.1f MiB peak / %6.1f MiB answer   ratio %.2f   target <= 2\n", "get_items",
                drv_list.peak_kib / 1024, list_size / 1048576.0, drv_list.peak_kib * 1024 / list_size);
    std::printf("  %-44s %9.1f MiB peak / %6.1f MiB answer   ratio %.2f   target <= 2\n", "export_data",
                drv_export.peak_kib / 1024, export_size / 1048576.0, drv_export.peak_kib * 1024 / export_size);
    std::printf("  %-44s %9.1f MiB peak\n", "(unlock only)", unlock_only.peak_kib / 1024);

    fs::remove_all(top);
    return {list.cpu_ms / count, exported.cpu_ms / count, minus(drv_list, unlock_only).cpu_ms / count,
            same_step.cpu_ms / count};
}

}  // namespace

// Moving many selected items: the update_items command, JSON argument and all,
// against the same UPDATE stepped bare for each id in one transaction on a
// connection of its own, each from a log folded back into the file.
void measure_bulk_move(int count, int moved, int rounds) {
    char tmpl[] = "/tmp/stowage-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    auto state = stowage::open_state(dir);
    if (!state) std::fprintf(stderr, "%s\n", state.error().c_str()), std::exit(1);
    auto& st = **state;
    fill(dir / "stowage.db", count);
    const std::string password = std::string(R"({"password":")") + kPassword + "\"}";
    stowage::dispatch(st, "setup_master_password", password);

    std::vector<std::string> ids;
    char id[64];
    for (int i = 0; i < count && static_cast<int>(ids.size()) < moved; i += count / moved) {
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i);
        ids.emplace_back(id);
    }
    std::string args = R"({"req":{"field":"location","value":"储物间","ids":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) args += (i ? ",\"" : "\"") + ids[i] + "\"";
    args += "]}}";

    sqlite3* bare = nullptr;
    sqlite3_open((dir / "stowage.db").c_str(), &bare);
    sqlite3_exec(bare, (std::string(stowage::kPageCacheSize) + ";").c_str(), nullptr, nullptr, nullptr);
    auto bare_updates = [&] {
        sqlite3_exec(bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(bare, "UPDATE items SET location=?1,updated_at=?2 WHERE id=?3", -1, &stmt, nullptr);
        for (const auto& one : ids) {
            sqlite3_bind_text(stmt, 1, "储物间", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, "2026-12-17T10:00:00.123456+00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 3, one.c_str(), static_cast<int>(one.size()), SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(bare, "COMMIT", nullptr, nullptr, nullptr);
    };
    // Both write to the same log. Whichever case's commit takes the log past
    // SQLite's checkpoint size folds it back into the file, and with the cases
    // interleaved that was mostly the same one, round after round. Each starts
    // from a folded log instead, outside its timing.
    auto fold_log = [&] { sqlite3_wal_checkpoint_v2(bare, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr); };
    bool ok = true;
    std::vector<Case> cases = {
        {"bare UPDATEs", [&] { return fold_log(), in_process(bare_updates); }, {}},
        {"update_items command",
         [&] { return fold_log(), in_process([&] { ok = ok && stowage::dispatch(st, "update_items", args).ok; }); },
         {}},
    };
    run_rounds(cases, rounds);
    if (!ok) std::fprintf(stderr, "update_items failed\n"), std::exit(1);
    std::printf("\nmoving %zu of %d items (median of %d interleaved rounds)\n", ids.size(), count, rounds);
    print_row("bare UPDATEs in one transaction (floor)", cases[0].median(), cases[0].median(), "");
    print_row("update_items command", cases[1].median(), cases[0].median(), "<= 1.5");
    sqlite3_close(bare);
    fs::remove_all(dir);
}

// import_data through the driver: a document exported from `count` items,
// imported into an empty folder in one call. Peak memory is the figure; one
// run each is enough for a high-water mark.
void measure_import(double target_mb, const std::string& driver) {
    char tmpl[] = "/tmp/stowage-bench-XXXXXX";
    const fs::path top = mkdtemp(tmpl), source = top / "source", dir = top / "target";
    // The items the document needs, from the size of a small export.
    auto exported = [&](int count, stowage::ItemsText form) {
        const fs::path probe = top / ("probe" + std::to_string(count));
        auto state = stowage::open_state(probe);
        if (!state) std::fprintf(stderr, "%s\n", state.error().c_str()), std::exit(1);
        fill(probe / "stowage.db", count);
        std::string out;
        (void)(*state)->db->write_items(out, form);
        state->reset();
        fs::remove_all(probe);
        return out;
    };
    const double bytes_per_item = exported(1000, stowage::ItemsText::Export).size() / 1000.0;
    const int count = static_cast<int>(target_mb * 1e6 / bytes_per_item);
    const std::size_t document_size = exported(count, stowage::ItemsText::Export).size();
    std::string as_string = exported(count, stowage::ItemsText::ExportAsString);  // as the call carries it
    const std::string setup = std::string(R"({"cmd":"setup_master_password","args":{"password":")") + kPassword + "\"}}\n";
    fs::create_directories(dir);
    std::ofstream(dir / "setup.in") << setup;
    {
        std::ofstream in(dir / "import.in");
        in << setup << R"({"cmd":"import_data","args":{"text":)";
        in.write(as_string.data(), static_cast<std::streamsize>(as_string.size()));
        in << "}}\n";
    }
    as_string = {};
    auto drive = [&](const char* input) {
        fs::remove_all(dir / "data");
        return child({driver, "--data-dir", (dir / "data").string()}, dir / input);
    };
    const Cost floor = drive("setup.in"), imported = drive("import.in");
    auto opened = stowage::open_state(dir / "data");
    auto& st = **opened;
    stowage::dispatch(st, "unlock", std::string(R"({"password":")") + kPassword + "\"}");
    const auto dashboard = stowage::dispatch(st, "get_dashboard", "{}").json;
    if (dashboard.find("\"item_count\":" + std::to_string(count)) == std::string::npos)
        std::fprintf(stderr, "not every item was imported: %s\n", dashboard.c_str()), std::exit(1);

    std::printf("\nimport_data of %d items through the driver (one run each)\n", count);
    std::printf("  %-44s %9.1f MiB peak\n", "driver: set the password only (floor)", floor.peak_kib / 1024);
    std::printf("  %-44s %9.1f MiB peak / %6.1f MiB document   ratio %.2f   target <= 3\n", "driver: set the password, import",
                imported.peak_kib / 1024, document_size / 1048576.0, imported.peak_kib * 1024 / document_size);
    std::printf("  %-44s %9.1f MiB / %6.1f MiB document   ratio %.2f\n", "the same, less the floor",
                (imported.peak_kib - floor.peak_kib) / 1024, document_size / 1048576.0,
                (imported.peak_kib - floor.peak_kib) * 1024 / document_size);
    std::printf("  %-44s %9.1f ms cpu %9.1f ms wall\n", "import run", imported.cpu_ms, imported.wall_ms);
    opened->reset();
    fs::remove_all(top);
}

int main(int argc, char** argv) {
    std::string driver, sqlite3_cli = "/usr/bin/sqlite3";
    int small = 10000, large = 100000, rounds = 7;
    double import_mb = 200;
    bool import_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--import-only") {
            import_only = true;
            continue;
        }
        if (i + 1 == argc) break;
        const std::string value = argv[++i];
        if (key == "--driver") driver = value;
        else if (key == "--sqlite3") sqlite3_cli = value;
        else if (key == "--rounds") rounds = std::atoi(value.c_str());
        else if (key == "--items") std::sscanf(value.c_str(), "%d,%d", &small, &large);
        else if (key == "--import-mb") import_mb = std::atof(value.c_str());
    }
    if (driver.empty()) return std::fputs("usage: stowage-core-bench --driver PATH [--sqlite3 PATH] [--items N,M] [--rounds N] [--import-mb MB] [--import-only]\n", stderr), 2;

    if (import_only) return measure_import(import_mb, driver), 0;

    const SizeFigures a = measure_size(small, driver, sqlite3_cli, rounds);
    const SizeFigures b = measure_size(large, driver, sqlite3_cli, rounds);
    std::printf("\ngrowth %d -> %d items: cost per item at %d against the same at %d (target <= 1.15)\n", small, large,
                large, small);
    std::printf("  %-44s ratio %.2f\n", "get_items command", b.get_items_cpu_per_item / a.get_items_cpu_per_item);
    std::printf("  %-44s ratio %.2f\n", "export_data command", b.export_cpu_per_item / a.export_cpu_per_item);
    std::printf("  %-44s ratio %.2f\n", "driver get_items, less unlock", b.driver_cpu_per_item / a.driver_cpu_per_item);
    // What SQLite's own stepping of the list query grows by on the same data: the
    // part of the growth that the commands cannot remove by writing less.
    std::printf("  %-44s ratio %.2f\n", "bare step, core's settings (for reference)",
                b.step_cpu_per_item / a.step_cpu_per_item);

    // unlock against its own floor, in this process.
    char tmpl[] = "/tmp/stowage-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    auto state = stowage::open_state(dir);
    if (!state) return std::fprintf(stderr, "%s\n", state.error().c_str()), 1;
    auto& st = **state;
    const std::string password = std::string(R"({"password":")") + kPassword + "\"}";
    stowage::dispatch(st, "setup_master_password", password);
    std::vector<Case> cases = {
        {"two bare Argon2id evaluations", [] { return in_process(two_argon2id); }, {}},
        {"unlock command", [&] { return in_process([&] { stowage::dispatch(st, "unlock", password); }); }, {}},
    };
    run_rounds(cases, rounds);
    std::printf("\nunlock (median of %d interleaved rounds)\n", rounds);
    print_row("two bare Argon2id evaluations (floor)", cases[0].median(), cases[0].median(), "");
    print_row("unlock command", cases[1].median(), cases[0].median(), "<= 1.1");
    fs::remove_all(dir);

    measure_bulk_move(10000, 1000, rounds);
    measure_import(import_mb, driver);
    return 0;
}

#include "core/files/backups.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/db/database.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameLength = 23;  // 20261215T195056.123Z.db
constexpr const char* kPartialSuffix = ".partial";

std::string name_for(Backups::Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d.%03dZ.db", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// The time a name stands for, if it is one of ours.
std::optional<Instant> time_of(std::string_view name) {
    if (name.size() != kNameLength || !name.ends_with("Z.db")) return std::nullopt;
    const std::string d(name.substr(0, 19));  // 20261215T195056.123
    const std::string text = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(9, 2) +
                             ":" + d.substr(11, 2) + ":" + d.substr(13, 2) + d.substr(15) + "Z";
    if (d[8] != 'T' || d[15] != '.') return std::nullopt;
    return parse_rfc3339(text);
}

AppError io_error(const std::string& what, const std::error_code& ec) {
    return AppError::backup(what + ": " + ec.message());
}

Result<std::int64_t> count_items(const fs::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(sql::error_of(raw));
    return sql::scalar<std::int64_t>(raw, "SELECT count(*) FROM items");
}

}  // namespace

void write_json(JsonWriter& w, const BackupInfo& info) {
    w.object("name", info.name, "created_at", info.created_at, "item_count", info.item_count);
}

Result<std::vector<std::string>> Backups::names_newest_first() const {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::exists(dir_, ec)) return names;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (time_of(name)) names.push_back(std::move(name));
    }
    if (ec) return std::unexpected(io_error("无法读取备份目录", ec));
    // The names are fixed-width UTC times, so text order is time order.
    std::sort(names.rbegin(), names.rend());
    return names;
}

Result<BackupInfo> Backups::create(const Database& db, Clock::time_point now) const {
    ::mkdir(dir_.c_str(), 0700);
    // Two snapshots within one millisecond still get distinct, ordered names.
    std::string name = name_for(now);
    std::error_code ec;
    while (fs::exists(dir_ / name, ec)) name = name_for(now += std::chrono::milliseconds(1));

    // Written under a temporary name and renamed, so a listed snapshot is always whole.
    const fs::path partial = dir_ / (name + kPartialSuffix);
    fs::remove(partial, ec);
    if (auto ok = db.snapshot_into(partial.string()); !ok) {
        fs::remove(partial, ec);
        return std::unexpected(AppError::backup(ok.error().display()));
    }
    fs::rename(partial, dir_ / name, ec);
    if (ec) {
        fs::remove(partial, ec);
        return std::unexpected(io_error("无法保存备份", ec));
    }
    auto count = count_items(dir_ / name);
    if (!count) return std::unexpected(AppError::backup(count.error().display()));
    const Instant at = *time_of(name);
    return BackupInfo{name, format_rfc3339_utc(at.seconds, at.nanos), *count};
}

Result<std::vector<BackupInfo>> Backups::list() const {
    auto names = names_newest_first();
    if (!names) return std::unexpected(names.error());
    std::vector<BackupInfo> infos;
    for (const auto& name : *names) {
        auto count = count_items(dir_ / name);
        if (!count) return std::unexpected(AppError::backup(name + ": " + count.error().display()));
        const Instant at = *time_of(name);
        infos.push_back({name, format_rfc3339_utc(at.seconds, at.nanos), *count});
    }
    return infos;
}

Status Backups::prune() const {
    auto names = names_newest_first();
    if (!names) return std::unexpected(names.error());
    for (std::size_t i = kBackupsKept; i < names->size(); ++i) {
        std::error_code ec;
        if (!fs::remove(dir_ / (*names)[i], ec) && ec) return std::unexpected(io_error("无法删除旧备份", ec));
    }
    return {};
}

Result<bool> Backups::due(Clock::time_point now) const {
    auto names = names_newest_first();
    if (!names) return std::unexpected(names.error());
    if (names->empty()) return true;
    const Instant newest = *time_of(names->front());
    const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return now_s - newest.seconds > 24 * 60 * 60;
}

Result<fs::path> Backups::path_of(const std::string& name) const {
    std::error_code ec;
    if (!time_of(name) || !fs::is_regular_file(dir_ / name, ec))
        return std::unexpected(AppError::backup("没有这个备份: " + name));
    return dir_ / name;
}

Status Backups::remove_all() const {
    std::error_code ec;
    if (!fs::exists(dir_, ec)) return {};
    fs::remove_all(dir_, ec);
    if (ec) return std::unexpected(io_error("无法删除备份", ec));
    return {};
}

}  // namespace stowage

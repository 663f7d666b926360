/*
 * Keeps numbered database snapshots in one folder: names carry a sequence number and, when the
 * clock allows, a UTC stamp, and parse_name is the single gate for which entries count.
 * entries_newest_first lists parsed entries by sequence, then time, then name, and create, list,
 * newest, prune and due all build on that order. create writes through a temporary .partial name
 * and renames it, and remove_partials clears leftovers. take_for_wipe, return_from_wipe,
 * remove_taken and settle_interrupted_wipe move the whole folder aside during a wipe, so it can be
 * put back if data remains or deleted once the rows are gone.
 */
#include "core/files/backups.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "core/db/database.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".db";
constexpr std::string_view kPartialMark = ".partial";
constexpr const char* kWipeProbe = ".wipe-probe";
// Eight date digits, T, six time digits, a dot, three millisecond digits and Z.
constexpr std::size_t kStampLength = 20;    // 20261215T195056.123Z
// Eighteen decimal digits stay below 2^63, so from_chars into uint64 cannot overflow and the next
// sequence still fits.
constexpr std::size_t kMaxSequenceDigits = 18;  // fits an int64 with room to count on

// What a snapshot's name says. Names from before the numbers have sequence 0.
struct SnapshotName {
    std::uint64_t sequence = 0;
    std::optional<Instant> taken;
};

// Only the separators' positions are checked here; the digits and their ranges are left to
// parse_rfc3339 on the rebuilt text.
std::optional<Instant> time_of_stamp(std::string_view d) {
    if (d.size() != kStampLength || d[8] != 'T' || d[15] != '.' || d[19] != 'Z') return std::nullopt;
    // Rebuilds the compact stamp as RFC 3339 by adding the dashes and colons; the fraction and Z
    // are copied as they are.
    const std::string text = std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" +
                             std::string(d.substr(6, 2)) + "T" + std::string(d.substr(9, 2)) + ":" +
                             std::string(d.substr(11, 2)) + ":" + std::string(d.substr(13, 2)) +
                             std::string(d.substr(15));
    return parse_rfc3339(text);
}

// Three shapes are accepted: a bare stamp, digits alone, and digits, a dash and a stamp, all
// ending in .db. A .partial file ends differently and so never parses.
std::optional<SnapshotName> parse_name(std::string_view name) {
    if (!name.ends_with(kSuffix)) return std::nullopt;
    name.remove_suffix(kSuffix.size());
    // A stem that is wholly a stamp is a name without a sequence number and gets sequence 0.
    if (auto taken = time_of_stamp(name)) return SnapshotName{0, taken};

    const auto dash = name.find('-');
    const std::string_view digits = name.substr(0, dash);
    if (digits.empty() || digits.size() > kMaxSequenceDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    SnapshotName parsed;
    std::from_chars(digits.data(), digits.data() + digits.size(), parsed.sequence);
    // Zero is refused in numbered form, so sequence 0 always means a stamp-only name.
    if (parsed.sequence == 0) return std::nullopt;
    // Digits alone give a sequence with no time, the form name_for writes when no stamp can be
    // made.
    if (dash == std::string_view::npos) return parsed;
    parsed.taken = time_of_stamp(name.substr(dash + 1));
    // Text after the dash must be a complete stamp; anything else rejects the whole name.
    if (!parsed.taken) return std::nullopt;
    return parsed;
}

// The time as a name can hold it: none before 1970 or past 9999.
std::optional<std::string> stamp_of(Backups::Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    if (ms < 0) return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // The year field is four digits wide in a name, so a later year is not written.
    if (!gmtime_r(&seconds, &tm) || tm.tm_year + 1900 > 9999) return std::nullopt;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return std::string(buf);
}

std::string name_for(std::uint64_t sequence, Backups::Clock::time_point t) {
    char number[24];
    // Zero-padded to at least six digits: sequence 7 becomes 000007, and 1234567 keeps all seven.
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(sequence));
    const auto stamp = stamp_of(t);
    // Without a stamp the name is just the number, such as 000007.db, which parse_name still
    // accepts.
    return std::string(number) + (stamp ? "-" + *stamp : "") + std::string(kSuffix);
}

AppError io_error(const std::string& what, const std::error_code& ec) {
    return AppError::backup(what + ": " + ec.message());
}

// How many items a snapshot holds, or why it cannot be read (SQLite finds a
// file cut short). The caller has seen a regular file; SQLite is still told
// not to follow a link put there since.
std::expected<std::int64_t, std::string> read_item_count(const fs::path& file) {
    std::error_code ec;
    // A zero-length file is reported with its own message before SQLite sees it.
    const auto size = fs::file_size(file, ec);
    if (ec) return std::unexpected("无法读取: " + ec.message());
    if (size == 0) return std::unexpected(std::string("文件为空"));
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    // The handle is wrapped before the open result is checked, so a handle from a failed open is
    // handed over as well.
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected("无法读取: " + sql::error_of(raw).detail());
    auto count = sql::scalar<std::int64_t>(raw, "SELECT count(*) FROM items");
    if (!count) return std::unexpected("无法读取: " + count.error().detail());
    return *count;
}

}  // namespace

// A parsed directory entry; inspect turns it into the BackupInfo the page lists.
struct Backups::Entry {
    std::string name;
    SnapshotName parsed;
    fs::file_type type;  // of the entry itself, links not followed

    bool is_regular() const { return type == fs::file_type::regular; }

    // Name and creation time come from the name alone; a non-regular entry is never opened, and a
    // read failure is recorded in error instead of failing the call, so a broken snapshot still
    // appears in a listing.
    BackupInfo inspect(const fs::path& dir) const {
        BackupInfo info{name, std::nullopt, std::nullopt, std::nullopt};
        if (parsed.taken) info.created_at = format_rfc3339_utc(parsed.taken->seconds, parsed.taken->nanos);
        if (!is_regular()) {
            info.error = type == fs::file_type::symlink ? "是符号链接，未读取" : "不是普通文件，未读取";
            return info;
        }
        auto count = read_item_count(dir / name);
        if (count) info.item_count = *count;
        else info.error = std::move(count.error());
        return info;
    }
};

// Absent fields are written as JSON null, so every object has all four keys.
void write_json(JsonWriter& w, const BackupInfo& info) {
    w.begin_object();
    w.member("name", info.name);
    w.key("created_at");
    if (info.created_at) w.string(*info.created_at);
    else w.null();
    w.key("item_count");
    if (info.item_count) w.integer(*info.item_count);
    else w.null();
    w.key("error");
    if (info.error) w.string(*info.error);
    else w.null();
    w.end_object();
}

Result<std::vector<Backups::Entry>> Backups::entries_newest_first() const {
    std::vector<Entry> entries;
    std::error_code ec;
    // A folder that does not exist yet is an empty list, not an error.
    if (!fs::exists(dir_, ec)) return entries;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        const auto parsed = parse_name(name);
        // Entries whose names do not parse are skipped, so stray files never count as snapshots.
        if (!parsed) continue;
        std::error_code type_ec;
        const auto type = it->symlink_status(type_ec).type();
        // An entry whose type cannot be read is kept with type unknown, so it is listed but never
        // opened or counted by prune.
        entries.push_back({std::move(name), *parsed, type_ec ? fs::file_type::unknown : type});
    }
    if (ec) return std::unexpected(io_error("无法读取备份目录", ec));
    // Descending order: higher sequence first, so stamp-only names (sequence 0) come after all
    // numbered ones; at equal sequence a missing time sorts last.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.parsed.sequence, a.parsed.taken, a.name) > std::tie(b.parsed.sequence, b.parsed.taken, b.name);
    });
    return entries;
}

Result<BackupInfo> Backups::create(const Database& db, Clock::time_point now) const {
    ::mkdir(dir_.c_str(), 0700);
    auto entries = entries_newest_first();
    if (!entries) return std::unexpected(entries.error());
    // front holds the highest sequence, so with 000003 and 000002 present the new one is 4; an
    // empty or stamp-only folder gives 1.
    const std::uint64_t sequence = entries->empty() ? 1 : entries->front().parsed.sequence + 1;
    const std::string name = name_for(sequence, now);

    // Written under a temporary name and renamed, so a listed snapshot is always whole.
    const fs::path partial = dir_ / (name + std::string(kPartialMark));
    std::error_code ec;
    // Removes a partial file of the same name left by an earlier attempt that was cut off.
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
    // The name is parsed again so the entry and its BackupInfo are built the same way as a listed
    // one.
    const auto parsed = parse_name(name);
    if (!parsed) return std::unexpected(AppError::backup("无法为备份命名: " + name));
    const Entry made{name, *parsed, fs::file_type::regular};
    BackupInfo info = made.inspect(dir_);
    // The new file is opened and counted; a snapshot that cannot be read back is reported as a
    // failed backup.
    if (info.error) return std::unexpected(AppError::backup(name + ": " + *info.error));
    return info;
}

Result<std::vector<BackupInfo>> Backups::list() const {
    auto entries = entries_newest_first();
    if (!entries) return std::unexpected(entries.error());
    std::vector<BackupInfo> infos;
    // Every parsed entry appears, including unreadable ones with their error set.
    for (const Entry& entry : *entries) infos.push_back(entry.inspect(dir_));
    return infos;
}

// Skips unreadable snapshots and returns the newest one that reads; a folder error counts as none.
std::optional<BackupInfo> Backups::newest() const {
    auto entries = entries_newest_first();
    if (!entries) return std::nullopt;
    for (const Entry& entry : *entries) {
        if (BackupInfo info = entry.inspect(dir_); !info.error) return info;
    }
    return std::nullopt;
}

Status Backups::prune() const {
    auto entries = entries_newest_first();
    if (!entries) return std::unexpected(entries.error());
    std::size_t kept = 0;
    for (const Entry& entry : *entries) {
        // Only regular files count toward kBackupsKept; links and other entries are neither
        // counted nor removed. The newest kBackupsKept regular files are kept.
        if (!entry.is_regular() || ++kept <= kBackupsKept) continue;
        std::error_code ec;
        // A file already gone returns false without an error and is not a failure.
        if (!fs::remove(dir_ / entry.name, ec) && ec) return std::unexpected(io_error("无法删除旧备份", ec));
    }
    return {};
}

bool Backups::due(Clock::time_point now) const {
    const auto newest_backup = newest();
    // With no readable snapshot a backup is always due.
    if (!newest_backup) return true;
    // Only names that parse are listed, so this fails only if that changes.
    const auto parsed = parse_name(newest_backup->name);
    if (!parsed) return true;
    const auto& taken = parsed->taken;
    // Taken while the clock could not be written: due once it can be again.
    if (!taken) return stamp_of(now).has_value();
    const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Due when the clock is behind the snapshot's time, or when more than 86400 seconds have
    // passed: taken at t, it is not due at t+86400 but is at t+86401.
    return now_s < taken->seconds || now_s - taken->seconds > std::chrono::seconds(std::chrono::days(1)).count();
}

Result<fs::path> Backups::path_of(const std::string& name) const {
    std::error_code ec;
    // The name must parse as a snapshot and the entry itself, not followed through a link, must be
    // a regular file.
    if (!parse_name(name) || !fs::is_regular_file(fs::symlink_status(dir_ / name, ec)))
        return std::unexpected(AppError::backup("没有这个备份: " + name));
    return dir_ / name;
}

void Backups::remove_partials() const {
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type_ec;
        // Any regular entry whose name contains the partial mark is removed; links and folders are
        // left.
        if (name.find(kPartialMark) == std::string::npos || it->symlink_status(type_ec).type() != fs::file_type::regular)
            continue;
        fs::remove(it->path(), type_ec);
    }
}

// Moves the whole folder aside before any data is deleted, so a folder that cannot be moved stops
// the wipe with nothing lost. A missing folder needs nothing.
Status Backups::take_for_wipe() const {
    std::error_code ec;
    const fs::path taken = taken_dir();
    if (!fs::exists(fs::symlink_status(dir_, ec))) return {};
    fs::rename(dir_, taken, ec);
    if (ec) return std::unexpected(AppError::backup("无法删除备份（" + dir_.string() + "）: " + ec.message() + "；没有删除任何数据"));
    // A folder that lets itself be renamed may still refuse to give up its files.
    const fs::path probe = taken / kWipeProbe;
    ::unlink(probe.c_str());  // left by a wipe cut off here before
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // errno is saved before close, which could change it.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    // Creating and unlinking a probe file proves files inside can be removed; if not, the folder
    // is moved back and the wipe is refused.
    if (fd < 0 || ::unlink(probe.c_str()) != 0) {
        const std::string why = std::error_code(fd < 0 ? saved : errno, std::generic_category()).message();
        (void)return_from_wipe();
        return std::unexpected(AppError::backup("无法删除备份（" + dir_.string() + "）: " + why + "；没有删除任何数据"));
    }
    return {};
}

// Puts a moved-aside folder back; with nothing moved aside it succeeds at once.
Status Backups::return_from_wipe() const {
    std::error_code ec;
    const fs::path taken = taken_dir();
    if (!fs::exists(fs::symlink_status(taken, ec))) return {};
    fs::rename(taken, dir_, ec);
    if (ec) return std::unexpected(io_error("无法放回备份", ec));
    // Clears a probe left by a take_for_wipe cut off before unlinking it.
    fs::remove(dir_ / kWipeProbe, ec);
    return {};
}

Status Backups::remove_taken(const std::function<void()>& removed) const {
    std::error_code ec;
    const fs::path taken = taken_dir();
    if (!fs::exists(fs::symlink_status(taken, ec))) return {};
    std::vector<fs::path> files;
    // The entries are collected first, so none are removed while the directory is still being
    // iterated.
    for (fs::directory_iterator it(taken, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    for (const auto& file : files) {
        // Stops at the first entry that cannot be removed; removed is called once per entry
        // deleted.
        if (fs::remove_all(file, ec); ec) break;
        if (removed) removed();
    }
    // The emptied folder itself is removed only when every entry went.
    if (!ec) fs::remove(taken, ec);
    if (ec) return std::unexpected(AppError::backup("所有数据已清除，但备份未能全部删除（" + taken.string() + "）: " + ec.message()));
    return {};
}

// Decides from whether data rows are left: with rows left and no folder in place, the moved-aside
// one goes back; with no rows, it is deleted; with rows left and a folder already in place, both
// are left as they are.
void Backups::settle_interrupted_wipe(bool rows_remain) const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(taken_dir(), ec))) return;
    if (rows_remain && !fs::exists(fs::symlink_status(dir_, ec))) (void)return_from_wipe();
    else if (!rows_remain) (void)remove_taken();
}

}  // namespace stowage

#pragma once
// What every front end does before serving calls: find the data directory and
// open the state on it. Kept here so the window, the driver and the devserver
// start up identically.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace stowage {

struct AppState;

inline constexpr const char* kAppId = "app.cubbyhold.Cubbyhold";
inline constexpr const char* kDatabaseFileName = "stowage.db";

// $<variable>/<app id> when the variable holds an absolute path, else
// <home>/<fallback>/<app id>; home is $HOME when it is an absolute path, else
// the password database entry of the real user. Error: the cause.
std::expected<std::filesystem::path, std::string> xdg_app_dir(const char* variable, const char* fallback);

// xdg_app_dir("XDG_DATA_HOME", ".local/share").
// Error: "无法获取应用数据目录: <cause>".
std::expected<std::filesystem::path, std::string> app_data_dir();

// Creates `dir` (and its parents, mode 0700; failure surfaces as an open
// failure), takes the directory's lock (DataDirLock), opens <dir>/stowage.db
// and returns a locked state that holds the directory lock. A file that is
// damaged beyond opening, with a backup that reads, gives a state without a
// database (AppState::unopened says why) in which a backup can be restored.
// Error: "数据库初始化失败: <cause>", naming the newest backup when there is one.
std::expected<std::unique_ptr<AppState>, std::string> open_state(const std::filesystem::path& dir);

}  // namespace stowage

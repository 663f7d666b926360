/*
 * Checks start-up in two parts. First, open_state creates the data folder and its database and
 * begins locked, and it reports an error when the folder cannot be made. Second, app_data_dir
 * picks its folder from XDG_DATA_HOME, then HOME, then the password database, using each only when
 * it holds an absolute path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using testing::TempDir;

TEST(OpenState, CreatesPrivateDirectoriesAndStartsLocked) {
    TempDir dir;
    const auto data = dir.path() / "a" / "b";
    auto state = open_state(data);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(std::filesystem::exists(data / "stowage.db"));
    struct stat st{};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    // Only the permission bits are compared: 0700 gives the owner alone any access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE((*state)->lock_state.is_unlocked());
}

TEST(OpenState, BlockedDirectoryReportsInitialisationFailure) {
    TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // A regular file sits where a parent folder has to be created, so creating the folder fails.
    auto state = open_state(dir.path() / "file" / "sub");
    ASSERT_FALSE(state);
    EXPECT_TRUE(state.error().starts_with("数据库初始化失败: ")) << state.error();
}

TEST(AppDataDir, FollowsXdgThenHomeThenPasswordDatabase) {
    const char* saved_home = std::getenv("HOME");
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    // Copies are taken because the setenv calls below may invalidate the pointers getenv returned.
    // The variables are restored at the end so that later tests see the environment they started
    // with.
    const std::string home_copy = saved_home ? saved_home : "", xdg_copy = saved_xdg ? saved_xdg : "";

    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(app_data_dir().value(), std::filesystem::path("/xdg/app.cubbyhold.Cubbyhold"));
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(app_data_dir().value(), std::filesystem::path("/home/someone/.local/share/app.cubbyhold.Cubbyhold"));
    unsetenv("XDG_DATA_HOME");
    // Empty or relative counts as unset, never the current directory.
    for (const char* unusable : {"", "relative/home"}) {
        setenv("HOME", unusable, 1);
        auto from_passwd = app_data_dir();
        ASSERT_TRUE(from_passwd);
        EXPECT_TRUE(from_passwd->is_absolute()) << *from_passwd;
        EXPECT_NE(from_passwd->string().rfind("/.local/share/app.cubbyhold.Cubbyhold"), std::string::npos);
    }

    if (saved_home) setenv("HOME", home_copy.c_str(), 1); else unsetenv("HOME");
    // XDG_DATA_HOME was already unset above, so it only needs putting back when it was set before
    // the test.
    if (saved_xdg) setenv("XDG_DATA_HOME", xdg_copy.c_str(), 1);
}

}  // namespace
}  // namespace stowage

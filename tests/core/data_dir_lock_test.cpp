// One process per data directory: the second opener is refused before it
// touches anything, and a killed holder never leaves the directory blocked.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using testing::TempDir;

std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as bytes, so the comparisons below catch any change at all to the
    // database file.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DataDirLock, SecondOpenIsRefusedUntilTheFirstIsGone) {
    TempDir dir;
    const auto data = dir.path() / "data";
    auto first = open_state(data);
    ASSERT_TRUE(first) << first.error();
    // The snapshot shows that the refused second open writes nothing to the database file.
    const std::string db_before = bytes_of(data / "stowage.db");

    auto second = open_state(data);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "数据库初始化失败: 数据目录 " + data.string() + " 正被另一个正在运行的 Cubbyhold 使用");
    EXPECT_EQ(bytes_of(data / "stowage.db"), db_before);
    // Another directory is no business of this lock.
    EXPECT_TRUE(open_state(dir.path() / "other"));

    // Dropping the first state releases the lock, and the same directory opens again.
    first->reset();
    EXPECT_TRUE(open_state(data));
}

TEST(DataDirLock, AHolderKilledMidRunDoesNotBlock) {
    TempDir dir;
    const auto data = dir.path() / "data";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The holder runs in a separate process so it can be killed with SIGKILL, which gives it no
    // chance to clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = open_state(data);
        const char byte = held ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        // The child stays alive holding the lock until the parent kills it; it never returns into
        // the test runner.
        for (;;) ::pause();
    }
    char byte = 0;
    // Blocks until the child has tried to open, so the refusal below is measured against a lock
    // that is really held.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(open_state(data)) << "held by the running child";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(std::filesystem::exists(data / "stowage.lock")) << "the file stays; the lock does not";
    auto after = open_state(data);
    // The lock goes away with the process, even though the lock file is still on disk.
    EXPECT_TRUE(after) << after.error();
}

}  // namespace
}  // namespace stowage

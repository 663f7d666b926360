// The file handling under the window's save dialog.

#include "shell/gtk/downloads.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace stowage::shell {
namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "stowage-downloads-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs a writable buffer; tmpl.data() gives
        // one, and the returned name becomes the folder every test works in.
        path = mkdtemp(tmpl.data());
    }
    // Removes the folder and everything left inside it, including any temporary file a failing
    // test leaves behind.
    ~Folder() { fs::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before tests compare
        // them with an exact list.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path path;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary ofstream truncates the file and writes it in binary mode, so the bytes read back
// match `text` exactly.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(Downloads, AFinishedFileReplacesTheTargetWhole) {
    Folder folder;
    const fs::path target = folder.path / "items_export.json";
    // The old text is longer than the new one, so the test would see any old tail left after the
    // new text instead of a whole replacement.
    write(target, "old contents that are longer than the new ones");

    auto temp = make_temp_beside(target);
    ASSERT_TRUE(temp) << temp.error();
    EXPECT_EQ(temp->parent_path(), folder.path);  // same file system, so the rename is atomic
    EXPECT_TRUE(temp->filename().string().starts_with(".items_export.json."));
    EXPECT_EQ(read(*temp), "");
    EXPECT_EQ(read(target), "old contents that are longer than the new ones");  // untouched while downloading

    write(*temp, "{\n  \"items\": []\n}");
    ASSERT_TRUE(move_into_place(*temp, target));
    EXPECT_EQ(read(target), "{\n  \"items\": []\n}");
    // The target as the only entry shows that the temporary file was renamed away and not left
    // beside it.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"items_export.json"});
}

TEST(Downloads, AFailedMoveLeavesTheTargetAndNoTemporaryFile) {
    Folder folder;
    const fs::path target = folder.path / "taken";
    fs::create_directory(target);
    fs::create_directory(target / "inside");  // a non-empty folder cannot be replaced by a file
    auto temp = make_temp_beside(target);
    ASSERT_TRUE(temp);
    write(*temp, "data");

    auto moved = move_into_place(*temp, target);
    ASSERT_FALSE(moved);
    // The error is the system's message text, compared word for word.
    EXPECT_EQ(moved.error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // Only the folder itself remains, so a failed move also removes the temporary file.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"taken"});
}

TEST(Downloads, NoTemporaryFileInAMissingFolder) {
    Folder folder;
    // The parent folder "gone" does not exist, so no temporary file can be created beside the
    // target.
    auto temp = make_temp_beside(folder.path / "gone" / "items_export.json");
    ASSERT_FALSE(temp);
    EXPECT_EQ(temp.error(), "No such file or directory");
}

}  // namespace
}  // namespace stowage::shell

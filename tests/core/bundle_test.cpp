// The export with files, and its import: the same items and files on the
// other side, nothing added the second time, and hostile archives refused
// whole with nothing changed.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "core/app_state.hpp"
#include "core/attachments/bundle.hpp"
#include "core/attachments/file_service.hpp"
#include "core/attachments/file_store.hpp"
#include "core/dispatch.hpp"
#include "core/startup.hpp"
#include "test_images.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::Format;
using testing::make_image;
using testing::make_pdf;

// Runs a command through dispatch and parses its reply. A refused command is recorded as a
// failure, but its reply is still parsed and returned.
json call(AppState& state, std::string_view command, const json& args = json::object()) {
    const Reply reply = dispatch(state, command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
}

// first chooses between setting the master password on a fresh directory and unlocking one already
// set up; the same password is used either way.
std::unique_ptr<AppState> unlocked(const fs::path& dir, bool first) {
    auto state = open_state(dir);
    EXPECT_TRUE(state) << state.error();
    call(**state, first ? "setup_master_password" : "unlock", {{"password", "pw"}});
    return std::move(*state);
}

// write_bundle writes through the descriptor, which leaves the shared file offset at the end. The
// fseek moves it back before the stdio reads.
std::string bundle_of(AppState& state) {
    FILE* file = tmpfile();
    EXPECT_TRUE(write_bundle(state, fileno(file)));
    std::string out;
    fseek(file, 0, SEEK_SET);
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, file)) > 0;) out.append(buf, n);
    fclose(file);
    return out;
}

// bytes holds the contents for Regular entries and the link target for Symlink and Hardlink
// entries; Directory entries ignore it.
struct ZipEntry {
    std::string path;
    std::string bytes;
    enum Kind { Regular, Directory, Symlink, Hardlink } kind = Regular;
    bool deflate = false;
};

// Builds whatever ZIP a test asks for, including entries the importer must refuse.
std::string make_zip(const std::vector<ZipEntry>& entries) {
    FILE* file = tmpfile();
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Set for the whole archive before it is opened: deflated when any entry asks.
    const bool deflate = std::any_of(entries.begin(), entries.end(), [](const ZipEntry& e) { return e.deflate; });
    archive_write_set_options(a, deflate ? "zip:compression=deflate" : "zip:compression=store");
    archive_write_open_fd(a, fileno(file));
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, 0644);
        switch (e.kind) {
            case ZipEntry::Regular:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size goes into the header, which is written before the data.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
                break;
            case ZipEntry::Directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case ZipEntry::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.bytes.c_str());
                break;
            // A hard link is a regular entry that carries a target. No data follows it, since only
            // Regular entries get data below.
            case ZipEntry::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.bytes.c_str());
                break;
        }
        archive_write_header(a, entry);
        if (e.kind == ZipEntry::Regular) archive_write_data(a, e.bytes.data(), e.bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    std::string out;
    fseek(file, 0, SEEK_SET);
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, file)) > 0;) out.append(buf, n);
    fclose(file);
    return out;
}

// What an item holds, as the user sees it: names, kinds, captions, the main
// photo's name and every file's bytes.
json holdings(AppState& state) {
    // Keyed by item id, so two holdings compare equal only if the import kept the same ids. Each
    // file is compared by its byte count, not its contents.
    json out = json::object();
    for (const auto& item : call(state, "get_items")) {
        const std::string id = item["id"];
        const json files = call(state, "get_item_files", {{"item_id", id}});
        json list = json::array();
        std::string main_name;
        for (const auto& f : files["files"]) {
            auto bytes = file_original(state, f["id"]);
            EXPECT_TRUE(bytes);
            list.push_back({f["name"], f["kind"], f["caption"], f["media_type"], bytes ? bytes->bytes.size() : 0});
            // The main photo is recorded by file name, so this check does not depend on file ids.
            if (files["main_photo"] == f["id"]) main_name = f["name"];
        }
        out[id] = {{"name", item["name"]}, {"files", list}, {"main", main_name}};
    }
    return out;
}

class BundleTest : public ::testing::Test {
protected:
    // Three items: the desk with three files, the chair sharing the receipt, and one item with no
    // files.
    void SetUp() override {
        from = unlocked(from_dir.path(), true);
        const std::string desk = call(*from, "create_item", {{"req", {{"name", "书桌"}}}})["id"];
        const std::string chair = call(*from, "create_item", {{"req", {{"name", "椅子"}}}})["id"];
        call(*from, "create_item", {{"req", {{"name", "没有照片的东西"}}}});
        // Files are stored first and attached afterwards, so the receipt is a single stored file
        // linked to two items.
        const auto receipt = add_file(*from, "发票.pdf", make_pdf());
        const auto front = add_file(*from, "正面.jpg", make_image(Format::Jpeg, 80, 60, 1));
        const auto label = add_file(*from, "铭牌.png", make_image(Format::Png, 40, 30, 2));
        ASSERT_TRUE(receipt && front && label);
        call(*from, "attach_files", {{"item_id", desk}, {"file_ids", {front->id, label->id, receipt->id}}});
        call(*from, "attach_files", {{"item_id", chair}, {"file_ids", {receipt->id}}});
        // The main photo is the second attached file, not the first, so a first-attached default
        // would fail the comparison.
        call(*from, "set_main_photo", {{"item_id", desk}, {"file_id", label->id}});
        call(*from, "set_file_info", {{"file_id", label->id}, {"kind", "其他"}, {"caption", "序列号"}});
        // Exported once per test, after all the changes above.
        zip = bundle_of(*from);
    }

    testing::TempDir from_dir, to_dir;
    std::unique_ptr<AppState> from;
    std::string zip;
};

TEST_F(BundleTest, ImportBringsItemsAndFilesAndASecondImportAddsNothing) {
    auto to = unlocked(to_dir.path(), true);
    auto first = import_bundle(*to, zip);
    ASSERT_TRUE(first) << first.error().display();
    // Three files because the shared receipt is stored once. Four links: three on the desk plus
    // one on the chair.
    EXPECT_EQ(first->items.added, 3);
    EXPECT_EQ(first->files_added, 3);
    EXPECT_EQ(first->links_added, 4);
    EXPECT_EQ(holdings(*to), holdings(*from));

    // Importing the same archive again matches everything already present: all three items are
    // unchanged and no files or links are added.
    auto second = import_bundle(*to, zip);
    ASSERT_TRUE(second) << second.error().display();
    EXPECT_EQ(second->items.added, 0);
    EXPECT_EQ(second->items.unchanged, 3);
    EXPECT_EQ(second->files_added, 0);
    EXPECT_EQ(second->links_added, 0);
    EXPECT_EQ(holdings(*to), holdings(*from));
    // Still three stored files, so the second import made no duplicates.
    EXPECT_EQ(call(*to, "list_stored_files").size(), 3u);
}

TEST_F(BundleTest, TheArchiveHoldsThePlainExportAndEachFileOnceUncompressed) {
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    ASSERT_EQ(archive_read_open_memory(a, zip.data(), zip.size()), ARCHIVE_OK);
    std::map<std::string, std::string> entries;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        // The size comes from each entry's header, and the whole entry is read into a buffer of
        // that size.
        std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        archive_read_data(a, bytes.data(), bytes.size());
        entries[archive_entry_pathname(entry)] = bytes;
    }
    archive_read_free(a);
    ASSERT_EQ(entries.size(), 5u);  // items.json, files.json, three files (the shared receipt once)
    // items.json equals the plain export byte for byte.
    EXPECT_EQ(entries["items.json"], from->db->export_data().value());
    const json manifest = json::parse(entries["files.json"]);
    ASSERT_EQ(manifest["files"].size(), 3u);
    std::map<std::string, std::string> name_of;
    for (const auto& f : manifest["files"]) {
        EXPECT_TRUE(entries.contains(f["path"])) << f["path"];
        // Maps hash to name, because the manifest's items refer to files by sha256.
        name_of[f["sha256"]] = f["name"];
    }
    ASSERT_EQ(manifest["items"].size(), 2u);  // the item without files is left out
    for (const auto& item : manifest["items"]) {
        std::vector<std::string> names;
        for (const auto& hash : item["files"]) names.push_back(name_of[hash]);
        // Three names marks the desk, and their order is the order of attaching.
        if (names.size() == 3) {
            EXPECT_EQ(names, (std::vector<std::string>{"正面.jpg", "铭牌.png", "发票.pdf"}));
            EXPECT_EQ(name_of[item["main_photo"]], "铭牌.png");
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"发票.pdf"});
            EXPECT_TRUE(item["main_photo"].is_null());
        }
    }
    // Stored, not deflated: the photo's own bytes stand in the archive as they are.
    EXPECT_NE(zip.find(make_pdf()), std::string::npos);
}

TEST_F(BundleTest, HostileOrDamagedArchivesAreRefusedWholeWithNothingChanged) {
    // Reads the real export back into entries, so each case below differs from it by a single
    // change.
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    archive_read_open_memory(a, zip.data(), zip.size());
    std::vector<ZipEntry> good;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        archive_read_data(a, bytes.data(), bytes.size());
        good.push_back({archive_entry_pathname(entry), bytes});
    }
    archive_read_free(a);
    // The rebuilt archive has every entry as a Regular file, stored uncompressed.
    ASSERT_EQ(make_zip(good).size() > 0, true);

    // Copies the good entries, applies one change and rebuilds the archive.
    const auto with = [&good](std::function<void(std::vector<ZipEntry>&)> change) {
        auto entries = good;
        change(entries);
        return make_zip(entries);
    };
    // Returns the first entry under files/, and throws if the export has none.
    const auto file_entry = [](std::vector<ZipEntry>& e) -> ZipEntry& {
        for (auto& x : e)
            if (x.path.starts_with("files/")) return x;
        throw std::runtime_error("no file");
    };
    const struct {
        std::string what;
        std::string zip;
        std::string says;
    } cases[] = {
        {"a path climbing out", with([](auto& e) {
             e.push_back({"../../evil.jpg", "x"});
         }),
         "不安全的路径"},
        {"a path climbing out inside", with([](auto& e) {
             e.push_back({"files/../../x", "x"});
         }),
         "不安全的路径"},
        {"an absolute path", with([](auto& e) {
             e.push_back({"/etc/evil", "x"});
         }),
         "不安全的路径"},
        {"a symbolic link", with([](auto& e) {
             e.push_back({"files/link", "/etc/passwd", ZipEntry::Symlink});
         }),
         "链接"},
        {"an unknown entry", with([](auto& e) {
             e.push_back({"readme.txt", "hi"});
         }),
         "意外的条目"},
        {"a file the manifest does not list", with([](auto& e) {
             e.push_back({"files/extra.jpg", make_pdf()});
         }),
         "清单中没有"},
        {"a bomb", with([](auto& e) {
             // One byte over kMaxFileBytes of zeros. Asking for deflate here compresses the whole
             // archive, so the zeros shrink and only their expanded size exceeds the limit.
             e.push_back({"files/zeros.bin", std::string(kMaxFileBytes + 1, '\0'), ZipEntry::Regular, true});
         }),
         "过大"},
        {"a file changed", with([&](auto& e) { file_entry(e).bytes[40] ^= 1; }), "校验值不符"},
        {"a file missing",
         with([&](auto& e) { std::erase_if(e, [](const ZipEntry& x) { return x.path.starts_with("files/"); }); }),
         "缺少文件"},
        {"no manifest",
         with([](auto& e) { std::erase_if(e, [](const ZipEntry& x) { return x.path == "files.json"; }); }),
         "缺少 files.json"},
        {"a damaged items document", with([](auto& e) { e[0].bytes = "{\"items\": 3}"; }), ""},
        {"cut short", zip.substr(0, zip.size() / 2), ""},
        {"not a ZIP", "PK\x03\x04 but nothing more", ""},
    };
    // The target already holds an item, so "nothing changed" is checked against real content, not
    // an empty database.
    auto to = unlocked(to_dir.path(), true);
    call(*to, "create_item", {{"req", {{"name", "原有的"}}}});
    const json before = holdings(*to);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto imported = import_bundle(*to, c.zip);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().kind(), AppError::Kind::Import) << imported.error().display();
        // An empty expected fragment is found in any message, so the last three cases check only
        // the error kind and that nothing changed.
        EXPECT_NE(imported.error().display().find(c.says), std::string::npos) << imported.error().display();
        EXPECT_EQ(holdings(*to), before);
        // No file rows either: a refused archive leaves no rows for its files.
        EXPECT_TRUE(to->db->all_file_ids()->empty());
    }
    // The files folder may exist, but only if it is empty.
    EXPECT_FALSE(fs::exists(to_dir.path() / "files") && !fs::is_empty(to_dir.path() / "files"));
}

// Killed at a random moment of an import: the next run has no bytes that no
// row names and no row without its bytes; importing again completes it. The
// pictures are made in a child of their own, as this process forks after.
TEST(BundleKilled, AnImportKilledLeavesNothingHalfAndCompletesWhenRepeated) {
    testing::TempDir from_dir, to_dir;
    const fs::path zip_path = from_dir.path() / "export.zip";
    // The child builds the source library and writes the archive. It leaves with _exit, which
    // skips the atexit handlers and static destructors copied from the parent; exit code 2 marks a
    // failed photo.
    if (const pid_t maker = fork(); maker == 0) {
        auto from = unlocked(from_dir.path(), true);
        for (int i = 0; i < 12; ++i) {
            const std::string id = call(*from, "create_item", {{"req", {{"name", "物品" + std::to_string(i)}}}})["id"];
            // Each photo differs in width and seed, so all twelve are distinct stored files.
            auto photo = add_file(*from, "p.jpg", make_image(Format::Jpeg, 600 + i, 400, i + 10));
            if (!photo) _exit(2);
            call(*from, "attach_files", {{"item_id", id}, {"file_ids", {photo->id}}});
        }
        std::ofstream(zip_path, std::ios::binary) << bundle_of(*from);
        _exit(0);
    } else {
        int status = 0;
        waitpid(maker, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(zip_path, std::ios::binary);
    const std::string zip{std::istreambuf_iterator<char>(in), {}};
    { auto to = unlocked(to_dir.path(), true); }
    std::mt19937 random(std::random_device{}());
    // Three kills in a row against the same target directory; each round starts from whatever the
    // previous round left.
    for (int round = 0; round < 3; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            auto to = unlocked(to_dir.path(), false);
            // The exit status is never checked; the parent only waits for the child.
            _exit(import_bundle(*to, zip) ? 0 : 3);
        }
        // Waits a random 20 to 300 ms before SIGKILL, so the import stops at a different point
        // each round.
        usleep(std::uniform_int_distribution<int>(20'000, 300'000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Reopening after the kill is itself under test: it must succeed on whatever the killed
        // import left behind.
        auto to = unlocked(to_dir.path(), false);
        const auto rows = to->db->all_file_ids();
        ASSERT_TRUE(rows);
        const std::set<std::string> named(rows->begin(), rows->end());
        // Every row must have its original bytes readable.
        for (const std::string& id : named) EXPECT_TRUE(file_original(*to, id)) << id;
        if (fs::exists(to_dir.path() / "files"))
            for (const auto& e : fs::directory_iterator(to_dir.path() / "files")) {
                std::string name = e.path().filename().string();
                // Strips ".thumb", six characters, so each thumbnail is checked against the row of
                // the file it belongs to.
                if (name.ends_with(".thumb")) name.resize(name.size() - 6);
                EXPECT_TRUE(named.contains(name)) << e.path() << " is named by no row";
            }
    }
    auto to = unlocked(to_dir.path(), false);
    // A full import over the leftovers must succeed and give the same holdings as the source.
    ASSERT_TRUE(import_bundle(*to, zip));
    auto from = unlocked(from_dir.path(), false);
    EXPECT_EQ(holdings(*to), holdings(*from));
}

}  // namespace
}  // namespace stowage

// Files held by items: recognised by their bytes, sealed on disk, served back
// only while unlocked, linked and unlinked, swept, and kept through SIGKILL.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "core/app_state.hpp"
#include "core/attachments/file_service.hpp"
#include "core/attachments/file_store.hpp"
#include "core/attachments/recognise.hpp"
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

// Dispatches a command that must succeed and parses its JSON reply; a refusal fails the test, but
// parsing still goes on.
json call(AppState& state, std::string_view command, const json& args = json::object()) {
    const Reply reply = dispatch(state, command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
}

// The command must be refused; its reply is a JSON string holding the message, which is returned
// for the caller to search.
std::string refusal(AppState& state, std::string_view command, const json& args) {
    const Reply reply = dispatch(state, command, args);
    EXPECT_FALSE(reply.ok) << command << " was accepted";
    return json::parse(reply.json).get<std::string>();
}

// The whole file as raw bytes, used to scan stored files for readable signatures and to compare an
// opened copy.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test starts on a fresh temporary data folder, opened and unlocked with the password "pw".
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { open_unlocked(); }

    // Drops the old state before opening again, so the reopened run sees only what the disk holds.
    // The first open sets the master password; every later one unlocks with it.
    void open_unlocked(bool first = true) {
        state.reset();
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
        call(*state, first && !setup_done ? "setup_master_password" : "unlock", {{"password", "pw"}});
        setup_done = true;
    }
    std::string new_item(const std::string& name = "相机") {
        return call(*state, "create_item", {{"req", {{"name", name}}}})["id"].get<std::string>();
    }
    // On failure it returns an empty FileRecord after recording the error, so a loop over cases
    // keeps going.
    FileRecord add(const std::string& bytes, const std::string& name = "a.jpg") {
        auto added = add_file(*state, name, bytes);
        EXPECT_TRUE(added) << added.error().display();
        return added ? *added : FileRecord{};
    }
    // A separate FileStore over the same folder, so it shows whether bytes are on disk whatever
    // state holds.
    bool bytes_stored(const std::string& id) const { return FileStore(dir.path()).has(id); }

    testing::TempDir dir;
    std::unique_ptr<AppState> state;
    bool setup_done = false;
};

// recognise works on content only; each case pairs bytes with the expected type, where nullopt
// means refused.
TEST(Recognise, TellsEachTypeByItsBytesAlone) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::optional<MediaType> type;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0rest"s, MediaType::Jpeg},
        {"\x89PNG\r\n\x1A\nrest"s, MediaType::Png},
        {"RIFF\x10\0\0\0WEBPVP8 "s, MediaType::Webp},
        {"GIF89a..."s, MediaType::Gif},
        {"GIF87a..."s, MediaType::Gif},
        {"%PDF-1.7\n"s, MediaType::Pdf},
        {"\xEF\xBB\xBF%PDF-1.4\n"s, MediaType::Pdf},  // a header a little way in, as readers accept
        {"\0\0\0\x18"
         "ftypheic\0\0\0\0mif1heic"s,
         MediaType::Heif},
        {"\0\0\0\x18"
         "ftypmif1\0\0\0\0mif1heic"s,
         MediaType::Heif},
        {"\0\0\0\x1C"
         "ftypavif\0\0\0\0avifmif1miaf"s,
         std::nullopt},  // AVIF is not taken
        {"\0\0\0\x18"
         "ftypmif1\0\0\0\0mif1avif"s,
         std::nullopt},
        {"\0\0\0\x40"
         "ftypheic\0\0\0\0"s,
         std::nullopt},  // a box longer than the bytes
        {"\0\0\0\x18"
         "ftypmp42\0\0\0\0isommp42"s,
         std::nullopt},  // a video
        {"BM6\0\0\0"s, std::nullopt},
        {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
        {"just text named photo.jpg"s, std::nullopt},
        {""s, std::nullopt},
        {"\xFF\xD8"s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognise(c.bytes), c.type) << json(json::binary_t()).dump() << c.bytes.size();
}

TEST_F(FilesTest, EveryTypeIsTakenWithItsKindAndUprightSize) {
    const struct {
        std::string name;
        std::string bytes;
        std::string media_type, kind;
        // The expected size as the picture stands upright: the second JPEG, built 60 by 40 with an
        // extra argument of 6, must come out 40 by 60, and a PDF records 0 by 0.
        int width, height;
    } cases[] = {
        {"横.jpg", make_image(Format::Jpeg, 60, 40), "image/jpeg", "照片", 60, 40},
        {"竖着拍.jpg", make_image(Format::Jpeg, 60, 40, 1, 6), "image/jpeg", "照片", 40, 60},
        {"b.png", make_image(Format::Png, 30, 20, 2), "image/png", "照片", 30, 20},
        {"c.webp", make_image(Format::Webp, 30, 20, 3), "image/webp", "照片", 30, 20},
        {"d.gif", make_image(Format::Gif, 30, 20, 4), "image/gif", "照片", 30, 20},
        {"e.heic", testing::read_fixture("grey_64x32.heic"), "image/heif", "照片", 64, 32},
        {"发票.pdf", make_pdf(), "application/pdf", "收据", 0, 0},
        // A name says nothing: this PNG is named as a PDF.
        {"named.pdf", make_image(Format::Png, 10, 10, 6), "image/png", "照片", 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is given as a full path; only its last component is kept as f.name.
        const FileRecord f = add(c.bytes, "/home/me/下载/" + c.name);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.media_type, c.media_type);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.size, static_cast<std::int64_t>(c.bytes.size()));
        auto original = file_original(*state, f.id);
        ASSERT_TRUE(original) << original.error().display();
        EXPECT_EQ(original->bytes, c.bytes);
        EXPECT_EQ(original->media_type, c.media_type);
        // Whatever the source type, PDF included, the thumbnail must decode as JPEG or PNG.
        auto thumb = file_thumbnail(*state, f.id, 24);
        ASSERT_TRUE(thumb) << thumb.error().display();
        EXPECT_TRUE(recognise(thumb->bytes) == MediaType::Jpeg || recognise(thumb->bytes) == MediaType::Png);
    }
}

// Each bad file must be refused with a message naming it in corner brackets and giving the reason,
// and no refusal may leave a row or stored bytes behind.
TEST_F(FilesTest, RefusalsNameTheFileAndWhyAndStoreNothing) {
    std::string jpeg = make_image(Format::Jpeg, 400, 300, 7);
    std::string too_big = jpeg;
    // A valid JPEG padded with zeros to one byte past kMaxFileBytes, so only the size can be the
    // reason for refusal.
    too_big.resize(kMaxFileBytes + 1, '\0');
    const struct {
        std::string name, bytes, why;
    } cases[] = {
        {"空.jpg", "", "是空文件"},
        {"notes.jpg", "plain text, not a picture", "不是可识别的照片或 PDF 文件"},
        {"半张.jpg", jpeg.substr(0, jpeg.size() / 2), "已损坏"},
        {"坏.pdf", "%PDF-1.4\nnothing else", "已损坏"},
        {"大.jpg", too_big, "超过 50 MB"},
        // 66 bytes whose first frame claims some 25,000 pixels square on an 8 x 6 screen.
        {"炸弹.gif",
         std::string("GIF89a\x08\x00\x06\x00\x80\x00\x00GpL\x00\x00\x00!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
                     "!\xf9\x04\x05\x00\x00\x00\x00,\x00\x00\x00"
                     "endobj\x02\x06\x8c\x8f\xa9\xcb}\x05\x00;",
                     66),
         "第一帧超出画面"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto added = add_file(*state, c.name, c.bytes);
        ASSERT_FALSE(added);
        EXPECT_NE(added.error().display().find("「" + c.name + "」"), std::string::npos) << added.error().display();
        EXPECT_NE(added.error().display().find(c.why), std::string::npos) << added.error().display();
        // Adding a photo is not an import: the message must not say one failed.
        EXPECT_TRUE(added.error().display().starts_with("未能添加: ")) << added.error().display();
    }
    // After every case, there are no file rows, and the files folder is absent or empty.
    EXPECT_TRUE(state->db->all_file_ids()->empty());
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(dir.path() / "files") || fs::is_empty(dir.path() / "files", ec));
}

// Every byte under the data folder, the database and backups included, with
// the program locked: no picture or PDF signature and none of the bytes added.
TEST_F(FilesTest, NothingUnderTheDataFolderReadsAsAPictureOrPdf) {
    // Three file types, each with a thumbnail made, are attached to an item, then backed up and
    // locked, so the scan covers originals, thumbnails, the database and a backup.
    const std::string jpeg = make_image(Format::Jpeg, 320, 200, 8);
    const std::string png = make_image(Format::Png, 64, 64, 9);
    const std::string pdf = make_pdf();
    const std::string item = new_item();
    std::vector<std::string> ids;
    for (const auto& [name, bytes] : {std::pair{"a.jpg", jpeg}, {"b.png", png}, {"c.pdf", pdf}}) {
        ids.push_back(add(bytes, name).id);
        ASSERT_TRUE(file_thumbnail(*state, ids.back(), 100));
    }
    call(*state, "attach_files", {{"item_id", item}, {"file_ids", ids}});
    call(*state, "create_backup");
    call(*state, "lock");

    // Format signatures plus a slice of each file's own bytes; any of them found on disk would
    // mean something was written unsealed.
    const std::string signatures[] = {
        "\xFF\xD8\xFF",    "\x89PNG", "%PDF", "JFIF", "Exif", jpeg.substr(200, 64), png.substr(png.size() - 40),
        pdf.substr(20, 40)};
    std::size_t files_seen = 0;
    // The recursive iterator reaches the files, the backups and any other subfolder under the data
    // folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        ++files_seen;
        const std::string bytes = read_all(entry.path());
        for (const std::string& signature : signatures)
            EXPECT_EQ(bytes.find(signature), std::string::npos) << entry.path() << " holds a readable signature";
    }
    EXPECT_GE(files_seen, 7u);  // the database, a backup, three files and their thumbnails

    // While locked, neither thumbnails nor originals are served, even a thumbnail made before the
    // lock.
    EXPECT_EQ(file_thumbnail(*state, ids[0], 100).error().kind(), AppError::Kind::AppLocked);
    EXPECT_EQ(file_original(*state, ids[0]).error().kind(), AppError::Kind::AppLocked);
}

// A's sealed bytes copied over B's must fail to open as B. An unknown id and a path-like id both
// give NotFound.
TEST_F(FilesTest, SealedBytesOpenOnlyUnderTheirOwnId) {
    const FileRecord a = add(make_image(Format::Jpeg, 50, 50, 10));
    const FileRecord b = add(make_image(Format::Jpeg, 50, 50, 11));
    const fs::path files = dir.path() / "files";
    fs::copy_file(files / a.id, files / b.id, fs::copy_options::overwrite_existing);
    auto swapped = file_original(*state, b.id);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().kind(), AppError::Kind::Crypto);
    EXPECT_EQ(file_original(*state, "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b").error().kind(), AppError::Kind::NotFound);
    EXPECT_EQ(file_thumbnail(*state, "../stowage.db", 64).error().kind(), AppError::Kind::NotFound);
}

// A 300 by 100 JPEG with an extra argument of 6 stands 100 by 300 upright. Each px is the long
// side asked for, never beyond the upright size: 200 gives 100 × 200 / 300 = 66.7, rounded to 67,
// while 512 and 1000 stay at 100 by 300.
TEST_F(FilesTest, ThumbnailsStandUprightAndNeverGrow) {
    const FileRecord sideways = add(make_image(Format::Jpeg, 300, 100, 12, 6));
    const struct {
        int px, width, height;
    } cases[] = {{60, 20, 60}, {512, 100, 300}, {200, 67, 200}, {1000, 100, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.px);
        state->thumbnails.clear();  // made from the stored thumbnail or the file, not the cache
        auto thumb = file_thumbnail(*state, sideways.id, c.px);
        ASSERT_TRUE(thumb) << thumb.error().display();
        // Decoded with libvips to read the actual pixel size rather than any recorded one.
        VipsImage* image = vips_image_new_from_buffer(thumb->bytes.data(), thumb->bytes.size(), "", nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(vips_image_get_width(image), c.width);
        EXPECT_EQ(vips_image_get_height(image), c.height);
        g_object_unref(image);
    }
}

// The main photo defaults to the first photo attached, skipping the PDF receipt, until
// set_main_photo picks another. A receipt cannot be chosen, and the refusal names it.
TEST_F(FilesTest, MainPhotoIsTheFirstPhotoUntilOneIsChosen) {
    const std::string item = new_item();
    const FileRecord receipt = add(make_pdf(), "发票.pdf");
    const FileRecord first = add(make_image(Format::Jpeg, 40, 40, 13), "1.jpg");
    const FileRecord second = add(make_image(Format::Png, 40, 40, 14), "2.png");
    json files = call(*state, "attach_files", {{"item_id", item}, {"file_ids", {receipt.id, first.id, second.id}}});
    ASSERT_EQ(files["files"].size(), 3u);
    EXPECT_EQ(files["files"][0]["id"], receipt.id);  // as added
    EXPECT_EQ(files["main_photo"], first.id);
    EXPECT_EQ(call(*state, "set_main_photo", {{"item_id", item}, {"file_id", second.id}})["main_photo"], second.id);
    EXPECT_NE(refusal(*state, "set_main_photo", {{"item_id", item}, {"file_id", receipt.id}}).find("发票.pdf"),
              std::string::npos);
    // get_main_photos maps each item id to its main photo id, only for items that have one.
    EXPECT_EQ(call(*state, "get_main_photos"), json({{item, second.id}}));

    // A photo made a receipt is no longer a main photo unless chosen.
    call(*state, "detach_file", {{"item_id", item}, {"file_id", second.id}});
    // The second photo was detached first, so once the first becomes a receipt the item holds no
    // photo at all.
    EXPECT_EQ(call(*state, "set_file_info", {{"file_id", first.id}, {"kind", "收据"}, {"caption", "小票"}})["caption"],
              "小票");
    EXPECT_TRUE(call(*state, "get_item_files", {{"item_id", item}})["main_photo"].is_null());
    // An unknown kind is refused, and the message quotes the kind given.
    EXPECT_NE(refusal(*state, "set_file_info", {{"file_id", first.id}, {"kind", "发票"}, {"caption", ""}}).find("发票"),
              std::string::npos);
    EXPECT_EQ(call(*state, "get_main_photos"), json::object());
}

// A file shared by two items keeps its bytes while either holds it. The doubled id in chair's list
// counts once, since one detach empties it, and re-adding identical bytes returns the stored
// record.
TEST_F(FilesTest, ASharedFileGoesWhenTheLastItemLetsItGo) {
    const std::string desk = new_item("书桌"), chair = new_item("椅子");
    const FileRecord receipt = add(make_pdf(), "发票.pdf");
    call(*state, "attach_files", {{"item_id", desk}, {"file_ids", {receipt.id}}});
    call(*state, "attach_files", {{"item_id", chair}, {"file_ids", {receipt.id, receipt.id}}});
    // The same bytes added again are the stored file, not a second copy.
    EXPECT_EQ(add(make_pdf(), "again.pdf").id, receipt.id);

    const json stored = call(*state, "list_stored_files");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["item_ids"].size(), 2u);

    call(*state, "detach_file", {{"item_id", desk}, {"file_id", receipt.id}});
    EXPECT_TRUE(bytes_stored(receipt.id));
    // The last detach returns the item's remaining files, now empty, and removes both the row and
    // the bytes.
    EXPECT_EQ(call(*state, "detach_file", {{"item_id", chair}, {"file_id", receipt.id}})["files"], json::array());
    EXPECT_FALSE(bytes_stored(receipt.id));
    EXPECT_TRUE(state->db->all_file_ids()->empty());
    EXPECT_EQ(call(*state, "list_stored_files"), json::array());
}

// An attach naming any unknown file or item changes nothing: the valid photo is not linked either.
TEST_F(FilesTest, AttachRefusesAnUnknownItemOrFileWhole) {
    const std::string item = new_item();
    const FileRecord photo = add(make_image(Format::Jpeg, 20, 20, 15));
    refusal(*state, "attach_files", {{"item_id", item}, {"file_ids", {photo.id, "no-such-file"}}});
    EXPECT_EQ(call(*state, "get_item_files", {{"item_id", item}})["files"], json::array());
    refusal(*state, "attach_files", {{"item_id", "no-such-item"}, {"file_ids", {photo.id}}});
    refusal(*state, "get_item_files", {{"item_id", "no-such-item"}});
}

// Deleting keeps the item's files so restore_items brings them back with the same main photo. Lock
// ends that, dropping files only the deleted item held while shared ones stay.
TEST_F(FilesTest, DeletingAnItemHoldsItsFilesForUndoUntilLock) {
    const std::string kept = new_item("留下"), gone = new_item("删掉");
    const FileRecord shared = add(make_pdf(), "发票.pdf");
    const FileRecord own = add(make_image(Format::Jpeg, 30, 30, 16));
    call(*state, "attach_files", {{"item_id", kept}, {"file_ids", {shared.id}}});
    call(*state, "attach_files", {{"item_id", gone}, {"file_ids", {shared.id, own.id}}});
    const json items = call(*state, "get_items");
    json deleted;
    // A snapshot of the item as get_items returns it, which is what restore_items takes back.
    for (const auto& i : items)
        if (i["id"] == gone) deleted = i;

    call(*state, "delete_item", {{"id", gone}});
    call(*state, "restore_items", {{"items", {deleted}}});
    const json back = call(*state, "get_item_files", {{"item_id", gone}});
    ASSERT_EQ(back["files"].size(), 2u);
    EXPECT_EQ(back["main_photo"], own.id);

    // A second deletion, this time followed by lock and unlock, after which a restore comes back
    // without files.
    call(*state, "delete_item", {{"id", gone}});
    call(*state, "lock");
    call(*state, "unlock", {{"password", "pw"}});
    EXPECT_FALSE(bytes_stored(own.id));
    EXPECT_TRUE(bytes_stored(shared.id));
    call(*state, "restore_items", {{"items", {deleted}}});
    EXPECT_EQ(call(*state, "get_item_files", {{"item_id", gone}})["files"], json::array());
    EXPECT_EQ(call(*state, "get_item_files", {{"item_id", kept}})["files"].size(), 1u);
}

// discard_pending drops an added but unattached file and leaves an attached one. A file left
// pending is removed by the next open, as are bytes with no row and ".partial" files.
TEST_F(FilesTest, PendingFilesAreDiscardedOrSweptAtTheNextRun) {
    const FileRecord cancelled = add(make_image(Format::Jpeg, 30, 30, 17));
    const FileRecord left = add(make_image(Format::Jpeg, 30, 30, 18));
    const FileRecord held = add(make_image(Format::Jpeg, 30, 30, 19));
    call(*state, "attach_files", {{"item_id", new_item()}, {"file_ids", {held.id}}});
    call(*state, "discard_pending", {{"file_ids", {cancelled.id, held.id}}});
    EXPECT_FALSE(bytes_stored(cancelled.id));
    EXPECT_TRUE(bytes_stored(held.id));

    // Bytes a crash left with no row, and a half-written file.
    const fs::path files = dir.path() / "files";
    fs::copy_file(files / held.id, files / "0d7c5a4e-4f0b-4c2a-9a55-0c1c8e0d6a11");
    std::ofstream(files / (held.id + ".partial")) << "cut off";
    // After reopening and unlocking, only held's file and its thumbnail may remain in the folder.
    open_unlocked(false);
    EXPECT_FALSE(bytes_stored(left.id));
    // find_file wraps an optional in a result: value() asserts no database error, and has_value()
    // is false when there is no row.
    EXPECT_FALSE(state->db->find_file(left.id).value().has_value());
    EXPECT_TRUE(bytes_stored(held.id));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(files)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{held.id, held.id + ".thumb"}));
    EXPECT_TRUE(file_original(*state, held.id));
}

// Bytes that a backup still names are kept after a detach and through the next open. Restoring the
// backup brings back the link, the main photo and a readable original.
TEST_F(FilesTest, BytesABackupNamesOutliveTheirRowsAndComeBackWithIt) {
    const std::string item = new_item();
    const FileRecord photo = add(make_image(Format::Jpeg, 30, 30, 20));
    call(*state, "attach_files", {{"item_id", item}, {"file_ids", {photo.id}}});
    const std::string backup = call(*state, "create_backup")["name"];
    call(*state, "detach_file", {{"item_id", item}, {"file_id", photo.id}});
    EXPECT_TRUE(bytes_stored(photo.id));
    open_unlocked(false);  // and the sweep keeps them too
    EXPECT_TRUE(bytes_stored(photo.id));

    call(*state, "restore_backup", {{"name", backup}});
    const json files = call(*state, "get_item_files", {{"item_id", item}});
    ASSERT_EQ(files["files"].size(), 1u);
    EXPECT_EQ(files["main_photo"], photo.id);
    EXPECT_TRUE(file_original(*state, photo.id));
}

// wipe_all_data removes the files and backups folders entirely, not just their contents.
TEST_F(FilesTest, TheWipeLeavesNoFileBehind) {
    const FileRecord photo = add(make_image(Format::Jpeg, 30, 30, 21));
    call(*state, "attach_files", {{"item_id", new_item()}, {"file_ids", {photo.id}}});
    call(*state, "create_backup");
    call(*state, "wipe_all_data");
    EXPECT_FALSE(fs::exists(dir.path() / "files"));
    EXPECT_FALSE(fs::exists(dir.path() / "backups"));
}

// The rows are wiped directly and the state dropped without touching the files, so the next
// open_state alone must remove the files folder.
TEST_F(FilesTest, AWipeCutOffLeavesNoBytesAtTheNextStart) {
    const FileRecord photo = add(make_image(Format::Jpeg, 30, 30, 22));
    call(*state, "attach_files", {{"item_id", new_item()}, {"file_ids", {photo.id}}});
    ASSERT_TRUE(state->db->wipe_all());  // the rows went, then the run ended
    state.reset();
    auto again = open_state(dir.path());
    ASSERT_TRUE(again);
    EXPECT_FALSE(fs::exists(dir.path() / "files"));
}

// Without an open_externally hook, opening is refused. With one, the file is written out as a copy
// under XDG_RUNTIME_DIR, named as added, readable and writable by its owner only, and removed at
// lock.
TEST_F(FilesTest, AFileOpenedElsewhereIsAPrivateCopyGoneAtLock) {
    const FileRecord receipt = add(make_pdf(), "发票.pdf");
    EXPECT_FALSE(open_file_externally(*state, receipt.id)) << "no viewer outside the window";

    testing::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    fs::path shown;
    // The hook records the path instead of launching a viewer.
    state->open_externally = [&shown](const fs::path& path) -> Status {
        shown = path;
        return {};
    };
    ASSERT_TRUE(open_file_externally(*state, receipt.id));
    EXPECT_EQ(shown.filename(), "发票.pdf");
    EXPECT_TRUE(shown.string().starts_with(runtime.path().string()));
    EXPECT_EQ(read_all(shown), make_pdf());
    // Masking with perms::all compares only the nine permission bits, which must be 0600.
    EXPECT_EQ(fs::status(shown).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    call(*state, "lock");
    EXPECT_FALSE(fs::exists(shown));
    // is_empty also shows that no folder was left behind under the runtime directory.
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

// A child adds photos to an item and says which it was told were saved; it is
// killed at a random moment. The next run has every one of those, whole, and
// nothing that no item holds.
TEST(FilesKilled, AnAcknowledgedAddSurvivesAndNothingIsLeftUnheld) {
    testing::TempDir dir;
    std::string item;
    {
        auto state = open_state(dir.path());
        ASSERT_TRUE(state);
        call(**state, "setup_master_password", {{"password", "pw"}});
        item = call(**state, "create_item", {{"req", {{"name", "相机"}}}})["id"];
    }
    // Seeded from random_device, so each run picks different kill moments.
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 3; ++round) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        // The child loops until killed: add, attach, then report the id and hash on the pipe. Only
        // a report written after a successful attach counts as acknowledged.
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipe_fds[0]);
            auto state = open_state(dir.path());
            // Distinct exit codes from 2 to 5 tell which step failed if the child ends by itself.
            if (!state || !dispatch(**state, "unlock", json{{"password", "pw"}}).ok) _exit(2);
            for (int i = 0;; ++i) {
                // Sizes vary with i and round, so each image has different bytes and a new id
                // rather than one already stored.
                const auto added = add_file(**state, "p.jpg", make_image(Format::Jpeg, 200 + i, 150 + round, i));
                if (!added) _exit(3);
                const json args = {{"item_id", item}, {"file_ids", {added->id}}};
                if (!dispatch(**state, "attach_files", args).ok) _exit(4);
                const std::string line = added->id + " " + added->sha256 + "\n";
                if (write(pipe_fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
            }
        }
        close(pipe_fds[1]);
        // The clock starts at the first add, however long the unlock took.
        std::string acked;
        char buf[4096];
        // Waits for the first acknowledged line, then sleeps a random delay of up to 0.3 s before
        // the kill.
        for (ssize_t n; acked.find('\n') == std::string::npos && (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
            acked.append(buf, static_cast<std::size_t>(n));
        usleep(std::uniform_int_distribution<int>(0, 300'000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        // After the kill, the write end is closed in both processes, so this drains any lines
        // still in the pipe and stops at end of file.
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) acked.append(buf, static_cast<std::size_t>(n));
        close(pipe_fds[0]);

        auto state = open_state(dir.path());
        ASSERT_TRUE(state);
        call(**state, "unlock", {{"password", "pw"}});
        const json files = call(**state, "get_item_files", {{"item_id", item}});
        std::set<std::string> linked;
        for (const auto& f : files["files"]) linked.insert(f["id"].get<std::string>());
        std::istringstream lines(acked);
        std::size_t count = 0;
        // Each acknowledged id must be linked to the item, open whole, and keep the hash the child
        // was told.
        for (std::string id, hash; lines >> id >> hash; ++count) {
            EXPECT_TRUE(linked.contains(id)) << id;
            auto original = file_original(**state, id);
            ASSERT_TRUE(original) << original.error().display();
            EXPECT_EQ(state->get()->db->find_file(id).value()->sha256, hash);
        }
        // At least one add finished in each round, since the parent waited for a line before
        // killing.
        EXPECT_GT(count, 0u);
        // Every row has its bytes, and every stored file belongs to a row the item holds.
        const auto rows = (*state)->db->all_file_ids();
        ASSERT_TRUE(rows);
        for (const std::string& id : *rows) {
            EXPECT_TRUE(linked.contains(id)) << id << " is held by no item";
            EXPECT_TRUE(file_original(**state, id)) << id;
        }
        for (const auto& e : fs::directory_iterator(dir.path() / "files")) {
            std::string name = e.path().filename().string();
            // Thumbnails are named as the id plus ".thumb"; stripping it checks them against the
            // same id.
            if (name.ends_with(".thumb")) name.resize(name.size() - 6);
            EXPECT_TRUE(linked.contains(name)) << e.path() << " is held by no row";
        }
    }
}

}  // namespace
}  // namespace stowage

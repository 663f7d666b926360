// stowage-files-bench [--items N] [--photo-mb M] [--rounds R]
//
// The files' figures beside floors measured in the same run:
//   a 12-megapixel JPEG added and its editor thumbnail made, against
//   `vipsthumbnail` of the same file to the same size;
//   the export with files of N items holding an M MB photo each, against
//   `zip -0` of the same files.
// Prints one line per figure: the median of each side and their ratio.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/attachments/bundle.hpp"
#include "core/attachments/file_service.hpp"
#include "core/attachments/file_store.hpp"
#include "core/crypto/sealed_bytes.hpp"
#include "core/dispatch.hpp"
#include "core/ids.hpp"
#include "core/startup.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Takes its copy by value so the caller's order is kept; with an even count it picks the upper
// middle, e.g. four values give index 2, the third smallest. It needs at least one value.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time on the steady clock, in seconds, of a single call of run.
double seconds_of(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Forks, sends the child's stdout to /dev/null and runs argv through execvp, so the program is
// looked up on PATH. If exec fails, _exit(127) ends the child without running the parent's
// cleanup. The parent waits and returns the exit code, or -1 when the child did not exit normally.
int run_quiet(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A camera-like picture: noise over a gradient, so that it compresses as a
// photo does (some 3 to 5 MB at 4000 x 3000).
std::string camera_jpeg(int width, int height) {
    // Smooth shapes (coarse noise enlarged) under a fine grain, as a sensor gives.
    VipsImage *coarse = nullptr, *shapes = nullptr, *grain = nullptr, *sum = nullptr, *grey = nullptr, *rgb = nullptr,
              *out = nullptr;
    // Noise at a quarter of the size, enlarged four times, gives smooth blobs: 4000 x 3000 is made
    // at 1000 x 750 and resized back.
    vips_gaussnoise(&coarse, width / 4, height / 4, "sigma", 50.0, "mean", 128.0, nullptr);
    vips_resize(coarse, &shapes, 4.0, nullptr);
    // The grain takes the enlarged image's own size, not width and height, so vips_add gets equal
    // sizes even when a side is not a multiple of 4.
    vips_gaussnoise(&grain, vips_image_get_width(shapes), vips_image_get_height(shapes), "sigma", 6.0, "mean", 0.0,
                    nullptr);
    vips_add(shapes, grain, &sum, nullptr);
    // Casting to unsigned char clips the sum of shapes and grain into 0..255.
    vips_cast_uchar(sum, &grey, nullptr);
    // The grey band three times over makes an RGB image; the copy tags it sRGB so it is saved as a
    // colour JPEG.
    VipsImage* bands[] = {grey, grey, grey};
    vips_bandjoin(bands, &rgb, 3, nullptr);
    vips_copy(rgb, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    // EXIF orientation 6, meaning turn 90° clockwise to show, is saved with the JPEG as a camera
    // held upright writes it.
    vips_image_set_int(out, "orientation", 6);
    void* buf = nullptr;
    size_t size = 0;
    // The buffer comes from GLib and is copied into the string before g_free releases it.
    vips_jpegsave_buffer(out, &buf, &size, "Q", 90, nullptr);
    std::string bytes(static_cast<char*>(buf), size);
    g_free(buf);
    // Each of the seven images is released, inputs of later steps included.
    for (VipsImage* i : {coarse, shapes, grain, sum, grey, rgb, out}) g_object_unref(i);
    return bytes;
}

// Removes the folder first, so every state starts empty, then sets the master password; any open
// failure ends the program.
std::unique_ptr<stowage::AppState> fresh_state(const fs::path& dir) {
    fs::remove_all(dir);
    auto state = stowage::open_state(dir);
    if (!state) {
        std::fprintf(stderr, "%s\n", state.error().c_str());
        std::exit(1);
    }
    stowage::dispatch(**state, "setup_master_password", nlohmann::json{{"password", "bench"}});
    return std::move(*state);
}

void add_to_thumbnail(const fs::path& scratch, int rounds) {
    constexpr int kPx = 480;  // the editor's thumbnail at twice the density
    const std::string jpeg = camera_jpeg(4000, 3000);
    const fs::path file = scratch / "camera.jpg";
    std::ofstream(file, std::ios::binary) << jpeg;
    std::vector<double> floor, ours;
    auto state = fresh_state(scratch / "add");
    // Floor and add alternate within each round, so both meet the same cache and machine load.
    for (int r = 0; r < rounds; ++r) {
        floor.push_back(seconds_of([&] {
            run_quiet({"vipsthumbnail", file.string(), "--size", std::to_string(kPx), "-o",
                       (scratch / "floor-thumb.jpg").string()});
        }));
        // Each round its own bytes, so that no stored file answers for it.
        std::string bytes = jpeg;
        // Round 3 appends the byte '3', round 12 the bytes '12', after the picture's last byte.
        bytes.append(std::to_string(r));
        ours.push_back(seconds_of([&] {
            auto added = stowage::add_file(*state, "camera.jpg", bytes);
            if (!added) std::exit((std::fprintf(stderr, "%s\n", added.error().display().c_str()), 1));
            // The thumbnail of the file just added is made inside the same timing as the add.
            auto thumb = stowage::file_thumbnail(*state, added->id, kPx);
            if (!thumb) std::exit((std::fprintf(stderr, "%s\n", thumb.error().display().c_str()), 1));
        }));
    }
    std::printf(
        "12 MP JPEG (%.1f MB) added -> %d px thumbnail: %.0f ms, vipsthumbnail %.0f ms, ratio %.2f (target <= 2)\n",
        jpeg.size() / 1e6, kPx, median(ours) * 1e3, median(floor) * 1e3, median(ours) / median(floor));
}

// The stored files are written as an add writes them, without decoding each
// (a thousand decodes would only slow the set-up).
void zip_export(const fs::path& scratch, int items, std::size_t photo_bytes, int rounds) {
    auto state = fresh_state(scratch / "zip");
    // The key the add would seal with; each photo is sealed with it under its own file id.
    auto key = state->lock_state.key();
    const stowage::FileStore store(state->data_dir);
    const fs::path plain = scratch / "plain";
    fs::create_directories(plain / "files");
    // A fixed seed makes every run write the same photos.
    std::mt19937_64 random(7);
    std::string photo(photo_bytes, '\0');
    std::vector<std::string> zip_args = {"zip",        "-0",         "-q",   "-r", (scratch / "floor.zip").string(),
                                         "items.json", "files.json", "files"};
    for (int i = 0; i < items; ++i) {
        // Random bytes do not compress, so the bundle and zip -0 both carry every byte. Filled 8
        // at a time: 3 MiB is 3145728 bytes, a multiple of 8, so nothing is left over.
        for (std::size_t at = 0; at + 8 <= photo.size(); at += 8) {
            const auto v = random();
            std::memcpy(photo.data() + at, &v, 8);
        }
        // The first four bytes become a JPEG start-of-image and APP0 marker, so the photo begins
        // as a JPEG does.
        std::memcpy(photo.data(), "\xFF\xD8\xFF\xE0", 4);
        const auto item =
            stowage::dispatch(*state, "create_item", nlohmann::json{{"req", {{"name", "物品" + std::to_string(i)}}}});
        const std::string item_id = nlohmann::json::parse(item.json)["id"];
        stowage::FileRecord f{stowage::new_uuid_v4(),
                              "照片",
                              "",
                              "p.jpg",
                              "image/jpeg",
                              static_cast<std::int64_t>(photo.size()),
                              4000,
                              3000,
                              stowage::now_rfc3339_utc(),
                              stowage::new_uuid_v4()};
        (void)store.write(f.id, stowage::Stored::Original, *stowage::seal_bytes(*key, f.id, photo));
        (void)state->db->insert_file(f);
        (void)state->db->attach_files(item_id, {f.id});
        // The floor's plain copy of the photo, named by the record's sha256 field, in the folder
        // zip archives.
        std::ofstream(plain / "files" / (f.sha256 + ".jpg"), std::ios::binary) << photo;
    }
    // The floor's archive holds the items export and an empty files.json beside the photos.
    std::ofstream(plain / "items.json") << *state->db->export_data();
    std::ofstream(plain / "files.json") << "{}";
    std::vector<double> floor, ours;
    for (int r = 0; r < rounds; ++r) {
        // zip updates an archive that exists, so the old one is removed to have each round build
        // it anew.
        fs::remove(scratch / "floor.zip");
        floor.push_back(seconds_of([&] {
            // zip_args name their inputs relative to the plain folder, so the working directory
            // moves there, inside the timing.
            fs::current_path(plain);
            run_quiet(zip_args);
        }));
        ours.push_back(seconds_of([&] {
            // Truncated on open and removed after each round, so no round writes over another's
            // bundle.
            const int fd = open((scratch / "ours.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (auto ok = stowage::write_bundle(*state, fd); !ok)
                std::exit((std::fprintf(stderr, "%s\n", ok.error().display().c_str()), 1));
            close(fd);
        }));
        fs::remove(scratch / "ours.zip");
    }
    std::printf("ZIP export of %d items with a %.1f MB photo each: %.2f s, zip -0 %.2f s, ratio %.2f (target <= 1.5)\n",
                items, photo_bytes / 1e6, median(ours), median(floor), median(ours) / median(floor));
}

}  // namespace

int main(int argc, char** argv) {
    int items = 1000, rounds = 5;
    double photo_mb = 3;
    // Options are read in pairs; an unknown key skips its value and a last key with no value is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--items") items = std::atoi(argv[i + 1]);
        else if (arg == "--photo-mb") photo_mb = std::atof(argv[i + 1]);
        else if (arg == "--rounds") rounds = std::atoi(argv[i + 1]);
    }
    if (VIPS_INIT(argv[0]) != 0) return 1;
    char tmpl[] = "/tmp/stowage-files-bench-XXXXXX";
    const fs::path scratch = mkdtemp(tmpl);
    // Twice the rounds plus one, e.g. 5 gives 11: an odd count, so the median is one measured
    // round.
    add_to_thumbnail(scratch, rounds * 2 + 1);
    // Megabytes are taken as MiB here: 3 gives 3145728 bytes.
    zip_export(scratch, items, static_cast<std::size_t>(photo_mb * 1024 * 1024), rounds);
    // zip_export left the working directory inside scratch, so it moves out before scratch is
    // removed.
    fs::current_path("/");
    fs::remove_all(scratch);
    return 0;
}

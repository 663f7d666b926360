// The whole dispatcher on a database in a temporary folder, opened once per
// process as the program's start-up opens it. Every input starts from an
// empty, locked store with no master password and no snapshots, and runs its
// lines as calls, "NAME ARGS" (ARGS is any text, up to the end of the line).
// Each answer must be one JSON text, an error a JSON string.
//
// Item ids and snapshot names cannot be guessed, so in ARGS "$ID" stands for
// the id of the item the last successful create_item made and "$BACKUP" for
// the name of the last snapshot create_backup took: updates, deletes and
// restores then reach real rows and files.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "check.hpp"
#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/files/backups.hpp"
#include "core/startup.hpp"
#include "core/utf8.hpp"

using nlohmann::json;
using stowage::fuzz::check;

namespace {

std::filesystem::path g_root;
std::unique_ptr<stowage::AppState> g_state;

void remove_root() {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void check_reply(std::string_view command, const stowage::Reply& reply) {
    // A name that is not UTF-8 is echoed in the not-found error as it came;
    // no transport can deliver one.
    if (stowage::utf8_error(command)) return;
    const json answer = json::parse(reply.json, nullptr, /*allow_exceptions=*/false);
    check(!answer.is_discarded(), "every answer is one JSON text");
    check(reply.ok || answer.is_string(), "every error is a JSON string");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "stowage-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = tmpl;
    std::atexit(remove_root);
    auto state = stowage::open_state(g_root / "data");
    if (!state) {
        std::fprintf(stderr, "%s\n", state.error().c_str());
        std::exit(1);
    }
    g_state = std::move(*state);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Opening a fresh file per input would cost more than most inputs' calls.
    check(g_state->db->wipe_all().has_value(), "the store empties between inputs");
    std::error_code ec;
    std::filesystem::remove_all(stowage::Backups(g_state->data_dir).dir(), ec);
    check(!ec, "the snapshots go between inputs");
    g_state->lock_state.clear();

    std::string last_id, last_backup;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

        const std::size_t space = line.find(' ');
        const std::string_view command = line.substr(0, space);
        std::string args = space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1));
        args = replace_all(replace_all(std::move(args), "$ID", last_id), "$BACKUP", last_backup);

        const stowage::Reply reply = stowage::dispatch(*g_state, command, std::string_view(args));
        check_reply(command, reply);
        if (reply.ok && command == "create_item") last_id = json::parse(reply.json).at("id").get<std::string>();
        if (reply.ok && command == "create_backup") last_backup = json::parse(reply.json).at("name").get<std::string>();
    }
    return 0;
}

#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "shell/call_router.hpp"
#include "shell/native_shell.hpp"

namespace stowage::shell {
namespace {

[[noreturn]] void fail(const std::string& diagnostic, int status) {
    std::fprintf(stderr, "%s\n", diagnostic.c_str());
    std::exit(status);  // NOLINT(concurrency-mt-unsafe): the command worker has stopped or never started
}

// Start-up failed with the window already up: the user hears of it there
// too, not only on standard error.
[[noreturn]] void fail_in_window(const std::string& diagnostic, const std::string& details) {
    std::fprintf(stderr, "%s\n", diagnostic.c_str());
    show_fatal_error(diagnostic + details);
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): before the command worker starts
}

// The XDG rules: a base directory variable that is empty or not an absolute
// path is ignored; so is such a HOME (the password database says where home
// is). Dropped before any library reads them, so nothing lands relative to
// the current directory.
void drop_unusable_base_dirs() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): first thing in main, on the only thread
        if (value != nullptr && *value != '/') ::unsetenv(name);
    }
}

}  // namespace

void run() {
    drop_unusable_base_dirs();
    // Closed at exit, after the router whose commands use it: the log goes back
    // into the file, so that the next start has none to check.
    std::unique_ptr<AppState> state;
    auto router = std::make_unique<CallRouter>(open_with_default_handler, post_to_main_thread, send_desktop_notification);

    ShellHooks hooks{
        .launched =
            [&router, &state] {
                auto dir = app_data_dir();
                if (!dir) fail_in_window(dir.error(), "");
                auto opened = open_state(*dir);
                if (!opened) fail_in_window(opened.error(), "\n\n数据目录: " + dir->string());
                state = std::move(*opened);
                state->open_externally = [](const std::filesystem::path& path) -> Status {
                    post_to_main_thread([path = path.string()] { (void)open_file_with_default_handler(path); });
                    return {};
                };
                router->set_state(state.get());
            },
        .call = [&router](std::string command, std::string args_json,
                          CallDone done) { router->call(std::move(command), std::move(args_json), std::move(done)); },
        .files = [&router](FileExchange exchange,
                           FileDone done) { router->exchange_file(std::move(exchange), std::move(done)); },
    };

    auto status = run_native_shell(kMainWindow, std::move(hooks));
    // A command still running finishes before the process ends.
    router.reset();
    // The copies of files handed to the desktop's viewer go with the state.
    if (state) state->private_copies.remove_all();
    state.reset();
    if (!status) fail("运行应用时出错: " + status.error(), 101);
    std::exit(*status);  // NOLINT(concurrency-mt-unsafe): the command worker has stopped
}

}  // namespace stowage::shell

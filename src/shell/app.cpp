#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "shell/call_router.hpp"
#include "shell/native_shell.hpp"

namespace stowage::shell {
namespace {

[[noreturn]] void fail(const std::string& diagnostic, int status) {
    std::fprintf(stderr, "%s\n", diagnostic.c_str());
    std::exit(status);
}

}  // namespace

void run() {
    // Owned for the whole process and deliberately never destroyed: the program
    // does no work at exit, and SQLite recovers its log files at the next open.
    AppState* state = nullptr;

    ShellHooks hooks{
        .launched =
            [&state] {
                auto dir = app_data_dir();
                if (!dir) fail(dir.error(), 1);
                auto opened = open_state(*dir);
                if (!opened) fail(opened.error(), 1);
                state = opened->release();
            },
        .call = [&state](std::string_view command, std::string_view args_json) {
            return route_call(state, command, args_json, open_with_default_handler);
        },
    };

    auto status = run_native_shell(kMainWindow, std::move(hooks));
    if (!status) fail("运行应用时出错: " + status.error(), 101);
    std::exit(*status);
}

}  // namespace stowage::shell

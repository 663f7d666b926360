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
    std::exit(status);
}

}  // namespace

void run() {
    // The state is released to the router and deliberately never destroyed:
    // the program does no work at exit, and SQLite recovers its log files at
    // the next open.
    auto router = std::make_unique<CallRouter>(open_with_default_handler, post_to_main_thread);

    ShellHooks hooks{
        .launched =
            [&router] {
                auto dir = app_data_dir();
                if (!dir) fail(dir.error(), 1);
                auto opened = open_state(*dir);
                if (!opened) fail(opened.error(), 1);
                router->set_state(opened->release());
            },
        .call = [&router](std::string command, std::string args_json,
                          CallDone done) { router->call(std::move(command), std::move(args_json), std::move(done)); },
    };

    auto status = run_native_shell(kMainWindow, std::move(hooks));
    // A command still running finishes before the process ends.
    router.reset();
    if (!status) fail("运行应用时出错: " + status.error(), 101);
    std::exit(*status);
}

}  // namespace stowage::shell

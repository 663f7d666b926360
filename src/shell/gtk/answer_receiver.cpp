#include "shell/gtk/answer_receiver.hpp"

#include <filesystem>
#include <system_error>

namespace stowage::shell {

std::optional<std::string> find_answer_receiver() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    for (const char* relative : {STOWAGE_RECEIVER_INSTALL_DIR, STOWAGE_RECEIVER_BUILD_DIR}) {
        const auto folder = (program.parent_path() / relative).lexically_normal();
        if (std::filesystem::is_regular_file(folder / STOWAGE_RECEIVER_FILE, error)) return folder.string();
    }
    return std::nullopt;
}

void load_answer_receiver(WebKitWebContext* context, const std::string& folder) {
    // The web process runs in a sandbox that sees only the system's folders:
    // a build's folder, or one installed under another prefix, stays hidden
    // unless it is mounted in, and the module would silently not load.
    webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
    // Asked again for every web process started, a restarted one included.
    g_signal_connect_data(context, "initialize-web-process-extensions",
                          G_CALLBACK(+[](WebKitWebContext* c, gpointer path) {
                              webkit_web_context_set_web_process_extensions_directory(c,
                                                                                      static_cast<const char*>(path));
                          }),
                          g_strdup(folder.c_str()), [](gpointer path, GClosure*) { g_free(path); }, GConnectFlags{});
}

}  // namespace stowage::shell

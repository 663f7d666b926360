// Loaded into the page's web process. A large answer reaches this process as
// a sealed memory file of ASCII JSON and is parsed here, in place, into the
// page's own value: no message reply or scheme read carries the text, and
// no script of the page ever holds it as a string.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstddef>

namespace {

constexpr char kAnswerMessage[] = "stowage.answer";
// Defined by the page's bridge: takes (call id, value) and says whether that
// call is still waiting.
constexpr char kReceiver[] = "__stowageReceive";
// Where a page keeps the script context of its current document.
constexpr char kContextKey[] = "stowage-context";

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping() {
        if (data != MAP_FAILED) munmap(data, size);
    }
};

// Parses the answer in `fd` (its JSON text and a closing NUL) and hands it to
// the page's receiver under `id`.
bool deliver(JSCContext* context, const char* id, int fd) {
    // Only a file that can no longer shrink or change is read in place.
    constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_WRITE;
    struct stat file {};
    if (fstat(fd, &file) != 0 || file.st_size <= 0 || (fcntl(fd, F_GET_SEALS) & kSealed) != kSealed) return false;
    Mapping map;
    map.size = static_cast<std::size_t>(file.st_size);
    // Read whole: faulted in at once, not page by page as the parser goes.
    map.data = mmap(nullptr, map.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map.data == MAP_FAILED || static_cast<const char*>(map.data)[map.size - 1] != '\0') return false;
    g_autoptr(JSCValue) receiver = jsc_context_get_value(context, kReceiver);
    if (!jsc_value_is_function(receiver)) return false;
    // The page's own failures must not make a good answer look bad.
    jsc_context_clear_exception(context);
    g_autoptr(JSCValue) value = jsc_value_new_from_json(context, static_cast<const char*>(map.data));
    if (value == nullptr || jsc_context_get_exception(context) != nullptr) {
        jsc_context_clear_exception(context);
        return false;
    }
    g_autoptr(JSCValue) taken =
        jsc_value_function_call(receiver, G_TYPE_STRING, id, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    const bool ok = taken != nullptr && jsc_context_get_exception(context) == nullptr && jsc_value_to_boolean(taken);
    jsc_context_clear_exception(context);
    return ok;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kAnswerMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
    bool delivered = false;
    if (context != nullptr && parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) &&
        fds != nullptr && g_unix_fd_list_get_length(fds) == 1) {
        const char* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        const int fd = g_unix_fd_list_get(fds, 0, nullptr);
        if (fd >= 0) {
            delivered = deliver(context, id, fd);
            close(fd);
        }
    }
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new(kAnswerMessage, g_variant_new_boolean(delivered)));
    return TRUE;
}

// A new document in a page's main frame: answers go to its context from now on.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    g_object_set_data_full(G_OBJECT(page), kContextKey, webkit_frame_get_js_context(frame), g_object_unref);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebProcessExtension*, WebKitWebPage* page) {
                         g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
                     }),
                     nullptr);
}

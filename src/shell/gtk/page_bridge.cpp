#include "shell/gtk/page_bridge.hpp"

#include <string>

#include "shell/gtk/gobject_ptr.hpp"
#include "web/scripts.hpp"

namespace stowage::shell {
namespace {

void add_script(WebKitUserContentManager* manager, std::string_view source) {
    const std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Reads {cmd, args} from the message; args becomes JSON text ("{}" if absent).
Reply answer(JSCValue* message, const CallHandler& handler) {
    if (!jsc_value_is_object(message)) return {false, R"("无效的调用")"};
    GObjectPtr<JSCValue> cmd(jsc_value_object_get_property(message, "cmd"));
    if (!jsc_value_is_string(cmd.get())) return {false, R"("无效的调用")"};
    GCharPtr command(jsc_value_to_string(cmd.get()));
    GObjectPtr<JSCValue> args(jsc_value_object_get_property(message, "args"));
    GCharPtr args_json(jsc_value_is_undefined(args.get()) ? nullptr : jsc_value_to_json(args.get(), 0));
    Reply reply = handler(command.get(), args_json ? args_json.get() : "{}");
    g_debug("answered %s: %s", command.get(), reply.ok ? "ok" : "error");
    return reply;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const Reply result = answer(message, *static_cast<const CallHandler*>(data));
    // The answer travels as data: JSON parsed into a value, never script text.
    const std::string envelope = (result.ok ? R"({"ok":)" : R"({"error":)") + result.json + "}";
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(jsc_value_get_context(message), envelope.c_str()));
    if (value) {
        webkit_script_message_reply_return_value(reply, value.get());
    } else {
        webkit_script_message_reply_return_error_message(reply, "无效的应答");
    }
    return TRUE;
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* manager, const CallHandler* handler) {
    const std::string name(web::kMessageHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), const_cast<CallHandler*>(handler));
    add_script(manager, web::kWindowBridgeScript);
    add_script(manager, web::kOpenerScript);
}

}  // namespace stowage::shell

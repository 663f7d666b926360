#include "shell/gtk/page_bridge.hpp"

#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "web/openable_url.hpp"
#include "web/scripts.hpp"

namespace stowage::shell {
namespace {

void add_script(WebKitUserContentManager* manager, std::string_view source) {
    const std::string text(source);
    const std::string page_pattern = std::string(kPageUri) + "*";
    const char* const allow[] = {page_pattern.c_str(), nullptr};
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
}

std::string string_property(JSCValue* object, const char* name, bool* ok) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    *ok = *ok && jsc_value_is_string(value.get());
    if (!*ok) return {};
    GCharPtr text(jsc_value_to_string(value.get()));
    return text.get();
}

// Below this size an answer goes back in the message reply itself; above it
// the reply names a parked answer for the page to read. A reply's string is
// converted to UTF-16 here, serialized and rebuilt in the page's process: for
// a list of 100,000 items (34 MB) that took about two seconds and left a
// 68 MB string in this process until it was collected.
constexpr std::size_t kParkAbove = 64 * 1024;

struct Bridge {
    const CallPath* calls;
    ParkedAnswers* parked;
};

// Answers the page's message with `result`. The answer travels as data: the
// JSON text inside a string, or the name of the parked text, which the page
// reads and parses; never script text. `asked_on_page` is the parked answers'
// page count when the call came.
void answer(JSCContext* context, WebKitScriptMessageReply* reply, Reply result, ParkedAnswers* parked,
            std::uint64_t asked_on_page) {
    const char* key = result.ok ? "ok" : "error";
    std::string text = std::move(result.json);
    if (result.ok && text.size() > kParkAbove) {
        if (parked->page() == asked_on_page) {
            key = "parked";
            text = parked->park(std::move(text));
        } else {
            // The page that asked was replaced while the command ran: parked,
            // the answer would stay unread until the next reload.
            key = "error";
            text = R"("页面已重新加载")";
        }
    }
    GObjectPtr<JSCValue> envelope(jsc_value_new_object(context, nullptr, nullptr));
    GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    jsc_value_object_set_property(envelope.get(), key, value.get());
    webkit_script_message_reply_return_value(reply, envelope.get());
}

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// A message waiting for its answer.
struct PendingReply {
    std::string command;
    GObjectPtr<JSCContext> context;
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
};

// Reads {cmd: NAME, args: JSON TEXT} from the message and queues the call;
// the reply is kept until its answer comes back on this thread.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto& bridge = *static_cast<const Bridge*>(data);
    JSCContext* context = jsc_value_get_context(message);
    bool ok = jsc_value_is_object(message);
    std::string command = ok ? string_property(message, "cmd", &ok) : std::string();
    std::string args = ok ? string_property(message, "args", &ok) : std::string();
    if (!ok) {
        answer(context, reply, {false, R"("无效的调用")"}, bridge.parked, bridge.parked->page());
        return TRUE;
    }
    auto pending = std::make_shared<PendingReply>(PendingReply{
        command, GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context))),
        std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>(webkit_script_message_reply_ref(reply))});
    (*bridge.calls)(std::move(command), std::move(args),
                    [pending, parked = bridge.parked, page = bridge.parked->page()](Reply result) {
                        g_debug("answered %s: %s", pending->command.c_str(), result.ok ? "ok" : "error");
                        answer(pending->context.get(), pending->reply.get(), std::move(result), parked, page);
                    });
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    // The page's own documents, and the object URLs it makes for downloads.
    static const std::string page_blob = std::string("blob:") + kPageUri;
    if (target.starts_with(kPageUri) || target.starts_with(page_blob)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // A link the user followed still goes somewhere: to the desktop's handler.
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        web::is_openable_url(target))
        (void)(*static_cast<const UrlOpener*>(data))(std::string(target));
    return TRUE;
}

}  // namespace

void confine_to_page(WebKitWebView* view, const UrlOpener* open_external) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<UrlOpener*>(open_external));
}

void install_page_bridge(WebKitUserContentManager* manager, const CallPath* calls, ParkedAnswers* parked) {
    const std::string name(web::kMessageHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), new Bridge{calls, parked},
                          [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags{});
    add_script(manager, web::kWindowBridgeScript);
    add_script(manager, web::kOpenerScript);
}

}  // namespace stowage::shell

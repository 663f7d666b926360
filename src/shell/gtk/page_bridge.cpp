#include "shell/gtk/page_bridge.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "shell/ascii_json.hpp"
#include "shell/gtk/answer_receiver.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/report_printing.hpp"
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
    std::string copy = text.get();
    // The arguments may hold a password: the copy that is freed here is wiped first.
    OPENSSL_cleanse(text.get(), copy.size());
    return copy;
}

// Below this size an answer goes back in the message reply itself. A reply's
// string is converted to UTF-16 here, serialized and rebuilt in the page's
// process: for a list of 100,000 items (34 MB) that took about two seconds
// and left a 68 MB string in this process until it was collected. Above it
// the answer goes to the receiver in the page's process as a memory file, or
// without the receiver, is parked for the page to read over the page's
// scheme.
constexpr std::size_t kLargeAbove = std::size_t{64} * 1024;

// Shared by the message handler and the answers under way, which may
// outlive the view.
struct Bridge {
    Bridge(const CallPath* c, ParkedAnswers* p, WebKitWebView* view, bool r) : calls(c), parked(p), receiver(r) {
        g_weak_ref_init(&this->view, view);
    }
    ~Bridge() { g_weak_ref_clear(&view); }
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    const CallPath* calls;
    ParkedAnswers* parked;
    GWeakRef view;
    bool receiver;
};

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// A message waiting for its answer.
struct PendingReply {
    std::string command;
    std::string id;  // the bridge's name for the call, under which the receiver hands its answer over
    GObjectPtr<JSCContext> context;
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
    std::uint64_t asked_on_page;  // the parked answers' page count when the call came

    // The answer travels as data: the JSON text inside a string, or the name
    // under which the page finds it; never script text.
    void answer(const char* key, const std::string& text) const {
        GObjectPtr<JSCValue> envelope(jsc_value_new_object(context.get(), nullptr, nullptr));
        GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), text.c_str()));
        jsc_value_object_set_property(envelope.get(), key, value.get());
        webkit_script_message_reply_return_value(reply.get(), envelope.get());
    }
};

// Whether the page that asked is still the one shown: an answer for a page
// that was replaced would stay unread until the next reload.
bool page_unchanged(const Bridge& bridge, const PendingReply& pending) {
    return bridge.parked->page() == pending.asked_on_page;
}

// Parks `json` for the page to read, unless the page that asked was replaced.
void park(const Bridge& bridge, const PendingReply& pending, std::string json) {
    if (!page_unchanged(bridge, pending)) return pending.answer("error", R"("页面已重新加载")");
    pending.answer("parked", bridge.parked->park(std::move(json)));
}

// A sealed memory file holding the ASCII form of `json` (see ascii_json.hpp)
// and a closing NUL, which the receiver parses in place; -1 if the system
// refused one.
int memory_file_of(std::string_view json) {
    const std::size_t size = ascii_json_size(json) + 1;
    const int fd = memfd_create("stowage-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    // Reserved up front, so that a lack of memory is an error here rather
    // than a fault while writing.
    bool ok = fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0;
    if (ok) {
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
        ok = map != MAP_FAILED;
        if (ok) {
            write_ascii_json(json, static_cast<char*>(map));  // the NUL after it is the file's own zero
            munmap(map, size);
        }
    }
    // Sealed, the page's process reads exactly what was written.
    ok = ok && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

// An answer on its way to the receiver, kept until the receiver says whether
// the page took it.
struct Handover {
    std::shared_ptr<Bridge> bridge;
    std::shared_ptr<PendingReply> pending;
    std::string json;
};

void on_receiver_reply(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Handover> handover(static_cast<Handover*>(data));
    GError* raw = nullptr;
    GObjectPtr<WebKitUserMessage> reply(
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &raw));
    GErrorPtr error(raw);
    GVariant* taken = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (taken != nullptr && g_variant_is_of_type(taken, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(taken)) {
        g_debug("handed an answer of %zu bytes to the page's process", handover->json.size());
        return handover->pending->answer("handed", handover->pending->id);
    }
    g_debug("the receiver did not take an answer: %s", error ? error->message : "refused");
    park(*handover->bridge, *handover->pending, std::move(handover->json));
}

// The memory file is ready (or -1): it goes to the receiver in a message
// named by the call's id.
void on_memory_file(GObject*, GAsyncResult* result, gpointer) {
    std::unique_ptr<Handover> handover(static_cast<Handover*>(g_task_get_task_data(G_TASK(result))));
    const int fd = static_cast<int>(g_task_propagate_int(G_TASK(result), nullptr));
    GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&handover->bridge->view)));
    // A page loaded while the file was written would only parse it to refuse it.
    if (fd < 0 || !view || !page_unchanged(*handover->bridge, *handover->pending)) {
        if (fd >= 0) close(fd);
        return park(*handover->bridge, *handover->pending, std::move(handover->json));
    }
    GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        kAnswerMessage, g_variant_new("(s)", handover->pending->id.c_str()), fds.get());
    webkit_web_view_send_message_to_page(view.get(), message, nullptr, on_receiver_reply, handover.release());
}

// Hands a large answer to the receiver in the page's process, which parses
// it there and gives the value to the page's bridge; the reply then only
// names it. Parked instead if that fails. The memory file is written on one
// of GIO's worker threads, so that the window keeps drawing while a large
// list is escaped and copied; the page's bridge puts the answers back in
// call order.
void hand_over(const std::shared_ptr<Bridge>& bridge, std::shared_ptr<PendingReply> pending, std::string json) {
    if (pending->id.empty()) return park(*bridge, *pending, std::move(json));
    GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, on_memory_file, nullptr));
    // Only the thread reads the text until on_memory_file takes it back on
    // this one.
    g_task_set_task_data(task.get(), new Handover{bridge, std::move(pending), std::move(json)}, nullptr);
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        g_task_return_int(task, memory_file_of(static_cast<const Handover*>(data)->json));
    });
}

void answer(const std::shared_ptr<Bridge>& bridge, std::shared_ptr<PendingReply> pending, Reply result) {
    if (!result.ok || result.json.size() <= kLargeAbove)
        return pending->answer(result.ok ? "ok" : "error", result.json);
    if (bridge->receiver && page_unchanged(*bridge, *pending))
        return hand_over(bridge, std::move(pending), std::move(result.json));
    park(*bridge, *pending, std::move(result.json));
}

// Reads {cmd: NAME, args: JSON TEXT, id: TEXT (optional)} from the message
// and queues the call; the reply is kept until its answer comes back on this
// thread.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto& bridge = *static_cast<std::shared_ptr<Bridge>*>(data);
    JSCContext* context = jsc_value_get_context(message);
    bool ok = jsc_value_is_object(message);
    std::string command = ok ? string_property(message, "cmd", &ok) : std::string();
    std::string args = ok ? string_property(message, "args", &ok) : std::string();
    bool has_id = true;  // without one, a large answer is parked
    std::string id = ok ? string_property(message, "id", &has_id) : std::string();
    auto pending = std::make_shared<PendingReply>(PendingReply{
        command, std::move(id), GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context))),
        std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>(webkit_script_message_reply_ref(reply)),
        bridge->parked->page()});
    if (!ok) {
        pending->answer("error", R"("无效的调用")");
        return TRUE;
    }
    auto reply_with = [bridge, pending](Reply result) {
        g_debug("answered %s: %s", pending->command.c_str(), result.ok ? "ok" : "error");
        answer(bridge, pending, std::move(result));
    };
    // Printing needs the view itself, which only this side of the bridge has.
    if (command == web::kPrintReportCall) {
        GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&bridge->view)));
        if (view) print_report(view.get(), args, std::move(reply_with));
        return TRUE;
    }
    (*bridge->calls)(std::move(command), std::move(args), std::move(reply_with));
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

void install_page_bridge(WebKitWebView* view, const CallPath* calls, ParkedAnswers* parked, bool receiver) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const std::string name(web::kMessageHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + name;
    auto* bridge = new std::shared_ptr<Bridge>(std::make_shared<Bridge>(calls, parked, view, receiver));
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_message), bridge,
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Bridge>*>(data); }, GConnectFlags{});
    add_script(manager, web::kWindowBridgeScript);
    add_script(manager, web::kOpenerScript);
}

}  // namespace stowage::shell

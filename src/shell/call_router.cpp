/*
 * Decides where each call from the page or the shell goes, and carries file exchanges. The two
 * desktop calls (open a URL, show a notification) are checked and answered on the main thread.
 * Every other command goes through a CallQueue to dispatch on the core's state. File exchanges run
 * as tasks on that queue's worker, which post their answer back. The state pointer is atomic
 * because the main thread sets it while the worker reads it.
 */
#include "shell/call_router.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "web/openable_url.hpp"
#include "web/scripts.hpp"

namespace stowage::shell {
namespace {

// The reply's text is a JSON string, so the page receives the message as a quoted value.
Reply error(std::string_view text) { return {false, json_string(text)}; }

Reply open_url_call(std::string_view args_json, const UrlOpener& open_url) {
    // Without exceptions, malformed JSON yields a discarded value, which is not an object and so
    // falls to the same missing-url error as an absent or non-string url.
    const auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    const auto url = args.is_object() ? args.find("url") : args.end();
    if (!args.is_object() || url == args.end() || !url->is_string()) {
        return error("无法打开链接: 缺少参数 url");
    }
    const auto& text = url->get_ref<const std::string&>();
    // Only URLs that is_openable_url accepts reach the desktop.
    if (!web::is_openable_url(text)) return error("无法打开链接: 只能打开格式正确的 http、https、mailto 和 tel 地址");
    // The desktop's message may quote a file name in the file system's own
    // encoding; the answer must still be UTF-8 to travel as JSON.
    if (auto opened = open_url(text); !opened) return error("无法打开链接: " + replace_invalid_utf8(opened.error()));
    return {true, "null"};
}

Reply notify_call(std::string_view args_json, const Notifier& notify) {
    const auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    const auto text = [&args](const char* key) -> const std::string* {
        const auto it = args.is_object() ? args.find(key) : args.end();
        return it != args.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* title = text("title");
    const std::string* body = text("body");
    if (title == nullptr || body == nullptr) return error("无法显示通知: 缺少参数 title 或 body");
    // An empty Notifier, the default, means there is no desktop to show on.
    if (!notify) return error("无法显示通知: 没有桌面");
    if (auto shown = notify(*title, *body); !shown) return error("无法显示通知: " + replace_invalid_utf8(shown.error()));
    return {true, "null"};
}

}  // namespace

Reply route_call(AppState* state, std::string_view command, std::string_view args_json, const UrlOpener& open_url,
                 const Notifier& notify) {
    // The desktop calls are matched before the state is checked, so they work even before the
    // database is open.
    if (command == web::kOpenUrlCall) return open_url_call(args_json, open_url);
    if (command == web::kNotifyCall) return notify_call(args_json, notify);
    if (state == nullptr) return error("应用尚未就绪");
    return dispatch(*state, command, args_json);
}

// commands_ is declared last, so its worker starts only after state_, post_ and the openers exist;
// post is copied into post_ before it is moved into the queue.
CallRouter::CallRouter(UrlOpener open_url, MainThreadPost post, Notifier notify)
    : open_url_(std::move(open_url)),
      notify_(std::move(notify)),
      post_(post),
      commands_([this](std::string_view command,
                       std::string_view args_json) { return route_call(state_.load(), command, args_json, open_url_); },
                std::move(post)) {}

void CallRouter::exchange_file(FileExchange exchange, FileDone done) {
    commands_.submit_task([this, exchange = std::move(exchange), done = std::move(done)]() mutable {
        AppState* state = state_.load();
        FileAnswer answer = state ? answer_file_request(*state, exchange.method, exchange.path, exchange.query, exchange.body)
                                  : FileAnswer{503, "text/plain; charset=utf-8", "应用尚未就绪", -1, {}};
        // The request body is emptied once it has been answered, before the answer travels back.
        exchange.body.clear();
        post_([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
}

void CallRouter::call(std::string command, std::string args_json, CallDone done) {
    // The desktop's calls belong on the main thread and wait for no command.
    if (command == web::kOpenUrlCall || command == web::kNotifyCall) {
        // The null state is never read, since route_call handles these two commands first. done
        // runs before call returns, so this answer can come ahead of answers to commands queued
        // earlier.
        done(route_call(nullptr, command, args_json, open_url_, notify_));
        return;
    }
    commands_.submit(std::move(command), std::move(args_json), std::move(done));
}

}  // namespace stowage::shell

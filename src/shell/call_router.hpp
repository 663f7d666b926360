#pragma once
// Where a call goes: the link opener's reserved call to the desktop,
// everything else to the core's dispatcher.

#include <atomic>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/attachments/file_requests.hpp"
#include "core/dispatch.hpp"
#include "shell/call_queue.hpp"

namespace stowage::shell {

using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;
// Shows a desktop notification; the error says why none could be shown.
using Notifier = std::function<std::expected<void, std::string>(const std::string& title, const std::string& body)>;

// Queues one call; `done` runs later on the main thread with its answer, and
// answers come in the order the calls were made. Called on the main thread.
using CallPath = std::function<void(std::string command, std::string args_json, CallDone done)>;

// One exchange of file bytes with the page (core/attachments/file_requests.hpp).
struct FileExchange {
    std::string method;
    std::string path;   // percent-encoded, as it came
    std::string query;  // likewise
    std::string body;
};
using FileDone = std::function<void(FileAnswer)>;
// Queues one exchange; `done` runs later on the main thread. Called on the main thread.
using FilePath = std::function<void(FileExchange exchange, FileDone done)>;

// `state` is null only before start-up has opened the database.
Reply route_call(AppState* state, std::string_view command, std::string_view args_json, const UrlOpener& open_url,
                 const Notifier& notify = {});

// The program's one way into the core, for the page and for the shell itself
// (a screen lock sends "lock" the same way). Commands run on the worker of a
// CallQueue; the opener's call is answered at once on the main thread, since
// handing a URL to the desktop belongs there and waits for no command.
class CallRouter {
public:
    CallRouter(UrlOpener open_url, MainThreadPost post, Notifier notify = {});

    // Until this is called, commands answer "应用尚未就绪".
    void set_state(AppState* state) { state_.store(state); }

    // Call on the main thread; `done` runs there later (or at once for the
    // desktop's calls), exactly once.
    void call(std::string command, std::string args_json, CallDone done);
    // The same for file bytes: the exchange runs on the commands' worker, in
    // its turn among them.
    void exchange_file(FileExchange exchange, FileDone done);

private:
    UrlOpener open_url_;
    Notifier notify_;
    std::atomic<AppState*> state_{nullptr};
    MainThreadPost post_;
    CallQueue commands_;
};

}  // namespace stowage::shell

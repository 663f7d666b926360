// stowage-devserver --data-dir DIR [--port N] [--timeout SECONDS]
//
// The page and the real core over loopback HTTP, for browser tests: the same
// embedded assets, lookup and policy as the window, plus window.stowage.invoke
// as POST /__stowage/invoke. Prints the URL to open as its first line.
// --timeout (default 10) is how long a connection may take to send a whole
// request, and again to take in the answer.

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <unistd.h>
#include <openssl/crypto.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "core/attachments/file_requests.hpp"
#include "core/call_message.hpp"
#include "core/crypto/random.hpp"
#include "core/ids.hpp"
#include "core/startup.hpp"
#include "tools/devserver/access.hpp"
#include "tools/devserver/exchange_limits.hpp"
#include "tools/devserver/inject.hpp"
#include "web/csp.hpp"
#include "web/media_type.hpp"
#include "web/scripts.hpp"
#include "web/serve.hpp"

namespace {

using stowage::devserver::Origin;

struct Options {
    std::string data_dir;
    int port = 0;
    int timeout_seconds = 10;
};

bool parse_int(std::string_view text, int min, int max, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        if (arg == "--data-dir") {
            options.data_dir = value;
        } else if (arg == "--port") {
            if (!parse_int(value, 0, 65535, options.port)) return std::nullopt;
        } else if (arg == "--timeout") {
            if (!parse_int(value, 1, 3600, options.timeout_seconds)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (options.data_dir.empty()) return std::nullopt;
    return options;
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    stowage::fill_random(raw);
    return stowage::lower_hex(raw);
}

struct Server {
    stowage::AppState* state;
    Origin self;
    std::string token;
};

std::optional<std::string_view> header(SoupServerMessage* msg, const char* name) {
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

void respond(SoupServerMessage* msg, unsigned status, const std::string& content_type, std::string_view body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
    soup_server_message_set_response(msg, content_type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void refuse(SoupServerMessage* msg, unsigned status, std::string_view why) {
    respond(msg, status, "text/plain; charset=utf-8", why);
}

struct ParamListFree {
    void operator()(GHashTable* list) const { soup_header_free_param_list(list); }
};

bool has_session(const Server& server, SoupServerMessage* msg) {
    const auto cookie_header = header(msg, "Cookie");
    if (!cookie_header) return false;
    const std::unique_ptr<GHashTable, ParamListFree> cookies(soup_header_parse_semi_param_list(cookie_header->data()));
    const std::string name(stowage::devserver::kSessionCookie);
    const auto* value = static_cast<const char*>(g_hash_table_lookup(cookies.get(), name.c_str()));
    return value != nullptr && stowage::devserver::same_secret(server.token, value);
}

const char* query_token(GHashTable* query) {
    return query ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
}

// A body may hold a password, and the HTTP library reads it into stack
// buffers of its own: once the main loop is back at its shallowest, the stack
// below it is wiped. (Its heap buffers are wiped as they are freed, see main.)
gboolean scrub_stack(gpointer) {
    volatile unsigned char below[128 * 1024];
    OPENSSL_cleanse(const_cast<unsigned char*>(below), sizeof below);
    return G_SOURCE_REMOVE;
}

// {"cmd": NAME, "args": OBJECT} in, {"ok": RESULT} or {"error": TEXT} out, as
// the window's bridge and the driver answer.
void invoke(Server& server, SoupServerMessage* msg) {
    if (soup_server_message_get_method(msg) != std::string_view("POST")) {
        return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "POST only");
    }
    g_autoptr(GBytes) bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const std::string answer =
        stowage::format_reply(stowage::answer_call(*server.state, std::string_view(data ? data : "", size)));
    respond(msg, SOUP_STATUS_OK, "application/json; charset=utf-8", answer);
    g_idle_add(scrub_stack, nullptr);
}

// The page's file bytes, answered as the window's scheme answers them.
void exchange_file(Server& server, SoupServerMessage* msg, const char* path) {
    g_autoptr(GBytes) bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    const stowage::FileAnswer answer =
        stowage::answer_file_request(*server.state, soup_server_message_get_method(msg), path, query ? query : "",
                                     std::string_view(data ? data : "", size));
    if (!answer.download_name.empty()) {
        g_autoptr(GHashTable) params = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(params, const_cast<char*>("filename"), const_cast<char*>(answer.download_name.c_str()));
        soup_message_headers_set_content_disposition(soup_server_message_get_response_headers(msg), "attachment", params);
    }
    if (answer.body_fd < 0) return respond(msg, answer.status, answer.content_type, answer.body);
    // The export: a test's worth of bytes, read back whole.
    std::string body;
    char piece[64 * 1024];
    for (ssize_t n; (n = ::read(answer.body_fd, piece, sizeof piece)) > 0;) body.append(piece, static_cast<std::size_t>(n));
    ::close(answer.body_fd);
    respond(msg, answer.status, answer.content_type, body);
}

void serve_asset(SoupServerMessage* msg, const char* path) {
    const std::string_view method = soup_server_message_get_method(msg);
    if (method != "GET" && method != "HEAD") return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "GET only");
    auto served = stowage::web::serve(stowage::web::embedded_assets(), path);
    if (!served) return refuse(msg, SOUP_STATUS_NOT_FOUND, "not found");
    const std::string type = stowage::web::content_type_header(served->asset->media_type);
    if (!served->is_html()) return respond(msg, SOUP_STATUS_OK, type, served->body);

    const std::string nonce = random_hex(16);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Security-Policy",
                                 stowage::web::content_security_policy(nonce).c_str());
    respond(msg, SOUP_STATUS_OK, type,
            stowage::devserver::inject_script(served->body, stowage::web::kHttpBridgeScript, nonce));
}

// Runs once the headers are in, before any of the body is read: whoever may
// not call gets no byte of a body read, and no body beyond the cap is read.
void check_headers(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer data) {
    using stowage::devserver::refuse_unread;
    const auto& server = *static_cast<const Server*>(data);
    if (!stowage::devserver::request_is_local(server.self, header(msg, "Host"), header(msg, "Origin"))) {
        return refuse_unread(msg, SOUP_STATUS_FORBIDDEN, "forbidden: foreign Host or Origin");
    }
    if (const char* token = query_token(query)) {
        if (!stowage::devserver::same_secret(server.token, token)) {
            return refuse_unread(msg, SOUP_STATUS_FORBIDDEN, "bad token");
        }
    } else if (!has_session(server, msg)) {
        return refuse_unread(msg, SOUP_STATUS_FORBIDDEN, "forbidden: open the URL that stowage-devserver printed");
    }
    switch (stowage::devserver::body_refusal(soup_server_message_get_request_headers(msg))) {
        case 0:
            return;
        case SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE:
            return refuse_unread(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "request body over 64 MB");
        default:
            return refuse_unread(msg, SOUP_STATUS_LENGTH_REQUIRED, "request body without Content-Length");
    }
}

// Only requests that passed check_headers get here.
void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    auto& server = *static_cast<Server*>(data);
    if (query_token(query) != nullptr) {
        // Trade the token for the cookie and drop it from the address bar.
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        soup_message_headers_append(headers, "Set-Cookie", stowage::devserver::session_cookie(server.token).c_str());
        soup_message_headers_replace(headers, "Location", path);
        return respond(msg, SOUP_STATUS_SEE_OTHER, "text/plain; charset=utf-8", "");
    }
    if (path == stowage::web::kHttpInvokePath) return invoke(server, msg);
    if (stowage::is_file_request(path)) return exchange_file(server, msg, path);
    serve_asset(msg, path);
}

gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    // Every freed block is overwritten: the HTTP library's buffers held the
    // bodies, passwords among them, and free them unwiped.
    mallopt(M_PERTURB, 0xa5);  // NOLINT(concurrency-mt-unsafe): before any thread starts
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: stowage-devserver --data-dir DIR [--port N] [--timeout SECONDS]\n");
        return 2;
    }
    auto state = stowage::open_state(options->data_dir);
    if (!state) {
        std::fprintf(stderr, "%s\n", state.error().c_str());
        return 1;
    }

    // Declared before the soup server, which calls into it until it is gone.
    Server server{state->get(), Origin{0}, random_hex(32)};
    g_autoptr(SoupServer) soup = soup_server_new("server-header", "stowage-devserver", nullptr);
    soup_server_add_early_handler(soup, nullptr, check_headers, &server, nullptr);
    soup_server_add_handler(soup, nullptr, handle, &server, nullptr);
    stowage::devserver::limit_exchange_time(soup, std::chrono::seconds(options->timeout_seconds));

    g_autoptr(GError) error = nullptr;
    if (!soup_server_listen_local(soup, static_cast<guint>(options->port), SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::fprintf(stderr, "stowage-devserver: cannot listen on 127.0.0.1:%d: %s\n", options->port, error->message);
        return 1;
    }
    g_autoslist(GUri) uris = soup_server_get_uris(soup);
    server.self.port = g_uri_get_port(static_cast<GUri*>(uris->data));

    // The tests read the address from this line; without it they would wait for nothing.
    if (std::printf("%s/?token=%s\n", server.self.origin().c_str(), server.token.c_str()) < 0 || std::fflush(stdout) != 0) {
        std::perror("stowage-devserver: cannot write the address");
        return 1;
    }

    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    return 0;
}

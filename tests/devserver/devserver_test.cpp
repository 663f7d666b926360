// stowage-devserver as a browser test sees it: a real process on loopback,
// reached over HTTP.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devserver/inject.hpp"
#include "web/csp.hpp"

namespace {

// What one HTTP exchange returned. Status stays 0 and the other fields stay empty when no answer
// arrived; send_to records a test failure in that case.
struct Response {
    unsigned status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;

    // The lookup uses the name exactly as given, so callers pass it in lower case. A missing
    // header reads as an empty string.
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The defaults make a plain GET of the root with no body. Tests use designated initialisers to set
// only the fields that differ.
struct Request {
    std::string method = "GET";
    std::string path = "/";
    // When set, the body is sent as application/json. When absent, no body is sent at all, which
    // is not the same as an empty body.
    std::optional<std::string> body = std::nullopt;
    std::map<std::string, std::string> headers = {};
};

// One stowage-devserver on a fresh data folder, stopped with SIGTERM.
struct DevserverProcess {
    // Stays null until start has launched the server, and the destructor does nothing while it is
    // null.
    GSubprocess* process = nullptr;
    std::string data_dir, url, base;
    int port = 0;

    DevserverProcess() = default;
    // The destructor signals, waits on and releases the process, so a copy would do each of these
    // a second time.
    DevserverProcess(const DevserverProcess&) = delete;
    DevserverProcess& operator=(const DevserverProcess&) = delete;

    // Returns null when the temporary folder, the process or its first printed line is missing or
    // malformed. A server that was already launched is still stopped through the returned
    // pointer's destructor.
    static std::unique_ptr<DevserverProcess> start(const std::vector<std::string>& extra_args = {}) {
        auto server = std::make_unique<DevserverProcess>();
        g_autofree char* tmp = g_dir_make_tmp("stowage-devserver-XXXXXX", nullptr);
        if (tmp == nullptr) return nullptr;
        // The data folder does not exist yet, so the server has to create it itself, the way
        // open_state does.
        server->data_dir = std::string(tmp) + "/data";

        // Extra arguments follow the data folder, and g_subprocess_newv needs the terminating
        // null.
        std::vector<const char*> argv{STOWAGE_DEVSERVER, "--data-dir", server->data_dir.c_str()};
        for (const auto& arg : extra_args) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        g_autoptr(GError) error = nullptr;
        server->process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
        if (server->process == nullptr) return nullptr;
        g_autoptr(GDataInputStream) out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server->process));
        // Blocks until the server prints its first line, so the URL is known before any request is
        // sent.
        g_autofree char* line = g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr);
        if (line == nullptr) return nullptr;
        server->url = line;
        const auto token_at = server->url.find("/?token=");
        // Accepts only a loopback IPv4 address followed by a token query.
        if (!server->url.starts_with("http://127.0.0.1:") || token_at == std::string::npos) return nullptr;
        server->base = server->url.substr(0, token_at);
        server->port = std::stoi(server->base.substr(server->base.rfind(':') + 1));
        return server;
    }

    // Sends SIGTERM, waits for the process, and expects a normal exit with status 0. A server that
    // crashes or hangs on shutdown shows up as a failure of whichever test owns it.
    ~DevserverProcess() {
        if (process == nullptr) return;
        g_subprocess_send_signal(process, SIGTERM);
        EXPECT_TRUE(g_subprocess_wait(process, nullptr, nullptr));
        EXPECT_TRUE(g_subprocess_get_if_exited(process));
        EXPECT_EQ(g_subprocess_get_exit_status(process), 0) << "SIGTERM ends the server cleanly";
        g_object_unref(process);
    }
};

// A client that writes raw bytes: what a browser never sends, and never
// finishes sending.
class RawClient {
public:
    explicit RawClient(int port) {
        g_autoptr(GSocketClient) client = g_socket_client_new();
        g_autoptr(GError) error = nullptr;
        connection_.reset(g_socket_client_connect_to_host(client, "127.0.0.1", static_cast<guint16>(port), nullptr, &error));
        if (!connection_) ADD_FAILURE() << error->message;
    }

    void send(std::string_view bytes) {
        if (!connection_) return;
        // A server that has closed already makes this fail, which the reads report.
        (void)g_socket_send(socket(), bytes.data(), bytes.size(), nullptr, nullptr);
    }

    // What the server sends until it closes the connection, or nothing if it
    // still holds it open after `wait`.
    std::optional<std::string> answer_until_closed(std::chrono::milliseconds wait) {
        // The deadline is in microseconds because g_get_monotonic_time counts in them: a 300 ms
        // wait adds 300000.
        if (!connection_) return std::nullopt;
        std::string got;
        const gint64 until = g_get_monotonic_time() + wait.count() * 1000;
        for (;;) {
            // Each wait uses only the time still left, floored at 0, so a zero wait just polls
            // once without blocking.
            const gint64 left = std::max<gint64>(until - g_get_monotonic_time(), 0);
            // Returns nullopt when nothing readable arrives in time. Bytes already received
            // without a close are then dropped, so a connection still held open always reads as
            // nullopt.
            if (!g_socket_condition_timed_wait(socket(), G_IO_IN, left, nullptr, nullptr)) return std::nullopt;
            char buffer[4096];
            const gssize n = g_socket_receive(socket(), buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) return got;  // closed, or reset with our bytes unread
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    GSocket* socket() const { return g_socket_connection_get_socket(connection_.get()); }

    // Deleter that lets unique_ptr release the GLib connection object with g_object_unref.
    struct Unref {
        void operator()(GSocketConnection* connection) const { g_object_unref(connection); }
    };
    std::unique_ptr<GSocketConnection, Unref> connection_;
};

// All tests in the suite share one server, one data folder and one soup session. State carries
// over from test to test, so a master password set in one test is seen by every test after it.
class DevserverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = DevserverProcess::start();
        ASSERT_NE(server_, nullptr) << "stowage-devserver did not start";
        data_dir_ = server_->data_dir;
        url_ = server_->url;
        base_ = server_->base;
        // A null proxy resolver sends requests straight to loopback rather than through any proxy
        // set in the environment.
        session_ = soup_session_new_with_options("proxy-resolver", nullptr, nullptr);
    }

    // The session is cleared before the server is stopped.
    static void TearDownTestSuite() {
        g_clear_object(&session_);
        server_.reset();
    }

    static Response send(const Request& request) { return send_to(base_, request); }

    // Builds the URL as base plus path. NO_REDIRECT keeps a 303 visible to the test instead of
    // having it followed.
    static Response send_to(const std::string& base, const Request& request) {
        g_autoptr(SoupMessage) msg = soup_message_new(request.method.c_str(), (base + request.path).c_str());
        soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
        // Using replace rather than append keeps a single value per header name.
        for (const auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
        if (request.body) {
            g_autoptr(GBytes) body = g_bytes_new(request.body->data(), request.body->size());
            soup_message_set_request_body_from_bytes(msg, "application/json", body);
        }
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) body = soup_session_send_and_read(session_, msg, nullptr, &error);
        Response response;
        // A transport failure means no response at all: a failure is recorded and status 0 is
        // returned.
        if (body == nullptr) {
            ADD_FAILURE() << error->message;
            return response;
        }
        response.status = soup_message_get_status(msg);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        // g_bytes_get_data may return null for an empty body, so the empty string stands in for
        // it.
        response.body.assign(data ? data : "", size);
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
        const char *name = nullptr, *value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            // Names are lowered so that header() finds them however the server spelled them. When
            // a name repeats, only its last value is kept.
            g_autofree char* lower = g_ascii_strdown(name, -1);
            response.headers[lower] = value;
        }
        return response;
    }

    // The cookie a browser keeps after opening the printed URL.
    static std::string session_cookie(const DevserverProcess& server = *server_) {
        // No connection is kept for later: the server may drop it once idle.
        const Response opened = send_to(server.base, {.path = server.url.substr(server.base.size()),
                                                      .headers = {{"Connection", "close"}}});
        // If no Set-Cookie header came back, find yields npos and the result is an empty string.
        const std::string set_cookie = opened.header("set-cookie");
        // Keeps only the name=value pair before the first ';'. For example, "stowage_session=abc;
        // HttpOnly; SameSite=Strict" becomes "stowage_session=abc".
        return set_cookie.substr(0, set_cookie.find(';'));
    }

    // Fetches a fresh cookie for every call. emplace leaves alone any Cookie header the caller
    // already passed.
    static Response call(const std::string& body, std::map<std::string, std::string> headers = {}) {
        headers.emplace("Cookie", session_cookie());
        return send({.method = "POST", .path = "/__stowage/invoke", .body = body, .headers = headers});
    }

    static inline std::unique_ptr<DevserverProcess> server_;
    static inline SoupSession* session_ = nullptr;
    static inline std::string data_dir_, url_, base_;
};

TEST_F(DevserverTest, OpensTheDatabaseLikeStartUp) {
    EXPECT_TRUE(g_file_test((data_dir_ + "/stowage.db").c_str(), G_FILE_TEST_IS_REGULAR));
}

// Each of these is refused: no token, a wrong token, a command without a cookie, and a cookie
// whose value was guessed.
TEST_F(DevserverTest, RefusesEveryoneWithoutTheTokenOrItsCookie) {
    EXPECT_EQ(send({.path = "/"}).status, 403u);
    EXPECT_EQ(send({.path = "/?token=0123"}).status, 403u);
    EXPECT_EQ(send({.method = "POST", .path = "/__stowage/invoke", .body = R"({"cmd":"is_unlocked"})"}).status, 403u);
    EXPECT_EQ(send({.path = "/", .headers = {{"Cookie", "stowage_session=guess"}}}).status, 403u);
}

TEST_F(DevserverTest, TradesTheTokenForAStrictHttpOnlyCookie) {
    const Response opened = send({.path = url_.substr(base_.size())});
    EXPECT_EQ(opened.status, 303u);
    // A 303 to "/" takes the browser off the URL that holds the token.
    EXPECT_EQ(opened.header("location"), "/") << "the token leaves the address bar";
    const std::string cookie = opened.header("set-cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    // The cookie alone now opens the page.
    EXPECT_EQ(send({.path = "/", .headers = {{"Cookie", session_cookie()}}}).status, 200u);
}

TEST_F(DevserverTest, RefusesForeignHostOrOriginEvenWithTheCookie) {
    const std::string port = base_.substr(base_.rfind(':') + 1);
    const std::string cookie = session_cookie();
    EXPECT_EQ(send({.headers = {{"Cookie", cookie}, {"Host", "attacker.example:" + port}}}).status, 403u);
    EXPECT_EQ(send({.headers = {{"Cookie", cookie}, {"Host", "localhost:" + port}}}).status, 403u);
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})", {{"Origin", "http://attacker.example"}}).status, 403u);
    // An Origin is accepted only when it equals base. A foreign origin and the literal "null" are
    // both refused.
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})", {{"Origin", "null"}}).status, 403u);
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})", {{"Origin", base_}}).status, 200u);
}

TEST_F(DevserverTest, ServesThePageWithTheBridgeAdmittedByNonce) {
    const std::string cookie = session_cookie();
    // A path that is not a file is answered with the page itself.
    const Response page = send({.path = "/items", .headers = {{"Cookie", cookie}}});  // falls back to the page
    ASSERT_EQ(page.status, 200u);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");

    const std::string csp = page.header("content-security-policy");
    const std::string prefix = std::string(stowage::web::kContentSecurityPolicy) + "; script-src 'self' 'nonce-";
    ASSERT_TRUE(csp.starts_with(prefix)) << csp;
    // The header ends with the nonce followed by a closing quote, so the prefix and that last
    // character are cut away to leave the nonce.
    const std::string nonce = csp.substr(prefix.size(), csp.size() - prefix.size() - 1);
    ASSERT_GE(nonce.size(), 16u);

    // Finds the inline script that carries that nonce; the page's module script must come after
    // it.
    const auto bridge = page.body.find("<script nonce=\"" + nonce + "\">");
    ASSERT_NE(bridge, std::string::npos);
    EXPECT_NE(page.body.find("window, \"stowage\"", bridge), std::string::npos);
    const auto module = page.body.find("<script type=\"module\"");
    ASSERT_NE(module, std::string::npos);
    EXPECT_LT(bridge, module) << "the bridge must exist before the page's script runs";

    const Response again = send({.path = "/", .headers = {{"Cookie", cookie}}});
    // A second load of the page must carry a different nonce.
    EXPECT_NE(again.header("content-security-policy"), csp) << "a fresh nonce per document";
}

TEST_F(DevserverTest, ServesOtherAssetsWithTheirType) {
    const std::string cookie = session_cookie();
    const Response page = send({.path = "/", .headers = {{"Cookie", cookie}}});
    const auto at = page.body.find("src=\"/assets/");
    ASSERT_NE(at, std::string::npos);
    // at + 5 skips the five characters of src=" and the path runs to the next quote. For example,
    // src="/assets/index.js" gives "/assets/index.js".
    const std::string script = page.body.substr(at + 5, page.body.find('"', at + 5) - at - 5);
    const Response js = send({.path = script, .headers = {{"Cookie", cookie}}});
    EXPECT_EQ(js.status, 200u);
    EXPECT_EQ(js.header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(js.body.empty());
}

// Replies use the bridge's JSON shape: {"ok":…} on success and {"error":…} on failure, both with
// status 200.
TEST_F(DevserverTest, CommandsReachTheCoreAndAnswerAsTheBridgeDoes) {
    EXPECT_EQ(call(R"({"cmd":"check_has_master_password"})").body, R"({"ok":false})");
    EXPECT_EQ(call(R"({"cmd":"is_unlocked","args":{}})").body, R"({"ok":false})");
    EXPECT_EQ(call(R"({"cmd":"get_items","args":{}})").body, R"({"error":"应用已锁定"})");

    // Command names are matched case-sensitively, so a name differing only in case is an unknown
    // command.
    const Response unknown = call(R"({"cmd":"Get_Items"})");
    EXPECT_EQ(unknown.status, 200u);
    EXPECT_TRUE(unknown.body.starts_with(R"({"error":")")) << unknown.body;
    // The cases are a body that is not JSON, a body that is not an object, a missing cmd, and a
    // cmd that is not a string.
    for (const char* bad : {"not json", "[]", R"({"args":{}})", R"({"cmd":5})"}) {
        const Response answer = call(bad);
        EXPECT_EQ(answer.status, 200u);
        EXPECT_TRUE(answer.body.starts_with(R"({"error":")")) << bad << " -> " << answer.body;
    }
    // The command endpoint answers a GET with 405.
    EXPECT_EQ(send({.path = "/__stowage/invoke", .headers = {{"Cookie", session_cookie()}}}).status, 405u);

    // A body nested far beyond any real call is answered, and the server lives on.
    const std::string deep = R"({"cmd":"get_items","args":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // 100000 nested arrays are refused with a nesting error instead of being parsed. The next call
    // shows the server still answers.
    EXPECT_EQ(call(deep).body, R"({"error":"无效的调用: 嵌套过深"})");
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})").body, R"({"ok":false})");
}

// The answer comes while the body is still unsent: it was judged on its
// headers and none of it is read.
TEST_F(DevserverTest, RefusesOnTheHeadersBeforeAnyBodyIsSent) {
    // Requests are written by hand so the test can send headers that promise a body which never
    // comes.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port) + "\r\n";
    const std::string cookie = "Cookie: " + session_cookie() + "\r\n";
    const std::string post = "POST /__stowage/invoke HTTP/1.1\r\n";
    const std::pair<std::string, std::string_view> cases[] = {
        {post + host + "Content-Length: 1000\r\n\r\n", "HTTP/1.1 403 "},
        {post + host + cookie + "Origin: http://attacker.example\r\nContent-Length: 1000\r\n\r\n", "HTTP/1.1 403 "},
        {post + "Host: attacker.example\r\n" + cookie + "Content-Length: 1000\r\n\r\n", "HTTP/1.1 403 "},
        {"POST /?token=0123 HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n", "HTTP/1.1 403 "},
        {post + host + cookie + "Content-Length: 67108865\r\n\r\n", "HTTP/1.1 413 "},
        {post + host + cookie + "Transfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 "},
    };
    // Each case uses its own connection, and the server has 5 s to answer and close it.
    for (const auto& [head, status] : cases) {
        RawClient client(server_->port);
        client.send(head);
        const auto answer = client.answer_until_closed(std::chrono::seconds(5));
        ASSERT_TRUE(answer.has_value()) << "no answer to\n" << head;
        EXPECT_TRUE(answer->starts_with(status)) << head << "->\n" << *answer;
    }

    // A body of exactly the cap is waited for.
    RawClient at_cap(server_->port);
    // A body of exactly the cap is not refused, so the server keeps the connection open and waits
    // for the body. The next call shows other requests are still served meanwhile.
    at_cap.send(post + host + cookie + "Content-Length: 67108864\r\n\r\n");
    EXPECT_FALSE(at_cap.answer_until_closed(std::chrono::milliseconds(300)).has_value());
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})").body, R"({"ok":false})");
}

// Many connections that never finish their requests, a byte at a time or not
// at all, or that stay open after one: others are served meanwhile, and each
// is dropped once its time is up.
TEST_F(DevserverTest, DropsSlowClientsAndServesOthersMeanwhile) {
    constexpr int kTimeoutSeconds = 2;
    // A second server with a 2 s timeout, so the shared server's settings and connections are left
    // untouched.
    const auto server = DevserverProcess::start({"--timeout", std::to_string(kTimeoutSeconds)});
    ASSERT_NE(server, nullptr);
    const std::string cookie = session_cookie(*server);
    const std::string head = "POST /__stowage/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port) +
                             "\r\nCookie: " + cookie + "\r\n";
    // A header line that never ends: 200 'a' characters with no CRLF after them.
    const std::string trickle = head + "X-Slow: " + std::string(200, 'a');

    // Twenty connections in each of five groups makes 100 connections held open at once.
    constexpr int kEach = 20;
    // Content-Length 21 is exactly the length of {"cmd":"is_unlocked"}, so this request is
    // complete. The kept-alive clients then leave their connection open after the answer.
    const std::string whole = head + "Content-Length: 21\r\n\r\n{\"cmd\":\"is_unlocked\"}";
    std::vector<std::unique_ptr<RawClient>> idle, half_headers, half_body, trickling, kept_alive;
    for (int i = 0; i < kEach; ++i) {
        idle.push_back(std::make_unique<RawClient>(server->port));
        half_headers.push_back(std::make_unique<RawClient>(server->port));
        half_headers.back()->send(head);
        half_body.push_back(std::make_unique<RawClient>(server->port));
        // Declares 100 body bytes but sends only the 7 of {"cmd":.
        half_body.back()->send(head + "Content-Length: 100\r\n\r\n{\"cmd\":");
        trickling.push_back(std::make_unique<RawClient>(server->port));
        kept_alive.push_back(std::make_unique<RawClient>(server->port));
        kept_alive.back()->send(whole);
    }

    // Connection: close keeps the session from holding a connection that this short-timeout server
    // would drop between calls.
    const auto is_unlocked = [&] {
        return send_to(server->base, {.method = "POST",
                                      .path = "/__stowage/invoke",
                                      .body = R"({"cmd":"is_unlocked"})",
                                      .headers = {{"Cookie", cookie}, {"Connection", "close"}}});
    };
    EXPECT_EQ(is_unlocked().body, R"({"ok":false})") << "served while the slow ones hang";

    // Trickle a header byte every 100 ms; every slow client must be cut off
    // within its time plus a margin, the tricklers included.
    std::vector<RawClient*> open;
    for (auto* group : {&idle, &half_headers, &half_body, &trickling, &kept_alive}) {
        for (auto& client : *group) open.push_back(client.get());
    }
    // The server's timeout plus a 5 s margin gives 7 s in all.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds + 5);
    std::size_t sent = 0;
    while (!open.empty() && std::chrono::steady_clock::now() < give_up) {
        // Each round sends every trickler the next byte, cycling through the line because sent is
        // taken modulo its length.
        for (auto& client : trickling) client->send(trickle.substr(sent % trickle.size(), 1));
        ++sent;
        // A zero wait polls each connection once. A client is removed only when the server has
        // closed it, even when the close comes with no bytes.
        std::erase_if(open, [](RawClient* client) {
            return client->answer_until_closed(std::chrono::milliseconds(0)).has_value();
        });
        // At 100 ms per round, about 70 rounds fit before the deadline.
        g_usleep(100 * 1000);
    }
    EXPECT_TRUE(open.empty()) << open.size() << " slow connections still open";
    EXPECT_EQ(is_unlocked().body, R"({"ok":false})") << "served after the slow ones are gone";
}

// The page's file bytes: refused while locked or for an unknown id, served
// with no-store while unlocked, the export handed over as a download. Runs
// after the tests above, which want no master password set.
TEST_F(DevserverTest, FilesTravelOutsideTheBridgeAndOnlyWhileUnlocked) {
    const std::string cookie = session_cookie();
    const auto get = [&](const std::string& path) { return send({.path = path, .headers = {{"Cookie", cookie}}}); };
    const auto post = [&](const std::string& path, const std::string& body) {
        return send({.method = "POST", .path = path, .body = body, .headers = {{"Cookie", cookie}}});
    };
    gsize png_size = 0;
    // The bytes uploaded as a picture, decoded from base64 when the test runs.
    g_autofree guchar* png_bytes = g_base64_decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", &png_size);
    const std::string png(reinterpret_cast<const char*>(png_bytes), png_size);
    // An id in the same form as the ones the server hands out, but naming no stored file.
    const std::string unknown = "/files/1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";

    // No master password is set yet, so file routes are refused like commands made while locked.
    EXPECT_EQ(get(unknown + "/thumb?px=64").status, 403u);
    EXPECT_EQ(post("/files/upload?name=a.png", png).status, 403u);
    EXPECT_EQ(get("/files/export.zip").status, 403u);

    // Setting the password leaves the state unlocked, so the uploads below are accepted.
    ASSERT_EQ(call(R"({"cmd":"setup_master_password","args":{"password":"pw"}})").body, R"({"ok":null})");
    // The name is percent-encoded UTF-8, and the reply carries it decoded.
    const Response added = post("/files/upload?name=%E9%93%AD%E7%89%8C.png", png);
    ASSERT_EQ(added.status, 200u);
    ASSERT_TRUE(added.body.starts_with(R"({"ok":{"id":")")) << added.body;
    EXPECT_NE(added.body.find(R"("name":"铭牌.png")"), std::string::npos) << added.body;
    // {"ok":{"id":" is 13 characters long, and the 36 characters after it are the id.
    const std::string id = added.body.substr(13, 36);

    const Response original = get("/files/" + id + "/original");
    EXPECT_EQ(original.status, 200u);
    EXPECT_EQ(original.body, png);
    EXPECT_EQ(original.header("content-type"), "image/png");
    EXPECT_EQ(original.header("cache-control"), "no-store");
    const Response thumb = get("/files/" + id + "/thumb?px=64");
    EXPECT_EQ(thumb.status, 200u);
    EXPECT_TRUE(thumb.body.starts_with("\x89PNG")) << "a picture with transparency stays a PNG";
    EXPECT_EQ(get(unknown + "/original").status, 404u);
    // px must be a number, otherwise the request gets 400.
    EXPECT_EQ(get("/files/" + id + "/thumb?px=big").status, 400u);
    // A path climbing out is the page's own fallback, never a file of the data folder.
    EXPECT_EQ(get("/files/%2e%2e/stowage.db/original").body.find("SQLite format 3"), std::string::npos);

    // A file that is not a picture or PDF is still answered with 200; the refusal is in the JSON
    // body.
    const Response refused = post("/files/upload?name=notes.png", "just text");
    EXPECT_EQ(refused.status, 200u);
    EXPECT_NE(refused.body.find("「notes.png」不是可识别的照片或 PDF 文件"), std::string::npos) << refused.body;

    const Response exported = get("/files/export.zip");
    EXPECT_EQ(exported.status, 200u);
    EXPECT_EQ(exported.header("content-type"), "application/zip");
    EXPECT_TRUE(exported.header("content-disposition").starts_with("attachment")) << exported.header("content-disposition");
    EXPECT_TRUE(exported.body.starts_with("PK\x03\x04"));
    // Importing the export just taken adds 0 items, since each of them is already present.
    const Response imported = post("/files/import", exported.body);
    EXPECT_EQ(imported.status, 200u);
    EXPECT_TRUE(imported.body.starts_with(R"({"ok":{"added":0)")) << imported.body;

    // After locking, files already stored are refused too.
    ASSERT_EQ(call(R"({"cmd":"lock"})").body, R"({"ok":null})");
    EXPECT_EQ(get("/files/" + id + "/original").status, 403u);
    EXPECT_EQ(get("/files/" + id + "/thumb?px=64").status, 403u);
}

// The script is inserted right after the opening head tag, matched without regard to case and with
// attributes allowed. A header tag is not taken for head, and with no head tag the script goes
// first.
TEST(InjectScript, GoesRightAfterTheOpeningHeadTag) {
    using stowage::devserver::inject_script;
    EXPECT_EQ(inject_script("<html><head><title>x</title></head>", "S", "N"),
              "<html><head><script nonce=\"N\">S</script><title>x</title></head>");
    EXPECT_EQ(inject_script("<HTML><HEAD lang=\"zh\">", "S", "N"), "<HTML><HEAD lang=\"zh\"><script nonce=\"N\">S</script>");
    EXPECT_EQ(inject_script("<header>a</header>", "S", "N"), "<script nonce=\"N\">S</script><header>a</header>");
    EXPECT_EQ(inject_script("", "S", "N"), "<script nonce=\"N\">S</script>");
}

}  // namespace

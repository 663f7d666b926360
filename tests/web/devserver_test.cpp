// stowage-devserver as a browser test sees it: a real process on loopback,
// reached over HTTP.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <csignal>
#include <map>
#include <optional>
#include <string>

#include "tools/devserver/inject.hpp"
#include "web/csp.hpp"

namespace {

// send stores every header name in lower case, so lookups must use lower-case names; a missing
// header reads as an empty string.
struct Response {
    unsigned status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;

    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The defaults let each test name only the fields it changes through designated initializers.
struct Request {
    std::string method = "GET";
    std::string path = "/";
    std::optional<std::string> body = std::nullopt;
    std::map<std::string, std::string> headers = {};
};

class DevserverTest : public ::testing::Test {
protected:
    // One server process serves every test in the suite; data_dir_ names a subfolder of a fresh
    // temporary folder that does not exist yet when the server starts.
    static void SetUpTestSuite() {
        char* tmp = g_dir_make_tmp("stowage-devserver-XXXXXX", nullptr);
        ASSERT_NE(tmp, nullptr);
        data_dir_ = std::string(tmp) + "/data";
        g_free(tmp);

        GError* error = nullptr;
        process_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, STOWAGE_DEVSERVER, "--data-dir",
                                    data_dir_.c_str(), nullptr);
        ASSERT_NE(process_, nullptr) << error->message;
        GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
        // Blocks until the server prints its first line, which is taken to be the URL carrying the
        // token.
        char* line = g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr);
        g_object_unref(out);
        ASSERT_NE(line, nullptr) << "no URL line";
        url_ = line;
        g_free(line);

        const auto token_at = url_.find("/?token=");
        ASSERT_NE(token_at, std::string::npos) << url_;
        base_ = url_.substr(0, token_at);
        ASSERT_TRUE(base_.starts_with("http://127.0.0.1:")) << url_;
        // With no proxy resolver, requests to loopback go straight to the server whatever proxy
        // the environment names.
        session_ = soup_session_new_with_options("proxy-resolver", nullptr, nullptr);
    }

    static void TearDownTestSuite() {
        g_object_unref(session_);
        // The server must exit with status 0 on SIGTERM, which the two checks below confirm.
        g_subprocess_send_signal(process_, SIGTERM);
        ASSERT_TRUE(g_subprocess_wait(process_, nullptr, nullptr));
        EXPECT_TRUE(g_subprocess_get_if_exited(process_));
        EXPECT_EQ(g_subprocess_get_exit_status(process_), 0) << "SIGTERM ends the server cleanly";
        g_object_unref(process_);
    }

    // Redirects are not followed, so the 303 from the token URL stays visible. Given headers
    // replace libsoup's own, which is how a test sends a foreign Host. On a transport failure the
    // test is marked failed and status stays 0.
    static Response send(const Request& request) {
        SoupMessage* msg = soup_message_new(request.method.c_str(), (base_ + request.path).c_str());
        soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
        for (const auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
        if (request.body) {
            GBytes* body = g_bytes_new(request.body->data(), request.body->size());
            soup_message_set_request_body_from_bytes(msg, "application/json", body);
            g_bytes_unref(body);
        }
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read(session_, msg, nullptr, &error);
        Response response;
        if (body == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            g_object_unref(msg);
            return response;
        }
        response.status = soup_message_get_status(msg);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        // An empty body may come back with a null data pointer.
        response.body.assign(data ? data : "", size);
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
        const char *name = nullptr, *value = nullptr;
        // A header name that repeats keeps only its last value.
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            char* lower = g_ascii_strdown(name, -1);
            response.headers[lower] = value;
            g_free(lower);
        }
        g_bytes_unref(body);
        g_object_unref(msg);
        return response;
    }

    // The cookie a browser keeps after opening the printed URL.
    static std::string session_cookie() {
        const Response opened = send({.path = url_.substr(base_.size())});
        const std::string set_cookie = opened.header("set-cookie");
        return set_cookie.substr(0, set_cookie.find(';'));
    }

    static Response call(const std::string& body, std::map<std::string, std::string> headers = {}) {
        // emplace leaves a Cookie the caller passed in place.
        headers.emplace("Cookie", session_cookie());
        return send({.method = "POST", .path = "/__stowage/invoke", .body = body, .headers = headers});
    }

    static inline GSubprocess* process_ = nullptr;
    static inline SoupSession* session_ = nullptr;
    static inline std::string data_dir_, url_, base_;
};

TEST_F(DevserverTest, OpensTheDatabaseLikeStartUp) {
    EXPECT_TRUE(g_file_test((data_dir_ + "/stowage.db").c_str(), G_FILE_TEST_IS_REGULAR));
}

// No cookie, a wrong token, a command without the cookie and a guessed cookie value are each
// refused.
TEST_F(DevserverTest, RefusesEveryoneWithoutTheTokenOrItsCookie) {
    EXPECT_EQ(send({.path = "/"}).status, 403u);
    EXPECT_EQ(send({.path = "/?token=0123"}).status, 403u);
    EXPECT_EQ(send({.method = "POST", .path = "/__stowage/invoke", .body = R"({"cmd":"is_unlocked"})"}).status, 403u);
    EXPECT_EQ(send({.path = "/", .headers = {{"Cookie", "stowage_session=guess"}}}).status, 403u);
}

TEST_F(DevserverTest, TradesTheTokenForAStrictHttpOnlyCookie) {
    const Response opened = send({.path = url_.substr(base_.size())});
    // The token is traded for the cookie and the browser is sent to "/", so the token leaves the
    // address bar.
    EXPECT_EQ(opened.status, 303u);
    EXPECT_EQ(opened.header("location"), "/") << "the token leaves the address bar";
    const std::string cookie = opened.header("set-cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_EQ(send({.path = "/", .headers = {{"Cookie", session_cookie()}}}).status, 200u);
}

TEST_F(DevserverTest, RefusesForeignHostOrOriginEvenWithTheCookie) {
    // The port is whatever follows the last ':' of base_.
    const std::string port = base_.substr(base_.rfind(':') + 1);
    const std::string cookie = session_cookie();
    EXPECT_EQ(send({.headers = {{"Cookie", cookie}, {"Host", "attacker.example:" + port}}}).status, 403u);
    // localhost is refused just like a foreign name, although it points at the same machine.
    EXPECT_EQ(send({.headers = {{"Cookie", cookie}, {"Host", "localhost:" + port}}}).status, 403u);
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})", {{"Origin", "http://attacker.example"}}).status, 403u);
    // The literal Origin "null" is refused, while the server's own base URL as Origin is accepted.
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})", {{"Origin", "null"}}).status, 403u);
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})", {{"Origin", base_}}).status, 200u);
}

TEST_F(DevserverTest, ServesThePageWithTheBridgeAdmittedByNonce) {
    const std::string cookie = session_cookie();
    const Response page = send({.path = "/items", .headers = {{"Cookie", cookie}}});  // falls back to the page
    ASSERT_EQ(page.status, 200u);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");

    const std::string csp = page.header("content-security-policy");
    const std::string prefix = std::string(stowage::web::kContentSecurityPolicy) + "; script-src 'self' 'nonce-";
    ASSERT_TRUE(csp.starts_with(prefix)) << csp;
    // The nonce is what lies between the prefix and the closing quote, the policy's last
    // character, e.g. "…'nonce-abc'" gives "abc".
    const std::string nonce = csp.substr(prefix.size(), csp.size() - prefix.size() - 1);
    ASSERT_GE(nonce.size(), 16u);

    // The injected bridge script must carry the very nonce the header allows.
    const auto bridge = page.body.find("<script nonce=\"" + nonce + "\">");
    ASSERT_NE(bridge, std::string::npos);
    EXPECT_NE(page.body.find("window, \"stowage\"", bridge), std::string::npos);
    const auto module = page.body.find("<script type=\"module\"");
    ASSERT_NE(module, std::string::npos);
    EXPECT_LT(bridge, module) << "the bridge must exist before the page's script runs";

    const Response again = send({.path = "/", .headers = {{"Cookie", cookie}}});
    EXPECT_NE(again.header("content-security-policy"), csp) << "a fresh nonce per document";
}

TEST_F(DevserverTest, ServesOtherAssetsWithTheirType) {
    const std::string cookie = session_cookie();
    const Response page = send({.path = "/", .headers = {{"Cookie", cookie}}});
    const auto at = page.body.find("src=\"/assets/");
    ASSERT_NE(at, std::string::npos);
    // at + 5 skips 'src="' and the length runs to the next quote, e.g. src="/assets/a.js" gives
    // "/assets/a.js".
    const std::string script = page.body.substr(at + 5, page.body.find('"', at + 5) - at - 5);
    const Response js = send({.path = script, .headers = {{"Cookie", cookie}}});
    EXPECT_EQ(js.status, 200u);
    EXPECT_EQ(js.header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(js.body.empty());
}

TEST_F(DevserverTest, CommandsReachTheCoreAndAnswerAsTheBridgeDoes) {
    // A fresh database has no master password, so the core is locked and get_items answers with an
    // error.
    EXPECT_EQ(call(R"({"cmd":"check_has_master_password"})").body, R"({"ok":false})");
    EXPECT_EQ(call(R"({"cmd":"is_unlocked","args":{}})").body, R"({"ok":false})");
    EXPECT_EQ(call(R"({"cmd":"get_items","args":{}})").body, R"({"error":"应用已锁定"})");

    // Command names are case-sensitive; this and the malformed bodies below still answer 200, with
    // the error in the body.
    const Response unknown = call(R"({"cmd":"Get_Items"})");
    EXPECT_EQ(unknown.status, 200u);
    EXPECT_TRUE(unknown.body.starts_with(R"({"error":")")) << unknown.body;
    for (const char* bad : {"not json", "[]", R"({"args":{}})", R"({"cmd":5})"}) {
        const Response answer = call(bad);
        EXPECT_EQ(answer.status, 200u);
        EXPECT_TRUE(answer.body.starts_with(R"({"error":")")) << bad << " -> " << answer.body;
    }
    // A GET on the command endpoint is refused as the wrong method.
    EXPECT_EQ(send({.path = "/__stowage/invoke", .headers = {{"Cookie", session_cookie()}}}).status, 405u);

    // A body nested far beyond any real call is answered, and the server lives on.
    const std::string deep = R"({"cmd":"get_items","args":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The deeply nested body gets its own error answer, and the next call shows the server still
    // answering.
    EXPECT_EQ(call(deep).body, R"({"error":"无效的调用: 嵌套过深"})");
    EXPECT_EQ(call(R"({"cmd":"is_unlocked"})").body, R"({"ok":false})");
}

// The script lands right after the opening head tag, matched in any case and with attributes;
// "<header>" is not taken for it, and without a head tag the script goes first.
TEST(InjectScript, GoesRightAfterTheOpeningHeadTag) {
    using stowage::devserver::inject_script;
    EXPECT_EQ(inject_script("<html><head><title>x</title></head>", "S", "N"),
              "<html><head><script nonce=\"N\">S</script><title>x</title></head>");
    EXPECT_EQ(inject_script("<HTML><HEAD lang=\"zh\">", "S", "N"), "<HTML><HEAD lang=\"zh\"><script nonce=\"N\">S</script>");
    EXPECT_EQ(inject_script("<header>a</header>", "S", "N"), "<script nonce=\"N\">S</script><header>a</header>");
    EXPECT_EQ(inject_script("", "S", "N"), "<script nonce=\"N\">S</script>");
}

}  // namespace

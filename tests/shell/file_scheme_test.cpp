// The page's file bytes through the page scheme of a real WebKitGTK view (run
// under Xvfb), against the real core: a POST body arrives whole, answers keep
// their status and headers, and nothing is served while locked.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/startup.hpp"
#include "shell/call_queue.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/native_shell.hpp"

namespace stowage::shell {
namespace {

// Filled in SetUpTestSuite before the page loads; both the queue's dispatcher and the file path
// read it on the worker thread.
std::unique_ptr<AppState> state;
// Each command runs dispatch on the queue's worker, and its completion goes back through
// post_to_main_thread.
CallQueue queue([](std::string_view command, std::string_view args) { return dispatch(*state, command, args); },
                post_to_main_thread);
ParkedAnswers parked;
// Each file request runs answer_file_request on the same worker as commands, then posts `done`
// with the answer to the main thread; both are moved through the two lambdas so the body is not
// copied.
const FilePath files = [](FileExchange exchange, FileDone done) {
    queue.submit_task([exchange = std::move(exchange), done = std::move(done)]() mutable {
        FileAnswer answer = answer_file_request(*state, exchange.method, exchange.path, exchange.query, exchange.body);
        post_to_main_thread(
            [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
};

class FileSchemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/stowage-file-scheme-XXXXXX";
        dir_ = mkdtemp(tmpl);
        auto opened = open_state(dir_);
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
        // The master password is set before the page loads, so the store can serve files until the
        // test dispatches "lock".
        ASSERT_TRUE(dispatch(*state, "setup_master_password", std::string_view(R"({"password":"pw"})")).ok);

        ASSERT_TRUE(gtk_init_check());
        WebKitWebContext* context = webkit_web_context_get_default();
        // The scheme is registered on the default context before the view is made from that
        // context and loads kPageUri.
        register_page_scheme(context, &parked, &files);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        window_ = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
        gtk_window_present(GTK_WINDOW(window_));
        bool loaded = false;
        // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK;
        // `loaded` is reached through the data pointer.
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded);
        webkit_web_view_load_uri(view_, kPageUri);
        const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!loaded && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        ASSERT_TRUE(loaded) << "the page did not load from the custom scheme";
    }

    static void TearDownTestSuite() {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Runs `body` as an async function in the page; its result as JSON.
    static std::string run(const std::string& body) {
        struct Outcome {
            bool done = false;
            std::string json;
        } outcome;
        // `outcome` lives on this stack frame; the loop below keeps run from returning until the
        // callback has set done, or until 60 seconds pass and "timeout" is returned.
        webkit_web_view_call_async_javascript_function(
            view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Outcome*>(data);
                g_autoptr(GError) error = nullptr;
                g_autoptr(JSCValue) value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value == nullptr) {
                    // A thrown script error comes back as text, so the later JSON parse fails and
                    // the assertion prints this message.
                    out->json = std::string("JS error: ") + error->message;
                } else {
                    g_autofree char* json = jsc_value_to_json(value, 0);
                    // jsc_value_to_json can return null, and "undefined" is returned in that case.
                    out->json = json ? json : "undefined";
                }
                out->done = true;
            },
            &outcome);
        const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (!outcome.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        return outcome.done ? outcome.json : "timeout";
    }

    static inline std::filesystem::path dir_;
    static inline WebKitWebView* view_ = nullptr;
    static inline GtkWidget* window_ = nullptr;
};

// A 1 x 1 PNG with transparency, as the page would send a pasted image.
constexpr const char* kPng =
    "Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII="
    "'),"
    " c => c.charCodeAt(0))";

TEST_F(FileSchemeTest, AnUploadArrivesWholeAndIsServedBackOnlyWhileUnlocked) {
    const std::string added = run(std::string("const png = ") + kPng + R"(;
        const r = await fetch('/files/upload?name=' + encodeURIComponent('粘贴的图片.png'), {method: 'POST', body: png});
        const answer = await r.json();
        const original = await fetch('/files/' + answer.ok.id + '/original');
        const bytes = new Uint8Array(await original.arrayBuffer());
        const thumb = await fetch('/files/' + answer.ok.id + '/thumb?px=64');
        const unknown = await fetch('/files/1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b/original');
        return {status: r.status, name: answer.ok.name, type: answer.ok.media_type,
                same: bytes.length === png.length && bytes.every((b, i) => b === png[i]),
                original: [original.status, original.headers.get('content-type'), original.headers.get('cache-control')],
                thumb: [thumb.status, thumb.headers.get('content-type')], unknown: unknown.status, id: answer.ok.id};
    )");
    // Passing false turns off exceptions, so text that is not JSON becomes a discarded value and
    // the is_object assertion prints the raw result.
    const auto got = nlohmann::json::parse(added, nullptr, false);
    ASSERT_TRUE(got.is_object()) << added;
    EXPECT_EQ(got["status"], 200);
    EXPECT_EQ(got["name"], "粘贴的图片.png");
    EXPECT_EQ(got["type"], "image/png");
    EXPECT_EQ(got["same"], true) << "the body arrived whole and came back as it was";
    // The original comes back with its media type and no-store caching.
    EXPECT_EQ(got["original"], nlohmann::json::parse(R"([200, "image/png", "no-store"])"));
    EXPECT_EQ(got["thumb"], nlohmann::json::parse(R"([200, "image/png"])"));
    // An id that was never uploaded gets 404 even while unlocked.
    EXPECT_EQ(got["unknown"], 404);

    // A body of 20 MB read in pieces; over the limit it is refused by its size.
    const std::string big = run(R"(
        const sizes = [20 * 1024 * 1024, 50 * 1024 * 1024 + 1];
        const texts = [];
        for (const size of sizes) {
            const body = new Uint8Array(size);
            body.set([0xFF, 0xD8, 0xFF, 0xE0]);
            const r = await fetch('/files/upload?name=big.jpg', {method: 'POST', body});
            texts.push((await r.json()).error);
        }
        return texts;
    )");
    // The 20 MB body starts with the JPEG marker bytes followed by zeros, so it is read whole and
    // refused for its content; the second body is one byte over 50 MB and is refused for its size.
    EXPECT_NE(big.find("「big.jpg」已损坏"), std::string::npos) << big;
    EXPECT_NE(big.find("「big.jpg」超过 50 MB"), std::string::npos) << big;

    // Lock goes straight to dispatch, not through the queue; after it, the same id's original and
    // thumbnail both answer 403.
    ASSERT_TRUE(dispatch(*state, "lock", std::string_view("{}")).ok);
    const std::string id = got["id"];
    EXPECT_EQ(run("const r = await fetch('/files/" + id + "/original'); return r.status;"), "403");
    EXPECT_EQ(run("const r = await fetch('/files/" + id + "/thumb?px=64'); return r.status;"), "403");
}

}  // namespace
}  // namespace stowage::shell

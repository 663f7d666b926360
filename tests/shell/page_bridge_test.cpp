// The injected bridge and link opener inside a real WebKitGTK web view (run
// under Xvfb): what the page's invoke() sees, and which clicks reach the
// native side.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/gtk/answer_receiver.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/native_shell.hpp"

namespace stowage::shell {
namespace {

// (command, args JSON) in arrival order; written on the worker, read after
// the answers have come back.
std::vector<std::pair<std::string, std::string>> calls;

// An answer too large to be sent in the reply: JSON exactly as JSON.stringify
// writes it, so the page can hand it back unchanged.
const std::string& big_answer() {
    static const std::string text = [] {
        std::string out = "[";
        for (int i = 0; i < 4000; ++i) {
            if (i > 0) out += ',';
            out += R"({"id":)" + std::to_string(i) + R"(,"name":"中文名 \"引号\" </script> 📦","qty":)" +
                   std::to_string(i % 7) + "}";
        }
        return out + "]";
    }();
    return text;
}

Reply fake_core(std::string_view command, std::string_view args_json) {
    calls.emplace_back(command, args_json);
    if (command == "echo") return {true, std::string(args_json)};
    if (command == "nothing") return {true, "null"};
    if (command == "big") return {true, big_answer()};
    if (command == "big_slow") {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return {true, big_answer()};
    }
    if (command == "big_fail") return {false, "\"" + std::string(100 * 1024, 'x') + "\""};
    if (command == "ordered") return {true, R"({"z":1,"a":{"y":2,"b":3},"m":[{"k":1,"c":2}]})"};
    // Text that would break out of any script it were spliced into.
    if (command == "tricky") return {true, R"("</script><img src=x onerror=alert(1)>\u2028'\"`${1}")"};
    if (command == "fail") return {false, R"("数据库错误: disk I/O error")"};
    return {false, R"("未找到命令: )" + std::string(command) + R"(")"};
}

// Through the real worker, as in the program.
CallQueue queue(fake_core, post_to_main_thread);
ParkedAnswers parked;
const CallPath handler = [](std::string command, std::string args_json, CallDone done) {
    queue.submit(std::move(command), std::move(args_json), std::move(done));
};

// Set to the receiver's folder, the suite runs with the answer receiver in
// the page's process, as the program does; otherwise every large answer is
// parked.
const char* const receiver_folder = std::getenv("STOWAGE_TEST_RECEIVER");

// Large answers the receiver took, counted from the bridge's log.
int handed_over = 0;
GLogWriterOutput count_handovers(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
    for (gsize i = 0; i < n; ++i)
        if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0 &&
            g_str_has_prefix(static_cast<const char*>(fields[i].value), "handed an answer"))
            ++handed_over;
    return g_log_writer_default(level, fields, n, nullptr);
}

std::vector<std::string> external;  // URLs handed to the desktop by the navigation guard
const UrlOpener record_external = [](const std::string& url) -> std::expected<void, std::string> {
    external.push_back(url);
    return {};
};

class PageBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        WebKitWebContext* context = webkit_web_context_get_default();
        if (receiver_folder != nullptr) load_answer_receiver(context, receiver_folder);
        g_log_set_writer_func(count_handovers, nullptr, nullptr);
        register_page_scheme(context, &parked);
        g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, nullptr));
        install_page_bridge(view_, &handler, &parked, receiver_folder != nullptr);
        confine_to_page(view_, &record_external);
        window_ = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
        gtk_window_present(GTK_WINDOW(window_));

        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED) loaded_ = true;
                         }),
                         nullptr);
        webkit_web_view_load_uri(view_, kPageUri);
        const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!loaded_ && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        ASSERT_TRUE(loaded_) << "the page did not load from the custom scheme";
    }

    void SetUp() override {
        calls.clear();
        external.clear();
    }

    // Runs `body` as an async function in the page; a string result as it is,
    // anything else as JSON.
    static std::string run(const std::string& body) {
        struct Outcome {
            bool done = false;
            std::string json;
        } outcome;
        webkit_web_view_call_async_javascript_function(
            view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Outcome*>(data);
                g_autoptr(GError) error = nullptr;
                g_autoptr(JSCValue) value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value == nullptr) {
                    out->json = std::string("JS error: ") + error->message;
                } else {
                    g_autofree char* json =
                        jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
                    out->json = json ? json : "undefined";
                }
                out->done = true;
            },
            &outcome);
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!outcome.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        return outcome.done ? outcome.json : "timeout";
    }

    // Loads `uri` in the view; false if the load failed.
    static bool load(const std::string& uri) {
        webkit_web_view_load_uri(view_, uri.c_str());
        struct State {
            bool done = false, failed = false;
        } state;
        const gulong finished = g_signal_connect(
            view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->done = true;
            }),
            &state);
        const gulong failed = g_signal_connect(
            view_, "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) -> gboolean {
                static_cast<State*>(data)->failed = true;
                return FALSE;
            }),
            &state);
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!state.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        g_signal_handler_disconnect(view_, finished);
        g_signal_handler_disconnect(view_, failed);
        return !state.failed;
    }

    static inline WebKitWebView* view_ = nullptr;
    static inline GtkWidget* window_ = nullptr;
    static inline bool loaded_ = false;
};

TEST_F(PageBridgeTest, ResolvesWithTheResultAsData) {
    // Stringified in the page: what invoke() resolved with, key order included.
    auto resolved = [](const std::string& call) { return run("return JSON.stringify(await " + call + ");"); };
    EXPECT_EQ(resolved(R"(window.stowage.invoke("echo", {z: [1, 2.5, {b: null}], a: "中文\"</script>"}))"),
              R"({"z":[1,2.5,{"b":null}],"a":"中文\"</script>"})");
    EXPECT_EQ(resolved(R"(window.stowage.invoke("ordered"))"), R"({"z":1,"a":{"y":2,"b":3},"m":[{"k":1,"c":2}]})");
    EXPECT_EQ(resolved(R"(window.stowage.invoke("tricky"))"),
              "\"</script><img src=x onerror=alert(1)>\u2028'\\\"`${1}\"");
    EXPECT_EQ(resolved(R"([await window.stowage.invoke("nothing", {}, {headers: {}})])"), "[null]");
    EXPECT_EQ(resolved(R"(window.stowage.invoke("echo"))"), "{}") << "a call without arguments sends an empty object";
    EXPECT_EQ(calls.size(), 5u);
}

// A large answer goes to the receiver, or without it is read from the
// page's scheme, instead of the reply: the page gets the same value, still in
// call order, and the text is kept only until the page has it.
TEST_F(PageBridgeTest, LargeAnswersArriveWholeAndInOrder) {
    ASSERT_GT(big_answer().size(), 128u * 1024);
    handed_over = 0;
    EXPECT_EQ(run(R"(return JSON.stringify(await window.stowage.invoke("big"));)"), big_answer());
    EXPECT_EQ(run(R"(
        const order = [];
        const note = (name) => () => order.push(name);
        await Promise.allSettled([
          window.stowage.invoke("big").then(note("big")),
          window.stowage.invoke("echo", {}).then(note("echo")),
          window.stowage.invoke("big").then(note("big 2")),
          window.stowage.invoke("fail").catch(note("fail")),
          window.stowage.invoke("nothing").then(note("nothing")),
        ]);
        return order;)"),
              R"(["big","echo","big 2","fail","nothing"])");
    EXPECT_EQ(parked.size(), 0u) << "every parked answer was read and dropped";
    EXPECT_EQ(handed_over, receiver_folder != nullptr ? 3 : 0) << "the way the large answers took";
    EXPECT_EQ(run(R"(
        try { await window.stowage.invoke("big_fail"); return "resolved"; }
        catch (e) { return [typeof e, e.length]; })"),
              "[\"string\"," + std::to_string(100 * 1024) + "]")
        << "a large error still rejects with the core's value";
}

// A call still running when the page's process ends: its large answer has
// nobody to read it and is not kept.
TEST_F(PageBridgeTest, AnswersToAPageThatIsGoneAreNotParked) {
    run(R"(window.stowage.invoke("big_slow"); return 1;)");
    webkit_web_view_terminate_web_process(view_);
    ASSERT_TRUE(load(kPageUri));
    // Answered in call order: once this is back, so is the call before it.
    EXPECT_EQ(run(R"(return await window.stowage.invoke("nothing");)"), "null");
    EXPECT_EQ(calls.front().first, "big_slow");
    EXPECT_EQ(parked.size(), 0u);
}

// A parked answer is read once, by the name the page was given, plain or
// packed; a name never given reads nothing, and a new page document drops
// every answer its predecessor did not read. Posted past the bridge, these
// answers are parked with the receiver too: the first carries no call id,
// and the receiver refuses the others, whose ids no waiting call has.
TEST_F(PageBridgeTest, ParkedAnswersAreReadOnceAndNotByTheNextPage) {
    const std::string park_three = R"(
        const post = (id) => window.webkit.messageHandlers.stowage.postMessage({cmd: "big", args: "{}", id});
        const names = [];
        for (const id of [undefined, "nobody:1", "nobody:2"]) names.push((await post(id)).parked);
        return names;)";
    // The characters read, plain or packed as the page's bridge asks for it.
    const std::string read = R"(
        try {
          const r = await fetch("/__stowage/answer/" + NAME);
          if (!r.ok) return "status " + r.status;
          if (!NAME.endsWith("?gzip")) return String((await r.text()).length);
          const bytes = new Uint8Array(await r.clone().arrayBuffer());
          if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return "not gzip";
          const text = await new Response(r.body.pipeThrough(new DecompressionStream("gzip"))).text();
          return String(text.length);
        } catch (e) { return "refused"; })";
    auto read_of = [&](const std::string& name) {
        std::string body = read;
        for (std::size_t at; (at = body.find("NAME")) != std::string::npos;) body.replace(at, 4, "\"" + name + "\"");
        return run(body);
    };
    g_autoptr(JSCContext) scratch = jsc_context_new();
    g_autoptr(JSCValue) array = jsc_value_new_from_json(scratch, run(park_three).c_str());
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(array, i);
        g_autofree char* text = jsc_value_to_string(item);
        names.emplace_back(text);
    }
    ASSERT_EQ(names[0].size(), 32u);
    EXPECT_NE(names[0], names[1]);
    glong units = 0;  // the text's length in the page, in UTF-16 units
    g_free(g_utf8_to_utf16(big_answer().c_str(), -1, nullptr, &units, nullptr));
    const std::string characters = std::to_string(units);
    EXPECT_EQ(read_of(names[0]), characters);
    EXPECT_EQ(read_of(names[0]), "refused") << "read twice";
    EXPECT_EQ(read_of(names[1] + "?gzip"), characters);
    EXPECT_EQ(read_of(std::string(32, '0')), "refused") << "a name never given";
    EXPECT_EQ(parked.size(), 1u);

    load(kPageUri);
    EXPECT_EQ(parked.size(), 0u);
    EXPECT_EQ(read_of(names[2]), "refused") << "left by the page before";
}

TEST_F(PageBridgeTest, RejectsWithTheErrorTextItself) {
    const std::string probe = R"(
        try { await window.stowage.invoke(NAME); return "resolved"; }
        catch (e) { return [typeof e, e instanceof Error, String(e)]; })";
    auto with = [&](const char* name) {
        std::string body = probe;
        body.replace(body.find("NAME"), 4, name);
        return run(body);
    };
    EXPECT_EQ(with(R"("fail")"), R"(["string",false,"数据库错误: disk I/O error"])");
    EXPECT_EQ(with(R"("Echo")"), R"(["string",false,"未找到命令: Echo"])");
}

TEST_F(PageBridgeTest, AnswersEveryCallOnceInCallOrder) {
    EXPECT_EQ(run(R"(
        const calls = [];
        for (let i = 0; i < 40; i++) calls.push(window.stowage.invoke(i % 3 ? "echo" : "fail", {i}));
        const settled = await Promise.allSettled(calls);
        return settled.map((s, i) => s.status === (i % 3 ? "fulfilled" : "rejected")).every(Boolean);)"),
              "true");
    ASSERT_EQ(calls.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(calls[i].second, "{\"i\":" + std::to_string(i) + "}");
}

TEST_F(PageBridgeTest, PageCannotReplaceTheBridge) {
    EXPECT_EQ(run(R"(
        try { window.stowage = {invoke: () => "fake"}; } catch {}
        try { window.stowage.invoke = () => "fake"; } catch {}
        return await window.stowage.invoke("nothing");)"),
              "null");
}

// The receiver's entry in the page takes an answer only under the id of a
// call still waiting, so nothing can stand in for a call's answer or be
// left behind by a page that is gone.
TEST_F(PageBridgeTest, ReceiverTakesOnlyAWaitingCallsAnswer) {
    EXPECT_EQ(run(R"(
        const slow = window.stowage.invoke("big_slow");
        const taken = [window.__stowageReceive("1", 1), window.__stowageReceive(undefined, 1)];
        const answer = await slow;
        return [taken, answer.length, answer[3999].id];)"),
              "[[false,false],4000,3999]");
}

TEST_F(PageBridgeTest, OpensOnlyQualifyingLinkClicks) {
    EXPECT_EQ(run(R"(
        const cases = [
          [{href: "https://example.org/a", target: "_blank"}, {}],
          [{href: "https://example.org/meta", target: "_blank"}, {metaKey: true}],
          [{href: "https://example.org/alt", target: "_blank"}, {altKey: true}],
          [{href: "https://example.org/middle", target: "_blank"}, {button: 1}],
          [{href: "https://example.org/same-window"}, {}],
          [{href: "https://example.org/ctrl"}, {ctrlKey: true}],
          [{href: "http://example.org/shift"}, {shiftKey: true}],
          [{href: "mailto:someone@example.org", target: "_blank"}, {}],
          [{href: "tel:+861012345678", target: "_blank"}, {}],
          [{href: "ftp://example.org/file", target: "_blank"}, {}],
          [{target: "_blank"}, {}],
          [{href: "https://example.org/inner", target: "_blank", inner: true}, {}],
          [{href: "https://example.org/prevented", target: "_blank", prevent: true}, {}],
        ];
        const prevented = [];
        for (const [link, init] of cases) {
          const a = document.createElement("a");
          if (link.href) a.href = link.href;
          if (link.target) a.target = link.target;
          if (link.prevent) a.addEventListener("click", (e) => e.preventDefault());
          const inner = a.appendChild(document.createElement("span"));
          document.body.appendChild(a);
          const target = link.inner ? inner : a;
          const notCancelled = target.dispatchEvent(
              new MouseEvent("click", {bubbles: true, cancelable: true, composed: true, button: 0, ...init}));
          if (!notCancelled && !link.prevent) prevented.push(link.href);
          a.remove();
        }
        await window.stowage.invoke("nothing");  // answered after every earlier message
        return prevented;)"),
              R"(["https://example.org/a","https://example.org/ctrl","http://example.org/shift",)"
              R"("mailto:someone@example.org","tel:+861012345678","https://example.org/inner"])");

    std::vector<std::string> opened;
    for (const auto& [command, args] : calls) {
        if (command == "opener:open_url") opened.push_back(args);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{
                          R"({"url":"https://example.org/a"})", R"({"url":"https://example.org/ctrl"})",
                          R"({"url":"http://example.org/shift"})", R"({"url":"mailto:someone@example.org"})",
                          R"({"url":"tel:+861012345678"})", R"({"url":"https://example.org/inner"})"}));
    // What the click script leaves to the web view never loads in it: a web
    // link the user followed goes to the desktop, anything else nowhere.
    EXPECT_EQ(external, (std::vector<std::string>{"https://example.org/meta", "https://example.org/alt",
                                                  "https://example.org/middle", "https://example.org/same-window"}));
    EXPECT_STREQ(webkit_web_view_get_uri(view_), kPageUri);
}

// The scheme handler serves whatever path the view asks for by the lookup
// rules, a stray "%" included, and the page document under its policy.
TEST_F(PageBridgeTest, SchemeServesEveryPathUnderThePolicy) {
    auto title_at = [](const std::string& uri) {
        return load(uri) ? run("return document.body.textContent.trim();") : std::string("load failed");
    };
    EXPECT_EQ(title_at("cubbyhold://app/about"), "about");
    for (const char* path : {"items", "100%", "a%zz", "%E4%B8%AD/x/", "../../etc/passwd"})
        EXPECT_EQ(title_at(std::string(kPageUri) + path), "root") << path;
    // The policy is sent and enforced: an inline script does not run.
    EXPECT_EQ(run(R"(
        const s = document.createElement("script");
        s.textContent = "window.inlineRan = true;";
        document.head.appendChild(s);
        return String(window.inlineRan === true);)"),
              "false");
    EXPECT_EQ(title_at(kPageUri), "root");
}

// Every page in the view could reach the bridge, so the view never leaves
// the embedded page, whatever the page or a link asks for.
TEST_F(PageBridgeTest, NeverLeavesTheEmbeddedPage) {
    for (const char* away : {R"(location.href = "https://example.org/")", R"(location.href = "file:///etc/passwd")",
                             R"(window.open("https://example.org/popup"))"}) {
        run(std::string(away) + "; return 1;");
        // Let a navigation, had it been allowed, start and commit.
        const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
        while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
        EXPECT_STREQ(webkit_web_view_get_uri(view_), kPageUri) << away;
        EXPECT_EQ(run(R"(return await window.stowage.invoke("nothing");)"), "null") << away;
    }
    EXPECT_TRUE(external.empty()) << "only a followed link hands a URL to the desktop";
}

// The export arrives as an object URL behind a download link; the guard must
// let that through to the web view's download machinery.
TEST_F(PageBridgeTest, LetsThePagesOwnDownloadsThrough) {
    static bool started = false;
    static std::string source;
    started = false;
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view_);
    const gulong id = g_signal_connect(
        session, "download-started", G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
            started = true;
            source = webkit_uri_request_get_uri(webkit_download_get_request(download));
            webkit_download_cancel(download);  // nothing is written to the Downloads folder
        }),
        nullptr);
    run(R"(
        const url = URL.createObjectURL(new Blob(['{"items": []}'], {type: "application/json"}));
        const a = document.createElement("a");
        a.href = url;
        a.download = "items_export.json";
        a.click();
        URL.revokeObjectURL(url);
        return 1;)");
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!started && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(session, id);
    EXPECT_TRUE(started);
    EXPECT_TRUE(source.starts_with("blob:cubbyhold://app/")) << source;
    EXPECT_STREQ(webkit_web_view_get_uri(view_), kPageUri);
}

// The window follows the desktop's light/dark setting through GTK's dark
// preference; the page must see it as prefers-color-scheme.
TEST_F(PageBridgeTest, PassesGtksDarkPreferenceToThePage) {
    const std::string query = R"js(return String(matchMedia("(prefers-color-scheme: dark)").matches);)js";
    GtkSettings* settings = gtk_settings_get_default();
    for (const bool dark : {true, false}) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
        std::string matches;
        const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        do {
            matches = run(query);
        } while (matches != (dark ? "true" : "false") && g_get_monotonic_time() < deadline);
        EXPECT_EQ(matches, dark ? "true" : "false");
    }
}

}  // namespace
}  // namespace stowage::shell

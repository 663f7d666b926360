/*
 * Tests route_call, which sends a command name with JSON arguments either to the desktop (the
 * reserved names opener:open_url and desktop:notify) or to the core's state. FakeDesktop stands in
 * for the desktop: it records what would have been opened or shown, or fails with a set message.
 * The tests check which URLs reach the opener, the exact error texts for bad arguments and desktop
 * failures, exact matching of reserved names, and the answer when no state exists yet.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "shell/call_router.hpp"

namespace stowage::shell {
namespace {

// Records what would have been handed to the desktop.
struct FakeDesktop {
    // URLs the opener accepted, in call order.
    std::vector<std::string> opened;
    // When non-empty, both callables return this as the error and record nothing.
    std::string failure;

    // Title and body pairs in call order; the designated initializers below leave it at its
    // default.
    std::vector<std::pair<std::string, std::string>> notified = {};

    // The callable captures this, so the FakeDesktop must outlive every route_call given it.
    Notifier notifier() {
        return [this](const std::string& title, const std::string& body) -> std::expected<void, std::string> {
            if (!failure.empty()) return std::unexpected(failure);
            notified.emplace_back(title, body);
            return {};
        };
    }

    UrlOpener opener() {
        return [this](const std::string& url) -> std::expected<void, std::string> {
            if (!failure.empty()) return std::unexpected(failure);
            opened.push_back(url);
            return {};
        };
    }
};

// Plain concatenation with no escaping, so the url must hold no quote or backslash;
// "tel:+861012345678" gives {"url":"tel:+861012345678"}.
std::string open_args(const std::string& url) { return R"({"url":")" + url + R"("})"; }

TEST(RouteCall, OpensOnlyWebMailAndPhoneUrls) {
    FakeDesktop desktop;
    for (const std::string url : {"https://example.org/x?y=1", "http://example.org", "mailto:a@example.org",
                                  "tel:+861012345678"}) {
        const Reply reply = route_call(nullptr, "opener:open_url", open_args(url), desktop.opener());
        EXPECT_TRUE(reply.ok) << url;
        EXPECT_EQ(reply.json, "null");
    }
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://example.org/x?y=1", "http://example.org",
                                                        "mailto:a@example.org", "tel:+861012345678"}));

    desktop.opened.clear();
    // Rejected both for a scheme outside the four and for arguments that are not an object with a
    // string url: a missing key, a number, non-JSON or an array.
    for (const std::string& args : {open_args("javascript:alert(1)"), open_args("file:///etc/passwd"),
                                   open_args("data:text/html,hi"), open_args("smb://host/share"), std::string("{}"),
                                   std::string(R"({"url":42})"), std::string("not json"), std::string("[]")}) {
        const Reply reply = route_call(nullptr, "opener:open_url", args, desktop.opener());
        EXPECT_FALSE(reply.ok) << args;
        EXPECT_TRUE(reply.json.starts_with(R"("无法打开链接: )")) << reply.json;
    }
    EXPECT_TRUE(desktop.opened.empty()) << "nothing but the four schemes reaches the desktop";
}

TEST(RouteCall, ReportsADesktopThatCannotOpen) {
    FakeDesktop desktop{.opened = {}, .failure = "no handler"};
    const Reply reply = route_call(nullptr, "opener:open_url", open_args("https://example.org"), desktop.opener());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"("无法打开链接: no handler")");

    // A handler path in a non-UTF-8 locale encoding still gives a JSON text.
    FakeDesktop latin1{.opened = {}, .failure = "/opt/caf\xe9/open: not found"};
    // Byte 0xE9 alone is not valid UTF-8; the expected answer has it as U+FFFD, so the reply stays
    // a valid JSON string.
    const Reply mangled = route_call(nullptr, "opener:open_url", open_args("https://example.org"), latin1.opener());
    EXPECT_EQ(mangled.json, "\"无法打开链接: /opt/caf\uFFFD/open: not found\"");
}

TEST(RouteCall, NotifiesWithATitleAndABodyAndSaysWhyNot) {
    FakeDesktop desktop;
    // The notifier is passed as the fifth argument; the call further down leaves it out and gets
    // the no-desktop message.
    const auto notify = [&](std::string_view args) { return route_call(nullptr, "desktop:notify", args, desktop.opener(), desktop.notifier()); };
    EXPECT_EQ(notify(R"({"title":"保修即将到期","body":"耳机（剩余 3 天）"})").json, "null");
    ASSERT_EQ(desktop.notified.size(), 1u);
    EXPECT_EQ(desktop.notified[0], std::make_pair(std::string("保修即将到期"), std::string("耳机（剩余 3 天）")));
    // Each malformed argument set yields the same message naming both keys.
    for (const char* args : {"{}", R"({"title":"t"})", R"({"title":"t","body":3})", "[]", "nonsense"})
        EXPECT_EQ(notify(args).json, R"("无法显示通知: 缺少参数 title 或 body")") << args;
    desktop.failure = "没有会话总线";
    EXPECT_EQ(notify(R"({"title":"t","body":"b"})").json, R"("无法显示通知: 没有会话总线")");
    // A shell without a desktop to tell.
    EXPECT_EQ(route_call(nullptr, "desktop:notify", R"({"title":"t","body":"b"})", desktop.opener()).json,
              R"("无法显示通知: 没有桌面")");
    // Still one: the failing call and the desktop-less call recorded nothing.
    EXPECT_EQ(desktop.notified.size(), 1u);
}

TEST(RouteCall, SendsEverythingElseToTheCore) {
    // The process id keeps concurrent runs apart; removing first clears a leftover directory.
    const auto dir = std::filesystem::temp_directory_path() / ("stowage-router-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto state = open_state(dir);
    ASSERT_TRUE(state.has_value()) << state.error();
    FakeDesktop desktop;

    // A freshly opened state has no master password, so the answer is false and item reads report
    // the locked app.
    EXPECT_EQ(route_call(state->get(), "check_has_master_password", "{}", desktop.opener()).json, "false");
    const Reply locked = route_call(state->get(), "get_items", "{}", desktop.opener());
    EXPECT_FALSE(locked.ok);
    EXPECT_EQ(locked.json, R"("应用已锁定")");
    // The reserved name is matched exactly; a variant is just an unknown command.
    const Reply variant = route_call(state->get(), "Opener:open_url", open_args("https://example.org"),
                                     desktop.opener());
    EXPECT_FALSE(variant.ok);
    EXPECT_TRUE(desktop.opened.empty());

    // With no state, core commands answer "not ready", while the desktop commands above work with
    // a null state.
    const Reply early = route_call(nullptr, "check_has_master_password", "{}", desktop.opener());
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.json, R"("应用尚未就绪")");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace stowage::shell

// The command worker against a real GLib main loop: calls run off the main
// thread one at a time in call order, answers come back on the main thread
// in the same order, and the loop keeps running while a call is busy.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "shell/call_queue.hpp"
#include "shell/call_router.hpp"
#include "shell/native_shell.hpp"

namespace stowage::shell {
namespace {

// Runs the default main context until `done` holds, or 10 s have passed.
template <class Done>
bool iterate_until(Done done) {
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done();
}

TEST(CallQueue, RunsOneCallAtATimeAndAnswersInCallOrderOnTheMainThread) {
    const auto main_thread = std::this_thread::get_id();
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false}, ran_on_main{false};
    CallQueue queue(
        [&](std::string_view, std::string_view args) {
            if (running.fetch_add(1) != 0) overlapped = true;
            if (std::this_thread::get_id() == main_thread) ran_on_main = true;
            // Uneven durations: a later call finishing first would show.
            std::this_thread::sleep_for(std::chrono::microseconds(args.size() % 3 == 0 ? 2000 : 50));
            running.fetch_sub(1);
            return Reply{true, std::string(args)};
        },
        post_to_main_thread);

    std::vector<std::string> answers;
    bool answered_off_main = false;
    for (int i = 0; i < 30; ++i) {
        queue.submit("echo", std::to_string(i * 7), [&](Reply reply) {
            if (std::this_thread::get_id() != main_thread) answered_off_main = true;
            answers.push_back(reply.json);
        });
    }
    EXPECT_TRUE(answers.empty()) << "no answer is delivered inside submit";
    ASSERT_TRUE(iterate_until([&] { return answers.size() == 30; }));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(answers[i], std::to_string(i * 7));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(ran_on_main);
    EXPECT_FALSE(answered_off_main);
}

TEST(CallQueue, MainLoopKeepsRunningWhileACallIsBusy) {
    // The call finishes only once a main-loop timeout has fired: were calls
    // run on the main thread, the timeout could never fire and the call
    // would give up.
    std::promise<void> timeout_fired;
    auto fired = timeout_fired.get_future().share();
    CallQueue queue(
        [fired](std::string_view, std::string_view) {
            const bool in_time = fired.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            return Reply{in_time, in_time ? "null" : R"("the main loop was blocked")"};
        },
        post_to_main_thread);

    std::optional<Reply> slow;
    queue.submit("slow", "{}", [&](Reply reply) { slow = std::move(reply); });
    g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
            static_cast<std::promise<void>*>(data)->set_value();
            return G_SOURCE_REMOVE;
        },
        &timeout_fired);
    ASSERT_TRUE(iterate_until([&] { return slow.has_value(); }));
    EXPECT_TRUE(slow->ok) << slow->json;
}

TEST(CallRouter, RunsCommandsOnTheWorkerAndTheOpenerAtOnce) {
    const auto dir = std::filesystem::temp_directory_path() / ("stowage-queue-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto state = open_state(dir);
    ASSERT_TRUE(state.has_value()) << state.error();

    std::vector<std::string> opened;
    CallRouter router(
        [&](const std::string& url) -> std::expected<void, std::string> {
            opened.push_back(url);
            return {};
        },
        post_to_main_thread);
    std::vector<std::string> answers;
    auto record = [&](Reply reply) { answers.push_back(reply.json); };

    router.set_state(state->get());
    router.call("check_has_master_password", "{}", record);
    router.call("opener:open_url", R"({"url":"https://example.org/"})", record);
    EXPECT_EQ(answers, std::vector<std::string>{"null"}) << "the opener does not wait behind commands";
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
    router.call("get_items", "{}", record);
    ASSERT_TRUE(iterate_until([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"null", "false", R"("应用已锁定")"}));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace stowage::shell

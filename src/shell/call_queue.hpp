#pragma once
// One worker thread for the core's commands, so the window keeps painting
// while a command (an Argon2id unlock, a long list) runs.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/dispatch.hpp"

namespace stowage::shell {

using CallDone = std::function<void(Reply)>;
// Runs a task on the main thread later; callable from any thread.
using MainThreadPost = std::function<void(std::function<void()>)>;

// Runs calls one at a time, in the order they were submitted, on its own
// thread, and hands every answer to its `done` on the main thread, in the
// same order.
class CallQueue {
public:
    using Run = std::function<Reply(std::string_view command, std::string_view args_json)>;

    CallQueue(Run run, MainThreadPost post);
    // Lets the running call finish, drops the calls still waiting and joins
    // the worker.
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    void submit(std::string command, std::string args_json, CallDone done);
    // Runs `task` on the worker in its turn among the calls; it answers for
    // itself (posting to the main thread what it must).
    void submit_task(std::function<void()> task);

private:
    struct Call {
        std::string command;
        std::string args_json;
        CallDone done;
        std::function<void()> task;
    };
    struct Answer {
        Reply reply;
        CallDone done;
    };

    void work();
    void deliver_next();

    Run run_;
    MainThreadPost post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Call> waiting_;
    // Answers in completion order, which is submission order; each posted
    // delivery takes the oldest, so the order holds however the main loop
    // orders the posted tasks.
    std::deque<Answer> answered_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace stowage::shell

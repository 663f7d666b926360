/*
 * Runs commands through `run` on one worker thread and hands their replies back through `post` on
 * the main thread. submit and submit_task append to `waiting_` under the mutex and wake the
 * worker. The worker takes one entry at a time and runs a task directly or a command through
 * `run_`. It queues each command's reply in `answered_` and then posts deliver_next.
 */
#include "shell/call_queue.hpp"

#include <utility>

#include "core/crypto/secret.hpp"

namespace stowage::shell {

// worker_ is declared last, so the thread starts only once the functions, mutex and queues it uses
// exist.
CallQueue::CallQueue(Run run, MainThreadPost post)
    : run_(std::move(run)), post_(std::move(post)), worker_([this] { work(); }) {}

CallQueue::~CallQueue() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        // Clearing here means the dropped calls' `done` never runs.
        waiting_.clear();
    }
    wake_.notify_one();
    worker_.join();
}

void CallQueue::submit(std::string command, std::string args_json, CallDone done) {
    {
        std::lock_guard guard(mutex_);
        waiting_.push_back({std::move(command), std::move(args_json), std::move(done), {}});
    }
    wake_.notify_one();
}

void CallQueue::submit_task(std::function<void()> task) {
    {
        std::lock_guard guard(mutex_);
        waiting_.push_back({{}, {}, {}, std::move(task)});
    }
    wake_.notify_one();
}

void CallQueue::work() {
    for (;;) {
        Call call;
        {
            std::unique_lock guard(mutex_);
            // stopping_ is checked before the queue, so a stop wins over calls still waiting.
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            call = std::move(waiting_.front());
            waiting_.pop_front();
        }
        if (call.task) {
            call.task();
            continue;
        }
        Reply reply = run_(call.command, call.args_json);
        cleanse_string(call.args_json);  // it may hold a password
        {
            std::lock_guard guard(mutex_);
            answered_.push_back({std::move(reply), std::move(call.done)});
        }
        post_([this] { deliver_next(); });
    }
}

void CallQueue::deliver_next() {
    Answer answer;
    {
        std::lock_guard guard(mutex_);
        if (answered_.empty()) return;
        answer = std::move(answered_.front());
        answered_.pop_front();
    }
    // done runs outside the lock, so it may submit another call without deadlocking.
    answer.done(std::move(answer.reply));
}

}  // namespace stowage::shell

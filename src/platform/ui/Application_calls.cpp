// Calls that other threads hand to the main thread.

#include "platform/ui/Application.h"
#include "platform/ui/Application_p.h"
#include "platform/ui/Thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace qv::plat::ui {

namespace {

struct QueuedCall {
    std::function<void()> fn;
    bool wait = false;
    // Runs after the input the display had sent when its turn came; `inputMark` is the last such
    // input once the display has been read (`inputRead`).
    bool afterInput = false;
    bool inputRead = false;
    uint64_t inputMark = 0;
    // Set under the lock when the call ran or can no longer run.
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
};

struct CallQueue {
    std::mutex mu;
    // Signalled when a call is queued or ends, and by notifyMainThread().
    std::condition_variable cv;
    std::deque<std::shared_ptr<QueuedCall>> calls;
    Backend* backend = nullptr;
    std::thread::id mainThread;
};

CallQueue& callQueue() {
    static CallQueue q;
    return q;
}

// Runs the call on this (the main) thread and records how it went.
void runCall(CallQueue& q, const std::shared_ptr<QueuedCall>& c) {
    std::exception_ptr error;
    try {
        c->fn();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && !c->wait) {
        try {
            std::rethrow_exception(error);
        } catch (const EAbortRun&) {
            throw;
        } catch (const std::exception& e) {
            if (hasApplication())
                application().handleException(&application(), e);
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(q.mu);
        c->done = true;
        c->ran = true;
        c->error = c->wait ? error : nullptr;
    }
    q.cv.notify_all();
}

} // namespace

void attachCalls(Backend* backend) {
    CallQueue& q = callQueue();
    {
        std::lock_guard lock(q.mu);
        q.backend = backend;
        q.mainThread = std::this_thread::get_id();
        if (!backend) {
            for (const auto& c : q.calls)
                c->done = true;
            q.calls.clear();
        }
    }
    q.cv.notify_all();
}

bool callsQueued() {
    CallQueue& q = callQueue();
    std::lock_guard lock(q.mu);
    return !q.calls.empty();
}

namespace {

bool queueCall(std::function<void()> call, bool wait, bool afterInput) {
    CallQueue& q = callQueue();
    auto c = std::make_shared<QueuedCall>();
    c->fn = std::move(call);
    c->wait = wait;
    c->afterInput = afterInput;
    {
        std::unique_lock lock(q.mu);
        if (!q.backend)
            return false;
        if (std::this_thread::get_id() == q.mainThread) {
            lock.unlock();
            c->fn();
            return true;
        }
        q.calls.push_back(c);
        q.backend->wake();
    }
    q.cv.notify_all();
    if (!wait)
        return true;
    std::unique_lock lock(q.mu);
    q.cv.wait(lock, [&] { return c->done; });
    if (c->error)
        std::rethrow_exception(c->error);
    return c->ran;
}

} // namespace

bool Application::runOnMainThread(std::function<void()> call, bool wait) {
    return queueCall(std::move(call), wait, false);
}

bool runAfterInput(std::function<void()> call) {
    return queueCall(std::move(call), true, true);
}

bool Application::runQueuedCall() {
    CallQueue& q = callQueue();
    std::shared_ptr<QueuedCall> c;
    {
        std::lock_guard lock(q.mu);
        if (q.calls.empty())
            return false;
        c = q.calls.front();
    }
    if (c->afterInput) {
        if (!c->inputRead) {
            // The display answers a round trip only after the events it sent before it, so every
            // click and key that reached the display before the call is queued here now.
            backend_.sync();
            backend_.pollEvents();
            c->inputRead = true;
            c->inputMark = d_->inputSeq;
        }
        // That input is handled first (the loop takes it after this answer).
        for (const QueuedMsg& m : d_->input)
            if (m.seq <= c->inputMark)
                return false;
        std::lock_guard lock(d_->postedMu);
        for (const QueuedMsg& m : d_->posted)
            if (m.fromInput)
                return false;
    }
    {
        std::lock_guard lock(q.mu);
        // A modal loop's turn may have run or dropped it meanwhile.
        if (q.calls.empty() || q.calls.front() != c)
            return true;
        q.calls.pop_front();
    }
    runCall(q, c);
    return true;
}

void Application::waitRunningCalls(const std::function<bool()>& done) {
    CallQueue& q = callQueue();
    std::unique_lock lock(q.mu);
    for (;;) {
        if (done())
            return;
        if (!q.calls.empty() && std::this_thread::get_id() == q.mainThread) {
            auto c = std::move(q.calls.front());
            q.calls.pop_front();
            lock.unlock();
            runCall(q, c);
            lock.lock();
            continue;
        }
        q.cv.wait(lock);
    }
}

void Application::notifyMainThread() {
    CallQueue& q = callQueue();
    {
        // Taking the lock orders the change the waiter reads before its next look.
        std::lock_guard lock(q.mu);
    }
    q.cv.notify_all();
}

} // namespace qv::plat::ui

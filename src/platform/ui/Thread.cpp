/*
 * Runs a derived class's execute() on its own std::thread and brings its end back to the main
 * thread. run() passes three points in order: finished_ after execute(), onTerminate by way of
 * synchronize(), then ended_. The destructor and waitFor() wait for ended_ before they join.
 */
#include "platform/ui/Thread.h"

#include "platform/ui/Application.h"

#include <stdexcept>
#include <utility>

namespace qv::plat::ui {

TThread::TThread() = default;

TThread::~TThread() {
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // A thread that frees itself: nothing waits for it.
        thread_.detach();
        return;
    }
    terminate();
    // A bare join() on the main thread would deadlock when onTerminate is set, as the handler must
    // run there before the thread can end.
    Application::waitRunningCalls([this] { return ended_.load(std::memory_order_acquire); });
    thread_.join();
}

void TThread::start() {
    if (started_)
        return;
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

void TThread::terminate() {
    terminated_.store(true, std::memory_order_release);
    terminatedSet();
}

int32_t TThread::waitFor() {
    if (freeOnTerminate_)
        throw std::logic_error("A thread that frees itself cannot be waited for");
    if (!started_)
        return returnValue_.load();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            throw std::logic_error("A thread cannot wait for itself");
        Application::waitRunningCalls([this] { return ended_.load(std::memory_order_acquire); });
        thread_.join();
    }
    return returnValue_.load();
}

std::exception_ptr TThread::fatalException() const {
    std::lock_guard lock(errorMu_);
    return fatal_;
}

bool TThread::synchronize(std::function<void()> call) {
    return Application::runOnMainThread(std::move(call), true);
}

bool TThread::queue(std::function<void()> call) {
    return Application::runOnMainThread(std::move(call), false);
}

void TThread::run() {
    try {
        execute();
    } catch (...) {
        std::lock_guard lock(errorMu_);
        fatal_ = std::current_exception();
    }
    finished_.store(true, std::memory_order_release);
    if (onTerminate) {
        try {
            synchronize([this] { onTerminate(this); });
        } catch (...) {
            // The handler's own failure ends with it; the thread still ends cleanly.
        }
    }
    // Read before ended_ is set, since a thread that does not free itself must leave the members
    // alone from that store on.
    const bool freeSelf = freeOnTerminate_;
    ended_.store(true, std::memory_order_release);
    Application::notifyMainThread();
    // The destructor then runs on this very thread and takes its detach branch.
    if (freeSelf)
        delete this;
}

} // namespace qv::plat::ui

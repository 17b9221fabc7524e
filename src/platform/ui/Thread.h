#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::plat::ui {

// Runs `call` on the main thread from the message loop, as Application::runOnMainThread with `wait`
// does, but only after the input that had reached the display when the call's turn came: the
// display is synchronised, and the clicks and keys it had sent (with the characters they type) are
// handled first. A message from another process that follows input it caused (a click, then "what
// do you show?") is so answered after that input, however late the loop reads it. False when the
// call will never run.
bool runAfterInput(std::function<void()> call);

// A thread of the program, after the class library's thread class: a derived class puts its work
// in execute() and reads terminated() to know when to stop.
//
// A thread is made suspended and runs from start() (a constructor cannot let a virtual execute()
// run before the derived part is complete). An exception that leaves execute() ends the thread
// and is kept in fatalException(); it never ends the process. When execute() returns, onTerminate
// runs on the main thread (while an application exists) and a thread that frees itself is then
// deleted on its own thread. Destroying a thread that runs asks it to terminate and waits for it.
class TThread : public TObject {
public:
    QV_CLASS_NAMES(TThread, "Classes")

    TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    ~TThread() override;

    // Runs execute() on a new thread; nothing when the thread was started before.
    void start();
    // Sets the terminate flag that execute() reads; then terminatedSet() wakes a thread that
    // waits for work of its own.
    void terminate();
    [[nodiscard]] bool terminated() const { return terminated_.load(std::memory_order_acquire); }
    [[nodiscard]] bool started() const { return started_; }
    // execute() has returned (onTerminate may still be running).
    [[nodiscard]] bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits until the thread has ended and answers its return value; at once for a thread never
    // started. On the main thread the calls the thread hands over (synchronize, queue) keep
    // running meanwhile. A thread that frees itself must not be waited for (logic_error).
    int32_t waitFor();

    [[nodiscard]] bool freeOnTerminate() const { return freeOnTerminate_; }
    void setFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    [[nodiscard]] int32_t returnValue() const { return returnValue_.load(); }
    // What escaped execute(); null when nothing did.
    [[nodiscard]] std::exception_ptr fatalException() const;

    // Runs on the main thread after execute() has returned; the sender is the thread.
    TNotifyEvent onTerminate;

    // Runs a call on the main thread and waits until it has run (at once on the main thread); an
    // exception the call throws comes back to the caller. False when no application will run it.
    static bool synchronize(std::function<void()> call);
    // Hands a call to the main thread and returns at once.
    static bool queue(std::function<void()> call);

protected:
    virtual void execute() = 0;
    // Called by terminate() after the flag is set (on the terminating thread).
    virtual void terminatedSet() {}
    void setReturnValue(int32_t value) { returnValue_.store(value); }

private:
    void run();

    std::thread thread_;
    bool started_ = false;
    bool freeOnTerminate_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    // The end of run(): onTerminate has run and the thread no longer touches this object.
    std::atomic<bool> ended_{false};
    std::atomic<int32_t> returnValue_{0};
    mutable std::mutex errorMu_;
    std::exception_ptr fatal_;
};

} // namespace qv::plat::ui

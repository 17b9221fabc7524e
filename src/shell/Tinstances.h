#pragma once

#include "shell/Tautomation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class Tlog;
}

namespace qv::shell {

// The running main windows of this user. Each listens on "window-<n>.sock" in the runtime
// folder, n being its instance number; "instances.lock" in the same folder is held with flock
// while a start looks for running windows and while a new window takes its number, so that two
// starts never take the same number. The kernel drops the lock when its holder dies, and a socket
// left by a killed window refuses connections and is removed by the next look, so nothing a dead
// process leaves behind blocks a start.
class Tinstances {
public:
    // `folder` (ending with "/"): the runtime folder, by default the program's private temporary
    // root. It is made 0700 and must belong to this user: std::runtime_error otherwise.
    explicit Tinstances(std::string folder = {});
    // Releases the lock when it is still held.
    ~Tinstances();
    Tinstances(const Tinstances&) = delete;
    Tinstances& operator=(const Tinstances&) = delete;

    [[nodiscard]] const std::string& folder() const { return folder_; }
    [[nodiscard]] static std::string socketName(int32_t number);

    // Waits until this process holds the lock; false with `error` when the lock file cannot be
    // opened or locked. Taking it again while held does nothing.
    bool lock(std::string* error = nullptr);
    void unlock();
    [[nodiscard]] bool locked() const { return lockFd_ >= 0; }

    // The numbers of the windows that answer, rising. A "window-<n>.sock" that refuses or is not
    // a socket is removed; names that are not of that form are left alone.
    [[nodiscard]] std::vector<int32_t> liveNumbers() const;

    // Takes the next instance number, the largest live number plus one, binds its socket and
    // then releases the lock. `alone` tells whether no other window ran. Null with `error` when
    // no socket could be bound.
    struct Tslot {
        int32_t number = 0;
        bool alone = true;
        std::unique_ptr<Tautomation> channel;
    };
    [[nodiscard]] Tslot take(std::string* error = nullptr);

private:
    std::string folder_;
    int lockFd_ = -1;
};

// ---- The program's start (the pieces that main() and the main window call) ----
//
// In order:
//   main():        log2 "start a"; the services object and its configuration folder;
//                  Tinstances registry; if (handOverToRunningWindow(registry, &log2) != 0) the
//                  process logs "end app" and ends with 0, nothing else done; otherwise
//                  paramstring = joinParams(argc, argv) and the main window is created with the
//                  registry (still locked).
//   FormCreate:    (step 18) auto slot = registry.take(); setInstanceFolders(slot.number,
//                  slot.alone); keep slot.channel for the window's life and start it with a
//                  handler that restores and raises the window for TmessageKind::Restore and
//                  runs runCopyData (TmacroCommands.h) for TmessageKind::CopyData.
//   main() at end: log2 "end app".

// The command line after the program's path, joined with "|" (empty without parameters).
[[nodiscard]] std::string joinParams(int argc, const char* const* argv);

// Looks for a running main window under the registry's lock: when there is one, the one with the
// highest number is sent "restore" and its number is answered (the caller then ends the process,
// dropping its own command line). Otherwise answers 0 and keeps the lock, which take() releases
// once the new window has bound its socket. Logs "start b " and the number found to `log2` when
// given.
int32_t handOverToRunningWindow(Tinstances& registry, Tlog* log2 = nullptr);

// The folders of a window that took instance `number`: the program temporary folder
// (Tos::getTempDir) has its files deleted when the window is `alone`; the window temporary
// folder, that folder plus the number, is made the services object's temporary folder and
// emptied; the working-copy folder, the configuration folder plus "instance <n>/", is made and
// becomes `logdir`, its "log.txt" deleted. Sets `instanceID`. Needs the services object.
void setInstanceFolders(int32_t number, bool alone);

} // namespace qv::shell

namespace qv {
// Every command-line parameter after the program's path, joined with "|"; the main window reads
// it (a start script) and the system resources take it as the start-up project.
extern std::string paramstring;
} // namespace qv

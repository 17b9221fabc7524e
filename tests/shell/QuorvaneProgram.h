#pragma once

// The built program run as a child of a test under the test's X server.

#include "platform/x11_test_support.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef QV_QUORVANE_EXE
#error "QV_QUORVANE_EXE must name the built quorvane program"
#endif

extern char** environ;

namespace qv::test {

// The program started with the environment of the test (less DISPLAY when asked) and the
// arguments, its error output going to a file. With `unprivilegedHome` it runs as the user that
// permission tests run as (root's privileges dropped), with HOME there.
class Program {
public:
    Program(const std::string& stderrFile, bool withDisplay,
            const std::vector<std::string>& args = {}, const std::string& unprivilegedHome = {}) {
        const bool unprivileged = !unprivilegedHome.empty();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!withDisplay &&
                (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0))
                continue;
            if (unprivileged && entry.rfind("HOME=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        if (unprivileged)
            env.push_back("HOME=" + unprivilegedHome);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = qv::test::buildFile(QV_QUORVANE_EXE);
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (unprivileged) {
            pid_ = ::fork();
            if (pid_ != 0)
                return;
            const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int null = ::open("/dev/null", O_WRONLY);
            if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0)
                ::_exit(125);
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                 ::setuid(kUnprivilegedId) != 0))
                ::_exit(126);
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0)
            x11::detail::reap(pid_, 0); // killed at once
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // The exit status once the program ended by itself within the time; nullopt otherwise (also
    // when a signal ended it).
    std::optional<int> waitExit(x11::Ms timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                if (WIFEXITED(status))
                    return WEXITSTATUS(status);
                return std::nullopt;
            }
            if (r < 0 && errno != EINTR)
                return std::nullopt;
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // The exit status once the program has ended by itself; nullopt when a signal ended it or it
    // stopped working without ending. The program is given as long as it keeps using the
    // processor (a loaded machine slows its exit, it does not stop it); `quiet` of next to no work
    // (waiting on a dialog, or stuck) ends the wait. `meanwhile` is called between looks, to
    // answer what the program may still ask.
    std::optional<int> awaitExit(x11::Ms quiet = x11::kWaitLimit,
                                 const std::function<void()>& meanwhile = {}) {
        std::optional<int> status;
        const int pid = pid_;
        (void)awaitWhileWorking(
            [&] {
                if (pid_ <= 0)
                    return true;
                int raw = 0;
                const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
                if (r == pid_) {
                    pid_ = -1;
                    if (WIFEXITED(raw))
                        status = WEXITSTATUS(raw);
                    return true;
                }
                if (r < 0 && errno != EINTR) {
                    pid_ = -1;
                    return true;
                }
                if (meanwhile)
                    meanwhile();
                return false;
            },
            {pid}, quiet);
        return status;
    }

private:
    pid_t pid_ = -1;
};

} // namespace qv::test

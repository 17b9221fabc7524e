#pragma once

// The built program run by the user that permission tests run as (root's privileges dropped),
// under the test's X server.

#include "platform/x11_test_support.h"
#include "support/AsUser.h"

#include <fcntl.h>
#include <grp.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QV_QUORVANE_EXE
#error "QV_QUORVANE_EXE must name the built quorvane program"
#endif

extern char** environ;

namespace qv::test {

// The program with the test's environment but HOME in `home`, the arguments, and its error
// output in a file. It is killed if the test ends first.
class UnprivilegedProgram {
public:
    UnprivilegedProgram(const std::string& home, const std::string& stderrFile,
                        const std::vector<std::string>& args = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{QV_QUORVANE_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int null = ::open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0)
            ::_exit(125);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                 ::setuid(kUnprivilegedId) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ~UnprivilegedProgram() {
        if (pid_ > 0)
            x11::detail::reap(pid_, 0); // killed at once
    }
    UnprivilegedProgram(const UnprivilegedProgram&) = delete;
    UnprivilegedProgram& operator=(const UnprivilegedProgram&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    // The exit status once the program ended by itself within the time; -1 otherwise.
    int waitExit(x11::Ms timeout) {
        const int status = x11::detail::reap(pid_, static_cast<int>(timeout.count()));
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

} // namespace qv::test

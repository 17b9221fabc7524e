/*
 * Runs a check in a forked child with fewer rights and brings its verdict back through a pipe. The
 * parent closes its own write end, reads until the child's end closes too, and only then reaps the
 * child, so a long message cannot leave each side waiting for the other. giveTreeToUnprivileged
 * has to be called beforehand, while the caller is still root.
 */
#include "support/AsUser.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

namespace {

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string runUnprivileged(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "cannot make a pipe";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "cannot fork";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        // Groups and group id go first, since after setuid the process may no longer change them.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                 ::setuid(kUnprivilegedId) != 0 || ::geteuid() == 0)) {
            result = "cannot drop root's privileges";
        } else {
            // An exception must not leave this block, or the child would unwind into its copy of
            // the test runner.
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            } catch (...) {
                result = "unknown exception";
            }
        }
        // Success is sent as a word, so that silence can only mean the child failed to report.
        writeAll(fds[1], result.empty() ? std::string("ok") : result);
        ::close(fds[1]);
        // No exit handlers: the child must not run the parent's clean-up.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally (status " + std::to_string(status) + "): " + text;
    if (text.empty())
        return "the child said nothing";
    return text == "ok" ? std::string() : text;
}

void giveTreeToUnprivileged(const std::string& path) {
    if (::geteuid() != 0)
        return;
    std::error_code ec;
    (void)::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId);
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), kUnprivilegedId, kUnprivilegedId);
}

} // namespace qv::test

// The built program under Xvfb, started by an ordinary user whose settings file cannot be read:
// it says so, starts all the same, and leaves the file as it was.
#include "X11ProgramSupport.h"

#include "platform/sys/FileIO.h"
#include "platform/x11_test_support.h"
#include "support/AsUser.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef QV_QUORVANE_EXE
#error "QV_QUORVANE_EXE must name the built quorvane program"
#endif

extern char** environ;

namespace qv::test::smoke_unreadable_test {
namespace {

using namespace std::chrono_literals;

// The file's bytes, or nothing when it cannot be read (the tests print or compare them).
std::string readFile(const std::string& path) {
    return plat::readWholeFile(path).value_or(std::string());
}

// The program run by the user that permission tests run as (root's privileges dropped), with
// HOME in the test's home and its error output in a file. The program is killed if the test
// ends first.
class UnprivilegedProgram {
public:
    UnprivilegedProgram(const std::string& home, const std::string& stderrFile) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = QV_QUORVANE_EXE;
        char* argv[] = {exe.data(), nullptr};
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
        ::execve(exe.c_str(), argv, envp.data());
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

constexpr int32_t kReportBox = plat::gfx::RGB(0, 0, 128);
constexpr int32_t kMapSelected = plat::gfx::RGB(128, 0, 0);

TEST(QuorvaneSmokeSettings, AnUnreadableSettingsFileIsReportedAndKept) {
    TestHome home;
    const std::string before =
        "[settings]\r\nchanged=no\r\n\r\n[preferences]\r\nmaximized=no\r\n\r\n";
    const std::string settings = home.writeFile(".config/quorvane/settings.ini", before);
    giveTreeToUnprivileged(home.path());
    ASSERT_EQ(::chmod(settings.c_str(), 0200), 0);
    x11::Xvfb xvfb("1024x768x24");
    ASSERT_TRUE(xvfb.running());
    const std::string errors = home.path() + "stderr.txt";
    UnprivilegedProgram program(home.path(), errors);
    ASSERT_TRUE(program.started());

    // The report comes first; a right click closes it and the start goes on.
    const std::optional<plat::TPoint> found = awaitColour(xvfb.display(), kReportBox, 100, 20s);
    ASSERT_TRUE(found) << "no report was seen: " << readFile(errors);
    const plat::TPoint box = *found;
    (void)x11::screenshot(xvfb.display(), "quorvane_unreadable_settings.png");
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(box.x), std::to_string(box.y)}));
    ASSERT_TRUE(x11::xdotool({"click", "3"}));

    // The main window, with its defaults (maximised: the file's "no" was never read).
    const std::optional<plat::TPoint> seen = awaitColour(xvfb.display(), kMapSelected, 10, 20s);
    ASSERT_TRUE(seen) << "the main window was not seen: " << readFile(errors);
    const plat::TPoint map = *seen;
    ASSERT_TRUE(x11::xdotool({"mousemove", "1016", std::to_string(map.y)}));
    ASSERT_TRUE(x11::xdotool({"click", "1"}));
    EXPECT_EQ(program.waitExit(15s), 0) << readFile(errors);

    ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
    EXPECT_EQ(readFile(settings), before);
}

} // namespace
} // namespace qv::test::smoke_unreadable_test

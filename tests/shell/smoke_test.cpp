// The built program under Xvfb: its first window, a tab click, the close button and what it
// leaves behind; and the program without a display.
#include "platform/x11_test_support.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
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
namespace {

using namespace std::chrono_literals;
using x11::Ms;
using x11::RunResult;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program started with the environment of the test (less DISPLAY when asked), its error
// output going to a file.
class Program {
public:
    Program(const std::string& stderrFile, bool withDisplay) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!withDisplay &&
                (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0))
                continue;
            env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = QV_QUORVANE_EXE;
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    // The exit status once the program ended by itself within the time; nullopt otherwise (also
    // when a signal ended it).
    std::optional<int> waitExit(Ms timeout) {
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
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
};

// The longest run of pixels of one colour in the rows top..bottom (x from, x to past the end, y).
struct TcolourRun {
    int32_t x1 = 0, x2 = 0, y = -1;
};
TcolourRun longestRun(const plat::gfx::Bitmap& shot, int32_t colour, int32_t top, int32_t bottom) {
    TcolourRun best;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, shot.height()); ++y) {
        int32_t start = -1;
        for (int32_t x = 0; x <= shot.width(); ++x) {
            const bool in = x < shot.width() && shot.pixel(x, y) == colour;
            if (in && start < 0)
                start = x;
            if (!in && start >= 0) {
                if (x - start > best.x2 - best.x1)
                    best = {start, x, y};
                start = -1;
            }
        }
    }
    return best;
}

int32_t infoNumber(plat::ui::NativeWindow w, const std::string& field) {
    return std::atoi(x11::windowInfo(w, field).c_str());
}

constexpr int32_t kMapSelected = plat::gfx::RGB(128, 0, 0);
constexpr int32_t kPageSelected = plat::gfx::RGB(50, 100, 150);

TEST(QuorvaneSmoke, FirstWindowTabsCloseAndPlacement) {
    TestHome home;
    x11::Xvfb xvfb("1280x800x24");
    ASSERT_TRUE(xvfb.running());
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, true);
    ASSERT_TRUE(program.started()) << QV_QUORVANE_EXE;

    // The window, found by its title, painted with the Map tab selected.
    plat::ui::NativeWindow window = 0;
    plat::gfx::Bitmap shot;
    TcolourRun map;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (window == 0) {
            const RunResult found = x11::run({"xdotool", "search", "--name", "Quorvane"});
            if (found.status == 0 && !found.out.empty())
                window = std::strtoull(found.out.c_str(), nullptr, 10);
        }
        if (window != 0) {
            shot = x11::screenshot(xvfb.display());
            map = longestRun(shot, kMapSelected, 0, 60);
            if (map.x2 - map.x1 >= 10)
                break;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(window, 0u) << readFile(errors);
    ASSERT_GE(map.x2 - map.x1, 10) << "the Map tab was not seen selected";
    // For a person to look at.
    (void)x11::screenshot(xvfb.display(), "quorvane_first_window.png");

    // Maximised (the default preference) to the screen, which is the work area without a window
    // manager: three pixels short of the bottom so that a hidden task bar could be reached.
    const int32_t windowX = infoNumber(window, "Absolute upper-left X");
    const int32_t windowWidth = infoNumber(window, "Width");
    EXPECT_EQ(windowX, 0);
    EXPECT_EQ(infoNumber(window, "Absolute upper-left Y"), 0);
    EXPECT_EQ(windowWidth, 1280);
    EXPECT_EQ(infoNumber(window, "Height"), 797);

    // The Page tab follows the Map tab in the row; a click selects it.
    const int32_t pageX = map.x2 + 12;
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(pageX), std::to_string(map.y)}));
    ASSERT_TRUE(x11::xdotool({"click", "1"}));
    TcolourRun page;
    const auto clickDeadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < clickDeadline) {
        shot = x11::screenshot(xvfb.display());
        page = longestRun(shot, kPageSelected, map.y, map.y + 1);
        if (page.x2 - page.x1 >= 10)
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(page.x2 - page.x1, 10) << "the Page tab was not seen selected";
    (void)x11::screenshot(xvfb.display(), "quorvane_page_tab.png");
    EXPECT_GT(page.x1, map.x2);
    const TcolourRun mapAfter = longestRun(shot, kMapSelected, map.y, map.y + 1);
    EXPECT_LT(mapAfter.x2 - mapAfter.x1, 10) << "the Map tab still looks selected";

    // The close button is the caption's rightmost square.
    ASSERT_TRUE(x11::xdotool(
        {"mousemove", std::to_string(windowX + windowWidth - 8), std::to_string(map.y)}));
    ASSERT_TRUE(x11::xdotool({"click", "1"}));
    const std::optional<int> status = program.waitExit(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << readFile(errors);

    // The placement: maximised, with the restore box of the default place (1280 x 720 centred on
    // the work area).
    const std::string settings = readFile(home.path() + ".config/quorvane/settings.ini");
    EXPECT_NE(settings.find("[settings]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("last box=yes,0,40,1280,760\r\n"), std::string::npos) << settings;

    // The start-up log, first line to last.
    const std::string startLog = readFile(home.path() + "Documents/Quorvane/log.txt");
    const auto startA = startLog.find(" start a\n");
    const auto shown = startLog.find(" shown\n");
    const auto end = startLog.rfind(" end app\n");
    EXPECT_NE(startA, std::string::npos) << startLog;
    EXPECT_NE(shown, std::string::npos) << startLog;
    EXPECT_NE(end, std::string::npos) << startLog;
    EXPECT_LT(startA, shown);
    EXPECT_LT(shown, end);
    EXPECT_EQ(end + std::strlen(" end app\n"), startLog.size());
}

TEST(QuorvaneSmoke, WithoutADisplayItSaysSoAndFails) {
    TestHome home;
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, false);
    ASSERT_TRUE(program.started());
    const std::optional<int> status = program.waitExit(15s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const std::string text = readFile(errors);
    EXPECT_NE(text.find("display"), std::string::npos) << text;
    // Nothing was started: no settings, no logs.
    EXPECT_FALSE(std::filesystem::exists(home.path() + ".config/quorvane/settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "Documents/Quorvane/log.txt"));
}

} // namespace
} // namespace qv::test

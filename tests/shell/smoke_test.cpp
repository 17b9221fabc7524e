// The built program under Xvfb: its first window, a tab click, the close button and what it
// leaves behind; and the program without a display.
#include "QuorvaneProgram.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/System.h"
#include "platform/x11_test_support.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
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

namespace qv::test::smoke_test {
namespace {

using namespace std::chrono_literals;
using x11::Ms;
using x11::RunResult;

// The file's bytes, or nothing when it cannot be read (the tests print or compare them).
std::string readFile(const std::string& path) {
    return plat::readWholeFile(path).value_or(std::string());
}

// The height of the caption bar, where the tabs are.
constexpr int32_t kCaptionH = 22;
constexpr int32_t kMapSelected = plat::gfx::RGB(128, 0, 0);
constexpr int32_t kPageSelected = plat::gfx::RGB(50, 100, 150);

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

// One X server for every test of this program (1280 x 800, no window manager unless a test
// starts one).
x11::Xvfb& sharedXvfb() {
    return x11::sharedServer();
}

// Asks `done` every 100 ms until it holds or the time is up; answers the last answer.
// The default bound is the X11 tests' own, many times what a sanitized start takes on an idle
// machine, so that one on a loaded machine still ends in time.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = x11::kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
}

// Where a window is on the screen, and whether it is mapped.
struct TwindowBox {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::string mapState;
    bool operator==(const TwindowBox& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
};
std::ostream& operator<<(std::ostream& out, const TwindowBox& b) {
    return out << b.x << "," << b.y << " " << b.w << "x" << b.h << " " << b.mapState;
}
TwindowBox boxOf(plat::ui::NativeWindow w) {
    const RunResult r = x11::run({"xwininfo", "-id", std::to_string(w)});
    auto field = [&](const std::string& name) {
        const auto at = r.out.find(name + ":");
        if (at == std::string::npos)
            return std::string();
        const auto start = r.out.find_first_not_of(' ', at + name.size() + 1);
        return r.out.substr(start, r.out.find('\n', start) - start);
    };
    return {std::atoi(field("Absolute upper-left X").c_str()),
            std::atoi(field("Absolute upper-left Y").c_str()), std::atoi(field("Width").c_str()),
            std::atoi(field("Height").c_str()), field("Map State")};
}

// The program's window, found by its title once it shows the Map tab selected (0 when it does
// not within the time).
plat::ui::NativeWindow findWindow() {
    plat::ui::NativeWindow window = 0;
    waitFor([&] {
        if (window == 0) {
            const RunResult found = x11::run({"xdotool", "search", "--name", "Quorvane"});
            if (found.status == 0 && !found.out.empty())
                window = std::strtoull(found.out.c_str(), nullptr, 10);
        }
        if (window == 0)
            return false;
        const TwindowBox b = boxOf(window);
        const plat::gfx::Bitmap shot = x11::screenshot(sharedXvfb().display());
        // The caption bar only: the Map page below has colours of its own.
        const TcolourRun map = longestRun(shot, kMapSelected, b.y, b.y + kCaptionH);
        return b.mapState == "IsViewable" && map.x2 - map.x1 >= 10;
    });
    return window;
}

bool pointAt(int32_t x, int32_t y) {
    return x11::xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

// A double click with the mouse standing still (X11 then reports no move between the clicks).
bool doubleClickAt(int32_t x, int32_t y) {
    return pointAt(x, y) && x11::xdotool({"click", "--repeat", "2", "--delay", "120", "1"});
}

// The caption's buttons from the right, each 22 pixels wide: close, maximise, minimise.
constexpr int32_t kCapH = 22;
bool clickButton(const TwindowBox& b, int index) {
    return pointAt(b.x + b.w - index * kCapH + kCapH / 2, b.y + kCapH / 2) &&
           x11::xdotool({"click", "1"});
}

TEST(QuorvaneSmoke, FirstWindowTabsCloseAndPlacement) {
    TestHome home;
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, true);
    ASSERT_TRUE(program.started()) << qv::test::buildFile(QV_QUORVANE_EXE);

    // The window, found by its title, painted with the Map tab selected.
    plat::ui::NativeWindow window = 0;
    plat::gfx::Bitmap shot;
    TcolourRun map;
    const auto deadline = std::chrono::steady_clock::now() + x11::kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (window == 0) {
            const RunResult found = x11::run({"xdotool", "search", "--name", "Quorvane"});
            if (found.status == 0 && !found.out.empty())
                window = std::strtoull(found.out.c_str(), nullptr, 10);
        }
        if (window != 0) {
            shot = x11::screenshot(xvfb.display());
            map = longestRun(shot, kMapSelected, 0, kCaptionH);
            if (map.x2 - map.x1 >= 10)
                break;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(window, 0u) << readFile(errors);
    ASSERT_GE(map.x2 - map.x1, 10) << "the Map tab was not seen selected";
    {
        // The program started itself once more, in the same process, with its heap in huge
        // pages.
        std::ifstream in("/proc/" + std::to_string(program.pid()) + "/environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(environment.find(std::string("GLIBC_TUNABLES=glibc.malloc.hugetlb=1") + '\0'),
                  std::string::npos);
    }
    // The program's icon (the largest picture of its icon file) for the window manager.
    EXPECT_NE(x11::windowProperty(window, "_NET_WM_ICON").find("Icon (48 x 48)"),
              std::string::npos);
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
    const auto clickDeadline = std::chrono::steady_clock::now() + x11::kWaitLimit;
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
    const std::optional<int> status = program.awaitExit(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << readFile(errors);

    // The placement: maximised, with the restore box of the default place (1280 x 720 centred on
    // the work area).
    const std::string settings = readFile(home.path() + ".config/quorvane/settings.ini");
    EXPECT_NE(settings.find("[settings]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("last box=yes,0,40,1280,760\r\n"), std::string::npos) << settings;

    // The logs are in the log folder and nowhere among the user's documents and settings.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "Documents/Quorvane/log.txt"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + ".config/quorvane/log.txt"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + ".config/quorvane/instance 1/log.txt"));
    const std::string logs = home.path() + ".local/state/quorvane/log/";
    EXPECT_NE(readFile(logs + plat::userName() + "/log.txt").find(" finishing log\n"),
              std::string::npos)
        << "the last finished run beside the per-run files";

    // The start-up log, first line to last.
    const std::string startLog = readFile(logs + "log.txt");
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

// The settings file of a test's home holding the given "last box".
void rememberBox(const TestHome& home, const std::string& value) {
    home.writeFile(".config/quorvane/settings.ini", "[settings]\r\nlast box=" + value + "\r\n");
}

std::string settingsOf(const TestHome& home) {
    return readFile(home.path() + ".config/quorvane/settings.ini");
}

// Closes the program by its close button; true when it then ended with status 0.
bool closeByButton(Program& program, plat::ui::NativeWindow window) {
    if (!clickButton(boxOf(window), 1))
        return false;
    const std::optional<int> status = program.awaitExit(15s);
    return status.has_value() && *status == 0;
}

TEST(QuorvaneSmoke, StartsAgainWhereItWasClosed) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    // Maximised (1280 x 797 without a window manager) or at the box.
    const TwindowBox full{0, 0, 1280, 797, "IsViewable"};
    const TwindowBox box{100, 80, 900, 600, "IsViewable"};
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        TestHome home;
        const std::string errors = home.path() + "stderr.txt";
        {
            Program program(errors, true);
            const plat::ui::NativeWindow window = findWindow();
            ASSERT_NE(window, 0u) << readFile(errors);
            ASSERT_EQ(boxOf(window), full); // the first start
            // A still double click on the caption restores, another client places the window,
            // and for the maximised case a double click maximises it again.
            ASSERT_TRUE(doubleClickAt(180, 10));
            ASSERT_TRUE(waitFor([&] { return boxOf(window).h == 720; })) << boxOf(window);
            ASSERT_TRUE(x11::xdotool({"windowmove", std::to_string(window), "100", "80"}));
            ASSERT_TRUE(x11::xdotool({"windowsize", std::to_string(window), "900", "600"}));
            ASSERT_TRUE(waitFor([&] { return boxOf(window) == box; })) << boxOf(window);
            if (maximised) {
                ASSERT_TRUE(doubleClickAt(280, 90));
                ASSERT_TRUE(waitFor([&] { return boxOf(window) == full; })) << boxOf(window);
            }
            ASSERT_TRUE(closeByButton(program, window)) << readFile(errors);
        }
        EXPECT_NE(settingsOf(home).find(maximised ? "last box=yes,100,80,1000,680\r\n"
                                                  : "last box=no,100,80,900,600\r\n"),
                  std::string::npos)
            << settingsOf(home);
        Program again(errors, true);
        const plat::ui::NativeWindow window = findWindow();
        ASSERT_NE(window, 0u) << readFile(errors);
        EXPECT_EQ(boxOf(window), maximised ? full : box);
        if (maximised) {
            // The restore box came back with the maximised state.
            ASSERT_TRUE(doubleClickAt(180, 10));
            EXPECT_TRUE(waitFor([&] { return boxOf(window) == box; })) << boxOf(window);
        }
        (void)x11::screenshot(xvfb.display(), maximised ? "quorvane_restarted_maximised.png"
                                                        : "quorvane_restarted_at_box.png");
        EXPECT_TRUE(closeByButton(again, window)) << readFile(errors);
    }
}

TEST(QuorvaneSmoke, ADamagedLastBoxStillStartsOnTheScreen) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    for (const char* value : {"no,0,0,100000000,600", "no,2147483000,0,800,600",
                              "no,-2147483000,-2147483000,2147483000,2147483000",
                              "yes,0,0,2147483000,2147483000", "no,3000,3000,800,600"}) {
        SCOPED_TRACE(value);
        TestHome home;
        rememberBox(home, value);
        // Not maximised: the box itself is shown.
        home.writeFile(".config/quorvane/settings.ini",
                       readFile(home.path() + ".config/quorvane/settings.ini") +
                           "[preferences]\r\nmaximized=no\r\n");
        const std::string errors = home.path() + "stderr.txt";
        Program program(errors, true);
        const plat::ui::NativeWindow window = findWindow();
        ASSERT_NE(window, 0u) << readFile(errors);
        const TwindowBox b = boxOf(window);
        EXPECT_GE(b.x, 0) << b;
        EXPECT_GE(b.y, 0) << b;
        EXPECT_LE(b.x + b.w, 1280) << b;
        EXPECT_LE(b.y + b.h, 800) << b;
        EXPECT_GE(b.w, 400) << b;
        EXPECT_GE(b.h, 300) << b;
        EXPECT_TRUE(closeByButton(program, window)) << readFile(errors);
    }
}

// Samples of the screen in a window's page (below the caption, off its frame) and along its tab
// row, and how many of them are black.
struct Tsamples {
    int32_t page = 0, pageBlack = 0, row = 0, rowBlack = 0;
};
Tsamples blackPixels(const plat::gfx::Bitmap& shot, const TwindowBox& b) {
    Tsamples s;
    auto black = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < shot.width() && y < shot.height() && shot.pixel(x, y) == 0;
    };
    for (int32_t y = b.y + kCapH + 6; y < b.y + b.h - 6; y += 23)
        for (int32_t x = b.x + 8; x < b.x + b.w - 8; x += 31) {
            ++s.page;
            s.pageBlack += black(x, y) ? 1 : 0;
        }
    // The tab row through the tabs, left of the window's buttons: the tabs' outlines and captions
    // are black, their faces and the caption bar are not.
    for (int32_t x = b.x + 4; x < b.x + b.w - 4 * kCapH; x += 3) {
        ++s.row;
        s.rowBlack += black(x, b.y + kCapH - 6) ? 1 : 0;
    }
    return s;
}

// The Help tab as a person uses it: the tab clicked, "Calibrate screen" chosen from its menu, a
// click on the scaling slider's track; the settings file then holds the new magnification and
// the red restart note shows.
TEST(QuorvaneSmoke, TheSystemPageCalibrationWritesTheScaling) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    TestHome home;
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, true);
    const plat::ui::NativeWindow window = findWindow();
    ASSERT_NE(window, 0u) << readFile(errors);
    // The Help tab is the last tab: the rightmost face of a tab not selected.
    constexpr int32_t kHelpSelected = plat::gfx::RGB(0, 85, 0);
    constexpr int32_t kHelpPale = plat::gfx::RGB(245, 255, 255);
    plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
    int32_t helpX = -1;
    int32_t helpY = -1;
    for (int32_t y = 2; y < kCaptionH - 2; ++y)
        for (int32_t x = shot.width() - 1; x > std::max(helpX, 2); --x)
            if (shot.pixel(x, y) == kHelpPale && shot.pixel(x - 2, y) == kHelpPale) {
                helpX = x - 1;
                helpY = y;
                break;
            }
    ASSERT_GE(helpX, 0) << "the Help tab was not found";
    ASSERT_TRUE(pointAt(helpX, helpY) && x11::xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] {
        shot = x11::screenshot(xvfb.display());
        const TcolourRun help = longestRun(shot, kHelpSelected, 0, kCaptionH);
        return help.x2 - help.x1 >= 10;
    })) << "the Help tab was not seen selected";

    // The menu's rows are 18 pixels high below the caption bar: "Calibrate screen" is the
    // fourth. Its panel starts level with it; the scaling slider 16 pixels lower.
    const int32_t rowTop = 22 + 3 * 18;
    const plat::gfx::Bitmap beforePanel = x11::screenshot(xvfb.display());
    ASSERT_FALSE(beforePanel.empty());
    ASSERT_TRUE(pointAt(150, rowTop + 9) && x11::xdotool({"click", "1"}));
    // The panel shows right of the menu before its slider is clicked.
    ASSERT_TRUE(waitFor([&] {
        shot = x11::screenshot(xvfb.display());
        for (int32_t y = rowTop; y < rowTop + 30 && y < shot.height(); ++y)
            for (int32_t x = 310; x < 700 && x < shot.width() && x < beforePanel.width(); ++x)
                if (shot.pixel(x, y) != beforePanel.pixel(x, y))
                    return true;
        return false;
    })) << "the calibration panel was not seen";
    ASSERT_TRUE(pointAt(560, rowTop + 16 + 6) && x11::xdotool({"click", "1"}));
    // The restart note in red above the ruler.
    int red = 0;
    EXPECT_TRUE(waitFor([&] {
        shot = x11::screenshot(xvfb.display());
        red = 0;
        for (int32_t y = rowTop + 22; y < rowTop + 110 && y < shot.height(); ++y)
            for (int32_t x = 300; x < shot.width(); ++x)
                if (const int32_t c = shot.pixel(x, y);
                    (c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90)
                    ++red;
        return red > 50;
    })) << "no restart note";
    (void)x11::screenshot(xvfb.display(), "quorvane_system_page.png");
    // The settings file is written when the program ends.
    ASSERT_TRUE(closeByButton(program, window)) << readFile(errors);
    const std::string settings = readFile(home.path() + ".config/quorvane/settings.ini");
    const auto at = settings.find("ui magnification=");
    ASSERT_NE(at, std::string::npos) << settings;
    const double magnification = std::atof(settings.c_str() + at + 17);
    EXPECT_GT(magnification, 150) << settings;
    EXPECT_LE(magnification, 250) << settings;
    // The same factor under the monitor's full name.
    char factor[32];
    std::snprintf(factor, sizeof factor, "%g", magnification / 100);
    EXPECT_NE(settings.find(std::string("=") + factor + "\r\n"), std::string::npos)
        << factor << "\n"
        << settings;
}

// Settings the calibration and the preferences write, damaged by hand: the program still starts
// and shows its window.
TEST(QuorvaneSmoke, DamagedCalibrationAndStartProjectStillStart) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    for (const char* text :
         {"[preferences]\r\nui magnification=1e400\r\nstart project=\x01\x02\r\n"
          "[settings]\r\nmonitor=nothing\r\nnothing=inf\r\naccuracy: nothing=0\r\n",
          "[preferences]\r\nui magnification=99999\r\nstart project=/\r\n"
          "[settings]\r\naccuracy: =-1\r\n"}) {
        SCOPED_TRACE(text);
        TestHome home;
        home.writeFile(".config/quorvane/settings.ini", text);
        const std::string errors = home.path() + "stderr.txt";
        Program program(errors, true);
        const plat::ui::NativeWindow window = findWindow();
        ASSERT_NE(window, 0u) << readFile(errors);
        EXPECT_TRUE(closeByButton(program, window)) << readFile(errors);
    }
}

TEST(QuorvaneSmoke, AResizeByAnotherClientLeavesNothingBlack) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    TestHome home;
    rememberBox(home, "no,40,40,700,500");
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, true);
    const plat::ui::NativeWindow window = findWindow();
    ASSERT_NE(window, 0u) << readFile(errors);
    for (const auto& size : {std::pair{1100, 720}, std::pair{600, 420}, std::pair{1000, 700}}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_TRUE(x11::xdotool(
            {"windowsize", std::to_string(window), std::to_string(w), std::to_string(h)}));
        ASSERT_TRUE(waitFor([&] { return boxOf(window).w == w && boxOf(window).h == h; }));
        // The repaint may take a while on a loaded machine, and a late second configure may
        // uncover the store again for a moment: wait for a settled screen with nothing black.
        Tsamples s = blackPixels(x11::steadyScreenshot(xvfb.display()), boxOf(window));
        waitFor([&] {
            s = blackPixels(x11::steadyScreenshot(xvfb.display()), boxOf(window));
            return s.pageBlack == 0 && s.rowBlack * 10 < s.row;
        });
        (void)x11::screenshot(xvfb.display(), "quorvane_resized.png");
        EXPECT_GT(s.page, 300);
        EXPECT_EQ(s.pageBlack, 0);
        EXPECT_LT(s.rowBlack * 10, s.row) << s.rowBlack << " of " << s.row;
    }
    EXPECT_TRUE(closeByButton(program, window)) << readFile(errors);
}

// A window manager for the life of the object.
class WindowManager {
public:
    WindowManager() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char name[] = "openbox";
        char* argv[] = {name, nullptr};
        if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    // Whether it runs and has said so on the root window.
    bool ready() const {
        return pid_ > 0 && waitFor([] {
                   return x11::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                              .out.find("window id") != std::string::npos;
               });
    }

private:
    pid_t pid_ = -1;
};

TEST(QuorvaneSmoke, MinimiseAndRestoreWithAndWithoutAWindowManager) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    for (const bool withManager : {false, true}) {
        SCOPED_TRACE(withManager ? "openbox" : "no window manager");
        std::optional<WindowManager> manager;
        if (withManager) {
            manager.emplace();
            ASSERT_TRUE(manager->ready()) << "openbox is a required peer";
        }
        TestHome home;
        rememberBox(home, "no,60,50,800,560");
        const std::string errors = home.path() + "stderr.txt";
        Program program(errors, true);
        const plat::ui::NativeWindow window = findWindow();
        ASSERT_NE(window, 0u) << readFile(errors);
        const std::string id = std::to_string(window);

        ASSERT_TRUE(clickButton(boxOf(window), 3));
        if (withManager) {
            EXPECT_TRUE(waitFor([&] {
                return x11::windowProperty(window, "WM_STATE").find("Iconic") != std::string::npos;
            })) << x11::windowProperty(window, "WM_STATE");
        }
        EXPECT_TRUE(waitFor([&] { return boxOf(window).mapState == "IsUnMapped"; }))
            << boxOf(window);

        // Brought back as a task bar would (with a manager), or mapped again by another client.
        if (withManager)
            ASSERT_TRUE(x11::xdotool({"windowactivate", id}));
        else
            ASSERT_TRUE(x11::xdotool({"windowmap", id}));
        EXPECT_TRUE(waitFor([&] { return boxOf(window).mapState == "IsViewable"; }));
        EXPECT_EQ(findWindow(), window) << "the window does not show its page again";
        (void)x11::screenshot(xvfb.display(), withManager ? "quorvane_restored_openbox.png"
                                                          : "quorvane_restored.png");
        // Minimising works again after the restore.
        ASSERT_TRUE(clickButton(boxOf(window), 3));
        EXPECT_TRUE(waitFor([&] { return boxOf(window).mapState == "IsUnMapped"; }));
        if (withManager)
            ASSERT_TRUE(x11::xdotool({"windowactivate", id}));
        else
            ASSERT_TRUE(x11::xdotool({"windowmap", id}));
        EXPECT_EQ(findWindow(), window);
        // The window is back with the keyboard: Alt+F4 closes it (the window manager's own
        // binding, or the program's without one).
        ASSERT_TRUE(pointAt(boxOf(window).x + 300, boxOf(window).y + 300));
        ASSERT_TRUE(x11::xdotool({"key", "alt+F4"}));
        const std::optional<int> status = program.awaitExit(15s);
        ASSERT_TRUE(status.has_value()) << "Alt+F4 did not reach the restored window";
        EXPECT_EQ(*status, 0) << readFile(errors);
    }
}

TEST(QuorvaneSmoke, AltF4WithoutAWindowManagerEndsTheProgram) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    TestHome home;
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, true);
    const plat::ui::NativeWindow window = findWindow();
    ASSERT_NE(window, 0u) << readFile(errors);
    ASSERT_TRUE(pointAt(600, 300));
    ASSERT_TRUE(x11::xdotool({"key", "alt+F4"}));
    const std::optional<int> status = program.awaitExit(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after Alt+F4";
    EXPECT_EQ(*status, 0) << readFile(errors);
    // It closed as by its close button: the placement was saved.
    EXPECT_NE(settingsOf(home).find("last box=yes,"), std::string::npos) << settingsOf(home);
}

TEST(QuorvaneSmoke, EndsWhenAnotherClientDestroysItsWindow) {
    x11::Xvfb& xvfb = sharedXvfb();
    ASSERT_TRUE(xvfb.running());
    TestHome home;
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, true);
    const plat::ui::NativeWindow window = findWindow();
    ASSERT_NE(window, 0u) << readFile(errors);
    // XDestroyWindow from a connection of its own (python3's ctypes over libX11).
    const std::string script = "import ctypes, sys\n"
                               "x = ctypes.CDLL('libX11.so.6')\n"
                               "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                               "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
                               "x.XDestroyWindow(d, ctypes.c_ulong(int(sys.argv[1])))\n"
                               "x.XSync(d, 0)\n"
                               "x.XCloseDisplay(d)\n";
    ASSERT_EQ(x11::run({"python3", "-c", script, std::to_string(window)}).status, 0);
    const std::optional<int> status = program.awaitExit(15s);
    ASSERT_TRUE(status.has_value()) << "the program runs on without its window";
    EXPECT_EQ(*status, 0) << readFile(errors);
    EXPECT_NE(settingsOf(home).find("last box="), std::string::npos) << settingsOf(home);
}

TEST(QuorvaneSmoke, WithoutADisplayItSaysSoAndFails) {
    TestHome home;
    const std::string errors = home.path() + "stderr.txt";
    Program program(errors, false);
    ASSERT_TRUE(program.started());
    const std::optional<int> status = program.awaitExit(15s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const std::string text = readFile(errors);
    EXPECT_NE(text.find("display"), std::string::npos) << text;
    // Nothing was started: no settings, no logs.
    EXPECT_FALSE(std::filesystem::exists(home.path() + ".config/quorvane/settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + ".local/state/quorvane/log/log.txt"));
}

} // namespace
} // namespace qv::test::smoke_test

// The built program under Xvfb, started by an ordinary user whose settings file cannot be read:
// it says so, starts all the same, and leaves the file as it was.
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "platform/sys/FileIO.h"
#include "platform/x11_test_support.h"
#include "support/AsUser.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qv::test::smoke_unreadable_test {
namespace {

using namespace std::chrono_literals;

// The file's bytes, or nothing when it cannot be read (the tests print or compare them).
std::string readFile(const std::string& path) {
    return plat::readWholeFile(path).value_or(std::string());
}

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
    Program program(errors, true, {}, home.path());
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
    EXPECT_EQ(program.awaitExit(15s), std::optional<int>(0)) << readFile(errors);

    ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
    EXPECT_EQ(readFile(settings), before);
}

} // namespace
} // namespace qv::test::smoke_unreadable_test

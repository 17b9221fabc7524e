// The built program under Xvfb with a drawing layer large enough that a redraw passes a second:
// a zoom out by the minus key brings the wait window onto the screen while the main thread draws,
// Esc stops the drawing and the window goes, and the program answers and zooms again afterwards.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "cells/CellsData.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_wait_test {
namespace {

// Enough cells, shown as several layers of the one file, that one redraw in the sanitizer build
// takes seconds however quickly the cells' one-pixel outlines are set into the bitmap: a redraw of
// a little over a second shows the panel for too short a time to be seen.
constexpr int32_t kWaitCells = 200000;
constexpr int32_t kWaitLayers = 4;
// Reading the four layers and drawing them in the sanitizer build on a machine busy with other
// test programs can take minutes: the waits for the program's own steps give up only after this.
constexpr auto kSlowStep = 3 * x11::kWaitLimit;
// The wait window's panel colour, and the shortest run of it that is the panel (the panel is at
// least 200 px wide; nothing else on the screen has the colour).
constexpr int32_t kWaitPanel = plat::gfx::RGB(60, 80, 120);
constexpr int32_t kPanelRun = 150;

class WaitWindowX11 : public MainWindowFixture {
protected:
    void TearDown() override {
        program.reset();
        runHome.reset();
        MainWindowFixture::TearDown();
    }
    [[nodiscard]] std::string dump() const {
        return plat::readWholeFile(runHome->layoutFile).value_or("") + "\n" +
               plat::readWholeFile(runHome->run + "stderr.txt").value_or("");
    }
    // Waits until no wait panel is on the screen.
    static bool awaitPanelGone(const std::string& display) {
        return waitFor([&] { return !findRun(x11::screenshot(display), kWaitPanel, kPanelRun); },
                       x11::kWaitLimit);
    }

    std::unique_ptr<TrunHome> runHome;
    std::unique_ptr<Program> program;
};

TEST_F(WaitWindowX11, ARedrawThatTakesLongShowsTheWaitWindowAndEscStopsIt) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string maps = home->path() + "maps/";
    std::filesystem::create_directories(maps);
    // Small cells (4 m) in a block of about 2.3 by 1.4 km. The project opens on its middle at
    // 1:2500, where the view holds a tenth of the cells; the minus key zooms out ten times about
    // the same centre, and from then on the view holds the whole block and every redraw draws
    // all of the cells.
    const cells::Grid grid = cells::Grid::forCount(kWaitCells, 4, 9000, 11500);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    grid.bounds(x1, y1, x2, y2);
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    ASSERT_TRUE(cells::writeDra(maps + "cells.dra", grid));
    {
        Tproject p(nullptr, nullptr);
        for (int32_t i = 0; i < kWaitLayers; ++i)
            ASSERT_GE(p.layers->add(maps + "cells.dra"), 0);
        ASSERT_TRUE(saveInView(p, maps + "p.geo", cx, cy, 2500));
    }
    runHome = std::make_unique<TrunHome>(home->path());
    program = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                        std::vector<std::string>{maps + "p.geo"});
    ASSERT_TRUE(program->started());
    // The first draw shows the cells (their outlines inked in a square of 40 m about the middle,
    // where a cell's side is 6 pixels); then the program settles with no panel left on the
    // screen. Both are waited for as long as the program keeps working at them: on a machine
    // loaded with other test programs reading and drawing the four layers in the sanitizer build
    // can take minutes.
    std::optional<Tlayout> shown;
    (void)awaitWhileWorking(
        [&] {
            const Tlayout now = Tlayout::read(runHome->layoutFile);
            if (now.mp <= 0 || !now.boxes.count("view") || now.status == "New project")
                return false;
            const TPoint from = now.screen(cx - 20, cy + 20);
            const TPoint to = now.screen(cx + 20, cy - 20);
            const plat::gfx::Bitmap look = x11::screenshot(xvfb.display());
            int32_t inked = 0;
            for (int32_t y = std::max(from.y, 0); y <= std::min(to.y, look.height() - 1); ++y)
                for (int32_t x = std::max(from.x, 0); x <= std::min(to.x, look.width() - 1); ++x)
                    inked += isWhite(look.pixel(x, y)) ? 0 : 1;
            if (inked < 20)
                return false;
            shown = now;
            return true;
        },
        {program->pid()}, x11::kWaitLimit, 500ms);
    ASSERT_TRUE(shown) << dump();
    Tlayout layout;
    (void)awaitWhileWorking(
        [&] { return awaitSettled(runHome->run, runHome->layoutFile, layout, 0ms); },
        {program->pid()}, x11::kWaitLimit, 500ms);
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout, kSlowStep)) << dump();
    ASSERT_TRUE(awaitPanelGone(xvfb.display())) << "the wait window stayed after the first draw\n"
                                                << dump();

    // Keys go to the window under the pointer.
    const TPoint mid = layout.centreOf("view");
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(mid.x), std::to_string(mid.y)}));
    for (const int pan : {1, 2}) {
        SCOPED_TRACE("zoom " + std::to_string(pan));
        const double before = layout.mp;
        // The minus key zooms out and redraws every cell (an arrow key's pan draws only the strip
        // it uncovers): past a second the panel is on the screen while the map is being drawn.
        ASSERT_TRUE(x11::xdotool({"key", "minus"}));
        ASSERT_TRUE(awaitColour(xvfb.display(), kWaitPanel, kPanelRun, 120s))
            << "no wait window during the redraw\n"
            << dump();
        (void)x11::screenshot(xvfb.display(),
                              "quorvane_wait_window_" + std::to_string(pan) + ".png");

        // Esc stops the drawing: the panel goes, and the main thread answers again with the
        // view zoomed out.
        ASSERT_TRUE(x11::xdotool({"key", "Escape"}));
        ASSERT_TRUE(awaitPanelGone(xvfb.display())) << "the wait window stayed after Esc\n"
                                                    << dump();
        (void)x11::screenshot(xvfb.display(),
                              "quorvane_wait_window_gone_" + std::to_string(pan) + ".png");
        ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout, kSlowStep)) << dump();
        EXPECT_GT(layout.mp, before) << dump();
    }
}

} // namespace
} // namespace qv::test::x11_wait_test

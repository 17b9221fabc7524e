// The built program under Xvfb, driven as a person would: the select tool boxes two squares of
// the live layer and the selection panel shows them with its record strip; a click on empty
// ground clears the selection, and the pointer over a square then shows that square in the
// cursor-over panel in place of the panel's sections.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test {
namespace {

class SelectionX11 : public MainWindowFixture {};

// Pixels of the box whose colour passes the test.
template <typename Test> int count(const plat::gfx::Bitmap& shot, const TRect& box, Test test) {
    int n = 0;
    for (int32_t y = box.top; y < box.bottom && y < shot.height(); ++y)
        for (int32_t x = box.left; x < box.right && x < shot.width(); ++x)
            n += test(shot.pixel(x, y)) ? 1 : 0;
    return n;
}

TEST_F(SelectionX11, TheSelectToolFillsThePanelAndTheHoverPanelStandsInWhileNothingIsSelected) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        for (const double x : {9000.0, 11000.0, 13000.0})
            p.live->fg
                ->add(6,
                      Txyvalues{
                          {x, 12000}, {x + 1000, 12000}, {x + 1000, 13000}, {x, 13000}, {x, 12000}})
                ->updateBounds();
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    const bool ready = waitFor(
        [&] {
            layout = Tlayout::read(runHome.layoutFile);
            if (layout.mp <= 0 || !layout.boxes.count("view") || !layout.boxes.count("tool 21") ||
                !layout.boxes.count("side 1") || layout.status == "New project")
                return false;
            const TPoint corner = layout.screen(9100, 12900);
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            return corner.x < shot.width() && corner.y < shot.height() &&
                   !isWhite(shot.pixel(corner.x, corner.y));
        },
        40s);
    if (!ready) {
        (void)x11::screenshot(xvfb.display(), "quorvane_selection_not_ready.png");
        FAIL() << "the live layer was not seen drawn\n"
               << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
               << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    }
    std::this_thread::sleep_for(1s);
    layout = Tlayout::read(runHome.layoutFile);
    const TRect side = layout.boxes.at("side 1");
    ASSERT_TRUE(clickAt(layout.centreOf("tool 21")));

    // A box over the first two squares: the record strip (light red) of two records shows.
    const TPoint from = layout.screen(8800, 13300);
    const TPoint to = layout.screen(12200, 11700);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}));
    ASSERT_TRUE(x11::xdotool({"mousedown", "1"}));
    ASSERT_TRUE(x11::xdotool(
        {"mousemove", std::to_string((from.x + to.x) / 2), std::to_string((from.y + to.y) / 2)}));
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}));
    ASSERT_TRUE(x11::xdotool({"mouseup", "1"}));
    const TRect panelTop{side.left, side.top, side.left + 280, side.top + 120};
    int red = 0;
    const bool selected = waitFor(
        [&] {
            red = count(x11::screenshot(xvfb.display()), panelTop, [](int32_t c) {
                return plat::gfx::getR(c) > 240 && plat::gfx::getG(c) > 100 &&
                       plat::gfx::getG(c) < 160 && plat::gfx::getB(c) > 100 &&
                       plat::gfx::getB(c) < 160;
            });
            return red > 2000;
        },
        10s);
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_panel.png");
    EXPECT_TRUE(selected) << "record strip pixels " << red;

    // A click on empty ground clears the selection; the pointer over the third square then
    // shows it in the cursor-over panel, which hides the sections' light blue captions.
    ASSERT_TRUE(clickAt(layout.screen(15500, 14500)));
    const TPoint over = layout.screen(13500, 12500);
    const TRect body{side.left, side.top + 30, side.left + 280, side.top + 200};
    auto lightBlue = [](int32_t c) {
        return plat::gfx::getR(c) >= 180 && plat::gfx::getR(c) <= 200 &&
               plat::gfx::getB(c) >= 240 && plat::gfx::getG(c) >= 210 && plat::gfx::getG(c) <= 230;
    };
    int blue = 0;
    const bool hovering = waitFor(
        [&] {
            (void)x11::xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y)});
            std::this_thread::sleep_for(100ms);
            (void)x11::xdotool(
                {"mousemove", std::to_string(over.x + 3), std::to_string(over.y + 2)});
            std::this_thread::sleep_for(200ms);
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            blue = count(shot, body, lightBlue);
            return blue < 50 && count(shot, body, [](int32_t c) { return !isWhite(c); }) > 500;
        },
        10s);
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_hover.png");
    EXPECT_TRUE(hovering) << "light blue pixels " << blue;

    layout = Tlayout::read(runHome.layoutFile);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)program.waitExit(10s);
}

} // namespace
} // namespace qv::test

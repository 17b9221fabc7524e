// The built program under Xvfb: the styles section of the side bar picks a polygon style (the
// palette takes the polygon tool) and a style dragged from it onto a live polygon restyles it;
// the saved live layer holds the new style number.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlivelayer.h"
#include "styles/TmicroLibrary.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_stylespanel_test {
namespace {

using namespace std::chrono_literals;

bool pointer(const std::vector<std::string>& args) {
    const bool ok = x11::xdotool(args);
    std::this_thread::sleep_for(60ms);
    return ok;
}

bool moveTo(TPoint p) {
    return pointer({"mousemove", std::to_string(p.x), std::to_string(p.y)});
}

class StylesPanelX11 : public MainWindowFixture {};

TEST_F(StylesPanelX11, AStyleDraggedOntoALivePolygonRestylesIt) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());

    // The project: one live polygon of style 7 in view at 1:25000, and a style set of its own
    // with the polygon styles 7 and 12.
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        Tgob* field = p.live->fg->add(
            6,
            Txyvalues{{9000, 12000}, {11000, 12000}, {11000, 13000}, {9000, 13000}, {9000, 12000}});
        field->updateBounds();
        field->styleNumber = 7;
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    {
        TmicroLibrary set;
        for (const auto& [name, number] : {std::pair<std::string, int32_t>{"Bracken", 7},
                                           std::pair<std::string, int32_t>{"Heather", 12}}) {
            TmicroLibraryItem& e = *set.getItem(set.add(6));
            e.name = name;
            e.UserStyleNum = number;
        }
        ASSERT_TRUE(set.savetofile(dir + "p.styles"));
    }

    std::optional<TrunHome> runHome(std::in_place, home->path());
    const std::string run = runHome->run;
    const std::string layoutFile = runHome->layoutFile;
    Program program(run + "stderr.txt", true, {dir + "p.geo"});
    runHome.reset();
    ASSERT_TRUE(program.started());

    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            // The project opens its layers section as it loads, which moves the captions below.
            return layout.mp > 0 && layout.boxes.count("view") && layout.boxes.count("side 7") &&
                   layout.boxes.count("panel 4");
        },
        x11::kWaitLimit))
        << slurp(run + "stderr.txt");
    ASSERT_TRUE(awaitSettled(run, layoutFile, layout));

    // The styles section: the project's polygon styles after the global default. Its caption is
    // clicked where the layout shows it once the start has settled.
    ASSERT_TRUE(openSideSection(
        layoutFile, 7,
        [&](const std::string& key) {
            const Tlayout now = Tlayout::read(layoutFile);
            return moveTo(now.centreOf(key)) && pointer({"click", "1"});
        },
        run));
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("style row 2") > 0;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");
    (void)x11::screenshot(xvfb.display(), "quorvane_styles_1_section.png");

    // A click on "Bracken": it is the chosen row and the palette takes the polygon tool.
    ASSERT_NE(layout.values["current tool"], 6);
    ASSERT_TRUE(moveTo(layout.centreOf("style row 1")));
    ASSERT_TRUE(pointer({"click", "1"}));
    EXPECT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.values["current tool"] == 6 && layout.values["style selected"] == 1;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");
    (void)x11::screenshot(xvfb.display(), "quorvane_styles_2_polygon_tool.png");

    // "Heather" dragged onto the polygon: press, move in steps past the drag threshold and over
    // the map, release inside the polygon.
    const TPoint from = layout.centreOf("style row 2");
    const TPoint to = layout.screen(10000, 12500);
    ASSERT_TRUE(moveTo(from));
    ASSERT_TRUE(pointer({"mousedown", "1"}));
    for (int step = 1; step <= 12; ++step)
        ASSERT_TRUE(
            moveTo({from.x + (to.x - from.x) * step / 12, from.y + (to.y - from.y) * step / 12}));
    ASSERT_TRUE(moveTo({to.x + 1, to.y}));
    (void)x11::screenshot(xvfb.display(), "quorvane_styles_3_dragging.png");
    ASSERT_TRUE(pointer({"mouseup", "1"}));
    EXPECT_TRUE(programCaughtUp(run));
    (void)x11::screenshot(xvfb.display(), "quorvane_styles_4_dropped.png");

    // F1 saves the project with its live layer, then the caption's close button.
    const auto liveFile = dir + "p.livelayer";
    const auto before = std::filesystem::exists(liveFile)
                            ? std::filesystem::last_write_time(liveFile)
                            : std::filesystem::file_time_type{};
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(waitFor(
        [&] {
            return std::filesystem::exists(liveFile) &&
                   std::filesystem::last_write_time(liveFile) != before;
        },
        x11::kWaitLimit))
        << "F1 did not save the live layer";
    // The done badge holds the program after the save.
    ASSERT_TRUE(programCaughtUp(run));
    layout = Tlayout::read(layoutFile);
    ASSERT_TRUE(moveTo(layout.centreOf("close")));
    ASSERT_TRUE(pointer({"click", "1"}));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << slurp(run + "stderr.txt");

    TgobArray live;
    std::filesystem::copy_file(liveFile, home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    ASSERT_EQ(live.getcount(), 1);
    EXPECT_EQ(live.getItem(0)->styleNumber, 12);
}

} // namespace
} // namespace qv::test::x11_stylespanel_test

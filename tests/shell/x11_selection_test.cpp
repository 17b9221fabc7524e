// The built program under Xvfb, driven as a person would: the select tool boxes two squares of
// the live layer and the selection panel shows them with its record strip; a click on empty
// ground clears the selection, and the pointer over a square then shows that square in the
// cursor-over panel in place of the panel's sections. Then the selection's actions: two squares
// shifted 100 m east through the transform menu and its pop-out, and their attributes exported
// to a CSV file named in the file picker.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test {
namespace {

class SelectionX11 : public MainWindowFixture {
protected:
    // Waits until the layout shows the key; its rectangle.
    std::optional<TRect> await(const std::string& layoutFile, const std::string& key) {
        std::optional<TRect> found;
        if (waitFor(
                [&] {
                    const Tlayout l = Tlayout::read(layoutFile);
                    if (auto it = l.boxes.find(key); it != l.boxes.end())
                        found = it->second;
                    return found.has_value();
                },
                10s))
            return found;
        ADD_FAILURE() << "not shown: " << key << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return std::nullopt;
    }
    // Drags the select tool's box over the first two squares of the live layer.
    static bool boxFirstTwoSquares(const Tlayout& layout) {
        const TPoint from = layout.screen(8800, 13300);
        const TPoint to = layout.screen(12200, 11700);
        const TPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
        return x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}) &&
               x11::xdotool({"mousedown", "1"}) &&
               x11::xdotool({"mousemove", std::to_string(mid.x), std::to_string(mid.y)}) &&
               x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}) &&
               x11::xdotool({"mouseup", "1"});
    }
    bool clickKey(const std::string& layoutFile, const std::string& key) {
        const std::optional<TRect> r = await(layoutFile, key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    // A live layer of three 1 km squares side by side, captions A, B and C, saved as a project.
    std::string squaresProject() {
        const std::string dir = home->path() + "maps/";
        std::filesystem::create_directories(dir);
        Tproject p(nullptr, nullptr);
        const char* captions[] = {"A", "B", "C"};
        int k = 0;
        for (const double x : {9000.0, 11000.0, 13000.0}) {
            Tgob* g = p.live->fg->add(
                6, Txyvalues{
                       {x, 12000}, {x + 1000, 12000}, {x + 1000, 13000}, {x, 13000}, {x, 12000}});
            g->fcaption = captions[k++];
            g->updateBounds();
        }
        EXPECT_TRUE(saveInView(p, dir + "p.geo"));
        return dir;
    }
};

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
    ASSERT_TRUE(boxFirstTwoSquares(layout));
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

TEST_F(SelectionX11, TheSelectionIsShiftedThroughTheActionsAndItsAttributesExportedToCsv) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = squaresProject();
    TrunHome runHome(home->path());
    const std::string& lf = runHome.layoutFile;
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    const bool ready = waitFor(
        [&] {
            layout = Tlayout::read(lf);
            if (layout.mp <= 0 || !layout.boxes.count("view") || !layout.boxes.count("tool 21") ||
                layout.status == "New project")
                return false;
            const TPoint corner = layout.screen(9100, 12900);
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            return corner.x < shot.width() && corner.y < shot.height() &&
                   !isWhite(shot.pixel(corner.x, corner.y));
        },
        40s);
    ASSERT_TRUE(ready) << plat::readWholeFile(lf).value_or("");
    std::this_thread::sleep_for(1s);
    layout = Tlayout::read(lf);
    ASSERT_TRUE(clickAt(layout.centreOf("tool 21")));

    // The select tool boxes the first two squares.
    ASSERT_TRUE(boxFirstTwoSquares(layout));

    // Actions, "transform", "shift coordinates": 100 east.
    // The pick opens the selected objects' section first; then the Actions section opens.
    std::this_thread::sleep_for(1s);
    for (int attempt = 0; attempt < 3 && !Tlayout::read(lf).boxes.count("menu select.8");
         ++attempt) {
        ASSERT_TRUE(clickKey(lf, "select section 3"));
        std::this_thread::sleep_for(1s);
    }
    const std::optional<TRect> transform = await(lf, "menu select.8");
    ASSERT_TRUE(transform);
    (void)x11::screenshot(xvfb.display(), "quorvane_actions_before.png");
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string((transform->left + transform->right) / 2),
                              std::to_string((transform->top + transform->bottom) / 2)}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x11::xdotool({"click", "1"}));
    ASSERT_TRUE(clickKey(lf, "quick 1011"));
    ASSERT_TRUE(clickKey(lf, "popout edit"));
    ASSERT_TRUE(x11::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "20", "100"}));
    ASSERT_TRUE(clickKey(lf, "popout ok"));
    std::this_thread::sleep_for(1s);
    (void)x11::screenshot(xvfb.display(), "quorvane_actions_shifted.png");

    // "export attributes" to a CSV file named in the picker, in the folder it offers.
    ASSERT_TRUE(clickKey(lf, "menu select.5"));
    ASSERT_TRUE(clickKey(lf, "pick type 27"));
    ASSERT_TRUE(clickKey(lf, "pick name"));
    ASSERT_TRUE(x11::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "20", "selection.csv"}));
    (void)x11::screenshot(xvfb.display(), "quorvane_actions_picker.png");
    ASSERT_TRUE(clickKey(lf, "pick ok"));
    std::string csv;
    const bool exported = waitFor(
        [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::recursive_directory_iterator(home->path(), ec))
                if (e.path().filename() == "selection.csv")
                    csv = e.path().string();
            return !csv.empty();
        },
        10s);
    if (!exported)
        (void)x11::screenshot(xvfb.display(), "quorvane_actions_not_exported.png");
    ASSERT_TRUE(exported) << plat::readWholeFile(lf).value_or("") << "\n"
                          << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    std::this_thread::sleep_for(2s); // the done badge
    (void)x11::screenshot(xvfb.display(), "quorvane_actions_exported.png");

    // F1 saves the project with its live layer, then the program closes.
    const auto geoTime = std::filesystem::last_write_time(dir + "p.geo");
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(
        waitFor([&] { return std::filesystem::last_write_time(dir + "p.geo") != geoTime; }, 10s))
        << "F1 did not save the project";
    std::this_thread::sleep_for(2s);
    layout = Tlayout::read(lf);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)program.waitExit(10s);

    // The two selected squares moved 100 m east, the third did not.
    TgobArray live;
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    ASSERT_EQ(live.getcount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const Tgob* g = live.getItem(i);
        const double shift = g->fcaption == "C" ? 0 : 100;
        SCOPED_TRACE(g->fcaption);
        EXPECT_DOUBLE_EQ(g->xy[0][0].x, 9000.0 + 2000.0 * i + shift);
        EXPECT_DOUBLE_EQ(g->xy[0][0].y, 12000.0);
    }

    // The CSV as python reads it: the header and one row per selected square.
    const std::string out = home->path() + "csv.txt";
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import csv,sys\n"
                          "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='cp1252')))\n"
                          "print('|'.join(rows[0]))\n"
                          "for r in rows[1:]: print(r[1], float(r[3]))\n",
                          csv},
                         out),
              0)
        << slurp(out);
    EXPECT_EQ(slurp(out),
              "object type|caption|id|area|length|style number\nA 1000000.0\nB 1000000.0\n");
}

} // namespace
} // namespace qv::test

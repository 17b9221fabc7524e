// The built program under Xvfb on a project made with our own writers: the map is drawn, the
// palette's polygon button draws a polygon that undo takes away again, a line is drawn, and the
// caption's close button ends the program with the working copies written.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "shell/Tautomation.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/Golden.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "view/TtoolMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_mainwindow_test {
namespace {

using namespace std::chrono_literals;

class MainWindowX11 : public MainWindowFixture {};

TEST_F(MainWindowX11, OpensAProjectDrawsAndUndoesAPolygonAndKeepsALine) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());

    // The project: a dozen roads in a grid and a live layer of one polygon, in view at 1:25000.
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    TgobArray roads;
    for (int i = 0; i < 6; ++i) {
        roads.add(2, Txyvalues{{5000, 10000 + i * 1000.0}, {15000, 10000 + i * 1000.0}})
            ->updateBounds();
        roads.add(2, Txyvalues{{5000 + i * 2000.0, 10000}, {5000 + i * 2000.0, 15000}})
            ->updateBounds();
    }
    ASSERT_TRUE(r_Dra::SaveDraFile(roads, dir + "roads.dra"));
    const std::string roadsBytes = plat::readWholeFile(dir + "roads.dra").value_or("");
    {
        Tproject p(nullptr, nullptr);
        p.layers->add(dir + "roads.dra");
        p.live->fg
            ->add(6,
                  Txyvalues{
                      {7000, 11000}, {8000, 11000}, {8000, 11800}, {7000, 11800}, {7000, 11000}})
            ->updateBounds();
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }

    // The program on its own home, telling where its buttons are.
    const std::string run = home->path() + "run/";
    std::filesystem::create_directories(run);
    const std::string layoutFile = run + "layout.txt";
    ::setenv("QUORVANE_HOME", run.c_str(), 1);
    ::setenv("QUORVANE_TEST_LAYOUT", layoutFile.c_str(), 1);
    Program program(run + "stderr.txt", true, {dir + "p.geo"});
    ::setenv("QUORVANE_HOME", home->path().c_str(), 1);
    ::unsetenv("QUORVANE_TEST_LAYOUT");
    ASSERT_TRUE(program.started());

    // Screenshot 1: the roads drawn, the horizontal road through y = 12000 not white.
    Tlayout layout;
    plat::gfx::Bitmap shot1;
    auto roadDrawn = [&] {
        layout = Tlayout::read(layoutFile);
        if (layout.mp <= 0 || !layout.boxes.count("view") || !layout.boxes.count("tool 6"))
            return false;
        shot1 = x11::screenshot(xvfb.display());
        int inked = 0;
        for (double x = 5500; x < 15000; x += 500) {
            const TPoint p = layout.screen(x, 12000);
            for (int dy = -1; dy <= 1; ++dy)
                if (p.x >= 0 && p.x < shot1.width() && p.y + dy >= 0 && p.y + dy < shot1.height() &&
                    !isWhite(shot1.pixel(p.x, p.y + dy))) {
                    ++inked;
                    break;
                }
        }
        return inked >= 15;
    };
    if (!waitFor(roadDrawn, x11::kWaitLimit)) {
        (void)x11::screenshot(xvfb.display(), "quorvane_map_not_drawn.png");
        FAIL() << "the roads were not seen drawn\n"
               << plat::readWholeFile(layoutFile).value_or("") << "\n"
               << plat::readWholeFile(run + "stderr.txt").value_or("") << "\n"
               << plat::readWholeFile(run + ".local/state/quorvane/log/log.txt").value_or("");
    }
    (void)x11::screenshot(xvfb.display(), "quorvane_map_1_roads.png");
    EXPECT_DOUBLE_EQ(layout.cx, 10000);
    EXPECT_DOUBLE_EQ(layout.cy, 12500);

    // The polygon button, four corners and a right click: a new polygon.
    const double px[] = {12200, 13800, 13800, 12200};
    const double py[] = {13200, 13200, 14600, 14600};
    const TPoint inside = layout.screen(13000, 13900);
    const int32_t before = shot1.pixel(inside.x, inside.y);
    ASSERT_TRUE(clickAt(layout.centreOf("tool 6")));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(clickAt(layout.screen(px[i], py[i])));
    ASSERT_TRUE(clickAt(layout.screen(px[3], py[3]), 3));
    plat::gfx::Bitmap shot2;
    EXPECT_TRUE(waitFor(
        [&] {
            shot2 = x11::screenshot(xvfb.display());
            return shot2.pixel(inside.x, inside.y) != before;
        },
        x11::kWaitLimit))
        << "the new polygon was not seen";
    (void)x11::screenshot(xvfb.display(), "quorvane_map_2_polygon.png");

    // Undo: the new polygon gone, the old one still there.
    const TPoint old = layout.screen(7500, 11400);
    ASSERT_TRUE(clickAt(layout.centreOf("undo")));
    plat::gfx::Bitmap shot3;
    EXPECT_TRUE(waitFor(
        [&] {
            shot3 = x11::screenshot(xvfb.display());
            return shot3.pixel(inside.x, inside.y) == before;
        },
        x11::kWaitLimit))
        << "the undone polygon is still shown";
    (void)x11::screenshot(xvfb.display(), "quorvane_map_3_undone.png");
    EXPECT_EQ(shot3.pixel(old.x, old.y), shot1.pixel(old.x, old.y));

    // A line of two points, then the caption's close button: the program ends by itself.
    const TPoint l1 = layout.screen(9000, 14200);
    const TPoint l2 = layout.screen(11000, 14200);
    ASSERT_TRUE(clickAt(layout.centreOf("tool 7")));
    ASSERT_TRUE(clickAt(l1));
    ASSERT_TRUE(clickAt(l2));
    ASSERT_TRUE(clickAt(l2, 3));
    (void)x11::screenshot(xvfb.display(), "quorvane_map_4_line.png");
    // F1 saves the project (the default function key), then the caption's close button.
    const auto geoTime = std::filesystem::last_write_time(dir + "p.geo");
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(dir + "p.geo") != geoTime; },
                        x11::kWaitLimit))
        << "F1 did not save the project";
    // The done badge holds the program after the save.
    ASSERT_TRUE(programCaughtUp(run));
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << plat::readWholeFile(run + "stderr.txt").value_or("");

    // The saved project: its sections as python reads them, our reader opening it again, and its
    // live layer holding the old polygon and the new line, whose vertices are within a pixel of
    // the clicked points.
    const std::string sectionsFile = run + "sections.txt";
    const int pyStatus =
        runProgram({"python3", "-c",
                    "import configparser,sys\n"
                    "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                    "c.optionxform=str\n"
                    "c.read(sys.argv[1])\n"
                    "print(' '.join(c.sections()))\n"
                    "print(c['Map'].get('layers',''))\n"
                    "print(dict(c['Map-layer 1']))\n",
                    dir + "p.geo"},
                   sectionsFile);
    ASSERT_EQ(pyStatus, 0) << slurp(sectionsFile);
    const std::string sections = slurp(sectionsFile);
    for (const char* section : {"Project", "Map", "live", "Map-layer 1"})
        EXPECT_NE(sections.find(section), std::string::npos) << sections;
    EXPECT_NE(sections.find("\n1\n"), std::string::npos) << sections;
    EXPECT_NE(sections.find("roads.dra"), std::string::npos) << sections;
    {
        Tproject again(nullptr, nullptr);
        again.Open(dir + "p.geo");
        EXPECT_EQ(again.layers->getcount(), 1);
        EXPECT_EQ(again.live->fg->getcount(), 2);
    }
    TgobArray live;
    // A drawing file under another name: the reader goes by the name.
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    ASSERT_EQ(live.getcount(), 2);
    Tgob* line = nullptr;
    for (int32_t i = 0; i < live.getcount(); ++i)
        if (live.getItem(i)->fobtype == 2)
            line = live.getItem(i);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->xy.size(), 1u);
    const Txyvalues& v = line->xy[0];
    ASSERT_EQ(v.size(), 2u);
    const double tolerance = layout.mp * 1.5;
    EXPECT_NEAR(v[0].x, 9000, tolerance);
    EXPECT_NEAR(v[0].y, 14200, tolerance);
    EXPECT_NEAR(v[1].x, 11000, tolerance);
    EXPECT_NEAR(v[1].y, 14200, tolerance);
    EXPECT_EQ(plat::readWholeFile(dir + "roads.dra").value_or(""), roadsBytes);
    // One dated copy of the project in the backups.
    int backups = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(run + ".config/quorvane/project backups"))
        backups += e.path().extension() == ".geo" ? 1 : 0;
    EXPECT_EQ(backups, 1);
    const std::string settings =
        plat::readWholeFile(run + ".config/quorvane/settings.ini").value_or("");
    EXPECT_NE(settings.find("changed=no"), std::string::npos) << settings;
}

// The state of the program's window as xwininfo tells it ("IsViewable", "IsUnMapped"), empty
// when there is none.
std::string mapStateOfProgram() {
    const x11::RunResult found = x11::run({"xdotool", "search", "--name", "Quorvane"});
    if (found.status != 0 || found.out.empty())
        return {};
    const std::string id = found.out.substr(0, found.out.find('\n'));
    const x11::RunResult info = x11::run({"xwininfo", "-id", id});
    const auto at = info.out.find("Map State: ");
    if (at == std::string::npos)
        return {};
    return info.out.substr(at + 11, info.out.find('\n', at) - at - 11);
}

// Pixels that differ between two screens inside the screen box of a map rectangle (its edges
// included).
int32_t changedPixels(const Tlayout& layout, const plat::gfx::Bitmap& before,
                      const plat::gfx::Bitmap& after, double x1, double y1, double x2, double y2) {
    const TPoint a = layout.screen(x1, y2);
    const TPoint b = layout.screen(x2, y1);
    int32_t n = 0;
    for (int32_t y = a.y - 2; y <= b.y + 2; ++y)
        for (int32_t x = a.x - 2; x <= b.x + 2; ++x)
            n += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    return n;
}

// After a command that draws: the screen once each map rectangle (x1, y1, x2, y2) has more than
// 20 pixels changed against `before`, the layout read again with it; a busy machine may show the
// window's last paint a little after its layout is written.
plat::gfx::Bitmap screenOnceDrawn(x11::Xvfb& xvfb, const std::string& layoutFile, Tlayout& layout,
                                  const plat::gfx::Bitmap& before,
                                  std::initializer_list<std::array<double, 4>> rects) {
    plat::gfx::Bitmap after;
    (void)waitFor(
        [&] {
            after = x11::screenshot(xvfb.display());
            layout = Tlayout::read(layoutFile);
            if (after.empty() || layout.mp <= 0)
                return false;
            for (const auto& r : rects)
                if (changedPixels(layout, before, after, r[0], r[1], r[2], r[3]) <= 20)
                    return false;
            return true;
        },
        x11::kWaitLimit);
    return after;
}

// Waits for the program's window to be shown with the key in its layout.
bool awaitWindow(const std::string& layoutFile, const std::string& key, Tlayout& layout) {
    return waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count(key) && mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit);
}

// Draws a line of two points across the map with the palette's line tool, then closes the
// window with the caption's button: the exit dialog shows. Answers the dialog's layout.
Tlayout drawAndAskToClose(const TrunHome& runHome, const std::string& project, double y) {
    const std::string& layoutFile = runHome.layoutFile;
    Tlayout layout;
    // The project given on the command line opens after the window shows; a line drawn before
    // that would go with the empty project it replaces.
    EXPECT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.mp > 0 && layout.boxes.count("view") && layout.boxes.count("tool 7") &&
                   layout.status.rfind(project, 0) == 0 && mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << "the map page was not laid out with the project\n"
        << plat::readWholeFile(layoutFile).value_or("");
    // The first view and its redraw come after the window shows.
    EXPECT_TRUE(awaitSettled(runHome.run, layoutFile, layout));
    if (!layout.boxes.count("tool 7"))
        return layout;
    EXPECT_TRUE(clickAt(layout.centreOf("tool 7")));
    EXPECT_TRUE(clickAt(layout.screen(9000, y)));
    EXPECT_TRUE(clickAt(layout.screen(11000, y)));
    EXPECT_TRUE(clickAt(layout.screen(11000, y), 3));
    EXPECT_TRUE(clickAt(layout.centreOf("close")));
    EXPECT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("exit projBut") > 0;
        },
        x11::kWaitLimit))
        << "the exit dialog did not show\n"
        << plat::readWholeFile(layoutFile).value_or("");
    return layout;
}

TEST_F(MainWindowX11, TheExitDialogSavesTheProjectOrDiscardsTheWorkingCopies) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    const TrunHome runHome(home->path());
    const std::string instance = runHome.run + ".config/quorvane/instance 1/";

    // Draw, close, and save the project in place.
    {
        Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
        ASSERT_TRUE(program.started());
        const Tlayout layout = drawAndAskToClose(runHome, dir + "p.geo", 14200);
        ASSERT_TRUE(layout.boxes.count("exit projBut"))
            << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
        // Five buttons without the preserve choice: no "last" start project.
        EXPECT_EQ(layout.boxes.count("exit tempBut"), 0U);
        for (const char* b : {"exit yesbut", "exit noBut", "exit cancelBut"})
            EXPECT_EQ(layout.boxes.count(b), 1U) << b;
        (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_exit_dialog.png");
        ASSERT_TRUE(clickAt(layout.centreOf("exit projBut")));
        const std::optional<int> status = program.awaitExit();
        ASSERT_TRUE(status.has_value()) << "the program did not end after saving";
        EXPECT_EQ(*status, 0) << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    }
    {
        Tproject again(nullptr, nullptr);
        ASSERT_TRUE(again.Open(dir + "p.geo"));
        EXPECT_EQ(again.live->fg->getcount(), 1);
    }
    TgobArray live;
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    ASSERT_EQ(live.getcount(), 1);
    EXPECT_EQ(live.getItem(0)->fobtype, 2);
    const std::string saved = plat::readWholeFile(dir + "p.geo").value_or("");

    // Another line, then discard: the instance's working copies go and the project stays.
    {
        Program program(runHome.run + "stderr2.txt", true, {dir + "p.geo"});
        ASSERT_TRUE(program.started());
        const Tlayout layout = drawAndAskToClose(runHome, dir + "p.geo", 13000);
        ASSERT_TRUE(layout.boxes.count("exit noBut"));
        ASSERT_TRUE(clickAt(layout.centreOf("exit noBut")));
        const std::optional<int> status = program.awaitExit();
        ASSERT_TRUE(status.has_value()) << "the program did not end after discarding";
        EXPECT_EQ(*status, 0) << plat::readWholeFile(runHome.run + "stderr2.txt").value_or("");
    }
    EXPECT_FALSE(std::filesystem::exists(instance + "current.geo"));
    EXPECT_FALSE(std::filesystem::exists(instance + "current.livelayer"));
    EXPECT_EQ(plat::readWholeFile(dir + "p.geo").value_or(""), saved);
    const std::string settings =
        plat::readWholeFile(runHome.run + ".config/quorvane/settings.ini").value_or("");
    EXPECT_NE(settings.find("changed=no"), std::string::npos) << settings;
}

TEST_F(MainWindowX11, ASecondStartRestoresTheFirstWindowAndAKilledOneBlocksNothing) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const TrunHome runHome(home->path());
    const std::string& run = runHome.run;
    const std::string& layoutFile = runHome.layoutFile;

    auto first = std::make_unique<Program>(run + "first.txt", true);
    ASSERT_TRUE(first->started());
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("minimize") && mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit));
    ASSERT_TRUE(clickAt(layout.centreOf("minimize")));
    ASSERT_TRUE(waitFor([] { return mapStateOfProgram() != "IsViewable"; }, x11::kWaitLimit));

    // A second start hands over: the first window comes back, and the second process ends.
    Program second(run + "second.txt", true);
    ASSERT_TRUE(second.started());
    // How fast the hand-over is belongs to the optimised program; here it only has to end.
    const std::optional<int> handedOver = second.awaitExit();
    ASSERT_TRUE(handedOver.has_value()) << "the second start did not end";
    EXPECT_EQ(*handedOver, 0) << slurp(run + "second.txt");
    EXPECT_TRUE(waitFor([] { return mapStateOfProgram() == "IsViewable"; }, x11::kWaitLimit))
        << "the first window was not restored";
    (void)x11::screenshot(xvfb.display(), "quorvane_restored_by_second_start.png");

    // A killed window leaves its socket behind; the next start still runs and takes number 1.
    ::kill(first->pid(), SIGKILL);
    first.reset();
    const std::string socket = run + "tmp/window-1.sock";
    EXPECT_TRUE(std::filesystem::exists(socket));
    std::filesystem::remove(layoutFile);
    // The start after the kill restores the live layer from its back-up, which counts as unsaved:
    // the close then asks, and keeping the changes for the next start keeps the working copies.
    {
        std::filesystem::create_directories(run + ".config/quorvane");
        TQVini ini(run + ".config/quorvane/settings.ini");
        ini.writestring("preferences", "start project", "last");
        ASSERT_TRUE(ini.save());
    }
    Program third(run + "third.txt", true);
    ASSERT_TRUE(third.started());
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("close") && mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << slurp(run + "third.txt");
    EXPECT_TRUE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(run + "tmp/window-2.sock"));
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    // It ends, or asks first; whichever comes, however long a loaded machine takes over it.
    std::optional<int> status;
    ASSERT_TRUE(waitFor(
        [&] {
            status = third.waitExit(100ms);
            if (!third.started())
                return true;
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("exit tempBut") > 0;
        },
        x11::kWaitLimit))
        << "the program neither ended nor asked";
    if (third.started()) {
        ASSERT_TRUE(clickAt(layout.centreOf("exit tempBut")));
        status = third.awaitExit();
    }
    ASSERT_TRUE(status.has_value()) << "ended by a signal:\n" << slurp(run + "third.txt");
    EXPECT_EQ(*status, 0) << slurp(run + "third.txt");
    EXPECT_TRUE(std::filesystem::exists(run + ".config/quorvane/instance 1/current.geo"));
}

// The part of a screenshot inside the box.
plat::gfx::Bitmap cropOf(const plat::gfx::Bitmap& shot, const TRect& r) {
    plat::gfx::Bitmap out(r.width(), r.height(), plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x)
            out.setPixel(x, y, shot.pixel(r.left + x, r.top + y));
    return out;
}

// Pixels close to the colour inside the box.
int countNear(const plat::gfx::Bitmap& shot, const TRect& r, int32_t colour, int tolerance) {
    int n = 0;
    for (int32_t y = std::max(r.top, 0); y < r.bottom && y < shot.height(); ++y)
        for (int32_t x = std::max(r.left, 0); x < r.right && x < shot.width(); ++x) {
            const int32_t c = shot.pixel(x, y);
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near &&
                       std::abs(((c >> shift) & 0xFF) - ((colour >> shift) & 0xFF)) <= tolerance;
            n += near ? 1 : 0;
        }
    return n;
}

TEST_F(MainWindowX11, EveryPaletteButtonSetsItsToolAndTheQuestionMarkShowsTheHint) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const TrunHome runHome(home->path());
    const std::string& run = runHome.run;
    const std::string& layoutFile = runHome.layoutFile;
    Program program(run + "stderr.txt", true);
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(awaitWindow(layoutFile, "tool 62", layout)) << slurp(run + "stderr.txt");
    ASSERT_TRUE(awaitSettled(run, layoutFile, layout));
    // The palette: from the left of its first button to the right of its last, down to the
    // bottom of the screen's window.
    const TRect first = layout.boxes.at("tool 1");
    const TRect undo = layout.boxes.at("undo");

    const int tools[] = {1, 2, 6, 7, 8, 11, 12, 55, 56, 19, 16, 15, 21, 61, 63, 62};
    for (const int tool : tools) {
        SCOPED_TRACE("tool " + std::to_string(tool));
        ASSERT_TRUE(clickAt(layout.centreOf("tool " + std::to_string(tool))));
        EXPECT_TRUE(waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                return layout.values.count("current tool") &&
                       layout.values.at("current tool") == tool;
            },
            x11::kWaitLimit))
            << plat::readWholeFile(layoutFile).value_or("");
        if (tool == 6 || tool == 15) {
            const char* shown = tool == 6 ? "option gridBox" : "option linearBox";
            EXPECT_TRUE(layout.boxes.count(shown)) << shown;
            ASSERT_TRUE(layout.boxes.count("hint box"));
            // The option area: below the buttons to the "?" box's bottom; once repainted, dark
            // check box captions and no hint title.
            const TRect options{first.left, undo.bottom + 2, layout.boxes.at("tool 21").right,
                                layout.boxes.at("hint box").bottom + 4};
            plat::gfx::Bitmap shot;
            EXPECT_TRUE(waitFor(
                [&] {
                    shot = x11::screenshot(xvfb.display());
                    // The control itself drawn, not only the captions beside it.
                    const TRect& control = layout.boxes.at(shown);
                    const int drawn =
                        control.width() * control.height() - countNear(shot, control, 0xFAFAFA, 2);
                    return drawn > 20 && countNear(shot, options, 0x000000, 90) > 50 &&
                           countNear(shot, options, 0x800000, 30) == 0;
                },
                x11::kWaitLimit))
                << "the options of tool " << tool << " were not seen";
            const std::string name = tool == 6 ? "quorvane_palette_polygon_options.png"
                                               : "quorvane_palette_tape_options.png";
            EXPECT_TRUE(plat::gfx::saveImage((testOutputFolder() / name).string(),
                                             cropOf(shot, options), plat::gfx::ImageFormat::Png));
        }
    }

    // Resting on the "?" box of the polygon tool shows the hint over the palette, its help text
    // in brown; leaving the box hides it again.
    ASSERT_TRUE(clickAt(layout.centreOf("tool 6")));
    ASSERT_TRUE(waitFor([&] { return Tlayout::read(layoutFile).values["current tool"] == 6; },
                        x11::kWaitLimit));
    layout = Tlayout::read(layoutFile);
    const TRect hint = layout.boxes.at("hint box");
    const TRect area{first.left, undo.bottom + 2, layout.boxes.at("tool 21").right, hint.top};
    const int32_t brown = 0x00283C; // the help text, red 60, green 40, blue 0
    const auto helpInk = [&] {
        return countNear(x11::screenshot(xvfb.display()), area, brown, 30);
    };
    EXPECT_LT(helpInk(), 30);
    const TPoint q = layout.centreOf("hint box");
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(q.x), std::to_string(q.y)}));
    EXPECT_TRUE(waitFor([&] { return helpInk() > 300; }, x11::kWaitLimit))
        << "the hint panel was not seen";
    (void)x11::screenshot(xvfb.display(), "quorvane_palette_hint.png");
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(q.x + 60), std::to_string(q.y - 60)}));
    EXPECT_TRUE(waitFor([&] { return helpInk() < 30; }, x11::kWaitLimit))
        << "the hint panel stayed after the pointer left the box";
    (void)x11::screenshot(xvfb.display(), "quorvane_palette_hint_left.png");

    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << slurp(run + "stderr.txt");

    // The tool options file as python reads it after the program closed: the cutter starts
    // without a buffer.
    const std::string optionsFile = run + ".config/quorvane/tool options.ini";
    const std::string out = run + "options.txt";
    const int pyStatus = runProgram({"python3", "-c",
                                     "import configparser,sys\n"
                                     "c=configparser.ConfigParser(interpolation=None)\n"
                                     "c.optionxform=str\n"
                                     "c.read(sys.argv[1])\n"
                                     "print(' '.join(sorted(c.sections())))\n"
                                     "print(float(c['options']['cutter width']))\n",
                                     optionsFile},
                                    out);
    ASSERT_EQ(pyStatus, 0) << slurp(out) << plat::readWholeFile(optionsFile).value_or("");
    const std::string read = slurp(out);
    EXPECT_NE(read.find("options"), std::string::npos) << read;
    EXPECT_NE(read.find("\n0.0\n"), std::string::npos) << read;
}

TEST_F(MainWindowX11, EachSideItemOpensWithItsPanelUnderItsCaption) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string run = home->path() + "run/";
    std::filesystem::create_directories(run);
    const std::string layoutFile = run + "layout.txt";
    ::setenv("QUORVANE_HOME", run.c_str(), 1);
    ::setenv("QUORVANE_TEST_LAYOUT", layoutFile.c_str(), 1);
    Program program(run + "stderr.txt", true);
    ::setenv("QUORVANE_HOME", home->path().c_str(), 1);
    ::unsetenv("QUORVANE_TEST_LAYOUT");
    ASSERT_TRUE(program.started());

    const int codes[] = {1, 3, 4, 7};
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            for (int code : codes)
                if (!layout.boxes.count("side " + std::to_string(code)))
                    return false;
            return mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << slurp(run + "stderr.txt");
    // Let the start settle (the project menu may open first), then take the boxes as they stand.
    ASSERT_TRUE(awaitSettled(run, layoutFile, layout));

    // From the bottom item up: opening an item moves only the items below it.
    std::vector<int> order(std::begin(codes), std::end(codes));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return layout.boxes.at("side " + std::to_string(a)).top >
               layout.boxes.at("side " + std::to_string(b)).top;
    });
    for (int code : order) {
        SCOPED_TRACE("side item " + std::to_string(code));
        const TRect cap = layout.boxes.at("side " + std::to_string(code));
        ASSERT_TRUE(clickAt({(cap.left + cap.right) / 2, (cap.top + cap.bottom) / 2}));
        // The panel under the caption: a white or pale menu face with its texts in dark ink.
        int white = 0;
        int ink = 0;
        const bool shown = waitFor(
            [&] {
                const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
                white = ink = 0;
                for (int32_t y = cap.bottom + 2; y < cap.bottom + 40 && y < shot.height(); ++y)
                    for (int32_t x = cap.left + 4; x < cap.left + 200 && x < shot.width(); ++x) {
                        const int32_t c = shot.pixel(x, y) & 0xFFFFFF;
                        if ((c & 0xFF) >= 0xF0 && ((c >> 8) & 0xFF) >= 0xF0 &&
                            ((c >> 16) & 0xFF) >= 0xF0)
                            ++white;
                        else if ((c & 0xFF) < 0x90 && ((c >> 8) & 0xFF) < 0x90 &&
                                 ((c >> 16) & 0xFF) < 0x90)
                            ++ink;
                    }
                return white > 196 * 38 / 2 && ink > 30;
            },
            x11::kWaitLimit);
        (void)x11::screenshot(xvfb.display(),
                              "quorvane_side_item_" + std::to_string(code) + ".png");
        EXPECT_TRUE(shown) << "white " << white << ", ink " << ink;
    }

    // The palette's select button, well after the load: the selection panel covers the top of
    // the side column (where the red item captions were), tinted light blue for the live layer.
    const TRect top = layout.boxes.at("side 1");
    ASSERT_TRUE(clickAt(layout.centreOf("tool 21")));
    int blue = 0;
    const bool selShown = waitFor(
        [&] {
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            blue = 0;
            for (int32_t y = top.top; y < top.top + 40; ++y)
                for (int32_t x = top.left + 4; x < top.left + 200; ++x) {
                    const int32_t c = shot.pixel(x, y);
                    const int r = plat::gfx::getR(c);
                    const int b = plat::gfx::getB(c);
                    blue += r >= 150 && b >= r + 4 && b > 200 ? 1 : 0;
                }
            return blue > 196 * 40 / 2;
        },
        x11::kWaitLimit);
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_page.png");
    EXPECT_TRUE(selShown) << "light blue " << blue;

    layout = Tlayout::read(layoutFile);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << slurp(run + "stderr.txt");
}

// The live-layer panel on a project whose live layer holds three fields and a hedge: its menu
// and, under it, the report panel with the polygon entry first and the total line; "Live layer
// properties" shows the summary by object type beside the side column.
TEST_F(MainWindowX11, TheLiveLayerPanelShowsTheReportAndTheSummary) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        TgobArray& g = *p.live->fg;
        const char* captions[] = {"north field", "meadow", "north field"};
        for (int i = 0; i < 3; ++i) {
            const double x = 7000 + i * 1000.0;
            Tgob* field = g.add(
                6,
                Txyvalues{{x, 11000}, {x + 700, 11000}, {x + 700, 11700}, {x, 11700}, {x, 11000}});
            field->fcaption = captions[i];
            field->updateBounds();
        }
        g.add(2, Txyvalues{{7000, 10800}, {9700, 10800}})->updateBounds();
        Tview v;
        v.centrex = 8500;
        v.centrey = 11300;
        v.setscale(25000);
        p.live->view = &v;
        ASSERT_TRUE(p.saveAs(dir + "fields.geo"));
        p.live->view = nullptr;
    }
    const TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "fields.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome.layoutFile);
            return layout.boxes.count("side 3") && mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << slurp(runHome.run + "stderr.txt");
    ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, layout));
    const TRect cap = layout.boxes.at("side 3");
    ASSERT_TRUE(clickAt({(cap.left + cap.right) / 2, (cap.top + cap.bottom) / 2}));

    // The report panel's entries are filled in pale cream (RGB 245, 245, 230) below the menu's
    // nine rows of 18 pixels.
    auto count = [](const plat::gfx::Bitmap& shot, const TRect& r, int32_t colour) {
        int n = 0;
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, shot.height()); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, shot.width()); ++x)
                n += (shot.pixel(x, y) & 0xFFFFFF) == colour ? 1 : 0;
        return n;
    };
    const int32_t menuBottom = cap.bottom + 9 * 18;
    const TRect entries{cap.left, menuBottom, cap.right, menuBottom + 80};
    int cream = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            cream = count(x11::screenshot(xvfb.display()), entries, 0xE6F5F5);
            return cream > 100 * 30;
        },
        x11::kWaitLimit))
        << "cream pixels " << cream;

    // "Live layer properties", the menu's first row: the layer editor opens right of the side
    // column on the live layer's styles.
    const TRect right{cap.right + 2, 0, cap.right + 500, 700};
    const plat::gfx::Bitmap closed = x11::screenshot(xvfb.display());
    ASSERT_TRUE(clickAt({(cap.left + cap.right) / 2, cap.bottom + 9}));
    int summary = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            summary = 0;
            for (int32_t y = right.top; y < std::min(right.bottom, shot.height()); ++y)
                for (int32_t x = right.left; x < std::min(right.right, shot.width()); ++x)
                    summary += shot.pixel(x, y) != closed.pixel(x, y) ? 1 : 0;
            return summary > 200 * 40;
        },
        x11::kWaitLimit))
        << "editor pixels " << summary;
    (void)x11::screenshot(xvfb.display(), "quorvane_live_layer_panel.png");

    // The pointer resting on "Save the live layer as" (the fourth row) opens its sub-menu beside
    // the side column, over the summary.
    const int32_t saveRow = cap.bottom + 3 * 18 + 9;
    const TRect beside{cap.right + 2, saveRow - 9, cap.right + 200, saveRow + 40};
    const plat::gfx::Bitmap before = x11::screenshot(xvfb.display());
    ASSERT_TRUE(
        x11::xdotool({"mousemove", std::to_string(cap.left + 150), std::to_string(saveRow)}));
    int changed = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            changed = 0;
            for (int32_t y = beside.top; y < beside.bottom; ++y)
                for (int32_t x = beside.left; x < beside.right; ++x)
                    changed += shot.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
            return changed > 150 * 30;
        },
        x11::kWaitLimit))
        << "changed pixels " << changed;
    (void)x11::screenshot(xvfb.display(), "quorvane_live_layer_save_menu.png");
}

// A project of one road layer saved by our writer with its start view centred on the point.
std::string projectAround(const std::string& dir, const std::string& name, double cx, double cy) {
    TgobArray roads;
    roads.add(2, Txyvalues{{cx - 5000, cy}, {cx + 5000, cy}})->updateBounds();
    EXPECT_TRUE(r_Dra::SaveDraFile(roads, dir + name + ".dra"));
    Tproject p(nullptr, nullptr);
    p.layers->add(dir + name + ".dra");
    Tview v;
    v.centrex = cx;
    v.centrey = cy;
    v.setscale(25000);
    p.live->view = &v;
    EXPECT_TRUE(p.saveAs(dir + name + ".geo"));
    p.live->view = nullptr;
    return dir + name + ".geo";
}

// Waits until the layout shows the key, having the program write it afresh each time it has caught
// up: a menu or a dialog that is open writes no layout of its own. `layout` is the last read.
bool awaitShownWhileOpen(const std::string& run, const std::string& layoutFile, Tlayout& layout,
                         const std::string& key) {
    return waitFor(
        [&] {
            (void)programCaughtUp(run);
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count(key) > 0;
        },
        x11::kWaitLimit);
}

// Sends macro text to the first window's automation socket in `folder`. The map view runs at
// most one full redraw in its interval and drops the rest: each command that redraws is sent once
// the last redraw's interval is over. The window answers once it has run the commands, which takes
// what a loaded machine gives it: the answer is awaited while the program `pid` keeps working.
bool sendBatch(const std::string& folder, const std::string& text, int pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(TtoolMan::redrawInterval + 100));
    struct Reply {
        std::atomic<bool> done{false};
        bool sent = false;
        std::string error;
    };
    auto reply = std::make_shared<Reply>();
    // The sender blocks until the answer; should the program stop working without one, the
    // sender is left behind and ends when the program is taken down and the connection closes.
    std::thread([reply, folder, text] {
        reply->sent = shell::sendMessage(folder, "window-1.sock", shell::TmessageKind::CopyData,
                                         text, 20 * 60 * 1000, &reply->error);
        reply->done = true;
    }).detach();
    const bool answered = awaitWhileWorking([&] { return reply->done.load(); }, {pid},
                                            std::chrono::milliseconds(x11::kWaitLimit));
    EXPECT_TRUE(answered) << "the program stopped working without answering " << text;
    EXPECT_TRUE(!answered || reply->sent) << reply->error;
    return answered && reply->sent;
}

// Writes raw bytes to the socket and tells what came back: "ack" for the one byte 0 of a handled
// message, "closed" when the window closed the connection without one.
std::string sendRaw(const std::string& socket, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socket.copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "no connection";
    }
    // The window may close the connection before all is written: that is an answer too.
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Whatever the answer, it comes: the wait ends with it, long before this bound.
    timeval tv{static_cast<time_t>(x11::kWaitLimit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c = 1;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    ::close(fd);
    if (n == 1 && c == 0)
        return "ack";
    return n == 0 || (n < 0 && errno == ECONNRESET) ? "closed" : "no answer";
}

std::string frame(uint32_t length, uint8_t kind, const std::string& text) {
    std::string f;
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    f.push_back(static_cast<char>(kind));
    return f + text;
}

TEST_F(MainWindowX11, AutomationMessagesRunCommandsAndBadOnesRunNothing) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    const std::string first = projectAround(dir, "first", 10000, 12500);
    const std::string second = projectAround(dir, "second", 30000, 42000);
    // A script naming the second project: sent by its file name, its lines are the macro text.
    const std::string script =
        home->writeFile("maps/open second.txt", "command=load project\nfilename=" + second + "\n");

    const TrunHome runHome(home->path());
    const std::string& run = runHome.run;
    const std::string& layoutFile = runHome.layoutFile;
    Program program(run + "stderr.txt", true);
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(awaitWindow(layoutFile, "tool 6", layout)) << slurp(run + "stderr.txt");
    const std::string folder = run + "tmp/";
    const std::string socket = folder + "window-1.sock";
    auto send = [&](const std::string& text) { return sendBatch(folder, text, program.pid()); };
    // The status line as the window wrote it with its last layout or full redraw.
    auto statusLine = [&] {
        const std::string text = plat::readWholeFile(layoutFile).value_or("");
        const auto at = text.find("status=");
        return at == std::string::npos ? std::string("-")
                                       : text.substr(at + 7, text.find('\n', at) - at - 7);
    };
    auto centredOn = [&](double x, double y) {
        return waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                return layout.mp > 0 && std::abs(layout.cx - x) < 1 && std::abs(layout.cy - y) < 1;
            },
            x11::kWaitLimit);
    };

    // Redraw: a full redraw writes the layout again.
    std::filesystem::remove(layoutFile);
    ASSERT_TRUE(send("command=redraw"));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(layoutFile); }, x11::kWaitLimit))
        << "no redraw after the redraw command";

    // Load project as macro text, then by a script's file name: each project's view and name are
    // shown, with nothing unsaved.
    ASSERT_TRUE(send("command=load project,filename=\"" + first + "\""));
    EXPECT_TRUE(centredOn(10000, 12500)) << plat::readWholeFile(layoutFile).value_or("");
    EXPECT_TRUE(waitFor([&] { return statusLine() == first; }, x11::kWaitLimit)) << statusLine();
    ASSERT_TRUE(send(script));
    EXPECT_TRUE(centredOn(30000, 42000)) << plat::readWholeFile(layoutFile).value_or("");
    EXPECT_TRUE(waitFor([&] { return statusLine() == second; }, x11::kWaitLimit)) << statusLine();

    // A polygon drawn with the palette changes the project: the status says it is not saved.
    ASSERT_TRUE(clickAt(layout.centreOf("tool 6")));
    for (const auto& [x, y] :
         {std::pair{29000.0, 41000.0}, {31000.0, 41000.0}, {31000.0, 43000.0}, {29000.0, 43000.0}})
        ASSERT_TRUE(clickAt(layout.screen(x, y)));
    ASSERT_TRUE(clickAt(layout.screen(29000, 43000), 3));
    EXPECT_TRUE(waitFor([&] { return statusLine() == second + "   [not saved]"; }, x11::kWaitLimit))
        << statusLine();
    (void)x11::screenshot(xvfb.display(), "quorvane_automation_not_saved.png");

    // Bad messages: each connection is closed unanswered, nothing runs (an exit among them
    // least of all) and the window goes on serving.
    struct Bad {
        const char* what;
        std::string bytes;
    };
    const std::string exitText = "command=exit";
    const Bad bad[] = {
        {"longer than allowed", frame(shell::kMaxFrame + 1, 2, exitText)},
        {"not UTF-8", frame(14, 2, exitText + "\xff\xfe")},
        {"unknown kind", frame(12, 9, exitText)},
        {"cut short", frame(40, 2, exitText)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(sendRaw(socket, b.bytes), "closed");
    }
    // The window still answers once it has handled what came before, and has not closed.
    EXPECT_TRUE(programCaughtUp(run)) << "the window stopped answering after bad messages";
    EXPECT_FALSE(program.waitExit(10ms).has_value()) << "a refused message closed the window";
    EXPECT_EQ(statusLine(), second + "   [not saved]");
    ASSERT_TRUE(send("command=load project,filename=\"" + first + "\""));
    EXPECT_TRUE(waitFor([&] { return statusLine() == first; }, x11::kWaitLimit))
        << "the window stopped serving after bad messages: " << statusLine();

    // Exit: the window closes by itself, without a dialog, and the program ends well.
    ASSERT_TRUE(send(exitText));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value()) << "the exit command did not end the program";
    EXPECT_EQ(*status, 0) << slurp(run + "stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(socket));

    // The file types' icons were found beside the program and registered.
    const std::string data = run + ".local/share/";
    for (const int32_t code : {11, 1, 199, 17}) {
        SCOPED_TRACE(code);
        const std::string package = data + "mime/packages/QV_" + os->getEXT(code) + ".xml";
        const std::string xml = plat::readWholeFile(package).value_or("");
        const auto at = xml.find("<icon name=\"");
        ASSERT_NE(at, std::string::npos) << package;
        const std::string icon = xml.substr(at + 12, xml.find('"', at + 12) - at - 12);
        EXPECT_TRUE(
            std::filesystem::exists(data + "icons/hicolor/48x48/mimetypes/" + icon + ".png"));
    }
}

TEST_F(MainWindowX11, AScriptOverTheAutomationSocketAddsALayerAndAnObject) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    const double cx = 10000;
    const double cy = 12500;
    const std::string geo = projectAround(dir, "base", cx, cy);
    // A layer of one square polygon north-east of the centre.
    TgobArray squares;
    squares
        .add(6, Txyvalues{{cx + 500, cy + 500},
                          {cx + 500, cy + 1500},
                          {cx + 1500, cy + 1500},
                          {cx + 1500, cy + 500},
                          {cx + 500, cy + 500}})
        ->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(squares, dir + "square.dra"));

    const TrunHome runHome(home->path());
    const std::string& run = runHome.run;
    const std::string& layoutFile = runHome.layoutFile;
    Program program(run + "stderr.txt", true);
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("view") && mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << slurp(run + "stderr.txt");
    const std::string folder = run + "tmp/";
    auto send = [&](const std::string& text) { return sendBatch(folder, text, program.pid()); };
    ASSERT_TRUE(send("command=load project,filename=\"" + geo + "\""));
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.mp > 0 && std::abs(layout.cx - cx) < 1 && std::abs(layout.cy - cy) < 1;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");
    // The screen before the batch, once the project's paint is over.
    const plat::gfx::Bitmap before =
        settledScreenshot(xvfb.display(), run, {}, layout.boxes.at("view"));
    ASSERT_FALSE(before.empty());

    // One batch: a layer from the file and a polygon of the live layer north-west of the
    // centre, sent as another program sends it.
    std::filesystem::remove(layoutFile);
    ASSERT_TRUE(send("command=add layer,filename=" + dir + "square.dra" +
                     ",command=add object,object type=polygon,\"xy=" + std::to_string(cx - 1500) +
                     "," + std::to_string(cy + 500) + " " + std::to_string(cx - 1500) + "," +
                     std::to_string(cy + 1500) + " " + std::to_string(cx - 500) + "," +
                     std::to_string(cy + 1500) + " " + std::to_string(cx - 500) + "," +
                     std::to_string(cy + 500) + "\",caption=Added"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(layoutFile); }, x11::kWaitLimit))
        << "no redraw after the batch";
    // Pixels that changed inside each square's screen box (its edges included).
    plat::gfx::Bitmap after;
    auto changed = [&](double x1, double y1, double x2, double y2) {
        return changedPixels(layout, before, after, x1, y1, x2, y2);
    };
    (void)screenOnceDrawn(
        xvfb, layoutFile, layout, before,
        {{cx + 500, cy + 500, cx + 1500, cy + 1500}, {cx - 1500, cy + 500, cx - 500, cy + 1500}});
    after = x11::screenshot(xvfb.display(), "quorvane_automation_layer_and_object.png");
    ASSERT_FALSE(after.empty());
    EXPECT_GT(changed(cx + 500, cy + 500, cx + 1500, cy + 1500), 20) << "the layer is not drawn";
    EXPECT_GT(changed(cx - 1500, cy + 500, cx - 500, cy + 1500), 20) << "the object is not drawn";
    // South of the centre nothing was added: nothing changed there.
    EXPECT_EQ(changed(cx - 500, cy - 1500, cx + 500, cy - 700), 0);

    // The batch changed the project: "exit" asks first, and Discard ends the program.
    ASSERT_TRUE(send("command=exit"));
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("exit noBut") > 0;
        },
        x11::kWaitLimit))
        << "the exit dialog did not show";
    // The dialog is in the layout before its window is on the screen: a click that came before
    // it is clicked again while the dialog stays.
    const std::optional<int> status = awaitClosed(program, layoutFile, {"exit noBut"});
    ASSERT_TRUE(status.has_value());
}

TEST_F(MainWindowX11, ShortcutButtonsOverTheMapGoWhereTheySay) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    // A project around (10000, 12500) with roads there and around the harbour at (30000, 42000),
    // and three shortcuts.
    TgobArray roads;
    roads.add(2, Txyvalues{{5000, 12500}, {15000, 12500}})->updateBounds();
    roads.add(2, Txyvalues{{25000, 42000}, {35000, 42000}})->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(roads, dir + "roads.dra"));
    {
        Tproject p(nullptr, nullptr);
        p.layers->add(dir + "roads.dra");
        p.shortcuts.add("Start|back to the start=return");
        p.shortcuts.add("Harbour|the harbour at 1:10000=goto,30000,42000,10000");
        p.shortcuts.add("Bye|close the program=close");
        Tview v;
        v.centrex = 10000;
        v.centrey = 12500;
        v.setscale(25000);
        p.live->view = &v;
        ASSERT_TRUE(p.saveAs(dir + "shortcuts.geo"));
        p.live->view = nullptr;
    }

    const TrunHome runHome(home->path());
    const std::string& run = runHome.run;
    const std::string& layoutFile = runHome.layoutFile;
    Program program(run + "stderr.txt", true, {dir + "shortcuts.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    auto barShown = [&] {
        layout = Tlayout::read(layoutFile);
        // The first view of the run is the project's start view.
        return layout.mp > 0 && layout.boxes.count("shortcut 3") &&
               std::abs(layout.cx - 10000) < 1 && std::abs(layout.cy - 12500) < 1 &&
               mapStateOfProgram() == "IsViewable";
    };
    ASSERT_TRUE(waitFor(barShown, x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("") << "\n"
        << slurp(run + "stderr.txt");
    // The bar stands in the view's top left corner, one button under the other.
    const TRect view = layout.boxes.at("view");
    const TRect first = layout.boxes.at("shortcut 1");
    EXPECT_EQ(first.left, view.left + 12);
    EXPECT_EQ(first.top, view.top + 12 + 12);
    EXPECT_EQ(layout.boxes.at("shortcut 2").top, first.top + 22);
    // The buttons are drawn: black borders over faded red.
    const plat::gfx::Bitmap bar = x11::screenshot(xvfb.display(), "quorvane_shortcut_bar.png");
    ASSERT_GT(bar.width(), first.right);
    EXPECT_EQ(bar.pixel(first.left + 3, first.top) & 0xFFFFFF, 0);
    EXPECT_EQ(bar.pixel(first.left + 3, first.top + 4) & 0xFFFFFF, 0xFAFAFF);

    // The harbour's button moves the view there at its scale; the start button brings it back.
    auto centredOn = [&](double x, double y) {
        return waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                return std::abs(layout.cx - x) < 1 && std::abs(layout.cy - y) < 1;
            },
            x11::kWaitLimit);
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(TtoolMan::redrawInterval + 100));
    ASSERT_TRUE(clickAt(layout.centreOf("shortcut 2")));
    EXPECT_TRUE(centredOn(30000, 42000)) << plat::readWholeFile(layoutFile).value_or("");
    (void)settledScreenshot(xvfb.display(), run, "quorvane_shortcut_harbour.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(TtoolMan::redrawInterval + 100));
    ASSERT_TRUE(clickAt(layout.centreOf("shortcut 1")));
    EXPECT_TRUE(centredOn(10000, 12500)) << plat::readWholeFile(layoutFile).value_or("");

    // A script over the automation socket adds a layer of one square north-east of the start
    // and a live-layer polygon north-west of it; both are drawn under the bar.
    TgobArray square;
    square
        .add(6,
             Txyvalues{
                 {10500, 13000}, {10500, 14000}, {11500, 14000}, {11500, 13000}, {10500, 13000}})
        ->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(square, dir + "square.dra"));
    // The screen before the script, once the paint is over.
    const plat::gfx::Bitmap before =
        settledScreenshot(xvfb.display(), run, {}, layout.boxes.at("view"));
    ASSERT_FALSE(before.empty());
    std::filesystem::remove(layoutFile);
    ASSERT_TRUE(sendBatch(run + "tmp/",
                          "command=add layer,filename=" + dir + "square.dra" +
                              ",command=add object,object type=polygon,"
                              "\"xy=8500,13000 8500,14000 9500,14000 9500,13000\","
                              "caption=Added",
                          program.pid()));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(layoutFile); }, x11::kWaitLimit))
        << "no redraw after the script";
    plat::gfx::Bitmap after;
    auto changed = [&](double x1, double y1, double x2, double y2) {
        return changedPixels(layout, before, after, x1, y1, x2, y2);
    };
    (void)screenOnceDrawn(xvfb, layoutFile, layout, before,
                          {{10500, 13000, 11500, 14000}, {8500, 13000, 9500, 14000}});
    after = x11::screenshot(xvfb.display(), "quorvane_shortcuts_and_script.png");
    ASSERT_FALSE(after.empty());
    ASSERT_TRUE(layout.boxes.count("shortcut 3"));
    EXPECT_GT(changed(10500, 13000, 11500, 14000), 20) << "the layer is not drawn";
    EXPECT_GT(changed(8500, 13000, 9500, 14000), 20) << "the object is not drawn";
    // The goto shortcut still goes there after the script.
    ASSERT_TRUE(clickAt(layout.centreOf("shortcut 2")));
    EXPECT_TRUE(centredOn(30000, 42000)) << plat::readWholeFile(layoutFile).value_or("");

    // The close button closes the window; the script changed the project, so the exit dialog
    // asks first: keeping the changes as the working copies (when offered) or discarding them
    // ends the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(TtoolMan::redrawInterval + 100));
    ASSERT_TRUE(clickAt(layout.centreOf("shortcut 3")));
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("exit tempBut") > 0 || layout.boxes.count("exit noBut") > 0;
        },
        x11::kWaitLimit))
        << "the exit dialog did not show";
    ASSERT_TRUE(clickAt(
        layout.centreOf(layout.boxes.count("exit tempBut") ? "exit tempBut" : "exit noBut")));
    const std::optional<int> status = program.awaitExit();
    if (!status)
        (void)x11::screenshot(xvfb.display(), "quorvane_shortcut_close.png");
    ASSERT_TRUE(status.has_value())
        << "the close shortcut did not end the program " << slurp(run + "stderr.txt");
    EXPECT_EQ(*status, 0) << slurp(run + "stderr.txt");
}

TEST_F(MainWindowX11, AScreenChangeBringsTheWindowBackToItsPlainBox) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const TrunHome runHome(home->path());
    const std::string& run = runHome.run;
    const std::string& layoutFile = runHome.layoutFile;
    Program program(run + "stderr.txt", true);
    ASSERT_TRUE(program.started());
    Tlayout layout;
    // The window starts maximised: its close button ends at the screen's right edge.
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("close") && layout.boxes.at("close").right == 1280 &&
                   mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << slurp(run + "stderr.txt");

    {
        // A smaller screen: the window leaves the maximised state for its plain box.
        XvfbScreenSize smaller(xvfb.display(), 1024, 768);
        ASSERT_TRUE(smaller.ok()) << "the test server did not change its screen size";
        EXPECT_TRUE(waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                return layout.boxes.count("close") &&
                       layout.boxes.at("close") == (TRect{1078, 100, 1100, 122});
            },
            x11::kWaitLimit))
            << plat::readWholeFile(layoutFile).value_or("");
        (void)x11::screenshot(xvfb.display(), "quorvane_display_changed.png");
    }
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << slurp(run + "stderr.txt");
}

// The polygon brush in the real program: its option area shows the brush preview in the brush's
// shade (red at the preview's default opacity of 30 %), and a click on the preview opens the
// brush editor, pale yellow, over the option area.
TEST_F(MainWindowX11, PolygonBrushPreviewOpensTheBrushEditor) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true);
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(awaitWindow(runHome.layoutFile, "tool 61", layout))
        << slurp(runHome.run + "stderr.txt");
    // The window is laid out again once it is maximised: the button is clicked where the
    // settled layout puts it.
    ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, layout));
    ASSERT_TRUE(clickAt(layout.centreOf("tool 61")));
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome.layoutFile);
            return layout.values["current tool"] == 61 && layout.boxes.count("zone 994") &&
                   layout.boxes.count("hint box");
        },
        x11::kWaitLimit))
        << plat::readWholeFile(runHome.layoutFile).value_or("");
    EXPECT_TRUE(layout.boxes.count("option diaBox"));
    EXPECT_TRUE(layout.boxes.count("zone 991"));
    EXPECT_TRUE(layout.boxes.count("zone 998"));

    // The option area: under the buttons, across the palette, down to the "?" box.
    const TRect options{layout.boxes.at("tool 1").left, layout.boxes.at("undo").bottom + 2,
                        layout.boxes.at("tool 21").right, layout.boxes.at("hint box").bottom + 4};
    const TRect preview = layout.boxes.at("zone 994");
    const int32_t shade = r_colour::FadeColour(0x0000FF, 0xFFFFFF, 70);
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(waitFor(
        [&] {
            // The 40-pixel disc in the shade (about 1,250 pixels) and the pan tool's hint,
            // titled in navy, gone.
            shot = x11::screenshot(xvfb.display());
            const int n = countNear(shot, preview, shade, 2);
            return n > 1000 && n < 1400 && countNear(shot, options, 0x800000, 30) == 0;
        },
        x11::kWaitLimit))
        << "no brush preview in the option area";
    EXPECT_TRUE(plat::gfx::saveImage(
        (testOutputFolder() / "quorvane_palette_polygon_brush_options.png").string(),
        cropOf(shot, options), plat::gfx::ImageFormat::Png));

    ASSERT_TRUE(clickAt(layout.centreOf("zone 994")));
    const int32_t editor = r_colour::FadeColour(0x00FFFF, 0xFFFFFF, 85);
    EXPECT_TRUE(waitFor(
        [&] {
            shot = x11::screenshot(xvfb.display());
            return countNear(shot, options, editor, 2) > 8000;
        },
        x11::kWaitLimit))
        << "the brush editor did not open";
    EXPECT_TRUE(
        plat::gfx::saveImage((testOutputFolder() / "quorvane_palette_brush_editor.png").string(),
                             cropOf(shot, options), plat::gfx::ImageFormat::Png));

    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << slurp(runHome.run + "stderr.txt");
}

// The go-to dialog in a British grid project, given a latitude and a longitude on its pickers,
// centres the view on the grid point that the Ordnance Survey's transformation gives (the Perl
// OSGB module's answer for the place on ETRS89), to the metre the dialog's X and Y hold.
TEST_F(MainWindowX11, TheGoToDialogCentresOnATypedLatitudeAndLongitude) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    TgobArray roads;
    roads.add(2, Txyvalues{{5000, 12500}, {15000, 12500}})->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(roads, dir + "roads.dra"));
    {
        Tproject p(nullptr, nullptr);
        p.layers->add(dir + "roads.dra");
        ASSERT_TRUE(saveInView(p, dir + "latlong.geo"));
    }
    // The peer's grid point of 52.5 N, 1.5 W.
    const std::string peerOut = home->path() + "peer.txt";
    ASSERT_EQ(runProgramSplit({"perl", "-MGeo::Coordinates::OSGB=ll_to_grid", "-e",
                               "my ($e,$n)=ll_to_grid(52.5,-1.5,{shape=>'ETRS89'});"
                               "printf(\"%.3f %.3f\\n\",$e,$n)"},
                              peerOut, home->path() + "peer.err"),
              0)
        << slurp(home->path() + "peer.err");
    double wantX = 0, wantY = 0;
    std::istringstream(slurp(peerOut)) >> wantX >> wantY;
    ASSERT_GT(wantX, 400000) << slurp(peerOut);

    const TrunHome runHome(home->path());
    const std::string& layoutFile = runHome.layoutFile;
    Program program(runHome.run + "stderr.txt", true, {dir + "latlong.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("scale") && std::abs(layout.cx - 10000) < 1 &&
                   layout.status.rfind(dir + "latlong.geo", 0) == 0 &&
                   mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("") << slurp(runHome.run + "stderr.txt");
    ASSERT_TRUE(awaitSettled(runHome.run, layoutFile, layout));

    auto layoutWith = [&](const std::string& key) {
        return awaitShownWhileOpen(runHome.run, layoutFile, layout, key);
    };
    // A picker opened, its degrees typed as decimal degrees and its dialog closed with Enter at
    // once, inside the half second the degrees edit waits before it reports: the picker takes
    // what was typed all the same.
    auto pick = [&](const std::string& picker, const std::string& degrees) {
        ASSERT_TRUE(clickAt(layout.centreOf("gazdlg " + picker)));
        ASSERT_TRUE(layoutWith("pickdlg degEdit")) << picker << " did not open";
        EXPECT_TRUE(clickAt(layout.centreOf("pickdlg degEdit")));
        EXPECT_TRUE(x11::xdotool({"key", "End", "shift+Home", "BackSpace"}));
        EXPECT_TRUE(x11::xdotool({"type", "--delay", "30", degrees}));
        EXPECT_TRUE(x11::xdotool({"key", "Return"}));
        ASSERT_TRUE(layoutWith("gazdlg okBut"));
    };

    (void)x11::xdotool({"mousemove", "500", "100"});
    std::this_thread::sleep_for(300ms);
    const TRect strip = layout.boxes.at("scale");
    (void)x11::xdotool(
        {"mousemove", std::to_string(strip.right - 6), std::to_string(strip.top + 28)});
    ASSERT_TRUE(layoutWith("goto 1")) << plat::readWholeFile(layoutFile).value_or("");
    ASSERT_TRUE(clickAt(layout.centreOf("goto 1")));
    ASSERT_TRUE(layoutWith("gazdlg latEdit")) << "the coordinate dialog did not show";
    pick("latEdit", "52.5");
    // The view starts west of Greenwich, so the longitude picker's minus box is already ticked and
    // the degrees are typed as their size.
    pick("longEdit", "1.5");
    // X, Y and the grid reference follow the degrees, and the dialog still takes keys: Enter
    // goes there.
    ASSERT_TRUE(programCaughtUp(runHome.run));
    std::map<std::string, std::string> texts;
    {
        std::istringstream lines(plat::readWholeFile(layoutFile).value_or(""));
        for (std::string line; std::getline(lines, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                texts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const double typedX = std::atof(texts.at("gazdlg xedit text").c_str());
    const double typedY = std::atof(texts.at("gazdlg yedit text").c_str());
    EXPECT_LE(std::abs(typedX - wantX), 1) << typedX;
    EXPECT_LE(std::abs(typedY - wantY), 1) << typedY;
    EXPECT_EQ(texts.at("gazdlg NGedit text"),
              Tunits::OrdnanceSurveyStr(std::round(typedX), std::round(typedY), 81));
    EXPECT_EQ(texts.at("gazdlg enabled"), "1");
    (void)x11::screenshot(xvfb.display(), "quorvane_goto_latlong_typed.png");
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    EXPECT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return std::abs(layout.cx - wantX) <= 1 && std::abs(layout.cy - wantY) <= 1;
        },
        x11::kWaitLimit))
        << "want " << wantX << " " << wantY << "\n"
        << plat::readWholeFile(layoutFile).value_or("");
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_goto_latlong_moved.png");

    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = awaitClosed(program, layoutFile, {"exit noBut"});
    ASSERT_TRUE(status.has_value()) << slurp(runHome.run + "stderr.txt");
}

// The scale strip's go-to menu in the program: "go to coordinate" with X and Y typed moves the
// view's centre; the view added to the project's gazetteer is gone back to from its entry after a
// return to the start. The menu and the dialog are found through the layout, which a redraw asked
// for over the automation socket writes while they are open.
TEST_F(MainWindowX11, TheGoToMenuMovesToATypedCoordinateAndBackToAGazetteerEntry) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    TgobArray roads;
    roads.add(2, Txyvalues{{5000, 12500}, {15000, 12500}})->updateBounds();
    roads.add(2, Txyvalues{{15000, 25000}, {25000, 35000}})->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(roads, dir + "roads.dra"));
    {
        Tproject p(nullptr, nullptr);
        p.layers->add(dir + "roads.dra");
        ASSERT_TRUE(saveInView(p, dir + "goto.geo"));
    }
    const TrunHome runHome(home->path());
    const std::string& layoutFile = runHome.layoutFile;
    Program program(runHome.run + "stderr.txt", true, {dir + "goto.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return layout.boxes.count("scale") && std::abs(layout.cx - 10000) < 1 &&
                   layout.status.rfind(dir + "goto.geo", 0) == 0 &&
                   mapStateOfProgram() == "IsViewable";
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("") << slurp(runHome.run + "stderr.txt");
    ASSERT_TRUE(awaitSettled(runHome.run, layoutFile, layout));

    auto layoutWith = [&](const std::string& key) {
        return awaitShownWhileOpen(runHome.run, layoutFile, layout, key);
    };
    // Rests the pointer on the strip's arrow until the go-to menu is open.
    auto openMenu = [&](const std::string& entry) {
        (void)x11::xdotool({"mousemove", "500", "100"});
        std::this_thread::sleep_for(300ms);
        const TRect strip = layout.boxes.at("scale");
        (void)x11::xdotool(
            {"mousemove", std::to_string(strip.right - 6), std::to_string(strip.top + 28)});
        return layoutWith(entry);
    };
    // Replaces the text of a field of the dialog by typing.
    auto typeInto = [&](const std::string& field, const std::string& text) {
        EXPECT_TRUE(clickAt(layout.centreOf(field)));
        EXPECT_TRUE(x11::xdotool({"key", "End", "shift+Home", "BackSpace"}));
        EXPECT_TRUE(x11::xdotool({"type", "--delay", "30", text}));
    };
    auto centredOn = [&](double x, double y) {
        return waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                return std::abs(layout.cx - x) < 1 && std::abs(layout.cy - y) < 1;
            },
            x11::kWaitLimit);
    };

    // "go to coordinate": X and Y typed, OK.
    ASSERT_TRUE(openMenu("goto 1")) << plat::readWholeFile(layoutFile).value_or("");
    (void)x11::screenshot(xvfb.display(), "quorvane_goto_menu.png");
    ASSERT_TRUE(clickAt(layout.centreOf("goto 1")));
    ASSERT_TRUE(layoutWith("gazdlg yedit")) << "the coordinate dialog did not show";
    typeInto("gazdlg xedit", "20000");
    typeInto("gazdlg yedit", "30000");
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_goto_coordinate_typed.png");
    ASSERT_TRUE(clickAt(layout.centreOf("gazdlg okBut")));
    EXPECT_TRUE(centredOn(20000, 30000)) << plat::readWholeFile(layoutFile).value_or("");
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_goto_coordinate_moved.png");

    // "add this viewpoint to project gazetteer", named.
    ASSERT_TRUE(openMenu("goto 5"));
    ASSERT_TRUE(clickAt(layout.centreOf("goto 5")));
    ASSERT_TRUE(layoutWith("gazdlg edit")) << "the name dialog did not show";
    typeInto("gazdlg edit", "Crossing");
    ASSERT_TRUE(clickAt(layout.centreOf("gazdlg okBut")));
    ASSERT_TRUE(waitFor(
        [&] {
            (void)programCaughtUp(runHome.run);
            return Tlayout::read(layoutFile).boxes.count("gazdlg okBut") == 0;
        },
        x11::kWaitLimit))
        << "the name dialog did not close";

    // Back to the start, then to the entry from the project gazetteer's sub-menu.
    ASSERT_TRUE(openMenu("goto 8"));
    ASSERT_TRUE(clickAt(layout.centreOf("goto 8")));
    EXPECT_TRUE(centredOn(10000, 12500)) << plat::readWholeFile(layoutFile).value_or("");
    ASSERT_TRUE(openMenu("goto 5"));
    // The sub-menu opens on the row under "add this viewpoint to project gazetteer".
    const TRect add = layout.boxes.at("goto 5");
    (void)x11::xdotool({"mousemove", std::to_string(add.left + 20),
                        std::to_string(add.bottom + add.height() / 2)});
    ASSERT_TRUE(layoutWith("goto 20")) << plat::readWholeFile(layoutFile).value_or("");
    (void)x11::screenshot(xvfb.display(), "quorvane_goto_project_gazetteer.png");
    ASSERT_TRUE(clickAt(layout.centreOf("goto 20")));
    EXPECT_TRUE(centredOn(20000, 30000)) << plat::readWholeFile(layoutFile).value_or("");
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_goto_gazetteer_entry.png");

    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = awaitClosed(program, layoutFile, {"exit noBut"});
    ASSERT_TRUE(status.has_value()) << slurp(runHome.run + "stderr.txt");
}

// The layout once it shows what is awaited (the program writes it again within a quarter of a
// second of a change); the last one read when the time ran out.
Tlayout awaitedLayout(const std::string& layoutFile, const std::function<bool(Tlayout&)>& done,
                      std::chrono::milliseconds timeout = x11::kWaitLimit) {
    Tlayout layout;
    (void)waitFor(
        [&] {
            layout = Tlayout::read(layoutFile);
            return done(layout);
        },
        timeout);
    return layout;
}

// Clicks the layout key once the program of `runHome` has settled (nothing left to move
// what is clicked), where the settled layout shows it, and answers the layout once it shows what
// is awaited (the last one read when the time ran out). A click is made only when the settled
// layout does not show it already: section captions toggle.
Tlayout clickSettled(const TrunHome& runHome, const std::string& key,
                     const std::function<bool(Tlayout&)>& done) {
    Tlayout layout;
    if (!awaitSettled(runHome.run, runHome.layoutFile, layout)) {
        ADD_FAILURE() << "the program did not settle before " << key << " was clicked\n"
                      << plat::readWholeFile(runHome.layoutFile).value_or("");
        return layout;
    }
    if (done(layout))
        return layout;
    if (!layout.boxes.count(key)) {
        ADD_FAILURE() << "no " << key << " to click\n"
                      << plat::readWholeFile(runHome.layoutFile).value_or("");
        return layout;
    }
    (void)clickAt(layout.centreOf(key));
    return awaitedLayout(runHome.layoutFile, done);
}

// Opens a section of the object editor by its caption row.
Tlayout openedSection(const TrunHome& runHome, int code) {
    return clickSettled(runHome, "editor section " + std::to_string(code),
                        [code](Tlayout& l) { return l.values["editor open"] == code; });
}

// A new polygon drawn with the palette opens the object editor: a caption typed into its caption
// box and a style picked in its style list are confirmed with its finish button, and the saved
// live-objects file holds both. The caption and attribute sections are kept as screenshots.
TEST_F(MainWindowX11, ANewPolygonGetsItsCaptionAndStyleInTheObjectEditor) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    // The project's style set: the standard styles and two polygon styles of our own.
    {
        TmicroStyle styles;
        TmicroLibrary& lib = *styles.microLibrary;
        for (const auto& [number, name] : {std::pair{66, "meadow"}, std::pair{77, "wood"}}) {
            TmicroLibraryItem* e = lib.getItem(lib.add(6));
            e->UserStyleNum = number;
            e->name = name;
        }
        ASSERT_TRUE(lib.savetofile(dir + "p.styles"));
    }
    const TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome.layoutFile);
            // The project's view, not the one the window starts with.
            if (layout.mp <= 0 || !layout.boxes.count("view") || !layout.boxes.count("tool 6") ||
                layout.cx != 10000 || layout.cy != 12500)
                return false;
            // The empty map drawn white at the view's centre.
            const plat::gfx::Bitmap look = x11::screenshot(xvfb.display());
            return isWhite(look.pixel(layout.centreOf("view").x, layout.centreOf("view").y));
        },
        x11::kWaitLimit))
        << slurp(runHome.run + "stderr.txt");

    // The first view and its redraw come after the window shows.
    ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, layout));
    const double px[] = {9200, 10800, 10800, 9200};
    const double py[] = {12000, 12000, 13200, 13200};
    ASSERT_TRUE(clickAt(layout.centreOf("tool 6")));
    for (int i = 0; i < 4; ++i) {
        const TPoint corner = layout.screen(px[i], py[i]);
        ASSERT_TRUE(layout.boxes.at("view").contains(corner)) << i;
        ASSERT_TRUE(clickAt(corner));
    }
    ASSERT_TRUE(clickAt(layout.screen(px[3], py[3]), 3));
    const TPoint inside = layout.screen(10000, 12300);
    EXPECT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap look = x11::screenshot(xvfb.display());
            return !isWhite(look.pixel(inside.x, inside.y));
        },
        x11::kWaitLimit))
        << "the new polygon was not seen";
    layout = awaitedLayout(runHome.layoutFile,
                           [](Tlayout& l) { return l.boxes.count("editor caption") > 0; });
    (void)x11::screenshot(xvfb.display(), "quorvane_object_editor_new.png");
    ASSERT_TRUE(layout.boxes.count("editor caption"))
        << "the object editor's caption box did not show\n"
        << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
        << slurp(runHome.run + "stderr.txt");
    for (const char* section : {"editor section 1", "editor section 2", "editor section 3"})
        ASSERT_TRUE(layout.boxes.count(section)) << section;
    EXPECT_FALSE(layout.boxes.count("editor section 4")) << "a polygon has no geometry section";
    EXPECT_FALSE(layout.boxes.count("editor section 5")) << "each object has its own style";

    // The caption, typed where a user types it.
    // Typing starts once the box has taken the focus, as a person's would.
    ASSERT_TRUE(
        clickSettled(runHome, "editor caption",
                     [](Tlayout& l) { return l.values.count("editor caption focused") > 0; })
            .values.count("editor caption focused"))
        << "the caption box did not take the focus";
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "60", "Old wood"}));
    const TRect& captionRow = layout.boxes.at("editor section 1");
    const TRect captionSection{captionRow.left, captionRow.top, captionRow.right,
                               layout.boxes.at("editor section 2").top};
    plat::gfx::Bitmap shot;
    // The typed text in dark ink inside the caption box.
    EXPECT_TRUE(waitFor(
        [&] {
            shot = x11::screenshot(xvfb.display());
            return countNear(shot, layout.boxes.at("editor caption"), 0x000000, 80) > 20;
        },
        x11::kWaitLimit))
        << "the typed caption was not seen";
    EXPECT_TRUE(
        plat::gfx::saveImage((testOutputFolder() / "quorvane_object_editor_caption.png").string(),
                             cropOf(shot, captionSection), plat::gfx::ImageFormat::Png));

    // A style from the list: the third row, "wood".
    layout = openedSection(runHome, 2);
    if (!layout.boxes.count("editor style 3"))
        layout = awaitedLayout(runHome.layoutFile,
                               [](Tlayout& l) { return l.boxes.count("editor style 3") > 0; });
    ASSERT_TRUE(layout.boxes.count("editor style 3"))
        << plat::readWholeFile(runHome.layoutFile).value_or("");
    layout = clickSettled(runHome, "editor style 3",
                          [](Tlayout& l) { return l.values["editor style chosen"] == 3; });
    EXPECT_EQ(layout.values["editor style chosen"], 3);
    EXPECT_TRUE(programCaughtUp(runHome.run));
    (void)x11::screenshot(xvfb.display(), "quorvane_object_editor_style.png");

    // The attributes section: the object's values in white rows.
    layout = openedSection(runHome, 3);
    ASSERT_EQ(layout.values["editor open"], 3);
    const TRect& attrRow = layout.boxes.at("editor section 3");
    const TRect finishBox = layout.boxes.at("editor finish");
    const TRect attributes{attrRow.left, attrRow.top, attrRow.right,
                           layout.boxes.at("editor").bottom};
    EXPECT_TRUE(waitFor(
        [&] {
            shot = x11::screenshot(xvfb.display());
            return countNear(shot, attributes, 0xFFFFFF, 0) > 2000;
        },
        x11::kWaitLimit))
        << "no white rows of values";
    EXPECT_TRUE(plat::gfx::saveImage(
        (testOutputFolder() / "quorvane_object_editor_attributes.png").string(),
        cropOf(shot, attributes), plat::gfx::ImageFormat::Png));

    // Confirm, save with F1 and close.
    ASSERT_TRUE(clickAt({finishBox.left + 20, (finishBox.top + finishBox.bottom) / 2}));
    const auto geoTime = std::filesystem::last_write_time(dir + "p.geo");
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(dir + "p.geo") != geoTime; },
                        x11::kWaitLimit))
        << "F1 did not save the project";
    // The done badge holds the program after the save.
    ASSERT_TRUE(programCaughtUp(runHome.run));
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << slurp(runHome.run + "stderr.txt");

    TgobArray live;
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    ASSERT_EQ(live.getcount(), 1);
    Tgob* polygon = live.getItem(0);
    EXPECT_EQ(polygon->fobtype, 6);
    EXPECT_EQ(polygon->fcaption, "Old wood");
    EXPECT_EQ(polygon->styleNumber, 77);
}

} // namespace
} // namespace qv::test::x11_mainwindow_test

// The built program under Xvfb, as a person meets it on the first day. The first map of the
// README step by step (draw, label, style, save, reopen, add a layer, export), one screenshot a
// step in the build's test output. Then the keys the program's help promises (plus and minus of
// the main keyboard, Shift+Home and Home, Delete on a selection, Ctrl+Z and Ctrl+Y) with the map
// before and after each; Esc and Enter in the file picker; and "edit attributes" on a selection,
// whose table shows the selected objects and whose close cross leaves the selection as it was.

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

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_firstday_test {
namespace {

class FirstDayX11 : public MainWindowFixture {
protected:
    void TearDown() override {
        running.reset();
        runHome_.reset();
        MainWindowFixture::TearDown();
    }
    // Starts the program with the arguments in the test's "run/" home; false when it did not
    // start or its map never showed.
    bool start(const std::vector<std::string>& args = {}) {
        if (!runHome_)
            runHome_ = std::make_unique<TrunHome>(home->path());
        lf = runHome_->layoutFile;
        std::filesystem::remove(lf);
        running = std::make_unique<Program>(runHome_->run + "stderr.txt", true, args);
        return running->started() && waitFor(
                                         [&] {
                                             const Tlayout l = Tlayout::read(lf);
                                             return l.mp > 0 && l.boxes.count("view") &&
                                                    l.boxes.count("tool 21");
                                         },
                                         40s);
    }
    // The program's home folders.
    [[nodiscard]] std::string run() const { return runHome_ ? runHome_->run : home->path(); }
    [[nodiscard]] std::string maps() const { return run() + "Documents/Quorvane/My Maps/"; }
    // Waits until the layout shows the key; its rectangle.
    std::optional<TRect> await(const std::string& key) {
        if (std::optional<TRect> found = awaitBox(lf, key))
            return found;
        (void)x11::screenshot(x11::sharedServer().display(), "firstday_missing.png");
        ADD_FAILURE() << "not shown: " << key << "\n"
                      << plat::readWholeFile(lf).value_or("") << "\n"
                      << plat::readWholeFile(run() + "stderr.txt").value_or("");
        return std::nullopt;
    }
    bool clickKey(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    // A side-menu entry, then the entry of the menu it opens.
    bool menu(const std::string& entry, const std::string& sub) {
        const std::optional<TRect> r = await(entry);
        if (!r || !x11::xdotool({"mousemove", std::to_string((r->left + r->right) / 2),
                                 std::to_string((r->top + r->bottom) / 2)}))
            return false;
        std::this_thread::sleep_for(300ms);
        return x11::xdotool({"click", "1"}) && clickKey(sub);
    }
    bool section(int32_t code) {
        return openSideSection(lf, code, [&](const std::string& k) { return clickKey(k); });
    }
    // The text after "key=" in the layout, empty when the line is missing.
    [[nodiscard]] std::string text(const std::string& key) const {
        std::istringstream in(plat::readWholeFile(lf).value_or(""));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }
    bool awaitText(const std::string& key, const std::string& want) {
        if (waitFor([&] { return text(key) == want; }, 10s))
            return true;
        ADD_FAILURE() << key << " is \"" << text(key) << "\", not \"" << want << "\"\n"
                      << plat::readWholeFile(lf).value_or("");
        return false;
    }
    // Waits until the layout no longer shows the key.
    bool awaitGone(const std::string& key) {
        if (waitFor([&] { return Tlayout::read(lf).boxes.count(key) == 0; }, 10s))
            return true;
        ADD_FAILURE() << "still shown: " << key;
        return false;
    }
    static bool keys(const std::vector<std::string>& strokes) {
        std::vector<std::string> args{"key", "--delay", "60"};
        args.insert(args.end(), strokes.begin(), strokes.end());
        const bool ok = x11::xdotool(args);
        std::this_thread::sleep_for(300ms);
        return ok;
    }
    static bool type(const std::string& s) { return x11::xdotool({"type", "--delay", "30", s}); }
    static void shot(const std::string& name) {
        std::this_thread::sleep_for(500ms);
        (void)x11::screenshot(x11::sharedServer().display(), name);
    }
    // Waits for the file; false (with what the program said) when it did not come.
    bool awaitFile(const std::string& file) {
        if (waitFor([&] { return std::filesystem::exists(file); }, 10s))
            return true;
        ADD_FAILURE() << file << " was not written\n"
                      << plat::readWholeFile(lf).value_or("") << "\n"
                      << plat::readWholeFile(run() + "stderr.txt").value_or("");
        return false;
    }
    // Whether the map shows ink (anything but white) at the point.
    static bool inked(TPoint p) {
        const plat::gfx::Bitmap s = x11::screenshot(x11::sharedServer().display());
        return p.x < s.width() && p.y < s.height() && !isWhite(s.pixel(p.x, p.y));
    }
    // Closes the program with its close button, answering "Save project and exit" when it asks;
    // false when it did not end.
    bool closeProgram() {
        if (!clickKey("close"))
            return false;
        std::optional<int> status;
        (void)waitFor(
            [&] {
                status = running->waitExit(0ms);
                return status.has_value() || Tlayout::read(lf).boxes.count("exit projBut") > 0;
            },
            20s);
        if (!status && clickKey("exit projBut"))
            status = running->waitExit(20s);
        if (status == 0)
            return true;
        (void)x11::screenshot(x11::sharedServer().display(), "firstday_close.png");
        ADD_FAILURE() << "the program did not end\n" << plat::readWholeFile(lf).value_or("");
        return false;
    }

    std::unique_ptr<TrunHome> runHome_;
    std::unique_ptr<Program> running;
    std::string lf;
};

// The README's first map, each step as a person does it, one screenshot each under the build's
// test output ("readme_<n>_<step>.png").
TEST_F(FirstDayX11, TheReadmesFirstMapStepByStep) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome_ = std::make_unique<TrunHome>(home->path());
    std::filesystem::create_directories(maps());
    // The drawing added as a layer at step 6: two paths.
    {
        TgobArray paths;
        paths.add(2, Txyvalues{{-3000, 0}, {3000, 0}})->updateBounds();
        paths.add(2, Txyvalues{{0, -3000}, {0, 3000}})->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(paths, maps() + "paths.dra"));
    }
    ASSERT_TRUE(start()) << plat::readWholeFile(lf).value_or("");
    Tlayout layout = Tlayout::read(lf);
    const TRect view = layout.boxes.at("view");
    const TPoint mid{(view.left + view.right) / 2, (view.top + view.bottom) / 2};

    // 1. Draw: the polygon tool, a click on each corner, and the first corner again to close.
    // The first view's redraw may still come after the window shows: the tool is chosen again
    // until the palette shows it chosen.
    for (int attempt = 0; attempt < 3 && text("current tool") != "6"; ++attempt) {
        ASSERT_TRUE(clickKey("tool 6"));
        (void)waitFor([&] { return text("current tool") == "6"; }, 3s);
    }
    ASSERT_EQ(text("current tool"), "6");
    const TPoint corners[] = {{mid.x - 120, mid.y - 90},
                              {mid.x + 110, mid.y - 100},
                              {mid.x + 130, mid.y + 80},
                              {mid.x - 100, mid.y + 100},
                              {mid.x - 120, mid.y - 90}};
    for (const TPoint& c : corners)
        ASSERT_TRUE(clickAt(c));
    ASSERT_TRUE(await("editor caption"));
    shot("readme_1_draw.png");

    // 2. Label: the caption typed into the object editor shows on the map.
    ASSERT_TRUE(clickKey("editor caption"));
    ASSERT_TRUE(type("Home Field"));
    shot("readme_2_label.png");

    // 3. Style: the object editor's default style section, a style of the project's set (a new
    // project's set holds the global default of each kind).
    ASSERT_TRUE(clickKey("editor section 2"));
    ASSERT_TRUE(clickKey("editor style 1"));
    ASSERT_TRUE(awaitText("editor style chosen", "1"));
    shot("readme_3_style.png");
    ASSERT_TRUE(clickKey("editor finish"));
    ASSERT_TRUE(awaitGone("editor"));

    // 4. Save: Project, Save this project, Save project as; a name and Enter.
    ASSERT_TRUE(section(1));
    ASSERT_TRUE(menu("menu 1.3", "quick 301"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(type("first"));
    shot("readme_4_save.png");
    ASSERT_TRUE(keys({"Return"}));
    const std::string geo = maps() + "first.geo";
    ASSERT_TRUE(awaitFile(geo));
    ASSERT_TRUE(awaitText("status", geo));

    // 5. Reopen: the program closed and started again on the project.
    ASSERT_TRUE(closeProgram());
    ASSERT_TRUE(start({geo}));
    ASSERT_TRUE(awaitText("status", geo));
    ASSERT_TRUE(waitFor([&] { return inked(mid); }, 20s)) << "the polygon is not drawn";
    shot("readme_5_reopen.png");
    {
        TgobArray live;
        std::filesystem::copy_file(maps() + "first.livelayer", home->path() + "live.dra");
        ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
        ASSERT_EQ(live.getcount(), 1);
        EXPECT_EQ(live.getItem(0)->obType(), 6);
        EXPECT_EQ(live.getItem(0)->fcaption, "Home Field");
    }

    // 6. Add a layer: Passive layers, Add file or files as a layer, a drawing.
    ASSERT_TRUE(section(4));
    ASSERT_TRUE(menu("menu 4.1", "quick 101"));
    ASSERT_TRUE(clickKey("pick file paths.dra"));
    ASSERT_TRUE(clickKey("pick ok"));
    ASSERT_TRUE(await("row 0"));
    shot("readme_6_layer.png");

    // 7. Export: Live layer, Save the live layer as, as a shapefile kept apart from the map
    // ("Load saved file as a passive layer" off), checked by GDAL.
    ASSERT_TRUE(section(3));
    ASSERT_TRUE(menu("menu 3.2", "quick 101"));
    ASSERT_TRUE(menu("menu 3.2", "quick 2"));
    ASSERT_TRUE(clickKey("pick type 6"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(type("field"));
    ASSERT_TRUE(keys({"Return"}));
    std::string shp;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& e : std::filesystem::directory_iterator(maps()))
                if (e.path().extension() == ".shp" &&
                    e.path().stem().string().rfind("field", 0) == 0)
                    shp = e.path().string();
            return !shp.empty();
        },
        10s))
        << plat::readWholeFile(lf).value_or("");
    shot("readme_7_export.png");
    const std::string info = home->path() + "ogrinfo.txt";
    ASSERT_EQ(runProgram({"ogrinfo", "-al", "-so", shp}, info), 0) << slurp(info);
    EXPECT_NE(slurp(info).find("Geometry: Polygon"), std::string::npos) << slurp(info);
    EXPECT_NE(slurp(info).find("Feature Count: 1"), std::string::npos) << slurp(info);
    ASSERT_TRUE(closeProgram());
}

// A live layer of three 1 km squares side by side, captions A, B and C, saved as a project in the
// view it opens with. Their rings run clockwise, as the program keeps them: a ring the other way
// round is turned when first measured, which marks the project changed.
std::string squaresProject(const std::string& dir) {
    std::filesystem::create_directories(dir);
    Tproject p(nullptr, nullptr);
    const char* captions[] = {"A", "B", "C"};
    int k = 0;
    for (const double x : {9000.0, 11000.0, 13000.0}) {
        Tgob* g = p.live->fg->add(
            6, Txyvalues{{x, 12000}, {x, 13000}, {x + 1000, 13000}, {x + 1000, 12000}, {x, 12000}});
        g->fcaption = captions[k++];
        g->updateBounds();
    }
    EXPECT_TRUE(saveInView(p, dir + "p.geo"));
    return dir + "p.geo";
}

// Each key of the program's help in the real program, with the map before and after it; then
// the file picker's Esc and Enter, and the attribute table of a selection.
TEST_F(FirstDayX11, TheHelpsKeysThePickersKeysAndTheSelectionsAttributes) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome_ = std::make_unique<TrunHome>(home->path());
    const std::string geo = squaresProject(maps());
    ASSERT_TRUE(start({geo}));
    Tlayout layout;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(lf);
            return layout.status == geo && inked(layout.screen(9500, 12500));
        },
        40s))
        << plat::readWholeFile(lf).value_or("");
    const double mp0 = layout.mp;
    const TPoint overA = layout.screen(9500, 12500);

    // Plus and minus of the main keyboard: twice closer, then back.
    auto mp = [&] { return Tlayout::read(lf).mp; };
    auto awaitMp = [&](double want) {
        if (waitFor([&] { return std::abs(mp() - want) < want * 1e-6; }, 10s))
            return true;
        ADD_FAILURE() << "metres per pixel " << mp() << ", not " << want;
        return false;
    };
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(overA.x), std::to_string(overA.y)}));
    shot("keys_plus_before.png");
    ASSERT_TRUE(keys({"plus"}));
    EXPECT_TRUE(awaitMp(mp0 / 2));
    shot("keys_plus_after.png");
    ASSERT_TRUE(keys({"minus"}));
    EXPECT_TRUE(awaitMp(mp0));
    shot("keys_minus_after.png");

    // Shift+Home: ten times closer on the pointer; Home: back to the view before.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(keys({"shift+Home"}));
    EXPECT_TRUE(awaitMp(mp0 / 10));
    shot("keys_shift_home_after.png");
    ASSERT_TRUE(keys({"Home"}));
    EXPECT_TRUE(awaitMp(mp0));
    layout = Tlayout::read(lf);
    shot("keys_home_after.png");

    // Delete on a selection: the select tool boxes A and B, Delete takes them away.
    const TPoint a = layout.screen(9500, 12500);
    const TPoint b = layout.screen(11500, 12500);
    // C reaches past the view's right edge: its left part.
    const TPoint c = layout.screen(13100, 12500);
    ASSERT_TRUE(clickKey("tool 21"));
    auto boxAB = [&] {
        const TPoint from = layout.screen(8800, 13300);
        const TPoint to = layout.screen(12200, 11700);
        return x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}) &&
               x11::xdotool({"mousedown", "1"}) &&
               x11::xdotool({"mousemove", std::to_string((from.x + to.x) / 2),
                             std::to_string((from.y + to.y) / 2)}) &&
               x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}) &&
               x11::xdotool({"mouseup", "1"});
    };
    ASSERT_TRUE(boxAB());
    ASSERT_TRUE(awaitText("select objects", "2"));
    shot("keys_delete_before.png");
    ASSERT_TRUE(keys({"Delete"}));
    ASSERT_TRUE(awaitText("select objects", "0"));
    EXPECT_TRUE(waitFor([&] { return !inked(a) && !inked(b) && inked(c); }, 10s))
        << "A and B are still drawn";
    shot("keys_delete_after.png");

    // Ctrl+Z brings them back, Ctrl+Y takes them away again.
    ASSERT_TRUE(keys({"ctrl+z"}));
    EXPECT_TRUE(waitFor([&] { return inked(a) && inked(b); }, 10s)) << "undo";
    shot("keys_ctrl_z_after.png");
    ASSERT_TRUE(keys({"ctrl+y"}));
    EXPECT_TRUE(waitFor([&] { return !inked(a) && !inked(b) && inked(c); }, 10s)) << "redo";
    shot("keys_ctrl_y_after.png");
    ASSERT_TRUE(keys({"ctrl+z"}));
    ASSERT_TRUE(waitFor([&] { return inked(a) && inked(b); }, 10s));

    // The file picker: Esc closes it as Cancel does; Enter in its name field saves.
    ASSERT_TRUE(section(1));
    ASSERT_TRUE(menu("menu 1.3", "quick 301"));
    ASSERT_TRUE(await("pick name"));
    shot("picker_esc_before.png");
    ASSERT_TRUE(keys({"Escape"}));
    ASSERT_TRUE(awaitGone("pick ok"));
    shot("picker_esc_after.png");
    ASSERT_TRUE(menu("menu 1.3", "quick 301"));
    // The name field offers the project's name: Ctrl+A selects it for the new one.
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(keys({"ctrl+a"}));
    ASSERT_TRUE(type("keys"));
    shot("picker_enter_before.png");
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(awaitFile(maps() + "keys.geo"));
    ASSERT_TRUE(awaitGone("pick ok"));
    shot("picker_enter_after.png");

    // "edit attributes" on the boxed squares: their table; its close cross keeps the selection.
    ASSERT_TRUE(clickKey("tool 21"));
    ASSERT_TRUE(boxAB());
    ASSERT_TRUE(awaitText("select objects", "2"));
    for (int attempt = 0; attempt < 3 && !Tlayout::read(lf).boxes.count("menu select.12");
         ++attempt) {
        ASSERT_TRUE(clickKey("select section 3"));
        (void)waitFor([&] { return Tlayout::read(lf).boxes.count("menu select.12") > 0; }, 3s);
    }
    ASSERT_TRUE(clickKey("menu select.12"));
    ASSERT_TRUE(awaitText("attributes rows", "2"));
    // The objects' properties, caption and id among them.
    EXPECT_NE(text("attributes columns").find("default caption"), std::string::npos);
    EXPECT_NE(text("attributes columns").find("default id"), std::string::npos);
    shot("edit_attributes_open.png");
    ASSERT_TRUE(clickKey("attributes close"));
    ASSERT_TRUE(awaitGone("attributes panel"));
    // The map drawn again where the panel was, the selection as it was.
    EXPECT_TRUE(waitFor([&] { return inked(a) && inked(b); }, 10s));
    EXPECT_EQ(text("select objects"), "2") << "the selection stays";
    EXPECT_EQ(text("select object 1") + text("select object 2"), "AB");
    shot("edit_attributes_closed.png");
    EXPECT_TRUE(closeProgram());
}

} // namespace
} // namespace qv::test::x11_firstday_test

// The built program under Xvfb, as a person meets it on the first day. The first map of the
// README step by step (draw, label, style, save, reopen, add a layer, export), one screenshot a
// step in the build's test output. Then the keys the program's help promises (plus and minus of
// the main keyboard, Shift+Home and Home, Delete on a selection, Ctrl+Z and Ctrl+Y) with the map
// before and after each; Esc and Enter in the file picker; and "edit attributes" on a selection,
// whose table shows the selected objects and whose close cross leaves the selection as it was.
// Last, the map view exported as a georeferenced JPEG and as a PDF through the menus, the image
// size page and the picker.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

std::string squaresProject(const std::string& dir);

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
                                         x11::kWaitLimit);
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
        if (waitFor([&] { return text(key) == want; }, x11::kWaitLimit))
            return true;
        ADD_FAILURE() << key << " is \"" << text(key) << "\", not \"" << want << "\"\n"
                      << plat::readWholeFile(lf).value_or("");
        return false;
    }
    // Waits until the layout no longer shows the key.
    bool awaitGone(const std::string& key) {
        if (waitFor([&] { return Tlayout::read(lf).boxes.count(key) == 0; }, x11::kWaitLimit))
            return true;
        ADD_FAILURE() << "still shown: " << key;
        return false;
    }
    static bool keys(const std::vector<std::string>& strokes) {
        std::vector<std::string> args{"key", "--delay", "60"};
        args.insert(args.end(), strokes.begin(), strokes.end());
        return x11::xdotool(args);
    }
    static bool type(const std::string& s) { return x11::xdotool({"type", "--delay", "30", s}); }
    // The screen kept as `name` once the program has settled and its paint is over.
    void shot(const std::string& name) const {
        (void)settledScreenshot(x11::sharedServer().display(), run(), name);
    }
    // Waits for the file; false (with what the program said) when it did not come.
    bool awaitFile(const std::string& file) {
        if (waitFor([&] { return std::filesystem::exists(file); }, x11::kWaitLimit))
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
        (void)awaitWhileWorking(
            [&] {
                status = running->waitExit(0ms);
                return !running->started() || Tlayout::read(lf).boxes.count("exit projBut") > 0;
            },
            {running->pid()}, x11::kWaitLimit);
        if (!status && clickKey("exit projBut"))
            status = running->awaitExit();
        if (status == 0)
            return true;
        (void)x11::screenshot(x11::sharedServer().display(), "firstday_close.png");
        ADD_FAILURE() << "the program did not end\n" << plat::readWholeFile(lf).value_or("");
        return false;
    }

    // Starts the program on the squares project (squaresProject) in the test's "run/" home;
    // false when it did not start or never drew square A. `layout` is the layout then.
    bool startOnSquares(Tlayout& layout) {
        runHome_ = std::make_unique<TrunHome>(home->path());
        const std::string geo = squaresProject(maps());
        return start({geo}) && waitFor(
                                   [&] {
                                       layout = Tlayout::read(lf);
                                       return layout.status == geo &&
                                              inked(layout.screen(9500, 12200));
                                   },
                                   x11::kWaitLimit);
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
    // The first view, which puts back the project's tool, comes after the window shows: the tool
    // is chosen once the program has settled, and again until the palette shows it chosen.
    ASSERT_TRUE(awaitSettled(run(), lf, layout));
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
    ASSERT_TRUE(waitFor([&] { return inked(mid); }, x11::kWaitLimit)) << "the polygon is not drawn";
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
        x11::kWaitLimit))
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
    Tlayout layout;
    ASSERT_TRUE(startOnSquares(layout)) << plat::readWholeFile(lf).value_or("");
    const double mp0 = layout.mp;
    const TPoint overA = layout.screen(9500, 12500);

    // Plus and minus of the main keyboard: twice closer, then back.
    auto mp = [&] { return Tlayout::read(lf).mp; };
    auto awaitMp = [&](double want) {
        if (waitFor([&] { return std::abs(mp() - want) < want * 1e-6; }, x11::kWaitLimit))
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
    EXPECT_TRUE(waitFor([&] { return !inked(a) && !inked(b) && inked(c); }, x11::kWaitLimit))
        << "A and B are still drawn";
    shot("keys_delete_after.png");

    // Ctrl+Z brings them back, Ctrl+Y takes them away again.
    ASSERT_TRUE(keys({"ctrl+z"}));
    EXPECT_TRUE(waitFor([&] { return inked(a) && inked(b); }, x11::kWaitLimit)) << "undo";
    shot("keys_ctrl_z_after.png");
    ASSERT_TRUE(keys({"ctrl+y"}));
    EXPECT_TRUE(waitFor([&] { return !inked(a) && !inked(b) && inked(c); }, x11::kWaitLimit))
        << "redo";
    shot("keys_ctrl_y_after.png");
    ASSERT_TRUE(keys({"ctrl+z"}));
    ASSERT_TRUE(waitFor([&] { return inked(a) && inked(b); }, x11::kWaitLimit));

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
    EXPECT_TRUE(waitFor([&] { return inked(a) && inked(b); }, x11::kWaitLimit));
    EXPECT_EQ(text("select objects"), "2") << "the selection stays";
    EXPECT_EQ(text("select object 1") + text("select object 2"), "AB");
    shot("edit_attributes_closed.png");
    EXPECT_TRUE(closeProgram());
}

// The map view leaves the program as a new user takes it out: the project panel's save menu,
// "Save as a calibrated jpg file", the image size page with a width typed and OK, the picker with
// a name typed; gdalinfo reads the image and its world file, and the squares stand in the image
// where the world file puts their ground. Then "Save as a pdf file", read by pdfinfo.
TEST_F(FirstDayX11, TheViewLeavesAsAGeoreferencedJpegAndAPdf) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    Tlayout layout;
    ASSERT_TRUE(startOnSquares(layout)) << plat::readWholeFile(lf).value_or("");
    ASSERT_TRUE(awaitSettled(run(), lf, layout)) << plat::readWholeFile(lf).value_or("");
    const TRect view = layout.boxes.at("view");
    const plat::gfx::Bitmap screen = x11::screenshot(xvfb.display());

    // The image size page starts at the view's own width; 3000 typed over it.
    ASSERT_TRUE(section(1));
    ASSERT_TRUE(menu("menu 1.3", "quick 5"));
    ASSERT_TRUE(await("image size ok"));
    EXPECT_EQ(text("image size"),
              std::to_string(view.width()) + "," + std::to_string(view.height()));
    ASSERT_TRUE(clickKey("image size width"));
    ASSERT_TRUE(keys({"ctrl+a"}));
    ASSERT_TRUE(type("3000"));
    const int32_t height =
        static_cast<int32_t>(std::nearbyint(3000.0 * view.height() / view.width()));
    ASSERT_TRUE(awaitText("image size", "3000," + std::to_string(height)));
    shot("export_1_image_size.png");
    ASSERT_TRUE(clickKey("image size ok"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(keys({"ctrl+a"}));
    ASSERT_TRUE(type("view"));
    shot("export_2_picker.png");
    ASSERT_TRUE(keys({"Return"}));
    const std::string jpg = maps() + "view.jpg";
    ASSERT_TRUE(awaitFile(maps() + "view.jgw"));
    ASSERT_TRUE(awaitGone("pick ok"));
    ASSERT_TRUE(awaitSettled(run(), lf, layout));
    shot("export_3_saved.png");
    // A British grid project: the projection file beside the image.
    EXPECT_TRUE(std::filesystem::exists(maps() + "view.prj"));

    // The image covers the view's ground: its pixel size is the view's over 3000 / view width,
    // its top-left corner the view's.
    const std::string info = run() + "gdalinfo.txt";
    ASSERT_EQ(runProgram({"gdalinfo", jpg}, info), 0) << slurp(info);
    const std::string out = slurp(info);
    int32_t w = 0;
    int32_t h = 0;
    const std::size_t sizeAt = out.find("Size is ");
    ASSERT_NE(sizeAt, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + sizeAt, "Size is %d, %d", &w, &h), 2) << out;
    EXPECT_EQ(w, 3000);
    EXPECT_EQ(h, height);
    double ox = 0;
    double oy = 0;
    double px = 0;
    double py = 0;
    const std::size_t originAt = out.find("Origin = (");
    const std::size_t pixelAt = out.find("Pixel Size = (");
    ASSERT_NE(originAt, std::string::npos) << out;
    ASSERT_NE(pixelAt, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + originAt, "Origin = (%lf,%lf)", &ox, &oy), 2) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + pixelAt, "Pixel Size = (%lf,%lf)", &px, &py), 2) << out;
    const double mp = layout.mp * view.height() / height;
    EXPECT_NEAR(px, mp, mp * 1e-6);
    EXPECT_NEAR(py, -mp, mp * 1e-6);
    // GDAL places the image over the view's extent.
    EXPECT_NEAR(ox, layout.cx - 3000 / 2.0 * mp, mp * 1e-3);
    EXPECT_NEAR(oy, layout.cy + height / 2.0 * mp, mp * 1e-3);
    // The image shows what the screen showed at the same ground points (JPEG within 16 of each
    // channel): inside squares A and B and in the gap between them; A's left outline, dark on
    // the screen, within a pixel of where the world file puts it.
    plat::gfx::Bitmap image;
    ASSERT_TRUE(plat::gfx::decodeImage(slurp(jpg), image));
    const auto imageAt = [&](double x, double y) {
        return image.pixel(static_cast<int32_t>(std::floor((x - ox) / px)),
                           static_cast<int32_t>(std::floor((y - oy) / py)));
    };
    const auto screenAt = [&](double x, double y) {
        const TPoint p = layout.screen(x, y);
        return screen.pixel(p.x, p.y);
    };
    ASSERT_GT(channelDiff(screenAt(9500, 12200), screenAt(10500, 12200)), 16)
        << "the squares' fill stands out from the paper";
    for (const double x : {9500.0, 10500.0, 11500.0})
        EXPECT_LE(channelDiff(imageAt(x, 12200), screenAt(x, 12200)), 16) << "ground x " << x;
    int darkest = 255;
    for (const double dx : {-mp, 0.0, mp})
        darkest = std::min(darkest, channelDiff(imageAt(9000 + dx, 12200), 0));
    EXPECT_LE(darkest, 96) << "A's left outline";

    // The PDF of the same view: 297 mm wide, in the image's proportions.
    ASSERT_TRUE(menu("menu 1.3", "quick 33"));
    ASSERT_TRUE(clickKey("image size ok"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(keys({"ctrl+a"}));
    ASSERT_TRUE(type("view"));
    ASSERT_TRUE(keys({"Return"}));
    const std::string pdf = maps() + "view.pdf";
    ASSERT_TRUE(awaitFile(pdf));
    ASSERT_TRUE(awaitGone("pick ok"));
    ASSERT_TRUE(awaitSettled(run(), lf, layout));
    shot("export_4_pdf.png");
    const std::string pdfInfo = run() + "pdfinfo.txt";
    ASSERT_EQ(runProgram({"pdfinfo", pdf}, pdfInfo), 0) << slurp(pdfInfo);
    const std::string pages = slurp(pdfInfo);
    const std::size_t pageAt = pages.find("Page size:");
    ASSERT_NE(pageAt, std::string::npos) << pages;
    double pw = 0;
    double ph = 0;
    ASSERT_EQ(std::sscanf(pages.c_str() + pageAt, "Page size: %lf x %lf", &pw, &ph), 2) << pages;
    EXPECT_NEAR(pw, 297 / 25.4 * 72, 1);
    EXPECT_NEAR(ph, 297 / 25.4 * 72 * view.height() / view.width(), 1);
    EXPECT_TRUE(closeProgram());
}

} // namespace
} // namespace qv::test::x11_firstday_test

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

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_selection_test {
namespace {

class SelectionX11 : public MainWindowFixture {
protected:
    void TearDown() override {
        running.reset();
        runHome_.reset();
        MainWindowFixture::TearDown();
    }
    // Waits until the layout shows the key; its rectangle.
    std::optional<TRect> await(const std::string& layoutFile, const std::string& key) {
        if (std::optional<TRect> found = awaitBox(layoutFile, key))
            return found;
        ADD_FAILURE() << "not shown: " << key << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return std::nullopt;
    }
    // Drags the select tool's box from left of square A to the map's x `toX` (12200 takes in A and
    // B, 14200 all three squares of the live layer).
    static bool boxSquares(const Tlayout& layout, double toX = 12200) {
        const TPoint from = layout.screen(8800, 13300);
        const TPoint to = layout.screen(toX, 11700);
        const TPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
        return x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}) &&
               x11::xdotool({"mousedown", "1"}) &&
               x11::xdotool({"mousemove", std::to_string(mid.x), std::to_string(mid.y)}) &&
               x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}) &&
               x11::xdotool({"mouseup", "1"});
    }
    // The text after "key=" in the layout, empty when the line is missing.
    static std::string text(const std::string& layoutFile, const std::string& key) {
        std::istringstream in(plat::readWholeFile(layoutFile).value_or(""));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }
    // Waits until the layout's line for the key reads the text.
    bool awaitText(const std::string& layoutFile, const std::string& key, const std::string& want) {
        if (waitFor([&] { return text(layoutFile, key) == want; }, x11::kWaitLimit))
            return true;
        ADD_FAILURE() << key << " is \"" << text(layoutFile, key) << "\", not \"" << want << "\"\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    // The captions of the selection panel's objects, joined by "|" in selection order.
    static std::string selected(const std::string& layoutFile) {
        std::string all;
        const int n = std::atoi(text(layoutFile, "select objects").c_str());
        for (int i = 1; i <= n; ++i)
            all += (i > 1 ? "|" : "") + text(layoutFile, "select object " + std::to_string(i));
        return all;
    }
    // Waits until the live layer of the project the program opened is drawn, with the layout's
    // `keys` shown, and the program has settled; its layout.
    static bool awaitDrawn(const TrunHome& runHome, Tlayout& layout,
                           std::initializer_list<const char*> keys = {"tool 21"}) {
        const std::string& layoutFile = runHome.layoutFile;
        const bool ready = waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                if (layout.mp <= 0 || !layout.boxes.count("view") || layout.status == "New project")
                    return false;
                for (const char* key : keys)
                    if (!layout.boxes.count(key))
                        return false;
                const TPoint corner = layout.screen(9100, 12900);
                const plat::gfx::Bitmap shot = x11::screenshot(x11::sharedServer().display());
                return corner.x < shot.width() && corner.y < shot.height() &&
                       !isWhite(shot.pixel(corner.x, corner.y));
            },
            x11::kWaitLimit);
        return ready && awaitSettled(runHome.run, layoutFile, layout);
    }
    // Starts the program on squaresProject() and waits until its live layer is drawn; false
    // when it was not. The project's folder is `squares`, the program's layout file `lf`.
    bool startOnSquares(Tlayout& layout, bool withOwners = false) {
        squares = squaresProject(withOwners);
        runHome_ = std::make_unique<TrunHome>(home->path());
        lf = runHome_->layoutFile;
        running = std::make_unique<Program>(runHome_->run + "stderr.txt", true,
                                            std::vector<std::string>{squares + "p.geo"});
        return running->started() && awaitDrawn(*runHome_, layout);
    }
    // The pointer onto the point and a little further, as a hand moving over the map.
    static void hoverAt(TPoint over) {
        (void)x11::xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y)});
        std::this_thread::sleep_for(100ms);
        (void)x11::xdotool({"mousemove", std::to_string(over.x + 3), std::to_string(over.y + 2)});
        std::this_thread::sleep_for(200ms);
    }
    // The select tool, chosen on the palette; true once the program has taken it and settled, so
    // that a box dragged next is the tool's. The selection panel opens for a pick only once more
    // than a second has passed since the project loaded: a project that draws quickly is otherwise
    // still inside that second when the box is dragged.
    bool chooseSelectTool(Tlayout& layout) {
        const bool chosen = clickAt(layout.centreOf("tool 21")) &&
                            waitFor([&] { return Tlayout::read(lf).values["current tool"] == 21; },
                                    x11::kWaitLimit) &&
                            awaitSettled(runHome_->run, lf, layout);
        std::this_thread::sleep_for(1100ms);
        return chosen;
    }
    bool clickKey(const std::string& layoutFile, const std::string& key) {
        const std::optional<TRect> r = await(layoutFile, key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    // A live layer of three 1 km squares side by side, captions A, B and C, saved as a project.
    // With owners, the squares also have the ids 101 to 103 and an "owner" attribute (kOwners),
    // and the view takes in all three.
    std::string squaresProject(bool withOwners = false) {
        const std::string dir = home->path() + "maps/";
        std::filesystem::create_directories(dir);
        Tproject p(nullptr, nullptr);
        if (withOwners) {
            EXPECT_EQ(p.live->fg->addColumn("owner", "", 1), 0);
        }
        const char* captions[] = {"A", "B", "C"};
        int k = 0;
        for (const double x : {9000.0, 11000.0, 13000.0}) {
            Tgob* g = p.live->fg->add(
                6, Txyvalues{
                       {x, 12000}, {x + 1000, 12000}, {x + 1000, 13000}, {x, 13000}, {x, 12000}});
            if (withOwners) {
                g->fid = std::to_string(101 + k);
                g->setcol(0, kOwners[k]);
            }
            g->fcaption = captions[k++];
            g->updateBounds();
        }
        EXPECT_TRUE(withOwners ? saveInView(p, dir + "p.geo", 11500, 12500, 30000)
                               : saveInView(p, dir + "p.geo"));
        return dir;
    }
    // The live layer of the project as the drawing reader reads it.
    bool readLive(TgobArray& live, const std::string& copyName) const {
        const std::string copy = home->path() + copyName;
        std::filesystem::copy_file(squares + "p.livelayer", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return r_Dra::ReadDra(live, copy);
    }
    // F1 saves the project; true once the project file was written again and the program has
    // finished the save. No text box may have the keyboard (function keys are its own then).
    bool saveWithF1() {
        const auto geoTime = std::filesystem::last_write_time(squares + "p.geo");
        if (!programCaughtUp(runHome_->run) || !x11::xdotool({"key", "F1"}))
            return false;
        if (!waitFor([&] { return std::filesystem::last_write_time(squares + "p.geo") != geoTime; },
                     x11::kWaitLimit)) {
            ADD_FAILURE() << "F1 did not save the project";
            return false;
        }
        return programCaughtUp(runHome_->run);
    }

    static constexpr const char* kOwners[] = {"Ash", "Birch", "Cedar"};

    std::unique_ptr<TrunHome> runHome_;
    std::unique_ptr<Program> running;
    std::string squares;
    std::string lf;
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
    if (!awaitDrawn(runHome, layout, {"tool 21", "side 1"})) {
        (void)x11::screenshot(xvfb.display(), "quorvane_selection_not_ready.png");
        FAIL() << "the live layer was not seen drawn\n"
               << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
               << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    }
    const TRect side = layout.boxes.at("side 1");
    ASSERT_TRUE(clickAt(layout.centreOf("tool 21")));
    // As chooseSelectTool: the tool taken, the program settled and the project's first second
    // over before the box is dragged.
    ASSERT_TRUE(
        waitFor([&] { return Tlayout::read(runHome.layoutFile).values["current tool"] == 21; },
                x11::kWaitLimit));
    ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, layout));
    std::this_thread::sleep_for(1100ms);

    // A box over the first two squares: the grey record strip of two records shows, the shown
    // record's button light red.
    ASSERT_TRUE(boxSquares(layout));
    const TRect panelTop{side.left, side.top, side.left + 280, side.top + 120};
    int red = 0;
    int grey = 0;
    const bool selected = waitFor(
        [&] {
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            red = count(shot, panelTop, [](int32_t c) {
                return plat::gfx::getR(c) > 240 && plat::gfx::getG(c) > 100 &&
                       plat::gfx::getG(c) < 160 && plat::gfx::getB(c) > 100 &&
                       plat::gfx::getB(c) < 160;
            });
            grey = count(shot, panelTop, [](int32_t c) { return c == 0xC0C0C0; });
            // The strip, and on it the first record's button in the selection's light red.
            return grey > 1000 && red > 100;
        },
        x11::kWaitLimit);
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_panel.png");
    EXPECT_TRUE(selected) << "record button pixels " << red << ", strip pixels " << grey;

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
            hoverAt(over);
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            blue = count(shot, body, lightBlue);
            return blue < 50 && count(shot, body, [](int32_t c) { return !isWhite(c); }) > 500;
        },
        x11::kWaitLimit);
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_hover.png");
    EXPECT_TRUE(hovering) << "light blue pixels " << blue;

    layout = Tlayout::read(runHome.layoutFile);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)program.awaitExit(10s);
}

TEST_F(SelectionX11, TheSelectionIsShiftedThroughTheActionsAndItsAttributesExportedToCsv) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    Tlayout layout;
    ASSERT_TRUE(startOnSquares(layout)) << plat::readWholeFile(lf).value_or("");
    ASSERT_TRUE(chooseSelectTool(layout));

    // The select tool boxes the first two squares.
    ASSERT_TRUE(boxSquares(layout));

    // Actions, "transform", "shift coordinates": 100 east.
    // The pick opens the selected objects' section first; then the Actions section opens.
    // A click on the caption toggles the section: one the program has not taken yet is waited
    // for at length before the caption is clicked again.
    ASSERT_TRUE(awaitSettled(runHome_->run, lf, layout));
    auto actionsShown = [&] { return Tlayout::read(lf).boxes.count("menu select.8") > 0; };
    for (int attempt = 0; attempt < 2 && !actionsShown(); ++attempt) {
        ASSERT_TRUE(clickKey(lf, "select section 3"));
        if (waitFor(actionsShown, x11::kWaitLimit))
            break;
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
    EXPECT_TRUE(programCaughtUp(runHome_->run));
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
        x11::kWaitLimit);
    if (!exported)
        (void)x11::screenshot(xvfb.display(), "quorvane_actions_not_exported.png");
    ASSERT_TRUE(exported) << plat::readWholeFile(lf).value_or("") << "\n"
                          << plat::readWholeFile(runHome_->run + "stderr.txt").value_or("");
    // The done badge holds the program after the export.
    EXPECT_TRUE(programCaughtUp(runHome_->run));
    (void)x11::screenshot(xvfb.display(), "quorvane_actions_exported.png");

    // F1 saves the project with its live layer, then the program closes. Function keys do
    // nothing while a text box has the focus: the closed pop-out and picker leave the focus with
    // the window, not in the first text box (the tool's range box), so F1 works at once.
    layout = Tlayout::read(lf);
    const auto geoTime = std::filesystem::last_write_time(squares + "p.geo");
    auto saved = [&] { return std::filesystem::last_write_time(squares + "p.geo") != geoTime; };
    ASSERT_TRUE(programCaughtUp(runHome_->run));
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    const bool wasSaved = waitFor(saved, x11::kWaitLimit);
    EXPECT_TRUE(wasSaved) << "F1 did not save the project";
    ASSERT_TRUE(programCaughtUp(runHome_->run));
    layout = Tlayout::read(lf);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)running->awaitExit(10s);

    // The two selected squares moved 100 m east, the third did not.
    TgobArray live;
    std::filesystem::copy_file(squares + "p.livelayer", home->path() + "live.dra");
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

// The select tool boxes squares A and B of three; in the Criteria section a caption criterion is
// added and "A" typed into its value: the refresh keeps A alone, of the sub-set of two. Invert
// then keeps every square outside that result: B, which fails the criterion, and C, which was
// never boxed. The count lines and the selection itself follow each step. A click on empty
// ground empties the selection, and the pointer over a square shows it in the hover panel.
TEST_F(SelectionX11, ACriterionNarrowsTheBoxedSquaresAndInvertKeepsTheRest) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    Tlayout layout;
    ASSERT_TRUE(startOnSquares(layout)) << plat::readWholeFile(lf).value_or("");
    // Which squares the map shows with the select tool's red outline, "1" or "0" for A, B and C:
    // the pixels just left of each square's left edge, halfway up.
    auto outlines = [&] {
        const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
        std::string s;
        for (const double left : {9000.0, 11000.0, 13000.0}) {
            const TPoint edge = layout.screen(left, 12500);
            const TRect strip{edge.x - 8, edge.y - 30, edge.x, edge.y + 30};
            const int red = count(shot, strip, [](int32_t c) {
                return plat::gfx::getR(c) > 240 && plat::gfx::getG(c) < 130 &&
                       plat::gfx::getB(c) < 130;
            });
            s += red > 40 ? "1" : "0";
        }
        return s;
    };
    auto awaitOutlines = [&](const std::string& want) {
        std::string seen;
        if (waitFor(
                [&] {
                    seen = outlines();
                    return seen == want;
                },
                x11::kWaitLimit))
            return true;
        ADD_FAILURE() << "outlined squares " << seen << ", not " << want;
        return false;
    };
    ASSERT_TRUE(chooseSelectTool(layout));
    ASSERT_TRUE(boxSquares(layout));
    ASSERT_TRUE(awaitText(lf, "select objects", "2"));
    EXPECT_EQ(selected(lf), "A|B");

    // The Criteria section, then "add criterion": a row on the style number, no refresh yet.
    ASSERT_TRUE(clickKey(lf, "select section 2"));
    ASSERT_TRUE(awaitText(lf, "select open", "2"));
    ASSERT_TRUE(clickKey(lf, "menu criteria.3"));
    ASSERT_TRUE(awaitText(lf, "select row 1 column", "-2"));
    EXPECT_EQ(text(lf, "select count 1"), "2 manually selected objects from a total of 3");
    EXPECT_TRUE(awaitOutlines("110"));

    // The caption from the attribute list, "equals", and "A" typed with Return; the selection
    // waits for "refresh map".
    ASSERT_TRUE(clickKey(lf, "select row 1 attribute"));
    ASSERT_TRUE(clickKey(lf, "select list -10"));
    ASSERT_TRUE(awaitText(lf, "select row 1 column", "-10"));
    EXPECT_EQ(text(lf, "select row 1 operator code"), "4");
    ASSERT_TRUE(clickKey(lf, "select row 1 value"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "20", "A"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(awaitText(lf, "select row 1 value text", "A"));
    ASSERT_TRUE(awaitText(lf, "select refresh enabled", "1"));
    EXPECT_EQ(selected(lf), "A|B");

    ASSERT_TRUE(clickKey(lf, "select refresh"));
    ASSERT_TRUE(awaitText(lf, "select count 2", "1 objects selected from the sub-set of 2"));
    EXPECT_EQ(text(lf, "select count 1"), "2 manually selected objects from a total of 3");
    EXPECT_EQ(selected(lf), "A");
    EXPECT_EQ(text(lf, "select refresh enabled"), "0");
    EXPECT_TRUE(awaitOutlines("100"));
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_criterion.png");

    // Invert: B fails the criterion, C was never boxed.
    ASSERT_TRUE(clickKey(lf, "select invert"));
    ASSERT_TRUE(awaitText(lf, "select count 2", "2 objects selected from a total of 3"));
    EXPECT_EQ(text(lf, "select invert checked"), "1");
    EXPECT_EQ(text(lf, "select count 1"), "2 manually selected objects from a total of 3");
    EXPECT_EQ(selected(lf), "B|C");
    EXPECT_TRUE(awaitOutlines("011"));
    (void)x11::screenshot(xvfb.display(), "quorvane_selection_inverted.png");

    // The row's "Clear": invert alone keeps what lies outside the boxed squares, and the first
    // line counts those.
    ASSERT_TRUE(clickKey(lf, "select row 1 clear"));
    ASSERT_TRUE(awaitText(lf, "select count 1", "1 manually selected objects from a total of 3"));
    EXPECT_EQ(text(lf, "select count 2"), "");
    EXPECT_EQ(selected(lf), "C");
    EXPECT_TRUE(awaitOutlines("001"));

    // A click on empty ground empties the selection; the pointer over square A then shows it in
    // the hover panel.
    ASSERT_TRUE(clickAt(layout.screen(15500, 14500)));
    ASSERT_TRUE(awaitText(lf, "select objects", "0"));
    EXPECT_TRUE(awaitOutlines("000"));
    const TPoint over = layout.screen(9500, 12500);
    const bool hovering = waitFor(
        [&] {
            hoverAt(over);
            return text(lf, "select hover") == "1";
        },
        x11::kWaitLimit);
    (void)settledScreenshot(xvfb.display(), runHome_->run, "quorvane_selection_criteria_hover.png");
    EXPECT_TRUE(hovering) << plat::readWholeFile(lf).value_or("");

    layout = Tlayout::read(lf);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)running->awaitExit(10s);
}

// The select tool boxes all three squares; the Selected objects page shows the first, and "All"
// shows the three at once with "Various" where they differ. A caption typed into the caption row
// is written to all three; record 2 then shows its own id and owner under the new caption. The
// project saved with F1 holds the three captions in its live layer. Then the edit tool puts
// square C into edit mode, and an owner typed into the object editor's attributes is saved for C
// alone.
TEST_F(SelectionX11, TheDataPageShowsVariousAndWritesOneCaptionToAllThree) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    Tlayout layout;
    ASSERT_TRUE(startOnSquares(layout, true)) << plat::readWholeFile(lf).value_or("");
    ASSERT_TRUE(chooseSelectTool(layout));
    ASSERT_TRUE(layout.boxes.at("view").contains(layout.screen(14200, 11700)))
        << "square C is not in view";
    ASSERT_TRUE(boxSquares(layout, 14200));
    ASSERT_TRUE(awaitText(lf, "select objects", "3"));
    ASSERT_TRUE(awaitText(lf, "select record", "1 of 3"));
    EXPECT_EQ(text(lf, "select field caption"), "A");
    EXPECT_EQ(text(lf, "select field owner"), "Ash");

    // "All": the three at once, "Various" where they differ.
    ASSERT_TRUE(clickKey(lf, "select all"));
    ASSERT_TRUE(awaitText(lf, "select record", "All 3"));
    for (const char* row : {"caption", "id", "owner"})
        EXPECT_TRUE(awaitText(lf, std::string("select field ") + row, "Various")) << row;
    EXPECT_EQ(text(lf, "select field hectares"), "100.00") << "the same area is no Various";
    (void)settledScreenshot(xvfb.display(), runHome_->run, "quorvane_data_page_various.png");

    // A caption typed into the caption row's editor, closed with its cross: all three take it.
    ASSERT_TRUE(clickKey(lf, "select value caption"));
    ASSERT_TRUE(awaitText(lf, "select entry editing", "caption"));
    ASSERT_TRUE(awaitText(lf, "select entry focused", "1"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "Meadow"}));
    (void)settledScreenshot(xvfb.display(), runHome_->run, "quorvane_data_page_typed.png");
    ASSERT_TRUE(clickKey(lf, "select entry close"));
    ASSERT_TRUE(awaitText(lf, "select field caption", "Meadow"));
    EXPECT_TRUE(awaitText(lf, "select entry editing", ""));
    EXPECT_EQ(selected(lf), "Meadow|Meadow|Meadow");
    EXPECT_EQ(text(lf, "select field owner"), "Various") << "only the caption was written";

    // Record 2: its own id and owner, and the caption written to all.
    ASSERT_TRUE(clickKey(lf, "select record 2"));
    ASSERT_TRUE(awaitText(lf, "select record", "2 of 3"));
    EXPECT_EQ(text(lf, "select field caption"), "Meadow");
    EXPECT_EQ(text(lf, "select field id"), "102");
    EXPECT_EQ(text(lf, "select field owner"), "Birch");
    (void)settledScreenshot(xvfb.display(), runHome_->run, "quorvane_data_page_record_2.png");

    // Saved with F1, the live layer read back: the three squares with the one caption, their own
    // ids and the owners given.
    auto savedAs = [&](const std::string& copyName, const std::vector<std::string>& owners) {
        ASSERT_TRUE(saveWithF1());
        TgobArray live;
        ASSERT_TRUE(readLive(live, copyName));
        ASSERT_EQ(live.getcount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(live.getItem(i)->fcaption, "Meadow");
            EXPECT_EQ(live.getItem(i)->fid, std::to_string(101 + i));
            EXPECT_EQ(live.getItem(i)->getcol(0), owners[static_cast<std::size_t>(i)]);
        }
    };
    savedAs("captions.dra", {kOwners[0], kOwners[1], kOwners[2]});
    if (HasFatalFailure())
        return;

    // The edit tool and a click inside square C, clear of its outline (a drag there moves or
    // inserts vertices) and of its caption in the middle (a click there edits the caption): the
    // object editor shows C in edit mode, and its attributes section takes a new owner for C
    // alone.
    layout = Tlayout::read(lf);
    ASSERT_TRUE(clickKey(lf, "tool 12"));
    ASSERT_TRUE(awaitText(lf, "current tool", "12"));
    ASSERT_TRUE(clickAt(layout.screen(13250, 12250)));
    const bool editorShown =
        waitFor([&] { return Tlayout::read(lf).boxes.count("editor") > 0; }, x11::kWaitLimit);
    (void)settledScreenshot(xvfb.display(), runHome_->run, "quorvane_edit_mode.png");
    ASSERT_TRUE(editorShown) << programOutput(*runHome_);
    ASSERT_TRUE(clickKey(lf, "editor section 3"));
    ASSERT_TRUE(awaitText(lf, "editor open", "3"));
    ASSERT_TRUE(awaitText(lf, "editor field caption", "Meadow"));
    EXPECT_EQ(text(lf, "editor field owner"), "Cedar");
    ASSERT_TRUE(clickKey(lf, "editor value owner"));
    ASSERT_TRUE(awaitText(lf, "editor entry editing", "owner"));
    ASSERT_TRUE(awaitText(lf, "editor entry focused", "1"));
    ASSERT_TRUE(x11::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "Hazel"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(awaitText(lf, "editor field owner", "Hazel"));
    (void)settledScreenshot(xvfb.display(), runHome_->run, "quorvane_edit_attribute.png");
    ASSERT_TRUE(clickKey(lf, "editor finish"));
    ASSERT_TRUE(
        waitFor([&] { return Tlayout::read(lf).boxes.count("editor") == 0; }, x11::kWaitLimit));

    // Saved again: C alone has the new owner.
    savedAs("owner.dra", {kOwners[0], kOwners[1], "Hazel"});
    if (HasFatalFailure())
        return;

    layout = Tlayout::read(lf);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)running->awaitExit();
}

} // namespace
} // namespace qv::test::x11_selection_test

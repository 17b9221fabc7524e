#pragma once

// The built program under Xvfb with a vector layer of a grid of polygons added from the layers
// panel through the picker: the polygons are drawn where they lie, and stay drawn as the wheel
// zooms in on one of them and out again; clicked with the select tool, a polygon shows the
// values the file holds for it. The file kinds differ only in how the grid is written and
// chosen.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test {

class GridLayerX11 : public MainWindowFixture {
protected:
    // The grid: columns of 10 m and rows of 20 m from (10200, 11500), each cell a polygon of 8
    // by 16 m, so that 2 m and 4 m gaps part them.
    static constexpr double kLeft = 10200, kBottom = 11500, kPitchX = 10, kPitchY = 20;
    // How one kind of file is added: the grid's size, the add menu's entry, the file's name,
    // what a cell's id is over its row-major number, the screenshots' prefix, and the layer's
    // name in the query layer list.
    struct Scenario {
        int32_t columns = 0;
        int32_t rows = 0;
        std::string menuEntry;
        std::string file;
        int32_t firstId = 0;
        std::string shots;
        std::string layerName;
    };
    // The grid's cells, each with its NAME "cell <row>,<column>".
    static void grid(TgobArray& g, int32_t columns, int32_t rows) {
        g.addColumn("NAME", "", 1);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                const double x = kLeft + c * kPitchX, y = kBottom + r * kPitchY;
                Tgob* cell =
                    g.add(6, Txyvalues{{x, y}, {x, y + 16}, {x + 8, y + 16}, {x + 8, y}, {x, y}});
                cell->setRawValue(0, "cell " + std::to_string(r) + "," + std::to_string(c));
            }
    }
    // Starts the program on a project of a square in the live layer (1 km from (9000, 12000),
    // west of the grid, unless given), the view at the scale and centre given (1:25000 on
    // (10000, 12500) unless given); returns once the square is seen drawn, with `layout` read
    // then.
    void startOnSquare(double cx = 10000, double cy = 12500, double scale = 25000, double sx = 9000,
                       double sy = 12000, double side = 1000) {
        std::filesystem::create_directories(maps());
        {
            Tproject p(nullptr, nullptr);
            p.live->fg
                ->add(6, Txyvalues{{sx, sy},
                                   {sx + side, sy},
                                   {sx + side, sy + side},
                                   {sx, sy + side},
                                   {sx, sy}})
                ->updateBounds();
            ASSERT_TRUE(saveInView(p, maps() + "p.geo", cx, cy, scale));
        }
        runHome = std::make_unique<TrunHome>(home->path());
        xvfb = &x11::sharedServer();
        ASSERT_TRUE(xvfb->running());
        program = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{maps() + "p.geo"});
        ASSERT_TRUE(program->started());
        const std::optional<Tlayout> shown = awaitShown(runHome->layoutFile, {"side 1", "side 4"},
                                                        sx + side / 10, sy + side * 9 / 10);
        ASSERT_TRUE(shown) << dump();
        layout = *shown;
    }
    // Opens the side section's first menu, chooses the entry and picks the file of maps().
    bool pickFromMenu(int32_t section, const std::string& entry, const std::string& file) {
        return openSideSection(
                   runHome->layoutFile, section,
                   [this](const std::string& key) { return clickKey(key); }, runHome->run) &&
               clickKey("menu " + std::to_string(section) + ".1") && clickKey(entry) &&
               clickKey("pick file " + file) && clickKey("pick ok");
    }
    // The picker closes once the layer is read; until then it covers the map.
    bool awaitPickerGone() {
        return waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                return layout.boxes.count("row 0") && !layout.boxes.count("pick ok");
            },
            x11::kWaitLimit);
    }
    // Writes the grid's file into maps() with `write`, then runs the scenario.
    void addDrawZoomAndClick(const Scenario& s,
                             const std::function<bool(TgobArray&, const std::string&)>& write);
    std::string maps() const { return home->path() + "run/Documents/Quorvane/My Maps/"; }
    std::string dump() const { return programOutput(*runHome); }
    // The text after "key=" in the program's layout, empty when the line is missing.
    std::string text(const std::string& key) const {
        std::istringstream in(plat::readWholeFile(runHome->layoutFile).value_or(""));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(key + "="))
                return line.substr(key.size() + 1);
        return {};
    }
    std::optional<TRect> await(const std::string& key) {
        std::optional<TRect> found = awaitBox(runHome->layoutFile, key);
        layout = Tlayout::read(runHome->layoutFile);
        if (!found)
            ADD_FAILURE() << "not shown: " << key << "\n" << dump();
        return found;
    }
    bool clickKey(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    // Pixels of the map box (x1, y1)-(x2, y2) inside the view, and how many are not white.
    std::pair<int, int> ink(const plat::gfx::Bitmap& s, double x1, double y1, double x2,
                            double y2) const {
        const TRect view = layout.boxes.at("view");
        const TPoint a = layout.screen(x1, y2);
        const TPoint b = layout.screen(x2, y1);
        int pixels = 0, inked = 0;
        for (int32_t y = std::max(a.y, view.top); y < std::min(b.y, view.bottom); ++y)
            for (int32_t x = std::max(a.x, view.left); x < std::min(b.x, view.right); ++x) {
                ++pixels;
                inked += isWhite(s.pixel(x, y)) ? 0 : 1;
            }
        return {pixels, inked};
    }
    // Waits until a tenth of the map box (x1, y1)-(x2, y2) or more is inked, reading the layout
    // afresh each time; fails the test with the count and the program's output when it never is.
    void awaitInked(double x1, double y1, double x2, double y2) {
        std::pair<int, int> drawn;
        ASSERT_TRUE(waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                drawn = ink(x11::screenshot(xvfb->display()), x1, y1, x2, y2);
                return drawn.first > 0 && drawn.second > drawn.first / 10;
            },
            x11::kWaitLimit))
            << "the cells were not drawn: " << drawn.second << " of " << drawn.first << "\n"
            << dump();
    }
    // One wheel notch at the map point; true once the scale changed.
    bool wheel(double x, double y, int button) {
        const double before = layout.mp;
        const TPoint at = layout.screen(x, y);
        if (!x11::xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}))
            return false;
        std::this_thread::sleep_for(100ms);
        if (!x11::xdotool({"click", std::to_string(button)}))
            return false;
        const bool changed = waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                return layout.mp != before;
            },
            x11::kWaitLimit);
        // The layout once the redraw of the new scale and what it left to fire are over.
        return awaitSettled(runHome->run, runHome->layoutFile, layout) && changed;
    }
    void TearDown() override {
        closeProgram(program, runHome);
        MainWindowFixture::TearDown();
    }

    x11::Xvfb* xvfb = nullptr;
    std::unique_ptr<TrunHome> runHome;
    std::unique_ptr<Program> program;
    Tlayout layout;
};

inline void GridLayerX11::addDrawZoomAndClick(
    const Scenario& scenario, const std::function<bool(TgobArray&, const std::string&)>& write) {
    const int32_t kColumns = scenario.columns, kRows = scenario.rows;
    std::filesystem::create_directories(maps());
    {
        TgobArray cells;
        grid(cells, kColumns, kRows);
        ASSERT_TRUE(write(cells, maps() + scenario.file));
    }
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());
    const Tlayout shown = layout;
    const double right = kLeft + kColumns * kPitchX, top = kBottom + kRows * kPitchY;
    ASSERT_EQ(ink(x11::screenshot(xvfb->display()), kLeft, kBottom, right, top).second, 0);

    // The layer from the layers panel's menu and the picker.
    ASSERT_TRUE(pickFromMenu(4, scenario.menuEntry, scenario.file));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    std::pair<int, int> drawn;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            const plat::gfx::Bitmap s = x11::screenshot(xvfb->display());
            drawn = ink(s, kLeft, kBottom, right, top);
            // Where the picker stood the map is empty: a strip across it north of the grid is
            // white once the map is drawn again.
            const auto strip = ink(s, 9400, 14600, 12000, 14620);
            return strip.first > 0 && strip.second == 0 && drawn.second > drawn.first / 2;
        },
        x11::kWaitLimit))
        << "the grid was not drawn: " << drawn.second << " of " << drawn.first << "\n"
        << dump();
    ASSERT_GT(drawn.first, 10000) << "the grid is not in view\n" << dump();
    (void)x11::screenshot(xvfb->display(), scenario.shots + "_layer.png");

    // The wheel over one cell (row 50, column 100) until a metre is a pixel or more: inside the
    // cell is drawn, the 4 m gap above it is not.
    const double cx = kLeft + 100 * kPitchX, cy = kBottom + 50 * kPitchY;
    for (int notch = 0; notch < 20 && layout.mp > 1; ++notch)
        ASSERT_TRUE(wheel(cx + 4, cy + 8, 4)) << "the wheel did not zoom\n" << dump();
    ASSERT_LE(layout.mp, 1) << "the wheel did not zoom in far enough";
    const plat::gfx::Bitmap in =
        settledScreenshot(xvfb->display(), runHome->run, scenario.shots + "_zoomed.png");
    const TPoint inside = layout.screen(cx + 4, cy + 8);
    const TPoint gap = layout.screen(cx + 4, cy + 18);
    EXPECT_FALSE(isWhite(in.pixel(inside.x, inside.y))) << "the cell is not drawn";
    EXPECT_TRUE(isWhite(in.pixel(gap.x, gap.y))) << "the gap above the cell is drawn";
    const auto cell = ink(in, cx + 1, cy + 1, cx + 7, cy + 15);
    EXPECT_GT(cell.second, cell.first * 9 / 10);

    // The select tool with the grid as its query layer: a click on a cell shows that cell's
    // row in the selection panel, its NAME as the file holds it and its id; a click on its
    // neighbour shows the neighbour's.
    ASSERT_TRUE(clickKey("tool 21"));
    std::string queryRow;
    const bool listed = waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            for (const auto& [key, box] : layout.boxes)
                if (key.starts_with("query ") &&
                    text("query " + key.substr(6) + " text") == scenario.layerName)
                    queryRow = key;
            return !queryRow.empty();
        },
        x11::kWaitLimit);
    ASSERT_TRUE(listed) << "the grid is not offered as a query layer\n" << dump();
    ASSERT_TRUE(clickKey(queryRow));
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout)) << dump();
    for (const int32_t column : {100, 101}) {
        const std::string name = "cell 50," + std::to_string(column);
        SCOPED_TRACE(name);
        const double x = kLeft + column * kPitchX + 4, y = cy + 8;
        ASSERT_TRUE(clickAt(layout.screen(x, y)));
        const std::string id = std::to_string(50 * kColumns + column + scenario.firstId);
        const bool reported = waitFor(
            [&] {
                return text("select objects") == "1" && text("select field NAME") == name &&
                       text("select field id") == id;
            },
            x11::kWaitLimit);
        (void)x11::screenshot(xvfb->display(), scenario.shots + "_clicked.png");
        EXPECT_TRUE(reported) << "objects " << text("select objects") << ", NAME \""
                              << text("select field NAME") << "\", id \"" << text("select field id")
                              << "\"\n"
                              << dump();
    }

    // Back to the pan tool, which leaves the selection, before the wheel takes the map out.
    ASSERT_TRUE(clickKey("tool 1"));
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout)) << dump();

    // And out again past the first scale: the whole grid drawn.
    const double zoomedIn = layout.mp;
    for (int notch = 0; notch < 16 && layout.mp < shown.mp * 1.5; ++notch)
        ASSERT_TRUE(wheel(cx, cy, 5)) << "the wheel did not zoom\n" << dump();
    ASSERT_GT(layout.mp, zoomedIn);
    const auto out =
        ink(settledScreenshot(xvfb->display(), runHome->run, scenario.shots + "_zoomed_out.png"),
            kLeft, kBottom, right, top);
    EXPECT_GT(out.second, out.first / 2) << out.second << " of " << out.first;
}

} // namespace qv::test

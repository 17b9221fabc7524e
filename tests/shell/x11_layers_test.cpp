// The built program under Xvfb, driven as a user drives it: a new project from a drawing chosen
// in the file picker, a second layer added from the layers panel, one row hidden from its hover
// menu, the rows reordered by dragging, and "Save project as" with a name typed into the picker;
// python3 reads the saved project back.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_layers_test {
namespace {

using namespace std::chrono_literals;

// The screen rectangles the program writes for tests, by key.
std::map<std::string, TRect> readBoxes(const std::string& file) {
    std::map<std::string, TRect> boxes;
    std::istringstream in(plat::readWholeFile(file).value_or(""));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::vector<int32_t> v;
        std::istringstream values(line.substr(eq + 1));
        for (std::string part; std::getline(values, part, ',');)
            v.push_back(std::atoi(part.c_str()));
        if (v.size() == 4)
            boxes[line.substr(0, eq)] = {v[0], v[1], v[2], v[3]};
    }
    return boxes;
}

class LayersOnX11 : public MainWindowFixture {
protected:
    // Waits until the layout shows the key; its rectangle.
    std::optional<TRect> await(const std::string& key,
                               std::chrono::milliseconds timeout = x11::kWaitLimit) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            boxes = readBoxes(layoutFile);
            if (auto it = boxes.find(key); it != boxes.end())
                return it->second;
            if (std::chrono::steady_clock::now() > deadline) {
                (void)x11::screenshot(xvfb->display(), "quorvane_layers_missing.png");
                ADD_FAILURE() << "not shown: " << key << "\n"
                              << plat::readWholeFile(layoutFile).value_or("");
                return std::nullopt;
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    static TPoint centre(const TRect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static bool moveTo(TPoint p) {
        return x11::xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    }
    static bool click(TPoint p) {
        const bool ok = moveTo(p) && x11::xdotool({"click", "1"});
        std::this_thread::sleep_for(200ms);
        return ok;
    }
    bool clickKey(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && click(centre(*r));
    }
    // Opens a side-bar section by its caption: true once its panel shows.
    bool openSection(int32_t code) {
        const std::string key = "panel " + std::to_string(code);
        // A second click on the caption closes the section again: it comes only when the first
        // has had ample time to open it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (readBoxes(layoutFile).count(key))
                return true;
            if (!clickKey("side " + std::to_string(code)))
                return false;
            const auto deadline = std::chrono::steady_clock::now() + x11::kWaitLimit;
            while (std::chrono::steady_clock::now() < deadline) {
                if (readBoxes(layoutFile).count(key))
                    return true;
                std::this_thread::sleep_for(100ms);
            }
        }
        ADD_FAILURE() << "the section " << code << " did not open\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    // A side-menu entry, then the entry of the menu it opens.
    // The side column may still be moving when the entry first shows (a section opening above
    // it): the click goes only to an entry that stayed where the pointer rests.
    bool menu(const std::string& entry, const std::string& sub) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::optional<TRect> r = await(entry);
            if (!r || !moveTo(centre(*r)))
                return false;
            std::this_thread::sleep_for(300ms);
            const std::map<std::string, TRect> later = readBoxes(layoutFile);
            const auto now = later.find(entry);
            if (now == later.end() || now->second.left != r->left || now->second.top != r->top ||
                now->second.right != r->right || now->second.bottom != r->bottom)
                continue;
            if (!x11::xdotool({"click", "1"}))
                return false;
            return clickKey(sub);
        }
        ADD_FAILURE() << "the entry " << entry << " did not stay in place\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    // Chooses a file in the open picker and presses its OK.
    bool pickFile(const std::string& name) {
        return clickKey("pick file " + name) && clickKey("pick ok");
    }
    // Keeps the screenshot under the build folder, and the rectangle of it cut out by
    // ImageMagick.
    void keepShot(const std::string& name, const std::string& key) {
        const plat::gfx::Bitmap shot = x11::steadyScreenshot(xvfb->display(), name + ".png");
        ASSERT_GT(shot.width(), 0);
        const std::optional<TRect> r = await(key);
        ASSERT_TRUE(r);
        const std::string dir = x11::testOutputDir().string() + "/";
        const std::string log = home->path() + "crop.log";
        EXPECT_EQ(runProgram({"convert", dir + name + ".png", "-crop",
                              std::to_string(r->width()) + "x" + std::to_string(r->height()) + "+" +
                                  std::to_string(r->left) + "+" + std::to_string(r->top),
                              "+repage", dir + name + "_panel.png"},
                             log),
                  0)
            << slurp(log);
    }

    x11::Xvfb* xvfb = nullptr;
    std::string layoutFile;
    std::map<std::string, TRect> boxes;
};

TEST_F(LayersOnX11, NewProjectSecondLayerHideDragAndSaveAs) {
    xvfb = &x11::sharedServer();
    ASSERT_TRUE(xvfb->running());
    const std::string run = home->path() + "run/";
    const std::string config = run + ".config/quorvane/";
    // The pickers open on the default map folder.
    const std::string maps = run + "Documents/Quorvane/My Maps/";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(maps);
    // Two drawings: footpaths across the middle, roads round the edge.
    {
        TgobArray paths;
        paths.add(2, Txyvalues{{1000, 5000}, {9000, 5000}})->updateBounds();
        paths.add(2, Txyvalues{{5000, 1000}, {5000, 9000}})->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(paths, maps + "paths.dra"));
        TgobArray roads;
        roads.add(2, Txyvalues{{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 0}})
            ->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(roads, maps + "roads.dra"));
    }
    // No start project.
    std::ofstream(config + "settings.ini") << "[preferences]\r\nstart project=none\r\n";

    layoutFile = run + "layout.txt";
    ::setenv("QUORVANE_HOME", run.c_str(), 1);
    ::setenv("QUORVANE_TEST_LAYOUT", layoutFile.c_str(), 1);
    Program program(run + "stderr.txt", true);
    ::setenv("QUORVANE_HOME", home->path().c_str(), 1);
    ::unsetenv("QUORVANE_TEST_LAYOUT");
    ASSERT_TRUE(program.started());

    // A new project from the footpaths, through the project panel's menu and the picker.
    ASSERT_TRUE(openSection(1));
    ASSERT_TRUE(menu("menu 1.1", "quick 101"));
    ASSERT_TRUE(pickFile("paths.dra"));
    // The second layer from the layers panel.
    ASSERT_TRUE(openSection(4));
    ASSERT_TRUE(await("row 0"));
    ASSERT_TRUE(menu("menu 4.1", "quick 101"));
    ASSERT_TRUE(pickFile("roads.dra"));
    const std::optional<TRect> top = await("row 1");
    ASSERT_TRUE(top);

    // The top row (roads) hidden from its menu: the pointer rests on the row's arrow.
    ASSERT_TRUE(moveTo({top->right - 10, top->top + 4}));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(moveTo({top->right - 8, top->top + 6}));
    ASSERT_TRUE(clickKey("quick 2"));
    keepShot("quorvane_layers_hidden", "panel 4");

    // The bottom row (paths) dragged onto the upper half of the top row: paths on top.
    const std::optional<TRect> bottom = await("row 0");
    ASSERT_TRUE(bottom);
    ASSERT_TRUE(moveTo({bottom->left + bottom->width() / 2, (bottom->top + bottom->bottom) / 2}));
    ASSERT_TRUE(x11::xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(moveTo({bottom->left + bottom->width() / 2, (bottom->top + bottom->bottom) / 2 -
                                                                    step * bottom->height() / 4 -
                                                                    bottom->height() / 4}));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(x11::xdotool({"mouseup", "1"}));
    keepShot("quorvane_layers_dragged", "panel 4");

    // "Save project as" with the name typed into the picker.
    ASSERT_TRUE(openSection(1));
    ASSERT_TRUE(menu("menu 1.3", "quick 301"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "20", "trip.geo"}));
    ASSERT_TRUE(clickKey("pick ok"));
    const std::string geo = maps + "trip.geo";
    const auto deadline = std::chrono::steady_clock::now() + x11::kWaitLimit;
    while (!std::filesystem::exists(geo) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(geo))
        << plat::readWholeFile(layoutFile).value_or("") << "\n"
        << plat::readWholeFile(run + "stderr.txt").value_or("");
    // The done badge holds the program after the save; the shot comes once it is over.
    keepShot("quorvane_project_saved", "panel 1");

    // The layers as python reads them: paths on top, roads below and hidden.
    const std::string out = home->path() + "layers.txt";
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import configparser,sys\n"
                          "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                          "c.optionxform=str\n"
                          "c.read(sys.argv[1],encoding='cp1252')\n"
                          "n=int(c['Map']['layers'])\n"
                          "for i in range(1,n+1):\n"
                          "  s=c['Map-layer %d'%i]\n"
                          "  print(s.get('name',''),s.get('file 1',''),s.get('hidden','no'))\n",
                          geo},
                         out),
              0)
        << slurp(out);
    const std::string layers = slurp(out);
    std::istringstream lines(layers);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u) << layers;
    // The bottom layer is written first.
    EXPECT_NE(rows[0].find("roads"), std::string::npos) << layers;
    EXPECT_NE(rows[0].find(" yes"), std::string::npos) << layers;
    EXPECT_NE(rows[1].find("paths"), std::string::npos) << layers;
    EXPECT_NE(rows[1].find(" no"), std::string::npos) << layers;
}

} // namespace
} // namespace qv::test::x11_layers_test

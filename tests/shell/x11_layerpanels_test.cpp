// The built program under Xvfb, driven as a person drives it: a new project from a drawing picked
// in the file picker, a second drawing added from the layers panel, the top row hidden by its box,
// the bottom row dragged onto the top one and the project saved under a typed name. Screenshots
// of both panels go to the build folder; python3 reads the saved project back.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The boxes of the program's layout dump by key ("key=left,top,right,bottom").
std::map<std::string, TRect> boxesIn(const std::string& file) {
    std::map<std::string, TRect> out;
    std::istringstream in(plat::readWholeFile(file).value_or(""));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        int32_t v[4] = {};
        char comma = 0;
        std::istringstream nums(line.substr(eq + 1));
        if (nums >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3])
            out[line.substr(0, eq)] = {v[0], v[1], v[2], v[3]};
    }
    return out;
}

class LayerPanelsX11 : public MainWindowFixture {
protected:
    // The key's box once the dump holds it; none when it did not come within the time.
    std::optional<TRect> findBox(const std::string& key, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            const auto boxes = boxesIn(layoutFile);
            if (auto it = boxes.find(key); it != boxes.end())
                return it->second;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }
    std::optional<TRect> boxOf(const std::string& key, std::chrono::milliseconds timeout = 15s) {
        auto box = findBox(key, timeout);
        if (!box)
            ADD_FAILURE() << "no " << key << " in the layout";
        return box;
    }
    // Opens the side item of the code unless the key of its panel is already on screen (the
    // program may open the Project item by itself as it starts).
    bool openSection(int32_t code, const std::string& key) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (findBox(key, 1500ms))
                return true;
            const auto caption = boxOf("side " + std::to_string(code));
            if (!caption || !clickAt(centre(*caption)))
                return false;
            if (findBox(key, 5s))
                return true;
        }
        return false;
    }
    static TPoint centre(const TRect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static bool moveTo(TPoint p) {
        return x11::xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    }
    static bool clickAt(TPoint p) {
        const bool ok = moveTo(p) && x11::xdotool({"click", "1"});
        std::this_thread::sleep_for(200ms);
        return ok;
    }
    // Rests on a side-menu entry until its quick menu shows the entry `id`, then clicks that.
    bool chooseFromMenu(const std::string& entry, int32_t id) {
        const auto e = boxOf(entry);
        if (!e || !moveTo(centre(*e)))
            return false;
        const auto q = boxOf("quick " + std::to_string(id));
        if (!q)
            return false;
        // Along the entry's row first, so that the pointer never crosses another entry.
        (void)moveTo({q->left + 20, centre(*e).y});
        std::this_thread::sleep_for(150ms);
        return clickAt(centre(*q));
    }
    // Picks a file of the open picker by name and presses OK.
    bool pickFile(const std::string& name) {
        const auto row = boxOf("pick file " + name);
        if (!row || !clickAt({row->left + 30, centre(*row).y}))
            return false;
        const auto ok = boxOf("pick ok");
        return ok && clickAt(centre(*ok));
    }
    void drawing(const std::string& file, const std::vector<Txyvalues>& shapes, int32_t type) {
        TgobArray g;
        for (const Txyvalues& s : shapes)
            g.add(type, s)->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    }

    std::string layoutFile;
};

TEST_F(LayerPanelsX11, RowsFromPickedDrawingsHiddenDraggedAndSaved) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string run = home->path() + "run/";
    const std::string maps = run + "Documents/Quorvane/My Maps/";
    std::filesystem::create_directories(maps);
    drawing(maps + "roads.dra",
            {{{400000, 300000}, {402000, 301500}, {404000, 300500}},
             {{400500, 299000}, {401000, 302000}}},
            2);
    drawing(maps + "fields.dra",
            {{{400200, 300200}, {401200, 300200}, {401200, 301000}, {400200, 300200}}}, 6);
    layoutFile = run + "layout.txt";
    ::setenv("QUORVANE_HOME", run.c_str(), 1);
    ::setenv("QUORVANE_TEST_LAYOUT", layoutFile.c_str(), 1);
    ::setenv("QUORVANE_TEST_LAYOUT_EVERY", "250", 1);
    Program program(run + "stderr.txt", true);
    ::setenv("QUORVANE_HOME", home->path().c_str(), 1);
    ::unsetenv("QUORVANE_TEST_LAYOUT");
    ::unsetenv("QUORVANE_TEST_LAYOUT_EVERY");
    ASSERT_TRUE(program.started());

    // The project section, then a new project from the roads drawing.
    ASSERT_TRUE(boxOf("side 1", 30s)) << slurp(run + "stderr.txt");
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(openSection(1, "project menu 1"));
    ASSERT_TRUE(chooseFromMenu("project menu 1", 101));
    ASSERT_TRUE(pickFile("roads.dra"));

    // The layers section shows its row; the second drawing comes from its own menu.
    ASSERT_TRUE(openSection(4, "layer row 0"));
    ASSERT_TRUE(chooseFromMenu("layers menu 1", 101));
    ASSERT_TRUE(pickFile("fields.dra"));
    const auto top = boxOf("layer row 1");
    ASSERT_TRUE(top);
    const auto bottom = boxOf("layer row 0");
    ASSERT_TRUE(bottom);
    EXPECT_LT(top->top, bottom->top) << "the top layer's row first";

    // The top row's box hides the fields; the roads row is dragged onto it.
    ASSERT_TRUE(clickAt({top->left + 9, centre(*top).y}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(moveTo({bottom->left + 60, centre(*bottom).y}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x11::xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(300ms);
    for (int32_t y = centre(*bottom).y; y >= centre(*top).y; y -= 3) {
        (void)moveTo({bottom->left + 60, y});
        std::this_thread::sleep_for(60ms);
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x11::xdotool({"mouseup", "1"}));
    std::this_thread::sleep_for(800ms);
    (void)moveTo({700, 500});
    std::this_thread::sleep_for(800ms);
    (void)x11::screenshot(xvfb.display(), "quorvane_layers_panel.png");

    // Saved under a typed name.
    ASSERT_TRUE(openSection(1, "project menu 3"));
    ASSERT_TRUE(chooseFromMenu("project menu 3", 301));
    const auto name = boxOf("pick name");
    ASSERT_TRUE(name);
    ASSERT_TRUE(clickAt(centre(*name)));
    ASSERT_TRUE(x11::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "survey.geo"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(clickAt(centre(*boxOf("pick ok"))));
    std::string saved;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (saved.empty() && std::chrono::steady_clock::now() < end) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(run))
            if (e.path().filename() == "survey.geo")
                saved = e.path().string();
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(saved.empty()) << slurp(run + "stderr.txt");
    // The "DONE" flash goes after a second.
    (void)moveTo({700, 500});
    std::this_thread::sleep_for(2500ms);
    (void)x11::screenshot(xvfb.display(), "quorvane_project_panel.png");

    // The layers bottom first, as another reader sees them: the fields below, hidden.
    const std::string script = home->path() + "layers.py";
    std::ofstream(script) << "import configparser,sys\n"
                             "c=configparser.RawConfigParser(strict=False)\n"
                             "c.read(sys.argv[1])\n"
                             "n=[s for s in c.sections() if s.lower().startswith('map-layer ')]\n"
                             "n.sort(key=lambda s:int(s.split()[1]))\n"
                             "print(','.join(c.get(s,'name')+':'+c.get(s,'hidden',fallback='no')"
                             " for s in n))\n";
    const std::string out = home->path() + "layers.txt";
    ASSERT_EQ(runProgram({"python3", script, saved}, out), 0) << slurp(out);
    EXPECT_EQ(slurp(out), "fields:yes,roads:no\n") << slurp(saved);
}

} // namespace
} // namespace qv::test

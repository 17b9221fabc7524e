// The built program under Xvfb, driven as a person would through the Resources tab: the live
// layer options, the copyright text, the default live-layer fields, the colour list and the
// system style set's editor. The files the program writes at its end are read by python3's
// configparser, and a new map started afterwards shows the chosen grid. A legend is made from
// dragged styles, titled, renamed, saved, exported as a picture and opened again after a restart.
// Screenshots go to the build's test output.

#include "X11ProgramSupport.h"
#include "foundation/UiFixture.h"
#include "support/Programs.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_resources_test {
namespace {

using namespace std::chrono_literals;

class ResourcesX11 : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        (void)x11::sharedServer();
    }
    void TearDown() override {
        closeProgram(running, runHome_);
        UiFixture::TearDown();
    }
    bool start() {
        if (!runHome_)
            runHome_ = std::make_unique<TrunHome>(home->path());
        lf = runHome_->layoutFile;
        std::filesystem::remove(lf);
        running = std::make_unique<Program>(runHome_->run + "stderr.txt", true,
                                            std::vector<std::string>{"0"});
        return running->started() && waitFor(
                                         [&] {
                                             const Tlayout l = Tlayout::read(lf);
                                             return l.boxes.count("view") &&
                                                    l.boxes.count("form tab 5");
                                         },
                                         x11::kWaitLimit);
    }
    std::optional<TRect> await(const std::string& key) {
        if (std::optional<TRect> found = awaitBox(lf, key))
            return found;
        (void)x11::screenshot(x11::sharedServer().display(), "resources_missing.png");
        ADD_FAILURE() << "not shown: " << key << "\n" << programOutput(*runHome_);
        return std::nullopt;
    }
    bool clickKey(const std::string& key, int32_t dx = 0) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({dx > 0 ? r->left + dx : (r->left + r->right) / 2,
                             (r->top + r->bottom) / 2});
    }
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
                      << programOutput(*runHome_);
        return false;
    }
    bool item(int32_t code) {
        return clickKey("resource item " + std::to_string(code), 60) &&
               awaitText("resource open", std::to_string(code));
    }
    static bool type(const std::string& s) { return x11::xdotool({"type", "--delay", "40", s}); }
    std::string python(const std::string& script) {
        const std::string out = home->path() + "py.out";
        const std::string err = home->path() + "py.err";
        EXPECT_EQ(runProgramSplit({"python3", "-c", script}, out, err), 0) << slurp(err);
        return slurp(out);
    }
    // The key of the first box whose key starts with the prefix; empty when none shows.
    std::string firstKey(const std::string& prefix) const {
        const Tlayout l = Tlayout::read(lf);
        const auto it = l.boxes.lower_bound(prefix);
        return it != l.boxes.end() && it->first.rfind(prefix, 0) == 0 ? it->first : std::string();
    }
    std::string awaitKey(const std::string& prefix) {
        std::string key;
        if (!waitFor([&] { return !(key = firstKey(prefix)).empty(); }, x11::kWaitLimit))
            ADD_FAILURE() << "nothing shows as " << prefix << "\n" << programOutput(*runHome_);
        return key;
    }
    // Presses on a box, moves in steps to a point and lets go, as a person drags.
    bool drag(const std::string& fromKey, TPoint to) {
        const std::optional<TRect> r = await(fromKey);
        if (!r)
            return false;
        const TPoint from{(r->left + r->right) / 2, (r->top + r->bottom) / 2};
        const auto move = [](TPoint p) {
            return x11::xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
        };
        if (!move(from) || !x11::xdotool({"mousedown", "1"}))
            return false;
        for (int step = 1; step <= 10; ++step)
            if (!move({from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10}))
                return false;
        return move({to.x + 1, to.y}) && x11::xdotool({"mouseup", "1"}) &&
               programCaughtUp(runHome_->run);
    }
    std::string findFile(const std::string& name) const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(runHome_->run))
            if (e.path().filename() == name)
                return e.path().string();
        return {};
    }
    std::string awaitFile(const std::string& name) {
        std::string file;
        if (!waitFor([&] { return !(file = findFile(name)).empty(); }, x11::kWaitLimit))
            ADD_FAILURE() << name << " was not written\n" << programOutput(*runHome_);
        return file;
    }
    std::unique_ptr<Program> running;
    std::unique_ptr<TrunHome> runHome_;
    std::string lf;
};

TEST_F(ResourcesX11, ThePanelsWriteWhatANewProjectStartsWith) {
    ASSERT_TRUE(start()) << (runHome_ ? programOutput(*runHome_) : "");
    const std::string display = x11::sharedServer().display();
    Tlayout started;
    ASSERT_TRUE(awaitSettled(runHome_->run, lf, started));
    ASSERT_TRUE(clickKey("form tab 5"));
    ASSERT_TRUE(await("resource item 8"));
    (void)settledScreenshot(display, runHome_->run, "resources_tab.png");

    // Page templates: a new template with the default map box, in the item's own design view.
    ASSERT_TRUE(item(31));
    ASSERT_TRUE(await("resource template view"));
    ASSERT_TRUE(awaitText("resource template boxes", "0"));
    ASSERT_TRUE(clickKey("menu resource.11"));
    ASSERT_TRUE(await("quick 21"));
    ASSERT_TRUE(clickKey("quick 21"));
    ASSERT_TRUE(awaitText("resource template boxes", "1"));
    (void)settledScreenshot(display, runHome_->run, "resources_templates.png");

    // Live layer options: show the grid at 100 m.
    ASSERT_TRUE(item(8));
    ASSERT_TRUE(clickKey("resource control gridBox", 6));
    ASSERT_TRUE(awaitText("resource control stepBox enabled", "1"));
    ASSERT_TRUE(clickKey("resource control stepBox"));
    ASSERT_TRUE(clickKey("resource spacing 100"));
    ASSERT_TRUE(awaitText("resource spacing chosen", "100"));

    // Copyright text: a line typed into the memo.
    ASSERT_TRUE(item(6));
    ASSERT_TRUE(clickKey("resource control memo"));
    ASSERT_TRUE(type("Map data (c) Example Survey"));

    // Default live layer attributes: untick "area in m2", add "Owner".
    ASSERT_TRUE(item(7));
    ASSERT_TRUE(clickKey("resource field 5", 8));
    ASSERT_TRUE(clickKey("resource control addbut"));
    ASSERT_TRUE(await("dialog field name"));
    ASSERT_TRUE(type("Owner"));
    ASSERT_TRUE(awaitText("dialog ok enabled", "1"));
    ASSERT_TRUE(clickKey("dialog ok"));
    (void)settledScreenshot(display, runHome_->run, "resources_fields.png");

    // Colours: Manage colours, Add, OK.
    ASSERT_TRUE(item(5));
    ASSERT_TRUE(clickKey("menu resource.1"));
    ASSERT_TRUE(clickKey("colour addBut"));
    ASSERT_TRUE(clickKey("dlg ok"));
    ASSERT_TRUE(awaitText("colour editBut enabled", "1"));
    (void)settledScreenshot(display, runHome_->run, "resources_colours.png");

    // Styles: edit the system style set and close its editor.
    ASSERT_TRUE(item(1));
    ASSERT_TRUE(clickKey("menu resource.1"));
    ASSERT_TRUE(await("resource style set editor"));
    (void)settledScreenshot(display, runHome_->run, "resources_styles.png");
    ASSERT_TRUE(clickKey("resource style set editor close"));
    ASSERT_TRUE(waitFor([&] { return !Tlayout::read(lf).boxes.count("resource style set editor"); },
                        x11::kWaitLimit));

    const std::string config = runHome_->run + ".config/quorvane/";
    closeProgram(running, runHome_);
    runHome_ = std::make_unique<TrunHome>(home->path());
    const std::string script =
        "import configparser, glob\n"
        "def rd(f):\n"
        "    p = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',))\n"
        "    p.optionxform = str\n"
        "    p.read(f, encoding='latin-1')\n"
        "    return p\n"
        "c = r'" +
        config +
        "'\n"
        "s = rd(c + 'settings.ini')\n"
        "print(s['live']['show grid'], s['live']['grid step'])\n"
        "print(s['preferences']['copyright messages'])\n"
        "d = rd(glob.glob(c + '*columns.ini')[0])\n"
        "print(d['live']['field:QV:5'], d['live']['field:QV:6'], d['live']['field:Owner'])\n"
        "k = rd(c + 'colours.ini')\n"
        "print(list(k['colours'].items()))\n"
        "t = rd(c + 'styles.ini')\n"
        "print(sorted(t[x]['name'] for x in t.sections() if 'name' in t[x])[:2])\n";
    EXPECT_EQ(python(script), "yes 100\n"
                              "Map data (c) Example Survey\n"
                              "no,80 yes,80 string,yes,200,\n"
                              "[('unnamed', 'yellow:25')]\n"
                              "['Boundary', 'Grassland']\n");

    // A new map started now shows the grid.
    ASSERT_TRUE(start()) << programOutput(*runHome_);
    Tlayout layout;
    ASSERT_TRUE(awaitSettled(runHome_->run, lf, layout));
    const TRect view = layout.boxes.at("view");
    const plat::gfx::Bitmap shot = settledScreenshot(display, runHome_->run, "resources_grid.png");
    // Along a row through the middle of the empty map the grid's lines cross many times.
    const int32_t y = (view.top + view.bottom) / 2;
    int32_t lines = 0;
    bool inLine = false;
    for (int32_t x = view.left + 2; x < view.right - 2; ++x) {
        const bool ink = !isWhite(shot.pixel(x, y)) && !isWhite(shot.pixel(x, y - 1));
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    EXPECT_GE(lines, 10) << "grid lines along the middle row";
}

// The custom symbols as the program writes them, one symbol: two runs that open and close the
// system style set's editor and end leave the file as it was, without a symbol of no name.
TEST_F(ResourcesX11, RestartsAfterClosingTheStyleEditorAddNoSymbol) {
    runHome_ = std::make_unique<TrunHome>(home->path());
    const std::string config = runHome_->run + ".config/quorvane/";
    std::filesystem::create_directories(config);
    const std::string file = config + "custom symbols.txt";
    {
        TcustomSymbols made("");
        made.add("Arrow;circle,0.00,0.00,5.00,1:1,2.50");
        ASSERT_TRUE(made.saveToFile(file));
    }
    const std::string written = slurp(file);
    const std::string display = x11::sharedServer().display();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(start()) << programOutput(*runHome_);
        ASSERT_TRUE(clickKey("form tab 5"));
        ASSERT_TRUE(item(1));
        ASSERT_TRUE(clickKey("menu resource.1"));
        ASSERT_TRUE(await("resource style set editor"));
        (void)settledScreenshot(display, runHome_->run,
                                "resources_symbols_run" + std::to_string(run) + ".png");
        ASSERT_TRUE(clickKey("resource style set editor close"));
        ASSERT_TRUE(
            waitFor([&] { return !Tlayout::read(lf).boxes.count("resource style set editor"); },
                    x11::kWaitLimit));
        const Tlayout layout = Tlayout::read(lf);
        ASSERT_TRUE(clickAt(layout.centreOf("close")));
        ASSERT_TRUE(running->awaitExit(10s).has_value());
        running.reset();
        EXPECT_EQ(slurp(file), written) << "the symbols file after run " << run;
    }
    // Read as the program reads it at start.
    TcustomSymbols read("");
    read.loadFromTextFile(file);
    ASSERT_EQ(read.getcount(), 1);
    EXPECT_EQ(read.getItem(0)->name, "Arrow");
}

TEST_F(ResourcesX11, ALegendIsMadeSavedExportedAndOpenedAgain) {
    ASSERT_TRUE(start()) << (runHome_ ? programOutput(*runHome_) : "");
    const std::string display = x11::sharedServer().display();
    ASSERT_TRUE(clickKey("form tab 5"));
    ASSERT_TRUE(item(3));

    // System styles: a polygon style dragged into the empty legend, then a line style below it.
    ASSERT_TRUE(clickKey("legend tab 1"));
    std::string source = awaitKey("legend source 0 ");
    ASSERT_FALSE(source.empty());
    const std::string polygon = source.substr(std::string("legend source 0 ").size());
    std::optional<TRect> list = await("legend list");
    ASSERT_TRUE(list);
    ASSERT_TRUE(drag(source, {(list->left + list->right) / 2, list->top + 20}));
    ASSERT_FALSE(awaitKey("legend row 0 ").empty());
    ASSERT_TRUE(clickKey("legend type 2"));
    // The line styles' list replaces the polygons'.
    ASSERT_TRUE(
        waitFor([&] { return firstKey("legend source 0 " + polygon).empty(); }, x11::kWaitLimit));
    source = awaitKey("legend source 0 ");
    ASSERT_FALSE(source.empty());
    ASSERT_TRUE(drag(source, {(list->left + list->right) / 2, list->bottom - 10}));
    ASSERT_FALSE(awaitKey("legend row 1 ").empty());

    // A title typed into its box.
    ASSERT_TRUE(clickKey("resource control titleEdit"));
    ASSERT_TRUE(type("Parish paths"));
    ASSERT_TRUE(x11::xdotool({"key", "Tab"}));
    ASSERT_TRUE(awaitText("resource title text", "Parish paths"));

    // The line's row renamed through its pop-up editor.
    ASSERT_TRUE(clickKey(awaitKey("legend row 1 ")));
    ASSERT_TRUE(awaitText("legend rename enabled", "1"));
    ASSERT_TRUE(clickKey("legend rename"));
    ASSERT_TRUE(clickKey("dialog memo"));
    ASSERT_TRUE(x11::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(type("Footpaths"));
    ASSERT_TRUE(clickKey("dialog ok"));
    ASSERT_FALSE(awaitKey("legend row 1 Footpaths").empty());
    (void)settledScreenshot(display, runHome_->run, "resources_legend.png");

    // Save as my.legend.
    ASSERT_TRUE(clickKey("menu resource.4"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(type("my"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string legendFile = awaitFile("my.legend");
    ASSERT_FALSE(legendFile.empty());

    // Export as an image: the size page's OK, then a JPEG named legend.
    ASSERT_TRUE(clickKey("menu resource.5"));
    ASSERT_TRUE(awaitText("dialog legend image", "1"));
    ASSERT_TRUE(clickKey("dialog ok"));
    ASSERT_TRUE(clickKey("pick type 5"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(type("legend"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string jpg = awaitFile("legend.jpg");
    ASSERT_FALSE(jpg.empty());
    ASSERT_TRUE(programCaughtUp(runHome_->run));
    const std::string out = home->path() + "identify.txt";
    ASSERT_EQ(runProgram({"identify", "-format", "%m %w", jpg}, out), 0) << slurp(out);
    EXPECT_EQ(slurp(out), "JPEG 1000");

    // Started again: "Choose legend file" lists my.legend and opens it with both rows and the
    // title.
    closeProgram(running, runHome_);
    ASSERT_TRUE(start()) << programOutput(*runHome_);
    ASSERT_TRUE(clickKey("form tab 5"));
    ASSERT_TRUE(item(3));
    {
        // The pointer rests on the entry once the panel has settled where it shows.
        Tlayout settled;
        ASSERT_TRUE(awaitSettled(runHome_->run, lf, settled));
        const std::optional<TRect> choose = await("menu resource.2");
        ASSERT_TRUE(choose);
        const int32_t x = (choose->left + choose->right) / 2;
        const int32_t y = (choose->top + choose->bottom) / 2;
        // A busy machine may miss the pointer's arrival: it leaves and comes back, as a person
        // would, until the sub-menu shows.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(x), std::to_string(y + 60)}));
            ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
            ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(x + 2), std::to_string(y)}));
            shown = awaitBox(lf, "quick 1", 10s).has_value();
        }
        ASSERT_TRUE(shown) << programOutput(*runHome_);
        ASSERT_TRUE(clickKey("quick 1"));
    }
    EXPECT_FALSE(awaitKey("legend row 0 " + polygon).empty());
    EXPECT_FALSE(awaitKey("legend row 1 Footpaths").empty());
    EXPECT_TRUE(awaitText("resource title text", "Parish paths"));
    (void)settledScreenshot(display, runHome_->run, "resources_legend_reopened.png");
}

} // namespace
} // namespace qv::test::x11_resources_test

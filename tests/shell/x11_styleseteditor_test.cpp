// The built program under Xvfb, tried as a new user would: the project's style set edited in
// its editor (a cross hatch in a chosen colour, and a colour range over three styles) shows on
// the map after "Refresh map" and is still there after F1, a quit and a new start; and "Save as
// the system style set" into a configuration folder the user cannot write says why, shows no
// "DONE" and leaves "styles.ini" as it was.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "project/Tlivelayer.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace qv::test::x11_styleseteditor_test {
namespace {

using namespace std::chrono_literals;

// The colours typed into the colour picker, as its hexadecimal edit takes them, and as pixels.
struct Tpicked {
    const char* hex;
    int32_t colour;
};
constexpr Tpicked kHatch{"C81E8C", plat::gfx::RGB(200, 30, 140)};
constexpr Tpicked kUnderHatch{"FAE678", plat::gfx::RGB(250, 230, 120)};
constexpr Tpicked kStart{"DC2828", plat::gfx::RGB(220, 40, 40)};
constexpr Tpicked kFinish{"2828DC", plat::gfx::RGB(40, 40, 220)};

// The styles of the project, each drawn by one live polygon: "Bracken" gets the hatch, the three
// zones the range. Polygons are 600 m squares in a column, 200 m apart, west to east in list order.
struct Tzone {
    const char* name;
    int32_t number;
    double x, y;
};
constexpr Tzone kZones[] = {{"Bracken", 7, 12200, 13600},
                            {"Zone A", 21, 12200, 12800},
                            {"Zone B", 22, 12200, 12000},
                            {"Zone C", 23, 12200, 11200}};
constexpr double kSide = 600;

void writeProject(const std::string& dir) {
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        for (const Tzone& z : kZones) {
            Tgob* g = p.live->fg->add(6, Txyvalues{{z.x, z.y},
                                                   {z.x + kSide, z.y},
                                                   {z.x + kSide, z.y + kSide},
                                                   {z.x, z.y + kSide},
                                                   {z.x, z.y}});
            g->updateBounds();
            g->styleNumber = z.number;
        }
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    TmicroLibrary set;
    for (const Tzone& z : kZones) {
        TmicroLibraryItem& e = *set.getItem(set.add(6));
        e.name = z.name;
        e.UserStyleNum = z.number;
        // Solid light grey, no border.
        e.setvalue(601, 1);
        e.setvalue(602, 100);
        e.setvalue(603, plat::gfx::RGB(200, 200, 200));
        e.setvalue(10000, 19);
    }
    ASSERT_TRUE(set.savetofile(dir + "p.styles"));
}

bool pointer(const std::vector<std::string>& args) {
    const bool ok = x11::xdotool(args);
    std::this_thread::sleep_for(60ms);
    return ok;
}

// The program started on the project, its layout file, and what the test does with them.
class Tsession {
public:
    // `unprivileged`: the program runs as the user that permission tests run as, and only that
    // user's messages are answered.
    Tsession(const std::string& run, const std::string& layoutFile, bool unprivileged = false)
        : run_(run), layoutFile_(layoutFile), unprivileged_(unprivileged) {}

    [[nodiscard]] Tlayout layout() const { return Tlayout::read(layoutFile_); }
    [[nodiscard]] std::string dump() const {
        return plat::readWholeFile(layoutFile_).value_or("") + "\n" +
               plat::readWholeFile(run_ + "stderr.txt").value_or("");
    }
    // Waits for the key and clicks its middle.
    bool click(const std::string& key, const std::vector<std::string>& modifiers = {}) {
        const std::optional<TRect> r = awaitBox(layoutFile_, key);
        if (!r)
            return false;
        const TPoint at{(r->left + r->right) / 2, (r->top + r->bottom) / 2};
        if (!pointer({"mousemove", std::to_string(at.x), std::to_string(at.y)}))
            return false;
        for (const std::string& m : modifiers)
            (void)pointer({"keydown", m});
        const bool ok = pointer({"click", "1"});
        for (const std::string& m : modifiers)
            (void)pointer({"keyup", m});
        std::this_thread::sleep_for(100ms);
        return ok;
    }
    // Waits until the layout's value is `v`.
    bool await(const std::string& key, double v) const {
        return waitFor(
            [&] {
                const Tlayout l = layout();
                const auto it = l.values.find(key);
                return it != l.values.end() && it->second == v;
            },
            x11::kWaitLimit);
    }
    // The layout's text value ("<key>=<text>"), empty when there is none.
    [[nodiscard]] std::string text(const std::string& key) const {
        const std::string all = plat::readWholeFile(layoutFile_).value_or("");
        const std::string head = key + "=";
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = std::min(all.find('\n', at), all.size());
            if (all.compare(at, head.size(), head) == 0)
                return all.substr(at + head.size(), end - at - head.size());
            at = end + 1;
        }
        return {};
    }
    // The style list row showing the name ("sse row <i>"), empty when none shows.
    [[nodiscard]] std::string row(const std::string& name) const {
        for (int i = 0; i < 40; ++i)
            if (text("sse row " + std::to_string(i) + " text") == name)
                return "sse row " + std::to_string(i);
        return {};
    }
    // The colour button opens the picker; the colour is typed into its hexadecimal edit and
    // confirmed.
    bool pickColour(const std::string& button, const Tpicked& c) {
        if (!click(button) || !click("colour pick hex"))
            return false;
        (void)pointer({"key", "End"});
        for (int i = 0; i < 8; ++i)
            (void)pointer({"key", "BackSpace"});
        (void)pointer({"type", c.hex});
        std::this_thread::sleep_for(300ms);
        if (!click("dlg ok"))
            return false;
        return waitFor([&] { return !layout().boxes.count("colour pick hex"); }, x11::kWaitLimit);
    }
    // Opens the styles section and, from its menu, the project style set editor.
    bool openEditor() {
        const bool section =
            openSideSection(layoutFile_, 7, [&](const std::string& key) { return click(key); });
        return section && click("menu 7.2") && awaitBox(layoutFile_, "sse row 0").has_value();
    }
    bool caughtUp() const {
        if (!unprivileged_)
            return programCaughtUp(run_);
        return runUnprivileged([&] { return programCaughtUp(run_) ? std::string() : "no answer"; })
            .empty();
    }

private:
    std::string run_;
    std::string layoutFile_;
    bool unprivileged_;
};

// The screen box of a polygon of the project, inset by `inset` pixels.
TRect screenBox(const Tlayout& l, const Tzone& z, int32_t inset) {
    const TPoint a = l.screen(z.x, z.y + kSide);
    const TPoint b = l.screen(z.x + kSide, z.y);
    return {a.x + inset, a.y + inset, b.x - inset, b.y - inset};
}

int32_t count(const plat::gfx::Bitmap& shot, const TRect& r, int32_t colour) {
    int32_t n = 0;
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, shot.height()); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, shot.width()); ++x)
            n += shot.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// Whether the box holds a whole row and a whole column of the colour: the lines of a cross hatch.
bool crossLines(const plat::gfx::Bitmap& shot, const TRect& r, int32_t colour) {
    bool across = false;
    bool down = false;
    for (int32_t y = r.top; y < r.bottom && !across; ++y)
        across = count(shot, {r.left, y, r.right, y + 1}, colour) == r.width();
    for (int32_t x = r.left; x < r.right && !down; ++x)
        down = count(shot, {x, r.top, x + 1, r.bottom}, colour) == r.height();
    return across && down;
}

// The 50 % mix of two colours channel by channel, within one step of rounding.
bool midway(int32_t c, int32_t a, int32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int mid = (((a >> shift) & 255) + ((b >> shift) & 255)) / 2;
        if (std::abs(((c >> shift) & 255) - mid) > 1)
            return false;
    }
    return true;
}

// What the map shows of the edited styles: the hatch in its colour over its fill in Bracken, the
// start colour in Zone A, the mix in Zone B and the finish colour in Zone C.
std::string mapShowsTheEdits(const plat::gfx::Bitmap& shot, const Tlayout& l) {
    std::string wrong;
    const TRect bracken = screenBox(l, kZones[0], 3);
    if (bracken.width() < 20 || bracken.height() < 20)
        return "the polygons are too small on the screen";
    const int32_t hatch = count(shot, bracken, kHatch.colour);
    const int32_t under = count(shot, bracken, kUnderHatch.colour);
    if (hatch == 0 || under == 0 || hatch + under < bracken.width() * bracken.height() * 9 / 10)
        wrong += "Bracken is not hatched in its colours (" + std::to_string(hatch) + " hatch, " +
                 std::to_string(under) + " fill pixels); ";
    if (!crossLines(shot, bracken, kHatch.colour))
        wrong += "Bracken's hatch lines do not cross; ";
    // A quarter of the way in: the live layer marks each polygon's middle with a dot.
    const auto middle = [&](const Tzone& z) {
        const TRect r = screenBox(l, z, 0);
        return shot.pixel(r.left + r.width() / 4, r.top + r.height() / 4);
    };
    if (middle(kZones[1]) != kStart.colour)
        wrong += "Zone A is not the start colour; ";
    if (!midway(middle(kZones[2]), kStart.colour, kFinish.colour))
        wrong += "Zone B is not the mix; ";
    if (middle(kZones[3]) != kFinish.colour)
        wrong += "Zone C is not the finish colour; ";
    return wrong;
}

// The project written under the test's home, and the home the program runs in.
class StyleSetEditorX11 : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(x11::sharedServer().running());
        dir = home->path() + "maps/";
        writeProject(dir);
        runHome = std::make_unique<TrunHome>(home->path());
        run = runHome->run;
        layoutFile = runHome->layoutFile;
    }
    void TearDown() override {
        runHome.reset();
        MainWindowFixture::TearDown();
    }

    std::string dir, run, layoutFile;
    std::unique_ptr<TrunHome> runHome;
};

TEST_F(StyleSetEditorX11, EditsShowOnTheMapAndSurviveASaveAndANewStart) {
    const x11::Xvfb& xvfb = x11::sharedServer();
    auto program = std::make_unique<Program>(run + "stderr.txt", true,
                                             std::vector<std::string>{dir + "p.geo"});
    ASSERT_TRUE(program->started());
    Tsession s(run, layoutFile);
    std::optional<Tlayout> shown = awaitShown(layoutFile, {"side 7"}, 12500, 13900);
    ASSERT_TRUE(shown) << s.dump();

    // The styles section's "Edit the project style set".
    ASSERT_TRUE(s.openEditor()) << s.dump();
    (void)settledScreenshot(xvfb.display(), run, "styleset_1_editor.png");

    // Bracken: Fill "cross hatch", a fill colour, and the hatch line's colour on the Hatch tab
    // that the choice enabled.
    const std::string bracken = s.row("Bracken");
    ASSERT_FALSE(bracken.empty()) << s.dump();
    ASSERT_TRUE(s.click(bracken));
    ASSERT_TRUE(s.await("sse style tab chosen", 1)) << s.dump();
    // A disabled tab is not shown: "Hatch" appears with the choice.
    EXPECT_EQ(s.layout().boxes.count("sse style tab 2"), 0U);
    ASSERT_TRUE(s.await("sse refresh enabled", 0));
    ASSERT_TRUE(s.click("sse fill type"));
    ASSERT_TRUE(s.click("sse fill type list 7")) << s.dump();
    ASSERT_TRUE(s.await("sse style tab 2 enabled", 1)) << "cross hatch did not enable Hatch";
    ASSERT_TRUE(s.await("sse refresh enabled", 1)) << "an edit did not enable Refresh map";
    ASSERT_TRUE(s.pickColour("sse fill colour", kUnderHatch)) << s.dump();
    ASSERT_TRUE(s.click("sse style tab 2"));
    ASSERT_TRUE(s.pickColour("sse hatch colour", kHatch)) << s.dump();
    (void)settledScreenshot(xvfb.display(), run, "styleset_2_hatch.png");

    // Zones A to C selected together: the range editor grades their fill colours.
    const std::string first = s.row("Zone A");
    const std::string last = s.row("Zone C");
    ASSERT_TRUE(!first.empty() && !last.empty()) << s.dump();
    ASSERT_TRUE(s.click(first));
    ASSERT_TRUE(s.click(last, {"shift"}));
    ASSERT_TRUE(s.await("sse selected", 3)) << s.dump();
    ASSERT_TRUE(awaitBox(layoutFile, "sse range start")) << s.dump();
    ASSERT_TRUE(s.pickColour("sse range start", kStart)) << s.dump();
    ASSERT_TRUE(s.pickColour("sse range finish", kFinish)) << s.dump();
    (void)settledScreenshot(xvfb.display(), run, "styleset_3_range.png");

    // "Refresh map" draws the map with the edits and is disabled until the next edit.
    ASSERT_TRUE(s.await("sse refresh enabled", 1));
    ASSERT_TRUE(s.click("sse refresh"));
    ASSERT_TRUE(s.await("sse refresh enabled", 0));
    Tlayout l = s.layout();
    const TRect area = [&] {
        TRect r = screenBox(l, kZones[0], 0);
        r.bottom = screenBox(l, kZones[3], 0).bottom;
        return r;
    }();
    plat::gfx::Bitmap shot = settledScreenshot(xvfb.display(), run, "styleset_4_refreshed.png");
    EXPECT_EQ(mapShowsTheEdits(shot, l), "");
    ASSERT_TRUE(TRect::intersect(area, l.boxes.at("project style set editor")).isEmpty())
        << "the editor covers the polygons";

    // F1 saves the project with its style set; the program is closed and started again.
    const std::string stylesFile = dir + "p.styles";
    const auto before = std::filesystem::last_write_time(stylesFile);
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(stylesFile) != before; },
                        x11::kWaitLimit))
        << "F1 did not save the style set";
    ASSERT_TRUE(s.caughtUp());
    ASSERT_TRUE(s.click("close"));
    const std::optional<int> status = program->awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << s.dump();
    std::filesystem::remove(layoutFile);

    // Our reader finds the edits in the saved style set.
    int32_t mix = -1;
    {
        TmicroStyle saved(stylesFile);
        ASSERT_TRUE(saved.microLibrary->loadError.empty()) << saved.microLibrary->loadError;
        const auto value = [&](const char* name, int32_t code) {
            const int32_t i = saved.microLibrary->find(name, 6);
            return i < 0 ? -99 : saved.microLibrary->getItem(i)->getvalue(code);
        };
        EXPECT_EQ(value("Bracken", 601), 7);
        EXPECT_EQ(value("Bracken", 603), kUnderHatch.colour);
        EXPECT_EQ(value("Bracken", 2007), kHatch.colour);
        EXPECT_EQ(value("Zone A", 603), kStart.colour);
        mix = value("Zone B", 603);
        EXPECT_TRUE(midway(mix, kStart.colour, kFinish.colour));
        EXPECT_EQ(value("Zone C", 603), kFinish.colour);
    }
    // So does Python's configparser: each style's name with its fill type and colours.
    {
        const std::string script = "import configparser,sys\n"
                                   "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
                                   "c.optionxform=str\n"
                                   "c.read(sys.argv[1],encoding='latin-1')\n"
                                   "for s in c.sections():\n"
                                   "  n=c[s].get('name','')\n"
                                   "  d=dict(p.split(',') for p in c[s].get('codes','').split())\n"
                                   "  if n=='Bracken':\n"
                                   "    print(n,d.get('601'),d.get('603'),d.get('2007'))\n"
                                   "  elif n.startswith('Zone'):\n"
                                   "    print(n,d.get('603'))\n";
        const std::string out = home->path() + "py.out";
        const std::string err = home->path() + "py.err";
        ASSERT_EQ(runProgramSplit({"python3", "-c", script, stylesFile}, out, err), 0)
            << slurp(err);
        EXPECT_EQ(slurp(out), "Bracken 7 " + std::to_string(kUnderHatch.colour) + " " +
                                  std::to_string(kHatch.colour) + "\nZone A " +
                                  std::to_string(kStart.colour) + "\nZone B " +
                                  std::to_string(mix) + "\nZone C " +
                                  std::to_string(kFinish.colour) + "\n");
    }

    // Started again on the project, the map shows the same.
    program = std::make_unique<Program>(run + "stderr.txt", true,
                                        std::vector<std::string>{dir + "p.geo"});
    ASSERT_TRUE(program->started());
    shown = awaitShown(layoutFile, {"side 7"}, 12500, 13900);
    ASSERT_TRUE(shown) << s.dump();
    l = *shown;
    shot = settledScreenshot(xvfb.display(), run, "styleset_5_started_again.png");
    EXPECT_EQ(mapShowsTheEdits(shot, l), "");
    ASSERT_TRUE(s.click("close"));
    EXPECT_TRUE(program->awaitExit().has_value());
}

// "Save as the system style set" as a user who is not root, into a configuration folder that
// user cannot write: the program says why, shows no "DONE", and "styles.ini" keeps its bytes.
TEST_F(StyleSetEditorX11, SavingAsTheSystemSetIntoAReadOnlyFolderSaysWhy) {
    const x11::Xvfb& xvfb = x11::sharedServer();
    const std::string config = run + ".config/quorvane/";
    std::filesystem::create_directories(config);
    const std::string systemStyles = config + "styles.ini";
    {
        TmicroLibrary set;
        TmicroLibraryItem& e = *set.getItem(set.add(6));
        e.name = "Moorland";
        ASSERT_TRUE(set.savetofile(systemStyles));
    }
    giveTreeToUnprivileged(home->path());
    const auto sha256 = [&] { return x11::run({"sha256sum", systemStyles}).out; };
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(config))
            names.push_back(f.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    auto program = std::make_unique<Program>(run + "stderr.txt", true,
                                             std::vector<std::string>{dir + "p.geo"}, run);
    ASSERT_TRUE(program->started());
    Tsession s(run, layoutFile, true);
    ASSERT_TRUE(awaitShown(layoutFile, {"side 7"}, 12500, 13900)) << s.dump();
    ASSERT_TRUE(s.openEditor()) << s.dump();
    ASSERT_TRUE(s.caughtUp());

    // The folder turns read-only under the running program.
    const std::string hashBefore = sha256();
    ASSERT_FALSE(hashBefore.empty());
    const std::vector<std::string> namesBefore = listing();
    ASSERT_EQ(::chmod(config.c_str(), 0555), 0);
    ASSERT_TRUE(s.click("sse save"));
    const bool told = waitFor([&] { return !s.text("message text").empty(); }, x11::kWaitLimit);
    (void)settledScreenshot(xvfb.display(), {}, "styleset_6_read_only.png");
    const std::string message = s.text("message text");
    const Tlayout l = s.layout();
    if (l.boxes.count("message ok"))
        (void)s.click("message ok");
    ASSERT_TRUE(s.caughtUp());
    const Tlayout after = s.layout();
    ::chmod(config.c_str(), 0755);

    EXPECT_TRUE(told) << s.dump();
    EXPECT_NE(message.find("styles.ini"), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    EXPECT_EQ(after.values.at("done badges"), 0) << "DONE shown for a save that failed";
    EXPECT_EQ(sha256(), hashBefore);
    EXPECT_EQ(listing(), namesBefore) << "the save left a file behind";

    ASSERT_TRUE(s.click("close"));
    EXPECT_TRUE(program->awaitExit().has_value());
}

} // namespace
} // namespace qv::test::x11_styleseteditor_test

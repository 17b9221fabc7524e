// The built program under Xvfb, driven as a person would through the pages of the layer
// properties editor: the live layer's options page turns the coordinate grid on, the site mask
// page takes a mask drawing chosen in the open-file dialog and the map is hatched outside the mask
// while the polygon brush is in use, and a drawing layer's visibility page takes a drop-out scale
// that hides the layer once the wheel has zoomed out past it.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "controls/TfileButton.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TlabelPage2.h"
#include "project/TlayerEdit.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/TstyleChoice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_layerpages_test {
namespace {

// Pixels of the box, clipped to the shot, whose colour passes the test.
template <typename Test> int count(const plat::gfx::Bitmap& shot, const TRect& box, Test test) {
    int n = 0;
    for (int32_t y = std::max(box.top, 0); y < box.bottom && y < shot.height(); ++y)
        for (int32_t x = std::max(box.left, 0); x < box.right && x < shot.width(); ++x)
            n += test(shot.pixel(x, y)) ? 1 : 0;
    return n;
}

bool inside(const TRect& r, TPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

class LayerPagesX11 : public MainWindowFixture {
protected:
    // The folder the program's pickers open on.
    std::string maps() const { return home->path() + "run/Documents/Quorvane/My Maps/"; }

    // Starts the program on a project whose live layer holds one 1 km square west of the view's
    // centre (10000, 12500 at 1:25000), with what `more` adds; true once the square is seen
    // drawn.
    bool start(const std::function<void(Tproject&)>& more = {}) {
        std::filesystem::create_directories(maps());
        {
            Tproject p(nullptr, nullptr);
            p.live->fg
                ->add(6, Txyvalues{{9000, 12000},
                                   {10000, 12000},
                                   {10000, 13000},
                                   {9000, 13000},
                                   {9000, 12000}})
                ->updateBounds();
            if (more)
                more(p);
            EXPECT_TRUE(saveInView(p, maps() + "p.geo"));
        }
        runHome = std::make_unique<TrunHome>(home->path());
        xvfb = &x11::sharedServer();
        if (!xvfb->running())
            return false;
        program = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{maps() + "p.geo"});
        if (!program->started())
            return false;
        const bool ready = waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                if (layout.mp <= 0 || !layout.boxes.count("view") ||
                    !layout.boxes.count("side 3") || layout.status == "New project")
                    return false;
                const TPoint corner = layout.screen(9100, 12900);
                const plat::gfx::Bitmap shot = x11::screenshot(xvfb->display());
                return corner.x < shot.width() && corner.y < shot.height() &&
                       !isWhite(shot.pixel(corner.x, corner.y));
            },
            x11::kWaitLimit);
        if (!ready) {
            (void)x11::screenshot(xvfb->display(), "quorvane_layerpages_not_ready.png");
            ADD_FAILURE() << "the live layer was not seen drawn\n" << dump();
            return false;
        }
        return awaitSettled(runHome->run, runHome->layoutFile, layout);
    }
    void TearDown() override {
        closeProgram(program, runHome);
        MainWindowFixture::TearDown();
    }
    std::string dump() const { return programOutput(*runHome); }
    // Waits until the layout holds the line "<key>=<value>".
    bool awaitValue(const std::string& key, double value) {
        const bool seen = waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                const auto it = layout.values.find(key);
                return it != layout.values.end() && it->second == value;
            },
            x11::kWaitLimit);
        if (!seen)
            ADD_FAILURE() << "not " << value << ": " << key << "\n" << dump();
        return seen;
    }
    // Waits until the layout shows the key; its rectangle.
    std::optional<TRect> await(const std::string& key) {
        std::optional<TRect> found = awaitBox(runHome->layoutFile, key);
        layout = Tlayout::read(runHome->layoutFile);
        if (found)
            return found;
        (void)x11::screenshot(xvfb->display(), "quorvane_layerpages_missing.png");
        ADD_FAILURE() << "not shown: " << key << "\n" << dump();
        return std::nullopt;
    }
    bool clickKey(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    bool openSection(int32_t code) {
        return openSideSection(
            runHome->layoutFile, code, [this](const std::string& key) { return clickKey(key); },
            runHome->run);
    }
    // The live layer's editor from the live-layer panel's menu, on the tab.
    bool openLiveEditorOn(int32_t tab) {
        return openSection(3) && clickKey("menu 3.8") && await("layer editor") &&
               clickKey("layer tab " + std::to_string(tab)) && awaitValue("layer tab chosen", tab);
    }
    plat::gfx::Bitmap shot(const std::string& keepAs = {}) const {
        return x11::screenshot(xvfb->display(), keepAs);
    }

    x11::Xvfb* xvfb = nullptr;
    std::unique_ptr<TrunHome> runHome;
    std::unique_ptr<Program> program;
    Tlayout layout;
};

bool isGridGrey(int32_t c) {
    const int32_t r = plat::gfx::getR(c);
    return r > 120 && r < 240 && std::abs(r - plat::gfx::getG(c)) <= 3 &&
           std::abs(r - plat::gfx::getB(c)) <= 3;
}

// How many pixels of the screen column x within the view, left of the editor's box or below it,
// are grid grey: the best of the columns x - 1 to x + 1 (the map rounds its own way), and how
// many pixels of the column were looked at.
struct Tcolumn {
    int grey = 0;
    int rows = 0;
    [[nodiscard]] bool mostlyGrey() const { return rows > 100 && grey >= rows * 9 / 10; }
};
Tcolumn gridColumn(const plat::gfx::Bitmap& s, const Tlayout& l, int32_t x) {
    const TRect view = l.boxes.at("view");
    const TRect editor = l.boxes.count("layer editor") ? l.boxes.at("layer editor") : TRect{};
    Tcolumn best;
    for (int32_t cx = x - 1; cx <= x + 1; ++cx) {
        Tcolumn c;
        for (int32_t y = view.top + 40; y < view.bottom - 40 && y < s.height(); ++y) {
            if (inside(editor, {cx, y}))
                continue;
            ++c.rows;
            c.grey += isGridGrey(s.pixel(cx, y)) ? 1 : 0;
        }
        if (c.grey >= best.grey)
            best = c;
    }
    return best;
}

TEST_F(LayerPagesX11, ShowGridOnTheLiveOptionsPageDrawsTheGridAtOnce) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openLiveEditorOn(TlayerEdit::kLiveOptions));
    ASSERT_TRUE(await("options grid"));
    EXPECT_EQ(layout.values["options grid checked"], 0);
    EXPECT_EQ(layout.values["options spacing enabled"], 0);

    // The kilometre lines east of the centre, clear of the editor; none is grey yet.
    const TRect view = layout.boxes.at("view");
    std::vector<int32_t> columns;
    for (double x = 11000; layout.screen(x, 0).x < view.right - 40; x += 1000)
        columns.push_back(layout.screen(x, 0).x);
    ASSERT_FALSE(columns.empty());
    {
        const plat::gfx::Bitmap before = shot();
        for (const int32_t x : columns)
            EXPECT_LT(gridColumn(before, layout, x).grey, 20) << "column " << x;
    }

    ASSERT_TRUE(clickKey("options grid"));
    // The box and the controls it enables may reach the layout in two writes.
    ASSERT_TRUE(awaitValue("options grid checked", 1));
    EXPECT_TRUE(awaitValue("options spacing enabled", 1));
    EXPECT_TRUE(awaitValue("options grid colour enabled", 1));
    EXPECT_TRUE(awaitValue("options grid numbers enabled", 1));
    // The grid shows without "Refresh map": every kilometre line is grey down most of the view,
    // and the columns half way between stay clear.
    const bool drawn = waitFor(
        [&] {
            const plat::gfx::Bitmap s = shot();
            for (const int32_t x : columns)
                if (!gridColumn(s, layout, x).mostlyGrey())
                    return false;
            return true;
        },
        x11::kWaitLimit);
    const plat::gfx::Bitmap after = shot("quorvane_layerpages_grid.png");
    EXPECT_TRUE(drawn) << "grid lines not drawn\n" << dump();
    for (const int32_t x : columns) {
        const Tcolumn line = gridColumn(after, layout, x);
        EXPECT_TRUE(line.mostlyGrey())
            << "column " << x << ": " << line.grey << " of " << line.rows;
        const int32_t between = x - static_cast<int32_t>(std::lround(500 / layout.mp));
        EXPECT_LT(gridColumn(after, layout, between).grey, 20) << "column " << between;
    }
}

TEST_F(LayerPagesX11, ASiteMaskChosenInTheFileDialogHatchesTheMapOutsideIt) {
    // The mask: one polygon south-east of the centre, below where the editor opens.
    struct {
        double x1, y1, x2, y2;
    } const mask{11000, 10300, 12800, 11900};
    std::filesystem::create_directories(maps());
    {
        TgobArray g;
        g.add(6, Txyvalues{{mask.x1, mask.y1},
                           {mask.x2, mask.y1},
                           {mask.x2, mask.y2},
                           {mask.x1, mask.y2},
                           {mask.x1, mask.y1}})
            ->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, maps() + "site.dra"));
    }
    ASSERT_TRUE(start());
    // Inside and outside the mask in map terms, a little in from its edges; the outside to its
    // west, clear of the editor and of the live layer's square.
    auto screenBox = [&](double x1, double y1, double x2, double y2) {
        const TPoint a = layout.screen(x1, y2);
        const TPoint b = layout.screen(x2, y1);
        return TRect{a.x, a.y, b.x, b.y};
    };
    const TRect in = screenBox(mask.x1 + 150, mask.y1 + 150, mask.x2 - 150, mask.y2 - 150);
    const TRect out = screenBox(8000, mask.y1 + 150, mask.x1 - 400, mask.y2 - 150);
    auto hatch = [](int32_t c) { return !isWhite(c); };
    {
        const plat::gfx::Bitmap before = shot();
        ASSERT_EQ(count(before, in, hatch), 0);
        ASSERT_EQ(count(before, out, hatch), 0);
    }

    ASSERT_TRUE(openLiveEditorOn(TlayerEdit::kSiteMask));
    ASSERT_TRUE(await("mask file"));
    const TRect editor = layout.boxes.at("layer editor");
    ASSERT_FALSE(inside(editor, {in.left, in.top}) || inside(editor, {out.right, out.top}))
        << "the editor covers the sample boxes\n"
        << dump();
    EXPECT_EQ(layout.values["mask show enabled"], 0);
    EXPECT_EQ(layout.values["mask active enabled"], 0);

    // The file button's menu, "Browse", the drawing's row in the dialog and OK.
    ASSERT_TRUE(clickKey("mask file"));
    ASSERT_TRUE(clickKey("mask file menu " + std::to_string(TopenFileButton::kBrowse)));
    ASSERT_TRUE(clickKey("file dialog file site.dra"));
    (void)shot("quorvane_layerpages_mask_dialog.png");
    ASSERT_TRUE(clickKey("file dialog ok"));
    ASSERT_TRUE(awaitValue("mask show enabled", 1));
    EXPECT_EQ(layout.values["mask active checked"], 1);
    (void)shot("quorvane_layerpages_mask_page.png");

    // "Show mask when using drawing tools", then the polygon brush with the pointer over the map
    // away from the sample boxes: the outside is hatched darker, the inside left as it was.
    ASSERT_TRUE(clickKey("mask show"));
    ASSERT_TRUE(awaitValue("mask show checked", 1));
    ASSERT_TRUE(clickKey("tool 61"));
    ASSERT_TRUE(awaitValue("current tool", 61));
    const TPoint rest = layout.screen(13000, 14500);
    for (const int32_t step : {20, 0}) {
        ASSERT_TRUE(x11::xdotool(
            {"mousemove", std::to_string(rest.x - step), std::to_string(rest.y + step)}));
        std::this_thread::sleep_for(200ms);
    }
    int outside = 0;
    int insideHatch = 0;
    const bool hatched = waitFor(
        [&] {
            const plat::gfx::Bitmap s = shot();
            outside = count(s, out, hatch);
            insideHatch = count(s, in, hatch);
            return outside > out.width() * out.height() / 8;
        },
        x11::kWaitLimit);
    (void)shot("quorvane_layerpages_mask.png");
    EXPECT_TRUE(hatched) << "hatched pixels outside " << outside << " of "
                         << out.width() * out.height() << "\n"
                         << dump();
    EXPECT_EQ(insideHatch, 0);
}

TEST_F(LayerPagesX11, ADropOutScaleHidesTheLayerOnceTheWheelZoomsOutPastIt) {
    // Paths: five east-west lines south-east of the centre, below where the editor opens.
    const double x1 = 10500, y1 = 10000, x2 = 13000, y2 = 11500;
    std::filesystem::create_directories(maps());
    {
        TgobArray g;
        for (double y = y1; y <= y2; y += 375)
            g.add(2, Txyvalues{{x1, y}, {x2, y}})->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, maps() + "paths.dra"));
    }
    ASSERT_TRUE(start());
    // At the project's 1:25000.
    const double mp0 = layout.mp;
    auto scale = [&] { return 25000 * layout.mp / mp0; };
    // The paths' box on the screen, cut to the view and left of or below the editor: its pixels
    // and how many of them are not white.
    struct Tink {
        int pixels = 0;
        int inked = 0;
    };
    auto ink = [&](const plat::gfx::Bitmap& s) {
        const TRect editor =
            layout.boxes.count("layer editor") ? layout.boxes.at("layer editor") : TRect{};
        const TRect view = layout.boxes.at("view");
        const TPoint a = layout.screen(x1 - 50, y2 + 50);
        const TPoint b = layout.screen(x2 + 50, y1 - 50);
        Tink n;
        for (int32_t y = std::max(a.y, view.top); y < std::min(b.y, view.bottom); ++y)
            for (int32_t x = std::max(a.x, view.left); x < std::min(b.x, view.right); ++x)
                if (!inside(editor, {x, y})) {
                    ++n.pixels;
                    n.inked += isWhite(s.pixel(x, y)) ? 0 : 1;
                }
        return n;
    };
    ASSERT_EQ(ink(shot()).inked, 0);

    // The paths added from the layers panel's menu through the picker.
    ASSERT_TRUE(openSection(4));
    ASSERT_TRUE(clickKey("menu 4.1"));
    ASSERT_TRUE(clickKey("quick 101"));
    ASSERT_TRUE(clickKey("pick file paths.dra"));
    ASSERT_TRUE(clickKey("pick ok"));
    ASSERT_TRUE(await("row 0"));
    Tink drawn;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            drawn = ink(shot());
            return drawn.inked > 500;
        },
        x11::kWaitLimit))
        << "the paths were not drawn\n"
        << dump();
    ASSERT_NEAR(scale(), 25000, 1) << "the new layer moved the view";

    // The layer's editor from its row, the visibility page, a drop-out of 1:45000 typed.
    ASSERT_TRUE(clickKey("row 0"));
    ASSERT_TRUE(await("layer editor"));
    ASSERT_TRUE(clickKey("layer tab " + std::to_string(TlayerEdit::kVisibility)));
    ASSERT_TRUE(awaitValue("layer tab chosen", TlayerEdit::kVisibility));
    ASSERT_TRUE(clickKey("vis drop out"));
    std::vector<std::string> keys{"key", "End"};
    for (int i = 0; i < 14; ++i)
        keys.push_back("BackSpace");
    ASSERT_TRUE(x11::xdotool(keys));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "45000"}));
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout));
    const Tink typed = ink(shot("quorvane_layerpages_dropout_typed.png"));
    ASSERT_GT(typed.pixels, 10000) << "the editor covers the paths\n" << dump();
    EXPECT_GT(typed.inked, 500) << "the paths went before the map was drawn again";

    // The editor closed with a second click on the row (the map is drawn again, at 1:25000 the
    // paths stay); then the wheel over the paths, one notch at a time, each centring the map on
    // the point under the pointer: they stay while the scale is below 1:45000 (1:40000 on the
    // way) and go once it is past.
    ASSERT_TRUE(clickKey("row 0"));
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            return layout.boxes.count("layer editor") == 0;
        },
        x11::kWaitLimit))
        << dump();
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout));
    EXPECT_GT(ink(shot()).inked, 500) << "gone at 1:25000";
    bool gone = false;
    for (int notch = 0; notch < 8 && !gone; ++notch) {
        const double before = layout.mp;
        const TPoint over = layout.screen((x1 + x2) / 2, (y1 + y2) / 2);
        ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y)}));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(x11::xdotool({"click", "5"}));
        ASSERT_TRUE(waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                return layout.mp != before;
            },
            x11::kWaitLimit))
            << "the wheel did not zoom\n"
            << dump();
        ASSERT_GT(layout.mp, before) << "the wheel zoomed in";
        ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout));
        const Tink now = ink(shot("quorvane_layerpages_dropout_" + std::to_string(notch) + ".png"));
        ASSERT_GT(now.pixels, 1000) << "the paths left the view at 1:" << scale();
        if (scale() < 45000) {
            EXPECT_GT(now.inked, 100) << "gone at 1:" << scale();
        } else {
            EXPECT_EQ(now.inked, 0) << "still drawn at 1:" << scale();
            gone = true;
        }
    }
    EXPECT_TRUE(gone) << "the wheel never zoomed out past 1:45000";
}

// The live layer's labels restyled on the labels page of its editor as a person does it: "Apply
// one style", a font height of 3.5 mm typed and bold checked; after "Refresh map" the labels
// draw larger, and the project saved under a new name holds the layer's new label codes.
TEST_F(LayerPagesX11, OneLabelStyleTypedOnTheLabelsPageDrawsLargerLabels) {
    // Three labelled points south-east of the centre, below where the editor opens.
    const double x1 = 10500, y1 = 10000, x2 = 13000, y2 = 11500;
    ASSERT_TRUE(start([&](Tproject& p) {
        const char* names[] = {"Church", "Mill", "Farm"};
        for (int i = 0; i < 3; ++i) {
            Tgob* g = p.live->fg->add(1, Txyvalues{{10900 + 800.0 * i, 10400 + 400.0 * i}});
            g->fcaption = names[i];
            g->updateBounds();
        }
        p.live->styleChoice->labelOptions = {{"caption", 1}};
    }));
    // Dark pixels of the labels' box, left of or below the editor.
    auto ink = [&](const plat::gfx::Bitmap& s) {
        const TRect editor =
            layout.boxes.count("layer editor") ? layout.boxes.at("layer editor") : TRect{};
        const TRect view = layout.boxes.at("view");
        const TPoint a = layout.screen(x1, y2);
        const TPoint b = layout.screen(x2, y1);
        int n = 0;
        for (int32_t y = std::max(a.y, view.top); y < std::min(b.y, view.bottom); ++y)
            for (int32_t x = std::max(a.x, view.left); x < std::min(b.x, view.right); ++x) {
                const int32_t c = s.pixel(x, y);
                n += !inside(editor, {x, y}) && plat::gfx::getR(c) < 100 &&
                     plat::gfx::getG(c) < 100 && plat::gfx::getB(c) < 100;
            }
        return n;
    };
    int before = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            before = ink(shot());
            return before > 30;
        },
        x11::kWaitLimit))
        << "no labels drawn\n"
        << dump();
    (void)shot("quorvane_labelstyle_before.png");

    ASSERT_TRUE(openLiveEditorOn(TlayerEdit::kLabels));
    ASSERT_TRUE(clickKey("layer label back"));
    ASSERT_TRUE(clickKey("layer label back list " + std::to_string(TlabelPage2::kOneStyle)));
    ASSERT_TRUE(clickKey("layer label height"));
    std::vector<std::string> keys{"key", "End"};
    for (int i = 0; i < 8; ++i)
        keys.push_back("BackSpace");
    ASSERT_TRUE(x11::xdotool(keys));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "3.5"}));
    ASSERT_TRUE(clickKey("layer label bold"));
    ASSERT_TRUE(awaitValue("layer label bold checked", 1));
    (void)shot("quorvane_labelstyle_page.png");
    ASSERT_TRUE(awaitValue("layer refresh enabled", 1));
    ASSERT_TRUE(clickKey("layer refresh"));
    int after = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            after = ink(shot());
            return after > before * 3 / 2;
        },
        x11::kWaitLimit))
        << "labels not larger: " << before << " dark pixels before, " << after << " after\n"
        << dump();
    (void)shot("quorvane_labelstyle_after.png");

    // "Save project as" with a name typed into the picker; python reads the layer's codes.
    ASSERT_TRUE(openSection(1));
    ASSERT_TRUE(clickKey("menu 1.3"));
    ASSERT_TRUE(clickKey("quick 301"));
    ASSERT_TRUE(clickKey("pick name"));
    // The picker offers the project's own name: it goes first.
    std::vector<std::string> erase{"key", "End"};
    for (int i = 0; i < 12; ++i)
        erase.push_back("BackSpace");
    ASSERT_TRUE(x11::xdotool(erase));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "20", "labels.geo"}));
    ASSERT_TRUE(clickKey("pick ok"));
    const std::string geo = maps() + "labels.geo";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(geo); }, x11::kWaitLimit)) << dump();
    const std::string out = home->path() + "codes.txt";
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import configparser,sys\n"
                          "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                          "c.optionxform=str\n"
                          "c.read(sys.argv[1],encoding='cp1252')\n"
                          "for s in c.sections():\n"
                          "  if 'label codes' in c[s]:\n"
                          "    print(' '.join(sorted(c[s]['label codes'].split())))\n",
                          geo},
                         out),
              0)
        << slurp(out);
    EXPECT_EQ(slurp(out), "1202,1 1210,350\n");
}

} // namespace
} // namespace qv::test::x11_layerpages_test

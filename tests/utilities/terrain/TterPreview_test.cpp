// The terrain page's previews in the Utilities tab's preview area, its jobs on the GB terrain set
// over the GB picture, and "Terraform bitmap", told by the pixels they draw and the files they
// write.

#include "../pages/PagesFixture.h"
#include "support/Golden.h"
#include "support/Programs.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TsideBar.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/r_BitBase.h"
#include "terrain/TTer.h"
#include "terrain/Tgrid.h"
#include "terrain/Tslope.h"
#include "terrain/TterSet.h"
#include "terrain/panels/TslopeOptions.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

namespace qv::test {
namespace {

using r_utility::TterPanel;
using r_utility::TterPick;

// Runs whole jobs of the terrain page and examines the bitmap that its preview drew. The fixture
// lends the page a preview frame, a renderer placed in the global r_slope::slope, and queued
// answers for the file pickers. The helpers ter(), image() and gb() write small inputs whose
// heights and colours can be worked out by hand. A test queues answers, clicks a menu item, reads
// pixels through drawn(), then saves and reads the output back. GB jobs also need gb() before the
// click, since it supplies the tile set and the stored focus.
constexpr int32_t kMaroon = 128;
// Colours are whole numbers with red in the lowest byte: this one is red 255, green 255, blue 220,
// a pale yellow, and 0xFF0000 in the tests below is blue.
constexpr int32_t kTriangle = 0xDCFFFF;
constexpr int32_t kWhite = 0xFFFFFF;

std::string resourcesDir() {
    // Without the variable the path is relative, so the tests then have to be started from the
    // directory that contains tests/data.
    const char* data = std::getenv("QV_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../../resources/";
}

class TerPreviewTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        preview = new TviewScroll(form.get());
        preview->setParent(form.get());
        preview->setBounds(0, 0, 400, 300);
        preview->setVisible(false);
        page = new TterPanel(form.get());
        page->setVisible(false);
        page->preview = preview;
        page->onWait = [](const std::string&, double) {};
        page->onWaitHide = [] {};
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
        page->onDone = [this] { ++dones; };
        page->onPickFile = [this](const TterPick&) {
            if (answers.empty())
                return std::vector<std::string>{};
            auto a = answers.front();
            answers.pop_front();
            return a;
        };
        // The renderer is a global shared with other tests, so the old pointer is kept and put
        // back in TearDown().
        before = r_slope::slope;
        r_slope::slope = &renderer;
    }
    void TearDown() override {
        // The page goes first, while the renderer is still installed and the tile set it points to
        // still exists. The base fixture comes last because the form that owns the page belongs to
        // it.
        delete page;
        r_slope::slope = before;
        PagesFixture::TearDown();
    }
    // A plain item passes its own id twice; a GB choice passes the item's id as top and itemGB as
    // id.
    void click(int32_t top, int32_t id) {
        page->ftopid = top;
        page->fid = id;
        page->doClick(page);
    }
    std::string ter(const std::string& name, int32_t cols, int32_t rows, double x0, double y0,
                    double cell, const std::function<double(int32_t, int32_t)>& z) {
        // The height function is given column and row, in that order. The grid is written to disk
        // and opened by the page like a user's file.
        Tgrid grid(static_cast<uint32_t>(cols), static_cast<uint32_t>(rows), x0, y0, cell);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c)
                grid.setItem(c, r, z(c, r));
        const std::string f = file(name);
        EXPECT_TRUE(TTerWrite::create(f, grid));
        return f;
    }
    // A calibrated picture of one colour: lower-left corner (x0, y0), mp metres a pixel.
    std::string image(const std::string& name, int32_t w, int32_t h, double x0, double y0,
                      double mp, int32_t colour, bool calibrate = true) {
        plat::gfx::Bitmap bm(w, h, plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setPixel(x, y, colour);
        const std::string f = file(name);
        EXPECT_TRUE(plat::gfx::saveImage(f, bm, plat::gfx::ImageFormat::Bmp));
        if (calibrate) {
            // The place of the picture is kept in a world file beside it, so leaving this out
            // gives an image with no calibration.
            EXPECT_TRUE(r_BitBase::MakeWorldFile(f, w, h, x0, y0, mp));
        }
        return f;
    }
    // The preview frame's view and the bitmap it drew.
    [[nodiscard]] TviewPanel* shownView() const { return preview->viewPanel(); }
    // Needs a view in the preview frame, so the tests check shownView() before reading pixels.
    [[nodiscard]] const plat::gfx::Bitmap& drawn() const { return *shownView()->view->fbm; }
    // Pixels of the drawn preview that pass the test, inside a ground box or outside it.
    int32_t count(const std::function<bool(int32_t)>& is, double x1, double y1, double x2,
                  double y2, bool inside = true) const {
        const Tview& v = *shownView()->view;
        TRect r;
        // Ground y grows upwards and screen y downwards, so the top left of the box comes from x1
        // with y2. The right and bottom edges are left out of the box, and count as outside when
        // inside is false.
        v.screenXY(x1, y2, r.left, r.top);
        v.screenXY(x2, y1, r.right, r.bottom);
        const plat::gfx::Bitmap& bm = drawn();
        int32_t n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x) {
                const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                if (in == inside && is(bm.pixel(x, y)))
                    ++n;
            }
        return n;
    }
    int32_t countAll(int32_t colour) const {
        const plat::gfx::Bitmap& bm = drawn();
        int32_t n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += bm.pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    // The GB terrain set: one tile of 10 km with a round hill, over the GB picture.
    void gb() {
        std::filesystem::create_directories(file("tiles"));
        // 201 nodes 50 m apart span 200 x 50 = 10000 m. The top, 300 high, is at node (100, 100),
        // which is (405000, 205000), and the ground drops 3 a node to reach 0 at 100 nodes, 5 km
        // away.
        ter("tiles/hill.ter", 201, 201, 400000, 200000, 50, [](int32_t c, int32_t r) {
            return std::max(0.0, 300 - std::hypot(c - 100, r - 100) * 3);
        });
        // The tile is written before the set is made from its folder. The fixture owns the set and
        // the page is given a bare pointer.
        gbSet = std::make_unique<TterSet>(file("tiles"), "ter");
        page->gbSet = gbSet.get();
        page->gbPicture = resourcesDir() + "gb.jpg";
        page->ukPresent = true;
        page->reenter();
        r_base::settings().writestring("preferences", "GB focus", "401000,202000,405000,206000");
    }
    void settle(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }

    TviewScroll* preview = nullptr;
    TterPanel* page = nullptr;
    std::deque<std::vector<std::string>> answers;
    std::unique_ptr<TterSet> gbSet;
    Tslope renderer;
    Tslope* before = nullptr;
};

// Works because the preview's background is white: whatever else was drawn there counts.
bool shaded(int32_t c) {
    return c != kWhite;
}

TEST_F(TerPreviewTest, TheImportedGridShowsSlopeShadedWithinItsBounds) {
    // A slope rising east and north, 41 x 21 cells of 25 m.
    std::ofstream(file("g.asc")) << [] {
        std::string s = "ncols 41\nnrows 21\nxllcorner 0\nyllcorner 0\ncellsize 25\n"
                        "NODATA_value -9999\n";
        for (int r = 0; r < 21; ++r) {
            // The first row of the text is the northern one, so (20 - r) makes the heights rise to
            // the north: 300 at the north-west corner and 100 at the south-west.
            for (int c = 0; c < 41; ++c)
                s += std::to_string(100 + c * 20 + (20 - r) * 10) + (c < 40 ? " " : "\n");
        }
        return s;
    }();
    // The job asks twice, first for the text grid and then for the terrain file to write.
    answers = {{file("g.asc")}, {file("g.ter")}};
    click(TterPanel::itemAsc, TterPanel::itemAsc);
    ASSERT_EQ(dones, 1);
    ASSERT_TRUE(preview->visible());
    ASSERT_EQ(shownView(), page->vp);
    const TTerRead& t = *page->ter;
    // The outer nodes.
    const double x1 = t.minx, y1 = t.miny;
    // A row of n nodes has n - 1 gaps, so 41 columns of 25 m reach 1000 m from the first node to
    // the last.
    const double x2 = x1 + (t.cols - 1) * t.cellsize, y2 = y1 + (t.rows - 1) * t.cellsize;
    // Half a cell in from the outer nodes the whole grid is shaded; nothing is drawn outside.
    const int32_t inside = count(shaded, x1 + 13, y1 + 13, x2 - 13, y2 - 13);
    const int32_t all = count([](int32_t) { return true; }, x1 + 13, y1 + 13, x2 - 13, y2 - 13);
    // The margin of 13 m is just over half of the 25 m cell. Counting with a test that is true for
    // every pixel gives the size of the box, and this lower limit stops an empty box from passing
    // the comparison that follows.
    EXPECT_GT(all, 1000);
    EXPECT_EQ(inside, all);
    EXPECT_EQ(count(shaded, x1 - 13, y1 - 13, x2 + 13, y2 + 13, false), 0);
}

TEST_F(TerPreviewTest, FileContoursShowInDarkRedAndFollowTheSpacing) {
    // A cone 200 high at node (20, 20) that loses 10 a node, so it is down to 0 at 20 nodes, or
    // 200 m, from the middle.
    const std::string f = ter("c.ter", 41, 41, 0, 0, 10, [](int32_t c, int32_t r) {
        return std::max(0.0, 200 - std::hypot(c - 20, r - 20) * 10);
    });
    // The page's side item names the terrain file while the job runs.
    auto* item = new TsideItem(form.get());
    page->si = item;
    answers = {{f}};
    click(TterPanel::itemContours, TterPanel::itemContours);
    ASSERT_EQ(shownView(), page->vp);
    EXPECT_EQ(item->fStatus, f);
    // The count at the starting spacing of 50 is what the closer spacing of 25 has to exceed; 500
    // is higher than the cone and must leave nothing.
    const int32_t at50 = countAll(kMaroon);
    EXPECT_GT(at50, 100);
    // A spacing above the hill leaves no contour; a closer one draws more.
    for (const auto& [typed, fewer] : {std::pair{"500", true}, std::pair{"25", false}}) {
        SCOPED_TRACE(typed);
        page->options->spaceEdit->settext(typed);
        page->options->doClick(page->options->spaceEdit);
        if (fewer)
            EXPECT_EQ(countAll(kMaroon), 0);
        else
            EXPECT_GT(countAll(kMaroon), at50);
    }
    EXPECT_TRUE(messages.empty());
    page->doClose();
    EXPECT_EQ(item->fStatus, "");
}

TEST_F(TerPreviewTest, GeneratedBitmapIsRenderedAtSetUpAndFillsTheTerrainsBox) {
    const std::string f = ter("b.ter", 41, 21, 0, 0, 25,
                              [](int32_t c, int32_t r) { return 100 + c * 10.0 + r * 2.0; });
    answers = {{f}};
    click(TterPanel::itemBitmap, TterPanel::itemBitmap);
    ASSERT_TRUE(page->previewValid);
    // 1000 pixels wide; 1025 m by 525 m.
    ASSERT_EQ(page->previewBm->width(), 1000);
    // The height keeps the terrain's shape: 1000 x 525 / 1025 = 512.2, cut to 512 rows.
    EXPECT_EQ(page->previewBm->height(), 512);
    ASSERT_EQ(shownView(), page->vp);
    const Tview& v = *page->vp->view;
    const double x2 = page->ter->maxx, y2 = page->ter->maxy;
    // The picture stretched over the terrain's place: its colours there (the renderer's texture
    // averaged over a few pixels), white outside.
    auto mean = [](const plat::gfx::Bitmap& bm, int32_t cx, int32_t cy, int32_t r, int shift) {
        double sum = 0;
        for (int32_t y = cy - r; y <= cy + r; ++y)
            for (int32_t x = cx - r; x <= cx + r; ++x)
                sum += (bm.pixel(x, y) >> shift) & 255;
        return sum / ((2 * r + 1) * (2 * r + 1));
    };
    for (const auto& [gx, gy] : {std::pair{100.0, 100.0}, std::pair{900.0, 400.0}}) {
        SCOPED_TRACE(gx);
        int32_t xi = 0, yi = 0;
        v.screenXY(gx, gy, xi, yi);
        const auto px = static_cast<int32_t>(gx / x2 * 1000);
        // Picture rows are counted from the north edge, so the northing is taken from the top
        // before it is scaled.
        const auto py = static_cast<int32_t>((y2 - gy) / y2 * 512);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(mean(drawn(), xi, yi, 2, shift), mean(*page->previewBm, px, py, 6, shift),
                        8);
    }
    EXPECT_EQ(count(shaded, 0, 0, x2, y2, false), 0);
}

TEST_F(TerPreviewTest, SpotHeightTrianglesFillTheHullOnly) {
    const std::string csv = file("p.csv");
    std::ofstream(csv) << "X,Y,Z\n0,0,10\n1000,0,20\n0,1000,30\n1000,1000,40\n500,500,90\n";
    answers = {{csv}};
    click(TterPanel::itemSpot, TterPanel::itemSpot);
    // The headings X, Y and Z select their fields by themselves, so the import can be pressed at
    // once.
    page->options->doClick(page->options->importBut);
    ASSERT_EQ(shownView(), page->vpb);
    EXPECT_DOUBLE_EQ(page->vpb->extent.left, 0);
    EXPECT_DOUBLE_EQ(page->vpb->extent.top, 1000);
    const Tview& v = *page->vpb->view;
    int32_t xi = 0, yi = 0;
    // The point lies well inside the triangle (0, 0), (1000, 0), (500, 500), clear of its sides,
    // so the pixel read is the fill and not an edge.
    v.screenXY(500, 200, xi, yi);
    EXPECT_EQ(drawn().pixel(xi, yi), kTriangle);
    // The enclosing triangles are not drawn.
    EXPECT_EQ(count([](int32_t c) { return c == kTriangle; }, -5, -5, 1005, 1005, false), 0);
}

TEST_F(TerPreviewTest, GbExtractStartsAtTheStoredFocusOverTheFadedPicture) {
    gb();
    click(TterPanel::itemExtract, TterPanel::itemGB);
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(shownView(), page->vpb);
    EXPECT_TRUE(page->options->extentShown());
    const boxrec& b = page->vpb->extent;
    EXPECT_DOUBLE_EQ(b.left, 401000);
    EXPECT_DOUBLE_EQ(b.bottom, 202000);
    EXPECT_DOUBLE_EQ(b.right, 405000);
    EXPECT_DOUBLE_EQ(b.top, 206000);
    // The view is centred on the focus: halfway between 401000 and 405000.
    EXPECT_DOUBLE_EQ(page->vpb->view->centrex, 403000);
    // The picture at half strength: no channel below the middle, and not all white.
    const plat::gfx::Bitmap& bm = drawn();
    // A colour mixed half and half with white cannot fall below 255 / 2, so a channel under 127
    // would show that the picture was drawn unfaded.
    int32_t coloured = 0, dark = 0;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            const int32_t p = bm.pixel(x, y);
            coloured += p != kWhite ? 1 : 0;
            for (int s = 0; s < 24; s += 8)
                dark += ((p >> s) & 255) < 127 ? 1 : 0;
        }
    EXPECT_GT(coloured, bm.width() * bm.height() / 4);
    EXPECT_EQ(dark, 0);
    // Kept to be looked at.
    (void)plat::gfx::saveImage(outputFolder() + "/terrain_gb_extract.png", bm,
                               plat::gfx::ImageFormat::Png);

    // A typed extent moves the box and becomes the focus.
    r_utility::TextentPanel& e = *page->options->extentPanel;
    e.setExtent(402000, 203000, 404000, 205000);
    // Passing the extent editor as sender tells the page that its numbers have changed.
    page->doClick(&e);
    EXPECT_DOUBLE_EQ(page->vpb->extent.left, 402000);
    EXPECT_EQ(r_base::settings().readString("preferences", "GB focus", ""),
              "402000,203000,404000,205000");

    answers = {{file("gb.ter")}};
    page->options->doClick(page->options->saveBut);
    EXPECT_EQ(dones, 1);
    TTer t;
    ASSERT_TRUE(t.setname(file("gb.ter")));
    // 2000 m at the tile's 50 m gives 40 steps and so 41 nodes, with the south-west one exactly on
    // the typed corner.
    EXPECT_EQ(t.fcols, 41U);
    EXPECT_EQ(t.frows, 41U);
    EXPECT_DOUBLE_EQ(t.fminx, 402000);
    // The tile's sample at the extract's centre (403000, 204000).
    EXPECT_NEAR(t.getItem(20, 20), 300 - std::hypot(40, 20) * 3, 1e-3);
}

TEST_F(TerPreviewTest, GbContoursAreDrawnOnlyAfterTheSave) {
    gb();
    click(TterPanel::itemContours, TterPanel::itemGB);
    ASSERT_EQ(shownView(), page->vpb);
    EXPECT_EQ(countAll(kMaroon), 0);
    // A spacing typed runs the set-up again: back to the stored focus, still no contours.
    page->vpb->view->setmp(1);
    page->options->spaceEdit->settext("20");
    page->options->doClick(page->options->spaceEdit);
    // The scale was set to 1 m a pixel as a mark. Fitting a focus 4 km wide into a 400 pixel
    // preview needs about 10 or more, so a larger value shows that the set-up ran.
    EXPECT_GT(page->vpb->view->mp(), 1);
    EXPECT_DOUBLE_EQ(page->options->spacing, 20);
    EXPECT_EQ(countAll(kMaroon), 0);

    answers = {{file("gb.dra")}};
    page->options->doClick(page->options->saveBut);
    EXPECT_EQ(dones, 1);
    EXPECT_GT(countAll(kMaroon), 50);
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, file("gb.dra")));
    // Without a contour the loop below would pass without checking anything.
    ASSERT_GT(back.getcount(), 0);
    for (int32_t i = 0; i < back.getcount(); ++i)
        EXPECT_DOUBLE_EQ(std::fmod(back.getItem(i)->z, 20), 0);
}

TEST_F(TerPreviewTest, DraggedBoxRerunsTheGbSetUpOnceASecondAfterItStops) {
    gb();
    // This test moves a real pointer over the preview, so the frame has to be visible before the
    // click that fills it.
    preview->setVisible(true);
    click(TterPanel::itemContours, TterPanel::itemGB);
    // The reference is still used after the set-up has run again, so the test relies on the set-up
    // keeping the same panel.
    TviewPanelBox& box = *page->vpb;
    app->processMessages();
    int32_t cx = 0, cy = 0;
    box.view->screenXY(403000, 204000, cx, cy);
    const TPoint origin = box.clientToScreen({0, 0});
    const double mp = box.view->mp();
    // Pressing at the centre of the focus, (403000, 204000), takes hold of the box as a whole, so
    // the drag moves it without changing its size.
    moveTo(origin.x + cx, origin.y + cy);
    down();
    // The four moves take 1200 ms together, longer than the delay, but the pauses are 300 ms, so a
    // delay that restarts with the movement does not run out on the way.
    for (int step = 1; step <= 4; ++step) {
        moveTo(origin.x + cx + step * 5, origin.y + cy);
        settle(300);
    }
    up();
    ASSERT_NEAR(page->options->extentPanel->x1(), 401000 + 20 * mp, 1e-6);
    const std::string focus = r_base::settings().readString("preferences", "GB focus", "");
    // A drag of 20 pixels to the right adds 20 times the metres a pixel to both x values and
    // leaves y alone. nearbyint() follows the whole-metre rounding with which the focus is stored.
    EXPECT_EQ(focus, std::to_string(static_cast<int64_t>(std::nearbyint(401000 + 20 * mp))) +
                         ",202000," +
                         std::to_string(static_cast<int64_t>(std::nearbyint(405000 + 20 * mp))) +
                         ",206000");
    // The set-up zooms to the focus; mark the view to see when it runs.
    box.view->setmp(1);
    // 300 ms had already passed between the last move and the release, so quiet for another 999 ms
    // shows that the second counts from the release. One more millisecond completes it.
    settle(999);
    EXPECT_DOUBLE_EQ(box.view->mp(), 1);
    settle(1);
    EXPECT_GT(box.view->mp(), 1);
    box.view->setmp(1);
    // Five more seconds leave the mark in place, so one drag leads to one run of the set-up.
    settle(5000);
    EXPECT_DOUBLE_EQ(box.view->mp(), 1);
    EXPECT_EQ(countAll(kMaroon), 0);
}

TEST_F(TerPreviewTest, GbBitmapSavedBeforeAnyRenderingIsRenderedFirst) {
    gb();
    click(TterPanel::itemBitmap, TterPanel::itemGB);
    // For GB the set-up stops short of rendering, unlike the job on a terrain file, so the save
    // has to produce the picture itself.
    EXPECT_FALSE(page->previewValid);
    // Set directly, without a change report, so nothing is rendered yet. The 4 km focus over 200
    // pixels gives the 20 m a pixel expected below.
    page->options->pixelwidth = 200;
    answers = {{file("gb.tif")}};
    // The rendering options' own save reaches the page with those options as sender.
    page->doClick(page->options->slopeOpt);
    ASSERT_EQ(dones, 1) << (messages.empty() ? "" : messages.front());
    ASSERT_NE(page->previewBm, nullptr);
    EXPECT_EQ(page->previewBm->width(), 200);
    EXPECT_EQ(page->previewBm->height(), 200);
    // The box shows the page's bitmap through a plain pointer and does not own it, so the two have
    // to change together.
    EXPECT_EQ(page->vpb->boxBm, page->previewBm.get());
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r_BitBase::getCalibration(file("gb.tif"), x1, y1, x2, y2, mp, w, h));
    EXPECT_NEAR(x1, 401000, 1e-3);
    EXPECT_NEAR(y1, 202000, 1e-3);
    EXPECT_NEAR(mp, 20, 1e-6);
}

TEST_F(TerPreviewTest, TerraformRefusesAnUncalibratedImageOrATerrainElsewhere) {
    const std::string t =
        ter("t.ter", 21, 21, 0, 0, 50, [](int32_t c, int32_t) { return c * 5.0; });
    struct Case {
        std::deque<std::vector<std::string>> answers;
        const char* said;
    };
    // The first case queues one answer because an image without calibration is refused before a
    // terrain is asked for. In the second the image starts at 50 km while the terrain ends near 1
    // km, so they do not meet.
    const Case cases[] = {
        {{{image("plain.bmp", 20, 10, 0, 0, 1, 0xFF0000, false)}}, "the bitmap is not calibrated"},
        {{{image("far.bmp", 20, 10, 50000, 50000, 10, 0xFF0000)}, {t}},
         "The selected terrain file does not include the area of the image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        messages.clear();
        answers = c.answers;
        click(TterPanel::itemTerraform, TterPanel::itemTerraform);
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_EQ(messages[0], c.said);
        // A refused job leaves neither a terrain nor a picture behind, so the next case starts
        // clear of it.
        EXPECT_EQ(page->ter, nullptr);
        EXPECT_FALSE(page->previewValid);
    }
}

TEST_F(TerPreviewTest, TerraformDrawsTheTerrainOverTheImageAndSavesItsPlace) {
    const std::string t = ter("t.ter", 41, 21, 0, 0, 25,
                              [](int32_t c, int32_t r) { return 100 + c * 10.0 + r * 2.0; });
    // Blue, 200 x 100 pixels of 5 m.
    const std::string img = image("blue.bmp", 200, 100, 0, 0, 5, 0xFF0000);
    answers = {{img}, {t}};
    click(TterPanel::itemTerraform, TterPanel::itemTerraform);
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(page->previewValid);
    ASSERT_EQ(page->previewBm->width(), 200);
    ASSERT_EQ(page->previewBm->height(), 100);
    // The width starts at the image's own, so one picture pixel matches one image pixel here.
    EXPECT_EQ(page->options->pixelwidth, 200);
    // The image shows through the shading; the terrain changed it.
    int32_t blue = 0, changed = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const int32_t p = page->previewBm->pixel(x, y);
            // Counts a pixel as blue when its blue is more than twice the stronger of red and
            // green, which allows for shading that darkens or tints it.
            blue += ((p >> 16) & 255) > 2 * std::max(p & 255, (p >> 8) & 255) ? 1 : 0;
            changed += p != 0xFF0000 ? 1 : 0;
        }
    EXPECT_GT(blue, 200 * 100 * 9 / 10);
    // Together the two limits rule out both extremes: shading that hides the image, and an image
    // copied without shading.
    EXPECT_GT(changed, 200 * 100 / 2);
    ASSERT_EQ(shownView(), page->vp);

    answers = {{file("tf.jpg")}};
    page->doClick(page->options->slopeOpt);
    EXPECT_EQ(dones, 1);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r_BitBase::getCalibration(file("tf.jpg"), x1, y1, x2, y2, mp, w, h));
    EXPECT_NEAR(x1, 0, 1e-6);
    // The saved file keeps the image's place: 100 rows of 5 m put the top edge at 500.
    EXPECT_NEAR(y2, 500, 1e-6);
    EXPECT_NEAR(mp, 5, 1e-9);
}

TEST_F(TerPreviewTest, GbTerraformTakesItsHeightsFromTheTileSet) {
    gb();
    // Green, over the hill's top.
    answers = {{image("green.bmp", 100, 100, 404000, 204000, 20, 0x00FF00)}};
    // The picker queue holds the image alone; the heights come from the tile set that gb()
    // installed. The image covers 404000 to 406000 by 204000 to 206000, inside the tile.
    click(TterPanel::itemTerraform, TterPanel::itemGB);
    ASSERT_TRUE(messages.empty()) << messages.front();
    // No terrain file was asked for.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(page->ter, nullptr);
    ASSERT_TRUE(page->previewValid);
    ASSERT_EQ(page->previewBm->width(), 100);
    // This counter hides the function of the same name for the rest of the test.
    int32_t green = 0, shaded = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const int32_t p = page->previewBm->pixel(x, y);
            green += ((p >> 8) & 255) > 2 * std::max(p & 255, (p >> 16) & 255) ? 1 : 0;
            shaded += p != 0x00FF00 ? 1 : 0;
        }
    EXPECT_GT(green, 100 * 100 * 9 / 10);
    EXPECT_GT(shaded, 100 * 100 / 2);
    ASSERT_EQ(shownView(), page->vp);
    int32_t xi = 0, yi = 0;
    // The top of the hill is also the centre of the image, so the preview must have something
    // other than white there.
    page->vp->view->screenXY(405000, 205000, xi, yi);
    EXPECT_NE(drawn().pixel(xi, yi), kWhite);
}

TEST_F(TerPreviewTest, TerraformStartsThePixelWidthAtTheImagesWidthWithinTwoThousand) {
    const std::string t =
        ter("t.ter", 41, 41, 0, 0, 250, [](int32_t c, int32_t) { return c * 5.0; });
    struct Case {
        int32_t w, h, width;
    };
    // The limit of 2000 applies to the longer side. 2100 x 1050 is cut to 2000 wide; 1050 x 2100
    // is cut to 2000 high, which leaves 2000 x 1050 / 2100 = 1000 for the width. 300 stays as it
    // is.
    for (const Case c : {Case{300, 100, 300}, Case{2100, 1050, 2000}, Case{1050, 2100, 1000}}) {
        SCOPED_TRACE(c.w);
        answers = {{image("i" + std::to_string(c.w) + ".bmp", c.w, c.h, 0, 0, 1, 0xFF0000)}, {t}};
        click(TterPanel::itemTerraform, TterPanel::itemTerraform);
        EXPECT_EQ(page->options->pixelwidth, c.width);
        EXPECT_EQ(page->options->pixelEdit->gettext(), std::to_string(c.width));
    }
}

TEST_F(TerPreviewTest, TerraformOfAnImageTooLargeForTheRendererIsRefused) {
    // 20000 x 20000 pixels of 1 m, stored sparse: a few kilobytes on disk.
    const std::string big = file("big.tif");
    // Needs the gdal_create program on the machine. The corners are given as upper left (0, 20000)
    // and lower right (20000, 0), which makes the pixels 1 m wide, and the program's log is shown
    // if it fails.
    ASSERT_EQ(runProgram({"gdal_create", "-q", "-outsize", "20000", "20000", "-bands", "3", "-ot",
                          "Byte", "-co", "SPARSE_OK=TRUE", "-co", "TILED=YES", "-a_ullr", "0",
                          "20000", "20000", "0", big},
                         file("gdal.log")),
              0)
        << slurp(file("gdal.log"));
    // 40 steps of 500 m reach the full 20 km of the image, so the refusal cannot come from a
    // terrain that misses the area.
    const std::string t =
        ter("t.ter", 41, 41, 0, 0, 500, [](int32_t c, int32_t) { return c * 5.0; });
    answers = {{big}, {t}};
    click(TterPanel::itemTerraform, TterPanel::itemTerraform);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("20000 x 20000"), std::string::npos) << messages[0];
    EXPECT_FALSE(page->previewValid);
    EXPECT_EQ(page->previewBm, nullptr);
    // The width is still cut to 2000, so the refusal concerns the size of the image itself, as its
    // message shows, and not the width asked for.
    EXPECT_EQ(page->options->pixelwidth, 2000);
    // Saving has nothing to save and says so.
    answers = {{file("big_out.tif")}};
    page->doClick(page->options->slopeOpt);
    EXPECT_FALSE(std::filesystem::exists(file("big_out.tif")));
    EXPECT_EQ(dones, 0);
}

} // namespace
} // namespace qv::test

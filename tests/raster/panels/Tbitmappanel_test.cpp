/*
 * Plays a user working the bitmap utilities panel: each test queues the file names the picker will
 * hand out, picks a menu entry by its ids, then looks at the counted "DONE" flashes, the collected
 * reports, the panel's state and the files written. The queue is used up front to back, so names
 * must be pushed in the order the route asks for them, sources before the destination. Results on
 * disk are mostly judged by other programs, GDAL, ImageMagick and sqlite3, so that a mistake
 * shared by the program's own reader and writer still shows.
 */
#include "raster/panels/Tbitmappanel.h"

#include "RasterPanelsFixture.h"
#include "bitmap/Tbm24.h"
#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TinfoPanel.h"
#include "controls/TmenuItem3.h"
#include "controls/TminiToolStrip.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/r_help.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "platform/gfx/Canvas.h"
#include "raster/panels/TcalibControl.h"
#include "raster/panels/TcalibPanel.h"
#include "raster/panels/TextentPanel.h"
#include "raster/panels/TsizeOptions.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>

namespace qv::test {
namespace {

// Wires a panel to a preview, a pop-out and two hooks. Tests talk to it through `answers` and
// `choose`, and read back `dones`, `asked` and the `reports` of the base fixture.
class BitmapPage : public RasterPanelsFixture {
protected:
    // The base runs first because it sets up the form, the trigonometry object and the line
    // manager used from here on.
    void SetUp() override {
        RasterPanelsFixture::SetUp();
        form->setBounds(0, 0, 900, 600);
        preview = new TviewScroll(form.get());
        preview->setParent(form.get());
        preview->setBounds(300, 0, 600, 600);
        // Preview and pop-out start hidden, so a test that needs a visible one has to show it
        // itself.
        preview->setVisible(false);
        popOut = new TsidePopOut(form.get());
        popOut->setParent(form.get());
        popOut->setVisible(false);
        page = new Tbitmappanel(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 250, page->height());
        page->setPreview(preview);
        page->setPopOut(popOut);
        page->onDone = [this] { ++dones; };
        // The request is recorded before the queue is looked at, so `asked` also counts pickers
        // that got no answer. An empty queue gives an empty list, the same as a queued empty
        // answer.
        page->onPickFile = [this](const TbitmapPick& p) {
            asked.push_back(p);
            if (answers.empty())
                return std::vector<std::string>{};
            std::vector<std::string> a = answers.front();
            answers.pop_front();
            return a;
        };
        // Runs the messages that the set-up posted, so they don't mix with those of the first
        // route.
        app->processMessages();
    }
    // The page goes before the base empties the image list and may free `trig`, so its destructor
    // still finds both.
    void TearDown() override {
        delete page;
        page = nullptr;
        RasterPanelsFixture::TearDown();
    }
    // Sets the ids a menu click would leave and calls the click handler directly. `top` is the
    // head's id and `sub` the entry's; a head without entries is called with its own id twice, as
    // in (7, 7). Messages are run afterwards, so deferred work is finished when the test goes on.
    void choose(int32_t top, int32_t sub) {
        page->ftopid = top;
        page->fid = sub;
        page->fsel = nullptr;
        page->doClick(page);
        app->processMessages();
    }
    // ImageMagick's count of differing pixels between two images.
    std::string differing(const std::string& a, const std::string& b) {
        const std::string out = home->path() + "cmp.out";
        // ImageMagick writes the metric to standard error, which is why that file is the result.
        // The exit status is ignored, since it is also non-zero when the images merely differ. "0"
        // means identical pixels.
        const std::string err = home->path() + "cmp.err";
        (void)runProgramSplit({"compare", "-metric", "AE", a, b, "null:"}, out, err);
        return slurp(err);
    }

    Tbitmappanel* page = nullptr;
    TviewScroll* preview = nullptr;
    TsidePopOut* popOut = nullptr;
    int dones = 0;
    std::vector<TbitmapPick> asked;
    // One element for each picker call, itself a list because a picker may return several files.
    std::deque<std::vector<std::string>> answers;
};

TEST_F(BitmapPage, TheMenuHoldsEveryRouteInOrder) {
    struct Row {
        int32_t id;
        const char* caption;
        std::vector<int32_t> subs;
    };
    const Row rows[] = {
        {1, "Calibrate bitmap", {2, 1, 5, 6, 4}},
        {7, "create world file from calibrated image", {}},
        // A head with entries of its own reports no id (the menu library clears it).
        {2, "Convert format", {0, 0, 0, 3}},
        {3, "Merge and/or make extract", {}},
        {5, "Reduce size of image", {}},
        {4, "Raster to vector", {1, 2, 3}},
        {6, "Create zoomable tile set", {0, 0}},
    };
    // The trace names the failing row, as the checks in the loop are the same for every head.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        Tsidemenuitem* e = page->find(r.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->fcaption, r.caption);
        std::vector<int32_t> subs;
        for (int32_t i = 0; i < e->menu->getcount(); ++i)
            subs.push_back(e->menu->items[static_cast<size_t>(i)]->id);
        EXPECT_EQ(subs, r.subs);
    }
    // Conversions to the other two formats, and no ECW without its writer.
    TmenuItem3* convert = page->find(2)->menu.get();
    // An id holds the source format in its hundreds and the target in its last digit: 304 is bmp
    // (3) to tif (4), 305 is bmp to jpg (5). No head offers its own format, so 303 doesn't occur.
    std::vector<std::vector<int32_t>> heads;
    for (int32_t i = 0; i < 3; ++i) {
        std::vector<int32_t> ids;
        for (const auto& entry : convert->items[static_cast<size_t>(i)]->items)
            ids.push_back(entry->id);
        heads.push_back(ids);
    }
    EXPECT_EQ(heads, (std::vector<std::vector<int32_t>>{{304, 305}, {403, 405}, {503, 504}}));
    EXPECT_EQ(convert->items[0]->caption, "Convert from bmp");
    EXPECT_EQ(convert->items[0]->items[0]->caption, "-> tif  ");
    TmenuItem3* tiles = page->find(6)->menu.get();
    // The second head repeats the first one's ids in the same order with 100 added: 4, 5, 3 become
    // 104, 105, 103.
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(tiles->items[0]->items[k]->id, (std::vector<int32_t>{4, 5, 3})[k]);
        EXPECT_EQ(tiles->items[1]->items[k]->id, (std::vector<int32_t>{104, 105, 103})[k]);
    }
}

TEST_F(BitmapPage, TheWorldFileRouteHasThreeOutcomes) {
    const std::string plain =
        colourImage("plain.jpg", 40, 20, [](int32_t, int32_t) { return 0x808080; });
    // A plain JPEG with neither world file nor trailer: the route must report and flash nothing.
    answers.push_back({plain});
    choose(7, 7);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], "the image is not calibrated");
    // Calibrated by its trailer alone: a world file is written, which GDAL places.
    const std::string tif = colourImage("trail.tif", 40, 20, [](int32_t, int32_t) { return 0; });
    // QVcalibrate takes the top edge, whereas MakeWorldFile takes the bottom one. With 20 rows of
    // 10 m the image runs from 2000 up to 2200, and GDAL gives the top left corner, 1000 and 2200,
    // with a negative row step.
    ASSERT_TRUE(r_BitBase::QVcalibrate(tif, 40, 20, 1000, 2200, 10));
    answers.push_back({tif});
    choose(7, 7);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(gdalPlace(tif), "40 20 1000.0000 10.0000 0.0000 2200.0000 0.0000 -10.0000\n");
    // A world file that exists is left alone.
    const std::string jpg = colourImage("cal.jpg", 40, 20, [](int32_t, int32_t) { return 0; });
    ASSERT_TRUE(r_BitBase::MakeWorldFile(jpg, 40, 20, 0, 0, 1));
    // The content is kept to prove that the refusal didn't touch the file; the message alone
    // wouldn't show that.
    const std::string before = slurp(home->path() + "cal.jgw");
    answers.push_back({jpg});
    reports.clear();
    choose(7, 7);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], "\"" + home->path() + "cal.jgw\" already exists");
    EXPECT_EQ(slurp(home->path() + "cal.jgw"), before);
    EXPECT_EQ(dones, 1);
}

TEST_F(BitmapPage, ConversionsWriteEveryPixelAndNameWhatFailed) {
    // The factors keep each channel within a byte at 37 by 23: 36 * 7 = 252, 22 * 11 = 242 and 58
    // * 3 = 174. Red gives the column and green the row, so no two pixels are alike and a shifted,
    // flipped or channel-swapped copy is found out.
    const std::string bmp = colourImage("pic.bmp", 37, 23, [](int32_t x, int32_t y) {
        return (x * 7) | ((y * 11) << 8) | (((x + y) * 3) << 16);
    });
    answers.push_back({bmp});
    answers.push_back({home->path() + "pic_out.tif"});
    choose(2, 304);
    EXPECT_EQ(dones, 1);
    // One request for the source and one for the destination, whose suggested name is the source's
    // without folder and extension.
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_TRUE(asked[1].save);
    EXPECT_EQ(asked[1].defaultName, "pic");
    EXPECT_EQ(differing(bmp, home->path() + "pic_out.tif"), "0");

    // Several files into a folder, under their own names; a broken one is named, no "DONE".
    const std::string b2 = colourImage("two.bmp", 10, 10, [](int32_t, int32_t) { return 0xFF; });
    const std::string broken = home->path() + "broken.bmp";
    std::ofstream(broken) << "BM not really";
    const std::string out = home->path() + "jpegs/";
    std::filesystem::create_directory(out);
    // With more than one source the second answer is a folder instead of a file name.
    answers.push_back({bmp, b2});
    answers.push_back({out});
    choose(2, 305);
    EXPECT_EQ(dones, 2);
    EXPECT_TRUE(std::filesystem::exists(out + "pic.jpg"));
    EXPECT_TRUE(std::filesystem::exists(out + "two.jpg"));
    // The good file comes first and must not be blamed: the single report names only the broken
    // one, and the count stays at 2.
    answers.push_back({b2, broken});
    answers.push_back({out});
    reports.clear();
    choose(2, 305);
    EXPECT_EQ(dones, 2);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("broken.bmp"), std::string::npos);
    EXPECT_EQ(reports[0].find("two.bmp"), std::string::npos);
}

TEST_F(BitmapPage, InvertComplementsEveryPixelAndKeepsTheCalibration) {
    const std::string src = monoImage("ink.bmp", 21, 9, 500, 700, 2,
                                      [](int32_t x, int32_t y) { return (x * y) % 3 == 0; });
    const std::string dst = home->path() + "inverted.bmp";
    answers.push_back({src});
    answers.push_back({dst});
    choose(2, 3);
    ASSERT_EQ(dones, 1);
    // The source picker is asked for 1-bit images only, as the request's bit depth shows.
    EXPECT_EQ(asked[0].wantedBitDepth, 1);
    plat::gfx::Bitmap a(0, 0, plat::gfx::PixelFormat::Mono1);
    plat::gfx::Bitmap b(0, 0, plat::gfx::PixelFormat::Mono1);
    ASSERT_TRUE(plat::gfx::loadImage(src, a, plat::gfx::PixelFormat::Mono1));
    ASSERT_TRUE(plat::gfx::loadImage(dst, b, plat::gfx::PixelFormat::Mono1));
    ASSERT_EQ(b.width(), 21);
    // Counts the pixels that kept their colour. With only two colours, none kept means all 21 * 9
    // = 189 were swapped.
    int32_t same = 0;
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 21; ++x)
            same += a.pixel(x, y) == b.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(same, 0);
    EXPECT_EQ(gdalPlace(dst), gdalPlace(src));
    // The calibration is checked twice, through GDAL above and here through the trailer, since the
    // two are stored separately.
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(dst, x1, y2, mp));
    // The trailer keeps six-byte reals.
    EXPECT_NEAR(x1, 500, 1e-6);
    // The trailer gives the top edge: bottom 700 plus 9 rows of 2 m makes 718.
    EXPECT_NEAR(y2, 718, 1e-6);
    EXPECT_NEAR(mp, 2, 1e-9);
}

TEST_F(BitmapPage, TwoLargeTilesMergeToALongerSideOf4000) {
    const std::string west =
        monoImage("w.bmp", 3000, 3000, 0, 0, 1, [](int32_t, int32_t) { return false; });
    const std::string east =
        monoImage("e.bmp", 3000, 3000, 3000, 0, 1, [](int32_t, int32_t) { return false; });
    // Both tiles come from one picker call. No destination is queued, because this route stops at
    // the extent panel.
    answers.push_back({west, east});
    choose(3, 3);
    ASSERT_NE(page->io, nullptr);
    // Side by side the tiles cover 6000 by 3000 m. The longer side is held to 4000 pixels, so a
    // pixel becomes 6000 / 4000 = 1.5 m and the height 3000 / 1.5 = 2000.
    EXPECT_EQ(page->io->width, 4000);
    EXPECT_EQ(page->io->height, 2000);
    EXPECT_DOUBLE_EQ(page->io->mp, 1.5);
    ASSERT_NE(page->extentPanel, nullptr);
    EXPECT_DOUBLE_EQ(page->extentPanel->x2(), 6000);
    EXPECT_EQ(popOut->fwin, page->extentPanel);
}

TEST_F(BitmapPage, AnExtractIsRoundedHalfToEvenAndClippedToTheImage) {
    // Filled in by hand, without a file: extractRect works from the size, the edges and the metres
    // per pixel.
    TimageOb image;
    image.width = 100;
    image.height = 50;
    image.x1 = 0;
    image.y1 = 0;
    image.x2 = 100;
    image.y2 = 50;
    image.mp = 1;
    struct Row {
        const char* name;
        double x1, y1, x2, y2;
        TRect expected;
    };
    // Boxes are x1, y1, x2, y2 with y upwards, results left, top, right, bottom with rows counted
    // down from y2 = 50. In the first row 10.5 goes to 10 and 31.5 to 32; the top is 50 - 41.5 =
    // 8.5, so 8, and the bottom 50 - 20.5 = 29.5, so 30. Inverted and outside boxes give the empty
    // rectangle.
    const Row rows[] = {
        {"halves go to even", 10.5, 20.5, 31.5, 41.5, {10, 8, 32, 30}},
        {"clipped to the image", -20, -5, 120, 70, {0, 0, 100, 50}},
        {"inverted box", 50, 20, 40, 30, {}},
        {"wholly outside", 200, 0, 300, 10, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Tbitmappanel::extractRect(image, r.x1, r.y1, r.x2, r.y2), r.expected);
    }
    // Saved through the panel: the extract keeps its place.
    const std::string file =
        colourImage("cut.bmp", 100, 50, [](int32_t x, int32_t) { return x < 50 ? 0 : 0xFFFFFF; });
    ASSERT_TRUE(r_BitBase::MakeWorldFile(file, 100, 50, 1000, 2000, 2));
    answers.push_back({file});
    choose(3, 3);
    ASSERT_NE(page->extentPanel, nullptr);
    // The image's top is 2000 + 50 * 2 = 2100, so the rows are (2100 - 2061) / 2 = 19.5 and (2100
    // - 2021) / 2 = 39.5. The saved place follows the rounded pixels and not the typed extent:
    // left 1000 + 10 * 2 = 1020, top 2100 - 20 * 2 = 2060.
    page->extentPanel->setExtent(1021, 2021, 1141, 2061);
    const std::string out = home->path() + "part.bmp";
    // The save button carries the file name, so doSave gets its destination without the picker.
    page->extentPanel->saveBut->fname = out;
    page->doSave(page->extentPanel->saveBut);
    EXPECT_EQ(dones, 1);
    // 10.5 -> 10 and 70.5 -> 70 columns; rows 19.5 -> 20 and 39.5 -> 40.
    EXPECT_EQ(gdalPlace(out), "60 20 1020.0000 2.0000 0.0000 2060.0000 0.0000 -2.0000\n");
    // Wholly beyond the image, so there is nothing to cut: one report and no further "DONE".
    page->extentPanel->setExtent(5000, 5000, 6000, 6000);
    reports.clear();
    page->doSave(page->extentPanel->saveBut);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_EQ(dones, 1);
}

TEST_F(BitmapPage, ATileSetIsBuiltFromOneLargeFile) {
    const std::string file = monoImage("big.bmp", 600, 400, 100000, 200000, 1,
                                       [](int32_t x, int32_t y) { return (x / 50 + y / 50) % 2; });
    const std::string set = home->path() + "set.REvurav";
    answers.push_back({file});
    answers.push_back({set});
    choose(6, 3);
    // A failure prints the last report, which holds the builder's reason.
    ASSERT_EQ(dones, 1) << (reports.empty() ? "" : reports.back());
    const std::string out = home->path() + "tables.txt";
    // The set is an SQLite database; listing its tables proves that it opens and isn't empty.
    ASSERT_EQ(runProgramSplit({"sqlite3", set, ".tables"}, out, home->path() + "sq.err"), 0);
    EXPECT_FALSE(slurp(out).empty());
    // A missing source: the builder's reason, no "DONE".
    answers.push_back({home->path() + "none.bmp"});
    answers.push_back({home->path() + "none.REvurav"});
    reports.clear();
    choose(6, 3);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(reports.size(), 1U);
}

TEST_F(BitmapPage, DraggingBKeepsItsWorldPlaceAndDraggingAResetsIt) {
    const std::string file =
        monoImage("drag.bmp", 200, 100, 0, 0, 1, [](int32_t, int32_t) { return false; });
    answers.push_back({file});
    choose(1, 1);
    ASSERT_NE(page->calibPanel, nullptr);
    TcalibPanel& cp = *page->calibPanel;
    // The points start an eighth of the width in from either side: 200 / 8 = 25 and 200 - 25 =
    // 175.
    EXPECT_EQ(cp.cp[0].xi, 25);
    EXPECT_EQ(cp.cp[1].xi, 175);
    // Values far outside the image's 200 by 100 m, so they can't come from a drag by chance.
    cp.cp[1].x = 9999;
    cp.cp[1].y = 8888;
    TviewPanel& vp = *page->vp;
    // Painting works out the points' screen positions, which the drag below reads to place the
    // cursor.
    page->doPaint(&vp);
    // Moves over the point first, since that move sets `hit`, then presses, moves and releases.
    // `by` is in screen pixels, not image pixels. The ASSERT leaves only this lambda on failure,
    // not the test.
    const auto drag = [&](int32_t from, int32_t by) {
        const TcontrolPt& p = cp.cp[from];
        vp.view->cursorx = p.screenxi;
        vp.view->cursory = p.screenyi;
        page->doMouseMove(&vp);
        ASSERT_EQ(page->hit, from);
        page->doMouseDown(&vp);
        vp.view->cursorx += by;
        page->doMouseMove(&vp);
        page->doMouseUp(&vp);
    };
    const int32_t bBefore = cp.cp[1].xi;
    drag(1, 20);
    EXPECT_GT(cp.cp[1].xi, bBefore);
    EXPECT_EQ(cp.cp[1].x, 9999);
    EXPECT_EQ(cp.cp[1].y, 8888);
    EXPECT_EQ(cp.stage, 1);
    drag(0, 20);
    EXPECT_EQ(cp.stage, 0);
    EXPECT_DOUBLE_EQ(cp.cp[0].x, cp.cp[0].dx);
    // The left edge is 0 and a pixel is 1 m, so A's world x must match its column to within one
    // pixel.
    EXPECT_NEAR(cp.cp[0].x, cp.cp[0].xi, 1.0) << "the image's own georeference at 1 m a pixel";
    // Another entry closes the route first and gives the image back.
    answers.push_back({});
    // The empty answer is a cancelled picker: closing the old route doesn't depend on the new one
    // getting a file.
    choose(5, 5);
    EXPECT_EQ(page->calibPanel, nullptr);
    EXPECT_EQ(theImageMan().find(file), -1);
}

TEST_F(BitmapPage, FourPointsStartWithDOnARow) {
    const std::string file =
        monoImage("four.bmp", 160, 96, 0, 0, 1, [](int32_t, int32_t) { return false; });
    answers.push_back({file});
    choose(1, 5);
    ASSERT_NE(page->calibPanel, nullptr);
    const TcalibPanel& cp = *page->calibPanel;
    // D shares A's row both in image pixels and in world coordinates.
    EXPECT_EQ(cp.cp[3].yi, cp.cp[0].yi);
    EXPECT_EQ(cp.cp[3].y, cp.cp[0].y);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST_F(BitmapPage, FittingToReferenceDataOpensOverThePreviewWithoutAPicker) {
    // Shown first, because the set-up hides it and the check that the route hides it would
    // otherwise prove nothing.
    preview->setVisible(true);
    choose(1, 6);
    ASSERT_NE(page->DragPanel, nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(preview->visible());
    EXPECT_EQ(page->DragPanel->boundsRect(), preview->boundsRect());
    // Its finish comes deferred and frees it.
    page->doFinish(page->DragPanel);
    // The test calls doFinish itself, with the panel as sender, so the pointer is cleared without
    // running messages.
    EXPECT_EQ(page->DragPanel, nullptr);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST_F(BitmapPage, TheCalibrationPreviewShowsTheImage) {
    // Larger than the preview, so that it is drawn reduced.
    const std::string file = colourImage(
        "shown.bmp", 2000, 1000, [](int32_t x, int32_t) { return x < 1000 ? 0x0000FF : 0x00FF00; });
    answers.push_back({file});
    choose(1, 1);
    ASSERT_NE(page->io, nullptr);
    TviewPanel& vp = *page->vp;
    ASSERT_NE(vp.view->fbm, nullptr);
    int32_t xi = 0, yi = 0;
    // Samples lie at a quarter and three quarters of the width, far from the seam at column 1000
    // where reducing could mix the colours. Half the height is the same whichever way y runs.
    // Colours are 0x00BBGGRR: red left, green right.
    vp.view->screenXY(500, 500, xi, yi);
    EXPECT_EQ(vp.view->fbm->pixel(xi, yi), 0x0000FF) << xi << "," << yi;
    vp.view->screenXY(1500, 500, xi, yi);
    EXPECT_EQ(vp.view->fbm->pixel(xi, yi), 0x00FF00) << xi << "," << yi;
    // The preview fits the whole image (within its frame's margin of a twentieth a side).
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    vp.view->screenXY(page->io->x1, page->io->y2, left, top);
    vp.view->screenXY(page->io->x2, page->io->y1, right, bottom);
    EXPECT_GE(left, 0);
    EXPECT_LE(right, vp.width());
    // A twentieth on either side leaves at most 90 percent of the width, so 80 percent allows for
    // rounding yet still catches an image drawn too small.
    EXPECT_GT(right - left, vp.width() * 8 / 10) << left << " " << right << " " << vp.width();
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// The program's resources folder in the source tree.
std::string resourcesDir() {
    // Without the variable the path is relative to the working directory, which then has to be the
    // source root. The result ends in a slash, as callers append file names directly.
    const char* data = std::getenv("QV_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../../resources/";
}

// Every help key and hint of the menu names a text of the program's help file.
TEST_F(BitmapPage, EveryHelpKeyOfTheMenuHasItsText) {
    TQVini help(resourcesDir() + "help.ini", true);
    ASSERT_TRUE(help.valid) << help.readError;
    // These three are checked whatever the walk over the menu finds.
    std::vector<std::string> keys = {"utilities-bitmap|edges2", "utilities-bitmap|thinned2",
                                     "utilities-bitmap|flood2"};
    // A std::function, because the lambda calls itself to reach entries at any depth.
    std::function<void(const TmenuItem3&)> hints = [&](const TmenuItem3& m) {
        if (!m.hint.empty())
            keys.push_back(m.hint);
        for (const auto& sub : m.items)
            hints(*sub);
    };
    for (int32_t i = 0; i < page->getcount(); ++i) {
        const Tsidemenuitem* e = page->getitem(i);
        if (!e->helpString.empty())
            keys.push_back(e->helpString);
        hints(*e->menu);
    }
    // Guards against an empty walk, with which the loop below would pass having checked next to
    // nothing.
    EXPECT_GE(keys.size(), 15U);
    for (const std::string& key : keys) {
        // A key is "section|name", cut at the first bar. A missing text reads as the empty default
        // and so fails the check for a semicolon.
        const std::size_t bar = key.find('|');
        ASSERT_NE(bar, std::string::npos) << key;
        const std::string text = help.readString(key.substr(0, bar), key.substr(bar + 1), "");
        // A title and a text.
        EXPECT_NE(text.find(';'), std::string::npos) << key << ": " << text;
    }
}

// Flood fill gives the side bar's tool strip the line and flood tools, the flood tool chosen,
// and the route's help as the bar's standing text; the strip's line tool reaches the preview.
// Another route and closing clear the strip.
TEST_F(BitmapPage, FloodFillGivesTheToolStripItsTools) {
    const std::string hadResources = os->resourcedir;
    os->resourcedir = resourcesDir();
    // Help is reset after each change of the resources folder, here and at the end, so that texts
    // read from one folder don't serve for the other.
    r_help::finalization();
    auto* bar = new TsideBar(form.get());
    bar->setParent(form.get());
    bar->setBounds(0, 0, 250, 600);
    page->sidebar = bar;
    const std::string file =
        monoImage("areas.bmp", 40, 30, 1000, 2000, 1, [](int32_t x, int32_t) { return x == 20; });
    answers.push_back({file});
    choose(4, 3);
    ASSERT_NE(page->vpL, nullptr);
    TminiToolStrip& strip = *bar->tools;
    std::vector<int64_t> tools;
    for (const Tbutton* b : strip.a)
        tools.push_back(b->tag);
    // Tag 7 is the line tool and 65 the flood tool; the order is that of the buttons, so a[0]
    // below is the line tool.
    EXPECT_EQ(tools, (std::vector<int64_t>{7, 65}));
    EXPECT_EQ(strip.ftool, 65);
    EXPECT_TRUE(strip.visible());
    EXPECT_EQ(page->vpL->tool(), 65);
    ASSERT_NE(bar->infoPanel, nullptr);
    EXPECT_EQ(bar->infoPanel->ftitle, "Flood fill monochrome to vector");
    EXPECT_FALSE(bar->infoPanel->value.empty());
    strip.doClick(strip.a[0]);
    EXPECT_EQ(page->vpL->tool(), 7);
    // Leaving and coming back to the page shows the strip again.
    strip.setVisible(false);
    page->reenter();
    EXPECT_TRUE(strip.visible());

    answers.push_back({file});
    choose(4, 1);
    // The edges route has no tools of its own: the strip is emptied and hidden, and the preview is
    // back on tool 7.
    EXPECT_TRUE(strip.a.empty());
    EXPECT_FALSE(strip.visible());
    EXPECT_EQ(page->vpL->tool(), 7);
    EXPECT_EQ(bar->infoPanel->ftitle, "Monochrome edges to vector");
    answers.push_back({file});
    choose(4, 3);
    EXPECT_EQ(strip.a.size(), 2U);
    page->doClose(page);
    EXPECT_TRUE(strip.a.empty());
    EXPECT_FALSE(strip.visible());
    // After closing, reentering must not bring back an empty strip, unlike the return to an open
    // flood route above.
    page->reenter();
    EXPECT_FALSE(strip.visible());
    // The page outlives the bar until TearDown, so its pointer is cleared before the bar is
    // deleted.
    page->sidebar = nullptr;
    delete bar;
    os->resourcedir = hadResources;
    r_help::finalization();
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// The known distance is written along the line from A to B: with B straight below A its red
// letters run down beside the line, not across it.
TEST_F(BitmapPage, TheDistanceIsWrittenAlongTheLine) {
    const std::string file =
        monoImage("along.bmp", 200, 200, 0, 0, 1, [](int32_t, int32_t) { return false; });
    answers.push_back({file});
    choose(1, 2);
    ASSERT_NE(page->calibPanel, nullptr);
    TcalibPanel& cp = *page->calibPanel;
    // Many digits make a long label, so its direction shows clearly in the box measured below.
    cp.distance = 123456.78;
    // Both points in column 100, rows 20 and 180, make the line vertical. They are set before
    // painting, which derives the screen positions from them.
    cp.cp[0].xi = 100;
    cp.cp[0].yi = 20;
    cp.cp[1].xi = 100;
    cp.cp[1].yi = 180;
    TviewPanel& vp = *page->vp;
    page->doPaint(&vp);
    const TcontrolPt& a = cp.cp[0];
    const TcontrolPt& b = cp.cp[1];
    ASSERT_EQ(a.screenxi, b.screenxi);
    const int32_t midY = (a.screenyi + b.screenyi) / 2;
    // The red pixels near the middle of the line, the line itself left out.
    int32_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    plat::gfx::Canvas& c = vp.canvas();
    for (int32_t y = midY - 60; y <= midY + 60; ++y)
        for (int32_t x = a.screenxi - 40; x <= a.screenxi + 40; ++x) {
            // Skips two pixels on either side of the line, which would otherwise count as label;
            // the mask drops the top byte before comparing with red, 0x0000FF.
            if (std::abs(x - a.screenxi) <= 2 || (c.pixels(x, y) & 0xFFFFFF) != 0x0000FF)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left) << "no label";
    // Text running down is much taller than wide; written across the line, the box would be wider
    // than tall.
    EXPECT_GT(bottom - top, 3 * (right - left))
        << left << "," << top << " " << right << "," << bottom;
    // The letters stay on one side of the line, the baseline 8 pixels from it.
    EXPECT_TRUE(right < a.screenxi || left > a.screenxi);
}

} // namespace
} // namespace qv::test

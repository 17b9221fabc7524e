/*
 * Exercises Tr2vOptions, the panel that turns a raster image into polygons or lines, together with
 * vpL, the view that holds temporary lines and the flood result. Boxes and edits set up the
 * conversion, doClick with a control as its sender runs it, and the results gather in panel->g,
 * which is what can be saved or cleared. Execute converts the whole image with the lines of vpL
 * burnt in, while in the flood option doFlood adds one polygon at a time. An image has to be given
 * with setIo first.
 */
#include "raster/panels/Tr2vOptions.h"

#include "RasterPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "raster/draw/Tr2v.h"
#include "view/r_viewEx.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {
namespace {

class R2vOptions : public RasterPanelsFixture {
protected:
    void SetUp() override {
        RasterPanelsFixture::SetUp();
        vpL = new TviewPanelLines(form.get());
        vpL->setParent(form.get());
        vpL->setBounds(0, 0, 200, 200);
        panel = new Tr2vOptions(form.get());
        panel->setParent(form.get());
        panel->setBounds(200, 0, panel->width(), panel->height());
        // The two are tied both ways: the panel takes lines and flood results from vpL, and vpL
        // reports changed lines to the panel's doClick with itself as the sender.
        panel->vpL = vpL;
        panel->onDone = [this] { ++dones; };
        // pick is read only when the panel asks for a file, and an empty one means that the choice
        // was cancelled.
        panel->onPickFile = [this] { return pick; };
        vpL->onLinesChanged = {panel, &Tr2vOptions::doClick};
        app->processMessages();
    }
    // Ticks or unticks a box as a click would, and runs the panel's handler.
    void setBox(TcheckBox* box, bool on) {
        box->setchecked(on);
        panel->doClick(box);
    }
    // A white 40 x 40 image at 1 m a pixel with its lower-left corner at (1000, 2000).
    TimageOb* blank() {
        return load(
            monoImage("blank.bmp", 40, 40, 1000, 2000, 1, [](int32_t, int32_t) { return false; }));
    }
    int32_t countPolys() const {
        int32_t n = 0;
        for (int32_t i = 0; i < panel->g->count(); ++i)
            if (Tgob* gob = panel->g->getItem(i); gob && gob->obType() == obPolygon)
                ++n;
        return n;
    }

    TviewPanelLines* vpL = nullptr;
    Tr2vOptions* panel = nullptr;
    int dones = 0;
    std::string pick;
};

TEST_F(R2vOptions, StartsWithTheDefaultsAndShowsTheControlsOfEachOption) {
    EXPECT_TRUE(panel->polyBox->checked());
    EXPECT_TRUE(panel->boundBox->checked());
    EXPECT_FALSE(panel->smallBox->checked());
    EXPECT_FALSE(panel->pixEdit->enabled());
    EXPECT_EQ(panel->pixEdit->gettext(), "8");
    EXPECT_FALSE(panel->saveBut->enabled());
    EXPECT_FALSE(panel->clearBut->enabled());
    EXPECT_FALSE(panel->linesBut->enabled());
    // The converter must hold the same defaults as the boxes, or a first Execute without any
    // earlier click would not do what the panel shows.
    EXPECT_TRUE(panel->r2v->withBounds);
    EXPECT_TRUE(panel->r2v->asPolys);
    EXPECT_FALSE(panel->r2v->deleteDangles);
    EXPECT_FALSE(panel->r2v->tidyLines);
    EXPECT_FALSE(panel->r2v->RemoveSelfBorders);
    struct Row {
        const char* name;
        int32_t option;
        int32_t height;
        bool dangles, execute, flood;
    };
    // Thinning needs the most height because it alone shows the dangle box. Flood has no Execute
    // button, since its polygons come one by one from clicks.
    const Row rows[] = {
        {.name = "edges",
         .option = 1,
         .height = 144,
         .dangles = false,
         .execute = true,
         .flood = false},
        {.name = "thinned",
         .option = 2,
         .height = 164,
         .dangles = true,
         .execute = true,
         .flood = false},
        {.name = "flood",
         .option = 3,
         .height = 120,
         .dangles = false,
         .execute = false,
         .flood = true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        panel->setOption(r.option);
        EXPECT_EQ(panel->height(), os->gp(r.height));
        EXPECT_EQ(panel->width(), os->gp(200));
        EXPECT_EQ(panel->dangleBox->visible(), r.dangles);
        EXPECT_EQ(panel->executeBut->visible(), r.execute);
        EXPECT_EQ(panel->polyBox->visible(), !r.flood);
        EXPECT_EQ(panel->boundBox->visible(), !r.flood);
        EXPECT_EQ(panel->islandBox->visible(), r.flood);
        EXPECT_EQ(panel->thinbox->visible(), r.flood);
        EXPECT_TRUE(panel->saveBut->visible());
        EXPECT_TRUE(panel->linesBut->visible());
    }
}

TEST_F(R2vOptions, TheMinimumPolygonFollowsTheBoxesAndNeverGoesBelowZero) {
    struct Row {
        const char* name;
        bool polys, small;
        const char* text;
        bool smallEnabled, editEnabled;
        int32_t pixels;
    };
    // smallestPixels depends only on smallBox and the edit: 0 while the box is unticked, whatever
    // the text says, otherwise the number but at least 0. The last row still gives 8 because
    // disabling the box does not untick it.
    const Row rows[] = {
        {"unticked ignores the edit", true, false, "20", true, false, 0},
        {"ticked with the default", true, true, "8", true, true, 8},
        {"ticked with a number", true, true, "20", true, true, 20},
        {"a negative count counts as 0", true, true, "-3", true, true, 0},
        {"lines disable the minimum", false, true, "8", false, false, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Polygons are switched on first because the row before may have left smallBox disabled.
        // polyBox is set again last, so that the handler runs once more after the text has
        // changed.
        setBox(panel->polyBox, true);
        setBox(panel->smallBox, r.small);
        panel->pixEdit->settext(r.text);
        setBox(panel->polyBox, r.polys);
        EXPECT_EQ(panel->smallBox->enabled(), r.smallEnabled);
        EXPECT_EQ(panel->pixEdit->enabled(), r.editEnabled);
        EXPECT_EQ(panel->smallestPixels(), r.pixels);
    }
}

TEST_F(R2vOptions, ExecuteBurnsTheTemporaryLinesIntoAFreshCopyAndLeavesThem) {
    TimageOb* io = blank();
    ASSERT_NE(io, nullptr);
    panel->setIo(io);
    // Without lines the blank image is one area.
    panel->doClick(panel->executeBut);
    EXPECT_EQ(countPolys(), 1);
    EXPECT_TRUE(panel->saveBut->enabled());
    EXPECT_TRUE(panel->clearBut->enabled());
    // A line from the west edge to the east edge halfway up splits it in two.
    vpL->lines.push_back({{995, 2020}, {1045, 2020}});
    // The line was added straight to the list, so the panel is told by hand. The image spans x
    // 1000 to 1040 and y 2000 to 2040; the line at y 2020 runs 5 units past both sides, so no gap
    // at the edges can join the halves.
    panel->doClick(vpL);
    EXPECT_TRUE(panel->linesBut->enabled());
    panel->doClick(panel->executeBut);
    // At least 2 rather than exactly 2, as the burnt pixels may form an area of their own.
    EXPECT_GE(countPolys(), 2);
    EXPECT_EQ(vpL->lines.size(), 1U);
    // The image itself kept no line: the next run without lines is one area again.
    panel->doClick(panel->linesBut);
    EXPECT_TRUE(vpL->lines.empty());
    EXPECT_FALSE(panel->linesBut->enabled());
    panel->doClick(panel->executeBut);
    // Exactly 1 also shows that a run replaces the results of the run before instead of adding to
    // them.
    EXPECT_EQ(countPolys(), 1);
    panel->doClick(panel->clearBut);
    EXPECT_EQ(panel->g->count(), 0);
    EXPECT_FALSE(panel->saveBut->enabled());
    EXPECT_FALSE(panel->clearBut->enabled());
}

TEST_F(R2vOptions, ThinnedLineWorkBecomesLinesAndExecuteWithoutAnImageDoesNothing) {
    panel->setOption(Tr2vOptions::kThinned);
    panel->doClick(panel->executeBut);
    EXPECT_EQ(panel->g->count(), 0);
    // A cross of 3-pixel strokes, drawn as lines.
    TimageOb* io = load(monoImage("cross.bmp", 40, 40, 0, 0, 1, [](int32_t x, int32_t y) {
        // Each stroke is 3 pixels wide, 19 to 21, and 30 long, 5 to 34, so the cross stays clear
        // of the image's edges.
        return (x >= 19 && x <= 21 && y >= 5 && y <= 34) ||
               (y >= 19 && y <= 21 && x >= 5 && x <= 34);
    }));
    panel->setIo(io);
    setBox(panel->polyBox, false);
    panel->doClick(panel->executeBut);
    ASSERT_GT(panel->g->count(), 0);
    // With polyBox off every result has to be a line; a single polygon would mean that the box was
    // not heeded.
    for (int32_t i = 0; i < panel->g->count(); ++i)
        EXPECT_EQ(panel->g->getItem(i)->obType(), obLine);
}

TEST_F(R2vOptions, SaveWritesExactlyTheResultsAndShowsDoneOnlyWhenWritten) {
    panel->setIo(blank());
    panel->doClick(panel->executeBut);
    ASSERT_GT(panel->g->count(), 0);
    pick = home->path() + "out.dra";
    panel->doClick(panel->saveBut);
    EXPECT_EQ(dones, 1);
    TgobArray back;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(back, pick));
    ASSERT_EQ(back.count(), panel->g->count());
    // Types and coordinates are compared one by one and without a tolerance, so the file must keep
    // the order and the exact values of the results.
    for (int32_t i = 0; i < back.count(); ++i) {
        EXPECT_EQ(back.getItem(i)->obType(), panel->g->getItem(i)->obType());
        EXPECT_EQ(back.getItem(i)->xy, panel->g->getItem(i)->xy);
    }
    // A folder that does not exist: the reason, no "DONE".
    pick = home->path() + "missing/out.dra";
    // Cleared so that the one report counted below belongs to this save. dones stays at the 1 from
    // the save that worked.
    reports.clear();
    panel->doClick(panel->saveBut);
    EXPECT_EQ(dones, 1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("missing/out.dra"), std::string::npos);
    // A cancelled picker writes nothing.
    pick.clear();
    panel->doClick(panel->saveBut);
    EXPECT_EQ(dones, 1);
}

TEST_F(R2vOptions, EachFloodClickAddsOnePolygonAndIgnoringIslandsDropsTheHole) {
    panel->setOption(Tr2vOptions::kFlood);
    TimageOb* io = blank();
    panel->setIo(io);
    // In the flood option setIo gives the panel a bitmap of its own, and vpL only points at it, so
    // both work on the same pixels.
    ASSERT_NE(panel->bm, nullptr);
    EXPECT_EQ(vpL->rawbm(), panel->bm.get());
    // The flood result: a square ring (10..29 with a hole 15..24) as the preview makes it.
    const auto ring = [&](bool withHole) {
        vpL->mono = std::make_unique<plat::gfx::Bitmap>(40, 40, plat::gfx::PixelFormat::Mono1);
        vpL->mono->palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // The outer square is 20 x 20 and the hole 10 x 10, which leaves a band 5 pixels
                // wide. Raw value 0, black in the palette, marks the flooded area and 1 the rest.
                const bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
                const bool hole = withHole && x >= 15 && x < 25 && y >= 15 && y < 25;
                vpL->mono->setRawPixel(x, y, in && !hole ? 0U : 1U);
            }
    };
    // Clicked inside the ring, west of the hole: x 12, row 20.
    vpL->view->worldx = 1000 + 12.5;
    // The halves aim at the middle of a pixel. Rows count down from the top edge, 2000 + 40 =
    // 2040, so row 20 has its middle at 2019.5.
    vpL->view->worldy = 2040 - 20.5;
    ring(true);
    panel->doFlood(vpL);
    ASSERT_EQ(panel->g->count(), 1);
    EXPECT_EQ(panel->g->getItem(0)->obType(), obPolygon);
    // The polygon has two parts, its outline and the hole; with islands ignored below, only the
    // outline is left.
    EXPECT_EQ(panel->g->getItem(0)->xy.size(), 2U);
    setBox(panel->islandBox, true);
    // The same flood result is used again. The new polygon joins the first one, whereas Execute
    // starts its results afresh.
    panel->doFlood(vpL);
    ASSERT_EQ(panel->g->count(), 2);
    EXPECT_EQ(panel->g->getItem(1)->xy.size(), 1U);
    EXPECT_TRUE(panel->saveBut->enabled());
    // A click that hits no area found adds nothing.
    vpL->view->worldx = 5000;
    // The image ends at x 1040, so x 5000 is far outside it.
    panel->doFlood(vpL);
    EXPECT_EQ(panel->g->count(), 2);
}

} // namespace
} // namespace qv::test

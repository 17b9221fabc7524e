#include "raster/draw/TimageDir.h"

#include "bitmap/Tbm24.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tview.h"
#include "raster/RasterTestSupport.h"
#include "raster/draw/TimageMan.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace qv {
namespace {

using test::sh;

// Four flat-coloured tiles of 50 x 50 pixels at 2 m in a square of 200 m from (0, 0): red and
// green below, blue and yellow above; the yellow one sits in a sub-folder, and a JPEG of
// another type lies beside them.
class TimageDirTest : public test::FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        const std::string tile = "convert -size 50x50 -type TrueColor -depth 8 xc:";
        ASSERT_EQ(sh("cd " + home->path() + " && mkdir -p tiles/sub && cd tiles && " + tile +
                     "red r.tif && " + tile + "lime g.tif && " + tile + "blue b.tif && " + tile +
                     "yellow y.tif && " + tile +
                     "white other.jpg"
                     " && gdal_translate -q -a_ullr 0 100 100 0 r.tif red.tif"
                     " && gdal_translate -q -a_ullr 100 100 200 0 g.tif green.tif"
                     " && gdal_translate -q -a_ullr 0 200 100 100 b.tif blue.tif"
                     " && gdal_translate -q -a_ullr 100 200 200 100 y.tif sub/yellow.tif"
                     " && rm r.tif g.tif b.tif y.tif"),
                  "");
        folder = home->path() + "tiles";
        imageMan = &man;
    }
    void TearDown() override {
        imageMan = nullptr;
        FoundationFixture::TearDown();
    }

    std::string folder;
    TimageMan man;
};

TEST_F(TimageDirTest, RefreshListsTheTilesWithTheirBoxes) {
    struct Case {
        const char* name;
        bool sub;
        int count;
        std::array<double, 4> box;
    };
    const Case cases[] = {{"this folder", false, 3, {0, 0, 200, 200}},
                          {"with sub-folders", true, 4, {0, 0, 200, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimageDir dir(folder, "tif", c.sub);
        EXPECT_EQ(dir.getcount(), c.count);
        EXPECT_EQ(dir.fileType, 4);
        EXPECT_EQ((std::array<double, 4>{dir.x1, dir.y1, dir.x2, dir.y2}), c.box);
        EXPECT_DOUBLE_EQ(dir.fmp, 2);
        // Boxes are read without loading the images.
        EXPECT_EQ(man.getcount(), 0);
    }
    TimageDir empty(folder, "png", true);
    EXPECT_EQ(empty.getcount(), 0);
    EXPECT_EQ((std::array<double, 4>{empty.x1, empty.y1, empty.x2, empty.y2}),
              (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(TimageDirTest, ListedTilesAndPointLookup) {
    const TimageDir listed("/root", {"a.dra=100.5,200,300,400.25", "b.dra=300,200,500,400",
                                     "bad.dra=1,2,x,4", "c.dra=1,2,3"});
    ASSERT_EQ(listed.getcount(), 2);
    const TtileLite& a = listed.files[0];
    EXPECT_EQ(a.fileName, "a.dra");
    EXPECT_EQ((std::array<double, 4>{a.x1, a.y1, a.x2, a.y2}),
              (std::array<double, 4>{100.5, 200, 300, 400.25}));
    EXPECT_EQ(listed.fdir, "/root");
    EXPECT_EQ(listed.find(300, 300), 0) << "a shared edge belongs to the first tile";
    EXPECT_EQ(listed.find(301, 300), 1);
    EXPECT_EQ(listed.find(50, 50), -1);
}

// colour loads the tile under a point; clearUseage lets every tile's image go.
TEST_F(TimageDirTest, ClearUseageReleasesTheImages) {
    TimageDir dir(folder, "tif", true);
    EXPECT_EQ(dir.colour(50, 50), 0xFFFFFF);
    EXPECT_EQ(dir.colour(150, 150), 0xFFFFFF);
    EXPECT_EQ(dir.colour(60, 60), 0xFFFFFF);
    EXPECT_EQ(man.getcount(), 2);
    dir.clearUseage();
    EXPECT_EQ(man.getcount(), 0);
    for (const TtileLite& t : dir.files)
        EXPECT_EQ(t.imageOb, nullptr);
    EXPECT_EQ(dir.lastTile, nullptr);
}

// Drawing loads only the tiles in view and releases those a pan leaves behind; each tile's
// colour lands where it lies.
TEST_F(TimageDirTest, DrawLoadsTilesInViewAndReleasesTheRest) {
    TimageDir dir(folder, "tif", true);
    Tbm24 bm;
    bm.setsize(50, 50);
    Tview view;
    view.box = TRect{0, 0, 50, 50};
    view.setmp(2);
    view.fbm24 = &bm;
    const auto colourAt = [&](int x, int y) {
        uint8_t r = 0, g = 0, b = 0;
        bm.getPixel(x, y, r, g, b);
        return std::array<int, 3>{r, g, b};
    };
    // Across the middle: every tile shows a quarter.
    view.centrex = 100;
    view.centrey = 100;
    man.Draw(view, dir);
    EXPECT_EQ(man.getcount(), 4);
    EXPECT_EQ(colourAt(10, 40), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(colourAt(40, 40), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(colourAt(10, 10), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(colourAt(40, 10), (std::array<int, 3>{255, 255, 0}));

    // Inside the red tile only: the other three are let go.
    view.centrex = 40;
    view.centrey = 40;
    man.Draw(view, dir);
    ASSERT_EQ(man.getcount(), 1);
    EXPECT_EQ(man.getItem(0)->filename, folder + "/red.tif");
    EXPECT_EQ(colourAt(25, 25), (std::array<int, 3>{255, 0, 0}));

    // Half-opacity over white.
    view.centrex = 100;
    view.centrey = 100;
    man.Draw(view, dir, 50);
    EXPECT_EQ(colourAt(10, 40), (std::array<int, 3>{255, 128, 128}));
}

} // namespace
} // namespace qv

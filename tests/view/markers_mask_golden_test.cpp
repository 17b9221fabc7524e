#include "bitmap/TcanvasBitmap.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "objects/ObjectsFixture.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "support/Golden.h"
#include "view/Tmarkers.h"
#include "view/TmetaClip.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qv::test::markers_mask_golden_test {
namespace {

// Pictures of the markers and of the site mask on a 240 x 160 view at 10 metres a pixel centred
// on (1200, 800), compared with golden images: the shapes are aliased and must match exactly
// apart from the caption and label text, whose antialiased pixels may differ by 40 a channel on
// at most 1 % of the picture.
class MarkersMaskGolden : public ObjectsFixture {
protected:
    void SetUp() override {
        ObjectsFixture::SetUp();
        view.setppmm(4);
        view.setmp(10);
        view.box = TRect{0, 0, 240, 160};
        view.centrex = 1200;
        view.centrey = 800;
        surface = std::make_unique<TcanvasBitmap>(240, 160);
        surface->fill(0xE8F0F0);
        view.fbm = &surface->bitmap();
        view.canvas = &surface->canvas();
    }
    void TearDown() override {
        view.fbm = nullptr;
        view.canvas = nullptr;
        surface.reset();
        ObjectsFixture::TearDown();
    }
    void expectGolden(const std::string& name) {
        const int64_t d = goldenDifference(surface->bitmap(), name, 40);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 240 * 160 / 100);
    }
    Tview view;
    std::unique_ptr<TcanvasBitmap> surface;
};

TEST_F(MarkersMaskGolden, MarkersWithRangeCirclesAndFlags) {
    Tmarkers m;
    m.add("Gate", 700, 1100);
    m.getitem(0)->setHjustify(0);
    m.getitem(0)->setRawValue(0, "0.3");
    m.getitem(0)->setRawValue(2, "1"); // 300 m: 30 pixels
    m.add("", 1300, 700);
    m.getitem(1)->setRawValue(0, "450"); // metres: 45 pixels
    m.add("Well", 2200, 500);            // the circle runs past the right edge
    m.getitem(2)->setHjustify(2);
    m.getitem(2)->setRawValue(0, "200");
    m.getitem(2)->setRawValue(1, "65535");
    m.getitem(2)->setRawValue(2, "52"); // yards: 18 pixels
    m.Draw(view);
    expectGolden("view_markers_golden.png");
}

TEST_F(MarkersMaskGolden, HatchedMaskWithItsBand) {
    TgobArray g;
    g.add(
        obPolygon,
        TpolyXyValues{
            Txyvalues{{300, 300}, {300, 1400}, {1800, 1400}, {2100, 700}, {1500, 200}, {300, 300}},
            square(900, 700, 300)});
    const std::string file = home->path() + "site.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    TQVini ini{std::vector<uint8_t>{}};
    TmetaClip clip(ini);
    ASSERT_TRUE(clip.loadFromFile(file));
    clip.refreshClip(view);
    clip.showclip = true;
    clip.showBoundary = true;
    clip.intensity = 60;
    clip.bandMM = 3; // 12 pixels
    clip.boundaryMM = 0.5;
    clip.DrawBoundary(view);
    clip.Draw(surface->bitmap());
    // No text: exact.
    EXPECT_EQ(goldenDifference(surface->bitmap(), "view_mask_golden.png", 0), 0);
}

} // namespace
} // namespace qv::test::markers_mask_golden_test

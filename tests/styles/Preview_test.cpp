#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "objects/Tgob.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/r_fancyStyle.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class PreviewTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        ms = std::make_unique<TmicroStyle>();
    }
    void TearDown() override {
        canvas.reset();
        ms.reset();
        StylesFixture::TearDown();
    }
    void paper(int32_t w, int32_t h, TColor colour = 0xFFFFFF) {
        canvas.reset();
        bm.setsize(w, h);
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        canvas->brush().setColor(colour);
        canvas->fillRect({0, 0, w, h});
        canvas->brush().setColor(0xFFFFFF);
    }
    void preview(const TRect& box, int32_t obtype, const Tpoints& codes = {},
                 const std::string& label = {}, int32_t border = 1, double k = 4) {
        ms->DrawPreview(*canvas, box, border, true, k, label, codes, obtype);
    }
    std::vector<int32_t> pixels() {
        std::vector<int32_t> out;
        const plat::gfx::Bitmap& b = *bm.getBitmap();
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                out.push_back(b.pixel(x, y));
        return out;
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    std::unique_ptr<TmicroStyle> ms;
};

// The sample object of each type in a box of 100 by 30 pixels at 4 pixels a millimetre, so the
// margin is 4: its vertices in metres of the preview view, one metre a pixel.
TEST_F(PreviewTest, SampleObjectsOfEachType) {
    struct Case {
        const char* name;
        int32_t obtype;
        Tpoints codes;
        bool oval;
        std::size_t count;
        std::vector<xyrec> some; // first vertices
        xyrec last;
    };
    const Case cases[] = {
        {.name = "point",
         .obtype = obPoint,
         .codes = {},
         .oval = false,
         .count = 1,
         .some = {{50, 20}},
         .last = {50, 20}},
        // 51 vertices two pixels apart from the margin to 100 + margin; y from 0 to h div 2,
        // starting halfway (7.5 rounds to even).
        {.name = "sine wave",
         .obtype = obLine,
         .codes = {},
         .oval = false,
         .count = 51,
         .some = {{4, 8}, {6, 7}},
         .last = {104, 8}},
        {.name = "zigzag for symbols at vertices",
         .obtype = obLine,
         .codes = {{18116, 1}},
         .oval = false,
         .count = 4,
         .some = {{4, 15}, {34, 26}, {64, 4}},
         .last = {96, 15}},
        {.name = "rectangle",
         .obtype = obPolygon,
         .codes = {},
         .oval = false,
         .count = 5,
         .some = {{4, 4}, {4, 26}, {96, 26}, {96, 4}},
         .last = {4, 4}},
        {.name = "oval",
         .obtype = obPolygon,
         .codes = {},
         .oval = true,
         .count = 31,
         .some = {{50, 26}},
         .last = {50, 26}},
        {.name = "text",
         .obtype = obText,
         .codes = {},
         .oval = false,
         .count = 1,
         .some = {{50, 15}},
         .last = {50, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paper(120, 40);
        ms->ovalPreview = c.oval;
        preview({10, 5, 110, 35}, c.obtype, c.codes);
        ASSERT_TRUE(ms->previewG);
        const Tgob& g = *ms->previewG;
        EXPECT_EQ(g.fobtype, c.obtype);
        EXPECT_EQ(g.microstyle, c.codes);
        EXPECT_EQ(g.tipType, 8);
        ASSERT_EQ(g.xy.size(), 1u);
        const Txyvalues& part = g.xy[0];
        ASSERT_EQ(part.size(), c.count);
        for (std::size_t i = 0; i < c.some.size(); ++i) {
            EXPECT_NEAR(part[i].x, c.some[i].x, 1e-9) << i;
            EXPECT_NEAR(part[i].y, c.some[i].y, 1e-9) << i;
        }
        EXPECT_NEAR(part.back().x, c.last.x, 1e-9);
        EXPECT_NEAR(part.back().y, c.last.y, 1e-9);
        if (c.obtype == obLine && c.count == 51) {
            double low = 1e9, high = -1e9;
            for (const xyrec& p : part) {
                low = std::min(low, p.y);
                high = std::max(high, p.y);
            }
            EXPECT_EQ(low, 0);
            EXPECT_EQ(high, 15);
        }
        if (c.obtype == obText) {
            EXPECT_EQ(g.textheight, 15);
            EXPECT_EQ(g.caption(), "Text");
        }
    }
}

// Previews leave the border option 1 and the symbol set's greatest height 0, whatever they were.
TEST_F(PreviewTest, BorderOptionAndMaxHeightAfterAPreview) {
    paper(100, 60);
    ms->borderOption = 3;
    preview({0, 0, 80, 40}, obPolygon, {}, {}, 2);
    EXPECT_EQ(ms->borderOption, 1);
    ms->fsymbols->maxheight = 9;
    preview({0, 0, 80, 40}, obPoint);
    EXPECT_EQ(ms->fsymbols->maxheight, 0);
}

// A box narrower or lower than 2 pixels has no room for a sample (the sine wave would have one
// vertex and divide by zero): nothing is drawn, not even the erased background.
TEST_F(PreviewTest, TinyBoxDrawsNothing) {
    const TRect boxes[] = {{5, 5, 6, 25}, {5, 5, 25, 6}, {5, 5, 6, 6}, {5, 5, 5, 5}, {9, 9, 5, 5}};
    for (int32_t obtype : {obPoint, obLine, obPolygon, obText})
        for (const TRect& box : boxes) {
            SCOPED_TRACE(testing::Message() << obtype << " " << box.width() << "x" << box.height());
            paper(30, 30, 0x123456);
            canvas->brush().setColor(0x0000FF);
            preview(box, obtype, {{18116, 0}});
            EXPECT_EQ(countPixels(*bm.getBitmap(), 0x123456), 900);
        }
}

// The entry's legend label is drawn with points, lines and polygons, unless the style set
// suppresses legend labels or the style hides its caption.
TEST_F(PreviewTest, LabelsHiddenBySetOrStyle) {
    TmicroLibraryItem e;
    e.obtype = obPoint;
    e.legLabel = "Abc";
    const TRect box{0, 0, 100, 50};
    auto shot = [&](bool suppress, const Tpoints& codes, const std::string& label) {
        paper(100, 50);
        ms->microLibrary->suppresslegendLabels = suppress;
        e.codes = codes;
        e.legLabel = label;
        ms->DrawPreview(*canvas, box, 4, e);
        return pixels();
    };
    const std::vector<int32_t> unlabelled = shot(false, {}, "");
    const std::vector<int32_t> labelled = shot(false, {}, "Abc");
    EXPECT_NE(labelled, unlabelled);
    EXPECT_EQ(shot(true, {}, "Abc"), unlabelled);
    EXPECT_EQ(shot(false, {{1220, 1}}, "Abc"), unlabelled);
    // A value of 0 leaves the caption shown.
    EXPECT_EQ(shot(false, {{1220, 0}}, "Abc"), labelled);
}

} // namespace
} // namespace qv::test

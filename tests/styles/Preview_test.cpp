#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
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

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::Preview_test {
namespace {

// A style pair from its key and value text ("line.width", "0.5").
TPoint pair(const std::string& key, const std::string& value) {
    const int32_t code = r_fancyStyle::strToCode(key);
    EXPECT_GT(code, 0) << key;
    return {code, r_fancyStyle::textToValue(code, value)};
}

class PreviewTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        ms = std::make_unique<TmicroStyle>();
        // The built-in symbols beside the test data, wherever the tests run from.
        ms->fsymbols = std::make_unique<TmicroSymbols>(
            (std::filesystem::path(goldenFolder()).parent_path().parent_path() / "resources" /
             "symbols.ini")
                .string());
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
        // One metre a pixel at the caller's pixels per millimetre.
        ASSERT_TRUE(ms->previewV);
        EXPECT_DOUBLE_EQ(ms->previewV->mp(), 1);
        EXPECT_DOUBLE_EQ(ms->previewV->ppmm(), 4);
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
    // Nor is anything drawn without a scale.
    for (double k : {0.0, -4.0}) {
        paper(30, 30, 0x123456);
        canvas->brush().setColor(0x0000FF);
        preview({2, 2, 28, 28}, obLine, {}, {}, 1, k);
        EXPECT_EQ(countPixels(*bm.getBitmap(), 0x123456), 900) << k;
    }
}

// Erasing fills the box with the caller's brush colour; without erasing the sample is drawn over
// what the canvas holds there. Outside the box nothing changes.
TEST_F(PreviewTest, BackgroundErasedOrKept) {
    for (bool erase : {true, false}) {
        SCOPED_TRACE(erase);
        paper(60, 40, 0x123456);
        canvas->brush().setColor(0x00FFFF);
        ms->DrawPreview(*canvas, {10, 5, 50, 35}, 1, erase, 4, "", {}, obLine);
        const plat::gfx::Bitmap& b = *bm.getBitmap();
        EXPECT_EQ(b.pixel(11, 6), erase ? 0x00FFFF : 0x123456);
        EXPECT_EQ(b.pixel(9, 6), 0x123456);
        EXPECT_EQ(b.pixel(50, 34), 0x123456);
        // The wave's black line is in the box either way.
        EXPECT_FALSE(pixelBox(b, [](int32_t c) { return c == 0; }).isEmpty());
    }
}

// The entry's legend label is drawn with points, lines and polygons (at the sample's own label
// point, whatever sample came before), unless the style set suppresses legend labels or the
// style hides its caption.
TEST_F(PreviewTest, LabelsHiddenBySetOrStyle) {
    TmicroLibraryItem e;
    const TRect box{0, 0, 100, 50};
    auto shot = [&](bool suppress, const Tpoints& codes, const std::string& label) {
        paper(100, 50);
        ms->microLibrary->suppresslegendLabels = suppress;
        e.codes = codes;
        e.legLabel = label;
        ms->DrawPreview(*canvas, box, 4, e);
        return pixels();
    };
    for (int32_t obtype : {obPoint, obLine, obPolygon}) {
        SCOPED_TRACE(obtype);
        e.obtype = obtype;
        const std::vector<int32_t> unlabelled = shot(false, {}, "");
        const std::vector<int32_t> labelled = shot(false, {}, "Abc");
        EXPECT_NE(labelled, unlabelled);
        EXPECT_EQ(shot(true, {}, "Abc"), unlabelled);
        EXPECT_EQ(shot(false, {{1220, 1}}, "Abc"), unlabelled);
        // A value of 0 leaves the caption shown.
        EXPECT_EQ(shot(false, {{1220, 0}}, "Abc"), labelled);
    }
}

// Every object type, border kind and option on one sheet of 100 by 50 pixel boxes at 4 pixels a
// millimetre. Shapes are aliased and exact; the labels and texts are antialiased, so a channel
// may differ by 24 and 60 pixels of the 84,000 may differ by more.
TEST_F(PreviewTest, SheetOfEveryKind) {
    const TPoint solidFill = pair("fill.type", "solid");
    const TPoint fillColour{603, 0x80D0A0};
    const TPoint redLine = {10007, 0x0000C0};
    const TPoint wideLine = pair("line.width", "0.8");
    struct Sample {
        int32_t obtype;
        Tpoints codes;
        std::string label;
        int32_t border;
        bool oval;
    };
    const std::vector<Sample> samples = {
        // points: the plain symbol, one too large for the box (held to two thirds of its
        // height), a labelled one and one whose caption is hidden
        {obPoint, {{8001, 7}, {8005, 0xC00000}}, "", 1, false},
        {obPoint, {{8001, 1}, {8002, 3000}}, "", 1, false},
        {obPoint, {}, "Abc", 1, false},
        {obPoint, {{1220, 1}}, "Abc", 1, false},
        // lines: the sine wave, a wide red one, symbols at vertices on the zigzag, dashed with a
        // label at its middle
        {obLine, {}, "", 1, false},
        {obLine, {redLine, wideLine}, "", 1, false},
        {obLine,
         {{18116, 1},
          {10012, 1},
          pair("line.symbol.type", "solid square"),
          pair("line.symbol.size", "2")},
         "",
         1,
         false},
        {obLine, {redLine, pair("line.type", "dashed")}, "Abc", 1, false},
        // polygons: each border kind, then an oval
        {obPolygon, {solidFill, fillColour, redLine, wideLine}, "", 0, false},
        {obPolygon, {solidFill, fillColour, redLine, wideLine}, "", 2, false},
        {obPolygon, {solidFill, fillColour, redLine, wideLine}, "", 3, false},
        {obPolygon, {solidFill, fillColour, redLine, wideLine}, "", 4, false},
        {obPolygon, {solidFill, fillColour, redLine}, "", 1, true},
        // texts: the word "Text", a label in its place; a hatched rectangle with a label
        {obText, {}, "", 1, false},
        {obText, {{7206, 0xC00000}}, "Moor", 1, false},
        {obPolygon, {pair("fill.type", "cross hatch")}, "Abc", 1, false},
    };
    paper(4 * 104, 4 * 54);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const int32_t x = static_cast<int32_t>(i % 4) * 104;
        const int32_t y = static_cast<int32_t>(i / 4) * 54;
        ms->ovalPreview = s.oval;
        preview({x, y, x + 100, y + 50}, s.obtype, s.codes, s.label, s.border);
    }
    expectGolden(*bm.getBitmap(), "styles/previews_golden.png", 24, 60);
}

} // namespace
} // namespace qv::test::Preview_test

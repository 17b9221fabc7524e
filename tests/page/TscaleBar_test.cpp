/*
 * Checks how a scale bar is fitted into its box, labelled, stored and drawn. Fitting takes the
 * wanted division and maximum, the box width in pixels, the pixels per millimetre and the map
 * scale, and gives the number of divisions with the lengths that really fit. The drawing tests
 * call the same fit to learn what length to expect and measure the ink against it. They also
 * replace the global font service while they run and keep the old pointer to put back.
 */
#include "page/TscaleBar.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "page/Tmapdata.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds the name=value list that the loading tests read from.
TStringList lines(std::initializer_list<const char*> l) {
    TStringList out;
    for (const char* s : l)
        out.add(s);
    return out;
}

// Feet-mode length.
constexpr double ft(double feet) {
    // The unit travels inside the number: a length in feet is the feet count plus a fixed mark, so
    // step and max need no separate flag.
    return TscaleData::feetMark + feet;
}

TEST(TscaleBar, FitsLengthsAndDivisionsIntoTheBox) {
    struct Case {
        const char* what;
        int32_t style;
        double step, max, scale;
        double boxMm; // at 10 px/mm
        int64_t n;    // 0: nothing drawn
        double fitStep, fitMax;
        const char* stepText;
        const char* endText;
    };
    // At 10 pixels a millimetre and 1:25000 a pixel is 2.5 m, so a 50 mm box spans 1250 m and
    // holds one division of 1000 m. At 1:10000 a 50 mm box spans 500 m: 1000 m is too long,
    // becomes 100 m, and five fit. In 100 mm, three divisions of 1000 ft take 914.4 m and a fourth
    // would pass 1000 m. 100 ft is only about 3 mm on paper, so it grows to 1000 ft. Style 4
    // reports one division even where its maximum spans several steps.
    const Case cases[] = {
        {.what = "defaults: a 1 km bracket in 50 mm at 1:25000",
         .style = 4,
         .step = 1000,
         .max = 5000,
         .scale = 25000,
         .boxMm = 50,
         .n = 1,
         .fitStep = 1000,
         .fitMax = 1000,
         .stepText = "1km",
         .endText = "1km"},
        {.what = "style 0 at 1:10000 in 100 mm: one division of 1 km",
         .style = 0,
         .step = 1000,
         .max = 5000,
         .scale = 10000,
         .boxMm = 100,
         .n = 1,
         .fitStep = 1000,
         .fitMax = 1000,
         .stepText = "1km",
         .endText = "1km"},
        {.what = "a division longer than the box is divided by ten",
         .style = 2,
         .step = 1000,
         .max = 5000,
         .scale = 10000,
         .boxMm = 50,
         .n = 5,
         .fitStep = 100,
         .fitMax = 500,
         .stepText = "100m",
         .endText = "500m"},
        {.what = "a maximum shorter than a division shortens the division",
         .style = 0,
         .step = 1000,
         .max = 300,
         .scale = 10000,
         .boxMm = 100,
         .n = 3,
         .fitStep = 100,
         .fitMax = 300,
         .stepText = "100m",
         .endText = "300m"},
        {.what = "feet: 1000 ft divisions, three fit",
         .style = 0,
         .step = ft(1000),
         .max = ft(5000),
         .scale = 10000,
         .boxMm = 100,
         .n = 3,
         .fitStep = 304.800609,
         .fitMax = 3 * 304.800609,
         .stepText = "1000ft",
         .endText = "3000ft"},
        {.what = "feet: the bracket likewise",
         .style = 4,
         .step = ft(1000),
         .max = ft(5000),
         .scale = 10000,
         .boxMm = 100,
         .n = 1,
         .fitStep = 304.800609,
         .fitMax = 3 * 304.800609,
         .stepText = "1000ft",
         .endText = "3000ft"},
        {.what = "feet: divisions under 20 mm on paper grow tenfold",
         .style = 3,
         .step = ft(100),
         .max = ft(400),
         .scale = 10000,
         .boxMm = 150,
         .n = 4,
         .fitStep = 304.800609,
         .fitMax = 4 * 304.800609,
         .stepText = "1000ft",
         .endText = "4000ft"},
        {.what = "a huge maximum is cut by division, at once",
         .style = 0,
         .step = 1000,
         .max = 1e300,
         .scale = 25000,
         .boxMm = 100,
         .n = 2,
         .fitStep = 1000,
         .fitMax = 2000,
         .stepText = "1km",
         .endText = "2km"},
        {.what = "a huge maximum in a bracket",
         .style = 4,
         .step = 1000,
         .max = 1e300,
         .scale = 25000,
         .boxMm = 100,
         .n = 1,
         .fitStep = 1000,
         .fitMax = 2000,
         .stepText = "1km",
         .endText = "2km"},
    };
    for (const Case& c : cases) {
        TscaleBar bar;
        bar.step = c.step;
        bar.max = c.max;
        const auto w = static_cast<int32_t>(c.boxMm * 10);
        const TscaleBar::Tfit f = bar.fit(c.style, w, 10, c.scale);
        EXPECT_EQ(f.n, c.n) << c.what;
        EXPECT_NEAR(f.step, c.fitStep, 1e-6) << c.what;
        EXPECT_NEAR(f.max, c.fitMax, 1e-6) << c.what;
        // The length in pixels comes from the fitted maximum, not the one asked for: 1000 m at 2.5
        // m a pixel gives 400.
        EXPECT_EQ(f.length, std::lround(c.fitMax / f.mpp)) << c.what;
        EXPECT_LE(f.length, w) << c.what;
        EXPECT_EQ(TscaleBar::figure(f.step, f.feet), c.stepText) << c.what;
        EXPECT_EQ(TscaleBar::figure(f.max, f.feet), c.endText) << c.what;
    }
}

TEST(TscaleBar, NothingFitsWithoutAPositiveFiniteScaleStepAndMaximum) {
    struct Case {
        const char* what;
        int32_t style;
        double step, max, scale;
    };
    // Each case spoils one input and expects a count of 0, the sign that nothing is drawn. In the
    // last one a pixel is 1 m, so divisions of 1e-9 m could never be told apart.
    const Case cases[] = {
        {"no division of 1 m or more fits", 1, 1000, 0.5, 10000},
        {"zero step", 0, 0, 5000, 10000},
        {"negative step", 4, -10, 5000, 10000},
        {"NaN max", 0, 1000, nan, 10000},
        {"infinite max", 4, 1000, inf, 10000},
        {"zero scale", 0, 1000, 5000, 0},
        {"NaN scale", 4, 1000, 5000, nan},
        {"divisions closer than a pixel", 3, 1e-9, 1e300, 10000},
    };
    for (const Case& c : cases) {
        TscaleBar bar;
        bar.step = c.step;
        bar.max = c.max;
        EXPECT_EQ(bar.fit(c.style, 1000, 10, c.scale).n, 0) << c.what;
    }
}

TEST(TscaleBar, Figures) {
    struct Case {
        // The length is given in metres even when the figure is to be written in feet.
        double metres;
        bool feet;
        const char* text;
    };
    // The larger unit appears only for whole multiples: 1500 m stays in metres and 6000 ft in
    // feet. 999.6 m is rounded for the text but still reads 1000m, not 1km, so the unit is not
    // chosen from the rounded value. The word miles has no singular form.
    const Case cases[] = {
        {1000, false, "1km"},
        {3000, false, "3km"},
        {1500, false, "1500m"},
        {999.6, false, "1000m"},
        {0.4, false, "0m"},
        {5280 * TscaleData::surveyFoot, true, "1 miles"},
        {10560 * TscaleData::surveyFoot, true, "2 miles"},
        {6000 * TscaleData::surveyFoot, true, "6000ft"},
        {2640 * TscaleData::surveyFoot, true, "2640ft"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TscaleBar::figure(c.metres, c.feet), c.text) << c.metres;
}

TEST(TscaleBar, KeysRoundTripAndDefaultsStayUnwritten) {
    TscaleData d;
    TStringList list;
    d.saveToList(list);
    // The type is written even at its default and comes first; the keys checked next are left out
    // while they hold theirs.
    EXPECT_EQ(list[0], "scale type=4");
    EXPECT_EQ(list.indexOfName("font size"), -1);
    EXPECT_EQ(list.indexOfName("colour"), -1);
    EXPECT_EQ(list.indexOfName("justify"), -1);
    EXPECT_EQ(list.indexOfName("with numeric"), -1);
    EXPECT_EQ(list.values("max"), "5000.00");
    EXPECT_EQ(list.values("step"), "1000.00");

    // Each of these differs from its default, so a key that was not written or not read would show
    // up after the round trip.
    d.fontsizeMM = 2.5;
    d.option = 1;
    d.colour = 255;
    d.justify = 6;
    d.bold = true;
    d.showNumericScale = false;
    d.step = ft(1000);
    TStringList out;
    d.saveToList(out);
    EXPECT_EQ(out.values("font size"), "2.50");
    TscaleData back;
    back.loadFromList(out);
    EXPECT_DOUBLE_EQ(back.fontsizeMM, 2.5);
    EXPECT_EQ(back.option, 1);
    EXPECT_EQ(back.colour, 255);
    EXPECT_EQ(back.justify, 6);
    EXPECT_TRUE(back.bold);
    EXPECT_FALSE(back.showNumericScale);
    // The feet mark is part of the stored number, so the unit has to survive the conversion to
    // text and back.
    EXPECT_DOUBLE_EQ(back.step, ft(1000));

    // Text that is no number reads as 0, which then draws nothing.
    TscaleData bad;
    // 1e999 is written as a number but lies beyond the range of a double, and it too must read as
    // 0, not as infinity.
    bad.loadFromList(lines({"max=lots", "step=1e999", "justify=middle"}));
    EXPECT_EQ(bad.max, 0);
    EXPECT_EQ(bad.step, 0);
    EXPECT_EQ(bad.justify, 0);
    TscaleBar badBar;
    badBar.assign(bad);
    EXPECT_EQ(badBar.fit(0, 500, 10, 1e4).n, 0);

    // A version 3 list reads only its own three keys.
    TscaleData v3;
    // The version is set before loading because it decides which keys are read. The list mixes
    // both kinds: the results 2 and 255 show that colour=7 did not override the older font colour.
    v3.version = 3;
    v3.loadFromList(lines({"scale choice=2", "font colour=255", "scale type=0", "colour=7"}));
    EXPECT_EQ(v3.option, 2);
    EXPECT_EQ(v3.colour, 255);
}

// A bar drawn into a white bitmap.
struct Sheet {
    // The order of these members matters: the device context takes the bitmap's address and the
    // canvas the context's, so each must be built after the one it uses.
    Bitmap bm{1200, 300, PixelFormat::Bgr24};
    plat::gfx::DC dc{&bm};
    plat::gfx::Canvas canvas{&dc};
    Sheet() { bm.fillBytes(0xFF); }
    [[nodiscard]] bool blank() const {
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (bm.pixel(x, y) != 0xFFFFFF)
                    return false;
        return true;
    }
};

TEST(TscaleBar, TheDrawnBarIsAsLongAsItsLabelSays) {
    // Without the font service the figures are left out, so every inked pixel is the bar's.
    TfontMan* kept = fontman;
    // The pointer is global, so the old value is kept for the tests that run afterwards.
    fontman = nullptr;
    for (int32_t style = 0; style <= 4; ++style)
        for (int32_t justify : {0, 6, 2}) {
            Sheet s;
            TscaleBar bar;
            bar.justify = justify;
            // 2000 m at 2.5 m a pixel are 800 pixels, which leaves 200 of the box's 1000 free,
            // enough to tell the three alignments apart.
            bar.max = 2000;
            bar.step = 500;
            s.canvas.pen().setColor(0x0000FF);
            const int32_t x0 = 100, w = 1000;
            bar.Draw(s.canvas, style, x0, 20, w, 10, 25000);
            const TscaleBar::Tfit f = bar.fit(style, w, 10, 25000);
            ASSERT_GT(f.n, 0);
            // Both start outside the sheet on the wrong side, so the first inked pixel replaces
            // them.
            int32_t left = 100000, right = -1;
            for (int32_t y = 0; y < s.bm.height(); ++y)
                for (int32_t x = 0; x < s.bm.width(); ++x)
                    if (s.bm.pixel(x, y) != 0xFFFFFF) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            const std::string what =
                "style " + std::to_string(style) + " justify " + std::to_string(justify);
            const double labelled = f.max / f.mpp; // 2000 m at 2.5 m/px
            EXPECT_NEAR(right - left, labelled, 1.0) << what;
            EXPECT_GE(left, x0) << what;
            EXPECT_LT(right, x0 + w) << what;
            // The margin at the box's side is 5.1 pixels, rounded to 5. A bar with justify 0
            // therefore starts at 105, one with 2 ends near 1095, and one with 6 is centred on
            // 600.
            const int32_t pad = static_cast<int32_t>(std::lround(0.3 * 1.7 * 10));
            if (justify == 0) {
                EXPECT_EQ(left, x0 + pad) << what;
            } else if (justify == 2) {
                EXPECT_NEAR(right, x0 + w - pad, 1) << what;
            } else {
                EXPECT_NEAR((left + right) / 2.0, x0 + w / 2.0, 1) << what;
            }
        }
    fontman = kept;
}

TEST(TscaleBar, NothingAtAllWhenNoDivisionFits) {
    // With a font service in place figures could be drawn, so a blank sheet shows that the text is
    // left out along with the bar.
    auto owned = std::make_unique<TfontMan>(std::vector<std::string>{"Arial"});
    TfontMan* kept = fontman;
    fontman = owned.get();
    Sheet s;
    TscaleBar bar;
    bar.option = 0;
    bar.max = 0.5;
    bar.Draw(s.canvas, 0, 0, 0, 1000, 10, 10000);
    EXPECT_TRUE(s.blank()) << "not even the numeric scale";
    bar.max = 5000;
    // The counter-check: with a usable maximum the same call does leave ink, so the blank sheet
    // above was due to the fit. The box spans 1000 m here, room for one division of 1 km.
    bar.Draw(s.canvas, 0, 0, 0, 1000, 10, 10000);
    EXPECT_FALSE(s.blank());
    // The font manager made here is destroyed when the test returns, so the global must stop
    // pointing at it first.
    fontman = kept;
}

} // namespace
} // namespace qv::test

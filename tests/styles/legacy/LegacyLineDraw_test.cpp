// The legacy symbol, simple line, line-end and composite line renderers, drawn on white sheets and
// read back pixel by pixel (aliased drawing, so exact).

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/LegacyStyleFixture.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/TlineEnd.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/TsymbolDraw.h"
#include "support/BitmapInk.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace qv::test {
namespace legacy_line_draw {

using r_style::TlineDraw;
using r_style::TlineEnd;
using r_style::TSimplelineDraw;
using r_style::TsymbolDraw;

// Red is in the low byte, both in the colours set on the renderers and in the pixels read back, so
// the same constants serve for both.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// Only exact matches count, which works because nothing is blended at the edges. Since the result
// is a set, one comparison reports missing and extra pixels alike.
Pixels pixelsOf(const plat::gfx::Bitmap& bm, int32_t colour) {
    Pixels out;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (bm.pixel(x, y) == colour)
                out.insert({x, y});
    return out;
}

// A simple line of the type with its pattern set in pixels.
void pattern(TSimplelineDraw& sl, int32_t type, int32_t width, double dash, double gap,
             double dot = 1, double spacing = 0) {
    // All lengths here are pixels, set straight on the renderer; load, by contrast, converts from
    // millimetres.
    sl.width = width;
    sl.dash = dash;
    sl.gap = gap;
    sl.dot = dot;
    sl.spacing = spacing;
    // settype must come after the fields, because it works out the steps of the pattern from them.
    // Values changed later need another call.
    sl.settype(type);
}

// Records where a symbol line puts its symbols.
struct SymbolSpy : plat::TObject {
    // Positions pile up in the order of the calls and are not cleared between drawings, so two
    // drawings give one list after the other.
    std::vector<std::pair<int32_t, int32_t>> at;
    void onSymbol(plat::TObject* sender) {
        // The sender is the line being drawn, and symbolx and symboly hold the place of the
        // current symbol only while the event runs, so they are copied at once.
        auto* sl = dynamic_cast<TSimplelineDraw*>(sender);
        at.push_back({sl->symbolx, sl->symboly});
    }
};

class LegacyLineDraw : public LegacyStyleFixture {};

TEST_F(LegacyLineDraw, DashCarriesOnRoundACorner) {
    // Dash 3, gap 2 on a width of 1: the first dash runs 2 pixels along, turns the corner and
    // ends 1 pixel down; every dash keeps its end pixel.
    WhiteSheet s(20, 20);
    TSimplelineDraw sl;
    pattern(sl, 21, 1, 3, 2);
    sl.Draw(s.cv, Tpoints{{0, 5}, {2, 5}, {2, 15}});
    // The pattern repeats every 5 pixels of path, measured round the corner. The second dash
    // starts at 5, which is (2, 8), and runs to 8 at (2, 11). The third starts at 10, which is (2,
    // 13), and is cut off by the end of the path at 12, whose own pixel (2, 15) stays white.
    const Pixels expected{{0, 5}, {1, 5},  {2, 5},  {2, 6},  {2, 8},
                          {2, 9}, {2, 10}, {2, 11}, {2, 13}, {2, 14}};
    EXPECT_EQ(pixelsOf(s.bm, kBlack), expected);
}

TEST_F(LegacyLineDraw, DotDashDrawsDotsInASecondPassInTheirColour) {
    WhiteSheet s(70, 20);
    TSimplelineDraw sl;
    sl.colour = kBlack;
    sl.dotcolour = kRed;
    // Steps: dash 6, gap 5.5, dot 1, gap 5.5 (repeat 18).
    pattern(sl, 23, 3, 6, 4, 3);
    sl.Draw(s.cv, Tpoints{{2, 10}, {62, 10}});
    EXPECT_EQ(s.bm.pixel(5, 10), kBlack);  // first dash, 0..6
    EXPECT_EQ(s.bm.pixel(10, 10), kWhite); // gap
    // The line starts at x = 2 and the dot lies 6 + 5.5 = 11.5 along the pattern, so its middle is
    // at 2 + 12 = 14.
    EXPECT_EQ(s.bm.pixel(14, 10), kRed);   // dot at 11.5..12.5 with round ends
    EXPECT_EQ(s.bm.pixel(23, 10), kBlack); // second dash, 18..24
    // No dot is stroked in the line colour and no dash in the dot colour.
    for (const auto& [x, y] : pixelsOf(s.bm, kRed))
        EXPECT_TRUE((x - 2) % 18 >= 9 && (x - 2) % 18 <= 16) << x;
    // Taking off the start at 2 and dividing by the repeat of 18 leaves the place within the
    // pattern. Dashes fill 0 to 6 and get one pixel of margin. The range for dots, 9 to 16, leaves
    // room for their round ends.
    for (const auto& [x, y] : pixelsOf(s.bm, kBlack))
        EXPECT_TRUE((x - 2) % 18 <= 7) << x;
}

TEST_F(LegacyLineDraw, SymbolsSitCentredAlongTheLineInEveryDrawing) {
    WhiteSheet s(120, 20);
    TSimplelineDraw sl;
    pattern(sl, 25, 1, 4, 2, 1, 30);
    SymbolSpy spy;
    // The event holds a plain pointer to the spy, which therefore has to live until the last Draw
    // is done.
    sl.onSymbol = {&spy, &SymbolSpy::onSymbol};
    sl.Draw(s.cv, Tpoints{{10, 10}, {110, 10}});
    sl.Draw(s.cv, Tpoints{{10, 10}, {110, 10}});
    // On 100 pixels a spacing of 30 fits three times and leaves 10 over. Half of that goes before
    // the first symbol, so they sit at 10 + 5 = 15 and then every 30.
    const std::vector<std::pair<int32_t, int32_t>> once{{15, 10}, {45, 10}, {75, 10}, {105, 10}};
    std::vector<std::pair<int32_t, int32_t>> twice = once;
    // The second drawing must start afresh. A position carried over from the first would shift its
    // symbols.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(spy.at, twice);
}

TEST_F(LegacyLineDraw, ZigZagAlternatesSidesDashApartAtTheGapsAmplitude) {
    WhiteSheet s(50, 40);
    TSimplelineDraw sl;
    // For this type the dash of 5 is the distance along the line between a crossing and the next
    // peak, and the gap of 3 is the height of the peaks.
    pattern(sl, 26, 1, 5, 3);
    sl.Draw(s.cv, Tpoints{{0, 20}, {40, 20}});
    // On the line at 0, 10, 20, 30; off it at 5 (one side), 15 (the other), 25, 35.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {5, 23}, {10, 20}, {15, 17}, {20, 20}, {25, 23}, {30, 20}, {35, 17}})
        EXPECT_EQ(s.bm.pixel(x, y), kBlack) << x << "," << y;
    // The side opposite each peak must be blank, or a pattern drawn on both sides at once would
    // pass.
    EXPECT_EQ(s.bm.pixel(5, 17), kWhite);
    EXPECT_EQ(s.bm.pixel(15, 23), kWhite);
}

TEST_F(LegacyLineDraw, LoadWritesTheFloorsIntoTheLineData) {
    r_style::TLineData ld(nullptr);
    // These four values lie below the floors that load applies: 2 for the gap, 0.1 for the dot, 3
    // for the dash and 2 for the spacing.
    ld.gap = 0;
    ld.dot = 0;
    ld.dash = 0.1;
    ld.spacing = 0.2;
    ld.width = 0.5;
    ld.linetype = 21;
    TSimplelineDraw sl;
    // load alters the record it is given, not just the renderer. A caller that keeps the record
    // sees the raised values afterwards.
    sl.load(&ld);
    EXPECT_EQ(ld.gap, 2);
    EXPECT_DOUBLE_EQ(ld.dot, 0.1);
    EXPECT_EQ(ld.dash, 3);
    EXPECT_EQ(ld.spacing, 2);
    // 4 pixels a millimetre: the pattern follows the written values.
    EXPECT_EQ(sl.step, (Tdlist{12, 8}));
    // The width of 0.5 mm becomes 0.5 x 4 = 2 pixels.
    EXPECT_EQ(sl.width, 2);
}

TEST_F(LegacyLineDraw, SymbolNoneLoadsAsACircleButSetDirectlyDrawsNothing) {
    r_style::TSymbolData syd(nullptr);
    syd.symbolType = "none";
    syd.size = 3;
    TsymbolDraw sd;
    sd.load(&syd);
    // load replaces the type "none" with a solid circle, so a record cannot switch the symbol off
    // in this way.
    EXPECT_EQ(sd.symbolType, "solid circle");
    WhiteSheet a(40, 40);
    sd.Draw(a.cv, 20, 20);
    EXPECT_FALSE(a.ink().isEmpty());
    // A size of 3 mm is 12 pixels, so the symbol reaches 6 to each side of its centre at 20.
    EXPECT_EQ(sd.extent, (TRect{14, 14, 26, 26}));
    // Set after loading, the name is taken as it stands and Draw leaves the sheet blank.
    sd.symbolType = "none";
    WhiteSheet b(40, 40);
    sd.Draw(b.cv, 20, 20);
    EXPECT_TRUE(b.ink().isEmpty());
}

TEST_F(LegacyLineDraw, SymbolsOfAnySizeDrawWithinTheCanvas) {
    TsymbolDraw sd;
    sd.clear();
    // A symbol of this size has its outline far outside the sheet, so only its inside can be seen.
    sd.size = 1e12;
    WhiteSheet s(40, 30);
    sd.Draw(s.cv, 20, 15);
    // Every one of the 1200 pixels must have the fill colour that the symbol has after clear.
    EXPECT_EQ(countPixels(s.bm, 0xC0C0C0), 40 * 30);
}

TEST_F(LegacyLineDraw, BackLineAndLineFollowTheRoadPass) {
    struct Case {
        // Status 0 draws the back line and the line on top of it, status 1 only the back line, and
        // status 2 only the line.
        int32_t roadstatus;
        int32_t centre;
        int32_t edge;
    };
    for (const Case c : {Case{.roadstatus = 0, .centre = kBlack, .edge = kRed},
                         Case{.roadstatus = 1, .centre = kRed, .edge = kRed},
                         Case{.roadstatus = 2, .centre = kBlack, .edge = kWhite}}) {
        man->roadstatus = c.roadstatus;
        WhiteSheet s(40, 20);
        TSimplelineDraw sl;
        pattern(sl, 20, 1, 4, 2);
        sl.backcolour = kRed;
        sl.backwidth = 5;
        sl.Draw(s.cv, Tpoints{{5, 10}, {35, 10}});
        EXPECT_EQ(s.bm.pixel(20, 10), c.centre) << c.roadstatus;
        EXPECT_EQ(s.bm.pixel(20, 8), c.edge) << c.roadstatus;
    }
}

TEST_F(LegacyLineDraw, PatternsFarBeyondTheCanvasCostWhatCanBeSeen) {
    auto timed = [&](int32_t reach, int32_t type) {
        return [=] {
            WhiteSheet s(200, 200);
            TSimplelineDraw sl;
            pattern(sl, type, 1, 3, 2, 1, 6);
            // Only Draw is timed. The line crosses the sheet at a slight slope, with nearly all of
            // its length to the left and right of it.
            return cpuSeconds([&] { sl.Draw(s.cv, Tpoints{{-reach, 100}, {reach, 120}}); });
        };
    };
    // The second line is 100 times as long with the same part in view, so walking the whole
    // pattern would break the limit of 3. The types are dashes, symbols and zigzag, which lay out
    // their patterns differently.
    for (int32_t type : {21, 25, 26})
        expectRatioBelow(timed(20000, type), timed(2000000, type), 3, 3,
                         "line type " + std::to_string(type));
    // The part on the canvas is drawn as the full walk draws it.
    WhiteSheet near(200, 200);
    WhiteSheet far(200, 200);
    TSimplelineDraw sl;
    pattern(sl, 21, 1, 3, 2);
    sl.Draw(near.cv, Tpoints{{-2000, 100}, {2000, 120}});
    sl.Draw(far.cv, Tpoints{{-2000, 100}, {2000, 120}});
    EXPECT_EQ(pixelsOf(near.bm, kBlack), pixelsOf(far.bm, kBlack));
}

// ---- line ends

// A line renderer whose base line is 2 pixels wide and black, without side lines.
struct EndLine {
    // Ends are reached through this line, as line.start and line.finish, and take their width and
    // colour from its base. The line must therefore live as long as an end is in use.
    TlineDraw line;
    EndLine(int32_t width = 2) {
        line.base->width = width;
        line.base->colour = kBlack;
    }
};

// Pixels in the end's local frame (x across the line, y along it towards the neighbour) placed
// for an end at (20, 20) on a line that runs right or down from it.
TPoint place(TPoint local, bool horizontal) {
    // For example, the local point {3, 5} becomes (25, 17) on a line running right and (23, 25) on
    // one running down.
    return horizontal ? TPoint{20 + local.y, 20 - local.x} : TPoint{20 + local.x, 20 + local.y};
}

TEST_F(LegacyLineDraw, EndShapesAtSize12) {
    struct Case {
        const char* name;
        int32_t type;
        // Points that must be black and points that must stay white, in the local frame. The white
        // ones tell similar shapes apart, such as the ring, which is open in the middle, and the
        // blob, which is not.
        std::vector<TPoint> ink;
        std::vector<TPoint> empty;
    };
    // At size 12 a shape reaches about 6 from its centre, so points 8 away are blank for the round
    // ones. The four types with no ink draw nothing of their own here.
    const std::vector<Case> cases{
        {"blob", 1, {{0, 0}, {3, 3}, {-4, 0}, {0, -5}}, {{0, -8}, {6, 6}, {-8, 0}}},
        {"ring", 2, {{0, -5}, {-5, 0}, {5, 1}}, {{0, 0}, {1, 1}, {0, -8}}},
        {"arrow", 3, {{0, 4}, {-3, 5}, {3, 5}}, {{0, -2}, {-5, 2}, {0, 8}}},
        {"squat arrow", 4, {{0, 2}, {-3, 2}}, {{0, 5}, {-5, 1}}},
        {"medium arrow", 5, {{0, 4}, {-1, 4}}, {{-3, 2}, {0, 7}}},
        {"fine arrow", 6, {{0, 4}}, {{-2, 4}, {2, 3}}},
        {"hammerhead", 10, {{-5, 0}, {4, 0}, {0, 2}}, {{0, -3}, {-5, 3}, {5, 3}}},
        {"tail", 11, {{-1, 5}, {1, 5}, {-1, 8}}, {{0, 0}, {0, 2}}},
        {"none", 0, {}, {{0, 0}, {0, 3}}},
        {"junction", 7, {}, {{0, 0}, {0, 3}}},
        {"road junction", 8, {}, {{0, 0}, {0, 3}}},
        {"roundabout", 9, {}, {{0, 0}, {0, 3}}},
    };
    for (const Case& c : cases) {
        // Testing both directions catches a shape whose two axes are swapped or mirrored.
        for (bool horizontal : {true, false}) {
            EndLine el;
            TlineEnd& end = *el.line.start;
            end.endType = c.type;
            end.size = 12;
            WhiteSheet s(40, 40);
            // The neighbouring point on the line gives the end its direction.
            const TPoint to = horizontal ? TPoint{40, 20} : TPoint{20, 40};
            // PreDraw comes first because it lays down the casing, which Draw must then cover.
            end.PreDraw(s.cv, 20, 20, to.x, to.y);
            end.Draw(s.cv, 20, 20, to.x, to.y);
            for (TPoint p : c.ink) {
                const TPoint q = place(p, horizontal);
                EXPECT_EQ(s.bm.pixel(q.x, q.y), kBlack)
                    << c.name << (horizontal ? " across" : " down") << " at " << p.x << "," << p.y;
            }
            for (TPoint p : c.empty) {
                const TPoint q = place(p, horizontal);
                EXPECT_EQ(s.bm.pixel(q.x, q.y), kWhite)
                    << c.name << (horizontal ? " across" : " down") << " at " << p.x << "," << p.y;
            }
        }
    }
}

TEST_F(LegacyLineDraw, RingCarriesTheSideLinesRoundItsFarSide) {
    // A line running down from the ring: its right side is to the left on the screen.
    EndLine el;
    // Giving the side lines a solid type makes them visible. Each has its own colour, so that the
    // arcs can be told apart.
    el.line.right->settype(20);
    el.line.right->colour = kRed;
    el.line.left->settype(20);
    el.line.left->colour = kGreen;
    TlineEnd& end = *el.line.start;
    end.endType = 2;
    // The ring has a radius of about 10, so its far point lies near row 10.
    end.size = 20;
    WhiteSheet s(40, 40);
    end.PreDraw(s.cv, 20, 20, 20, 40);
    end.Draw(s.cv, 20, 20, 20, 40);
    const TRect red = pixelBox(s.bm, [](int32_t c) { return c == kRed; });
    const TRect green = pixelBox(s.bm, [](int32_t c) { return c == kGreen; });
    ASSERT_FALSE(red.isEmpty());
    ASSERT_FALSE(green.isEmpty());
    // The right side of a box is exclusive, so red ends at column 20 at the latest and green
    // starts there at the earliest. The two arcs can share only the centre column.
    EXPECT_LE(red.right, 21);
    EXPECT_GE(green.left, 20);
    // Both arcs start at the far point and end beside the line, below the centre.
    EXPECT_LE(red.top, 11);
    EXPECT_GE(red.bottom, 28);
    EXPECT_LE(green.top, 11);
    EXPECT_GE(green.bottom, 28);
}

TEST_F(LegacyLineDraw, ArrowIsWidenedToHalfTheLineWidth) {
    // The line is 10 wide, so the arrow must be at least 5 wide to either side, more than its own
    // size would give.
    EndLine el(10);
    TlineEnd& end = *el.line.start;
    end.endType = 3;
    end.size = 6; // half-length 3
    WhiteSheet s(40, 40);
    end.Draw(s.cv, 20, 20, 20, 40);
    // At 2 pixels along, the widened triangle (half-width 5 at 3) reaches 3 either side.
    EXPECT_EQ(s.bm.pixel(23, 22), kBlack);
    EXPECT_EQ(s.bm.pixel(17, 22), kBlack);
    // The unwidened triangle would stop at 1.7 either side there.
    EXPECT_EQ(s.bm.pixel(16, 22), kWhite);
    // Two pixels along, the widened triangle is 5 x 2 / 3 = 3.3 to each side, so the fourth column
    // must stay white.
    EXPECT_EQ(s.bm.pixel(24, 22), kWhite);
}

TEST_F(LegacyLineDraw, HammerheadFillet) {
    struct Case {
        // The expected values all equal the smaller of (a - p) / 2, rounded down, and 2p. For 8
        // and 2 that is min(3, 4) = 3, for 20 and 2 it is min(9, 4) = 4, and for 4 and 3 nothing
        // is left over.
        int32_t a, p, fillet;
    };
    for (const Case c : {Case{.a = 8, .p = 2, .fillet = 3}, Case{.a = 20, .p = 2, .fillet = 4},
                         Case{.a = 6, .p = 1, .fillet = 2}, Case{.a = 4, .p = 3, .fillet = 0}})
        EXPECT_EQ(TlineEnd::hammerheadFillet(c.a, c.p), c.fillet) << c.a << "," << c.p;
}

TEST_F(LegacyLineDraw, RoadPassOneLeavesTheCanvasAsItWas) {
    EndLine el;
    TlineEnd& end = *el.line.finish;
    end.endType = 1;
    end.size = 12;
    WhiteSheet s(40, 40);
    // The sheet is coloured above row 20 and white below, and the end sits on the border. An end
    // that wiped its surroundings with one colour would show in one half or the other.
    s.cv.brush().setColor(0x336699);
    s.cv.fillRect({0, 0, 40, 20});
    const plat::gfx::Bitmap before = s.bm;
    // Status 1 is the pass for back lines. Neither call may touch a pixel in it, not even to put
    // back the background.
    man->roadstatus = 1;
    end.PreDraw(s.cv, 20, 20, 30, 20);
    end.Draw(s.cv, 20, 20, 30, 20);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(s.bm.pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST_F(LegacyLineDraw, StartAndFinishPointOppositeWays) {
    EndLine el;
    el.line.start->endType = 3;
    el.line.start->size = 12;
    el.line.finish->endType = 3;
    el.line.finish->size = 12;
    // Type 19 draws no line, so all the ink on the sheet comes from the two ends.
    el.line.base->settype(19);
    WhiteSheet s(80, 40);
    el.line.Draw(s.cv, Tpoints{{10, 20}, {70, 20}}, false);
    // The start's arrow opens towards the line (right of 10), the finish's towards it (left of
    // 70).
    EXPECT_EQ(pixelBox(s.bm, [](int32_t c) { return c == kBlack; }), (TRect{10, 15, 70, 26}));
    // Four pixels inside each end must be black and two pixels outside it white. An arrow pointing
    // the wrong way fails both checks.
    EXPECT_EQ(s.bm.pixel(14, 20), kBlack);
    EXPECT_EQ(s.bm.pixel(8, 20), kWhite);
    EXPECT_EQ(s.bm.pixel(66, 20), kBlack);
    EXPECT_EQ(s.bm.pixel(72, 20), kWhite);
    // Closed, the same line has no ends.
    WhiteSheet closed(80, 40);
    // The last argument says whether the line is closed. With the base line hidden, a closed line
    // must leave the sheet blank.
    el.line.Draw(closed.cv, Tpoints{{10, 20}, {70, 20}}, true);
    EXPECT_TRUE(closed.ink().isEmpty());
}

TEST_F(LegacyLineDraw, CasingNeedsABackLine) {
    for (int32_t backwidth : {0, 6}) {
        EndLine el;
        TlineEnd& end = *el.line.start;
        end.endType = 1;
        end.size = 12;
        // The back colour is red in both cases, so the width alone decides whether there is a
        // casing.
        el.line.base->backwidth = backwidth;
        el.line.base->backcolour = kRed;
        WhiteSheet s(40, 40);
        end.PreDraw(s.cv, 20, 20, 40, 20);
        // The red is counted between the two calls, while the casing lies open; Draw then paints
        // the end itself over it.
        EXPECT_EQ(countPixels(s.bm, kRed) > 0, backwidth > 0) << backwidth;
        end.Draw(s.cv, 20, 20, 40, 20);
        EXPECT_EQ(s.bm.pixel(20, 20), kBlack) << backwidth;
    }
}

TEST_F(LegacyLineDraw, EndsLargerThanTheCanvasAreClippedToIt) {
    EndLine el;
    TlineEnd& end = *el.line.start;
    end.endType = 1;
    end.size = 1e9;
    WhiteSheet s(40, 30);
    end.PreDraw(s.cv, 20, 20, 40, 20);
    end.Draw(s.cv, 20, 20, 40, 20);
    // The end works on a bitmap of its own, and its size must follow the canvas. Taken from the
    // end's size it would be 1e9 pixels wide.
    EXPECT_LE(end.bm->width(), 40);
    EXPECT_LE(end.bm->height(), 30);
    // The end covers the whole sheet, so even a corner far from its centre is black.
    EXPECT_EQ(s.bm.pixel(0, 0), kBlack);
}

// ---- the composite line

TEST_F(LegacyLineDraw, SideLinesLieHalfTheBackWidthAway) {
    struct Case {
        int32_t backcolour;
        int32_t expectedGap;
    };
    // With a back colour the sides are half the back width (8) away, else half the width (6).
    for (const Case c : {Case{.backcolour = 0x808080, .expectedGap = 4},
                         Case{.backcolour = -1, .expectedGap = 3}}) {
        TlineDraw line;
        line.base->width = 6;
        line.base->backwidth = 8;
        // A back colour of -1 means no back line, and then the back width of 8 is ignored: the
        // sides lie 6 / 2 = 3 away instead of 8 / 2 = 4.
        line.base->backcolour = c.backcolour;
        // With the base line hidden, only the two side lines leave ink.
        line.base->settype(19);
        line.right->settype(20);
        line.right->colour = kRed;
        line.left->settype(20);
        line.left->colour = kGreen;
        WhiteSheet s(80, 60);
        line.Draw(s.cv, Tpoints{{10, 30}, {70, 30}}, false);
        // Right of a line running right is down the screen.
        EXPECT_EQ(pixelBox(s.bm, [](int32_t p) { return p == kRed; }),
                  (TRect{10, 30 + c.expectedGap, 70, 31 + c.expectedGap}))
            << c.backcolour;
        // The left line mirrors the right one, up the screen. Each box is one row high, so a
        // thicker or slanted side line would fail too.
        EXPECT_EQ(pixelBox(s.bm, [](int32_t p) { return p == kGreen; }),
                  (TRect{10, 30 - c.expectedGap, 70, 31 - c.expectedGap}))
            << c.backcolour;
    }
}

TEST_F(LegacyLineDraw, EffectMarksAlongTheCentre) {
    // Marks 6 pixels, 10 apart from x = 10 along a line at y = 30 running right; the normal
    // points down the screen.
    struct Case {
        const char* name;
        int32_t effect;
        std::vector<TPoint> ink;
        std::vector<TPoint> empty;
    };
    // Marks of 6 pixels reach 3 to either side of row 30, so "lines" has ink at (10, 28) and (10,
    // 32) but none between two marks at (15, 30). The footsteps change sides, below the line at 10
    // and above it at 20. The band draws nothing at the centre.
    const std::vector<Case> cases{
        {"lines", 24, {{10, 28}, {10, 32}, {20, 30}}, {{15, 30}}},
        {"sloped lines", 26, {{10, 30}, {12, 32}, {8, 28}}, {{8, 32}, {12, 28}}},
        {"crosses", 5, {{10, 28}, {8, 30}, {12, 30}}, {{8, 28}, {12, 32}}},
        {"hedge", 7, {{10, 29}}, {{14, 29}}},
        {"beads", 4, {{10, 30}}, {{15, 30}}},
        {"zigzag", 1, {{20, 33}, {30, 27}, {15, 30}}, {{20, 27}, {10, 33}}},
        {"diamonds", 2, {{20, 36}, {20, 24}}, {{20, 30}}},
        {"arrow head", 8, {{8, 30}}, {{12, 30}, {10, 34}}},
        {"embankment", 22, {{15, 33}, {25, 33}}, {{10, 33}, {15, 27}}},
        {"footsteps", 28, {{12, 32}, {22, 28}}, {{12, 28}, {22, 32}}},
        {"band", 20, {}, {{10, 30}, {20, 30}}},
    };
    for (const Case& c : cases) {
        TlineDraw line;
        // The base line is left out, so points on row 30 itself can be checked for being blank.
        line.base->settype(19);
        line.centreeffect->effectType = c.effect;
        line.centreeffect->width = 1.5;   // 6 pixels
        line.centreeffect->spacing = 2.5; // 10 pixels
        line.centre->width = 1;
        WhiteSheet s(80, 60);
        line.Draw(s.cv, Tpoints{{10, 30}, {70, 30}}, false);
        for (TPoint p : c.ink)
            EXPECT_EQ(s.bm.pixel(p.x, p.y), kBlack) << c.name << " at " << p.x << "," << p.y;
        for (TPoint p : c.empty)
            EXPECT_EQ(s.bm.pixel(p.x, p.y), kWhite) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST_F(LegacyLineDraw, RandomMarksRepeatInEveryDrawingAndWildSpacingEnds) {
    // Each call builds a new line and a new sheet, so marks that repeat cannot owe it to anything
    // kept from an earlier drawing.
    auto draw = [&](int32_t randomSpacing, int32_t randomWidth) {
        TlineDraw line;
        line.base->settype(19);
        line.centreeffect->effectType = 24;
        line.centreeffect->width = 1.5;
        line.centreeffect->spacing = 2.5;
        line.centreeffect->randomspacing = randomSpacing;
        line.centreeffect->randomwidth = randomWidth;
        auto s = std::make_unique<WhiteSheet>(120, 60);
        line.Draw(s->cv, Tpoints{{10, 30}, {110, 30}}, false);
        return pixelsOf(s->bm, kBlack);
    };
    const Pixels first = draw(60, 60);
    EXPECT_EQ(draw(60, 60), first);
    // Without randomness the marks must fall elsewhere. If they did not, the check before would
    // prove nothing.
    EXPECT_NE(draw(0, 0), first);
    // A spacing varied by 200 % or more could stand still: it still reaches the end.
    EXPECT_FALSE(draw(400, 0).empty());
}

TEST_F(LegacyLineDraw, EffectsFarBeyondTheCanvasCostWhatCanBeSeen) {
    auto timed = [&](int32_t reach) {
        return [=] {
            WhiteSheet s(200, 200);
            TlineDraw line;
            line.base->settype(19);
            line.centreeffect->effectType = 24;
            // At 4 pixels a mark the longer line holds about a million marks for each effect, of
            // which some 50 fall on the sheet.
            line.centreeffect->spacing = 1; // 4 pixels
            line.righteffect->effectType = 7;
            line.righteffect->spacing = 1;
            return cpuSeconds([&] {
                line.Draw(s.cv, Tpoints{{-reach, 100}, {reach, 120}}, false);
            });
        };
    };
    // The longer line has 100 times the marks, so a renderer that visits each of them cannot stay
    // below a ratio of 3.
    expectRatioBelow(timed(20000), timed(2000000), 3);
}

// Draws a short tick along the symbol's own x axis: where it points shows how the symbol was
// turned.
struct Tick : plat::TObject {
    void draw(plat::TObject* sender) {
        auto* sd = dynamic_cast<TsymbolDraw*>(sender);
        // The handler draws towards positive x in every case, so any other direction on the sheet
        // comes from the way the renderer turned the symbol.
        sd->canvas->moveTo(sd->xi, sd->yi);
        sd->canvas->lineTo(sd->xi + 6, sd->yi);
    }
};

TEST_F(LegacyLineDraw, SymbolOrientationTurnsTheSymbol) {
    struct Case {
        int32_t orientation;
        TPoint tip; // relative to the symbol, on a line running down the screen
    };
    Tick tick;
    // The handler is set on the style manager and not on one line, so it is called for the symbols
    // of every line drawn below.
    man->onSymbolDraw = {&tick, &Tick::draw};
    // On this line, which runs down the screen, orientation 0 points the tick to the right of the
    // screen, 1 to the left, and 2 down along the line.
    for (const Case c :
         {Case{.orientation = 0, .tip = {5, 0}}, Case{.orientation = 1, .tip = {-5, 0}},
          Case{.orientation = 2, .tip = {0, 5}}}) {
        TlineDraw line;
        line.base->spacing = 30;
        // The spacing must be in place before settype builds the symbol pattern from it.
        line.base->settype(25);
        line.symbolorientation = c.orientation;
        WhiteSheet s(60, 60);
        line.Draw(s.cv, Tpoints{{30, 10}, {30, 50}}, false);
        // One symbol, 5 pixels along (half of what is left over by the spacing).
        EXPECT_EQ(s.bm.pixel(30 + c.tip.x, 15 + c.tip.y), kBlack) << c.orientation;
        // The opposite point must be white, which fixes the direction of the tick and not just its
        // axis.
        EXPECT_EQ(s.bm.pixel(30 - c.tip.x, 15 - c.tip.y), kWhite) << c.orientation;
    }
    // The tick is local to this test, so the manager must let go of it before the test ends, or it
    // would keep a pointer to a dead object.
    man->onSymbolDraw = nullptr;
}

TEST_F(LegacyLineDraw, HierarchyLevels) {
    // A view at 1 : 2000 with 2 pixels a millimetre: a metre a pixel; the line runs across the
    // middle of a 100 x 40 sheet.
    const TColor gray = man->colourFromName("gray");
    struct Case {
        int32_t level;
        const char* defs; // nullptr: the built-in levels
        int32_t thickness;
        bool dashed;
        TColor colour;
    };
    // A width of 3 mm at 2 pixels a millimetre gives a thickness of 6. The last case loads a
    // definition for level 0 only, and level 2 must keep its built-in look.
    const std::vector<Case> cases{
        {.level = 0, .defs = nullptr, .thickness = 4, .dashed = false, .colour = kBlack},
        {.level = 1, .defs = nullptr, .thickness = 2, .dashed = false, .colour = kBlack},
        {.level = 2, .defs = nullptr, .thickness = 1, .dashed = true, .colour = kBlack},
        {.level = 3, .defs = nullptr, .thickness = 1, .dashed = true, .colour = kBlack},
        {.level = 4, .defs = nullptr, .thickness = 1, .dashed = true, .colour = kBlack},
        {.level = 5, .defs = nullptr, .thickness = 1, .dashed = false, .colour = gray},
        {.level = 7, .defs = nullptr, .thickness = 1, .dashed = false, .colour = gray},
        {.level = 0,
         .defs = "line.width=3,line.colour=red",
         .thickness = 6,
         .dashed = false,
         .colour = kRed},
        {.level = 2,
         .defs = "line.width=3,line.colour=red",
         .thickness = 1,
         .dashed = true,
         .colour = kBlack},
    };
    for (const Case& c : cases) {
        WhiteSheet s(100, 40);
        Tview view;
        view.setppmm(2);
        view.setscale(2000); // 1 metre a pixel
        view.box = {0, 0, 100, 40};
        view.canvas = &s.cv;
        // The levels live in the manager and outlast a case, so each case either loads its own or
        // clears those left by the one before.
        if (c.defs) {
            plat::TStringList defs;
            defs.add(c.defs);
            man->LineHierarchy->loadDefs(defs);
        } else {
            man->LineHierarchy->clear();
        }
        // The coordinates are metres about the middle of the view. At one metre a pixel the 90
        // metres cover about columns 5 to 95.
        man->LineHierarchy->DrawHierarchicalLine(view, c.level, Txyvalues{{-45, 0}, {45, 0}});
        const TRect ink = s.ink();
        // The line is level, so the height of its ink is its thickness.
        const int32_t thickness = ink.height();
        int32_t gaps = 0;
        // Staying between columns 10 and 89 keeps clear of both ends of the line, so a white pixel
        // in its top row can only be a gap.
        for (int32_t x = 10; x < 90; ++x)
            gaps += s.bm.pixel(x, ink.top) == kWhite;
        EXPECT_EQ(thickness, c.thickness) << c.level << " " << (c.defs ? c.defs : "");
        EXPECT_EQ(gaps > 0, c.dashed) << c.level << " " << (c.defs ? c.defs : "");
        EXPECT_GT(countPixels(s.bm, c.colour), 0) << c.level << " " << (c.defs ? c.defs : "");
    }
}

} // namespace legacy_line_draw
} // namespace qv::test

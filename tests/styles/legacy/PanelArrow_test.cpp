// Caption panels (outline, shadow, opacity, callouts), the arrow renderer's heads and the leader
// paths of the style manager, on white sheets drawn without antialiasing.

#include "LegacyStyleFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TrectPanel.h"
#include "support/BitmapInk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace qv::test::PanelArrow_test {
namespace {

using r_style::TarrowDraw;
using r_style::TrectPanel;
using LegacyPanel = LegacyStyleFixture;

constexpr TColor kRed = 0x0000FF;

struct Sheet : LegacySheet {
    Sheet() : LegacySheet(200, 120) {}
};

TEST_F(LegacyPanel, RoundedCornersTakeTheLesserRadius) {
    TrectPanel p;
    p.backType = 2;
    p.hmargin = 4;
    EXPECT_EQ(p.cornerRadius({10, 10, 50, 20}), 5);
    EXPECT_EQ(p.cornerRadius({10, 10, 50, 40}), 8);
    // A margin read from a file may be huge: the radius is still half the height at once.
    p.hmargin = 2000000000;
    EXPECT_EQ(p.cornerRadius({10, 10, 50, 20}), 5);
    p.hmargin = -3;
    EXPECT_EQ(p.cornerRadius({10, 10, 50, 20}), 0);
    p.hmargin = 4;
    const Tpoints pts = p.outline({10, 10, 50, 20}, 0);
    ASSERT_EQ(pts.size(), 41u);
    EXPECT_EQ(pts[0], (TPoint{15, 10}));
    // The first arc starts straight above its centre (right - r - 1, top + r) and ends right of
    // it.
    EXPECT_EQ(pts[1], (TPoint{44, 10}));
    EXPECT_EQ(pts[10], (TPoint{49, 15}));
    EXPECT_EQ(pts[40], (TPoint{15, 10}));
    // Other kinds have no outline.
    p.backType = 7;
    EXPECT_TRUE(p.outline({10, 10, 50, 20}, 0).empty());
}

TEST_F(LegacyPanel, ShadowIsAFortyPercentBlackCopy) {
    Sheet s;
    TrectPanel p;
    p.colour = kRed;
    p.opacity = 100;
    p.shadow = 5;
    p.Draw(s.cv(), {20, 20, 60, 40}, 0);
    EXPECT_EQ(s.at(30, 30), kRed);
    // Beside and below the panel, inside the shadow: white darkened by 40 % black.
    for (const TPoint q : {TPoint{62, 30}, TPoint{40, 43}}) {
        const int32_t c = s.at(q.x, q.y);
        EXPECT_NEAR(c & 0xFF, 153, 1) << q.x << "," << q.y;
        EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
    }
    // Beyond the offset the sheet is untouched.
    EXPECT_EQ(s.at(67, 30), 0xFFFFFF);
    EXPECT_EQ(s.at(21, 43), 0xFFFFFF);
    // The border is drawn in the panel's line style.
    EXPECT_EQ(s.at(40, 20), p.line->colour);
}

TEST_F(LegacyPanel, OpacityZeroDrawsOnlyTheBorderAndHalfBlends) {
    Sheet s;
    TrectPanel p;
    p.colour = kRed;
    p.opacity = 0;
    p.shadow = 4;
    p.Draw(s.cv(), {20, 20, 60, 40}, 0);
    EXPECT_EQ(s.at(30, 30), 0xFFFFFF);
    EXPECT_EQ(s.at(62, 42), 0xFFFFFF);
    EXPECT_EQ(s.at(20, 30), 0);
    // At 50 % the fill lies half over the white sheet.
    Sheet h;
    p.opacity = 50;
    p.shadow = 0;
    p.Draw(h.cv(), {20, 20, 60, 40}, 0);
    const int32_t c = h.at(30, 30);
    EXPECT_EQ(c & 0xFF, 0xFF);
    EXPECT_NEAR((c >> 8) & 0xFF, 128, 2);
}

TEST_F(LegacyPanel, CalloutsByKindAndTip) {
    const TRect box{20, 20, 60, 40};
    Sheet plain;
    {
        TrectPanel p;
        p.opacity = 100;
        p.Draw(plain.cv(), box, 0);
    }
    struct Case {
        int32_t arrowType;
        TPoint tip;
        bool leader; // ink far along the leader towards the tip
    } cases[] =
        {
            {1, {150, 30}, true}, {4, {150, 30}, true},  {5, {150, 30}, true},
            {6, {150, 30}, true}, {3, {150, 30}, false}, {0, {150, 30}, false},
            {1, {62, 30}, false}, // inside the box grown by 4
            {1, {40, 30}, false}, // the panel's centre
            {4, {0, 0}, false},   // (0, 0) is no tip
        };
    for (const Case& c : cases) {
        Sheet s;
        TrectPanel p;
        p.opacity = 100;
        p.arrowType = c.arrowType;
        p.arrowPath = 0;
        p.tipsize = 12;
        p.Draw(s.cv(), box, 0, c.tip);
        const std::string what = "type " + std::to_string(c.arrowType) + " tip " +
                                 std::to_string(c.tip.x) + "," + std::to_string(c.tip.y);
        if (c.leader) {
            EXPECT_EQ(s.at(100, 30), 0) << what;
            EXPECT_EQ(s.at(80, 30), 0) << what;
        } else {
            EXPECT_TRUE(samePixels(s.pic(), plain.pic())) << what;
        }
    }
}

TEST_F(LegacyPanel, TipMarksOfTheLeaders) {
    struct Case {
        int32_t arrowType;
        TPoint inkAt;   // a pixel of the end mark
        TPoint whiteAt; // a pixel the mark leaves white
    } cases[] = {
        // Barbed head: E = 3, I = 6, its base 12 pixels back along the leader.
        {4, {143, 30}, {143, 37}},
        // Dot of radius 6 round the tip.
        {5, {150, 34}, {150, 38}},
        // Ring of radius 6 round the tip, hollow inside.
        {6, {150, 24}, {150, 30}},
    };
    for (const Case& c : cases) {
        Sheet s;
        TrectPanel p;
        p.opacity = 100;
        p.arrowType = c.arrowType;
        p.arrowPath = 0;
        p.tipsize = 12;
        p.Draw(s.cv(), {20, 20, 60, 40}, 0, TPoint{150, 30});
        EXPECT_EQ(s.at(c.inkAt.x, c.inkAt.y), 0) << c.arrowType;
        EXPECT_EQ(s.at(c.whiteAt.x, c.whiteAt.y), 0xFFFFFF) << c.arrowType;
    }
}

TEST_F(LegacyPanel, SpeechBubbleWhereverTheTipLies) {
    for (const TPoint tip : {TPoint{150, 100}, TPoint{30, 60}, TPoint{45, 30}}) {
        Sheet s;
        TrectPanel p;
        p.colour = kRed;
        p.opacity = 100;
        p.arrowType = 2;
        p.Draw(s.cv(), {20, 20, 60, 40}, 0, tip);
        // The wedge runs from the centre to the tip: a point three quarters of the way is red
        // or on the frame.
        const int32_t x = (40 + 3 * tip.x) / 4;
        const int32_t y = (30 + 3 * tip.y) / 4;
        EXPECT_NE(s.at(x, y), 0xFFFFFF) << tip.x << "," << tip.y;
        EXPECT_EQ(s.at(40, 30), kRed);
    }
}

TEST_F(LegacyPanel, WorkBitmapsStayWithinTheCanvas) {
    // A tip far off the canvas grows the work box to take it in; the saved background and the
    // shadow hold only what the canvas shows of it.
    Sheet s;
    TrectPanel p;
    p.opacity = 50;
    p.shadow = 5;
    p.arrowType = 1;
    p.arrowPath = 0;
    p.Draw(s.cv(), {20, 20, 60, 40}, 0, TPoint{2000000000, 30});
    ASSERT_TRUE(p.sbm);
    EXPECT_LE(p.bm->width(), 200);
    EXPECT_LE(p.sbm->width(), 200);
    EXPECT_LE(p.bm->height(), 120);
    // The leader still runs to the canvas's edge.
    EXPECT_EQ(s.at(199, 30), 0);
}

TEST_F(LegacyPanel, ArrowHeadsAtTheirSize) {
    man->ppmm = 4;
    // A triangle of size 2 mm at 4 px/mm: 173 / 200 x 8 long, 8 wide.
    Sheet s;
    TarrowDraw a;
    a.tipType = 3;
    a.size = 2;
    a.colour = 0;
    a.arrowHead(s.cv(), 50, 50, 100, 50);
    const TRect ink = inkBox(s.pic());
    EXPECT_EQ(ink.left, 50);
    EXPECT_NEAR(ink.width(), 7, 1);
    EXPECT_NEAR(ink.height(), 8, 1);
    // A ring of size 0 draws nothing; heads below 3 draw nothing of their own.
    for (const int32_t type : {6, 2, 1}) {
        Sheet z;
        TarrowDraw r;
        r.tipType = type;
        r.size = type == 6 ? 0 : 2;
        r.arrowHead(z.cv(), 50, 50, 100, 50);
        EXPECT_TRUE(inkBox(z.pic()).isEmpty()) << type;
    }
    // The line is cut back round the head: nothing of it inside the mask next to the tip.
    Sheet l;
    TarrowDraw line;
    line.tipType = 5;
    line.size = 4; // mask radius 8
    line.Draw(l.cv(), 20, 60, 120, 60);
    EXPECT_EQ(l.at(110, 60), 0);
    EXPECT_EQ(l.at(20 + 4, 60), 0); // inside the blob
}

TEST_F(LegacyPanel, ArrowPathsByType) {
    Tpoints a;
    double angle = 9;
    const TRect ext{0, 0, 100, 40};
    // Orthogonal with a horizontal last leg: the start keeps 1.5 x tipsize from the tip.
    TstyleMan::ArrowPath(10, 100, 0, 95, 50, 1, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{110, 0}, {110, 50}, {95, 50}}));
    EXPECT_NEAR(angle, -M_PI / 2, 1e-9);
    TstyleMan::ArrowPath(10, 100, 0, 95, 50, 0, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{100, 0}, {95, 50}}));
    EXPECT_NEAR(angle, std::atan2(-5.0, -50.0), 1e-9);
    TstyleMan::ArrowPath(10, 0, 0, 95, 50, 2, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{0, 0}, {95, 0}, {95, 50}}));
    EXPECT_NEAR(angle, M_PI, 1e-9);
    // Against the extent: above it in the middle half, beside it, and level with it.
    TstyleMan::ArrowPath(10, 50, 20, 50, -30, 6, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{50, 20}, {50, -30}}));
    EXPECT_NEAR(angle, 0, 1e-9);
    TstyleMan::ArrowPath(10, 50, 20, 150, 90, 6, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{50, 20}, {150, 20}, {150, 90}}));
    EXPECT_NEAR(angle, M_PI, 1e-9);
    TstyleMan::ArrowPath(10, 50, 20, 10, 90, 6, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{50, 20}, {50, 90}, {10, 90}}));
    EXPECT_NEAR(angle, -M_PI / 2, 1e-9);
    TstyleMan::ArrowPath(10, 50, 20, 150, 30, 6, 0, ext, a, angle);
    EXPECT_EQ(a, (Tpoints{{50, 30}, {150, 30}}));
    EXPECT_NEAR(angle, M_PI / 2, 1e-9);
    // Unknown types give nothing and keep the angle.
    angle = 7;
    TstyleMan::ArrowPath(10, 50, 20, 150, 30, 9, 0, ext, a, angle);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(angle, 7);
}

TEST_F(LegacyPanel, CurvedPathsMatchTheCubic) {
    // The curved types' 21 points against python3's evaluation of the same cubic, rounded half
    // to even; the true tip follows.
    const char* script = R"(import math, sys
x, y, tx, ty, ts, t, r = [float(v) for v in sys.argv[1:]]
s = math.hypot(tx - x, ty - y) / 4
if t == 3:
    ex = tx - ts if x < tx else tx + ts
    p1 = (x - 2*s*math.sin(r), y + 2*s*math.cos(r)) if y < ty else (x + 2*s*math.sin(r), y - 2*s*math.cos(r))
    p2 = (ex - s if x < tx else ex + s, ty)
    p3 = (ex, ty)
else:
    ey = ty - ts if y < ty else ty + ts
    p1 = (x + 2*s*math.cos(r), y + 2*s*math.sin(r)) if x < tx else (x - 2*s*math.cos(r), y - 2*s*math.sin(r))
    p2 = (tx, ey - s if y < ty else ey + s)
    p3 = (tx, ey)
out = []
for i in range(21):
    u = i / 20
    b = [(1-u)**3, 3*(1-u)**2*u, 3*(1-u)*u*u, u**3]
    px = b[0]*x + b[1]*p1[0] + b[2]*p2[0] + b[3]*p3[0]
    py = b[0]*y + b[1]*p1[1] + b[2]*p2[1] + b[3]*p3[1]
    out.append('%d,%d' % (round(px), round(py)))
print(' '.join(out))
)";
    struct Case {
        int32_t x, y, tx, ty, ts, type;
        double r;
    } cases[] = {
        {10, 10, 150, 90, 8, 3, 0},    {150, 90, 10, 20, 8, 3, 0.3}, {10, 10, 150, 90, 8, 4, 0},
        {150, 90, 10, 20, 6, 4, -0.4}, {0, 0, 200, 30, 10, 5, 0.2}, // the larger offset is across:
                                                                    // type 4
    };
    for (const Case& c : cases) {
        Tpoints a;
        double angle = 0;
        TstyleMan::ArrowPath(c.ts, c.x, c.y, c.tx, c.ty, c.type, c.r, {0, 0, 10, 10}, a, angle);
        const int32_t type = c.type == 5 ? 4 : c.type;
        std::ostringstream args;
        args << c.x << " " << c.y << " " << c.tx << " " << c.ty << " " << c.ts << " " << type << " "
             << c.r;
        const std::string expected = python(script, args.str());
        std::string got;
        ASSERT_EQ(a.size(), 22u);
        for (size_t i = 0; i < 21; ++i)
            got += (i ? " " : "") + std::to_string(a[i].x) + "," + std::to_string(a[i].y);
        EXPECT_EQ(got + "\n", expected) << c.type;
        EXPECT_EQ(a[21], (TPoint{c.tx, c.ty}));
    }
}

} // namespace
} // namespace qv::test::PanelArrow_test

// The page designer's services of the page model: the hit test, re-parenting by containment, the
// snap grid and the callout arrows.

#include "foundation/Tview.h"
#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TfurnitureEdit_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

constexpr int32_t white = 0xFFFFFF;

// A page of 200 x 100 mm seen at 1 pixel per mm with 10 pixels of desk around it: page point
// (x, y) mm is pixel (x + 10, 110 - y); an item's left and top offsets (l, t) at the top level
// put its top-left corner at pixel (l + 10, t + 10).
struct Sheet {
    Tfurniture f;
    Bitmap bm{220, 120, PixelFormat::Bgr24};
    plat::gfx::DC dc{&bm};
    plat::gfx::Canvas canvas{&dc};
    Tview view;
    Sheet() {
        f.root->fwidth = 200;
        f.root->fheight = 100;
        bm.fillBytes(0xFF);
        view.box = {0, 0, 220, 120};
        view.setppmm(1);
        view.setscale(1);
        view.centrex = 0.1;
        view.centrey = 0.05;
        view.canvas = &canvas;
        view.fbm = &bm;
    }
    Tpageitem& add(int32_t type, double left, double top, double w, double h,
                   Tpageitem* parent = nullptr) {
        Tpageitem& p = parent ? *parent : *f.root;
        Tpageitem& it = *p.getItem(p.add(type));
        it.leftmm = left;
        it.topmm = top;
        it.fwidth = w;
        it.fheight = h;
        return it;
    }
    // A panel that draws nothing but its arrow.
    Tpageitem& bare(double left, double top, double w, double h) {
        Tpageitem& it = add(piPanel, left, top, w, h);
        it.colour = -1;
        it.linecolour = -1;
        return it;
    }
    int32_t hit(int32_t x, int32_t y, Tpageitem*& item) {
        view.cursorx = x;
        view.cursory = y;
        return f.over(view, item);
    }
    [[nodiscard]] bool ink(int32_t x, int32_t y) const { return bm.pixel(x, y) != white; }
    [[nodiscard]] int inkCount() const {
        int n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += ink(x, y);
        return n;
    }
};

TEST(TfurnitureHit, CodesAndTheItemHit) {
    Sheet s;
    // Screen box (30, 30)-(90, 70); the inner band ends 3 pixels in.
    Tpageitem& a = s.add(piPanel, 20, 20, 60, 40);
    // A child of a in its right half, (70, 40)-(85, 60).
    Tpageitem& child = s.add(piText, 40, 10, 15, 20, &a);
    // Two overlapping siblings, the later on top, (120, 20)-(160, 50) and (140, 30)-(180, 60).
    Tpageitem& under = s.add(piPanel, 110, 10, 40, 30);
    Tpageitem& onTop = s.add(piPanel, 130, 20, 40, 30);
    // A map whose drag handle is (150, 80)-(160, 90) on the screen.
    Tpageitem& map = s.add(piMap, 120, 65, 60, 30);
    map.mapData->dragBox = {150, 80, 160, 90};
    // An arrow whose tip lies off the sheet: 200 mm right of the centre, at pixel (225, 90).
    Tpageitem& callout = s.add(piPanel, 10, 75, 10, 10);
    callout.arrowUsed = true;
    callout.arrowxmm = 200;
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t code;
        Tpageitem* item;
    };
    const Case cases[] = {
        {"2 px left of the left edge", 28, 50, 2, &a},
        {"2 px inside the left edge", 32, 50, 3, &a},
        {"inside, away from the edges", 50, 50, 1, &a},
        {"the top-left corner band", 31, 31, 7, &a},
        {"the bottom-right corner band", 88, 68, 25, &a},
        {"just outside the outer band", 26, 50, 1, s.f.root.get()},
        {"the root away from every item", 100, 100, 1, s.f.root.get()},
        {"a child wins over its parent", 75, 50, 1, &child},
        {"the later sibling wins", 150, 40, 1, &onTop},
        {"the earlier sibling where alone", 125, 25, 1, &under},
        {"the map's drag handle", 155, 85, 32, &map},
        {"the map outside its handle", 140, 85, 1, &map},
        {"the arrow tip off the sheet", 227, 92, 33, &callout},
    };
    // The arrow handle is where the last screen box put it.
    (void)callout.screenBox(s.view);
    ASSERT_EQ(callout.arrowXi, 225);
    ASSERT_EQ(callout.arrowYi, 90);
    for (const Case& c : cases) {
        Tpageitem* got = nullptr;
        EXPECT_EQ(s.hit(c.x, c.y, got), c.code) << c.what;
        EXPECT_EQ(got, c.item) << c.what;
    }
    // Nothing at all: the item is left as it was.
    Tpageitem* kept = &a;
    EXPECT_EQ(s.hit(300, 10, kept), 0);
    EXPECT_EQ(kept, &a);
}

TEST(TfurnitureHit, RenumberIsPreOrderFromTheRoot) {
    Sheet s;
    Tpageitem& a = s.add(piPanel, 0, 0, 50, 50);
    Tpageitem& a1 = s.add(piPanel, 0, 0, 10, 10, &a);
    Tpageitem& b = s.add(piPanel, 60, 0, 50, 50);
    Tpageitem& a2 = s.add(piPanel, 20, 0, 10, 10, &a);
    s.f.renumber();
    EXPECT_EQ(s.f.root->id, 0);
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a1.id, 2);
    EXPECT_EQ(a2.id, 3);
    EXPECT_EQ(b.id, 4);
}

TEST(TfurnitureParents, OneItemOntoAMapAndOffAgainKeepsItsPagePosition) {
    Sheet s;
    Tpageitem& map = s.add(piMap, 20, 20, 100, 60);
    Tpageitem& other = s.add(piPanel, 150, 10, 20, 20);
    Tpageitem& text = s.add(piText, 40, 30, 20, 10);
    s.f.checkParent(text);
    ASSERT_EQ(text.parent, &map);
    EXPECT_EQ(map.a.back().get(), &text);
    EXPECT_DOUBLE_EQ(text.getx(), 40);
    EXPECT_DOUBLE_EQ(text.gety(), 70);
    EXPECT_DOUBLE_EQ(text.leftmm, 20);
    EXPECT_DOUBLE_EQ(text.topmm, 10);
    // Dragged off the map: back under the root, at its place.
    text.leftmm = 110;
    s.f.checkParent(text);
    ASSERT_EQ(text.parent, s.f.root.get());
    EXPECT_DOUBLE_EQ(text.getx(), 130);
    EXPECT_DOUBLE_EQ(text.gety(), 70);
    // An item already under its container does not move in the drawing order.
    s.f.checkParent(other);
    EXPECT_EQ(s.f.root->indexOf(&other), 1);
}

TEST(TfurnitureParents, WholePageNestsTheSmallestContainerAndKeepsTheFirstChild) {
    Sheet s;
    // The first child lies inside the map but keeps the root.
    Tpageitem& first = s.add(piText, 30, 30, 10, 10);
    Tpageitem& map = s.add(piMap, 20, 20, 120, 70);
    Tpageitem& panel = s.add(piPanel, 60, 30, 60, 40);
    Tpageitem& text = s.add(piText, 70, 40, 20, 10);
    Tpageitem& later = s.add(piText, 100, 50, 10, 10);
    s.f.checkParents();
    EXPECT_EQ(first.parent, s.f.root.get());
    EXPECT_EQ(map.parent, s.f.root.get());
    EXPECT_EQ(panel.parent, &map);
    ASSERT_EQ(text.parent, &panel);
    ASSERT_EQ(later.parent, &panel);
    // The old order survives among siblings, and page positions are kept.
    EXPECT_EQ(panel.indexOf(&text), 0);
    EXPECT_EQ(panel.indexOf(&later), 1);
    EXPECT_DOUBLE_EQ(text.getx(), 70);
    EXPECT_DOUBLE_EQ(text.gety(), 60);
    EXPECT_DOUBLE_EQ(text.leftmm, 10);
    EXPECT_DOUBLE_EQ(text.topmm, 10);
    EXPECT_DOUBLE_EQ(panel.leftmm, 40);
    EXPECT_EQ(text.id, 4);
    // One item re-parented on its own does move the first child.
    s.f.checkParent(first);
    EXPECT_EQ(first.parent, &map);
    EXPECT_DOUBLE_EQ(first.getx(), 30);
}

TEST(TfurnitureParents, EqualBoxesNeverMakeAnItemItsOwnAncestor) {
    Sheet s;
    (void)s.add(piPanel, 150, 10, 20, 20);
    Tpageitem& p1 = s.add(piPanel, 20, 20, 60, 40);
    Tpageitem& p2 = s.add(piPanel, 20, 20, 60, 40);
    s.f.checkParents();
    EXPECT_EQ(p1.parent, s.f.root.get());
    EXPECT_EQ(p2.parent, &p1);
    EXPECT_EQ(s.f.root->subtree().size(), 4U) << "every item is still on the page";
    // p1 holds p2: neither moves under the other again.
    s.f.checkParent(p1);
    EXPECT_EQ(p1.parent, s.f.root.get());
    s.f.checkParent(p2);
    EXPECT_EQ(p2.parent, &p1);
    // As siblings, the later goes under the earlier and the earlier stays.
    s.f.root->add(&p2);
    p2.leftmm = 20;
    p2.topmm = 20;
    s.f.checkParent(p1);
    EXPECT_EQ(p1.parent, s.f.root.get());
    s.f.checkParent(p2);
    EXPECT_EQ(p2.parent, &p1);
    EXPECT_DOUBLE_EQ(p2.getx(), 20);
}

TEST(TfurnitureSnap, OffsetsAndSizesRoundToTheGrid) {
    struct Case {
        double grid;
        double in;
        double out;
    };
    const Case cases[] = {
        {5, 12.4, 10}, {5, 12.5, 10}, {5, 17.5, 20}, {5, 7.5, 10}, {0, 12.4, 12.4}};
    for (const Case& c : cases) {
        Sheet s;
        Tpageitem& it = s.add(piPanel, c.in, c.in, c.in, c.in);
        Tpageitem& inner = s.add(piPanel, c.in, c.in, 3, 3, &it);
        s.f.snapGrid = c.grid;
        s.f.Updatesnap();
        EXPECT_DOUBLE_EQ(it.leftmm, c.out) << c.grid << " " << c.in;
        EXPECT_DOUBLE_EQ(it.topmm, c.out) << c.grid << " " << c.in;
        EXPECT_DOUBLE_EQ(it.fwidth, c.out) << c.grid << " " << c.in;
        EXPECT_DOUBLE_EQ(it.fheight, c.out) << c.grid << " " << c.in;
        EXPECT_DOUBLE_EQ(inner.leftmm, c.out) << "children are snapped too";
        EXPECT_DOUBLE_EQ(inner.fwidth, c.grid == 0 ? 3 : 5) << c.grid;
    }
}

// ---- arrows

TEST(TfurnitureArrows, TipInsideTheBoxOrOutsideTheMainMapDrawsNothing) {
    {
        Sheet s;
        Tpageitem& p = s.bare(40, 40, 20, 20);
        p.arrowUsed = true;
        p.arrowxmm = 5;
        s.f.Draw(s.view, false);
        EXPECT_EQ(s.inkCount(), 0);
        EXPECT_FALSE(s.f.hasArrows());
        EXPECT_EQ(p.arrowXi, 65) << "the handle is still placed";
    }
    {
        // 10 mm below the centre of a 20 mm box: ty is the bottom edge, outside.
        Sheet s;
        Tpageitem& p = s.bare(40, 40, 20, 20);
        p.arrowUsed = true;
        p.arrowymm = -10;
        s.f.Draw(s.view, false);
        EXPECT_EQ(p.arrowYi, 70);
        EXPECT_TRUE(s.f.hasArrows());
    }
    {
        // With a map on the page the tip must lie inside it too.
        Sheet s;
        Tpageitem& p = s.bare(10, 10, 20, 20);
        p.arrowUsed = true;
        p.arrowType = 1;
        p.arrowxmm = 50;
        (void)s.add(piMap, 120, 50, 60, 40);
        s.f.Draw(s.view, false);
        for (int32_t x = 41; x < 125; ++x)
            ASSERT_FALSE(s.ink(x, 30)) << x;
        p.arrowxmm = 130;
        p.arrowymm = -40;
        s.f.Draw(s.view, false);
        bool stem = false;
        for (int32_t y = 48; y <= 55; ++y)
            stem = stem || s.ink(100, y);
        EXPECT_TRUE(stem) << "a stem into the map";
    }
}

// An arrow to a map position points into the page's main map, the largest, even when a smaller
// map comes first.
TEST(TfurnitureArrows, AMapPositionIsFoundOnTheLargestMap) {
    Sheet s;
    Tpageitem& small = s.add(piMap, 150, 5, 20, 20);
    Tpageitem& large = s.add(piMap, 10, 40, 100, 50);
    ASSERT_TRUE(small.mapData && large.mapData);
    small.mapData->centrex = 1000;
    small.mapData->centrey = 1000;
    large.mapData->centrex = 5000;
    large.mapData->centrey = 5000;
    for (Tmapdata* md : {small.mapData.get(), large.mapData.get()}) {
        md->specifyCentre = true;
        md->specifyScale = true;
        md->scale = 1000;
    }
    Tpageitem& p = s.bare(150, 60, 20, 20);
    p.arrowUsed = true;
    p.arrowx = 5000;
    p.arrowy = 5000;
    s.f.Draw(s.view, false);
    // The large map's centre, (60, 65) mm, is 10 pixels in from the bitmap's corner.
    EXPECT_NEAR(p.arrowXi, 70, 1);
    EXPECT_NEAR(p.arrowYi, 75, 1);
}

TEST(TfurnitureArrows, HalfCircleArcsLieOnTheirCircleOnEitherSide) {
    // From (100, 60) to (160, 60): the circle of centre (130, 60) and radius 30.
    for (const int32_t k : {100, -100}) {
        const std::vector<TPoint> path = Tfurniture::arcPath(100, 60, 160, 60, k);
        ASSERT_EQ(path.size(), 21U);
        EXPECT_EQ(path.front(), (TPoint{100, 60}));
        EXPECT_EQ(path.back(), (TPoint{160, 60}));
        for (std::size_t i = 1; i < path.size(); ++i) {
            EXPECT_NEAR(std::hypot(path[i].x - 130, path[i].y - 60), 30, 0.75) << k << " " << i;
            EXPECT_TRUE(k > 0 ? path[i].y <= 60 : path[i].y >= 60) << k << " " << i;
        }
        EXPECT_EQ(path[10], (TPoint{130, k > 0 ? 30 : 90}));
    }
    EXPECT_EQ(Tfurniture::arcPath(100, 60, 160, 60, 200).size(), 1U);
    EXPECT_EQ(Tfurniture::arcPath(100, 60, 100, 60, 50).size(), 1U);

    // Drawn: every pixel of ink lies on the circle, on the arc's own side.
    for (const int32_t k : {100, -100}) {
        Sheet s;
        Tpageitem& p = s.bare(85, 45, 10, 10); // centred on pixel (100, 60)
        p.arrowUsed = true;
        p.arrowType = 1;
        p.arrowCurve = k;
        p.arrowxmm = 60;
        s.f.Draw(s.view, false);
        int n = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 220; ++x) {
                if (!s.ink(x, y))
                    continue;
                ++n;
                EXPECT_NEAR(std::hypot(x - 130, y - 60), 30, 2) << k << " " << x << "," << y;
                EXPECT_TRUE(k > 0 ? y <= 61 : y >= 59) << k << " " << x << "," << y;
            }
        EXPECT_GT(n, 60) << k;
        EXPECT_TRUE(s.ink(130, k > 0 ? 30 : 90)) << k;
    }
}

TEST(TfurnitureArrows, CurvesWithoutARadiusDrawNothing) {
    for (const int32_t k : {200, -250, 2147483647, -2147483647 - 1}) {
        Sheet s;
        Tpageitem& p = s.bare(85, 45, 10, 10);
        p.arrowUsed = true;
        p.arrowCurve = k;
        p.arrowxmm = 60;
        s.f.Draw(s.view, false);
        EXPECT_EQ(s.inkCount(), 0) << k;
    }
}

TEST(TfurnitureArrows, HeadsByPixels) {
    // A straight stem from (100, 60) to the tip (160, 60); heads of 12 mm.
    struct Case {
        int32_t head;
        std::vector<std::pair<TPoint, bool>> pixels;
    };
    const Case cases[] = {
        // The stem reaches the tip, nothing beside it.
        {1, {{{159, 60}, true}, {{160, 56}, false}, {{150, 63}, false}}},
        // A triangle of half-angle pi/8: 8 px back it is 3.3 px wide each side.
        {3, {{{152, 60}, true}, {{152, 58}, true}, {{152, 62}, true}, {{152, 55}, false}}},
        // pi/16: 1.6 px each side at 8 px back.
        {4, {{{152, 60}, true}, {{152, 57}, false}, {{152, 63}, false}}},
        // A filled disc of radius 6 (the region of the square (154, 54)-(166, 66)).
        {5, {{{160, 55}, true}, {{160, 64}, true}, {{164, 60}, true}, {{160, 67}, false}}},
        // A ring of radius 6, the stem stopped at it.
        {6,
         {{{160, 54}, true},
          {{160, 65}, true},
          {{157, 60}, false},
          {{160, 58}, false},
          {{150, 60}, true}}},
    };
    for (const Case& c : cases) {
        Sheet s;
        Tpageitem& p = s.bare(85, 45, 10, 10);
        p.arrowUsed = true;
        p.arrowType = c.head;
        p.arrowSizemm = 12;
        p.arrowLineMM = 1;
        p.arrowxmm = 60;
        s.f.Draw(s.view, false);
        for (const auto& [at, ink] : c.pixels)
            EXPECT_EQ(s.ink(at.x, at.y), ink) << "head " << c.head << " at " << at.x << "," << at.y;
    }
}

TEST(TfurnitureArrows, FarTipsAndHugeHeadsAreDrawnWithinThe32BitRange) {
    // A panel centred on pixel (100, 60). Values far beyond any page, as a file or a far map
    // position gives them: a far tip is drawn in its direction, a huge head no larger than a few
    // times the view.
    struct Case {
        const char* name;
        double xmm, ymm, sizemm, linemm;
        int32_t head, curve;
        TPoint inked; // a pixel of the stem or head; none for (-1, -1)
    };
    const Case cases[] = {
        {"far east", 1e300, 0, 4, 0.6, 3, 0, {210, 60}},
        {"far north west", -1e300, 1e300, 4, 0.6, 5, 0, {50, 10}},
        {"far and curved", 1e15, 0, 4, 0.6, 1, 50, {-1, -1}},
        {"huge blob", 60, 0, 1e300, 0.6, 5, 0, {215, 115}},
        // The ring lies beyond the view and keeps the stem out of all it encloses.
        {"huge ring", 60, 0, 1e300, 0.6, 6, 0, {-1, -1}},
        {"huge sharp head", 60, 0, 1e300, 0.6, 4, 0, {159, 60}},
        {"huge line", 60, 0, 4, 1e300, 1, 0, {215, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        Tpageitem& p = s.bare(85, 45, 10, 10);
        p.arrowUsed = true;
        p.arrowType = c.head;
        p.arrowCurve = c.curve;
        p.arrowSizemm = c.sizemm;
        p.arrowLineMM = c.linemm;
        p.arrowxmm = c.xmm;
        p.arrowymm = c.ymm;
        s.f.Draw(s.view, false);
        if (c.inked.x >= 0)
            EXPECT_TRUE(s.ink(c.inked.x, c.inked.y));
        else if (c.curve != 0)
            EXPECT_GT(s.inkCount(), 20) << "the start of the curved stem";
        else
            EXPECT_EQ(s.inkCount(), 0);
    }
    // A map position far from a main map at 1:1 lies off that map: the page is drawn as
    // without the arrow.
    std::string drawn[2];
    for (const bool used : {true, false}) {
        Sheet s;
        Tpageitem& map = s.add(piMap, 100, 20, 80, 60);
        map.mapData->specifyCentre = true;
        map.mapData->specifyScale = true;
        map.mapData->scale = 1;
        Tpageitem& p = s.bare(10, 10, 20, 20);
        p.arrowUsed = used;
        p.arrowx = Tpageitem::kArrowHeadLimit;
        p.arrowy = -Tpageitem::kArrowHeadLimit;
        s.f.Draw(s.view, false);
        drawn[used ? 0 : 1].assign(reinterpret_cast<const char*>(s.bm.bits()), s.bm.sizeBytes());
    }
    EXPECT_EQ(drawn[0], drawn[1]);
}

TEST(TfurnitureArrows, AGeographicTipFollowsTheMainMap) {
    Sheet s;
    Tpageitem& map = s.add(piMap, 100, 20, 80, 60);
    map.mapData->specifyCentre = true;
    map.mapData->centrex = 400000;
    map.mapData->centrey = 300000;
    Tpageitem& p = s.bare(10, 10, 20, 20);
    p.arrowUsed = true;
    p.arrowx = 400000;
    p.arrowy = 300000;
    s.f.Draw(s.view, false);
    // Centres: the map's at page (140, 50), the panel's at (20, 80).
    EXPECT_NEAR(p.arrowxmm, 120, 1e-9);
    EXPECT_NEAR(p.arrowymm, -30, 1e-9);
    EXPECT_EQ(p.arrowXi, 150);
    EXPECT_EQ(p.arrowYi, 60);
    EXPECT_TRUE(s.f.hasArrows());
}

} // namespace
} // namespace qv::test::TfurnitureEdit_test

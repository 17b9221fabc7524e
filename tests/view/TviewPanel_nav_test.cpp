/*
 * Checks how the panel moves, zooms and draws single objects. ViewNavigation sends keys, wheel
 * turns and zoom calls, then reads the view's centre and scale and a count of draw notifications.
 * Time is moved by hand through the headless backend, so held keys and the wheel's wait need no
 * real delay. DrawGob paints one object at a time on the view's canvas and measures the ink it
 * leaves. The key, wheel and object tests work at 1 m a pixel, where metres and pixels can be read
 * one for one.
 */
#include "ViewFixture.h"

#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/Clock.h"
#include "support/BitmapInk.h"

#include <cmath>
#include <limits>

namespace qv::test::TviewPanel_nav_test {
namespace {

using plat::gfx::Bitmap;

struct Draws {
    int n = 0;
    void on(plat::TObject*) { ++n; }
};

class ViewNavigation : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        panel->onDraw = TNotifyEvent(&draws, &Draws::on);
        // The panel's tick count is 0 once a key is released, so time is moved on before a key can
        // go down; a press recorded at 0 would look the same.
        hb->advance(100000);
    }
    void reset() {
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        panel->view->setmp(1);
        draws.n = 0;
    }
    Draws draws;
};

TEST_F(ViewNavigation, KeyUpsPanAndZoomByHowLongTheKeyWasHeld) {
    constexpr int kNoDown = -1;
    // A short hold moves the view by a fifth of its size (40 of 200 m, 20 of 100 m), a long one by
    // four fifths (160 and 80); zooming goes by 2 or by 8. A hold of 400 ms is still short, and a
    // release without a key-down counts as long. Pixel (50, 40) shows the world point (1000 + 50 -
    // 100, 2000 + 50 - 40) = (950, 2010).
    struct Case {
        const char* name;
        uint16_t key;
        int heldMs;
        bool pointerIn;
        double cx, cy;
        double scaleBy; // 0: the scale stays
        int redraws;
    };
    // The view is 200 m wide and 100 m high; the pointer, when in, is over (950, 2010).
    const Case cases[] = {
        {"left held 400 ms is short", 37, 400, false, 1000 - 40, 2000, 0, 1},
        {"left held 401 ms is long", 37, 401, false, 1000 - 160, 2000, 0, 1},
        {"left without its key-down is long", 37, kNoDown, false, 1000 - 160, 2000, 0, 1},
        {"right without its key-down", 39, kNoDown, true, 1000 + 160, 2000, 0, 1},
        {"up short", 38, 10, false, 1000, 2000 + 20, 0, 1},
        {"down long", 40, kNoDown, false, 1000, 2000 - 80, 0, 1},
        {"home with the pointer in", 36, kNoDown, true, 950, 2010, 0, 1},
        {"home with the pointer out", 36, kNoDown, false, 1000, 2000, 0, 0},
        {"plus long, pointer out", 107, kNoDown, false, 1000, 2000, 1.0 / 8, 1},
        {"plus short, pointer in", 107, 100, true, 950, 2010, 1.0 / 2, 1},
        {"minus long, pointer out", 109, kNoDown, false, 1000, 2000, 8, 1},
        {"minus short, pointer in", 109, 400, true, 950, 2010, 2, 1},
    };
    panel->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The pointer enters the view first and then, if it has to be out, goes to (300, 200),
        // past the 200 x 100 pixels. The counter is cleared after these moves so that they cannot
        // add to it.
        pointerTo(50, 40);
        if (!c.pointerIn)
            pointerTo(300, 200);
        ASSERT_EQ(panel->MouseInView(), c.pointerIn);
        draws.n = 0;
        const double scale0 = panel->view->scale();
        if (c.heldMs != kNoDown) {
            // A caller that sees the key-down passes it on.
            uint16_t k = c.key;
            panel->doKeyDown(panel, k, 0);
            hb->advance(static_cast<uint32_t>(c.heldMs));
        }
        keyUp(c.key);
        EXPECT_DOUBLE_EQ(panel->view->centrex, c.cx);
        EXPECT_DOUBLE_EQ(panel->view->centrey, c.cy);
        const double scale = c.scaleBy == 0 ? scale0 : Tunits::NeatScale(scale0 * c.scaleBy);
        EXPECT_DOUBLE_EQ(panel->view->scale(), scale);
        EXPECT_EQ(draws.n, c.redraws);
        // The release must clear the tick; otherwise a later key-up without its key-down would be
        // timed from an old press.
        EXPECT_EQ(panel->keyDownTickCount, 0u);
    }
}

TEST_F(ViewNavigation, OtherKeyUpsGoToTheOperationsKeyUpEvent) {
    struct Keys {
        std::vector<uint16_t> got;
        void on(plat::TObject*, uint16_t& k, plat::ui::TShiftState) { got.push_back(k); }
    } keys;
    RecordingOps ops;
    ops.onKeyUp = TviewKeyEvent(&keys, &Keys::on);
    panel->setOps(&ops);
    uint16_t k = 65;
    panel->doKeyUp(panel, k, 0);
    k = 37;
    panel->doKeyUp(panel, k, 0);
    EXPECT_EQ(keys.got, std::vector<uint16_t>{65});
}

TEST_F(ViewNavigation, ZoomToBoxPlusFitsWithAMarginNeatScalesAndFloors) {
    reset();
    const double s0 = panel->view->scale();
    const double ppmm = panel->view->ppmm();
    // The side that needs more metres a pixel decides, with ten per cent added: 200 m over 200
    // pixels gives 1.1, 20 x 100 m also gives 1.1 through its height, and 2 x 1 m gives 0.011.
    // minscale raises a smaller result, but not past the present scale s0. A box without width
    // keeps s0 when there is a floor and gets 10000 when there is none.
    struct Case {
        const char* name;
        double x1, y1, x2, y2, minscale;
        bool neat;
        double scale;
    };
    // The view is 200 x 100 pixels; scale = metres a pixel x ppmm x 1000.
    const Case cases[] = {
        {"empty box, no floor", 5, 5, 5, 10, 0, true, 10000},
        {"empty box with a floor keeps the scale", 5, 5, 5, 10, 5000, true, s0},
        {"ten per cent margin", 0, 0, 200, 100, 0, false, 1.1 * ppmm * 1000},
        {"neat", 0, 0, 200, 100, 0, true, Tunits::NeatScale(1.1 * ppmm * 1000)},
        {"the taller side decides", 0, 0, 20, 100, 0, false, 1.1 * ppmm * 1000},
        {"floor below the scale", 0, 0, 2, 1, 1000, false, 1000},
        {"floor above the scale stops at the scale", 0, 0, 2, 1, 1e6, false, s0},
        {"no floor", 0, 0, 2, 1, 0, false, 0.011 * ppmm * 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        panel->ZoomToBoxPlus(c.x1, c.y1, c.x2, c.y2, c.minscale, c.neat);
        EXPECT_NEAR(panel->view->scale(), c.scale, 1e-9 * c.scale);
        EXPECT_DOUBLE_EQ(panel->view->centrex, (c.x1 + c.x2) / 2);
        EXPECT_DOUBLE_EQ(panel->view->centrey, (c.y1 + c.y2) / 2);
    }
    // The short forms are neat without a floor.
    reset();
    panel->ZoomToBoxPlus(0, 0, 200, 100);
    EXPECT_DOUBLE_EQ(panel->view->scale(), Tunits::NeatScale(1.1 * ppmm * 1000));
}

TEST_F(ViewNavigation, ZoomToBoxKeepsTheScaleForAnEmptyBoxOrAViewWithoutPixels) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        TRect box;
    };
    const Case cases[] = {
        {"no width", 10, 10, 10, 50, {0, 0, 200, 100}},
        {"no height", 10, 10, 50, 10, {0, 0, 200, 100}},
        {"inverted", 50, 50, 10, 10, {0, 0, 200, 100}},
        {"no pixels", 0, 0, 200, 100, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // reset() runs first, while the scale is set for 1 m a pixel; the case's box goes in after
        // that and is put back below the loop, before the zoom that must fit.
        panel->view->box = c.box;
        const double s0 = panel->view->scale();
        panel->ZoomToBox(c.x1, c.y1, c.x2, c.y2);
        EXPECT_DOUBLE_EQ(panel->view->scale(), s0);
        EXPECT_DOUBLE_EQ(panel->view->mp(), 1);
    }
    reset();
    panel->view->box = TRect{0, 0, 200, 100};
    // There is no margin here: 400 m over 200 pixels needs 2 m a pixel and 100 m over 100 pixels
    // only 1, so the width decides.
    panel->ZoomToBox(0, 0, 400, 100);
    EXPECT_DOUBLE_EQ(panel->view->mp(), 2);
    EXPECT_DOUBLE_EQ(panel->view->centrex, 200);
}

TEST_F(ViewNavigation, InitViewAndTheDirectZooms) {
    EXPECT_TRUE(panel->initView(10, 0, 10, 50));
    EXPECT_FALSE(panel->initView(10, 50, 10, 50));
    EXPECT_TRUE(panel->initView(0, 0, 10000, 20000));
    EXPECT_DOUBLE_EQ(panel->view->centrex, 5000);
    EXPECT_DOUBLE_EQ(panel->view->extent.top, 20000);
    EXPECT_DOUBLE_EQ(panel->view->extent.bottom, 0);
    draws.n = 0;
    panel->zoomToExtent();
    EXPECT_EQ(draws.n, 1);
    // The extent is 10000 x 20000 m, so the height decides: 20000 / 100 = 200 m a pixel, with the
    // ten per cent margin on top.
    EXPECT_DOUBLE_EQ(panel->view->scale(),
                     Tunits::NeatScale(1.1 * 200 * panel->view->ppmm() * 1000));
    panel->zoomToMp(1, 2, 3);
    EXPECT_DOUBLE_EQ(panel->view->scale(), Tunits::NeatScale(3 * panel->view->ppmm() * 1000));
    // zoomToScale takes the number as it is, whereas zoomToMp above ends on a neat scale.
    panel->zoomToScale(1, 2, 1234);
    EXPECT_DOUBLE_EQ(panel->view->scale(), 1234);
    EXPECT_DOUBLE_EQ(panel->view->centrey, 2);
}

TEST_F(ViewNavigation, WheelNotchesInsideTheWaitCollapseAndKeepThePointUnderThePointer) {
    panel->setMouseWheel(true);
    ASSERT_TRUE(panel->WithMouseWheel());
    reset();
    pointerTo(50, 30);
    const double wx = panel->view->worldx;
    const double wy = panel->view->worldy;
    // Three notches 50 ms apart fall within the wait, so nothing is drawn yet. When it runs out
    // they count as one step, 1 / 1.1, and not as three, 1 / 1.331.
    for (int i = 0; i < 3; ++i) {
        hb->wheel(1);
        hb->advance(50);
    }
    EXPECT_EQ(draws.n, 0);
    hb->advance(300);
    EXPECT_EQ(draws.n, 1);
    EXPECT_DOUBLE_EQ(panel->view->mp(), 1 / 1.1);
    EXPECT_EQ(panel->wheelTimer, nullptr);
    double xd = 0, yd = 0;
    panel->view->screenXYd(wx, wy, xd, yd);
    EXPECT_NEAR(xd, 50, 1);
    EXPECT_NEAR(yd, 30, 1);
    // The pointer is expected on the whole pixel that now shows the same world point, which is why
    // the position may be off (50, 30) by up to one.
    int32_t xi = 0, yi = 0;
    panel->view->screenXY(wx, wy, xi, yi);
    EXPECT_EQ(hb->pointer(), panel->clientToScreen(TPoint{xi, yi}));

    // Backwards zooms out about the same point.
    hb->wheel(-1);
    hb->advance(300);
    EXPECT_DOUBLE_EQ(panel->view->mp(), 1 / 1.1 * 1.1);
    panel->view->screenXYd(wx, wy, xd, yd);
    EXPECT_NEAR(xd, 50, 1);
    EXPECT_NEAR(yd, 30, 1);

    panel->setMouseWheel(false);
    hb->wheel(1);
    hb->advance(300);
    EXPECT_EQ(draws.n, 2);
}

// ---- single objects

class DrawGob : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        panel->redraw();
        // cv is taken once, after a redraw, and clear() goes on using it after further ones, so
        // the tests need redraw() to keep the same canvas object.
        cv = panel->view->canvas;
        ASSERT_NE(cv, nullptr);
    }
    void clear() {
        panel->redraw();
        cv->pen().setColor(0x000000);
        cv->brush().setColor(0xFF0000);
    }
    plat::gfx::Canvas* cv = nullptr;
};

// The points become the object's only ring. The types used below are 1 for a point, 2 for a line,
// 6 for a polygon and 20 for a text.
std::unique_ptr<Tgob> gobOf(int32_t type, Txyvalues ring, const std::string& caption = "") {
    auto g = std::make_unique<Tgob>();
    Tgob& r = *g;
    r.fobtype = type;
    r.xy = {std::move(ring)};
    r.fcaption = caption;
    return g;
}

TEST_F(DrawGob, EachTypeDrawsWhatItsPointsAllow) {
    // Right and bottom of ink are exclusive: the line from x 100 to 120 inks columns 100 to 119 in
    // the single row 50. With too few points, one for a line or three for a polygon, even the
    // caption is left out.
    struct Case {
        const char* name;
        int32_t type;
        Txyvalues ring;
        std::string caption;
        TRect ink; // empty: nothing drawn
    };
    // The view is centred on (1000, 2000) at 1 m a pixel: screen (100, 50).
    const Case cases[] = {
        {"point", 1, {{1000, 2000}}, "", {96, 46, 104, 54}},
        {"line of two points", 2, {{1000, 2000}, {1020, 2000}}, "", {100, 50, 120, 51}},
        {"line of one point, with caption", 2, {{1000, 2000}}, "Line", {}},
        {"polygon of three points, with caption",
         6,
         {{990, 2000}, {1010, 2000}, {1000, 2010}},
         "Poly",
         {}},
        {"unknown type", 99, {{1000, 2000}}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        auto g = gobOf(c.type, c.ring, c.caption);
        cv->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        panel->drawgob(*g, true);
        EXPECT_EQ(inkBox(*panel->view->fbm), c.ink);
    }
    EXPECT_EQ(os->getProc(), "");
}

TEST_F(DrawGob, APolygonIsFilledAtOneFifthOpacityAndCaptionsGoToTheSeed) {
    clear();
    // The ring repeats its first point to close. It covers screen x 50 to 150 and y 20 to 80, so
    // (100, 60) lies inside and (50, 30) on the left edge, which keeps the pen's full black.
    auto poly = gobOf(6, {{950, 1970}, {950, 2030}, {1050, 2030}, {1050, 1970}, {950, 1970}});
    panel->drawgob(*poly, false);
    const Bitmap& bm = *panel->view->fbm;
    // White faded a fifth of the way to blue.
    const TColor inside = bm.pixel(100, 60);
    EXPECT_NEAR(plat::gfx::getR(inside), 204, 1);
    EXPECT_NEAR(plat::gfx::getG(inside), 204, 1);
    EXPECT_EQ(plat::gfx::getB(inside), 255);
    EXPECT_EQ(bm.pixel(50, 30), 0x000000);

    // A point's caption sits 12 pixels below the point.
    clear();
    auto pt = gobOf(1, {{1000, 2000}}, "Mark");
    panel->drawgob(*pt, true);
    const TRect withCaption = inkBox(bm);
    EXPECT_GT(withCaption.bottom, 54 + 3);
    EXPECT_LT(withCaption.top, 50);
    clear();
    panel->drawgob(*pt, false);
    EXPECT_EQ(inkBox(bm), (TRect{96, 46, 104, 54}));
}

TEST_F(DrawGob, ALabelPointFarOffTheScreenDrawsNoLabel) {
    // A seed far outside the view saturates the screen coordinates; the label 12 pixels below a
    // point must not be worked out from them.
    auto pt = gobOf(1, {{1000, 2000}}, "Far");
    // The seed places only the caption; the marker follows the ring, so its 8 x 8 pixels must
    // still appear.
    pt->seedx = 1e15;
    pt->seedy = -1e15;
    clear();
    panel->drawgob(*pt, true);
    EXPECT_EQ(inkBox(*panel->view->fbm), (TRect{96, 46, 104, 54}));
    EXPECT_EQ(os->getProc(), "");
}

TEST_F(DrawGob, TextsBelowThreePixelsAreSkippedAndRotatedTextsTurn) {
    auto t = gobOf(20, {{1000, 2000}}, "WWWWWW");
    // At 1 m a pixel textheight is also the height in pixels. It is rounded before the comparison
    // with 3, so 2.5 becomes 2 and is skipped.
    struct Case {
        const char* name;
        double height, rotation;
        bool drawn, wide;
    };
    const Case cases[] = {
        {"2.4 pixels rounds to 2", 2.4, 0, false, false},
        {"2.5 pixels rounds to 2 (half to even)", 2.5, 0, false, false},
        {"3 pixels", 3, 0, true, true},
        {"upright", 12, 0, true, true},
        {"turned a quarter", 12, 90, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        t->textheight = c.height;
        t->textrotation = c.rotation;
        panel->drawgob(*t, false);
        const TRect ink = inkBox(*panel->view->fbm);
        ASSERT_EQ(!ink.isEmpty(), c.drawn);
        if (!c.drawn)
            continue;
        // The six letters are wider than high, and a quarter turn swaps the two.
        EXPECT_EQ(ink.width() > ink.height(), c.wide);
        // The text is its own caption: asking for captions draws nothing more.
        clear();
        panel->drawgob(*t, true);
        EXPECT_EQ(inkBox(*panel->view->fbm), ink);
        // Centred on the anchor (100, 50).
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 2);
    }
}

} // namespace
} // namespace qv::test::TviewPanel_nav_test

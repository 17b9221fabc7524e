#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TVscrollBar2.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace qv::test::TVscrollBar2_test {
namespace {

using namespace plat::ui;

// Counts the events a bar raises.
struct Events : plat::TObject {
    int changes = 0;
    int tracks = 0;
    int rights = 0;
    void change(plat::TObject*) { ++changes; }
    void track(plat::TObject*) { ++tracks; }
    void right(plat::TObject*) { ++rights; }
};

class TVscrollBar2Test : public ControlsFixture {
protected:
    TVscrollBar2* vbar(int32_t height = 200) {
        auto* b = new TVscrollBar2(form.get());
        b->setBounds(20, 20, b->sliderwidth, height);
        wire(*b);
        return b;
    }
    THscrollBar2* hbar(int32_t width = 200) {
        auto* b = new THscrollBar2(form.get());
        b->setBounds(60, 20, width, b->sliderwidth);
        wire(*b);
        return b;
    }
    void wire(TdrawnScrollBar& b) {
        b.onChange = {&ev, &Events::change};
        b.onTrack = {&ev, &Events::track};
        if (auto* v = dynamic_cast<TVscrollBar2*>(&b))
            v->onRightClick = {&ev, &Events::right};
    }
    // The middle of a box in screen points.
    TPoint mid(const TdrawnScrollBar& b, int32_t box) {
        const TRect& r = b.box[static_cast<std::size_t>(box)];
        return b.clientToScreen({(r.left + r.right - 1) / 2, (r.top + r.bottom - 1) / 2});
    }
    // A press at the point, a move by (dx, dy) and, when `release`, the release.
    void drag(TPoint from, int32_t dx, int32_t dy, bool release = true) {
        hb->mouseMove(from.x, from.y);
        hb->mouseDown();
        hb->mouseMove(from.x + dx, from.y + dy);
        if (release)
            hb->mouseUp();
        app->processMessages();
    }
    void clickBox(const TdrawnScrollBar& b, int32_t box) {
        const TPoint p = mid(b, box);
        hb->click(p.x, p.y);
        app->processMessages();
    }

    Events ev;
};

TEST_F(TVscrollBar2Test, RangeStepsAndLimits) {
    struct Case {
        const char* name;
        std::function<double()> act;
        double expected;
    };
    TVscrollBar2* v = vbar();
    THscrollBar2* h = hbar();
    const Case cases[] = {
        {"little step of 0..100",
         [&] {
             v->setMax(100);
             return v->littlestep;
         },
         1},
        {"big step of 0..100",
         [&] {
             v->setMax(100);
             return v->bigstep;
         },
         10},
        {"little step of 0..50 rounds up from 0",
         [&] {
             v->setMax(50);
             return v->littlestep;
         },
         1},
        {"big step of 0..50",
         [&] {
             v->setMax(50);
             return v->bigstep;
         },
         5},
        {"a page of 30 stops at 70",
         [&] {
             v->setRange(30, 100, 0);
             v->setPos(95);
             return v->getPos();
         },
         70},
        {"vertical below the range",
         [&] {
             v->setRange(0, 100, 0);
             v->setPos(-5);
             return v->getPos();
         },
         0},
        {"horizontal below the range stays",
         [&] {
             h->setPos(-5);
             return h->fpos;
         },
         -5},
        {"horizontal step 5 snaps 12 down",
         [&] {
             h->step = 5;
             h->setPos(12);
             return h->fpos;
         },
         10},
        {"horizontal step 5 snaps 13 up",
         [&] {
             h->step = 5;
             h->setPos(13);
             return h->fpos;
         },
         15},
        {"setMax brings the position back",
         [&] {
             v->setRange(0, 100, 0);
             v->setPos(80);
             v->setMax(60);
             return v->getPos();
         },
         60},
        {"a page over the whole range keeps the minimum",
         [&] {
             v->setRange(0, 100, 10);
             v->pageSize = 500;
             v->setPos(50);
             return v->getPos();
         },
         10},
        // A stored logarithm of 0 is position 1, not 0.
        {"logarithmic 1",
         [&] {
             v->pageSize = 0;
             v->logarithmic = true;
             v->setRange(0, 1000, 1);
             v->setPos(1);
             return v->getPos();
         },
         1},
        {"logarithmic 250",
         [&] {
             v->setPos(250);
             return std::round(v->getPos() * 1000) / 1000;
         },
         250},
        // A range reaching 0 has no logarithm: the bar stays linear.
        {"logarithmic from 0 is linear",
         [&] {
             v->setRange(0, 1000, 0);
             v->setPos(0);
             const double zero = v->getPos();
             v->setPos(5);
             return zero + v->fpos;
         },
         5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.act(), c.expected) << c.name;
}

TEST_F(TVscrollBar2Test, LayoutOfThumbAndBoxes) {
    TVscrollBar2* v = vbar(200);
    // A = 16, H = 198, L = 182, T = 166: the thumb is 16 tall at the top for the maximum of a
    // plain bar and at the top for the minimum of a reversed one.
    v->setMax(100);
    v->setPos(100);
    EXPECT_EQ(v->box[2], (TRect{0, 16, 16, 33}));
    v->setPos(0);
    EXPECT_EQ(v->box[2], (TRect{0, 166, 16, 183}));
    EXPECT_EQ(v->box[3], (TRect{0, 182, 16, 183}));
    EXPECT_EQ(v->box[4], (TRect{0, 182, 16, 199}));
    v->reversed = true;
    v->redraw();
    EXPECT_EQ(v->box[2], (TRect{0, 16, 16, 33}));
    EXPECT_EQ(v->box[0], (TRect{0, 0, 16, 17}));

    // A page that would give a thumb of 3 pixels gives one of about minHt, and the track
    // shrinks by the difference: at the end of the range the thumb ends at the down arrow.
    v->reversed = false;
    v->setRange(18, 1000, 0);
    v->setPos(0);
    // The first page layout works from the plain layout's figure; the next from its own.
    v->redraw();
    const int32_t thumb = v->box[2].bottom - 1 - v->box[2].top;
    EXPECT_GE(thumb, 9);
    EXPECT_LE(thumb, 11);
    EXPECT_EQ(v->box[2].bottom - 1, 182);
    v->setPos(982);
    EXPECT_EQ(v->box[2].top, 16);

    // setRange alone leaves the layout; the next setPos takes the page.
    v->setRange(0, 100, 0);
    v->setPos(0);
    const TRect before = v->box[2];
    v->setRange(50, 100, 0);
    EXPECT_EQ(v->box[2], before);
    v->setPos(0);
    EXPECT_NE(v->box[2], before);

    // The horizontal bar: a range from -20 draws the thumb at the track's left end.
    THscrollBar2* h = hbar(200);
    h->setRange(0, 200, -20);
    h->setPos(-20);
    EXPECT_EQ(h->box[2].left, 16);
    EXPECT_EQ(h->box[0], (TRect{0, 0, 17, 16}));
    EXPECT_EQ(h->box[4], (TRect{182, 0, 199, 16}));
    // Step mode: a step wider than half the bar's thickness sizes the thumb and marks ticks.
    h->setRange(0, 20, 0);
    h->step = 5;
    h->setPos(10);
    EXPECT_NEAR(h->stepW, 166.0 * 5 / 25, 1e-9);
    EXPECT_EQ(h->box[2].right - 1 - h->box[2].left, 33);
}

TEST_F(TVscrollBar2Test, SmallAndThickBarsSkipLayout) {
    // Below 70 (vertical) and 50 (horizontal) pixels nothing is laid out.
    TVscrollBar2* v = vbar(69);
    THscrollBar2* h = hbar(49);
    v->setPos(10);
    h->setPos(10);
    EXPECT_EQ(v->box[2], TRect{});
    EXPECT_EQ(h->box[2], TRect{});
    EXPECT_EQ(v->picture().height(), 0);
    // A bar as thick as a screen of many dots per inch makes it: 80 pixels high with arrows of
    // 40 leave no track. No layout, and no figure becomes infinite or negative.
    TVscrollBar2* thick = vbar(80);
    thick->sliderwidth = 40;
    thick->setRange(10, 100, 0);
    thick->fpp = 0;
    thick->box = {};
    thick->setPos(50);
    EXPECT_EQ(thick->box[2], TRect{});
    EXPECT_TRUE(std::isfinite(thick->fpp));
    EXPECT_GE(thick->fpp, 0);
}

TEST_F(TVscrollBar2Test, ArrowTrackAndThumbClicks) {
    TVscrollBar2* v = vbar(200);
    v->setMax(100);
    v->setPos(50);
    // Plain bar: the top arrow and the upper track increase.
    clickBox(*v, 0);
    EXPECT_EQ(v->getPos(), 51);
    clickBox(*v, 1);
    EXPECT_EQ(v->getPos(), 61);
    clickBox(*v, 3);
    EXPECT_EQ(v->getPos(), 51);
    clickBox(*v, 4);
    EXPECT_EQ(v->getPos(), 50);
    clickBox(*v, 2);
    EXPECT_EQ(v->getPos(), 50);
    EXPECT_EQ(ev.changes, 5);
    EXPECT_EQ(ev.tracks, 0);
    // A reversed bar: its top arrow decreases.
    v->reversed = true;
    v->redraw();
    clickBox(*v, 0);
    EXPECT_EQ(v->getPos(), 49);
    clickBox(*v, 4);
    EXPECT_EQ(v->getPos(), 50);

    // The horizontal bar: the left arrow decreases, the right track increases by the big step.
    THscrollBar2* h = hbar(200);
    h->setPos(50);
    clickBox(*h, 0);
    EXPECT_EQ(h->fpos, 49);
    clickBox(*h, 3);
    EXPECT_EQ(h->fpos, 59);
    clickBox(*h, 4);
    EXPECT_EQ(h->fpos, 60);
}

TEST_F(TVscrollBar2Test, PressOnAnArrowThenMoveDragsThenSteps) {
    TVscrollBar2* v = vbar(200);
    v->setMax(100);
    v->setPos(50);
    // Plain mode: fpp = 100 / (166 - 16).
    drag(mid(*v, 4), 0, -15, false);
    EXPECT_EQ(v->getPos(), 60);
    EXPECT_EQ(ev.tracks, 1);
    EXPECT_TRUE(v->dragging);
    hb->mouseUp();
    app->processMessages();
    EXPECT_EQ(v->getPos(), 59);
    EXPECT_EQ(ev.changes, 1);

    // A drag of the thumb on a reversed bar follows the pointer down.
    v->reversed = true;
    v->setPos(20);
    drag(mid(*v, 2), 0, 30);
    EXPECT_EQ(v->getPos(), 40);

    // The horizontal bar follows x.
    THscrollBar2* h = hbar(200);
    h->setPos(0);
    drag(mid(*h, 2), 30, 0);
    EXPECT_EQ(h->fpos, 20);
}

TEST_F(TVscrollBar2Test, PressWithoutAMoveUsesTheBoxUnderThePointer) {
    TVscrollBar2* v = vbar(200);
    v->setMax(100);
    v->setPos(50);
    // The pointer rests over the lower track; the program then moves the thumb under it.
    const TPoint p = mid(*v, 3);
    hb->mouseMove(p.x, p.y);
    app->processMessages();
    ASSERT_EQ(v->hit, 3);
    // Inside the thumb, clear of the row it shares with the track.
    const int32_t y = v->screenToClient(p).y;
    auto onThumb = [&] { return v->box[2].top < y && y < v->box[2].bottom - 1; };
    for (int pos = 50; pos >= 0 && !onThumb(); --pos)
        v->setPos(pos);
    ASSERT_TRUE(onThumb());
    const double before = v->getPos();
    hb->click();
    app->processMessages();
    // The thumb: no step.
    EXPECT_EQ(v->getPos(), before);
}

TEST_F(TVscrollBar2Test, RightClickAndDisabledBar) {
    TVscrollBar2* v = vbar(200);
    v->setPos(50);
    const TPoint p = mid(*v, 1);
    hb->click(p.x, p.y, PointerButton::Right);
    app->processMessages();
    EXPECT_EQ(ev.rights, 1);
    EXPECT_EQ(v->getPos(), 50);
    EXPECT_EQ(ev.changes, 0);
    // A page over the whole range: no box takes a click, and the bar draws plain.
    v->setRange(100, 100, 0);
    v->setPos(0);
    clickBox(*v, 1);
    EXPECT_EQ(ev.changes, 0);
    EXPECT_EQ(v->picture().bitmap().pixel(8, 100), 0xF5F5F5);
    EXPECT_EQ(v->picture().bitmap().pixel(0, 100), 0xC0C0C0);
}

// One small bar worked by hand: 16 x 70, range 0..100 at 50. A = 16, H = 68, L = 52, T = 36;
// the thumb's top is 16 + round(20 x 0.5) = 26 and its bottom 42. Boxes (bottoms one row past):
// 0..17, 16..27, 26..43, 42..53, 52..69.
TEST_F(TVscrollBar2Test, PixelsOfASmallBar) {
    TVscrollBar2* v = vbar(70);
    v->setMax(100);
    v->setPos(50);
    ASSERT_EQ(v->box[2], (TRect{0, 26, 16, 43}));
    const plat::gfx::Bitmap& bm = v->picture().bitmap();
    struct Px {
        int32_t x, y;
        int32_t colour;
        const char* what;
    };
    const Px expected[] = {
        {0, 0, 0x000000, "up arrow frame"},
        {1, 1, 0xFFFFFF, "up arrow fill"},
        {8, 16, 0x000000, "row shared by the arrow and the track"},
        {2, 20, 0xE6E6E6, "upper track hatch"},
        {3, 20, 0xF5F5F5, "upper track between hatch lines"},
        {13, 20, 0xF5F5F5, "upper track right of the last hatch line"},
        {8, 26, 0x000000, "thumb top frame"},
        {1, 30, 0xC0C0C0, "bevel left"},
        {14, 27, 0xC0C0C0, "bevel top right end"},
        {14, 35, 0x808080, "bevel right"},
        {5, 41, 0x808080, "bevel bottom"},
        {6, 31, 0xE6E6E6, "grip line 1"},
        {6, 35, 0xE6E6E6, "grip line 2"},
        {6, 39, 0xFFFFFF, "no grip line 3 (39 is not below 43 - 4)"},
        {6, 33, 0xFFFFFF, "thumb face"},
        {15, 30, 0x000000, "thumb right frame"},
        {8, 42, 0x000000, "row shared by the thumb and the track"},
        {2, 45, 0xC0C0C0, "lower track hatch"},
        {3, 45, 0xF5F5F5, "lower track fill"},
        {8, 52, 0x000000, "row shared by the track and the down arrow"},
        {1, 67, 0xFFFFFF, "down arrow fill"},
        {15, 68, 0x000000, "down arrow bottom right corner"},
        {5, 69, 0xF5F5F5, "the row below the last box"},
    };
    for (const Px& e : expected)
        EXPECT_EQ(bm.pixel(e.x, e.y), e.colour) << e.what << " at " << e.x << ", " << e.y;
    // The up arrow's glyph is dark ink in the middle of its box.
    EXPECT_LT(bm.pixel(8, 8) & 0xFF, 0x80);

    // Step ticks: range 0..4 with a step of 1 on 16 x 200: T = 166, stepH = 166 / 5 = 33.2.
    TVscrollBar2* s = vbar(200);
    s->setMax(4);
    s->step = 1;
    s->setPos(4);
    ASSERT_NEAR(s->stepH, 33.2, 1e-9);
    const TRect t3 = s->box[3];
    const int32_t tick = plat::round32(t3.top + s->stepH);
    EXPECT_EQ(s->picture().bitmap().pixel(3, tick), 0xC0C0C0);
    EXPECT_EQ(s->picture().bitmap().pixel(3, tick + 1), 0xF5F5F5);
}

TEST_F(TVscrollBar2Test, GoldenPageAndStepBars) {
    TVscrollBar2* v = vbar(160);
    v->reversed = true;
    v->setRange(40, 200, 0);
    v->setPos(60);
    THscrollBar2* h = hbar(200);
    h->setRange(0, 10, 0);
    h->step = 2;
    h->setPos(4);
    app->processMessages();
    expectMatchesGolden(shotPart(TRect{15, 15, 265, 185}), "controls_scroll_bars_golden.png", 40,
                        5);
}

} // namespace
} // namespace qv::test::TVscrollBar2_test

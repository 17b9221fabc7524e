#include "ControlsFixture.h"

#include "controls/TVscrollBar2.h"
#include "controls/TVscrollCanvas.h"
#include "controls/TVscrollControl2.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TVscrollCanvas_test {
namespace {

using namespace plat::ui;

struct PaintCounter : plat::TObject {
    int paints = 0;
    int cursors = 0;
    void paint(plat::TObject*) { ++paints; }
    void cursor(plat::TObject*) { ++cursors; }
};

class TVscrollCanvasTest : public ControlsFixture {
protected:
    TVscrollCanvas* canvasOf(int32_t height) {
        auto* c = new TVscrollCanvas(form.get());
        c->onPaint = {&counter, &PaintCounter::paint};
        c->onCursor = {&counter, &PaintCounter::cursor};
        c->setBounds(10, 0, 200, height);
        app->processMessages();
        return c;
    }
    // A wheel notch over the canvas's panel (away from the user when `away`).
    void notch(TVscrollCanvas& c, bool away) {
        const TPoint p = c.clientToScreen({50, 50});
        hb->mouseMove(p.x, p.y);
        hb->wheel(away ? 1 : -1);
        app->processMessages();
    }

    PaintCounter counter;
};

TEST_F(TVscrollCanvasTest, WheelStepAndBarFollowTheDrawingHeight) {
    struct Case {
        const char* name;
        int32_t drawing;
        bool bar;
        int32_t vstep;
    };
    const Case cases[] = {
        {"a tall drawing scrolls a twentieth of what is hidden", 1300, true, 50},
        {"ten hidden pixels still scroll one a notch", 310, true, 1},
        {"a drawing as tall as the window has no bar", 300, false, 1},
    };
    for (const Case& k : cases) {
        TVscrollCanvas* c = canvasOf(300);
        c->setHeight(k.drawing);
        EXPECT_EQ(c->vscroll->visible(), k.bar) << k.name;
        EXPECT_EQ(c->fwidth, k.bar ? 200 - c->vscroll->width() : 200) << k.name;
        EXPECT_EQ(c->fpanel->width(), c->fwidth) << k.name;
        if (k.bar) {
            EXPECT_EQ(c->vstep, k.vstep) << k.name;
        }
        EXPECT_EQ(c->getheight(), std::max(300, k.drawing)) << k.name;
        delete c;
    }
}

TEST_F(TVscrollCanvasTest, WheelScrollStopsAtTheEndAndPaintsLater) {
    TVscrollCanvas* c = canvasOf(300);
    c->setHeight(1300);
    // A change of size draws at once.
    const int atOnce = counter.paints;
    EXPECT_GE(atOnce, 1);
    notch(*c, false);
    EXPECT_EQ(c->lastPos, 50);
    EXPECT_EQ(c->fpanel->top(), -50);
    notch(*c, true);
    EXPECT_EQ(c->lastPos, 0);
    // Past the end: the bar's maximum less one page.
    c->doScroll(5000);
    EXPECT_EQ(c->lastPos, 1000);
    EXPECT_EQ(c->fpanel->top(), -1000);
    EXPECT_EQ(c->fpanel->height(), 1300);

    // The owner is asked to draw 10 ms after a scroll, not before.
    hb->advance(50);
    const int before = counter.paints;
    c->doScroll(400);
    hb->advance(9);
    EXPECT_EQ(counter.paints, before);
    hb->advance(1);
    EXPECT_GE(counter.paints, before + 1);

    // A new drawing height brings the drawing back to the top with the bar.
    c->setHeight(2000);
    EXPECT_EQ(c->lastPos, 0);
    EXPECT_EQ(c->fpanel->top(), 0);
    EXPECT_EQ(c->vscroll->position(), 0);

    // Pointer moves over the panel are reported with the canvas as sender.
    const TPoint p = c->clientToScreen({20, 30});
    hb->mouseMove(p.x, p.y);
    app->processMessages();
    EXPECT_EQ(c->fx, 20);
    EXPECT_EQ(c->fy, 30);
    EXPECT_GE(counter.cursors, 1);
}

TEST_F(TVscrollCanvasTest, CanvasFreedBeforeItsDeferredPaint) {
    TVscrollCanvas* c = canvasOf(300);
    c->setHeight(1300);
    c->doScroll(100);
    const int before = counter.paints;
    delete c;
    // The deferred call finds no canvas and is dropped.
    hb->advance(50);
    EXPECT_EQ(counter.paints, before);
}

class TVscrollControl2Test : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        box = new TVscrollControl2(form.get());
        box->setBounds(10, 10, 200, 200);
        for (int i = 0; i < 10; ++i) {
            auto* p = new TPanel(box->fpanel);
            p->setParent(box->fpanel);
            p->setBounds(5, i * 100, 150, 40);
            kids.push_back(p);
        }
        box->updateSize(0);
        app->processMessages();
    }
    TVscrollControl2* box = nullptr;
    std::vector<TPanel*> kids;
};

TEST_F(TVscrollControl2Test, ContentHeightAndScrolling) {
    EXPECT_EQ(box->fmax, 940);
    EXPECT_TRUE(box->fScrollBarVisible);
    EXPECT_EQ(box->fwid, 200 - 16);
    EXPECT_EQ(box->fpanel->height(), 940);
    box->setPos(300);
    EXPECT_EQ(box->getPos(), 300);
    EXPECT_EQ(box->fpanel->top(), -300);
    // Past the end: the content's height less the container's.
    box->setPos(5000);
    EXPECT_EQ(box->getPos(), 740);

    // The bar's down arrow (the bottom end of a reversed bar) moves the content up.
    box->setPos(0);
    const TRect a = box->fscroll->box[4];
    const TPoint p = box->fscroll->clientToScreen({8, (a.top + a.bottom) / 2});
    hb->click(p.x, p.y);
    app->processMessages();
    EXPECT_GT(box->getPos(), 0);
    EXPECT_EQ(box->fpanel->top(), -box->getPos());

    // A resize brings the content to its top, and the page follows the new height.
    box->setPos(500);
    box->setBounds(10, 10, 200, 300);
    EXPECT_EQ(box->getPos(), 0);
    EXPECT_EQ(box->fpanel->top(), 0);
    box->setPos(5000);
    EXPECT_EQ(box->getPos(), 640);
}

TEST_F(TVscrollControl2Test, ScrollIntoView) {
    // In view: nothing changes.
    box->setPos(100);
    box->scrollIntoView(kids[2]);
    EXPECT_EQ(box->getPos(), 100);
    // Out of view: centred, 600 - (200 - 40) / 2.
    box->scrollIntoView(kids[6]);
    EXPECT_EQ(box->getPos(), 520);
    EXPECT_EQ(box->fpanel->top(), -520);
    // Near the end the content's end stops it.
    box->scrollIntoView(kids[9]);
    EXPECT_EQ(box->getPos(), 740);
    // Near the top it stops at 0.
    box->scrollIntoView(kids[0]);
    EXPECT_EQ(box->getPos(), 0);
}

TEST_F(TVscrollControl2Test, BarOnlyWhenNeededAndDisabledPosition) {
    box->alwaysShowScroll = false;
    for (TPanel* k : kids)
        k->setTop(k->top() / 10);
    // The content now fits: the bar goes and its state changed.
    EXPECT_TRUE(box->updateSize(0));
    EXPECT_FALSE(box->fScrollBarVisible);
    EXPECT_EQ(box->fwid, 200);
    EXPECT_FALSE(box->updateSize(0));
    // Whatever the disabled bar holds, the position reads 0.
    box->fscroll->fpos = 30;
    EXPECT_EQ(box->getPos(), 0);
    box->scrollIntoView(kids[9]);
    EXPECT_EQ(box->fpanel->top(), 0);
}

} // namespace
} // namespace qv::test::TVscrollCanvas_test

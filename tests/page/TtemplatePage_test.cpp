// The design view's host: scroll bars in page millimetres that follow the view, and thumb drags
// that shift the page picture until the release draws it again.

#include "DesignViewFixture.h"

#include "controls/TVscrollBar2.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::test::TtemplatePage_test {
namespace {

class TtemplatePageTest : public DesignViewFixture {
protected:
    // The view at a view scale (1: the page at its real size) with its top-left pixel on a page
    // point in mm from the page's left and top edges.
    void showAt(double scale, double leftmm, double topmm) {
        Tview& v = *tv->view;
        v.setscale(scale);
        f->magnify = 1 / v.fscale;
        v.centrex = leftmm / 1000 + tv->width() / 2.0 * v.fmp;
        v.centrey = (f->root->fheight - topmm) / 1000 - tv->height() / 2.0 * v.fmp;
    }
};

TEST_F(TtemplatePageTest, BarsAtFourHundredPerCentOnTheTopLeftCorner) {
    const struct {
        const char* what;
        double left, top;
    } cases[] = {{"20 mm of desk showing", -20, -20}, {"50 mm of desk showing", -50, -60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showAt(0.25, c.left, c.top);
        host->updatescroll();
        EXPECT_TRUE(host->hscroll->fenabled);
        EXPECT_EQ(host->hscroll->fmin, -20);
        EXPECT_EQ(host->hscroll->fmax, 230);
        EXPECT_EQ(host->hscroll->fpos, -20) << "the thumb at the left";
        EXPECT_TRUE(host->vscroll->fenabled);
        EXPECT_EQ(host->vscroll->fmin, -20);
        EXPECT_EQ(host->vscroll->fmax, 317);
        EXPECT_EQ(host->vscroll->getPos(), -20) << "the thumb at the top";
        const Tview& v = *tv->view;
        EXPECT_NEAR(v.leftx(), -0.02, 1e-12) << "exactly 20 mm of desk";
        EXPECT_DOUBLE_EQ(host->hscroll->pageSize, std::nearbyint(tv->width() * v.fmp * 1000));
    }
    // Further down the page the vertical position is the distance from the page's top.
    showAt(0.25, 30, 100);
    host->updatescroll();
    EXPECT_EQ(host->hscroll->fpos, 30);
    EXPECT_EQ(host->vscroll->getPos(), 100);
}

TEST_F(TtemplatePageTest, APageThatFitsIsCentredWithBothBarsOff) {
    showAt(2, -30, 10);
    host->updatescroll();
    ASSERT_LE(f->root->fwidth / 1000 / tv->view->fmp, tv->width());
    EXPECT_FALSE(host->hscroll->fenabled);
    EXPECT_FALSE(host->vscroll->fenabled);
    EXPECT_DOUBLE_EQ(tv->view->centrex, 0.105);
    EXPECT_DOUBLE_EQ(tv->view->centrey, 0.1485);
}

TEST_F(TtemplatePageTest, AThumbDragShiftsThePictureAndDrawsOnceAtTheRelease) {
    showAt(0.25, -20, -20);
    host->updatescroll();
    tv->drawFurniture(true);
    // One drawing of the page draws this many texts.
    int before = texts;
    tv->drawFurniture(true);
    const int perDraw = texts - before;
    ASSERT_GT(perDraw, 0);
    app->processMessages();
    struct Case {
        const char* what;
        TdrawnScrollBar* bar;
        int32_t dx, dy;
    };
    const Case cases[] = {{"across", host->hscroll, 40, 0}, {"down", host->vscroll, 0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const plat::gfx::Bitmap page = *tv->bm;
        const double cx = tv->view->centrex, cy = tv->view->centrey;
        const TRect thumb = c.bar->box[2];
        const TPoint at =
            c.bar->clientToScreen({(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
        before = texts;
        const int rendersBefore = renders;
        moveTo(at);
        down();
        for (int32_t i = 1; i <= 40; ++i)
            moveTo({at.x + c.dx * i / 40, at.y + c.dy * i / 40});
        EXPECT_EQ(texts, before) << "no drawing while the thumb moves";
        EXPECT_EQ(renders, rendersBefore);
        const int32_t sx = tv->scrollx, sy = tv->scrolly;
        EXPECT_TRUE(c.dx ? sx < 0 && sy == 0 : sy < 0 && sx == 0);
        // The page picture shows shifted by the offsets.
        plat::gfx::Bitmap shot;
        ASSERT_TRUE(hb->capture(*form, shot));
        // Over the part of the view that both pictures cover, which holds the page's corner.
        int same = 0, compared = 0;
        for (int32_t y = std::max(0, -sy); y < std::min(page.height(), page.height() - sy); ++y)
            for (int32_t x = std::max(0, -sx); x < std::min(page.width(), page.width() - sx); ++x) {
                same += shot.pixel(x + sx, y + sy) == page.pixel(x, y);
                ++compared;
            }
        EXPECT_GT(compared, 10000);
        EXPECT_EQ(same, compared);
        up();
        EXPECT_EQ(texts, before + perDraw) << "one drawing at the release";
        EXPECT_EQ(tv->scrollx, 0);
        EXPECT_EQ(tv->scrolly, 0);
        // The view moved to where the shifted picture showed it.
        EXPECT_NEAR(tv->view->centrex, cx - sx * tv->view->fmp, tv->view->fmp);
        EXPECT_NEAR(tv->view->centrey, cy + sy * tv->view->fmp, tv->view->fmp);
    }
}

TEST_F(TtemplatePageTest, ACollapsedHostOrAPageWithoutAreaChangesNothing) {
    showAt(0.25, -20, -20);
    host->updatescroll();
    const double cx = tv->view->centrex;
    const double pos = host->hscroll->fpos;
    host->setBounds(0, 0, 10, 10);
    app->processMessages();
    host->updatescroll();
    host->doClick(host->hscroll);
    EXPECT_EQ(tv->view->centrex, cx);
    host->setBounds(0, 0, 700, 640);
    app->processMessages();
    f->root->fheight = 0;
    showAt(0.25, -50, -50);
    const double left = tv->view->centrex;
    host->updatescroll();
    host->doClick(host->vscroll);
    EXPECT_EQ(tv->view->centrex, left);
    EXPECT_EQ(host->hscroll->fpos, pos);
}

} // namespace
} // namespace qv::test::TtemplatePage_test

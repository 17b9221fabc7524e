#include "ViewFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVscrollBar.h"
#include "foundation/Tunits.h"
#include "view/TviewScroll.h"

#include <cmath>

namespace qv::test::TviewScroll_test {
namespace {

using plat::ui::TScrollCode;

struct Draws {
    int n = 0;
    void on(plat::TObject*) { ++n; }
};

// A frame of 418 x 218 on the form (a 400 x 200 view with the 18-pixel strips) holding a view
// whose content spans 1000 x 500 metres from (10000, 20000).
class ViewFrame : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        frame = new TviewScroll(form.get());
        const int32_t h = os->gp(18);
        frame->setBounds(0, 0, 400 + h, 200 + h);
        view = new TviewPanel(form.get());
        view->onDraw = TNotifyEvent(&draws, &Draws::on);
        view->view->extent = boxrec{10000, 20500, 11000, 20000};
        frame->setPP(view);
        app->processMessages();
    }
    Tview& v() { return *view->view; }
    static int32_t decimalsOf(const std::string& s) {
        const auto dot = s.find('.');
        if (dot == std::string::npos)
            return 0;
        int32_t n = 0;
        for (size_t i = dot + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
             ++i)
            ++n;
        return n;
    }

    TviewScroll* frame = nullptr;
    TviewPanel* view = nullptr;
    Draws draws;
};

TEST_F(ViewFrame, AViewThatFitsDisablesTheBarsAndTheExtentButtonAndIsCentred) {
    ASSERT_EQ(view->width(), 400);
    ASSERT_EQ(view->height(), 200);
    EXPECT_EQ(v().fbm, frame->bm.get());
    // 1100 x 550 metres of scroll extent into 400 x 200 pixels: 2.75 m a pixel fits both ways.
    EXPECT_NEAR(v().mp(), 2.75, 1e-9);
    EXPECT_FALSE(frame->hscroll->enabled());
    EXPECT_FALSE(frame->vscroll->enabled());
    EXPECT_FALSE(frame->extentBut->enabled());
    EXPECT_NEAR(v().centrex, 10500, 1e-9);
    EXPECT_NEAR(v().centrey, 20250, 1e-9);

    // Zoom in: the bars come on with a page of the visible share; zooming out twice fits again
    // and puts the view back in the middle.
    frame->doClick(frame->plusBut);
    EXPECT_NEAR(v().mp(), 1.375, 1e-9);
    EXPECT_TRUE(frame->hscroll->enabled());
    EXPECT_TRUE(frame->extentBut->enabled());
    EXPECT_EQ(frame->hscroll->pageSize(), 500);
    v().centrex = 9000;
    frame->updatescroll();
    EXPECT_NEAR(v().centrex, 9950 + 200 * 1.375, 1e-9) << "clamped into the scroll extent";
    EXPECT_EQ(frame->hscroll->position(), 0);
    frame->doClick(frame->minusBut);
    frame->doClick(frame->minusBut);
    EXPECT_NEAR(v().mp(), 5.5, 1e-9);
    EXPECT_FALSE(frame->hscroll->enabled());
    EXPECT_NEAR(v().centrex, 10500, 1e-9);
    const int before = draws.n;
    frame->doClick(frame->extentBut);
    EXPECT_NEAR(v().mp(), 2.75, 1e-9);
    EXPECT_EQ(draws.n, before + 1);
}

TEST_F(ViewFrame, AnEmptyExtentKeepsTheScaleAndAFullPageCountsAsFitting) {
    v().setmp(3);
    v().extent = boxrec{500, 700, 500, 700};
    frame->doClick(frame->extentBut);
    EXPECT_NEAR(v().mp(), 3, 1e-9);
    EXPECT_FALSE(frame->hscroll->enabled());

    // A view 2500 pixels wide at 1 m against a scroll width of 2501.2 m: outside by the pixel
    // rule, but its page rounds to the whole range, which leaves no room to scroll in.
    frame->setBounds(0, 0, 2500 + os->gp(18), 200 + os->gp(18));
    ASSERT_EQ(view->width(), 2500);
    const double w = 2501.2 / 1.1;
    v().extent = boxrec{0, 10, w, 0};
    v().setmp(1);
    v().centrex = 0;
    frame->updatescroll();
    EXPECT_FALSE(frame->hscroll->enabled());
    EXPECT_NEAR(v().centrex, w / 2, 1e-9);
    const double cx = v().centrex;
    frame->hscroll->doScroll(frame->hscroll, TScrollCode::scPosition, 0);
    EXPECT_TRUE(std::isfinite(v().centrex));
    EXPECT_EQ(v().centrex, cx);
}

TEST_F(ViewFrame, DraggingAThumbShiftsThePictureAndTheReleaseRedraws) {
    frame->doClick(frame->plusBut);
    frame->doClick(frame->plusBut);
    const double mp = v().mp();
    ASSERT_TRUE(frame->hscroll->enabled());
    ASSERT_TRUE(frame->vscroll->enabled());
    const double startx = v().centrex;
    const int before = draws.n;
    const int32_t room = frame->hscroll->max() - frame->hscroll->pageSize();

    frame->hscroll->setPosition(room);
    frame->hscroll->doScroll(frame->hscroll, TScrollCode::scTrack, room);
    EXPECT_TRUE(frame->scrolling());
    EXPECT_EQ(draws.n, before) << "no redraw while the thumb is dragged";
    const double a = 400 * mp;
    EXPECT_NEAR(v().centrex, frame->x2 - a / 2, 1e-6);
    EXPECT_EQ(view->dx, -static_cast<int32_t>(std::lround((v().centrex - startx) / mp)));
    EXPECT_LT(view->dx, 0);

    frame->hscroll->doScroll(frame->hscroll, TScrollCode::scPosition, room);
    EXPECT_FALSE(frame->scrolling());
    EXPECT_EQ(draws.n, before + 1);
    EXPECT_EQ(view->dx, 0);
    EXPECT_NEAR(view->lastx, frame->x2 - a / 2, 1e-6);

    // The vertical bar counts from the top: position 0 shows the top of the extent.
    frame->vscroll->setPosition(0);
    frame->vscroll->doScroll(frame->vscroll, TScrollCode::scTrack, 0);
    EXPECT_NEAR(v().centrey, frame->y2 - 200 * mp / 2, 1e-6);
    EXPECT_GT(view->dy, 0);
    EXPECT_EQ(draws.n, before + 1);
}

TEST_F(ViewFrame, CoordinatesUseTheScalesDecimalsAndLeaveTheSettingAlone) {
    units->LinearDecPlaces = 7;
    v().worldx = 10123.456789;
    v().worldy = 20234.567891;
    frame->doClick(view);
    EXPECT_EQ(frame->decplaces, units->appropriateDecPlaces(v().scale()));
    ASSERT_FALSE(frame->coordStr.empty());
    EXPECT_EQ(decimalsOf(frame->coordStr), frame->decplaces) << frame->coordStr;
    EXPECT_EQ(units->LinearDecPlaces, 7);

    // A handler of the frame's own takes the text's place.
    int calls = 0;
    struct Counter {
        int* n;
        void on(plat::TObject*) { ++*n; }
    } counter{&calls};
    frame->onCoord = TNotifyEvent(&counter, &Counter::on);
    frame->coordStr = "kept";
    frame->doClick(view);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame->coordStr, "kept");
}

TEST_F(ViewFrame, TakingTheViewOutHidesItAndLeavesTheFrameIdle) {
    frame->setPP(nullptr);
    EXPECT_EQ(frame->viewPanel(), nullptr);
    EXPECT_FALSE(view->visible());
    EXPECT_EQ(v().fbm, nullptr);
    EXPECT_FALSE(static_cast<bool>(view->onCoord));
    const double mp = v().mp();
    frame->updatescroll();
    frame->doClick(frame->plusBut);
    EXPECT_EQ(v().mp(), mp);
}

} // namespace
} // namespace qv::test::TviewScroll_test

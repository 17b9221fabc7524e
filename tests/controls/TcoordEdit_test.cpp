#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcoordEdit.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::TcoordEdit_test {
namespace {

using namespace plat::ui;

class CoordEditTest : public ControlsFixture {
protected:
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
};

// Right edge, left edge, bottom, top, in that order: a form wider or taller than the work area
// ends at its left or top edge.
TEST_F(CoordEditTest, PlacementInsideTheWorkArea) {
    const TRect wa = os->workarea();
    TcoordEdit probe(nullptr);
    const int32_t w = probe.width();
    const int32_t h = probe.height();
    const struct {
        const char* name;
        TPoint at;
        TPoint size;
        TPoint want;
    } cases[] = {
        {"inside", {100, 100}, {w, h}, {100, 100}},
        {"50 pixels from the right edge", {wa.right - 50, 100}, {w, h}, {wa.right - w, 100}},
        {"left of the area", {wa.left - 30, 100}, {w, h}, {wa.left, 100}},
        {"below the bottom", {100, wa.bottom - 10}, {w, h}, {100, wa.bottom - h}},
        {"above the top", {100, wa.top - 5}, {w, h}, {100, wa.top}},
        {"wider than the area", {wa.right - 10, 100}, {wa.width() + 200, h}, {wa.left, 100}},
        {"taller than the area", {100, wa.bottom - 10}, {w, wa.height() + 100}, {100, wa.top}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcoordEdit e(form.get());
        e.setBounds(0, 0, c.size.x, c.size.y);
        TPoint seen;
        hb->script([&] {
            seen = {e.left(), e.top()};
            e.setModalResult(mrCancel);
        });
        double x = 1, y = 2;
        EXPECT_FALSE(e.execute(x, y, c.at.x, c.at.y));
        EXPECT_EQ(seen, c.want);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 2);
    }
}

TEST_F(CoordEditTest, ReadsRoundedValuesAndStopsAtABadX) {
    struct Case {
        const char* name;
        const char* xtext; // nullptr: left as shown
        const char* ytext;
        bool result;
        double x, y;
    };
    const Case cases[] = {
        {"unchanged: the values rounded to 2 decimals", nullptr, nullptr, true, 530123.46,
         180044.99},
        {"typed", "1.5", "-2", true, 1.5, -2},
        {"a bad X: false, Y not read", "12a", "7", false, 530123.456, 180044.987},
        {"a bad Y: false, X read", "3", "y", false, 3, 180044.987},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcoordEdit e(form.get());
        double x = 530123.456, y = 180044.987;
        std::string shownX, shownY;
        hb->script([&] {
            shownX = e.xedit->gettext();
            shownY = e.yedit->gettext();
            if (c.xtext)
                e.xedit->setText(c.xtext);
            if (c.ytext)
                e.yedit->setText(c.ytext);
            clickOn(*e.okbut);
        });
        EXPECT_EQ(e.execute(x, y, 50, 50), c.result);
        EXPECT_EQ(shownX, "530123.46");
        EXPECT_EQ(shownY, "180044.99");
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

// The red preview bar, counted in pixels on its two rows.
TEST_F(CoordEditTest, DistanceBar) {
    const struct {
        const char* name;
        const char* text;
        double mp;
        int32_t pixels; // -1: as far as the form reaches
    } cases[] = {
        {"100 m at 2 m a pixel", "100", 2, 50},
        {"-100 m", "-100", 2, 50},
        {"0 m", "0", 2, 0},
        {"no number", "abc", 2, 0},
        {"no metres per pixel", "100", 0, 0},
        {"negative metres per pixel", "100", -2, 0},
        {"a distance far beyond the form", "1e15", 0.001, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TdistanceEdit e(form.get());
        int32_t row50 = -1, row49 = -1, width = 0;
        hb->script([&] {
            e.dedit->setText(c.text);
            app->processMessages();
            plat::gfx::Bitmap shot;
            ASSERT_TRUE(hb->capture(e, shot));
            // Inside the red frame.
            auto red = [&](int32_t y) {
                int32_t n = 0;
                for (int32_t x = 1; x < shot.width() - 1; ++x)
                    n += shot.pixel(x, y) == 255 ? 1 : 0;
                return n;
            };
            row50 = red(os->gp(50));
            row49 = red(os->gp(50) - 1);
            width = e.width();
            clickOn(*e.cancelBut);
        });
        double d = 0;
        EXPECT_FALSE(e.execute(d, 40, 40, c.mp));
        const int32_t want = c.pixels >= 0 ? c.pixels : width - 1 - 8;
        EXPECT_EQ(row50, want);
        EXPECT_EQ(row49, want);
        EXPECT_EQ(d, 0);
    }
    // OK reads the distance.
    TdistanceEdit e(form.get());
    hb->script([&] {
        e.dedit->setText("250.5");
        clickOn(*e.okbut);
    });
    double d = 0;
    EXPECT_TRUE(e.execute(d, 40, 40, 2));
    EXPECT_EQ(d, 250.5);
}

TEST_F(CoordEditTest, DistanceGolden) {
    TdistanceEdit e(form.get());
    hb->script([&] {
        plat::gfx::Bitmap shot;
        EXPECT_TRUE(hb->capture(e, shot));
        expectMatchesGolden(shot, "controls_distance_edit_golden.png", 40, 10);
        clickOn(*e.cancelBut);
    });
    double d = 120;
    EXPECT_FALSE(e.execute(d, 10, 10, 2));
}

} // namespace
} // namespace qv::test::TcoordEdit_test

#include "SnapHarness.h"
#include "X11MapSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace qv::test::x11_snap_test {
namespace {

using namespace qv::test::x11;

// The harness form under X11: xdotool moves the real pointer onto a vertex, a segment and a
// marker, and the marks the snapper paints reach the screen.
TEST(SnapOnX11, ThePointerSnapsToAVertexASegmentAndAMarker) {
    MapSession session;
    ASSERT_TRUE(session.ready());
    {
        auto& form = session.form;
        TsnapHarness h;
        h.build(*form, 400, 300);
        // A polygon, a line across the view and a marker; the view centre (1000, 2000) lies at
        // pixel (200, 150), which is screen (300, 230).
        h.g.add(obPolygon,
                TpolyXyValues{{{880, 1940}, {880, 2060}, {960, 2060}, {960, 1940}, {880, 1940}}})
            ->updateBounds();
        h.g.add(obLine, TpolyXyValues{{{990, 1920}, {1080, 2010}, {1160, 2010}}})->updateBounds();
        h.lm.markers().add(1100, 1960);
        h.useSnapping(7);
        form->show();
        session.pump(300);
        h.fullRedraw(nullptr);
        h.panel->repaint();
        session.pump(200);

        struct Stop {
            const char* name;
            int32_t sx, sy; // screen pixel the pointer goes to
            int32_t kind;
            double wx, wy; // where the cursor must end
            const char* shot;
        };
        const Stop stops[] = {
            // 2 pixels off the vertex (1080, 2010), which is client (280, 140).
            {"vertex", 100 + 282, 80 + 138, 3, 1080, 2010, "snap_x11_vertex.png"},
            // 3 pixels above the middle of the last segment at client (320, 140).
            {"segment", 100 + 320, 80 + 137, 4, 1120, 2010, "snap_x11_segment.png"},
            // 2 pixels off the marker at client (300, 190).
            {"marker", 100 + 302, 80 + 191, 14, 1100, 1960, "snap_x11_marker.png"},
        };
        for (const Stop& s : stops) {
            SCOPED_TRACE(s.name);
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(s.sx), std::to_string(s.sy)}));
            session.pump(1000, [&] { return h.sn.snapType == s.kind; });
            EXPECT_EQ(h.sn.snapType, s.kind);
            EXPECT_DOUBLE_EQ(h.panel->view->worldx, s.wx);
            EXPECT_DOUBLE_EQ(h.panel->view->worldy, s.wy);
            session.pump(200);
            const plat::gfx::Bitmap shot = screenshot(session.server.display(), s.shot);
            ASSERT_FALSE(shot.empty());
            // The mark's colour shows next to the snapped point: red for the vertex square,
            // dark red for the segment's, blue for the marker's.
            const int32_t mx = 100 + h.sn.snapXi;
            const int32_t my = 80 + h.sn.snapYi;
            const TColor want = s.kind == 3 ? 0x0000FF : s.kind == 4 ? 0x0000A0 : 0xFF0000;
            int found = 0;
            for (int32_t y = my - 8; y <= my + 8; ++y)
                for (int32_t x = mx - 8; x <= mx + 8; ++x)
                    found += shot.pixel(x, y) == want;
            EXPECT_GT(found, 10) << "mark pixels at " << mx << "," << my;
        }
        // The view control goes before the harness whose tool it holds.
        form.reset();
    }
}

} // namespace
} // namespace qv::test::x11_snap_test

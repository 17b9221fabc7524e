/*
 * Draws map panels without a display and compares the pictures with stored PNG images. Each test
 * sets up a panel, paints it directly or drives it with pointer and key events, then hands a
 * bitmap to one shared comparison. Single objects are painted by a scene hooked to the panel's
 * draw event and judged on the panel's own bitmap; the other tests judge a cropped screen shot.
 */
#include "ViewFixture.h"

#include "objects/Tgob.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Golden.h"
#include "view/r_viewEx.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace qv::test::golden_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// Compares with the golden image of that name and leaves the picture in the build folder's
// test-output. A pixel differs when a channel is off by more than `channel`; at most `pixels`
// may differ (0 and 0 for aliased drawing).
void expectGolden(const Bitmap& bm, const std::string& name, int channel, int pixels) {
    const std::string actualPath = outputFolder() + "/" + name;
    // Saved before the golden image is loaded, so a missing or mismatched golden still leaves a
    // picture to look at.
    ASSERT_TRUE(plat::backend::HeadlessBackend::savePng(bm, actualPath));
    const std::string goldenPath = goldenFolder() + "/" + name;
    Bitmap golden;
    ASSERT_TRUE(plat::gfx::loadImage(goldenPath, golden))
        << "no golden image; look at " << actualPath;
    // The loop below reads both bitmaps at the golden's coordinates, so the sizes must agree
    // first.
    ASSERT_EQ(golden.width(), bm.width());
    ASSERT_EQ(golden.height(), bm.height());
    int differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = bm.pixel(x, y);
            const int d = std::max({std::abs(plat::gfx::getR(a) - plat::gfx::getR(b)),
                                    std::abs(plat::gfx::getG(a) - plat::gfx::getG(b)),
                                    std::abs(plat::gfx::getB(a) - plat::gfx::getB(b))});
            // Adds 0 or 1: with a channel limit of 24, a pixel off by 24 passes and one off by 25
            // counts.
            differing += d > channel;
        }
    EXPECT_LE(differing, pixels) << "compare " << actualPath << " with " << goldenPath;
}

// There is no clipping here, so r must lie wholly inside bm.
Bitmap crop(const Bitmap& bm, const TRect& r) {
    Bitmap out(r.width(), r.height(), PixelFormat::Bgr24);
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x)
            out.setPixel(x, y, bm.pixel(r.left + x, r.top + y));
    return out;
}

using ViewGolden = ViewFixture;

// The panel must be set before the first redraw, as draw uses it unchecked.
struct Scene {
    TviewPanel* panel = nullptr;
    std::vector<std::unique_ptr<Tgob>> gobs;
    void draw(plat::TObject*) {
        plat::gfx::Canvas& cv = *panel->view->canvas;
        for (auto& g : gobs) {
            cv.pen().setColor(0x000000);
            cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            cv.brush().setColor(g->fobtype == 6 ? 0xC08000 : 0x00A0FF);
            panel->drawgob(*g, true);
        }
    }
    // The ring becomes the object's only one; a point object is a ring of a single vertex.
    void add(int32_t type, Txyvalues ring, const std::string& caption, double textHeight = 0,
             double rotation = 0) {
        auto g = std::make_unique<Tgob>();
        g->fobtype = type;
        g->xy = {std::move(ring)};
        g->fcaption = caption;
        g->textheight = textHeight;
        g->textrotation = rotation;
        gobs.push_back(std::move(g));
    }
};

TEST_F(ViewGolden, ObjectsDrawnOneByOne) {
    Scene s;
    s.panel = panel;
    // The view shows x 900..1100, y 1950..2050.
    s.add(6, {{910, 1960}, {910, 2040}, {990, 2040}, {990, 1960}, {910, 1960}}, "Wood");
    s.add(2, {{920, 1955}, {1000, 2010}, {1090, 1990}}, "");
    s.add(1, {{1030, 2030}}, "Well");
    s.add(1, {{1060, 2035}}, "");
    s.add(20, {{1050, 1975}}, "Ridge", 12);
    s.add(20, {{1085, 2010}}, "Burn", 10, 90);
    panel->onDraw = TNotifyEvent(&s, &Scene::draw);
    panel->redraw();
    expectGolden(*panel->view->fbm, "view_drawgob_golden.png", 24, 12);
}

TEST_F(ViewGolden, BoxPanelWithItsGrid) {
    auto* box = makePanel<TviewPanelBox>();
    // A known background keeps pixels the panel leaves unpainted from varying between runs.
    box->view->fbm->fillBytes(0xFF);
    box->extent = boxrec{925, 2035, 1065, 1962};
    box->grid = 20;
    box->refresh();
    expectGolden(crop(shot(), TRect{0, 0, 200, 100}), "view_box_grid_golden.png", 0, 0);
}

TEST_F(ViewGolden, SelectPanelRubberBands) {
    auto* sp = makePanel<TviewPanelSelect>();
    sp->view->fbm->fillBytes(0xFF);
    // A box being dragged, then a polygon in progress with its band to the pointer.
    pointerTo(20, 15);
    press();
    pointerTo(90, 60);
    // Taken between press and release, while the drag from (20, 15) to (90, 60) is still open.
    expectGolden(crop(shot(), TRect{0, 0, 200, 100}), "view_select_box_golden.png", 0, 0);
    release();
    // The key is held for the first corner only; the second is clicked without it, and the last
    // move has no click, which leaves the band loose.
    keyDown(17);
    pointerTo(110, 20);
    press();
    release();
    keyUp(17);
    pointerTo(180, 30);
    press();
    release();
    pointerTo(150, 85);
    expectGolden(crop(shot(), TRect{0, 0, 200, 100}), "view_select_polygon_golden.png", 0, 0);
}

} // namespace
} // namespace qv::test::golden_test

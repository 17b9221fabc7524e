#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "render/TvecDraw.h"
#include "styles/StylesFixture.h"
#include "styles/TmicroStyle.h"
#include "view/TliveMan.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"

#include "support/Golden.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include <cmath>
#include <cstdio>
#include <sstream>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TliveMan_test {
namespace {

// The renderer as the drawing manager uses it, with the style's drawing replaced by a fill of
// the object's screen box in a colour of its own; the id bitmap is painted by the renderer.
class BoxVecDraw : public TvecDraw {
public:
    std::map<std::string, TColor> colour;

protected:
    bool styleDraw(Tview& view, Tgob& gob, const Tpoints*, int32_t) override {
        int32_t xa = 0;
        int32_t ya = 0;
        int32_t xb = 0;
        int32_t yb = 0;
        view.screenXY(gob.x1, gob.y2, xa, ya);
        view.screenXY(gob.x2, gob.y1, xb, yb);
        for (int32_t y = std::max(ya, 0); y < std::min(yb, view.fbm24->height()); ++y)
            for (int32_t x = std::max(xa, 0); x < std::min(xb, view.fbm24->width()); ++x)
                view.fbm24->setPixel(x, y, colour[gob.caption()]);
        return true;
    }
};

// A 200 x 200 view of a quarter metre a pixel centred on the origin, a grey base bitmap, and a
// drawing handler standing in for the drawing manager: it answers each object's drawing order
// from `order` and draws through the renderer with the id bitmap.
class LiveManTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        base.setsize(200, 200);
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                base.setPixel(x, y, static_cast<TColor>(0x406080 + x));
        live.setsize(200, 200);
        live.fillBlack();
        canvas = std::make_unique<plat::gfx::Canvas>(live.getBMdc());
        view.box = {0, 0, 200, 200};
        view.setppmm(4);
        view.setscale(1000);
        view.canvas = canvas.get();
        ms = std::make_unique<TmicroStyle>();
        vd.ms = ms.get();
        lm = std::make_unique<TliveMan>();
        lm->view = &view;
        lm->basebm = &base;
        lm->livebm = &live;
        lm->liveG = &g;
        lm->onDrawLiveGob = {this, &LiveManTest::drawLiveGob};
    }
    void TearDown() override {
        lm.reset();
        ms.reset();
        canvas.reset();
        StylesFixture::TearDown();
    }

public:
    void drawLiveGob(plat::TObject* sender) {
        if (!sender) {
            ++prepared;
            vd.idbm = &lm->idbm();
            return;
        }
        if (auto* gob = dynamic_cast<Tgob*>(sender)) {
            const auto it = order.find(gob->caption());
            gob->transitoryIndex = it == order.end() ? 0 : it->second;
            return;
        }
        ASSERT_EQ(sender, &view);
        ASSERT_NE(lm->pendingGob, nullptr);
        drawn.push_back(lm->pendingGob->caption());
        vd.idIndex = static_cast<int32_t>(lm->pendingGob->index);
        vd.doDraw(view, *lm->pendingGob);
    }

    // A square of side 6 m centred on (x, y).
    Tgob* square(const std::string& name, double x, double y, TColor c) {
        Tgob* gob = g.add(
            obPolygon,
            TpolyXyValues{
                {{x - 3, y - 3}, {x + 3, y - 3}, {x + 3, y + 3}, {x - 3, y + 3}, {x - 3, y - 3}}});
        gob->fcaption = name;
        gob->updateBounds();
        vd.colour[name] = c;
        return gob;
    }
    TPoint at(double x, double y) const {
        TPoint p{};
        view.screenXY(x, y, p.x, p.y);
        return p;
    }
    TColor livePixel(TPoint p) { return live.getBitmap()->pixel(p.x, p.y); }
    TColor basePixel(TPoint p) { return base.getBitmap()->pixel(p.x, p.y); }
    std::vector<std::string> visNames() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < lm->VisibleCount(); ++i)
            out.push_back(lm->visItem(i)->caption());
        return out;
    }
    bool idAllWhite() const {
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (lm->getId(x, y) != TliveMan::noId)
                    return false;
        return true;
    }
    bool liveEqualsBase() {
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (livePixel({x, y}) != basePixel({x, y}))
                    return false;
        return true;
    }

protected:
    Tbm24 base;
    Tbm24 live;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    BoxVecDraw vd;
    TgobArray g;
    std::unique_ptr<TliveMan> lm;
    std::map<std::string, int32_t> order;
    std::vector<std::string> drawn;
    int32_t prepared = 0;
};

TEST_F(LiveManTest, DrawingOrdersThenCollectionOrderEachOnce) {
    // Mixed collection order; "a" (order 2) overlaps "b" (order 0) and must end on top.
    square("a", 0, 0, 0x0000FF);
    square("b", 2, 2, 0x00FF00);
    square("c", -12, 10, 0xFF0000);
    square("d", 12, -10, 0x00FFFF);
    Tgob* hidden = square("hidden", -12, -10, 0xFF00FF);
    hidden->state = 128;
    square("far", 500, 500, 0x123456);
    square("e", 15, 15, 0xFFFF00);
    order = {{"a", 2}, {"b", 0}, {"c", 1}, {"d", 0}, {"hidden", 0}, {"e", 1}, {"far", 0}};

    lm->RedrawLive();

    const std::vector<std::string> expect{"b", "d", "c", "e", "a"};
    EXPECT_EQ(drawn, expect);
    EXPECT_EQ(visNames(), expect);
    EXPECT_EQ(prepared, 1);
    for (int32_t i = 0; i < g.count(); ++i)
        EXPECT_EQ(g.getItem(i)->transitoryIndex, 0) << g.getItem(i)->caption();
    // The overlap holds the later drawing order, in both bitmaps.
    EXPECT_EQ(lm->getId(at(1, 1).x, at(1, 1).y), 0);
    EXPECT_EQ(livePixel(at(1, 1)), 0x0000FFu);
    EXPECT_EQ(lm->getId(at(4.5, 4.5).x, at(4.5, 4.5).y), 1);
    EXPECT_EQ(lm->getId(at(12, -10).x, at(12, -10).y), 3);
    // The object in state 128 is neither drawn nor in the id bitmap.
    EXPECT_EQ(lm->getId(at(-12, -10).x, at(-12, -10).y), TliveMan::noId);
    EXPECT_EQ(livePixel(at(-12, -10)), basePixel(at(-12, -10)));
    EXPECT_EQ(hidden->state, 128);
}

TEST_F(LiveManTest, ExcludedObjectIsLeftOutAndKeepsItsState) {
    square("a", 0, 0, 0x0000FF);
    Tgob* ex = square("b", 10, 10, 0x00FF00);
    ex->state = 4;
    lm->excludeGob = ex;
    lm->RedrawLive();
    EXPECT_EQ(visNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(lm->getId(at(10, 10).x, at(10, 10).y), TliveMan::noId);
    EXPECT_EQ(livePixel(at(10, 10)), basePixel(at(10, 10)));
    EXPECT_EQ(lm->getId(at(0, 0).x, at(0, 0).y), 0);
    EXPECT_EQ(ex->state, 4);
}

// With no object changed since the last redraw (only what is left out, or nothing), a region
// form has no box of its own to repaint: it draws the whole view.
TEST_F(LiveManTest, RegionFormsWithNoObjectChangedRepaintTheWholeView) {
    square("a", 0, 0, 0x0000FF);
    Tgob* b = square("b", 10, 10, 0x00FF00);
    lm->excludeGob = b;
    lm->RedrawLive(TRect{0, 0, 10, 10});
    EXPECT_EQ(visNames(), std::vector<std::string>{"a"});
    lm->excludeGob = nullptr;
    live.fillBlack();
    lm->RedrawLive(-1.0, -1.0, 1.0, 1.0);
    EXPECT_EQ(visNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lm->getId(at(10, 10).x, at(10, 10).y), 1);
    EXPECT_EQ(livePixel({199, 199}), basePixel({199, 199}));
    lm->RedrawLive(TRect{0, 0, 10, 10}, g.getItem(0));
    EXPECT_EQ(visNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(lm->getId(at(0, 0).x, at(0, 0).y), TliveMan::noId);
    // An object removed from the collection is gone from the whole picture.
    Tgob gone;
    lm->RedrawLiveWithout(&gone);
    EXPECT_EQ(visNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lm->getId(at(0, 0).x, at(0, 0).y), 0);
}

// The base map is refilled through its handler, then the live layer is drawn over the new base.
TEST_F(LiveManTest, RedrawBaseMapRefillsTheBaseThenTheLiveLayer) {
    square("a", 0, 0, 0x0000FF);
    struct Refill : plat::TObject {
        Tbm24* base = nullptr;
        plat::TObject* sender = nullptr;
        void run(plat::TObject* s) {
            sender = s;
            base->getBitmap()->fillBytes(0x33);
        }
    } refill;
    refill.base = &base;
    lm->onDrawBasemap = {&refill, &Refill::run};
    lm->RedrawBaseMap(TRect{0, 0, 50, 50});
    EXPECT_EQ(refill.sender, &view);
    EXPECT_EQ(basePixel({199, 199}) & 0xFFFFFF, 0x333333);
    EXPECT_EQ(livePixel({199, 199}) & 0xFFFFFF, 0x333333)
        << "the live bitmap starts from the new base";
    EXPECT_EQ(lm->getId(at(0, 0).x, at(0, 0).y), 0) << "and the live objects are drawn again";
    EXPECT_EQ(visNames(), std::vector<std::string>{"a"});
}

TEST_F(LiveManTest, RotatedViewKeepsObjectsInItsCorners) {
    // Turned by 45 degrees the view's corners lie on the axes, 35 m out: (0, 31) is beyond the
    // unturned edges but on screen.
    view.rotation = 45;
    square("corner", 0, 31, 0x0000FF);
    square("outside", 40, 0, 0x00FF00);
    lm->RedrawLive();
    EXPECT_EQ(visNames(), std::vector<std::string>{"corner"});
    const TPoint p = at(0, 31);
    ASSERT_TRUE(p.x >= 0 && p.x < 200 && p.y >= 0 && p.y < 200) << p.x << "," << p.y;
    EXPECT_EQ(lm->getId(p.x, p.y), 0);
}

TEST_F(LiveManTest, EmptyOrOffViewLayerLeavesTheBase) {
    // A previous redraw leaves ids and captions behind, which the next one must clear.
    square("a", 0, 0, 0x0000FF);
    lm->RedrawLive();
    ASSERT_EQ(lm->VisibleCount(), 1);

    g.clear();
    lm->RedrawLive();
    EXPECT_EQ(lm->VisibleCount(), 0);
    EXPECT_TRUE(liveEqualsBase());
    EXPECT_TRUE(idAllWhite());

    square("far", 500, 500, 0x00FF00);
    square("far2", -500, 0, 0x00FF00);
    live.fillBlack();
    lm->RedrawLive();
    EXPECT_EQ(lm->VisibleCount(), 0);
    EXPECT_TRUE(drawn.size() == 1);
    EXPECT_TRUE(liveEqualsBase());
    EXPECT_TRUE(idAllWhite());
}

TEST_F(LiveManTest, GetIdReadsTheIndexColourAndWhiteOutside) {
    lm->checksize();
    lm->idbm().fillWhite();
    lm->idbm().setPixel(5, 7, static_cast<TColor>(0x000102));
    lm->idbm().setPixel(199, 0, static_cast<TColor>(0x030201));
    EXPECT_EQ(lm->getId(5, 7), 258);
    EXPECT_EQ(lm->getId(199, 0), 0x030201);
    EXPECT_EQ(lm->getId(6, 7), TliveMan::noId);
    for (const TPoint p : {TPoint{-1, 0}, TPoint{0, -1}, TPoint{200, 0}, TPoint{0, 200},
                           TPoint{-100000, -5}, TPoint{2147483647, 3}})
        EXPECT_EQ(lm->getId(p.x, p.y), TliveMan::noId) << p.x << "," << p.y;
}

// Our id bitmap against gdal_rasterize burning each polygon's index into a raster of the same
// size and geotransform: at most 1 % of each polygon's pixels differ, all on its boundary.
TEST_F(LiveManTest, IdBitmapMatchesGdalRasterize) {
    // Vertices on pixel centres: the renderer snaps vertices to whole pixels, which alone moves
    // small polygons' edges by up to half a pixel.
    const std::vector<Txyvalues> shapes{
        {{-23, -23}, {-6.25, -21.75}, {-9, -5.25}, {-23, -23}},
        {{2.25, -22.5}, {21.5, -20}, {23.25, -4.75}, {8.5, -3}, {1.75, -11.25}, {2.25, -22.5}},
        {{-22, 3.25}, {-4.5, 2.5}, {-3, 22}, {-15.75, 23.25}, {-22, 3.25}},
        {{4.5, 4}, {22.75, 6.75}, {13.25, 23.5}, {4.5, 4}},
    };
    std::ostringstream json;
    json.precision(17);
    json << R"({"type":"FeatureCollection","features":[)";
    for (size_t i = 0; i < shapes.size(); ++i) {
        Tgob* gob = g.add(obPolygon, TpolyXyValues{shapes[i]});
        gob->fcaption = "p" + std::to_string(i);
        gob->updateBounds();
        json << (i ? "," : "") << R"({"type":"Feature","properties":{"idx":)" << i
             << R"(},"geometry":{"type":"Polygon","coordinates":[[)";
        for (size_t k = 0; k < shapes[i].size(); ++k)
            json << (k ? "," : "") << "[" << shapes[i][k].x << "," << shapes[i][k].y << "]";
        json << "]]}}";
    }
    json << "]}";
    lm->RedrawLive();
    ASSERT_EQ(lm->VisibleCount(), 4);

    const std::string src = path("shapes.geojson");
    const std::string out = path("ids.bin");
    std::ofstream(src) << json.str();
    // The view: 200 pixels of a quarter metre centred on the origin. Screen coordinates name
    // pixel centres, so pixel (c, r) has its centre at world (-25 + c / 4, 25 - r / 4).
    const std::string cmd = "gdal_rasterize -q -a idx -ot UInt32 -of ENVI -init 16777215 "
                            "-te -25.125 -24.875 24.875 25.125 -ts 200 200 '" +
                            src + "' '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    std::vector<uint32_t> ref(200 * 200);
    in.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size() * 4));
    ASSERT_TRUE(in.good());
    auto refAt = [&](int32_t x, int32_t y) -> uint32_t {
        x = std::clamp(x, 0, 199);
        y = std::clamp(y, 0, 199);
        return ref[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)];
    };
    std::vector<int32_t> pixels(shapes.size(), 0);
    std::vector<int32_t> differing(shapes.size(), 0);
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const uint32_t want = refAt(x, y);
            const auto got = static_cast<uint32_t>(lm->getId(x, y));
            if (want < shapes.size())
                ++pixels[want];
            if (want == got)
                continue;
            bool boundary = false;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    boundary = boundary || refAt(x + dx, y + dy) != want;
            EXPECT_TRUE(boundary) << x << "," << y << " ours " << got << " gdal " << want;
            for (const uint32_t id : {want, got})
                if (id < shapes.size())
                    ++differing[id];
        }
    }
    for (size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_GT(pixels[i], 1000) << i;
        EXPECT_LE(differing[i] * 100, pixels[i])
            << i << ": " << differing[i] << " of " << pixels[i];
    }
}

TEST_F(LiveManTest, CaptionBoxCornersAtZeroAndNinetyDegrees) {
    Tgob gob;
    captionBoxRec rec;
    rec.gob = &gob;
    rec.box = {10, 20, 30, 26};
    rec.inx = 10;
    rec.iny = 26;
    TliveMan::updateCaptionBox(rec);
    EXPECT_EQ(rec.pt[0], (TPoint{10, 20}));
    EXPECT_EQ(rec.pt[1], (TPoint{30, 20}));
    EXPECT_EQ(rec.pt[2], (TPoint{30, 26}));
    EXPECT_EQ(rec.pt[3], (TPoint{10, 26}));
    EXPECT_EQ(rec.pt[4], (TPoint{10, 20}));
    EXPECT_EQ(rec.bounds, rec.box);

    // Turned a quarter counter-clockwise about the bottom-left anchor: the box now rises from
    // the anchor, its top edge on the left.
    gob.labelRotation = 90;
    TliveMan::updateCaptionBox(rec);
    EXPECT_EQ(rec.pt[0], (TPoint{4, 26}));
    EXPECT_EQ(rec.pt[1], (TPoint{4, 6}));
    EXPECT_EQ(rec.pt[2], (TPoint{10, 6}));
    EXPECT_EQ(rec.pt[3], (TPoint{10, 26}));
    EXPECT_EQ(rec.pt[4], rec.pt[0]);
    EXPECT_EQ(rec.bounds, (TRect{4, 6, 10, 26}));
}

TEST_F(LiveManTest, CaptionRecordsFollowVisAndHiddenCaptionsWriteNone) {
    square("a", 0, 0, 0x0000FF);
    square("b", 10, 10, 0x00FF00);
    order = {{"a", 1}, {"b", 0}};
    std::vector<std::string> captioned;
    struct Captioner : plat::TObject {
        TliveMan* lm = nullptr;
        std::vector<std::string>* out = nullptr;
        void caption(plat::TObject*) {
            out->push_back(lm->pendingGob->caption());
            lm->pendingBox.box = {1, 2, 3, static_cast<int32_t>(out->size())};
            lm->pendingBox.inx = 7;
        }
    } cap;
    cap.lm = lm.get();
    cap.out = &captioned;
    lm->onDrawLiveCaption = {&cap, &Captioner::caption};
    lm->RedrawLive();
    EXPECT_EQ(captioned, (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(lm->VisibleCount(), 2);
    EXPECT_EQ(lm->captionBox(0).gob, lm->visItem(0));
    EXPECT_EQ(lm->captionBox(0).box.bottom, 1);
    EXPECT_EQ(lm->captionBox(1).box.bottom, 2);
    captionBoxRec found;
    ASSERT_TRUE(lm->findCaption(g.getItem(0), found));
    EXPECT_EQ(found.box.bottom, 2);

    lm->withCaptions = false;
    captioned.clear();
    lm->RedrawLive();
    EXPECT_TRUE(captioned.empty());
    ASSERT_EQ(lm->VisibleCount(), 2);
    EXPECT_EQ(lm->captionBox(0).inx, 0);
    EXPECT_EQ(lm->captionBox(1).box, (TRect{}));
}

TEST_F(LiveManTest, BlueDotsAtCaptionBoxesTipsAndLabelPoints) {
    Tgob* a = square("a", 0, 0, 0x0000FF);
    a->tipType = 1;
    a->tipx = 2;
    a->tipy = 1;
    Tgob* b = square("b", 10, 10, 0x00FF00);
    b->labelx = 4;
    struct Captioner : plat::TObject {
        TliveMan* lm = nullptr;
        void caption(plat::TObject*) {
            if (lm->pendingGob->caption() != "a")
                return;
            lm->pendingBox.box = {50, 60, 70, 66};
            lm->pendingBox.inx = 40;
            lm->pendingBox.iny = 50;
        }
    } cap;
    cap.lm = lm.get();
    lm->onDrawLiveCaption = {&cap, &Captioner::caption};
    lm->withBlueDots = true;
    lm->RedrawLive();
    // Middle of the box (justifications 6), the tip 2 m right and 1 m up of the anchor at a
    // quarter metre a pixel, and b's label point, its seed moved 4 m right.
    EXPECT_EQ(livePixel({60, 63}), 0xFFFF00u);
    EXPECT_EQ(livePixel({48, 46}), 0x00FFFFu);
    EXPECT_EQ(livePixel(at(14, 10)), 0xFFFF00u);
    EXPECT_EQ(livePixel(at(0, 0)), 0x0000FFu);

    // Without captions every object gets one dot, at its label point.
    lm->withCaptions = false;
    lm->RedrawLive();
    EXPECT_EQ(livePixel(at(0, 0)), 0xFFFF00u);
    EXPECT_EQ(livePixel(at(14, 10)), 0xFFFF00u);
    EXPECT_EQ(livePixel({60, 63}), basePixel({60, 63}));
}

TEST_F(LiveManTest, DrawToCanvasShowsLiveOnlyWhenThereIsSomethingLive) {
    Tbm24 screen;
    screen.setsize(200, 200);
    plat::gfx::Canvas sc(screen.getBMdc());
    live.fillWhite();
    // Nothing live: the base bitmap, unless the live bitmap is asked for.
    lm->DrawToCanvas(sc);
    EXPECT_EQ(screen.getBitmap()->pixel(10, 10), basePixel({10, 10}));
    lm->useLivebm = true;
    lm->DrawToCanvas(sc);
    EXPECT_EQ(screen.getBitmap()->pixel(10, 10), 0xFFFFFFu);
    lm->useLivebm = false;
    screen.fillBlack();
    lm->DrawAllToCanvas(sc);
    EXPECT_EQ(screen.getBitmap()->pixel(10, 10), basePixel({10, 10}));

    square("a", 0, 0, 0x0000FF);
    lm->RedrawLive();
    lm->DrawToCanvas(sc);
    EXPECT_EQ(screen.getBitmap()->pixel(at(0, 0).x, at(0, 0).y), 0x0000FFu);
    screen.fillBlack();
    lm->DrawAllToCanvas(sc);
    EXPECT_EQ(screen.getBitmap()->pixel(at(0, 0).x, at(0, 0).y), 0x0000FFu);
}

TEST_F(LiveManTest, VisibleListGrowsGeometricallyAndRemovesInStep) {
    EXPECT_GE(lm->visCapacity(), 1000u);
    EXPECT_GE(lm->captionCapacity(), 1000u);
    std::vector<std::unique_ptr<Tgob>> gobs;
    int32_t growths = 0;
    size_t cap = lm->visCapacity();
    for (int32_t i = 0; i < 100000; ++i) {
        gobs.push_back(std::make_unique<Tgob>());
        EXPECT_EQ(lm->addToVis(gobs.back().get()), i);
        if (lm->visCapacity() != cap) {
            ++growths;
            cap = lm->visCapacity();
        }
    }
    // Steps of a fixed size would grow 99 times here.
    EXPECT_LT(growths, 20);
    EXPECT_EQ(lm->findOrAddToVis(gobs[5].get()), 5);
    lm->removeFromVis(gobs[5].get());
    EXPECT_EQ(lm->VisibleCount(), 99999);
    EXPECT_EQ(lm->visItem(5), gobs[6].get());
    EXPECT_EQ(lm->captionBox(5).gob, gobs[6].get());
    Tgob stranger;
    lm->removeFromVis(&stranger);
    EXPECT_EQ(lm->VisibleCount(), 99999);
    lm->clearVis();
    EXPECT_EQ(lm->VisibleCount(), 0);
}

TEST_F(LiveManTest, HalosAtSixtyPercentAndTheStartRing) {
    live.fillWhite();
    view.fbm24 = &live;
    view.fbm = live.getBitmap();
    TgobArray pts;
    Tgob* p = pts.add(obPoint, Txyvalues{{0, 0}});
    lm->HighlightObject(view, *p, 0x0000FF, false);
    const int32_t outer = os->gp(18);
    const int32_t inner = os->gp(8);
    const int32_t mid = (outer + inner) / 2;
    const TColor ring = live.getBitmap()->pixel(100 + mid, 100);
    // 60 % of red over white: 255, 102, 102.
    EXPECT_NEAR(ring & 0xFF, 255, 1);
    EXPECT_NEAR((ring >> 8) & 0xFF, 102, 1);
    EXPECT_NEAR((ring >> 16) & 0xFF, 102, 1);
    EXPECT_EQ(live.getBitmap()->pixel(100, 100), 0xFFFFFFu);
    EXPECT_EQ(live.getBitmap()->pixel(100 + outer + 2, 100), 0xFFFFFFu);

    live.fillWhite();
    TgobArray lines;
    Tgob* line = lines.add(obLine, Txyvalues{{-10, 0}, {10, 0}});
    canvas->pen().setWidth(5);
    canvas->brush().setColor(0x00FF00);
    lm->HighlightStart(*canvas, view, *line);
    EXPECT_EQ(canvas->pen().width(), 5);
    EXPECT_EQ(canvas->brush().color(), 0x00FF00);
    const TColor fade = r_colour::FadeColour(0xFFFF00, 0xFF0000, 25);
    // The ring around (60, 100), the line's first vertex; its inside is not filled.
    EXPECT_EQ(live.getBitmap()->pixel(60, 100 - 6), fade);
    EXPECT_EQ(live.getBitmap()->pixel(60, 100), 0xFFFFFFu);
}

TEST_F(LiveManTest, SelectionBoxHandlesAndStartAngle) {
    live.fillWhite();
    view.fbm24 = &live;
    view.fbm = live.getBitmap();
    TgobArray sel;
    sel.add(obPolygon, TpolyXyValues{{{-4, -2}, {4, -2}, {4, 2}, {-4, 2}, {-4, -2}}})
        ->updateBounds();
    lm->HighlightBox(view, sel);
    const int32_t s = os->gp(8);
    EXPECT_EQ(lm->selBox, (TRect{84, 92, 116, 108}));
    EXPECT_EQ(lm->rotateBox, (TRect{80 - s, 88 - s, 80, 88}));
    EXPECT_EQ(lm->dragBox, (TRect{120, 112, 120 + s, 112 + s}));
    EXPECT_DOUBLE_EQ(lm->selXc, 0);
    EXPECT_DOUBLE_EQ(lm->selYc, 0);
    EXPECT_EQ(lm->selXci, 100);
    EXPECT_EQ(lm->selYci, 100);
    // Up and to the left of the centre: a bearing between -90 and 0 degrees.
    EXPECT_DOUBLE_EQ(lm->startAngle, std::atan2(-(20.0 + s / 2.0), 12.0 + s / 2.0));
    EXPECT_EQ(lm->selG, &sel);
    // The rotate handle's circle and the drag handle's diamond are filled in the brush colour.
    EXPECT_EQ(live.getBitmap()->pixel(80 - s / 2, 88 - s / 2), 0xFFFF00u);
    EXPECT_EQ(live.getBitmap()->pixel(120 + s / 2, 112 + s / 2), 0xFFFF00u);
    // The box's frame is red; inside it stays white apart from the cross.
    bool redOnFrame = false;
    for (int32_t x = 80; x <= 120; ++x)
        redOnFrame = redOnFrame || live.getBitmap()->pixel(x, 88) == 0x0000FFu;
    EXPECT_TRUE(redOnFrame);
    EXPECT_EQ(live.getBitmap()->pixel(90, 95), 0xFFFFFFu);
}

// The rectangle turned by shapely about its centre, as "x y" lines.
std::vector<xyrec> shapelyRotate(const Txyvalues& ring, double degrees) {
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "/usr/bin/python3 -c \"from shapely.geometry import Polygon; from shapely import "
           "affinity; p = Polygon([";
    for (const xyrec& q : ring)
        cmd << "(" << q.x << "," << q.y << "),";
    cmd << "]); r = affinity.rotate(p, " << degrees
        << ", origin=p.envelope.centroid); [print(repr(x), repr(y)) for x, y in "
           "r.exterior.coords]\"";
    std::vector<xyrec> out;
    FILE* f = popen(cmd.str().c_str(), "r");
    if (!f)
        return out;
    double x = 0;
    double y = 0;
    while (std::fscanf(f, "%lf %lf", &x, &y) == 2)
        out.push_back({x, y});
    pclose(f);
    return out;
}

TEST_F(LiveManTest, ApplyRotationTurnsClockwiseLikeShapely) {
    TgobArray sel;
    const Txyvalues ring{{10, 20}, {16, 20}, {16, 23}, {10, 23}, {10, 20}};
    Tgob* gob = sel.add(obPolygon, TpolyXyValues{ring});
    gob->updateBounds();
    lm->HighlightBox(view, sel);
    // The pointer a quarter turn clockwise from the rotate handle's bearing.
    const double b = lm->startAngle + M_PI / 2;
    lm->applyRotation(view, lm->selXc + 10 * std::sin(b), lm->selYc + 10 * std::cos(b));
    const std::vector<xyrec> expect = shapelyRotate(ring, -90);
    ASSERT_EQ(expect.size(), ring.size());
    ASSERT_EQ(gob->xy[0].size(), ring.size());
    for (size_t i = 0; i < ring.size(); ++i) {
        EXPECT_NEAR(gob->xy[0][i].x, expect[i].x, 1e-9) << i;
        EXPECT_NEAR(gob->xy[0][i].y, expect[i].y, 1e-9) << i;
    }
    EXPECT_NEAR(gob->x1, 11.5, 1e-9);
    EXPECT_NEAR(gob->x2, 14.5, 1e-9);
    EXPECT_NEAR(sel.y1, 18.5, 1e-9);
    EXPECT_NEAR(sel.y2, 24.5, 1e-9);
}

TEST_F(LiveManTest, PreviewsNeverReadPastTheHighlightCache) {
    live.fillWhite();
    view.fbm24 = &live;
    view.fbm = live.getBitmap();
    TgobArray sel;
    auto sq = [&](double x, double y) {
        sel.add(obPolygon, TpolyXyValues{{{x - 2, y - 2},
                                          {x + 2, y - 2},
                                          {x + 2, y + 2},
                                          {x - 2, y + 2},
                                          {x - 2, y - 2}}})
            ->updateBounds();
    };
    sq(-10, 0);
    TgobArray one;
    one.add(obPolygon, sel.getItem(0)->xy)->updateBounds();
    lm->HighlightObjects(view, one, 0x0000FF);
    ASSERT_EQ(lm->highlightCacheCount(), 1u);
    sq(10, 0);
    sq(0, 15);
    lm->HighlightBox(view, sel);
    live.fillWhite();
    canvas->brush().setColor(0x000000);
    // At the handle's own bearing the angle is 0: everything is drawn where it is, the objects
    // beyond the cache by their own type.
    const double b = lm->startAngle;
    lm->showRotated(view, lm->selXc + 10 * std::sin(b), lm->selYc + 10 * std::cos(b));
    EXPECT_NE(live.getBitmap()->pixel(at(10, 0).x, at(10, 0).y), 0xFFFFFFu);
    EXPECT_NE(live.getBitmap()->pixel(at(0, 15).x, at(0, 15).y), 0xFFFFFFu);

    live.fillWhite();
    lm->showDragged(*canvas, 0, 0);
    EXPECT_NE(live.getBitmap()->pixel(at(-10, 0).x, at(-10, 0).y), 0xFFFFFFu);
    EXPECT_EQ(live.getBitmap()->pixel(at(10, 0).x, at(10, 0).y), 0xFFFFFFu);
}

// Pictures compared with golden images: the shapes are aliased and must match exactly apart from
// the caption text, whose antialiased pixels may differ by 40 a channel on at most 1 % of the
// picture.
void expectGolden(const plat::gfx::Bitmap& bm, const std::string& name) {
    const int64_t d = goldenDifference(bm, name, 40);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 200 * 200 / 100);
}

// Captions drawn at the object's label point, right of it, with their boxes recorded.
struct TextCaptioner : plat::TObject {
    TliveMan* lm = nullptr;
    Tview* view = nullptr;
    void caption(plat::TObject*) {
        Tgob& gob = *lm->pendingGob;
        plat::gfx::Canvas& c = *view->canvas;
        int32_t x = 0;
        int32_t y = 0;
        view->screenXY(gob.x2, (gob.y1 + gob.y2) / 2, x, y);
        x += 4;
        const auto ext = c.textExtent(gob.caption());
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setColor(0x000000);
        c.textOut(x, y - ext.cy / 2, gob.caption());
        lm->pendingBox.inx = x;
        lm->pendingBox.iny = y;
        lm->pendingBox.box = {x, y - ext.cy / 2, x + ext.cx, y + ext.cy - ext.cy / 2};
        gob.transitoryHjustify = 0;
    }
};

TEST_F(LiveManTest, GoldenLiveLayerWithCaptionsAndBlueDots) {
    Tgob* a = square("Pond", -12, 12, 0xC08040);
    a->tipType = 1;
    a->tipx = 4;
    a->tipy = -3;
    square("Barn", -14, -12, 0x4080C0);
    square("Yard", 6, -2, 0x40C080);
    order = {{"Pond", 1}, {"Barn", 0}, {"Yard", 2}};
    TextCaptioner cap;
    cap.lm = lm.get();
    cap.view = &view;
    lm->onDrawLiveCaption = {&cap, &TextCaptioner::caption};
    lm->withBlueDots = true;
    lm->RedrawLive();
    expectGolden(*live.getBitmap(), "view_live_captions_golden.png");
}

TEST_F(LiveManTest, GoldenHighlightAndSelectionBox) {
    square("a", -10, -6, 0xC08040);
    square("b", 8, 4, 0x4080C0);
    lm->RedrawLive();
    lm->HighlightObjects(view, g, 0x00A0FF);
    lm->HighlightBox(view, g);
    expectGolden(*live.getBitmap(), "view_live_selection_golden.png");
}

} // namespace
} // namespace qv::test::TliveMan_test

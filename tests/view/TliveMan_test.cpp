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

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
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

} // namespace
} // namespace qv::test

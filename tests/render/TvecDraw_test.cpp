#include "bitmap/Tbm24.h"
#include "formats/TreadShp2.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "objects/r_wait2.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "render/TvecDraw.h"
#include "styles/StylesFixture.h"
#include "styles/TmicroStyle.h"
#include "styles/TpolyClip.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TvecDraw_test {
namespace {

// The renderer with a narrow stand-in for the style object's drawing: it records which object
// was drawn (by caption) and draws nothing itself.
class RecordingVecDraw : public TvecDraw {
public:
    std::vector<std::string> drawn;
    // The style pairs each drawn object was given, by caption; "none" for no pairs.
    std::map<std::string, std::string> pairsGiven;
    std::function<void()> afterDraw;

protected:
    bool styleDraw(Tview&, Tgob& gob, const Tpoints* pairs, int32_t) override {
        drawn.push_back(gob.caption());
        std::string text = pairs ? "" : "none";
        if (pairs)
            for (const TPoint& p : *pairs)
                text += std::to_string(p.x) + "=" + std::to_string(p.y) + ";";
        pairsGiven[gob.caption()] = text;
        if (afterDraw)
            afterDraw();
        return true;
    }
    void styleDrawRoadBase(Tview&, Tgob& gob, const Tpoints*) override {
        drawn.push_back("casing " + gob.caption());
    }
};

// The renderer drawing as it does, except that the id fill never takes the pixels of the ring
// the style has just drawn: it works them out from the view, as it does for any other ring.
class ViewPixelsVecDraw : public TvecDraw {
protected:
    bool styleDraw(Tview& view, Tgob& gob, const Tpoints* pairs, int32_t state) override {
        const bool done = TvecDraw::styleDraw(view, gob, pairs, state);
        ms->pc->forgetRing();
        return done;
    }
};

// A white 200 x 200 bitmap under a view of a quarter metre a pixel centred on the origin; the
// objects lie within 20 m of it. Each object's priority is kept in `priority` by caption and
// answered through onWantStyle.
class VecDrawTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        bm.setsize(200, 200);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, 200, 200};
        view.setppmm(4);
        view.setscale(1000);
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        view.fbm = bm.getBitmap();
        ms = std::make_unique<TmicroStyle>();
        vd.ms = ms.get();
        vd.onWantStyle = {this, &VecDrawTest::wantStyle};
    }
    void TearDown() override {
        ms.reset();
        canvas.reset();
        StylesFixture::TearDown();
    }

public:
    void wantStyle(plat::TObject* sender) {
        auto* r = dynamic_cast<TvecDraw*>(sender);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->pendingGob, nullptr);
        ++styleQueries;
        const auto it = priority.find(r->pendingGob->caption());
        if (it == priority.end())
            return;
        // One reused answer, as owners do.
        answer = {TPoint{20013, it->second}};
        r->pendingStyles = &answer;
    }

    Tgob* add(TgobArray& g, int32_t type, const std::string& name, double x, double y) {
        Tgob* gob = nullptr;
        if (type == obPoint || type == obText) {
            gob = g.add(type, Txyvalues{{x, y}});
        } else if (type == obLine) {
            gob = g.add(type, Txyvalues{{x - 2, y}, {x + 2, y + 1}});
        } else {
            gob = g.add(type, TpolyXyValues{{{x - 3, y - 3},
                                             {x + 3, y - 3},
                                             {x + 3, y + 3},
                                             {x - 3, y + 3},
                                             {x - 3, y - 3}}});
        }
        gob->fcaption = name;
        gob->updateBounds();
        return gob;
    }

protected:
    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    RecordingVecDraw vd;
    std::map<std::string, int32_t> priority;
    Tpoints answer;
    int32_t styleQueries = 0;
};

TEST_F(VecDrawTest, PrioritiesInOrderThenKindsWithinEach) {
    TgobArray g;
    // Collection order is deliberately against the drawing order.
    add(g, obPoint, "point 2", 1, 1);
    add(g, obPolygon, "polygon 5", 0, 0);
    add(g, obLine, "line 2", 0, 2);
    add(g, obText, "text 0", 2, 2);
    add(g, obPolygon, "polygon 2", 1, 0);
    add(g, obPoint, "point -1", 0, 0);
    add(g, obLine, "line no pairs", -1, -1);
    add(g, obPolygon, "far away", 500, 500);
    // A multiline is drawn by neither path.
    g.add(obMultiline, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}})->fcaption = "multi";
    priority = {{"point 2", 2},   {"polygon 5", 5}, {"line 2", 2},  {"text 0", 0},
                {"polygon 2", 2}, {"point -1", -1}, {"far away", 0}};
    vd.Draw(view, g);
    const std::vector<std::string> expected = {
        "casing line no pairs", "line no pairs", "text 0",  "polygon 2",
        "casing line 2",        "line 2",        "point 2", "polygon 5",
    };
    EXPECT_EQ(vd.drawn, expected);
    // Objects out of view are never asked about.
    EXPECT_EQ(styleQueries, 7);
}

// The priority of each object as its owner answers it, after an object with no answer too.
TEST_F(VecDrawTest, PriorityOfEachObjectIsAskedAfresh) {
    TgobArray g;
    Tgob* none = add(g, obPolygon, "no answer", 0, 0);
    Tgob* five = add(g, obPolygon, "five", 1, 0);
    Tgob* other = add(g, obPolygon, "also no answer", 2, 0);
    priority = {{"five", 5}};
    vd.pendingStyles = nullptr;
    EXPECT_EQ(vd.GetPriority(*none), 0);
    EXPECT_EQ(vd.GetPriority(*five), 5);
    EXPECT_EQ(vd.GetPriority(*other), 0) << "the last object's answer stood in";
    EXPECT_EQ(vd.GetPriority(*five), 5);
}

// The owner answers every object from one list that it fills again each time: each object is
// drawn with what was answered for it, whether its answer repeats an earlier one or not.
TEST_F(VecDrawTest, EachObjectIsDrawnWithItsOwnAnswerFromOneReusedList) {
    TgobArray g;
    add(g, obPolygon, "a", 0, 0);
    add(g, obPolygon, "b", 1, 0);
    add(g, obPolygon, "c", 2, 0);
    add(g, obPolygon, "d", 3, 0);
    add(g, obPolygon, "e", 4, 0);
    priority = {{"a", 0}, {"b", 0}, {"c", 3}, {"e", 0}};
    vd.Draw(view, g);
    const std::map<std::string, std::string> expected = {
        {"a", "20013=0;"}, {"b", "20013=0;"}, {"c", "20013=3;"}, {"d", "none"}, {"e", "20013=0;"}};
    EXPECT_EQ(vd.pairsGiven, expected);
    const std::vector<std::string> order = {"a", "b", "d", "e", "c"};
    EXPECT_EQ(vd.drawn, order);
}

// An object drawn while another is being drawn (from within its style's drawing) leaves the
// first one's style pairs as they were: the id pass that follows, which draws a point again with
// its pairs, still gets its own.
TEST_F(VecDrawTest, ADrawWithinADrawKeepsTheOuterObjectsPairs) {
    TgobArray g;
    Tgob* outer = add(g, obPoint, "p", 0, 0);
    Tgob* inner = add(g, obPoint, "q", 5, 5);
    priority = {{"p", 1}, {"q", 2}};
    Tbm24 ids;
    ids.setsize(200, 200);
    ids.fillWhite();
    vd.idbm = &ids;
    std::vector<std::string> seen;
    vd.afterDraw = [&] {
        seen.push_back(vd.drawn.back() + ":" + vd.pairsGiven[vd.drawn.back()]);
        if (vd.drawn.size() == 1)
            vd.doDraw(view, *inner);
    };
    vd.doDraw(view, *outer);
    vd.doDraw(view, *outer);
    // Each object's style drawing, then its id drawing with the same pairs.
    const std::vector<std::string> expected = {"p:20013=1;", "q:20013=2;", "q:20013=2;",
                                               "p:20013=1;", "p:20013=1;", "p:20013=1;"};
    EXPECT_EQ(seen, expected);
}

TEST_F(VecDrawTest, GroupSetLimitsTheDrawnObjectsButNotTheCasings) {
    TgobArray g;
    add(g, obLine, "a", 0, 0)->groupId = 3;
    add(g, obLine, "b", 0, 1)->groupId = 200;
    TgroupSet groups;
    groups.set(200);
    vd.Draw(view, g, groups);
    EXPECT_EQ(vd.drawn, (std::vector<std::string>{"casing a", "casing b", "b"}));
}

TEST_F(VecDrawTest, EverySelectedObjectStaysOnTopOfLaterGroups) {
    TgobArray g;
    add(g, obPolygon, "sel 1", 0, 0)->state = 4;
    add(g, obPolygon, "plain", 1, 1);
    add(g, obPoint, "sel 2", 2, 2)->state = 4;
    add(g, obPolygon, "upper", 0, 0);
    priority = {{"upper", 3}};
    vd.Draw(view, g);
    // Both are kept, in collection order, after the points of their group and again after
    // those of the later group.
    EXPECT_EQ(vd.drawn,
              (std::vector<std::string>{"plain", "sel 1", "sel 2", "upper", "sel 1", "sel 2"}));
}

TEST_F(VecDrawTest, LiveLayerLeavesOutEditedAndExcludedObjects) {
    TgobArray g;
    add(g, obPolygon, "edited", 0, 0)->state = 1;
    add(g, obPolygon, "excluded", 0, 0)->state = 128;
    add(g, obLine, "edited line", 0, 0)->state = 1;
    add(g, obPolygon, "kept", 0, 0);
    vd.isLiveLayer = true;
    vd.Draw(view, g);
    EXPECT_EQ(vd.drawn, (std::vector<std::string>{"kept"}));
    vd.drawn.clear();
    vd.isLiveLayer = false;
    vd.Draw(view, g);
    EXPECT_EQ(vd.drawn.size(), 5u);
}

// Escape held down, seen through the application's asynchronous key table, stops the drawing
// between objects; a new draw starts afresh once it is released.
TEST_F(VecDrawTest, EscapeStopsBetweenObjects) {
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    TgobArray g;
    for (int i = 0; i < 6; ++i)
        add(g, obPolygon, "p" + std::to_string(i), i, 0);
    vd.afterDraw = [&] {
        if (vd.drawn.size() == 2)
            hb.keyDown(plat::ui::VK_ESCAPE);
    };
    vd.wantLabels = true;
    vd.Draw(view, g);
    EXPECT_EQ(vd.drawn, (std::vector<std::string>{"p0", "p1"}));
    hb.keyUp(plat::ui::VK_ESCAPE);
    (void)app.getAsyncKeyState(plat::ui::VK_ESCAPE);
    vd.drawn.clear();
    vd.afterDraw = nullptr;
    vd.Draw(view, g);
    EXPECT_EQ(vd.drawn.size(), 6u);
}

TEST_F(VecDrawTest, EachObjectCostsOneEscapeCheckWhateverThePrioritiesAndKinds) {
    // Polygons only, each of its own priority, labelled too: a pass that walked every object
    // (or a label pass over lines and points that are not there) would ask for Esc once per
    // object and pass, 120 x 120 times here.
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    int64_t polls = 0;
    hb.onPoll = [&polls] { ++polls; };
    TgobArray g;
    constexpr int kObjects = 120;
    for (int i = 0; i < kObjects; ++i) {
        const std::string name = "p" + std::to_string(i);
        add(g, obPolygon, name, i % 10, i / 10);
        priority[name] = kObjects - i;
    }
    vd.wantLabels = true;
    vd.Draw(view, g);
    ASSERT_EQ(vd.drawn.size(), static_cast<std::size_t>(kObjects));
    EXPECT_EQ(vd.drawn.front(), "p119");
    EXPECT_EQ(vd.drawn.back(), "p0");
    EXPECT_LE(polls, 4 * kObjects);
}

TEST_F(VecDrawTest, ADrawingStepShowsTheWaitWindowOnceItsObjectsHaveTakenASecond) {
    plat::VirtualClock clock(1000);
    plat::setClock(&clock);
    struct Waiter : r_wait2::Twaiter {
        std::vector<std::string> calls;
        void wait(const std::string& caption, const std::string&) override {
            calls.push_back(caption);
        }
        void wait(int32_t) override {}
        void wait(const std::string&, int32_t) override {}
        void waitHide() override { calls.push_back("hide"); }
        void waitFree() override {}
    } waiter;
    r_wait2::install(&waiter);
    TgobArray g;
    for (int i = 0; i < 8; ++i)
        add(g, obPolygon, "p" + std::to_string(i), 0, 0);
    std::size_t drawnWhenShown = 0;
    vd.afterDraw = [&] {
        clock.advance(300);
        if (!waiter.calls.empty() && drawnWhenShown == 0)
            drawnWhenShown = vd.drawn.size();
    };
    {
        const r_wait2::TlongStep step("Drawing the map");
        vd.Draw(view, g);
    }
    r_wait2::install(nullptr);
    plat::setClock(nullptr);
    // Shown as the fifth object starts, 1200 ms in, and hidden when the step ends.
    EXPECT_EQ(drawnWhenShown, 5u);
    EXPECT_EQ(waiter.calls, (std::vector<std::string>{"Drawing the map", "hide"}));
}

TEST_F(VecDrawTest, PartialUpdatesAtMostEveryHalfSecond) {
    plat::VirtualClock clock(1000);
    plat::setClock(&clock);
    std::vector<uint32_t> shown;
    struct Shown {
        std::vector<uint32_t>* at;
        void hook(plat::TObject*) { at->push_back(plat::tickCount()); }
    } sink{&shown};
    os->onPartialDraw = {&sink, &Shown::hook};
    os->drawCnt = plat::tickCount();
    TgobArray g;
    for (int i = 0; i < 12; ++i)
        add(g, obPolygon, "p" + std::to_string(i), 0, 0);
    vd.afterDraw = [&] { clock.advance(200); };
    vd.Draw(view, g);
    plat::setClock(nullptr);
    os->onPartialDraw = nullptr;
    // 12 objects of 200 ms each: shown after 600, 1200, 1800 and 2400 ms, never sooner.
    EXPECT_EQ(shown, (std::vector<uint32_t>{1600, 2200, 2800, 3400}));
}

TEST_F(VecDrawTest, IdBitmapHoldsTheIndexColour) {
    EXPECT_EQ(TvecDraw::idColour(70000), 112 + 256 * 17 + 65536 * 1);
    EXPECT_EQ(TvecDraw::idColour(0xFFFFFE), 0xFFFFFE);
    // White means no object: an index that reaches it gets no colour of its own.
    EXPECT_EQ(TvecDraw::idColour(0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(TvecDraw::idColour(-1), 0xFFFFFF);

    Tbm24 ids;
    ids.setsize(200, 200);
    ids.fillWhite();
    vd.idbm = &ids;
    TgobArray g;
    Tgob* poly = add(g, obPolygon, "polygon", 0, 0);
    Tgob* line = add(g, obLine, "line", 10, 10);
    vd.idIndex = 70000;
    vd.doDraw(view, *poly);
    vd.idIndex = 513;
    vd.doDraw(view, *line);
    int32_t x = 0;
    int32_t y = 0;
    view.screenXY(0, 0, x, y);
    const TColor at = ids.getBitmap()->pixel(x, y);
    EXPECT_EQ(at & 0xFF, 112);
    EXPECT_EQ((at >> 8) & 0xFF, 17);
    EXPECT_EQ((at >> 16) & 0xFF, 1);
    view.screenXY(10, 10.25, x, y);
    EXPECT_EQ(ids.getBitmap()->pixel(x, y), 513);
    // Outside both: white.
    EXPECT_EQ(ids.getBitmap()->pixel(2, 2), 0xFFFFFF);
}

// The id fill of a polygon whose lone ring the style drew wholly inside the view takes that
// ring's pixels from the style's drawing. Its ids, and the picture, must be those the view's own
// pixels give, also where vertices lie on half pixels (rounded half to even) and half a pixel
// inside or outside an edge of the view.
TEST_F(VecDrawTest, AnIdFillFromTheDrawnRingEqualsOneFromTheViewsPixels) {
    using Ring = std::vector<std::array<double, 2>>;
    struct Case {
        const char* name;
        // Rings in pixels of the view.
        std::vector<Ring> rings;
        // The pixels of the drawn ring are offered.
        bool offered;
    };
    const Ring cell{{40.5, 30.5}, {43.5, 30.25}, {45.5, 31.5},  {46.5, 33.5},
                    {45.5, 35.5}, {43.5, 36.5},  {41.5, 36.75}, {39.5, 35.5},
                    {38.5, 33.5}, {39.5, 31.5},  {40.5, 30.5}};
    const Case cases[] = {
        {.name = "a cell on half pixels", .rings = {cell}, .offered = true},
        {.name = "an open ring",
         .rings = {{{60, 60}, {70.5, 61}, {66, 75.5}, {58.5, 70}}},
         .offered = true},
        {.name = "vertices on the pixel of the one before",
         .rings = {{{80, 80}, {80.2, 80.1}, {90, 80}, {90.4, 80}, {85, 90}, {80, 80}}},
         .offered = true},
        {.name = "a ring within one pixel",
         .rings = {{{20, 20}, {20.3, 20}, {20, 20.2}, {20, 20}}},
         .offered = true},
        {.name = "half a pixel inside the left and top edges",
         .rings = {{{0.5, 0.5}, {6, 0.5}, {6, 7.5}, {0.5, 7.5}, {0.5, 0.5}}},
         .offered = true},
        {.name = "half a pixel outside the left edge",
         .rings = {{{-0.5, 10}, {6, 10}, {6, 17}, {-0.5, 17}, {-0.5, 10}}},
         .offered = false},
        {.name = "rounding onto the right and bottom edges",
         .rings = {{{190, 190}, {199.5, 190}, {199.5, 199.5}, {190, 199.5}, {190, 190}}},
         .offered = false},
        {.name = "half a pixel short of the right and bottom edges",
         .rings = {{{190, 190}, {198.5, 190}, {198.5, 198.5}, {190, 198.5}, {190, 190}}},
         .offered = true},
        {.name = "crossing the top edge",
         .rings = {{{100, -5}, {110, -5}, {110, 6}, {100, 6}, {100, -5}}},
         .offered = false},
        {.name = "a ring with a hole",
         .rings = {cell, {{41.5, 32.5}, {43.5, 32.5}, {43.5, 34.5}, {41.5, 34.5}, {41.5, 32.5}}},
         .offered = false},
    };
    TvecDraw taking;
    ViewPixelsVecDraw working;
    Tbm24 takenIds;
    Tbm24 workedIds;
    Tbm24 workedPicture;
    for (Tbm24* b : {&takenIds, &workedIds, &workedPicture}) {
        b->setsize(200, 200);
        b->fillWhite();
    }
    plat::gfx::Canvas workedCanvas(workedPicture.getBMdc());
    taking.ms = ms.get();
    taking.idbm = &takenIds;
    working.ms = ms.get();
    working.idbm = &workedIds;
    TgobArray g;
    int32_t index = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpolyXyValues xy;
        for (const Ring& ring : c.rings) {
            Txyvalues world;
            for (const auto& p : ring) {
                double x = 0;
                double y = 0;
                view.worldXY(x, y, p[0], p[1]);
                world.push_back({x, y});
            }
            xy.push_back(world);
        }
        Tgob* gob = g.add(obPolygon, xy);
        gob->updateBounds();
        taking.idIndex = index;
        taking.doDraw(view, *gob);
        const std::span<const TPoint> offered = ms->pc->ringPixels(view, gob->xy[0]);
        EXPECT_EQ(!offered.empty(), c.offered);
        // Each offered pixel is the one the view gives its vertex.
        for (std::size_t i = 0; i < offered.size(); ++i) {
            TPoint p;
            view.screenXY(gob->xy[0][i].x, gob->xy[0][i].y, p.x, p.y);
            EXPECT_EQ(offered[i], p) << "vertex " << i;
        }
        view.fbm24 = &workedPicture;
        view.fbm = workedPicture.getBitmap();
        view.canvas = &workedCanvas;
        working.idIndex = index;
        working.doDraw(view, *gob);
        view.fbm24 = &bm;
        view.fbm = bm.getBitmap();
        view.canvas = canvas.get();
        ++index;
    }
    int32_t painted = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const TColor id = takenIds.getBitmap()->pixel(x, y);
            ASSERT_EQ(id, workedIds.getBitmap()->pixel(x, y)) << x << "," << y;
            ASSERT_EQ(bm.getBitmap()->pixel(x, y), workedPicture.getBitmap()->pixel(x, y))
                << x << "," << y;
            painted += id != 0xFFFFFF ? 1 : 0;
        }
    // Every case but the ring within one pixel paints ids.
    EXPECT_GT(painted, 300);
}

TEST_F(VecDrawTest, CaptionVetoAndCircleMarker) {
    TgobArray g;
    add(g, obPoint, "spot", 0, 0);
    std::string caption = "Harbour";
    bool veto = false;
    struct Captions {
        std::string* caption;
        bool* veto;
        void hook(plat::TObject* sender) {
            auto* r = dynamic_cast<TvecDraw*>(sender);
            if (!r->pendingGob) {
                if (*veto)
                    r->pendingScale = 0;
                return;
            }
            r->pendingCaptions.add(*caption);
        }
    } captions{&caption, &veto};
    vd.onWantCaption = {&captions, &Captions::hook};
    vd.wantLabels = true;
    vd.onlyShowLabels = true;
    auto drawn = [&] {
        bm.fillWhite();
        vd.Draw(view, g);
        std::vector<TColor> px;
        for (int32_t yy = 0; yy < 200; ++yy)
            for (int32_t xx = 0; xx < 200; ++xx)
                px.push_back(bm.getBitmap()->pixel(xx, yy));
        return px;
    };
    const std::vector<TColor> white(200 * 200, 0xFFFFFF);
    EXPECT_NE(drawn(), white);
    veto = true;
    EXPECT_EQ(drawn(), white);
    veto = false;

    // Six digits after the marker show the first five.
    caption = "[circle]123456";
    const std::vector<TColor> six = drawn();
    bm.fillWhite();
    TRect box;
    ASSERT_TRUE(ms->DrawCircleLabel(view, *g.getItem(0), box, false, 10.0 / 4, "12345"));
    std::vector<TColor> five;
    for (int32_t yy = 0; yy < 200; ++yy)
        for (int32_t xx = 0; xx < 200; ++xx)
            five.push_back(bm.getBitmap()->pixel(xx, yy));
    EXPECT_NE(six, white);
    EXPECT_EQ(six, five);
}

TEST_F(VecDrawTest, TheCaptionHandlersLabelStyleReplacesTheObjects) {
    TgobArray g;
    add(g, obPoint, "spot", 0, 0);
    // Label codes of a circle panel (type 4), handed over with the caption.
    struct Captions {
        Tpoints codes{TPoint{1301, 4}};
        void hook(plat::TObject* sender) {
            auto* r = dynamic_cast<TvecDraw*>(sender);
            if (!r->pendingGob)
                return;
            r->pendingCaptions.add("Harbour");
            r->pendingStyles = &codes;
        }
    } captions;
    vd.onWantCaption = {&captions, &Captions::hook};
    vd.wantLabels = true;
    vd.onlyShowLabels = true;
    auto pixels = [&] {
        std::vector<TColor> px;
        for (int32_t yy = 0; yy < 200; ++yy)
            for (int32_t xx = 0; xx < 200; ++xx)
                px.push_back(bm.getBitmap()->pixel(xx, yy));
        return px;
    };
    vd.Draw(view, g);
    const std::vector<TColor> drawn = pixels();
    bm.fillWhite();
    TRect box;
    ASSERT_TRUE(ms->DrawCircleLabel(view, *g.getItem(0), box, false, 2.5, "Harbour"));
    EXPECT_NE(drawn, std::vector<TColor>(200 * 200, 0xFFFFFF));
    EXPECT_EQ(drawn, pixels());
}

TEST_F(VecDrawTest, ReaderPathReadsOnlyWhatItMust) {
    TgobArray source;
    add(source, obPolygon, "polygon", 0, 0);
    add(source, obPoint, "point", 1, 1);
    add(source, obLine, "line", 2, 2);
    add(source, obPoint, "far", 900, 900);
    const std::string file = path("layer.dra");
    TwriteDra w;
    ASSERT_TRUE(w.write(source, file));

    // Without onWantStyle nothing is read while preparing: the polygon pass finds nothing read,
    // the casing pass reads every visible object, so the line and point are drawn.
    {
        TreadDra2 r;
        ASSERT_TRUE(r.Open(file));
        vd.onWantStyle = nullptr;
        vd.Draw(view, r);
        EXPECT_EQ(vd.drawn, (std::vector<std::string>{"casing line", "line", "point"}));
        EXPECT_NE(r.g->slot(0), nullptr);
        EXPECT_EQ(r.g->slot(3), nullptr);
    }
    // With it every visible object is read and asked about first.
    {
        TreadDra2 r;
        ASSERT_TRUE(r.Open(file));
        vd.drawn.clear();
        vd.onWantStyle = {static_cast<VecDrawTest*>(this), &VecDrawTest::wantStyle};
        priority = {{"polygon", 4}};
        vd.Draw(view, r);
        EXPECT_EQ(vd.drawn, (std::vector<std::string>{"casing line", "line", "point", "polygon"}));
        EXPECT_EQ(r.g->slot(3), nullptr);
    }
}

TEST_F(VecDrawTest, LargeFilesFreeOnlyUnchangedUnheldObjectsThatLeftTheView) {
    TgobArray source;
    for (int i = 0; i < 5; ++i)
        add(source, obPoint, "p" + std::to_string(i), 100.0 * i, 0);
    const std::string file = path("large.dra");
    TwriteDra w;
    ASSERT_TRUE(w.write(source, file));
    TreadDra2 r;
    ASSERT_TRUE(r.Open(file));
    r.flargefile = true;
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(r.getOb(i), nullptr);
    // Now only p0 is in view. p1 is selected, p2 is in the collection's hit list and p3 is
    // held by an editor: they stay; p4 goes.
    r.getOb(1)->state = 4;
    r.g->hits().item(r.g->hits().add()).index = 2;
    Tgob* editing = r.getOb(3);
    struct Holder {
        Tgob* held;
        bool isHeld(Tgob& gob) { return &gob == held; }
    } holder{editing};
    vd.onIsHeld = {&holder, &Holder::isHeld};
    vd.Draw(view, r);
    EXPECT_NE(r.g->slot(0), nullptr);
    EXPECT_NE(r.g->slot(1), nullptr);
    EXPECT_NE(r.g->slot(2), nullptr);
    EXPECT_NE(r.g->slot(3), nullptr);
    EXPECT_EQ(r.g->slot(4), nullptr);
    // It is read again when asked for.
    ASSERT_NE(r.getOb(4), nullptr);
    EXPECT_EQ(r.getOb(4)->caption(), "p4");
    // A changed collection frees nothing: what changed must still be written back.
    r.g->setChanged(true);
    holder.held = nullptr;
    vd.Draw(view, r);
    EXPECT_NE(r.g->slot(3), nullptr);
    EXPECT_NE(r.g->slot(4), nullptr);
}

TEST_F(VecDrawTest, DrawnLineWorkIsCollected) {
    TgobArray g;
    Tgob* holed = g.add(obPolygon, TpolyXyValues{{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}},
                                                 {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}});
    holed->fcaption = "holed";
    holed->updateBounds();
    add(g, obLine, "line", 0, 0);
    add(g, obPoint, "point", 0, 0);
    TgobArray lines;
    vd.allLines = &lines;
    vd.Draw(view, g);
    // Each ring of the polygon and the line, as line objects.
    ASSERT_EQ(lines.getcount(), 3);
    EXPECT_EQ(lines.getItem(0)->xy[0], holed->xy[0]);
    EXPECT_EQ(lines.getItem(1)->xy[0], holed->xy[1]);
    EXPECT_EQ(lines.getItem(2)->obType(), obLine);
    vd.wantallLines = false;
    vd.Draw(view, g);
    EXPECT_EQ(lines.getcount(), 3);
}

TEST_F(VecDrawTest, ShapefilePassesDrawThenLabelWhatIsInView) {
    TreadShp2 r;
    add(*r.fg, obPolygon, "near", 0, 0);
    add(*r.fg, obPoint, "far", 900, 900);
    add(*r.fg, obLine, "line", 1, 1);
    add(*r.fg, obText, "text", 2, 2);
    std::vector<std::string> asked;
    struct Captions {
        std::vector<std::string>* asked;
        void hook(plat::TObject* sender) {
            auto* v = dynamic_cast<TvecDraw*>(sender);
            if (v->pendingGob)
                asked->push_back(v->pendingGob->caption());
        }
    } captions{&asked};
    vd.onWantCaption = {&captions, &Captions::hook};
    vd.Draw(view, r, 0);
    EXPECT_EQ(vd.drawn, (std::vector<std::string>{"near", "line", "text"}));
    EXPECT_TRUE(asked.empty());
    vd.drawn.clear();
    vd.Draw(view, r, 1);
    vd.Draw(view, r, 2);
    EXPECT_TRUE(vd.drawn.empty());
    // Texts are never labelled.
    EXPECT_EQ(asked, (std::vector<std::string>{"near", "line"}));
}

TEST_F(VecDrawTest, PreviewOfNothingOrOnePointDrawsNothing) {
    const std::vector<TColor> white(200 * 200, 0xFFFFFF);
    auto pixels = [&] {
        std::vector<TColor> px;
        for (int32_t yy = 0; yy < 200; ++yy)
            for (int32_t xx = 0; xx < 200; ++xx)
                px.push_back(bm.getBitmap()->pixel(xx, yy));
        return px;
    };
    canvas->pen().setColor(0);
    canvas->brush().setColor(0xFF);
    TgobArray g;
    r_vecDraw::Preview(*canvas, {0, 0, 200, 200}, g);
    EXPECT_EQ(pixels(), white);
    add(g, obPoint, "one", 5, 5);
    r_vecDraw::Preview(*canvas, {0, 0, 200, 200}, g);
    EXPECT_EQ(pixels(), white);
    // Two points span the picture with a 5 % margin: the first near the bottom left corner.
    add(g, obPoint, "two", 15, 10);
    add(g, obText, "text", 5, 10);
    r_vecDraw::Preview(*canvas, {0, 0, 200, 200}, g);
    EXPECT_EQ(bm.getBitmap()->pixel(5, 147), 0);
    EXPECT_EQ(bm.getBitmap()->pixel(195, 52), 0);
    EXPECT_EQ(bm.getBitmap()->pixel(100, 100), 0xFFFFFF);
}

} // namespace
} // namespace qv::test::TvecDraw_test

#include "DrawManFixture.h"

#include "bitmap/Tbm24.h"
#include "formats/r_vectors.h"
#include "foundation/Tview.h"
#include "objects/r_DraFile.h"
#include "render/TbandDraw.h"
#include "support/PixelDifferences.h"
#include "support/TimeRatio.h"
#include "view/TgobMem.h"
#include "view/TliveMan.h"
#include "view/TnavOps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

namespace qv::test::TdrawMan_pan_test {
namespace {

// Style codes of an object's own style.
constexpr int32_t kFillType = 601;
constexpr int32_t kFillOpacity = 602;
constexpr int32_t kFillColour = 603;
constexpr int32_t kEdgeWidth = 610;
constexpr int32_t kEdgeColour = 611;
constexpr int32_t kHatchColour = 2007;
constexpr int32_t kHatchSpacing = 2005;
constexpr int32_t kLineWidth = 10001;
constexpr int32_t kLineColour = 10007;
constexpr int32_t kSymbolType = 8001;
constexpr int32_t kSymbolSize = 8002;
constexpr int32_t kSymbolColour = 8005;

TColor rgb(int32_t r, int32_t g, int32_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

Txyvalues ring(double cx, double cy, double h) {
    return {
        {cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}};
}

// The map page with one drawing layer, its view 203 x 101 pixels at half a metre a pixel: the
// arrow keys move it by 40 and 20 pixels, a fifth of the view rounded to even pixels, and with
// an odd size the centre sits on a half pixel, so that many vertices fall on half pixels, where
// rounding to even decides. The pan tool is chosen, as when the map page starts.
class Pan : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        dm->onRedraw = {layers.get(), &Tlayers::doDraw};
        panel->setBounds(0, 0, 203, 101);
        app->processMessages();
        panel->view->setmp(0.5);
        pick->setTool(1);
        app->processMessages();
    }
    // Saves the objects as a drawing and adds it as the layer list's only layer.
    void addLayer(TgobArray& g) {
        for (int32_t i = 0; i < g.count(); ++i)
            g.getItem(i)->updateBounds();
        const std::string file = home->path() + "/pan" + std::to_string(++files) + ".dra";
        ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
        ASSERT_GE(layers->add(file), 0);
    }
    int32_t files = 0;
    TtoolMan& tm() { return *dm->toolMan; }
    void redraw() {
        hb->advance(250);
        tm().Redraw();
    }
    void key(uint16_t vk) {
        hb->advance(250);
        panel->setFocus();
        hb->mouseMove(100, 50);
        app->processMessages();
        // A redraw that waited for the end of the interval may have run just now: the key comes
        // after the interval it started.
        hb->advance(250);
        const int32_t before = tm().redrawsRun;
        hb->keyUp(vk);
        app->processMessages();
        ASSERT_EQ(tm().redrawsRun, before + 1) << "the key did not redraw the map";
    }
    // A drag of the pan tool by (dx, dy) screen pixels from the middle of the view.
    void drag(int32_t dx, int32_t dy) {
        hb->advance(250);
        const TPoint from = panel->clientToScreen(TPoint{100, 50});
        hb->mouseMove(from.x, from.y);
        app->processMessages();
        hb->advance(250);
        const int32_t before = tm().redrawsRun;
        hb->mouseDown(plat::ui::PointerButton::Left);
        app->processMessages();
        hb->mouseMove(from.x + dx / 2, from.y + dy / 2);
        app->processMessages();
        hb->mouseMove(from.x + dx, from.y + dy);
        app->processMessages();
        hb->mouseUp(plat::ui::PointerButton::Left);
        app->processMessages();
        ASSERT_EQ(tm().redrawsRun, before + 1) << "the drag did not redraw the map";
    }
    [[nodiscard]] std::vector<uint8_t> base() { return pixels(*tm().basebm); }
    [[nodiscard]] static std::vector<uint8_t> pixels(Tbm24& b) {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < b.height(); ++y)
            out.insert(out.end(), b.rowPt(y), b.rowPt(y) + static_cast<std::size_t>(b.width()) * 3);
        return out;
    }
    [[nodiscard]] std::set<TColor> colours() {
        std::set<TColor> out;
        Tbm24& b = *tm().basebm;
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x) {
                TColor c = 0;
                b.getPixel(x, y, c);
                out.insert(c);
            }
        return out;
    }
};

// Gives the object a style of its own: an entry of the style set under a new style number.
void styled(Tgob* gob, Tpoints codes) {
    static int32_t number = 1000;
    TmicroLibrary& lib = *r_microStyle::sysMs->microLibrary;
    TmicroLibraryItem* e = lib.getItem(lib.add(gob->obType()));
    e->UserStyleNum = ++number;
    e->codes = std::move(codes);
    gob->styleNumber = number;
}

// A drawing larger than the view whichever way it pans: fills, outlines, lines and points that
// overlap each other and cross the view's edges and the strip's.
struct Layer {
    const char* name;
    std::function<void(TgobArray&)> make;
};

void polygons(TgobArray& g) {
    // Translucent fills overlap: an object drawn twice, or half, would show.
    for (int32_t i = 0; i < 14; ++i)
        for (int32_t k = 0; k < 9; ++k) {
            Tgob* p = g.add(obPolygon, ring(870 + i * 19.25, 1930 + k * 16.75, 7.25 + (i + k) % 4));
            styled(p, {{kFillOpacity, 40 + 10 * ((i + k) % 5)},
                       {kFillColour, rgb(40 * (i % 6), 200 - 20 * (k % 9), 90)},
                       {kEdgeWidth, 25 + 25 * (k % 3)},
                       {kEdgeColour, rgb(0, 0, 120 + 10 * (i % 10))}});
        }
    // One that covers more than the view, its edges far outside.
    styled(g.add(obPolygon,
                 Txyvalues{{700, 1800}, {1300, 1825}, {1250, 2210}, {690, 2190}, {700, 1800}}),
           {{kFillOpacity, 30}, {kFillColour, rgb(250, 200, 0)}});
}

void lines(TgobArray& g) {
    // Long lines across the whole view, thin and wide, and short ones near the strips' edges.
    for (int32_t i = 0; i < 12; ++i) {
        Tgob* l = g.add(obLine, Txyvalues{{600.25 + 37 * i, 1850}, {1400.0 - 23 * i, 2150.75}});
        styled(l, {{kLineWidth, 10 + 60 * (i % 4)}, {kLineColour, rgb(20 * i, 0, 200)}});
    }
    for (int32_t i = 0; i < 40; ++i) {
        const double x = 880 + 6.5 * i;
        Tgob* l = g.add(obLine,
                        Txyvalues{{x, 1960.0 + i % 7}, {x + 3.25, 2030.0 - i % 5}, {x + 9, 2001}});
        styled(l, {{kLineWidth, 40 * (i % 3)}, {kLineColour, rgb(0, 150, 10 * (i % 20))}});
    }
}

void points(TgobArray& g) {
    for (int32_t i = 0; i < 30; ++i)
        for (int32_t k = 0; k < 6; ++k)
            styled(g.add(obPoint, Txyvalues{{880 + 8.25 * i, 1950 + 17.5 * k}}),
                   {{kSymbolType, 1 + (i + k) % 3},
                    {kSymbolSize, 150 + 100 * (i % 4)},
                    {kSymbolColour, rgb(200, 10 * k, 0)}});
}

// Point symbols of several sizes on a grid finer than the view wherever it pans to: some lie just
// inside and some just outside each of its edges, their symbols reaching across it.
void edgePoints(TgobArray& g) {
    for (int32_t i = 0; i < 44; ++i)
        for (int32_t k = 0; k < 26; ++k)
            styled(g.add(obPoint, Txyvalues{{880.25 + 5.75 * i, 1935.5 + 4.75 * k}}),
                   {{kSymbolType, 1 + (i + 2 * k) % 3},
                    {kSymbolSize, 200 + 150 * ((i + k) % 3)},
                    {kSymbolColour, rgb(10 * (i % 20), 180, 20 * (k % 10))}});
}

// A pan of the arrow keys moves the map drawn before and draws only the strip it uncovers; the
// map comes out byte for byte as a full redraw of the same view draws it, through pans one after
// another in every direction.
TEST_F(Pan, StripPanMatchesAFullRedraw) {
    const Layer cases[] = {
        {"translucent outlined polygons", polygons},
        {"thin and wide lines", lines},
        {"point symbols", points},
        {"point symbols across every edge", edgePoints},
        {"everything at once",
         [](TgobArray& g) {
             polygons(g);
             lines(g);
             points(g);
         }},
    };
    for (const Layer& c : cases) {
        SCOPED_TRACE(c.name);
        layers->clear();
        TgobArray g;
        c.make(g);
        addLayer(g);
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        redraw();
        // The layer drew: it is not an empty map that trivially matches.
        ASSERT_GT(colours().size(), 1U);
        const uint16_t keys[] = {plat::ui::VK_LEFT,  plat::ui::VK_LEFT, plat::ui::VK_UP,
                                 plat::ui::VK_RIGHT, plat::ui::VK_DOWN, plat::ui::VK_DOWN,
                                 plat::ui::VK_LEFT};
        for (const uint16_t k : keys) {
            SCOPED_TRACE(k);
            const int32_t strips = tm().stripPans;
            const double x = panel->view->centrex;
            const double y = panel->view->centrey;
            key(k);
            // Even pixels: a fifth of 203 and of 101 rounded.
            const double moved =
                std::fabs(panel->view->centrex - x) + std::fabs(panel->view->centrey - y);
            EXPECT_EQ(moved,
                      k == plat::ui::VK_LEFT || k == plat::ui::VK_RIGHT ? 40 * 0.5 : 20 * 0.5);
            EXPECT_EQ(tm().stripPans, strips + 1);
            const std::vector<uint8_t> panned = base();
            redraw();
            EXPECT_EQ(tm().stripPans, strips + 1);
            const std::vector<uint8_t> full = base();
            ASSERT_EQ(panned, full) << qv::test::pixelDifferences(panned, full, 203);
        }
    }
}

// A GeoPackage table is read straight from its file for each view; a pan keeps what the view
// before read and reads only the rows of the part it uncovers. Through pans by keys and drags
// along both axes, the map comes out as a full redraw of a fresh read of the same view draws it:
// the same objects, drawn in the same order where they overlap.
TEST_F(Pan, AGeoPackageLayerPansAsAFreshReadOfTheViewDraws) {
    TgobArray g;
    polygons(g);
    lines(g);
    edgePoints(g);
    for (int32_t i = 0; i < g.count(); ++i)
        g.getItem(i)->updateBounds();
    const std::string file = home->path() + "/pan.gpkg";
    ASSERT_TRUE(r_formats::writeGpkg(g, 27700, file, false));
    auto addTables = [&] {
        layers->clear();
        for (const char* table : {"Polygon_1", "Line_1", "Point_1"})
            ASSERT_GE(layers->add(file + "[" + table + "]"), 0) << table;
    };
    addTables();
    panel->view->centrex = 1000;
    panel->view->centrey = 2000;
    redraw();
    ASSERT_GT(colours().size(), 2U);
    struct Shown {
        double x, y;
        std::vector<uint8_t> picture;
    };
    std::vector<Shown> panned;
    const uint16_t keys[] = {plat::ui::VK_LEFT,  plat::ui::VK_LEFT, plat::ui::VK_UP,
                             plat::ui::VK_RIGHT, plat::ui::VK_DOWN, plat::ui::VK_DOWN};
    for (const uint16_t k : keys) {
        const int32_t strips = tm().stripPans;
        key(k);
        EXPECT_EQ(tm().stripPans, strips + 1);
        panned.push_back({panel->view->centrex, panel->view->centrey, base()});
    }
    for (const TPoint d : {TPoint{37, -23}, TPoint{-61, 41}, TPoint{12, 30}}) {
        const int32_t strips = tm().stripPans;
        drag(d.x, d.y);
        EXPECT_EQ(tm().stripPans, strips + 1);
        panned.push_back({panel->view->centrex, panel->view->centrey, base()});
    }
    for (size_t i = 0; i < panned.size(); ++i) {
        SCOPED_TRACE(i);
        addTables();
        panel->view->centrex = panned[i].x;
        panel->view->centrey = panned[i].y;
        redraw();
        const std::vector<uint8_t> full = base();
        ASSERT_EQ(panned[i].picture, full)
            << qv::test::pixelDifferences(panned[i].picture, full, 203);
    }
}

// What the live layer shows and records after a redraw: its picture over the base, the ids a
// tool reads the object under the pointer from, and the visible objects with their caption
// records.
struct LiveShown {
    std::vector<uint8_t> picture;
    std::vector<uint8_t> ids;
    std::vector<Tgob*> visible;
    std::vector<std::string> captions;
    // The overlap counts over the view, when they are shown.
    std::vector<int32_t> overlaps;
};

std::string captionOf(const captionBoxRec& r) {
    std::string out = std::to_string(r.inx) + "," + std::to_string(r.iny) + " " +
                      std::to_string(r.box.left) + "," + std::to_string(r.box.top) + "," +
                      std::to_string(r.box.right) + "," + std::to_string(r.box.bottom) +
                      (r.empty ? " empty" : " label") + (r.gob ? " of an object" : "");
    return out;
}

class LivePan : public Pan {
protected:
    LiveShown shown() {
        TliveMan& lm = *tm().liveMan;
        LiveShown s{pixels(*tm().liveBm), pixels(lm.idbm()), lm.visible(), {}, {}};
        for (int32_t i = 0; i < lm.captionCount(); ++i)
            s.captions.push_back(captionOf(lm.captionBox(i)));
        if (tm().showOverlaps) {
            const TRect& r = tm().viewRect;
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    s.overlaps.push_back(tm().snapper->cntBuf.getcnt(x, y));
        }
        return s;
    }
    void fillLive(const std::function<void(TgobArray&)>& make) {
        liveG.clear();
        make(liveG);
        for (int32_t i = 0; i < liveG.count(); ++i)
            liveG.getItem(i)->updateBounds();
    }
};

// An arrow-key pan of a map fitted round its objects moves the map and draws the strip it
// uncovers, whether the objects are a drawing's layer, a GeoPackage table's or the live layer: its
// cost grows with the objects, no faster, from one size to ten times as many.
TEST_F(LivePan, APanGrowsNoFasterThanTheObjects) {
    enum Kind { drawing, geoPackage, liveLayer };
    // The cells, side by side, fitted in the view.
    auto cells = [](int32_t side, TgobArray& g) {
        for (int32_t i = 0; i < side; ++i)
            for (int32_t k = 0; k < side; ++k)
                g.add(obPolygon, ring(1000 + 10 * i, 2000 + 10 * k, 3.25 + (i + k) % 3))
                    ->updateBounds();
    };
    for (const Kind kind : {drawing, geoPackage, liveLayer}) {
        SCOPED_TRACE(kind);
        int32_t shown = 0;
        auto panOf = [&](int32_t side) -> Tmeasure {
            return [&, side] {
                if (shown != side) {
                    shown = side;
                    layers->clear();
                    liveG.clear();
                    if (kind == liveLayer) {
                        cells(side, liveG);
                    } else {
                        TgobArray g;
                        cells(side, g);
                        const std::string file = home->path() + "/grow" + std::to_string(side) +
                                                 (kind == drawing ? ".dra" : ".gpkg");
                        if (!std::filesystem::exists(file)) {
                            EXPECT_TRUE(kind == drawing
                                            ? r_Dra::SaveDraFile(g, file)
                                            : r_formats::writeGpkg(g, 27700, file, false));
                        }
                        EXPECT_GE(layers->add(kind == drawing ? file : file + "[Polygon_1]"), 0);
                    }
                    panel->view->setmp(side * 10 * 1.1 / 101);
                    panel->view->centrex = 1000 + side * 5;
                    panel->view->centrey = 2000 + side * 5;
                    redraw();
                }
                const uint16_t k = tm().stripPans % 2 ? plat::ui::VK_RIGHT : plat::ui::VK_LEFT;
                const int32_t strips = tm().stripPans;
                const double seconds = cpuSeconds([&] { key(k); });
                EXPECT_EQ(tm().stripPans, strips + 1);
                return seconds;
            };
        };
        const char* names[] = {"a drawing's layer", "a GeoPackage layer", "the live layer"};
        (void)expectRatioBelow(panOf(50), panOf(160), 15.0, 3,
                               std::string("a pan of ") + names[kind] +
                                   ", 25 600 against 2 500 objects");
    }
}

// The live layer after a pan of the arrow keys keeps the picture it drew before, moved with the
// map, and draws only the objects that reach the strip the pan uncovered: its picture, its ids,
// its visible objects and their caption records come out as a full redraw of the same view makes
// them, over a passive layer that pans by strips as well. Labels are placed against each other
// across the view: with labels shown the live layer is drawn in full, and still matches.
TEST_F(LivePan, LiveLayerStripPanMatchesAFullRedraw) {
    struct Case {
        const char* name;
        std::function<void(TgobArray&)> make;
        bool strips;
        bool overlaps = false;
    };
    const Case cases[] = {
        {"outlined polygons, lines and points across the strip's edge",
         [](TgobArray& g) {
             polygons(g);
             points(g);
         },
         true},
        {"point symbols across every edge", edgePoints, true},
        {"polygons whose overlaps are shaded", polygons, true, true},
        {"a selection among them",
         [](TgobArray& g) {
             polygons(g);
             points(g);
             for (int32_t i = 0; i < g.count(); i += 7)
                 g.getItem(i)->state = 4;
         },
         true},
        {"labelled objects",
         [](TgobArray& g) {
             polygons(g);
             for (int32_t i = 0; i < g.count(); i += 3)
                 g.getItem(i)->fcaption = "Field " + std::to_string(i);
         },
         false},
    };
    TgobArray passive;
    lines(passive);
    addLayer(passive);
    live->styleChoice->labelOptions = {{"caption", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillLive(c.make);
        live->showOverlaps = c.overlaps;
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        redraw();
        // The live layer drew over the base: not a picture that trivially matches.
        ASSERT_NE(pixels(*tm().liveBm), base());
        ASSERT_GT(tm().liveMan->VisibleCount(), 0);
        ASSERT_EQ(tm().showOverlaps, c.overlaps);
        if (c.overlaps) {
            const std::vector<int32_t> counts = shown().overlaps;
            ASSERT_GT(*std::max_element(counts.begin(), counts.end()), 2);
        }
        const uint16_t keys[] = {plat::ui::VK_LEFT,  plat::ui::VK_UP,   plat::ui::VK_RIGHT,
                                 plat::ui::VK_RIGHT, plat::ui::VK_DOWN, plat::ui::VK_DOWN};
        for (const uint16_t k : keys) {
            SCOPED_TRACE(k);
            const int32_t baseStrips = tm().stripPans;
            const int32_t liveStrips = tm().liveMan->stripRedraws;
            const int32_t overlapStrips = tm().overlapStrips;
            key(k);
            EXPECT_EQ(tm().stripPans, baseStrips + 1);
            EXPECT_EQ(tm().liveMan->stripRedraws, liveStrips + (c.strips ? 1 : 0));
            EXPECT_EQ(tm().overlapStrips, overlapStrips + (c.overlaps ? 1 : 0));
            const LiveShown panned = shown();
            redraw();
            const LiveShown full = shown();
            ASSERT_EQ(panned.picture, full.picture)
                << qv::test::pixelDifferences(panned.picture, full.picture, 203);
            ASSERT_EQ(panned.ids, full.ids)
                << qv::test::pixelDifferences(panned.ids, full.ids, 203);
            EXPECT_EQ(panned.visible, full.visible);
            EXPECT_EQ(panned.captions, full.captions);
            EXPECT_EQ(panned.overlaps, full.overlaps);
        }
    }
}

// A drag of the pan tool along both axes moves the map by the even numbers of pixels nearest to
// the drag and draws the strip each axis uncovered: the map, with point symbols just off every
// edge, and the live layer's picture, ids, visible objects and overlap counts over it come out as
// a full redraw of the panned view makes them.
TEST_F(LivePan, DiagonalDragMatchesAFullRedraw) {
    struct Layers {
        const char* name;
        std::function<void(TgobArray&)> passive;
        std::function<void(TgobArray&)> live;
        bool overlaps = false;
    };
    const Layers cases[] = {
        {"a passive layer alone",
         [](TgobArray& g) {
             polygons(g);
             lines(g);
             edgePoints(g);
         },
         [](TgobArray&) {}},
        {"live points and polygons over passive lines", lines,
         [](TgobArray& g) {
             polygons(g);
             edgePoints(g);
         }},
        {"live polygons whose overlaps are shaded", edgePoints, polygons, true},
    };
    struct Drag {
        int32_t dx, dy;
        // The map's move in pixels: the drag's, each to the nearest even number.
        int32_t east, south;
    };
    // Within the view from its middle; the last two take nearly all of it.
    const Drag drags[] = {{37, 21, 36, 20},   {-60, 30, -60, 30}, {-45, -13, -44, -12},
                          {52, -41, 52, -40}, {-7, 48, -8, 48},   {98, -47, 98, -48},
                          {-98, 47, -98, 48}};
    for (const Layers& c : cases) {
        SCOPED_TRACE(c.name);
        layers->clear();
        TgobArray passive;
        c.passive(passive);
        addLayer(passive);
        fillLive(c.live);
        live->showOverlaps = c.overlaps;
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        redraw();
        ASSERT_GT(colours().size(), 1U);
        for (const Drag& d : drags) {
            SCOPED_TRACE(std::to_string(d.dx) + ", " + std::to_string(d.dy));
            const int32_t baseStrips = tm().stripPans;
            const int32_t liveStrips = tm().liveMan->stripRedraws;
            const double x = panel->view->centrex;
            const double y = panel->view->centrey;
            drag(d.dx, d.dy);
            EXPECT_EQ(panel->view->centrex, x - d.east * 0.5);
            EXPECT_EQ(panel->view->centrey, y + d.south * 0.5);
            EXPECT_EQ(tm().stripPans, baseStrips + 1);
            EXPECT_EQ(tm().liveMan->stripRedraws, liveStrips + (liveG.count() > 0 ? 1 : 0));
            const std::vector<uint8_t> panned = base();
            const LiveShown livePanned = shown();
            redraw();
            ASSERT_EQ(tm().stripPans, baseStrips + 1);
            const std::vector<uint8_t> full = base();
            ASSERT_EQ(panned, full) << qv::test::pixelDifferences(panned, full, 203);
            const LiveShown liveFull = shown();
            ASSERT_EQ(livePanned.picture, liveFull.picture)
                << qv::test::pixelDifferences(livePanned.picture, liveFull.picture, 203);
            ASSERT_EQ(livePanned.ids, liveFull.ids)
                << qv::test::pixelDifferences(livePanned.ids, liveFull.ids, 203);
            EXPECT_EQ(livePanned.visible, liveFull.visible);
            EXPECT_EQ(livePanned.overlaps, liveFull.overlaps);
        }
    }
}

// The live layer's full redraw draws its lines and polygons in bands of the view on all the cores:
// its picture, ids, visible objects, caption records and overlap counts come out as drawing the
// objects one at a time makes them, with points, labels and overlaps among them.
TEST_F(LivePan, LiveLayerDrawnInBandsMatchesOneAtATime) {
    live->styleChoice->labelOptions = {{"caption", 1}};
    fillLive([](TgobArray& g) {
        polygons(g);
        lines(g);
        points(g);
        for (int32_t i = 0; i < g.count(); i += 5)
            g.getItem(i)->fcaption = "Field " + std::to_string(i);
    });
    for (const bool overlaps : {false, true}) {
        SCOPED_TRACE(overlaps);
        live->showOverlaps = overlaps;
        dm->bandDraw->bands = 1;
        redraw();
        ASSERT_EQ(dm->bandDraw->banded, 0u);
        const LiveShown one = shown();
        for (const std::size_t bands : {std::size_t{2}, std::size_t{5}}) {
            SCOPED_TRACE(bands);
            dm->bandDraw->bands = bands;
            dm->bandDraw->fewest = 1;
            redraw();
            EXPECT_GT(dm->bandDraw->banded, 0u);
            EXPECT_GT(dm->bandDraw->serial, 0u);
            const LiveShown banded = shown();
            EXPECT_EQ(banded.picture, one.picture)
                << qv::test::pixelDifferences(banded.picture, one.picture, 203);
            EXPECT_EQ(banded.ids, one.ids) << qv::test::pixelDifferences(banded.ids, one.ids, 203);
            EXPECT_EQ(banded.visible, one.visible);
            EXPECT_EQ(banded.captions, one.captions);
            EXPECT_EQ(banded.overlaps, one.overlaps);
        }
    }
}

// The live picture kept from before is moved only when it was drawn at the view the pan started
// from: a live repaint after the view moved without a redraw of the map (a dropped one) or a
// change of the live layer since is not moved stale.
TEST_F(LivePan, LiveLayerIsDrawnInFullAfterAChangeOrAMovedView) {
    TgobArray passive;
    lines(passive);
    addLayer(passive);
    fillLive(polygons);
    redraw();
    key(plat::ui::VK_LEFT);
    ASSERT_EQ(tm().liveMan->stripRedraws, 1);

    // A polygon is added and the live layer repainted: the next pan moves that picture.
    Tgob* added = liveG.add(obPolygon, ring(panel->view->centrex, panel->view->centrey, 15));
    added->updateBounds();
    tm().RedrawLive();
    key(plat::ui::VK_RIGHT);
    EXPECT_EQ(tm().liveMan->stripRedraws, 2);
    LiveShown panned = shown();
    redraw();
    EXPECT_EQ(panned.picture, shown().picture);

    // The view moves with no redraw of the map (as when the throttle drops one) and the live
    // layer is repainted at the moved view over the base that was not. The next pan moves the
    // base by two steps, and the live picture, one step behind, is drawn in full.
    const int32_t strips = tm().stripPans;
    key(plat::ui::VK_LEFT);
    panel->view->centrex -= 40 * 0.5;
    tm().RedrawLive();
    key(plat::ui::VK_LEFT);
    ASSERT_EQ(tm().stripPans, strips + 2);
    EXPECT_EQ(tm().liveMan->stripRedraws, 3);
    panned = shown();
    redraw();
    EXPECT_EQ(panned.picture, shown().picture)
        << qv::test::pixelDifferences(panned.picture, shown().picture, 203);
}

// A live object changed by something that asks for no redraw (its style here) is not moved
// stale by the next pan: the pan draws the live layer in full and shows the change everywhere.
TEST_F(LivePan, AnObjectChangedWithoutARedrawIsNotMovedStale) {
    fillLive(polygons);
    redraw();
    const int32_t strips = tm().liveMan->stripRedraws;
    // Neighbours in the list take each other's style: other colours, the same places.
    for (int32_t i = 0; i + 1 < liveG.count(); i += 4)
        std::swap(liveG.getItem(i)->styleNumber, liveG.getItem(i + 1)->styleNumber);
    key(plat::ui::VK_LEFT);
    EXPECT_EQ(tm().liveMan->stripRedraws, strips);
    const LiveShown panned = shown();
    redraw();
    EXPECT_EQ(panned.picture, shown().picture)
        << qv::test::pixelDifferences(panned.picture, shown().picture, 203);
    // Unchanged since, the next pan moves the picture again.
    key(plat::ui::VK_RIGHT);
    EXPECT_EQ(tm().liveMan->stripRedraws, strips + 1);
}

// A click inside a polygon puts it into edit mode, where the live layer leaves it to the edit
// tool's halo: the live picture shows that at once, so that a full redraw (F6) and a pan show the
// same picture as before them.
TEST_F(LivePan, EditModeShowsTheSamePictureBeforeAndAfterAFullRedrawOrAPan) {
    fillLive(polygons);
    redraw();
    pick->setTool(12);
    app->processMessages();
    const TPoint inside = panel->clientToScreen(TPoint{121, 64});
    hb->mouseMove(inside.x, inside.y);
    app->processMessages();
    hb->mouseDown(plat::ui::PointerButton::Left);
    hb->mouseUp(plat::ui::PointerButton::Left);
    app->processMessages();
    int32_t edited = 0;
    for (int32_t i = 0; i < liveG.count(); ++i)
        edited += liveG.getItem(i)->state == 1 ? 1 : 0;
    ASSERT_EQ(edited, 1);
    const LiveShown before = shown();
    redraw();
    EXPECT_EQ(before.picture, shown().picture)
        << qv::test::pixelDifferences(before.picture, shown().picture, 203);
    key(plat::ui::VK_LEFT);
    const LiveShown panned = shown();
    redraw();
    EXPECT_EQ(panned.picture, shown().picture)
        << qv::test::pixelDifferences(panned.picture, shown().picture, 203);
}

// What is placed by the window and not by the map cannot move with it: such a map is drawn in
// full on every pan, and still comes out as a full redraw.
TEST_F(Pan, WindowPlacedDrawingIsDrawnInFull) {
    struct Case {
        const char* name;
        std::function<void(Tlayers&, TgobArray&)> setUp;
    };
    const Case cases[] = {
        {"copyright block",
         [](Tlayers& l, TgobArray& g) {
             polygons(g);
             l.copyrightmessages = "Crown copyright";
         }},
        {"hatched fill",
         [](Tlayers&, TgobArray& g) {
             polygons(g);
             styled(g.add(obPolygon, ring(1003.25, 2001.5, 30)),
                    {{kFillType, 7}, {kHatchColour, rgb(0, 0, 255)}, {kHatchSpacing, 150}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layers->clear();
        layers->copyrightmessages.clear();
        TgobArray g;
        c.setUp(*layers, g);
        addLayer(g);
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        redraw();
        for (const uint16_t k : {plat::ui::VK_LEFT, plat::ui::VK_UP}) {
            const int32_t strips = tm().stripPans;
            key(k);
            EXPECT_EQ(tm().stripPans, strips);
            const std::vector<uint8_t> panned = base();
            redraw();
            EXPECT_EQ(panned, base());
        }
    }
}

// The map drawn before is only moved while nothing but pans asked for a redraw since: a redraw
// asked for by anything else, even one the throttle drops, or a change of scale makes the next
// pan draw in full and show the change.
TEST_F(Pan, AnyOtherRedrawRequestMakesTheNextPanFull) {
    TgobArray g;
    polygons(g);
    addLayer(g);
    redraw();
    key(plat::ui::VK_LEFT);
    ASSERT_EQ(tm().stripPans, 1);

    // The layer is hidden and its redraw asked for inside the throttle: dropped, and drawn in
    // full once the interval has passed, before the next key's pan moves what it shows.
    layers->getLayer(0)->fhidden = true;
    const int32_t dropped = tm().redrawsDropped;
    const int32_t ran = tm().redrawsRun;
    tm().Redraw();
    ASSERT_EQ(tm().redrawsDropped, dropped + 1);
    ASSERT_TRUE(tm().redrawWaiting());
    key(plat::ui::VK_RIGHT);
    EXPECT_FALSE(tm().redrawWaiting());
    EXPECT_EQ(tm().redrawsRun, ran + 2);
    EXPECT_EQ(colours(), std::set<TColor>{0xFFFFFF});

    layers->getLayer(0)->fhidden = false;
    redraw();
    const int32_t strips = tm().stripPans;
    key(plat::ui::VK_RIGHT);
    EXPECT_EQ(tm().stripPans, strips + 1);
    // The scale changed with no redraw of the pan's own: drawn in full.
    panel->view->setmp(0.25);
    key(plat::ui::VK_LEFT);
    EXPECT_EQ(tm().stripPans, strips + 1);
    const std::vector<uint8_t> zoomed = base();
    redraw();
    EXPECT_EQ(zoomed, base());
}

// A change of a few live objects (a finished object, an object changed in place, an undo)
// repaints only the box where they were and are drawn: the live picture, the ids, the visible
// objects and their caption records come out as a full redraw of the same view makes them, with
// translucent fills overlapping the box, a wide line reaching into it from outside and captions
// of the objects around it.
class LiveChange : public LivePan {
protected:
    void SetUp() override {
        LivePan::SetUp();
        panel->setBounds(0, 0, 600, 400);
        app->processMessages();
        panel->view->setmp(0.5);
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
    }
    // The live layer repainted as the drawing manager does after a change it reports.
    void repaintChange(Tgob* gob) {
        tm().liveMan->addToRedrawrect(gob);
        tm().RedrawLive();
    }
    // The object in the middle of the list moved 3.5 m east in place, and its change repainted.
    void moveTheMiddleObject() {
        Tgob* moved = liveG.getItem(20);
        for (Txyvalues& part : moved->xy)
            for (xyrec& p : part)
                p.x += 3.5;
        moved->updateBounds();
        repaintChange(moved);
    }
    // The picture after the change, then a full redraw of the same view: they must agree.
    void expectAsFull(const char* what) {
        SCOPED_TRACE(what);
        const LiveShown changed = shown();
        tm().RedrawLive();
        const LiveShown full = shown();
        ASSERT_EQ(changed.picture, full.picture)
            << qv::test::pixelDifferences(changed.picture, full.picture, 600);
        ASSERT_EQ(changed.ids, full.ids) << qv::test::pixelDifferences(changed.ids, full.ids, 600);
        EXPECT_EQ(changed.visible, full.visible);
        EXPECT_EQ(changed.captions, full.captions);
        EXPECT_EQ(changed.overlaps, full.overlaps);
    }
};

void wideLine(TgobArray& g) {
    // Its centre line passes 34.5 m (69 pixels) below the polygon the test adds.
    styled(g.add(obLine, Txyvalues{{700, 1951}, {1300, 1951.25}}),
           {{kLineWidth, 600}, {kLineColour, rgb(10, 120, 30)}});
    // This one 5 m (10 pixels) below it: just outside the box that polygon repaints, which its
    // 6 mm width reaches into.
    styled(g.add(obLine, Txyvalues{{700, 1980.5}, {1300, 1980.25}}),
           {{kLineWidth, 600}, {kLineColour, rgb(120, 20, 30)}});
}

TEST_F(LiveChange, AChangeRepaintsItsBoxAsAFullRedrawDrawsIt) {
    struct Case {
        const char* name;
        std::function<void(TgobArray&)> make;
        bool labelled;
        bool overlaps = false;
    };
    const Case cases[] = {
        {"translucent polygons, points and a wide line",
         [](TgobArray& g) {
             polygons(g);
             points(g);
             wideLine(g);
         },
         false},
        {"labelled polygons and a wide line",
         [](TgobArray& g) {
             polygons(g);
             wideLine(g);
             for (int32_t i = 0; i < g.count(); i += 2)
                 g.getItem(i)->fcaption = "Field " + std::to_string(i);
         },
         true},
        // The overlap counts are counted again only in the box of each change.
        {"polygons whose overlaps are shaded, and a wide line",
         [](TgobArray& g) {
             polygons(g);
             wideLine(g);
         },
         false, true},
    };
    live->styleChoice->labelOptions = {{"caption", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillLive(c.make);
        live->showOverlaps = c.overlaps;
        dm->bul->clear();
        dm->bul->save("load file");
        redraw();
        ASSERT_GT(tm().liveMan->VisibleCount(), 0);
        ASSERT_EQ(tm().showOverlaps, c.overlaps);
        const int32_t boxes = tm().liveMan->boxRedraws;
        const int32_t overlapBoxes = tm().overlapBoxes;

        // A finished polygon over the others, near the wide line and the captions.
        Tgob* added = liveG.add(obPolygon, ring(1003.25, 1991.5, 6));
        styled(added, {{kFillOpacity, 50}, {kFillColour, rgb(200, 30, 220)}, {kEdgeWidth, 50}});
        if (c.labelled)
            added->fcaption = "New field";
        added->updateBounds();
        dm->bul->applyPending();
        dm->bul->save("new object");
        repaintChange(added);
        EXPECT_EQ(tm().liveMan->boxRedraws, boxes + 1);
        // The box, not the view.
        const TRect box = tm().liveMan->lastBox;
        EXPECT_FALSE(box.isEmpty());
        EXPECT_LT(static_cast<int64_t>(box.right - box.left) * (box.bottom - box.top), 600 * 200);
        EXPECT_EQ(tm().overlapBoxes, overlapBoxes + (c.overlaps ? 1 : 0));
        expectAsFull("finished object");

        // An object in the middle of the list moved in place.
        moveTheMiddleObject();
        EXPECT_EQ(tm().liveMan->boxRedraws, boxes + 2);
        expectAsFull("object moved");

        // Undo takes the finished polygon away again through the undo store's own repaint.
        dm->bul->applyPending();
        ASSERT_TRUE(dm->bul->undo());
        EXPECT_EQ(tm().liveMan->boxRedraws, boxes + 3);
        // The objects the undo put back unchanged are taken as drawn: the idle reading of the
        // layer finds nothing to draw again.
        EXPECT_TRUE(tm().liveMan->checkPending());
        while (tm().liveMan->checkPending())
            ASSERT_NE(tm().liveMan->checkSome(1000), TliveMan::Check::stale) << c.name;
        expectAsFull("undo");

        // An object in the middle deleted, and the deletion undone: the object comes back in
        // its place and every object after it moves up one place, and its id with it.
        dm->bul->applyPending();
        ASSERT_TRUE(liveG.Delete(20));
        dm->bul->save("delete selection");
        tm().RedrawLive();
        ASSERT_TRUE(dm->bul->undo());
        expectAsFull("undo of a deletion");
    }
}

// After a change drawn as its box, the next pan moves that picture: what was drawn is known
// from the change without reading every object again, whether the change added an object at the
// end, changed one in place, took the last away or put one back in the middle; the panned
// picture is the one a full redraw of the panned view makes.
TEST_F(LiveChange, APanAfterAChangeMovesThePictureTheChangeLeft) {
    fillLive(polygons);
    dm->bul->clear();
    dm->bul->save("load file");
    redraw();
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"an object added at the end",
         [&] {
             Tgob* added = liveG.add(obPolygon, ring(1003.25, 1991.5, 6));
             styled(added, {{kFillOpacity, 50}, {kFillColour, rgb(200, 30, 220)}});
             added->updateBounds();
             dm->bul->applyPending();
             dm->bul->save("new object");
             repaintChange(added);
         }},
        {"an object changed in place", [&] { moveTheMiddleObject(); }},
        {"the added object undone",
         [&] {
             dm->bul->applyPending();
             ASSERT_TRUE(dm->bul->undo());
         }},
        {"an object in the middle deleted and the deletion undone",
         [&] {
             dm->bul->applyPending();
             ASSERT_TRUE(liveG.Delete(20));
             dm->bul->save("delete selection");
             tm().RedrawLive();
             ASSERT_TRUE(dm->bul->undo());
         }},
    };
    bool left = true;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const int32_t boxes = tm().liveMan->boxRedraws;
        change();
        ASSERT_EQ(tm().liveMan->boxRedraws, boxes + 1);
        const int32_t strips = tm().liveMan->stripRedraws;
        key(left ? plat::ui::VK_LEFT : plat::ui::VK_RIGHT);
        left = !left;
        EXPECT_EQ(tm().liveMan->stripRedraws, strips + 1) << "the pan drew the live layer whole";
        const LiveShown panned = shown();
        redraw();
        EXPECT_EQ(panned.picture, shown().picture)
            << qv::test::pixelDifferences(panned.picture, shown().picture, 600);
        EXPECT_EQ(panned.ids, shown().ids)
            << qv::test::pixelDifferences(panned.ids, shown().ids, 600);
    }
}

// A finished object costs what it changes, not what the live layer holds: among ten times as
// many polygons in view (a view of ten times the area, as densely filled) its repaint grows less
// than a full redraw does and stays a twentieth of one or less. Each figure is the
// fastest of a few repaints on the thread's processor clock, so that a busy machine's pauses do
// not count; figures past a bound are measured once more, as a burst of other work on the
// machine seldom strikes twice.
TEST_F(LiveChange, AFinishedObjectsRepaintGrowsWellBelowTheLayer) {
    struct Figures {
        int32_t objects = 0;
        double full = 1e30;
        double change = 1e30;
    };
    // Processor clocks, which other work on a loaded machine does not advance, time them: the
    // box repaint runs on this thread, the full redraw also on the threads that draw its bands.
    const auto millisOf = [](const std::function<void()>& work) {
        return 1000.0 * cpuSeconds(work);
    };
    const auto allThreadsMillisOf = [](const std::function<void()>& work) {
        return 1000.0 * processCpuSeconds(work);
    };
    const auto measure = [&](int32_t width, int32_t height) {
        panel->setBounds(0, 0, width, height);
        app->processMessages();
        panel->view->setmp(0.5);
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        // Squares 2 pixels across, one every 5 pixels each way, over the whole view, in the
        // layer's default style.
        liveG.clear();
        const double left = 1000 - width * 0.25;
        const double top = 2000 + height * 0.25;
        for (int32_t row = 0; row < height / 5; ++row)
            for (int32_t column = 0; column < width / 5; ++column)
                liveG.add(obPolygon, ring(left + 1.25 + 2.5 * column, top - 1.25 - 2.5 * row, 0.5))
                    ->updateBounds();
        redraw();
        Figures f;
        f.objects = liveG.count();
        for (int32_t k = 0; k < 3; ++k) {
            f.full = std::min(f.full, allThreadsMillisOf([&] { tm().RedrawLive(); }));
            const int32_t boxes = tm().liveMan->boxRedraws;
            Tgob* added = liveG.add(obPolygon, ring(990.0 + 7 * k, 2010.0 - 5 * k, 2));
            added->updateBounds();
            f.change = std::min(f.change, millisOf([&] { repaintChange(added); }));
            EXPECT_EQ(tm().liveMan->boxRedraws, boxes + 1) << f.objects << " objects";
        }
        return f;
    };
    Figures small = measure(600, 400);
    Figures large = measure(1900, 1265);
    const auto passes = [&] {
        return large.full / small.full > 5.0 && large.change / small.change < 8.0 &&
               large.change < large.full / 20;
    };
    if (!passes()) {
        for (auto [figures, again] :
             {std::pair{&small, measure(600, 400)}, std::pair{&large, measure(1900, 1265)}}) {
            figures->full = std::min(figures->full, again.full);
            figures->change = std::min(figures->change, again.change);
        }
    }
    std::printf("live layer of %d / %d polygons: full redraw %.1f / %.1f ms, finished object "
                "%.1f / %.1f ms\n",
                small.objects, large.objects, small.full, large.full, small.change, large.change);
    ASSERT_GT(large.objects, 9 * small.objects);
    // The full redraw is the yardstick: were the change drawn in full it would grow with it.
    EXPECT_GT(large.full / small.full, 5.0);
    // The repaint draws the change's box alone, and walks the list of what is in view to find
    // what meets it and to renumber it (a few nanoseconds an object): on a loaded machine the
    // larger list drops out of the caches, so the walks may grow nearly with the objects in view
    // while the repaint stays a small part of a full redraw.
    EXPECT_LT(large.change / small.change, 8.0);
    EXPECT_LT(large.change, large.full / 20);
}

// A polygon drawn with the polygon tool (three vertices and the right click that finishes it)
// and the palette's undo and redo of it cost what they change, not what the live layer holds:
// around the same view, with as many objects in it, ten times as many objects take well under ten
// times as long. What the program does while it waits for the next input (the reading of the
// objects the repaint did not read, a slice at a time) is left out of the time; a change that
// reading finds is drawn.
TEST_F(LiveChange, ADrawnPolygonAndItsUndoCostWhatTheyChange) {
    // Squares 2 m across every 5 m, `side` a side, centred on the view (300 x 200 m, so that
    // about 2 400 are in view at either size), put into the collection as a file's reader puts
    // them (its slots sized once), with the layer's bounds, recorded as the undo store's
    // starting point.
    const auto fill = [&](int32_t side) {
        liveG.clear();
        TgobArray squares;
        const double start = -2.5 * side;
        for (int32_t row = 0; row < side; ++row)
            for (int32_t column = 0; column < side; ++column)
                squares.add(obPolygon, ring(1000 + start + 5 * column, 2000 + start + 5 * row, 1))
                    ->updateBounds();
        liveG.highestDataId = squares.highestDataId;
        liveG.setlengthOfArray(squares.count());
        for (int32_t i = 0; i < squares.count(); ++i) {
            Tgob* gob = squares.slot(i);
            squares.putSlot(i, nullptr);
            gob->g = &liveG;
            liveG.putSlot(i, gob);
        }
        dm->live->UpdateBounds();
        dm->bul->clear();
        // The store's copy of the layer in its file is written from the message loop soon after
        // the layer is taken, well before a person has drawn a polygon: not a cost of the change.
        dm->bul->writePendingBase();
        redraw();
        pick->setTool(6);
        app->processMessages();
    };
    const auto clickAt = [&](int32_t x, int32_t y, plat::ui::PointerButton button) {
        const TPoint p = panel->clientToScreen(TPoint{x, y});
        hb->mouseMove(p.x, p.y);
        app->processMessages();
        hb->mouseDown(button);
        hb->mouseUp(button);
        app->processMessages();
    };
    // Each vertex clicked a little apart from the last, as a person clicks.
    const auto drawAndUndo = [&](int32_t side) {
        return [&, side]() {
            fill(side);
            const int32_t before = liveG.count();
            std::vector<uint8_t> was;
            TgobMem().saveToMem(liveG, was);
            const uint32_t wasId = liveG.highestDataId;
            const int32_t boxes = tm().liveMan->boxRedraws;
            const int32_t named = tm().liveMan->namedRedraws;
            double seconds = cpuSeconds([&] {
                for (const TPoint p : {TPoint{250, 230}, TPoint{350, 230}, TPoint{300, 150}}) {
                    hb->advance(300);
                    clickAt(p.x, p.y, plat::ui::PointerButton::Left);
                }
                hb->advance(300);
                clickAt(300, 200, plat::ui::PointerButton::Right);
            });
            EXPECT_EQ(liveG.count(), before + 1) << "the polygon was not finished";
            // The program waits for the next input: the reading of the objects not named runs
            // in the meantime.
            for (int32_t k = 0; k < 100000 && (dm->bul->pending() || tm().liveMan->checkPending());
                 ++k) {
                hb->advance(20);
                app->processMessages();
            }
            EXPECT_FALSE(dm->bul->pending());
            // The polygon was drawn as the change it is, and the reading that followed found
            // nothing else changed.
            EXPECT_EQ(tm().liveMan->namedRedraws, named + 1);
            EXPECT_EQ(tm().liveMan->boxRedraws, boxes + 1);
            std::vector<uint8_t> finished;
            TgobMem().saveToMem(liveG, finished);
            const uint32_t finishedId = liveG.highestDataId;
            // The undo store names the places its step changed: the undo and the redo are
            // drawn as that change, and no object besides the polygon is read.
            const int32_t reads = tm().liveMan->wholeReads;
            seconds += cpuSeconds([&] { EXPECT_TRUE(pick->undoStep(true)); });
            EXPECT_EQ(liveG.count(), before) << "the polygon was not undone";
            EXPECT_EQ(tm().liveMan->namedRedraws, named + 2);
            EXPECT_EQ(tm().liveMan->wholeReads, reads) << "the undo read the whole layer";
            // The objects, their order and the bounds as they were; the data id counter stays
            // past the id the polygon took, so that no id is handed out twice.
            EXPECT_EQ(liveG.highestDataId, finishedId);
            EXPECT_GT(liveG.highestDataId, wasId);
            liveG.highestDataId = wasId;
            std::vector<uint8_t> now;
            TgobMem().saveToMem(liveG, now);
            EXPECT_TRUE(now == was) << "the undo did not give back the layer as it was";
            liveG.highestDataId = finishedId;
            seconds += cpuSeconds([&] { EXPECT_TRUE(pick->undoStep(false)); });
            EXPECT_EQ(tm().liveMan->namedRedraws, named + 3);
            EXPECT_EQ(tm().liveMan->wholeReads, reads) << "the redo read the whole layer";
            TgobMem().saveToMem(liveG, now);
            EXPECT_TRUE(now == finished) << "the redo did not give back the finished polygon";
            EXPECT_EQ(tm().liveMan->boxRedraws, boxes + 3) << side * side << " objects";
            return seconds;
        };
    };
    const double ratio =
        expectRatioBelow(drawAndUndo(100), drawAndUndo(316), 4.0, 3,
                         "a drawn polygon and its undo among 10 000 and 100 000 objects");
    std::printf("a drawn polygon and its undo, 100 000 against 10 000 objects: %.2f times\n",
                ratio);

    // After a polygon drawn among the layer's objects, the layer's bounds are those a walk over
    // every object gives.
    fill(20);
    for (const TPoint p : {TPoint{250, 230}, TPoint{350, 230}, TPoint{300, 150}}) {
        hb->advance(300);
        clickAt(p.x, p.y, plat::ui::PointerButton::Left);
    }
    hb->advance(300);
    clickAt(300, 200, plat::ui::PointerButton::Right);
    ASSERT_EQ(liveG.count(), 401);
    const double widened[4] = {dm->live->fx1, dm->live->fy1, dm->live->fx2, dm->live->fy2};
    dm->live->UpdateBounds();
    EXPECT_EQ(widened[0], dm->live->fx1);
    EXPECT_EQ(widened[1], dm->live->fy1);
    EXPECT_EQ(widened[2], dm->live->fx2);
    EXPECT_EQ(widened[3], dm->live->fy2);

    // A tool that changes an object besides the one it names: the box of the named one is
    // drawn at once, the other when the reading after it comes to it.
    fill(20);
    Tgob* added = liveG.add(obPolygon, ring(1001.25, 2001.25, 1));
    added->updateBounds();
    Tgob* other = liveG.getItem(0);
    for (Txyvalues& part : other->xy)
        for (xyrec& p : part)
            p.y += 1.5;
    other->updateBounds();
    repaintChange(added);
    ASSERT_TRUE(tm().liveMan->checkPending());
    while (tm().liveMan->checkPending()) {
        hb->advance(20);
        app->processMessages();
    }
    expectAsFull("an object changed besides the one named");
}

} // namespace
} // namespace qv::test::TdrawMan_pan_test

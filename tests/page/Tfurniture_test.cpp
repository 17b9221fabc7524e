#include "page/Tfurniture.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "platform/sys/Folders.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace qv::test::Tfurniture_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

constexpr int32_t white = 0xFFFFFF;

// A page of w x h mm.
struct Page {
    Tfurniture f;
    Tpageitem& root = *f.root;
    Page(double w, double h) {
        root.fwidth = w;
        root.fheight = h;
    }
    Tpageitem& add(int32_t type, double left, double top, double w, double h,
                   Tpageitem* parent = nullptr) {
        Tpageitem& p = parent ? *parent : root;
        Tpageitem& it = *p.getItem(p.add(type));
        it.leftmm = left;
        it.topmm = top;
        it.fwidth = w;
        it.fheight = h;
        return it;
    }
    Bitmap render(int32_t w) {
        Bitmap bm;
        EXPECT_TRUE(f.saveToBitmap(bm, w)) << f.lasterror;
        return bm;
    }
};

// A page view of its own bitmap: `ppmm` pixels per mm, page point (cx, cy) mm at the centre.
struct View {
    Bitmap bm;
    plat::gfx::DC dc;
    plat::gfx::Canvas canvas;
    Tview view;
    View(int32_t w, int32_t h, double ppmm, double cx, double cy)
        : bm(w, h, PixelFormat::Bgr24), dc(&bm), canvas(&dc) {
        bm.fillBytes(0xFF);
        view.box = {0, 0, w, h};
        view.setppmm(ppmm);
        view.setscale(1);
        view.centrex = cx / 1000;
        view.centrey = cy / 1000;
        view.canvas = &canvas;
        view.fbm = &bm;
    }
};

int32_t rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

TEST(Tfurniture, StartsAsLandscapePaperAndRendersAtTheAskedWidth) {
    Tfurniture f;
    EXPECT_DOUBLE_EQ(f.root->fwidth, 297);
    EXPECT_DOUBLE_EQ(f.root->fheight, 210);
    EXPECT_EQ(f.selected(), f.root.get());
    f.magnify = 2.5;
    Bitmap bm;
    ASSERT_TRUE(f.saveToBitmap(bm, 2970)) << f.lasterror;
    EXPECT_EQ(bm.width(), 2970);
    EXPECT_EQ(bm.height(), 2100);
    EXPECT_EQ(bm.format(), PixelFormat::Bgr24);
    EXPECT_DOUBLE_EQ(f.magnify, 2.5) << "magnify comes back";
    EXPECT_FALSE(f.printing);
    EXPECT_EQ(bm.pixel(1500, 1000), white) << "an empty page is white paper";
}

TEST(Tfurniture, RefusesPagesThatGiveNoPixelsOrTooMany) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double w, h;
        int32_t px;
    };
    const Case cases[] = {
        {"zero width", 0, 210, 100},        {"negative height", 297, -1, 100},
        {"no number", nan, 210, 100},       {"infinite", 297, inf, 100},
        {"no pixels asked", 297, 210, 0},   {"negative pixels", 297, 210, -5},
        {"rows overflow", 1, 1e9, 100},     {"too large to hold", 1, 1, 2000000000},
        {"height rounds to 0", 1000, 1, 2},
    };
    for (const Case& c : cases) {
        Page p(c.w, c.h);
        Bitmap bm(3, 2, PixelFormat::Bgr24);
        EXPECT_FALSE(p.f.saveToBitmap(bm, c.px)) << c.what;
        EXPECT_NE(p.f.lasterror.find(" mm at " + std::to_string(c.px) + " pixels"),
                  std::string::npos)
            << c.what << ": " << p.f.lasterror;
        EXPECT_EQ(bm.width(), 3) << c.what << ": the bitmap is left as it was";
    }
}

// Page 40 x 30 mm at 10 px/mm: a 20 x 10 mm panel at (10, 10) mm is the pixels (100, 100) to
// (300, 200).
TEST(Tfurniture, PanelFillsAndTints) {
    struct Case {
        const char* what;
        int32_t colour;
        int32_t opacity;
        int32_t inside;
    };
    // 50 %: each byte c -> rnd(c + (t - c) x 0.5) on white: 255 -> (255 + t) / 2, halves to even:
    // red 126 -> 190.5 -> 190, green 64 -> 159.5 -> 160, blue 32 -> 143.5 -> 144.
    const Case cases[] = {
        {"solid", rgb(126, 64, 32), 100, rgb(126, 64, 32)},
        {"half", rgb(126, 64, 32), 50, rgb(190, 160, 144)},
        {"none", rgb(126, 64, 32), 0, white},
        {"no colour", -1, 100, white},
        {"no colour tinted", -1, 50, white},
    };
    for (const Case& c : cases) {
        Page p(40, 30);
        Tpageitem& it = p.add(piPanel, 10, 10, 20, 10);
        it.colour = c.colour;
        it.opacity = c.opacity;
        const Bitmap bm = p.render(400);
        EXPECT_EQ(bm.pixel(150, 150), c.inside) << c.what;
        EXPECT_EQ(bm.pixel(100, 100), c.inside) << c.what << " top-left pixel";
        EXPECT_EQ(bm.pixel(99, 150), white) << c.what;
        EXPECT_EQ(bm.pixel(150, 99), white) << c.what;
        EXPECT_EQ(bm.pixel(302, 150), white) << c.what;
    }
}

TEST(Tfurniture, TintBlendsEveryByteWithinTheView) {
    View v(20, 10, 10, 1, 0.5);
    Tfurniture f;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            v.bm.setPixel(x, y, rgb(10, 101, 250));
    f.tint(v.view, {5, 2, 40, 40}, 50, rgb(0, 200, 255));
    // 10 -> 5, 101 -> 150.5 -> 150, 250 -> 252.5 -> 252.
    EXPECT_EQ(v.bm.pixel(5, 2), rgb(5, 150, 252));
    EXPECT_EQ(v.bm.pixel(19, 9), rgb(5, 150, 252)) << "clipped to the bitmap, edges included";
    EXPECT_EQ(v.bm.pixel(4, 2), rgb(10, 101, 250));
    f.tint(v.view, {0, 0, 2, 2}, 250, rgb(0, 0, 0));
    EXPECT_EQ(v.bm.pixel(0, 0), rgb(0, 0, 0)) << "overshoot is held within a byte";
}

TEST(Tfurniture, BordersAndEdges) {
    // A black border 0.2 mm at 10 px/mm is px(0.2) = 2 pixels wide.
    auto rows = [](const Bitmap& bm, int32_t x) {
        std::vector<int32_t> dark;
        for (int32_t y = 90; y < 210; ++y)
            if (bm.pixel(x, y) == 0)
                dark.push_back(y);
        return dark;
    };
    auto cols = [](const Bitmap& bm, int32_t y) {
        int32_t n = 0;
        for (int32_t x = 90; x < 110; ++x)
            n += bm.pixel(x, y) == 0;
        return n;
    };
    Page all(40, 30);
    Tpageitem& a = all.add(piPanel, 10, 10, 20, 10);
    a.linecolour = 0;
    Bitmap bm = all.render(400);
    std::vector<int32_t> dark = rows(bm, 200);
    ASSERT_EQ(dark.size(), 4U) << "two rows at the top, two at the bottom";
    EXPECT_EQ(dark[1] - dark[0], 1);
    EXPECT_EQ(dark[3] - dark[2], 1);
    EXPECT_EQ(cols(bm, 150), 2) << "the left side";

    Page tb(40, 30);
    Tpageitem& t = tb.add(piPanel, 10, 10, 20, 10);
    t.linecolour = 0;
    t.edges = edTop | edBottom;
    bm = tb.render(400);
    EXPECT_EQ(rows(bm, 200).size(), 4U);
    EXPECT_EQ(cols(bm, 150), 0) << "no left side with edges 20";

    Page none(40, 30);
    Tpageitem& n = none.add(piPanel, 10, 10, 20, 10);
    n.linecolour = 0;
    n.linewidth = 0;
    bm = none.render(400);
    EXPECT_TRUE(rows(bm, 200).empty());
}

TEST(Tfurniture, DeskShadowAndSheet) {
    // Page 40 x 30 mm at 10 px/mm in a 600 x 500 view with page point (20, 15) mm at the centre:
    // the sheet is (100, 100) to (500, 400).
    Page p(40, 30);
    View v(600, 500, 10, 20, 15);
    p.f.DrawPageOnly(v.view);
    const int32_t base = rgb(80, 100, 120);
    auto fade = [base](double pc) { return r_colour::FadeColour(base, white, pc); };
    auto isOneOf = [](int32_t c, int32_t a, int32_t b) { return c == a || c == b; };
    EXPECT_EQ(v.bm.pixel(300, 250), white);
    EXPECT_EQ(v.bm.pixel(100, 100), white);
    EXPECT_NE(v.bm.pixel(500, 250), white) << "the sheet's right edge is out";
    // The desk far from the sheet: the hatch of the base faded 80 % on the base faded 75 %.
    int hatch = 0;
    for (int32_t x = 0; x < 40; ++x) {
        const int32_t c = v.bm.pixel(x, 20);
        EXPECT_TRUE(isOneOf(c, fade(80), fade(75))) << x;
        hatch += c == fade(80);
    }
    EXPECT_GT(hatch, 0);
    EXPECT_LT(hatch, 40);
    // 5 pixels right of the sheet the last shadow pass that covers is i = 5 (its right edge
    // 500 + 16 - 10): faded 66 % on 60 %; 15 pixels right only pass 0 covers (76 %, 70 %).
    EXPECT_TRUE(isOneOf(v.bm.pixel(505, 250), fade(66), fade(60))) << v.bm.pixel(505, 250);
    EXPECT_TRUE(isOneOf(v.bm.pixel(515, 250), fade(76), fade(70))) << v.bm.pixel(515, 250);
    EXPECT_TRUE(isOneOf(v.bm.pixel(520, 250), fade(80), fade(75))) << "past the shadow";
}

TEST(Tfurniture, TheSelectedItemIsFramedWithItsAnchorsOnlyInTheDesignView) {
    // The panel (100, 100)-(300, 200) of a 40 x 30 mm page in a 400 x 300 view at 10 px/mm.
    Page p(40, 30);
    Tpageitem& it = p.add(piPanel, 10, 10, 20, 10);
    it.colour = -1;
    it.setanchor(anTopLeft | anBottomRight);
    p.f.setsel(&it);
    View v(400, 300, 10, 20, 15);
    p.f.Draw(v.view, true);
    const int32_t red = rgb(255, 0, 0);
    auto redIn = [&v, red](int32_t x1, int32_t x2, int32_t y) {
        int n = 0;
        for (int32_t x = x1; x < x2; ++x)
            n += v.bm.pixel(x, y) == red;
        return n;
    };
    EXPECT_GT(redIn(100, 300, 100), 50) << "the dotted box";
    EXPECT_LT(redIn(100, 300, 100), 150) << "dotted, not solid";
    EXPECT_GT(redIn(100, 300, 98), 50) << "the box grown by 2";
    EXPECT_EQ(redIn(102, 298, 150), 0) << "nothing inside";
    // Anchor marks at the page's top-left and bottom-right corners, none at the top right.
    int topLeft = 0, topRight = 0, bottomRight = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            if (v.bm.pixel(x, y) != red)
                continue;
            topLeft += x < 20 && y < 20;
            topRight += x >= 380 && y < 20;
            bottomRight += x >= 380 && y >= 280;
        }
    EXPECT_GT(topLeft, 0);
    EXPECT_EQ(topRight, 0);
    EXPECT_GT(bottomRight, 0);
    const Bitmap printed = p.render(400);
    int inPrint = 0;
    for (int32_t x = 0; x < 400; ++x)
        inPrint += printed.pixel(x, 100) == red;
    EXPECT_EQ(inPrint, 0) << "output has no selection frame";
}

// ---- map items

class Recorder : public plat::TObject {
public:
    std::vector<std::pair<double, double>> calls;
    std::vector<std::string> texts;
    int32_t fill = rgb(0, 0, 255);
    // The style drawers' project style set at each call.
    std::vector<TmicroLibrary*> styleSets;
    void drawMap(plat::TObject* sender) {
        auto* b = dynamic_cast<TmapBox*>(sender);
        ASSERT_NE(b, nullptr);
        calls.emplace_back(b->pendingX, b->pendingY);
        styleSets.push_back(r_microLibrary::projectStyles);
        plat::gfx::Canvas& c = *b->pendingView->canvas;
        c.brush().setColor(fill);
        c.fillRect(b->pendingBox);
    }
    void detoken(plat::TObject* sender) {
        auto* o = dynamic_cast<TqvObject*>(sender);
        ASSERT_NE(o, nullptr);
        texts.push_back(o->key);
        o->key += "H";
    }
};

// A map item 60 x 40 mm at (10, 10) mm on a 100 x 80 mm page, centre (1000, 2000) m at
// 1 : 10 000, no collar: at 10 px/mm one pixel is 1 m.
struct MapPage : Page {
    Recorder rec;
    Tpageitem& map;
    MapPage() : Page(100, 80), map(add(piMap, 10, 10, 60, 40)) {
        Tmapdata& m = *map.mapData;
        m.specifyCentre = true;
        m.specifyScale = true;
        m.centrex = 1000;
        m.centrey = 2000;
        m.collarType = 0;
        m.showPreview = true;
        f.onDrawMap = {&rec, &Recorder::drawMap};
    }
};

TEST(Tfurniture, AMapHalfOffTheViewDrawsItsVisiblePartAndCachesIt) {
    MapPage p;
    // The view shows page x 0 to 40 mm: the map box (100, 100) to (700, 500) is cut at 400.
    View v(400, 800, 10, 20, 40);
    p.f.Draw(v.view, true);
    ASSERT_EQ(p.rec.calls.size(), 1U);
    // Visible part (100, 100)-(400, 500): its centre is 150 px left of the box's, 1 m a pixel.
    EXPECT_DOUBLE_EQ(p.rec.calls[0].first, 1000 - 150);
    EXPECT_DOUBLE_EQ(p.rec.calls[0].second, 2000);
    const Tmapdata& own = *p.map.mapData;
    EXPECT_FALSE(own.previewFull);
    EXPECT_EQ(own.previewBm->width(), 300);
    EXPECT_EQ(own.previewBm->height(), 400);
    EXPECT_DOUBLE_EQ(own.lastmp, 1);
    EXPECT_EQ(v.bm.pixel(200, 200), p.rec.fill);

    // The same metres per pixel and size again: the preview is copied, no call back.
    p.rec.fill = rgb(0, 255, 0);
    View again(400, 800, 10, 20, 40);
    p.f.Draw(again.view, true);
    EXPECT_EQ(p.rec.calls.size(), 1U);
    EXPECT_EQ(again.bm.pixel(200, 200), rgb(0, 0, 255)) << "the cached picture";

    p.map.mapData->forceRedraw = true;
    View forced(400, 800, 10, 20, 40);
    p.f.Draw(forced.view, true);
    EXPECT_EQ(p.rec.calls.size(), 2U);
    EXPECT_EQ(forced.bm.pixel(200, 200), rgb(0, 255, 0));

    // The whole box in view: previewFull.
    p.map.mapData->forceRedraw = false;
    View whole(1000, 800, 10, 50, 40);
    p.f.Draw(whole.view, true);
    EXPECT_TRUE(p.map.mapData->previewFull);
    EXPECT_DOUBLE_EQ(p.rec.calls.back().first, 1000);
}

TEST(Tfurniture, MapsAreDrawnWithTheProjectsStyleSet) {
    MapPage p;
    TmicroStyle projectStyles;
    ASSERT_NE(projectStyles.microLibrary, nullptr);
    View v(1000, 800, 10, 50, 40);
    // Without a project style set the drawers keep theirs.
    p.f.Draw(v.view, true);
    ASSERT_EQ(p.rec.styleSets.size(), 1U);
    EXPECT_EQ(p.rec.styleSets[0], nullptr);
    // With one, it is theirs while the page is drawn, and theirs again comes back after.
    p.f.projectStyles = &projectStyles;
    p.map.mapData->forceRedraw = true;
    p.f.Draw(v.view, true);
    ASSERT_EQ(p.rec.styleSets.size(), 2U);
    EXPECT_EQ(p.rec.styleSets[1], projectStyles.microLibrary.get());
    EXPECT_EQ(r_microLibrary::projectStyles, nullptr);
}

TEST(Tfurniture, RedrawingOneMapItemShowsOnlyThePreviewsOfTheMapsInside) {
    MapPage p;
    // A 25 x 25 mm map inside the map item, at (5, 5) mm of it: (150, 150)-(400, 400).
    Tpageitem& inner = p.add(piMap, 5, 5, 25, 25, &p.map);
    inner.mapData->showPreview = true;
    inner.mapData->collarType = 0;
    View v(1000, 800, 10, 50, 40);
    p.f.Draw(v.view, true);
    ASSERT_EQ(p.rec.calls.size(), 2U) << "both maps draw their layers";
    p.map.mapData->centrex = 1234;
    p.map.fwidth = 61;
    p.rec.fill = rgb(0, 255, 0);
    View again(1000, 800, 10, 50, 40);
    p.f.DrawMapItem(again.view, p.map);
    ASSERT_EQ(p.rec.calls.size(), 3U) << "only the redrawn item calls back";
    EXPECT_EQ(again.bm.pixel(300, 300), rgb(0, 0, 255)) << "the inner map's cached preview";
    ASSERT_EQ(p.f.mapViews.size(), 2U);
    EXPECT_DOUBLE_EQ(p.f.mapViews[0]->centrex, 1234) << "the item's view record follows";
    EXPECT_DOUBLE_EQ(p.f.mapViews[0]->widthmm, 61);
    EXPECT_FALSE(p.f.refreshingMapItem);
}

TEST(Tfurniture, SmallOrUnpreviewedMapsShowSilverDiagonals) {
    const int32_t silver = rgb(192, 192, 192);
    struct Case {
        const char* what;
        double size; // mm at 10 px/mm
        bool preview;
        bool print;
        bool drawn;
    };
    const Case cases[] = {
        {"100 px in the design view", 10, true, false, false},
        {"100 px in print", 10, true, true, false},
        {"no preview in the design view", 30, false, false, false},
        {"no preview in print", 30, false, true, true},
        {"previewed", 30, true, false, true},
    };
    for (const Case& c : cases) {
        MapPage p;
        p.map.fwidth = c.size;
        p.map.fheight = c.size;
        p.map.mapData->showPreview = c.preview;
        Bitmap bm;
        int32_t diag = 0;
        const int32_t at = 100 + static_cast<int32_t>(c.size * 10) / 4; // on the diagonal
        if (c.print) {
            bm = p.render(1000);
            diag = bm.pixel(at, at);
        } else {
            View v(1000, 800, 10, 50, 40);
            p.f.Draw(v.view, true);
            diag = v.bm.pixel(at, at);
        }
        EXPECT_EQ(!p.rec.calls.empty(), c.drawn) << c.what;
        EXPECT_EQ(diag == silver, !c.drawn) << c.what;
    }
}

TEST(Tfurniture, LocatorRectanglesAndTheDragHandle) {
    MapPage p;
    p.f.onDrawMap = {};
    p.map.mapData->asLocation = true;
    // Another map: 20 x 20 mm at 1 : 2 500 centred on (1100, 1950): 50 m square, so its extent is
    // 1075..1125 x 1925..1975. On the locator (box centre (400, 300), 1 m a pixel) that is the
    // rectangle (475, 325)-(525, 375), drawn 5 pixels wide (0.5 mm at 10 px/mm) in dark red.
    Tpageitem& other = p.add(piMap, 75, 50, 20, 20);
    other.mapData->specifyCentre = true;
    other.mapData->specifyScale = true;
    other.mapData->centrex = 1100;
    other.mapData->centrey = 1950;
    other.mapData->scale = 2500;
    View v(1000, 800, 10, 50, 40);
    p.f.Draw(v.view, false);
    const int32_t loc = rgb(128, 0, 0);
    EXPECT_EQ(v.bm.pixel(475, 350), loc);
    EXPECT_EQ(v.bm.pixel(500, 325), loc);
    EXPECT_EQ(v.bm.pixel(490, 345), white) << "the brush is clear";
    EXPECT_NE(v.bm.pixel(470, 350), loc);
    // The drag handle: a circle of radius 12 at the box centre, its box kept for hit tests.
    EXPECT_EQ(p.map.mapData->dragBox, (TRect{388, 288, 412, 312}));
    EXPECT_EQ(v.bm.pixel(400, 300), white);
    EXPECT_EQ(v.bm.pixel(400, 288), rgb(255, 0, 0));

    // A located map wider than the locator is clipped to the locator's box.
    other.mapData->scale = 100000;
    View clipped(1000, 800, 10, 50, 40);
    p.f.Draw(clipped.view, false);
    EXPECT_EQ(clipped.bm.pixel(50, 300), white) << "nothing outside the locator";
}

TEST(Tfurniture, MarginTextsStandOutsideTheBoxAndAreDetokenisedInOrder) {
    fontman = new TfontMan(std::vector<std::string>{"Arial"});
    {
        MapPage p;
        p.f.onDrawMap = {};
        p.map.mapData->showPreview = false;
        p.map.mapData->marginFont = "Arial";
        p.map.mapData->tltext = "HH <scale>";
        p.map.mapData->bltext = "HH";
        p.f.onDetoken = {&p.rec, &Recorder::detoken};
        View v(1000, 800, 10, 50, 40);
        p.f.Draw(v.view, false);
        ASSERT_EQ(p.rec.texts.size(), 2U);
        EXPECT_EQ(p.rec.texts[0].find("<scale>"), std::string::npos) << p.rec.texts[0];
        EXPECT_NE(p.rec.texts[0].find("10"), std::string::npos) << p.rec.texts[0];
        EXPECT_EQ(p.rec.texts[1], "HH");
        // Box (100, 100)-(700, 500), gap px(0.4 x 2.5 mm) = 10: the top text's baseline at 90,
        // the bottom text's letters from 510.
        int32_t topInkBottom = -1, bottomInkTop = 10000, inkLeft = 10000;
        for (int32_t y = 0; y < 800; ++y)
            for (int32_t x = 0; x < 300; ++x) {
                if (v.bm.pixel(x, y) != 0)
                    continue;
                if (y < 100)
                    topInkBottom = std::max(topInkBottom, y);
                else if (y > 500)
                    bottomInkTop = std::min(bottomInkTop, y);
                inkLeft = std::min(inkLeft, x);
            }
        EXPECT_GE(topInkBottom, 87);
        EXPECT_LE(topInkBottom, 90);
        EXPECT_GE(bottomInkTop, 509);
        EXPECT_LE(bottomInkTop, 512);
        EXPECT_GE(inkLeft, 100);
        EXPECT_LE(inkLeft, 104);
    }
    delete fontman;
    fontman = nullptr;
}

TEST(Tfurniture, MainMapScaleForLegendAndScaleBarMaps) {
    {
        Page p(200, 200);
        p.f.UpdateMapViews();
        EXPECT_EQ(p.f.mainMap(), nullptr);
        EXPECT_DOUBLE_EQ(p.f.scaleForLegend, 10000);
        // The style drawing's legend scale is left alone: above 0 it would hide every map label.
        EXPECT_DOUBLE_EQ(r_microStyle::scaleForLegend, 0);
    }
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> sizes; // maps in pre-order
        int main;
    };
    const Case cases[] = {
        {"equal: the first", {{50, 40}, {50, 40}}, 0},
        {"wider but shorter takes over", {{50, 40}, {51, 30}}, 1},
        {"taller takes over", {{50, 40}, {40, 41}}, 1},
        {"smaller stays out", {{50, 40}, {20, 20}, {50, 40}}, 0},
    };
    for (const Case& c : cases) {
        Page p(200, 200);
        std::vector<Tpageitem*> maps;
        double x = 0;
        for (const auto& [w, h] : c.sizes) {
            maps.push_back(&p.add(piMap, x, 0, w, h));
            maps.back()->mapData->specifyScale = true;
            maps.back()->mapData->scale = 1000 * static_cast<double>(maps.size());
            x += 60;
        }
        p.f.UpdateMapViews();
        ASSERT_NE(p.f.mainMap(), nullptr) << c.what;
        EXPECT_EQ(p.f.mainMap()->p, maps[static_cast<std::size_t>(c.main)]) << c.what;
        EXPECT_DOUBLE_EQ(p.f.scaleForLegend, 1000.0 * (c.main + 1)) << c.what;
        EXPECT_DOUBLE_EQ(r_microStyle::scaleForLegend, 0) << c.what;
        EXPECT_EQ(p.f.mapViews.size(), c.sizes.size());
    }

    // Scale bars take their nearest map by their own offsets; the first of equals wins.
    Page p(200, 200);
    Tpageitem& m1 = p.add(piMap, 0, 0, 50, 50);
    Tpageitem& m2 = p.add(piMap, 100, 0, 50, 50);
    struct Bar {
        double left, top;
        Tpageitem* map;
    };
    const Bar bars[] = {{10, 10, &m1}, {120, 60, &m2}, {75, 20, &m1}, {90, 80, &m2}};
    std::vector<Tpageitem*> items;
    for (const Bar& b : bars)
        items.push_back(&p.add(piScaleBar, b.left, b.top, 10, 5));
    p.f.parentScalebars();
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->scaledata->mapdata, bars[i].map->mapData.get()) << i;
    Page empty(100, 100);
    Tpageitem& lone = empty.add(piScaleBar, 1, 1, 10, 5);
    empty.f.parentScalebars();
    EXPECT_EQ(lone.scaledata->mapdata, nullptr);
}

TEST(Tfurniture, MapViewsFollowTheProjectViewUnlessFixed) {
    Page p(200, 200);
    Tpageitem& follows = p.add(piMap, 0, 0, 100, 50);
    Tpageitem& fixed = p.add(piMap, 0, 60, 20, 20);
    fixed.mapData->specifyCentre = true;
    fixed.mapData->specifyScale = true;
    fixed.mapData->centrex = 1;
    fixed.mapData->centrey = 2;
    fixed.mapData->scale = 500;
    Tview project;
    project.centrex = 300000;
    project.centrey = 400000;
    project.setscale(25000);
    p.f.projectView = &project;
    p.f.UpdateMapViews();
    ASSERT_EQ(p.f.mapViews.size(), 2U);
    const TboxRecPlus& r = *p.f.mapViews[0];
    EXPECT_DOUBLE_EQ(r.centrex, 300000);
    EXPECT_DOUBLE_EQ(r.scale, 25000);
    // 100 x 50 mm at 1 : 25 000 is 2500 x 1250 m.
    EXPECT_DOUBLE_EQ(r.left, 300000 - 1250);
    EXPECT_DOUBLE_EQ(r.top, 400000 + 625);
    EXPECT_DOUBLE_EQ(r.y, 200);
    EXPECT_DOUBLE_EQ(p.f.mapViews[1]->centrex, 1);
    EXPECT_DOUBLE_EQ(p.f.mapViews[1]->scale, 500);
    EXPECT_EQ(p.f.mainMap()->p, &follows);
}

TEST(Tfurniture, ImagePlacementAndTheMiddleBand) {
    struct Case {
        const char* what;
        TRect content;
        double r;
        bool fixed;
        TRect placed;
    };
    const Case cases[] = {
        // 200 x 100 box, image 1:1: height-limited, width 100, margins 50.
        {"fitted across", {0, 0, 200, 100}, 1, false, {50, 0, 150, 100}},
        // 100 x 200 box, image 2:1: width-limited, height 50, margins 75.
        {"fitted down", {0, 0, 100, 200}, 2, false, {0, 75, 100, 125}},
        // odd margins round halves to even: 101 - 50 = 51 -> 25.5 -> 26.
        {"odd margin", {0, 0, 101, 100}, 0.5, false, {26, 0, 76, 100}},
        {"fixed width, taller than its box", {10, 10, 110, 60}, 0.5, true, {10, 10, 110, 210}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tfurniture::imagePlacement(c.content, c.r, c.fixed), c.placed) << c.what;
    EXPECT_EQ(Tfurniture::imagePlacement({0, 0, 10, 10}, 0, false), TRect{});

    // A 1000 x 4000 px image placed 100 x 400 and seen through 100 x 100 at its top: the source
    // is the top quarter moved down by rnd((300 div 2) / 400 x 4000) = 1500: the middle band.
    struct Source {
        const char* what;
        TRect placed, shown, visible, source;
    };
    const Source sources[] = {
        {"the box cuts a tall image: its middle band",
         {0, 0, 100, 400},
         {0, 0, 100, 100},
         {0, 0, 100, 100},
         {0, 1500, 1000, 2500}},
        {"the view cuts the right half",
         {0, 0, 100, 400},
         {0, 0, 100, 400},
         {50, 0, 100, 400},
         {500, 0, 1000, 4000}},
        // A box whose top half lies above the view shows the image's bottom half there, as a
        // view of the whole box does: nothing moves down.
        {"the view cuts the top half",
         {0, 0, 100, 400},
         {0, 0, 100, 400},
         {0, 200, 100, 400},
         {0, 2000, 1000, 4000}},
        // The middle band's top half cut by the view: rows 500 to 1000 of the placed image, moved
        // down by the box's band.
        {"the box and the view both cut",
         {0, 0, 100, 400},
         {0, 0, 100, 100},
         {0, 50, 100, 100},
         {0, 2000, 1000, 2500}},
    };
    for (const Source& c : sources)
        EXPECT_EQ(Tfurniture::imageSource(c.placed, c.shown, c.visible, 1000, 4000), c.source)
            << c.what;
}

// A 20 x 10 mm picture, red all over.
std::string writeRedPicture(const TestHome& home) {
    plat::gfx::MetafileDC mdc(plat::gfx::MetafileDC::Reference{}, TRect{0, 0, 2000, 1000});
    (void)mdc.fillRect({0, 0, 76, 38}, plat::gfx::Brush::solid(rgb(255, 0, 0)));
    const plat::gfx::Metafile mf = mdc.close();
    const std::string path = home.path() + "red.emf";
    EXPECT_TRUE(mf.saveToFile(path));
    return path;
}

TEST(Tfurniture, MetafilesFittedOrAtTheirRealSize) {
    TestHome home;
    const std::string file = writeRedPicture(home);
    const int32_t red = rgb(255, 0, 0);
    // A 30 x 20 mm item at (5, 5) mm with 2 mm margins: content (70, 70)-(330, 230), 260 x 160.
    for (bool real : {false, true}) {
        Page p(40, 30);
        Tpageitem& it = p.add(piMetafile, 5, 5, 30, 20);
        it.marginmm = 2;
        it.filename = file;
        it.realsize = real;
        it.colour = -1;
        const Bitmap bm = p.render(400);
        ASSERT_NE(it.emf, nullptr);
        if (!real) {
            // Fitted: full width, 130 high, centred: rows 85 to 215.
            EXPECT_EQ(bm.pixel(320, 150), red);
            EXPECT_EQ(bm.pixel(200, 80), white);
            EXPECT_EQ(bm.pixel(200, 90), red);
        } else {
            // 20 x 10 mm at 10 px/mm from the content's top-left: (70, 70)-(270, 170).
            EXPECT_EQ(bm.pixel(260, 160), red);
            EXPECT_EQ(bm.pixel(280, 100), white);
            EXPECT_EQ(bm.pixel(200, 180), white);
        }
    }
}

// A w x h picture in bands of colour: with `across`, left half red and right half blue; else top
// quarter green, middle half red and bottom quarter blue.
std::string writeBands(TestHome& home, const std::string& name, int32_t w, int32_t h, bool across) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y,
                        across          ? (x < w / 2 ? rgb(255, 0, 0) : rgb(0, 0, 255))
                        : y < h / 4     ? rgb(0, 255, 0)
                        : y < h - h / 4 ? rgb(255, 0, 0)
                                        : rgb(0, 0, 255));
    const std::string path = home.path() + name;
    EXPECT_TRUE(plat::gfx::saveBmp(path, bm));
    return path;
}

TEST(Tfurniture, ImagesAreFittedOrTakeTheWidthShowingTheirMiddleBand) {
    TestHome home;
    // The image list types files through the program's services.
    os = new Tos();
    // Settings and caches in the case's own home, not beside the test program.
    os->setconfig(plat::folders().config);
    struct Services {
        ~Services() { r_base::finalization(); }
    } services;
    const int32_t red = rgb(255, 0, 0);
    const int32_t blue = rgb(0, 0, 255);
    // A 30 x 20 mm item at (5, 5) mm with 2 mm margins: content (70, 70)-(330, 230), 260 x 160.
    {
        // Twice as wide as high, fitted: the full width, 130 high, rows 85 to 215.
        Page p(40, 30);
        Tpageitem& it = p.add(piImage, 5, 5, 30, 20);
        it.marginmm = 2;
        it.colour = -1;
        it.filename = writeBands(home, "wide.bmp", 40, 20, true);
        const Bitmap bm = p.render(400);
        ASSERT_GE(it.imageOb, 0);
        EXPECT_EQ(bm.pixel(100, 150), red);
        EXPECT_EQ(bm.pixel(300, 150), blue);
        EXPECT_EQ(bm.pixel(200, 80), white);
        EXPECT_EQ(bm.pixel(200, 220), white);
        EXPECT_EQ(bm.pixel(100, 88), red);
    }
    {
        // A PNG image is drawn as the BMP is.
        Page p(40, 30);
        Tpageitem& it = p.add(piImage, 5, 5, 30, 20);
        it.marginmm = 2;
        it.colour = -1;
        Bitmap bands(0, 0, plat::gfx::PixelFormat::Bgr24);
        ASSERT_TRUE(plat::gfx::loadImage(writeBands(home, "wide2.bmp", 40, 20, true), bands));
        it.filename = home.path() + "wide.png";
        ASSERT_TRUE(plat::gfx::saveImage(it.filename, bands, plat::gfx::ImageFormat::Png));
        const Bitmap bm = p.render(400);
        ASSERT_GE(it.imageOb, 0);
        EXPECT_EQ(bm.pixel(100, 150), red);
        EXPECT_EQ(bm.pixel(300, 150), blue);
        EXPECT_EQ(bm.pixel(200, 80), white);
    }
    {
        // Twice as high as wide at the content's width: 520 high, cut to the content's 160 rows,
        // which show the picture's middle band (red) rather than its top (green).
        Page p(40, 30);
        Tpageitem& it = p.add(piImage, 5, 5, 30, 20);
        it.marginmm = 2;
        it.colour = -1;
        it.fixedwidth = true;
        it.filename = writeBands(home, "tall.bmp", 20, 40, false);
        const Bitmap bm = p.render(400);
        for (const int32_t y : {72, 150, 228})
            EXPECT_EQ(bm.pixel(200, y), red) << y;
        EXPECT_EQ(bm.pixel(200, 235), white) << "nothing below the content";
    }
}

// A view that shows part of an image item draws there the pixels a view of the whole page
// draws: a fitted image and a tall one showing its middle band, cut by the view's top or bottom
// edge. Both are halved on the page, so that every cut falls between whole source rows.
TEST(Tfurniture, AnImageBoxPartlyOffTheViewShowsWhatTheWholeViewShowsThere) {
    TestHome home;
    os = new Tos();
    // Settings and caches in the case's own home, not beside the test program.
    os->setconfig(plat::folders().config);
    struct Services {
        ~Services() { r_base::finalization(); }
    } services;
    const std::string tall = writeBands(home, "tall.bmp", 520, 1040, false);
    const std::string wide = writeBands(home, "bands.bmp", 520, 260, false);
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "tall, middle band" : "fitted");
        Page p(40, 30);
        Tpageitem& it = p.add(piImage, 5, 5, 30, 20);
        it.marginmm = 2;
        it.colour = -1;
        it.fixedwidth = fixed;
        it.filename = fixed ? tall : wide;
        // The whole page at 10 px/mm, then bands of it 60 px high centred on page heights
        // that cut the content (rows 70 to 230) at different places.
        View whole(400, 300, 10, 20, 15);
        p.f.Draw(whole.view, false);
        for (const double centre : {9.0, 12.5, 15.0, 20.5}) {
            SCOPED_TRACE(centre);
            View part(400, 60, 10, 20, centre);
            p.f.Draw(part.view, false);
            const int32_t offset = 150 - 30 - static_cast<int32_t>(std::lround((centre - 15) * 10));
            int32_t differing = 0;
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 60; x < 340; ++x)
                    differing += part.bm.pixel(x, y) != whole.bm.pixel(x, y + offset);
            EXPECT_EQ(differing, 0) << "offset " << offset;
        }
    }
}

TEST(Tfurniture, UnreadableFilesShowTheNullFillAndDrawingGoesOn) {
    TestHome home;
    const std::string bad = home.writeFile("bad.emf", "not a picture");
    // A missing image, and one of a kind the image list holds but cannot size.
    const std::string unsized = home.writeFile("photo.png", "\x89PNG\r\n\x1a\n");
    const std::pair<int32_t, std::string> cases[] = {
        {piMetafile, bad}, {piImage, home.path() + "missing.png"}, {piImage, unsized}};
    for (const auto& [type, file] : cases) {
        Page p(40, 30);
        Tpageitem& it = p.add(type, 5, 5, 30, 20);
        it.filename = file;
        Bitmap bm;
        ASSERT_NO_THROW(bm = p.render(400));
        ASSERT_NO_THROW(bm = p.render(400)) << "a second drawing tries again quietly";
        int notWhite = 0;
        for (int32_t x = 50; x < 350; ++x)
            notWhite += bm.pixel(x, 200) != white;
        EXPECT_GT(notWhite, 50) << file << ": the null fill";
        EXPECT_EQ(bm.pixel(45, 200), white) << file;
    }
}

TEST(Tfurniture, NewPages) {
    Tfurniture f;
    f.root->add(piText);
    f.LoadNewPageWithMap(true);
    ASSERT_EQ(f.root->getCount(), 1);
    Tpageitem& m = *f.root->getItem(0);
    EXPECT_EQ(m.ftype, piMap);
    EXPECT_EQ(m.uid, 1);
    EXPECT_DOUBLE_EQ(m.fwidth, 297 - 24);
    EXPECT_DOUBLE_EQ(m.fheight, 210 - 24);
    EXPECT_EQ(m.mapData->collarType, 4);
    EXPECT_DOUBLE_EQ(m.mapData->collarwidth, 5);
    EXPECT_EQ(m.id, 1);
    f.LoadNewPageWithMap(false);
    EXPECT_EQ(f.root->getItem(0)->mapData->collarType, 1);
    f.LoadNewpage();
    EXPECT_EQ(f.root->getCount(), 0);
    EXPECT_DOUBLE_EQ(f.root->fwidth, 297);
}

} // namespace
} // namespace qv::test::Tfurniture_test

#include "SymbolEditFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TsliderLite.h"
#include "objects/r_Dra.h"
#include "platform/base/Messages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test::TsymbolEditor_test {
namespace {

using SymbolCanvas = SymbolEditFixture;

// The inked columns (not white) of one row of the identity bitmap.
int32_t inkedWidth(const TsymbolEditor& c, int32_t row) {
    int32_t n = 0;
    for (int32_t x = 0; x < c.idbm->width(); ++x)
        n += c.idbm->bitmap().pixel(x, row) != 0xFFFFFF ? 1 : 0;
    return n;
}

TEST_F(SymbolCanvas, SizesItsBitmapsAndDrawsTheSquareTenEleventhsHigh) {
    EXPECT_EQ(canvas->height(), 452);
    EXPECT_EQ(canvas->bm->width(), 450);
    EXPECT_EQ(canvas->idbm->height(), 450);
    EXPECT_DOUBLE_EQ(canvas->view->mp(), 220.0 / 450.0);
    // The symbol is 409 pixels high (450 x 10 / 11): 100 units are 204.5 pixels, rounded half
    // to even to 204 either side of the centre, so a square of +-100 fills columns 21 to 428
    // (a symbol 410 high would fill 410 columns) and one of +-50 (102.25 pixels) columns 123
    // to 326.
    define("sq;polygon,0:0,5,-100,-100,100,-100,100,100,-100,100,-100,-100,0");
    EXPECT_EQ(inkedWidth(*canvas, 225), 408);
    define("sq;polygon,0:0,5,-50,-50,50,-50,50,50,-50,50,-50,-50,0");
    EXPECT_EQ(inkedWidth(*canvas, 225), 204);
    // A canvas too small for a square draws nothing and survives.
    canvas->setBounds(canvas->left(), 0, 2, 2);
    app->processMessages();
    EXPECT_EQ(canvas->bm->width(), 0);
    canvas->redraw();
}

struct GestureCase {
    const char* name;
    int32_t tool;
    std::vector<TPoint> clicks; // one press and release each (two points: a drag)
    bool drag;
    uint32_t type;
    Txyvalues xy = {};
    double cx = 0;
    double cy = 0;
    double radius = 0;
};

TEST_F(SymbolCanvas, EachToolsGestureStoresItsElementInDesignUnits) {
    const double u22 = 22.0; // 45 pixels
    const double u44 = 44.0; // 90 pixels
    const GestureCase cases[] = {
        {.name = "line through three clicks",
         .tool = symbolTool::line,
         .clicks = {{225, 225}, {270, 180}, {315, 225}},
         .drag = false,
         .type = symbolKind::line,
         .xy = {{0, 0}, {u22, u22}, {u44, 0}},
         .cx = 0,
         .cy = 0,
         .radius = 0},
        {.name = "polygon closed",
         .tool = symbolTool::polygon,
         .clicks = {{180, 180}, {270, 180}, {270, 270}},
         .drag = false,
         .type = symbolKind::polygon,
         .xy = {{-u22, u22}, {u22, u22}, {u22, -u22}, {-u22, u22}},
         .cx = 0,
         .cy = 0,
         .radius = 0},
        {.name = "rectangle from upper right to lower left, corners reordered",
         .tool = symbolTool::rectangle,
         .clicks = {{315, 135}, {135, 315}},
         .drag = true,
         .type = symbolKind::rectangle,
         .xy = {{-u44, -u44}, {u44, u44}},
         .cx = 0,
         .cy = 0,
         .radius = 0},
        {.name = "circle from centre to rim",
         .tool = symbolTool::circle,
         .clicks = {{225, 225}, {315, 225}},
         .drag = true,
         .type = symbolKind::circle,
         .xy = {},
         .cx = 0,
         .cy = 0,
         .radius = u44},
        {.name = "text at the click",
         .tool = symbolTool::text,
         .clicks = {{225, 180}},
         .drag = false,
         .type = symbolKind::text,
         .xy = {},
         .cx = 0,
         .cy = u22,
         .radius = 0},
        {.name = "point at the click",
         .tool = symbolTool::point,
         .clicks = {{270, 270}},
         .drag = false,
         .type = symbolKind::symbol,
         .xy = {},
         .cx = u22,
         .cy = -u22,
         .radius = 50},
    };
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        define("s");
        tool(c.tool);
        if (c.drag)
            drag(c.clicks[0], c.clicks[1]);
        else
            for (const TPoint p : c.clicks)
                click(p);
        if (c.tool == symbolTool::line || c.tool == symbolTool::polygon)
            rightClick(c.clicks.back());
        ASSERT_EQ(count(), 1);
        const TelementRec& e = element(0);
        EXPECT_EQ(e.obType, c.type);
        ASSERT_EQ(e.xy.size(), c.xy.size());
        for (std::size_t i = 0; i < c.xy.size(); ++i) {
            EXPECT_NEAR(e.xy[i].x, c.xy[i].x, 1e-9) << i;
            EXPECT_NEAR(e.xy[i].y, c.xy[i].y, 1e-9) << i;
        }
        if (c.xy.empty()) {
            EXPECT_NEAR(e.cx, c.cx, 1e-9);
            EXPECT_NEAR(e.cy, c.cy, 1e-9);
            if (c.radius > 0) {
                EXPECT_NEAR(e.radius, c.radius, 1e-9);
            }
        }
        // The new element is the only selected one and the editor's current element.
        EXPECT_TRUE(e.selected);
        EXPECT_EQ(ctrl->fele, &e);
        EXPECT_TRUE(ctrl->pt.empty());
    }
    // New texts and points take their fixed defaults.
    define("s");
    tool(symbolTool::text);
    click({225, 225});
    EXPECT_EQ(element(0).textstr, "A");
    EXPECT_EQ(element(0).fontname, "Arial");
    EXPECT_DOUBLE_EQ(element(0).linewidth, 50);
    tool(symbolTool::point);
    click({225, 225});
    EXPECT_EQ(element(1).symbol, 7u);
    EXPECT_DOUBLE_EQ(element(1).linewidth, 2.5);
}

TEST_F(SymbolCanvas, InsertionPointSnapsToTheCentreInsideTheCentreBox) {
    struct Case {
        const char* name;
        TPoint at;
        double x, y;
    };
    const Case cases[] = {
        {"inside the centre box", {228, 222}, 0, 0},
        {"outside it", {270, 225}, 22, 0},
        {"the box's right edge is out", {229, 225}, units(4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        define("s");
        tool(symbolTool::insertion);
        click(c.at);
        EXPECT_NEAR(symbol().insertx, c.x, 1e-9);
        EXPECT_NEAR(symbol().inserty, c.y, 1e-9);
        EXPECT_EQ(count(), 0);
    }
}

TEST_F(SymbolCanvas, SmallCircleAndRectangleGesturesBeepAndMakeNothing) {
    for (const int32_t t : {symbolTool::circle, symbolTool::rectangle}) {
        SCOPED_TRACE(t);
        define("s");
        tool(t);
        const std::size_t before = sounds.played.size();
        drag({225, 225}, {229, 221}); // 4 pixels each way
        EXPECT_EQ(count(), 0);
        EXPECT_TRUE(ctrl->pt.empty());
        EXPECT_EQ(sounds.played.size(), before + 1);
        drag({225, 225}, {230, 225}); // 5 pixels: a shape
        EXPECT_EQ(count(), 1);
    }
}

TEST_F(SymbolCanvas, BackspaceEscapeAndTheRightButtonOnADrawingInProgress) {
    define("s");
    tool(symbolTool::line);
    click({100, 100});
    click({150, 100});
    click({200, 100});
    ASSERT_EQ(ctrl->pt.size(), 3u);
    key(plat::ui::VK_BACK);
    EXPECT_EQ(ctrl->pt.size(), 2u);
    key(plat::ui::VK_ESCAPE);
    EXPECT_TRUE(ctrl->pt.empty());
    EXPECT_EQ(count(), 0);
    click({100, 300});
    click({190, 300});
    rightClick({190, 300});
    ASSERT_EQ(count(), 1);
    ASSERT_EQ(element(0).xy.size(), 2u);
    EXPECT_NEAR(element(0).xy[1].x - element(0).xy[0].x, 44, 1e-9);
    // Another tool in the middle of a polygon finishes it with two points, drops it with one.
    tool(symbolTool::polygon);
    click({100, 200});
    tool(symbolTool::line);
    EXPECT_EQ(count(), 1);
    tool(symbolTool::polygon);
    click({100, 200});
    click({150, 200});
    tool(symbolTool::edit);
    EXPECT_EQ(count(), 2);
}

// Elements for the edit tool: a line, a polygon, a rectangle, a circle, a text and a point.
// Pixels: design (x, y) lies at (225 + x / mp, 225 - y / mp), 45 pixels to 22 units.
const char* const kShapes = "shapes"
                            ";line,1.00,0,3,-88.00,66.00,-44.00,66.00,0.00,66.00"
                            ";polygon,255:255,5,-88.00,-22.00,-44.00,-22.00,-44.00,-66.00,"
                            "-88.00,-66.00,-88.00,-22.00,0"
                            ";rectangle,255:255,22.00,22.00,66.00,66.00,0"
                            ";circle,44.00,-44.00,22.00,255:255,0"
                            ";text,0.00,0.00,22.00,0:0,\"I\",\"Arial\""
                            ";symbol,7,-22.00,-88.00,11.00,0:0,2.50";

TEST_F(SymbolCanvas, HoverFindsElementsAndTheirPartsByThePickingBitmap) {
    define(kShapes);
    struct Case {
        const char* name;
        TPoint at;
        int32_t hit, boxHit, v;
        bool onVertex;
    };
    const Case cases[] = {
        {"empty paper", {400, 400}, -1, 0, -1, false},
        {"a line vertex", {135, 90}, 0, 30, 1, true},
        {"a line segment", {112, 90}, 0, 30, 0, false},
        {"the polygon's inside", {90, 315}, 1, 1, -1, false},
        {"the polygon's outline near a corner", {134, 271}, 1, 30, 1, true},
        {"the rectangle's inside", {315, 135}, 2, 1, -1, false},
        {"the rectangle's left edge", {271, 135}, 2, 1 + 2, -1, false},
        {"the rectangle's top right corner", {359, 91}, 2, 1 + 4 + 8, -1, false},
        {"the circle's middle", {315, 315}, 3, 1, -1, false},
        {"the circle's rim", {315, 271}, 3, 30, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        move(c.at);
        EXPECT_EQ(canvas->hit, c.hit);
        EXPECT_EQ(canvas->boxHit, c.boxHit);
        EXPECT_EQ(canvas->v, c.v);
        if (c.v >= 0) {
            EXPECT_EQ(canvas->u == 0, c.onVertex);
        }
    }
}

TEST_F(SymbolCanvas, DragsMoveAndReshapeByElementType) {
    define(kShapes);
    // The polygon's inside moves all its points.
    drag({90, 315}, {90 + 45, 315 - 45});
    EXPECT_NEAR(element(1).xy[0].x, -88 + 22, 1e-9);
    EXPECT_NEAR(element(1).xy[0].y, -22 + 22, 1e-9);
    EXPECT_TRUE(element(1).selected);
    EXPECT_EQ(ctrl->fele, &element(1));
    // The circle's middle moves its centre; its rim sets its radius.
    drag({315, 315}, {315, 315 + 45});
    EXPECT_NEAR(element(3).cy, -66, 1e-9);
    drag({315, 360 - 44}, {315, 360 - 90});
    EXPECT_NEAR(element(3).radius, units(90), 1e-9);
    // The rectangle's left edge moves only its left side.
    drag({271, 135}, {249, 135});
    EXPECT_NEAR(element(2).xy[0].x, units(249 - 225), 1e-9);
    EXPECT_NEAR(element(2).xy[1].x, 66, 1e-9);
    EXPECT_NEAR(element(2).xy[0].y, 22, 1e-9);
    EXPECT_NEAR(element(2).xy[1].y, 66, 1e-9);
    // The text's top band sets its height.
    // The band is the top 3 pixels of the 45 pixels of the text's height.
    const int32_t band = 225 - 43;
    move({225, band});
    EXPECT_EQ(canvas->hit, 4);
    EXPECT_EQ(canvas->boxHit, 30);
    drag({225, band}, {225, 225 - 90});
    EXPECT_NEAR(element(4).linewidth, 44, 1e-9);
}

TEST_F(SymbolCanvas, SymbolRimResizesAndMovesTheSizeSlider) {
    // A solid circle of 95 units in its own square: at radius 20 it reaches 19 units (38.9
    // pixels); the rim is the outer 5 pixels of the radius (from 35.9 pixels).
    define("s;symbol,1,0.00,0.00,20.00,0:0,2.50");
    const TPoint rim{225 + 37, 225};
    move(rim);
    ASSERT_EQ(canvas->hit, 0);
    ASSERT_EQ(canvas->boxHit, 30);
    drag(rim, {225 + 45, 225});
    EXPECT_NEAR(element(0).radius, 22, 1e-9);
    EXPECT_NEAR(ctrl->sizeBox->position(), 22, 1e-6);
}

TEST_F(SymbolCanvas, LineVerticesAreInsertedDraggedDroppedAndDeleted) {
    define("l;line,1.00,0,3,-88.00,0.00,0.00,0.00,88.00,0.00");
    // A press on the segment after vertex 0 inserts a vertex and drags it.
    drag({180, 225}, {180, 180});
    ASSERT_EQ(element(0).xy.size(), 4u);
    EXPECT_NEAR(element(0).xy[1].x, units(180 - 225), 1e-9);
    EXPECT_NEAR(element(0).xy[1].y, 22, 1e-9);
    // An interior vertex released within 6 pixels of a neighbour is dropped.
    const std::size_t before = sounds.played.size();
    drag({180, 180}, {225 - 4, 225});
    EXPECT_EQ(element(0).xy.size(), 3u);
    EXPECT_EQ(sounds.played.size(), before + 1);
    // A click on a vertex deletes it, down to one vertex.
    click({225, 225});
    ASSERT_EQ(element(0).xy.size(), 2u);
    EXPECT_NEAR(element(0).xy[1].x, 88, 1e-9);
    click({405, 225});
    click({45, 225});
    EXPECT_EQ(element(0).xy.size(), 1u);
    canvas->redraw(); // a line of one vertex still draws
}

TEST_F(SymbolCanvas, PolygonOutlineKeysAndTheClosingVertex) {
    define("p;polygon,255:255,5,-44.00,-44.00,44.00,-44.00,44.00,44.00,-44.00,44.00,"
           "-44.00,-44.00,0");
    // Dragging the first vertex keeps the ring closed.
    drag({136, 314}, {126, 324});
    const Txyvalues& xy = element(0).xy;
    ASSERT_EQ(xy.size(), 5u);
    EXPECT_EQ(xy.front(), xy.back());
    EXPECT_NEAR(xy[0].x, units(126 - 225), 1e-9);
    // A key with the pointer on the outline deletes the vertex at or before it.
    move({314, 200}); // on the edge from vertex 1 to vertex 2
    EXPECT_EQ(canvas->vertexHit, 1);
    key('X');
    ASSERT_EQ(element(0).xy.size(), 4u);
    EXPECT_NEAR(element(0).xy[1].y, 44, 1e-9);
    // Deleting the first vertex moves the closing vertex onto the new first.
    move({127, 323});
    ASSERT_EQ(canvas->vertexHit, 0);
    key('X');
    ASSERT_EQ(element(0).xy.size(), 3u);
    EXPECT_EQ(element(0).xy.front(), element(0).xy.back());
}

TEST_F(SymbolCanvas, HoverStateDoesNotOutliveADeletedElement) {
    define("p;polygon,255:255,5,-44.00,-44.00,44.00,-44.00,44.00,44.00,-44.00,44.00,"
           "-44.00,-44.00,0");
    click({225, 225});
    ASSERT_EQ(ctrl->fele, &element(0));
    move({314, 200});
    ASSERT_EQ(canvas->vertexHit, 1);
    // Delete from the element editor, then a key with the pointer still resting there.
    ctrl->doclick(ctrl->delBut);
    app->processMessages();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(ctrl->fele, nullptr);
    EXPECT_EQ(canvas->vertexHit, -1);
    key('X');
    EXPECT_EQ(count(), 0);
}

TEST_F(SymbolCanvas, MarkersOfRingsAreNeverMovedOrHit) {
    // An outer square with a square hole.
    define("r;polygon,255:255,12,-999.00,5.00,-88.00,-88.00,88.00,-88.00,88.00,88.00,"
           "-88.00,88.00,-88.00,-88.00,-999.00,5.00,-22.00,-22.00,22.00,-22.00,22.00,22.00,"
           "-22.00,22.00,-22.00,-22.00,0");
    ASSERT_EQ(element(0).xy.size(), 12u);
    // Moving the polygon by its body moves every ring point and no marker.
    drag({225 - 100, 225}, {225 - 100 + 45, 225});
    const Txyvalues& xy = element(0).xy;
    EXPECT_EQ(xy[0], (xyrec{-999, 5}));
    EXPECT_EQ(xy[6], (xyrec{-999, 5}));
    EXPECT_NEAR(xy[1].x, -88 + 22, 1e-9);
    EXPECT_NEAR(xy[7].x, -22 + 22, 1e-9);
    // The hole's first vertex dragged keeps the hole closed; the outer ring is untouched.
    const TPoint holeCorner{225, 225 + 45};
    move(holeCorner);
    ASSERT_EQ(canvas->v, 7);
    drag(holeCorner, {225 - 10, 225 + 55});
    EXPECT_EQ(xy[7], xy[11]);
    EXPECT_EQ(xy[1], xy[5]);
    // Deleting a hole vertex by key recounts its marker.
    move({225 + 90, 225}); // the hole's right edge, between its vertices 1 and 2
    ASSERT_EQ(canvas->vertexHit, 8);
    key('X');
    EXPECT_EQ(element(0).xy.size(), 11u);
    EXPECT_EQ(element(0).xy[6], (xyrec{-999, 4}));
    canvas->redraw();
}

TEST_F(SymbolCanvas, WithoutAnElementEditorItOnlyShows) {
    TsymbolEditor* alone = new TsymbolEditor(form.get());
    alone->setParent(form.get());
    alone->ms = ms.get();
    alone->setBounds(0, 0, 102, 102);
    alone->setelements(&symbol());
    app->processMessages();
    const TPoint s = alone->clientToScreen(TPoint{50, 50});
    hb->click(s.x, s.y);
    hb->pressKey(plat::ui::VK_ESCAPE);
    app->processMessages();
    EXPECT_EQ(alone->hit, -1);
    delete alone;
}

// A selected unfilled shape shows its anchor glyph below its left corner; the pointer on it,
// off the shape, takes hold of the whole element.
TEST_F(SymbolCanvas, AnchorGlyphOfASelectedElementMovesIt) {
    define("c;circle,0.00,0.00,22.00,255:255,yes,1.00");
    element(0).selected = true;
    canvas->redraw();
    ASSERT_NE(element(0).anchorx, -100);
    const TPoint anchor{element(0).anchorx, element(0).anchory};
    move(anchor);
    EXPECT_EQ(canvas->hit, 0);
    EXPECT_EQ(canvas->boxHit, TsymbolEditor::kHitAnchor);
    drag(anchor, {anchor.x + 45, anchor.y});
    EXPECT_NEAR(element(0).cx, 22, 1e-9);
}

// A pop-up canvas writes its symbol back into the shared library as it hides.
TEST_F(SymbolCanvas, HidingAPopUpCanvasWritesTheSharedLibrary) {
    auto shared = TcustomSymbols::createEmpty();
    TcustomSymbols* sharedLib = shared.get();
    TsymbolElements* mine = sharedLib->getItem(sharedLib->add(std::string("pop")));
    r_Dra::setCustomSymbols(std::move(shared));
    TsymbolEditor* alone = new TsymbolEditor(form.get());
    alone->setParent(form.get());
    alone->ms = ms.get();
    alone->setBounds(0, 0, 102, 102);
    alone->setelements(mine);
    alone->setvis(true);
    mine->name = "renamed";
    alone->setvis(false);
    EXPECT_NE(sharedLib->list[0].find("=renamed"), std::string::npos);
    delete alone;
    r_Dra::setCustomSymbols(nullptr);
}

// Every non-white pixel of the picking bitmap names an element that covers it, and every
// element has pixels there.
TEST_F(SymbolCanvas, PickingBitmapDecodesToTheElementsUnderEachPixel) {
    define("all"
           ";text,-60.00,40.00,40.00,0:0,\"W\",\"Arial\""
           ";circle,50.00,50.00,30.00,255:255,0"
           ";circle,50.00,-50.00,30.00,255:255,yes,4.00"
           ";polygon,255:255,12,-999.00,5.00,-90.00,-90.00,-10.00,-90.00,-10.00,-10.00,"
           "-90.00,-10.00,-90.00,-90.00,-999.00,5.00,-60.00,-60.00,-40.00,-60.00,-40.00,-40.00,"
           "-60.00,-40.00,-60.00,-60.00,0"
           ";line,3.00,0,2,0.00,95.00,90.00,95.00"
           ";text,-30.00,60.00,30.00,0:0,\"i\",\"Arial\"");
    // A picture element: a 4 x 4 bitmap of two colours, 40 units wide at (0, 10).
    TelementRec& pic = *symbol().getitem(symbol().add());
    pic.obType = symbolKind::bitmap;
    pic.cx = 0;
    pic.cy = 10;
    pic.radius = 20;
    pic.bm = std::make_unique<plat::gfx::Bitmap>(4, 4, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            pic.bm->setPixel(x, y, (x + y) % 2 ? 0x000003 : 0x000001);
    canvas->redraw();
    const double mp = canvas->view->mp();
    const int32_t n = count();
    std::vector<int32_t> pixels(static_cast<std::size_t>(n), 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < canvas->idbm->height(); ++y)
        for (int32_t x = 0; x < canvas->idbm->width(); ++x) {
            const int32_t id = canvas->idbm->bitmap().pixel(x, y);
            if (id == 0xFFFFFF)
                continue;
            ASSERT_GE(id, 0);
            ASSERT_LT(id, n) << x << "," << y;
            ++pixels[static_cast<std::size_t>(id)];
            const TelementRec& e = element(id);
            double wx = 0;
            double wy = 0;
            canvas->view->worldXY(wx, wy, x + 0.5, y + 0.5);
            bool covers = true;
            switch (e.obType) {
            case symbolKind::circle: {
                const double d = std::hypot(wx - e.cx, wy - e.cy);
                const double half = (e.linewidth / 2 + 1.5) * (409.0 / 200.0) * mp;
                covers = e.transparent ? std::abs(d - e.radius) <= half : d <= e.radius + 1.5 * mp;
                break;
            }
            case symbolKind::polygon: {
                // Inside the outer ring and outside the hole, with a pixel's slack on the edges.
                const double s = 1.5 * mp;
                const bool outer = wx >= -90 - s && wx <= -10 + s && wy >= -90 - s && wy <= -10 + s;
                const bool hole = wx > -60 + s && wx < -40 - s && wy > -60 + s && wy < -40 - s;
                covers = outer && !hole;
                break;
            }
            case symbolKind::line: {
                const double half = (e.linewidth / 2 + 1) * (409.0 / 200.0) * mp + mp;
                covers = wx >= -half && wx <= 90 + half && std::abs(wy - 95) <= half;
                break;
            }
            case symbolKind::bitmap:
                covers = std::abs(wx - 0) <= 20 + mp && std::abs(wy - 10) <= 20 + mp;
                break;
            case symbolKind::text:
                // A glyph lies within its height above its baseline and half a height beside it.
                // (an "i" dot may stand a little above the height).
                covers = wy >= e.cy - 0.3 * e.linewidth && wy <= e.cy + 1.25 * e.linewidth &&
                         std::abs(wx - e.cx) <= e.linewidth;
                break;
            default:
                break;
            }
            if (!covers) {
                ++wrong;
                ADD_FAILURE() << "pixel " << x << "," << y << " reads element " << id;
                if (wrong > 5)
                    return;
            }
        }
    EXPECT_EQ(wrong, 0);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_GT(pixels[static_cast<std::size_t>(i)], 0) << "element " << i;
}

} // namespace
} // namespace qv::test::TsymbolEditor_test

// The page design view: hovering, selecting, moving, resizing and nudging boxes, dragging arrow
// tips and map content, the scale menu, painting, and the box type names.

#include "DesignViewFixture.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "page/TmapBox.h"

#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "page/r_Page.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Menus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TtemplateView_test {
namespace {

using namespace plat::ui;

class TtemplateViewTest : public DesignViewFixture {};

TEST(TypeName, WordsOfTheBoxTypes) {
    // The last three types have no word and must give an empty string.
    const struct {
        int32_t type;
        const char* word;
    } cases[] = {{0, "page"},
                 {2, "blank panel"},
                 {3, "map collar"},
                 {4, "rich text"},
                 {5, "north point"},
                 {6, "scale"},
                 {7, "text"},
                 {10, "legend"},
                 {11, "image"},
                 {15, "document"},
                 {8, ""},
                 {1, ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(r_Page::TypeName(c.type), c.word) << c.type;
}

class TypeNameWords : public UiFixture {};

TEST_F(TypeNameWords, PassThroughTheFurnitureWordGroup) {
    std::vector<std::string> asked;
    struct Hook : plat::TObject {
        std::vector<std::string>* asked = nullptr;
        // The handler records the group and term it was asked for, then wraps the term in place.
        // Finding the brackets in the result proves that the changed term is returned, even for an
        // empty word.
        void lingua(plat::TObject* sender) {
            auto* o = static_cast<Tos*>(sender);
            asked->push_back(o->linguaGroup + "|" + o->linguaTerm);
            o->linguaTerm = "<" + o->linguaTerm + ">";
        }
    } hook;
    hook.asked = &asked;
    os->onLingua = {&hook, &Hook::lingua};
    EXPECT_EQ(r_Page::TypeName(3), "<map collar>");
    EXPECT_EQ(r_Page::TypeName(8), "<>");
    // The handler refers to a local object, so it is removed before that object goes out of scope.
    os->onLingua = {};
    EXPECT_EQ(asked, (std::vector<std::string>{"furniture|map collar", "furniture|"}));
}

TEST_F(TtemplateViewTest, HoverCodesGiveCursorsAndHints) {
    const TPoint tl = px(100, 140); // the panel's top-left corner
    const TPoint br = px(180, 200); // its bottom-right corner
    const int32_t midx = (tl.x + br.x) / 2;
    const int32_t midy = (tl.y + br.y) / 2;
    // The edge codes add up: 1 inside the box, 2 left, 4 top, 8 right and 16 bottom. The right
    // edge from inside is 8 + 1 = 9, the bottom-right corner from outside 8 + 16 = 24, and the
    // bottom-left corner from inside 1 + 2 + 16 = 19. Map content and the arrow tip have the codes
    // 32 and 33.
    const struct {
        const char* what;
        TPoint at;
        int32_t code;
        Tpageitem* box;
        TCursor cursor;
        const char* hint;
    } cases[] = {
        {"the desk outside the page", {3, 3}, 1, f->root.get(), crDefault, ""},
        {"the page outside every box", px(190, 280), 1, f->root.get(), crHandPoint, "page"},
        {"inside the panel", {midx, midy}, 1, panel, crHandPoint, "blank panel"},
        {"inside the panel's child", px(160, 180), 1, child, crHandPoint, "text"},
        {"the map content", px(95, 70), 32, map, crSizeAll, "drag map content"},
        {"the arrow tip", px(50, 100), 33, text, crSizeAll, "drag arrow tip"},
        {"left edge, outside", {tl.x - 2, midy}, 2, panel, crSizeWE, ""},
        {"right edge, inside", {br.x - 1, midy}, 9, panel, crSizeWE, ""},
        {"top edge, inside", {midx, tl.y + 1}, 5, panel, crSizeNS, ""},
        {"bottom edge, outside", {midx, br.y + 2}, 16, panel, crSizeNS, ""},
        {"top-left corner", {tl.x + 1, tl.y + 1}, 7, panel, crSizeNWSE, ""},
        {"bottom-right corner", {br.x + 1, br.y + 1}, 24, panel, crSizeNWSE, ""},
        {"top-right corner", {br.x - 1, tl.y - 1}, 12, panel, crSizeNESW, ""},
        {"bottom-left corner", {tl.x + 1, br.y - 1}, 19, panel, crSizeNESW, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        moveTo(c.at);
        EXPECT_EQ(tv->fHit, c.code);
        EXPECT_EQ(tv->fover, c.box);
        EXPECT_EQ(tv->cursor(), c.cursor);
        EXPECT_EQ(tv->hint(), c.hint);
        // Edges and the desk have no hint text, so showHint is only required where there are words
        // to show.
        if (*c.hint) {
            EXPECT_TRUE(tv->showHint());
        }
    }
}

// A shift of 4 pixels still counts as a click and 5 pixels as a drag. The positions start off the
// 1 mm grid, so any snapping by a mere click would show up.
TEST_F(TtemplateViewTest, AClickSelectsAndKeepsThePositionAMoveSnaps) {
    f->snapGrid = 1;
    const struct {
        int32_t dx;
        bool moved;
    } cases[] = {{4, false}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        text->leftmm = 20.3;
        text->topmm = 140.2;
        // Another box is selected beforehand: a click must move the selection to the text, a drag
        // must leave it on the panel.
        f->setsel(panel);
        int selects = 0;
        struct Counter : plat::TObject {
            int* n = nullptr;
            void hit(plat::TObject*) { ++*n; }
        } counter;
        counter.n = &selects;
        tv->onSelect = {&counter, &Counter::hit};
        const TPoint from = px(40, 150);
        drag(from, {from.x + c.dx, from.y});
        // The counter lives only for this pass of the loop, so the handler is detached right after
        // the drag.
        tv->onSelect = {};
        if (!c.moved) {
            EXPECT_EQ(f->fselected, text);
            EXPECT_EQ(selects, 1);
            EXPECT_EQ(text->leftmm, 20.3) << "bit-identical after the click";
            EXPECT_EQ(text->topmm, 140.2);
        } else {
            EXPECT_EQ(f->fselected, panel);
            EXPECT_EQ(selects, 0);
            EXPECT_EQ(text->leftmm, 23) << "20.3 + 2.5 snapped";
            // The drag is horizontal, yet the top is snapped too, from 140.2 to 140.
            EXPECT_EQ(text->topmm, 140);
        }
        EXPECT_FALSE(tv->changed);
        // The release also forgets the box under the pointer; the next mouse move has to find it
        // again.
        EXPECT_EQ(tv->fover, nullptr);
    }
}

TEST_F(TtemplateViewTest, EdgeDragsNeverGoBelowATenthOfAMillimetre) {
    Tpageitem& b = add(*f->root, piText, 150, 240, 10, 10);
    zoom(0.5);
    const TPoint left = px(150, 245);
    // The drag takes 30 pixels, 15 mm, from a box only 10 mm wide. The left edge follows the mouse
    // from 150 to 165 while the width stops at 0.1 mm instead of turning negative.
    drag({left.x + 1, left.y}, {left.x + 1 + 30, left.y});
    EXPECT_NEAR(b.leftmm, 165, 1e-9);
    EXPECT_DOUBLE_EQ(b.fwidth, 0.1);
    EXPECT_DOUBLE_EQ(b.fheight, 10);
}

TEST_F(TtemplateViewTest, ACornerOfABoxWithAnAspectChangesItsWidthOnly) {
    const struct {
        const char* what;
        Tpageitem* box;
        // The image grows from 40 to 50 mm in width and its height follows as 50 / 2 = 25,
        // ignoring the 3 mm of vertical movement. The panel takes both movements, from 80 x 60 to
        // 90 x 63.
        double w, h;
    } cases[] = {{"an image with an aspect of 2", image, 50, 25}, {"a plain panel", panel, 90, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pulling the bottom-right corner must leave the top-left one fixed, so the old position
        // is kept for an exact comparison.
        const double l = c.box->leftmm, t = c.box->topmm;
        const TPoint corner =
            px(c.box->getx() + c.box->fwidth, f->root->fheight - c.box->gety() + c.box->fheight);
        // 10 mm right and 3 mm down.
        drag({corner.x - 1, corner.y - 1}, {corner.x - 1 + 20, corner.y - 1 + 6});
        EXPECT_NEAR(c.box->fwidth, c.w, 1e-9);
        EXPECT_NEAR(c.box->fheight, c.h, 1e-9);
        EXPECT_EQ(c.box->leftmm, l);
        EXPECT_EQ(c.box->topmm, t);
    }
}

TEST_F(TtemplateViewTest, ArrowKeysNudgeTheSelectedBoxUnsnapped) {
    f->snapGrid = 1;
    // The page itself is the selected box here, so the keys shift the root.
    f->setsel(f->root.get());
    // Keys 37 to 40 are left, up, right and down, and top grows downwards. A step is 1 mm, or 0.25
    // mm once the magnification is above 1; the 0.25 mm step also shows that the 1 mm grid is not
    // applied. Key 65 is no arrow and moves nothing.
    const struct {
        double mmPerPixel;
        uint16_t key;
        double dx, dy;
    } cases[] = {
        {0.5, 37, -1, 0},     {0.5, 38, 0, -1},    {0.5, 39, 1, 0}, {0.5, 40, 0, 1},
        {0.05, 37, -0.25, 0}, {0.05, 40, 0, 0.25}, {0.5, 65, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mmPerPixel) + " key " + std::to_string(c.key));
        zoom(c.mmPerPixel);
        // Makes sure the zoom really falls on the side of the step change that the case expects.
        ASSERT_EQ(f->magnify > 1, c.mmPerPixel < 0.25);
        const double l = f->root->leftmm, t = f->root->topmm;
        tv->doKeyUp(c.key, 0);
        EXPECT_DOUBLE_EQ(f->root->leftmm, l + c.dx);
        EXPECT_DOUBLE_EQ(f->root->topmm, t + c.dy);
    }
    // Nothing is selected: nothing moves.
    f->setsel(nullptr);
    const double l = f->root->leftmm;
    tv->doKeyUp(37, 0);
    EXPECT_EQ(f->root->leftmm, l);
}

TEST_F(TtemplateViewTest, AReleaseOnTheEmptyPageSnapsAndReparentsEverything) {
    f->snapGrid = 1;
    f->setsel(nullptr);
    // Set off the grid although this box is not touched: the release over empty page must snap it
    // as well.
    text->leftmm = 20.3;
    // A loose box inside the panel's area, still under the page.
    Tpageitem& loose = add(*f->root, piText, 150.4, 180, 10, 10);
    zoom(0.5);
    drag(px(190, 280), px(195, 285));
    EXPECT_EQ(f->fselected, nullptr) << "a drag selects nothing";
    EXPECT_EQ(text->leftmm, 20);
    EXPECT_EQ(loose.parent, panel);
    // getx() is the position on the page, so the snapped 150 holds after the change of parent.
    EXPECT_NEAR(loose.getx(), 150, 1e-9);
    // The page was the box under the pointer, yet dragging on it must not shift it.
    EXPECT_EQ(f->root->leftmm, 0);
    // A click there selects the page.
    moveTo(px(190, 280));
    down();
    up();
    EXPECT_EQ(f->fselected, f->root.get());
}

TEST_F(TtemplateViewTest, DroppedBoxesAndMovedPanelsAreReparented) {
    // The text dragged into the panel becomes its child.
    drag(px(40, 150), px(40 + 100, 150 + 10));
    ASSERT_EQ(text->parent, panel);
    // The text started at 20 mm and was moved by 100 mm, and its page position must survive the
    // new parent.
    EXPECT_NEAR(text->getx(), 120, 1e-9);
    // The panel moved over the image takes it in; its own children stay.
    drag(px(150, 190), px(150 - 85, 190 + 65));
    // The panel went from (100, 140) to (15, 205) and now reaches to (95, 265), which encloses the
    // image. The text dropped in earlier travels with it.
    EXPECT_EQ(image->parent, panel);
    EXPECT_EQ(child->parent, panel);
    EXPECT_EQ(text->parent, panel);
}

TEST_F(TtemplateViewTest, ScaleMenuHoldsNeatScalesWithinFiveTimes) {
    TpopUpMenu3 menu(form.get());
    const std::vector<double> shown = TtemplateView::fillScaleMenu(menu, 25000);
    // The limits are 25000 / 5 = 5000 and 25000 x 5 = 125000, both included.
    const std::vector<int32_t> want = {5000,  6000,  7000,  7500,  8000,   9000,  10000, 12500,
                                       15000, 20000, 25000, 30000, 35000,  40000, 50000, 60000,
                                       70000, 75000, 80000, 90000, 100000, 125000};
    // The sizes are asserted before the loop, which reads the menu and the returned list by the
    // same index.
    ASSERT_EQ(menu.root->getcount(), static_cast<int32_t>(want.size()));
    ASSERT_EQ(shown.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const TmenuItem3& item = *menu.root->getMi(static_cast<int32_t>(i));
        // The item's id is the scale itself.
        EXPECT_EQ(item.id, want[i]);
        EXPECT_EQ(shown[i], want[i]) << "a whole number, not a product left unrounded";
        EXPECT_EQ(item.caption, units->scalestr(want[i]));
    }
    // The first decade and the last candidate.
    const std::vector<double> small = TtemplateView::neatScales(5);
    // From 5 / 5 = 1 to 5 x 5 = 25 there are 14 steps in the first decade (1 to 9), then 10, 12.5,
    // 15, 20 and 25. Index 11 is 7.5.
    ASSERT_EQ(small.size(), 19u);
    EXPECT_EQ(small.front(), 1);
    EXPECT_NEAR(small[11], 7.5, 1e-9);
    EXPECT_EQ(small.back(), 25);
    const std::vector<double> large = TtemplateView::neatScales(2e9);
    // 2e9 / 5 = 4e8 begins the list, and 2e9 x 5 = 1e10 is still included: 7 steps up to 9e8, 14
    // in the next decade and the last one.
    ASSERT_EQ(large.size(), 22u);
    EXPECT_EQ(large.front(), 4e8);
    EXPECT_EQ(large.back(), 1e10);
}

TEST_F(TtemplateViewTest, AClickOnMapContentChoosesAScale) {
    Tpageitem& loc = add(*f->root, piMap, 120, 230, 60, 50);
    loc.mapData->asLocation = true;
    loc.mapData->tltext = "L";
    zoom(0.5);
    int changes = 0;
    // Starts as a real object, so that a null afterwards can only have come from the notification.
    plat::TObject* sender = &loc;
    struct Listener : plat::TObject {
        int* n = nullptr;
        plat::TObject** sender = nullptr;
        void changed(plat::TObject* s) {
            ++*n;
            *sender = s;
        }
    } listener;
    listener.n = &changes;
    listener.sender = &sender;
    map->mapData->onChangeCentre = {&listener, &Listener::changed};
    // Both flags start cleared, because choosing a scale has to fix the map's centre as well as
    // its scale.
    map->mapData->specifyCentre = false;
    map->mapData->specifyScale = false;
    map->filename.clear();
    const int locationDraws = mapTexts[&loc];
    int32_t items = 0;
    // Registered before the click, because the menu is opened by that click and has to be answered
    // from here. Item 6, counted from 0, is 10000 in the list for 25000.
    hb->script([&] {
        const HMENU m = trackedMenu();
        items = getMenuItemCount(m);
        TRect r;
        ASSERT_TRUE(getMenuItemRect(m, 6, r));
        hb->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
    moveTo(px(95, 70));
    // The press acts on what the last move hit, so without this code the click would select a box
    // instead of opening the menu.
    ASSERT_EQ(tv->fHit, 32);
    down();
    up();
    EXPECT_EQ(items, 22);
    EXPECT_EQ(map->mapData->scale, 10000);
    EXPECT_TRUE(map->mapData->specifyCentre);
    EXPECT_TRUE(map->mapData->specifyScale);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sender, nullptr);
    EXPECT_GT(mapTexts[&loc], locationDraws) << "the location map is drawn again";
    EXPECT_FALSE(tv->changed);
    EXPECT_FALSE(tv->draggingMap);
}

TEST_F(TtemplateViewTest, DraggingMapContentShiftsThePreviewAndMovesTheCentreAtTheRelease) {
    // The ground distance of one preview pixel. With zero the check of the centre at the end would
    // pass without any movement.
    const double lastmp = map->mapData->lastmp;
    ASSERT_GT(lastmp, 0);
    // A copy, to compare the shifted pixels with the preview as it was before the drag.
    const plat::gfx::Bitmap preview = *map->mapData->previewBm;
    const TRect R = map->screenBox(*tv->view);
    const double cx = map->mapData->centrex, cy = map->mapData->centrey;
    const int before = renders;
    const TPoint from = px(95, 70);
    moveTo(from);
    down();
    // A hundred steps of one pixel, so that a render on each move would show clearly in the count.
    for (int32_t i = 1; i <= 100; ++i)
        moveTo({from.x + i, from.y});
    EXPECT_EQ(renders, before) << "no map render during the drag";
    EXPECT_TRUE(tv->draggingMap);
    EXPECT_EQ(map->mapData->centrex, cx) << "only the release moves the centre";
    // The preview shows 100 pixels further right, away from the centre marks.
    const plat::gfx::Bitmap& bm = *tv->bm;
    int compared = 0;
    for (int32_t y = R.top + 5; y < R.top + 40; ++y)
        for (int32_t x = R.left + 100 + 5; x < R.left + 100 + 60; ++x) {
            ASSERT_EQ(bm.pixel(x, y), preview.pixel(x - 100 - R.left, y - R.top)) << x << "," << y;
            ++compared;
        }
    // The window is 35 rows of 55 pixels, 1925 in all; the check guards against loops that compare
    // next to nothing.
    EXPECT_GT(compared, 1000);
    // If the picture repeated itself at this distance, the comparison above could pass without a
    // shift.
    EXPECT_NE(bm.pixel(R.left + 110, R.top + 10), pattern(R.left + 110, R.top + 10))
        << "the pattern is not the same shifted";
    up();
    // Content pulled to the right brings ground further left into the middle, so the centre's x
    // falls by 100 pixels' worth and y stays.
    EXPECT_NEAR(map->mapData->centrex, cx - 100 * lastmp, 1e-6);
    EXPECT_NEAR(map->mapData->centrey, cy, 1e-9);
    EXPECT_GT(renders, before) << "the map is rendered at the release";
}

// The map content on the screen is drawn as on the printed page: the layers' style drawers get
// the 24-bit bitmap object over the view's own pixels, on which polygons are filled and symbols
// and labels placed; without it those left the map box empty on the screen.
TEST_F(TtemplateViewTest, MapContentDrawsOnTheTwentyFourBitBitmapOfTheView) {
    struct Filler {
        int calls = 0;
        bool sameBitmap = false;
        void draw(plat::TObject* sender) {
            auto* mb = dynamic_cast<TmapBox*>(sender);
            ++calls;
            Tview* v = mb ? mb->pendingView : nullptr;
            if (!v || !v->fbm24)
                return;
            // Both must be the same bitmap, or what is drawn on the 24-bit object would not appear
            // in the view.
            sameBitmap = v->fbm24->getBitmap() == v->fbm;
            // As a polygon's tinted fill is drawn: translucent, on the 24-bit object.
            v->fbm24->fillRect(mb->pendingBox, 50, Tbgr{0, 0, 255});
        }
    } filler;
    f->onDrawMap = {&filler, &Filler::draw};
    map->mapData->lastmp = 0;
    tv->drawFurniture(true);
    // The pixel checks below mean nothing unless the drawing handler has run.
    ASSERT_GT(filler.calls, 0);
    EXPECT_TRUE(filler.sameBitmap);
    const TRect R = map->screenBox(*tv->view);
    // Away from the drag mark at the box's centre.
    const TColor c = static_cast<TColor>(tv->bm->pixel(R.left + 20, R.top + 20));
    // Half red over the white of the empty map: red full, green and blue halved.
    EXPECT_EQ(c & 0xFF, 255u);
    // Half of 255 is 127.5; the tolerance accepts rounding in either direction.
    EXPECT_NEAR(static_cast<double>((c >> 8) & 0xFF), 127.5, 1.5);
    EXPECT_NEAR(static_cast<double>((c >> 16) & 0xFF), 127.5, 1.5);
}

TEST_F(TtemplateViewTest, ArrowTipDragsSetTheGroundPointWhichMovesWithTheBox) {
    f->UpdateMapViews();
    // A copy: the page rebuilds its records at every drawing.
    const TboxRecPlus m = *f->fmainMap;
    // The map: 150 x 100 mm at page (20, 277) top-left; 1 : 25000 around (400000, 300000).
    ASSERT_EQ(m.x, 20);
    ASSERT_EQ(m.y, 277);
    const TPoint tip = px(50, 100);
    moveTo(tip);
    ASSERT_EQ(tv->fHit, 33);
    // 10 mm right and 10 mm down: the tip at page (60, 187) mm.
    drag(tip, {tip.x + 20, tip.y + 20});
    // Offsets count from the box's centre, with y upwards. The 60 x 20 box at (20, 140) on a page
    // 297 high has its centre at (50, 147), so a tip at (60, 187) is 10 right and 40 up.
    EXPECT_NEAR(text->arrowxmm, 10, 1e-9);
    EXPECT_NEAR(text->arrowymm, 40, 1e-9);
    // (60 - (20 + 75)) / 1000 x 25000 + 400000 and (187 - (277 - 50)) / 1000 x 25000 + 300000.
    EXPECT_NEAR(text->arrowx, 400000 - 875, 1e-6);
    EXPECT_NEAR(text->arrowy, 300000 - 1000, 1e-6);
    const double gx = text->arrowx, gy = text->arrowy;
    // Works back from the box and the tip's offset to the ground point, using the map record
    // copied at the start, so it does not depend on the stored arrowx and arrowy.
    auto groundOfTip = [&](double& x, double& y) {
        const double tx = text->getx() + text->fwidth / 2 + text->arrowxmm;
        const double ty = text->gety() - text->fheight / 2 + text->arrowymm;
        x = (tx - (m.x + m.widthmm / 2)) / 1000 * m.scale + m.centrex;
        y = (ty - (m.y - m.heightmm / 2)) / 1000 * m.scale + m.centrey;
    };
    // A move of the box and a step of its right edge keep the tip on its ground point.
    drag(px(30, 150), px(40, 155));
    double x = 0, y = 0;
    groundOfTip(x, y);
    EXPECT_NEAR(x, gx, 1e-9);
    EXPECT_NEAR(y, gy, 1e-9);
    const TPoint right = px(text->getx() + text->fwidth, f->root->fheight - text->gety() + 10);
    // The edge moves 16 pixels, 8 mm, and so the box's centre moves by 4 mm. The tip's offset has
    // to change by the opposite amount to stay on its ground point.
    drag({right.x - 1, right.y}, {right.x + 15, right.y});
    groundOfTip(x, y);
    EXPECT_NEAR(x, gx, 1e-9);
    EXPECT_NEAR(y, gy, 1e-9);
}

TEST_F(TtemplateViewTest, AMapOfScaleZeroLeavesTheTipWhereItIs) {
    // This ground point is not where the tip is drawn, so any attempt to place the tip from it
    // would show.
    text->arrowx = 399000;
    text->arrowy = 299000;
    // Turning a ground distance into page millimetres divides by the scale, which zero makes
    // impossible; the offset must stay finite and unchanged.
    map->mapData->scale = 0;
    zoom(0.5);
    const double ax = text->arrowxmm, ay = text->arrowymm;
    drag(px(30, 150), px(40, 150));
    EXPECT_TRUE(std::isfinite(text->arrowxmm));
    EXPECT_NEAR(text->arrowxmm, ax, 1e-9);
    EXPECT_NEAR(text->arrowymm, ay, 1e-9);
    // The tip's page position is the box's centre, 30 right and 10 down from its corner, plus the
    // offset; y is then turned to count from the top.
    const TPoint tip = px(text->getx() + 30 + ax, f->root->fheight - (text->gety() - 10 + ay));
    drag(tip, {tip.x + 4, tip.y});
    EXPECT_TRUE(std::isfinite(text->arrowxmm));
    EXPECT_EQ(text->arrowx, 399000) << "no ground point from a map without an extent";
}

TEST_F(TtemplateViewTest, PaintsHoverSelectionAndHighlight) {
    // The page as drawn before any hovering, for comparing the inside of the box later.
    const plat::gfx::Bitmap plain = *tv->bm;
    f->setsel(nullptr);
    moveTo(px(40, 150));
    ASSERT_EQ(tv->fover, text);
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    const TRect r = text->screenBox(*tv->view);
    // Colours have blue in the high byte and red in the low one, so 0xFF8000 is a blue and
    // 0x00FFFF yellow. Both must occur along the top edge, since the hover outline mixes them.
    int blue = 0, yellowish = 0;
    for (int32_t x = r.left + 4; x < r.right - 4; ++x) {
        const int32_t c = shot.pixel(x, r.top);
        blue += c == 0xFF8000;
        yellowish += c == 0x00FFFF;
    }
    EXPECT_GT(blue, 10);
    EXPECT_GT(yellowish, 10);
    // The outline must leave the inside of the box as it was.
    EXPECT_EQ(shot.pixel(r.left + 10, r.top + 10), plain.pixel(r.left + 10, r.top + 10));
    // Selected: its marks in red 2 pixels outside.
    f->setsel(panel);
    // The repaint has to be requested and its message handled before the capture, or the picture
    // could still show the earlier state.
    tv->invalidate();
    app->processMessages();
    ASSERT_TRUE(hb->capture(*form, shot));
    const TRect pr = panel->screenBox(*tv->view);
    int marks = 0;
    for (int32_t x = pr.left; x < pr.right; ++x)
        marks += shot.pixel(x, pr.top - 2) == 0x0000FF;
    EXPECT_GT(marks, 10);
    // The "Select box" highlight is solid.
    tv->boxmenuItem = image;
    tv->invalidate();
    app->processMessages();
    ASSERT_TRUE(hb->capture(*form, shot));
    // Here each pixel along the line must be red, while the selection marks above need only be
    // present in part.
    const TRect ir = image->screenBox(*tv->view);
    for (int32_t x = ir.left; x < ir.right; ++x)
        ASSERT_EQ(shot.pixel(x, ir.top - 2), 0x0000FF) << x;
}

TEST_F(TtemplateViewTest, RepaintsOnlyWhenTheHoveredBoxChanges) {
    int paints = 0;
    struct Counter : plat::TObject {
        int* n = nullptr;
        void paint(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &paints;
    tv->onPostPaint = {&counter, &Counter::paint};
    // The move onto the panel may paint, so it is made before the count is taken.
    moveTo(px(110, 190));
    ASSERT_EQ(tv->fover, panel);
    const int start = paints;
    for (int32_t i = 0; i < 30; ++i)
        moveTo(px(125 + i, 160));
    EXPECT_EQ(paints, start) << "a sweep inside one box paints nothing";
    // The counterpart of the sweep: entering another box must paint, which also proves that the
    // counter is attached.
    moveTo(px(40, 150));
    EXPECT_GT(paints, start);
}

TEST_F(TtemplateViewTest, EditingDrawsGreyOutlinesOfEveryBox) {
    moveTo(px(40, 150));
    down();
    moveTo(px(45, 150));
    // The 5 mm move is past the click limit, so the view is in its editing state and the button
    // stays down until the pictures are checked.
    ASSERT_TRUE(tv->changed);
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    const TRect ir = image->screenBox(*tv->view);
    int grey = 0;
    for (int32_t x = ir.left; x < ir.right; ++x)
        grey += shot.pixel(x, ir.top) == 0xD7D7D7;
    EXPECT_GT(grey, 5);
    const TRect tr = text->screenBox(*tv->view);
    int red = 0;
    for (int32_t x = tr.left; x < tr.right; ++x)
        red += shot.pixel(x, tr.top) == 0x0000FF;
    EXPECT_GT(red, 20) << "the box being dragged in red";
    up();
}

TEST_F(TtemplateViewTest, ARemovedBoxIsNeverReadAgain) {
    moveTo(px(40, 150));
    ASSERT_EQ(tv->fover, text);
    // The view now refers to the text twice, as the box under the pointer and as the menu's
    // highlighted box, and both must be given up.
    tv->boxmenuItem = text;
    f->root->deleteItem(text);
    // The fixture's own pointer is cleared too, since the box no longer exists.
    text = nullptr;
    tv->invalidate();
    app->processMessages();
    moveTo(px(41, 151));
    EXPECT_EQ(tv->boxmenuItem, nullptr);
    // With the text gone, the same spot now belongs to the page.
    EXPECT_EQ(tv->fover, f->root.get());
    // Removed in the middle of a drag.
    moveTo(px(110, 190));
    down();
    moveTo(px(112, 190));
    // The button is still down, so the next move and the release both run after their target has
    // been removed.
    f->root->deleteItem(panel);
    panel = nullptr;
    moveTo(px(114, 190));
    up();
    EXPECT_FALSE(tv->changed);
}

TEST_F(TtemplateViewTest, NothingFitsOrMovesWithoutAnAreaOrAScale) {
    // With both zero there is no way to turn pixels into millimetres, so the drag must leave the
    // box at 20.
    tv->view->fscale = 0;
    tv->view->fmp = 0;
    moveTo(px(40, 150));
    down();
    moveTo({300, 300});
    up();
    EXPECT_EQ(text->leftmm, 20);
    // A page without width in a view without area gives the fit nothing to divide by; the scale
    // has to stay at 0.
    f->root->fwidth = 0;
    tv->setBounds(0, 0, 0, 0);
    tv->doResize(tv);
    host->updatescroll();
    EXPECT_EQ(tv->view->fscale, 0);
    // Once page and view have a size again, the fit must recover with a positive scale and a
    // finite magnification, with no trace of the zeros.
    f->root->fwidth = 210;
    tv->setBounds(0, 0, 400, 300);
    app->processMessages();
    EXPECT_GT(tv->view->fscale, 0);
    EXPECT_TRUE(std::isfinite(f->magnify));
}

} // namespace
} // namespace qv::test::TtemplateView_test

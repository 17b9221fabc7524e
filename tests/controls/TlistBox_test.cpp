/*
 * Tests the list box in its two roles: as a pop-up that lends itself to a dialog, and as a visible
 * control with its own painting, hovering, check column and scrolling. PopUp does not return until
 * the dialog ends, so a script queued beforehand plays the user inside it and copies what it sees
 * into locals. TlistBoxTest keeps a hidden list for pop-ups; TlistBoxRows shows a list of six rows
 * and records painted rows, hover changes and clicks. Painting is judged by reading pixels from a
 * screen shot, so pending messages are processed first.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TlistBox.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::TlistBox_test {
namespace {

using namespace plat::ui;

class TlistBoxTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        anchor = new Tbutton(form.get());
        // The button's bottom edge is at 30 + 22 = 52, the top expected for a pop-up under it.
        anchor->setBounds(20, 30, 120, 22);
        list = new TlistBox(form.get());
        list->setBounds(200, 200, 60, 40);
        // Starts hidden, as a list used only for pop-ups would be; each run must leave it hidden
        // again.
        list->setVisible(false);
        app->processMessages();
    }
    // Row numbers start at 0 and match the text, so the third row reads "item 2".
    void fill(int n) {
        list->items().clear();
        for (int i = 0; i < n; ++i)
            list->items().add("item " + std::to_string(i));
    }
    // Where the open list's dialog stands (a top-level window), with the size of the list in it.
    TRect popupRect() const {
        const TRect d = list->parent()->boundsRect();
        return TRect{d.left, d.top, d.left + list->width(), d.top + list->height()};
    }

    Tbutton* anchor = nullptr;
    TlistBox* list = nullptr;
};

TEST_F(TlistBoxTest, PopUpPicksOrLeaves) {
    // One pop-up session: act plays the user, picked is the expected return value of PopUp and
    // result the expected text. Fields left out keep their defaults, which describe a pop-up left
    // without a choice.
    struct Case {
        const char* name;
        int items = 0;
        std::function<void(plat::backend::HeadlessBackend&, TlistBox&)> act;
        bool picked = false;
        const char* result = "";
        bool checkList = false;
    };
    const Case cases[] = {
        {.name = "click on the third row",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox& l) {
                 // Two row heights plus 3 pixels is just inside the third row.
                 const TPoint p = l.clientToScreen({10, 2 * l.itemHeight() + 3});
                 b.click(p.x, p.y);
             },
         .picked = true,
         .result = "item 2"},
        {.name = "Down twice and Enter",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox&) {
                 // Nothing is selected at the start, so the first Down reaches row 0 and the
                 // second row 1.
                 b.pressKey(VK_DOWN);
                 b.pressKey(VK_DOWN);
                 b.pressKey(VK_RETURN);
             },
         .picked = true,
         .result = "item 1"},
        {.name = "Esc",
         .items = 5,
         .act = [](plat::backend::HeadlessBackend& b, TlistBox&) { b.pressKey(VK_ESCAPE); }},
        {.name = "a click in a check list stores the row and leaves the dialog open",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox& l) {
                 // At x 40 the click is to the right of the check column, which ends at 20, so it
                 // makes the row current without checking it.
                 const TPoint p = l.clientToScreen({40, 2 * l.itemHeight() + 3});
                 b.click(p.x, p.y);
                 // In a plain list the same click would have ended the pop-up; here Esc has to,
                 // and PopUp returns false although the clicked row stays the result.
                 EXPECT_TRUE(l.poppedUp());
                 b.pressKey(VK_ESCAPE);
             },
         .result = "item 2",
         .checkList = true},
        {.name = "the dialog's OK ends a check list with the row clicked",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox& l) {
                 TPoint p = l.clientToScreen({40, l.itemHeight() + 3});
                 b.click(p.x, p.y);
                 const Tbutton& ok = *l.dlg->okbut;
                 p = ok.clientToScreen({ok.width() / 2, ok.height() / 2});
                 b.click(p.x, p.y);
             },
         .picked = true,
         .result = "item 1",
         .checkList = true},
        {.name = "click outside does nothing, then Esc",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox& l) {
                 // The list begins at x 20 and is 100 wide, so a point at x 390 is well outside
                 // it.
                 b.click(390, 290);
                 EXPECT_TRUE(l.poppedUp());
                 b.pressKey(VK_ESCAPE);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same list serves every case, so rows, mode and selection are all set afresh; a
        // selection left from the case before would show up as a result after Esc.
        fill(c.items);
        list->setcheckList(c.checkList);
        list->setItemIndex(-1);
        TRect at;
        // Runs inside PopUp, once the list has moved into the dialog, and must end in an action
        // that closes it or the call would not return.
        hb->script([&] {
            at = popupRect();
            ASSERT_NE(list->dlg, nullptr);
            EXPECT_EQ(list->parent(), list->dlg) << "hosted by the base dialog";
            EXPECT_EQ(list->dlg->owner(), nullptr);
            c.act(*hb, *list);
        });
        EXPECT_EQ(list->PopUp(*anchor), c.picked);
        EXPECT_EQ(list->getresult(), c.result);
        EXPECT_EQ(at.left, 20);
        EXPECT_EQ(at.top, 52) << "right under the control";
        // The 100 pixels are the minimum for the pop-up; it does not take the button's width of
        // 120.
        EXPECT_EQ(at.width(), 100) << "short rows: 100 pixels";
        EXPECT_FALSE(list->poppedUp());
        EXPECT_EQ(list->parent(), form.get()) << "the list goes back";
        EXPECT_FALSE(list->visible());
    }
}

// A list freed while its own pop-up runs (its owner closed, say): the dialog ends and nothing
// touches the freed list afterwards.
TEST_F(TlistBoxTest, AListFreedDuringItsPopUpIsNotTouchedAfter) {
    auto* doomed = new TlistBox(form.get());
    doomed->items().add("only");
    // A copy of the hook from before the call, to show that PopUp puts it back even on the path
    // where its list is gone.
    const auto hook = app->onMessage;
    hb->script([&] { delete doomed; });
    // The pointer dangles once this call returns, so nothing after this line may use it.
    EXPECT_FALSE(doomed->PopUp(*anchor));
    EXPECT_TRUE(app->onMessage == hook) << "the program's message hook is back";
}

TEST_F(TlistBoxTest, PopUpIsAtMost200DesignPixelsHigh) {
    struct Case {
        int items;
        bool capped;
    };
    // Three rows fit and set the height themselves, with an edge above and below; a hundred rows
    // run into the limit of gp(200).
    for (const Case c : {Case{3, false}, Case{100, true}}) {
        SCOPED_TRACE(c.items);
        fill(c.items);
        TRect at;
        hb->script([&] {
            at = popupRect();
            hb->pressKey(VK_ESCAPE);
        });
        EXPECT_FALSE(list->PopUp(*anchor));
        if (c.capped) {
            EXPECT_EQ(at.height(), os->gp(200));
        } else {
            EXPECT_EQ(at.height(),
                      3 * list->itemHeight() + 2 * plat::ui::getSystemMetrics(SM_CYEDGE));
        }
    }
}

// Fixture for a list that stays visible on the form. The rows are "row 0" to "row 5" with ids 100
// to 105, so an id cannot be mistaken for a row number.
class TlistBoxRows : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        list = new TlistBox(form.get());
        list->setBounds(20, 20, 160, 200);
        for (int i = 0; i < 6; ++i)
            list->add("row " + std::to_string(i), 100 + i);
        TlistBoxRows* self = this;
        // Connected before the first messages are processed, so paints already has entries when a
        // test starts; tests that count repaints clear it first.
        list->onPostDrawItem = {self, &TlistBoxRows::painted};
        app->processMessages();
    }
    // The screen point in the middle of a row at x.
    TPoint rowPoint(int32_t row, int32_t x = 60) const {
        const TRect r = list->itemRect(row);
        return list->clientToScreen({x, (r.top + r.bottom) / 2});
    }
    void pressAt(TPoint p, plat::ui::PointerButton b = plat::ui::PointerButton::Left) {
        hb->click(p.x, p.y, b);
        app->processMessages();
    }

public:
    // These handlers are public because each test body is a class derived from the fixture, and
    // naming a protected member there as &TlistBoxRows::clicked would not compile.
    void painted(plat::ui::TWinControl*, int32_t index, TRect, TOwnerDrawState) {
        paints.push_back(index);
    }
    void overChanged(plat::TObject*) { ++overChanges; }
    void clicked(plat::TObject*) { ++clicks; }

    TlistBox* list = nullptr;
    std::vector<int32_t> paints;
    int overChanges = 0;
    int clicks = 0;
};

// Covers the measurements a host uses to lay the list out, the lookup of rows by id or text, and
// the arithmetic of the scroll position.
TEST_F(TlistBoxRows, SizesIdsAndScrolling) {
    const int32_t edge = getSystemMetrics(SM_CYEDGE);
    EXPECT_EQ(list->itemHeight(), os->gp(18));
    EXPECT_EQ(list->style(), TListBoxStyle::lbOwnerDrawFixed);
    EXPECT_EQ(list->getNheight(), 6 * list->itemHeight() + 2 * edge);
    list->items().clear();
    // An empty list has a height of 0, without even the two edges.
    EXPECT_EQ(list->getNheight(), 0);
    for (int i = 0; i < 3; ++i)
        list->add("r", i);
    // Three rows of 18 with an edge of 2 make 58.
    EXPECT_EQ(list->getNheight(), 3 * os->gp(18) + 2 * edge);
    // The figure 58 holds only for an unscaled screen with an edge of 2, hence the condition.
    if (os->gp(18) == 18 && edge == 2) {
        EXPECT_EQ(list->getNheight(), 58);
    }
    EXPECT_EQ(list->getItemId(), -1);
    list->setItemID(2);
    EXPECT_EQ(list->itemIndex(), 2);
    EXPECT_EQ(list->selId(), 2);
    // An unknown id removes the selection rather than leaving the old one in place.
    list->setItemID(77);
    EXPECT_EQ(list->itemIndex(), -1);
    list->setresult("r");
    // The three rows have the same text, and the first match wins.
    EXPECT_EQ(list->itemIndex(), 0);
    list->setresult("none");
    EXPECT_EQ(list->itemIndex(), -1);
    // The natural width holds the widest row; the scroll bar joins when the list is too low.
    list->add("a much longer row than the others", 9);
    const int32_t w = list->getNwidth();
    EXPECT_GT(w, fontman->TextWidth(os->fontname(), os->fontsize(), "a much longer row"));
    // Five pixels less than the natural height is enough to bring in the scroll bar, whose width
    // is added to the same text width.
    list->setBounds(20, 20, 160, list->getNheight() - 5);
    EXPECT_EQ(list->getNwidth(), w + getSystemMetrics(SM_CXVSCROLL));

    // Scrolling: n rows in view; a row past the view comes to top = row - n.
    list->items().clear();
    for (int i = 0; i < 40; ++i)
        list->add("row " + std::to_string(i), i);
    // The edges are added to the five rows because they are taken from the control's height, not
    // from the rows.
    list->setBounds(20, 20, 160, 5 * list->itemHeight() + 2 * edge);
    const int32_t n = list->itemsInView();
    EXPECT_EQ(n, 5);
    list->setItemIndex(20);
    // Set after the selection, so that the scrolling under test starts from row 0 even if
    // selecting has moved the view.
    list->setTopIndex(0);
    list->scrollIntoView();
    EXPECT_EQ(list->topIndex(), 20 - n);
    list->setItemIndex(3);
    list->scrollIntoView();
    // Row 3 lies above the view, so it becomes the top row itself.
    EXPECT_EQ(list->topIndex(), 3);
    list->setItemIndex(30);
    list->centreOnSelected();
    // With 5 rows in view the integer division gives 5 / 2 + 1 = 3, so the top is row 27 and row
    // 30 stands fourth.
    EXPECT_EQ(list->topIndex(), 30 - (n / 2 + 1));
}

TEST_F(TlistBoxRows, CheckColumnDecidesTheCheck) {
    list->setcheckList(true);
    EXPECT_TRUE(list->multiSelect());
    EXPECT_FALSE(list->extendedSelect());
    // Typed as the fixture, so that the object and the method pointer name the same class; in here
    // this has the type of the generated test class.
    TlistBoxRows* self = this;
    list->onClick = {self, &TlistBoxRows::clicked};
    struct Case {
        const char* name;
        int32_t x;
        bool checked;
    };
    const Case cases[] = {{"x 19 checks", 19, true}, {"x 20 leaves it", 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is a toggle, so each case must start with the row unchecked.
        list->clearSelection();
        pressAt(rowPoint(2, c.x));
        EXPECT_EQ(list->selected(2), c.checked);
        // The row becomes current in both cases; only the check depends on x.
        EXPECT_EQ(list->itemIndex(), 2);
        EXPECT_EQ(list->incheck, c.x < 20);
        EXPECT_EQ(list->downIndex, 2);
    }
    pressAt(rowPoint(4, 5));
    ASSERT_TRUE(list->selected(4));
    // Reset so that the count covers the right click alone. That click unchecks row 4 even at x
    // 60, outside the check column.
    clicks = 0;
    pressAt(rowPoint(4), plat::ui::PointerButton::Right);
    EXPECT_FALSE(list->selected(4));
    EXPECT_EQ(clicks, 1);
}

TEST_F(TlistBoxRows, HoverRepaintsTheTwoRowsOnly) {
    TlistBoxRows* self = this;
    list->onChangeOver = {self, &TlistBoxRows::overChanged};
    // Settles the hover on row 2 first; the records are then cleared so that they hold only the
    // move from row 2 to row 5.
    moveTo(rowPoint(2).x, rowPoint(2).y);
    EXPECT_EQ(list->over, 2);
    paints.clear();
    overChanges = 0;
    moveTo(rowPoint(5).x, rowPoint(5).y);
    EXPECT_EQ(list->over, 5);
    EXPECT_EQ(overChanges, 1);
    // The order in which the two rows are painted does not matter, so they are sorted before
    // comparing.
    std::sort(paints.begin(), paints.end());
    EXPECT_EQ(paints, (std::vector<int32_t>{2, 5}));
    // The hovered row is tinted towards the selection colour.
    const plat::gfx::Bitmap b = shot();
    const TPoint p = rowPoint(5, 150);
    // x 150 is to the right of the short captions, so the pixel shows the row's background and not
    // text.
    EXPECT_EQ(b.pixel(p.x, p.y) & 0xFFFFFF, r_colour::FadeColour(0xFFFFFF, os->selColour, 5));
    paints.clear();
    moveTo(390, 290);
    // Leaving the list sets over to -1, which counts as a change, and only the row left behind is
    // painted again.
    EXPECT_EQ(list->over, -1);
    EXPECT_EQ(overChanges, 2);
    EXPECT_EQ(paints, (std::vector<int32_t>{5}));
}

TEST_F(TlistBoxRows, FillBelowTheRowsAndReadOnlyRows) {
    list->setItemIndex(1);
    app->processMessages();
    const TColor hatch = r_colour::FadeColour(0xEAC8AC, 0xFFFFFF, 85);
    // Counts pixels of the fill colour in a band of the screen. The x range 25 to 149 stays inside
    // the list, which spans 20 to 180.
    auto hatchIn = [&](int32_t top, int32_t bottom) {
        const plat::gfx::Bitmap b = shot();
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 25; x < 150; ++x)
                n += (b.pixel(x, y) & 0xFFFFFF) == hatch ? 1 : 0;
        return n;
    };
    // Taken while the list has its full size. The point is used again at the end, which works
    // because the same bounds are restored first.
    const TPoint last = list->clientToScreen({0, list->itemRect(5).bottom});
    EXPECT_GT(hatchIn(last.y + 2, 215), 100);
    // The rows themselves must show none of the fill colour, which also proves that the count
    // above did not come from row painting.
    EXPECT_EQ(hatchIn(22, last.y - 1), 0);
    // The selected row shows the selection colour, but never in a read-only list.
    const TPoint sel = rowPoint(1, 150);
    EXPECT_EQ(shot().pixel(sel.x, sel.y) & 0xFFFFFF, os->selColour);
    list->readonly = true;
    // readonly is a plain field, so setting it does not repaint anything by itself.
    list->invalidate();
    app->processMessages();
    EXPECT_EQ(shot().pixel(sel.x, sel.y) & 0xFFFFFF, 0xFFFFFF);
    // Rows that reach the bottom leave nothing to fill.
    list->setBounds(20, 20, 160, 4 * list->itemHeight());
    app->processMessages();
    // Six rows in a height of four leave no free area, so no fill may appear.
    EXPECT_EQ(hatchIn(22, 20 + list->height() - 2), 0);
    list->setBounds(20, 20, 160, 200);
    list->withNullFill = false;
    app->processMessages();
    EXPECT_EQ(hatchIn(last.y + 2, 215), 0);
}

TEST_F(TlistBoxRows, SuffixesMixedValuesAndScrollReports) {
    plat::TStringList sfx;
    sfx.add("");
    sfx.add(" (12)");
    // The list keeps a pointer to sfx, and entries go with rows by number: row 1 gets " (12)". The
    // pointer is cleared at the end because the list outlives this local.
    list->suffix = &sfx;
    list->setVarious(true);
    app->processMessages();
    const plat::gfx::Bitmap b = shot();
    // Mixed values tint every row; the suffix is drawn in blue after the row's text.
    const TPoint back = rowPoint(0, 150);
    EXPECT_EQ(b.pixel(back.x, back.y) & 0xFFFFFF, varColour);
    // Searches the shot taken above, not the current screen, so it has to be used before the list
    // changes. A pixel counts as blue when blue is over 150 and red and green are both under 100.
    auto blueIn = [&](int32_t row) {
        const TRect r = list->itemRect(row);
        const TPoint tl = list->clientToScreen({r.left, r.top});
        int n = 0;
        for (int32_t y = tl.y; y < tl.y + r.height(); ++y)
            for (int32_t x = tl.x; x < tl.x + r.width(); ++x) {
                const int32_t p = b.pixel(x, y);
                n += ((p >> 16) & 0xFF) > 150 && (p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100;
            }
        return n;
    };
    EXPECT_EQ(blueIn(0), 0);
    EXPECT_GT(blueIn(1), 5);

    struct Host {
        int scrolls = 0;
        void scrolled(plat::TObject*) { ++scrolls; }
    } host;
    list->onScroll = {&host, &Host::scrolled};
    for (int i = 6; i < 40; ++i)
        list->add("row " + std::to_string(i), i);
    list->setFocus();
    app->processMessages();
    // The focus and the pointer are both on the list before the wheel turns, so the message
    // reaches it. One notch must give exactly one report.
    moveTo(rowPoint(2).x, rowPoint(2).y);
    hb->wheel(-1);
    app->processMessages();
    EXPECT_EQ(host.scrolls, 1);
    EXPECT_GT(list->topIndex(), 0);
    list->suffix = nullptr;
}

TEST_F(TlistBoxRows, HiddenFocusRectangle) {
    list->setItemIndex(2);
    list->setFocus();
    app->processMessages();
    ASSERT_TRUE(list->focused());
    // The top edge of the focused row: the focus rectangle inverts every other pixel.
    auto edgeOff = [&] {
        const plat::gfx::Bitmap b = shot();
        const TRect r = list->itemRect(2);
        const TPoint p = list->clientToScreen({r.left, r.top});
        int n = 0;
        // Fifty pixels are compared with the selection colour. About half differ when the
        // rectangle is drawn, well over the 10 asked for, and none when it is hidden.
        for (int32_t x = p.x + 10; x < p.x + 60; ++x)
            n += (b.pixel(x, p.y) & 0xFFFFFF) != os->selColour ? 1 : 0;
        return n;
    };
    EXPECT_GT(edgeOff(), 10);
    list->hideFocusRect = true;
    list->invalidate();
    app->processMessages();
    EXPECT_EQ(edgeOff(), 0);
}

TEST_F(TlistBoxRows, GoldenCheckList) {
    list->setcheckList(true);
    // Room for eight rows under which only six exist, so the picture also holds the filled area
    // below the last row.
    list->setBounds(20, 20, 160, 8 * list->itemHeight());
    list->setSelected(1, true);
    list->setSelected(3, true);
    app->processMessages();
    // The glyphs and captions are antialiased text.
    expectMatchesGolden(shot(), "controls_checklist_golden.png", 40, 10);
}

TEST_F(TlistBoxRows, PopUpChoosesARowAtItsNaturalWidth) {
    auto* anchor = new Tbutton(form.get());
    anchor->setBounds(20, 250, 40, 22);
    list->setVisible(false);
    list->items().clear();
    // Without rows PopUp returns false at once; no script is queued to close a dialog, so opening
    // one here would hang the test.
    EXPECT_FALSE(list->PopUp(*anchor));
    EXPECT_FALSE(list->poppedUp());
    list->add("short", 1);
    list->add("a row long enough to be wider than a hundred pixels", 2);
    TRect at;
    hb->script([&] {
        // Relative to the dialog that hosts the list, so only the width is of use.
        at = list->boundsRect();
        const TPoint p = list->clientToScreen({10, list->itemHeight() + 3});
        hb->click(p.x, p.y);
    });
    EXPECT_TRUE(list->PopUp(*anchor));
    EXPECT_EQ(list->getresult(), "a row long enough to be wider than a hundred pixels");
    // The second row needs more than the minimum of 100, so the pop-up takes the list's natural
    // width instead.
    EXPECT_EQ(at.width(), list->getNwidth());
    EXPECT_GT(at.width(), 100);
}

TEST_F(TlistBoxRows, FontSizeVariableRowsAndScrollToTop) {
    // The rows' font: the standard size at 0, the given points otherwise.
    struct Size {
        int32_t fontsize;
        int32_t points;
    };
    for (const Size c : {Size{0, os->fontsize()}, Size{12, 12}}) {
        SCOPED_TRACE(c.fontsize);
        // Starts at -1, which no font size matches, so the check fails if no row is painted.
        int32_t seen = -1;
        struct Probe {
            TlistBox* l;
            int32_t* seen;
            void draw(plat::ui::TWinControl*, int32_t, TRect, TOwnerDrawState) {
                *seen = l->canvas().font().size();
            }
        } probe{list, &seen};
        list->fontsize = c.fontsize;
        list->onPostDrawItem = {&probe, &Probe::draw};
        list->invalidate();
        app->processMessages();
        EXPECT_EQ(seen, c.points);
        // The probe lives only for this pass of the loop, so the list must let go of it here.
        list->onPostDrawItem = {};
    }
    struct Measure {
        void measure(plat::ui::TWinControl*, int32_t index, int32_t& h) { h = 10 + index; }
    } measure;
    list->onMeasureItem = {&measure, &Measure::measure};
    list->setVar(true);
    // Asks onMeasureItem for each row again: row 3 gets 10 + 3 = 13. resetHeight then overrides
    // that one row without the handler.
    list->reCalculateHeights();
    EXPECT_EQ(list->rowHeight(3), 13);
    list->resetHeight(3, 30);
    EXPECT_EQ(list->rowHeight(3), 30);
    // The total adds the stored heights, 92 in all with row 3 at 30, and not a row count times a
    // fixed height.
    EXPECT_EQ(list->getNheight(), 10 + 11 + 12 + 30 + 14 + 15 + 2 * getSystemMetrics(SM_CYEDGE));

    list->setVar(false);
    for (int i = 6; i < 40; ++i)
        list->add("row " + std::to_string(i), i);
    list->setTopIndex(20);
    list->scrollToTop();
    // The jump to the top is delayed: after 30 ms the list must still stand at row 20, and after
    // 50 ms in total at row 0.
    hb->advance(30);
    app->processMessages();
    EXPECT_EQ(list->topIndex(), 20);
    hb->advance(20);
    app->processMessages();
    EXPECT_EQ(list->topIndex(), 0);
    // A list freed before the time is up is not reached.
    list->setTopIndex(20);
    list->scrollToTop();
    delete list;
    // Keeps the fixture from holding a pointer to the freed list while the clock runs past the
    // delay.
    list = nullptr;
    hb->advance(100);
    app->processMessages();
}

TEST_F(TlistBoxRows, PopUpBelowAScreenRectangleWithItsOwnLimit) {
    list->setVisible(false);
    TRect at;
    hb->script([&] {
        const TRect d = list->parent()->boundsRect();
        at = TRect{d.left, d.top, d.left + list->width(), d.top + list->height()};
        hb->pressKey(VK_ESCAPE);
    });
    // The list goes under the bottom of the rectangle, at y 80. Its six rows need more than 40
    // pixels, so the limit decides the height.
    EXPECT_FALSE(list->PopUp(TRect{50, 60, 150, 80}, 40));
    EXPECT_EQ(at.left, 50);
    EXPECT_EQ(at.top, 80);
    EXPECT_EQ(at.height(), 40);
}

} // namespace
} // namespace qv::test::TlistBox_test

/*
 * Shows a scrollable, editable table whose cells are drawn into an off-screen bitmap that paint
 * copies to the screen. redraw works out the visible window, refreshValues fills the cache
 * "values" for it by raising events, and drawcell draws each entry. An edit runs from clickAt
 * through startEdit to an editor, then through closeEdit and storeEdited to onEdited. The pending
 * fields carry cell, value and validity between the grid and its event handlers, so they hold good
 * only around an event. leftcol and toprow anchor the cache, the geometry and the scroll bars
 * alike.
 */
#include "data/TQVgrid.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TVscrollBar2.h"
#include "controls/Tedit.h"
#include "controls/Tmemo.h"
#include "controls/Tpickdate2.h"
#include "controls/TquickMenu.h"
#include "controls/r_sidePanel_p.h"
#include "data/TpickListMan.h"
#include "data/r_gridDraw_p.h"
#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "foundation/r_date.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>

namespace qv {

using sidepanel::glyph;
using sidepanel::gp;
using sidepanel::namedFont;

using namespace r_gridDraw;

namespace {

constexpr TColor kGridLine = kGrey;

// The column types that show a pick-list arrow.
bool pickType(int32_t t) {
    return t == 1 || t == 3 || t == 6;
}

} // namespace

// Null when the column names no list, when there is no list manager or when the manager does not
// know the name, so callers must test the result.
plat::TStringList* TgridCol::pickList() const {
    if (pickListName.empty() || !pickListMan)
        return nullptr;
    const int32_t i = pickListMan->find(pickListName);
    return i < 0 ? nullptr : pickListMan->getitem(i);
}

// ---- TmultiLine

TmultiLine::TmultiLine(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = rgb(250, 255, 250);
    memo = new Tmemo(this);
    memo->setParent(this);
    setVisible(false);
}

std::string TmultiLine::barText() const {
    return memo->getBar();
}

void TmultiLine::setBarText(const std::string& value) {
    memo->setBar(value);
}

void TmultiLine::resize() {
    TQVcontrol::resize();
    // The memo leaves a strip of 12 design pixels on the right, whose top square holds the close
    // cross. The lower limits of 1 keep the memo from getting a zero or negative size.
    const int32_t strip = gp(12);
    memo->setBounds(0, 0, std::max(width() - strip, 1), std::max(height(), 1));
    crossBox = {width() - strip, 0, width(), strip};
}

void TmultiLine::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    fillBox(c, {width() - gp(12), 0, width(), height()}, colour);
    fillBox(c, crossBox, rgb(225, 255, 225));
    c.font().setColor(kBlack);
    // Filled by the drawing call but not used: clicks and the hand cursor are tested against
    // crossBox.
    TRect hit{};
    TosDraw::drawCloseCross(c, crossBox, hit);
}

void TmultiLine::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    sethand(crossBox.contains({x, y}));
}

void TmultiLine::mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                         int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    if (button == plat::ui::TMouseButton::mbLeft)
        clickAt(x, y);
}

void TmultiLine::clickAt(int32_t x, int32_t y) {
    if (!crossBox.contains({x, y}))
        return;
    // With a handler set, hiding is left to the owner; the grid does it in closeEdit, after
    // reading the text.
    if (onCloseEdit)
        onCloseEdit(this);
    else
        setVisible(false);
}

// ---- TQVgrid

TQVgrid::TQVgrid(plat::ui::TComponent* aowner) : TQVdataDisplay(aowner) {
    bm = std::make_unique<TcanvasBitmap>();
    const TColor thumb = rgb(255, 255, 200);
    vscroll = new TVscrollBar2(this);
    vscroll->reversed = true;
    vscroll->thumbColour = thumb;
    vscroll->onChange = {this, &TQVgrid::doScroll};
    vscroll->onTrack = {this, &TQVgrid::doScroll};
    hscroll = new THscrollBar2(this);
    hscroll->thumbColour = thumb;
    hscroll->onChange = {this, &TQVgrid::doScroll};
    hscroll->onTrack = {this, &TQVgrid::doScroll};
    edit = new Tedit(this);
    edit->setParent(this);
    edit->setVisible(false);
    edit->onReturn = {this, &TQVgrid::doEditReturn};
    // Rows are at least as high as the one-line editor needs, since that editor is laid over the
    // cell.
    rowHt = std::max(edit->fitHeight(), gp(16));
    multi = new TmultiLine(this);
    multi->onCloseEdit = {this, &TQVgrid::doCloseEdit};
    onMouseWheel2 = {this, &TQVgrid::doWheel};
    onMouseEvent = {this, &TQVgrid::doMouseEvent};
}

TQVgrid::~TQVgrid() {
    // A timer still pending must not tick into a destroyed grid.
    if (os && timer)
        os->unassignTimer(timer);
}

TgridCol* TQVgrid::col(int32_t index) const {
    return index >= 0 && index < colCount() ? cols[static_cast<std::size_t>(index)].get() : nullptr;
}

// cols and widths run in parallel and must grow and shrink together. The index returned is also
// kept in the column.
int32_t TQVgrid::addCol(int32_t width, TColor cellColour, TNotifyEvent clickHandler,
                        TgridCol::DrawHandler drawHandler) {
    auto c = std::make_unique<TgridCol>(this);
    c->colour = cellColour;
    c->onClick = clickHandler;
    c->onDraw = std::move(drawHandler);
    c->index = colCount();
    cols.push_back(std::move(c));
    widths.push_back(width);
    return colCount() - 1;
}

// The row count and the bitmap are left as they are, so a redraw has to follow to replace the old
// picture.
void TQVgrid::clearColumns() {
    setproc("clearcolumns");
    closeDrop();
    cols.clear();
    widths.clear();
    leftcol = 0;
    toprow = 0;
    values.clear();
    currentValue = -1;
    colOver = rowOver = -1;
    hscroll->setPos(0);
    vscroll->setPos(0);
}

int32_t TQVgrid::bitmapWidth() const {
    return bm->width();
}

int32_t TQVgrid::bitmapHeight() const {
    return bm->height();
}

int32_t TQVgrid::dataHeight() const {
    // With 10 rows, newLine() giving 1, toprow 4 and rowHt 20 this is 140. It turns negative when
    // toprow lies past the end, hence the clamps in redraw.
    return (rows + newLine() - toprow) * rowHt;
}

int32_t TQVgrid::valueIndex(int32_t column, int32_t row) const {
    // The cache runs row by row over the visible columns. With leftcol 2, maxcol 5 and toprow 10,
    // column 3 of row 12 is at 1 + 2 * 4 = 9. A column outside the window would land on another
    // cell's entry, so callers check the view first.
    return (column - leftcol) + (row - toprow) * (maxcol - leftcol + 1);
}

// With wantDelay the first request starts a 50 ms timer and later ones join it. Setting abort
// makes a running redraw stop fetching and start over; during a scroll it stays down, so that each
// pass finishes and the picture keeps up with the thumb.
void TQVgrid::doRedraw() {
    if (!wantDelay) {
        redraw();
        return;
    }
    if (timer) {
        abort = !scrolling;
        return;
    }
    abort = false;
    timer = new plat::ui::TTimer(this);
    timer->setInterval(50);
    timer->setOnTimer({this, &TQVgrid::doTimer});
    timer->setEnabled(true);
}

void TQVgrid::doTimer(plat::TObject* /*sender*/) {
    // A tick while a redraw runs leaves the timer going: its next tick draws again.
    if (!redrawing)
        redraw();
}

// Fetches the visible cells and draws them into the bitmap in one pass. A call made from within
// the pass, for instance by an event handler, returns at once.
void TQVgrid::redraw() {
    if (redrawing)
        return;
    // This pass serves the pending request, so its timer goes, even when supressRedraw then
    // prevents the drawing.
    if (timer) {
        if (os)
            os->unassignTimer(timer);
        else {
            delete timer;
            timer = nullptr;
        }
    }
    if (supressRedraw)
        return;
    redrawing = true;
    abort = false;
    setproc("redraw");
    std::unique_ptr<sidepanel::WaitCursor> wait;
    if (!scrolling)
        wait = std::make_unique<sidepanel::WaitCursor>();
    try {
        // An open edit is stored before the cells are fetched again, so that the fetch can pick up
        // the new value.
        closeEdit();
        plat::gfx::Canvas& c = bm->canvas();
        const int32_t bw = bm->width();
        const int32_t bh = bm->height();
        if (cols.empty()) {
            TosDraw::NullFill(c, {0, 0, bw, bh});
            values.clear();
            maxx = maxy = 0;
            maxcol = maxrow = -1;
        } else {
            fillBox(c, {0, 0, bw, bh}, kWhite);
            const int32_t datah = dataHeight();
            // Ends as the last column that starts inside the bitmap, perhaps cut off: with columns
            // 100 wide, leftcol 0 and a bitmap of 250, maxcol is 2.
            maxcol = leftcol;
            for (int32_t i = leftcol, x = 0; i < colCount() && x < bw; ++i) {
                maxcol = i;
                x += widths[static_cast<std::size_t>(i)];
            }
            // Counts the data rows at least partly in sight. With rowHt 20, a bitmap height of 90
            // and ample data, n is 5; maxrow is then toprow + 5, one past the last row in sight.
            int32_t n = 0;
            while ((n + 1) * rowHt <= datah && (n + 1) * rowHt < bh + rowHt)
                ++n;
            maxrow = n > 0 ? toprow + n : -1;
            // Must follow the lines that set maxcol and maxrow, which bound what is fetched.
            refreshValues();
            for (int32_t i = leftcol, x = 0; i <= maxcol; ++i) {
                const int32_t w = widths[static_cast<std::size_t>(i)];
                fillBox(c, {x, 0, x + w, std::max(datah, 0)},
                        cols[static_cast<std::size_t>(i)]->colour);
                x += w;
            }
            // Walks the cache in the order in which refreshValues filled it, so both pairs of
            // loops must cover the same rows and columns. Entries that an aborted fetch left out
            // are drawn from an empty Tvalue.
            std::size_t v = 0;
            maxx = 0;
            for (int32_t row = toprow; row <= maxrow + 1; ++row) {
                const int32_t top = (row - toprow) * rowHt;
                for (int32_t i = leftcol, x = 0; i <= maxcol && x < bw; ++i) {
                    const int32_t w = widths[static_cast<std::size_t>(i)];
                    line(c, x + w - 1, 0, x + w - 1, datah, kGridLine);
                    const Tvalue val = v < values.size() ? values[v] : Tvalue{};
                    ++v;
                    drawcell(c, i, val.valid, val.text, {x, top, x + w, top + rowHt}, row);
                    x += w;
                    maxx = x;
                }
                // The line for adding a row has the index just after the last data row.
                if (withNewRow && row == rows) {
                    Tblend blend;
                    blend.Tint(c, {0, top, maxx, top + rowHt}, rgb(255, 255, 0), 15);
                    line(c, 0, top + 1, maxx, top + 1, kBlack);
                }
            }
            maxy = 0;
            for (int32_t k = 1; k <= n; ++k) {
                // Ends at n * rowHt and, together with maxx, bounds the area in which cellFromXY
                // finds cells.
                maxy = k * rowHt;
                line(c, 0, maxy - 1, maxx, maxy - 1, kGridLine);
            }
            if (maxx < bw)
                TosDraw::NullFill(c, {maxx, 0, bw, bh});
            if (datah < bh)
                TosDraw::NullFill(c, {0, std::max(datah, 0), bw, bh});
        }
        // The cells may have moved under the pointer, so the hovered one is forgotten, unless an
        // open drop-down still belongs to it.
        if (!drop)
            colOver = rowOver = -1;
        // An aborted pass is neither shown nor reported, since another one is requested below.
        if (!abort) {
            invalidate();
            ++redrawCount;
            if (onRedraw)
                onRedraw(this);
        }
    } catch (const std::exception& e) {
        // Caught here so that redrawing is cleared below; left set, it would block later redraws.
        log("redraw failed: " + std::string(e.what()));
    }
    redrawing = false;
    scrolling = false;
    if (abort) {
        abort = false;
        doRedraw();
    }
}

// Asks the owner for the visible window: onNeedRow once for each row, then onNeedValue for each of
// its cells. The question is in pendingcol and pendingrow, the answer in pendingValue and
// pendingValid.
void TQVgrid::refreshValues() {
    if (rows <= 0 && !withNewRow)
        return;
    if (cols.empty())
        return;
    values.clear();
    // Rows past the data are asked for too. With 3 rows of 20 pixels, toprow 0, no new-row line
    // and a taller bitmap, maxrow is 3 and rows 0 to 4 are requested, so handlers must accept such
    // indexes.
    for (int32_t row = toprow; row <= maxrow + 1 && !abort; ++row) {
        pendingrow = row;
        if (onNeedRow)
            onNeedRow(this);
        for (int32_t i = leftcol; i <= maxcol; ++i) {
            pendingValue.clear();
            pendingcol = i;
            // Set again for each cell, because a handler may have changed it.
            pendingrow = row;
            pendingValid = true;
            if (onNeedValue)
                onNeedValue(this);
            values.push_back({pendingValue, pendingValid});
        }
    }
}

void TQVgrid::drawcell(plat::gfx::Canvas& c, int32_t column, bool valid, const std::string& text,
                       const TRect& box, int32_t row) {
    const TgridCol& gc = *cols[static_cast<std::size_t>(column)];
    // A column's own handler replaces the whole drawing of the cell, background included.
    if (gc.onDraw) {
        gc.onDraw(c, column, box, row);
        return;
    }
    // The cell less its right and bottom grid lines.
    const TRect inner{box.left, box.top, box.right - 1, box.bottom - 1};
    // The later test wins: an invalid cell is greyed even in a column whose setIndex is above 0.
    TColor back = gc.colour;
    if (gc.setIndex > 0)
        back = r_colour::FadeColour(back, kBlue, 3);
    if (!valid)
        back = rgb(244, 240, 235);
    fillBox(c, inner, back);
    TColor fore = kBlack;
    if (!gc.clickable())
        fore = kGridLine;
    else if (gc.setIndex > 0)
        fore = kBlue;
    if (!valid)
        fore = rgb(192, 192, 192);
    std::string shown = text;
    const TRect clip{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    // Only the text before the first "|" is shown, with an arrow to mark that more follows:
    // "Oak|felled" appears as "Oak".
    if (gc.multiline) {
        const auto bar = text.find('|');
        if (bar != std::string::npos) {
            shown = text.substr(0, bar);
            face(c, namedFont("Arial"), sidepanel::uiSize(), kBlue);
            centred(c, {box.right - 12, box.top + 4, box.right - 4, box.bottom - 6}, glyph(0x2193));
        }
    }
    const std::string wing = namedFont("Wingdings");
    const TRect symbolBox{box.left, box.top + 4, box.right, box.bottom - 4};
    switch (gc.ftType) {
    case 5:
        yesNoSymbol(c, symbolBox, Tos::StrAsBool(text), sidepanel::uiSize());
        return;
    case 15:
    case 69:
        if (!text.empty()) {
            face(c, wing, sidepanel::uiSize(), fore);
            centred(c, symbolBox, glyph(gc.ftType == 15 ? 52 : 38));
        }
        return;
    case 11:
        // "2024-05-01 00:00:00" is shown as its date alone, while any other time of day stays
        // visible. The cached value is not touched.
        if (const auto midnight = shown.find("00:00:00"); midnight != std::string::npos)
            shown.resize(midnight);
        break;
    default:
        break;
    }
    face(c, sidepanel::uiFont(), sidepanel::uiSize(), fore);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const int32_t th = c.textHeight(shown.empty() ? std::string("X") : shown);
    c.textRect(clip, box.left + 4, box.top + (box.height() - th) / 2, shown);
}

// Changes one cell in the cache and the bitmap without a full redraw. For a cell out of view it
// does nothing; the callers still pass the value on through onEdited.
void TQVgrid::drawValue(int32_t column, int32_t row, const std::string& text) {
    TRect box{};
    if (!getCellRect(box, column, row))
        return;
    const int32_t i = valueIndex(column, row);
    bool valid = true;
    if (i >= 0 && i < static_cast<int32_t>(values.size())) {
        values[static_cast<std::size_t>(i)].text = text;
        valid = values[static_cast<std::size_t>(i)].valid;
    }
    // getCellRect reaches one pixel past the cell on the right and at the bottom, while drawcell
    // expects the plain cell box.
    drawcell(bm->canvas(), column, valid, text, {box.left, box.top, box.right - 1, box.bottom - 1},
             row);
    invalidate();
}

// ---- geometry

bool TQVgrid::cellFromXY(int32_t x, int32_t y, int32_t& row, int32_t& column) const {
    row = column = -1;
    // maxx and maxy come from the last redraw, so a point in the blank area beyond the cells finds
    // nothing.
    if (x < 0 || y < 0 || x >= maxx || y >= maxy || cols.empty())
        return false;
    int32_t sum = 0;
    for (int32_t i = leftcol; i < colCount(); ++i) {
        sum += widths[static_cast<std::size_t>(i)];
        if (sum > x) {
            column = i;
            break;
        }
    }
    if (column < 0)
        return false;
    // With rowHt 20 and toprow 10, y 45 gives row 12.
    row = y / rowHt + toprow;
    return true;
}

bool TQVgrid::inView(int32_t column, int32_t row) const {
    return column >= leftcol && column <= maxcol && row >= toprow && row <= maxrow;
}

// Answers false and leaves box as it was for a cell out of view, so the result must be checked
// before box is used.
bool TQVgrid::getCellRect(TRect& box, int32_t column, int32_t row) const {
    if (!inView(column, row))
        return false;
    int32_t left = 0;
    for (int32_t i = leftcol; i < column; ++i)
        left += widths[static_cast<std::size_t>(i)];
    const int32_t top = (row - toprow) * rowHt;
    box = {left, top, left + widths[static_cast<std::size_t>(column)] + 1, top + rowHt + 1};
    return true;
}

// ---- scrolling

void TQVgrid::initScroll() {
    const int32_t bw = bm->width();
    const int32_t bh = bm->height();
    // Becomes the first column from which all the remaining ones fit. Five columns of 100 in a
    // bitmap of 250 fit from column 3 on, so limit is 3 and the range runs to 4. It stays 0, with
    // the bar disabled, when the columns fit together.
    int32_t limit = 0;
    if (colCount() > 1) {
        int32_t total = 0;
        limit = colCount();
        for (int32_t i = colCount() - 1; i >= 0; --i) {
            total += widths[static_cast<std::size_t>(i)];
            if (total > bw)
                break;
            limit = i;
        }
        int32_t all = 0;
        for (const int32_t w : widths)
            all += w;
        if (all > bw)
            limit = std::max(limit, 1);
        else
            limit = 0;
    }
    if (limit < 1) {
        hscroll->setenabled(false);
    } else {
        hscroll->setenabled(true);
        hscroll->setRange(1, limit + 1, 0);
        if (hscroll->fpos > limit + 1)
            hscroll->setPos(limit + 1);
        hscroll->doResize();
    }
    const int32_t all = rows + newLine();
    if (bh < all * rowHt) {
        vscroll->setenabled(true);
        // The page is the number of whole rows that fit, at least 1: a height of 90 with rowHt 20
        // gives 4.
        vscroll->setRange(std::max(bh / rowHt, 1), all, 0);
        vscroll->setPos(toprow);
        vscroll->doResize();
    } else {
        vscroll->setenabled(false);
    }
}

void TQVgrid::reenter() {
    initScroll();
}

void TQVgrid::doScroll(plat::TObject* sender) {
    if (sender == hscroll) {
        // The bar's position is rounded to a whole column. Its dragging state goes into scrolling,
        // which stops doRedraw from aborting a pass and spares the wait cursor.
        leftcol = std::clamp(plat::round32(hscroll->fpos), 0, std::max(colCount() - 1, 0));
        scrolling = hscroll->dragging;
    } else {
        toprow = std::max(plat::round32(vscroll->getPos()), 0);
        scrolling = vscroll->dragging;
    }
    doRedraw();
}

void TQVgrid::wheel(bool towardsUser) {
    if (!vscroll->fenabled)
        return;
    const int32_t page = std::max(bm->height() / rowHt, 1);
    // The highest toprow that still fills the page: 100 rows with 20 to a page and no new-row line
    // give 80.
    const int32_t last = std::max(rows + newLine() - page, 0);
    const int32_t next = std::clamp(toprow + (towardsUser ? 1 : -1), 0, last);
    if (next == toprow)
        return;
    toprow = next;
    vscroll->setPos(toprow);
    doRedraw();
}

void TQVgrid::doWheel(plat::TObject* /*sender*/) {
    // wheelPositive moves one row back towards the top. Without a services object the grid moves
    // down.
    wheel(!(os && os->wheelPositive));
}

// Moves by as little as brings the cell into sight and answers whether it moved. The drawing goes
// through doRedraw and may still be pending on return.
bool TQVgrid::scrollIntoView(int32_t column, int32_t row) {
    bool moved = false;
    const int32_t bw = bm->width();
    const int32_t bh = bm->height();
    if (column >= 0 && column < colCount()) {
        if (column < leftcol) {
            leftcol = column;
            moved = true;
        } else if (column >= maxcol) {
            // The columns from the left one up to the wanted one must fit: a column far to the
            // right is reached in one step.
            int32_t right = 0;
            for (int32_t i = leftcol; i <= column; ++i)
                right += widths[static_cast<std::size_t>(i)];
            // With columns of 100, a bitmap of 250 and leftcol 0, column 4 ends at 500; dropping
            // three columns brings that to 200 with leftcol 3. The loop stops at the wanted
            // column, so one wider than the bitmap shows from its left edge.
            while (leftcol < column && right > bw) {
                right -= widths[static_cast<std::size_t>(leftcol)];
                ++leftcol;
                moved = true;
            }
        }
    }
    if (row >= 0) {
        if (row < toprow) {
            toprow = row;
            moved = true;
        } else if (maxrow >= 0 && row >= maxrow - 1) {
            // maxrow - 1 is the last row in sight and may be cut off. With rowHt 20, a height of
            // 90 and toprow 0, row 4 ends at 100, so toprow becomes 1.
            int32_t bottom = (row - toprow + 1) * rowHt;
            while (toprow < row && bottom > bh) {
                bottom -= rowHt;
                ++toprow;
                moved = true;
            }
        }
    }
    if (moved) {
        hscroll->setPos(leftcol);
        vscroll->setPos(toprow);
        doRedraw();
    }
    return moved;
}

void TQVgrid::scrollToTop() {
    toprow = 0;
    vscroll->setPos(0);
    doRedraw();
}

void TQVgrid::savePosition() {
    savedLeft = leftcol;
    savedTop = toprow;
    savedH = hscroll->fpos;
    savedV = vscroll->getPos();
}

void TQVgrid::restorePosition() {
    // There may be fewer columns now than when the position was saved.
    leftcol = std::min(savedLeft, std::max(colCount() - 1, 0));
    toprow = savedTop;
    hscroll->setPos(savedH);
    vscroll->setPos(savedV);
    doRedraw();
}

void TQVgrid::resize() {
    TQVdataDisplay::resize();
    // A grid this small keeps its former bitmap and bar layout.
    if (width() < 100 || height() < 100)
        return;
    setproc("doResize");
    // Done while the cells are still where the editor was opened.
    closeEdit();
    const int32_t sw = vscroll->sliderwidth;
    vscroll->setBounds(width() - sw, 0, sw, height() - sw);
    hscroll->setBounds(0, height() - sw, width() - sw, sw);
    // initScroll and redraw measure the bitmap, so its new size has to be set before them.
    bm->setSize(width() - sw, height() - sw);
    initScroll();
    redraw();
}

// ---- editing

void TQVgrid::clickAt(int32_t x, int32_t y) {
    // A click anywhere in the cell area first stores an open edit.
    closeEdit();
    int32_t row = -1;
    int32_t column = -1;
    if (!cellFromXY(x, y, row, column))
        return;
    colOver = column;
    rowOver = row;
    (void)getCellRect(overBox, column, row);
    TgridCol* gc = col(column);
    // Columns of type 5 and 11 can be edited without a click handler of their own.
    const bool editsFromClick = gc->clickable() || gc->ftType == 5 || gc->ftType == 11;
    if (withNewRow && row == rows) {
        if (!editsFromClick)
            return;
        // onNewRow accepts by raising rows; an unchanged count means that no row was added, and
        // the click ends there. The handler must leave the columns in place, because gc is used
        // afterwards.
        const int32_t before = rows;
        pendingrow = rows;
        pendingcol = column;
        if (onNewRow)
            onNewRow(this);
        if (rows == before)
            return;
        // The new row's cells are fetched before they are edited.
        redraw();
        // The redraw forgot the hovered cell, which startEdit reads.
        colOver = column;
        rowOver = row;
    }
    if (gc->onClick)
        gc->onClick(this);
    else if (gc->ftType == 5 || gc->ftType == 11)
        startEdit();
}

void TQVgrid::doStringClick(plat::TObject* /*sender*/) {
    startEdit();
}

// Edits the hovered cell, so colOver and rowOver must be set before the call. Types 5, 9, 11 and
// 69 are finished when it returns; the others leave an editor open until closeEdit.
void TQVgrid::startEdit() {
    closeEdit();
    // Copied, because a redraw below resets the hovered cell.
    const int32_t column = colOver;
    const int32_t row = rowOver;
    TgridCol* gc = col(column);
    if (!gc || row < 0)
        return;
    // A cell that is not drawn yet is drawn first: an editor over a stale picture would be
    // closed again by the redraw that follows.
    if (scrollIntoView(column, row))
        redraw();
    TRect box{};
    if (!getCellRect(box, column, row))
        return;
    pendingcol = column;
    pendingrow = row;
    currentValue = valueIndex(column, row);
    if (currentValue < 0 || currentValue >= static_cast<int32_t>(values.size()))
        return;
    if (!values[static_cast<std::size_t>(currentValue)].valid) {
        // onRequestNewRow must set pendingValid for the edit to go on. The redraw then fetches the
        // cells again and overwrites the pending fields and perhaps the cache layout, so all of
        // them are worked out anew.
        pendingValid = false;
        if (onRequestNewRow)
            onRequestNewRow(this);
        if (!pendingValid)
            return;
        redraw();
        pendingcol = column;
        pendingrow = row;
        currentValue = valueIndex(column, row);
        if (currentValue < 0 || currentValue >= static_cast<int32_t>(values.size()))
            return;
    }
    const std::string value = values[static_cast<std::size_t>(currentValue)].text;
    switch (gc->ftType) {
    case 5: {
        const std::string flipped = Tos::BoolAsStr(!Tos::StrAsBool(value));
        drawValue(column, row, flipped);
        pendingcol = column;
        pendingrow = row;
        pendingValue = flipped;
        if (onEdited)
            onEdited(this);
        return;
    }
    case 9:
    case 11: {
        if (!dateman)
            return;
        // A value such as "2024-05-01" is read by SQLdate, and one with a blank in fifth place by
        // strToDate. Other values leave the picker starting at the current time.
        double start = dateman->getLocalTime();
        if (value.size() >= 6 && value[4] == '-')
            dateman->SQLdate(value, start);
        else if (value.size() >= 6 && value[4] == ' ' && !dateman->strToDate(value, start))
            start = dateman->getLocalTime();
        // While the picker is up, this flag keeps mouseOver from opening a drop-down. Neither
        // editor is visible then, so a closeEdit in the meantime stores nothing.
        editing = true;
        Tpickdate2 picker;
        picker.setDate(start);
        const TPoint at = clientToScreen({box.left, box.bottom});
        const bool ok = picker.execute(at.x, at.y) == 1;
        editing = false;
        if (ok) {
            const std::string picked = dateman->SQLdatestampDT(picker.getDate());
            drawValue(column, row, picked);
            pendingcol = column;
            pendingrow = row;
            pendingValue = picked;
            if (onEdited)
                onEdited(this);
        }
        return;
    }
    case 69: {
        // onFilename sees the current value and the cell's box and answers by changing
        // pendingValue. A value left unchanged is still reported through onEdited.
        pendingValue = value;
        pendingBox = box;
        if (onFilename)
            onFilename(this);
        const std::string chosen = pendingValue;
        drawValue(column, row, chosen);
        pendingcol = column;
        pendingrow = row;
        pendingValue = chosen;
        if (onEdited)
            onEdited(this);
        return;
    }
    default:
        break;
    }
    editing = true;
    // Kept apart from the hovered cell, which follows the pointer while the editor is open.
    editCol = column;
    editRow = row;
    editBox = box;
    if (gc->multiline) {
        // The memo is moved up when it would pass the bottom: with h 60, a cell top of 180 and a
        // bitmap height of 200, it is placed at 140.
        int32_t h = gp(60);
        int32_t top = box.top;
        if (top + h > bm->height())
            top = std::max(bm->height() - h, 0);
        multi->setBounds(box.left, top, box.width() - 1, h);
        multi->setBarText(value);
        multi->setVisible(true);
        if (multi->memo->canFocus())
            multi->memo->setFocus();
    } else {
        edit->settext(value);
        edit->setBounds(box.left, box.top, box.width() - 1, box.height() - 1);
        edit->setVisible(true);
        if (edit->canFocus())
            edit->setFocus();
        edit->selectAll();
    }
}

// editing is cleared before onEdited is raised, so a handler that redraws or closes the editor
// does not store the same text twice.
void TQVgrid::storeEdited(const std::string& text) {
    const int32_t column = editCol;
    const int32_t row = editRow;
    editing = false;
    editCol = editRow = -1;
    drawValue(column, row, text);
    pendingcol = column;
    pendingrow = row;
    pendingValue = text;
    if (onEdited)
        onEdited(this);
}

// Stores the open edit; there is no cancelling here. Without an edit under way it returns at once,
// so it can be called freely before anything that moves or redraws cells.
void TQVgrid::closeEdit() {
    if (!editing)
        return;
    setproc("closeEdit");
    TgridCol* gc = col(editCol);
    if (edit->visible()) {
        std::string text = edit->gettext();
        edit->setVisible(false);
        if (gc && gc->ftType == 6 && os) {
            // Typed in the user's number format, kept with "." and the column's decimals, as
            // table files and the filters read numbers.
            double v = 0;
            // Text that does not read as a number is stored as typed.
            if (os->StrToDouble(text, v))
                text = Tos::DoubleToStrUK(gc->decplaces, v);
        }
        // Comes after the number formatting, so that the list receives the text as it is stored.
        if (gc && !text.empty() && pickListMan)
            if (auto* list = dynamic_cast<TpickItems*>(gc->pickList()); list && list->autoAdd)
                pickListMan->UpdateList(*list, text);
        storeEdited(text);
    } else if (multi->visible()) {
        const std::string text = multi->barText();
        multi->setVisible(false);
        storeEdited(text);
    } else {
        // Neither editor is open, as while the date picker runs, so there is no text to store.
        editing = false;
        editCol = editRow = -1;
    }
}

void TQVgrid::doCloseEdit(plat::TObject* /*sender*/) {
    closeEdit();
}

void TQVgrid::doEditReturn(plat::TObject* /*sender*/) {
    closeEdit();
}

// ---- hover, drop-down and menus

void TQVgrid::closeDrop() {
    if (!drop)
        return;
    // The drop-down may be the sender of the event that closes it: it is kept hidden until the
    // next one closes (or the grid, its owner, is freed).
    delete spentDrop;
    spentDrop = drop;
    drop = nullptr;
    spentDrop->setVisible(false);
    // The hidden drop-down must not call back into the grid.
    spentDrop->onSelect = {};
    spentDrop->onMouseLeave2 = {};
    dropCol = dropRow = -1;
}

void TQVgrid::mouseOver(int32_t x, int32_t y) {
    closeDrop();
    int32_t row = -1;
    int32_t column = -1;
    (void)cellFromXY(x, y, row, column);
    // Moving about within one cell skips this work and its repaint.
    if (row != rowOver || column != colOver) {
        colOver = column;
        rowOver = row;
        overBox = {};
        arrowBox = {};
        if (column >= 0 && getCellRect(overBox, column, row)) {
            const TgridCol* gc = col(column);
            const plat::TStringList* list = gc->pickList();
            if (list && list->count() > 0 && pickType(gc->ftType))
                arrowBox = {overBox.right - 12, overBox.top, overBox.right, overBox.bottom};
        }
        // Taking the focus during an edit would pull it away from the editor.
        if (!editing && canFocus())
            setFocus();
        invalidate();
    }
    if (column < 0 || !arrowBox.contains({x, y}) || editing)
        return;
    const plat::TStringList* list = col(column)->pickList();
    if (!list)
        return;
    // The drop-down is given a pointer to this copy of the items, so the grid has to keep the copy
    // while it is open.
    dropItems = std::make_unique<plat::TStringList>();
    for (int i = 0; i < list->count(); ++i)
        dropItems->add(list->strings(i));
    drop = new Tquicklist(this, this, dropItems.get());
    drop->setParent(this);
    dropCol = column;
    dropRow = row;
    // At least as wide as the cell, lined up with its right edge and starting at its top.
    const int32_t w = std::max(drop->naturalwidth, overBox.width());
    drop->setBounds(arrowBox.right - w, arrowBox.top, w, drop->naturalHeight);
    drop->onSelect = {this, &TQVgrid::doPick};
    drop->onMouseLeave2 = {this, &TQVgrid::doDropLeave};
    drop->setVisible(true);
}

void TQVgrid::doPick(plat::TObject* sender) {
    if (!drop)
        return;
    // Cell and result are copied out first, because closeDrop clears dropCol, dropRow and drop.
    const int32_t column = dropCol;
    const int32_t row = dropRow;
    const std::string picked = drop->result;
    closeDrop();
    pendingcol = column;
    pendingrow = row;
    pendingValue = picked;
    drawValue(column, row, picked);
    if (onEdited)
        onEdited(sender);
}

void TQVgrid::doDropLeave(plat::TObject* /*sender*/) {
    closeDrop();
    invalidate();
}

void TQVgrid::leave() {
    closeDrop();
    colOver = rowOver = -1;
    invalidate();
}

void TQVgrid::doMenu(TgridCol* column) {
    // Without a hovered column, paint leaves out the row highlight.
    colOver = -1;
    if (onMenu)
        onMenu(column);
}

void TQVgrid::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVdataDisplay::mouseMove(shift, x, y);
    try {
        mouseOver(x, y);
    } catch (const std::exception&) {
        // Tracking the pointer never stops the grid.
    }
}

void TQVgrid::mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                      int32_t y) {
    TQVdataDisplay::mouseUp(button, shift, x, y);
    if (button == plat::ui::TMouseButton::mbLeft)
        clickAt(x, y);
}

void TQVgrid::doMouseEvent(plat::TObject* /*sender*/) {
    // The pointer left the grid (not into the drop-down, which reports its own leave).
    if (mouseEvent == 6 && !drop) {
        colOver = rowOver = -1;
        invalidate();
    }
}

void TQVgrid::paint() {
    try {
        plat::gfx::Canvas& c = canvas();
        // The hover marks are laid over the copied bitmap, so following the pointer takes a
        // repaint but no fresh data.
        c.draw(0, 0, bm->bitmap());
        if (colOver >= 0 && rowOver >= 0) {
            Tblend blend;
            blend.Tint(c, {0, overBox.top, maxx, overBox.bottom - 1}, rgb(255, 0, 0), 5);
            TgridCol* gc = col(colOver);
            if (gc && (gc->clickable() || gc->ftType == 5)) {
                c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
                c.pen().setColor(static_cast<int32_t>(rgb(255, 0, 0)));
                c.rectangle(overBox.left, overBox.top, overBox.right - 1, overBox.bottom - 1);
                sethand(true);
            } else {
                sethand(false);
            }
            // A name that yields no list is cleared, so that the lookup is not repeated at each
            // paint.
            if (gc && !gc->pickListName.empty() && !gc->pickList())
                gc->pickListName.clear();
            const plat::TStringList* list = gc ? gc->pickList() : nullptr;
            if (list && list->count() > 0 && pickType(gc->ftType)) {
                face(c, namedFont("Arial"), sidepanel::uiSize(), rgb(255, 0, 0));
                centred(c,
                        {overBox.right - 12, overBox.bottom - 12, overBox.right - 4,
                         overBox.bottom - 2},
                        glyph(0x25BC));
            }
        }
        if (colDragging) {
            // Dots the column edges straight onto the canvas from the current widths, so a drag
            // can be shown without redrawing the bitmap.
            for (int32_t i = leftcol, x = 0; i < colCount() && x < width(); ++i) {
                x += widths[static_cast<std::size_t>(i)];
                for (int32_t y = 0; y < height(); y += 2)
                    c.setPixels(x - 1, y, static_cast<int32_t>(kGridLine));
            }
        }
    } catch (const std::exception& e) {
        log("paint error: " + std::string(e.what()));
    }
}

} // namespace qv

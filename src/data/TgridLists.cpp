/*
 * Draws the strips at the left and top of a data grid and turns pointer events over them into row
 * selection, column resizing and menu commands. Each strip keeps its picture in a bitmap: redraw()
 * rebuilds it from the grid's scroll position and sizes, and paint() copies it to the screen. In
 * the header strip redraw() also renews the boundaries and menu boxes that pointerAt() tests, so
 * it has to follow a change in the grid's layout. The grid pointer g may be null. Row commands
 * leave through onmenu, header commands through the column's menuCode and the grid's doMenu().
 */
#include "data/TgridLists.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TquickMenu.h"
#include "controls/r_sidePanel_p.h"
#include "data/TQVgrid.h"
#include "data/TpickListMan.h"
#include "data/r_gridDraw_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

#include <algorithm>

namespace qv {

using sidepanel::gp;

using namespace r_gridDraw;

namespace {

TColor fade(TColor from, TColor to, double percent) {
    return r_colour::FadeColour(from, to, percent);
}

const TColor kPaleYellow = r_colour::FadeColour(rgb(255, 255, 0), kWhite, 95);

} // namespace

// ---- TrowList

TrowList::TrowList(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    bm = std::make_unique<TcanvasBitmap>();
    menu = new TpopUpMenu3(this);
}

// Defined here because the header only forward-declares TcanvasBitmap, and unique_ptr needs the
// complete type to delete it.
TrowList::~TrowList() = default;

void TrowList::resize() {
    TQVcontrol::resize();
    // The bitmap takes the new size first, since redraw() reads its width and height from the
    // bitmap and not from the control.
    bm->setSize(width(), height());
    redraw();
}

// Row tops follow from the distance to toprow. With rowHt 20 and a height of 50, rows are drawn at
// 0, 20 and 40, the last one cut off; the next would end at 80, past 50 + 20, and stops the loop.
void TrowList::redraw() {
    plat::gfx::Canvas& c = bm->canvas();
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    if (w <= 0 || h <= 0)
        return;
    strip(c, w, h, kPaleYellow);
    line(c, w - 1, 0, w - 1, h, kBlack);
    line(c, w - 2, 0, w - 2, h, kSilver);
    if (g) {
        const int32_t rh = g->rowHt;
        for (int32_t row = g->toprow;; ++row) {
            const int32_t top = (row - g->toprow) * rh;
            const int32_t bottom = top + rh;
            if (bottom > h + rh)
                break;
            // The new row sits one past the last record, at index g->rows. It shows a word in
            // place of a number and gets neither the highlight nor the menu arrow.
            const bool isNew = g->withNewRow && row == g->rows;
            if (row >= g->rows && !isNew)
                break;
            if (!isNew) {
                if (row == index)
                    fillBox(c, {1, top + 1, w - 2, bottom - 1}, fade(rgb(255, 255, 0), kWhite, 50));
                face(c, sidepanel::uiFont(), sidepanel::uiSize(), kBlack);
                const std::string n = std::to_string(row + 1);
                // Centres the text in the row: a text 13 high in a row of 20 starts 3 below the
                // top.
                c.textOut(4, top + (rh - c.textHeight(n)) / 2, n);
                if (withEditing && onmenu)
                    downArrow(c, {w - 9, bottom - 12, w - 4, bottom - 2}, kBlack);
            } else {
                face(c, sidepanel::uiFont(), sidepanel::uiSize(), rgb(0, 0, 255));
                const std::string n = word("general", "new");
                c.textOut(4, top + (rh - c.textHeight(n)) / 2, n);
            }
            line(c, 0, bottom - 1, w, bottom - 1, kBlack);
            line(c, 0, bottom - 2, w - 2, bottom - 2, kSilver);
        }
    }
    invalidate();
}

void TrowList::paint() {
    canvas().draw(0, 0, bm->bitmap());
}

// Without a grid the list is empty. In a table of 3 rows with withNewRow set, row 0 gets codes 12,
// 10, 13 and 14, and row 2 gets 11, 10, 13 and 14. The codes are what the onmenu handler receives,
// so they must stay in step with it.
std::vector<std::pair<std::string, int32_t>> TrowList::menuFor(int32_t row) const {
    std::vector<std::pair<std::string, int32_t>> out;
    if (!g)
        return out;
    if (row > 0)
        out.emplace_back(word("data", "Move row up"), 11);
    if (row < g->rows - 1)
        out.emplace_back(word("data", "Move row down"), 12);
    if (g->withNewRow || g->withDeleteRow)
        out.emplace_back(word("data", "Delete row"), 10);
    if (g->withNewRow) {
        out.emplace_back(word("data", "Insert row"), 13);
        out.emplace_back(word("data", "Insert row as copy"), 14);
    }
    return out;
}

void TrowList::pointerAt(int32_t /*x*/, int32_t y) {
    if (!g || g->rowHt <= 0)
        return;
    // With rowHt 20 and toprow 10, y 45 gives row 12. The new row counts as no row.
    frowover = y / g->rowHt + g->toprow;
    // Division rounds towards zero, so y -5 would land on the top row; the test on y rules that
    // out.
    if (frowover >= g->rows || y < 0)
        frowover = -1;
    sethand(withEditing && frowover >= 0);
}

// Selects the row under the pointer and may open its menu. With onRowSelect assigned, a click on
// an unselected row only selects it, unless it falls in the rightmost gp(16) pixels, where the
// arrow is; there, or on a row already selected, the menu follows.
void TrowList::release(int32_t x, int32_t y) {
    if (os && !os->checkmenu())
        return;
    pointerAt(x, y);
    // A local copy, because the onRowSelect handler may cause another pointerAt() that changes
    // frowover.
    const int32_t row = frowover;
    if (row < 0)
        return;
    if (row != index) {
        index = row;
        redraw();
        if (onRowSelect) {
            onRowSelect(this);
            if (x < width() - gp(16))
                return;
        }
    }
    if (!withEditing || !g)
        return;
    menu->clear();
    for (const auto& [caption, code] : menuFor(row))
        menu->add(caption, code);
    // Stored before the menu opens, so the grid knows the row by the time onmenu runs.
    g->pendingrow = row;
    // The menu opens at the strip's right edge, level with the top of the row.
    const TPoint at = clientToScreen({width(), (row - g->toprow) * g->rowHt});
    if (menu->PopUp(at.x, at.y) && onmenu)
        onmenu(menu);
}

void TrowList::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    pointerAt(x, y);
}

void TrowList::mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                       int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    // The button is not tested, so releasing any of them acts on the row.
    release(x, y);
}

// ---- TcolList

TcolList::TcolList(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    bm = std::make_unique<TcanvasBitmap>();
    // One item tree serves both the corner menu and the header menus; pointerAt() refills it
    // before each opening.
    root = std::make_unique<TmenuItem3>();
}

TcolList::~TcolList() = default;

void TcolList::resize() {
    TQVcontrol::resize();
    bm->setSize(width(), height());
    redraw();
}

void TcolList::redraw() {
    // Cleared ahead of the size check, so an empty strip keeps no boundaries from an earlier
    // layout.
    pt.clear();
    plat::gfx::Canvas& c = bm->canvas();
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    if (w <= 0 || h <= 0)
        return;
    strip(c, w, h, kPaleYellow);
    line(c, 0, h - 1, w, h - 1, kBlack);
    line(c, 0, h - 2, w, h - 2, kSilver);
    line(c, leftMargin, 0, leftMargin, h, kBlack);
    if (g) {
        // Columns are laid side by side from leftMargin. With a margin of 50 and widths 80 and
        // 100, the right edges fall at 130 and 230, and the boxes span 51 to 129 and 131 to 229.
        // pointerAt() adds up the widths the same way, so the two must agree.
        int32_t left = leftMargin;
        for (int32_t i = g->leftcol; i < g->colCount() && left < w; ++i) {
            TgridCol& gc = *g->col(i);
            const int32_t right = left + g->widths[static_cast<std::size_t>(i)];
            const TRect box{left + 1, 0, right - 1, h - 1};
            gc.box = box;
            // Later fills cover earlier ones: linked, property, read-only (with its label),
            // then filtered.
            if (gc.setIndex > 0)
                fillBox(c, box, fade(kPaleYellow, rgb(0, 0, 255), 3));
            if (gc.setIndex < 0)
                fillBox(c, box, fade(rgb(0, 255, 0), kWhite, 95));
            if (!gc.clickable()) {
                fillBox(c, box, fade(kBlack, kWhite, 97));
                face(c, sidepanel::uiFont(), os ? os->fontsize(5) : 5, rgb(128, 128, 128));
                const std::string ro = "READ ONLY";
                const auto ext = c.textExtent(ro);
                // Right-aligned, but never closer than 16 to the column's left edge, which keeps
                // the menu arrow clear. With left 50 and a text 40 wide, a right edge of 130 gives
                // x 87, while one of 90 would give 47 and is raised to 66.
                int32_t x = right - 3 - ext.cx;
                if (x < left + 16)
                    x = left + 16;
                c.textOut(x, h - 3 - ext.cy, ro);
            }
            if (gc.filtered)
                fillBox(c, box, fade(rgb(255, 255, 0), kWhite, 60));
            if (right < w)
                pt.emplace_back(right, i);
            if (!gc.menuItems.empty()) {
                downArrow(c, {left + gp(4), h - 12, left + gp(10), h - 2},
                          gc.filtered ? rgb(255, 0, 0) : kBlack);
                // The hit box is wider than the arrow, to make it easier to reach. A column
                // without menu items gets an empty box, which pointerAt() skips.
                gc.menuBox = {left + gp(4), h - 12, left + gp(20), h};
            } else {
                gc.menuBox = {};
            }
            line(c, right - 1, 0, right - 1, h, kBlack);
            line(c, right - 2, 0, right - 2, h - 2, kSilver);
            const TRect inner{left + 1, 1, right - 1, h - 1};
            // The handlers draw after the fills and lines, so their content lies on top, and
            // onPostDrawHeader can cover what onDrawCell drew.
            if (onDrawCell)
                onDrawCell(c, i, inner, 0);
            if (onPostDrawHeader)
                onPostDrawHeader(c, i, inner, 0);
            left = right;
        }
    }
    invalidate();
}

// The corner's count and filtered mark go straight to the screen and not into the bitmap, so every
// paint shows the grid's current values without a redraw(). menuRect is set here too, so the
// corner arrow reacts only once it has been painted.
void TcolList::paint() {
    plat::gfx::Canvas& c = canvas();
    c.draw(0, 0, bm->bitmap());
    if (!g)
        return;
    face(c, sidepanel::uiFont(), sidepanel::uiSize(), rgb(0, 0, 128));
    c.textOut(2, gp(2), std::to_string(g->rows));
    c.textOut(2, gp(14), word("data", "records"));
    if (g->filtered) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(static_cast<int32_t>(rgb(255, 255, 0)));
        c.textOut(2, gp(26), word("data", "filtered"));
    }
    if (onMenu) {
        downArrow(c, {4, height() - 12, 10, height() - 2}, rgb(0, 0, 128));
        menuRect = {gp(4), height() - 12, gp(20), height() - 2};
    } else {
        menuRect = {};
    }
}

// Code 0 in menuItems is a separator: it marks the item added before it as the end of a group, and
// is dropped when no item precedes it. Codes 4, 5, 0, 21 thus give three items with the group
// ending at 5.
void TcolList::fillHeaderMenu(const TgridCol& column, TmenuItem3& menu) const {
    menu.clear();
    TmenuItem3* last = nullptr;
    const int32_t i = column.index;
    for (const auto& [caption, code] : column.menuItems) {
        if (code == 0) {
            if (last)
                last->endOfGroup = true;
            continue;
        }
        if (code == 7 && !pickListMan)
            continue;
        last = menu.add(caption, code);
        switch (code) {
        case 4: {
            // For the first column this asks for index -1, so col() has to answer an index out of
            // range with null.
            const TgridCol* before = g ? g->col(i - 1) : nullptr;
            last->enabled = before && !before->menuItems.empty();
            break;
        }
        case 5:
            last->enabled = g && i < g->colCount() - 1;
            break;
        case 21:
            // Follows the filter state of the whole grid, not that of this column.
            last->enabled = g && g->filtered;
            break;
        // A submenu: 50 and 52 need a pick list on the column, 53 is offered regardless, and list
        // n gets code 5000 + n, so the third list is 5002. The column's own list is shown
        // selected. pickListMan is not null here, as the item was skipped above otherwise.
        case 7: {
            const std::string own = column.pickList() ? column.pickListName : std::string();
            last->add(word("data", "clear pick list"), 50)->enabled = !own.empty();
            last->add(word("data", "edit pick list"), 52)->enabled = !own.empty();
            TmenuItem3* create =
                last->add(word("data", "create pick list from current values"), 53);
            if (pickListMan->getcount() > 0) {
                create->endOfGroup = true;
                for (int32_t n = 0; n < pickListMan->getcount(); ++n) {
                    TmenuItem3* e = last->add(pickListMan->getname(n), 5000 + n);
                    e->selected = !own.empty() && pickListMan->find(own) == n;
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Harmless when no menu is open, so pointerAt() can call it on every move.
void TcolList::closeMenu() {
    if (!qm)
        return;
    // The menu may be the sender of the event that closes it: it stays hidden until the next
    // one closes or the list, its owner, is freed.
    delete spentMenu;
    spentMenu = qm;
    qm = nullptr;
    // The handlers go before the menu is hidden, so hiding it cannot call back into this strip.
    spentMenu->onMenuClick = {};
    spentMenu->onMouseleave2 = {};
    spentMenu->setVisible(false);
    invalidate();
}

// Opens the menu on the items now in root. The caller checks first that qm is null, fills root,
// and sets onMenuClick afterwards, because qm is created here. `box` is in strip coordinates; the
// grid receives it in screen coordinates.
void TcolList::openQuickMenu(int32_t x, int32_t y, const TRect& box) {
    if (g) {
        const TPoint tl = clientToScreen({box.left, box.top});
        const TPoint br = clientToScreen({box.right, box.bottom});
        g->pendingBox = {tl.x, tl.y, br.x, br.y};
    }
    qm = new TquickMenu(this, root.get());
    qm->ownerControl = nullptr;
    qm->onMouseleave2 = {this, &TcolList::doMenuLeave};
    const TPoint at = clientToScreen({x, y});
    qm->show(at.x, at.y);
}

// Sets overLine, overcol and hit, then opens or closes menus to match. A column index means that
// column, -1 none, and -2 the corner. During a drag it only changes the width.
void TcolList::pointerAt(int32_t x, int32_t y, bool leftDown) {
    if (!g || g->colCount() == 0) {
        overcol = hit = overLine = -1;
        return;
    }
    if (leftDown && dragLine >= 0) {
        TgridCol* gc = g->col(dragLine);
        if (gc) {
            int32_t& w = g->widths[static_cast<std::size_t>(dragLine)];
            // Widths change by the step since the last event: at width 80, a move from x 130 to
            // 140 gives 90. No column gets narrower than 50.
            w = std::max(50, w + (x - dragX));
            dragX = x;
            g->colDragging = true;
            g->invalidate();
            redraw();
        }
        return;
    }
    overLine = -1;
    for (const auto& [edge, column] : pt)
        if (std::abs(x - edge) < 4) {
            overLine = column;
            break;
        }
    hit = -1;
    if (x < leftMargin) {
        overcol = -2;
        if (menuRect.contains({x, y})) {
            hit = -2;
            // Moves keep arriving while the pointer rests on the arrow; testing qm keeps root from
            // being cleared under an open menu.
            if (!qm && onMenu) {
                root->clear();
                menuColumn = nullptr;
                onMenu(root.get());
                openQuickMenu(0, height() - 2, {0, 0, leftMargin, height()});
                qm->onMenuClick = {this, &TcolList::doCornerClick};
            }
        } else {
            closeMenu();
        }
    } else {
        overcol = -1;
        int32_t left = leftMargin;
        for (int32_t i = g->leftcol; i < g->colCount(); ++i) {
            const int32_t right = left + g->widths[static_cast<std::size_t>(i)];
            if (x >= left && x < right) {
                overcol = i;
                menux = left;
                break;
            }
            left = right;
        }
        // Right of the last column overcol is still -1; col() then has to give null, and the menu
        // closes.
        TgridCol* gc = g->col(overcol);
        if (gc && !gc->menuBox.isEmpty() && gc->menuBox.contains({x, y})) {
            hit = overcol;
            if (!qm) {
                fillHeaderMenu(*gc, *root);
                menuColumn = gc;
                openQuickMenu(
                    menux, height(),
                    {menux, 0, menux + g->widths[static_cast<std::size_t>(overcol)], height()});
                qm->onMenuClick = {this, &TcolList::doMenuClick};
            }
        } else {
            closeMenu();
        }
    }
    // A boundary wins over a menu arrow, as a press there starts a drag.
    if (overLine >= 0)
        setCursor(plat::ui::crHSplit);
    else if (hit != -1)
        setCursor(plat::ui::crUpArrow);
    else
        setCursor(plat::ui::crDefault);
}

void TcolList::doMenuClick(plat::TObject* sender) {
    setproc("doMenuClick");
    auto* mi = dynamic_cast<TmenuItem3*>(sender);
    TgridCol* gc = menuColumn;
    closeMenu();
    // The item belongs to root, which closeMenu() leaves untouched, so it can still be read. Code
    // 7 only heads the pick list submenu and is no command.
    if (!mi || !gc || !g || mi->id == 7)
        return;
    gc->menuCode = mi->id;
    g->doMenu(gc);
}

void TcolList::doCornerClick(plat::TObject* sender) {
    closeMenu();
    if (onMenu && sender)
        onMenu(sender);
}

void TcolList::doMenuLeave(plat::TObject* /*sender*/) {
    closeMenu();
}

void TcolList::release(int32_t /*x*/, int32_t /*y*/) {
    if (dragLine >= 0 && g) {
        TgridCol* gc = g->col(dragLine);
        // The drag ends before doMenu() runs, so a pointer event raised meanwhile no longer
        // changes the width. Code 6 reports the finished resize to the grid.
        dragLine = -1;
        g->colDragging = false;
        if (gc) {
            gc->colIndex = gc->index;
            g->pendingcol = gc->index;
            gc->menuCode = 6;
            g->doMenu(gc);
        }
        g->redraw();
        redraw();
    }
}

void TcolList::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                         int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (button != plat::ui::TMouseButton::mbLeft)
        return;
    // Passes false although the button is down, so that the boundary is looked up afresh and no
    // drag is continued.
    pointerAt(x, y, false);
    if (overLine >= 0) {
        dragLine = overLine;
        dragX = x;
    }
}

void TcolList::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // The button state comes from the event, so a move without the left button never resizes, even
    // if dragLine is still set.
    pointerAt(x, y, (shift & plat::ui::ssLeft) != 0);
}

void TcolList::mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                       int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    if (button == plat::ui::TMouseButton::mbLeft)
        release(x, y);
}

} // namespace qv

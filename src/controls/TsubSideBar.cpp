/*
 * Lays out and draws a scrolling column of collapsible rows and handles the clicks on them. The
 * rows live in the scroll control's panel, while the bar keeps their order in a vector and paints
 * the connecting lines beside them. Opening or closing a row sets its height and raises
 * onChangeHeight; the bar answers with recalc, doResize and a refresh of the surrounding side bar.
 * A row's paint stores the rectangles of its small boxes, doMouseMove turns them into a hit code
 * and doClick acts on that code.
 */
#include "controls/TsubSideBar.h"

#include "bitmap/TosDraw.h"
#include "controls/TVscrollControl2.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/SymbolIcons.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

#include <algorithm>

namespace qv {

using namespace sidepanel;

namespace {
// Averages the three colour bytes and puts the result in each: 0x0000FF gives 255 / 3 = 85, so
// 0x555555.
TColor grey(TColor c) {
    const int32_t m = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
    return m | (m << 8) | (m << 16);
}
} // namespace

// ==== TsubSideBar ====

TsubSideBar::TsubSideBar(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    si = dynamic_cast<TsideItem*>(aowner);
    menu = new Tsidemenu(this);
    menu->setParent(this);
    menu->setVisible(false);
    vScroll = new TVscrollControl2(this);
    vScroll->setParent(this);
    vScroll->alwaysShowScroll = false;
    vScroll->setmax(100);
    vScroll->onScroll = {this, &TsubSideBar::doScroll};
    fontcolour = 0xFFFFFF;
    fmax = gp(120);
    onResize = {this, &TsubSideBar::doResize};
}

TsubSideBar::~TsubSideBar() {
    markDestroying();
    // Handlers are detached before the rows are deleted, so that a resize or scroll raised
    // meanwhile does not enter the layout of a bar being destroyed.
    onResize = {};
    if (vScroll)
        vScroll->onScroll = {};
    clear();
}

TsubSideItem* TsubSideBar::makeRow(const std::string& caption, int32_t id) {
    auto* row = new TsubSideItem(vScroll->fpanel);
    row->setParent(vScroll->fpanel);
    row->ssb = this;
    row->caption = caption;
    row->id = id;
    // A bar colour of 0 counts as not set, and the section's colour or white steps in. Colours and
    // onNeedPanel are taken over here, so existing rows do not follow a later change on the bar;
    // onDelete, onReorder and onHide are looked up through ssb.
    row->colour = colour != 0 ? colour : (si ? si->fcolour : 0xFFFFFF);
    row->fontcolour = fontcolour;
    row->onChangeHeight = {this, &TsubSideBar::doChangeHeight};
    row->onNeedPanel = onNeedPanel;
    return row;
}

// Keeps each row's index equal to its place in the list; the row's paint uses it to leave out the
// arrow at either end.
void TsubSideBar::renumber() {
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i]->index = static_cast<int32_t>(i);
}

// Only appends the row. It gets its place in the next doResize, and the bar's own height follows
// in recalc.
int32_t TsubSideBar::add(const std::string& caption, int32_t id) {
    a.push_back(makeRow(caption, id));
    renumber();
    return getCount() - 1;
}

int32_t TsubSideBar::addAtTop(const std::string& caption, int32_t id) {
    // Appended, then turned to the front (an insert at the front trips the optimiser's
    // null-dereference warning in the vector's reallocation).
    a.push_back(makeRow(caption, id));
    // Rows A, B and the new N become N, A, B; the others keep their order.
    std::rotate(a.begin(), a.end() - 1, a.end());
    renumber();
    return 0;
}

void TsubSideBar::deleteRow(int32_t index) {
    if (index < 0 || index >= getCount())
        return;
    TsubSideItem* row = a[static_cast<std::size_t>(index)];
    // Taken out of the list before it is deleted, so that no layout meets a dead pointer. The null
    // sender below means a height change without a row to show.
    a.erase(a.begin() + index);
    delete row;
    renumber();
    doChangeHeight(nullptr);
}

void TsubSideBar::exchange(int32_t index1, int32_t index2) {
    if (index1 < 0 || index2 < 0 || index1 >= getCount() || index2 >= getCount())
        return;
    std::swap(a[static_cast<std::size_t>(index1)], a[static_cast<std::size_t>(index2)]);
    renumber();
    a[static_cast<std::size_t>(index1)]->invalidate();
    a[static_cast<std::size_t>(index2)]->invalidate();
    doResize(this);
}

void TsubSideBar::clear() {
    std::vector<TsubSideItem*> rows;
    rows.swap(a);
    for (TsubSideItem* r : rows)
        delete r;
}

int32_t TsubSideBar::find(int32_t id) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->id == id)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TsubSideBar::find(const TsubSideItem* row) const {
    const auto it = std::find(a.begin(), a.end(), row);
    return it == a.end() ? -1 : static_cast<int32_t>(it - a.begin());
}

TsubSideItem* TsubSideBar::getItem(int32_t index) const {
    return index >= 0 && index < getCount() ? a[static_cast<std::size_t>(index)] : nullptr;
}

void TsubSideBar::scrollIntoView(const TsubSideItem* row) {
    if (row)
        vScroll->scrollIntoView(row);
}

void TsubSideBar::RefreshSize() {
    doResize(this);
}

int32_t TsubSideBar::naturalHeight() const {
    int32_t h = 0;
    if (menu->getcount() > 0)
        h += menu->naturalHeight() + (menuBelow ? 1 : 0);
    for (const TsubSideItem* r : a)
        h += r->naturalHeight();
    // The cap covers menu and rows together. With fmax 120, a menu of 20 below and rows totalling
    // 150, the sum 171 is cut to 120; doResize then leaves 120 - 21 = 99 for the rows.
    return std::min(h, fmax);
}

void TsubSideBar::recalc() {
    int32_t content = 0;
    for (const TsubSideItem* r : a)
        content += r->height();
    // The position is read before the range changes and put back afterwards. The sum above uses
    // the rows' present heights; doResize sets them to their natural ones and renews the range.
    const int32_t pos = vScroll->enabled() ? vScroll->getPos() : 0;
    vScroll->setmax(content);
    vScroll->setPos(pos);
    setHeight(naturalHeight());
    if (si)
        si->fheight = height() + si->capHt;
}

void TsubSideBar::setMax(int32_t value) {
    if (value == fmax)
        return;
    fmax = value;
    recalc();
}

// Takes the changed row, or null after a deletion. onOpen is raised for a closing row as well, so
// a handler has to look at fopen. The other rows' flags are cleared before the layout, because
// naturalHeight depends on them, and scrolling comes last, when the rows have their final places.
void TsubSideBar::doChangeHeight(plat::TObject* sender) {
    auto* row = dynamic_cast<TsubSideItem*>(sender);
    if (row && onOpen)
        onOpen(row);
    if (onlyOneOpen && row)
        for (TsubSideItem* r : a)
            if (r != row)
                r->fopen = false;
    recalc();
    doResize(this);
    if (onChangeheight)
        onChangeheight(this);
    if (si && si->sidebar)
        si->sidebar->refreshHeight();
    if (row)
        scrollIntoView(row);
}

void TsubSideBar::doResize(plat::TObject* /*sender*/) {
    const int32_t w = width();
    const bool withMenu = menu->getcount() > 0;
    const int32_t menuH = withMenu ? menu->naturalHeight() : 0;
    menu->setVisible(withMenu);
    int32_t rowsTop = 0;
    int32_t menuPart = 0;
    if (withMenu) {
        if (!menuBelow) {
            menu->setBounds(0, 0, w, menuH);
            rowsTop = menuH;
            menuPart = menuH;
        } else
            menuPart = menuH + 1;
    }
    if (a.empty())
        vScroll->setVisible(false);
    else {
        int32_t total = 0;
        for (const TsubSideItem* r : a)
            total += r->naturalHeight();
        const int32_t h = std::max(0, std::min(total, fmax - menuPart));
        vScroll->setBounds(gp(8), rowsTop, w - gp(8), h);
        vScroll->setVisible(true);
        const int32_t contentW = vScroll->fwid > 0 ? vScroll->fwid : vScroll->width();
        int32_t y = 0;
        for (TsubSideItem* r : a) {
            r->setBounds(0, y, contentW, r->naturalHeight());
            y += r->height();
        }
        vScroll->setmax(y);
        // Read again because the new range may have changed the usable width; the rows then take
        // the new one.
        const int32_t newW = vScroll->fwid > 0 ? vScroll->fwid : vScroll->width();
        if (newW != contentW)
            for (TsubSideItem* r : a)
                r->setWidth(newW);
    }
    if (withMenu && menuBelow)
        menu->setBounds(0, height() - menuH, w, menuH);
    invalidate();
}

void TsubSideBar::doScroll(plat::TObject* /*sender*/) {
    // The connecting lines lie outside the scroll control and depend on its position, so the bar
    // itself has to be drawn again.
    invalidate();
}

void TsubSideBar::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const TColor sc = si ? si->fcolour : 0x808080;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(si ? fade(sc, 0xFFFFFF, 85) : static_cast<TColor>(color() & 0xFFFFFF));
    c.fillRect({0, 0, gp(20), height()});
    if (!a.empty()) {
        const int32_t cl = vScroll->left();
        // Turns a row's top inside the panel into the bar's coordinates: with the scroll control
        // at 20, scrolled by 30, a row at 48 is drawn at 20 - 30 + 48 = 38.
        const int32_t top = vScroll->top() - vScroll->getPos();
        c.pen().setColor(sc);
        c.pen().setWidth(1);
        c.moveTo(cl - 1, 0);
        c.lineTo(cl - 1, height());
        if (menu->getcount() > 0) {
            c.moveTo(0, top + a.front()->top());
            c.lineTo(cl, top + a.front()->top());
        }
        c.pen().setColor(0);
        c.pen().setWidth(2);
        const int32_t half = gp(16) / 2;
        const int32_t trunk = cl / 2;
        c.moveTo(trunk, 0);
        c.lineTo(trunk, top + a.back()->top() + half);
        for (const TsubSideItem* r : a) {
            c.moveTo(trunk, top + r->top() + half);
            c.lineTo(cl, top + r->top() + half);
        }
        c.pen().setWidth(1);
    }
    if (menu->getcount() > 0 && menuBelow) {
        c.pen().setColor(4210752);
        c.moveTo(0, menu->top() - 1);
        c.lineTo(width(), menu->top() - 1);
    }
}

// ==== TsubSideItem ====

TsubSideItem::TsubSideItem(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    // A quick second press is another click, not a double click.
    setControlStyle(controlStyle() & ~plat::ui::csDoubleClicks);
    capHt = gp(16);
    setHeight(capHt);
    menu = new Tsidemenu(this);
    menu->setParent(this);
    menu->setVisible(false);
    onMouseLeave = {this, &TsubSideItem::doMouseLeave};
    onMouseMove = {this, &TsubSideItem::doMouseMove};
    onClick = {this, &TsubSideItem::doClick};
    // Attached after setHeight and the creation of menu, since doResize uses menu.
    onResize = {this, &TsubSideItem::doResize};
}

TsubSideItem::~TsubSideItem() {
    markDestroying();
    onMouseLeave = {};
    onMouseMove = {};
    onClick = {};
    onResize = {};
}

void TsubSideItem::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == fpanel)
        fpanel = nullptr;
}

void TsubSideItem::setEnabled(bool value) {
    fenabled = value;
    TQVcontrol::setEnabled(value);
    invalidate();
}

void TsubSideItem::setPanel(plat::ui::TControl* control) {
    fpanel = control;
    if (control) {
        control->freeNotification(this);
        control->setParent(this);
    }
    setHeight(naturalHeight());
}

// Closed, only the caption band counts. Open, with a band of 16, a menu of 20 and a panel of 100,
// the row is 136 high.
int32_t TsubSideItem::naturalHeight() const {
    if (!fopen)
        return capHt;
    int32_t h = capHt;
    if (menu->getcount() > 0)
        h += menu->naturalHeight();
    if (fpanel)
        h += fpanel->height();
    return h;
}

// Acts on the last hit code: a call from code toggles the row when hit is -1, but presses a box if
// the pointer was last seen over one.
void TsubSideItem::click() {
    doClick(this);
}

void TsubSideItem::doPanelChangeHeight(plat::TObject* /*sender*/) {
    // The row passes itself as the sender, because the bar finds the row by casting the sender.
    if (onChangeHeight)
        onChangeHeight(this);
}

TsideBar* TsubSideItem::getSideBar() const {
    return ssb && ssb->si ? ssb->si->sidebar : nullptr;
}

// Sets hit to 1 for remove, 2 for down, 3 for up, 4 for show/hide and -1 elsewhere, from the
// rectangles stored at the last paint. A box counts only while the bar has a handler for it.
void TsubSideItem::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/,
                               int32_t x, int32_t y) {
    fx = x;
    fy = y;
    hit = -1;
    const TPoint p{x, y};
    if (ssb && ssb->onDelete && closeBox.contains(p))
        hit = 1;
    if (ssb && ssb->onReorder) {
        if (closeBox.contains(p))
            hit = 1;
        if (downBox.contains(p))
            hit = 2;
        if (upBox.contains(p))
            hit = 3;
    }
    if (ssb && ssb->onHide && hideBox.contains(p))
        hit = 4;
    static const char* hints[] = {"remove", "move down", "move up"};
    if (hit >= 1 && hit <= 4) {
        setCursor(plat::ui::crHandPoint);
        setHint(hit == 4 ? (active ? "hide" : "show") : hints[hit - 1]);
        setShowHint(true);
    } else {
        setCursor(plat::ui::crDefault);
        setHint("");
        setShowHint(false);
    }
}

void TsubSideItem::doMouseLeave(plat::TObject* /*sender*/) {
    hit = -1;
    setCursor(plat::ui::crDefault);
    setHint("");
}

void TsubSideItem::doClick(plat::TObject* /*sender*/) {
    if (!ssb)
        return;
    // The handler may delete this row, so it is started through a delay rather than inside the
    // row's own click. With both handlers set, onDelete takes the remove box; onReorder gets it
    // only when onDelete is missing.
    if (ssb->onDelete && hit == 1) {
        invalidate();
        if (os)
            os->delay(50, ssb->onDelete, this);
        return;
    }
    if (ssb->onReorder && hit == 1) {
        invalidate();
        if (os)
            os->delay(50, ssb->onReorder, this);
        return;
    }
    if (ssb->onReorder && (hit == 2 || hit == 3)) {
        invalidate();
        ssb->onReorder(this);
        return;
    }
    if (ssb->onHide && hit == 4) {
        active = !active;
        invalidate();
        ssb->onHide(this);
        return;
    }
    fopen = !fopen;
    if (fopen && onOpen)
        onOpen(this);
    // Only the flags change here; the other rows shrink when the bar lays them out in answer to
    // onChangeHeight.
    if (ssb->onlyOneOpen)
        for (TsubSideItem* r : ssb->a)
            if (r != this)
                r->fopen = false;
    // Raised as long as no panel has been set, so a handler that sets none is asked again at the
    // next opening.
    if (fopen && !fpanel && onNeedPanel) {
        WaitCursor wait;
        onNeedPanel(this);
    }
    setHeight(naturalHeight());
    if (onChangeHeight)
        onChangeHeight(this);
    if (fopen && onOpen)
        onOpen(this);
}

void TsubSideItem::doResize(plat::TObject* /*sender*/) {
    int32_t y = capHt;
    const bool withMenu = menu->getcount() > 0;
    menu->setVisible(fopen && withMenu);
    if (fopen && withMenu) {
        menu->setBounds(0, capHt, width(), menu->naturalHeight());
        y += menu->naturalHeight();
    }
    if (fpanel) {
        if (fopen)
            fpanel->setBounds(0, y, width(), fpanel->height());
        fpanel->setVisible(fopen);
        if (onVisible)
            onVisible(this);
    }
}

void TsubSideItem::paint() {
    TQVcontrol::paint();
    setproc("paint");
    try {
        seterr("a");
        plat::gfx::Canvas& c = canvas();
        const int32_t w = width();
        const TColor base = fenabled ? colour : grey(colour);
        if (fopen)
            vgradient(c, {0, 0, w, capHt}, fade(base, 0xFFFFFF, 5), fade(base, 0xFFFFFF, 8));
        else
            vgradient(c, {0, 0, w, capHt}, fade(base, 0xFFFFFF, 25), fade(base, 0xFFFFFF, 32));
        c.pen().setColor(base);
        c.moveTo(0, 0);
        c.lineTo(w, 0);
        seterr("b");
        const TColor tc = !fenabled || !active ? grey(fontcolour) : fontcolour;
        const bool whiteText = fontcolour == 0xFFFFFF;
        c.font().setName(uiFont());
        c.font().setSize(uiSize());
        c.font().setStyle(fopen ? plat::gfx::fsBold : 0);
        c.font().setColor(tc);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const int32_t B = gp(16);
        const int32_t b = B - gp(4);
        // Right end of the text, left of the boxes. For w = 200, gp(16) = 16 and gp(4) = 4, with
        // onReorder and onHide set: 196 - 40 - 12 = 144, while the leftmost box starts at 148.
        int32_t areaEnd = w - gp(4);
        if (ssb && ssb->onDelete)
            areaEnd -= B;
        if (ssb && ssb->onReorder)
            areaEnd -= 2 * b + B;
        if (ssb && ssb->onHide)
            areaEnd -= b;
        seterr("c");
        const int32_t ty = (B - c.textHeight("Xg")) / 2;
        c.textRect({B, 0, std::max(B, areaEnd), B}, B, ty, caption);
        // Measured before the style is reset, since an open row's caption is bold.
        captionX = c.textWidth(caption) + B;
        if (!rightText.empty()) {
            c.font().setStyle(0);
            c.textRect({B, 0, std::max(B, areaEnd), B}, areaEnd - c.textWidth(rightText), ty,
                       rightText);
        }
        seterr("d");
        if (fopen && !(ssb && ssb->noMinus)) {
            c.font().setSize(sizeOf(16));
            c.textOut(gp(4), (capHt - gp(4) - c.textHeight("-")) / 2, "-");
        } else if (!fopen) {
            c.font().setSize(sizeOf(12));
            c.textOut(gp(4), (capHt - gp(1) - c.textHeight("+")) / 2, "+");
        }
        seterr("e");
        int32_t x = w - b;
        // Emptied first, so a box not drawn this time cannot be hit.
        closeBox = upBox = downBox = hideBox = {};
        if (ssb && (ssb->onDelete || ssb->onReorder)) {
            closeBox = {x, 0, w, B};
            c.font().setColor(whiteText ? 0xFFFFFF : 200);
            TRect hb;
            const int32_t in = gp(4);
            TosDraw::drawCloseCross(c, {x + in, in, w - in, B - in}, 3, hb);
            c.font().setColor(whiteText ? 0xFFFFFF : 0);
            x -= B;
        }
        seterr("f");
        if (ssb && ssb->onReorder) {
            const bool last = index == ssb->getCount() - 1;
            const bool first = index == 0;
            c.font().setName(namedFont("Arial"));
            c.font().setSize(uiSize());
            if (!last) {
                downBox = {x, 0, x + b, B};
                c.textOut(x + gp(3) / 3, (B - c.textHeight(glyph(0x25BC))) / 2, glyph(0x25BC));
            }
            // The column is used up even without an arrow, so the boxes to the left stay in line
            // from row to row.
            x -= b;
            if (!first) {
                upBox = {x, 0, x + b, B};
                c.textOut(x + gp(3) / 3, (B - c.textHeight(glyph(0x25B2))) / 2, glyph(0x25B2));
            }
            x -= b;
        }
        seterr("g");
        if (ssb && ssb->onHide) {
            hideBox = {x, 0, x + b, B};
            c.font().setName(namedFont("Wingdings"));
            c.font().setColor(active ? 35840 : 140);
            const char32_t g = active ? 0xFE : 0xFD;
            symbolTextOut(c, x + gp(1), (B - c.textHeight(glyph(g))) / 2, g);
        }
        seterr("g4");
        c.brush().setColor(fade(base, 0xFFFFFF, 28));
    } catch (const std::exception&) {
        log("Tsubsideitem paint " + ferr);
    }
    setproc("");
}

} // namespace qv

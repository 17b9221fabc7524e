/*
 * Draws a list box row by row, with check-list, hover, suffix and hatched-fill looks, and can lend
 * the same control to a modal dialog as a pop-up picker. Mouse handling keeps the hovered row in
 * over and repaints the rows it leaves and enters; drawItem reads that field through background to
 * choose the colours. PopUp saves the parent, bounds, visibility and application message hook,
 * runs the dialog, and puts them back once it ends normally. While it runs, dlg is non-null, and
 * that pointer switches the key and mouse handlers to picking: pick records the text in fresult
 * and, outside check-list mode, ends the dialog. The list may be freed during the modal loop, so
 * the destructor and PopUp share the alive_ flag.
 */
#include "controls/TlistBox.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVdlg.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Timer.h"
#include "platform/ui/WinApi.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {
// Design pixels are scaled through os; without it they count one to one, merely rounded. The two
// helpers below fall back in the same way, so a list can be built before os exists.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t stdSize() {
    return os ? os->fontsize() : 9;
}
// The id itself is stored in the pointer-sized slot of the row. It points to no object, so it must
// not be dereferenced or freed; getID turns it back into a number.
plat::TObject* idData(int32_t id) {
    return reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(id));
}
std::string glyph(char32_t cp) {
    std::string s;
    plat::appendUtf8(s, cp);
    return s;
}
} // namespace

TlistBox::TlistBox(TComponent* aowner) : TListBox(aowner) {
    // An owner that is no windowed control, or a null owner, leaves the list without a parent, and
    // the creator then has to set one.
    if (auto* w = dynamic_cast<TWinControl*>(aowner))
        setParent(w);
    font().setName(uiFont());
    font().setSize(stdSize());
    canvas().font().setName(uiFont());
    canvas().font().setSize(stdSize());
    setStyle(TListBoxStyle::lbOwnerDrawFixed);
    setItemHeight(gp(18));
}

int32_t TlistBox::add(const std::string& text, int32_t id) {
    return items().addObject(text, idData(id));
}

int32_t TlistBox::getID(int32_t index) const {
    // A row may itself carry the id -1, which a caller cannot tell from this answer for an index
    // out of range.
    if (index < 0 || index >= count())
        return -1;
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(items().objects(index)));
}

int32_t TlistBox::getItemId() const {
    return getID(itemIndex());
}

void TlistBox::setItemID(int32_t id) {
    // With duplicate ids the first row wins.
    for (int32_t i = 0; i < count(); ++i)
        if (getID(i) == id) {
            setItemIndex(i);
            return;
        }
    setItemIndex(-1);
}

void TlistBox::setcheckList(bool on) {
    fcheckList = on;
    setMultiSelect(on);
    // Multiple selection without the extended mode lets a plain click toggle one row and leave the
    // others alone, which is what check boxes need.
    setExtendedSelect(!on);
    invalidate();
}

void TlistBox::setVarious(bool on) {
    fvarious = on;
    invalidate();
}

int32_t TlistBox::getNheight() const {
    if (count() == 0)
        return 0;
    // The sum runs in 64 bits and is capped at the end, so very many rows cannot overflow it. Five
    // rows of 18 pixels with an edge of 2 give 90 + 4 = 94.
    int64_t h = 0;
    for (int32_t i = 0; i < count(); ++i)
        h += rowHeight(i);
    h += 2 * getSystemMetrics(SM_CYEDGE);
    return static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
}

int32_t TlistBox::rowsWidth() const {
    int32_t widest = 0;
    // Without fontman the rows count as zero wide, and only the margin and the edges remain.
    if (fontman)
        for (int32_t i = 0; i < count(); ++i)
            widest = std::max(widest, fontman->TextWidth(uiFont(), stdSize(), items()[i]));
    return widest + gp(8) + 2 * getSystemMetrics(SM_CXEDGE);
}

int32_t TlistBox::getNwidth() const {
    return rowsWidth() + (height() < getNheight() ? getSystemMetrics(SM_CXVSCROLL) : 0);
}

int32_t TlistBox::itemsInView() const {
    const int32_t h = itemHeight();
    // The division drops a row that is only partly visible: a height of 100 with edges of 2 and
    // rows of 18 gives 96 / 18 = 5. It uses the common item height, so with rows of their own
    // heights the result is an estimate.
    return h > 0 ? (height() - 2 * getSystemMetrics(SM_CYEDGE)) / h : 0;
}

int32_t TlistBox::bottomIndex() const {
    return itemAtPos({10, height() - 2 * getSystemMetrics(SM_CYEDGE)}, false);
}

void TlistBox::scrollIntoView() {
    const int32_t i = itemIndex();
    if (i < 0)
        return;
    const int32_t n = itemsInView();
    if (i < topIndex())
        setTopIndex(i);
    else if (i > topIndex() + n)
        setTopIndex(i - n);
}

void TlistBox::centreOnSelected() {
    const int32_t i = itemIndex();
    const int32_t n = itemsInView();
    // The lower bound matters near the top: with 5 rows in view, row 2 gives 2 - 3 = -1, which
    // becomes 0.
    if (i > 0 && count() > n)
        setTopIndex(std::max(0, i - (n / 2 + 1)));
}

void TlistBox::setVar(bool on) {
    setStyle(on ? TListBoxStyle::lbOwnerDrawVariable : TListBoxStyle::lbOwnerDrawFixed);
}

void TlistBox::reCalculateHeights() {
    if (!onMeasureItem)
        return;
    for (int32_t i = 0; i < count(); ++i) {
        // Each row starts from the common height, which stays in force when the handler sets
        // nothing.
        int32_t h = itemHeight();
        onMeasureItem.raise(this, i, h);
        // The handler may have removed rows, so the index is checked again before it is used.
        if (i < count())
            setRowHeight(i, h);
    }
}

void TlistBox::resetHeight(int32_t index, int32_t height) {
    setRowHeight(index, height);
}

void TlistBox::scrollToTop() {
    // A timer of the list's own goes with the list: a list freed meanwhile is never reached.
    if (!topTimer) {
        topTimer = new TTimer(this);
        topTimer->setOnTimer({this, &TlistBox::toTop});
    }
    // Switching the timer off and on restarts the wait, so several calls in quick succession end
    // in a single scroll 40 ms after the last one.
    topTimer->setEnabled(false);
    topTimer->setInterval(40);
    topTimer->setEnabled(true);
}

void TlistBox::toTop(plat::TObject*) {
    // Stopping the timer first makes it fire once for each request.
    topTimer->setEnabled(false);
    if (count() > 0)
        setTopIndex(0);
}

void TlistBox::setresult(const std::string& value) {
    // The text is kept even when no row matches, so getresult answers it although the selection is
    // cleared.
    fresult = value;
    for (int32_t i = 0; i < count(); ++i)
        if (items()[i] == value) {
            setItemIndex(i);
            return;
        }
    setItemIndex(-1);
}

void TlistBox::invalidateRow(int32_t index) {
    // The range check lets callers pass an old hover index as it is, be it -1 or a row that has
    // since been removed.
    if (index < 0 || index >= count() || !handleAllocated())
        return;
    const TRect r = itemRect(index);
    invalidateRect(handle(), &r, false);
}

void TlistBox::defaultDraw(int32_t index, const TRect& rect) {
    // For an empty list count() - 1 is -1, so an index of -1 with a rectangle of no height at the
    // top hatches the whole client area. Once there are rows, -1 matches nothing and the call
    // draws nothing.
    if (index != count() - 1 || !withNullFill || rect.bottom >= clientHeight())
        return;
    plat::gfx::Canvas& c = canvas();
    const TRect below{rect.left, rect.bottom, rect.right, clientHeight()};
    TosDraw::NullFill(c, below, r_colour::FadeColour(0xEAC8AC, 0xFFFFFF, 85), 0xFFFFFF);
    c.pen().setHandle(TosDraw::dottedpen(0x808080));
    c.moveTo(rect.left, rect.bottom);
    c.lineTo(rect.right, rect.bottom);
    // The dotted pen is put back to solid so that later drawing on this canvas does not inherit
    // it.
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
}

void TlistBox::DrawBackground() {
    defaultDraw(-1, TRect{0, 0, clientWidth(), 0});
}

void TlistBox::paint() {
    TListBox::paint();
    // The platform clears the space below the rows after drawing them: the hatch goes on top.
    if (count() == 0) {
        if (withNullFill)
            defaultDraw(-1, TRect{0, 0, clientWidth(), 0});
        return;
    }
    const TRect last = itemRect(count() - 1);
    // A negative bottom means that the last row lies above the visible area. One that reaches the
    // lower edge is turned away by defaultDraw itself.
    if (last.bottom >= 0)
        defaultDraw(count() - 1, TRect{0, last.top, clientWidth(), last.bottom});
}

// Prepares the brush, and for a disabled list the font colour too, but fills nothing; the caller
// does that. In an enabled list varColour beats the selection colour, which beats the hover tint.
// When no case applies, the brush keeps the colour the caller gave it, and check rows rely on
// this.
void TlistBox::background(TOwnerDrawState state, int32_t index) {
    plat::gfx::Canvas& c = canvas();
    const bool sel = (state & odSelected) != 0;
    if (enabled()) {
        const TColor selColour = os ? os->selColour : 0xFF0000;
        if (fvarious)
            c.brush().setColor(varColour);
        else if (sel && !fcheckList)
            c.brush().setColor(selColour);
        else if (!sel && index == over)
            c.brush().setColor(r_colour::FadeColour(0xFFFFFF, selColour, 5));
    } else if (sel) {
        c.font().setColor(0x404040);
        c.brush().setColor(0xC0C0C0);
    } else {
        c.font().setColor(0x808080);
        c.brush().setColor(0xDCDCDC);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TlistBox::drawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    if (index < 0)
        return;
    // A handler in onDrawItem takes over the whole row: none of the drawing below happens, and
    // onPostDrawItem is not raised from here.
    if (onDrawItem) {
        TListBox::drawItem(index, rect, state);
        return;
    }
    plat::gfx::Canvas& c = canvas();
    const int32_t size = fontsize > 0 ? fontsize : stdSize();
    c.font().setSize(size);
    if (readonly) {
        // Clearing the bits here, before sel is computed, makes the background, the suffix and the
        // onPostDrawItem handler all treat the row as unselected.
        state = static_cast<TOwnerDrawState>(state & ~(odSelected | odFocused));
        c.brush().setColor(0xFFFFFF);
        c.font().setColor(0);
    }
    const bool sel = (state & odSelected) != 0;
    const std::string text = index < count() ? items()[index] : std::string();
    auto centred = [&](int32_t x, const std::string& t) {
        if (t.empty())
            return;
        const int32_t th = c.textHeight(t);
        // Half of the spare height goes above the text: a row 18 high with text 14 high starts it
        // 2 pixels down.
        c.textOut(x, rect.top + (rect.height() - th) / 2, t);
    };
    auto drawSuffix = [&](int32_t x) {
        // The suffix list may be shorter than the list box; rows past its end have no suffix.
        if (!suffix || index >= suffix->count())
            return;
        const std::string& sfx = suffix->strings(index);
        if (sfx.empty())
            return;
        const TColor keep = c.font().color();
        // An unselected row shows its suffix in a colour of its own; on a selected row it keeps
        // the row's font colour, to stay readable on the selection background.
        if (!sel)
            c.font().setColor(0xFF0000);
        // The row text is measured with the font the canvas holds now, so the interface font must
        // be set before this is called.
        centred(x + c.textWidth(text), sfx);
        c.font().setColor(keep);
    };
    if (fcheckList) {
        c.brush().setColor(0xFFFFFF);
        std::string box;
        if (sel) {
            box = glyph(254);
            if (selectcolour == 0) {
                c.font().setColor(0x00A000);
                c.brush().setColor(0xE6FFE6);
            } else if (selectcolour == 0xFFFFFF) {
                c.font().setColor(0xFF0000);
                c.brush().setColor(0xFFFFFF);
            } else {
                c.font().setColor(selectFontColour);
                c.brush().setColor(selectcolour);
            }
        } else {
            box = glyph(168);
            if (unselectColour == 0xFFFFFF) {
                c.font().setColor(0);
                c.brush().setColor(0xFFFFFF);
            } else {
                c.font().setColor(unselectColour);
                c.brush().setColor(r_colour::FadeColour(unselectColour, 0xFFFFFF, 90));
            }
        }
        // This has to follow the check colours above, because it may replace them: a disabled
        // list, fvarious or a hovered unchecked row changes them, while a checked row of an
        // enabled list otherwise keeps its own.
        background(state, index);
        c.fillRect(rect);
        // The hatching below the last row is drawn with a white brush, so the row's colour is
        // saved here and put back afterwards.
        const TColor back = c.brush().color();
        c.brush().setColor(0xFFFFFF);
        defaultDraw(index, rect);
        c.brush().setColor(back);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // The box characters show as boxes only in this symbol font. The interface font must
        // return before the row text is drawn and before drawSuffix measures it.
        c.font().setName(fontman ? fontman->getFontName("Wingdings") : "Wingdings");
        centred(rect.left + gp(4), box);
        c.font().setName(uiFont());
        centred(rect.left + gp(24), text);
        drawSuffix(rect.left + gp(24));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        return;
    }
    background(state, index);
    c.fillRect(rect);
    const TColor back = c.brush().color();
    c.brush().setColor(0xFFFFFF);
    defaultDraw(index, rect);
    c.brush().setColor(back);
    c.font().setName(uiFont());
    c.font().setSize(size);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    centred(rect.left + gp(4), text);
    drawSuffix(rect.left + gp(4));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // The platform inverts the focus rectangle after this: inverting it first cancels it.
    if (hideFocusRect && (state & odFocused) != 0 && c.handle())
        drawFocusRect(*c.handle(), rect);
    onPostDrawItem.raise(this, index, rect, state);
}

void TlistBox::wndProc(TMessage& message) {
    // A read-only list draws no focus rectangle.
    if (readonly && message.msg == CN_DRAWITEM && message.lParam)
        reinterpret_cast<TDrawItemStruct*>(message.lParam)->itemState &= ~ODS_FOCUS;
    // A leave message with a non-zero lParam does not touch the hover state; it just goes on to
    // the platform below.
    if (message.msg == CM_MOUSELEAVE && message.lParam == 0) {
        const int32_t old = over;
        // The hover is cleared before the events and the repaint, so that handlers already see -1
        // and the row is drawn without its tint.
        over = -1;
        onChangeOver.raise(this);
        onMouseLeave2.raise(this);
        invalidateRow(old);
    }
    const bool vscroll = message.msg == WM_VSCROLL;
    // The handle is taken before the message is processed, because a handler may free the list in
    // the meantime. Afterwards the lookup by handle shows whether this list still exists, without
    // reading any of its members.
    const HWND h = handleAllocated() ? handle() : HWND{};
    TListBox::wndProc(message);
    if (vscroll && hasApplication() && application().findControl(h) == this)
        onScroll.raise(this);
}

bool TlistBox::doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    const bool used = TListBox::doMouseWheel(shift, wheelDelta, mousePos);
    // Raised after every wheel message, even one that moved nothing, so a handler must not assume
    // that the top row has changed.
    onScroll.raise(this);
    return used;
}

void TlistBox::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    mousex = downx = x;
    mousey = downy = y;
    // Set before the inherited press so that handlers running inside it can read it. In a check
    // list a press at x = 19 is in the column and one at x = 20 is beside it.
    incheck = fcheckList && x < 20;
    TListBox::mouseDown(button, shift, x, y);
    downIndex = itemAtPos({x, y}, true);
    // A press outside the rows sets downIndex to -1 but leaves downRect at the row pressed before,
    // so check downIndex first.
    if (downIndex >= 0)
        downRect = itemRect(downIndex);
    // Only the check column changes a row's check: a press beside it undoes the toggle.
    if (fcheckList && !incheck && button == TMouseButton::mbLeft && downIndex >= 0)
        setSelected(downIndex, !selected(downIndex));
    // Comes last, so its handlers find downIndex and the row's final check state in place.
    onMouseDown2.raise(this);
}

void TlistBox::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    mousex = x;
    mousey = y;
    TListBox::mouseMove(shift, x, y);
    const int32_t row = itemAtPos({x, y}, true);
    if (row != over) {
        const int32_t old = over;
        over = row;
        onChangeOver.raise(this);
        // One row at a time, so that the rows between them are not drawn again.
        invalidateRow(old);
        // Painting the old row at once keeps the two invalid areas from being merged into one that
        // covers everything between them.
        update();
        invalidateRow(row);
    }
    onMouseMove2.raise(this);
}

TlistBox::~TlistBox() {
    *alive_ = false;
    // A list freed while it pops up leaves its dialog, which then ends without it.
    if (dlg) {
        // The hook must go back here, since PopUp does not touch it once the list is gone, and the
        // application would go on calling into a freed object.
        application().onMessage = savedHook_;
        dlg->fwin = nullptr;
        dlg->setModalResult(mrCancel);
    }
}

void TlistBox::pick() {
    if (!dlg)
        return;
    const int32_t i = itemIndex();
    if (i < 0 || i >= count())
        return;
    fresult = items()[i];
    // In a check list a click or Enter only records the row's text and the dialog stays open, so
    // that several rows can be checked.
    if (!fcheckList)
        dlg->setModalResult(mrOk);
}

void TlistBox::preShow(plat::TObject*) {
    // With no current row the index is -1, and the list then opens at row 0.
    setTopIndex(std::max(0, itemIndex()));
    // The list takes the focus first when the dialog shows, so that its keys reach it.
    setTabOrder(0);
}

void TlistBox::popupKeys(TMsg& msg, bool& handled) {
    // The program's own hook takes the arrow keys of every control that is no edit: while the
    // list pops up, the moving keys are the list's.
    if (dlg && msg.message == WM_KEYDOWN && handleAllocated() && msg.hwnd == handle()) {
        // Only the six moving keys are taken here; Enter and Esc go on to the saved hook and from
        // there to keyDown in the normal way.
        const auto vk = static_cast<uint16_t>(msg.wParam);
        if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME ||
            vk == VK_END) {
            const Application& app = application();
            TShiftState shift = 0;
            // A negative key state means that the key is held down.
            if (app.getKeyState(VK_SHIFT) < 0)
                shift |= ssShift;
            if (app.getKeyState(VK_CONTROL) < 0)
                shift |= ssCtrl;
            uint16_t k = vk;
            TListBox::keyDown(k, shift);
            // Marking the message as handled stops its normal dispatch, which would otherwise move
            // the selection a second time.
            handled = true;
            return;
        }
    }
    if (savedHook_)
        savedHook_(msg, handled);
}

void TlistBox::keyDown(uint16_t& key, TShiftState shift) {
    if (dlg && key == VK_RETURN) {
        // A zero key marks the stroke as used up, so nothing after this handler acts on it.
        key = 0;
        pick();
        return;
    }
    if (dlg && key == VK_ESCAPE) {
        key = 0;
        dlg->setModalResult(mrCancel);
        return;
    }
    TListBox::keyDown(key, shift);
}

void TlistBox::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TListBox::mouseUp(button, shift, x, y);
    if (button == TMouseButton::mbRight && multiSelect()) {
        const int32_t row = itemAtPos({x, y}, true);
        if (row >= 0 && selected(row)) {
            // A right click can only clear a row, not select it. The call to click afterwards
            // reports the change as an ordinary click would.
            setSelected(row, false);
            click();
        }
    }
    if (button == TMouseButton::mbLeft && itemIndex() >= 0)
        onMouseUp2.raise(this);
    // onMouseUp2 has run by now and the dialog is still open. Releasing the button outside the
    // client area picks nothing, so a press can be abandoned by dragging away.
    if (dlg && button == TMouseButton::mbLeft && x >= 0 && y >= 0 && x < clientWidth() &&
        y < clientHeight())
        pick();
}

bool TlistBox::PopUp(const TControl& control) {
    return PopUp(control, os ? os->gp(200) : 200);
}

bool TlistBox::PopUp(const TControl& control, int32_t maxHeight) {
    const TPoint o = control.clientToScreen({0, 0});
    return PopUp(TRect{o.x, o.y, o.x + control.width(), o.y + control.height()}, maxHeight);
}

bool TlistBox::PopUp(const TRect& screenRect, int32_t maxHeight) {
    // A list that is already popped up refuses a second call, which would overwrite the saved hook
    // and parent. This return comes before fresult is cleared, so the earlier result survives.
    if (dlg || count() == 0)
        return false;
    fresult.clear();
    TWinControl* oldParent = parent();
    const TRect oldBounds = boundsRect();
    const bool oldVisible = visible();
    // With a natural height of 400 and a limit of 200 the list becomes 200 high and gets room for
    // a scroll bar; with a natural height of 94 it stays 94. A limit of zero or less still gives
    // one pixel.
    const int32_t h = std::max(1, std::min(maxHeight, getNheight()));
    // As wide as the widest row (with the scroll bar when the rows do not fit), at least 100.
    const int32_t w =
        std::max(rowsWidth() + (h < getNheight() ? getSystemMetrics(SM_CXVSCROLL) : 0), 100);
    auto holder = std::make_unique<TQVdlg>(nullptr);
    // The holder owns the dialog; dlg only borrows it, and must be reset before the holder goes.
    dlg = holder.get();
    setBounds(0, 0, w, h);
    setVisible(true);
    holder->onPreShow = {this, &TlistBox::preShow};
    Application& app = application();
    // The old hook is saved before it is replaced, because popupKeys passes on to it whatever it
    // does not use.
    savedHook_ = app.onMessage;
    app.onMessage = {this, &TlistBox::popupKeys};
    int32_t result = mrNone;
    // This copy lives on the stack, so the flag can still be read after the list and its own
    // member are gone.
    const std::shared_ptr<bool> alive = alive_;
    try {
        result = holder->showModal(screenRect, this);
    } catch (...) {
        // If the list was freed, no member may be touched any more and the exception simply goes
        // on.
        if (!*alive)
            throw;
        app.onMessage = savedHook_;
        savedHook_ = nullptr;
        dlg = nullptr;
        // The list returns to its old parent only if the dialog had really taken it in before the
        // failure.
        if (holder->fwin == this)
            setParent(oldParent);
        throw;
    }
    if (!*alive)
        return false; // freed meanwhile: its destructor already put the hook back
    app.onMessage = savedHook_;
    savedHook_ = nullptr;
    dlg = nullptr;
    holder.reset();
    setParent(oldParent);
    // Bounds are relative to the parent, so they are restored after it.
    setBoundsRect(oldBounds);
    setVisible(oldVisible);
    return result == mrOk;
}

} // namespace qv

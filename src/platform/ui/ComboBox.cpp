/*
 * Builds a combo box from three parts: a face painted here, an optional edit box over that face,
 * and a list box that lives in a pop-up window. The strings and the highlight live in the list box
 * even while it is closed, and the combo forwards to it. While the list is open its own index is
 * just the highlight, and openIndex_ holds the current item until choose() replaces it or closing
 * puts the highlight back. Keys come from the combo, the edit box or the pop-up and end in
 * choose(), which raises the events. Handlers may free the combo, so code that goes on after one
 * first looks its window handle up again.
 */
#include "platform/ui/ComboBox.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>

namespace qv::plat::ui {

namespace {

constexpr int32_t kButtonColour = 0xE2E2E2;
constexpr int32_t kButtonOpenColour = 0xC4C4C4;
constexpr int32_t kGlyphColour = 0x505050;
constexpr int32_t kDisabledGlyphColour = 0xB4B4B4;

// Posted to the combo when a click in its open list chose an item (wParam: the item), so that
// the list's own mouse handling is over before the combo's handlers run.
constexpr uint32_t kChooseItem = CM_BASE + 0x2F0;

int32_t buttonWidth() {
    return getSystemMetrics(SM_CXVSCROLL);
}

// Folds A to Z only: 'Q' becomes 'q', while an accented capital stays as it is and so does not
// match its small letter.
char32_t fold(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

} // namespace

// The list of an open combo box: a list box in the pop-up, drawn and measured by the combo.
// The highlight follows the pointer; a click chooses.
class TComboListBox : public TCustomListBox {
public:
    TComboListBox(TComponent* owner, TCustomComboBox& combo)
        : TCustomListBox(owner), combo_(combo) {
        // The list takes neither the focus on a click nor a tab stop. Keys reach it through the
        // pop-up and listKey() instead.
        focusOnClick_ = false;
        tabStop = false;
        setStyle(TListBoxStyle::lbOwnerDrawFixed);
    }
    [[nodiscard]] std::string windowClassName() const override { return "ComboLBox"; }
    void wndProc(TMessage& m) override {
        if (m.msg == CN_DRAWITEM && m.lParam) {
            combo_.drawWith(*reinterpret_cast<TDrawItemStruct*>(m.lParam));
            m.result = 1;
            return;
        }
        if (m.msg == CN_MEASUREITEM && m.lParam) {
            auto* mis = reinterpret_cast<TMeasureItemStruct*>(m.lParam);
            // The height is unsigned in the message and signed for the handler, so it is capped at
            // 32767 before the cast. What the handler leaves is raised to at least 1, so a row
            // cannot end up with no height or a negative one.
            auto h = static_cast<int32_t>(std::min<uint32_t>(mis->itemHeight, 32767));
            combo_.measureItem(static_cast<int32_t>(mis->itemID), h);
            mis->itemHeight = static_cast<uint32_t>(std::max(1, h));
            m.result = 1;
            return;
        }
        TCustomListBox::wndProc(m);
    }

protected:
    void createParams(TCreateParams& p) const override {
        TCustomListBox::createParams(p);
        p.exStyle &= ~WS_EX_CLIENTEDGE;
    }
    void mouseMove(TShiftState shift, int32_t x, int32_t y) override {
        // With the left button held the highlight stays with the list's own mouse handling.
        // Comparing with itemIndex() avoids setting the same row again for each small movement
        // within it.
        if (!(shift & ssLeft)) {
            const int32_t row = itemAtPos({x, y}, true);
            if (row >= 0 && row != itemIndex())
                setItemIndex(row);
        }
        TCustomListBox::mouseMove(shift, x, y);
    }
    // The face shows an item.
    void itemsChanged() override { combo_.invalidate(); }
    // Only posts the index, and choose() runs later from the combo's wndProc. The cast by way of
    // intptr_t keeps the sign, so -1 is still -1 when it is cast back there.
    void selectionChanged() override {
        application().postMessage(combo_.handle(), kChooseItem,
                                  static_cast<WPARAM>(static_cast<intptr_t>(itemIndex())));
    }

private:
    TCustomComboBox& combo_;
};

// The pop-up window of the list: its keys go to the combo.
class TComboPopup : public TPopupWindow {
public:
    TComboPopup(TComponent* owner, TCustomComboBox& combo) : TPopupWindow(owner), combo_(combo) {}

protected:
    // Escape stays with the pop-up, so openIndex_ is left alone and the former item remains
    // current. Other keys go to listKey(), whose answer tells whether the key was used.
    bool popupKey(uint16_t key, TShiftState shift, std::string_view text) override {
        if (key == VK_ESCAPE)
            return TPopupWindow::popupKey(key, shift, text);
        // The combo may be gone when this answers.
        return combo_.listKey(key, shift, text);
    }
    // The window's own closing comes first. listClosed() then raises onCloseUp, whose handler may
    // free the combo, so nothing follows it here.
    void doCloseUp(TPopupCloseReason reason) override {
        TPopupWindow::doCloseUp(reason);
        combo_.listClosed();
    }

private:
    TCustomComboBox& combo_;
};

// ---- TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner) : TCustomControl(owner) {
    setControlStyle((controlStyle() | csOpaque) & ~(csClickEvents | csDoubleClicks));
    setColor(clWindow);
    tabStop = true;
    // The combo owns the pop-up and the pop-up owns the list, so deleting popup_ frees both. The
    // pop-up has to exist before the list, being its owner and its parent.
    popup_ = new TComboPopup(this, *this);
    popup_->setOwnerControl(this);
    list_ = new TComboListBox(popup_, *this);
    list_->setParent(popup_);
    // edit_ is still null at this point, so a resize caused by this call has nothing to lay out.
    // That is why layoutEdit() is called at the end.
    setBounds(0, 0, 121, 22);
    edit_ = new TEdit(this);
    edit_->setParent(this);
    edit_->setBorderStyle(TBorderStyle::bsNone);
    edit_->onKeyDown = {this, &TCustomComboBox::editKeyDown};
    edit_->onChange = {this, &TCustomComboBox::editChanged};
    layoutEdit();
}

TCustomComboBox::~TCustomComboBox() {
    markDestroying();
    // The edit box is owned by the combo and is freed later, by the base destructor. Its handlers
    // are unhooked now, because by then the members they would use are gone.
    if (edit_) {
        edit_->onKeyDown = {};
        edit_->onChange = {};
    }
    // The list goes first and closes without a word: nothing reaches this control any more.
    delete popup_;
    // droppedDown() tests popup_ for null, so from here on it answers false.
    popup_ = nullptr;
    list_ = nullptr;
}

void TCustomComboBox::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    p.exStyle |= WS_EX_CLIENTEDGE;
}

TListBoxStrings& TCustomComboBox::items() {
    return list_->items();
}

const TListBoxStrings& TCustomComboBox::items() const {
    return list_->items();
}

int32_t TCustomComboBox::count() const {
    return list_->count();
}

void TCustomComboBox::clear() {
    list_->clear();
    invalidate();
}

TPopupWindow* TCustomComboBox::dropDownWindow() const {
    return popup_;
}

TCustomListBox* TCustomComboBox::listControl() const {
    return list_;
}

gfx::Canvas& TCustomComboBox::canvas() {
    return drawCanvas_ ? *drawCanvas_ : TCustomControl::canvas();
}

bool TCustomComboBox::ownerDrawn() const {
    return style_ == TComboBoxStyle::csOwnerDrawFixed ||
           style_ == TComboBoxStyle::csOwnerDrawVariable;
}

void TCustomComboBox::setStyle(TComboBoxStyle style) {
    if (style == style_)
        return;
    style_ = style;
    // Only csDropDown has an edit box, so it is created or freed as the style enters or leaves
    // that value. syncEdit() gives a new box the current item's text without raising onChange.
    if (style == TComboBoxStyle::csDropDown && !edit_) {
        edit_ = new TEdit(this);
        edit_->setParent(this);
        edit_->setBorderStyle(TBorderStyle::bsNone);
        edit_->onKeyDown = {this, &TCustomComboBox::editKeyDown};
        edit_->onChange = {this, &TCustomComboBox::editChanged};
        layoutEdit();
        syncEdit();
    } else if (style != TComboBoxStyle::csDropDown && edit_) {
        // edit_ is cleared before the delete, so that code reached while the box is being freed
        // already sees a combo without one.
        TEdit* e = edit_;
        edit_ = nullptr;
        delete e;
    }
    // The list is owner-drawn in every style, since the combo draws plain text rows too. Only
    // csOwnerDrawVariable needs rows with heights of their own.
    list_->setStyle(style == TComboBoxStyle::csOwnerDrawVariable
                        ? TListBoxStyle::lbOwnerDrawVariable
                        : TListBoxStyle::lbOwnerDrawFixed);
    invalidate();
}

// While the list is open its index is the highlight, so the answer comes from openIndex_. Items
// may be removed meanwhile: with openIndex_ 5 and 3 items left the answer is -1.
int32_t TCustomComboBox::itemIndex() const {
    if (droppedDown())
        return openIndex_ < count() ? openIndex_ : -1;
    return list_->itemIndex();
}

void TCustomComboBox::setItemIndex(int32_t index) {
    if (index < -1 || index >= count())
        return;
    // Both indexes are set while the list is open. Otherwise listClosed() would put the former
    // item back.
    if (droppedDown())
        openIndex_ = index;
    list_->setItemIndex(index);
    syncEdit();
    invalidate();
}

std::string TCustomComboBox::text() const {
    if (edit_)
        return edit_->text();
    return items().strings(itemIndex());
}

// The search stops at the first match, so of two equal items the upper one becomes current. With
// an item "Red", setting "RED" selects it, but the edit box shows "RED" as given.
void TCustomComboBox::setText(const std::string& text) {
    int32_t found = -1;
    for (int32_t i = 0; i < count() && found < 0; ++i)
        if (sameTextAscii(items().strings(i), text))
            found = i;
    if (droppedDown())
        openIndex_ = found;
    list_->setItemIndex(found);
    if (edit_) {
        // While syncing_ is set editChanged() stays silent, so a text set by the program does not
        // raise onChange.
        syncing_ = true;
        edit_->setText(text);
        syncing_ = false;
    }
    invalidate();
}

bool TCustomComboBox::droppedDown() const {
    return popup_ && popup_->isOpen();
}

void TCustomComboBox::setDroppedDown(bool open) {
    if (open)
        openList();
    else if (droppedDown())
        popup_->closeUp(TPopupCloseReason::Program);
}

int32_t TCustomComboBox::itemHeight() const {
    return list_->itemHeight();
}

void TCustomComboBox::setItemHeight(int32_t height) {
    list_->setItemHeight(height);
    invalidate();
}

bool TCustomComboBox::sorted() const {
    return list_->sorted();
}

void TCustomComboBox::setSorted(bool on) {
    list_->setSorted(on);
}

int32_t TCustomComboBox::topIndex() const {
    return list_->topIndex();
}

void TCustomComboBox::setTopIndex(int32_t index) {
    list_->setTopIndex(index);
}

void TCustomComboBox::setEnabled(bool enabled) {
    // openList() refuses a disabled combo, so a list that is already open is closed before the
    // state changes.
    if (!enabled && droppedDown())
        popup_->closeUp(TPopupCloseReason::Program);
    TCustomControl::setEnabled(enabled);
    if (edit_)
        edit_->setEnabled(enabled);
    invalidate();
}

// ---- layout and drawing

TRect TCustomComboBox::buttonRect() const {
    // The button sits at the right edge and the face takes the rest. With a client width of 117
    // and a button of 17, the face spans 0 to 100 and the button 100 to 117. In a combo narrower
    // than the button the face shrinks to nothing and the button starts at 0.
    const TRect c = clientRect();
    return {std::max(0, c.right - buttonWidth()), 0, c.right, c.bottom};
}

TRect TCustomComboBox::faceRect() const {
    const TRect c = clientRect();
    return {0, 0, std::max(0, c.right - buttonWidth()), c.bottom};
}

void TCustomComboBox::layoutEdit() {
    if (!edit_)
        return;
    // Leaves one pixel of the face free around the edit box. The sizes stop at 0, so a tiny combo
    // does not give negative bounds.
    const TRect f = faceRect();
    edit_->setBounds(f.left + 1, f.top + 1, std::max(0, f.width() - 2),
                     std::max(0, f.height() - 2));
}

void TCustomComboBox::syncEdit() {
    if (!edit_)
        return;
    syncing_ = true;
    // With no current item the box becomes empty. The whole text is selected when the box has the
    // focus, so that typing replaces it.
    edit_->setText(items().strings(itemIndex()));
    if (edit_->focused())
        edit_->selectAll();
    syncing_ = false;
}

void TCustomComboBox::resize() {
    TCustomControl::resize();
    layoutEdit();
}

void TCustomComboBox::paint() {
    // Asks the base class for the canvas, because canvas() gives the item's canvas while an item
    // is being drawn.
    gfx::Canvas& c = TCustomControl::canvas();
    const TRect cl = clientRect();
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colorToRGB(enabled() ? color() : clBtnFace));
    c.fillRect(cl);
    // The drop button: a box with a triangle pointing down.
    const TRect b = buttonRect();
    c.brush().setColor(droppedDown() ? kButtonOpenColour : kButtonColour);
    c.fillRect(b);
    // The triangle is four rows high and 7, 5, 3 and 1 pixels wide: row k runs from cx - 3 + k up
    // to cx + 4 - k. A button smaller than 7 by 4 is left without it.
    if (b.width() >= 7 && b.height() >= 4) {
        c.brush().setColor(enabled() ? kGlyphColour : kDisabledGlyphColour);
        const int32_t cx = b.left + b.width() / 2;
        const int32_t cy = b.top + b.height() / 2 - 2;
        for (int32_t k = 0; k < 4; ++k)
            c.fillRect({cx - 3 + k, cy + k, cx + 4 - k, cy + k + 1});
    }
    // The edit box covers the face and shows the text itself.
    if (edit_)
        return;
    // The face is drawn through the same path as a list row, so one drawItem() or onDrawItem
    // serves both. Without a current item the index -1 passes through the unsigned itemID and is
    // cast back to -1 in drawWith().
    TDrawItemStruct dis;
    dis.CtlType = ODT_COMBOBOX;
    dis.itemID = static_cast<uint32_t>(itemIndex());
    dis.hwndItem = handle();
    dis.hDC = c.handle();
    TRect face = faceRect();
    face.inflate(-1, -1);
    dis.rcItem = face;
    dis.itemData = reinterpret_cast<uintptr_t>(items().objects(static_cast<int32_t>(dis.itemID)));
    // This flag lets a handler tell the face from a row of the list.
    dis.itemState = ODS_COMBOBOXEDIT;
    // The face looks selected only while the list is closed; in an open list the highlighted row
    // shows the selection instead.
    if (focused() && !droppedDown())
        dis.itemState |= ODS_SELECTED | ODS_FOCUS;
    if (!enabled())
        dis.itemState |= ODS_DISABLED;
    drawWith(dis);
}

// Prepares a canvas for the item's state, lends it to canvas() through drawCanvas_ and calls
// drawItem(). The DC is saved first and restored on each way out, so a handler's fonts, colours or
// clipping do not leak into the next item.
void TCustomComboBox::drawWith(TDrawItemStruct& dis) {
    if (!dis.hDC)
        return;
    gfx::DC& dc = *dis.hDC;
    const TOwnerDrawState state = ownerDrawState(dis.itemState);
    const HWND h = handle();
    const int saved = dc.saveDC();
    {
        gfx::Canvas c(&dc);
        // The canvas as the platform prepares it for the state.
        c.font().assign(font());
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        if (state & odSelected) {
            c.brush().setColor(colorToRGB(clHighlight));
            c.font().setColor(colorToRGB(clHighlightText));
        } else {
            c.brush().setColor(colorToRGB(color()));
            if (state & odDisabled)
                c.font().setColor(colorToRGB(clGrayText));
        }
        drawCanvas_ = &c;
        try {
            drawItem(static_cast<int32_t>(dis.itemID), dis.rcItem, state);
        } catch (...) {
            // drawCanvas_ points at a local canvas, so it must be reset before that canvas goes.
            // The handler may also have freed the combo, so the member is touched only if the
            // handle still leads to this object.
            if (application().findControl(h) == this)
                drawCanvas_ = nullptr;
            dc.restoreDC(saved);
            throw;
        }
        // With the combo gone only local values are used, namely the DC and its saved level.
        if (application().findControl(h) != this) {
            dc.restoreDC(saved);
            return;
        }
        drawCanvas_ = nullptr;
    }
    if (state & odFocused)
        drawFocusRect(dc, dis.rcItem);
    dc.restoreDC(saved);
}

void TCustomComboBox::drawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    // In the owner-drawn styles the handler replaces the whole drawing, background included.
    // Without a handler these styles fall back to the text.
    if (ownerDrawn() && onDrawItem) {
        onDrawItem.raise(this, index, rect, state);
        return;
    }
    gfx::Canvas& c = canvas();
    c.fillRect(rect);
    const std::string text = items().strings(index);
    if (text.empty())
        return;
    // The background is already filled, so the text goes on with a clear brush. The solid style is
    // put back afterwards for later fills on this canvas.
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    const int32_t th = c.textHeight(text);
    // Centres the text vertically: in a row 20 pixels high, text 14 pixels high starts 3 below the
    // top.
    c.textOut(rect.left + 2, rect.top + (rect.height() - th) / 2, text);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
}

void TCustomComboBox::measureItem(int32_t index, int32_t& height) {
    onMeasureItem.raise(this, index, height);
}

// ---- events

void TCustomComboBox::change() {
    onChange.raise(this);
}

void TCustomComboBox::select() {
    // onChange stands in for onSelect when the latter is not set, so one choice does not raise
    // both.
    if (onSelect)
        onSelect.raise(this);
    else
        change();
}

void TCustomComboBox::dropDown() {
    onDropDown.raise(this);
}

void TCustomComboBox::closeUp() {
    onCloseUp.raise(this);
}

// Makes the item current, then raises onClick and onSelect or onChange, and closes the list last.
// If openIndex_ is 2 and row 5 is chosen, openIndex_ becomes 5 before the close, so listClosed()
// keeps 5 rather than going back to 2.
void TCustomComboBox::choose(int32_t index, bool close) {
    const HWND h = handle();
    auto alive = [&] { return application().findControl(h) == this; };
    // A posted index can be out of date if the items changed in between. The current item then
    // stays, but the events still follow.
    if (index >= -1 && index < count()) {
        if (droppedDown())
            openIndex_ = index;
        list_->setItemIndex(index);
        syncEdit();
        invalidate();
    }
    click();
    // Either handler may free the combo, so no member is touched after one until the handle has
    // been looked up again.
    if (!alive())
        return;
    select();
    if (!alive())
        return;
    if (close && droppedDown())
        popup_->closeUp(TPopupCloseReason::Program);
}

void TCustomComboBox::openList() {
    if (droppedDown() || !showing() || !enabled())
        return;
    const HWND h = handle();
    dropDown();
    // The onDropDown handler may have freed or hidden the combo or opened the list itself, so
    // these conditions are tested again.
    if (application().findControl(h) != this || droppedDown() || !showing())
        return;
    // Read after onDropDown, because its handler may have filled the list or moved the current
    // item.
    openIndex_ = list_->itemIndex();
    // As many rows as the list has, up to dropDownCount, below the combo; never larger than
    // the monitor it opens on.
    const TRect f = ncFrame();
    // The client origin less the frame gives the outer corner of the combo, and adding the height
    // gives the line just below it, where the list opens.
    const TPoint o = clientOrigin();
    const int32_t left = o.x - f.left;
    const int32_t bottom = o.y - f.top + height();
    const TRect mon = application().screen().monitorFromPoint({left, bottom}).boundsRect();
    // A dropDownCount below 1 counts as 1. An empty list still opens, one item high.
    const int32_t rows = std::min(count(), std::max(1, dropDownCount));
    int64_t listHeight = rows == 0 ? itemHeight() : 0;
    // Rows may differ in height, so they are added up one by one. The sum is 64 bits wide and
    // stops once it fills the monitor. Three rows of 16 give 48, and the pop-up gets 50.
    for (int32_t i = 0; i < rows && listHeight < mon.height(); ++i)
        listHeight += list_->rowHeight(i);
    const auto popupHeight = static_cast<int32_t>(std::min<int64_t>(listHeight + 2, mon.height()));
    const int32_t popupWidth = std::min(std::max(width(), dropDownWidth), mon.width());
    popup_->popup(Bounds(left, bottom, popupWidth, popupHeight));
    // The list is fitted to the pop-up's client area, which has its final size only after popup().
    list_->setBounds(0, 0, popup_->clientWidth(), popup_->clientHeight());
    // The scroll position is reset before the item is set, so that scrolling done to show the item
    // is not undone.
    list_->setTopIndex(0);
    list_->setItemIndex(openIndex_);
    invalidate();
}

void TCustomComboBox::listClosed() {
    // The highlight goes back to the current item.
    list_->setItemIndex(openIndex_);
    invalidate();
    // Comes last, since the handler may free the combo.
    closeUp();
}

// Gives the row a navigation key leads to, or -1 for other keys and an empty list. Moves stop at
// the first and last row.
int32_t TCustomComboBox::rowForKey(uint16_t key, int32_t from) const {
    const int32_t n = count();
    if (n == 0)
        return -1;
    // A page is one row less than the list shows, so one row stays in view: 7 for the default
    // count of 8. From no item (-1), Page Down then goes to row 6, the last one visible, and Up or
    // Down to row 0.
    const int32_t page = std::max(1, dropDownCount - 1);
    switch (key) {
    case VK_UP:
        return from < 0 ? 0 : std::max(0, from - 1);
    case VK_DOWN:
        return std::min(n - 1, from + 1);
    case VK_PRIOR:
        return std::max(0, from - page);
    case VK_NEXT:
        return std::min(n - 1, from < 0 ? page - 1 : from + page);
    case VK_HOME:
        return 0;
    case VK_END:
        return n - 1;
    default:
        return -1;
    }
}

// Searches from the row after the current one and wraps round, trying the current row last. With
// Apple, Avocado and Banana, repeated "a" from row 0 gives row 1, then row 0 again.
int32_t TCustomComboBox::rowForChar(char32_t c, int32_t from) const {
    const int32_t n = count();
    const int32_t start = from >= 0 && from < n ? from + 1 : 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = (start + k) % n;
        const std::string t = items().strings(i);
        std::size_t pos = 0;
        // Compares the first decoded character rather than the first byte, so items that begin
        // with a non-ASCII letter are found too.
        if (!t.empty() && fold(decodeAt(t, pos)) == fold(c))
            return i;
    }
    return -1;
}

bool TCustomComboBox::listKey(uint16_t key, TShiftState shift, std::string_view text) {
    const int32_t highlight = list_->itemIndex();
    const bool alt = (shift & ssAlt) != 0;
    // F4 alone: Alt+F4 is the window's.
    if (key == VK_RETURN || (key == VK_F4 && !alt) || (alt && (key == VK_UP || key == VK_DOWN))) {
        // choose() may free the combo, so only a constant is returned after it. Without a
        // highlight the list just closes and no choice is reported.
        if (highlight >= 0)
            choose(highlight, true);
        else
            popup_->closeUp(TPopupCloseReason::Program);
        return true;
    }
    if (key == VK_TAB) {
        // Chosen, and the key goes on to move the focus.
        if (highlight >= 0)
            choose(highlight, true);
        else
            popup_->closeUp(TPopupCloseReason::Program);
        return false;
    }
    const int32_t row = rowForKey(key, highlight);
    if (row >= 0) {
        // Moves the highlight alone; openIndex_ and the events wait for choose().
        list_->setItemIndex(row);
        return true;
    }
    // With an edit box, typed text is not used here, so it is left for the box.
    if (edit_ || text.empty())
        return false;
    std::size_t pos = 0;
    const char32_t c = decodeAt(text, pos);
    if (c < 0x20 || c == 0x7F)
        return false;
    if (const int32_t hit = rowForChar(c, highlight); hit >= 0)
        list_->setItemIndex(hit);
    // The character counts as used even when no item begins with it.
    return true;
}

void TCustomComboBox::keyDown(uint16_t& key, TShiftState shift) {
    const HWND h = handle();
    // The inherited handling goes first. It may set the key to 0 to swallow it, or free the combo,
    // and both end the work here.
    TCustomControl::keyDown(key, shift);
    if (key == 0 || application().findControl(h) != this)
        return;
    if ((key == VK_F4 && !(shift & ssAlt)) ||
        ((shift & ssAlt) && (key == VK_DOWN || key == VK_UP))) {
        key = 0;
        openList();
        return;
    }
    const int32_t row = rowForKey(key, itemIndex());
    if (row < 0)
        return;
    // The key is used up even if the row stays the same, as with Down on the last item; in that
    // case no event is raised.
    key = 0;
    if (row != itemIndex())
        choose(row, false);
}

void TCustomComboBox::keyPress(char32_t& key) {
    const HWND h = handle();
    TCustomControl::keyPress(key);
    if (edit_ || key < 0x20 || key == 0x7F || application().findControl(h) != this)
        return;
    const int32_t row = rowForChar(key, itemIndex());
    // On a closed list a typed letter chooses at once, through choose(). The key is swallowed
    // whether or not an item matches.
    key = 0;
    if (row >= 0 && row != itemIndex())
        choose(row, false);
}

void TCustomComboBox::editKeyDown(TObject*, uint16_t& key, TShiftState shift) {
    if ((key == VK_F4 && !(shift & ssAlt)) ||
        ((shift & ssAlt) && (key == VK_DOWN || key == VK_UP))) {
        key = 0;
        openList();
        return;
    }
    // Home and End are not taken, so they still move the caret in the edit box. The four keys
    // taken are set to 0 so that the box does not act on them as well.
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT)
        return;
    const int32_t row = rowForKey(key, itemIndex());
    key = 0;
    if (row >= 0 && row != itemIndex())
        choose(row, false);
}

void TCustomComboBox::editChanged(TObject*) {
    // Typing raises the event but leaves itemIndex() as it was; text() returns what was typed.
    if (!syncing_)
        change();
}

void TCustomComboBox::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const HWND h = handle();
    if (button == TMouseButton::mbLeft) {
        // The focus goes to the edit box if there is one, else to the combo. Moving it can run
        // handlers, hence the lookup before the list is opened or closed.
        if (edit_) {
            if (!edit_->focused() && edit_->canFocus())
                edit_->setFocus();
        } else if (!focused() && canFocus()) {
            setFocus();
        }
        if (application().findControl(h) != this)
            return;
        if (!edit_ || buttonRect().contains({x, y})) {
            if (droppedDown())
                popup_->closeUp(TPopupCloseReason::Program);
            else
                openList();
        }
        // Opening and closing raise events as well, so the combo is looked up once more before the
        // inherited handling.
        if (application().findControl(h) != this)
            return;
    }
    TCustomControl::mouseDown(button, shift, x, y);
}

// Translates the CB_ messages into calls here or into the matching LB_ messages for the list,
// which holds the strings. Cases that return are fully handled; focus messages and unknown ones go
// on to the base class.
void TCustomComboBox::wndProc(TMessage& m) {
    switch (m.msg) {
    case kChooseItem:
        // The message was posted, so the list may have closed before it arrives; it is then
        // dropped.
        if (droppedDown())
            choose(static_cast<int32_t>(static_cast<intptr_t>(m.wParam)), true);
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // With an edit box the focus belongs in that box, so the combo losing it is no reason to
        // close the list.
        if (m.msg == WM_KILLFOCUS && droppedDown() && !edit_)
            popup_->closeUp(TPopupCloseReason::Program);
        invalidate();
        break;
    case WM_MOUSEWHEEL:
        // The wheel scrolls the open list; a closed combo ignores it.
        if (droppedDown())
            list_->perform(m.msg, m.wParam, m.lParam);
        return;
    case CB_ADDSTRING:
        m.result = list_->perform(LB_ADDSTRING, m.wParam, m.lParam);
        invalidate();
        return;
    case CB_INSERTSTRING:
        m.result = list_->perform(LB_INSERTSTRING, m.wParam, m.lParam);
        invalidate();
        return;
    case CB_DELETESTRING:
        m.result = list_->perform(LB_DELETESTRING, m.wParam, m.lParam);
        // The deleted item may have been the current one, so the edit box is refreshed.
        syncEdit();
        invalidate();
        return;
    case CB_RESETCONTENT:
        clear();
        return;
    case CB_GETCOUNT:
        m.result = count();
        return;
    case CB_GETCURSEL:
        m.result = itemIndex();
        return;
    case CB_SETCURSEL: {
        const auto i = static_cast<int32_t>(m.wParam);
        if (i == -1 || (i >= 0 && i < count()))
            setItemIndex(i);
        // An index of -1 clears the current item, yet the answer is CB_ERR, just as for an index
        // out of range.
        m.result = i >= 0 && i < count() ? i : CB_ERR;
        return;
    }
    case CB_GETLBTEXT:
        m.result = list_->perform(LB_GETTEXT, m.wParam, m.lParam);
        return;
    case CB_GETLBTEXTLEN:
        m.result = list_->perform(LB_GETTEXTLEN, m.wParam, m.lParam);
        return;
    case CB_FINDSTRING:
        m.result = list_->perform(LB_FINDSTRING, m.wParam, m.lParam);
        return;
    case CB_FINDSTRINGEXACT:
        m.result = list_->perform(LB_FINDSTRINGEXACT, m.wParam, m.lParam);
        return;
    case CB_SELECTSTRING:
        m.result = list_->perform(LB_FINDSTRING, m.wParam, m.lParam);
        // A miss is negative: it is returned as it is and the current item stays.
        if (m.result >= 0)
            setItemIndex(static_cast<int32_t>(m.result));
        return;
    case CB_SHOWDROPDOWN:
        setDroppedDown(m.wParam != 0);
        m.result = 1;
        return;
    case CB_GETDROPPEDSTATE:
        m.result = droppedDown() ? 1 : 0;
        return;
    case CB_GETITEMDATA:
        m.result = list_->perform(LB_GETITEMDATA, m.wParam, m.lParam);
        return;
    case CB_SETITEMDATA:
        m.result = list_->perform(LB_SETITEMDATA, m.wParam, m.lParam);
        return;
    case CB_GETDROPPEDCONTROLRECT:
        if (m.lParam)
            *reinterpret_cast<TRect*>(m.lParam) = popup_->boundsRect();
        m.result = m.lParam ? 1 : 0;
        return;
    case CB_SETITEMHEIGHT:
        if (m.lParam < 1 || m.lParam > 32767) {
            m.result = CB_ERR;
            return;
        }
        // wParam names a single row only in csOwnerDrawVariable. In the other styles, or when it
        // is negative, the common item height is set.
        if (style_ == TComboBoxStyle::csOwnerDrawVariable && static_cast<int32_t>(m.wParam) >= 0)
            list_->setRowHeight(static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam));
        else
            setItemHeight(static_cast<int32_t>(m.lParam));
        return;
    case CB_GETITEMHEIGHT:
        m.result = static_cast<int32_t>(m.wParam) >= 0
                       ? list_->perform(LB_GETITEMHEIGHT, m.wParam, m.lParam)
                       : itemHeight();
        return;
    case CB_GETTOPINDEX:
        m.result = topIndex();
        return;
    case CB_SETTOPINDEX:
        m.result = list_->perform(LB_SETTOPINDEX, m.wParam, m.lParam);
        return;
    case CB_GETDROPPEDWIDTH:
        // The list is at least as wide as the combo: with a width of 121 and dropDownWidth 80 the
        // answer is 121.
        m.result = std::max(width(), dropDownWidth);
        return;
    case CB_SETDROPPEDWIDTH:
        dropDownWidth = static_cast<int32_t>(m.wParam);
        m.result = std::max(width(), dropDownWidth);
        return;
    default:
        break;
    }
    TCustomControl::wndProc(m);
}

} // namespace qv::plat::ui

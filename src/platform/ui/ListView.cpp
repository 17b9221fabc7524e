/*
 * Keeps rows in a vector and draws them under a column header, scrolling by whole rows. Mouse and
 * key input is turned into a row index, passed through one selection routine and then reported to
 * the program, while calls by the program change the same state without that event. Changes to the
 * row count or row height go through changed(), which brings the first shown row back into range
 * and updates the scroll bar. The current row, range anchor, hot row and edited row are all held
 * as indices, so code that removes or reorders rows has to adjust them. Renaming uses one edit
 * box, created on first use and then hidden and reused.
 */
#include "platform/ui/ListView.h"

#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/InPlaceEdit_p.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/WinApi.h"

#include <algorithm>

namespace qv::plat::ui {

// The box of an in-place rename: Enter keeps, Esc drops, losing the focus keeps.
class TListEdit : public TInPlaceEdit<TListView> {
public:
    using TInPlaceEdit<TListView>::TInPlaceEdit;
};

namespace {
// Rows scrolled for each full wheel notch.
constexpr int32_t kWheelRows = 3;

// Compares byte by byte with a-z folded to A-Z, so "ab" equals "AB". Bytes are taken as unsigned,
// which puts those of non-ASCII characters after the ASCII ones. When one text is the start of the
// other, the shorter goes first.
int32_t compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Column 0 is the caption and column n reads subItems[n - 1], so column 2 is subItems[1]. A row
// with too few texts yields a static empty string, which keeps the returned reference valid.
const std::string& cell(const TListItem& it, int32_t column) {
    static const std::string empty;
    if (column <= 0)
        return it.caption;
    const auto i = static_cast<std::size_t>(column - 1);
    return i < it.subItems.size() ? it.subItems[i] : empty;
}
} // namespace

TListView::TListView(TComponent* owner) : TCustomControl(owner) {
    // csOpaque promises that paint covers the whole client area, which is why paint also fills the
    // header past the last column and the space below the last row.
    setControlStyle((controlStyle() | csOpaque) & ~(csClickEvents | csAcceptsControls));
    setColor(clWindow);
    tabStop = true;
    setBounds(0, 0, 250, 150);
    changed();
}

TListView::~TListView() = default;

void TListView::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    p.style |= WS_VSCROLL;
    p.exStyle |= WS_EX_CLIENTEDGE;
}

void TListView::addColumn(const std::string& caption, int32_t width) {
    columns_.push_back({caption, width});
    invalidate();
}

// The filter is asked before the row is stored, so a refused row leaves the list untouched. An
// accepted row goes to the end even after a sort.
int32_t TListView::addItem(TListItem item) {
    bool accept = true;
    if (onFilter)
        onFilter.raise(this, item, accept);
    if (!accept)
        return -1;
    // A row passed in as selected would otherwise become a second selected row in a
    // single-selection list.
    item.selected = false;
    items_.push_back(std::move(item));
    changed();
    return count() - 1;
}

void TListView::deleteItem(int32_t index) {
    if (!valid(index))
        return;
    // The rename is tied to a row index that the erase would shift, so it is dropped first,
    // without raising onEdited.
    if (editing_ >= 0)
        endEdit(true);
    items_.erase(items_.begin() + index);
    // Deleting the last of five rows while it is current moves caret_ from 4 to 3; deleting the
    // sole row leaves -1, meaning none.
    if (caret_ >= count())
        caret_ = count() - 1;
    if (anchor_ >= count())
        anchor_ = caret_;
    hot_ = -1;
    changed();
}

void TListView::clear() {
    if (editing_ >= 0)
        endEdit(true);
    items_.clear();
    caret_ = anchor_ = hot_ = -1;
    top_ = 0;
    changed();
}

const TListItem& TListView::item(int32_t index) const {
    static const TListItem none;
    return valid(index) ? items_[static_cast<std::size_t>(index)] : none;
}

// The pointer goes into the vector, so adding, deleting or sorting rows can leave it dangling or
// on another row. Writing through it does not repaint.
TListItem* TListView::itemPtr(int32_t index) {
    return valid(index) ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

// Calls nest: only the outermost endUpdate refreshes, and one without a matching beginUpdate does
// nothing.
void TListView::endUpdate() {
    if (updating_ > 0 && --updating_ == 0)
        changed();
}

// Brings scrolling in line with the row count and the view size. During an update it returns at
// once, so top_ may lie past the end until the final endUpdate.
void TListView::changed() {
    if (updating_ > 0)
        return;
    top_ = std::clamp(top_, 0, maxTop());
    TScrollInfo si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive and the platform stops the thumb at nMax - nPage + 1. With 100 rows
    // and 10 to a page that is 99 - 10 + 1 = 90, the same as maxTop().
    si.nMax = std::max(0, count() - 1);
    si.nPage = static_cast<uint32_t>(pageRows());
    si.nPos = top_;
    setScrollInfo(handle(), SB_VERT, si, false);
    invalidate();
}

void TListView::resize() {
    TCustomControl::resize();
    changed();
}

void TListView::setMultiSelect(bool on) {
    multiSelect_ = on;
    if (!on) {
        // Leaving multi-selection keeps just the current row selected, or none when caret_ is -1.
        for (int32_t i = 0; i < count(); ++i)
            items_[static_cast<std::size_t>(i)].selected = i == caret_;
        invalidate();
    }
}

// An index of -1 passes the check and clears both the selection and the current row. onSelectItem
// is not raised.
void TListView::setItemIndex(int32_t index) {
    if (index < -1 || index >= count())
        return;
    for (auto& it : items_)
        it.selected = false;
    caret_ = anchor_ = index;
    if (valid(index)) {
        items_[static_cast<std::size_t>(index)].selected = true;
        makeVisible(index);
    }
    invalidate();
}

bool TListView::selected(int32_t index) const {
    return valid(index) && items_[static_cast<std::size_t>(index)].selected;
}

void TListView::setSelected(int32_t index, bool on) {
    if (!valid(index))
        return;
    // In a single-selection list, selecting a row must clear the others, so setItemIndex does it
    // and also scrolls the row into view. The path below changes one flag and does not scroll.
    if (on && !multiSelect_) {
        setItemIndex(index);
        return;
    }
    items_[static_cast<std::size_t>(index)].selected = on;
    if (on)
        caret_ = index;
    invalidate();
}

int32_t TListView::selCount() const {
    return static_cast<int32_t>(
        std::count_if(items_.begin(), items_.end(), [](const TListItem& i) { return i.selected; }));
}

std::vector<int32_t> TListView::selection() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count(); ++i)
        if (items_[static_cast<std::size_t>(i)].selected)
            out.push_back(i);
    return out;
}

void TListView::clearSelection() {
    for (auto& it : items_)
        it.selected = false;
    invalidate();
}

void TListView::sortBy(int32_t column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
    // The current row is remembered by its address. The elements stay where they are until items_
    // is replaced below, so the address still identifies the row while texts are moved out.
    const void* current = valid(caret_) ? &items_[static_cast<std::size_t>(caret_)] : nullptr;
    // Sort an order of indices so that the current row can be found again.
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TListItem& x = items_[a];
        const TListItem& y = items_[b];
        // A compare handler that leaves the result alone makes the two rows equal.
        int32_t r = 0;
        if (onCompare)
            onCompare.raise(this, x, y, r);
        else
            r = compareNoCase(cell(x, column), cell(y, column));
        // Descending order tests r > 0 instead of reversing the sorted list, so equal rows keep
        // their earlier order in both directions. Returning true for equal rows would break the
        // strict ordering that stable_sort requires.
        return descending ? r > 0 : r < 0;
    });
    std::vector<TListItem> sorted;
    sorted.reserve(items_.size());
    int32_t newCaret = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (&items_[order[i]] == current)
            newCaret = static_cast<int32_t>(i);
        sorted.push_back(std::move(items_[order[i]]));
    }
    items_ = std::move(sorted);
    // Selection flags travel inside the rows, but the current row and anchor are indices and must
    // be set to the new place.
    caret_ = anchor_ = newCaret;
    invalidate();
}

// Counts rows that fit completely: a client height of 150 with a header of 20 and rows of 18 gives
// 130 / 18 = 7. The minimum of 1 holds even when the view is smaller than a row.
int32_t TListView::pageRows() const {
    return std::max(1, (clientHeight() - headerHeight_) / rowHeight_);
}

int32_t TListView::maxTop() const {
    return std::max(0, count() - pageRows());
}

void TListView::setTopIndex(int32_t index) {
    const int32_t t = std::clamp(index, 0, maxTop());
    if (t == top_)
        return;
    top_ = t;
    setScrollPos(handle(), SB_VERT, top_);
    invalidate();
}

// Scrolls no further than needed. With 7 rows to a page and top_ at 0, row 12 gives 12 - 7 + 1 =
// 6, so rows 6 to 12 show and the target is at the bottom.
void TListView::makeVisible(int32_t index) {
    if (!valid(index))
        return;
    if (index < top_)
        setTopIndex(index);
    else if (index >= top_ + pageRows())
        setTopIndex(index - pageRows() + 1);
}

int32_t TListView::itemAt(int32_t x, int32_t y) const {
    if (x < 0 || x >= clientWidth() || y < headerHeight_ || y >= clientHeight())
        return -1;
    // With top_ at 5, y = 60 gives 5 + (60 - 20) / 18 = 7. A partly visible row at the bottom
    // counts as a hit too.
    const int32_t r = top_ + (y - headerHeight_) / rowHeight_;
    return valid(r) ? r : -1;
}

TRect TListView::itemRect(int32_t index) const {
    // The extra row admits the one that may be cut off at the bottom edge.
    if (!valid(index) || index < top_ || index >= top_ + pageRows() + 1)
        return {};
    const int32_t y = headerHeight_ + (index - top_) * rowHeight_;
    return {0, y, clientWidth(), y + rowHeight_};
}

int32_t TListView::columnAt(int32_t x, int32_t y) const {
    if (y < 0 || y >= headerHeight_ || x < 0)
        return -1;
    // Walks the right edges from the left: with widths 100 and 50, x = 120 is past 100 but below
    // 150, so it is column 1.
    int32_t left = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (x < left + columns_[i].width)
            return static_cast<int32_t>(i);
        left += columns_[i].width;
    }
    return -1;
}

void TListView::setImages(TImageList* images) {
    images_ = images;
    // Leaves two pixels of room around the image and never goes below 18: images 16 high give 18,
    // images 32 high give 34. The image list is kept as a plain pointer and used while painting,
    // so it must outlive its use here.
    rowHeight_ = std::max(18, images ? images->height() + 2 : 0);
    changed();
}

// ---- painting

void TListView::paint() {
    gfx::Canvas& c = canvas();
    const TRect cl = clientRect();
    c.font().assign(font());
    // The header: raised cells with the captions, and an arrow on the sorted column.
    int32_t x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const TRect r{x, 0, x + columns_[i].width, headerHeight_};
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(clBtnFace));
        c.fillRect(r);
        c.pen().setColor(colorToRGB(clBtnShadow));
        c.moveTo(r.right - 1, r.top);
        c.lineTo(r.right - 1, r.bottom - 1);
        c.lineTo(r.left - 1, r.bottom - 1);
        c.font().setColor(colorToRGB(clBtnText));
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        // The caption is clipped 12 pixels before the right edge, which keeps it clear of the sort
        // arrow starting at 10.
        c.textRect({r.left + 4, r.top, r.right - 12, r.bottom}, r.left + 4,
                   (headerHeight_ - c.textHeight("Wg")) / 2, columns_[i].caption);
        if (static_cast<int32_t>(i) == sortColumn_) {
            const int32_t ax = r.right - 10;
            const int32_t ay = headerHeight_ / 2;
            for (int32_t k = 0; k < 4; ++k) {
                // Each step shortens the line by two pixels. Descending starts with the widest
                // line on top and points down; ascending starts at the bottom and points up.
                const int32_t yy = descending_ ? ay - 2 + k : ay + 1 - k;
                c.moveTo(ax + k, yy);
                c.lineTo(ax + 7 - k, yy);
            }
        }
        x = r.right;
    }
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    if (x < cl.right) {
        c.brush().setColor(colorToRGB(clBtnFace));
        c.fillRect({x, 0, cl.right, headerHeight_});
    }
    int32_t y = headerHeight_;
    // Runs until the bottom edge is reached rather than for pageRows() rows, so a partly visible
    // last row is drawn as well.
    for (int32_t i = top_; i < count() && y < cl.bottom; ++i) {
        drawItem(i, {0, y, cl.right, y + rowHeight_});
        y += rowHeight_;
    }
    if (y < cl.bottom) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(color()));
        c.fillRect({0, y, cl.right, cl.bottom});
    }
}

// Expects a valid index. The font is assigned afresh because the previous row may have changed its
// colour.
void TListView::drawItem(int32_t index, const TRect& rect) {
    gfx::Canvas& c = canvas();
    const TListItem& it = items_[static_cast<std::size_t>(index)];
    c.font().assign(font());
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    if (it.selected) {
        c.brush().setColor(colorToRGB(focused() ? clHighlight : clBtnFace));
        c.font().setColor(colorToRGB(focused() ? clHighlightText : clWindowText));
    } else {
        c.brush().setColor(colorToRGB(color()));
        c.font().setColor(colorToRGB(hotTrack && index == hot_ ? clHotLight : clWindowText));
    }
    c.fillRect(rect);
    const int32_t th = c.textHeight("Wg");
    int32_t left = 0;
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    // Without columns the loop still runs once, giving the caption the full row width.
    for (std::size_t col = 0; col < std::max<std::size_t>(1, columns_.size()); ++col) {
        const int32_t w = col < columns_.size() ? columns_[col].width : rect.width();
        const TRect cr{left, rect.top, left + w, rect.bottom};
        int32_t tx = left + 4;
        if (col == 0) {
            if (images_) {
                // With images 16 wide and an indent of 2, the image starts at left + 34 and the
                // text at left + 54.
                tx = left + 2 + it.indent * images_->width();
                images_->draw(c, tx, rect.top + (rowHeight_ - images_->height()) / 2,
                              it.imageIndex);
                tx += images_->width() + 4;
            }
        }
        c.textRect({cr.left, cr.top, cr.right - 2, cr.bottom}, tx, rect.top + (rowHeight_ - th) / 2,
                   cell(it, static_cast<int32_t>(col)));
        if (gridLines) {
            c.pen().setColor(colorToRGB(clBtnFace));
            c.moveTo(cr.right - 1, cr.top);
            c.lineTo(cr.right - 1, cr.bottom);
        }
        left += w;
    }
    if (gridLines) {
        c.pen().setColor(colorToRGB(clBtnFace));
        c.moveTo(rect.left, rect.bottom - 1);
        c.lineTo(rect.right, rect.bottom - 1);
    }
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    // The focus rectangle inverts pixels, so it comes last, over the freshly filled row.
    if (index == caret_ && focused())
        drawFocusRect(*c.handle(), rect);
}

// ---- input

void TListView::selectFor(int32_t row, TShiftState shift, bool byKey) {
    if (!valid(row))
        return;
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool sh = (shift & ssShift) != 0;
    auto& items = items_;
    if (multiSelect_ && sh) {
        if (!valid(anchor_))
            anchor_ = row;
        // With the anchor at 2, Shift on row 5 selects 2 to 5, and Ctrl as well keeps rows outside
        // that range. The anchor stays put, so the next Shift selection pivots on the same row.
        const int32_t a = std::min(anchor_, row);
        const int32_t b = std::max(anchor_, row);
        for (int32_t i = 0; i < count(); ++i) {
            if (i >= a && i <= b)
                items[static_cast<std::size_t>(i)].selected = true;
            else if (!ctrl)
                items[static_cast<std::size_t>(i)].selected = false;
        }
    } else if (multiSelect_ && ctrl) {
        if (!byKey)
            items[static_cast<std::size_t>(row)].selected =
                !items[static_cast<std::size_t>(row)].selected;
        anchor_ = row;
    } else {
        for (auto& it : items)
            it.selected = false;
        items[static_cast<std::size_t>(row)].selected = true;
        anchor_ = row;
    }
    caret_ = row;
    makeVisible(row);
    invalidate();
}

void TListView::userSelected() {
    if (onSelectItem)
        onSelectItem.raise(this);
}

void TListView::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // The handle is taken first because focus changes and event handlers may destroy the list.
    // After each of them, findControl tells whether this object still belongs to the window before
    // its members are used again.
    const HWND h = handle();
    if (button == TMouseButton::mbLeft) {
        if (!focused() && canFocus())
            setFocus();
        if (application().findControl(h) != this)
            return;
        const int32_t col = columnAt(x, y);
        if (col >= 0) {
            if (onColumnClick)
                onColumnClick.raise(this, col);
            if (application().findControl(h) != this)
                return;
            // A second click on the sorted column flips the direction; another column starts
            // ascending.
            sortBy(col, col == sortColumn_ ? !descending_ : false);
        } else {
            const int32_t row = itemAt(x, y);
            if (row >= 0) {
                selectFor(row, shift, false);
                userSelected();
            }
        }
    }
    if (application().findControl(h) != this)
        return;
    TCustomControl::mouseDown(button, shift, x, y);
    // Double clicks on the header or below the rows raise no dblClick.
    if (application().findControl(h) == this && button == TMouseButton::mbLeft &&
        (shift & ssDouble) && itemAt(x, y) >= 0)
        dblClick();
}

void TListView::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    const int32_t row = itemAt(x, y);
    // The hot row is tracked even with hotTrack off, so hotIndex() stays current; only the repaint
    // depends on it.
    if (row != hot_) {
        hot_ = row;
        if (hotTrack)
            invalidate();
    }
    TCustomControl::mouseMove(shift, x, y);
}

void TListView::keyDown(uint16_t& key, TShiftState shift) {
    const HWND h = handle();
    // The base class goes first and receives the key by reference, so a change made there decides
    // what happens below.
    TCustomControl::keyDown(key, shift);
    if (application().findControl(h) != this || count() == 0)
        return;
    if (key == VK_F2 && caret_ >= 0) {
        editCaption(caret_);
        return;
    }
    int32_t row;
    switch (key) {
    case VK_UP:
        row = caret_ < 0 ? 0 : caret_ - 1;
        break;
    case VK_DOWN:
        row = caret_ + 1;
        break;
    case VK_HOME:
        row = 0;
        break;
    case VK_END:
        row = count() - 1;
        break;
    case VK_PRIOR:
        // Page keys move one row less than a page, keeping one row of overlap: with 7 rows to a
        // page, row 3 goes to 9 on Page Down.
        row = caret_ - pageRows() + 1;
        break;
    case VK_NEXT:
        row = caret_ + pageRows() - 1;
        break;
    default:
        return;
    }
    // The clamp turns Up on row 0 into row 0 again, and needs the non-empty list checked above.
    // Ctrl is removed, so Ctrl+Down selects just as Down does.
    selectFor(std::clamp(row, 0, count() - 1), static_cast<TShiftState>(shift & ~ssCtrl), true);
    userSelected();
}

bool TListView::doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    if (TCustomControl::doMouseWheel(shift, wheelDelta, mousePos))
        return true;
    // Turning the wheel up gives a positive delta: one notch of 120 moves top_ from 10 to 7.
    // setTopIndex keeps the result in range.
    setTopIndex(top_ - wheelDelta / WHEEL_DELTA * kWheelRows);
    return true;
}

void TListView::wndProc(TMessage& m) {
    switch (m.msg) {
    case WM_VSCROLL:
        // A zero lParam means the window's own scroll bar; messages from a scroll bar control go
        // on to the base class.
        if (m.lParam == 0) {
            if (const std::optional<int32_t> top =
                    rowScrollTarget(handle(), loWord(m.wParam), top_, pageRows(), maxTop()))
                setTopIndex(*top);
            return;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Selected rows and the focus rectangle are drawn differently with and without the focus.
        invalidate();
        break;
    case CM_MOUSELEAVE:
        if (hot_ >= 0) {
            hot_ = -1;
            if (hotTrack)
                invalidate();
        }
        break;
    default:
        break;
    }
    TCustomControl::wndProc(m);
}

bool TListView::editCaption(int32_t index) {
    if (!valid(index) || readOnly)
        return false;
    if (editing_ >= 0)
        endEdit(false);
    // Must come before itemRect, which returns an empty rectangle for a row scrolled out of view.
    makeVisible(index);
    if (!edit_) {
        edit_ = new TListEdit(*this);
        edit_->setParent(this);
    }
    const TRect r = itemRect(index);
    const int32_t left = r.left + (images_ ? images_->width() + 4 : 2) +
                         item(index).indent * (images_ ? images_->width() : 16);
    const int32_t width = columns_.empty() ? r.width() : columns_[0].width;
    editing_ = index;
    // The box fills the rest of the first column but is at least 60 wide. With a width of 100,
    // images 16 wide and an indent of 2, it starts at 52, leaving 48, so 60 is used.
    edit_->setBounds(left, r.top, std::max(width - (left - r.left), 60), r.height());
    edit_->setText(items_[static_cast<std::size_t>(index)].caption);
    edit_->setVisible(true);
    edit_->selectAll();
    edit_->setFocus();
    return true;
}

TEdit* TListView::editBox() const {
    return edit_;
}

void TListView::endEdit(bool cancel) {
    if (editing_ < 0)
        return;
    const int32_t index = editing_;
    // Hiding the box or moving the focus can call endEdit again; with editing_ already -1, that
    // inner call returns at once.
    editing_ = -1; // before anything that moves the focus
    std::string text = edit_->text();
    edit_->setVisible(false);
    if (canFocus())
        setFocus();
    // The index is checked here and again after edited(), because handlers run by the focus change
    // or by onEdited may remove rows.
    if (cancel || !valid(index))
        return;
    edited(index, text);
    if (valid(index)) {
        items_[static_cast<std::size_t>(index)].caption = text;
        invalidate();
    }
}

void TListView::edited(int32_t index, std::string& text) {
    if (onEdited)
        onEdited.raise(this, index, text);
}

} // namespace qv::plat::ui

#include "platform/ui/ListBox.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ScrollBar.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace qv::plat::ui {

TOwnerDrawState ownerDrawState(uint32_t s) {
    TOwnerDrawState st = 0;
    if (s & ODS_SELECTED)
        st |= odSelected;
    if (s & ODS_GRAYED)
        st |= odGrayed;
    if (s & ODS_DISABLED)
        st |= odDisabled;
    if (s & ODS_CHECKED)
        st |= odChecked;
    if (s & ODS_FOCUS)
        st |= odFocused;
    if (s & ODS_DEFAULT)
        st |= odDefault;
    if (s & ODS_COMBOBOXEDIT)
        st |= odComboBoxEdit;
    return st;
}

namespace {

// The tallest row (as the platform's messages carry heights).
constexpr int32_t kMaxRowHeight = 32767;

// Rows a wheel notch scrolls.
constexpr int32_t kWheelRows = 3;

// Whether the text starts with the typed character, A-Z ignoring case.
bool startsWithChar(std::string_view text, char32_t c) {
    std::size_t pos = 0;
    if (text.empty())
        return false;
    char32_t first = decodeAt(text, pos);
    auto fold = [](char32_t x) { return x >= U'A' && x <= U'Z' ? x + (U'a' - U'A') : x; };
    return fold(first) == fold(c);
}

} // namespace

void drawFocusRect(gfx::DC& dc, const TRect& r) {
    if (r.isEmpty())
        return;
    // Each pixel of the edge once, the checkered half of them inverted.
    auto dot = [&](int32_t x, int32_t y) {
        if (((x + y) & 1) == 0)
            dc.patBlt(x, y, 1, 1, gfx::DSTINVERT);
    };
    const int32_t right = r.right - 1;
    const int32_t bottom = r.bottom - 1;
    for (int32_t x = r.left; x <= right; ++x) {
        dot(x, r.top);
        if (bottom > r.top)
            dot(x, bottom);
    }
    for (int32_t y = r.top + 1; y < bottom; ++y) {
        dot(r.left, y);
        if (right > r.left)
            dot(right, y);
    }
}

// ---- TListBoxStrings

int32_t TListBoxStrings::count() const {
    return owner_.count();
}

std::string TListBoxStrings::strings(int32_t index) const {
    return owner_.valid(index) ? owner_.items_[static_cast<std::size_t>(index)].text
                               : std::string();
}

void TListBoxStrings::setString(int32_t index, const std::string& text) {
    if (!owner_.valid(index))
        return;
    owner_.items_[static_cast<std::size_t>(index)].text = text;
    owner_.changed();
}

TObject* TListBoxStrings::objects(int32_t index) const {
    return owner_.valid(index) ? owner_.items_[static_cast<std::size_t>(index)].object : nullptr;
}

void TListBoxStrings::setObject(int32_t index, TObject* object) {
    if (owner_.valid(index))
        owner_.items_[static_cast<std::size_t>(index)].object = object;
}

int32_t TListBoxStrings::addObject(const std::string& text, TObject* object) {
    const int32_t at = owner_.sorted_ ? owner_.sortedPlace(text) : owner_.count();
    return owner_.insertItem(at, text, object);
}

void TListBoxStrings::insert(int32_t index, const std::string& text, TObject* object) {
    if (index < 0)
        return;
    owner_.insertItem(std::min(index, owner_.count()), text, object);
}

void TListBoxStrings::remove(int32_t index) {
    if (owner_.valid(index))
        owner_.removeItem(index);
}

void TListBoxStrings::clear() {
    owner_.clear();
}

int32_t TListBoxStrings::indexOf(std::string_view text) const {
    for (int32_t i = 0; i < owner_.count(); ++i)
        if (sameTextAscii(owner_.items_[static_cast<std::size_t>(i)].text, text))
            return i;
    return -1;
}

int32_t TListBoxStrings::indexOfObject(const TObject* object) const {
    for (int32_t i = 0; i < owner_.count(); ++i)
        if (owner_.items_[static_cast<std::size_t>(i)].object == object)
            return i;
    return -1;
}

void TListBoxStrings::beginUpdate() {
    ++owner_.updating_;
}

void TListBoxStrings::endUpdate() {
    if (owner_.updating_ > 0 && --owner_.updating_ == 0)
        owner_.changed();
}

std::string TListBoxStrings::text() const {
    std::string s;
    for (const auto& it : owner_.items_) {
        s += it.text;
        s += "\r\n";
    }
    return s;
}

void TListBoxStrings::setText(std::string_view text) {
    beginUpdate();
    owner_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        add(std::string(text.substr(i, j - i)));
        if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n')
            ++j;
        i = j + 1;
    }
    endUpdate();
}

// ---- TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner) : TCustomControl(owner) {
    // Clicks are raised by the selection; double clicks by the press.
    setControlStyle((controlStyle() | csOpaque) & ~(csClickEvents | csAcceptsControls));
    setColor(clWindow);
    tabStop = true;
    setBounds(0, 0, 121, 97);
    updateScroll();
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    p.style |= WS_VSCROLL;
    p.exStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::clear() {
    items_.clear();
    caret_ = -1;
    anchor_ = -1;
    top_ = 0;
    tracking_ = false;
    changed();
}

void TCustomListBox::changed() {
    if (updating_ > 0)
        return;
    top_ = std::clamp(top_, 0, maxTop());
    updateScroll();
    invalidate();
    itemsChanged();
}

int32_t TCustomListBox::sortedPlace(std::string_view text) const {
    // After the equal ones, so that equal texts keep the order they came in.
    auto it = std::upper_bound(
        items_.begin(), items_.end(), text,
        [](std::string_view t, const Item& item) { return compareTextAscii(t, item.text) < 0; });
    return static_cast<int32_t>(it - items_.begin());
}

int32_t TCustomListBox::insertItem(int32_t index, const std::string& text, TObject* object) {
    Item item;
    item.text = text;
    item.object = object;
    item.height = itemHeight_;
    items_.insert(items_.begin() + index, std::move(item));
    if (caret_ >= index)
        ++caret_;
    if (anchor_ >= index)
        ++anchor_;
    if (style_ == TListBoxStyle::lbOwnerDrawVariable)
        measure(index);
    changed();
    return index;
}

void TCustomListBox::removeItem(int32_t index) {
    items_.erase(items_.begin() + index);
    auto shift = [&](int32_t& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(caret_);
    shift(anchor_);
    changed();
}

void TCustomListBox::measure(int32_t index) {
    TMeasureItemStruct mis;
    mis.itemID = static_cast<uint32_t>(index);
    mis.itemWidth = static_cast<uint32_t>(std::max(0, clientWidth()));
    mis.itemHeight = static_cast<uint32_t>(itemHeight_);
    mis.itemData = reinterpret_cast<uintptr_t>(items_[static_cast<std::size_t>(index)].object);
    const HWND h = handle();
    perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    if (application().findControl(h) != this || !valid(index))
        return;
    items_[static_cast<std::size_t>(index)].height =
        std::max(1, static_cast<int32_t>(
                        std::min<uint32_t>(mis.itemHeight, static_cast<uint32_t>(kMaxRowHeight))));
}

void TCustomListBox::measureItem(int32_t index, int32_t& height) {
    onMeasureItem.raise(this, index, height);
}

void TCustomListBox::setStyle(TListBoxStyle style) {
    if (style == style_)
        return;
    style_ = style;
    if (style_ == TListBoxStyle::lbOwnerDrawVariable)
        for (int32_t i = 0; i < count(); ++i)
            measure(i);
    changed();
}

void TCustomListBox::setItemHeight(int32_t height) {
    height = std::min(height, kMaxRowHeight);
    if (height < 1 || height == itemHeight_)
        return;
    itemHeight_ = height;
    changed();
}

int32_t TCustomListBox::rowHeight(int32_t index) const {
    if (!valid(index))
        return -1;
    return style_ == TListBoxStyle::lbOwnerDrawVariable
               ? items_[static_cast<std::size_t>(index)].height
               : itemHeight_;
}

void TCustomListBox::setRowHeight(int32_t index, int32_t height) {
    if (style_ != TListBoxStyle::lbOwnerDrawVariable) {
        setItemHeight(height);
        return;
    }
    if (!valid(index) || height < 1)
        return;
    items_[static_cast<std::size_t>(index)].height = std::min(height, kMaxRowHeight);
    changed();
}

void TCustomListBox::setMultiSelect(bool on) {
    if (on == multiSelect_)
        return;
    multiSelect_ = on;
    if (!on) {
        // One selected row at most: the current one when it was selected.
        const bool keep = valid(caret_) && items_[static_cast<std::size_t>(caret_)].selected;
        for (auto& it : items_)
            it.selected = false;
        if (keep)
            items_[static_cast<std::size_t>(caret_)].selected = true;
        else
            caret_ = -1;
    }
    invalidate();
}

void TCustomListBox::setExtendedSelect(bool on) {
    extendedSelect_ = on;
}

void TCustomListBox::setSorted(bool on) {
    if (on == sorted_)
        return;
    sorted_ = on;
    if (!on)
        return;
    std::vector<std::size_t> order(items_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compareTextAscii(items_[a].text, items_[b].text) < 0;
    });
    std::vector<Item> sortedItems;
    sortedItems.reserve(items_.size());
    int32_t caret = -1;
    int32_t anchor = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (static_cast<int32_t>(order[i]) == caret_)
            caret = static_cast<int32_t>(i);
        if (static_cast<int32_t>(order[i]) == anchor_)
            anchor = static_cast<int32_t>(i);
        sortedItems.push_back(std::move(items_[order[i]]));
    }
    items_ = std::move(sortedItems);
    caret_ = caret;
    anchor_ = anchor;
    changed();
}

int32_t TCustomListBox::itemIndex() const {
    if (multiSelect_)
        return caret_;
    return valid(caret_) && items_[static_cast<std::size_t>(caret_)].selected ? caret_ : -1;
}

void TCustomListBox::setItemIndex(int32_t index) {
    if (index < -1 || index >= count())
        return;
    if (multiSelect_) {
        caret_ = index;
    } else {
        for (auto& it : items_)
            it.selected = false;
        caret_ = index;
        if (index >= 0)
            items_[static_cast<std::size_t>(index)].selected = true;
    }
    anchor_ = index;
    scrollCaretIntoView();
    invalidate();
}

bool TCustomListBox::selected(int32_t index) const {
    return valid(index) && items_[static_cast<std::size_t>(index)].selected;
}

void TCustomListBox::setSelected(int32_t index, bool on) {
    if (!valid(index))
        return;
    if (!multiSelect_) {
        if (on)
            setItemIndex(index);
        else if (index == itemIndex())
            setItemIndex(-1);
        return;
    }
    items_[static_cast<std::size_t>(index)].selected = on;
    invalidate();
}

int32_t TCustomListBox::selCount() const {
    return static_cast<int32_t>(
        std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.selected; }));
}

void TCustomListBox::clearSelection() {
    for (auto& it : items_)
        it.selected = false;
    if (!multiSelect_)
        caret_ = -1;
    invalidate();
}

void TCustomListBox::selectAll() {
    if (!multiSelect_)
        return;
    for (auto& it : items_)
        it.selected = true;
    invalidate();
}

void TCustomListBox::deleteSelected() {
    strings_.beginUpdate();
    for (int32_t i = count() - 1; i >= 0; --i)
        if (items_[static_cast<std::size_t>(i)].selected)
            removeItem(i);
    strings_.endUpdate();
}

// ---- geometry

int32_t TCustomListBox::maxTop() const {
    // The first row of the last view: as many rows from the end as fill the client height.
    const int32_t h = clientHeight();
    int32_t used = 0;
    int32_t top = count();
    while (top > 0) {
        const int32_t rh = rowHeight(top - 1);
        if (used + rh > h && top < count())
            break;
        used += rh;
        --top;
        if (used >= h)
            break;
    }
    return std::max(0, top);
}

void TCustomListBox::setTopIndex(int32_t index) {
    const int32_t t = std::clamp(index, 0, maxTop());
    if (t == top_)
        return;
    top_ = t;
    setScrollPos(handle(), SB_VERT, top_);
    invalidate();
}

void TCustomListBox::updateScroll() {
    if (updating_ > 0)
        return;
    TScrollInfo si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, count() - 1);
    si.nPage = static_cast<uint32_t>(count() - maxTop());
    si.nPos = top_;
    // The bar is drawn with the rows: every caller marks the list for painting.
    setScrollInfo(handle(), SB_VERT, si, false);
}

void TCustomListBox::resize() {
    TCustomControl::resize();
    top_ = std::clamp(top_, 0, maxTop());
    updateScroll();
}

TRect TCustomListBox::itemRect(int32_t index) const {
    if (!valid(index))
        return {};
    int32_t y = 0;
    if (style_ != TListBoxStyle::lbOwnerDrawVariable) {
        const int64_t fixed = (int64_t{index} - top_) * itemHeight_;
        y = static_cast<int32_t>(std::clamp<int64_t>(fixed, INT32_MIN / 2, INT32_MAX / 2));
    } else {
        int64_t sum = 0;
        if (index >= top_)
            for (int32_t i = top_; i < index; ++i)
                sum += rowHeight(i);
        else
            for (int32_t i = index; i < top_; ++i)
                sum -= rowHeight(i);
        y = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN / 2, INT32_MAX / 2));
    }
    return {0, y, clientWidth(), y + rowHeight(index)};
}

int32_t TCustomListBox::itemAtPos(TPoint p, bool existing) const {
    const TRect c = clientRect();
    if (p.x < 0 || p.x >= c.right || p.y < 0)
        return -1;
    int32_t y = 0;
    int32_t i = top_;
    for (; i < count(); ++i) {
        const int32_t h = rowHeight(i);
        if (p.y < y + h)
            return i;
        y += h;
    }
    if (existing)
        return -1;
    return i + (p.y - y) / itemHeight_;
}

void TCustomListBox::scrollCaretIntoView() {
    if (!valid(caret_))
        return;
    if (caret_ < top_) {
        setTopIndex(caret_);
        return;
    }
    // The lowest top that still shows the whole caret row: walk up from it while the rows fit
    // (at most a view's worth of rows).
    const int32_t h = clientHeight();
    int32_t t = caret_;
    int32_t used = rowHeight(caret_);
    while (t > top_ && used + rowHeight(t - 1) <= h) {
        --t;
        used += rowHeight(t);
    }
    if (t > top_)
        setTopIndex(t);
}

// ---- painting

void TCustomListBox::paint() {
    gfx::Canvas& c = canvas();
    const TRect cl = clientRect();
    TRect clip = c.clipRect();
    int32_t y = 0;
    for (int32_t i = top_; i < count() && y < cl.bottom; ++i) {
        const TRect r{0, y, cl.right, y + rowHeight(i)};
        y = r.bottom;
        if (!TRect::intersect(r, clip).isEmpty())
            drawRow(i, r);
        if (!valid(i)) // a handler emptied the list
            break;
    }
    if (y < cl.bottom) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(color()));
        c.fillRect({0, y, cl.right, cl.bottom});
    }
}

void TCustomListBox::drawRow(int32_t index, const TRect& rect) {
    TDrawItemStruct dis;
    dis.CtlType = ODT_LISTBOX;
    dis.itemID = static_cast<uint32_t>(index);
    dis.hwndItem = handle();
    dis.hDC = canvas().handle();
    dis.rcItem = rect;
    dis.itemData = reinterpret_cast<uintptr_t>(items_[static_cast<std::size_t>(index)].object);
    if (items_[static_cast<std::size_t>(index)].selected)
        dis.itemState |= ODS_SELECTED;
    if (index == caret_ && focused())
        dis.itemState |= ODS_FOCUS;
    if (!enabled())
        dis.itemState |= ODS_DISABLED;
    perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
}

void TCustomListBox::drawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    if (style_ != TListBoxStyle::lbStandard && onDrawItem) {
        onDrawItem.raise(this, index, rect, state);
        return;
    }
    gfx::Canvas& c = canvas();
    c.fillRect(rect);
    if (!valid(index))
        return;
    const std::string& text = items_[static_cast<std::size_t>(index)].text;
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    const int32_t th = c.textHeight(text.empty() ? std::string_view("Wg") : text);
    c.textOut(rect.left + 2, rect.top + (rect.height() - th) / 2, text);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
}

// ---- messages

void TCustomListBox::wndProc(TMessage& m) {
    switch (m.msg) {
    case CN_DRAWITEM:
        drawItemMessage(m);
        return;
    case CN_MEASUREITEM: {
        auto* mis = reinterpret_cast<TMeasureItemStruct*>(m.lParam);
        if (!mis)
            return;
        auto height = static_cast<int32_t>(std::min<uint32_t>(mis->itemHeight, 32767));
        measureItem(static_cast<int32_t>(mis->itemID), height);
        mis->itemHeight = static_cast<uint32_t>(std::max(1, height));
        m.result = 1;
        return;
    }
    case WM_VSCROLL:
        if (m.lParam == 0) {
            onScrollCode(loWord(m.wParam));
            return;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (valid(caret_))
            invalidate();
        break;
    default:
        if (stringMessage(m) || selectionMessage(m) || layoutMessage(m))
            return;
        break;
    }
    TCustomControl::wndProc(m);
}

// A row drawn for the owner-draw message: the canvas prepared as the platform prepares it for
// the row's state, then drawItem.
void TCustomListBox::drawItemMessage(TMessage& m) {
    auto* dis = reinterpret_cast<TDrawItemStruct*>(m.lParam);
    if (!dis)
        return;
    const TOwnerDrawState state = ownerDrawState(dis->itemState);
    gfx::Canvas& c = canvas();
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
    const HWND h = handle();
    if (static_cast<int32_t>(dis->itemID) >= 0)
        drawItem(static_cast<int32_t>(dis->itemID), dis->rcItem, state);
    else
        c.fillRect(dis->rcItem);
    if (application().findControl(h) != this)
        return;
    if ((state & odFocused) && dis->hDC)
        drawFocusRect(*dis->hDC, dis->rcItem);
    m.result = 1;
}

// The messages on the rows and their texts and data; false for any other message.
bool TCustomListBox::stringMessage(TMessage& m) {
    switch (m.msg) {
    case LB_ADDSTRING:
        m.result =
            m.lParam ? strings_.add(*reinterpret_cast<const std::string*>(m.lParam)) : LB_ERR;
        return true;
    case LB_INSERTSTRING: {
        const auto i = static_cast<int32_t>(m.wParam);
        if (!m.lParam || i < -1 || i > count()) {
            m.result = LB_ERR;
            return true;
        }
        m.result = insertItem(i == -1 ? count() : i,
                              *reinterpret_cast<const std::string*>(m.lParam), nullptr);
        return true;
    }
    case LB_DELETESTRING: {
        const auto i = static_cast<int32_t>(m.wParam);
        if (!valid(i)) {
            m.result = LB_ERR;
            return true;
        }
        removeItem(i);
        m.result = count();
        return true;
    }
    case LB_RESETCONTENT:
        clear();
        return true;
    case LB_GETTEXT: {
        // lParam: a std::string that receives the text.
        const auto i = static_cast<int32_t>(m.wParam);
        if (!valid(i) || !m.lParam) {
            m.result = LB_ERR;
            return true;
        }
        *reinterpret_cast<std::string*>(m.lParam) = strings_.strings(i);
        m.result = static_cast<LRESULT>(strings_.strings(i).size());
        return true;
    }
    case LB_GETTEXTLEN: {
        const auto i = static_cast<int32_t>(m.wParam);
        m.result = valid(i) ? static_cast<LRESULT>(strings_.strings(i).size()) : LB_ERR;
        return true;
    }
    case LB_GETCOUNT:
        m.result = count();
        return true;
    case LB_GETITEMDATA: {
        const auto i = static_cast<int32_t>(m.wParam);
        m.result = valid(i) ? reinterpret_cast<LRESULT>(strings_.objects(i)) : LB_ERR;
        return true;
    }
    case LB_SETITEMDATA: {
        const auto i = static_cast<int32_t>(m.wParam);
        if (!valid(i)) {
            m.result = LB_ERR;
            return true;
        }
        strings_.setObject(i, reinterpret_cast<TObject*>(m.lParam));
        return true;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
        // wParam: the row after which the search starts (-1: from the top), wrapping round;
        // lParam: a std::string.
        if (!m.lParam || count() == 0) {
            m.result = LB_ERR;
            return true;
        }
        const auto& want = *reinterpret_cast<const std::string*>(m.lParam);
        const auto from = static_cast<int32_t>(m.wParam);
        const int32_t start = valid(from) ? from + 1 : 0;
        m.result = LB_ERR;
        for (int32_t k = 0; k < count(); ++k) {
            const int32_t i = (start + k) % count();
            const std::string& t = items_[static_cast<std::size_t>(i)].text;
            const bool hit =
                m.msg == LB_FINDSTRINGEXACT
                    ? sameTextAscii(t, want)
                    : t.size() >= want.size() &&
                          sameTextAscii(std::string_view(t).substr(0, want.size()), want);
            if (hit) {
                m.result = i;
                break;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// The messages on the selection and the caret; false for any other message.
bool TCustomListBox::selectionMessage(TMessage& m) {
    switch (m.msg) {
    case LB_SETSEL: {
        // lParam -1: every row.
        const auto i = static_cast<int32_t>(m.lParam);
        if (!multiSelect_ || (i != -1 && !valid(i))) {
            m.result = LB_ERR;
            return true;
        }
        if (i == -1) {
            for (auto& it : items_)
                it.selected = m.wParam != 0;
            invalidate();
        } else {
            setSelected(i, m.wParam != 0);
        }
        return true;
    }
    case LB_SETCURSEL: {
        const auto i = static_cast<int32_t>(m.wParam);
        if (multiSelect_ || i < -1 || i >= count()) {
            m.result = LB_ERR;
            return true;
        }
        setItemIndex(i);
        m.result = i == -1 ? LB_ERR : i;
        return true;
    }
    case LB_GETSEL:
        m.result = valid(static_cast<int32_t>(m.wParam))
                       ? (selected(static_cast<int32_t>(m.wParam)) ? 1 : 0)
                       : LB_ERR;
        return true;
    case LB_GETCURSEL:
        m.result = multiSelect_ ? caret_ : itemIndex();
        return true;
    case LB_GETSELCOUNT:
        m.result = multiSelect_ ? selCount() : LB_ERR;
        return true;
    case LB_GETSELITEMS: {
        // wParam: room in the int32_t array at lParam.
        if (!multiSelect_ || !m.lParam) {
            m.result = LB_ERR;
            return true;
        }
        auto* out = reinterpret_cast<int32_t*>(m.lParam);
        LRESULT n = 0;
        for (int32_t i = 0; i < count() && static_cast<WPARAM>(n) < m.wParam; ++i)
            if (selected(i))
                out[n++] = i;
        m.result = n;
        return true;
    }
    case LB_SETCARETINDEX:
        if (!valid(static_cast<int32_t>(m.wParam))) {
            m.result = LB_ERR;
            return true;
        }
        caret_ = static_cast<int32_t>(m.wParam);
        if (!multiSelect_)
            setItemIndex(caret_);
        scrollCaretIntoView();
        invalidate();
        return true;
    case LB_GETCARETINDEX:
        m.result = caret_;
        return true;
    default:
        return false;
    }
}

// The messages on the rows' places and heights; false for any other message.
bool TCustomListBox::layoutMessage(TMessage& m) {
    switch (m.msg) {
    case LB_GETTOPINDEX:
        m.result = top_;
        return true;
    case LB_SETTOPINDEX:
        if (!valid(static_cast<int32_t>(m.wParam))) {
            m.result = LB_ERR;
            return true;
        }
        setTopIndex(static_cast<int32_t>(m.wParam));
        return true;
    case LB_GETITEMRECT:
        if (!valid(static_cast<int32_t>(m.wParam)) || !m.lParam) {
            m.result = LB_ERR;
            return true;
        }
        *reinterpret_cast<TRect*>(m.lParam) = itemRect(static_cast<int32_t>(m.wParam));
        m.result = 1;
        return true;
    case LB_SETITEMHEIGHT:
        if (m.lParam < 1 || m.lParam > 32767) {
            m.result = LB_ERR;
            return true;
        }
        setRowHeight(static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam));
        return true;
    case LB_GETITEMHEIGHT: {
        const auto i = static_cast<int32_t>(m.wParam);
        m.result = style_ == TListBoxStyle::lbOwnerDrawVariable ? (valid(i) ? rowHeight(i) : LB_ERR)
                                                                : itemHeight_;
        return true;
    }
    case LB_ITEMFROMPOINT: {
        // The nearest row in the low word; the high word 1 when the point is outside the rows.
        const TPoint p = pointFromLParam(m.lParam);
        const int32_t i = itemAtPos(p, true);
        if (i >= 0) {
            m.result = i;
        } else {
            const int32_t last = count() - 1;
            const int32_t near = p.y < 0 ? top_ : std::max(0, std::min(last, itemAtPos(p, false)));
            m.result = makeLParam(std::max(0, near), 1);
        }
        return true;
    }
    default:
        return false;
    }
}

void TCustomListBox::onScrollCode(int32_t code) {
    const int32_t page = std::max(1, count() - maxTop());
    if (const std::optional<int32_t> top = rowScrollTarget(handle(), code, top_, page, maxTop()))
        setTopIndex(*top);
}

bool TCustomListBox::doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    if (TCustomControl::doMouseWheel(shift, wheelDelta, mousePos))
        return true;
    const int32_t notches = wheelDelta / WHEEL_DELTA;
    if (notches == 0)
        return true;
    setTopIndex(top_ - notches * kWheelRows);
    return true;
}

// ---- selection by the user

void TCustomListBox::selectRange(int32_t from, int32_t to, bool keepOthers) {
    if (from > to)
        std::swap(from, to);
    for (int32_t i = 0; i < count(); ++i) {
        auto& it = items_[static_cast<std::size_t>(i)];
        if (i >= from && i <= to)
            it.selected = true;
        else if (!keepOthers)
            it.selected = false;
    }
}

void TCustomListBox::selectFor(int32_t row, TShiftState shift, bool byKey) {
    if (!valid(row))
        return;
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool sh = (shift & ssShift) != 0;
    if (!multiSelect_) {
        for (auto& it : items_)
            it.selected = false;
        items_[static_cast<std::size_t>(row)].selected = true;
        caret_ = row;
        anchor_ = row;
    } else if (!extendedSelect_) {
        // Clicks toggle; keys only move the current row (Space toggles).
        if (!byKey)
            items_[static_cast<std::size_t>(row)].selected =
                !items_[static_cast<std::size_t>(row)].selected;
        caret_ = row;
        anchor_ = row;
    } else if (sh) {
        if (!valid(anchor_))
            anchor_ = row;
        selectRange(anchor_, row, ctrl);
        caret_ = row;
    } else if (ctrl) {
        if (!byKey)
            items_[static_cast<std::size_t>(row)].selected =
                !items_[static_cast<std::size_t>(row)].selected;
        caret_ = row;
        anchor_ = row;
    } else {
        selectRange(row, row, false);
        caret_ = row;
        anchor_ = row;
    }
    scrollCaretIntoView();
    invalidate();
}

void TCustomListBox::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const HWND h = handle();
    if (button == TMouseButton::mbLeft) {
        if (focusOnClick_ && !focused() && canFocus())
            setFocus();
        if (application().findControl(h) != this)
            return;
        const int32_t row = itemAtPos({x, y}, true);
        tracking_ = row >= 0;
        selectFor(row, shift, false);
    }
    TCustomControl::mouseDown(button, shift, x, y);
    if (application().findControl(h) == this && button == TMouseButton::mbLeft &&
        (shift & ssDouble))
        dblClick();
}

void TCustomListBox::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    if (tracking_ && (shift & ssLeft) && !(multiSelect_ && !extendedSelect_) && !(shift & ssCtrl)) {
        // Dragging the selection, scrolling a row at a time past the ends.
        int32_t row;
        if (y < 0) {
            setTopIndex(top_ - 1);
            row = top_;
        } else if (y >= clientHeight()) {
            setTopIndex(top_ + 1);
            row = std::min(count() - 1, itemAtPos({0, clientHeight() - 1}, false));
        } else {
            row = itemAtPos({std::clamp(x, 0, std::max(0, clientWidth() - 1)), y}, true);
        }
        if (valid(row) && row != caret_) {
            if (!multiSelect_)
                selectFor(row, 0, false);
            else
                selectFor(row, ssShift, false);
        }
    }
    TCustomControl::mouseMove(shift, x, y);
}

void TCustomListBox::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const bool wasTracking = tracking_ && button == TMouseButton::mbLeft;
    if (button == TMouseButton::mbLeft)
        tracking_ = false;
    const HWND h = handle();
    TCustomControl::mouseUp(button, shift, x, y);
    if (wasTracking && application().findControl(h) == this)
        selectionChanged();
}

void TCustomListBox::keyDown(uint16_t& key, TShiftState shift) {
    const HWND h = handle();
    TCustomControl::keyDown(key, shift);
    if (application().findControl(h) != this || count() == 0)
        return;
    const int32_t page = std::max(1, count() - maxTop() - 1);
    const int32_t from = valid(caret_) ? caret_ : -1;
    int32_t row = -1;
    switch (key) {
    case VK_UP:
        row = from < 0 ? 0 : from - 1;
        break;
    case VK_DOWN:
        row = from + 1;
        break;
    case VK_PRIOR:
        row = from < 0 ? 0 : from - page;
        break;
    case VK_NEXT:
        row = from < 0 ? 0 : from + page;
        break;
    case VK_HOME:
        row = 0;
        break;
    case VK_END:
        row = count() - 1;
        break;
    case VK_SPACE:
        if (multiSelect_ && valid(caret_)) {
            auto& it = items_[static_cast<std::size_t>(caret_)];
            it.selected = !it.selected;
            anchor_ = caret_;
            invalidate();
            key = 0;
            selectionChanged();
        }
        return;
    default:
        return;
    }
    key = 0;
    row = std::clamp(row, 0, count() - 1);
    if (multiSelect_ && extendedSelect_ && (shift & ssCtrl) && !(shift & ssShift)) {
        caret_ = row;
        scrollCaretIntoView();
        invalidate();
        return;
    }
    const bool moved = row != caret_ || !selected(row) || multiSelect_;
    selectFor(row, static_cast<TShiftState>(shift & ~ssCtrl), true);
    if (moved)
        selectionChanged();
}

void TCustomListBox::keyPress(char32_t& key) {
    const HWND h = handle();
    TCustomControl::keyPress(key);
    if (application().findControl(h) != this || key < 0x20 || key == 0x7F || count() == 0)
        return;
    // The next row whose text starts with the character, from the one after the current row,
    // round to the top.
    const int32_t start = valid(caret_) ? caret_ + 1 : 0;
    for (int32_t k = 0; k < count(); ++k) {
        const int32_t i = (start + k) % count();
        if (startsWithChar(items_[static_cast<std::size_t>(i)].text, key)) {
            selectFor(i, 0, true);
            key = 0;
            selectionChanged();
            return;
        }
    }
}

} // namespace qv::plat::ui

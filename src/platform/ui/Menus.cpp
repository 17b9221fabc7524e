/*
 * Keeps pop-up menus by handle and runs the modal loop that shows one of them and yields the
 * chosen command. The menus live in one shared store, and sub-menus are tied to their parents by
 * handle. While a menu is tracked, a stack of windows shows the open levels; they hand pointer,
 * key and timer input to the tracker, which opens, closes and chooses. The loop asks the tracker
 * before each message whether to go on. Owner-drawn items are measured and painted through
 * messages to the owner window, whose code may change or destroy menus meanwhile, so menus are
 * looked up by handle again and destroyed ones are freed only after tracking.
 */
#include "platform/ui/Menus.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DrawText.h"
#include "platform/ui/Form.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::plat::ui {

namespace {

// ---- the menus

struct MenuItem {
    uint32_t flags = 0;
    // The command, or the sub-menu's handle with MF_POPUP.
    uintptr_t id = 0;
    // Left empty for separators and owner-drawn items. A tab divides the label from the shortcut
    // text.
    std::string caption;
    // The owner's own value, handed back to it when the item is measured and drawn.
    uintptr_t data = 0;
};

// Menus form a tree: append gives a sub-menu at most one parent and refuses loops, which isWithin
// and the recursive walks need in order to end.
struct MenuRec {
    std::vector<MenuItem> items;
    // The menu this one is a sub-menu of (0: none).
    HMENU parent = 0;
    // Destroyed while tracked: freed when the tracking ends.
    bool doomed = false;
};

struct Store {
    std::unordered_map<HMENU, std::unique_ptr<MenuRec>> menus;
    // Handles go up by 4 and are not given out again when a menu is destroyed, so an old handle
    // held in an item finds nothing instead of another menu.
    HMENU next = 0x20000;
    // The menu being tracked, and whether the tracking must end.
    HMENU tracked = 0;
    bool cancel = false;
    std::unique_ptr<TPopupList> list;
};

Store& store() {
    static Store s;
    return s;
}

MenuRec* findMenu(HMENU h) {
    auto& m = store().menus;
    auto it = m.find(h);
    // A doomed menu reads as missing from the moment it is destroyed, although its record still
    // exists until freeDoomed runs.
    return it == m.end() || it->second->doomed ? nullptr : it->second.get();
}

bool isSeparator(const MenuItem& it) {
    return (it.flags & MF_SEPARATOR) != 0;
}
bool isDisabled(const MenuItem& it) {
    return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
}
bool isOwnerDrawn(const MenuItem& it) {
    return (it.flags & MF_OWNERDRAW) != 0;
}
// The item's sub-menu (0: none, or one that no longer exists).
HMENU subMenuOf(const MenuItem& it) {
    return (it.flags & MF_POPUP) && findMenu(it.id) ? it.id : 0;
}
// Keys move to these.
bool isSelectable(const MenuItem& it) {
    return !isSeparator(it) && !isDisabled(it);
}

// Whether `menu` is `ancestor` or lies below it.
bool isWithin(HMENU menu, HMENU ancestor) {
    // Climbs through the parents. A doomed menu matches only as the starting point or as the
    // ancestor itself; the climb does not go on past it, as findMenu no longer finds its record.
    for (HMENU h = menu; h;) {
        if (h == ancestor)
            return true;
        const MenuRec* r = findMenu(h);
        h = r ? r->parent : 0;
    }
    return false;
}

void markDoomed(HMENU h) {
    auto& m = store().menus;
    auto it = m.find(h);
    if (it == m.end() || it->second->doomed)
        return;
    // Marked before its sub-menus are visited. Only those that name this menu as their parent go
    // with it.
    it->second->doomed = true;
    for (const MenuItem& item : it->second->items)
        if ((item.flags & MF_POPUP) && m.count(item.id) && m[item.id]->parent == h)
            markDoomed(item.id);
}

void freeDoomed() {
    // Destroys the records and their items, so it must run only when no window or caller still
    // uses them: at once when nothing is tracked, otherwise as the tracking ends.
    auto& m = store().menus;
    for (auto it = m.begin(); it != m.end();)
        it = it->second->doomed ? m.erase(it) : std::next(it);
}

// Finds an item by command (depth-first through sub-menus, as the system does) or by position.
MenuItem* findItem(HMENU menu, uintptr_t item, uint32_t flags) {
    MenuRec* rec = findMenu(menu);
    if (!rec)
        return nullptr;
    // A position applies to this menu alone, without descending. The pointer returned on either
    // path goes into the item vector and lasts only until an item is appended or the menu is
    // freed.
    if (flags & MF_BYPOSITION)
        return item < rec->items.size() ? &rec->items[item] : nullptr;
    for (MenuItem& it : rec->items) {
        // An item with a living sub-menu is searched through and never matched itself, so its
        // handle cannot be mistaken for a command.
        if (const HMENU sub = subMenuOf(it)) {
            if (MenuItem* found = findItem(sub, item, flags))
                return found;
        } else if (!isSeparator(it) && it.id == item) {
            return &it;
        }
    }
    return nullptr;
}

// ---- text

char32_t foldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    // The accented capitals of Latin-1 also lie 32 below their small letters: 0xC4 becomes 0xE4.
    // 0xD7 is the multiplication sign and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    return c;
}

// The accelerator of a caption: the character after a single "&" (0: none).
char32_t acceleratorOf(std::string_view caption) {
    // A doubled "&" stands for the character itself and is stepped over as a pair, so "A && &B"
    // gives "b". An "&" at the very end gives 0.
    std::size_t pos = 0;
    while (pos < caption.size()) {
        if (decodeAt(caption, pos) != U'&')
            continue;
        if (pos >= caption.size())
            return 0;
        std::size_t next = pos;
        const char32_t c = decodeAt(caption, next);
        if (c == U'&') {
            pos = next;
            continue;
        }
        return foldCase(c);
    }
    return 0;
}

// The caption before a tab, and what follows it (shown right-aligned).
std::string_view leftPart(std::string_view caption) {
    // Without a tab, find gives npos and substr takes the whole caption.
    return caption.substr(0, caption.find('\t'));
}
std::string_view rightPart(std::string_view caption) {
    const auto tab = caption.find('\t');
    return tab == std::string_view::npos ? std::string_view{} : caption.substr(tab + 1);
}

// ---- geometry of a menu window (client pixels)

constexpr int32_t kCheckColumn = 22;
constexpr int32_t kArrowColumn = 20;
constexpr int32_t kShortcutGap = 24;
constexpr int32_t kPadY = 2;
constexpr int32_t kSeparatorHeight = 7;
constexpr int32_t kMinWidth = 40;
// Sizes an owner may ask for are kept to this.
constexpr uint32_t kMaxItemSide = 4096;
// How long the pointer rests on an item before its sub-menu opens (ms).
constexpr uint32_t kSubMenuDelay = 400;
constexpr uintptr_t kHoverTimer = 1;

class MenuTracker;

// The tracking under way (null: none).
MenuTracker* g_tracker = nullptr;

// One open level of a tracked menu.
class TMenuWindow final : public TPopupWindow {
public:
    TMenuWindow(MenuTracker& tracker, std::size_t depth, HMENU menu);

    [[nodiscard]] HMENU menu() const { return menu_; }
    [[nodiscard]] std::size_t depth() const { return depth_; }
    [[nodiscard]] const std::vector<MenuItem>& items() const;
    [[nodiscard]] int selected() const { return selected_; }
    // No range check: the index must lie in 0 to count() - 1.
    [[nodiscard]] const TRect& itemRect(int i) const { return rects_[static_cast<std::size_t>(i)]; }
    // The number of items at the time of layout. The menu may have grown or shrunk since, so code
    // that uses an index on both the rectangles and items() checks it against both.
    [[nodiscard]] int count() const { return static_cast<int>(rects_.size()); }
    // The item whose sub-menu is open (-1: none).
    int openItem = -1;

    // Measures the items and answers the window's size.
    [[nodiscard]] gfx::TSize layout();
    // The item at the client point (-1: none).
    [[nodiscard]] int itemAt(TPoint p) const;
    void select(int i);
    // Selects the next item that keys may move to, forwards or backwards, wrapping.
    void selectNext(int direction);

    void wndProc(TMessage& m) override;

protected:
    void paint() override;
    bool popupKey(uint16_t key, TShiftState shift, std::string_view text) override;
    // The tracker notices a closed level; there is no one to tell.
    void doCloseUp(TPopupCloseReason) override {}

private:
    void drawItem(gfx::Canvas& c, int i, bool selectOnly);
    void invalidateItem(int i);

    MenuTracker& tracker_;
    std::size_t depth_;
    HMENU menu_;
    // One client rectangle for each item seen by layout. An empty one marks an item that had no
    // room.
    std::vector<TRect> rects_;
    int selected_ = -1;
    // Items whose selection changed since the last paint.
    std::vector<int> changed_;
    bool painted_ = false;
};

// The state of one trackPopupMenu call: the open levels, bottom first.
class MenuTracker {
public:
    MenuTracker(HWND owner, uint32_t flags) : owner_(owner), flags_(flags) {
        // The active modal form is kept as a handle, not a pointer, since it may be destroyed
        // while the menu is open. finished looks it up afresh.
        const TCustomForm* f = application().activeForm();
        modalForm_ = f && f->modal() ? f->handle() : 0;
    }
    MenuTracker(const MenuTracker&) = delete;
    MenuTracker& operator=(const MenuTracker&) = delete;
    // Also closes the windows when an exception leaves the loop. After an earlier closeAll there
    // are no levels left and this does nothing.
    ~MenuTracker() { closeAll(); }

    [[nodiscard]] HWND owner() const { return owner_; }
    [[nodiscard]] uintptr_t chosen() const { return chosen_; }
    [[nodiscard]] const std::vector<std::unique_ptr<TMenuWindow>>& levels() const {
        return levels_;
    }

    void openRoot(HMENU menu, int32_t x, int32_t y);
    // Whether the loop must end now.
    [[nodiscard]] bool finished();
    // Whether the screen point lies on an open level.
    [[nodiscard]] bool inside(TPoint screen) const { return levelAt(screen) >= 0; }
    // Only sets a flag; the windows close once the loop sees it. That makes it usable from within
    // a window's own message handling.
    void cancel() { done_ = true; }
    void closeAll();
    void freeClosed() { closed_.clear(); }

    void pointer(uint32_t msg, TPoint screen);
    void hoverTimer(std::size_t depth);
    void key(uint16_t vk, std::string_view text);

private:
    [[nodiscard]] int levelAt(TPoint screen) const;
    void openSub(std::size_t depth, int item, bool selectFirst);
    void closeAbove(std::size_t depth);
    // Enter on the item (or its accelerator): opens its sub-menu or chooses it.
    void activate(std::size_t depth, int item);
    void choose(const MenuItem& it) {
        chosen_ = it.id;
        done_ = true;
    }

    HWND owner_;
    uint32_t flags_;
    HWND modalForm_ = 0;
    // 0 stands for nothing chosen, so an item whose command is 0 ends the menu just as a cancel
    // does.
    uintptr_t chosen_ = 0;
    bool done_ = false;
    // The index of a window here equals its depth(), which the hover timer relies on to find its
    // level.
    std::vector<std::unique_ptr<TMenuWindow>> levels_;
    // Levels closed by a call that one of them made; freed when the loop comes round.
    std::vector<std::unique_ptr<TMenuWindow>> closed_;
};

// ---- TMenuWindow

TMenuWindow::TMenuWindow(MenuTracker& tracker, std::size_t depth, HMENU menu)
    : TPopupWindow(nullptr), tracker_(tracker), depth_(depth), menu_(menu) {
    setColor(clMenu);
    font().setName(application().screen().menuFontName());
    // The capture has to stay with the bottom level, which cancels the tracking when it goes to
    // another window. A press on a level must therefore not take it.
    setControlStyle(controlStyle() & ~csCaptureMouse);
    passOutsideClick = true;
}

const std::vector<MenuItem>& TMenuWindow::items() const {
    static const std::vector<MenuItem> none;
    const MenuRec* r = findMenu(menu_);
    // A menu destroyed while its window is open shows as having no items. The reference must not
    // be held across a message to the owner, as appending there can move the items.
    return r ? r->items : none;
}

gfx::TSize TMenuWindow::layout() {
    gfx::DC dc;
    gfx::Canvas measure(&dc);
    measure.font().assign(font());
    const int32_t lineHeight = measure.textHeight("Ay") + 8;
    // A copy: the owner may change the menu while it measures.
    const std::vector<MenuItem> list = items();
    rects_.assign(list.size(), TRect{});
    std::vector<int32_t> heights(list.size(), 0);
    int32_t width = kMinWidth;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MenuItem& it = list[i];
        int32_t w = 0;
        int32_t h = lineHeight;
        if (isSeparator(it) && !isOwnerDrawn(it)) {
            h = kSeparatorHeight;
        } else if (isOwnerDrawn(it)) {
            TMeasureItemStruct mis;
            mis.CtlType = ODT_MENU;
            mis.itemID = static_cast<uint32_t>(it.id);
            mis.itemData = it.data;
            application().sendMessage(tracker_.owner(), WM_MEASUREITEM, 0,
                                      reinterpret_cast<LPARAM>(&mis));
            // The limit is applied while the value is still unsigned, so a huge width or height
            // cannot turn negative in the cast.
            w = static_cast<int32_t>(std::min(mis.itemWidth, kMaxItemSide));
            h = static_cast<int32_t>(std::min(mis.itemHeight, kMaxItemSide));
            // The arrow is drawn here even for owner-drawn items, so its room is added to the
            // width the owner asked for.
            if (it.flags & MF_POPUP)
                w += kArrowColumn;
        } else {
            TRect r{0, 0, 0, 0};
            drawText(dc, leftPart(it.caption), r, DT_CALCRECT | DT_SINGLELINE);
            // The check and arrow columns are reserved on plain items whether used or not, which
            // keeps the labels aligned. A label of 60 pixels with a shortcut of 30 needs 22 + 60 +
            // 20 + 24 + 30 = 156.
            w = kCheckColumn + r.width() + kArrowColumn;
            if (const std::string_view right = rightPart(it.caption); !right.empty()) {
                TRect rr{0, 0, 0, 0};
                drawText(dc, right, rr, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
                w += kShortcutGap + rr.width();
            }
        }
        width = std::max(width, w);
        heights[i] = h;
    }
    // The window is kept to the screen's size: items below its height are left out (never shown
    // or selected).
    const TRect desk = application().screen().desktopRect();
    const TRect f = ncFrame();
    width = std::min(width, desk.width() - f.left - f.right);
    const int32_t limit = desk.height() - f.top - f.bottom - kPadY;
    int32_t y = kPadY;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The first item that does not fit is cut to the room left and the later ones get height
        // 0. With a limit of 100, an item 20 high at y 95 gets 5 pixels and those after it none.
        const int32_t h = std::min(heights[i], std::max(limit - y, 0));
        rects_[i] = {0, y, width, y + h};
        y += h;
    }
    return {width + f.left + f.right, y + kPadY + f.top + f.bottom};
}

int TMenuWindow::itemAt(TPoint p) const {
    for (std::size_t i = 0; i < rects_.size(); ++i)
        if (rects_[i].contains(p))
            return static_cast<int>(i);
    return -1;
}

void TMenuWindow::invalidateItem(int i) {
    if (i < 0 || i >= count())
        return;
    // Remembered once until the next paint, which tells owner-drawn items apart that only changed
    // selection. Index -1, meaning no selection, was turned away above.
    if (std::find(changed_.begin(), changed_.end(), i) == changed_.end())
        changed_.push_back(i);
    application().invalidateRect(this, &rects_[static_cast<std::size_t>(i)], false);
}

void TMenuWindow::select(int i) {
    // Anything out of range clears the selection.
    if (i < -1 || i >= count())
        i = -1;
    if (i == selected_)
        return;
    // Both the old and the new item are invalidated, since each has to be drawn in its new state.
    invalidateItem(selected_);
    selected_ = i;
    invalidateItem(selected_);
}

void TMenuWindow::selectNext(int direction) {
    const auto& list = items();
    const int n = std::min(count(), static_cast<int>(list.size()));
    if (n == 0)
        return;
    // With nothing selected the search starts just outside the list: at -1 going forwards, so item
    // 0 comes first, and at n going backwards, so item n - 1 does.
    const int from = selected_ < 0 ? (direction > 0 ? -1 : n) : selected_;
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the second step: from 0
        // backwards with n = 4, -1 becomes 3. After n steps each item has been tried once, the
        // current one last.
        const int j = ((from + direction * step) % n + n) % n;
        if (isSelectable(list[static_cast<std::size_t>(j)]) &&
            !rects_[static_cast<std::size_t>(j)].isEmpty()) {
            select(j);
            return;
        }
    }
}

void TMenuWindow::wndProc(TMessage& m) {
    switch (m.msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        uint32_t msg = m.msg;
        // A double-click message is 2 above its button's press message, so the second press of a
        // quick pair counts as an ordinary press.
        if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK)
            msg -= 2;
        // The bottom level has the capture and also receives events that lie over other levels or
        // outside the menu. Screen coordinates let the tracker find the level really under the
        // pointer.
        tracker_.pointer(msg, clientToScreen(pointFromLParam(m.lParam)));
        return;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return;
    case WM_TIMER:
        if (m.wParam == kHoverTimer) {
            // Stopped at its first tick, so one rest of the pointer is acted on once.
            application().killTimer(handle(), kHoverTimer);
            tracker_.hoverTimer(depth_);
        }
        return;
    case WM_CANCELMODE:
        tracker_.cancel();
        return;
    case WM_CAPTURECHANGED:
        // Only the bottom level takes the capture, so its loss to another window ends the
        // tracking. closeAll causes the same call when it releases the capture, which by then
        // changes nothing that matters.
        if (depth_ == 0 && static_cast<HWND>(m.lParam) != handle())
            tracker_.cancel();
        return;
    default:
        TPopupWindow::wndProc(m);
    }
}

bool TMenuWindow::popupKey(uint16_t key, TShiftState, std::string_view text) {
    tracker_.key(key, text);
    // Keys the tracker has no use for are reported as handled too.
    return true;
}

void TMenuWindow::paint() {
    gfx::Canvas& c = canvas();
    TRect clip;
    // With nothing to paint, changed_ is kept for the paint that will really show the change.
    if (c.handle()->getClipBox(clip) == gfx::NULLREGION)
        return;
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colorToRGB(clMenu));
    c.fillRect(clip);
    // Only the items whose selection changed are drawn as a change of selection.
    const bool selectOnly = painted_;
    for (int i = 0; i < count(); ++i)
        if (!TRect::intersect(rects_[static_cast<std::size_t>(i)], clip).isEmpty())
            drawItem(c, i,
                     selectOnly &&
                         std::find(changed_.begin(), changed_.end(), i) != changed_.end());
    changed_.clear();
    painted_ = true;
}

void TMenuWindow::drawItem(gfx::Canvas& c, int i, bool selectOnly) {
    const auto& list = items();
    // The menu may have lost items since layout gave out the rectangles.
    if (i >= static_cast<int>(list.size()))
        return;
    // A copy: the owner may change the menu while it draws.
    const MenuItem it = list[static_cast<std::size_t>(i)];
    const TRect r = rects_[static_cast<std::size_t>(i)];
    if (r.isEmpty())
        return;
    const bool sel = i == selected_;
    const bool disabled = isDisabled(it);
    gfx::DC& dc = *c.handle();
    if (isOwnerDrawn(it)) {
        TDrawItemStruct dis;
        dis.CtlType = ODT_MENU;
        dis.itemID = static_cast<uint32_t>(it.id);
        dis.itemAction = selectOnly ? ODA_SELECT : ODA_DRAWENTIRE;
        if (sel)
            dis.itemState |= ODS_SELECTED;
        if (it.flags & MF_GRAYED)
            dis.itemState |= ODS_GRAYED;
        if (it.flags & MF_DISABLED)
            dis.itemState |= ODS_DISABLED;
        if (it.flags & MF_CHECKED)
            dis.itemState |= ODS_CHECKED;
        dis.hwndItem = menu_;
        dis.hDC = &dc;
        dis.rcItem = r;
        dis.itemData = it.data;
        // The owner may leave its own font, colours or clipping in the device context. These are
        // put back, and the canvas is refreshed so that it does not rely on tools it selected
        // earlier.
        const int saved = dc.saveDC();
        application().sendMessage(tracker_.owner(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        dc.restoreDC(saved);
        c.refresh();
    } else if (isSeparator(it)) {
        const int32_t mid = (r.top + r.bottom) / 2;
        c.brush().setColor(colorToRGB(clBtnShadow));
        c.fillRect({r.left + 4, mid, r.right - 4, mid + 1});
        return;
    } else {
        c.brush().setColor(colorToRGB(sel ? clHighlight : clMenu));
        c.fillRect(r);
        // Disabled wins over selected: the pointer can highlight a greyed item, but its text stays
        // grey.
        const int32_t ink = colorToRGB(disabled ? clGrayText : sel ? clHighlightText : clMenuText);
        if (it.flags & MF_CHECKED) {
            // A tick, two pixels thick, in the check column.
            const int32_t mid = (r.top + r.bottom) / 2;
            c.pen().setColor(ink);
            for (int32_t d = 0; d < 2; ++d) {
                c.moveTo(r.left + 6, mid - 1 + d);
                c.lineTo(r.left + 9, mid + 2 + d);
                c.lineTo(r.left + 16, mid - 5 + d);
            }
        }
        c.font().assign(font());
        c.font().setColor(ink);
        // Text is drawn without a background, so the highlight under it stays. The solid style is
        // set again afterwards for the fills that follow.
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        TRect tr{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
        drawText(dc, leftPart(it.caption), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (const std::string_view right = rightPart(it.caption); !right.empty()) {
            TRect rr = tr;
            // Shares the label's rectangle, aligned to its right edge; the gap added in layout
            // keeps the two apart. An "&" in the shortcut is shown as it is.
            drawText(dc, right, rr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    }
    // Reached by plain and owner-drawn items alike, after the owner's changes to the device
    // context were undone. Separators returned earlier.
    if (it.flags & MF_POPUP) {
        // The arrow of a sub-menu.
        const int32_t ink = colorToRGB(disabled ? clGrayText : sel ? clHighlightText : clMenuText);
        const int32_t mid = (r.top + r.bottom) / 2;
        const int32_t x = r.right - 12;
        c.pen().setColor(ink);
        c.brush().setColor(ink);
        const std::array<TPoint, 3> tri{TPoint{x, mid - 4}, TPoint{x + 4, mid}, TPoint{x, mid + 4}};
        c.polygon(tri);
    }
}

// ---- MenuTracker

void MenuTracker::openRoot(HMENU menu, int32_t x, int32_t y) {
    auto w = std::make_unique<TMenuWindow>(*this, 0, menu);
    w->setOwnerControl(application().findControl(owner_));
    const gfx::TSize size = w->layout();
    int32_t left = x;
    int32_t top = y;
    if (flags_ & TPM_RIGHTALIGN)
        left = x - size.cx;
    else if (flags_ & TPM_CENTERALIGN)
        left = x - size.cx / 2;
    if (flags_ & TPM_BOTTOMALIGN)
        top = y - size.cy;
    else if (flags_ & TPM_VCENTERALIGN)
        top = y - size.cy / 2;
    // A menu with no room on the right or below the point opens on the other side of it, so that
    // it never comes to lie under the pointer.
    const TRect mon = application().screen().monitorFromPoint({x, y}).boundsRect();
    // With a monitor from 0 to 1920, x at 1900 and a width of 200, 2100 is too far right and 1700
    // fits, so the menu opens leftwards. When neither side has room the aligned position is kept.
    if (left + size.cx > mon.right && x - size.cx >= mon.left)
        left = x - size.cx;
    if (top + size.cy > mon.bottom && y - size.cy >= mon.top)
        top = y - size.cy;
    TMenuWindow* root = w.get();
    // The level joins the stack before it is shown, so anything that asks the tracker during popup
    // already finds it.
    levels_.push_back(std::move(w));
    root->popup(Bounds(left, top, size.cx, size.cy));
    // Every pointer event comes to the menu while it is open, outside our windows too.
    application().setCapture(root->handle());
}

bool MenuTracker::finished() {
    Application& app = application();
    // More than a query: levels that closed by themselves are taken off the top first, and the one
    // below forgets its open item. They are kept in closed_, since one of their methods may still
    // be running.
    while (!levels_.empty() && !levels_.back()->isOpen()) {
        closed_.push_back(std::move(levels_.back()));
        levels_.pop_back();
        if (!levels_.empty())
            levels_.back()->openItem = -1;
    }
    if (done_ || levels_.empty() || app.terminated() || store().cancel || !app.isWindow(owner_))
        return true;
    if (modalForm_) {
        // The menu also ends when the modal form under it is gone or has been given a result;
        // otherwise the form could not close until the user left the menu.
        auto* f = dynamic_cast<TCustomForm*>(app.findControl(modalForm_));
        if (!f || f->modalResult() != mrNone)
            return true;
    }
    return false;
}

void MenuTracker::closeAll() {
    Application& app = application();
    // The capture is given up only if the bottom level still has it, so one that another window
    // took meanwhile is left alone.
    if (!levels_.empty() && app.getCapture() == levels_.front()->handle())
        app.releaseCapture();
    closeAbove(0);
    if (!levels_.empty()) {
        levels_.front()->closeUp();
        closed_.push_back(std::move(levels_.front()));
        levels_.clear();
    }
}

int MenuTracker::levelAt(TPoint screen) const {
    // Searched from the deepest level down, because a sub-menu overlaps its parent by two pixels
    // and lies on top of it there.
    for (std::size_t i = levels_.size(); i-- > 0;)
        if (levels_[i]->isOpen() && levels_[i]->boundsRect().contains(screen))
            return static_cast<int>(i);
    return -1;
}

void MenuTracker::closeAbove(std::size_t depth) {
    // Keeps levels 0 to depth and closes the rest from the top. Each window leaves the stack
    // before closeUp, so calls made during the closing do not meet it, and it moves to closed_
    // because the caller may be one of its own methods.
    while (levels_.size() > depth + 1) {
        std::unique_ptr<TMenuWindow> w = std::move(levels_.back());
        levels_.pop_back();
        application().killTimer(w->handle(), kHoverTimer);
        w->closeUp();
        closed_.push_back(std::move(w));
    }
    if (depth < levels_.size())
        levels_[depth]->openItem = -1;
}

void MenuTracker::openSub(std::size_t depth, int item, bool selectFirst) {
    if (depth >= levels_.size())
        return;
    TMenuWindow* parent = levels_[depth].get();
    const auto& list = parent->items();
    if (item < 0 || item >= static_cast<int>(list.size()) || item >= parent->count())
        return;
    const MenuItem& it = list[static_cast<std::size_t>(item)];
    const HMENU sub = subMenuOf(it);
    if (!sub || isDisabled(it))
        return;
    // The sub-menu is already open and is not built again. Keys still move into it by selecting
    // its first usable item, unless one is selected already.
    if (parent->openItem == item && levels_.size() > depth + 1) {
        if (selectFirst && levels_.back()->selected() < 0)
            levels_.back()->selectNext(1);
        return;
    }
    closeAbove(depth);
    const MenuRec* rec = findMenu(sub);
    // An empty sub-menu opens no window, but the one open before it has been closed all the same.
    if (!rec || rec->items.empty())
        return;
    auto w = std::make_unique<TMenuWindow>(*this, depth + 1, sub);
    w->setOwnerControl(application().findControl(owner_));
    const gfx::TSize size = w->layout();
    // Beside the parent's item, its first item level with it; on the left when the right has no
    // room.
    const TRect pb = parent->boundsRect();
    const TRect f = w->ncFrame();
    const int32_t top = parent->clientToScreen({0, parent->itemRect(item).top}).y - f.top - kPadY;
    int32_t left = pb.right - 2;
    const TRect mon = application().screen().monitorFromPoint({pb.right, top}).boundsRect();
    // The window overlaps the parent by two pixels on either side. For a parent from 800 to 1000,
    // a width of 150 and a monitor edge at 1100, 998 + 150 is too far, so left becomes 800 - 150 +
    // 2 = 652 and the right edge 802.
    if (left + size.cx > mon.right)
        left = pb.left - size.cx + 2;
    parent->select(item);
    parent->openItem = item;
    TMenuWindow* child = w.get();
    levels_.push_back(std::move(w));
    child->popup(Bounds(left, top, size.cx, size.cy));
    if (selectFirst)
        child->selectNext(1);
}

void MenuTracker::activate(std::size_t depth, int item) {
    if (depth >= levels_.size())
        return;
    const auto& list = levels_[depth]->items();
    if (item < 0 || item >= static_cast<int>(list.size()))
        return;
    const MenuItem& it = list[static_cast<std::size_t>(item)];
    if (!isSelectable(it))
        return;
    levels_[depth]->select(item);
    // An item flagged as a sub-menu is never chosen as a command. If its menu no longer exists,
    // openSub does nothing and the menu stays open.
    if (it.flags & MF_POPUP)
        openSub(depth, item, true);
    else
        choose(it);
}

void MenuTracker::pointer(uint32_t msg, TPoint screen) {
    if (done_ || levels_.empty())
        return;
    Application& app = application();
    const int at = levelAt(screen);
    if (at < 0) {
        // Off the menu: the deepest level keeps only the item whose sub-menu is open.
        TMenuWindow* deepest = levels_.back().get();
        // When no sub-menu is open, openItem is -1 and the selection is cleared.
        if (msg == WM_MOUSEMOVE && deepest->selected() != deepest->openItem)
            deepest->select(deepest->openItem);
        return;
    }
    const auto depth = static_cast<std::size_t>(at);
    TMenuWindow* lvl = levels_[depth].get();
    const int item = lvl->itemAt(lvl->screenToClient(screen));
    // The items that lead to this level stay selected.
    for (std::size_t k = 0; k < depth; ++k)
        levels_[k]->select(levels_[k]->openItem);
    const auto& list = lvl->items();
    const MenuItem* it = item >= 0 && item < static_cast<int>(list.size())
                             ? &list[static_cast<std::size_t>(item)]
                             : nullptr;
    switch (msg) {
    case WM_MOUSEMOVE:
        // Moves within the selected item end here, so they do not start the timer again and small
        // movements do not delay the sub-menu.
        if (!it || item == lvl->selected())
            return;
        // A disabled item is highlighted under the pointer although keys skip it. A separator
        // clears the selection instead.
        lvl->select(isSeparator(*it) ? -1 : item);
        if (isSeparator(*it))
            return;
        // The sub-menu of the item opens, or the one open closes, once the pointer rests.
        if (lvl->openItem != item)
            app.setTimer(lvl->handle(), kHoverTimer, kSubMenuDelay);
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A press opens the sub-menu at once, without the hover delay, and selects nothing in it.
        if (it && (it->flags & MF_POPUP))
            openSub(depth, item, false);
        return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // The right button chooses only if the caller asked for it with TPM_RIGHTBUTTON. Its press
        // still opens sub-menus.
        if (msg == WM_RBUTTONUP && !(flags_ & TPM_RIGHTBUTTON))
            return;
        // The release alone chooses, whether or not the press was on the same item, so the button
        // can be held, dragged to an item and let go.
        if (it && isSelectable(*it) && !(it->flags & MF_POPUP))
            choose(*it);
        return;
    default:
        return;
    }
}

void MenuTracker::hoverTimer(std::size_t depth) {
    if (done_ || depth >= levels_.size())
        return;
    TMenuWindow* lvl = levels_[depth].get();
    // Acts on the item selected when the timer fires, not on the one that started it. If the
    // pointer has come back to the item whose sub-menu is open, nothing changes.
    const int sel = lvl->selected();
    if (sel == lvl->openItem)
        return;
    closeAbove(depth);
    lvl->select(sel);
    // Does nothing for an item without a sub-menu, so resting on a plain command only closes what
    // was open beside it.
    if (sel >= 0)
        openSub(depth, sel, false);
}

void MenuTracker::key(uint16_t vk, std::string_view text) {
    if (done_ || levels_.empty())
        return;
    // Keys go to the deepest open level, whichever window received them.
    const std::size_t depth = levels_.size() - 1;
    TMenuWindow* lvl = levels_.back().get();
    switch (vk) {
    case VK_ESCAPE:
    case VK_LEFT:
        if (depth == 0) {
            if (vk == VK_ESCAPE)
                done_ = true;
            return;
        }
        // Closes just the deepest level and leaves its parent with the item still selected. On the
        // bottom level Escape ends the menu, while Left has no effect.
        closeAbove(depth - 1);
        return;
    case VK_UP:
        lvl->selectNext(-1);
        return;
    case VK_DOWN:
        lvl->selectNext(1);
        return;
    case VK_RIGHT: {
        const int sel = lvl->selected();
        const auto& list = lvl->items();
        if (sel >= 0 && sel < static_cast<int>(list.size()) &&
            (list[static_cast<std::size_t>(sel)].flags & MF_POPUP))
            openSub(depth, sel, true);
        return;
    }
    case VK_RETURN:
        activate(depth, lvl->selected());
        return;
    default:
        break;
    }
    // An accelerator: the typed character, or the letter or digit of the key.
    char32_t code = 0;
    // Typed text comes before the key code, so that the keyboard layout and accented letters
    // count. The codes of letter and digit keys equal their ASCII characters.
    if (!text.empty()) {
        std::size_t pos = 0;
        code = foldCase(decodeAt(text, pos));
    } else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        code = foldCase(vk);
    }
    if (code == 0)
        return;
    const auto& list = lvl->items();
    std::vector<int> matches;
    // Owner-drawn items have no caption to search, and items without room on the screen cannot be
    // reached by their letter either.
    for (std::size_t i = 0; i < list.size() && static_cast<int>(i) < lvl->count(); ++i)
        if (isSelectable(list[i]) && !isOwnerDrawn(list[i]) &&
            !lvl->itemRect(static_cast<int>(i)).isEmpty() && acceleratorOf(list[i].caption) == code)
            matches.push_back(static_cast<int>(i));
    if (matches.empty())
        return;
    if (matches.size() == 1) {
        activate(depth, matches.front());
        return;
    }
    // Several items share the letter, so it only moves the selection and Enter must confirm it.
    // With matches 1, 4 and 6, a selection of 4 goes to 6, and 6 goes round to 1; with none
    // selected, -1 leads to 1.
    auto next = std::upper_bound(matches.begin(), matches.end(), lvl->selected());
    lvl->select(next == matches.end() ? matches.front() : *next);
}

void notifyLoop(uint32_t msg, HWND owner) {
    Application& app = application();
    // The owner hears of it first, then the popup list, which passes it on to the active form if
    // that is another window.
    app.sendMessage(owner, msg, 1, 0);
    TMessage m{msg, 1, 0, 0};
    try {
        // A direct call, not a message, so its exceptions are dealt with here: EAbortRun goes on
        // upwards, while others are reported and the tracking continues.
        popupList().wndProc(m, owner);
    } catch (const EAbortRun&) {
        throw;
    } catch (const std::exception& e) {
        app.handleException(&app, e);
    }
}

} // namespace

// ---- menus by handle

HMENU createPopupMenu() {
    Store& s = store();
    const HMENU h = s.next;
    s.next += 4;
    s.menus[h] = std::make_unique<MenuRec>();
    return h;
}

bool destroyMenu(HMENU menu) {
    if (!findMenu(menu))
        return false;
    Store& s = store();
    markDoomed(menu);
    // A tracked menu below the destroyed one was marked along with it, and isWithin cannot climb
    // from a doomed menu, hence the separate test of its mark. Destroying only a sub-menu of the
    // tracked one does not cancel.
    if (s.tracked) {
        // Freed once the tracking has let go of it.
        if (isWithin(s.tracked, menu) || s.menus.count(s.tracked) == 0 ||
            s.menus[s.tracked]->doomed)
            s.cancel = true;
        return true;
    }
    freeDoomed();
    return true;
}

bool isMenu(HMENU menu) {
    return findMenu(menu) != nullptr;
}

namespace {
bool append(HMENU menu, uint32_t flags, uintptr_t id, std::string_view caption, uintptr_t data) {
    MenuRec* rec = findMenu(menu);
    if (!rec)
        return false;
    if (flags & MF_POPUP) {
        MenuRec* sub = findMenu(id);
        // Refuses a sub-menu that already has a parent or that contains this menu. Appending a
        // menu to itself fails too, as isWithin counts a menu as lying within itself.
        if (!sub || sub->parent || isWithin(menu, id))
            return false;
        sub->parent = menu;
    }
    MenuItem it;
    // MF_BYPOSITION says how a call names an item and is no state of the item, so it is not
    // stored.
    it.flags = flags & ~MF_BYPOSITION;
    it.id = id;
    it.caption = (flags & MF_SEPARATOR) ? std::string() : std::string(caption);
    it.data = data;
    rec->items.push_back(std::move(it));
    return true;
}
} // namespace

bool appendMenu(HMENU menu, uint32_t flags, uintptr_t id, std::string_view caption) {
    // The owner-draw flag is taken out, because such an item needs the data value that only
    // appendMenuOwnerDrawn passes on.
    return append(menu, flags & ~MF_OWNERDRAW, id, caption, 0);
}

bool appendMenuOwnerDrawn(HMENU menu, uint32_t flags, uintptr_t id, uintptr_t itemData) {
    return append(menu, flags | MF_OWNERDRAW, id, {}, itemData);
}

int32_t getMenuItemCount(HMENU menu) {
    const MenuRec* rec = findMenu(menu);
    return rec ? static_cast<int32_t>(rec->items.size()) : -1;
}

HMENU getSubMenu(HMENU menu, int32_t pos) {
    const MenuRec* rec = findMenu(menu);
    if (!rec || pos < 0 || pos >= static_cast<int32_t>(rec->items.size()))
        return 0;
    return subMenuOf(rec->items[static_cast<std::size_t>(pos)]);
}

int32_t checkMenuItem(HMENU menu, uintptr_t item, uint32_t flags) {
    MenuItem* it = findItem(menu, item, flags);
    if (!it)
        return -1;
    const auto before = static_cast<int32_t>(it->flags & MF_CHECKED);
    // Only the check bit is taken from the flags, so the lookup bits do not reach the item. The
    // bit it had before is returned, or -1 for no such item.
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return before;
}

int32_t enableMenuItem(HMENU menu, uintptr_t item, uint32_t flags) {
    MenuItem* it = findItem(menu, item, flags);
    if (!it)
        return -1;
    const auto before = static_cast<int32_t>(it->flags & (MF_GRAYED | MF_DISABLED));
    // Flags with neither bit enable the item. The other bits it holds, such as its check mark, are
    // kept.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return before;
}

HMENU trackedMenu() {
    return store().tracked;
}

bool getMenuItemRect(HMENU menu, uint32_t item, TRect& out) {
    if (!g_tracker)
        return false;
    for (const auto& lvl : g_tracker->levels()) {
        if (lvl->menu() != menu || !lvl->isOpen())
            continue;
        // The result is in screen coordinates and exists only while that menu is open. On false,
        // out is untouched; an item left out for lack of room answers true with an empty
        // rectangle.
        if (item >= static_cast<uint32_t>(lvl->count()))
            return false;
        TRect r = lvl->itemRect(static_cast<int>(item));
        const TPoint o = lvl->clientOrigin();
        r.offset(o.x, o.y);
        out = r;
        return true;
    }
    return false;
}

int32_t trackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner) {
    if (!hasApplication())
        return 0;
    Application& app = application();
    Store& s = store();
    const MenuRec* rec = findMenu(menu);
    // One menu is tracked at a time: a call made while another is tracked answers 0, even from the
    // handler of WM_EXITMENULOOP, as the mark is cleared only on return.
    if (!rec || rec->items.empty() || !app.isWindow(owner) || s.tracked)
        return 0;
    // Open pop-ups (a drop-down list) close before the menu opens.
    while (TPopupWindow* p = TPopupWindow::topmost()) {
        p->closeUp();
        // Stops if closing did not take the window off the top, as the loop would otherwise never
        // end.
        if (TPopupWindow::topmost() == p)
            break;
    }
    // Set before the owner is told, so that a menu destroyed in its handler is only marked and the
    // cancel flag is raised.
    s.tracked = menu;
    s.cancel = false;
    // Runs on each way out, exceptions included. As it is declared outside the tracker's block,
    // the menu windows are gone before the doomed menus are freed.
    struct Reset {
        ~Reset() {
            store().tracked = 0;
            store().cancel = false;
            freeDoomed();
        }
    } reset;

    notifyLoop(WM_ENTERMENULOOP, owner);
    uintptr_t chosen = 0;
    {
        MenuTracker tracker(owner, flags);
        g_tracker = &tracker;
        // Destroyed before the tracker, so that g_tracker does not point to one that is being torn
        // down.
        struct Unset {
            ~Unset() { g_tracker = nullptr; }
        } unset;
        // The handler of WM_ENTERMENULOOP may have destroyed the owner or the menu. Then no level
        // opens, and finished is true at the first test.
        if (app.isWindow(owner) && !s.cancel)
            tracker.openRoot(menu, x, y);
        while (!tracker.finished()) {
            // The only place where closed levels are freed during the loop: between two messages,
            // when the handling that closed them has returned.
            tracker.freeClosed();
            // A press outside the menu ends it and is left for the window under the pointer.
            TMsg next;
            // Looks without removing, so that a press outside can stay in the queue after the loop
            // ends and be delivered as usual.
            const bool any = app.peekMessage(next, 0, 0, 0, false);
            // The wheel turns nothing under an open menu.
            if (any && next.message == WM_MOUSEWHEEL) {
                app.peekMessage(next, 0, WM_MOUSEWHEEL, WM_MOUSEWHEEL, true);
                continue;
            }
            // The range spans the presses, releases and double clicks of the three buttons; with
            // releases excepted, a press or double click outside the levels ends the loop. Moves
            // lie below the range.
            if (any && next.message >= WM_LBUTTONDOWN && next.message <= WM_MBUTTONDBLCLK &&
                next.message != WM_LBUTTONUP && next.message != WM_RBUTTONUP &&
                next.message != WM_MBUTTONUP && !tracker.inside(next.pt))
                break;
            app.handleMessage();
        }
        chosen = tracker.chosen();
        tracker.closeAll();
    }
    // A handler may have destroyed the owner while the menu was open. The choice is dropped then,
    // as no window is left to receive it.
    if (!app.isWindow(owner))
        return 0;
    notifyLoop(WM_EXITMENULOOP, owner);
    // The caller gets the command itself and nothing is posted. Without this flag the answer is
    // just 1 for a choice and 0 for none.
    if (flags & TPM_RETURNCMD)
        return static_cast<int32_t>(chosen);
    if (chosen == 0)
        return 0;
    // Posted and not sent, so the command runs after this call has returned and the tracking state
    // has been cleared.
    if (!(flags & TPM_NONOTIFY))
        app.postMessage(owner, WM_COMMAND, chosen, 0);
    return 1;
}

// ---- the popup list

void TPopupList::wndProc(TMessage& message, HWND owner) {
    if (message.msg != WM_ENTERMENULOOP && message.msg != WM_EXITMENULOOP)
        return;
    TCustomForm* form = application().activeForm();
    // The owner already got the message from notifyLoop, so a form that is itself the owner is
    // passed over and does not see it twice.
    if (form && form->handle() != owner)
        form->perform(message.msg, message.wParam, message.lParam);
}

TPopupList& popupList() {
    Store& s = store();
    // Made on first use, and again after setPopupList was given null. References handed out
    // earlier end when the list is replaced.
    if (!s.list)
        s.list = std::make_unique<TPopupList>();
    return *s.list;
}

void setPopupList(std::unique_ptr<TPopupList> list) {
    store().list = std::move(list);
}

} // namespace qv::plat::ui

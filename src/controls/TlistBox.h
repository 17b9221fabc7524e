#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}
namespace plat::ui {
class TTimer;
} // namespace plat::ui

class TQVdlg;

// The program's owner-drawn list box; its items are a string list. It can also be shown as a
// modal pop-up list in a base dialog under a control: the user picks an item with a click or
// Enter, or leaves with Esc or the dialog's Cancel.
class TlistBox : public plat::ui::TListBox {
public:
    QV_CLASS_NAMES(TlistBox, "r_edit")

    // Owner-drawn rows of 18 design pixels in the interface font, on the owner.
    explicit TlistBox(plat::ui::TComponent* aowner);
    ~TlistBox() override;

    bool fcheckList = false;
    bool fvarious = false;
    // The last press fell in the check column of a check list.
    bool incheck = false;
    int32_t mousex = 0, mousey = 0;
    int32_t downx = 0, downy = 0;
    int32_t downIndex = -1;
    // The row under the pointer, -1 for none.
    int32_t over = -1;
    TRect downRect;
    // Rows never look selected or focused.
    bool readonly = false;
    // The space below the last row is hatched.
    bool withNullFill = true;
    bool hideFocusRect = false;
    TColor unselectColour = 255;
    // 0: the built-in green look of checked rows.
    TColor selectcolour = 0;
    TColor selectFontColour = 0xFFFFFF;
    // Row font size in points; 0 or less: the standard interface size.
    int32_t fontsize = 0;
    plat::TNotifyEvent onChangeOver;
    plat::TNotifyEvent onScroll;
    plat::TNotifyEvent onMouseDown2;
    plat::TNotifyEvent onMouseMove2;
    plat::TNotifyEvent onMouseUp2;
    plat::TNotifyEvent onMouseLeave2;
    plat::ui::TDrawItemEvent onPostDrawItem;
    // Per-row suffix texts (borrowed; may be null).
    const plat::TStringList* suffix = nullptr;

    // Appends a row carrying the id; answers its index.
    int32_t add(const std::string& text, int32_t id);
    [[nodiscard]] int32_t getID(int32_t index) const;
    // The id of the current row, -1 for none.
    [[nodiscard]] int32_t getItemId() const;
    [[nodiscard]] int32_t selId() const { return getItemId(); }
    // The row with the id becomes current; an id no row has clears the selection.
    void setItemID(int32_t id);
    // Check-list mode: a row is checked exactly when it is selected.
    void setcheckList(bool on);
    void setVarious(bool on);
    // 0 for an empty list, else the rows' heights and the two edges.
    [[nodiscard]] int32_t getNheight() const;
    // The widest row text with a margin and the edges (and the scroll bar when the list is
    // lower than its natural height).
    [[nodiscard]] int32_t getNwidth() const;
    // Whole rows the list shows.
    [[nodiscard]] int32_t itemsInView() const;
    [[nodiscard]] int32_t bottomIndex() const;
    void scrollIntoView();
    void centreOnSelected();
    // Rows of their own heights (asked through onMeasureItem) or all of one height.
    void setVar(bool on);
    // Asks onMeasureItem for every row's height again.
    void reCalculateHeights();
    void resetHeight(int32_t index, int32_t height);
    // Row 0 becomes the top row 40 ms from now (when the list still has rows then).
    void scrollToTop();
    // The row with exactly the text becomes current (none when no row has it).
    void setresult(const std::string& value);
    // The hatched fill below the row when it is the last one.
    void defaultDraw(int32_t index, const TRect& rect);
    // The fill of an empty list (the whole control).
    void DrawBackground();

    // Shows the list modally in a base dialog below the control's screen rectangle, as wide as
    // its widest row (at least 100 pixels) and at most 200 design pixels high, and waits until
    // the user picks an item (a click on a row, or Enter) or leaves (Esc or the dialog's Cancel);
    // true when an item was picked (getresult then gives its text). The list goes back to its
    // parent after. An empty list shows nothing and answers false.
    bool PopUp(const plat::ui::TControl& control);
    bool PopUp(const plat::ui::TControl& control, int32_t maxHeight);
    // Below a screen rectangle, at most maxHeight pixels high.
    bool PopUp(const TRect& screenRect, int32_t maxHeight);
    // The text of the item the user picked ("" when none was).
    [[nodiscard]] std::string getresult() const { return fresult; }

    // True while the pop-up list is open.
    [[nodiscard]] bool poppedUp() const { return dlg != nullptr; }

    // The dialog that hosts the list while PopUp runs; null otherwise.
    TQVdlg* dlg = nullptr;

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void keyDown(uint16_t& key, plat::ui::TShiftState shift) override;
    void drawItem(int32_t index, const TRect& rect, plat::ui::TOwnerDrawState state) override;
    void paint() override;
    bool doMouseWheel(plat::ui::TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;

private:
    std::string fresult;

    void pick();
    void preShow(plat::TObject* sender);
    void popupKeys(plat::ui::TMsg& msg, bool& handled);
    // The application's message hook while the list pops up (its keys come first).
    plat::ui::TMessageEvent savedHook_;
    // False once the list is freed: a pop-up whose list was freed while it ran must not touch it
    // after the dialog ends.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    void invalidateRow(int32_t index);
    void toTop(plat::TObject* sender);
    plat::ui::TTimer* topTimer = nullptr;
    // The widest row text with its margin and the edges.
    [[nodiscard]] int32_t rowsWidth() const;
    void background(plat::ui::TOwnerDrawState state, int32_t index);
};

} // namespace qv

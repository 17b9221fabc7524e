#pragma once

#include "platform/ui/OwnerDraw.h"
#include "platform/ui/WinControl.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::ui {

enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// The state of an owner-drawn item as the class library passes it (a bit set).
using TOwnerDrawState = uint16_t;
inline constexpr TOwnerDrawState odSelected = 0x0001;
inline constexpr TOwnerDrawState odGrayed = 0x0002;
inline constexpr TOwnerDrawState odDisabled = 0x0004;
inline constexpr TOwnerDrawState odChecked = 0x0008;
inline constexpr TOwnerDrawState odFocused = 0x0010;
inline constexpr TOwnerDrawState odDefault = 0x0020;
inline constexpr TOwnerDrawState odComboBoxEdit = 0x1000;

// The class library's state of an item from the platform's ODS_ bits.
[[nodiscard]] TOwnerDrawState ownerDrawState(uint32_t itemState);

using TDrawItemEvent =
    Delegate<void(TWinControl* control, int32_t index, TRect rect, TOwnerDrawState state)>;
using TMeasureItemEvent = Delegate<void(TWinControl* control, int32_t index, int32_t& height)>;

class TCustomListBox;

// The items of a list box as a string list: texts with an object slot each. Indices outside
// the list read as an empty text and a null object, and writes to them do nothing.
class TListBoxStrings {
public:
    explicit TListBoxStrings(TCustomListBox& owner) : owner_(owner) {}
    TListBoxStrings(const TListBoxStrings&) = delete;
    TListBoxStrings& operator=(const TListBoxStrings&) = delete;

    [[nodiscard]] int32_t count() const;
    [[nodiscard]] std::string strings(int32_t index) const;
    [[nodiscard]] std::string operator[](int32_t index) const { return strings(index); }
    void setString(int32_t index, const std::string& text);
    [[nodiscard]] TObject* objects(int32_t index) const;
    void setObject(int32_t index, TObject* object);
    // The index the text went to (its sorted place in a sorted list).
    int32_t add(const std::string& text) { return addObject(text, nullptr); }
    int32_t addObject(const std::string& text, TObject* object);
    // An index past the end appends; a negative one does nothing.
    void insert(int32_t index, const std::string& text, TObject* object = nullptr);
    void remove(int32_t index);
    void clear();
    // Ignoring the letter case of A-Z; -1 when none has it.
    [[nodiscard]] int32_t indexOf(std::string_view text) const;
    [[nodiscard]] int32_t indexOfObject(const TObject* object) const;
    // Changes between the two are shown once, at the end.
    void beginUpdate();
    void endUpdate();
    // Lines joined by a line break, and split at CR LF, LF or CR.
    [[nodiscard]] std::string text() const;
    void setText(std::string_view text);

private:
    TCustomListBox& owner_;
};

// The class library's list box, drawn by our own code: a column of rows (the standard look, or
// rows that the owner draws, of one height or each of its own), one or many selected, with the
// window's own vertical scroll bar while the rows do not fit.
//
// Selection: a single-selection list has at most one selected row, the current one. A
// multi-selection list toggles rows with clicks; with extendedSelect (on at first) a click
// selects one row, Ctrl+click toggles one and Shift+click selects the range from the anchor
// (the last row clicked without Shift). The arrow, page, Home and End keys move the current
// row (with Shift: the range from the anchor; with Ctrl in an extended list: without
// selecting); a typed character moves to the next row whose text starts with it. A change of the
// selection by the user raises onClick (on the release of the mouse button, or at once for keys);
// changes by the program raise nothing.
class TCustomListBox : public TCustomControl {
public:
    QV_CLASS_NAMES(TCustomListBox, "StdCtrls")

    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    [[nodiscard]] TListBoxStrings& items() { return strings_; }
    [[nodiscard]] const TListBoxStrings& items() const { return strings_; }
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(items_.size()); }
    void clear();

    [[nodiscard]] TListBoxStyle style() const { return style_; }
    // Switching to variable heights measures every row.
    void setStyle(TListBoxStyle style);
    // The height of every row (the rows of a variable-height list measure from it); 16 at first.
    [[nodiscard]] int32_t itemHeight() const { return itemHeight_; }
    // Heights below 1 are refused; heights above 32767 become 32767.
    void setItemHeight(int32_t height);
    // One row's height (variable heights); -1 for an index outside the list.
    [[nodiscard]] int32_t rowHeight(int32_t index) const;
    void setRowHeight(int32_t index, int32_t height);

    [[nodiscard]] bool multiSelect() const { return multiSelect_; }
    void setMultiSelect(bool on);
    [[nodiscard]] bool extendedSelect() const { return extendedSelect_; }
    void setExtendedSelect(bool on);
    [[nodiscard]] bool sorted() const { return sorted_; }
    // Sorts the rows now (ignoring the letter case of A-Z) and keeps later ones in place.
    void setSorted(bool on);

    // The selected row of a single-selection list, the current (focused) row of a
    // multi-selection one; -1 for none. Setting an index outside -1..count-1 does nothing.
    [[nodiscard]] int32_t itemIndex() const;
    void setItemIndex(int32_t index);
    [[nodiscard]] bool selected(int32_t index) const;
    void setSelected(int32_t index, bool on);
    // The number of selected rows (a single-selection list: 0 or 1).
    [[nodiscard]] int32_t selCount() const;
    void clearSelection();
    void selectAll();
    void deleteSelected();

    // The first row shown; setting it is kept between 0 and the last row that still fills the
    // view.
    [[nodiscard]] int32_t topIndex() const { return top_; }
    void setTopIndex(int32_t index);
    // The row under the client point, across scrolled rows. Outside the rows: -1 when
    // `existing`, else the index the row would have there (count or beyond below the last
    // row, -1 above or beside the client area).
    [[nodiscard]] int32_t itemAtPos(TPoint p, bool existing) const;
    // The row's rectangle in client coordinates (above or below the client area when scrolled
    // out of view); empty for an index outside the list.
    [[nodiscard]] TRect itemRect(int32_t index) const;

    TDrawItemEvent onDrawItem;
    TMeasureItemEvent onMeasureItem;

    void wndProc(TMessage& message) override;

protected:
    void createParams(TCreateParams& params) const override;
    void paint() override;
    // Draws a row; the canvas is ready (brush, font and colours of its state). Raises
    // onDrawItem in the owner-drawn styles when it is set, else draws the text.
    virtual void drawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
    // Asks for a row's height (variable heights); raises onMeasureItem.
    virtual void measureItem(int32_t index, int32_t& height);
    void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void mouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    void keyPress(char32_t& key) override;
    bool doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;
    void resize() override;
    // The user changed the selection.
    virtual void selectionChanged() { click(); }
    // The rows changed (added, removed, renamed, re-measured, sorted).
    virtual void itemsChanged() {}

    // A left press takes the keyboard focus (off for a list that lives in a pop-up).
    bool focusOnClick_ = true;

private:
    friend class TListBoxStrings;
    struct Item {
        std::string text;
        TObject* object = nullptr;
        int32_t height = 0;
        bool selected = false;
    };

    [[nodiscard]] bool valid(int32_t index) const { return index >= 0 && index < count(); }
    int32_t insertItem(int32_t index, const std::string& text, TObject* object);
    void removeItem(int32_t index);
    void measure(int32_t index);
    [[nodiscard]] int32_t sortedPlace(std::string_view text) const;
    [[nodiscard]] int32_t maxTop() const;
    void updateScroll();
    void changed();
    void scrollCaretIntoView();
    void drawRow(int32_t index, const TRect& rect);
    // Selects for a press or a key on `row` (shift state of the press or key).
    void selectFor(int32_t row, TShiftState shift, bool byKey);
    void selectRange(int32_t from, int32_t to, bool keepOthers);
    void onScrollCode(int32_t code);
    // The parts of wndProc: an owner-drawn row, and the list-box messages by what they touch
    // (false for a message that is not theirs).
    void drawItemMessage(TMessage& m);
    bool stringMessage(TMessage& m);
    bool selectionMessage(TMessage& m);
    bool layoutMessage(TMessage& m);

    TListBoxStrings strings_{*this};
    std::vector<Item> items_;
    TListBoxStyle style_ = TListBoxStyle::lbStandard;
    int32_t itemHeight_ = 16;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    bool sorted_ = false;
    int32_t caret_ = -1;
    int32_t anchor_ = -1;
    int32_t top_ = 0;
    int updating_ = 0;
    // A left press on a row is being followed.
    bool tracking_ = false;
};

class TListBox : public TCustomListBox {
public:
    QV_CLASS_NAMES(TListBox, "StdCtrls")
    using TCustomListBox::TCustomListBox;
};

// Draws a focus rectangle: every other pixel of the rectangle's edge inverted, so that drawing
// it twice takes it away.
void drawFocusRect(gfx::DC& dc, const TRect& r);

} // namespace qv::plat::ui

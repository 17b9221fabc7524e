#pragma once

#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Canvas;
} // namespace qv::plat::gfx

namespace qv::plat::ui {

class TEdit;
class TPopupWindow;
class TComboListBox;
class TComboPopup;

// A drop-down with an edit box for free text, or a drop-down list only (drawn by the control,
// or by its owner with rows of one height or each of its own).
enum class TComboBoxStyle { csDropDown, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The class library's combo box, drawn by our own code: a face showing the current item (or
// an edit box, csDropDown) with a drop button, and a list that drops down below it in a pop-up
// window of the class "ComboLBox".
//
// The list opens on a click on the face (the button only, with an edit box), on F4 or
// Alt+Down; onDropDown is raised first, so that a handler may still fill the list. While it is
// open the keys move through it (Enter chooses, Esc closes without choosing) and a click on an
// item chooses it; a click anywhere else closes it. Choosing an item (by the list, or by the
// arrow keys and typed letters on a closed list) raises onClick, then onSelect (onChange when
// onSelect is not set), then onCloseUp when the list closes. Typing in the edit box raises
// onChange. Changes by the program raise nothing.
//
// A combo box freed while its list is open closes the list at once; nothing reaches it, nor its
// handlers, afterwards.
class TCustomComboBox : public TCustomControl {
public:
    QV_CLASS_NAMES(TCustomComboBox, "StdCtrls")

    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    [[nodiscard]] TListBoxStrings& items();
    [[nodiscard]] const TListBoxStrings& items() const;
    [[nodiscard]] int32_t count() const;
    void clear();

    [[nodiscard]] TComboBoxStyle style() const { return style_; }
    void setStyle(TComboBoxStyle style);
    // The current item, -1 for none; an index outside -1..count-1 does nothing.
    [[nodiscard]] int32_t itemIndex() const;
    void setItemIndex(int32_t index);
    // The edit box's text, or the current item's (empty for none). Setting it makes the item
    // with that text (A-Z in either case) current, or none; the edit box shows the text itself.
    [[nodiscard]] std::string text() const;
    void setText(const std::string& text);

    [[nodiscard]] bool droppedDown() const;
    void setDroppedDown(bool open);
    // The most rows the open list shows without scrolling.
    int32_t dropDownCount = 8;
    // The width of the open list (at least the combo's own width).
    int32_t dropDownWidth = 0;
    [[nodiscard]] int32_t itemHeight() const;
    void setItemHeight(int32_t height);
    [[nodiscard]] bool sorted() const;
    void setSorted(bool on);
    // The first row the open list shows.
    [[nodiscard]] int32_t topIndex() const;
    void setTopIndex(int32_t index);

    // The edit box of csDropDown (null in the list styles).
    [[nodiscard]] TEdit* editControl() const { return edit_; }
    // The pop-up window of the list and the list in it.
    [[nodiscard]] TPopupWindow* dropDownWindow() const;
    [[nodiscard]] TCustomListBox* listControl() const;
    // The canvas of the item being drawn while an item is drawn (the face or a row of the open
    // list), else the control's own.
    [[nodiscard]] gfx::Canvas& canvas();

    TNotifyEvent onChange;
    TNotifyEvent onSelect;
    TNotifyEvent onDropDown;
    TNotifyEvent onCloseUp;
    TDrawItemEvent onDrawItem;
    TMeasureItemEvent onMeasureItem;

    void setEnabled(bool enabled) override;
    void wndProc(TMessage& message) override;

protected:
    void createParams(TCreateParams& params) const override;
    void paint() override;
    void resize() override;
    void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    void keyPress(char32_t& key) override;
    // Draws an item (-1: the face without a current item) on canvas(), which is ready for the
    // state. Raises onDrawItem in the owner-drawn styles, else draws the text.
    virtual void drawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
    virtual void measureItem(int32_t index, int32_t& height);
    virtual void change();
    virtual void select();
    virtual void dropDown();
    virtual void closeUp();

private:
    friend class TComboListBox;
    friend class TComboPopup;

    [[nodiscard]] bool ownerDrawn() const;
    [[nodiscard]] TRect buttonRect() const;
    [[nodiscard]] TRect faceRect() const;
    void layoutEdit();
    void syncEdit();
    void drawWith(TDrawItemStruct& dis);
    // The user chose the item: it becomes current, the events follow, the list closes.
    void choose(int32_t index, bool close);
    void openList();
    void listClosed();
    // Keys while the list is open; true when used.
    bool listKey(uint16_t key, TShiftState shift, std::string_view text);
    [[nodiscard]] int32_t rowForKey(uint16_t key, int32_t from) const;
    [[nodiscard]] int32_t rowForChar(char32_t c, int32_t from) const;
    void editKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    void editChanged(TObject* sender);

    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
    TComboPopup* popup_ = nullptr;
    TComboListBox* list_ = nullptr;
    TEdit* edit_ = nullptr;
    gfx::Canvas* drawCanvas_ = nullptr;
    // While the list is open: the current item (the list's highlight moves on its own).
    int32_t openIndex_ = -1;
    // The edit box's text is being set by the combo (its change is not the user's).
    bool syncing_ = false;
};

class TComboBox : public TCustomComboBox {
public:
    QV_CLASS_NAMES(TComboBox, "StdCtrls")
    using TCustomComboBox::TCustomComboBox;
};

} // namespace qv::plat::ui

#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/ComboBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat {
class TStringList;
}
namespace qv::plat::ui {
class TPanel;
}

namespace qv {

class TdeadPanel;
class TeditPlus;
class Tbutton;

// The program's drop-down list: the platform's combo box in its owner-drawn fixed-height style,
// with an integer id kept in each item's data slot, the list filled late by onPopulate, and an
// optional free-text mode in which an edit box over the face takes the typing while the list is
// open.
//
// The ids travel in the item's object slot; the list never dereferences it.
class TcomboBox : public plat::ui::TCustomComboBox {
public:
    QV_CLASS_NAMES(TcomboBox, "r_edit")

    // Parented to the owner (a failure to parent is swallowed).
    explicit TcomboBox(plat::ui::TComponent* aowner);
    ~TcomboBox() override;

    std::string ftext;
    // Typed values join the list, and a right release on a row of the open list offers to
    // delete it.
    bool fcumulative = false;
    // The list is sorted by the platform (and cumulative numbers put the other entries in
    // alphabetical order).
    bool fsorted = false;
    // The mixed-values overlay was asked for.
    bool fvarious = false;
    bool fwithCharPick = false;
    // The "Various" overlay (none when not shown).
    plat::ui::TPanel* varPanel = nullptr;
    // The white face over the combo in free-text mode.
    TdeadPanel* deadPanel = nullptr;
    // The drop button over the platform's arrow; its tag is 1 while the click that follows the
    // close-up it caused must be ignored.
    Tbutton* downBut = nullptr;
    // Staging items (text and id in the object slot) copied in when the combo has none.
    std::unique_ptr<plat::TStringList> values;
    bool feditable = false;
    bool fenabled = true;
    // A spare tag for the host.
    int32_t tag2 = -1;
    // The free-text edit box with its character-pick button (null until free-text mode is
    // first switched on).
    TeditPlus* editBox = nullptr;
    // Item font size in points (the items, the dead panel and a new edit box); below 1 the
    // standard interface size.
    int32_t fontsize = 0;

    // The list is about to open; the host may fill it (inside one update of the items).
    plat::TNotifyEvent onPopulate;
    // A typed value was accepted (free-text mode).
    plat::TNotifyEvent onFinishEdit;
    // The typed text changed (free-text mode).
    plat::TNotifyEvent onTextEdit;
    // The user changed the items (a value added or deleted).
    plat::TNotifyEvent onItemsChanged;

    // Appends an item with its id; answers its index.
    int32_t add(const std::string& text, int32_t id);
    [[nodiscard]] int32_t getID(int32_t index) const;
    // The id of the current item, -1 when none is current.
    [[nodiscard]] int32_t getselId() const;
    // Selects the item with the id; an id no item has leaves the selection as it was.
    void setselid(int32_t id);
    // An index at or beyond the count becomes 0 (-1 on an empty list); a negative index clears
    // the selection.
    void setIndex(int32_t index);
    [[nodiscard]] int32_t getIndex() const { return itemIndex(); }
    // In free-text mode the typed text; otherwise the current item's, empty for none.
    [[nodiscard]] std::string gettext() const;
    // Free-text mode: the item with exactly that text becomes current (none when no item has
    // it) and the text is kept. Otherwise an unknown text shows the first item (or nothing on
    // an empty list).
    void settext(const std::string& value);
    void setEditable(bool on);
    void setCumulative(bool on) { fcumulative = on; }
    void setSorted(bool on);
    // The edit box offers its character-pick button (kept for an edit box made later).
    void setCharPick(bool on);
    // White is taken as black; the face, the dead panel and the edit box take the colour.
    void setFontColour(TColor colour);
    // Takes the edit box's text as a value: the edit box goes, the list closes, the value is
    // appended when no item has it and becomes current; answers its index.
    int32_t addText();
    // The overlay of mixed values: on clears the selection and shows "  Various"; off, or
    // choosing an item, removes it.
    void setVarious(bool on);
    // All items joined by "|"; setting a non-empty text makes its parts the items.
    [[nodiscard]] std::string getbartext() const;
    void setbartext(const std::string& value);
    // Accepts the edit box's text as a typed value (free-text mode): in a cumulative list a new
    // value joins the items, numbers first in numeric order.
    void finishEdit();
    // Opens a closed list and closes an open one (the overlay, the drop button, the dead panel).
    void controlClick(plat::TObject* sender);
    void setEnabled(bool on) override;
    // When the edit box has the focus: hides it, gives the focus to the parent and closes the
    // list. Otherwise nothing.
    void AbandonEdit();

protected:
    void drawItem(int32_t index, const TRect& rect, plat::ui::TOwnerDrawState state) override;
    void dropDown() override;
    void closeUp() override;
    void click() override;
    void resize() override;

private:
    void editChange(plat::TObject* sender);
    void editKey(plat::TObject* sender, uint16_t& key, plat::ui::TShiftState shift);
    void hideEdit();
    void layout();
    void showDead();
    // The dead panel writes at `fontsize`.
    void deadFont();
    [[nodiscard]] std::string editText() const;
    [[nodiscard]] bool editFocused() const;
    void listMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    [[nodiscard]] int32_t indexOfExact(const std::string& text) const;
};

} // namespace qv

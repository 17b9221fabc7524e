/*
 * Lays a button and panels over the platform's combo box and keeps three things in step: the
 * current item, ftext and the texts shown by the overlays. Clicks on the overlays reach
 * controlClick(), which opens or closes the list; opening and closing then run through dropDown()
 * and closeUp(). In free-text mode dropDown() shows the edit box, typing flows through
 * editChange() into ftext and the selection, and the value is accepted by Enter through
 * finishEdit() or by the list closing. Where a close must not accept the typing, the edit box has
 * to be hidden before the list is closed, because closeUp() reads a visible edit box.
 */
#include "controls/TcomboBox.h"

#include "controls/TQVbutton.h"
#include "controls/TdeadPanel.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Panel.h"
#include "platform/ui/SystemMetrics.h"

namespace qv {

namespace {

using plat::ui::TOwnerDrawState;

// Scales a design size through os, or just rounds it while os is null, so a combo can be built
// before os exists.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t scrollWidth() {
    return plat::ui::getSystemMetrics(plat::ui::SM_CXVSCROLL);
}
// Packs the number itself into the pointer; getID() undoes it with the reverse casts, and no
// object stands behind it.
plat::TObject* idData(int32_t id) {
    return reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(id));
}

} // namespace

// An owner that is not a TWinControl leaves the combo without a parent; the child controls are
// still made and laid out.
TcomboBox::TcomboBox(plat::ui::TComponent* aowner)
    : plat::ui::TCustomComboBox(aowner), values(std::make_unique<plat::TStringList>()) {
    try {
        if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
            setParent(w);
    } catch (...) {
    }
    font().setName(uiFont());
    font().setSize(os ? os->ArialFontSize(9) : 9);
    setStyle(plat::ui::TComboBoxStyle::csOwnerDrawFixed);
    setItemHeight(gp(16));
    setBounds(left(), top(), width(), gp(16) + 4);
    if (auto* list = listControl())
        list->onMouseUp = {this, &TcomboBox::listMouseUp};
    downBut = new Tbutton(this);
    downBut->setParent(this);
    downBut->option = 6;
    downBut->widthLimit = 0.6;
    downBut->onClick = {this, &TcomboBox::controlClick};
    deadPanel = new TdeadPanel(this);
    deadPanel->setParent(this);
    deadPanel->setVisible(false);
    deadPanel->onClick = {this, &TcomboBox::controlClick};
    layout();
}

// The handler on the list control points back at this object, so it is taken off before the combo
// goes.
TcomboBox::~TcomboBox() {
    if (auto* list = listControl())
        list->onMouseUp = {};
}

// Places the overlays beside the drop button. With a width of 120 and a scroll bar of 17, w is 99:
// the panels span 1 to 100 and the button 99 to 118. Members are tested for null because not every
// overlay exists at each call.
void TcomboBox::layout() {
    const int32_t sb = scrollWidth();
    const int32_t w = width() - sb - 4;
    const int32_t h = height() - 3;
    if (varPanel) {
        varPanel->setBounds(1, 1, w, h);
        varPanel->bringToFront();
    }
    if (deadPanel) {
        deadFont();
        deadPanel->setBounds(1, 1, w, h);
        deadPanel->setVisible(feditable);
    }
    if (downBut)
        downBut->setBounds(width() - sb - 4, 1, sb + 2, h);
    // Staged items are copied only while the combo has none, so a list that is already filled is
    // not doubled by the repeated calls to layout().
    if (count() == 0 && values && !values->empty()) {
        items().beginUpdate();
        for (int i = 0; i < values->count(); ++i)
            items().addObject(values->strings(i), values->objects(i));
        items().endUpdate();
    }
}

std::string TcomboBox::editText() const {
    return editBox ? editBox->getText() : std::string();
}

bool TcomboBox::editFocused() const {
    return editBox && editBox->edit && editBox->edit->focused();
}

void TcomboBox::setCharPick(bool on) {
    fwithCharPick = on;
    if (editBox) {
        editBox->withCharPick = on;
        editBox->layout();
    }
}

// Any fontsize below 1 is handed on as 0, and the panel is repainted only when the size really
// differs.
void TcomboBox::deadFont() {
    const int32_t size = fontsize >= 1 ? fontsize : 0;
    if (deadPanel && deadPanel->fontsize != size) {
        deadPanel->fontsize = size;
        deadPanel->invalidate();
    }
}

// Copies ftext to the dead panel with one leading space as a margin; the comparison includes that
// space, so an unchanged text causes no repaint.
void TcomboBox::showDead() {
    deadFont();
    if (deadPanel && deadPanel->caption() != " " + ftext) {
        deadPanel->setCaption(" " + ftext);
        deadPanel->invalidate();
    }
}

// Swallows the one click that closeUp() marked with tag 1 and clears the mark, so the next click
// on the button works again.
void TcomboBox::controlClick(plat::TObject* sender) {
    if (sender == downBut && downBut->tag == 1) {
        downBut->tag = 0;
        return;
    }
    // In free-text mode the dead panel only opens the list; it does not toggle it as the other
    // senders do.
    if (sender == deadPanel && feditable) {
        setDroppedDown(true);
        return;
    }
    setDroppedDown(!droppedDown());
}

void TcomboBox::setSorted(bool on) {
    fsorted = on;
    plat::ui::TCustomComboBox::setSorted(on);
}

void TcomboBox::setFontColour(TColor colour) {
    if (colour == 0xFFFFFF)
        colour = 0;
    font().setColor(colour);
    if (deadPanel)
        deadPanel->font().setColor(colour);
    if (editBox)
        editBox->getFont().setColor(colour);
    invalidate();
}

// The value is read first, since closing the list can change the texts. Hiding the edit box before
// closing keeps closeUp() out of its accepting branches. A new value gets id 0.
int32_t TcomboBox::addText() {
    const std::string value = editBox ? editText() : ftext;
    hideEdit();
    setDroppedDown(false);
    int32_t i = indexOfExact(value);
    if (i < 0)
        i = add(value, 0);
    setIndex(i);
    return i;
}

void TcomboBox::setVarious(bool on) {
    fvarious = on;
    if (on && !varPanel) {
        // Calls setItemIndex() directly because setIndex() would also empty ftext in free-text
        // mode.
        setItemIndex(-1);
        varPanel = new plat::ui::TPanel(this);
        varPanel->setParent(this);
        varPanel->font().setName(uiFont());
        varPanel->font().setSize(os ? os->fontsize() : 8);
        varPanel->font().setColor(128);
        varPanel->setColor(varColour);
        varPanel->alignment = plat::ui::TAlignment::taLeftJustify;
        varPanel->setBevelOuter(plat::ui::TBevelCut::bvNone);
        varPanel->setCaption("  " + (word("general", "Various")));
        varPanel->onClick = {this, &TcomboBox::controlClick};
    } else if (varPanel) {
        delete varPanel;
        varPanel = nullptr;
    }
    layout();
    invalidate();
}

std::string TcomboBox::getbartext() const {
    std::string out;
    for (int32_t i = 0; i < count(); ++i) {
        if (i > 0)
            out += '|';
        out += items().strings(i);
    }
    return out;
}

// Splits at each bar and keeps empty parts: "a||b" gives the three items "a", "" and "b". An empty
// value returns early and leaves the items as they are.
void TcomboBox::setbartext(const std::string& value) {
    if (value.empty())
        return;
    items().beginUpdate();
    items().clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = value.find('|', from);
        items().add(value.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    items().endUpdate();
}

// Works on a copy of the typed text, because settext(), the host's handler and the closing list
// can all alter the edit box. The value is already in ftext when onFinishEdit is raised; onChange
// comes last, after the list has been extended.
void TcomboBox::finishEdit() {
    if (!editBox)
        return;
    const std::string typed = editText();
    settext(typed);
    onFinishEdit.raise(this);
    hideEdit();
    setDroppedDown(false);
    if (fcumulative && !typed.empty() && indexOfExact(typed) < 0) {
        // Platform sorting would override the order made by numberSort(). Only the inherited
        // setter is called, so fsorted stays true and is still passed to numberSort().
        if (fsorted)
            plat::ui::TCustomComboBox::setSorted(false);
        plat::TStringList list;
        for (int32_t i = 0; i < count(); ++i)
            list.add(items().strings(i));
        list.add(typed);
        if (os)
            os->numberSort(list, fsorted);
        items().beginUpdate();
        items().clear();
        for (int i = 0; i < list.count(); ++i)
            items().add(list.strings(i));
        items().endUpdate();
        // Raised before the typed value is made current, so a handler should not rely on the
        // selection here.
        onItemsChanged.raise(this);
        setIndex(indexOfExact(typed));
    }
    // Closing the list above may have set the tag through closeUp(); clearing it keeps the next
    // press of the button from being ignored.
    if (downBut)
        downBut->tag = 0;
    onChange.raise(this);
}

int32_t TcomboBox::add(const std::string& text, int32_t id) {
    return items().addObject(text, idData(id));
}

// An index outside 0 to count - 1 answers -1, so an item stored with id -1 cannot be told from no
// item.
int32_t TcomboBox::getID(int32_t index) const {
    if (index < 0 || index >= count())
        return -1;
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(items().objects(index)));
}

int32_t TcomboBox::getselId() const {
    return getID(itemIndex());
}

// When several items share the id, the first one is selected.
void TcomboBox::setselid(int32_t id) {
    for (int32_t i = 0; i < count(); ++i)
        if (getID(i) == id) {
            setIndex(i);
            return;
        }
}

// With three items, 5 becomes 0 and -7 becomes -1. Outside free-text mode ftext is left alone, so
// callers that need it must set it themselves, as listMouseUp() does.
void TcomboBox::setIndex(int32_t index) {
    if (index >= count())
        index = count() == 0 ? -1 : 0;
    if (index < -1)
        index = -1;
    setItemIndex(index);
    if (feditable) {
        ftext = index >= 0 ? items().strings(index) : std::string();
        if (editBox)
            editBox->setText(ftext);
    }
    showDead();
    invalidate();
}

// Compares the whole string, case included, and answers the first match among duplicates.
int32_t TcomboBox::indexOfExact(const std::string& text) const {
    for (int32_t i = 0; i < count(); ++i)
        if (items().strings(i) == text)
            return i;
    return -1;
}

std::string TcomboBox::gettext() const {
    if (feditable)
        return ftext;
    const int32_t i = itemIndex();
    return i >= 0 ? items().strings(i) : std::string();
}

void TcomboBox::settext(const std::string& value) {
    ftext = value;
    const int32_t i = indexOfExact(value);
    if (feditable) {
        setDroppedDown(false);
        setItemIndex(i);
        if (editBox && editText() != value)
            editBox->setText(value);
    } else if (i >= 0) {
        setItemIndex(i);
    } else if (count() > 0) {
        ftext = items().strings(0);
        setItemIndex(0);
    } else {
        ftext.clear();
        setItemIndex(-1);
    }
    showDead();
    invalidate();
}

// The edit box is made once and kept when the mode is switched off; layout() then shows or hides
// the dead panel to match.
void TcomboBox::setEditable(bool on) {
    feditable = on;
    if (on && !editBox) {
        editBox = new TeditPlus(this);
        editBox->setParent(this);
        editBox->setVisible(false);
        editBox->withCharPick = fwithCharPick;
        editBox->getFont().setColor(font().color());
        if (fontsize > 0)
            editBox->setSize(fontsize);
        // The edit's own change and Enter drive the combo; the field's finish on leaving is not
        // used, so that abandoning the edit does not accept it.
        editBox->edit->onChange = {this, &TcomboBox::editChange};
        editBox->edit->onKeyDown = {this, &TcomboBox::editKey};
    }
    layout();
    invalidate();
}

void TcomboBox::setEnabled(bool on) {
    fenabled = on;
    plat::ui::TCustomComboBox::setEnabled(on);
    if (editBox)
        editBox->setenabled(on);
    invalidate();
}

// Hiding comes before closing: closeUp() then finds no visible edit box and neither finishes the
// edit nor takes over the current item's text.
void TcomboBox::AbandonEdit() {
    if (!editFocused())
        return;
    hideEdit();
    setDroppedDown(false);
}

// Focus goes to the parent so that it does not stay in a hidden edit box; a failure to move it is
// swallowed.
void TcomboBox::hideEdit() {
    if (!editBox)
        return;
    editBox->setVisible(false);
    try {
        if (parent())
            parent()->setFocus();
    } catch (...) {
    }
}

void TcomboBox::editChange(plat::TObject*) {
    if (!editBox)
        return;
    // The typed text is kept as it is; an item with exactly that text becomes current.
    ftext = editText();
    // With items "10" and "12", typing "1" clears the selection and going on to "12" selects index
    // 1.
    setItemIndex(indexOfExact(ftext));
    showDead();
    invalidate();
    onTextEdit.raise(this);
}

void TcomboBox::editKey(plat::TObject*, uint16_t& key, plat::ui::TShiftState) {
    if (key != plat::ui::VK_RETURN)
        return;
    // Zeroing the key marks Enter as handled before the value is accepted.
    key = 0;
    finishEdit();
}

// A hidden edit box needs no new bounds here, since dropDown() sets them before showing it.
void TcomboBox::resize() {
    plat::ui::TCustomComboBox::resize();
    layout();
    if (editBox && editBox->visible())
        editBox->setBounds(0, 0, width() - scrollWidth() - 4, gp(20));
}

void TcomboBox::drawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    if (onDrawItem) {
        plat::ui::TCustomComboBox::drawItem(index, rect, state);
        return;
    }
    try {
        plat::gfx::Canvas& c = canvas();
        c.font().setName(uiFont());
        c.font().setSize(fontsize >= 1 ? fontsize : (os ? os->fontsize() : 8));
        // A negative index stands for the face with no current item, which shows ftext; an index
        // past the end draws as empty.
        const std::string text =
            index < 0 ? ftext : (index < count() ? items().strings(index) : std::string());
        if (!fenabled) {
            c.font().setColor(0x808080);
            c.brush().setColor(0xDCDCDC);
        } else {
            c.font().setColor((state & plat::ui::odSelected) != 0 ? 0xFFFFFF : 0);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        // The background is filled before the empty-text return, so blank rows are erased too.
        c.fillRect(rect);
        if (text.empty())
            return;
        // A clear brush lets the text be written without painting its own background; the solid
        // style is put back afterwards.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        if (fontman)
            fontman->VCentredText(c, rect.left + gp(4), (rect.top + rect.bottom) / 2, text);
        else
            c.textOut(rect.left + gp(4), rect.top + (rect.height() - c.textHeight(text)) / 2, text);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } catch (...) {
    }
}

void TcomboBox::dropDown() {
    if (onPopulate) {
        items().beginUpdate();
        try {
            onPopulate.raise(this);
        } catch (...) {
            // The update must be ended on the failing path as well, or the items would stay
            // locked; the exception then goes on to the caller.
            items().endUpdate();
            throw;
        }
        items().endUpdate();
    }
    if (feditable && editBox) {
        try {
            editBox->setBounds(0, 0, width() - scrollWidth() - 4, gp(20));
            // Brings the edit box up to date with ftext, which may have changed while it was
            // hidden.
            if (editText() != ftext)
                editBox->setText(ftext);
            editBox->setVisible(true);
            editBox->bringToFront();
            editBox->edit->setFocus();
        } catch (...) {
        }
    } else if (canFocus() && !focused()) {
        // The open list's keys and wheel turns belong to the combo.
        try {
            setFocus();
        } catch (...) {
        }
    }
    plat::ui::TCustomComboBox::dropDown();
}

void TcomboBox::closeUp() {
    // A press on the drop button closed the list: the click that follows must not reopen it.
    if (downBut) {
        // The mark is cleared on every close and set only when the left button is down with the
        // cursor over the drop button.
        downBut->tag = 0;
        if (plat::ui::hasApplication()) {
            plat::ui::Application& app = plat::ui::application();
            if ((app.getKeyState(plat::ui::VK_LBUTTON) & 0x8000) != 0 &&
                downBut->boundsRect().contains(screenToClient(app.cursorPos())))
                downBut->tag = 1;
        }
    }
    // Enter in the edit box closes the open list: it accepts the typed value.
    if (feditable && editBox && editBox->visible() && editFocused() && plat::ui::hasApplication() &&
        (plat::ui::application().getKeyState(plat::ui::VK_RETURN) & 0x8000) != 0) {
        finishEdit();
        plat::ui::TCustomComboBox::closeUp();
        return;
    }
    if (feditable && editBox && editBox->visible()) {
        try {
            // A close caused by a press on the edit box leaves the typing going on.
            bool overEdit = false;
            if (plat::ui::hasApplication()) {
                const TPoint p = screenToClient(plat::ui::application().cursorPos());
                overEdit = editBox->boundsRect().contains(p);
            }
            if (!overEdit) {
                // A current item wins over the typing; with none current, the typed text is kept
                // as the value.
                const int32_t i = itemIndex();
                settext(i >= 0 ? items().strings(i) : editText());
                hideEdit();
            }
        } catch (...) {
        }
    }
    plat::ui::TCustomComboBox::closeUp();
}

void TcomboBox::listMouseUp(plat::TObject*, plat::ui::TMouseButton button, plat::ui::TShiftState,
                            int32_t x, int32_t y) {
    (void)x;
    if (button != plat::ui::TMouseButton::mbRight || !fcumulative || !askYesNo)
        return;
    auto* list = listControl();
    const int32_t h = itemHeight();
    if (!list || h <= 0 || y < 0)
        return;
    // Only a release on an existing row offers a deletion.
    const int32_t row = y / h + list->topIndex();
    if (row < 0 || row >= count())
        return;
    const std::string text = items().strings(row);
    const int32_t qx = clientToScreen({width() - 40, 0}).x;
    const int32_t qy = list->clientToScreen({0, y}).y;
    // Both are kept in locals so that the check after the question can be made without touching
    // members of a combo that may be gone.
    plat::ui::TWinControl* self = this;
    const plat::ui::HWND me = handle();
    if (!askYesNo("delete \"" + text + "\"", qx, qy))
        return;
    // The question ran a loop of its own: the combo may have gone, or its items changed.
    if (!plat::ui::hasApplication() || plat::ui::application().findControl(me) != self)
        return;
    // The row is looked up again by its text, as it may have moved during the question; -1 means
    // it is no longer there.
    const int32_t at = indexOfExact(text) == row ? row : indexOfExact(text);
    if (at < 0)
        return;
    // Read before the removal so the selection can be shifted: deleting row 2 while 4 is current
    // makes 3 current, and deleting the current row asks for 0.
    const int32_t current = itemIndex();
    items().remove(at);
    // The deleted item's place goes to the first item (none on an empty list); the others keep
    // theirs.
    setIndex(current == at ? 0 : (current > at ? current - 1 : current));
    if (!feditable) {
        const int32_t i = itemIndex();
        ftext = i >= 0 ? items().strings(i) : std::string();
    }
    invalidate();
    onItemsChanged.raise(this);
}

// Removes the mixed-values overlay, then brings ftext and the overlays in line with the chosen
// item before the inherited click runs, so what it triggers sees the new text.
void TcomboBox::click() {
    if (varPanel) {
        delete varPanel;
        varPanel = nullptr;
    }
    const int32_t i = itemIndex();
    ftext = i >= 0 ? items().strings(i) : std::string();
    if (feditable && editBox && editText() != ftext)
        editBox->setText(ftext);
    showDead();
    plat::ui::TCustomComboBox::click();
}

} // namespace qv

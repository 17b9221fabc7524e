/*
 * Shows the conditions set on one table column, and edits the pick list that can be built from a
 * column's values. The filter dialog asks its filter for a new condition and gives it to a row
 * control, which writes edits straight into that condition as they are made. Events travel back
 * up: a row reports a change or a clear, and the dialog enables OK or removes the row and its
 * condition. The pick list dialog loads its boxes just before it is shown and passes the result to
 * the pick list manager in SaveIt.
 */
#include "data/TfilterDlg.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/ThitLabel.h"
#include "controls/Tmemo.h"
#include "controls/Tpickdate2.h"
#include "controls/r_sidePanel_p.h"
#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "data/TpickListMan.h"
#include "data/r_gridDraw_p.h"
#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <unordered_set>

namespace qv {

using namespace r_gridDraw;

namespace {

// Types 9, 10 and 11 share one editor: a label showing dValue that opens the date picker when
// clicked.
bool isDate(int32_t type) {
    return type == 9 || type == 10 || type == 11;
}

std::string longDate(double dt) {
    return dateman ? dateman->LongDateStrDT(dt) : std::string();
}

} // namespace

// Drops empty texts and repeats that differ only in ASCII case, keeping the first spelling met,
// then sorts without regard to case. For example "Oak", "", "ash", "OAK" gives "ash", "Oak".
std::vector<std::string> uniqueValues(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& t : texts)
        if (!t.empty() && seen.insert(plat::asciiLower(t)).second)
            out.push_back(t);
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return plat::asciiLower(a) < plat::asciiLower(b);
    });
    return out;
}

// ---- TfilterItem

namespace r_data {

// The condition's type decides which class of editor is made, and doClick casts control back by
// the same type, so the two switches must be changed together. A type with no case gets no editor,
// which is why control is tested before use.
TfilterItem::TfilterItem(plat::ui::TComponent* aowner, TdataFilterItem* condition)
    : TQVcontrol(aowner), fdfi(condition) {
    withBackground = true;
    colour = dlgColour;
    switch (fdfi->ftType) {
    case 1: {
        auto* e = new TeditPlus(this);
        // The value is loaded before the handler is attached, so filling the box cannot reach
        // doClick and count as an edit.
        e->setText(fdfi->strValue);
        e->onChange = {this, &TfilterItem::doClick};
        control = e;
        break;
    }
    case 3:
    case 6: {
        auto* e = new Tedit(this);
        e->setParent(this);
        // Without an os object the static UK conversion is used; doClick reads the text back with
        // the matching choice.
        e->settext(fdfi->ftType == 3 ? std::to_string(fdfi->iValue)
                                     : (os ? os->DoubleToStr(3, fdfi->dValue)
                                           : Tos::DoubleToStrUK(3, fdfi->dValue)));
        e->onChange = {this, &TfilterItem::doClick};
        control = e;
        break;
    }
    case 5: {
        auto* b = new TcheckBox(this);
        b->setchecked(fdfi->bValue);
        b->onClick = {this, &TfilterItem::doClick};
        control = b;
        break;
    }
    default:
        if (isDate(fdfi->ftType)) {
            auto* l = new ThitLabel(this);
            l->setParent(this);
            l->withborder = true;
            l->canvas().pen().setStyle(plat::gfx::TPenStyle::psDot);
            l->canvas().pen().setColor(static_cast<int32_t>(kBlue));
            l->setcap(longDate(fdfi->dValue));
            l->onClick = {this, &TfilterItem::doClick};
            control = l;
        }
        break;
    }
    opBox = new TcomboBox(this);
    opBox->onClick = {this, &TfilterItem::doClick};
    clearBut = new TQVbutton(this);
    clearBut->setCaption(word("data", "Clear filter"));
    clearBut->onClick = {this, &TfilterItem::doClick};
}

TfilterItem::~TfilterItem() {
    delete control;
}

void TfilterItem::resize() {
    TQVcontrol::resize();
    clearBut->setBounds(4, 4, clearBut->width(), 20);
    const int32_t x = 8 + clearBut->width();
    // The operator box fills the rest of the line up to 4 pixels from the right edge. In a row 298
    // wide with a button 80 wide, it starts at 88, is 206 wide and ends at 294.
    opBox->setBounds(x, 4, std::max(width() - 8 - clearBut->width() - 4, 20), 20);
    // The operators are added on the first resize only; later ones would otherwise repeat the
    // entries.
    if (!filled_) {
        filled_ = true;
        const std::pair<const char*, int32_t> ops[] = {
            {"equals", TdataFilterItem::opEquals},
            {"not equal to", TdataFilterItem::opNotEqual},
            {"contains", TdataFilterItem::opContains},
            {"greater than", TdataFilterItem::opGreater},
            {"greater than or equal to", TdataFilterItem::opGreaterOrEqual},
            {"less than", TdataFilterItem::opLess},
            {"less than or equal to", TdataFilterItem::opLessOrEqual},
        };
        // The condition's operator constants serve as item ids, so doClick can store the selected
        // id unchanged. "Contains" is offered for type 1 alone.
        for (const auto& [text, id] : ops)
            if (id != TdataFilterItem::opContains || fdfi->ftType == 1)
                opBox->add(word("data", text), id);
        // Selected after the loop, because the id has to be in the list first.
        opBox->setselid(fdfi->op);
    }
    // Type 5 offers no choice of operator; paint writes a fixed "equals" in that place instead.
    opBox->setVisible(fdfi->ftType != 5);
    if (control)
        control->setBounds(4, 40, std::max(width() - 8, 1), 20);
}

void TfilterItem::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    sidepanel::dottedLine(c, 0, width(), 0, kBlue);
    r_gridDraw::captionFont(c);
    if (fdfi->ftType == 5) {
        // The word ends at the middle of the row and the symbol starts 4 pixels to the right of
        // it.
        const std::string eq = word("data", "equals");
        c.textOut(width() / 2 - c.textWidth(eq), 30 - c.textHeight(eq), eq);
        yesNoSymbol(c, {width() / 2 + 4, 10, width() / 2 + 40, 36}, fdfi->bValue, 12);
        // Sets the caption font again, so the "Value" label does not depend on what yesNoSymbol
        // leaves on the canvas.
        captionFont(c);
    }
    if (control)
        c.textOut(4, 40 - c.textHeight("V") - 1, word("data", "Value"));
}

void TfilterItem::doClick(plat::TObject* sender) {
    // Raised before the new value is stored, and for the clear button too. A handler must not read
    // the condition here expecting the new value; the dialog's doChange just enables OK.
    if (onChange)
        onChange(this);
    if (sender == opBox) {
        fdfi->op = opBox->getselId();
    } else if (sender == clearBut) {
        // The handler removes this row from the dialog and deletes its condition, so nothing after
        // the call may use fdfi.
        if (onClear)
            onClear(this);
        return;
    } else if (sender == control && control) {
        switch (fdfi->ftType) {
        case 1:
            fdfi->strValue = static_cast<TeditPlus*>(control)->getText();
            break;
        case 3:
            fdfi->iValue = Tos::StrToInt(static_cast<Tedit*>(control)->gettext());
            break;
        case 5:
            fdfi->bValue = static_cast<TcheckBox*>(control)->checked();
            // The yes/no symbol is drawn by paint from bValue, so the row has to be redrawn as
            // well as the check box.
            invalidate();
            break;
        case 6:
            fdfi->dValue = os ? os->StrToDouble(static_cast<Tedit*>(control)->gettext())
                              : Tos::StrToDoubleUK(static_cast<Tedit*>(control)->gettext());
            break;
        default:
            if (isDate(fdfi->ftType) && dateman) {
                Tpickdate2 picker;
                picker.setDate(fdfi->dValue);
                // The condition and the caption change only when the picker returns 1; any other
                // result keeps the old date.
                if (picker.execute(*control) == 1) {
                    fdfi->dValue = picker.getDate();
                    static_cast<ThitLabel*>(control)->setcap(dateman->SQLdatestampDT(fdfi->dValue));
                }
            }
            break;
        }
    }
}

} // namespace r_data

// ---- TfilterDlg

TfilterDlg::TfilterDlg(TdataFilter* filter, int32_t column) : ffilter(filter), colIndex(column) {
    withClose = true;
    title = word("data", "Filter data");
    colour = dlgColour;
    // A null filter leaves both data and fcolumn null, and the add button then does nothing.
    data = filter ? filter->getData() : nullptr;
    fcolumn = data ? data->getcol(column) : nullptr;
    setBounds(left(), top(), 300, 78);
    addBut = new TQVbutton(this);
    addBut->setCaption(word("data", "Add filter"));
    addBut->setBounds(4, 32, addBut->width(), 20);
    addBut->onClick = {this, &TfilterDlg::doClick};
}

TfilterDlg::~TfilterDlg() = default;

// Stacks the rows, 64 pixels each, from the lower edge of the add button (32 + 20 = 52) and leaves
// 30 below them. Two rows sit at 52 and 116, y ends at 180 and the dialog becomes 210 high. Call
// it after every change to rows.
void TfilterDlg::updateheight() {
    int32_t y = 52;
    for (r_data::TfilterItem* row : rows) {
        row->setBounds(1, y, width() - 2, 64);
        y += 64;
    }
    setBounds(left(), top(), width(), 30 + y);
}

// Serves both the add button and the onClear event of the rows, told apart by the sender.
void TfilterDlg::doClick(plat::TObject* sender) {
    if (sender == addBut) {
        if (!ffilter)
            return;
        // The filter makes the condition and the row keeps the pointer, so edits reach it without
        // waiting for OK. When no condition is returned, the dialog stays as it was.
        TdataFilterItem* condition = ffilter->add(colIndex);
        if (!condition)
            return;
        auto* row = new r_data::TfilterItem(this, condition);
        row->onClear = {this, &TfilterDlg::doClick};
        row->onChange = {this, &TfilterDlg::doChange};
        rows.push_back(row);
        updateheight();
        okbut->setEnabled(true);
        return;
    }
    // A sender that is not in rows, such as a row already removed, is ignored.
    const auto it = std::find(rows.begin(), rows.end(), sender);
    if (it == rows.end())
        return;
    r_data::TfilterItem* row = *it;
    rows.erase(it);
    if (ffilter)
        ffilter->Delete(row->fdfi);
    // The row is the sender of the event that removes it: it stays hidden until the next row is
    // removed or the dialog, its owner, is freed.
    row->setVisible(false);
    delete spent;
    spent = row;
    updateheight();
    okbut->setEnabled(true);
}

void TfilterDlg::doChange(plat::TObject* /*sender*/) {
    okbut->setEnabled(true);
}

// ---- TpicklistDlg

TpicklistDlg::TpicklistDlg(Tdata* table, int32_t column) : col(column), data(table) {
    withClose = true;
    title = word("data", "Edit pick list");
    colour = dlgColour;
    columns = table ? table->getcolumns() : nullptr;
    setBounds(left(), top(), 300, 300);
    nameedit = new TeditPlus(this);
    asYouGoBox = new TcheckBox(this);
    asYouGoBox->setCaption(word("data", "Automatically add to list as you type"));
    asYouGoBox->onClick = {this, &TpicklistDlg::doClick};
    memo = new Tmemo(this);
    memo->setParent(this);
    memo->setVert(true);
    taken = std::make_unique<plat::TStringList>();
    // Layout and contents wait for this event, so listName, seeded and seedValues can still be set
    // between construction and showing.
    onPreShow = {this, &TpicklistDlg::doPreShow};
}

TpicklistDlg::~TpicklistDlg() = default;

void TpicklistDlg::doPreShow(plat::TObject* /*sender*/) {
    nameedit->setBounds(80, 30, width() - 88, 20);
    asYouGoBox->setBounds(8, 54, width() - 16, 16);
    // The memo ends 4 pixels above the OK button. Without that button, a dialog 300 high gives a
    // bottom of 270 and a memo 184 high.
    const int32_t bottom = okbut ? okbut->top() - 4 : height() - 30;
    memo->setBounds(8, 86, width() - 16, std::max(bottom - 86, 20));
    taken->clear();
    if (pickListMan)
        for (int32_t i = 0; i < pickListMan->getcount(); ++i)
            taken->add(pickListMan->getname(i));
    // The edit box is given a plain pointer to taken, which the dialog owns; the list is refilled
    // at each showing and must stay alive while the box uses it.
    nameedit->prohibited = taken.get();
    if (!listName.empty() && pickListMan) {
        const int32_t i = pickListMan->findOrAdd(listName);
        asYouGoBox->setchecked(pickListMan->getAuto(i));
        // The list's own name is among the taken ones, so it is permitted separately; otherwise an
        // existing list could not keep its name.
        nameedit->permitted = listName;
        nameedit->setText(listName);
        memo->lines().clear();
        const TpickItems* items = pickListMan->getitem(i);
        for (int k = 0; items && k < items->count(); ++k)
            memo->lines().add(items->strings(k));
    } else {
        createFromValues();
    }
}

// Starts a new list from the seed values, adding the column's raw text from every record unless
// seeded is set. With seeded set and no seed values the memo stays empty.
void TpicklistDlg::createFromValues() {
    std::vector<std::string> texts = seedValues;
    if (!seeded && data)
        for (int32_t r = 0; r < data->records(); ++r)
            texts.push_back(data->getRawItem(col, r));
    memo->lines().clear();
    for (const std::string& v : uniqueValues(texts))
        memo->lines().add(v);
    // The proposed name is made unique against taken, so doPreShow has to fill that list first.
    nameedit->setText(Tos::UniqueName(*taken, "New"));
}

// Stores nothing when there is no manager, the memo has no lines or the name is empty. Blank lines
// are left out of the stored items.
void TpicklistDlg::SaveIt() {
    if (!pickListMan || memo->lines().count() == 0)
        return;
    std::vector<std::string> items;
    for (int i = 0; i < memo->lines().count(); ++i)
        if (std::string line = memo->lines().strings(i); !line.empty())
            items.push_back(std::move(line));
    const std::string list = nameedit->getText();
    if (list.empty())
        return;
    pickListMan->addItems(list, items);
    // The index is looked up after addItems, since a new list has none before; a negative result
    // skips the automatic setting.
    const int32_t i = pickListMan->find(list);
    if (i >= 0)
        pickListMan->setAuto(i, asYouGoBox->checked());
}

// Nothing to do at the click: SaveIt reads the state of the check box itself.
void TpicklistDlg::doClick(plat::TObject* /*sender*/) {}

void TpicklistDlg::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    r_gridDraw::captionFont(c);
    c.textOut(8, 33, word("data", "List name"));
    c.textOut(8, 72, word("data", "List values"));
}

} // namespace qv

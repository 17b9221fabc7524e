/*
 * Lets the user manage the pick lists: one control offers commands in a side menu, the other edits
 * the title and values of the chosen list. They work together through the manager's current and
 * currentItem: a command sets these and calls loadcurrent, which fills the page or hides it when
 * no list is current. Edits on the page go to the manager at once, with changed set for its later
 * save. The list box mirrors the manager's list row by row, so an edit must alter both or reload
 * the page.
 */
#include "data/TpickListPanel.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "data/TpickListMan.h"
#include "data/r_data_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Clipboard.h"

#include <algorithm>
#include <exception>

namespace qv {

namespace {

using r_data_detail::gp;

constexpr int32_t kTextFile = 20;
const char* const kGroup = "picklist";

// Makes the manager on first use, which also reads the lists from their file. It is stored in the
// global and is not freed here.
TpickListMan& man() {
    if (!pickListMan)
        pickListMan = new TpickListMan();
    return *pickListMan;
}

// The lines of a text: CR LF, LF or CR end a line; a final line break adds no empty line.
std::vector<std::string> textLines(const std::string& text) {
    plat::TStringList list;
    list.setText(text);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

// A list name that a "pickLists.txt" section can hold: "]" and line breaks would end the section
// header early, so they become blanks.
std::string storableName(std::string name) {
    for (char& ch : name)
        if (ch == ']' || ch == '\r' || ch == '\n')
            ch = ' ';
    return name;
}

} // namespace

// ==== TpickListPanel ====

TpickListPanel::TpickListPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    (void)man();
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->onClick = {this, &TpickListPanel::doClick};
    (void)sidemenu->add(word("utility", "Create new pick list"), cmdCreate);
    Tsidemenuitem* edit = sidemenu->add(word("utility", "Edit a pick list"), cmdEdit);
    edit->onPopulate = {this, &TpickListPanel::doPopulate};
    // Deleting and exporting need a current list, so both stay disabled until enableListCommands
    // turns them on.
    sidemenu->add(word("utility", "Delete this pick list"), cmdDelete)->setEnabled(false);
    sidemenu->add(word("utility", "Export this pick list to a text file"), cmdExport)
        ->setEnabled(false);
    (void)sidemenu->add(word("utility", "Import a pick list from a text file"), cmdImport);
    doPopulate(edit);
    setHeight(sidemenu->naturalHeight());
    onResize = {this, &TpickListPanel::doResize};
}

TpickListPanel::~TpickListPanel() {
    // The handlers are cleared first, so that nothing the controls raise while being freed calls
    // into a half-destroyed panel.
    markDestroying();
    onResize = {};
    if (sidemenu)
        sidemenu->onClick = {};
}

void TpickListPanel::doPopulate(plat::TObject* sender) {
    auto* entry = dynamic_cast<Tsidemenuitem*>(sender);
    if (!entry)
        return;
    entry->menu->clear();
    if (entry->id != cmdEdit)
        return;
    TpickListMan& m = man();
    entry->setEnabled(m.getcount() > 0);
    // The id carries the list's index: of three lists the last gets firstList + 2, from which
    // command takes firstList off again to get 2. The indices hold as long as the sort order does,
    // so the submenu is cleared and built anew each time.
    for (int32_t i = 0; i < m.getcount(); ++i)
        (void)entry->menu->add(m.getname(i), firstList + i);
}

void TpickListPanel::enableListCommands(bool on) {
    sidemenu->enable(cmdDelete, on);
    sidemenu->enable(cmdExport, on);
}

// Writes the name in brackets and then one value a line, the form parseGroups reads back. Gives
// false without a current list, a file name or os, or when WriteTextFile does.
bool TpickListPanel::exportTo(const std::string& file) {
    TpickListMan& m = man();
    if (m.current < 0 || m.current >= m.getcount() || file.empty())
        return false;
    const plat::TStringList& items = *m.getitem(m.current);
    std::string text = "[" + m.getname(m.current) + "]\r\n";
    for (int i = 0; i < items.count(); ++i)
        text += items[i] + "\r\n";
    return os && os->WriteTextFile(file, text);
}

// Splits a text into named groups, each running from its "[" line to the next one. The lines a,
// [Colours], red give the group "unnamed" with a and the group "Colours" with red. Blank lines
// count as values.
std::vector<std::pair<std::string, std::vector<std::string>>>
TpickListPanel::parseGroups(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    groups.emplace_back(word("general", "unnamed"), std::vector<std::string>{});
    for (const std::string& line : textLines(text)) {
        if (!line.empty() && line.front() == '[') {
            // The line without its first and last characters.
            groups.emplace_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string(),
                                std::vector<std::string>{});
        } else {
            groups.back().second.push_back(line);
        }
    }
    return groups;
}

int32_t TpickListPanel::importFrom(const std::string& file) {
    if (!os || file.empty())
        return 0;
    TpickListMan& m = man();
    std::string first;
    int32_t stored = 0;
    for (auto& [groupName, items] : parseGroups(os->ReadTextFile(file))) {
        if (items.empty())
            continue;
        // Gathered again for each group, since the list stored for the group before must count
        // when the next name is made unique.
        plat::TStringList names;
        for (int32_t i = 0; i < m.getcount(); ++i)
            names.add(m.getname(i));
        const std::string unique = Tos::UniqueName(names, storableName(groupName));
        m.addItems(unique, items);
        // The name is kept instead of the index, because each further list sorts the manager's
        // lists and may shift it.
        if (stored++ == 0)
            first = unique;
    }
    // The first imported list becomes the current one; when nothing was stored current is -1,
    // which hides the page and disables the list commands.
    m.current = stored > 0 ? m.find(first) : -1;
    m.currentItem = -1;
    if (picklistPage)
        picklistPage->loadcurrent();
    enableListCommands(m.current >= 0);
    return stored;
}

bool TpickListPanel::command(int32_t topId, int32_t subId, const std::string& file) {
    TpickListMan& m = man();
    // Creating and choosing a list leave the switch and share the lines below that load the page;
    // the other commands finish in their own case.
    switch (topId) {
    case cmdCreate:
        m.current = m.NewList();
        m.currentItem = -1;
        break;
    case cmdEdit:
        if (subId < firstList || subId - firstList >= m.getcount())
            return false;
        m.current = subId - firstList;
        m.currentItem = -1;
        break;
    case cmdDelete:
        if (m.current < 0 || m.current >= m.getcount())
            return false;
        m.Delete(m.current);
        if (picklistPage)
            picklistPage->loadcurrent();
        enableListCommands(false);
        return true;
    case cmdExport:
        return exportTo(file);
    case cmdImport:
        return importFrom(file) > 0;
    default:
        return false;
    }
    if (picklistPage)
        picklistPage->loadcurrent();
    enableListCommands(true);
    return true;
}

void TpickListPanel::doClick(plat::TObject*) {
    try {
        const int32_t top = sidemenu->ftopid;
        std::string file;
        if (top == cmdExport || top == cmdImport) {
            Tpick picker;
            const bool ok = top == cmdExport
                                ? picker.Save(sidemenu->fx, sidemenu->fy, kTextFile, kGroup)
                                : picker.Open(sidemenu->fx, sidemenu->fy, kTextFile, kGroup);
            if (ok)
                file = picker.getFname();
        }
        // No file means the dialog was cancelled or gave no name: the command is dropped and just
        // the menu selection is cleared.
        if (file.empty() && (top == cmdExport || top == cmdImport)) {
            sidemenu->setsel(nullptr);
            return;
        }
        (void)command(top, sidemenu->fid, file);
    } catch (const std::exception& e) {
        log(std::string("pick list command failed: ") + e.what());
    }
    sidemenu->setsel(nullptr);
}

void TpickListPanel::doResize(plat::TObject*) {
    sidemenu->setBounds(0, 0, width(), sidemenu->naturalHeight());
    if (sideItem)
        sidemenu->sidebar = sideItem->sidebar;
}

void TpickListPanel::paint() {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, width(), height()});
}

// ==== TpicklistPage ====

TpicklistPage::TpicklistPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->withNullFill = false;
    listBox->onClick = {this, &TpicklistPage::doClick};
    listEdit = new TeditPlus(this);
    listEdit->setParent(this);
    listEdit->onChange = {this, &TpicklistPage::doClick};
    itemEdit = new TeditPlus(this);
    itemEdit->setParent(this);
    itemEdit->onChange = {this, &TpicklistPage::doClick};
    itemEdit->setenabled(false);
    auto button = [this](Tbutton*& b, const std::string& caption) {
        b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TpicklistPage::doClick};
    };
    button(addbut, word("utility", "Add item"));
    button(delBut, word("utility", "Delete item"));
    button(upBut, "");
    upBut->option = 5;
    upBut->setHint(word("styles", "Move item up"));
    button(downBut, "");
    downBut->option = 6;
    downBut->setHint(word("styles", "Move item down"));
    button(pasteBut, word("utility", "Paste"));
    button(sortBut, word("utility", "Sort list"));
    onResize = {this, &TpicklistPage::doResize};
    loadcurrent();
}

TpicklistPage::~TpicklistPage() {
    markDestroying();
    onResize = {};
    for (Tbutton* b : {addbut, delBut, upBut, downBut, pasteBut, sortBut})
        b->onClick = {};
    listBox->onClick = {};
    listEdit->onChange = {};
    itemEdit->onChange = {};
}

// self is the index of the list being renamed, or -1 for none. Finding that list itself is
// allowed, so "colours" can become "Colours" although look-ups ignore letter case, while the name
// of another list is refused.
bool TpicklistPage::titleAllowed(const std::string& title, int32_t self) {
    if (title.empty() || title.find_first_of("]\r\n") != std::string::npos)
        return false;
    const int32_t at = man().find(title);
    return at < 0 || at == self;
}

void TpicklistPage::doResize(plat::TObject*) {
    const int32_t L = gp(350);
    listEdit->setBounds(gp(4), gp(16), L - gp(4), gp(20));
    itemEdit->setBounds(gp(4), gp(56), L - gp(4), gp(20));
    listBox->setBounds(0, gp(80), L, std::max(height() - gp(80), 1));
    const int32_t x = L + gp(4);
    const int32_t w = canvas().textWidth(delBut->caption()) + gp(16);
    int32_t y = itemEdit->top();
    addbut->setBounds(x, y, w, gp(20));
    y += gp(24);
    delBut->setBounds(x, y, w, gp(20));
    y += gp(24);
    // Down and up share one row. With w = 100 and gp(2) = 2 each is 48 wide, down starting at 0
    // and up at 52, which leaves a gap of 4.
    const int32_t half = w / 2 - gp(2);
    downBut->setBounds(x, y, half, gp(20));
    upBut->setBounds(x + w - half, y, half, gp(20));
    y += gp(24);
    sortBut->setBounds(x, y, w, gp(20));
    y += gp(24);
    pasteBut->setBounds(x, y, w, gp(20));
}

std::string TpicklistPage::listName() const {
    return listEdit->getText();
}

void TpicklistPage::loadcurrent() {
    TpickListMan& m = man();
    const bool has = m.current >= 0 && m.current < m.getcount();
    setVisible(has);
    if (!has)
        return;
    // While this is set doClick returns at once, so filling the controls does not rename the list
    // or overwrite a value.
    loading = true;
    listEdit->setText(m.getname(m.current));
    listEdit->setstatus(0);
    const plat::TStringList& items = *m.getitem(m.current);
    listBox->items().clear();
    // Row i shows item i; the page relies on this when it uses a row number as currentItem.
    for (int i = 0; i < items.count(); ++i)
        listBox->add(items[i], i);
    listBox->setItemIndex(items.count() > 0 ? 0 : -1);
    itemEdit->setenabled(true);
    loading = false;
    listClicked();
    invalidate();
}

void TpicklistPage::doClick(plat::TObject* sender) {
    if (loading)
        return;
    try {
        if (sender == listEdit)
            titleChanged();
        else if (sender == itemEdit)
            itemChanged();
        else if (sender == listBox)
            listClicked();
        else if (sender == addbut) {
            addText(word("general", "new"));
            // The keyboard goes to the text box inside, where typing replaces the new text.
            if (itemEdit->edit) {
                if (itemEdit->edit->canFocus())
                    itemEdit->edit->setFocus();
                itemEdit->edit->selectAll();
            }
        } else if (sender == delBut)
            deleteItem();
        else if (sender == pasteBut)
            paste();
        else if (sender == sortBut)
            sortList();
        else if (sender == upBut)
            move(-1);
        else if (sender == downBut)
            move(1);
    } catch (const std::exception& e) {
        log(std::string("pick list page failed: ") + e.what());
    }
}

void TpicklistPage::titleChanged() {
    TpickListMan& m = man();
    const std::string text = listEdit->getText();
    const bool has = m.current >= 0 && m.current < m.getcount();
    if (text.empty() || (has && m.getname(m.current) == text)) {
        listEdit->setstatus(0);
        return;
    }
    // Two lists of one name would make look-ups find the wrong one, and a name holding "]" or
    // a line break cannot be stored: such a title is shown as refused and changes nothing.
    if (!titleAllowed(text, has ? m.current : -1)) {
        listEdit->setstatus(-1);
        return;
    }
    listEdit->setstatus(0);
    if (!has) {
        m.current = m.findOrAdd(text);
        m.currentItem = -1;
        itemEdit->setenabled(true);
    }
    m.setname(m.current, text);
    // Renaming sorts the lists, so current is looked up again: with A, B, C, renaming A to D gives
    // B, C, D and current goes from 0 to 2. The selected item stays valid, as it belongs to the
    // same list.
    m.current = m.find(text);
    if (panel)
        panel->enableListCommands(true);
}

void TpicklistPage::addText(const std::string& text) {
    TpickListMan& m = man();
    const std::string title = listName();
    if (title.empty())
        return;
    // addItem skips a value the list holds, so comparing counts shows whether a row is needed.
    // Adding "new" to red, new leaves the count at 2: no row is added and row 1 is selected.
    const int32_t before = m.find(title) >= 0 ? m.getitem(m.find(title))->count() : 0;
    m.addItem(title, text);
    m.current = m.find(title);
    TpickItems& items = *m.getitem(m.current);
    if (items.count() > before)
        listBox->add(text, items.count() - 1);
    // A value the list held already is selected where it stands.
    const int at = items.count() > before ? items.count() - 1 : items.indexOf(text);
    m.currentItem = at;
    listBox->setItemIndex(at);
    loading = true;
    itemEdit->setText(at >= 0 ? items[at] : std::string());
    loading = false;
    updateButtons();
}

void TpicklistPage::itemChanged() {
    TpickListMan& m = man();
    const std::string text = itemEdit->getText();
    // Typing with no item selected starts one: the first letter, say r, is added by addText, which
    // selects it, and the next change, re, overwrites that same item.
    if (m.currentItem < 0 || m.current < 0 || m.current >= m.getcount()) {
        if (!text.empty())
            addText(text);
        return;
    }
    TpickItems& items = *m.getitem(m.current);
    if (m.currentItem >= items.count())
        return;
    // The value is replaced in the manager and in the box, row for row. An item emptied here stays
    // as an empty value until save drops it.
    items.setString(m.currentItem, text);
    listBox->items().setString(m.currentItem, text);
    m.changed = true;
}

void TpicklistPage::listClicked() {
    TpickListMan& m = man();
    m.currentItem = listBox->itemIndex();
    loading = true;
    itemEdit->setText(m.currentItem >= 0 && m.currentItem < listBox->count()
                          ? listBox->items()[m.currentItem]
                          : std::string());
    loading = false;
    updateButtons();
}

void TpicklistPage::deleteItem() {
    TpickListMan& m = man();
    const int32_t at = listBox->itemIndex();
    if (at < 0 || at >= listBox->count())
        return;
    m.deleteItem(listName(), listBox->items()[at]);
    listBox->items().remove(at);
    // The row that moves up is selected, or the new last one: deleting row 2 of three gives min(2,
    // 1) = 1, and deleting the sole row gives -1, which empties the value box.
    const int32_t next = std::min(at, listBox->count() - 1);
    listBox->setItemIndex(next);
    m.currentItem = next;
    loading = true;
    itemEdit->setText(next >= 0 ? listBox->items()[next] : std::string());
    loading = false;
    updateButtons();
}

void TpicklistPage::paste() {
    TpickListMan& m = man();
    if (m.current < 0 || m.current >= m.getcount())
        return;
    const std::vector<std::string> lines = textLines(plat::ui::clipboard().asText());
    // The lines go in before the selected item, or at the end when currentItem is -1; values the
    // list holds are skipped.
    m.insertItems(m.getname(m.current), lines, m.currentItem);
    m.changed = true;
    loadcurrent();
}

void TpicklistPage::sortList() {
    TpickListMan& m = man();
    if (m.current < 0 || m.current >= m.getcount())
        return;
    // Sorting moves values to other rows, so the box is reloaded instead of patched, and the
    // selection returns to the first row.
    m.getitem(m.current)->sort();
    m.changed = true;
    loadcurrent();
}

void TpicklistPage::move(int32_t by) {
    TpickListMan& m = man();
    const int32_t at = listBox->itemIndex();
    const int32_t to = at + by;
    // Covers both ends: row 0 moved by -1 gives to = -1, and the last row moved by 1 gives the row
    // count; both change nothing.
    if (m.current < 0 || m.current >= m.getcount() || at < 0 || to < 0 || to >= listBox->count())
        return;
    TpickItems& items = *m.getitem(m.current);
    if (to >= items.count())
        return;
    items.exchange(at, to);
    // A copy, because the next line overwrites this row before its text is needed for the other
    // one.
    const std::string a = listBox->items()[at];
    listBox->items().setString(at, listBox->items()[to]);
    listBox->items().setString(to, a);
    m.changed = true;
    listBox->setItemIndex(to);
    m.currentItem = to;
    updateButtons();
}

void TpicklistPage::updateButtons() {
    // Reads the global directly instead of through man, so that updating the buttons never makes a
    // manager.
    const int32_t at = pickListMan ? pickListMan->currentItem : -1;
    delBut->setEnabled(at >= 0);
    upBut->setEnabled(at > 0);
    downBut->setEnabled(at >= 0 && at < listBox->count() - 1);
    pasteBut->setEnabled(!plat::ui::clipboard().asText().empty());
    invalidate();
}

void TpicklistPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    const int32_t right = pasteBut->left() + pasteBut->width() + gp(8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({listBox->width(), 0, width(), height()});
    c.brush().setColor(0xFFFFFF);
    c.pen().setColor(0xFFFFFF);
    // The paste button ends at 4 * 24 + 20 = 116 below the top of the value box, in gp units, so
    // 120 leaves a margin of 4.
    c.rectangle(0, -1, right, itemEdit->top() + gp(120));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const int32_t th = c.textHeight("Xg");
    c.textOut(gp(4), listEdit->top() - th - 1, word("utility", "Pick list title"));
    c.textOut(gp(4), itemEdit->top() - th - 1, word("utility", "Item value"));
}

} // namespace qv

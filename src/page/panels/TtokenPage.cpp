/*
 * Lets the user edit text tokens, kept as "name=value" lines: the project's own or the custom
 * system ones, depending on withprojectTokens. The page lists them among rows it will not let the
 * user change, and the panel's menu exports and imports them. An edit runs through setkey or
 * setvalue into the list box row and the token manager's list under the same row number, so the
 * editable tokens must come first in getAll() and getSys(), in the order of their own list. Adding
 * and deleting raise onchange, which the panel uses to refresh its menu.
 */
#include "page/panels/TtokenPage.h"

#include "controls/TQVbutton.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "page/TtokenMan.h"
#include "platform/base/CodePage.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/Colors.h"

#include <algorithm>

namespace qv {

namespace {

// Packs red into the lowest byte and blue into the third, so rgb(172, 200, 234) is 0xEAC8AC, not
// 0xACC8EA.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kGreen = rgb(0, 255, 0);

// Without the os object the value is rounded and not scaled.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

} // namespace

// ---- the page

TtokenPage::TtokenPage(plat::ui::TComponent* aowner, bool projectMode, TtokenMan& tokens)
    : TQVcontrol(aowner), withprojectTokens(projectMode), tokenman(tokens) {
    // The rows are drawn by doDrawItem, since their two cells and colours depend on the kind of
    // token.
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox->onDrawItem = {this, &TtokenPage::doDrawItem};
    listBox->onClick = {this, &TtokenPage::doClick};
    addBut = new Tbutton(this);
    addBut->setParent(this);
    addBut->setCaption(word("utility", "Add token"));
    addBut->onClick = {this, &TtokenPage::doClick};
    delBut = new Tbutton(this);
    delBut->setParent(this);
    delBut->setCaption(word("utility", "Delete token"));
    delBut->onClick = {this, &TtokenPage::doClick};
    // The delete button and both edit boxes start disabled; select() enables them once an editable
    // row is chosen.
    delBut->setEnabled(false);
    keyedit = new TeditPlus(this);
    keyedit->setParent(this);
    keyedit->setenabled(false);
    keyedit->onChange = {this, &TtokenPage::doClick};
    valueedit = new TeditPlus(this);
    valueedit->setParent(this);
    valueedit->setenabled(false);
    valueedit->onChange = {this, &TtokenPage::doClick};
}

TtokenPage::~TtokenPage() = default;

// The list behind the editable rows in the current mode. The method is const, yet callers change
// the list through it, as it belongs to the token manager and not to the page.
plat::TStringList& TtokenPage::modeList() const {
    return withprojectTokens ? tokenman.projectList() : tokenman.list;
}

void TtokenPage::resize() {
    TQVcontrol::resize();
    doResize();
}

// Rebuilds the rows from the token manager. The id stored with each row tells what kind of token
// it is, which editable and doDrawItem go by. The closing select() brings the edit boxes and the
// delete button into line with the new rows.
void TtokenPage::refill() {
    listBox->items().clear();
    const plat::TStringList& all = withprojectTokens ? tokenman.getAll() : tokenman.getSys();
    for (int i = 0; i < all.count(); ++i)
        listBox->add(all[i], Tos::ListID(all, i));
    select();
}

// The edit boxes sit directly above the list, the name box over its left part. With gp leaving
// numbers as they are, the name box is 148 wide, and the value box starts at 152 and takes the
// remaining 248 of the list's 400. An empty list is filled here, which covers the first showing.
void TtokenPage::doResize() {
    const int32_t top = gp(60);
    listBox->setBounds(0, top, gp(400), std::max(0, height() - top));
    if (listBox->count() == 0)
        refill();
    keyedit->setBounds(0, top - gp(24), gp(148), gp(20));
    valueedit->setBounds(gp(152), top - gp(24), listBox->width() - gp(152), gp(20));
    const int32_t w = delBut->width();
    addBut->setBounds(listBox->width() + gp(4), top - gp(24), w, gp(20));
    delBut->setBounds(listBox->width() + gp(4), top, w, gp(20));
}

// Project mode lets the user change project tokens and shows custom ones for information; system
// mode lets the user change the custom ones. Callers check for a negative row first.
bool TtokenPage::editable(int32_t row) const {
    const int32_t id = listBox->getID(row);
    return withprojectTokens ? id == TtokenMan::idProject : id == TtokenMan::idCustom;
}

// Brings the edit boxes and the delete button into line with the selected row. A row that cannot
// be edited is deselected, so from here on a selected row is one whose number is also valid in
// modeList(). fkey and fvalue keep the last accepted name and value, which doClick puts back after
// a rejected entry.
void TtokenPage::select() {
    const int32_t row = listBox->itemIndex();
    if (row < 0 || !editable(row)) {
        if (row >= 0)
            listBox->setItemIndex(-1);
        fkey.clear();
        fvalue.clear();
        delBut->setEnabled(false);
        keyedit->setenabled(false);
        valueedit->setenabled(false);
    } else {
        const std::string line = listBox->items()[row];
        fkey = TtokenMan::nameOf(line);
        fvalue = TtokenMan::valueOf(line);
        delBut->setEnabled(true);
        keyedit->setenabled(true);
        valueedit->setenabled(true);
    }
    // Both strings are already set here, so a change event raised while the boxes are filled would
    // write the same line again.
    keyedit->setText(fkey);
    valueedit->setText(fvalue);
    invalidate();
}

void TtokenPage::doClick(plat::TObject* sender) {
    if (sender == listBox) {
        select();
    } else if (sender == addBut) {
        plat::TStringList& l = modeList();
        // The new line goes to the same index in both lists. With two project tokens it becomes
        // number 2 in the project list and row 2 in the list box, and the rows of other kinds move
        // down by one.
        const int at = l.add("new=");
        // The id goes in as the item's object: a plain number cast to a pointer, which must not be
        // dereferenced. Without it editable() would refuse the new row and the select() below
        // would deselect it.
        listBox->items().insert(
            at, "new=",
            reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(
                withprojectTokens ? TtokenMan::idProject : TtokenMan::idCustom)));
        listBox->setItemIndex(at);
        if (!withprojectTokens)
            tokenman.changed = true;
        select();
        if (onchange)
            onchange(this);
    } else if (sender == delBut) {
        const int32_t row = listBox->itemIndex();
        // The row number is used directly as an index into modeList(), so a row of another kind
        // has to be refused before anything is removed.
        if (row < 0 || !editable(row))
            return;
        modeList().remove(row);
        listBox->items().remove(row);
        listBox->setItemIndex(-1);
        select();
        tokenman.changed = true;
        if (onchange)
            onchange(this);
    } else if (sender == keyedit) {
        // A refused name is replaced in the edit box by the last accepted one; the value box works
        // the same way.
        if (!setkey(keyedit->getText()))
            keyedit->setText(fkey);
    } else if (sender == valueedit) {
        if (!setvalue(valueedit->getText()))
            valueedit->setText(fvalue);
    }
}

// Takes the new name and lets setvalue write the whole line again with the current value. Answers
// false when no row is selected or the name is not valid.
bool TtokenPage::setkey(const std::string& text) {
    if (listBox->itemIndex() < 0 || !TtokenMan::validName(text))
        return false;
    fkey = text;
    return setvalue(fvalue);
}

// Writes "name=value" to the list box row and to the list behind it, so that the two stay equal:
// with fkey "site" and the text "North" both get "site=North". It does not raise onchange, as an
// edit cannot make a list empty or non-empty, which is what the panel's menu depends on.
bool TtokenPage::setvalue(const std::string& text) {
    const int32_t row = listBox->itemIndex();
    if (row < 0 || !editable(row) || !TtokenMan::validValue(text))
        return false;
    fvalue = text;
    const std::string line = fkey + "=" + fvalue;
    listBox->items().setString(row, line);
    // editable(row) has already matched the id to the mode, so this picks the same list as
    // modeList().
    if (listBox->getID(row) == TtokenMan::idCustom) {
        tokenman.list.setString(row, line);
        tokenman.changed = true;
    } else {
        tokenman.projectList().setString(row, line);
    }
    return true;
}

// Draws one row as two cells, the name right-aligned against the split and the value starting at
// it. The order of the colour tests matters: rows that cannot be edited here are settled first in
// grey text, then the selected row, then the remaining editable ones, blue for project tokens and
// green for custom ones.
void TtokenPage::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    plat::gfx::Canvas& c = listBox->canvas();
    const int32_t id = listBox->getID(index);
    const bool selected = (state & plat::ui::odSelected) != 0 && editable(index);
    TColor text = 0, nameCell = 0xFFFFFF, valueCell = 0xFFFFFF;
    const TColor grey = rgb(128, 128, 128);
    if (id == TtokenMan::idBuiltIn) {
        text = grey;
        nameCell = rgb(192, 192, 192);
        valueCell = rgb(220, 220, 220);
    } else if (id == TtokenMan::idCustom && withprojectTokens) {
        text = grey;
        nameCell = r_colour::FadeColour(rgb(192, 192, 192), kGreen, 20);
        valueCell = r_colour::FadeColour(rgb(220, 220, 220), kGreen, 20);
    } else if (selected) {
        nameCell = valueCell = plat::ui::colorToRGB(plat::ui::clHighlight);
    } else if (id == TtokenMan::idProject) {
        nameCell = rgb(172, 200, 234);
    } else {
        nameCell = r_colour::FadeColour(0xFFFFFF, kGreen, 20);
        valueCell = r_colour::FadeColour(0xFFFFFF, kGreen, 5);
    }
    // With a row starting at 0 and gp leaving numbers as they are, the split is at 150, and a name
    // 40 wide is drawn from 110.
    const int32_t split = rect.left + gp(150);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(nameCell);
    c.fillRect({rect.left, rect.top, split, rect.bottom});
    c.brush().setColor(valueCell);
    c.fillRect({split, rect.top, rect.right, rect.bottom});
    // A clear brush keeps the text from painting its own background over the cell colours.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(text);
    const std::string line = listBox->items()[index];
    const std::string shownName = TtokenMan::nameOf(line) + " =";
    std::string value = TtokenMan::valueOf(line);
    // What a token gives now, for the rows the user cannot edit here.
    if (withprojectTokens && id != TtokenMan::idProject)
        value = tokenman.getToken(TtokenMan::nameOf(line));
    const int32_t ty = rect.top + (rect.height() - c.textHeight("Ay")) / 2;
    c.textOut(split - c.textWidth(shownName), ty, shownName);
    c.textOut(split, ty, " " + value);
}

// Takes its positions from the child controls, so it follows the layout made by doResize. The
// white band reaches from the top down to the list and just past the delete button.
void TtokenPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.brush().setColor(0xFFFFFF);
    c.fillRect({0, 0, delBut->left() + delBut->width() + 4, listBox->top()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(keyedit->left(), keyedit->top() - c.textHeight("Ay"), word("utility", " token"));
    c.textOut(valueedit->left(), valueedit->top() - c.textHeight("Ay"), word("utility", " value"));
    c.textOut(0, 0, word("print", withprojectTokens ? "project tokens" : "system tokens"));
}

// ---- the panel

TtokenPanel::TtokenPanel(plat::ui::TComponent* aowner, bool projectMode, TtokenMan& tokens)
    : TQVcontrol(aowner), withprojectTokens(projectMode), tokenman(tokens) {
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->add(word("utility", "export system tokens"), idExport);
    sidemenu->add(word("utility", "import system tokens"), idImport);
    if (withprojectTokens)
        sidemenu->add(word("print", "import custom system tokens"), idImportSystem);
    sidemenu->onClick = {this, &TtokenPanel::doClick};
    // The side menu has to exist by now, because doResize uses it unchecked.
    setBounds(0, 0, 200, sidemenu->naturalHeight());
}

TtokenPanel::~TtokenPanel() = default;

void TtokenPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

// Also connects the token page, which is not yet known in the constructor: the page's onchange
// reaches the panel after the first resize that follows setting tokenpage. In project mode the
// first two menu entries, created with the system captions, get their project wording here.
void TtokenPanel::doResize() {
    sidemenu->setBounds(0, 0, width(), sidemenu->naturalHeight());
    if (tokenpage)
        tokenpage->onchange = {this, &TtokenPanel::doClick};
    if (withprojectTokens) {
        if (Tsidemenuitem* e = sidemenu->find(idExport))
            e->setCaption(word("print", "export project tokens"));
        if (Tsidemenuitem* e = sidemenu->find(idImport))
            e->setCaption(word("print", "import project tokens"));
    }
    reenter();
}

// In project mode an entry is enabled when its source list has something in it: the project's
// tokens for export, the custom system tokens for the system import. In system mode the entries
// are left as they are. Call it after any change that may empty or fill one of these lists.
void TtokenPanel::reenter() {
    if (!withprojectTokens)
        return;
    sidemenu->enable(idExport, !tokenman.projectList().empty());
    sidemenu->enable(idImportSystem, !tokenman.list.empty());
}

void TtokenPanel::doProjectChanged() {
    if (tokenpage)
        tokenpage->refill();
    reenter();
}

// Writes the editable tokens of the current mode, one per line with CR LF ends, in the 8-bit
// encoding that importTokens decodes. A failure is logged and answered with false.
bool TtokenPanel::exportTokens(const std::string& fileName) {
    const plat::TStringList& l = withprojectTokens ? tokenman.projectList() : tokenman.list;
    std::string error;
    if (!plat::writeFileAtomic(fileName, plat::encode8bit(l.text("\r\n")), &error)) {
        tokenman.log("cannot export tokens to " + fileName + ": " + error);
        return false;
    }
    return true;
}

// Project mode merges the file's tokens into the project list; system mode replaces the custom
// list with them. The file is read before any list is touched, so one that cannot be read leaves
// the tokens as they were.
bool TtokenPanel::importTokens(const std::string& fileName) {
    const std::optional<std::string> bytes = plat::readWholeFile(fileName);
    if (!bytes) {
        tokenman.log("cannot read the token file " + fileName);
        return false;
    }
    plat::TStringList read, lines;
    read.setText(plat::decode8bit(*bytes));
    // Blank lines and lines whose name is not valid are dropped without a message.
    for (int i = 0; i < read.count(); ++i)
        if (!read[i].empty() && TtokenMan::validName(TtokenMan::nameOf(read[i])))
            lines.add(read[i]);
    if (withprojectTokens) {
        TtokenMan::mergeTokens(tokenman.projectList(), lines);
    } else {
        tokenman.list.clear();
        for (int i = 0; i < lines.count(); ++i)
            tokenman.list.add(lines[i]);
        // Imported tokens are kept at exit like any other change.
        tokenman.changed = true;
    }
    if (tokenpage)
        tokenpage->refill();
    reenter();
    return true;
}

// Copies custom system tokens into the project by merging; the system list is the source here.
void TtokenPanel::importSystemTokens() {
    TtokenMan::mergeTokens(tokenman.projectList(), tokenman.list);
    if (tokenpage)
        tokenpage->refill();
    reenter();
}

// Serves two senders: the token page after an add or delete, which needs nothing but the menu
// refreshed, and the side menu, whose fid tells the chosen entry.
void TtokenPanel::doClick(plat::TObject* sender) {
    if (sender == tokenpage) {
        reenter();
        return;
    }
    const int32_t id = sidemenu->fid;
    // An empty name means that the user cancelled, and nothing is written or read then. When
    // onPickFile is set it takes the place of the file dialog.
    auto pick = [this](bool save) -> std::string {
        if (onPickFile)
            return onPickFile(save, sidemenu->fx, sidemenu->fy);
        Tpick picker;
        const bool ok = save ? picker.Save(sidemenu->fx, sidemenu->fy, 200, "tokens")
                             : picker.Open(sidemenu->fx, sidemenu->fy, 200, "tokens");
        return ok ? picker.getFname() : std::string();
    };
    if (id == idExport) {
        const std::string file = pick(true);
        if (!file.empty())
            (void)exportTokens(file);
    } else if (id == idImport) {
        const std::string file = pick(false);
        if (!file.empty())
            (void)importTokens(file);
    } else if (id == idImportSystem) {
        importSystemTokens();
    }
    // Reached after a cancelled or failed choice as well, since failures are logged in the methods
    // above and their results dropped.
    sidemenu->clearSel();
}

// Sets the font and draws nothing itself; the side menu spans the panel's width.
void TtokenPanel::paint() {
    canvas().font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    canvas().font().setSize(os ? os->fontsize() : 8);
}

} // namespace qv

/*
 * Runs the side menu that opens, creates, deletes, imports and exports gazetteers, and the page
 * that edits the lines of the one opened. A menu choice ends in Tgazpanel::load, which gives the
 * page a pointer to the stored lines themselves, so edits land directly in the gazetteer and are
 * then flagged through setchanged. The page works on one selected row at a time: its fields are
 * parsed out of the line, shown, and written back as a whole line on each accepted change. While
 * the page itself fills its controls, filling_ is set so that their change handlers do nothing.
 * Panel and page point at each other, and each destructor clears the other's pointer.
 */
#include "navigation/TgazPanel.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/Tgaz.h"
#include "navigation/TgazDlg.h"
#include "navigation/r_navigate_p.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/WinApi.h"
#include "project/Tproject.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

using plat::TObject;
using plat::ui::TShiftState;
using r_navigate_detail::gp;

namespace {

// Menu ids share one number space: 1 to 7 are the fixed commands, 99 is the project's list, and
// 100 + i is system gazetteer i. A new fixed command has to stay below 99, or doClick would take
// it for a gazetteer.
constexpr int32_t kProjectGaz = 99;
constexpr int32_t kFirstGaz = 100;

// Compares whole lines, so entries of the same name are ordered by the coordinates that follow.
// The strict "less than" is what std::stable_sort requires; equal lines must give false.
bool lessNoCase(const std::string& a, const std::string& b) {
    return plat::compareTextAscii(a, b) < 0;
}

// A point given in degrees, as the navigation manager writes longitude and latitude: it keeps
// six decimals. Metres (and the origin of a new entry) stay whole.
bool inDegrees(double x, double y) {
    // Decides by range alone: -0.5, 51.5 is written as degrees, 530000, 180000 as metres, and 0, 0
    // is excluded so that a new entry reads "0,0".
    return std::fabs(x) <= 180 && std::fabs(y) <= 90 && (x != 0 || y != 0);
}

std::string ordinate(double v, bool degrees) {
    return Tos::DoubleToStrUK(degrees ? 6 : 0, v);
}

} // namespace

// ---- the menu panel

Tgazpanel::Tgazpanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 300, 100);
    withBackground = true;
    colour = 0xFFFFFF;
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->onClick = {this, &Tgazpanel::doClick};
    const char* entries[] = {
        "create new system gazetteer",    "edit gazetteer",   "delete this gazetteer",
        "import a gazetteer from a file", "export gazetteer", "import set of gazetteers",
        "export all system gazetteers"};
    // The ids are the positions plus one, and doClick switches on them, so reordering or inserting
    // a text here means renumbering the cases there and the enable calls.
    for (int32_t i = 0; i < 7; ++i)
        sidemenu->add(word("utility", entries[i]), i + 1);
    sidemenu->find(2)->onPopulate = {this, &Tgazpanel::doPopulate};
    // Fills the submenu once now; doPopulate then hooks itself up again for later openings, so
    // gazetteers added or removed meanwhile show up.
    doPopulate(sidemenu->find(2));
    sidemenu->enable(3, false);
    sidemenu->enable(5, false);
    setHeight(std::max(sidemenu->naturalHeight(), 1));
    onResize = {this, &Tgazpanel::doResize};
    doResize(this);
}

// The handler is dropped first so that a resize during the base class's teardown cannot reach
// doResize. The page's back pointer is cleared only if it still refers to this panel.
Tgazpanel::~Tgazpanel() {
    onResize = {};
    if (gazPage && gazPage->panel == this)
        gazPage->panel = nullptr;
}

void Tgazpanel::doResize(TObject*) {
    sidemenu->setBounds(0, 0, width(), sidemenu->naturalHeight());
    if (gazPage)
        gazPage->setVisible(!gazPage->fname.empty());
}

// Does two jobs: rebuilds the submenu when the sender is an item that has one, and with any sender
// brings the enabled state of the commands up to date.
void Tgazpanel::doPopulate(TObject* sender) {
    auto* entry = dynamic_cast<Tsidemenuitem*>(sender);
    if (entry && entry->menu) {
        entry->menu->clear();
        TmenuItem3* own =
            entry->menu->add(word("navigate", "current projects gazetteer"), kProjectGaz);
        own->endOfGroup = true;
        if (sysGaz)
            for (int32_t i = 0; i < sysGaz->count(); ++i)
                entry->menu->add(sysGaz->getname(i), kFirstGaz + i)->hint = sysGaz->getname(i);
        // Filled again at the next opening.
        entry->onPopulate = {this, &Tgazpanel::doPopulate};
    }
    const bool open = gazPage && !gazPage->fname.empty();
    sidemenu->enable(7, sysGaz && sysGaz->count() > 0);
    // The project's list has a name in fname but current is -1, so it counts as open for entry 5
    // while entry 3, which deletes a system gazetteer, stays off.
    sidemenu->enable(3, open && gazPage->current >= 0);
    sidemenu->enable(5, open);
    if (open)
        gazPage->setVisible(true);
}

// Opens system gazetteer `index` in the page. Any index outside the list, such as the -1 that
// doClick passes for id 99, opens the project's list instead.
void Tgazpanel::load(int32_t index) {
    if (!gazPage)
        return;
    if (index < 0 || !sysGaz || index >= sysGaz->count()) {
        // The project's list is no system gazetteer, whatever their names, and has no name to
        // edit.
        gazPage->current = -1;
        gazPage->fname = word("navigate", "project gazetteer");
        gazPage->load(project ? &project->gaz : nullptr);
        // This text change may fire doNameChange; current was set to -1 above, which makes that
        // handler return before it renames anything.
        gazPage->nameedit->setText(gazPage->fname);
        gazPage->nameedit->setenabled(false);
    } else {
        // setname finds the index again from the name, fills the name box and loads the lines; the
        // name box is re-enabled afterwards because the project's list may have left it disabled.
        gazPage->setname(sysGaz->getname(index));
        gazPage->nameedit->setenabled(true);
    }
    gazPage->setVisible(true);
    gazPage->invalidate();
    if (sysGaz)
        sysGaz->setchanged(true);
    sidemenu->enable(3, gazPage->current >= 0);
    sidemenu->enable(5, true);
}

void Tgazpanel::doClick(TObject*) {
    const int32_t top = sidemenu->ftopid;
    const int32_t id = sidemenu->fid;
    log("Tgazpanel doClick " + std::to_string(top) + " " + std::to_string(id));
    if (id == kProjectGaz || id >= kFirstGaz) {
        // For example id 103 opens system gazetteer 3, the inverse of the kFirstGaz + i used when
        // the submenu was filled.
        load(id == kProjectGaz ? -1 : id - kFirstGaz);
    } else {
        switch (id) {
        case 1:
            if (sysGaz) {
                plat::TStringList names;
                for (const std::string& n : sysGaz->names())
                    names.add(n);
                // UniqueName is given the existing names because the page looks gazetteers up by
                // name; the index returned for the new one is opened straight away.
                load(sysGaz->addGazetteer(Tos::UniqueName(names, word("general", "new"))));
            }
            break;
        case 3:
            if (sysGaz && gazPage && gazPage->current >= 0) {
                sysGaz->Delete(gazPage->current);
                sysGaz->setchanged(true);
                // The page still holds a pointer to the deleted gazetteer's lines. setname makes
                // it load again, which replaces that pointer before the page reads a line.
                gazPage->setname("");
                gazPage->setVisible(false);
                sidemenu->enable(3, false);
                sidemenu->enable(5, false);
            }
            break;
        case 4:
            importFile(false);
            break;
        case 5:
            exportOne();
            break;
        case 6:
            importFile(true);
            break;
        case 7:
            exportAll();
            break;
        default:
            break;
        }
    }
    sidemenu->clearSel();
    sidemenu->setHigh(nullptr);
}

void Tgazpanel::doClose(TObject*) {
    if (gazPage) {
        gazPage->name.clear();
        gazPage->setname("");
    }
    sidemenu->enable(3, false);
    sidemenu->enable(5, false);
}

// Gives the chosen file, or an empty string, which the callers take as "cancelled". A handler in
// onPickFile replaces the dialog entirely.
std::string Tgazpanel::pick(bool save, const std::vector<int32_t>& types) {
    if (onPickFile)
        return onPickFile(save, types);
    return Tpick::fileAt(sidemenu->fx, sidemenu->fy, save, types, "gazetteers");
}

void Tgazpanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void Tgazpanel::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

// Imports one file, or with `set` a file holding several gazetteers, then opens what was added.
// Leaving either the file choice or the field choice ends it before anything is changed.
void Tgazpanel::importFile(bool set) {
    if (!sysGaz)
        return;
    const std::string file = set ? pick(false, {203}) : pick(false, {1, 6, 27, 203});
    if (file.empty())
        return;
    // Stays 0 for files that need no choice of field. For types 1 and 6 it starts at -10, the
    // caption, and is replaced by the field picked.
    int32_t field = 0;
    const int32_t type = os ? os->getFileType(file) : 0;
    if (type == 1 || type == 6) {
        field = -10;
        if (onPickNameField) {
            if (!onPickNameField(file, field))
                return;
        } else {
            // The go-to dialog asks for the field at the pointer.
            const TPoint at = plat::ui::getCursorPos();
            TgazDlg dlg(at.x, at.y, nullptr, 5);
            dlg.setcap(file);
            if (dlg.showModal() != plat::ui::mrOk)
                return;
            field = dlg.resultid;
        }
    }
    // Taken before the import so that it becomes the index of the first gazetteer added: with 3
    // before and 5 after, a set opens index 3, while a single file opens the last one. A set that
    // adds nothing leaves the page as it was.
    const int32_t before = sysGaz->count();
    sysGaz->importGaz(file, field);
    if (set) {
        if (sysGaz->count() > before)
            load(before);
    } else {
        load(sysGaz->count() - 1);
    }
}

void Tgazpanel::exportOne() {
    const std::string file = pick(true, {1, 6, 27, 203});
    if (file.empty())
        return;
    if (sysGaz && gazPage && sysGaz->exportGaz(gazPage->current, file))
        done();
    else
        message(word("utility", "export failed"));
}

void Tgazpanel::exportAll() {
    const std::string file = pick(true, {203});
    if (file.empty() || !sysGaz)
        return;
    // The lines are collected before the file is written, so having no gazetteers is reported by
    // its own message and leaves the file untouched.
    std::vector<std::string> lines;
    if (!sysGaz->savetoList(lines)) {
        message(word("utility", "export failed: no gazetteers found"));
        return;
    }
    if (r_gaz::writeLines(lines, file))
        done();
    else
        message(word("utility", "export failed"));
}

// ---- the editor page

TgazPage::TgazPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 600, 400);
    withBackground = true;
    colour = 0xF0F0F0;
    nameedit = new TeditPlus(this);
    nameedit->setParent(this);
    nameedit->onChange = {this, &TgazPage::doNameChange};
    itemedit = new TeditPlus(this);
    itemedit->setParent(this);
    itemedit->onChange = {this, &TgazPage::doItemChange};
    xedit = new Tedit(this);
    xedit->setParent(this);
    xedit->onChange = {this, &TgazPage::doItemChange};
    yedit = new Tedit(this);
    yedit->setParent(this);
    yedit->onChange = {this, &TgazPage::doItemChange};
    scaleBox = new TcomboBox(this);
    scaleBox->setParent(this);
    scaleBox->setEditable(true);
    scaleBox->onChange = {this, &TgazPage::doScaleChange};
    // Choosing a row, typing and finishing an edit all end in the same handler, which reads the
    // box's text and so needs no distinction between them.
    scaleBox->onTextEdit = {this, &TgazPage::doScaleChange};
    scaleBox->onFinishEdit = {this, &TgazPage::doScaleChange};
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->onClick = {this, &TgazPage::doListClick};
    auto button = [this](const std::string& caption, plat::TNotifyEvent click) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("utility", caption));
        b->onClick = click;
        return b;
    };
    addbut = button("Add entry", {this, &TgazPage::doAdd});
    delbut = button("Delete entry", {this, &TgazPage::doDelete});
    sortBut = button("Sort", {this, &TgazPage::doSort});
    onClick = {this, &TgazPage::doClick};
    onMouseMove = {this, &TgazPage::doMouseMove};
    onResize = {this, &TgazPage::doResize};
    // Has to follow the creation of every control, since it runs through fill and refresh, which
    // touch them all and set the initial disabled state. The cast selects one of the two pointer
    // overloads; a bare nullptr would be ambiguous.
    load(static_cast<std::vector<std::string>*>(nullptr));
    doResize(this);
}

TgazPage::~TgazPage() {
    onClick = {};
    onMouseMove = {};
    onResize = {};
    if (panel && panel->gazPage == this)
        panel->gazPage = nullptr;
}

std::vector<int32_t> TgazPage::scaleValues() {
    // Each decade runs through these multiples of its power of ten; only whole values are
    // offered, so 1.25, 1.5, 2.5, 3.5, 7.5 and 12.5 drop out.
    static constexpr double steps[] = {1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9};
    std::vector<int32_t> out;
    double decade = 1;
    for (int32_t i = 0; i < 141; ++i) {
        const double v = decade * steps[i % 14];
        if (i % 14 == 13)
            decade *= 10;
        // Ends the loop in practice: after 2,000,000,000 the next candidate is 2,500,000,000,
        // beyond int32_t. It must come before the cast below, which could not hold such a value.
        if (v > static_cast<double>(INT32_MAX))
            break;
        if (v == std::floor(v))
            out.push_back(static_cast<int32_t>(v));
    }
    return out;
}

// At most one of the two line sources is set, as each load overload clears the other. With neither
// set there are no lines, and the index checks elsewhere then refuse every row.
int32_t TgazPage::lineCount() const {
    if (vlines_)
        return static_cast<int32_t>(vlines_->size());
    return slines_ ? slines_->count() : 0;
}

std::string TgazPage::line(int32_t i) const {
    if (i < 0 || i >= lineCount())
        return {};
    return vlines_ ? (*vlines_)[static_cast<std::size_t>(i)] : (*slines_)[i];
}

void TgazPage::setLine(int32_t i, const std::string& text) {
    if (i < 0 || i >= lineCount())
        return;
    if (vlines_)
        (*vlines_)[static_cast<std::size_t>(i)] = text;
    else
        slines_->setString(i, text);
    // The list box mirrors the lines row for row, so the same index serves both; the row is
    // changed in place to keep the selection.
    if (i < listBox->items().count())
        listBox->items().setString(i, text);
    listBox->invalidate();
}

void TgazPage::changed() {
    if (sysGaz)
        sysGaz->setchanged(true);
}

// Opens the system gazetteer of that name. A name that is not found drops the lines, sets current
// to -1 and hides the page.
void TgazPage::setname(const std::string& value) {
    fname = value;
    current = sysGaz ? sysGaz->indexOf(value) : -1;
    if (current < 0) {
        load(static_cast<std::vector<std::string>*>(nullptr));
    } else {
        // Without the guard, putting the name in the box could run doNameChange as if the user had
        // typed it.
        filling_ = true;
        nameedit->setText(value);
        nameedit->setstatus(0);
        filling_ = false;
        // Keeps the address of the gazetteer's own lines, not a copy, so the page must be loaded
        // anew when that gazetteer goes away.
        load(&sysGaz->getgaz(current));
    }
    setVisible(current >= 0);
}

void TgazPage::load(std::vector<std::string>* lines, bool keepSelection) {
    vlines_ = lines;
    slines_ = nullptr;
    fill(keepSelection);
}

void TgazPage::load(plat::TStringList* lines, bool keepSelection) {
    vlines_ = nullptr;
    slines_ = lines;
    fill(keepSelection);
}

void TgazPage::fill(bool keepSelection) {
    const std::string selected = keepSelection ? line(index) : std::string();
    filling_ = true;
    listBox->items().clear();
    int32_t again = -1;
    for (int32_t i = 0; i < lineCount(); ++i) {
        listBox->add(line(i), i);
        if (keepSelection && again < 0 && !selected.empty() && line(i) == selected)
            again = i;
    }
    listBox->setItemIndex(again);
    filling_ = false;
    // Clears index and the fields, so the row to keep is restored after it. doListClick also needs
    // filling_ to be false again, or it would return without reading the row.
    resetEntry();
    if (again >= 0) {
        index = again;
        doListClick(listBox);
    }
}

void TgazPage::resetEntry() {
    index = -1;
    name.clear();
    x = 0;
    y = 0;
    scale = 10000;
    refresh();
}

// Copies the entry's fields into the controls, then sets which of them can be used: the entry
// controls need a selected row, Add needs a loaded list, Sort needs at least two lines.
void TgazPage::refresh() {
    filling_ = true;
    itemedit->setText(name);
    const bool degrees = inDegrees(x, y);
    xedit->settext(ordinate(x, degrees));
    yedit->settext(ordinate(y, degrees));
    // Looks the scale up by row id, which doResize sets to the scale itself. 25000 is found and
    // shown as "1:25000"; 12345 is not in the list and is shown as plain "12345".
    const int32_t at = [&] {
        for (int32_t i = 0; i < scaleBox->items().count(); ++i)
            if (scaleBox->getID(i) == scale)
                return i;
        return -1;
    }();
    if (at >= 0) {
        scaleBox->setIndex(at);
        scaleBox->settext(scaleBox->items()[at]);
    } else {
        scaleBox->setIndex(-1);
        scaleBox->settext(std::to_string(scale));
    }
    filling_ = false;
    const bool entry = index >= 0;
    itemedit->setenabled(entry);
    xedit->setEnabled(entry);
    yedit->setEnabled(entry);
    scaleBox->setEnabled(entry);
    delbut->setEnabled(entry);
    addbut->setEnabled(vlines_ || slines_);
    sortBut->setEnabled(lineCount() > 1);
    invalidate();
}

// Builds the selected line again from the fields in the form name=x,y,scale. Rounding affects only
// the text; x and y keep their full values until the row is read again.
void TgazPage::rewrite() {
    if (index < 0 || index >= lineCount())
        return;
    const bool degrees = inDegrees(x, y);
    setLine(index, r_gaz::locationName(name) + "=" + ordinate(x, degrees) + "," +
                       ordinate(y, degrees) + "," + std::to_string(scale));
    changed();
}

void TgazPage::doClick(TObject*) {
    if (hit == 1 && onClose) {
        // Reset first, so that another click without a mouse move in between does not close again.
        // The page is emptied before onClose runs, so the handler finds it already without lines.
        hit = 0;
        setname("");
        onClose(this);
    }
}

void TgazPage::doListClick(TObject*) {
    if (filling_ || fname.empty())
        return;
    const int32_t row = listBox->itemIndex();
    if (row < 0 || row >= lineCount())
        return;
    index = row;
    r_gaz::TgazLine l;
    (void)r_gaz::parseLine(line(row), l);
    name = l.name;
    x = l.x;
    y = l.y;
    // Rounded and range-checked before the cast, since a NaN, infinite or too large value cannot
    // be converted. 2500.4 becomes 2500, while 0.3 rounds to 0 and falls back to 10000.
    const double s = std::nearbyint(l.scale);
    scale = std::isfinite(s) && s >= 1 && s <= INT32_MAX ? static_cast<int32_t>(s) : 10000;
    refresh();
}

void TgazPage::doAdd(TObject*) {
    if (!vlines_ && !slines_)
        return;
    name = word("general", "new");
    x = 0;
    y = 0;
    scale = 10000;
    const std::string text = r_gaz::locationName(name) + "=0,0,10000";
    if (vlines_)
        vlines_->push_back(text);
    else
        slines_->add(text);
    // The line is already stored, so lineCount() - 1 is its index and matches the ids that fill
    // gives to rows.
    listBox->add(text, lineCount() - 1);
    index = lineCount() - 1;
    filling_ = true;
    listBox->setItemIndex(index);
    filling_ = false;
    changed();
    refresh();
}

void TgazPage::doDelete(TObject*) {
    if (index < 0 || index >= lineCount())
        return;
    if (vlines_)
        vlines_->erase(vlines_->begin() + index);
    else
        slines_->remove(index);
    changed();
    // Refilling renumbers the row ids after the gap and leaves nothing selected, so a second press
    // of Delete cannot remove the line that moved up.
    fill(false);
}

void TgazPage::doSort(TObject*) {
    if (vlines_) {
        std::stable_sort(vlines_->begin(), vlines_->end(), lessNoCase);
    } else if (slines_) {
        // The string list is sorted through a copy and written back row by row, which keeps the
        // list object that its owner and this page both refer to.
        std::vector<std::string> all;
        for (int32_t i = 0; i < slines_->count(); ++i)
            all.push_back((*slines_)[i]);
        std::stable_sort(all.begin(), all.end(), lessNoCase);
        for (int32_t i = 0; i < slines_->count(); ++i)
            slines_->setString(i, all[static_cast<std::size_t>(i)]);
    }
    changed();
    fill(false);
}

void TgazPage::doNameChange(TObject*) {
    if (filling_ || current < 0 || !sysGaz)
        return;
    const std::string text = nameedit->getText();
    const int32_t other = sysGaz->indexOf(text);
    // A free name is applied at once, on each change of the text. A name used by another gazetteer
    // gives status -1 and leaves the stored name alone; the gazetteer's own name counts as valid.
    if (other < 0) {
        sysGaz->setname(current, text);
        fname = sysGaz->getname(current);
        nameedit->setstatus(1);
    } else {
        nameedit->setstatus(other == current ? 1 : -1);
    }
    changed();
}

void TgazPage::doItemChange(TObject* sender) {
    if (filling_ || index < 0)
        return;
    // Only the field that changed is read back. Reading all of them would replace the unedited
    // ordinate with its rounded text from the box.
    if (sender == itemedit)
        name = itemedit->getText();
    else if (sender == xedit)
        x = Tos::StrToDoubleUK(xedit->gettext());
    else if (sender == yedit)
        y = Tos::StrToDoubleUK(yedit->gettext());
    else
        return;
    rewrite();
}

void TgazPage::doScaleChange(TObject*) {
    if (filling_ || index < 0)
        return;
    std::string text = scaleBox->gettext();
    // Accepts both "1:25000" and "25000" by dropping everything up to the first colon. Text that
    // is not a positive whole number leaves the entry as it was, so half-typed input does no
    // damage to the line.
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos)
        text.erase(0, colon + 1);
    int32_t value = 0;
    if (!Tos::StrToInt(Tos::Trim(text), value) || value <= 0)
        return;
    scale = value;
    rewrite();
}

void TgazPage::doMouseMove(TObject*, TShiftState, int32_t ax, int32_t ay) {
    // Arms the close box for doClick. It needs a handler in onClose and an open gazetteer, the
    // same conditions under which paint draws the cross.
    const int32_t now = onClose && !fname.empty() && closeBox.contains({ax, ay}) ? 1 : 0;
    setCursor(now == 1 ? plat::ui::crHandPoint : plat::ui::crDefault);
    hit = now;
}

void TgazPage::doResize(TObject*) {
    // The scales are added once, at the first layout. Each row's id is the scale value, which
    // refresh relies on to find it.
    if (!scalesFilled_) {
        scalesFilled_ = true;
        filling_ = true;
        for (const int32_t v : scaleValues())
            scaleBox->add("1:" + std::to_string(v), v);
        filling_ = false;
    }
    const int32_t step = gp(24);
    const int32_t left = gp(100);
    nameedit->setBounds(left, gp(4), gp(250), gp(22));
    itemedit->setBounds(left, gp(4) + step, gp(250), gp(22));
    xedit->setBounds(left, gp(4) + 2 * step, gp(120), gp(20));
    yedit->setBounds(left, gp(4) + 3 * step, gp(120), gp(20));
    scaleBox->setBounds(left, gp(4) + 4 * step, gp(120), gp(20));
    const int32_t listTop = gp(4) + 5 * step + gp(8);
    // The list takes the height left below the five rows of fields, but keeps at least gp(40) when
    // the page is too short.
    listBox->setBounds(0, listTop, gp(350), std::max(height() - listTop, gp(40)));
    const int32_t bx = gp(358);
    addbut->setBounds(bx, listTop, gp(100), gp(20));
    delbut->setBounds(bx, listTop + step, gp(100), gp(20));
    sortBut->setBounds(bx, listTop + 2 * step, gp(100), gp(20));
    // Derived from the button column, so moving the buttons moves the frame and, with it, the
    // close box in its top right corner.
    frame_ = {0, 0, bx + gp(100) + gp(24), listTop + 3 * step + gp(4)};
    closeBox = {frame_.right - gp(18), frame_.top + gp(2), frame_.right - gp(2),
                frame_.top + gp(18)};
}

void TgazPage::paint() {
    TQVcontrol::paint();
    if (fname.empty())
        return;
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.pen().setColor(0xC0C0C0);
    c.pen().setWidth(1);
    c.rectangle(frame_);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setStyle(0);
    c.font().setColor(0);
    auto leftOf = [&](const plat::ui::TControl* ctl, const std::string& term) {
        const std::string s = word("utility", term);
        // Centres the label on its control's current position: a control at 30 with height 22 and
        // text 14 high puts the label at 34. Labels therefore follow doResize without positions of
        // their own.
        c.textOut(gp(6), ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    leftOf(nameedit, "gazetteer name");
    leftOf(itemedit, "item name");
    leftOf(xedit, "X ordinate");
    leftOf(yedit, "Y ordinate");
    leftOf(scaleBox, "scale");
    if (onClose) {
        // Required by drawCloseCross but not used afterwards; clicks are tested against closeBox,
        // which is gp(3) larger than the cross on each side.
        TRect hitBox;
        TosDraw::drawCloseCross(c,
                                {closeBox.left + gp(3), closeBox.top + gp(3),
                                 closeBox.right - gp(3), closeBox.bottom - gp(3)},
                                hitBox);
    }
}

} // namespace qv

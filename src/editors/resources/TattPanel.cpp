/*
 * Edits the attribute fields kept in the "live" section of an ini: a check list of system fields
 * and an owner-drawn list of user fields. The ini lines are the stored state and the two lists
 * mirror them, so an edit has to change both; lineOf ties a user row to its line by name. Clicks
 * arrive at doClick, which picks the handler by sender. The lists are filled during the first
 * layout, in doResize, and again after an import.
 */
#include "editors/resources/TattPanel.h"

#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TnewField.h"
#include "editors/resources/r_resourceEdit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "project/Trecent.h"

#include <algorithm>
#include <bitset>

namespace qv {

namespace {

constexpr const char* kSection = "live";
constexpr const char* kField = "field:";
constexpr const char* kQV = "QV:";

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

// A text shorter than the head compares unequal, so no length check is needed.
bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

std::string typeWord(int32_t type) {
    return Trecent::fieldTypeWord(static_cast<uint32_t>(type));
}

int32_t typeOfWord(const std::string& word) {
    return static_cast<int32_t>(Trecent::fieldTypeOfWord(word));
}

// A row's text and id (the field's type code).
void setRow(TlistBox& list, int32_t row, const std::string& text, int32_t id) {
    // The object slot holds the type code as a number cast to a pointer, not an object, so it must
    // not be dereferenced or freed.
    list.items().setString(row, text);
    list.items().setObject(row, reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(id)));
}

// System ids are negative and lose their sign in the key: -10 gives "field:QV:10".
std::string systemKey(int32_t id) {
    return std::string(kField) + kQV + std::to_string(-id);
}

// The parts of a user field's value: type word, visible flag, width and the default (the rest).
struct TfieldValue {
    std::string type;
    std::string visible;
    std::string width;
    std::string def;
};

// Cuts at the first three commas only, so the default may hold commas itself: "x,yes,80,a,b" gives
// the width "80" and the default "a,b". Parts that are missing stay empty.
TfieldValue splitValue(const std::string& value) {
    TfieldValue v;
    std::string* parts[3] = {&v.type, &v.visible, &v.width};
    std::size_t at = 0;
    for (std::string* part : parts) {
        if (at > value.size())
            break;
        const std::size_t comma = value.find(',', at);
        *part = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // One past the end means that no comma was left and stops the reading. After a trailing
        // comma, at equals the size instead, and the next part is read as empty.
        at = comma == std::string::npos ? value.size() + 1 : comma + 1;
    }
    if (at <= value.size())
        v.def = value.substr(at);
    return v;
}

// Writes the parts in the order splitValue reads them; the default comes last because it alone may
// contain commas.
std::string userLine(const std::string& name, int32_t type, bool visible, const std::string& width,
                     const std::string& def) {
    return std::string(kField) + name + "=" + typeWord(type) + "," + (visible ? "yes" : "no") +
           "," + width + "," + def;
}

} // namespace

// The order here is the order of the rows in the check list. The ids become part of the ini keys,
// so changing one cuts the field off from lines already stored.
const TattPanel::TsystemField TattPanel::kSystemFields[8] = {
    {"object type", -3, "QV:obtype"},
    {"id", -4, "QV:id"},
    {"caption", -10, "QV:caption"},
    {"style number", -2, "QV:style"},
    {"current style name", -16, "QV:stylename"},
    {"area in m2", -5, "QV:area"},
    {"area in hectares", -8, "QV:hectares"},
    {"line length in metres", -6, "QV:length"},
};

TattPanel::TattPanel(plat::ui::TComponent* aowner, TQVini* settings)
    : TQVcontrol(aowner), ini(settings) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    withBackground = true;
    colour = dlgColour;
    // Sized before onResize is assigned, because doResize places child controls that do not exist
    // yet.
    setBounds(0, 0, gp(250), gp(390));
    defListBox = new TlistBox(this);
    defListBox->setParent(this);
    defListBox->setcheckList(true);
    defListBox->onClick = {this, &TattPanel::doClick};
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox->onDrawItem = {this, &TattPanel::dodrawItem};
    listBox->onClick = {this, &TattPanel::doClick};
    const auto button = [this](const std::string& caption, uint32_t glyph) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->option = glyph;
        b->onClick = {this, &TattPanel::doClick};
        return b;
    };
    addbut = button(word("data", "Add field"), 0);
    editBut = button(word("data", "Edit"), 0);
    delBut = button(word("data", "Delete"), 0);
    upBut = button("", 5);
    downBut = button("", 6);
    std::bitset<256> project;
    project.set(17);
    importBut = new TopenFileButton(this, project, 17, "data");
    importBut->setParent(this);
    importBut->setCaption(word("data", "Import fields from a project file"));
    importBut->onResult = {this, &TattPanel::doClick};
    onResize = {this, &TattPanel::doResize};
    // The first layout also fills both lists, so it has to come after every control has been
    // created.
    doResize(this);
}

TattPanel::~TattPanel() {
    // Unhooked so that a resize raised during destruction cannot reach doResize on a
    // half-destroyed panel.
    onResize = {};
}

std::string TattPanel::widStr(int32_t id) {
    return id == -10 ? "200" : "80";
}

// An id that is not in the table gives an empty string.
std::string TattPanel::getName(int32_t id) {
    for (const TsystemField& f : kSystemFields)
        if (f.id == id)
            return f.name;
    return {};
}

// With three rows, row 0 can only move down and row 2 only up; without a selection all four
// buttons are off. The handlers call this after changing rows or selection, since nothing here
// watches the list.
void TattPanel::UpdateButtons() {
    const int32_t sel = listBox->itemIndex();
    const int32_t n = listBox->items().count();
    const bool any = sel >= 0 && sel < n;
    delBut->setEnabled(any);
    editBut->setEnabled(any);
    upBut->setEnabled(any && sel > 0);
    downBut->setEnabled(any && sel < n - 1);
}

// The result is a position among all lines of the section, system fields included, and not a row
// of listBox. It holds only until lines are added, removed or exchanged. A missing ini, section or
// field gives -1, and the comparison is case-sensitive.
int32_t TattPanel::lineOf(const std::string& field) const {
    const plat::TStringList* lines = ini ? ini->getSection(kSection) : nullptr;
    if (!lines)
        return -1;
    const std::string wanted = kField + field;
    for (int i = 0; i < lines->count(); ++i)
        if (lines->names(i) == wanted)
            return i;
    return -1;
}

// Appends to both lists, so they must be empty beforehand, as importFields makes them.
void TattPanel::fillLists() {
    if (!ini)
        return;
    bool anySystem = false;
    // Settled before the loop below writes anything. A single stored system line, even a "no",
    // counts as a choice already made, and then fields without a line show unchecked instead of
    // being switched on by default.
    if (const plat::TStringList* lines = ini->getSection(kSection))
        for (int i = 0; i < lines->count(); ++i)
            anySystem = anySystem || startsWith((*lines)[i], std::string(kField) + kQV);
    for (const TsystemField& f : kSystemFields) {
        const std::string fieldKey = systemKey(f.id);
        if (!anySystem)
            ini->writestring(kSection, fieldKey, "yes," + widStr(f.id));
        const int32_t row = defListBox->add(word("general", f.caption), f.id);
        // Read back after the possible write, so that fresh defaults show as checked; a missing
        // key reads as empty and stays unchecked.
        const std::string value = ini->readString(kSection, fieldKey, "");
        defListBox->setSelected(row, startsWith(value, "yes"));
    }
    // Fetched again, since the section may not have existed at the first lookup and the writes
    // above may have created it.
    if (const plat::TStringList* lines = ini->getSection(kSection))
        for (int i = 0; i < lines->count(); ++i) {
            const std::string& line = (*lines)[i];
            if (!startsWith(line, kField))
                continue;
            const std::string rest = line.substr(std::string(kField).size());
            if (startsWith(rest, kQV))
                continue;
            const std::size_t eq = rest.find('=');
            if (eq == std::string::npos || eq == 0)
                continue;
            // For "field:Height=x,yes,80," the rest is "Height=x,yes,80,": the row's text is
            // "Height" and its id the code of the type word "x". A line without "=" or without a
            // name was skipped above.
            const TfieldValue v = splitValue(rest.substr(eq + 1));
            listBox->add(rest.substr(0, eq), typeOfWord(v.type));
        }
    UpdateButtons();
}

void TattPanel::doResize(plat::TObject*) {
    // fillLists adds a row for each system field, so an empty check list means it has not run yet.
    // It must run before the layout, as the check list's height, and with it the place of all
    // controls below, follows from the row count.
    if (defListBox->items().count() == 0)
        fillLists();
    const int32_t m = gp(4);
    const int32_t w = std::max(width() - 2 * m, 1);
    const int32_t rows = std::max(defListBox->items().count(), 1);
    defListBox->setBounds(m, gp(45), w, rows * defListBox->itemHeight() + 4);
    const int32_t by = defListBox->top() + defListBox->height() + gp(20);
    int32_t x = m;
    for (Tbutton* b : {addbut, editBut, delBut}) {
        b->setBounds(x, by, gp(70), gp(20));
        x += gp(72);
    }
    upBut->setBounds(x, by, gp(20), gp(20));
    downBut->setBounds(x + gp(22), by, gp(20), gp(20));
    const int32_t ly = by + gp(22);
    // Fills the space between the buttons and the import button. In a panel 390 high at scale 1,
    // the list ends at 362 and the import button starts at 366.
    listBox->setBounds(m, ly, w, std::max(height() - gp(28) - ly, gp(20)));
    importBut->setBounds(m, height() - gp(24), w, gp(20));
}

void TattPanel::clickCheck() {
    const int32_t row = defListBox->itemIndex();
    if (row < 0 || !ini)
        return;
    const int32_t id = defListBox->getID(row);
    // An unchecked field keeps a line, such as "no,200" for the caption, instead of losing it.
    // Otherwise unchecking all of them would leave no system line, and fillLists would switch the
    // defaults on again.
    ini->writestring(kSection, systemKey(id),
                     std::string(defListBox->selected(row) ? "yes," : "no,") + widStr(id));
}

// A handler in onRunEditor takes the place of the dialog. True means that the editor's values are
// to be used, though the callers still test the name themselves.
bool TattPanel::runEditor(TnewField& editor) {
    if (onRunEditor)
        return onRunEditor(editor);
    return editor.execute(*addbut);
}

void TattPanel::addField() {
    // Handed to the editor by pointer, so it is declared first and outlives it.
    plat::TStringList names;
    for (int32_t i = 0; i < listBox->items().count(); ++i)
        names.add(listBox->items()[i]);
    TnewField editor(&names);
    editor.withVisible = true;
    editor.nameAllowed = &r_resourceEdit::fieldNameAllowed;
    // Nothing has been changed up to here, so a cancelled editor or a refused name leaves list and
    // ini as they were.
    if (!runEditor(editor) || !editor.acceptable(editor.fname) || !ini)
        return;
    listBox->add(editor.fname, editor.ftype);
    const std::string line =
        userLine(editor.fname, editor.ftype, editor.fvis,
                 std::to_string(Trecent::defaultWidth(static_cast<uint32_t>(editor.ftype))),
                 editor.fdefault);
    // Row and line are both appended, which keeps the user rows in the order of their lines.
    ini->getOrCreateSection(kSection)->add(line);
    // Set by hand, because the line went straight into the section's list and not through
    // writestring.
    ini->changed = true;
    UpdateButtons();
}

void TattPanel::editField() {
    const int32_t sel = listBox->itemIndex();
    if (sel < 0 || !ini)
        return;
    const std::string field = listBox->items()[sel];
    const int32_t at = lineOf(field);
    if (at < 0)
        return;
    // A reference to the ini's own list, so setString below changes the stored section directly.
    plat::TStringList& lines = *ini->getOrCreateSection(kSection);
    const TfieldValue v = splitValue(lines.valueFromIndex(at));
    // The field's own name is left out, so that keeping it does not count as a clash with an
    // existing field.
    plat::TStringList others;
    for (int32_t i = 0; i < listBox->items().count(); ++i)
        if (i != sel)
            others.add(listBox->items()[i]);
    TnewField editor(&others);
    editor.withVisible = true;
    editor.nameAllowed = &r_resourceEdit::fieldNameAllowed;
    editor.fname = field;
    editor.ftype = typeOfWord(v.type);
    editor.fvis = v.visible == "yes";
    editor.fdefault = v.def;
    if (!runEditor(editor) || !editor.acceptable(editor.fname))
        return;
    // The width stays as it was; a line without one takes the type's default.
    const std::string width =
        v.width.empty() ? std::to_string(Trecent::defaultWidth(static_cast<uint32_t>(editor.ftype)))
                        : v.width;
    setRow(*listBox, sel, editor.fname, editor.ftype);
    // Replaced in place: the index found above still holds, as no line was added or removed since,
    // and the field keeps its position.
    lines.setString(at, userLine(editor.fname, editor.ftype, editor.fvis, width, editor.fdefault));
    ini->changed = true;
    listBox->invalidate();
    UpdateButtons();
}

void TattPanel::deleteField() {
    const int32_t sel = listBox->itemIndex();
    if (sel < 0 || !ini)
        return;
    // Looked up while the row still exists, since its text is the key to the line. A row without a
    // line is still taken off the list.
    const int32_t at = lineOf(listBox->items()[sel]);
    if (at >= 0) {
        ini->getOrCreateSection(kSection)->remove(at);
        ini->changed = true;
    }
    listBox->items().remove(sel);
    UpdateButtons();
}

void TattPanel::swap(const std::string& a, const std::string& b) {
    const int32_t i = lineOf(a);
    const int32_t j = lineOf(b);
    if (i < 0 || j < 0 || !ini)
        return;
    ini->getOrCreateSection(kSection)->exchange(i, j);
    ini->changed = true;
}

void TattPanel::move(int32_t by) {
    const int32_t sel = listBox->itemIndex();
    const int32_t other = sel + by;
    // Both ends need their own test: with no selection, -1 moved by 1 would give the valid row 0,
    // and the last of three rows moved by 1 gives 3, which is past the end.
    if (sel < 0 || other < 0 || other >= listBox->items().count())
        return;
    // Copied before any row is written, because the first setRow overwrites one of the pair.
    const std::string a = listBox->items()[sel];
    const std::string b = listBox->items()[other];
    const int32_t ida = listBox->getID(sel);
    const int32_t idb = listBox->getID(other);
    swap(a, b);
    setRow(*listBox, sel, b, idb);
    setRow(*listBox, other, a, ida);
    // The selection follows the moved field, so repeated presses carry the same field further.
    listBox->setItemIndex(other);
    UpdateButtons();
}

// Replaces the fields instead of merging them. False means that nothing was changed, for lack of
// an ini or of any lines in the file's section. If the file has lines there but no fields, the old
// fields go and fillLists writes the system defaults.
bool TattPanel::importFields(const std::string& projectFile) {
    if (!ini)
        return false;
    TQVini project(projectFile, true);
    plat::TStringList read;
    project.ReadSectionWithValues(kSection, read);
    if (read.count() == 0)
        return false;
    plat::TStringList& lines = *ini->getOrCreateSection(kSection);
    // Runs backwards so that a removal does not shift lines still to be visited. Lines that are
    // not fields stay.
    for (int i = lines.count() - 1; i >= 0; --i)
        if (startsWith(lines[i], kField))
            lines.remove(i);
    for (int i = 0; i < read.count(); ++i)
        if (startsWith(read[i], kField))
            lines.add(read[i]);
    ini->changed = true;
    defListBox->items().clear();
    listBox->items().clear();
    fillLists();
    doResize(this);
    return true;
}

void TattPanel::doClick(plat::TObject* sender) {
    if (sender == defListBox)
        clickCheck();
    else if (sender == listBox)
        UpdateButtons();
    else if (sender == addbut)
        addField();
    else if (sender == editBut)
        editField();
    else if (sender == delBut)
        deleteField();
    else if (sender == upBut)
        move(-1);
    else if (sender == downBut)
        move(1);
    else if (sender == importBut && !importBut->fname.empty())
        (void)importFields(importBut->fname);
}

void TattPanel::paint() {
    // The base class paints first, so that the captions end up on top.
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setColor(0);
    c.textOut(gp(4), gp(4),
              word("data", "The following fields will be displayed as attributes for new "
                           "objects in new projects"));
    // Headings take their place from the controls below them, so they follow whatever doResize
    // decided.
    c.textOut(gp(4), defListBox->top() - gp(16), word("data", "System-defined fields for objects"));
    c.textOut(gp(4), addbut->top() - gp(16), word("data", "User-defined fields"));
}

void TattPanel::dodrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                           plat::ui::TOwnerDrawState state) {
    plat::gfx::Canvas& c = listBox->canvas();
    const bool selected = (state & plat::ui::odSelected) != 0;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(selected ? plat::gfx::RGB(172, 200, 234) : 0xFFFFFF);
    c.fillRect(rect);
    if (index < 0 || index >= listBox->items().count())
        return;
    const std::string field = listBox->items()[index];
    std::string type;
    // These words are also the keys for the translation in "general" below, so rewording one loses
    // its translation. Any other code is shown as a text string.
    switch (listBox->getID(index)) {
    case 3:
        type = "integer";
        break;
    case 5:
        type = "boolean";
        break;
    case 6:
        type = "real";
        break;
    case 9:
        type = "date";
        break;
    default:
        type = "text string";
        break;
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(selected ? 0xFFFFFF : 0);
    // Centres the text: in a row 20 high, text 14 high starts 3 below the top.
    const int32_t y = rect.top + (rect.height() - c.textHeight(field)) / 2;
    c.textOut(rect.left + gp(4), y, field);
    c.font().setColor(selected ? 0xFFFFFF : plat::gfx::RGB(192, 192, 192));
    c.textOut(rect.left + gp(4) + c.textWidth(field) + gp(20), y,
              "(" + word("general", type) + ")");
}

} // namespace qv

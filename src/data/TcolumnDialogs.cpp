/*
 * Provides three small modal dialogs: one asks for a column name, one for decimal places and one
 * for the whole definition of a new column. They only collect input and leave the schema
 * unchanged; the caller applies the results once execute returns true. The two dialogs with a name
 * share nameBox, markName and TnameCol::acceptable, so a name is judged and coloured by the same
 * rules in both.
 */
#include "data/TcolumnDialogs.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/r_sidePanel_p.h"
#include "data/r_gridDraw_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"

#include <string>

namespace qv {

using sidepanel::gp;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// Red sits in the lowest byte of a TColor, so 255 is full red and 65280 (255 times 256) is full
// green.
constexpr TColor kRed = 255;
constexpr TColor kGreen = 65280;

// Each entry's position equals the number it shows, which lets callers pass decimal places to
// setIndex and read them back with getIndex. The box must be empty beforehand, or the positions
// shift.
void fillPlaces(TcomboBox& box) {
    for (int32_t i = 0; i <= 8; ++i)
        box.add(std::to_string(i), i);
}

// The name edit of the name dialogs: "?" on pale red until a name that may be used is typed,
// then pale green.
Tedit* nameBox(plat::ui::TWinControl* owner, TNotifyEvent onChange) {
    auto* e = new Tedit(owner);
    e->setParent(owner);
    e->settext("?");
    e->colour = r_colour::FadeColour(kRed, kWhite, 95);
    e->setColor(e->colour);
    // Attached after the "?" is set, so that setting it cannot reach the handler. The handler uses
    // nameEdit, which the caller assigns only when this function has returned.
    e->onChange = onChange;
    return e;
}

void markName(Tedit& e, bool ok) {
    e.colour =
        ok ? r_colour::FadeColour(kGreen, kWhite, 98) : r_colour::FadeColour(kRed, kWhite, 95);
    e.setColor(e.colour);
}

} // namespace

// ---- TnameCol

TnameCol::TnameCol(Tcolumns* acolumns) : columns(acolumns) {
    withClose = true;
    colour = dlgColour;
    setBounds(left(), top(), gp(300), gp(94));
    nameEdit = nameBox(this, {this, &TnameCol::doChange});
    nameEdit->setBounds(gp(80), gp(28), gp(300) - gp(88), gp(20));
    // Matches the "?" in the edit, which acceptable refuses; OK therefore stays disabled until
    // doChange sees a usable name.
    newname = "?";
    okbut->setEnabled(false);
}

// Refuses an empty name, the "?" placeholder and any name already in the schema, ignoring case:
// with a column "Area", "AREA" is refused too. Without a schema only the first two tests apply.
bool TnameCol::acceptable(const Tcolumns* columns, const std::string& name) {
    if (name.empty() || name == "?")
        return false;
    if (columns) {
        const std::string f = plat::asciiLower(name);
        for (int32_t i = 0; i < columns->count(); ++i)
            if (plat::asciiLower(columns->getName(i)) == f)
                return false;
    }
    return true;
}

void TnameCol::doChange(plat::TObject* /*sender*/) {
    // newname follows each keystroke, even to a name that is refused. Only the disabled OK button
    // holds such a name back, so newname counts only after execute has returned true.
    newname = nameEdit->gettext();
    const bool ok = acceptable(columns, newname);
    okbut->setEnabled(ok);
    markName(*nameEdit, ok);
}

bool TnameCol::execute(const TRect& box) {
    title = word("data", "New column name");
    return TmodalControl::execute(box);
}

void TnameCol::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    r_gridDraw::captionFont(canvas());
    fontman->CaptionL(canvas(), nameEdit, word("general", "New name"));
}

// ---- TplacesCol

TplacesCol::TplacesCol() {
    colour = dlgColour;
    setBounds(left(), top(), gp(320), gp(94));
    placesBox = new TcomboBox(this);
    placesBox->setBounds(gp(140), gp(28), gp(50), gp(20));
    fillPlaces(*placesBox);
}

bool TplacesCol::execute(const TRect& box, int32_t& decplaces) {
    title = word("data", "Change decimal places");
    // The current number of places, 0 to 8, is also the position of its entry: 2 selects "2".
    // decplaces is written only after OK, so cancelling leaves the caller's value as it was.
    placesBox->setIndex(decplaces);
    if (!TmodalControl::execute(box))
        return false;
    decplaces = placesBox->getIndex();
    return true;
}

void TplacesCol::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    r_gridDraw::captionFont(canvas());
    fontman->CaptionL(canvas(), placesBox, word("general", "Decimal places"));
}

// ---- TnewCol

TnewCol::TnewCol(plat::ui::TComponent* /*aowner*/, Tcolumns* acolumns) : columns(acolumns) {
    withClose = true;
    colour = dlgColour;
    title = word("data", "Add new column");
    setBounds(left(), top(), gp(320), gp(160));
    const int32_t x = gp(100);
    nameEdit = nameBox(this, {this, &TnewCol::doClick});
    nameEdit->setBounds(x, gp(28), gp(320) - gp(108), gp(20));
    typeBox = new TcomboBox(this);
    typeBox->setBounds(x, gp(52), gp(140), gp(20));
    typeBox->onClick = {this, &TnewCol::doClick};
    placesBox = new TcomboBox(this);
    placesBox->setBounds(x, gp(76), gp(50), gp(20));
    placesBox->onClick = {this, &TnewCol::doClick};
    defaultEdit = new Tedit(this);
    defaultEdit->setParent(this);
    defaultEdit->setBounds(x, gp(100), gp(140), gp(20));
    defaultEdit->onChange = {this, &TnewCol::doClick};
    newname = "?";
    okbut->setEnabled(false);
    // The type and places lists are filled in doPreShow and not here, so the dialog starts from a
    // string column again when it is shown.
    onPreShow = {this, &TnewCol::doPreShow};
}

void TnewCol::doPreShow(plat::TObject* /*sender*/) {
    typeBox->clear();
    // The second argument is the column's type code, which doClick reads back through getselId.
    typeBox->add(word("data", "string"), 1);
    typeBox->add(word("data", "decimal number"), 6);
    typeBox->add(word("data", "integer"), 3);
    typeBox->add(word("data", "boolean (yes/no)"), 5);
    typeBox->add(word("data", "date"), 9);
    typeBox->setIndex(0);
    placesBox->clear();
    fillPlaces(*placesBox);
    placesBox->setIndex(2);
    // A string has no decimal places; the box opens up when doClick sees the decimal type.
    placesBox->setEnabled(false);
    fttype = 1;
}

// Serves all four controls and tells them apart by the sender, updating only the result that
// belongs to the one that changed.
void TnewCol::doClick(plat::TObject* sender) {
    if (sender == nameEdit) {
        newname = nameEdit->gettext();
        const bool ok = TnameCol::acceptable(columns, newname);
        okbut->setEnabled(ok);
        markName(*nameEdit, ok);
    } else if (sender == typeBox) {
        fttype = typeBox->getselId();
        switch (fttype) {
        case 3:
        case 6:
            // A change of type replaces the default value, including one the user has typed,
            // because text meant for one type may not fit another. Going from string to integer
            // turns "abc" into "0".
            default_ = "0";
            break;
        case 5:
            default_ = "no";
            break;
        case 9:
            default_ = "2000-01-01";
            break;
        default:
            default_.clear();
            break;
        }
        // If setting the text raises onChange, the last branch just stores the same text in
        // default_ again.
        defaultEdit->settext(default_);
        placesBox->setEnabled(fttype == 6);
    } else if (sender == placesBox) {
        decplaces = placesBox->getIndex();
    } else if (sender == defaultEdit) {
        default_ = defaultEdit->gettext();
    }
}

bool TnewCol::execute(const TRect& box) {
    return TmodalControl::execute(box);
}

void TnewCol::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = canvas();
    r_gridDraw::captionFont(c);
    fontman->CaptionL(c, nameEdit, word("general", "name"));
    fontman->CaptionL(c, typeBox, word("data", "data type"));
    fontman->CaptionL(c, placesBox, word("data", "decimal places"));
    fontman->CaptionL(c, defaultEdit, word("data", "default value"));
}

} // namespace qv

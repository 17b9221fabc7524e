/*
 * Collects a name, a data type and a default value for a column in a modal form, and on OK adds
 * the column to the collection or schema the constructor received. Each constructor ends in
 * build(), which makes the controls; doLayout() places them and fills the type list. Clicks and
 * edits pass through doClick(), which keeps ftype, fvis and the OK button in step with the
 * controls, so execute() reads only the name and the default after the form closes.
 */
#include "controls/TnewField.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TpickDate.h"
#include "controls/r_edit_p.h"
#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "foundation/r_date.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <cmath>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

// Colours hold red in the low byte and green in the next: 255 is pure red, 65280 (0x00FF00) pure
// green.
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 255;
constexpr TColor kGreen = 65280;

} // namespace

TnewField::TnewField(Tcolumns* acolumns) : columns(acolumns) {
    build();
}

// Borrows the collection's own schema so that acceptable() can test names against the columns it
// already has; a null collection leaves both pointers null.
TnewField::TnewField(TgobArray* g) : fg(g) {
    if (g)
        columns = &g->getColumns();
    build();
}

// Keeps only the pointer, so the list must outlive the form. With neither fg nor columns set,
// execute() adds no column.
TnewField::TnewField(const plat::TStringList* names) : fList(names) {
    build();
}

TnewField::~TnewField() = default;

void TnewField::build() {
    nameedit = new Tedit(this);
    nameedit->setParent(this);
    nameedit->onChange = {this, &TnewField::doClick};
    nameedit->colour = r_colour::FadeColour(kWhite, kRed, 5);
    nameedit->setColor(nameedit->colour);
    typeBox = new TcomboBox(this);
    typeBox->onClick = {this, &TnewField::doClick};
    defEdit = new Tedit(this);
    defEdit->setParent(this);
    boolBox = new TcheckBox(this);
    boolBox->hide();
    dateBox = new TdateBox(this);
    dateBox->asDate = true;
    // Drops the time of day, since the box edits a date only: 45000.75 becomes 45000.
    dateBox->dt = std::floor(dateman->getLocalTime());
    dateBox->hide();
    visBox = new TcheckBox(this);
    visBox->setCaption(word("data", "field is visible"));
    visBox->setchecked(true);
    visBox->onClick = {this, &TnewField::doClick};
    visBox->hide();
    okbut->setEnabled(false);
    // Attached before the bounds are set, so a resize raised by setBounds() already finds its
    // handler.
    onPostResize = {this, &TnewField::doLayout};
    setBounds(left(), top(), gp(300), gp(120));
}

void TnewField::doLayout(plat::TObject*) {
    const int32_t l = gp(80);
    const int32_t w = width() - gp(4) - l;
    const int32_t h = gp(20);
    nameedit->setBounds(l, gp(4), w, h);
    typeBox->setBounds(l, gp(28), w, h);
    // The three default editors share one row because showDefaultFor() shows one of them at a
    // time.
    for (TControl* c : {static_cast<TControl*>(defEdit), static_cast<TControl*>(boolBox),
                        static_cast<TControl*>(dateBox)})
        c->setBounds(l, gp(52), w, h);
    if (withVisible) {
        visBox->setBounds(l, gp(76), w, gp(16));
        visBox->show();
    }
    // Filled only while empty, so later resizes add no duplicates. The ids are the type codes that
    // end up in ftype.
    if (typeBox->items().count() == 0) {
        const std::pair<const char*, int32_t> kinds[] = {{"string", 1},
                                                         {"integer", 3},
                                                         {"decimal number", 6},
                                                         {"boolean (yes/no)", 5},
                                                         {"date", 9}};
        for (const auto& [kind, id] : kinds)
            (void)typeBox->add(word("data", kind), id);
        typeBox->setIndex(0);
    }
}

// Asks nameAllowed first, then the schema, and the list only when there is no schema. With neither
// of them even an empty name passes here.
bool TnewField::acceptable(const std::string& aname) const {
    if (nameAllowed && !nameAllowed(aname))
        return false;
    if (columns)
        return !aname.empty() && columns->indexOf(aname) < 0;
    if (fList) {
        if (aname.empty())
            return false;
        for (int32_t i = 0; i < fList->count(); ++i)
            if (plat::sameTextAscii(fList->strings(i), aname))
                return false;
    }
    return true;
}

void TnewField::checkName() {
    const bool ok = acceptable(nameedit->gettext());
    okbut->setEnabled(ok);
    nameedit->colour = r_colour::FadeColour(kWhite, ok ? kGreen : kRed, 5);
    nameedit->setColor(nameedit->colour);
    nameedit->invalidate();
}

void TnewField::showDefaultFor(int32_t type) {
    defEdit->setVisible(type != 5 && type != 9);
    boolBox->setVisible(type == 5);
    dateBox->setVisible(type == 9);
    // Numbers start at "0", while text keeps what the edit holds. execute() must therefore call
    // this before it fills in a given default.
    if (type != 1 && type != 5 && type != 9)
        defEdit->settext("0");
    invalidate();
}

void TnewField::doClick(plat::TObject* sender) {
    if (sender == typeBox) {
        ftype = typeBox->getselId();
        showDefaultFor(ftype);
    } else if (sender == nameedit) {
        checkName();
    } else if (sender == visBox) {
        fvis = visBox->checked();
    }
}

bool TnewField::execute(int32_t x, int32_t y) {
    int32_t h = height();
    if (withVisible)
        h += gp(20);
    setBounds(x, y, width(), h);
    nameedit->settext(fname);
    // A name given beforehand passes the same check as a typed one, so a taken name cannot be
    // confirmed without a change; an empty one keeps OK disabled.
    checkName();
    if (fname.empty())
        okbut->setEnabled(false);
    typeBox->setselid(ftype);
    showDefaultFor(ftype);
    if (!fdefault.empty()) {
        if (ftype == 5) {
            boolBox->setchecked(fdefault == "yes");
        } else if (ftype == 9) {
            double dt = 0;
            // Text that is no date leaves the box on the date it already has.
            if (dateman->strToDate(fdefault, dt))
                dateBox->dt = dt;
        } else {
            defEdit->settext(fdefault);
        }
    }
    // Cancelling leaves fname and fdefault untouched, though ftype and fvis may already have
    // followed the clicks.
    if (showModal() != mrOk)
        return false;
    fname = nameedit->gettext();
    fdefault = defEdit->gettext();
    if (ftype == 5)
        fdefault = Tos::BoolAsStr(boolBox->checked());
    else if (ftype == 9)
        fdefault = dateman->SQLdatestampDT(dateBox->dt);
    // The collection comes first because its constructor sets columns too; testing both separately
    // would add the column twice.
    if (fg) {
        (void)fg->addColumn(fname, fdefault, static_cast<uint32_t>(ftype));
    } else if (columns) {
        if (Tcolumn* c = columns->Add(static_cast<uint32_t>(ftype), fname))
            c->default_ = fdefault;
    }
    return true;
}

bool TnewField::execute(const TControl& button) {
    const TPoint p = button.clientToScreen({button.width() - 1, 0});
    return execute(p.x, p.y);
}

void TnewField::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    fontman->CaptionL(c, nameedit, word("data", "name"));
    fontman->CaptionL(c, typeBox, word("data", "data type"));
    fontman->CaptionL(c, defEdit, word("data", "default"));
    fontman->CaptionL(c, boolBox, word("data", "default"));
}

} // namespace qv

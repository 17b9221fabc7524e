/*
 * Builds a dialog to suit the type of the target column and computes one value per row from the
 * choices made in it. The constructor settles ftType first, because the height, the number of
 * choosers, their contents and the calculation all follow from it. Clicks go to doClick, which
 * places the edits and enables the Apply button. The apply methods then read the choosers again
 * for each row, so the dialog must stay alive until the last row is done. Objects go through
 * valueFor and termFor, while a table without objects has its value joined directly from raw
 * items.
 */
#include "data/TattEdit.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/r_sidePanel_p.h"
#include "data/Tdata.h"
#include "data/r_gridDraw_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <cmath>

namespace qv {

using sidepanel::gp;

TattEdit::TattEdit(TgobArray* ag, TmicroStyle* ams, int32_t aindex, Tcolumns* acolumns)
    : g(ag), columns(acolumns), ms(ams), index(aindex) {
    colour = dlgColour;
    // The target: its name and how its values are typed.
    const int32_t areaDec = g ? g->areaDecPlaces : 2;
    const int32_t lengthDec = g ? g->linearDecPlaces : 2;
    // Indexes from 0 to lastAttribute are table columns; others are properties of the object,
    // whose types are fixed here. A column that cannot be found is treated as text with an empty
    // name.
    if (index >= 0 && index <= gobcol::lastAttribute) {
        const Tcolumn* c = columns ? columns->getitem(index) : nullptr;
        name = c ? c->name : std::string();
        ftType = c ? static_cast<int32_t>(c->fttype) : 1;
        decplaces = c ? c->decplaces : 0;
    } else {
        switch (index) {
        case gobcol::caption:
            name = word("general", "caption");
            break;
        case gobcol::id:
            name = "qv_id";
            break;
        case gobcol::styleNumber:
            name = word("general", "style number");
            ftType = 3;
            break;
        case gobcol::hectares:
        case gobcol::area:
            ftType = 6;
            decplaces = areaDec;
            break;
        case gobcol::altitude:
        case gobcol::length:
            ftType = 6;
            decplaces = lengthDec;
            break;
        default:
            break;
        }
    }
    title = word("data", "Attribute to set") + ": \"" + name + "\"";
    okbut->setCaption(word("general", "Apply"));
    okbut->setEnabled(false);
    const int32_t h = ftType == 1 ? 215 : (isNumberTarget() ? 165 : 115);
    setBounds(left(), top(), gp(500), gp(h));

    // All six choosers and edits are created for every type and the surplus ones hidden, so combos
    // and edit hold no null pointer and any index from 0 to 5 can be read.
    for (int32_t i = 0; i < 6; ++i) {
        auto* box = new TcomboBox(this);
        box->setBounds(gp(120), gp(28 + 24 * i), gp(190), gp(20));
        box->onClick = {this, &TattEdit::doClick};
        combos[static_cast<std::size_t>(i)] = box;
        auto* e = new Tedit(this);
        e->setParent(this);
        e->setVisible(false);
        edit[static_cast<std::size_t>(i)] = e;
        if (i >= shown())
            box->setVisible(false);
        // For numbers the middle chooser holds the operator, which leaves the two terms at 0 and
        // 2.
        if (isNumberTarget() && i == 1) {
            box->add(word("data", "add"), opAdd);
            box->add(word("data", "subtract"), opSubtract);
            box->add(word("data", "multiply by"), opMultiply);
            box->add(word("data", "divide by"), opDivide);
        } else {
            box->add(word("data", "none"), termNone);
            box->add(word("data", "serial number"), termSerial);
            box->add(word("data", "constant"), termConstant);
            box->add(word("data", "default caption"), gobcol::caption);
            box->add(word("data", "default id"), gobcol::id);
            box->add(word("data", "default style number"), gobcol::styleNumber);
            if (ms)
                box->add(word("data", "default style name"), Tdata::colStyleName);
            box->add(word("data", "area in hectares"), gobcol::hectares);
            box->add(word("data", "area in square metres"), gobcol::area);
            // A column's entry id is its own index, so sourceOf can be passed straight to rawValue
            // or getRawItem. The special sources must therefore stay negative.
            if (columns)
                for (int32_t k = 0; k < columns->count(); ++k)
                    box->add(columns->getName(k), k);
        }
        // The first entry is "none" for a term and "add" for the operator. doClick relies on this
        // when it takes an index above 0 as a choice made.
        box->setIndex(0);
    }
}

int32_t TattEdit::shown() const {
    if (ftType == 1)
        return 6;
    return isNumberTarget() ? 3 : 1;
}

// Keeps the operator chooser out of the term handling. Its ids 1 to 4 would otherwise pass for
// table columns 1 to 4.
bool TattEdit::isTermChooser(int32_t i) const {
    return i < shown() && !(isNumberTarget() && i == 1);
}

int32_t TattEdit::sourceOf(int32_t i) const {
    return combos[static_cast<std::size_t>(i)]->getselId();
}

// Shows the edit that a term's source needs. Choosing a source resets its text, to "0" for a
// serial number and to nothing for a constant, so doClick calls this only for the chooser that was
// clicked and leaves the other terms as typed.
void TattEdit::layoutTerm(int32_t i) {
    Tedit& e = *edit[static_cast<std::size_t>(i)];
    const int32_t y = gp(28 + 24 * i);
    switch (sourceOf(i)) {
    case termSerial:
        e.settext("0");
        e.setBounds(gp(120 + 190 + 90), y, gp(80), gp(20));
        e.setVisible(true);
        break;
    case termConstant:
        e.settext("");
        // The constant's edit takes the rest of the row. In unscaled units it starts at 330 and is
        // 166 wide in the 500 wide dialog, ending 4 before the edge.
        e.setBounds(gp(120 + 190 + 20), y, width() - gp(120 + 190 + 24), gp(20));
        e.setVisible(true);
        break;
    default:
        e.setVisible(false);
        break;
    }
}

void TattEdit::doClick(plat::TObject* sender) {
    bool any = false;
    for (int32_t i = 0; i < shown(); ++i) {
        if (combos[static_cast<std::size_t>(i)] == sender && isTermChooser(i))
            layoutTerm(i);
        if (combos[static_cast<std::size_t>(i)]->getIndex() > 0)
            any = true;
    }
    okbut->setEnabled(any);
    invalidate();
}

std::string TattEdit::termFor(Tgob& ob, int32_t i, int32_t row) {
    const int32_t source = sourceOf(i);
    const std::string text = edit[static_cast<std::size_t>(i)]->gettext();
    switch (source) {
    case termNone:
        return {};
    case termSerial:
        // The typed number is the value for row 0: starting from 10, row 2 gets "12". Widening to
        // 64 bits before the addition keeps a large start from overflowing.
        return std::to_string(static_cast<int64_t>(Tos::StrToInt(text)) + row);
    case termConstant:
        return text;
    case Tdata::colStyleName: {
        // Without a style or its library the term is empty, and so it is when the library has no
        // item for the object's type and style number.
        if (!ms || !ms->microLibrary)
            return {};
        const int32_t k = ms->microLibrary->findFromStyleNumber(ob.obType(), ob.styleNumber);
        const TmicroLibraryItem* item = ms->microLibrary->getItem(k);
        return item ? item->name : std::string();
    }
    default:
        // Attribute values as stored (reals with "."), the object's properties as the object
        // model gives them.
        return source >= 0 ? ob.rawValue(source) : ob.getcol(source);
    }
}

bool TattEdit::readTerm(int32_t i, const std::string& text, double& value) const {
    // With no os at hand, constants are read with "." as well.
    if (sourceOf(i) == termConstant)
        return os ? os->StrToDouble(text, value) : Tos::StrToDoubleUK(text, value);
    return Tos::StrToDoubleUK(text, value);
}

std::string TattEdit::valueFor(Tgob& ob, int32_t row) {
    if (!isNumberTarget()) {
        // Terms are joined without a separator, so spaces or dashes must come from constants: "A-"
        // followed by a serial number from 5 gives "A-7" in row 2. Types other than text and
        // numbers have one chooser, and its term is the whole value.
        std::string out;
        for (int32_t i = 0; i < shown(); ++i)
            out += termFor(ob, i, row);
        return out;
    }
    const std::string a = termFor(ob, 0, row);
    const std::string b = termFor(ob, 2, row);
    double x = 0;
    double y = 0;
    const bool aRead = readTerm(0, a, x);
    // The operator applies only when both terms can be read. If the second is empty or unreadable,
    // the first one alone decides the result at the end.
    if (!b.empty() && aRead && readTerm(2, b, y)) {
        double r = 0;
        switch (sourceOf(1)) {
        case opSubtract:
            r = x - y;
            break;
        case opMultiply:
            r = x * y;
            break;
        case opDivide:
            // A zero divisor gives "0" instead of an infinity, which could not be stored as a
            // number.
            if (y == 0)
                return "0";
            r = x / y;
            break;
        default:
            r = x + y;
            break;
        }
        // An integer target gets a whole number: 5 divided by 2 is 2.5 and is stored as "2", while
        // 7 divided by 2 is 3.5 and is stored as "4".
        if (ftType == 3)
            // The default rounding mode takes halves to the even neighbour.
            return std::to_string(static_cast<int64_t>(std::nearbyint(r)));
        return Tos::DoubleToStrUK(decplaces, r);
    }
    // A first term that is empty, unreadable or zero in any spelling, such as "0.00", becomes a
    // plain "0".
    if (a.empty() || !aRead || x == 0)
        return "0";
    return a;
}

void TattEdit::apply(Tgob& ob, int32_t row) {
    // Tells the log how far it got: 1 means the value could not be computed, 2 that it could not
    // be stored. Catching the exception here lets the loop over the collection go on with the next
    // object.
    int32_t step = 0;
    try {
        step = 1;
        const std::string v = valueFor(ob, row);
        step = 2;
        ob.setcol(index, v);
    } catch (const std::exception& e) {
        if (os)
            os->log("apply Gob: " + std::to_string(step) + " " + e.what());
    }
}

void TattEdit::apply(TgobArray& objects) {
    // Empty places are skipped but still use up a number: with a serial number from 1 and a gap at
    // position 1, positions 0 and 2 get 1 and 3.
    for (int32_t i = 0; i < objects.count(); ++i)
        if (Tgob* ob = objects.getItem(i))
            apply(*ob, i);
}

// row only counts for the serial number, while record is the table line that is read and written.
// The two can differ, so they must not be swapped.
void TattEdit::apply(Tdata& table, int32_t row, int32_t record) {
    if (os)
        os->log("apply " + std::to_string(row) + " " + std::to_string(record));
    const int32_t n = ftType == 1 ? 6 : 1;
    std::string value;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t source = sourceOf(i);
        const std::string text = edit[static_cast<std::size_t>(i)]->gettext();
        if (source == termSerial)
            value += std::to_string(static_cast<int64_t>(Tos::StrToInt(text)) + row);
        else if (source == termConstant)
            value += text;
        else if (source != termNone)
            value += table.getRawItem(source, record);
    }
    (void)table.setrawitem(index, record, value);
}

void TattEdit::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    r_gridDraw::captionFont(c);
    for (int32_t i = 0; i < shown(); ++i) {
        const int32_t y = gp(28 + 24 * i) + gp(3);
        std::string label;
        if (isNumberTarget())
            label = i == 1 ? word("data", "operator")
                           : word("data", "term") + " " + std::to_string(i == 0 ? 1 : 2);
        else
            label = word("data", "term") + " " + std::to_string(i + 1);
        // Labels are right-aligned: their width is subtracted from the chooser's left edge, less a
        // small gap. In a number dialog the chooser at index 2 is labelled as term 2, since the
        // operator is not counted.
        c.textOut(gp(120) - c.textWidth(label) - gp(6), y, label);
        const Tedit& e = *edit[static_cast<std::size_t>(i)];
        if (!e.visible())
            continue;
        const std::string caption =
            sourceOf(i) == termSerial ? word("data", "starting from") : std::string("=");
        c.textOut(e.left() - c.textWidth(caption) - gp(4), y, caption);
    }
}

} // namespace qv

/*
 * Builds one row of a selection by attributes and turns the choices made in it into a filter item
 * or a section of an ini file. setG fills the attribute list; chooseAttribute, reached from a
 * pick, from setG or from loadfromini, uses the attribute's data type to decide which of the
 * operator, option and value controls appear. layout and paint read the visibility of those
 * controls, so it must be settled before they run. apply and savetoIni only read the controls. A
 * manual row is marked by colIndex alone and bypasses most of this.
 */
#include "navigation/TgobSelectItem.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"
#include "storage/Tcolumns.h"

#include <string>
#include <utility>

namespace qv {

using namespace r_navigate_detail;

namespace {

// chooseAttribute casts a column's fttype straight to these numbers, so they must stay equal to
// the codes the columns carry.
constexpr int32_t ftText = 1;
constexpr int32_t ftInteger = 3;
constexpr int32_t ftYesNo = 5;
constexpr int32_t ftReal = 6;

// Heights before scaling by gp. layout places controls 20 high at 4, 28 and 52, so the second ends
// at 48 and the third at 72; a margin of 4 gives 52 for two lines and 76 for three.
constexpr int32_t shortHeight = 52;
constexpr int32_t tallHeight = 76;

// The object's own values offered before the attribute columns.
constexpr std::pair<const char*, int32_t> ownValues[] = {
    {"style number", gobcol::styleNumber}, {"object type", gobcol::objectType},
    {"caption", gobcol::caption},          {"id", gobcol::id},
    {"area (m2)", gobcol::area},           {"length", gobcol::length},
    {"hectares", gobcol::hectares}};

// Reads through the global os object when there is one, otherwise by the UK routine, so real
// values can be read without os.
double localNumber(const std::string& text) {
    return os ? os->StrToDouble(text) : Tos::StrToDoubleUK(text);
}

} // namespace

// The child controls are created before onResize is attached, because layout dereferences them.
TgobSelectItem::TgobSelectItem(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    attBox = new TcomboBox(this);
    attBox->setParent(this);
    attBox->onClick = {this, &TgobSelectItem::doAttClick};
    operatorBox = new TcomboBox(this);
    operatorBox->setParent(this);
    operatorBox->onClick = {this, &TgobSelectItem::doValueChange};
    optBox = new TcomboBox(this);
    optBox->setParent(this);
    optBox->onClick = {this, &TgobSelectItem::doValueChange};
    valEdit = new Tedit(this);
    valEdit->setParent(this);
    valEdit->onChange = {this, &TgobSelectItem::doValueChange};
    delBut = new Tbutton(this);
    delBut->setCaption(word("general", "Clear"));
    delBut->onClick = {this, &TgobSelectItem::doDelete};
    operatorBox->hide();
    optBox->hide();
    valEdit->hide();
    onResize = {this, &TgobSelectItem::doResize};
    setBounds(left(), top(), gp(240), gp(shortHeight));
}

TgobSelectItem::~TgobSelectItem() = default;

// Setting colIndex makes isManual true, which sends setG, savetoIni, layout and paint down their
// short paths. Placing the delete button is left to the next layout.
void TgobSelectItem::setManual(int32_t count) {
    colIndex = manualColumn;
    attBox->hide();
    operatorBox->hide();
    optBox->hide();
    valEdit->hide();
    setHeight(gp(shortHeight));
    setManualCount(count);
}

void TgobSelectItem::setManualCount(int32_t count) {
    manualCnt = count;
    invalidate();
}

void TgobSelectItem::setG(TgobArray* objects) {
    g = objects;
    if (isManual()) {
        layout();
        return;
    }
    // Emptied first, so that a second call does not list the attributes twice.
    attBox->clear();
    for (const auto& [caption, id] : ownValues)
        (void)attBox->add(word("data", caption), id);
    // A column is entered under its own index, which chooseAttribute later hands back to getitem
    // to find the column's type.
    if (g && g->hasColumns()) {
        const Tcolumns& cols = g->columns();
        for (int32_t i = 0; i < cols.getcount(); ++i)
            (void)attBox->add(cols.getitem(i)->name, i);
    }
    (void)chooseAttribute(gobcol::styleNumber);
}

// Searches the list before touching anything, so a refused column leaves the row intact. setG must
// have filled the list; while it is empty, every column is refused.
bool TgobSelectItem::chooseAttribute(int32_t column) {
    int32_t index = -1;
    for (int32_t i = 0; i < attBox->items().count(); ++i)
        if (attBox->getID(i) == column)
            index = i;
    if (index < 0)
        return false;
    attBox->setIndex(index);
    colIndex = column;
    // Hides all three so that the branch below shows only what its type needs, whatever the
    // previous attribute had shown.
    optBox->hide();
    operatorBox->hide();
    valEdit->hide();
    switch (column) {
    case gobcol::caption:
    case gobcol::id:
        prepareFor(ftText);
        break;
    case gobcol::area:
    case gobcol::length:
    case gobcol::hectares:
        prepareFor(ftReal);
        break;
    case gobcol::styleNumber:
        prepareFor(ftInteger);
        break;
    // The operator list is emptied and stays hidden, so the option moves up to the second line and
    // the short height is enough. apply supplies the equality itself.
    case gobcol::objectType: {
        fttype = ftInteger;
        operatorBox->clear();
        optBox->clear();
        const std::pair<const char*, int32_t> kinds[] = {
            {"polygon", obPolygon}, {"line", obLine}, {"point", obPoint}, {"text", obText}};
        for (const auto& [caption, id] : kinds)
            (void)optBox->add(word("general", caption), id);
        optBox->setIndex(0);
        optBox->show();
        setHeight(gp(shortHeight));
        break;
    }
    default: {
        const Tcolumn* col = g && g->hasColumns() ? g->columns().getitem(column) : nullptr;
        // A column that cannot be looked up is treated as text.
        prepareFor(col ? static_cast<int32_t>(col->fttype) : ftText);
        break;
    }
    }
    // Height and visibility are final by now, so layout and the owner's handlers see the finished
    // row.
    layout();
    if (onChangeAtt)
        onChangeAtt(this);
    if (onSizechange)
        onSizechange(this);
    invalidate();
    return true;
}

// Offers two operators for yes/no, three for text and six for integer and real. Equality is
// entered first, so index 0 selects it for every type.
void TgobSelectItem::prepareFor(int32_t type) {
    fttype = type;
    operatorBox->clear();
    (void)operatorBox->add(word("data", "equals"), filterop::equal);
    (void)operatorBox->add(word("data", "not equal to"), filterop::notEqual);
    if (type == ftText)
        (void)operatorBox->add(word("data", "contains"), filterop::like);
    if (type == ftInteger || type == ftReal) {
        (void)operatorBox->add(word("data", "greater than"), filterop::greater);
        (void)operatorBox->add(word("data", "greater than or equal to"), filterop::greaterOrEqual);
        (void)operatorBox->add(word("data", "less than"), filterop::less);
        (void)operatorBox->add(word("data", "less than or equal to"), filterop::lessOrEqual);
    }
    operatorBox->setIndex(0);
    // Emptied for every type, since savetoIni takes a filled option list as the sign that there is
    // an option to write.
    optBox->clear();
    if (type == ftYesNo) {
        (void)optBox->add(word("general", "yes"), 1);
        (void)optBox->add(word("general", "no"), 0);
        optBox->setIndex(0);
        optBox->show();
    } else {
        valEdit->show();
    }
    operatorBox->show();
    setHeight(gp(tallHeight));
}

int32_t TgobSelectItem::operatorCode() const {
    return operatorBox->getselId();
}

int32_t TgobSelectItem::optionCode() const {
    return optBox->getselId();
}

// The operator and the raw text go in first; the branches then add the typed value. An area row
// set to "greater than" with the text 250 gives that operator, strValue "250" and dValue 250.
void TgobSelectItem::apply(TfilterItem& item) const {
    const std::string text = valEdit->gettext();
    item.op = operatorCode();
    item.strValue = text;
    switch (colIndex) {
    case gobcol::caption:
    case gobcol::id:
        return;
    case gobcol::area:
    case gobcol::length:
    case gobcol::hectares:
        item.dValue = localNumber(text);
        return;
    case gobcol::objectType:
        // The object type is always compared for equality with the chosen type; the value
        // text, hidden for this attribute, must not turn it into a list.
        item.iValue = optionCode();
        item.op = filterop::equal;
        item.strValue = std::to_string(item.iValue);
        return;
    case gobcol::styleNumber:
        item.iValue = Tos::StrToInt(text);
        return;
    default:
        break;
    }
    // Reached by attribute columns only, as the object's own values have returned above. Text
    // columns need nothing beyond strValue.
    switch (fttype) {
    case ftInteger:
        item.iValue = Tos::StrToInt(text);
        break;
    case ftYesNo:
        // With no option chosen the code is -1, which counts as "no".
        item.bValue = optionCode() == 1;
        break;
    case ftReal:
        item.dValue = localNumber(text);
        break;
    default:
        break;
    }
}

// A manual row stores only its column number. The count is not written, and loadfromini restarts
// it at 0.
void TgobSelectItem::savetoIni(TQVini& ini, const std::string& section) const {
    ini.writeInteger(section, "column index", colIndex);
    if (isManual())
        return;
    ini.writeInteger(section, "operator", operatorCode());
    ini.writestring(section, "value", valEdit->gettext());
    if (optBox->items().count() > 0)
        ini.writeInteger(section, "option", optionCode());
}

bool TgobSelectItem::loadfromini(const TQVini& ini, const std::string& section) {
    const int32_t column = ini.readInteger(section, "column index", gobcol::objectType);
    if (column == manualColumn) {
        setManual(0);
        layout();
        return true;
    }
    // Must come before the keys below are read: it fills the operator and option lists and resets
    // their choice, so a later call would undo what was loaded.
    if (!chooseAttribute(column))
        return false;
    // Without the key the operator stays at equality, as prepareFor left it.
    if (ini.valueExists(section, "operator"))
        operatorBox->setselid(ini.readInteger(section, "operator", filterop::equal));
    valEdit->settext(ini.readString(section, "value", ""));
    if (optBox->items().count() > 0)
        optBox->setselid(ini.readInteger(section, "option", 0));
    return true;
}

void TgobSelectItem::doAttClick(plat::TObject*) {
    const int32_t id = attBox->getselId();
    // Picking the same attribute again is ignored while the operator list is visible, which keeps
    // the chosen operator. For the object type that list is hidden, so the choice is run again.
    if (id != colIndex || !operatorBox->visible())
        (void)chooseAttribute(id);
}

void TgobSelectItem::doValueChange(plat::TObject*) {
    if (onChange)
        onChange(this);
}

// Runs twice for one click when delayed events are available: the button's call only queues a
// second one, whose TDelayedEvent sender leads on to onDelete. Otherwise onDelete is raised at
// once.
void TgobSelectItem::doDelete(plat::TObject* sender) {
    // The owner frees the row, and with it the button whose click is still being handled: the
    // owner hears of it once that click has returned. A row freed meanwhile hears nothing.
    if (!dynamic_cast<TDelayedEvent*>(sender) && TDelayedEvent::available()) {
        (void)TDelayedEvent::create(0, {this, &TgobSelectItem::doDelete});
        return;
    }
    if (onDelete)
        onDelete(this);
}

void TgobSelectItem::doResize(plat::TObject*) {
    layout();
}

// At scale 1 and width 240, right is 236, the button starts at 196 and the attribute list runs
// from 70 for 122 pixels. The minimum of 20 keeps widths positive in a narrow row.
void TgobSelectItem::layout() {
    const int32_t butW = gp(40);
    const int32_t right = width() - gp(4);
    delBut->setBounds(right - butW, gp(4), butW, gp(20));
    if (isManual())
        return;
    const int32_t l = gp(70);
    attBox->setBounds(l, gp(4), std::max(right - butW - gp(4) - l, gp(20)), gp(20));
    int32_t y = gp(28);
    if (operatorBox->visible()) {
        operatorBox->setBounds(l, y, std::max(right - l, gp(20)), gp(20));
        y += gp(24);
    }
    // Option and value share one rectangle, because at most one of them is visible.
    optBox->setBounds(l, y, std::max(right - l, gp(20)), gp(20));
    valEdit->setBounds(l, y, std::max(right - l, gp(20)), gp(20));
}

void TgobSelectItem::paint() {
    plat::gfx::Canvas& c = canvas();
    const TColor face = plat::ui::colorToRGB(plat::ui::clBtnFace);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(r_colour::FadeColour(face, 0xFFFFFF, 20));
    c.fillRect(clientRect());
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.pen().setColor(0x808080);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(clientRect());
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.font().setColor(0);
    if (isManual()) {
        const std::string t =
            std::to_string(manualCnt) + " " + word("data", "objects manually selected");
        c.textOut(gp(4), (height() - c.textHeight(t)) / 2, t);
    } else {
        c.textOut(gp(4), gp(6), word("data", "attribute"));
        // Starts 2 below layout's 28 and takes the same step of 24, so labels stay level with
        // their controls; change both together.
        int32_t y = gp(30);
        if (operatorBox->visible()) {
            c.textOut(gp(4), y, word("data", "operation"));
            y += gp(24);
        }
        if (optBox->visible())
            c.textOut(gp(4), y, word("data", "option"));
        else if (valEdit->visible())
            c.textOut(gp(4), y, word("data", "value"));
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

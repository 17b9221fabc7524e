/*
 * Two pop-up pickers that list symbols by name, draw them as rows and hand back the chosen symbol
 * with its id. Both constructors set the list up through prepare and give the rows symbol ids.
 * Then execute runs the base pop-up, turns the selected row's id into a symbol and stores both
 * results. One picker borrows the caller's symbol set, which must outlive it, while the other owns
 * the set it builds.
 */
#include "editors/TpickSymbol.h"

#include "controls/TlistBox.h"
#include "editors/r_symbolEdit_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

namespace qv {

namespace {

using r_symbolEdit::gp;

void prepare(TPopList2& pop, plat::ui::TDrawItemEvent draw) {
    pop.totheright = true;
    pop.caption = word("styles", "Pick symbol");
    pop.lb->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    pop.lb->setItemHeight(gp(24));
    pop.lb->onDrawItem = draw;
}

// The tag that comes with a name becomes the row's id. Drawing and execute pass that id to
// getSymbol, so the row number is never used to find a symbol.
void fillFrom(TlistBox& lb, TmicroSymbols& set) {
    plat::TStringList names;
    set.getSymbolNames(names, false, false);
    for (int32_t i = 0; i < names.count(); ++i)
        lb.add(names[i], static_cast<int32_t>(names.tag(i)));
}

void drawRow(TlistBox& lb, TmicroSymbols* set, int32_t index, const TRect& rect,
             plat::ui::TOwnerDrawState state, bool enabled) {
    // An index outside the list, such as -1, has no text or id to read.
    if (index < 0 || index >= lb.count())
        return;
    r_symbolEdit::TsymbolRow how;
    how.selected = (state & plat::ui::odSelected) != 0;
    how.back = how.selected ? 0xFFFFFF : dlgColour;
    how.disabled = !enabled;
    how.colour = 0;
    how.fillColour = 0;
    r_symbolEdit::drawSymbolRow(lb.canvas(), rect, lb.items().strings(index), set,
                                set != nullptr ? set->getSymbol(lb.getID(index)) : nullptr, how);
}

} // namespace

TpickSymbol::TpickSymbol(int32_t x, int32_t y, TmicroSymbols* set) : TPopList2(x, y), symbols(set) {
    prepare(*this, {this, &TpickSymbol::dodrawItem});
    if (symbols != nullptr)
        fillFrom(*lb, *symbols);
}

TpickSymbol::~TpickSymbol() = default;

bool TpickSymbol::execute() {
    if (!TPopList2::execute())
        return false;
    const int32_t row = lb->itemIndex();
    // Accepting the pop-up without a selected row counts as no pick, even though the base call
    // returned true.
    if (row < 0 || symbols == nullptr)
        return false;
    fresultid = lb->getID(row);
    sy = symbols->getSymbol(fresultid);
    return true;
}

void TpickSymbol::dodrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                             plat::ui::TOwnerDrawState state) {
    drawRow(*lb, symbols, index, rect, state, enabled());
}

TpickSymbol2::TpickSymbol2(TcustomSymbols* library) : TPopList2(0, 0), symbols(library) {
    prepare(*this, {this, &TpickSymbol2::dodrawItem});
    if (library != nullptr) {
        // The row ids added below are the library items' codes, but execute looks them up in symb,
        // so both must come from the same library.
        symb = std::make_unique<TmicroSymbols>();
        symb->loadSymbols(*library);
        for (int32_t i = 0; i < library->getcount(); ++i) {
            TsymbolElements* s = library->getItem(i);
            if (s != nullptr)
                lb->add(s->name, s->code);
        }
    } else {
        // Folder and file name are joined as they stand, so resourcedir has to end in a path
        // separator.
        symb = std::make_unique<TmicroSymbols>(
            os && !os->resourcedir.empty() ? os->resourcedir + "symbols.ini" : std::string());
        fillFrom(*lb, *symb);
    }
}

TpickSymbol2::~TpickSymbol2() = default;

bool TpickSymbol2::execute(const plat::ui::TControl& button) {
    if (!TPopList2::execute(button))
        return false;
    const int32_t row = lb->itemIndex();
    if (row < 0)
        return false;
    fresultid = lb->getID(row);
    sy = symb->getSymbol(fresultid);
    return true;
}

void TpickSymbol2::dodrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                              plat::ui::TOwnerDrawState state) {
    drawRow(*lb, symb.get(), index, rect, state, enabled());
}

} // namespace qv

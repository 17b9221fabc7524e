/*
 * Shows the symbols of one library in a list at the left, the standard symbols in a read-only list
 * at the right, and two tab pages for the chosen symbol. setMs picks the library, hands it to the
 * pages and refills the left list; a click there passes the row index on. This relies on row i
 * standing for symbol i of the library. The editing page is built when its tab is first opened, so
 * se is null until then and its users test for that.
 */
#include "editors/TsymbolEditPage.h"

#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "editors/TsymEdit.h"
#include "editors/TsymManage.h"
#include "editors/TsymbolEditor.h"
#include "editors/r_symbolEdit_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/TdraRecords.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>

namespace qv {

namespace {
using r_symbolEdit::gp;
} // namespace

// The order matters: setMs dereferences sm and listBox, so both exist before it runs, and the
// resize handler, which also uses tabs and listBox3, is attached after all of them.
TsymbolEditPage::TsymbolEditPage(plat::ui::TComponent* aowner, TmicroStyle* style, int32_t anOption)
    : TQVcontrol(aowner), ms(style), option(anOption) {
    setproc("create");
    seterr("a");
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox->setItemHeight(gp(32));
    listBox->onDrawItem = {this, &TsymbolEditPage::dodrawItem};
    listBox->onClick = {this, &TsymbolEditPage::doclick};
    listBox3 = new TlistBox(this);
    listBox3->setParent(this);
    listBox3->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox3->setItemHeight(gp(32));
    listBox3->onDrawItem = {this, &TsymbolEditPage::dodrawItem};
    listBox3->readonly = true;
    seterr("b");
    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->onTab = {this, &TsymbolEditPage::doclick};
    tabs->backcolour = dlgColour;
    manageT = tabs->add(word("", "Manage symbols"), 1);
    sm = new TsymManage(this, style);
    sm->tabs = tabs;
    sm->listBox = listBox;
    manageT->setPage(sm);
    editT = tabs->add(word("", "Edit symbol"), 2);
    // No symbol is selected at the start, so the editing tab begins grayed.
    editT->grayed = true;
    sm->editT = editT;
    seterr("c");
    setMs(style);
    onResize = {this, &TsymbolEditPage::doresize};
    tabs->setSel(manageT);
}

// Handlers are cleared first so that no resize or tab event reaches this object while its base
// class is being destroyed.
TsymbolEditPage::~TsymbolEditPage() {
    onResize = {};
    if (tabs != nullptr)
        tabs->onTab = {};
}

void TsymbolEditPage::setMs(TmicroStyle* style) {
    ms = style;
    TmicroLibrary* set = ms != nullptr ? ms->microLibrary.get() : nullptr;
    symbols = nullptr;
    switch (option) {
    case 0:
        symbols = set != nullptr ? set->getSSS() : nullptr;
        break;
    case 1:
        symbols = &dra::symbolLibrary();
        break;
    case 2:
        symbols = set != nullptr ? set->intStyleSetSymbols.get() : nullptr;
        break;
    default:
        break;
    }
    sm->symbols = symbols;
    sm->fms = style;
    // The old selection was an index into the former library, so the editing page goes back to no
    // symbol.
    if (se != nullptr) {
        se->symbols = symbols;
        se->ms = style;
        se->setIndex(-1);
    }
    listBox->items().clear();
    if (symbols != nullptr)
        for (int32_t i = 0; i < symbols->getcount(); ++i) {
            // A null symbol still gets a row, with an empty name and code 0; skipping it would
            // shift the later rows, and row and symbol index would no longer agree.
            TsymbolElements* s = symbols->getItem(i);
            listBox->add(s != nullptr ? s->name : std::string(), s != nullptr ? s->code : 0);
        }
    sm->setIndex(-1);
    invalidate();
}

// Builds the editing page on first use and refreshes it on each opening. The change handler is
// copied every time because onChanged may be assigned after the page was built.
void TsymbolEditPage::showEditPage() {
    if (se == nullptr) {
        se = new TsymEdit(this);
        se->listBox = listBox;
        se->ms = ms;
        se->symbols = symbols;
        se->editT = editT;
        sm->se = se;
        editT->setPage(se);
    }
    se->onChanged = onChanged;
    if (se->editor != nullptr)
        se->editor->onChange = onChanged;
    se->setIndex(sm->findex);
}

// Serves the list and the tabs, told apart by the sender. While another tab is in front, se is not
// told of a new row; showEditPage catches up when tab 2 opens.
void TsymbolEditPage::doclick(plat::TObject* sender) {
    if (sender == listBox) {
        sm->setIndex(listBox->itemIndex());
        if (se != nullptr && tabs->fsel != nullptr && tabs->fsel->id == 2)
            se->setIndex(sm->findex);
    } else if (auto* tab = dynamic_cast<Ttab*>(sender); tab != nullptr && tab->id == 2) {
        showEditPage();
    }
}

void TsymbolEditPage::doresize(plat::TObject*) {
    const int32_t W = width();
    const int32_t H = height();
    // Before scaling, the list spans 4 to 204 and the tabs start at 208. The max calls keep each
    // size at 1 or more when the page is smaller than its margins, as at height 0.
    listBox->setBounds(gp(4), gp(18), gp(200), std::max(H - gp(22), 1));
    listBox3->setBounds(std::max(W - gp(204), 0), gp(18), gp(200), std::max(H - gp(22), 1));
    r_symbolEdit::fillStandardSymbols(*listBox3, ms != nullptr ? ms->fsymbols.get() : nullptr);
    tabs->setBounds(gp(208), 0, std::max(W - gp(208), 1), std::max(H, 1));
    sm->onChanged = onChanged;
}

void TsymbolEditPage::dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                                 plat::ui::TOwnerDrawState state) {
    auto* lb = dynamic_cast<TlistBox*>(control);
    if (lb == nullptr || index < 0 || index >= lb->count())
        return;
    r_symbolEdit::TsymbolRow how;
    how.selected = (state & plat::ui::odSelected) != 0;
    how.disabled = !enabled();
    TmicroLibrary* set = ms != nullptr ? ms->microLibrary.get() : nullptr;
    if (lb == listBox3)
        how.back = r_colour::FadeColour(dlgColour, 0xFFFFFF, 40);
    else if (option == 0 && set != nullptr && set->symbolsOption != 0)
        how.back = r_colour::FadeColour(dlgColour, 0xFFFFFF, 30);
    else
        how.back = how.selected ? 0xFFFFFF : dlgColour;
    TmicroSymbols* draw = ms != nullptr ? ms->fsymbols.get() : nullptr;
    TsymbolElements* sy = nullptr;
    // The standard list finds its symbol by the ID stored with the row, the library list by the
    // row index itself.
    if (lb == listBox3)
        sy = draw != nullptr ? draw->getSymbol(lb->getID(index)) : nullptr;
    else if (symbols != nullptr)
        sy = symbols->getItem(index);
    r_symbolEdit::drawSymbolRow(lb->canvas(), rect, lb->items().strings(index), draw, sy, how);
}

void TsymbolEditPage::paint() {
    plat::gfx::Canvas& c = canvas();
    r_symbolEdit::paintPageBackground(c, clientRect());
    std::string caption = "custom symbols available";
    if (option == 1)
        caption = "symbols in the system symbol set";
    else if (option == 2)
        caption = ms != nullptr && !ms->fname.empty() ? "symbols in the style file"
                                                      : "symbols in the symbol file";
    // With a clear brush the captions are drawn without a filled box behind the text.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(gp(4), gp(2), word("styles", caption));
    c.textOut(listBox3->left(), gp(2), word("styles", "standard symbols always available"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

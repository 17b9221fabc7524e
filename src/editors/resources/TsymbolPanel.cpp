/*
 * Offers a side menu for creating, editing, importing and exporting custom symbols. doClick closes
 * the open editor, hides symbolPage, and then either opens a TsymbolEditor on one symbol or hands
 * the work to symbolPage. The field sy is the symbol being edited: doCustomChange passes its edits
 * to the shared library from dra::symbolLibrary(), and doCustomClose may remove it again. Symbols
 * made from a drawing, a character or another symbol are added to that library first and then
 * edited like the rest.
 */
#include "editors/resources/TsymbolPanel.h"

#include "controls/TPopFontChar.h"
#include "controls/TPopList2.h"
#include "controls/TcheckBox.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "editors/TpickSymbol.h"
#include "editors/TsymbolEditor.h"
#include "editors/resources/TsymbolUtils.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TdraRecords.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>

namespace qv {

namespace {

// Scales a pixel measure through os. Without os the fraction is cut off, so 0.9 becomes 0; callers
// that need at least one pixel have to ensure it themselves.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string utility(const std::string& text) {
    return word("utility", text);
}

// A definition text without its leading code and "=".
std::string withoutCode(const std::string& def) {
    const std::size_t eq = def.find('=');
    return eq == std::string::npos ? def : def.substr(eq + 1);
}

} // namespace

TsymbolPanel::TsymbolPanel(plat::ui::TComponent* aowner, TmicroStyle* styles)
    : Tsidemenu(aowner), ms(styles) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    Tsidemenuitem* one = add(utility("Import a symbol"), idImportOne);
    const std::string arrow = "->  ";
    one->menu->add(arrow + utility("from a DRA file of lines and/or polygons"), subFromDrawing);
    one->menu->add(arrow + utility("from a character in a font"), subFromCharacter);
    one->menu->add(arrow + utility("from an existing symbol"), subFromSymbol);
    add(utility("Create symbol"), idCreate);
    add(utility("Edit symbol"), idEdit)->endOfGroup = true;
    add(utility("Change symbol set"), idChangeSet);
    add(utility("Import symbols"), idImport);
    add(utility("Export symbols"), idExport);
    add(utility("Manage symbols"), idManage);
    // The height follows from the entries, so it is set after they have all been added.
    setHeight(std::max(naturalHeight(), 1));
    onClick = {this, &TsymbolPanel::doClick};
}

// The click handler is cleared and the editor freed while the panel is still whole. The page can
// outlive the panel, so its free notification is withdrawn, or it would later notify a destroyed
// object.
TsymbolPanel::~TsymbolPanel() {
    markDestroying();
    onClick = {};
    freeEditor();
    if (symbolPage)
        removeFreeNotification(symbolPage);
}

// Forgets the editor or the page when either is destroyed elsewhere, so the null checks in the
// other methods can be relied on.
void TsymbolPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == symbolEdit)
        symbolEdit = nullptr;
    if (component == symbolPage)
        symbolPage = nullptr;
}

void TsymbolPanel::freeEditor() {
    if (!symbolEdit)
        return;
    TsymbolEditor* e = symbolEdit;
    // The field is cleared before the delete, so the notification that the delete may raise finds
    // nothing to do, and a nested call returns at once. Dropping onChange keeps the dying editor
    // from calling doCustomChange.
    symbolEdit = nullptr;
    e->onChange = {};
    delete e;
}

void TsymbolPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Edit, manage and export need at least one custom symbol, so they follow the library's count.
void TsymbolPanel::reenter() {
    const bool any = dra::symbolLibrary().getcount() > 0;
    for (int32_t id : {idEdit, idManage, idExport})
        enable(id, any);
}

void TsymbolPanel::doCustomChange(plat::TObject*) {
    if (sy)
        dra::symbolLibrary().update(sy);
}

// A null sender after the create command discards the symbol just made; with another sender or
// another command the symbol stays in the library. In both cases the editor is freed.
void TsymbolPanel::doCustomClose(plat::TObject* sender) {
    if (!sender && lastCommand == idCreate && sy) {
        TcustomSymbols& lib = dra::symbolLibrary();
        // The index is negative when the symbol is no longer in the library; then just the pointer
        // is dropped.
        const int32_t at = lib.indexOf(sy);
        if (at >= 0)
            lib.Delete(at);
        sy = nullptr;
    }
    highlight(-1);
    freeEditor();
}

std::string TsymbolPanel::pickFile(int32_t type) {
    if (onPickFile)
        return onPickFile(type);
    Tpick picker;
    return picker.Open(fx, fy, type) ? picker.getFname() : std::string();
}

// Returns the code of the chosen symbol, or 0 when the list is cancelled, which doClick takes as
// no symbol.
int32_t TsymbolPanel::pickCustom() {
    if (onPickCustom)
        return onPickCustom();
    TPopList2 pop(fx, fy);
    pop.caption = word("styles", "Pick symbol");
    pop.lb->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    pop.lb->setItemHeight(gp(24));
    pop.lb->onDrawItem = {this, &TsymbolPanel::dodrawItem};
    TcustomSymbols& lib = dra::symbolLibrary();
    for (int32_t i = 0; i < lib.getcount(); ++i)
        if (TsymbolElements* s = lib.getItem(i))
            pop.lb->add(s->name, s->code);
    if (!pop.execute())
        return 0;
    return pop.lb->getItemId();
}

void TsymbolPanel::showPage(int32_t option, bool visible) {
    if (!symbolPage)
        return;
    symbolPage->setOption(option);
    symbolPage->setVisible(visible);
}

// Lets the hidden page turn its current source into a symbol and returns that symbol, or null
// after a message. The caller must set the source on the page beforehand.
TsymbolElements* TsymbolPanel::convert(int32_t option) {
    if (!symbolPage)
        return nullptr;
    TcustomSymbols& lib = dra::symbolLibrary();
    const int32_t before = lib.getcount();
    showPage(TsymbolPanel::idImportOne, false);
    showPage(option, false);
    // Success needs both a true result and a larger library. The new symbol is taken to be the
    // last one: if the count goes from 12 to 13, it is at index 12.
    if (!symbolPage->execute() || lib.getcount() <= before) {
        message(word("styles", "No symbol was made: nothing in it could be drawn"));
        return nullptr;
    }
    return lib.getItem(lib.getcount() - 1);
}

void TsymbolPanel::doClick(plat::TObject*) {
    // The clicked ids are copied before setsel clears the menu's selection. lastCommand outlives
    // this call, because doCustomClose uses it to tell a created symbol from an edited one.
    const int32_t top = ftopid;
    const int32_t sub = fid;
    lastCommand = top;
    setsel(nullptr);
    highlight(top);
    if (item)
        item->setStatus("");
    freeEditor();
    if (symbolPage)
        symbolPage->setVisible(false);
    TcustomSymbols& lib = dra::symbolLibrary();
    switch (top) {
    case idEdit: {
        const int32_t code = pickCustom();
        // The style set's symbols are searched when there are any, otherwise the custom library.
        // Code 0 skips both searches and gives null.
        TsymbolElements* s = code != 0 && ms && ms->fsymbols
                                 ? ms->fsymbols->getSymbol(code)
                                 : (code != 0 ? lib.find(code) : nullptr);
        if (!s) {
            highlight(-1);
            break;
        }
        sy = s;
        docustom(sy);
        break;
    }
    case idCreate:
        // The new symbol comes from the library before any editing, which is why closing with a
        // null sender has to delete it.
        sy = lib.newSymbol();
        docustom(sy);
        break;
    case idImportOne:
        if (sub == subFromDrawing) {
            const std::string file = pickFile(1);
            if (file.empty() || !symbolPage)
                break;
            symbolPage->setDra(file);
            if (TsymbolElements* made = convert(TsymbolUtils::optFromDrawing)) {
                sy = made;
                docustom(sy);
            }
        } else if (sub == subFromCharacter) {
            // The choice is copied out of the popup, which is destroyed at the end of its block,
            // before the page uses it.
            Tcharacter choice;
            bool chosen = false;
            if (onPickCharacter) {
                chosen = onPickCharacter(choice);
            } else {
                TPopFontChar pop(fx, fy);
                chosen = pop.execute();
                if (chosen) {
                    choice.font = pop.fp->fontname();
                    choice.ch = pop.ch;
                    choice.bold = pop.boldBox->fchecked;
                    choice.italic = pop.italicBox->fchecked;
                }
            }
            if (!chosen || !symbolPage)
                break;
            symbolPage->fontname = choice.font;
            symbolPage->ch = choice.ch;
            symbolPage->bold = choice.bold;
            symbolPage->italic = choice.italic;
            if (TsymbolElements* made = convert(TsymbolUtils::optFromCharacter)) {
                sy = made;
                docustom(sy);
            }
        } else if (sub == subFromSymbol) {
            TsymbolElements* picked = nullptr;
            // Declared outside the branch so that the popup lives until the copy is made, since
            // picked is taken from it.
            std::unique_ptr<TpickSymbol> pop;
            if (onPickSymbol) {
                picked = onPickSymbol();
            } else if (ms && ms->fsymbols) {
                pop = std::make_unique<TpickSymbol>(fx, fy, ms->fsymbols.get());
                if (pop->execute())
                    picked = pop->sy;
            }
            if (!picked)
                break;
            // A copy under a fresh code of the custom library: the picked symbol itself may be a
            // standard symbol, or a custom one whose definition the editor would overwrite.
            TsymbolElements copy;
            copy.assign(*picked);
            copy.name = word("general", "copy of") + " " + picked->name;
            // The library returns an index, and sy must be the library's own symbol: the local
            // copy is gone at the end of this block.
            const int32_t at = lib.add(withoutCode(copy.getdef()));
            sy = lib.getItem(at);
            docustom(sy);
        }
        break;
    case idImport: {
        const std::string file = pickFile(129);
        if (file.empty() || !symbolPage)
            break;
        if (item)
            item->setStatus(file);
        // The file is set before the page is shown and run, so that the page works on the new
        // choice.
        symbolPage->setsymbols(file);
        showPage(idImport, true);
        symbolPage->execute();
        break;
    }
    case idExport:
        // Export runs at once on the visible page, whereas manage below just shows it and waits
        // for the user.
        showPage(idExport, true);
        if (symbolPage)
            symbolPage->execute();
        break;
    case idManage:
        showPage(idManage, true);
        break;
    case idChangeSet: {
        const std::string file = pickFile(129);
        // Loads straight into the shared library, without the page; a cancelled choice leaves the
        // current set alone.
        if (!file.empty())
            lib.loadFromTextFile(file);
        break;
    }
    default:
        break;
    }
}

// Opens the editor on the symbol at the place of the click. An editor that is already visible is
// hidden instead, and the symbol is not loaded; doClick frees the editor first, so its own calls
// build a new one.
void TsymbolPanel::docustom(TsymbolElements* symbol) {
    if (!symbolEdit) {
        symbolEdit = new TsymbolEditor(this);
        symbolEdit->onChange = {this, &TsymbolPanel::doCustomChange};
        // Has notification clear symbolEdit if the editor is destroyed by something other than
        // freeEditor.
        freeNotification(symbolEdit);
    } else if (static_cast<plat::ui::TControl*>(symbolEdit)->visible()) {
        symbolEdit->setVisible(false);
        return;
    }
    symbolEdit->ms = ms;
    auto* mainForm = dynamic_cast<plat::ui::TWinControl*>(plat::ui::application().mainForm());
    // The main form is preferred as parent, so the editor is not confined to the panel's area; the
    // panel's own parent is the fallback. The click position is in screen coordinates and is
    // converted to those of the host.
    plat::ui::TWinControl* host = mainForm ? mainForm : parent();
    symbolEdit->setParent(host);
    TPoint p{fx, fy};
    if (host)
        p = host->screenToClient(p);
    symbolEdit->setBounds(p.x, p.y, gp(450), gp(450));
    symbolEdit->doresize(symbolEdit);
    symbolEdit->setVisible(true);
    symbolEdit->bringToFront();
    symbolEdit->setelements(symbol);
}

// Draws one row of the pickCustom list: the symbol in a column on the left, its name to the right.
// The disabled look follows the panel's state, not the list's, and suppresses the selection
// colour.
void TsymbolPanel::dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                              plat::ui::TOwnerDrawState state) {
    auto* lb = dynamic_cast<TlistBox*>(control);
    if (!lb || index < 0 || index >= lb->count())
        return;
    namespace gx = plat::gfx;
    gx::Canvas& c = lb->canvas();
    const bool sel = (state & plat::ui::odSelected) != 0;
    const bool off = !enabled();
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(off ? gx::RGB(220, 220, 220) : 0xFFFFFF);
    c.fillRect(rect);
    if (sel && !off) {
        c.brush().setColor(os ? os->selColour : gx::RGB(172, 200, 234));
        // The selection starts 36 scaled pixels in, so the symbol keeps its plain background.
        c.fillRect({rect.left + gp(36), rect.top, rect.right, rect.bottom});
    }
    c.font().setName(os ? os->ffontname : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(off ? gx::RGB(128, 128, 128) : 0);
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    const std::string shown = lb->items().strings(index);
    // Centres the name vertically: in a row from 48 to 72 with text 14 high, it starts at 48 + (24
    // - 14) / 2 = 53.
    c.textOut(rect.left + gp(44), rect.top + (rect.bottom - rect.top - c.textHeight(shown)) / 2,
              shown);
    // The symbol is centred in the left column. A row whose code is not found shows its name
    // alone, and the lower bound of 1 matters because 0.9 can scale down to 0.
    if (ms && ms->fsymbols)
        if (TsymbolElements* s = ms->fsymbols->getSymbol(lb->getID(index)))
            ms->fsymbols->DrawSymbol(c, rect.left + gp(18), (rect.top + rect.bottom) / 2, gp(18),
                                     std::max(gp(0.9), 1), -1, -1, 0.0, s);
}

} // namespace qv

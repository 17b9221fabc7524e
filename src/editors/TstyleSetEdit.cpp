/*
 * Builds the style set editor from three nested controls: a panel with a title bar and tabs, a
 * page for the style entries and a page for the custom symbols. They work on one style object and
 * the library it holds. Selections travel from the list page into the entry editor or the range
 * editor, while edits travel outwards: a page marks the library as changed, then raises onChanged,
 * which the panel uses to enable its refresh button before it tells the host. The children hold
 * plain pointers to each other and to the library, so handlers and links are cut before anything
 * is destroyed.
 */
#include "editors/TstyleSetEdit.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "editors/TmicroPage.h"
#include "editors/TmicroRange.h"
#include "editors/TmicroStyleEdit.h"
#include "editors/TnumberPage.h"
#include "editors/TstyleNamePage.h"
#include "editors/TsymbolEditPage.h"
#include "editors/TsymbolPage.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"

#include <algorithm>

namespace qv {

using r_styleEdit2::captionFont;
using r_styleEdit2::gp;
using r_styleEdit2::interfaceFont;
using r_styleEdit2::styles;

namespace {

constexpr TColor kNavy = 0x800000; // RGB 0, 0, 128
constexpr TColor kWhite = 0xFFFFFF;

} // namespace

// ---- the "Style set" page

TstylesEdit::TstylesEdit(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), fms(style), microNum(std::make_unique<TmicroNum>()) {
    colour = dlgColour;
    withBackground = true;
    capH = gp(18);
    // Both the style and its library may be missing, so the library is tested before each use.
    TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr;
    if (lib)
        microNum->setLib(lib);
    const plat::TNotifyEvent click{this, &TstylesEdit::doClick};
    listpage = new TmicroPage(this, style);
    listpage->setParent(this);
    listpage->withNumbers = true;
    // One numbering object serves the list page, the entry editor and the number page, so all
    // three work from the same numbers. It belongs to this control.
    listpage->microNum = microNum.get();
    tabs = new Ttabs(this);
    tabs->setParent(this);
    mse = new TmicroStyleEdit(this, true, style);
    mse->microNum = microNum.get();
    // The name page owns this array; only its address is kept here. doClick and setIndex fill it
    // and then pass it to the entry editor.
    ma = mse->namePage->fma.get();
    range = new TmicroRange(this);
    range->setParent(this);
    range->ms = style;
    range->setVisible(false);
    emptyPage = new TemptyPage(this);
    emptyPage->setParent(this);
    emptyPage->setVisible(false);
    saveBut = new Tbutton(this);
    saveBut->setParent(this);
    saveBut->setCaption(word("style", "Save as the system style set"));
    saveBut->onClick = click;
    importPage = new TimportPage(this);
    numberPage = new TnumberPage(this, style);
    numberPage->microNum = microNum.get();
    editT = tabs->add(word("style", "Edit selected style"), 1);
    numT = tabs->add(word("style", "Style numbers"), 3);
    importT = tabs->add(word("style", "Import styles"), 2);
    editT->setPage(mse);
    numT->setPage(numberPage);
    importT->setPage(importPage);
    numberPage->setType(6);
    // Wiring.
    listpage->onSelected = click;
    listpage->onChanged = {this, &TstylesEdit::doChanged};
    tabs->onTab = click;
    mse->onchange = {this, &TstylesEdit::doDefChange};
    mse->onNameChange = {this, &TstylesEdit::doNameChange};
    mse->namePage->onSizeChange = {listpage, &TmicroPage::doSizeChange};
    range->onchange = {this, &TstylesEdit::doRangeChange};
    numberPage->onChanged = {this, &TstylesEdit::doDefChange};
    numberPage->onReorder = {listpage, &TmicroPage::doSizeChange};
    // These links let the list page drive its neighbours directly. They are not owned, and the
    // destructor clears them.
    listpage->importListBox = importPage->listBox;
    listpage->importPage = importPage;
    importPage->listBox->onClick = {listpage, &TmicroPage::doClick};
    listpage->numberPage = numberPage;
    listpage->mse = mse;
    listpage->range = range;
    if (fms && fms->fsymbols && lib)
        fms->fsymbols->StyleSetSymbols = lib->getSSS();
    tabs->setSel(editT);
    // Attached after every child exists, because doResize places them all. The setBounds below
    // then brings the first layout.
    onResize = {this, &TstylesEdit::doResize};
    setBounds(0, 0, gp(950), gp(600));
    doChangeSize(this);
    // Starts with the first entry of type 6 selected, if the set has one.
    setIndex(-1);
}

TstylesEdit::~TstylesEdit() {
    markDestroying();
    // Without this, a size change during the teardown could still run doResize on children that
    // are already gone.
    onResize = {};
    if (tabs) {
        tabs->onTab = {};
        // The pages are the editor's own and go before the strip that shows them.
        for (auto& t : tabs->list)
            t->fpage = nullptr;
    }
    if (listpage) {
        listpage->onSelected = {};
        // The list page must not follow a pointer to a neighbour destroyed before it.
        listpage->mse = nullptr;
        listpage->range = nullptr;
        listpage->numberPage = nullptr;
        listpage->importPage = nullptr;
        listpage->importListBox = nullptr;
    }
}

// Empty without the os object, which saveAsSystem treats as a failure.
std::string TstylesEdit::systemStylesFile() {
    return os ? os->fconfig + "styles.ini" : std::string();
}

void TstylesEdit::setCaption(const std::string& text) {
    fcaption = text;
    // A set with a caption is not offered for saving as the system set. The layout follows at
    // once, since the list page takes over the strip that the button used.
    saveBut->setVisible(fcaption.empty());
    doResize(this);
    invalidate();
}

// A negative index asks for the first entry of type 6. Any other index is counted from firstStyle,
// so index 2 with firstStyle at 5 means entry 7 of the library. When no entry is found the editor
// is hidden, and findex and the list selection stay as they were.
void TstylesEdit::setIndex(int32_t index) {
    TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr;
    TmicroLibraryItem* e = nullptr;
    if (lib) {
        if (index < 0) {
            for (int32_t i = lib->firstStyle(); i < lib->getcount() && !e; ++i)
                if (lib->getItem(i)->obtype == 6)
                    e = lib->getItem(i);
        } else {
            e = lib->getItem(index + lib->firstStyle());
        }
    }
    if (!e) {
        mse->setVisible(false);
        return;
    }
    findex = lib->IndexOf(e);
    // The array is reused from one selection to the next, so it is emptied before the single entry
    // goes in.
    ma->clear();
    ma->add(e);
    mse->setMa(ma);
    listpage->setSel(e);
    showEditors(1);
}

void TstylesEdit::setMli(TmicroLibraryItem* entry) {
    listpage->setSel(entry);
    // Runs the same path as a selection made in the list. A null entry therefore ends in the
    // branch for no selection.
    doClick(entry);
}

// Brings the page up to date after a visit to the custom symbols, which the panel reports when its
// first tab is chosen again. The symbol pages are renewed, those not made being skipped, and the
// style's symbols are pointed at the library's set again. The closing doDefChange redraws the list
// and passes the news on.
void TstylesEdit::reenter() {
    for (TsymbolPage* p : {mse->pointPage, mse->lineSymbolPage, mse->lineSymbol2Page,
                           mse->fillSymbolPage, mse->fillSymbol2Page})
        if (p)
            p->reenter();
    if (TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr; lib && fms->fsymbols)
        fms->fsymbols->StyleSetSymbols = lib->getSSS();
    doDefChange(this);
}

void TstylesEdit::doChanged(plat::TObject* sender) {
    if (onChanged)
        onChanged(sender);
}

// The common end of an edit in the entry editor or the number page. The entry and the library are
// marked before the host is told, so a host that looks at the flags in its handler finds them set.
void TstylesEdit::doDefChange(plat::TObject* sender) {
    listpage->refreshList();
    if (mse->mli)
        mse->mli->changed = true;
    if (TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr)
        lib->changed = true;
    doChanged(sender);
}

void TstylesEdit::doRangeChange(plat::TObject* sender) {
    // The range editor marked its entries and the set changed; the host records it too.
    listpage->doRange(sender);
    doChanged(sender);
}

void TstylesEdit::doNameChange(plat::TObject* sender) {
    listpage->refreshSelected();
    // Names, numbers and attributes are edits of the set like any other.
    if (TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr)
        lib->changed = true;
    doChanged(sender);
}

void TstylesEdit::doChangeSize(plat::TObject*) {
    setBounds(left(), top(), xdivide + listpage->width() + 2, height());
}

// Chooses the editor by the number of selected rows: none shows the empty page, one or two the
// entry editor, three or more the range editor. On another tab all three stay hidden.
void TstylesEdit::showEditors(int32_t selected) {
    const bool editing = tabs->selected() == editT;
    mse->setVisible(editing && selected > 0 && selected <= 2);
    range->setVisible(editing && selected > 2);
    emptyPage->setVisible(editing && selected == 0);
    if (range->visible())
        range->bringToFront();
    if (emptyPage->visible())
        emptyPage->bringToFront();
}

// True only when the file has been written. The success then goes to onDone, or to r_edit::done
// when the host has set no handler.
bool TstylesEdit::saveAsSystem() {
    TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr;
    const std::string file = systemStylesFile();
    if (!lib || file.empty())
        return false;
    // The set writes through a temporary file renamed over the old one, and says why it failed.
    if (!lib->savetofile(file))
        return false;
    if (onDone)
        onDone();
    else
        r_edit::done();
    return true;
}

// Serves three kinds of sender: the save button, a tab of this strip, and an entry selected in the
// list. A sender that is none of these, null included, means that nothing is selected.
void TstylesEdit::doClick(plat::TObject* sender) {
    if (sender == saveBut) {
        (void)saveAsSystem();
        return;
    }
    if (auto* t = dynamic_cast<Ttab*>(sender)) {
        // A tab that belongs to another strip is ignored.
        if (t->tabs() != tabs)
            return;
        listpage->fWithImport = t == importT;
        listpage->invalidate();
        if (t == importT) {
            mse->setVisible(false);
            range->setVisible(false);
            emptyPage->setVisible(false);
        } else if (t == editT) {
            // The selection may have changed while another tab was open, so the editor is chosen
            // from the present count.
            showEditors(listpage->listBox->selCount());
        } else if (t == numT) {
            numberPage->reenter();
        }
        return;
    }
    TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr;
    auto* e = dynamic_cast<TmicroLibraryItem*>(sender);
    if (!e) {
        // With nothing selected the editor gives up its entries before it is hidden, and the
        // number page returns to type 6, its starting type.
        findex = -1;
        mse->letGo();
        mse->setVisible(false);
        range->setVisible(false);
        if (tabs->selected() == editT) {
            emptyPage->setVisible(true);
            emptyPage->bringToFront();
        }
        numberPage->setType(6);
        invalidate();
        return;
    }
    // The editor works on the same array as ma, so it lets go of the old entries before the new
    // ones are added below.
    mse->letGo();
    // The import list and the number page are refilled only when the object type differs, so
    // moving between entries of one type leaves them alone.
    if (importPage->fobtype != e->obtype)
        importPage->FillList(e->obtype);
    if (numberPage->fObType != e->obtype)
        numberPage->setType(e->obtype);
    findex = lib ? lib->IndexOf(e) : -1;
    const int32_t n = listpage->listBox->selCount();
    showEditors(n);
    for (int32_t i = 0; i < listpage->listBox->count(); ++i)
        if (listpage->listBox->selected(i))
            ma->add(listpage->entryAt(i));
    // An entry handed in by setMli may have no selected row, and the editor is then given that
    // entry alone.
    if (ma->getcount() == 0)
        ma->add(e);
    invalidate();
    // Comes last, when the array holds the whole selection.
    mse->setMa(ma);
}

void TstylesEdit::doResize(plat::TObject*) {
    // The list page keeps its own width, and everything to the right of it goes to the editors.
    xdivide = listpage->width() + 1;
    // Without a caption a strip of gp(28) stays free for the save button. With a height of 600, a
    // capH of 18 and gp leaving numbers as they are, bottom is 571, the list is 553 high and the
    // button starts at 576.
    const int32_t bottom = height() - 1 - (fcaption.empty() ? gp(28) : 0);
    listpage->setBounds(1, capH, listpage->width(), std::max(0, bottom - capH));
    const int32_t w = std::max(0, width() - xdivide - 2);
    tabs->setBounds(xdivide, capH, w, std::max(0, height() - 1 - capH));
    range->setBounds(xdivide, capH, std::max(0, width() - xdivide - 5),
                     std::max(0, height() - 1 - capH));
    const int32_t th = tabs->gettabheight();
    // Starts below the tab strip, so the tabs can still be clicked while nothing is selected.
    emptyPage->setBounds(xdivide, capH + th, w, std::max(0, height() - 1 - capH - th));
    saveBut->setBounds(width() - gp(4) - gp(200), height() - gp(24), gp(200), gp(20));
    saveBut->setVisible(fcaption.empty());
}

void TstylesEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.fillRect({0, 0, width(), capH});
}

// ---- the "Custom symbols" page

TsymbolSetEdit::TsymbolSetEdit(plat::ui::TComponent* aowner, int32_t aoption, TmicroStyle* style)
    : TQVcontrol(aowner), fms(style), option(aoption) {
    colour = dlgColour;
    withBackground = true;
    const plat::TNotifyEvent click{this, &TsymbolSetEdit::doClick};
    const auto box = [this, &click](const char* caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setColour(dlgColour);
        b->setCaption(styles(caption));
        b->onClick = click;
        return b;
    };
    sysBox = box("Use your system default symbol set");
    fileBox = box("Use a style file or symbol set file");
    styleBox = box("Use the project's custom symbols");
    std::bitset<256> types;
    types.set(104);
    types.set(129);
    openBut = new TopenFileButton(this, types, 129, "symbols");
    openBut->setParent(this);
    openBut->setCaption(styles("Choose file"));
    openBut->onResult = click;
    openBut->onAbort = {this, &TsymbolSetEdit::doAbort};
    TmicroLibrary* lib = library();
    // symbolsOption is 1 for the system's symbols, 2 for a file and 0 for the project's own. A
    // page with another `option` than 0 offers no such choice and shows the symbol editor alone.
    if (option == 0 && lib) {
        sysBox->setchecked(lib->symbolsOption == 1);
        fileBox->setchecked(lib->symbolsOption == 2);
        styleBox->setchecked(lib->symbolsOption == 0);
        if (lib->symbolsOption == 2)
            fname = lib->symbolsFile;
    }
    openBut->setEnabled(option == 0 && lib && lib->symbolsOption == 2);
    sep = new TsymbolEditPage(this, style, option);
    sep->setParent(this);
    // doClick asks for a file through this function. By default it presses the open button, whose
    // result comes back to doClick and whose refusal goes to doAbort.
    pickFile = [this] { openBut->click(); };
    onResize = {this, &TsymbolSetEdit::doResize};
    setBounds(0, 0, gp(940), gp(560));
}

TsymbolSetEdit::~TsymbolSetEdit() {
    markDestroying();
    onResize = {};
}

// Null without a style or without a library, which the callers have to check.
TmicroLibrary* TsymbolSetEdit::library() const {
    return fms ? fms->microLibrary.get() : nullptr;
}

// Makes the three boxes behave as one choice. The handlers are taken off while the ticks move, or
// setting a tick could enter doClick again. The open button can be used only with the file choice.
void TsymbolSetEdit::tick(TcheckBox* box) {
    for (TcheckBox* b : {sysBox, fileBox, styleBox}) {
        b->onClick = {};
        b->setchecked(b == box);
        b->onClick = {this, &TsymbolSetEdit::doClick};
    }
    openBut->setEnabled(box == fileBox);
}

void TsymbolSetEdit::doClick(plat::TObject* sender) {
    TmicroLibrary* lib = library();
    if (sender == sysBox || sender == fileBox || sender == styleBox) {
        tick(static_cast<TcheckBox*>(sender));
        // Ticking the file box changes nothing in the library yet. The option and the file name
        // are set in the branch of the open button, once a file has been chosen.
        if (sender == fileBox) {
            if (pickFile)
                pickFile();
            return;
        }
        fname.clear();
        if (lib)
            lib->symbolsFile.clear();
        invalidate();
        UpdateButtons();
    } else if (sender == openBut) {
        // Without a library or a file name there is nothing to load, and the present choice stays.
        if (!lib || openBut->fname.empty())
            return;
        fname = openBut->fname;
        lib->symbolsFile = fname;
        lib->symbolsOption = 2;
        if (TcustomSymbols* s = lib->getSSS())
            s->loadFromFile(fname);
        UpdateButtons();
        invalidate();
    }
}

void TsymbolSetEdit::doAbort(plat::TObject*) {
    // A file chosen earlier stays in force when the dialog is left. With none, the file choice
    // would have nothing behind it, so the page falls back to the system's symbols.
    if (fname.empty())
        doClick(sysBox);
}

// Brings the library and the symbol editor in line with the ticked box. Symbols can be edited only
// when they are the project's own; for the other two choices the tabs are hidden and the list is
// read-only.
void TsymbolSetEdit::UpdateButtons() {
    if (option != 0)
        return;
    TmicroLibrary* lib = library();
    const bool own = styleBox->checked();
    if (sep->tabs)
        sep->tabs->setVisible(own);
    if (sep->listBox)
        sep->listBox->readonly = !own;
    if (!lib)
        return;
    const int32_t before = lib->symbolsOption;
    if (sysBox->checked()) {
        lib->symbolsOption = 1;
        lib->symbolsFile.clear();
        // The system's symbols live in a style object of their own. While there is none, the
        // editor keeps showing this style.
        sep->setMs(r_microStyle::sysMs ? r_microStyle::sysMs : fms);
    } else if (fileBox->checked()) {
        lib->symbolsOption = 2;
        sep->setMs(fms);
    } else if (own) {
        lib->symbolsOption = 0;
        lib->symbolsFile.clear();
        sep->setMs(fms);
    }
    // Ticking the choice that is already in force reports nothing.
    if (before != lib->symbolsOption) {
        lib->changed = true;
        if (onChanged)
            onChanged(this);
    }
}

void TsymbolSetEdit::doResize(plat::TObject*) {
    if (option == 0) {
        // With gp leaving numbers as they are, the first two boxes lie at 4 and 22, the open
        // button at 40, the third box at 84 and the symbol editor from 120 down.
        int32_t y = gp(4);
        for (TcheckBox* b : {sysBox, fileBox}) {
            b->setVisible(true);
            b->setBounds(gp(28), y, gp(360), gp(16));
            y += gp(18);
        }
        openBut->setVisible(true);
        openBut->setBounds(gp(44), y, gp(200), gp(20));
        y += gp(20) + gp(24);
        styleBox->setVisible(true);
        styleBox->setBounds(gp(28), y, gp(360), gp(16));
        y += gp(16) + gp(20);
        sep->setBounds(0, y, width(), std::max(0, height() - y));
    } else {
        for (plat::ui::TControl* c :
             std::initializer_list<plat::ui::TControl*>{sysBox, fileBox, styleBox, openBut})
            c->setVisible(false);
        sep->setBounds(0, gp(4), width(), std::max(0, height() - gp(4)));
    }
    // The host sets onChanged after the constructor has run, so the handler is handed to the
    // symbol editor here, with each layout.
    sep->onChanged = onChanged;
}

void TsymbolSetEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    captionFont(c);
    int32_t n = 1;
    for (TcheckBox* b : {sysBox, fileBox, styleBox}) {
        if (b->visible())
            c.textOut(gp(8), b->top(), std::to_string(n) + ".  ");
        ++n;
    }
    // The open button is visible only when the choice of source is shown, so it stands for the
    // whole group when the dotted lines are drawn.
    if (openBut->visible()) {
        c.pen().setColor(0xC0C0C0);
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        for (const int32_t y :
             {sysBox->top() + sysBox->height() + 1, openBut->top() + openBut->height() + 2,
              styleBox->top() + styleBox->height() + 2}) {
            c.moveTo(0, y);
            c.lineTo(width(), y);
        }
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    }
    if (fileBox->checked() && !fname.empty()) {
        c.font().setColor(0xFF0000);
        // The file name follows the box's caption and is shortened to the room left up to the
        // right edge.
        const int32_t x = fileBox->left() + fileBox->getNwidth() + gp(16);
        c.textOut(x, fileBox->top() + (fileBox->height() - c.textHeight("Ag")) / 2,
                  Tos::shortenedFilename(c, std::max(0, width() - x), fname));
    }
}

// ---- the panel

TstyleSetEdit::TstyleSetEdit(plat::ui::TComponent* aowner, TmicroLibrary* aset, bool withRefresh)
    : TQVcontrol(aowner), set(aset) {
    colour = dlgColour;
    withBackground = true;
    capH = gp(18);
    // The set's style is used only if it really holds this very set; a pointer back to a style
    // that holds another one is not enough.
    if (set && set->ms && set->ms->microLibrary.get() == set) {
        fms = set->ms;
    } else {
        // No style owns the set: a style of our own borrows it for the pages.
        ownMs_ = std::make_unique<TmicroStyle>();
        ownMs_->readOnly = true;
        // The unique_ptr holds the set on loan only. The destructor has to release it, or the set
        // would be deleted together with this style although it belongs to the caller.
        ownMs_->microLibrary.reset(set);
        fms = ownMs_.get();
    }
    const plat::TNotifyEvent click{this, &TstyleSetEdit::doClick};
    tabs = new Ttabs(this);
    tabs->setParent(this);
    setT = tabs->add(styles("Style set"), 1);
    symbolsT = tabs->add(styles("Custom symbols"), 2);
    se = new TstylesEdit(this, fms);
    setT->setPage(se);
    listBox = se->listpage->listBox;
    if (withRefresh) {
        refreshBut = new Tbutton(this);
        refreshBut->setParent(this);
        refreshBut->setCaption(word("general", "Refresh map"));
        // Stays off until doChanged reports the first edit.
        refreshBut->setEnabled(false);
        refreshBut->onClick = click;
    }
    tabs->onTab = click;
    tabs->setSel(setT);
    // A click on the panel's own surface arrives with the panel as sender, which is how doClick
    // knows a click on the close cross.
    onClick = click;
    onMouseMove = {this, &TstyleSetEdit::doMouseMove};
    onResize = {this, &TstyleSetEdit::doResize};
    setBounds(0, 0, gp(750), gp(628));
}

TstyleSetEdit::~TstyleSetEdit() {
    markDestroying();
    onResize = {};
    onMouseMove = {};
    onClick = {};
    if (tabs) {
        tabs->onTab = {};
        for (auto& t : tabs->list)
            t->fpage = nullptr;
    }
    // The pages go before the borrowed set is given back.
    destroyComponents();
    if (ownMs_)
        (void)ownMs_->microLibrary.release();
}

// A square at the right end of the title bar. The mouse test and the painting both take it from
// here, so they cannot drift apart.
TRect TstyleSetEdit::closeBox() const {
    return {width() - capH, 0, width(), capH};
}

void TstyleSetEdit::setCaption(const std::string& value) {
    fcaption = value;
    se->setCaption(value);
    invalidate();
}

void TstyleSetEdit::show() {
    // A list that lost its selection while the panel was placed shows the first polygon style.
    if (se->listpage->listBox->selCount() == 0)
        se->setIndex(-1);
    setVisible(true);
    bringToFront();
    invalidate();
}

void TstyleSetEdit::setMli(TmicroLibraryItem* value) {
    // The default entries are not in the list: choosing one keeps the shown style.
    if (!value || !set || set->IndexOf(value) < 0 || value->uid % 10000 == 0)
        return;
    fmli = value;
    // The entry is shown on the style set page, so that page is brought up first.
    if (tabs->selected() != setT)
        tabs->setSel(setT);
    se->setMli(value);
}

// For use after the set's entries have been replaced. The editors and the selection hold plain
// pointers to entries, so all of them let go before the list is filled again, and the default
// selection comes last, when the rows exist.
void TstyleSetEdit::refill() {
    fmli = nullptr;
    se->mse->letGo();
    se->range->letGo();
    se->listpage->selMa->clear();
    se->listpage->fillList(se->listpage->obType);
    se->listpage->selectDefault();
}

void TstyleSetEdit::setOnChanged(plat::TNotifyEvent value) {
    // The host's handler is only stored here. The style page reports to doChanged, which enables
    // the refresh button and then calls it.
    onChanged = value;
    se->setOnChanged({this, &TstyleSetEdit::doChanged});
}

void TstyleSetEdit::doChanged(plat::TObject* sender) {
    if (refreshBut)
        refreshBut->setEnabled(true);
    if (onChanged)
        onChanged(sender);
}

void TstyleSetEdit::doMouseMove(plat::TObject*, plat::ui::TShiftState, int32_t x, int32_t y) {
    // A click event brings no position, so the last move remembers for doClick whether the pointer
    // is on the cross: 1 on it, 0 elsewhere.
    hit = closeBox().contains({x, y}) ? 1 : 0;
    setCursor(hit == 1 ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TstyleSetEdit::doClick(plat::TObject* sender) {
    if (sender == this) {
        if (hit == 1) {
            // The panel is only hidden, so it can be shown again with its pages as they were. The
            // host learns of it through onHide.
            setVisible(false);
            if (onHide)
                onHide(this);
        }
        // Reset so that another click without a mouse move in between does not count as one on the
        // cross.
        hit = 0;
        return;
    }
    if (refreshBut && sender == refreshBut) {
        if (onNeedRefreshMap)
            onNeedRefreshMap(this);
        // Off again until the next edit, as the host has just been asked to redraw the map.
        refreshBut->setEnabled(false);
        return;
    }
    auto* t = dynamic_cast<Ttab*>(sender);
    if (!t || t->tabs() != tabs)
        return;
    if (t == symbolsT) {
        // The symbols page is made on the first visit and kept from then on.
        if (!sye) {
            sye = new TsymbolSetEdit(this, option, fms);
            sye->onChanged = {this, &TstyleSetEdit::doChanged};
            symbolsT->setPage(sye);
        }
        // This page needs more width, gp(950) against the gp(750) of the style page. The left
        // edge, top and height stay.
        setBounds(left(), top(), gp(950), height());
        if (refreshBut)
            refreshBut->setVisible(false);
    } else if (t == setT) {
        setBounds(left(), top(), gp(750), height());
        // The symbols may have been edited on the other tab, so the style page takes them up anew.
        se->reenter();
        if (refreshBut)
            refreshBut->setVisible(true);
    }
}

void TstyleSetEdit::doResize(plat::TObject*) {
    tabs->setBounds(1, capH, std::max(0, width() - 3), std::max(0, height() - capH - 1));
    if (refreshBut) {
        // The button shares the row of the tab strip, so it is raised above it after each layout.
        // In a panel 750 wide, with gp leaving numbers as they are, it starts at 750 - 4 - 90 =
        // 656.
        const int32_t w = gp(90);
        refreshBut->setBounds(width() - gp(4) - w, capH + gp(1), w, gp(18));
        refreshBut->bringToFront();
    }
}

void TstyleSetEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kNavy);
    c.fillRect({0, 0, w, capH});
    interfaceFont(c);
    c.font().setSize(8);
    c.font().setColor(kWhite);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string title =
        fcaption.empty() ? styles("Edit the project style set") : styles("Edit") + ": " + fcaption;
    // The text is clipped where the close box begins. The lower limit keeps the rectangle from
    // turning inside out in a very narrow panel.
    c.textRect({gp(4), 0, std::max(gp(4), w - capH), capH}, gp(4), (capH - c.textHeight("Ag")) / 2,
               title);
    // The close cross.
    const TRect x = closeBox();
    // With a width of 750, a capH of 18 and gp(4) equal to 4, the box runs from 732 to 750, so the
    // centre is at 741, 9 and the strokes span 737 to 745.
    const int32_t cx = (x.left + x.right) / 2;
    const int32_t cy = (x.top + x.bottom) / 2;
    const int32_t r = gp(4);
    c.pen().setColor(kWhite);
    c.pen().setWidth(2);
    c.moveTo(cx - r, cy - r);
    c.lineTo(cx + r, cy + r);
    c.moveTo(cx + r, cy - r);
    c.lineTo(cx - r, cy + r);
    c.pen().setWidth(1);
    c.pen().setColor(0);
    // The frame is drawn last and with a clear brush, so that it outlines the panel without
    // filling over the title.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(0, 0, w, height());
}

} // namespace qv

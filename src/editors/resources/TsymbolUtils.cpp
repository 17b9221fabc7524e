/*
 * Runs one page of controls in several modes over the shared custom symbol library. setOption
 * picks the mode and goes through doResize, which hides the controls, then places, fills and shows
 * those the mode uses; a resize of the page takes the same path. Clicks and name changes arrive in
 * doClick, which tells them apart by sender and changes library and list together. Row i of
 * symbolBox stands for library item i, and the code that moves, deletes and saves relies on that.
 * The two making modes show no controls: setDra or LoadChar fills g, and execute turns it into a
 * definition through saveg.
 */
#include "editors/resources/TsymbolUtils.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "controls/r_edit.h"
#include "editors/TsymManage.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/TdraRecords.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/base/CodePage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/System.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qv {

namespace {

constexpr int32_t kSymbolsFile = 129;

// Without an `os` object the length is used unscaled with its fraction dropped, so gp(40) gives
// 40.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string general(const std::string& text) {
    return word("general", text);
}

// The button gets no handler of its own: doClick compares the sender with the page's button
// fields, so a new button also needs a branch there.
TQVbutton* makeButton(TsymbolUtils& page, const std::string& caption) {
    auto* b = new TQVbutton(&page);
    b->setParent(&page);
    b->setCaption(caption);
    b->onClick = {&page, &TsymbolUtils::doClick};
    return b;
}

TlistBox* makeList(TsymbolUtils& page) {
    auto* l = new TlistBox(&page);
    l->setParent(&page);
    l->setMultiSelect(true);
    l->setExtendedSelect(true);
    l->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    l->setItemHeight(gp(40));
    l->onDrawItem = {&page, &TsymbolUtils::doDrawItem};
    l->onClick = {&page, &TsymbolUtils::doClick};
    return l;
}

// Null for a row that was added without a symbol, so callers must test the result.
TsymbolElements* rowSymbol(const TlistBox& list, int32_t row) {
    return dynamic_cast<TsymbolElements*>(list.items().objects(row));
}

} // namespace

TsymbolUtils::TsymbolUtils(plat::ui::TComponent* aowner, TmicroSymbols* symbolSet)
    : TQVcontrol(aowner), symbols(symbolSet) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    symbolBox = makeList(*this);
    symbolBox2 = makeList(*this);
    delBut = makeButton(*this, general("Delete"));
    upBut = makeButton(*this, "");
    upBut->option = 5;
    downBut = makeButton(*this, "");
    downBut->option = 6;
    alphaBut = makeButton(*this, general("Sort alphabetically"));
    saveBut = makeButton(*this, general("Save as"));
    saveBut->setEnabled(false);
    allBut = makeButton(*this, general("Select all"));
    importBut = makeButton(*this, "<< " + general("Import") + " <<");
    importBut->setEnabled(false);
    nameEdit = new Tedit(this);
    nameEdit->setParent(this);
    nameEdit->onChange = {this, &TsymbolUtils::doClick};
    // Attached last, since doResize uses the controls without testing them for null.
    onResize = {this, &TsymbolUtils::doResize};
}

TsymbolUtils::~TsymbolUtils() {
    log("TsymbolUtils destroy a");
    markDestroying();
    // The resize and name handlers come off first, so neither can call back into the page while
    // its lists and drawing go.
    onResize = {};
    if (nameEdit)
        nameEdit->onChange = {};
    log("TsymbolUtils destroy b");
    symbolBox2->clear();
    setsymbols("");
    g.reset();
    log("TsymbolUtils destroy c");
}

void TsymbolUtils::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TsymbolUtils::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

// Setting the same value again still lays the page out anew, which refills symbolBox and drops its
// selection.
void TsymbolUtils::setOption(int32_t value) {
    foption = value;
    doResize(this);
}

// Replaces the loaded symbols file. The rows of symbolBox2 point at objects owned by syObjects, so
// the list is emptied before the objects are freed. A name that is no regular file leaves no file
// loaded.
void TsymbolUtils::setsymbols(const std::string& file) {
    symbolBox2->clear();
    syList.clear();
    syObjects.clear();
    fsymbols = file;
    if (!file.empty() && std::filesystem::is_regular_file(file)) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // writeSymbols ends its lines with CR LF, and a binary getline strips just the LF.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            line = plat::decode8bit(line);
            // Blank lines are left out of both containers, so that syList and syObjects keep the
            // same indexes.
            if (line.empty())
                continue;
            auto sy = std::make_unique<TsymbolElements>();
            sy->setdef(line);
            syList.add(line);
            syObjects.push_back(std::move(sy));
        }
    } else {
        fsymbols.clear();
    }
    log("TsymbolUtils resize a " + std::to_string(foption));
    if (!fsymbols.empty())
        doResize(this);
    log("TsymbolUtils resize b");
}

// The old drawing goes even when the new file can't be read, so a failed call leaves g null and
// execute then returns false. The file name is kept because execute names the symbol after it.
void TsymbolUtils::setDra(const std::string& file) {
    fdrafile = file;
    g.reset();
    TgobArray* read = nullptr;
    if (!file.empty() && r_Dra::ReadDraFile(read, file) && read)
        g.reset(read);
}

// Names the new symbol after its source: a drawing file with the stem "tree" gives "tree", and the
// character A of Arial gives "Arial:65".
bool TsymbolUtils::execute() {
    if (foption == optFromDrawing) {
        if (!g)
            return false;
        return saveg(std::filesystem::path(fdrafile).stem().string());
    }
    if (foption == optFromCharacter) {
        if (!LoadChar(ch, fontname, italic, bold))
            return false;
        return saveg(fontname + ":" + std::to_string(static_cast<uint32_t>(ch)));
    }
    return false;
}

bool TsymbolUtils::LoadChar(char32_t character, const std::string& font, bool asItalic,
                            bool asBold) {
    // The two flags change places here: this method takes italic before bold, TsymManage takes
    // bold first.
    g = TsymManage::LoadChar(character, font, asBold, asItalic);
    return g != nullptr;
}

bool TsymbolUtils::saveg(const std::string& symbolName) {
    if (!g)
        return false;
    // Every element keeps a new element's line width.
    const std::string def = TsymManage::saveg(*g, symbolName, TelementRec{}.linewidth);
    if (def.empty())
        return false;
    // A trial parse before the library is touched. setdef reads a whole line of code, "=" and
    // definition, so a code of 0 is put in front for the test; the library is given the definition
    // without it.
    TsymbolElements made;
    made.setdef("0=" + def);
    if (made.getcount() == 0)
        return false;
    (void)dra::symbolLibrary().add(def);
    return true;
}

// Rebuilds symbolBox with a row for each library item, in library order. A null item still gets a
// row with an empty name, because leaving it out would shift the later rows against the library's
// indexes.
void TsymbolUtils::fillCustom() {
    symbolBox->clear();
    TcustomSymbols& lib = dra::symbolLibrary();
    for (int32_t i = 0; i < lib.getcount(); ++i) {
        TsymbolElements* s = lib.getItem(i);
        symbolBox->items().addObject(s ? s->name : std::string(), s);
    }
}

// The sender is not used, so setOption and setsymbols can call this directly. Refilling symbolBox
// drops its selection at each resize, which is why the export and manage layouts disable the
// buttons that need one.
void TsymbolUtils::doResize(plat::TObject*) {
    const int32_t H = height();
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             nameEdit, delBut, upBut, downBut, alphaBut, allBut, saveBut, importBut, symbolBox,
             symbolBox2})
        c->setVisible(false);
    symbolBox->readonly = foption == optImport;
    // The list starts at 20 and is 24 shorter than the page, which leaves 4 below it. The floor of
    // 1 keeps the height positive on a very low page.
    const int32_t listH = std::max(H - gp(24), 1);
    switch (foption) {
    case optImport:
        symbolBox->setBounds(gp(8), gp(20), gp(300), listH);
        fillCustom();
        symbolBox->setVisible(true);
        importBut->setBounds(gp(312), gp(20), importBut->width(), gp(20));
        importBut->setVisible(true);
        symbolBox2->setBounds(importBut->left() + importBut->width() + gp(4), gp(20), gp(300),
                              listH);
        if (!fsymbols.empty()) {
            // Filled just when empty, so that a resize keeps the rows chosen for import. Rows
            // follow the order of syObjects, and the import finds a symbol by its row number.
            if (symbolBox2->count() == 0)
                for (std::size_t i = 0; i < syObjects.size(); ++i)
                    symbolBox2->items().addObject(syObjects[i]->name, syObjects[i].get());
            symbolBox2->setVisible(true);
        }
        break;
    case optExport:
        symbolBox->setBounds(gp(8), gp(20), gp(300), listH);
        fillCustom();
        symbolBox->setVisible(true);
        allBut->setBounds(gp(312), gp(20), allBut->width(), gp(20));
        saveBut->setBounds(gp(312), gp(44), saveBut->width(), gp(20));
        saveBut->setEnabled(false);
        allBut->setVisible(true);
        saveBut->setVisible(true);
        break;
    case optManage:
        // The box ends at 68 + 240 = 308, level with the list's right edge at 8 + 300, and the
        // buttons start 4 further on. The space to its left holds the caption that paint draws.
        nameEdit->setBounds(gp(68), gp(8), gp(240), gp(20));
        nameEdit->settext("");
        nameEdit->setEnabled(false);
        nameEdit->setVisible(true);
        symbolBox->setBounds(gp(8), gp(32), gp(300), std::max(H - gp(36), 1));
        fillCustom();
        symbolBox->setVisible(true);
        delBut->setBounds(gp(312), gp(32), delBut->width(), gp(20));
        delBut->setEnabled(false);
        upBut->setBounds(gp(312), gp(56), gp(20), gp(20));
        downBut->setBounds(gp(336), gp(56), gp(20), gp(20));
        upBut->setEnabled(false);
        downBut->setEnabled(false);
        alphaBut->setBounds(gp(312), gp(80), alphaBut->width(), gp(20));
        alphaBut->setEnabled(symbolBox->count() > 1);
        for (plat::ui::TControl* c :
             std::initializer_list<plat::ui::TControl*>{delBut, upBut, downBut, alphaBut})
            c->setVisible(true);
        break;
    default:
        break;
    }
    invalidate();
}

void TsymbolUtils::updateManageButtons() {
    const int32_t n = symbolBox->count();
    const bool any = symbolBox->selCount() > 0;
    delBut->setEnabled(any);
    // `any` is tested first, so an empty list is not asked about row 0 or row -1. A selection that
    // includes the edge row can't move past it.
    upBut->setEnabled(any && !symbolBox->selected(0));
    downBut->setEnabled(any && !symbolBox->selected(n - 1));
    if (symbolBox->selCount() == 1) {
        nameEdit->setEnabled(true);
        for (int32_t i = 0; i < n; ++i)
            if (symbolBox->selected(i))
                nameEdit->settext(symbolBox->items().strings(i));
    } else {
        nameEdit->settext("");
        nameEdit->setEnabled(false);
    }
    // The page is repainted too, because paint greys the caption while the name box is disabled.
    invalidate();
    symbolBox->invalidate();
}

std::string TsymbolUtils::pickSave() {
    if (onPickFile)
        return onPickFile();
    Tpick picker;
    return picker.Save(saveBut, kSymbolsFile) ? picker.getFname() : std::string();
}

// Pairs rows with library items by index and stops at the shorter of the two. The text is built
// whole before the file is touched, and encode8bit is the counterpart of decode8bit in setsymbols.
bool TsymbolUtils::writeSymbols(const std::string& file) {
    TcustomSymbols& lib = dra::symbolLibrary();
    std::string text;
    for (int32_t i = 0; i < symbolBox->count() && i < lib.getcount(); ++i) {
        if (!symbolBox->selected(i))
            continue;
        if (TsymbolElements* s = lib.getItem(i))
            text += s->getdef() + "\r\n";
    }
    std::string error;
    if (!plat::writeFileAtomic(file, plat::encode8bit(text), &error)) {
        message(general("The file could not be written") + ": " + file +
                (error.empty() ? "" : " (" + error + ")"));
        return false;
    }
    return true;
}

// Moves the selected rows one place, in list and library alike. When the row at the edge they move
// towards is selected, nothing moves, so the gaps within a selection are kept.
void TsymbolUtils::moveRows(bool up) {
    TcustomSymbols& lib = dra::symbolLibrary();
    const int32_t n = std::min(symbolBox->count(), lib.getcount());
    if (n < 2 || symbolBox->selected(up ? 0 : n - 1))
        return;
    // Swaps name, symbol pointer and library item together, so that rows and library indexes still
    // match. Row b is the selected one, and its selection goes with it to a.
    auto swapRows = [&](int32_t a, int32_t b) {
        const std::string ta = symbolBox->items().strings(a);
        plat::TObject* oa = symbolBox->items().objects(a);
        symbolBox->items().setString(a, symbolBox->items().strings(b));
        symbolBox->items().setObject(a, symbolBox->items().objects(b));
        symbolBox->items().setString(b, ta);
        symbolBox->items().setObject(b, oa);
        lib.swap(a, b);
        symbolBox->setSelected(b, symbolBox->selected(a));
        symbolBox->setSelected(a, true);
    };
    if (up) {
        // Starting at the edge the rows move towards lets neighbours move as a block: with B and C
        // selected, A B C D becomes B A C D, then B C A D. Starting from the bottom would swap B
        // with C first and end as C A B D.
        for (int32_t i = 1; i < n; ++i)
            if (symbolBox->selected(i))
                swapRows(i - 1, i);
    } else {
        // The mirror case runs from the bottom: with B and C selected, A B C D becomes A B D C,
        // then A D B C.
        for (int32_t i = n - 2; i >= 0; --i)
            if (symbolBox->selected(i))
                swapRows(i + 1, i);
    }
    lib.changed = true;
    updateManageButtons();
}

void TsymbolUtils::doClick(plat::TObject* sender) {
    TcustomSymbols& lib = dra::symbolLibrary();
    if (sender == symbolBox2 && foption == optImport) {
        importBut->setEnabled(symbolBox2->selCount() > 0);
    } else if (sender == symbolBox) {
        if (foption == optExport)
            saveBut->setEnabled(symbolBox->selCount() > 0);
        else if (foption == optManage)
            updateManageButtons();
    } else if (sender == nameEdit) {
        // While the box is disabled, a change of its text renames nothing.
        if (!nameEdit->enabled())
            return;
        const std::string text = nameEdit->gettext();
        for (int32_t i = 0; i < symbolBox->count(); ++i) {
            if (!symbolBox->selected(i))
                continue;
            if (TsymbolElements* s = rowSymbol(*symbolBox, i)) {
                s->name = text;
                lib.update(s);
            }
            symbolBox->items().setString(i, text);
            // The next change of the text finds its row by the selection, so the row has to stay
            // selected.
            symbolBox->setSelected(i, true);
        }
        lib.changed = true;
        symbolBox->invalidate();
    } else if (sender == allBut) {
        symbolBox->selectAll();
        symbolBox->invalidate();
        saveBut->setEnabled(symbolBox->count() > 0);
    } else if (sender == saveBut) {
        if (symbolBox->selCount() == 0)
            return;
        // An empty name means the picker was cancelled. The badge is shown only after a successful
        // write; a failed one has already given its message.
        const std::string file = pickSave();
        if (!file.empty() && writeSymbols(file))
            done();
    } else if (sender == importBut) {
        for (int32_t i = 0; i < symbolBox2->count(); ++i) {
            if (!symbolBox2->selected(i))
                continue;
            // The parsed symbol and the line it came from share the row's index, and takeSymbol is
            // given both.
            if (i < static_cast<int32_t>(syObjects.size()))
                TsymManage::takeSymbol(lib, *syObjects[static_cast<std::size_t>(i)], syList[i]);
            symbolBox2->setSelected(i, false);
        }
        lib.changed = true;
        // symbolBox is rebuilt to show what was taken, while the file's list keeps its rows for a
        // further import.
        fillCustom();
        importBut->setEnabled(false);
        symbolBox->invalidate();
        symbolBox2->invalidate();
    } else if (sender == delBut) {
        // From the last row up, so that the indexes of the rows still to go stay true.
        for (int32_t i = symbolBox->count() - 1; i >= 0; --i) {
            if (!symbolBox->selected(i))
                continue;
            symbolBox->items().remove(i);
            if (i < lib.getcount())
                lib.Delete(i);
        }
        // The deleted rows were the whole selection, so these buttons have nothing left to act on.
        for (TQVbutton* b : {delBut, upBut, downBut})
            b->setEnabled(false);
        nameEdit->settext("");
        nameEdit->setEnabled(false);
        alphaBut->setEnabled(symbolBox->count() > 1);
        lib.changed = true;
        symbolBox->invalidate();
    } else if (sender == upBut || sender == downBut) {
        moveRows(sender == upBut);
    } else if (sender == alphaBut) {
        TsymManage::sortByName(lib);
        // Sorting changes the library's order, so the rows are rebuilt to match it. That drops the
        // selection the three buttons need.
        fillCustom();
        for (TQVbutton* b : {delBut, upBut, downBut})
            b->setEnabled(false);
        symbolBox->invalidate();
    }
}

void TsymbolUtils::doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                              plat::ui::TOwnerDrawState state) {
    // Both lists draw through this method, so the list is taken from the control passed in and not
    // from a field.
    auto* lb = dynamic_cast<TlistBox*>(control);
    if (!lb || index < 0 || index >= lb->count())
        return;
    namespace gx = plat::gfx;
    gx::Canvas& c = lb->canvas();
    const bool sel = (state & plat::ui::odSelected) != 0;
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(sel ? r_colour::FadeColour(gx::RGB(172, 200, 234), 0xFFFFFF, 40) : 0xFFFFFF);
    c.fillRect(rect);
    TsymbolElements* sy = rowSymbol(*lb, index);
    const int32_t h = rect.bottom - rect.top;
    if (sy && symbols) {
        // Symbol and pen follow the row height: a row 40 high gives a size of 34 and a pen of 1.7
        // rounded to 2.
        const int32_t size = static_cast<int32_t>(std::nearbyint(h * 0.85));
        const int32_t pen = static_cast<int32_t>(std::nearbyint(h * 0.85 / 20));
        symbols->DrawSymbol(c, rect.left + 30, (rect.top + rect.bottom) / 2, size, pen, 0, 0, 0.0,
                            sy);
    }
    c.font().setName(os ? os->ffontname : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.font().setStyle(0);
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    const std::string shown = lb->items().strings(index);
    if (!shown.empty())
        c.textOut(rect.left + 64, rect.top + (h - c.textHeight(shown)) / 2, shown);
    // A row without a symbol still shows its name, but has no code to draw.
    if (sy) {
        const std::string code = std::to_string(sy->code);
        c.font().setColor(gx::RGB(192, 192, 192));
        c.textOut(rect.right - 4 - c.textWidth(code), rect.bottom - 2 - c.textHeight(code), code);
    }
    lb->defaultDraw(index, rect);
}

void TsymbolUtils::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    if (nameEdit->visible()) {
        c.font().setName(os ? os->ffontname : std::string("Arial"));
        c.font().setSize(os ? os->fontsize() : 8);
        c.font().setColor(nameEdit->enabled() ? 0 : 0x808080);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const std::string caption = word("style", "name");
        // The text's own width is subtracted, so the caption ends 4 units before the name box
        // however long the word is.
        c.textOut(nameEdit->left() - gp(4) - c.textWidth(caption), nameEdit->top() + gp(3),
                  caption);
    }
}

} // namespace qv

/*
 * Edits the styles of the objects in a loaded collection, one object type at a time, and writes
 * the collection to a file. setG scans the objects and adds a tab for each supported type present,
 * chooseTab makes a type's page the first time it is shown, and refresh copies each page's style
 * to the objects of that type. A page edits a sample object of its own, so the styles in the
 * collection stay as they are until refresh; updateFile writes the collection out. Changes in the
 * pages come back through onChange to doChanged, which enables the two buttons.
 */
#include "editors/resources/TdraStylePanel.h"

#include "controls/TPopList2.h"
#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TpopUpMenu3.h"
#include "controls/Ttabs.h"
#include "controls/r_edit.h"
#include "editors/TmicroStyleEdit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "project/Trecent.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/r_fancyStyle.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t kStyleFile = 104;
constexpr TColor kWhite = 0xFFFFFF;

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

// The object type's word of the style vocabulary.
std::string typeWord(int32_t type) {
    return r_fancyStyle::codeToEnumerationStr(r_fancyStyle::enumObjectType, type);
}

} // namespace

// ==== TdraStyleItem ====

TdraStyleItem::TdraStyleItem(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), ms(style), ms1(style), gob(std::make_unique<Tgob>()) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    importBut = new TQVbutton(this);
    importBut->setParent(this);
    importBut->setCaption(word("utility", "Import style"));
    importBut->onClick = {this, &TdraStyleItem::doClick};
    mse = new TmicroStyleEdit(this, false, style);
    mse->setParent(this);
    onResize = {this, &TdraStyleItem::doResize};
}

TdraStyleItem::~TdraStyleItem() {
    markDestroying();
    onResize = {};
    if (mse) {
        mse->onchange = {};
        // setgob gave the editor a raw pointer to gob, which is freed with this class's members
        // before the base class is torn down, so the editor is told to let go while gob still
        // exists.
        mse->letGo();
    }
}

// Must run before the page is used: fobType picks the library entries to offer and decides whether
// apply copies the rotation. The sample gets its type before it is handed to the editor.
void TdraStyleItem::setType(int32_t type) {
    fobType = type;
    gob->setType(type);
    mse->onchange = {this, &TdraStyleItem::doChange};
    mse->setgob(gob.get());
}

void TdraStyleItem::doChange(plat::TObject*) {
    if (onChange)
        onChange(this);
}

// The sample keeps its type. setgob is called again so the editor takes up the emptied style.
void TdraStyleItem::clear() {
    gob->microstyle.clear();
    gob->textrotation = 0;
    mse->setgob(gob.get());
}

void TdraStyleItem::apply(Tgob& target, bool selectedOnly) {
    // State 4 is the value that counts as selected here.
    if (selectedOnly && target.state != 4)
        return;
    // Rotation is copied for types 1 and 20, the point and text pages; for other types the target
    // keeps its own. The style below is replaced as a whole, not merged.
    if (fobType == 1 || fobType == 20)
        target.textrotation = gob->textrotation;
    target.microstyle = gob->microstyle;
}

// Returns "system", a file path, or an empty string when nothing was chosen; importStyle tells
// them apart by that text.
std::string TdraStyleItem::chooseSource() {
    if (onChooseSource)
        return onChooseSource();
    TpopUpMenu3 menu(this);
    menu.add(word("utility", "import from system style set"), 1);
    menu.add(word("utility", "import from style file"), 2);
    const std::vector<std::string>& recentFiles = r_File::obtainRecent().getGroup("import style");
    if (!recentFiles.empty()) {
        menu.add("-", 0);
        // Recent files get ids from 100 up, clear of the fixed 1 and 2: id 102 is the third recent
        // file, index 2.
        for (std::size_t i = 0; i < recentFiles.size(); ++i)
            menu.add(recentFiles[i], 100 + static_cast<int32_t>(i))->hint = recentFiles[i];
    }
    if (!menu.PopUpRight(*importBut) || !menu.fsel)
        return {};
    const int32_t id = menu.fsel->id;
    if (id == 1)
        return "system";
    if (id == 2) {
        Tpick picker;
        return picker.Open(importBut, "import style",
                           [] {
                               TpickTypes t;
                               t.set(kStyleFile);
                               return t;
                           }())
                   ? picker.getFname()
                   : std::string();
    }
    if (id >= 100 && static_cast<std::size_t>(id - 100) < recentFiles.size())
        return recentFiles[static_cast<std::size_t>(id - 100)];
    return {};
}

int32_t TdraStyleItem::pickEntry(const std::vector<TmicroLibraryItem*>& entries) {
    if (onPickEntry)
        return onPickEntry(entries);
    TPopList2 pop(*importBut);
    pop.totheright = true;
    pop.caption = typeWord(fobType) + " " + word("styles", "styles");
    pop.setBounds(pop.left(), pop.top(), gp(350), gp(400));
    pop.lb->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    pop.lb->setItemHeight(gp(40));
    pop.lb->onDrawItem = {this, &TdraStyleItem::doDrawItem};
    // Rows are added in the order of entries, so the chosen row index is also the index into
    // entries that importStyle needs. Each row carries its entry as its object, from which
    // doDrawItem paints it.
    for (TmicroLibraryItem* e : entries)
        pop.lb->items().addObject(e->name, e);
    if (!pop.execute())
        return -1;
    return pop.lb->itemIndex();
}

bool TdraStyleItem::importStyle(const std::string& source) {
    if (source.empty())
        return false;
    std::unique_ptr<TmicroStyle> read;
    if (source == "system") {
        ms1 = ms;
    } else {
        read = std::make_unique<TmicroStyle>(source);
        // ms1 is the set doDrawItem previews from, so it has to point to the imported set while
        // the list is open.
        ms1 = read.get();
    }
    std::vector<TmicroLibraryItem*> entries;
    if (ms1 && ms1->microLibrary)
        for (int32_t i = 0; i < ms1->microLibrary->getcount(); ++i)
            if (TmicroLibraryItem* e = ms1->microLibrary->getItem(i); e && e->obtype == fobType)
                entries.push_back(e);
    const int32_t picked = entries.empty() ? -1 : pickEntry(entries);
    bool taken = false;
    if (picked >= 0 && picked < static_cast<int32_t>(entries.size())) {
        // This must come before the set is freed below, since the entry belongs to that set's
        // library.
        gob->microstyle = entries[static_cast<std::size_t>(picked)]->codes;
        mse->setgob(gob.get());
        taken = true;
    }
    // ms1 goes back to the page's own set before the other is freed, so no later drawing reaches a
    // freed set.
    ms1 = ms;
    // A set read from a file is freed here; it writes itself back only when it changed.
    read.reset();
    if (taken && onChange)
        onChange(this);
    return taken;
}

void TdraStyleItem::doClick(plat::TObject* sender) {
    if (sender == importBut)
        (void)importStyle(chooseSource());
}

void TdraStyleItem::doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                               plat::ui::TOwnerDrawState state) {
    auto* lb = dynamic_cast<TlistBox*>(control);
    const auto* e = lb && index >= 0 && index < lb->count()
                        ? dynamic_cast<TmicroLibraryItem*>(lb->items().objects(index))
                        : nullptr;
    if (!e)
        return;
    namespace gx = plat::gfx;
    gx::Canvas& c = lb->canvas();
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor((state & plat::ui::odSelected) != 0
                           ? (os ? os->selColour : gx::RGB(172, 200, 234))
                           : kWhite);
    c.fillRect(rect);
    if (ms1)
        ms1->DrawPreview(c, {rect.left, rect.top, rect.left + gp(80), rect.bottom}, false,
                         os ? os->getppmm() : 4.0, *e);
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(rect.left + gp(84), rect.top + (rect.bottom - rect.top - c.textHeight(e->name)) / 2,
              e->name);
}

void TdraStyleItem::doResize(plat::TObject*) {
    importBut->setBounds(gp(4), gp(4), std::max(importBut->width(), gp(100)), gp(20));
    mse->setBounds(0, gp(28), width(), std::max(height() - gp(28), 1));
}

void TdraStyleItem::paint() {
    canvas().brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas().brush().setColor(kWhite);
    canvas().fillRect(clientRect());
}

// ==== TdraStylePanel ====

TdraStylePanel::TdraStylePanel(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), ms(style) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    const plat::TNotifyEvent click{this, &TdraStylePanel::doClick};
    refreshBut = new TQVbutton(this);
    refreshBut->setParent(this);
    refreshBut->setCaption(word("utility", "Refresh preview"));
    refreshBut->onClick = click;
    refreshBut->setEnabled(false);
    updateBut = new TQVbutton(this);
    updateBut->setParent(this);
    updateBut->setCaption(word("utility", "Update file"));
    updateBut->onClick = click;
    updateBut->setEnabled(false);
    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->onTab = click;
    onResize = {this, &TdraStylePanel::doResize};
    setBounds(0, 0, gp(240), gp(540));
}

TdraStylePanel::~TdraStylePanel() {
    markDestroying();
    onResize = {};
    tabs->onTab = {};
    if (selectPage)
        selectPage->onChange = {};
}

void TdraStylePanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Null stands for an unknown type as well as for a page that chooseTab has not made yet, so
// callers must test the result.
TdraStyleItem* TdraStylePanel::pageOf(int32_t type) const {
    switch (type) {
    case 6:
        return polyPage;
    case 2:
        return linePage;
    case 1:
        return pointPage;
    case 20:
        return textPage;
    default:
        return nullptr;
    }
}

// Keeps the pointer without taking ownership, so the collection must stay alive until another call
// replaces it; null leaves just the select tab. Pages made for an earlier collection are emptied
// and reused.
void TdraStylePanel::setG(TgobArray* collection) {
    fg = collection;
    hasPolys = hasLines = hasPoints = hasText = false;
    tabs->clear();
    for (TdraStyleItem* p : {polyPage, linePage, pointPage, textPage})
        if (p) {
            p->clear();
            p->setVisible(false);
        }
    if (selectPage)
        selectPage->setg(collection);
    for (int32_t i = 0; fg && i < fg->getcount(); ++i) {
        const Tgob* g = fg->getItem(i);
        switch (g ? g->fobtype : 0) {
        case 1:
            hasPoints = true;
            break;
        case 2:
            hasLines = true;
            break;
        case 6:
            hasPolys = true;
            break;
        case 20:
            hasText = true;
            break;
        default:
            break;
        }
    }
    tabs->add(word("general", "select"), tabSelect);
    // Tabs follow this fixed order and not that of the objects: objects of types 1, 6 and 1 give
    // the tabs select, 6 and 1.
    const std::pair<bool, int32_t> kinds[] = {
        {hasPolys, 6}, {hasLines, 2}, {hasPoints, 1}, {hasText, 20}};
    for (const auto& [present, type] : kinds)
        if (present)
            tabs->add(typeWord(type), type);
    doResize(this);
    tabs->setSel(tabs->gettab(0));
}

void TdraStylePanel::chooseTab(int32_t id) {
    plat::ui::TWinControl* page = nullptr;
    if (id == tabSelect) {
        if (!selectPage) {
            selectPage = new TgobSelectPage(this);
            selectPage->setParent(this);
            selectPage->setg(fg);
            selectPage->onChange = {this, &TdraStylePanel::doChanged};
        }
        page = selectPage;
    } else {
        // item is a reference to the member pointer, so a page made below is stored in the member
        // and found again next time. An id other than 6, 2 and 1 falls to the text page.
        TdraStyleItem*& item = id == 6   ? polyPage
                               : id == 2 ? linePage
                               : id == 1 ? pointPage
                                         : textPage;
        if (!item) {
            item = new TdraStyleItem(this, ms);
            item->onChange = {this, &TdraStylePanel::doChanged};
            item->setType(id);
        }
        page = item;
    }
    // The five pages share one area under the tabs, so the others are hidden before this one is
    // shown.
    for (plat::ui::TWinControl* p : std::initializer_list<plat::ui::TWinControl*>{
             selectPage, polyPage, linePage, pointPage, textPage})
        if (p && p != page)
            p->setVisible(false);
    const int32_t top = tabs->top() + tabs->height();
    page->setBounds(0, top, width(), std::max(height() - top, 1));
    page->setVisible(true);
}

void TdraStylePanel::doChanged(plat::TObject* sender) {
    refreshBut->setEnabled(true);
    updateBut->setEnabled(true);
    // A change on the select page asks for a redraw at once; a style change waits for refresh to
    // reach the objects.
    if (sender == selectPage && onNeedRedraw)
        onNeedRedraw(this);
}

void TdraStylePanel::refresh() {
    if (!fg)
        return;
    // With no select page there is no choice of objects, so all of them get the style.
    const bool all = !selectPage || selectPage->getall();
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* g = fg->getItem(i);
        // A type whose page was never made is skipped: with polygons and lines loaded and the line
        // tab never opened, the lines keep their style.
        if (TdraStyleItem* p = g ? pageOf(g->fobtype) : nullptr)
            p->apply(*g, !all);
    }
    if (onNeedRedraw)
        onNeedRedraw(this);
    refreshBut->setEnabled(false);
}

// With no collection or no file name it returns false without a message. A failed write shows the
// writer's error text, if there is one, and skips the onDone step.
bool TdraStylePanel::updateFile() {
    if (!fg || fname.empty())
        return false;
    TwriteDra writer;
    if (!writer.write(*fg, fname)) {
        message(word("general", "The file could not be written") + ": " + fname +
                (writer.err.empty() ? "" : " (" + writer.err + ")"));
        return false;
    }
    if (onDone)
        onDone();
    else
        r_edit::done();
    return true;
}

void TdraStylePanel::doClick(plat::TObject* sender) {
    if (auto* tab = dynamic_cast<Ttab*>(sender)) {
        chooseTab(tab->id);
    } else if (sender == refreshBut) {
        refresh();
    } else if (sender == updateBut) {
        (void)updateFile();
    }
}

void TdraStylePanel::doResize(plat::TObject*) {
    updateBut->setBounds(gp(4), gp(4), gp(100), gp(20));
    refreshBut->setBounds(std::max(width() - gp(4) - gp(110), 0), gp(4), gp(110), gp(20));
    tabs->setBounds(0, gp(28), width(), gp(20));
    // The selected tab may have no page yet, and then there is nothing to size. Hidden pages are
    // left alone, because chooseTab sizes a page when it shows it.
    if (Ttab* t = tabs->selected())
        if (plat::ui::TWinControl* page = t->id == tabSelect
                                              ? static_cast<plat::ui::TWinControl*>(selectPage)
                                              : pageOf(t->id)) {
            const int32_t top = tabs->top() + tabs->height();
            page->setBounds(0, top, width(), std::max(height() - top, 1));
        }
}

void TdraStylePanel::paint() {
    canvas().brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas().brush().setColor(kWhite);
    canvas().fillRect(clientRect());
}

} // namespace qv

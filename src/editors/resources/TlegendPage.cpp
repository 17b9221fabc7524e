/*
 * Edits the items of a legend: entries dragged from a source list on the right are copied into
 * `target`, and can then be moved, renamed or deleted on the left. The source list is filled by
 * load from the system set, the project's set or a chosen style file, filtered by object type and
 * by search settings remembered for each type. Clicks and changes of the controls meet in doClick,
 * which hands them on. The rows of listBox stand for the entries of `target` from firstEntry() on,
 * by position, so a change to one must be made to the other.
 */
#include "editors/resources/TlegendPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TstrEdit.h"
#include "controls/Ttabs.h"
#include "editors/TmicroSearch.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/DrawText.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "styles/TlegendSizes.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

using namespace plat::ui;

namespace {

constexpr int32_t kStyleFile = 104;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kWhite = 0xFFFFFF;
// The largest work bitmap of one row: 64 MiB of pixels.
constexpr int64_t kMaxRowBytes = int64_t{64} << 20;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

// A size of 0 stands for the interface's own font size, or 8 without the os object.
void interfaceFont(plat::gfx::Canvas& c, int32_t size = 0) {
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
    c.font().setSize(size > 0 ? size : os ? os->fontsize() : 8);
}

// std::clamp does not catch NaN, so a value that is not finite is replaced by the lower bound;
// this holds for positive infinity too.
double clamped(double v, double lo, double hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// True for a uid that is a multiple of uidBand, 0 included. load keeps such entries out of the
// source list.
bool isDefault(const TmicroLibraryItem& e) {
    return e.uid % uidBand == 0;
}

// Null when there is no project, no layers or no project styles; callers have to test for it.
TmicroLibrary* projectSet() {
    return project && project->layers && project->layers->projectStyles
               ? project->layers->projectStyles->microLibrary.get()
               : nullptr;
}

} // namespace

TlegendPage::TlegendPage(TComponent* aowner, TmicroStyle* styles)
    : TQVcontrol(aowner), ms(styles), bm(std::make_unique<TcanvasBitmap>()) {
    withBackground = true;
    colour = dlgColour;
    target = std::make_unique<TmicroLibrary>(std::string(), ms);
    target->clearDefaults();

    auto makeList = [this] {
        auto* l = new TlistBox(this);
        l->setParent(this);
        l->setItemHeight(gp(42));
        l->setMultiSelect(true);
        l->setExtendedSelect(true);
        l->hideFocusRect = true;
        l->onDrawItem = {this, &TlegendPage::doDrawItem};
        l->onClick = {this, &TlegendPage::doClick};
        l->dragMode = TDragMode::dmAutomatic;
        l->onDragOver = {this, &TlegendPage::doDragOver};
        l->onDragDrop = {this, &TlegendPage::doDragDrop};
        return l;
    };
    listBox = makeList();
    // Only the legend list has rows of varying height, supplied by doMeasureItem. The source list
    // keeps the fixed height set in makeList.
    listBox->setVar(true);
    listBox->onMeasureItem = {this, &TlegendPage::doMeasureItem};

    // A non-zero option takes the place of the caption, as for the up and down buttons, which get
    // a hint instead.
    auto makeButton = [this](const std::string& caption, uint32_t option, const std::string& hint) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        if (option)
            b->option = option;
        else
            b->setCaption(caption);
        if (!hint.empty()) {
            b->setHint(hint);
            b->setShowHint(true);
        }
        b->onClick = {this, &TlegendPage::doClick};
        return b;
    };
    delBut = makeButton(word("general", "Delete"), 0, {});
    renameBut = makeButton(word("general", "Rename"), 0, {});
    upBut = makeButton({}, 5, word("styles", "Move style up"));
    downBut = makeButton({}, 6, word("styles", "Move style down"));

    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->add(word("styles", "System styles"), srcSystem);
    projectTab = tabs->add(word("styles", "Project styles"), srcProject);
    tabs->add(word("styles", "Style file"), srcFile);
    // Starts on the project's styles when there are any, else on the first tab. The handler is
    // attached after the selection is made, because sourceTab uses controls that are created
    // further down.
    tabs->setSel(projectSet() ? projectTab : tabs->gettab(0));
    tabs->onTab = {this, &TlegendPage::doClick};

    subTabs = new Ttabs(this);
    subTabs->setParent(this);
    subTabs->add(word("general", "Polygon"), obPolygon);
    subTabs->add(word("general", "Line"), obLine);
    subTabs->add(word("general", "Point"), obPoint);
    subTabs->add(word("general", "Text"), obText);
    subTabs->setSel(subTabs->gettab(0));
    subTabs->onTab = {this, &TlegendPage::doClick};

    std::bitset<256> types;
    types.set(kStyleFile);
    openBut = new TopenFileButton(this, types, kStyleFile, "legends");
    openBut->setParent(this);
    openBut->setCaption(word("styles", "Choose style file"));
    openBut->onResult = {this, &TlegendPage::doClick};

    listBox2 = makeList();
    search = new TmicroSearch(this);
    search->setParent(this);
    search->onchange = {this, &TlegendPage::doClick};

    updateButtons();
    // Attached last: doResize and the sourceTab it calls touch nearly all the controls built
    // above.
    onResize = {this, &TlegendPage::doResize};
}

TlegendPage::~TlegendPage() {
    // Keeps a resize during teardown from calling doResize on controls that are going away.
    onResize = {};
    // load pointed this at the symbols of the set on show, which may be ml and so go with the
    // page, while the style object is not owned here and lives on.
    if (ms && ms->fsymbols)
        ms->fsymbols->StyleSetSymbols = nullptr;
}

// Pixels per millimetre of the screen. Without a usable value 96 dots per inch are assumed, about
// 3.78 pixels per millimetre.
double TlegendPage::ppmm() const {
    const double p = os ? os->getppmm() : 0;
    return p > 0 ? p : 96 / 25.4;
}

// Entry of `target` that row 0 stands for. When the first entry has uid 0, four leading entries
// are skipped: with six entries in the set the list has two rows, for entries 4 and 5.
int32_t TlegendPage::firstEntry() const {
    return target->getcount() > 0 && target->a.front()->uid == 0 ? 4 : 0;
}

// Looks the entry up by position in `target`, not by the object stored with the row, so it is
// right only while rows and entries are in the same order. Null for a row outside the list.
TmicroLibraryItem* TlegendPage::rowEntry(int32_t row) const {
    if (row < 0 || row >= listBox->count())
        return nullptr;
    return target->getItem(firstEntry() + row);
}

int32_t TlegendPage::selectedType() const {
    return subTabs->fsel ? subTabs->fsel->id : obPolygon;
}

int32_t TlegendPage::selectedSource() const {
    return tabs->fsel ? tabs->fsel->id : srcSystem;
}

// May return null: the project can be without styles, and ml does not exist until a style file has
// been chosen.
TmicroLibrary* TlegendPage::sourceSet() const {
    switch (selectedSource()) {
    case srcSystem:
        return ms ? ms->microLibrary.get() : nullptr;
    case srcProject:
        return projectSet();
    default:
        return ml.get();
    }
}

// Refills the source list from `set`, restoring the search settings of the selected type first
// because they take part in the filter. A null set leaves the list empty.
void TlegendPage::load(TmicroLibrary* set) {
    const int32_t type = selectedType();
    // Switched off while its fields are filled in from here: a change raised meanwhile would come
    // back to load through doClick and searchChanged.
    search->setactive(false);
    listBox2->clear();
    if (set) {
        // dropAt stamps this name on the entries it copies. A set without a file name of its own
        // is put down to the project's file.
        sourceStyleFile = set->fname;
        if (sourceStyleFile.empty() && project)
            sourceStyleFile = project->fname;
        // These are shared beyond this page, so they have to follow the set on show each time
        // another one is loaded.
        r_microLibrary::projectStyles = projectSet();
        r_microLibrary::projectStylefile = sourceStyleFile;
        if (ms && ms->fsymbols)
            ms->fsymbols->StyleSetSymbols = set->getSSS();
    }
    struct Remembered {
        uint32_t* min;
        uint32_t* max;
        std::string* name;
    };
    // Points at the remembered limits and name for the selected type. For another type the
    // pointers stay null and the search control is left as it is.
    Remembered r{nullptr, nullptr, nullptr};
    switch (type) {
    case obPoint:
        r = {&pointMin, &pointMax, &pointName};
        break;
    case obLine:
        r = {&lineMin, &lineMax, &lineName};
        break;
    case obPolygon:
        r = {&polyMin, &polyMax, &polyName};
        break;
    case obText:
        r = {&textMin, &textMax, &textName};
        break;
    default:
        break;
    }
    if (r.min) {
        search->min = static_cast<int32_t>(*r.min);
        search->max = static_cast<int32_t>(*r.max);
        search->name = *r.name;
        search->update();
    }
    // The rows keep plain pointers to the entries of `set`. Whatever replaces or frees those
    // entries has to be followed by another load before the rows are used again.
    if (set)
        for (int32_t i = 0; i < set->getcount(); ++i) {
            TmicroLibraryItem* e = set->getItem(i);
            if (e && !isDefault(*e) && e->obtype == type && search->valid(*e))
                listBox2->items().addObject(e->name, e);
        }
    search->setactive(true);
    listBox2->invalidate();
}

// Shows the controls that belong to the chosen source, reloads its entries and stacks the controls
// under the tabs. It has to run again whenever the tabs are moved, as doResize does.
void TlegendPage::sourceTab() {
    const int32_t source = selectedSource();
    const bool file = source == srcFile;
    openBut->setVisible(file);
    bool shown = true;
    int32_t below = tabs->top() + tabs->height();
    // The style file tab needs a strip of gp(28) for the file button, and hides the list and its
    // filters until a file has been chosen.
    if (file) {
        below += gp(28);
        shown = ml != nullptr;
        if (ml)
            load(ml.get());
    } else {
        load(sourceSet());
    }
    search->setVisible(shown);
    listBox2->setVisible(shown);
    subTabs->setVisible(shown);
    const int32_t tabHeight = tabs->height();
    // Each control is placed from the new bounds of the one above it, so the order matters. The
    // overlaps of 1 and 2 pixels let neighbouring borders coincide: tabs ending at 42 put a 22
    // pixel high subTabs at 42 and the search control at 63.
    subTabs->setBounds(tabs->left(), below, tabs->width(), tabHeight);
    search->setBounds(tabs->left(), subTabs->top() + subTabs->height() - 1, tabs->width(),
                      search->height());
    const int32_t listTop = search->top() + search->height() - 2;
    listBox2->setBounds(tabs->left(), listTop, tabs->width(), std::max(0, height() - listTop));
}

void TlegendPage::searchChanged() {
    switch (selectedType()) {
    case obPoint:
        // Negative limits are raised to 0 before the cast, as -1 would turn into 4294967295. load
        // then writes the stored values back into the search control, so it shows the corrected
        // ones.
        pointMin = static_cast<uint32_t>(std::max(search->min, 0));
        pointMax = static_cast<uint32_t>(std::max(search->max, 0));
        pointName = search->name;
        break;
    case obLine:
        lineMin = static_cast<uint32_t>(std::max(search->min, 0));
        lineMax = static_cast<uint32_t>(std::max(search->max, 0));
        lineName = search->name;
        break;
    case obPolygon:
        polyMin = static_cast<uint32_t>(std::max(search->min, 0));
        polyMax = static_cast<uint32_t>(std::max(search->max, 0));
        polyName = search->name;
        break;
    case obText:
        textMin = static_cast<uint32_t>(std::max(search->min, 0));
        textMax = static_cast<uint32_t>(std::max(search->max, 0));
        textName = search->name;
        break;
    default:
        break;
    }
    load(sourceSet());
}

void TlegendPage::styleFileChosen() {
    const std::string file = openBut->fname;
    // An existing ml is reused rather than replaced. A failed read is logged and the steps below
    // still run.
    if (ml) {
        if (!ml->loadfromfile(file))
            log("legend source not read: " + file);
    } else {
        ml = std::make_unique<TmicroLibrary>();
        if (!ml->loadfromfile(file))
            log("legend source not read: " + file);
    }
    invalidate();
    // Needed straight after the read, because the rows of listBox2 point at entries of the earlier
    // contents until they are refilled.
    load(ml.get());
    sourceTab();
}

void TlegendPage::doClick(TObject* sender) {
    // A tab strip names the tab clicked: its strip stands for it.
    if (const auto* tab = dynamic_cast<const Ttab*>(sender))
        sender = tab->fhost;
    if (sender == tabs) {
        sourceTab();
    } else if (sender == subTabs) {
        load(sourceSet());
    } else if (sender == search) {
        searchChanged();
    } else if (sender == openBut) {
        styleFileChosen();
    } else if (sender == upBut) {
        // The button's own state is checked here as well, so a call that names a disabled button
        // as sender does nothing.
        if (upBut->enabled())
            move(-1);
    } else if (sender == downBut) {
        if (downBut->enabled())
            move(1);
    } else if (sender == delBut) {
        if (delBut->enabled())
            deleteRows();
    } else if (sender == renameBut) {
        if (renameBut->enabled())
            rename();
    } else if (sender == listBox) {
        updateButtons();
    }
}

// Swaps the current row with its neighbour, in `target` and in the list. With firstEntry() at 4,
// moving row 2 up exchanges entries 6 and 5 and the texts of rows 2 and 1. A move past either end
// is ignored.
void TlegendPage::move(int32_t by) {
    const int32_t i = listBox->itemIndex();
    const int32_t j = i + by;
    if (i < 0 || j < 0 || j >= listBox->count())
        return;
    target->exchange(firstEntry() + i, firstEntry() + j);
    const std::string a = listBox->items().strings(i);
    listBox->items().setString(i, listBox->items().strings(j));
    listBox->items().setString(j, a);
    // Selection and current row travel with the item, so repeated clicks keep moving the same one.
    listBox->setSelected(i, false);
    listBox->setSelected(j, true);
    listBox->setItemIndex(j);
    // Row heights differ, and row 0 also holds the legend title, so the heights cannot simply stay
    // with their positions.
    listBox->reCalculateHeights();
    updateButtons();
}

// Removes the selected rows from `target` and then from the list.
void TlegendPage::deleteRows() {
    // The entries are gathered before the first removal because rowEntry goes by position: with
    // rows 1 and 2 selected, removing the first would make row 2 name the entry that was in row 3.
    std::vector<const TmicroLibraryItem*> gone;
    for (int32_t r = 0; r < listBox->count(); ++r)
        if (listBox->selected(r))
            gone.push_back(rowEntry(r));
    for (const TmicroLibraryItem* e : gone)
        if (e)
            (void)target->remove(e);
    listBox->deleteSelected();
    // No row is current afterwards, so updateButtons disables all four buttons until a row is
    // clicked.
    listBox->setItemIndex(-1);
    listBox->reCalculateHeights();
    onChange.raise(this);
    updateButtons();
}

void TlegendPage::rename() {
    TmicroLibraryItem* e = rowEntry(listBox->itemIndex());
    if (!e)
        return;
    // Only the legend's own text, legName, is changed; the entry's name serves as the starting
    // text while legName is empty.
    std::string text = e->legName.empty() ? e->name : e->legName;
    bool ok = false;
    if (onRenameText) {
        ok = onRenameText(text);
    } else {
        TmemoEdit editor;
        ok = editor.execute(text, *renameBut);
    }
    if (!ok)
        return;
    e->legName = text;
    // A longer text may need more lines and so a higher row.
    listBox->reCalculateHeights();
    updateButtons();
}

// Copies the selected source entries into `target` in front of `row`; a row equal to the count
// appends them.
void TlegendPage::dropAt(int32_t row) {
    TmicroLibrary* source = sourceSet();
    if (!source)
        return;
    // Advanced after each copy so that the entries keep their source order. With firstEntry() at
    // 4, three entries dropped on row 1 are inserted at 5, 6 and 7.
    int32_t index = firstEntry() + std::clamp(row, 0, listBox->count());
    for (int32_t r = 0; r < listBox2->count(); ++r) {
        if (!listBox2->selected(r))
            continue;
        auto* from = dynamic_cast<TmicroLibraryItem*>(listBox2->items().objects(r));
        if (!from)
            continue;
        const int32_t at = target->insert(index, from->obtype);
        TmicroLibraryItem* e = target->getItem(at);
        if (!e)
            continue;
        e->assign(*from);
        // Together with legStylefile this ties the copy to the entry it was taken from: the same
        // uid, in the file noted by load.
        e->uid = from->uid;
        e->legStylefile = sourceStyleFile;
        e->legAutoUpdate = true;
        ++index;
    }
    // The rows are rebuilt from `target` without a selection, since the old row numbers no longer
    // fit the shifted entries.
    updatelegend(false);
    updateButtons();
}

void TlegendPage::doDragOver(TObject* sender, TObject* source, int32_t, int32_t, TDragState,
                             bool& accept) {
    // Both lists start drags by themselves, so a drag inside one list or back to the source has to
    // be turned down here.
    accept = source == listBox2 && sender == listBox && listBox2->selCount() > 0;
}

void TlegendPage::doDragDrop(TObject* sender, TObject* source, int32_t x, int32_t y) {
    if (sender != listBox || source != listBox2)
        return;
    // An empty list takes the drop at row 0, and a position that belongs to no row appends.
    const int32_t row = listBox->count() == 0 ? 0 : listBox->itemAtPos({x, y}, false);
    dropAt(row < 0 ? listBox->count() : row);
}

// Rebuilds the rows of listBox from `target` and raises onChange. The buttons are left alone, so
// the callers run updateButtons afterwards.
void TlegendPage::updatelegend(bool keepSelection) {
    // Read before the list is cleared. The selection comes back by position, not by entry: if five
    // rows have become three, rows 0 to 2 get their old state and a current row of 4 is dropped.
    std::vector<bool> was;
    const int32_t current = listBox->itemIndex();
    for (int32_t r = 0; r < listBox->count(); ++r)
        was.push_back(listBox->selected(r));
    listBox->items().beginUpdate();
    listBox->clear();
    for (int32_t i = firstEntry(); i < target->getcount(); ++i)
        if (TmicroLibraryItem* e = target->getItem(i))
            listBox->items().addObject(e->name, e);
    listBox->items().endUpdate();
    if (keepSelection) {
        for (std::size_t r = 0; r < was.size() && r < static_cast<std::size_t>(listBox->count());
             ++r)
            listBox->setSelected(static_cast<int32_t>(r), was[r]);
        if (current < listBox->count())
            listBox->setItemIndex(current);
    } else {
        listBox->clearSelection();
        listBox->setItemIndex(-1);
    }
    listBox->invalidate();
    onChange.raise(this);
}

// Brings the project tab and the four buttons into line with the present state, then raises
// onItem, even when no row is current.
void TlegendPage::updateButtons() {
    if (projectTab) {
        projectTab->enabled = projectSet() != nullptr;
        projectTab->grayed = !projectTab->enabled;
        tabs->invalidate();
    }
    const int32_t i = listBox->itemIndex();
    const bool current = i >= 0 && i < listBox->count();
    delBut->setEnabled(current);
    renameBut->setEnabled(current);
    // The first row cannot go up nor the last one down: of three rows, row 0 allows only down, row
    // 2 only up and row 1 both.
    upBut->setEnabled(current && i > 0);
    downBut->setEnabled(current && i < listBox->count() - 1);
    listBox->invalidate();
    if (onItem)
        onItem.raise(listBox);
}

// Brings the page up to date when it is shown again, with the selection kept. The shared set and
// file name are the project's while updateLegend runs; sourceTab may then change the file name to
// that of the source on show.
void TlegendPage::reenter() {
    r_microLibrary::projectStyles = projectSet();
    r_microLibrary::projectStylefile = project ? project->fname : std::string();
    target->updateLegend();
    sourceTab();
    updatelegend(true);
    updateButtons();
}

void TlegendPage::doMeasureItem(TWinControl* control, int32_t index, int32_t& height) {
    if (control != listBox)
        return;
    // A failure in measuring is logged and answered with a height of 30, so that it does not
    // spread into the list that asked for the height.
    try {
        TmicroLibraryItem* e = rowEntry(index);
        if (!e || !ms) {
            height = 30;
            return;
        }
        // Stays in scope over all the measuring below; drawLegendRow builds the same object, so
        // both work with the same size ranges.
        const TlegendSizes sane(*target, TlegendRanges::editor(), e);
        const double p = ppmm();
        // Millimetres to pixels. At p = 4 an item of 10 mm with a gap of 2 and a legSpace of 1
        // gives 52 pixels.
        int32_t h =
            static_cast<int32_t>(std::trunc(p * (e->heightmm + e->legGap + target->legSpace)));
        // The title is drawn within the first row, which grows by 1.7 times the title size: at p =
        // 4 and size 5 by 34 pixels. The value is kept because drawLegendRow starts the selection
        // frame beneath it.
        if (index == 0) {
            topMargin =
                target->legTitle.empty() ? 0 : plat::round32(p * 1.7 * target->legTitleSize);
            h += topMargin;
        }
        const int32_t need =
            ms->LegendItemMinHeight(bm->canvas(), *target, p, firstEntry() + index);
        // The item may need more room than its sizes ask for, so the larger height wins.
        height = std::max(h, need);
    } catch (const std::exception& ex) {
        log(std::string("legend row not measured: ") + ex.what());
        height = 30;
    }
}

void TlegendPage::doDrawItem(TWinControl* control, int32_t index, TRect rect,
                             TOwnerDrawState state) {
    if (control == listBox)
        drawLegendRow(index, rect, state);
    else if (control == listBox2)
        drawSourceRow(index, rect, state);
}

// Draws the row into the shared work bitmap at five times its size and shrinks it into the list,
// which smooths lines and text. The marks for the column edge, a break and the focus go straight
// onto the list at normal size.
void TlegendPage::drawLegendRow(int32_t index, const TRect& rect, TOwnerDrawState state) {
    TmicroLibraryItem* e = rowEntry(index);
    if (!e || !ms)
        return;
    plat::gfx::Canvas& c = listBox->canvas();
    const TlegendSizes sane(*target, TlegendRanges::editor(), e);
    const double p = ppmm();
    // Right edge of the legend's column, 240 pixels from the left for 60 mm at p = 4. The rest of
    // the row is filled in light grey.
    const int32_t cx = plat::round32(p * target->legColumnWidth) + rect.left;
    if (cx < rect.right) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xF5F5F5);
        c.fillRect({cx, rect.top, rect.right, rect.bottom});
    }
    // Only the part of the row the list shows is drawn, at five times the screen's scale.
    const int32_t shownTop = std::max(rect.top, 0);
    const int32_t shownBottom = std::min(rect.bottom, listBox->clientHeight());
    const int32_t w = cx - rect.left;
    const int32_t h = shownBottom - shownTop;
    if (w <= 0 || h <= 0)
        return;
    // Five times the size both ways at 3 bytes a pixel makes 75 bytes for each screen pixel. A
    // column 240 pixels wide thus reaches the limit at 3728 visible pixels of height; beyond it
    // the row is left without a picture.
    const int64_t bytes = int64_t{5} * w * 5 * h * 3;
    if (bytes > kMaxRowBytes)
        return;
    setproc("legend row");
    try {
        bm->setSize(5 * w, 5 * h);
        bm->fill(kWhite);
        // The offset is zero or negative: a row that starts 20 pixels above the list is drawn from
        // -100, which brings its visible part to the top of the bitmap.
        ms->DrawLegendItem(bm->canvas(), 0, 5 * (rect.top - shownTop), 5 * p, firstEntry() + index,
                           *target);
        if (state & odSelected) {
            plat::gfx::Canvas& b = bm->canvas();
            b.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            b.pen().setColor(kRed);
            const bool isCurrent = index == listBox->itemIndex();
            // Widths are in bitmap pixels: 5 shrinks to one screen pixel for the current row,
            // while other selected rows get a thinner dashed frame.
            b.pen().setWidth(isCurrent ? 5 : 2);
            b.pen().setStyle(isCurrent ? plat::gfx::TPenStyle::psSolid
                                       : plat::gfx::TPenStyle::psDash);
            // In the first row the frame starts below the title: with a topMargin of 34 and no
            // scrolling at 5 * 35 = 175.
            const int32_t y0 = 5 * ((index == 0 ? topMargin + 1 : 1) + rect.top - shownTop);
            b.rectangle(0, y0, bm->width() - 3, bm->height() - 3);
            // The bitmap and its pen are reused for other rows, so the pen is put back to a plain
            // line.
            b.pen().setStyle(plat::gfx::TPenStyle::psSolid);
            b.pen().setWidth(1);
        }
        plat::gfx::DC& dc = *c.handle();
        // HALFTONE averages the source pixels when shrinking, where other modes drop or merge
        // them. The old mode is put back because the list's device context is used further; 0
        // means that there was none to restore.
        const int kept = dc.setStretchBltMode(plat::gfx::HALFTONE);
        c.stretchDraw({rect.left, shownTop, cx, shownBottom}, bm->bitmap());
        if (kept)
            (void)dc.setStretchBltMode(kept);
    } catch (const std::exception& ex) {
        log(std::string("legend row not drawn: ") + ex.what());
    }
    // Placed after the handler so that the marker is cleared when drawing fails too.
    setproc("");
    c.pen().setColor(kSilver);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.moveTo(cx, rect.top);
    c.lineTo(cx, rect.bottom);
    // A red line across the full row, grey part included, marks an item with a break.
    if (e->withBreak) {
        c.pen().setColor(kRed);
        c.moveTo(rect.left, rect.top);
        c.lineTo(rect.right, rect.top);
    }
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    if (state & odFocused)
        plat::ui::drawFocusRect(*c.handle(), rect);
    if (index == listBox->count() - 1)
        listBox->defaultDraw(index, rect);
}

// Draws a source entry: a preview patch twice as wide as the row is high, then the name, the notes
// in a smaller font and the style number. In a row 42 pixels high the patch takes 84 and the name
// starts at 88.
void TlegendPage::drawSourceRow(int32_t index, const TRect& rect, TOwnerDrawState state) {
    auto* e = index >= 0 && index < listBox2->count()
                  ? dynamic_cast<TmicroLibraryItem*>(listBox2->items().objects(index))
                  : nullptr;
    if (!e)
        return;
    plat::gfx::Canvas& c = listBox2->canvas();
    const int32_t h = rect.bottom - rect.top;
    try {
        interfaceFont(c);
        const bool sel = (state & odSelected) != 0;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(sel && os ? os->selColour : kWhite);
        c.fillRect({rect.left + 2 * h, rect.top, rect.right, rect.bottom});
        c.font().setColor(sel ? kWhite : 0);
        c.textOut(rect.left + 2 * h + 4, rect.top + 4, e->name);
        if (!e->notes.empty()) {
            interfaceFont(c, 7);
            c.font().setColor(sel ? kWhite : 0x808080);
            std::string notes = e->notes;
            // The notes use '|' for a line break. DT_NOPREFIX below keeps an '&' in them from
            // being taken as an underline mark.
            std::replace(notes.begin(), notes.end(), '|', '\n');
            TRect box{rect.left + 2 * h + 8, rect.top + 17, rect.right - 4, rect.bottom};
            (void)plat::ui::drawText(*c.handle(), notes, box, DT_WORDBREAK | DT_NOPREFIX);
        }
        // A negative number means none is shown; others stand in grey in the lower right corner.
        if (e->UserStyleNum >= 0) {
            interfaceFont(c);
            c.font().setColor(kSilver);
            const std::string n = std::to_string(e->UserStyleNum);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.textOut(listBox2->clientWidth() - gp(24) - c.textWidth(n),
                      rect.bottom - 2 - c.textHeight(n), n);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(kWhite);
        const TRect patch{rect.left, rect.top, rect.left + 2 * h, rect.bottom};
        c.fillRect(patch);
        if (ms)
            ms->DrawPreview(c, patch, ppmm(), *e);
        if (index == listBox2->count() - 1)
            listBox2->defaultDraw(index, rect);
    } catch (const std::exception& ex) {
        log(std::string("legend source row: ") + ex.what());
    }
}

void TlegendPage::doResize(TObject*) {
    const TlegendRanges::Trange range = TlegendRanges::editor().column;
    // The column is held to the editor's range here too, so the list is as wide as the rows are
    // drawn even when `target` holds a value outside it.
    const int32_t column =
        plat::round32(ppmm() * clamped(target->legColumnWidth, range.lo, range.hi));
    listBox->setBounds(0, gp(20), gp(40) + column, std::max(0, height() - gp(20)));
    // Set before the captions are measured, since textWidth goes by the canvas's current font.
    interfaceFont(canvas());
    const int32_t bw =
        std::max(canvas().textWidth(delBut->fcaption), canvas().textWidth(renameBut->fcaption)) +
        gp(16);
    const int32_t bx = listBox->left() + listBox->width() + gp(4);
    delBut->setBounds(bx, gp(4), bw, gp(20));
    upBut->setBounds(bx, gp(26), bw / 2, gp(20));
    // Takes the remainder, so that an odd width is used up: 71 splits into 35 and 36.
    downBut->setBounds(bx + bw / 2, gp(26), bw - bw / 2, gp(20));
    renameBut->setBounds(bx, gp(48), bw, gp(20));
    controlBox = {bx - 1, gp(4) - 1, bx + bw + gp(4),
                  renameBut->top() + renameBut->height() + gp(4)};
    const int32_t sx = bx + bw + gp(50);
    tabs->setBounds(sx, gp(20), gp(300), tabs->height() > 0 ? tabs->height() : gp(22));
    openBut->setBounds(sx + gp(2), tabs->top() + tabs->height() + gp(2), openBut->width(), gp(20));
    invalidate();
    // Comes last because it places the remaining controls from the tabs' new bounds; it also
    // reloads the source list.
    sourceTab();
}

void TlegendPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, tabs->left(), height()});
    TosDraw::NullFill(c, {tabs->left(), 0, width(), height()});
    c.brush().setColor(kWhite);
    c.frameRect(controlBox);
    interfaceFont(c);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(gp(6), gp(6), word("styles", "Items in the legend"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.frameRect({tabs->left() - 1, 0, tabs->left() + tabs->width() + 2, height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(tabs->left() + gp(6), gp(4), word("styles", "Source of legend items"));
    if (ml && openBut->visible()) {
        c.font().setColor(kBlue);
        const int32_t x = openBut->left() + openBut->width() + gp(4);
        // Shortened to the space between the file button and the right edge of the source list.
        const std::string file =
            Tos::shortenedFilename(c, listBox2->left() + listBox2->width() - gp(4) - x, ml->fname);
        c.textOut(x, openBut->top() + (openBut->height() - c.textHeight(file)) / 2, file);
    }
    // The drag arrow between the two lists.
    const int32_t ax = (listBox->left() + listBox->width() + listBox2->left()) / 2;
    const int32_t ay = controlBox.bottom + gp(150);
    const int32_t aw = gp(48), ah = gp(16);
    // Seven corners clockwise from the tip, which points left at the legend list. Unscaled the
    // arrow is 48 wide with a head 8 long and 16 high, and its shaft is 8 high.
    const std::vector<TPoint> arrow{{ax - aw / 2, ay},
                                    {ax - aw / 2 + ah / 2, ay - ah / 2},
                                    {ax - aw / 2 + ah / 2, ay - ah / 4},
                                    {ax + aw / 2, ay - ah / 4},
                                    {ax + aw / 2, ay + ah / 4},
                                    {ax - aw / 2 + ah / 2, ay + ah / 4},
                                    {ax - aw / 2 + ah / 2, ay + ah / 2}};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.pen().setColor(0);
    c.polygon(arrow);
    interfaceFont(c, 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(kBlue);
    std::string drag = word("general", "Drag");
    // Taken as unsigned char because std::toupper is undefined for negative values, which bytes
    // above 127 can be.
    std::transform(drag.begin(), drag.end(), drag.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    // Moved right by a quarter of the arrow's height, which centres the word on the shaft rather
    // than on the whole arrow.
    c.textOut(ax - c.textWidth(drag) / 2 + ah / 4, ay - c.textHeight(drag) / 2, drag);
}

} // namespace qv

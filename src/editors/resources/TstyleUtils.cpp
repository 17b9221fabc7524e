/*
 * Lists the styles of one file and lets the user export some of them or rename, delete and reorder
 * them. The mode in foption governs everything, from the controls shown to which style set is in
 * use, so setOption has to be called before setstyles loads a file. Rows hold plain pointers to
 * the library's entries, and a row's index plus first() is the entry's index; every edit must keep
 * list and library in step. Clicks and typing all arrive in doClick, which changes both sides or
 * saves the selected rows through exportStyles.
 */
#include "editors/resources/TstyleUtils.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// File type codes, passed to the file picker and compared with what os->getFileType returns for
// the chosen name.
constexpr int32_t kCsv = 27;
constexpr int32_t kStyleFile = 104;

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string general(const std::string& text) {
    return word("general", text);
}

// The pointer is borrowed from the library, so rows must be removed before the entry or its set is
// freed. The result is null if the row holds no library entry.
TmicroLibraryItem* rowEntry(const TlistBox& list, int32_t row) {
    return dynamic_cast<TmicroLibraryItem*>(list.items().objects(row));
}

} // namespace

// Makes the controls for all modes at once; doResize later shows those the current mode needs. The
// buttons, the list and the name box share one handler, which tells them apart by sender.
TstyleUtils::TstyleUtils(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    const plat::TNotifyEvent click{this, &TstyleUtils::doClick};
    styleBox = new TlistBox(this);
    styleBox->setParent(this);
    styleBox->setMultiSelect(true);
    styleBox->setExtendedSelect(true);
    styleBox->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    styleBox->setItemHeight(gp(60));
    styleBox->onDrawItem = {this, &TstyleUtils::doDrawItem};
    styleBox->onClick = click;
    const auto button = [this, &click](const std::string& caption, uint32_t glyph) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->option = glyph;
        b->onClick = click;
        return b;
    };
    delBut = button(general("Delete"), 0);
    upBut = button("", 5);
    downBut = button("", 6);
    alphaBut = button(general("Sort alphabetically"), 0);
    allBut = button(general("Select all"), 0);
    saveBut = button(general("Save as"), 0);
    nameEdit = new Tedit(this);
    nameEdit->setParent(this);
    nameEdit->onChange = click;
    onResize = {this, &TstyleUtils::doResize};
}

TstyleUtils::~TstyleUtils() {
    markDestroying();
    onResize = {};
    // Keeps a text change during teardown from running the rename code in doClick.
    nameEdit->onChange = {};
    // The rows point into the sets freed below, so they go first.
    styleBox->clear();
    // The style file's set writes itself back as it goes.
    ms.reset();
    ms2.reset();
}

// The offset between list rows and library entries: if firstStyle() is 1, row 0 stands for entry
// 1. It is 0 when no set is loaded.
int32_t TstyleUtils::first() const {
    TmicroLibrary* lib = set();
    return lib ? lib->firstStyle() : 0;
}

// Import mode works on ms2 and the other modes on ms. Code that edits or draws should come through
// here or set(), so that it follows the mode.
TmicroStyle* TstyleUtils::listed() const {
    return foption == optImportCsv ? ms2.get() : ms.get();
}

TmicroLibrary* TstyleUtils::set() const {
    TmicroStyle* s = listed();
    return s ? s->microLibrary.get() : nullptr;
}

void TstyleUtils::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// The rows are cleared before the set they point into is freed. Freeing ms also writes that style
// file back, so changing the mode ends the editing of the current file.
void TstyleUtils::setOption(int32_t value) {
    foption = value;
    styleBox->clear();
    ms.reset();
    doResize(this);
}

// Adds the entries in library order from first() on, which sets up the row-to-entry offset that
// moving, deleting and exporting count on.
void TstyleUtils::fillRows() {
    styleBox->clear();
    if (TmicroLibrary* lib = set())
        for (int32_t i = first(); i < lib->getcount(); ++i)
            if (TmicroLibraryItem* e = lib->getItem(i))
                styleBox->items().addObject(e->name, e);
}

// Loads the file in the way the current mode needs; in any other mode it only records the name.
void TstyleUtils::setstyles(const std::string& file) {
    fstyles = file;
    if (foption == optImportCsv) {
        styleBox->clear();
        ms2 = std::make_unique<TmicroStyle>(file);
        // A file that yields no entries beyond the first() offset is dropped again, and fstyles is
        // emptied with it, so an empty name marks a failed import.
        if (!ms2->microLibrary || ms2->microLibrary->getcount() <= first()) {
            ms2.reset();
            fstyles.clear();
        } else {
            fillRows();
        }
    } else if (foption == optExportCsv || foption == optSort) {
        styleBox->clear();
        // The old set is freed before the new one is made because it writes its file as it goes.
        // Opening the same file again must read it after that write, not before.
        ms.reset();
        ms = std::make_unique<TmicroStyle>(file);
        fillRows();
        alphaBut->setEnabled(styleBox->count() > 1);
    }
    styleBox->invalidate();
}

void TstyleUtils::updateButtons() {
    const int32_t n = styleBox->count();
    const int32_t sel = styleBox->selCount();
    if (foption == optImportCsv || foption == optExportCsv) {
        saveBut->setEnabled(sel > 0);
        return;
    }
    if (foption != optSort)
        return;
    delBut->setEnabled(sel > 0);
    // A selection that includes the top row cannot move up, nor one with the bottom row move down.
    // The test of sel comes first, so row n - 1 is never asked for in an empty list.
    upBut->setEnabled(sel > 0 && !styleBox->selected(0));
    downBut->setEnabled(sel > 0 && !styleBox->selected(n - 1));
    // A name can be edited only when exactly one row is selected.
    if (sel == 1) {
        nameEdit->setEnabled(true);
        for (int32_t i = 0; i < n; ++i)
            if (styleBox->selected(i))
                nameEdit->settext(styleBox->items().strings(i));
    } else {
        nameEdit->settext("");
        nameEdit->setEnabled(false);
    }
    invalidate();
    styleBox->invalidate();
}

// Moves every selected row one place, or none if one of them is already at the edge. Walking from
// the edge being moved towards keeps a block together: with B and C selected in A B C D, moving up
// gives B A C D and then B C A D.
void TstyleUtils::moveRows(bool up) {
    TmicroLibrary* lib = set();
    const int32_t n = styleBox->count();
    if (!lib || n < 2 || styleBox->selected(up ? 0 : n - 1))
        return;
    // Here a is the destination and b the selected row. Both entries are fetched first, since the
    // rows are overwritten one after the other.
    auto swapRows = [&](int32_t a, int32_t b) {
        TmicroLibraryItem* ea = rowEntry(*styleBox, a);
        TmicroLibraryItem* eb = rowEntry(*styleBox, b);
        lib->exchange(a + first(), b + first());
        styleBox->items().setString(a, eb ? eb->name : std::string());
        styleBox->items().setObject(a, eb);
        styleBox->items().setString(b, ea ? ea->name : std::string());
        styleBox->items().setObject(b, ea);
        // Row b takes over a's selection state, so this has to be read before a is marked
        // selected.
        styleBox->setSelected(b, styleBox->selected(a));
        styleBox->setSelected(a, true);
    };
    if (up) {
        for (int32_t i = 1; i < n; ++i)
            if (styleBox->selected(i))
                swapRows(i - 1, i);
    } else {
        for (int32_t i = n - 2; i >= 0; --i)
            if (styleBox->selected(i))
                swapRows(i + 1, i);
    }
    lib->changed = true;
    updateButtons();
}

void TstyleUtils::doClick(plat::TObject* sender) {
    TmicroLibrary* lib = set();
    if (sender == styleBox) {
        updateButtons();
    } else if (sender == allBut) {
        styleBox->selectAll();
        styleBox->invalidate();
        // Set here directly, as this branch does not go through updateButtons.
        saveBut->setEnabled(styleBox->count() > 0);
    } else if (sender == saveBut) {
        if (styleBox->selCount() == 0)
            return;
        // The target is the opposite of the source: an imported CSV is saved as a style file, and
        // a style file is exported as CSV.
        const int32_t type = foption == optImportCsv ? kStyleFile : kCsv;
        std::string file;
        if (onPickFile) {
            file = onPickFile(type);
        } else {
            Tpick picker;
            if (picker.Save(saveBut, type))
                file = picker.getFname();
        }
        // An empty name means no file was chosen; then nothing is written and no completion is
        // signalled.
        if (!file.empty() && exportStyles(file)) {
            if (onDone)
                onDone();
            else
                r_edit::done();
        }
    } else if (sender == nameEdit) {
        // A text change while the box is disabled does not count as a rename.
        if (!lib || !nameEdit->enabled())
            return;
        const std::string text = nameEdit->gettext();
        for (int32_t i = 0; i < styleBox->count(); ++i) {
            if (!styleBox->selected(i))
                continue;
            if (TmicroLibraryItem* e = rowEntry(*styleBox, i)) {
                e->name = text;
                e->changed = true;
            }
            styleBox->items().setString(i, text);
            // Selects the row again after its text was replaced, so that the next keystroke still
            // finds it.
            styleBox->setSelected(i, true);
        }
        lib->changed = true;
        styleBox->invalidate();
    } else if (sender == delBut && lib) {
        // Goes from the last row up, so that a removal does not shift rows still to be visited.
        // Each row goes before its entry, so the list never holds a pointer to a freed one.
        for (int32_t i = styleBox->count() - 1; i >= 0; --i) {
            if (!styleBox->selected(i))
                continue;
            styleBox->items().remove(i);
            lib->Delete(i + first());
        }
        for (TQVbutton* b : {delBut, upBut, downBut})
            b->setEnabled(false);
        nameEdit->settext("");
        nameEdit->setEnabled(false);
        alphaBut->setEnabled(styleBox->count() > 1);
        styleBox->invalidate();
    } else if (sender == upBut || sender == downBut) {
        moveRows(sender == upBut);
    } else if (sender == alphaBut && lib) {
        const int32_t from = first();
        // Takes ownership of the entries while they are sorted. Those before first() stay in the
        // library untouched, and the index stays at from because each removal moves the rest down.
        std::vector<std::unique_ptr<TmicroLibraryItem>> entries;
        while (lib->getcount() > from)
            entries.push_back(lib->remove(from));
        const auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return s;
        };
        // Stable, so names that differ only in case, such as "Road" and "road", keep their earlier
        // order.
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            return lower(a->name) < lower(b->name);
        });
        for (auto& e : entries)
            lib->a.push_back(std::move(e));
        lib->changed = true;
        // The rows still follow the old order, so they are built anew from the library.
        fillRows();
        for (TQVbutton* b : {delBut, upBut, downBut})
            b->setEnabled(false);
        nameEdit->settext("");
        nameEdit->setEnabled(false);
        styleBox->invalidate();
    }
}

// The file's type must be CSV or style file; anything else returns false without a message, and so
// does a missing os, which gives type 0. Only a failed write is reported to the user.
bool TstyleUtils::exportStyles(const std::string& file) {
    const int32_t type = os ? os->getFileType(file) : 0;
    if (type != kCsv && type != kStyleFile)
        return false;
    TmicroLibrary* lib = set();
    if (!lib)
        return false;
    // Holds library indices, not list rows: with first() equal to 1, selected rows 0 and 2 become
    // 1 and 3.
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < styleBox->count(); ++i)
        if (styleBox->selected(i))
            rows.push_back(i + first());
    if (!lib->savetofile(file, &rows)) {
        message(general("The file could not be written") + ": " + file);
        return false;
    }
    return true;
}

// Hides every control and then places and shows those of the current mode, so nothing remains from
// the previous one. An option outside the three modes shows no controls.
void TstyleUtils::doResize(plat::TObject*) {
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             nameEdit, delBut, upBut, downBut, alphaBut, allBut, saveBut, styleBox})
        c->setVisible(false);
    const int32_t H = height();
    // The button column starts right of the list: 8 + 500 + 4 = 512 in unscaled pixels.
    const int32_t x = gp(8) + gp(500) + gp(4);
    if (foption == optImportCsv || foption == optExportCsv) {
        styleBox->setBounds(gp(8), gp(40), gp(500), std::max(H - gp(44), 1));
        allBut->setBounds(x, gp(40), gp(120), gp(20));
        saveBut->setBounds(x, gp(64), gp(120), gp(20));
        saveBut->setCaption(
            word("utilities", foption == optImportCsv ? "Save as style file" : "Save as CSV file"));
        saveBut->setEnabled(styleBox->selCount() > 0);
        for (plat::ui::TControl* c :
             std::initializer_list<plat::ui::TControl*>{styleBox, allBut, saveBut})
            c->setVisible(true);
    } else if (foption == optSort) {
        nameEdit->setBounds(gp(68), gp(8), gp(440), gp(20));
        // Each layout in sort mode turns off the name box and the delete and move buttons;
        // updateButtons sets them from the selection at the next click in the list.
        nameEdit->setEnabled(false);
        styleBox->setBounds(gp(8), gp(32), gp(500), std::max(H - gp(36), 1));
        delBut->setBounds(x, gp(32), gp(120), gp(20));
        delBut->setEnabled(false);
        upBut->setBounds(x, gp(56), gp(20), gp(20));
        downBut->setBounds(x + gp(24), gp(56), gp(20), gp(20));
        upBut->setEnabled(false);
        downBut->setEnabled(false);
        alphaBut->setBounds(x, gp(80), gp(120), gp(20));
        alphaBut->setEnabled(styleBox->count() > 1);
        for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
                 nameEdit, styleBox, delBut, upBut, downBut, alphaBut})
            c->setVisible(true);
    }
    invalidate();
}

void TstyleUtils::paint() {
    namespace gx = plat::gfx;
    gx::Canvas& c = canvas();
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    c.font().setName(os ? os->ffontname : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    if (foption == optExportCsv) {
        c.textOut(gp(8), gp(20), word("utility", "Pick styles to export"));
    } else if (foption == optSort) {
        const std::string caption = word("utility", "style name");
        // Right-aligned to end 4 scaled pixels before the name box. The width is measured with the
        // font set above, so the font must be chosen first.
        c.textOut(nameEdit->left() - gp(4) - c.textWidth(caption), gp(11), caption);
    }
}

// Draws a row as a preview on the left and the name beside it. An index outside the list, or a row
// without an entry, draws nothing.
void TstyleUtils::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                             plat::ui::TOwnerDrawState state) {
    const TmicroLibraryItem* e =
        index >= 0 && index < styleBox->count() ? rowEntry(*styleBox, index) : nullptr;
    if (!e)
        return;
    namespace gx = plat::gfx;
    gx::Canvas& c = styleBox->canvas();
    const bool sel = (state & plat::ui::odSelected) != 0;
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(sel ? r_colour::FadeColour(gx::RGB(172, 200, 234), 0xFFFFFF, 40) : 0xFFFFFF);
    c.fillRect(rect);
    if (TmicroStyle* s = listed())
        s->DrawPreview(c, {rect.left, rect.top, rect.left + gp(120), rect.bottom}, false,
                       os ? os->getppmm() : 4.0, *e);
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    c.font().setName(os ? os->ffontname : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    // Centres the name in the row: a 60 pixel row and 14 pixel text put it 23 pixels below the
    // row's top.
    c.textOut(rect.left + gp(124), rect.top + (rect.bottom - rect.top - c.textHeight(e->name)) / 2,
              e->name);
}

} // namespace qv

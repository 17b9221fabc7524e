/*
 * Offers a menu for managing, importing and exporting the user colours, and a page that edits
 * them. Both work on the shared colourLibrary, which may be null and is tested before use. On the
 * page, a list box row stands for the library line of the same index, so add, edit, delete, rename
 * and move change the library first and then the matching row. Control events go through one
 * doClick, and updateButtons brings the buttons, the name edit and, on request, the preview in
 * line with the selection. DrawPreview paints into a bitmap that paint copies to the screen.
 */
#include "editors/resources/TcolourPanel.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcolourPick.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "editors/resources/r_resourceEdit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Colors.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t kColourFile = 206;

// Without the os object sizes are not scaled, just cut to whole pixels: 4.7 gives 4.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

} // namespace

// ==== TcolourPanel ====

TcolourPanel::TcolourPanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    add(word("utility", "Manage colours"), idManage);
    add(word("utility", "Import colours"), idImport);
    add(word("utility", "Export colours"), idExport);
    setHeight(std::max(naturalHeight(), 1));
    onClick = {this, &TcolourPanel::doClick};
}

TcolourPanel::~TcolourPanel() {
    onClick = {};
}

std::string TcolourPanel::pick(bool save) {
    if (onPickFile)
        return onPickFile(save);
    Tpick picker;
    const bool ok = save ? picker.Save(fx, fy, kColourFile, "colours")
                         : picker.Open(fx, fy, kColourFile, "colours");
    return ok ? picker.getFname() : std::string();
}

bool TcolourPanel::importColours(const std::string& file) {
    if (!colourLibrary)
        return false;
    TQVini source(file, true);
    plat::TStringList lines;
    source.ReadSectionWithValues("colours", lines);
    if (lines.count() == 0)
        return false;
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        // The split is at the first '=', so a value may hold more of them: "a=b=c" sets the name a
        // to "b=c". A line with no '=' is passed over.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        colourLibrary->ini->writestring("colours", line.substr(0, eq), line.substr(eq + 1));
    }
    // Sorting moves lines to new positions, so a row index taken before the import can stand for
    // another colour afterwards. The page refills its rows in reenter when it is next shown.
    colourLibrary->getList().sort();
    colourLibrary->ini->changed = true;
    return true;
}

void TcolourPanel::doClick(plat::TObject*) {
    // The page is hidden for every command; managing shows it again, while import and export leave
    // it hidden.
    if (colourpage)
        colourpage->setVisible(false);
    const int32_t id = ftopid;
    setsel(nullptr);
    highlight(id);
    switch (id) {
    case idManage:
        if (colourpage) {
            colourpage->setVisible(true);
            colourpage->reenter();
        }
        // Returning here skips the highlight(-1) at the end, so the manage item stays lit while
        // its page is open. Import and export are one-off actions and lose theirs.
        return;
    case idImport: {
        const std::string file = pick(false);
        if (!file.empty())
            (void)importColours(file);
        break;
    }
    case idExport: {
        const std::string file = pick(true);
        if (!file.empty() && colourLibrary && !colourLibrary->ini->saveAs(file)) {
            const std::string text = "The colours could not be written to " + file;
            if (onMessage)
                onMessage(text);
            else
                r_base::yo(text);
        }
        break;
    }
    default:
        break;
    }
    highlight(-1);
}

// ==== TcolourPage ====

const std::vector<TColor>& TcolourPage::backgrounds() {
    // DrawPreview indexes entries 0 to 9, so the list must hold at least ten colours.
    static const std::vector<TColor> list = {
        plat::gfx::RGB(255, 255, 255), plat::gfx::RGB(255, 255, 220), plat::gfx::RGB(0, 255, 0),
        plat::gfx::RGB(0, 128, 0),     plat::gfx::RGB(0, 0, 255),     plat::gfx::RGB(172, 200, 234),
        plat::gfx::RGB(254, 3, 253),   plat::gfx::RGB(255, 220, 200), plat::gfx::RGB(0, 255, 255),
        plat::gfx::RGB(0, 0, 0)};
    return list;
}

TcolourPage::TcolourPage(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>(gp(400), gp(400))) {
    withBackground = true;
    colour = dlgColour;
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox->setItemHeight(gp(30));
    listBox->hideFocusRect = true;
    // doDrawItem paints each row from the library by index, so the strings held in the list box
    // are not what the user sees.
    listBox->onDrawItem = {this, &TcolourPage::doDrawItem};
    listBox->onClick = {this, &TcolourPage::doClick};
    nameEdit = new Tedit(this);
    nameEdit->setParent(this);
    nameEdit->onChange = {this, &TcolourPage::doClick};
    const auto button = [this](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TcolourPage::doClick};
        return b;
    };
    addBut = button(word("styles", "Add"));
    editBut = button(word("styles", "Edit"));
    delBut = button(word("styles", "Delete"));
    upBut = button("");
    upBut->option = 5;
    upBut->setHint(word("styles", "Move up"));
    downBut = button("");
    downBut->option = 6;
    downBut->setHint(word("styles", "Move down"));
    bm->fill(0xFFFFFF);
    onResize = {this, &TcolourPage::doResize};
    // The layout uses the list box, the edit and the buttons without null tests, so it must run
    // after all of them exist.
    doResize(this);
    updateButtons(false);
}

TcolourPage::~TcolourPage() {
    onResize = {};
}

void TcolourPage::reenter() {
    // Clearing the rows loses the selection, so the index is kept first. It is used again if it
    // still fits, else row 0 is chosen: index 7 with five colours left becomes 0.
    const int32_t keep = listBox->itemIndex();
    listBox->items().clear();
    if (colourLibrary && colourLibrary->getcount() > 0) {
        const plat::TStringList& lines = colourLibrary->getList();
        for (int i = 0; i < lines.count(); ++i)
            listBox->items().add(lines[i]);
        listBox->setItemIndex(keep >= 0 && keep < listBox->items().count() ? keep : 0);
    }
    updateButtons(true);
}

// Passing false leaves the bitmap as it is, which suits the constructor, where it was just filled
// white, and move, where the same colour stays selected.
void TcolourPage::updateButtons(bool withPreview) {
    const int32_t sel = listBox->itemIndex();
    const int32_t n = listBox->items().count();
    const bool any = sel >= 0 && sel < n;
    editBut->setEnabled(any);
    delBut->setEnabled(any);
    upBut->setEnabled(any && sel > 0);
    downBut->setEnabled(any && sel < n - 1);
    const std::string shown = any && colourLibrary ? colourLibrary->getname(sel) : std::string();
    if (nameEdit->gettext() != shown) {
        // Filling the edit is no rename.
        const plat::TNotifyEvent keep = nameEdit->onChange;
        nameEdit->onChange = {};
        nameEdit->settext(shown);
        nameEdit->onChange = keep;
    }
    if (withPreview)
        DrawPreview();
    invalidate();
}

bool TcolourPage::runPicker(TcolourPick& picker) {
    if (onRunPicker)
        return onRunPicker(picker);
    return picker.execute(*editBut);
}

// The selection is dropped first, so doChange finds no row and the page shows nothing of the new
// colour until OK. After a cancel the library is unchanged and no row is selected.
void TcolourPage::addColour() {
    listBox->setItemIndex(-1);
    auto picker = std::make_unique<TcolourPick>(this);
    cp = picker.get();
    picker->setstr("yellow:25");
    picker->rightalign = true;
    picker->onChange = {this, &TcolourPage::doChange};
    if (runPicker(*picker) && colourLibrary) {
        const uint32_t value = picker->getRGBP();
        // The picker's value holds a second number above the 24 colour bits: 0x320000FF is split
        // into colour 0x0000FF and 50 (0x32).
        const int32_t index =
            colourLibrary->add(word("general", "unnamed"), static_cast<TColor>(value & 0xFFFFFFu),
                               static_cast<int32_t>(value >> 24));
        listBox->items().add(colourLibrary->getList()[index]);
        listBox->setItemIndex(listBox->items().count() - 1);
    }
    cp = nullptr;
    picker.reset();
    updateButtons(true);
}

// doChange puts the old value back after each preview, so the setcolour after OK is the lasting
// write and a cancel has no value to undo.
void TcolourPage::editColour() {
    const int32_t sel = listBox->itemIndex();
    if (sel < 0 || !colourLibrary)
        return;
    auto picker = std::make_unique<TcolourPick>(this);
    cp = picker.get();
    picker->setrgbp(colourLibrary->getcolour(sel));
    picker->onChange = {this, &TcolourPage::doChange};
    if (runPicker(*picker)) {
        colourLibrary->setcolour(sel, picker->getRGBP());
        listBox->items().setString(sel, colourLibrary->getList()[sel]);
        listBox->invalidate();
    }
    cp = nullptr;
    picker.reset();
    // Needed after a cancel too, because doChange left the picker's last colour in the bitmap.
    DrawPreview();
}

void TcolourPage::deleteColour() {
    const int32_t sel = listBox->itemIndex();
    if (sel < 0 || !colourLibrary)
        return;
    // The index was read before the selection is dropped; the library line and the row then go at
    // that same index. No neighbour is selected afterwards.
    listBox->setItemIndex(-1);
    colourLibrary->Delete(sel);
    listBox->items().remove(sel);
    updateButtons(true);
}

// Runs on each change of the name edit, so the library follows the typing. A refused text stays in
// the edit while the library keeps the last accepted name.
void TcolourPage::rename() {
    const int32_t sel = listBox->itemIndex();
    const std::string typed = nameEdit->gettext();
    // A name the colour line cannot carry (and read back as itself) is not taken.
    if (sel < 0 || !colourLibrary || !r_resourceEdit::keyNameAllowed(typed))
        return;
    colourLibrary->setname(sel, typed);
    listBox->items().setString(sel, colourLibrary->getList()[sel]);
    listBox->invalidate();
}

void TcolourPage::move(int32_t by) {
    const int32_t sel = listBox->itemIndex();
    // Moving the first row up gives -1 and moving the last one down gives the count; the test
    // below turns both away. With no selection, -1 + 1 would be a valid row, hence the separate
    // test of sel.
    const int32_t other = sel + by;
    if (sel < 0 || other < 0 || other >= listBox->items().count() || !colourLibrary)
        return;
    colourLibrary->getList().exchange(sel, other);
    // The exchange works on the line list directly, so the settings file is marked as changed
    // here.
    colourLibrary->ini->changed = true;
    const std::string a = listBox->items()[sel];
    listBox->items().setString(sel, listBox->items()[other]);
    listBox->items().setString(other, a);
    listBox->setItemIndex(other);
    updateButtons(false);
}

void TcolourPage::doClick(plat::TObject* sender) {
    if (sender == listBox)
        updateButtons(true);
    else if (sender == addBut)
        addColour();
    else if (sender == editBut)
        editColour();
    else if (sender == delBut)
        deleteColour();
    else if (sender == nameEdit)
        rename();
    else if (sender == upBut)
        move(-1);
    else if (sender == downBut)
        move(1);
}

void TcolourPage::doChange(plat::TObject* sender) {
    auto* picker = dynamic_cast<TcolourPick*>(sender);
    const int32_t sel = listBox->itemIndex();
    if (!picker || sel < 0 || !colourLibrary)
        return;
    // The stored value comes back however the repaint ends: a change alone stores nothing.
    struct Trestore {
        TcolourLibrary& lib;
        int32_t index;
        Trgbp kept;
        ~Trestore() { lib.setcolour(index, kept); }
    } restore{*colourLibrary, sel, colourLibrary->getcolour(sel)};
    colourLibrary->setcolour(sel, picker->getRGBP());
    listBox->invalidate();
    // The row has to be painted here, while the library still holds the picker's colour; a paint
    // left for later would find the restored one. doDrawItem and DrawPreview both read the colour
    // from the library.
    listBox->update();
    DrawPreview();
}

void TcolourPage::DrawPreview() {
    plat::gfx::Canvas& c = bm->canvas();
    bm->fill(0xFFFFFF);
    const int32_t sel = listBox->itemIndex();
    if (sel >= 0 && colourLibrary && sel < colourLibrary->getcount()) {
        const int32_t x0 = gp(40);
        // With a scale of 1 the bitmap is 400 pixels square: the labels take 40, each column is
        // (400 - 40) / 10 = 36 wide and each row is 40 high.
        const int32_t w = (bm->width() - x0) / 10;
        const int32_t h = bm->height() / 10;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.pen().setStyle(plat::gfx::TPenStyle::psClear);
        const std::vector<TColor>& back = backgrounds();
        for (int32_t i = 0; i < 10; ++i) {
            c.brush().setColor(back[static_cast<std::size_t>(i)]);
            c.fillRect(TRect{x0 + i * w, 0, x0 + i * w + w, bm->height()});
        }
        const TColor plain = colourLibrary->colourI(sel);
        Tblend blend;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setName(os ? os->fontname() : std::string("Arial"));
        c.font().setColor(0);
        for (int32_t i = 0; i < 10; ++i) {
            // Rows run from 100% at the top down to 10%: row 3 starts at y = 120 and is labelled
            // 70%. One tint covers a row across all ten backgrounds, which must therefore be
            // filled before.
            const int32_t percent = 100 - 10 * i;
            const std::string label = std::to_string(percent) + "%";
            const int32_t tw = c.textWidth(label);
            const int32_t th = c.textHeight(label);
            c.textOut(x0 - gp(8) - tw, i * h + (h - th) / 2, label);
            blend.Tint(c, TRect{x0, i * h, bm->width(), i * h + h}, plain, percent);
        }
    }
    invalidate();
}

void TcolourPage::doResize(plat::TObject*) {
    nameEdit->setBounds(gp(74), gp(4), gp(330), gp(20));
    const int32_t top = gp(28);
    listBox->setBounds(gp(4), top, gp(400), std::max(height() - gp(4) - top, gp(30)));
    const int32_t bx = gp(404);
    const int32_t bw = gp(80);
    addBut->setBounds(bx, top, bw, gp(20));
    editBut->setBounds(bx, top + gp(22), bw, gp(20));
    delBut->setBounds(bx, top + gp(44), bw, gp(20));
    upBut->setBounds(bx, top + gp(66), bw / 2, gp(20));
    downBut->setBounds(bx + bw / 2, top + gp(66), bw / 2, gp(20));
    const int32_t px = bx + bw + gp(20);
    const int32_t py = top + gp(20);
    // The box has the bitmap's own size, so paint draws it unscaled. With a scale of 1 it starts
    // at x = 404 + 80 + 20 = 504 and y = 28 + 20 = 48.
    previewBox = TRect{px, py, px + bm->width(), py + bm->height()};
}

void TcolourPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setColor(0);
    c.textOut(gp(4), gp(6), word("general", "name"));
    if (listBox->itemIndex() >= 0) {
        c.textOut(
            previewBox.left, previewBox.top - gp(18),
            word("styles", "Range of opacity for selected colour over different backgrounds"));
        c.draw(previewBox.left, previewBox.top, bm->bitmap());
    }
}

void TcolourPage::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                             plat::ui::TOwnerDrawState state) {
    plat::gfx::Canvas& c = listBox->canvas();
    const bool selected = (state & plat::ui::odSelected) != 0;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(selected ? plat::ui::colorToRGB(plat::ui::clHighlight) : 0xFFFFFF);
    c.fillRect(rect);
    // A row the library lacks, such as the last one while a delete is under way, keeps its plain
    // background.
    if (!colourLibrary || index < 0 || index >= colourLibrary->getcount())
        return;
    const TRect swatch{rect.left + 1, rect.top + 1, rect.left + gp(40), rect.bottom - 1};
    if (selected)
        selbox = swatch;
    c.brush().setColor(colourLibrary->colourI(index));
    c.fillRect(swatch);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(selected ? 0xFFFFFF : 0);
    const std::string label = colourLibrary->getname(index);
    c.textOut(swatch.right + gp(4), rect.top + (rect.height() - c.textHeight(label)) / 2, label);
}

} // namespace qv

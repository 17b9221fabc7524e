/*
 * Edits the settings of the legend held in the page's `target` and moves that legend between
 * memory and disk. Events from the panel's controls, the page and the page's list arrive in
 * doClick, which either copies the model into the controls or writes one changed control back to
 * the model and then redraws or rebuilds the list. Loading replaces `target` as a whole, after
 * which the list, the controls and the menu are refreshed from the new set. `fname` names the file
 * the legend belongs to, and together with the key of the legend control it decides whether
 * leave() writes the legend back.
 */
#include "editors/resources/TlegendPanel.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/TsliderLite.h"
#include "editors/resources/TlegendImage.h"
#include "editors/resources/TlegendPage.h"
#include "editors/resources/TresourcePage.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "project/Trecent.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Shared by the file picker and the recent-files list, so a legend saved or loaded here turns up
// again under the "Choose legend file" entry.
constexpr const char* kGroup = "legend";
// The three image types that exportImage offers in the file picker.
constexpr int32_t kBmp = 3;
constexpr int32_t kTiff = 4;
constexpr int32_t kJpeg = 5;
// The result of the image dialog that counts as accepted; exportImage stops on anything else.
constexpr int32_t kModalOk = 1;

// Scales a design measure to screen pixels. Without `os` the scale is 1:1 and the fraction is cut
// off, so 12.7 gives 12.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string interfaceFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

} // namespace

// Builds the controls with this panel as their owner, which is why the destructor deletes none of
// them. The controls have to exist before doResize runs, because it places them without null
// checks.
TlegendPanel::TlegendPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    withBackground = true;
    colour = dlgColour;
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->add(word("basemap", "Clear"), idClear);
    Tsidemenuitem* choose = sidemenu->add(word("basemap", "Choose legend file"), idChoose);
    choose->helpString = "resource-legend|open";
    sidemenu->add(word("basemap", "Save"), idSave);
    sidemenu->add(word("basemap", "Save as"), idSaveAs);
    sidemenu->add(word("basemap", "Export as an image"), idExport);
    // These commands need a legend with rows, so they start disabled; choosing a file stays
    // possible from the start.
    for (const int32_t id : {idClear, idSave, idSaveAs, idExport})
        sidemenu->enable(id, false);
    refreshFileList();
    sidemenu->onClick = {this, &TlegendPanel::doClick};

    // Range and unit are set before the handler is attached. A `decimals` of 0 leaves the slider's
    // own precision untouched.
    const auto slider = [this](double lo, double hi, int32_t decimals) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = lo;
        s->max = hi;
        if (decimals > 0)
            s->setDec(decimals);
        s->units = "mm";
        s->rightMargin = gp(36);
        s->onChange = {this, &TlegendPanel::doClick};
        return s;
    };
    widBox = slider(30, 120, 0);
    patchBox = slider(8, 50, 0);
    spaceBox = slider(0, 10, 1);
    fontBox = slider(1.5, 6, 1);
    heiBox = slider(5, 40, 0);
    gapBox = slider(0, 10, 1);
    titleBox = slider(2, 10, 1);
    const auto check = [this](const std::string& caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(caption);
        b->setColour(dlgColour);
        b->onClick = {this, &TlegendPanel::doClick};
        return b;
    };
    lineBox = check(word("styles", "horizontal line above"));
    breakBox = check(word("styles", "column break above"));
    updateBox = check(word("style", "automatically update from style set if available"));
    boldBox = check(word("styles", "bold"));
    italicBox = check(word("styles", "italic"));
    const auto font = [this] {
        auto* f = new TfontPick(this);
        f->setParent(this);
        f->onClick = {this, &TlegendPanel::doClick};
        return f;
    };
    fp = font();
    fpT = font();
    const auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TlegendPanel::doClick};
        return e;
    };
    labelEdit = edit();
    titleEdit = edit();
    borderBox = new TcomboBox(this);
    borderBox->setParent(this);
    // The ids 1 to 4 are the values stored in an item's `legBorder`, so they must keep their
    // meaning for saved legends to read back the same.
    borderBox->add(word("style", "as defined in the style"), 1);
    borderBox->add(word("style", "thin black line"), 2);
    borderBox->add(word("style", "dotted black line"), 3);
    borderBox->add(word("style", "no border"), 4);
    borderBox->setIndex(0);
    borderBox->onChange = {this, &TlegendPanel::doClick};

    setBounds(0, 0, gp(250), gp(538));
    // Attached after setBounds, so the first layout is the explicit call below, made once the
    // controls are complete.
    onResize = {this, &TlegendPanel::doResize};
    doResize(this);
}

TlegendPanel::~TlegendPanel() {
    // Handlers are detached first so that no resize or menu event reaches the panel while it is
    // being taken apart.
    onResize = {};
    if (sidemenu)
        sidemenu->onClick = {};
    // Also withdraws the free notification, so the legend control does not keep a reference to a
    // panel that is gone.
    setLegendControl(nullptr);
}

// Keeps a non-owning pointer to the control. The old control's notification is withdrawn before
// the new one is registered; setting the same control again changes nothing.
void TlegendPanel::setLegendControl(TQVcontrol* control) {
    if (control == fLegendControl)
        return;
    if (fLegendControl)
        removeFreeNotification(fLegendControl);
    fLegendControl = control;
    if (fLegendControl)
        freeNotification(fLegendControl);
}

void TlegendPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    // The control can be destroyed before the panel. Clearing the pointer here is what makes the
    // null tests in loadfile and leave sufficient.
    if (operation == plat::ui::TOperation::opRemove && component == fLegendControl)
        fLegendControl = nullptr;
}

// Rebuilds the submenu from the recent legend files, and is called again after a load or save.
// With no recent files the submenu stays empty, and chooseFile then goes to the file picker
// because the sub-id is not `subRecent`.
void TlegendPanel::refreshFileList() {
    Tsidemenuitem* entry = sidemenu->find(idChoose);
    if (!entry || !entry->menu)
        return;
    TmenuItem3& menu = *entry->menu;
    menu.clear();
    const std::vector<std::string> files =
        r_File::obtainRecent().recentFilesOfType(kGroup, kLegendType);
    if (files.empty())
        return;
    menu.add(word("project", "Browse for legend"), subBrowse)->endOfGroup = true;
    for (const std::string& file : files)
        menu.add(file, subRecent)->hint = file;
}

int32_t TlegendPanel::rows() const {
    return legendpage ? legendpage->listBox->count() : 0;
}

// Collects the selected entries in list order, mapping rows through rowEntry because a set with
// default entries starts at an offset. The pointers belong to the page's `target` and end with it,
// so they must not be kept across a load or a clear.
std::vector<TmicroLibraryItem*> TlegendPanel::selectedItems() const {
    std::vector<TmicroLibraryItem*> out;
    if (!legendpage)
        return out;
    for (int32_t r = 0; r < legendpage->listBox->count(); ++r)
        if (legendpage->listBox->selected(r))
            if (TmicroLibraryItem* e = legendpage->rowEntry(r))
                out.push_back(e);
    return out;
}

// An empty result means no file was chosen, and callers then do nothing. `onPickFile` replaces the
// pop-up when set.
std::string TlegendPanel::pick(bool save, const std::vector<int32_t>& types) {
    if (onPickFile)
        return onPickFile(save, types);
    return Tpick::fileAt(sidemenu->fx, sidemenu->fy, save, types, kGroup);
}

void TlegendPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Lays the controls out below the menu, whose height `m` is added to each top position.
void TlegendPanel::doResize(plat::TObject*) {
    const int32_t m = sidemenu->naturalHeight();
    const int32_t w = width();
    sidemenu->setBounds(0, 0, w, m);
    if (si)
        sidemenu->sidebar = si->sidebar;
    const int32_t left = gp(140);
    // Width left after a fixed deduction, never below 1. At scale 1 and a panel 250 wide,
    // wide(152) gives 98; at a width of 100 it gives 1.
    const auto wide = [w](int32_t less) { return std::max(w - less, 1); };
    // Mind the units and the order: `top` and `height` are unscaled and pass through gp in the
    // loop below, while `left` and `width` are already in pixels. The order also differs from that
    // of setBounds.
    struct Place {
        plat::ui::TControl* control;
        int32_t top, left, height, width;
    };
    const Place places[] = {
        {widBox, 4, left, 12, wide(gp(152))},         {patchBox, 22, left, 12, wide(gp(152))},
        {spaceBox, 40, left, 12, wide(gp(152))},      {fp, 76, gp(4), 24, wide(gp(8))},
        {fontBox, 116, left, 12, wide(gp(152))},      {heiBox, 140, left, 12, wide(gp(152))},
        {gapBox, 158, left, 12, wide(gp(152))},       {borderBox, 176, left, 20, wide(gp(144))},
        {lineBox, 204, left, 12, wide(gp(144))},      {breakBox, 222, left, 12, wide(gp(144))},
        {labelEdit, 240, left, 20, gp(80)},           {updateBox, 264, gp(8), 18, wide(gp(16))},
        {titleEdit, 318, gp(4), 24, wide(gp(8))},     {fpT, 362, gp(4), 24, wide(gp(8))},
        {titleBox, 398, left, 12, wide(gp(144))},     {boldBox, 416, left, 16, wide(gp(144))},
        {italicBox, 416, gp(210), 16, wide(gp(144))},
    };
    for (const Place& p : places)
        p.control->setBounds(p.left, m + gp(p.top), p.width, gp(p.height));
}

// Single entry point for events. `loading_` is set while selectionChanged fills the controls, so
// change events raised by that filling are dropped here and not written back to the legend.
void TlegendPanel::doClick(plat::TObject* sender) {
    if (!sender || loading_)
        return;
    if (sender == sidemenu)
        menuClicked();
    else if (legendpage && sender == legendpage->listBox)
        selectionChanged();
    else if (legendpage && sender == legendpage)
        pageChanged();
    else
        controlChanged(sender);
}

// Copies the legend into the controls: item settings from one entry, title and font settings from
// the set. With nothing selected the item controls are disabled and keep their last values.
void TlegendPanel::selectionChanged() {
    if (!legendpage)
        return;
    const TmicroLibrary& t = *legendpage->target;
    const std::vector<TmicroLibraryItem*> sel = selectedItems();
    const bool any = !sel.empty();
    // Without this guard, a change event from filling a control would reach controlChanged and
    // give all the selected items the values of the one being shown.
    loading_ = true;
    for (TsliderLite* s : {heiBox, gapBox})
        s->setEnable(any);
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             lineBox, breakBox, labelEdit, updateBox, borderBox})
        c->setEnabled(any);
    if (any) {
        // With several items selected, the row at the list's item index supplies the values shown;
        // the first selected item stands in when that row has no entry.
        const TmicroLibraryItem* e = legendpage->rowEntry(legendpage->listBox->itemIndex());
        if (!e)
            e = sel.front();
        heiBox->setPos(e->heightmm);
        gapBox->setPos(e->legGap);
        labelEdit->settext(e->legLabel);
        lineBox->setchecked(e->withLine);
        breakBox->setchecked(e->withBreak);
        borderBox->setselid(e->legBorder);
        updateBox->setchecked(e->legAutoUpdate);
    }
    fp->setname(t.legFont);
    fontBox->setPos(t.legFontSize);
    spaceBox->setPos(t.legSpace);
    titleEdit->settext(t.legTitle);
    boldBox->setchecked(t.legTitleBold);
    italicBox->setchecked(t.legTitleItalic);
    titleBox->setPos(t.legTitleSize);
    fpT->setname(t.legTitleFont);
    // An empty title has no style to edit, so its style controls follow whether there is text.
    // controlChanged repeats this while the title is typed.
    const bool titled = !t.legTitle.empty();
    boldBox->setEnabled(titled);
    italicBox->setEnabled(titled);
    titleBox->setEnable(titled);
    fpT->setEnabled(titled);
    loading_ = false;
    // Comes after `loading_` is released; it depends on the row count and `fname`, not on the
    // selection.
    menuStates();
    sidemenu->enable(idExport, rows() > 0);
    invalidate();
}

// Takes over the two widths that belong to the whole legend. It uses `legendpage` without a test,
// so callers must have checked it, as doClick and loadfile do.
void TlegendPanel::pageChanged() {
    sidemenu->enable(idSaveAs, rows() > 0);
    const TmicroLibrary& t = *legendpage->target;
    widBox->setPos(t.legColumnWidth);
    patchBox->setPos(t.legPatchWidth);
}

// For changes that can alter the rows themselves, such as their heights. The selection is kept, so
// the next change still reaches the same items.
void TlegendPanel::rebuild() {
    if (legendpage)
        legendpage->updatelegend(true);
}

// For changes that affect only how the existing rows are drawn; cheaper than rebuild.
void TlegendPanel::repaintList() {
    if (legendpage)
        legendpage->listBox->invalidate();
}

// Writes the one control that changed into the legend in memory; nothing reaches the disk until a
// save or leave(). Settings of the set apply whatever is selected, while item settings go to the
// selected entries.
void TlegendPanel::controlChanged(plat::TObject* sender) {
    if (!legendpage)
        return;
    TmicroLibrary& t = *legendpage->target;
    const std::vector<TmicroLibraryItem*> sel = selectedItems();
    // Applies a setting to all selected items, so editing one control makes them agree on that
    // value. With no selection it does nothing.
    const auto each = [&sel](auto set) {
        for (TmicroLibraryItem* e : sel)
            set(*e);
    };
    if (sender == fp) {
        t.legFont = fp->fontname();
        repaintList();
        rebuild();
    } else if (sender == titleEdit) {
        // Going from "" to "A" or back changes whether there is a title and needs a rebuild; going
        // from "A" to "AB" needs just a repaint. Hence the state is taken both before and after
        // the assignment.
        const bool had = !t.legTitle.empty();
        t.legTitle = titleEdit->gettext();
        const bool has = !t.legTitle.empty();
        boldBox->setEnabled(has);
        italicBox->setEnabled(has);
        titleBox->setEnable(has);
        fpT->setEnabled(has);
        if (had && has) {
            repaintList();
        } else {
            // The first row gains or loses the title's margin.
            rebuild();
            invalidate();
        }
    } else if (sender == fpT) {
        t.legTitleFont = fpT->fontname();
        repaintList();
    } else if (sender == lineBox) {
        each([this](TmicroLibraryItem& e) { e.withLine = lineBox->fchecked; });
        repaintList();
    } else if (sender == breakBox) {
        each([this](TmicroLibraryItem& e) { e.withBreak = breakBox->fchecked; });
        repaintList();
    } else if (sender == boldBox) {
        t.legTitleBold = boldBox->fchecked;
        repaintList();
    } else if (sender == italicBox) {
        t.legTitleItalic = italicBox->fchecked;
        repaintList();
    } else if (sender == titleBox) {
        t.legTitleSize = titleBox->position();
        rebuild();
    } else if (sender == fontBox) {
        t.legFontSize = fontBox->position();
        repaintList();
    } else if (sender == spaceBox) {
        t.legSpace = spaceBox->position();
        rebuild();
    } else if (sender == heiBox) {
        each([this](TmicroLibraryItem& e) { e.heightmm = heiBox->position(); });
        rebuild();
    } else if (sender == gapBox) {
        each([this](TmicroLibraryItem& e) { e.legGap = gapBox->position(); });
        rebuild();
    } else if (sender == borderBox) {
        const int32_t id = borderBox->getselId();
        // An id below 1 is not one of the border choices, so the items keep the border they have.
        if (id >= 1)
            each([id](TmicroLibraryItem& e) { e.legBorder = id; });
        rebuild();
    } else if (sender == labelEdit) {
        each([this](TmicroLibraryItem& e) { e.legLabel = labelEdit->gettext(); });
        repaintList();
    } else if (sender == updateBox) {
        each([this](TmicroLibraryItem& e) { e.legAutoUpdate = updateBox->fchecked; });
    } else if (sender == widBox) {
        t.legColumnWidth = widBox->position();
        // The column width affects the page's layout, so the page is laid out again instead of the
        // list being repainted.
        legendpage->doResize(legendpage);
    } else if (sender == patchBox) {
        t.legPatchWidth = patchBox->position();
        repaintList();
    }
}

void TlegendPanel::menuStates() {
    const bool any = rows() > 0;
    sidemenu->enable(idClear, any);
    // Save needs a known file as well as rows; a legend built from scratch has to go through "Save
    // as" first.
    sidemenu->enable(idSave, any && !fname.empty());
    sidemenu->enable(idSaveAs, any);
}

// Runs the chosen command, then shows the current file name and recomputes the menu, since a
// command may have changed `fname` or the number of rows.
void TlegendPanel::menuClicked() {
    const int32_t top = sidemenu->ftopid;
    log("TlegendPanel doClick " + std::to_string(top) + " " + std::to_string(sidemenu->fid));
    switch (top) {
    case idClear:
        clearLegend();
        break;
    case idChoose:
        chooseFile(sidemenu->fid, sidemenu->fvalue);
        break;
    case idSave:
        if (!fname.empty() && rows() > 0)
            (void)saveTo(fname);
        break;
    case idSaveAs:
        if (rows() > 0)
            if (const std::string file = pick(true, {kLegendType}); !file.empty())
                (void)saveTo(file);
        break;
    case idExport:
        exportImage();
        break;
    default:
        break;
    }
    if (si)
        si->setStatus(fname);
    sidemenu->setsel(nullptr);
    menuStates();
}

void TlegendPanel::clearLegend() {
    if (!legendpage)
        return;
    legendpage->target->clear();
    legendpage->updatelegend(false);
    // Forgetting the name detaches the emptied legend from its file: Save becomes unavailable and
    // leave() does not overwrite the file with an empty legend.
    fname.clear();
    selectionChanged();
}

// Takes the path from a recent entry or asks for one; cancelling leaves everything as it is. The
// current row is reset afterwards even when the load fails, so the controls are refreshed in both
// cases.
void TlegendPanel::chooseFile(int32_t sub, const std::string& value) {
    std::string file;
    if (sub == subRecent)
        file = value;
    else
        file = pick(false, {kLegendType});
    if (file.empty())
        return;
    (void)loadfile(file);
    if (legendpage) {
        legendpage->listBox->setItemIndex(-1);
        legendpage->updateButtons();
    }
    selectionChanged();
}

// Writes the legend and then reads it back through loadfile, which makes `file` the current name
// and the control's key. The reload replaces `target`, so earlier entry pointers are invalid and
// the selection is not kept.
bool TlegendPanel::saveTo(const std::string& file) {
    if (!legendpage)
        return false;
    if (!legendpage->target->savetofile(file)) {
        // The legend on screen and its file name stay as they were.
        message("The legend could not be written to " + file);
        return false;
    }
    r_File::obtainRecent().add(kGroup, file);
    refreshFileList();
    return loadfile(file);
}

// Makes `fileName` the current legend, or reports the reason and returns false with the old
// legend, name and key in place. All checks come before the first change to the panel's state.
bool TlegendPanel::loadfile(const std::string& fileName) {
    if (!legendpage)
        return false;
    if (fileName.empty() || !os || !os->FileExists(fileName)) {
        message("The legend file was not found: " + fileName);
        return false;
    }
    // Read into a set of its own: a file that does not read leaves the legend as it was.
    auto read = std::make_unique<TmicroLibrary>(std::string(), legendpage->ms);
    // Empties the new set before reading, so that what it holds comes from the file.
    read->clearAll();
    // Both signs of failure count: a read that returns true but leaves text in `loadError` is
    // rejected too.
    if (!read->loadfromfile(fileName) || !read->loadError.empty()) {
        message(fileName + " is not a legend file" +
                (read->loadError.empty() ? std::string() : ": " + read->loadError));
        return false;
    }
    read->updateLegend();
    // The move destroys the previous set, so the list must be rebuilt before its rows are used
    // again.
    legendpage->target = std::move(read);
    fname = fileName;
    r_File::obtainRecent().add(kGroup, fname);
    refreshFileList();
    legendpage->updatelegend(false);
    // Ties the control to this file; leave() compares this key with `fname` before it writes.
    if (fLegendControl)
        fLegendControl->key = fname;
    pageChanged();
    selectionChanged();
    if (si) {
        si->setStatus(fname);
        if (resourcePage && resourcePage->onCaption)
            resourcePage->onCaption(si);
    }
    return true;
}

// Saves the legend on the way out, but only while the legend control still refers to the same
// file. If its key has changed, or the legend has no name, the file is left alone.
void TlegendPanel::leave() {
    if (!legendpage || !fLegendControl || fname.empty() || fLegendControl->key != fname)
        return;
    if (!legendpage->target->savetofile(fname))
        message("The legend could not be written to " + fname);
}

void TlegendPanel::exportImage() {
    if (!legendpage || rows() == 0)
        return;
    // The image works on the page's live set, not on a copy. The file is asked for after the image
    // settings are accepted, so cancelling either step writes nothing.
    TlegendImage image(legendpage->target.get(), legendpage->ms);
    const bool ok =
        onRunImage ? onRunImage(image) : image.execute(sidemenu->fx, sidemenu->fy) == kModalOk;
    if (!ok)
        return;
    const std::string file = pick(true, {kBmp, kTiff, kJpeg});
    if (!file.empty())
        (void)image.saveAs(file);
}

// Draws the captions and the band behind the item settings. Positions are taken from the controls,
// so the drawing follows whatever doResize has set.
void TlegendPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // selectionChanged enables this slider when something is selected, so its state serves here as
    // the sign of a selection.
    const bool itemsOn = heiBox->fenable;
    // The band runs from 6 above the height slider to 34 below the top of the update box. With
    // design tops of 140 and 264 that is 134 to 298 below the menu, which leaves room for the
    // style file name under the box.
    const int32_t top = heiBox->top() - gp(6);
    const int32_t bottom = updateBox->top() + gp(34);
    const TColor group = r_colour::FadeColour(dlgColour, 0xFFFFFF, 50);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(group);
    c.fillRect(TRect{0, top, width(), bottom});
    for (TcheckBox* b : {lineBox, breakBox, updateBox})
        if (b->fcolour != group)
            b->setColour(group);
    for (TsliderLite* s : {heiBox, gapBox})
        s->backColour = group;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(interfaceFont());
    c.font().setColor(0);
    const auto left = [&](const plat::ui::TControl* control, const char* caption) {
        c.textOut(gp(6), control->top(), word("styles", caption));
    };
    const auto above = [&](const plat::ui::TControl* control, const char* caption) {
        c.textOut(gp(6), control->top() - gp(16), word("styles", caption));
    };
    left(widBox, "minimum column width");
    left(patchBox, "patch width");
    left(borderBox, "polygon border");
    left(spaceBox, "vertical gap");
    left(fontBox, "font height");
    left(heiBox, "min. item height");
    left(gapBox, "extra gap above");
    left(labelEdit, "label");
    left(titleBox, "title height");
    above(fp, "font for legend items");
    above(titleEdit, "title for legend");
    above(fpT, "font for legend title");
    if (itemsOn) {
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.pen().setColor(plat::gfx::RGB(255, 0, 0));
        c.frameRect(TRect{0, top, width(), bottom});
        // The item index may point at no row, in which case there is no entry and no file name is
        // drawn.
        const TmicroLibraryItem* e =
            legendpage ? legendpage->rowEntry(legendpage->listBox->itemIndex()) : nullptr;
        if (e && !e->legStylefile.empty()) {
            // Names the style file of the current item under the update box, shortened to fit the
            // panel's width.
            c.font().setColor(plat::gfx::RGB(0, 0, 255));
            c.textOut(updateBox->left(), updateBox->top() + gp(18),
                      Tos::shortenedFilename(c, width() - gp(16), e->legStylefile));
        }
    } else {
        // With nothing selected, two dotted grey lines mark the band in place of the red frame.
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        c.pen().setColor(plat::gfx::RGB(192, 192, 192));
        for (const int32_t y : {top, bottom}) {
            c.moveTo(0, y);
            c.lineTo(width(), y);
        }
    }
}

} // namespace qv

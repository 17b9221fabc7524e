/*
 * Shows the attributes of the layer's first file in an editable table, under a strip with the file
 * name and an options button. setLayer connects the table to the file, its link and its field
 * options; edits then only set change marks on the file or the linked data. writeBack saves what
 * is marked, and it runs when another layer is set and when the page is destroyed, so the former
 * layer must still exist at both moments. A file that keeps no edits is shown read-only, with the
 * reason under the strip.
 */
#include "project/TdataTablePage.h"

#include "controls/TQVbutton.h"
#include "controls/TwordWrapLite.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "data/TdataOptions.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "foundation/Tos.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/Report.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlivelayer.h"
#include "project/r_layerPages.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

constexpr TColor kDialogColour = 0xF0F0F0;

int32_t gp(double v) {
    return r_layers::pagePixels(v);
}
// Null for a missing or empty layer, so callers need just one check.
TlayerFile* firstFile(const Tlayer* layer) {
    return layer && layer->getcount() > 0 ? layer->getItem(0) : nullptr;
}

} // namespace

TdataTablePage::TdataTablePage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = kDialogColour;
    dataPage = new TdataPage(this);
    dataPage->setParent(this);
    // Both the table and the options button report to doClick, which separates them by sender;
    // edits of linked cells have a handler of their own because another file has to be marked.
    dataPage->table->onDataChanged = {this, &TdataTablePage::doClick};
    dataPage->table->onLinkedDataChanged = {this, &TdataTablePage::doExtClick};
    optBut = new Tbutton(this);
    optBut->setParent(this);
    optBut->option = 23;
    optBut->setfsize(8);
    optBut->setHint(word("general", "options"));
    optBut->setShowHint(true);
    optBut->onClick = {this, &TdataTablePage::doClick};
    onResize = {this, &TdataTablePage::doResize};
}

// An exception leaving a destructor would end the program, so a failed write is logged here
// instead.
TdataTablePage::~TdataTablePage() {
    try {
        (void)writeBack();
    } catch (const std::exception& e) {
        log(std::string("attributes not written back: ") + e.what());
    }
}

// Saves linked data first, then the attributes. A failure in the first part does not stop the
// second but still makes the result false.
bool TdataTablePage::writeBack() {
    bool ok = true;
    // Edits of linked cells go into the linked table's working copy: its file gets them here
    // (a table that cannot be written says so and keeps them).
    if (flayer && flayer->dataLink && flayer->dataLink->data && flayer->dataLink->data->fchanged)
        ok = flayer->dataLink->data->updateOriginal();
    TlayerFile* file = firstFile(flayer);
    // Live files, unchanged files and files that keep no edits are skipped, which does not count
    // as a failure.
    if (!file || file->isLive || !file->changed || !file->editsNotKept().empty())
        return ok;
    if (file->updatefile())
        return ok;
    plat::report(plat::ReportKind::Error,
                 "The attributes could not be written to " + file->fname + ": " + file->lasterror);
    return false;
}

void TdataTablePage::setLayer(Tlayer* layer) {
    // Must come before `flayer` is replaced, because writeBack works on the layer stored there.
    // Setting the same layer again only reloads the table and writes nothing.
    if (layer != flayer)
        (void)writeBack();
    flayer = layer;
    TdataTable& table = *dataPage->table;
    if (!layer) {
        table.setg(nullptr);
        invalidate();
        return;
    }
    const bool live = dynamic_cast<Tlivelayer*>(layer) != nullptr;
    // Cleared first so that a layer without a link does not inherit the options of the one shown
    // before.
    table.fieldOptions.clear();
    if (layer->dataLink)
        table.fieldOptions = layer->dataLink->ffieldOptions;
    TlayerFile* file = firstFile(layer);
    // A file that keeps no edits shows its attributes read-only from the start, and says why.
    readOnlyWhy = file && !live ? file->editsNotKept() : std::string();
    table.setSourceReadOnly(!readOnlyWhy.empty());
    setHint(readOnlyWhy);
    setShowHint(!readOnlyWhy.empty());
    // The reason changes the header's height, so the table is moved once `readOnlyWhy` is known.
    doResize(this);
    table.setg(file ? file->getg() : nullptr);
    if (live || !file) {
        table.setGroup("data options");
    } else {
        table.setGroup(file->fname);
        table.fname = file->fname;
    }
    table.setLink(layer->dataLink.get());
    table.reenter();
    invalidate();
}

void TdataTablePage::doClick(plat::TObject* sender) {
    if (!flayer)
        return;
    if (sender == dataPage->table) {
        // Sorting and column widths report too: only a file that keeps edits is marked.
        if (TlayerFile* file = firstFile(flayer); file && file->editsNotKept().empty())
            file->changed = true;
        if (onChange)
            onChange(this);
        return;
    }
    if (sender == optBut) {
        TdataTable& table = *dataPage->table;
        Tcolumns* columns = table.fg ? &table.fg->columns() : nullptr;
        // The dialog gets the link's own list, not the table's copy, or null without a link;
        // setLayer copies the list into the table again after the dialog is accepted.
        std::vector<std::string>* options =
            flayer->dataLink ? &flayer->dataLink->ffieldOptions : nullptr;
        auto dialog = std::make_unique<TdataOptions>(nullptr, columns, table.fgroup, options);
        if (dialog->execute(*optBut) == 1)
            setLayer(flayer);
    }
}

// Marks the linked table instead of the layer's file, so that writeBack has its edits to save.
void TdataTablePage::doExtClick(plat::TObject*) {
    if (flayer && flayer->dataLink && flayer->dataLink->data)
        flayer->dataLink->data->setchanged(true);
}

// Shared by doResize and paint, so the table starts where the painted header ends: unscaled, 22
// without a reason and 22 + 34 = 56 with one.
int32_t TdataTablePage::headerHeight() const {
    return gp(22) + (readOnlyWhy.empty() ? 0 : gp(34));
}

void TdataTablePage::doResize(plat::TObject*) {
    optBut->setBounds(gp(4), gp(2), gp(20), gp(17));
    const int32_t top = headerHeight();
    dataPage->setBounds(0, top, std::max(width(), 1), std::max(height() - top, 1));
}

std::string TdataTablePage::headerText() const {
    // The cast of a null layer gives null, so without a layer this falls through to the empty text
    // below.
    if (dynamic_cast<const Tlivelayer*>(flayer))
        return word("layers", "live layer attributes");
    const TlayerFile* file = firstFile(flayer);
    return file ? file->fname : std::string();
}

void TdataTablePage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // One less than the header's base height, which leaves a row for the line under the strip.
    const int32_t strip = gp(21);
    c.brush().setColor(kDialogColour);
    c.fillRect({0, 0, width(), strip});
    c.pen().setColor(plat::gfx::RGB(128, 128, 128));
    c.moveTo(0, strip);
    c.lineTo(width(), strip);
    r_layers::captionFont(c);
    c.font().setColor(plat::gfx::RGB(0, 0, 255));
    c.textOut(gp(28), (strip - c.textHeight("Ag")) / 2, headerText());
    if (!readOnlyWhy.empty()) {
        // The reason under the header, in dark red, wrapped to the page's width.
        c.brush().setColor(0xE6F0FF);
        c.fillRect({0, strip + 1, width(), headerHeight()});
        // A clear brush keeps the wrapped text from painting over the fill just drawn.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        TwordWrapLite wrap;
        wrap.canvas = &c;
        // The lower limit keeps the wrapping width positive on a very narrow page.
        wrap.fwidth = std::max(width() - gp(8), gp(40));
        wrap.fontColour = plat::gfx::RGB(128, 0, 0);
        c.font().setColor(wrap.fontColour);
        wrap.setvalue(readOnlyWhy);
        wrap.draw(gp(4), strip + gp(2));
    }
}

} // namespace qv

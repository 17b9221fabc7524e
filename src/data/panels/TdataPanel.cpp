/*
 * Runs the side menu for data tables: it opens, exports, updates and closes one table, and moves
 * attributes between tables and drawings. A menu choice goes through doClick to command, which
 * calls one worker; ftype is 0 while no table is open. A transfer runs in stages: startTransfer
 * loads the drawing into g and shows TdataExportOptions in a pop-out, its button comes back
 * through onFinish to finished, and closeTransfer takes it all down. The options control works on
 * g through a raw pointer, so it has to go before the drawing does.
 */
#include "data/panels/TdataPanel.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TrecentLink.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/r_edit.h"
#include "controls/r_edit2.h"
#include "controls/r_help.h"
#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/panels/TcolumnDlg.h"
#include "data/r_data_p.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "objects/r_wait2.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace qv {

namespace {

using r_data_detail::gp;

constexpr int32_t kDrawing = Tdata::typeDrawing;
constexpr int32_t kDbase = Tdata::typeDbase;
constexpr int32_t kCsv = Tdata::typeCsv;
constexpr int32_t kWorkbook = Tdata::typeWorkbook;
// TColor keeps red in the lowest byte, so the other colours in this code read as blue, green, red
// from left to right.
constexpr TColor kRed = 0x0000FF;

std::string uword(const std::string& term) {
    return word("utility", term);
}

std::string description(int32_t type) {
    return os ? os->fileDescription(type) : std::to_string(type);
}

// Without os the type is 0, which openTable turns down like any other type it does not handle.
int32_t typeOf(const std::string& file) {
    return os ? os->getFileType(file) : 0;
}

// The default serves workbooks: openTable lets only the four table types through before it asks
// for a key.
std::string helpKey(int32_t type) {
    switch (type) {
    case kDrawing:
        return "editdra";
    case kDbase:
        return "editdbf";
    case kCsv:
        return "editcsv";
    default:
        return "editxls";
    }
}

} // namespace

// ==== TdataPanel ====

TdataPanel::TdataPanel(plat::ui::TComponent* aowner, plat::ui::TWinControl* pageParent)
    : Tsidemenu(aowner) {
    Tsidemenuitem* e = add(uword("Edit data table"), cmdEdit);
    e->helpString = "utilities-data|edit";
    add(uword("Close table"), cmdClose)->bold = true;
    (void)add(uword("Clear filters"), cmdClearFilters);
    (void)add(uword("Update file"), cmdUpdate);
    add(uword("Export as"), cmdExport)->helpString = "utilities-data|export";
    add(uword("Delete columns"), cmdDeleteColumns)->endOfGroup = true;
    e = add(uword("Export DRA attributes"), cmdExportAttributes);
    e->helpString = "utilities-data|attributes";
    // The file type is the id of the submenu entry, so command can hand subId straight to
    // startTransfer.
    for (const int32_t t : {kDbase, kCsv, kDrawing})
        (void)e->menu->add("->" + description(t), t);
    e = add(uword("Import attributes to a DRA file"), cmdImportAttributes);
    e->helpString = "utilities-data|importattributes";
    for (const int32_t t : {kDbase, kCsv, kWorkbook})
        (void)e->menu->add("<-" + description(t), t);
    e = add(uword("Update external data field from a DRA attribute"), cmdUpdateField);
    e->helpString = "utilities-data|update";
    for (const int32_t t : {kDbase, kCsv})
        (void)e->menu->add("->" + description(t), t);
    (void)add(uword("Remove user-defined attributes from a DRA file"), cmdRemoveAttributes);
    // No table is open yet, so only the commands that ask for their own file start enabled.
    for (Tsidemenuitem* entry : a)
        entry->setEnabled(entry->id == cmdEdit || entry->id == cmdExportAttributes ||
                          entry->id == cmdImportAttributes || entry->id == cmdUpdateField ||
                          entry->id == cmdRemoveAttributes);
    onClick = {this, &TdataPanel::doClick};

    dataPage = new TdataPage(this);
    // The page stands in the host's work area, which may free it first.
    dataPage->freeNotification(this);
    if (pageParent)
        dataPage->setParent(pageParent);
    // Stays hidden until openTable has read a table into it.
    dataPage->setVisible(false);
    vp = new TviewPanel(this);
    vp->freeNotification(this);
    vp->setVisible(false);
    vp->onDraw = {this, &TdataPanel::doDraw};
    // Has to come after the page is made, because RefreshMenu reads dataPage->table without a
    // test.
    RefreshMenu();
}

TdataPanel::~TdataPanel() {
    markDestroying();
    onClick = {};
    // The handlers point at this panel, so they are cut before anything that is still alive can
    // call into a panel half torn down.
    if (optPanel)
        optPanel->onFinish = {};
    if (popOut)
        popOut->onClose = {};
    // The view area belongs to the host and can outlive the panel, so it must not go on holding
    // vp. A view that someone else has put there since is left alone.
    if (preview && vp && preview->viewPanel() == vp)
        preview->setPP(nullptr);
}

// The area is not owned. The notification lets the panel forget it when the host frees it first,
// and null is allowed: transfers then run without a preview.
void TdataPanel::setPreview(TviewScroll* area) {
    preview = area;
    if (area)
        area->freeNotification(this);
}

void TdataPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    // preview, vp, popOut and optPanel are tested against null before they are used, so clearing
    // them here is what keeps later calls away from freed objects. A new pointer to a component
    // that something else may free needs the same two steps: freeNotification where it is set, and
    // a line here.
    if (component == preview)
        preview = nullptr;
    if (component == popOut)
        popOut = nullptr;
    if (component == optPanel)
        optPanel = nullptr;
    if (component == vp)
        vp = nullptr;
    if (component == dataPage)
        dataPage = nullptr;
}

void TdataPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TdataPanel::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

// The text is kept in status as well, so it is not lost while there is no item to show it.
void TdataPanel::setStatus(const std::string& text) {
    status = text;
    if (item)
        item->setStatus(text);
}

// Returns an empty name when nothing was chosen, which the callers take as a cancel. The
// onPickFile hook replaces the dialog altogether and then has to fill in the sheet itself.
std::string TdataPanel::pickFile(bool save, int32_t type, const std::string& group,
                                 const std::string& proposal, std::string& sheet) {
    // Cleared so that a caller using one string for two picks, as startTransfer does, cannot carry
    // a sheet over from the first file to the second.
    sheet.clear();
    if (onPickFile)
        return onPickFile(save, type, group, proposal, sheet);
    Tpick picker;
    if (!proposal.empty())
        picker.setFname(proposal);
    const bool ok = save ? picker.Save(fx, fy, type, group) : picker.Open(fx, fy, type, group);
    if (!ok)
        return {};
    sheet = picker.ftable;
    return picker.getFname();
}

// Brings the menu in line with the open table. Update and Clear filters are only switched off
// here, when no table is open; switching them on is left to doDataChanged and doFilter, so a
// refresh in the middle of editing keeps a pending update on offer.
void TdataPanel::RefreshMenu() {
    TdataTable& table = *dataPage->table;
    const bool open = ftype != 0;
    const bool filtered = open && table.ffilter && table.ffilter->filtered;
    if (Tsidemenuitem* e = find(cmdEdit)) {
        e->menu->clear();
        const std::pair<int32_t, const char*> types[] = {{kDrawing, "utilities-data|editdra"},
                                                         {kDbase, "utilities-data|editdbf"},
                                                         {kCsv, "utilities-data|editcsv"},
                                                         {kWorkbook, "utilities-data|editxls"}};
        // The id is the file type plus 100. command knows these entries by an id above 100 and
        // takes the 100 off again, so a type of 7 would travel as 107.
        for (const auto& [type, hint] : types)
            e->menu->add(description(type), 100 + type)->hint = hint;
        if (TrecentLink* r = r_recentLink::obtain()) {
            const std::vector<std::string> recent = r->getGroup("database");
            // Ends the group of file types, so the recent files stand apart from them. The recent
            // files all share the id subRecent, and command tells them apart by the value that
            // comes with the click.
            if (!recent.empty())
                e->menu->items.back()->endOfGroup = true;
            for (const std::string& entry : recent)
                e->menu->add(entry, subRecent)->hint = entry;
        }
    }
    if (Tsidemenuitem* e = find(cmdExport)) {
        // Built anew each time because the drawing entry depends on the open table: only a drawing
        // can be exported as a drawing.
        e->menu->clear();
        e->setCaption(uword(filtered ? "Export selected records as" : "Export as"));
        if (ftype == kDrawing)
            (void)e->menu->add("->  " + description(kDrawing), kDrawing);
        (void)e->menu->add("->  " + description(kDbase), kDbase);
        (void)e->menu->add("->  " + description(kCsv), kCsv);
        e->setEnabled(open);
    }
    enable(cmdClose, open);
    if (!open) {
        enable(cmdClearFilters, false);
        enable(cmdUpdate, false);
    }
    // Workbooks are left out, and the other types need at least one column. With no table open
    // ftype is 0, which matches none of the types and disables the entry as well.
    const bool columns = table.fdata && table.fdata->getcolumns()->count() > 0;
    enable(cmdDeleteColumns, (ftype == kDrawing || ftype == kDbase || ftype == kCsv) && columns);
    invalidate();
}

// Bold red marks edits that are not in the file yet. A successful update and the opening of
// another table set the entry back to plain. Workbooks return early, so editing one does not offer
// Update.
void TdataPanel::doDataChanged(plat::TObject*) {
    if (ftype == 0 || ftype == kWorkbook)
        return;
    if (Tsidemenuitem* e = find(cmdUpdate)) {
        e->setEnabled(true);
        e->bold = true;
        e->fontColour = kRed;
        e->invalidate();
    }
}

// Touches only the two entries that depend on the filter and leaves the submenus as they are,
// unlike RefreshMenu. The caption rule is the same in both places and has to be changed in both.
void TdataPanel::doFilter(plat::TObject*) {
    const TdataTable& table = *dataPage->table;
    const bool filtered = ftype != 0 && table.ffilter && table.ffilter->filtered;
    enable(cmdClearFilters, filtered);
    if (Tsidemenuitem* e = find(cmdExport))
        e->setCaption(uword(filtered ? "Export selected records as" : "Export as"));
}

void TdataPanel::closeTable() {
    // Goes first, so a change or filter event that comes in while the grid is being emptied finds
    // no open table and cannot switch Update or Clear filters on.
    ftype = 0;
    // The grid lets go of the closed source's columns as well.
    dataPage->table->setname("");
    dataPage->table->settable("");
    dataPage->setVisible(false);
    if (preview)
        preview->setVisible(false);
    setStatus("");
    RefreshMenu();
}

// A file in use or of an unknown type is refused before the grid is touched, so the present table
// stays. Once reading has begun a failure closes the table, because the grid may no longer hold
// the former one. Returns true only when the new table is shown.
bool TdataPanel::openTable(const std::string& file, const std::string& sheet, bool fromRecent) {
    if (os && os->FileInUse(file)) {
        message(word("data", "File in use elsewhere"));
        return false;
    }
    const int32_t type = typeOf(file);
    if (type != kDrawing && type != kDbase && type != kCsv && type != kWorkbook)
        return false;
    TdataTable& table = *dataPage->table;
    // Ends up false in just one case: a file other than a workbook opened from the recent list.
    table.withStylename = !fromRecent || type == kWorkbook;
    r_wait2::wait(word("general", "loading"));
    // An exception is only logged here, because the test of fdata below tells the user. Catching
    // it also makes sure that the wait text set above is cleared on both paths.
    try {
        table.setname(file);
        if (type == kWorkbook)
            table.settable(sheet);
    } catch (const std::exception& e) {
        log(std::string("open table failed: ") + e.what());
    }
    r_wait2::wait("");
    // No source and a source of another type than the file was recognised as both count as a
    // failed read.
    if (!table.fdata || table.fdata->filetype != type) {
        message(word("data", "The table could not be read") + ": " + file);
        closeTable();
        return false;
    }
    ftype = type;
    // A workbook is remembered with its sheet behind a bar, as in "book.xls|North", so that
    // editRecent can open the same sheet again without asking.
    const std::string entry = type == kWorkbook ? file + "|" + sheet : file;
    if (TrecentLink* r = r_recentLink::obtain())
        r->add("database", entry);
    setStatus(type == kWorkbook ? file + " - " + sheet : file);
    RefreshMenu();
    dataPage->setVisible(true);
    dataPage->bringToFront();
    if (sidebar)
        sidebar->setPopUpInfoText(
            r_help::helpIni().readString("utilities-data", helpKey(type), ""));
    // RefreshMenu leaves these two entries alone while a table is open, so what the previous table
    // left behind is cleared here: a new table starts with no filter and nothing to write back.
    enable(cmdClearFilters, false);
    if (Tsidemenuitem* e = find(cmdUpdate)) {
        e->setEnabled(false);
        e->bold = false;
        e->fontColour = 0;
    }
    return true;
}

void TdataPanel::editTable(int32_t type) {
    std::string sheet;
    const std::string file = pickFile(false, type, "database", "", sheet);
    if (file.empty())
        return;
    // A workbook chosen without a sheet offers its sheets as a recent entry does.
    if (type == kWorkbook && sheet.empty())
        editRecent(file);
    else
        (void)openTable(file, sheet);
}

void TdataPanel::editRecent(const std::string& entry) {
    // Splits at the first bar: "book.xls|North" gives the file "book.xls" and the sheet "North".
    // Without a bar find returns npos, and substr then takes the whole entry as the file.
    const auto bar = entry.find('|');
    const std::string file = entry.substr(0, bar);
    std::string sheet = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
    const int32_t type = typeOf(file);
    if (type == kWorkbook && sheet.empty()) {
        std::vector<std::string> sheets;
        {
            // The names are copied out because the list comes from book, which lives only to the
            // end of this block and is gone before the chosen sheet is opened.
            Tdata book;
            if (book.setname(file))
                if (const plat::TStringList* list = book.ftables())
                    for (int i = 0; i < list->count(); ++i)
                        sheets.push_back((*list)[i]);
        }
        if (sheets.empty())
            return;
        if (onChooseSheet) {
            sheet = onChooseSheet(sheets);
        } else {
            // The sheets get ids from 1 upwards, so a result of 3 means sheets[2]. The heading's
            // -1 and a result of 0 fall outside the range tested below and leave the sheet empty,
            // which ends the command.
            TpopUpMenu3 menu(this);
            (void)menu.add(word("data", "Choose table"), -1);
            for (std::size_t i = 0; i < sheets.size(); ++i)
                (void)menu.add(sheets[i], static_cast<int32_t>(i) + 1);
            if (menu.PopUp(fx, fy) && menu.result >= 1 &&
                menu.result <= static_cast<int32_t>(sheets.size()))
                sheet = sheets[static_cast<std::size_t>(menu.result - 1)];
        }
        if (sheet.empty())
            return;
    }
    (void)openTable(file, sheet, true);
}

void TdataPanel::exportTable(int32_t type) {
    TdataTable& table = *dataPage->table;
    if (!table.fdata || ftype == 0)
        return;
    std::string sheet;
    const std::string file = pickFile(true, type, "database", "", sheet);
    if (file.empty())
        return;
    // Without a filter saveAs gets an empty list, with one it gets the selected rows, such as 4
    // and 9. A filter that matches nothing would give the same empty list as no filter, so that
    // case is made a failure before saveAs is called.
    std::vector<int32_t> rows;
    if (table.ffilter && table.ffilter->filtered)
        rows = table.ffilter->selected;
    // A filter that shows no row exports no row: the list is never empty by accident.
    const bool ok = table.ffilter && table.ffilter->filtered && rows.empty()
                        ? false
                        : table.fdata->saveAs(file, rows);
    if (ok)
        done();
    else
        message(word("data", "The file could not be written") + ": " + file);
}

void TdataPanel::deleteColumns() {
    TdataTable& table = *dataPage->table;
    if (!table.fdata)
        return;
    Tcolumns& columns = *table.fdata->getcolumns();
    std::vector<int32_t> unticked;
    bool ok = false;
    // The hook replaces the dialog and must fill unticked in the same way: with schema indexes of
    // the columns to remove, not of those to keep.
    if (onChooseColumns) {
        ok = onChooseColumns(columns, unticked);
    } else {
        TcolumnDlg dlg(this, columns);
        ok = dlg.execute(*this) == 1;
        unticked = dlg.fcols;
    }
    if (!ok)
        return;
    // Only a deletion that took place makes the grid reread its columns and marks the table as
    // changed, which lights up Update. With every column still ticked the table is left alone.
    if (!unticked.empty() && table.fdata->DeleteColumns(unticked)) {
        table.refreshColumns();
        doDataChanged(this);
    }
    RefreshMenu();
    done();
}

// Takes the drawing first, then the data file for an import or update, and ends with the options
// on show. A return before g is replaced can simply leave; after that point each early exit has to
// go through closeTransfer, or the preview and the options would stay behind.
void TdataPanel::startTransfer(int32_t topId, int32_t type) {
    std::string sheet;
    const std::string dra = pickFile(false, kDrawing, "dra", "", sheet);
    if (dra.empty())
        return;
    // Read into a local drawing, so a file that cannot be read leaves g as it was.
    auto drawing = std::make_unique<TgobArray>();
    if (!r_Dra::ReadDra(*drawing, dra)) {
        message(word("data", "The drawing could not be read") + ": " + dra);
        return;
    }
    g = std::move(drawing);
    if (preview && vp) {
        preview->setPP(vp);
        // initView takes the drawing's corners, so they have to be worked out before it is called.
        g->updateBounds();
        (void)vp->initView(g->x1, g->y1, g->x2, g->y2);
        preview->setVisible(true);
        preview->bringToFront();
        vp->redraw();
    }
    setStatus(dra);
    if (!optPanel) {
        optPanel = new TdataExportOptions(this);
        optPanel->freeNotification(this);
        // doClick knows this event by its sender being optPanel, and so tells it from a menu
        // click.
        optPanel->onFinish = {this, &TdataPanel::doClick};
    }
    // g stays the owner and the control only borrows the drawing. The fields set from here on have
    // to be in place before setOption, which reads them to fill its lists.
    optPanel->g = g.get();
    optPanel->draFile = dra;
    std::string caption;
    bool ready = true;
    if (topId == cmdExportAttributes) {
        optPanel->format = type;
        optPanel->sourceName = dra;
        ready = optPanel->setOption(TdataExportOptions::modeExport);
        caption = uword("Export attributes");
    } else {
        const std::string group = Tos::getEXT(type);
        const std::string file = pickFile(false, type, group, "", sheet);
        if (file.empty()) {
            closeTransfer();
            return;
        }
        optPanel->dataFile = file;
        optPanel->tablename = type == kWorkbook ? sheet : std::string();
        const bool import = topId == cmdImportAttributes;
        ready = optPanel->setOption(import ? TdataExportOptions::modeImport
                                           : TdataExportOptions::modeUpdate);
        caption = uword(import ? "Import attributes" : "Update data table");
    }
    if (!ready) {
        // Only an unreadable data file leads here, as setOption does not fail for an export. The
        // message comes before closeTransfer because it takes the file name from optPanel, which
        // closeTransfer deletes.
        message(word("data", "The table could not be read") + ": " + optPanel->dataFile);
        closeTransfer();
        return;
    }
    if (!popOut) {
        popOut = new TsidePopOut(this);
        popOut->freeNotification(this);
        // Shares the page's parent, so the options open in the same work area. The pop-out is made
        // once and kept for later transfers, while the control inside it is new each time.
        if (auto* w = dynamic_cast<plat::ui::TWinControl*>(dataPage->parent()))
            popOut->setParent(w);
        popOut->onClose = {this, &TdataPanel::doClick};
    }
    popOut->caption = caption;
    popOut->setwin(optPanel);
    popOut->show(fx, fy);
}

void TdataPanel::removeAttributes() {
    std::string sheet;
    const std::string dra = pickFile(false, kDrawing, "database", "", sheet);
    if (dra.empty())
        return;
    // A drawing of its own, so neither g nor the preview is involved.
    TgobArray drawing;
    if (!r_Dra::ReadDra(drawing, dra)) {
        message(word("data", "The drawing could not be read") + ": " + dra);
        return;
    }
    // The schema and the values are held apart: dropping the columns is followed by emptying the
    // value list of each object, so that no values are left without a column.
    drawing.DeleteAllColumns();
    for (int32_t i = 0; i < drawing.getcount(); ++i)
        if (Tgob* gob = drawing.getItem(i))
            gob->getDataList().clear();
    // The drawing is replaced only by a complete new file.
    if (r_Dra::SaveDraFile(drawing, dra))
        done();
    else
        message(word("data", "The file could not be written") + ": " + dra);
}

void TdataPanel::command(int32_t topId, int32_t subId, const std::string& value) {
    // The ids from cmdExportAttributes to cmdClose form a range whose commands close the open
    // table before they run. A new id placed within that range takes on this behaviour; the
    // commands outside it just hide the preview.
    const bool closes = topId == cmdClose || (topId >= cmdExportAttributes && topId <= cmdClose);
    if (closes)
        closeTable();
    else if (preview)
        preview->setVisible(false);
    switch (topId) {
    case cmdEdit:
        if (subId == subRecent)
            editRecent(value);
        else if (subId > 100)
            editTable(subId - 100);
        break;
    case cmdClearFilters:
        dataPage->doCommand(TdataPage::cmdClearFilters);
        enable(cmdClearFilters, false);
        break;
    case cmdUpdate:
        // After a failure the entry keeps its bold red look and stays enabled, so the edits can be
        // written by trying again.
        if (dataPage->table->fdata && dataPage->table->fdata->updateOriginal()) {
            if (Tsidemenuitem* e = find(cmdUpdate)) {
                e->bold = false;
                e->fontColour = 0;
                e->setEnabled(false);
            }
        } else {
            message(word("data", "The file could not be written") + ": " + dataPage->table->fname);
        }
        break;
    case cmdExport:
        if (subId == kDrawing || subId == kDbase || subId == kCsv)
            exportTable(subId);
        break;
    case cmdDeleteColumns:
        deleteColumns();
        break;
    case cmdExportAttributes:
    case cmdImportAttributes:
    case cmdUpdateField:
        // A transfer cannot start without a file type, so an id of 0 or less does nothing.
        if (subId > 0)
            startTransfer(topId, subId);
        break;
    case cmdRemoveAttributes:
        removeAttributes();
        break;
    // cmdClose ends up here as well: its work was done by closeTable before the switch.
    default:
        break;
    }
}

// Takes the events of the options control, the pop-out and the menu itself, told apart by sender.
// An exception from a command stops here and is logged and shown, rather than passing on into the
// code that raised the event.
void TdataPanel::doClick(plat::TObject* sender) {
    try {
        if (optPanel && sender == optPanel) {
            finished(sender);
            return;
        }
        if (popOut && sender == popOut) {
            closeTransfer();
            return;
        }
        // A delayed event counts as a menu click and runs with the same ftopid, fid and fvalue, so
        // these must still hold the choice when it fires.
        if (sender == this || dynamic_cast<TDelayedEvent*>(sender)) {
            command(ftopid, fid, fvalue);
            setsel(nullptr);
        }
    } catch (const std::exception& e) {
        log(std::string("databases command failed: ") + e.what());
        message(e.what());
    }
}

// Carries out what the options control was set up for. It uses optPanel without a test, which
// holds because doClick calls it only with optPanel as the sender.
void TdataPanel::finished(plat::TObject*) {
    bool written = false;
    switch (optPanel->foption) {
    case TdataExportOptions::modeExport: {
        const int32_t type = optPanel->format;
        std::string proposal;
        // Swaps the last three characters for the new extension: "town.dra" is cut to "town."
        // before the text from getEXT is added. The length test keeps the subtraction from going
        // below zero. A drawing saved as a drawing gets no proposal.
        if (type != kDrawing && optPanel->sourceName.size() >= 3)
            proposal =
                optPanel->sourceName.substr(0, optPanel->sourceName.size() - 3) + Tos::getEXT(type);
        std::string sheet;
        const std::string file = pickFile(true, type, "dra", proposal, sheet);
        // A cancelled pick writes nothing and shows no message, yet the transfer still closes
        // below.
        if (!file.empty()) {
            written = optPanel->saveTo(file);
            if (!written)
                message(word("data", "Nothing was written") + ": " + file);
        }
        break;
    }
    case TdataExportOptions::modeImport:
        written = optPanel->importFields();
        break;
    case TdataExportOptions::modeUpdate:
        written = optPanel->updateField();
        break;
    default:
        break;
    }
    // The badge shows only for a file that was written.
    if (written)
        done();
    // This call comes from inside the options control's own doClick, so deleting the control now
    // would free an object that is still running. The delayed event lets that handler return
    // first, and closeLater then does the closing.
    if (os)
        closing = os->delay(50, {this, &TdataPanel::closeLater}, this);
}

void TdataPanel::closeLater(plat::TObject*) {
    closing = nullptr;
    closeTransfer();
}

// Undoes startTransfer from any stage, which is why each part is tested before it is touched. The
// order matters: views let go first, then the options control is deleted, and the drawing goes
// last.
void TdataPanel::closeTransfer() {
    if (preview) {
        if (preview->viewPanel() == vp)
            preview->setPP(nullptr);
        preview->setVisible(false);
    }
    if (popOut) {
        // The pop-out must let go of the options control before that is deleted below.
        popOut->setwin(nullptr);
        popOut->setVisible(false);
    }
    if (optPanel) {
        TdataExportOptions* o = optPanel;
        // Cleared before the delete, so an event or notification that arrives during the
        // destruction no longer finds the control through the field.
        optPanel = nullptr;
        o->onFinish = {};
        delete o;
    }
    setsel(nullptr);
    RefreshMenu();
    // Comes last because the options control points into this drawing and doDraw reads it for the
    // preview.
    g.reset();
}

void TdataPanel::doDraw(plat::TObject*) {
    // A redraw can arrive when no drawing is loaded, for instance after closeTransfer, so every
    // link down to the canvas is tested.
    if (!g || !vp || !vp->view || !vp->view->canvas)
        return;
    plat::gfx::Canvas& c = *vp->view->canvas;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // Yellow fill with a black outline, set once before the objects are drawn in their order in
    // the array.
    c.brush().setColor(0x00FFFF);
    c.pen().setColor(0);
    for (int32_t i = 0; i < g->getcount(); ++i)
        if (Tgob* gob = g->getItem(i))
            vp->drawgob(*gob, false);
}

// ==== TdataExportOptions ====

TdataExportOptions::TdataExportOptions(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    // The height is provisional: layout sets the real one for the mode and the number of fields.
    setBounds(0, 0, gp(300), gp(300));
    intBox = new TcomboBox(this);
    intBox->setParent(this);
    intBox->onClick = {this, &TdataExportOptions::doClick};
    // Has no click handler, because its choice matters only when linkedRows reads it.
    linkBox = new TcomboBox(this);
    linkBox->setParent(this);
    fieldBox = new TlistBox(this);
    fieldBox->setParent(this);
    fieldBox->onClick = {this, &TdataExportOptions::doClick};
    intFieldBox = new TcomboBox(this);
    intFieldBox->setParent(this);
    intFieldBox->onClick = {this, &TdataExportOptions::doClick};
    applyBut = new Tbutton(this);
    applyBut->setParent(this);
    applyBut->onClick = {this, &TdataExportOptions::doClick};
    selAllBut = new Tbutton(this);
    selAllBut->setParent(this);
    selAllBut->setCaption(uword("Select all"));
    selAllBut->onClick = {this, &TdataExportOptions::doClick};
    deselBut = new Tbutton(this);
    deselBut->setParent(this);
    deselBut->setCaption(uword("De-select all"));
    deselBut->onClick = {this, &TdataExportOptions::doClick};
}

TdataExportOptions::~TdataExportOptions() {
    markDestroying();
    // The handlers point at this object, so they are cut before the child controls can raise
    // another event. linkBox never got one.
    for (TcomboBox* b : {intBox, intFieldBox})
        b->onClick = {};
    fieldBox->onClick = {};
    fieldBox->onDrawItem = {};
    for (Tbutton* b : {applyBut, selAllBut, deselBut})
        b->onClick = {};
}

// Fills the boxes for one mode and can be called again, since it clears them first. An entry's id
// is the column index when it comes from a schema and one of the special codes otherwise; the
// other methods work with these ids, not with positions. Returns false only when the data file
// cannot be read, and the boxes are then empty.
bool TdataExportOptions::setOption(int32_t mode) {
    foption = mode;
    const std::string dw = "data";
    intBox->clear();
    linkBox->clear();
    fieldBox->items().clear();
    intFieldBox->clear();
    pairing.clear();
    // Stays null for a drawing without columns, and the lists then offer just the built-in fields.
    Tcolumns* drawingColumns = g && g->hasColumns() ? &g->columns() : nullptr;
    if (mode == modeImport || mode == modeUpdate) {
        data = std::make_unique<Tdata>();
        if (!data->setname(dataFile))
            return false;
        if (data->filetype == Tdata::typeWorkbook)
            data->setTable(tablename);
        intBox->add(word(dw, "serial order"), serialOrder);
        intBox->add("id", Tdata::colId);
        intBox->add(word(dw, "caption"), Tdata::colCaption);
        intBox->add(word(dw, "style number"), Tdata::colStyleNumber);
        if (drawingColumns)
            for (int32_t i = 0; i < drawingColumns->count(); ++i)
                intBox->add(drawingColumns->getName(i), i);
        // Linking by order needs no data column, so linkBox starts disabled below; doClick enables
        // it when another link field is chosen.
        intBox->setselid(serialOrder);
        Tcolumns& cols = *data->getcolumns();
        for (int32_t i = 0; i < cols.count(); ++i) {
            linkBox->add(cols.getName(i), i);
            fieldBox->add(cols.getName(i), i);
            // Keeps one mark per data field at the same position as in fieldBox, with serialOrder
            // meaning that nothing has been paired with it yet.
            pairing.push_back(serialOrder);
        }
        linkBox->setIndex(cols.count() > 0 ? 0 : -1);
        linkBox->setEnabled(false);
        // An import takes any number of ticked fields, whereas an update writes the one selected
        // field and so needs no ticks.
        fieldBox->setcheckList(mode == modeImport);
        if (mode == modeUpdate)
            fieldBox->onDrawItem = {this, &TdataExportOptions::doDrawField};
        else
            fieldBox->onDrawItem = {};
        if (mode == modeUpdate) {
            fieldBox->setItemIndex(cols.count() > 0 ? 0 : -1);
            intFieldBox->add("id", Tdata::colId);
            intFieldBox->add(word(dw, "caption"), Tdata::colCaption);
            intFieldBox->add(word(dw, "style number"), Tdata::colStyleNumber);
            intFieldBox->add(word(dw, "area m2"), Tdata::colArea);
            intFieldBox->add(word(dw, "hectares"), Tdata::colHectares);
            intFieldBox->add(word(dw, "line length"), Tdata::colLength);
            if (drawingColumns)
                for (int32_t i = 0; i < drawingColumns->count(); ++i)
                    intFieldBox->add(drawingColumns->getName(i), i);
            intFieldBox->setIndex(0);
        }
        applyBut->setCaption(uword("Apply"));
    } else {
        data.reset();
        fieldBox->onDrawItem = {};
        fieldBox->setcheckList(true);
        // When the target is a drawing only its schema columns are offered, not the built-in
        // fields and measures.
        if (format != Tdata::typeDrawing) {
            fieldBox->add("id", Tdata::colId);
            fieldBox->add(word(dw, "caption"), Tdata::colCaption);
            fieldBox->add(word(dw, "style number"), Tdata::colStyleNumber);
            fieldBox->add(word(dw, "area m2"), Tdata::colArea);
            fieldBox->add(word(dw, "hectares"), Tdata::colHectares);
            fieldBox->add(word(dw, "line length"), Tdata::colLength);
        }
        if (drawingColumns)
            for (int32_t i = 0; i < drawingColumns->count(); ++i)
                fieldBox->add(drawingColumns->getName(i), i);
        // Starts with everything ticked, so that pressing the button straight away exports all the
        // fields.
        for (int32_t i = 0; i < fieldBox->count(); ++i)
            fieldBox->setSelected(i, true);
        applyBut->setCaption(word("general", "Save as"));
    }
    // Comes after the lists are filled, because the height of the field list depends on its
    // entries.
    layout();
    return true;
}

// Stacks the boxes that the mode needs from the top down. Each combo box takes 40 units, 20 for
// itself and the rest for the gap in which paint writes the next label. The field list therefore
// starts at 20 for an export, at 100 for an import and at 140 for an update.
void TdataExportOptions::layout() {
    const int32_t w = width() - gp(16);
    int32_t y = gp(20);
    const bool links = foption == modeImport || foption == modeUpdate;
    intBox->setVisible(links);
    linkBox->setVisible(links);
    intFieldBox->setVisible(foption == modeUpdate);
    selAllBut->setVisible(foption != modeUpdate);
    deselBut->setVisible(foption != modeUpdate);
    if (links) {
        intBox->setBounds(gp(8), y, w, gp(20));
        y += gp(40);
        linkBox->setBounds(gp(8), y, w, gp(20));
        y += gp(40);
    }
    if (foption == modeUpdate) {
        intFieldBox->setBounds(gp(8), y, w, gp(20));
        y += gp(40);
    }
    // Keeps the list between 20 and 200 units high: contents of 350 give 200, and an empty list
    // still gives 20.
    const int32_t listH = std::min(fieldBox->getNheight(), gp(200));
    fieldBox->setBounds(gp(8), y, w, std::max(listH, gp(20)));
    y += fieldBox->height() + gp(8);
    applyBut->setBounds(gp(8), y, gp(80), gp(20));
    selAllBut->setBounds(gp(96), y, gp(80), gp(20));
    deselBut->setBounds(gp(184), y, gp(90), gp(20));
    // Leaves room for the buttons, 20 high, and a margin of 8 below them.
    setHeight(y + gp(28));
}

// Returns ids in list order: source column indexes for an import, and for an export these mixed
// with the special codes.
std::vector<int32_t> TdataExportOptions::tickedFields() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < fieldBox->count(); ++i)
        if (fieldBox->selected(i))
            ids.push_back(fieldBox->getID(i));
    return ids;
}

// Gives one field of one object as text, and an empty string when there is no such object. Id,
// caption and style number are read from the object, an index from 0 up from its columns, and
// other codes through a table view of the drawing.
std::string TdataExportOptions::draValue(int32_t gobIndex, int32_t field) {
    Tgob* gob = g ? g->getItem(gobIndex) : nullptr;
    if (!gob)
        return {};
    switch (field) {
    case Tdata::colId:
        return gob->fid;
    case Tdata::colCaption:
        return gob->fcaption;
    case Tdata::colStyleNumber:
        return std::to_string(gob->styleNumber);
    default:
        break;
    }
    if (field >= 0)
        return gob->getcol(field);
    // Measures come as the drawing's table shows them.
    Tdata view;
    view.setg(g);
    return view.getRawItem(field, gobIndex);
}

// Finds the data row for each object of the drawing. The result has one entry per object, in
// drawing order, and -1 where there is no partner, so callers must skip negative rows.
std::vector<int32_t> TdataExportOptions::linkedRows() {
    std::vector<int32_t> rows(static_cast<std::size_t>(g ? g->getcount() : 0), -1);
    if (!g || !data)
        return rows;
    const int32_t records = data->records();
    const int32_t draField = intBox->getselId();
    // Pairs object and record by position as far as both go: 5 objects and 3 records give 0, 1, 2,
    // -1, -1.
    if (draField == serialOrder) {
        for (int32_t i = 0; i < static_cast<int32_t>(rows.size()) && i < records; ++i)
            rows[static_cast<std::size_t>(i)] = i;
        return rows;
    }
    const int32_t linkCol = linkBox->getselId();
    if (linkCol < 0)
        return rows;
    // One pass over the table: each value keeps its first row.
    std::unordered_map<std::string, int32_t> firstRow;
    firstRow.reserve(static_cast<std::size_t>(records));
    // emplace does not replace a key that is there already, so for the values A, B, A the map
    // holds A at row 0 and B at row 1, and row 2 is never linked.
    for (int32_t r = 0; r < records; ++r)
        (void)firstRow.emplace(data->getRawItem(linkCol, r), r);
    Tdata view;
    view.setg(g);
    for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
        // Compares the raw texts exactly, so "07" does not match "7". Several objects with the
        // same value all get the same row.
        const auto it = firstRow.find(view.getRawItem(draField, i));
        if (it != firstRow.end())
            rows[static_cast<std::size_t>(i)] = it->second;
    }
    return rows;
}

// Copies the ticked data fields into the drawing's columns and saves the drawing. False covers
// nothing ticked, a refused overwrite and a failed save alike, so the caller cannot tell them
// apart.
bool TdataExportOptions::importFields() {
    if (!g || !data)
        return false;
    const std::vector<int32_t> fields = tickedFields();
    if (fields.empty())
        return false;
    Tcolumns& source = *data->getcolumns();
    Tcolumns& target = g->columns();
    auto columnOf = [&target](const std::string& column) {
        for (int32_t i = 0; i < target.count(); ++i)
            if (Tos::StrEqual(target.getName(i), column))
                return i;
        return -1;
    };
    // The question is asked once for all fields and before any column is added, so a refusal
    // leaves the drawing's columns as they were.
    bool exists = false;
    for (const int32_t f : fields)
        exists = exists || columnOf(source.getName(f)) >= 0;
    if (exists) {
        const std::string q =
            word("data", "Where columns already exist data will be overwritten. Continue?");
        const bool yes =
            onAsk ? onAsk(q) : AreYouSure(static_cast<const plat::ui::TControl*>(applyBut), q);
        if (!yes)
            return false;
    }
    // Runs parallel to fields: into[k] is the drawing column that receives data field fields[k]. A
    // column that is missing is added with the name, decimal places and type of its source.
    std::vector<int32_t> into;
    for (const int32_t f : fields) {
        int32_t at = columnOf(source.getName(f));
        if (at < 0) {
            const Tcolumn& c = *source.getitem(f);
            at = g->addColumn(c.name, "", c.decplaces, c.datatype());
        }
        into.push_back(at);
    }
    const std::vector<int32_t> rows = linkedRows();
    for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
        const int32_t row = rows[static_cast<std::size_t>(i)];
        // An object without a data row is skipped and keeps the values it had.
        Tgob* gob = row >= 0 ? g->getItem(i) : nullptr;
        if (!gob)
            continue;
        for (std::size_t k = 0; k < fields.size(); ++k)
            gob->setcol(into[k], data->getitem(fields[k], row));
    }
    return r_Dra::SaveDraFile(*g, draFile);
}

// The reverse of importFields: writes one value of each object into the selected data field and
// then updates the data file. Rows that no object links to keep their values.
bool TdataExportOptions::updateField() {
    if (!g || !data)
        return false;
    // The selected data field receives the value; the stored pairing only marks the entries.
    const int32_t target = fieldBox->getItemId();
    const int32_t draField = intFieldBox->getselId();
    // The target is used as a column index, so having no field selected or an id outside the
    // schema ends the update before anything is changed.
    if (target < 0 || target >= data->getcolumns()->count())
        return false;
    // When several objects link to the same row, each writes to it in turn and the last one stays:
    // with rows 0, 0 the value of object 1 ends up in the table.
    const std::vector<int32_t> rows = linkedRows();
    for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
        const int32_t row = rows[static_cast<std::size_t>(i)];
        if (row >= 0)
            (void)data->setrawitem(target, row, draValue(i, draField));
    }
    // The file is written once, after all the values have been set.
    return data->updateOriginal();
}

bool TdataExportOptions::saveTo(const std::string& file) {
    const std::vector<int32_t> ids = tickedFields();
    // Having nothing ticked counts as a failure, which finished reports as nothing written.
    if (!g || ids.empty())
        return false;
    // Written to a new file that replaces the old one only when complete.
    return g->SaveAttributes(file, TiList(ids.begin(), ids.end()));
}

void TdataExportOptions::doClick(plat::TObject* sender) {
    if (sender == intBox) {
        linkBox->setEnabled(intBox->getselId() != serialOrder);
    } else if (sender == intFieldBox) {
        const int32_t at = fieldBox->itemIndex();
        // The mark goes to the data field selected at that moment; without a selection the index
        // is negative and nothing is stored. The repaint that follows lets doDrawField show the
        // new mark.
        if (at >= 0 && at < static_cast<int32_t>(pairing.size()))
            pairing[static_cast<std::size_t>(at)] = intFieldBox->getselId();
        fieldBox->invalidate();
    } else if (sender == selAllBut || sender == deselBut) {
        for (int32_t i = 0; i < fieldBox->count(); ++i)
            fieldBox->setSelected(i, sender == selAllBut);
    } else if (sender == applyBut) {
        // The control does not act itself: the owner looks at foption and calls saveTo,
        // importFields or updateField.
        if (onFinish)
            onFinish(this);
    }
}

void TdataExportOptions::doDrawField(plat::ui::TWinControl*, int32_t index, TRect rect,
                                     plat::ui::TOwnerDrawState state) {
    // The platform has set the list's font for the row.
    plat::gfx::Canvas& c = fieldBox->canvas();
    const bool selected = (state & plat::ui::odSelected) != 0;
    const bool paired = index >= 0 && index < static_cast<int32_t>(pairing.size()) &&
                        pairing[static_cast<std::size_t>(index)] != serialOrder;
    // Selection wins over pairing, so a paired field shows its own colour only while another one
    // is selected. The fallback for a missing os is blue.
    TColor back = 0xFFFFFF;
    if (selected)
        back = os ? os->selColour : 0xFF0000;
    else if (paired)
        back = pairedColour;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect(rect);
    fieldBox->defaultDraw(index, rect);
    // The background is filled for any index, but there is a text to read only for a valid one.
    if (index < 0 || index >= fieldBox->count())
        return;
    const std::string& text = fieldBox->items()[index];
    c.font().setColor(selected ? 0xFFFFFF : 0);
    // A clear brush keeps the text from painting a box over the row colour; it is set back to
    // solid afterwards.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Centres the text in the row: 20 pixels of row and 14 of text start it 3 down. "Xg" reaches
    // above and below the base line, so the offset does not change with the text of the row.
    c.textOut(rect.left + gp(4), rect.top + (rect.height() - c.textHeight("Xg")) / 2, text);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TdataExportOptions::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, width(), height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const int32_t th = c.textHeight("Xg");
    // Writes the text just above its control, in the gap that layout leaves. Hidden controls are
    // skipped, so the calls below need not test the mode for the combo boxes.
    auto label = [&](const plat::ui::TControl* under, const std::string& text) {
        if (under->visible())
            c.textOut(under->left(), under->top() - th - 2, text);
    };
    const std::string dw = "data";
    label(intBox, word(dw, "DRA link field"));
    label(linkBox, word(dw, "data link field"));
    // The field list is visible in every mode, so its label has to be chosen by mode; an export
    // shows none.
    if (foption == modeImport)
        label(fieldBox, word(dw, "fields to import"));
    else if (foption == modeUpdate)
        label(fieldBox, word(dw, "to update this data field"));
    label(intFieldBox, word(dw, "use this DRA field") + "...");
}

} // namespace qv

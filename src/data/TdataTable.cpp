/*
 * Shows the objects of a drawing or the records of a table source in a grid, with property columns
 * and the columns of a linked table beside the source's own. RefreshColList builds the visible
 * columns and tags each with a set (below 0 property, 0 own, above 0 linked) and a code; reading,
 * writing and commands all go by that tag. The grid asks for cells and reports edits through its
 * pending fields, and a displayed row is turned into a raw row before objects or links are
 * reached. A new object array or link goes through settable, which rebuilds columns and filter
 * before rows appear.
 */
#include "data/TdataTable.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TmenuItem3.h"
#include "controls/r_edit.h"
#include "controls/r_edit2.h"
#include "controls/r_sidePanel_p.h"
#include "data/TQVgrid.h"
#include "data/TQVstrTable.h"
#include "data/TattEdit.h"
#include "data/TcolumnDialogs.h"
#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "data/TdataLinkLite.h"
#include "data/TfilterDlg.h"
#include "data/TgridLists.h"
#include "data/TpickListMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Screen.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cmath>

namespace qv {

using sidepanel::gp;

namespace r_dataTable {
namespace {
// Shared by all the windows. Any hook may be unset, so each is tested before it is called.
Thooks installed;
} // namespace
void install(const Thooks& h) {
    installed = h;
}
const Thooks& hooks() {
    return installed;
}
} // namespace r_dataTable

namespace {

// Added to the code of a linked column to make its filter id, so own codes must stay below 1000 or
// the two kinds would meet.
constexpr int32_t kLinked = 1000;

// The property columns in the order the window shows them, with their option keys.
constexpr int32_t kProperties[] = {Tdata::colObjectType, Tdata::colId,      Tdata::colStyleNumber,
                                   Tdata::colStyleName,  Tdata::colCaption, Tdata::colHectares,
                                   Tdata::colArea,       Tdata::colLength};

// The property columns as the layout store makes them, for a window without the store.
std::unique_ptr<Tcolumns> makeDefaults() {
    // The id goes into rawIndex, by which RefreshColList looks the column up, so the order of this
    // table has no effect on the screen.
    struct Tdef {
        int32_t id;
        const char* name;
        uint32_t type;
        bool readOnly;
    };
    static constexpr Tdef defs[] = {
        {Tdata::colObjectType, "object type", 1, true},
        {Tdata::colArea, "area in|square metres", 6, true},
        {Tdata::colHectares, "area in|hectares", 6, true},
        {Tdata::colLength, "length in|metres", 6, true},
        {Tdata::colCaption, "default caption", 1, false},
        {Tdata::colId, "default id", 1, false},
        {Tdata::colStyleNumber, "default|style number", 3, false},
        {Tdata::colStyleName, "current|style name", 1, true},
    };
    auto cols = std::make_unique<Tcolumns>();
    cols->setname = "dra default";
    // The same numbering as the set of a visible column: -1 for properties, 0 for the source, 1
    // for the linked table.
    cols->setIndex = -1;
    for (const Tdef& d : defs) {
        Tcolumn* c = cols->Add(d.type, d.name);
        c->rawIndex = d.id;
        c->readOnly = d.readOnly;
        c->width = d.type == 1 ? 120 : 80;
        c->multiline = d.id == Tdata::colCaption;
    }
    return cols;
}

// The field options as a list for the layout store; nullptr when there are none.
class TfieldList {
public:
    // Copies the options, so later changes to the vector are not seen here.
    explicit TfieldList(const std::vector<std::string>& options) {
        for (const std::string& o : options)
            list.add(o);
    }
    // The pointer leads into this object and is good only as long as the object lives; users keep
    // it as a local for the length of their calls.
    plat::TStringList* get() { return list.count() > 0 ? &list : nullptr; }

private:
    plat::TStringList list;
};

bool optionOn(const std::vector<std::string>& options, const std::string& set,
              const std::string& key) {
    // The hook, when set, decides alone. Otherwise the first option that starts with the key and
    // "=" counts: for "QV:datafirst=1" the key has 12 characters, so the text from position 13,
    // "1", is read as the value. The "=" in the match keeps a longer key with the same beginning
    // from being taken. An option that is not listed is off.
    TfieldList list(options);
    if (const auto& h = r_dataTable::hooks(); h.colVisible)
        return h.colVisible(list.get(), set, key);
    for (const std::string& o : options)
        if (o.rfind(key + "=", 0) == 0)
            return Tos::StrAsBool(o.substr(key.size() + 1));
    return false;
}

} // namespace

TdataTable::TdataTable(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    noDataStr = word("data", "no data");
    visColumns = std::make_unique<Tcolumns>();
    // Both lists borrow columns that belong to the source, the linked table or the property
    // defaults. As owners they would free columns still in use there.
    visColumns->ownsColumns = false;
    allColumns = std::make_unique<Tcolumns>();
    allColumns->ownsColumns = false;
    fdata = std::make_unique<Tdata>();
    ffilter = std::make_unique<TdataFilter>();
    tb = new TQVstrTable(this);
    tb->setParent(this);
    tb->setWithEdit(true);
    tb->setWithFilter(true);
    tb->withPickLists = true;
    TQVgrid& g = *tb->g;
    // The handlers take their arguments from the grid's pending fields (column, row, value) and
    // put their answer back into pendingValue and pendingValid.
    g.onNeedValue = {this, &TdataTable::doNeedCol};
    g.onEdited = {this, &TdataTable::doEdited};
    g.onRequestNewRow = {this, &TdataTable::doRequestNewRow};
    g.onNeedRow = {};
    tb->onCommand = {this, &TdataTable::doCommand};
    tb->colList->onMenu = {this, &TdataTable::doClick};
    menuBut = new TQVbutton(this);
    menuBut->setCaption(word("data", "Menu"));
    menuBut->onClick = {this, &TdataTable::doMenuBut};
    setBounds(0, 0, gp(400), gp(300));
}

TdataTable::~TdataTable() {
    log("data table destroy");
    // Edits are written first, while the source is whole. Then the grid lets go of the visible
    // columns and the data of the filter, because both are borrowed pointers to members about to
    // be freed.
    writeBack();
    if (tb) {
        tb->setCols(nullptr);
        tb->setRows(-1);
    }
    if (fdata)
        fdata->filter = nullptr;
    log("data table destroy end");
}

void TdataTable::writeBack() {
    // Does nothing for a drawing or when nothing has changed. It has to run before fdata is given
    // another source, since the changes belong to the old one.
    if (fdata && fdata->fchanged && fdata->filetype != Tdata::typeDrawing)
        (void)fdata->updateOriginal();
}

TQVgrid& TdataTable::grid() const {
    return *tb->g;
}

Tedit* TdataTable::editBox() const {
    return &tb->g->editBoxControl();
}

// ---- sources

void TdataTable::setg(TgobArray* value) {
    log("setg c");
    writeBack();
    fname.clear();
    // An object array has type 1. The property columns, the delayed drawing and the row commands
    // all depend on this number.
    ftype = 1;
    fg = value;
    fdata->setg(value);
    settable("");
    log("setg d");
}

void TdataTable::setname(const std::string& value) {
    writeBack();
    // With no rows, doNeedCol turns down requests for cells while the source is being exchanged.
    tb->setRows(0);
    // The name may carry a table after a bar: "roads.db|streets" opens the file "roads.db" and
    // then its table "streets". Without a bar the whole value is the file name.
    const auto bar = value.find('|');
    fname = value.substr(0, bar);
    fg = nullptr;
    (void)fdata->setname(fname);
    ftype = fdata->filetype;
    // Without a table name only drawings, dBase and CSV files are shown at once. Another type
    // keeps zero rows until settable is called with a name.
    if (bar != std::string::npos)
        settable(value.substr(bar + 1));
    else if (ftype == Tdata::typeDrawing || ftype == Tdata::typeDbase || ftype == Tdata::typeCsv)
        settable("");
    if (ftype == Tdata::typeDrawing)
        fg = fdata->getg();
}

void TdataTable::settable(const std::string& value) {
    // Also used to rebuild the view: callers pass ftable again after a change of link, rights or
    // columns. An empty name leaves the table chosen in the data as it is. The columns are
    // collected before the filter is set up, and both stand before the rows are shown.
    setproc("setTable");
    ftable = value;
    log("setTable " + fname + " " + value);
    if (!value.empty())
        fdata->setTable(value);
    log("setTable a");
    RefreshColList();
    log("setTable b");
    ffilter->setData(fdata.get());
    // A condition on a linked column is met by the value each row shows from the linked table
    // (for a keyed link, the row of its key), never by the linked table's row of the same number.
    ffilter->setLinkedColumns(kLinked, fLink && fLink->hasTable() ? fLink->data.get() : nullptr,
                              [this](int32_t raw, int32_t col) {
                                  // Whether a linked row was found is not passed on: a missing row
                                  // counts as empty text for the condition.
                                  bool found = true;
                                  return linkedText(raw, col, found);
                              });
    fdata->filter = ffilter.get();
    tb->g->filtered = false;
    // Rows can be added to dBase, CSV and SQLite sources only; deleting is also open to object
    // arrays. A read-only source, or a table without editing, gets neither.
    const bool edits = tb->withEditing && !tb->sourceReadOnly;
    tb->setWithRowNew(edits && (ftype == Tdata::typeDbase || ftype == Tdata::typeCsv ||
                                ftype == Tdata::typeSqlite));
    tb->setWithRowDelete(edits && (ftype == 1 || ftype == Tdata::typeDbase ||
                                   ftype == Tdata::typeCsv || ftype == Tdata::typeSqlite));
    log("setTable c");
    // The columns go in before the rows, because setting the rows draws the grid.
    tb->setCols(visColumns.get());
    log("setTable d");
    tb->g->wantDelay = ftype != 1;
    showRows(fdata->records());
    log("setTable e");
    invalidate();
    log("setTable f");
}

void TdataTable::setLink(TdataLinkLite* value) {
    // The link is not owned: whoever sets it must keep it alive while it is set here, or set
    // nullptr first.
    fLink = value;
    settable(ftable);
}

void TdataTable::setSourceReadOnly(bool value) {
    if (tb->sourceReadOnly == value)
        return;
    // An open edit is closed under the old setting, since writeCell refuses values for a read-only
    // source. After that settable works out again which row commands are offered.
    tb->g->closeEdit();
    tb->sourceReadOnly = value;
    settable(ftable);
}

bool TdataTable::sourceReadOnly() const {
    return tb->sourceReadOnly;
}

void TdataTable::setGroup(const std::string& value) {
    // "live" is only another spelling; the group is kept under the name the options are stored
    // with.
    fgroup = value == "live" ? std::string("data options") : value;
    RefreshColList();
}

void TdataTable::showRows(int32_t count) {
    tb->setRows(count);
    // A view without rows is drawn all the same (setRows draws only when there are rows).
    if (count <= 0)
        tb->g->redraw();
}

void TdataTable::refreshColumns() {
    setproc("refreshColumns");
    TQVgrid& g = *tb->g;
    // The edit is closed first, because its column may move or vanish. Redrawing is held back
    // until the new columns are in place, and the scroll position is put back so that the view
    // does not jump. Unlike settable, this leaves the filter and the rows alone.
    g.closeEdit();
    g.supressRedraw = true;
    g.savePosition();
    RefreshColList();
    tb->setCols(visColumns.get());
    g.supressRedraw = false;
    g.restorePosition();
    g.redraw();
}

void TdataTable::reenter() {
    tb->reenter();
}

void TdataTable::clearFilters() {
    // The marks and the selection are reset first; settable then shows all the records again.
    ffilter->clearFilterAndSelectAll();
    tb->g->filtered = false;
    settable(ftable);
}

// ---- columns

void TdataTable::addSourceColumns(Tcolumns& source) {
    // Text is measured with the canvas font, so the caller must have set it.
    plat::gfx::Canvas& c = canvas();
    for (int32_t i = 0; i < source.count(); ++i) {
        Tcolumn* col = source.getitem(i);
        // A pick list the manager does not know is dropped from the column. Without a manager the
        // name is kept, as it cannot be checked.
        if (!col->pickListName.empty() && pickListMan && pickListMan->find(col->pickListName) < 0)
            col->pickListName.clear();
        allColumns->a.push_back(col);
        // A hidden column is listed in allColumns only. The code stays the index in the source:
        // with columns A, B (hidden) and C, the visible ones have codes 0 and 2.
        if (col->hidden)
            continue;
        visColumns->a.push_back(col);
        visible.push_back({col, 0, i});
        const int32_t w = c.textWidth(col->name) + 6;
        // The title must fit. If it needs 80 pixels, a custom width of 120 stays and one of 60
        // becomes 80; a width that is not custom becomes 80 whatever it was.
        if (!col->customWidth || col->width < w)
            col->width = w;
    }
}

void TdataTable::RefreshColList() {
    setproc("refreshColList");
    // Entry n of visible and entry n of visColumns must describe the same column, as the grid's
    // column number is used as an index into visible. So the two are cleared together and each
    // addition goes to both.
    visible.clear();
    visColumns->a.clear();
    allColumns->a.clear();
    try {
        plat::gfx::Canvas& c = canvas();
        c.font().setName(sidepanel::uiFont());
        c.font().setSize(sidepanel::uiSize());
        const auto& h = r_dataTable::hooks();
        Tcolumns& source = *fdata->getcolumns();
        source.setIndex = 0;
        // The link marks are worked out afresh below, so those of an earlier link are taken off
        // here.
        for (Tcolumn* col : source.a)
            col->isLink = false;
        // Decides whether the source's own columns come before or after the properties;
        // addSourceColumns runs once either way.
        const bool datafirst = optionOn(fieldOptions, source.setname, "QV:datafirst");
        TfieldList list(fieldOptions);
        if (h.getcolumns)
            h.getcolumns(list.get(), source.setname, source);
        if (datafirst)
            addSourceColumns(source);
        if (ftype == 1) {
            // The store's columns are used when it supplies them. Otherwise a private set is made
            // once and kept, so that widths and other settings last from one rebuild to the next.
            Tcolumns* defaults = h.defaultColumns ? h.defaultColumns() : nullptr;
            if (!defaults) {
                if (!ownDefaults)
                    ownDefaults = makeDefaults();
                defaults = ownDefaults.get();
            }
            for (const int32_t id : kProperties) {
                if (id == Tdata::colStyleName && !withStylename)
                    continue;
                Tcolumn* col = nullptr;
                // The column is looked up by its id, so the window keeps the order of kProperties
                // whatever the order of the defaults. A property missing there is left out.
                for (Tcolumn* d : defaults->a)
                    if (d->rawIndex == id)
                        col = d;
                if (!col)
                    continue;
                col->isLink = false;
                col->decplaces = 2;
                // The object array holds the decimal places for area, hectares and length, and
                // they replace the column's own at each rebuild. Other properties get 2.
                if (fg) {
                    if (id == Tdata::colHectares)
                        col->decplaces = fg->HaDecPlaces;
                    else if (id == Tdata::colLength)
                        col->decplaces = fg->linearDecPlaces;
                    else if (id == Tdata::colArea)
                        col->decplaces = fg->areaDecPlaces;
                }
                // The property columns are shared with the data entry panels, which see this.
                col->hidden = false;
                if (id == Tdata::colCaption)
                    col->multiline = true;
                visColumns->a.push_back(col);
                allColumns->a.push_back(col);
                visible.push_back({col, -1, id});
            }
        }
        if (!datafirst)
            addSourceColumns(source);
        if (fLink && fLink->hasTable()) {
            Tcolumns& linked = *fLink->data->getcolumns();
            if (linked.count() > 0) {
                // Only own and property columns are in the list so far, so comparing the code
                // alone cannot hit a linked column.
                for (const Tvis& v : visible)
                    if (v.code == fLink->internalCol)
                        v.column->isLink = true;
                linked.setIndex = 1;
                if (h.getcolumns)
                    h.getcolumns(list.get(), linked.setname, linked);
                for (int32_t i = 0; i < linked.count(); ++i) {
                    Tcolumn* col = linked.getitem(i);
                    col->isLink = false;
                    allColumns->a.push_back(col);
                    if (col->hidden)
                        continue;
                    visColumns->a.push_back(col);
                    visible.push_back({col, 1, i});
                    // On the linked side the column is recognised by its name, on the own side by
                    // its code.
                    col->isLink = col->name == fLink->fexternalField;
                }
            }
        }
    } catch (const std::exception& e) {
        // What was collected before the error stays, so the window can still show those columns.
        log("refreshcollist error: " + std::string(e.what()));
    }
}

int32_t TdataTable::filterId(const Tvis& v) {
    // Column 2 of the source keeps id 2, column 2 of the linked table gets 1002.
    return v.set > 0 ? kLinked + v.code : v.code;
}

const TdataTable::Tvis* TdataTable::vis(int32_t viscol) const {
    // The grid may ask with -1 or with a number from before a rebuild; both give nullptr instead
    // of a wrong column.
    return viscol >= 0 && viscol < static_cast<int32_t>(visible.size())
               ? &visible[static_cast<std::size_t>(viscol)]
               : nullptr;
}

std::vector<int32_t> TdataTable::columnCodes() const {
    std::vector<int32_t> out;
    for (const Tvis& v : visible)
        out.push_back(filterId(v));
    return out;
}

std::vector<std::string> TdataTable::columnTitles() const {
    std::vector<std::string> out;
    for (const Tvis& v : visible)
        out.push_back(v.column->getdisplay());
    return out;
}

int32_t TdataTable::rowCount() const {
    return tb->rows;
}

bool TdataTable::editable(int32_t col) const {
    const TgridCol* gc = tb->g->col(col);
    // Types 5 and 11 count as editable even when the column is not clickable.
    return gc && (gc->clickable() || gc->ftType == 5 || gc->ftType == 11);
}

// ---- cells

Tgob* TdataTable::objectAt(int32_t rawrow) const {
    // nullptr for a table source, which has no objects, and for a row outside the array. Callers
    // use it to tell the two kinds of source apart.
    return fg && rawrow >= 0 && rawrow < fg->count() ? fg->getItem(rawrow) : nullptr;
}

std::string TdataTable::cellText(int32_t viscol, int32_t row, bool& valid) {
    // valid turns false in one case: a keyed link has no row for this object. The text is then the
    // "no data" string. A bad column, row or object gives empty text that still counts as valid.
    valid = true;
    const Tvis* v = vis(viscol);
    if (!v || row < 0 || row >= tb->rows)
        return {};
    const int32_t raw = fdata->trueRow(row);
    if (raw < 0)
        return {};
    if (v->set < 0) {
        Tgob* ob = objectAt(raw);
        if (!ob)
            return {};
        switch (v->code) {
        case Tdata::colStyleName:
            if (!onNeedStyleName)
                return {};
            // The handler leaves its answer in the object. The old name is cleared first, so that
            // a handler that sets nothing gives empty text and not a stale name.
            ob->lastStyleName.clear();
            onNeedStyleName(ob);
            return ob->lastStyleName;
        case Tdata::colCaption:
            return ob->fcaption;
        case Tdata::colHectares:
            // The area is in square metres: 25000 becomes 2.5 hectares.
            return Tos::DoubleToStrUK(fg->HaDecPlaces, ob->getarea() / 10000.0);
        case Tdata::colLength:
            return Tos::DoubleToStrUK(fg->linearDecPlaces, ob->getlength());
        case Tdata::colArea:
            return Tos::DoubleToStrUK(fg->areaDecPlaces, ob->getarea());
        case Tdata::colId:
            return ob->fid;
        case Tdata::colObjectType:
            return r_Dra::ObTypeStr(ob->obType());
        case Tdata::colStyleNumber:
            return std::to_string(ob->styleNumber);
        default:
            return {};
        }
    }
    if (v->set == 0)
        return fdata->getRawItem(v->code, raw);
    const std::string text = linkedText(raw, v->code, valid);
    return valid ? text : noDataStr;
}

std::string TdataTable::linkedText(int32_t raw, int32_t col, bool& found) {
    found = true;
    if (!fLink || !fLink->hasTable())
        return {};
    Tgob* ob = objectAt(raw);
    // A serial link, or a source without objects, pairs rows by number: raw row 4 shows linked row
    // 4. Otherwise the link looks up the row that belongs to this object, and only then can found
    // be false.
    if (fLink->fserial || !ob)
        return fLink->data->getitem(col, raw);
    std::string text = fLink->getValue(*ob, col);
    found = fLink->found;
    return found ? text : std::string();
}

std::string TdataTable::cell(int32_t row, int32_t col) {
    bool valid = true;
    return cellText(col, row, valid);
}

void TdataTable::doNeedCol(plat::TObject* /*sender*/) {
    TQVgrid& g = *tb->g;
    // A late request for a row that is gone is ignored; the pending fields stay as they were.
    if (g.pendingrow >= tb->rows)
        return;
    try {
        bool valid = true;
        g.pendingValue = cellText(g.pendingcol, g.pendingrow, valid);
        g.pendingValid = valid;
    } catch (const std::exception& e) {
        // The error ends here, so that one bad cell does not stop the drawing of the others.
        log("doneedcol error: " + std::string(e.what()));
    }
}

void TdataTable::writeCell(int32_t viscol, int32_t row, const std::string& value) {
    // Changes one cell, given as displayed column and row. The source's setitem takes the
    // displayed row, while the link takes the raw row or the object, so the two numbers must not
    // be exchanged.
    const Tvis* v = vis(viscol);
    if (!v || row < 0 || row >= tb->rows)
        return;
    const int32_t raw = fdata->trueRow(row);
    if (raw < 0)
        return;
    TQVgrid& g = *tb->g;
    // A read-only source refuses its own columns and the properties. Linked columns can still be
    // written, as they belong to another table.
    if (v->set <= 0 && tb->sourceReadOnly)
        return;
    if (v->set > 0) {
        if (!fLink || !fLink->hasTable())
            return;
        Tgob* ob = objectAt(raw);
        // The same choice as in linkedText, so that the value is written to the row it was read
        // from.
        if (fLink->fserial || !ob)
            (void)fLink->setValue(raw, v->code, value);
        else
            (void)fLink->setValue(*ob, v->code, value);
        if (onLinkedDataChanged)
            onLinkedDataChanged(this);
    } else {
        (void)fdata->setitem(v->code, row, value);
        // For types 9 and 11 the value is read back, so that the pending value holds what was
        // stored and not what was typed.
        const uint32_t type = v->column->fttype;
        if (type == 9 || type == 11)
            g.pendingValue = fdata->getitem(v->code, row);
        if (onDataChanged)
            onDataChanged(this);
    }
    // An edit may change the style of the object, so its name is asked for again and put into each
    // visible style name cell of this row.
    if (fg && onNeedStyleName)
        if (Tgob* ob = objectAt(raw))
            for (int32_t i = 0; i < static_cast<int32_t>(visible.size()); ++i)
                if (visible[static_cast<std::size_t>(i)].set < 0 &&
                    visible[static_cast<std::size_t>(i)].code == Tdata::colStyleName) {
                    onNeedStyleName(ob);
                    tb->refreshCell(i, row, ob->lastStyleName);
                }
}

void TdataTable::doEdited(plat::TObject* /*sender*/) {
    const TQVgrid& g = *tb->g;
    writeCell(g.pendingcol, g.pendingrow, g.pendingValue);
}

bool TdataTable::setCell(int32_t row, int32_t col, const std::string& value) {
    // The answer says that the cell exists and its column is editable, not that the source took
    // the value.
    if (!editable(col) || row < 0 || row >= tb->rows)
        return false;
    writeCell(col, row, value);
    return true;
}

void TdataTable::editCell(int32_t row, int32_t col) {
    TQVgrid& g = *tb->g;
    // Scrolling comes first because it changes the cell's place. The edit is then opened as a user
    // would do it, by moving the pointer three pixels inside the corner and clicking there.
    if (g.scrollIntoView(col, row))
        g.redraw();
    const TRect box = cellRect(row, col);
    if (box.isEmpty())
        return;
    const TPoint at = g.screenToClient(clientToScreen({box.left + 3, box.top + 3}));
    g.mouseOver(at.x, at.y);
    g.clickAt(at.x, at.y);
}

TRect TdataTable::cellRect(int32_t row, int32_t col) const {
    TRect box{};
    const TQVgrid& g = *tb->g;
    if (!g.getCellRect(box, col, row))
        return {};
    // Goes from grid to screen to window coordinates, as the grid lies at an offset inside this
    // window. Right and bottom are one less than start plus size: left 10 and width 80 give right
    // 89.
    const TPoint tl = screenToClient(g.clientToScreen({box.left, box.top}));
    return {tl.x, tl.y, tl.x + box.width() - 1, tl.y + box.height() - 1};
}

void TdataTable::doRequestNewRow(plat::TObject* /*sender*/) {
    TQVgrid& g = *tb->g;
    // Only a link that allows it gets a new row, and only when there are objects to take the key
    // from.
    if (g.pendingrow < 0 || !fg || !fLink || !fLink->allownewRow())
        return;
    Tgob* ob = objectAt(fdata->trueRow(g.pendingrow));
    if (!ob)
        return;
    // The new linked row gets the object's value in the internal column as its key, so the lookup
    // finds it from now on. Valid tells the grid that the cell has a row to write to.
    if (fLink->newRow(ob->getcol(fLink->internalCol)) >= 0)
        g.pendingValid = true;
}

// ---- commands

std::vector<std::string> TdataTable::displayedTexts(int32_t viscol) {
    std::vector<std::string> out;
    const int32_t n = tb->rows;
    out.reserve(static_cast<std::size_t>(std::max(n, 0)));
    // Goes through displayed rows, so a filter or sort is respected. The "no data" text is
    // replaced by an empty one, which keeps it out of statistics and value lists.
    for (int32_t r = 0; r < n; ++r) {
        bool valid = true;
        std::string t = cellText(viscol, r, valid);
        out.push_back(valid ? std::move(t) : std::string());
    }
    return out;
}

std::vector<std::string> TdataTable::statistics(int32_t viscol) {
    std::vector<double> values;
    for (const std::string& t : displayedTexts(viscol)) {
        if (t.empty())
            continue;
        // The first word, so that unit suffixes drop away.
        values.push_back(Tos::StrToDoubleUK(t.substr(0, t.find(' '))));
    }
    // Empty cells were skipped, so the number of records is that of the filled cells. When there
    // are none, the list ends here, which also avoids dividing by zero.
    const auto n = values.size();
    std::vector<std::string> lines{"records=" + std::to_string(n)};
    if (n == 0)
        return lines;
    double total = 0;
    for (const double v : values)
        total += v;
    const double mean = total / static_cast<double>(n);
    double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    const auto text = [](double v) { return Tos::DoubleToStringUK(5, v); };
    lines.push_back("total=" + text(total));
    lines.push_back("min value=" + text(*std::min_element(values.begin(), values.end())));
    lines.push_back("max value=" + text(*std::max_element(values.begin(), values.end())));
    lines.push_back("mean value=" + text(mean));
    // The squares are divided by n, not n - 1: for 2, 4 and 6 the mean is 4, the sum of squares 8
    // and the result the root of 8/3, about 1.633.
    lines.push_back("standard deviation=" + text(std::sqrt(squares / static_cast<double>(n))));
    return lines;
}

void TdataTable::storeLayout(const Tcolumn& column) {
    if (const auto& h = r_dataTable::hooks(); h.updateCol)
        h.updateCol(column);
}

void TdataTable::sortCommand(const Tvis& v, int32_t viscol, bool ascending) {
    // Type 1 is sorted as text, the others as numbers. A filter in force is kept, since the rows
    // sorted are the displayed ones.
    const bool numeric = v.column->fttype != 1;
    if (v.set > 0 && fLink && fLink->hasTable() && !fLink->fserial && fg) {
        // A keyed link: the rows go in the order of the linked values they show.
        std::vector<std::pair<std::string, int32_t>> keyed;
        for (int32_t r = 0; r < tb->rows; ++r) {
            bool valid = true;
            const std::string t = cellText(viscol, r, valid);
            keyed.emplace_back(valid ? t : std::string(), fdata->trueRow(r));
        }
        // For descending order the comparison is turned round, not the result, so equal values
        // keep their earlier order both ways. Text ignores ASCII case: b, A, a becomes A, a, b.
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            if (numeric) {
                const double x = Tos::StrToDoubleUK(a.first);
                const double y = Tos::StrToDoubleUK(b.first);
                return ascending ? x < y : y < x;
            }
            const std::string x = plat::asciiLower(a.first);
            const std::string y = plat::asciiLower(b.first);
            return ascending ? x < y : y < x;
        });
        // The selection holds raw rows in display order. If raw rows 0, 1 and 2 show 30, 10 and
        // 20, ascending order makes it 1, 2, 0.
        ffilter->selected.clear();
        for (const auto& k : keyed)
            ffilter->selected.push_back(k.second);
        // Set even if no row was left out, because the order now comes from the selection.
        ffilter->filtered = true;
    } else if (v.set > 0 && fLink && fLink->hasTable()) {
        ffilter->SortSelection(*fLink->data, v.code, ascending, numeric);
    } else {
        ffilter->SortSelection(v.code, ascending, numeric);
    }
    // After a sort just the sorted column carries the mark.
    for (auto& gc : tb->g->cols)
        gc->filtered = false;
    if (TgridCol* gc = tb->g->col(viscol))
        gc->filtered = true;
    tb->g->filtered = true;
    tb->g->redraw();
}

void TdataTable::filterCommand(const Tvis& v, int32_t viscol) {
    TQVgrid& g = *tb->g;
    // The dialog works on the filter itself, so the search below needs no further arguments. A
    // linked column is named by its raised id.
    TfilterDlg dlg(ffilter.get(), filterId(v));
    if (dlg.execute(g.pendingBox)) {
        g.filtered = true;
        if (TgridCol* gc = g.col(viscol))
            gc->filtered = true;
        (void)ffilter->search();
        tb->setRows(static_cast<int32_t>(ffilter->selected.size()));
        // The old position may lie beyond the rows that are left.
        g.scrollToTop();
    }
    g.redraw();
    g.leave();
}

void TdataTable::setAllCommand(const Tvis& v) {
    TQVgrid& g = *tb->g;
    TattEdit dlg(fg, ms, v.code, fdata->getcolumns());
    int32_t x = g.pendingBox.left - 1;
    const int32_t y = g.pendingBox.bottom - 1;
    // The dialog opens under the column's left edge, or is aligned with its right edge when it
    // would leave the screen. With a column from 900 to 980, a dialog 300 wide and a screen of
    // 1000, 899 + 300 is too far, so x becomes 680. Without an application the width is chosen so
    // that the dialog stays where it is.
    const int32_t screenW =
        plat::ui::hasApplication() ? plat::ui::application().screen().width() : x + dlg.width();
    if (x + dlg.width() > screenW)
        x = g.pendingBox.right - dlg.width();
    if (dlg.execute(x, y) != 1)
        return;
    const bool filtered = ffilter->filtered;
    const auto& sel = ffilter->selected;
    if (fg) {
        // With a filter only the selected objects change, and each gets its position in the
        // display as its ordinal. Without one the whole array is handed over at once.
        if (filtered) {
            for (std::size_t i = 0; i < sel.size(); ++i)
                if (Tgob* ob = objectAt(sel[i]))
                    dlg.apply(*ob, static_cast<int32_t>(i));
        } else {
            dlg.apply(*fg);
        }
        fg->setChanged(true);
    } else if (filtered) {
        // The first number is the position in the display, the second the raw record. Without a
        // filter, as below, both are the same.
        for (std::size_t i = 0; i < sel.size(); ++i)
            dlg.apply(*fdata, static_cast<int32_t>(i), sel[i]);
    } else {
        for (int32_t r = 0; r < fdata->records(); ++r)
            dlg.apply(*fdata, r, r);
    }
    g.redraw();
}

void TdataTable::columnDialogCommand(const Tvis& v, int32_t command) {
    TQVgrid& g = *tb->g;
    Tcolumns* source = fdata->getcolumns();
    const int32_t c = v.code;
    switch (command) {
    case 2:
    case 3: {
        // Command 2 inserts at the clicked column, command 3 adds at the end. A cancelled dialog
        // changes nothing.
        TnewCol dlg(nullptr, source);
        if (command == 2)
            dlg.title = word("data", "Insert new column");
        if (!dlg.execute(g.pendingBox))
            return;
        if (command == 2)
            (void)fdata->InsertColumn(c, dlg.fttype, dlg.decplaces, dlg.newname, dlg.default_);
        else
            (void)fdata->addColumn(dlg.fttype, dlg.decplaces, dlg.newname, dlg.default_);
        refreshColumns();
        return;
    }
    case 9: {
        TnameCol dlg(source);
        if (!dlg.execute(g.pendingBox))
            return;
        (void)fdata->RenameColumn(c, dlg.newname);
        refreshColumns();
        return;
    }
    case 15: {
        // For the three measures the object array holds the places in force, so the dialog starts
        // from those.
        int32_t places = v.column->decplaces;
        if (fg && c == Tdata::colHectares)
            places = fg->HaDecPlaces;
        else if (fg && c == Tdata::colLength)
            places = fg->linearDecPlaces;
        else if (fg && c == Tdata::colArea)
            places = fg->areaDecPlaces;
        TplacesCol dlg;
        if (!dlg.execute(g.pendingBox, places))
            return;
        // The new number goes to the column and also to the object array. RefreshColList copies
        // the array's number back into the column, so without the second step refreshColumns would
        // undo the change.
        v.column->decplaces = places;
        if (fg && c == Tdata::colHectares)
            fg->HaDecPlaces = places;
        else if (fg && c == Tdata::colLength)
            fg->linearDecPlaces = places;
        else if (fg && c == Tdata::colArea)
            fg->areaDecPlaces = places;
        refreshColumns();
        return;
    }
    default:
        return;
    }
}

void TdataTable::pickListDialog(const Tvis& v, int32_t viscol, bool fromValues) {
    TQVgrid& g = *tb->g;
    // The dialog works on the table the column belongs to, because the code is an index within
    // that table.
    Tdata* table = v.set > 0 && fLink && fLink->hasTable() ? fLink->data.get() : fdata.get();
    TpicklistDlg dlg(table, v.code);
    if (!fromValues)
        dlg.listName = v.column->pickListName;
    else if (v.set > 0) {
        // The values of a linked column are taken as the rows show them, in the order and number
        // of this table's rows.
        dlg.seedValues = displayedTexts(viscol);
        dlg.seeded = true;
    }
    if (dlg.execute(g.pendingBox)) {
        dlg.SaveIt();
        const std::string list = dlg.nameedit->getText();
        // The column takes the list only if the manager knows it after saving. The grid keeps its
        // own copy of the name and needs it too, as the columns are not rebuilt here.
        if (pickListMan && pickListMan->find(list) >= 0) {
            v.column->pickListName = list;
            if (TgridCol* gc = g.col(viscol))
                gc->pickListName = list;
            storeLayout(*v.column);
        }
    }
    g.redraw();
    g.leave();
}

void TdataTable::pickListCommand(const Tvis& v, int32_t viscol, int32_t command) {
    TQVgrid& g = *tb->g;
    TgridCol* gc = g.col(viscol);
    if (command == 50) {
        v.column->pickListName.clear();
        if (gc)
            gc->pickListName.clear();
    } else {
        // Commands from 5000 on carry the number of the list, counted from 0: 5003 chooses the
        // fourth. A number outside the manager's lists changes nothing.
        const int32_t n = command - 5000;
        if (!pickListMan || n < 0 || n >= pickListMan->getcount())
            return;
        v.column->pickListName = pickListMan->getname(n);
        if (gc)
            gc->pickListName = v.column->pickListName;
    }
    storeLayout(*v.column);
    g.redraw();
}

void TdataTable::doCommand(plat::TObject* /*sender*/) {
    setproc("doCommand");
    TQVgrid& g = *tb->g;
    const int32_t command = g.pendingCommand;
    // The handlers work with the column the menu was opened on. It is put back to -1 on every way
    // out.
    g.pendingcol = g.pendingCommandCol;
    const int32_t viscol = g.pendingcol;
    log("doCommand " + std::to_string(command) + " " + std::to_string(viscol));
    const Tvis* found = vis(viscol);
    // Row commands, 10 to 14, need no column; any other command without one ends here.
    const bool rowCommand = command >= 10 && command <= 14;
    if (!found && !rowCommand) {
        g.pendingcol = -1;
        return;
    }
    // A copy, because many commands rebuild visible, which would leave a pointer into it dangling.
    const Tvis v = found ? *found : Tvis{};
    const int32_t c = v.code;
    // A source that keeps no edits takes no change of its rows, columns or cells from a menu.
    const bool changesSource =
        rowCommand ||
        (v.set <= 0 && (command <= 5 || command == 9 || command == 15 || command == 23));
    if (tb->sourceReadOnly && changesSource) {
        g.pendingcol = -1;
        return;
    }
    // A reference, so the counts taken after a command already see the changed selection.
    auto& sel = ffilter->selected;
    const int32_t over = g.rowOver;
    // The row under the pointer is a position in the selection; outside it the click was not on a
    // record.
    const bool onRow = over >= 0 && over < static_cast<int32_t>(sel.size());
    try {
        switch (command) {
        case 1:
            (void)fdata->DeleteColumn(c);
            refreshColumns();
            break;
        case 2:
        case 3:
        case 9:
        case 15:
            columnDialogCommand(v, command);
            break;
        case 4:
        case 5: {
            // The partner is the next visible column, so with visible codes 0 and 2 moving column
            // 2 left swaps it with 0, past the hidden one. Only columns of the same set can change
            // places.
            const Tvis* other = vis(viscol + (command == 4 ? -1 : 1));
            if (other && other->set == v.set)
                (void)fdata->swapColumns(c, other->code);
            refreshColumns();
            break;
        }
        case 6:
            if (v.column && viscol < static_cast<int32_t>(g.widths.size())) {
                // The grid's widths are in scaled pixels, the stored one is not: if gp(1000) is
                // 1500, the scale is 1.5 and 120 pixels are stored as 80.
                const double scale = gp(1000) / 1000.0;
                v.column->width = plat::round32(g.widths[static_cast<std::size_t>(viscol)] / scale);
                v.column->customWidth = true;
                storeLayout(*v.column);
            }
            g.reenter();
            break;
        case 10:
            if (onRow) {
                const int32_t r = sel[static_cast<std::size_t>(over)];
                if (fdata->deleteRow(r)) {
                    // Later rows move up: the selection follows, so that each displayed row
                    // still shows (and edits) its own record.
                    ffilter->deleteRow(r);
                    g.rows = std::max(g.rows - 1, 0);
                    tb->rows = g.rows;
                    g.reenter();
                    g.redraw();
                }
            }
            break;
        case 11:
        case 12: {
            // Swaps the two records that are neighbours on the screen; their raw rows may lie far
            // apart.
            const int32_t other = over + (command == 11 ? -1 : 1);
            if (onRow && other >= 0 && other < static_cast<int32_t>(sel.size()))
                (void)fdata->swapRows(sel[static_cast<std::size_t>(over)],
                                      sel[static_cast<std::size_t>(other)]);
            g.redraw();
            break;
        }
        case 13:
        case 14: {
            int32_t r = -1;
            // Off the rows, command 13 adds a record at the end, while 14 has nothing to copy.
            if (!onRow) {
                if (command == 14)
                    break;
                r = fdata->addrow();
                // A database table answers -1: its new row is the last one.
                if (r < 0)
                    r = fdata->records() - 1;
            } else {
                r = sel[static_cast<std::size_t>(over)];
                const bool ok = command == 13 ? fdata->insertRow(r) : fdata->insertRowAsCopy(r);
                if (!ok)
                    break;
            }
            // The selection has to learn of the new row before its size is used as the row count.
            // r is still negative when the table has no records.
            if (r >= 0)
                ffilter->insertRow(r);
            tb->setRows(static_cast<int32_t>(sel.size()));
            break;
        }
        case 20:
            filterCommand(v, viscol);
            break;
        case 21:
            ffilter->clearFilterOnCol(filterId(v));
            tb->setRows(static_cast<int32_t>(sel.size()));
            // Conditions on other columns may remain, so the grid's mark follows the filter and is
            // not simply cleared.
            g.filtered = ffilter->filtered;
            if (TgridCol* gc = g.col(viscol))
                gc->filtered = false;
            g.redraw();
            break;
        case 23:
            if (v.set <= 0)
                setAllCommand(v);
            break;
        case 27: {
            const std::vector<std::string> unique = uniqueValues(displayedTexts(viscol));
            std::string text;
            // Lines are parted by a line break, with none after the last, so one value is copied
            // as bare text.
            for (const std::string& u : unique)
                text += (text.empty() ? "" : "\r\n") + u;
            if (plat::ui::hasApplication())
                plat::ui::clipboard().setAsText(text);
            r_edit::done();
            break;
        }
        case 28:
        case 29:
            sortCommand(v, viscol, command == 28);
            break;
        case 30: {
            const std::vector<std::string> lines = statistics(viscol);
            plat::TStringList list;
            std::string text;
            // The same lines go to the clipboard and into the pop-up.
            for (const std::string& l : lines) {
                list.add(l);
                text += (text.empty() ? "" : "\r\n") + l;
            }
            if (plat::ui::hasApplication())
                plat::ui::clipboard().setAsText(text);
            int32_t x = g.pendingBox.left - 1;
            // A pop-up 200 wide that would pass the screen's edge is aligned with the column's
            // right side.
            if (plat::ui::hasApplication() && x + 200 > plat::ui::application().screen().width())
                x = g.pendingBox.right - 200;
            TpopMessage2 pop;
            pop.showKeyValueList(x, g.pendingBox.bottom - 1, list);
            break;
        }
        case 50:
            pickListCommand(v, viscol, command);
            break;
        case 52:
        case 53:
            pickListDialog(v, viscol, command == 53);
            break;
        default:
            if (command >= 5000)
                pickListCommand(v, viscol, command);
            break;
        }
    } catch (const std::exception& e) {
        // A failed command is logged; the column is still reset and the listeners below are still
        // told.
        log("doCommand error: " + std::string(e.what()));
    }
    g.pendingcol = -1;
    if (onUpdateButtons)
        onUpdateButtons(this);
    // Setting or clearing a filter changes which rows are shown and not the data, so these two do
    // not raise the event.
    if (command != 20 && command != 21 && onDataChanged)
        onDataChanged(this);
}

void TdataTable::doClick(plat::TObject* sender) {
    TcolList& list = *tb->colList;
    // Called in two roles. With the root as sender the menu is being built and gets its items;
    // otherwise the sender is the item that was chosen.
    if (sender == list.root.get()) {
        TmenuItem3& root = *list.root;
        root.add(word("data", "Clear filters"), 22)->enabled = tb->g->filtered;
        if (ftype == 1)
            root.add(word("data", "Clear user-defined columns"), 42)->enabled =
                !tb->sourceReadOnly && fg && fg->hasColumns() && fg->columns().count() > 0;
        return;
    }
    const auto* item = dynamic_cast<TmenuItem3*>(sender);
    if (!item)
        return;
    // The ids are those given to the items above. The test for read-only is repeated here, so that
    // it holds even if the menu was built earlier.
    if (item->id == 22) {
        list.closeMenu();
        clearFilters();
    } else if (item->id == 42 && fg && !tb->sourceReadOnly) {
        list.closeMenu();
        fg->DeleteAllColumns();
        // The data is given the array again and settable rebuilds the column lists, as both may
        // still refer to the deleted columns.
        fdata->setg(fg);
        settable(ftable);
    }
}

void TdataTable::doMenuBut(plat::TObject* /*sender*/) {
    // The same table menu as the corner of the column list.
    TcolList& list = *tb->colList;
    // Acts as a pointer one pixel inside the corner's rectangle, so there is only one menu to
    // maintain.
    list.pointerAt(list.menuRect.left + 1, list.menuRect.top + 1, false);
}

// ---- layout

void TdataTable::resize() {
    TQVcontrol::resize();
    // Leaves a strip for the button, or pushes the table one pixel out at the top, as is done at
    // the left. Without the menu a window of 400 by 300 gives bounds of -1, -1, 401, 301.
    const int32_t top = withMenu ? gp(20) : -1;
    tb->setBounds(-1, top, width() + 1, std::max(height() - top, 1));
    menuBut->setVisible(withMenu);
    if (withMenu)
        menuBut->setBounds(2, 2, menuBut->width(), 16);
}

void TdataTable::paint() {
    TQVcontrol::paint();
}

} // namespace qv

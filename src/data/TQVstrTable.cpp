/*
 * Turns a column schema into grid columns, frames the grid with its row and column lists, and
 * passes menu choices on to the owner. setCols ties the schema's change events to
 * doChangeStructure, which clears the grid and runs addCol for each position, so an insert, delete
 * or swap rebuilds the columns in full. addCol reads the view's flags while it builds the header
 * menus, so flags must be set before setCols or be followed by another doChangeStructure. Row menu
 * choices reach onCommand at once, header choices by way of waiting() and sendCommand; both travel
 * in the grid's pending fields.
 */
#include "data/TQVstrTable.h"

#include "controls/TVscrollBar2.h"
#include "controls/TpopUpMenu3.h"
#include "controls/r_sidePanel_p.h"
#include "data/TQVgrid.h"
#include "data/TgridLists.h"
#include "data/TpickListMan.h"
#include "data/r_gridDraw_p.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qv {

using sidepanel::gp;
using namespace r_gridDraw;

namespace {

TColor fade(TColor from, double percent) {
    return r_colour::FadeColour(from, kWhite, percent);
}

// A header command as it was chosen: it reaches the owner 50 ms later with these values, whatever
// was chosen in between.
class TheaderCommand : public plat::TObject {
public:
    int32_t code = 0;
    // Position in the schema (the grid column's colIndex), not a position on the screen; -1 until
    // doMenu fills it in.
    int32_t column = -1;
    TRect box{};
};

// The header commands waiting for their time, per view. The deferred call is dropped when the
// view is freed first (it is the handler's object), and the view frees what waits.
std::vector<std::pair<const TQVstrTable*, std::unique_ptr<TheaderCommand>>>& waiting() {
    // One list serves all views, so each entry carries its view as a key: the destructor and
    // sendCommand pick out their own entries by that pointer.
    static std::vector<std::pair<const TQVstrTable*, std::unique_ptr<TheaderCommand>>> w;
    return w;
}

} // namespace

TQVstrTable::TQVstrTable(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    topmargin = gp(50);
    leftmargin = gp(50);
    withBackground = true;
    colour = fade(rgb(255, 255, 0), 95);
    g = new TQVgrid(this);
    rowList = new TrowList(this);
    rowList->g = g;
    colList = new TcolList(this);
    colList->g = g;
    colList->st = this;
    colList->leftMargin = leftmargin;
    // The index handed in counts grid columns; doDrawColumns finds the schema column through the
    // colIndex that addCol stored.
    colList->onDrawCell = [this](plat::gfx::Canvas& c, int32_t index, const TRect& box, int32_t) {
        doDrawColumns(c, index, box);
    };
    g->onMenu = {this, &TQVstrTable::doMenu};
    g->onNewRow = {this, &TQVstrTable::doNewRow};
    g->onEdited = {this, &TQVstrTable::doEdited};
    g->onRedraw = {this, &TQVstrTable::doGridRedraw};
}

TQVstrTable::~TQVstrTable() {
    auto& w = waiting();
    // Entries still waiting go with the view. Left behind, their key could match a later view
    // created at the same address.
    w.erase(std::remove_if(w.begin(), w.end(), [this](const auto& p) { return p.first == this; }),
            w.end());
    // The schema is not owned, only detached, but it is dereferenced here. Whoever frees it before
    // the view must call setCols(nullptr) first, while it still exists.
    if (columns) {
        columns->onInsert = {};
        columns->onDelete = {};
        columns->onSwap = {};
    }
}

void TQVstrTable::setCols(Tcolumns* value) {
    // The old schema must stop calling this view before it is replaced. Passing the same schema
    // again skips this step but still rebuilds the grid below, and null leaves a grid without
    // columns.
    if (columns && columns != value) {
        columns->onInsert = {};
        columns->onDelete = {};
        columns->onSwap = {};
    }
    columns = value;
    if (columns) {
        columns->onInsert = {this, &TQVstrTable::doChangeStructure};
        columns->onDelete = {this, &TQVstrTable::doChangeStructure};
        columns->onSwap = {this, &TQVstrTable::doChangeStructure};
    }
    doChangeStructure(this);
}

// A negative count is stored as 0 and returns before anything is redrawn: setRows(-1) only changes
// the counts. setRows(0) skips the grid's own reenter and redraw but still invalidates the view.
void TQVstrTable::setRows(int32_t value) {
    rows = std::max(value, 0);
    g->rows = rows;
    if (value < 0)
        return;
    if (rows > 0) {
        g->reenter();
        g->redraw();
    }
    invalidate();
}

void TQVstrTable::setWithEdit(bool value) {
    // addCol reads this flag when it decides on the header menus, so menus that are already built
    // stay as they are until the next doChangeStructure.
    withEditing = value;
    g->onMenu = {this, &TQVstrTable::doMenu};
}

// Routes the row list's menu into doMenu. New rows and row deletion both need this link, and
// turning either flag off leaves it in place, so the other one keeps working.
void TQVstrTable::connectRowList() {
    rowList->withEditing = true;
    rowList->onmenu = {this, &TQVstrTable::doMenu};
}

void TQVstrTable::setWithRowNew(bool value) {
    withRowNew = value;
    g->withNewRow = value;
    if (value)
        connectRowList();
    rowList->redraw();
}

void TQVstrTable::setWithRowDelete(bool value) {
    withRowDelete = value;
    g->withDeleteRow = value;
    if (value)
        connectRowList();
}

void TQVstrTable::setWithFilter(bool value) {
    withFilter = value;
    g->withFilter = value;
}

void TQVstrTable::refreshCell(int32_t viscol, int32_t visrow, const std::string& value) {
    g->drawValue(viscol, visrow, value);
}

void TQVstrTable::reenter() {
    g->reenter();
}

void TQVstrTable::doChangeStructure(plat::TObject* /*sender*/) {
    setproc("doChangeStructure");
    // The columns are cleared first because addCol only appends; without this each change would
    // add the whole schema again. The owner's events come last, when the grid already shows the
    // new structure: onDataChanged, then onColsChanged.
    g->clearColumns();
    if (columns)
        for (int32_t i = 0; i < columns->count(); ++i)
            addCol(i);
    g->reenter();
    g->redraw();
    if (onDataChanged)
        onDataChanged(this);
    if (onColsChanged)
        onColsChanged(this);
}

void TQVstrTable::addCol(int32_t index) {
    const Tcolumn* c = columns->getitem(index);
    if (!c)
        return;
    const int32_t type = static_cast<int32_t>(c->fttype);
    TColor back = kWhite;
    // Of these type codes, 1 is a string, 3 an integer, 5 a boolean, 6 a decimal and 9 a date, as
    // in the new-column dialog. Types without a case here keep the white background.
    switch (type) {
    case 3:
        back = fade(rgb(255, 0, 0), 96);
        break;
    case 5:
        back = fade(rgb(255, 220, 200), 95);
        break;
    case 6:
        back = fade(rgb(255, 0, 0), 94);
        break;
    case 9:
    case 10:
    case 11:
        back = fade(rgb(0, 255, 0), 95);
        break;
    case 15:
        back = fade(rgb(0, 255, 255), 90);
        break;
    default:
        break;
    }
    // A column may belong to a column list of its own, such as a linked table's; the set index and
    // file type are then taken from that list and not from the view's schema.
    const Tcolumns* own = c->columns ? c->columns : columns;
    // sourceReadOnly locks only sets with index 0 or below. With it on, a column of set 2 can
    // still be edited unless its own readOnly flag or type 15 forbids it.
    const bool readOnly = c->readOnly || type == 15 || (sourceReadOnly && own->setIndex <= 0);
    // A read-only column gets an empty click event, so a click cannot start the editor. Widths
    // below 40 are raised to 40.
    const int32_t i =
        g->addCol(std::max(gp(c->width), 40), back,
                  readOnly ? TNotifyEvent{} : TNotifyEvent{g, &TQVgrid::doStringClick});
    TgridCol& gc = *g->col(i);
    gc.columns = columns;
    gc.colIndex = index;
    gc.setIndex = own->setIndex;
    gc.ftType = type;
    gc.decplaces = c->decplaces;
    gc.multiline = c->multiline;
    gc.readonly = readOnly;
    gc.pickListName = c->pickListName;

    // The header menu.
    const bool editable = gc.clickable() && withEditing;
    // The number next to each caption is the command code that the owner finds in pendingCommand,
    // so changing one here means changing the owner too. Booleans (5) get no sorting, and only the
    // number types 3 and 6 get statistics.
    const auto filterEntries = [&] {
        gc.addMenu(word("data", "Filter"), 20);
        gc.addMenu(word("data", "Clear filter/sort"), 21);
        if (type != 5) {
            gc.addMenu(word("data", "Sort ascending"), 28);
            gc.addMenu(word("data", "Sort descending"), 29);
        }
        // The attribute-setting dialog works on the source's own columns.
        if (!readOnly && own->setIndex <= 0)
            gc.addMenu(word("data", "Set all values to"), 23);
        if (type != 5 && type != 15)
            gc.addMenu(word("data", "Copy unique values to clipboard"), 27);
        if (type == 3 || type == 6)
            gc.addMenu(word("data", "Statistics"), 30);
    };
    // Remembers whether the pick list entry was really added, so that columnEntries draws a
    // separator only when there is something above to separate.
    bool pickAdded = false;
    const auto pickEntry = [&] {
        if (pickListMan && type == 1 && !readOnly && !c->multiline) {
            gc.addMenu("-", 0);
            gc.addMenu(word("data", "Pick list"), 7);
            pickAdded = true;
        }
    };
    // Entries that change the structure. Columns of linked sets (index above 0), the listed file
    // types and read-only sources get none of them.
    const auto columnEntries = [&] {
        const uint32_t ft = own->fileType;
        if (own->setIndex > 0 || ft == 16 || ft == 24 || ft == 162 || ft == 163 || sourceReadOnly)
            return;
        if (pickAdded)
            gc.addMenu("-", 0);
        // The set a neighbouring column belongs to. A missing column gives 99, which cannot match
        // here: own->setIndex is 0 or less once the return above is passed.
        const auto setOf = [&](int32_t k) {
            const Tcolumn* o = columns->getitem(k);
            return o ? (o->columns ? o->columns->setIndex : columns->setIndex) : 99;
        };
        // A column moves only within its set. With sets -1, -1, 0, 0, the column at index 1 gets
        // "Move column left" but not "Move column right", because its right neighbour belongs to
        // set 0.
        if (index > 0 && setOf(index - 1) == own->setIndex)
            gc.addMenu(word("data", "Move column left"), 4);
        if (index < columns->count() - 1 && setOf(index + 1) == own->setIndex)
            gc.addMenu(word("data", "Move column right"), 5);
        if (!readOnly)
            gc.addMenu(word("data", "Delete column"), 1);
        gc.addMenu(word("data", "Insert new column"), 2);
        if (index == columns->count() - 1)
            gc.addMenu(word("data", "Add new column"), 3);
        if (!readOnly)
            gc.addMenu(word("data", "Rename column"), 9);
        // Decimal places can be changed for an editable decimal column, and also for three
        // property columns picked by their raw index, whatever their type and even when they are
        // read-only.
        const int32_t id = c->rawIndex;
        if ((type == 6 && !readOnly) || (own->setIndex < 0 && (id == -8 || id == -5 || id == -6)))
            gc.addMenu(word("data", "Change decimal places"), 15);
    };
    if (!editable) {
        if (withFilter)
            filterEntries();
        if (withPickLists)
            pickEntry();
        if (withColumnEdit)
            columnEntries();
    } else if (withColumnEdit) {
        if (withFilter)
            filterEntries();
        if (withPickLists)
            pickEntry();
        columnEntries();
        const bool lastProperty =
            own->setIndex == -1 && (index == columns->count() - 1 ||
                                    (columns->getitem(index + 1)->columns &&
                                     columns->getitem(index + 1)->columns->setIndex != -1));
        if (lastProperty && !sourceReadOnly) {
            if (withPickLists)
                gc.addMenu("-", 0);
            gc.addMenu(word("data", "Add new column"), 3);
        }
    }
}

void TQVstrTable::doDrawColumns(plat::gfx::Canvas& c, int32_t index, const TRect& box) {
    const TgridCol* gc = g->col(index);
    if (!gc || !columns)
        return;
    const Tcolumn* col = columns->getitem(gc->colIndex);
    if (!col)
        return;
    // One pixel short at the right and bottom, so that long titles do not run over the cell's
    // edge.
    const TRect clip{box.left, box.top, box.right - 1, box.bottom - 1};
    // Grey marks a column that takes no clicks, blue a clickable one outside set 0, black a
    // clickable one of set 0. The grey test comes first and so wins over blue.
    TColor fore = 0;
    if (!gc->clickable())
        fore = rgb(128, 128, 128);
    else if (gc->setIndex != 0)
        fore = rgb(0, 0, 255);
    face(c, sidepanel::uiFont(), sidepanel::uiSize(), fore);
    const std::string title = col->getdisplay();
    int32_t y = box.top + 4;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = title.find('|', start);
        c.textRect(clip, box.left + 4, y, title.substr(start, bar - start));
        y += 12;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    int32_t x = box.left + 4;
    if (col->isLink) {
        c.font().setColor(static_cast<int32_t>(rgb(0, 0, 255)));
        const std::string link = word("data", "link column");
        c.textRect(clip, x, y, link);
        // The link note and the type word share a line, so x moves past the note before the type
        // is drawn.
        x += c.textWidth(link) + 4;
    }
    std::string typeWord;
    switch (gc->ftType) {
    case 1:
        typeWord = gc->multiline ? "multi-line string" : "string";
        break;
    case 6:
        typeWord = "decimal";
        break;
    case 69:
        typeWord = "file";
        break;
    default:
        typeWord = Tos::dataTypeStr(gc->ftType);
        break;
    }
    c.font().setColor(static_cast<int32_t>(rgb(192, 192, 192)));
    c.textRect(clip, x, y, word("data", typeWord));
}

void TQVstrTable::doMenu(plat::TObject* sender) {
    setproc("domenu");
    if (auto* menu = dynamic_cast<TpopUpMenu3*>(sender)) {
        g->pendingCommand = menu->result;
        // The row under the pointer in the row list wins; when there is none (a negative value),
        // the menu is taken to belong to the grid's pending row.
        g->rowOver = rowList->frowover >= 0 ? rowList->frowover : g->pendingrow;
        if (onCommand)
            onCommand(g);
        return;
    }
    auto* gc = dynamic_cast<TgridCol*>(sender);
    if (!gc)
        return;
    auto cmd = std::make_unique<TheaderCommand>();
    cmd->code = gc->menuCode;
    cmd->column = gc->colIndex;
    cmd->box = g->pendingBox;
    // The raw pointer is taken before the move empties cmd. It serves as the event's sender, and
    // sendCommand recognises the entry by it.
    TheaderCommand* raw = cmd.get();
    waiting().emplace_back(this, std::move(cmd));
    if (os && TDelayedEvent::available())
        (void)os->delay(50, {this, &TQVstrTable::sendCommand}, raw);
    else
        sendCommand(raw);
}

// Delivers one waiting header command. Both the view and the pointer must match an entry, so a
// sender that is no longer in the list is ignored and a command is delivered at most once.
void TQVstrTable::sendCommand(plat::TObject* sender) {
    auto& w = waiting();
    const auto it = std::find_if(w.begin(), w.end(), [&](const auto& p) {
        return p.first == this && p.second.get() == sender;
    });
    if (it == w.end())
        return;
    // The command leaves the list before the owner is called. The owner may choose again, rebuild
    // the columns or free this view, all of which can change the list; after onCommand returns
    // nothing here touches the view.
    const std::unique_ptr<TheaderCommand> cmd = std::move(it->second);
    w.erase(it);
    g->pendingGridCol = g->col(cmd->column);
    g->pendingcol = cmd->column;
    g->pendingCommandCol = cmd->column;
    g->pendingCommand = cmd->code;
    g->pendingBox = cmd->box;
    if (onCommand)
        onCommand(g);
}

void TQVstrTable::doNewRow(plat::TObject* /*sender*/) {
    // onNewRow takes precedence. While it runs, rows still holds the old count, and the count
    // grows by one afterwards. Without it the owner gets command 13 with rowOver -1, and must
    // raise the count itself through setRows.
    if (onNewRow) {
        onNewRow(g);
        setRows(rows + 1);
    } else if (onCommand) {
        g->pendingCommand = 13;
        g->rowOver = -1;
        onCommand(g);
    }
    if (onDataChanged)
        onDataChanged(this);
}

void TQVstrTable::doEdited(plat::TObject* /*sender*/) {
    if (onDataChanged)
        onDataChanged(this);
}

void TQVstrTable::doGridRedraw(plat::TObject* /*sender*/) {
    rowList->redraw();
    colList->redraw();
}

void TQVstrTable::resize() {
    TQVcontrol::resize();
    // Both lists stop short of the grid's scroll bars. With a 400 by 300 view, margins of 50 and a
    // slider width of 12, the grid is 349 by 249, the row list 236 high and the column list 387
    // wide. The limits at 0 keep a very small view from asking for negative sizes.
    const int32_t sw = g->vBar().sliderwidth;
    g->setBounds(leftmargin, topmargin, std::max(width() - leftmargin - 1, 0),
                 std::max(height() - topmargin - 1, 0));
    rowList->setBounds(1, topmargin, leftmargin, std::max(height() - topmargin - sw - 2, 0));
    colList->setBounds(0, 1, std::max(width() - sw - 1, 0), topmargin);
    colList->leftMargin = leftmargin;
}

void TQVstrTable::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // A clear brush makes the rectangle an outline only; a filled one would cover the background
    // that TQVcontrol::paint has just drawn.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setColor(static_cast<int32_t>(rgb(128, 128, 128)));
    c.rectangle(0, 0, width(), height());
}

} // namespace qv

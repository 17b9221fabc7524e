/*
 * Edits a layer's link to an outside table: file, table, serial order or key, and the two fields
 * that are matched. setLayer makes sure the layer has a link and rebuilds the controls from it,
 * and the other methods rely on that link being there. Clicks reach doClick, which changes the
 * link at once, marks the project changed and either rebuilds the page through setLayer or only
 * repaints it. A file can come from the picker or the recent list, and both end in openName. paint
 * joins the selected rows of both lists, so a selection change or a scroll has to invalidate the
 * page.
 */
#include "project/TdataLinkPage.h"

#include "controls/TPopList2.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "project/Tlayer.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_layerPages.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {

constexpr TColor kDialogColour = 0xF0F0F0;
constexpr const char* kDatabases = "databases";

int32_t gp(double v) {
    return r_layers::pagePixels(v);
}
// The index of a name in the list, by ASCII letters in any case; -1 when absent.
int32_t indexOf(const TlistBox& list, const std::string& name) {
    // The first match wins when names differ only in case.
    for (int32_t i = 0; i < list.items().count(); ++i)
        if (plat::sameTextAscii(list.items()[i], name))
            return i;
    return -1;
}

} // namespace

TdataLinkPage::TdataLinkPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = kDialogColour;
    openBut = new Tbutton(this);
    openBut->setParent(this);
    openBut->setCaption(word("data", "Choose database"));
    openBut->hasrightarrow = true;
    openBut->onClick = {this, &TdataLinkPage::doClick};
    tableBox = new TcomboBox(this);
    tableBox->setParent(this);
    tableBox->onClick = {this, &TdataLinkPage::doClick};
    intList = new TlistBox(this);
    intList->setParent(this);
    intList->onClick = {this, &TdataLinkPage::doClick};
    intList->onScroll = {this, &TdataLinkPage::doScroll};
    extList = new TlistBox(this);
    extList->setParent(this);
    extList->onClick = {this, &TdataLinkPage::doClick};
    extList->onScroll = {this, &TdataLinkPage::doScroll};
    serialBox = r_layers::pageBox(*this, word("data", "data in serial order"),
                                  {this, &TdataLinkPage::doClick});
    serialBox->setchecked(true);
    onResize = {this, &TdataLinkPage::doResize};
}

// Needs a layer with a link, and leaves marking the project changed to the caller.
void TdataLinkPage::external(const std::string& column) {
    // Naming the key column keeps the link's choice of serial order; only the check box
    // switches it.
    TdataLinkLite& link = *flayer->dataLink;
    const bool serial = link.fserial;
    link.setExternal(column);
    if (serial != link.fserial)
        link.setSerial(serial);
}

// Does more than fill the list: when the link's field is not among the columns, or `firstColumn`
// is set, it writes the first column into the link. With columns "name" and "id", a field "ID"
// selects row 1, while "code" falls back to "name".
void TdataLinkPage::fillExternal(bool firstColumn) {
    extList->items().clear();
    TdataLinkLite& link = *flayer->dataLink;
    const Tcolumns* cols = link.data ? link.data->getcolumns() : nullptr;
    // Without columns the list stays empty and the link keeps its external field.
    if (!cols || cols->getcount() == 0)
        return;
    for (int32_t i = 0; i < cols->getcount(); ++i)
        extList->add(cols->getName(i), i);
    const int32_t at = firstColumn ? -1 : indexOf(*extList, link.fexternalField);
    if (at < 0) {
        external(cols->getName(0));
        extList->setItemIndex(0);
    } else {
        extList->setItemIndex(at);
    }
}

// Rebuilds everything from the link, so other methods call it again with the same layer after a
// change that affects which controls are enabled. A null layer is only stored; the controls keep
// their contents.
void TdataLinkPage::setLayer(Tlayer* layer) {
    flayer = layer;
    if (!layer)
        return;
    // openName, clearDatabase and chooseFile dereference the link unchecked, so one is created
    // here even when no file is linked yet.
    if (!layer->dataLink)
        layer->dataLink = std::make_unique<TdataLinkLite>();
    TdataLinkLite& link = *layer->dataLink;
    const bool open = link.data != nullptr;
    const plat::TStringList* tables = open ? link.data->ftables() : nullptr;
    const bool listsTables = tables && tables->count() > 0;
    serialBox->setEnabled(open);
    serialBox->setchecked(link.fserial);
    tableBox->items().clear();
    // In serial order rows are matched by position, so the table and both field lists are locked;
    // with a key they also need an open table.
    tableBox->setEnabled(!link.fserial && listsTables);
    if (listsTables) {
        for (int32_t i = 0; i < tables->count(); ++i)
            tableBox->add((*tables)[i], i);
        tableBox->setItemIndex(tables->indexOf(link.data->ftable));
    }
    intList->setEnabled(!link.fserial && open);
    extList->setEnabled(!link.fserial && open);
    if (open)
        fillExternal(false);
    else
        extList->items().clear();
    intList->items().clear();
    Tcolumns* cols = layer->getcols();
    if (layer->styleChoice)
        layer->styleChoice->columns = cols;
    // These three come first, in this order: the row numbers 0, 1 and 2 and the offset 3 used for
    // the columns below depend on it.
    intList->add(word("styles", "default caption"), kCaptionRow);
    intList->add(word("styles", "id"), kIdRow);
    intList->add(word("styles", "style number"), kStyleNumberRow);
    if (cols)
        for (int32_t i = 0; i < cols->getcount(); ++i)
            intList->add(cols->getName(i), i);
    // An unset field is shown as the id without being written to the link.
    const std::string field = link.finternalField.empty() ? "col_id" : link.finternalField;
    int32_t row = -1;
    // The built-in names must match exactly, while column names match in any ASCII case. The
    // second column, index 1, is row 3 + 1 = 4.
    if (field == "col_caption")
        row = 0;
    else if (field == "col_id")
        row = 1;
    else if (field == "col_stylenum")
        row = 2;
    else if (cols)
        for (int32_t i = 0; i < cols->getcount(); ++i)
            if (plat::sameTextAscii(cols->getName(i), field))
                row = 3 + i;
    // The link names a column the layer does not have, so it is switched to the object id and list
    // and link agree again.
    if (row < 0) {
        link.setInternal("col_id");
        row = 1;
    }
    intList->setItemIndex(row);
    invalidate();
}

// Links the file, then picks the table and external field. The project is marked changed even if
// the file does not open.
void TdataLinkPage::openName(const std::string& entry) {
    if (!flayer || entry.empty())
        return;
    std::string wanted;
    // "a.xlsx[Sheet1]" has 14 characters with the bracket at 6, so the name is the 14 - 6 - 2 = 6
    // characters from 7 on: "Sheet1". An entry that does not end in "]" names no table.
    if (const size_t at = entry.find('['); at != std::string::npos && entry.back() == ']')
        wanted = entry.substr(at + 1, entry.size() - at - 2);
    // The whole entry is kept, table name included, so picking it from the recent list asks for
    // the same table again.
    r_File::obtainRecent().add(kDatabases, entry);
    TdataLinkLite& link = *flayer->dataLink;
    link.setfname(entry);
    r_base::setChanged();
    // No data means that the file did not open; setLayer then shows the page in its closed state.
    if (!link.data) {
        extList->items().clear();
        setLayer(flayer);
        return;
    }
    tableBox->items().clear();
    const plat::TStringList* tables = link.data->ftables();
    if (tables && tables->count() > 0) {
        for (int32_t i = 0; i < tables->count(); ++i)
            tableBox->add((*tables)[i], i);
        int32_t at = wanted.empty() ? -1 : tables->indexOf(wanted);
        // No table was named, or the file has none of that name, so its first table is taken. A
        // named table that exists was already passed to the link inside the entry.
        if (at < 0) {
            at = 0;
            link.data->setTable((*tables)[0]);
        }
        tableBox->setItemIndex(at);
        tableBox->setEnabled(!link.fserial);
    } else {
        tableBox->setEnabled(false);
    }
    // Keeps the external field if the new table has a column of that name, so exchanging a file
    // for a similar one does not lose the key.
    fillExternal(false);
    serialBox->setEnabled(true);
    intList->setEnabled(!link.fserial);
    extList->setEnabled(!link.fserial);
    invalidate();
}

void TdataLinkPage::clearDatabase() {
    if (!flayer)
        return;
    flayer->dataLink->setfname("");
    r_base::setChanged();
    extList->items().clear();
    // Rebuilding disables the serial box, table box and lists, which need open data.
    setLayer(flayer);
}

void TdataLinkPage::browse() {
    Tpick picker;
    picker.setext("dbf");
    TpickTypes types;
    for (int32_t t : {Tdata::typeDbase, Tdata::typeCsv, Tdata::typeWorkbook})
        types.set(static_cast<size_t>(t));
    if (!picker.Open(openBut, kDatabases, types))
        return;
    std::string chosen = picker.getFname();
    // Builds the "file[table]" form that openName takes apart again.
    if (!picker.ftable.empty())
        chosen += "[" + picker.ftable + "]";
    openName(chosen);
}

// With no recent databases and nothing to clear, a menu would hold a single entry, so the picker
// opens directly.
void TdataLinkPage::chooseFile() {
    TdataLinkLite& link = *flayer->dataLink;
    const std::vector<std::string> entries = r_File::obtainRecent().getGroup(kDatabases);
    if (entries.empty() && !link.data) {
        browse();
        return;
    }
    TPopList2 menu(*openBut);
    menu.totheright = true;
    menu.lb->add(word("data", "Browse for database"), 1);
    if (link.data)
        menu.lb->add(word("data", "clear database"), 2);
    if (!entries.empty()) {
        menu.lb->add("-", 0);
        // Ids 1 and 2 are the fixed commands and 0 is the separator, which no branch below
        // handles. Recent entries count from 3, so id 4 stands for entries[1].
        int32_t id = 3;
        for (const std::string& entry : entries)
            menu.lb->add(entry, id++);
    }
    if (!menu.execute(*openBut))
        return;
    const int32_t id = menu.lb->getItemId();
    if (id == 1)
        browse();
    else if (id == 2)
        clearDatabase();
    else if (id >= 3 && static_cast<size_t>(id - 3) < entries.size())
        openName(entries[static_cast<size_t>(id - 3)]);
}

void TdataLinkPage::doClick(plat::TObject* sender) {
    if (!flayer || !flayer->dataLink)
        return;
    TdataLinkLite& link = *flayer->dataLink;
    if (sender == openBut) {
        chooseFile();
        return;
    }
    if (sender == serialBox) {
        link.setSerial(serialBox->checked());
        r_base::setChanged();
        // The mode decides which controls are enabled, so the page is rebuilt.
        setLayer(flayer);
        return;
    }
    if (sender == intList) {
        const int32_t row = intList->itemIndex();
        if (row < 0)
            return;
        const int32_t id = intList->getID(row);
        // Decided by row id, not by the text shown: a column that happens to be called like one of
        // the translated captions is still stored as a column. Column ids are indexes from 0 up
        // and cannot meet the negative ids.
        link.setInternal(id == kCaptionRow       ? "col_caption"
                         : id == kIdRow          ? "col_id"
                         : id == kStyleNumberRow ? "col_stylenum"
                                                 : intList->items()[row]);
        r_base::setChanged();
        invalidate();
        return;
    }
    if (sender == extList) {
        const int32_t row = extList->itemIndex();
        if (row < 0)
            return;
        external(extList->items()[row]);
        r_base::setChanged();
        invalidate();
        return;
    }
    if (sender == tableBox) {
        const int32_t row = tableBox->itemIndex();
        if (row < 0 || !link.data)
            return;
        link.data->setTable(tableBox->items()[row]);
        // Choosing another table always makes its first column the key, even if the former field
        // exists there too, unlike openName, which keeps it.
        fillExternal(true);
        r_base::setChanged();
        invalidate();
    }
}

void TdataLinkPage::doScroll(plat::TObject*) {
    // The joining line ends at the selected rows, which move when a list scrolls.
    invalidate();
}

void TdataLinkPage::doResize(plat::TObject*) {
    const int32_t w = width();
    const int32_t half = w / 2;
    openBut->setBounds(gp(4), gp(4), gp(150), gp(22));
    const int32_t row = gp(4) + gp(34);
    serialBox->setBounds(gp(4), row, std::max(half - gp(8), 1), gp(20));
    tableBox->setBounds(half, row, std::max(half - gp(8), 1), gp(22));
    const int32_t listTop = row + gp(44);
    const int32_t lw = std::max(half - gp(12), 1);
    const int32_t lh = std::max(height() - gp(4) - listTop, 1);
    intList->setBounds(gp(4), listTop, lw, lh);
    // The lists leave a gap of 16 for the joining line. Unscaled at width 400, each is 200 - 12 =
    // 188 wide, the left one starts at 4 and the right one at 4 + 188 + 16 = 208.
    extList->setBounds(gp(4) + lw + gp(16), listTop, lw, lh);
}

void TdataLinkPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    r_layers::captionFont(c);
    c.font().setColor(plat::gfx::RGB(0, 0, 0));
    const int32_t th = c.textHeight("Ag");
    c.textOut(tableBox->left(), tableBox->top() - th - gp(2), word("data", "tables"));
    c.textOut(intList->left(), intList->top() - th - gp(2), word("data", "internal link field"));
    c.textOut(extList->left(), extList->top() - th - gp(2), word("data", "external link field"));
    const TdataLinkLite* link = flayer ? flayer->dataLink.get() : nullptr;
    if (link && !link->fname.empty()) {
        const int32_t x = openBut->left() + openBut->width() + gp(8);
        std::string shown = link->fname;
        const int32_t room = width() - x - gp(4);
        // Shortens from the front so that the file name at the end stays readable. Each pass makes
        // the text one character shorter: "C:/data/roads.dbf" becomes "...ata/roads.dbf", then
        // "...ta/roads.dbf". The loop stops at four characters even if that is still too wide.
        while (shown.size() > 4 && c.textWidth(shown) > room)
            shown = "..." + shown.substr(4);
        c.font().setColor(plat::gfx::RGB(0, 0, 255));
        c.textOut(x, openBut->top() + (openBut->height() - th) / 2, shown);
    }
    const int32_t ir = intList->itemIndex();
    const int32_t er = extList->itemIndex();
    if (ir < 0 || er < 0)
        return;
    const TRect a = intList->itemRect(ir);
    const TRect b = extList->itemRect(er);
    // Row rectangles are relative to their list, so the list's top is added only when drawing.
    const int32_t y1 = (a.top + a.bottom) / 2;
    const int32_t y2 = (b.top + b.bottom) / 2;
    // A selected row scrolled out of its list has no visible end for the line, so none is drawn.
    if (y1 < 0 || y1 > intList->height() || y2 < 0 || y2 > extList->height())
        return;
    const int32_t x1 = intList->left() + intList->width();
    const int32_t x2 = extList->left();
    const int32_t mid = (x1 + x2) / 2;
    c.pen().setWidth(2);
    // Grey when the lists are locked: the fields are still shown, but serial order or a missing
    // table keeps them from being changed.
    c.pen().setColor(intList->enabled() ? plat::gfx::RGB(0, 0, 128)
                                        : plat::gfx::RGB(128, 128, 128));
    c.moveTo(x1, intList->top() + y1);
    c.lineTo(mid, intList->top() + y1);
    c.lineTo(mid, extList->top() + y2);
    c.lineTo(x2, extList->top() + y2);
    // Puts the width back for whatever is drawn with this pen next.
    c.pen().setWidth(1);
}

} // namespace qv

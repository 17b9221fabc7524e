/*
 * Shows the properties of one drawing object, or of many at once, as rows of label and value, and
 * writes edits back to all of them. setGob collects the objects, builds a TdataField for each
 * visible column and fills it through valueOf; a click on a value comes back through onEdit to
 * doClick, which opens the shared editor or calls writeValue. A row's code tells where its value
 * lives: negative for pseudo-columns, from 0 for the drawing's attributes and from kLinked for the
 * linked table. Objects may leave their collection while shown, so edits go through targets, which
 * checks them again.
 */
#include "data/TdataEntry.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVscrollBar.h"
#include "controls/Tedit.h"
#include "controls/Tmemo.h"
#include "controls/TpickDate.h"
#include "controls/TquickMenu.h"
#include "controls/r_edit.h"
#include "data/TQVgrid.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "data/TdataTable.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_date.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

using plat::ui::TComponent;

namespace {

// Column i of the linked table has the code 1000 + i, so its column 3 is 1003 and valueOf
// subtracts 1000 to get back to it. Attribute codes have to stay below this.
constexpr int32_t kLinked = 1000;
constexpr int32_t kStyleName = -16;
// These three are compared with Tcolumn::fttype and decide whether a row toggles, gets a date box
// or is edited as text.
constexpr uint32_t kYesNo = 5;
constexpr uint32_t kDate = 9;
constexpr uint32_t kDateTime = 11;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

std::string fontName() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

int32_t fontSize() {
    return os ? os->fontsize() : 8;
}

TColor fade(TColor colour, TColor to, double percent) {
    return r_colour::FadeColour(colour, to, percent);
}

constexpr TColor kWhite = plat::gfx::RGB(255, 255, 255);
constexpr TColor kRed = plat::gfx::RGB(255, 0, 0);

// The pseudo-fields whose values are worked out, never typed.
bool readOnlyPseudo(int32_t code) {
    // addRow gives rows with these codes no onEdit handler, and labelColour greys their labels.
    return code == gobcol::objectType || code == gobcol::area || code == gobcol::hectares ||
           code == gobcol::length || code == kStyleName;
}

// The pseudo-columns in the order the column layout store keeps them, with its hidden marks.
struct Tpseudo {
    int32_t code;
    bool hidden;
};
// A layout list from the hook is used as it stands, even when it is empty. The fixed order below,
// with nothing hidden, applies only when there is no hook or it returns null.
std::vector<Tpseudo> pseudoColumns() {
    std::vector<Tpseudo> out;
    if (const auto& h = r_dataTable::hooks(); h.defaultColumns) {
        if (const Tcolumns* cols = h.defaultColumns()) {
            for (const Tcolumn* c : cols->a)
                out.push_back({c->rawIndex, c->hidden});
            return out;
        }
    }
    for (int32_t code : {gobcol::objectType, gobcol::area, gobcol::hectares, gobcol::length,
                         gobcol::caption, gobcol::id, gobcol::styleNumber, kStyleName})
        out.push_back({code, false});
    return out;
}

} // namespace

// The hit's tag holds the address of its collection as an integer, so that collection must still
// exist. A zero tag or an index outside the collection gives null, and setGob skips such a hit.
Tgob* TdataEntry::hitObject(const Thitrec& h) {
    if (h.tag == 0)
        return nullptr;
    auto* g = reinterpret_cast<TgobArray*>(h.tag);
    return h.index >= 0 && h.index < g->count() ? g->getItem(h.index) : nullptr;
}

namespace {

// The member pointer picks which of the collection's decimal settings applies, so one function
// serves areas, hectares and lengths. An object without a collection gets 2 decimals.
std::string decimals(const Tgob& gob, int32_t TgobArray::*places, double value) {
    const int32_t n = gob.g ? gob.g->*places : 2;
    return os ? os->DoubleToStr(n, value) : Tos::DoubleToStrUK(n, value);
}

} // namespace

// ---- options

namespace r_dataOptions {

namespace {
// The field options as a list for the store; nullptr when the layer has none.
struct TlistCopy {
    // The hooks work on a TStringList while the layer keeps a vector, so the options are copied in
    // here and, after a change, copied back by writeBack.
    explicit TlistCopy(std::vector<std::string>* options) : source(options) {
        if (source)
            for (const std::string& o : *source)
                list.add(o);
    }
    plat::TStringList* get() { return source ? &list : nullptr; }
    // Replaces the layer's options with the list as the hook left it; without this call the hook's
    // changes would end with the temporary copy.
    void writeBack() {
        if (!source)
            return;
        source->clear();
        for (int32_t i = 0; i < list.count(); ++i)
            source->push_back(list[i]);
    }
    // Not owned. Null means the layer has no options, and get then passes null on to the hook.
    std::vector<std::string>* source;
    plat::TStringList list;
};
} // namespace

// The default counts only for the live group, where an answer other than "yes" means off. For
// other groups the colVisible hook decides; without it everything is shown except the two keys
// named below.
bool get(const std::string& group, std::vector<std::string>* fieldOptions, const std::string& key,
         bool def) {
    const auto& h = r_dataTable::hooks();
    if (group == liveGroup)
        return h.liveOption ? h.liveOption(key, def ? "yes" : "no") == "yes" : def;
    if (!h.colVisible)
        return key != "QV:datafirst" && key != "QV:stylename";
    TlistCopy list(fieldOptions);
    return h.colVisible(list.get(), group, key);
}

// The option list is updated and copied back first, then the live option, and the layout is saved
// last. A failed save is reported and returns false, but the changes already made stay in effect.
bool set(const std::string& group, std::vector<std::string>* fieldOptions, const std::string& key,
         bool on, int32_t width, uint32_t type) {
    const auto& h = r_dataTable::hooks();
    if (h.updateOption) {
        TlistCopy list(fieldOptions);
        h.updateOption(list.get(), group, on, width, type, key);
        list.writeBack();
    }
    if (group == liveGroup && h.setLiveOption)
        h.setLiveOption(key, on ? "yes" : "no");
    if (h.saveLayout && !h.saveLayout()) {
        r_base::yo(word("data", "The display options could not be saved") + ": " + key);
        return false;
    }
    return true;
}

} // namespace r_dataOptions

// ---- TdataField

TdataField::TdataField(TComponent* aowner) : TQVcontrol(aowner) {
    // A row counts as valid until a lookup in the linked table finds no record; valueOf then
    // clears the flag.
    valid = true;
    onMouseMove = {this, &TdataField::doMouseMove};
    onMouseUp = {this, &TdataField::doMouseUp};
    onMouseEnter = {this, &TdataField::doMouseEnter};
    onMouseLeave = {this, &TdataField::doMouseLeave};
    onResize = {this, &TdataField::doResize};
}

// The quick list and date box are created with a null owner, so the row has to delete them itself.
// While it is open the list may even be a child of the top window.
TdataField::~TdataField() {
    onResize = {};
    onMouseLeave = {};
    dropQuickList();
    delete dateBox;
    dateBox = nullptr;
}

// The member is cleared and the events are detached before the delete, so a mouse event raised
// during destruction cannot reach a list that is half gone.
void TdataField::dropQuickList() {
    if (!ql)
        return;
    Tquicklist* q = ql;
    ql = nullptr;
    q->onSelect = {};
    q->onMouseLeave2 = {};
    delete q;
}

bool TdataField::isYesNo() const {
    return fcolumn && fcolumn->fttype == kYesNo;
}

bool TdataField::isDate() const {
    return fcolumn && (fcolumn->fttype == kDate || fcolumn->fttype == kDateTime);
}

// Differing values matter only while several objects are shown; once the panel has a single
// object, the mark is ignored.
bool TdataField::showsVarious() const {
    return various && (!dataEntry || !dataEntry->fgob);
}

// A pseudo-column has no Tcolumn, so its row stays a plain text row with neither date box nor pick
// list.
void TdataField::setcol(Tcolumn* column) {
    fcolumn = column;
    if (!column)
        return;
    if (isDate()) {
        dateBox = new TdateBox(nullptr);
        dateBox->setParent(this);
        dateBox->asDate = true;
        dateBox->wantTime = false;
        dateBox->onChange = {this, &TdataField::doclick};
    }
    if (column->pickList && column->pickList->count() > 0)
        setPickList(*column->pickList);
}

// A previous list is dropped first, so this may be called again. The new one stays hidden inside
// the row until the mouse enters.
void TdataField::setPickList(plat::TStringList& list) {
    dropQuickList();
    ql = new Tquicklist(nullptr, this, &list);
    ql->setVisible(false);
    ql->setParent(this);
    ql->onSelect = {this, &TdataField::doclick};
    ql->onMouseLeave2 = {this, &TdataField::doMouseLeave};
    haspickList = true;
}

// Changes only what the row shows; the object is written by writeValue or writeChoice. An empty
// date sets the box to 0, and doResize is called because the new text may need a hint or no longer
// need one.
void TdataField::setval(const std::string& value) {
    fvalue = value;
    if (dateBox && isDate()) {
        dateBox->dt = value.empty() || !dateman ? 0 : dateman->SQLtimeDT(value);
        dateBox->invalidate();
    }
    doResize(this);
    invalidate();
}

// The box is the value area to the right of the divide, and mouse handling and editor placement
// rely on it. In a box 200 pixels wide the text has 192 pixels, or 181 when 15 are kept for the
// pick list arrow; a longer value is offered as a hint.
void TdataField::doResize(plat::TObject*) {
    const int32_t divide = xdivide ? *xdivide : 0;
    box = {divide, 0, width(), height()};
    const int32_t room = box.width() - 4 - (haspickList ? 15 : 4);
    const bool cut = fontman && fontman->TextWidth(fontName(), fontSize(), fvalue) > room;
    setHint(cut ? fvalue : std::string());
    setShowHint(cut);
    if (dateBox)
        dateBox->setBounds(box.left + 1, box.top + 1, std::max(box.width() - 2, 1),
                           std::max(box.height() - 2, 1));
}

void TdataField::doMouseMove(plat::TObject*, plat::ui::TShiftState, int32_t x, int32_t y) {
    sethand(box.contains({x, y}));
}

void TdataField::doMouseUp(plat::TObject*, plat::ui::TMouseButton, plat::ui::TShiftState, int32_t x,
                           int32_t y) {
    if (box.contains({x, y})) {
        // The request comes first because its handler can add the missing record and make the row
        // valid, in which case the same click goes on to open the editor.
        if (!valid || showsVarious())
            onRequestNewRow.raise(this);
        if (valid)
            onEdit.raise(this);
        return;
    }
    // A click on the label closes the open editor. The single line editor can simply be hidden, as
    // its text was written at each change; the memo goes through doClick so that its text is
    // written first.
    if (edit)
        edit->setVisible(false);
    else if (memo && memo->visible() && dataEntry)
        dataEntry->doClick(memo);
}

void TdataField::doMouseEnter(plat::TObject*) {
    if (ql) {
        // The list moves to the outermost window, since as a child of the row it would be clipped
        // to the row's height. The row's top right corner is converted through screen coordinates
        // to place it there.
        plat::ui::TWinControl* top = parent();
        while (top && top->parent())
            top = top->parent();
        if (top) {
            const TPoint corner = top->screenToClient(clientToScreen({width(), 0}));
            ql->setParent(top);
            ql->setBounds(corner.x, corner.y, std::max(ql->naturalwidth, 1),
                          std::max(ql->naturalHeight, 1));
            ql->setVisible(true);
            ql->bringToFront();
        }
    }
    isOver = true;
    invalidate();
}

// Also handles the mouse leaving the list itself. The list stays open while the cursor is over it,
// so the user can move from the row onto the list; otherwise it is hidden and returned to the row.
void TdataField::doMouseLeave(plat::TObject*) {
    if (ql && ql->visible()) {
        const TPoint p = ql->screenToClient(plat::ui::application().cursorPos());
        if (!ql->clientRect().contains(p)) {
            ql->setVisible(false);
            ql->setParent(this);
        }
    }
    isOver = false;
    invalidate();
}

// A picked text goes to writeChoice with the edit event, a date without it. The text is copied
// before the list is hidden and handed back to the row.
void TdataField::doclick(plat::TObject* sender) {
    if (!dataEntry)
        return;
    if (ql && sender == ql) {
        const std::string text = ql->result;
        if (edit)
            edit->settext(text);
        ql->setVisible(false);
        ql->setParent(this);
        dataEntry->writeChoice(*this, text, true);
    } else if (dateBox && sender == dateBox) {
        dateBox->setVisible(false);
        const std::string text = dateman ? dateman->SQLdatestampDT(dateBox->dt) : std::string();
        dataEntry->writeChoice(*this, text, false);
    }
}

// Later tests override earlier ones: the linked table's colour replaces the base, and the style
// link's replaces both. The tints for hovering and for the link column are then mixed into
// whatever was chosen.
TColor TdataField::labelBackground() const {
    TColor back = columnCode < 0 ? plat::gfx::RGB(200, 220, 200) : plat::gfx::RGB(240, 245, 250);
    if (columnCode >= kLinked)
        back = valid ? plat::gfx::RGB(235, 240, 255) : plat::gfx::RGB(244, 240, 235);
    if (isStyleLink)
        back = fade(kRed, kWhite, 80);
    if (isOver && valid)
        back = fade(back, kRed, 3);
    if (isLink)
        back = fade(back, kWhite, 40);
    return back;
}

// Here the first match wins, so a mixed value keeps its own colour even in a read-only column. A
// row without a linked record takes the label's colour and so looks like one continuous strip.
TColor TdataField::valueBackground() const {
    TColor back;
    if (showsVarious())
        back = varColour;
    else if (fcolumn && fcolumn->readOnly)
        back = plat::gfx::RGB(245, 245, 245);
    else if (!valid)
        return labelBackground();
    else if (isLink)
        back = plat::gfx::RGB(255, 255, 220);
    else if (isStyleLink)
        back = fade(kRed, kWhite, 95);
    else
        back = kWhite;
    if (isOver && valid)
        back = fade(back, kRed, 3);
    return back;
}

TColor TdataField::labelColour() const {
    if (columnCode >= kLinked)
        return valid ? plat::gfx::RGB(0, 0, 255) : plat::gfx::RGB(128, 128, 128);
    if (readOnlyPseudo(columnCode))
        return plat::gfx::RGB(128, 128, 128);
    return plat::gfx::RGB(0, 0, 0);
}

void TdataField::paint() {
    plat::gfx::Canvas& c = canvas();
    const int32_t divide = xdivide ? *xdivide : 0;
    const bool multi = columnCode == gobcol::caption && dataEntry && dataEntry->multiLineCaption;
    c.font().setName(fontName());
    c.font().setSize(fontSize());
    c.font().setStyle({});
    c.pen().setStyle(plat::gfx::TPenStyle::psClear);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(labelBackground());
    c.fillRect({0, 0, divide, height()});
    c.brush().setColor(valueBackground());
    c.fillRect({divide, 0, width(), height()});
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    // Texts are drawn over the fills, never with a box of their own.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const int32_t textH = c.textHeight("Ag");
    // The label ends 4 pixels left of the divide; a wider one is cut at the row's left edge.
    const int32_t labelY = multi ? (height() / 3 - textH) / 2 : (height() - textH) / 2;
    c.font().setColor(labelColour());
    c.textRect({0, 0, std::max(divide - 4, 0), height()}, divide - 4 - c.textWidth(key), labelY,
               key);
    // The 15 pixels on the right are left free for the pick list arrow, so a long value cannot run
    // under it.
    const TRect clip{divide, 0, width() - (haspickList ? 15 : 4), height()};
    c.font().setColor(valid ? plat::gfx::RGB(0, 0, 0) : plat::gfx::RGB(192, 192, 192));
    if (showsVarious()) {
        const std::string text = word("data", "Various");
        c.textRect(clip, divide + 4, (height() - textH) / 2, text);
    } else if (isYesNo()) {
        c.font().setName("Wingdings");
        c.font().setSize(14);
        // Any value other than "yes" draws the cross, an empty one included. The normal font is
        // restored afterwards.
        const std::string mark = fvalue == "yes" ? "\xC3\xBC" : "\xC3\xBB"; // 252 tick, 251 cross
        c.textRect(clip, divide + 4, (height() - c.textHeight(mark)) / 2, mark);
        c.font().setName(fontName());
        c.font().setSize(fontSize());
    } else if (multi && fontman) {
        // The clip is set on the device context itself, so it has to be saved and restored around
        // the wrapped text, or the bottom line and the arrow would be clipped too.
        c.handle()->saveDC();
        c.handle()->intersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
        fontman->WordWrap(c, divide + 2, 5, width() - divide - 6, fvalue);
        c.handle()->restoreDC(-1);
    } else {
        c.textRect(clip, divide + 4, (height() - textH) / 2, fvalue);
    }
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(plat::gfx::RGB(240, 240, 240));
    c.moveTo(0, height() - 1);
    c.lineTo(width(), height() - 1);
    if (haspickList) {
        c.font().setName("Arial");
        c.font().setSize(7);
        c.font().setColor(plat::gfx::RGB(0, 0, 0));
        const std::string arrow = "\xE2\x96\xBA";
        c.textOut(width() - 13, (height() - c.textHeight(arrow)) / 2, arrow);
    }
}

// ---- TdataEntry

TdataEntry::TdataEntry(TComponent* aowner) : TQVcontrol(aowner) {
    noDataStr = word("data", "no data");
    fieldid = gobcol::none;
    itemheight = gp(18);
    edit = new Tedit(this);
    edit->setParent(this);
    edit->setVisible(false);
    // Each change of the text is written straight to the objects, which is why doReturn only has
    // to hide the editor. The memo, in contrast, writes once when it closes.
    edit->onChange = {this, &TdataEntry::doClick};
    edit->onReturn = {this, &TdataEntry::doReturn};
    memo = new TmultiLine(this);
    memo->setParent(this);
    memo->setVisible(false);
    memo->onCloseEdit = {this, &TdataEntry::doClick};
    scroll = new TQVscrollBar(this);
    scroll->setParent(this);
    scroll->setVisible(false);
    scroll->onScroll = {this, &TdataEntry::doScroll};
    scroll->onTrack = {this, &TdataEntry::doScroll};
    setGroup(r_dataOptions::liveGroup);
    onMouseWheel2 = {this, &TdataEntry::doWheel};
    onResize = {this, &TdataEntry::doResize};
}

// The rows are deleted here, while the vector that notification edits still exists, and not left
// to the base class, which runs after the members are gone.
TdataEntry::~TdataEntry() {
    onResize = {};
    clearFields();
}

void TdataEntry::notification(TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    // A row can also be freed from outside, so all the pointers that may refer to it are cleared
    // here. Comparing addresses is enough; the component is not used as a row.
    fields.erase(std::remove(fields.begin(), fields.end(), component), fields.end());
    if (changedField == component)
        changedField = nullptr;
    if (df == component)
        df = nullptr;
}

void TdataEntry::clearFields() {
    std::vector<TdataField*> old;
    // The rows are moved to a local vector first: deleting one can call notification, which erases
    // from fields and would upset a loop over that same vector.
    old.swap(fields);
    changedField = nullptr;
    df = nullptr;
    lastg = nullptr;
    for (TdataField* f : old)
        delete f;
}

// Reads the switches once for each new group. They come from fieldOptions as it is at this moment,
// so the host has to set that first, and which rows exist changes at the next setGob.
void TdataEntry::setGroup(const std::string& group) {
    if (group == fgroup)
        return;
    fgroup = group;
    auto read = [&](const char* option, bool def) {
        return r_dataOptions::get(fgroup, fieldOptions, option, def);
    };
    withType = read("QV:obtype", true);
    withId = read("QV:id", true);
    withStyle = read("QV:style", true);
    withStylename = read("QV:stylename", false);
    withCaption = read("QV:caption", true);
    multiLineCaption = read("QV:multicaption", true);
    withArea = read("QV:area", true);
    withHectares = read("QV:hectares", true);
    withLength = read("QV:length", true);
}

// Returns null for a hidden column, so callers have to test the result before using the row.
TdataField* TdataEntry::addRow(Tcolumn* column, const std::string& label, int32_t code) {
    if (column && column->hidden)
        return nullptr;
    auto* f = new TdataField(this);
    f->setParent(this);
    f->dataEntry = this;
    f->index = static_cast<int32_t>(fields.size());
    f->key = label;
    f->columnCode = code;
    // The host names its style link column through fieldid before loading; that row then triggers
    // style requests in prepareStyleLink.
    f->isStyleLink = code == fieldid;
    // Rows share the panel's own divide by pointer, so one assignment in doResize moves the split
    // in all of them.
    f->xdivide = &xdivide;
    f->setcol(column);
    const bool readOnly = code < kLinked && (column ? column->readOnly : readOnlyPseudo(code));
    // Without this handler a click on the value changes nothing, which is what makes a row
    // read-only.
    if (!readOnly)
        f->onEdit = {this, &TdataEntry::doClick};
    if (code == gobcol::caption && multiLineCaption)
        f->memo = memo;
    else
        f->edit = edit;
    f->onMouseWheel2 = {this, &TdataEntry::doWheel};
    fields.push_back(f);
    return f;
}

// Appends to fields without clearing, so setGob empties them beforehand. The pseudo-columns come
// first, then the drawing's attributes, then the linked table, and finally the label width and
// total height are measured for doResize.
void TdataEntry::buildRows(TgobArray* g) {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(fontName());
    c.font().setSize(fontSize());
    bool areaDone = false;
    for (const Tpseudo& p : pseudoColumns()) {
        if (p.hidden)
            continue;
        switch (p.code) {
        case gobcol::objectType:
            if (withType)
                addRow(nullptr, word("general", "object type"), p.code);
            break;
        case gobcol::area:
        case gobcol::hectares:
            // Area and hectares share one row, at the place of whichever comes first in the
            // layout. With both options on it shows hectares, with area alone square metres, and
            // with hectares alone there is no row.
            if (areaDone)
                break;
            areaDone = true;
            if (withArea && withHectares)
                addRow(nullptr, word("general", "hectares"), gobcol::hectares);
            else if (withArea)
                addRow(nullptr, word("general", "area") + " (m2)", gobcol::area);
            break;
        case gobcol::length:
            if (withLength)
                addRow(nullptr, word("general", "length") + " (m)", p.code);
            break;
        case gobcol::caption:
            if (withCaption)
                addRow(nullptr, word("general", "caption"), p.code);
            break;
        case gobcol::id:
            if (withId)
                addRow(nullptr, "id", p.code);
            break;
        case gobcol::styleNumber:
            if (withStyle)
                addRow(nullptr, word("general", "style number"), p.code);
            break;
        case kStyleName:
            if (withStylename)
                addRow(nullptr, word("general", "style name"), p.code);
            break;
        default:
            break;
        }
    }
    if (g && g->hasColumns()) {
        const Tcolumns& cols = g->columns();
        // The upper limit keeps attribute codes inside their own range, apart from the linked
        // codes.
        for (int32_t i = 0; i < cols.count() && i <= gobcol::lastAttribute; ++i)
            if (Tcolumn* col = cols.getitem(i))
                addRow(col, col->name, i);
    }
    if (dataLink && dataLink->hasTable()) {
        if (Tcolumns* cols = dataLink->data->getcolumns()) {
            for (int32_t i = 0; i < cols->count(); ++i) {
                Tcolumn* col = cols->getitem(i);
                if (!col)
                    continue;
                if (TdataField* f = addRow(col, col->name, kLinked + i)) {
                    f->onRequestNewRow = {this, &TdataEntry::doRequestNewRow};
                    // Both ends of the link are marked: here the key column of the linked table,
                    // and in the loop below the drawing's column that is matched with it.
                    f->isLink = col->name == dataLink->fexternalField;
                }
            }
        }
        for (TdataField* f : fields)
            if (f->columnCode == dataLink->internalCol)
                f->isLink = true;
    }
    int32_t widest = 0;
    int32_t total = 0;
    for (TdataField* f : fields) {
        widest = std::max(widest, c.textWidth(f->key));
        const bool multi = f->columnCode == gobcol::caption && multiLineCaption;
        total += multi ? 3 * itemheight : itemheight;
    }
    // The divide follows the widest label but takes at most a third of the panel: a 90 pixel label
    // wants 98, yet a panel 240 wide allows 80.
    labelWidth = 8 + widest;
    xdivide = std::min(labelWidth, width() / 3);
    fnHeight = total;
    lastg = g;
}

// The host is asked only when the object type differs from the last one asked about, so a run of
// points raises one event. changedField is set before the event and tells the handler which row it
// concerns.
void TdataEntry::prepareStyleLink(TdataField& row, Tgob& gob) {
    if (!row.isStyleLink || gob.obType() == lastObType)
        return;
    changedField = &row;
    lastObType = gob.obType();
    onWantStyleName.raise(&gob);
}

// Reading is not free of side effects: the style name raises an event, and a linked column updates
// the row's valid flag.
std::string TdataEntry::valueOf(TdataField& row, Tgob& gob) {
    const int32_t code = row.columnCode;
    switch (code) {
    case kStyleName:
        // The host answers by filling lastStyleName. It is emptied first so that no answer gives
        // an empty cell instead of an old name, and the null changedField tells this request apart
        // from the one in prepareStyleLink.
        gob.lastStyleName.clear();
        changedField = nullptr;
        onWantStyleName.raise(&gob);
        return gob.lastStyleName;
    case gobcol::caption:
        return gob.fcaption;
    case gobcol::hectares:
        // The area is in square metres, so 25000 becomes 2.5 hectares.
        return decimals(gob, &TgobArray::HaDecPlaces, gob.getarea() / 10000.0);
    case gobcol::length:
        return decimals(gob, &TgobArray::linearDecPlaces, gob.getlength());
    case gobcol::area:
        return decimals(gob, &TgobArray::areaDecPlaces, gob.getarea());
    case gobcol::id:
        return gob.fid;
    case gobcol::objectType:
        return r_Dra::ObTypeStr(gob.obType());
    case gobcol::styleNumber:
        return std::to_string(gob.styleNumber);
    default:
        break;
    }
    if (code >= 0 && code < kLinked)
        return gob.getcol(code);
    if (!dataLink)
        return {};
    std::string value = dataLink->getValue(gob, code - kLinked);
    // The found flag describes the lookup just made, so it has to be read before another getValue
    // call.
    row.valid = dataLink->found;
    return row.valid ? value : noDataStr;
}

void TdataEntry::loadOne(Tgob& gob) {
    buildRows(gob.g);
    for (TdataField* f : fields) {
        prepareStyleLink(*f, gob);
        f->setval(valueOf(*f, gob));
    }
    lastObType = gob.obType();
}

void TdataEntry::loadMany() {
    std::vector<Tgob*> objects;
    for (const Tloaded& l : loaded)
        objects.push_back(l.gob);
    TgobArray* g = fg ? fg : (objects.empty() ? nullptr : objects.front()->g);
    // A collection without its own schema (a selection) borrows that of its objects.
    if (g && !g->hasColumns() && !objects.empty())
        g = objects.front()->g;
    buildRows(g);
    for (TdataField* f : fields) {
        const int32_t code = f->columnCode;
        // Only values a user would compare are judged; computed measures stay empty.
        if (code == gobcol::objectType || code == gobcol::area || code == gobcol::length)
            continue;
        bool firstValue = true;
        std::string value;
        for (Tgob* gob : objects) {
            prepareStyleLink(*f, *gob);
            // valueOf overwrites the flag for each object. Putting it back leaves the row with the
            // result of the first object, which is also the one whose value is kept.
            const bool wasValid = f->valid;
            const std::string v = valueOf(*f, *gob);
            if (firstValue) {
                value = v;
                firstValue = false;
            } else {
                f->valid = wasValid;
                if (v != value)
                    f->various = true;
            }
        }
        // The first object's value is stored even when others differ; paint shows the word for
        // mixed values instead, and doClick then starts the editor empty.
        f->setval(value);
    }
}

// The editors are hidden before the rows are deleted, as they belong to a row that is about to go.
// With a null object the collection fg is used, or else the hit list. An empty collection still
// shows its rows without values, while an empty hit list shows none.
void TdataEntry::setGob(Tgob* gob) {
    edit->setVisible(false);
    memo->setVisible(false);
    fgob = gob;
    loaded.clear();
    clearFields();
    if (gob) {
        load(gob);
        loadOne(*gob);
    } else {
        if (fg) {
            for (int32_t i = 0; i < fg->count(); ++i)
                if (Tgob* o = fg->getItem(i))
                    load(o);
        } else if (fhits) {
            for (int32_t i = 0; i < fhits->count(); ++i)
                if (Tgob* o = hitObject(fhits->getitem(i)))
                    load(o);
        }
        if (!loaded.empty() || fg)
            loadMany();
    }
    first = true;
    doResize(this);
    // The second pass runs once the host has placed the panel; a reload within the wait moves
    // the pass on rather than adding one, and freeing the panel cancels it.
    if (deferred)
        deferred->restart();
    else if (os && TDelayedEvent::available())
        deferred = os->delay(100, {this, &TdataEntry::doDeferred});
    invalidate();
}

void TdataEntry::doDeferred(plat::TObject* sender) {
    // Cleared first, since this event has fired: the next setGob must create a new one and not
    // restart it.
    deferred = nullptr;
    doResize(sender);
}

int32_t TdataEntry::getNheight() const {
    // An empty panel still asks for 30 pixels, enough for the notice that paint draws.
    return fields.empty() ? 30 : fnHeight;
}

// Height comes before width in the parameters. Setting bounds of an unchanged size would cause no
// resize, so the layout is then run directly.
void TdataEntry::setSize(int32_t aleft, int32_t atop, int32_t aheight, int32_t awidth) {
    if (aheight == height() && awidth == width())
        doResize(this);
    else
        setBounds(aleft, atop, awidth, aheight);
}

void TdataEntry::doResize(plat::TObject* sender) {
    if (height() < itemheight || fields.empty())
        return;
    // True only for the delayed pass, which moves the list to its start; a scroll or an ordinary
    // resize keeps the position the user has chosen.
    first = dynamic_cast<TDelayedEvent*>(sender) != nullptr;
    int32_t y = 0;
    int32_t rowWidth = width();
    if (height() < getNheight()) {
        const int32_t barWidth = 16;
        scroll->setBounds(width() - barWidth, 0, barWidth, height());
        const int32_t page = height() / itemheight;
        const auto rows = static_cast<int32_t>(fields.size());
        scroll->setRange(0, rows, page);
        if (first && rows > 0 && page > 0)
            scroll->setPosition(rows - page);
        // The bar runs backwards. With 20 rows and a page of 8, position 12 gives y = 0 and shows
        // the first row, while position 0 gives -12 row heights and shows the last ones.
        y = -(scroll->max() - scroll->pageSize() - scroll->position()) * itemheight;
        scroll->setVisible(true);
        rowWidth = width() - barWidth - 3;
    } else {
        scroll->setVisible(false);
    }
    xdivide = std::min(labelWidth, width() / 3);
    for (TdataField* f : fields) {
        const bool multi = f->columnCode == gobcol::caption && multiLineCaption;
        const int32_t h = multi ? 3 * itemheight : itemheight;
        f->setBounds(0, y, std::max(rowWidth, 1), h);
        // Called even if the bounds did not change, because the value box also depends on the
        // divide set above.
        f->doResize(f);
        y += h;
    }
}

void TdataEntry::doReturn(plat::TObject*) {
    edit->setVisible(false);
}

void TdataEntry::doScroll(plat::TObject*) {
    doResize(scroll);
}

void TdataEntry::doWheel(plat::TObject*) {
    if (!scroll->visible() || !os)
        return;
    scroll->setPosition(scroll->position() + (os->wheelPositive ? -1 : 1));
    doResize(scroll);
}

// Notes the owner and its departure count at loading time, so that stillHolds can later tell
// whether the object has left since then. An object without a collection is shown but not edited,
// as targets leaves it out.
void TdataEntry::load(Tgob* gob) {
    loaded.push_back({gob, gob->g, gob->g ? gob->g->departures() : 0});
}

bool TdataEntry::stillHeld(Tgob* gob) {
    for (Tloaded& l : loaded)
        if (l.gob == gob)
            return l.owner && l.owner->stillHolds(gob, l.since);
    return false;
}

// Worked out again for each edit, because objects can be removed while the panel is open. The
// pointer is handed to its owner for checking before anything is read through it.
std::vector<Tgob*> TdataEntry::targets() {
    std::vector<Tgob*> out;
    for (Tloaded& l : loaded)
        if (l.owner && l.owner->stillHolds(l.gob, l.since))
            out.push_back(l.gob);
    return out;
}

// Supplies the value an editor starts with: the single object if it is still held, otherwise the
// first remaining one of the selection.
Tgob* TdataEntry::sourceObject() {
    const std::vector<Tgob*> objects = targets();
    if (fgob)
        return stillHeld(fgob) ? fgob : nullptr;
    return objects.empty() ? nullptr : objects.front();
}

TdataField* TdataEntry::fieldOf(int32_t code) const {
    for (TdataField* f : fields)
        if (f->columnCode == code)
            return f;
    return nullptr;
}

void TdataEntry::doClick(plat::TObject* sender) {
    if (sender == edit) {
        // The visibility test separates typing from loading: further down the text is set while
        // the editor is still hidden, so filling it does not write to the objects.
        if (df && edit->visible())
            writeValue(*df, edit->gettext());
        return;
    }
    if (sender == memo) {
        if (df && memo->visible()) {
            // Hidden before the write, so an event that leads back here finds the memo closed and
            // does not write the text twice.
            memo->setVisible(false);
            writeValue(*df, memo->barText());
        }
        return;
    }
    auto* row = dynamic_cast<TdataField*>(sender);
    if (!row)
        return;
    edit->setVisible(false);
    memo->setVisible(false);
    df = row;
    // The box is in the row's coordinates, while the editors are children of the panel, so the
    // row's position is added.
    const TRect r{row->left() + row->box.left, row->top() + row->box.top,
                  row->left() + row->box.right, row->top() + row->box.bottom};
    Tgob* gob = sourceObject();
    if (!gob)
        return;
    const std::string current = row->showsVarious() ? std::string() : valueOf(*row, *gob);
    const int32_t code = row->columnCode;
    // Pseudo-columns are edited as text; attribute and linked columns take this path only if they
    // are neither yes/no nor pick list columns.
    if (code < 0 || (!row->isYesNo() && !row->haspickList)) {
        if (code == gobcol::caption && multiLineCaption) {
            memo->setBounds(r.left, r.top, r.width(), std::max(r.height(), 3 * itemheight));
            memo->setBarText(current);
            memo->setVisible(true);
            memo->bringToFront();
            if (memo->memo && memo->memo->canFocus())
                memo->memo->setFocus();
        } else {
            edit->setBounds(r.left, r.top, r.width(), r.height());
            edit->bringToFront();
            edit->settext(current);
            edit->setVisible(true);
            edit->setBounds(r.left, r.top, r.width(), r.height());
            if (edit->canFocus())
                edit->setFocus();
        }
    } else if (row->isYesNo()) {
        // A click toggles without an editor: "no" becomes "yes", and anything else, an empty value
        // included, becomes "no".
        writeValue(*row, current == "no" ? "yes" : "no");
    } else {
        // Reached after writeChoice has stored a picked text. Writing it again marks the
        // collections as changed and raises the change event, which writeChoice does not do
        // itself.
        writeValue(*row, current);
    }
}

// Writes one value to all objects still held, then updates the row. A caption raises its event for
// each object, the general change event comes once at the end.
void TdataEntry::writeValue(TdataField& row, const std::string& value) {
    const int32_t code = row.columnCode;
    int32_t number = 0;
    // A style number that is no integer is refused: the objects keep their style.
    if (code == gobcol::styleNumber && !Tos::StrToInt(value, number))
        return;
    setproc("a1");
    const std::vector<Tgob*> objects = targets();
    if (objects.empty())
        return;
    setproc("a2");
    for (Tgob* gob : objects) {
        if (code == gobcol::caption) {
            gob->fcaption = value;
            onCaptionChanged.raise(gob);
        } else if (code == gobcol::id) {
            gob->fid = value;
        } else if (code == gobcol::styleNumber) {
            gob->styleNumber = number;
        } else if (code < kLinked) {
            gob->setcol(code, value);
        } else if (dataLink) {
            setproc("a3");
            (void)dataLink->setValue(*gob, code - kLinked, value);
        }
        setproc("a4");
        if (gob->g)
            gob->g->setChanged(true);
    }
    setproc("a5");
    // The mark is cleared because all the objects now hold the same value. changedField is set
    // before the events below so that their handlers can tell which row was edited.
    row.various = false;
    row.setval(value);
    changedField = &row;
    setproc("a6");
    // The drawing's own values and those of the linked table are reported through different
    // events, so the host can treat the two stores separately.
    if (code < kLinked)
        onChanged.raise(this);
    else
        onExtChanged.raise(this);
    setproc("a7");
}

// Stores a value picked from a list or date box, without opening an editor. With raiseEdit the
// row's onEdit event follows, which leads through doClick to writeValue.
void TdataEntry::writeChoice(TdataField& row, const std::string& text, bool raiseEdit) {
    const int32_t code = row.columnCode;
    for (Tgob* gob : targets()) {
        if (code >= kLinked) {
            if (dataLink)
                (void)dataLink->setValue(*gob, code - kLinked, text);
        } else {
            gob->setcol(code, text);
        }
    }
    if (!fgob)
        row.various = false;
    row.setval(text);
    if (raiseEdit)
        row.onEdit.raise(&row);
}

// Adds a record to the linked table for each object, using its value in the link column as the
// key. A negative result means no row was added, and the object is skipped.
void TdataEntry::doRequestNewRow(plat::TObject*) {
    if (!dataLink || !dataLink->allownewRow())
        return;
    for (Tgob* gob : targets()) {
        if (dataLink->newRow(gob->getcol(dataLink->internalCol)) < 0)
            continue;
        for (TdataField* f : fields) {
            if (f->valid || f->columnCode < kLinked)
                continue;
            // Rows that showed the no data text become editable, which the click in doMouseUp
            // checks for right after this request.
            f->valid = true;
            f->setval(dataLink->getValue(*gob, f->columnCode - kLinked));
        }
    }
}

// The rows are child controls and lie over this background, so the notice at the top is seen when
// there are none.
void TdataEntry::paint() {
    plat::gfx::Canvas& c = canvas();
    TosDraw::NullFill(c, clientRect(), kWhite, plat::gfx::RGB(247, 247, 255));
    c.font().setName(fontName());
    c.font().setSize(fontSize());
    c.font().setColor(plat::gfx::RGB(0, 0, 0));
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.textOut(4, 4, word("data", "No records"));
}

} // namespace qv

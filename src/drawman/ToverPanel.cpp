/*
 * Shows the values of one object as a table of name and value rows, drawn into an off-screen
 * bitmap that paint copies out. doHover stores the object together with its collection and that
 * collection's departure count, then calls redraw. redraw first asks current() whether the object
 * may still be read, lets fillRows collect the rows, and lays them out and paints them in a single
 * pass. The rows keep their ids, positions and emphasis afterwards, so they describe the picture
 * until the next redraw.
 */
#include "drawman/ToverPanel.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TlistBox.h"
#include "data/TdataLinkLite.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qv {

using plat::gfx::Canvas;
using plat::gfx::TBrushStyle;

namespace {

// Colour bytes run blue, green, red from the high end, so 0xFF0000 is blue and 0x0000FF is red.
constexpr TColor blue = 0xFF0000;
constexpr TColor red = 0x0000FF;
constexpr TColor navy = 0x800000;
constexpr TColor grey = 0x808080;
constexpr TColor silver = 12632256;
constexpr TColor lightGrey = 14474460;
constexpr TColor black = 0;

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(std::lround(pixels));
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void setFont(Canvas& c, int32_t size, bool bold, TColor colour) {
    c.font().setName(os ? os->ffontname : std::string("Open Sans"));
    c.font().setSize(size);
    c.font().setStyle(bold ? plat::gfx::TFontStyles(plat::gfx::fsBold) : plat::gfx::TFontStyles());
    c.font().setColor(colour);
}

// The text cut at its end until it fits the width (whole UTF-8 characters only).
std::string fitted(const Canvas& c, const std::string& text, int32_t width) {
    std::string s = text;
    // The empty test ends the loop when not even one character fits, so a width of 0 gives an
    // empty string.
    while (!s.empty() && c.textWidth(s) > width) {
        s.pop_back();
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
            s.pop_back();
        if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0)
            s.pop_back();
    }
    return s;
}

// Ignores an empty or inverted rectangle, which redraw passes when the rows reach the bottom of
// the bitmap. The brush is left solid but in the hatch colour, so callers set their own colour
// before filling.
void hatch(Canvas& c, const TRect& r, TColor back) {
    if (r.bottom <= r.top || r.right <= r.left)
        return;
    c.brush().setStyle(TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect(r);
    c.brush().setStyle(TBrushStyle::bsDiagCross);
    c.brush().setColor(r_colour::FadeColour(back, black, 3));
    c.fillRect(r);
    c.brush().setStyle(TBrushStyle::bsSolid);
}

void hline(Canvas& c, int32_t x1, int32_t x2, int32_t y, TColor colour) {
    c.pen().setColor(colour);
    c.moveTo(x1, y);
    c.lineTo(x2, y);
}

} // namespace

ToverPanel::ToverPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()) {
    setBounds(0, 0, 200, 300);
    onResize = {this, &ToverPanel::doResize};
}

ToverPanel::~ToverPanel() {
    // Unhooked first, so a resize raised while the base class is torn down cannot call into a
    // panel that is already gone.
    onResize = {};
}

// Both tests are needed: a new object may sit at the old address and be found by IndexOf, but the
// departure count has moved by then. The price is that the departure of an unrelated object drops
// the shown one too, until the next hover. g is dereferenced here, so the collection has to
// outlive the panel's use of it.
bool ToverPanel::stillHeld() const {
    return g && g->departures() == heldDepartures && g->IndexOf(fgob) >= 0;
}

Tgob* ToverPanel::current() {
    if (fgob && !stillHeld()) {
        log("the object shown has left its collection");
        fgob = nullptr;
        // Cleared along with fgob, or an owner comparing addresses could take a new object at the
        // same address for one already shown.
        priorGob = nullptr;
        fstyleName.clear();
    }
    return fgob;
}

// Redraws on a drop and otherwise does nothing, so frequent calls cost no painting. The test comes
// before current(), because current() clears fgob and the drop could no longer be told from an
// empty panel.
bool ToverPanel::recheck() {
    if (!fgob || stillHeld())
        return false;
    current();
    redraw();
    return true;
}

// A null sender or one that is not a Tgob empties the panel. The style name is cleared before the
// lookup, so a style that is not found shows as blank instead of keeping the previous object's
// name. An object without a collection fails stillHeld, and redraw drops it at once.
void ToverPanel::doHover(plat::TObject* sender) {
    fstyleName.clear();
    auto* gob = dynamic_cast<Tgob*>(sender);
    fgob = gob;
    if (gob) {
        g = gob->g;
        heldDepartures = g ? g->departures() : 0;
        if (styleChoice)
            if (const TmicroLibrary* ms = styleChoice->getms()) {
                const int32_t i = ms->findFromStyleNumber(gob->obType(), gob->styleNumber);
                if (const TmicroLibraryItem* entry = ms->getItem(i))
                    fstyleName = entry->name;
            }
    }
    // Set before redraw, so that current() can still clear it if the object turns out not to be
    // held.
    priorGob = gob;
    redraw();
}

// Reads fgob without checking that it is still held; redraw calls current() before it for that
// reason.
TColor ToverPanel::backColour() const {
    if (!fgob)
        return emptyColour;
    if (pickerMode() && fgob->state == 4)
        return pickerColour;
    return objectColour;
}

// Keeps searching after an unselected item with the same id, so one selected item among duplicates
// is enough.
bool ToverPanel::chosenInPicker(int32_t id) const {
    if (!pickBox)
        return false;
    for (int32_t i = 0; i < pickBox->count(); ++i)
        if (pickBox->getID(i) == id && pickBox->selected(i))
            return true;
    return false;
}

void ToverPanel::fillRows(Tgob& gob) {
    rows.clear();
    values.clear();
    // Adds to rows and values together, which keeps the two lists in the same order with the same
    // ids. redraw sorts rows by id alone: negative is built in, linkedBase and above is linked,
    // anything between is an attribute.
    auto add = [&](const std::string& label, int32_t id, const std::string& value) {
        Trow r;
        r.id = id;
        r.name = label;
        r.value = value;
        rows.push_back(std::move(r));
        Tos::addListID(values, label + "=" + value, id);
    };
    const std::string gen = "general";
    add(word(gen, "caption"), gobcol::caption, gob.getcol(gobcol::caption));
    add(word(gen, "id"), gobcol::id, gob.getcol(gobcol::id));
    add(word(gen, "style number"), gobcol::styleNumber, gob.getcol(gobcol::styleNumber));
    add(word(gen, "style name"), -16, fstyleName);
    if (gob.obType() == obLine) {
        add(word(gen, "length (m)"), gobcol::length, gob.getcol(gobcol::length));
    } else if (gob.obType() == obPolygon) {
        add(word(gen, "hectares"), gobcol::hectares, gob.getcol(gobcol::hectares));
        add(word(gen, "perimeter (m)"), gobcol::length, gob.getcol(gobcol::length));
    }
    if (g && g->hasColumns()) {
        const Tcolumns& cols = g->columns();
        // The id is the column's own index, not its place among the visible ones: with column 1
        // hidden, the rows carry 0 and 2. The picker list is matched against these ids.
        for (int32_t i = 0; i < cols.getcount() && i <= gobcol::lastAttribute; ++i)
            if (const Tcolumn* col = cols.getitem(i); col && !col->hidden)
                add(col->name, i, gob.getcol(i));
    }
    // Linked fields are shifted by linkedBase to keep them apart from attributes, so field 3 gets
    // id 1003.
    if (dataLink && dataLink->hasTable())
        for (const auto& [label, index] : dataLink->visibleColumns())
            add(label, linkedBase + index, dataLink->getValue(gob, index));
}

void ToverPanel::redraw() {
    // Has to come first, since backColour and the accent choice below read the object.
    Tgob* gob = current();
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    Canvas& c = bm->canvas();
    const TColor back = backColour();
    const TColor accent = gob && pickerMode() && gob->state == 4 ? red : blue;
    c.pen().setWidth(1);
    c.pen().setColor(gob ? blue : silver);
    c.brush().setStyle(TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.rectangle(0, 0, w, h);

    // The heading.
    setFont(c, 7, true, gob ? blue : silver);
    TfontMan::fontSpace(c, 5);
    c.brush().setStyle(TBrushStyle::bsClear);
    const std::string heading = upper(word("select", "Cursor over"));
    if (fontman)
        fontman->TopTextOut(c, gp(4), gp(5), heading);
    else
        c.textOut(gp(4), gp(5), heading);
    // Letter spacing goes back to 0 before the rows, whose widths are measured with the same
    // canvas.
    TfontMan::fontSpace(c, 0);
    const int32_t firstRow = gp(20);
    hline(c, 1, w - 1, firstRow - 4, lightGrey);
    // Emptied before the early return, so that an empty panel does not keep the rows of the
    // previous object.
    rows.clear();
    values.clear();
    nameWidth = 0;
    if (!gob) {
        hatch(c, TRect{1, firstRow - 3, w - 1, h - 1}, back);
        invalidate();
        return;
    }

    // The rows.
    fillRows(*gob);
    setFont(c, os ? os->fontsize() : 8, false, grey);
    for (const Trow& r : rows)
        nameWidth = std::max(nameWidth, c.textWidth(r.name));
    // Names get a third of the width at most: at width 200, a longest name of 90 is held to 66 and
    // longer names are cut.
    nameWidth = std::min(nameWidth, w / 3);
    const int32_t valueX = nameWidth + gp(8);
    const int32_t valueWidth = std::max(w - valueX - gp(8), 1);
    const bool picker = pickerMode();
    int32_t y = firstRow;
    bool prevBuiltIn = true;
    bool prevAttribute = false;
    for (Trow& r : rows) {
        // A line is drawn where the kind of row changes: ids -16, 0, 1, 1003 get one above 0 and
        // one above 1003. Without attributes, the step from -16 to 1003 still gets its line
        // through the first half of the test.
        const bool builtIn = r.id < 0;
        const bool linked = r.id >= linkedBase;
        // Lines between the built-in rows and the attributes, and before the linked fields.
        if ((prevBuiltIn && !builtIn) || (prevAttribute && linked))
            hline(c, 1, w - 1, y, grey);
        prevBuiltIn = builtIn;
        prevAttribute = !builtIn && !linked;
        const bool multiline = r.value.find('|') != std::string::npos;
        // A value containing '|' is wrapped over several lines. This first WordWrap call only
        // supplies the height; the later one, with true, draws. Without fontman the value stays on
        // one line and is cut.
        int32_t rowH = gp(13);
        if (multiline && fontman)
            rowH = fontman->WordWrap(c, valueX + gp(4), y, valueWidth, r.value, false) + gp(8);
        r.top = y;
        r.height = rowH;
        r.emphasised = picker && chosenInPicker(r.id);
        TColor nameColour = grey;
        TColor valueColour = builtIn ? navy : blue;
        if (picker) {
            nameColour = r.emphasised ? black : grey;
            valueColour = r.emphasised ? blue : silver;
        }
        if (r.emphasised) {
            c.brush().setStyle(TBrushStyle::bsSolid);
            c.brush().setColor(r_colour::FadeColour(back, accent, 4));
            // Starts at y + 1 to leave the separator line at y visible.
            c.fillRect(TRect{1, y + 1, valueX, y + rowH});
            c.brush().setColor(r_colour::FadeColour(back, accent, 8));
            c.fillRect(TRect{valueX, y + 1, w - 1, y + rowH});
        }
        c.brush().setStyle(TBrushStyle::bsClear);
        r.shownName = fitted(c, r.name, nameWidth);
        c.font().setColor(nameColour);
        // Centres the text in the height of a single line, even in a taller wrapped row, so the
        // name stays level with the top of its value.
        const int32_t textY = y + (gp(13) - c.textHeight("Xg")) / 2;
        c.textOut(valueX - gp(4) - c.textWidth(r.shownName), textY, r.shownName);
        c.font().setColor(valueColour);
        if (multiline && fontman) {
            fontman->WordWrap(c, valueX + gp(4), y + gp(4), valueWidth, r.value, true);
            hline(c, valueX, w - 1, y + rowH - 1, lightGrey);
        } else {
            c.textOut(valueX + gp(4), textY, fitted(c, r.value, w - valueX - gp(6)));
        }
        y += rowH;
    }
    // Below the rows.
    hatch(c, TRect{1, y + 1, w - 1, h - 1}, back);
    hline(c, 1, w - 1, y, grey);
    c.brush().setStyle(TBrushStyle::bsSolid);
    invalidate();
}

// At a height of 10 or less the bitmap keeps its former size and content.
void ToverPanel::doResize(plat::TObject*) {
    if (height() <= 10)
        return;
    bm->setSize(width(), height());
    redraw();
}

// Only copies pixels and never touches the object, so a repaint is possible after the object has
// gone.
void ToverPanel::paint() {
    TQVcontrol::paint();
    canvas().draw(0, 0, bm->bitmap());
}

} // namespace qv

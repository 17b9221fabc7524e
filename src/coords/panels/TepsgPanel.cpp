/*
 * Fills a drop-down list with recently used codes and then the rows of the EPSG lookup, and keeps
 * the plain code of the current choice in fcode. The list is filled late: setCode and doResize
 * call fill when they find it empty, and UpdateList rebuilds it on demand. A user's choice, from
 * the list or typed through the "#" button, ends in doClick, which sets fcode, records the use and
 * then raises onChange. setCode is the way in for callers: it neither records a use nor raises the
 * event itself. doDrawItem paints the rows and relies on the "code: name" text that fill builds.
 */
#include "coords/panels/TepsgPanel.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TrecentLink.h"
#include "controls/TvalueEdit.h"
#include "coords/Tepsg2.h"
#include "coords/panels/panels_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"

#include <cmath>
#include <memory>
#include <string>

namespace qv {

namespace {

using coordsPanels::gp;

// The recent-files object's latest EPSG codes, most recent first, as numbers.
std::vector<int32_t> recentCodes() {
    // Without a recent-files object the result is empty, and the list then starts with the table
    // rows.
    std::vector<int32_t> out;
    TrecentLink* recent = r_recentLink::existing();
    if (!recent)
        return out;
    for (const std::string& text : recent->recentEPSG(6)) {
        try {
            // stoi reads the leading number, so "27700 x" still gives 27700; text with no number,
            // or one too large for int, throws and is skipped. Zero and negatives are dropped:
            // added to kRecent they would not exceed it, and codeAt would take them for plain
            // codes.
            const int32_t code = std::stoi(text);
            if (code > 0)
                out.push_back(code);
        } catch (const std::exception&) {
            // A line that is not a code is passed over.
        }
    }
    return out;
}

void recordUse(int32_t code) {
    if (TrecentLink* recent = r_recentLink::existing())
        recent->addEPSG(code);
}

} // namespace

TepsgPanel::TepsgPanel(plat::ui::TComponent* aowner, Tepsg2& lookup)
    : TQVcontrol(aowner), fepsg(lookup) {
    // Both children are owned by the panel, so the raw pointers are not deleted here.
    epsgBox = new TcomboBox(this);
    epsgBox->setParent(this);
    epsgBox->onDrawItem = {this, &TepsgPanel::doDrawItem};
    epsgBox->onChange = {this, &TepsgPanel::doClick};
    numBut = new Tbutton(this);
    numBut->setParent(this);
    numBut->autoSize = false;
    numBut->setCaption("#");
    numBut->setHint(word("latlong", "choose by code number"));
    numBut->setShowHint(true);
    numBut->onClick = {this, &TepsgPanel::doClick};
    setHeight(epsgBox->height() + 2);
}

// A recent item's id 10027700 gives 27700, while a table item's id 27700 comes back unchanged. The
// caller passes an index that is in the list.
int32_t TepsgPanel::codeAt(int32_t index) const {
    const int32_t id = epsgBox->getID(index);
    return id > kRecent ? id - kRecent : id;
}

// Compares whole ids, so a search for 27700 passes over the recent item 10027700 and finds the
// table row. Returns -1 when nothing matches.
int32_t TepsgPanel::indexOfId(int32_t id) const {
    for (int32_t i = 0; i < epsgBox->count(); ++i)
        if (epsgBox->getID(i) == id)
            return i;
    return -1;
}

// Appends without clearing, so callers must make sure the list is empty first or the rows would be
// doubled.
void TepsgPanel::fill() {
    epsgBox->items().beginUpdate();
    // A recent code that the lookup does not know is left out, since it would have no name and
    // could not be used.
    for (const int32_t code : recentCodes())
        if (fepsg.codeExists(code))
            epsgBox->add(std::to_string(code) + ": " + fepsg.EPSGname(code), code + kRecent);
    for (const TepsgRow& row : fepsg.rows())
        epsgBox->add(std::to_string(row.code) + ": " + row.name, row.code);
    epsgBox->items().endUpdate();
    // Restores the selection from fcode, which is not changed here: with no code yet the first
    // item is shown, and a code that is not listed leaves nothing selected.
    if (fcode <= 0)
        epsgBox->setIndex(0);
    else
        epsgBox->setIndex(std::max(indexOfId(fcode), -1));
}

// fcode survives the clearing, and fill uses it to select the same code again.
void TepsgPanel::UpdateList() {
    epsgBox->clear();
    fill();
}

void TepsgPanel::setCode(int32_t code) {
    // Set before the list is filled, because fill selects by fcode.
    fcode = code;
    if (epsgBox->count() == 0)
        fill();
    if (epsgBox->count() == 0)
        return;
    const int32_t at = indexOfId(code);
    if (at >= 0) {
        epsgBox->setIndex(at);
        return;
    }
    epsgBox->setIndex(0);
    // The first item may be a recent one, so its id goes through codeAt to keep the offset out of
    // fcode.
    fcode = codeAt(0);
}

void TepsgPanel::setEnabled(bool on) {
    TQVcontrol::setEnabled(on);
    epsgBox->setEnabled(on);
    // The rows are painted differently when disabled, so they have to be drawn again.
    epsgBox->invalidate();
}

bool TepsgPanel::getEnabled() const {
    return enabled();
}

void TepsgPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TepsgPanel::doResize() {
    if (epsgBox->count() == 0)
        fill();
    const int32_t h = height();
    // The button is a square as high as the panel, but no wider than it. At 300 by 22 the list
    // gets 278 and the button 22, starting at x 278; at a width of 15 the button takes all 15 and
    // the list 0.
    const int32_t bw = std::min(h, width());
    epsgBox->setBounds(0, 0, std::max(0, width() - bw), h);
    numBut->setBounds(width() - bw, 0, bw, h);
}

void TepsgPanel::doClick(plat::TObject* sender) {
    if (sender == epsgBox) {
        const int32_t at = epsgBox->getIndex();
        // With nothing selected, the current code stays and no event is raised.
        if (at < 0)
            return;
        fcode = codeAt(at);
        recordUse(fcode);
        onChange.raise(this);
        return;
    }
    if (sender != numBut)
        return;
    auto editor = std::make_unique<TvalueEdit>();
    editor->min = 0;
    // The upper limit is far below kRecent, so a typed code cannot be confused with a recent
    // item's id.
    editor->max = 1000000;
    editor->decplaces = 0;
    editor->units.clear();
    editor->value = fcode;
    if (editor->execute() != 1)
        return;
    // The editor's value is rounded to the nearest whole number rather than cut off, so 27699.9999
    // becomes 27700.
    const auto code = static_cast<int32_t>(std::nearbyint(editor->value));
    // Tested before setCode, which would otherwise replace an unknown code with that of the first
    // item.
    if (!fepsg.codeExists(code)) {
        r_base::yo("EPSG code " + std::to_string(code) + " not found");
        return;
    }
    // The code is in place before onChange is raised, so a handler that reads fcode gets the new
    // one.
    setCode(code);
    recordUse(code);
    onChange.raise(this);
}

void TepsgPanel::doDrawItem(plat::ui::TWinControl* /*control*/, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    try {
        if (!parent() && owner())
            if (auto* w = dynamic_cast<plat::ui::TWinControl*>(owner()))
                setParent(w);
        plat::gfx::Canvas& c = epsgBox->canvas();
        if (os) {
            c.font().setName(os->fontname());
            c.font().setSize(os->fontsize());
        }
        const bool on = epsgBox->enabled();
        const bool selected = (state & plat::ui::odSelected) != 0;
        const int32_t id = index >= 0 ? epsgBox->getID(index) : -1;
        TColor codeColour = 0xFF0000; // blue
        if (!on) {
            c.brush().setColor(0xDCDCDC);
            codeColour = 0x808080;
        } else if (selected) {
            // The list's highlight, as the platform set it for this row.
            codeColour = 0xFFFFFF;
        } else {
            c.brush().setColor(id > kRecent ? 0xF0FFF0 : 0xFFFFFF);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.fillRect(rect);
        // The background is already painted by now, so a call without a valid item still leaves a
        // clean, empty row.
        if (index < 0 || index >= epsgBox->count())
            return;
        const std::string text = epsgBox->items().strings(index);
        const std::string code = std::to_string(codeAt(index));
        // A clear brush keeps the text from painting a box over the row's colour.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setColor(codeColour);
        // Measured on a fixed sample rather than the row's own text, so rows line up. A row 20
        // high with text 14 high starts 3 below its top.
        const int32_t ty = rect.top + (rect.height() - c.textHeight("Ag")) / 2;
        c.textOut(rect.left + gp(4), ty, code);
        // A disabled list shows the grey code alone, without the name.
        if (on) {
            // The code is already drawn in its own column, so the name is cut from the item text:
            // "4326: WGS 84" gives "WGS 84". The first colon is the one fill put in, so colons
            // within a name are kept.
            const auto colon = text.find(':');
            std::string title = colon == std::string::npos ? std::string() : text.substr(colon + 1);
            if (!title.empty() && title.front() == ' ')
                title.erase(0, 1);
            c.font().setColor(selected ? 0xFFFFFF : 0);
            c.textOut(rect.left + gp(44), ty, title);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } catch (...) {
        // A drawing failure leaves the row as it is.
    }
}

} // namespace qv

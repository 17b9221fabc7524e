/*
 * Shows the selected style entry as a legend row in a framed box and lets the user choose another
 * from a modal list. doClick() hands the current selection and the last filter to a new list,
 * places the list beside the picker, and on acceptance takes both back and raises onResult. The
 * flag fopen blocks a second list meanwhile and makes paint() leave out the arrow.
 */
#include "editors/TstylePick2.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "editors/TmicroSearch.h"
#include "editors/TstylePickList.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

using r_styleEdit2::gp;

constexpr TColor kGrey = 0x808080;
constexpr TColor kBlue = 0xFF0000;

// The entry's own style wins over the library's; the result is null if neither exists.
TmicroStyle* styleOf(const TmicroLibraryItem* entry, const TmicroLibrary* lib) {
    if (entry && entry->ms)
        return entry->ms;
    return lib ? lib->ms : nullptr;
}

// The form whose client area bounds the pop-up list: the program's main form, else the form
// the picker sits on.
const plat::ui::TControl* boundingForm(const plat::ui::TControl& picker) {
    if (plat::ui::hasApplication())
        if (const auto* main = plat::ui::application().mainForm())
            return main;
    const plat::ui::TControl* c = &picker;
    while (c->parent())
        c = c->parent();
    return c;
}

} // namespace

TstylePick2::TstylePick2(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    fnatural = gp(40);
    setBounds(0, 0, gp(300), gp(40));
    setCursor(plat::ui::crHandPoint);
    onClick = {this, &TstylePick2::doClick};
}

TstylePick2::~TstylePick2() = default;

void TstylePick2::setselected(TmicroLibraryItem* entry) {
    fselected = entry;
    TmicroStyle* ms = styleOf(entry, ml);
    if (!entry || !ms)
        return;
    // The tiny bitmap only supplies a canvas for measuring. Its font must match the one in
    // paint(), or the measured height will not fit the drawn row.
    TcanvasBitmap measure(1, 1);
    measure.canvas().font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
    // The extra 2 makes room for the frame, one pixel above and one below the row.
    fnatural =
        ms->ScreenLegendItemHeight(measure.canvas(), gp(r_styleEdit2::notesWidth), entry) + 2;
}

void TstylePick2::setEnabled(bool on) {
    if (on == fenabled)
        return;
    fenabled = on;
    TQVcontrol::setEnabled(on);
    refresh();
}

// Repainting at once, not just invalidating, shows the new state before doClick() enters the modal
// list.
void TstylePick2::refresh() {
    invalidate();
    if (handleAllocated())
        repaint();
}

void TstylePick2::doClick(TObject* /*sender*/) {
    if (fopen || !fenabled)
        return;
    auto list = std::make_unique<TstylePickList>();
    list->setObType(fObType);
    list->setSel(fselected);
    if (list->withFilter) {
        list->search->min = min;
        list->search->max = max;
        list->search->name = searchStr;
        list->search->update();
        list->doResize(list.get());
    }
    list->setml(ml);

    // The room the list may take, in the bounding form's client area.
    const TPoint edge = clientToScreen(TPoint{width(), 0});
    const plat::ui::TControl* form = boundingForm(*this);
    const int32_t edgeTop = form->screenToClient(edge).y;
    // In a form 600 high, with the picker 40 high at 200 and gp() leaving sizes unchanged, there
    // is room for 400 downwards or 40 + 200 - 26 = 214 upwards.
    const int32_t room = dropDown ? form->clientHeight() - edgeTop : height() + edgeTop - gp(26);
    const int32_t h = std::max(1, std::min(list->getNheight(), room));
    list->maxHeight = room;
    list->dropDown = dropDown;
    // A list that opens upwards is aligned with the picker's bottom edge, so it grows towards the
    // top.
    const int32_t top = dropDown ? edge.y : edge.y + height() - h;
    list->setBounds(edge.x, top, list->width(), h);

    fopen = true;
    refresh();
    // A cancelled list changes nothing, so the filter typed in it is dropped as well.
    if (list->showModal() == plat::ui::mrOk && list->fselected) {
        setselected(list->fselected);
        min = list->search->min;
        max = list->search->max;
        searchStr = list->search->name;
        refresh();
        onResult.raise(this);
    }
    fopen = false;
    refresh();
}

void TstylePick2::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.pen().setColor(fenabled ? 0 : kGrey);
    c.pen().setWidth(1);
    c.rectangle(r);
    if (!fselected)
        return;
    if (TmicroStyle* ms = styleOf(fselected, ml)) {
        if (ms->microLibrary)
            ml = ms->microLibrary.get();
        // The ghost flag belongs to the style, not to the picker, so it is borrowed for this
        // drawing and then put back.
        const bool wasGhost = ms->ghost;
        ms->ghost = !fenabled;
        // The box leaves out the frame and the arrow's space on the right. The lower limit of 1
        // keeps the bitmap from having no size.
        const TRect box{1, 1, std::max(1, r.right - gp(13)), std::max(1, r.bottom - 1)};
        TcanvasBitmap row(box.width(), box.height());
        row.canvas().font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
        ms->DrawScreenLegendItem(row.canvas(), TRect{0, 0, box.width(), box.height()}, *fselected,
                                 false, false, gp(r_styleEdit2::notesWidth));
        row.drawTo(c, box.left, box.top);
        ms->ghost = wasGhost;
    }
    if (fopen)
        return;
    const int32_t strip = r.right - gp(16);
    c.pen().setHandle(TosDraw::dottedpen(0));
    c.moveTo(strip, 0);
    c.lineTo(strip, r.bottom);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.font().setName("Arial");
    c.font().setColor(fenabled ? kBlue : kGrey);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(r.right - gp(13), gp(4), "\u25BA");
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

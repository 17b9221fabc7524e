/*
 * Lays tool buttons out from the right edge and reports the one chosen. add and doResize both feed
 * place, which moves the shared running edge fwidth left by one button at a time. A click goes
 * through doClick to setTool, which updates the pressed states and ftool, and then onTool is
 * raised. The buttons hold plain pointers to bitmaps owned by icons, so they are deleted before
 * the bitmaps.
 */
#include "controls/TminiToolStrip.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "foundation/TfontMan.h"
#include "foundation/ToolCursors.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

namespace qv {

namespace {
int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(v);
}
} // namespace

TminiToolStrip::TminiToolStrip(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(left(), top(), width(), gp(40));
    setVisible(false);
    onResize = {this, &TminiToolStrip::doResize};
}

TminiToolStrip::~TminiToolStrip() {
    // Detached first, so a resize during teardown no longer reaches doResize, which walks the
    // buttons.
    onResize = {};
    clear();
}

void TminiToolStrip::place(Tbutton& b) {
    // At a strip width of 200 fwidth starts at 199, so buttons 60 and 50 wide land at 139 and 89.
    fwidth -= b.width();
    b.setBounds(fwidth, 1, b.width(), height() - 2);
}

void TminiToolStrip::add(int32_t toolCode) {
    auto* b = new Tbutton(this);
    b->tag = toolCode;
    // The hint doubles as the label: its width sizes the button here and drawButton paints it.
    b->setHint(Tos::toolname(toolCode));
    b->isStateBut = true;
    b->onDrawing = {this, &TminiToolStrip::drawButton};
    for (const TtoolCursor& e : toolCursorTable())
        if (e.index == toolCode) {
            auto icon = std::make_unique<plat::gfx::Bitmap>();
            TPoint hotSpot;
            if (toolCursorImage(e.resource, *icon, hotSpot)) {
                b->toolicon = icon.get();
                icons.push_back(std::move(icon));
            }
            break;
        }
    const int32_t textWidth = canvas().textWidth(b->hint());
    const int32_t w = gp(16) + textWidth + gp(8);
    // doResize leaves fwidth alone while the strip is empty, so the first button has to start the
    // edge afresh.
    if (a.empty())
        fwidth = width() - 1;
    // Sets the size only; place reads the width back and gives the final position.
    b->setBounds(0, 1, w, height() - 2);
    place(*b);
    b->onClick = {this, &TminiToolStrip::doClick};
    b->selectedColour = r_colour::FadeColour(255, 0xFFFFFF, 80);
    b->setCursor(plat::ui::crHandPoint);
    a.push_back(b);
    setVisible(true);
}

void TminiToolStrip::setTool(int32_t toolCode) {
    ftool = toolCode;
    bool found = false;
    for (Tbutton* b : a) {
        const bool on = b->tag == toolCode;
        found = found || on;
        b->setstate(on ? TQVbutton::kPressed : TQVbutton::kReleased);
    }
    if (!found)
        ftool = 0;
}

void TminiToolStrip::clear() {
    for (Tbutton* b : a)
        delete b;
    a.clear();
    icons.clear();
    setVisible(false);
}

void TminiToolStrip::doClick(plat::TObject* sender) {
    auto* b = dynamic_cast<Tbutton*>(sender);
    if (!b)
        return;
    setTool(static_cast<int32_t>(b->tag));
    // Lets an onTool handler read the chosen code from the sender's tag.
    tag = ftool;
    onTool.raise(this);
}

void TminiToolStrip::doResize(plat::TObject*) {
    if (a.empty())
        return;
    fwidth = width() - 1;
    for (Tbutton* b : a)
        place(*b);
}

void TminiToolStrip::drawButton(plat::TObject* sender, plat::TObject*, bool, TRect box) {
    auto* b = dynamic_cast<Tbutton*>(sender);
    if (!b)
        return;
    plat::gfx::Canvas& c = TQVbutton::getBackCanvas();
    if (fontman)
        c.font().setName(fontman->SansSerif());
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (fontman)
        fontman->BaseTextOut(c, box.left + gp(8), box.bottom - 7, b->hint());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TminiToolStrip::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    TosDraw::NullFill(c, clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setColor(0);
    c.rectangle(clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

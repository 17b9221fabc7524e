/*
 * Keeps one rectangle in two forms, its four sides and its centre with size, and rewrites one form
 * when the other is edited. The texts in the edits are the only store: the side getters parse them
 * on each call, so a value is kept only to the decimals that decplaces allows. The edits and the
 * drawing button report to doClick, which tells them apart by sender; the save button goes through
 * it too and is passed on to onSave.
 */
#include "raster/panels/TextentPanel.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/Tpick.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "raster/panels/rasterPanels_p.h"

#include <algorithm>
#include <bitset>

namespace qv {

namespace {

using rasterPanels::gp;
constexpr int32_t kDrawing = 1;

// Tells a text that is no number from a typed 0, which numberOr0 cannot do since it gives 0 for
// both.
bool reads(const Tedit* e) {
    double v = 0;
    return rasterPanels::readNumber(e->gettext(), v);
}

} // namespace

TextentPanel::TextentPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(dlgColour);
    for (Tedit** e :
         {&topEdit, &leftEdit, &rightEdit, &bottomEdit, &xEdit, &yEdit, &widEdit, &heiEdit})
        *e = makeEdit();
    std::bitset<256> types;
    types.set(3);
    types.set(4);
    types.set(5);
    saveBut = new TsaveFileButton(this, types, 3, "bitmap");
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save image"));
    saveBut->onResult = {this, &TextentPanel::doClick};
    draBut = new Tbutton(this);
    draBut->setParent(this);
    draBut->setCaption(word("utility", "Set extent from DRA file"));
    draBut->onClick = {this, &TextentPanel::doClick};
    // Sized last, because resize places the edits and both buttons through their pointers, which
    // must be set by then.
    setBounds(left(), top(), gp(240), gp(230));
}

Tedit* TextentPanel::makeEdit() {
    auto* e = new Tedit(this);
    e->setParent(this);
    e->onChange = {this, &TextentPanel::doClick};
    return e;
}

void TextentPanel::show(Tedit* e, double v) const {
    e->settext(os->DoubleToString(decplaces, v));
}

double TextentPanel::x1() const {
    return rasterPanels::numberOr0(leftEdit->gettext());
}
double TextentPanel::y1() const {
    return rasterPanels::numberOr0(bottomEdit->gettext());
}
double TextentPanel::x2() const {
    return rasterPanels::numberOr0(rightEdit->gettext());
}
double TextentPanel::y2() const {
    return rasterPanels::numberOr0(topEdit->gettext());
}

void TextentPanel::setX1(double v) {
    show(leftEdit, v);
    updateCentre();
}
void TextentPanel::setY1(double v) {
    show(bottomEdit, v);
    updateCentre();
}
void TextentPanel::setX2(double v) {
    show(rightEdit, v);
    updateCentre();
}
void TextentPanel::setY2(double v) {
    show(topEdit, v);
    updateCentre();
}

// Shows all four sides before the centre is worked out, so it never comes from a mix of old and
// new sides, and raises onChanged once for the whole change.
void TextentPanel::setExtent(double left, double bottom, double right, double top) {
    show(leftEdit, left);
    show(bottomEdit, bottom);
    show(rightEdit, right);
    show(topEdit, top);
    updateCentre();
    if (onChanged)
        onChanged(this);
}

// Sides 100 and 300 give centre 200 and width 200. Sides in the wrong order are not swapped: 300
// and 100 give width -200.
void TextentPanel::updateCentre() {
    show(xEdit, (x1() + x2()) / 2);
    show(widEdit, x2() - x1());
    show(yEdit, (y1() + y2()) / 2);
    show(heiEdit, y2() - y1());
}

void TextentPanel::doClick(plat::TObject* sender) {
    if (sender == draBut) {
        std::string file;
        if (onPickFile) {
            file = onPickFile();
        } else {
            Tpick picker;
            if (picker.Open(draBut, "extent", kDrawing))
                file = picker.getFname();
        }
        double a = 0, b = 0, c = 0, d = 0;
        // An empty name means the choice was cancelled; the extent stays and onChanged is not
        // raised.
        if (file.empty())
            return;
        if (!r_Dra::DraBounds(file, a, b, c, d)) {
            r_base::yo(word("utility", "The drawing could not be read") + ": " + file);
            return;
        }
        setExtent(a, b, c, d);
        return;
    }
    if (sender == saveBut) {
        if (onSave)
            onSave(saveBut);
        return;
    }
    if (sender == leftEdit || sender == topEdit || sender == rightEdit || sender == bottomEdit) {
        updateCentre();
    } else if (sender == xEdit || sender == widEdit) {
        // One readable text is enough, the other then counting as 0: centre 50 with width 20 gives
        // sides 40 and 60, with an empty width both sides become 50. When neither reads, the sides
        // keep their values.
        if (reads(xEdit) || reads(widEdit)) {
            const double x = rasterPanels::numberOr0(xEdit->gettext());
            const double w = rasterPanels::numberOr0(widEdit->gettext());
            show(leftEdit, x - w / 2);
            show(rightEdit, x + w / 2);
        }
    } else if (sender == yEdit || sender == heiEdit) {
        if (reads(yEdit) || reads(heiEdit)) {
            const double y = rasterPanels::numberOr0(yEdit->gettext());
            const double h = rasterPanels::numberOr0(heiEdit->gettext());
            show(bottomEdit, y - h / 2);
            show(topEdit, y + h / 2);
        }
    } else {
        return;
    }
    // Raised after the other form is rewritten, so a handler that calls x1() or y2() gets the new
    // sides.
    if (onChanged)
        onChanged(this);
}

// Rows start about 40 units apart and the edits are 20 high; the gap between them holds the
// captions that paint draws 15 above each edit.
void TextentPanel::resize() {
    TQVcontrol::resize();
    const int32_t w = width();
    const int32_t ew = gp(80);
    const int32_t mid = w / 2;
    topEdit->setBounds(mid - ew / 2, gp(18), ew, gp(20));
    leftEdit->setBounds(mid - ew - gp(20), gp(58), ew, gp(20));
    rightEdit->setBounds(mid + gp(4), gp(58), ew, gp(20));
    bottomEdit->setBounds(mid - ew / 2, gp(98), ew, gp(20));
    xEdit->setBounds(mid - ew - gp(20), gp(138), ew, gp(20));
    yEdit->setBounds(mid + gp(4), gp(138), ew, gp(20));
    widEdit->setBounds(mid - ew - gp(20), gp(176), ew, gp(20));
    heiEdit->setBounds(mid + gp(4), gp(176), ew, gp(20));
    draBut->setBounds(gp(4), height() - gp(26), draBut->width(), gp(20));
    saveBut->setBoundsR(w - gp(4), height() - gp(26));
}

// Captions and units are placed from the edits' current bounds, so they follow resize without
// positions of their own.
void TextentPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::pair<Tedit*, const char*> rows[] = {
        {topEdit, "top"},    {leftEdit, "left"},  {rightEdit, "right"}, {bottomEdit, "bottom"},
        {xEdit, "centre x"}, {yEdit, "centre y"}, {widEdit, "width"},   {heiEdit, "height"}};
    for (const auto& [e, caption] : rows) {
        c.textOut(e->left(), e->top() - gp(15), word("utility", caption));
        c.textOut(e->left() + e->width() + gp(2), e->top() + gp(3), units);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

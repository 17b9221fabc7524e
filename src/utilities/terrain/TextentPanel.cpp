/*
 * Keeps eight number edits in two matching groups, four edges and a centre with a size, and can
 * load the edges from a drawing's bounds. The numbers live in the edit texts alone, so each getter
 * parses its edit afresh and reads back what show rounded to decplaces. A typed edge flows through
 * updateCentre into the centre and size; a typed centre or size is turned back into edges by
 * doClick. In both cases onChanged is raised last, when the two groups agree.
 */
#include "utilities/terrain/TextentPanel.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/Tpick.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "utilities/pages/pages_p.h"

#include <utility>

namespace qv::r_utility {

namespace {

using pages::gp;
constexpr int32_t kDrawing = 1;

// The edit's value; 0 when its text is not a number.
double valueOf(const Tedit* e) {
    double v = 0;
    pages::typedNumber(e->gettext(), v);
    return v;
}

// Tells an empty or half-typed edit from a typed 0, which valueOf returns alike.
bool reads(const Tedit* e) {
    double v = 0;
    return pages::typedNumber(e->gettext(), v);
}

} // namespace

TextentPanel::TextentPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(dlgColour);
    for (Tedit** e :
         {&xEdit, &yEdit, &widEdit, &heiEdit, &leftEdit, &topEdit, &rightEdit, &bottomEdit})
        *e = makeEdit();
    draBut = new Tbutton(this);
    draBut->setParent(this);
    // The caption is the program's own text in every language.
    draBut->setCaption("Set extent from DRA file");
    draBut->onClick = {this, &TextentPanel::doClick};
    // doResize uses the edits and the button without null checks, so they are made before the
    // bounds are set.
    setBounds(left(), top(), gp(300), gp(225));
}

Tedit* TextentPanel::makeEdit() {
    auto* e = new Tedit(this);
    e->setParent(this);
    e->onChange = {this, &TextentPanel::doClick};
    return e;
}

void TextentPanel::show(Tedit* e, double v) const {
    // Without os the number is written in the UK form.
    e->settext(os ? os->DoubleToString(decplaces, v) : Tos::DoubleToStringUK(decplaces, v));
}

double TextentPanel::x1() const {
    return valueOf(leftEdit);
}
double TextentPanel::y1() const {
    return valueOf(bottomEdit);
}
double TextentPanel::x2() const {
    return valueOf(rightEdit);
}
double TextentPanel::y2() const {
    return valueOf(topEdit);
}

void TextentPanel::setx1(double v) {
    show(leftEdit, v);
    updateCentre();
}
void TextentPanel::sety1(double v) {
    show(bottomEdit, v);
    updateCentre();
}
void TextentPanel::setx2(double v) {
    show(rightEdit, v);
    updateCentre();
}
void TextentPanel::sety2(double v) {
    show(topEdit, v);
    updateCentre();
}

void TextentPanel::setExtent(double left, double bottom, double right, double top) {
    show(leftEdit, left);
    show(rightEdit, right);
    show(bottomEdit, bottom);
    show(topEdit, top);
    updateCentre();
}

// Edges 100 and 300 give centre 200 and width 200. Reversed edges give a negative size, as nothing
// here reorders them.
void TextentPanel::updateCentre() {
    show(xEdit, (x1() + x2()) / 2);
    show(widEdit, x2() - x1());
    show(yEdit, (y1() + y2()) / 2);
    show(heiEdit, y2() - y1());
}

void TextentPanel::fromDrawing() {
    std::string file;
    if (onPickFile) {
        file = onPickFile();
    } else {
        Tpick picker;
        if (picker.Open(draBut, "extent", kDrawing))
            file = picker.getFname();
    }
    if (file.empty())
        return;
    // The four values are left, bottom, right and top, the order setExtent takes.
    double a = 0, b = 0, c = 0, d = 0;
    if (!r_Dra::DraBounds(file, a, b, c, d)) {
        const std::string text = "The drawing could not be read: " + file;
        if (onMessage)
            onMessage(text);
        else
            r_base::yo(text);
        return;
    }
    setExtent(a, b, c, d);
}

void TextentPanel::doClick(plat::TObject* sender) {
    // The button path returns before onChanged, so an extent loaded from a drawing does not notify
    // the owner.
    if (sender == draBut) {
        fromDrawing();
        return;
    }
    if (sender == leftEdit || sender == topEdit || sender == rightEdit || sender == bottomEdit) {
        updateCentre();
    } else if (sender == xEdit || sender == yEdit || sender == widEdit || sender == heiEdit) {
        // Each step that reads writes its pair of edges; the partner counts as 0.
        if (reads(xEdit) || reads(widEdit)) {
            const double x = valueOf(xEdit);
            const double w = valueOf(widEdit);
            show(leftEdit, x - w / 2);
            show(rightEdit, x + w / 2);
        }
        if (reads(yEdit) || reads(heiEdit)) {
            const double y = valueOf(yEdit);
            const double h = valueOf(heiEdit);
            show(bottomEdit, y - h / 2);
            show(topEdit, y + h / 2);
        }
    } else {
        return;
    }
    if (onChanged)
        onChanged(this);
}

void TextentPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

// Stacks five rows of edits with the button below: top, left and right, bottom, centre, size. In
// unscaled units the rows start at 16, 54, 92, 130 and 168 and the button at 196, ending at 216
// within the height of 225 set by the constructor.
void TextentPanel::doResize() {
    const int32_t w = width();
    const int32_t ew = gp(80);
    const int32_t eh = gp(20);
    const int32_t leftX = w / 2 - gp(90);
    const int32_t rightX = w / 2 + gp(10);
    int32_t y = gp(16);
    topEdit->setBounds((w - ew) / 2, y, ew, eh);
    y += gp(38);
    leftEdit->setBounds(leftX, y, ew, eh);
    rightEdit->setBounds(rightX, y, ew, eh);
    y += gp(38);
    bottomEdit->setBounds((w - ew) / 2, y, ew, eh);
    y += gp(38);
    xEdit->setBounds(leftX, y, ew, eh);
    yEdit->setBounds(rightX, y, ew, eh);
    y += gp(38);
    widEdit->setBounds(leftX, y, ew, eh);
    heiEdit->setBounds(rightX, y, ew, eh);
    y += gp(28);
    draBut->setBounds(gp(8), y, draBut->width(), gp(20));
}

void TextentPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // A clear brush draws the captions without filled boxes behind them; the solid style is put
    // back at the end for later drawing on this canvas.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::pair<Tedit*, const char*> rows[] = {
        {topEdit, "top"},    {leftEdit, "left"},  {rightEdit, "right"}, {bottomEdit, "bottom"},
        {xEdit, "centre x"}, {yEdit, "centre y"}, {widEdit, "width"},   {heiEdit, "height"}};
    for (const auto& [e, caption] : rows) {
        // A hidden edit loses its caption and unit too.
        if (!e->visible())
            continue;
        c.textOut(e->left(), e->top() - gp(15), pages::uword(caption));
        c.textOut(e->left() + e->width() + gp(2), e->top() + gp(3), units);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv::r_utility

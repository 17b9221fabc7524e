/*
 * Ties a set of edits, sliders, colour buttons and check boxes to one page box at a time. setP
 * fills the controls from the box, and their events come back to doClick, which writes the one
 * value concerned into the box and reports the change. The anchor corners and border sides are not
 * controls: paintControls draws them, and hitTest turns a mouse position into a code by which
 * doMouseDown flips a bit in the box. The diagram flag chooses what is painted, and while it is
 * set mouse editing is off and applyShown leaves the controls hidden.
 */
#include "page/panels/TpanelPage.h"

#include "bitmap/TosDraw.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tpageitem.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Cursors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

using plat::gfx::Canvas;
using print_panels::gp;

namespace {

constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGrey = 0x808080;

std::string oneDecimal(double v) {
    return os ? os->DoubleToStr(1, v) : Tos::DoubleToStrUK(1, v);
}

std::string twoDecimals(double v) {
    return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v);
}

// A typed number: false for text that does not read or a value that is not finite.
bool typed(const Tedit& edit, double& value) {
    if (!os || !os->StrToDouble(edit.gettext(), value))
        return false;
    return std::isfinite(value);
}

} // namespace

// The controls share doClick, which tells them apart by comparing sender with the member pointers.
// A new control needs a branch there, a place in doResize and an entry in showControls, or its
// changes are dropped and it stays visible over the diagram.
TpanelPage::TpanelPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(320));
    auto edit = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->delay = 1000;
        e->onChange = {this, &TpanelPage::doClick};
        return e;
    };
    leftedit = edit();
    topedit = edit();
    widedit = edit();
    heiedit = edit();
    auto colourBut = [this](const std::string& caption) {
        auto* b = new TcolourButton(this);
        b->setParent(this);
        // No colour is a valid choice, held as -1; doClick and applyShown test for it to disable
        // the matching slider.
        b->withNoColour = true;
        b->setCaption(caption);
        b->onSelect = {this, &TpanelPage::doClick};
        return b;
    };
    auto slider = [this](double max, int32_t decimals, const std::string& units) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = 0;
        s->max = max;
        s->setDec(decimals);
        s->units = units;
        s->backColour = dlgColour;
        s->onChange = {this, &TpanelPage::doClick};
        return s;
    };
    fillBut = colourBut(word("styles", "Panel colour"));
    opacityBox = slider(100, 0, "%");
    lineBut = colourBut(word("styles", "Border colour"));
    lineBox = slider(5, 1, "mm");
    marginBox = slider(15, 1, "mm");
    auto check = [this](const std::string& caption) {
        auto* c = new TcheckBox(this);
        c->setParent(this);
        c->setCaption(caption);
        c->onClick = {this, &TpanelPage::doClick};
        return c;
    };
    hbox = check(word("styles", "centre horizontally"));
    vbox = check(word("styles", "centre vertically"));
    onResize = {this, &TpanelPage::doResize};
    onMouseMove = {this, &TpanelPage::doMouseMove};
    onMouseDown = {this, &TpanelPage::doMouseDown};
}

bool TpanelPage::isMap() const {
    return fp && fp->ftype == piMap;
}

// Both parts are needed: a black line (colour 0) of width 0 is no border, nor is a 0.5 mm line of
// colour -1. hitTest and paintControls both ask here, so the sides can be clicked only when the
// border strokes are drawn.
bool TpanelPage::hasBorder() const {
    return fp && fp->linecolour != -1 && fp->linewidth > 0;
}

void TpanelPage::setP(Tpageitem* item) {
    // A value typed but still waiting for its delay goes to the box it was typed for first:
    // the edits are filled from the box below, and the waiting change would read that instead.
    for (Tedit* e : {leftedit, topedit, widedit, heiedit})
        e->flushChange();
    fp = item;
    // With null the controls keep the values of the last box, and doClick and doMouseDown ignore
    // input until another box is set.
    if (fp) {
        leftedit->settext(oneDecimal(fp->getx()));
        topedit->settext(oneDecimal(fp->gety()));
        widedit->settext(oneDecimal(fp->fwidth));
        heiedit->settext(oneDecimal(fp->fheight));
        fillBut->setcoli(fp->colour);
        opacityBox->setPos(fp->opacity);
        lineBut->setcoli(fp->linecolour);
        lineBox->setPos(fp->linewidth);
        marginBox->setPos(fp->marginmm);
        hbox->setchecked(fp->centreH);
        vbox->setchecked(fp->centreV);
    }
    applyShown();
    invalidate();
}

// Returns early in the diagram because the controls must stay hidden there, even if setP binds
// another box meanwhile. doLeave calls setP after clearing the flag, and the visibility is settled
// then.
void TpanelPage::applyShown() {
    if (diagram || !fp)
        return;
    const bool colours = !isMap();
    fillBut->setVisible(colours);
    opacityBox->setVisible(colours);
    lineBut->setVisible(colours);
    lineBox->setVisible(colours);
    opacityBox->setEnable(fp->colour != -1);
    lineBox->setEnable(fp->linecolour != -1);
    switch (fp->ftype) {
    case piRichText:
    case piNorth:
    case piScaleBar:
    case piText:
    case piLegend:
    case piImage:
    case piWord:
        marginBox->setVisible(true);
        break;
    default:
        marginBox->setVisible(false);
    }
}

void TpanelPage::doClick(plat::TObject* sender) {
    // A change that arrives after its box was let go of (a delayed edit) has nothing to change.
    if (!fp)
        return;
    double v = 0;
    if (sender == leftedit) {
        if (!typed(*leftedit, v))
            return;
        fp->setx(v);
    } else if (sender == topedit) {
        if (!typed(*topedit, v))
            return;
        // y is the height of the box's top edge and grows upward, so its bottom edge lies at y
        // less the height; distances relies on this.
        fp->sety(v);
    } else if (sender == widedit) {
        // A box of no size could not be found or picked again in the view.
        if (!typed(*widedit, v) || v <= 0)
            return;
        fp->setwidth(v);
    } else if (sender == heiedit) {
        if (!typed(*heiedit, v) || v <= 0)
            return;
        fp->setheight(v);
    } else if (sender == fillBut) {
        fp->colour = fillBut->getcolI();
        // applyShown does not run on this path, so the slider has to follow the new colour here.
        opacityBox->setEnable(fp->colour != -1);
        invalidate();
    } else if (sender == opacityBox) {
        fp->opacity = opacityBox->getPosi();
    } else if (sender == lineBut) {
        fp->linecolour = lineBut->getcolI();
        lineBox->setEnable(fp->linecolour != -1);
        invalidate();
    } else if (sender == lineBox) {
        fp->linewidth = lineBox->getPos();
    } else if (sender == marginBox) {
        fp->marginmm = marginBox->getPos();
        // The single margin replaces separate side margins: the four values go to 0 so that none
        // set earlier stays beside it.
        fp->leftMargin4 = 0;
        fp->topMargin4 = 0;
        fp->rightMargin4 = 0;
        fp->bottomMargin4 = 0;
    } else if (sender == hbox) {
        fp->centreH = hbox->checked();
    } else if (sender == vbox) {
        fp->centreV = vbox->checked();
    } else {
        return;
    }
    changed();
}

// The lower controls hang from one another by their tops, so moving one moves those below it.
// Before gp the tops are 136, 172, 196, 240 and 284, and the last slider ends at 296 in a page 320
// high. The gaps above the sliders leave room for the captions that paintControls draws there.
void TpanelPage::doResize(plat::TObject* /*sender*/) {
    const int32_t w = clientWidth();
    const int32_t editLeft = w - gp(32) - gp(60);
    const int32_t tops[] = {gp(4), gp(28), gp(68), gp(92)};
    Tedit* edits[] = {leftedit, topedit, widedit, heiedit};
    for (int i = 0; i < 4; ++i)
        edits[i]->setBounds(editLeft, tops[i], gp(60), gp(20));
    // The anchors square keeps its screen size.
    box = TRect{12, 12, 72, 72};
    hbox->setBounds(box.left, box.bottom + gp(16), gp(80), gp(16));
    vbox->setBounds(box.left, box.bottom + gp(36), gp(80), gp(16));
    const int32_t bw = gp(120);
    fillBut->setBounds(gp(4), gp(136), bw, gp(22));
    opacityBox->setBounds(gp(4), fillBut->top() + gp(36), bw, gp(12));
    lineBut->setBounds(gp(4), opacityBox->top() + gp(24), bw, gp(22));
    lineBox->setBounds(gp(4), lineBut->top() + gp(44), bw, gp(12));
    marginBox->setBounds(gp(4), lineBox->top() + gp(44), std::max(w - gp(8), 1), gp(12));
    box2 = TRect{lineBut->left() + bw + gp(12), lineBut->top(), w - gp(12),
                 lineBox->top() + lineBox->height()};
}

int32_t TpanelPage::hitTest(int32_t x, int32_t y) const {
    const TPoint corners[] = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    for (int i = 0; i < 4; ++i)
        if (std::abs(x - corners[i].x) < 4 && std::abs(y - corners[i].y) < 4)
            return i + 1;
    if (!hasBorder() || isMap())
        return 0;
    // The strips reach 2 pixels either side of a line but stop short of the corners, so a click
    // near a corner of the borders rectangle, such as 1 pixel right of and below its top left,
    // picks no side instead of an arbitrary one.
    const bool inRows = y > box2.top + 2 && y < box2.bottom - 2;
    const bool inColumns = x > box2.left + 2 && x < box2.right - 2;
    if (inRows && std::abs(x - box2.left) <= 2)
        return 11;
    if (inColumns && std::abs(y - box2.top) <= 2)
        return 12;
    if (inRows && std::abs(x - box2.right) <= 2)
        return 13;
    if (inColumns && std::abs(y - box2.bottom) <= 2)
        return 14;
    return 0;
}

void TpanelPage::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/, int32_t x,
                             int32_t y) {
    fhit = diagram ? 0 : hitTest(x, y);
    setCursor(fhit != 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TpanelPage::doMouseDown(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                             plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    if (!fp || diagram)
        return;
    fhit = hitTest(x, y);
    if (fhit >= 1 && fhit <= 4) {
        // Codes 1 to 4 become bits 0 to 3: the bottom right corner, code 3, gives 1 << 2 = 4. The
        // exclusive or turns that anchor on or off and leaves the others alone.
        const auto bit = static_cast<TanchorSet>(1u << (fhit - 1));
        fp->setanchor(static_cast<TanchorSet>(fp->anchor() ^ bit));
        invalidate();
    } else if (fhit >= 11 && fhit <= 14) {
        // Sides start one bit higher than corners: code 11 gives 1 << 1 = 2 and code 14 gives 1 <<
        // 4 = 16. paintControls reads the same field through edLeft to edBottom.
        fp->edges = static_cast<uint8_t>(fp->edges ^ (1u << (fhit - 10)));
        invalidate();
        changed();
    }
}

void TpanelPage::showControls(bool shown) {
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             leftedit, topedit, widedit, heiedit, fillBut, opacityBox, lineBut, lineBox, marginBox,
             hbox, vbox})
        c->setVisible(shown);
}

void TpanelPage::doEnter(plat::TObject* /*sender*/) {
    // The flag outlasts this call, so a later setP can change the box in the diagram without
    // bringing controls back.
    diagram = true;
    showControls(false);
    invalidate();
}

// The order matters. The flag must be cleared first, or applyShown inside setP would return at
// once; and showControls shows all the controls whatever the box type, so setP has to come after
// it to hide those the type does not use. A sender that is not a page item binds null.
void TpanelPage::doLeave(plat::TObject* sender) {
    diagram = false;
    showControls(true);
    setP(dynamic_cast<Tpageitem*>(sender));
    invalidate();
}

// Both boxes use the same axes, with y upward. For a parent with top 200 and height 200 and a box
// with top 180 and height 50, top is 200 - 180 = 20 and bottom is 130 - 0 = 130; with the height
// they add up to 200. A box that sticks out of its parent gets a negative distance on that side.
TpanelPage::Tdistances TpanelPage::distances() const {
    Tdistances d;
    if (!fp || !fp->parent)
        return d;
    Tpageitem& p = *fp->parent;
    d.top = p.gety() - fp->gety();
    d.bottom = (fp->gety() - fp->fheight) - (p.gety() - p.fheight);
    d.left = fp->getx() - p.getx();
    d.right = (p.getx() + p.fwidth) - (fp->getx() + fp->fwidth);
    return d;
}

std::string TpanelPage::distanceLabel(double mm) {
    if (mm == 0)
        return {};
    return twoDecimals(mm) + "mm";
}

void TpanelPage::paint() {
    TQVcontrol::paint();
    Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    if (diagram)
        paintDiagram();
    else
        paintControls();
}

void TpanelPage::paintControls() {
    Canvas& c = canvas();
    const auto leftOf = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        print_panels::captionLeftOf(c, ctl, text);
    };
    const auto rightOf = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        print_panels::captionRightOf(c, ctl, text);
    };
    const auto above = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        // The captions are painted text, not controls, so a hidden slider would leave its caption
        // behind without this test.
        if (ctl.visible())
            c.textOut(ctl.left(), ctl.top() - c.textHeight(text) - gp(2), text);
    };
    const std::pair<Tedit*, const char*> edits[] = {
        {leftedit, "left"}, {topedit, "top"}, {widedit, "width"}, {heiedit, "height"}};
    for (const auto& [e, caption] : edits) {
        leftOf(*e, word("general", caption));
        rightOf(*e, "mm");
    }
    above(*opacityBox, word("styles", "opacity"));
    above(*lineBox, word("styles", "border width"));
    above(*marginBox, word("styles", "internal margin"));
    // The note under "top", right-aligned, small and blue.
    {
        const std::string note = word("general", "measured from the bottom of the page");
        const int32_t keep = c.font().size();
        // The small size must be set before textWidth measures the note, or the right alignment
        // would be off.
        c.font().setSize(os ? os->fontsize(7) : 7);
        c.font().setColor(kBlue);
        c.textOut(clientWidth() - gp(4) - c.textWidth(note), topedit->top() + topedit->height() + 2,
                  note);
        c.font().setSize(keep);
        c.font().setColor(0);
    }
    // The anchors square with a mark at every anchored corner.
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.rectangle(box);
    const std::string anchors = word("print", "anchors");
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut((box.left + box.right - c.textWidth(anchors)) / 2,
              (box.top + box.bottom - c.textHeight(anchors)) / 2, anchors);
    const TanchorSet set = fp ? fp->anchor() : TanchorSet{0};
    c.pen().setColor(kRed);
    c.pen().setWidth(2);
    // The order must match hitTest and the bits set in doMouseDown: corner i is marked when bit i
    // is set.
    const TPoint corners[] = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    for (int i = 0; i < 4; ++i)
        if (set & (1u << i))
            TosDraw::anchor(c, corners[i].x, corners[i].y);
    c.pen().setWidth(1);
    if (!fp || isMap())
        return;
    // The borders rectangle with the sides that carry the border.
    c.pen().setColor(kGrey);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.rectangle(box2);
    if (!hasBorder())
        return;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string borders = word("print", "borders");
    c.textOut((box2.left + box2.right - c.textWidth(borders)) / 2,
              (box2.top + box2.bottom - c.textHeight(borders)) / 2, borders);
    c.pen().setColor(fp->linecolour);
    c.pen().setWidth(3);
    // A pen 3 pixels wide covers one pixel on each side of its line, so the lines are inset to
    // keep the strokes inside the rectangle. With left 136 and right 278, l is 137 and covers 136
    // to 138, while r is 276 and covers 275 to 277.
    const int32_t l = box2.left + 1, t = box2.top + 1, r = box2.right - 2, b = box2.bottom - 2;
    const auto line = [&c](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        c.moveTo(x1, y1);
        c.lineTo(x2, y2);
    };
    if (fp->edges & edLeft)
        line(l, t, l, b);
    if (fp->edges & edTop)
        line(l, t, r, t);
    if (fp->edges & edRight)
        line(r, t, r, b);
    if (fp->edges & edBottom)
        line(l, b, r, b);
    c.pen().setWidth(1);
}

void TpanelPage::paintDiagram() {
    if (!fp)
        return;
    Canvas& c = canvas();
    // The diagram is not to scale: the parent is a square of four by four cells and the box fills
    // the middle two by two. With a client width of 290 and m at 12, w is 266 / 4 = 66, the parent
    // spans 12 to 276 and the box 78 to 210.
    const int32_t m = gp(12);
    const int32_t w = (clientWidth() - 2 * m) / 4;
    if (w <= 0)
        return;
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.rectangle(m, m, m + 4 * w, m + 4 * w);
    const TanchorSet set = fp->anchor();
    c.pen().setColor(kRed);
    c.pen().setWidth(2);
    const TPoint corners[] = {{m, m}, {m + 4 * w, m}, {m + 4 * w, m + 4 * w}, {m, m + 4 * w}};
    for (int i = 0; i < 4; ++i)
        if (set & (1u << i))
            TosDraw::anchor(c, corners[i].x, corners[i].y);
    c.pen().setWidth(1);
    c.brush().setColor(0xFFFFFF);
    c.rectangle(m + w, m + w, m + 3 * w, m + 3 * w);

    // Dotted dimension lines, each labelled at its midpoint.
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    // The labels are placed by their middle, not their top left corner. The old alignment is put
    // back at the end, so a new early return after this line must restore it too.
    const uint32_t keptAlign =
        c.handle()->setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_BASELINE);
    const auto dim = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, double mm, TColor back) {
        c.moveTo(x1, y1);
        c.lineTo(x2, y2);
        const std::string label = distanceLabel(mm);
        if (label.empty())
            return;
        // The opaque background blanks the dotted line behind the digits, which is why the caller
        // passes the colour of the area the line crosses.
        c.handle()->setBkMode(plat::gfx::OPAQUE);
        c.handle()->setBkColor(back);
        c.textOut((x1 + x2) / 2, (y1 + y2) / 2 + 4, label);
        c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    };
    const Tdistances d = distances();
    const int32_t mid = m + 2 * w;
    dim(mid, m, mid, m + w, d.top, dlgColour);
    dim(mid, m + 3 * w, mid, m + 4 * w, d.bottom, dlgColour);
    dim(m, mid, m + w, mid, d.left, dlgColour);
    dim(m + 3 * w, mid, m + 4 * w, mid, d.right, dlgColour);
    // The box's own size, labelled on the half nearer the top or left.
    c.moveTo(mid, m + w);
    c.lineTo(mid, m + 3 * w);
    c.moveTo(m + w, mid);
    c.lineTo(m + 3 * w, mid);
    const auto sizeLabel = [&](int32_t x, int32_t y, double mm) {
        const std::string label = distanceLabel(mm);
        if (label.empty())
            return;
        c.handle()->setBkMode(plat::gfx::OPAQUE);
        c.handle()->setBkColor(0xFFFFFF);
        c.textOut(x, y + 4, label);
        c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    };
    // The labels sit a quarter of the way along their lines. At the midpoint both would land on
    // the crossing of the two lines and cover each other.
    sizeLabel(mid, m + w + w / 2, fp->fheight);
    sizeLabel(m + w + w / 2, mid, fp->fwidth);
    c.handle()->setTextAlign(keptAlign);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
}

} // namespace qv

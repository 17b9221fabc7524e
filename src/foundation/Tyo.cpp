#include "foundation/Tyo.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"

#include <stdexcept>

namespace qv {

using namespace plat::ui;

namespace {

// Design pixels to screen pixels. Boxes may be shown before the services object exists (a
// failure at start-up) or after it is gone; they are then laid out at 96 DPI.
int32_t G(int32_t pixels) {
    return os ? os->gp(pixels) : pixels;
}

std::string interfaceFontName() {
    if (!os)
        return "Tahoma";
    return os->ffontname.empty() ? os->fdeffontname : os->ffontname;
}

int32_t interfaceFontSize() {
    return os ? os->fontsize() : 8;
}

} // namespace

Tyo::Tyo(TComponent* owner) : TForm(owner) {
    colour = 0xFFFFFF;
    labelwidth = G(240);
    cap1 = word("general", "OK");

    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    setPosition(TPosition::poScreenCenter);
    font().setName(interfaceFontName());
    font().setSize(fontsize());
    setCaption("Quorvane");

    lab = new TLabel(this);
    lab->setParent(this);
    lab->font().setName(interfaceFontName());
    lab->font().setSize(fontsize());
    lab->setWordWrap(true);
    lab->setAutoSize(true);
    lab->setShowAccelChar(false);
    lab->setColor(colour);

    onResize = {this, &Tyo::doResize};
    onMouseDown = {this, &Tyo::doMouseDown};
    onMouseUp = {this, &Tyo::doMouseUp};
    onMouseMove = {this, &Tyo::doMouseMove};
    lab->onMouseDown = {this, &Tyo::doMouseDown};
    lab->onMouseUp = {this, &Tyo::doMouseUp};
    lab->onMouseMove = {this, &Tyo::doMouseMove};
    onKeyDown = {this, &Tyo::doKeyDown};
    onKeyUp = {this, &Tyo::doKeyUp};
    setCursor(crHandPoint);
}

int32_t Tyo::fontsize() {
    const int32_t size = interfaceFontSize();
    return size > 10 ? size : 11;
}

void Tyo::setcaption(const std::string& value) {
    setColor(colour);
    lab->setColor(colour);
    lab->font().setColor(fontcolour);
    // Wrap at a width: the label keeps its width while it measures its text.
    auto wrapAt = [this, &value](int32_t width) {
        lab->setCaption("");
        lab->setHeight(0);
        lab->setWidth(width);
        lab->setCaption(value);
    };
    lab->setCaption(value);
    if (lab->width() < labelwidth) {
        wrapAt(labelwidth);
        // The label shrinks to its widest line; the box keeps the wrapping width all the same,
        // so that a short message still gives a box of the usual size.
        if (lab->width() < labelwidth)
            lab->setWidth(labelwidth);
        if (lab->width() < G(120))
            lab->setWidth(G(120));
    }
    // A word wider than the wrapping width (a file's path) widens the label: the text is
    // wrapped again at that width, so that the lines and the height are those shown.
    if (lab->width() > labelwidth && lab->height() > 0)
        wrapAt(lab->width());
    setBounds(0, 0, lab->width() + G(12), lab->height() + G(32));
    // A box whose size did not change gets no resize event; the buttons must follow the
    // captions all the same.
    doResize(this);
}

int32_t Tyo::showModal() {
    // A box shown from inside another (a timer fires in its loop) leaves the flag set for the
    // outer one when it closes.
    struct Flag {
        bool previous = yoActive;
        Flag() { yoActive = true; }
        ~Flag() { yoActive = previous; }
        Flag(const Flag&) = delete;
        Flag& operator=(const Flag&) = delete;
    } flag;
    setColor(colour);
    return TForm::showModal();
}

void Tyo::doResize(TObject* /*sender*/) {
    // Text widths in the form's font, as the captions are laid out.
    plat::gfx::DC dc;
    plat::gfx::Canvas measure(&dc);
    measure.font().assign(font());
    const int32_t w = clientWidth();
    const int32_t h = clientHeight();
    box1.right = w - G(4);
    box1.bottom = h - G(4);
    box1.left = box1.right - G(8) - measure.textWidth(cap1);
    box1.top = box1.bottom - G(18);
    // Each further button stands left of the one before it, with the same bottom and height.
    const TRect* previous = &box1;
    auto placeLeft = [&](TRect& box, const std::string& caption) {
        box.right = previous->left - G(4);
        box.bottom = previous->bottom;
        box.top = previous->top;
        box.left = box.right - G(8) - measure.textWidth(caption);
        previous = &box;
    };
    if (!cap2.empty())
        placeLeft(box2, cap2);
    if (!cap3.empty())
        placeLeft(box3, cap3);
    lab->setBounds(G(6), G(4), lab->width(), lab->height());
}

void Tyo::paint() {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(interfaceFontName());
    c.font().setSize(interfaceFontSize());
    c.font().setColor(fontcolour);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(color());
    c.pen().setColor(0x000000);
    const TRect r = clientRect();
    c.rectangle(r);
    c.pen().setColor(fontcolour);
    c.rectangle(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    auto button = [&](const TRect& box, const std::string& caption) {
        c.rectangle(box);
        if (fontman)
            fontman->VCentredText(c, box.left + G(3), box.top, box.bottom, caption);
        else
            c.textOut(box.left + G(3), box.top, caption);
    };
    button(box1, cap1);
    if (!cap2.empty())
        button(box2, cap2);
    if (!cap3.empty())
        button(box3, cap3);
}

// ---- input

void Tyo::doMouseDown(TObject* /*sender*/, TMouseButton /*button*/, TShiftState /*shift*/,
                      int32_t x, int32_t y) {
    downx = x;
    downy = y;
    dragging = true;
}

void Tyo::doMouseMove(TObject* /*sender*/, TShiftState /*shift*/, int32_t x, int32_t y) {
    if (!dragging)
        return;
    try {
        setBounds(left() + x - downx, top() + y - downy, width(), height());
    } catch (const EAbortRun&) {
        throw;
    } catch (const std::exception&) {
        // A box that cannot move stays where it is.
    }
}

void Tyo::doMouseUp(TObject* /*sender*/, TMouseButton button, TShiftState /*shift*/, int32_t x,
                    int32_t y) {
    dragging = false;
    if (button == TMouseButton::mbRight) {
        setModalResult(2);
        return;
    }
    // The point is taken in the coordinates of the control that was released on.
    const TPoint p{x, y};
    if (box1.contains(p))
        setModalResult(1);
    else if (!cap2.empty() && box2.contains(p))
        setModalResult(2);
    else if (!cap3.empty() && box3.contains(p))
        setModalResult(7);
}

void Tyo::doKeyDown(TObject* /*sender*/, uint16_t& /*key*/, TShiftState /*shift*/) {
    gonedown = true;
}

void Tyo::doKeyUp(TObject* /*sender*/, uint16_t& /*key*/, TShiftState /*shift*/) {
    // The release of a key that went down before the box appeared does not close it.
    if (!gonedown)
        return;
    gonedown = false;
    setModalResult(2);
}

} // namespace qv

/*
 * Implements a push button that draws itself, from mouse input through state changes to pixels.
 * The mouse handlers feed setHover and setstate, which update fhover and fstate and ask for a
 * repaint; paint then composes the picture on a scratch bitmap and copies it to the window.
 * paintPicture draws the face and leaves the rest to paintCaption or paintGlyph, depending on ch
 * and option. A button that is disabled, or whose parent is, ignores the mouse. Captions are
 * measured on the same scratch canvas, so no font, pen or brush set there outlasts the next use by
 * another button.
 */
#include "controls/TQVbutton.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "bitmap/TosDraw.h"
#include "foundation/SymbolIcons.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Form.h"

#include <cmath>
#include <exception>

namespace qv {

using plat::gfx::Canvas;
using plat::ui::TMouseButton;
using plat::ui::TShiftState;

namespace {

// Red sits in the low byte, so kRed is 0x0000FF and kBlue is 0xFF0000.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kGrey = rgb(128, 128, 128);
constexpr TColor kLight = rgb(220, 220, 220);
constexpr TColor kBlue = rgb(0, 0, 255);
constexpr TColor kRed = rgb(255, 0, 0);

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
int32_t stdSize() {
    return os ? os->fontsize() : 8;
}
int32_t arialSize(double n) {
    return os ? os->ArialFontSize(n) : plat::trunc32(n);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
std::string namedFont(const std::string& name) {
    return fontman ? fontman->getFontName(name) : name;
}
std::string glyph(char32_t cp) {
    std::string s;
    plat::appendUtf8(s, cp);
    return s;
}

// The one scratch picture of every button; it grows and never shrinks.
TcanvasBitmap& scratch() {
    static TcanvasBitmap bm(1, 1);
    return bm;
}

// A failure inside a paint is shown once, after the paint, from the message loop: a box shown
// from inside the paint would repaint the button and fail again, without end.
class TpaintFailure : public plat::TObject {
public:
    QV_CLASS_NAMES(TpaintFailure, "r_button")
    std::string text;
    // Never goes back to false, so one box at most appears for all buttons together; later
    // failures are only logged.
    bool shown = false;
    void show(plat::TObject* /*sender*/) {
        if (!text.empty())
            r_base::yo(text);
        text.clear();
    }
};
// Static, because the delayed call refers to this object after the failed paint has returned, when
// the button itself may be gone.
TpaintFailure& paintFailure() {
    static TpaintFailure pf;
    return pf;
}

void setFont(Canvas& c, const std::string& face, int32_t size, bool isBold) {
    c.font().setName(face);
    c.font().setSize(size);
    c.font().setStyle(isBold ? plat::gfx::fsBold : plat::gfx::TFontStyles{0});
}

// Centres the text on (x, y) by its cell.
void centredText(Canvas& c, int32_t x, int32_t y, const std::string& s) {
    const auto sz = c.textExtent(s);
    c.textOut(x - sz.cx / 2, y - sz.cy / 2, s);
}

} // namespace

TQVbutton::TQVbutton(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    TQVcontrol::setEnabled(true);
    setCursor(plat::ui::crHandPoint);
    colour = r_colour::levelcolour(1.8);
    disabledColour = r_colour::FadeColour(colour, kLight, 70);
    // The base version is called by name; the button's own override would go through setBoundsL,
    // which can replace the colours just set.
    TQVcontrol::setBounds(left(), top(), width(), gp(20));
    fsize = static_cast<uint32_t>(stdSize());
    onMouseMove = {this, &TQVbutton::doMouseMove};
    onMouseDown = {this, &TQVbutton::doMouseDown};
    onMouseUp = {this, &TQVbutton::doMouseUp};
}

TQVbutton::~TQVbutton() = default;

// A button keeps its own ffenabled when its parent is disabled, so the handlers and the painting
// ask for both. Only the direct parent is looked at.
bool TQVbutton::parentDisabled() const {
    return parent() && !parent()->enabled();
}

// With a TQVcontrol parent each call overwrites colour and disabledColour, so a caller with
// colours of its own must set them afterwards. The two-argument setBounds, setBoundsR and
// setCaption go straight to the base and leave the colours alone.
int32_t TQVbutton::setBoundsL(int32_t l, int32_t t, int32_t w, int32_t h) {
    if (auto* p = dynamic_cast<TQVcontrol*>(parent())) {
        colour = r_colour::FadeColour(p->colour, kWhite, 40);
        disabledColour = r_colour::FadeColour(p->colour, kLight, 60);
    }
    TQVcontrol::setBounds(l, t, w, h);
    invalidate();
    return l + w;
}

void TQVbutton::setBounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    (void)setBoundsL(l, t, w, h);
}

int32_t TQVbutton::setBounds(int32_t l, int32_t t) {
    TQVcontrol::setBounds(l, t, width(), gp(20));
    return l + width();
}

// The answer can serve as the base for the next button to the left: right 300 with a width of 60
// gives 240.
int32_t TQVbutton::setBoundsR(int32_t right, int32_t t) {
    TQVcontrol::setBounds(right - width(), t, width(), gp(20));
    return left();
}

// Does not measure the caption again; an autoSize button gets its new width at the next
// setCaption.
void TQVbutton::setfsize(uint32_t v) {
    fsize = v;
    canvas().font().setSize(static_cast<int32_t>(v));
}

void TQVbutton::setEnabled(bool v) {
    // Set before the base call, so the button acts on the new value even if the base throws; the
    // cursor and onEnable follow in that case too. onEnable is raised on every call, also when the
    // value did not change.
    ffenabled = v;
    invalidate();
    try {
        TQVcontrol::setEnabled(v);
    } catch (...) {
    }
    setCursor(v ? plat::ui::crHandPoint : plat::ui::crNo);
    if (onEnable)
        onEnable(this);
}

void TQVbutton::setCaption(const std::string& v) {
    fcaption = v;
    TQVcontrol::setCaption(v);
    if (autoSize) {
        Canvas& c = getBackCanvas();
        // The face, size and weight must match those in paintCaption, or the measured width will
        // not fit the drawn text.
        if (bold)
            setFont(c, uiFont(), plat::round32(fsize * 1.2), true);
        else
            setFont(c, uiFont(), static_cast<int32_t>(fsize), false);
        // Room is added for the margins, then the glyph, then the arrow. With unscaled lengths, a
        // text 40 wide gives 52 for option 0, 70 for option 7, and 88 for option 7 with an arrow.
        // minwidth applies last, as a lower limit.
        int32_t w = gp(12) + c.textWidth(fcaption);
        if (option == 32)
            w += gp(12);
        else if (option == 33)
            w += gp(24);
        else if (option != 0)
            w += gp(18);
        if (hasrightarrow || hasDownArrow)
            w += gp(18);
        if (w < minwidth)
            w = minwidth;
        // The left edge stays put, so a button aligned by its right edge must be placed again
        // after a caption change.
        TQVcontrol::setBounds(left(), top(), w, height());
    }
    invalidate();
}

void TQVbutton::redraw() {
    invalidate();
}

void TQVbutton::setstate(int32_t v) {
    // The state is left as it was; only a capture still held is given up.
    if (!ffenabled || parentDisabled()) {
        setMouseCapture(false);
        return;
    }
    fstate = v;
    if (v == kPressed) {
        // setHover calls back into here with the current state, so a state button that is down
        // loses its hover flag again at once and its text stays in fontcolour.
        if (isStateBut) {
            fhover = false;
            invalidate();
        } else {
            setMouseCapture(true);
        }
        invalidate();
    } else if (v == kReleased) {
        // With the pointer still on the button the capture is kept here, and doMouseUp gives it
        // up. Once hover is lost, the capture goes and the button is repainted at once.
        if (!fhover) {
            setMouseCapture(false);
            repaint();
        }
        invalidate();
    }
}

void TQVbutton::setHover(bool v) {
    if (ffenabled && !parentDisabled() && v != fhover) {
        fhover = v;
        // Passes the unchanged state through setstate just for its repaint and capture handling.
        setstate(fstate);
    }
}

// One canvas serves all buttons, so set the font before each measurement.
Canvas& TQVbutton::getBackCanvas() {
    return scratch().canvas();
}

void TQVbutton::doMouseMove(plat::TObject*, TShiftState shift, int32_t x, int32_t y) {
    if (!ffenabled || parentDisabled())
        return;
    // The far edges are outside: a width of 80 takes x from 0 to 79. During a capture the pointer
    // can lie beyond them, which turns hover off while the button is still held.
    setHover(x >= 0 && y >= 0 && x < width() && y < height());
    // A state button that is down counts as pressed, so it also reports moves made with no mouse
    // button held.
    if (fstate == kPressed) {
        moveTp = {x, y};
        fshift = shift;
        if (onMove)
            onMove(this);
    }
}

void TQVbutton::doMouseDown(plat::TObject*, TMouseButton, TShiftState shift, int32_t x, int32_t y) {
    if (!ffenabled || parentDisabled()) {
        setMouseCapture(false);
        return;
    }
    // A quick button takes no presses and raises none of the press events; its pressed look comes
    // from code that sets the state.
    if (isQuickBut)
        return;
    downTp = {x, y};
    moveTp = downTp;
    // A state button toggles on the press, not on the release, and doMouseUp leaves its state
    // alone.
    if (isStateBut && fstate == kPressed)
        setstate(kReleased);
    else
        setstate(kPressed);
    fshift = shift;
    // setstate captures only when an ordinary button goes down, so this line is what brings a
    // state button its mouse-up from outside its bounds.
    setMouseCapture(true);
    if (onDown)
        onDown(this);
}

void TQVbutton::doMouseUp(plat::TObject*, TMouseButton, TShiftState shift, int32_t x, int32_t y) {
    if (!ffenabled || parentDisabled()) {
        setMouseCapture(false);
        return;
    }
    if (isQuickBut)
        return;
    if (isStateBut)
        setMouseCapture(false);
    else
        setstate(kReleased);
    // The handlers run in a fixed order: onMove with the final position, onUp, then onClick.
    // moveTp is therefore current in all three.
    moveTp = {x, y};
    setMouseCapture(false);
    if (onMove)
        onMove(this);
    fshift = shift;
    if (onUp)
        onUp(this);
    // A click handler takes precedence: while onClick is set, modalResult is not passed to the
    // form.
    if (onClick) {
        // Hover goes before the handler runs, so the button is not left lit if the handler opens
        // another window. setHover does nothing if onMove or onUp has just disabled the button;
        // the plain assignment covers that case.
        setHover(false);
        fhover = false;
        onClick(this);
        // The options strip is the last 12 pixels, the same 12 that paintCaption marks with a
        // divider: at a width of 100, x from 88 to 100. onOption comes after onClick, not in place
        // of it.
        if (hasOptions && onOption && x >= width() - 12 && x <= width())
            onOption(this);
    } else if (modalResult != 0) {
        try {
            if (auto* f = plat::ui::getParentForm(this))
                f->setModalResult(modalResult);
        } catch (...) {
        }
    }
}

void TQVbutton::wndProc(plat::ui::TMessage& message) {
    // The base handles the message first; the repaint then asks focused() whether to draw the
    // frame.
    TQVcontrol::wndProc(message);
    if (message.msg == plat::ui::WM_SETFOCUS || message.msg == plat::ui::WM_KILLFOCUS)
        invalidate();
}

void TQVbutton::paint() {
    const int32_t w = width();
    const int32_t h = height();
    if (w <= 0 || h <= 0)
        return;
    try {
        TcanvasBitmap& sb = scratch();
        sb.grow(w, h);
        paintPicture(sb.canvas(), w, h);
        const bool pressed = fstate == kPressed;
        // The picture moves right and down while pressed, except on a quick button. Unscaled, a
        // pressed 80 by 20 button gets the box 2, 2, 82, 22. paintPicture computes the same offset
        // for itself, so the two must stay in step.
        const int32_t q = pressed && !isQuickBut ? gp(2) : 0;
        const TRect box{q, q, w + q, h + q};
        // Runs before the copy, so what a handler draws on getBackCanvas() becomes part of the
        // picture. onDraw runs after the copy and is for drawing on the button itself.
        if (onDrawing)
            onDrawing(this, nullptr, pressed, box);
        // The scratch bitmap may be larger than this button and hold remains of others, so only w
        // by h is copied.
        canvas().copyRect(TRect{0, 0, w, h}, sb.canvas(), TRect{0, 0, w, h});
        if (onDraw)
            onDraw(this, nullptr, pressed, box);
        if (focused() && !isQuickBut) {
            Canvas& c = canvas();
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.pen().setColor(kBlue);
            c.pen().setWidth(2);
            // Starts at 1 because the pen is 2 wide and would lose half its line at the left and
            // top edges if it started at 0.
            c.rectangle(TRect{1, 1, w, h});
            c.pen().setWidth(1);
        }
    } catch (const std::exception& e) {
        log(std::string("TQVbutton paint: ") + e.what());
        paintPlain();
        auto& pf = paintFailure();
        if (!pf.shown && os) {
            // Set before the call is queued, so another failing paint before the box appears does
            // not queue a second one.
            pf.shown = true;
            pf.text = "TQVbutton paint: \n" + std::to_string(w) + "\n" + std::to_string(h);
            (void)os->delay(0, {&pf, &TpaintFailure::show});
        }
    }
}

// The fallback after a failed paint is a single fill, and a failure here is swallowed so that it
// does not leave the paint handler.
void TQVbutton::paintPlain() {
    try {
        Canvas& c = canvas();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(ffenabled ? colour : disabledColour);
        c.fillRect(clientRect());
    } catch (...) {
    }
}

void TQVbutton::paintPicture(Canvas& c, int32_t w, int32_t h) {
    const bool pressed = fstate == kPressed;
    const bool disabled = !ffenabled || parentDisabled();
    const int32_t q = pressed && !isQuickBut ? gp(2) : 0;
    const TRect r{0, 0, w, h};
    TColor face = 0;
    // The canvas still carries the pen and brush of the last button drawn, so both are set afresh.
    c.pen().setWidth(1);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    if (pressed) {
        face = (isStateBut || isQuickBut) ? selectedColour : rgb(234, 234, 234);
        c.brush().setColor(face);
        c.pen().setColor(kGrey);
        c.rectangle(r);
        c.pen().setColor(downLineColour);
        c.moveTo(r.left, r.bottom - 1);
        c.lineTo(r.right - 1, r.bottom - 1);
        c.lineTo(r.right - 1, r.top);
    } else {
        // Disabled wins over hover, and hover over the plain face. A hovercolour of 0 means unset
        // and gives a lighter shade of colour, so pure black cannot be chosen as the hover colour.
        if (disabled)
            face = disabledColour;
        else if (fhover)
            face = hovercolour != 0 ? hovercolour : r_colour::FadeColour(colour, kWhite, 50);
        else
            face = colour;
        c.brush().setColor(face);
        c.pen().setColor(boldEdgeColour);
        c.rectangle(r);
        c.pen().setColor(kLight);
        c.moveTo(r.left, r.bottom - 1);
        c.lineTo(r.left, r.top);
        c.lineTo(r.right, r.top);
        if (fhover && !disabled && osDraw)
            osDraw->getBlend().Tint(c, r, kRed, 3);
    }
    if (toolicon && !toolbm)
        toolbm = std::make_unique<plat::gfx::Bitmap>(32, 32, plat::gfx::PixelFormat::Bgr24);
    if (toolbm) {
        TcanvasBitmap tmp(32, 32);
        tmp.fill(face);
        *toolbm = tmp.bitmap();
    }
    TColor textColour = fhover ? fontHoverColour : fontcolour;
    if (disabled)
        textColour = kGrey;
    c.font().setColor(textColour);
    c.font().setSize(stdSize());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    // A nonzero ch wins over option. Options 0, 16 and those above 34 show the caption, and the
    // others go to paintGlyph.
    if (ch != 0) {
        // The size grows with widthLimit and equals the standard size at 0.8: from a standard size
        // of 8, 0.4 gives 4 and 1.2 gives 12.
        setFont(c, uiFont(), plat::round32(stdSize() * widthLimit / 0.8), false);
        centredText(c, w / 2, (r.top + r.bottom) / 2 + q, glyph(ch));
    } else if (option == 0 || option == 16 || option > 34) {
        paintCaption(c, q);
    } else {
        paintGlyph(c, q, face);
    }
}

void TQVbutton::paintCaption(Canvas& c, int32_t q) {
    const int32_t w = width();
    const int32_t h = height();
    const bool disabled = !ffenabled || parentDisabled();
    const int32_t gap = toolicon ? 34 : 0;
    setFont(c, uiFont(), bold ? plat::round32(fsize * 1.2) : static_cast<int32_t>(fsize), bold);
    const int32_t tw = c.textWidth(fcaption);
    // Only the left-aligned start takes in the icon gap, fixx and the press offset. Unscaled, with
    // a width of 100 and a text of 40, the text starts at 6; align 2 gives 54, or 42 beside an
    // options strip, and align 6 gives 30.
    int32_t x = gp(6) + q + gap + fixx;
    if (align == 2)
        x = w - (tw + gp(6)) - (hasOptions ? 12 : 0);
    else if (align == 6)
        x = (w - tw) / 2;
    auto put = [&](int32_t px, int32_t py) {
        if (!fontman) {
            c.textOut(px, py, fcaption);
            return;
        }
        // A nonzero texttop fixes the top of the text. The bracket leaves only the extra pixel of
        // the white copy: texttop 3 with an offset of 2 puts the main text at 5 and the copy at 6.
        if (texttop != 0)
            fontman->TopTextOut(c, px, texttop + q + (py - h / 2 - q), fcaption);
        else
            fontman->VCentredText(c, px, py, fcaption);
    };
    const TColor textColour = c.font().color();
    // The white copy, one pixel right and down, goes first and the grey text over it, which makes
    // the caption look engraved.
    if (disabled) {
        c.font().setColor(kWhite);
        put(x + 1, h / 2 + q + 1);
        c.font().setColor(kGrey);
    }
    put(x, h / 2 + q);
    c.font().setColor(textColour);
    if (toolicon && toolbm) {
        TcanvasBitmap tb(32, 32);
        tb.canvas().draw(0, 0, *toolicon);
        *toolbm = tb.bitmap();
        c.stretchDraw(TRect{q + 3, q + 2, q + 3 + gp(22), q + 2 + gp(22)}, *toolbm);
        // The shifted icon can run over the edge lines: unscaled, it ends at 26, past the bottom
        // of a button 20 high. The lines are drawn again on top.
        if (q > 0) {
            c.pen().setColor(downLineColour);
            c.moveTo(0, h - 1);
            c.lineTo(w - 1, h - 1);
            c.lineTo(w - 1, 0);
        }
    }
    if (hasOptions) {
        c.pen().setColor(kGrey);
        c.moveTo(w + q - 12, q);
        c.lineTo(w + q - 12, h);
        c.pen().setColor(kWhite);
        c.moveTo(w + q - 11, q);
        c.lineTo(w + q - 11, h - 2);
        setFont(c, "Arial", stdSize(), false);
        if (fontman)
            fontman->BaseTextOut(c, w + q - 11, h + q - 4, "\u25BA");
    }
    if (hasDownArrow || hasrightarrow) {
        setFont(c, "Arial", os ? os->fontsize(7.0) : 7, false);
        // The down arrow wins when both flags are set.
        const std::string a = hasDownArrow ? "\u25BC" : "\u25BA";
        const auto sz = c.textExtent(a);
        c.textOut(w + q - 13, (h - sz.cy) / 2, a);
    }
}

void TQVbutton::paintGlyph(Canvas& c, int32_t q, TColor /*faceColour*/) {
    const int32_t w = width();
    const int32_t h = height();
    const bool disabled = !ffenabled || parentDisabled();
    const int32_t cx = w / 2 + q;
    const int32_t cy = h / 2 + q;
    const std::string wing = namedFont("Wingdings");
    const std::string web = namedFont("Webdings");
    // The webding rule: Arial size 11, capped by width x widthLimit (0 while it is 0).
    auto webSize = [&]() {
        // For example, a size of 11 on a button 20 wide with widthLimit 0.4 is capped to 8.
        int32_t s = arialSize(11);
        if (s > w * widthLimit)
            s = plat::round32(w * widthLimit);
        return s;
    };
    auto webCentred = [&](char32_t code, double factor = 1.0) {
        setFont(c, web, plat::round32(webSize() * factor), false);
        symbolCentred(c, cx, cy, code);
    };
    // Draws a symbol at the left with the caption after it. The symbol grows with fsize: unscaled,
    // 13 at the standard 8 becomes 26 at 16.
    auto iconGlyph = [&](const std::string& face, char32_t code, int32_t gapWidth) {
        const TColor keep = c.font().color();
        setFont(c, face, plat::round32(arialSize(13) * static_cast<double>(fsize) / stdSize()),
                false);
        c.font().setColor(option == 31 ? kRed : (disabled ? kGrey : kBlue));
        int32_t gx = q + 5;
        int32_t gy = q + 1;
        if (option == 23) {
            gx = q + extraMargin + 5;
            gy = q + extraMargin + 1;
        }
        symbolTextOut(c, gx, gy, code);
        if (option == 31)
            c.font().setColor(0);
        setFont(c, uiFont(), bold ? plat::round32(fsize * 1.2) : static_cast<int32_t>(fsize), bold);
        c.font().setColor(option == 31 ? 0 : keep);
        if (!fcaption.empty()) {
            // gapWidth matches the room setCaption adds, gp(18) or gp(24) for option 33. Unscaled
            // and released, the text starts at 25 or 31, which leaves 5 pixels after it in an
            // autosized button.
            if (fontman)
                fontman->VCentredText(c, gp(q + gapWidth + 7), h / 2 + q, fcaption);
            else
                c.textOut(gp(q + gapWidth + 7), 0, fcaption);
        }
    };
    switch (option) {
    case 1:
    case 12:
        setFont(c, "Arial", arialSize(14), true);
        centredText(c, cx, cy, option == 1 ? "+" : "-");
        break;
    case 2: {
        setFont(c, wing, stdSize(), false);
        const int32_t inset = h / 8;
        if (fontman)
            fontman->drawCharInBox(c, glyph(176), wing,
                                   TRect{inset + q, inset + q, w - inset + q, h - inset + q});
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
        // The option number doubles as the digit to draw: option 3 gives code 51, the character 3.
        webCentred(static_cast<char32_t>(48 + option));
        break;
    case 9:
    case 10:
        webCentred(static_cast<char32_t>(48 + option));
        break;
    case 14:
        webCentred(105);
        break;
    case 21:
        webCentred(59);
        break;
    case 24:
        webCentred(72);
        break;
    case 25:
        webCentred(114, 0.8);
        break;
    case 29:
        webCentred(115);
        break;
    case 7:
        iconGlyph(wing, 202, 18);
        break;
    case 8:
        iconGlyph(wing, 195, 18);
        break;
    case 19:
        iconGlyph(web, 126, 18);
        break;
    case 22:
        iconGlyph(web, 202, 18);
        break;
    case 23:
        iconGlyph(web, 64, 18);
        break;
    case 26:
        iconGlyph(wing, 248, 18);
        break;
    case 27:
        iconGlyph(wing, 196, 18);
        break;
    case 28:
    case 30:
        iconGlyph(wing, 199, 18);
        break;
    case 31:
        iconGlyph(wing, 253, 18);
        break;
    case 33:
        iconGlyph(wing, 38, 24);
        break;
    case 11:
    case 13:
        setFont(c, wing, arialSize(10), false);
        c.font().setColor(kBlue);
        symbolCentred(c, cx, cy, option == 11 ? 197 : 48);
        break;
    case 15: {
        setFont(c, "Arial", arialSize(11), false);
        const std::string dot = "\u25CF";
        c.textOut(w / 2 + fixx - c.textWidth(dot) / 2, q + fixy, dot);
        break;
    }
    case 17:
        setFont(c, "Times New Roman", arialSize(7), false);
        centredText(c, cx, cy, "1:1");
        break;
    case 18:
    case 20:
        setFont(c, option == 18 ? wing : web, arialSize(option == 18 ? 11 : 10), false);
        symbolCentred(c, cx, (q + h + q) / 2, option == 18 ? 51 : 113);
        break;
    case 32: {
        setFont(c, uiFont(), static_cast<int32_t>(fsize), true);
        if (fontman)
            fontman->VCentredText(c, gp(q + 7), h / 2, fcaption);
        setFont(c, "Arial", plat::round32(fsize * 0.9), false);
        // The arrow stands in the extra room that setCaption adds for option 32.
        c.textOut(w - gp(13) + q, gp(4) + q, "\u25BC");
        break;
    }
    case 34: {
        c.pen().setColor(disabled ? kGrey : 0);
        const int32_t x = w / 2 + q - 1;
        const int32_t y = h / 2 + q - 1;
        // The four-way arrow scales with the width: 30 gives arms of 10 and heads of 3.
        const int32_t a = w / 3;
        const int32_t b = a / 3;
        // Draws one arrow head, with its tip as the middle point. lineTo leaves out its end pixel,
        // so the callers put the third point one pixel further along the diagonal.
        auto stroke = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
            c.moveTo(x1, y1);
            c.lineTo(x2, y2);
            c.lineTo(x3, y3);
        };
        c.moveTo(x - a, y);
        c.lineTo(x + a, y);
        c.moveTo(x, y - a);
        c.lineTo(x, y + a);
        stroke(x - a + b, y + b, x - a, y, x - a + b + 1, y - b - 1);
        stroke(x + a - b, y + b, x + a, y, x + a - b - 1, y - b - 1);
        stroke(x - b, y - a + b, x, y - a, x + b + 1, y - a + b + 1);
        stroke(x - b, y + a - b, x, y + a, x + b + 1, y + a - b - 1);
        break;
    }
    // Options 1 to 15 and 17 to 34, which are all that paintPicture sends here, have cases above.
    default:
        break;
    }
}

} // namespace qv

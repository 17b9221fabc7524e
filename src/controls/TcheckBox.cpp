/*
 * Draws a check box or radio mark with its caption into a bitmap and toggles on a mouse release.
 * Changes of state go to redraw, while caption, size and font scale changes go through doresize,
 * which may first fit the width to the caption. redraw builds the whole picture aside and copies
 * it into bm, and paint copies bm to the screen. The click event follows a release after a short
 * delay, and setting the state from code does not raise it.
 */
#include "controls/TcheckBox.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/TQVcontrol.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <exception>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr TColor rgb(int r, int g, int b) {
    // Red sits in the low byte, so rgb(0, 0, 255) is 255 << 16.
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kSilver = rgb(192, 192, 192);
constexpr TColor kBlue = rgb(0, 0, 255);
constexpr uint32_t kRescaleMessage = 32769;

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
    // Arial stands in when there is no services object or its font name is empty.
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
void setFont(Canvas& c, const std::string& face, int32_t size, bool isBold) {
    c.font().setName(face);
    c.font().setSize(size);
    // The whole style is replaced, so a bold left from earlier use is removed as well.
    c.font().setStyle(isBold ? plat::gfx::fsBold : plat::gfx::TFontStyles{0});
}

} // namespace

TcheckBox::TcheckBox(plat::ui::TComponent* aowner)
    : TCustomControl(aowner), bm(std::make_unique<TcanvasBitmap>(1, 1)) {
    if (auto* p = dynamic_cast<TQVcontrol*>(parent()))
        fcolour = p->colour;
    else
        fcolour = dlgColour;
    setColor(fcolour);
    fontsize = stdSize();
    setCursor(plat::ui::crHandPoint);
    // The handlers are connected before setBounds, so the first sizing can already reach doresize.
    onMouseUp = {this, &TcheckBox::doMouseUp};
    onResize = {this, &TcheckBox::doresize};
    setBounds(left(), top(), gp(100), gp(16));
}

TcheckBox::~TcheckBox() = default;

void TcheckBox::setColour(TColor value) {
    fcolour = value;
    setColor(value);
}

void TcheckBox::setCaption(const std::string& value) {
    fcaption = value;
    // A new caption may need another width, so the call goes through the layout and not straight
    // to redraw.
    doresize(this);
}

void TcheckBox::setEnabled(bool value) {
    fenabled = value;
    // redraw reads fenabled, while the base class keeps its own state for input.
    TCustomControl::setEnabled(value);
    redraw();
}

void TcheckBox::setchecked(bool value) {
    fchecked = value;
    redraw();
}

void TcheckBox::setVarious(bool value) {
    fvarious = value;
    redraw();
}

int32_t TcheckBox::getNwidth() {
    int32_t w = width();
    try {
        int32_t t = gp(150);
        if (!fcaption.empty()) {
            Canvas& c = bm->canvas();
            // A checked radio button is drawn bold. Measuring in bold whether or not it is checked
            // keeps the width steady when it is toggled.
            setFont(c, uiFont(), fontsize, asRadio);
            t = c.textWidth(fcaption);
        }
        // The 2.5 font sizes match the caption's indent in redraw: text of 60 at size 8 gives 60 +
        // 20 + 4 = 84.
        w = t + plat::round32(fontsize * 2.5) + 4;
    } catch (const std::exception&) {
        w = width();
    }
    return std::max(w, gp(18));
}

void TcheckBox::doresize(plat::TObject* /*sender*/) {
    if (fauto && !fcaption.empty()) {
        const int32_t w = getNwidth();
        // setBounds can bring control back here through onResize. The second pass finds the width
        // already right, which ends the recursion.
        if (w != width()) {
            // The right edge stays put: left 100 and width 120 shrinking to 84 move the left to
            // 136, and the edge remains at 220.
            const int32_t l = rightaligned ? left() + width() - w : left();
            setBounds(l, top(), w, height());
        }
    }
    bm->setSize(width(), height());
    redraw();
    invalidate();
}

void TcheckBox::redraw() {
    // A bitmap 1 pixel wide has not been given a real size yet.
    if (!bm || bm->width() <= 1)
        return;
    try {
        // Colour 0 counts as unset and is replaced by the parent's colour. The value found is
        // stored, so later changes of the parent's colour are not followed.
        if (fcolour == 0 && parent()) {
            if (auto* p = dynamic_cast<TQVcontrol*>(parent()))
                fcolour = p->colour;
            else
                fcolour = parent()->color();
        }
        // Drawn aside and taken only when complete: a failure leaves the previous picture.
        TcanvasBitmap pic(bm->width(), bm->height());
        pic.fill(fcolour);
        Canvas& c = pic.canvas();
        const int32_t w = pic.width();
        const int32_t h = pic.height();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);

        TColor capColour = fontcolour;
        bool bold = false;
        // Disabled takes precedence over checked, so a checked box that is disabled still has a
        // silver caption.
        if (!fenabled)
            capColour = kSilver;
        else if (fchecked)
            capColour = selectedFontColour;
        if (fchecked && asRadio)
            bold = true;
        setFont(c, uiFont(), fontsize, bold);
        c.font().setColor(capColour);
        const int32_t p = plat::round32(fontsize * 2.5);
        if (!fcaption.empty()) {
            if (rightaligned) {
                const auto sz = c.textExtent(fcaption);
                // The mark stands at the right edge and the caption ends p pixels before the edge:
                // with w = 200, p = 20 and text of 60 it starts at 120.
                c.textOut(w - p - sz.cx, h / 2 - sz.cy / 2, fcaption);
            } else if (fauto) {
                const std::size_t bracket = fcaption.find('[');
                // From the first bracket on, the caption is drawn in blue. A disabled control
                // takes the other branch and keeps one colour.
                if (fenabled && bracket != std::string::npos) {
                    const std::string before = fcaption.substr(0, bracket);
                    const std::string rest = fcaption.substr(bracket);
                    // The height comes from the whole caption, so both parts share one y.
                    const auto sz = c.textExtent(fcaption);
                    const int32_t y = (h - sz.cy) / 2;
                    c.textOut(p, y, before);
                    const int32_t x2 = p + c.textWidth(before);
                    c.font().setColor(kBlue);
                    c.textOut(x2, y, rest);
                    c.font().setColor(capColour);
                } else {
                    const auto sz = c.textExtent(fcaption);
                    c.textOut(p, (h - sz.cy) / 2, fcaption);
                }
            } else if (fontman) {
                (void)fontman->WordWrap(c, p, gp(4), w - gp(18), fcaption);
            } else {
                // Without the font manager the caption is a single unwrapped line.
                c.textOut(p, gp(4), fcaption);
            }
        }

        TColor glyphColour = capColour;
        // With a white caption colour the mark takes the caption's colour. Otherwise its state
        // decides, tested in the order disabled, various, unchecked, negative.
        if (fontcolour != kWhite) {
            if (!fenabled)
                glyphColour = kSilver;
            else if (fvarious)
                glyphColour = varColour;
            else if (!fchecked)
                glyphColour = rgb(160, 0, 0);
            else if (negative)
                glyphColour = rgb(128, 0, 0);
            else
                glyphColour = rgb(0, 128, 0);
        }
        setFont(c, namedFont("Wingdings"),
                arialSize(plat::round32(fontsize * 9.0 / std::max(stdSize(), 1))), false);
        c.font().setColor(glyphColour);
        char32_t code = 0;
        // The various state wins over checked in both styles, and negative only changes the mark
        // of a checked box.
        if (asRadio)
            code = fvarious ? 165 : (fchecked ? 164 : 161);
        else
            code = fvarious ? 110 : (fchecked ? (negative ? 253 : 254) : 168);
        // The Wingdings of the fonts package has no crossed box (253): it is the empty box
        // (168) with a cross drawn inside.
        const bool crossed = code == 253;
        if (crossed)
            code = 168;
        const std::string g = glyph(code);
        const auto gs = c.textExtent(g);
        int32_t gx = 0;
        // This fixed top offset remains for wrapped captions, which start near the top. The other
        // layouts centre the mark vertically.
        int32_t gy = gp(3);
        if (rightaligned) {
            gx = w - gs.cx;
            gy = (h - gs.cy) / 2;
        } else if (fauto) {
            gy = (h - gs.cy) / 2;
        }
        c.textOut(gx, gy, g);
        if (crossed && fontman) {
            TRect ink{};
            (void)fontman->TextExtent(c, gx, gy, g, ink);
            // The cross is fitted to the painted box, not to the text extent, which can include
            // empty space around it.
            const int32_t side = std::min(ink.right - ink.left, ink.bottom - ink.top);
            const int32_t m = std::max(2, side / 4);
            // Very small boxes get no cross: a side of 4 has a margin of 2 on both sides and
            // nothing in between.
            if (side > 2 * m) {
                c.pen().setColor(glyphColour);
                c.pen().setWidth(std::max(1, side / 9));
                c.moveTo(ink.left + m, ink.top + m);
                c.lineTo(ink.right - m, ink.bottom - m);
                // A line leaves out its end point, so this diagonal starts and ends one pixel
                // further left to mirror the first. With a side of 12 and a margin of 3, they
                // cover columns 3 to 8 and 8 to 3.
                c.moveTo(ink.right - m - 1, ink.top + m);
                c.lineTo(ink.left + m - 1, ink.bottom - m);
                c.pen().setWidth(1);
            }
        }

        bm->canvas().draw(0, 0, pic.bitmap());
        indent = gp(14);
        // Without a window handle there is nothing on screen to refresh, and bm keeps the picture
        // for the first paint.
        if (handleAllocated())
            invalidate();
    } catch (...) {
        // The previous picture stays.
    }
}

void TcheckBox::wndProc(plat::ui::TMessage& message) {
    if (message.msg == kRescaleMessage) {
        // The standard size is read again, which replaces any size set on this control. The
        // message ends here and is not passed to the base class.
        fontsize = stdSize();
        doresize(this);
        return;
    }
    TCustomControl::wndProc(message);
}

void TcheckBox::paint() {
    if (bm)
        canvas().draw(0, 0, bm->bitmap());
}

void TcheckBox::doMouseUp(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                          plat::ui::TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {
    setchecked(!fchecked);
    // The state has already changed when the handler runs, and the delay lets this mouse event
    // finish first.
    if (onClick && os)
        os->delay(25, TNotifyEvent{this, &TcheckBox::fireClick}, this);
}

void TcheckBox::fireClick(plat::TObject* /*sender*/) {
    // Tested again, because the handler may have been removed during the delay.
    if (onClick)
        onClick(this);
}

} // namespace qv

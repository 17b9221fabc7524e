/*
 * Drawing, text and pointer helpers for the side bar: they scale sizes, choose fonts, paint rows
 * and gradients, shorten text and find the control at the pointer. Sizes and fonts come from the
 * global services objects, with a plain fallback when such an object is null. Helpers that need
 * the application test hasApplication() first and otherwise give null or a default point, or do
 * nothing. Brush, pen and font settings made on a canvas here stay set afterwards, so a caller
 * must set its own before drawing on.
 */
#include "controls/r_sidePanel_p.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace qv::sidepanel {

// Without the services object the value counts as pixels and is rounded, halves away from zero:
// 2.5 gives 3.
int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

int32_t uiSize() {
    return os ? os->fontsize() : 8;
}

// The fallback drops the fraction where gp rounds, so 8.7 gives 8.
int32_t sizeOf(double n) {
    return os ? os->fontsize(n) : static_cast<int32_t>(n);
}

std::string namedFont(const std::string& name) {
    return fontman ? fontman->getFontName(name) : name;
}

std::string glyph(char32_t cp) {
    std::string s;
    plat::appendUtf8(s, cp);
    return s;
}

TColor fade(TColor from, TColor to, double p) {
    return r_colour::FadeColour(from, to, p);
}

namespace {
// Each 8-bit channel is worked out on its own, so none carries into its neighbour. Dividing by n -
// 1 makes step 0 give a and the last step give exactly b: a channel going from 0 to 255 in 4 steps
// runs 0, 85, 170, 255. One step leaves nothing to divide by, hence the early return.
TColor mix(TColor a, TColor b, int32_t i, int32_t n) {
    if (n <= 1)
        return a;
    auto ch = [&](int shift) {
        const int32_t ca = (a >> shift) & 0xFF;
        const int32_t cb = (b >> shift) & 0xFF;
        return static_cast<TColor>((ca + (cb - ca) * i / (n - 1)) & 0xFF) << shift;
    };
    return ch(0) | ch(8) | ch(16);
}
} // namespace

void setFont(plat::gfx::Canvas& c, const std::string& face, int32_t size, uint8_t style,
             TColor colour) {
    c.font().setName(face);
    c.font().setSize(size);
    c.font().setStyle(style);
    c.font().setColor(colour);
}

void fillRow(plat::gfx::Canvas& c, int32_t w, int32_t h, TColor back, TColor pen) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect({0, 0, w, h});
    c.pen().setColor(pen);
    c.moveTo(0, h - 1);
    c.lineTo(w, h - 1);
}

void vgradient(plat::gfx::Canvas& c, const TRect& box, TColor top, TColor bottom) {
    const int32_t n = box.bottom - box.top;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // An empty or inverted box has n at 0 or below and paints nothing.
    for (int32_t i = 0; i < n; ++i) {
        c.brush().setColor(mix(top, bottom, i, n));
        c.fillRect({box.left, box.top + i, box.right, box.top + i + 1});
    }
}

void hgradient(plat::gfx::Canvas& c, const TRect& box, TColor left, TColor right) {
    const int32_t n = box.right - box.left;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    for (int32_t i = 0; i < n; ++i) {
        c.brush().setColor(mix(left, right, i, n));
        c.fillRect({box.left + i, box.top, box.left + i + 1, box.bottom});
    }
}

void dottedLine(plat::gfx::Canvas& c, int32_t x0, int32_t x1, int32_t y, TColor colour) {
    for (int32_t x = x0; x < x1; x += 2)
        c.setPixels(x, y, static_cast<int32_t>(colour));
}

plat::ui::TWinControl* mainWindow() {
    if (!plat::ui::hasApplication())
        return nullptr;
    plat::ui::Application& app = plat::ui::application();
    if (app.mainForm())
        return app.mainForm();
    return app.activeForm();
}

plat::ui::TControl* underPointer() {
    if (!plat::ui::hasApplication())
        return nullptr;
    plat::ui::Application& app = plat::ui::application();
    // The window at the pointer, not the hover record: the message hook reports a leave before
    // the application has moved its hover to the new control.
    if (plat::ui::TWinControl* c = app.findControl(app.windowFromPoint(app.cursorPos())))
        return c;
    return app.hoverControl();
}

TPoint pointer() {
    return plat::ui::hasApplication() ? plat::ui::application().cursorPos() : TPoint{};
}

bool isWithin(const plat::ui::TControl* control, const plat::ui::TControl* outer) {
    if (!outer)
        return false;
    // A null control skips the loop and answers false.
    for (const plat::ui::TControl* p = control; p; p = p->parent())
        if (p == outer)
            return true;
    return false;
}

std::string fitText(const plat::gfx::Canvas& c, const std::string& text, int32_t width) {
    if (c.textWidth(text) <= width)
        return text;
    std::string s = text;
    while (!s.empty()) {
        // Drop one whole character: its lead byte and any continuation bytes.
        std::size_t cut = s.size() - 1;
        // Bytes of the form 10xxxxxx continue a character: for a final "é" (C3 A9) cut steps back
        // from A9 to C3 and both go.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.erase(cut);
        if (c.textWidth(s + "...") <= width)
            break;
    }
    // If nothing fits, s is empty and the dots come back alone, even when they are wider than the
    // width.
    return s + "...";
}

WaitCursor::WaitCursor() {
    if (plat::ui::hasApplication())
        plat::ui::application().screen().setCursor(plat::ui::crHourGlass);
}

WaitCursor::~WaitCursor() {
    // This sets the default cursor, not the one shown before, so of two nested objects the inner
    // one's end already removes the hourglass.
    if (plat::ui::hasApplication())
        plat::ui::application().screen().setCursor(plat::ui::crDefault);
}

} // namespace qv::sidepanel

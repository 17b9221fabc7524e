/*
 * Draws a caption and, with auto-size on, fits the control's bounds to it. Setters that affect the
 * text's extent go through adjustBounds, which measures with the flags from textFlags; paint
 * starts from the same flags, so both wrap and treat "&" alike. Transparency has no field here: it
 * is the absence of csOpaque in the control style.
 */
#include "platform/ui/Label.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DrawText.h"

namespace qv::plat::ui {

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    setControlStyle(controlStyle() | csOpaque);
    parentColor = true;
    setBounds(0, 0, 65, 17);
}

void TLabel::setParent(TWinControl* parent) {
    TGraphicControl::setParent(parent);
    adjustBounds();
}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    adjustBounds();
}

void TLabel::setWordWrap(bool on) {
    if (on == wordWrap_)
        return;
    wordWrap_ = on;
    adjustBounds();
    invalidate();
}

void TLabel::setShowAccelChar(bool on) {
    if (on == showAccelChar_)
        return;
    showAccelChar_ = on;
    adjustBounds();
    invalidate();
}

bool TLabel::transparent() const {
    return !(controlStyle() & csOpaque);
}

void TLabel::setTransparent(bool on) {
    if (on == transparent())
        return;
    setControlStyle(on ? (controlStyle() & ~csOpaque) : (controlStyle() | csOpaque));
    invalidate();
}

uint32_t TLabel::textFlags() const {
    uint32_t f = DT_EXPANDTABS;
    if (wordWrap_)
        f |= DT_WORDBREAK;
    if (!showAccelChar_)
        f |= DT_NOPREFIX;
    return f;
}

void TLabel::textChanged() {
    adjustBounds();
    invalidate();
}

void TLabel::adjustBounds() {
    if (!autoSize_)
        return;
    gfx::DC dc;
    gfx::Canvas measure(&dc);
    measure.font().assign(font());
    std::string text = caption();
    // An empty label keeps the height of one line.
    if (text.empty() || (showAccelChar_ && text == "&"))
        text += ' ';
    // The current client width is the wrapping limit when word wrap is on, so the width set
    // beforehand decides how many lines the text takes.
    TRect r = clientRect();
    drawText(dc, text, r, textFlags() | DT_CALCRECT);
    int32_t x = left();
    // Keeps the right edge in place while the width changes. A label at left 10, 65 wide, whose
    // text needs 40 moves to 10 + 65 - 40 = 35, and its right edge stays at 75.
    if (alignment == TAlignment::taRightJustify)
        x += width() - r.right;
    setBounds(x, top(), r.right, r.bottom);
}

void TLabel::paint() {
    gfx::Canvas& c = canvas();
    const TRect client = clientRect();
    if (!transparent()) {
        c.brush().setColor(colorToRGB(color()));
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.fillRect(client);
    }
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    c.font().assign(font());
    uint32_t flags = textFlags();
    if (alignment == TAlignment::taCenter)
        flags |= DT_CENTER;
    else if (alignment == TAlignment::taRightJustify)
        flags |= DT_RIGHT;
    TRect r = client;
    // The text may span several lines, so its height is measured with the drawing flags before it
    // is placed. With a client height of 40 and a text height of 16, the top is 12 when centred
    // and 24 at the bottom. Text taller than the client gets a top above it.
    if (layout != TTextLayout::tlTop) {
        TRect calc = client;
        drawText(*c.handle(), caption(), calc, flags | DT_CALCRECT);
        const int32_t h = calc.height();
        r.top = layout == TTextLayout::tlBottom ? client.bottom - h
                                                : client.top + (client.height() - h) / 2;
        r.bottom = r.top + h;
    }
    // The grey replaces only the colour set by the font assignment above, so the measured height
    // still holds.
    if (!enabled()) {
        c.font().setColor(colorToRGB(clGrayText));
    }
    drawText(*c.handle(), caption(), r, flags);
}

} // namespace qv::plat::ui

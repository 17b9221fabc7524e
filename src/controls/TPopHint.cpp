/*
 * Shows text hints and picture hints in one reusable window. The show functions size the label,
 * work out the window's bounds, choose the picture and, for a window not yet shown, finish in
 * showNow, which raises or shows it and asks for a repaint. The caption doubles as the record of
 * what is on screen: equal text can be skipped, so hiding has to clear it. The two picture
 * pointers have different roles in paint, where bm fills the window from its corner and takes
 * precedence over jpeg, which sits beside the text.
 */
#include "controls/TPopHint.h"

#include "bitmap/TosDraw.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr TColor kHintColour = 0xDCFFFF;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t stdSize() {
    return os ? os->fontsize() : 8;
}

} // namespace

TPopHint::TPopHint(plat::ui::TComponent* aowner) : plat::ui::TForm(aowner) {
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    setColor(kHintColour);
    lab = new plat::ui::TLabel(this);
    lab->setParent(this);
    lab->setColor(0xFFFFFF);
    onMouseLeave = {this, &TPopHint::pointerLeave};
    onMouseMove = {this, &TPopHint::pointerMove};
    onMouseDown = {this, &TPopHint::pointerDown};
    // The label covers much of the form and receives the mouse events over it, so it needs the
    // same move and press handlers.
    lab->onMouseMove = {this, &TPopHint::pointerMove};
    lab->onMouseDown = {this, &TPopHint::pointerDown};
}

TPopHint::~TPopHint() = default;

void TPopHint::show(int32_t x, int32_t y, const std::string& acaption) {
    show(TRect{x, y, x, y}, acaption, nullptr);
}

void TPopHint::show(int32_t x, int32_t y, const plat::gfx::Bitmap* picture,
                    const std::string& acaption) {
    show(TRect{x, y, x, y}, acaption, picture);
}

void TPopHint::show(const TRect& box, const std::string& acaption,
                    const plat::gfx::Bitmap* picture) {
    if (acaption.empty()) {
        // Cleared here as well because hide returns early for a hidden window and would leave the
        // old caption, making the next show of that text look unchanged.
        caption.clear();
        hide();
        return;
    }
    if (acaption == caption)
        return;
    caption = acaption;
    jpeg = picture;
    // The label gets its wrap width with auto-size off; turning auto-size on after the caption is
    // set lets it take the size of the wrapped text, from which the form's size is computed.
    lab->setAutoSize(false);
    lab->setWordWrap(true);
    lab->setColor(color());
    lab->setBounds(lab->left(), lab->top(), gp(240), lab->height());
    lab->font().setName(uiFont());
    // Hint text is a tenth smaller than the standard size: 10 gives 9, and 8 gives 7.2, rounded to
    // 7.
    lab->font().setSize(plat::round32(0.9 * stdSize()));
    lab->setCaption(caption);
    lab->setAutoSize(true);
    lab->setBounds(gp(4), gp(1), lab->width(), lab->height());
    lab->setVisible(true);
    // An exception during placement is dropped, and the hint is then shown with the bounds it has
    // at that moment.
    try {
        int32_t w = lab->width() + gp(8);
        int32_t h = lab->height() + gp(3);
        int32_t x = 0;
        int32_t y = 0;
        place(box, w, h, x, y);
        if (picture && picture->width() > 0 && picture->height() > 0) {
            // Unscaled, with a picture 40 wide and a label 100 wide, the label starts at 48 and
            // the width grows from 108 to 152, leaving 4 pixels at the right. The extra 8 in
            // height matches the 4-pixel inset at which paint draws the picture.
            lab->setLeft(picture->width() + gp(8));
            w += picture->width() + gp(4);
            h = std::max(h, picture->height() + gp(8));
        }
        if (rightaligned)
            x -= w;
        // Paint prefers bm, so one left from an earlier picture hint would be drawn in place of
        // this hint's picture.
        bm = nullptr;
        setBounds(x, y, w, h);
    } catch (...) {
    }
    showNow();
    if (os)
        os->delay(10U);
}

void TPopHint::place(const TRect& box, int32_t w, int32_t h, int32_t& x, int32_t& y) const {
    // Without an application there is no screen to ask, and these huge limits keep the hint from
    // being flipped to the other side.
    int32_t sw = 1 << 30;
    int32_t sh = 1 << 30;
    if (plat::ui::hasApplication()) {
        sw = plat::ui::application().screen().width();
        sh = plat::ui::application().screen().height();
    }
    x = box.right;
    // On a screen 1000 wide, a hint 108 wide beside a box from 900 to 950 would end at 1058, so it
    // goes to 900 - 108 = 792.
    if (x + w > sw)
        x = box.left - w;
    y = box.top;
    if (y + h > sh)
        y = box.bottom - h;
}

void TPopHint::show(const plat::ui::TControl& owner, int32_t x, int32_t y,
                    const std::string& acaption) {
    const TPoint p = owner.clientToScreen(TPoint{x, y});
    // Nothing here resets the flag, so later hints in this window are framed too until the host
    // clears it.
    withborder = true;
    if (acaption.empty()) {
        hide();
        return;
    }
    // A hidden hint takes the full text path, including placement against the screen edges. A
    // visible one is only recaptioned and moved, so it can follow the pointer without being laid
    // out again each time.
    if (!visible()) {
        show(TRect{p.x, p.y, p.x, p.y}, acaption, nullptr);
        return;
    }
    if (acaption != caption)
        setCap(acaption);
    // Comes after setCap because it reads the width and height that setCap may have changed.
    setBounds(p.x, p.y, width(), height());
}

void TPopHint::show(const TRect& box, const plat::gfx::Bitmap* picture) {
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return;
    lab->setVisible(false);
    int32_t x = 0;
    int32_t y = 0;
    place(box, picture->width(), picture->height(), x, y);
    if (rightaligned)
        x -= picture->width();
    // Compared before bm is overwritten, since afterwards the two would be equal.
    const bool changed = picture != bm;
    bm = picture;
    setBounds(x, y, picture->width(), picture->height());
    if (changed)
        invalidate();
    showNow();
}

void TPopHint::showBelow(int32_t x, int32_t y, const plat::gfx::Bitmap* picture) {
    showBelow(x, y, std::string(), picture);
}

void TPopHint::setCap(const std::string& acaption) {
    caption = acaption;
    lab->setAutoSize(false);
    lab->setWordWrap(true);
    lab->setBounds(lab->left(), lab->top(), fwidth > 0 ? fwidth : gp(240), lab->height());
    lab->setCaption(acaption);
    lab->setAutoSize(true);
    const int32_t want = lab->width() + gp(8);
    // The form keeps its width while it is at most 10 pixels wider than needed, so small text
    // changes do not resize it: for a need of 108, widths from 108 to 118 stay.
    if (width() < want || width() > want + 10)
        setWidth(want);
    setHeight(lab->height() + gp(3));
    if (os) {
        // Checked after the width is final: with the work area ending at 1000, a hint 108 wide at
        // 950 moves left to 892.
        const TRect wa = os->workarea();
        if (left() + width() > wa.right)
            setLeft(wa.right - width());
    }
}

namespace {
// The caption without trailing blanks, line ends and nul characters.
std::string trimmed(std::string s) {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\0'))
        s.pop_back();
    return s;
}
} // namespace

void TPopHint::showFixedwidth(int32_t x, int32_t y, const std::string& acaption, int32_t w) {
    const std::string text = trimmed(acaption);
    if (text.empty()) {
        hide();
        return;
    }
    lab->setAutoSize(false);
    lab->setWordWrap(false);
    lab->font().setName(uiFont());
    lab->font().setSize(plat::round32(0.9 * stdSize()));
    // Without fontman the width is estimated at 6 pixels per byte. Unscaled, 20 bytes give 120 +
    // 10 = 130 for the window and, less 8, a text width of 122.
    if (w == 0)
        w = (fontman ? fontman->TextWidth(uiFont(), lab->font().size(), text)
                     : static_cast<int32_t>(text.size()) * 6) +
            gp(10);
    fwidth = w - gp(8);
    lab->setColor(color());
    lab->setBounds(gp(4), gp(1), fwidth, lab->height());
    lab->setCaption(text);
    lab->setAutoSize(true);
    lab->setVisible(true);
    bm = nullptr;
    setBounds(x, y, w, lab->height() + gp(3));
    showNow();
    // Stores the trimmed caption, which showAutoWidth later compares with, and turns wrapping on
    // at fwidth; fwidth must therefore be set before this call.
    setCap(text);
}

void TPopHint::showAutoWidth(int32_t x, int32_t y, const std::string& acaption) {
    if (!visible()) {
        showFixedwidth(x, y, acaption, 0);
        return;
    }
    // Only the top follows the call; the left edge stays where the hint was first shown.
    setTop(y);
    const std::string text = trimmed(acaption);
    if (text == caption)
        return;
    caption = text;
    // Adds 2 here and 8 to the window below, so unscaled the total matches the 10 that
    // showFixedwidth adds: 20 bytes without fontman again make a window 130 wide.
    fwidth = (fontman ? fontman->TextWidth(uiFont(), lab->font().size(), text)
                      : static_cast<int32_t>(text.size()) * 6) +
             gp(2);
    lab->setWidth(fwidth);
    lab->setCaption(text);
    if (os)
        os->delay(20U);
    setWidth(fwidth + gp(8));
}

void TPopHint::showBelow(int32_t x, int32_t y, const std::string& acaption,
                         const plat::gfx::Bitmap* picture) {
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return;
    try {
        const bool changed = picture != bm;
        bm = picture;
        caption = acaption;
        if (!acaption.empty()) {
            lab->setAutoSize(false);
            lab->setWordWrap(true);
            lab->setColor(color());
            // The text wraps within the picture's width, less a small margin on both sides, so the
            // window never gets wider than the picture. Unscaled, a picture 60 high with a label
            // 12 high makes a window 75 high.
            lab->setBounds(gp(2), picture->height() + gp(1), picture->width() - gp(4),
                           lab->height());
            lab->font().setName(uiFont());
            lab->font().setSize(plat::round32(0.7 * stdSize()));
            lab->setCaption(acaption);
            lab->setAutoSize(true);
            lab->setVisible(true);
            setBounds(x, y, picture->width(), picture->height() + lab->height() + gp(3));
        } else {
            lab->setVisible(false);
            setBounds(x, y, picture->width(), picture->height());
        }
        if (changed)
            invalidate();
        showNow();
    } catch (const std::exception& e) {
        // The picture can be read here because a null one has already returned before the try
        // block.
        r_base::yo("TpopHint showbelow: " + acaption + "\n" + std::to_string(x) + "\n" +
                   std::to_string(y) + "\n" + std::to_string(picture->width()) + "\n" +
                   std::to_string(picture->height()) + "\n" + e.what());
    }
}

void TPopHint::hide() {
    if (!visible())
        return;
    setVisible(false);
    // Forgetting the text makes the next show of the same caption count as new. Both picture
    // pointers and the border flag are kept.
    caption.clear();
    lab->setCaption({});
    // With no fixed width, setCap falls back to wrapping at 240 design pixels.
    fwidth = 0;
    closeOnMouse = false;
    if (os)
        os->delay(20U);
}

void TPopHint::showNow() {
    if (visible())
        bringToFront();
    else
        showWindow(false);
    // Text or picture may have changed while the bounds stayed the same, so a repaint is requested
    // in either case.
    invalidate();
}

void TPopHint::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // Taking the label's colour keeps the window and the text background alike; text hints set it
    // to the form's colour.
    c.brush().setColor(lab->color());
    c.fillRect(clientRect());
    if (bm)
        c.draw(0, 0, *bm);
    else if (jpeg)
        c.draw(gp(4), gp(4), *jpeg);
    if (withborder) {
        c.pen().setHandle(TosDraw::dottedpen(0));
        // A clear brush makes the rectangle a frame only, leaving the picture under it intact.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.rectangle(clientRect());
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
}

void TPopHint::pointerMove(plat::TObject*, plat::ui::TShiftState, int32_t, int32_t) {
    // Hiding also resets closeOnMouse, so the host has to set it again for each showing that wants
    // it.
    if (closeOnMouse)
        hide();
}

void TPopHint::pointerLeave(plat::TObject*) {
    if (onClick && visible()) {
        hide();
        // Hide keeps bm, so it is dropped here; showing the same picture again then counts as a
        // change.
        bm = nullptr;
    }
}

void TPopHint::pointerDown(plat::TObject*, plat::ui::TMouseButton button, plat::ui::TShiftState,
                           int32_t, int32_t) {
    if (button == plat::ui::TMouseButton::mbLeft)
        onClick.raise(this);
}

void TPopHint::setopacity(double percent) {
    // NaN is replaced first because clamp would pass it through and its conversion to a byte is
    // undefined. 50 percent gives 127.5, which rounds to 128 in the default rounding mode.
    const double p = std::isnan(percent) ? 100.0 : std::clamp(percent, 0.0, 100.0);
    // Set before blending is turned on, so blending starts with the new value.
    setAlphaBlendValue(static_cast<uint8_t>(std::nearbyint(p / 100.0 * 255.0)));
    setAlphaBlend(true);
}

} // namespace qv

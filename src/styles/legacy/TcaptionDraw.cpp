/*
 * Places and draws a caption: its symbol, panel with optional arrow tip, and lines of text. load
 * copies a caption record into the drawing helpers, setcaption supplies the text, and the draw and
 * measure calls all end in dodraw. That method measures the text, widens the box for the panel,
 * shifts it by placement, then draws the panel and the text over it. The helpers keep their state
 * between calls, so load has to come before drawing whenever the style changes.
 */
#include "styles/legacy/TcaptionDraw.h"

#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/r_base_boxes.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/TrectPanel.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/TtextDraw.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace qv::r_style {

using plat::round32;

TcaptionDraw::TcaptionDraw()
    : panel(std::make_unique<TrectPanel>()), text(std::make_unique<TtextDraw>()),
      symbol(std::make_unique<TsymbolDraw>()), arrow(std::make_unique<TarrowDraw>()),
      trans(std::make_unique<Ttrans>()) {
    symbol->symbolType = "none";
}

TcaptionDraw::~TcaptionDraw() = default;

void TcaptionDraw::setcaption(const std::string& value) {
    list.setText(value);
    // An empty caption and the word "just_symbol" both make dodraw draw the symbol without any
    // text.
    justSymbol = value.empty() || value == "just_symbol";
}

std::string TcaptionDraw::getcaption() const {
    return list.text();
}

// A null record resets the style but leaves the caption text alone.
void TcaptionDraw::load(TcaptionData* cd) {
    if (!cd) {
        labeloffsetX = 0;
        labelOffsetY = 0;
        arrowx = 0;
        arrowy = 0;
        rotation = 0;
        location = 1;
        text->clear();
        panel->clear();
        symbol->clear();
        symbol->symbolType = "none";
        arrow->clear();
        hjustify = 0;
        vjustify = 0;
        fchartname.clear();
        return;
    }
    text->load(cd->font.get());
    panel->load(cd->panel.get());
    // Cleared first, so that a record without a symbol does not inherit the one loaded before.
    symbol->clear();
    symbol->symbolType = "none";
    if (cd->symbol && cd->symbol->symbolType != "none")
        symbol->load(cd->symbol.get());
    arrow->load(cd->arrow.get());
    location = cd->location;
    lineJustify = cd->lineJustify;
    labeloffsetX = cd->labeloffsetX;
    rotation = cd->rotation;
    labelOffsetY = cd->fsd && cd->fsd->obType == 1 ? cd->pointLabelOffsetY : cd->labelOffsetY;
    // Without a font the justification keeps its earlier values.
    if (cd->font) {
        hjustify = cd->font->hJustify;
        vjustify = cd->font->vjustify;
    }
}

void TcaptionDraw::draw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, TRect& result) {
    // A tipx of -1000 stands for no tip, so the panel gets none.
    dodraw(canvas, xi, yi, -1000, 0, 0, 0, 0, result, false);
}

void TcaptionDraw::draw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx,
                        int32_t tipy, TRect& result) {
    dodraw(canvas, xi, yi, tipx, tipy, 0, 0, 0, result, false);
}

void TcaptionDraw::draw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx,
                        int32_t tipy, double rotation_, double offsety, double offsetpercent,
                        TRect& result) {
    dodraw(canvas, xi, yi, tipx, tipy, rotation_, offsety, offsetpercent, result, false);
}

// Follows the same path as draw, so both arrive at the box by the same arithmetic.
void TcaptionDraw::measure(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx,
                           int32_t tipy, double rotation_, double offsety, double offsetpercent,
                           TRect& result) {
    dodraw(canvas, xi, yi, tipx, tipy, rotation_, offsety, offsetpercent, result, true);
}

bool TcaptionDraw::hasSymbol() const {
    return !symbol->symbolType.empty() && symbol->symbolType != "none";
}

namespace {

// A shift rounded to whole pixels; a value that is not finite or beyond 32 bits cannot place.
int32_t pixels(double v) {
    const double r = std::nearbyint(v);
    // The limits are symmetric, leaving out INT32_MIN, because placement negates the result and
    // that value has no positive counterpart.
    if (!std::isfinite(r) || r < -INT32_MAX || r > INT32_MAX)
        throw std::range_error("caption offset out of range");
    return static_cast<int32_t>(r);
}

} // namespace

// Gives the shift of a W by H box from its anchor. The distance g is a fixed part plus a share of
// the height: offsety 4 and 50 percent of H 20 make 14. With W 40, location 5 then moves the box
// 34 to the left and location 6 moves it 34 to the right, while 3 and 4 move it 14 up or down.
TPoint TcaptionDraw::placement(int32_t W, int32_t H, double offsety, double offsetpercent) const {
    const double g = offsety + offsetpercent * H / 100;
    switch (location) {
    case 1: {
        int32_t dx = 0;
        int32_t dy = 0;
        // Here the box goes beside the anchor by the font's justification: 1 to the right, 2 to
        // the left, while 100 raises it and 500 lowers it by half its height.
        if (hjustify == 1)
            dx = pixels(W / 2.0 + g);
        else if (hjustify == 2)
            dx = -pixels(W / 2.0 + g);
        if (vjustify == 100)
            dy = -pixels(H / 2.0);
        else if (vjustify == 500)
            dy = pixels(H / 2.0);
        return {dx, dy};
    }
    case 3:
        return {0, -pixels(g)};
    case 4:
        return {0, pixels(g)};
    case 5:
        return {-pixels(W / 2.0 + g), 0};
    case 6:
        return {pixels(W / 2.0 + g), 0};
    default:
        return {0, 0};
    }
}

void TcaptionDraw::dodraw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx,
                          int32_t tipy, double R, double offsety, double offsetpercent,
                          TRect& result, bool measuring) {
    if (plat::gfx::DC* dc = canvas.handle())
        dc->setBkMode(plat::gfx::TRANSPARENT);
    // This return and the symbol-only one below leave result as the caller passed it.
    if (location == 0)
        return;
    if (justSymbol || symbol->symbolType == "split circle") {
        if (symbol->symb && symbol->symb->uid == 20) {
            if (list.count() > 0)
                symbol->symb->fontname = list[0];
            const double area = styleman ? styleman->pendingArea : 0;
            // The area is scaled down by 10000, so 25000 is shown as 2.5.
            symbol->symb->ch = Tos::DoubleToStrUK(2, area / 10000);
        }
        if (!measuring && hasSymbol())
            symbol->Draw(canvas, xi, yi);
        return;
    }
    if (!measuring && hasSymbol()) {
        TRect m;
        // Measures the text to learn how far it rises above the anchor. Passing true for measuring
        // also keeps this call from entering the block again.
        dodraw(canvas, xi, yi, tipx, tipy, 0, offsety, offsetpercent, m, true);
        symbol->Draw(canvas, xi, yi);
        // Moves the text below the symbol, which stays on the original anchor. With yi 100, a
        // measured top of 90, font size 12 and symbol size 8, the text goes to 100 + 10 + 8 = 118.
        yi = yi + (yi - m.top) + round32(canvas.font().size() / 3.0 + symbol->size / 2);
    }
    const int32_t h = styleman ? styleman->PixelWidth(text->height) : round32(text->height);
    text->list = &list;
    // A measuring call, made even when drawing, because the box and its shift depend on the text's
    // extent.
    const bool big = text->Draw(&canvas, Tpoints{{xi, yi}}, h, 0, 0, 0, std::string(), nullptr,
                                nullptr, 0, nullptr, true);
    if (!big) {
        text->list = nullptr;
        return;
    }
    TRect box = text->fextent;
    const bool withPanel = panel->backType != 0;
    if (withPanel) {
        box.left -= panel->hmargin;
        box.right += panel->hmargin;
        box.top -= panel->vmargin;
        box.bottom += panel->vmargin + 1;
        // The text's effect is switched off over a panel and is not restored here.
        text->effect = 0;
    }
    // A caption that cannot be placed is reported with the working numbers and drawn unshifted.
    const int32_t H = box.bottom - box.top;
    TPoint d{0, 0};
    try {
        d = placement(box.right - box.left, H, offsety, offsetpercent);
        // The sums are made in 64 bits, so an overflow is seen before the 32-bit additions below.
        const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        for (const int64_t v :
             {int64_t{xi} + d.x, int64_t{yi} + d.y, int64_t{box.left} + d.x,
              int64_t{box.right} + d.x, int64_t{box.top} + d.y, int64_t{box.bottom} + d.y})
            if (!fits(v))
                throw std::range_error("caption placed out of range");
    } catch (const std::range_error&) {
        d = {0, 0};
        r_base::YoNumbers("a", double(panel->hmargin), std::sin(0.0), std::cos(0.0),
                          offsety + offsetpercent * H / 100, double(H), offsety);
    }
    xi += d.x;
    yi += d.y;
    box = {box.left + d.x, box.top + d.y, box.right + d.x, box.bottom + d.y};
    if (!measuring && withPanel) {
        std::optional<TPoint> tip;
        // Compared after the shift: a tip that falls exactly on the moved anchor leaves no arrow
        // to draw.
        if (tipx != -1000 && !(tipx == xi && tipy == yi))
            tip = TPoint{tipx, tipy};
        panel->Draw(canvas, box, R, tip);
    }
    // Past a quarter turn the text would stand upside down, so it is turned back by half a turn:
    // 2.5 radians becomes about -0.64. The panel above has already been drawn with the angle as
    // given.
    if (R != 0 && std::fabs(R) > std::numbers::pi / 2)
        R -= std::numbers::pi;
    text->multiLineJustify = list.count() >= 2 ? hjustify : 0;
    text->list = &list;
    if (!measuring) {
        if (R != 0) {
            // Puts the origin at the centre of the box and turns the axes, which is why the text
            // is drawn at 0, 0. The transform has to be cleared afterwards or later drawing would
            // be turned too.
            trans->move(canvas, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, R);
            text->Draw(&canvas, Tpoints{{0, 0}}, h, 0, 0, 0, std::string(), nullptr, nullptr, 0,
                       nullptr, false);
            trans->clear();
        } else {
            text->Draw(&canvas, Tpoints{{(box.left + box.right) / 2, (box.top + box.bottom) / 2}},
                       h, 0, 0, 0, std::string(), nullptr, nullptr, 0, nullptr, false);
        }
    }
    // The text only borrows the list for the length of this call, so the pointer is dropped on
    // each way out after it is set.
    text->list = nullptr;
    // With a panel the right and bottom edges are widened by one pixel, and the box is the one
    // before rotation.
    result = withPanel ? TRect{box.left, box.top, box.right + 1, box.bottom + 1} : text->fextent;
}

} // namespace qv::r_style

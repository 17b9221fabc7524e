// The earlier drawing of legacy texts: the block is placed through a canvas transform turned
// about the anchor, its lines a text height apart, in up to three passes (0 measures, 1 draws,
// 2 outlines); each pass's extent is framed in red and a blend box in yellow.

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Ttrans.h"
#include "foundation/r_Font.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/TtextDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace qv::r_style {

using plat::round32;
using plat::gfx::Canvas;
using plat::gfx::SRCCOPY;
using plat::gfx::TA_BASELINE;
using plat::gfx::TA_CENTER;
using plat::gfx::TA_LEFT;
using plat::gfx::TRANSPARENT;

namespace {

// These mark the boxes on the canvas: red for the extent of a pass, yellow for the area that was
// blended.
constexpr TColor kOldRed = 0x0000FF;
constexpr TColor kOldYellow = 0x00FFFF;

void frame(Canvas& cv, const TRect& r, TColor colour) {
    // The clear brush leaves the inside untouched, so a frame can be drawn over finished text. The
    // brush and pen settings stay on the canvas afterwards.
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.pen().setWidth(1);
    cv.pen().setColor(colour);
    cv.rectangle(r);
}

} // namespace

bool TtextDraw::Draw_old(Canvas* canvas, const Tpoints& a, int32_t TextHeight, int32_t hjustify,
                         int32_t vjustify, double rotation, const std::string& value, Tview* view,
                         const TRect* pbox, double maxgap, const Txyvalues* original,
                         bool justExtent) {
    if (!canvas || !canvas->handle())
        return false;
    Canvas& cv = *canvas;
    bool result = false;
    try {
        pass = 0;
        // TextHeight is used as it comes here, without the percentsize scaling that Draw applies.
        const int32_t h = TextHeight;
        result = h >= 4;
        if (hjustify == 1000 && a.size() >= 2) {
            setFont(cv);
            cv.font().setHeight(fontman ? fontman->fontHeight(cv, h) : -h);
            // The last argument makes doCurveText hand each letter to Draw at its own angle.
            doCurveText(cv, a, TextHeight, h, hjustify, vjustify, value, view, pbox, maxgap,
                        original, justExtent, true);
            return result;
        }
        if (a.empty() || !prepareStraight(cv, a, h, hjustify, rotation, maxgap, value))
            return result;
        int32_t W = 0;
        if (list && list->count() > 0) {
            // The widest line sets the block's width, and all lines start at the same x.
            for (int32_t i = 0; i < list->count(); ++i)
                W = std::max(W, cv.textWidth((*list)[i]));
        } else {
            W = cv.textWidth(value);
        }
        strWidth = W;
        const int32_t H = h;
        // V is the first baseline measured downwards from the anchor, the opposite sense to Draw.
        // For H 20, vjustify 0 gives 10, 100 gives 0, 150 gives -10 and 500 gives 20.
        int32_t V = H / 2;
        if (vjustify >= 100 && vjustify <= 499)
            V = -round32((vjustify - 100) / 100.0 * H);
        else if (vjustify >= 500 && vjustify <= 899)
            V = round32(((vjustify - 500) / 100.0 + 1) * H);
        // Full or zero opacity, or a missing pbox, lets the text be drawn at once. Otherwise the
        // first run just measures, because the box must be known before the background under it
        // can be saved. Halos need that copy too, and justExtent stops after the measuring run.
        pass = opacity <= 0 || opacity >= 100 || !pbox ? 1 : 0;
        if (justExtent || effect > 0)
            pass = 0;
        doPass(cv, a, rotation, hjustify, V, H, W, value);
        if (pass == 0 && !justExtent) {
            pass = 1;
            // fextent comes from the measuring run, so doPass must have run before t can be set.
            t = pbox ? TRect::intersect(fextent, *pbox) : fextent;
            if (!t.isEmpty()) {
                if (effect != 0) {
                    const int32_t grow = std::abs(cv.font().size()) / 2;
                    t.inflate(grow, grow);
                }
                if (saveUnder(cv)) {
                    // This pass draws halo and letters over the saved area, and the blend after it
                    // fades both together. At opacity 100 the blend percentage is 0.
                    doPass(cv, a, rotation, hjustify, V, H, W, value);
                    blender().PercentBlend(cv, temp->bitmap(), t.left, t.top, t.width(), t.height(),
                                           100 - opacity);
                    frame(cv, t, kOldYellow);
                }
            }
        }
        // The outline of a translucent text waits for its own pass after the blend, which would
        // otherwise fade it.
        if (outline && opacity > 0 && opacity < 100 && !justExtent) {
            pass = 2;
            doPass(cv, a, rotation, hjustify, V, H, W, value);
        }
        if (outline) {
            cv.pen().setWidth(1);
            cv.pen().setColor(0);
        }
        cv.font().setStyle(0);
    } catch (const std::exception&) {
        // A failure abandons the text; the canvas keeps what the drawing set.
    }
    return result;
}

void TtextDraw::doPass(Canvas& cv, const Tpoints& a, double rotation, int32_t hjustify, int32_t V,
                       int32_t H, int32_t W, const std::string& value) {
    if (a.empty())
        return;
    plat::gfx::DC& dc = *cv.handle();
    dc.setTextAlign(TA_BASELINE | TA_LEFT);
    // blendBack uses these two to rebuild the transform after each halo blend, so they must match
    // the move below.
    fanchor = a[0];
    fangle = rotation;
    trans->move(cv, a[0].x, a[0].y, rotation);
    dc.setBkMode(TRANSPARENT);
    int32_t x = 0;
    // The offsets run along the turned baseline: a block 80 wide starts at -40 when centred and at
    // -80 when right aligned.
    if (hjustify == 0)
        x = (-W) / 2;
    else if (hjustify == 2)
        x = -W;
    const int32_t n = list && list->count() > 0 ? list->count() : 1;
    for (int32_t i = 0; i < n; ++i) {
        doTextOut(cv, x, V + i * H, list && list->count() > 0 ? (*list)[i] : value);
        dc.setTextCharacterExtra(0);
    }
    const int32_t last = n - 1;
    // The box reaches from one text height above the first baseline down to the last baseline. Two
    // lines with H 20 and V 10 cover -10 to 30.
    const std::array<TPoint, 4> corners{TPoint{x, V - H}, TPoint{x + W, V - H},
                                        TPoint{x + W, V + H * last}, TPoint{x, V + H * last}};
    const double s = std::sin(rotation);
    const double c = std::cos(rotation);
    TRect box;
    bool first = true;
    for (const TPoint& p : corners) {
        // The extremes of a turned rectangle lie at its corners, so turning these four by hand is
        // enough. At a quarter turn the corner (40, -10) moves to (10, 40) from the anchor.
        const int32_t px = round32(p.x * c - p.y * s) + a[0].x;
        const int32_t py = round32(p.x * s + p.y * c) + a[0].y;
        if (first) {
            box = {px, py, px, py};
            first = false;
        } else {
            box.left = std::min(box.left, px);
            box.top = std::min(box.top, py);
            box.right = std::max(box.right, px);
            box.bottom = std::max(box.bottom, py);
        }
    }
    fextent = box;
    // The box is already in canvas coordinates, so the transform has to come off before the frame
    // is drawn or it would be turned twice.
    trans->clear();
    frame(cv, fextent, kOldRed);
}

void TtextDraw::doTextOut(Canvas& cv, int32_t x, int32_t y, const std::string& line) {
    if (pass == 0)
        return;
    plat::gfx::DC& dc = *cv.handle();
    if (pass == 1 && opacity > 0) {
        // The halo fades its strokes with the background in temp, so it is skipped until one has
        // been saved. repair is true because doPass has its transform in force.
        if (temp && effect >= 1 && effect <= 6)
            doeffect(cv, x, y, line, true, true);
        cv.font().setColor(colour);
        dc.setTextAlign(TA_BASELINE | TA_LEFT);
        dc.setBkMode(TRANSPARENT);
        plat::gfx::textOut(dc, x, y, line);
    }
    // At opacity 0 or 100 no separate outline pass follows, so the outline is stroked here with
    // the letters; zero opacity gives an outline with no fill. In between it waits for pass 2.
    if (outline && (pass == 2 || opacity == 0 || opacity == 100)) {
        traceText(cv, x, y, line);
        cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        cv.pen().setColor(outlinecolour);
        cv.pen().setWidth(foutlineWidth);
        dc.strokePath();
    }
}

} // namespace qv::r_style

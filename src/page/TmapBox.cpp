/*
 * Draws a map item of a page: its map picture, the collar and margin texts, a location rectangle
 * and a drag handle. DrawMap settles the centre, scale and pixels per millimetre for the item's
 * box, then either copies the item's stored preview or has the onDrawMap handler draw, describing
 * the wanted part in the pending fields. DrawLocation works from the box, scale and ppmm that
 * DrawMap sets. Draw adds what surrounds the box, with detoken filling the scale into the margin
 * texts.
 */
#include "page/TmapBox.h"

#include "bitmap/TosDraw.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <cmath>
#include <exception>

namespace qv {

using plat::gfx::Canvas;

namespace {
// The centre of a rectangle, on a half pixel for an odd size.
double centreX(const TRect& r) {
    // The cast comes before the addition, so the sum of two large coordinates cannot overflow 32
    // bits.
    return (double(r.left) + r.right) / 2.0;
}
double centreY(const TRect& r) {
    return (double(r.top) + r.bottom) / 2.0;
}
} // namespace

TmapBox::TmapBox() : trans(std::make_unique<Ttrans>()) {}

TmapBox::~TmapBox() = default;

bool TmapBox::printing() const {
    return furniture && furniture->printing;
}

Tview* TmapBox::projectView() const {
    return furniture ? furniture->projectView : nullptr;
}

// Depends on ppmm, which Draw and DrawMap set, so it has to be called after the resolution is
// known.
int32_t TmapBox::px(double mm) const {
    return Tfurniture::pixels(mm, ppmm, 1);
}

void TmapBox::DrawMap(Tview& view, const TRect& B) {
    // What follows deals with the part of the item inside the view. An item wholly outside ends
    // here, before its centre, scale and ppmm are touched.
    pendingBox = TRect::intersect(B, view.box);
    if (pendingBox.isEmpty())
        return;
    setproc("DrawMap");
    lastDrawBox = B;
    Canvas* canvas = view.canvas;
    try {
        // A centre specified for the item stays as it is; otherwise the project view's centre is
        // followed, and without a project view the original one. The scale below is chosen in the
        // same order.
        if (!specifyCentre) {
            if (Tview* pv = projectView()) {
                centrex = pv->centrex;
                centrey = pv->centrey;
            } else {
                centrex = originalX;
                centrey = originalY;
            }
        }
        if (!specifyScale) {
            if (Tview* pv = projectView())
                scale = pv->scale();
            else {
                // The test also catches NaN. The fallback of 10000 is stored in originalScale
                // itself, so later drawings find it there.
                if (!(originalScale > 0) || !std::isfinite(originalScale))
                    originalScale = 10000;
                scale = originalScale;
            }
        }
        // A box 800 pixels wide for an item of 200 mm gives 4 pixels per mm; without an item width
        // the view's own resolution serves.
        const double itemWidth = p ? p->fwidth : 0;
        ppmm = itemWidth > 0 ? B.width() / itemWidth : view.ppmm();
        // With the view at 2 pixels per mm and the item at 4, magnify is 2. The view belongs to
        // the caller, so both ways out below set it back to 1.
        view.magnify = view.ppmm() > 0 ? ppmm / view.ppmm() : 1;
        // Ground metres per pixel: at 1:10000 and 4 pixels per mm, 10000 / 4000 = 2.5.
        pendingMp = scale / (ppmm * 1000);
        lastmp = pendingMp;
        box = B;
        Tmapdata* own = p ? p->mapData.get() : nullptr;
        const bool big = pendingBox.width() > 100 && pendingBox.height() > 100;
        // On screen, the stored preview serves again when metres per pixel and visible size are
        // unchanged. Exact comparison works because lastmp was stored from this same formula.
        // forceRedraw bypasses the preview.
        if (!forceRedraw && showPreview && big && !printing() && own && own->lastmp == pendingMp &&
            own->previewBm->width() == pendingBox.width() &&
            own->previewBm->height() == pendingBox.height() && canvas) {
            canvas->draw(pendingBox.left, pendingBox.top, *own->previewBm);
            view.magnify = 1;
            log("drawMap end");
            setproc("");
            return;
        }
        // The ground point at the centre of the visible part. If pixels 200 to 800 of a box from 0
        // to 800 show, the centre moves from 400 to 500, which is 250 m east at 2.5 m per pixel.
        // Northing is subtracted because pixel rows grow downwards.
        pendingX = centrex + (centreX(pendingBox) - centreX(B)) * pendingMp;
        pendingY = centrey - (centreY(pendingBox) - centreY(B)) * pendingMp;
        pendingView = &view;
        // The preview is sized to the visible part before drawing, ready for the row copy below;
        // previewFull records whether that part was the whole box.
        if (showPreview && big && !printing() && own) {
            own->previewBm->resize(pendingBox.width(), pendingBox.height(),
                                   plat::gfx::PixelFormat::Bgr24);
            own->lastmp = pendingMp;
            own->previewFull = pendingBox == B;
        }
        if (canvas) {
            canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            canvas->brush().setColor(0xFFFFFF);
            canvas->fillRect(B);
        }
        // The handler receives just this object, so the pending fields have to be filled before
        // the call.
        if (onDrawMap && (showPreview || printing()) && big) {
            log("onDrawMap a");
            onDrawMap(this);
            log("onDrawMap b");
            // Not printing in this branch implies showPreview, so the preview has already been
            // sized to pendingBox.
            if (!printing() && own && canvas && view.fbm) {
                // The drawn part becomes the item's preview.
                const plat::gfx::Bitmap& src = *view.fbm;
                plat::gfx::Bitmap& dst = *own->previewBm;
                const int32_t bpp = 3;
                for (int32_t row = 0; row < dst.height(); ++row) {
                    const int32_t sy = pendingBox.top + row;
                    if (sy < 0 || sy >= src.height())
                        continue;
                    // The columns are cut to the view's bitmap and the target offset moves with
                    // them: a left edge of -5 would read from source pixel 0 and write from
                    // preview pixel 5.
                    const int32_t sx = std::max(pendingBox.left, 0);
                    const int32_t ex = std::min(pendingBox.right, src.width());
                    // The copy counts three bytes per pixel, which fits Bgr24; with another format
                    // the preview's rows are left as they are.
                    if (ex <= sx || src.format() != plat::gfx::PixelFormat::Bgr24)
                        continue;
                    std::copy_n(src.scanLine(sy) + sx * bpp, (ex - sx) * bpp,
                                dst.scanLine(row) + (sx - pendingBox.left) * bpp);
                }
            }
        } else if (canvas) {
            // A grey cross stands in for the map when there is no handler, the preview is off on
            // screen, or the visible part is not over 100 pixels both ways.
            canvas->pen().setColor(0xC0C0C0);
            canvas->moveTo(B.left, B.top);
            canvas->lineTo(B.right, B.bottom);
            canvas->moveTo(B.right, B.top);
            canvas->lineTo(B.left, B.bottom);
        }
        if (canvas) {
            canvas->pen().setStyle(plat::gfx::TPenStyle::psSolid);
            canvas->pen().setColor(0);
            canvas->pen().setWidth(1);
            canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            canvas->brush().setColor(0xFFFFFF);
        }
    } catch (const std::exception& e) {
        // A failed map is logged and does not stop the rest of the page; the lines below still
        // reset the view.
        log(std::string("DrawMap ERROR ") + e.what());
    }
    log("drawMap end");
    view.magnify = 1;
    setproc("");
}

void TmapBox::DrawLocation(Tview& view, const TRect& L, double left, double top, double right,
                           double bottom) {
    Canvas* canvas = view.canvas;
    if (!canvas || !(ppmm > 0) || !(scale > 0))
        return;
    // The centre comes from the item's stored data when there is any, while box, scale and ppmm
    // are this object's own.
    const Tmapdata& own = p && p->mapData ? *p->mapData : static_cast<const Tmapdata&>(*this);
    const double c = scale / (ppmm * 1000);
    // At 2.5 m per pixel, a point 500 m east of the centre lands 200 pixels to its right. The y
    // formula is turned round because northings grow upwards.
    auto ix = [&](double x) { return Tfurniture::rndClamp(centreX(box) + (x - own.centrex) / c); };
    auto iy = [&](double y) { return Tfurniture::rndClamp(centreY(box) + (own.centrey - y) / c); };
    const TRect r{ix(left), iy(top), ix(right), iy(bottom)};
    plat::gfx::DC* dc = canvas->handle();
    dc->saveDC();
    dc->intersectClipRect(L.left, L.top, L.right, L.bottom);
    canvas->pen().setColor(locColour);
    // The line width is in millimetres; at least one pixel keeps a thin line visible at low
    // resolution.
    canvas->pen().setWidth(std::max(1, Tfurniture::rndClamp(locWidth * view.ppmm())));
    canvas->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    canvas->rectangle(r);
    // -1 restores the state saved last and so lifts the clipping to L. The canvas is refreshed
    // before its pen and brush are set again, since the device state beneath them has changed.
    dc->restoreDC(-1);
    canvas->refresh();
    canvas->pen().setColor(0);
    canvas->pen().setWidth(1);
    canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TmapBox::drawDragBox(Tview& view, const TRect& B) {
    Canvas* canvas = view.canvas;
    if (!canvas)
        return;
    // r is half the handle's size: with 12, a box from 100 to 500 has its handle from 288 to 312.
    const int32_t r = os ? os->gp(12) : 12;
    const int32_t cx = (B.left + B.right) / 2;
    const int32_t cy = (B.top + B.bottom) / 2;
    canvas->pen().setColor(0x0000FF);
    canvas->pen().setWidth(2);
    canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas->brush().setColor(0xFFFFFF);
    const TRect d{cx - r, cy - r, cx + r, cy + r};
    canvas->ellipse(d);
    // The handle's rectangle is kept in the item's data, in the view's pixels.
    if (p && p->mapData)
        p->mapData->dragBox = d;
    canvas->pen().setColor(0);
    canvas->pen().setWidth(1);
}

std::string TmapBox::detoken(const std::string& text) {
    std::string s = text;
    const std::string token = "<scale>";
    const std::string scaleText =
        units ? units->scalestr(scale) : "1:" + Tos::DoubleToStringUK(0, scale);
    // The search goes on behind the inserted text, so a replacement that itself held the token
    // could not loop for ever.
    for (std::size_t at = s.find(token); at != std::string::npos;
         at = s.find(token, at + scaleText.size()))
        s.replace(at, token.size(), scaleText);
    if (onDetoken) {
        // key carries the text to the handler and its answer back; the handler sees the scale
        // already filled in.
        key = s;
        onDetoken(this);
        s = key;
    }
    return s;
}

void TmapBox::Draw(Tview& view, const TRect& R, double P) {
    // Set first because px below converts with ppmm.
    ppmm = P;
    outerBox = R;
    Canvas* canvas = view.canvas;
    if (!canvas)
        return;
    // Types 1 to 5 have a collar in any case, type 0 only with a grid. It is drawn before the
    // texts, which take their places from outerBox and not from R.
    if ((collarType >= 1 && collarType <= 5) || (collarType == 0 && withGrid))
        DrawCollar(view, R, P);
    canvas->font().setName(marginFont);
    // Without a font manager the height is size times resolution, 3 mm at 4 pixels per mm giving
    // -12; in GDI's convention a negative height means the character height without internal
    // leading.
    if (fontman)
        canvas->font().setHeight(fontman->fontHeight(*canvas, marginFont, P, marginTextSize));
    else
        canvas->font().setHeight(-std::max(1, Tfurniture::rndClamp(marginTextSize * P)));
    canvas->font().setColor(marginTextColour);
    plat::gfx::TFontStyles style{};
    if (marginBold)
        style |= plat::gfx::fsBold;
    if (marginItalic)
        style |= plat::gfx::fsItalic;
    canvas->font().setStyle(style);
    canvas->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // The gap between box and text is 0.4 of the text size, 1.2 mm for 3 mm text.
    const int32_t g = px(0.4 * marginTextSize);
    const int32_t mid = (outerBox.left + outerBox.right) / 2;
    struct Tplace {
        const std::string* text;
        uint32_t align;
        int32_t x;
        bool top;
    };
    const Tplace places[] = {
        {&tltext, plat::gfx::TA_LEFT, outerBox.left, true},
        {&tmtext, plat::gfx::TA_CENTER, mid, true},
        {&trtext, plat::gfx::TA_RIGHT, outerBox.right, true},
        {&bltext, plat::gfx::TA_LEFT, outerBox.left, false},
        {&bmtext, plat::gfx::TA_CENTER, mid, false},
        {&brtext, plat::gfx::TA_RIGHT, outerBox.right, false},
    };
    // The texts above the box stand with their baseline one gap over its top edge, those below
    // hang with their top one gap under its bottom edge. Without a font manager the tokens are
    // still resolved but no text is drawn.
    for (const Tplace& pl : places) {
        if (pl.text->empty())
            continue;
        const std::string s = detoken(*pl.text);
        if (!fontman)
            continue;
        const uint32_t old = TfontMan::align(*canvas, pl.align);
        if (pl.top)
            fontman->BaseTextOut(*canvas, pl.x, outerBox.top - g, s);
        else
            fontman->TopTextOut(*canvas, pl.x, outerBox.bottom + g, s);
        TfontMan::align(*canvas, old);
    }
    canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

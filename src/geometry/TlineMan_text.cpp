// Text outlines: a label laid out on a canvas as a path, and the world box it covers.
//
// The font is sized by its capitals: at a cell height of 100 the capital height is ascent minus
// internal leading, which gives the cell height that makes capitals TextHeight pixels tall. Text
// is drawn baseline-left at a horizontal start and a vertical offset (screen y grows downward)
// under a drawing transform that moves the origin to the anchor and turns it.

#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv {

namespace gfx = plat::gfx;

namespace {

// The baseline's offset below the anchor in pixels.
int32_t verticalOffset(int32_t TextHeight, int32_t vJustify) {
    if (vJustify == 0)
        return TextHeight / 2;
    if (vJustify >= 100 && vJustify <= 499)
        return -plat::round32((vJustify - 100) / 100.0 * TextHeight);
    if (vJustify >= 500 && vJustify <= 899)
        return plat::round32(((vJustify - 500) / 100.0 + 1) * TextHeight);
    return 0;
}

} // namespace

void TlineMan::GetTextPath(gfx::Canvas& canvas, const std::string& fontname, const Tpoints& a,
                           int32_t TextHeight, int32_t hJustify, int32_t vJustify, double rotation,
                           const std::string& value, Tview& /*view*/, double maxgap,
                           const Txyvalues& /*worldxy*/) {
    gfx::DC* dc = canvas.handle();
    if (!dc || a.empty())
        return;
    if (a.size() >= 2)
        rotation = trig->arcTan(a[1].y - a[0].y, a[1].x - a[0].x);

    canvas.font().setName(fontname);
    canvas.font().setHeight(100);
    gfx::TextMetric tm;
    if (!gfx::getTextMetrics(*dc, tm))
        return;
    const int32_t capital = tm.ascent - tm.internalLeading;
    if (capital <= 0)
        return;
    canvas.font().setHeight(plat::round32(TextHeight * 100.0 / capital));
    dc->setBkMode(gfx::TRANSPARENT);

    const auto characters = static_cast<int32_t>(plat::cpLength(value));
    if (hJustify >= 0 && hJustify <= 2 && maxgap != 0 && characters > 1)
        dc->setTextCharacterExtra(plat::round32(TextHeight / 100.0 * maxgap));
    const int32_t w = canvas.textWidth(value);
    const int32_t dy = verticalOffset(TextHeight, vJustify);

    // Text laid along a line goes straight along its first segment, spaced to fill it. Letter by
    // letter placement along the smooth curve through the line waits for the toolbox's curve
    // builder.
    Ttrans trans;
    trans.move(canvas, a[0].x, a[0].y, rotation);
    dc->setTextAlign(gfx::TA_BASELINE | gfx::TA_LEFT);
    dc->setBkMode(gfx::TRANSPARENT);
    int32_t dx = 0;
    if (hJustify == 0)
        dx = -w / 2;
    else if (hJustify == 2)
        dx = -w;
    else if (hJustify >= 1000 && a.size() >= 2 && characters > 1) {
        const int32_t d01 = plat::round32(trig->getdistance(a[0].x, a[0].y, a[1].x, a[1].y));
        dc->setTextCharacterExtra(plat::round32(static_cast<double>(d01 - w) / (characters - 1)));
    }
    dc->beginPath();
    gfx::textOut(*dc, dx, dy, value);
    dc->endPath();
    dc->setTextCharacterExtra(0);
    trans.clear();
}

bool TlineMan::GetTextBounds(const std::string& fontname, double TextHeight, int32_t hJustify,
                             int32_t vJustify, double rotation, const std::string& value,
                             double maxgap, const Txyvalues& xy, double& x1, double& y1, double& x2,
                             double& y2) {
    if (xy.empty() || !(TextHeight > 0) || !std::isfinite(TextHeight))
        return false;
    // A view of TextHeight / 100 metres per pixel puts xy[0] on pixel (0, 0) of an empty box.
    Tview view;
    view.setmp(TextHeight / 100);
    view.centrex = xy[0].x;
    view.centrey = xy[0].y;
    const double fmp = view.mp();
    Tpoints a;
    for (const xyrec& p : xy) {
        int32_t xi = 0, yi = 0;
        view.screenXY(p.x, p.y, xi, yi);
        a.push_back({xi, yi});
    }
    const int32_t h = plat::round32(TextHeight / fmp);

    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    {
        // The canvas goes before its DC, the DC before its bitmap.
        gfx::Bitmap bm(100, 100, gfx::PixelFormat::Bgr24);
        gfx::DC dc(&bm);
        gfx::Canvas cv(&dc);
        GetTextPath(cv, fontname, a, h, hJustify, vJustify, rotation, value, view, maxgap, xy);
        dc.flattenPath();
        if (dc.getPath(pts, types) <= 0)
            return false;
    }
    bool any = false;
    int32_t minx = 0, miny = 0, maxx = 0, maxy = 0;
    for (size_t i = 0; i < pts.size() && i < types.size(); ++i) {
        // A figure's closing mark rides on its last point, which is an outline point as well.
        const auto t = static_cast<uint8_t>(types[i] & ~gfx::PT_CLOSEFIGURE);
        if (t != gfx::PT_MOVETO && t != gfx::PT_LINETO)
            continue;
        const TPoint& p = pts[i];
        if (!any) {
            minx = maxx = p.x;
            miny = maxy = p.y;
            any = true;
            continue;
        }
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    if (!any)
        return false;
    x1 = xy[0].x + minx * fmp;
    x2 = xy[0].x + maxx * fmp;
    // Screen y grows downward.
    y1 = xy[0].y - maxy * fmp;
    y2 = xy[0].y - miny * fmp;
    return true;
}

} // namespace qv

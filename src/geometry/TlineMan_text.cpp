// Text outlines: a label laid out on a canvas as a path, and the world box it covers.
//
// The font is sized by its capitals: at a cell height of 100 the capital height is ascent minus
// internal leading, which gives the cell height that makes capitals TextHeight pixels tall. Text
// is drawn baseline-left at a horizontal start and a vertical offset (screen y grows downward)
// under a drawing transform that moves the origin to the anchor and turns it.

#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Tsinuous.h"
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
#include <cstddef>
#include <cstdint>
#include <string>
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

// Each character goes to its own point of the curve (set through the line in world coordinates):
// its middle lies at the fraction of the curve's length reached by the characters before it and
// the gaps between them, and it is turned to the curve's direction there. The gap and the letter
// spacing are world lengths, so the text keeps its shape at every scale.
void layAlongCurve(Tsinuous& curve, gfx::Canvas& canvas, int32_t TextHeight, int32_t hJustify,
                   int32_t dy, const std::string& value, Tview& view, double maxgap, int32_t w,
                   Ttrans& trans) {
    gfx::DC* dc = canvas.handle();
    const double fmp = view.mp();
    const double length = curve.totalLength();
    std::vector<std::string> characters;
    std::vector<int32_t> widths;
    for (std::size_t pos = 0; pos < value.size();) {
        const std::size_t from = pos;
        (void)plat::decodeAt(value, pos);
        characters.push_back(value.substr(from, pos - from));
        widths.push_back(canvas.textWidth(characters.back()));
    }
    const double inked = w * fmp;
    const double side = (hJustify - 1000) / 100.0;
    double gap = 0;
    double start = side * (length - inked) / 2;
    if (characters.size() >= 2) {
        const auto gaps = static_cast<double>(characters.size() - 1);
        gap = (length - inked) / gaps;
        const double spacing = maxgap / 100 * TextHeight * fmp;
        if (spacing >= gap) {
            // Spread over the whole curve.
            start = 0;
        } else {
            // The spare length left by the letters and their gaps places the text, so that 1200
            // ends it at the line's end.
            gap = spacing;
            start = side * (length - inked - gaps * gap) / 2;
        }
    }

    dc->beginPath();
    double before = 0;
    for (std::size_t k = 0; k < characters.size(); ++k) {
        const double offset = before * fmp + static_cast<double>(k) * gap;
        const double f = (start + offset + widths[k] / 2.0 * fmp) / length;
        double x = 0, y = 0;
        curve.getXY(x, y, f);
        int32_t xi = 0, yi = 0;
        view.screenXY(x, y, xi, yi);
        // The curve's direction is measured with y negated, which is the screen's own angle.
        trans.move(canvas, xi, yi, curve.getDirection(f));
        gfx::textOut(*dc, -widths[k] / 2, dy, characters[k]);
        trans.clear();
        before += widths[k];
    }
    dc->endPath();
}

} // namespace

void TlineMan::GetTextPath(gfx::Canvas& canvas, const std::string& fontname, const Tpoints& a,
                           int32_t TextHeight, int32_t hJustify, int32_t vJustify, double rotation,
                           const std::string& value, Tview& view, double maxgap,
                           const Txyvalues& worldxy) {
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

    Ttrans trans;
    dc->setTextAlign(gfx::TA_BASELINE | gfx::TA_LEFT);
    if (hJustify >= 1000 && a.size() >= 2 && worldxy.size() >= 2 && curve && view.mp() > 0) {
        curve->setXY(worldxy);
        const double length = curve->totalLength();
        // A line of one repeated point has no length to lay the letters along; it takes the
        // straight layout below.
        if (length > 0 && std::isfinite(length)) {
            layAlongCurve(*curve, canvas, TextHeight, hJustify, dy, value, view, maxgap, w, trans);
            return;
        }
    }

    // Straight from the anchor; along a line, straight along its first segment, spaced to fill it.
    trans.move(canvas, a[0].x, a[0].y, rotation);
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

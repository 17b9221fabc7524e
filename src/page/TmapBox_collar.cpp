// The collar of a map item: the inner band that carries the grid ticks and fades the map under
// it, the outer band tinted in a colour, grid-reference figures along the edges with full
// references at the corners, grid lines across the map, the latitude and longitude frame of
// collar type 5, and the border.
//
// Vocabulary: R is the map rectangle in screen pixels of the page view; mpp its metres per
// pixel; x1, y1, x2, y2 the world box that R shows; step the grid interval in metres and n its
// sub-divisions; q the width of the inner collar, s the sub-tick length, t the main-tick length
// and g the gap between R and the figures, all in pixels. Fading and grid lines write the page
// view's 24-bit bitmap directly (rows bottom-up, blue, green, red).

#include "coords/TlatLong.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "page/Tfurniture.h"
#include "page/TmapBox.h"
#include "page/r_pageDraw_p.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <vector>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::Canvas;

namespace {

int32_t rnd(double v) {
    return Tfurniture::rndClamp(v);
}

bool positive(double v) {
    return v > 0 && std::isfinite(v);
}

// The bytes of pixel (x, y) of a 24-bit bitmap, or null outside it.
uint8_t* pixelAt(Bitmap& bm, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= bm.width() || y >= bm.height())
        return nullptr;
    return bm.scanLine(y) + static_cast<std::ptrdiff_t>(x) * 3;
}

void blendPixel(uint8_t* p, int32_t colour, double percent) {
    const uint8_t c[3] = {static_cast<uint8_t>((colour >> 16) & 0xFF),
                          static_cast<uint8_t>((colour >> 8) & 0xFF),
                          static_cast<uint8_t>(colour & 0xFF)};
    for (int k = 0; k < 3; ++k)
        p[k] = r_colour::fadeByte(p[k], c[k], percent);
}

Bitmap* bitmapOf(Tview& view) {
    Bitmap* bm = view.fbm;
    return bm && bm->format() == plat::gfx::PixelFormat::Bgr24 ? bm : nullptr;
}

// Fades the band between `outer` (all four edges included) and `inner` (left and top edges
// inside, right and bottom outside) towards a colour, within the view's box and the bitmap.
void fadeBand(Tview& view, const TRect& outer, const TRect& inner, int32_t colour, double percent) {
    Bitmap* bm = bitmapOf(view);
    if (!bm || colour < 0)
        return;
    const int32_t left = std::max({outer.left, view.box.left, 0});
    const int32_t top = std::max({outer.top, view.box.top, 0});
    const int32_t right = std::min({outer.right, view.box.right, bm->width() - 1});
    const int32_t bottom = std::min({outer.bottom, view.box.bottom, bm->height() - 1});
    for (int32_t y = top; y <= bottom; ++y) {
        const bool rowInside = y >= inner.top && y < inner.bottom;
        for (int32_t x = left; x <= right; ++x) {
            if (rowInside && x >= inner.left && x < inner.right) {
                x = inner.right - 1;
                continue;
            }
            blendPixel(pixelAt(*bm, x, y), colour, percent);
        }
    }
}

// A grid line d pixels thick centred on column (vertical) or row (horizontal) `at`, from `from`
// to `to` with both ends, blended towards a colour.
void blendedLine(Bitmap& bm, bool vertical, int32_t at, int32_t from, int32_t to, int32_t d,
                 int32_t colour, double percent) {
    const int32_t first = at - d / 2;
    const int32_t lo = std::max(from, 0);
    const int32_t hi = std::min(to, (vertical ? bm.height() : bm.width()) - 1);
    for (int32_t k = first; k < first + d; ++k)
        for (int32_t i = lo; i <= hi; ++i)
            if (uint8_t* p = vertical ? pixelAt(bm, k, i) : pixelAt(bm, i, k))
                blendPixel(p, colour, percent);
}

// The multiples of `interval` beyond `from` and below `to`: the first is the integer part of
// from / interval, times interval, plus one interval. At most `limit` values.
std::vector<double> multiples(double from, double to, double interval, double limit) {
    std::vector<double> out;
    if (!positive(interval) || !std::isfinite(from) || !std::isfinite(to))
        return out;
    const double first = std::trunc(from / interval) * interval + interval;
    for (double k = 0; k < limit; ++k) {
        const double v = first + k * interval;
        if (!(v < to))
            break;
        out.push_back(v);
    }
    return out;
}

std::string hemisphere(const std::string& word) {
    return fsettings ? fsettings->wd(word) : word;
}

std::string twoDigits(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

// The figure of a grid value cut into its hundreds of kilometres, kilometres and metres.
struct TgridParts {
    std::string front, middle, last;
};

TgridParts gridParts(double value) {
    const double r = std::nearbyint(value);
    TgridParts p;
    if (!std::isfinite(r) || std::abs(r) > 9e15) {
        p.middle = "0";
        return p;
    }
    const std::string text = std::to_string(static_cast<long long>(r));
    if (r == 0) {
        p.middle = "0";
        return p;
    }
    const std::size_t n = text.size();
    p.last = text.substr(n > 3 ? n - 3 : 0);
    if (n > 3) {
        const std::size_t mid = n > 5 ? n - 5 : 0;
        p.middle = text.substr(mid, n - 3 - mid);
        p.front = text.substr(0, mid);
    }
    return p;
}

} // namespace

double TmapBox::gridInterval(double P, int32_t pixels, int32_t& subdivs) const {
    const double mpp = scale / (1000 * P);
    if (gridStep > 0) {
        subdivs = 10;
        // A step giving more lines than the rectangle has pixels is no grid at all.
        const double step = gridStep;
        if (pixels <= 0 || step >= mpp)
            return step;
    }
    return Tunits::appropriateGrid(scale, 50, subdivs);
}

std::vector<TmapBox::TgridPiece> TmapBox::gridPieces(double value, bool corner) {
    const TgridParts p = gridParts(value);
    std::vector<TgridPiece> out;
    auto add = [&out](const std::string& text, double factor) {
        if (!text.empty())
            out.push_back({text, factor});
    };
    if (corner || (p.middle == "00" && p.last == "000")) {
        add(p.front, 0.7);
        add(p.middle, 1);
        add(p.last, 0.5);
    } else {
        add(p.middle, 1);
        if (p.last != "000")
            add(p.last, 0.5);
    }
    return out;
}

double TmapBox::cornerValue(double v, double sub) {
    const double u = sub / 10;
    if (positive(u)) {
        const double m = std::nearbyint(v / u) * u;
        if (std::abs(v - m) <= u / 5)
            return m;
    }
    return v;
}

int32_t TmapBox::doGridText(Canvas& canvas, int32_t x, int32_t y, double value, double ht,
                            bool corner, bool draw) {
    const std::vector<TgridPiece> pieces = gridPieces(value, corner);
    const uint32_t old = TfontMan::align(canvas, plat::gfx::TA_LEFT);
    // A piece too small to read is drawn as a line in the font's colour, which leaves the pen in
    // that colour: the collar's ticks and outlines drawn after a figure keep their own pen.
    const TColor penColour = canvas.pen().color();
    int32_t width = 0;
    for (const TgridPiece& piece : pieces) {
        if (fontman)
            canvas.font().setHeight(
                fontman->fontHeight(canvas, gridfontname, ppmm, piece.factor * ht));
        else
            canvas.font().setHeight(-std::max(1, rnd(piece.factor * ht * ppmm)));
        if (draw && fontman)
            fontman->TopTextOut(canvas, x + width, y, piece.text);
        width += canvas.textWidth(piece.text);
    }
    canvas.pen().setColor(penColour);
    TfontMan::align(canvas, old);
    return width;
}

void TmapBox::GridText(Canvas& canvas, int32_t x, int32_t y, double value) {
    const int32_t w = doGridText(canvas, x, y, value, figureHt_, false, false);
    doGridText(canvas, x - w / 2, y, value, figureHt_, false, true);
}

void TmapBox::CornerGridText(Canvas& canvas, int32_t x, int32_t y, double value) {
    doGridText(canvas, x, y, value, figureHt_, true, true);
}

int32_t TmapBox::CornerGridTextLength(Canvas& canvas, double value) {
    return doGridText(canvas, 0, 0, value, figureHt_, true, false);
}

bool TmapBox::fitFigures(int32_t t, int32_t& g, double& ht) const {
    // The border's inner side, in pixels out from the map's edge.
    const int32_t border = linewidth > 0 ? px(linewidth) : 0;
    const int32_t limit = px(collarwidth + framewidth) - (border + 1) / 2;
    // The figures keep from the border the gap they keep from the ticks' ends.
    const int32_t gap = std::max(1, g - t);
    const int32_t fh = px(ht);
    if (g + fh + gap <= limit)
        return true;
    // Too narrow for figures of the font's height: smaller ones fill the room between the
    // ticks' ends and the border, with the two gaps in their usual proportion (the ticks leave
    // about 2/15 of the height below a figure). Figures under a millimetre (or under the font's
    // own height, when that is less) are not drawn: there is no room for readable ones.
    const int32_t room = limit - t;
    if (room < 3 || !positive(ppmm))
        return false;
    const int32_t small = std::min(room * 15 / 19, room - 2);
    if (small / ppmm < std::min(1.0, ht))
        return false;
    g = t + (room - small) / 2;
    ht = small / ppmm;
    return true;
}

void TmapBox::DrawCollar(Tview& view, const TRect& R, double P) {
    Canvas* canvasp = view.canvas;
    if (!canvasp)
        return;
    Canvas& canvas = *canvasp;
    ppmm = P;
    const double mpp = scale / (1000 * P);
    // Without a usable scale there is no world box to measure: the bands and border are drawn,
    // but no grid, ticks, figures nor frame.
    const bool measurable = positive(mpp) && positive(P);
    outerBox = R;
    const int32_t q = px(framewidth);
    TRect innerOuter = R;
    innerOuter.inflate(q, q);
    if (collarType == 4 || collarType == 5) {
        const int32_t o = px(collarwidth + framewidth);
        outerBox.inflate(o, o);
        if (opacity > 0)
            fadeBand(view, outerBox, innerOuter, collarcolour, opacity);
    }
    int32_t n = 10;
    const double step = measurable ? gridInterval(P, R.width(), n) : 0;
    const double sub = n > 0 ? step / n : 0;
    const int32_t s = collarType == 2 ? 0 : px(0.4 * framewidth);
    int32_t t = 0;
    int32_t g = 0;
    if (collarType == 2)
        t = q;
    else if (collarType >= 3 && collarType <= 5) {
        t = px(gridfontht / 5 + framewidth);
        g = px(gridfontht / 3 + framewidth);
    }
    bool labels = collarType >= 3 && collarType <= 5;
    // The figures of types 4 and 5 stand on the outer collar, inside the border.
    figureHt_ = gridfontht;
    if (labels && collarType != 3)
        labels = fitFigures(t, g, figureHt_);

    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setColor(0);
    canvas.pen().setWidth(px(0.1));
    canvas.font().setName(gridfontname);
    canvas.font().setColor(gridcolour);
    r_pageDraw::setFontStyle(canvas, gridbold, griditalic);

    if (collarType == 2 || collarType == 3)
        outerBox = innerOuter;
    if (opacity > 0 && collarType > 1) {
        if (opacity >= 100) {
            // Solid white: the four strips between the two rectangles.
            canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            canvas.brush().setColor(0xFFFFFF);
            canvas.fillRect({innerOuter.left, innerOuter.top, innerOuter.right, R.top});
            canvas.fillRect({innerOuter.left, R.bottom, innerOuter.right, innerOuter.bottom});
            canvas.fillRect({innerOuter.left, R.top, R.left, R.bottom});
            canvas.fillRect({R.right, R.top, innerOuter.right, R.bottom});
        } else {
            fadeBand(view, innerOuter, R, 0xFFFFFF, opacity);
        }
    }

    const double halfW = R.width() / 2.0 * mpp;
    const double halfH = R.height() / 2.0 * mpp;
    x1 = centrex - halfW;
    x2 = centrex + halfW;
    y1 = centrey - halfH;
    y2 = centrey + halfH;

    if (measurable) {
        // Bounds on the walks: a line per pixel at most, whatever the arithmetic does.
        const double colLimit = R.width() + 2.0;
        const double rowLimit = R.height() + 2.0;
        auto col = [&](double X) { return R.left + rnd((X - x1) / mpp); };
        auto row = [&](double Y) { return R.bottom - rnd((Y - y1) / mpp); };
        // Only the lines that can show are walked: those within a view's size of the view,
        // which leaves room for their figures. A map box far larger than the page then costs
        // what the page shows of it.
        const double m = double(view.box.width()) + view.box.height();
        const double fromX = std::max(x1, x1 + (view.box.left - m - R.left) * mpp);
        const double toX = std::min(x2, x1 + (view.box.right + m - R.left) * mpp);
        const double fromY = std::max(y1, y1 + (R.bottom - view.box.bottom - m) * mpp);
        const double toY = std::min(y2, y1 + (R.bottom - view.box.top + m) * mpp);
        const std::vector<double> xs = multiples(fromX, toX, step, colLimit);
        const std::vector<double> ys = multiples(fromY, toY, step, rowLimit);
        if (withGrid) {
            if (Bitmap* bm = bitmapOf(view)) {
                const int32_t d = px(gridlinewidth);
                for (double X : xs)
                    blendedLine(*bm, true, col(X), R.top, R.bottom, d, gridcolour, gridOpacity);
                for (double Y : ys)
                    blendedLine(*bm, false, row(Y), R.left, R.right, d, gridcolour, gridOpacity);
            }
        }
        if (collarType > 1)
            drawTicksAndFigures(canvas, R, xs, ys,
                                {q, s, t, g, sub, labels, fromX, toX, fromY, toY});
        if (collarType == 5) {
            try {
                DrawLLgrid(view, outerBox, R);
            } catch (const std::exception& e) {
                log(std::string("DrawLLgrid ") + e.what());
            }
        }
    }
    if (collarType > 0) {
        canvas.pen().setColor(0);
        canvas.pen().setWidth(px(linewidth));
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        canvas.rectangle(outerBox);
    }
    canvas.pen().setWidth(1);
    canvas.pen().setColor(0);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(0xFFFFFF);
}

void TmapBox::drawTicksAndFigures(Canvas& canvas, const TRect& R, const std::vector<double>& xs,
                                  const std::vector<double>& ys, const Tticks& k) {
    const int32_t q = k.q, s = k.s, t = k.t, g = k.g;
    const double sub = k.sub;
    const bool labels = k.labels;
    const double mpp = scale / (1000 * ppmm);
    // Sub-ticks, like the lines, at most about one a pixel.
    const double colLimit = 10.0 * (R.width() + 2);
    const double rowLimit = 10.0 * (R.height() + 2);
    auto col = [&](double X) { return R.left + rnd((X - x1) / mpp); };
    auto row = [&](double Y) { return R.bottom - rnd((Y - y1) / mpp); };
    auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        canvas.moveTo(ax, ay);
        canvas.lineTo(bx, by);
    };
    const int32_t fh = px(figureHt_);
    const int32_t half = px(figureHt_ / 2);
    const int32_t lead = px(0.8 * figureHt_);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    int32_t w = 0;

    // Draws in a frame turned by `quarter` quarter turns clockwise (-1, 0 or 1) about (ox, oy).
    auto turned = [&](int32_t ox, int32_t oy, int quarter, const auto& draw) {
        if (quarter == 0) {
            draw(ox, oy);
            return;
        }
        trans->move(canvas, ox, oy, quarter * std::numbers::pi / 2);
        draw(0, 0);
        trans->clear();
    };
    // A corner reference at a corner, in a frame where outward is -y (up) or +y (down) and the
    // edge's middle lies towards +x (begins) or -x (ends).
    auto corner = [&](int32_t ox, int32_t oy, int quarter, bool up, bool begins, double v) {
        v = cornerValue(v, sub);
        const int32_t width = CornerGridTextLength(canvas, v);
        turned(ox, oy, quarter, [&](int32_t x, int32_t y) {
            const int32_t sign = up ? -1 : 1;
            const int32_t dir = begins ? 1 : -1;
            const int32_t reach = y + sign * (g + half);
            line(x, y, x, reach);
            line(x, reach, x + dir * half, reach);
            const int32_t top = up ? y - g - fh : y + g;
            CornerGridText(canvas, begins ? x + lead : x - lead - width, top, v);
        });
        w = std::max(w, width);
    };
    if (labels) {
        corner(R.left, R.top, 0, true, true, x1);
        corner(R.right, R.top, 0, true, false, x2);
        corner(R.left, R.bottom, 0, false, true, x1);
        corner(R.right, R.bottom, 0, false, false, x2);
        corner(R.left, R.top, -1, true, false, y2);
        corner(R.left, R.bottom, -1, true, true, y1);
        corner(R.right, R.top, 1, true, true, y2);
        corner(R.right, R.bottom, 1, true, false, y1);
    }
    for (double X : xs) {
        const int32_t c = col(X);
        line(c, R.top - t, c, R.top);
        if (labels && c - R.left >= 2 * w && R.right - c >= 2 * w) {
            GridText(canvas, c, R.top - g - fh, X);
            GridText(canvas, c, R.bottom + g, X);
        }
        line(c, R.bottom + t, c, R.bottom);
    }
    line(R.left, R.top - s, R.right, R.top - s);
    line(R.left, R.bottom + s, R.right, R.bottom + s);
    if (s > 0)
        for (double X : multiples(k.fromX, k.toX, sub, colLimit)) {
            const int32_t c = col(X);
            line(c, R.top - s, c, R.top);
            line(c, R.bottom + s, c, R.bottom);
        }
    for (double Y : ys) {
        const int32_t r = row(Y);
        line(R.left - t, r, R.left, r);
        if (labels && r - R.top >= 2 * w && R.bottom - r >= 2 * w) {
            turned(R.left, r, -1,
                   [&](int32_t x, int32_t y) { GridText(canvas, x, y - g - fh, Y); });
            turned(R.right, r, 1,
                   [&](int32_t x, int32_t y) { GridText(canvas, x, y - g - fh, Y); });
        }
        line(R.right, r, R.right + t, r);
    }
    line(R.left - s, R.top, R.left - s, R.bottom);
    line(R.right + s, R.top, R.right + s, R.bottom);
    if (s > 0)
        for (double Y : multiples(k.fromY, k.toY, sub, rowLimit)) {
            const int32_t r = row(Y);
            line(R.left - s, r, R.left, r);
            line(R.right, r, R.right + s, r);
        }
    canvas.pen().setWidth(px(0.4));
    canvas.rectangle(R.left - q, R.top - q, R.right + q, R.bottom + q);
    canvas.pen().setWidth(px(0.25));
    line(R.left - q, R.top, R.right + q, R.top);
    line(R.left - q, R.bottom, R.right + q, R.bottom);
    line(R.left, R.top - q, R.left, R.bottom + q);
    line(R.right, R.top - q, R.right, R.bottom + q);
}

// ---- the latitude and longitude frame

std::string TmapBox::LLtext(int32_t unit, bool full, bool isLat, double v) {
    const bool negative = v < 0;
    const double a = std::nearbyint(std::abs(v) * 360) / 360;
    std::string s;
    if (unit == 0) {
        s = std::to_string(std::llround(a));
    } else {
        int64_t d = static_cast<int64_t>(std::floor(a));
        const double restMin = (a - double(d)) * 60;
        if (unit == 1) {
            int64_t m = std::llround(restMin);
            if (m >= 60) {
                ++d;
                m -= 60;
            }
            if (full || m == 0)
                s = std::to_string(d) + "\u00B0 ";
            s += twoDigits(m) + "'";
        } else {
            int64_t m = static_cast<int64_t>(std::floor(restMin + 1e-9));
            int64_t sec = std::llround((restMin - double(m)) * 60);
            if (sec >= 60) {
                ++m;
                sec -= 60;
            }
            if (m >= 60) {
                ++d;
                m -= 60;
            }
            if (sec < 0)
                sec = 0;
            if (full || (m == 0 && sec == 0))
                s = std::to_string(d) + "\u00B0 ";
            if (full || sec == 0)
                s += twoDigits(m) + "' ";
            s += twoDigits(sec) + "\"";
        }
    }
    if (full)
        s +=
            " " + hemisphere(isLat ? (negative ? "South" : "North") : (negative ? "West" : "East"));
    return s;
}

bool TmapBox::LLcrossings(const TRect& O, const TRect& R, TLLframe& f) {
    f = TLLframe{};
    if (!LL || LL->getIsLL() || collarType != 5)
        return false;
    if (!positive(scale) || !positive(ppmm))
        return false;
    // The page view that turns projected metres into pixels of the page, centred on O.
    Tview pv;
    pv.box = O;
    pv.centrex = centrex;
    pv.centrey = centrey;
    pv.setppmm(ppmm);
    pv.setscale(scale);
    const double count = TlatLong::appropriateGrid(scale, f.unit);
    f.step = f.unit == 0 ? count : f.unit == 1 ? count / 60 : count / 3600;
    const double step = f.step;
    const double cornersX[4] = {x1, x1, x2, x2};
    const double cornersY[4] = {y1, y2, y1, y2};
    for (int i = 0; i < 4; ++i) {
        double lon = NAN, lat = NAN;
        if (!LL->getLL(cornersX[i], cornersY[i], lon, lat) || !std::isfinite(lon) ||
            !std::isfinite(lat))
            return false;
        if (i == 0) {
            f.lonMin = f.lonMax = lon;
            f.latMin = f.latMax = lat;
        }
        f.lonMin = std::min(f.lonMin, lon);
        f.lonMax = std::max(f.lonMax, lon);
        f.latMin = std::min(f.latMin, lat);
        f.latMax = std::max(f.latMax, lat);
    }
    auto down = [step](double v) {
        double m = std::trunc(v / step) * step;
        if (m > v)
            m -= step;
        return m;
    };
    f.lonMin = down(f.lonMin);
    f.latMin = down(f.latMin);
    f.lonMax += step;
    f.latMax += step;

    // A grid point of (lon, lat) in pixels of the page; false when it does not convert.
    auto screen = [&](double lon, double lat, double& sx, double& sy) {
        double x = 0, y = 0;
        if (!LL->getXY(lon, lat, x, y) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        pv.screenXYd(x, y, sx, sy);
        return std::isfinite(sx) && std::isfinite(sy);
    };
    // The walks stop after (max - min) / step + 2 lines whatever the arithmetic does.
    const double lonSteps = std::floor((f.lonMax - f.lonMin) / step) + 2;
    for (double i = 0; i < lonSteps; ++i) {
        const double lon = f.lonMin + i * step;
        if (!(lon < f.lonMax))
            break;
        double ax = 0, ay = 0, bx = 0, by = 0;
        if (!screen(lon, f.latMin, ax, ay) || !screen(lon, f.latMax, bx, by))
            return false;
        if (ay == by)
            continue;
        for (auto [edge, list] : {std::pair{O.top, &f.top}, std::pair{O.bottom, &f.bottom}}) {
            const int32_t c = rnd(ax + (edge - ay) * (bx - ax) / (by - ay));
            if (c >= R.left && c <= R.right)
                list->push_back({c, lon});
        }
    }
    const double latSteps = std::floor((f.latMax - f.latMin) / step) + 2;
    for (double i = 0; i < latSteps; ++i) {
        const double lat = f.latMin + i * step;
        if (!(lat < f.latMax))
            break;
        double ax = 0, ay = 0, bx = 0, by = 0;
        if (!screen(f.lonMin, lat, ax, ay) || !screen(f.lonMax, lat, bx, by))
            return false;
        if (ax == bx)
            continue;
        for (auto [edge, list] : {std::pair{O.left, &f.left}, std::pair{O.right, &f.right}}) {
            const int32_t r = rnd(ay + (edge - ax) * (by - ay) / (bx - ax));
            if (r >= R.top && r <= R.bottom)
                list->push_back({r, lat});
        }
    }
    return true;
}

void TmapBox::DrawLLgrid(Tview& view, const TRect& O, const TRect& R) {
    if (!LL || !view.canvas)
        return;
    Canvas& canvas = *view.canvas;
    TLLframe f;
    if (!LLcrossings(O, R, f))
        return;
    canvas.font().setColor(LLgridcolour);
    const int32_t unit = f.unit;
    const int32_t k = px(gridfontht / 4);
    if (fontman)
        canvas.font().setHeight(fontman->fontHeight(canvas, gridfontname, ppmm, 0.75 * gridfontht));
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    auto text = [&](int32_t x, int32_t y, const std::string& s, bool topAligned) {
        if (!fontman)
            return;
        const uint32_t old = TfontMan::align(canvas, plat::gfx::TA_CENTER);
        if (topAligned)
            fontman->TopTextOut(canvas, x, y, s);
        else
            fontman->BaseTextOut(canvas, x, y, s);
        TfontMan::align(canvas, old);
    };
    auto horizontal = [&](const std::vector<TLLcross>& list, int32_t e, bool onTop) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool full = i == 0 || i + 1 == list.size();
            const int32_t c = list[i].at;
            canvas.moveTo(c, e);
            canvas.lineTo(c, onTop ? e + k : e - k);
            const std::string s = LLtext(unit, full, false, list[i].value);
            text(c, onTop ? e + 2 * k : e - 2 * k, s, onTop);
        }
    };
    auto vertical = [&](const std::vector<TLLcross>& list, int32_t e, int quarter) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool full = i == 0 || i + 1 == list.size();
            trans->move(canvas, e, list[i].at, quarter * std::numbers::pi / 2);
            canvas.moveTo(0, 0);
            canvas.lineTo(0, k);
            text(0, 2 * k, LLtext(unit, full, true, list[i].value), true);
            trans->clear();
        }
    };
    horizontal(f.top, O.top, true);
    horizontal(f.bottom, O.bottom, false);
    vertical(f.left, O.left, -1);
    vertical(f.right, O.right, 1);
}

} // namespace qv

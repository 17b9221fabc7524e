/*
 * Groups polygons whose first label line is the same and draws one label per group, with arrows to
 * the members. setg asks getCaption for each polygon's lines, then stores the group's points and
 * areas, so Draw works from these copies and not from the objects. Draw must come after setg. It
 * first works out the pixel sizes h_, pw_ and ab_, which doArrow and doLabel rely on. captions and
 * labels run in parallel, one entry per group at the same position.
 */
#include "styles/TgroupLabels.h"

#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <unordered_map>

namespace qv {

using plat::gfx::Canvas;
using plat::gfx::TBrushStyle;

namespace {

// Marks a seed that is still to be computed. The exact comparison works because a double holds
// this whole number without rounding.
constexpr double kNotComputed = 2147483647.0;

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Fills the seed once per object. An object without points, or a polygon for which no seed point
// is found, keeps the marker, so the next call tries again.
void getseed(Tgob& gob) {
    if (gob.seedx != kNotComputed || gob.xy.empty() || gob.xy[0].empty())
        return;
    switch (gob.fobtype) {
    case obPoint:
    case obText:
        gob.seedx = gob.xy[0][0].x;
        gob.seedy = gob.xy[0][0].y;
        break;
    case obLine: {
        double x = 0, y = 0;
        // The seed of a line is the point 50 percent along its first part; further parts are
        // ignored.
        toolbox().LinePercentPoint(x, y, gob.xy[0], 50);
        gob.seedx = x;
        gob.seedy = y;
        break;
    }
    case obPolygon:
    case obMultipolygon: {
        double x = 0, y = 0;
        if (toolbox().seedPoint(x, y, gob.xy)) {
            gob.seedx = x;
            gob.seedy = y;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

TgroupLabels::TgroupLabels() : trans(std::make_unique<Ttrans>()) {
    fontname = os ? os->fontname() : "Arial";
}

TgroupLabels::~TgroupLabels() {
    clear();
}

void TgroupLabels::clear() {
    labels.clear();
    captions.clear();
    found = false;
}

// The handler must set pendingString before it returns, since the answer is read straight after
// the call. Clearing it first keeps a previous object's answer from being returned when the
// handler sets nothing.
std::string TgroupLabels::askData(Tgob& gob, int32_t column) {
    if (!onData)
        return {};
    pendingGob = &gob;
    pendingCol = column;
    pendingString.clear();
    onData(this);
    return pendingString;
}

void TgroupLabels::getCaption(Tgob& gob) {
    list.clear();
    // Must come before the loop, because items 10 to 14 read the seed.
    getseed(gob);
    const int decimals = scale > 1250 ? 0 : 2;
    for (const int32_t item : labelOptions) {
        // Items 11 to 14 pass 83 down to 80 to the grid reference. Items from 100 read column item
        // - 100 of the object, and from 1000 ask the handler for column item - 1000, so 1005 asks
        // for column 5. Item 26 turns 25000 square metres into "2.50 ha". An unknown item leaves
        // the text empty.
        std::string v;
        if (item == 1)
            v = gob.getcaption();
        else if (item == 3)
            v = fixed(gob.getarea(), decimals) + "m\u00b2";
        else if (item == 4)
            v = fixed(gob.getlength(), decimals) + "m";
        else if (item == 8)
            v = std::to_string(gob.styleNumber);
        else if (item == 9)
            v = askData(gob, -16);
        else if (item == 10)
            v = fixed(gob.seedx, decimals) + "m, " + fixed(gob.seedy, decimals) + "m";
        else if (item >= 11 && item <= 14)
            v = Tunits::OrdnanceSurveyStr(gob.seedx, gob.seedy, 83 - (item - 11));
        else if (item == 20)
            v = gob.getid();
        else if (item == 26)
            v = fixed(gob.getarea() / 10000, 2) + " ha";
        else if (item >= 100 && item <= 999)
            v = gob.getcol(item - 100);
        else if (item >= 1000 && item <= 9999)
            v = askData(gob, item - 1000);
        // Empty values are dropped, so the next item that has a text can become the first line,
        // which setg groups by.
        if (!v.empty())
            list.push_back(v);
    }
}

void TgroupLabels::setg(TgobArray* value) {
    clear();
    fg = value;
    if (!fg)
        return;
    // Each text's first label: a text seen before joins it in constant time.
    std::unordered_map<std::string, std::size_t> index;
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* gob = fg->getItem(i);
        if (!gob || (gob->fobtype != obPolygon && gob->fobtype != obMultipolygon) ||
            gob->state == 128)
            continue;
        getCaption(*gob);
        if (list.empty())
            continue;
        const std::string& text = list.front();
        TgroupLabel* label = nullptr;
        // With duplicates allowed the lookup is skipped, so each polygon gets a label of its own.
        const auto at = allowDuplicates ? index.end() : index.find(text);
        if (at == index.end()) {
            // The size is taken before the push, so it is the position the new label is about to
            // get.
            index.emplace(text, labels.size());
            captions.push_back(text);
            labels.push_back(std::make_unique<TgroupLabel>());
            label = labels.back().get();
        } else {
            label = labels[at->second].get();
            // Set once a second polygon joins a text. When duplicates are allowed this branch is
            // not reached, and found is set after the loop instead.
            found = true;
        }
        const double area = gob->getarea();
        label->a.push_back(
            {gob->seedx + gob->labelx, gob->seedy + gob->labely, area, gob->seedx, gob->seedy, i});
        // The first member needs no test, as largestIndex starts at 0. Areas 50, 80 and 80 leave
        // the index at 1 and a total of 210.
        if (label->a.size() > 1 &&
            area > label->a[static_cast<std::size_t>(label->largestIndex)].area)
            label->largestIndex = static_cast<int32_t>(label->a.size() - 1);
        label->area += area;
    }
    if (allowDuplicates)
        found = !labels.empty();
}

void TgroupLabels::Draw(Tview& view, TColor colour, int32_t opacity) {
    if (view.canvas)
        view.canvas->font().setColor(0);
    Draw(view, colour, labelType, opacity, fontMM);
}

void TgroupLabels::Draw(Tview& view, TColor colour, int32_t type, int32_t opacity,
                        double fontHeight) {
    // mp() is a divisor below, so it must be above zero.
    if (!view.canvas || !view.fbm24 || view.mp() <= 0)
        return;
    const double f = fontHeight;
    const double mpp = view.mp();
    const double mag = view.magnify;
    const double fppmm = view.ppmm();
    // In metres the height is divided by mp() and so grows and shrinks with the map; otherwise it
    // is millimetres multiplied by ppmm().
    if (asMetres) {
        h_ = plat::round32(mag * f / mpp);
        pw_ = plat::round32(f / (mpp * 6) * mag);
        ab_ = f / mpp * 0.7 * mag;
    } else {
        // A height of 2.5 at 4 pixels per millimetre and magnification 1 gives h_ 10, pw_ 2 and
        // ab_ 7.
        h_ = plat::round32(f * fppmm * mag);
        pw_ = plat::round32(f / 6 * fppmm * mag);
        ab_ = f * fppmm * 0.7 * mag;
    }
    // Below 2 pixels the text is left out: h_ becomes the radius of a bare circle, at least 1.
    small_ = h_ < 2;
    if (small_)
        h_ = std::max(1, plat::round32(f * 2 / mpp * mag));
    if (pw_ == 0)
        pw_ = 1;
    if (ab_ == 0)
        ab_ = 1;
    Canvas& canvas = *view.canvas;
    canvas.font().setName(fontname);
    canvas.font().setColor(fontcolour);
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setColor(fontcolour);
    canvas.pen().setWidth(pw_);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const TgroupLabel& label = *labels[i];
        if (label.a.empty())
            continue;
        const TgroupMember& l = label.a[static_cast<std::size_t>(label.largestIndex)];
        TPoint p;
        view.screenXY(l.labelx, l.labely, p.x, p.y);
        TPoint s;
        view.screenXY(l.seedx, l.seedy, s.x, s.y);
        // The largest member gets an arrow too when its label was moved off its seed; with both on
        // the same pixel doArrow draws nothing.
        doArrow(canvas, p, s);
        if (label.a.size() > 1)
            for (std::size_t m = 0; m < label.a.size(); ++m) {
                if (static_cast<int32_t>(m) == label.largestIndex)
                    continue;
                // The other members are pointed at by their seeds; their own label offsets play no
                // part.
                view.screenXY(label.a[m].seedx, label.a[m].seedy, s.x, s.y);
                doArrow(canvas, p, s);
            }
        doLabel(view, p, captions[i], label, colour, type, opacity);
    }
}

void TgroupLabels::doArrow(Canvas& canvas, TPoint p, TPoint s) {
    if (p == s)
        return;
    const double d = std::hypot(static_cast<double>(s.x - p.x), static_cast<double>(s.y - p.y));
    // The circle's radius is 2 * h_, so an arrow this short would hardly show beyond the rim. With
    // h_ 10, distances up to 25 pixels get none.
    if (d <= 2.5 * h_)
        return;
    // Starts on the rim, not at the centre: with h_ 10 and a seed 100 pixels to the right, 20
    // pixels right of p.
    const TPoint start{plat::round32(p.x + (s.x - p.x) * (2.0 * h_ / d)),
                       plat::round32(p.y + (s.y - p.y) * (2.0 * h_ / d))};
    canvas.pen().setWidth(std::max(1, pw_));
    try {
        DrawArrow(canvas, plat::round32(ab_ * 1.4), start, s);
    } catch (const std::exception&) {
        r_base::log("arrow error: " + std::to_string(start.x) + " " + std::to_string(start.y) +
                    " " + std::to_string(s.x) + " " + std::to_string(s.y));
    }
}

void TgroupLabels::DrawArrow(Canvas& canvas, int32_t size, TPoint from, TPoint to) {
    if (arrowType == 0)
        return;
    const int32_t width = canvas.pen().width();
    // Type 8 is no tip type of group labels: like every other unknown type, the line alone.
    const int32_t type = arrowType == 8 ? 2 : arrowType;
    r_microStyle::drawArrow(canvas, *trans, from.x, from.y, to.x, to.y, type, size, width);
    // Puts the width back, whatever the arrow drawing left in the pen.
    canvas.pen().setWidth(width);
}

// Fills the circle, then draws rim and text over it. A failure is logged here, so Draw goes on
// with the next label.
void TgroupLabels::doLabel(Tview& view, TPoint p, const std::string& text, const TgroupLabel& label,
                           TColor colour, int32_t type, int32_t opacity) {
    Canvas& canvas = *view.canvas;
    Tbm24& bm = *view.fbm24;
    try {
        const int32_t half = small_ ? h_ : 2 * h_;
        const int32_t r = 2 * h_;
        if (opacity >= 100) {
            canvas.brush().setStyle(TBrushStyle::bsSolid);
            canvas.brush().setColor(colour);
            // No outline for the fill; the rim follows below in the font colour, which needs the
            // solid pen back.
            canvas.pen().setStyle(plat::gfx::TPenStyle::psClear);
            canvas.ellipse(p.x - half, p.y - half, p.x + half, p.y + half);
            canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        } else if (!small_) {
            // Ordered from the colour's high byte to its low one, to match the three bytes of a
            // bitmap pixel.
            const int32_t target[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
            // Only the bitmap's rows are visited, however large the label.
            for (int32_t y = std::max(0, p.y - half); y < std::min(bm.height(), p.y + half); ++y) {
                uint8_t* row = bm.rowPt(y);
                if (!row)
                    continue;
                for (int32_t x = std::max(0, p.x - half); x < std::min(bm.width(), p.x + half);
                     ++x) {
                    const double dx = x - p.x;
                    const double dy = y - p.y;
                    // Leaves the corners of the square untouched, so the blend is a disc.
                    if (dx * dx + dy * dy >= static_cast<double>(r) * r)
                        continue;
                    uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 3;
                    for (int k = 0; k < 3; ++k) {
                        const double c = px[k];
                        // A byte of 200 with target 100 at opacity 30 becomes 170.
                        px[k] = static_cast<uint8_t>(std::clamp(
                            plat::round32(c + (target[k] - c) * opacity / 100.0), 0, 255));
                    }
                }
            }
        }
        // A clear brush keeps the rim's ellipse from painting over the fill just made.
        canvas.brush().setStyle(TBrushStyle::bsClear);
        canvas.pen().setColor(fontcolour);
        canvas.pen().setWidth(pw_);
        if (small_) {
            canvas.ellipse(p.x - half, p.y - half, p.x + half, p.y + half);
            canvas.brush().setStyle(TBrushStyle::bsSolid);
            return;
        }
        canvas.font().setHeight(fontman->fontHeight(canvas, h_));
        if (type == 2 || type == 3)
            canvas.ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        if (type == 2) {
            canvas.font().setStyle(plat::gfx::fsBold);
            canvas.handle()->setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
            fontman->VCentredText(canvas, p.x, p.y, text);
            // The alignment is reset because the same canvas serves the labels that follow.
            canvas.handle()->setTextAlign(plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
            canvas.font().setStyle(0);
        } else if (type == 3) {
            canvas.moveTo(p.x - r, p.y);
            canvas.lineTo(p.x + r, p.y);
            // Gets the group's total area, not that of the largest member.
            r_microStyle::splitCircleText(canvas, p.x, p.y, h_, r, text, label.area);
            canvas.font().setStyle(0);
        }
    } catch (const std::exception&) {
        r_base::log("doLabel " + text);
    }
}

} // namespace qv

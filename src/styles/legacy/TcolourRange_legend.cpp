// Colour range swatches and the range's legend.

#include "bitmap/Tgradient.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TcolourRange.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::r_style {

namespace {

using plat::round32;
using plat::gfx::TBrushStyle;
using plat::gfx::TPenStyle;

// Serves both as the ground painted under style swatches and as the colour that the default band's
// tint is faded from.
constexpr TColor kWhite = 0xFFFFFF;

// Millimetres to pixels: rounded, a positive length never below 1 pixel.
int32_t px(double mms, double ppmm) {
    // The raw product is kept as a double so that the test below can see a length that rounded
    // down to nothing.
    const double v = std::nearbyint(mms * ppmm);
    // A 0.2 mm pen at 2 pixels per mm gives 0.4, which rounds to 0 and is raised to 1. Zero and
    // negative lengths pass through, so a zero margin stays zero.
    if (mms > 0 && v < 1)
        return 1;
    return round32(v);
}

TColor colourOf(const std::string& text) {
    return TstyleMan::ensure().colourFromName(text);
}

// The finite test is needed because an infinity equals its own truncated value and would otherwise
// count as whole.
bool whole(double v) {
    return std::isfinite(v) && v == std::trunc(v);
}

std::string number(double v) {
    return Tos::DoubleToStringUK(4, v);
}

void fillBox(plat::gfx::Canvas& canvas, const TRect& box, TColor colour) {
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(colour);
    canvas.fillRect(box);
}

} // namespace

// ---- swatches

void TcolourRange::swatch(plat::gfx::Canvas& canvas, const std::string& style, double size,
                          TColor colour, double ppmm, TRect box) {
    // The style lookup below takes ssr, so nothing is drawn until it is set.
    if (!ssr)
        return;
    // Made by the first swatch and kept for later ones. The manager is given its raw address
    // below, so it has to stay alive until the earlier definition is put back.
    if (!sd)
        sd = std::make_unique<Tstyledef>();
    // Any type other than "fill" and "line" is drawn as object type 1, the one that takes a size
    // and a colour.
    const int32_t obType = fType == "fill" ? 6 : fType == "line" ? 2 : 1;
    TstyleMan& man = TstyleMan::ensure();
    // This comes before the white ground, so a style that isn't found leaves the box as it was.
    if (!man.getStyle(ssr, style, obType, *sd))
        return;
    fillBox(canvas, box, kWhite);
    sd->obType = obType;
    // A size of 0 and a colour of -1 both mean that the style keeps its own value. DrawBand passes
    // that pair when there is no band.
    if (obType == 1) {
        if (size != 0)
            sd->setProperty("symbol.size", Tos::DoubleToStrUK(6, size));
        if (colour != -1)
            sd->setProperty("symbol.colour", std::to_string(colour));
    }
    sd->rectangularPreview = true;
    // The manager is shared, so its current definition is remembered here, replaced while the
    // patch is drawn, and put back at the end.
    r_style::Tstyledef* before = man.styleDef();
    man.setStyleDef(sd.get());
    if (obType == 2)
        box.left += px(2, ppmm);
    man.Patch(canvas, box, ppmm);
    // The frame is drawn after the patch and with a clear brush, otherwise it would be covered by
    // the patch or would fill over it.
    if (obType == 6) {
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setColor(0);
        canvas.pen().setWidth(px(0.2, ppmm));
        canvas.brush().setStyle(TBrushStyle::bsClear);
        canvas.rectangle(box);
    }
    // If the manager's own default was in use, null is handed back instead of its address, so the
    // default isn't set as if it were a chosen style.
    man.setStyleDef(before == &man.defaultStyleDef() ? nullptr : before);
}

// Draws one band's sample into the box. Index -1 stands for the "all others" entry, which has no
// band and uses the default values; other indexes without a band draw nothing. DrawLegend passes
// -1 only for ranges of strings.
void TcolourRange::DrawBand(plat::gfx::Canvas& canvas, int32_t index, double ppmm, TRect box) {
    const Tbandrec* b = getItem(index);
    if (!b && index != -1)
        return;
    if (fType == "colour") {
        // Bands of strings have no numeric extent to grade over, so they get one flat colour.
        if (asStrings) {
            fillBox(canvas, box,
                    b ? b->shownMin()
                      : r_colour::FadeColour(kWhite, defaultcolour, defaultintensity));
            return;
        }
        const TColor start = b->shownMin();
        if (b->mode == 0) {
            fillBox(canvas, box, start);
            return;
        }
        // Mode 2 blends into the start colour of the following band, so the two meet without a
        // step. The last band has no successor and ends in its own maximum colour, as the other
        // graded modes do.
        const Tbandrec* next = b->mode == 2 ? getItem(index + 1) : nullptr;
        const TColor end = next ? next->shownMin() : b->shownMax();
        if (!grad)
            grad = std::make_unique<Tgradient>();
        // The end colour goes in ahead of the start colour. In the legend, the band's minimum lies
        // at the lower edge of this box.
        grad->gradBox(canvas, box, end, start);
        return;
    }
    // Widened by a pixel at the left, right and bottom: a box from row 10 to 20 becomes 10 to 21
    // and overlaps the one that starts at 20.
    box = {box.left - 1, box.top, box.right + 1, box.bottom + 1};
    TstyleMan& man = TstyleMan::ensure();
    // This flag belongs to the shared manager, so the old value is saved here and restored after
    // the swatches.
    const bool actual = man.actualSizePointsInPatch;
    man.actualSizePointsInPatch = true;
    std::string style = b ? b->stylename : defaultstyle;
    if (style.empty())
        style = "default";
    // A point band is shown in two halves only if its minimum and maximum differ in size, colour
    // or intensity. Otherwise both halves would look the same.
    const bool split = b && fType == "point" &&
                       (b->minsize != b->maxsize || b->minColour != b->maxColour ||
                        b->minIntensity != b->maxIntensity);
    if (split) {
        // The left half shows the minimum and the right half the maximum. Widened edges of 9 and
        // 41 put the middle at 25.
        const int32_t mid = (box.left + box.right) / 2;
        swatch(canvas, style, b->minsize, b->shownMin(), ppmm,
               {box.left, box.top, mid, box.bottom});
        swatch(canvas, style, b->maxsize, b->shownMax(), ppmm,
               {mid, box.top, box.right, box.bottom});
        // A right arrow between the halves.
        canvas.font().setSize(round32(3 * ppmm));
        canvas.font().setStyle(0);
        draw_p::rightArrow(canvas, mid, (box.top + box.bottom) / 2);
        // Only the font name is set again after the arrow; size and style stay changed. Code that
        // writes text after this call has to choose its font anew, as DrawLegend does with
        // labelFont.
        canvas.font().setName(os ? os->fontname() : std::string("Arial"));
    } else {
        swatch(canvas, style, b ? b->minsize : 0, b ? b->shownMin() : -1, ppmm, box);
    }
    man.actualSizePointsInPatch = actual;
}

// ---- legend

TcolourRange::TlegendLayout TcolourRange::legendLayout(double ppmm) const {
    // The offsets are pixels from the legend's own corner, and DrawLegend adds its left and top.
    // The column is placed from the right edge: a width of 60 mm, a margin of 3 and a column of 10
    // put it between 47 and 57 mm.
    TlegendLayout l;
    l.colLeft = px(legWidth - legMargin - legColWidth, ppmm);
    l.colRight = px(legWidth - legMargin, ppmm);
    // A title takes 2.4 times its font size: with a margin of 3 mm and a 4 mm title the bar starts
    // at 12.6 mm. Without a title it starts at the margin.
    const double top = legMargin + (legTitle.empty() ? 0 : legTitleFontSize * 2.4);
    const double bottom = legHeight - legMargin;
    l.barTop = px(top, ppmm);
    l.barBottom = px(bottom, ppmm);
    l.valueTop = l.barTop;
    l.valueBottom = l.barBottom;
    if (fType == "colour" && !asStrings && !bands.empty()) {
        if (bands.front()->mode == 1 || bands.front()->mode == 2)
            l.valueTop = px(top + legFontSize / 2, ppmm);
        if (bands.back()->mode == 1 || bands.back()->mode == 2)
            l.valueBottom = px(bottom - legFontSize / 2, ppmm);
    }
    // Guards the division that DrawLegend makes by this span. With no bands, a top value not above
    // the first minimum, or an infinite span, there is no scale and the numeric bands are left
    // out.
    l.valueScale = !bands.empty() && topvalue > bands.front()->min &&
                   std::isfinite(topvalue - bands.front()->min);
    return l;
}

std::string TcolourRange::bandCaption(int32_t index) const {
    const Tbandrec* b = getItem(index);
    if (!b)
        return {};
    std::string text;
    // A caption of the band's own wins. A graded band without one gets an empty text, because
    // DrawLegend labels its limits instead.
    if (!b->caption.empty() || b->mode != 0) {
        text = b->caption;
    } else {
        // One fractional limit switches the whole legend to the "<" and ">=" form, so the captions
        // don't mix two styles.
        bool allWhole = whole(topvalue);
        for (const auto& band : bands)
            allWhole = allWhole && whole(band->min);
        const Tbandrec* next = getItem(index + 1);
        if (allWhole) {
            const double end = next ? next->min : topvalue;
            // The next band begins at the end value, so the last whole number inside this one is
            // one less. Minimums 0 and 10 with a top value of 20 give "0...9" and "10...19".
            text = number(b->min) + "..." + number(end - 1);
        } else if (index == 0 && getItem(1)) {
            // With minimums 0, 2.5 and 5 the captions are "< 2.5", ">= 2.5" and ">= 5". A lone
            // band has no upper neighbour and takes the ">=" form.
            text = "< " + number(getItem(1)->min);
        } else {
            text = ">= " + number(b->min);
        }
    }
    // The unit is added only to a text that exists, so a band without a caption doesn't show a
    // bare unit.
    if (!text.empty() && !legUserUnits.empty())
        text += " " + legUserUnits;
    return text;
}

std::string TcolourRange::valueLabel(double value) const {
    if (LegTerrain) {
        const int32_t unit = qv::units ? qv::units->altitudeUnits : 2;
        const double shown = qv::units ? qv::units->FromMetric(value, unit) : value;
        const std::string n = Tos::DoubleToStrUK(0, shown);
        // The test is made on the formatted text, so a small height that prints as "0" or "-0" is
        // also named as sea level.
        if (n == "0" || n == "-0")
            return os ? os->wd("surface", "Sea level") : std::string("Sea level");
        return n + " " + (qv::units ? qv::units->LongUnitsName(unit) : std::string());
    }
    std::string s = number(value);
    if (!legUserUnits.empty())
        s += " " + legUserUnits;
    return s;
}

void TcolourRange::labelFont(plat::gfx::Canvas& canvas, double ppmm) {
    // Text goes over the swatches without a ground of its own.
    canvas.brush().setStyle(TBrushStyle::bsClear);
    canvas.font().setName(legFont.empty() ? std::string("Arial") : legFont);
    // A negative height asks for the height of the characters without the font's internal leading.
    // It is held to at least 1 because a height of 0 would select a default size.
    canvas.font().setHeight(-std::max(1, px(legFontSize, ppmm)));
    plat::gfx::TFontStyles st = 0;
    if (legBold)
        st |= plat::gfx::fsBold;
    if (legItalic)
        st |= plat::gfx::fsItalic;
    if (legUnderline)
        st |= plat::gfx::fsUnderline;
    // The whole set replaces the previous one, so no bold or underline is left over from the
    // title.
    canvas.font().setStyle(st);
    canvas.font().setColor(colourOf(legFontColour));
}

void TcolourRange::caption(plat::gfx::Canvas& canvas, const std::string& text, int32_t right,
                           int32_t y) {
    if (text.empty())
        return;
    canvas.brush().setStyle(TBrushStyle::bsClear);
    // A ">=" is drawn as the sign in Arial, the text before it on its left and after it on its
    // right.
    const std::size_t ge = text.find(">=");
    // Without the sign, the text ends at the right edge given and is centred on y.
    if (ge == std::string::npos) {
        const auto e = canvas.textExtent(text);
        canvas.textOut(right - e.cx, y - e.cy / 2, text);
        return;
    }
    const std::string before = text.substr(0, ge);
    const std::string after = text.substr(ge + 2);
    // The pieces are laid from right to left, because each one's place depends on the widths of
    // those after it. For ">= 5" the part after the sign is " 5" and the part before it is empty.
    const auto ea = canvas.textExtent(after);
    canvas.textOut(right - ea.cx, y - ea.cy / 2, after);
    const std::string font = canvas.font().name();
    canvas.font().setName("Arial");
    const std::string sign = "\xE2\x89\xA5"; // "≥"
    const auto es = canvas.textExtent(sign);
    canvas.textOut(right - ea.cx - es.cx, y - es.cy / 2, sign);
    // The label font has to be back before the leading part is measured, or its width would be
    // taken in Arial.
    canvas.font().setName(font);
    const auto eb = canvas.textExtent(before);
    canvas.textOut(right - ea.cx - es.cx - eb.cx, y - eb.cy / 2, before);
}

void TcolourRange::label(plat::gfx::Canvas& canvas, double value, int32_t x, int32_t y,
                         int32_t columnLeft, int32_t reach, double ppmm) {
    const std::string text = valueLabel(value);
    canvas.brush().setStyle(TBrushStyle::bsClear);
    const auto e = canvas.textExtent(text);
    canvas.textOut(x, y - e.cy / 2, text);
    // A dashed leader: dashes of 0.5 mm every 1.2 mm.
    const double dash = 0.5 * ppmm;
    const double every = 1.2 * ppmm;
    // On terrain, a height above zero has its leader run on into the column as far as the peak of
    // the profile. Other leaders stop at the column's left edge.
    const int32_t end = LegTerrain && value > 0 ? reach : columnLeft;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setColor(0);
    canvas.pen().setWidth(px(0.2, ppmm));
    // The leader starts 2 mm after the text and its last dash is cut at the end. At 10 pixels per
    // mm, dashes of 5 pixels start every 12. The test on the step keeps the loop from running
    // forever when the scale is zero.
    for (double s = x + e.cx + 2 * ppmm; s < end && every > 0; s += every) {
        canvas.moveTo(round32(s), y);
        canvas.lineTo(round32(std::min(s + dash, double(end))), y);
    }
}

void TcolourRange::DrawLegend(plat::gfx::Canvas& canvas, int32_t left, double ppmm, int32_t top) {
    // Written as a negated comparison so that a scale that is not a number is refused too.
    if (!canvas.handle() || !(ppmm > 0))
        return;
    if (!trans)
        trans = std::make_unique<Ttrans>();
    const auto at = [left, top](int32_t x, int32_t y) { return TPoint{left + x, top + y}; };
    const auto rect = [left, top](int32_t l, int32_t t, int32_t r, int32_t b) {
        return TRect{left + l, top + t, left + r, top + b};
    };
    const int32_t W = px(legWidth, ppmm);
    const int32_t H = px(legHeight, ppmm);
    if (Legbackcolour != "none")
        fillBox(canvas, rect(0, 0, W, H), colourOf(Legbackcolour));
    // This clip stays in force until the unclip at the end, so a return added in between would
    // leave the canvas clipped.
    trans->clip(canvas, left, top, left + W, top + H);
    if (plat::gfx::DC* dc = canvas.handle())
        dc->setBkMode(plat::gfx::TRANSPARENT);
    const TlegendLayout l = legendLayout(ppmm);
    const int32_t margin = px(legMargin, ppmm);
    if (!legTitle.empty()) {
        canvas.font().setName(legTitleFont.empty() ? std::string("Arial") : legTitleFont);
        canvas.font().setHeight(-std::max(1, px(legTitleFontSize, ppmm)));
        plat::gfx::TFontStyles st = 0;
        if (legTitleBold)
            st |= plat::gfx::fsBold;
        if (legTitleItalic)
            st |= plat::gfx::fsItalic;
        if (legTitleUnderline)
            st |= plat::gfx::fsUnderline;
        canvas.font().setStyle(st);
        canvas.font().setColor(colourOf(legTitleFontColour));
        canvas.brush().setStyle(TBrushStyle::bsClear);
        const TPoint p = at(margin, margin);
        canvas.textOut(p.x, p.y, legTitle);
    }
    labelFont(canvas, ppmm);
    // Captions end 3 mm before the column and ticks start 2 mm before it, which leaves a gap of 1
    // mm between text and tick.
    const int32_t capRight = l.colLeft - px(3, ppmm);
    const int32_t tickFrom = l.colLeft - px(2, ppmm);
    // The horizontal place of the terrain profile's peak; in a column 220 pixels wide it is 180
    // pixels from the left.
    const int32_t reach = l.colLeft + (l.colRight - l.colLeft) * 180 / 220;
    const bool ticks = fType == "colour" || fType == "fill";
    const auto tick = [&](int32_t y, bool onward) {
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setColor(0);
        canvas.pen().setWidth(px(0.2, ppmm));
        canvas.moveTo(left + tickFrom, top + y);
        canvas.lineTo(left + (onward ? reach : l.colLeft), top + y);
    };
    const int32_t barTop = l.valueTop;
    const int32_t barBottom = l.valueBottom;
    // The terrain outline: a profile rising from the bottom-left corner to the bar's top at
    // 180/220 of the column and falling towards the right edge, closed along the sea level.
    double k = 0;
    // Pixels per unit of value. With the bar from 20 to 220 and values from -50 to 150, k is 1 and
    // the sea level lies at 220 - 50 = 170. If no value is below zero, the sea level is the bar's
    // bottom.
    if (l.valueScale)
        k = (barBottom - barTop) / (topvalue - bands.front()->min);
    int32_t sea = barBottom;
    if (l.valueScale && bands.front()->min < 0)
        sea = barBottom - round32(-bands.front()->min * k);
    Tpoints outline;
    if (LegTerrain) {
        const int32_t L = l.colLeft;
        const int32_t R = l.colRight;
        outline.push_back(at(R, sea));
        outline.push_back(at(L, sea));
        outline.push_back(at(L, barBottom));
        // One point per degree of a cosine. At 0 the height is the bar's bottom and at 180 its
        // top; at 220 the cosine is about -0.77, so the curve has dropped again by about 12% of
        // the bar.
        for (int i = 0; i <= 220; ++i) {
            const double a = i * std::numbers::pi / 180;
            outline.push_back(
                at(round32(L + (R - L) * i / 220.0),
                   round32((barTop + barBottom) / 2.0 + (barBottom - barTop) * std::cos(a) / 2)));
        }
        outline.push_back(at(R, sea));
    }
    if (asStrings) {
        // The entry for other strings, when it has a text, takes one more slice after the last
        // band.
        const int32_t n = getcount() + (allOtherStr.empty() ? 0 : 1);
        for (int32_t i = 0; i < n; ++i) {
            // Both edges come from the same formula, so a slice ends exactly where the next one
            // starts. Three slices of a 100 pixel bar meet at 33 and 67.
            const int32_t y1 = round32(barTop + double(i) / n * (barBottom - barTop));
            const int32_t y2 = round32(barTop + double(i + 1) / n * (barBottom - barTop));
            const bool others = i >= getcount();
            const std::string text = others ? allOtherStr : bands[size_t(i)]->strValue;
            DrawBand(canvas, others ? -1 : i, ppmm, rect(l.colLeft, y1, l.colRight, y2));
            // DrawBand may have changed the font and brush, so they are set again before each
            // caption.
            labelFont(canvas, ppmm);
            caption(canvas, text, left + capRight, top + (y1 + y2) / 2);
        }
    } else if (l.valueScale) {
        const double first = bands.front()->min;
        const auto yOf = [&](double v) { return barBottom - round32((v - first) * k); };
        if (LegTerrain) {
            // The clip is saved before it is narrowed to the outline, so that the unclip after the
            // bands returns to the legend's clip.
            trans->saveclip(canvas);
            if (plat::gfx::DC* dc = canvas.handle()) {
                const plat::gfx::Region r =
                    plat::gfx::Region::polygon(outline, plat::gfx::ALTERNATE);
                dc->extSelectClipRgn(&r, plat::gfx::RGN_AND);
            }
        }
        for (int32_t i = 0; i < getcount(); ++i) {
            const Tbandrec& b = *bands[size_t(i)];
            const int32_t y1 = yOf(b.min);
            const int32_t y2 = i + 1 < getcount() ? yOf(bands[size_t(i) + 1]->min) : barTop;
            // The smaller y goes on top, so the box stays upright even if a band's minimum is
            // above the next one's.
            DrawBand(canvas, i, ppmm,
                     rect(l.colLeft, std::min(y1, y2), l.colRight, std::max(y1, y2)));
        }
        if (LegTerrain)
            trans->unclip();
        labelFont(canvas, ppmm);
        // Labels need a second pass: they lie left of the column, where the terrain clip would
        // have cut them off, and later bands can't paint over them.
        for (int32_t i = 0; i < getcount(); ++i) {
            const Tbandrec& b = *bands[size_t(i)];
            const int32_t y1 = yOf(b.min);
            const int32_t y2 = i + 1 < getcount() ? yOf(bands[size_t(i) + 1]->min) : barTop;
            if (fType == "colour" && (b.mode == 1 || b.mode == 2))
                label(canvas, b.min, left + margin, top + y1, left + l.colLeft, left + reach, ppmm);
            if (!b.caption.empty() || b.mode == 0 || fType != "colour") {
                caption(canvas, bandCaption(i), left + capRight, top + (y1 + y2) / 2);
                // On terrain, a tick above sea level runs on to the peak's position, because the
                // profile is narrow up there and may not touch the column's left edge.
                if (ticks)
                    tick((y1 + y2) / 2, LegTerrain && (y1 + y2) / 2 < sea);
            }
        }
        // Each graded band labels only its minimum, so the upper end of the scale needs a label of
        // its own.
        if (fType == "colour" && (bands.back()->mode == 1 || bands.back()->mode == 2))
            label(canvas, topvalue, left + margin, top + barTop, left + l.colLeft, left + reach,
                  ppmm);
    }
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setColor(0);
    canvas.pen().setWidth(px(0.2, ppmm));
    canvas.brush().setStyle(TBrushStyle::bsClear);
    // Terrain is framed by its profile and other colour ranges by a plain box. Fill swatches
    // already have frames from swatch.
    if (LegTerrain && !asStrings) {
        canvas.polyline(outline);
    } else if (fType == "colour") {
        canvas.rectangle(left + l.colLeft, top + barTop, left + l.colRight, top + barBottom + 1);
    }
    trans->unclip();
}

} // namespace qv::r_style

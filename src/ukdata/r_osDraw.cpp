/*
 * Draws the UK vector products, the forestry, land registry and water layers, and the terrain onto
 * a view's canvas. A product's draw call sets osType and product_, clears the pass log and runs
 * featurePass in a fixed order, where later passes cover earlier ones. For each object,
 * styleObject sets pen, brush or text settings and says whether drawObject should run. Buffers,
 * text settings and the saved pen are members shared by the passes, so one object must be finished
 * before the next is styled. Folder sources need listInView before they are read.
 */
#include "ukdata/r_osDraw.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "formats/TreadShp2.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/TfastDra.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pen.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/TpolyClip.h"
#include "terrain/TterSet.h"
#include "ukdata/r_text2.h"
#include "ukdata/r_vecDir.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::r_osDraw {

namespace {

using plat::gfx::Canvas;
using plat::gfx::TBrushStyle;
using plat::gfx::TPenStyle;

// Red sits in the low byte and blue in the third: rgb(255, 135, 138) is 0x8A87FF. No colour built
// from bytes is negative, which leaves -1 free to mean "no fill".
constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// Object types as stored in Tgob::fobtype. They also begin the entries of the pass log, so
// changing a value changes those texts too.
constexpr int32_t obPoint = 1;
constexpr int32_t obLine = 2;
constexpr int32_t obPolygon = 6;
constexpr int32_t obText = 20;

// Sizes to pixels: rounded half to even; a positive size that rounds to 0 gives 1.
int32_t sizePixels(double v) {
    // NaN and infinity have no integer value, so they give no size at all.
    if (!std::isfinite(v))
        return 0;
    // Half to even makes 2.5 into 2 and 3.5 into 4. A size of 0.3 rounds to 0 and is raised to 1,
    // so thin lines stay visible; zero and small negative sizes stay 0.
    const int32_t p = plat::round32(v);
    return p == 0 && v > 0 ? 1 : p;
}

std::vector<int32_t> codeList(const std::string& codes) {
    std::vector<int32_t> list;
    std::string rest = codes;
    // getnext takes the first field off rest, which is what ends the loop. "15608,15609" gives two
    // numbers, blank fields are dropped, and an empty text gives an empty list.
    while (!rest.empty()) {
        const std::string field = Tos::getnext(rest);
        if (!field.empty())
            list.push_back(Tos::StrToInt(field));
    }
    return list;
}

// The ground width in metres of a road centre line by its class, before any product's factor.
double roadBase(int32_t code) {
    switch (code) {
    case 15710:
    case 15723:
    case 15726:
    case 15729:
    case 15740:
        return 15;
    case 15720:
    case 15743:
    case 15750:
    case 15760:
    case 15770:
        return 13.7;
    case 15780:
    case 15782:
    case 15790:
        return 7.1;
    default:
        return 8;
    }
}

// The colours both products give road classes (black for any other code) and land covers
// (-1 for any other code).
TColor roadClassColour(int32_t code) {
    // The single classes must be tested before the broad range further down, which would otherwise
    // turn them white. A class such as 15780 has no colour of its own and takes the white of the
    // range.
    if (code == 15720 || code == 15726 || code == 15729)
        return rgb(255, 135, 138);
    if (code == 15723)
        return rgb(55, 195, 91);
    if (code == 15740 || code == 15743)
        return rgb(255, 192, 115);
    if (code == 15750)
        return rgb(255, 243, 181);
    if (code >= 15710 && code <= 15799)
        return rgb(255, 255, 255);
    return rgb(0, 0, 0);
}

// The answer -1 tells fillcolour and vmlFillcolour to go on to their own codes, so callers must
// test for it before using the value as a colour.
TColor landCoverFill(int32_t code) {
    if (code == 15014)
        return rgb(254, 222, 183);
    if (code >= 15500 && code <= 15506)
        return rgb(209, 240, 206);
    if (code >= 15507 && code <= 15528)
        return rgb(235, 255, 245);
    if (code >= 15529 && code <= 15538)
        return rgb(250, 250, 250);
    return -1;
}

// The range keeps code - 15700 between 10 and 90, which openMapStyle relies on when it indexes
// roadPresent_.
bool isRoadCentre(uint32_t code) {
    return code >= 15710 && code <= 15790;
}

} // namespace

// The Land Registry folder built here is the one UKdataDir gives for code 20 when the settings
// name none, so the two paths must be kept alike. Without os the style file name is empty and the
// folder is relative.
TosDraw::TosDraw() {
    ms = std::make_unique<TmicroStyle>(os ? os->fconfig + "styles.ini" : std::string());
    // Only its symbols and clipper are used: the user's style set is never written from here.
    ms->readOnly = true;
    st = std::make_unique<TsimpleText>();
    pc = std::make_unique<TpolyClip>();
    regDir = std::make_unique<TvecDir>(
        (os ? os->documents : std::string()) + "Quorvane/UK tiles/Land Registry/", 1, false);
}

TosDraw::~TosDraw() = default;

// Dropping the reader makes the next forestReader call open the new file. The name of a missing
// file is stored as empty, which switches the forestry layer off until a file that exists is set.
void TosDraw::setForestry(const std::string& fileName) {
    fforest2.reset();
    fforestFile = os && os->FileExists(fileName) ? fileName : std::string();
}

void TosDraw::setForestRoad(const std::string& fileName) {
    fforestRoad2.reset();
    fforestRoadFile = os && os->FileExists(fileName) ? fileName : std::string();
}

// The file is opened at first use and the reader kept. After a failed open the reader is dropped
// but the name stays, so the next call tries again and logs again; callers must accept null.
TreadShp2* TosDraw::forestReader() {
    if (!fforest2 && !fforestFile.empty() && os && os->FileExists(fforestFile)) {
        fforest2 = std::make_unique<TreadShp2>();
        if (!fforest2->setName(fforestFile)) {
            r_base::log("forestry file could not be read: " + fforestFile);
            fforest2.reset();
        }
    }
    return fforest2.get();
}

// Opened and kept on the same terms as the forestry file, with a null answer when there is no
// readable file.
TreadShp2* TosDraw::forestRoadReader() {
    if (!fforestRoad2 && !fforestRoadFile.empty() && os && os->FileExists(fforestRoadFile)) {
        fforestRoad2 = std::make_unique<TreadShp2>();
        if (!fforestRoad2->setName(fforestRoadFile)) {
            r_base::log("forest roads file could not be read: " + fforestRoadFile);
            fforestRoad2.reset();
        }
    }
    return fforestRoad2.get();
}

// ---- size rules and tables

int32_t TosDraw::mmPixels(const Tview& view, double mm) {
    // With 4 pixels to the millimetre, 0.8 mm is 3.2 and gives 3, while 0.1 mm is 0.4 and is
    // raised to 1.
    return sizePixels(mm * view.fppmm);
}

int32_t TosDraw::groundPixels(const Tview& view, double metres) {
    // fmp is metres per pixel, so a 12 m width at 0.5 is 24 pixels. A view without a scale gives 0
    // and avoids the division.
    return view.fmp > 0 ? sizePixels(metres / view.fmp) : 0;
}

// The fill is the casing less a margin, and both are made even so that the edges match on the two
// sides. Class 15710 at 0.5 m per pixel and 4 pixels per mm has a casing of 24; its fill is 24 - 3
// = 21, raised to 22, leaving one pixel each side. At 50 m per pixel the casing is held at 2 and
// the fill comes to 2 - 3 = -1, then 0, which openMapStyle does not draw.
int32_t TosDraw::roadwidth(const Tview& view, int32_t code, bool fill) {
    const double base = roadBase(code);
    int32_t w = groundPixels(view, 0.8 * base);
    w = std::max(w, mmPixels(view, 0.6));
    if (fill)
        w -= std::min(mmPixels(view, 0.8), 4);
    if (w % 2 != 0)
        ++w;
    return w;
}

TColor TosDraw::roadColour(int32_t code) {
    // Codes are settled here before the road classes, because roadClassColour answers black for
    // anything outside its range.
    if (code == 15010 || code == 15011)
        return rgb(140, 140, 140);
    if (code == 15014)
        return rgb(180, 80, 80);
    if (code >= 15030 && code <= 15039)
        return rgb(128, 128, 128);
    if (code == 15400 || code == 15401)
        return rgb(140, 0, 0);
    if ((code >= 15600 && code <= 15603) || (code >= 15606 && code <= 15610))
        return rgb(160, 180, 255);
    if (code == 15604)
        return rgb(220, 220, 255);
    if (code == 15605)
        return r_colour::FadeColour(rgb(255, 255, 220), rgb(0, 0, 255), 20);
    return roadClassColour(code);
}

// Land covers come first, and any code without a case ends in the pale yellow of the last line.
// Code 15999 is the one openMapStyle leaves out while forestry data replaces it.
TColor TosDraw::fillcolour(int32_t code) {
    if (const TColor c = landCoverFill(code); c >= 0)
        return c;
    if (code == 15601 || code == 15602 || code == 15608 || code == 15609)
        return rgb(213, 244, 248);
    if (code == 15999)
        return rgb(200, 255, 160);
    return rgb(255, 255, 220);
}

// There is no least width and no 0.8 factor, unlike roadwidth. Class 15790 at 5 m per pixel is
// 1.42, so 1, raised to 2 for the casing; with 4 pixels per mm the fill is 1 - 2 = -1, raised to
// 0, so only the casing is drawn.
int32_t TosDraw::vmlRoadwidth(const Tview& view, int32_t code, bool fill) {
    const double base = roadBase(code);
    int32_t w = groundPixels(view, base);
    if (fill)
        w -= mmPixels(view, 0.6);
    if (w % 2 != 0)
        ++w;
    return w;
}

TColor TosDraw::vmlRoadColour(int32_t code) {
    if (code == 15010 || code == 15011)
        return rgb(140, 140, 140);
    if (code >= 15030 && code <= 15039)
        return rgb(128, 128, 128);
    if (code == 15400 || code == 15401)
        return rgb(140, 0, 0);
    if (code >= 15600 && code <= 15610)
        return rgb(0, 0, 255);
    return roadClassColour(code);
}

TColor TosDraw::vmlFillcolour(int32_t code) {
    if (const TColor c = landCoverFill(code); c >= 0)
        return c;
    if (code == 15601 || code == 15602 || code == 15609)
        return rgb(213, 244, 248);
    return rgb(255, 255, 220);
}

// Codes 15 to 29 answer -1 because mmPattern has a pattern for each of them and masterMapStyle
// asks it first. Other codes without a case become mid grey.
TColor TosDraw::mmFillcolour(int32_t code) {
    switch (code) {
    case 1:
        return rgb(255, 245, 240);
    case 2:
    case 3:
    case 35:
    case 36:
        return rgb(250, 250, 250);
    case 5:
        return rgb(240, 255, 245);
    case 10:
    case 45:
        return rgb(213, 244, 248);
    default:
        return code >= 15 && code <= 29 ? -1 : rgb(128, 128, 128);
    }
}

// Fills in the pattern and answers true for codes 15 to 29; for other codes pattern is left
// untouched. Size and spacing are in millimetres and become pixels in fillPattern.
bool TosDraw::mmPattern(int32_t code, Tpattern& pattern) {
    constexpr TColor green = rgb(0, 128, 0);
    constexpr TColor black = rgb(0, 0, 0);
    auto set = [&](TColor ground, int32_t number, double percent, TColor target, double size,
                   double spacing) {
        pattern.ground = ground;
        pattern.pattern = number;
        // The symbol colour is worked out from the ground towards the target, so changing a ground
        // colour also shifts the symbols drawn on it.
        pattern.symbol = r_colour::FadeColour(ground, target, percent);
        pattern.size = size;
        pattern.spacing = spacing;
        return true;
    };
    switch (code) {
    case 15:
    case 16:
    // Rock takes the boulder pattern.
    case 25:
    case 26:
        return set(rgb(248, 248, 248), 25, 30, black, 3.5, 6);
    case 17:
        return set(rgb(210, 250, 235), 21, 30, green, 3.5, 6);
    case 18:
        // Same as code 17 but with the symbols 9 mm apart where 17 has 6, which makes the cover
        // look thinner. Codes 22 and 23 differ in the same way.
        return set(rgb(210, 250, 235), 21, 30, green, 3.5, 9);
    case 19:
        return set(rgb(230, 255, 240), 23, 30, green, 3.5, 6);
    case 20:
    case 27:
    case 29:
        return set(rgb(240, 255, 245), 24, 30, green, 3.5, 6);
    case 21:
        return set(rgb(230, 250, 235), 26, 30, green, 6.5, 6);
    case 22:
        return set(rgb(230, 255, 240), 20, 30, green, 3.5, 6);
    case 23:
        return set(rgb(230, 255, 240), 20, 30, green, 3.5, 9);
    case 24:
        return set(rgb(230, 255, 240), 22, 30, green, 2.7, 5);
    case 28:
        return set(rgb(248, 248, 248), 27, 7, black, 1, 2);
    default:
        return false;
    }
}

// A 5 m road plus an edge of 0.2 mm on each side. At 1 m per pixel and 4 pixels per mm the road is
// 5, raised to 6, and the edges add 2, giving 8. plat::round32 is used directly so that a road far
// out may fall to 0; at 20 m per pixel only the 2 edge pixels remain.
int32_t TosDraw::forestRoadCasing(const Tview& view) {
    int32_t w = view.fmp > 0 ? plat::round32(5 / view.fmp) : 0;
    if (w % 2 != 0)
        ++w;
    return w + 2 * mmPixels(view, 0.2);
}

// ---- the symbol and text steps

bool TosDraw::symbolOf(int32_t code, int32_t& symbol, TColor& colour) const {
    // Codes without a case keep this default, symbol 1 in black.
    symbol = 1;
    colour = rgb(0, 0, 0);
    // DrawOpenMap2 sets osType to 11 as well, so Open Map points take their symbols from this same
    // table. A change here shows in both products.
    if (osType == 11) {
        switch (code) {
        case 15104:
            symbol = 124;
            break;
        case 15110:
        case 15111:
            return false;
        case 15120:
            symbol = 122;
            break;
        case 15405:
        case 15406:
            colour = rgb(64, 64, 64);
            break;
        case 15408:
            symbol = 5;
            break;
        case 15506:
        case 15507:
            colour = rgb(0, 0, 255);
            break;
        case 15610:
        case 15611:
            symbol = 121;
            colour = rgb(0, 0, 255);
            break;
        default:
            break;
        }
    } else if (osType == 12) {
        switch (code) {
        case 92:
            symbol = 100;
            colour = rgb(60, 200, 60);
            break;
        case 93:
            symbol = 102;
            colour = rgb(60, 200, 60);
            break;
        case 107:
            symbol = 122;
            break;
        default:
            break;
        }
    }
    return true;
}

void TosDraw::DrawSymbol(Canvas& canvas, int32_t x, int32_t y, int32_t code, int32_t size,
                         double rotation) {
    int32_t symbol = 0;
    TColor colour = 0;
    // Symbols under 4 pixels are dropped, which thins out the points as the view zooms out.
    if (size < 4 || !symbolOf(code, symbol, colour) || !ms || !ms->fsymbols)
        return;
    TsymbolElements* sym = ms->fsymbols->getSymbol(symbol);
    if (!sym)
        return;
    ms->fsymbols->DrawSymbol(canvas, x, y, size, size / 20, colour, colour, rotation, sym);
}

void TosDraw::DrawText(Tview& view, Tgob& gob, const std::string& fontname, TColor colour,
                       bool bold, bool italic, bool halo) {
    if (gob.xy.empty() || gob.xy.front().empty())
        return;
    const Txyvalues& first = gob.xy.front();
    double orient = gob.textrotation;
    // Two vertices give the baseline, and its direction overrides the stored rotation: from (0, 0)
    // to (10, 10) is 45 degrees. With any other number of vertices textrotation is used. The first
    // vertex is the anchor in both cases.
    if (first.size() == 2)
        orient =
            std::atan2(first[1].y - first[0].y, first[1].x - first[0].x) * 180 / std::numbers::pi;
    int32_t x = 0;
    int32_t y = 0;
    view.screenXY(first[0].x, first[0].y, x, y);
    st->setname(fontname);
    st->setOrient(orient);
    st->setBold(bold);
    st->setItalic(italic);
    st->hjustify = gob.fHjustify;
    st->vjustify = gob.fVjustify;
    st->colour = colour;
    st->setHeight(gob.textheight);
    st->highLit = halo;
    st->highlightColour = rgb(245, 245, 245);
    st->Draw(view, x, gob.getcaption(), y);
    // The text drawer is kept between calls, so the halo is switched off again to keep it from
    // reaching later users.
    st->highLit = false;
}

// ---- the feature pass

void TosDraw::polylines(Tview& view, const TpolyXyValues& parts, Tpoints& points, TiList& rings) {
    // Gathers the visible parts into one flat point list with a vertex count for each. Parts of 3
    // and 4 vertices give 7 points and the counts 3 and 4, which keeps the parts from being joined
    // by a stray line.
    points.clear();
    rings.clear();
    Tpoints part;
    for (const Txyvalues& p : parts) {
        if (!view.screenXY(p, part))
            continue;
        points.insert(points.end(), part.begin(), part.end());
        rings.push_back(static_cast<int32_t>(part.size()));
    }
    // The leading :: is needed: inside this namespace plain TosDraw means the renderer class,
    // while the drawing helpers belong to qv::TosDraw.
    if (!rings.empty())
        ::qv::TosDraw::polyline(*view.canvas, points, rings);
}

// Relies on the pen, brush, symbol size and text settings that the style step left behind, and
// sets no colours itself. Points and polygons out of view are dropped by screenXY.
void TosDraw::drawObject(Tview& view, Tgob& gob, int32_t obType) {
    Canvas& canvas = *view.canvas;
    switch (obType) {
    case obPoint: {
        int32_t x = 0;
        int32_t y = 0;
        if (view.screenXY(gob.xy, x, y))
            DrawSymbol(canvas, x, y, static_cast<int32_t>(gob.dataid), symbolSize_,
                       gob.textrotation);
        break;
    }
    case obText: {
        // The product's height factor and anchoring apply to this drawing only: the object may
        // be the caller's own.
        const double height = gob.textheight;
        const int32_t h = gob.fHjustify;
        const int32_t v = gob.fVjustify;
        // Scaled for this one drawing: with a textScale_ of 0.8 a height of 10 is drawn as 8. The
        // old values are put back below, otherwise an object from the caller's array would shrink
        // at every redraw.
        gob.textheight = height * textScale_;
        if (product_ == Tproduct::masterMap) {
            // The importer's codes to the text drawer's.
            gob.fHjustify = h == 1 ? 0 : (h == 0 ? 6 : h);
            gob.fVjustify = v == 0 ? 6 : (v == 500 ? 0 : (v == 100 ? 8 : v));
        }
        DrawText(view, gob, textFont_, textColour_, false, textItalic_, textHalo_);
        gob.textheight = height;
        gob.fHjustify = h;
        gob.fVjustify = v;
        break;
    }
    case obLine:
        polylines(view, gob.xy, points_, rings_);
        break;
    case obPolygon:
        if (view.screenXY(gob.xy, points_, rings_))
            ::qv::TosDraw::polygon(canvas, points_, rings_);
        break;
    default:
        break;
    }
}

// False means that drawObject is not to run for this object. Mode 2 is the road fill pass; any
// other mode draws casings and plain lines.
bool TosDraw::openMapStyle(Tview& view, Tgob& gob, int32_t mode) {
    Canvas& canvas = *view.canvas;
    const auto code = static_cast<int32_t>(gob.dataid);
    switch (gob.fobtype) {
    case obPolygon:
        // The forestry pass paints its own woodland, so the product's cover would show between and
        // beneath it.
        if (woodlandReplaced_ && code == 15999)
            return false;
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        canvas.brush().setColor(fillcolour(code));
        if (code == 15014) {
            canvas.pen().setStyle(TPenStyle::psSolid);
            canvas.pen().setColor(rgb(64, 64, 64));
            canvas.pen().setWidth(mmPixels(view, 0.15));
        } else {
            canvas.pen().setStyle(TPenStyle::psClear);
        }
        return true;
    case obLine: {
        int32_t width = 0;
        TColor colour = roadColour(code);
        if (mode == 2) {
            width = roadwidth(view, code, true);
        } else if (code == 15604) {
            width = mmPixels(view, 0.5);
        } else if (isRoadCentre(gob.dataid)) {
            // Outside mode 2 a road centre line is drawn as its black casing. The class is
            // recorded too, so that DrawOpenMap2 runs fill passes only for classes that were met;
            // 15710 sets index 10.
            width = roadwidth(view, code, false);
            colour = rgb(0, 0, 0);
            roadPresent_[static_cast<std::size_t>(code - 15700)] = true;
        } else {
            width = mmPixels(view, 0.08);
        }
        // A pen of no width would still stroke one pixel: such a line is not drawn.
        if (width <= 0)
            return false;
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setColor(colour);
        canvas.pen().setWidth(width);
        return true;
    }
    case obPoint:
        // 7.2 m on the ground: 14 pixels at 0.5 m per pixel, but 2 at 3 m per pixel, where
        // DrawSymbol leaves it out.
        symbolSize_ = groundPixels(view, 0.8 * 9);
        return true;
    default:
        // The product's texts are not drawn.
        return false;
    }
}

void TosDraw::featurePass(Tview& view, TvecDir& dir, int32_t obType, const std::string& codes,
                          int32_t mode) {
    Tsource source;
    source.dir = &dir;
    featurePass(view, source, obType, codes, mode);
}

// Reads the source from its start, styles each object of the wanted type and draws those whose
// style says so. Exactly one member of source should be set; if several are, the folder wins over
// the reader and the reader over the array.
void TosDraw::featurePass(Tview& view, const Tsource& source, int32_t obType,
                          const std::string& codes, int32_t mode) {
    // Logged before the canvas and the source are tested, so the log shows what was asked for and
    // not what was drawn. An Open Map water pass reads "6:15608,15609:0", and one without codes
    // "2:*:0".
    passes.push_back(std::to_string(obType) + ":" + (codes.empty() ? "*" : codes) + ":" +
                     std::to_string(mode));
    const std::vector<int32_t> list = codeList(codes);
    if (!view.canvas)
        return;
    const std::vector<int32_t> noStyles;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    Tgob buffer;
    int32_t next = 0;
    if (source.dir) {
        if (!source.dir->startRead(-1))
            return;
    } else if (source.reader) {
        // A product makes several passes over one reader, so each must begin by rewinding it.
        source.reader->returnToStart();
    } else if (!source.g) {
        return;
    }
    auto nextObject = [&](Tgob*& gob) {
        if (source.dir)
            return source.dir->getnext(gob, obType, list, noStyles);
        if (source.reader) {
            // The reader fills the same buffer each time, so gob holds only until the next read.
            // The view's bounds are handed over because a reader has no listInView step.
            if (!source.reader->getNext(buffer, obType, x1, y1, x2, y2, list, noStyles))
                return false;
            gob = &buffer;
            return true;
        }
        // Array items are handed out by pointer, so anything a style or draw step changes in them
        // is changed in the caller's objects.
        while (next < source.g->getcount()) {
            Tgob* item = source.g->getItem(next++);
            if (item && item->fobtype == obType) {
                gob = item;
                return true;
            }
        }
        return false;
    };
    Canvas& canvas = *view.canvas;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setWidth(mmPixels(view, 0.2));
    Tgob* gob = nullptr;
    while (nextObject(gob)) {
        if (styleObject(view, *gob, mode))
            drawObject(view, *gob, obType);
        // The ordinary pen must be back before the style and width are reset below, otherwise
        // those calls would act on the dash pen. This runs even when nothing was drawn.
        if (dashed_) {
            canvas.pen().setHandle(savedPen_);
            dashed_ = false;
        }
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setWidth(1);
    }
}

// The mode reaches only the two products that draw roads as casing and fill; MasterMap has no such
// passes.
bool TosDraw::styleObject(Tview& view, Tgob& gob, int32_t mode) {
    switch (product_) {
    case Tproduct::vectorLocal:
        return vectorLocalStyle(view, gob, mode);
    case Tproduct::masterMap:
        return masterMapStyle(view, gob);
    default:
        return openMapStyle(view, gob, mode);
    }
}

// Measures are in millimetres on the page. There is one slot for the replaced pen, so a style may
// call this once per object; featurePass puts the pen back when it sees dashed_.
void TosDraw::dashedPen(Tview& view, TColor colour, double widthMm, double dashMm, double gapMm) {
    Canvas& canvas = *view.canvas;
    savedPen_ = canvas.pen().handle();
    canvas.pen().setHandle(::qv::TosDraw::dashpen(colour, mmPixels(view, widthMm),
                                                  mmPixels(view, dashMm), mmPixels(view, gapMm)));
    dashed_ = true;
}

bool TosDraw::vectorLocalStyle(Tview& view, Tgob& gob, int32_t mode) {
    Canvas& canvas = *view.canvas;
    const auto code = static_cast<int32_t>(gob.dataid);
    // Contours, heights and triangulation stations belong to the contours switch.
    if (code >= 15400 && code <= 15409 && !withContours)
        return false;
    switch (gob.fobtype) {
    case obPolygon:
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        canvas.brush().setColor(vmlFillcolour(code));
        canvas.pen().setStyle(TPenStyle::psClear);
        return true;
    case obLine: {
        int32_t width = 0;
        TColor colour = vmlRoadColour(code);
        // Mode 1 is the grey casing and mode 2 the coloured fill of the same road; other modes
        // give each line code its own pen.
        if (mode == 1) {
            width = vmlRoadwidth(view, code, false);
            colour = rgb(80, 80, 80);
        } else if (mode == 2) {
            width = vmlRoadwidth(view, code, true);
        } else {
            switch (code) {
            case 15033:
            case 15044:
            case 15100:
                // The dash pen is complete as installed, so the method returns before the shared
                // code below can set style, colour or width on it.
                dashedPen(view, rgb(0, 0, 0), 0.1, 1.2, 0.6);
                return true;
            case 15102:
            case 15103:
                dashedPen(view, rgb(255, 0, 0), 0.1, 2, 1.5);
                return true;
            case 15011:
                width = mmPixels(view, 0.5);
                break;
            case 15300:
            case 15301:
            case 15302:
                width = mmPixels(view, 0.8);
                break;
            default:
                // 15010 and every line without a width of its own.
                width = mmPixels(view, 0.2);
                break;
            }
        }
        // A pen of no width would still stroke one pixel: such a line is not drawn.
        if (width <= 0)
            return false;
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setColor(colour);
        canvas.pen().setWidth(width);
        return true;
    }
    case obPoint:
        symbolSize_ = groundPixels(view, 9);
        return true;
    case obText:
        // The text settings are members that outlive the object, so all of them are set afresh
        // here before the exceptions; otherwise the italics of one text would carry over to the
        // next.
        textFont_ = "Arial";
        textColour_ = rgb(0, 0, 0);
        textItalic_ = false;
        textScale_ = 1;
        if (code == 15121 || code == 15122) {
            textFont_ = "Times New Roman";
            textItalic_ = true;
        }
        if (code >= 15400 && code <= 15499)
            textColour_ = rgb(140, 0, 0);
        textHalo_ = code != 15701;
        return true;
    default:
        return false;
    }
}

// Paints straight into the view's bitmap through the clipper, without the canvas. A view without a
// bitmap gets no pattern.
void TosDraw::fillPattern(Tview& view, Tgob& gob, const Tpattern& pattern) {
    if (!view.fbm24)
        return;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    bool first = true;
    for (const Txyvalues& part : gob.xy)
        for (const xyrec& p : part) {
            // The first vertex starts the box. Starting from zero would stretch it to the map
            // origin, far from most polygons. If no vertex is found, first stays true and nothing
            // is filled.
            if (first) {
                x1 = x2 = p.x;
                y1 = y2 = p.y;
                first = false;
            }
            x1 = std::min(x1, p.x);
            x2 = std::max(x2, p.x);
            y1 = std::min(y1, p.y);
            y2 = std::max(y2, p.y);
        }
    if (first || !pc->Polygon(view, gob.xy, x1, y1, x2, y2) || !pc->found)
        return;
    // The ground goes down before the symbols, which would be covered otherwise. A 3.5 mm symbol
    // at 6 mm spacing is 14 pixels every 24 with 4 pixels per mm.
    pc->Fill(*view.fbm24, pattern.ground);
    pc->FillWithSymbol(*view.fbm24, pattern.pattern, pattern.symbol, mmPixels(view, pattern.size),
                       mmPixels(view, pattern.spacing), 0, ms.get());
}

bool TosDraw::masterMapStyle(Tview& view, Tgob& gob) {
    Canvas& canvas = *view.canvas;
    const auto code = static_cast<int32_t>(gob.dataid);
    switch (gob.fobtype) {
    case obPolygon: {
        Tpattern pattern;
        if (mmPattern(code, pattern)) {
            // The pattern is already painted at this point, so false keeps drawObject from filling
            // the polygon again over it.
            fillPattern(view, gob, pattern);
            return false;
        }
        const TColor fill = mmFillcolour(code);
        if (fill < 0)
            return false;
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        canvas.brush().setColor(fill);
        canvas.pen().setStyle(TPenStyle::psClear);
        return true;
    }
    case obLine: {
        // The thin light grey line serves every code without a case; the cases below either
        // replace it, install a dash pen or leave the line out.
        double width = 0.2;
        TColor colour = rgb(192, 192, 192);
        switch (code) {
        case 1:
        case 47:
        case 48:
        case 49:
        case 79:
        case 80:
            width = 0.35;
            colour = rgb(0, 0, 0);
            break;
        case 30:
        case 85:
            dashedPen(view, rgb(192, 192, 192), 0.2, 1, 0.6);
            return true;
        case 60:
        case 61:
        case 62:
        case 63:
        case 90:
        case 91:
            colour = rgb(100, 100, 255);
            break;
        case 71:
        case 72:
        case 74:
        case 75:
        case 76:
        case 77:
        case 78:
            return false;
        case 73:
        case 83:
        case 84:
            dashedPen(view, rgb(0, 0, 0), 0.2, 1, 0.6);
            return true;
        default:
            break;
        }
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setColor(colour);
        canvas.pen().setWidth(mmPixels(view, width));
        return true;
    }
    case obPoint:
        // 6, 3 or 1.5 m on the ground, which at 0.25 m per pixel gives 24, 12 or 6 pixels. The
        // smallest falls below the 4 pixels DrawSymbol needs at about 0.5 m per pixel.
        symbolSize_ = groundPixels(view, code == 92 || code == 93 ? 6 : (code == 107 ? 3 : 1.5));
        return true;
    case obText: {
        textFont_ = "Arial";
        textColour_ = rgb(0, 0, 0);
        textItalic_ = false;
        textHalo_ = false;
        textScale_ = 1;
        // The theme follows the "toid" column.
        const std::string theme = gob.rawValue(1);
        // The comparison is exact, letter case included. A theme with no match keeps the plain
        // black Arial set above.
        if (theme == "Heritage And Antiquities") {
            textFont_ = "Times New Roman";
            textItalic_ = true;
        } else if (theme == "Water") {
            textColour_ = rgb(100, 100, 255);
        } else if (theme == "Roads Tracks And Paths") {
            textColour_ = rgb(64, 64, 64);
            textScale_ = 0.8;
        }
        return true;
    }
    default:
        return false;
    }
}

// Draws one category of the extras: 14 is the settlement areas and 13 the ornaments, as
// initOpenMap assigned them. The extras must have been listed for the view beforehand, and a null
// folder draws nothing.
void TosDraw::doExtra(Tview& view, TvecDir* extras, int32_t category) {
    if (!extras || !view.canvas || !extras->startRead(category))
        return;
    Canvas& canvas = *view.canvas;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setWidth(1);
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    if (category == 13) {
        canvas.pen().setColor(rgb(192, 192, 192));
        canvas.brush().setColor(rgb(255, 255, 255));
    } else {
        canvas.pen().setColor(rgb(128, 128, 128));
        canvas.brush().setColor(rgb(250, 240, 240));
    }
    Tgob* gob = nullptr;
    while (extras->getnext(gob))
        if (gob->fobtype == obLine || gob->fobtype == obPolygon)
            drawObject(view, *gob, gob->fobtype);
}

// ---- Open Map Local

void TosDraw::initOpenMap(TvecDir& dir) {
    static const std::pair<const char*, int32_t> kinds[] = {
        {"Building", 1},          {"ElectricityTransmissionLine", 2},
        {"Foreshore", 3},         {"FunctionalSite", 4},
        {"Glasshouse", 5},        {"ImportantBuilding", 6},
        {"NamedPlace", 7},        {"Road", 8},
        {"SurfaceWater_Area", 9}, {"SurfaceWater_Line", 9},
        {"TidalBoundary", 10},    {"TidalWater", 11},
        {"Woodland", 12},         {"Ornament", 13},
        {"Settlement_Area", 14}};
    // The category comes from the file name without folder, extension and prefix:
    // "TQ_SurfaceWater_Area" loses "TQ_" and matches category 9. Only the first underscore is cut,
    // so the one inside the kind survives. A bare "SurfaceWater_Area" would be cut to "Area" and
    // match nothing, and such a tile keeps the category it had.
    for (int i = 0; i < dir.count(); ++i) {
        std::string name = dir.fnames[i];
        const std::size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.resize(dot);
        const std::size_t underscore = name.find('_');
        if (underscore != std::string::npos)
            name = name.substr(underscore + 1);
        for (const auto& [word, category] : kinds)
            if (name == word)
                dir.getTile(i)->category = category;
    }
}

void TosDraw::initOpenMap(TvecDir& dir, TvecDir& extras) {
    initOpenMap(dir);
    initOpenMap(extras);
}

// Fills the woodland in view and marks those objects with groupId 1. doForestLine depends on the
// marks, so it must run after this pass, on the same reader and for the same view.
void TosDraw::doWoodlandPass(Tview& view, TreadShp2& forest) {
    TreadShp2* reader = &forest;
    if (!reader->fg || !view.canvas)
        return;
    view.canvas->pen().setStyle(TPenStyle::psSolid);
    view.canvas->pen().setColor(rgb(64, 64, 64));
    view.canvas->pen().setWidth(1);
    const int32_t column = reader->fg->getColumns().indexOf("IFT_IOA");
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    for (int32_t i = 0; i < reader->fg->getcount(); ++i) {
        Tgob& gob = *reader->fg->getItem(i);
        if (reader->inView(i, x1, y1, x2, y2)) {
            // Set before doWoodland decides anything, so covers it leaves unfilled still get their
            // outline from doForestLine.
            gob.groupId = 1;
            doWoodland(view, gob, column);
        } else {
            // Clearing matters because the objects stay in memory between drawings, and an old
            // mark would bring back a wood that has left the view.
            gob.groupId = 0;
        }
    }
}

void TosDraw::doWoodland(Tview& view, Tgob& gob, int32_t column) {
    // A file without the "IFT_IOA" column gives column -1, and each wood then takes the general
    // green below.
    const std::string value = column >= 0 ? gob.rawValue(column) : std::string();
    if (value == "Bare area" || value == "Grassland" || value == "Open water" || value == "River")
        return;
    TColor colour = rgb(209, 241, 205);
    if (value == "Broadleaved")
        colour = rgb(219, 251, 205);
    else if (value == "Conifer")
        colour = rgb(199, 221, 195);
    else if (value == "Felled")
        colour = rgb(220, 220, 220);
    // The style set's own clipper is preferred, with the renderer's as the substitute when the
    // style set has none.
    TpolyClip& clip = ms && ms->pc ? *ms->pc : *pc;
    if (!clip.Polygon(view, gob.xy, gob.x1, gob.y1, gob.x2, gob.y2) || !clip.found)
        return;
    if (view.fbm24)
        clip.Fill(*view.fbm24, colour, 100);
    // These are the clipped edges, drawn with the pen that doWoodlandPass set. A line of one point
    // has nothing to stroke.
    for (const Tpoints& line : clip.lines)
        if (line.size() >= 2)
            view.canvas->polyline(line);
}

// Outlines the objects marked by doWoodlandPass in green. It is a separate step so that
// DrawOpenMap2 can run it after the terrain, whose shading would cover the lines.
void TosDraw::doForestLine(Tview& view, TreadShp2& forest) {
    TreadShp2* reader = &forest;
    if (!reader->fg || !view.canvas)
        return;
    view.canvas->pen().setStyle(TPenStyle::psSolid);
    view.canvas->pen().setColor(rgb(0, 128, 0));
    view.canvas->pen().setWidth(1);
    for (int32_t i = 0; i < reader->fg->getcount(); ++i) {
        Tgob& gob = *reader->fg->getItem(i);
        if (gob.groupId == 1)
            drawObject(view, gob, obLine);
    }
}

// A null reader means the file given to setForestry; if that cannot be opened either, nothing is
// drawn.
void TosDraw::DrawForest(Tview& view, TreadShp2* reader) {
    if (!reader)
        reader = forestReader();
    if (!reader)
        return;
    doWoodlandPass(view, *reader);
    doForestLine(view, *reader);
}

void TosDraw::forestRoadPasses(Tview& view, TreadShp2& reader) {
    if (!reader.fg || !view.canvas)
        return;
    Canvas& canvas = *view.canvas;
    // Must equal what forestRoadCasing adds, because the road's own width is found below by taking
    // it off again.
    const int32_t margin = 2 * mmPixels(view, 0.2);
    const int32_t w = forestRoadCasing(view);
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    // Marked once for the view, so the three layers below draw the same roads without testing each
    // again.
    for (int32_t i = 0; i < reader.fg->getcount(); ++i)
        reader.fg->getItem(i)->groupId = reader.inView(i, x1, y1, x2, y2) ? 1 : 0;
    auto drawMarked = [&] {
        for (int32_t i = 0; i < reader.fg->getcount(); ++i) {
            Tgob& gob = *reader.fg->getItem(i);
            if (gob.groupId != 1)
                continue;
            // All vertices in order as one polyline.
            points_.clear();
            Tpoints part;
            for (const Txyvalues& p : gob.xy)
                if (view.screenXY(p, part))
                    points_.insert(points_.end(), part.begin(), part.end());
            if (points_.size() >= 2)
                canvas.polyline(points_);
        }
    };
    canvas.pen().setStyle(TPenStyle::psSolid);
    if (w > 0) {
        canvas.pen().setColor(rgb(64, 64, 64));
        canvas.pen().setWidth(w);
        // All casings are drawn before any centre, so that where roads meet the centres run into
        // each other with no dark edge across them.
        drawMarked();
    }
    // The centre and dashes are as wide as the road itself: a road that is no pixel wide at
    // this scale gets neither, and no pen with an empty dash pattern is made.
    const int32_t c = w - margin;
    if (c > 0) {
        canvas.pen().setColor(rgb(255, 255, 255));
        canvas.pen().setWidth(c);
        drawMarked();
        const plat::gfx::Pen previous = canvas.pen().handle();
        // Green dashes over the white centre, twice as long as the road is wide, with gaps of the
        // same length that let the white show. For a casing of 8 and a margin of 2, the road is 6
        // and dash and gap are 12 each.
        canvas.pen().setHandle(::qv::TosDraw::dashpen(rgb(60, 180, 60), c, 2 * c, 2 * c));
        drawMarked();
        canvas.pen().setHandle(previous);
    }
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setWidth(1);
}

void TosDraw::DrawForestRoads(Tview& view, TreadShp2* reader) {
    if (!reader)
        reader = forestRoadReader();
    if (reader)
        forestRoadPasses(view, *reader);
}

void TosDraw::DrawLandRegistry(Tview& view, TvecDir* dir) {
    // The library's folder (the one the user chose) before the renderer's own default.
    TvecDir* reg = dir ? dir : regDir.get();
    if (!reg || !view.canvas)
        return;
    // The tiles must be listed for the view before startRead, which reads from that list.
    reg->listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    if (!reg->startRead(-1))
        return;
    Canvas& canvas = *view.canvas;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setWidth(mmPixels(view, 0.2));
    canvas.pen().setColor(rgb(255, 0, 0));
    // A clear brush leaves the map visible inside the red outlines.
    canvas.brush().setStyle(TBrushStyle::bsClear);
    canvas.font().setName(os ? os->fontname() : std::string("Arial"));
    canvas.font().setColor(rgb(128, 0, 0));
    canvas.font().setSize(mmPixels(view, 1.8));
    // The former alignment is kept and put back at the end, since the canvas goes on to be used by
    // other layers.
    const uint32_t align = TfontMan::align(canvas, 6);
    Tgob* gob = nullptr;
    while (reg->getnext(gob)) {
        if (view.screenXY(gob->xy, points_, rings_))
            ::qv::TosDraw::polygon(canvas, points_, rings_);
        if (withLandRegIDs && reg->fdra && fontman) {
            // Works out the label point that is read from seedx and seedy just below, so it has to
            // come first.
            reg->fdra->getseed(*gob);
            int32_t x = 0;
            int32_t y = 0;
            view.screenXY(gob->seedx, gob->seedy, x, y);
            fontman->VCentredText(canvas, x, y, gob->getcaption(), rgb(255, 255, 255));
            // Set again after each caption, so that the next polygon stays unfilled whatever the
            // text drawing did to the brush.
            canvas.brush().setStyle(TBrushStyle::bsClear);
        }
    }
    TfontMan::align(canvas, align);
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.pen().setWidth(1);
    canvas.pen().setColor(rgb(0, 0, 0));
}

void TosDraw::DrawWater(Tview& view, TvecDir& dir) {
    if (!view.canvas)
        return;
    dir.listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    if (!dir.startRead(-1))
        return;
    Canvas& canvas = *view.canvas;
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(rgb(213, 244, 248));
    canvas.pen().setStyle(TPenStyle::psClear);
    Tgob* gob = nullptr;
    while (dir.getnext(gob))
        if (view.screenXY(gob->xy, points_, rings_))
            ::qv::TosDraw::polygon(canvas, points_, rings_);
    // Back to a stroking pen, as the clear one would make later lines on this canvas vanish.
    canvas.pen().setStyle(TPenStyle::psSolid);
}

void TosDraw::terrainStep(Tview& view, TterSet& terrain) {
    // The terrain must be fitted to the view before either step. Contours come after the shading
    // so that they lie on top of it.
    terrain.initView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    if (withShading) {
        terrain.intensity = shadeIntensity;
        terrain.Draw(view);
    }
    if (withContours)
        terrain.generateContours(view, rgb(128, 0, 0), contourSpacing, 35);
}

// With shading and contours both off, the terrain is not even prepared for the view, which spares
// loading it for nothing.
void TosDraw::DrawTerrain(Tview& view, TterSet* terrain) {
    if (!terrain || (!withShading && !withContours))
        return;
    terrainStep(view, *terrain);
}

void TosDraw::DrawOpenMap2(Tview& view, TvecDir& dir, TvecDir* extras) {
    passes.clear();
    filledRoads.clear();
    osType = 11;
    product_ = Tproduct::openMap;
    if (!view.canvas)
        return;
    Canvas& canvas = *view.canvas;
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(rgb(255, 255, 255));
    canvas.fillRect(view.box);

    dir.listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    if (extras)
        extras->listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());

    bool forestDrawn = false;
    woodlandReplaced_ = false;
    if (!justTerrain) {
        // Called for their effect: they open the files, and the tests below look at fforest2 and
        // fforestRoad2 directly.
        forestReader();
        forestRoadReader();
        doExtra(view, extras, 14);
        // Must be known before the polygon pass, where openMapStyle uses it to leave out code
        // 15999. It needs an opened file, so a missing one keeps the product's own woodland.
        woodlandReplaced_ = withNFI && fforest2 != nullptr;
        featurePass(view, dir, obPolygon, "", 0);
        // The first pass draws polygons in file order, so 15014 is drawn a second time to lie
        // above the land covers.
        featurePass(view, dir, obPolygon, "15014", 0);
        if (withNFI && fforest2) {
            doWoodlandPass(view, *fforest2);
            forestDrawn = true;
        }
        doExtra(view, extras, 13);
        featurePass(view, dir, obLine, "15600", 0);
        // Cleared just before the pass that records the road classes, so classes from an earlier
        // view do not cause empty fill passes.
        roadPresent_.fill(false);
        featurePass(view, dir, obLine, "", 0);
        if (withNFIroads && fforestRoad2)
            forestRoadPasses(view, *fforestRoad2);
        // All casings are down by now, so the fills join at junctions. Going down in code puts the
        // lowest on top: with 15710 and 15780 present, filledRoads becomes 15780, 15710 and 15710
        // covers 15780.
        for (int32_t code = 15799; code >= 15700; --code) {
            if (!roadPresent_[static_cast<std::size_t>(code - 15700)])
                continue;
            filledRoads.push_back(code);
            featurePass(view, dir, obLine, std::to_string(code), 2);
        }
    }
    if (withLandreg && regDir && regDir->count() > 0)
        DrawLandRegistry(view, nullptr);
    if (osTer && (withShading || withContours)) {
        // The terrain goes over the finished map, so water and forest outlines are drawn again
        // afterwards to stand clear of the shading.
        terrainStep(view, *osTer);
        featurePass(view, dir, obPolygon, "15608,15609", 0);
        if (!justTerrain && forestDrawn && fforest2)
            doForestLine(view, *fforest2);
    }
    featurePass(view, dir, obPolygon, "15612", 0);
    if (!justTerrain)
        featurePass(view, dir, obPoint, "", 0);
    woodlandReplaced_ = false;
}

// ---- VectorMap Local

void TosDraw::DrawVectorLocal(Tview& view, TvecDir& dir) {
    passes.clear();
    osType = 11;
    product_ = Tproduct::vectorLocal;
    // Spacing settings for this product's texts. They stay in the shared text drawer, which is why
    // MasterMap sets its own values before drawing.
    st->fiddleFactor = 0.55;
    st->extraSpace = 12;
    st->changed = true;
    if (!view.canvas)
        return;
    dir.listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    featurePass(view, dir, obPolygon,
                "15014,15016,15442,15450,15451,15500,15501,15502,15504,15505,15506,15507,15508,"
                "15509,15510,15511,15512,15513,15514,15515,15516,15517,15518,15519,15520,15521,"
                "15522,15523,15524,15525,15526,15527,15528,15529,15530,15531,15532,15533,15534,"
                "15535,15536,15537,15538,15550",
                0);
    // Mode 1 lays every casing before the fill loop starts, so that no casing cuts across the fill
    // of a crossing road.
    featurePass(view, dir, obLine,
                "15710,15720,15723,15726,15729,15740,15743,15750,15760,15770,15780,15782,15790", 1);
    // The fills from the lowest class up: the motorway's lies on top.
    for (int32_t code : {15790, 15782, 15780, 15770, 15760, 15750, 15743, 15740, 15729, 15726,
                         15723, 15720, 15710})
        featurePass(view, dir, obLine, std::to_string(code), 2);
    featurePass(view, dir, obLine,
                "15010,15011,15012,15013,15031,15032,15033,15044,15100,15101,15102,15103,15300,"
                "15301,15302,15400,15401,15410,15540,15551,15560,15562",
                0);
    if (osTer) {
        osTer->initView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
        if (withShading) {
            osTer->intensity = shadeIntensity;
            osTer->Draw(view);
        }
    }
    // Water was left out of the first polygon list so that it comes after the shading; points and
    // texts follow, to stay readable on top.
    featurePass(view, dir, obPolygon, "15601,15602,15609", 0);
    featurePass(view, dir, obLine, "15600,15604,15605", 0);
    featurePass(view, dir, obPoint, "", 0);
    featurePass(view, dir, obText, "", 0);
    product_ = Tproduct::openMap;
}

// ---- MasterMap

void TosDraw::doDrawMasterMap(Tview& view, const Tsource& source) {
    passes.clear();
    osType = 12;
    product_ = Tproduct::masterMap;
    // Its texts do not depend on whether VectorMap Local was drawn before.
    st->fiddleFactor = 1;
    st->extraSpace = 0;
    st->changed = true;
    if (!view.canvas)
        return;
    Canvas& canvas = *view.canvas;
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(rgb(255, 255, 255));
    canvas.fillRect(view.box);
    // Only a folder has tiles to list. A reader is given the view's bounds in featurePass, and
    // array objects are dropped by screenXY when they are drawn.
    if (source.dir)
        source.dir->listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    // Rock (25, 26) joins the boulders so that it appears.
    featurePass(view, source, obPolygon,
                "1,2,3,5,10,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,35,36,45,46", 0);
    if (osTer) {
        terrainStep(view, *osTer);
        // The terrain covers the polygons, so code 10, which has the water colour, is asked for
        // again on top of it.
        featurePass(view, source, obPolygon, "10", 0);
    }
    featurePass(view, source, obLine, "", 0);
    featurePass(view, source, obPoint, "", 0);
    featurePass(view, source, obText, "", 0);
    product_ = Tproduct::openMap;
}

void TosDraw::DrawMasterMap(Tview& view, TvecDir& dir) {
    Tsource source;
    source.dir = &dir;
    doDrawMasterMap(view, source);
}

// The reader is rewound and read through once for every pass, so its position on return is not
// where the caller left it.
void TosDraw::DrawMasterMap(Tview& view, TfastDra& reader) {
    Tsource source;
    source.reader = &reader;
    doDrawMasterMap(view, source);
}

// The objects remain the caller's: text heights and anchors changed for drawing are put back by
// drawObject.
void TosDraw::DrawMasterMap(Tview& view, TgobArray& g) {
    Tsource source;
    source.g = &g;
    doDrawMasterMap(view, source);
}

} // namespace qv::r_osDraw

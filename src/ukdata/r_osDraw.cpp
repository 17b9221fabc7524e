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

constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

constexpr int32_t obPoint = 1;
constexpr int32_t obLine = 2;
constexpr int32_t obPolygon = 6;

// Sizes to pixels: rounded half to even; a positive size that rounds to 0 gives 1.
int32_t sizePixels(double v) {
    if (!std::isfinite(v))
        return 0;
    const int32_t p = plat::round32(v);
    return p == 0 && v > 0 ? 1 : p;
}

std::vector<int32_t> codeList(const std::string& codes) {
    std::vector<int32_t> list;
    std::string rest = codes;
    while (!rest.empty()) {
        const std::string field = Tos::getnext(rest);
        if (!field.empty())
            list.push_back(Tos::StrToInt(field));
    }
    return list;
}

bool isRoadCentre(uint32_t code) {
    return code >= 15710 && code <= 15790;
}

} // namespace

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

void TosDraw::setForestry(const std::string& fileName) {
    fforest2.reset();
    fforestFile = os && os->FileExists(fileName) ? fileName : std::string();
}

void TosDraw::setForestRoad(const std::string& fileName) {
    fforestRoad2.reset();
    fforestRoadFile = os && os->FileExists(fileName) ? fileName : std::string();
}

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
    return sizePixels(mm * view.fppmm);
}

int32_t TosDraw::groundPixels(const Tview& view, double metres) {
    return view.fmp > 0 ? sizePixels(metres / view.fmp) : 0;
}

int32_t TosDraw::roadwidth(const Tview& view, int32_t code, bool fill) {
    double base = 8;
    switch (code) {
    case 15710:
    case 15723:
    case 15726:
    case 15729:
    case 15740:
        base = 15;
        break;
    case 15720:
    case 15743:
    case 15750:
    case 15760:
    case 15770:
        base = 13.7;
        break;
    case 15780:
    case 15782:
    case 15790:
        base = 7.1;
        break;
    default:
        break;
    }
    int32_t w = groundPixels(view, 0.8 * base);
    w = std::max(w, mmPixels(view, 0.6));
    if (fill)
        w -= std::min(mmPixels(view, 0.8), 4);
    if (w % 2 != 0)
        ++w;
    return w;
}

TColor TosDraw::roadColour(int32_t code) {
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

TColor TosDraw::fillcolour(int32_t code) {
    if (code == 15014)
        return rgb(254, 222, 183);
    if (code >= 15500 && code <= 15506)
        return rgb(209, 240, 206);
    if (code >= 15507 && code <= 15528)
        return rgb(235, 255, 245);
    if (code >= 15529 && code <= 15538)
        return rgb(250, 250, 250);
    if (code == 15601 || code == 15602 || code == 15608 || code == 15609)
        return rgb(213, 244, 248);
    if (code == 15999)
        return rgb(200, 255, 160);
    return rgb(255, 255, 220);
}

int32_t TosDraw::forestRoadCasing(const Tview& view) {
    int32_t w = view.fmp > 0 ? plat::round32(5 / view.fmp) : 0;
    if (w % 2 != 0)
        ++w;
    return w + 2 * mmPixels(view, 0.2);
}

// ---- the symbol and text steps

bool TosDraw::symbolOf(int32_t code, int32_t& symbol, TColor& colour) const {
    symbol = 1;
    colour = rgb(0, 0, 0);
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
    st->highLit = false;
}

// ---- the feature pass

void TosDraw::drawObject(Tview& view, Tgob& gob, int32_t obType) {
    Canvas& canvas = *view.canvas;
    switch (obType) {
    case obPoint: {
        int32_t x = 0;
        int32_t y = 0;
        if (view.screenXY(gob.xy, x, y))
            DrawSymbol(canvas, x, y, static_cast<int32_t>(gob.dataid), groundPixels(view, 0.8 * 9),
                       gob.textrotation);
        break;
    }
    case obLine: {
        points_.clear();
        rings_.clear();
        Tpoints part;
        for (const Txyvalues& p : gob.xy) {
            if (!view.screenXY(p, part))
                continue;
            points_.insert(points_.end(), part.begin(), part.end());
            rings_.push_back(static_cast<int32_t>(part.size()));
        }
        if (!rings_.empty())
            ::qv::TosDraw::polyline(canvas, points_, rings_);
        break;
    }
    case obPolygon:
        if (view.screenXY(gob.xy, points_, rings_))
            ::qv::TosDraw::polygon(canvas, points_, rings_);
        break;
    default:
        break;
    }
}

bool TosDraw::openMapStyle(Tview& view, Tgob& gob, int32_t mode) {
    Canvas& canvas = *view.canvas;
    const auto code = static_cast<int32_t>(gob.dataid);
    switch (gob.fobtype) {
    case obPolygon:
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
        return true;
    default:
        // The product's texts are not drawn.
        return false;
    }
}

void TosDraw::featurePass(Tview& view, TvecDir& dir, int32_t obType, const std::string& codes,
                          int32_t mode) {
    passes.push_back(std::to_string(obType) + ":" + (codes.empty() ? "*" : codes) + ":" +
                     std::to_string(mode));
    const std::vector<int32_t> list = codeList(codes);
    if (!view.canvas || !dir.startRead(-1))
        return;
    Canvas& canvas = *view.canvas;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setWidth(mmPixels(view, 0.2));
    const std::vector<int32_t> noStyles;
    Tgob* gob = nullptr;
    while (dir.getnext(gob, obType, list, noStyles)) {
        if (openMapStyle(view, *gob, mode))
            drawObject(view, *gob, obType);
        canvas.pen().setStyle(TPenStyle::psSolid);
        canvas.pen().setWidth(1);
    }
}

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
            gob.groupId = 1;
            doWoodland(view, gob, column);
        } else {
            gob.groupId = 0;
        }
    }
}

void TosDraw::doWoodland(Tview& view, Tgob& gob, int32_t column) {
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
    TpolyClip& clip = ms && ms->pc ? *ms->pc : *pc;
    if (!clip.Polygon(view, gob.xy, gob.x1, gob.y1, gob.x2, gob.y2) || !clip.found)
        return;
    if (view.fbm24)
        clip.Fill(*view.fbm24, colour, 100);
    for (const Tpoints& line : clip.lines)
        if (line.size() >= 2)
            view.canvas->polyline(line);
}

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
    const int32_t margin = 2 * mmPixels(view, 0.2);
    const int32_t w = forestRoadCasing(view);
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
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

void TosDraw::DrawLandRegistry(Tview& view, TvecDir* /*dir*/) {
    if (!regDir || !view.canvas || !fontman)
        return;
    regDir->listInView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    if (!regDir->startRead(-1))
        return;
    Canvas& canvas = *view.canvas;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setWidth(mmPixels(view, 0.2));
    canvas.pen().setColor(rgb(255, 0, 0));
    canvas.brush().setStyle(TBrushStyle::bsClear);
    canvas.font().setName(os ? os->fontname() : std::string("Arial"));
    canvas.font().setColor(rgb(128, 0, 0));
    canvas.font().setSize(mmPixels(view, 1.8));
    const uint32_t align = TfontMan::align(canvas, 6);
    Tgob* gob = nullptr;
    while (regDir->getnext(gob)) {
        if (view.screenXY(gob->xy, points_, rings_))
            ::qv::TosDraw::polygon(canvas, points_, rings_);
        if (withLandRegIDs && regDir->fdra) {
            regDir->fdra->getseed(*gob);
            int32_t x = 0;
            int32_t y = 0;
            view.screenXY(gob->seedx, gob->seedy, x, y);
            fontman->VCentredText(canvas, x, y, gob->getcaption(), rgb(255, 255, 255));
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
    canvas.pen().setStyle(TPenStyle::psSolid);
}

void TosDraw::terrainStep(Tview& view, TterSet& terrain) {
    terrain.initView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
    if (withShading) {
        terrain.intensity = shadeIntensity;
        terrain.Draw(view);
    }
    if (withContours)
        terrain.generateContours(view, rgb(128, 0, 0), contourSpacing, 35);
}

void TosDraw::DrawTerrain(Tview& view, TterSet* terrain) {
    if (!terrain || (!withShading && !withContours))
        return;
    terrainStep(view, *terrain);
}

void TosDraw::DrawOpenMap2(Tview& view, TvecDir& dir, TvecDir* extras) {
    passes.clear();
    filledRoads.clear();
    osType = 11;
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
        forestReader();
        forestRoadReader();
        doExtra(view, extras, 14);
        woodlandReplaced_ = withNFI && fforest2 != nullptr;
        featurePass(view, dir, obPolygon, "", 0);
        featurePass(view, dir, obPolygon, "15014", 0);
        if (withNFI && fforest2) {
            doWoodlandPass(view, *fforest2);
            forestDrawn = true;
        }
        doExtra(view, extras, 13);
        featurePass(view, dir, obLine, "15600", 0);
        roadPresent_.fill(false);
        featurePass(view, dir, obLine, "", 0);
        if (withNFIroads && fforestRoad2)
            forestRoadPasses(view, *fforestRoad2);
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

} // namespace qv::r_osDraw

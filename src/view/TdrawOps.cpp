#include "view/TdrawOps.h"

#include "bitmap/Tblend.h"
#include "bitmap/TosDraw.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TstepLine.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TmetaClip.h"
#include "view/TpolyAdd.h"
#include "view/Tsnapper.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace qv {

namespace {
constexpr int32_t kPolygon = 6, kLine = 7, kPoint = 8, kText = 11, kTape = 15;

// Colours as 0x00BBGGRR.
constexpr TColor kDarkRed = 0x000080, kRed = 0x0000FF, kYellow = 0x00FFFF, kBlack = 0,
                 kWhite = 0xFFFFFF, kDarkGreen = 0x006400, kPaleCyan = 0xFFFFC8, kSilver = 0xC0C0C0,
                 kClosingRed = 0x0000B4, kBlue = 0xFF0000;

double lengthOf(const Txyvalues& xy) {
    return lineman ? lineman->linelength(xy) : 0;
}

void dot(plat::gfx::Canvas& c, const TPoint& p, int32_t r, TColor outline, TColor fill) {
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(outline);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(fill);
    c.ellipse(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
}

void square(plat::gfx::Canvas& c, const TPoint& p, TColor colour) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    c.fillRect(TRect{p.x - 1, p.y - 1, p.x + 2, p.y + 2});
}

void solidPen(plat::gfx::Canvas& c, TColor colour) {
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(colour);
}

// Decimals of the tape's labels: as many as a label step of 5 ticks needs.
int32_t labelDecimals(double step) {
    const double five = 5 * step;
    const double frac = five - std::floor(five);
    if (frac == 0)
        return 0;
    if (frac == 0.5)
        return 1;
    if (frac == 0.25)
        return 2;
    return 3;
}
} // namespace

TdrawOps::TdrawOps(TbackUpLive* undo) : bul(undo), stepLine(std::make_unique<TstepLine>()) {}

TdrawOps::~TdrawOps() = default;

int32_t TdrawOps::tool() const {
    return fview ? fview->tool : 0;
}

bool TdrawOps::distinctAtLeast(std::size_t n) const {
    std::vector<xyrec> seen;
    for (const xyrec& p : xy)
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const xyrec& q) { return q.x == p.x && q.y == p.y; }))
            seen.push_back(p);
    return seen.size() >= n;
}

void TdrawOps::repaint() {
    onNeedRefresh.raise(this);
}

void TdrawOps::clear() {
    xy.clear();
    polyMode = 0;
    if (snapper) {
        snapper->tapeLength = 0;
        snapper->lastTapeLength.clear();
    }
}

void TdrawOps::abandon() {
    clear();
    if (snapper)
        snapper->snapType = 0;
    repaint();
}

void TdrawOps::setOptions(int32_t aTool, TQVini& ini) {
    TtoolOptions o;
    o.read(ini);
    if (snapper) {
        const double toolManGrid = snapper->rawgrid;
        o.applyToSnapper(*snapper, snapper->snapLayers && snapper->snapLayers->getcount() > 0);
        if (aTool == 16)
            snapper->snapAuto = o.cutterAutomaticDigitizing;
        if (aTool == kPolygon || aTool == kLine || aTool == kPoint || aTool == kText) {
            // Snapping to other layers and to a grid exclude each other; the texts never snap to
            // other layers.
            if ((aTool != kText && snapper->snapToExisting) || !o.snapToGrid) {
                snapper->setGrid(0);
                if (ini.readString("options", "snap to grid", "") != "no")
                    ini.writestring("options", "snap to grid", "no");
            }
        } else {
            snapper->setGrid(toolManGrid);
        }
    }
    if (aTool == kPolygon) {
        showPolyArea = o.showPolygonArea;
    } else if (aTool == kTape) {
        showPolyArea = o.showArea;
        areaUnit = ini.readInteger("units", "area", 103);
    }
    if (units)
        o.applyUnits(*units);
    withsegments = o.showSegments;
}

std::string TdrawOps::helpStr(int32_t aTool) {
    const std::string start =
        "Click and relase to start drawing. Move the cursor and click to add additional vertices.";
    const std::string shift = "Hold the Shift key down for \"pencil\" drawing where vertices are "
                              "added without clicking.";
    const std::string finish =
        "To finish, either right click, or click again over the first vertex.";
    const std::string grid =
        "If \"snap to grid\" is set to zero an approriate grid is chosen for the current scale. If "
        "\"CapsLocked\" is on the new line snaps to the snap layer without clicking. If the \"show "
        "grid guides\" option is selected the line will snap to the guides.";
    const std::string arrows =
        "With any tool selected you can use the arrow keys to move the view, left, right, up, and "
        "down. Pressing the \"Home\" key will recentre the map on the spot where the cursor is.";
    std::vector<std::string> lines;
    switch (aTool) {
    case kPolygon:
        lines = {start,
                 shift,
                 finish,
                 "To delete the last vertex press the \"backspace\" key. To abandon the new "
                 "polygon press the \"Esc\" key.",
                 grid,
                 "If the Control key is pressed for the first vertex then a circle is drawn. The "
                 "Alt key produces a rectangle."};
        break;
    case kLine:
        lines = {"Click and relase to start the line. Move the cursor and click to add additional "
                 "vertices.",
                 finish, shift,
                 "To delete the last vertex press the \"backspace\" key. To abandon the new line "
                 "press the \"Esc\" key.",
                 grid};
        break;
    case kPoint:
        lines = {"Click and relase to place a new point (symbol).",
                 "If \"snap to grid\" is set to zero an approriate grid is chosen for the current "
                 "scale."};
        break;
    case kText:
        lines = {"Click and relase to place a new text object."};
        break;
    case kTape:
        lines = {
            "Click and relase to start the tape. Move the cursor and click to add additional "
            "vertices.",
            shift, finish,
            "If \"CapsLocked\" is on the new line snaps to the snap layer without clicking. If "
            "the \"show right angle guides\" option is selected the line will snap to the "
            "guides."};
        break;
    default:
        break;
    }
    lines.push_back(arrows);
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\r';
        text += os ? os->wd("help", line) : line;
    }
    return text;
}

void TdrawOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    const int32_t t = tool();
    const int32_t kind = snapper ? snapper->snapType : 0;
    if (v.button == plat::ui::TMouseButton::mbRight) {
        if (xy.empty()) {
            setDragging(false);
            if (snapper) {
                if (snapper->onFinishEdit)
                    snapper->onFinishEdit.raise(snapper);
                else
                    snapper->onRightClick.raise(snapper);
                snapper->snapType = 0;
            }
            if (g)
                g->hits().clear();
            return;
        }
        if (t == kPolygon) {
            if (xy.size() < 3) {
                abandon();
                return;
            }
            xy.push_back(xy.front());
            finish();
        } else if (t == kLine) {
            if (xy.size() < 2)
                abandon();
            else
                finish();
        } else {
            abandon();
        }
        return;
    }
    const xyrec at{v.worldx, v.worldy};
    switch (t) {
    case kPolygon:
    case kLine:
        if (kind == 2) {
            // A line ends at its own crossing; a polygon would cross itself, so the click is
            // ignored.
            if (t == kLine && lineman && !xy.empty()) {
                xy.push_back(xyrec{lineman->xc(), lineman->yc()});
                finish();
            }
            return;
        }
        xy.push_back(at);
        if (xy.size() == 1) {
            polyMode = 0;
            if (t == kPolygon) {
                if (v.shiftState & plat::ui::ssCtrl)
                    polyMode = 9;
                else if (v.shiftState & plat::ui::ssAlt)
                    polyMode = 5;
            }
            onStartLine.raise(this);
        }
        if (xy.size() > 2 && xy.back().x == xy.front().x && xy.back().y == xy.front().y) {
            // A polygon closes on its first vertex only once it has an area to enclose.
            if (t == kLine || distinctAtLeast(3)) {
                finish();
                return;
            }
            xy.pop_back();
        }
        if (xy.size() == 2 && polyMode != 0) {
            finish();
            return;
        }
        break;
    case kPoint:
        xy.push_back(at);
        finish();
        return;
    case kText:
        xy.push_back(at);
        xy.push_back(xyrec{at.x + 3 * Tunits::NeatScale(10 * v.fmp), at.y});
        finish();
        return;
    case kTape:
        if (kind == 2)
            return;
        xy.push_back(at);
        if (snapper && xy.size() > 1)
            snapper->tapeLength = lengthOf(xy);
        if (xy.size() > 2 && xy.back().x == xy.front().x && xy.back().y == xy.front().y) {
            abandon();
            return;
        }
        break;
    default:
        return;
    }
    if (!xy.empty())
        repaint();
}

void TdrawOps::doMouseUp2(TObject*) {}

void TdrawOps::doMouseMove2(TObject*) {
    fmouseInView = true;
    if (snapper)
        snapper->snap();
    if (!xy.empty())
        repaint();
}

void TdrawOps::doPaint2(TObject*) {
    if (!fview || !fcanvas || fview->cursorx == 0)
        return;
    setproc("TdrawOps.doPaint2");
    Tview& v = *fview;
    plat::gfx::Canvas& c = *fcanvas;
    if (livebm)
        c.draw(0, 0, *livebm);
    if (newIndex >= 0 && (!g || newIndex >= g->count()))
        newIndex = -1;
    pt.clear();
    for (const xyrec& p : xy) {
        TPoint q{};
        v.screenXY(p.x, p.y, q.x, q.y);
        pt.push_back(q);
    }
    if (v.scale() != lastscale) {
        lastscale = v.scale();
        int32_t subdivs = 1;
        const double grid = Tunits::appropriateGrid(v.scale(), 20, subdivs);
        tapesubdivs = std::max(subdivs, 1);
        tapestep = grid / tapesubdivs;
    }
    const TPoint cursor{v.cursorx, v.cursory};
    const int32_t t = tool();
    setproc("TdrawOps.doPaint2 a");
    paintCursorCircle(c, cursor);
    if ((t == kPolygon || t == kLine) && !pt.empty())
        paintLine(c, cursor);
    else if (t == kTape && !pt.empty())
        paintTape(c, cursor);
    if (snapper && (t != kText || snapper->grid() > 0))
        snapper->Draw(c);
    setproc("");
}

void TdrawOps::vertexSquares(plat::gfx::Canvas& c, const Tpoints& line) {
    for (std::size_t i = 1; i + 1 < line.size(); ++i)
        square(c, line[i], kRed);
}

void TdrawOps::paintLine(plat::gfx::Canvas& c, const TPoint& cursor) {
    if (tool() == kPolygon && pt.size() >= 2) {
        Tpoints ring = pt;
        ring.push_back(cursor);
        paintArea(c, ring);
    }
    if (pt.size() >= 2) {
        solidPen(c, kDarkRed);
        c.polyline(pt);
    }
    if (pt.size() >= 3)
        vertexSquares(c, pt);
    const TPoint last = pt.back();
    if (last.x != cursor.x || last.y != cursor.y) {
        solidPen(c, kDarkRed);
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        // A clear brush leaves the gaps between the dots untouched.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.moveTo(last.x, last.y);
        c.lineTo(cursor.x, cursor.y);
    }
    for (const TPoint& p : {pt.front(), last, cursor})
        dot(c, p, 2, kBlack, kYellow);
    paintSegments(c);
}

void TdrawOps::paintTape(plat::gfx::Canvas& c, const TPoint& cursor) {
    Tpoints line = pt;
    line.push_back(cursor);
    if (line.size() >= 3) {
        paintArea(c, line);
        vertexSquares(c, line);
    }
    solidPen(c, kBlack);
    c.polyline(line);
    dot(c, pt.back(), 4, kBlack, kYellow);
    paintTicks(c, line);
    paintSegments(c);
}

Tblend& TdrawOps::blender() {
    if (osDraw)
        return osDraw->getBlend();
    if (!ownBlend)
        ownBlend = std::make_unique<Tblend>();
    return *ownBlend;
}

std::string TdrawOps::areaText(double area) const {
    if (!units)
        return {};
    Tunits& u = *units;
    const int32_t savedUnit = u.AreaUnits, savedDecimals = u.areaDecPlaces;
    if (u.areaDecPlaces < 0 && fview)
        u.areaDecPlaces = 2 * u.appropriateDecPlaces(fview->scale());
    std::string text;
    if (u.AreaUnits == 100) {
        text = u.AppropriateAreaDim(area, u.areaDecPlaces, true);
    } else {
        u.AreaUnits = areaUnit;
        text = u.areaStr(area, true);
    }
    u.AreaUnits = savedUnit;
    u.areaDecPlaces = savedDecimals;
    return text;
}

void TdrawOps::paintArea(plat::gfx::Canvas& c, const Tpoints& ring) {
    if (!fview || !lineman || ring.size() < 3)
        return;
    // Across its own edges the ring has no meaningful area.
    if (snapper && (snapper->snapType == 2 || snapper->closureCut()))
        return;
    Txyvalues world = xy;
    world.push_back(xyrec{fview->worldx, fview->worldy});
    world.push_back(world.front());
    const double area = std::fabs(lineman->area(world));
    Tpoints closed = ring;
    closed.push_back(ring.front());
    TRect box{closed[0].x, closed[0].y, closed[0].x, closed[0].y};
    for (const TPoint& p : closed) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x + 1);
        box.bottom = std::max(box.bottom, p.y + 1);
    }
    blender().Tint(c, box, closed, TiList{static_cast<int32_t>(closed.size())}, kSilver, 7);
    if (!showPolyArea)
        return;
    double sx = 0, sy = 0;
    if (!lineman->seedPoint(sx, sy, world))
        return;
    TPoint seed{};
    fview->screenXY(sx, sy, seed.x, seed.y);
    const std::string text = areaText(area);
    const plat::gfx::TSize ext = c.textExtent(text);
    const int32_t w = ext.cx + 8, h = 16;
    const TRect label{seed.x - w / 2, seed.y - h / 2, seed.x - w / 2 + w, seed.y - h / 2 + h};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.fillRect(label);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(snapper && snapper->snapType == 1 ? kClosingRed : kBlack);
    c.textOut(label.left + 4, seed.y - ext.cy / 2, text);
}

void TdrawOps::paintCursorCircle(plat::gfx::Canvas& c, const TPoint& cursor) {
    if (!snapper || !snapper->withCursorCircle || !(snapper->cursorCircle > 0) || !fmouseInView ||
        !fview || !(fview->fmp > 0))
        return;
    const double radius = snapper->cursorCircle / fview->fmp;
    const auto r = static_cast<int32_t>(std::lround(radius));
    solidPen(c, kBlue);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.ellipse(cursor.x - r, cursor.y - r, cursor.x + r + 1, cursor.y + r + 1);
    if (radius <= 20)
        return;
    c.moveTo(cursor.x - r, cursor.y);
    c.lineTo(cursor.x, cursor.y);
    char text[64];
    std::snprintf(text, sizeof text, "%.1fm", snapper->cursorCircle);
    const plat::gfx::TSize ext = c.textExtent(text);
    c.font().setColor(kBlue);
    c.textOut(cursor.x - r / 2 - ext.cx / 2, cursor.y - ext.cy - 1, text);
}

void TdrawOps::paintTicks(plat::gfx::Canvas& c, const Tpoints& line) {
    const double px = fview && fview->fmp > 0 ? tapestep / fview->fmp : 0;
    // Ticks closer than 2 pixels would run together into a smear.
    if (!(px >= 2) || tapesubdivs < 1)
        return;
    stepLine->setSpacing(px);
    stepLine->setPoints(line);
    double x = 0, y = 0;
    const int32_t major = tapesubdivs, label = 5 * tapesubdivs;
    const int32_t decimals = labelDecimals(tapestep);
    for (int64_t n = 0; stepLine->getNext(x, y); ++n) {
        if (n == 0)
            continue;
        const TPoint p{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
        // Across the line: the segment's direction turned a quarter.
        const double ax = -stepLine->sing(), ay = stepLine->cosg();
        const auto across = [&](double a, double b) {
            solidPen(c, kBlack);
            c.moveTo(static_cast<int32_t>(std::lround(x - a * ax)),
                     static_cast<int32_t>(std::lround(y - a * ay)));
            c.lineTo(static_cast<int32_t>(std::lround(x + b * ax)),
                     static_cast<int32_t>(std::lround(y + b * ay)));
        };
        if (n % label == 0) {
            const std::string text =
                units ? units->LengthStrEx(static_cast<double>(n) * tapestep, decimals, true)
                      : std::to_string(static_cast<double>(n) * tapestep);
            const plat::gfx::TSize ext = c.textExtent(text);
            const int32_t tx = p.x + 6, ty = p.y - ext.cy - 2;
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.font().setColor(kWhite);
            for (int32_t dx = -1; dx <= 1; ++dx)
                for (int32_t dy = -1; dy <= 1; ++dy)
                    if (dx != 0 || dy != 0)
                        c.textOut(tx + dx, ty + dy, text);
            c.font().setColor(kBlack);
            c.textOut(tx, ty, text);
            dot(c, p, 3, kRed, kRed);
        } else if (n % major == 0) {
            across(5, 6);
        } else if (tapesubdivs == 10 && n % 5 == 0) {
            across(2, 3);
        } else {
            square(c, p, kYellow);
        }
    }
}

void TdrawOps::paintSegments(plat::gfx::Canvas& c) {
    if (!withsegments || !snapper)
        return;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kPaleCyan);
    c.font().setColor(kDarkGreen);
    for (std::size_t i = 1; i < xy.size() && i < pt.size(); ++i) {
        const std::string text =
            snapper->dimStr(std::hypot(xy[i].x - xy[i - 1].x, xy[i].y - xy[i - 1].y));
        const plat::gfx::TSize ext = c.textExtent(text);
        c.textOut((pt[i].x + pt[i - 1].x) / 2 - ext.cx / 2,
                  (pt[i].y + pt[i - 1].y) / 2 - ext.cy / 2, text);
    }
}

void TdrawOps::doKeyUp(TObject*, uint16_t& Key, plat::ui::TShiftState) {
    if (xy.empty())
        return;
    if (Key == plat::ui::VK_BACK || Key == plat::ui::VK_DELETE) {
        if (xy.size() <= 1) {
            clear();
        } else {
            xy.pop_back();
            if (snapper)
                snapper->tapeLength = lengthOf(xy);
        }
    } else if (Key == plat::ui::VK_ESCAPE) {
        clear();
    } else {
        return;
    }
    repaint();
}

TgobArray* TdrawOps::activeMask() const {
    if (!liveMan || !liveMan->metaclip || !liveMan->metaclip->isActive())
        return nullptr;
    return liveMan->metaclip->fclipG.get();
}

void TdrawOps::finish() {
    if (xy.empty() || !fview)
        return;
    if (bul)
        bul->applyPending();
    if (snapper)
        snapper->snapType = 0;
    const int32_t t = tool();
    TtoolOptions opts;
    if (toolsIni)
        opts.read(*toolsIni);
    const double textHeight =
        opts.textAutosize ? Tunits::NeatScale(10 * fview->fmp) : opts.textHeight;
    Txyvalues shape = xy;
    bool empty = false;
    if (t == kPolygon && polyMode == 5 && shape.size() >= 2) {
        const xyrec a = shape[0], b = shape[1];
        shape = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        empty = a.x == b.x || a.y == b.y;
    } else if (t == kPolygon && polyMode == 9 && shape.size() >= 2) {
        const xyrec c = shape[0];
        const double r = std::hypot(shape[1].x - c.x, shape[1].y - c.y);
        shape.clear();
        for (int32_t i = 0; i < 90; ++i) {
            const double a = 4.0 * i * std::numbers::pi / 180.0;
            shape.push_back(xyrec{c.x + r * std::sin(a), c.y + r * std::cos(a)});
        }
        shape.push_back(shape.front());
        empty = r == 0;
    }
    polyMode = 0;
    std::vector<Tgob*> added;
    if (g && !empty && t != kTape) {
        const int32_t type = t == kPolygon ? 6 : t == kLine ? 2 : t == kPoint ? 1 : 20;
        if (t == kPoint)
            shape.resize(1);
        TgobArray* mask = activeMask();
        const auto addPieces = [&](const auto& pieces) {
            for (const auto& piece : pieces)
                if (Tgob* gob = g->add(type, piece))
                    added.push_back(gob);
        };
        if (mask && t == kPolygon) {
            // Each piece keeps its holes: a hole never becomes a filled polygon of its own.
            TpolyPolyXYvalues pieces;
            TpolyAdd().clipToOutline(*mask, shape, pieces);
            addPieces(pieces);
        } else if (mask && t == kLine) {
            TpolyXyValues pieces;
            TpolyAdd().clipLineToOutline(*mask, shape, pieces);
            addPieces(pieces);
        } else if (!mask || t != kPoint || mask->hitPoly(shape[0].x, shape[0].y) >= 0) {
            Tgob* gob = g->add(type, shape);
            if (gob) {
                if (type == 20) {
                    gob->fcaption = os ? os->wd("general", "New") : std::string("New");
                    gob->textheight = textHeight;
                    onTextBounds.raise(gob);
                }
                added.push_back(gob);
            }
        }
    }
    clear();
    for (Tgob* gob : added) {
        newIndex = g->IndexOf(gob);
        if (liveMan)
            liveMan->visible().push_back(gob);
    }
    if (!added.empty())
        onNewObject.raise(added.front());
    if (snapper)
        snapper->snapType = 0;
    repaint();
    if (!added.empty()) {
        onPostNewObject.raise(added.front());
        if (bul)
            bul->save("new object");
    }
}

} // namespace qv

/*
 * Makes a polygon from the enclosed area under the pointer. Lines and polygons are drawn into a
 * black and white raster that is kept as long as the view stays the same. Each preview spreads it
 * into an 8-bit surface, floods that from the pointer and tints the flooded pixels on the top
 * bitmap. The raster yields no more than the area's extent: on a press, a map rectangle around
 * that extent is cut by the real polygons and lines, and the piece under the press is added as a
 * new object. After such a change the raster has to be redrawn explicitly, because the view alone
 * does not reveal it.
 */
#include "view/TfloodOps.h"
#include "view/TtoolOptions.h"

#include "bitmap/TbitmapMono.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "topology/TTwoPolys.h"
#include "topology/TlineNet.h"
#include "topology/toolbox.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TnavOps.h"
#include "view/TpolyAdd.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace qv {

namespace {

using topo::toolbox;

// The flood colour, red; on the grey palette it lands on the nearest grey, neither 0 nor 255.
constexpr int32_t floodColour = 0x0000FF;

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Boxes that merely touch count as meeting.
    [[nodiscard]] bool meets(const Tgob& o) const {
        return o.x1 <= x2 && x1 <= o.x2 && o.y1 <= y2 && y1 <= o.y2;
    }
};

Box boxOf(const TpolyXyValues& xy) {
    Box b;
    toolbox().bounds(b.x1, b.y1, b.x2, b.y2, xy);
    return b;
}

// The piece that holds the point, or nullptr.
const TpolyXyValues* pieceAt(const TpolyPolyXYvalues& pieces, double x, double y) {
    // The pointer returned leads into the caller's list, so the piece must be copied before that
    // list goes.
    for (const TpolyXyValues& p : pieces)
        if (toolbox().inPolygon(x, y, p))
            return &p;
    return nullptr;
}

} // namespace

TfloodOps::TfloodOps(TbackUpLive* undo)
    : bul(undo), bm(std::make_unique<plat::gfx::Bitmap>()), mono(std::make_unique<TbitmapMono>()) {
    onMouseLeave = {this, &TfloodOps::doMouseLeave};
    onViewChanged = {this, &TfloodOps::doViewChanged};
}

// Defined here, where the types held by the unique pointers are complete.
TfloodOps::~TfloodOps() = default;

// Uses the shared engine if one was set; otherwise it creates its own on first use and keeps it.
TpolyAdd& TfloodOps::engine() {
    if (polyadd)
        return *polyadd;
    if (!ownPolyAdd_)
        ownPolyAdd_ = std::make_unique<TpolyAdd>();
    return *ownPolyAdd_;
}

void TfloodOps::setOptions(const TQVini& ini) {
    closeGaps = toolYes(ini, "close line gaps");
    allowFloodToEdge = toolYes(ini, "flood to edge");
}

std::string TfloodOps::helpStr() {
    const std::string lines[] = {
        "The flood tool creates polygons from areas enclosed by line and polygons in one or more "
        "\"snap layers\".",
        "If the \"close gaps at line ends\" option is selected then the program extends the ends "
        "of line objects by 3 pixels to overcome any unintended gaps.",
        "With any tool selected you can use the arrow keys to move, left, right, up, and down. "
        "Pressing the \"Home\" key will recentre the map on the spot where the cursor is."};
    // The paragraphs are looked up one by one through word() and joined by carriage returns, with
    // none at the end.
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\r';
        text += word("help", line);
    }
    return text;
}

// Draws the barriers of the flood in black. Objects other than lines and polygons do not stop it,
// and those that screenXY turns down are left out.
void TfloodOps::drawObjects(TgobArray& objects) {
    plat::gfx::DC* dc = mono->getBMdc();
    if (!dc || !fview)
        return;
    Tview& v = *fview;
    for (int32_t i = 0; i < objects.getcount(); ++i) {
        Tgob* gob = objects.getItem(i);
        if (!gob || (gob->obType() != obLine && gob->obType() != obPolygon))
            continue;
        Tpoints pts;
        TiList counts;
        if (!v.screenXY(gob->xy, pts, counts))
            continue;
        if (gob->obType() == obPolygon) {
            // Holes stay white: they are floodable, the polygon's body is not.
            dc->polyPolygon(pts, counts);
            continue;
        }
        // pts holds the points of all parts in a row: counts of 3 and 4 give the spans 0 to 2 and
        // 3 to 6.
        size_t start = 0;
        for (const int32_t n : counts) {
            dc->polyline(std::span<const TPoint>(pts.data() + start, static_cast<size_t>(n)));
            start += static_cast<size_t>(n);
        }
    }
}

// Rebuilds the line raster whatever its state, then notes the view it was made for, so that
// ensureRaster can tell when it is out of date.
void TfloodOps::redraw() {
    if (!fview)
        return;
    Tview& v = *fview;
    setproc("redraw");
    // At least 1 by 1, so that an empty view does not ask for a bitmap without pixels.
    const int32_t w = std::max(1, v.box.right), h = std::max(1, v.box.bottom);
    if (bm->width() != w || bm->height() != h) {
        // A fresh 8-bit bitmap comes with the grey palette: entry i is (i, i, i).
        bm->resize(w, h, plat::gfx::PixelFormat::Pal8);
        mono->setSize(w, h);
    }
    // White is what can be flooded; the black pen and brush draw what stops it.
    mono->fillWhite();
    mono->blackPen();
    mono->blackBrush();
    if (g)
        drawObjects(*g);
    if (snapper && snapper->others && snapper->others->getcount() > 0)
        drawObjects(*snapper->others);
    v.saveView(rasterView_);
    rasterMp_ = v.mp();
    rasterValid_ = true;
    ++rasterBuilds;
}

// Redraws only after a change of view, scale or size. A change to the objects goes unnoticed, so
// code that makes one must call redraw itself.
void TfloodOps::ensureRaster() {
    if (!fview)
        return;
    if (!rasterValid_ || !fview->equalView(rasterView_) || fview->mp() != rasterMp_ ||
        bm->width() != std::max(1, fview->box.right) ||
        bm->height() != std::max(1, fview->box.bottom))
        redraw();
}

void TfloodOps::doViewChanged(TObject*) {
    ensureRaster();
}

void TfloodOps::restoreTop() {
    if (!livebm || !topbm || livebm == topbm)
        return;
    // The copy takes the whole pixel buffer at once, which is right only if both bitmaps agree in
    // size and format.
    if (livebm->width() == topbm->width() && livebm->height() == topbm->height() &&
        livebm->format() == topbm->format())
        std::memcpy(topbm->bits(), livebm->bits(), topbm->sizeBytes());
}

void TfloodOps::show() {
    onNeedRefresh.raise(this);
}

void TfloodOps::doPaint2(TObject*) {
    if (fcanvas && topbm)
        fcanvas->draw(0, 0, *topbm);
}

void TfloodOps::doMouseLeave(TObject*) {
    restoreTop();
    show();
}

// Floods from a pixel and shows the result. On success found is true and extent holds the flooded
// pixels' limits, both edges included; both are reset first, so an early return leaves no old area
// behind.
bool TfloodOps::preview(int32_t x, int32_t y) {
    found = false;
    extent = TRect{};
    ensureRaster();
    if (!rasterValid_ || bm->empty())
        return false;
    const int32_t w = bm->width(), h = bm->height();
    // The line work into the flood surface: black 0, white 255, eight pixels a byte at a time.
    static const std::array<std::array<uint8_t, 8>, 256> spread = [] {
        // Built once. The highest bit is the leftmost pixel: the byte 0xA0 becomes 255, 0, 255 and
        // then five zeros.
        std::array<std::array<uint8_t, 8>, 256> t{};
        for (size_t b = 0; b < 256; ++b)
            for (size_t i = 0; i < 8; ++i)
                t[b][i] = (b & (0x80u >> i)) ? 255 : 0;
        return t;
    }();
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* src = mono->getRow(row);
        uint8_t* dst = bm->scanLine(row);
        // Columns beyond the last whole byte are done singly: a width of 21 takes 2 bytes and then
        // columns 16 to 20.
        const int32_t whole = w / 8;
        for (int32_t i = 0; i < whole; ++i)
            std::memcpy(dst + 8 * i, spread[src[i]].data(), 8);
        for (int32_t col = whole * 8; col < w; ++col)
            dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    }
    bool filled = false;
    if (x >= 0 && y >= 0 && x < w && y < h) {
        plat::gfx::DC dc(bm.get());
        dc.selectBrush(plat::gfx::Brush::solid(floodColour));
        // Spreads over connected white pixels. It fails if the start pixel is black, that is, if
        // the pointer is on a line or inside a polygon.
        filled = dc.extFloodFill(x, y, 0xFFFFFF, plat::gfx::FLOODFILLSURFACE);
    }
    // Removes the last preview's tint; otherwise it would remain and be darkened again.
    restoreTop();
    if (!filled) {
        show();
        return false;
    }
    const bool tint = topbm && topbm->format() == plat::gfx::PixelFormat::Bgr24 &&
                      topbm->width() >= w && topbm->height() >= h;
    // The fill colour's palette entry: the only value besides 0 and 255 on the surface.
    const int filledValue = bm->nearestIndex(floodColour);
    // Starts inside out, so that the first flooded pixel sets all four sides.
    TRect e{w, h, -1, -1};
    bool open = false;
    for (int32_t row = 0; row < h && !open; ++row) {
        const uint8_t* p = bm->scanLine(row);
        uint8_t* t = tint ? topbm->scanLine(row) : nullptr;
        for (int32_t col = 0; col < w; ++col) {
            // Jumps straight to the next flooded pixel of the row instead of testing each one.
            const void* next = std::memchr(p + col, filledValue, static_cast<size_t>(w - col));
            if (!next)
                break;
            col = static_cast<int32_t>(static_cast<const uint8_t*>(next) - p);
            // A flooded pixel on the border means the area is not closed within the view; in a
            // surface 100 wide, that is column 0 or 99.
            if (!allowFloodToEdge && (col == 0 || row == 0 || col == w - 1 || row == h - 1)) {
                open = true;
                break;
            }
            if (t) {
                uint8_t* px = t + 3 * col;
                // Blue and green drop to 80 percent and red stays, which gives a red tint: white
                // becomes 204, 204, 255 in the bitmap's byte order.
                px[0] = static_cast<uint8_t>(std::lround(px[0] * 0.8));
                px[1] = static_cast<uint8_t>(std::lround(px[1] * 0.8));
            }
            e.left = std::min(e.left, col);
            e.top = std::min(e.top, row);
            e.right = std::max(e.right, col);
            e.bottom = std::max(e.bottom, row);
            found = true;
        }
    }
    if (open) {
        // The area runs off the view: no preview, nothing to flood.
        found = false;
        restoreTop();
    } else if (found) {
        extent = e;
    }
    show();
    return found;
}

void TfloodOps::doMouseMove2(TObject*) {
    if (!fview)
        return;
    preview(fview->cursorx, fview->cursory);
}

// Narrows shape to the piece that holds (cx, cy). Polygons are cut away one at a time, and the box
// shrinks with the shape, so later objects outside it are skipped. Lines are gathered and applied
// together at the end, since it may take several of them to close a face.
void TfloodOps::cutShape(TpolyXyValues& shape, double cx, double cy) {
    TpolyAdd& pa = engine();
    twoPolys = pa.tp.get();
    TpolyXyValues lines;
    Box box = boxOf(shape);
    for (TgobArray* objects : {g, snapper ? snapper->others : nullptr}) {
        if (!objects)
            continue;
        for (int32_t i = 0; i < objects->getcount(); ++i) {
            Tgob* gob = objects->getItem(i);
            if (!gob || gob->xy.empty() || !box.meets(*gob))
                continue;
            if (gob->obType() == obLine) {
                lines.push_back(gob->xy[0]);
            } else if (gob->obType() == obPolygon) {
                twoPolys->loadForA(shape, gob->xy, box.x1, box.y1, box.x2, box.y2);
                TpolyPolyXYvalues pieces;
                // If the cut fails, or no piece holds the point, the shape stays as it was.
                if (twoPolys->Aonly(pieces) && !pieces.empty())
                    if (const TpolyXyValues* p = pieceAt(pieces, cx, cy)) {
                        shape = *p;
                        box = boxOf(shape);
                    }
            }
        }
    }
    if (lines.empty())
        return;
    TlineNet net;
    net.loadRelevantLines(lines, box.x1, box.y1, box.x2, box.y2);
    if (net.xy.empty())
        return;
    // Must precede the search for intersections, so that the crossings made by the longer ends are
    // found too.
    if (closeGaps)
        net.extendLines(3 * fview->mp());
    net.findIntersections();
    // The lines are line work, not rings: every face inside the shape counts, whatever side of
    // a line it lies on.
    twoPolys->load(shape, net.xy);
    TpolyPolyXYvalues pieces;
    if (twoPolys->AorAandBonly(pieces) && !pieces.empty())
        if (const TpolyXyValues* p = pieceAt(pieces, cx, cy))
            shape = *p;
}

// A right press passes the click to the snapper and drops the current hits. A left press floods
// the area and saves an undo step.
void TfloodOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    if (rightdown) {
        if (snapper) {
            snapper->onRightClick.raise(this);
            snapper->snapType = 0;
        }
        if (g)
            g->hits().clear();
        return;
    }
    // The area where the button went down, on the raster of the view as it is now: a pan or
    // zoom since the last move must not flood the area of the earlier view, and a redraw may
    // have moved the cursor on from the press.
    const TPoint press = pressPixel();
    preview(press.x, press.y);
    if (!found || !g)
        return;
    setproc("flood");
    // Pending work is applied before the objects change, and the new step is saved after.
    if (bul)
        bul->applyPending();
    double cx = 0, cy = 0;
    v.worldXY(cx, cy, press.x, press.y);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The rectangle reaches 4 pixels past the area, so that it crosses the bounding lines and they
    // do the cutting. The extra 1 is there because extent includes its last pixel: 50 to 80
    // becomes 46 to 85. The top of the screen gives the larger y, hence y2 here.
    v.worldXY(x1, y2, extent.left - 4, extent.top - 4);
    v.worldXY(x2, y1, extent.right + 1 + 4, extent.bottom + 1 + 4);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // A closed ring, with the first corner repeated at the end.
    TpolyXyValues shape{Txyvalues{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}};
    cutShape(shape, cx, cy);
    engine().AddSimple(nullptr, *g, shape);
    if (liveMan)
        liveMan->RedrawLive();
    onNeedRedrawLiveLayer.raise(this);
    if (bul)
        bul->save("flood");
    // The new polygon is line work now: the area is no longer floodable.
    redraw();
    // Uses the cursor's present position, which may differ from the press.
    preview(v.cursorx, v.cursory);
}

// Navigation keys go to navOps; other keys do nothing here.
void TfloodOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    if (navOps && isNavigationKey(Key))
        navOps->doKeyUp(Sender, Key, Shift);
}

} // namespace qv

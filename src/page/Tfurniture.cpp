/*
 * Draws a page held as a tree of items measured in mm, on the screen or into a bitmap. A drawing
 * sets pageView and runs one pass per item, which fills the box, draws the content for the item's
 * type and then the border; callout arrows come last. The pass of the root also rebuilds the map
 * records and the scale bars' map links, which later passes read, so it has to come before them.
 * Drawers for maps, text, legends and the like are made on first use and shared by all items of a
 * kind, so each pass loads its item's settings first.
 */
#include "page/Tfurniture.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "bitmap/r_office.h"
#include "coords/TlatLong.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_fileBase.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/gfx/Pen.h"
#include "raster/draw/TimageMan.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

namespace qv {

using plat::gfx::Canvas;

namespace {

// The desk and shadow colours: the base faded towards white by a percent.
constexpr TColor deskBase = 80 | (100 << 8) | (120 << 16);
TColor deskFade(double percent) {
    return r_colour::FadeColour(deskBase, 0xFFFFFF, percent);
}

// Answers true to walk after each visit, so callers can pass a visitor that returns nothing.
template <class F> void preOrder(Tpageitem& item, F&& visit) {
    item.walk([&visit](Tpageitem& it) {
        visit(it);
        return true;
    });
}

// Only the text after the last dot counts and its case does not: "plan.v2.EMF" is a metafile,
// while a name with no dot is not.
bool isMetafileName(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = plat::asciiLower(name.substr(dot + 1));
    return ext == "emf" || ext == "wmf";
}

// Distance from a point to a box (y down); 0 inside or on an edge.
double distanceToBox(double px, double py, double l, double t, double r, double b) {
    // At most one side applies on each axis, so the result is the straight distance to the nearest
    // edge or corner: from (0, 0) to a box whose top left is (3, 4) it is 5.
    const double dx = px < l ? l - px : (px > r ? px - r : 0);
    const double dy = py < t ? t - py : (py > b ? py - b : 0);
    return std::hypot(dx, dy);
}

} // namespace

// The root must exist and ensurePrint must have run before setRootPaper, which writes to the one
// and reads the paper size through print.
Tfurniture::Tfurniture() {
    magnify = 1;
    try {
        // A failure here is only logged and leaves LL null; UpdateMapViews tests for that and then
        // uses a true north of 0.
        LL = std::make_unique<TlatLong>();
    } catch (const std::exception& e) {
        log(std::string("no coordinate converter: ") + e.what());
    }
    root = std::make_unique<Tpageitem>();
    root->furniture = this;
    setsel(root.get());
    log("Tfurniture create");
    r_print::ensurePrint();
    setRootPaper();
    if (os && !os->fconfig.empty())
        os->MakeDirectory(os->fconfig + "cache/");
}

// The map records hold plain pointers to items and fmainMap points at one of the records, so they
// are dropped before the tree they refer to.
Tfurniture::~Tfurniture() {
    mapViews.clear();
    fmainMap = nullptr;
    root.reset();
}

// Gives the root the paper's size turned on its side. The landscape flag is switched off while the
// sizes are read, so the result is the same whatever its setting, and is put back afterwards. If
// the upright paper reads 210 wide and 297 high, the root becomes 297 by 210.
void Tfurniture::setRootPaper() {
    root->leftmm = 0;
    root->topmm = 0;
    const bool land = print->flandscape;
    print->flandscape = false;
    root->fwidth = print->getpaperheight();
    root->fheight = print->getpaperwidth();
    print->flandscape = land;
}

// Clearing the selection with null is stored but not announced; onSelChange runs only for a real
// item, even if it was already selected.
void Tfurniture::setsel(Tpageitem* item) {
    fselected = item;
    if (item && onSelChange)
        onSelChange(this);
}

// Rounds to the nearest whole number, halves going to the even one in the default rounding mode
// (2.5 gives 2). The limits are tested before the cast because converting a double outside the
// int32_t range is undefined; infinities end at the limits and NaN gives 0.
int32_t Tfurniture::rndClamp(double v) {
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// A positive length never vanishes: 0.1 mm at 4 pixels per mm is 0.4, which rounds to 0 and is
// raised to 1. Zero and negative lengths are left as rounded.
int32_t Tfurniture::pixels(double mm, double ppmm, double magnify) {
    const int32_t p = rndClamp(mm * ppmm * magnify);
    return mm > 0 && p < 1 ? 1 : p;
}

int32_t Tfurniture::px(const Tview& view, double mm) const {
    return pixels(mm, view.ppmm(), magnify);
}

void Tfurniture::renumber() {
    int32_t n = 0;
    preOrder(*root, [&n](Tpageitem& it) { it.id = n++; });
}

// The item must have mapData, which both callers check. x and y are its position on the page,
// worked out by the caller. Note the order in which getExtent fills the edges: left, bottom,
// right, top.
void Tfurniture::refreshRecord(TboxRecPlus& rec, Tpageitem& item, double x, double y) {
    Tmapdata& md = *item.mapData;
    md.getExtent(item.fwidth, item.fheight, rec.left, rec.bottom, rec.right, rec.top);
    rec.widthmm = item.fwidth;
    rec.heightmm = item.fheight;
    rec.x = x;
    rec.y = y;
    rec.centrex = md.centrex;
    rec.centrey = md.centrey;
    rec.scale = md.scale;
    rec.p = &item;
}

// Throws away all records and makes new ones, so a pointer to a TboxRecPlus must not be kept
// across this call. It also settles what depends on the main map: the bearing of the north points
// and the legend scale.
void Tfurniture::UpdateMapViews() {
    mapViews.clear();
    fmainMap = nullptr;
    for (const Tpageitem::Tplaced& placed : root->placedSubtree()) {
        Tpageitem& it = *placed.item;
        if (it.ftype != piMap || !it.mapData)
            continue;
        Tmapdata& md = *it.mapData;
        // Centre and scale follow the project's view independently, each unless the map specifies
        // its own. They are written into the item's own mapData, and before refreshRecord, which
        // reads them from there.
        if (projectView) {
            if (!md.specifyCentre) {
                md.centrex = projectView->centrex;
                md.centrey = projectView->centrey;
            }
            if (!md.specifyScale)
                md.scale = projectView->scale();
        }
        auto rec = std::make_unique<TboxRecPlus>();
        refreshRecord(*rec, it, placed.x, placed.y);
        // The plain pointer stays good after the move and when the vector grows, since only the
        // unique_ptr changes place, not the record.
        TboxRecPlus* r = rec.get();
        mapViews.push_back(std::move(rec));
        // Being wider or taller than the current choice is enough to replace it, so order matters:
        // after a 100 x 50 map, a 60 x 80 one takes over because it is taller, and a further 100 x
        // 50 one would take over again because it is wider.
        if (!fmainMap || r->p->fwidth > fmainMap->p->fwidth || r->p->fheight > fmainMap->p->fheight)
            fmainMap = r;
    }
    if (fmainMap) {
        const double cx = fmainMap->centrex;
        const double cy = fmainMap->centrey;
        // Every north point gets the main map's centre, wherever it stands on the page. A bearing
        // that throws or is not finite becomes 0, so the drawer is never handed NaN.
        preOrder(*root, [this, cx, cy](Tpageitem& it) {
            if (it.ftype != piNorth || !it.northData)
                return;
            it.northData->centrex = cx;
            it.northData->centrey = cy;
            double tn = 0;
            if (LL) {
                try {
                    tn = LL->TrueNorthBearing(cx, cy);
                } catch (const std::exception&) {
                    tn = 0;
                }
            }
            it.northData->trueNorth = std::isfinite(tn) ? tn : 0;
        });
        scaleForLegend = fmainMap->scale;
    } else {
        // The scale used when the page has no map; drawScaleBar falls back to the same figure.
        scaleForLegend = 10000;
    }
    needUpdateMapViews = false;
}

// Links each scale bar to the map nearest its top left corner; a corner inside a map is at
// distance 0. On a tie the map met first stays, as a later one must be strictly nearer. The link
// is a plain pointer into the map item's data, null without maps, and is made anew at each pass of
// the root.
void Tfurniture::parentScalebars() {
    std::vector<Tpageitem*> maps;
    preOrder(*root, [&maps](Tpageitem& it) {
        if (it.ftype == piMap)
            maps.push_back(&it);
    });
    preOrder(*root, [&maps](Tpageitem& sb) {
        if (sb.ftype != piScaleBar || !sb.scaledata)
            return;
        Tpageitem* best = nullptr;
        double bestD = 0;
        for (Tpageitem* m : maps) {
            const double d = distanceToBox(sb.leftmm, sb.topmm, m->leftmm, m->topmm,
                                           m->leftmm + m->fwidth, m->topmm + m->fheight);
            if (!best || d < bestD) {
                best = m;
                bestD = d;
            }
        }
        sb.scaledata->mapdata = best ? best->mapData.get() : nullptr;
    });
}

// ---- drawing

void Tfurniture::Draw(Tview& view, bool withBoxes) {
    Draw(view, *root, withBoxes);
}

// Drawing from an item below the root does not reach the root's pass, so the map records and scale
// bar links stay as the last such pass left them.
void Tfurniture::Draw(Tview& view, Tpageitem& item, bool withBoxes) {
    pageView = &view;
    // Each item's position comes from its parent's, worked out once for the drawing: an item
    // placed on its own would walk up to the root.
    for (const Tpageitem::Tplaced& p : item.placedSubtree())
        itemPass(view, *p.item, withBoxes, p.item == fselected, p.x, p.y);
    // The callout arrows are drawn last, above everything.
    fHasArrows = false;
    DrawArrows(view);
}

// Draws the desk and the bare sheet without its items or a selection frame. As it runs the root's
// pass, it also rebuilds the map records.
void Tfurniture::DrawPageOnly(Tview& view) {
    pageView = &view;
    itemPass(view, *root, true, false, root->getx(), root->gety());
}

// Redraws one item in full, then what lies on it. While refreshingMapItem is set, maps among the
// children show at most their stored preview instead of being drawn again.
void Tfurniture::DrawMapItem(Tview& view, Tpageitem& item) {
    pageView = &view;
    const double x = item.getx();
    const double y = item.gety();
    itemPass(view, item, true, &item == fselected, x, y);
    refreshingMapItem = true;
    for (auto& c : item.a)
        Draw(view, *c, true);
    refreshingMapItem = false;
    // The item's record is brought up to date in place rather than by a rebuild, so fmainMap and
    // the other records stay valid.
    for (auto& rec : mapViews)
        if (rec->p == &item && item.mapData)
            refreshRecord(*rec, item, x, y);
}

void Tfurniture::drawDesk(Tview& view, const TRect& box) {
    Canvas& c = *view.canvas;
    TosDraw::NullFill(c, view.box, deskFade(80), deskFade(75));
    TRect s = box;
    // The shadow is eight rectangles from one top left corner, each 2 pixels smaller and less
    // faded than the last. The first reaches 16 pixels beyond the sheet at right and bottom, the
    // eighth only 2, so the shade deepens towards the paper.
    s.offset(16, 16);
    for (int i = 0; i < 8; ++i) {
        TosDraw::NullFill(c, s, deskFade(76 - 2 * i), deskFade(70 - 2 * i));
        s.right -= 2;
        s.bottom -= 2;
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    // The white sheet goes on last, covering the part of the shadow that lies beneath it.
    c.fillRect(box);
}

namespace {

// The project's style set as the style drawers' while an item is drawn. It is the project's and
// may be replaced or freed once the drawing is over, so the set the drawers had comes back.
class TprojectStylesScope {
public:
    // The old set is saved even when there is no project set to put in, so the destructor can
    // always write it back without a test.
    explicit TprojectStylesScope(TmicroStyle* styles) : saved_(r_microLibrary::projectStyles) {
        if (styles && styles->microLibrary)
            r_microLibrary::projectStyles = styles->microLibrary.get();
    }
    ~TprojectStylesScope() { r_microLibrary::projectStyles = saved_; }
    TprojectStylesScope(const TprojectStylesScope&) = delete;
    TprojectStylesScope& operator=(const TprojectStylesScope&) = delete;

private:
    TmicroLibrary* saved_;
};

} // namespace

// Draws one item without its children; x and y are its position on the page in mm. The order makes
// the layers: arrow, fill, content, border, and the selection frame on top.
void Tfurniture::itemPass(Tview& view, Tpageitem& item, bool withBoxes, bool isSelected, double x,
                          double y) {
    const TprojectStylesScope styles(projectStyles);
    if (&item == root.get()) {
        if (!fname.empty() && r_fileBase::FileExists(fname))
            r_microLibrary::projectStylefile = fname;
        // Done before the canvas is tested, so a view without a canvas still gets fresh map
        // records and scale bar links.
        UpdateMapViews();
        parentScalebars();
    }
    const TRect box = item.screenBox(view, x, y);
    Canvas* c = view.canvas;
    if (!c)
        return;
    if (&item == root.get()) {
        if (withBoxes)
            drawDesk(view, box);
    } else {
        // A negative colour means no fill, and the item's arrow is then left out here too. For the
        // tip to count as outside by arrowxmm, a box 40 mm wide needs it more than 20 mm to either
        // side.
        if (item.colour >= 0 && item.opacity > 0) {
            // The item's own arrow first, under its fill, unless the tip lies within the box.
            if (std::fabs(item.arrowxmm) > item.fwidth / 2 ||
                std::fabs(item.arrowymm) > item.fheight / 2 || item.arrowx != 0 || item.arrowy != 0)
                drawArrowAt(view, box, false, item, x, y);
            if (item.opacity >= 100) {
                c->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
                c->brush().setColor(item.colour);
                c->fillRect(box);
            } else {
                tint(view, box, item.opacity, item.colour);
            }
        }
        TRect content = box;
        // These types draw inside the inner box. A map is given both boxes below, and a type in
        // neither switch shows only its fill and border.
        switch (item.ftype) {
        case piRichText:
        case piNorth:
        case piScaleBar:
        case piText:
        case piMetafile:
        case piLegend:
        case piImage:
        case piWord:
            content = item.innerBox(view, x, y);
            break;
        default:
            break;
        }
        switch (item.ftype) {
        case piMap:
            drawMapContent(view, item, box, item.innerBox(view, x, y));
            break;
        case piMetafile:
        case piImage:
        case piWord:
            drawFileContent(view, item, content);
            break;
        case piNorth:
            drawNorth(view, item, content);
            break;
        case piScaleBar:
            drawScaleBar(view, item, content);
            break;
        case piText:
            drawText(view, item, content);
            break;
        case piRichText:
            drawRichText(view, item, content);
            break;
        case piLegend:
            drawLegend(view, item, content);
            break;
        default:
            break;
        }
        drawBorder(view, item, box);
    }
    if (withBoxes && isSelected)
        DrawSelection(view, item, false);
}

// A negative colour or a width that is not above 0 means no border. A very thin line still shows,
// since px gives any positive width at least one pixel.
void Tfurniture::drawBorder(Tview& view, Tpageitem& item, const TRect& box) {
    if (item.linecolour < 0 || !(item.linewidth > 0))
        return;
    Canvas& c = *view.canvas;
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(item.linecolour);
    c.pen().setWidth(px(view, item.linewidth));
    if (item.edges == edAll) {
        // With a clear brush the rectangle is only an outline; a solid one would paint over the
        // content just drawn.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.rectangle(box);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } else {
        auto line = [&c](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            c.moveTo(x1, y1);
            c.lineTo(x2, y2);
        };
        if (item.edges & edLeft)
            line(box.left, box.top, box.left, box.bottom);
        if (item.edges & edRight)
            line(box.right, box.top, box.right, box.bottom);
        if (item.edges & edTop)
            line(box.left, box.top, box.right, box.top);
        if (item.edges & edBottom)
            line(box.left, box.bottom, box.right, box.bottom);
    }
    // The pen is put back to one pixel and black for whatever is drawn next on the same canvas.
    c.pen().setWidth(1);
    c.pen().setColor(0);
}

// One TmapBox serves all map items. Outside a refresh, its owner and core are kept at the start
// and put back at the end, so drawing a page does not change which map it was set to.
void Tfurniture::drawMapContent(Tview& view, Tpageitem& item, const TRect& box,
                                const TRect& inner) {
    if (!mapBox) {
        mapBox = std::make_unique<TmapBox>();
        refreshingMapItem = false;
    }
    if (!item.mapData)
        return;
    Canvas& c = *view.canvas;
    // In a refresh only the stored picture is shown, and only if the inner box is over 200 pixels
    // both ways. It is placed from the outer box's corner but clipped to the inner one.
    if (refreshingMapItem) {
        const plat::gfx::Bitmap& pv = *item.mapData->previewBm;
        if (item.mapData->showPreview && inner.width() > 200 && inner.height() > 200 &&
            !pv.empty()) {
            plat::gfx::DC& dc = *c.handle();
            dc.saveDC();
            dc.intersectClipRect(inner.left, inner.top, inner.right, inner.bottom);
            c.draw(box.left, box.top, pv);
            dc.restoreDC(-1);
            // The device context was changed directly, not through the canvas, so the canvas is
            // told to renew its state.
            c.refresh();
        }
        return;
    }
    if (box.isEmpty())
        return;
    TmapBox& mb = *mapBox;
    Tpageitem* keptOwner = mb.p;
    TmapCore* keptCore = mb.mapCore;
    mb.p = &item;
    // The file name and resolution go into mapData first, because assign takes the settings from
    // there.
    item.mapData->filename = item.filename;
    item.mapData->ppmm = view.ppmm();
    mb.assign(*item.mapData);
    mb.mapCore = item.mapData->mapCore;
    mb.LL = LL.get();
    mb.onDetoken = onDetoken;
    mb.onDrawMap = onDrawMap;
    mb.furniture = this;
    mb.forceRedraw = item.mapData->forceRedraw;
    mb.pendingInnerBox = inner;
    mb.DrawMap(view, box);
    // A location map marks the extents of all the other maps on the page, taken from the records
    // made in the root's pass.
    if (mb.asLocation)
        for (auto& rec : mapViews)
            if (rec->p != &item)
                mb.DrawLocation(view, box, rec->left, rec->top, rec->right, rec->bottom);
    // The inner box is read back from the member, so a change made to it during DrawMap would
    // count here.
    mb.Draw(view, mb.pendingInnerBox, view.ppmm() * magnify);
    // The drag box is a screen aid; saveToBitmap sets printing, which keeps it out of the saved
    // picture.
    if (!printing && mb.showPreview)
        mb.drawDragBox(view, box);
    mb.p = keptOwner;
    mb.mapCore = keptCore;
}

void Tfurniture::drawNorth(Tview& view, Tpageitem& item, const TRect& content) {
    if (!item.northData)
        return;
    if (!north)
        north = std::make_unique<Tnorth>();
    north->assign(*item.northData);
    // North points are sized by their box alone: the page's magnification does not apply.
    north->Draw(*view.canvas, north->option, view.ppmm(), content);
}

void Tfurniture::drawScaleBar(Tview& view, Tpageitem& item, const TRect& content) {
    if (!item.scaledata)
        return;
    if (!scalebar)
        scalebar = std::make_unique<TscaleBar>();
    Canvas& c = *view.canvas;
    c.pen().setColor(item.scaledata->colour);
    scalebar->assign(*item.scaledata);
    // Set by parentScalebars, and null on a page without maps.
    const Tmapdata* md = item.scaledata->mapdata;
    scalebar->Draw(c, scalebar->option, content.left, content.top, content.width(),
                   view.ppmm() * magnify, md ? md->scale : 10000);
    c.pen().setColor(0);
    c.pen().setWidth(1);
}

void Tfurniture::drawText(Tview& view, Tpageitem& item, const TRect& content) {
    if (!item.textData)
        return;
    if (!textBox)
        textBox = std::make_unique<TtextBox>();
    Canvas& c = *view.canvas;
    textBox->assign(*item.textData);
    textBox->wordWrap->onDetoken = onDetoken;
    // A clear brush keeps the text from painting a background over the item's fill. Brush and font
    // colour are set back below.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    textBox->Draw(c, content, view.ppmm() * magnify);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.font().setColor(0);
}

// Returns the one shared drawer loaded with these settings. The next call overwrites them, so
// finish with the result before asking for another item's.
TrtfDraw& Tfurniture::rtfDrawer(const TrtfData& settings) {
    if (!rtfDraw)
        rtfDraw = std::make_unique<TrtfDraw>();
    rtfDraw->onTokens = onDetoken;
    rtfDraw->assign(settings);
    return *rtfDraw;
}

void Tfurniture::drawRichText(Tview& view, Tpageitem& item, const TRect& content) {
    if (item.rtfData)
        rtfDrawer(*item.rtfData).Draw(*view.canvas, content, view.ppmm() * magnify);
}

// The scale comes from the main map as UpdateMapViews left it, and the symbols from the project's
// styles, or null when there are none.
void Tfurniture::drawLegend(Tview& view, Tpageitem& item, const TRect& content) {
    if (item.filename.empty() || content.isEmpty())
        return;
    if (!legend)
        legend = std::make_unique<Tlegend>(systemMs);
    if (item.legendData)
        legend->assign(*item.legendData);
    legend->fms = systemMs;
    legend->stylesetsymbols = projectStyles && projectStyles->microLibrary
                                  ? projectStyles->microLibrary->getSSS()
                                  : nullptr;
    legend->scaleForLegend = scaleForLegend;
    legend->Draw(*view.canvas, content, item.filename, view.ppmm() * magnify);
}

// Draws the caption of an image item and returns the bottom edge left for the picture, which is
// the whole content when there is no caption. The image must already be loaded, as its shape
// decides where the caption goes.
int32_t Tfurniture::drawCaption(Tview& view, Tpageitem& item, const TRect& content) {
    if (!item.rtfData || item.rtfData->getEmpty() || content.isEmpty())
        return content.bottom;
    (void)rtfDrawer(*item.rtfData);
    const double P = view.ppmm() * magnify;
    TRect box = content;
    // A picture of fixed width may end well above the bottom of the box, so the box is shortened
    // to bring the caption up beneath it. In a box 200 wide and 300 high, a picture twice as wide
    // as high ends at 100; with a 20 pixel caption the box ends at 120.
    if (item.fixedwidth && item.imageOb >= 0) {
        const int32_t h = rtfDraw->getHeight(box.width(), box.height(), P);
        if (TimageOb* ob = theImageMan().getItem(item.imageOb); ob && ob->height > 0) {
            const TRect placed =
                imagePlacement(box, static_cast<double>(ob->width) / ob->height, true);
            if (placed.bottom + h < box.bottom)
                box.bottom = placed.bottom + h;
        }
    }
    return rtfDraw->DrawAtBottom(*view.canvas, box, P);
}

// Stands in for a picture that cannot be shown: a filled box with the file's name, without its
// folder, clipped so a long name does not run outside.
void Tfurniture::drawUnreadable(Tview& view, Tpageitem& item, const TRect& content) {
    if (content.isEmpty())
        return;
    Canvas& c = *view.canvas;
    TosDraw::NullFill(c, content);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    plat::gfx::DC& dc = *c.handle();
    dc.saveDC();
    dc.intersectClipRect(content.left, content.top, content.right, content.bottom);
    c.textOut(content.left + 2, content.top + 2, r_fileBase::ExtractFileName(item.filename));
    dc.restoreDC(-1);
    c.refresh();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void Tfurniture::drawMetafile(Tview& view, Tpageitem& item, const TRect& content) {
    if (!item.emf || content.isEmpty())
        return;
    Canvas& c = *view.canvas;
    // Without realsize the picture is fitted to the box. With it, the picture starts at the top
    // left corner and the box cuts off what is too large.
    if (!item.realsize) {
        TRect used;
        TosDraw::MetafileToBox(c, *item.emf, content, true, used);
        return;
    }
    // The picture's own size: its frame in points, turned to mm and to pixels of the view
    // (the page's magnify is not applied).
    const double wpt = item.emf->mmWidth() / 100.0 / 25.4 * 72.27;
    const double hpt = item.emf->mmHeight() / 100.0 / 25.4 * 72.27;
    // The frame is in hundredths of a mm and the points cancel out: 5000 is 50 mm, which at 4
    // pixels per mm is 200 pixels.
    const int32_t w = rndClamp(wpt / 72.27 * 25.4 * view.ppmm());
    const int32_t h = rndClamp(hpt / 72.27 * 25.4 * view.ppmm());
    plat::gfx::DC& dc = *c.handle();
    dc.saveDC();
    dc.intersectClipRect(content.left, content.top, content.right, content.bottom);
    plat::gfx::playMetafile(dc, *item.emf,
                            TRect{content.left, content.top, content.left + w, content.top + h});
    dc.restoreDC(-1);
    c.refresh();
}

// Loads the file if needed, then draws it. A failed load leaves nothing behind, so it is tried
// again at the next drawing, but reportedFiles lets each file name into the log only once.
void Tfurniture::drawFileContent(Tview& view, Tpageitem& item, TRect content) {
    if (item.filename.empty())
        return;
    const bool firstTime = !item.emf && item.imageOb < 0;
    if (firstTime && item.ftype != piWord) {
        if (item.ftype == piMetafile || isMetafileName(item.filename)) {
            auto mf = std::make_unique<plat::gfx::Metafile>();
            std::string error;
            if (mf->loadFromFile(item.filename, &error))
                item.emf = std::move(mf);
            else if (reportedFiles.insert(item.filename).second)
                log("cannot read the picture " + item.filename + ": " + error);
        } else {
            // The picture stays with the image manager; the item keeps only its index, negative
            // when it could not be read.
            item.imageOb = theImageMan().add(item.filename);
            if (item.imageOb < 0 && reportedFiles.insert(item.filename).second)
                log("cannot read the image " + item.filename + ": " + theImageMan().lasterror);
        }
    }
    // Word documents skip the load above because wordPicture compares the file with its cached
    // picture at every drawing. A missing document draws nothing at all, not even its name.
    if (item.ftype == piWord) {
        if (!r_fileBase::FileExists(item.filename))
            return;
        if (!wordPicture(item))
            drawUnreadable(view, item, content);
        else
            drawMetafile(view, item, content);
        return;
    }
    // The caption comes first because it decides how much height is left; if it takes everything,
    // no picture is drawn.
    if (item.ftype == piImage)
        content.bottom = drawCaption(view, item, content);
    if (content.height() <= 0)
        return;
    if (item.emf) {
        drawMetafile(view, item, content);
        return;
    }
    if (item.imageOb >= 0 && drawImage(view, item, content))
        return;
    drawUnreadable(view, item, content);
}

// False means there is no usable picture, and the caller then draws the file name instead. A
// picture that is merely out of sight returns true, so nothing is painted in its place.
bool Tfurniture::drawImage(Tview& view, Tpageitem& item, const TRect& content) {
    TimageOb* ob = theImageMan().getItem(item.imageOb);
    if (!ob || ob->width <= 0 || ob->height <= 0)
        return false;
    if (content.isEmpty() || !view.canvas)
        return true;
    const TRect placed =
        imagePlacement(content, static_cast<double>(ob->width) / ob->height, item.fixedwidth);
    // Three boxes: placed is where the whole picture would go, shown is the part inside the item,
    // and visible is the part of that inside the view. Only visible is drawn.
    const TRect shown = TRect::intersect(placed, content);
    const TRect visible = TRect::intersect(shown, view.box);
    if (visible.isEmpty())
        return true;
    const TRect source = visible == placed
                             ? TRect{0, 0, ob->width, ob->height}
                             : imageSource(placed, shown, visible, ob->width, ob->height);
    theImageMan().DrawRect(*view.canvas, visible, source, *ob);
    return true;
}

// An empty result turns caching off. The folder name is added straight to fconfig, which must
// therefore end in a separator.
std::string Tfurniture::cacheFolder() {
    return os && !os->fconfig.empty() ? os->fconfig + "cache/" : std::string();
}

// An item without a positive uid has no cache file; uid 42 gives "42.emf" in the cache folder.
std::string Tfurniture::cacheFile(int32_t uid) {
    const std::string folder = cacheFolder();
    return uid > 0 && !folder.empty() ? folder + std::to_string(uid) + ".emf" : std::string();
}

// Makes sure item.emf holds the document's picture, from memory, the cache file or a new
// conversion, in that order. True means it can be drawn.
bool Tfurniture::wordPicture(Tpageitem& item) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string cache = cacheFile(item.uid);
    if (!cache.empty() && fs::exists(cache, ec)) {
        const auto cached = fs::last_write_time(cache, ec);
        const auto doc = fs::last_write_time(item.filename, ec);
        // A cache file as old as the document or newer is good. If the document's time cannot be
        // read, the cache is passed over and the document converted again.
        if (!ec && cached >= doc) {
            if (!item.emf) {
                auto mf = std::make_unique<plat::gfx::Metafile>();
                if (mf->loadFromFile(cache))
                    item.emf = std::move(mf);
            }
            if (item.emf)
                return true;
        }
    }
    try {
        item.emf = r_office::OLEtoMetafile(item.filename);
    } catch (const std::exception& e) {
        // The earlier picture is dropped as well, so a document that no longer converts shows its
        // name rather than outdated content.
        item.emf.reset();
        if (reportedFiles.insert(item.filename).second)
            log(e.what());
        return false;
    }
    if (item.uid == 0 && !cacheFolder().empty()) {
        // A new identity is one whose cache file does not exist yet, so that no other item's
        // picture is written over.
        static std::mt19937 generator(
            static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
        std::uniform_int_distribution<int32_t> pick(1, 999999998);
        // If no free number turns up in 1000 tries, uid stays 0, cacheFile returns an empty name
        // and the picture is simply not kept on disk.
        for (int tries = 0; tries < 1000 && item.uid == 0; ++tries) {
            const int32_t uid = pick(generator);
            if (!fs::exists(cacheFile(uid), ec))
                item.uid = uid;
        }
    }
    const std::string target = cacheFile(item.uid);
    std::string error;
    // Failing to write the cache is only logged, since the picture in memory can still be drawn.
    if (!target.empty() && !item.emf->saveToFile(target, &error))
        log("cannot keep the picture of " + item.filename + ": " + error);
    return true;
}

// r is the picture's width over its height; one that is not positive and finite gives an empty
// box. With fixedWidth the height follows from the width and may run past the bottom of ct, which
// drawImage then cuts off.
TRect Tfurniture::imagePlacement(const TRect& ct, double r, bool fixedWidth) {
    const int32_t L = ct.left, T = ct.top, R = ct.right, B = ct.bottom;
    if (!(r > 0) || !std::isfinite(r))
        return {};
    if (fixedWidth)
        return {L, T, R, rndClamp(T + (R - L) / r)};
    if (B - T <= 0 || R - L <= 0)
        return {};
    // The box is relatively wider than the picture: full height, centred across. A 300 x 100 box
    // with r = 2 gives a width of 200 and 50 pixels free on each side.
    if (static_cast<double>(R - L) / (B - T) >= r) {
        const double w = r * (B - T);
        const int32_t d = rndClamp((R - L - w) / 2);
        return {L + d, T, rndClamp(w + d + L), B};
    }
    // The box is relatively taller: full width, centred down. A 100 x 300 box with r = 2 gives a
    // height of 50, starting 125 below the top.
    const double h = (R - L) / r;
    const int32_t d = rndClamp((B - T - h) / 2);
    return {L, T + d, R, rndClamp(h + d + T)};
}

// Turns the visible part of the placed box into the matching rectangle of the picture's own w x h
// pixels, by proportion.
TRect Tfurniture::imageSource(const TRect& placed, const TRect& shown, const TRect& visible,
                              int32_t w, int32_t h) {
    const double pw = placed.width();
    const double ph = placed.height();
    if (pw <= 0 || ph <= 0)
        return {};
    TRect s{rndClamp((visible.left - placed.left) / pw * w),
            rndClamp((visible.top - placed.top) / ph * h),
            rndClamp((visible.right - placed.left) / pw * w),
            rndClamp((visible.bottom - placed.top) / ph * h)};
    // When the item cuts off the bottom, the source moves down by half the hidden height, so the
    // picture's middle shows. Placed 400 high, shown 300, picture 200 high: rows 0 to 150 become
    // 25 to 175. The test uses shown, not visible, so scrolling the view does not shift the
    // picture.
    if (shown.height() < placed.height()) {
        const int32_t hidden = placed.height() - shown.height();
        const int32_t shift = rndClamp((hidden / 2) / ph * h);
        s.top += shift;
        s.bottom += shift;
    }
    return s;
}

// Blends the colour into the bitmap's pixels directly, so it needs a view with a 24-bit fbm and
// does nothing otherwise. The box's right and bottom edges are included, which is why they are
// held to the width and height less one.
void Tfurniture::tint(Tview& view, TRect r, double percent, int32_t colour) {
    plat::gfx::Bitmap* bm = view.fbm;
    if (!bm || bm->format() != plat::gfx::PixelFormat::Bgr24 || colour < 0)
        return;
    r = TRect{std::max(r.left, view.box.left), std::max(r.top, view.box.top),
              std::min(r.right, view.box.right), std::min(r.bottom, view.box.bottom)};
    r.right = std::min(r.right, bm->width() - 1);
    r.bottom = std::min(r.bottom, bm->height() - 1);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    const double f = percent / 100;
    // A colour has red in its lowest byte while the bitmap stores blue first, so the parts are
    // listed as blue, green, red.
    const uint8_t t[3] = {static_cast<uint8_t>((colour >> 16) & 0xFF),
                          static_cast<uint8_t>((colour >> 8) & 0xFF),
                          static_cast<uint8_t>(colour & 0xFF)};
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        uint8_t* row = bm->scanLine(y);
        for (int32_t x = r.left; x <= r.right; ++x)
            for (int k = 0; k < 3; ++k) {
                uint8_t& c = row[x * 3 + k];
                // Moves each channel part of the way to the tint: 200 towards 100 at 25 percent
                // gives 175.
                const double v = std::nearbyint(c + (t[k] - c) * f);
                c = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    }
}

// Leaves the canvas with a thin black pen and a solid brush. The dotted form draws two outlines,
// on the box and 2 pixels outside it; the solid form draws one heavier outline.
void Tfurniture::DrawSelection(Tview& view, Tpageitem& item, bool solidLine) {
    Canvas* c = view.canvas;
    if (!c)
        return;
    const TRect box = item.screenBox(view);
    c->pen().setHandle(solidLine ? TosDraw::solidpenSquare(0x0000FF, 2)
                                 : TosDraw::dottedpen(0x0000FF));
    c->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    TRect grown = box;
    grown.inflate(2, 2);
    if (solidLine) {
        grown.right += 1;
        grown.bottom += 1;
    } else {
        c->rectangle(box);
    }
    c->rectangle(grown);
    c->pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c->pen().setColor(0);
    c->pen().setWidth(1);
    // Marks the parent's corners the item is anchored to; several can be set at once. The root has
    // no parent and so no marks.
    if (item.parent) {
        const TRect pb = item.parent->screenBox(view);
        c->pen().setColor(0x0000FF);
        c->pen().setWidth(2);
        if (item.fanchor & anTopLeft)
            TosDraw::anchor(*c, pb.left, pb.top);
        if (item.fanchor & anTopRight)
            TosDraw::anchor(*c, pb.right, pb.top);
        if (item.fanchor & anBottomRight)
            TosDraw::anchor(*c, pb.right, pb.bottom);
        if (item.fanchor & anBottomLeft)
            TosDraw::anchor(*c, pb.left, pb.bottom);
        c->pen().setWidth(1);
        c->pen().setColor(0);
    }
    c->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

// Draws the page w pixels wide, with the height following from its shape: 297 x 210 mm at 1188
// pixels is 840 high, or 4 pixels per mm. bm is replaced only on success; a refusal returns false
// with the reason in lasterror.
bool Tfurniture::saveToBitmap(plat::gfx::Bitmap& bm, int32_t w) {
    const double pw = root->fwidth;
    const double ph = root->fheight;
    const std::string size = Tos::DoubleToStrUK(2, pw) + " x " + Tos::DoubleToStrUK(2, ph) +
                             " mm at " + std::to_string(w) + " pixels wide";
    // Worked out before the page size is tested: a width of 0 gives infinity or NaN here, which
    // the test below refuses.
    const double hd = w * ph / pw;
    if (!(pw > 0) || !(ph > 0) || !std::isfinite(pw) || !std::isfinite(ph) || w <= 0 ||
        !std::isfinite(hd) || hd > std::numeric_limits<int32_t>::max()) {
        lasterror = "the page cannot be drawn: " + size;
        log(lasterror);
        return false;
    }
    const int32_t h = rndClamp(hd);
    // A very flat page can round to no rows at all.
    if (h <= 0) {
        lasterror = "the page cannot be drawn: " + size;
        log(lasterror);
        return false;
    }
    // Refused before it is allocated when the machine has not that much memory free.
    const uint64_t bytes =
        static_cast<uint64_t>(plat::gfx::strideFor(w, plat::gfx::PixelFormat::Bgr24)) *
        static_cast<uint64_t>(h);
    if (const uint64_t available = r_print::freeMemory(); bytes > available) {
        lasterror = "the page is too large to draw: " + size + " needs " +
                    std::to_string(bytes / 1048576) + " MB, and this computer has " +
                    std::to_string(available / 1048576) + " MB free";
        log(lasterror);
        return false;
    }
    // The map items' style drawers fill polygons and place symbols on the view's 24-bit bitmap
    // object, not only through its canvas: the page is drawn on one, whose pixels it takes.
    Tbm24 target;
    target.setsize(w, h);
    plat::gfx::Bitmap* made = target.getBitmap();
    // A bitmap that could not be made shows up here as missing or of another size.
    if (!made || made->width() != w || made->height() != h) {
        lasterror = "the page is too large to draw: " + size + " (" + std::to_string(w) + " x " +
                    std::to_string(h) + " pixels)";
        log(lasterror);
        return false;
    }
    plat::gfx::Bitmap& fresh = *made;
    // Paper is white where nothing is drawn.
    fresh.fillBytes(0xFF);
    Canvas canvas(target.getBMdc());
    Tview view;
    view.box = {0, 0, w, h};
    view.setppmm(w / pw);
    view.setscale(1);
    // Half the page in metres, from mm: a 297 mm width gives 0.1485. This puts the middle of the
    // page at the view's centre at scale 1.
    view.centrex = pw / 2000;
    view.centrey = ph / 2000;
    view.canvas = &canvas;
    view.fbm = &fresh;
    view.fbm24 = &target;
    const double keptMagnify = magnify;
    const bool keptPrinting = printing;
    // The page's magnification on the screen must not affect the saved picture, and printing
    // leaves out screen aids. Both are put back on either way out.
    magnify = 1;
    printing = true;
    try {
        Draw(view, false);
    } catch (...) {
        magnify = keptMagnify;
        printing = keptPrinting;
        // Draw stored the address of the local view, which is about to go away.
        pageView = nullptr;
        throw;
    }
    magnify = keptMagnify;
    printing = keptPrinting;
    pageView = nullptr;
    // The canvas lets go of the device context before the bitmap is moved out to the caller.
    canvas.setHandle(nullptr);
    bm = std::move(fresh);
    lasterror.clear();
    return true;
}

// Empties the tree but keeps the root itself. The map drawer goes too, as it holds plain pointers
// to an item and its map core, and the selection returns to the root because the selected item may
// be gone.
void Tfurniture::LoadNewpage() {
    root->clear();
    mapBox.reset();
    root->id = 0;
    setRootPaper();
    setsel(root.get());
}

// Starts a page with a single map inside a 12 mm margin: a 297 x 210 page gives a map of 273 x
// 186. loading is set for the whole change, and ids are given out once the tree is complete.
void Tfurniture::LoadNewPageWithMap(bool withCollar) {
    loading = true;
    LoadNewpage();
    Tpageitem& m = *root->getItem(root->add(piMap));
    m.uid = 1;
    m.leftmm = 12;
    m.topmm = 12;
    // Snapping to the designer's grid comes with the page designer; the grid is 0 until then.
    m.fwidth = root->fwidth - 24;
    m.fheight = root->fheight - 2 * 12;
    if (withCollar) {
        m.mapData->collarType = 4;
        m.mapData->collarwidth = 5;
    } else {
        m.mapData->collarType = 1;
    }
    loading = false;
    renumber();
}

// After the items are gone the records point at nothing valid, and fmainMap points into the
// records, so both are emptied.
void Tfurniture::clear() {
    LoadNewpage();
    mapViews.clear();
    fmainMap = nullptr;
}

// Hands the box to onDrawMap as the sender; without a handler nothing is drawn.
void Tfurniture::drawMapBox(TmapBox& box) {
    if (onDrawMap)
        onDrawMap(&box);
}

} // namespace qv

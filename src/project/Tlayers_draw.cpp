// Drawing the layer list: the layers bottom-up, then the grid and the copyright block.

#include "bitmap/TBitOps.h"
#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "bitmap/TosDraw.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_drawMargin.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/Clock.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerReport.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "styles/TpolyClip.h"
#include "ukdata/TpredefinedOptions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace qv {

namespace {

// A view pointed at another bitmap for the time of a scope; the view's own is put back after.
class ViewTarget {
public:
    ViewTarget(Tview& view, Tbm24& target)
        : view_(view), bm_(view.fbm), bm24_(view.fbm24), canvas_(view.canvas), box_(view.box),
          canvasOfTarget_(target.getBMdc()) {
        view.fbm24 = &target;
        view.fbm = target.getBitmap();
        view.canvas = &canvasOfTarget_;
        view.box = {0, 0, box_.width(), box_.height()};
    }
    ~ViewTarget() {
        view_.fbm = bm_;
        view_.fbm24 = bm24_;
        view_.canvas = canvas_;
        view_.box = box_;
    }
    ViewTarget(const ViewTarget&) = delete;
    ViewTarget& operator=(const ViewTarget&) = delete;

private:
    Tview& view_;
    plat::gfx::Bitmap* bm_;
    Tbm24* bm24_;
    plat::gfx::Canvas* canvas_;
    TRect box_;
    plat::gfx::Canvas canvasOfTarget_;
};

// Calls `each` with every whole multiple of `step` after the one at or towards zero from `from`,
// while below `to`. Lines are at least two pixels apart, so there are never more than `pixels`
// of them; counting them also ends the walk where adding a step to a huge coordinate would not
// move it.
template <class F> void forEachStep(double from, double to, double step, int32_t pixels, F each) {
    const double first = std::trunc(from / step) + 1;
    for (int32_t n = 0; n <= pixels; ++n) {
        const double v = (first + n) * step;
        if (!(v < to))
            break;
        each(v);
    }
}

bool boxesMeet(const Tlayer& l, double x1, double y1, double x2, double y2) {
    return l.fx1 <= x2 && x1 <= l.fx2 && l.fy1 <= y2 && y1 <= l.fy2;
}

} // namespace

void Tlayers::doDraw(plat::TObject* sender) {
    if (auto* view = dynamic_cast<Tview*>(sender))
        Draw(*view);
}

void Tlayers::doNeedLines(plat::TObject* sender) {
    keepLineWork = true;
    auto* view = dynamic_cast<Tview*>(sender);
    if (lineWorkHeld || !view || busyCnt > 0)
        return;
    // The screen keeps its map: the draw goes to a bitmap of the view's size and is dropped.
    const TRect box = view->box;
    if (box.width() <= 0 || box.height() <= 0)
        return;
    Tbm24 scratch;
    scratch.setsize(box.width(), box.height());
    const TRect window = view->drawWindow;
    view->drawWindow = {};
    {
        ViewTarget target(*view, scratch);
        Draw(*view);
    }
    view->drawWindow = window;
}

void Tlayers::drawLayer(Tlayer& layer, Tview& view) {
    layer.allLines = keepLineWork ? allLines.get() : nullptr;
    Tmask& mask = *layer.mask;
    // A built-in basemap fades and greys itself by the layer's intensity and grey (the same keys
    // of its section); the mask's look then leaves them out, so nothing is faded twice.
    struct TselfFaded {
        maskRec& m;
        int32_t intensity;
        bool grey;
        ~TselfFaded() {
            m.intensity = intensity;
            m.grey = grey;
        }
    };
    std::optional<TselfFaded> selfFaded;
    if (layer.predefined > 0 && layer.predefined != 33 && layer.preDefinedOptions) {
        layer.preDefinedOptions->intensity = mask.m.intensity;
        layer.preDefinedOptions->grey = mask.m.grey;
        selfFaded.emplace(TselfFaded{mask.m, mask.m.intensity, mask.m.grey});
        mask.m.intensity = 100;
        mask.m.grey = false;
    }
    // Images drawn through the image manager take the mask's look there.
    const bool raster = Tlayer::isImageType(layer.ftype);
    if (!smooth)
        smooth = std::make_unique<TbmSmooth>();
    TmaskBase& sm = smooth->mask();
    const bool masked = (mask.requiresmask() && !raster) || layer.ftype == 166;
    // Only plain vector layers are known to draw every pixel by the map: images are resampled
    // against the window, and a mask's look is laid over the whole window.
    const bool vector = layer.predefined <= 0 && (layer.ftype == 1 || layer.ftype == 6 ||
                                                  layer.ftype == 146 || layer.ftype == 211);
    if (!vector || mask.requiresmask())
        view.windowAnchored = true;
    if (masked && view.fbm && view.box.width() > 0 && view.box.height() > 0) {
        mask.m.isVector = layer.fileClass == 1;
        const TRect box = view.box;
        tempBm->setsize(box.width(), box.height());
        {
            plat::gfx::DC src(view.fbm);
            tempBm->getBMdc()->bitBlt(0, 0, box.width(), box.height(), &src, box.left, box.top,
                                      plat::gfx::SRCCOPY);
            ViewTarget target(view, *tempBm);
            layer.Draw(view);
            sm.m = mask.m;
            sm.m.whiteIsTransparent = layer.ftype == 166 || mask.m.whiteIsTransparent;
            sm.m.whiteLimit = layer.ftype == 166 ? 240 : 250;
            if (mask.fpolys) {
                pc->makeMask(view, *mask.fpolys);
                sm.viewBox = view.box;
                sm.onPixel = {this, &Tlayers::doMaskPixel};
            } else {
                sm.onPixel.clear();
            }
        }
        smooth->Draw(*view.fbm, *tempBm->getBitmap(), box.left, box.top);
        sm.onPixel.clear();
        return;
    }
    if (mask.requiresmask() && mask.fpolys) {
        pc->makeMask(view, *mask.fpolys);
        sm.viewBox = view.box;
        layer.onMaskPixel = {this, &Tlayers::doMaskPixel};
    } else {
        layer.onMaskPixel.clear();
    }
    layer.Draw(view);
}

void Tlayers::Draw(Tview& view) {
    ++busyCnt;
    struct Busy {
        ~Busy() { --busyCnt; }
    } busy;
    // The hourglass is the view's: its redraw shows it around this whole draw.
    if (os)
        os->drawCnt = plat::tickCount();
    // Every redraw makes the line work again when it is kept: the last one's objects are
    // renewed, not remade.
    const bool keepLines = keepLineWork;
    if (keepLines)
        allLines->clearForRefill();
    else
        allLines->clear();
    fview = &view;
    setabort();
    snapLayers->clear();
    if (liveReport->active && livelayer)
        liveReport->process(livelayer);
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    // A layer whose points or texts lie just outside the view may reach into it.
    const double margin = r_drawMargin::world(view);
    vx1 -= margin;
    vy1 -= margin;
    vx2 += margin;
    vy2 += margin;
    std::vector<std::string> notes;
    for (const auto& lp : a) {
        if (getabort() || holdLayers)
            break;
        Tlayer& layer = *lp;
        // A WMS server draws what lies in the view; the layer has no extent of its own.
        const bool drawn = layer.visible(view) > 0 && (layer.predefined > 0 || layer.ftype == 166 ||
                                                       boxesMeet(layer, vx1, vy1, vx2, vy2));
        if (!drawn) {
            // Decoded images and ECW views are given back here once the raster readers hold
            // any; the readers of vector tiles are freed as their tiles leave the view.
            continue;
        }
        drawLayer(layer, view);
        if (!layer.drawNote.empty())
            notes.push_back(layer.name.empty() ? layer.drawNote
                                               : layer.name + ": " + layer.drawNote);
        if (layer.snapAble && (layer.ftype == 1 || layer.ftype == 6 || layer.ftype == 211) &&
            layer.a.size() == 1 && layer.a.front() && layer.a.front()->fg &&
            !layer.a.front()->flargeFile)
            snapLayers->add(layer.a.front()->fg);
    }
    if (livelayer && livelayer->fg && livelayer->fg->getcount() == 0)
        DrawGrid(view);
    DrawCopyright(view);
    DrawNotes(view, notes);
    if (keepLines) {
        allLines->endRefill();
        allLines->updateBounds();
    }
    lineWorkHeld = keepLines;
}

void Tlayers::DrawCopyright(Tview& view) {
    if ((copyrightmessages.empty() && !usingArcGIS) || !view.canvas || !view.fbm)
        return;
    // The block sits at the window's corner, whatever the map under it.
    view.windowAnchored = true;
    const double ppmm = view.fppmm * view.magnify;
    auto px = [ppmm](double mm) {
        const double v = std::nearbyint(mm * ppmm);
        return v >= 1 && std::isfinite(v) ? static_cast<int32_t>(std::min(v, 1e6)) : 1;
    };
    const TRect ref = innerbox.isEmpty() ? view.box : innerbox;
    const int32_t left = ref.left;
    const int32_t bottom = ref.bottom;
    if (!(copyrightFontSizeMM >= 1) || !std::isfinite(copyrightFontSizeMM))
        copyrightFontSizeMM = 2.6;
    plat::gfx::Canvas& c = *view.canvas;
    // A size beyond the view's height can never fit; starting there keeps the shrinking short.
    int32_t size = std::min(px(copyrightFontSizeMM), std::max(1, view.box.height()));
    c.font().setName(copyrightFont);
    c.font().setSize(size);
    c.font().setStyle({});
    c.font().setColor(0);
    const uint32_t oldAlign = TfontMan::align(c, 0);
    std::string text = copyrightmessages;
    if (usingArcGIS) {
        const std::string arc =
            "Contains ArcGIS Online copyright data: Sources: Esri, Maxar, GeoEye, Earthstar "
            "Geographics, CNES/Airbus DS, USDA, USGS, AeroGRID, IGN, and the GIS User Community";
        text = text.empty() ? arc : text + "|" + arc;
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
        const std::size_t bar = text.find('|', at);
        lines.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    auto widest = [&] {
        int32_t w = 0;
        for (const std::string& l : lines)
            w = std::max(w, c.textWidth(l));
        return w;
    };
    int32_t w = widest();
    // Shrinks one point at a time and stops at one point, fitting or not.
    while (view.box.right - left - px(3) < w && size > 1) {
        --size;
        c.font().setSize(size);
        w = widest();
    }
    const auto lineHeight = static_cast<int32_t>(std::nearbyint(size * 1.5));
    const int32_t top = bottom - px(1.5) - lineHeight * static_cast<int32_t>(lines.size());
    TbmSmooth::FadeRect(*view.fbm, {left + px(1), top - px(1), left + w + px(3), bottom - px(1.5)},
                        0xFFFFFF, 60);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int32_t y = top + static_cast<int32_t>(i) * lineHeight;
        if (fontman)
            fontman->TopTextOut(c, left + px(2), y, lines[i]);
        else
            c.textOut(left + px(2), y, lines[i]);
    }
    TfontMan::align(c, oldAlign);
}

void Tlayers::DrawNotes(Tview& view, const std::vector<std::string>& notes) {
    if (notes.empty() || !view.canvas || !view.fbm)
        return;
    const double ppmm = view.fppmm * view.magnify;
    auto px = [ppmm](double mm) {
        const double v = std::nearbyint(mm * ppmm);
        return v >= 1 && std::isfinite(v) ? static_cast<int32_t>(std::min(v, 1e6)) : 1;
    };
    const TRect ref = innerbox.isEmpty() ? view.box : innerbox;
    plat::gfx::Canvas& c = *view.canvas;
    c.font().setName(copyrightFont);
    c.font().setSize(10);
    c.font().setStyle({});
    c.font().setColor(0x800000);
    const uint32_t oldAlign = TfontMan::align(c, 0);
    int32_t w = 0;
    for (const std::string& n : notes)
        w = std::max(w, c.textWidth(n));
    const int32_t lineHeight = c.textHeight("Ag") + px(0.5);
    const int32_t left = ref.left + px(2);
    const int32_t top = ref.top + px(2);
    TbmSmooth::FadeRect(*view.fbm,
                        {left - px(1), top - px(1), left + w + px(1),
                         top + lineHeight * static_cast<int32_t>(notes.size()) + px(1)},
                        0xFFFFFF, 80);
    for (std::size_t i = 0; i < notes.size(); ++i)
        c.textOut(left, top + static_cast<int32_t>(i) * lineHeight, notes[i]);
    TfontMan::align(c, oldAlign);
}

void Tlayers::drawGridLines(Tview& view, double step) {
    plat::gfx::Bitmap& bm = *view.fbm;
    if (!bo)
        bo = std::make_unique<TBitOps>();
    const auto r = static_cast<uint8_t>(gridcolour & 0xFF);
    const auto g = static_cast<uint8_t>((gridcolour >> 8) & 0xFF);
    const auto b = static_cast<uint8_t>((gridcolour >> 16) & 0xFF);
    // The rows are addressed from the bottom scan line once, not looked up per pixel.
    uint8_t* storage = bm.bits();
    const auto rowLength = static_cast<std::ptrdiff_t>(bm.stride());
    const double left = view.leftx();
    const double right = view.rightx();
    const double bottomY = view.bottomy();
    const double topY = view.topy();
    forEachStep(left, right, step, bm.width(), [&](double x) {
        int32_t cx = 0;
        int32_t y1 = 0;
        int32_t cx2 = 0;
        int32_t y2 = 0;
        view.screenXY(x, topY, cx, y1);
        view.screenXY(x, bottomY, cx2, y2);
        for (int32_t y = std::max(0, std::min(y1, y2));
             y <= std::min(bm.height() - 1, std::max(y1, y2)); ++y)
            bo->fadePixel(bm, storage, rowLength, cx, y, r, g, b, 20);
    });
    forEachStep(bottomY, topY, step, bm.height(), [&](double y) {
        int32_t x1 = 0;
        int32_t cy = 0;
        int32_t x2 = 0;
        int32_t cy2 = 0;
        view.screenXY(left, y, x1, cy);
        view.screenXY(right, y, x2, cy2);
        for (int32_t x = std::max(0, std::min(x1, x2));
             x <= std::min(bm.width() - 1, std::max(x1, x2)); ++x)
            bo->fadePixel(bm, storage, rowLength, x, cy, r, g, b, 20);
    });
}

void Tlayers::gridLabel(Tview& view, int32_t px, int32_t py, double value, bool turned) {
    plat::gfx::Canvas& c = *view.canvas;
    const int32_t big = os ? os->fontsize(9) : 9;
    const int32_t small = os ? os->fontsize(7) : 7;
    const double km = value / 1000;
    // Beyond what a grid of this world can reach the label says nothing sensible; none is drawn.
    if (!(std::fabs(km) < 1e12))
        return;
    const std::string whole = std::to_string(static_cast<int64_t>(std::trunc(km)));
    std::string frac;
    if (km - std::trunc(km) > 0) {
        const std::string s = Tos::DoubleToStrUK(3, km);
        const std::size_t dot = s.find('.');
        if (dot != std::string::npos)
            frac = s.substr(dot);
    }
    c.font().setSize(big);
    const int32_t wholeW = c.textWidth(whole);
    const int32_t h = c.textHeight(whole);
    int32_t fracW = 0;
    if (!frac.empty()) {
        c.font().setSize(small);
        fracW = c.textWidth(frac);
        c.font().setSize(big);
    }
    const int32_t gap = os ? os->gp(4) : 4;
    int32_t bw = wholeW + fracW + gap;
    int32_t bh = h + gap;
    if (turned)
        std::swap(bw, bh);
    const TRect back{px - bw / 2, py - bh / 2, px - bw / 2 + bw, py - bh / 2 + bh};
    plat::gfx::Bitmap& bm = *view.fbm;
    for (int32_t y = std::max(0, back.top); y < std::min(bm.height(), back.bottom); ++y)
        for (int32_t x = std::max(0, back.left); x < std::min(bm.width(), back.right); ++x)
            bo->fadePixel(bm, bm.bits(), static_cast<std::ptrdiff_t>(bm.stride()), x, y, 255, 255,
                          0, 30);
    Ttrans trans;
    int32_t ox = px;
    int32_t oy = py;
    if (turned) {
        trans.move(c, px, py, std::numbers::pi / 2);
        ox = 0;
        oy = 0;
    }
    if (frac.empty()) {
        const uint32_t old = TfontMan::align(c, 6);
        c.textOut(ox, oy - h / 2, whole);
        TfontMan::align(c, old);
    } else {
        const uint32_t old = TfontMan::align(c, 0);
        const int32_t x0 = ox - (wholeW + fracW) / 2;
        c.textOut(x0, oy - h / 2, whole);
        c.font().setSize(small);
        c.textOut(x0 + wholeW, oy - h / 2, frac);
        TfontMan::align(c, old);
    }
    if (turned)
        trans.clear();
    c.font().setSize(big);
}

void Tlayers::drawGridLabels(Tview& view) {
    plat::gfx::Canvas& c = *view.canvas;
    if (os)
        c.font().setName(os->fontname());
    c.font().setColor(0);
    c.font().setStyle({});
    const double step = Tunits::appropriateGrid(view.fscale, 100);
    // A label step under two screen pixels (or none at all) would flood the view with labels.
    if (!(step > 0) || step / view.mp() < 2)
        return;
    const auto inset = static_cast<int32_t>(std::nearbyint(view.fppmm * 3.5));
    const double left = view.leftx();
    const double right = view.rightx();
    const double bottomY = view.bottomy();
    const double topY = view.topy();
    forEachStep(left, right, step, view.box.width(), [&](double x) {
        int32_t cx = 0;
        int32_t cy = 0;
        view.screenXY(x, topY, cx, cy);
        gridLabel(view, cx, view.box.top + inset, x, false);
        gridLabel(view, cx, view.box.bottom - inset, x, false);
    });
    forEachStep(bottomY, topY, step, view.box.height(), [&](double y) {
        int32_t cx = 0;
        int32_t cy = 0;
        view.screenXY(left, y, cx, cy);
        gridLabel(view, view.box.left + inset, cy, y, true);
        gridLabel(view, view.box.right - inset, cy, y, true);
    });
}

void Tlayers::DrawGrid(Tview& view) {
    if (printing)
        return;
    const Tlayer* flags = livelayer ? livelayer : (a.empty() ? nullptr : a.front().get());
    if (!flags)
        return;
    const bool centre = livelayer && livelayer->showCentre;
    if (!flags->showGrid && !centre)
        return;
    if (flags->showGrid && view.fbm && view.fbm->format() == plat::gfx::PixelFormat::Bgr24) {
        double def = 1000;
        if (view.fscale >= 100000)
            def = 10000;
        else if (view.fscale < 5000)
            def = 100;
        const double set = flags->showgridstep;
        const double step = set > 0 && set >= def / 20 && std::isfinite(set) ? set : def;
        // Lines closer than two screen pixels would blend the whole view into the grid colour.
        if (view.mp() > 0 && step / view.mp() >= 2) {
            drawGridLines(view, step);
            if (flags->showGridNum && view.canvas) {
                // The numbers keep to the window's edges.
                view.windowAnchored = true;
                drawGridLabels(view);
            }
        }
    }
    if (centre && view.canvas && os && view.fppmm == os->getppmm()) {
        view.windowAnchored = true;
        plat::gfx::Canvas& c = *view.canvas;
        int32_t cx = 0;
        int32_t cy = 0;
        view.screenXY(view.centrex, view.centrey, cx, cy);
        const plat::gfx::Pen old = c.pen().handle();
        c.pen().setHandle(TosDraw::dottedpen(255));
        c.moveTo(cx - 40, cy);
        c.lineTo(cx + 40, cy);
        c.moveTo(cx, cy - 40);
        c.lineTo(cx, cy + 40);
        c.pen().setHandle(old);
    }
}

} // namespace qv

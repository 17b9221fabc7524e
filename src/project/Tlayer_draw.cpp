// Drawing a layer into a view and extracting what lies in it.

#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "bitmap/Twic.h"
#include "coords/TlatLong2.h"
#include "data/TdataLinkLite.h"
#include "formats/TreadShp2.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_drawMargin.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "raster/Tecw.h"
#include "raster/Tj2kView.h"
#include "raster/draw/TimageDir.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_ecw.h"
#include "render/TvecDraw.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "topology/Tcrop.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/TukRender.h"
#include "ukdata/TzoomStack.h"
#include "web/TWebTiles.h"
#include "web/Twms2.h"
#include "web/r_wmts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {
// Whether the box meets the view grown by `margin` world units on every side.
bool meets(double ax1, double ay1, double ax2, double ay2, const Tview& view, double margin = 0) {
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    // Touching edges count as meeting. With a view from 0 to 100 and a margin of 10, a box
    // starting at 105 meets it because 105 <= 110. A NaN coordinate fails its comparison, so such
    // a box counts as outside.
    return ax1 <= vx2 + margin && vx1 - margin <= ax2 && ay1 <= vy2 + margin && vy1 - margin <= ay2;
}

// The style object of a layer drawn outside a layer list.
TmicroStyle& looseStyles() {
    // The shared style object is preferred. The fallback is built on first use and lives until the
    // program ends, so switches set on it last from one draw to the next unless they are put back.
    if (r_microStyle::sysMs)
        return *r_microStyle::sysMs;
    static TmicroStyle fallback;
    return fallback;
}
} // namespace

// The stop flag belongs to the layer list, so a layer drawn outside a list never reports a stop
// here.
bool Tlayer::aborted() const {
    return layers && layers->fabort;
}

// Ties the vector drawer, the style object and the layer's style choice together before anything
// is drawn. prepareVector comes first because vecDraw and styleChoice are used straight after it.
// The switches land on a style object that other layers may share, which is why Draw sets them
// back at the end.
void Tlayer::drawVectorSetup(Tview& /*view*/, int32_t vis) {
    prepareVector();
    TmicroStyle& ms = layers ? layers->drawStyles() : looseStyles();
    vecDraw->ms = &ms;
    vecDraw->onlyShowLabels = vis == 2;
    ms.showvertices = styleChoice->showVertices;
    // A live layer shows its boundaries even when its style choice has them turned off.
    ms.showBoundaries = styleChoice->showBoundaries || fIsLive;
    // When a border field is set, the objects' own borders are switched off, because Draw then
    // adds the border lines itself through drawBorders.
    ms.wantBorders = styleChoice->borderField.empty();
    vecDraw->onWantStyle = {styleChoice.get(), &TstyleChoice::doWantStyle};
    vecDraw->onWantCaption = {styleChoice.get(), &TstyleChoice::doWantCaptions};
    vecDraw->wantLabels = !styleChoice->labelOptions.empty();
    vecDraw->isLiveLayer = fIsLive;
}

// Copies the mask's settings to the image manager before each raster draw, since saveRasterExtract
// changes the same fields. White is the colour that disappears, and only if the mask asks for it.
void Tlayer::setImageState() const {
    imageMan->blackColour = mask->m.monoColour;
    imageMan->transparent = mask->m.whiteIsTransparent;
    imageMan->transparentColour = 0xFFFFFF;
}

namespace {
// The mask settings of a raster layer on the imaging component's shared stretcher, which
// ordinary images are drawn through, for the length of the layer's draw.
class TimageLook {
public:
    // Without the imaging component nothing is saved, and active_ stays false so that the
    // destructor does not touch the missing component either.
    explicit TimageLook(const maskRec& m) {
        if (!wicBase)
            return;
        TmaskBase& shared = wicBase->smooth->mask();
        saved_ = shared.m;
        shared.m = m;
        active_ = true;
    }
    ~TimageLook() {
        if (active_)
            wicBase->smooth->mask().m = saved_;
    }
    // A copy would put the saved look back a second time, possibly over a look set since then.
    TimageLook(const TimageLook&) = delete;
    TimageLook& operator=(const TimageLook&) = delete;

private:
    maskRec saved_;
    bool active_ = false;
};
} // namespace

// Draws a layer made of a tile folder. Types other than 1 and 6 are images and go to the image
// manager as a whole; vector tiles are loaded one by one as the view reaches them and handed back
// once it has left them.
void Tlayer::drawFolder(Tview& view, int32_t vis) {
    if (ftype != 1 && ftype != 6) {
        (void)theImageMan();
        setImageState();
        // A default look covers the shared stretcher for this draw, and the layer's opacity is
        // passed to Draw instead.
        const TimageLook look(maskRec{});
        imageMan->Draw(view, *imageDir, mask->m.opacity);
        return;
    }
    drawVectorSetup(view, vis);
    styleChoice->doWantStyle(nullptr);
    vecDraw->groupLabels = styleChoice->grouplabels.get();
    for (TtileLite& tile : imageDir->files) {
        if (aborted())
            break;
        if (!meets(tile.x1, tile.y1, tile.x2, tile.y2, view)) {
            // Only a loaded tile is reported. Freeing tiles that have left the view keeps a long
            // pan over a large folder from holding on to each tile it passed.
            if (tile.ob)
                imageDir->onFreeTile.raise(tile);
            continue;
        }
        if (ftype == 6) {
            // Shapefile tiles wait for the shapefile reader.
            continue;
        }
        // An opened reader stays with its tile, so later redraws of the same place do not open the
        // file again. A tile that fails to open keeps a null reader, so the next redraw tries it
        // once more and the other tiles are still drawn.
        if (!tile.ob) {
            auto reader = std::make_unique<TreadDra2>();
            if (!reader->Open(tile.fileName)) {
                log("draw: cannot open " + tile.fileName);
                continue;
            }
            tile.ob = std::move(reader);
        }
        if (auto* reader = dynamic_cast<TreadDra2*>(tile.ob.get()))
            vecDraw->Draw(view, *reader);
    }
}

// Draws the layer's files in list order, so later files lie over earlier ones. Each type goes to
// its own drawer: vector objects to vecDraw, web maps to their server image, and other types with
// an image to the image manager.
void Tlayer::drawFiles(Tview& view, int32_t vis) {
    const bool vector = isVectorType(ftype);
    if (vector) {
        drawVectorSetup(view, vis);
        styleChoice->doWantStyle(nullptr);
        vecDraw->groupLabels = styleChoice->grouplabels.get();
    }
    if (!a.empty() && a.front())
        log("drawing " + a.front()->fname);
    plat::gfx::DC* dc = view.canvas ? view.canvas->handle() : nullptr;
    // The clip to the view's box is set inside a saved state, so that restoreDC at the end lifts
    // it again for whatever is drawn next. Without a canvas there is no clipping.
    const int saved = dc ? dc->saveDC() : 0;
    if (dc)
        dc->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);
    // This runs as a pass of its own before any drawing, so that an extent changed by a refresh is
    // the one tested against the view below. Live files are left out.
    for (const auto& f : a)
        if (f && (ftype == 1 || ftype == 6 || ftype == 146) && !f->isLive)
            (void)f->refreshIfNewer();
    // A point or text of a file just outside the view may reach into it.
    const double margin = r_drawMargin::world(view);
    for (const auto& f : a) {
        // A WMS server's extent is its own: the server draws what lies in the view.
        if (!f || aborted() || !f->fvalid ||
            (ftype != 166 && !meets(f->x1, f->y1, f->x2, f->y2, view, margin)))
            continue;
        switch (ftype) {
        case 1:
        case 146:
            if (f->fg) {
                // The key names the file for the length of this one draw; clearing it keeps it
                // from being applied to objects of another source.
                vecDraw->key = f->fname;
                vecDraw->Draw(view, *f->fg);
                vecDraw->key.clear();
            }
            break;
        case 6:
            if (f->shp)
                vecDraw->Draw(view, *f->shp, 0);
            else if (f->fg)
                vecDraw->Draw(view, *f->fg);
            break;
        case 211: {
            double vx1 = 0;
            double vy1 = 0;
            double vx2 = 0;
            double vy2 = 0;
            view.bounds(vx1, vy1, vx2, vy2);
            // The objects are asked for with the same margin as in the extent test, so a symbol or
            // text anchored just outside the view can still reach into it.
            if (TgobArray* g = f->viewG(vx1 - margin, vy1 - margin, vx2 + margin, vy2 + margin))
                vecDraw->Draw(view, *g);
            break;
        }
        case 166:
            // A layer outside a list has no project system to ask for, so it falls back to EPSG
            // 27700, the British National Grid.
            if (f->wms) {
                (void)f->wms->image().Draw(view, layers ? layers->epsgCode : 27700);
                if (f->wms->image().stoppedByUser) {
                    // Escape stopped the server's map: the rest of the redraw stops with it.
                    log("web map " + f->fname + ": the request was stopped by Escape");
                    if (layers)
                        layers->fabort = true;
                    // The map view's drawing stops with it, and is not started again by itself.
                    if (os)
                        os->fabort = true;
                }
            }
            break;
        default:
            // Raster images through the image manager, with the mask's look.
            if (f->image && imageMan) {
                setImageState();
                // Ordinary images are drawn by the imaging component, which takes the look from
                // its shared stretcher; the others take the opacity here.
                const TimageLook look((ftype >= 3 && ftype <= 5) || ftype == 140 ? mask->m
                                                                                 : maskRec{});
                imageMan->Draw(view, *f->image, mask->m.opacity);
            }
            break;
        }
    }
    // Shapefiles get a second pass, with 2 where the first had 0. It starts after the first pass
    // has gone through the files, so what it draws lies on top of neighbouring files as well.
    if (ftype == 6)
        for (const auto& f : a)
            if (f && f->fvalid && f->shp && meets(f->x1, f->y1, f->x2, f->y2, view))
                vecDraw->Draw(view, *f->shp, 2);
    if (dc)
        dc->restoreDC(saved);
}

// Returns a message for the first image found without a place, or an empty string when there is
// none. Only file types 100 and 210 are looked at.
std::string Tlayer::notDrawnYet() const {
    // Every built-in basemap draws (a dataset that is not installed draws nothing). A JPEG 2000
    // image whose place the program cannot read is drawn at the origin: the person is told.
    for (const auto& f : a) {
        // The image list takes a JPEG 2000 file's header box as its place whatever it holds:
        // the reader says whether the file carries one.
        if (!f || !f->image || (f->image->filetype != 100 && f->image->filetype != 210))
            continue;
        Tecw reader;
        reader.setname(f->fname);
        // Either sign is enough to count as placed: the reader calls the file calibrated, or it
        // has a positive kmp.
        if (reader.calibrated || reader.kmp > 0)
            continue;
        const TViewInfo* info = reader.header();
        const std::string why = info && !info->georefNote.empty()
                                    ? info->georefNote
                                    : "it holds no GeoJP2 box, no GML grid and no grid tile name";
        return "The JPEG 2000 image " + std::filesystem::path(f->fname).filename().string() +
               " has no georeference that the program reads (" + why +
               "): it is placed with one unit a pixel, its lower left corner at 0, 0.";
    }
    return {};
}

// Gives the reason why zooming to the layer cannot work, or an empty string if it can. The order
// matters: web maps and basemaps are answered before the validity and extent tests, which would
// otherwise give them a misleading reason.
std::string Tlayer::noExtentReason() const {
    const std::string shown = "\"" + name + "\" ";
    if (ftype == 166)
        return shown + word("layers", "is a web map server's layer: the server draws whatever "
                                      "part of the map is shown, so the layer has no extent of "
                                      "its own to zoom to.");
    if (predefined > 0)
        return shown + word("layers", "is a basemap that covers the whole of its area: it has no "
                                      "extent of its own to zoom to.");
    if (!valid)
        return shown + word("layers", "has no file that could be read, so it has no extent to "
                                      "zoom to.");
    // NaN and infinite values are refused along with reversed boxes. Equal edges pass, so a layer
    // holding a single point, with fx1 equal to fx2, still counts as having an extent.
    if (!std::isfinite(fx1) || !std::isfinite(fy1) || !std::isfinite(fx2) || !std::isfinite(fy2) ||
        fx1 > fx2 || fy1 > fy2)
        return shown + word("layers", "has no usable extent to zoom to.");
    // A GeoPackage layer holds only the objects of the view read last: its box is the table's.
    if (!imageDir && (ftype == 1 || ftype == 6 || ftype == 146)) {
        int32_t objects = 0;
        for (const auto& f : a)
            if (f)
                objects += f->count();
        if (objects == 0)
            return shown + word("layers", "holds no objects to zoom to.");
    }
    return {};
}

// The first file speaks for the whole layer. A default result, for a missing or invalid first file
// or for other layer types, means that no system is known.
r_fileSystem::TfileSystem Tlayer::fileSystem() const {
    const TlayerFile* f = !a.empty() ? a.front().get() : nullptr;
    if (!f || !f->fvalid)
        return {};
    if (ftype == 6)
        return r_fileSystem::ofShapefile(f->fname);
    if (ftype == 211)
        return r_fileSystem::ofGeoPackage(f->fname, f->ftable);
    return {};
}

std::string Tlayer::foreignSystemNotice(int32_t projType, int32_t epsg) const {
    using Kind = r_fileSystem::TfileSystem::Kind;
    const r_fileSystem::TfileSystem file = fileSystem();
    if (!r_fileSystem::differs(file, projType, epsg))
        return {};
    // front() needs a file in the list. An empty layer gets the default system from fileSystem, so
    // this line relies on differs returning false for that one.
    const TlayerFile* f = a.front().get();
    const std::string shown = std::filesystem::path(f->fname).filename().string();
    // Project type 0 means EPSG 27700 whatever `epsg` holds; for other types the code passed in is
    // looked up.
    const r_fileSystem::TfileSystem own = r_fileSystem::ofEpsg(projType == 0 ? 27700 : epsg);
    std::string text = "\"" + shown + "\" " + word("layers", "is in") + " " + file.describe();
    if (file.kind == Kind::geographic)
        text += ", " + word("layers", "latitude and longitude in degrees");
    text +=
        "; " + word("layers", "the project's map is in") + " " +
        (own.kind == Kind::unknown && projType != 0 ? word("layers", "another coordinate system")
                                                    : own.describe()) +
        ". " +
        word("layers", "The layer draws its coordinates as if they were the project's, in the "
                       "wrong place, until the file is converted") +
        ": ";
    if (file.kind == Kind::geographic)
        text += word("layers", "import it on the Utilities tab's Vector page (\"Import vector "
                               "file\"), which converts latitude and longitude into the "
                               "project's grid and saves a drawing, then add that drawing as a "
                               "layer.");
    else
        text += word("layers", "import it as a drawing on the Utilities tab's Vector page "
                               "(\"Import vector file\"), change that drawing's projection on "
                               "the Latitude and Longitude page (\"Change projection of "
                               "file\"), then add the converted drawing as a layer.");
    return text;
}

void Tlayer::drawWebTiles(Tview& view) {
    if (!preDefinedOptions)
        return;
    const TpredefinedOptions& o = *preDefinedOptions;
    // The tile drawer is made on the first draw and kept, so the dataset, level and address are
    // read from the options just once.
    if (!webTiles) {
        // Projects keep the service's name and address; its zoom limit comes from the list of
        // services when the project does not hold it.
        int32_t level = o.zoomLevel;
        std::string listed;
        // getUrl runs only when the project holds no positive level, and fills in `level` if it
        // knows the dataset; otherwise the default applies. The address it returns in `listed` is
        // not used, because the project's own address is passed on.
        if (level <= 0 && !r_wmts::getUrl(o.dataset, level, listed))
            level = r_wmts::kDefaultLevel;
        webTiles = std::make_unique<TWebTiles>(o.dataset, level, o.url);
    }
    const int32_t epsg = layers ? layers->epsgCode : 27700;
    // The target system is kept between draws and rebuilt only when the project's code has
    // changed.
    if (!webTarget || webTarget->epsgcode() != epsg) {
        webTarget = std::make_unique<TlatLong2>();
        webTarget->setEpsg(epsg);
    }
    // Printing and high-resolution export keep the level chosen for the screen.
    webTiles->lockZoomLevel = view.magnify > 1;
    webTiles->Draw(view, *webTarget);
    drawNote = webTiles->notDrawn;
}

// Runs one layer's whole draw: basemaps first, with an early return, then the shared style
// settings, the folder or file drawing, the border lines, and last the resetting of what was set.
// New code that sets shared drawing state here should also put it back in the final part.
void Tlayer::Draw(Tview& view) {
    if (a.empty() && !imageDir && predefined <= 0)
        return;
    log(name + " " + Tos::getEXT(ftype) + " " + std::to_string(predefined));
    drawNote.clear();
    if (predefined > 0) {
        if (predefined == 33) {
            drawWebTiles(view);
        } else if (projection && preDefinedOptions) {
            projection->ukRender->Draw(*preDefinedOptions, view);
            drawNote = projection->ukRender->notDrawn;
        }
        return;
    }
    if (styleChoice) {
        // These defaults are global, not the layer's own. The arrow style is set back to 0 after
        // the draw so that it does not carry over to the next layer.
        r_microStyle::defaultArrowStyle = styleChoice->labelArrow;
        r_microStyle::defaultArrowWidth = styleChoice->labelArrowWidth;
    }
    mask->UpdateFromFile();
    // A linked workbook edited outside the program since it was read is read again.
    if (dataLink)
        dataLink->StartRedraw();
    const int32_t vis = visible(view);
    if (vecDraw) {
        vecDraw->allLines = allLines;
        vecDraw->pendingGob = nullptr;
    }
    if (!boundsInitialized && vis > 0)
        UpdateBounds();
    {
        // Neighbouring images of one layer are read a little larger so that they meet without
        // a gap.
        const bool several = imageDir != nullptr || a.size() > 1;
        const bool wasTiled = r_ecw::tiled;
        r_ecw::tiled = several;
        if (imageDir)
            drawFolder(view, vis);
        else
            drawFiles(view, vis);
        r_ecw::tiled = several ? false : wasTiled;
    }
    if (styleChoice) {
        // The switches set in drawVectorSetup go back to neutral values here, since the next layer
        // may draw with the same style object. wantBorders stays off until the border lines are
        // drawn.
        TmicroStyle& ms = layers ? layers->drawStyles() : looseStyles();
        ms.showvertices = false;
        ms.showBoundaries = true;
        if (!styleChoice->borderField.empty()) {
            // The border lines are built when first needed and then reused by later redraws.
            if (!borders)
                getborders();
            drawBorders(view, ms);
        }
        ms.wantBorders = true;
    }
    r_microStyle::defaultArrowStyle = 0;
    if (vecDraw) {
        vecDraw->onlyShowLabels = false;
        vecDraw->groupLabels = nullptr;
    }
    log("layer draw end");
}

void Tlayer::drawBorders(Tview& view, TmicroStyle& ms) {
    TmicroLibrary* lib = styleChoice->getms();
    if (!borders || !lib)
        return;
    for (int32_t i = 0; i < borders->getcount(); ++i) {
        Tgob* line = borders->getItem(i);
        if (!line || !meets(line->x1, line->y1, line->x2, line->y2, view))
            continue;
        // This comes before the lookup so that a style number it gives the line is the one
        // searched for.
        doBorder(line);
        // A negative index means that the library has no such line style; its default is used
        // then, and a line for which even that is null is skipped.
        const int32_t k = lib->findFromStyleNumber(obLine, line->styleNumber);
        TmicroLibraryItem* style =
            k >= 0 ? lib->getItem(k) : lib->defaultStyle(obLine, line->styleNumber);
        if (!style)
            continue;
        // An error in one border line is logged and the loop goes on, so the remaining borders and
        // the resetting in Draw still take place.
        try {
            ms.Draw(view, *line, 0, &style->codes);
        } catch (const std::exception& e) {
            log(std::string("border draw: ") + e.what());
        }
    }
}

// Appends to `g` without emptying it, which lets saveExtract gather several files or tiles in one
// array.
void Tlayer::extractOne(TgobArray& from, TgobArray& g, double x1, double y1, double x2, double y2) {
    // The file's objects cut to the box (the clip to a box of the vector operations, without
    // tidying the layer's own coordinates), then copied with their descriptions.
    TgobArray cut;
    Tcrop crop;
    crop.cropToBox(from, cut, x1, y1, x2, y2, false);
    for (int32_t k = 0; k < cut.getcount(); ++k) {
        Tgob* ob = cut.getItem(k);
        if (!ob)
            continue;
        // add receives just the type and the coordinates, so the other fields are copied one by
        // one. A new object field that extracts should keep needs its own line here. The bounds
        // are worked out last, from the cut shape.
        Tgob* n = g.add(ob->fobtype, ob->xy);
        n->fid = ob->fid;
        n->fcaption = ob->fcaption;
        n->styleNumber = ob->styleNumber;
        n->microstyle = ob->microstyle;
        n->updateBounds();
    }
}

void Tlayer::saveExtract(Tview& view, TgobArray& g) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    // For this basemap the objects come from the zoom stack. Without one `g` is emptied, whereas
    // an unsupported layer type returns with `g` unchanged.
    if (predefined == 17) {
        r_osDraw::TzoomStack* zoom = projection ? projection->getUk().getZoomStack() : nullptr;
        if (zoom)
            zoom->MakeExtract(&view, g, x1, y1, x2, y2);
        else
            g.clearObjects();
        return;
    }
    if (ftype != 1 && ftype != 6 && ftype != 146 && ftype != 211)
        return;
    if (styleChoice)
        styleChoice->doWantStyle(nullptr);
    if (imageDir) {
        for (TtileLite& tile : imageDir->files) {
            // Only tiles that already have a reader take part; nothing is opened here. The extract
            // therefore holds what earlier drawing has loaded for this view.
            auto* reader = dynamic_cast<TreadDra2*>(tile.ob.get());
            if (!reader || !meets(tile.x1, tile.y1, tile.x2, tile.y2, view))
                continue;
            TgobArray all;
            reader->copyTo(all);
            extractOne(all, g, x1, y1, x2, y2);
        }
        return;
    }
    for (const auto& f : a)
        if (f && f->fg)
            extractOne(*f->fg, g, x1, y1, x2, y2);
}

// Redraws the view's area into a bitmap of its own at a suitable pixel size and saves that, so the
// result can be finer or coarser than the screen. Every failure is logged and returns false.
bool Tlayer::saveRasterExtract(Tview& view, const std::string& filename) {
    const double viewMp = view.mp();
    const int32_t vw = view.box.width();
    const int32_t vh = view.box.height();
    // Written as a negation so that a NaN scale is refused too, as `viewMp <= 0` would let it
    // through.
    if (!(viewMp > 0) || !std::isfinite(viewMp) || vw <= 0 || vh <= 0) {
        log("saveExtract error: the view has no size or scale");
        return false;
    }
    // The first image's pixels, but never more than three a view pixel along each axis.
    double mp = fmp > 0 && std::isfinite(fmp) ? fmp : viewMp;
    // Example: a view 1000 pixels wide at 2 units a pixel. Images at 1 unit give 1000 * 2 / 1 =
    // 2000 pixels; images at 0.5 are held to 2 / 3 units, which gives 3000.
    mp = std::max(mp, viewMp / 3);
    const double w = std::nearbyint(vw * viewMp / mp);
    const double h = std::nearbyint(vh * viewMp / mp);
    // The size is checked while still in doubles, so the product cannot overflow an integer, and
    // the negated test also refuses NaN.
    if (!(w >= 1 && h >= 1) || w * h > static_cast<double>(plat::gfx::kMaxDecodePixels)) {
        log("saveExtract error: an extract of " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels");
        return false;
    }
    Tbm24 bm;
    bm.setsize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!bm.getPt()) {
        log("saveExtract error: no memory for the extract");
        return false;
    }
    // Places that no image covers stay white in the saved file.
    bm.fillWhite();
    plat::gfx::Canvas canvas(bm.getBMdc());
    // North up and of the view's centre: a world file holds no rotation.
    Tview v;
    v.box = {0, 0, bm.width(), bm.height()};
    v.centrex = view.centrex;
    v.centrey = view.centrey;
    v.setmp(mp);
    v.canvas = &canvas;
    v.fbm24 = &bm;
    v.fbm = bm.getBitmap();
    TimageMan& images = theImageMan();
    images.blackColour = mask->m.monoColour;
    // White pixels are drawn like any others here, and at full opacity, so the extract does not
    // carry the layer's see-through look. The manager is shared, but the layer drawing sets these
    // fields again through setImageState.
    images.transparent = false;
    if (imageDir) {
        images.Draw(v, *imageDir, 100);
    } else {
        for (const auto& f : a)
            if (f && f->fvalid && f->image && meets(f->x1, f->y1, f->x2, f->y2, view))
                images.Draw(v, *f->image, 100);
    }
    // The lower left corner and the pixel size go along with the bitmap, to give the saved image
    // its place.
    if (!images.saveAs(bm, v.leftx(), v.bottomy(), mp, filename)) {
        log("saveExtract error: " + filename);
        return false;
    }
    return true;
}

bool Tlayer::saveExtract(Tview& view, const std::string& filename) {
    // Tile sets keep their own levels and give no extract.
    if (isImageType(ftype) && ftype != 215)
        return saveRasterExtract(view, filename);
    if (ftype != 1 && ftype != 6 && ftype != 146 && ftype != 211) {
        log("saveExtract error: no extract of a layer of type " + std::to_string(ftype));
        return false;
    }
    TgobArray g;
    // An extract without objects is passed on to SaveDraFile like any other; its result alone
    // decides between success and failure.
    saveExtract(view, g);
    if (!r_Dra::SaveDraFile(g, filename)) {
        log("saveExtract error");
        return false;
    }
    return true;
}

} // namespace qv

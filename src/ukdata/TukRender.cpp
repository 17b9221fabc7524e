/*
 * Draws one built-in map layer into a view, picked by the numeric code in the options, then fades
 * or greys the pixels of the view's box. Draw clips the device context, takes datasets from a
 * TukData made on first use, writes the settings of the shared osDraw object for the codes that
 * use them, and branches by code to a renderer. The library, the online map object and the tile
 * service pointers outlive a call, so what one draw sets on them is still there in the next. A
 * standard exception from a renderer ends in the log, and the device context is restored in that
 * case too.
 */
#include "ukdata/TukRender.h"

#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "raster/draw/TimageMan.h"
#include "terrain/TterSet.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/TzoomStack.h"
#include "ukdata/r_osDraw.h"
#include "ukdata/r_vecDir.h"
#include "web/TosWmtsDB.h"
#include "web/TtileGrid.h"
#include "web/TwebTilesDb.h"
#include "web/r_webRoots.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

std::string storedFile(const char* key) {
    return r_base::settings().readFilename("libraries", key, "");
}

// Hands the renderer a forestry file only when it changed: handing it over drops the reader,
// and the shapefile would be read again for every draw.
template <class Set> void giveFile(const std::string& held, const std::string& stored, Set set) {
    // The call is skipped only when both paths are equal and not empty. An empty held path is set
    // again on every draw, even when the stored one is empty too.
    if (held != stored || held.empty())
        set(stored);
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares TukData and
// TosWmtsDB, and a unique_ptr needs the complete type to delete its object.
TukRender::TukRender() = default;
TukRender::~TukRender() = default;

TukData& TukRender::getUk() {
    if (!fukData)
        fukData = std::make_unique<TukData>();
    return *fukData;
}

void TukRender::resetUk() {
    // References and pointers taken from an earlier getUk are dangling after this; callers have to
    // ask again.
    fukData.reset();
}

void TukRender::fadeAndGrey(plat::gfx::Bitmap& bm, const plat::TRect& box, int32_t intensity,
                            bool grey) {
    // Other pixel formats are left untouched, since the loop below steps three bytes per pixel.
    if ((intensity >= 100 && !grey) || bm.format() != plat::gfx::PixelFormat::Bgr24)
        return;
    // An intensity below 0 would push channels past white; above 100 nothing is faded.
    const double f = std::clamp(1.0 - intensity / 100.0, 0.0, 1.0);
    // The box is cut to the bitmap, so one that lies partly outside changes only pixels that
    // exist, and one wholly outside changes none.
    const int32_t left = std::max(box.left, 0);
    const int32_t right = std::min(box.right, bm.width());
    const int32_t top = std::max(box.top, 0);
    const int32_t bottom = std::min(box.bottom, bm.height());
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* p = bm.scanLine(y) + static_cast<std::ptrdiff_t>(left) * 3;
        for (int32_t x = left; x < right; ++x, p += 3) {
            // With intensity 60, f is 0.4 and a channel of 100 becomes 100 + 155 * 0.4 = 162,
            // while 255 stays 255.
            if (f > 0)
                for (int32_t c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::nearbyint(p[c] + (255 - p[c]) * f));
            if (grey) {
                // The sum is an int of at most 765, so it does not overflow a byte; 10, 20 and 31
                // give 61 / 3 = 20.
                const auto mean = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
                p[0] = mean;
                p[1] = mean;
                p[2] = mean;
            }
        }
    }
}

void TukRender::Draw(TpredefinedOptions& po, Tview& view) {
    notDrawn.clear();
    plat::gfx::DC* dc = view.canvas ? view.canvas->handle() : nullptr;
    const int saved = dc ? dc->saveDC() : 0;
    if (dc)
        (void)dc->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);
    try {
        TukData& uk = getUk();
        const int32_t code = po.predefined;
        r_osDraw::TosDraw& os2 = *uk.osDraw;
        if (code == 10 || code == 11 || code == 12 || code == 13 || code == 20 || code == 24) {
            // osDraw keeps its settings between draws, so each one is written here whether on or
            // off; otherwise an option of the previous layer would carry over into this one.
            os2.osTer = code == 24 ? uk.getNiTer() : nullptr;
            // Codes 13 and 24 are terrain in themselves; for the other codes withTer decides. With
            // code 10 and withTer off, contours and shading stay off even if the options ask for
            // them.
            const bool terrain = po.withTer || code == 13 || code == 24;
            if (code != 24 && terrain)
                os2.osTer = uk.getTer();
            os2.justTerrain = code == 13 || code == 24;
            os2.withContours = terrain && po.withContours && po.contoursUsable();
            os2.withShading = terrain && po.withShade;
            os2.withNFI = po.withForest;
            if (po.withForest)
                giveFile(os2.fforestFile, storedFile("forestry"),
                         [&os2](const std::string& f) { os2.setForestry(f); });
            os2.withNFIroads = po.withForestRoads;
            if (po.withForestRoads)
                giveFile(os2.fforestRoadFile, storedFile("forest roads"),
                         [&os2](const std::string& f) { os2.setForestRoad(f); });
            os2.withLandreg = code == 20;
            os2.withLandRegIDs = code == 20 && po.withLandRegIds;
            os2.shadeIntensity = std::clamp(po.shadeIntensity, 0, 100);
            // The fallback of 10 goes with withContours being false, as both depend on
            // contoursUsable.
            os2.contourSpacing = po.contoursUsable() ? po.contourSpacing : 10;
        }
        switch (code) {
        case 10:
            if (TvecDir* open = uk.getOpen())
                os2.DrawOpenMap2(view, *open, po.withExtra ? uk.getExtra() : nullptr);
            break;
        case 11:
            if (TvecDir* local = uk.getLocal())
                os2.DrawVectorLocal(view, *local);
            break;
        case 12:
            if (TvecDir* master = uk.getMaster())
                os2.DrawMasterMap(view, *master);
            break;
        case 13:
            os2.DrawTerrain(view, uk.getTer());
            break;
        case 15:
            if (TvecDir* water = uk.getWater())
                os2.DrawWater(view, *water);
            break;
        case 16: {
            if (!osWMTS)
                osWMTS = std::make_unique<TosWmtsDB>(r_tiles::webMapKey());
            // At magnification 1 no level is locked and the one used is stored in the options. If
            // that draw stored 7, a later one at magnification 4 is locked to 7.
            const bool normal = view.magnify == 1;
            if (!normal)
                osWMTS->lockedZoomLevel = po.zoomLevel;
            osWMTS->zoomFactor = po.zoomFactor;
            osWMTS->draw(view);
            if (normal)
                po.zoomLevel = osWMTS->zoomLevel;
            // The object is kept for later draws, so the lock comes off again; otherwise the next
            // draw at magnification 1 would start out locked.
            osWMTS->lockedZoomLevel = 0;
            break;
        }
        case 17:
            if (r_osDraw::TzoomStack* zoom = uk.getZoomStack()) {
                // The stack is kept by the library, so the text option is passed on before each
                // draw.
                zoom->wantText = po.withText;
                zoom->Draw(view);
            }
            break;
        case 20:
            if (TvecDir* reg = uk.getReg())
                os2.DrawLandRegistry(view, reg);
            break;
        case 21:
            os2.DrawForest(view, uk.getForest());
            if (po.withForestRoads)
                os2.DrawForestRoads(view, uk.getForestRoads());
            break;
        case 23:
            if (TimageDir* tiles = uk.getNI())
                theImageMan().Draw(view, *tiles);
            break;
        case 24:
            os2.DrawTerrain(view, uk.getNiTer());
            break;
        case 30:
            if (uk.fwithImagery) {
                if (!world)
                    world = webTilesMan().FindOrAdd(
                        "aerial",
                        r_webRoots::worldImagery() +
                            "arcgis/rest/services/World_Imagery/MapServer/tile/{Z}/{Y}/{X}.jpg",
                        19);
                if (world && projection && projection->LL()) {
                    world->Draw(view, *projection->LL());
                    notDrawn = world->notDrawn;
                }
            }
            break;
        case 31:
            if (!osm)
                osm = webTilesMan().FindOrAdd("osm", r_webRoots::openStreetMap(), ".png",
                                              r_tiles::kPng);
            if (osm && projection && projection->LL()) {
                osm->Draw(view, *projection->LL());
                notDrawn = osm->notDrawn;
            }
            break;
        case 32:
            if (!otm)
                otm = webTilesMan().FindOrAdd("OpenTopo", r_webRoots::openTopoMap(), ".png",
                                              r_tiles::kPng);
            if (otm && projection && projection->LL()) {
                otm->Draw(view, *projection->LL());
                notDrawn = otm->notDrawn;
            }
            break;
        default:
            break;
        }
        // This runs for every code, even one the switch does not know, but not after an exception,
        // which leaves the try block before reaching it.
        if (plat::gfx::Bitmap* bm = view.getbm())
            fadeAndGrey(*bm, view.box, po.intensity, po.grey);
    } catch (const std::exception& e) {
        // The exception stops here so that the device context below is restored after a failed
        // draw as well.
        log(std::string("basemap draw: ") + e.what());
    }
    if (dc) {
        dc->restoreDC(saved);
        view.canvas->refresh();
    }
}

} // namespace qv

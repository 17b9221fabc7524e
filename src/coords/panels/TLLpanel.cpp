/*
 * Runs a side menu for three jobs: drawing a world map in a chosen projection, changing the
 * projection of a file, and converting coordinates. doClick receives the choice and puts the
 * matching options into the pop-out; the map and file jobs also show vp in the preview. Redraw
 * fills g, sea and grid with projected shapes, openFile fills pg or bm, and doDraw chooses between
 * them by topId_. TLLoptions writes its switches back into the panel and repaints. The panel holds
 * plain pointers to these components, so notification must clear them when one goes.
 */
#include "coords/panels/TLLpanel.h"

#include "bitmap/TBitOps.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/r_edit.h"
#include "coords/TlatLong.h"
#include "coords/Tlunmere.h"
#include "coords/Tortho.h"
#include "coords/panels/TcoordPanel.h"
#include "coords/panels/TprojOptions.h"
#include "coords/panels/panels_p.h"
#include "formats/Tgpx.h"
#include "formats/Tkml.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pen.h"
#include "platform/sys/Folders.h"
#include "raster/r_BitBase.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace qv {

namespace {

using coordsPanels::gp;

// These codes also serve as submenu ids, so the id of a clicked item can be passed straight on to
// setcode and Redraw.
constexpr int32_t kLatLong = 100, kMercator = 64, kWebMercator = 69, kOrtho = 65;
constexpr int32_t kTimes = 3001, kGall = 3003, kLunmere = 3008;
constexpr int32_t kDrawing = 1, kBmp = 3, kTiff = 4, kJpeg = 5, kKml = 125, kGpx = 146;
constexpr TColor kLand = 14483455;
constexpr TColor kSea = 15386796;
constexpr TColor kGraticule = 8421504;
// Mercator has no poles: its map stops at this latitude.
constexpr double kMercatorLimit = 86;

std::string uword(const std::string& term) {
    return word("utility", term);
}

double readNumber(const std::string& text) {
    // `os` may be null; numbers are then read by the UK rule.
    return os ? os->StrToDouble(text) : Tos::StrToDoubleUK(text);
}

int32_t typeOf(const std::string& file) {
    return os ? os->getFileType(file) : 0;
}

bool isImage(int32_t type) {
    return type == kBmp || type == kTiff || type == kJpeg;
}

bool withinLatLong(double x1, double y1, double x2, double y2) {
    // Longitudes may run up to 5 degrees past the date line, so a box from -182 to 179 passes,
    // while latitudes must stay within 90. Written as positive tests, so a NaN fails.
    return x1 > -185 && y1 >= -90 && x2 < 185 && y2 <= 90;
}

struct TsubEntry {
    const char* caption;
    int32_t code;
    const char* hint;
};

constexpr TsubEntry kProjections[] = {
    {"unprojected lat/long", kLatLong, "utilities-latlong|latlong"},
    {"Mercator", kMercator, "utilities-latlong|mercator"},
    {"Times", kTimes, "utilities-latlong|times"},
    {"Orthographic", kOrtho, "utilities-latlong|ortho"},
    {"Gall equal area (aka Peters)", kGall, "utilities-latlong|gall"},
    {"Lunmere equal area", kLunmere, "utilities-latlong|lunmere"},
};

} // namespace

// ==== TLLpanel ====

TLLpanel::TLLpanel(plat::ui::TComponent* aowner)
    : Tsidemenu(aowner), ll(std::make_unique<TlatLong>()), g(std::make_unique<TgobArray>()),
      sea(std::make_unique<TgobArray>()), grid(std::make_unique<TgobArray>()) {
    Tsidemenuitem* e = add(uword("Generate world map"), cmdWorld);
    e->helpString = "utilities-latlong|world";
    for (const TsubEntry& s : kProjections)
        e->menu->add(s.caption, s.code)->hint = s.hint;
    add(uword("Change projection of file"), cmdChangeProjection)->helpString =
        "utilities-latlong|import";
    (void)add(uword("Convert coordinate"), cmdConvert);
    vp = new TviewPanel(this);
    // Asks to be told when vp is destroyed, so that notification can clear the pointer.
    vp->freeNotification(this);
    vp->setVisible(false);
    vp->onDraw = {this, &TLLpanel::doDraw};
    // Comes after the items are added, since the natural height depends on them.
    setHeight(naturalHeight());
    onClick = {this, &TLLpanel::doClick};
    onClose = {this, &TLLpanel::doClose};
}

TLLpanel::~TLLpanel() {
    markDestroying();
    // The handlers go first, so that nothing raised during the teardown calls back into a panel
    // that is half gone.
    onClick = {};
    onClose = {};
    if (popOut) {
        // The pop-out outlives this panel and may have been given another handler since, so only
        // our own is removed.
        if (popOut->onClose == plat::TNotifyEvent{this, &TLLpanel::doClick})
            popOut->onClose = {};
        popOut->setwin(nullptr);
    }
    // The preview must not go on showing vp, which this panel owns, but a view set by someone else
    // is left in place.
    if (preview && vp && preview->viewPanel() == vp)
        preview->setPP(nullptr);
}

void TLLpanel::setPreview(TviewScroll* area) {
    preview = area;
    if (area)
        area->freeNotification(this);
}

void TLLpanel::setPopOut(TsidePopOut* out) {
    popOut = out;
    if (out)
        out->freeNotification(this);
}

void TLLpanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    // The other methods test these pointers for null and nothing more, so one left set after its
    // component is gone would be used as if it were alive. A newly remembered component needs its
    // own line here and a freeNotification call where it is set.
    if (component == preview)
        preview = nullptr;
    if (component == popOut)
        popOut = nullptr;
    if (component == vp)
        vp = nullptr;
    if (component == options)
        options = nullptr;
    if (component == projOptions)
        projOptions = nullptr;
    if (component == coordOptions)
        coordOptions = nullptr;
}

std::string TLLpanel::pickFile(bool save, const TpickTypes& types, const std::string& group,
                               const plat::ui::TControl* near) {
    // A handler, when set, replaces the dialog altogether, and `near` is then not used.
    if (onPickFile)
        return onPickFile(save, types, group);
    Tpick picker;
    bool ok = false;
    if (near)
        ok = save ? picker.Save(near, group, types) : picker.Open(near, group, types);
    else
        ok = save ? picker.Save(fx, fy, types, group) : picker.Open(fx, fy, types, group);
    // An empty string stands for a cancelled dialog; the callers test for it.
    return ok ? picker.getFname() : std::string();
}

void TLLpanel::freeOptions() {
    // The pop-out has to let go of a panel before that panel is deleted. coordOptions is left
    // alone, so the converter keeps its state between uses.
    if (popOut && (popOut->fwin == options || popOut->fwin == projOptions))
        popOut->setwin(nullptr);
    delete options;
    options = nullptr;
    delete projOptions;
    projOptions = nullptr;
}

void TLLpanel::showPopOut(plat::ui::TControl* panel, const std::string& caption) {
    if (!popOut)
        return;
    popOut->caption = uword(caption);
    popOut->setwin(panel);
    // Closing the pop-out comes back to doClick, which recognises it by its sender. The destructor
    // compares against this same handler.
    popOut->onClose = {this, &TLLpanel::doClick};
    popOut->show(fx, fy);
    popOut->invalidate();
}

void TLLpanel::showPreview() {
    if (!preview || !vp)
        return;
    // Taken up again each time: the area takes the scale of the view's new extent so.
    preview->setPP(vp);
    preview->setVisible(true);
    preview->bringToFront();
    // The options stay above the map they change.
    if (popOut && popOut->visible())
        popOut->bringToFront();
    // The constructor creates vp hidden, so it has to be shown here.
    vp->setVisible(true);
    vp->redraw();
    vp->invalidate();
}

void TLLpanel::doClick(plat::TObject* sender) {
    // Exceptions stop here: they are logged and shown to the user instead of leaving the event
    // handler.
    try {
        if (popOut && sender == popOut) {
            // The pop-out closes: the options go with it, the converter stays.
            freeOptions();
            // freeOptions lets go only of the two panels it deletes, so the converter has to be
            // taken out of the pop-out here.
            popOut->setwin(nullptr);
            popOut->setVisible(false);
            if (preview)
                preview->setVisible(false);
            highlight(-1);
            return;
        }
        // Both ids are read before setsel(nullptr) clears the selection. `top` says which job was
        // chosen, `sub` which entry beneath it.
        const int32_t top = ftopid;
        const int32_t sub = fsel ? fsel->id : fid;
        setsel(nullptr);
        switch (top) {
        case cmdWorld: {
            // The file options give way to the map options. They leave the pop-out before being
            // deleted, so that it does not keep a dangling pointer.
            if (projOptions) {
                if (popOut && popOut->fwin == projOptions)
                    popOut->setwin(nullptr);
                delete projOptions;
                projOptions = nullptr;
            }
            topId_ = cmdWorld;
            // A click on the heading itself carries cmdWorld as its id and opens the unprojected
            // map.
            const int32_t code = sub == cmdWorld ? kLatLong : sub;
            if (!options) {
                options = new TLLoptions(this);
                options->freeNotification(this);
            }
            options->llPanel = this;
            options->vp = vp;
            options->setOption(code);
            showPopOut(options, "World map");
            highlight(cmdWorld);
            // setcode comes before ll->ortho is tested and given its centre, and the centre has to
            // be in place before Redraw, which projects the whole map with it.
            ll->setcode(code);
            if (code == kOrtho && ll->ortho) {
                // The orthographic map opens centred on the British Isles.
                ll->ortho->setreflong(-5);
                ll->ortho->setreflat(55);
            }
            Redraw(code);
            showPreview();
            break;
        }
        case cmdToProjection:
        case cmdToLatLong:
        case cmdChangeProjection: {
            TpickTypes types;
            for (const int32_t t : {kDrawing, kBmp, kTiff, kJpeg})
                types.set(static_cast<std::size_t>(t));
            // KML and GPX hold latitude and longitude by definition, so they are not offered where
            // the source has to be in a projection.
            if (top != cmdToLatLong) {
                types.set(kKml);
                types.set(kGpx);
            }
            const std::string file = pickFile(false, types, "dra");
            if (!file.empty())
                (void)openFile(top, file);
            break;
        }
        case cmdConvert:
            // Only the map and file options are deleted; the converter is made once and used
            // again.
            freeOptions();
            topId_ = cmdConvert;
            if (!coordOptions) {
                coordOptions = new TcoordPanel(this);
                coordOptions->freeNotification(this);
            }
            coordOptions->llPanel = this;
            showPopOut(coordOptions, "Convert coordinate");
            // Lets the pop-out follow when the converter changes its height.
            if (popOut)
                coordOptions->onChangeHeight = {popOut, &TsidePopOut::doRefreshSize};
            highlight(cmdConvert);
            if (preview)
                preview->setVisible(false);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        log(std::string("latitude and longitude utility failed: ") + e.what());
        r_base::yo(e.what());
    }
}

bool TLLpanel::openFile(int32_t id, const std::string& file) {
    // The work runs in a fixed order: check the file by its type, read it into local objects, and
    // only then replace what was loaded and show the options. Each failure before the replacement
    // returns false after a message.
    if (si)
        si->setStatus(file);
    const int32_t type = typeOf(file);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    if (type == kDrawing) {
        // Only a conversion from latitude and longitude needs its input in degrees, so the range
        // is tested for that job alone.
        if (id == cmdToProjection &&
            (!r_Dra::DraBounds(file, x1, y1, x2, y2) || !withinLatLong(x1, y1, x2, y2))) {
            r_base::yo(uword("The coordinates of this file exceed lat/long ranges"));
            return false;
        }
    } else if (isImage(type)) {
        // The calibration also supplies the position and scale with which the image is later
        // drawn, so an image without one cannot be used.
        if (!r_BitBase::getCalibration(file, x1, y1, x2, y2, mp)) {
            r_base::yo(uword("This file is not calibrated"));
            return false;
        }
        if (id == cmdToProjection && !withinLatLong(x1, y1, x2, y2)) {
            r_base::yo(uword("The coordinates of this file exceed lat/long ranges"));
            return false;
        }
    } else if (type != kKml && type != kGpx) {
        r_base::yo(uword("Files of this type cannot be opened here") + ": " + file);
        return false;
    }
    // Read into new objects first: a file that cannot be read leaves the previous one loaded.
    auto objects = std::make_unique<TgobArray>();
    std::unique_ptr<TcanvasBitmap> image;
    bool read = true;
    if (type == kDrawing) {
        read = r_Dra::ReadDra(*objects, file);
    } else if (isImage(type)) {
        image = std::make_unique<TcanvasBitmap>();
        // An image that loads with no width counts as a failure too.
        read = r_wic::BMload(image->bitmap(), file) && image->width() > 0;
    } else if (type == kKml) {
        Tkml kml;
        read = kml.doImport(*objects, file);
    } else {
        Tgpx gpx(false);
        read = gpx.create(*objects, file);
    }
    if (!read) {
        r_base::yo(uword("The file could not be read") + ": " + file);
        return false;
    }
    // The map options are deleted, whereas the converter below is only taken out of the pop-out.
    if (options) {
        if (popOut && popOut->fwin == options)
            popOut->setwin(nullptr);
        delete options;
        options = nullptr;
    }
    if (popOut && popOut->fwin == coordOptions)
        popOut->setwin(nullptr);
    // One of the two carries the content: for an image pg is an empty array, and for any other
    // type bm becomes null. doDraw therefore has to test bm first.
    pg = std::move(objects);
    bm = std::move(image);
    if (bm) {
        sx1 = x1;
        sy1 = y1;
        sx2 = x2;
        sy2 = y2;
        smp = mp;
    }
    // From here doDraw shows the file instead of the world map.
    topId_ = id;
    if (!projOptions) {
        projOptions = new TprojOptions2(this);
        projOptions->freeNotification(this);
    }
    projOptions->isLatLong = type == kKml || type == kGpx;
    projOptions->setOption(id);
    // These are plain pointers to objects this panel owns. They hold until the next openFile
    // replaces pg and bm, so they must be set again each time.
    projOptions->pg = pg.get();
    projOptions->bm = bm ? &bm->bitmap() : nullptr;
    projOptions->sx1 = sx1;
    projOptions->sy1 = sy1;
    projOptions->smp = smp;
    projOptions->onClose = {this, &TLLpanel::doClose};
    const char* caption = id == cmdToProjection ? "Convert to projection"
                          : id == cmdToLatLong  ? "Convert from projection to lat/long"
                                                : "Change projection";
    showPopOut(projOptions, caption);
    highlight(id);
    projOptions->reenter();
    // The view's extent is that of the content: the calibrated box for an image, and the bounds of
    // the objects otherwise, which have to be worked out first.
    if (vp) {
        if (bm) {
            (void)vp->initView(sx1, sy1, sx2, sy2);
        } else {
            pg->updateBounds();
            (void)vp->initView(pg->x1, pg->y1, pg->x2, pg->y2);
        }
    }
    showPreview();
    return true;
}

void TLLpanel::doClose(plat::TObject*) {
    highlight(-1);
    setsel(nullptr);
    if (si)
        si->setStatus("");
    // Only the map options are deleted. projOptions raises this same event through its onClose, so
    // it may be the sender and is merely hidden along with the pop-out.
    if (options) {
        if (popOut && popOut->fwin == options)
            popOut->setwin(nullptr);
        options->setVisible(false);
        delete options;
        options = nullptr;
        setHeight(naturalHeight());
        if (si)
            si->setHeight(naturalHeight() + si->capHt);
    }
    if (popOut)
        popOut->setVisible(false);
    if (preview) {
        if (vp && preview->viewPanel() == vp)
            preview->setPP(nullptr);
        preview->setVisible(false);
    }
}

void TLLpanel::addLine(const Txyvalues& line) {
    if (!line.empty())
        (void)grid->add(obLine, line);
}

void TLLpanel::buildGraticule(int32_t code) {
    // Adds a point only if it converts to finite numbers, so a line may come out shorter or empty;
    // addLine drops the empty ones.
    auto projected = [this](double lon, double lat, Txyvalues& out) {
        double x = 0, y = 0;
        if (ll->getXY(lon, lat, x, y) && std::isfinite(x) && std::isfinite(y))
            out.push_back({x, y});
    };
    // Parallels every 15 degrees from 75 S to 75 N; the poles, being points, get none.
    for (int32_t i = -5; i <= 5; ++i) {
        const double lat = 15.0 * i;
        Txyvalues line;
        switch (code) {
        case kLatLong:
            line = {{-180, lat}, {180, lat}};
            break;
        case kOrtho: {
            // One line per visible run: the line breaks where the globe hides it.
            const double from = ll->ortho ? ll->ortho->mapCentreLong : 0;
            // Goes once round the globe in steps of 2 degrees, starting at the centre of the map.
            // A parallel that passes behind the globe thus comes out as two runs, one ending and
            // one starting at the limb, which meet on the central meridian.
            for (int32_t k = 0; k <= 180; ++k) {
                double x = 0, y = 0;
                // `hidden` belongs to the latest getXY call, so it must be read before the next
                // conversion.
                if (!ll->getXY(from + 2.0 * k, lat, x, y) || ll->ortho->hidden) {
                    addLine(line);
                    line.clear();
                    continue;
                }
                line.push_back({x, y});
            }
            break;
        }
        case kLunmere: {
            Txyvalues ring;
            for (int32_t k = -180; k <= 180; ++k)
                ring.push_back({static_cast<double>(k), lat});
            // processLine cuts the line where the map is interrupted and leaves the pieces in
            // `results`. They are added here, so `continue` skips the shared addLine below.
            ll->lunmere->processLine(ring);
            for (const Txyvalues& piece : ll->lunmere->results)
                addLine(piece);
            continue;
        }
        default:
            // Two end points are enough where a parallel is drawn as a straight line.
            projected(-180, lat, line);
            projected(180, lat, line);
            break;
        }
        addLine(line);
    }
    // Meridians every 15 degrees from 180 W to 180 E; both edges of the map are drawn, hence 25 of
    // them.
    for (int32_t i = -12; i <= 12; ++i) {
        const double lon = 15.0 * i;
        Txyvalues line;
        switch (code) {
        case kLatLong:
            line = {{lon, -90}, {lon, 90}};
            break;
        case kMercator:
        case kWebMercator:
            projected(lon, -kMercatorLimit, line);
            projected(lon, kMercatorLimit, line);
            break;
        case kTimes:
            // These meridians curve, so each takes 91 points, 2 degrees apart from pole to pole.
            for (int32_t k = -45; k <= 45; ++k)
                projected(lon, 2.0 * k, line);
            break;
        case kOrtho:
            for (int32_t k = 0; k < 89; ++k)
                projected(lon, -89.0 + 2.0 * k, line);
            break;
        case kLunmere: {
            Txyvalues meridian;
            // Half-degree steps from pole to pole, 361 points, give processLine a finely divided
            // line to cut.
            for (int32_t k = 0; k <= 360; ++k)
                meridian.push_back({lon, -90.0 + 0.5 * k});
            ll->lunmere->processLine(meridian);
            for (const Txyvalues& piece : ll->lunmere->results)
                addLine(piece);
            continue;
        }
        default:
            projected(lon, -90, line);
            projected(lon, 90, line);
            break;
        }
        addLine(line);
    }
}

void TLLpanel::buildSea(int32_t code) {
    // Converts corner by corner, so only edges that stay straight in the projection may be given
    // as two points.
    auto projected = [this](const Txyvalues& degrees) {
        Txyvalues out;
        for (const xyrec& p : degrees) {
            double x = 0, y = 0;
            if (ll->getXY(p.x, p.y, x, y) && std::isfinite(x) && std::isfinite(y))
                out.push_back({x, y});
        }
        return out;
    };
    auto rectangle = [](double lat) {
        // The first corner is repeated at the end to close the ring.
        return Txyvalues{{-180, lat}, {180, lat}, {180, -lat}, {-180, -lat}, {-180, lat}};
    };
    Txyvalues outline;
    switch (code) {
    case kLatLong:
        outline = rectangle(90);
        break;
    case kMercator:
    case kWebMercator:
        outline = projected(rectangle(kMercatorLimit));
        break;
    case kOrtho: {
        const double r = Tortho::earthRadius;
        for (int32_t k = 0; k <= 180; ++k) {
            // The edge of the globe, drawn as a circle about the origin. It starts at the top and
            // runs clockwise: k = 45 is 90 degrees and gives (r, 0).
            const double angle = 2.0 * k * std::numbers::pi / 180;
            outline.push_back({r * std::sin(angle), r * std::cos(angle)});
        }
        break;
    }
    case kTimes: {
        Txyvalues degrees;
        // Up the western edge and down the eastern one in steps of 2 degrees, because both edges
        // curve; the last point closes the ring.
        for (int32_t k = -45; k <= 45; ++k)
            degrees.push_back({-180, 2.0 * k});
        for (int32_t k = 45; k >= -45; --k)
            degrees.push_back({180, 2.0 * k});
        degrees.push_back({-180, -90});
        outline = projected(degrees);
        break;
    }
    case kLunmere:
        // This map consists of several separate pieces, each its own polygon, so the case returns
        // without reaching the single outline below.
        ll->lunmere->LunmereSea();
        for (const Txyvalues& piece : ll->lunmere->results)
            if (!piece.empty())
                (void)sea->add(obPolygon, piece);
        return;
    default:
        outline = projected(rectangle(90));
        break;
    }
    if (!outline.empty())
        (void)sea->add(obPolygon, outline);
}

// The interrupted projection draws each country in one piece: a country whose representative
// point falls off the map is moved a turn round the globe, and Antarctica is cut open along
// 20 degrees E down to -89, where its polar piece is split.
void TLLpanel::prepareLunmere() {
    // `sea` must already be built in map units, as the test below looks for points inside it,
    // while g must still be in degrees.
    sea->updateBounds();
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* gob = g->getItem(i);
        if (!gob)
            continue;
        g->getseed(*gob);
        double x = 0, y = 0;
        if (ll->getXY(gob->seedx, gob->seedy, x, y) && sea->hitPoly(x, y) < 0) {
            // The side of the map decides the direction: a point with x of 0 or more goes west, so
            // a country at 170 E is moved to -190.
            const double turn = x >= 0 ? -360 : 360;
            for (Txyvalues& part : gob->xy)
                for (xyrec& p : part)
                    p.x += turn;
        }
        if (gob->fcaption != "Antarctica" || gob->xy.empty())
            continue;
        Txyvalues& v = gob->xy.front();
        // Runs from the end, so that erasing or inserting at k does not shift the points still to
        // be visited, and v[k + 1] is a neighbour already dealt with.
        for (std::size_t k = v.size(); k-- > 0;) {
            // A copy, because erasing or inserting would invalidate a reference.
            const xyrec p = v[k];
            // Drops the points near the pole and along the date line, which only close the outline
            // on a flat map.
            if (p.y < -89 || p.x < -179.5 || p.x > 179.5) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
                continue;
            }
            if (k + 1 < v.size() && p.x <= 19.99 && v[k + 1].x > 19.99) {
                Txyvalues slit{{19.99, p.y}};
                // The slit runs down in whole degrees. From p.y = -69.5 the first value is -69 - 1
                // = -70 and the last -89, 20 points in all; then one point at 20 E leads back up
                // to the coast.
                for (double lat = std::ceil(p.y) - 1; lat >= -89; --lat)
                    slit.push_back({19.99, lat});
                slit.push_back({20, p.y});
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(k) + 1, slit.begin(), slit.end());
            }
        }
    }
}

void TLLpanel::projectLand(int32_t code) {
    // Counts down because Delete(i) moves the later objects forward.
    for (int32_t i = g->count() - 1; i >= 0; --i) {
        Tgob* gob = g->getItem(i);
        if (!gob)
            continue;
        bool anyVisible = false;
        for (Txyvalues& part : gob->xy) {
            Txyvalues out;
            out.reserve(part.size());
            for (const xyrec& p : part) {
                // The southern end is held at the map's limit: a point at 90 S is converted as if
                // it lay at 86 S.
                const double lat = code == kMercator ? std::max(p.y, -kMercatorLimit) : p.y;
                double x = 0, y = 0;
                // A vertex that does not convert is left out rather than kept in degrees.
                if (!ll->getXY(p.x, lat, x, y) || !std::isfinite(x) || !std::isfinite(y))
                    continue;
                // One visible vertex is enough to keep the whole object. Hidden vertices that
                // convert stay in the outline too; only an object without a visible one is
                // removed.
                if (code != kOrtho || !ll->ortho->hidden)
                    anyVisible = true;
                out.push_back({x, y});
            }
            part = std::move(out);
        }
        if (!anyVisible) {
            (void)g->Delete(i);
            continue;
        }
        // The vertices are now in map units, so bounds worked out in degrees no longer hold.
        gob->updateBounds();
    }
    g->updateBounds();
}

void TLLpanel::Redraw() {
    Redraw(fsel ? fsel->id : fid);
}

void TLLpanel::Redraw(int32_t code) {
    code_ = code;
    // The land is read from the file each time, because projectLand overwrites the degrees in g
    // with map units and a second projection needs the degrees again.
    g->clear();
    sea->clear();
    grid->clear();
    const std::string file = !landFile.empty() ? landFile
                                               : (os ? os->fbasedir : plat::folders().programDir) +
                                                     "llworld_iso3166.dra";
    // A missing land file is logged and not fatal: the sea and the grid are still built.
    if (!r_Dra::ReadDra(*g, file))
        log("the land file could not be read: " + file);
    // The projection has to be chosen and set up before anything is built, since the graticule,
    // the sea and the land all convert through ll.
    ll->setcode(code);
    if (code == kOrtho && ll->ortho)
        ll->ortho->orthoInit();
    buildGraticule(code);
    buildSea(code);
    if (code == kLunmere)
        prepareLunmere();
    // The unprojected map is not in this list, as its land stays in degrees.
    if (code == kMercator || code == kOrtho || code == kTimes || code == kGall || code == kLunmere)
        projectLand(code);
    grid->updateBounds();
    sea->updateBounds();
    // The sea outline covers the whole map, so it sets the extent of the view whether or not it is
    // drawn.
    if (vp)
        (void)vp->initView(sea->x1, sea->y1, sea->x2, sea->y2);
}

void TLLpanel::drawCollection(TgobArray& collection) {
    // vp, its view and the canvas must exist; doDraw checks them before calling.
    Tview& view = *vp->view;
    plat::gfx::Canvas& c = *view.canvas;
    for (int32_t i = 0; i < collection.count(); ++i) {
        Tgob* gob = collection.getItem(i);
        if (!gob || (gob->fobtype != obLine && gob->fobtype != obPolygon))
            continue;
        Tpoints points;
        if (gob->fobtype == obPolygon) {
            TiList rings;
            // All parts of a polygon go into one call together with `rings`, unlike lines, whose
            // points are joined below.
            if (view.screenXY(gob->xy, points, rings))
                TosDraw::polygon(c, points, rings);
            continue;
        }
        // A line is one polyline through the points of all its parts.
        for (const Txyvalues& part : gob->xy) {
            Tpoints p;
            if (view.screenXY(part, p))
                points.insert(points.end(), p.begin(), p.end());
        }
        // A single point makes no line.
        if (points.size() >= 2)
            c.polyline(points);
    }
}

void TLLpanel::doDraw(plat::TObject*) {
    // Without a view or a canvas there is nothing to draw on, and drawCollection relies on this
    // check.
    if (!vp || !vp->view || !vp->view->canvas)
        return;
    plat::gfx::Canvas& c = *vp->view->canvas;
    c.pen().setColor(0);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    if (topId_ == cmdWorld) {
        // Sea, then land, then grid: each is painted over the one before, so another order would
        // bury the land or the graticule.
        if (withSea) {
            c.brush().setColor(r_colour::FadeColour(kSea, 0xFFFFFF, 60));
            drawCollection(*sea);
        }
        if (withLand) {
            c.brush().setColor(kLand);
            drawCollection(*g);
        }
        if (withGrid) {
            c.pen().setColor(kGraticule);
            c.pen().setStyle(plat::gfx::TPenStyle::psDot);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            drawCollection(*grid);
            // The solid pen and brush are put back so that later drawing on this canvas does not
            // inherit dots and a clear fill.
            c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        }
        return;
    }
    c.brush().setColor(kLand);
    // The image is tested first because pg is also set, though empty, when an image is loaded.
    if (bm) {
        TosDraw::NullFill(c, vp->view->box);
        TRect drawn;
        TBitOps::RenderBitmap(*vp->view, *bm, sx1, sy1, smp, 100, drawn);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } else if (pg) {
        drawCollection(*pg);
    }
}

// ==== TLLoptions ====

TLLoptions::TLLoptions(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    auto box = [this](const char* caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(uword(caption));
        // The box is ticked before its handler is attached, so this cannot trigger a refresh while
        // the panel is still being built.
        b->setchecked(true);
        b->onClick = {this, &TLLoptions::doClick};
        return b;
    };
    landBox = box("Include land");
    seabox = box("Include sea");
    gridBox = box("Include grid");
    // The edit fields get no handler: a typed centre takes effect at the next refresh, by the
    // button or by one of the boxes.
    auto edit = [this](const char* text) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->settext(text);
        return e;
    };
    // These texts match the centre that TLLpanel::doClick sets when it opens the orthographic map;
    // change the two together.
    longEdit = edit("-5");
    latEdit = edit("55");
    auto button = [this](const char* caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("general", caption));
        b->onClick = {this, &TLLoptions::doClick};
        return b;
    };
    saveBut = button("Save as");
    refreshBut = button("Refresh");
    setBounds(left(), top(), gp(240), gp(200));
    doResize();
}

TLLoptions::~TLLoptions() {
    markDestroying();
}

void TLLoptions::setOption(int32_t code) {
    foption = code;
    // The centre fields and the refresh button matter to the orthographic map alone, so the panel
    // is lower for the others.
    const bool ortho = code == kOrtho;
    latEdit->setVisible(ortho);
    longEdit->setVisible(ortho);
    refreshBut->setVisible(ortho);
    setHeight(gp(ortho ? 150 : 100));
    doResize();
    invalidate();
}

void TLLoptions::resize() {
    TQVcontrol::resize();
    doResize();
}

void TLLoptions::doResize() {
    // A resize may arrive while the constructor is still creating controls. refreshBut is made
    // last, so once it exists all the others do too.
    if (!refreshBut)
        return;
    landBox->setBounds(gp(4), gp(4), landBox->width(), gp(16));
    seabox->setBounds(gp(4), gp(4 + 18), seabox->width(), gp(16));
    gridBox->setBounds(gp(4), gp(4 + 36), gridBox->width(), gp(16));
    // Placed before latEdit, which takes its top from this one, just as refreshBut below is placed
    // from saveBut.
    longEdit->setBounds(gp(100), gp(4 + 54 + 4), gp(60), gp(20));
    latEdit->setBounds(gp(100), longEdit->top() + gp(24), gp(60), gp(20));
    saveBut->setBoundsR(width() - gp(4), height() - gp(24));
    refreshBut->setBoundsR(saveBut->left() - gp(4), height() - gp(24));
}

void TLLoptions::copyBoxes() {
    if (!llPanel)
        return;
    llPanel->withLand = landBox->checked();
    llPanel->withSea = seabox->checked();
    llPanel->withGrid = gridBox->checked();
}

void TLLoptions::refresh() {
    // The switches are copied before anything is repainted, as doDraw reads them from the panel.
    copyBoxes();
    // Only a new centre calls for new shapes. For the other projections the boxes merely decide
    // which of the existing collections are drawn, so a repaint is enough.
    if (llPanel && foption == kOrtho) {
        llPanel->ll->setcode(kOrtho);
        if (llPanel->ll->ortho) {
            llPanel->ll->ortho->setreflong(readNumber(longEdit->gettext()));
            llPanel->ll->ortho->setreflat(readNumber(latEdit->gettext()));
        }
        // Comes after both centre values are set, since it rebuilds land, sea and grid from them.
        llPanel->Redraw(kOrtho);
    }
    if (vp) {
        vp->redraw();
        vp->invalidate();
    }
}

void TLLoptions::doClick(plat::TObject* sender) {
    try {
        if (sender == saveBut) {
            if (!llPanel)
                return;
            TpickTypes types;
            types.set(kDrawing);
            const std::string file = llPanel->pickFile(true, types, "dra", saveBut);
            // The confirmation appears only when the file was written; save reports its own
            // failure.
            if (!file.empty() && save(file))
                r_edit::done();
            return;
        }
        if (sender == refreshBut || sender == landBox || sender == seabox || sender == gridBox)
            refresh();
    } catch (const std::exception& e) {
        log(std::string("world map failed: ") + e.what());
        r_base::yo(e.what());
    }
}

bool TLLoptions::save(const std::string& fileName) {
    if (!llPanel)
        return false;
    // Takes the boxes as they stand now, so the file holds what is ticked.
    copyBoxes();
    TgobArray out;
    out.addColumn("ISO3166", "", 1);
    // Added in the order in which doDraw paints them, so the land lies over the sea in the file as
    // well.
    if (llPanel->withSea)
        out.append(*llPanel->sea, false, false);
    if (llPanel->withLand)
        out.append(*llPanel->g, true, false);
    if (llPanel->withGrid)
        out.append(*llPanel->grid, false, false);
    out.updateBounds();
    if (!r_Dra::SaveDraFile(out, fileName)) {
        r_base::yo(word("general", "The file could not be written") + ": " + fileName);
        return false;
    }
    return true;
}

void TLLoptions::paint() {
    TQVcontrol::paint();
    // The labels belong to the centre fields, which are shown for the orthographic map only.
    if (foption != kOrtho)
        return;
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string deg = uword("degrees");
    for (const Tedit* e : {longEdit, latEdit}) {
        const std::string label = uword(e == longEdit ? "centre longitude" : "centre latitude");
        // Centres the text on its field: a field 20 high with text 14 high starts the label 3
        // below the field's top.
        const int32_t y = e->top() + (e->height() - c.textHeight("Xg")) / 2;
        c.textOut(e->left() - gp(4) - c.textWidth(label), y, label);
        c.textOut(e->left() + e->width() + gp(4), y, deg);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

/*
 * Reads map layers from a GeoPackage file into object collections and paints them, or copies them
 * for an area into a caller's collection. doLayer does the loading for both uses: it finds a
 * table's geometry type and extent, steps the spatial index on one connection, and has getOb fetch
 * and decode each row on the other. Draw calls loadView when the view's box differs from the last
 * one loaded, then paints the three collections in order, so the order of loading is also the
 * order of painting. The blob buffer, the screen points and the ring list are members reused from
 * object to object, so one instance handles one load or draw at a time.
 */
#include "ukdata/TzoomStack.h"

#include "bitmap/TosDraw.h"
#include "formats/r_gpkg.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "ukdata/r_osDraw.h"

#include <algorithm>
#include <span>

namespace qv::r_osDraw {

namespace {

using plat::gfx::Canvas;
using plat::gfx::TBrushStyle;
using plat::gfx::TPenStyle;

// Red goes into the lowest byte and blue into the third: rgb(180, 140, 40) gives 0x288CB4.
constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

bool startsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

// Ground metres to pixels, at least one.
int32_t groundAtLeastOne(const Tview& view, double metres) {
    return std::max(1, TosDraw::groundPixels(view, metres));
}

// The lower bound keeps thin lines visible when a fraction of a millimetre comes to no pixels at
// all: with 0 pixels and least 2 the result is 2.
int32_t mmAtLeast(const Tview& view, double mm, int32_t least) {
    return std::max(least, TosDraw::mmPixels(view, mm));
}

void partsBox(Tgob& gob) {
    // The first point sets all four bounds; starting from the zeros instead would stretch every
    // box to the origin. The points (5, 9) and (3, 12) give x 3 to 5 and y 9 to 12. Without points
    // the box is all zeros.
    bool first = true;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    for (const Txyvalues& part : gob.xy)
        for (const xyrec& p : part) {
            x1 = first ? p.x : std::min(x1, p.x);
            y1 = first ? p.y : std::min(y1, p.y);
            x2 = first ? p.x : std::max(x2, p.x);
            y2 = first ? p.y : std::max(y2, p.y);
            first = false;
        }
    gob.x1 = x1;
    gob.y1 = y1;
    gob.x2 = x2;
    gob.y2 = y2;
}

} // namespace

// The layer being loaded: its geometry code, object type and the prepared row query.
struct TzoomStack::Tlayer {
    std::string table;
    std::string feature;
    std::string prefix;
    std::string label;
    // Taken from the geometry type name of the table; stays 0 when the file lists no geometry
    // column for it.
    int32_t code = 0;
    int32_t obType = 0;
    // Stays -1 when the table has no "type" column, and getOb then uses the label as the feature.
    int32_t typeColumn = -1;
    bool roads = false;
    bool forDraw = true;
    // Used only to filter roads that are loaded for drawing.
    double scale = 0;
    // Started and finished by doLayer; the struct does not release it.
    sqlite3_stmt* row = nullptr;
};

TzoomStack::TzoomStack(const std::string& fileName)
    : db(std::make_unique<TliteDB>()), db1(std::make_unique<TliteDB>()),
      g1(std::make_unique<TgobArray>()), g2(std::make_unique<TgobArray>()),
      g3(std::make_unique<TgobArray>()), landcolour(rgb(230, 255, 230)),
      waterColour(rgb(220, 230, 255)), foreshoreColour(rgb(250, 255, 190)),
      blender_(std::make_unique<::qv::TosDraw>()) {
    for (TliteDB* d : {db.get(), db1.get()}) {
        // The file is read, never written; failures are logged here, nothing is shown.
        d->openReadOnly = true;
        // The flags are set before setfile, so they already hold when the file is opened.
        d->foreign = true;
        d->suppressErrorMessages = true;
        d->setfile(fileName);
        // A view reads several megabytes of index and row pages, and the next view mostly the
        // same ones: a page cache of 64 MB per connection instead of the library's 2 MB.
        if (d->valid())
            d->RawExecSQL("PRAGMA cache_size = -65536");
    }
    if (!db->valid() || !db1->valid())
        r_base::log("Zoomstack " + fileName + ": not a database that can be read");
    // The order of the columns matters: getOb writes the feature to column 0 and, for roads loaded
    // for drawing, the name to column 1, which is why g2 alone has a second one.
    g1->addColumn("feature", "", 1);
    g2->addColumn("feature", "", 1);
    g2->addColumn("name", "", 1);
    g3->addColumn("feature", "", 1);
}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// forward-declares them.
TzoomStack::~TzoomStack() = default;

void TzoomStack::failed(const std::string& what) {
    // Only the first failure of an instance is logged, since the same statement would fail again
    // on each redraw and fill the log.
    if (errorLogged_)
        return;
    errorLogged_ = true;
    r_base::log("Zoomstack " + db->database() + ": " + what + " could not be read; skipped");
}

bool TzoomStack::doWantRoad(const std::string& feature, double scale) {
    // At 1:40000 a "Minor" road is kept and a "Restricted" one dropped; at 1:25000 both are kept.
    // Types not named here pass at any scale.
    if (feature == "Restricted")
        return scale <= 25000;
    if (feature == "Minor" || feature == "Local")
        return scale <= 50000;
    return true;
}

bool TzoomStack::doWantText(const std::string& feature, double scale) const {
    if (!wantText)
        return false;
    // The limits differ at their edges: at exactly 1:25000 a "Town" is still drawn, while a type
    // not listed here needs a scale below 25000. "Woodland" has to wait for 1:10000.
    if (feature == "Country" || feature == "Capital" || feature == "City")
        return true;
    if (feature == "Town")
        return scale <= 25000;
    if (feature == "Landform" || feature == "Woodland" || feature == "Water")
        return scale <= 10000;
    return scale < 25000;
}

void TzoomStack::doLayer(const std::string& table, const std::string& label,
                         const std::string& prefix, TgobArray& target, double x1, double y1,
                         double x2, double y2, double scale, bool forDraw) {
    if (!db->valid() || !db1->valid())
        return;
    Tlayer layer;
    layer.table = table;
    layer.label = label;
    layer.prefix = prefix;
    layer.roads = startsWith(table, "roads");
    layer.forDraw = forDraw;
    layer.scale = scale;
    // This name is used for the index when the file has no row for the table in
    // gpkg_geometry_columns.
    std::string geomColumn = "geom";
    if (db->tableExists("gpkg_geometry_columns")) {
        sqlite3_stmt* s = db->start("SELECT geometry_type_name, column_name FROM "
                                    "gpkg_geometry_columns WHERE table_name = ?",
                                    {table});
        if (!s) {
            failed("gpkg_geometry_columns");
            return;
        }
        if (db->getnext(s)) {
            layer.code = r_gpkg::geomType(db->getstr(s, 0));
            geomColumn = db->getstr(s, 1);
        }
        db->finish(s);
    }
    // The multi-part codes 10, 11 and 12 map to the single object types 1, 2 and 6, because getOb
    // splits such geometries into one object per part. Other codes serve as the object type
    // unchanged.
    switch (layer.code) {
    case 10:
        layer.obType = 1;
        break;
    case 11:
        layer.obType = 2;
        break;
    case 12:
        layer.obType = 6;
        break;
    default:
        layer.obType = layer.code;
        break;
    }
    // Points of "names" become text objects, which is the type that getOb captions and Draw writes
    // out.
    if (layer.code == 1 && table == "names")
        layer.obType = 20;
    // A table without a row in gpkg_contents keeps this zero box, so it is loaded only for an area
    // that reaches the origin.
    double bx1 = 0;
    double by1 = 0;
    double bx2 = 0;
    double by2 = 0;
    if (db->tableExists("gpkg_contents")) {
        sqlite3_stmt* s = db->start(
            "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE table_name = ?", {table});
        if (!s) {
            failed("gpkg_contents");
            return;
        }
        if (db->getnext(s)) {
            bx1 = db->getdouble(s, 0);
            by1 = db->getdouble(s, 1);
            bx2 = db->getdouble(s, 2);
            by2 = db->getdouble(s, 3);
        }
        db->finish(s);
    }
    // Touching edges count here; the index query below is strict.
    if (bx1 > x2 || bx2 < x1 || by1 > y2 || by2 < y1)
        return;
    // A table the file does not have is passed over without a log entry, unlike a statement that
    // fails to start.
    if (!db->tableExists(table))
        return;
    const plat::TStringList& columns = db->columnNames(table);
    for (int32_t i = 0; i < columns.count(); ++i)
        if (columns[i] == "type")
            layer.typeColumn = i;
    // Two boxes overlap when each one begins before the other ends, on both axes. The area's upper
    // edges are therefore bound to the minimum columns and its lower edges to the maximum columns,
    // in the order x2, y2, x1, y1.
    sqlite3_stmt* index =
        db->start("SELECT * FROM " + TsqlBase::quoteName("rtree_" + table + "_" + geomColumn) +
                      " WHERE minx < ? AND miny < ? AND maxx > ? AND maxy > ?",
                  {x2, y2, x1, y1});
    if (!index) {
        failed("the spatial index of " + table);
        return;
    }
    // Prepared once for the layer; getOb restarts it with the id of each index hit, so the 0 bound
    // here is not the id of a row to be read.
    layer.row =
        db1->start("SELECT * FROM " + TsqlBase::quoteName(table) + " WHERE id = ?", {int64_t{0}});
    if (!layer.row) {
        // The index query is already open at this point and has to be finished before leaving.
        db->finish(index);
        failed("the table " + table);
        return;
    }
    // One read transaction for all the rows of the layer: without it every fetch takes and
    // drops the file's lock and checks the file again.
    const bool reading = db1->beginUpdate();
    while (db->getnext(index)) {
        // The id and four bounds are read below, so a result with fewer columns ends the loop.
        if (db->ColumnCount(index) < 5)
            break;
        Tgob* gob = target.add();
        gob->setType(layer.obType);
        // An rtree stores its bounds as pairs, minimum then maximum for each axis, hence x1, x2,
        // y1, y2 and not the corner order used elsewhere.
        gob->x1 = db->getdouble(index, 1);
        gob->x2 = db->getdouble(index, 2);
        gob->y1 = db->getdouble(index, 3);
        gob->y2 = db->getdouble(index, 4);
        // The object is added before its row is read. getOb takes it out again if the row is
        // missing, filtered or cannot be decoded, so the target keeps only usable objects.
        getOb(layer, target, target.getcount() - 1, db->getint64(index, 0));
    }
    db->finish(index);
    db1->finish(layer.row);
    if (reading)
        db1->endUpdate();
}

bool TzoomStack::getOb(Tlayer& layer, TgobArray& target, int32_t i, int64_t rowId) {
    // Index i must be the last object of the target. A rejected object is deleted before any
    // further parts are added, so the deletion moves no other object.
    Tgob* gob = target.getItem(i);
    bool keep = false;
    if (gob && db1->restart(layer.row, {rowId}) && db1->getnext(layer.row)) {
        gob->fid = layer.table;
        db1->getBlob(layer.row, 1, mem);
        std::string feature = layer.label;
        // The row's own type takes the place of the label, and the prefix goes in front of either:
        // a "Local" row of a water table becomes "wLocal", which Draw can tell from a green space
        // "Local".
        if (layer.typeColumn >= 0)
            feature = db1->getstr(layer.row, layer.typeColumn);
        feature = layer.prefix + feature;
        gob->setRawValue(0, feature);
        const int32_t columns = db1->ColumnCount(layer.row);
        if (layer.obType == 20 && columns > 3)
            gob->fcaption = db1->getstr(layer.row, 3);
        keep = !mem.empty();
        if (layer.roads && layer.forDraw) {
            // The caption comes from column 3, or from column 4 when that is empty. The column
            // counts are checked because a table may have fewer.
            if (columns > 3)
                gob->fcaption = db1->getstr(layer.row, 3);
            if (gob->fcaption.empty() && columns > 4)
                gob->fcaption = db1->getstr(layer.row, 4);
            gob->setRawValue(1, gob->fcaption);
            keep = keep && doWantRoad(feature, layer.scale);
        }
    }
    if (keep) {
        // The span points into mem, which the next row overwrites, so decoding has to finish
        // within this call.
        const std::span<const uint8_t> blob(mem.data(), mem.size());
        if (layer.code >= 10 && layer.code <= 12) {
            TpolyPolyXYvalues parts;
            keep = r_gpkg::decodeMultiGeom(layer.code, parts, blob);
            // A multi-geometry may hold parts (or rings) with no points: nothing to draw.
            for (TpolyXyValues& part : parts)
                erase_if(part, [](const Txyvalues& ring) { return ring.empty(); });
            std::erase_if(parts, [](const TpolyXyValues& part) { return part.empty(); });
            keep = keep && !parts.empty();
            if (keep) {
                // The first part goes into the object that doLayer added, which keeps the index
                // box of the whole feature. The other parts get new objects with boxes worked out
                // from their own points.
                gob->xy = std::move(parts[0]);
                for (std::size_t p = 1; p < parts.size(); ++p) {
                    Tgob* more = target.add();
                    // Fetched again after each add, so that the code does not rely on the earlier
                    // pointer surviving growth of the collection.
                    gob = target.getItem(i);
                    more->setType(layer.obType);
                    more->fid = gob->fid;
                    more->fcaption = gob->fcaption;
                    more->setRawValue(0, gob->rawValue(0));
                    // Only a collection with a second column has a road name to copy.
                    if (gob->getDataList().count() > 1)
                        more->setRawValue(1, gob->rawValue(1));
                    more->xy = std::move(parts[p]);
                    partsBox(*more);
                }
            }
        } else {
            keep = r_gpkg::decodeGeom(layer.obType, gob->xy, blob);
        }
    }
    if (!keep) {
        target.Delete(i);
        return false;
    }
    return true;
}

void TzoomStack::loadView(Tview& view) {
    g1->clearObjects();
    g2->clearObjects();
    g3->clearObjects();
    const double x1 = view.leftx();
    const double y1 = view.bottomy();
    const double x2 = view.rightx();
    const double y2 = view.topy();
    const double scale = view.fscale;
    // Later layers are painted over earlier ones, so land comes first and water after woodland and
    // green space. Roads follow the same rule, with national roads last and thus on top.
    doLayer("land", "", "", *g1, x1, y1, x2, y2, scale, true);
    doLayer("foreshore", "sand", "", *g1, x1, y1, x2, y2, scale, true);
    doLayer("woodland", "wood", "", *g1, x1, y1, x2, y2, scale, true);
    doLayer("greenspace", "", "", *g1, x1, y1, x2, y2, scale, true);
    doLayer("surfacewater", "", "w", *g1, x1, y1, x2, y2, scale, true);
    doLayer("waterlines", "", "w", *g1, x1, y1, x2, y2, scale, true);
    doLayer("roads_local", "", "", *g2, x1, y1, x2, y2, scale, true);
    doLayer("roads_regional", "", "", *g2, x1, y1, x2, y2, scale, true);
    doLayer("roads_national", "", "", *g2, x1, y1, x2, y2, scale, true);
    // One building layer is chosen by scale: 1:50000 takes local_buildings, 1:100000 and 1:250000
    // take district_buildings, and anything smaller in scale takes urban_areas.
    const char* buildings = scale > 250000   ? "urban_areas"
                            : scale <= 50000 ? "local_buildings"
                                             : "district_buildings";
    doLayer(buildings, "", "", *g3, x1, y1, x2, y2, scale, true);
    // Names share g3 with the buildings but are loaded after them, so the text lies on top.
    doLayer("names", "", "", *g3, x1, y1, x2, y2, scale, true);
    lastx1 = x1;
    lasty1 = y1;
    lastx2 = x2;
    lasty2 = y2;
    loaded_ = true;
}

void TzoomStack::doRoad(Tview& view, Tgob& gob, bool casing) {
    const std::string feature = gob.rawValue(0);
    double metres = 10;
    TColor edge = rgb(0, 0, 0);
    TColor fill = rgb(180, 140, 40);
    if (feature == "Restricted") {
        metres = 5;
        edge = rgb(128, 128, 128);
        fill = rgb(220, 220, 220);
    } else if (feature == "Local" || feature == "Minor") {
        metres = 7;
        fill = rgb(255, 255, 255);
    }
    int32_t width = groundAtLeastOne(view, metres);
    // The casing is at least 3 pixels wider than the fill, so an edge shows on both sides. If 0.1
    // mm comes to 0 pixels, a 1 pixel road gets a casing of 1 + 2 + 1 = 4 pixels.
    if (casing)
        width += mmAtLeast(view, 0.1, 2) + mmAtLeast(view, 0.1, 1);
    Canvas& canvas = *view.canvas;
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setColor(casing ? edge : fill);
    canvas.pen().setWidth(width);
    TosDraw::polylines(view, gob.xy, points_, rings_);
}

void TzoomStack::Draw(Tview& view) {
    if (!view.canvas)
        return;
    // The edges are compared exactly, so the slightest pan loads everything again, while a plain
    // repaint reuses the collections.
    if (!loaded_ || view.leftx() != lastx1 || view.bottomy() != lasty1 || view.rightx() != lastx2 ||
        view.topy() != lasty2)
        loadView(view);
    Canvas& canvas = *view.canvas;
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    // This background stays visible wherever no land or other polygon covers it.
    canvas.brush().setColor(rgb(210, 240, 255));
    canvas.fillRect(view.box);
    plat::gfx::DC* dc = canvas.handle();
    const int saved = dc ? dc->saveDC() : 0;
    if (dc)
        dc->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);

    for (int32_t i = 0; i < g1->getcount(); ++i) {
        Tgob& gob = *g1->getItem(i);
        const std::string feature = gob.rawValue(0);
        // Among the lines of g1 only those with the water prefix are drawn; the type test below
        // skips the rest.
        if (gob.fobtype == 2 && startsWith(feature, "w")) {
            canvas.pen().setStyle(TPenStyle::psSolid);
            canvas.pen().setColor(rgb(100, 100, 255));
            canvas.pen().setWidth(mmAtLeast(view, 0.3, 1));
            TosDraw::polylines(view, gob.xy, points_, rings_);
            continue;
        }
        // points_ and rings_ are filled by this call and used by the polygon calls below, so
        // nothing may overwrite them in between.
        if (gob.fobtype != 6 || !view.screenXY(gob.xy, points_, rings_))
            continue;
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        TColor brush = rgb(200, 255, 200);
        bool plain = true;
        if (feature.empty() || feature == "land")
            brush = landcolour;
        else if (feature == "sand")
            brush = foreshoreColour;
        else if (feature == "Regional" || feature == "Local")
            brush = rgb(180, 220, 190);
        else if (feature == "wRegional" || feature == "wLocal")
            brush = waterColour;
        else
            plain = false;
        canvas.brush().setColor(brush);
        // Listed features are filled flat without an outline. All others, "wood" among them, get
        // an outline and are blended by blender_ over what is already painted.
        if (plain) {
            canvas.pen().setStyle(TPenStyle::psClear);
            ::qv::TosDraw::polygon(canvas, points_, rings_);
        } else {
            canvas.pen().setStyle(TPenStyle::psSolid);
            canvas.pen().setColor(rgb(100, 180, 100));
            canvas.pen().setWidth(groundAtLeastOne(view, 0.1));
            blender_->polygon(canvas, points_, rings_, 40);
        }
        canvas.pen().setStyle(TPenStyle::psSolid);
    }

    // All casings are drawn before any fill. Drawing each road whole would put the casing of one
    // across the fill of another wherever they meet.
    for (bool casing : {true, false})
        for (int32_t i = 0; i < g2->getcount(); ++i) {
            Tgob& gob = *g2->getItem(i);
            if (gob.fobtype == 2)
                doRoad(view, gob, casing);
        }

    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setColor(rgb(0, 0, 0));
    canvas.pen().setWidth(mmAtLeast(view, 0.2, 1));
    canvas.font().setName("Arial");
    canvas.font().setColor(rgb(0, 0, 0));
    canvas.font().setHeight(-std::max(1, TosDraw::mmPixels(view, 2.5)));
    // The value that align returns is handed back to it after the loop, so the text alignment set
    // for the names does not stay on the canvas.
    const uint32_t align = TfontMan::align(canvas, 6);
    for (int32_t i = 0; i < g3->getcount(); ++i) {
        Tgob& gob = *g3->getItem(i);
        if (gob.fobtype == 6) {
            canvas.brush().setStyle(TBrushStyle::bsSolid);
            canvas.brush().setColor(rgb(192, 192, 192));
            // Buildings are outlined with the thin black pen set before the loop.
            if (view.screenXY(gob.xy, points_, rings_))
                ::qv::TosDraw::polygon(canvas, points_, rings_);
        } else if (gob.fobtype == 20 && fontman && !gob.xy.empty() && !gob.xy[0].empty() &&
                   doWantText(gob.rawValue(0), view.fscale)) {
            int32_t x = 0;
            int32_t y = 0;
            // The name is placed at the first point of the geometry, which the conditions above
            // make sure exists.
            view.screenXY(gob.xy[0][0].x, gob.xy[0][0].y, x, y);
            fontman->VCentredText(canvas, x, y, gob.fcaption, rgb(255, 255, 255));
        }
    }
    TfontMan::align(canvas, align);
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.pen().setWidth(1);
    if (dc) {
        // The clip goes; the canvas selects its own pen, brush and font again.
        dc->restoreDC(saved);
        canvas.refresh();
    }
}

void TzoomStack::MakeExtract(Tview* view, TgobArray& target, double x1, double y1, double x2,
                             double y2) {
    target.clearObjects();
    // The scale only picks the building layer here: with forDraw false, getOb neither filters nor
    // captions roads, and the target needs no second column.
    const double scale = view ? view->fscale : 0;
    doLayer("land", "", "", target, x1, y1, x2, y2, scale, false);
    doLayer("foreshore", "sand", "", target, x1, y1, x2, y2, scale, false);
    doLayer("woodland", "wood", "", target, x1, y1, x2, y2, scale, false);
    doLayer("greenspace", "", "", target, x1, y1, x2, y2, scale, false);
    doLayer("surfacewater", "", "w", target, x1, y1, x2, y2, scale, false);
    doLayer("waterlines", "", "w", target, x1, y1, x2, y2, scale, false);
    doLayer("roads_local", "", "", target, x1, y1, x2, y2, scale, false);
    doLayer("roads_regional", "", "", target, x1, y1, x2, y2, scale, false);
    doLayer("roads_national", "", "", target, x1, y1, x2, y2, scale, false);
    // The view is tested first in both conditions, so a null view passes over urban_areas and ends
    // at local_buildings.
    const char* buildings = view && scale > 250000    ? "urban_areas"
                            : !view || scale <= 50000 ? "local_buildings"
                                                      : "district_buildings";
    doLayer(buildings, "", "", target, x1, y1, x2, y2, scale, false);
    doLayer("names", "", "", target, x1, y1, x2, y2, scale, false);
}

void TzoomStack::MakeExtract(const std::string& tables, TgobArray& target, double x1, double y1,
                             double x2, double y2) {
    target.clearObjects();
    std::string rest = tables;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Without a comma, find gives npos and substr takes the whole rest. "land,,names" loads
        // land and names, as the empty entry is skipped; spaces are not trimmed and count as part
        // of a name.
        const std::string table = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (!table.empty())
            doLayer(table, "", "", target, x1, y1, x2, y2, 0, false);
    }
}

} // namespace qv::r_osDraw

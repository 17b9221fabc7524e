/*
 * Builds a made-up 1200 m square of map data in several tile formats and draws tile folders into a
 * bitmap. Shapes are given as offsets from the scene's origin, collected as Tobject lists and
 * turned into drawing files by writeDra; the forestry data go out as shapefiles and the ground as
 * a terrain grid. writeScene stores the path of each data set in the scene before it writes the
 * files, and render takes such paths through its options, so the two share nothing but files. Both
 * stop at the first failure and leave a message in the error string.
 */
#include "OsTiles.h"

#include "bitmap/Tbm24.h"
#include "formats/TwriteSHP.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "terrain/TTer.h"
#include "terrain/Tgrid.h"
#include "terrain/TterSet.h"
#include "ukdata/r_osDraw.h"
#include "ukdata/r_vecDir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qv::ostiles {

namespace {

// Every road class of the product.
constexpr uint32_t kRoadClasses[] = {15710, 15720, 15723, 15726, 15729, 15740, 15743,
                                     15750, 15760, 15770, 15780, 15782, 15790};

} // namespace

// Declared ahead because the helpers below use it before its definition. The caption has no
// default here since the header already gives one, which the three-argument calls rely on; C++
// does not allow it to be repeated.
Tobject object(int32_t type, uint32_t code, Txyvalues xy, std::string caption);

namespace {

// The points are offsets in metres from the scene's origin, so a scene can be moved by changing x0
// and y0 alone.
Txyvalues line(std::initializer_list<xyrec> points, double x0, double y0) {
    Txyvalues v;
    for (const xyrec& p : points)
        v.push_back({x0 + p.x, y0 + p.y});
    return v;
}

// A closed ring of five points, the first repeated at the end. With x1 < x2 and y1 < y2 it runs
// clockwise, which is the direction shapefiles use for outer rings.
Txyvalues rect(double x1, double y1, double x2, double y2, double x0, double y0) {
    return {{x0 + x1, y0 + y1},
            {x0 + x1, y0 + y2},
            {x0 + x2, y0 + y2},
            {x0 + x2, y0 + y1},
            {x0 + x1, y0 + y1}};
}

// Writes shapes of one type with a single text column. The folder must exist already, since
// nothing here creates it.
bool writeShp(const std::string& file, int32_t type,
              const std::vector<std::pair<Txyvalues, std::string>>& shapes, std::string& error) {
    TgobArray g;
    g.addColumn("IFT_IOA", "", 1);
    for (const auto& [xy, value] : shapes) {
        // A polygon is wrapped as a list of parts with one ring; other types pass their points
        // directly.
        Tgob* gob = type == 6 ? g.add(6, TpolyXyValues{xy}) : g.add(type, xy);
        gob->setRawValue(0, value);
        gob->updateBounds();
    }
    TwriteSHP w;
    w.withDefaultColumns = false;
    w.isUK = true;
    if (!w.Write(g, type, file)) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

// A text is an object of type 20 with one part of one point. Its theme is empty unless given,
// which matters to writeDra.
Tobject text(uint32_t code, double x, double y, double x0, double y0, std::string caption,
             std::string theme = {}) {
    Tobject o;
    o.type = 20;
    o.code = code;
    o.parts = {{{x0 + x, y0 + y}}};
    o.caption = std::move(caption);
    o.theme = std::move(theme);
    return o;
}

// Puts areas, lines, points and texts together into one tile, the form that render draws as
// product 111, where writeScene's other folder has a file for each theme.
bool writeVectorLocal(const std::string& file, double x0, double y0, std::string& error) {
    // The same codes in the same order as kRoadClasses, so each class lies where writeScene puts
    // it in the other product.
    constexpr uint32_t classes[] = {15710, 15720, 15723, 15726, 15729, 15740, 15743,
                                    15750, 15760, 15770, 15780, 15782, 15790};
    std::vector<Tobject> v;
    // Land covers under everything: woodland, rough ground, rock, and 15503 which is never
    // drawn as an area.
    v.push_back(object(6, 15500, rect(40, 680, 420, 960, x0, y0)));
    v.push_back(object(6, 15510, rect(440, 680, 640, 820, x0, y0)));
    v.push_back(object(6, 15530, rect(440, 840, 640, 960, x0, y0)));
    v.push_back(object(6, 15503, rect(440, 980, 640, 1080, x0, y0)));
    for (std::size_t i = 0; i < std::size(classes); ++i) {
        // The thirteen roads lie at 60, 105 and so on to 600, inside their own extent of 30 to
        // 630, so each horizontal road crosses each vertical one.
        const double at = 60 + 45 * static_cast<double>(i);
        v.push_back(object(2, classes[i], line({{30, at}, {630, at}}, x0, y0)));
        v.push_back(object(2, classes[i], line({{at, 30}, {at, 630}}, x0, y0)));
    }
    for (double x = 700; x < 1160; x += 50)
        for (double y = 40; y < 520; y += 50) {
            v.push_back(object(6, 15014, rect(x, y, x + 25, y + 20, x0, y0)));
            // Each building is stored twice, as an area and as a line round it. The rows at y = 40
            // and 90 get line code 15011, the other eight 15010.
            v.push_back(object(2, y < 100 ? 15011 : 15010, rect(x, y, x + 25, y + 20, x0, y0)));
        }
    v.push_back(object(2, 15300, line({{680, 560}, {1180, 560}}, x0, y0)));
    v.push_back(object(2, 15102, line({{680, 600}, {1180, 640}}, x0, y0)));
    v.push_back(object(2, 15033, line({{680, 660}, {1180, 660}}, x0, y0)));
    for (double y = 700; y < 960; y += 60)
        v.push_back(object(2, 15400, line({{60, y}, {200, y + 20}, {400, y - 10}}, x0, y0)));
    // The figure carries the same code as the lines above it; only the object type tells them
    // apart.
    v.push_back(text(15400, 300, 760, x0, y0, "85"));
    v.push_back(object(6, 15609, rect(700, 700, 1000, 900, x0, y0)));
    v.push_back(object(6, 15601, rect(0, 1100, 1200, 1200, x0, y0)));
    v.push_back(object(2, 15600, line({{20, 1000}, {200, 1040}, {420, 990}, {640, 1080}}, x0, y0)));
    v.push_back(object(2, 15604, line({{700, 920}, {1000, 1040}}, x0, y0)));
    v.push_back(object(2, 15605, line({{700, 1000}, {1000, 1000}}, x0, y0)));
    for (const auto& [code, x] : {std::pair{15104u, 750.0}, std::pair{15120u, 800.0},
                                  std::pair{15408u, 850.0}, std::pair{15610u, 900.0}})
        v.push_back(object(1, code, line({{x, 950}}, x0, y0)));
    v.push_back(text(15701, 330, 75, x0, y0, "High Street"));
    v.push_back(text(15121, 1050, 950, x0, y0, "Fort"));
    v.push_back(text(15800, 850, 800, x0, y0, "Mere"));
    // Texts large enough to show at 2 m a pixel with the product's height factor.
    for (Tobject& o : v)
        if (o.type == 20)
            o.height = 30;
    return writeDra(file, v, error);
}

// Fills the middle of the scene with one sample of each code, in the form that render draws as
// product 112.
bool writeMasterMap(const std::string& file, double x0, double y0, std::string& error) {
    std::vector<Tobject> m;
    // The middle 600 m square: area classes in the lower half, the patterns above them.
    const std::pair<uint32_t, double> areas[] = {{1, 300},  {3, 370},  {5, 440},  {35, 510},
                                                 {10, 580}, {45, 650}, {46, 720}, {99, 790}};
    for (const auto& [code, x] : areas)
        m.push_back(object(6, code, rect(x, 310, x + 60, 420, x0, y0)));
    const uint32_t patterns[] = {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    for (std::size_t i = 0; i < std::size(patterns); ++i) {
        // Five patterns to a row. Index 7, code 22, falls in column 2 of row 1, at x = 540 and y =
        // 550. The row below must be divided as an integer before the conversion, or the rows
        // would slant.
        const double x = 300 + 120 * static_cast<double>(i % 5);
        const double y = 440 + 110 * static_cast<double>(i / 5);
        m.push_back(object(6, patterns[i], rect(x, y, x + 110, y + 100, x0, y0)));
    }
    const std::pair<uint32_t, double> lines[] = {{1, 320},  {30, 340}, {60, 360}, {80, 380},
                                                 {73, 400}, {74, 420}, {99, 440}};
    for (const auto& [code, y] : lines)
        m.push_back(object(2, code, line({{860, y}, {900, y + 30}}, x0, y0)));
    for (double x = 320; x < 880; x += 40) {
        m.push_back(object(1, 93, line({{x, 790}}, x0, y0)));
        // Set 20 m to the right of and above its partner, so the two point codes form staggered
        // rows.
        m.push_back(object(1, 92, line({{x + 20, 810}}, x0, y0)));
    }
    m.push_back(object(1, 107, line({{860, 500}}, x0, y0)));
    const std::pair<const char*, const char*> themes[] = {{"Castle", "Heritage And Antiquities"},
                                                          {"Mill Pond", "Water"},
                                                          {"HIGH STREET", "Roads Tracks And Paths"},
                                                          {"Hall", "Buildings"}};
    double y = 835;
    for (const auto& [caption, theme] : themes) {
        // The texts all have code 0 and differ by theme. Having a theme at all makes writeDra add
        // its extra columns to this tile.
        Tobject t = text(0, 320, y, x0, y0, caption, theme);
        // The importer's codes: left, in the middle.
        t.hjustify = 1;
        t.vjustify = 0;
        m.push_back(t);
        y += 15;
    }
    return writeDra(file, m, error);
}

} // namespace

Tobject object(int32_t type, uint32_t code, Txyvalues xy, std::string caption) {
    Tobject o;
    o.type = type;
    o.code = code;
    o.parts = {std::move(xy)};
    o.caption = std::move(caption);
    return o;
}

// Takes the lower left corner in absolute coordinates, so no origin is added.
Txyvalues square(double x, double y, double size) {
    return rect(x, y, x + size, y + size, 0, 0);
}

// Creates the parent folder when the name has one. An error from that step is not reported by
// itself; it shows when the file cannot be written.
bool writeDra(const std::string& file, const std::vector<Tobject>& objects, std::string& error) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    TgobArray g;
    // One object with a theme is enough to give the whole file the two columns; the objects
    // without one then get an empty theme.
    const bool themes = std::any_of(objects.begin(), objects.end(),
                                    [](const Tobject& o) { return !o.theme.empty(); });
    if (themes) {
        g.addColumn("toid", "", 1);
        g.addColumn("theme", "", 1);
    }
    for (const Tobject& o : objects) {
        Tgob* gob = g.add(o.type, o.parts);
        gob->dataid = o.code;
        gob->fcaption = o.caption;
        if (themes) {
            // The count is taken after the object was added, so the numbering starts at osgb1 and
            // no two objects of a file share an identifier.
            gob->setRawValue(0, "osgb" + std::to_string(g.getcount()));
            gob->setRawValue(1, o.theme);
        }
        // Height and justification are copied for texts only; for other types the values in the
        // Tobject are ignored.
        if (o.type == 20) {
            gob->textheight = o.height;
            gob->fHjustify = o.hjustify;
            gob->fVjustify = o.vjustify;
        }
        gob->updateBounds();
    }
    TwriteDra w;
    if (!w.write(g, file)) {
        error = "cannot write " + file + (w.err.empty() ? "" : ": " + w.err);
        return false;
    }
    return true;
}

// Reads "type:code:x,y x,y ...:caption". The caption is whatever follows the third colon, further
// colons included: "2:15710:0,0 100,50:A:B" gives the caption "A:B". On failure out is left as it
// was.
bool parseObject(const std::string& text, Tobject& out) {
    std::string rest = text;
    // Cuts the next field off the front of rest. Without a colon it returns all that is left, and
    // later calls return an empty string.
    auto field = [&rest]() {
        const std::size_t colon = rest.find(':');
        std::string f = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        return f;
    };
    int32_t type = 0;
    int32_t code = 0;
    // The two calls of field run from left to right, so type is read before code. A negative code
    // is refused here because it is converted to unsigned below.
    if (!Tos::StrToInt(field(), type) || !Tos::StrToInt(field(), code) || code < 0)
        return false;
    if (type != 1 && type != 2 && type != 6 && type != 20)
        return false;
    const std::string coords = field();
    Txyvalues xy;
    std::size_t at = 0;
    while (at < coords.size()) {
        std::size_t end = coords.find(' ', at);
        if (end == std::string::npos)
            end = coords.size();
        const std::string pair = coords.substr(at, end - at);
        at = end + 1;
        // Two spaces in a row, or one at either end, give an empty piece that is passed over.
        if (pair.empty())
            continue;
        const std::size_t comma = pair.find(',');
        double x = 0;
        double y = 0;
        if (comma == std::string::npos || !Tos::StrToDoubleUK(pair.substr(0, comma), x) ||
            !Tos::StrToDoubleUK(pair.substr(comma + 1), y))
            return false;
        xy.push_back({x, y});
    }
    // A polygon needs four points, a triangle with its first point repeated; whether the ring
    // really closes is not checked.
    const std::size_t least = type == 6 ? 4 : type == 2 ? 2 : 1;
    if (xy.size() < least)
        return false;
    out = object(type, static_cast<uint32_t>(code), xy, rest);
    return true;
}

// Reads only the origin from the scene and fills in the paths. They are set before the first file
// is written, so they are there even when the function fails. Files written before a failure stay
// on disk.
bool writeScene(const std::string& folder, Tscene& scene, std::string& error) {
    const double x0 = scene.x0;
    const double y0 = scene.y0;
    std::string base = folder;
    // An empty folder is left empty, which makes the paths relative to the current directory.
    if (!base.empty() && base.back() != '/')
        base += '/';
    scene.oml = base + "oml/";
    scene.extras = base + "extras/";
    scene.landreg = base + "landreg/";
    scene.forestry = base + "forest.shp";
    scene.forestRoads = base + "forestroads.shp";
    scene.terrain = base + "terrain/";
    scene.vml = base + "vml/";
    scene.mastermap = base + "mastermap/";

    // Roads: every class as a horizontal and a vertical road in the lower left quarter.
    std::vector<Tobject> roads;
    for (std::size_t i = 0; i < std::size(kRoadClasses); ++i) {
        const double at = 60 + 45 * static_cast<double>(i);
        roads.push_back(object(2, kRoadClasses[i], line({{30, at}, {630, at}}, x0, y0)));
        roads.push_back(object(2, kRoadClasses[i], line({{at, 30}, {at, 630}}, x0, y0)));
    }
    // Buildings in the lower right quarter; one of them under a wood.
    std::vector<Tobject> buildings;
    for (double x = 700; x < 1160; x += 50)
        for (double y = 40; y < 520; y += 50)
            buildings.push_back(object(6, 15014, rect(x, y, x + 25, y + 20, x0, y0)));
    // Covers 1000 to 1040 by 560 to 600, and the first wood below starts at (1020, 580), so a 20 m
    // corner of the building is under the trees.
    buildings.push_back(object(6, 15014, rect(1000, 560, 1040, 600, x0, y0)));
    const std::vector<Tobject> woodland = {
        object(6, 15999, rect(1020, 580, 1100, 660, x0, y0)),
        object(6, 15999, rect(40, 680, 420, 960, x0, y0)),
    };
    const std::vector<Tobject> water = {
        object(6, 15609, rect(700, 700, 1000, 900, x0, y0)),
        object(6, 15612, rect(700, 1060, 1000, 1100, x0, y0)),
    };
    const std::vector<Tobject> tidal = {object(6, 15608, rect(0, 1100, 1200, 1200, x0, y0))};
    const std::vector<Tobject> rivers = {
        object(2, 15600, line({{20, 1000}, {200, 1040}, {420, 990}, {640, 1080}}, x0, y0)),
        object(2, 15604, line({{700, 920}, {1000, 1040}}, x0, y0)),
        object(2, 15605, line({{700, 1000}, {1000, 1000}}, x0, y0)),
    };
    const std::vector<Tobject> sites = {
        object(6, 15500, rect(1020, 700, 1180, 1060, x0, y0)),
        object(1, 15104, line({{800, 950}}, x0, y0)),
        object(1, 15120, line({{850, 950}}, x0, y0)),
        object(1, 15408, line({{900, 950}}, x0, y0)),
        object(1, 15610, line({{950, 950}}, x0, y0)),
        object(1, 15506, line({{750, 950}}, x0, y0)),
    };
    // The square's name is fixed and does not follow from x0 and y0.
    const std::string sq = scene.oml + "SU12_";
    if (!writeDra(sq + "Road.dra", roads, error) ||
        !writeDra(sq + "Building.dra", buildings, error) ||
        !writeDra(sq + "Woodland.dra", woodland, error) ||
        !writeDra(sq + "SurfaceWater_Area.dra", water, error) ||
        !writeDra(sq + "SurfaceWater_Line.dra", rivers, error) ||
        !writeDra(sq + "TidalWater.dra", tidal, error) ||
        !writeDra(sq + "FunctionalSite.dra", sites, error))
        return false;
    if (!writeDra(scene.extras + "Settlement/SU12_Settlement_Area.dra",
                  {object(6, 0, rect(20, 20, 650, 650, x0, y0))}, error) ||
        !writeDra(scene.extras + "Ornament/SU12_Ornament.dra",
                  {object(6, 0, rect(1060, 900, 1140, 1000, x0, y0))}, error))
        return false;
    if (!writeDra(scene.landreg + "SU12.dra",
                  {object(6, 0, rect(450, 680, 640, 860, x0, y0), "TT1234"),
                   object(6, 0, rect(450, 880, 640, 1060, x0, y0), "TT5678")},
                  error))
        return false;
    // Must come after the drawing files: writeShp creates no folder, and the base folder exists by
    // now because writeDra made the ones inside it. The four areas lie within the second wood
    // above, with gaps between them.
    if (!writeShp(scene.forestry, 6,
                  {{rect(50, 690, 200, 820, x0, y0), "Broadleaved"},
                   {rect(220, 690, 410, 820, x0, y0), "Conifer"},
                   {rect(50, 830, 200, 950, x0, y0), "Felled"},
                   {rect(220, 830, 410, 950, x0, y0), "Open water"}},
                  error) ||
        !writeShp(scene.forestRoads, 2, {{line({{40, 940}, {430, 700}}, x0, y0), ""}}, error))
        return false;
    if (!writeVectorLocal(scene.vml + "SU12.dra", x0, y0, error) ||
        !writeMasterMap(scene.mastermap + "SU12.dra", x0, y0, error))
        return false;
    // Rolling ground over the whole scene and a margin.
    std::filesystem::create_directories(scene.terrain);
    const uint32_t n = 65;
    // 65 points at 25 m span 1600 m, from 200 m before the origin to 200 m past the far side of
    // the 1200 m scene.
    Tgrid grid(n, n, x0 - 200, y0 - 200, 25);
    // The waves swing by at most 30 about a level of 80, and each row adds 0.5, or 32 at the last
    // one, so heights stay between 50 and 142.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < n; ++c)
            grid.setItem(c, r,
                         80 + 30 * std::sin(c * 25.0 / 150) * std::cos(r * 25.0 / 200) + r * 0.5);
    TTer ter;
    if (!ter.saveAs(grid, scene.terrain + "hill.ter")) {
        error = "cannot write the terrain tile";
        return false;
    }
    return true;
}

// Draws one product from the tiles in folder into the caller's bitmap. A folder without tiles is
// the one case that returns false, and the bitmap is then left untouched.
bool render(const std::string& folder, const Trender& options, Tbm24& picture, std::string& error) {
    TvecDir oml(folder, 1, true);
    if (oml.count() == 0) {
        error = "no drawing-file tile in " + folder;
        return false;
    }
    std::unique_ptr<TvecDir> extras;
    if (!options.extras.empty())
        extras = std::make_unique<TvecDir>(options.extras, 1, true);
    // Like the extras, the terrain stays null when no path is given, and the drawer is then handed
    // a null pointer.
    std::unique_ptr<TterSet> terrain;
    if (!options.terrain.empty())
        terrain = std::make_unique<TterSet>(options.terrain, "ter");

    // The size has to be set before the canvas is attached to the bitmap's device context.
    picture.setsize(options.width, options.height);
    picture.fillWhite();
    plat::gfx::Canvas canvas(picture.getBMdc());
    Tview view;
    view.box = {0, 0, options.width, options.height};
    view.setppmm(options.ppmm);
    view.setmp(options.mp);
    view.centrex = options.cx;
    view.centrey = options.cy;
    view.canvas = &canvas;
    // The canvas, fbm24 and fbm all refer to the same bitmap, so whichever one the drawing code
    // uses, the result lands in the caller's picture.
    view.fbm24 = &picture;
    view.fbm = picture.getBitmap();

    r_osDraw::TosDraw r;
    if (!options.landreg.empty())
        r.regDir = std::make_unique<TvecDir>(options.landreg, 1, false);
    r.withLandreg = !options.landreg.empty();
    r.withLandRegIDs = options.landregIds;
    r.setForestry(options.forestry);
    // Whether the forestry is drawn depends on the name the drawer holds after the call above, not
    // on the option itself; the forest roads work the same way.
    r.withNFI = !r.fforestFile.empty();
    r.setForestRoad(options.forestRoads);
    r.withNFIroads = !r.fforestRoadFile.empty();
    // A borrowed pointer: terrain is declared before r and so is destroyed after it.
    r.osTer = terrain.get();
    r.withShading = options.shading;
    r.withContours = options.contours;
    // 111 and 112 choose their own drawing, and any other number gives the open map. The extras
    // are passed to that one only.
    if (options.product == 111)
        r.DrawVectorLocal(view, oml);
    else if (options.product == 112)
        r.DrawMasterMap(view, oml);
    else
        r.DrawOpenMap2(view, oml, extras.get());
    // The view lets go of the local canvas before both go out of scope.
    view.canvas = nullptr;
    return true;
}

} // namespace qv::ostiles

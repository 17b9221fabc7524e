#pragma once

// Synthetic tile folders of the national vector products for the renderer's tests and for people:
// drawing files named like the product's ("SU12_Road.dra" and so on) holding objects of given
// feature codes, a whole synthetic Open Map Local scene with the datasets drawn over it, and the
// rendering of a view of a folder into a bitmap.

#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
class Tbm24;
} // namespace qv

namespace qv::ostiles {

// One object: type 1 point, 2 line, 6 polygon (parts: outer ring then holes) or 20 text, its
// feature code (the data id) and caption. A MasterMap object carries its theme (written in the
// importer's columns "toid" and "theme") and a text its justification codes.
struct Tobject {
    int32_t type = 2;
    uint32_t code = 0;
    TpolyXyValues parts;
    std::string caption;
    std::string theme;
    // A text's height in ground metres.
    double height = 10;
    int32_t hjustify = 6;
    int32_t vjustify = 6;
};

[[nodiscard]] Tobject object(int32_t type, uint32_t code, Txyvalues xy, std::string caption = {});
[[nodiscard]] Txyvalues square(double x, double y, double size);

// Writes the objects as a drawing file, making its folder; with the columns "toid" and "theme"
// when an object has a theme. False (the reason in `error`) when it cannot be written.
bool writeDra(const std::string& file, const std::vector<Tobject>& objects, std::string& error);

// Parses an object given on a command line: "TYPE:CODE:x,y x,y ..." with an optional
// ":CAPTION". False for a text that does not read.
bool parseObject(const std::string& text, Tobject& out);

// The synthetic scene under `folder`: Open Map Local tiles in "oml/" (every road class as a
// horizontal and a vertical road, so that each class crosses every other, buildings, a building
// under a wood, sea, inland water, rivers, woodland, green space and point symbols), the extras
// in "extras/" (ornament and settlement areas), Land Registry tiles in "landreg/", the forestry
// and forest roads shapefiles "forest.shp" and "forestroads.shp" and one terrain tile in
// "terrain/". A VectorMap Local tile in "vml/" (every road class crossing every other, land
// covers, buildings, railways, power lines, contours with heights, water, symbols and texts)
// and a MasterMap tile in "mastermap/" (area classes, every natural-environment pattern, lines,
// trees, spot heights and texts of each theme, in the middle 600 m square) cover the same
// ground. The scene lies in the 1200 m square from (x0, y0).
struct Tscene {
    double x0 = 412000;
    double y0 = 121000;
    double size = 1200;
    std::string oml, extras, landreg, forestry, forestRoads, terrain, vml, mastermap;
};
bool writeScene(const std::string& folder, Tscene& scene, std::string& error);

// What a rendering draws: the product (11 Open Map Local, 111 VectorMap Local, 112 MasterMap),
// the view and the datasets over Open Map Local (empty names: none).
struct Trender {
    int32_t product = 11;
    double cx = 0;
    double cy = 0;
    double mp = 1;
    double ppmm = 4;
    int32_t width = 600;
    int32_t height = 600;
    std::string extras, landreg, forestry, forestRoads, terrain;
    bool landregIds = false;
    bool shading = false;
    bool contours = false;
};

// Draws the product from `folder` with the options into `picture` (made the view's size).
// Needs the services object. False (the reason in `error`) when the folder holds no tile.
bool render(const std::string& folder, const Trender& options, Tbm24& picture, std::string& error);

} // namespace qv::ostiles

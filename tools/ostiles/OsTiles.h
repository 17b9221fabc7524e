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
// feature code (the data id) and caption.
struct Tobject {
    int32_t type = 2;
    uint32_t code = 0;
    TpolyXyValues parts;
    std::string caption;
};

[[nodiscard]] Tobject object(int32_t type, uint32_t code, Txyvalues xy, std::string caption = {});
[[nodiscard]] Txyvalues square(double x, double y, double size);

// Writes the objects as a drawing file, making its folder. False (the reason in `error`) when it
// cannot be written.
bool writeDra(const std::string& file, const std::vector<Tobject>& objects, std::string& error);

// Parses an object given on a command line: "TYPE:CODE:x,y x,y ..." with an optional
// ":CAPTION". False for a text that does not read.
bool parseObject(const std::string& text, Tobject& out);

// The synthetic scene under `folder`: Open Map Local tiles in "oml/" (every road class as a
// horizontal and a vertical road, so that each class crosses every other, buildings, a building
// under a wood, sea, inland water, rivers, woodland, green space and point symbols), the extras
// in "extras/" (ornament and settlement areas), Land Registry tiles in "landreg/", the forestry
// and forest roads shapefiles "forest.shp" and "forestroads.shp" and one terrain tile in
// "terrain/". The scene lies in the 1200 m square from (x0, y0).
struct Tscene {
    double x0 = 412000;
    double y0 = 121000;
    double size = 1200;
    std::string oml, extras, landreg, forestry, forestRoads, terrain;
};
bool writeScene(const std::string& folder, Tscene& scene, std::string& error);

// What a rendering draws: the view and the datasets over Open Map Local (empty names: none).
struct Trender {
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

// Draws Open Map Local from `folder` with the options into `picture` (made the view's size).
// Needs the services object. False (the reason in `error`) when the folder holds no tile.
bool render(const std::string& folder, const Trender& options, Tbm24& picture, std::string& error);

} // namespace qv::ostiles

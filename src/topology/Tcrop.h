#pragma once

// Cropping a drawing down to an area, keeping what lies inside with each piece carrying its
// object's properties: to one polygon given by its rings, or to the polygons of a second drawing
// (an overlay of the two drawings), or to a box, optionally closing the result with the box's
// outline.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

class Tgob;
class TgobArray;
class TpolyIntersect;
class TTwoPolys;

class Tcrop : public TqvObject {
public:
    QV_CLASS_NAMES(Tcrop, "r_VecTidy")

    Tcrop();
    ~Tcrop() override;
    Tcrop(const Tcrop&) = delete;
    Tcrop& operator=(const Tcrop&) = delete;

    // Both made on first need.
    std::unique_ptr<TpolyIntersect> pi;
    std::unique_ptr<TTwoPolys> tp;

    // Crops source in place to the polygon rings, whose box is (x1, y1, x2, y2); the object at
    // index exclude (-1 for none) is left out. Points and texts inside, the pieces of lines inside
    // (first part only) and the parts of polygons inside are kept, each with its object's
    // properties and its label offset reset; other types are dropped. False, with source left as
    // it was, when nothing is inside.
    bool crop(TgobArray& source, int32_t exclude, double x1, double y1, double x2, double y2,
              const TpolyXyValues& rings);
    // Crops source in place to the polygons of clipper: the faces of the overlay of both drawings
    // that lie inside a polygon of each, each with the properties of the source polygon over it,
    // then the points, texts and line pieces inside a clipper polygon. False, with source left as
    // it was, when no area lies inside both drawings.
    bool crop(TgobArray& source, TgobArray& clipper);
    // Writes into target what of source lies in the box (x1, y1, x2, y2): objects inside whole,
    // the pieces of lines (first part only) and polygons inside, each with its object's
    // properties; other objects straddling the outline are dropped. target takes a copy of
    // source's schema when source has one. With addBox the box outline is added (addBoundingBox).
    void cropToBox(TgobArray& source, TgobArray& target, double x1, double y1, double x2, double y2,
                   bool addBox);
    // What of one object cropToBox writes into target; finishCropToBox then does what
    // cropToBox does after the last object. For a caller that goes through the objects itself.
    void cropObjectToBox(const Tgob& gob, TgobArray& target, double x1, double y1, double x2,
                         double y2);
    void finishCropToBox(TgobArray& target, bool addBox);
    // The same in place: source keeps its schema and holds only the result.
    void cropToBox(TgobArray& source, double x1, double y1, double x2, double y2, bool addBox);
    // Adds, as two-vertex lines, the stretches of g's box outline that no object of g already
    // traces, running clockwise: up the left side, along the top, down the right side, back
    // along the bottom. Nothing for a box of no width or no height. Snaps g's coordinates to the
    // grid of its box, as the network does, so that the coverage tests are exact.
    void addBoundingBox(TgobArray& g);

private:
    TpolyIntersect& intersector();
    // The line pieces of gob's first part whose first segment's midpoint is inside, cut where the
    // part crosses the rings.
    void addLinePieces(const Tgob& gob, const TpolyXyValues& rings,
                       const std::function<bool(double, double)>& inside, TgobArray& out);
    // Replaces source's objects by full copies of out's, label offsets reset.
    static void replaceObjects(TgobArray& source, TgobArray& out, bool resetLabels);
};

} // namespace qv

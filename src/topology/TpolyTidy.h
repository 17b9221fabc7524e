#pragma once

#include "foundation/TqvObject.h"
#include "foundation/Tview.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TbitmapMono;
class TgobArray;
class TpolyIntersect;
class TrgnMake;

// Clean-up operations on a drawing, each changing the collection in place: overlapping polygons
// made disjoint (each overlap going to one of them, small pieces merged into a neighbour), lines
// turned into the polygons they enclose, lines stitched end to end or broken at their crossings,
// small gaps between neighbouring polygons closed by moving or inserting vertices, and spikes
// removed. Progress goes to the object's progress handler.
class TpolyTidy : public TqvObject {
public:
    QV_CLASS_NAMES(TpolyTidy, "r_VecTidy")

    // The side of the square raster a polygon is cropped on.
    static constexpr int32_t rasterSize = 1000;
    // The style number of a face no polygon claims (kept with a negative minimum sliver area).
    static constexpr int32_t unclaimedStyle = 999;

    TpolyTidy();
    ~TpolyTidy() override;
    TpolyTidy(const TpolyTidy&) = delete;
    TpolyTidy& operator=(const TpolyTidy&) = delete;

    Tview view;
    std::unique_ptr<TpolyIntersect> pi;
    std::unique_ptr<TrgnMake> rgnMake;
    std::unique_ptr<TbitmapMono> bm;
    // During linesToPolygons: per object and part, the sorted cut positions along the part.
    std::vector<std::vector<Tdlist>> u;

    // Faces smaller than minSliver are merged across their longest border; with 0 unclaimed
    // faces are deleted, with a negative value they stay with style number 999.
    void eliminateOverlaps(TgobArray& g, double minSliver);
    // The polygon at index less every other polygon over it, added to target as polygons with
    // its properties; a polygon wholly covered is deleted from g (false).
    bool crop(TgobArray& g, TgobArray& target, int32_t index);
    void linesToPolygons(TgobArray& g, bool deleteDangles = false);
    void cutLine(TgobArray& g, int32_t index);
    void stitchLines(TgobArray& g, double tolerance);
    void spaghettiLines(TgobArray& g, bool asPolygons);
    void snapVertices(TgobArray& g, double max);
    void snapToLines(TgobArray& g, double max);
    void snapLinesToVertices(TgobArray& g, double max);
    void eliminateSpikes(TgobArray& g);

private:
    TpolyIntersect& intersector();
    void makecut(TgobArray& g, int32_t index);
    // The other objects whose boxes meet the object's box grown by max, in order.
    static void nearObjects(TgobArray& g, int32_t r, double max, std::vector<int32_t>& out);
    // For every vertex (but the closing one) of every object that has near objects, in order:
    // f(object, part, vertex, near objects) answers whether it moved the vertex; the object's
    // bounds are updated when any moved. Nothing with fewer than two objects.
    template <class F> void eachVertexNearOthers(TgobArray& g, double max, F&& f);
};

} // namespace qv

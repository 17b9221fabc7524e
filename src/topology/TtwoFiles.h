#pragma once

// The overlay of two drawings A and B. The polygon boundaries of both are noded together in one
// pass and the faces they enclose become the overlay's polygons, each tagged in column "a" with
// the index of the A polygon over it and in column "b" with the index of the B polygon over it
// (-1 for none); where polygons of one drawing overlap, the first in order holds the area. Points
// and texts of A are tagged with the B polygon holding them; lines of A are cut at B's
// boundaries and each piece inside a B polygon is tagged with the first holding it. Views pick the
// pieces in both, in A, in B, outside A or outside B; separate operations carry attributes onto
// a result from the two drawings by the tags, or onto polygons from the polygons, points or
// lines of another drawing by location.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TlinksLite;
class TpolyIntersect;

class TtwoFiles : public TqvObject {
public:
    QV_CLASS_NAMES(TtwoFiles, "r_VecTidy")

    TtwoFiles();
    ~TtwoFiles() override;
    TtwoFiles(const TtwoFiles&) = delete;
    TtwoFiles& operator=(const TtwoFiles&) = delete;

    // The two drawings of the last intersect; not owned.
    TgobArray* originalA = nullptr;
    TgobArray* originalB = nullptr;
    // The overlay result with its integer columns "a" and "b" (default "-1").
    std::unique_ptr<TgobArray> source;
    // The faces enclosed by the two drawings' boundaries that lie in neither; made with the
    // first such face.
    std::unique_ptr<TgobArray> holes;
    // The views (objects of source, not owned), made on first use.
    std::unique_ptr<TgobArray> g1, g2, g3, g5, g6;
    std::unique_ptr<TlinksLite> lil;

    // Builds source from A and B; true when at least one face lies inside a polygon of each.
    // source is emptied first, so the views never show an earlier run.
    bool intersect(TgobArray& A, TgobArray& B);

    // The views of source: tagged in both, in A, in B, not in A, not in B. Each is valid until
    // the next call of the same view, the next intersect or the end of the overlay.
    TgobArray& getAandB();
    TgobArray& getA();
    TgobArray& getB();
    TgobArray& getNotA();
    TgobArray& getNotB();

    // A new drawing with the geometry of resultG (objects tagged by this overlay) and the
    // attribute columns of A (fromA) and of B (fromB), a B column whose name A already has being
    // named with " (2)" after it. Each object takes the values of the A object and the B polygon
    // its tags name. The caller owns newG.
    void inheritAttributes(TgobArray& resultG, std::unique_ptr<TgobArray>& newG, bool fromA,
                           bool fromB);
    // Every object of g takes, from the polygon of src at its seed point, the selected
    // columns of src (indexes 0 and up) and of its own values the caption (-10), id (-4) and
    // style number (-2). With merge the columns are added after g's own (a name g has already
    // gets " (2)") and g keeps its values; without merge g's schema and values are replaced.
    void inheritAttributesFromPolygons(TgobArray& g, TgobArray& src, bool merge,
                                       const TiList& colList);
    // The same the other way round: every polygon of g takes the selected values of the objects
    // of source whose seed points it holds, the last of several winning.
    void inheritAttributesFromPoints(TgobArray& g, TgobArray& src, bool merge,
                                     const TiList& colList);
    // As from points, each line of source standing as a point at the middle of its first part.
    void inheritAttributesFromLines(TgobArray& g, TgobArray& src, bool merge,
                                    const TiList& colList);

    // Progress relay: the vertex tidier gives 0 to 50 percent, the network 50 to 100.
    void doPercent(plat::TObject* sender);

private:
    std::unique_ptr<TpolyIntersect> pi_;
    // Points and line pieces of A found, waiting to be added to source.
    struct Tpiece {
        int32_t type;
        TpolyXyValues parts;
        int32_t a, b;
    };
    std::vector<Tpiece> pending_;
    plat::TObject* tidier_ = nullptr;

    TgobArray& view(std::unique_ptr<TgobArray>& v, const std::function<bool(Tgob&)>& test);
    void addLines(TgobArray& A, TgobArray& B, int32_t r, Tgob& line);
    // The schema step shared by the inheritance by location: the offset of the first column
    // taken from source in g.
    static int32_t takeSchema(TgobArray& g, TgobArray& source, bool merge, const TiList& colList);
    static void takeValues(Tgob& to, Tgob& from, int32_t count, int32_t offset,
                           const TiList& colList);
};

} // namespace qv

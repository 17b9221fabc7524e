#pragma once

// A collection of polygons as a node/link network whose faces are each tied to the source
// polygon that covers them: dissolved outlines, border lines labelled with the polygons on their
// sides, joins across borders of equal values, and the faces inside source polygons.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class TlinksLite;

class TpolyNet : public TqvObject {
public:
    QV_CLASS_NAMES(TpolyNet, "r_VecTidy")

    TpolyNet();
    ~TpolyNet() override;
    TpolyNet(const TpolyNet&) = delete;
    TpolyNet& operator=(const TpolyNet&) = delete;

    std::unique_ptr<TlinksLite> lil;
    TgobArray* source = nullptr;
    TgobArray* allPolys = nullptr;
    TiList idList;
    TiList cols;
    std::unique_ptr<TgobArray> temp;
    std::vector<std::string> Alist;
    std::vector<std::string> Blist;
    // The polygon indexes on the two sides of a border being drawn (below 0: none) and the style
    // number its owner gives it.
    int32_t pendingLeft = -1;
    int32_t pendingRight = -1;
    int32_t pendingStyle = 0;
    // The tolerance of the noding of a collection that is not well formed (the vertex tidier's
    // snap).
    double snap = 0.001;

    // wellFormed: shared boundaries run opposite in consistently oriented rings; otherwise the
    // polygons are noded at every crossing first (a planar overlay). The source is tidied in
    // place by the latter and must outlive the results.
    void load(TgobArray& g, bool wellFormed);
    TgobArray& allPolygons();
    TgobArray& allValidPolygons();
    TgobArray& OutsideEdge() { return getResult(0); }
    TgobArray& InternalBorders() { return getResult(1); }
    TgobArray& AllBorders() { return getResult(7); }
    TgobArray& JoinOnAttributes(const TiList& columns);
    // Merges the polygons of source with equal values in the columns into target (cleared
    // first), one dissolved outline per group and connected part, each carrying the group's
    // values; target gains the source columns it lacks. Leaves the network unloaded.
    void JoinOnAttributes(TgobArray& from, TgobArray& target, const TiList& columns);
    // Merges every sliver face (area below minSize, or below maxSize and at least narrowness in
    // perimeter over root area) across its longest link; the faces inside source polygons, with
    // their properties when the source has columns, are left in allPolygons.
    void EliminateSlivers(double minSize, double maxSize, double narrowness);
    // The depth at which two hierarchical codes part.
    int32_t borderLevel(const std::string& idA, const std::string& idB);
    TgobArray& getResult(int32_t code);

private:
    [[nodiscard]] int32_t sourceOf(int32_t face) const;
    void tieFacesToSource();
};

} // namespace qv

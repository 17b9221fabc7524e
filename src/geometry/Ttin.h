#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class TQVini;
class TlinesIntersect;
namespace plat {
class TStringList;
}
namespace tin_p {
class TnearTree;
}

// One free-standing triangle with a value at each corner: its circumcircle, whether it holds a
// point, the corner values blended at a point, and the mapping of a point into another triangle.
class Ttriangle {
public:
    // Cached orientation: 0 not yet known, 1 not clockwise, 2 clockwise.
    int32_t fclock = 0;
    // Distances of the last query point from the corners and their inverse squares.
    double da = 0;
    double db = 0;
    double dc = 0;
    double ka = 0;
    double kb = 0;
    double kc = 0;
    // The corners A, B and C.
    double xa = 0;
    double ya = 0;
    double xb = 0;
    double yb = 0;
    double xc = 0;
    double yc = 0;
    // A value at each corner.
    double va = 0;
    double vb = 0;
    double vc = 0;
    // The circumcircle.
    double Cx = 0;
    double Cy = 0;
    double Cradius = 0;

    // Intersects the perpendicular bisectors of AB and AC. Collinear corners have no circle:
    // the result is false and the circle is left as it was.
    bool findcircumcircle();
    // Whether C lies strictly right of A->B; computed on the first call and kept, so later
    // changes of the corners do not change the answer.
    [[nodiscard]] bool clockwise();
    // A clockwise triangle holds the point strictly; one of the other orientation holds it when
    // it lies right of none of its edges (its border included).
    [[nodiscard]] bool PointInTriangle(double x, double y);
    // The corner values blended by inverse squared distance; a corner's own value at a corner.
    [[nodiscard]] double weightedValue(double x, double y);
    // The point of the target triangle (x1, y1)-(x2, y2)-(x3, y3) that corresponds to
    // (inx, iny) in this one: corners go to corners, points on an edge to the same position on
    // the matching target edge, any other point by the crossing of its two cevians.
    void TriangleTranslate(double& x, double& y, double inx, double iny, double x1, double y1,
                           double x2, double y2, double x3, double y3);
};

// One triangle of a network: corner node indexes, circumcircle and box.
struct TriRec {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    double Cx = 0;
    double Cy = 0;
    double Cradius = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // Free for the caller; the network never sets it.
    int32_t tag = 0;
};

// One edge of a network. flags 1: a boundary edge (one triangle); 3: shared by two triangles
// that list it in opposite directions.
struct edgeRec {
    uint32_t a = 0;
    uint32_t b = 0;
    double data = 0;
    uint8_t flags = 0;
};

// A triangulated irregular network over a set of points: Delaunay by incremental insertion
// (Bowyer-Watson) inside a large start triangle or a given start rectangle, or the regular
// triangulation of a grid of points, with the edges, the outer boundary and the queries on them.
//
// Insertion finds the cavity of a new point by walking from a triangle of a nearby earlier point
// to the one that holds the point and spreading to neighbours whose circles hold it, through the
// triangles' neighbour links; the cavity is then handled in triangle order, so the network is the
// one a scan over every triangle would make. Queries look up the triangles whose boxes
// meet a grid cell, in triangle order, so "the first triangle that holds the point" keeps its
// meaning.
class Ttriangles : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttriangles, "r_Geom")

    // An empty network with checkClockwise set; creates the global `lineman` when missing.
    Ttriangles();
    ~Ttriangles() override;
    Ttriangles(const Ttriangles&) = delete;
    Ttriangles& operator=(const Ttriangles&) = delete;

    // Working triangle for circumcircle computations.
    Ttriangle t;
    std::unique_ptr<TlinesIntersect> li;
    int32_t cols = 0;
    int32_t rows = 0;
    bool userectangle = false;
    bool isgrid = false;
    double sx1 = 0;
    double sy1 = 0;
    double sx2 = 0;
    double sy2 = 0;
    // Progress of a build, 0 .. 100; raised only when set.
    plat::Delegate<void(int32_t)> onPercent;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    // Position along the edge found by closestEdge.
    double u = 0;
    // The outer boundary as a closed ring, and its node indexes in walking order.
    Txyvalues perimeter;
    TiList perimeterI;
    bool checkClockwise = true;
    // When above 0, a point closer than this to an earlier node is not inserted.
    double minProximity = 0;
    // The bearings of the last ordered junction.
    Tdlist angles;
    // A height per node, as read from a file.
    Tdlist z;

    // Empties nodes, triangles, edges, angles and the boundary (not z).
    void clear();

    // --- Nodes and triangles ---
    [[nodiscard]] const Txyvalues& xy() const { return fxy; }
    // Builds the Delaunay network from the points.
    void setXY(const Txyvalues& points);
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(tri.size()); }
    [[nodiscard]] TriRec item(int32_t index) const { return gettri(index); }
    [[nodiscard]] TriRec gettri(int32_t index) const;
    void setTag(int32_t index, int32_t tag);
    [[nodiscard]] int32_t edgeCount() const { return static_cast<int32_t>(edge.size()); }
    [[nodiscard]] edgeRec getEdgeRec(int32_t index) const;
    void setEdgeData(int32_t index, double data);

    void rectangularBounds(double x1, double y1, double x2, double y2);
    // Copies the points as nodes and makes the grid network.
    void LoadGrid(const Txyvalues& points, int32_t gridCols, int32_t gridRows);
    // Makes the grid network over the current nodes (numbered row by row).
    void LoadGrid(int32_t gridCols, int32_t gridRows);
    // Appends a triangle with its circle and box; returns its index.
    uint32_t addTri(uint32_t a, uint32_t b, uint32_t c);
    // Recomputes circle and box; collinear corners keep what the triangle had.
    void updateCircumcircle(int32_t i);
    // No edge between k and q: appends (k, q) with flags 1. Found with allowduplicates: flags 3
    // when it runs from q to k. Found without: the edge is removed.
    void addedge(uint32_t k, uint32_t q, bool allowduplicates);
    // A boundary edge: the bit of value 2 is clear.
    [[nodiscard]] bool EdgeOfGroup(int32_t index) const;
    // The nodes joined to the node by an edge, in edge order.
    [[nodiscard]] TiList getJunction(int32_t index);
    // The same sorted by bearing from the node; the bearings go to `angles`.
    [[nodiscard]] TiList getOrderedJunction(int32_t index);
    // The edge between a and b in either direction, -1 if none; goingforward when it runs a->b.
    [[nodiscard]] int32_t findEdge(uint32_t a, uint32_t b, bool& goingforward);

    // --- Files ---
    void LoadFromIni(const TQVini& ini);
    void SaveToIni(TQVini& ini, bool withZ = false) const;
    void SaveToList(plat::TStringList& list) const;

    // --- Queries ---
    // The first triangle, in order, that holds the point strictly (clockwise triangles only);
    // -1 if none.
    [[nodiscard]] int32_t InTriangle(double x, double y);
    // The same with a point on an edge counting as held.
    [[nodiscard]] int32_t InOrOnTriangle(double x, double y);
    // The same for triangles of either orientation when checkClockwise is true; otherwise every
    // triangle is taken as clockwise.
    [[nodiscard]] int32_t InOrOnTriangle(double x, double y, bool checkClockwise);
    [[nodiscard]] bool PointInTriangle(int32_t index, double x, double y) const;
    void centroid(int32_t index, double& x, double& y);
    // The first of the nearest nodes; 0 for no node. Nodes and edges are searched through trees
    // built on first need, so a change of a node's position by hand must go with clear() or a
    // new build.
    [[nodiscard]] int32_t closestNode(double x, double y) const;
    // The first of the nearest edges with the nearest point on it; sets u. 0 for no edge.
    int32_t closestEdge(double x, double y, double& xc, double& yc);
    // Nodes and weights (summing to 1) that blend node values into a value at the point.
    void getWeights(double x, double y, uint32_t& a, uint32_t& b, uint32_t& c, double& wa,
                    double& wb, double& wc);
    void getEdge(int32_t index, double& x1, double& y1, double& x2, double& y2) const;
    [[nodiscard]] int32_t findTriangle(uint32_t a, uint32_t b, uint32_t c) const;
    [[nodiscard]] TiList getJunctionEdges(int32_t index) const;
    [[nodiscard]] TiList getJunctionTriangles(int32_t index) const;
    // The node at exactly this position, appended when there is none.
    uint32_t addNode(double x, double y);
    // Removes the triangles on the edge, then the edge.
    void invalidateEdge(int32_t index);
    // Removes the edges outside the polygon with their triangles; edges along a ring stay.
    void invalidateEdgesOutside(const TpolyXyValues& polygon);

protected:
    Txyvalues fxy;
    std::vector<TriRec> tri;
    std::vector<edgeRec> edge;

private:
    struct TinsertState;
    struct TtriGrid;

    bool insertNode(uint32_t k, TinsertState& st);
    void linkFan(uint32_t k, TinsertState& st);
    // links: the triangles' neighbours from the insertion when they still describe the network;
    // leftTurn: per triangle, whether its corners run anticlockwise, when known.
    void buildEdgesAndPerimeter(std::string& mark, const std::vector<std::array<int32_t, 3>>* links,
                                const std::vector<uint8_t>* leftTurn);
    void walkPerimeter(std::string& mark);
    // The walk along the boundary from edge k. With ends (the junction index then holds only the
    // nodes it marks): false when the walk comes to another node, and it is to be made again
    // with the whole index.
    bool walkBoundary(int32_t k, std::string& mark, const std::vector<uint8_t>* ends);
    void reportPercent(double percent) const;
    void trianglesChanged();
    void edgesChanged();
    const std::unordered_map<uint64_t, int32_t>& edgeIndex();
    // only: the nodes to index when not every node (the others then read as having no edges).
    void buildJunctionIndex(const std::vector<uint8_t>* only = nullptr);
    // The edge between node `from` and node `to` through the junction index; -1 if none.
    int32_t junctionEdge(uint32_t from, uint32_t to, bool& goingforward);
    const TtriGrid& triGrid();
    template <class Test> int32_t firstTriangle(double x, double y, Test test);

    // Edge key -> index of its first listing; built on demand.
    std::unordered_map<uint64_t, int32_t> edgeIndex_;
    bool edgeIndexValid_ = false;
    // Node -> indexes of the edges that end at it, in edge order: node i's run from
    // junctionStart_[i] to junctionStart_[i + 1] in junction_; built on demand.
    std::vector<int32_t> junctionStart_;
    std::vector<int32_t> junction_;
    bool junctionValid_ = false;
    std::unique_ptr<TtriGrid> grid_;
    // Trees of the nodes and of the edges' boxes for the nearest searches; built on demand and
    // dropped when the nodes or the edges change through the network's own operations.
    const tin_p::TnearTree& nodeTree() const;
    const tin_p::TnearTree& edgeTree() const;
    mutable std::unique_ptr<tin_p::TnearTree> nodeTree_;
    mutable std::unique_ptr<tin_p::TnearTree> edgeTree_;
    mutable size_t nodeTreeSize_ = 0;
    mutable size_t edgeTreeSize_ = 0;
};

} // namespace qv

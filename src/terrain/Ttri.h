#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class TplaneLite;

// One triangle of a triangulated surface: its vertex indexes in clockwise order seen from above,
// the plane through them (C < 0 for a clockwise triangle) and their bounds.
class TTriRec {
public:
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    // -1 when made; nothing reads it.
    int32_t definededge = -1;
    double da = 0;
    double db = 0;
    double dc = 0;
    double dd = 0;
    double minx = 0;
    double miny = 0;
    double minz = 0;
    double maxx = 0;
    double maxy = 0;
    double maxz = 0;

    void assign(const TTriRec& source) { *this = source; }
};

// Room for a large array in whole huge pages where the system gives them: each page of a large
// network's triangles or edge index is first written at a scattered moment of a build, and with
// small pages a fault is taken for every 4 KiB. Small arrays come from the ordinary heap.
// Room of at least this many bytes, from whole huge pages when it is large; freed with std::free.
[[nodiscard]] void* hugeRoom(size_t bytes);

template <class T> struct ThugeRoom {
    using value_type = T;
    ThugeRoom() = default;
    template <class U> explicit ThugeRoom(const ThugeRoom<U>&) {}
    [[nodiscard]] T* allocate(size_t n) { return static_cast<T*>(hugeRoom(n * sizeof(T))); }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U> bool operator==(const ThugeRoom<U>&) const { return true; }
};

// The owning, ordered list of triangles. Triangles are appended at the end and deleted anywhere,
// the later ones moving down one index, as a plain array would have them.
//
// Records are kept in slots that never move: a new record takes the next slot, a deleted one
// leaves its slot empty, so the order of the live slots is the order of the list. A binary indexed
// tree over the slots counts the live ones, turning an index into its slot and a slot into its
// index in O(log n); a build of many points then never shifts the array.
class TtriList {
public:
    TtriList();
    ~TtriList();
    TtriList(const TtriList&) = delete;
    TtriList& operator=(const TtriList&) = delete;

    // The number of triangles in use.
    [[nodiscard]] int32_t fcnt() const { return live_; }
    [[nodiscard]] int32_t count() const { return live_; }
    // The triangle at an index; the caller keeps it within 0 .. fcnt - 1.
    [[nodiscard]] TTriRec& getitem(int32_t index);
    [[nodiscard]] const TTriRec& getitem(int32_t index) const;
    // A new triangle (definededge -1) appended at index fcnt.
    TTriRec& add();
    void deleteItem(int32_t index);
    void clear();
    // Room for the triangles and edges of a network of this many points.
    void reserve(size_t points);
    // Fewer than three other triangles share an edge with the triangle at index.
    [[nodiscard]] bool isEdge(int32_t index) const;

    // --- Slots, for the surface's own walks.
    [[nodiscard]] int32_t slotCount() const { return static_cast<int32_t>(recs_.size()); }
    [[nodiscard]] bool isLive(int32_t slot) const;
    [[nodiscard]] TTriRec& slot(int32_t s) { return recs_[static_cast<size_t>(s)]; }
    [[nodiscard]] const TTriRec& slot(int32_t s) const { return recs_[static_cast<size_t>(s)]; }
    [[nodiscard]] int32_t slotOf(int32_t index) const;
    [[nodiscard]] int32_t indexOf(int32_t slot) const;
    int32_t addSlot();
    void deleteSlot(int32_t slot);
    // Every live slot sharing the edge (a, b) in either direction, in slot order.
    void slotsOnEdge(uint32_t a, uint32_t b, std::vector<int32_t>& out) const;
    // The same for an edge (a, b) of the live slot s, answered from the neighbours a build left
    // while no triangle has changed since.
    void slotsOnEdgeOf(int32_t s, uint32_t a, uint32_t b, std::vector<int32_t>& out) const;
    // While on, adding and deleting slots leave the index <-> slot counts to be made again at the
    // next question or when turned off: a build of many points asks none.
    void setBulk(bool on);
    // Records the triangle's current vertices as its edges; call after changing a, b or c.
    void setVertices(int32_t slot, uint32_t a, uint32_t b, uint32_t c);
    // Takes the records of a finished build as the whole list, in their order, with the slot
    // across each of their edges (corner k to corner k + 1 at 3 * slot + k; -1 on the outer
    // edge). The index of edges is made when first needed.
    void adopt(std::vector<TTriRec, ThugeRoom<TTriRec>>&& records,
               std::vector<int32_t, ThugeRoom<int32_t>>&& neighbours);

private:
    // The triangles on one edge: the first four inline, any more in more_ under the same key.
    // A free entry has the key kNoEdge.
    struct TedgeSlots {
        uint64_t key = 0;
        int32_t n = 0;
        int32_t s[4] = {0, 0, 0, 0};
    };
    static constexpr uint64_t kNoEdge = ~uint64_t{0};

    std::vector<TTriRec, ThugeRoom<TTriRec>> recs_;
    // Per slot: 0 deleted, else live, with its edges in the index or not yet given any.
    static constexpr uint8_t kLinked = 1;
    static constexpr uint8_t kNoEdgesYet = 2;
    std::vector<uint8_t> alive_;
    // Counts of live slots; while a bulk build runs it is left to be counted again when asked.
    mutable std::vector<int32_t> tree_;
    mutable bool treeStale_ = false;
    bool bulk_ = false;
    int32_t live_ = 0;
    // The edge index: open addressing with linear probing over a power-of-two table, at most
    // three quarters full; an entry removed pulls the entries after it back, so no marks of removal
    // are left.
    std::vector<TedgeSlots, ThugeRoom<TedgeSlots>> edges_;
    size_t edgeCount_ = 0;
    std::unordered_map<uint64_t, std::vector<int32_t>> more_;
    // Left by adopt until the edge index is made: the slots across each slot's edges.
    std::vector<int32_t, ThugeRoom<int32_t>> across_;
    bool edgesPending_ = false;

    // Makes the edge index of the adopted triangles, if not made yet.
    void makePendingEdges() const;

    [[nodiscard]] TedgeSlots* findEdge(uint64_t key);
    [[nodiscard]] const TedgeSlots* findEdge(uint64_t key) const;
    TedgeSlots& edgeFor(uint64_t key);
    void eraseEdge(TedgeSlots* e);
    void resizeEdges(size_t capacity);

    void treeAdd(int32_t slot, int32_t delta);
    void rebuildTree() const;
    void linkEdges(int32_t slot);
    void unlinkEdges(int32_t slot);
    void linkEdge(uint32_t a, uint32_t b, int32_t slot);
    void unlinkEdge(uint32_t a, uint32_t b, int32_t slot);
};

// A triangulated irregular network of 3D points, built by inserting one point at a time: the
// triangle holding the point is split in three and the new edges are made locally Delaunay by
// recursive flips. Each triangle keeps its plane, so the height anywhere is that of the plane of
// the triangle holding the position.
//
// A primed network starts from three enclosing vertices (indexes 0, 1, 2) far outside any data;
// their heights follow the mean of the data, and a triangle using one of them lies outside the
// convex hull of the data.
//
// The order of the triangles is that of a build scanning the whole list: a new point's triangle
// is the first one in index order holding it, and a flip's neighbour is the first one below the
// count at the start of the insertion sharing the edge. Both are found without scanning: points
// are located by walking from a nearby triangle (the last one made, or the triangle of the
// nearest of a sample of earlier vertices) across the edges the point lies beyond, then among
// the triangles touching the point found the one of lowest index; neighbours come from an index
// of edges to triangles.
class Ttri : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttri, "r_3d")

    static constexpr double enclosingReach = 1073741823.5;
    static constexpr int32_t flipLimit = 500;

    Ttri();
    ~Ttri() override;
    Ttri(const Ttri&) = delete;
    Ttri& operator=(const Ttri&) = delete;

    std::unique_ptr<TplaneLite> plane;
    Txyzvalues fxyz;
    Txyzvalues fxyzNormals;
    double totalz = 0;
    int32_t last = -1;
    bool abort = false;
    bool debug = false;
    bool primed = false;
    bool useSmoothing = false;
    std::unique_ptr<TtriList> tri;
    double minx = 0;
    double miny = 0;
    double minz = 0;
    double maxx = 0;
    double maxy = 0;
    double maxz = 0;
    double snap = 0;
    // The text of the last refused file or failed build step; empty when none.
    std::string lastError;

    void clear(bool start);
    [[nodiscard]] const Txyzvalues& xyz() const { return fxyz; }
    void setXyz(const Txyzvalues& points);
    void addpoint(double x, double y, double z);

    [[nodiscard]] int32_t InOrOnTriangle(double x, double y);
    [[nodiscard]] double height(int32_t index, double x, double y);
    [[nodiscard]] double height(double x, double y);
    void refreshNormals();

    void deletePoint(int32_t index);
    [[nodiscard]] bool isValid(int32_t index) const;
    [[nodiscard]] bool valid() const { return minx < maxx && miny < maxy; }
    [[nodiscard]] TplaneLite* getPlane(double x, double y);
    [[nodiscard]] double direction(double x, double y);
    [[nodiscard]] double slope(double x, double y);
    [[nodiscard]] double slope(int32_t index);
    [[nodiscard]] double area(int32_t index) const;
    void centroid(int32_t index, double& x, double& y) const;
    void InitFromTriangles(const Txyzvalues& triples);
    void InitFromVertices(const Txyzvalues& vertices, const std::vector<uint32_t>& indexes);
    void updateBounds();
    // Writes the text file through a temporary file; false (lastError set) when it fails.
    [[nodiscard]] bool savetofile(const std::string& filename);
    // Reads the text file and rebuilds the network unprimed. A file that cannot be read, a vertex
    // or triangle line that does not read as three numbers, or a triangle naming a vertex the
    // file does not hold refuses the file with a message naming the line; the network is then
    // left as it was.
    [[nodiscard]] bool loadfromfile(const std::string& filename);

    // The angle a flip weighs at a corner: the law of cosines, pi for a corner on the segment
    // between the other two.
    [[nodiscard]] static double cornerAngle(double x1, double y1, double x2, double y2, double x3,
                                            double y3);
    // Whether the edge a-b between p and e is to be flipped: the corners at p and at e, each
    // taken by cornerAngle, add up to more than pi. The same answer as adding the two angles.
    [[nodiscard]] static bool anglesExceedPi(const xyzrec& a, const xyzrec& b, const xyzrec& p,
                                             const xyzrec& e);
    // The slot of the triangle holding the position (lowest index first); -1 for none.
    [[nodiscard]] int32_t locateSlot(double x, double y);

private:
    int32_t flipCount_ = 0;
    // The corners of the last triangle updated, whose plane the working plane is to become.
    std::array<double, 9> planeCorners_{};
    bool planeUnfinished_ = false;
    int32_t lastSlot_ = -1;
    // One live slot per vertex whose triangle used it when made; checked before use.
    std::vector<int32_t> vertexSlot_;
    // First vertex index at each exact position, for the copy test with snap 0.
    std::unordered_map<uint64_t, std::vector<int32_t>> cells_;
    double cellSize_ = 0;
    // The table above no longer holds every vertex: made again when next asked.
    bool cellsStale_ = false;
    // While setXyz places points with no snap, the copies are known from one sort of the points
    // beforehand and the table is left alone.
    bool copiesKnown_ = false;
    uint64_t sampleState_ = 0x9E3779B97F4A7C15ULL;
    // A grid over the data's bounds holding the last vertex put in each cell, where walks start;
    // made again each time the vertices double.
    std::vector<int32_t> startCells_;
    int32_t gridCols_ = 0;
    int32_t gridRows_ = 0;
    double gridCell_ = 1;
    double gridX0_ = 0;
    double gridY0_ = 0;
    size_t gridBuiltAt_ = 0;
    std::vector<int32_t> scratch_;
    std::vector<int32_t> queue_;

    bool insert(double x, double y, double z, int32_t given);
    // Builds the network of the points in the order given on a compact record of corners and
    // neighbours, as long as every triangle it makes stays clearly turned one way, every point
    // lands clearly inside one triangle and every flip keeps its four corners convex; false (the
    // network then to be built again point by point) at the first step that is not that plain.
    // same: per point, the earlier point at the same position or -1.
    bool buildPlain(const Txyzvalues& points, const std::vector<int32_t>& same);
    [[nodiscard]] int32_t findCopy(double x, double y);
    [[nodiscard]] uint64_t cellKey(double x, double y) const;
    void rememberVertex(int32_t index);
    void rebuildVertexCells();
    void addTriangle(uint32_t a, uint32_t b, uint32_t c);
    void updateTri(int32_t slot, uint32_t a, uint32_t b, uint32_t c);
    // Stores the corners as given with the bounds and plane through them.
    void setCorners(int32_t slot, uint32_t a, uint32_t b, uint32_t c);
    bool flip(uint32_t a, uint32_t b, uint32_t p, int32_t excluded1, int32_t excluded2,
              int32_t limit);
    [[nodiscard]] bool holds(const TTriRec& t, double x, double y) const;
    [[nodiscard]] int32_t walkStart(double x, double y);
    void rebuildStartGrid();
    [[nodiscard]] size_t gridCellOf(double x, double y) const;
    [[nodiscard]] int32_t scanSlot(double x, double y) const;
    void fail(const std::string& text);
    void setPlaneFrom(int32_t index);
    void finishPlane();
    void vertexNormals();
};

} // namespace qv

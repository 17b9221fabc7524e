#pragma once

// The node/link network of the topology engine: links are polylines between two nodes, every
// node keeps the link ends that meet at it sorted by bearing, and every link knows the source
// polygon and, after assembly, the result polygon on each of its sides.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "topology/TtolGrid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TlinkLite;

// One end of one link at a node.
struct TspokeLite {
    TlinkLite* link = nullptr;
    // Clockwise from +y, 0..2pi, of the link's first segment as it leaves the node.
    double bearing = 0;
    // True when the link starts at this node.
    bool goingForward = false;
};

class TnodeLite {
public:
    double x = 0;
    double y = 0;
    // Sorted by ascending bearing; among equal bearings the newest comes first.
    std::vector<TspokeLite> spokes;
    // Creation order within the network (the node scan order of FindNode).
    uint64_t serial = 0;

    // Adds the spoke of a link end: forward when the link starts here.
    void add(TlinkLite& link, bool goingForward);
    // Removes the spoke of the link with the direction, and the link's other spoke, clearing both
    // node references of the link. False (after a report) when the spoke is missing.
    bool remove(TlinkLite& link, bool goingForward);
};

class TlinkLite {
public:
    TnodeLite* start = nullptr;
    TnodeLite* finish = nullptr;
    int32_t leftid = -1;
    int32_t rightid = -1;
    int32_t rightIndex = -1;
    int32_t leftIndex = -1;
    int32_t index = 0;
    bool leftUsed = false;
    bool rightUsed = false;
    bool enabled = true;
    int32_t level = 0;
    Txyvalues xy;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
};

namespace r_nodesLinks {
// Snaps every vertex of the lines and polygons of g to a grid of 2^32 - 1 steps across the
// collection's box, removes consecutive duplicates, rings below four vertices, lines below two
// and objects left without parts, and returns the grid step (the larger of the two axes'; the
// other axis's step when one axis has no extent, trig's tolerance when neither has).
double tidyCoordinates(TgobArray& g);
// tidyCoordinates of a drawing in two steps, for a caller that goes through every object next:
// the grid is fixed from g's box when this is made, and run tidies the objects, handing each
// one that stays to `each` as soon as it is tidied, so that both happen in one pass.
class TdrawingSnap {
public:
    explicit TdrawingSnap(TgobArray& g);
    // The grid step, as tidyCoordinates answers it.
    [[nodiscard]] double step() const;
    // Where run puts a vertex.
    [[nodiscard]] xyrec operator()(const xyrec& p) const;
    void run(const std::function<void(Tgob&)>& each = {});
    // After a run whose `each` changed no box: the box g.updateBounds would now find, gathered
    // on the way. False when run could not tell it (it met an empty slot or a side that is not a
    // number): then only updateBounds can.
    [[nodiscard]] bool keptBox(double& left, double& bottom, double& right, double& top) const;

private:
    TgobArray& g;
    double x1 = 0, y1 = 0, sx = 0, sy = 0;
    void takeBox(const Tgob& gob);
    // The box of the objects kept so far that updateBounds counts, as it would find it.
    bool boxKnown = true;
    bool boxStarted = false;
    double kx1 = 0, ky1 = 0, kx2 = 0, ky2 = 0;
};
// The same on polylines, which all stay in the set (also those left with fewer than two
// vertices).
double tidyCoordinates(TpolyXyValues& lines);
// Where tidyCoordinates (the polyline form) puts each vertex of these lines: a caller that
// assembles snapped line work can map the grid points back onto the vertices they came from.
class TgridSnap {
public:
    explicit TgridSnap(const TpolyXyValues& lines);
    [[nodiscard]] xyrec operator()(const xyrec& p) const;
    // The grid step, as tidyCoordinates answers it.
    [[nodiscard]] double step() const;

private:
    double x1 = 0, y1 = 0, sx = 0, sy = 0;
};
// The polygon of g under a point inside the polygon p (g.hitPoly): first at p's seed point; when
// that point lies on a border of g (it sits on p's middle height, where a shared edge of
// neighbours may run) and hits nothing, at points inside p at other heights. -1 for none.
int32_t hitInside(TgobArray& g, const TpolyXyValues& p);
} // namespace r_nodesLinks

class TlinksLite : public TqvObject {
public:
    QV_CLASS_NAMES(TlinksLite, "r_nodesLinks")

    TlinksLite();
    ~TlinksLite() override;
    TlinksLite(const TlinksLite&) = delete;
    TlinksLite& operator=(const TlinksLite&) = delete;

    int32_t maxLevel = 0;
    std::vector<std::unique_ptr<TgobArray>> polys;
    std::vector<std::unique_ptr<TlinkLite>> links;
    std::vector<std::unique_ptr<TnodeLite>> nodes;
    std::unique_ptr<TgobArray> outer;
    std::vector<std::string> levelNames;
    std::function<void(TlinkLite&)> onNeedLevel;

    void clear();
    // The node within trig's equality tolerance of (x, y) on both axes that was made first, its
    // coordinates written back into x and y; a new node when none is near.
    TnodeLite* FindNode(double& x, double& y);
    void MakeFromLines(TgobArray& g);
    void MakeFromLines(TpolyXyValues& lines);
    // Shared boundaries of consistently oriented polygons become single links; leaves trig's
    // equality tolerance set to the network's and assembles the dissolved outlines.
    void MakeFromPolys2(TgobArray& g);
    void deleteLink(TlinkLite* link);
    void DeleteRedundantNodes();
    void DeleteDangles();
    [[nodiscard]] std::string levelName(int32_t index, int32_t count) const;
    void RemakeLinkLevels();

    // Polygon assembly.
    TgobArray& allPolys(bool withDangles = true);
    TgobArray& makePolys();
    // The polygons of a region made of faces of the last assembly (those inRegion accepts; the
    // outside, -1, never belongs). Faces joined across links make one part of the region; parts
    // that meet only at points stay apart. Each part's boundary is traced with the part on the
    // right, cut into simple rings where it passes a node twice, and each hole put into the
    // smallest outer ring of its part around it. Rings touch one another at most at points, as
    // in valid polygons.
    void regionPolys(const std::function<bool(int32_t)>& inRegion, TpolyPolyXYvalues& out);
    void makepolys(int32_t level);
    void SaveAsLines(TgobArray& g, int32_t level);
    void SaveExternalPolys(TgobArray& g);
    void SavePolys(TgobArray& g, int32_t level);

    // A new link with a copy of the vertices, joined to the nodes at its ends.
    TlinkLite& makeLink(const Txyvalues& xy);

private:
    void gridFor(double tolerance);
    void forgetNode(TnodeLite* node);
    // Removes links and nodes marked for removal, keeping the order of the others.
    void compact();
    TgobArray& collectionFor(int32_t level);
    void trace(TlinkLite& link, bool rightSide, int32_t level, TgobArray& result,
               TgobArray& islands);
    void stitchLevel(TgobArray& g, const std::function<bool(const TlinkLite&)>& take,
                     const std::string& caption, const std::vector<std::string>* fields);

    TtolGrid<TnodeLite*> grid_;
    bool gridValid_ = false;
    uint64_t nextSerial_ = 0;
    std::vector<TlinkLite*> deadLinks_;
    std::vector<TnodeLite*> deadNodes_;
};

} // namespace qv

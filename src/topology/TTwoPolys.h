#pragma once

// The overlay of a polygon A with a polygon or line B: clean line work of both, its network and
// faces, each face classed as in A only, B only, both, a gap or neither, and every answer read
// off the classed faces.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <memory>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TlinksLite;
class TvertexTidy;

class TTwoPolys : public TqvObject {
public:
    QV_CLASS_NAMES(TTwoPolys, "r_VecTidy")

    // Face classes, kept in each face's style number.
    static constexpr int32_t inNeither = 0;
    static constexpr int32_t inAonly = 1;
    static constexpr int32_t inBonly = 2;
    static constexpr int32_t inBoth = 3;
    static constexpr int32_t gap = 4;
    static constexpr int32_t dropped = -1;

    TTwoPolys();
    ~TTwoPolys() override;
    TTwoPolys(const TTwoPolys&) = delete;
    TTwoPolys& operator=(const TTwoPolys&) = delete;

    std::unique_ptr<TgobArray> source;
    // The classed faces (owned by lil); nullptr when the last load made none.
    TgobArray* g1 = nullptr;
    std::unique_ptr<TvertexTidy> vt;
    TpolyXyValues originalXY;
    // A and B share area (for a line B: A has faces of its own).
    bool fintersects = false;
    // The boundaries of A and B meet: they cross, or touch at points or along a stretch.
    bool fcuts = false;
    // The boundaries meet and A and B share no area.
    bool ftouch = false;
    bool fAinB = true;
    bool fBinA = true;
    std::unique_ptr<TlinksLite> lil;

    [[nodiscard]] bool intersects() const { return fintersects; }
    [[nodiscard]] bool cuts() const { return fcuts; }
    [[nodiscard]] bool touches() const { return ftouch; }
    [[nodiscard]] bool AinB() const { return fAinB; }
    [[nodiscard]] bool BinA() const { return fBinA; }
    [[nodiscard]] TvertexTidy& vertexTidy() { return *vt; }

    void load(const Tgob& a, const Tgob& b);
    void load(const TpolyXyValues& a, const TpolyXyValues& b);
    void loadForA(const Tgob& a, const Tgob& b);
    void loadForA(const TpolyXyValues& a, const TpolyXyValues& b);
    void loadForA(const TpolyXyValues& a, const TpolyXyValues& b, double x1, double y1, double x2,
                  double y2);
    // Only a network of the line work of b's objects near the box (and the box's outline).
    TlinksLite& loadForBox(TgobArray* b, double x1, double y1, double x2, double y2, bool withBox);

    // The faces of a class, one polygon each.
    bool Aonly(TpolyPolyXYvalues& polys);
    bool AorAandBonly(TpolyPolyXYvalues& polys);
    bool intersection(TpolyPolyXYvalues& polys);
    // A's faces with the gaps between A and B (less those covered polygons fill): the largest
    // polygon they make.
    bool AorGaps(TpolyXyValues& xy);
    bool AorGaps(TpolyXyValues& xy, TgobArray* covered);
    // A's face at the seed with the gaps a line B closes off: the polygon that holds the seed,
    // else the largest.
    bool SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy, TgobArray* covered);
    // The union as one polygon with its holes; false when no one polygon holds it (A and B that
    // meet only at points, or not at all).
    bool Union(TpolyXyValues& xy);
    void PostCheckVertices(TpolyXyValues& xy);
    void PostCheckVertices(Tgob& b);

private:
    void doLoad(const TpolyXyValues& a, const TpolyXyValues& b, bool withBox, double x1, double y1,
                double x2, double y2);
    // B's runs of segments near the box become lines of the source; each run is remembered.
    bool loadRelevantLines(const TpolyXyValues& b, double x1, double y1, double x2, double y2);
    // B with its runs as the tidier snapped them.
    [[nodiscard]] TpolyXyValues snappedB(const TpolyXyValues& b) const;
    void buildNetwork();
    bool facesOf(TpolyPolyXYvalues& polys, bool (*take)(int32_t));
    void uncoverGaps(TgobArray& covered);
    // The polygons of the region made of the faces whose class take accepts.
    bool region(bool (*take)(int32_t), TpolyPolyXYvalues& polys);

    // A run of B's segments: its ring, its first and last vertex there, and its line in source.
    struct Trun {
        size_t ring = 0;
        size_t first = 0;
        size_t last = 0;
        int32_t object = 0;
    };
    std::vector<Trun> runs_;
};

} // namespace qv

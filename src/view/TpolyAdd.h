#pragma once

// The polygon edits of the brush, cutter, snap and join tools and of the edit actions: adding a
// brushed shape on top of or inside existing polygons, erasing and modifying with it, clipping
// shapes to line work and to outline polygons, cutting with lines, buffers and polygons, joining
// and snapping. Works in memory on an object collection; callers take the undo snapshots.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <memory>

namespace qv {

class Tgob;
class TgobArray;
class TgobArrays;
class TlinksLite;
class TpolyIntersect;
class TTwoPolys;

class TpolyAdd : public TqvObject {
public:
    QV_CLASS_NAMES(TpolyAdd, "r_PolyClip")

    TpolyAdd();
    ~TpolyAdd() override;
    TpolyAdd(const TpolyAdd&) = delete;
    TpolyAdd& operator=(const TpolyAdd&) = delete;

    std::unique_ptr<TTwoPolys> tp;
    // Crossings of lines with lines and rings; made on first use (intersector).
    std::unique_ptr<TpolyIntersect> pi;
    std::unique_ptr<TlinksLite> lil;
    // The polygons the last AddSimple or AddOverwrite appended.
    TiList newPolys;
    bool wantInsertVertices = false;
    // A closed cutting line inside a polygon keeps the enclosed part as a polygon of its own.
    bool retainCutterIsland = false;
    // Erasing settles a polygon whose boundary stays apart from the shape's (clear of it, inside
    // it, or holding it) without building the overlay of the two; the results are the same
    // either way.
    bool settleApart = true;

    void AddSimple(TgobArray* outline, TgobArray& g, const TpolyXyValues& shape);
    void AddOverwrite(TgobArray* outline, TgobArray& g, const TpolyXyValues& shape);
    void AddOverwrite(TgobArray* outline, TgobArray& g, const Txyvalues& ring);
    // Painting inside the enclosing polygon at clipIndex; a negative index lays the shape
    // underneath everything instead.
    void AddOverwrite(TgobArray* outline, TgobArray& g, const TpolyXyValues& shape,
                      int32_t clipIndex);
    void AddModify(TgobArray* outline, TgobArray& g, bool allowNewIslands,
                   const TpolyXyValues& shape, int32_t index);
    void AddModify(TgobArray* outline, TgobArray& g, bool allowNewIslands, const Txyvalues& ring,
                   int32_t index);
    // Polygons the shape overlaps are merged into it (or deleted when inside it) and the merged
    // shape is added; nothing is added when the shape lies inside a polygon.
    void AddMerge(TgobArray& g, const TpolyXyValues& shape);
    void AddMerge(TgobArray& g, const Txyvalues& ring);
    // The shape less every other polygon it overlaps, merged into the polygon at index; whether
    // the polygon grew.
    bool AddModifyClipped(TgobArray& g, int32_t index, const TpolyXyValues& shape);
    // Splits the polygon at index where the background's polygons lie over it, each piece a new
    // polygon inheriting from it; whether it was split.
    bool CutPolyWithBackground(TgobArray& g, int32_t index, TgobArray& background);
    // The parts of the shape outside every outline polygon; whether anything remains.
    bool OutsideOutline(TgobArray& outline, const TpolyXyValues& shape, TpolyPolyXYvalues& pieces);
    bool Erase(TgobArray& g, const TpolyXyValues& shape);
    bool Erase(TgobArray& g, int32_t clipIndex, const TpolyXyValues& shape);
    bool clipToB(TpolyXyValues& a, const TpolyXyValues& b);
    void clipToLines(TpolyXyValues& shape, TgobArrays* collections, double seedx, double seedy);
    void clipToLines(TpolyXyValues& shape, TgobArray* g, double seedx, double seedy,
                     int32_t excludeIndex);
    void Cutter(TgobArray& g, const Txyvalues& line);
    // insideMode: 0 preserve buffer segments, 1 delete them, 2 merge them.
    void BufferCutter(TgobArray& g, const TpolyXyValues& buffer, int32_t insideMode);
    void CutWithPoly(TgobArray& g, int32_t index);
    bool Join(TgobArray& g, int32_t a, int32_t b);
    bool Join(TgobArray& g, int32_t a, double preSnap, double x, double y, int32_t b);
    bool Join(TpolyXyValues& a, const TpolyXyValues& b);
    bool SnapAtoB(Tgob& a, Tgob& b, double preSnap, double seedx, double seedy);
    bool SnapAtoB(Tgob& a, Tgob& b);
    bool SnapAtoB(TgobArray& g, int32_t a, int32_t b);
    bool SnapA(TgobArray& g, int32_t index, double seedx, double seedy, double distance);
    void doPreSnap(TpolyXyValues& rings, const Tgob& b, double distance);
    // 0 nothing inside the outline, 1 the shape inside an outline polygon, 2 an outline polygon
    // inside the shape, 3 the shape was cut.
    int32_t clipToOutline(TgobArray& outline, const TpolyXyValues& shape,
                          TpolyPolyXYvalues& pieces);
    int32_t clipToOutline(TgobArray& outline, const Txyvalues& ring, TpolyPolyXYvalues& pieces);
    // One outline polygon given as rings, seen within the shape's bounds or the given box; the
    // pieces inside it are appended.
    void clipToOutline(const TpolyXyValues& outlineRings, const TpolyXyValues& shape,
                       TpolyPolyXYvalues& pieces);
    void clipToOutline(const TpolyXyValues& outlineRings, const TpolyXyValues& shape,
                       TpolyPolyXYvalues& pieces, double x1, double y1, double x2, double y2);
    void clipLineToOutline(TgobArray& outline, const Txyvalues& line, TpolyXyValues& lines);

    TpolyIntersect& intersector();

private:
    // The first piece replaces the object's rings, every further piece is appended as a new
    // polygon inheriting from it; the new indexes go to added when given.
    void applyPieces(TgobArray& g, int32_t index, const TpolyPolyXYvalues& pieces,
                     TiList* added = nullptr);
    int32_t appendPolygon(TgobArray& g, const TpolyXyValues& rings);
    void insertNodes(TgobArray& g, double tolerance);
    void layUnderneath(TgobArray& g, const TpolyXyValues& shape);
    // One clipping step of the shape against an outline polygon's rings seen within the box:
    // 0 no shared area, 1 the shape inside the polygon, 2 the polygon inside the shape, 3 cut
    // (the shared pieces whose interior point inOutline accepts are appended).
    // The rings of the last polygon the latest erase tried when it settled that one without an
    // overlay, left out of the engine until a caller needs its crossings.
    TpolyXyValues settledXY_;
    bool lastSettled_ = false;
    template <typename InOutline>
    int32_t outlineStep(const TpolyXyValues& rings, const TpolyXyValues& shape, double x1,
                        double y1, double x2, double y2, InOutline inOutline,
                        TpolyPolyXYvalues& pieces);
};

} // namespace qv

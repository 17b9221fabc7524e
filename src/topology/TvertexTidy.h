#pragma once

// Clean line work from lines and polygons digitised independently: vertices of different objects
// within a snap distance become identical, a vertex lying on another object's segment is
// inserted there, crossing segments are split, and the segments are chained into boundary lines
// from junction to junction.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TgobArray;

// A collected vertex (object i, part loop, vertex v) while snapping; after the segments are
// built, one distinct point with its degree in i.
struct Txyi {
    double x = 0;
    double y = 0;
    int32_t i = 0;
    int32_t loop = 0;
    int32_t v = 0;
};

// A segment between two of the collected points; `used` also marks a segment the crossing step
// left out as a repeat.
struct Tlnk {
    uint32_t a = 0;
    uint32_t b = 0;
    bool used = false;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
};

class TvertexTidy : public TqvObject {
public:
    QV_CLASS_NAMES(TvertexTidy, "r_VecTidy")

    TvertexTidy();
    ~TvertexTidy() override;
    TvertexTidy(const TvertexTidy&) = delete;
    TvertexTidy& operator=(const TvertexTidy&) = delete;

    std::vector<Txyi> xyi;
    std::vector<Tlnk> lnk;
    // The one tolerance of the tidier: vertices this close become one, a vertex this close to a
    // segment is inserted into it, and a crossing this close to an end is that end.
    double snap = 0.001;
    // The segments a segment may cross are found through a grid of their boxes instead of by
    // trying every later segment; the results are the same either way.
    bool segmentIndex = true;

    [[nodiscard]] TgobArray* g() const { return fg; }
    // Takes the drawing (not owned) and snaps its vertices in place.
    void setg(TgobArray& g);
    void initLinks();
    void insertIntersections(Txyvalues& xy);
    void insertIntersections(TpolyXyValues& xy);
    void SaveAsLines(TpolyXyValues& lines);
    // Fills `source` with the polygons the boundary lines form; with deleteIfNotInOriginal only
    // those whose seed lies in a polygon of the tidied drawing.
    void SaveAsPolygons(TgobArray& source, bool deleteIfNotInOriginal);

private:
    void snapVertexToVertex();
    void snapVertexToSegment();
    void boxOf(Tlnk& l) const;

    TgobArray* fg = nullptr;
    bool built_ = false;
    std::vector<int32_t> candidates_;
    // Working sets of the crossing and assembly steps, kept from one drawing to the next.
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

} // namespace qv

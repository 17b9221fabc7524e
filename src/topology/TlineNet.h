#pragma once

// Noded line work from loose polylines: every line is cut where it crosses another, after an
// optional extension of the free ends so that lines stopping just short of each other cross.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <memory>
#include <vector>

namespace qv {

class TgobArray;
class TpolyIntersect;

struct intersectRec {
    int32_t index = 0;
    double x = 0;
    double y = 0;
    // Vertex index plus fraction along the line.
    double u = 0;
};

class TlineNet : public TqvObject {
public:
    QV_CLASS_NAMES(TlineNet, "r_VecTidy")

    TlineNet();
    ~TlineNet() override;
    TlineNet(const TlineNet&) = delete;
    TlineNet& operator=(const TlineNet&) = delete;

    std::vector<boxrec> br;
    std::unique_ptr<TpolyIntersect> pi;
    std::vector<intersectRec> intersect;
    TpolyXyValues xy;

    void load(TgobArray& source);
    void loadRelevantLines(const TpolyXyValues& lines, double x1, double y1, double x2, double y2);
    void extendLines(double v);
    void findIntersections();
};

} // namespace qv

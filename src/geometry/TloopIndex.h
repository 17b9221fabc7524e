#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <vector>

namespace qv {

// A ring prepared for many point-in-ring questions: the same answers as TlineMan::inLoop (a ray
// towards increasing y, a point on the boundary outside, `trig->equality` read at each question)
// from an index over the ring's edges built once.
//
// Vocabulary: the ring's x extent is cut into buckets of equal width, and each edge is listed in
// every bucket its x-range meets, so a question tests only the edges listed in the bucket of its
// x. The bucket count follows the vertex count and shrinks when long edges would list too often.
// Edges with a coordinate that is not finite are tested for every question. The index keeps a
// copy of the edges: later changes of the ring do not reach it.
class TloopIndex {
public:
    TloopIndex() = default;
    explicit TloopIndex(const Txyvalues& ring);

    // Whether the point lies strictly inside the ring, as TlineMan::inLoop answers.
    [[nodiscard]] bool inLoop(double x, double y) const;

private:
    struct Tedge {
        double xi;
        double yi;
        double xj;
        double yj;
    };
    [[nodiscard]] size_t bucketOf(double x) const;

    double minx_ = 0;
    double maxx_ = -1;
    double scale_ = 0;
    size_t buckets_ = 0;
    // Bucket b lists edges_[start_[b]] .. edges_[start_[b + 1] - 1].
    std::vector<uint32_t> start_;
    std::vector<Tedge> edges_;
    std::vector<Tedge> always_;
};

// A polygon (outer ring, then holes) prepared the same way: TlineMan::inPolygon's answers, without
// its hit record.
class TpolygonIndex {
public:
    TpolygonIndex() = default;
    explicit TpolygonIndex(const TpolyXyValues& polygon);

    // Inside the outer ring and inside none of the holes.
    [[nodiscard]] bool inPolygon(double x, double y) const;

private:
    std::vector<TloopIndex> rings_;
};

} // namespace qv

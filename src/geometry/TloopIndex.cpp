/*
 * Sorts a ring's edges into buckets along x once, then answers point-in-ring questions by flipping
 * a flag for the edges that the upward ray crosses. The constructor picks the bucket count, lays
 * the bucket lists out in one array by a counting sort, and sets aside edges without a finite x. A
 * question walks those set aside and then a single bucket, stopping at the first edge the point
 * lies on. The polygon class asks its rings in order, outer ring first.
 */
#include "geometry/TloopIndex.h"

#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Lists per bucket beyond this many times the edge count make the buckets coarser.
constexpr size_t listingsPerEdge = 8;

} // namespace

TloopIndex::TloopIndex(const Txyvalues& ring) {
    std::vector<Tedge> finite;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const Tedge e{ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y};
        if (std::isfinite(e.xi) && std::isfinite(e.xj)) {
            finite.push_back(e);
            minx_ = finite.size() == 1 ? std::min(e.xi, e.xj) : std::min({minx_, e.xi, e.xj});
            maxx_ = finite.size() == 1 ? std::max(e.xi, e.xj) : std::max({maxx_, e.xi, e.xj});
        } else {
            always_.push_back(e);
        }
    }
    if (finite.empty())
        return;
    const double width = maxx_ - minx_;
    size_t buckets = std::max<size_t>(1, finite.size());
    while (true) {
        // bucketOf reads buckets_ and scale_, so both must be set before the listings are counted.
        // With 100 edges, 801 listings in 100 buckets exceed the limit of 800 and the next try
        // uses 50.
        buckets_ = buckets;
        scale_ = width > 0 && std::isfinite(width) ? static_cast<double>(buckets) / width : 0;
        size_t listings = 0;
        for (const Tedge& e : finite)
            listings += bucketOf(std::max(e.xi, e.xj)) - bucketOf(std::min(e.xi, e.xj)) + 1;
        if (buckets == 1 || listings <= listingsPerEdge * finite.size())
            break;
        buckets /= 2;
    }
    // Counts go one slot late, at b + 1, so the running sum makes start_[b] the place where bucket
    // b begins: counts 2, 0, 3 give 0, 2, 2, 5.
    start_.assign(buckets_ + 1, 0);
    for (const Tedge& e : finite)
        for (size_t b = bucketOf(std::min(e.xi, e.xj)); b <= bucketOf(std::max(e.xi, e.xj)); ++b)
            ++start_[b + 1];
    for (size_t b = 0; b < buckets_; ++b)
        start_[b + 1] += start_[b];
    edges_.resize(start_[buckets_]);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (const Tedge& e : finite)
        for (size_t b = bucketOf(std::min(e.xi, e.xj)); b <= bucketOf(std::max(e.xi, e.xj)); ++b)
            edges_[fill[b]++] = e;
}

// Monotonic in x, so an edge is listed in the bucket of every x its range holds.
size_t TloopIndex::bucketOf(double x) const {
    const double f = std::floor((x - minx_) * scale_);
    if (!(f > 0))
        return 0;
    // At x == maxx_ the quotient reaches buckets_, so it is capped to the last bucket.
    return f < static_cast<double>(buckets_ - 1) ? static_cast<size_t>(f) : buckets_ - 1;
}

bool TloopIndex::inLoop(double x, double y) const {
    const double eq = trig->equality;
    bool inside = false;
    // The plain test's steps for one edge: false for a point on the boundary, else whether the
    // edge crosses the ray.
    const auto onOrCrossed = [x, y, eq](const Tedge& e, bool& crossed) {
        crossed = false;
        if (e.xi == e.xj)
            return x == e.xi && std::min(e.yi, e.yj) <= y && y <= std::max(e.yi, e.yj);
        // Half open, so that a vertex shared by two edges running the same way in x counts once;
        // the right end is therefore checked for the boundary alone.
        if (!((e.xi <= x && x < e.xj) || (e.xj <= x && x < e.xi)))
            return x == std::max(e.xi, e.xj) && !(std::fabs((e.xi > e.xj ? e.yi : e.yj) - y) > eq);
        const double h = e.yi + (e.yj - e.yi) * ((x - e.xi) / (e.xj - e.xi));
        if (h - y > eq) {
            crossed = true;
            return false;
        }
        return !(y - h > eq);
    };
    bool crossed = false;
    for (const Tedge& e : always_) {
        if (onOrCrossed(e, crossed))
            return false;
        inside ^= crossed;
    }
    if (buckets_ == 0 || !(x >= minx_ && x <= maxx_))
        return inside;
    const size_t b = bucketOf(x);
    for (uint32_t k = start_[b]; k < start_[b + 1]; ++k) {
        if (onOrCrossed(edges_[k], crossed))
            return false;
        inside ^= crossed;
    }
    return inside;
}

TpolygonIndex::TpolygonIndex(const TpolyXyValues& polygon) {
    rings_.reserve(polygon.size());
    for (const Txyvalues& ring : polygon)
        rings_.emplace_back(ring);
}

bool TpolygonIndex::inPolygon(double x, double y) const {
    if (rings_.empty())
        return false;
    bool result = rings_[0].inLoop(x, y);
    // A point on a hole's edge is outside that hole and so stays inside the polygon.
    for (size_t k = 1; result && k < rings_.size(); ++k)
        result = !rings_[k].inLoop(x, y);
    return result;
}

} // namespace qv

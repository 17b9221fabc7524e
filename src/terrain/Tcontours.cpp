/*
 * Grows loose contour segments into lines, kept apart by height, and turns them into line objects.
 * Tcontours finds the record for a height by binary search in zList, and that record extends the
 * first line whose end the segment meets, looked up through the hash ends_. The hash holds lines
 * by index under the cells of their end points, so a change to an end or to the numbering of lines
 * has to be matched there. Call tidy before save if separate pieces are to be joined, because save
 * moves the lines out of the records.
 */
#include "terrain/Tcontours.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Also the side of a hash cell: points that meet are then at most one cell apart on each axis,
// which the nine-cell search in firstLineAt relies on.
constexpr double meet = 0.01;

int64_t cellOf(double v) {
    // floor, not truncation, so that the cells on both sides of zero are equally wide: 12.345
    // falls in cell 1234 and -0.005 in cell -1.
    const double c = std::floor(v / meet);
    if (std::isnan(c))
        return 0;
    return static_cast<int64_t>(std::clamp(c, -1e15, 1e15));
}

uint64_t keyOf(int64_t cx, int64_t cy) {
    // Two 32-bit halves are plenty: a clash of far cells costs only a wasted comparison.
    return (static_cast<uint64_t>(cx) << 32) ^ (static_cast<uint64_t>(cy) & 0xffffffffu);
}

bool same(const xyrec& p, const xyrec& q) {
    return std::fabs(p.x - q.x) < meet && std::fabs(p.y - q.y) < meet;
}

} // namespace

void TcontourRec::indexEnd(uint32_t line, bool last) {
    const Txyvalues& l = lines[line];
    const xyrec& p = last ? l.back() : l.front();
    ends_[keyOf(cellOf(p.x), cellOf(p.y))].push_back(line * 2 + (last ? 1 : 0));
}

// p must be the point the end was indexed under, so add calls this before it inserts the new
// point; afterwards the key could lead to another cell.
void TcontourRec::unindexEnd(uint32_t line, bool last, const xyrec& p) {
    auto it = ends_.find(keyOf(cellOf(p.x), cellOf(p.y)));
    if (it == ends_.end())
        return;
    auto& v = it->second;
    const uint32_t code = line * 2 + (last ? 1 : 0);
    const auto at = std::find(v.begin(), v.end(), code);
    if (at != v.end())
        v.erase(at);
    if (v.empty())
        ends_.erase(it);
}

void TcontourRec::rebuildIndex() {
    ends_.clear();
    for (uint32_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        indexEnd(i, false);
        indexEnd(i, true);
    }
}

int64_t TcontourRec::firstLineAt(const xyrec& p) const {
    // Points within 0.01 of p lie in p's hash cell or one of its eight neighbours.
    int64_t best = INT64_MAX;
    const int64_t cx = cellOf(p.x);
    const int64_t cy = cellOf(p.y);
    for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) {
            const auto it = ends_.find(keyOf(cx + dx, cy + dy));
            if (it == ends_.end())
                continue;
            for (const uint32_t code : it->second) {
                const int64_t line = code / 2;
                // A higher index cannot win, so the result does not depend on the order of the
                // codes in a cell.
                if (line >= best)
                    continue;
                const Txyvalues& l = lines[static_cast<size_t>(line)];
                if (same(p, (code & 1) != 0 ? l.back() : l.front()))
                    best = line;
            }
        }
    }
    return best;
}

// One line takes the segment: if the other end meets a second line, the two stay apart until tidy.
void TcontourRec::add(double x1, double y1, double x2, double y2) {
    changed = true;
    const xyrec e1{x1, y1};
    const xyrec e2{x2, y2};
    // The first line in order that either end meets takes the segment.
    const int64_t line = std::min(firstLineAt(e1), firstLineAt(e2));
    if (line == INT64_MAX) {
        lines.push_back({e1, e2});
        const auto i = static_cast<uint32_t>(lines.size() - 1);
        indexEnd(i, false);
        indexEnd(i, true);
        return;
    }
    auto& l = lines[static_cast<size_t>(line)];
    const auto li = static_cast<uint32_t>(line);
    const bool atFirst = same(e1, l.front()) || same(e2, l.front());
    if (atFirst) {
        // The meeting end is dropped in favour of the line's own point. With a line (0, 0)-(5, 0),
        // the segment (0, 0)-(0, 3) puts (0, 3) in front.
        const xyrec put = same(e1, l.front()) ? e2 : e1;
        unindexEnd(li, false, l.front());
        l.insert(l.begin(), put);
        indexEnd(li, false);
    } else {
        const xyrec put = same(e1, l.back()) ? e2 : e1;
        unindexEnd(li, true, l.back());
        l.push_back(put);
        indexEnd(li, true);
    }
}

void TcontourRec::addLine(Txyvalues line) {
    if (line.size() < 2)
        return;
    lines.push_back(std::move(line));
    // The ends are indexed, so later segments can still grow this line.
    const auto i = static_cast<uint32_t>(lines.size() - 1);
    indexEnd(i, false);
    indexEnd(i, true);
}

void TcontourRec::tidy(TlineMan& lm) {
    if (!changed)
        return;
    lm.StitchLines(lines, 0.1);
    lm.StitchLines(lines, 0.1);
    changed = false;
    // Stitching can change the index and the ends of a line, so the old codes no longer hold.
    rebuildIndex();
}

TpolyXyValues TcontourRec::takeLines() {
    TpolyXyValues taken = std::move(lines);
    lines.clear();
    ends_.clear();
    return taken;
}

Tcontours::Tcontours() = default;
Tcontours::~Tcontours() = default;

TlineMan& Tcontours::lineMan() {
    if (lineman != nullptr)
        return *lineman;
    if (!ownLineMan_)
        ownLineMan_ = std::make_unique<TlineMan>();
    return *ownLineMan_;
}

TcontourRec& Tcontours::find(double height) {
    const auto at = std::lower_bound(zList.begin(), zList.end(), height,
                                     [](const xyrec& e, double h) { return e.y < h; });
    if (at != zList.end() && at->y == height)
        return *a[static_cast<size_t>(at->x)];
    // Records sit behind pointers, so a reference handed out earlier stays good while a grows.
    // zList gets the new entry at the place searched, which keeps it sorted.
    a.push_back(std::make_unique<TcontourRec>(height));
    zList.insert(at, xyrec{static_cast<double>(a.size() - 1), height});
    return *a.back();
}

void Tcontours::add(double x1, double y1, double x2, double y2, double height) {
    if (x1 == x2 && y1 == y2)
        return;
    find(height).add(x1, y1, x2, y2);
}

void Tcontours::addLine(double height, Txyvalues line) {
    find(height).addLine(std::move(line));
}

void Tcontours::tidy() {
    for (auto& r : a)
        r->tidy(lineMan());
}

void Tcontours::save(TgobArray& objects) {
    objects.clear();
    // zList gives the heights in ascending order; a itself is in order of first use.
    for (const xyrec& e : zList) {
        TcontourRec& r = *a[static_cast<size_t>(e.x)];
        const std::string caption =
            os != nullptr ? os->DoubleToString(2, r.z) : Tos::DoubleToStringUK(2, r.z);
        for (Txyvalues& line : r.takeLines()) {
            if (line.size() < 2)
                continue;
            Tgob* g = objects.add(2, std::move(line));
            if (g == nullptr)
                continue;
            g->z = r.z;
            g->fcaption = caption;
        }
    }
}

} // namespace qv

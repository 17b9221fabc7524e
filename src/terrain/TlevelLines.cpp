#include "terrain/TlevelLines.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool TlevelLines::takeEnd(const xyrec& p, End& end) {
    const auto it = open_.find(keyOf(p));
    if (it == open_.end())
        return false;
    end = it->second;
    open_.erase(it);
    return true;
}

void TlevelLines::forget(const xyrec& p, End end) {
    const auto [first, last] = open_.equal_range(keyOf(p));
    for (auto it = first; it != last; ++it) {
        if (it->second.line == end.line && it->second.back == end.back) {
            open_.erase(it);
            return;
        }
    }
}

void TlevelLines::remember(const xyrec& p, End end) {
    open_.emplace(keyOf(p), end);
}

std::vector<xyrec> TlevelLines::runFrom(uint32_t from, bool fromBack) const {
    const Line& l = lines_[from];
    std::vector<xyrec> run;
    run.reserve(l.size());
    run.insert(run.end(), l.head.rbegin(), l.head.rend());
    run.insert(run.end(), l.tail.begin(), l.tail.end());
    if (fromBack)
        std::reverse(run.begin(), run.end());
    return run;
}

void TlevelLines::add(const xyrec& p, const xyrec& q) {
    End ep{};
    End eq{};
    const bool atP = takeEnd(p, ep);
    const bool atQ = takeEnd(q, eq);
    if (!atP && !atQ) {
        const auto id = static_cast<uint32_t>(lines_.size());
        Line l;
        l.tail = {p, q};
        lines_.push_back(std::move(l));
        remember(p, {id, false});
        remember(q, {id, true});
        return;
    }
    if (atP != atQ) {
        // One end continues a line: the other becomes its new end.
        const End e = atP ? ep : eq;
        const xyrec& added = atP ? q : p;
        lines_[e.line].push(e.back, added);
        remember(added, e);
        return;
    }
    if (ep.line == eq.line) {
        // The segment joins the line's two ends: a ring, no longer open.
        lines_[ep.line].push(ep.back, q);
        return;
    }
    // Two lines meet through the segment: the shorter is copied onto the longer's end.
    const bool pKeeps = lines_[ep.line].size() >= lines_[eq.line].size();
    const End keep = pKeeps ? ep : eq;
    const End gone = pKeeps ? eq : ep;
    const std::vector<xyrec> run = runFrom(gone.line, gone.back);
    Line& survivor = lines_[keep.line];
    for (const xyrec& pt : run)
        survivor.push(keep.back, pt);
    // The absorbed line's far end is now the survivor's end on that side.
    const xyrec far = run.back();
    forget(far, {gone.line, !gone.back});
    remember(far, keep);
    Line& dead = lines_[gone.line];
    dead.alive = false;
    dead.head = {};
    dead.tail = {};
}

void TlevelLines::takeLines(TpolyXyValues& out, double shortest) {
    for (uint32_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].alive)
            continue;
        std::vector<xyrec> pts = runFrom(i, false);
        double length = 0;
        for (size_t k = 1; k < pts.size() && length < shortest; ++k)
            length += std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
        if (pts.size() >= 2 && !(length < shortest))
            out.push_back(std::move(pts));
    }
    lines_.clear();
    open_.clear();
}

} // namespace qv

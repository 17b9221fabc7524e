#include "terrain/TlevelLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

size_t hashOf(uint64_t x, uint64_t y) {
    const uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y + 0x632BE59BD9B4E019ull);
    return static_cast<size_t>(h ^ (h >> 29));
}

} // namespace

TlevelLines::Key TlevelLines::keyOf(const xyrec& p) {
    // +0.0 and −0.0 are one point.
    const double x = p.x + 0.0;
    const double y = p.y + 0.0;
    Key k{};
    std::memcpy(&k.x, &x, sizeof x);
    std::memcpy(&k.y, &y, sizeof y);
    return k;
}

const xyrec& TlevelLines::point(int64_t e) {
    const Seg& s = seg(e / 2);
    return (e & 1) != 0 ? s.q : s.p;
}

void TlevelLines::grow() {
    std::vector<Slot> old(std::max<size_t>(16, 2 * open_.size()), Slot{{}, -1});
    old.swap(open_);
    const size_t mask = open_.size() - 1;
    for (const Slot& s : old) {
        if (s.end < 0)
            continue;
        size_t i = hashOf(s.key.x, s.key.y) & mask;
        while (open_[i].end >= 0)
            i = (i + 1) & mask;
        open_[i] = s;
    }
}

void TlevelLines::vacate(size_t i) {
    const size_t mask = open_.size() - 1;
    open_[i].end = -1;
    --openCount_;
    for (size_t j = (i + 1) & mask; open_[j].end >= 0; j = (j + 1) & mask) {
        const size_t home = hashOf(open_[j].key.x, open_[j].key.y) & mask;
        // Slot j stays unless its home lies cyclically after the hole and up to j.
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays)
            continue;
        open_[i] = open_[j];
        open_[j].end = -1;
        i = j;
    }
}

// Joins end e to an end waiting at its point, or leaves it waiting there.
void TlevelLines::meet(int64_t e) {
    const Key k = keyOf(point(e));
    for (size_t r = recentCount_; r-- > 0;) {
        if (recent_[r].key == k) {
            const int64_t f = recent_[r].end;
            link(e) = f;
            link(f) = e;
            std::copy(recent_ + r + 1, recent_ + recentCount_, recent_ + r);
            --recentCount_;
            return;
        }
    }
    if (recentCount_ == kRecent) {
        wait(recent_[0]);
        std::copy(recent_ + 1, recent_ + kRecent, recent_);
        --recentCount_;
    }
    if (openCount_ > 0) {
        const size_t mask = open_.size() - 1;
        for (size_t i = hashOf(k.x, k.y) & mask; open_[i].end >= 0; i = (i + 1) & mask) {
            if (open_[i].key == k) {
                const int64_t f = open_[i].end;
                link(e) = f;
                link(f) = e;
                vacate(i);
                return;
            }
        }
    }
    recent_[recentCount_++] = {k, e};
}

// Puts a waiting end into the table.
void TlevelLines::wait(const Slot& s) {
    if (2 * (openCount_ + 1) > open_.size())
        grow();
    const size_t mask = open_.size() - 1;
    size_t i = hashOf(s.key.x, s.key.y) & mask;
    while (open_[i].end >= 0)
        i = (i + 1) & mask;
    open_[i] = s;
    ++openCount_;
}

void TlevelLines::add(const xyrec& p, const xyrec& q) {
    const auto k = static_cast<int64_t>(count_);
    // The first block grows as segments come, so that the many levels of a steep or rough
    // surface that hold a few segments each cost no more than those segments; a level that
    // fills it takes whole blocks from then on.
    if ((count_ >> kBlockBits) == blocks_.size()) {
        blocks_.emplace_back();
        if (blocks_.size() > 1)
            blocks_.back().reserve(size_t{1} << kBlockBits);
    }
    blocks_.back().push_back({p, q, {-1, -1}, false});
    ++count_;
    meet(2 * k);
    meet(2 * k + 1);
}

void TlevelLines::takeLines(TpolyXyValues& out, double shortest) {
    const size_t n = count_;
    // Follows the links from end e onwards, appending the far point of each segment met; answers
    // the last end reached.
    const auto follow = [&](int64_t e, Txyvalues& pts) {
        for (int64_t f = link(e); f >= 0; f = link(e)) {
            Seg& s = seg(f / 2);
            if (s.used)
                break;
            s.used = true;
            e = f ^ 1;
            pts.push_back((e & 1) != 0 ? s.q : s.p);
        }
        return e;
    };
    Txyvalues back;
    for (size_t k = 0; k < n; ++k) {
        Seg& first = seg(static_cast<int64_t>(k));
        if (first.used)
            continue;
        first.used = true;
        const auto start = static_cast<int64_t>(2 * k);
        Txyvalues pts = {first.p, first.q};
        const int64_t last = follow(start + 1, pts);
        // A line that came back to its first segment is a ring; any other also runs the other
        // way from it.
        if (link(last) != start) {
            back.clear();
            follow(start, back);
            pts.insert(pts.begin(), back.rbegin(), back.rend());
        }
        double length = 0;
        for (size_t i = 1; i < pts.size() && length < shortest; ++i)
            length += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        if (!(length < shortest))
            out.push_back(std::move(pts));
    }
    blocks_.clear();
    blocks_.shrink_to_fit();
    count_ = 0;
    open_.clear();
    openCount_ = 0;
    recentCount_ = 0;
}

} // namespace qv

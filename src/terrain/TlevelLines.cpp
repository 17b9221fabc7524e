/*
 * Chains loose segments into lines while they arrive. add looks up both ends of a segment among
 * the waiting ends, then starts a line, lengthens one, closes a ring or has join merge two. A
 * waiting end is a number, line index times two plus side, held first in the short recent_ list
 * and later in the open_ hash table. Whatever moves an end must keep that number true, or later
 * segments attach to the wrong line. takeLines puts the points in order, filters by length and
 * resets everything.
 */
#include "terrain/TlevelLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// The callers mask off all but the low bits, so the high half of the product is folded down to let
// it take part in the choice of slot.
size_t hashOf(uint64_t x, uint64_t y) {
    const uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y + 0x632BE59BD9B4E019ull);
    return static_cast<size_t>(h ^ (h >> 29));
}

} // namespace

TlevelLines::Key TlevelLines::keyOf(const xyrec& p) {
    // +0.0 and −0.0 are one point.
    const double x = p.x + 0.0;
    const double y = p.y + 0.0;
    // The bits are copied unchanged, so two keys are equal only for bit-identical coordinates.
    Key k{};
    std::memcpy(&k.x, &x, sizeof x);
    std::memcpy(&k.y, &y, sizeof y);
    return k;
}

// Sizes start at 16 and double, so they stay powers of two, which masking with size - 1 relies on.
// The entries must be placed anew because their home slots depend on the mask; openCount_ does not
// change.
void TlevelLines::grow() {
    std::vector<Slot> old(std::max<size_t>(16, 2 * open_.size()), Slot{{}, kNone});
    old.swap(open_);
    const size_t mask = open_.size() - 1;
    for (const Slot& s : old) {
        if (s.end == kNone)
            continue;
        size_t i = hashOf(s.key.x, s.key.y) & mask;
        while (open_[i].end != kNone)
            i = (i + 1) & mask;
        open_[i] = s;
    }
}

// Empties a slot without leaving a gap that would cut a probe chain short: later entries of the
// run move back into the hole, which then moves on to where they stood.
void TlevelLines::vacate(size_t i) {
    const size_t mask = open_.size() - 1;
    open_[i].end = kNone;
    --openCount_;
    for (size_t j = (i + 1) & mask; open_[j].end != kNone; j = (j + 1) & mask) {
        // With 16 slots, a hole at 14 and an entry at slot 1, a home of 15 stays, since its probe
        // never passes the hole, while a home of 13 must move to 14.
        const size_t home = hashOf(open_[j].key.x, open_[j].key.y) & mask;
        // Slot j stays unless its home lies cyclically after the hole and up to j.
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays)
            continue;
        open_[i] = open_[j];
        open_[j].end = kNone;
        i = j;
    }
}

uint32_t TlevelLines::take(const Key& k) {
    for (size_t r = recentCount_; r-- > 0;) {
        if (recent_[r].key == k) {
            const uint32_t e = recent_[r].end;
            std::copy(recent_ + r + 1, recent_ + recentCount_, recent_ + r);
            --recentCount_;
            return e;
        }
    }
    // Besides saving a search, this covers the table before its first growth, when it has no slots
    // and the mask would be meaningless.
    if (openCount_ == 0)
        return kNone;
    const size_t mask = open_.size() - 1;
    for (size_t i = hashOf(k.x, k.y) & mask; open_[i].end != kNone; i = (i + 1) & mask) {
        if (open_[i].key == k) {
            const uint32_t e = open_[i].end;
            vacate(i);
            return e;
        }
    }
    return kNone;
}

void TlevelLines::retarget(const Key& k, uint32_t end) {
    for (size_t r = recentCount_; r-- > 0;) {
        if (recent_[r].key == k) {
            recent_[r].end = end;
            return;
        }
    }
    const size_t mask = open_.size() - 1;
    for (size_t i = hashOf(k.x, k.y) & mask; open_[i].end != kNone; i = (i + 1) & mask) {
        if (open_[i].key == k) {
            open_[i].end = end;
            return;
        }
    }
}

// An end lives either in recent_ or in the table. When recent_ is full its oldest entry moves to
// the table, so the list stays in order of arrival.
void TlevelLines::wait(const Key& k, uint32_t end) {
    if (recentCount_ == kRecent) {
        store(recent_[0]);
        std::copy(recent_ + 1, recent_ + kRecent, recent_);
        --recentCount_;
    }
    recent_[recentCount_++] = {k, end};
}

// Puts a waiting end into the table.
void TlevelLines::store(const Slot& s) {
    // The table is kept at most half full, so each probe loop is sure to meet a free slot and
    // stop.
    if (2 * (openCount_ + 1) > open_.size())
        grow();
    const size_t mask = open_.size() - 1;
    size_t i = hashOf(s.key.x, s.key.y) & mask;
    while (open_[i].end != kNone)
        i = (i + 1) & mask;
    open_[i] = s;
    ++openCount_;
}

void TlevelLines::join(uint32_t a, int sa, uint32_t b, int sb) {
    // The shorter line's points are copied onto the longer's.
    Line& A = lines_[a];
    Line& B = lines_[b];
    const bool keepA = A.head.size() + A.tail.size() >= B.head.size() + B.tail.size();
    const uint32_t y = keepA ? a : b;
    const uint32_t x = keepA ? b : a;
    Line& Y = keepA ? A : B;
    const int sy = keepA ? sa : sb;
    Line& X = keepA ? B : A;
    const int sx = keepA ? sb : sa;
    // The earliest segment decides the direction and start of the finished line, so its record has
    // to survive whichever line is kept.
    if (X.firstSeg < Y.firstSeg) {
        // Where X's first segment lands among Y's points.
        const int64_t from = sx == 0 ? X.origin - X.first() : X.last() - X.origin;
        // If X has places 0 to 2, origin 1 and sx 0, and Y ends at place 4 on side 1, from is 1
        // and the new origin is 5, where X's place 1 is about to land.
        Y.origin = sy != 0 ? Y.last() + from : Y.first() - from;
        Y.forward = (sx == 0) == (sy != 0) ? X.forward : !X.forward;
        Y.firstSeg = X.firstSeg;
    }
    // X's far end is now Y's end on side sy. This must come before X's points are cleared, since
    // endPoint reads them.
    retarget(keyOf(X.endPoint(1 - sx)), 2 * y + static_cast<uint32_t>(sy));
    Txyvalues& to = sy != 0 ? Y.tail : Y.head;
    // X from its side sx onwards, without the point it shares with Y.
    if (sx == 0) {
        if (X.head.empty()) {
            to.insert(to.end(), X.tail.begin() + 1, X.tail.end());
        } else {
            to.insert(to.end(), X.head.rbegin() + 1, X.head.rend());
            to.insert(to.end(), X.tail.begin(), X.tail.end());
        }
    } else {
        if (X.tail.empty()) {
            to.insert(to.end(), X.head.begin() + 1, X.head.end());
        } else {
            to.insert(to.end(), X.tail.rbegin() + 1, X.tail.rend());
            to.insert(to.end(), X.head.begin(), X.head.end());
        }
    }
    // Clearing keeps the storage, which the next line to take this place from free_ reuses.
    X.head.clear();
    X.tail.clear();
    X.live = false;
    free_.push_back(x);
}

void TlevelLines::add(const xyrec& p, const xyrec& q) {
    const uint64_t seg = segments_++;
    const Key kp = keyOf(p);
    const Key kq = keyOf(q);
    // p ≠ q: taking one cannot take the other's partner.
    const uint32_t ep = take(kp);
    const uint32_t eq = take(kq);
    if (ep == kNone && eq == kNone) {
        uint32_t n = 0;
        if (free_.empty()) {
            n = static_cast<uint32_t>(lines_.size());
            lines_.emplace_back();
        } else {
            n = free_.back();
            free_.pop_back();
        }
        Line& l = lines_[n];
        l.tail.push_back(p);
        l.tail.push_back(q);
        l.firstSeg = seg;
        l.origin = 0;
        l.forward = true;
        l.ring = false;
        l.live = true;
        wait(kp, 2 * n);
        wait(kq, 2 * n + 1);
        return;
    }
    if (eq == kNone) {
        lines_[ep / 2].put(static_cast<int>(ep & 1), q);
        wait(kq, ep);
        return;
    }
    if (ep == kNone) {
        lines_[eq / 2].put(static_cast<int>(eq & 1), p);
        wait(kp, eq);
        return;
    }
    const uint32_t a = ep / 2;
    const uint32_t b = eq / 2;
    const auto sa = static_cast<int>(ep & 1);
    // With q added, line a ends at q, just where line b's waiting end is. If both are one line,
    // its last point now repeats its first and no end of it waits any more.
    lines_[a].put(sa, q);
    if (a == b)
        lines_[a].ring = true;
    else
        join(a, sa, b, static_cast<int>(eq & 1));
}

void TlevelLines::takeLines(TpolyXyValues& out, double shortest) {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].live)
            order.push_back(i);
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return lines_[a].firstSeg < lines_[b].firstSeg; });
    for (const uint32_t at : order) {
        Line& l = lines_[at];
        Txyvalues pts;
        const int64_t lo = l.first();
        const int64_t hi = l.last();
        if (l.ring) {
            // The last point is the first again: m distinct points, from the origin round.
            const int64_t m = hi - lo;
            pts.reserve(static_cast<size_t>(m) + 1);
            int64_t c = l.origin - lo;
            // A step of m - 1 modulo m walks backwards: with m = 4 and c = 1 the places are 1, 0,
            // 3, 2, 1.
            const int64_t step = l.forward ? 1 : m - 1;
            for (int64_t i = 0; i <= m; ++i) {
                pts.push_back(l.at(lo + c));
                c += step;
                if (c >= m)
                    c -= m;
            }
        } else {
            // The points run from the first end: head backwards, then tail; the other way they
            // run tail backwards, then head. Turned in place, no line is copied: put before the
            // second part where its storage has the room, so that no fresh memory is taken.
            Txyvalues& before = l.forward ? l.head : l.tail;
            Txyvalues& after = l.forward ? l.tail : l.head;
            if (before.empty()) {
                pts = std::move(after);
            } else if (after.capacity() >= before.size() + after.size() &&
                       before.capacity() < before.size() + after.size()) {
                after.insert(after.begin(), before.rbegin(), before.rend());
                pts = std::move(after);
            } else {
                std::reverse(before.begin(), before.end());
                before.insert(before.end(), after.begin(), after.end());
                pts = std::move(before);
            }
        }
        l.head = Txyvalues();
        l.tail = Txyvalues();
        double length = 0;
        // The sum stops as soon as the limit is reached, so long lines are not measured to their
        // end.
        for (size_t i = 1; i < pts.size() && length < shortest; ++i)
            length += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        if (!(length < shortest))
            out.push_back(std::move(pts));
    }
    lines_.clear();
    lines_.shrink_to_fit();
    free_.clear();
    segments_ = 0;
    open_.clear();
    openCount_ = 0;
    recentCount_ = 0;
}

} // namespace qv

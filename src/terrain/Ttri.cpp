/*
 * Builds a triangulated surface over points with heights and answers height, slope and bearing
 * queries on it. An inserted point is located by walking from triangle to triangle, splits the one
 * that holds it into three, and edges are then flipped while the two angles facing them add up to
 * more than pi. Triangles live in numbered slots that are not reused; a counting tree turns slots
 * into indexes among the live ones, and a hash table finds the triangles on an edge. Queries share
 * one working plane, so a plane handed out holds until the next query or change. Once abort is
 * set, insertion refuses further points until the surface is cleared or rebuilt.
 */
#include "terrain/Ttri.h"

#include "geometry/Ttrig.h"
#include "geometry/r_Geom3D.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <string_view>
#include <utility>

#include <sys/mman.h>

namespace qv {

namespace {

const Ttrig& tg() {
    static const Ttrig t;
    return t;
}

// The smaller vertex goes into the high half, so both directions of an edge give one key: (5, 2)
// and (2, 5) both become 2 << 32 | 5. The low half is then the later vertex, which edgeHome relies
// on.
uint64_t edgeKey(uint32_t a, uint32_t b) {
    if (a > b)
        std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

// The steps are reversible (an addition, xors with a right shift, odd multipliers), so different
// inputs give different outputs, while neighbouring inputs land far apart and a table can be
// indexed with the low bits alone.
uint64_t mix(uint64_t v) {
    v += 0x9E3779B97F4A7C15ULL;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ULL;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBULL;
    return v ^ (v >> 31);
}

// Where an edge's probing starts: from its later vertex alone, so that the edges of the point
// being inserted, which an insertion adds, reads and moves together, lie side by side.
uint64_t edgeHome(uint64_t key) {
    return mix(key & 0xFFFFFFFFULL);
}

uint64_t bitsOf(double v) {
    v += 0.0; // -0 and +0 are one position
    uint64_t b = 0;
    // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Positive when (x, y) lies left of the directed line from (x1, y1) to (x2, y2); the sign test of
// rightOrOnLine.
double leftness(double x, double y, double x1, double y1, double x2, double y2) {
    // The value is twice the signed area of the triangle the three points form. For the line (0,
    // 0) to (1, 0) and the point (0, 1) it is 1, so that point lies left.
    return (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1);
}

} // namespace

// The angle at (x2, y2) between its legs to (x1, y1) and (x3, y3), 0..pi, from the three sides by
// the law of cosines. A middle point on the segment between the other two sees them at pi: the
// angle a point inserted on an edge has there, so that the edge is flipped away instead of
// leaving a triangle of no area.
double Ttri::cornerAngle(double x1, double y1, double x2, double y2, double x3, double y3) {
    const double opposite = tg().getdistance(x1, y1, x3, y3);
    const double b = tg().getdistance(x2, y2, x1, y1);
    const double c = tg().getdistance(x2, y2, x3, y3);
    // Rounding can make the far side as long as both legs together or longer, which is the flat
    // case. Both legs must have length, or a point coinciding with an end would count as flat too.
    if (b > 0 && c > 0 && opposite >= b + c)
        return std::numbers::pi;
    return tg().AngleFromKnownSides(opposite, b, c);
}

// The sine of alpha + beta, cos(alpha) sin(beta) + cos(beta) sin(alpha), has the sign of the
// answer, and is found from dot and cross products without an angle. It decides wherever it lies
// beyond what the two angles from their side lengths may be off: an angle from the law of cosines
// is off by up to a few units of rounding times (a^2 + b^2 + c^2) / (2bc), divided by its sine,
// and is taken as 0 or pi when it lies close to either. Such corners, and a sum close to pi, are
// left to the angles themselves.
bool Ttri::anglesExceedPi(const xyzrec& a, const xyzrec& b, const xyzrec& p, const xyzrec& e) {
    // The edge under test runs from a to b. The vectors u and v go from p to its ends, w and z
    // from e, so the products below give the angles under which p and e see the same edge.
    const double ux = a.x - p.x;
    const double uy = a.y - p.y;
    const double vx = b.x - p.x;
    const double vy = b.y - p.y;
    const double wx = a.x - e.x;
    const double wy = a.y - e.y;
    const double zx = b.x - e.x;
    const double zy = b.y - e.y;
    const double abx = b.x - a.x;
    const double aby = b.y - a.y;
    const double side2 = abx * abx + aby * aby;
    const double nu = ux * ux + uy * uy;
    const double nv = vx * vx + vy * vy;
    const double nw = wx * wx + wy * wy;
    const double nz = zx * zx + zy * zy;
    // A leg of no length makes this 0 and the quotients below NaN. Comparisons with NaN are false,
    // so such a case skips the quick test and goes to the angles.
    const double lp = std::sqrt(nu * nv);
    const double le = std::sqrt(nw * nz);
    const double sinP = std::fabs(ux * vy - uy * vx) / lp;
    const double sinE = std::fabs(wx * zy - wy * zx) / le;
    const double cosP = (ux * vx + uy * vy) / lp;
    const double cosE = (wx * zx + wy * zy) / le;
    const double spreadP = (nu + nv + side2) / (2 * lp);
    const double spreadE = (nw + nz + side2) / (2 * le);
    constexpr double clear = 1e-3;
    constexpr double spreadLimit = 1e6;
    if (sinP > clear && sinE > clear && spreadP < spreadLimit && spreadE < spreadLimit) {
        constexpr double unit = std::numeric_limits<double>::epsilon();
        // Both angles lie between 0 and pi, so their sum passes pi exactly when its sine is
        // negative. With a (0, 0), b (2, 0), p (1, 0.5) and e (1, -0.5) each cosine is -0.6 and
        // each sine 0.8; the sum is -0.96 and the answer true. The four corners of a unit square
        // give 0, which is left to the angles.
        const double sum = cosP * sinE + cosE * sinP;
        const double off = 64 * unit * (spreadP / sinP + spreadE / sinE + 1);
        if (std::fabs(sum) > off)
            return sum < 0;
    }
    return cornerAngle(a.x, a.y, p.x, p.y, b.x, b.y) + cornerAngle(a.x, a.y, e.x, e.y, b.x, b.y) >
           std::numbers::pi;
}

namespace {

std::string fixed6(double v) {
    char buf[64];
    // Writes a decimal point whatever the locale is, so that from_chars can read the text back.
    // Text longer than the buffer is replaced by a zero.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TtriList

void* hugeRoom(size_t n) {
    constexpr size_t huge = size_t{2} << 20;
    // malloc may return null for a size of 0, which would be taken below for a lack of memory, so
    // at least one byte is asked for. The block must go back through free.
    const size_t bytes = std::max<size_t>(1, n);
    // From the ordinary heap, so that the room a build frees serves the next one without new
    // pages; the whole huge pages inside a large block are asked for where it is still fresh.
    void* p = std::malloc(bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    // From twice the huge page size on, an aligned huge page fits wherever the block begins.
    if (bytes >= 2 * huge) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        // The start is rounded up and the end down, so that the advice stays inside the block. A
        // block of 4 MiB that begins at 3 MiB is advised from 4 to 6 MiB.
        const uintptr_t from = (at + huge - 1) & ~(huge - 1);
        const uintptr_t to = (at + bytes) & ~(huge - 1);
        if (to > from)
            (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    return p;
}

TtriList::TtriList() = default;
TtriList::~TtriList() = default;

// The range is tested first, so -1 and other numbers outside the list may be passed. A slot
// without corners yet counts as live.
bool TtriList::isLive(int32_t slot) const {
    return slot >= 0 && slot < slotCount() && alive_[static_cast<size_t>(slot)] != 0;
}

// A Fenwick tree counts the live slots. Slot s is entry s + 1, and i & -i is the lowest set bit,
// which leads to the next entry covering it: slot 4 changes entries 5, 6, 8, 16 and so on up to
// the size.
void TtriList::treeAdd(int32_t slot, int32_t delta) {
    const auto n = static_cast<int32_t>(tree_.size()) - 1;
    for (int32_t i = slot + 1; i <= n; i += i & -i)
        tree_[static_cast<size_t>(i)] += delta;
}

// The index is the number of live slots before this one. With slots 0 to 3 and slot 1 deleted,
// slot 3 has index 2. The caller must pass a live slot, since a dead one gets a number as well.
int32_t TtriList::indexOf(int32_t slot) const {
    if (treeStale_)
        rebuildTree();
    int32_t sum = 0;
    for (int32_t i = slot; i > 0; i -= i & -i)
        sum += tree_[static_cast<size_t>(i)];
    return sum;
}

// Walks down the tree to the last position with fewer than index + 1 live slots up to it. With
// slots 0 to 3 and slot 1 deleted, index 1 starts with rest 2, steps over two entries holding 1
// and stops at slot 2. The index is not checked here, so callers must keep it within the live
// count.
int32_t TtriList::slotOf(int32_t index) const {
    if (treeStale_)
        rebuildTree();
    const auto n = static_cast<int32_t>(tree_.size()) - 1;
    int32_t pos = 0;
    int32_t rest = index + 1;
    int32_t step = 1;
    // The first step is the largest power of two within the tree; halving from there can reach
    // each position.
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        const int32_t next = pos + step;
        if (next <= n && tree_[static_cast<size_t>(next)] < rest) {
            pos = next;
            rest -= tree_[static_cast<size_t>(next)];
        }
    }
    return pos; // the slot (0-based) of the index-th live record
}

// Slots are appended and dead ones are not used again, so a larger number means a later triangle;
// insertion and flipping depend on that. References to records may become invalid here, because
// the array can move.
int32_t TtriList::addSlot() {
    // The neighbour array handed to adopt describes the list as it was then, so it has to become
    // the edge table before the list changes.
    makePendingEdges();
    const auto slot = static_cast<int32_t>(recs_.size());
    recs_.emplace_back();
    // Until setVertices gives it corners the slot has no entries in the edge table, and deleteSlot
    // must not look for them.
    alive_.push_back(kNoEdgesYet);
    ++live_;
    if (treeStale_)
        return slot;
    // When the tree has no entry for the slot it is counted anew. That count already includes the
    // slot, so adding 1 as well would count it twice.
    if (static_cast<int32_t>(tree_.size()) <= slot + 1)
        rebuildTree();
    else
        treeAdd(slot, 1);
    return slot;
}

void TtriList::rebuildTree() const {
    // Room for twice the slots, counted again from the live flags.
    const size_t cap = std::max<size_t>(1024, 2 * alive_.size());
    tree_.assign(cap + 1, 0);
    for (size_t i = 1; i <= cap; ++i) {
        if (i <= alive_.size())
            tree_[i] += alive_[i - 1] != 0 ? 1 : 0;
        // The lowest set bit again, written for an unsigned number. An entry is complete when the
        // loop reaches it and passes its total to the next one covering it, so the tree is filled
        // in a single pass.
        const size_t j = i + (i & (~i + 1));
        if (j <= cap)
            tree_[j] += tree_[i];
    }
    treeStale_ = false;
}

// While bulk is on, adding and deleting skip the tree. A request for an index in between still
// rebuilds it, and from then on it is kept up to date, so switching off has work to do only when
// it is stale.
void TtriList::setBulk(bool on) {
    bulk_ = on;
    if (on)
        treeStale_ = true;
    else if (treeStale_)
        rebuildTree();
}

void TtriList::deleteSlot(int32_t slot) {
    makePendingEdges();
    if (!isLive(slot))
        return;
    // The edges are taken from the corners in the record, so they must leave the table while the
    // record is intact. The record itself stays in place as a dead slot.
    if (alive_[static_cast<size_t>(slot)] == kLinked)
        unlinkEdges(slot);
    alive_[static_cast<size_t>(slot)] = 0;
    --live_;
    if (!treeStale_)
        treeAdd(slot, -1);
}

// Takes time in the logarithm of the slot count. An index moves down by one when an earlier
// triangle is deleted, whereas a slot number stays.
TTriRec& TtriList::getitem(int32_t index) {
    return recs_[static_cast<size_t>(slotOf(index))];
}

const TTriRec& TtriList::getitem(int32_t index) const {
    return recs_[static_cast<size_t>(slotOf(index))];
}

TTriRec& TtriList::add() {
    return recs_[static_cast<size_t>(addSlot())];
}

void TtriList::deleteItem(int32_t index) {
    // slotOf does not check its argument, so the range is tested here and a wrong index deletes
    // nothing.
    if (index >= 0 && index < live_)
        deleteSlot(slotOf(index));
}

void TtriList::reserve(size_t points) {
    makePendingEdges();
    // Each point adds two triangles and three edges.
    const size_t edges = 3 * points + 16;
    // The table may be three quarters full, and its size must be a power of two because probing
    // masks with size - 1. For 1000 points there are 3016 edges, and 4022 places are rounded up to
    // 4096.
    if (3 * edges_.size() < 4 * edges)
        resizeEdges(std::bit_ceil(4 * edges / 3 + 1));
    // Three slots a point although the network gains two triangles: a split appends three and
    // kills one, and the dead slot is kept.
    recs_.reserve(3 * points + 4);
    alive_.reserve(3 * points + 4);
}

void TtriList::clear() {
    recs_.clear();
    alive_.clear();
    tree_.clear();
    // Outside bulk the empty tree counts as current, and the first addSlot finds it too small and
    // builds it.
    treeStale_ = bulk_;
    live_ = 0;
    // Swapping with an empty table gives the memory back, where clear would keep it.
    decltype(edges_)().swap(edges_);
    edgeCount_ = 0;
    more_.clear();
    decltype(across_)().swap(across_);
    edgesPending_ = false;
}

void TtriList::resizeEdges(size_t capacity) {
    // The capacity must be a power of two and exceed the number of entries, or probing would find
    // no empty place and go on for ever.
    std::vector<TedgeSlots, ThugeRoom<TedgeSlots>> old(capacity);
    old.swap(edges_);
    for (TedgeSlots& e : edges_)
        e.key = kNoEdge;
    const size_t mask = edges_.size() - 1;
    for (const TedgeSlots& e : old) {
        if (e.key == kNoEdge)
            continue;
        // Places depend on the mask, so the entries are placed anew. The overflow lists are found
        // by key and need no change.
        size_t i = edgeHome(e.key) & mask;
        while (edges_[i].key != kNoEdge)
            i = (i + 1) & mask;
        edges_[i] = e;
    }
}

// Linear probing from the home place. An empty place ends the search, which is sound because
// eraseEdge leaves no hole inside a run. The pointer holds until an edge is added or erased.
const TtriList::TedgeSlots* TtriList::findEdge(uint64_t key) const {
    if (edges_.empty())
        return nullptr;
    const size_t mask = edges_.size() - 1;
    for (size_t i = edgeHome(key) & mask;; i = (i + 1) & mask) {
        const TedgeSlots& e = edges_[i];
        if (e.key == key)
            return &e;
        if (e.key == kNoEdge)
            return nullptr;
    }
}

TtriList::TedgeSlots* TtriList::findEdge(uint64_t key) {
    return const_cast<TedgeSlots*>(std::as_const(*this).findEdge(key));
}

TtriList::TedgeSlots& TtriList::edgeFor(uint64_t key) {
    if (TedgeSlots* e = findEdge(key))
        return *e;
    // Growth comes before the search for a place, since it changes the mask. An empty table starts
    // with 64 places; 48 edges fit and the 49th doubles it.
    if (4 * (edgeCount_ + 1) > 3 * edges_.size())
        resizeEdges(std::max<size_t>(64, 2 * edges_.size()));
    const size_t mask = edges_.size() - 1;
    size_t i = edgeHome(key) & mask;
    while (edges_[i].key != kNoEdge)
        i = (i + 1) & mask;
    ++edgeCount_;
    TedgeSlots& e = edges_[i];
    e.key = key;
    e.n = 0;
    return e;
}

void TtriList::eraseEdge(TedgeSlots* e) {
    // Closes the gap by moving entries back, so that no marker for deleted places is needed.
    // Afterwards other pointers into the table, and the one passed in, may refer to a different
    // edge.
    const size_t mask = edges_.size() - 1;
    auto gap = static_cast<size_t>(e - edges_.data());
    // Each entry after the gap that probing would no longer reach moves into it.
    for (size_t j = (gap + 1) & mask; edges_[j].key != kNoEdge; j = (j + 1) & mask) {
        const size_t home = edgeHome(edges_[j].key) & mask;
        // The entry may stay when its home lies after the gap and not beyond j, going round the
        // end of the table. With 8 places, the gap at 6 and j at 1, an entry at home in 7 stays,
        // and one at home in 5 moves.
        const bool staysReachable =
            gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (staysReachable)
            continue;
        edges_[gap] = edges_[j];
        gap = j;
    }
    edges_[gap].key = kNoEdge;
    --edgeCount_;
}

// Adds the slot unless it is there already: a triangle with a repeated corner names the same edge
// twice. Inside a network an edge has two triangles, and three while an insertion splits one, so
// the four inline places normally suffice.
void TtriList::linkEdge(uint32_t a, uint32_t b, int32_t slot) {
    const uint64_t key = edgeKey(a, b);
    TedgeSlots& e = edgeFor(key);
    for (int32_t i = 0; i < std::min(e.n, 4); ++i)
        if (e.s[i] == slot)
            return;
    if (e.n < 4) {
        e.s[e.n] = slot;
    } else {
        // From the fifth triangle on the slots go into a list kept by key, and n goes on counting
        // both parts together.
        std::vector<int32_t>& more = more_[key];
        for (const int32_t s : more)
            if (s == slot)
                return;
        more.push_back(slot);
    }
    ++e.n;
}

void TtriList::unlinkEdge(uint32_t a, uint32_t b, int32_t slot) {
    const uint64_t key = edgeKey(a, b);
    TedgeSlots* e = findEdge(key);
    if (e == nullptr)
        return;
    std::vector<int32_t>* more = nullptr;
    if (e->n > 4) {
        const auto it = more_.find(key);
        if (it != more_.end())
            more = &it->second;
    }
    // The slots in order: the inline four, then the rest; the last one moves into the gap.
    const auto at = [e, more](int32_t k) -> int32_t& {
        return k < 4 ? e->s[k] : (*more)[static_cast<size_t>(k - 4)];
    };
    int32_t k = 0;
    while (k < e->n && at(k) != slot)
        ++k;
    if (k == e->n)
        return;
    // The last slot fills the hole, so the order is lost; slotsOnEdge sorts for that reason.
    at(k) = at(e->n - 1);
    --e->n;
    // If four or more remain, the place given up was in the overflow list. Going from five to four
    // empties that list, and it is removed.
    if (e->n >= 4) {
        more->pop_back();
        if (more->empty())
            more_.erase(key);
    }
    // An edge without triangles leaves the table, so the load reflects the edges in use. The
    // pointer e must not be used after this.
    if (e->n == 0)
        eraseEdge(e);
}

void TtriList::linkEdges(int32_t slot) {
    const TTriRec& t = recs_[static_cast<size_t>(slot)];
    linkEdge(t.a, t.b, slot);
    linkEdge(t.b, t.c, slot);
    linkEdge(t.c, t.a, slot);
}

// Reads the corners from the record, so it has to run before they are overwritten, just as
// linkEdges has to run after they are written.
void TtriList::unlinkEdges(int32_t slot) {
    const TTriRec& t = recs_[static_cast<size_t>(slot)];
    unlinkEdge(t.a, t.b, slot);
    unlinkEdge(t.b, t.c, slot);
    unlinkEdge(t.c, t.a, slot);
}

void TtriList::setVertices(int32_t slot, uint32_t a, uint32_t b, uint32_t c) {
    makePendingEdges();
    if (!isLive(slot))
        return;
    TTriRec& t = recs_[static_cast<size_t>(slot)];
    // The first corners of a slot have no earlier edges to remove. Marking it linked makes later
    // changes and the deletion clean up the table.
    if (alive_[static_cast<size_t>(slot)] == kNoEdgesYet) {
        t.a = a;
        t.b = b;
        t.c = c;
        linkEdges(slot);
        alive_[static_cast<size_t>(slot)] = kLinked;
        return;
    }
    // Only the edges that change leave and join the index: a flip keeps one of each triangle's.
    const uint64_t was[3] = {edgeKey(t.a, t.b), edgeKey(t.b, t.c), edgeKey(t.c, t.a)};
    // Keys ignore direction, so an edge that is merely traversed the other way stays where it is.
    // When a, b, e becomes e, p, a, the edge between e and a is kept and the other two are
    // exchanged.
    const uint64_t now[3] = {edgeKey(a, b), edgeKey(b, c), edgeKey(c, a)};
    const auto in = [](const uint64_t(&keys)[3], uint64_t k) {
        return keys[0] == k || keys[1] == k || keys[2] == k;
    };
    // The old ends are copied because the record is overwritten before the new edges are linked.
    const uint32_t oldEnds[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
    for (int e = 0; e < 3; ++e)
        if (!in(now, was[e]))
            unlinkEdge(oldEnds[e][0], oldEnds[e][1], slot);
    t.a = a;
    t.b = b;
    t.c = c;
    const uint32_t newEnds[3][2] = {{a, b}, {b, c}, {c, a}};
    for (int e = 0; e < 3; ++e)
        if (!in(was, now[e]))
            linkEdge(newEnds[e][0], newEnds[e][1], slot);
}

void TtriList::adopt(std::vector<TTriRec, ThugeRoom<TTriRec>>&& records,
                     std::vector<int32_t, ThugeRoom<int32_t>>&& neighbours) {
    // Takes over a finished network. The neighbours hold three entries a record, for the sides
    // a-b, b-c and c-a in that order, with a negative number where no triangle lies across.
    const size_t n = records.size();
    // Must come before the two moves, as it would empty what they bring in.
    clear();
    recs_ = std::move(records);
    alive_.assign(n, kLinked);
    live_ = static_cast<int32_t>(n);
    treeStale_ = true;
    if (!bulk_)
        rebuildTree();
    across_ = std::move(neighbours);
    // The edge table is put off until something needs it; locating points can do with the
    // neighbour array.
    edgesPending_ = true;
}

void TtriList::makePendingEdges() const {
    if (!edgesPending_)
        return;
    // Const callers may be the first to need the table, and building it changes no answer they can
    // see, so constness is cast away here. The slots were marked linked by adopt, and their links
    // are made now.
    auto* self = const_cast<TtriList*>(this);
    self->edgesPending_ = false;
    decltype(self->across_)().swap(self->across_);
    // Three edges for every two triangles, and room to spare.
    self->resizeEdges(std::bit_ceil(4 * (3 * recs_.size() / 2 + 16) / 3 + 1));
    for (int32_t s = 0; s < slotCount(); ++s)
        if (alive_[static_cast<size_t>(s)] == kLinked)
            self->linkEdges(s);
}

// The same answer as slotsOnEdge when the edge belongs to triangle s, but taken from the neighbour
// array while that is still in place, so a walk across an adopted network does not force the table
// to be built.
void TtriList::slotsOnEdgeOf(int32_t s, uint32_t a, uint32_t b, std::vector<int32_t>& out) const {
    if (!edgesPending_) {
        slotsOnEdge(a, b, out);
        return;
    }
    out.clear();
    const TTriRec& t = recs_[static_cast<size_t>(s)];
    const uint32_t v[3] = {t.a, t.b, t.c};
    for (int k = 0; k < 3; ++k) {
        const uint32_t p = v[k];
        const uint32_t q = v[(k + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) {
            out.push_back(s);
            // Side k of the triangle joins corners k and k + 1, and its neighbour is entry 3 * s +
            // k. For slot 2 and side b-c that is entry 7.
            const int32_t o = across_[3 * static_cast<size_t>(s) + static_cast<size_t>(k)];
            if (o >= 0)
                out.push_back(o);
            std::sort(out.begin(), out.end());
            return;
        }
    }
    slotsOnEdge(a, b, out);
}

// Replaces the contents of out with the slots in ascending order, or leaves it empty for an
// unknown edge. Callers use that order: flip takes the first slot that fits.
void TtriList::slotsOnEdge(uint32_t a, uint32_t b, std::vector<int32_t>& out) const {
    makePendingEdges();
    out.clear();
    const uint64_t key = edgeKey(a, b);
    const TedgeSlots* e = findEdge(key);
    if (e == nullptr)
        return;
    out.assign(e->s, e->s + std::min(e->n, 4));
    if (e->n > 4) {
        const auto it = more_.find(key);
        if (it != more_.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    std::sort(out.begin(), out.end());
}

// Tells whether the triangle lies at the rim, by counting the different triangles across its three
// sides. One that touches it along two sides counts once, and fewer than three means a side is
// open.
bool TtriList::isEdge(int32_t index) const {
    if (index < 0 || index >= live_)
        return false;
    const int32_t s = slotOf(index);
    const TTriRec& t = recs_[static_cast<size_t>(s)];
    std::vector<int32_t> others;
    std::vector<int32_t> on;
    for (const auto& [u, v] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
        slotsOnEdge(u, v, on);
        for (const int32_t o : on)
            if (o != s)
                others.push_back(o);
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    return others.size() < 3;
}

// ---------------------------------------------------------------------------------------------
// Ttri

Ttri::Ttri() : plane(std::make_unique<TplaneLite>()), tri(std::make_unique<TtriList>()) {
    clear(true);
}

Ttri::~Ttri() = default;

void Ttri::fail(const std::string& text) {
    // Keeps the message and reports it, but does not set abort; callers for which the failure ends
    // the build do that themselves.
    lastError = text;
    plat::report(plat::ReportKind::Warning, text);
}

void Ttri::clear(bool start) {
    fxyzNormals.clear();
    fxyz.clear();
    tri->clear();
    vertexSlot_.clear();
    cells_.clear();
    cellsStale_ = false;
    startCells_.clear();
    gridCols_ = gridRows_ = 0;
    gridBuiltAt_ = 0;
    abort = false;
    totalz = 0;
    last = -1;
    lastSlot_ = -1;
    minx = miny = minz = maxx = maxy = maxz = 0;
    primed = start;
    if (start) {
        // The three enclosing vertices take indexes 0 to 2, and the third makes the first
        // triangle. Points outside that triangle are refused later. The height 0 is provisional,
        // as insert replaces it with the mean.
        addpoint(-enclosingReach, -enclosingReach / 2, 0);
        addpoint(0, enclosingReach, 0);
        addpoint(enclosingReach, -enclosingReach / 2, 0);
    }
}

namespace {

// Per point, the nearest earlier point at exactly the same position (-0 and +0 alike), -1 for
// none; points with a coordinate that is not finite have none.
std::vector<int32_t> earlierSame(const Txyzvalues& points) {
    std::vector<int32_t> order;
    order.reserve(points.size());
    // NaN compares false both ways and would break the ordering that sort requires, so such points
    // are left out.
    for (size_t i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
            order.push_back(static_cast<int32_t>(i));
    const auto at = [&points](int32_t i) -> const xyzrec& {
        return points[static_cast<size_t>(i)];
    };
    // Equal positions end up side by side in index order, which makes the entry before a point its
    // nearest earlier copy.
    std::sort(order.begin(), order.end(), [&at](int32_t i, int32_t j) {
        if (at(i).x != at(j).x)
            return at(i).x < at(j).x;
        if (at(i).y != at(j).y)
            return at(i).y < at(j).y;
        return i < j;
    });
    std::vector<int32_t> same(points.size(), -1);
    // Copies form a chain: if points 3, 5 and 9 coincide, 9 refers to 5 and 5 to 3. Looking at the
    // direct predecessor is therefore enough.
    for (size_t k = 1; k < order.size(); ++k) {
        const xyzrec& p = at(order[k]);
        const xyzrec& q = at(order[k - 1]);
        if (p.x == q.x && p.y == q.y)
            same[static_cast<size_t>(order[k])] = order[k - 1];
    }
    return same;
}

} // namespace

void Ttri::setXyz(const Txyzvalues& points) {
    clear(true);
    // Spares the tree an update for each slot; no index is needed until the points are in.
    tri->setBulk(true);
    if (snap == 0) {
        // A point is a copy when it lies on an enclosing vertex or on an earlier point that became
        // a vertex or was itself a copy; an earlier point left out (outside every triangle) makes
        // none, as a later one there is left out too.
        const std::vector<int32_t> same = earlierSame(points);
        // When the direct build declines, whatever it left is cleared and the points go in one by
        // one.
        if (!buildPlain(points, same)) {
            clear(true);
            tri->reserve(points.size());
            std::vector<uint8_t> taken(points.size(), 0);
            // Copies are recognised from the list made above, so insert skips its search and the
            // vertex cells are not filled. They are marked stale, and the next findCopy builds
            // them.
            copiesKnown_ = true;
            cellsStale_ = true;
            for (size_t i = 0; i < points.size(); ++i) {
                const xyzrec& p = points[i];
                // The predecessor counts if it became a vertex or was itself a copy, which passes
                // the answer along the chain without a search.
                bool copy = same[i] >= 0 && taken[static_cast<size_t>(same[i])] != 0;
                for (size_t v = 0; v < 3 && !copy; ++v)
                    copy = fxyz[v].x == p.x && fxyz[v].y == p.y;
                if (copy)
                    taken[i] = abort ? 0 : 1;
                else
                    taken[i] = insert(p.x, p.y, p.z, -1) ? 1 : 0;
            }
            copiesKnown_ = false;
        }
        cellsStale_ = true;
    } else {
        tri->reserve(points.size());
        // With a snap distance, whether a point is a copy depends on the vertices accepted before
        // it, so each one takes the full path through findCopy.
        for (const xyzrec& p : points)
            addpoint(p.x, p.y, p.z);
    }
    // Restores the tree before the surface is used by index.
    tri->setBulk(false);
    finishPlane();
    refreshNormals();
}

void Ttri::addpoint(double x, double y, double z) {
    (void)insert(x, y, z, -1);
    // The triangles updated on the way set the coefficients of the working plane alone; its slope
    // and bearing are completed once here.
    finishPlane();
}

// --- Copies of vertices -------------------------------------------------------------------------

namespace {

// The cell of a position: exact bits with no snap, else a grid of snap-wide cells.
int64_t cellOf(double v, double size) {
    const double f = std::floor(v / size);
    // Written as a negation so that NaN is caught as well. Casting a value outside the integer's
    // range is undefined, and the halved limits leave room for the small additions in findCopy.
    if (!(f > -9.0e18))
        return INT64_MIN / 2;
    if (!(f < 9.0e18))
        return INT64_MAX / 2;
    return static_cast<int64_t>(f);
}

} // namespace

namespace {

// Different cells may share a key. That costs time but gives no wrong answer, because findCopy
// compares the positions themselves.
uint64_t keyOfCell(int64_t cx, int64_t cy) {
    return mix(static_cast<uint64_t>(cx) * 0x100000001B3ULL ^ mix(static_cast<uint64_t>(cy)));
}

} // namespace

// The key depends on the current cell size, so whoever removes an entry must use the size it was
// added with.
uint64_t Ttri::cellKey(double x, double y) const {
    if (cellSize_ > 0)
        return keyOfCell(cellOf(x, cellSize_), cellOf(y, cellSize_));
    return mix(bitsOf(x) ^ mix(bitsOf(y)));
}

void Ttri::rememberVertex(int32_t index) {
    const xyzrec& v = fxyz[static_cast<size_t>(index)];
    if (!copiesKnown_)
        cells_[cellKey(v.x, v.y)].push_back(index);
    // A grid cell remembers the latest vertex put into it; one is enough as a starting point for a
    // walk.
    if (gridCols_ > 0)
        startCells_[gridCellOf(v.x, v.y)] = index;
    if (vertexSlot_.size() < fxyz.size())
        vertexSlot_.resize(fxyz.size(), -1);
}

void Ttri::rebuildVertexCells() {
    cells_.clear();
    cellsStale_ = false;
    // Set before the vertices are added again, because their keys depend on it. A snap that is
    // zero, negative or not finite gives 0, which means keys from the exact coordinates.
    cellSize_ = (snap > 0 && std::isfinite(snap)) ? snap : 0;
    for (int32_t i = 0; i < static_cast<int32_t>(fxyz.size()); ++i)
        rememberVertex(i);
}

int32_t Ttri::findCopy(double x, double y) {
    const double want = (snap > 0 && std::isfinite(snap)) ? snap : 0;
    // The snap distance may have changed since the cells were filled, and a bulk build leaves them
    // stale; either makes them be built again.
    if (want != cellSize_ || cellsStale_)
        rebuildVertexCells();
    int32_t best = -1;
    const auto consider = [&](uint64_t key) {
        const auto it = cells_.find(key);
        if (it == cells_.end())
            return;
        for (const int32_t i : it->second) {
            const xyzrec& v = fxyz[static_cast<size_t>(i)];
            // The tolerance applies to each axis apart, so the area searched is a square. Among
            // several candidates the lowest index wins, whatever order the cells are visited in.
            if (std::fabs(v.x - x) <= snap && std::fabs(v.y - y) <= snap && (best < 0 || i < best))
                best = i;
        }
    };
    if (cellSize_ > 0) {
        // A vertex within the snap distance lies in one of these cells. With snap 0.5 and x 1.2
        // they run from 1 to 3. The limit of four steps bounds the search where large coordinates
        // round coarsely.
        const int64_t x0 = cellOf(x - cellSize_, cellSize_);
        const int64_t x1 = std::min(cellOf(x + cellSize_, cellSize_), x0 + 4);
        const int64_t y0 = cellOf(y - cellSize_, cellSize_);
        const int64_t y1 = std::min(cellOf(y + cellSize_, cellSize_), y0 + 4);
        for (int64_t cx = x0; cx <= x1; ++cx)
            for (int64_t cy = y0; cy <= y1; ++cy)
                consider(keyOfCell(cx, cy));
    } else {
        consider(cellKey(x, y));
    }
    return best;
}

// --- Triangles ----------------------------------------------------------------------------------

void Ttri::updateTri(int32_t slot, uint32_t a, uint32_t b, uint32_t c) {
    const auto n = static_cast<uint32_t>(fxyz.size());
    // Checked before vertices are read. A bad index sets abort, so the insertion that caused it
    // stops instead of continuing on a damaged network.
    if (!tri->isLive(slot) || a >= n || b >= n || c >= n) {
        abort = true;
        fail("update tri: a\n" + std::to_string(a) + "\n" + std::to_string(b) + "\n" +
             std::to_string(c) + "\n" + std::to_string(fxyz.size()));
        return;
    }
    const xyzrec& A0 = fxyz[a];
    const xyzrec& B0 = fxyz[b];
    const xyzrec& C0 = fxyz[c];
    const auto q = [](const xyzrec& i, const xyzrec& j) { return (j.x - i.x) * (i.y + j.y) / 2; };
    // The sum of the trapezoids under the sides is positive for clockwise corners: (0, 0), (0, 1),
    // (1, 0) gives 0.5. A negative sum swaps two corners, because holds expects the inside on the
    // right of each side. A sum of zero is kept as it is.
    if (q(A0, B0) + q(B0, C0) + q(C0, A0) < 0)
        std::swap(a, b);
    setCorners(slot, a, b, c);
}

// Neither checks nor turns the corners, so the caller answers for valid indexes and for
// vertexSlot_ reaching as far as the vertices.
void Ttri::setCorners(int32_t slot, uint32_t a, uint32_t b, uint32_t c) {
    tri->setVertices(slot, a, b, c);
    TTriRec& t = tri->slot(slot);
    const xyzrec& P = fxyz[a];
    const xyzrec& Q = fxyz[b];
    const xyzrec& R = fxyz[c];
    t.minx = std::min({P.x, Q.x, R.x});
    t.miny = std::min({P.y, Q.y, R.y});
    t.minz = std::min({P.z, Q.z, R.z});
    t.maxx = std::max({P.x, Q.x, R.x});
    t.maxy = std::max({P.y, Q.y, R.y});
    t.maxz = std::max({P.z, Q.z, R.z});
    // The coefficients only: the working plane's slope and bearing are made once the operation
    // that updates triangles ends, from the last triangle it updated.
    plane->TplaneMin::init(P.x, P.y, P.z, Q.x, Q.y, Q.z, R.x, R.y, R.z);
    // Kept so that finishPlane can repeat the calculation in full for the last triangle alone.
    planeCorners_ = {P.x, P.y, P.z, Q.x, Q.y, Q.z, R.x, R.y, R.z};
    planeUnfinished_ = true;
    // The coefficients are stored with the triangle, so a later query sets up the plane without
    // going back to the corners.
    t.da = plane->A;
    t.db = plane->B;
    t.dc = plane->C;
    t.dd = plane->D;
    // Remembers a triangle at each corner as an entry for walkStart. It goes out of date when that
    // triangle is changed or deleted, which is why walkStart checks it.
    for (const uint32_t v : {a, b, c})
        vertexSlot_[v] = slot;
    // The working plane no longer belongs to a triangle known by index.
    last = -1;
}

void Ttri::finishPlane() {
    if (!planeUnfinished_)
        return;
    const auto& k = planeCorners_;
    (void)plane->init(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]);
    planeUnfinished_ = false;
}

void Ttri::addTriangle(uint32_t a, uint32_t b, uint32_t c) {
    if (abort)
        return;
    if (vertexSlot_.size() < fxyz.size())
        vertexSlot_.resize(fxyz.size(), -1);
    const int32_t slot = tri->addSlot();
    tri->slot(slot).definededge = -1;
    updateTri(slot, a, b, c);
    // The next search may begin here, which is a short way when successive points lie close
    // together.
    lastSlot_ = slot;
}

bool Ttri::holds(const TTriRec& t, double x, double y) const {
    // A quick rejection that also turns away NaN. For a triangle of no area it is needed as well:
    // the side tests accept the whole line, and the box limits it to the segment.
    if (!(x >= t.minx && x <= t.maxx && y >= t.miny && y <= t.maxy))
        return false;
    const xyzrec& A = fxyz[t.a];
    const xyzrec& B = fxyz[t.b];
    const xyzrec& C = fxyz[t.c];
    // Points on a side count as inside, so a point on a shared edge is held by both triangles.
    return leftness(x, y, A.x, A.y, B.x, B.y) <= 0 && leftness(x, y, B.x, B.y, C.x, C.y) <= 0 &&
           leftness(x, y, C.x, C.y, A.x, A.y) <= 0;
}

// Looks at the slots in order and returns the lowest that fits. Its cost grows with the network,
// so it serves as the fallback when the walk gives no answer.
int32_t Ttri::scanSlot(double x, double y) const {
    for (int32_t s = 0; s < tri->slotCount(); ++s)
        if (tri->isLive(s) && holds(tri->slot(s), x, y))
            return s;
    return -1;
}

void Ttri::rebuildStartGrid() {
    startCells_.clear();
    gridCols_ = gridRows_ = 0;
    const size_t first = primed ? 3 : 0;
    const size_t n = fxyz.size() > first ? fxyz.size() - first : 0;
    // Noted even when no grid is made, since walkStart waits for twice this number before it tries
    // again.
    gridBuiltAt_ = n;
    const double w = maxx - minx;
    const double h = maxy - miny;
    if (n < 64 || !(w > 0) || !(h > 0) || !std::isfinite(w * h))
        return;
    // About two vertices a cell, at most 4 Mi cells.
    const double cells = std::min(static_cast<double>(n) / 2, 4194304.0);
    // For 20000 vertices over 1000 by 1000 units there are 10000 cells, 10 units wide, giving 101
    // columns and rows.
    gridCell_ = std::sqrt(w * h / cells);
    gridX0_ = minx;
    gridY0_ = miny;
    gridCols_ = static_cast<int32_t>(std::min(w / gridCell_ + 1, 8192.0));
    gridRows_ = static_cast<int32_t>(std::min(h / gridCell_ + 1, 8192.0));
    startCells_.assign(static_cast<size_t>(gridCols_) * static_cast<size_t>(gridRows_), -1);
    for (size_t v = first; v < fxyz.size(); ++v)
        startCells_[gridCellOf(fxyz[v].x, fxyz[v].y)] = static_cast<int32_t>(v);
}

size_t Ttri::gridCellOf(double x, double y) const {
    const double fx = std::floor((x - gridX0_) / gridCell_);
    const double fy = std::floor((y - gridY0_) / gridCell_);
    // Clamped before the cast, so points beyond the bounds the grid was built for fall into its
    // outermost cells. A grid must exist when this is called.
    const auto cx = static_cast<int32_t>(std::clamp(fx, 0.0, static_cast<double>(gridCols_ - 1)));
    const auto cy = static_cast<int32_t>(std::clamp(fy, 0.0, static_cast<double>(gridRows_ - 1)));
    return static_cast<size_t>(cy) * static_cast<size_t>(gridCols_) + static_cast<size_t>(cx);
}

int32_t Ttri::walkStart(double x, double y) {
    int32_t best = tri->isLive(lastSlot_) ? lastSlot_ : -1;
    double bestD = INFINITY;
    if (best >= 0) {
        const xyzrec& v = fxyz[tri->slot(best).a];
        bestD = std::hypot(v.x - x, v.y - y);
    }
    // Returns whether the vertex could be used at all, not whether it was nearer than the best so
    // far.
    const auto consider = [&](uint32_t v) {
        const int32_t s = v < vertexSlot_.size() ? vertexSlot_[v] : -1;
        // The cell may name a vertex that insert has taken back, and the slot may have died; the
        // next test finds a slot that has since been given other corners.
        if (v >= fxyz.size() || !tri->isLive(s))
            return false;
        const TTriRec& t = tri->slot(s);
        if (t.a != v && t.b != v && t.c != v)
            return false;
        const double d = std::hypot(fxyz[v].x - x, fxyz[v].y - y);
        if (d < bestD) {
            bestD = d;
            best = s;
        }
        return true;
    };
    // A vertex of the grid cell of the point, or of a cell beside it: the walk from there takes a
    // few steps.
    const size_t first = primed ? 3 : 0;
    // Rebuilding after the count has doubled keeps the total work in proportion to the number of
    // points.
    if (fxyz.size() > first && fxyz.size() - first >= 2 * gridBuiltAt_)
        rebuildStartGrid();
    bool near = false;
    if (gridCols_ > 0) {
        const size_t at = gridCellOf(x, y);
        const auto cx = static_cast<int32_t>(at % static_cast<size_t>(gridCols_));
        const auto cy = static_cast<int32_t>(at / static_cast<size_t>(gridCols_));
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                if (cx + dx < 0 || cy + dy < 0 || cx + dx >= gridCols_ || cy + dy >= gridRows_)
                    continue;
                const int32_t v =
                    startCells_[static_cast<size_t>(cy + dy) * static_cast<size_t>(gridCols_) +
                                static_cast<size_t>(cx + dx)];
                if (v >= 0)
                    near = consider(static_cast<uint32_t>(v)) || near;
            }
    }
    // Else the nearest of about the cube root of the vertex count, drawn at random: a walk from
    // there takes about as many steps again.
    const auto nv = static_cast<int32_t>(fxyz.size());
    if (!near && nv > 8) {
        // For 5000 vertices that is 18 samples.
        const auto samples = static_cast<int32_t>(std::cbrt(static_cast<double>(nv))) + 1;
        for (int32_t k = 0; k < samples; ++k) {
            sampleState_ ^= sampleState_ << 13;
            sampleState_ ^= sampleState_ >> 7;
            sampleState_ ^= sampleState_ << 17;
            (void)consider(static_cast<uint32_t>(sampleState_ % static_cast<uint64_t>(nv)));
        }
    }
    // Without a usable vertex the latest live triangle will do, and the walk is just longer.
    if (best < 0)
        for (int32_t s = tri->slotCount() - 1; s >= 0; --s)
            if (tri->isLive(s))
                return s;
    return best;
}

int32_t Ttri::locateSlot(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || tri->count() == 0)
        return -1;
    int32_t cur = walkStart(x, y);
    // Rounding could make a walk go in circles, so the number of steps is bounded; after that the
    // scan decides.
    const int64_t bound = 2 * static_cast<int64_t>(tri->slotCount()) + 64;
    std::vector<int32_t>& on = scratch_;
    bool found = false;
    for (int64_t step = 0; step < bound && cur >= 0; ++step) {
        const TTriRec& t = tri->slot(cur);
        if (holds(t, x, y)) {
            found = true;
            break;
        }
        const uint32_t v[3] = {t.a, t.b, t.c};
        sampleState_ ^= sampleState_ << 13;
        sampleState_ ^= sampleState_ >> 7;
        sampleState_ ^= sampleState_ << 17;
        // Beginning with a random side keeps the walk from repeating the same loop among narrow
        // triangles.
        const auto first = static_cast<int32_t>(sampleState_ % 3);
        int32_t next = -1;
        bool beyond = false;
        for (int32_t k = 0; k < 3 && next < 0; ++k) {
            const int32_t e = (first + k) % 3;
            const xyzrec& P = fxyz[v[e]];
            const xyzrec& Q = fxyz[v[(e + 1) % 3]];
            // At most zero means on the side or inside of it. A positive value means the point
            // lies beyond, and the walk crosses there.
            if (leftness(x, y, P.x, P.y, Q.x, Q.y) <= 0)
                continue;
            beyond = true;
            tri->slotsOnEdgeOf(cur, v[e], v[(e + 1) % 3], on);
            for (const int32_t s : on)
                if (s != cur) {
                    next = s;
                    break;
                }
        }
        if (next < 0) {
            // Beyond the outer edge of a primed network: outside every triangle. Anything else
            // (an edge of a network read from a file, a triangle of no area) is settled by a scan.
            if (beyond && primed)
                return -1;
            break;
        }
        cur = next;
    }
    if (!found)
        return scanSlot(x, y);
    // Among the triangles touching the point (across the edges it lies on or next to, within the
    // rounding of the side test), the first in order.
    std::vector<int32_t>& q = queue_;
    q.assign(1, cur);
    int32_t best = cur;
    for (size_t i = 0; i < q.size() && q.size() < 4096; ++i) {
        const TTriRec& t = tri->slot(q[i]);
        // Taking the lowest slot makes the answer for a point on an edge or vertex independent of
        // where the walk began.
        if (q[i] < best && holds(t, x, y))
            best = q[i];
        const uint32_t v[3] = {t.a, t.b, t.c};
        for (int32_t e = 0; e < 3; ++e) {
            const xyzrec& P = fxyz[v[e]];
            const xyzrec& Q = fxyz[v[(e + 1) % 3]];
            const double dx = Q.x - P.x;
            const double dy = Q.y - P.y;
            // The allowance grows with the two products that leftness subtracts, as their rounding
            // does. The extents below then confine the test to the side itself instead of its
            // whole line.
            const double tol = 1e-12 * (std::fabs((y - P.y) * dx) + std::fabs((x - P.x) * dy));
            const double reach = 1e-9 * (std::fabs(dx) + std::fabs(dy));
            if (std::fabs(leftness(x, y, P.x, P.y, Q.x, Q.y)) > tol ||
                x < std::min(P.x, Q.x) - reach || x > std::max(P.x, Q.x) + reach ||
                y < std::min(P.y, Q.y) - reach || y > std::max(P.y, Q.y) + reach)
                continue;
            tri->slotsOnEdgeOf(q[i], v[e], v[(e + 1) % 3], on);
            for (const int32_t s : on)
                if (std::find(q.begin(), q.end(), s) == q.end())
                    q.push_back(s);
        }
    }
    return best;
}

// The slot stays inside the class; callers get the index among the live triangles, or -1 outside.
int32_t Ttri::InOrOnTriangle(double x, double y) {
    const int32_t s = locateSlot(x, y);
    return s < 0 ? -1 : tri->indexOf(s);
}

bool Ttri::flip(uint32_t a, uint32_t b, uint32_t p, int32_t excluded1, int32_t excluded2,
                int32_t limit) {
    // Counts calls, whether or not they flip. The failure is reported once, when the limit is
    // reached, and calls still unwinding return at once.
    ++flipCount_;
    if (flipCount_ >= flipLimit) {
        if (flipCount_ == flipLimit) {
            abort = true;
            fail("safety exceeded");
        }
        return false;
    }
    if (abort)
        return false;
    // Looks for the triangle across a-b from p. excluded1 is the triangle being split, which is
    // still live, excluded2 is the one on p's side, and slots from limit on are the new ones. The
    // slot found is kept in i, because the recursive calls overwrite the shared list.
    tri->slotsOnEdge(a, b, scratch_);
    int32_t i = -1;
    for (const int32_t s : scratch_)
        if (s < limit && s != excluded1 && s != excluded2) {
            i = s;
            break;
        }
    if (i < 0)
        return false;
    const TTriRec& n = tri->slot(i);
    // The corner that is not on the edge faces p. There is none when the triangle repeats a
    // corner, and the build is then aborted.
    uint32_t e = 0;
    if (n.a != a && n.a != b)
        e = n.a;
    else if (n.b != a && n.b != b)
        e = n.b;
    else if (n.c != a && n.c != b)
        e = n.c;
    else {
        abort = true;
        return false;
    }
    const xyzrec& A = fxyz[a];
    const xyzrec& B = fxyz[b];
    const xyzrec& P = fxyz[p];
    const xyzrec& E = fxyz[e];
    if (!anglesExceedPi(A, B, P, E))
        return false;
    // The two triangles are reused for the other diagonal: a-b gives way to e-p. The sides a-e and
    // b-e now face p and may fail the test in turn, so the flipping goes on there.
    updateTri(i, e, p, a);
    updateTri(excluded2, e, p, b);
    if (abort)
        return true;
    (void)flip(a, e, p, excluded1, i, limit);
    (void)flip(b, e, p, excluded1, excluded2, limit);
    return true;
}

// A negative given appends the point as a new vertex. Otherwise it names one already stored, and
// the search for copies is left out, since it would find that very vertex. The result is false for
// a copy, a position outside the network or an abort.
bool Ttri::insert(double x, double y, double z, int32_t given) {
    if (abort)
        return false;
    int32_t p = given;
    if (given < 0) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return false;
        if (!copiesKnown_ && findCopy(x, y) >= 0)
            return false;
        fxyz.push_back({x, y, z});
        p = static_cast<int32_t>(fxyz.size()) - 1;
        rememberVertex(p);
    }
    // Two points make no triangle; the third makes the first one, and searching starts with the
    // fourth.
    if (p == 0 || p == 1)
        return true;
    if (p == 2) {
        addTriangle(0, 1, 2);
        return true;
    }
    const int32_t t = locateSlot(x, y);
    if (t < 0) {
        if (given < 0) {
            // Forget the vertex just appended.
            if (!copiesKnown_) {
                auto& list = cells_[cellKey(x, y)];
                if (!list.empty() && list.back() == p)
                    list.pop_back();
            }
            fxyz.pop_back();
            // Shrunk with the vertices, so that the next vertex with this index does not inherit
            // an old triangle.
            if (vertexSlot_.size() > fxyz.size())
                vertexSlot_.resize(fxyz.size());
        }
        return false;
    }
    // Taken before the split, so the three new triangles get the slots limit, limit + 1 and limit
    // + 2, which the flips below pass on.
    const int32_t limit = tri->slotCount();
    const TTriRec& T = tri->slot(t);
    // Copied, because addTriangle can move the records and leave T dangling.
    const uint32_t a = T.a;
    const uint32_t b = T.b;
    const uint32_t c = T.c;
    const auto up = static_cast<uint32_t>(p);
    addTriangle(a, b, up);
    addTriangle(b, c, up);
    addTriangle(c, a, up);
    if (abort)
        return false;
    // The limit applies to each of the three sides apart.
    flipCount_ = 0;
    (void)flip(a, b, up, t, limit, limit);
    flipCount_ = 0;
    (void)flip(b, c, up, t, limit + 1, limit);
    flipCount_ = 0;
    (void)flip(c, a, up, t, limit + 2, limit);
    tri->deleteSlot(t);
    // Deleting a slot shifts the indexes after it, so the remembered index no longer names the
    // same triangle.
    last = -1;
    // The first point after the three enclosing ones starts the bounds; starting from their zeros
    // would pull the origin in.
    if (p == 3) {
        minx = maxx = x;
        miny = maxy = y;
        minz = maxz = z;
    } else {
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
        minz = std::min(minz, z);
        maxz = std::max(maxz, z);
    }
    totalz += z;
    if (primed && fxyz.size() > 3) {
        // The enclosing vertices take the mean height, so that triangles set from now on at the
        // rim do not fall away to 0. Heights 10 and 20 give 15.
        const double mean = totalz / static_cast<double>(fxyz.size() - 3);
        for (size_t i = 0; i < 3; ++i)
            fxyz[i].z = mean;
    }
    return true;
}

// --- Heights and planes -------------------------------------------------------------------------

void Ttri::setPlaneFrom(int32_t index) {
    const TTriRec& t = tri->getitem(index);
    (void)plane->init(t.da, t.db, t.dc, t.dd);
    last = index;
}

double Ttri::height(int32_t index, double x, double y) {
    // Repeated calls for one triangle reuse the plane. An index outside the range changes nothing,
    // and the height is read from whatever plane is set.
    if (index >= 0 && index != last && index < tri->count())
        setPlaneFrom(index);
    return plane->z(x, y);
}

double Ttri::height(double x, double y) {
    const bool smoothing = useSmoothing;
    // A smoothed plane does not pass through the triangle's corners, so heights come from the flat
    // one. The setting is put back afterwards. A point outside gives 0, which a real height may be
    // too; getPlane tells them apart.
    useSmoothing = false;
    TplaneLite* p = getPlane(x, y);
    useSmoothing = smoothing;
    return p ? p->z(x, y) : 0;
}

void Ttri::vertexNormals() {
    // A vertex normal is the plain mean of the plane coefficients of the live triangles around it.
    // A vertex without triangles keeps its initial value.
    fxyzNormals.assign(fxyz.size(), xyzrec{});
    std::vector<int32_t> uses(fxyz.size(), 0);
    for (int32_t s = 0; s < tri->slotCount(); ++s) {
        if (!tri->isLive(s))
            continue;
        const TTriRec& t = tri->slot(s);
        for (const uint32_t v : {t.a, t.b, t.c}) {
            fxyzNormals[v].x += t.da;
            fxyzNormals[v].y += t.db;
            fxyzNormals[v].z += t.dc;
            ++uses[v];
        }
    }
    for (size_t v = 0; v < fxyz.size(); ++v)
        if (uses[v] > 0) {
            fxyzNormals[v].x /= uses[v];
            fxyzNormals[v].y /= uses[v];
            fxyzNormals[v].z /= uses[v];
        }
}

void Ttri::refreshNormals() {
    // Without smoothing the normals are not read, so the work is saved.
    if (useSmoothing)
        vertexNormals();
}

// Returns the shared working plane, or null outside the network. The caller must finish with it
// before the next query.
TplaneLite* Ttri::getPlane(double x, double y) {
    const int32_t s = locateSlot(x, y);
    if (s < 0)
        return nullptr;
    const int32_t index = tri->indexOf(s);
    if (!useSmoothing) {
        if (index != last)
            setPlaneFrom(index);
        return plane.get();
    }
    // Insertion does not update the normals, and a differing count shows that they are out of
    // date.
    if (fxyzNormals.size() != fxyz.size())
        vertexNormals();
    const TTriRec& t = tri->slot(s);
    double A = 0;
    double B = 0;
    double C = 0;
    double W = 0;
    bool atVertex = false;
    for (const uint32_t v : {t.a, t.b, t.c}) {
        // The normals are weighted by one over the squared distance. Corners at distances 1, 2 and
        // 2 weigh 1, 0.25 and 0.25, so the nearest has two thirds of the say.
        const double d2 = (fxyz[v].x - x) * (fxyz[v].x - x) + (fxyz[v].y - y) * (fxyz[v].y - y);
        // On a corner the weight would be infinite, so that corner's normal is used alone and
        // replaces the sums so far.
        if (d2 == 0) {
            A = fxyzNormals[v].x;
            B = fxyzNormals[v].y;
            C = fxyzNormals[v].z;
            atVertex = true;
            break;
        }
        const double w = 1 / d2;
        A += w * fxyzNormals[v].x;
        B += w * fxyzNormals[v].y;
        C += w * fxyzNormals[v].z;
        W += w;
    }
    if (!atVertex && W > 0) {
        A /= W;
        B /= W;
        C /= W;
    }
    (void)plane->init(A, B, C, t.dd);
    // The plane is now a blend and belongs to no triangle, so height must not take it for a stored
    // one.
    last = -1;
    return plane.get();
}

double Ttri::direction(double x, double y) {
    TplaneLite* p = getPlane(x, y);
    return p ? p->bearing() : 0;
}

// A result of 0 means either level ground or a point outside the network.
double Ttri::slope(double x, double y) {
    TplaneLite* p = getPlane(x, y);
    return p ? p->slope() : 0;
}

double Ttri::slope(int32_t index) {
    if (index < 0 || index >= tri->count())
        return 0;
    setPlaneFrom(index);
    return plane->slope();
}

bool Ttri::isValid(int32_t index) const {
    if (index < 0 || index >= tri->count())
        return false;
    const TTriRec& t = tri->getitem(index);
    // Each enclosing vertex has a coordinate at the full reach, so the strict comparison marks
    // triangles that touch one as not valid.
    for (const uint32_t v : {t.a, t.b, t.c})
        if (!(std::fabs(fxyz[v].x) < enclosingReach && std::fabs(fxyz[v].y) < enclosingReach))
            return false;
    return true;
}

double Ttri::area(int32_t index) const {
    if (index < 0 || index >= tri->count())
        return 0;
    const TTriRec& t = tri->getitem(index);
    const uint32_t v[3] = {t.a, t.b, t.c};
    // The terms have the opposite sign to those in updateTri, so clockwise triangles come out
    // negative: (0, 0), (0, 1), (1, 0) gives -0.5.
    double s = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const xyzrec& i = fxyz[v[k]];
        const xyzrec& j = fxyz[v[(k + 1) % 3]];
        s += (i.x - j.x) * (i.y + j.y) / 2;
    }
    return s;
}

void Ttri::centroid(int32_t index, double& x, double& y) const {
    // An index outside the range leaves x and y as the caller set them.
    if (index < 0 || index >= tri->count())
        return;
    // The crossing of two medians is the mean of the corners.
    const TTriRec& t = tri->getitem(index);
    x = (fxyz[t.a].x + fxyz[t.b].x + fxyz[t.c].x) / 3;
    y = (fxyz[t.a].y + fxyz[t.b].y + fxyz[t.c].y) / 3;
}

// --- Rebuilds -----------------------------------------------------------------------------------

void Ttri::deletePoint(int32_t index) {
    // There is no local repair: the network is emptied and the remaining vertices go in again.
    // Later vertices move down by one index. The three enclosing ones cannot be removed from a
    // primed network.
    const auto n = static_cast<int32_t>(fxyz.size());
    if (index < 0 || index >= n || (primed && index < 3))
        return;
    fxyz.erase(fxyz.begin() + index);
    fxyzNormals.clear();
    tri->clear();
    vertexSlot_.assign(fxyz.size(), -1);
    rebuildVertexCells();
    abort = false;
    last = -1;
    lastSlot_ = -1;
    // The sum, bounds and start grid begin again: every remaining vertex is inserted afresh.
    startCells_.clear();
    gridCols_ = gridRows_ = 0;
    gridBuiltAt_ = 0;
    totalz = 0;
    minx = miny = minz = maxx = maxy = maxz = 0;
    for (int32_t p = 0; p < static_cast<int32_t>(fxyz.size()); ++p) {
        // A copy, because insert rewrites the heights of the enclosing vertices while it runs.
        const xyzrec v = fxyz[static_cast<size_t>(p)];
        if (!insert(v.x, v.y, v.z, p) && !abort)
            fail("delete tri point:" + std::to_string(p));
    }
    finishPlane();
    refreshNormals();
}

void Ttri::InitFromTriangles(const Txyzvalues& triples) {
    clear(false);
    std::unordered_map<uint64_t, std::vector<uint32_t>> at;
    // Corners at the same x and y become one vertex, which keeps the height of the first; without
    // this, neighbouring triangles would share no edge.
    const auto vertexOf = [&](const xyzrec& p) {
        auto& list = at[mix(bitsOf(p.x) ^ mix(bitsOf(p.y)))];
        for (const uint32_t i : list)
            if (fxyz[i].x == p.x && fxyz[i].y == p.y)
                return i;
        fxyz.push_back(p);
        const auto i = static_cast<uint32_t>(fxyz.size() - 1);
        list.push_back(i);
        return i;
    };
    bool first = true;
    constexpr double reach = 715827882.333;
    // One or two points left over at the end form no triangle and are ignored.
    for (size_t k = 0; k + 2 < triples.size(); k += 3) {
        const uint32_t a = vertexOf(triples[k]);
        const uint32_t b = vertexOf(triples[k + 1]);
        const uint32_t c = vertexOf(triples[k + 2]);
        vertexSlot_.resize(fxyz.size(), -1);
        const int32_t slot = tri->addSlot();
        // In the order given, not turned clockwise.
        setCorners(slot, a, b, c);
        lastSlot_ = slot;
        // Taken after the three vertexOf calls, since adding a vertex can move the array.
        const xyzrec& P = fxyz[a];
        const xyzrec& Q = fxyz[b];
        const xyzrec& R = fxyz[c];
        // A triangle with a corner further out in x adds nothing to the bounds.
        if (std::fabs(P.x) <= reach && std::fabs(Q.x) <= reach && std::fabs(R.x) <= reach) {
            for (const xyzrec* v : {&P, &Q, &R}) {
                if (first) {
                    minx = maxx = v->x;
                    miny = maxy = v->y;
                    minz = maxz = v->z;
                    first = false;
                }
                minx = std::min(minx, v->x);
                maxx = std::max(maxx, v->x);
                miny = std::min(miny, v->y);
                maxy = std::max(maxy, v->y);
                minz = std::min(minz, v->z);
                maxz = std::max(maxz, v->z);
            }
        }
    }
    // The vertices were added directly, past rememberVertex, so their cells are made here.
    rebuildVertexCells();
    finishPlane();
    last = -1;
}

void Ttri::InitFromVertices(const Txyzvalues& vertices, const std::vector<uint32_t>& indexes) {
    clear(false);
    fxyz = vertices;
    vertexSlot_.assign(fxyz.size(), -1);
    rebuildVertexCells();
    const auto n = static_cast<uint32_t>(fxyz.size());
    for (size_t k = 0; k + 2 < indexes.size() && !abort; k += 3) {
        // A triangle naming a missing vertex is skipped whole, before addTriangle would set abort
        // for it.
        if (indexes[k] >= n || indexes[k + 1] >= n || indexes[k + 2] >= n)
            continue;
        addTriangle(indexes[k], indexes[k + 1], indexes[k + 2]);
    }
    // The bounds come from the triangles, so vertices that none of them uses do not widen them.
    updateBounds();
    finishPlane();
    last = -1;
}

// Joins the boxes stored with the live triangles. Without a live triangle the bounds stay as they
// were.
void Ttri::updateBounds() {
    bool first = true;
    for (int32_t s = 0; s < tri->slotCount(); ++s) {
        if (!tri->isLive(s))
            continue;
        const TTriRec& t = tri->slot(s);
        if (first) {
            minx = t.minx;
            miny = t.miny;
            minz = t.minz;
            maxx = t.maxx;
            maxy = t.maxy;
            maxz = t.maxz;
            first = false;
            continue;
        }
        minx = std::min(minx, t.minx);
        miny = std::min(miny, t.miny);
        minz = std::min(minz, t.minz);
        maxx = std::max(maxx, t.maxx);
        maxy = std::max(maxy, t.maxy);
        maxz = std::max(maxz, t.maxz);
    }
}

// --- The text file ------------------------------------------------------------------------------

bool Ttri::savetofile(const std::string& filename) {
    const uint32_t from = primed ? 3 : 0;
    std::string text = "# coordinates in metres\n";
    for (size_t i = from; i < fxyz.size(); ++i)
        text += "v " + fixed6(fxyz[i].x) + " " + fixed6(fxyz[i].y) + " " + fixed6(fxyz[i].z) + "\n";
    for (int32_t s = 0; s < tri->slotCount(); ++s) {
        if (!tri->isLive(s))
            continue;
        const TTriRec& t = tri->slot(s);
        // Enclosing vertices are not written, so triangles that touch one are left out too.
        if (t.a < from || t.b < from || t.c < from)
            continue;
        // Vertices are counted from 1 in the file. In a primed network the corners 3, 4 and 5 are
        // written as 1, 2 and 3.
        text += "f " + std::to_string(t.a - from + 1) + " " + std::to_string(t.b - from + 1) + " " +
                std::to_string(t.c - from + 1) + "\n";
    }
    std::string error;
    if (!plat::writeFileAtomic(filename, text, &error)) {
        lastError = "The surface could not be saved as " + filename + ": " + error;
        return false;
    }
    lastError.clear();
    return true;
}

namespace {

// The three numbers after the line's first token; false when there are fewer or one does not
// read.
template <class T> bool threeNumbers(std::string_view line, T (&out)[3]) {
    size_t pos = line.find(' ');
    for (int32_t k = 0; k < 3; ++k) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size())
            return false;
        size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        const auto r = std::from_chars(line.data() + pos, line.data() + end, out[k]);
        // The whole token must be used up, so 12abc is refused, and so is 3.5 where a whole number
        // is expected. Anything after the third number is ignored.
        if (r.ec != std::errc() || r.ptr != line.data() + end)
            return false;
        pos = end;
    }
    return true;
}

} // namespace

bool Ttri::loadfromfile(const std::string& filename) {
    const auto bytes = plat::readWholeFile(filename);
    if (!bytes) {
        fail("The surface file " + filename + " could not be read.");
        return false;
    }
    // The views point into the bytes read, which have to outlive the parsing. The surface is not
    // touched until the whole file has passed, so a refused file leaves it as it was.
    const std::string_view all(*bytes);
    Txyzvalues vertices;
    std::vector<uint32_t> indexes;
    std::vector<int64_t> lineOf; // the line of each triangle, for the message
    const auto refuse = [&](int64_t line, const std::string& why) {
        fail("The surface file " + filename + " is refused: line " + std::to_string(line) + " " +
             why + ".");
        return false;
    };
    size_t start = 0;
    int64_t lineNo = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Accepts files whose lines end with a carriage return and a line feed.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with("v ")) {
            double v[3] = {0, 0, 0};
            // from_chars also reads inf and nan, so finiteness needs a test of its own.
            if (!threeNumbers(line, v) || !std::isfinite(v[0]) || !std::isfinite(v[1]) ||
                !std::isfinite(v[2]))
                return refuse(lineNo, "does not hold three numbers");
            vertices.push_back({v[0], v[1], v[2]});
        } else if (line.starts_with("f ")) {
            // Read wider than an index, so that negative and oversized numbers can be recognised
            // and refused instead of wrapping round.
            int64_t f[3] = {0, 0, 0};
            if (!threeNumbers(line, f))
                return refuse(lineNo, "does not hold three vertex numbers");
            for (const int64_t k : f) {
                if (k < 1 || k > static_cast<int64_t>(UINT32_MAX))
                    return refuse(lineNo, "names a vertex the file does not hold");
                indexes.push_back(static_cast<uint32_t>(k - 1));
            }
            lineOf.push_back(lineNo);
        }
    }
    // Checked after the last line, because a triangle may come before the vertices it names. Three
    // indexes belong to one triangle, so k / 3 finds its line.
    for (size_t k = 0; k < indexes.size(); ++k)
        if (indexes[k] >= vertices.size())
            return refuse(lineOf[k / 3], "names a vertex the file does not hold");
    InitFromVertices(vertices, indexes);
    lastError.clear();
    return true;
}

} // namespace qv

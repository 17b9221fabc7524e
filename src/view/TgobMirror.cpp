#include "view/TgobMirror.h"

#include "foundation/Parallel.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TgobMem.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 's', 't'};
constexpr std::size_t kStepHead = 88;
constexpr std::size_t kBlockHead = TgobMem::fheadsize;
constexpr std::size_t kRecord = TgobMem::recordSize;
// Below this many objects leaving, each is deleted on its own (a step at the end of the layer
// moves nothing); above it one pass closes every gap.
constexpr std::size_t kDeleteOneByOne = 16;

template <class T> T at(const uint8_t* p, std::size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

template <class T> void putValue(std::vector<uint8_t>& out, T v) {
    const std::size_t k = out.size();
    out.resize(k + sizeof v);
    std::memcpy(out.data() + k, &v, sizeof v);
}

template <class Bytes> void putBytes(Bytes& out, const uint8_t* p, std::size_t n) {
    if (n > 0)
        out.insert(out.end(), p, p + n);
}

struct Tspan {
    const uint8_t* p = nullptr;
    std::size_t n = 0;
};

using Tplaced = std::vector<std::pair<int32_t, Tspan>>;

struct TstepView {
    int32_t before = 0;
    int32_t after = 0;
    double boundsBefore[4] = {0, 0, 0, 0};
    double boundsAfter[4] = {0, 0, 0, 0};
    bool hasPart = false;
    Tspan partBefore;
    Tspan partAfter;
    Tplaced removed;
    Tplaced added;
};

// `count` objects, each a place below `limit` (ascending) and a block that holds together.
bool readPlaced(const std::vector<uint8_t>& s, std::size_t& pos, uint32_t count, int32_t limit,
                Tplaced& out) {
    out.clear();
    out.reserve(count);
    int64_t last = -1;
    for (uint32_t k = 0; k < count; ++k) {
        if (s.size() - pos < 4 + kRecord)
            return false;
        const int32_t place = at<int32_t>(s.data(), pos);
        const int32_t size = at<int32_t>(s.data(), pos + 4);
        pos += 4;
        if (place <= last || place >= limit || size < static_cast<int32_t>(kRecord) ||
            static_cast<std::size_t>(size) > s.size() - pos ||
            !TgobMem::objectHoldsTogether(s.data() + pos, static_cast<std::size_t>(size)))
            return false;
        out.push_back({place, {s.data() + pos, static_cast<std::size_t>(size)}});
        pos += static_cast<std::size_t>(size);
        last = place;
    }
    return true;
}

bool readPart(const std::vector<uint8_t>& s, std::size_t& pos, Tspan& out) {
    if (s.size() - pos < 4)
        return false;
    const uint32_t n = at<uint32_t>(s.data(), pos);
    pos += 4;
    if (n > s.size() - pos || !TgobMem::collectionPartHoldsTogether(s.data() + pos, n))
        return false;
    out = {s.data() + pos, n};
    pos += n;
    return true;
}

// Checks the whole step before anything is changed by it.
bool parseStep(const std::vector<uint8_t>& s, TstepView& v) {
    if (s.size() < kStepHead || std::memcmp(s.data(), kMagic, 4) != 0)
        return false;
    const uint8_t* p = s.data();
    v.before = at<int32_t>(p, 4);
    v.after = at<int32_t>(p, 8);
    for (int k = 0; k < 4; ++k) {
        v.boundsBefore[k] = at<double>(p, 12 + 8 * static_cast<std::size_t>(k));
        v.boundsAfter[k] = at<double>(p, 44 + 8 * static_cast<std::size_t>(k));
    }
    const uint32_t flags = at<uint32_t>(p, 76);
    const uint32_t removed = at<uint32_t>(p, 80);
    const uint32_t added = at<uint32_t>(p, 84);
    if (v.before < 0 || v.after < 0 || flags > 1 || removed > static_cast<uint32_t>(v.before) ||
        added > static_cast<uint32_t>(v.after) ||
        static_cast<int64_t>(v.before) - removed != static_cast<int64_t>(v.after) - added)
        return false;
    std::size_t pos = kStepHead;
    v.hasPart = flags == 1;
    if (v.hasPart && (!readPart(s, pos, v.partBefore) || !readPart(s, pos, v.partAfter)))
        return false;
    return readPlaced(s, pos, removed, v.before, v.removed) &&
           readPlaced(s, pos, added, v.after, v.added) && pos == s.size();
}

// Whether each object coming takes the place of one leaving: then no other slot moves.
bool inPlace(const Tplaced& leaving, const Tplaced& coming) {
    if (leaving.size() != coming.size())
        return false;
    for (std::size_t k = 0; k < leaving.size(); ++k)
        if (leaving[k].first != coming[k].first)
            return false;
    return true;
}

// The objects take the places of those there, which the collection frees as Delete would.
void replaceSlots(TgobArray& g, const Tplaced& coming, std::vector<std::unique_ptr<Tgob>>& made) {
    for (std::size_t k = 0; k < coming.size(); ++k) {
        const int32_t place = coming[k].first;
        Tgob* old = g.slot(place);
        g.putSlot(place, made[k].release());
        if (old && g.owned) {
            g.pendingIndex = place;
            g.onDelete.raise(old);
            delete old;
        }
    }
    g.setChanged(true);
}

// The slots leave the collection, which frees the objects it owns.
void removeSlots(TgobArray& g, const Tplaced& leaving) {
    if (leaving.size() <= kDeleteOneByOne) {
        for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
            g.Delete(it->first);
        return;
    }
    std::vector<char> marked(static_cast<std::size_t>(g.getcount()), 0);
    for (const auto& [place, block] : leaving)
        marked[static_cast<std::size_t>(place)] = 1;
    g.DeleteMarked(marked);
}

// The objects go into new slots at their places in the result, in one pass from the back that
// moves only the slots above the first of them.
void insertSlots(TgobArray& g, const Tplaced& coming, std::vector<std::unique_ptr<Tgob>>& made) {
    if (coming.empty())
        return;
    const auto old = static_cast<std::size_t>(g.getcount());
    const std::size_t total = old + coming.size();
    g.setlengthOfArray(static_cast<int32_t>(total));
    std::size_t dst = total;
    std::size_t src = old;
    for (std::size_t k = coming.size(); k-- > 0;) {
        const auto place = static_cast<std::size_t>(coming[k].first);
        while (dst > place + 1 && src > 0) {
            --dst;
            --src;
            g.putSlot(static_cast<int32_t>(dst), g.slot(static_cast<int32_t>(src)));
        }
        --dst;
        g.putSlot(static_cast<int32_t>(dst), made[k].release());
    }
    for (std::size_t j = dst; j < total; ++j)
        if (Tgob* gob = g.slot(static_cast<int32_t>(j)))
            gob->index = static_cast<uint32_t>(j);
    g.setChanged(true);
}

// The bounds a collection's updateBounds finds: the boxes of objects with a first part.
class TboundsOf {
public:
    // Starts from a box the objects before were found to fill.
    void seed(const double box[4]) {
        std::copy(box, box + 4, b);
        started = true;
    }
    void widen(const Tgob& gob) {
        if (gob.xy.empty() || gob.xy[0].empty())
            return;
        if (!started) {
            b[0] = gob.x1;
            b[1] = gob.y1;
            b[2] = gob.x2;
            b[3] = gob.y2;
            started = true;
            return;
        }
        b[0] = std::min(b[0], gob.x1.value());
        b[1] = std::min(b[1], gob.y1.value());
        b[2] = std::max(b[2], gob.x2.value());
        b[3] = std::max(b[3], gob.y2.value());
    }
    // Widens by the box other objects filled (their order makes no difference).
    void widen(const TboundsOf& other) {
        if (!other.started)
            return;
        if (!started) {
            *this = other;
            return;
        }
        b[0] = std::min(b[0], other.b[0]);
        b[1] = std::min(b[1], other.b[1]);
        b[2] = std::max(b[2], other.b[2]);
        b[3] = std::max(b[3], other.b[3]);
    }
    double b[4] = {0, 0, 0, 0};

private:
    bool started = false;
};

// A whole layer is taken in parts on the cores this program may use (at most eight), each part
// at least this many objects: most of the taking is the first touch of the arena's fresh pages,
// which the system fills for each thread on its own core.
constexpr std::size_t kTakePart = 4096;

std::size_t takeParts(std::size_t objects) {
    return std::clamp<std::size_t>(std::min(usableCores(), objects / kTakePart), 1, 8);
}

// The collection's objects in order, its empty slots closed first.
std::vector<Tgob*> mirrorGapsClosed(TgobArray& g) {
    std::vector<Tgob*> now;
    now.reserve(static_cast<std::size_t>(g.getcount()));
    for (int32_t i = 0; i < g.getcount(); ++i)
        if (Tgob* gob = g.slot(i))
            now.push_back(gob);
    if (now.size() != static_cast<std::size_t>(g.getcount())) {
        std::vector<char> empty(static_cast<std::size_t>(g.getcount()), 0);
        for (int32_t i = 0; i < g.getcount(); ++i)
            empty[static_cast<std::size_t>(i)] = g.slot(i) == nullptr;
        g.DeleteMarked(empty);
    }
    return now;
}

// Pairs of (old place, new place) of the same objects, both ascending, as many as can keep
// their order: the longest increasing run of old places taken in new order.
std::vector<std::pair<std::size_t, std::size_t>>
orderedMatches(const std::vector<std::pair<std::size_t, std::size_t>>& candidates) {
    std::vector<std::size_t> tails;                     // index into candidates
    std::vector<std::size_t> before(candidates.size()); // predecessor in the run
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::size_t a = candidates[k].first;
        const auto it =
            std::lower_bound(tails.begin(), tails.end(), a,
                             [&](std::size_t t, std::size_t v) { return candidates[t].first < v; });
        before[k] = it == tails.begin() ? none : *(it - 1);
        if (it == tails.end())
            tails.push_back(k);
        else
            *it = k;
    }
    std::vector<std::pair<std::size_t, std::size_t>> run(tails.size());
    std::size_t k = tails.empty() ? none : tails.back();
    for (std::size_t r = run.size(); r-- > 0 && k != none; k = before[k])
        run[r] = candidates[k];
    return run;
}

} // namespace

TgobMirror::TgobMirror(TgobMem& mem) : gm(mem) {}

TgobMirror::~TgobMirror() = default;

void TgobMirror::clear() {
    entries.clear();
    arena.clear();
    garbage = 0;
    TgobArray empty;
    gm.collectionPart(empty, part);
    std::fill(std::begin(bounds), std::end(bounds), 0.0);
    held = true;
}

void TgobMirror::drop() noexcept {
    std::vector<Tentry>().swap(entries);
    Tarena().swap(arena);
    garbage = 0;
    std::vector<uint8_t>().swap(part);
    std::fill(std::begin(bounds), std::end(bounds), 0.0);
    held = false;
}

void TgobMirror::take(TgobArray& g) {
    // The state before goes; its memory stays for the new one, whose pages are then touched
    // already.
    entries.clear();
    arena.clear();
    garbage = 0;
    held = false;
    try {
        takeInto(g);
    } catch (...) {
        drop();
        throw;
    }
    held = true;
}

void TgobMirror::takeInto(TgobArray& g) {
    // From an empty state every object is new: the blocks go straight into the arena, where a
    // recorded step would copy each twice on the way (a whole layer's worth each time).
    const std::vector<Tgob*> now = mirrorGapsClosed(g);
    const std::size_t n = now.size();
    // Room for the objects that edits add next, so that the first does not copy every entry.
    entries.reserve(n + n / 8);
    entries.resize(n);
    // Each part composes its objects twice: once for their sizes, so that the arena is made
    // once at its size, and once into its place there. Each has its own scratch.
    const std::size_t parts = takeParts(n);
    std::vector<std::unique_ptr<TgobMem>> scratch;
    for (std::size_t k = 0; k < parts; ++k)
        scratch.push_back(std::make_unique<TgobMem>());
    std::vector<TboundsOf> boxes(parts);
    const auto from = [&](std::size_t k) { return n * k / parts; };
    forEachPart(parts, [&](std::size_t k) {
        for (std::size_t i = from(k); i < from(k + 1); ++i) {
            boxes[k].widen(*now[i]);
            const std::vector<uint8_t>& block = scratch[k]->objectBlock(*now[i]);
            entries[i] = {now[i], 0, static_cast<uint32_t>(block.size())};
        }
    });
    uint64_t total = 0;
    for (Tentry& e : entries) {
        e.at = total;
        total += e.size;
    }
    gm.collectionPart(g, part);
    // The state must go into one whole-collection block, for the file's copy of it.
    if (kBlockHead + part.size() - 4 + total > blockLimit)
        throw std::length_error("TgobMirror: the layer's block would pass " +
                                std::to_string(blockLimit) + " bytes");
    arena.reserve(total + total / 8);
    arena.resize(total);
    forEachPart(parts, [&](std::size_t k) {
        for (std::size_t i = from(k); i < from(k + 1); ++i) {
            const std::vector<uint8_t>& block = scratch[k]->objectBlock(*now[i]);
            if (block.size() != entries[i].size)
                throw std::logic_error("TgobMirror: an object's block changed while taken");
            std::memcpy(arena.data() + entries[i].at, block.data(), block.size());
        }
    });
    TboundsOf box;
    for (const TboundsOf& b : boxes)
        box.widen(b);
    std::copy(std::begin(box.b), std::end(box.b), bounds);
}

TgobMirror::Tentry TgobMirror::appendBlock(const uint8_t* block, std::size_t size,
                                           const Tgob* gob) {
    const Tentry e{gob, arena.size(), static_cast<uint32_t>(size)};
    putBytes(arena, block, size);
    return e;
}

void TgobMirror::compact() {
    Tarena fresh;
    fresh.reserve(arena.size() - garbage);
    for (Tentry& e : entries) {
        const uint64_t from = e.at;
        e.at = fresh.size();
        putBytes(fresh, arena.data() + from, e.size);
    }
    arena = std::move(fresh);
    garbage = 0;
}

void TgobMirror::toBlock(std::vector<uint8_t>& out) const {
    if (!held)
        throw std::logic_error("TgobMirror: no state to write");
    const uint32_t columnSize = at<uint32_t>(part.data(), 0);
    const std::size_t tail = part.size() - 4 - columnSize;
    std::size_t total = kBlockHead + columnSize + tail;
    for (const Tentry& e : entries)
        total += e.size;
    if (total > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("TgobMirror: the collection's block would pass 2 GiB");
    out.clear();
    out.reserve(total);
    putValue<int32_t>(out, static_cast<int32_t>(total));
    putValue<uint16_t>(out, 1);
    putValue<uint16_t>(out, 0);
    putValue<double>(out, bounds[0]); // left
    putValue<double>(out, bounds[3]); // top
    putValue<double>(out, bounds[2]); // right
    putValue<double>(out, bounds[1]); // bottom
    putValue<int32_t>(out, count());
    putValue<uint16_t>(out, static_cast<uint16_t>(columnSize & 0xFFFFu));
    putValue<uint16_t>(out, static_cast<uint16_t>(columnSize >> 16));
    putBytes(out, part.data() + 4, columnSize);
    for (const Tentry& e : entries)
        putBytes(out, arena.data() + e.at, e.size);
    putBytes(out, part.data() + 4 + columnSize, tail);
}

bool TgobMirror::fromBlock(const std::vector<uint8_t>& block) {
    const uint8_t* p = block.data();
    if (block.size() < kBlockHead)
        return false;
    const int32_t total = at<int32_t>(p, 0);
    const int32_t n = at<int32_t>(p, 40);
    const uint32_t columnSize = static_cast<uint32_t>(at<uint16_t>(p, 44)) |
                                (static_cast<uint32_t>(at<uint16_t>(p, 46)) << 16);
    if (total < static_cast<int32_t>(kBlockHead) ||
        static_cast<std::size_t>(total) > block.size() || n < 0 ||
        columnSize > static_cast<std::size_t>(total) - kBlockHead)
        return false;
    const auto end = static_cast<std::size_t>(total);
    std::size_t pos = kBlockHead + columnSize;
    std::vector<std::pair<std::size_t, uint32_t>> objects;
    for (int32_t k = 0; k < n; ++k) {
        if (end - pos < kRecord)
            return false;
        const int32_t size = at<int32_t>(p, pos);
        if (size < static_cast<int32_t>(kRecord) || static_cast<std::size_t>(size) > end - pos ||
            !TgobMem::objectHoldsTogether(p + pos, static_cast<std::size_t>(size)))
            return false;
        objects.emplace_back(pos, static_cast<uint32_t>(size));
        pos += static_cast<std::size_t>(size);
    }
    std::vector<uint8_t> newPart;
    putValue<uint32_t>(newPart, columnSize);
    putBytes(newPart, p + kBlockHead, columnSize);
    putBytes(newPart, p + pos, end - pos);
    if (!TgobMem::collectionPartHoldsTogether(newPart.data(), newPart.size()))
        return false;
    entries.clear();
    arena.clear();
    garbage = 0;
    entries.reserve(objects.size() + objects.size() / 8);
    for (const auto& [from, size] : objects)
        entries.push_back(appendBlock(p + from, size, nullptr));
    part = std::move(newPart);
    held = true;
    bounds[0] = at<double>(p, 8);
    bounds[3] = at<double>(p, 16);
    bounds[2] = at<double>(p, 24);
    bounds[1] = at<double>(p, 32);
    return true;
}

bool TgobMirror::record(TgobArray& g, std::vector<uint8_t>& step) {
    return recordFrom(g, step, 0);
}

bool TgobMirror::recordAdded(TgobArray& g, std::vector<uint8_t>& step) {
    return recordFrom(g, step, std::numeric_limits<std::size_t>::max());
}

bool TgobMirror::recordFrom(TgobArray& g, std::vector<uint8_t>& step, std::size_t trusted) {
    if (!held)
        throw std::logic_error("TgobMirror: no state to record a step from");
    const std::vector<Tgob*> now = mirrorGapsClosed(g);

    // The objects that are still where they were: the same at the start, the same at the end,
    // and in between those that kept their order.
    const std::size_t n = entries.size();
    const std::size_t m = now.size();
    std::size_t head = 0;
    while (head < n && head < m && entries[head].gob == now[head])
        ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && entries[n - 1 - tail].gob == now[m - 1 - tail])
        ++tail;
    std::vector<std::pair<std::size_t, std::size_t>> middle;
    if (n - head - tail > 0 && m - head - tail > 0) {
        std::unordered_map<const Tgob*, std::size_t> where;
        where.reserve(n - head - tail);
        for (std::size_t a = head; a < n - tail; ++a)
            if (entries[a].gob)
                where.emplace(entries[a].gob, a);
        std::vector<std::pair<std::size_t, std::size_t>> candidates;
        for (std::size_t b = head; b < m - tail; ++b)
            if (const auto it = where.find(now[b]); it != where.end())
                candidates.emplace_back(it->second, b);
        middle = orderedMatches(candidates);
    }

    // Every object now is compared by its block with the one it stands against, or is new.
    std::vector<std::size_t> removed;
    std::vector<std::pair<std::size_t, std::size_t>> added; // new place, offset in `fresh`
    std::vector<uint8_t> fresh;
    TboundsOf box;
    const auto addNew = [&](std::size_t b, const std::vector<uint8_t>& block) {
        added.emplace_back(b, fresh.size());
        putBytes(fresh, block.data(), block.size());
    };
    const auto isNew = [&](std::size_t b) {
        box.widen(*now[b]);
        addNew(b, gm.objectBlock(*now[b]));
    };
    const auto keep = [&](std::size_t a, std::size_t b) {
        box.widen(*now[b]);
        const std::vector<uint8_t>& block = gm.objectBlock(*now[b]);
        const Tentry& e = entries[a];
        if (block.size() == e.size && std::memcmp(block.data(), arena.data() + e.at, e.size) == 0)
            return;
        removed.push_back(a);
        addNew(b, block);
    };
    // Objects taken as they are, at the same places. When they are all of this state's, their
    // box is this state's (unless that is all zero, which is also the box of no object).
    const std::size_t same = std::min(trusted, head);
    if (same == n && n > 0 &&
        (bounds[0] != 0 || bounds[1] != 0 || bounds[2] != 0 || bounds[3] != 0))
        box.seed(bounds);
    else
        for (std::size_t k = 0; k < same; ++k)
            box.widen(*now[k]);
    for (std::size_t k = same; k < head; ++k)
        keep(k, k);
    std::size_t oldAt = head;
    std::size_t newAt = head;
    for (const auto& [a, b] : middle) {
        for (; oldAt < a; ++oldAt)
            removed.push_back(oldAt);
        for (; newAt < b; ++newAt)
            isNew(newAt);
        keep(a, b);
        oldAt = a + 1;
        newAt = b + 1;
    }
    for (; oldAt < n - tail; ++oldAt)
        removed.push_back(oldAt);
    for (; newAt < m - tail; ++newAt)
        isNew(newAt);
    for (std::size_t k = 0; k < tail; ++k)
        keep(n - tail + k, m - tail + k);

    std::vector<uint8_t> partNow;
    gm.collectionPart(g, partNow);
    const bool partChanged = partNow != part;

    step.resize(sizeof kMagic);
    std::memcpy(step.data(), kMagic, sizeof kMagic);
    putValue<int32_t>(step, static_cast<int32_t>(n));
    putValue<int32_t>(step, static_cast<int32_t>(m));
    for (double v : bounds)
        putValue<double>(step, v);
    for (double v : box.b)
        putValue<double>(step, v);
    putValue<uint32_t>(step, partChanged ? 1u : 0u);
    putValue<uint32_t>(step, static_cast<uint32_t>(removed.size()));
    putValue<uint32_t>(step, static_cast<uint32_t>(added.size()));
    if (partChanged) {
        for (const std::vector<uint8_t>* q : {&part, &partNow}) {
            putValue<uint32_t>(step, static_cast<uint32_t>(q->size()));
            putBytes(step, q->data(), q->size());
        }
    }
    for (std::size_t a : removed) {
        putValue<int32_t>(step, static_cast<int32_t>(a));
        putBytes(step, arena.data() + entries[a].at, entries[a].size);
    }
    for (std::size_t k = 0; k < added.size(); ++k) {
        const std::size_t from = added[k].second;
        const std::size_t to = k + 1 < added.size() ? added[k + 1].second : fresh.size();
        putValue<int32_t>(step, static_cast<int32_t>(added[k].first));
        putBytes(step, fresh.data() + from, to - from);
    }
    apply(step, true, nullptr);
    for (const auto& [b, offset] : added)
        entries[b].gob = now[b];
    return partChanged || !removed.empty() || !added.empty();
}

bool TgobMirror::fits(const std::vector<uint8_t>& step, bool forward, TgobArray& g) {
    TstepView v;
    if (!held || !parseStep(step, v))
        return false;
    const int32_t from = forward ? v.before : v.after;
    if (count() != from || g.getcount() != from)
        return false;
    for (const auto& [place, block] : forward ? v.removed : v.added) {
        const Tgob* gob = g.slot(place);
        if (!gob)
            return false;
        const std::vector<uint8_t>& now = gm.objectBlock(*gob);
        if (now.size() != block.n || std::memcmp(now.data(), block.p, block.n) != 0)
            return false;
    }
    return true;
}

bool TgobMirror::apply(const std::vector<uint8_t>& step, bool forward, TgobArray* g) {
    TstepView v;
    if (!held || !parseStep(step, v))
        return false;
    const int32_t from = forward ? v.before : v.after;
    const Tplaced& leaving = forward ? v.removed : v.added;
    const Tplaced& coming = forward ? v.added : v.removed;
    if (count() != from || (g && g->getcount() != from))
        return false;

    if (g) {
        std::vector<std::unique_ptr<Tgob>> made;
        made.reserve(coming.size());
        for (const auto& [place, block] : coming) {
            made.push_back(TgobMem::newObject(block.p, block.n, *g, place));
            if (!made.back())
                return false;
        }
        applied.before = from;
        applied.after =
            from - static_cast<int32_t>(leaving.size()) + static_cast<int32_t>(coming.size());
        // A part that differs only in the count of data ids handed out (raised by every new
        // object) changes nothing drawn: the count is brought up to the step's, never down, so
        // that an id once given is never given again, and the rest of the part stays. That holds
        // while the collection's part is the one the step starts from: a change of it that no
        // save recorded is put back by the whole part.
        const Tspan& partFrom = forward ? v.partBefore : v.partAfter;
        const Tspan& partTo = forward ? v.partAfter : v.partBefore;
        uint32_t counter = 0;
        uint32_t counterNow = 0;
        std::vector<uint8_t> partNow;
        if (v.hasPart)
            gm.collectionPart(*g, partNow);
        const bool counterOnly =
            v.hasPart &&
            TgobMem::partsDifferInCounterOnly(partFrom.p, partFrom.n, partTo.p, partTo.n,
                                              counter) &&
            TgobMem::partsDifferInCounterOnly(partFrom.p, partFrom.n, partNow.data(),
                                              partNow.size(), counterNow);
        appliedPart = v.hasPart && !counterOnly;
        applied.removed.clear();
        applied.added.clear();
        for (const auto& [place, block] : leaving)
            applied.removed.push_back(place);
        for (const auto& [place, block] : coming)
            applied.added.push_back(place);
        if (inPlace(leaving, coming)) {
            replaceSlots(*g, coming, made);
        } else {
            removeSlots(*g, leaving);
            insertSlots(*g, coming, made);
        }
        if (appliedPart) {
            TgobMem::setCollectionPart(*g, partTo.p, partTo.n);
        } else if (counterOnly) {
            g->highestDataId = std::max(g->highestDataId, counter);
        }
        const double* b = forward ? v.boundsAfter : v.boundsBefore;
        g->x1 = b[0];
        g->y1 = b[1];
        g->x2 = b[2];
        g->y2 = b[3];
    }

    // The same change to the state, each in one pass from the first place it touches.
    if (inPlace(leaving, coming)) {
        for (const auto& [place, block] : coming) {
            Tentry& e = entries[static_cast<std::size_t>(place)];
            garbage += e.size;
            e = appendBlock(block.p, block.n, g ? g->slot(place) : nullptr);
        }
    } else if (!leaving.empty()) {
        std::size_t kept = static_cast<std::size_t>(leaving.front().first);
        std::size_t k = 0;
        for (std::size_t i = kept; i < entries.size(); ++i) {
            if (k < leaving.size() && static_cast<std::size_t>(leaving[k].first) == i) {
                garbage += entries[i].size;
                ++k;
                continue;
            }
            entries[kept++] = entries[i];
        }
        entries.resize(kept);
    }
    if (!coming.empty() && !inPlace(leaving, coming)) {
        const std::size_t old = entries.size();
        entries.resize(old + coming.size());
        std::size_t dst = entries.size();
        std::size_t src = old;
        for (std::size_t k = coming.size(); k-- > 0;) {
            const auto place = static_cast<std::size_t>(coming[k].first);
            while (dst > place + 1 && src > 0)
                entries[--dst] = entries[--src];
            const Tgob* hint = g ? g->slot(static_cast<int32_t>(place)) : nullptr;
            entries[--dst] = appendBlock(coming[k].second.p, coming[k].second.n, hint);
        }
    }
    if (v.hasPart) {
        const Tspan& p = forward ? v.partAfter : v.partBefore;
        part.assign(p.p, p.p + p.n);
    }
    const double* b = forward ? v.boundsAfter : v.boundsBefore;
    std::copy(b, b + 4, bounds);
    if (garbage > (uint64_t{1} << 20) && garbage > arena.size() / 2)
        compact();
    return true;
}

} // namespace qv

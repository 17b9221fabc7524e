#include "ObjectsFixture.h"
#include "foundation/ThitList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace qv::test::TgobArray_hitIndex_test {
namespace {

// What a hit test leaves behind: its answer, the collection's summary and every record.
struct Toutcome {
    using Trecord = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double, double,
                               double, std::intptr_t>;
    int64_t answer = 0;
    int32_t hittest = 0;
    int32_t polyIn = 0;
    bool isAnEnd = false;
    std::vector<Trecord> records;
    bool operator==(const Toutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Toutcome& o) {
    out << "answer " << o.answer << " hittest " << o.hittest << " polyIn " << o.polyIn
        << " isAnEnd " << o.isAnEnd << " records";
    for (const auto& r : o.records)
        out << " [slot " << std::get<0>(r) << " type " << std::get<1>(r) << " hittype "
            << std::get<5>(r) << "]";
    return out;
}

Toutcome outcome(TgobArray& g, int64_t answer) {
    Toutcome o;
    o.answer = answer;
    o.hittest = g.hittest;
    o.polyIn = g.polyIn;
    o.isAnEnd = g.hits().isAnEnd;
    for (int32_t k = 0; k < g.hits().count(); ++k) {
        const Thitrec& h = g.hits().item(k);
        o.records.emplace_back(h.index, h.obType, h.uid, h.vertex, h.loop, h.hittype, h.u, h.x, h.y,
                               h.tag);
    }
    return o;
}

constexpr TgobArray::ThitIndexPolicy alwaysIndexed{0, 0};
constexpr TgobArray::ThitIndexPolicy neverIndexed{std::numeric_limits<int32_t>::max(), 0};

// Random objects of every kind the hit tests know, on a field where they overlap a little.
class Trandom {
public:
    explicit Trandom(uint32_t seed) : rng(seed) {}

    double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int32_t pick(int32_t n) {
        return std::uniform_int_distribution<int32_t>(0, std::max(n - 1, 0))(rng);
    }
    bool chance(double p) { return real(0, 1) < p; }

    Txyvalues ring(double x, double y, double s) {
        return {{x, y}, {x + s * 0.1, y + s}, {x + s, y + s * 1.1}, {x + s * 0.9, y}, {x, y}};
    }

    // Adds an object in slot `at` (a new slot at the end for -1).
    Tgob* add(TgobArray& g, int32_t at = -1) {
        const double x = real(0, 300), y = real(0, 300), s = real(1, 25);
        Tgob* gob = nullptr;
        switch (pick(6)) {
        case 0:
            gob = g.add(at, obPolygon,
                        TpolyXyValues{ring(x, y, s), square(x + s / 3, y + s / 3, s / 3)});
            break;
        case 1:
            gob = g.add(at, obPolygon, TpolyXyValues{ring(x, y, s)});
            break;
        case 2: {
            Txyvalues v;
            for (int32_t k = 0, n = 2 + pick(5); k < n; ++k)
                v.push_back({x + real(0, s), y + real(0, s)});
            gob = g.add(at, obLine, TpolyXyValues{v});
            break;
        }
        case 3:
            gob = g.add(at, obPoint, TpolyXyValues{{{x, y}}});
            break;
        case 4:
            gob = g.add(at, obText, TpolyXyValues{{{x, y}}});
            break;
        default:
            gob = g.add(at, obText, TpolyXyValues{{{x, y}, {x + s, y}}});
            if (chance(0.5))
                gob->setHjustify(32);
            break;
        }
        if (chance(0.03))
            gob->state = 128;
        return gob;
    }

    // A loaded object, or nullptr when the collection has none.
    Tgob* some(TgobArray& g) {
        for (int tries = 0; tries < 8 && g.getcount() > 0; ++tries)
            if (Tgob* gob = g.slot(pick(g.getcount())))
                return gob;
        return nullptr;
    }

    // A position on or near a vertex or the box of the object in focus, of some other object,
    // or anywhere.
    xyrec position(TgobArray& g, const Tgob* focus = nullptr) {
        if (focus && chance(0.6)) {
            if (chance(0.3) && !std::isnan(focus->x1 + focus->x2 + focus->y1 + focus->y2))
                return {real(std::min<double>(focus->x1, focus->x2) - 2,
                             std::max<double>(focus->x1, focus->x2) + 2),
                        real(std::min<double>(focus->y1, focus->y2) - 2,
                             std::max<double>(focus->y1, focus->y2) + 2)};
        } else {
            focus = chance(0.75) ? some(g) : nullptr;
        }
        const Tgob* gob = focus;
        if (!gob || gob->xy.empty() || gob->xy[0].empty())
            return {real(-10, 310), real(-10, 310)};
        const Txyvalues& part =
            gob->xy[static_cast<std::size_t>(pick(static_cast<int32_t>(gob->xy.size())))];
        if (part.empty())
            return {real(-10, 310), real(-10, 310)};
        const xyrec v = part[static_cast<std::size_t>(pick(static_cast<int32_t>(part.size())))];
        return chance(0.2) ? v : xyrec{v.x + real(-3, 3), v.y + real(-3, 3)};
    }

    std::bitset<256> types() {
        std::bitset<256> s;
        for (const int32_t t : {obPoint, obLine, obPolygon, obText})
            if (chance(0.6))
                s.set(static_cast<std::size_t>(t));
        return s;
    }

    std::mt19937 rng;
};

// Shifts every vertex of an object.
void shift(Tgob& gob, double dx, double dy) {
    for (Txyvalues& part : gob.xy)
        for (xyrec& v : part) {
            v.x += dx;
            v.y += dy;
        }
}

// One edit of the kinds that move boxes or slots; some leave a box stale on purpose, which
// every test must then read as stale. Gives the object edited, if one.
Tgob* edit(TgobArray& g, Trandom& r) {
    Tgob* gob = r.some(g);
    const int32_t n = g.getcount();
    switch (r.pick(14)) {
    case 0: // moved with its box
        if (gob) {
            shift(*gob, r.real(-40, 40), r.real(-40, 40));
            gob->updateBounds();
        }
        break;
    case 1: // moved, box left behind
        if (gob)
            shift(*gob, r.real(-20, 20), r.real(-20, 20));
        break;
    case 2: // box written directly: moved, unbounded, undefined or with its sides swapped
        if (gob && r.chance(0.2)) {
            if (r.chance(0.5))
                gob->x2 = std::numeric_limits<double>::infinity();
            else
                gob->y1 = r.chance(0.5) ? std::nan("") : -std::numeric_limits<double>::infinity();
        } else if (gob && r.chance(0.5)) {
            gob->x2 += r.real(-5, 30);
            gob->y1 -= r.real(-5, 30);
        } else if (gob) {
            const double x1 = gob->x1, y1 = gob->y1;
            gob->x1 = gob->x2;
            gob->x2 = x1;
            if (r.chance(0.5)) {
                gob->y1 = gob->y2;
                gob->y2 = y1;
            }
        }
        break;
    case 3: // appended
        for (int32_t k = 0, m = 1 + r.pick(3); k < m; ++k)
            gob = r.add(g);
        break;
    case 4: // replaced in its slot
        if (n > 0)
            gob = r.add(g, r.pick(n));
        break;
    case 5: // inserted
        gob = r.add(g);
        g.MoveItem(g.getcount() - 1, r.pick(g.getcount()));
        break;
    case 6: { // the objects above move down a slot
        const int32_t i = r.pick(n);
        g.Delete(i);
        gob = g.slot(i);
        break;
    }
    case 7: {
        const int32_t i = r.pick(n);
        g.Exchange(i, r.pick(n));
        gob = g.slot(i);
        break;
    }
    case 8:
        if (r.chance(0.5))
            gob = g.slot(g.Bringtotop(r.pick(n)));
        else
            gob = g.slot(g.SendToBack(r.pick(n)));
        break;
    case 9: // a part added or grown
        if (gob && !gob->xy.empty()) {
            if (gob->obType() == obPolygon) {
                const xyrec v = gob->xy[0][0];
                gob->xy.push_back(square(v.x + r.real(-30, 30), v.y + r.real(-30, 30), 4));
            } else {
                gob->xy.back().push_back({r.real(0, 300), r.real(0, 300)});
            }
            gob->updateBounds();
        }
        break;
    case 10: { // boxes refreshed by the line test
        const xyrec a = r.position(g);
        g.LineHit(Txyvalues{a, {a.x + r.real(-50, 50), a.y + r.real(-50, 50)}}, r.real(0, 2));
        break;
    }
    case 11: // kind and state
        if (gob) {
            if (r.chance(0.5))
                gob->state = gob->state == 128 ? 0 : 128;
            else if (gob->obType() == obPolygon)
                gob->fobtype = obLine;
        }
        break;
    case 12: // an empty slot, later filled
        if (r.chance(0.5)) {
            g.setlengthOfArray(n + 1);
        } else {
            for (int32_t i = 0; i < n; ++i)
                if (!g.slot(i)) {
                    auto made = std::make_unique<Tgob>();
                    made->g = &g;
                    made->setType(obPoint);
                    const xyrec p = r.position(g);
                    made->xy = {{p}};
                    made->updateBounds();
                    gob = made.get();
                    g.putSlot(i, made.release());
                    break;
                }
        }
        break;
    default:
        if (r.chance(0.05)) { // emptied and filled again
            gob = nullptr;
            g.clearObjects();
            for (int k = 0; k < 300; ++k)
                r.add(g);
        }
        break;
    }
    return gob;
}

class HitIndex : public ObjectsFixture {};

// Every hit test, asked of the same collection through its index and by walking every slot,
// gives the same records in the same order and leaves the same summary, through edits of
// every kind between the tests.
TEST_F(HitIndex, GivesWhatTheWalkGivesThroughEdits) {
    for (const uint32_t seed : {1U, 2U, 3U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Trandom r(seed);
        TgobArray g;
        for (int k = 0; k < 400; ++k)
            r.add(g);
        int mismatches = 0;
        std::array<const Tgob*, 8> recent{};
        for (int round = 0; round < 250 && mismatches < 5; ++round) {
            // The last objects edited, which a stale index would get wrong, draw the tests.
            recent[static_cast<std::size_t>(round) % recent.size()] = edit(g, r);
            for (int q = 0; q < 6; ++q) {
                const Tgob* focus = recent[static_cast<std::size_t>(r.pick(8))];
                const xyrec p = r.position(g, g.IndexOf(focus) >= 0 ? focus : nullptr);
                double snap = r.real(0, 3);
                if (r.chance(0.03))
                    snap = -r.real(0, 1); // an inverted square
                if (r.chance(0.01))
                    snap = std::nan("");
                const std::bitset<256> types = r.types();
                const double w = r.real(0, 40), h = r.real(0, 40);
                const int form = r.pick(11);
                const auto ask = [&]() -> int64_t {
                    switch (form) {
                    case 0:
                        return g.hit(p.x, p.y, snap);
                    case 1:
                        return g.hit(types, p.x, p.y, snap);
                    case 2:
                        return g.hitOne(p.x, p.y, snap);
                    case 3:
                        return g.hitPoly(p.x, p.y);
                    case 4:
                        return g.hitEdge(p.x, p.y, snap);
                    case 5:
                        return g.hitEdge(r.chance(0.5), p.x, p.y, snap);
                    case 6:
                        return g.hitPolyOuterLoop(p.x, p.y);
                    case 7: // corners swapped
                        return g.BoxHit(types, p.x + w, p.y, p.x, p.y + h);
                    case 8:
                        return g.CircleHit(types, p.x, p.y, w / 2);
                    case 9:
                        return g.PolyHit(types, Txyvalues{p, {p.x + w, p.y}, {p.x, p.y + h}, p});
                    default: {
                        ThitList own;
                        const bool made =
                            g.doHit(own, r.chance(0.5), types, r.chance(0.5), snap, p.x, p.y);
                        g.hits().assign(own);
                        return made;
                    }
                    }
                };
                const std::mt19937 before = r.rng;
                g.hitIndexPolicy = neverIndexed;
                const Toutcome walked = outcome(g, ask());
                r.rng = before; // the same coin tosses inside the form
                g.hitIndexPolicy = alwaysIndexed;
                const Toutcome indexed = outcome(g, ask());
                EXPECT_EQ(indexed, walked) << "round " << round << " form " << form;
                mismatches += indexed == walked ? 0 : 1;
            }
        }
    }
}

// A lazy collection's area tests and hitPolyOuterLoop load its slots; through the index they
// load the same slots in the same order and give the same answers, and the point tests load
// none.
TEST_F(HitIndex, LoadsWhatTheWalkLoads) {
    // Slots 0 to 299 hold points, slots 300 to 599 load as unit squares, each around (slot, 0).
    struct Loader {
        TgobArray& c;
        std::vector<int32_t> loaded;
        void load(plat::TObject*) {
            loaded.push_back(c.pendingIndex);
            auto gob = std::make_unique<Tgob>();
            gob->g = &c;
            gob->setType(obPolygon);
            const double x = c.pendingIndex;
            gob->xy = {square(x - 0.5, -0.5, 1)};
            gob->updateBounds();
            c.putSlot(c.pendingIndex, gob.release());
        }
    };
    const std::function<int64_t(TgobArray&)> asks[] = {
        [](TgobArray& g) { return g.BoxHit(400, -1, 402, 1) ? g.hits().count() : -1; },
        [](TgobArray& g) { return g.hitPolyOuterLoop(450, 0); },
    };
    for (const auto& ask : asks) {
        std::vector<int32_t> loads[2];
        std::vector<int32_t> found[2];
        int64_t answers[2] = {};
        for (const int pass : {0, 1}) {
            TgobArray g;
            g.hitIndexPolicy = pass == 0 ? neverIndexed : alwaysIndexed;
            for (int i = 0; i < 300; ++i)
                g.addPoint(i, 0);
            g.setlengthOfArray(600);
            Loader loader{g, {}};
            g.onGetItem = {&loader, &Loader::load};
            EXPECT_TRUE(g.hit(10, 0, 0.5));
            EXPECT_TRUE(loader.loaded.empty());
            answers[pass] = ask(g);
            for (int32_t k = 0; k < g.hits().count(); ++k)
                found[pass].push_back(g.hits().item(k).index);
            loads[pass] = loader.loaded;
            g.onGetItem = nullptr;
        }
        EXPECT_EQ(answers[1], answers[0]);
        EXPECT_EQ(loads[1], loads[0]);
        EXPECT_FALSE(loads[0].empty());
        EXPECT_EQ(found[1], found[0]);
    }
}

// With the collection's own policy, sixteen times the objects cost the point tests far less
// than sixteen times the time.
TEST_F(HitIndex, PointTestsGrowSlowerThanTheCollection) {
    const auto fill = [](TgobArray& g, int n) {
        std::mt19937 rng(5);
        const double extent = std::sqrt(n) * 40;
        std::uniform_real_distribution<double> at(0, extent), size(5, 40);
        for (int i = 0; i < n; ++i) {
            const double x = at(rng), y = at(rng), s = size(rng);
            if (i % 2 == 0)
                g.add(obPolygon,
                      TpolyXyValues{square(x, y, s), square(x + s / 4, y + s / 4, s / 2)});
            else
                g.add(obLine, Txyvalues{{x, y}, {x + s, y + s / 3}, {x + s / 2, y + s}});
        }
    };
    TgobArray small;
    TgobArray large;
    fill(small, 2000);
    fill(large, 32000);
    const auto queries = [](TgobArray& g, double extent) {
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> at(0, extent);
        for (int q = 0; q < 3000; ++q) {
            g.hit(at(rng), at(rng), 2);
            g.hitPoly(at(rng), at(rng));
        }
    };
    queries(small, std::sqrt(2000) * 40); // past the scans before the index is built
    queries(large, std::sqrt(32000) * 40);
    expectTimeRatioBelow([&] { queries(small, std::sqrt(2000) * 40); },
                         [&] { queries(large, std::sqrt(32000) * 40); }, 4.0, 3,
                         "3000 point tests on 32000 objects against 2000");
}

} // namespace
} // namespace qv::test::TgobArray_hitIndex_test

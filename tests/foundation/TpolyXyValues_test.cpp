// The ring list keeps a single ring in place and more in an array of their own; whichever way it
// holds them, it must answer every call as a std::vector of rings does, through every change
// from none to one ring to many and back.

#include "foundation/r_types.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::test::TpolyXyValues_test {
namespace {

using Tmodel = std::vector<Txyvalues>;

struct Tstep {
    std::string name;
    std::function<void(TpolyXyValues&, Tmodel&)> apply;
};

// A step made of one generic change, applied alike to the list and to the vector it must match.
template <class F> Tstep step(std::string name, F f) {
    return {std::move(name), [f](TpolyXyValues& list, Tmodel& model) {
                f(list);
                f(model);
            }};
}

const Txyvalues ringA{{0, 0}, {4, 0}, {4, 4}, {0, 0}};
const Txyvalues ringB{{1, 1}, {2, 1}, {2, 2}, {1, 1}};
const Txyvalues ringC{{7, 7}, {8, 8}};

void expectSame(const TpolyXyValues& list, const Tmodel& model) {
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(list.empty(), model.empty());
    EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(model.size()));
    for (std::size_t k = 0; k < model.size(); ++k)
        EXPECT_EQ(list[k], model[k]) << "ring " << k;
    EXPECT_TRUE(list == TpolyXyValues(model));
    EXPECT_EQ(static_cast<Tmodel>(list), model);
}

TEST(TpolyXyValues, AnswersAsAVectorOfRingsThroughEveryChange) {
    // Each script starts from an empty list; the list is compared with the vector after every step.
    const std::vector<std::vector<Tstep>> scripts = {
        {
            step("one ring", [](auto& l) { l.push_back(ringA); }),
            step("its own ring again", [](auto& l) { l.push_back(l[0]); }),
            step("a third", [](auto& l) { l.emplace_back(ringC); }),
            step("first erased", [](auto& l) { l.erase(l.begin()); }),
            step("last popped", [](auto& l) { l.pop_back(); }),
            step("shrunk to fit", [](auto& l) { l.shrink_to_fit(); }),
            step("vertex added",
                 [](auto& l) {
                     l.back().push_back({9, 9});
                 }),
            step("all erased", [](auto& l) { l.erase(l.begin(), l.end()); }),
            step("one again", [](auto& l) { l.emplace_back(ringB); }),
        },
        {
            step("one empty ring", [](auto& l) { l.resize(1); }),
            step("filled in place", [](auto& l) { l[0] = ringB; }),
            step("copy of itself in front", [](auto& l) { l.insert(l.begin(), l.front()); }),
            step("three", [](auto& l) { l.resize(3, ringC); }),
            step("back to one", [](auto& l) { l.resize(1); }),
            step("cleared", [](auto& l) { l.clear(); }),
            step("two copies", [](auto& l) { l.assign(2, ringA); }),
            step("from a list", [](auto& l) { l = {ringC}; }),
        },
        {
            step("emplaced into none", [](auto& l) { l.emplace(l.begin(), ringA); }),
            step("emplaced after", [](auto& l) { l.emplace(l.end(), ringB); }),
            step("range inserted",
                 [](auto& l) {
                     l.insert(l.begin() + 1, {ringC, ringC});
                 }),
            step("middle range erased", [](auto& l) { l.erase(l.begin() + 1, l.begin() + 3); }),
            step("empty range erased", [](auto& l) { l.erase(l.begin(), l.begin()); }),
            step("resized to none", [](auto& l) { l.resize(0); }),
            step("ring moved in",
                 [](auto& l) {
                     Txyvalues ring = ringA;
                     l.push_back(std::move(ring));
                 }),
            step("popped to none", [](auto& l) { l.pop_back(); }),
        },
        {
            step("range into none", [](auto& l) { l.insert(l.end(), {ringA}); }),
            step("copies in front", [](auto& l) { l.insert(l.begin(), 2, ringB); }),
            step("cleared", [](auto& l) { l.clear(); }),
            step("one copy into none", [](auto& l) { l.insert(l.begin(), 1, ringC); }),
        },
    };
    for (const auto& script : scripts) {
        TpolyXyValues list;
        Tmodel model;
        for (const Tstep& s : script) {
            SCOPED_TRACE(s.name);
            s.apply(list, model);
            expectSame(list, model);
        }
    }
}

TEST(TpolyXyValues, CopiesMovesAndSwapsKeepTheRings) {
    const std::vector<Tmodel> cases = {{}, {Txyvalues{}}, {ringA}, {ringA, ringB, ringC}};
    for (const Tmodel& a : cases)
        for (const Tmodel& b : cases) {
            SCOPED_TRACE(std::to_string(a.size()) + " and " + std::to_string(b.size()));
            TpolyXyValues x(a);
            TpolyXyValues y(b);
            TpolyXyValues copy = x;
            expectSame(copy, a);
            copy = y;
            expectSame(copy, b);
            const TpolyXyValues& same = copy;
            copy = same;
            expectSame(copy, b);
            swap(x, y);
            expectSame(x, b);
            expectSame(y, a);
            TpolyXyValues moved(std::move(x));
            expectSame(moved, b);
            EXPECT_TRUE(x.empty());
            y = std::move(moved);
            expectSame(y, b);
            EXPECT_TRUE(moved.empty());
        }
}

TEST(TpolyXyValues, RoomReservedKeepsTheRingsInPlace) {
    // As with a vector, rings added within the reserved room leave the earlier ones where they
    // are, so a reader may keep filling the first while it adds the next.
    TpolyXyValues list;
    list.reserve(3);
    Txyvalues& first = list.emplace_back(ringA);
    list.emplace_back(ringB);
    list.emplace_back(ringC);
    first.push_back({5, 5});
    EXPECT_EQ(&first, &list[0]);
    EXPECT_EQ(list[0].back(), (xyrec{5, 5}));
}

TEST(TpolyXyValues, OneRingTakesNoHeapBesideItsVertices) {
    Txyvalues ring = ringA;
    const xyrec* vertices = ring.data();
    const std::size_t before = heapInUse();
    TpolyXyValues list;
    // A reader reserves room for the parts it is about to read, most often one.
    list.reserve(1);
    list.push_back(std::move(ring));
    TpolyXyValues moved(std::move(list));
    EXPECT_EQ(heapInUse(), before);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].data(), vertices);
    EXPECT_EQ(moved.at(0), ringA);
    EXPECT_THROW((void)moved.at(1), std::out_of_range);
}

} // namespace
} // namespace qv::test::TpolyXyValues_test

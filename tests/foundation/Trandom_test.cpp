/*
 * Checks a generator that keeps a separate number sequence for each id, created at the first
 * request for that id and seeded from a counter that then goes up by one. The early tests pin the
 * starting state, the seeds and the effect of clear() with values worked out by hand. The last one
 * plays a single list of calls through Trandom and through a Python script, and compares the
 * printed numbers as text.
 */
#include "FoundationFixture.h"
#include "PythonPeer.h"

#include "foundation/Trandom.h"

#include <array>
#include <charconv>
#include <sstream>

namespace qv::test::Trandom_test {
namespace {

using TrandomTest = FoundationFixture;

TEST_F(TrandomTest, ServicesObjectOwnsAFreshSource) {
    ASSERT_NE(os->random, nullptr);
    EXPECT_EQ(os->random->currentId, UINT32_MAX);
    EXPECT_EQ(os->random->lastIndex, UINT32_MAX);
    EXPECT_EQ(os->random->defStartSeed, 1);
    EXPECT_TRUE(os->random->pt.empty());
}

TEST_F(TrandomTest, SequencesStartFromSuccessiveSeeds) {
    Trandom r;
    // A step makes the state state * 134775813 + 1 modulo 2^32, and RandomD divides it by 2^32. Id
    // 7 comes first and gets seed 1, hence 134775814 / 4294967296, about 0.0314; id 3 gets seed 2.
    EXPECT_EQ(r.RandomD(7), (1.0 * 134775813 + 1) / 4294967296.0);
    EXPECT_EQ(r.RandomD(3), (2.0 * 134775813 + 1) / 4294967296.0);
    EXPECT_EQ(r.getIndex(7), 0u);
    EXPECT_EQ(r.getIndex(3), 1u);
    EXPECT_EQ(r.defStartSeed, 3);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(r.RandomI(7, 1), 0);
        EXPECT_EQ(r.RandomI(7, 0), 0);
        const double d = r.value(3);
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    r.clear();
    EXPECT_TRUE(r.pt.empty());
    EXPECT_EQ(r.RandomD(99), (1.0 * 134775813 + 1) / 4294967296.0); // seed 1 again
}

// Before any sequence exists currentId is -1 as well: the id -1 still gets a sequence of its own.
TEST_F(TrandomTest, IdMinusOneFirst) {
    Trandom r;
    // lastIndex is still UINT32_MAX here, so a lookup that compared the id alone would return that
    // as an index into an empty pt.
    EXPECT_EQ(r.getIndex(-1), 0u);
    EXPECT_EQ(r.pt.size(), 1u);
    EXPECT_EQ(r.RandomD(-1), (1.0 * 134775813 + 1) / 4294967296.0);
}

// A Python model of the same generator, written from its description, must give the same
// numbers for the same calls.
TEST_F(TrandomTest, AgreesWithAPythonModel) {
    struct Call {
        char op; // 'I' RandomI, 'D' RandomD, 'S' setStartSeed, 'C' clear
        int32_t id;
        int32_t arg;
    };
    std::vector<Call> calls;
    const int32_t ids[] = {7, 3, 7, -5, 1000000, 3, 0, 2147483647};
    const int32_t ranges[] = {10, 1, 0, 360, 2147483647, -1, 1000, 7};
    for (int i = 0; i < 400; ++i) {
        const int32_t id = ids[(i * 5 + i / 3) % 8];
        if (i == 150)
            calls.push_back({'S', 0, -20});
        if (i == 300)
            calls.push_back({'C', 0, 0});
        if (i % 3 == 0)
            calls.push_back({'D', id, 0});
        else
            calls.push_back({'I', id, ranges[i % 8]});
    }
    Trandom r;
    std::string input;
    std::string ours;
    for (const Call& c : calls) {
        input +=
            std::string(1, c.op) + " " + std::to_string(c.id) + " " + std::to_string(c.arg) + "\n";
        switch (c.op) {
        case 'S':
            r.setStartSeed(c.arg);
            break;
        case 'C':
            r.clear();
            break;
        case 'D': {
            // Seventeen significant digits tell any two doubles apart, so comparing the text with
            // Python's .17g output is an exact comparison.
            std::array<char, 32> buf{};
            const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), r.RandomD(c.id),
                                           std::chars_format::general, 17);
            ours += std::string(buf.data(), res.ptr) + "\n";
            break;
        }
        default:
            ours += std::to_string(r.RandomI(c.id, c.arg)) + "\n";
        }
    }
    // RandomI takes the upper 32 bits of state times range: state 134775814 with range 360 gives
    // 48519293040, so 11. A range of -1 counts as 2^32 - 1, and results from 2^31 up wrap to
    // negative as an int32_t does.
    const std::string script = R"(import sys
M = 2**32
pt = []
cur = None
last = None
seed = 1
def index(i):
    global cur, last, seed
    if cur == i and last is not None:
        return last
    for k, p in enumerate(pt):
        if p[0] == i:
            break
    else:
        pt.append([i, seed % M])
        seed += 1
        k = len(pt) - 1
    cur, last = i, k
    return k
def step(i):
    p = pt[index(i)]
    p[1] = (p[1] * 134775813 + 1) % M
    return p[1]
for line in sys.stdin:
    op, i, a = line.split()
    i, a = int(i), int(a)
    if op == 'S':
        seed = a
    elif op == 'C':
        pt, cur, last, seed = [], None, None, 1
    elif op == 'D':
        print(format(step(i) / M, '.17g'))
    else:
        v = (step(i) * (a % M)) >> 32
        print(v - M if v >= 2**31 else v)
)";
    int status = 0;
    const std::string theirs = runPython(home->path(), script, input, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ours, theirs);
    // S and C print nothing, the 400 draws one line each; the count keeps two empty outputs from
    // passing as equal.
    EXPECT_GT(std::count(ours.begin(), ours.end(), '\n'), 390);
}

} // namespace
} // namespace qv::test::Trandom_test

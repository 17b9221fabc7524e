#include "foundation/TQVini.h"
#include "terrain/TcntBuf.h"
#include "terrain/Tslope.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::vector<TPoint> square(int32_t l, int32_t t, int32_t r, int32_t b, bool clockwise = true) {
    if (clockwise)
        return {{l, t}, {r, t}, {r, b}, {l, b}};
    return {{l, t}, {l, b}, {r, b}, {r, t}};
}

int32_t total(const TcntBuf& c) {
    int32_t sum = 0;
    for (int32_t row = 0; row < c.rows(); ++row)
        for (int32_t col = 0; col < c.cols(); ++col)
            sum += c.getcnt(col, row);
    return sum;
}

TEST(TcntBuf, ByteCellsWrapAfter255) {
    TcntBuf c;
    c.init(4, 4, 1);
    for (int i = 0; i < 255; ++i)
        c.incPolygon(square(0, 0, 2, 2), {});
    EXPECT_EQ(c.getcnt(1, 1), 255);
    c.incPolygon(square(0, 0, 2, 2), {});
    EXPECT_EQ(c.getcnt(1, 1), 0);
    EXPECT_EQ(c.getcnt(2, 2), 0);
}

TEST(TcntBuf, OutsideTheGridReadsZeroAndWritesNothing) {
    TcntBuf c;
    c.init(5, 3, 1);
    for (auto [col, row] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 3}}) {
        c.inc(col, row);
        EXPECT_EQ(c.getcnt(col, row), 0);
    }
    EXPECT_EQ(total(c), 0);
    // A polygon reaching past every edge fills exactly the grid.
    c.incPolygon(square(-10, -10, 50, 50), {});
    EXPECT_EQ(total(c), 15);
}

TEST(TcntBuf, ClipRectangleLimitsEveryWrite) {
    TcntBuf c;
    c.init(30, 30, 1);
    const TRect clip{10, 10, 20, 20};
    c.cliprect = &clip;
    c.incPolygon(square(0, 0, 30, 30), {});
    EXPECT_EQ(total(c), 100);
    EXPECT_EQ(c.getcnt(10, 10), 1);
    EXPECT_EQ(c.getcnt(19, 19), 1);
    EXPECT_EQ(c.getcnt(20, 19), 0);
    EXPECT_EQ(c.getcnt(9, 15), 0);
    c.cliprect = nullptr;
    c.inc(0, 0);
    EXPECT_EQ(c.getcnt(0, 0), 1);
}

TEST(TcntBuf, ClearZeroesTheWholeBoxInsideTheGrid) {
    TcntBuf c;
    c.init(8, 5, 1);
    c.incPolygon(square(0, 0, 8, 5), {});
    c.clear(TRect{0, 0, 5, 3});
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t col = 0; col < 8; ++col)
            EXPECT_EQ(c.getcnt(col, row), (col < 5 && row < 3) ? 0 : 1) << col << "," << row;
    // An empty box and one past the grid change nothing or only what lies inside.
    c.clear(TRect{6, 4, 6, 5});
    EXPECT_EQ(c.getcnt(6, 4), 1);
    c.clear(TRect{6, 3, 100, 100});
    EXPECT_EQ(total(c), 40 - 15 - 4);
}

TEST(TcntBuf, RingsFollowTheWindingRule) {
    struct Case {
        const char* name;
        bool innerClockwise;
        int32_t centre;
    };
    for (const Case& k : {Case{"same direction fills solid", true, 1},
                          Case{"opposite direction is a hole", false, 0}}) {
        TcntBuf c;
        c.init(20, 20, 1);
        std::vector<TPoint> pts = square(0, 0, 12, 12);
        for (const TPoint& p : square(4, 4, 8, 8, k.innerClockwise))
            pts.push_back(p);
        c.incPolygon(pts, {4, 4});
        EXPECT_EQ(c.getcnt(5, 5), k.centre) << k.name;
        EXPECT_EQ(c.getcnt(1, 1), 1) << k.name;
        EXPECT_EQ(c.getcnt(15, 15), 0) << k.name;
    }
    // One entry in the ring list is a single polygon; lengths that do not add up count nothing.
    TcntBuf c;
    c.init(20, 20, 1);
    c.incPolygon(square(0, 0, 10, 10), {4});
    EXPECT_EQ(c.getcnt(5, 5), 1);
    c.incPolygon(square(0, 0, 10, 10), {3, 3});
    EXPECT_EQ(c.getcnt(5, 5), 1);
}

TEST(Tslope, KeepsItsSectionLinesVerbatim) {
    TQVini in(plat::TStringList{});
    in.writestring("terraform", "contour colour", "10, 20 ,30");
    in.writestring("terraform", "shade", "yes");
    Tslope s;
    s.loadfromIni(in, "terraform");
    ASSERT_EQ(s.lines().size(), 2u);
    TQVini out(plat::TStringList{});
    s.saveToIni(out, "terraform");
    EXPECT_EQ(out.readString("terraform", "contour colour", ""), "10, 20 ,30");
    EXPECT_EQ(out.readString("terraform", "shade", ""), "yes");
    Tslope none;
    none.loadfromIni(in, "absent");
    none.saveToIni(out, "absent");
    plat::TStringList sections;
    out.ReadSections(sections);
    EXPECT_EQ(sections.count(), 1);
}

} // namespace
} // namespace qv

// The one-pass offsets (bevelled outer corners, inner corners cut at the crossing) and the symbols
// placed at a fixed step along a line.

#include "geometry/TbufferLite.h"
#include "platform/sys/Report.h"

#include "LineManTestSupport.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace qv::TbufferLite_simple_test {
namespace {

constexpr double pi = std::numbers::pi;

class SimpleOffsetTest : public testing_lm::LineManTest {
protected:
    TbufferLite buf{lm};
};

void expectPoints(const Txyvalues& got, const Txyvalues& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
    }
}

// East then south turns right, east then north turns left. The outer side of a corner is
// bevelled from the end of one offset segment to the start of the next; on the inner side both
// are cut back to their crossing.
TEST_F(SimpleOffsetTest, OffsetLineBevelsOuterAndTrimsInnerCorners) {
    const Txyvalues rightTurn{{0, 0}, {10, 0}, {10, -10}};
    const Txyvalues leftTurn{{0, 0}, {10, 0}, {10, 10}};
    struct Row {
        const char* name;
        const Txyvalues& line;
        double v;
        Txyvalues want;
    } const rows[] = {
        {"straight, right side", Txyvalues{{0, 0}, {10, 0}}, 2, {{0, -2}, {10, -2}}},
        {"straight, left side", Txyvalues{{0, 0}, {10, 0}}, -2, {{0, 2}, {10, 2}}},
        {"right turn, outer side", rightTurn, -2, {{0, 2}, {10, 2}, {12, 0}, {12, -10}}},
        {"right turn, inner side", rightTurn, 2, {{0, -2}, {8, -2}, {8, -10}}},
        {"left turn, outer side", leftTurn, 2, {{0, -2}, {10, -2}, {12, 0}, {12, 10}}},
        {"left turn, inner side", leftTurn, -2, {{0, 2}, {8, 2}, {8, 10}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        buf.results = {{{1, 1}}, {{2, 2}}};
        buf.executeSimpleRightLine(r.line, r.v);
        ASSERT_EQ(buf.results.size(), 1u);
        expectPoints(buf.results[0], r.want);
    }
}

// A longer line with turns both ways: every offset vertex lies at the distance from the line or
// is a bevel corner, and repeated source vertices change nothing.
TEST_F(SimpleOffsetTest, RepeatedVerticesAddNothing) {
    const Txyvalues line{{0, 0}, {20, 0}, {30, 10}, {30, 30}, {10, 40}, {0, 25}};
    Txyvalues doubled;
    for (const xyrec& p : line) {
        doubled.push_back(p);
        doubled.push_back(p);
    }
    for (double v : {3.0, -3.0}) {
        SCOPED_TRACE(v);
        buf.executeSimpleRightLine(line, v);
        const Txyvalues once = buf.results[0];
        buf.executeSimpleRightLine(doubled, v);
        EXPECT_EQ(buf.results[0], once);
        for (size_t i = 1; i < once.size(); ++i)
            EXPECT_NE(once[i], once[i - 1]);
        for (const xyrec& p : once)
            EXPECT_NEAR(lm.DistanceTo(p.x, p.y, line), 3, 1e-9);
    }
}

TEST_F(SimpleOffsetTest, OffsetAreaClosesAlongTheLine) {
    const Txyvalues line{{0, 0}, {10, 0}};
    buf.executeSimpleRightArea(line, 2);
    ASSERT_EQ(buf.results.size(), 1u);
    expectPoints(buf.results[0], {{10, -2}, {0, -2}, {0, 0}, {10, 0}, {10, -2}});
    buf.executeSimpleRightArea(line, -2);
    expectPoints(buf.results[0], {{0, 2}, {10, 2}, {10, 0}, {0, 0}, {0, 2}});

    // Round a corner the area is the two strips and the triangle of the bevel between them.
    buf.executeSimpleRightArea({{0, 0}, {10, 0}, {10, 10}}, 2);
    EXPECT_NEAR(std::fabs(lm.area(buf.results[0])), 20 + 20 + 2, 1e-9);
}

// The outline in screen points runs along the left, flat across the end, back along the right
// and flat across the start, in whole points.
TEST_F(SimpleOffsetTest, ScreenOutlineIsClosedAndWhole) {
    buf.executeSimpleLine(Tpoints{{0, 0}, {10, 0}}, 2);
    ASSERT_EQ(buf.resultsi.size(), 1u);
    EXPECT_EQ(buf.resultsi[0], (Tpoints{{0, 2}, {10, 2}, {10, -2}, {0, -2}, {0, 2}}));

    buf.executeSimpleLine(Tpoints{{0, 0}, {10, 0}, {10, 10}}, 2);
    EXPECT_EQ(buf.resultsi[0],
              (Tpoints{{0, 2}, {8, 2}, {8, 10}, {12, 10}, {12, 0}, {10, -2}, {0, -2}, {0, 2}}));

    // A diagonal: offsets of 3 * (-0.707, 0.707) rounded to whole points.
    buf.executeSimpleLine(Tpoints{{0, 0}, {10, 10}}, 3);
    EXPECT_EQ(buf.resultsi[0], (Tpoints{{-2, 2}, {8, 12}, {12, 8}, {2, -2}, {-2, 2}}));

    for (const Tpoints& tiny : {Tpoints{}, Tpoints{{4, 5}}, Tpoints{{4, 5}, {4, 5}}}) {
        buf.executeSimpleLine(tiny, 2);
        ASSERT_EQ(buf.resultsi.size(), 1u);
        EXPECT_TRUE(buf.resultsi[0].empty());
    }
}

// Records each symbol as the event reports it.
struct SymbolLog {
    struct Symbol {
        double x, y, rot;
        int32_t cnt;
    };
    std::vector<Symbol> symbols;
    void onSymbol(TObject* sender) {
        const auto* b = dynamic_cast<TbufferLite*>(sender);
        ASSERT_NE(b, nullptr);
        symbols.push_back({b->pendingx, b->pendingy, b->pendingRot, b->pendingcnt});
    }
};

// A line 10 long with step 4: symbols at 0, 4 and 8 along it, across the vertices, counted 0, 1
// and 2, each with the direction (from +x) of the segment it lies on.
TEST_F(SimpleOffsetTest, SymbolsEveryStepAcrossVertices) {
    SymbolLog log;
    buf.onSymbol = TNotifyEvent(&log, &SymbolLog::onSymbol);
    buf.symbolLine(Txyvalues{{0, 0}, {3, 0}, {3, 4}, {6, 4}}, 4);
    ASSERT_EQ(log.symbols.size(), 3u);
    const SymbolLog::Symbol want[] = {{0, 0, 0, 0}, {3, 1, pi / 2, 1}, {4, 4, 0, 2}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(log.symbols[i].x, want[i].x, 1e-12);
        EXPECT_NEAR(log.symbols[i].y, want[i].y, 1e-12);
        EXPECT_NEAR(log.symbols[i].rot, want[i].rot, 1e-12);
        EXPECT_EQ(log.symbols[i].cnt, want[i].cnt);
    }
    EXPECT_EQ(buf.pendingcnt, 3);

    // The same on screen points; a new run counts from 0 again.
    log.symbols.clear();
    buf.symbolLine(Tpoints{{0, 0}, {0, -10}}, 4);
    ASSERT_EQ(log.symbols.size(), 3u);
    EXPECT_EQ(log.symbols[2].y, -8);
    EXPECT_EQ(log.symbols[2].cnt, 2);
    EXPECT_NEAR(log.symbols[2].rot, -pi / 2, 1e-12);

    // The remnant carries into the next segment.
    log.symbols.clear();
    buf.pendingcnt = 0;
    double remnant = 1;
    buf.doLine(0, 0, 10, 0, 4, remnant);
    EXPECT_EQ(log.symbols.size(), 3u); // at 1, 5 and 9
    EXPECT_DOUBLE_EQ(remnant, 3);
}

// A step that is not above 0 would never leave the first segment: nothing is placed.
TEST_F(SimpleOffsetTest, NoSymbolsWithoutAPositiveStep) {
    SymbolLog log;
    buf.onSymbol = TNotifyEvent(&log, &SymbolLog::onSymbol);
    for (double step : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN()}) {
        buf.symbolLine(Txyvalues{{0, 0}, {10, 0}}, step);
        buf.symbolLine(Tpoints{{0, 0}, {10, 0}}, step);
        double remnant = 0;
        buf.doLine(0, 0, 10, 0, step, remnant);
        EXPECT_EQ(remnant, 0);
    }
    EXPECT_TRUE(log.symbols.empty());
    EXPECT_EQ(buf.pendingcnt, 0);
    // Without a handler the positions are still counted.
    buf.onSymbol = TNotifyEvent();
    buf.symbolLine(Txyvalues{{0, 0}, {10, 0}}, 2.5);
    EXPECT_EQ(buf.pendingcnt, 4);
}

// A positive step so small that the line would take billions of symbols is refused with a
// message and places nothing; a segment asked directly stops at the bound, so the count never
// overflows.
TEST_F(SimpleOffsetTest, TinyStepsAreRefusedOrBounded) {
    std::vector<std::string> reports;
    plat::setReportSink([&](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    SymbolLog log;
    buf.onSymbol = TNotifyEvent(&log, &SymbolLog::onSymbol);
    buf.symbolLine(Txyvalues{{0, 0}, {10, 0}}, 1e-9);
    buf.symbolLine(Tpoints{{0, 0}, {10, 0}, {10, 10}}, 1e-12);
    EXPECT_TRUE(log.symbols.empty());
    EXPECT_EQ(buf.pendingcnt, 0);
    EXPECT_EQ(reports.size(), 2u);

    // Just within the bound: every symbol is placed.
    buf.onSymbol = TNotifyEvent();
    buf.symbolLine(Txyvalues{{0, 0}, {1, 0}}, 1 / (TbufferLite::maxSymbols - 0.5));
    EXPECT_EQ(buf.pendingcnt, TbufferLite::maxSymbols);
    EXPECT_EQ(reports.size(), 2u);

    buf.pendingcnt = 0;
    double remnant = 0;
    buf.doLine(0, 0, 10, 0, 1e-9, remnant);
    EXPECT_EQ(buf.pendingcnt, TbufferLite::maxSymbols);
    EXPECT_EQ(remnant, 0);
    plat::setReportSink(nullptr);
}

} // namespace
} // namespace qv::TbufferLite_simple_test

#include "LayersFixture.h"

#include "project/Tlayer.h"
#include "project/TlayerReport.h"
#include "project/TstyleChoice.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"

#include <string>
#include <vector>

namespace qv::test {
namespace {

// Objects whose style name is their "kind" value (style option 3).
class TlayerReportTest : public LayersFixture {
protected:
    void SetUp() override {
        LayersFixture::SetUp();
        g.addColumn("kind", "", 1);
        choice.option = 3;
        choice.field = "kind";
        choice.fieldid = 0;
        choice.columns = &g.columns();
    }
    void polygon(const std::string& kind, double side) {
        g.add(6, square(0, 0, side))->setdata("kind", kind);
    }
    void line(const std::string& kind, double length) {
        g.add(2, Txyvalues{{0, 0}, {length, 0}})->setdata("kind", kind);
    }
    TgobArray g;
    TstyleChoice choice;
    TlayerReport report;
};

TEST_F(TlayerReportTest, RowsGroupObjectsByNameAndType) {
    EXPECT_EQ(report.getObType(), 0);
    polygon("Wood", 100);
    line("Wood", 250);
    polygon("Wood", 10);
    polygon("", 1);
    report.process(g, choice);
    ASSERT_EQ(report.getcount(), 3);
    const TlegendItemRec& wood = *report.getItem(0);
    EXPECT_EQ(wood.name, "Wood");
    EXPECT_EQ(wood.obType, 6);
    EXPECT_EQ(wood.cnt, 2);
    EXPECT_DOUBLE_EQ(wood.area, 10100);
    EXPECT_DOUBLE_EQ(wood.linelength, 0);
    const TlegendItemRec& track = *report.getItem(1);
    EXPECT_EQ(track.obType, 2);
    EXPECT_EQ(track.cnt, 1);
    EXPECT_DOUBLE_EQ(track.linelength, 250);
    EXPECT_EQ(report.getItem(2)->name, "unnamed");
    EXPECT_EQ(report.getObType(), 999);

    g.clear();
    g.addColumn("kind", "", 1);
    choice.columns = &g.columns();
    polygon("A", 1);
    polygon("B", 1);
    report.process(g, choice);
    EXPECT_EQ(report.getObType(), 6);
    EXPECT_EQ(report.getItem(5), nullptr);
}

TEST_F(TlayerReportTest, ALayerWithoutFilesLeavesTheReportEmptyButRemembered) {
    Tlayer layer;
    polygon("x", 1);
    report.process(g, choice);
    report.process(&layer);
    EXPECT_EQ(report.getcount(), 0);
    EXPECT_EQ(report.fLastLayer, &layer);
    report.process(nullptr);
    EXPECT_EQ(report.fLastLayer, &layer);
}

TEST_F(TlayerReportTest, PythonReadsTheCsvWithQuotesAndCommasInNames) {
    polygon("Oak, \"ancient\"", 100);
    line("Path", 12.5);
    report.process(g, choice);
    const std::string csv = path("report.csv");
    ASSERT_TRUE(report.saveAs(csv));
    const std::string script = "import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                               "for r in rows: print('|'.join(r))\n";
    const std::string log = path("python.log");
    ASSERT_EQ(runProgram({"python3", "-c", script, csv}, log), 0) << slurp(log);
    EXPECT_EQ(slurp(log), "type|name|style_number|notes|count|hectares|length\n"
                          "polygon|Oak, \"ancient\"|0||1|1.000|0.000000\n"
                          "line|Path|0||1|0.000|12.500000\n");
    // A folder in the way: the write fails and says so.
    EXPECT_FALSE(report.saveAs(home->path()));
}

// Finding the row of an object costs the same however many rows there are.
TEST_F(TlayerReportTest, ManyStyleNamesCountInLinearTime) {
    auto fill = [&](TgobArray& objects, int names) {
        objects.addColumn("kind", "", 1);
        for (int i = 0; i < 2 * names; ++i)
            objects.add(1, Txyvalues{{0, 0}})
                ->setdata("kind", "style " + std::to_string(i % names));
    };
    TgobArray small;
    TgobArray large;
    fill(small, 5000);
    fill(large, 20000);
    auto run = [&](TgobArray& objects) {
        TstyleChoice c;
        c.option = 3;
        c.field = "kind";
        c.fieldid = 0;
        c.columns = &objects.columns();
        TlayerReport r;
        r.process(objects, c);
    };
    // Four times the names: a linear count takes about four times as long (the larger tables
    // fall out of the caches, which took it past 8 once on a busy two-core machine); a search
    // through every row for each object takes sixteen times.
    expectTimeRatioBelow([&] { run(small); }, [&] { run(large); }, 10, 5,
                         "5000 and 20000 style names");
}

} // namespace
} // namespace qv::test

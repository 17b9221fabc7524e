// The terrain utilities' imports: ASCII grids, spot heights through a triangulation, contour
// lines and an SRTM extract, each written as a terrain grid file.

#include "../pages/PagesFixture.h"
#include "support/Programs.h"

#include "controls/TsidePage.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "terrain/TTer.h"
#include "terrain/TconTer.h"
#include "terrain/Tsrtm.h"
#include "terrain/Ttri.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

using r_utility::TterPanel;

// The callbacks only record what the page reports, so a test can count finished jobs, messages and
// percents after the call has returned.
class TerImportsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        page = new TterPanel(form.get());
        page->setParent(form.get());
        page->onWait = [this](const std::string&, double pc) { percents.push_back(pc); };
        page->onWaitHide = [this] { ++hides; };
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
        page->onDone = [this] { ++dones; };
    }
    // A 4 x 3 ASCII grid whose values are 10·row-from-top + column, one of them no-data.
    std::string ascGrid(const std::string& name) const {
        const std::string f = file(name);
        std::ofstream(f) << "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 50\n"
                            "NODATA_value -9999\n0 1 2 3\n10 -9999 12 13\n20 21 22 23\n";
        return f;
    }
    // The check is an EXPECT because a function that returns a value cannot use ASSERT; after a
    // failed read the test goes on with the object as it is.
    static std::unique_ptr<TTer> readTer(const std::string& f) {
        auto t = std::make_unique<TTer>();
        EXPECT_TRUE(t->setname(f)) << t->lastError;
        return t;
    }
    // The points the network holds, its three enclosing vertices left out.
    [[nodiscard]] Txyzvalues dataPoints() const {
        // page->tri has to exist, so call this after an import that succeeded. With three vertices
        // or fewer there is no data, and the test of the size keeps begin() + 3 from running past
        // the end.
        const Txyzvalues& all = page->tri->xyz();
        return all.size() > 3 ? Txyzvalues(all.begin() + 3, all.end()) : Txyzvalues{};
    }
    // Binary, so that the carriage returns and line feeds in body reach the file unchanged on each
    // platform.
    std::string text(const std::string& name, const std::string& body) const {
        const std::string f = file(name);
        std::ofstream(f, std::ios::binary) << body;
        return f;
    }
    TterPanel* page = nullptr;
    std::vector<double> percents;
    int hides = 0;
};

TEST_F(TerImportsTest, AsciiGridsIntoAFolderAreNamedAfterTheirSources) {
    const std::string out = file("out");
    std::filesystem::create_directory(out);
    std::vector<std::string> sources;
    for (const char* n : {"a.asc", "b.asc", "c.asc"})
        sources.push_back(ascGrid(n));
    ASSERT_TRUE(page->importSurfaces(sources, out));
    // One signal for the whole batch, not one a file.
    EXPECT_EQ(dones, 1);
    // Each file's own import starts the window at 0; the folder's percent shows between.
    std::vector<double> between;
    for (double pc : percents)
        if (pc != 0)
            between.push_back(pc);
    // Each value is the middle of a file's share: (i + 0.5) / 3 * 100 gives 16.667, 50 and 83.333
    // for i = 0, 1 and 2.
    ASSERT_EQ(between.size(), 3U);
    EXPECT_NEAR(between[0], 16.667, 0.001);
    EXPECT_NEAR(between[1], 50, 0.001);
    EXPECT_NEAR(between[2], 83.333, 0.001);
    for (const char* n : {"a.ter", "b.ter", "c.ter"})
        EXPECT_TRUE(std::filesystem::exists(out + "/" + n)) << n;
    EXPECT_TRUE(messages.empty());
}

TEST_F(TerImportsTest, AsciiGridSamplesAndNoDataReachTheTerrainFile) {
    const std::string ter = file("t.ter");
    ASSERT_TRUE(page->importSurface(154, ascGrid("g.asc"), ter, true));
    ASSERT_NE(page->ter, nullptr);
    auto t = readTer(ter);
    ASSERT_EQ(t->fcols, 4U);
    ASSERT_EQ(t->frows, 3U);
    // The first sample is the centre of the south-west cell, half a cell inside the corner.
    EXPECT_DOUBLE_EQ(t->fminx, 1025);
    EXPECT_DOUBLE_EQ(t->fminy, 2025);
    EXPECT_DOUBLE_EQ(t->fstep, 50);
    // Row 0 is the southern row: the last line of the grid.
    EXPECT_DOUBLE_EQ(t->getItem(0, 0), 20);
    // getItem takes the column first, so (3, 2) is the last column of the northern row. (1, 1)
    // held the source's own no-data value -9999, which becomes -999 in the terrain file.
    EXPECT_DOUBLE_EQ(t->getItem(3, 2), 3);
    EXPECT_DOUBLE_EQ(t->getItem(1, 1), -999.0);
    EXPECT_DOUBLE_EQ(t->getItem(2, 1), 12);
    // Another file type does nothing.
    EXPECT_FALSE(page->importSurface(27, ascGrid("h.asc"), file("u.ter"), false));
    EXPECT_FALSE(std::filesystem::exists(file("u.ter")));
}

TEST_F(TerImportsTest, AFailedImportSaysSoAndKeepsTheOldFile) {
    const std::string ter = file("t.ter");
    // With old content in place, a target emptied or half written by a failed import shows up in
    // the last check.
    text("t.ter", "old");
    // Not a grid.
    EXPECT_FALSE(page->importSurface(154, text("bad.asc", "ncols x\n"), ter, false));
    // A folder that does not exist.
    EXPECT_FALSE(page->importSurfaces({ascGrid("g.asc")}, file("missing")));
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(messages.size(), 2U);
    EXPECT_EQ(slurp(ter), "old");
}

TEST_F(TerImportsTest, SpotHeightFilesGiveTheirPoints) {
    struct Case {
        const char* name;
        const char* file;
        const char* body;
        Txyzvalues points;
    };
    // The names E, N and H matter only for the CSV files, where the header finds them past the
    // extra id. Without a comma, runs of blanks, a carriage return and quotes are all accepted. A
    // comma in the first line makes commas the separator, so "7 8" is one field, not a number, and
    // gives height 0.
    const Case cases[] = {
        {"CSV fields by name",
         "p.csv",
         "id,E,N,H\n1,0,0,5\n2,100,0,6\n3,0,100,7\n",
         {{0, 0, 5}, {100, 0, 6}, {0, 100, 7}}},
        {"CSV without the Z field gives heights 0",
         "q.csv",
         "E,N,Q\n0,0,5\n100,0,6\n0,100,7\n",
         {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}},
        {"points separated by blanks",
         "s.xyz",
         "0 0 5\n100   0  6\r\n\"0\" 100 7\n",
         {{0, 0, 5}, {100, 0, 6}, {0, 100, 7}}},
        {"a comma in the first line",
         "c.xyz",
         "0,0,5\n100,0,6\n0,100,7 8\n",
         {{0, 0, 5}, {100, 0, 6}, {0, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(page->importPoints(text(c.file, c.body), "E", "N", "H"));
        // The same page serves all cases, so an equal list also shows that an import replaces the
        // earlier points. Order and values are compared exactly.
        EXPECT_EQ(dataPoints(), c.points);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TerImportsTest, HostilePointFilesAreRefusedWithAMessage) {
    std::string garbage;
    for (int i = 0; i < 1000000; ++i)
        garbage += "garbage\n";
    struct Case {
        const char* name;
        std::string file;
    };
    // One point cannot form a triangle, and the million bad lines must end in a single message,
    // not one a line.
    const Case cases[] = {
        {"one point", text("one.xyz", "10 20 30\n")},
        {"a million garbage lines", text("junk.csv", garbage)},
        {"no file", file("none.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        EXPECT_FALSE(page->importPoints(c.file, "X", "Y", "Z"));
        EXPECT_EQ(messages.size(), 1U);
    }
}

TEST_F(TerImportsTest, TriToTerWidensToWholeCellsAndLeavesNoNull) {
    // A plane z = x / 10 + 50 sampled at scattered points.
    std::ostringstream pts;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {10, 10}, {95, 12}, {50, 60}, {15, 90}, {90, 95}, {40, 30}})
        pts << x << " " << y << " " << x / 10 + 50 << "\n";
    ASSERT_TRUE(page->importPoints(text("p.xyz", pts.str()), "X", "Y", "Z"));
    const std::string ter = file("s.ter");
    // The extent is widened to multiples of 25: 12.5 goes down to 0 and 97 up to 100, which makes
    // nodes at 0, 25, 50, 75 and 100, five each way. The outer nodes lie beyond the scattered
    // points and still have to get a height.
    ASSERT_TRUE(page->TriToTer(ter, 12.5, 12.5, 97, 97, 25));
    auto t = readTer(ter);
    EXPECT_DOUBLE_EQ(t->fminx, 0);
    EXPECT_DOUBLE_EQ(t->fminy, 0);
    ASSERT_EQ(t->fcols, 5U);
    ASSERT_EQ(t->frows, 5U);
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 5; ++c)
            EXPECT_NE(t->getItem(c, r), -999.0) << c << " " << r;
    // Nodes inside the hull lie on the plane.
    EXPECT_NEAR(t->getItem(2, 2), 55, 1e-3);
    // Node (1, 2) is at x = 25, and 25 / 10 + 50 = 52.5.
    EXPECT_NEAR(t->getItem(1, 2), 52.5, 1e-3);

    // An extent of more samples than a file may hold, and a spacing of 0, are refused.
    messages.clear();
    // A span of 1e9 both ways at spacing 1 would come to some 1e18 samples.
    EXPECT_FALSE(page->TriToTer(file("big.ter"), 0, 0, 1e9, 1e9, 1));
    EXPECT_FALSE(page->TriToTer(file("zero.ter"), 0, 0, 100, 100, 0));
    EXPECT_EQ(messages.size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(file("big.ter")));
}

TEST_F(TerImportsTest, ContoursBecomeTheConvertersGrid) {
    TgobArray g;
    // A contour's height travels as text, in the caption of its line.
    auto contour = [&](const Txyvalues& xy, const char* h) { g.add(obLine, xy)->fcaption = h; };
    contour({{1025, 1025}, {1975, 1025}}, "100");
    contour({{1025, 1500}, {1975, 1500}}, "150");
    contour({{1025, 1975}, {1975, 1975}}, "200");
    const std::string dra = file("c.dra");
    ASSERT_TRUE(r_Dra::SaveDraFile(g, dra));
    const std::string ter = file("c.ter");
    ASSERT_TRUE(page->MakeFromContours(dra, ter, -10, 50));
    EXPECT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    // The converter run directly on the same file is the reference, so the loop tests what the
    // page passes on and writes, not the interpolation itself.
    TconTer direct;
    ASSERT_TRUE(direct.setFile(dra));
    ASSERT_TRUE(direct.make(50));
    auto t = readTer(ter);
    ASSERT_EQ(t->fcols, direct.fter->fcols);
    ASSERT_EQ(t->frows, direct.fter->frows);
    for (uint32_t r = 0; r < t->frows; ++r)
        for (uint32_t c = 0; c < t->fcols; ++c)
            ASSERT_NEAR(t->getItem(c, r), direct.fter->getItem(c, r), 1e-3) << c << " " << r;
    // The middle node is near the 150 contour. Heights change by 50 over 475, so a tolerance of 5
    // allows for a node about one spacing of 50 away.
    EXPECT_NEAR(t->getItem(t->fcols / 2, t->frows / 2), 150, 5);

    // Not a contour file: a message and no grid.
    EXPECT_FALSE(page->MakeFromContours(text("x.dra", "nonsense"), file("x.ter"), -10, 50));
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(file("x.ter")));
}

TEST_F(TerImportsTest, SrtmExtractWithoutTilesLeavesNullsAndEndsDone) {
    page->options->setOption(7);
    page->options->setFile(file(""));
    page->options->extentPanel->setExtent(200000, 300000, 201000, 300500);
    // The job's pop-out and menu entry, as the menu left them.
    auto* popOut = new TsidePopOut(form.get());
    popOut->freeNotification(page);
    page->popOut = popOut;
    // Shown and highlighted first, so the checks after the extract can tell that the job itself
    // cleared both.
    popOut->setVisible(true);
    page->highlight(TterPanel::itemSrtm);
    ASSERT_TRUE(page->find(TterPanel::itemSrtm)->fhighlit);
    const std::string ter = file("srtm.ter");
    ASSERT_TRUE(page->srtmExtract(ter));
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(popOut->visible());
    EXPECT_FALSE(page->find(TterPanel::itemSrtm)->fhighlit);
    auto t = readTer(ter);
    // Keeps the loop below from passing on an empty grid.
    ASSERT_GT(t->fcols, 1U);
    for (uint32_t r = 0; r < t->frows; ++r)
        for (uint32_t c = 0; c < t->fcols; ++c)
            ASSERT_EQ(t->getItem(c, r), -999.0);
    // The extract stores its extent as text, here without decimals, with the left edge under x1
    // and the top under y2.
    const TQVini& ini = r_base::settings();
    EXPECT_EQ(ini.readString("srtm", "x1", ""), "200000");
    EXPECT_EQ(ini.readString("srtm", "y2", ""), "300500");
    // The next extract starts from it.
    page->options->setOption(7);
    EXPECT_DOUBLE_EQ(page->options->extentPanel->y1(), 300000);

    // A target that cannot be written: no badge.
    EXPECT_FALSE(page->srtmExtract(file("missing/srtm.ter")));
    // Still the 1 from the first extract. The single message belongs to the failed target, so
    // missing tiles alone raised none.
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(messages.size(), 1U);
}

} // namespace
} // namespace qv::test

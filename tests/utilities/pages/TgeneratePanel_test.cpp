// The cell grid generator: the defining grids of each shape, every cell valid and apart as
// python3-shapely sees them, the edits that are taken or refused, and the saved drawing.

#include "PagesFixture.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "utilities/pages/TgeneratePanel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class GeneratePanelTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        panel = new TgeneratePanel(form.get());
        panel->setParent(form.get());
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++dones; };
    }
    void TearDown() override {
        delete panel;
        PagesFixture::TearDown();
    }
    void type(Tedit* e, const std::string& text) {
        e->settext(text);
        panel->doClick(e);
    }
    void shape(TcheckBox* b) {
        b->setchecked(true);
        panel->doClick(b);
    }
    // The cells as one WKT polygon a line.
    [[nodiscard]] std::string wkt() const {
        std::ostringstream out;
        out << std::setprecision(17);
        for (int32_t i = 0; i < panel->g->getcount(); ++i) {
            const Txyvalues& ring = panel->g->getItem(i)->xy.at(0);
            out << "POLYGON((";
            for (size_t k = 0; k < ring.size(); ++k)
                out << (k ? "," : "") << ring[k].x << " " << ring[k].y;
            out << "))\n";
        }
        return out.str();
    }
    // shapely's verdict: the number of cells, how many are valid, the total area less the area
    // of their union (0 when none overlap) and the union's bounds.
    std::string shapely(const std::string& name) {
        home->writeFile(name + ".wkt", wkt());
        home->writeFile(name + ".py",
                        "import sys\nfrom shapely import wkt\nfrom shapely.ops import unary_union\n"
                        "cells=[wkt.loads(l) for l in open(sys.argv[1]) if l.strip()]\n"
                        "u=unary_union(cells)\n"
                        "print(len(cells), sum(c.is_valid for c in cells),"
                        " abs(round(sum(c.area for c in cells)-u.area, 6)),"
                        " ' '.join('%.6f' % v for v in u.bounds))\n");
        EXPECT_EQ(runProgramSplit({"python3", file(name + ".py"), file(name + ".wkt")},
                                  file(name + ".out"), file(name + ".err")),
                  0)
            << slurp(file(name + ".err"));
        return slurp(file(name + ".out"));
    }

    TgeneratePanel* panel = nullptr;
};

TEST_F(GeneratePanelTest, TheDefiningGridsOfEachShape) {
    // Hexagons: 5 columns, 6 rows, the odd rows shifted by half a step and still 5 wide.
    ASSERT_EQ(panel->g->getcount(), 30);
    const double c = 100 * std::numbers::sqrt3;
    // The even rows are centred across, the rows up and down; odd rows sit half a step right.
    double rowLeft = 1e300, rowRight = -1e300;
    for (int32_t i = 0; i < 5; ++i) {
        rowLeft = std::min(rowLeft, static_cast<double>(panel->g->getItem(i)->x1));
        rowRight = std::max(rowRight, static_cast<double>(panel->g->getItem(i)->x2));
    }
    EXPECT_NEAR((rowLeft + rowRight) / 2, 10000, 1e-6);
    EXPECT_NEAR((panel->g->y1 + panel->g->y2) / 2, 10000, 1e-6);
    EXPECT_NEAR(panel->g->getItem(5)->x1 - panel->g->getItem(0)->x1, c / 2, 1e-9);
    EXPECT_EQ(shapely("hex"), "30 30 0.0 9566.987298 9525.000000 10519.615242 10475.000000\n");

    // Narrower, the slack (900 - 5 x 173.2) is less than half a step: the odd rows hold 4.
    type(panel->widEdit, "900");
    EXPECT_EQ(panel->g->getcount(), 3 * 5 + 3 * 4);
    type(panel->widEdit, "1000");

    // Rectangles of 100 x 100: 10 x 10 cells with the outer edges on the area's edges.
    shape(panel->rectBox);
    EXPECT_TRUE(panel->cellHeightEdit->enabled());
    EXPECT_FALSE(panel->hexBox->checked());
    EXPECT_EQ(shapely("rect"), "100 100 0.0 9500.000000 9500.000000 10500.000000 10500.000000\n");

    // Triangles: 20 columns of 11 alternating rows.
    shape(panel->triBox);
    EXPECT_FALSE(panel->cellHeightEdit->enabled());
    EXPECT_EQ(panel->g->getcount(), 20 * 11);
    const std::string tri = shapely("tri");
    EXPECT_EQ(tri.substr(0, tri.find(' ', tri.find(' ') + 1) + 1), "220 220 ");
    EXPECT_EQ(tri.substr(tri.find(' ', tri.find(' ') + 1) + 1, 4), "0.0 ");

    // A gap keeps every shape's cells apart.
    type(panel->gapedit, "10");
    for (TcheckBox* b : {panel->hexBox, panel->triBox, panel->rectBox}) {
        shape(b);
        std::istringstream in(shapely("gap"));
        int cells = 0, valid = 0;
        double overlap = 1;
        in >> cells >> valid >> overlap;
        EXPECT_GT(cells, 0);
        EXPECT_EQ(cells, valid);
        EXPECT_EQ(overlap, 0);
    }

    // The saved drawing holds the cells.
    panel->saveBut->fname = file("cells.dra");
    panel->doClick(panel->saveBut);
    EXPECT_EQ(dones, 1);
    TgobArray back;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(back, file("cells.dra")));
    ASSERT_EQ(back.getcount(), panel->g->getcount());
    for (int32_t i = 0; i < back.getcount(); ++i)
        EXPECT_EQ(back.getItem(i)->obType(), obPolygon);
}

TEST_F(GeneratePanelTest, EditsTakeOnlySoundValues) {
    struct Row {
        const char* name;
        Tedit* TgeneratePanel::*edit;
        const char* text;
        double TgeneratePanel::*field;
        double expected;
    };
    const Row rows[] = {
        {"centre anywhere", &TgeneratePanel::xedit, "-250.5", &TgeneratePanel::xc, -250.5},
        {"width of 0", &TgeneratePanel::widEdit, "0", &TgeneratePanel::wid, 1000},
        {"negative edge", &TgeneratePanel::edgeEdit, "-5", &TgeneratePanel::edge, 100},
        {"not a number", &TgeneratePanel::heiEdit, "tall", &TgeneratePanel::hei, 1000},
        {"infinite width", &TgeneratePanel::widEdit, "1e999", &TgeneratePanel::wid, 1000},
        {"infinity word", &TgeneratePanel::yedit, "inf", &TgeneratePanel::yc, 10000},
        {"not-a-number word", &TgeneratePanel::gapedit, "nan", &TgeneratePanel::gap, 0},
        {"negative gap", &TgeneratePanel::gapedit, "-20", &TgeneratePanel::gap, -20},
        // -100 would close the rectangles' steps, -173.2 the hexagons'.
        {"gap closing a step", &TgeneratePanel::gapedit, "-100", &TgeneratePanel::gap, -20},
        {"gap far below", &TgeneratePanel::gapedit, "-1e6", &TgeneratePanel::gap, -20},
        {"gap back to 0", &TgeneratePanel::gapedit, "0", &TgeneratePanel::gap, 0},
        {"height", &TgeneratePanel::heiEdit, "2000", &TgeneratePanel::hei, 2000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        type(panel->*r.edit, r.text);
        EXPECT_EQ(panel->*r.field, r.expected);
    }
    EXPECT_TRUE(messages.empty());

    // A grid of more than a million cells is refused with a message; the grid stays.
    shape(panel->rectBox);
    const int32_t before = panel->g->getcount();
    type(panel->widEdit, "1e7");
    EXPECT_EQ(panel->wid, 1000);
    EXPECT_EQ(panel->g->getcount(), before);
    ASSERT_EQ(messages.size(), 1U);
    type(panel->edgeEdit, "0.001");
    EXPECT_EQ(panel->edge, 100);
    EXPECT_EQ(messages.size(), 2U);
    // Within the bound the value is taken.
    type(panel->widEdit, "3000");
    EXPECT_EQ(panel->g->getcount(), 30 * 20); // the height is 2000 by now
}

TEST_F(GeneratePanelTest, AnAreaSmallerThanACellSavesAnEmptyDrawing) {
    type(panel->widEdit, "50");
    EXPECT_EQ(panel->g->getcount(), 0);
    EXPECT_TRUE(panel->saveBut->enabled());
    panel->saveBut->fname = file("empty.dra");
    panel->doClick(panel->saveBut);
    EXPECT_EQ(dones, 1);
    TgobArray back;
    TreadDra2 reader;
    EXPECT_TRUE(reader.Read(back, file("empty.dra")));
    EXPECT_EQ(back.getcount(), 0);

    // A read-only folder: the reason, no file, no "DONE".
    const std::string dir = file("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    giveTreeToUnprivileged(home->path());
    const std::string failure = runUnprivileged([&]() -> std::string {
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod";
        messages.clear();
        dones = 0;
        panel->saveBut->fname = dir + "/cells.dra";
        panel->doClick(panel->saveBut);
        std::string out;
        if (dones != 0)
            out += "DONE; ";
        if (messages.size() != 1 || messages[0].find(dir) == std::string::npos)
            out += "no reason; ";
        struct stat st {};
        if (::stat((dir + "/cells.dra").c_str(), &st) == 0)
            out += "written; ";
        return out;
    });
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test

// Border lines of a layer whose style choice names a border field: the polygon network of the
// first file's polygons, each border's level from the hierarchical codes on its two sides, and
// the line style of that level drawn over the layer.

#include "LayersFixture.h"

#include "project/Tlayer.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "topology/TpolyNet.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Three 10 m squares in a row from (0, 0): codes "1a", "1b" and "2". Their shared edges part
// at the second token (level 3) and the first (level 2); the outline has one side only (1).
class LayerBorders : public LayersFixture {
protected:
    std::string file() {
        TgobArray g;
        g.addColumn("code", "", 1);
        const char* codes[] = {"1a", "1b", "2"};
        for (int i = 0; i < 3; ++i) {
            Tgob* gob = g.add(obPolygon, square(10.0 * i, 0, 10));
            gob->setdata("code", codes[i]);
            gob->updateBounds();
        }
        EXPECT_TRUE(r_Dra::SaveDraFile(g, path("parishes.dra")));
        return path("parishes.dra");
    }
    // A solid line style for a border level: 3 mm wide (3 pixels in the view) in the colour.
    static void lineStyle(TmicroLibrary& set, int32_t level, TColor colour) {
        TmicroLibraryItem* e = set.getItem(set.add(obLine));
        e->UserStyleNum = level;
        e->codes = {TPoint{10000, 20}, TPoint{10001, 300}, TPoint{10007, colour}};
    }
    // The level each border was given, keyed by the midpoint of its box.
    struct Border {
        double x, y;
        int32_t level;
    };
    std::vector<Border> levels(Tlayer& layer) {
        std::vector<Border> out;
        for (int32_t i = 0; i < layer.borders->getcount(); ++i) {
            Tgob& line = *layer.borders->getItem(i);
            layer.doBorder(&line);
            out.push_back({(line.x1 + line.x2) / 2, (line.y1 + line.y2) / 2, line.styleNumber});
        }
        return out;
    }
};

TEST_F(LayerBorders, EachBorderTakesTheLevelAtWhichTheCodesOnItsSidesPart) {
    Tlayer layer;
    ASSERT_EQ(layer.add(file()), 0);
    ASSERT_NE(layer.styleChoice, nullptr);
    layer.styleChoice->borderField = "code";
    layer.getborders();
    ASSERT_NE(layer.borders, nullptr);
    ASSERT_GT(layer.borders->getcount(), 0);
    int32_t inner3 = 0, inner2 = 0, outline = 0;
    for (const Border& b : levels(layer)) {
        if (b.x == 10 && b.y == 5) {
            EXPECT_EQ(b.level, 3);
            ++inner3;
        } else if (b.x == 20 && b.y == 5) {
            EXPECT_EQ(b.level, 2);
            ++inner2;
        } else {
            EXPECT_EQ(b.level, 1) << b.x << "," << b.y;
            ++outline;
        }
    }
    EXPECT_EQ(inner3, 1);
    EXPECT_EQ(inner2, 1);
    EXPECT_GT(outline, 0);
    // The network's pending sides: squares 0 and 2, then one side only, then neither.
    struct Case {
        int32_t left, right, level;
    };
    for (const Case& c : std::vector<Case>{{0, 2, 2}, {0, 1, 3}, {-1, 1, 1}, {-1, -1, 0}}) {
        layer.polyNet->pendingLeft = c.left;
        layer.polyNet->pendingRight = c.right;
        layer.doBorder(&layer);
        EXPECT_EQ(layer.polyNet->pendingStyle, c.level) << c.left << " " << c.right;
    }
    // A caption that names no polygons, or polygons the file does not have, has no sides.
    for (const char* caption : {"", "x|y", "0|", "7|99", "1"}) {
        Tgob line;
        line.fcaption = caption;
        layer.doBorder(&line);
        EXPECT_LE(line.styleNumber, 1) << caption;
    }
    // Without the field in the file every border is level 0.
    layer.styleChoice->borderField = "no such column";
    for (const Border& b : levels(layer))
        EXPECT_EQ(b.level, 0);
}

TEST_F(LayerBorders, TheLayerDrawsItsBordersInTheStyleOfTheirLevel) {
    Tlayer layer;
    ASSERT_EQ(layer.add(file()), 0);
    auto set = std::make_unique<TmicroLibrary>();
    constexpr TColor red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    lineStyle(*set, 1, red);
    lineStyle(*set, 2, green);
    lineStyle(*set, 3, blue);
    layer.styleChoice->externalStyles = std::move(set);
    layer.styleChoice->borderField = "code";
    // 60 x 60 pixels at 1 m a pixel centred on (15, 5): world (x, y) at screen (x + 15, 35 - y).
    makeView(60, 15, 5);
    layer.Draw(view);
    ASSERT_NE(layer.borders, nullptr);
    struct Case {
        int32_t x, y;
        TColor colour;
    };
    const std::vector<Case> cases = {
        {25, 30, blue}, {35, 30, green}, {15, 30, red}, {45, 30, red}, {20, 25, red}, {40, 35, red},
    };
    for (const Case& c : cases) {
        const Tbgr p = pixel(c.x, c.y);
        EXPECT_EQ((p.b << 16) | (p.g << 8) | p.r, c.colour) << c.x << "," << c.y;
    }
    // Inside the squares nothing of the borders shows.
    const Tbgr inside = pixel(20, 30);
    EXPECT_NE((inside.b << 16) | (inside.g << 8) | inside.r, red);
}

} // namespace
} // namespace qv::test

#include "LayersFixture.h"

#include "foundation/TQVini.h"
#include "objects/TgobArray.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "view/Tsnapper.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// The snapper over the layer list's snap collections, as the map page hands them over: the
// drawing tool snaps to other layers only when "snap to existing" is on and snap layers exist.
class LayersSnapTest : public LayersFixture {
protected:
    Tlayer& layerAt(const std::string& name, double x, double y) {
        const int32_t i = layers.add(drawing(name + ".dra", {{x, y}}));
        EXPECT_GE(i, 0);
        return *layers.getLayer(i);
    }
    Tlayers layers;
};

TEST_F(LayersSnapTest, TheDrawingToolSnapsToTheLayersSnapCollectionsInOrder) {
    Tlayer& bottom = layerAt("bottom", 0, 0);
    Tlayer& hidden = layerAt("hidden", 20, 0);
    Tlayer& top = layerAt("top", 0, 0);
    hidden.fhidden = true;
    makeView(100, 5, 5);
    layers.Draw(view);
    ASSERT_EQ(layers.snapLayers->getcount(), 2);

    TgobArray live;
    Tsnapper sn;
    sn.g = &live;
    sn.view = &view;
    view.snapPixels = 5;
    view.setscale(view.scale());
    view.tool = 7;
    sn.snapLayers = layers.snapLayers.get();
    TQVini ini(std::vector<uint8_t>{});
    ini.writestring("options", "snap to existing", "yes");
    TtoolOptions o;
    o.read(ini);
    o.applyToSnapper(sn, layers.snapLayers->getcount() > 0);
    ASSERT_TRUE(sn.snapToExisting);

    // Both squares share the corner (10, 10): the bottom layer, first in the list, wins.
    view.worldx = 11;
    view.worldy = 11.5;
    view.screenXY(view.worldx, view.worldy, view.cursorx, view.cursory);
    EXPECT_TRUE(sn.snap());
    EXPECT_EQ(sn.snapType, 3);
    EXPECT_EQ(sn.snapG, bottom.getItem(0)->fg);
    EXPECT_EQ(view.worldx, 10);
    EXPECT_EQ(view.worldy, 10);
    (void)top;

    // The hidden layer's square is not a snap target.
    view.worldx = 31;
    view.worldy = 11;
    EXPECT_FALSE(sn.snap());
    EXPECT_EQ(view.worldx, 31);

    // Without snap layers the option stays off.
    o.applyToSnapper(sn, false);
    view.worldx = 11;
    view.worldy = 11.5;
    EXPECT_FALSE(sn.snap());
}

// The line work (every ring in the view, for the brush to clip to) costs a copy of each drawn
// ring, so a draw keeps none until a tool asks; asked, it is made off the screen and then kept
// by every draw.
TEST_F(LayersSnapTest, TheLineWorkIsMadeWhenAToolFirstAsksAndKeptFromThen) {
    const int32_t i = layers.add(drawing("squares.dra", {{0, 0}, {20, 0}, {500, 500}}));
    ASSERT_GE(i, 0);
    makeView(100, 5, 5);
    const auto ringBoxes = [&] {
        std::vector<std::array<double, 4>> boxes;
        for (int32_t k = 0; k < layers.allLines->getcount(); ++k) {
            const Tgob* line = layers.allLines->getItem(k);
            boxes.push_back({line->x1, line->y1, line->x2, line->y2});
        }
        std::sort(boxes.begin(), boxes.end());
        return boxes;
    };
    const auto screen = [&] {
        std::vector<int32_t> px;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                const Tbgr c = pixel(x, y);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    };
    layers.Draw(view);
    EXPECT_EQ(layers.allLines->getcount(), 0);
    EXPECT_FALSE(layers.lineWorkHeld);
    const std::vector<int32_t> drawn = screen();
    ASSERT_NE(std::count(drawn.begin(), drawn.end(), 0xffffff), 100 * 100) << "nothing drawn";

    // The brush asks through the snapper, as the map page connects them.
    Tsnapper sn;
    sn.allLines = layers.allLines.get();
    sn.onNeedLines = {&layers, &Tlayers::doNeedLines};
    sn.onNeedLines.raise(&view);
    using Boxes = std::vector<std::array<double, 4>>;
    EXPECT_EQ(ringBoxes(), (Boxes{{0, 0, 10, 10}, {20, 0, 30, 10}}));
    EXPECT_TRUE(layers.lineWorkHeld);
    EXPECT_EQ(screen(), drawn) << "the screen keeps its map";
    EXPECT_EQ(view.fbm24, &bm);
    EXPECT_EQ(
        (std::array<int32_t, 4>{view.box.left, view.box.top, view.box.right, view.box.bottom}),
        (std::array<int32_t, 4>{0, 0, 100, 100}));

    // Kept by the draws that follow, for the view each shows.
    view.centrex = 505;
    view.centrey = 505;
    layers.Draw(view);
    EXPECT_EQ(ringBoxes(), (Boxes{{500, 500, 510, 510}}));
    sn.onNeedLines.raise(&view);
    EXPECT_EQ(ringBoxes(), (Boxes{{500, 500, 510, 510}}));
}

} // namespace
} // namespace qv::test

#include "LayersFixture.h"

#include "foundation/TQVini.h"
#include "objects/TgobArray.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "view/Tsnapper.h"
#include "view/TtoolOptions.h"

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

} // namespace
} // namespace qv::test

/*
 * Loads project files into a TmapCore by name and checks layers, live objects, view position and
 * version. Setting the name is what triggers the load, and the same core is reused for a version 5
 * file, a version 4 file and finally an empty name, so each step also shows that the earlier state
 * was replaced.
 */
#include "ProjectFixture.h"

#include "objects/r_DraFile.h"
#include "page/Tfurniture.h"
#include "project/Tlayer.h"
#include "project/TmapCore.h"

namespace qv::test {
namespace {

using MapCore = ProjectFixture;

TEST_F(MapCore, LoadsVersion5And4ProjectsBottomFirst) {
    make(); // the coordinate base
    drawing("c/one.dra", {{0, 0}});
    drawing("c/two.dra", {{0, 0}, {20, 20}});
    drawing("c/three.dra", {{0, 0}, {20, 20}, {40, 40}});
    TgobArray liveObjects;
    liveObjects.add(6, square(0, 0, 3))->updateBounds();
    liveObjects.add(6, square(9, 9, 3))->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(liveObjects, path("c/p.dra")));
    // The live objects are found beside the project under its own base name, here p.livelayer for
    // p.geo. They are saved as .dra first and then renamed.
    std::filesystem::rename(path("c/p.dra"), path("c/p.livelayer"));
    std::string layers;
    const char* names[] = {"one", "two", "three"};
    for (int n = 1; n <= 3; ++n)
        layers += "[Map-layer " + std::to_string(n) + "]\nname=" + names[n - 1] +
                  "\ndirectory=<root>\nfiles=1\nfile 1=" + names[n - 1] + ".dra\nfile type=dra\n\n";
    writeText("c/p.geo",
              "[Map]\ncentre x=11\ncentre y=22\nscale=5000\nlayers=3\n\n[live]\n\n" + layers);
    TmapCore core;
    core.setname(path("c/p.geo"));
    EXPECT_EQ(core.projectVersion, 5);
    ASSERT_EQ(core.layers->getcount(), 3);
    EXPECT_EQ(core.layers->getLayer(0)->name, "one");
    EXPECT_EQ(core.layers->getLayer(2)->name, "three");
    EXPECT_EQ(core.live->fg->getcount(), 2);
    EXPECT_EQ(core.centrex, 11);
    EXPECT_EQ(core.centrey, 22);
    EXPECT_EQ(core.scale, 5000);

    // A page map box that names the project draws the core, not the open project.
    makeView(60, 20, 20);
    Tpageitem item;
    item.filename = path("c/p.geo");
    TmapBox box;
    box.p = &item;
    box.mapCore = &core;
    box.pendingView = &view;
    box.pendingBox = {0, 0, 60, 60};
    box.pendingX = 20;
    box.pendingY = 20;
    box.pendingMp = 1;
    ASSERT_NE(proj, nullptr);
    // The open project has no layers, so the dark pixels found after drawing must come from the
    // core.
    EXPECT_EQ(proj->layers->getcount(), 0);
    proj->furniture->drawMapBox(box);
    EXPECT_GT(darkPixels(60), 0);

    // The file claims two billion layers but has one layer section, and its scale is negative;
    // loading must still end with few layers and a positive scale.
    writeText("c/v4.geo", "[version 4 project]\n\n[map 1]\nscale=-1\nlayers=2000000000\n\n"
                          "[layer 1]\nname=one\ndirectory=<root>\nfiles=1\nfile 1=one.dra\n"
                          "file type=dra\n\n");
    core.setname(path("c/v4.geo"));
    EXPECT_EQ(core.projectVersion, 4);
    EXPECT_GE(core.layers->getcount(), 1);
    EXPECT_LE(core.layers->getcount(), 3) << "the count is bounded by the sections present";
    EXPECT_EQ(core.layers->getLayer(0)->name, "one");
    EXPECT_GT(core.scale, 0);
    EXPECT_NE(core.legacystyles, nullptr);

    // An empty name unloads: layers and legacy styles go, and the core can be named again.
    core.setname("");
    EXPECT_EQ(core.layers->getcount(), 0);
    EXPECT_EQ(core.legacystyles, nullptr);
    EXPECT_EQ(core.fname, "");
}

} // namespace
} // namespace qv::test

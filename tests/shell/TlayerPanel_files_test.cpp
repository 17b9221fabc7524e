// The layers panel in the main window on the headless screen, adding real files through its menu
// with the picker answered: the first drawing of an empty map is fitted, and nothing moves the
// view once the live layer holds work, a marker is set or the map already has a layer.
#include "MainWindowFixture.h"

#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "drawman/TdrawMan.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayer.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "shell/TmapPage2.h"
#include "shell/TsidePanel.h"
#include "view/Tmarkers.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::test::TlayerPanel_files_test {
namespace {

class LayerFiles : public MainWindowFixture {
protected:
    TlayerPanel& panel() {
        TsidePanel& side = *form->mapPage->sidepanel;
        side.open(4);
        auto* p = dynamic_cast<TlayerPanel*>(side.layerPanel);
        EXPECT_NE(p, nullptr);
        p->onPick = [this](const std::vector<int32_t>&, bool, bool, std::string&) {
            return pickAnswer;
        };
        return *p;
    }
    // A side-menu choice of entry 1 as the side menu reports it.
    void choose(TlayerPanel& p, int32_t id) {
        TmenuItem3 node;
        node.id = id;
        p.sidemenu->ftopid = 1;
        p.sidemenu->fid = id;
        p.sidemenu->fsel = &node;
        p.doClick(p.sidemenu);
        p.sidemenu->fsel = nullptr;
    }
    // Whether the box lies wholly in the map view.
    [[nodiscard]] bool inView(double x1, double y1, double x2, double y2) const {
        const Tview& v = *form->mapPage->view;
        const TRect box = form->mapPage->viewpanel->clientRect();
        const double halfW = box.width() * v.mp() / 2;
        const double halfH = box.height() * v.mp() / 2;
        return x1 >= v.centrex - halfW && x2 <= v.centrex + halfW && y1 >= v.centrey - halfH &&
               y2 <= v.centrey + halfH;
    }
    void setView(double x, double y, double scale) {
        Tview& v = *form->mapPage->view;
        v.centrex = x;
        v.centrey = y;
        v.setscale(scale);
    }

    std::string pickAnswer;
};

TEST_F(LayerFiles, TheFirstDrawingOfAnEmptyMapIsFittedUnlessTheLiveLayerHoldsWork) {
    TgobArray g;
    g.add(2, Txyvalues{{30000, 40000}, {90000, 60000}})->updateBounds();
    const std::string roads = home->path() + "roads.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, roads));
    open();
    runFor(300);
    TlayerPanel& p = panel();
    Tview& v = *form->mapPage->view;

    setView(-1e6, -1e6, 2500);
    pickAnswer = roads;
    choose(p, 101);
    ASSERT_EQ(project->layers->getcount(), 1);
    EXPECT_TRUE(inView(30000, 40000, 90000, 60000));
    EXPECT_FALSE(inView(30000, 40000, 90000 + 20 * 60000, 60000)) << "fitted, not just shown";
    EXPECT_EQ(p.a.size(), 1U);

    // A second drawing leaves the view alone.
    setView(5, 6, 2500);
    choose(p, 101);
    EXPECT_EQ(project->layers->getcount(), 2);
    EXPECT_DOUBLE_EQ(v.centrex, 5);

    // The only layer again, but a marker is set.
    project->layers->Delete(1);
    project->layers->Delete(0);
    Tmarkers& markers = *form->mapPage->drawman->toolMan->snapper->markers;
    (void)markers.add(1, 1);
    choose(p, 101);
    EXPECT_EQ(project->layers->getcount(), 1);
    EXPECT_DOUBLE_EQ(v.centrex, 5);
    markers.clear();

    // The only layer again, but the live layer holds an object.
    project->layers->Delete(0);
    ASSERT_NE(project->layers->livelayer, nullptr);
    project->layers->livelayer->fg->add(8, Txyvalues{{1, 1}})->updateBounds();
    choose(p, 101);
    EXPECT_EQ(project->layers->getcount(), 1);
    EXPECT_DOUBLE_EQ(v.centrex, 5);
    EXPECT_DOUBLE_EQ(v.scale(), 2500);
}

// The JPEG 2000 entry offers ".jp2" files and bare ".j2k" code streams; a GMLJP2 file is placed
// where gdalinfo places it, and one that holds no georeference the program reads says so.
TEST_F(LayerFiles, TheJpeg2000EntryOffersBothFormsAndPlacesOrExplains) {
    const std::string dir = home->path();
    ASSERT_EQ(std::system(("cd " + dir +
                           " && convert -size 60x40 -seed 5 plasma: -depth 8 src.tif"
                           " && GDAL_PAM_ENABLED=NO gdal_translate -q -of JP2OpenJPEG -co "
                           "GMLJP2=YES -co GeoJP2=NO -a_srs EPSG:27700 -a_ullr 300000 600080 "
                           "300120 600000 src.tif gml.jp2"
                           " && GDAL_PAM_ENABLED=NO gdal_translate -q -of JP2OpenJPEG src.tif "
                           "plain.jp2 && gdalinfo gml.jp2 > gml.txt")
                              .c_str()),
              0);
    open();
    runFor(300);
    TlayerPanel& p = panel();
    std::vector<int32_t> offered;
    p.onPick = [&](const std::vector<int32_t>& types, bool, bool, std::string&) {
        offered = types;
        return pickAnswer;
    };
    const TmenuItem3* entry = nullptr;
    for (const auto& item : p.sidemenu->find(1)->menu->items)
        if (item->id == 310)
            entry = item.get();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->caption, "JPEG 2000 image (*.jp2, *.j2k)");

    pickAnswer = dir + "gml.jp2";
    choose(p, 310);
    EXPECT_EQ(offered, (std::vector<int32_t>{100, 210}));
    ASSERT_EQ(project->layers->getcount(), 1);
    EXPECT_TRUE(reports.empty()) << reports.front();
    Tlayer& placed = *project->layers->getLayer(0);
    placed.UpdateBounds();
    const std::string info = slurp(dir + "gml.txt");
    ASSERT_NE(info.find("Upper Left  (  300000.000,  600080.000)"), std::string::npos) << info;
    EXPECT_DOUBLE_EQ(placed.fx1, 300000);
    EXPECT_DOUBLE_EQ(placed.fy2, 600080);
    EXPECT_DOUBLE_EQ(placed.fx2, 300120);
    EXPECT_DOUBLE_EQ(placed.fy1, 600000);

    pickAnswer = dir + "plain.jp2";
    choose(p, 310);
    ASSERT_EQ(project->layers->getcount(), 2);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("plain.jp2 has no georeference that the program reads"),
              std::string::npos)
        << reports[0];
}

} // namespace
} // namespace qv::test::TlayerPanel_files_test

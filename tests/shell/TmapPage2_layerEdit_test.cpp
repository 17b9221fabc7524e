// The layer editor in the main window on the headless screen, as the map page wires it: the live
// options sizing the overlap counter to the map, a new site mask on an empty project moving the
// view, and the styles page's events reaching the palette, the style-set editors and the live
// layer's menu.
#include "MainWindowFixture.h"

#include "bitmap/Tbm24.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "drawman/TdrawMan.h"
#include "drawman/TtoolPick.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "project/TeditMaskPage.h"
#include "project/Tlayer.h"
#include "project/TlayerEdit.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/ToptionsPage.h"
#include "project/TsetPanel.h"
#include "project/TstyleChoice.h"
#include "project/TstylePage2.h"
#include "project/r_layers.h"
#include "shell/TlivelayerPanel.h"
#include "shell/TsidePanel.h"
#include "styles/TmicroLibrary.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace qv::test::TmapPage2_layerEdit_test {
namespace {

using E = TlayerEdit;

class MapLayerEdit : public MainWindowFixture {
protected:
    TmapPage2& page() { return *form->mapPage; }
    // The main window after its first view, as the user meets it.
    void start() {
        open();
        runFor(200);
    }
    TlivelayerPanel& livePanel() {
        TsidePanel& side = *page().sidepanel;
        side.open(3);
        auto* p = dynamic_cast<TlivelayerPanel*>(side.livelayerPanel);
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // The live layer's properties entry of its menu: the editor on the live layer.
    TlayerEdit& editLive() {
        TlivelayerPanel& p = livePanel();
        p.sidemenu->ftopid = 8;
        p.sidemenu->fid = 8;
        const TPoint at = p.sidemenu->find(8)->clientToScreen({10, 5});
        p.sidemenu->fx = at.x;
        p.sidemenu->fy = at.y;
        p.doClick(p.sidemenu);
        EXPECT_NE(page().layerEdit, nullptr);
        EXPECT_EQ(page().layerEdit->flayer, project->live.get());
        return *page().layerEdit;
    }
    template <class P> P& choose(TlayerEdit& e, int32_t tab) {
        e.tabs->setSel(e.tab(tab));
        auto* p = dynamic_cast<P*>(e.page(tab));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    std::string drawing(const std::string& name, const std::vector<TpolyXyValues>& polygons) {
        TgobArray g;
        for (const TpolyXyValues& p : polygons)
            g.add(obPolygon, p);
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    std::string styleFile(const std::string& name) {
        TmicroLibrary set;
        set.getItem(set.add(6))->name = "meadow";
        const std::string file = home->path() + name;
        EXPECT_TRUE(set.savetofile(file));
        return file;
    }
    // The screen as the program painted it, kept under the build folder to be looked at.
    void keepShot(const std::string& name) {
        runFor(300);
        const plat::gfx::Bitmap shot = hb->captureScreen();
        ASSERT_FALSE(shot.empty());
        const char* build = std::getenv("QV_BUILD_DIR");
        const std::filesystem::path dir =
            std::filesystem::path(build ? build : ".") / "test-output";
        std::filesystem::create_directories(dir);
        std::string error;
        EXPECT_TRUE(plat::backend::HeadlessBackend::savePng(shot, (dir / name).string(), &error))
            << error;
    }
    static TpolyXyValues rect(double x1, double y1, double x2, double y2) {
        return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
    }
};

// Turning overlap highlighting on in the live options sizes the snapper's counter to the map's
// base bitmap, one byte a cell.
TEST_F(MapLayerEdit, HighlightingOverlapsSizesTheCounterToTheMap) {
    start();
    TtoolMan& tm = *page().drawman->toolMan;
    ASSERT_GT(tm.basebm->width(), 0);
    ASSERT_GT(tm.basebm->height(), 0);
    project->live->showOverlaps = false;
    tm.snapper->cntBuf.init(3, 2, 4);
    TlayerEdit& e = editLive();
    auto& options = choose<ToptionsPage>(e, E::kLiveOptions);
    options.overlapBox->setchecked(true);
    options.doClick(options.overlapBox);
    ASSERT_TRUE(project->live->showOverlaps);
    EXPECT_EQ(tm.snapper->cntBuf.cols(), tm.basebm->width());
    EXPECT_EQ(tm.snapper->cntBuf.rows(), tm.basebm->height());
    EXPECT_EQ(tm.snapper->cntBuf.size(), 1);
    EXPECT_TRUE(e.refreshBut->enabled()) << "the page's change waits for the refresh";
}

// A site mask chosen on a project without layers, with nothing in the live layer, centres the
// view on the mask's extent at the neat scale that fits it; with a layer in the project the view
// stays where it is.
TEST_F(MapLayerEdit, ANewMaskOnAnEmptyProjectZoomsToItsExtent) {
    start();
    ASSERT_EQ(project->layers->getcount(), 0);
    ASSERT_TRUE(project->live->empty());
    const std::string mask = drawing(
        "mask.dra", {rect(300000, 500000, 302000, 500800), rect(303000, 501000, 303500, 501200)});
    Tview& v = *page().view;
    v.centrex = 100;
    v.centrey = 100;
    v.setscale(2500000);
    TlayerEdit& e = editLive();
    auto& masks = choose<TeditMaskPage>(e, E::kSiteMask);
    masks.openBut->fname = mask;
    masks.doClick(masks.openBut);
    EXPECT_DOUBLE_EQ(v.centrex, 301750);
    EXPECT_DOUBLE_EQ(v.centrey, 500600);
    const double mp = std::max(3500.0 / v.box.width(), 1200.0 / v.box.height());
    EXPECT_DOUBLE_EQ(v.scale(), Tunits::NeatScale(mp * 1000 * v.ppmm()));
    EXPECT_LT(v.scale(), 2500000);
    keepShot("quorvane_mask_zoomed.png");

    // A layer in the project: the view stays.
    const int32_t i = project->layers->add(drawing("other.dra", {rect(0, 0, 10, 10)}));
    ASSERT_GE(i, 0) << r_layers::lasterror;
    v.centrex = 100;
    v.centrey = 100;
    v.setscale(2500000);
    masks.openBut->fname = mask;
    masks.doClick(masks.openBut);
    EXPECT_DOUBLE_EQ(v.centrex, 100);
    EXPECT_DOUBLE_EQ(v.centrey, 100);
    EXPECT_DOUBLE_EQ(v.scale(), 2500000);
}

// The live layer's styles page: a new style set reaches the drawing manager and the palette, a new
// style choice the live layer's menu, and its edit event opens the live layer's style-set editor
// with the layer editor hidden.
TEST_F(MapLayerEdit, TheLiveStylesPageReachesThePaletteTheMenuAndItsStyleSetEditor) {
    start();
    TlivelayerPanel& live = livePanel();
    TlayerEdit& e = editLive();
    auto& styles = choose<TstylePage2>(e, E::kStyles);
    TmicroStyle* drawStyles = &project->layers->drawStyles();
    page().toolPick->setms(nullptr);
    page().drawman->setms(nullptr);
    styles.chooseSet(TstylePage2::kRecentId, styleFile("live.styles"));
    ASSERT_NE(project->live->styleChoice->externalStyles, nullptr);
    EXPECT_EQ(page().toolPick->fms, drawStyles);
    EXPECT_EQ(page().drawman->fms, drawStyles);

    project->live->styleChoice->option = 4;
    live.updateButtons();
    ASSERT_EQ(live.sidemenu->find(8)->leftText, "");
    styles.oneBox->setchecked(true);
    styles.doClick(styles.oneBox);
    EXPECT_EQ(project->live->styleChoice->option, 1);
    EXPECT_EQ(live.sidemenu->find(8)->leftText, os->wd("style", "one style applied"));

    styles.onStyleSetEdit.raise(project->live.get());
    EXPECT_FALSE(e.visible());
    auto* set = dynamic_cast<TsetPanel*>(page().sidepanel->setPanel);
    ASSERT_NE(set, nullptr) << "the styles panel is made to hold the editor";
    // Its item stays closed, the panel out of sight.
    ASSERT_NE(page().sidepanel->find(7), nullptr);
    EXPECT_FALSE(page().sidepanel->find(7)->open());
    EXPECT_FALSE(set->visible());
    ASSERT_NE(set->sse, nullptr);
    EXPECT_TRUE(set->sse->visible());
    EXPECT_EQ(set->sseLayer, project->live.get());
    EXPECT_EQ(set->sse->set, project->live->styleChoice->externalStyles.get());
    // Where the live layer's menu was used, whole on the page: its caption and close cross show.
    const TPoint menuAt = page().screenToClient({live.sidemenu->fx, live.sidemenu->fy});
    EXPECT_EQ(set->sse->parent(), &page());
    ASSERT_GE(menuAt.y, 0);
    EXPECT_EQ(set->sse->left(), menuAt.x);
    EXPECT_EQ(set->sse->top(), menuAt.y);
    EXPECT_LE(set->sse->top() + set->sse->height(), page().clientHeight());
    keepShot("quorvane_live_styleset_editor.png");
}

// Another layer's styles page: its edit event opens that layer's style-set editor through the
// layers panel; a new style set there leaves the palette alone.
TEST_F(MapLayerEdit, ALayersStylesPageOpensItsOwnStyleSetEditor) {
    start();
    const std::string styles = styleFile("walks.styles");
    const int32_t i = project->layers->add(drawing("walks.dra", {rect(0, 0, 10, 10)}));
    ASSERT_GE(i, 0) << r_layers::lasterror;
    Tlayer* layer = project->layers->getLayer(i);
    layer->styleChoice->setFile(styles);
    ASSERT_NE(layer->styleChoice->externalStyles, nullptr);
    TsidePanel& side = *page().sidepanel;
    side.open(4);
    auto* panel = dynamic_cast<TlayerPanel*>(side.layerPanel);
    ASSERT_NE(panel, nullptr);
    panel->update();
    TlayerItem* row = nullptr;
    for (TlayerItem* r : panel->a)
        if (r->flayer == layer)
            row = r;
    ASSERT_NE(row, nullptr);
    page().doEditLayerRow(row);
    TlayerEdit& e = *page().layerEdit;
    ASSERT_EQ(e.flayer, layer);
    ASSERT_TRUE(e.visible());
    auto& page2 = choose<TstylePage2>(e, E::kStyles);
    page().toolPick->setms(nullptr);
    page2.chooseSet(TstylePage2::kRecentId, styles);
    EXPECT_EQ(page().toolPick->fms, nullptr);

    page2.onStyleSetEdit.raise(layer);
    EXPECT_FALSE(e.visible());
    ASSERT_NE(panel->sse, nullptr);
    EXPECT_TRUE(panel->sse->visible());
    EXPECT_EQ(panel->styleLayer, layer);
    EXPECT_EQ(panel->sse->set, layer->styleChoice->externalStyles.get());
}

} // namespace
} // namespace qv::test::TmapPage2_layerEdit_test

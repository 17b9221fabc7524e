// The vector page's option panels in a host window on a real X server, driven with xdotool: the
// hierarchy's quick menu saving level 1, an export to GeoPackage and a hexagonal grid saved.
// Screenshots go under the build's test output; every file is read back. The save dialogs are
// stood in for by the buttons' browse hooks, which name the file as the dialog would.

#include "controls/X11ControlsSession.h"
#include "support/Programs.h"

#include "controls/TfileButton.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "coords/panels/r_LL.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "topology/r_nodesLinks.h"
#include "utilities/pages/TexportPanel.h"
#include "utilities/pages/TgeneratePanel.h"
#include "utilities/pages/TvecParam.h"
#include "utilities/r_utilityVec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qv::test::x11_utilitypages_test {
namespace {

using namespace qv::test::x11;

// Answers a save button's browse with a file, as the dialog does when the user names one.
struct Browse : plat::TObject {
    std::string file;
    void browse(plat::TObject* sender) {
        auto* b = dynamic_cast<TopenFileButton*>(sender);
        if (!b)
            return;
        b->fname = file;
        b->pendingResult = true;
    }
};

Txyvalues square(double x, double y, double w) {
    return {{x, y}, {x, y + w}, {x + w, y + w}, {x + w, y}, {x, y}};
}

void clickAt(TPoint p) {
    (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    (void)xdotool({"click", "1"});
}

TEST(UtilityPagesOnX11, QuickMenuExportAndGridSaves) {
    ControlsSession session(plat::TRect{0, 0, 700, 560});
    ASSERT_TRUE(session.ready());
    const bool ownTrig = !trig;
    if (ownTrig)
        trig = new Ttrig();
    if (!lineman)
        lineman = new TlineMan();
    auto& form = session.form;
    form->show();
    session.pump(200);
    const std::string dir = session.home.path();
    int dones = 0;
    std::vector<std::string> messages;
    Browse browse;

    // The hierarchy of three polygons: "A1", "A2" share level 1, "B1" stands apart.
    {
        TgobArray src;
        for (const auto& [x, caption] :
             std::vector<std::pair<double, std::string>>{{0, "A1"}, {100, "A2"}, {200, "B1"}}) {
            Tgob* gob = src.add(obPolygon, TpolyXyValues{square(x, 0, 100)});
            gob->fcaption = caption;
            gob->updateBounds();
        }
        src.updateBounds();
        TwriteDra w;
        ASSERT_TRUE(w.write(src, dir + "/h.dra")) << w.err;
    }
    installVecParam();
    auto engine = std::make_unique<TutilityVec>(form.get());
    auto* panel = dynamic_cast<TvecParam*>(engine->paramPanel());
    ASSERT_NE(panel, nullptr);
    panel->setParent(form.get());
    panel->setBounds(0, 0, 300, 350);
    panel->onDone = [&] { ++dones; };
    panel->onMessage = [&](const std::string& t) { messages.push_back(t); };
    panel->onPickFile = [&](bool, const TpickTypes&, const std::string&) {
        return dir + "/level1.dra";
    };
    std::unique_ptr<TgobArray> source;
    ASSERT_TRUE(engine->step1(5, 502, source, dir + "/h.dra"));
    ASSERT_NE(panel->quickBut, nullptr);
    session.pump(300);
    // Resting on the quick button opens its menu; the level 1 entry saves that level.
    const TPoint over = panel->quickBut->clientToScreen({20, 10});
    (void)xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y)});
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return panel->quickBut->qm != nullptr; }));
    TquickMenu* menu = panel->quickBut->qm;
    session.pump(300);
    (void)screenshot(session.server.display(), "utilitypages_quick_menu.png");
    Tquickmenuitem* level1 = nullptr;
    for (Tquickmenuitem* item : menu->a)
        if (item->mi && item->mi->id == 11)
            level1 = item;
    ASSERT_NE(level1, nullptr);
    clickAt(level1->clientToScreen({10, level1->height() / 2}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return dones == 1; }));
    {
        TgobArray back;
        TreadDra2 reader;
        ASSERT_TRUE(reader.Read(back, dir + "/level1.dra"));
        EXPECT_EQ(back.getcount(), 2); // "A" and "B"
    }
    engine.reset();

    // An export to GeoPackage through the save button.
    TgobArray g;
    for (int i = 0; i < 3; ++i) {
        Tgob* gob = g.add(obPolygon, TpolyXyValues{square(400000 + i * 100, 300000, 100)});
        gob->fcaption = "plot " + std::to_string(i);
        gob->updateBounds();
    }
    g.updateBounds();
    auto* exportPanel = new TexportPanel(form.get());
    exportPanel->setParent(form.get());
    exportPanel->setBounds(0, 0, 300, 200);
    exportPanel->onDone = [&] { ++dones; };
    exportPanel->onMessage = [&](const std::string& t) { messages.push_back(t); };
    exportPanel->polycnt = 3;
    exportPanel->sourcePrefix = "plots";
    exportPanel->setG(&g);
    exportPanel->setType(TexportPanel::kGpkg);
    browse.file = dir + "/plots.gpkg";
    exportPanel->saveBut->onBrowse = {&browse, &Browse::browse};
    session.pump(300);
    (void)screenshot(session.server.display(), "utilitypages_export.png");
    clickAt(exportPanel->saveBut->clientToScreen({10, 10}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return dones == 2; })) << messages.size();
    const std::string out = dir + "/ogr.out";
    ASSERT_EQ(runProgramSplit({"ogrinfo", "-ro", "-al", "-so", dir + "/plots.gpkg"}, out,
                              dir + "/ogr.err"),
              0);
    const std::string ogr = slurp(out);
    EXPECT_NE(ogr.find("Layer name: plots_Polygon"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("Feature Count: 3"), std::string::npos) << ogr;
    delete exportPanel;
    r_LL::freeLL2();

    // The default hexagonal grid saved.
    auto* grid = new TgeneratePanel(form.get());
    grid->setParent(form.get());
    grid->setBounds(0, 0, 700, 560);
    grid->onDone = [&] { ++dones; };
    browse.file = dir + "/cells.dra";
    grid->saveBut->onBrowse = {&browse, &Browse::browse};
    session.pump(300);
    (void)screenshot(session.server.display(), "utilitypages_grid.png");
    clickAt(grid->saveBut->clientToScreen({10, 10}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return dones == 3; }));
    {
        TgobArray back;
        TreadDra2 reader;
        ASSERT_TRUE(reader.Read(back, dir + "/cells.dra"));
        EXPECT_EQ(back.getcount(), 30);
    }
    delete grid;
    EXPECT_TRUE(messages.empty());

    r_utilityVec::installPanelFactory(nullptr);
    r_Geom::finalization();
    if (ownTrig) {
        delete trig;
        trig = nullptr;
    }
}

} // namespace
} // namespace qv::test::x11_utilitypages_test

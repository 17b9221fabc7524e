// The macro hub's project and live-layer commands: load, save, redraw; load and clear the live
// layer.
#include "navigation/TmacroHub.h"

#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "objects/r_DraFile.h"
#include "project/ProjectFixture.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class HubTest : public test::ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        project = &make();
        project->onNeedRedraw = {this, &HubTest::counted};
    }
    void TearDown() override {
        project = nullptr;
        ProjectFixture::TearDown();
    }
    void counted(plat::TObject*) { ++redraws; }
    bool run(const std::vector<std::string>& lines) {
        bool valid = false;
        parser.doMacro(lines, valid);
        return hub.doMacro(*parser.mr);
    }

    Tmacro parser;
    TmacroHub hub;
    int32_t redraws = 0;
};

TEST_F(HubTest, SaveAndLoadProjectByName) {
    const std::string geo = path("p.geo");
    project->gaz.add("Quay=1,2,3");
    ASSERT_TRUE(run({"command=save project", "filename=" + geo}));
    EXPECT_TRUE(exists(geo));
    EXPECT_EQ(project->fname, geo);
    // A save does not ask for a redraw.
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(parser.mr->command, -1) << "the record is cleared after a command";

    ASSERT_TRUE(run({"command=load project"}));
    EXPECT_EQ(project->gaz.count(), 0);
    EXPECT_EQ(project->fname, "");
    EXPECT_EQ(redraws, 1);
    ASSERT_TRUE(run({"command=load project", "filename=" + geo}));
    EXPECT_EQ(project->fname, geo);
    ASSERT_EQ(project->gaz.count(), 1);
    EXPECT_EQ(project->gaz[0], "Quay=1,2,3");
    EXPECT_EQ(hub.lastCommand, 62);
}

TEST_F(HubTest, RedrawAloneDoesNotRedrawButAfterAPendingCommandItDoes) {
    ASSERT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 0);
    // A command the hub does not carry out yet leaves its redraw pending.
    EXPECT_FALSE(run({"command=show markers"}));
    EXPECT_TRUE(logged("command 25 is not built"));
    EXPECT_EQ(redraws, 0);
    ASSERT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(hub.RedrawIfNeeded());
    EXPECT_FALSE(run({"command=show markers"}));
    EXPECT_TRUE(hub.RedrawIfNeeded());
    EXPECT_EQ(redraws, 2);
}

TEST_F(HubTest, LoadLiveLayerReplacesOrAppendsFitsTheViewAndTakesOneSnapshot) {
    auto drawing = [&](const std::string& name, const Txyvalues& line) {
        TgobArray g;
        g.add(2, line)->updateBounds();
        const std::string file = path(name);
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    };
    const std::string a = drawing("a.dra", {{0, 0}, {4000, 3000}});
    const std::string b = drawing("b.dra", {{10, 10}, {20, 20}});
    view.box = {0, 0, 400, 300};
    hub.view = &view;
    TgobArray& live = *project->live->fg;
    TbackUpLive undo(path("undo.db"));
    undo.fg = &live;
    hub.liveBackUp = &undo;
    live.add(1, Txyvalues{{5, 5}})->updateBounds();

    // A replacing load in a project without layers shows the whole drawing at a neat scale.
    ASSERT_TRUE(run({"command=load live layer", "filename=" + a}));
    ASSERT_EQ(live.getcount(), 1);
    EXPECT_EQ(live.getItem(0)->fobtype, 2);
    EXPECT_DOUBLE_EQ(view.centrex, 2000);
    EXPECT_DOUBLE_EQ(view.centrey, 1500);
    const double ppm = view.ppmm() * 1000;
    EXPECT_DOUBLE_EQ(view.scale(),
                     Tunits::NeatScale(std::max(4000 / (400 / ppm), 3000 / (300 / ppm))));
    EXPECT_EQ(undo.count(), 1);

    // Appending keeps what is there and leaves the view alone.
    view.setscale(5000);
    ASSERT_TRUE(run({"command=load live layer", "filename=" + b, "append=yes"}));
    EXPECT_EQ(live.getcount(), 2);
    EXPECT_DOUBLE_EQ(view.scale(), 5000);
    EXPECT_EQ(undo.count(), 2);

    // A file that cannot be read leaves the live layer as it was, without a snapshot.
    const std::string broken = home->writeFile("broken.dra", "not a drawing");
    TmacroRec rec;
    rec.command = 50;
    rec.filename = broken;
    EXPECT_FALSE(hub.doMacro(rec));
    EXPECT_EQ(live.getcount(), 2);
    EXPECT_EQ(undo.count(), 2);

    ASSERT_TRUE(run({"command=clear live layer"}));
    EXPECT_EQ(live.getcount(), 0);
    EXPECT_TRUE(project->live->empty());
    hub.liveBackUp = nullptr;
}

TEST_F(HubTest, LoadingOnePointShowsItAtTenThousand) {
    TgobArray g;
    g.add(1, Txyvalues{{300, 700}})->updateBounds();
    const std::string file = path("p.dra");
    ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    view.box = {0, 0, 400, 300};
    view.setscale(2500);
    hub.view = &view;
    ASSERT_TRUE(run({"command=load live layer", "filename=" + file}));
    EXPECT_DOUBLE_EQ(view.centrex, 300);
    EXPECT_DOUBLE_EQ(view.centrey, 700);
    EXPECT_DOUBLE_EQ(view.scale(), 10000);
}

} // namespace
} // namespace qv

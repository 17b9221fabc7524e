// The macro hub's project commands: load, save, redraw.
#include "navigation/TmacroHub.h"

#include "project/ProjectFixture.h"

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
    // A command that ends early (nothing to clear) leaves its redraw pending.
    EXPECT_FALSE(run({"command=clear live layer"}));
    EXPECT_TRUE(logged("macrohub clear a"));
    EXPECT_FALSE(logged("macrohub clear b"));
    EXPECT_EQ(redraws, 0);
    ASSERT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(hub.RedrawIfNeeded());
    EXPECT_FALSE(run({"command=clear live layer"}));
    EXPECT_TRUE(hub.RedrawIfNeeded());
    EXPECT_EQ(redraws, 2);
}

} // namespace
} // namespace qv

/*
 * Checks how a project's live layer takes in, reports and stores objects. Files, layers and object
 * arrays go through load, which replaces the contents, or append, which adds to them; the effect
 * is read from the count of live.fg and from the view. Reports are built from the same fg, and
 * options travel through an ini together with the grid colour, which the project's layers hold.
 * Tests on a project call make() first, while the one on the stored drawing constructs its own
 * live layer, because construction is what moves the file.
 */
#include "ProjectFixture.h"

#include "objects/Tgob.h"
#include "project/Tlayer.h"
#include "storage/Tcolumns.h"

namespace qv::test {
namespace {

using LiveLayer = ProjectFixture;

TEST_F(LiveLayer, LoadsAndAppendsFilesLayersAndCollections) {
    Tproject& p = make();
    Tlivelayer& live = *p.live;
    makeView(100, 0, 0);
    live.view = &view;
    const std::string a = drawing("a.dra", {{1000, 1000}, {1090, 1090}});
    const std::string b = drawing("b.dra", {{5000, 5000}});

    // Append on an empty live layer loads, and centres the view when there are no layers.
    ASSERT_TRUE(live.append(a));
    EXPECT_EQ(live.fg->getcount(), 2);
    // 1050 is the middle of 1000 to 1100; the two listed positions alone would give 1045.
    EXPECT_DOUBLE_EQ(view.centrex, 1050);
    ASSERT_TRUE(live.append(b));
    EXPECT_EQ(live.fg->getcount(), 3);

    // A file that cannot be read leaves the objects as they were.
    home->writeFile("bad.dra", "not a drawing");
    // Emptied so that the last report can only come from the failing calls below.
    reports.clear();
    EXPECT_FALSE(live.load(path("bad.dra")));
    EXPECT_FALSE(live.append(path("bad.dra")));
    EXPECT_EQ(live.fg->getcount(), 3);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "\"" + path("bad.dra") + "\" not found");
    EXPECT_FALSE(live.load(path("notes.txt")));
    EXPECT_EQ(live.fg->getcount(), 3);

    // With layers in the project the view stays where it is.
    p.layers->add(b);
    // Centring on a.dra gave 1050 above, so finding 7 afterwards proves that load left the view
    // alone.
    view.centrex = 7;
    ASSERT_TRUE(live.load(a));
    EXPECT_EQ(live.fg->getcount(), 2);
    EXPECT_EQ(view.centrex, 7);

    // Layers and collections.
    live.load(*p.layers->getLayer(0));
    EXPECT_EQ(live.fg->getcount(), 1);
    live.append(*p.layers->getLayer(0));
    EXPECT_EQ(live.fg->getcount(), 2);
    TgobArray g;
    g.add(6, square(0, 0, 1))->updateBounds();
    g.addColumn("kind", "", 1);
    // Appending an array brings its columns along with its objects.
    live.append(g);
    EXPECT_EQ(live.fg->getcount(), 3);
    EXPECT_GE(live.fg->columns().indexOf("kind"), 0);
    live.load(g);
    EXPECT_EQ(live.fg->getcount(), 1);
    EXPECT_FALSE(live.empty());
}

TEST_F(LiveLayer, ReportsRowsByColumnIgnoringCase) {
    Tproject& p = make();
    Tlivelayer& live = *p.live;
    live.generateReport(-10);
    ASSERT_EQ(live.reportKeys, (std::vector<std::string>{"total"}));
    auto add = [&](int32_t type, const Txyvalues& xy, const char* caption) {
        Tgob* ob = live.fg->add(type, xy);
        ob->fcaption = caption;
        ob->updateBounds();
    };
    add(6, square(0, 0, 10), "Oak");
    add(6, square(20, 0, 2), "oak");
    add(2, {{0, 0}, {3, 4}}, "Ash");
    // This caption equals the first row's key when case is ignored, so the point makes that row's
    // cnt 1, while its polycnt, linecnt and pointcnt still cover all four objects.
    add(1, {{5, 5}}, "TOTAL");
    live.generateReport(-10);
    ASSERT_EQ(live.reportKeys, (std::vector<std::string>{"total", "Oak", "Ash"}));
    const TreportItem& total = live.report[0];
    EXPECT_EQ(total.cnt, 1);
    EXPECT_EQ(total.polycnt, 2);
    EXPECT_EQ(total.linecnt, 1);
    EXPECT_EQ(total.pointcnt, 1);
    // The squares give 10 x 10 + 2 x 2 = 104, and the line from (0, 0) to (3, 4) has length 5.
    EXPECT_DOUBLE_EQ(total.area, 104);
    EXPECT_DOUBLE_EQ(total.linelength, 5);
    EXPECT_EQ(live.report[1].cnt, 2);
    EXPECT_EQ(live.report[1].polycnt, 2);
    EXPECT_DOUBLE_EQ(live.report[1].area, 104);
    EXPECT_EQ(live.report[2].linecnt, 1);
    EXPECT_DOUBLE_EQ(live.report[2].linelength, 5);
    // By style: every object lands in some row and the totals stay.
    live.generateReport(-16);
    int32_t counted = 0;
    for (const TreportItem& r : live.report)
        counted += r.cnt;
    EXPECT_EQ(counted, 4);
    EXPECT_EQ(live.report[0].polycnt, 2);
}

TEST_F(LiveLayer, ThePreviousLiveDrawingIsKeptAside) {
    const std::string dir = r_project::instanceFolder();
    home->writeFile(".config/quorvane/instance 1/live layer.dra", "last run");
    home->writeFile(".config/quorvane/instance 1/prior live layer.dra", "older");
    ASSERT_TRUE(exists(dir + "live layer.dra"));
    // Both files must exist before this construction, which renames the stored drawing over the
    // older copy.
    Tlivelayer live;
    EXPECT_FALSE(exists(dir + "live layer.dra"));
    EXPECT_EQ(slurp(dir + "prior live layer.dra"), "last run");
}

TEST_F(LiveLayer, OptionsGoToTheProjectAndBack) {
    Tproject& p = make();
    p.live->showGrid = true;
    // A step of 0 is left out of the ini, so reading it back keeps whatever step is already set.
    p.live->showgridstep = 0;
    p.layers->gridcolour = 255;
    auto ini = TQVini::createEmpty();
    p.live->savetoIni("live", *ini);
    EXPECT_FALSE(ini->valueExists("live", "grid step"));
    EXPECT_EQ(ini->readString("live", "show grid", ""), "yes");
    r_base::settings().writestring("live", "grid step", "250");
    p.live->defaultOptions();
    EXPECT_EQ(p.live->showgridstep, 250);
    // Cleared so that the 255 expected below can only come from the ini.
    p.layers->gridcolour = 0;
    p.live->loadFromIni("live", *ini);
    EXPECT_EQ(p.live->showgridstep, 250) << "a project without a step keeps the settings'";
    EXPECT_TRUE(p.live->showGrid);
    EXPECT_EQ(p.layers->gridcolour, 255U);
    ini->changed = false;
}

} // namespace
} // namespace qv::test

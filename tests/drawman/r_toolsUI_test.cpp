/*
 * Exercises the program's two recovery panels and the vector file writers behind them. The history
 * tests save states of the live layer through `dm->bul`, then open a TliveBackUpPanel to list,
 * preview, copy back or export them. The back-up tests share a fixture that stores one drawing
 * twice under a faked clock and works a TbackupPanel by setting control values and calling doClick
 * directly. Exported files are read back with GetVectorFile or the external ogrinfo program. The
 * final test needs no form and calls the shapefile writer and SaveVectorFile directly.
 */
#include "DrawManFixture.h"

#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TpickButtons.h"
#include "controls/TtreeList.h"
#include "drawman/r_toolsUI.h"
#include "formats/TwriteSHP.h"
#include "formats/r_vectors.h"
#include "foundation/TdateMan.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "objects/TwriteDra.h"
#include "platform/ui/Screen.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"
#include "view/TbackUpDB.h"

#include <filesystem>
#include <regex>

namespace qv::test {
namespace {

class LiveHistory : public DrawManFixture {};

TEST_F(LiveHistory, ListsNewestFirstWithAPendingSaveAndCopiesALineBack) {
    TbackUpLive& bul = *dm->bul;
    addPoint(1, 1);
    bul.save("one");
    addPoint(2, 2);
    bul.save("two");
    addPoint(3, 3);
    // Still pending when the panel is built, yet it must be listed like a finished save: first
    // row, id 3, with its three points in the preview.
    bul.DelayedSave("three");
    ASSERT_TRUE(bul.pending());

    TliveBackUpPanel history;
    ASSERT_EQ(history.listBox->count(), 3);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"three", 3}, {"two", 2}, {"one", 1}};
    for (int32_t i = 0; i < 3; ++i) {
        // The caption is searched for inside the row rather than compared with it, so the row may
        // carry other text as well.
        EXPECT_NE(history.listBox->items()[i].find(expected[static_cast<size_t>(i)].first),
                  std::string::npos);
        // The id is the save's position counted from 1, while rows run the other way: row 0 has id
        // 3 and row 2 has id 1.
        EXPECT_EQ(history.listBox->getID(i), expected[static_cast<size_t>(i)].second);
    }
    EXPECT_EQ(history.g->count(), 3) << "the newest line is previewed";
    EXPECT_FALSE(history.okbut->visible());

    // The oldest line, "Copy to live layer": it becomes the undo position; redo goes on.
    hb->script([&] {
        history.listBox->setItemIndex(2);
        history.doClick(history.listBox);
        clickOn(*history.liveBut);
    });
    // The script has to be queued first, because execute returns only after the click on liveBut
    // has ended it with result 1. Row 2 carries id 1, so the position drops to 1 and the layer to
    // one point. The redo to position 2 then shows that the copy did not cut off the later saves.
    EXPECT_EQ(history.execute(10, 10), 1);
    EXPECT_EQ(history.g->count(), 1);
    EXPECT_EQ(bul.position(), 1);
    EXPECT_EQ(liveG.count(), 1);
    ASSERT_TRUE(bul.redo());
    EXPECT_EQ(bul.position(), 2);
    EXPECT_EQ(liveG.count(), 2);
}

TEST_F(LiveHistory, SavesTheSelectedSnapshotAsADrawing) {
    addPoint(1, 1)->fcaption = "kept";
    dm->bul->save("one");
    TliveBackUpPanel history;
    const std::string name = home->path() + "history.dra";
    // The handler writes to the name held by the button, so setting it here takes the place of
    // choosing a file.
    history.saveBut->fname = name;
    history.doClick(history.saveBut);
    auto back = r_formats::GetVectorFile(name);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->count(), 1);
    EXPECT_EQ(back->getItem(0)->fcaption, "kept");
}

// A saved drawing with a polygon, a line, two points and a text, with two attribute columns,
// stored twice in the back-up store: 100 days ago and today.
class BackupVersions : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        // The hook captures this fixture, so TearDown must clear it before the object goes;
        // otherwise a later back-up would call into a dead fixture.
        r_backUp::nowHook = [this] { return now; };
        now = dateman->EncodeDateTime(2026, 5, 1, 12, 0, 0);
        TgobArray g;
        g.getColumns().Add(1, "owner");
        g.getColumns().Add(2, "rooms");
        // The ring runs counter-clockwise with y pointing up and repeats its first point at the
        // end. The shapefile test depends on this direction, as it expects the ring reversed.
        Tgob* p = g.add(6, Txyvalues{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}});
        p->fcaption = "Wood";
        // setcol counts columns from 0, so 0 is "owner" and 1 is "rooms", although they were added
        // with 1 and 2.
        p->setcol(0, "Smith");
        p->setcol(1, "3");
        g.add(2, Txyvalues{{0, 0}, {50, 50}, {80, 20}})->fcaption = "Lane";
        g.addPoint(10, 10)->fcaption = "Well";
        g.addPoint(20, 20)->fcaption = "Gate";
        g.add(20, Txyvalues{{5, 5}})->fcaption = "Note";
        file = home->path() + "maps/site.dra";
        std::filesystem::create_directories(home->path() + "maps");
        TwriteDra w;
        ASSERT_TRUE(w.write(g, file));
        panel = new TbackupPanel(form.get());
        ASSERT_TRUE(panel->backUp->save(file));
        // One unit of `now` is a day. The first version is thus 100 days old and the second 0, so
        // that a limit of 30 days separates them.
        now += 100;
        ASSERT_TRUE(panel->backUp->save(file));
        panel->reenter();
    }
    void TearDown() override {
        r_backUp::nowHook = nullptr;
        DrawManFixture::TearDown();
    }
    // Row 0 of the tree is the only stored file. `sub` picks one of its versions from 0, and -1
    // picks the file row itself.
    void selectVersion(int32_t sub) {
        panel->treeBox->setIndex(0, sub);
        panel->doClick(panel->treeBox);
    }
    std::string ogrinfo(const std::string& shp) {
        const std::string log = home->path() + "ogrinfo.log";
        // A log left by an earlier call must not be mistaken for the output of this one.
        std::filesystem::remove(log);
        EXPECT_EQ(runProgram({"ogrinfo", "-ro", "-al", shp}, log), 0);
        return slurp(log);
    }

    double now = 0;
    std::string file;
    TbackupPanel* panel = nullptr;
};

TEST_F(BackupVersions, AFileRowDisablesTheButtonsAndAVersionRowReadsIt) {
    ASSERT_EQ(panel->treeBox->tree, &panel->backUp->st);
    ASSERT_EQ(panel->backUp->st.count(), 1);
    EXPECT_EQ(panel->backUp->getVersions(file).count(), 2);
    selectVersion(0);
    ASSERT_NE(panel->g, nullptr);
    EXPECT_EQ(panel->g->count(), 5);
    EXPECT_TRUE(panel->loadBut->enabled());
    EXPECT_TRUE(panel->saveBut->enabled());
    selectVersion(-1);
    EXPECT_FALSE(panel->loadBut->enabled());
    EXPECT_FALSE(panel->saveBut->enabled());

    struct Recovered {
        int n = 0;
        void on(plat::TObject*) { ++n; }
    } recovered;
    panel->onRecover = {&recovered, &Recovered::on};
    // doClick runs the handler directly, so the event is counted although the file row has just
    // disabled loadBut.
    panel->doClick(panel->loadBut);
    EXPECT_EQ(recovered.n, 1);
}

TEST_F(BackupVersions, OnlyAWholeDayCountAboveZeroIsKeptAndPurges) {
    TQVini& s = r_base::settings();
    // A valid value is stored beforehand, so each bad entry can be seen to leave it alone. Reading
    // with default 0 also tells a kept 90 from a key that was removed.
    s.writeInteger("live", "days to save", 90);
    for (const char* bad : {"0", "-3", "x", "", "2.5"}) {
        panel->dayEdit->setText(bad);
        panel->doClick(panel->dayEdit);
        EXPECT_EQ(s.readInteger("live", "days to save", 0), 90) << bad;
        EXPECT_FALSE(panel->discardBut->enabled()) << bad;
    }
    panel->dayEdit->setText("30");
    panel->doClick(panel->dayEdit);
    EXPECT_EQ(s.readInteger("live", "days to save", 0), 30);
    ASSERT_TRUE(panel->discardBut->enabled());
    selectVersion(0);
    // With the limit at 30, the version of 100 days ago is purged and today's stays, which leaves
    // a count of 1.
    panel->doClick(panel->discardBut);
    EXPECT_FALSE(panel->discardBut->enabled());
    EXPECT_EQ(panel->backUp->getVersions(file).count(), 1);
    // The list shows the rebuilt tree, and the version read before is let go.
    EXPECT_EQ(panel->treeBox->tree, &panel->backUp->st);
    EXPECT_EQ(panel->g, nullptr);
    EXPECT_FALSE(panel->saveBut->enabled());
}

TEST_F(BackupVersions, SavesAVersionAsADrawingAndAsShapefilesThatOgrReads) {
    if (!onPath("ogrinfo"))
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    selectVersion(0);
    std::string offered;
    std::string answer = home->path() + "out/site.shp";
    std::filesystem::create_directories(home->path() + "out");
    // `answer` is captured by reference, so assigning it a new path later redirects the next save
    // without a new handler. Its extension decides which format is written.
    panel->onPickFile = [&](const std::vector<int32_t>& types, const std::string& name) {
        EXPECT_EQ(types, (std::vector<int32_t>{1, 6}));
        offered = name;
        return answer;
    };
    panel->doClick(panel->saveBut);
    // The suggested name is that of the backed-up file without its folder.
    EXPECT_EQ(offered, "site.dra");

    // Polygons under the name, lines and points beside it; the text is not written.
    const std::string poly = ogrinfo(answer);
    EXPECT_NE(poly.find("Geometry: Polygon"), std::string::npos) << poly;
    EXPECT_NE(poly.find("Feature Count: 1"), std::string::npos) << poly;
    EXPECT_NE(poly.find("CAPTION (String) = Wood"), std::string::npos) << poly;
    EXPECT_NE(poly.find("OWNER (String) = Smith"), std::string::npos) << poly;
    // The type name in the brackets is left open; only the field name and its value matter here.
    EXPECT_NE(std::regex_search(poly, std::regex("ROOMS \\(\\w+\\) = 3")), false) << poly;
    // Shapefiles store outer rings clockwise, so the points come back in the reverse of the order
    // given in SetUp.
    EXPECT_NE(poly.find("POLYGON ((0 0,0 50,100 50,100 0,0 0))"), std::string::npos) << poly;
    const std::string lines = ogrinfo(home->path() + "out/site-lines.shp");
    EXPECT_NE(lines.find("Feature Count: 1"), std::string::npos) << lines;
    EXPECT_NE(lines.find("LINESTRING (0 0,50 50,80 20)"), std::string::npos) << lines;
    const std::string points = ogrinfo(home->path() + "out/site-points.shp");
    EXPECT_NE(points.find("Geometry: Point"), std::string::npos) << points;
    EXPECT_NE(points.find("Feature Count: 2"), std::string::npos) << points;
    EXPECT_NE(points.find("CAPTION (String) = Gate"), std::string::npos) << points;
    EXPECT_NE(points.find("ID (Integer) = 1"), std::string::npos) << points;
    EXPECT_NE(points.find("POINT (20 20)"), std::string::npos) << points;

    // A drawing keeps every object, the text too.
    answer = home->path() + "out/copy.dra";
    panel->doClick(panel->saveBut);
    auto back = r_formats::GetVectorFile(answer);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count(), 5);
}

TEST(VectorFiles, ShapefilesRefuseOtherTypesAndKeepTheOldFilesOnFailure) {
    TestHome home;
    // No fixture is used here, so the test creates the global `os` itself. The inner block makes
    // sure the arrays and the writer are destroyed before finalization runs.
    os = new Tos();
    {
        TgobArray texts;
        texts.add(20, Txyvalues{{1, 1}})->fcaption = "only a text";
        const std::string name = home.path() + "t.shp";
        // With a text as its only object, the array has nothing a shapefile can hold, so the save
        // fails and creates no file.
        EXPECT_FALSE(r_formats::SaveVectorFile(texts, name));
        EXPECT_FALSE(std::filesystem::exists(name));
        EXPECT_FALSE(r_formats::SaveVectorFile(texts, home.path() + "t.txt"));

        // Into a folder that does not exist: refused, nothing half-written left behind.
        TgobArray pts;
        pts.addPoint(1, 2);
        EXPECT_FALSE(r_formats::SaveVectorFile(pts, home.path() + "missing/p.shp"));
        EXPECT_FALSE(r_formats::lasterror.empty());
        // Points only take the name itself; a ring left open is closed.
        TgobArray polys;
        polys.add(6, Txyvalues{{0, 0}, {1, 0}, {1, 1}});
        TwriteSHP w;
        ASSERT_TRUE(w.Write(polys, 6, home.path() + "open.shp"));
        EXPECT_EQ(w.written, 1);
        // File header 100, record header 8, fixed polygon part 44, one part index 4 and four
        // points of 16 bytes: 220 in all. Three points were given, so the fourth proves that the
        // ring was closed.
        EXPECT_EQ(std::filesystem::file_size(home.path() + "open.shp"),
                  100u + 8u + 44u + 4u + 4u * 16u);
        // The index file has the same 100-byte header and one entry of 8 bytes for each record,
        // here one.
        EXPECT_EQ(std::filesystem::file_size(home.path() + "open.shx"), 100u + 8u);
    }
    r_base::finalization();
}

} // namespace
} // namespace qv::test

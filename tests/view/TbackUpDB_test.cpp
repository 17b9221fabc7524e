/*
 * Tests two stores of drawing copies against real files in a temporary home folder. TbackUpDB
 * keeps dated versions of saved drawings in one SQLite file, along with safety copies of unsaved
 * layers, and TsimplebackUp keeps numbered .dra files for undo and redo. The fixture replaces the
 * backup clock with a variable, so a test sets the dates the rows get and decides which rows count
 * as old. Results are checked through the stores' own methods, and also by SQL on the database
 * file or by looking for the numbered files.
 */
#include "foundation/UiFixture.h"
#include "storage/LiteDBTestSupport.h"

#include "foundation/TdateMan.h"
#include "foundation/r_date.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "storage/r_sqlite.h"
#include "view/TbackUpDB.h"
#include "view/TsimplebackUp.h"
#include "view/r_backUp.h"

#include <filesystem>

#include <utime.h>

namespace qv::test::TbackUpDB_test {
namespace {

// The blank goes in only once the string holds something, so captions "one" and "two" give "one
// two" and an empty layer gives "".
std::string names(TgobArray& g) {
    std::string s;
    for (int32_t i = 0; i < g.getcount(); ++i)
        s += (s.empty() ? "" : " ") + g.getItem(i)->fcaption;
    return s;
}

// The current count serves as x, so the points added to an empty layer lie at (0,1), (1,1) and so
// on, and no two coincide.
void fill(TgobArray& g, std::initializer_list<const char*> captions) {
    for (const char* c : captions)
        g.addPoint(g.getcount(), 1)->fcaption = c;
}

class BackUpStore : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The hook reads the member on each call, so assigning to now moves the clock for stores
        // that are already open.
        r_backUp::nowHook = [this] { return now; };
        now = dateman->EncodeDateTime(2026, 5, 1, 12, 0, 0);
        instanceID = 1;
        file = home->path() + "backup.db";
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is.
        r_backUp::nowHook = nullptr;
        instanceID = 0;
        r_sqlite::finalization();
        UiFixture::TearDown();
    }
    // Writing the same name again replaces the file and returns the same path, which is how a test
    // gets a second version of one drawing.
    std::string drawing(const std::string& name, std::initializer_list<const char*> captions) {
        TgobArray g;
        fill(g, captions);
        TwriteDra w;
        const std::string path = home->path() + name;
        EXPECT_TRUE(w.write(g, path));
        return path;
    }
    std::string cli(const std::string& sql) const { return sqliteCli(home->path(), file, sql); }

    double now = 0;
    std::string file;
};

TEST_F(BackUpStore, VersionsAreKnownByNameAndDate) {
    TbackUpDB b(file);
    const std::string site = drawing("Land's End site.dra", {"cliff", "path"});
    // Dates count in days, so this is one second. Versions are told apart by a date of whole
    // seconds, and each save here gets its own: 12:00:01, then 12:00:02.
    now += 1.0 / 86400;
    ASSERT_TRUE(b.save(site));
    drawing("Land's End site.dra", {"cliff"});
    now += 1.0 / 86400;
    ASSERT_TRUE(b.save(site));
    EXPECT_FALSE(b.save(home->path() + "notes.txt")) << "only drawings are stored";
    ASSERT_EQ(b.st.count(), 1);
    EXPECT_EQ(b.st[0], site);
    const plat::TStringList& dates = b.getVersions(site);
    ASSERT_EQ(dates.count(), 2);
    EXPECT_EQ(dates[0], "2026-05-01 12:00:01");
    EXPECT_EQ(dates[1], "2026-05-01 12:00:02");
    EXPECT_EQ(b.getVersions("other.dra").count(), 0);
    EXPECT_EQ(names(b.get(site, dates[0])), "cliff path");
    EXPECT_EQ(names(b.get(site, dates[1])), "cliff");
    // A date with no version gives an empty layer, not an error.
    EXPECT_EQ(b.get(site, "2000-01-01 00:00:00").getcount(), 0);
    std::vector<uint8_t> mem;
    EXPECT_TRUE(b.get(site, dates[0], mem));
    EXPECT_FALSE(mem.empty());

    // A name that is no drawing's reads as empty even when its version is there.
    cli("insert into files select data, 'plan.txt', date from files limit 1;");
    EXPECT_TRUE(b.get("plan.txt", "2026-05-01 12:00:01", mem));
    EXPECT_EQ(b.get("plan.txt", "2026-05-01 12:00:01").getcount(), 0);

    b.deleteVersion(site, "2026-05-01 12:00:01");
    // The pattern stops before the apostrophe in the name, which would end the SQL string.
    EXPECT_EQ(cli("select filename, date from files where filename like 'Land%' or "
                  "filename like '%/Land%';"),
              site + "|2026-05-01 12:00:02\n");
    b.purge(site);
    EXPECT_EQ(b.st.count(), 1) << "plan.txt is left";
    EXPECT_EQ(b.getVersions(site).count(), 0);
}

TEST_F(BackUpStore, AStoreInAFolderNotMadeYetMakesIt) {
    // A new user's configuration folder does not exist before the first file goes into it.
    const std::string folder = home->path() + "config/quorvane/";
    ASSERT_FALSE(std::filesystem::exists(folder));
    TbackUpDB b(folder + "backup.db");
    ASSERT_TRUE(b.save(drawing("site.dra", {"cliff"})));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "backup.db"));
}

TEST_F(BackUpStore, SafetyCopiesStayOutOfTheTreeAndAreRestoredNewestFirst) {
    // Held by pointer so that the store can be destroyed before the test ends and its file read
    // afterwards.
    auto b = std::make_unique<TbackUpDB>(file);
    TgobArray first;
    fill(first, {"one"});
    TgobArray second;
    fill(second, {"one", "two"});
    ASSERT_TRUE(b->saveLive(first));
    ASSERT_TRUE(b->saveLive(second));
    EXPECT_EQ(b->st.count(), 0);
    EXPECT_TRUE(b->livePresent());
    b->purge(0);
    EXPECT_TRUE(b->livePresent()) << "purges by age leave the safety copies";

    // Another main window neither sees nor restores them.
    instanceID = 2;
    {
        TgobArray other;
        fill(other, {"mine"});
        EXPECT_FALSE(b->livePresent());
        EXPECT_FALSE(b->getLastLive(other));
        EXPECT_EQ(names(other), "mine");
    }
    instanceID = 1;

    TgobArray live;
    fill(live, {"x"});
    // A restored copy replaces the layer's content and is used up: the first call gives "one two",
    // the second "one", and the third finds nothing.
    ASSERT_TRUE(b->getLastLive(live));
    EXPECT_EQ(names(live), "one two");
    EXPECT_TRUE(b->livePresent());
    ASSERT_TRUE(b->getLastLive(live));
    EXPECT_EQ(names(live), "one");
    EXPECT_FALSE(b->livePresent());
    EXPECT_FALSE(b->getLastLive(live));

    ASSERT_TRUE(b->saveLive(first));
    b.reset();
    EXPECT_EQ(cli("select count(*) from files;"), "0\n") << "freed with its safety copies";
}

TEST_F(BackUpStore, OpeningPurgesOldVersionsAndKeepsTheTableOfAWrongClock) {
    const std::string site = drawing("site.dra", {"a"});
    // The clock is moved back below, and the reopening needs the original day again.
    const double today = now;
    {
        TbackUpDB b(file);
        // The two saves lie on either side of the age limit: reopened at today, the store drops
        // the version of 91 days and keeps that of 89.
        now = today - 91;
        b.save(site);
        now = today - 89;
        b.save(site);
    }
    now = today;
    {
        TbackUpDB b(file);
        ASSERT_EQ(b.getVersions(site).count(), 1);
        EXPECT_EQ(b.getVersions(site)[0], dateman->SQLtimestampDT(today - 89));
    }

    // A file dated before 2020 keeps its versions; a table of another layout is replaced.
    utimbuf old{};
    old.actime = old.modtime = 1500000000; // 2017
    ASSERT_EQ(::utime(file.c_str(), &old), 0);
    {
        TbackUpDB b(file);
        EXPECT_EQ(b.getVersions(site).count(), 1);
    }
    // This table lacks the date column, so the next opening has to build a new, empty one.
    cli("drop table files; create table files (data blob, filename text); "
        "insert into files values (x'00', 'site.dra');");
    TbackUpDB b(file);
    EXPECT_EQ(b.st.count(), 0);
    EXPECT_EQ(cli("select name from pragma_table_info('files');"), "data\nfilename\ndate\n");
}

TEST_F(BackUpStore, NumberedCopiesUndoRedoAndDropTheRedoBranch) {
    const std::string folder = home->path() + "simple/";
    TsimplebackUp s(folder);
    TgobArray g;
    fill(g, {"a"});
    s.openProject(g);
    EXPECT_EQ(s.count, 1);
    EXPECT_FALSE(s.undoAvailable());
    g.addPoint(5, 5)->fcaption = "b";
    s.backUp(g);
    g.addPoint(6, 6)->fcaption = "c";
    // No layer is passed: the copy is made from the one given earlier, and only when the timer
    // runs, so the count stays at 2 until the clock advances.
    s.DelayedBackUp();
    EXPECT_EQ(s.count, 2);
    hb->advance(10000);
    EXPECT_EQ(s.count, 3);
    EXPECT_TRUE(os->FileExists(folder + "3.dra"));
    // The copies are now "a", "a b" and "a b c". Two undos step from the third to the first, where
    // a further undo is refused.
    ASSERT_TRUE(s.undo());
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(names(g), "a");
    EXPECT_FALSE(s.undo());
    EXPECT_TRUE(s.redoAvailable());
    ASSERT_TRUE(s.redo());
    EXPECT_EQ(names(g), "a b");
    // The position is copy 2 of 3, so the new copy takes number 3 in place of "a b c". The count
    // stays 3 and there is nothing left to redo.
    g.addPoint(7, 7)->fcaption = "d";
    s.backUp(g);
    EXPECT_EQ(s.count, 3);
    EXPECT_FALSE(s.redoAvailable());
    EXPECT_FALSE(os->FileExists(folder + "4.dra"));
    ASSERT_TRUE(s.undo());
    ASSERT_TRUE(s.redo());
    EXPECT_EQ(names(g), "a b d");
    s.clear();
    EXPECT_FALSE(os->FileExists(folder + "1.dra"));
    EXPECT_EQ(s.count, 0);
}

} // namespace
} // namespace qv::test::TbackUpDB_test

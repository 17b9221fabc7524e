#include "foundation/UiFixture.h"
#include "storage/LiteDBTestSupport.h"

#include "foundation/TdateMan.h"
#include "foundation/r_date.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"
#include "view/TbackUpLive.h"
#include "view/TgobMem.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {
namespace {

// The captions of the layer's objects, joined by blanks.
std::string names(TgobArray& g) {
    std::string s;
    for (int32_t i = 0; i < g.getcount(); ++i)
        s += (s.empty() ? "" : " ") + g.getItem(i)->fcaption;
    return s;
}

long lineCount(const std::string& s) {
    return std::count(s.begin(), s.end(), '\n');
}

void draw(TgobArray& g, const std::string& caption) {
    g.addPoint(g.getcount(), 1)->fcaption = caption;
}

class UndoStore : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        r_backUp::nowHook = [this] {
            ++second;
            return dateman->EncodeDateTime(2026, 5, 1, 12, 0, second);
        };
        instanceID = 1;
        file = TbackUpLive::defaultFileName();
    }
    void TearDown() override {
        r_backUp::nowHook = nullptr;
        instanceID = 0;
        r_sqlite::finalization();
        UiFixture::TearDown();
    }
    // serial|date|clue|length(data), one row a line.
    std::string rows(const std::string& db = "") const {
        return sqliteCli(home->path(), db.empty() ? file : db,
                         "select serial, date, clue, length(data) from live order by serial;");
    }
    std::unique_ptr<TbackUpLive> store(TgobArray& g) {
        auto b = std::make_unique<TbackUpLive>(file);
        b->fg = &g;
        b->clear();
        return b;
    }

    int32_t second = 0;
    std::string file;
};

TEST_F(UndoStore, SavesAndUndosFollowTheHistory) {
    TgobArray g;
    auto b = store(g);
    ASSERT_TRUE(b->valid());
    EXPECT_EQ(file, home->path() + ".config/quorvane/instance 1/backUpLive.db");
    for (const char* c : {"a", "b", "c"}) {
        draw(g, c);
        b->save("new object");
    }
    EXPECT_TRUE(b->undo());
    EXPECT_TRUE(b->undo());
    EXPECT_EQ(names(g), "a");
    EXPECT_TRUE(b->redoAvailable());
    draw(g, "d");
    b->save("cut");
    EXPECT_EQ(b->count(), 2);
    EXPECT_EQ(b->position(), 2);
    const std::string r = rows();
    // The header, the point's record and its caption, and the collection's data id count (an
    // item of tag, size and value).
    EXPECT_EQ(r.substr(0, r.find('\n')),
              "1|12:00:01|new object|" + std::to_string(48 + 144 + 2 + 9));
    EXPECT_NE(r.find("2|12:00:04|cut|"), std::string::npos) << r;
    EXPECT_EQ(lineCount(r), 2) << r;
    EXPECT_FALSE(b->redoAvailable());

    // Undo at position 1 gives the layer of position 0 (empty here); redo brings row 1 back.
    EXPECT_TRUE(b->undo());
    EXPECT_TRUE(b->undo());
    EXPECT_EQ(b->position(), 0);
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_FALSE(b->undo());
    EXPECT_TRUE(b->redo());
    EXPECT_EQ(names(g), "a");

    const plat::TStringList& list = b->getList();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[0], "12:00:01  new object");
    EXPECT_EQ(list[1], "12:00:04  cut");
}

TEST_F(UndoStore, MinorSavesOverwriteOnlyTheirOwnRow) {
    TgobArray g;
    auto b = store(g);
    draw(g, "a");
    b->save("new object");
    const auto drag = [&](double x) {
        g.getItem(0)->xy[0][0].x = x;
        b->DelayedMinorSave("edit");
        hb->advance(10000);
    };
    drag(5);
    EXPECT_EQ(b->count(), 2) << "the first minor save after a save adds a row";
    const std::string after1 = rows();
    for (double x : {6.0, 7.0, 8.0, 9.0, 10.0})
        drag(x);
    EXPECT_EQ(b->count(), 2);
    EXPECT_EQ(rows(), after1) << "same date, clue and size: only the data changed";
    TgobArray row2;
    ASSERT_TRUE(b->retrieve(row2, 2));
    EXPECT_EQ(row2.getItem(0)->xy[0][0].x, 10);
    EXPECT_TRUE(b->undo());
    EXPECT_EQ(g.getItem(0)->xy[0][0].x, 0);

    // Below the count a minor save adds a row and drops the redo branch.
    drag(20);
    EXPECT_EQ(b->count(), 2);
    EXPECT_EQ(b->position(), 2);
    EXPECT_NE(rows().find("2|12:00:03|edit|"), std::string::npos) << rows();

    // Into an emptied store the first minor save adds the row that later ones overwrite, so
    // the edit can be undone.
    b->clear();
    drag(30);
    EXPECT_EQ(b->count(), 1);
    drag(31);
    EXPECT_EQ(b->count(), 1);
    ASSERT_TRUE(b->retrieve(row2, 1));
    EXPECT_EQ(row2.getItem(0)->xy[0][0].x, 31);
    EXPECT_TRUE(b->undo());
}

TEST_F(UndoStore, PendingSavesComeFirstAndBlockRedo) {
    TgobArray g;
    auto b = store(g);
    for (const char* c : {"a", "b"}) {
        draw(g, c);
        b->save("new object");
    }
    ASSERT_TRUE(b->undo());
    EXPECT_TRUE(b->redoAvailable());
    g.getItem(0)->fcaption = "A";
    b->DelayedMinorSave("style change");
    EXPECT_FALSE(b->redoAvailable());
    EXPECT_FALSE(b->redo()) << "a redo would drop the pending edit";
    EXPECT_EQ(names(g), "A");
    hb->advance(10000);
    EXPECT_EQ(b->count(), 2) << "the pending edit got its own row";
    TgobArray row2;
    ASSERT_TRUE(b->retrieve(row2, 2));
    EXPECT_EQ(names(row2), "A");

    // Undo with a pending delayed save stores it first, then steps back from it.
    draw(g, "c");
    b->DelayedSave("move vertex");
    EXPECT_FALSE(b->redoAvailable());
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(b->count(), 3);
    EXPECT_EQ(b->position(), 2);
    EXPECT_EQ(names(g), "A");
    EXPECT_TRUE(b->redo());
    EXPECT_EQ(names(g), "A c");
    hb->advance(5000);
    EXPECT_EQ(b->count(), 3) << "the timer was spent";
}

TEST_F(UndoStore, ClearsAndMovesKeepCountAndPositionInStep) {
    TgobArray g;
    auto b = store(g);
    int changes = 0;
    struct Counter {
        int* n;
        void on(TObject*) { ++*n; }
    } counter{&changes};
    b->onChange = {&counter, &Counter::on};
    for (const char* c : {"a", "b", "c", "d"}) {
        draw(g, c);
        b->save("new object");
    }
    EXPECT_EQ(changes, 4);
    for (int32_t bad : {0, -1, 5}) {
        b->setPos(bad);
        EXPECT_EQ(b->position(), 4) << bad;
    }
    b->setPos(2);
    EXPECT_EQ(b->position(), 2);
    EXPECT_EQ(names(g), "a b");
    b->clearToPosition(3);
    EXPECT_EQ(b->count(), 3);
    EXPECT_EQ(b->position(), 3);
    b->clearLast();
    EXPECT_EQ(b->count(), 2);
    EXPECT_EQ(b->position(), 2);
    EXPECT_EQ(lineCount(rows()), 2);
    b->clear();
    EXPECT_EQ(b->count(), 0);
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(b->getList().count(), 0);
}

TEST_F(UndoStore, UndoFromTheFirstEditReturnsToTheLoadedLayer) {
    TgobArray g;
    auto b = store(g);
    // A project's live objects read in after the store was cleared.
    for (const char* c : {"p", "q", "r"})
        draw(g, c);
    b->setBaseline();
    draw(g, "s");
    b->save("new object");
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(names(g), "p q r");
    EXPECT_EQ(b->position(), 0);
    EXPECT_EQ(b->getList().count(), 1) << "position 0 is no row";
    ASSERT_TRUE(b->redo());
    EXPECT_EQ(names(g), "p q r s");

    // A clear records the layer as it is; only a layer cleared empty undoes to empty.
    b->clear();
    draw(g, "t");
    b->save("new object");
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(names(g), "p q r s");
    g.clear();
    b->clear();
    draw(g, "u");
    b->save("new object");
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(g.getcount(), 0);
}

// ---- crash recovery with real processes

enum class Kill { betweenTransactions, insideTransaction };

// Runs a child that makes the store, saves "a" and "a b", optionally starts a third change that it
// never commits, and waits to be killed; the parent kills it with SIGKILL.
void crashChild(const std::string& file, Kill how) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        {
            TgobArray g;
            auto* b = new TbackUpLive(file); // never freed: the process dies holding it
            b->fg = &g;
            draw(g, "a");
            b->save("new object");
            draw(g, "b");
            b->save("new object");
            if (how == Kill::insideTransaction) {
                auto* db = new TliteDB();
                db->setfile(file);
                db->RawExecSQL("PRAGMA cache_size = 1");
                db->beginUpdate();
                const std::vector<uint8_t> big(4 << 20, 0x5A);
                db->ExecSQL("UPDATE live SET data = ? WHERE serial = 2", TsqlParams{&big});
                db->ExecSQL("INSERT INTO live (serial, data, date, clue) VALUES (3, ?, '', 'x')",
                            TsqlParams{&big});
            }
        }
        const char ready = 1;
        if (::write(fds[1], &ready, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    char got = 0;
    ASSERT_EQ(::read(fds[0], &got, 1), 1);
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(UndoStore, TheNewestCommittedSnapshotIsRecoveredAfterAKill) {
    for (Kill how : {Kill::betweenTransactions, Kill::insideTransaction}) {
        SCOPED_TRACE(how == Kill::insideTransaction ? "inside" : "between");
        crashChild(file, how);
        struct stat st {};
        const bool hot = ::stat((file + "-journal").c_str(), &st) == 0 && st.st_size > 0;
        EXPECT_EQ(hot, how == Kill::insideTransaction) << "the kill left a hot journal";
        TbackUpLive next(file);
        EXPECT_NE(::stat((file + "-journal").c_str(), &st), 0) << "the old journal went with it";
        ASSERT_TRUE(next.frestore->ffound);
        EXPECT_EQ(names(*next.frestore->fg), "a b");
        EXPECT_EQ(rows(), "") << "the new run starts an empty store";
        const std::string prior = home->path() + ".config/quorvane/instance 1/priorlive.db";
        EXPECT_EQ(sqliteCli(home->path(), prior, "select serial, clue from live;"),
                  "1|new object\n2|new object\n");
    }
}

TEST_F(UndoStore, ACopyThatCannotBeWrittenLeavesTheOldFile) {
    TgobArray g;
    {
        TbackUpLive b(file);
        b.fg = &g;
        draw(g, "a");
        b.save("new object");
        ASSERT_TRUE(r_sqlite::copyDatabase(file, home->path() + "source.db"));
    }
    const std::string folder = home->path() + "locked/";
    const std::string target = home->writeFile("locked/priorlive.db", "old");
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string source = home->path() + "source.db";
    const std::string failure = runUnprivileged([&]() -> std::string {
        if (r_sqlite::copyDatabase(source, target))
            return "the copy claimed success";
        std::ifstream in(target, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != "old")
            return "the old file changed";
        if (::access((target + ".part").c_str(), F_OK) == 0)
            return "a part file was left";
        return "";
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(sqliteCli(home->path(), source, "select serial, clue from live;"), "1|new object\n");
}

TEST_F(UndoStore, ACleanExitLeavesNothingAndInstancesKeepApart) {
    TgobArray g;
    {
        auto b = store(g);
        draw(g, "a");
        b->save("new object");
    }
    EXPECT_EQ(rows(), "");
    {
        TbackUpLive again(file);
        EXPECT_FALSE(again.frestore->ffound);
        EXPECT_EQ(again.frestore->fg->getcount(), 0);
    }

    // A second main window has a store of its own.
    TgobArray g1, g2;
    TbackUpLive first(file);
    first.fg = &g1;
    draw(g1, "one");
    first.save("new object");
    instanceID = 2;
    const std::string other = TbackUpLive::defaultFileName();
    ASSERT_NE(other, file);
    {
        TbackUpLive another(other);
        EXPECT_FALSE(another.frestore->ffound);
        another.fg = &g2;
        draw(g2, "two");
        another.save("new object");
        EXPECT_EQ(lineCount(rows()), 1);
    }
    EXPECT_EQ(rows().substr(0, 2), "1|") << "the second window's exit left the first alone";
    EXPECT_EQ(rows(other), "");
}

// A snapshot of many pages is stored byte for byte, comes back through undo and redo, and a save
// with an undo and a redo costs the same per object whatever the layer's size: sixteen times the
// objects may take sixteen times as long, with room for the caches, never the square.
TEST_F(UndoStore, LargeLayersRoundTripAtTheSameCostPerObject) {
    const auto layer = [](TgobArray& g, int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            const double x = k % 100, y = k / 100;
            g.add(k % 2 ? obPolygon : obLine,
                  TpolyXyValues{{{x, y}, {x, y + 1}, {x + 1, y + 1}, {x, y}}})
                ->fcaption = "Object " + std::to_string(k);
        }
    };
    TgobArray small, large;
    layer(small, 2000);
    layer(large, 32000);
    auto smallStore = store(small);
    instanceID = 2;
    const std::string largeFile = TbackUpLive::defaultFileName();
    auto largeStore = std::make_unique<TbackUpLive>(largeFile);
    largeStore->fg = &large;

    largeStore->save("first");
    large.getItem(0)->fcaption = "moved";
    largeStore->save("second");
    std::vector<uint8_t> expected;
    TgobMem().saveToMem(large, expected);
    {
        TliteDB db;
        db.setfile(largeFile);
        std::vector<uint8_t> stored;
        sqlite3_stmt* st = db.start("SELECT data FROM live WHERE serial = 2");
        ASSERT_TRUE(db.getnext(st));
        db.getBlob(st, 0, stored);
        db.finish(st);
        ASSERT_GT(stored.size(), std::size_t{1} << 20);
        EXPECT_TRUE(stored == expected) << "the stored snapshot differs from the layer's block";
    }
    ASSERT_TRUE(largeStore->undo());
    EXPECT_EQ(large.getItem(0)->fcaption, "Object 0");
    ASSERT_TRUE(largeStore->redo());
    EXPECT_EQ(large.getItem(0)->fcaption, "moved");
    EXPECT_EQ(large.getcount(), 32000);

    const auto step = [](TbackUpLive& b) {
        // A change every time: a save that changes nothing is no step of its own.
        Tgob& first = *b.fg->getItem(0);
        first.fcaption = first.fcaption == "a" ? "b" : "a";
        b.save("new object");
        b.undo();
        b.redo();
        b.clearLast();
    };
    expectTimeRatioBelow([&] { step(*smallStore); }, [&] { step(*largeStore); }, 48, 3,
                         "save, undo and redo");
}

} // namespace
} // namespace qv::test

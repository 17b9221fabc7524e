#include "GobMemSupport.h"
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
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test::TbackUpLive_test {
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

// A point drawn and saved for each caption, one row each.
void drawSaved(TgobArray& g, TbackUpLive& b, std::initializer_list<const char*> captions) {
    for (const char* c : captions) {
        draw(g, c);
        b.save("new object");
    }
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
    // The step's header; the collection's own part before (no columns, no items) and after (the
    // data id count now an item of tag, size and value), each after its size; then the one
    // object the step added: its place, its record and its caption.
    EXPECT_EQ(r.substr(0, r.find('\n')),
              "1|12:00:01|new object|" +
                  std::to_string(88 + (4 + 4) + (4 + 4 + 9) + (4 + 144 + 2)));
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

// A layer whose state cannot be taken (here under a lowered limit; a layer past 2 GiB or memory
// exhausted alike) leaves the store without a state, and the failure is logged: no edit is
// saved as a step, and nothing is undone or redone, so the layer is never undone to one taken in
// part. The next baseline that can be taken gives the undo back.
TEST_F(UndoStore, AStateThatCannotBeTakenRefusesEveryStepUntilTheNextBaseline) {
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "taken later" : "taken at once");
        TgobArray g;
        auto b = store(g);
        drawSaved(g, *b, {"a", "b"});
        draw(g, "c");
        logLines.clear();
        {
            const BlockLimit limit(64);
            if (later) {
                b->setBaselineLater();
                TbackUpLive::takeEveryPending();
            } else {
                b->setBaseline();
            }
        }
        EXPECT_FALSE(b->hasState());
        EXPECT_TRUE(logged("could not be taken"));
        EXPECT_EQ(b->count(), 0);
        draw(g, "d");
        b->save("new object");
        b->DelayedSave("new object");
        EXPECT_FALSE(b->undoAvailable());
        EXPECT_FALSE(b->undo());
        EXPECT_FALSE(b->redo());
        EXPECT_EQ(names(g), "a b c d");
        EXPECT_EQ(b->count(), 0);
        EXPECT_EQ(lineCount(rows()), 0);

        b->setBaseline();
        ASSERT_TRUE(b->hasState());
        draw(g, "e");
        b->save("new object");
        ASSERT_TRUE(b->undo());
        EXPECT_EQ(names(g), "a b c d");
        ASSERT_TRUE(b->redo());
        EXPECT_EQ(names(g), "a b c d e");
    }
}

// A baseline left to be taken later is the layer as it stood when it was set, whether the timer
// takes it or a press, a script or another program's message has it taken first: the first
// edit after it is undone to that layer, and a recovery rebuilds the edit from it.
TEST_F(UndoStore, ABaselineTakenLaterIsTheLayerAsItWasSet) {
    for (const bool byTimer : {true, false}) {
        SCOPED_TRACE(byTimer ? "taken by the timer" : "taken before an input");
        TgobArray g;
        auto b = store(g);
        for (const char* c : {"p", "q", "r"})
            draw(g, c);
        b->setBaselineLater();
        ASSERT_TRUE(b->takePending());
        if (byTimer) {
            hb->advance(1000);
            EXPECT_TRUE(b->takePending()) << "not yet: the first map comes first";
            hb->advance(5000);
        } else {
            TbackUpLive::takeEveryPending();
        }
        ASSERT_FALSE(b->takePending());
        draw(g, "s");
        b->save("new object");
        {
            TrestoreLive restored(file);
            ASSERT_TRUE(restored.ffound);
            EXPECT_EQ(names(*restored.fg), "p q r s");
        }
        ASSERT_TRUE(b->undo());
        EXPECT_EQ(names(g), "p q r");
        EXPECT_EQ(b->position(), 0);
        ASSERT_TRUE(b->redo());
        EXPECT_EQ(names(g), "p q r s");
    }
}

// The layer's whole block, its bounds as the collection finds them. The count of data ids handed
// out is left out: it only ever grows, so that an id once given is never given again.
std::vector<uint8_t> blockOf(TgobArray& g) {
    TgobArray copy;
    copy.copyWhole(g);
    copy.updateBounds();
    copy.highestDataId = 0;
    std::vector<uint8_t> block;
    TgobMem().saveToMem(copy, block);
    return block;
}

// A layer of n objects of the kinds a drawing holds, each with a value in column "name".
void fill(TgobArray& g, int32_t n) {
    g.addColumn("name", "", 1);
    for (int32_t k = 0; k < n; ++k) {
        const double x = k % 10 * 10.0, y = k / 10 * 10.0;
        Tgob* gob = k % 3 == 0 ? g.addPoint(x, y)
                    : k % 3 == 1
                        ? g.add(obLine, Txyvalues{{x, y}, {x + 5, y + 5}})
                        : g.add(obPolygon, TpolyXyValues{{{x, y}, {x + 5, y}, {x, y + 5}, {x, y}}});
        gob->fcaption = "p" + std::to_string(k);
        gob->setcol(0, "value " + std::to_string(k));
    }
}

std::vector<Tgob*> objectsOf(TgobArray& g) {
    std::vector<Tgob*> v;
    for (int32_t i = 0; i < g.getcount(); ++i)
        v.push_back(g.getItem(i));
    return v;
}

// Every kind of change a step can make comes back byte for byte by undo, by redo, by a move to
// a position and by a read of a row, and an undo leaves the objects it did not change as they
// are, the same objects.
TEST_F(UndoStore, EachStepComesBackWholeBothWays) {
    TgobArray g;
    fill(g, 40);
    auto b = store(g);
    struct Edit {
        const char* name;
        std::function<void(TgobArray&)> run;
    };
    const Edit edits[] = {
        {"add at the end", [](TgobArray& l) { draw(l, "new"); }},
        {"move a vertex in place", [](TgobArray& l) { l.getItem(4)->xy[0][1].x += 5; }},
        {"new caption and value",
         [](TgobArray& l) {
             l.getItem(7)->fcaption = "renamed";
             l.getItem(7)->setcol(0, "other");
         }},
        {"delete from the middle", [](TgobArray& l) { l.Delete(5); }},
        {"to the top", [](TgobArray& l) { l.MoveItem(0, l.getcount() - 1); }},
        {"exchange two", [](TgobArray& l) { l.Exchange(1, 30); }},
        {"one for another in its place",
         [](TgobArray& l) {
             l.Delete(2);
             draw(l, "again");
             l.MoveItem(l.getcount() - 1, 2);
         }},
        {"delete every other",
         [](TgobArray& l) {
             std::vector<char> marked(static_cast<std::size_t>(l.getcount()), 0);
             for (std::size_t k = 0; k < marked.size(); k += 2)
                 marked[k] = 1;
             l.DeleteMarked(marked);
         }},
        {"add many at the front",
         [](TgobArray& l) {
             for (int k = 0; k < 20; ++k) {
                 draw(l, "front" + std::to_string(k));
                 l.MoveItem(l.getcount() - 1, k);
             }
         }},
        {"a new column", [](TgobArray& l) { l.addColumn("extra", "x", 1); }},
        {"the projection", [](TgobArray& l) { l.projectionDef = "EPSG:27700"; }},
    };
    std::vector<std::vector<uint8_t>> states{blockOf(g)};
    std::vector<Tgob*> beforeLast;
    for (const Edit& e : edits) {
        if (&e == &edits[std::size(edits) - 1])
            beforeLast = objectsOf(g);
        e.run(g);
        b->save(e.name);
        states.push_back(blockOf(g));
        ASSERT_EQ(b->position(), static_cast<int32_t>(states.size()) - 1) << e.name;
    }
    for (std::size_t k = std::size(edits); k-- > 0;) {
        ASSERT_TRUE(b->undo()) << edits[k].name;
        EXPECT_TRUE(blockOf(g) == states[k]) << "undo of " << edits[k].name;
        if (k + 1 == std::size(edits)) {
            EXPECT_EQ(objectsOf(g), beforeLast) << "an undo of the settings made new objects";
        }
    }
    for (std::size_t k = 0; k < std::size(edits); ++k) {
        ASSERT_TRUE(b->redo()) << edits[k].name;
        EXPECT_TRUE(blockOf(g) == states[k + 1]) << "redo of " << edits[k].name;
    }
    b->setPos(3);
    EXPECT_TRUE(blockOf(g) == states[3]);
    TgobArray read;
    ASSERT_TRUE(b->retrieve(read, 9));
    EXPECT_TRUE(blockOf(read) == states[9]);
    EXPECT_EQ(b->position(), 3) << "a read moves nothing";
    EXPECT_TRUE(blockOf(g) == states[3]);
}

// A row holds what its step changed, so its size does not follow the layer's: a new object or a
// moved vertex takes the same bytes in a layer of 500 objects as in one of 4000.
TEST_F(UndoStore, ARowHoldsTheChangeWhateverTheLayersSize) {
    const auto rowSizes = [&](int32_t n) {
        TgobArray g;
        fill(g, n);
        auto b = store(g);
        draw(g, "new");
        b->save("new object");
        g.getItem(123)->xy[0][0].y += 1;
        b->save("vertex");
        g.Delete(321);
        b->save("delete selection");
        std::string sizes =
            sqliteCli(home->path(), file, "select length(data) from live order by serial;");
        b->undo();
        b->undo();
        b->redo();
        b->redo();
        sizes += sqliteCli(home->path(), file, "select length(data) from live order by serial;");
        return sizes;
    };
    const std::string small = rowSizes(500);
    EXPECT_EQ(lineCount(small), 6) << small;
    EXPECT_EQ(small, rowSizes(4000));
}

// An undo and a redo cost what their step changed: with eight times the objects, taking a new
// object out and putting it back costs far less than eight times as much. A store that wrote or
// read the whole layer for each step would grow about eight times.
TEST_F(UndoStore, AnUndoAndARedoCostFarLessThanTheLayerGrows) {
    TgobArray small, large;
    fill(small, 4000);
    fill(large, 32000);
    auto smallStore = store(small);
    instanceID = 2;
    auto largeStore = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
    largeStore->fg = &large;
    largeStore->clear();
    const auto step = [](TbackUpLive& b) {
        const int32_t before = b.fg->getcount();
        draw(*b.fg, "new");
        b.save("new object");
        const double seconds = cpuSeconds([&] {
            b.undo();
            b.redo();
            b.undo();
        });
        b.clearLast();
        EXPECT_EQ(b.fg->getcount(), before);
        return seconds;
    };
    expectRatioBelow([&] { return step(*smallStore); }, [&] { return step(*largeStore); }, 4, 3,
                     "undo, redo and undo of one object");
}

// A change no save recorded stays through an undo and a redo that do not touch it; a change to
// the objects the undo takes back is first recorded in the newest row, so that the redo brings
// it back. Either way nothing is lost.
TEST_F(UndoStore, AChangeNoSaveRecordedIsNeverLost) {
    TgobArray g;
    auto b = store(g);
    drawSaved(g, *b, {"a", "b"});
    g.getItem(0)->fcaption = "A";
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(names(g), "A");
    ASSERT_TRUE(b->redo());
    EXPECT_EQ(names(g), "A b");
    // Now the undo's own object changed too: the newest row takes every change since it was
    // written, "A" as well, and the undo takes them all back.
    g.getItem(1)->fcaption = "B";
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(names(g), "a");
    ASSERT_TRUE(b->redo());
    EXPECT_EQ(names(g), "A B");
    EXPECT_EQ(b->count(), 2);
}

// A row that does not hold together is refused: the undo or redo says so and the layer and the
// position stay as they were.
TEST_F(UndoStore, ADamagedRowMovesNothing) {
    struct Damage {
        const char* name;
        const char* sql; // with %d for the serial
    };
    const Damage damages[] = {
        {"cut short", "update live set data = substr(data, 1, 120) where serial = %d;"},
        {"no step", "update live set data = zeroblob(400) where serial = %d;"},
        {"a count that does not fit",
         "update live set data = substr(data, 1, 4) || x'07000000' || substr(data, 9) "
         "where serial = %d;"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        TgobArray g;
        auto b = store(g);
        drawSaved(g, *b, {"a", "b", "c"});
        ASSERT_TRUE(b->undo());
        char sql[200];
        for (int serial : {3, 2}) {
            std::snprintf(sql, sizeof sql, d.sql, serial);
            ASSERT_EQ(sqliteCli(home->path(), file, sql), "");
        }
        EXPECT_FALSE(b->redo());
        EXPECT_FALSE(b->undo());
        EXPECT_EQ(names(g), "a b");
        EXPECT_EQ(b->position(), 2);
        EXPECT_EQ(b->count(), 3);
    }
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

// The previous run's layer is the layer its history started from with every step after it; a
// store of the older layout, each row a whole snapshot, gives its newest row.
TEST_F(UndoStore, RecoveryRebuildsTheLayerFromItsStartAndItsSteps) {
    {
        TgobArray g;
        for (const char* c : {"p", "q", "r"})
            draw(g, c);
        auto b = std::make_unique<TbackUpLive>(file);
        b->fg = &g;
        b->setBaseline();
        g.Delete(1);
        b->save("delete selection");
        draw(g, "s");
        b->save("new object");
        g.getItem(0)->fcaption = "P";
        b->save("edit");
        TrestoreLive restored(file);
        ASSERT_TRUE(restored.ffound);
        EXPECT_EQ(names(*restored.fg), "P r s");
        ASSERT_TRUE(restored.load(1));
        EXPECT_EQ(names(*restored.fg), "p r");
    }
    r_sqlite::deleteDatabase(file);
    {
        TliteDB db;
        db.setfile(file);
        ASSERT_TRUE(db.ExecSQL("CREATE TABLE live (serial INTEGER, date TEXT, clue TEXT, data "
                               "BLOB)"));
        TgobArray g;
        TgobMem gm;
        for (const char* c : {"x", "y"}) {
            draw(g, c);
            std::vector<uint8_t> snapshot;
            gm.saveToMem(g, snapshot);
            ASSERT_TRUE(db.ExecSQL("INSERT INTO live (serial, date, clue, data) VALUES (?, '', "
                                   "'new object', ?)",
                                   TsqlParams{int64_t{g.getcount()}, &snapshot}));
        }
    }
    TrestoreLive older(file);
    ASSERT_TRUE(older.ffound);
    EXPECT_EQ(names(*older.fg), "x y");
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
    large.updateBounds();
    TgobMem().saveToMem(large, expected);
    ASSERT_GT(expected.size(), std::size_t{1} << 20);
    {
        TliteDB db;
        db.setfile(largeFile);
        std::vector<uint8_t> stored;
        sqlite3_stmt* st = db.start("SELECT data FROM live WHERE serial = 2");
        ASSERT_TRUE(db.getnext(st));
        db.getBlob(st, 0, stored);
        db.finish(st);
        EXPECT_LT(stored.size(), 1024u) << "the row of a caption's change holds the layer";
    }
    // The layer the rows rebuild is the layer byte for byte.
    TgobArray rebuilt;
    ASSERT_TRUE(largeStore->retrieve(rebuilt, 2));
    std::vector<uint8_t> back;
    TgobMem().saveToMem(rebuilt, back);
    EXPECT_TRUE(back == expected) << "the layer rebuilt from its rows differs from the layer";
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
} // namespace qv::test::TbackUpLive_test

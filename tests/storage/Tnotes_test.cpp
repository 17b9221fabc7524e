/*
 * Exercises Tnotes, a set of named entries kept in a SQLite working file of its own, and its
 * storage in a NOTEBLOB column. Entries are made in memory, checked through the object and through
 * the sqlite3 program, written to a row of sites, and loaded into a second object to show that the
 * column alone carries them. The fixture supplies a two-row table whose notes start as NULL and a
 * binary file to attach. Several checks look at temporary files, because replacing, clearing or
 * destroying the notes must remove them.
 */
#include "LiteDBTestSupport.h"
#include "platform/sys/FileIO.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteRead.h"
#include "storage/Tnotes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace qv::test::Tnotes_test {
namespace {

// A table with a notes column, and files to store in notes.
class TnotesTest : public LiteDBFixture {
protected:
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE sites ('id' INTEGER, 'notes' NOTEBLOB)"));
        ASSERT_TRUE(db->ExecSQL("INSERT INTO sites (id) VALUES (1), (2)"));
        // The explicit length keeps the bytes after the embedded zero, where a plain literal would
        // stop at 9. The visible bytes come to 8 + 1 + 1 + 1 + 4 = 15, and the 16th is the
        // literal's own terminating zero.
        plan = home->writeFile("docs/O'Brien's plan.pdf", std::string("%PDF-1.4\n\0\xFF end", 16));
    }
    void TearDown() override {
        // The database object goes before the base fixture is torn down, the reverse of the order
        // in SetUp.
        db.reset();
        LiteDBFixture::TearDown();
    }
    // Full paths of the entries directly in the temporary folder. A set makes two snapshots
    // comparable whatever order the folder is listed in, but a file made there by another process
    // in between would show up as a difference.
    static std::set<std::string> tempFiles() {
        std::set<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(os->getTempDir()))
            files.insert(e.path().string());
        return files;
    }
    // The notes database file as the sqlite3 program sees it.
    std::string notesCli(const Tnotes& notes, const std::string& sql) const {
        return sqliteCli(home->path(), notes.database(), sql);
    }

    std::unique_ptr<TliteDB> db;
    std::string plan;
};

TEST_F(TnotesTest, ATextOnEmptyNotesMakesASystemEntry) {
    Tnotes notes;
    EXPECT_EQ(notes.gettext("intro"), "") << "no database yet";
    notes.settext("intro", "Surveyed in 1998; it's done.");
    ASSERT_FALSE(notes.database().empty());
    EXPECT_EQ(notes.getcount(), 1);
    EXPECT_EQ(notes.systemKeys().count(), 1);
    EXPECT_TRUE(notes.changed());
    EXPECT_EQ(notes.gettext("intro"), "Surveyed in 1998; it's done.");
    EXPECT_EQ(notesCli(notes, "SELECT name, \"is system\", text FROM notes;"),
              "intro|yes|Surveyed in 1998; it's done.\n");
    // A second text under the same name must update the row in place, so the count stays 1.
    notes.settext("intro", "Revised");
    EXPECT_EQ(notesCli(notes, "SELECT count(*), text FROM notes;"), "1|Revised\n");
}

TEST_F(TnotesTest, StoredFilesTravelThroughTheColumn) {
    // Taken before any notes exist, so that the comparison after the inner block shows whether
    // something was left behind.
    const std::set<std::string> before = tempFiles();
    {
        Tnotes notes;
        notes.add(plan);
        ASSERT_EQ(notes.userKeys().count(), 1);
        EXPECT_EQ(notes.userKeys()[0], "O'Brien's plan.pdf");
        EXPECT_EQ(notes.getOriginal("O'Brien's plan.pdf"), plan);
        // The type comes from the file's extension without its dot, the system mark of an added
        // file prints as blank, and 16 is the full length of the plan, its zero byte included.
        EXPECT_EQ(notesCli(notes, "SELECT type, \"is system\", length(file), length(date) "
                                  "FROM notes;"),
                  "pdf||16|19\n");
        ASSERT_TRUE(db->setColumnNotes("sites", "notes", "id = 2", notes));
    }
    EXPECT_EQ(tempFiles(), before) << "the working copy is deleted with the object";

    // The first object and its working file are gone by now, so whatever is read here came out of
    // the column.
    Tnotes loaded;
    ASSERT_TRUE(db->getColumnNotes("sites", "notes", "id = 2", loaded));
    EXPECT_EQ(loaded.userKeys().indexOf("O'Brien's plan.pdf"), 0);
    const std::string extracted = loaded.getfname("O'Brien's plan.pdf");
    ASSERT_FALSE(extracted.empty());
    EXPECT_EQ(os->ExtractFileExt(extracted), "pdf");
    EXPECT_EQ(plat::readWholeFile(extracted), plat::readWholeFile(plan));
    EXPECT_EQ(loaded.getfname("O'Brien's plan.pdf"), extracted) << "extracted once";
    ASSERT_EQ(loaded.tempnames().size(), 1u);

    // Both paths are copied before clear, since afterwards the object can no longer be asked for
    // the files it had.
    const std::string working = loaded.database();
    loaded.clear();
    EXPECT_FALSE(os->FileExists(working));
    EXPECT_FALSE(os->FileExists(extracted));
    EXPECT_EQ(loaded.getcount(), 0);
}

TEST_F(TnotesTest, ASmallColumnHoldsNoNotes) {
    // A blob of 1500 bytes is refused as notes. The load must then fail without touching the
    // target, which keeps its working file and its entry.
    const std::vector<uint8_t> small(1500, 7);
    ASSERT_TRUE(db->setColumnBlob("sites", "notes", "id = 1", &small));
    Tnotes notes;
    notes.settext("kept", "yes");
    const std::string working = notes.database();
    EXPECT_FALSE(db->getColumnNotes("sites", "notes", "id = 1", notes));
    EXPECT_EQ(notes.database(), working);
    EXPECT_EQ(notes.gettext("kept"), "yes");
}

TEST_F(TnotesTest, LinksRenamesAndDeletes) {
    Tnotes notes;
    notes.addAsLink(plan);
    const std::string name = "O'Brien's plan.pdf";
    EXPECT_TRUE(notes.isLink(name));
    EXPECT_EQ(notes.getLink(name), plan);
    EXPECT_EQ(notes.getfname(name), "") << "a link keeps no bytes";
    // There is neither an entry called "missing" nor a file at that path; the count of 1 shows
    // that setLink added nothing.
    notes.setLink("missing", home->path() + "nothing.pdf");
    EXPECT_EQ(notesCli(notes, "SELECT count(*) FROM notes;"), "1\n");

    notes.settext("other", "x");
    notes.addSystemKey("sys");
    EXPECT_EQ(notes.systemKeys().count(), 2);
    // Clears the flag raised by the edits above, so that the later checks on changed see only the
    // renames and the first delete.
    notes.setChanged(false);
    EXPECT_FALSE(notes.rename(name, "other")) << "the new name is taken";
    EXPECT_FALSE(notes.rename("nothing", "new"));
    EXPECT_FALSE(notes.rename(name, ""));
    EXPECT_TRUE(notes.rename(name, "Bob's link"));
    EXPECT_FALSE(notes.changed()) << "a rename does not count as a change";
    EXPECT_EQ(notes.userKeys()[0], "Bob's link");
    EXPECT_EQ(notes.getLink("Bob's link"), plan);

    // Deleting an unknown name returns false and yet raises the changed flag, which was still
    // false after the rename.
    EXPECT_FALSE(notes.deleteKey("never"));
    EXPECT_TRUE(notes.changed());
    EXPECT_TRUE(notes.deleteKey("Bob's link"));
    // Of the three entries only the link is gone; "other" and "sys" remain.
    EXPECT_EQ(notes.getcount(), 2);
    notes.deleteAll();
    EXPECT_EQ(notes.getcount(), 0);
    EXPECT_EQ(notesCli(notes, "SELECT count(*) FROM notes;"), "0\n");
}

TEST_F(TnotesTest, NotesThroughAColumnValue) {
    TliteRead lr(db.get(), "sites");
    Tnotes notes;
    lr.getnamed("notes")->writeNotes(&notes);
    ASSERT_TRUE(lr.update("id = 1"));
    EXPECT_EQ(cli("SELECT quote(notes) FROM sites WHERE id = 1;"), "NULL\n")
        << "notes without entries are NULL";

    notes.settext("a", "first");
    lr.getnamed("notes")->writeNotes(&notes);
    ASSERT_TRUE(lr.update("id = 1"));

    Tnotes other;
    // The target starts with notes of its own, to show that readNotes replaces them: the former
    // working file is deleted and the entry "old" does not survive.
    other.settext("old", "to go");
    const std::string old = other.database();
    ASSERT_TRUE(lr.StartRead("id = 1"));
    ASSERT_TRUE(lr.nextRow());
    ASSERT_TRUE(lr.getnamed("notes")->readNotes(&other));
    lr.finishRead();
    EXPECT_FALSE(os->FileExists(old));
    EXPECT_EQ(other.gettext("a"), "first");
    EXPECT_EQ(other.gettext("old"), "");

    Tnotes third;
    EXPECT_TRUE(lr.getColumnNotes("notes", "id = 1", third));
    EXPECT_EQ(third.gettext("a"), "first");
}

TEST_F(TnotesTest, TextsOfOlderNotesDatabasesKeepTheirDoubledQuotes) {
    // Older versions stored every single quote of a text doubled; the text reads as stored.
    const std::string file = home->path() + "older.QVnotes";
    // Inside the SQL literal four quotes stand for two, so the stored text is It''s old with both
    // quotes, and gettext must return exactly that.
    EXPECT_EQ(sqliteCli(home->path(), file,
                        "CREATE TABLE notes ('name' TEXT, 'date' TEXT, 'is system' TEXT, "
                        "'type' TEXT, 'text' TEXT, 'filename' TEXT, 'file' BLOB);"
                        "INSERT INTO notes (name, \"is system\", text) VALUES "
                        "('intro', 'yes', 'It''''s old');"),
              "");
    Tnotes notes;
    notes.setdata(file);
    EXPECT_EQ(notes.systemKeys().count(), 1);
    EXPECT_EQ(notes.gettext("intro"), "It''s old");
}

} // namespace
} // namespace qv::test::Tnotes_test

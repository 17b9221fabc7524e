/*
 * Tests TsettingsDB, which keeps settings as rows of group, key, value and blob, either in a
 * database passed to each call or in its own file in the configuration folder. Writes go through
 * the object and are then read back through it or through the sqlite3 program, which shows the
 * stored text itself. The settings table is made or upgraded on first use, so several cases start
 * from a database without one, and a statement trace counts how often the schema is looked at. The
 * shared instance in r_settings is global state that TearDown has to release.
 */
#include "LiteDBTestSupport.h"
#include "storage/TsettingsDB.h"
#include "storage/r_settings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

namespace qv::test::TsettingsDB_test {
namespace {

class TsettingsDBTest : public LiteDBFixture {
protected:
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
        // The configuration folder has to be set before the settings object is constructed,
        // because that object's own database file is placed there.
        os->setconfig(home->path() + "config/");
        settings = std::make_unique<TsettingsDB>("settings-test");
    }
    void TearDown() override {
        settings.reset();
        db.reset();
        // Releases the shared instance, so that a later case finds fsettings null again; the case
        // on the own database relies on that.
        r_settings::finalization();
        LiteDBFixture::TearDown();
    }
    // Counts the statements that read the schema while `body` runs on the database.
    template <class F> int schemaQueries(F body) {
        int count = 0;
        // Only statements on this one connection are traced. SQLite calls the hook as a statement
        // starts to run and hands back the address of count as ctx.
        sqlite3_trace_v2(
            db->db(), SQLITE_TRACE_STMT,
            [](unsigned, void* ctx, void*, void* x) -> int {
                // For a statement event the last argument is the SQL text.
                const char* sql = static_cast<const char*>(x);
                // Two kinds of statement count as a schema check: a look into sqlite_master, and a
                // select with WHERE 0, which yields the columns but no rows.
                if (sql != nullptr && (std::strstr(sql, "sqlite_master") != nullptr ||
                                       std::strstr(sql, "WHERE 0") != nullptr))
                    ++*static_cast<int*>(ctx);
                return 0;
            },
            &count);
        body();
        // The hook must be removed before returning, since it holds a pointer to the local count.
        sqlite3_trace_v2(db->db(), 0, nullptr, nullptr);
        return count;
    }

    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TsettingsDB> settings;
};

TEST_F(TsettingsDBTest, FirstUseMakesTheTableAndGivesTheDefault) {
    // Reading creates the table but does not store the default, so the row count below is 0.
    EXPECT_EQ(settings->readInt(*db, "tiles", "max age", 30), 30);
    EXPECT_EQ(
        cli("SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('settings');"
            "SELECT count(*) FROM settings;"),
        "group:TEXT,key:TEXT,value:TEXT,blob:BLOB\n0\n");
}

TEST_F(TsettingsDBTest, WritingTwiceUpdatesTheOneRow) {
    ASSERT_TRUE(settings->writeInt(*db, "tiles", "max age", 7));
    ASSERT_TRUE(settings->writeInt(*db, "tiles", "max age", 9));
    EXPECT_EQ(settings->readInt(*db, "tiles", "max age", 30), 9);
    // quote makes a missing blob print as NULL, where the sqlite3 program would otherwise show a
    // blank.
    EXPECT_EQ(cli("SELECT \"group\", key, value, quote(blob) FROM settings;"),
              "tiles|max age|9|NULL\n");
}

// One setting stored as text and read back as a type. The result is turned into text again, so
// that reals, booleans, integers and strings fit one table; read takes lambdas without captures,
// which convert to a plain function pointer.
struct TextRow {
    const char* name;
    const char* stored; // written with writestring; nullptr leaves the setting missing
    std::string (*read)(TsettingsDB&, TliteDB&);
    const char* expected;
};

TEST_F(TsettingsDBTest, TypedValuesGoThroughTheirTexts) {
    const TextRow rows[] = {
        {.name = "a missing real passes through six decimals",
         .stored = nullptr,
         .read =
             [](TsettingsDB& s, TliteDB& d) {
                 // The default itself is passed through a text of six decimals: 0.1234567 becomes
                 // "0.123457", which prints with nine decimals as 0.123457000.
                 return Tos::DoubleToStrUK(9, s.readDouble(d, "g", "k", 0.1234567));
             },
         .expected = "0.123457000"},
        {.name = "a real with a point",
         .stored = "2.75",
         .read = [](TsettingsDB& s,
                    TliteDB& d) { return Tos::DoubleToStrUK(2, s.readDouble(d, "g", "k", 1)); },
         .expected = "2.75"},
        {.name = "a real that is no number gives 0",
         .stored = "fast",
         .read = [](TsettingsDB& s,
                    TliteDB& d) { return Tos::DoubleToStrUK(1, s.readDouble(d, "g", "k", 1)); },
         .expected = "0.0"},
        {.name = "Yes is not yes",
         .stored = "Yes",
         .read = [](TsettingsDB& s,
                    TliteDB& d) { return std::string(s.readBool(d, "g", "k", true) ? "T" : "F"); },
         .expected = "F"},
        {.name = "yes",
         .stored = "yes",
         .read = [](TsettingsDB& s,
                    TliteDB& d) { return std::string(s.readBool(d, "g", "k", false) ? "T" : "F"); },
         .expected = "T"},
        {.name = "an integer that is no integer gives 0",
         .stored = "12a",
         .read = [](TsettingsDB& s,
                    TliteDB& d) { return std::to_string(s.readInt(d, "g", "k", 5)); },
         .expected = "0"},
        {.name = "a text with quotes comes back unchanged",
         .stored = "O'Neill's \"Way\"",
         .read = [](TsettingsDB& s, TliteDB& d) { return s.readString(d, "g", "k", "def"); },
         .expected = "O'Neill's \"Way\""},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one group and key, so the previous value has to go first; otherwise a row
        // with a null stored would find it instead of nothing.
        ASSERT_TRUE(settings->eraseSection(*db, "g"));
        if (row.stored != nullptr) {
            ASSERT_TRUE(settings->writestring(*db, "g", "k", row.stored));
        }
        EXPECT_EQ(row.read(*settings, *db), row.expected);
    }
}

TEST_F(TsettingsDBTest, RealsAreWrittenWithAPointWhateverTheLocale) {
    // With a comma as the program's separator, 2.5 at two decimals must still be stored as "2.50"
    // and read back as 2.5. Without a given precision six decimals are written, so 1/3 becomes
    // "0.333333".
    os->decimalseparator = ",";
    ASSERT_TRUE(settings->writeDouble(*db, "g", "r", 2.5, 2));
    ASSERT_TRUE(settings->writeDouble(*db, "g", "six", 1.0 / 3));
    EXPECT_EQ(cli("SELECT value FROM settings ORDER BY key;"), "2.50\n0.333333\n");
    EXPECT_DOUBLE_EQ(settings->readDouble(*db, "g", "r", 0), 2.5);
}

TEST_F(TsettingsDBTest, GroupsAndKeysAreValuesNotSql) {
    ASSERT_TRUE(settings->writestring(*db, "g", "a", "first"));
    // Pasted into a WHERE clause, this key would close the quote and make the condition true for
    // every row. The first read would then return "first", and the erase would remove both rows.
    const std::string sneaky = "x' OR '1'='1";
    EXPECT_EQ(settings->readString(*db, "g", sneaky, "none"), "none");
    ASSERT_TRUE(settings->writestring(*db, "g", sneaky, "second"));
    EXPECT_EQ(settings->readString(*db, "g", "a", ""), "first");
    EXPECT_EQ(settings->readString(*db, "g", sneaky, ""), "second");
    EXPECT_TRUE(settings->eraseValue(*db, "g", sneaky));
    EXPECT_EQ(cli("SELECT key || '=' || value FROM settings;"), "a=first\n");
}

TEST_F(TsettingsDBTest, AnOldTableGetsItsBlobColumnAndKeepsItsRows) {
    // A table with three columns and no blob. The first read must add the column in place, leaving
    // the stored 12 readable and the new field NULL.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE settings ('group' TEXT, 'key' TEXT, 'value' TEXT)"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO settings VALUES ('tiles', 'max age', '12')"));
    EXPECT_EQ(settings->readInt(*db, "tiles", "max age", 30), 12);
    EXPECT_EQ(cli("SELECT group_concat(name, ',') FROM pragma_table_info('settings');"
                  "SELECT value, quote(blob) FROM settings;"),
              "group,key,value,blob\n12|NULL\n");
}

TEST_F(TsettingsDBTest, TheTableIsCheckedOncePerDatabase) {
    // The first use in this database has to look at the schema; the ten calls that follow must do
    // without.
    EXPECT_GT(schemaQueries([&] { (void)settings->readString(*db, "g", "k", ""); }), 0);
    EXPECT_EQ(schemaQueries([&] {
                  for (int i = 0; i < 5; ++i) {
                      (void)settings->readString(*db, "g", "k", "");
                      settings->writeInt(*db, "g", "k", i);
                  }
              }),
              0);
    // A table dropped through the database object is made again at the next use.
    ASSERT_TRUE(db->deleteTable("settings"));
    EXPECT_GT(schemaQueries([&] { EXPECT_EQ(settings->readInt(*db, "g", "k", 4), 4); }), 0);
    EXPECT_EQ(cli("SELECT count(*) FROM settings;"), "0\n");
    // Another database gets its own check.
    auto other = std::make_unique<TliteDB>();
    other->setfile(home->path() + "other.db");
    ASSERT_TRUE(settings->writeInt(*other, "g", "k", 1));
    EXPECT_EQ(settings->readInt(*other, "g", "k", 0), 1);
}

TEST_F(TsettingsDBTest, BlobsAndSections) {
    // Starts with content, so that the emptying done by a failed read can be seen.
    std::vector<uint8_t> mem{1, 2, 3};
    EXPECT_FALSE(settings->readBlob(*db, "g", "pic", mem));
    EXPECT_TRUE(mem.empty()) << "a missing setting empties the stream";
    // Contains a zero byte, so a blob treated as zero-terminated text would come back short.
    const std::vector<uint8_t> picture{0xFF, 0xD8, 0, 7};
    ASSERT_TRUE(settings->writeBlob(*db, "g", "pic", picture));
    ASSERT_TRUE(settings->writestring(*db, "g", "name", "Leeds"));
    ASSERT_TRUE(settings->writeBlob(*db, "g", "name", picture));
    EXPECT_TRUE(settings->readBlob(*db, "g", "pic", mem));
    EXPECT_EQ(mem, picture);
    EXPECT_EQ(settings->readString(*db, "g", "name", ""), "Leeds") << "the blob leaves the value";
    ASSERT_TRUE(settings->writestring(*db, "h", "text", "only text"));
    // The setting exists but has only a value and no blob. That counts as not found, and the old
    // byte must go as well.
    mem = {9};
    EXPECT_FALSE(settings->readBlob(*db, "h", "text", mem));
    EXPECT_TRUE(mem.empty());

    // The section comes back by reference, so it is read here, before any further call on
    // settings.
    const plat::TStringList& section = settings->getSection(*db, "g");
    ASSERT_EQ(section.count(), 2);
    // An entry that has only a blob is still listed, with nothing after the equals sign.
    EXPECT_EQ(section[0], "pic=");
    EXPECT_EQ(section[1], "name=Leeds");
    EXPECT_FALSE(settings->eraseValue(*db, "g", "missing"));
    EXPECT_TRUE(settings->eraseSection(*db, "g"));
    EXPECT_EQ(settings->getSection(*db, "g").count(), 0);
    // Erasing group "g" must leave the other group alone.
    EXPECT_TRUE(settings->exists(*db, "h", "text"));
}

TEST_F(TsettingsDBTest, TheOwnDatabaseLivesInTheConfigurationFolder) {
    const std::string file = os->fconfig + "settings-test.db";
    EXPECT_TRUE(os->FileExists(file));
    // Calls without a database argument go to the object's own file.
    ASSERT_TRUE(settings->writeDouble("view", "scale", 2500.5));
    ASSERT_TRUE(settings->writeBool("view", "grid", true));
    EXPECT_DOUBLE_EQ(settings->readDouble("view", "scale", 0), 2500.5);
    EXPECT_TRUE(settings->readBool("view", "grid", false));
    // Reads the file from outside: the real has the default six decimals and the boolean is stored
    // as the word yes.
    EXPECT_EQ(sqliteCli(home->path(), file, "SELECT key || '=' || value FROM settings;"),
              "scale=2500.500000\ngrid=yes\n");

    // A table of another name, set through the property, is made in the own database.
    settings->setTable("layers");
    EXPECT_EQ(settings->tableName(), "layers");
    // Only the name was set so far; by the end of this write the table exists and holds the value.
    ASSERT_TRUE(settings->writeInt("a", "b", 3));
    EXPECT_EQ(sqliteCli(home->path(), file, "SELECT value FROM layers;"), "3\n");

    // The shared instance: made on first use under the program's name.
    EXPECT_EQ(r_settings::fsettings, nullptr);
    TsettingsDB& shared = r_settings::settings();
    EXPECT_EQ(&shared, r_settings::fsettings);
    EXPECT_EQ(&r_settings::settings(), &shared);
    EXPECT_TRUE(os->FileExists(os->fconfig + os->fapp + ".db"));
}

TEST_F(TsettingsDBTest, AClosedDatabaseGivesDefaultsAndDropsWrites) {
    // Never given a file, so it stays closed. Reads fall back to the default, and the write
    // returns false and leaves a report.
    TliteDB closed;
    EXPECT_EQ(settings->readString(closed, "g", "k", "def"), "def");
    EXPECT_EQ(settings->readInt(closed, "g", "k", 3), 3);
    EXPECT_FALSE(settings->writestring(closed, "g", "k", "v"));
    EXPECT_TRUE(reported("settings database is not open"));
}

} // namespace
} // namespace qv::test::TsettingsDB_test

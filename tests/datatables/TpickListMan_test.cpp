/*
 * Checks a manager of named pick lists that reads a settings-style text file when constructed,
 * holds the lists sorted by name, and writes them back on destruction if they were marked as
 * changed. Tests therefore put the manager in an inner block and look at the file after the block
 * ends. Messages meant for the user are caught by a report sink, so silence can be checked as well
 * as complaint. Further tests cover reading by another program, files that must not be
 * overwritten, a save that fails, and the time needed to add many values.
 */
#include "DataFixture.h"

#include "data/TpickListMan.h"
#include "platform/sys/Report.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using Values = std::vector<std::string>;

// Copies the values in list order, so a comparison checks their order and spelling as well as
// their presence.
Values valuesOf(const TpickItems& items) {
    Values v;
    for (int i = 0; i < items.count(); ++i)
        v.push_back(items[i]);
    return v;
}

class TpickListManTest : public DataFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the path below is built on its folder.
        DataFixture::SetUp();
        file = folder + "pickLists.txt";
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it is removed before the fixture goes away; a later
        // report would otherwise reach a dead object.
        plat::setReportSink({});
        DataFixture::TearDown();
    }
    void write(const std::string& text) const {
        // Binary mode keeps the line ends exactly as given, which the byte-for-byte comparisons
        // rely on. The temporary stream closes at the end of the statement, so the text is on disk
        // before a manager reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    std::string file;
    std::vector<std::string> reports;
};

// Each case starts from a file, changes the lists and checks them (names with their values, a
// leading "*" for auto-add) and the file written at the end.
TEST_F(TpickListManTest, ReadChangeAndWrite) {
    struct Case {
        const char* what;
        std::string before;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on the manager they are given.
        void (*change)(TpickListMan&);
        Values lists;
        std::string after; // the file at the end; "same" for unchanged
    };
    const std::vector<Case> cases = {
        {"a list with auto-add, unchanged",
         "[pick list:Species]\r\nauto=yes\r\n0=Oak\r\n1=Ash\r\n\r\n",
         [](TpickListMan&) {},
         {"*Species: Oak, Ash"},
         "same"},
        {"names sorted without regard to case",
         "[pick list:b]\r\n0=x\r\n[pick list:A]\r\n0=y\r\n",
         [](TpickListMan&) {},
         {"A: y", "b: x"},
         "same"},
        {"a section with only auto=yes is dropped",
         "[pick list:Empty]\r\nauto=yes\r\n[pick list:Kept]\r\n0=k\r\n",
         [](TpickListMan&) {},
         {"Kept: k"},
         "same"},
        {"a byte order mark is skipped",
         "\xEF\xBB\xBF[pick list:Bom]\r\n0=v\r\n",
         [](TpickListMan&) {},
         {"Bom: v"},
         "same"},
        {"two sections of one list merge into the first",
         "[pick list:Trees]\r\n0=Oak\r\n[pick list:TREES]\r\nauto=yes\r\n0=Elm\r\n",
         [](TpickListMan&) {},
         {"*Trees: Oak, Elm"},
         "same"},
        {"oak into a list holding Oak adds nothing but is a change",
         "[pick list:Species]\r\n0=Oak\r\n",
         [](TpickListMan& m) { m.addItem("species", "oak"); },
         {"Species: Oak"},
         "[pick list:Species]\r\n0=Oak\r\n\r\n"},
        {"a new list after new list and new list 1 is new list 2",
         "[pick list:new list]\r\n0=a\r\n[pick list:new list 1]\r\n0=b\r\n",
         [](TpickListMan& m) { EXPECT_EQ(m.getname(m.NewList()), "new list 2"); },
         {"new list: a", "new list 1: b", "*new list 2: "},
         "same"},
        {"an empty list and an empty value are not written",
         "",
         [](TpickListMan& m) {
             // A list made this way starts with auto-add on, as the "*" in the expected line
             // shows, yet it does not set the changed mark.
             m.findOrAdd("Nothing");
             EXPECT_FALSE(m.changed) << "an empty list is no change";
             // "Big" repeats "big" apart from case and is skipped. The empty value stays in memory
             // but is left out of the file, where the numbering closes up: 0=big, 1=small.
             m.addItems("Kinds", {"", "big", "Big", "small"});
         },
         {"*Kinds: , big, small", "*Nothing: "},
         "[pick list:Kinds]\r\nauto=yes\r\n0=big\r\n1=small\r\n\r\n"},
        {"values inserted at 1 keep their order, known ones skipped",
         "[pick list:L]\r\n0=a\r\n1=b\r\n2=c\r\n",
         [](TpickListMan& m) {
             // "x" goes in at 1, "b" is already there and uses up no place, and "y" follows at 2,
             // which gives a, x, y, b, c.
             m.insertItems("L", {"x", "b", "y"}, 1);
         },
         {"L: a, x, y, b, c"},
         "[pick list:L]\r\n0=a\r\n1=x\r\n2=y\r\n3=b\r\n4=c\r\n\r\n"},
        {"inserting past the end appends",
         "[pick list:L]\r\n0=a\r\n",
         [](TpickListMan& m) { m.insertItems("L", {"z"}, 5); },
         {"L: a, z"},
         "[pick list:L]\r\n0=a\r\n1=z\r\n\r\n"},
        {"UpdateList appends and sorts; addItem only appends",
         "[pick list:L]\r\n0=m\r\n",
         [](TpickListMan& m) {
             // The list is now m, c, still unsorted. Adding "B" below sorts it without regard to
             // case into B, c, m, and "b" then counts as already present.
             m.addItem("L", "c");
             m.UpdateList(*m.getitem(0), "B");
             m.UpdateList(*m.getitem(0), "b");
         },
         {"L: B, c, m"},
         "[pick list:L]\r\n0=B\r\n1=c\r\n2=m\r\n\r\n"},
        {"deleting a value, a rename and a flag",
         "[pick list:L]\r\n0=a\r\n1=b\r\n[pick list:M]\r\n0=m\r\n",
         [](TpickListMan& m) {
             m.deleteItem("l", "A");
             // Lists are kept in name order, so the rename moves this one behind M. That is why
             // the next line looks up M again instead of using an index found earlier.
             m.setname(m.find("L"), "Z");
             m.setAuto(m.find("M"), true);
         },
         {"*M: m", "Z: b"},
         "[pick list:M]\r\nauto=yes\r\n0=m\r\n\r\n[pick list:Z]\r\n0=b\r\n\r\n"},
        {"a deleted list is no longer valid",
         "[pick list:L]\r\n0=a\r\n[pick list:M]\r\n0=m\r\n",
         [](TpickListMan& m) {
             TpickItems* l = m.getitem(0);
             EXPECT_EQ(m.listName(l), "L");
             // Makes the list current before deleting it, so that the reset to -1 can be seen.
             m.current = 0;
             m.Delete(0);
             EXPECT_FALSE(m.stillValid(l));
             EXPECT_EQ(m.current, -1);
             EXPECT_TRUE(m.stillValid(m.getitem(0)));
             // The pointer to the deleted list may still be asked about: the answer is an empty
             // name, not a failure.
             EXPECT_EQ(m.listName(l), "");
         },
         {"M: m"},
         "[pick list:M]\r\n0=m\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote. With an empty "before" no file is created at all,
        // so the manager also gets to start without one.
        std::filesystem::remove(file);
        if (!c.before.empty())
            write(c.before);
        {
            TpickListMan m(file);
            c.change(m);
            Values shown;
            for (int32_t i = 0; i < m.getcount(); ++i) {
                // Builds one line per list, such as "*Trees: Oak, Elm"; a list without values ends
                // after the colon and space.
                std::string line = (m.getAuto(i) ? "*" : "") + m.getname(i) + ": ";
                const Values v = valuesOf(*m.getitem(i));
                for (std::size_t k = 0; k < v.size(); ++k)
                    line += (k ? ", " : "") + v[k];
                shown.push_back(line);
            }
            EXPECT_EQ(shown, c.lists);
            EXPECT_EQ(m.find("NO SUCH"), -1);
        }
        // Runs after the manager is gone, because its destructor does the writing. Unchanged lists
        // leave the bytes alone even where memory differs from the file, as with sorted names or
        // merged sections.
        EXPECT_EQ(fileText(file), c.after == "same" ? c.before : c.after);
    }
    EXPECT_TRUE(reports.empty());
}

// Python's settings-file reader reads what the manager writes, accented values included.
TEST_F(TpickListManTest, WrittenFileReadsBackWithConfigparser) {
    {
        // The inner block ends before Python starts, since the file is written when the manager is
        // destroyed.
        TpickListMan m(file);
        m.addItems("Species", {"Oak", "Ash", "Sycamore, field", "Caf\xC3\xA9"});
        m.setAuto(m.find("Species"), true);
        m.addItem("Colours", "red");
    }
    // Switching interpolation off keeps a percent sign in a value from being treated as a
    // reference. The accented value is UTF-8 in memory but one cp1252 byte in the file, hence the
    // encoding given here. Colours prints first although it was added last, because the lists are
    // sorted.
    EXPECT_EQ(python("import configparser, sys\n"
                     "p = configparser.ConfigParser(interpolation=None)\n"
                     "p.read(sys.argv[1], encoding='cp1252')\n"
                     "for s in p.sections():\n"
                     "    print(s, dict(p[s]))\n",
                     "'" + file + "'"),
              "pick list:Colours {'auto': 'yes', '0': 'red'}\n"
              "pick list:Species {'auto': 'yes', '0': 'Oak', '1': 'Ash', '2': 'Sycamore, field', "
              "'3': 'Caf\xC3\xA9'}\n");
    TpickListMan again(file);
    ASSERT_EQ(again.getcount(), 2);
    // Species is at index 1 after Colours, and its last value must be back in UTF-8.
    EXPECT_EQ(valuesOf(*again.getitem(1)).back(), "Caf\xC3\xA9");
}

// A file that is there but gives no list is kept, whatever this run adds.
TEST_F(TpickListManTest, FileThatGivesNoListIsNeverOverwritten) {
    // Even a well-formed section gives no list when a blank line comes before it; the others are
    // binary noise and a section of another kind.
    for (const std::string& before :
         {std::string("\r\n[pick list:L]\r\n0=a\r\n"), std::string("garbage\x01\x02"),
          std::string("[other]\r\nkey=value\r\n")}) {
        SCOPED_TRACE(before);
        write(before);
        reports.clear();
        {
            TpickListMan m(file);
            EXPECT_EQ(m.getcount(), 0);
            // Adds a real change, so the manager has something it would normally write on closing.
            m.addItem("New", "v");
        }
        EXPECT_EQ(fileText(file), before);
        EXPECT_EQ(reports.size(), 1u);
    }
}

// A file that cannot be replaced keeps its lists and the user is told.
TEST_F(TpickListManTest, FailedSaveIsReported) {
    const std::string locked = folder + "locked/";
    ASSERT_TRUE(os->MakeDirectory(locked));
    file = locked + "pickLists.txt";
    write("[pick list:L]\r\n0=a\r\n");
    // Permission bits do not hold back a privileged user, so the save has to run under an ordinary
    // account that can reach these folders.
    giveTreeToUnprivileged(home->path());
    // Without write permission on the folder, no file in it can be created or replaced by
    // renaming.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // Findings are gathered as text and judged outside the call; an empty string means that every
    // check held.
    const std::string result = runUnprivileged([&]() -> std::string {
        std::string bad;
        TpickListMan m(file);
        m.addItem("L", "b");
        reports.clear();
        if (m.save())
            bad += "save answered true; ";
        if (!m.changed)
            bad += "changed mark cleared; ";
        if (reports.empty())
            bad += "user not told; ";
        // Clears the mark so that the destructor does not try the same save again.
        m.changed = false;
        return bad;
    });
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(result, "");
    EXPECT_EQ(fileText(file), "[pick list:L]\r\n0=a\r\n");
}

// Membership goes through a hash: adding a column's many values is linear. The adding is timed
// on this thread's processor clock, fastest of three, so that other work on the machine does not
// count.
TEST_F(TpickListManTest, AddingManyValuesGrowsLinearly) {
    // Each measurement prepares its values outside the timed part and times just the adding. The
    // limit of 10 lies between the 4 expected of linear growth and the 16 of a search through the
    // list.
    auto timeAdd = [this](int n) -> Tmeasure {
        return [this, n] {
            Values values;
            // 7919 shares no factor with 25 000 or 100 000, so the remainders run through all n
            // numbers once, in scattered order. The product stays within int for these sizes, but
            // would overflow from about 271 000 values.
            for (int i = 0; i < n; ++i)
                values.push_back("value " + std::to_string(i * 7919 % n));
            TpickListMan m(folder + "many" + std::to_string(n) + ".txt");
            // The second call adds nothing new, so recognising known values is timed too; the
            // count checked below shows that none was stored twice.
            const double s = cpuSeconds([&] {
                m.addItems("Many", values);
                m.addItems("Many", values);
            });
            EXPECT_EQ(m.getitem(0)->count(), n);
            // Prevents the file from being written, so each repeat of the measurement starts with
            // no lists.
            m.changed = false;
            return s;
        };
    };
    // Four times the values: about four times the time, where a search of the list for each
    // value would take sixteen.
    (void)expectRatioBelow(timeAdd(25000), timeAdd(100000), 10.0, 3,
                           "adding 25 000 values against 100 000");
}

} // namespace
} // namespace qv::test

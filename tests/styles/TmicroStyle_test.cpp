/*
 * Exercises a style object through its two jobs: reading and writing code/value pairs on drawing
 * objects and library entries, and keeping a style set in a file. Most tests build an object, call
 * setvalue() or a relative of it, and compare the resulting pair list or the value read back. The
 * pair with code 1 or 2 at the front of a list is its head, and several rows turn on whether it is
 * present. The file tests depend on scope: a style object writes its set back when destroyed, so
 * each inner block ends before the file is looked at.
 */
#include "styles/TmicroStyle.h"

#include "StylesFixture.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TpolyClip.h"
#include "support/AsUser.h"

#include <sys/stat.h>

#include <filesystem>

namespace qv::TmicroStyle_test {
namespace {

using test::StylesFixture;

class StyleValues : public StylesFixture {};

// Without a list the object starts with no pairs and so without a head. The caller owns the
// result.
std::unique_ptr<Tgob> makeGob(int32_t type, Tpoints list = {}) {
    auto g = std::make_unique<Tgob>();
    g->fobtype = type;
    g->microstyle = std::move(list);
    return g;
}

TEST_F(StyleValues, OwnsOneLineDrawerWhoseRasteriserIsItsOwn) {
    TmicroStyle ms;
    ASSERT_TRUE(ms.lineDraw);
    // lineDraw owns the rasteriser through a smart pointer and ms.pc is a plain pointer to the
    // same one, so ms.pc must not be deleted or used after lineDraw is gone.
    EXPECT_EQ(ms.pc, ms.lineDraw->pc.get());
    EXPECT_EQ(ms.lineDraw->ms, &ms);
    ASSERT_NE(ms.pc, nullptr);
    EXPECT_EQ(ms.pc->ms, &ms);
}

TEST_F(StyleValues, SetvalueKeepsOnlyPairsAwayFromTheDefaultAndMarksTheHead) {
    TmicroStyle ms;
    const struct {
        const char* name;
        Tpoints before;
        int32_t code;
        int32_t value;
        Tpoints after;
    } rows[] = {
        {"default on an absent pair", {{1, 9}}, 602, 60, {{2, 9}}},
        {"new value appended", {{1, 9}, {601, 2}}, 602, 70, {{2, 9}, {601, 2}, {602, 70}}},
        {"value replaced in place",
         {{2, 9}, {602, 70}, {601, 2}},
         602,
         80,
         {{2, 9}, {602, 80}, {601, 2}}},
        {"back to default removes", {{1, 9}, {602, 70}, {601, 2}}, 602, 60, {{2, 9}, {601, 2}}},
        {"unchanged value still marks", {{1, 9}, {602, 70}}, 602, 70, {{2, 9}, {602, 70}}},
        {"no head", {{602, 70}}, 10001, 20, {{602, 70}}},
        {"pseudo-code leaves the list", {{1, 9}}, -9, 5, {{1, 9}}},
    };
    // Each row starts from a fresh object. In the first, 60 is the default of 602, so no pair is
    // stored, yet the head still goes from {1, 9} to {2, 9}: code 2 marks a list that has been
    // set, and the head's value 9 is kept. A list without a head does not gain one.
    for (const auto& r : rows) {
        auto g = makeGob(obPolygon, r.before);
        ms.setvalue(*g, r.code, r.value);
        EXPECT_EQ(g->microstyle, r.after) << r.name;
    }
    auto g = makeGob(obPolygon);
    EXPECT_EQ(ms.getvalue(*g, 602), 60);
    EXPECT_EQ(ms.getvalue(*g, 8101), 1);
    EXPECT_EQ(ms.getvalue(*g, -9), 0);
    EXPECT_EQ(ms.defaultValue(-4), 0);
    // With a duplicate code the first pair wins: 75 is read, not 20.
    g->microstyle = {{602, 75}, {602, 20}};
    EXPECT_EQ(ms.getvalue(*g, 602), 75);
}

TEST_F(StyleValues, PseudoCodes) {
    TmicroStyle ms;
    const struct {
        int32_t type;
        int32_t number;
        int32_t stored;
    } numbers[] = {{obPoint, 7, 20007},
                   {obLine, 7, 10007},
                   {obPolygon, 7, 7},
                   {obText, 7, 30007},
                   {obMultipoint, 7, 555}};
    for (const auto& n : numbers) {
        auto g = makeGob(n.type);
        // The preset 555 shows whether the write took effect. Code -11 stores the number plus an
        // offset for the object's type, so 7 becomes 20007 on a point and 10007 on a line, and
        // reading takes the offset off again. A multipoint ignores the write and keeps 555.
        g->styleNumber = 555;
        ms.setvalue(*g, -11, n.number);
        EXPECT_EQ(g->styleNumber, n.stored) << n.type;
        if (n.type != obMultipoint) {
            EXPECT_EQ(ms.getvalue(*g, -11), 7);
        }
    }
    auto t = makeGob(obText);
    // Code -3 carries the rotation as whole hundredths: 12.346 becomes 1234.6 and rounds to 1235.
    // Writing 1235 back gives 12.35, so digits past the second are lost.
    t->textrotation = 12.346;
    EXPECT_EQ(ms.getvalue(*t, -3), 1235);
    // 0.125 is exact in binary, so 12.5 is a true tie; rounding half up would give 13.
    t->textrotation = 0.125; // half to even
    EXPECT_EQ(ms.getvalue(*t, -3), 12);
    ms.setvalue(*t, -3, 1235);
    EXPECT_DOUBLE_EQ(t->textrotation, 12.35);
    ms.setvalue(*t, -4, 2);
    ms.setvalue(*t, -5, 8);
    EXPECT_EQ(ms.getvalue(*t, -4), 2);
    EXPECT_EQ(ms.getvalue(*t, -5), 8);
}

TEST_F(StyleValues, IsEqualNeedsExactlyTheEntryPlusAHead) {
    TmicroStyle ms;
    TmicroLibraryItem e;
    e.uid = 1000000005;
    e.codes = {{10001, 50}, {10000, 21}, {10007, 255}};
    const struct {
        const char* name;
        Tpoints list;
        bool equal;
    } rows[] = {
        {"same order", {{1, 5}, {10001, 50}, {10000, 21}, {10007, 255}}, true},
        {"other order", {{1, 5}, {10007, 255}, {10001, 50}, {10000, 21}}, true},
        {"changed head", {{2, 5}, {10001, 50}, {10000, 21}, {10007, 255}}, true},
        {"no head", {{10001, 50}, {10000, 21}, {10007, 255}}, false},
        {"value differs", {{1, 5}, {10001, 51}, {10000, 21}, {10007, 255}}, false},
        {"extra pair", {{1, 5}, {10001, 50}, {10000, 21}, {10007, 255}, {10002, 100}}, false},
        {"code missing from entry", {{1, 5}, {10001, 50}, {10000, 21}, {10003, 255}}, false},
    };
    // Order and the head's value don't matter, but the number of pairs and each code with its
    // value do. The last row has as many pairs as the equal ones, so comparing counts alone would
    // not tell it apart.
    for (const auto& r : rows) {
        const auto g = makeGob(obLine, r.list);
        EXPECT_EQ(ms.isEqual(e, *g), r.equal) << r.name;
    }
    auto g = makeGob(obLine, {{602, 1}});
    // The old list is replaced, not merged: the 602 pair disappears, and the new head has code 1
    // with the entry's uid as its value.
    ms.restoreDefaults(e, *g);
    EXPECT_EQ(g->microstyle, (Tpoints{{1, 1000000005}, {10001, 50}, {10000, 21}, {10007, 255}}));
    EXPECT_TRUE(ms.isEqual(e, *g));
}

TEST_F(StyleValues, IsVariousOverObjectsAndStyles) {
    TmicroStyle ms;
    TgobArray objects;
    EXPECT_FALSE(ms.isVarious(objects, 602));
    for (int i = 0; i < 3; ++i) {
        Tgob* g = objects.add();
        g->fobtype = obLine;
        g->styleNumber = 10004;
    }
    EXPECT_FALSE(ms.isVarious(objects, -11));
    objects.getItem(2)->styleNumber = 4; // the same number modulo 10000
    EXPECT_FALSE(ms.isVarious(objects, -11));
    // The odd one sits in the middle, so comparing just the first and last objects would miss it.
    objects.getItem(1)->styleNumber = -3;
    EXPECT_TRUE(ms.isVarious(objects, -11));
    ms.setValues(objects, 10001, 50);
    EXPECT_FALSE(ms.isVarious(objects, 10001));
    ms.setvalue(*objects.getItem(2), 10001, 20);
    EXPECT_TRUE(ms.isVarious(objects, 10001));
    objects.getItem(0)->notes = "a";
    EXPECT_TRUE(ms.isVarious(objects, -7));

    TmicroLibraryItem x, y;
    TmicroArray styles;
    // The array gets addresses of local variables, so it must not delete its entries; x and y are
    // declared first and outlive it.
    styles.add(&x);
    styles.add(&y);
    EXPECT_FALSE(ms.isVarious(styles, -9));
    y.name = "other";
    EXPECT_TRUE(ms.isVarious(styles, -9));
    // Both entries hold -1 here and still count as various, so equality of the numbers is not
    // enough for code -11 on styles.
    y.UserStyleNum = -1;
    x.UserStyleNum = -1;
    EXPECT_TRUE(ms.isVarious(styles, -11)); // a later negative number counts as different
    x.setvalue(602, 70);
    EXPECT_TRUE(ms.isVarious(styles, 602));
    EXPECT_FALSE(ms.isVarious(TmicroArray{}, 602));
}

// Style objects on ".styles" files write their set back when it changed, and only then.
TEST_F(StyleValues, DestroyWritesAStylesFileBackOnlyWhenChanged) {
    const std::string file = path("roads.styles");
    {
        TmicroStyle ms(file);
        ms.microLibrary->add(obLine);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto written = std::filesystem::last_write_time(file);
    // Moved back an hour so that a rewrite shows up even if the file system's time stamps are
    // coarse.
    std::filesystem::last_write_time(file, written - std::chrono::hours(1));
    {
        TmicroStyle ms(file); // read, not changed
        // One add() was made but five entries come back, so four are present without being added.
        EXPECT_EQ(ms.microLibrary->getcount(), 5);
    }
    EXPECT_EQ(std::filesystem::last_write_time(file), written - std::chrono::hours(1));
    {
        TmicroStyle ms(file);
        // Set after loading, this must hold back the write even though the set changes; the count
        // of 5 in the next block proves the added point was dropped.
        ms.readOnly = true;
        ms.microLibrary->add(obPoint);
    }
    {
        TmicroStyle ms(file);
        EXPECT_EQ(ms.microLibrary->getcount(), 5);
        // Changing a value inside an existing entry has to count as a change too, with no add() or
        // other call on the library.
        ms.microLibrary->a.back()->setvalue(10001, 90);
    }
    TmicroStyle ms(file);
    ASSERT_EQ(ms.microLibrary->getcount(), 5);
    EXPECT_EQ(ms.microLibrary->a.back()->getvalue(10001), 90);
    // Only ".styles" files are written back.
    const std::string csv = path("roads.csv");
    {
        TmicroStyle other(csv);
        other.microLibrary->add(obLine);
    }
    EXPECT_FALSE(std::filesystem::exists(csv));
}

TEST_F(StyleValues, AStylesFileThatFailedToLoadIsNeverReplaced) {
    const std::string garbage = path("notes.styles");
    const std::string text = "these are someone's notes, not styles\n";
    home->writeFile("notes.styles", text);
    {
        TmicroStyle ms(garbage);
        EXPECT_FALSE(ms.microLibrary->loadError.empty());
        // Makes the set differ from what was loaded, so only the load error can keep the
        // destructor from overwriting the notes.
        ms.microLibrary->add(obLine);
    }
    EXPECT_EQ(readFile(garbage), text);

    const std::string lockedText = "[0]\ntype=line\nname=a\n";
    const std::string locked = home->writeFile("locked/set.styles", lockedText);
    test::giveTreeToUnprivileged(home->path());
    ::chmod(locked.c_str(), 0);
    // Permission bits don't stop root, so the load runs as an unprivileged user, who was first
    // given the folder tree. The callback reports a problem as text, and an empty string means
    // success.
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        TmicroStyle ms(locked);
        if (ms.microLibrary->loadError.empty())
            return "an unreadable file loaded without error";
        // The style object dies when the callback returns, still unprivileged, so any write-back
        // would be attempted there.
        ms.microLibrary->add(obPoint);
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readFile(locked), lockedText);
}

} // namespace
} // namespace qv::TmicroStyle_test

/*
 * Checks, with GoogleTest, how a TmicroLibrary hands out ids, keeps its default entries, and
 * orders, filters, copies and refreshes its styles. A new set starts with four defaults at indexes
 * 0 to 3 (polygon, line, point, text), so added entries begin at index 4 and many expected numbers
 * rest on that. Entries are reached through the index that add returns and then through a, whose
 * smart pointers keep an entry at its address while more are added. Each test builds its own sets;
 * the legend test also sets shared variables in r_microLibrary and clears them at its end.
 */
#include "styles/TmicroLibrary.h"

#include "StylesFixture.h"
#include "objects/Tgob.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroStyle.h"

#include <unicode/uloc.h>

#include <filesystem>
#include <set>

namespace qv::TmicroLibrary_test {
namespace {

using test::StylesFixture;

class StyleSet : public StylesFixture {};

// Copies the names in index order, so one comparison covers both the content and the order of a
// set, and a snapshot stays unaffected by later changes.
std::vector<std::string> names(const TmicroLibrary& lib) {
    std::vector<std::string> out;
    for (const auto& e : lib.a)
        out.push_back(e->name);
    return out;
}

TEST_F(StyleSet, DefaultsAndUniqueIdBands) {
    TmicroLibrary lib;
    ASSERT_EQ(lib.getcount(), 4);
    EXPECT_TRUE(lib.withDefaults());
    // An id divided by 1000000000 gives its band: 0 polygon, 1 line, 2 point, 3 text. Each default
    // holds the first id of its band. The text band lies above the signed 32-bit range, hence the
    // unsigned ids.
    const uint32_t ids[] = {0, 1000000000, 2000000000, 3000000000u};
    const int32_t types[] = {obPolygon, obLine, obPoint, obText};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lib.a[static_cast<std::size_t>(i)]->uid, ids[i]);
        EXPECT_EQ(lib.a[static_cast<std::size_t>(i)]->obtype, types[i]);
        EXPECT_EQ(lib.a[static_cast<std::size_t>(i)]->UserStyleNum, -1);
    }
    EXPECT_EQ(lib.a[1]->name, "global default line");
    // No entry has id 123, so the line type falls back to its default at index 1. Multipoint has
    // no default to fall back on and gives -1.
    EXPECT_EQ(lib.findOrDefault(obLine, 123), 1);
    EXPECT_EQ(lib.findOrDefault(obMultipoint, 123), -1);
    // Given an id alone, the band picks the default: 1000012345 / 1000000000 is 1, the line
    // default.
    EXPECT_EQ(lib.findOrDefault(1000012345u), 1);
    EXPECT_EQ(lib.findOrDefault(3000000001u), 3);

    // Both ends are inclusive, and the low end is one above the default's own id. Multiline shares
    // the polygon band, so these two types together draw 100 ids from one range.
    const struct {
        int32_t type;
        uint32_t low;
        uint32_t high;
    } bands[] = {{obPolygon, 1, 999999998},
                 {obLine, 1000000001, 1999999998},
                 {obPoint, 2000000001, 2999999998u},
                 {obText, 3000000001u, 3999999998u},
                 {obMultiline, 1, 999999998}};
    // Shared by all five types, so the 250 ids must differ across types and not just within one.
    std::set<uint32_t> seen;
    for (const auto& b : bands)
        for (int k = 0; k < 50; ++k) {
            const int32_t i = lib.add(b.type);
            const uint32_t id = lib.a[static_cast<std::size_t>(i)]->uid;
            EXPECT_GE(id, b.low);
            EXPECT_LE(id, b.high);
            EXPECT_TRUE(seen.insert(id).second);
        }
    // A free id in use by no entry is left as it is; checkUid writes to its argument only when it
    // has to draw another.
    uint32_t keep = 2000000077;
    lib.checkUid(keep, obPoint);
    EXPECT_EQ(keep, 2000000077u);
    // The last entry is a multiline, yet its id still blocks the point: a clash counts across
    // types. The replacement must be free and stay in the point band.
    lib.a.back()->uid = 2000000077;
    lib.checkUid(keep, obPoint);
    EXPECT_NE(keep, 2000000077u);
    EXPECT_EQ(keep / 1000000000u, 2u);
    EXPECT_FALSE(lib.uidUsed(keep));
    // Zero asks for a new id, which is drawn from the band of the given type.
    uint32_t zero = 0;
    lib.checkUid(zero, obLine);
    EXPECT_EQ(zero / 1000000000u, 1u);
}

// Two sets made one after the other in the same moment must not draw the same ids.
TEST_F(StyleSet, IdsOfSetsMadeTogetherDiffer) {
    std::set<uint32_t> ids;
    for (int s = 0; s < 20; ++s) {
        TmicroLibrary lib;
        for (int k = 0; k < 5; ++k)
            ids.insert(lib.a[static_cast<std::size_t>(lib.add(obLine))]->uid);
    }
    EXPECT_EQ(ids.size(), 100u);
}

// An id that is a multiple of 10000 marks a default, which the style lists leave out: a drawn id
// is never one, or a new entry would vanish from its list about once in ten thousand.
TEST_F(StyleSet, DrawnIdsAreNeverThoseOfDefaults) {
    TmicroLibrary lib;
    int32_t defaults = 0;
    for (int k = 0; k < 200000; ++k) {
        // Reset in each round, because a non-zero free id would be kept and nothing drawn. If
        // multiples of 10000 were allowed, 200000 draws would give about 20 of them, so a count of
        // zero is no accident.
        uint32_t uid = 0;
        lib.checkUid(uid, k % 2 ? obLine : obPolygon);
        defaults += uid % 10000 == 0 ? 1 : 0;
    }
    EXPECT_EQ(defaults, 0);
}

TEST_F(StyleSet, ClearingKeepsDefaultsUntilTheyGo) {
    TmicroLibrary lib;
    lib.add(obLine);
    lib.legTitle = "Roads";
    lib.defaultLegendItemHeight = 8;
    // While the set has its defaults, clear goes back to those four and resets the title, but the
    // legend height survives.
    lib.clear();
    EXPECT_EQ(lib.getcount(), 4);
    EXPECT_EQ(lib.legTitle, "");
    EXPECT_EQ(lib.defaultLegendItemHeight, 8);
    lib.add(obLine);
    // Takes out the defaults alone: of five entries the added line remains. From here on clear
    // empties the set completely.
    lib.clearDefaults();
    EXPECT_EQ(lib.getcount(), 1);
    EXPECT_FALSE(lib.withDefaults());
    lib.clear();
    EXPECT_EQ(lib.getcount(), 0);
    EXPECT_EQ(lib.a.size(), 0u);
    EXPECT_EQ(lib.a.empty(), true);
    const int32_t i = lib.add(obPoint);
    EXPECT_EQ(lib.a[static_cast<std::size_t>(i)]->heightmm, 8);
}

TEST_F(StyleSet, IndexOperationsOutOfRangeDoNothing) {
    TmicroLibrary lib;
    lib.add(obLine);
    // Adding the line may have set the flag, so it is reset to show that the rejected calls below
    // leave it alone.
    lib.changed = false;
    const std::vector<std::string> before = names(lib);
    lib.exchange(0, 5);
    lib.exchange(-1, 2);
    lib.Delete(7);
    lib.Delete(-1);
    EXPECT_EQ(lib.remove(9), nullptr);
    EXPECT_EQ(lib.getItem(5), nullptr);
    EXPECT_EQ(lib.getItem(-1), nullptr);
    // With five entries, position 5 would still append; 6 is past that and is refused with -1. A
    // negative position is not refused but means the front, as the next insert shows.
    EXPECT_EQ(lib.insert(6, obLine), -1);
    EXPECT_EQ(names(lib), before);
    EXPECT_FALSE(lib.changed);
    EXPECT_EQ(lib.insert(-3, obPoint), 0);
    EXPECT_EQ(lib.a[0]->obtype, obPoint);
    EXPECT_EQ(lib.insert(lib.getcount(), obText), 6);
    lib.exchange(0, 6);
    EXPECT_TRUE(lib.changed);
    EXPECT_EQ(lib.a[0]->obtype, obText);
    TmicroArray none;
    none.add(nullptr);
    // Neither a position past the end nor a null entry may add anything, so the count stays at 7.
    lib.insert(100, none, true);
    EXPECT_EQ(lib.getcount(), 7);
}

TEST_F(StyleSet, DefaultStylePresets) {
    TmicroStyle ms;
    TmicroLibrary& lib = *ms.microLibrary;
    const struct {
        int32_t number;
        Tpoints codes;
    } rows[] = {
        {1, {{10001, 60}}},
        {2, {{10001, 40}, {10000, 21}, {10002, 100}, {10003, 50}}},
        {3, {{10001, 30}, {10000, 21}, {10002, 150}, {10003, 60}}},
        {4, {{10000, 21}, {10002, 50}, {10003, 50}}},
        {5, {{10001, 10}, {10000, 21}, {10002, 50}}},
        {6, {}},
    };
    // The numbered line presets are handed out through tempMli, so a result has to be read before
    // the next call. Number 6 has no preset and still gives an item, with empty codes.
    for (const auto& r : rows) {
        const TmicroLibraryItem* e = lib.defaultStyle(obLine, r.number);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e, lib.tempMli.get());
        EXPECT_EQ(e->codes, r.codes) << r.number;
    }
    EXPECT_EQ(lib.defaultStyle(obLine), lib.a[1].get());
    // Presets exist for lines only here: a polygon ignores the number 3 and returns its plain
    // default.
    EXPECT_EQ(lib.defaultStyle(obPolygon, 3), lib.a[0].get());
    EXPECT_EQ(lib.defaultStyle(obPoint), lib.a[2].get());
    EXPECT_EQ(lib.defaultStyle(obText), lib.a[3].get());
    EXPECT_EQ(lib.defaultStyle(obMultiline), nullptr);
    // Unlike clear, clearAll removes the defaults too, which leaves nothing to return.
    lib.clearAll();
    EXPECT_EQ(lib.defaultStyle(obPolygon), nullptr);
}

TEST_F(StyleSet, ApplyToAllChangesMarkedEntriesOnly) {
    TmicroStyle ms;
    TmicroLibrary& lib = *ms.microLibrary;
    auto make = [&](int32_t type, Tpoints codes, int32_t flag) {
        TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(lib.add(type))];
        e.codes = std::move(codes);
        e.flag = flag;
        return &e;
    };
    // The source is marked as well, so applying it to all marked entries must not alter it while
    // it is being read. Its codes 603 and 777 belong to none of the three groups applied below and
    // must not spread.
    TmicroLibraryItem* source = make(obLine, {{10001, 50}, {1210, 300}, {603, 255}, {777, 1}}, 1);
    TmicroLibraryItem* marked = make(obLine, {{10000, 21}, {601, 2}, {1201, 5}}, 1);
    TmicroLibraryItem* unmarked = make(obLine, {{10000, 22}}, 0);
    TmicroLibraryItem* polygon = make(obPolygon, {{10007, 9}, {601, 3}}, 1);
    const Tpoints sourceBefore = source->codes;
    lib.setAllLines(*source);
    // The old 10000 goes, 601 and 1201 stay in their order, and 10001 from the source is appended.
    // The polygon is marked but is no line, so it is untouched.
    EXPECT_EQ(marked->codes, (Tpoints{{601, 2}, {1201, 5}, {10001, 50}}));
    EXPECT_EQ(unmarked->codes, (Tpoints{{10000, 22}}));
    EXPECT_EQ(polygon->codes, (Tpoints{{10007, 9}, {601, 3}}));
    EXPECT_EQ(source->codes, sourceBefore);
    lib.setAllBorders(*source);
    EXPECT_EQ(polygon->codes, (Tpoints{{601, 3}, {10001, 50}}));
    lib.setAllLabels(*source);
    // Builds on the results of the two calls before: 1201 is replaced by 1210 while 10001 stays.
    // Labels reach marked entries of both types.
    EXPECT_EQ(marked->codes, (Tpoints{{601, 2}, {10001, 50}, {1210, 300}}));
    EXPECT_EQ(polygon->codes, (Tpoints{{601, 3}, {10001, 50}, {1210, 300}}));
    EXPECT_EQ(unmarked->codes, (Tpoints{{10000, 22}}));
}

TEST_F(StyleSet, AssignCopiesStylesWithNewIds) {
    TmicroLibrary source;
    source.legTitle = "Paths";
    for (int i = 0; i < 10; ++i) {
        TmicroLibraryItem& e = *source.a[static_cast<std::size_t>(source.add(obLine))];
        e.name = "path " + std::to_string(i);
        e.UserStyleNum = i;
        e.codes = {{10001, 10 + i}};
        e.legName = "legend " + std::to_string(i);
    }
    TmicroLibrary copy;
    copy.add(obPoint);
    copy.assign(source);
    // The point added before is replaced, not kept: 4 defaults and 10 paths make 14. Copies get
    // new ids within the same band.
    ASSERT_EQ(copy.getcount(), 14);
    EXPECT_EQ(copy.legTitle, "Paths");
    for (int i = 0; i < 10; ++i) {
        const TmicroLibraryItem& s = *source.a[static_cast<std::size_t>(4 + i)];
        const TmicroLibraryItem& c = *copy.a[static_cast<std::size_t>(4 + i)];
        EXPECT_EQ(c.name, s.name);
        EXPECT_EQ(c.codes, s.codes);
        EXPECT_EQ(c.legName, s.legName);
        EXPECT_EQ(c.UserStyleNum, s.UserStyleNum);
        EXPECT_NE(c.uid, s.uid);
        EXPECT_EQ(c.uid / 1000000000u, 1u);
    }
    // Assigning a set to itself must not clear the entries it is about to copy.
    copy.assign(copy);
    EXPECT_EQ(copy.getcount(), 14);

    TmicroArray picked;
    picked.add(source.a[5].get());
    picked.add(source.a[6].get());
    TmicroLibrary target;
    // With false the entries keep their ids. Index 5 in the source is "path 1", since the paths
    // start at 4.
    target.insert(4, picked, false);
    ASSERT_EQ(target.getcount(), 6);
    EXPECT_EQ(target.a[4]->uid, source.a[5]->uid);
    EXPECT_EQ(target.a[5]->name, "path 2");
    // For an array, -1 means append. Had it gone to the front, the earlier "path 1" would have
    // moved to index 6 with its kept id, and the id check below would fail.
    target.insert(-1, picked, true);
    EXPECT_EQ(target.a[6]->name, "path 1");
    EXPECT_NE(target.a[6]->uid, source.a[5]->uid);
}

TEST_F(StyleSet, SortByNameIgnoresCaseKeepsOrderOfEqualNamesAndMovesOnlyItsType) {
    UErrorCode status = U_ZERO_ERROR;
    // The order of names depends on ICU's default locale, so it is fixed here rather than taken
    // from the machine.
    uloc_setDefault("en_GB", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    TmicroLibrary lib;
    const struct {
        int32_t type;
        const char* name;
    } rows[] = {{obLine, "beta"},   {obPoint, "zz"}, {obLine, "Alpha"}, {obLine, "alpha"},
                {obLine, "Éclair"}, {obPoint, "aa"}, {obLine, "delta"}, {obLine, "ALPHA"}};
    std::vector<uint32_t> ids;
    for (const auto& r : rows) {
        TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(lib.add(r.type))];
        e.name = r.name;
        ids.push_back(e.uid);
    }
    lib.sort(obLine);
    // The lines are sorted among the places that lines held (4, 6, 7, 8, 10, 11), so "zz" and "aa"
    // stay at 5 and 9. The default line keeps index 1 although its name would sort last.
    EXPECT_EQ(names(lib),
              (std::vector<std::string>{"global default polygon", "global default line",
                                        "global default point", "global default text", "Alpha",
                                        "zz", "alpha", "ALPHA", "beta", "aa", "delta", "Éclair"}));
    // The three spellings of alpha keep the order they had.
    EXPECT_EQ(lib.a[4]->uid, ids[2]);
    EXPECT_EQ(lib.a[6]->uid, ids[3]);
    EXPECT_EQ(lib.a[7]->uid, ids[7]);

    TmicroLibrary numbered;
    // Sorted as text these would give -4, 10, 100, 9; the expected order shows that numbers are
    // compared.
    for (const int32_t n : {100, 9, -4, 10}) {
        TmicroLibraryItem& e = *numbered.a[static_cast<std::size_t>(numbered.add(obPoint))];
        e.UserStyleNum = n;
        e.name = std::to_string(n);
    }
    numbered.sortByStyleNumber(obPoint);
    const std::vector<std::string> sorted = names(numbered);
    EXPECT_EQ(std::vector<std::string>(sorted.begin() + 4, sorted.end()),
              (std::vector<std::string>{"-4", "9", "10", "100"}));
}

TEST_F(StyleSet, LoadListFiltersByNameAndNumber) {
    TmicroLibrary lib;
    for (const auto& [name, n] :
         {std::pair{"Main road", 1}, std::pair{"Minor road", 20}, std::pair{"Track", 300}}) {
        TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(lib.add(obLine))];
        e.name = name;
        e.UserStyleNum = n;
    }
    plat::TStringList list;
    // The default is listed although its number, -1, lies outside 0 to 9999. Each call refills the
    // list instead of adding to it.
    lib.loadList(obLine, "", list, true, 9999, 0);
    EXPECT_EQ(list.text("|"), "global default line|Main road|Minor road|Track|");
    lib.loadList(obLine, "ROAD", list, true, 9999, 0);
    EXPECT_EQ(list.text("|"), "Main road|Minor road|");
    // The upper bound comes before the lower: of 1, 20 and 300, only 20 lies within 10 to 100.
    lib.loadList(obLine, "", list, false, 100, 10);
    EXPECT_EQ(list.text("|"), "Minor road|");
    // When nothing matches, the list falls back to the type's default, and its object is the entry
    // in the set itself.
    lib.loadList(obLine, "river", list, false, 9999, 0);
    EXPECT_EQ(list.text("|"), "global default line|");
    EXPECT_EQ(list.objects(0), lib.a[1].get());
    lib.loadList(obText, list);
    EXPECT_EQ(list.count(), 1);
    // Now no text entry is left, so loadList adds one to the set to have something to list.
    lib.clearDefaults();
    lib.loadList(obText, list);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(lib.a.back()->obtype, obText);
}

// A legend set follows the style files its entries came from: a file newer than the legend's
// own is read again, an older one is not; the project's own set is always followed.
TEST_F(StyleSet, UpdateLegendFromNewerFilesAndTheProjectStyles) {
    const std::string fileA = path("a.styles");
    const std::string fileB = path("b.styles");
    const std::string legendFile = path("map.legend");
    uint32_t idA = 0, idB = 0, idP = 0;
    {
        // Both sets end with this block, so the legend can get the new values only from the saved
        // files. The ids are kept to link the legend entries to them.
        TmicroLibrary a;
        TmicroLibraryItem& e = *a.a[static_cast<std::size_t>(a.add(obLine))];
        e.name = "A new";
        e.codes = {{10001, 70}};
        idA = e.uid;
        ASSERT_TRUE(a.savetofile(fileA));
        TmicroLibrary b;
        TmicroLibraryItem& f = *b.a[static_cast<std::size_t>(b.add(obPoint))];
        f.name = "B new";
        idB = f.uid;
        ASSERT_TRUE(b.savetofile(fileB));
    }
    TmicroLibrary project;
    TmicroLibraryItem& p = *project.a[static_cast<std::size_t>(project.add(obPolygon))];
    p.name = "P new";
    p.codes = {{601, 3}};
    idP = p.uid;
    r_microLibrary::projectStyles = &project;
    r_microLibrary::projectStylefile = path("project.geo");
    home->writeFile("project.geo", "[legend]\n");

    TmicroLibrary legend;
    auto entry = [&](uint32_t id, int32_t type, const std::string& file) {
        TmicroLibraryItem& e = *legend.a[static_cast<std::size_t>(legend.add(type))];
        // Replaces the drawn id with that of the source entry, by which the update finds its
        // match.
        e.uid = id;
        e.name = "old";
        e.legStylefile = file;
        e.legAutoUpdate = true;
        e.legName = "kept name";
        e.heightmm = 9;
        return &e;
    };
    TmicroLibraryItem* ea = entry(idA, obLine, fileA);
    TmicroLibraryItem* eb = entry(idB, obPoint, fileB);
    TmicroLibraryItem* ep = entry(idP, obPolygon, r_microLibrary::projectStylefile);
    ASSERT_TRUE(legend.savetofile(legendFile));
    legend.fname = legendFile;
    using namespace std::chrono_literals;
    // The times are set by hand around the legend's own, so the result does not depend on how fast
    // the files were written. The project file is made older too, to show that its age does not
    // matter.
    const auto now = std::filesystem::last_write_time(legendFile);
    std::filesystem::last_write_time(fileA, now + 1h);
    std::filesystem::last_write_time(fileB, now - 1h);
    std::filesystem::last_write_time(r_microLibrary::projectStylefile, now - 1h);
    legend.updateLegend();
    // An update takes over the name and codes, but what belongs to the legend entry (legName,
    // heightmm, legAutoUpdate) is kept.
    EXPECT_EQ(ea->name, "A new");
    EXPECT_EQ(ea->codes, (Tpoints{{10001, 70}}));
    EXPECT_EQ(ea->legName, "kept name");
    EXPECT_EQ(ea->heightmm, 9);
    EXPECT_TRUE(ea->legAutoUpdate);
    EXPECT_EQ(eb->name, "old");
    EXPECT_EQ(ep->name, "P new");
    EXPECT_EQ(ep->codes, (Tpoints{{601, 3}}));
    EXPECT_EQ(ep->legName, "kept name");
    // The pointer refers to a local set and would dangle for later tests once this one returns.
    r_microLibrary::projectStyles = nullptr;
    r_microLibrary::projectStylefile.clear();
}

} // namespace
} // namespace qv::TmicroLibrary_test

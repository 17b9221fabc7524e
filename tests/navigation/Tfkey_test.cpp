// The function-key table and the system gazetteers' lists in the settings files.
#include "navigation/Tfkey.h"
#include "navigation/Tgaz.h"

#include "foundation/FoundationFixture.h"
#include "foundation/TQVini.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

namespace qv::Tfkey_test {
namespace {

class FkeyTest : public test::FoundationFixture {};

// A missing section gives the default bindings, while a section that is there, even with nothing
// but F2=0, starts from no bindings at all. F13 lies beyond the twelve keys and "junk" is no
// number, so neither binds anything.
TEST_F(FkeyTest, DefaultsOnlyWithoutTheSection) {
    struct Case {
        const char* text;
        std::array<int32_t, 12> keys;
    };
    const Case cases[] = {
        {"[settings]\r\nx=1\r\n", {1, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0}},
        {"[fkeys]\r\nF2=0\r\n", {}},
        {"[fkeys]\r\nF4=5\r\nF12=1021\r\nF13=7\r\nF1=junk\r\n",
         {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1021}},
    };
    for (const Case& c : cases) {
        TQVini ini(home->writeFile("s.ini", c.text));
        Tfkey k;
        k.loadfromIni(ini, "fkeys");
        // Keys count from 1 and the array from 0: F12's 1021 is at index 11.
        for (int32_t n = 1; n <= 12; ++n)
            EXPECT_EQ(k.getkey(n), c.keys[static_cast<std::size_t>(n - 1)]) << c.text << " F" << n;
    }
}

TEST_F(FkeyTest, WritingEmptiesTheSectionAndWritesBoundKeysOnly) {
    TQVini ini(home->writeFile("s.ini", "[fkeys]\r\nF1=1\r\nF9=3\r\n"));
    Tfkey k;
    k.setkey(3, 1056);
    // Key 13 does not exist; the call is ignored, as the single line read back below shows.
    k.setkey(13, 7);
    // F1 and F9 stand in the file but were never loaded into k, so emptying the section first
    // removes them.
    k.saveToIni(ini, "fkeys");
    plat::TStringList lines;
    ini.ReadSectionWithValues("fkeys", lines);
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines[0], "F3=1056");

    Tfkey none;
    // The section must stay although it holds nothing, for without it the next load would bring
    // the defaults back.
    none.saveToIni(ini, "fkeys");
    EXPECT_TRUE(ini.sectionExists("fkeys"));
    EXPECT_EQ(ini.valueCount("fkeys"), 0);
    // An empty section reads as no bindings, not as the defaults.
    Tfkey back;
    back.loadfromIni(ini, "fkeys");
    EXPECT_EQ(back.getkey(1), 0);
}

TEST_F(FkeyTest, OptionsListTheFifteenNamedActions) {
    plat::TStringList list;
    // Must be gone afterwards: the list is emptied before it is filled.
    list.add("stale");
    Tfkey::getoptions(list);
    ASSERT_EQ(list.count(), 15);
    EXPECT_EQ(list[0], "none");
    EXPECT_EQ(list.tag(0), 0);
    EXPECT_EQ(list[14], "join_tool");
    EXPECT_EQ(list.tag(14), 1056);
    EXPECT_EQ(Tfkey::getname(1012), "edit tool");
    // A number without a named action answers an empty text.
    EXPECT_EQ(Tfkey::getname(1001), "");
    EXPECT_EQ(Tfkey::getname(8), "");
}

TEST_F(FkeyTest, GazetteersLoadOnlyQualifyingSectionsAndWriteTheFileForm) {
    const std::string text = "[gazetteers]\r\ngazetteers=2\r\n\r\n"
                             "[gazetteer:Towns]\r\nA=1.00,2.00,10000\r\nB=3.00,4.00,5000\r\n\r\n"
                             "[gazetteer:empty]\r\n\r\n"
                             "[gazetteer:TOWNS]\r\nC=5,6,7\r\n\r\n"
                             "[other]\r\nD=1,2,3\r\n";
    Tgaz g;
    g.loadfromIni("gazetteers", TQVini(home->writeFile("g.gaz", text)));
    // The section without lines is skipped, and "TOWNS" is "Towns" again when letter case is
    // ignored, so the first one stays. The count of 2 in the file is not held against the result.
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.getname(0), "Towns");
    EXPECT_EQ(g.getgaz(0).size(), 2u);
    EXPECT_FALSE(g.fchanged);

    std::vector<std::string> lines;
    ASSERT_TRUE(g.savetoList(lines));
    // The count is written anew from what is held, 1 instead of the 2 that was read.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[gazetteers]", "gazetteers=1", "", "[gazetteer:Towns]",
                                        "A=1.00,2.00,10000", "B=3.00,4.00,5000", ""}));

    // Without a count above 0 nothing loads.
    g.loadfromIni("gazetteers",
                  TQVini(home->writeFile("z.gaz", "[gazetteers]\r\ngazetteers=0\r\n"
                                                  "[gazetteer:Towns]\r\nA=1,2,3\r\n")));
    // The load has also dropped the "Towns" held from before.
    EXPECT_EQ(g.count(), 0);
    lines.clear();
    EXPECT_FALSE(g.savetoList(lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(g.addGazetteer("x"), 0);
    // The name exists but for its case, so the index of the existing gazetteer is answered and
    // none is added.
    EXPECT_EQ(g.addGazetteer("X"), 0);
    EXPECT_TRUE(g.fchanged);
}

} // namespace
} // namespace qv::Tfkey_test

/*
 * Checks how TtokenMan replaces names in angle brackets by values, and how it keeps its own tokens
 * in a file. Values come from the project's list, the custom list and the built-in ones in fixed,
 * with live answers from a view or a navigation handler where one is attached. A text goes in and
 * comes out through key when doDetoken is used, or as argument and result of detoken. The file is
 * read when a manager is constructed and written when it is destroyed, so the file tests put each
 * manager in a block of its own.
 */
#include "page/TtokenMan.h"

#include "foundation/FoundationFixture.h"
#include "foundation/TdateMan.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_date.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {
namespace TtokenMan_test {

// Binary mode keeps the "\r\n" line ends and the raw bytes, which the file tests compare exactly.
// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TtokenManTest : public FoundationFixture {};

TEST_F(TtokenManTest, SubstitutesTokensInTexts) {
    TtokenMan t(home->path() + "system.tokens", false);
    t.projectName = "Farm";
    t.projectList().add("Owner=J. Smith");
    // "shared" stands in both lists with different values, so the result tells which list is asked
    // first.
    t.projectList().add("shared=from the project");
    t.list.add("shared=from the system");
    t.list.add("road=A1");
    struct Case {
        const char* name;
        const char* text;
        const char* result;
    };
    // A second "<" ends the open token, drops its name and is itself copied as text. So "<abc<x"
    // loses "abc", gives "<" and goes on with "x", and "a << b" is the same case with an empty
    // name. An unknown token leaves its name in lower case without the brackets, and <OS6> goes
    // the same way while the constructor's second argument is false.
    const Case cases[] = {
        {"project token in any case", "by <OWNER>.", "by J. Smith."},
        {"two < give one", "a << b", "a < b"},
        {"a name before the second < is dropped", "<abc<x", "<x"},
        {"> outside a token copied", "x > y", "x > y"},
        {"open token at the end dropped", "end <road", "end "},
        {"unknown token in lower case", "<Foo>", "foo"},
        {"project token over custom token", "<shared>", "from the project"},
        {"custom system token", "<road>", "A1"},
        {"grid reference without uk services", "<OS6>", "os6"},
        {"project name and title", "<project name>/<Project Title>", "Farm/Farm"},
        {"data tokens are empty on a page", "[<data:height>]", "[]"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases) {
        // The manager is its own sender here: key carries the text in and is overwritten with the
        // result.
        t.key = c.text;
        t.doDetoken(&t);
        EXPECT_EQ(t.key, c.result) << c.name;
    }
    t.projectName.clear();
    EXPECT_EQ(t.detoken("<project title>"), "") << "an unnamed project gives empty text";
}

TEST_F(TtokenManTest, BuiltInsFollowTheViewAndTheStartDate) {
    TtokenMan t("", true);
    EXPECT_EQ(t.detoken("<scale>"), "10000") << "no view: the stored value";
    Tview view;
    view.setscale(25000);
    view.centrex = 455123.6;
    view.centrey = 206789.2;
    view.projection = "British National Grid";
    t.view = &view;
    EXPECT_EQ(t.detoken("<scale>"), units->scalestr(25000));
    // Coordinates are rounded to whole numbers, not cut off: 455123.6 gives 455124 and 206789.2
    // gives 206789.
    EXPECT_EQ(t.detoken("<centre x>,<centre y>"), "455124,206789");
    EXPECT_EQ(t.detoken("<projection>"), "British National Grid");
    EXPECT_EQ(t.detoken("<OS6>"), Tunits::OrdnanceSurveyStr(455123.6, 206789.2, 81));
    EXPECT_EQ(t.detoken("<os10>"), Tunits::OrdnanceSurveyStr(455123.6, 206789.2, 83));
    EXPECT_FALSE(t.detoken("<os6>").empty());

    // The long date is the manager's start, not the moment of drawing.
    const std::string stored =
        TtokenMan::valueOf(t.fixed[TtokenMan::indexOfToken(t.fixed, "long date")]);
    const double now = dateman->DateTimeFromJulian(dateman->NowJD());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored, dateman->LongDateStrDT(now));
    // A date other than today's is put in the list, so an answer taken from the clock at this
    // moment would not match.
    const std::string start = dateman->LongDateStrDT(now - 3);
    t.fixed.setString(TtokenMan::indexOfToken(t.fixed, "long date"), "long date=" + start);
    EXPECT_EQ(t.detoken("<long date>"), start);
}

TEST_F(TtokenManTest, GazetteerLocationAsksTheNavigation) {
    TtokenMan t("", false);
    struct Nav : plat::TObject {
        int asked = 0;
        void answer(plat::TObject* sender) {
            ++asked;
            dynamic_cast<TqvObject&>(*sender).key = "Ben Nevis";
        }
    } nav;
    // Text left in key beforehand shows that without a handler the result is empty and not
    // whatever key last held.
    t.key = "stale";
    EXPECT_EQ(t.getToken("gazetteer location"), "") << "no handler: empty";
    t.onNeedLocation = {&nav, &Nav::answer};
    // The handler answers through the same key that holds the text being worked on. "At " and "!"
    // must therefore survive the handler overwriting it with the place name.
    t.key = "At <gazetteer location>!";
    t.doDetoken(&t);
    EXPECT_EQ(t.key, "At Ben Nevis!");
    EXPECT_EQ(nav.asked, 1);
}

TEST_F(TtokenManTest, ListsAndQueryTokens) {
    TtokenMan t("", false);
    t.projectList().add("p=1");
    t.list.add("s=2");
    plat::TStringList& all = t.getAll();
    // The rows come in the order project, custom, built-in, and ListID tells which group a row
    // belongs to. getSys below gives the same list without the project rows.
    ASSERT_EQ(all.count(), 2 + t.fixed.count());
    EXPECT_EQ(all[0], "p=1");
    EXPECT_EQ(Tos::ListID(all, 0), TtokenMan::idProject);
    EXPECT_EQ(Tos::ListID(all, 1), TtokenMan::idCustom);
    EXPECT_EQ(Tos::ListID(all, 2), TtokenMan::idBuiltIn);
    plat::TStringList& sys = t.getSys();
    EXPECT_EQ(sys.count(), 1 + t.fixed.count());
    EXPECT_EQ(sys[0], "s=2");
    plat::TStringList q;
    t.addQueryTokens(q);
    // Query tokens are bare names in brackets, without values: the project name first, then the
    // project's and the custom tokens. Of the built-in ones, only the project name appears.
    EXPECT_EQ(q.text("|"), "<project name>|<p>|<s>|");
    EXPECT_TRUE(t.tokenExists("P"));
    EXPECT_TRUE(t.tokenExists("Long Date"));
    EXPECT_FALSE(t.tokenExists("OS6")) << "grid references only with uk services";
}

TEST_F(TtokenManTest, SystemTokensFileIsWrittenAtExitOnlyWhenChanged) {
    const std::string file = home->path() + "system.tokens";
    // Windows-1252 bytes (not UTF-8) read as such; a line without "=" is a name alone.
    home->writeFile("system.tokens", "caf\xE9=tea\r\nbare\r\n");
    {
        // The name is found by its UTF-8 spelling although the file holds the single byte E9, so
        // the text is converted on reading. The bare name exists but has an empty value.
        TtokenMan t(file, false);
        EXPECT_EQ(t.detoken("<café>|<bare>|"), "tea||");
    }
    EXPECT_EQ(readFile(file), "caf\xE9=tea\r\nbare\r\n") << "unchanged: not written";
    {
        TtokenMan t(file, false);
        t.list.add("town=Dún Laoghaire ₤");
        // The destructor at the end of this block looks at this flag to decide whether to write
        // the file.
        t.changed = true;
    }
    const std::string written = readFile(file);
    // The letters é and ú exist in Windows-1252, but ₤ does not, so the whole file changes
    // encoding, including the older "café" line. No byte order mark is put in front.
    EXPECT_EQ(written, "café=tea\r\nbare\r\ntown=Dún Laoghaire ₤\r\n")
        << "a character outside Windows-1252 makes the file UTF-8";
    // Reading the file back shows that the loader tells UTF-8 from Windows-1252 by itself.
    TtokenMan back(file, false);
    EXPECT_EQ(back.getToken("town"), "Dún Laoghaire ₤");
    // rfind with position 0 matches only at the start of the name, so this looks for names that
    // begin with ".qv-".
    for (const auto& e : std::filesystem::directory_iterator(home->path()))
        EXPECT_NE(e.path().filename().string().rfind(".qv-", 0), 0u)
            << "no temporary file left: " << e.path();
}

TEST_F(TtokenManTest, AnUnreadableTokenFileIsNeverWrittenOver) {
    // A folder where the file should be cannot be read as a file.
    const std::string file = home->path() + "system.tokens";
    std::filesystem::create_directory(file);
    {
        TtokenMan t(file, false);
        EXPECT_TRUE(t.unreadable);
        t.list.add("a=b");
        // Even with the changed flag set, a manager that could not read its file must not write it
        // at exit, or tokens it never saw would be lost.
        t.changed = true;
    }
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_TRUE(logged("could not be read"));
}

TEST_F(TtokenManTest, NamesAndValuesThatWouldBreakATokenLineAreRefused) {
    // A name ends at the first "=", the brackets mark a token in a text, and a line break would
    // split the entry. "a=b" with the value "c" would be read back as "a" with the value "b=c". A
    // value may hold "=" and brackets, but no line break.
    for (const char* bad : {"a=b", "a<b", "a>b", "a\nb", "a\rb"})
        EXPECT_FALSE(TtokenMan::validName(bad)) << bad;
    EXPECT_TRUE(TtokenMan::validName("project owner"));
    EXPECT_TRUE(TtokenMan::validValue("x = <y>"));
    EXPECT_FALSE(TtokenMan::validValue("two\nlines"));
}

} // namespace TtokenMan_test
} // namespace qv::test

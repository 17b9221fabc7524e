/*
 * Checks how full file names become stored names that begin with a folder token, and how they are
 * read back. enToken and detoken work against a root the caller passes, while checkpath and
 * checkPathReverse use the program's own folders and, for the path token, the folder of a
 * reference file. checkpath also looks on disk, so the fixture first lays out a small tree under
 * home.
 */
#include "FoundationFixture.h"
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Folders.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::PathTokens_test {
namespace {

using test::FoundationFixture;

class PathTokensTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        docs = plat::folders().documents;
        os->setBaseDir(home->path() + "prog/bin/");
        // Read back from os instead of built by hand, so that expected names carry the folder as
        // os keeps it, with its closing slash.
        prog = os->fbasedir;
        // One file for each folder a token can stand for, in this order: root, root parent,
        // mydocs, my data and path.
        home->writeFile("prog/bin/tool.txt", "t");
        home->writeFile("prog/shared.txt", "s");
        home->writeFile("Documents/d.txt", "d");
        home->writeFile("Documents/Quorvane/My Maps/m.dra", "m");
        home->writeFile("refdir/near.dra", "n");
    }
    std::string docs;
    std::string prog;
};

TEST_F(PathTokensTest, TokensAgainstTheCallersRoot) {
    ASSERT_EQ(docs, home->path() + "Documents/");
    struct Row {
        const char* name;
        std::string root;
        std::string full;
        std::string stored;
    };
    // With root /data/proj/ the parent is /data/, so /data/other/x.shp is stored as the root
    // parent token plus other/x.shp. A name below the root lies below the parent too, but takes
    // the root token. Letter case counts here, unlike in checkPathReverse, so /DATA/PROJ/A.DRA
    // stays as it is under /Data/proj.
    const Row rows[] = {
        {.name = "root without its slash",
         .root = "/proj",
         .full = "/proj/a.dra",
         .stored = "<root>a.dra"},
        {.name = "below the root",
         .root = "/data/proj/",
         .full = "/data/proj/maps/a.dra",
         .stored = "<root>maps/a.dra"},
        {.name = "beside the root",
         .root = "/data/proj/",
         .full = "/data/other/x.shp",
         .stored = "<root parent>other/x.shp"},
        {.name = "parent of a top folder is /",
         .root = "/proj/",
         .full = "/x.shp",
         .stored = "<root parent>x.shp"},
        {.name = "documents",
         .root = "/data/proj/",
         .full = docs + "m/a.dra",
         .stored = "<mydocs>m/a.dra"},
        {.name = "folders compare with letter case",
         .root = "/Data/proj",
         .full = "/DATA/PROJ/A.DRA",
         .stored = "/DATA/PROJ/A.DRA"},
        {.name = "elsewhere", .root = "/data/proj/", .full = "/usr/x", .stored = "/usr/x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(os->enToken(row.root, row.full), row.stored);
        EXPECT_EQ(os->detoken(row.root, row.stored), row.full);
    }
}

TEST_F(PathTokensTest, DetokenReadsOnlyALeadingToken) {
    struct Row {
        const char* name;
        std::string root;
        std::string stored;
        std::string full;
    };
    // A token counts only as the very first characters and in its exact spelling; a blank before
    // it or capitals make it plain text that comes back unchanged. Backslashes after a token
    // become slashes. An empty root leaves the root token standing instead of expanding it to a
    // relative name.
    const Row rows[] = {
        {.name = "empty root keeps the token",
         .root = "",
         .stored = "<root>a.dra",
         .full = "<root>a.dra"},
        {.name = "empty root: no folder either",
         .root = "",
         .stored = "/p/a.dra",
         .full = "/p/a.dra"},
        {.name = "Windows separators after a token",
         .root = "/proj",
         .stored = "<root>sub\\a.dra",
         .full = "/proj/sub/a.dra"},
        {.name = "token not at the start",
         .root = "/proj",
         .stored = "x<root>a",
         .full = "x<root>a"},
        {.name = "token after a blank",
         .root = "/proj",
         .stored = " <mydocs>a",
         .full = " <mydocs>a"},
        {.name = "token in other letter case",
         .root = "/proj",
         .stored = "<ROOT>a",
         .full = "<ROOT>a"},
        {.name = "unknown token", .root = "/proj", .stored = "<my data>a", .full = "<my data>a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(os->detoken(row.root, row.stored), row.full);
    }
    // With an empty root no token is written either, so the name stays readable.
    EXPECT_EQ(os->enToken("", "/proj/a.dra"), "/proj/a.dra");
}

TEST_F(PathTokensTest, CheckpathResolvesStoredNamesAgainstTheProgramsFolders) {
    const std::string ref = home->path() + "refdir/project.qvp";
    struct Row {
        const char* name;
        std::string reference;
        std::string stored;
        bool asFolder;
        bool found;
        std::string resolved;
    };
    // The answer and the rewritten name are separate results. A name with a token stays expanded
    // even when nothing is found, while a plain name found nowhere is emptied. On a hit the name
    // takes the spelling on disk, as BIN and Tool.TXT show. The kind must match too: tool.txt
    // fails when a folder is wanted.
    const Row rows[] = {
        {"program folder", "", "<root>tool.txt", false, true, prog + "tool.txt"},
        {"its parent", "", "<root parent>shared.txt", false, true,
         home->path() + "prog/shared.txt"},
        {"documents", "", "<mydocs>d.txt", false, true, docs + "d.txt"},
        {"reference file's folder", ref, "<path>near.dra", false, true,
         home->path() + "refdir/near.dra"},
        {"no reference: the rest alone", "", "<path>near.dra", false, false, "near.dra"},
        {"expanded name kept when missing", "", "<root>gone.txt", false, false, prog + "gone.txt"},
        {"Windows separators and letter case", "", "<root parent>BIN\\Tool.TXT", false, true,
         prog + "tool.txt"},
        {"folder wanted", "", "<root parent>bin", true, true, home->path() + "prog/bin"},
        {"file is no folder", "", "<root>tool.txt", true, false, prog + "tool.txt"},
        {"plain existing name", "", docs + "d.txt", false, true, docs + "d.txt"},
        {"plain name found in the program folder", "", "tool.txt", false, true, prog + "tool.txt"},
        {"plain name found nowhere is cleared", "", "nowhere.txt", false, false, ""},
        {"token not at the start is plain text", "", "x<root>tool.txt", false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = row.stored;
        EXPECT_EQ(os->checkpath(row.reference, name, row.asFolder), row.found);
        EXPECT_EQ(name, row.resolved);
    }
    std::string shortForm = "<root>tool.txt";
    EXPECT_TRUE(os->checkpath(shortForm));
    EXPECT_EQ(shortForm, prog + "tool.txt");
}

TEST_F(PathTokensTest, CheckPathReverseStoresTheFirstMatchingFolder) {
    const std::string ref = home->path() + "refdir/project.qvp";
    struct Row {
        const char* name;
        std::string reference;
        std::string full;
        std::string stored;
    };
    // The first matching folder wins: prog/bin/Sub/Tool.txt also lies below prog/, yet it gets the
    // root token because the program folder is tried before its parent. The files need not exist;
    // SetUp creates neither Sub/Tool.txt nor Maps/a.dra.
    const Row rows[] = {
        {.name = "reference folder first",
         .reference = ref,
         .full = home->path() + "refdir/Near.dra",
         .stored = "<path>Near.dra"},
        {.name = "program folder before its parent",
         .reference = "",
         .full = prog + "Sub/Tool.txt",
         .stored = "<root>Sub/Tool.txt"},
        {.name = "folder compared ignoring case, rest keeps its own",
         .reference = "",
         .full = plat::asciiUpper(prog) + "Sub/Tool.txt",
         .stored = "<root>Sub/Tool.txt"},
        {.name = "program's parent",
         .reference = "",
         .full = home->path() + "prog/x.txt",
         .stored = "<root parent>x.txt"},
        {.name = "documents",
         .reference = "",
         .full = docs + "Maps/a.dra",
         .stored = "<mydocs>Maps/a.dra"},
        {.name = "elsewhere",
         .reference = "",
         .full = "/usr/share/a.dra",
         .stored = "/usr/share/a.dra"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(os->checkPathReverse(row.reference, row.full), row.stored);
    }
}

TEST_F(PathTokensTest, MyDataIsSetByTheFirstNameThatUsesIt) {
    const std::string myMaps = plat::folders().myMaps;
    ASSERT_TRUE(os->defaultDataDir.empty());
    // While defaultDataDir is empty, the maps folder is known only as a part of documents, so the
    // longer mydocs name comes out.
    EXPECT_EQ(os->checkPathReverse(myMaps + "m.dra"), "<mydocs>Quorvane/My Maps/m.dra");
    std::string name = "<my data>m.dra";
    EXPECT_TRUE(os->checkpath(name));
    EXPECT_EQ(name, myMaps + "m.dra");
    EXPECT_EQ(os->defaultDataDir, myMaps);
    // The same call now answers differently, because checkpath has filled defaultDataDir and that
    // folder wins over documents, which contains it.
    EXPECT_EQ(os->checkPathReverse(myMaps + "m.dra"), "<my data>m.dra");
}

TEST_F(PathTokensTest, MyDataFolderNameGoesThroughTheWordList) {
    const std::string words = home->writeFile("words.txt", "general.My Maps=\"Mes Cartes\"\n");
    // The word list must be loaded before the first my data name is resolved, because resolving it
    // sets defaultDataDir.
    os->setLanguage(words);
    // c.dra exists only in the translated folder, so finding it proves that the folder name came
    // from the word list.
    home->writeFile("Documents/Quorvane/Mes Cartes/c.dra", "c");
    std::string name = "<my data>c.dra";
    EXPECT_TRUE(os->checkpath(name));
    EXPECT_EQ(os->defaultDataDir, docs + "Quorvane/Mes Cartes/");
}

} // namespace
} // namespace qv::PathTokens_test

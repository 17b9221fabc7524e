/*
 * Saves projects to .geo files and opens them again, checking both the text on disk and the state
 * of the project that was read. A test fills a project from make(), or writes a project text by
 * hand, then passes it through saveAs or Open. Results are often read into a second project, so
 * that values left in the first cannot hide a loss on the way. Further tests cover older file
 * versions, damaged values, unreadable names and the .livelayer and .styles files kept beside the
 * project. Two globals matter here as well: opening a project sets projection, and tokenman is
 * swapped for a local manager in the token test.
 */
#include "ProjectFixture.h"

#include "foundation/Tos.h"
#include "page/Tfurniture.h"
#include "page/TtokenMan.h"
#include "project/Tlayer.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/AsUser.h"
#include "ukdata/TprojectionBase.h"

#include <cmath>
#include <filesystem>

namespace qv::test {
namespace {

using ProjectFile = ProjectFixture;

// Section names of a file in order.
std::vector<std::string> sectionsIn(const std::string& text) {
    // Walks the text line by line, splitting at CRLF only, and keeps the lines that start with "["
    // without their first and last characters. For "[Map]\r\n" the end is 5, substr(1, 3) gives
    // "Map", and the next start is 7, which ends the loop.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        // A last line without a line break runs to the end of the text; the step of 2 below then
        // passes the size and stops the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line.front() == '[')
            out.push_back(line.substr(1, line.size() - 2));
        at = end + 2;
    }
    return out;
}

TEST_F(ProjectFile, WritesSectionsInOrderAndReadsThemBack) {
    Tproject& p = make();
    const std::string dir = path("maps/");
    const std::string layerFile = drawing("maps/roads.dra", {{0, 0}, {100, 100}});
    p.layers->add(layerFile);
    p.live->fg->add(6, square(10, 10, 5))->updateBounds();
    // The messages are one string parted by "|". The second holds an equals sign, to show that
    // only the first one on a file line parts key from value.
    p.layers->copyrightmessages = "A|B=x|C";
    // This target lies in the project's own folder, so the file holds it with <root> in place of
    // the folder. The web address in the next shortcut must pass through untouched.
    p.shortcuts.add("next=open," + dir + "b.geo");
    p.shortcuts.add("web=http://example.org/a,b");
    p.gaz.add("Hill=100.00,200.00,5000.00");
    p.tokens.add("owner=Ann");
    p.title = "T";
    const std::string geo = dir + "x.geo";
    ASSERT_TRUE(p.saveAs(geo));
    const std::string text = slurp(geo);
    EXPECT_EQ(sectionsIn(text), (std::vector<std::string>{
                                    "Project", "Map", "live", "Map-layer 1", "copyright messages",
                                    "shortcuts", "gazetteer", "tokens", "page", "furniture-1"}));
    const std::size_t map = text.find("[Map]");
    const std::size_t projAt = text.find("projection=", map);
    EXPECT_LT(projAt, text.find("layers=1", map));
    EXPECT_LT(text.find("layers=1", map), text.find("copyright font=", map));
    EXPECT_LT(text.find("copyright font=", map), text.find("copyright font size=", map));
    // The keys are running numbers that start at 2, so three messages take 2, 3 and 4.
    EXPECT_NE(text.find("[copyright messages]\r\n2=A\r\n3=B=x\r\n4=C\r\n"), std::string::npos);
    EXPECT_NE(text.find("next=open,<root>b.geo"), std::string::npos);
    EXPECT_NE(text.find("web=http://example.org/a,b"), std::string::npos);
    EXPECT_TRUE(exists(dir + "x.livelayer"));
    EXPECT_EQ(configparserReads(geo), "");

    // Read back; re-saving our own output gives the same bytes.
    Tproject& q = make();
    q.Open(geo);
    EXPECT_EQ(q.fname, geo);
    EXPECT_EQ(q.layers->copyrightmessages, "A|B=x|C");
    ASSERT_EQ(q.shortcuts.count(), 2);
    // On reading, <root> turns back into the full folder, so the shortcut equals the one first
    // added.
    EXPECT_EQ(q.shortcuts[0], "next=open," + dir + "b.geo");
    EXPECT_EQ(q.gaz.count(), 1);
    EXPECT_EQ(q.tokens[0], "owner=Ann");
    EXPECT_EQ(q.layers->getcount(), 1);
    EXPECT_EQ(q.live->fg->getcount(), 1);
    EXPECT_EQ(q.furniture->sectionNames(), (std::vector<std::string>{"page", "furniture-1"}));
    // The bytes compared are those of this save and the next one, made by r. The first save, from
    // a project built in memory, is not part of the comparison.
    ASSERT_TRUE(q.saveAs(geo));
    const std::string ours = slurp(geo);
    EXPECT_EQ(configparserReads(geo), "");
    Tproject& r = make();
    r.Open(geo);
    ASSERT_TRUE(r.saveAs(geo));
    EXPECT_EQ(slurp(geo), ours);
}

TEST_F(ProjectFile, ShortcutsWithTheirWorstContentsReadBackWhole) {
    const std::string dir = path("maps/");
    // Each line strains the key=value form in its own way: a bar, colon or comma in the text, a
    // caption that looks like a section header, no equals sign, quotes, a letter outside ASCII,
    // and a line of over 20000 characters. The result is compared as a whole list, so the order
    // counts too.
    const std::vector<std::string> lines{
        "Harbour|load project: " + dir + "h.geo=open," + dir + "h.geo",
        "Harbour=goto,1,2,3",
        "[Boxed]=close",
        " [Blank first]=save",
        "No equals sign",
        "Quoted \"name\"=view,\"" + dir + "q.pdf\"",
        "Odd|kind=zoom,1,2,3",
        "Run=script," + dir + "a, b.txt",
        "Überweg=previous",
        "Long=view," + dir + std::string(20000, 'x') + ".pdf",
    };
    std::filesystem::create_directories(dir);
    Tproject& p = make();
    for (const std::string& l : lines)
        p.shortcuts.add(l);
    const std::string geo = dir + "s.geo";
    ASSERT_TRUE(p.saveAs(geo));
    Tproject& q = make();
    ASSERT_TRUE(q.Open(geo));
    std::vector<std::string> back;
    for (int i = 0; i < q.shortcuts.count(); ++i)
        back.push_back(q.shortcuts[i]);
    // Index 3 is the caption with the leading blank; inserting or moving lines above means
    // changing this index.
    std::vector<std::string> expected = lines;
    // A caption's leading blank before "[" is the one thing the file cannot keep.
    expected[3] = "[Blank first]=save";
    EXPECT_EQ(back, expected);
    // Written again, the section is the same (compared whole: it is too long to print).
    const auto section = [](const std::string& text) {
        // Cuts from the header to the first blank line. With no blank line after it, the count
        // becomes huge and substr stops at the end of the text.
        const std::size_t at = text.find("[shortcuts]");
        return at == std::string::npos ? std::string()
                                       : text.substr(at, text.find("\r\n\r\n", at) - at);
    };
    const std::string first = section(slurp(geo));
    ASSERT_TRUE(q.saveAs(geo));
    // Two texts without the section would both give an empty string and compare equal, so the
    // first must be shown to hold something.
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(section(slurp(geo)) == first);
}

TEST_F(ProjectFile, ANameThatCannotBeReadLeavesTheOpenProjectAsItWas) {
    Tproject& p = make();
    p.layers->add(drawing("maps/roads.dra", {{0, 0}, {100, 100}}));
    p.live->fg->add(6, square(10, 10, 5))->updateBounds();
    const std::string geo = path("maps/x.geo");
    ASSERT_TRUE(p.saveAs(geo));
    Tproject& q = make();
    ASSERT_TRUE(q.Open(geo));
    // Gives an empty string when the project is intact and otherwise says what changed. Returning
    // text lets the same check serve as the result of the callable given to runUnprivileged below.
    const auto unchanged = [&q, &geo]() -> std::string {
        if (q.fname != geo || q.originalFileName != geo)
            return "the name changed to " + q.fname;
        if (q.layers->getcount() != 1 || q.live->fg->count() != 1)
            return "the layers or live objects were lost";
        return {};
    };
    // A folder with a project's name exists but cannot be read as a file, which makes it a
    // different case from the missing name and the empty one.
    std::filesystem::create_directories(path("maps/folder.geo"));
    for (const std::string& bad : {path("maps/gone.geo"), path("maps/folder.geo"), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(q.Open(bad));
        EXPECT_EQ(unchanged(), "");
    }
    // A file the user may not read, tried as an ordinary user.
    const std::string locked = path("maps/locked.geo");
    // The order matters: the copy is made while the source can be read, it is in the tree before
    // the tree is handed over, and its permissions go last. Root ignores permission bits, so the
    // attempt has to run as another user.
    std::filesystem::copy_file(geo, locked);
    giveTreeToUnprivileged(home->path());
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(runUnprivileged([&q, &locked, &unchanged]() -> std::string {
                  if (q.Open(locked))
                      return "opened an unreadable file";
                  return unchanged();
              }),
              "");
}

TEST_F(ProjectFile, CopyrightKeysAreNotUsedAndNoLayersWritesNoCount) {
    // The message keys 1 and 7 leave a gap, and the second value has its own equals sign. Only the
    // order of the lines and the text after the first "=" should count.
    const std::string geo =
        writeText("a.geo", "[Project]\npin=1234\n\n[Map]\nprojection=EPSG:3857\n"
                           "tool=Select\n\n[copyright messages]\n1=one\n"
                           "7=two=2\n\n");
    Tproject& p = make();
    p.Open(geo);
    EXPECT_EQ(p.layers->copyrightmessages, "one|two=2");
    EXPECT_EQ(p.projType, 69);
    EXPECT_EQ(p.layers->epsgCode, 3857);
    EXPECT_EQ(p.currentTool, 1U) << "tool names are case-sensitive";
    EXPECT_EQ(p.pin, 1234);
    ASSERT_TRUE(p.saveAs(geo));
    const std::string text = slurp(geo);
    // With no layers the key is left out altogether, not written as 0.
    EXPECT_EQ(text.find("layers="), std::string::npos);
    // The file gave an EPSG code, but saving writes the projection's name. It is compared letter
    // for letter, and the next test reads that same spelling as 69.
    EXPECT_NE(text.find("projection=Web Psuedo-Mercator"), std::string::npos);
    Tproject& q = make();
    q.Open(geo);
    EXPECT_EQ(q.projType, 69);
}

TEST_F(ProjectFile, EpsgNamesTurnIntoProjectionCodes) {
    // Code 0 is a real projection here, while "none" gives -1, so 0 must not be taken to mean
    // unset. The rows for 3942 and 3950 both fit the EPSG number less 3400: 542 and 550. EPSG:3035
    // and CRS:84 share 10000, so projType alone does not tell them apart.
    const std::pair<const char*, int32_t> cases[] = {{"EPSG:2154", 500},
                                                     {"EPSG:2157", 67},
                                                     {"EPSG:3857", 69},
                                                     {"EPSG:3942", 542},
                                                     {"EPSG:3950", 550},
                                                     {"EPSG:4326", 101},
                                                     {"EPSG:27700", 0},
                                                     {"EPSG:28992", 70},
                                                     {"EPSG:29902", 66},
                                                     {"EPSG:3035", 10000},
                                                     {"CRS:84", 10000},
                                                     {"Irish National Grid", 66},
                                                     {"Web Psuedo-Mercator", 69},
                                                     {"Unspecified XY", 99},
                                                     {"none", -1},
                                                     {"latitude and longitude", 101}};
    for (const auto& [name, code] : cases) {
        const std::string geo =
            writeText("p.geo", std::string("[Map]\nprojection=") + name + "\n\n");
        Tproject& p = make();
        p.Open(geo);
        EXPECT_EQ(p.projType, code) << name;
        // What we write reads back to the same code.
        ASSERT_TRUE(p.saveAs(geo));
        // A fresh project must get the code from the saved file alone; the failure message prints
        // that file to show the name written.
        Tproject& q = make();
        q.Open(geo);
        EXPECT_EQ(q.projType, code) << name << " written as " << slurp(geo);
    }
}

TEST_F(ProjectFile, AViewNotStoredOpensAtTheCoordinateBasesDefaultsInItsProjection) {
    // Only the projection is stored, so the centre and scale checked below cannot come from the
    // file.
    const std::string geo = writeText("p.geo", "[Map]\nprojection=EPSG:2157\n\n");
    Tproject& p = make();
    p.Open(geo);
    EXPECT_EQ(p.defaultx, 100000);
    EXPECT_EQ(p.defaulty, 100000);
    EXPECT_EQ(p.defaultscale, 10000);
    // The converter is a global pointer, so it is checked before it is used.
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->projType(), 67) << "the converter follows the project";
}

TEST_F(ProjectFile, OlderVersionsReadTheirOwnSections) {
    // Version 4: its own section names, live objects as hexadecimal text.
    const std::string dra = drawing("src.dra", {{0, 0}, {50, 50}, {90, 90}});
    // A version 4 file carries the live objects inside itself, as the bytes of a drawing spelled
    // out in hexadecimal.
    const std::string hex = hexOf(slurp(dra));
    // The layer sits beside the project file, where directory=<root> with file 1=l.dra must find
    // it.
    const std::string layer = drawing("v4/l.dra", {{0, 0}});
    const std::string geo4 = writeText(
        "v4/old.geo", "[version 4 project]\npin=2000\ntitle=Old\n\n[map 1]\ntool=select\n"
                      "centre x=10\ncentre y=20\nscale=3000\nlayers=1\n\n[layer 1]\n"
                      "directory=<root>\nfiles=1\nfile 1=l.dra\nfile type=dra\n\n[live]\ndata=" +
                          hex + "\n\n[metadata]\nread only=no\n\n");
    Tproject& p = make();
    p.Open(geo4);
    EXPECT_EQ(p.projectVersion, 4);
    EXPECT_EQ(p.currentTool, 21U);
    EXPECT_EQ(p.defaultscale, 3000);
    EXPECT_EQ(p.layers->getcount(), 1);
    EXPECT_EQ(p.live->fg->getcount(), 3);
    // Opening alone, without a save, writes the decoded bytes to a .livelayer file beside the
    // project, and they must equal the source drawing.
    EXPECT_EQ(slurp(path("v4/old.livelayer")), slurp(dra));

    // Version 3: the tool lower-cased, the start scale from the old view keys.
    const std::string geo3 =
        writeText("v3/old.geo", "[Project]\ntype=map\ntool=SELECT\n\n[Map]\nmetres per pixel=2\n"
                                "pixels per mm=4\n\n");
    Tproject& q = make();
    q.Open(geo3);
    EXPECT_EQ(q.projectVersion, 3);
    EXPECT_EQ(q.currentTool, 21U);
    // 2 metres per pixel times 4 pixels per mm is 8 metres per mm on paper, which is a scale of 1
    // to 8000.
    EXPECT_EQ(q.defaultscale, 8000);
    EXPECT_EQ(q.projectStyles(), nullptr);
}

TEST_F(ProjectFile, APageStoredAsSectionsBeforeReadsBackThroughTheTree) {
    // The page of a new project as projects were stored while their page sections were kept as
    // text, with a picture in the project's folder.
    const std::string picture = home->writeFile("pg/maps/a.png", "not read here");
    // The parent key builds the tree: 0 puts the map on the sheet itself, and parent=1 puts the
    // picture inside the item whose id is 1.
    const std::string geo = writeText(
        "pg/old.geo",
        "[Project]\npin=1\n\n[Map]\nlayers=0\n\n[page]\npaper width=420.000000\n"
        "paper height=297.000000\n\n[furniture-1]\nparent=0\nid=1\nleft mm=12\ntop mm=12\n"
        "width mm=396.000000\nheight mm=273.000000\nmargin mm=3.000000\nline width=0.200000\n"
        "line colour=-1\npanel colour=16777215\npanel opacity=100\nedges=30\n"
        "anchor=top left,top right,bottom left,bottom right\ntype=map\nscale=25000.000000\n"
        "centre x=100000.000000\ncentre y=200000.000000\nshow preview=yes\ncollar type=4\n"
        "outer collar=5\n\n[furniture-2]\nparent=1\nid=2\nleft mm=5\ntop mm=6\n"
        "width mm=40\nheight mm=30\nfilename=<root>maps/a.png\ntype=image\n\n");
    Tproject& p = make();
    p.Open(geo);
    Tfurniture& f = *p.furniture;
    EXPECT_DOUBLE_EQ(f.root->fwidth, 420);
    // The count is asserted because item(0) is used straight after it.
    ASSERT_EQ(f.root->count(), 1);
    Tpageitem& map = *f.root->item(0);
    EXPECT_EQ(map.itemType(), piMap);
    EXPECT_DOUBLE_EQ(map.mapData->scale, 25000);
    EXPECT_DOUBLE_EQ(map.mapData->centrey, 200000);
    EXPECT_EQ(map.mapData->collarType, 4);
    EXPECT_DOUBLE_EQ(map.mapData->collarwidth, 5);
    ASSERT_EQ(map.count(), 1);
    // The project lies in pg/, so <root>maps/a.png must open out to the full path of the picture
    // written above.
    EXPECT_EQ(map.item(0)->filename, picture);
    TStringList before;
    f.SaveToList(*f.root, before);

    // The copy goes into the same folder, so <root> stands for the same place and the picture's
    // path is unchanged on reading.
    const std::string copy = path("pg/copy.geo");
    ASSERT_TRUE(p.saveAs(copy));
    const std::string text = slurp(copy);
    EXPECT_NE(text.find("[furniture-2]\r\nparent=1\r\nid=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("filename=<root>maps/a.png"), std::string::npos);
    EXPECT_NE(text.find("scale=25000.000000"), std::string::npos);
    EXPECT_EQ(configparserReads(copy), "");
    Tproject& q = make();
    q.Open(copy);
    TStringList after;
    q.furniture->SaveToList(*q.furniture->root, after);
    // The loop indexes both lists by the same number, so their lengths have to agree first.
    ASSERT_EQ(after.count(), before.count());
    for (int i = 0; i < after.count(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(ProjectFile, PagesOfOlderVersionsAreConvertedOnOpening) {
    // The old items have no parent key. The map covers 10 to 210 mm across and 10 to 160 mm down,
    // and the north point covers 20 to 40 mm both ways, so it lies within the map and becomes its
    // child.
    const std::string geo4 = writeText(
        "v4p/old.geo", "[version 4 project]\npin=2000\npaper width=400\npaper height=300\n\n"
                       "[map 1]\nboxes=2\n\n[furniture 1]\ntype=map\nleft mm=10\ntop mm=10\n"
                       "width mm=200\nheight mm=150\n\n[furniture 2]\ntype=north\n"
                       "left mm=20\ntop mm=20\nwidth mm=20\nheight mm=20\n\n");
    Tproject& p = make();
    p.Open(geo4);
    ASSERT_EQ(p.furniture->root->count(), 1);
    EXPECT_EQ(p.furniture->root->item(0)->count(), 1) << "the north point inside the map";
    EXPECT_DOUBLE_EQ(p.furniture->root->fwidth, 400);

    // A version 3 project without a page opens on an empty sheet.
    const std::string geo3 = writeText("v3p/old.geo", "[Project]\ntype=map\n\n[Map]\nboxes=0\n");
    Tproject& q = make();
    q.Open(geo3);
    EXPECT_EQ(q.furniture->root->count(), 0);
}

TEST_F(ProjectFile, WorstValuesReadAsDefaults) {
    // The three texts fail differently: an odd number of digits, no valid digit at all, and a
    // valid digit followed by a wrong one.
    for (const char* hex : {"ABC", "ZZ", "0G"}) {
        // Cleared on each pass, so that a report from an earlier text cannot satisfy the last
        // check.
        reports.clear();
        const std::string geo = writeText(
            "bad/w.geo", std::string("[version 4 project]\npin=-7\n\n[map 1]\nlayers=2000000000\n"
                                     "centre x=NaN\ncentre y=inf\nscale=-5\n"
                                     "copyright font size=nan\n\n[layer 1]\nfiles=2000000000\n\n"
                                     "[live]\ndata=") +
                             hex + "\n\n");
        Tproject& p = make();
        p.Open(geo);
        // The stored count claims two thousand million layers but only one layer section exists,
        // so the count alone must not decide how many are made.
        EXPECT_LE(p.layers->getcount(), 1);
        EXPECT_TRUE(std::isfinite(p.defaultx));
        EXPECT_TRUE(std::isfinite(p.defaulty));
        EXPECT_GT(p.defaultscale, 0);
        EXPECT_GE(p.pin, 1000);
        // Comparing NaN with anything is false, so this check also fails if the stored nan comes
        // through.
        EXPECT_GT(p.layers->copyrightFontSizeMM, 0);
        EXPECT_FALSE(exists(path("bad/w.livelayer"))) << hex;
        EXPECT_FALSE(reports.empty()) << "damaged live data is reported";
    }
    // Version 5 and the gazetteer count of version 3.
    const std::string geo5 =
        writeText("bad/v5.geo", "[Map]\nlayers=2000000000\nscale=0\n\n[live]\ngrid step=-3\n"
                                "grid colour=-1\n\n[Map-layer 1]\n\n");
    Tproject& p = make();
    p.Open(geo5);
    EXPECT_LE(p.layers->getcount(), 1);
    EXPECT_GE(p.live->showgridstep, 0);
    const std::string geo3 = writeText(
        "bad/v3.geo",
        "[Project]\ntype=x\n\n[Navigate]\ngazetteers=2000000000\ngazetteer 1=none.dra\n\n");
    Tproject& q = make();
    q.Open(geo3);
    EXPECT_EQ(q.gaz.count(), 0);
}

TEST_F(ProjectFile, LineBreaksInTextsStayInsideTheirLine) {
    Tproject& p = make();
    // If the breaks reached the file, the title would open a second [Map] section and layers=9
    // would be read as a real key.
    p.title = "a\r\n[Map]\r\nlayers=9";
    p.notes = "one\ntwo";
    p.gaz.add("x=1,2,3\n[tokens]");
    p.layers->copyrightmessages = "c\n[page]";
    std::filesystem::create_directories(path("n"));
    ASSERT_TRUE(p.saveAs(path("n/x.geo")));
    EXPECT_EQ(configparserReads(path("n/x.geo")), "");
    Tproject& q = make();
    q.Open(path("n/x.geo"));
    // Each break character becomes one blank: the CR and LF pair gives two, the single LF in the
    // notes gives one.
    EXPECT_EQ(q.title, "a  [Map]  layers=9");
    EXPECT_EQ(q.notes, "one two");
    EXPECT_EQ(q.layers->getcount(), 0);
    EXPECT_EQ(q.gaz.count(), 1);
    EXPECT_EQ(q.tokens.count(), 0);
    EXPECT_EQ(q.layers->copyrightmessages, "c [page]");
}

TEST_F(ProjectFile, TokensEditedThroughTheManagerAreTheProjectsOwn) {
    TtokenMan tm("", false);
    // Kept so that the last line can put it back; tm is a local and is gone once the test returns.
    TtokenMan* saved = tokenman;
    tokenman = &tm;
    std::filesystem::create_directories(path("t"));
    Tproject& p = make();
    p.tokens.add("client=Parish council");
    ASSERT_TRUE(p.saveAs(path("t/a.geo")));
    p.Open(path("t/a.geo"));
    EXPECT_EQ(tm.getToken("client"), "Parish council");
    // An edit made through the manager (the token page's way) is saved with the project.
    tm.projectList().add("surveyor=A. Jones");
    ASSERT_TRUE(p.saveAs(path("t/b.geo")));
    Tproject& q = make();
    q.Open(path("t/b.geo"));
    // text() puts the separator after each entry, the last one included.
    EXPECT_EQ(q.tokens.text("|"), "client=Parish council|surveyor=A. Jones|");
    // A new project leaves the manager with no project tokens; a freed project is not used.
    q.clear();
    EXPECT_FALSE(tm.tokenExists("client"));
    tokenman = saved;
}

TEST_F(ProjectFile, LargeStyleSetsGoToTheirOwnFile) {
    auto withStyles = [&](int n) -> Tproject& {
        Tproject& p = make();
        p.layers->projectStyles = std::make_unique<TmicroStyle>();
        TmicroLibrary& lib = *p.layers->projectStyles->microLibrary;
        // Fills up to a total of n, counting whatever a new library already holds, so the limit
        // tested below is exact.
        while (lib.getcount() < n)
            lib.add(6);
        return p;
    };
    std::filesystem::create_directories(path("s"));
    // 250 styles is the smallest number that moves to a separate file; 249, tested next, stay in
    // the project as numbered sections starting with [0].
    ASSERT_TRUE(withStyles(250).saveAs(path("s/big.geo")));
    EXPECT_TRUE(exists(path("s/big.styles")));
    EXPECT_EQ(configparserReads(path("s/big.styles")), "");
    ASSERT_TRUE(withStyles(249).saveAs(path("s/small.geo")));
    EXPECT_FALSE(exists(path("s/small.styles")));
    EXPECT_NE(slurp(path("s/small.geo")).find("\r\n[0]\r\n"), std::string::npos);
    EXPECT_EQ(configparserReads(path("s/small.geo")), "");
    // An existing style-set file is rewritten, whatever the size.
    home->writeFile("s/kept.styles", "[x]\na=1\r\n");
    ASSERT_TRUE(withStyles(10).saveAs(path("s/kept.geo")));
    EXPECT_EQ(slurp(path("s/kept.geo")).find("\r\n[0]\r\n"), std::string::npos);
    EXPECT_NE(slurp(path("s/kept.styles")), "[x]\na=1\r\n");
}

TEST_F(ProjectFile, AnEmptyLiveLayerRemovesTheOldLiveObjectsFile) {
    Tproject& p = make();
    // One live object makes the first save write the .livelayer file. Unless that file is known to
    // exist, its absence at the end would prove nothing.
    p.live->fg->add(6, square(0, 0, 5))->updateBounds();
    std::filesystem::create_directories(path("e"));
    ASSERT_TRUE(p.saveAs(path("e/x.geo"))) << (reports.empty() ? "" : reports.back());
    ASSERT_TRUE(exists(path("e/x.livelayer")));
    p.live->fg->clearObjects();
    // Saving with no live objects must delete the file; left behind, it would still hold objects
    // the project no longer has.
    ASSERT_TRUE(p.saveAs(path("e/x.geo"))) << (reports.empty() ? "" : reports.back());
    EXPECT_FALSE(exists(path("e/x.livelayer")));
}

} // namespace
} // namespace qv::test

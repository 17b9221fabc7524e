/*
 * Saves style sets and reads them back in each format handled here: .styles files, project
 * settings, version-four text, version-three files through an importer, and comma-separated lists.
 * The fixture supplies a home folder and the list of reports, and adds a way to run python3, so
 * that files are also checked by a reader that shares no code with the library. A typical case
 * fills a TmicroLibrary, saves it, loads a second one and compares the two. The symbol store, the
 * wait window and the version-three importer are global, so cases replace or reset them.
 */
#include "StylesFixture.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "objects/r_wait2.h"
#include "styles/TmicroLibrary.h"
#include "styles/r_fancyStyle.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbolElements.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace qv::TmicroLibraryFiles_test {
namespace {

using test::StylesFixture;

class StyleFiles : public StylesFixture {
protected:
    // Runs a python3 script on a file; its standard output.
    std::string python(const std::string& script, const std::string& file) {
        const std::string scriptFile = home->writeFile("peer.py", script);
        // Both paths are quoted so that blanks in them do not split the arguments.
        const std::string cmd = "python3 '" + scriptFile + "' '" + file + "'";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        // An empty result makes the caller's comparison fail, so a python3 that cannot be started
        // does not pass unnoticed.
        if (!p)
            return out;
        char buf[65536];
        std::size_t n = 0;
        // Reads to the end before pclose waits for the script. A script with more output than the
        // pipe holds would otherwise be unable to finish.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << out;
        return out;
    }
};

// Reads a settings file as python3's configparser does (no interpolation, duplicates merged)
// and prints section, key and value of every line, one per line.
const char* configparserDump = R"(
import configparser, sys
raw = open(sys.argv[1], 'rb').read()
try:
    text = raw.decode('utf-8')
except UnicodeDecodeError:
    text = raw.decode('cp1252')
cp = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',),
                               comment_prefixes=(), empty_lines_in_values=False)
cp.optionxform = str
cp.read_string(text)
out = []
for s in cp.sections():
    out.append('[' + s + ']')
    for k, v in cp.items(s, raw=True):
        out.append(k + '\t' + v)
sys.stdout.write('\n'.join(out) + '\n')
)";

// The same from our own reading of the file, merging sections of one name as configparser does.
std::string ourDump(const std::string& file) {
    TQVini ini(file, true);
    // Keeps the order in which sections first appear, since the map sorts them by name.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> merged;
    for (const TQVini::Tsection& s : ini.sections()) {
        // This has to come before merged[s.name], which creates the entry and would make every
        // section look known.
        if (!merged.count(s.name))
            order.push_back(s.name);
        auto& keys = merged[s.name];
        for (int i = 0; i < s.lines->count(); ++i) {
            const std::string& line = (*s.lines)[i];
            // Only the first "=" separates, so "notes=note; with = sign" keeps the second one in
            // its value. A line without "=" becomes a key with an empty value, as the entries of
            // the fonts section do.
            const std::size_t eq = line.find('=');
            const std::string k = line.substr(0, eq);
            const std::string v = eq == std::string::npos ? "" : line.substr(eq + 1);
            // A repeated key takes the later value but stays in its first place, which is also
            // what configparser's dictionaries do. A map would sort the keys and make the two
            // dumps differ.
            auto it = std::find_if(keys.begin(), keys.end(),
                                   [&k](const auto& kv) { return kv.first == k; });
            if (it == keys.end())
                keys.emplace_back(k, v);
            else
                it->second = v;
        }
    }
    std::string out;
    for (const std::string& s : order) {
        out += "[" + s + "]\n";
        for (const auto& [k, v] : merged[s])
            out += k + "\t" + v + "\n";
    }
    return out;
}

// Sizes are compared exactly although the file holds two decimals, so a set passed in here needs
// values such as 21.25 that survive that rounding.
void expectSameLegend(const TmicroLibrary& x, const TmicroLibrary& y) {
    EXPECT_EQ(x.legColumnWidth, y.legColumnWidth);
    EXPECT_EQ(x.legPatchWidth, y.legPatchWidth);
    EXPECT_EQ(x.legFont, y.legFont);
    EXPECT_EQ(x.legFontSize, y.legFontSize);
    EXPECT_EQ(x.legTitle, y.legTitle);
    EXPECT_EQ(x.legTitleFont, y.legTitleFont);
    EXPECT_EQ(x.legTitleSize, y.legTitleSize);
    EXPECT_EQ(x.legTitleBold, y.legTitleBold);
    EXPECT_EQ(x.legTitleItalic, y.legTitleItalic);
    EXPECT_EQ(x.legTitleColour, y.legTitleColour);
    EXPECT_EQ(x.legSpace, y.legSpace);
    EXPECT_EQ(x.defaultLegendItemHeight, y.defaultLegendItemHeight);
    EXPECT_EQ(x.suppresslegendLabels, y.suppresslegendLabels);
}

// Every style after the defaults, field by field; the first difference is reported.
std::string styleDifference(const TmicroLibrary& x, const TmicroLibrary& y) {
    // Has to come first, because the loop uses positions of x to index y. Both sets must also
    // agree on having defaults or not, as firstStyle is taken from x alone.
    if (x.getcount() != y.getcount())
        return "counts " + std::to_string(x.getcount()) + " " + std::to_string(y.getcount());
    for (int32_t i = x.firstStyle(); i < x.getcount(); ++i) {
        const TmicroLibraryItem& a = *x.a[static_cast<std::size_t>(i)];
        const TmicroLibraryItem& b = *y.a[static_cast<std::size_t>(i)];
        // Codes are compared as an ordered list: the same pairs in another order count as a
        // difference.
        const bool same =
            a.obtype == b.obtype && a.uid == b.uid && a.name == b.name && a.notes == b.notes &&
            a.category == b.category && a.UserStyleNum == b.UserStyleNum &&
            a.heightmm == b.heightmm && a.legGap == b.legGap && a.legBorder == b.legBorder &&
            a.withLine == b.withLine && a.withBreak == b.withBreak && a.legLabel == b.legLabel &&
            a.legName == b.legName && a.legStylefile == b.legStylefile &&
            a.legAutoUpdate == b.legAutoUpdate && a.codes == b.codes;
        if (!same)
            return "entry " + std::to_string(i) + " (" + a.name + ")";
    }
    return {};
}

// A set with every legend key away from its default, custom symbols in use, fonts, and 12,000
// styles (so that section names run past four digits).
std::unique_ptr<TmicroLibrary> bigSet(const std::string& folder, int32_t& usedSymbol) {
    auto lib = std::make_unique<TmicroLibrary>();
    lib->symbolsOption = 0;
    lib->intStyleSetSymbols->add("Dot;circle,0.00,0.00,95.00,255:-1,yes,3.00");
    lib->intStyleSetSymbols->add("Box;rectangle,1:2,-50.00,-40.00,50.00,40.00,2.50");
    // The stored name begins with the symbol's number, and stoi stops after the digits. Only this
    // symbol is put into styles; the second one stays unused, which tells a save of the whole
    // symbol library from a save of the used symbols.
    usedSymbol = std::stoi(lib->intStyleSetSymbols->names[0]);
    const int32_t courier = r_fancyStyle::fontIdOfName("Courier New");
    const int32_t types[] = {obPolygon, obLine, obPoint, obText};
    for (int32_t i = 0; i < 12000; ++i) {
        // Types take turns, so i / 4 gives each type the numbers 0 to 2999 without a duplicate.
        TmicroLibraryItem& e = *lib->a[static_cast<std::size_t>(lib->add(types[i % 4]))];
        e.name = "style " + std::to_string(i);
        e.UserStyleNum = i / 4;
        // Code 603 holds i, so no two styles have the same codes and a swapped or repeated style
        // shows up.
        e.codes = {{10001, 21 + i % 50}, {603, i}};
        // Two styles in three keep the default fields, so values missing from the file have to
        // read back as defaults. As 3 and 4 have no common factor, each type gets styles of both
        // kinds.
        if (i % 3 == 0) {
            // Holds both the comment sign and the separator of a settings file, and neither may
            // cut the text short.
            e.notes = "note; with = sign";
            e.category = "Roads";
            e.heightmm = 10.5;
            e.legGap = 1.25;
            e.legBorder = 2;
            e.withLine = true;
            e.withBreak = true;
            e.legLabel = "Xyz";
            e.legName = "Legend " + std::to_string(i);
            // A path below the folder the set is saved in; it must come back as the same full
            // path.
            e.legStylefile = folder + "sub/other.styles";
            e.legAutoUpdate = i % 2 == 0;
            e.codes.push_back({8113, usedSymbol});
            e.codes.push_back({7201, courier});
        }
    }
    // Position 4 is the first style after the four defaults. The accented letter checks that the
    // encoding written is the one read.
    lib->a[4]->name = "Café";
    lib->legColumnWidth = 71.5;
    lib->legPatchWidth = 21.25;
    lib->legFont = "Courier New";
    lib->legFontSize = 3;
    lib->legTitleSize = 4;
    lib->legSpace = 1.5;
    lib->legTitle = "Roads and paths";
    lib->legTitleFont = "Courier New";
    lib->legTitleBold = true;
    lib->legTitleItalic = true;
    lib->legTitleColour = 255;
    lib->defaultLegendItemHeight = 9.5;
    lib->suppresslegendLabels = true;
    return lib;
}

TEST_F(StyleFiles, TwelveThousandStylesRoundTripThroughAStylesFileAndAProjectFile) {
    int32_t used = 0;
    const auto lib = bigSet(home->path(), used);
    const std::string file = path("big.styles");
    ASSERT_TRUE(lib->savetofile(file));

    // The constructor reads the file at once and leaves loadError empty when that succeeds.
    TmicroLibrary back(file);
    EXPECT_EQ(back.loadError, "");
    expectSameLegend(*lib, back);
    EXPECT_EQ(styleDifference(*lib, back), "");
    EXPECT_EQ(back.symbolsOption, 0);
    // Both symbols come back from the style file, including the one no style uses.
    EXPECT_EQ(back.intStyleSetSymbols->getcount(), 2);

    const std::string peer = python(configparserDump, file);
    EXPECT_EQ(peer, ourDump(file));
    // Sections are numbered from 0 without the defaults, so the last of 12,000 is 11999. 11999 % 4
    // is 3, the text type.
    EXPECT_NE(peer.find("[11999]\ntype\ttext\n"), std::string::npos);
    EXPECT_NE(peer.find("[fonts]\nCourier New\t\n"), std::string::npos);
    // The whole section is one string, so the order of the keys is fixed too. "with labels" is the
    // opposite of suppresslegendLabels, so true is written as "no".
    EXPECT_NE(peer.find("[legend]\ncolumn width\t71.50\npatch width\t21.25\nfont\tCourier New\n"
                        "font size\t3.00\ntitle font size\t4.00\nvertical space\t1.50\n"
                        "title\tRoads and paths\ntitle font\tCourier New\ntitle bold\tyes\n"
                        "title italic\tyes\ntitle colour\t255\nitem height\t9.50\n"
                        "with labels\tno\n"),
              std::string::npos);

    // Into a project's settings file: its other sections stay, its automatic saving comes back.
    const std::string project = path("map.geo");
    {
        TQVini ini(project);
        ini.writestring("project", "title", "Map");
        ini.autoUpdate = true;
        // Styles go into settings that already hold another section, with automatic saving on. The
        // block closes the settings before the file is opened again below.
        ASSERT_TRUE(lib->saveToIni(&ini, false, nullptr, nullptr, ""));
        EXPECT_TRUE(ini.autoUpdate);
    }
    EXPECT_EQ(geoVersion(project), 5);
    // The project is read twice, here by file name and further down through loadFromIni. These are
    // separate readers, and both must give the same styles.
    TmicroLibrary fromText(project);
    expectSameLegend(*lib, fromText);
    EXPECT_EQ(styleDifference(*lib, fromText), "");
    TQVini ini(project, true);
    EXPECT_EQ(ini.readString("project", "title", ""), "Map");
    TmicroLibrary fromSettings;
    fromSettings.loadFromIni(ini);
    expectSameLegend(*lib, fromSettings);
    EXPECT_EQ(styleDifference(*lib, fromSettings), "");
    // Through a settings file the used symbols' section takes the place of the library's.
    EXPECT_EQ(fromSettings.intStyleSetSymbols->getcount(), 1);
    EXPECT_EQ(python(configparserDump, project), ourDump(project));
}

TEST_F(StyleFiles, AProjectFileHoldsOnlyTheStylesOfItsLastSave) {
    // Numbered sections of an earlier, larger save would read back as styles the user deleted.
    TmicroLibrary lib;
    // Without defaults the styles start at position 0, so the positions given to Delete match the
    // section numbers of the first save.
    lib.clearDefaults();
    for (int32_t i = 0; i < 3; ++i)
        lib.a[static_cast<std::size_t>(lib.add(obLine))]->name = "line " + std::to_string(i);
    const std::string project = path("shrink.geo");
    {
        TQVini ini(project);
        ini.writestring("project", "title", "Map");
        // The name begins with a digit but is not a number, so removing old numbered sections must
        // leave it alone.
        ini.writestring("2b", "key", "not a style");
        ASSERT_TRUE(lib.saveToIni(&ini, false, nullptr, nullptr, ""));
        lib.Delete(2);
        lib.Delete(0);
        ASSERT_TRUE(lib.saveToIni(&ini, false, nullptr, nullptr, ""));
    }
    TQVini ini(project, true);
    TmicroLibrary back;
    back.clearDefaults();
    back.loadFromIni(ini);
    ASSERT_EQ(back.getcount() - back.firstStyle(), 1);
    EXPECT_EQ(back.a.back()->name, "line 1");
    EXPECT_EQ(ini.readString("2b", "key", ""), "not a style");
    EXPECT_EQ(ini.readString("project", "title", ""), "Map");
}

TEST_F(StyleFiles, TheTwoVersionFiveReadersDifferWhereTheyShould) {
    // One text holds the forms on which the readers are compared: a repeated uid, a border that is
    // not a number, a code above 100000, a section name that is not a number and one with leading
    // zeros. Three sections are styles, which with four defaults makes seven.
    const std::string text = "[legend]\n"
                             "title size=5\n"
                             "[0]\ntype=line\nuid=5\nname=a\ncodes=10001,50 10000,21 1,77\n"
                             "border=2\nstyle number=10007\n"
                             "[1]\ntype=line\nuid=5\nname=b\nborder=x\n"
                             "[abc]\nname=not a style\n"
                             "[00012]\ntype=point\nname=c\ncodes=118111,2\n";
    const std::string file = home->writeFile("two.styles", text);
    TmicroLibrary viaText;
    // Set before reading so that an absent key can be told apart: one reader leaves the 8, the
    // other puts 0 in its place.
    viaText.defaultLegendItemHeight = 8;
    ASSERT_TRUE(viaText.loadfromfile(file));
    ASSERT_EQ(viaText.getcount(), 7);
    const TmicroLibraryItem& a = *viaText.a[4];
    // The file's uid 5 is moved into the range of ids for lines, which starts at 1000000000.
    EXPECT_EQ(a.uid, 1000000005u);
    EXPECT_EQ(a.codes, (Tpoints{{10001, 50}, {10000, 21}, {1, 77}}));
    EXPECT_EQ(a.legBorder, 2);
    // A style number is kept modulo 10000, so 10007 reads as 7.
    EXPECT_EQ(a.UserStyleNum, 7);
    EXPECT_EQ(viaText.a[5]->uid, 1000000005u); // the text reader keeps the duplicate
    // A border that is not a number reads as 0 and does not stop the import.
    EXPECT_EQ(viaText.a[5]->legBorder, 0);
    // The code 118111 loses its 100000 and reads as 18111. The section name 00012 counts as a
    // number.
    EXPECT_EQ(viaText.a[6]->codes, (Tpoints{{18111, 2}}));
    EXPECT_EQ(viaText.legTitleSize, 5);
    EXPECT_EQ(viaText.defaultLegendItemHeight, 8); // absent: unchanged

    TQVini ini(file, true);
    TmicroLibrary viaSettings;
    viaSettings.defaultLegendItemHeight = 8;
    viaSettings.loadFromIni(ini);
    ASSERT_EQ(viaSettings.getcount(), 7);
    EXPECT_EQ(viaSettings.a[4]->uid, 1000000005u);
    EXPECT_EQ(viaSettings.a[4]->codes, a.codes);
    // The settings reader gives the second holder of an id a new one. The division below shows
    // that it is still in the range for lines.
    EXPECT_NE(viaSettings.a[5]->uid, 1000000005u);
    EXPECT_EQ(viaSettings.a[5]->uid / 1000000000u, 1u);
    // The key "title size" is read by the text reader only; here the size stays at 3.5.
    EXPECT_EQ(viaSettings.legTitleSize, 3.5);
    EXPECT_EQ(viaSettings.defaultLegendItemHeight, 0); // absent: the default

    // The writer leaves code 1 out, and a set without defaults writes its first entry as "0".
    TmicroLibrary noDefaults;
    noDefaults.clearDefaults();
    TmicroLibraryItem& e = *noDefaults.a[static_cast<std::size_t>(noDefaults.add(obPolygon))];
    e.codes = {{1, 5}, {601, 3}};
    e.legBorder = 2;
    const std::string out = path("out.styles");
    ASSERT_TRUE(noDefaults.savetofile(out));
    const std::string written = readFile(out);
    // Lines end in carriage return and line feed.
    EXPECT_NE(written.find("[0]\r\ntype=polygon\r\n"), std::string::npos);
    EXPECT_NE(written.find("codes=601,3\r\n"), std::string::npos);
    EXPECT_NE(written.find("border=2\r\n"), std::string::npos);
}

TEST_F(StyleFiles, WritingReplacesTheFileOnlyWhenEveryStyleWasWritten) {
    TmicroLibrary lib;
    lib.a[static_cast<std::size_t>(lib.add(obLine))]->name = "kept";
    const std::string file = path("set.styles");
    ASSERT_TRUE(lib.savetofile(file));
    const std::string before = readFile(file);
    lib.a.back()->name = "changed";
    // Position 4 is the one style and 99 is past the end, so the save fails after a valid entry
    // has been met. Neither the old file nor the settings may show a half-written set.
    const std::vector<int32_t> bad = {4, 99};
    EXPECT_FALSE(lib.savetofile(file, &bad));
    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(reports.empty());

    TQVini project(path("p.geo"));
    project.writestring("project", "title", "Map");
    ASSERT_TRUE(project.save());
    project.autoUpdate = true;
    EXPECT_FALSE(lib.saveToIni(&project, false, &bad, nullptr, ""));
    // Still the one "project" section: a failed save leaves no style sections in the settings held
    // in memory.
    EXPECT_EQ(project.sectionCount(), 1);
    // Automatic saving has to be restored on the failing path as well.
    EXPECT_TRUE(project.autoUpdate);

    reports.clear();
    EXPECT_FALSE(lib.savetofile(path("no such folder/set.styles")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "invalid path: " + path("no such folder/set.styles"));
    // The extension selects the format, and .txt is none of them.
    EXPECT_FALSE(lib.savetofile(path("set.txt")));

    // A folder the user may not write to: the save fails, reported, and the file stays.
    const std::string locked = home->writeFile("locked/set.styles", before);
    // An administrator account ignores permission bits, so the folder is handed to an ordinary
    // user, made read-only, and the save is run as that user. The order matters, as the tree has
    // to change hands before it is locked.
    test::giveTreeToUnprivileged(home->path());
    ::chmod((home->path() + "locked").c_str(), 0555);
    // The result comes back as text, and an empty string means the save was refused as wanted.
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        if (lib.savetofile(locked))
            return "the save into a read-only folder reported success";
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readFile(locked), before);
}

// The smallest enhanced metafile: a header and the end record.
std::string tinyMetafileHex() {
    // 88 bytes of header and 20 of end record make the 108 bytes. The same figures are repeated in
    // the header's size and total length fields and in the end record, and they have to agree.
    std::vector<uint8_t> b(108, 0);
    // Writes the lowest byte first, as the format requires: 0x464D4520 becomes 20 45 4D 46, the
    // signature " EMF".
    const auto put = [&](std::size_t at, uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 1);
    put(4, 88);
    put(40, 0x464D4520);
    put(44, 0x10000);
    put(48, 108);
    put(52, 2);
    put(88, 14);
    put(92, 20);
    put(104, 20);
    return Tos::hexFromMem(b);
}

TEST_F(StyleFiles, VersionFourStyleFiles) {
    const std::string emf = tinyMetafileHex();
    const std::string text = "[other]\n"
                             "20001.name=ignored\n"
                             "[styles]\n"
                             "10001.name=Main road\n"
                             "10001.line.width=0.6\n"
                             "10001.line.colour=red\n"
                             "10001.line.back colour=255\n"
                             "10001.line.spacing=3.5\n"
                             "10002.based on=10001\n"
                             "10002.line.type=symbol\n"
                             "10002.line.symbol orientation=horizontal axis follows line\n"
                             "20003.caption.location=no label\n"
                             "20003.size on ground=yes\n"
                             "20003.symbol.type=1000050\n"
                             "x.line.width=9\n"
                             "40001.id=1000050\n"
                             "40001.name=Star\n"
                             "40001.count=2\n"
                             "40001.element.0.type=circle\n"
                             "40001.element.0.radius=40\n"
                             "40001.element.1.metafile=" +
                             emf +
                             "\n"
                             "3.fill.type=Solid\n"
                             "3.fill.colour=0,255,0\n";
    const std::string file = home->writeFile("old.QVstyles", text);
    TmicroLibrary lib;
    lib.loadfromfile(file);
    ASSERT_EQ(lib.getcount(), 8);
    const TmicroLibraryItem& main = *lib.a[4];
    EXPECT_EQ(main.name, "Main road");
    EXPECT_EQ(main.UserStyleNum, 1);
    EXPECT_EQ(main.uid, 1000000001u);
    // Sizes are kept in hundredths: 0.6 becomes 60 and 3.5 becomes 350. Red is 0x0000FF because
    // the low byte is red.
    EXPECT_EQ(main.codes, (Tpoints{{10001, 60}, {10007, 0x0000FF}, {10008, 255}, {18103, 350}}));
    const TmicroLibraryItem& based = *lib.a[5];
    EXPECT_EQ(based.name, "Main road");
    EXPECT_EQ(based.UserStyleNum, 2);
    EXPECT_EQ(based.codes, (Tpoints{{10001, 60},
                                    {10007, 0x0000FF},
                                    {10008, 255},
                                    {18103, 350},
                                    {10000, 19},
                                    {10012, 1},
                                    {18111, 2}}));
    const TmicroLibraryItem& point = *lib.a[6];
    EXPECT_EQ(point.obtype, obPoint);
    EXPECT_EQ(point.codes, (Tpoints{{1220, 1}, {20004, 1}, {8101, 1000050}}));
    EXPECT_EQ(lib.a[7]->codes, (Tpoints{{601, 1}, {603, 0x00FF00}}));
    TcustomSymbols* sss = lib.getSSS();
    ASSERT_NE(sss, nullptr);
    TsymbolElements* star = sss->find(1000050);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->name, "Star");
    ASSERT_EQ(star->getcount(), 2);
    EXPECT_EQ(star->getitem(0)->radius, 40);
    // The element has no type line; its metafile line alone makes it one, with a radius of 100
    // that the file does not give.
    EXPECT_EQ(star->getitem(1)->obType, symbolKind::metafile);
    EXPECT_EQ(star->getitem(1)->emfDef, emf);
    EXPECT_EQ(star->getitem(1)->radius, 100);
    // Reading the file again finds its symbol in the library already: no second copy.
    const int32_t symbols = sss->getcount();
    TmicroLibrary again;
    again.loadfromfile(file);
    // Both libraries give the same symbol store, so what one import adds is seen by the next.
    ASSERT_EQ(again.getSSS(), sss);
    EXPECT_EQ(sss->getcount(), symbols);

    // "based on" finds the entry made for that number, also in a set without defaults.
    TmicroLibrary bare;
    bare.clearDefaults();
    // The result is false although the entries are read, so it cannot be used to tell whether the
    // file held styles.
    EXPECT_FALSE(bare.loadfrom4(file, nullptr, false));
    ASSERT_EQ(bare.getcount(), 4);
    EXPECT_EQ(bare.a[1]->codes.front(), (TPoint{10001, 60}));

    // A project whose second byte is "v" is of version 4.
    const std::string geo = home->writeFile("old.geo", "[version]\n" + text);
    EXPECT_EQ(geoVersion(geo), 4);
    TmicroLibrary fromGeo(geo);
    EXPECT_EQ(fromGeo.getcount(), 8);
    // A project that does not exist counts as version 5.
    EXPECT_EQ(geoVersion(path("missing.geo")), 5);
}

// A symbol's element count and element numbers come from the file: a few bytes may claim
// millions of elements. What they make is bounded by the lines the text holds, in a style file
// and in a version-4 project alike, and the time grows with the text, not with the claims.
TEST_F(StyleFiles, VersionFourElementCountsAreBoundedByTheText) {
    // The environment variable names the data folder. Without it the path is relative, so the
    // tests then have to run from the folder that holds tests/data.
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string seed = test::slurp(std::string(data ? data : "tests/data") +
                                         "/styles_seeds/element_count.QVstyles");
    // A missing or altered seed would make too few elements and let the limits below pass for
    // nothing, so its length is checked first.
    ASSERT_EQ(seed.size(), 43u);
    // Adds up the elements over the whole store, which may be absent or hold empty places. The sum
    // has 64 bits because a single symbol may claim 2,000,000,000.
    const auto elements = [](TmicroLibrary& lib) {
        int64_t n = 0;
        TcustomSymbols* sss = lib.getSSS();
        for (int32_t i = 0; sss && i < sss->getcount(); ++i)
            n += sss->getItem(i) ? sss->getItem(i)->getcount() : 0;
        return n;
    };
    for (const char* name : {"claims.QVstyles", "claims.geo"}) {
        SCOPED_TRACE(name);
        // The first line added for a project has "v" as its second byte, which marks it as version
        // 4.
        const std::string text =
            std::string(name).ends_with(".geo") ? "[version 4 project]\n" + seed : seed;
        // The store is shared between libraries, so symbols from earlier reading would otherwise
        // be counted here.
        r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
        TmicroLibrary lib;
        lib.loadfromfile(home->writeFile(name, text));
        EXPECT_LE(elements(lib), 4);
    }
    // Many symbols, each claiming the most elements by count and by number.
    const auto claims = [&](int32_t symbols) {
        std::string text = "[styles]\n";
        for (int32_t k = 0; k < symbols; ++k) {
            const std::string n = std::to_string(40000 + k);
            // Three lines for each symbol: an id, a count of two thousand million and one element
            // numbered 9999. Both ways of claiming many elements are met in a few bytes.
            text += n + ".id=" + std::to_string(1000000 + k) + "\n" + n + ".count=2000000000\n" +
                    n + ".element.9999.type=circle\n";
        }
        return home->writeFile("claims" + std::to_string(symbols) + ".QVstyles", text);
    };
    const std::string small = claims(40);
    const std::string large = claims(80);
    r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    TmicroLibrary lib;
    lib.loadfromfile(large);
    // 80 symbols of three lines and the section line make 241 lines, and there may be no more
    // elements than that.
    EXPECT_LE(elements(lib), 3 * 80 + 1);
    // Twice the text should take about twice the time. Work that grew with its square would reach
    // the limit of 4.
    test::expectTimeRatioBelow([&] { TmicroLibrary l(small); }, [&] { TmicroLibrary l(large); },
                               4.0, 3, "reading twice the claims");
}

TEST_F(StyleFiles, VersionThreeFilesGoThroughTheirImporter) {
    const std::string stl = home->writeFile("old.stl", "binary");
    TmicroLibrary lib;
    // With no importer installed the set keeps its four defaults, and one report names the file.
    lib.loadfromfile(stl);
    EXPECT_EQ(lib.getcount(), 4);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("old.stl"), std::string::npos);

    reports.clear();
    // An importer that fails must end the same way, with one report, no exception and the set
    // unchanged.
    r_microLibrary::legacyStyleImporter = [](const std::string&, const std::string&) {
        return false;
    };
    EXPECT_NO_THROW(lib.loadfromfile(stl));
    EXPECT_EQ(lib.getcount(), 4);
    EXPECT_EQ(reports.size(), 1u);

    // A working importer writes a version-four text to the target path, and the library then reads
    // that file as usual.
    r_microLibrary::legacyStyleImporter = [](const std::string&, const std::string& target) {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        const char text[] = "[styles]\n3.name=converted\n";
        // One byte less than the array, so the closing zero does not get into the file.
        std::fwrite(text, 1, sizeof text - 1, f);
        std::fclose(f);
        return true;
    };
    lib.loadfromfile(stl);
    // Removed before the assertion, which would leave the function on failure and let the importer
    // reach later tests.
    r_microLibrary::legacyStyleImporter = nullptr;
    ASSERT_EQ(lib.getcount(), 5);
    EXPECT_EQ(lib.a[4]->name, "converted");
}

// Reads a CSV file with python3's csv module; one line per row, cells joined by a tab.
const char* csvDump = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        sys.stdout.write('\t'.join(row) + '\n')
)";

TEST_F(StyleFiles, CommaSeparatedListsQuoteWhatNeedsItAndReadBack) {
    TmicroLibrary lib;
    TmicroLibraryItem& a = *lib.a[static_cast<std::size_t>(lib.add(obLine))];
    // A comma and quotes inside a name force the cell to be quoted and its quotes doubled.
    a.name = "Road, \"A\" class";
    a.UserStyleNum = 10012;
    a.codes = {{10011, 1}, {10005, 450}, {18103, 700}, {10000, 21}, {777, 5}};
    TmicroLibraryItem& b = *lib.a[static_cast<std::size_t>(lib.add(obPolygon))];
    b.name = "Field";
    b.UserStyleNum = 3;
    b.codes = {{601, 9}, {20011, 6}};
    const std::string file = path("list.csv");
    ASSERT_TRUE(lib.savetofile(file));
    // A code without a column name is reported once and left out, and the save still succeeds.
    EXPECT_EQ(reports, (std::vector<std::string>{"code not recognised 777"}));
    // The columns after the first three are those needed by at least one style, in alphabetical
    // order, and a style without the value has an empty cell. Values are written as words or
    // sizes: 1 as yes, 450 as 4.50 and 21 as dashed.
    EXPECT_EQ(python(csvDump, file), "name\ttype\tnumber\tfill.type\tline.back line\tline.spacing\t"
                                     "line.symbol.spacing\tline.type\ttype\n"
                                     "Road, \"A\" class\tline\t12\t\tyes\t4.50\t7.00\tdashed\t\n"
                                     "Field\tpolygon\t3\tsymbols\t\t\t\t\t\n");

    TmicroLibrary back;
    back.loadfromfile(file);
    ASSERT_EQ(back.getcount(), 6);
    EXPECT_EQ(back.a[4]->name, "Road, \"A\" class");
    EXPECT_EQ(back.a[4]->UserStyleNum, 12);
    // The pairs come back in column order, and the unnamed code 777 is gone.
    EXPECT_EQ(back.a[4]->codes, (Tpoints{{10011, 1}, {10005, 450}, {18103, 700}, {10000, 21}}));
    // The pair for code 20011 had an empty cell and does not come back.
    EXPECT_EQ(back.a[5]->codes, (Tpoints{{601, 9}}));
    EXPECT_EQ(back.a[5]->obtype, obPolygon);
}

// Records what the wait window is asked to show.
class TwaitRecorder : public r_wait2::Twaiter {
public:
    // The overrides all write to this one list, so the order of different kinds of call is checked
    // as well.
    std::vector<std::string> calls;
    void wait(const std::string& caption, const std::string&) override {
        calls.push_back("caption " + caption);
    }
    void wait(int32_t percent) override { calls.push_back(std::to_string(percent)); }
    void wait(const std::string& caption, int32_t percent) override {
        calls.push_back(caption + " " + std::to_string(percent));
    }
    void waitHide() override { calls.push_back("hide"); }
    void waitFree() override { calls.push_back("free"); }
};

TEST_F(StyleFiles, CommaSeparatedImportShowsItsProgressInTheWaitWindow) {
    const std::string file = home->writeFile("w.csv", "name,type\nA,line\nB,point\nC,text\n");
    TwaitRecorder waiter;
    // The recorder is a local object, so it has to be taken out again before the function ends.
    // That is done before the checks.
    r_wait2::install(&waiter);
    TmicroLibrary lib;
    lib.loadfromfile(file);
    r_wait2::install(nullptr);
    EXPECT_EQ(lib.getcount(), 7);
    // The file has four lines, so its three data rows give 25, 50 and 75 per cent. An empty
    // caption ends the display, and neither waitHide nor waitFree is called.
    EXPECT_EQ(waiter.calls,
              (std::vector<std::string>{"caption importing", "25", "50", "75", "caption "}));
}

TEST_F(StyleFiles, CommaSeparatedReadingForms) {
    // Form A starts with name and type, form B with id, type and name. An unknown heading ends the
    // import in A with a report and is passed over in B. The counts include the four defaults, so
    // 4 means nothing was imported. In the short-row case A is kept, and neither B nor the
    // complete row C after it is read.
    const struct {
        const char* name;
        std::string text;
        int32_t count;
        std::vector<std::string> reports;
    } rows[] = {
        {"unknown key in form A",
         "name,type,line.width,bogus\nA,line,0.5,1\n",
         4,
         {"bogus not recognised"}},
        {"unknown key in form B", "id,type,name,line.width,bogus\n10007,line,A,0.5,1\n", 5, {}},
        {"short row ends the import",
         "name,type,line.width\nA,line,0.5\nB,line\nC,line,1\n",
         5,
         {}},
        {"symbol rows skipped, unknown types kept",
         "name,type,line.width\nA,symbol,0.5\nB,lake,1\n",
         5,
         {}},
        {"no data", "", 4, {"no data found"}},
        {"wrong header", "title,kind\nA,line\n", 4, {"incorrect format"}},
    };
    for (const auto& r : rows) {
        reports.clear();
        const std::string file = home->writeFile("in.csv", r.text);
        TmicroLibrary lib;
        lib.loadfromfile(file);
        EXPECT_EQ(lib.getcount(), r.count) << r.name;
        EXPECT_EQ(reports, r.reports) << r.name;
    }
    // The second row leaves width and colour empty and is based on style 7, which is the id 10007
    // of the first row without its type.
    const std::string formB =
        home->writeFile("b.csv", "id,type,name,line.width,line.colour,based on,description\n"
                                 "10007,line,Main,0.5,blue,,none\n"
                                 "8,line,Copy,,,7,Copied\n");
    TmicroLibrary lib;
    lib.clearDefaults();
    lib.loadfromfile(formB);
    ASSERT_EQ(lib.getcount(), 2);
    EXPECT_EQ(lib.a[0]->name, "Main");
    EXPECT_EQ(lib.a[0]->UserStyleNum, 7);
    // 0.5 is kept as 50, and blue is 0xFF0000 because the low byte is red.
    EXPECT_EQ(lib.a[0]->codes, (Tpoints{{10001, 50}, {10007, 0xFF0000}}));
    // A description of "none" is read as no notes.
    EXPECT_EQ(lib.a[0]->notes, "");
    EXPECT_EQ(lib.a[1]->codes, lib.a[0]->codes);
    EXPECT_EQ(lib.a[1]->notes, "Copied");
}

// A name with blanks around it, from each way a name comes in: the file a set is saved to reads
// back with the name it holds, so a second save is the same file.
TEST_F(StyleFiles, ANameWithBlanksAroundItSavesTheSameTwice) {
    const struct {
        const char* name;
        std::string file;
        std::string text;
    } rows[] = {
        {"quoted in a list", "in.csv", "name,type\n\"  Main road \t\",line\n"},
        {"version four", "in.QVstyles", "[styles]\n10001.name=  Main road \t\n"},
        {"typed", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TmicroLibrary lib;
        lib.clearDefaults();
        // A row without a file sets the name directly, so no reader has had a chance to trim it
        // and the save and the next reading have to deal with the blanks.
        if (r.file.empty())
            lib.a[static_cast<std::size_t>(lib.add(obLine))]->name = "  Main road \t";
        else
            lib.loadfromfile(home->writeFile(r.file, r.text));
        ASSERT_EQ(lib.getcount(), 1);
        const std::string first = path("first.styles");
        const std::string second = path("second.styles");
        ASSERT_TRUE(lib.savetofile(first));
        TmicroLibrary back;
        back.clearDefaults();
        back.loadfromfile(first);
        ASSERT_EQ(back.getcount(), 1);
        // Blanks and the tab are gone at both ends, while the blank inside the name stays.
        EXPECT_EQ(back.a[0]->name, "Main road");
        ASSERT_TRUE(back.savetofile(second));
        // The whole files are compared, so a difference in any other key would show as well.
        EXPECT_EQ(readFile(second), readFile(first));
    }
}

// Entries a file leaves without an id of their own (no "uid" line, or a default's id) get one on
// reading: none is taken for a default, so the next save keeps every entry, with or without the
// defaults in the set.
TEST_F(StyleFiles, EntriesWithoutIdsOfTheirOwnAreAllSavedAgain) {
    // A default's id is the first of its type's range: 0, 1000000000, 2000000000 or 3000000000.
    // The second row also gives such ids to styles of another type. In the third the numbers 0,
    // 10000, 20000 and 30000 would lead to the same ids.
    const struct {
        const char* name;
        std::string file;
        std::string text;
    } rows[] = {
        {"no ids", "none.styles",
         "[0]\nname=A\n[1]\ntype=line\nname=B\n[2]\ntype=point\nname=C\n"
         "[3]\ntype=text\nname=D\n[4]\nname=E\n[5]\ntype=line\nname=F\n"},
        {"defaults' ids", "defaults.styles",
         "[0]\nname=A\nuid=0\n[1]\ntype=line\nuid=1000000000\nname=B\n"
         "[2]\ntype=point\nuid=0\nname=C\n[3]\ntype=text\nuid=3000000000\nname=D\n"
         "[4]\nuid=2000000000\nname=E\n[5]\ntype=text\nuid=7\nname=F\n"},
        {"version four numbers that make defaults' ids", "four.QVstyles",
         "[styles]\n0.name=A\n10000.name=B\n20000.name=C\n30000.name=D\n1.name=E\n"
         "10001.name=F\n"},
    };
    for (const auto& r : rows) {
        for (const bool withDefaults : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (withDefaults ? ", with defaults" : ""));
            const std::string file = home->writeFile(r.file, r.text);
            TmicroLibrary lib;
            if (!withDefaults)
                lib.clearDefaults();
            lib.loadfromfile(file);
            ASSERT_EQ(lib.getcount() - lib.firstStyle(), 6);
            // The ids need all 32 bits unsigned, as those for text start at 3000000000.
            std::set<uint32_t> ids;
            std::string names;
            for (int32_t i = lib.firstStyle(); i < lib.getcount(); ++i) {
                const TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(i)];
                // A remainder of 0 is the mark of a default, and an entry carrying it would be
                // left out of the next save.
                EXPECT_NE(e.uid % uidBand, 0U) << e.name;
                // A new id has to lie in the range of the entry's own type; dividing by uidBand
                // gives the number of that range.
                EXPECT_EQ(e.uid / uidBand, uidBandOf(e.obtype) / uidBand) << e.name;
                ids.insert(e.uid);
                names += e.name;
            }
            EXPECT_EQ(ids.size(), 6U);
            // The entries must also keep the order they have in the file.
            EXPECT_EQ(names, "ABCDEF");

            const std::string saved = path("saved.styles");
            ASSERT_TRUE(lib.savetofile(saved));
            TmicroLibrary back;
            if (!withDefaults)
                back.clearDefaults();
            back.loadfromfile(saved);
            EXPECT_EQ(back.getcount() - back.firstStyle(), 6);
            // Compares the ids too, so those given on the first reading have to be saved and found
            // again.
            EXPECT_EQ(styleDifference(lib, back), "");
        }
    }
}

// A large set without ids reads in time proportional to its size: a new id is not looked for
// through the entries read so far.
TEST_F(StyleFiles, ASetWithoutIdsReadsInLinearTime) {
    const auto fileOf = [this](int32_t n) {
        std::string text;
        for (int32_t i = 0; i < n; ++i)
            text += "[" + std::to_string(i) + "]\ntype=line\nname=Line " + std::to_string(i) + "\n";
        return home->writeFile("plain" + std::to_string(n) + ".styles", text);
    };
    const std::string small = fileOf(2000);
    const std::string large = fileOf(16000);
    // Returns a function that measures one reading. The file name and count are captured by value
    // because that function is used after this call has ended.
    const auto reading = [](const std::string& file, int32_t n) {
        return [file, n] {
            TmicroLibrary lib;
            lib.clearDefaults();
            // Only the reading is timed, in processor time, so setting up the library and waiting
            // for other programs do not count.
            const double seconds = test::cpuSeconds([&] { lib.loadfromfile(file); });
            // A reading that stopped early would look fast, so the number of entries is checked on
            // each run.
            EXPECT_EQ(lib.getcount(), n);
            return seconds;
        };
    };
    // Eight times the entries; a quadratic search would take 64 times as long.
    test::expectRatioBelow(reading(small, 2000), reading(large, 16000), 24.0, 3,
                           "2 000 and 16 000 entries");
}

} // namespace
} // namespace qv::TmicroLibraryFiles_test

#include "LegacyStyleFixture.h"

#include "foundation/TQVini.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/TstyleSetMan.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "support/TimeRatio.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::Tstylesetrec_test {
namespace {

using r_style::Tstylerec;
using r_style::Tstylesetrec;

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The lines of one section of a written settings file, in order.
std::vector<std::string> sectionLines(const std::string& text, const std::string& section) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.empty())
            out.push_back(line);
    }
    return out;
}

class StyleSets : public LegacyStyleFixture {
protected:
    void SetUp() override {
        LegacyStyleFixture::SetUp();
        // The program folder, where a default style file may be put.
        os->setAppDir(home->path() + "app/");
    }

    // A 3 x 2 bitmap in BMP form.
    static std::string bmpBytes() {
        plat::gfx::Bitmap bm(3, 2, plat::gfx::PixelFormat::Bgr24);
        bm.fillBytes(0x40);
        return plat::gfx::encodeBmp(bm);
    }

    // A hand-written set: default uids (the line one naming no entry), two entries of uid 5
    // around a 7, an options entry, a bitmap, and a section of another program.
    std::string handWritten() {
        return home->writeFile("hand.QVstyles", "[other]\r\nkeep=me\r\n"
                                                "[styles]\r\n"
                                                "polygon style=5\r\n"
                                                "line style=99\r\n"
                                                "point style=20000\r\n"
                                                "text style=30000\r\n"
                                                "5.type=polygon\r\n"
                                                "5.name=Water\r\n"
                                                "5.fill.colour=blue\r\n"
                                                "7.type=line\r\n"
                                                "7.id=123456\r\n"
                                                "7.name=Road\r\n"
                                                "7.line.width=0.5\r\n"
                                                "5.type=polygon\r\n"
                                                "5.name=Second five\r\n"
                                                "options.descending=yes\r\n"
                                                "[bitmaps]\r\n"
                                                "flag=" +
                                                    hexOf(bmpBytes()) + "\r\n");
    }
};

TEST_F(StyleSets, HandWrittenFileReadAndWrittenInOrder) {
    const std::string out = home->path() + "out.QVstyles";
    const std::string hand = handWritten();
    {
        Tstylesetrec set(hand);
        EXPECT_EQ(uidsOf(set), (std::vector<std::string>{"5", "7", "5", "options"}));
        EXPECT_EQ(set.getrec(0)->obType, 6);
        EXPECT_EQ(set.getrec(1)->obType, 2);
        EXPECT_EQ(set.getrec(1)->globalUid(), 123456);
        EXPECT_GE(set.getrec(0)->globalUid(), 100000);
        EXPECT_EQ(set.getrec(2)->name(), "Second five");
        EXPECT_EQ(set.getrec(3)->obType, 0);
        EXPECT_TRUE(set.getDesc());
        // The uid 5 finds the first of the two.
        EXPECT_EQ(set.IndexOf(5), 0);
        EXPECT_EQ(set.IndexOf(123456), 1);
        // The line default named no entry: the first line entry took its place.
        EXPECT_EQ(set.polystyleID, "5");
        EXPECT_EQ(set.linestyleID, "7");
        EXPECT_EQ(set.pointstyleID, "20000");
        ASSERT_NE(set.bitmap("FLAG"), nullptr);
        EXPECT_EQ(set.bitmap("flag")->width(), 3);
        EXPECT_TRUE(set.changed);
        ASSERT_TRUE(set.savetofile(out));
        // Saved to another name, the set is still changed, and rewrites its own file when freed.
        EXPECT_TRUE(set.changed);
    }
    const std::string text = fileText(out);
    const std::vector<std::string> styles = sectionLines(text, "styles");
    std::vector<std::string> expected{"polygon style=5", "line style=7", "point style=20000",
                                      "text style=30000", "5.type=polygon"};
    ASSERT_GT(styles.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(styles.begin(), styles.begin() + 5), expected);
    expected = {"5.name=Water", "5.fill.colour=blue", "7.type=line",   "7.id=123456",
                "7.name=Road",  "7.line.width=0.5",   "5.type=polygon"};
    EXPECT_EQ(std::vector<std::string>(styles.begin() + 6, styles.begin() + 13), expected);
    EXPECT_EQ(styles.back(), "options.descending=yes");
    // Read back: the same entries in the same order.
    {
        Tstylesetrec again(out);
        EXPECT_EQ(uidsOf(again), (std::vector<std::string>{"5", "7", "5", "options"}));
        EXPECT_EQ(again.getrec(2)->name(), "Second five");
        again.clear(); // not written back
    }
    // The hand-written file, rewritten when the set was freed, read by another reader of
    // settings files: the other program's section kept, [styles] written anew after the others,
    // every key with the value of its last line, and a BMP of the bitmap's size in hexadecimal.
    const std::string dump = python(R"(
import configparser, sys, binascii, struct
cp = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',),
                               comment_prefixes=())
cp.optionxform = str
cp.read(sys.argv[1], encoding='cp1252')
print(','.join(cp.sections()))
print(cp['styles']['5.name'], '|', cp['styles']['7.line.width'], '|', cp['other']['keep'])
b = binascii.unhexlify(cp['bitmaps']['flag'])
size, = struct.unpack('<I', b[2:6])
w, h = struct.unpack('<ii', b[18:26])
print(b[:2].decode(), size == len(b), w, h)
)",
                                    "'" + hand + "'");
    EXPECT_EQ(dump, "other,bitmaps,styles\nSecond five | 0.5 | me\nBM True 3 2\n");
    EXPECT_EQ(sectionLines(fileText(hand), "styles"), styles);
}

TEST_F(StyleSets, BadBitmapIsSkippedAndUnreadableFileLeavesTheSet) {
    const std::string file = home->writeFile("bad.QVstyles", "[styles]\n3.type=line\n3.name=A\n"
                                                             "[bitmaps]\nbroken=00112233\n"
                                                             "empty=\nfine=" +
                                                                 hexOf(bmpBytes()) + "\n");
    Tstylesetrec set(file);
    EXPECT_EQ(uidsOf(set), std::vector<std::string>{"3"});
    EXPECT_EQ(set.bitmap("broken"), nullptr);
    EXPECT_EQ(set.bitmap("empty"), nullptr);
    EXPECT_NE(set.bitmap("fine"), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("broken"), std::string::npos);
    // A file that is there but cannot be read (a folder of that name) leaves the set as it was.
    std::filesystem::create_directory(home->path() + "folder.QVstyles");
    set.loadFromFile(home->path() + "folder.QVstyles");
    EXPECT_EQ(uidsOf(set), std::vector<std::string>{"3"});
    EXPECT_EQ(set.fname, file);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_NE(reports.back().find("folder.QVstyles"), std::string::npos);
    set.clear();
}

TEST_F(StyleSets, UidBandsAndNextFreeName) {
    Tstylesetrec set(static_cast<TQVini*>(nullptr));
    Tstylerec* line = set.add(2);
    line->setValue("name", "Main road");
    EXPECT_EQ(line->uid, "10000");
    EXPECT_EQ(set.getname(0), "unclassified line");
    // One counter for every type.
    EXPECT_EQ(set.add(1)->uid, "20001");
    EXPECT_EQ(set.add(17)->uid, "40002");
    // A taken uid makes the search start at the band's first one after the base.
    set.lastNew = 0;
    set.addWithUid("20000", 1);
    set.addWithUid("20002", 1);
    EXPECT_EQ(set.NextFreeName(1), "20003");
    EXPECT_EQ(set.lastNew, 4);
    EXPECT_EQ(set.add(20)->uid, "30004");
    // Names: an entry without one shows its index; a negative multiple of 10000 nothing.
    const int32_t other = set.getcount();
    set.addWithUid("12", 6);
    EXPECT_EQ(set.getname(other), std::to_string(other));
    set.addWithUid("-10000", 6);
    EXPECT_EQ(set.getname(other + 1), "");
    set.addWithUid("40000", 17)->setValue("name", "flag");
    EXPECT_EQ(set.getname(other + 2), "flag");
    // Options: named as the unclassified polygon; appended by setDesc when missing.
    EXPECT_FALSE(set.getDesc());
    set.setDesc(true);
    EXPECT_TRUE(set.getDesc());
    EXPECT_EQ(set.getrec(set.getcount() - 1)->uid, "options");
    EXPECT_EQ(set.getname(set.getcount() - 1), "unclassified polygon");
    // Indexes outside the set are refused.
    EXPECT_EQ(set.getrec(-1), nullptr);
    EXPECT_EQ(set.insert(set.getcount() + 1, 6), nullptr);
    set.deleteEntry(99);
    set.moveup(set.getcount() - 1);
}

TEST_F(StyleSets, SetPropertyHeads) {
    struct Case {
        const char* key;
        std::vector<std::string> touched; // uids whose "k" became "v"
    };
    const Case cases[] = {
        {"line,5,7.k", {"10005", "10006", "10007"}},
        {"line.k", {"10000", "10005", "10006", "10007", "10008", "19999"}},
        {"nonsense.k", {"0", "9999"}}, // a type name not in the list reads as polygon
        {"polygon,1.k", {"9999"}},     // up to the end of the band
        {"symbol.k", {}},              // other types: nothing
        {"10006.k", {"10006"}},        // a uid
    };
    for (const Case& c : cases) {
        Tstylesetrec set(static_cast<TQVini*>(nullptr));
        for (const char* uid :
             {"0", "9999", "10000", "10005", "10006", "10007", "10008", "19999", "20000", "40000"})
            set.addWithUid(uid, Tstylesetrec::typeOfUid(std::stoi(uid)));
        set.setProperty(c.key, "v");
        std::vector<std::string> touched;
        for (int32_t i = 0; i < set.getcount(); ++i)
            if (set.getrec(i)->value("k") == "v")
                touched.push_back(set.getrec(i)->uid);
        EXPECT_EQ(touched, c.touched) << c.key;
    }
    Tstylesetrec set(static_cast<TQVini*>(nullptr));
    set.addWithUid("10012", 2);
    set.addWithUid("3", 6)->setValue("k", "old");
    // A uid alone deletes the entry; an empty value removes a line; "type" sets the type.
    set.setProperty("10012", "");
    EXPECT_EQ(uidsOf(set), std::vector<std::string>{"3"});
    set.setProperty("3.k", "");
    EXPECT_EQ(set.getrec(0)->a.count(), 0);
    set.setProperty("3.type", "text");
    EXPECT_EQ(set.getrec(0)->obType, 20);
    // A number that is no uid yet appends an entry whose type follows its band.
    set.setProperty("25000.name", "Church");
    ASSERT_EQ(set.getcount(), 2);
    EXPECT_EQ(set.getrec(1)->uid, "25000");
    EXPECT_EQ(set.getrec(1)->obType, 1);
    EXPECT_EQ(set.getrec(1)->value("name"), "Church");
}

TEST_F(StyleSets, DefaultUidsRepairedAndTwinsFixThem) {
    const std::string file = home->writeFile("d.QVstyles", "[styles]\n"
                                                           "polygon style=1\n"
                                                           "point style=20001\n"
                                                           "1.type=line\n"
                                                           "2.type=polygon\n2.name=Grass\n"
                                                           "3.type=polygon\n"
                                                           "20001.type=point\n");
    Tstylesetrec set(file);
    EXPECT_EQ(set.polystyleID, "2"); // uid 1 is a line: the first polygon takes over
    EXPECT_EQ(set.linestyleID, "1");
    EXPECT_EQ(set.pointstyleID, "20001");
    EXPECT_EQ(set.textstyleID, "30000"); // no text entries: unchanged
    EXPECT_EQ(set.getPoly(), "Grass");
    EXPECT_EQ(set.getText(), "unclassified text");
    set.textstyleID = "5";
    EXPECT_EQ(set.getText(), "unclassified text");
    EXPECT_EQ(set.textstyleID, "30000");
    set.clear();
}

TEST_F(StyleSets, IdLinesInListAndFile) {
    Tstylesetrec set(static_cast<TQVini*>(nullptr));
    set.addWithUid("5", 6)->setValue("name", "Field");
    set.addWithUid("40000", 17)->setValue("name", "flag");
    plat::TStringList list;
    set.savetolist(list);
    EXPECT_EQ(list.text("\n"), "[styles]\npolygon style=0\nline style=10000\npoint style=20000\n"
                               "text style=30000\n5.type=polygon\n5.name=Field\n"
                               "40000.type=symbol\n40000.id=0\n40000.name=flag\n\n");
    EXPECT_EQ(set.getrec(0)->globalUid(), 0);
    EXPECT_FALSE(set.changed);
    const std::string file = home->path() + "ids.QVstyles";
    ASSERT_TRUE(set.savetofile(file));
    const int32_t id = set.getrec(0)->globalUid();
    EXPECT_GE(id, 100000);
    const std::vector<std::string> lines = sectionLines(fileText(file), "styles");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], "5.id=" + std::to_string(id));
    EXPECT_EQ(lines[8], "40000.id=" + std::to_string(set.getrec(1)->globalUid()));
    // Only the listed uids, when a list is given.
    plat::TStringList only;
    only.add("40000");
    ASSERT_TRUE(set.savetofile(file, &only));
    EXPECT_EQ(sectionLines(fileText(file), "styles").size(), 7u);
    // A folder cannot be written over: the answer says so.
    std::filesystem::create_directory(home->path() + "dir.QVstyles");
    EXPECT_FALSE(set.savetofile(home->path() + "dir.QVstyles"));
}

TEST_F(StyleSets, ChangedSetWritesItselfBackWhenFreed) {
    const std::string file = home->writeFile("c.QVstyles", "[styles]\n1.type=line\n");
    {
        Tstylesetrec set(file);
        set.getrec(0)->setValue("name", "kept");
    }
    EXPECT_NE(fileText(file).find("1.name=kept"), std::string::npos);
    {
        Tstylesetrec set(file);
        set.getrec(0)->setValue("name", "dropped");
        set.reload();
        EXPECT_EQ(set.getrec(0)->name(), "kept");
    }
    EXPECT_EQ(fileText(file).find("dropped"), std::string::npos);
}

TEST_F(StyleSets, ReloadAfterTheFileLostItsStyles) {
    const std::string file = home->writeFile("r.QVstyles", "[styles]\n1.type=line\n");
    {
        // No default file: the entries stay.
        Tstylesetrec set(file);
        home->writeFile("r.QVstyles", "[other]\nx=1\n");
        set.reload();
        EXPECT_EQ(uidsOf(set), std::vector<std::string>{"1"});
        set.clear();
    }
    home->writeFile("app/default styles.QVstyles", "[styles]\n0.type=polygon\n0.name=Default\n");
    home->writeFile("r.QVstyles", "[styles]\n1.type=line\n");
    {
        Tstylesetrec set(file);
        home->writeFile("r.QVstyles", "[other]\nx=1\n");
        set.reload();
        EXPECT_EQ(uidsOf(set), std::vector<std::string>{"0"});
        EXPECT_EQ(set.fname, file);
        set.clear();
    }
    {
        // Empty sets allowed: the default file is not read.
        home->writeFile("r.QVstyles", "[styles]\n1.type=line\n");
        TQVini ini(file);
        Tstylesetrec set(&ini, true);
        home->writeFile("r.QVstyles", "[other]\nx=1\n");
        set.reload();
        EXPECT_EQ(uidsOf(set), std::vector<std::string>{"1"});
        set.clear();
    }
}

TEST_F(StyleSets, TakingPreparedEntries) {
    Tstylesetrec set(static_cast<TQVini*>(nullptr));
    set.add(6)->setValue("name", "Field");
    auto twin = std::make_unique<Tstylerec>();
    twin->obType = 6;
    twin->setValue("name", "Field");
    EXPECT_EQ(set.add(std::move(twin), false)->name(), "Field (1)");
    auto over = std::make_unique<Tstylerec>();
    over->obType = 6;
    over->setValue("name", "Field");
    over->setValue("fill.colour", "red");
    Tstylerec* taken = set.add(std::move(over), true);
    EXPECT_EQ(set.IndexOf(taken), 0);
    EXPECT_EQ(taken->uid, "0");
    EXPECT_EQ(set.getcount(), 2);
    // The index follows moves and deletions.
    set.moveup(0);
    EXPECT_EQ(set.IndexOf(0), 1);
    set.deleteEntry(1);
    EXPECT_EQ(set.IndexOf(0), -1);
}

// Adding and resolving grow in step with the number of entries.
TEST_F(StyleSets, GrowthIsLinear) {
    const auto run = [](int n) {
        Tstylesetrec set(static_cast<TQVini*>(nullptr));
        for (int i = 0; i < n; ++i) {
            Tstylerec* e = set.add(6);
            e->setValue("name", "s" + std::to_string(i));
            if (i % 3 != 0) // chains of three
                e->setValue("based on", set.getrec(i - 1)->uid);
        }
        plat::TStringList list;
        set.savetolist(list);
        TQVini ini(list);
        Tstylesetrec back(&ini);
        r_style::Tstyledef def;
        for (int i = 0; i < n; ++i)
            back.getStyleDef(def, i, nullptr);
        back.changed = false;
    };
    // Four times the styles: linear work takes about four times as long, a quadratic path sixteen;
    // the wide gap keeps a loaded machine's cache misses (a ratio of 3.1 at twice the styles) from
    // passing for growth.
    expectTimeRatioBelow([&] { run(5000); }, [&] { run(20000); }, 7.0, 2);
}

} // namespace
} // namespace qv::test::Tstylesetrec_test

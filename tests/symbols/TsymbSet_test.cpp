/*
 * Checks how TsymbSet reads symbol set files, sound and damaged, and whether the pictures in them
 * come out as stored. Most tests make small metafiles in memory, pack them into a set file through
 * a script driven by JSON, and load that with `setfname`. The pictures are then fetched with
 * `getsymbol` and measured or played onto a bitmap whose pixels are compared. Messages shown while
 * loading collect in the fixture's `reports`, which has to be cleared before new ones are counted.
 */
#include "SymbolTestSupport.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/gfx/Pen.h"
#include "support/AsUser.h"
#include "support/Golden.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbSet.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qv::test::TsymbSet_test {
namespace {

namespace g = plat::gfx;

// 192 x 144 pixels at 96 ppi is 5080 x 3810 hundredths of a millimetre: the frame plays onto a
// bitmap of that size one to one.
constexpr int32_t kW = 192;
constexpr int32_t kH = 144;
const plat::TRect kFrame{0, 0, 5080, 3810};

// A picture recorded by our metafile DC: one null-pen rectangle of the colour.
std::string recordedPicture(int32_t colour, const plat::TRect& box) {
    g::MetafileDC rec(g::MetafileDC::Reference{}, kFrame);
    rec.selectPen(g::Pen::create(g::PS_NULL, 0, 0));
    rec.selectBrush(g::Brush::solid(colour));
    rec.rectangle(box.left, box.top, box.right, box.bottom);
    return rec.closeBytes();
}

// A Windows metafile of one rectangle filled with the colour, from (0, 0) to (w, h) logical
// units, with the placeable header (1440 units an inch) or without.
std::string windowsMetafile(int32_t colour, int16_t w, int16_t h, bool placeable) {
    std::string b;
    auto u16 = [&](uint32_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    if (placeable) {
        u32(0x9AC6CDD7u);
        u16(0);
        u16(0);
        u16(0);
        u16(static_cast<uint16_t>(w));
        u16(static_cast<uint16_t>(h));
        u16(1440);
        u32(0);
        u16(0); // checksum, not checked
    }
    u16(1);
    u16(9);
    u16(0x0300);
    // Sizes count 16-bit words: 9 for the header and 7, 4, 7 and 3 for the records make 30. Each
    // record starts with its own size, and the 7 two lines below is the largest of them, so a
    // change to a record has to be made in all these places.
    u32(9 + 7 + 4 + 7 + 3);
    u16(1);
    u32(7);
    u16(0);
    u32(7); // CREATEBRUSHINDIRECT: solid, the colour, no hatch
    u16(0x02FC);
    u16(0);
    u32(static_cast<uint32_t>(colour));
    u16(0);
    u32(4); // SELECTOBJECT 0
    u16(0x012D);
    u16(0);
    u32(7); // RECTANGLE: bottom, right, top, left
    u16(0x041B);
    u16(static_cast<uint16_t>(h));
    u16(static_cast<uint16_t>(w));
    u16(0);
    u16(0);
    u32(3);
    u16(0);
    return b;
}

// Builds the set files. The pictures go to disk first, because the JSON names them by full path.
class SymbolSetFile : public FoundationFixture {
protected:
    // Writes `name` from a JSON description through tests/data/symbols/syb_bytes.py.
    std::string makeSyb(const std::string& name, const std::string& json) {
        const std::string desc = home->writeFile(name + ".json", json);
        const std::string out = home->path() + name;
        const std::string cmd = "/usr/bin/python3 '" + goldenFolder() + "/symbols/syb_bytes.py' '" +
                                desc + "' '" + out + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }
    std::string picture(const std::string& name, int32_t colour, const plat::TRect& box) {
        return home->writeFile(name, recordedPicture(colour, box));
    }
};

// The middle entry has size 0 and a position far outside the file: it has to be left out without a
// message, and the index of the picture after it moves down by one.
TEST_F(SymbolSetFile, ThreeEntriesOneEmptyGiveTwoPicturesInFileOrder) {
    const std::string red = picture("red.emf", g::RGB(255, 0, 0), {10, 20, 51, 61});
    const std::string blue = picture("blue.emf", g::RGB(0, 0, 255), {100, 30, 160, 90});
    const std::string file = makeSyb("set.syb", R"({"id": 4242, "name": "Rural",
        "date": 45000.5, "creator": "someone", "entries": [
        {"name": "church", "code": 101, "data": ")" +
                                                    red + R"("},
        {"name": "empty one", "code": 102, "size": 0, "position": 999999},
        {"name": "mill", "code": 103, "data": ")" + blue +
                                                    R"(", "negate": true}]})");
    TsymbSet set;
    set.setfname(file);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(set.ID, 4242u);
    EXPECT_EQ(set.name, "Rural");
    EXPECT_EQ(set.creator, "someone");
    EXPECT_EQ(set.date, 45000.5);
    ASSERT_EQ(set.entries, 2);
    EXPECT_EQ(set.names, (std::vector<std::string>{"church", "mill"}));
    ASSERT_EQ(set.list.size(), 2u);
    EXPECT_EQ(set.list[0].code, 101);
    EXPECT_EQ(set.list[1].code, 103);
    // The table keeps the position with its sign; the minus comes from "negate" in the JSON.
    EXPECT_LT(set.list[1].position, 0);

    // Entry 1 is the third entry's picture, read from the absolute value of its position.
    const g::Metafile* mf = set.getsymbol(1);
    ASSERT_NE(mf, nullptr);
    g::Metafile direct;
    ASSERT_TRUE(direct.loadFromFile(blue));
    // Equal bytes mean the picture was taken from exactly its own stretch of the file, unchanged.
    EXPECT_EQ(mf->emfBytes(), direct.emfBytes());
    const g::EmfRect bounds = set.getbounds(*mf);
    EXPECT_EQ(bounds, direct.header().bounds);
    EXPECT_EQ(bounds, (g::EmfRect{100, 30, 160, 90}));

    g::Bitmap bm(kW, kH, g::PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    {
        g::DC dc(&bm);
        ASSERT_TRUE(g::playMetafile(dc, *mf, plat::TRect{0, 0, kW, kH}));
    }
    // Bitmap and frame have the same size, so the box {100, 30, 160, 90} lands on the same pixels.
    // Column 99 is just left of it and column 160 just past its right edge; (20, 30) lies in the
    // red picture's box.
    EXPECT_EQ(bm.pixel(100, 30), g::RGB(0, 0, 255));
    EXPECT_EQ(bm.pixel(158, 88), g::RGB(0, 0, 255));
    EXPECT_EQ(bm.pixel(99, 30), g::RGB(255, 255, 255));
    EXPECT_EQ(bm.pixel(160, 88), g::RGB(255, 255, 255));
    EXPECT_EQ(bm.pixel(20, 30), g::RGB(255, 255, 255)); // not the first entry's picture

    const g::Metafile* first = set.getsymbol(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(set.getbounds(*first), (g::EmfRect{10, 20, 51, 61}));
    EXPECT_EQ(set.getsymbol(2), nullptr);
    EXPECT_EQ(set.getsymbol(-1), nullptr);
}

// Pictures stored as Windows metafiles, with the placeable header or without, load and play.
TEST_F(SymbolSetFile, WindowsMetafilesLoadWithOrWithoutThePlaceableHeader) {
    // 1440 by 720 units at 1440 units an inch is 1 by 0.5 inch, or 96 by 48 pixels, which gives
    // the bounds 0 to 95 and 0 to 47. Without the header there is no scale, and 60 by 30 units
    // give 0 to 59 and 0 to 29.
    const std::string withHeader =
        home->writeFile("p.wmf", windowsMetafile(g::RGB(0, 128, 0), 1440, 720, true));
    const std::string bare =
        home->writeFile("b.wmf", windowsMetafile(g::RGB(0, 0, 128), 60, 30, false));
    const std::string file =
        makeSyb("wmf.syb", R"({"entries": [{"name": "placed", "data": ")" + withHeader +
                               R"("}, {"name": "bare", "data": ")" + bare + R"("}]})");
    TsymbSet set;
    set.setfname(file);
    ASSERT_EQ(set.entries, 2);
    struct Case {
        int32_t index;
        g::EmfRect bounds;
        int32_t colour;
    };
    // An inch by half an inch at 96 pixels an inch; the bare picture's box of coordinates.
    for (const Case& c :
         {Case{0, {0, 0, 95, 47}, g::RGB(0, 128, 0)}, Case{1, {0, 0, 59, 29}, g::RGB(0, 0, 128)}}) {
        SCOPED_TRACE(c.index);
        const g::Metafile* mf = set.getsymbol(c.index);
        ASSERT_NE(mf, nullptr);
        EXPECT_TRUE(mf->fromWmf());
        const g::EmfRect bounds = set.getbounds(*mf);
        EXPECT_EQ(bounds, c.bounds);
        // The bounds include their last pixel, so 95 means a width of 96, and the pixel tested for
        // the first case is (48, 24).
        const int32_t w = bounds.right + 1;
        const int32_t h = bounds.bottom + 1;
        g::Bitmap bm(w, h, g::PixelFormat::Bgr24);
        bm.fillBytes(0xFF);
        g::DC dc(&bm);
        ASSERT_TRUE(g::playMetafile(dc, *mf, plat::TRect{0, 0, w, h}));
        EXPECT_EQ(bm.pixel(w / 2, h / 2), c.colour);
    }
}

// Damage falls into two kinds. A bad signature, a cut header or a count too large for the file
// refuses the whole set with one message and no entries. A bad size, position or picture costs
// that entry's picture alone, without a message, and the entry still counts.
TEST_F(SymbolSetFile, DamagedAndHostileFilesAreRefusedWithoutReadingPastTheEnd) {
    const std::string red = picture("red.emf", g::RGB(255, 0, 0), {10, 20, 51, 61});
    const std::string junk = home->writeFile("junk.bin", std::string(300, 'x'));
    struct Case {
        const char* name;
        std::string json;
        int32_t entries;
        std::vector<bool> pictures; // per usable entry
        const char* message;        // part of the one message shown, or null for none
    };
    const std::string okEntry = R"({"name": "a", "data": ")" + red + R"("})";
    // For "table cut short" the header takes 150 bytes and each entry 50: of the 260 bytes 110 are
    // left, room for two entries, not the three stated. "position -2^31" matters because that
    // value has no positive counterpart in 32 bits, so taking its absolute value there would
    // overflow.
    const std::vector<Case> cases = {
        {"empty table", R"({"entries": []})", 0, {}, nullptr},
        {"negative count", R"({"count": -5, "entries": []})", 0, {}, nullptr},
        {"bad signature",
         R"({"signature": 1, "entries": [)" + okEntry + "]}",
         0,
         {},
         "set.syb is not a valid Quorvane symbol file"},
        {"shorter than the signature",
         R"({"entries": [], "cut": 3})",
         0,
         {},
         "is not a valid Quorvane symbol file"},
        {"header cut short", R"({"entries": [], "cut": 100})", 0, {}, "header is cut short"},
        {"huge count",
         R"({"count": 2147483647, "entries": [)" + okEntry + "]}",
         0,
         {},
         "states 2147483647 symbols but holds room for"},
        {"table cut short",
         R"({"cut": 260, "entries": [)" + okEntry + "," + okEntry + "," + okEntry + "]}",
         0,
         {},
         "states 3 symbols but holds room for 2"},
        {"data past the end",
         R"({"entries": [{"name": "a", "data": ")" + red + R"(", "size": 100000}, )" + okEntry +
             "]}",
         2,
         {false, true},
         nullptr},
        {"position past the end",
         R"({"entries": [{"name": "a", "data": ")" + red + R"(", "position": 2000000000}]})",
         1,
         {false},
         nullptr},
        {"position -2^31",
         R"({"entries": [{"name": "a", "data": ")" + red + R"(", "position": -2147483648}]})",
         1,
         {false},
         nullptr},
        {"no metafile",
         R"({"entries": [{"name": "a", "data": ")" + junk + R"("}]})",
         1,
         {false},
         nullptr},
        {"negative size is empty", R"({"entries": [{"name": "a", "size": -4}]})", 0, {}, nullptr},
        {"name longer than its entry",
         R"({"entries": [{"name": "abcdefghijklmnopqrstuvwxyz0123456789", "data": ")" + red +
             R"("}]})",
         1,
         {true},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const std::string file = makeSyb("set.syb", c.json);
        TsymbSet set;
        set.setfname(file);
        EXPECT_EQ(set.entries, c.entries);
        EXPECT_EQ(set.names.size(), static_cast<std::size_t>(c.entries));
        if (c.message) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(c.message), std::string::npos) << reports[0];
        } else {
            EXPECT_TRUE(reports.empty()) << reports.front();
        }
        for (int32_t i = 0; i < set.entries; ++i)
            EXPECT_EQ(set.getsymbol(i) != nullptr, c.pictures[static_cast<std::size_t>(i)]) << i;
        // An entry is 50 bytes, and 29 of them follow the byte at offset 20: the name of 36
        // characters has to come back shortened to fit.
        for (const std::string& n : set.names)
            EXPECT_LE(n.size(), 29u);
    }
}

// A path with no file starts a new set with default values and no message, while something that
// exists but cannot be read is reported and must not pass for a new set.
TEST_F(SymbolSetFile, AMissingFileIsANewSetAndAnUnreadableOneIsReported) {
    TsymbSet set;
    set.setfname(home->path() + "none.syb");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(set.entries, 0);
    EXPECT_LT(set.ID, 9999999u);
    EXPECT_EQ(set.name, "unnamed");
    EXPECT_EQ(set.creator, "Quorvane");
    EXPECT_GT(set.date, 45000.0); // after 2023

    // A folder of that name is no set either.
    std::filesystem::create_directory(home->path() + "folder.syb");
    set.setfname(home->path() + "folder.syb");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("cannot be read"), std::string::npos);
    EXPECT_EQ(set.name, "");
    reports.clear();

    const std::string red = picture("red.emf", g::RGB(255, 0, 0), {10, 20, 51, 61});
    const std::string file =
        makeSyb("locked.syb", R"({"entries": [{"name": "a", "data": ")" + red + R"("}]})");
    // Mode 0 shuts out even the owner, but not root, which is why the load runs as an unprivileged
    // user.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    giveTreeToUnprivileged(home->path());
    const std::string failed = runUnprivileged([&]() -> std::string {
        std::vector<std::string> seen;
        plat::setReportSink([&](plat::ReportKind, const std::string& t) { seen.push_back(t); });
        TsymbSet locked;
        locked.setfname(file);
        // The sink refers to the local `seen`, so it has to be removed before that goes out of
        // scope.
        plat::setReportSink(nullptr);
        if (seen.size() != 1 || seen[0].find("cannot be read") == std::string::npos)
            return "no message for an unreadable file";
        if (locked.name == "unnamed" || locked.entries != 0)
            return "an unreadable file was taken for a new set";
        return {};
    });
    EXPECT_EQ(failed, "");
}

// Both files hold two entries and differ in the stated count alone. Room for 2147483647 entries of
// 50 bytes would be some 107 GB, so work that followed the stated count would go far past the
// bound of 5. Both files are made before the timing starts.
TEST_F(SymbolSetFile, AHugeStatedCountCostsNoMoreThanTheFileHolds) {
    const std::string red = picture("red.emf", g::RGB(255, 0, 0), {10, 20, 51, 61});
    const std::string entry = R"({"name": "a", "data": ")" + red + R"("})";
    const std::string small =
        makeSyb("small.syb", R"({"count": 2, "entries": [)" + entry + "," + entry + "]}");
    const std::string huge =
        makeSyb("huge.syb", R"({"count": 2147483647, "entries": [)" + entry + "," + entry + "]}");
    expectTimeRatioBelow(
        [&] {
            TsymbSet s;
            s.setfname(small);
        },
        [&] {
            TsymbSet s;
            s.setfname(huge);
        },
        5.0, 3, "stated count");
}

// Random tables over a real picture: whatever the stated counts, sizes and positions, nothing is
// read past the file (the sanitisers watch) and every usable entry gives a picture or none.
TEST_F(SymbolSetFile, RandomTablesNeverReadPastTheFile) {
    const std::string pic = recordedPicture(g::RGB(255, 0, 0), {10, 20, 51, 61});
    // A fixed seed gives the same 200 files on every run, so a failure can be repeated.
    std::mt19937 rng(123);
    auto next = [&rng] { return static_cast<uint32_t>(rng()); };
    auto word = [&](std::string& b, int64_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[static_cast<std::size_t>(at + k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    const std::string file = home->path() + "random.syb";
    for (int round = 0; round < 200; ++round) {
        const int32_t stated = static_cast<int32_t>(next() % 8);
        // A header of 150 bytes and 50 for each stated entry: 7 entries make 500 bytes, and the
        // picture is appended after them.
        std::string b(static_cast<std::size_t>(150 + 50 * stated), '\0');
        word(b, 0, TsymbSet::signature);
        word(b, 54, round % 10 == 0 ? next() : static_cast<uint32_t>(stated));
        b[8] = static_cast<char>(next());
        b[66] = static_cast<char>(next());
        for (int32_t i = 0; i < stated; ++i) {
            const int64_t at = 150 + 50 * i;
            // One value in four gives a random size and one a random position; the other two
            // describe the whole picture, so that some entries pass the checks and reach the
            // picture itself.
            const uint32_t r = next() % 4;
            const uint32_t size = r == 0 ? next() : static_cast<uint32_t>(pic.size());
            const uint32_t pos = r == 1 ? next() : static_cast<uint32_t>(150 + 50 * stated);
            word(b, at, size);
            // About half the positions are stored negated. Unsigned subtraction wraps without
            // undefined behaviour: 250 becomes 4294967046, which read as a signed number is -250.
            word(b, at + 4, next() % 2 ? pos : 0u - pos);
            b[static_cast<std::size_t>(at + 20)] = static_cast<char>(next());
        }
        // The picture is cut at a random length from 0 to its full size, so even an entry with the
        // full size may run past the end of the file.
        b += pic.substr(0, next() % (pic.size() + 1));
        writeFileBytes(file, b);
        TsymbSet set;
        set.setfname(file);
        ASSERT_EQ(set.names.size(), static_cast<std::size_t>(set.entries));
        for (int32_t i = 0; i < set.entries; ++i) {
            // Null is a valid result here; what is not allowed is a metafile object with nothing
            // in it.
            if (const g::Metafile* mf = set.getsymbol(i)) {
                EXPECT_FALSE(mf->empty());
            }
        }
    }
}

} // namespace
} // namespace qv::test::TsymbSet_test

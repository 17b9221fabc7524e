// Symbol definition texts: reading, writing, the element kinds and their edge cases, and the
// pictures of bitmap elements as ImageMagick reads and writes them.
#include "SymbolTestSupport.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbolElements.h"

#include <cstdlib>
#include <set>

namespace qv::test::TsymbolElements_test {
namespace {

class TsymbolElementsTest : public FoundationFixture {};

// A new object parses the text and writes it back, so nothing but the text itself can carry a
// value from reading to writing.
std::string reread(const std::string& text) {
    TsymbolElements s;
    s.setdef(text);
    return s.getdef();
}

// A smallest enhanced metafile: its header record and the end-of-file record.
std::vector<uint8_t> tinyMetafile() {
    // The 88 bytes of the header record and the 20 of the end-of-file record make 108; fields not
    // put below stay zero.
    std::vector<uint8_t> b(108, 0);
    // Writes v at byte offset `at`, lowest byte first, as metafiles store their numbers:
    // 0x464D4520 becomes 20 45 4D 46.
    const auto put = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 1);           // EMR_HEADER
    put(4, 88);          // its size
    put(40, 0x464D4520); // " EMF"
    put(44, 0x10000);    // version
    put(48, 108);        // bytes of the whole metafile
    put(52, 2);          // records
    put(88, 14);         // EMR_EOF
    put(92, 20);
    // The closing record repeats its own size in its last four bytes, at 88 + 16 = 104.
    put(104, 20);
    return b;
}

// The two coloured pixels sit in opposite corners, so a picture with its rows flipped or its
// colour channels swapped would not compare equal. Three pixels of 3 bytes take 9 bytes, so each
// row also needs BMP's padding to 12.
std::string bitmapHex() {
    plat::gfx::Bitmap bm(3, 2, plat::gfx::PixelFormat::Bgr24);
    bm.setPixel(0, 0, 0x0000FF);
    bm.setPixel(2, 1, 0xFF0000);
    const std::string bytes = plat::gfx::encodeBmp(bm);
    return Tos::hexFromMem(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(TsymbolElementsTest, EveryElementKindWritesReadsAndWritesAgainUnchanged) {
    const std::string emfHex = Tos::hexFromMem(tinyMetafile());
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text is already in the form getdef writes: two decimals, colours in pairs, and "yes" or
    // "no" only where the field is present. In the two-ring polygon the pair -999.00,4.00 opens
    // each ring and counts as a vertex, so two rings of four corners give 2 + 8 = 10.
    const Case cases[] = {
        {"no elements", "1000001=Plain"},
        {"insertion point",
         "1000002=Offset;insert,10.00,-5.50;circle,0.00,0.00,95.00,255:255,2.50"},
        {"line", "1000003=L;line,3.00,255,3,-90.00,0.00,0.00,50.00,90.00,0.00"},
        {"two-ring polygon",
         "1000004=Ring;polygon,0:65280,10,-999.00,4.00,-50.00,-50.00,50.00,-50.00,50.00,50.00,"
         "-50.00,50.00,-999.00,4.00,-10.00,-10.00,10.00,-10.00,10.00,10.00,-10.00,10.00,2.50"},
        {"triangle outline", "1000005=Tri;polygon,1:2,3,0.00,90.00,80.00,-60.00,-80.00,-60.00,yes,"
                             "1.50"},
        {"text with commas", "1000006=T;text,0.00,-20.00,190.00,0:-1,\"a, b, c\",\"Liberation "
                             "Sans\",yes,no"},
        {"plain text", "1000007=T2;text,1.00,2.00,50.00,5:5,\"Q\",\"Arial\""},
        {"circles", "1000008=C;circle,0.00,0.00,95.00,255:-1,yes,3.00;circle,1.00,1.00,5.00,0:0,"
                    "0.00"},
        {"rectangle", "1000009=R;rectangle,1:2,-50.00,-40.00,50.00,40.00,2.50"},
        {"ellipse", "1000010=E;ellipse,0.00,0.00,180.00,90.00,3:4,yes,2.00"},
        {"nested symbol", "1000011=S;symbol,1000001,10.00,20.00,30.00,7:8,2.00"},
        {"bitmap", "1000012=B;bitmap,0.00,0.00,50.00," + bitmapHex()},
        {"metafile", "1000013=M;metafile,-5.00,5.00,40.00," + emfHex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reread(c.text), c.text);
        EXPECT_EQ(reread(reread(c.text)), c.text);
    }
}

TEST_F(TsymbolElementsTest, ReadingFollowsTheWrittenFieldsAndItsRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string written; // getdef after reading
        int32_t elements;
    };
    const std::string bmp = bitmapHex();
    std::string lower = Tos::hexFromMem(tinyMetafile());
    // std::tolower is defined only for unsigned char values and EOF, hence the cast before the
    // call.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Count and written text are checked apart because they can differ. An unknown kind word stays
    // as an element that writes nothing, while a line, polygon or picture that cannot be read is
    // dropped. The text cut at its semicolon shows both: the first half becomes a text without a
    // font, the rest an element of unknown kind, so the count is 2 and one is written. In the
    // circle, 3 is a single colour and becomes 3:3, which leaves 4 as the width.
    const Case cases[] = {
        {"only a code", "1000020=", "1000020=", 0},
        {"unknown kind word", "1000021=U;blob,1,2,3", "1000021=U", 1},
        {"line short of its pairs", "1000022=L;line,1,2,3,0,0,10,10", "1000022=L", 0},
        {"line of one vertex", "1000023=L;line,1,2,1,0,0", "1000023=L", 0},
        {"polygon of two vertices", "1000024=P;polygon,1,2,0,0,5,5,1", "1000024=P", 0},
        {"circle: a number after the pair is its width, filled", "1000025=C;circle,0,0,9,3,4",
         "1000025=C;circle,0.00,0.00,9.00,3:3,4.00", 1},
        {"line colour gives both colours", "1000026=L;line,1,5:9,2,0,0,1,1",
         "1000026=L;line,1.00,5,2,0.00,0.00,1.00,1.00", 1},
        {"symbol of width 0 reads 4", "1000027=S;symbol,5,0,0,10,1,0",
         "1000027=S;symbol,5,0.00,0.00,10.00,1:1,4.00", 1},
        {"bitmap of radius 0 reads 100", "1000028=B;bitmap,0,0,0," + bmp,
         "1000028=B;bitmap,0.00,0.00,100.00," + bmp, 1},
        {"lower-case hexadecimal", "1000029=M;metafile,0,0,0," + lower,
         "1000029=M;metafile,0.00,0.00,100.00," + Tos::hexFromMem(tinyMetafile()), 1},
        {"bitmap hex that is no BMP", "1000030=B;bitmap,0,0,5,424D0000FFFF", "1000030=B", 0},
        {"metafile hex that is no metafile", "1000031=M;metafile,0,0,5,0100000058", "1000031=M", 0},
        {"a vertex count the text cannot back", "1000032=P;polygon,1,2000000000,1,2,3,4,5,6",
         "1000032=P", 0},
        {"a negative vertex count", "1000033=L;line,1,2,-5,1,2", "1000033=L", 0},
        {"a semicolon cuts a text", "1000034=T;text,0,0,10,1,\"a;b\",\"F\"",
         "1000034=T;text,0.00,0.00,10.00,1:1,\"a\",\"\"", 2},
        {"unreadable numbers count 0", "1000035=C;circle,x,y,z,q,w",
         "1000035=C;circle,0.00,0.00,0.00,0:0,0.00", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsymbolElements s;
        s.setdef(c.text);
        EXPECT_EQ(s.getcount(), c.elements);
        EXPECT_EQ(s.getdef(), c.written);
    }
}

TEST_F(TsymbolElementsTest, ElementsMadeInCodeWriteTheirStoredForm) {
    TsymbolElements s;
    s.code = 1000040;
    s.name = "Made";
    // The reference is used again after four more add calls, so an element must keep its address
    // while the list grows.
    TelementRec& rect = *s.getitem(s.add());
    rect.obType = symbolKind::rectangle;
    rect.cx = 10;
    rect.cy = -10;
    rect.width = 40;
    rect.height = 20;
    rect.transparent = true;
    TelementRec& tri = *s.getitem(s.add());
    tri.obType = symbolKind::polygon;
    tri.xy = {{0, 0}, {10, 0}, {0, 10}};
    // One vertex makes no line, so this element is counted but not written.
    TelementRec& dot = *s.getitem(s.add());
    dot.obType = symbolKind::line;
    dot.xy = {{1, 1}};
    s.add(); // type 0
    TelementRec& meta = *s.getitem(s.add());
    meta.obType = symbolKind::metafile;
    meta.emf = tinyMetafile();
    meta.emfDef = "0a0b"; // as a style file gave it: written back as it is
    // The corners lie half the size either side of the centre: x from 10 - 20 = -10 to 10 + 20 =
    // 30, y from -10 - 10 = -20 to -10 + 10 = 0. Colours that were not set write -1 and the width
    // 2.50. Of the five elements three appear, as the one-vertex line and type 0 write nothing.
    EXPECT_EQ(s.getdef(), "1000040=Made;rectangle,-1:-1,-10.00,-20.00,30.00,0.00,yes,2.50;"
                          "polygon,-1:-1,3,0.00,0.00,10.00,0.00,0.00,10.00,2.50;"
                          "metafile,0.00,0.00,0.00,0a0b");
    // The corners stay in the element once written.
    ASSERT_EQ(rect.xy.size(), 2u);
    EXPECT_EQ(rect.xy[1].x, 30);
    EXPECT_TRUE(s.getHasLines());

    TsymbolElements copy;
    copy.assign(s);
    // A new object starts with a custom code, so 0 means that assign resets it. It has to be set
    // by hand before the two definitions can match, since the code opens the text.
    EXPECT_EQ(copy.code, 0);
    EXPECT_EQ(copy.getcount(), 5);
    copy.code = s.code;
    EXPECT_EQ(copy.getdef(), s.getdef());
    // getdef writes emfDef where there is one, so equal texts say nothing about the metafile
    // bytes; they are compared on their own.
    EXPECT_EQ(copy.getitem(4)->emf, meta.emf);
    copy.swap(0, 1);
    copy.Delete(3);
    // An index past the end deletes nothing: five elements less the one at 3 leave four.
    copy.Delete(99);
    EXPECT_EQ(copy.getitem(0)->obType, symbolKind::polygon);
    EXPECT_EQ(copy.getcount(), 4);
}

TEST_F(TsymbolElementsTest, StyleFilePropertiesSetTheirFields) {
    TelementRec e;
    e.setProperty("type", "ellipse");
    // An unknown kind word leaves the kind as it was.
    e.setProperty("type", "nonsense");
    e.setProperty("line colour", "255:50");
    e.setProperty("fill colour", "65280:100");
    // A point equal to the one before it is dropped, so these three pairs leave two.
    e.setProperty("xy", "1 2, 1 2,3.5 -4");
    // The font height is kept in linewidth, the field checked below.
    e.setProperty("font height", "12.5");
    e.setProperty("transparent", "yes");
    e.setProperty("bold", "no");
    e.setProperty("symbol", "42");
    e.setProperty("unknown key", "9");
    EXPECT_EQ(e.obType, symbolKind::ellipse);
    EXPECT_EQ(e.colour, 0x8080FF); // red faded from white by half: 255, 128 (127.5 to even), 128
    EXPECT_EQ(e.fillColour, 65280);
    ASSERT_EQ(e.xy.size(), 2u);
    EXPECT_EQ(e.xy[1].x, 3.5);
    EXPECT_EQ(e.xy[1].y, -4);
    EXPECT_EQ(e.linewidth, 12.5);
    EXPECT_TRUE(e.transparent);
    EXPECT_FALSE(e.bold);
    EXPECT_EQ(e.symbol, 42u);
    // The property alone turns the ellipse into a metafile, even with a value that is not
    // hexadecimal.
    e.setProperty("metafile", "anything");
    EXPECT_EQ(e.obType, symbolKind::metafile);
}

TEST_F(TsymbolElementsTest, BitmapBytesAreABmpThatImageMagickReadsAndItsBmpLoads) {
    const std::string dir = home->path();
    // Ours, as ImageMagick reads it.
    TsymbolElements s;
    s.setdef("1000050=B;bitmap,0,0,50," + bitmapHex());
    ASSERT_EQ(s.getcount(), 1);
    const std::string def = s.getdef();
    std::vector<uint8_t> bytes;
    // The picture is the last field and hexadecimal holds no comma, so everything after the last
    // comma is the file's content.
    Tos::memFromHex(bytes, def.substr(def.rfind(',') + 1));
    writeFileBytes(dir + "ours.bmp", std::string(bytes.begin(), bytes.end()));
    int status = 0;
    EXPECT_EQ(commandOutput("/usr/bin/identify -format '%m %w %h' '" + dir + "ours.bmp'", status),
              "BMP3 3 2");
    EXPECT_EQ(status, 0);
    // The pixel set as 0x0000FF must come out red, which pins red to the low byte of a colour.
    EXPECT_EQ(commandOutput(
                  "/usr/bin/convert '" + dir + "ours.bmp' -format '%[pixel:p{0,0}]' info:", status),
              "srgb(255,0,0)");

    // ImageMagick's, as ours loads it.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 5x4 xc:blue -fill lime -draw 'point 4,3' '" +
                           dir + "theirs.bmp'")
                              .c_str()),
              0);
    const std::string theirs = readFileBytes(dir + "theirs.bmp");
    TsymbolElements t;
    t.setdef("1000051=T;bitmap,1,2,30," +
             Tos::hexFromMem(std::vector<uint8_t>(theirs.begin(), theirs.end())));
    ASSERT_EQ(t.getcount(), 1);
    const TelementRec& e = *t.getitem(0);
    ASSERT_TRUE(e.bm);
    EXPECT_EQ(e.bm->width(), 5);
    EXPECT_EQ(e.bm->height(), 4);
    // Blue sits in the high byte, the mirror of the red pixel above.
    EXPECT_EQ(e.bm->pixel(0, 0), 0xFF0000);
    EXPECT_EQ(e.bm->pixel(4, 3), 0x00FF00);
    EXPECT_EQ(reread(t.getdef()), t.getdef());
}

TEST_F(TsymbolElementsTest, FreshCodesAreCustomCodesUntouchedByTheSharedGenerators) {
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        // Were the code drawn from std::rand, this reseeding would give the same one on every pass
        // and the set would hold a single code.
        std::srand(1); // what drawing code does to replay its patterns
        const int32_t code = TsymbolElements().code;
        EXPECT_GE(code, firstCustomSymbolCode);
        EXPECT_LE(code, 2000999999);
        seen.insert(code);
    }
    // A few chance repeats among the 200 are allowed.
    EXPECT_GT(seen.size(), 190u);
}

TEST_F(TsymbolElementsTest, AHugeVertexCountCostsNoMoreThanItsText) {
    // Time grows with the text, not with the count it claims.
    const auto reading = [](int32_t claimed) {
        // The eight numbers after the count make four pairs, one short even of 5. Both texts are
        // therefore rejected, and the two timings differ in nothing but the claimed count.
        return [text = "1=P;polygon,1," + std::to_string(claimed) + ",1,2,3,4,5,6,7,8"] {
            int kept = 0;
            for (int i = 0; i < 2000; ++i) {
                TsymbolElements s;
                s.setdef(text);
                kept += s.getcount();
            }
            EXPECT_EQ(kept, 0);
        };
    };
    qv::test::expectTimeRatioBelow(reading(5), reading(2000000000), 5.0, 3,
                                   "2 000 000 000 vertices claimed against 5");
}

TEST_F(TsymbolElementsTest, ReadingGrowsWithTheLengthOfTheText) {
    // A polygon of n vertices and one of 8n, and as many one-vertex lines: eight times the text
    // takes about eight times as long, not sixty-four.
    const auto definition = [](int32_t n) {
        // The coordinates cycle through 200 values, from -100.25 at i = 0 to 99.25 at i = 199, so
        // the text grows almost evenly with n.
        std::string s = "1000060=Big;polygon,1:2," + std::to_string(n);
        for (int32_t i = 0; i < n; ++i)
            s += "," + std::to_string(i % 200 - 100) + ".25,5.50";
        s += ",2.50";
        for (int32_t i = 0; i < n; ++i)
            s += ";line,1,2,1,0,0";
        return s;
    };
    const auto reading = [&](int32_t n, int32_t repeats) {
        // The text is built when the lambda is made, so calling it only reads.
        return [text = definition(n), n, repeats] {
            for (int32_t r = 0; r < repeats; ++r) {
                TsymbolElements s;
                s.setdef(text);
                // The n one-vertex lines are all dropped, which leaves the polygon alone.
                ASSERT_EQ(s.getcount(), 1);
                EXPECT_EQ(s.getitem(0)->xy.size(), static_cast<std::size_t>(n));
            }
        };
    };
    // Both sides read 32 000 vertices in all. A linear reader gives a ratio near 1, a quadratic
    // one 32 000² / (8 × 4 000²) = 8, and the limit of 3 lies between.
    qv::test::expectTimeRatioBelow(reading(4000, 8), reading(32000, 1), 3.0, 3,
                                   "8 texts of 4 000 vertices and one of 32 000");
}

} // namespace
} // namespace qv::test::TsymbolElements_test

/*
 * Writes small object arrays to DXF through TwriteDXF and compares the resulting bytes: header
 * extents, layer table, entities, text escapes and number format. Most tests go through the
 * fixture's write(), which saves to out.dxf in the test's home folder and returns the content, and
 * entities() then cuts out the part that depends on the objects. The remaining tests cover a comma
 * locale, writes that must fail without damage, and reading the file back with TReadDxf.
 */
#include "foundation/FoundationFixture.h"

#include "formats/DxfPairs.h"
#include "formats/TReadDxf.h"
#include "formats/TwriteDXF.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/Programs.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qv::test {
namespace {

class TwriteDXFTest : public FoundationFixture {
protected:
    // Each call reuses the name out.dxf, and the file stays on disk afterwards, which the
    // read-back test relies on. With the default featurecol the layer comes from the style number,
    // as the first test shows with 20005; a column index takes it from that column instead.
    std::string write(TgobArray& g, int32_t featurecol = -2) {
        TwriteDXF w;
        w.featurecol = featurecol;
        const std::string name = home->path() + "out.dxf";
        EXPECT_TRUE(w.write(g, name)) << w.ferr;
        return slurp(name);
    }
    // The items between the ENTITIES header and the end of the section.
    static std::string entities(const std::string& file) {
        const std::string start = "ENTITIES\r\n";
        const std::size_t a = file.find(start);
        // Other sections close with the same ENDSEC lines, so the search runs from the back to
        // find the one that ends the entities, the last section.
        const std::size_t b = file.rfind("  0\r\nENDSEC\r\n");
        // The placeholder text keeps a missing section distinct from an empty one, which yields ""
        // and is what the multi-part line case expects.
        if (a == std::string::npos || b == std::string::npos || b < a)
            return "(no entities section)";
        return file.substr(a + start.size(), b - a - start.size());
    }
};

TEST_F(TwriteDXFTest, OnePointInGridMetresByteForByte) {
    TgobArray g;
    g.addPoint(412345.678, 287654.321)->styleNumber = 20005;
    // Coordinates are rounded to two decimals, 412345.678 becoming 412345.68. The layer count is 2
    // because layer 0 is listed even though the point lies on 20005.
    const std::string expected =
        dxfPairs("0 SECTION|2 HEADER|9 $EXTMIN|10       412345.68|20       287654.32|9 $EXTMAX|"
                 "10       412345.68|20       287654.32|0 ENDSEC|"
                 "0 SECTION|2 TABLES|0 TABLE|2 LAYER|70      2|"
                 "0 LAYER|2 0|70      0|62      7|6 CONTINUOUS|"
                 "0 LAYER|2 20005|70      0|62      7|6 CONTINUOUS|"
                 "0 ENDTAB|0 ENDSEC|"
                 "0 SECTION|2 ENTITIES|0 POINT|8 20005|10 412345.68|20 287654.32|30 0.00|"
                 "0 ENDSEC|0 EOF");
    EXPECT_EQ(write(g), expected);
}

// One object and the exact entity text it must produce. h and v are passed to the justification
// setters; the defaults 0 and 24 stand for left and baseline, giving groups 72 and 73 the value 0.
struct EntityCase {
    const char* name;
    int32_t type;
    TpolyXyValues parts;
    int32_t h = 0, v = 24;
    const char* expected;
};

TEST_F(TwriteDXFTest, EachKindOfObjectHasItsEntity) {
    const Txyvalues three = {{0, 0}, {1000, 0}, {1000, 1000}};
    // Two vertices make a LINE, three a POLYLINE with its VERTEX list and SEQEND. A polygon adds
    // group 70 with 1, the closed flag, and still writes its repeated last vertex. The text cases
    // pin the justification mapping: h 0, 2, 6 become 0, 2, 1 in group 72, and v 24, 0, 6 become
    // 0, 3, 2 in group 73.
    const EntityCase cases[] = {
        {.name = "line of two vertices",
         .type = obLine,
         .parts = {{{1000, 2000}, {3000, 4000}}},
         .expected =
             "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1000.00\r\n 20\r\n2000.00\r\n 30\r\n1.50\r\n"
             " 11\r\n3000.00\r\n 21\r\n4000.00\r\n 31\r\n1.50\r\n"},
        {.name = "line of three vertices",
         .type = obLine,
         .parts = {three},
         .expected =
             "  0\r\nPOLYLINE\r\n  8\r\n0\r\n  66\r\n1\r\n  10\r\n0\r\n  20\r\n0\r\n"
             "  30\r\n1.50\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n0.00\r\n 20\r\n0.00\r\n 30\r\n1.50\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n1000.00\r\n 20\r\n0.00\r\n 30\r\n1.50\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n1000.00\r\n 20\r\n1000.00\r\n 30\r\n1.50\r\n"
             "  0\r\nSEQEND\r\n"},
        {.name = "polygon ring of four vertices, written as stored",
         .type = obPolygon,
         .parts = {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}},
         .expected =
             "  0\r\nPOLYLINE\r\n  8\r\n0\r\n  66\r\n1\r\n  10\r\n0\r\n  20\r\n0\r\n"
             "  30\r\n1.50\r\n  70\r\n1\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n0.00\r\n 20\r\n0.00\r\n 30\r\n1.50\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n1000.00\r\n 20\r\n0.00\r\n 30\r\n1.50\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n1000.00\r\n 20\r\n1000.00\r\n 30\r\n1.50\r\n"
             "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n0.00\r\n 20\r\n0.00\r\n 30\r\n1.50\r\n"
             "  0\r\nSEQEND\r\n"},
        {.name = "left baseline text has no alignment point",
         .type = obText,
         .parts = {{{500, 600}}},
         .expected = "  0\r\nTEXT\r\n  8\r\n0\r\n 10\r\n500.00\r\n 20\r\n600.00\r\n 30\r\n1.50\r\n"
                     " 40\r\n2.50\r\n  1\r\nAsh Lane\r\n 50\r\n30.00\r\n 72\r\n0\r\n 73\r\n0\r\n"},
        {.name = "right top text repeats its point as the alignment point",
         .type = obText,
         .parts = {{{500, 600}}},
         .h = 2,
         .v = 0,
         .expected = "  0\r\nTEXT\r\n  8\r\n0\r\n 10\r\n500.00\r\n 20\r\n600.00\r\n 30\r\n1.50\r\n"
                     " 11\r\n500.00\r\n 21\r\n600.00\r\n"
                     " 40\r\n2.50\r\n  1\r\nAsh Lane\r\n 50\r\n30.00\r\n 72\r\n2\r\n 73\r\n3\r\n"},
        {.name = "centred text",
         .type = obText,
         .parts = {{{500, 600}}},
         .h = 6,
         .v = 6,
         .expected = "  0\r\nTEXT\r\n  8\r\n0\r\n 10\r\n500.00\r\n 20\r\n600.00\r\n 30\r\n1.50\r\n"
                     " 11\r\n500.00\r\n 21\r\n600.00\r\n"
                     " 40\r\n2.50\r\n  1\r\nAsh Lane\r\n 50\r\n30.00\r\n 72\r\n1\r\n 73\r\n2\r\n"},
        {.name = "multi-part line writes nothing",
         .type = obMultiline,
         .parts = {three, three},
         .expected = ""},
    };
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        Tgob* gob = g.add(c.type, c.parts);
        // The height and text properties are set on lines and polygons too: z must appear as 1.50
        // in groups 30 and 31, while the caption must leave no trace outside TEXT.
        gob->z = 1.5;
        gob->fcaption = "Ash Lane";
        gob->textheight = 2.5;
        gob->textrotation = 30;
        gob->setHjustify(c.h);
        gob->setVjustify(c.v);
        EXPECT_EQ(entities(write(g)), c.expected);
    }
}

TEST_F(TwriteDXFTest, LayersFromAColumnAndTheirColours) {
    TgobArray g;
    g.addColumn("road", "", 1);
    // The empty value adds no layer of its own, so these four names and the later "side lane" give
    // five layers with the standing layer 0. Names are upper-cased and a space becomes an
    // underscore.
    const char* names[] = {"main road", "12", "", "b"};
    for (const char* n : names)
        g.add(obLine, Txyvalues{{0, 0}, {1, 1}})->setRawValue(0, n);
    Tgob* other = g.add(obMultiline, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    other->setRawValue(0, "side lane");
    const std::string file = write(g, 0);
    // Sorted: 0, 12, B, MAIN_ROAD, SIDE_LANE; "0" is 7, "12" its own number, the others their
    // position plus 1. The multi-part line writes no entity but keeps its layer.
    EXPECT_NE(file.find(dxfPairs("70      5|0 LAYER|2 0|70      0|62      7|6 CONTINUOUS|"
                                 "0 LAYER|2 12|70      0|62      12|6 CONTINUOUS|"
                                 "0 LAYER|2 B|70      0|62      3|6 CONTINUOUS|"
                                 "0 LAYER|2 MAIN_ROAD|70      0|62      4|6 CONTINUOUS|"
                                 "0 LAYER|2 SIDE_LANE|70      0|62      5|6 CONTINUOUS|0 ENDTAB")),
              std::string::npos)
        << file;
    EXPECT_NE(entities(file).find("  8\r\nMAIN_ROAD\r\n"), std::string::npos);
    // Only the entities are searched here, since the layer table does contain SIDE_LANE.
    EXPECT_EQ(entities(file).find("SIDE_LANE"), std::string::npos);
    // Colour numbers end at 255, so 300, a negative number and position 260 plus 1 all fall back
    // to 7.
    EXPECT_EQ(TwriteDXF::layerColour("300", 0), 7);
    EXPECT_EQ(TwriteDXF::layerColour("-4", 0), 7);
    EXPECT_EQ(TwriteDXF::layerColour("X", 260), 7);
}

TEST_F(TwriteDXFTest, DegreesTakeSixDecimalsAndTextOutsideTheCodePageIsEscaped) {
    TgobArray g;
    g.addPoint(-1.5, 52.25);
    Tgob* t = g.add(obText, Txyvalues{{-1.25, 52.5}});
    t->fcaption = "Caf\xC3\xA9 \xCE\xA9 \xF0\x9F\x8C\xB3"; // "Café Ω" and a tree beyond 16 bits
    const std::string file = write(g);
    // Two decimals of a degree would be accurate only to hundreds of metres, while six keep about
    // a tenth of a metre.
    EXPECT_NE(file.find(" 10\r\n-1.500000\r\n 20\r\n52.250000\r\n"), std::string::npos);
    // The é fits the code page and becomes the single byte E9. The tree, U+1F333, needs a
    // surrogate pair: D83C and DF33, each written as its own escape.
    EXPECT_NE(file.find("  1\r\nCaf\xE9 \\U+03A9 \\U+D83C\\U+DF33\r\n"), std::string::npos);
}

// A comma locale for the C library, made in the test's folder: glibc finds it through LOCPATH.
class CommaLocale {
public:
    explicit CommaLocale(const std::string& folder) {
        ok_ = runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", folder + "de_DE.UTF-8"},
                         folder + "localedef.log") == 0;
        // LOCPATH has to be set before setlocale, which looks the locale up there.
        setenv("LOCPATH", folder.c_str(), 1);
        ok_ = ok_ && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // The locale and the environment belong to the whole process, so they are put back here, even
    // when a failed ASSERT leaves the test early; otherwise later tests would format numbers with
    // commas.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    [[nodiscard]] bool ok() const { return ok_; }

private:
    // True only when localedef succeeded and setlocale accepted the new locale.
    bool ok_ = false;
};

TEST_F(TwriteDXFTest, NumbersUseAPointUnderACommaLocale) {
    TgobArray g;
    g.add(obLine, Txyvalues{{1000.25, 2000.5}, {3000.75, 4000.5}});
    std::string file;
    {
        CommaLocale comma(home->path());
        ASSERT_TRUE(comma.ok()) << "localedef could not make de_DE.UTF-8";
        char probe[16];
        // Proves that printf-style output really uses a comma now; without this the test could
        // pass under a locale that changes nothing.
        std::snprintf(probe, sizeof probe, "%.2f", 1.5);
        ASSERT_STREQ(probe, "1,50") << "the comma locale is not in force";
        file = write(g);
    }
    EXPECT_NE(file.find(" 10\r\n1000.25\r\n 20\r\n2000.50\r\n"), std::string::npos) << file;
    // The array holds no captions, so a comma anywhere in the file would come from a number.
    EXPECT_EQ(file.find(','), std::string::npos);
}

TEST_F(TwriteDXFTest, AFailedWriteLeavesWhatWasThere) {
    TgobArray g;
    g.addPoint(1, 1);
    // A folder of that name cannot be replaced by the finished file: it keeps its content and no
    // half-written file is left beside it.
    home->writeFile("keep.dxf/inside.txt", "old");
    // Counts what lies directly in the home folder, so a temporary file left next to keep.dxf
    // would raise the number.
    const auto entries = [&] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home->path()))
            ++n;
        return n;
    };
    // Taken after keep.dxf exists and before the write, so that only the write can change it.
    const int before = entries();
    TwriteDXF w;
    EXPECT_FALSE(w.write(g, home->path() + "keep.dxf"));
    EXPECT_NE(w.ferr.find("keep.dxf"), std::string::npos);
    EXPECT_EQ(slurp(home->path() + "keep.dxf/inside.txt"), "old");
    EXPECT_EQ(entries(), before);
    // A missing parent folder must also be reported as failure.
    EXPECT_FALSE(w.write(g, home->path() + "no/such/folder/x.dxf"));
}

TEST_F(TwriteDXFTest, WhatIsWrittenReadsBack) {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}})->styleNumber = 3;
    Tgob* t = g.add(obText, Txyvalues{{5, 6}});
    t->fcaption = "Ash Lane";
    t->textheight = 2;
    t->setHjustify(2);
    t->setVjustify(0);
    // The returned text is not needed; the call is made for the out.dxf it leaves behind.
    write(g);
    TgobArray back;
    TReadDxf r(back);
    r.fname = home->path() + "out.dxf";
    ASSERT_TRUE(r.doImport());
    // Stops the test on a wrong count, because the checks below fetch items 0 and 1.
    ASSERT_EQ(back.getcount(), 2);
    EXPECT_EQ(back.getItem(0)->obType(), obPolygon);
    EXPECT_EQ(back.getItem(0)->xy[0].size(), 4u);
    // Style 3 was written as layer "3", and the reader returns the layer name as the value of
    // column 0.
    EXPECT_EQ(back.getItem(0)->rawValue(0), "3");
    EXPECT_EQ(back.getItem(1)->caption(), "Ash Lane");
    // Right and top went out as 2 and 3 in groups 72 and 73 and must map back to the original 2
    // and 0.
    EXPECT_EQ(back.getItem(1)->hJustify(), 2);
    EXPECT_EQ(back.getItem(1)->vJustify(), 0);
}

} // namespace
} // namespace qv::test

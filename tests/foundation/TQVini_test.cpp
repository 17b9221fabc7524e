/*
 * Pins down how TQVini reads, holds, changes and saves settings files, and how r_base manages the
 * one global settings object. Most tests write exact bytes into a temporary home, open them, act
 * on the object and compare the bytes on disk or the UTF-8 text from asText. Freeing an object
 * saves pending changes, so many tests close an inner block before they look at the file. Later
 * groups cover files that cannot be read or written, path tokens, section lookups that must follow
 * every change, and the growth of lookup time.
 */
#include "foundation/TQVini.h"

#include "FoundationFixture.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qv::TQVini_test {
namespace {

using test::FoundationFixture;

std::string bytesOf(const std::string& path) {
    // A folder or an absent file gives the marker text instead of stopping the test, so a row can
    // name "<missing>" as its expected content.
    return plat::readWholeFile(path).value_or("<missing>");
}

class TQViniTest : public FoundationFixture {
protected:
    // A file of the test's own making in the temporary home.
    std::string fixture(const std::string& bytes, const std::string& name = "x.ini") {
        // Calls without a name write the same x.ini again, so table rows that use it replace each
        // other's file.
        return home->writeFile(name, bytes);
    }
};

// ---- reading and writing bytes ----

struct RoundTrip {
    const char* name;
    std::string input;
    std::string saved; // the bytes a save writes
};

TEST_F(TQViniTest, SavedBytesFollowTheFileForm) {
    // Two rows need working out. "[abc] x" loses "[" and "x", leaving the name "abc] ", which is
    // written as "[abc] ]". The bytes C3 83 C2 A9 are two characters that Windows-1252 would store
    // as C3 A9; read again, those would pass for one UTF-8 character, so the file has to stay
    // UTF-8.
    const RoundTrip rows[] = {
        {.name = "canonical form comes back unchanged",
         .input = "[a]\r\nk=v\r\nx = 1 \r\n\r\n[b]\r\ny=2\r\n\r\n",
         .saved = "[a]\r\nk=v\r\nx = 1 \r\n\r\n[b]\r\ny=2\r\n\r\n"},
        {.name = "LF ends, empty lines skipped, CR dropped wherever it stands",
         .input = "[a]\n\nk=v\n\n\nx=a\rb\r\r\n[b\r]\ny=2",
         .saved = "[a]\r\nk=v\r\nx=ab\r\n\r\n[b]\r\ny=2\r\n\r\n"},
        {.name = "header drops its first and last character only",
         .input = "[abc] x\nk=v\n",
         .saved = "[abc] ]\r\nk=v\r\n\r\n"},
        {.name = "no comment syntax: every line is kept",
         .input = "[a]\n;c=1\n#note\nplain text\n",
         .saved = "[a]\r\n;c=1\r\n#note\r\nplain text\r\n\r\n"},
        {.name = "duplicate sections are both written",
         .input = "[a]\nk=1\n[A]\nk=2\n",
         .saved = "[a]\r\nk=1\r\n\r\n[A]\r\nk=2\r\n\r\n"},
        {.name = "sections without lines are not written",
         .input = "[empty]\n[a]\nk=v\n[empty too]\n",
         .saved = "[a]\r\nk=v\r\n\r\n"},
        {.name = "byte-order mark before [ is skipped",
         .input = "\xEF\xBB\xBF[a]\nk=v\n",
         .saved = "[a]\r\nk=v\r\n\r\n"},
        {.name = "Windows-1252 text stays Windows-1252",
         .input = "[caf\xE9]\r\nk=\x80 5\r\n\r\n",
         .saved = "[caf\xE9]\r\nk=\x80 5\r\n\r\n"},
        {.name = "UTF-8 that fits Windows-1252 is written in it",
         .input = "[a]\nk=\xE2\x82\xAC\xC3\xA9\n",
         .saved = "[a]\r\nk=\x80\xE9\r\n\r\n"},
        {.name = "UTF-8 that does not fit stays UTF-8",
         .input = "[a]\r\nk=\xC5\x81\xC3\xB3"
                  "d\xC5\xBA\r\n\r\n",
         .saved = "[a]\r\nk=\xC5\x81\xC3\xB3"
                  "d\xC5\xBA\r\n\r\n"},
        {.name = "Windows-1252 bytes that would read as other UTF-8 are written in UTF-8",
         .input = "[a]\r\nk=\xC3\x83\xC2\xA9\r\n\r\n",
         .saved = "[a]\r\nk=\xC3\x83\xC2\xA9\r\n\r\n"},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = fixture(row.input);
        const std::string out = home->path() + "out.ini";
        {
            TQVini ini(path);
            EXPECT_TRUE(ini.valid);
            // Tidying the input while loading, such as dropping empty lines, does not count as a
            // change.
            EXPECT_FALSE(ini.changed);
            ASSERT_TRUE(ini.saveAs(out));
        }
        EXPECT_EQ(bytesOf(out), row.saved);
        // What was written reads back to the same object.
        TQVini again(out);
        // The comparison is between the parsed texts, since the input and the saved bytes may
        // differ in line ends and encoding.
        EXPECT_EQ(again.asText(), TQVini(path).asText());
    }
}

TEST_F(TQViniTest, TextIsUtf8Inside) {
    const std::string path = fixture("[caf\xE9]\nk=\x80 5\nn=na\xC3\xAFve\n");
    TQVini ini(path);
    EXPECT_TRUE(ini.sectionExists("caf\xC3\xA9"));
    // Section names fold accented letters too: C3 89 is the capital of C3 A9.
    EXPECT_TRUE(ini.sectionExists("CAF\xC3\x89"));
    // Windows-1252 decoding is decided for the whole file.
    EXPECT_EQ(ini.readString("caf\xC3\xA9", "k", ""), "\xE2\x82\xAC 5");
    // The lone E9 in the header is not valid UTF-8, so the whole file is taken as Windows-1252.
    // The pair C3 AF is then two characters, each turned into two UTF-8 bytes: C3 83 and C2 AF.
    EXPECT_EQ(ini.readString("caf\xC3\xA9", "n", ""), "na\xC3\x83\xC2\xAFve");
}

TEST_F(TQViniTest, FileNotInSettingsFormGivesAnEmptyInvalidObject) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // A file counts as settings only if "[" is its first byte, or the first after a UTF-8
    // byte-order mark. The UTF-16 row gives its length of 8 because the text contains zero bytes,
    // at which a plain literal would be cut.
    const Row rows[] = {
        {.name = "empty file", .bytes = ""},
        {.name = "blank first", .bytes = " [a]\nk=v\n"},
        {.name = "empty line first", .bytes = "\r\n[a]\nk=v\n"},
        {.name = "mark then blank", .bytes = "\xEF\xBB\xBF [a]\nk=v\n"},
        {.name = "UTF-16 mark", .bytes = std::string("\xFF\xFE[\0a\0]\0", 8)},
        {.name = "other format", .bytes = "<xml/>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = fixture(row.bytes);
        for (const bool readOnly : {false, true}) {
            {
                TQVini ini(path, readOnly);
                EXPECT_FALSE(ini.valid);
                EXPECT_EQ(ini.sectionCount(), 0);
                // An invalid file keeps its name even when opened read-only, unlike a valid one,
                // whose name is emptied in that mode.
                EXPECT_EQ(ini.fname, path);
                EXPECT_FALSE(ini.changed);
            }
            EXPECT_EQ(bytesOf(path), row.bytes); // freed without a change: not written
        }
    }
}

TEST_F(TQViniTest, MissingFileKeepsItsNameSoThatASaveCreatesIt) {
    const std::string path = home->path() + "new.ini";
    {
        // The end of this block frees the object, and that is what writes the file: no save is
        // called here.
        TQVini ini(path);
        EXPECT_FALSE(ini.valid);
        EXPECT_EQ(ini.fname, path);
        ini.writeInteger("s", "n", 4);
        EXPECT_TRUE(ini.changed);
    }
    EXPECT_EQ(bytesOf(path), "[s]\r\nn=4\r\n\r\n");
}

TEST_F(TQViniTest, ReadingNeverRewritesTheFile) {
    // Deliberately not in the form a save would write: it has LF ends, an empty line and a section
    // without lines. Any rewrite would therefore change the bytes.
    const std::string bytes = "[a]\nk=v\n\n[empty]\n";
    const std::string path = fixture(bytes);
    {
        TQVini ini(path);
        EXPECT_TRUE(ini.valid);
        EXPECT_FALSE(ini.changed);
        EXPECT_EQ(ini.readString("a", "k", ""), "v");
    }
    EXPECT_EQ(bytesOf(path), bytes);
    EXPECT_FALSE(plat::pathExists(path + "_old"));
}

TEST_F(TQViniTest, ReadOnlyOpenNeverWrites) {
    const std::string bytes = "[a]\nk=v\n";
    const std::string path = fixture(bytes);
    {
        TQVini ini(path, true);
        EXPECT_TRUE(ini.valid);
        EXPECT_TRUE(ini.fname.empty());
        // Read-only guards the file, not the object: the value is changed in memory and the flag
        // is set, but with an empty name there is nowhere to save to.
        ini.writestring("a", "k", "changed");
        EXPECT_TRUE(ini.changed);
        EXPECT_FALSE(ini.save());
    }
    EXPECT_EQ(bytesOf(path), bytes);
}

// ---- lookups ----

TEST_F(TQViniTest, KeysFoldAtoZAndTrimTheStoredKeyValuesAreTrimmed) {
    // Trimming takes control characters as well as blanks: the value of Name begins with a tab and
    // ends in byte 01, and "two words" is left.
    const std::string path = fixture("[Units]\n Width = 12 \nName=\t two words \x01\nempty=\n"
                                     "no equals sign\n"
                                     "[units]\nwidth=99\n");
    const TQVini ini(path);
    EXPECT_EQ(ini.readString("units", "width", "d"), "12");
    EXPECT_EQ(ini.readString("UNITS", "WIDTH", "d"), "12"); // the first of two sections
    EXPECT_EQ(ini.readString("units", "name", "d"), "two words");
    EXPECT_EQ(ini.readString("units", "empty", "d"), ""); // empty value, not the default
    // The key is present, so its empty text is converted and gives 0. The default 7 is for a
    // missing key.
    EXPECT_EQ(ini.readInteger("units", "empty", 7), 0);
    EXPECT_EQ(ini.readString("units", "missing", "d"), "d");
    EXPECT_EQ(ini.readString("other", "width", "d"), "d");
    // The wanted key is not trimmed.
    EXPECT_EQ(ini.readString("units", " width", "d"), "d");
    // valueExists compares the whole text before "=", untrimmed.
    EXPECT_TRUE(ini.valueExists("units", " width "));
    // The text before "=" is " Width ", blanks included. readString finds this key as "width" but
    // valueExists does not, so the two must not be used as a check for one another.
    EXPECT_FALSE(ini.valueExists("units", "width"));
    // Every line of the first section counts, also the one without an equals sign: Width, Name,
    // empty and that line make 4.
    EXPECT_EQ(ini.valueCount("units"), 4);
    EXPECT_EQ(ini.valueCount("missing"), 0);
}

TEST_F(TQViniTest, SectionListsAndKeyLists) {
    const TQVini ini(fixture("[a]\nk=v = w\nplain\n[b]\nx=1\n"));
    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list.text("|"), "a|b|");
    ini.ReadSection("a", list);
    // text("|") ends each entry with "|". The line "plain" has no key but still takes a place as
    // an empty entry, so keys and values of a section stay in step by index.
    EXPECT_EQ(list.text("|"), "k||");
    ini.ReadSection("missing", list); // left as it was
    EXPECT_EQ(list.text("|"), "k||");
    ini.ReadSectionValues("a", list);
    // Only the first "=" divides key from value, so "k=v = w" gives "v = w".
    EXPECT_EQ(list.text("|"), "v = w||");
    ini.ReadSectionValues("missing", list); // cleared in every case
    EXPECT_TRUE(list.empty());
    ini.ReadSectionWithValues("a", list);
    EXPECT_EQ(list.text("|"), "k=v = w|plain|");
    ASSERT_NE(ini.ReadSection("b"), nullptr);
    // The lookup by name gives the object's own list, the same pointer as the lookup by position,
    // which counts from 0.
    EXPECT_EQ(ini.ReadSection("b"), ini.getSection(1));
    EXPECT_EQ(ini.getSection(2), nullptr);
    EXPECT_EQ(ini.getSection("c"), nullptr);
}

// ---- writing values ----

TEST_F(TQViniTest, WritestringRespellsTheKeyAndAlwaysMarksChanged) {
    const std::string path = fixture("[a]\r\n Key =1\r\nother=2\r\n\r\n");
    {
        TQVini ini(path);
        // The stored " Key " matches "key" and is replaced by the caller's spelling, so the file
        // ends with "key=1" although the value is the same.
        ini.writestring("a", "key", "1"); // the same value
        EXPECT_TRUE(ini.changed);
        ini.writestring("new", "n", "v");
        // With true as third argument an empty value removes the line instead of storing "other=".
        ini.writestring("a", "other", true, ""); // cleared blank erases the key
    }
    EXPECT_EQ(bytesOf(path), "[a]\r\nkey=1\r\n\r\n[new]\r\nn=v\r\n\r\n");
}

TEST_F(TQViniTest, WritestringOfOneKeyValueText) {
    auto ini = TQVini::createEmpty();
    // The text is split at its first "=", both sides are trimmed and the quotes round the key go:
    // "my key" and "a = b". Without any "=" the whole text becomes a key with an empty value.
    ini->writestring("s", " \"my key\" = a = b ");
    ini->writestring("s", "lonely");
    EXPECT_EQ(ini->asText(), "[s]\r\nmy key=a = b\r\nlonely=\r\n\r\n");
}

TEST_F(TQViniTest, ReadOrCreateWritesTheDefaultOnlyForAMissingSection) {
    auto ini = TQVini::createEmpty();
    ini->writestring("there", "a", "1");
    // Cleared by hand, so that the checks below show whether the reads themselves set it.
    ini->changed = false;
    // The section exists, so the default is returned but not stored. In the next case "fresh" is
    // missing, and the default 5 is written there along with the section.
    EXPECT_EQ(ini->readOrCreateString("there", "b", "dflt"), "dflt");
    EXPECT_FALSE(ini->valueExists("there", "b"));
    EXPECT_FALSE(ini->changed);
    EXPECT_EQ(ini->readOrCreateInteger("fresh", "n", 5), 5);
    EXPECT_EQ(ini->readString("fresh", "n", ""), "5");
    EXPECT_TRUE(ini->changed);
}

TEST_F(TQViniTest, NumbersAreWrittenWithPointAndDecplaces) {
    auto ini = TQVini::createEmpty();
    // Eight decimals apply until decplaces is set. It acts on each write as it stands at that
    // moment and leaves values already stored alone.
    ini->writeFloat("n", "a", 1.5);
    ini->writeFloatUK("n", "b", -1234567.125);
    ini->decplaces = 2;
    // 0.125 lies exactly between 0.12 and 0.13 and is rounded away from zero.
    ini->writeFloat("n", "c", 0.125);
    ini->decplaces = 0;
    ini->writeFloat("n", "d", 2.4);
    ini->writeInteger("n", "e", -42);
    ini->writeCardinal("n", "f", 4294967295U);
    EXPECT_EQ(ini->asText(), "[n]\r\na=1.50000000\r\nb=-1234567.12500000\r\nc=0.13\r\nd=2\r\n"
                             "e=-42\r\nf=4294967295\r\n\r\n");
    ini->decplaces = 8;
    // A default goes through the same rounding as a stored value: one third with 8 decimals reads
    // as 0.33333333, not as the full double.
    EXPECT_DOUBLE_EQ(ini->readFloatUK("n", "missing", 1.0 / 3.0), 0.33333333);
    EXPECT_DOUBLE_EQ(ini->readFloat("n", "b", 0), -1234567.125);
    EXPECT_EQ(ini->readCardinal("n", "f", 1), 4294967295U);
    EXPECT_EQ(ini->readInteger("n", "e", 1), -42);
}

// A missing key reads its default as it would read that default written with decplaces decimals.
TEST_F(TQViniTest, MissingRealsReadTheirDefaultAsWritten) {
    struct Row {
        const char* name;
        double def;
        int32_t decplaces;
        double read;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {.name = "whole number", .def = 3, .decplaces = 8, .read = 3},
        {.name = "negative whole number, no decimals", .def = -7, .decplaces = 0, .read = -7},
        {.name = "large whole number",
         .def = 123456789012345,
         .decplaces = 2,
         .read = 123456789012345},
        {.name = "beyond the whole numbers kept as they are",
         .def = 1e20,
         .decplaces = 8,
         .read = 1e20},
        {.name = "negative zero reads as zero", .def = -0.0, .decplaces = 8, .read = 0},
        {.name = "a fraction that fits", .def = 0.4, .decplaces = 8, .read = 0.4},
        {.name = "rounded half away from zero", .def = 0.125, .decplaces = 2, .read = 0.13},
        // The same default again, with other decimals and then as before.
        {.name = "the same with more decimals", .def = 0.125, .decplaces = 8, .read = 0.125},
        {.name = "the same with two decimals again", .def = 0.125, .decplaces = 2, .read = 0.13},
        {.name = "stored just below a half", .def = 2.675, .decplaces = 2, .read = 2.67},
        {.name = "fraction with no decimals", .def = 2.5, .decplaces = 0, .read = 3},
        {.name = "not a number reads 0", .def = std::nan(""), .decplaces = 8, .read = 0},
        {.name = "infinity reads 0", .def = -inf, .decplaces = 8, .read = 0},
    };
    // One object serves every row, so a result kept from an earlier row would show. 0.125 must
    // read 0.13, then 0.125, then 0.13 again as decplaces goes from 2 to 8 and back.
    auto ini = TQVini::createEmpty();
    ini->writestring("n", "present", "1");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ini->decplaces = row.decplaces;
        // The key can be missing in a section that exists or along with its section, and both ways
        // must give the same number.
        for (const char* section : {"n", "no such section"}) {
            const double read = ini->readFloatUK(section, "missing", row.def);
            EXPECT_EQ(read, row.read) << section;
            // Negative zero compares equal to zero, so the comparison above cannot tell them apart
            // and the sign bit is looked at as well.
            EXPECT_FALSE(std::signbit(read) && row.read == 0) << section;
            EXPECT_EQ(read, Tos::StrToDoubleUK(Tos::DoubleToStrUK(row.decplaces, row.def)));
        }
    }
}

TEST_F(TQViniTest, HandEditedNumbersNeverStopTheReader) {
    const TQVini ini(fixture("[n]\ncomma=1,5\nword=abc\nempty=\nhex=$1F\nneg=-1\n"));
    // A comma is not a decimal sign here: it is passed over, and "1,5" reads as 15.
    EXPECT_DOUBLE_EQ(ini.readFloatUK("n", "comma", 9), 15);
    EXPECT_DOUBLE_EQ(ini.readFloat("n", "word", 9), 0);
    EXPECT_EQ(ini.readInteger("n", "word", 9), 0);
    // Text that is no number gives 0 through readInteger and readFloat, but the caller's default
    // through readCardinal.
    EXPECT_EQ(ini.readCardinal("n", "word", 9), 9U);
    EXPECT_EQ(ini.readCardinal("n", "empty", 9), 9U);
    EXPECT_EQ(ini.readCardinal("n", "hex", 9), 31U);
    // -1 is taken modulo 2 to the power 32, which gives 4294967295.
    EXPECT_EQ(ini.readCardinal("n", "neg", 9), 4294967295U);
    EXPECT_EQ(ini.readCardinal("n", "missing", 9), 9U);
}

TEST_F(TQViniTest, ColoursAreRedGreenBlue) {
    auto ini = TQVini::createEmpty();
    // Red is the lowest byte of the number but stands first in the text: 0x0080FF is red FF, green
    // 80, blue 00, written as "255,128,0".
    ini->writeRGB("c", "orange", 0x0080FF);
    ini->writestring("c", "partial", ",128,");
    ini->writestring("c", "wide", "256,511,-1");
    EXPECT_EQ(ini->readString("c", "orange", ""), "255,128,0");
    EXPECT_EQ(ini->readRGB("c", "orange", 0), 0x0080FF);
    // The empty red part takes the red of the default, 255 being 0x0000FF, while green comes from
    // the text.
    EXPECT_EQ(ini->readRGB("c", "partial", 255), 0x0080FF);
    EXPECT_EQ(ini->readRGB("c", "missing", 0x123456), 0x123456);
    EXPECT_EQ(ini->readRGB("nosection", "x", -1), 0xFFFFFF);
    // Each part keeps its low eight bits: 256 gives 0, 511 gives 255 and -1 gives 255. That is red
    // 0, green 255, blue 255.
    EXPECT_EQ(ini->readRGB("c", "wide", 0), 0xFFFF00);
    EXPECT_EQ(TQVini::RGBstr("1,2,3"), 0x030201);
}

TEST_F(TQViniTest, BinaryStreamsAsUpperCaseHex) {
    auto ini = TQVini::createEmpty();
    const std::vector<uint8_t> data{0x00, 0xAB, 0x10, 0xFF};
    ini->writeBinaryStream("b", "data", data);
    EXPECT_EQ(ini->readString("b", "data", ""), "00AB10FF");
    // Starts longer than the stored data, so leftovers would show if the read only overwrote the
    // first four bytes.
    std::vector<uint8_t> back{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ini->readBinaryStream("b", "data", back), 4);
    EXPECT_EQ(back, data);
    EXPECT_EQ(ini->readBinaryStream("b", "missing", back), 0);
    EXPECT_TRUE(back.empty());
}

TEST_F(TQViniTest, WordsSectionTranslates) {
    const TQVini ini(fixture("[words]\nOpen=Ouvrir\n"));
    EXPECT_EQ(ini.wd("open"), "Ouvrir");
    // A word without a translation comes back as it was asked for, in the caller's spelling.
    EXPECT_EQ(ini.wd("Close"), "Close");
}

// ---- sections ----

TEST_F(TQViniTest, SectionOperations) {
    auto ini = TQVini::createEmpty();
    TStringList lines;
    lines.add("a=1");
    lines.add("");
    lines.add("b=2");
    ini->WriteSection("one", &lines);
    ini->writestring("two", "x", "1");
    // Inserting at 0 moves "one" and "two" up to positions 1 and 2, which makes 3 the count for
    // the next insertion.
    ini->insertSection(0, "zero");
    ini->writestring("zero", "z", "0");
    // A position equal to the count is allowed and appends. The call after this one, with 6
    // against a count of 4, throws and leaves the sections as they are.
    ini->insertSection(3, "three");
    EXPECT_THROW(ini->insertSection(6, "bad"), std::out_of_range);
    ini->writestring("three", "t", "3");
    // saveToList keeps the empty line of a section, a save does not.
    EXPECT_EQ(ini->asText(), "[zero]\r\nz=0\r\n\r\n[one]\r\na=1\r\n\r\nb=2\r\n\r\n[two]\r\nx=1\r\n"
                             "\r\n[three]\r\nt=3\r\n\r\n");
    const std::string out = home->path() + "sections.ini";
    ASSERT_TRUE(ini->saveAs(out));
    EXPECT_EQ(bytesOf(out), "[zero]\r\nz=0\r\n\r\n[one]\r\na=1\r\nb=2\r\n\r\n[two]\r\nx=1\r\n"
                            "\r\n[three]\r\nt=3\r\n\r\n");

    // Clearing removes the lines but keeps the section, whereas erasing removes the section
    // itself.
    ini->ClearSection("ONE");
    EXPECT_TRUE(ini->sectionExists("one"));
    EXPECT_EQ(ini->valueCount("one"), 0);
    ini->EraseSection("two");
    // With "two" gone the order is zero, one, three, so this removes "zero". Positions shift after
    // every removal.
    ini->EraseSection(0);
    ini->EraseSection(17); // nothing
    ini->EraseValue("three", "T");
    ini->EraseValue("three", "gone");
    ini->EraseSection("never there");
    TStringList names;
    ini->ReadSections(names);
    EXPECT_EQ(names.text("|"), "one|three|");

    auto copy = TQVini::createEmpty();
    copy->writestring("old", "o", "1");
    ini->writestring("one", "k", "v");
    copy->assign(*ini);
    ini->writestring("one", "k", "changed after the copy");
    // The copy holds its own lines, so the later change to ini does not reach it. The copied
    // section "three" lost its only line above, and a section without lines is left out of the
    // text.
    EXPECT_EQ(copy->asText(), "[one]\r\nk=v\r\n\r\n");

    ini->EraseAll();
    EXPECT_EQ(ini->sectionCount(), 0);
    ASSERT_TRUE(ini->saveAs(out));
    EXPECT_EQ(bytesOf(out), ""); // an object without sections writes an empty file
}

TEST_F(TQViniTest, StreamsAndListsParseWithoutAFileName) {
    // A stream is split differently from a file: a lone CR ends a line here, where a file load
    // drops it and joins the text. Lines before the first header are discarded, and because the
    // text does not begin with "[" the object is not valid although its sections can be used.
    const std::string text = "\xEF\xBB\xBFjunk\r\n[a]\rk=1\r\n\r\n[b]\nx=\xE9\n";
    const TQVini fromStream(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(fromStream.fname.empty());
    EXPECT_FALSE(fromStream.valid);
    EXPECT_FALSE(fromStream.changed);
    EXPECT_EQ(fromStream.asText(), "[a]\r\nk=1\r\n\r\n[b]\r\nx=\xC3\xA9\r\n\r\n");

    TStringList list;
    list.add("before=dropped");
    list.add("[s]");
    list.add("");
    list.add("k=v");
    const TQVini fromList(list);
    EXPECT_EQ(fromList.asText(), "[s]\r\nk=v\r\n\r\n");
}

TEST_F(TQViniTest, DamagedFilesNeverStopTheReader) {
    // Every byte value, a line of 4 MB, numbers far out of range, broken hex and colours, bare
    // headers: every read gives a value, and a save and a second read agree.
    std::string binary;
    // The run contains LF, "=" and zero bytes, so in the file it breaks into several odd lines and
    // does not stay one value.
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            binary += static_cast<char>(b);
    const std::string text = "[\n[]\n[\xFF\n[s]\n=\n===\nbin=" + binary +
                             "\nhuge=" + std::string(4 << 20, '7') +
                             "\nint=99999999999999999999\nneg=-2147483649\nhex=$FFFFFFFFF\n"
                             "f=1e999\nf2=-1e400\nf3=nan\nf4=1e-400\nf5=..\n"
                             "rgb=999999999999,-5,abc,7\nrgb2=,,\nstream=0A1\nstream2=\xC3\xA9ZZ\n"
                             "path=<root parent><root parent>\n" +
                             std::string("\x00[x]\x00=\x00\n", 8);
    const std::string path = fixture(text, "damaged.ini");
    TQVini ini(path);
    EXPECT_TRUE(ini.valid);
    TStringList names;
    ini.ReadSections(names);
    for (int i = 0; i < names.count(); ++i) {
        TStringList keys;
        ini.ReadSection(names[i], keys);
        // Adds a key that should not be there, so each section is also read along the path that
        // returns the default.
        keys.add("missing");
        for (int k = 0; k < keys.count(); ++k) {
            // The keys made from raw bytes can be long, so only their first 20 bytes go into the
            // trace.
            SCOPED_TRACE(names[i] + "/" + keys[k].substr(0, 20));
            (void)ini.readString(names[i], keys[k], "d");
            const double f = ini.readFloat(names[i], keys[k], 1.5);
            EXPECT_FALSE(std::isnan(f));
            (void)ini.readInteger(names[i], keys[k], 3);
            (void)ini.readCardinal(names[i], keys[k], 4);
            (void)ini.readRGB(names[i], keys[k], 0x123456);
            std::vector<uint8_t> bytes;
            EXPECT_GE(ini.readBinaryStream(names[i], keys[k], bytes), 0);
            (void)ini.readFilename(names[i], keys[k], "x");
        }
    }
    // Numbers outside the 32-bit range read as 0, not as the default 3. The value of neg is just
    // one below the smallest such integer, -2147483648.
    EXPECT_EQ(ini.readInteger("s", "int", 3), 0);
    EXPECT_EQ(ini.readInteger("s", "neg", 3), 0);
    EXPECT_EQ(ini.readInteger("s", "huge", 3), 0);
    EXPECT_EQ(ini.readString("s", "huge", "").size(), std::size_t{4} << 20);
    ini.writeInteger("s", "new", 1);
    ASSERT_TRUE(ini.save());
    TQVini again(path);
    EXPECT_EQ(again.asText(), ini.asText());
}

// ---- changes and saving ----

TEST_F(TQViniTest, EveryChangeIsTrackedAndAutoUpdateSavesAtOnce) {
    const std::string path = fixture("[a]\r\nk=1\r\n\r\n");
    TQVini ini(path);
    // Gives the section's live list, not a copy. Lines added to it directly, without any call on
    // ini, still set the changed flag.
    TStringList* lines = ini.getOrCreateSection("direct");
    EXPECT_TRUE(ini.changed); // a section was added
    ini.changed = false;
    lines->add("edited=yes");
    EXPECT_TRUE(ini.changed);
    ASSERT_TRUE(ini.save());
    EXPECT_FALSE(ini.changed);
    EXPECT_EQ(bytesOf(path), "[a]\r\nk=1\r\n\r\n[direct]\r\nedited=yes\r\n\r\n");

    ini.autoUpdate = true;
    // With autoUpdate on, the write has already reached the disk when the call returns, which is
    // why changed is false again straight away.
    ini.writestring("a", "k", "2");
    EXPECT_FALSE(ini.changed);
    EXPECT_EQ(bytesOf(path), "[a]\r\nk=2\r\n\r\n[direct]\r\nedited=yes\r\n\r\n");
    ini.EraseSection("direct");
    EXPECT_EQ(bytesOf(path), "[a]\r\nk=2\r\n\r\n");
    EXPECT_FALSE(ini.changed);
}

TEST_F(TQViniTest, SaveKeepsNoBackupOnceTheNewFileIsWritten) {
    const std::string path = fixture("[a]\r\nk=1\r\n\r\n");
    // Left over from an earlier run, as far as the object can tell. It must neither stop the save
    // nor remain afterwards.
    const std::string backup = fixture("stale backup", "x.ini_old");
    ::chmod(path.c_str(), 0640);
    {
        TQVini ini(path);
        ini.writeInteger("a", "k", 2);
    }
    EXPECT_EQ(bytesOf(path), "[a]\r\nk=2\r\n\r\n");
    EXPECT_FALSE(plat::pathExists(backup));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The new content must carry the access rights of the old file. The mask takes the file type
    // out of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0640U);
    EXPECT_TRUE(logged("TQVini save as " + path + " 1"));
    EXPECT_TRUE(logged("finished saving"));
}

TEST_F(TQViniTest, FailedSaveLeavesTheFileAndKeepsChanged) {
    // Failures that hold also for a process that may write anywhere: the target is a folder; the
    // folder is missing.
    struct Row {
        const char* name;
        std::string target;
        std::string before; // bytes there before, or "<missing>"
    };
    // Writing a file below it makes folder.ini a folder, which cannot be replaced by a settings
    // file.
    home->writeFile("folder.ini/inside", "x");
    const Row rows[] = {
        {.name = "target is a folder",
         .target = home->path() + "folder.ini",
         .before = "<missing>"},
        {.name = "folder missing",
         .target = home->path() + "no such folder/x.ini",
         .before = "<missing>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logLines.clear();
        // Held by pointer, so that the test chooses the moment of freeing and can look at the disk
        // before and after it.
        auto ini = std::make_unique<TQVini>(row.target);
        ini->writeInteger("a", "k", 2);
        EXPECT_FALSE(ini->save());
        // The flag must outlive a failed save, or the later attempts would believe there was
        // nothing to write.
        EXPECT_TRUE(ini->changed);
        EXPECT_EQ(bytesOf(row.target), row.before);
        EXPECT_FALSE(plat::pathExists(row.target + "_old"));
        EXPECT_TRUE(logged("TQVini could not save " + row.target));
        EXPECT_FALSE(logged("finished saving"));
        // Freeing tries once more and fails the same way.
        ini.reset();
        EXPECT_EQ(bytesOf(row.target), row.before);
    }
}

// Whether one of the reports says that `path` cannot be read.
bool reportedAbout(const std::vector<std::string>& reports, const std::string& path) {
    // The path and the wording must stand in the same report; two reports with one half each do
    // not count.
    for (const std::string& r : reports)
        if (r.find(path) != std::string::npos && r.find("cannot be read") != std::string::npos)
            return true;
    return false;
}

TEST_F(TQViniTest, AFileThatCannotBeReadIsReportedAndNeverSavedOver) {
    // Root reads every file, so the case only shows for an ordinary user.
    const std::string before = "[a]\r\nk=1\r\nkeep=this\r\n\r\n";
    const std::string path = fixture(before, "locked.ini");
    const std::string elsewhere = home->path() + "elsewhere.ini";
    test::giveTreeToUnprivileged(home->path());
    // Leaves the owner the right to write but not to read. A save that only tried to write could
    // succeed and destroy the content, so the object itself has to refuse.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // The body gives back a sentence for the first thing that went wrong and an empty text for
    // success, which is checked once it has returned.
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        for (const bool readOnly : {false, true}) {
            auto ini = std::make_unique<TQVini>(path, readOnly);
            // An unreadable file gives an empty, invalid object just as a missing one does. Only
            // readError tells them apart.
            if (ini->readError.empty() || ini->valid || ini->sectionCount() != 0)
                return "the file was taken as missing or empty";
            if (ini->fname != path)
                return "the object lost its file name";
            if (!reportedAbout(reports, path))
                return "the unreadable file was not reported";
            ini->writeInteger("a", "k", 2);
            if (ini->save() || ini->saveAs(path))
                return "a save went over the unreadable file";
            if (!ini->changed)
                return "the unsaved change was forgotten";
            ini.reset(); // freeing tries to save once more
            // Emptied so that the read-only round has to produce a report of its own.
            reports.clear();
        }
        // The same object still saves under another name.
        TQVini ini(path);
        ini.writeInteger("a", "k", 3);
        if (!ini.saveAs(elsewhere))
            return "a save under another name failed";
        return {};
    });
    EXPECT_EQ(failure, "");
    // Reading has to be allowed again before the test itself can compare the bytes.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(plat::pathExists(path + "_old"));
    EXPECT_EQ(bytesOf(elsewhere), "[a]\r\nk=3\r\n\r\n");
}

TEST_F(TQViniTest, SavesThroughALinkAndUnderTheLongestName) {
    const std::string real = fixture("[a]\r\nk=1\r\n\r\n", "real.ini");
    const std::string link = home->path() + "link.ini";
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    struct Row {
        const char* name;
        std::string opened; // the name the object reads and saves
        std::string file;   // the file that must hold the new text
    };
    // Linux allows 255 bytes for a file name. The 251-byte name still has room for "_old", while
    // the 255-byte one would need 259, so saving must also work where the usual backup name cannot
    // exist.
    const Row rows[] = {
        {.name = "through a link", .opened = link, .file = real},
        {.name = "a name of 251 bytes",
         .opened = fixture("[a]\r\nk=1\r\n\r\n", std::string(247, 'n') + ".ini"),
         .file = home->path() + std::string(247, 'n') + ".ini"},
        {.name = "a name of 255 bytes",
         .opened = fixture("[a]\r\nk=1\r\n\r\n", std::string(251, 'n') + ".ini"),
         .file = home->path() + std::string(251, 'n') + ".ini"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQVini ini(row.opened);
        ini.writeInteger("a", "k", 2);
        EXPECT_TRUE(ini.save());
        EXPECT_EQ(bytesOf(row.file), "[a]\r\nk=2\r\n\r\n");
        EXPECT_FALSE(plat::pathExists(row.file + "_old"));
    }
    struct stat st {};
    // lstat looks at the link itself. With stat, a link that the save had replaced by a plain file
    // would go unnoticed.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- paths ----

TEST_F(TQViniTest, PathTokensAgainstTheFilesFolder) {
    const std::string proj = home->path() + "proj/";
    // The file need not exist: both folders are worked out from the name alone, and each ends with
    // "/".
    TQVini ini(proj + "sub/x.ini");
    EXPECT_EQ(ini.fdir, proj + "sub/");
    EXPECT_EQ(ini.fparentDir, proj);
    struct Row {
        const char* name;
        std::string full;
        std::string stored;
    };
    const Row rows[] = {
        {.name = "in the folder",
         .full = proj + "sub/maps/town.dra",
         .stored = "<root>maps/town.dra"},
        {.name = "beside the folder",
         .full = proj + "other/a.shp",
         .stored = "<root parent>other/a.shp"},
        {.name = "folder differs in letter case",
         .full = home->path() + "PROJ/sub/a.shp",
         .stored = home->path() + "PROJ/sub/a.shp"},
        {.name = "elsewhere", .full = "/usr/share/a.shp", .stored = "/usr/share/a.shp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row is checked both ways, so a path turned into a token and back is unchanged.
        // Folders are compared with exact letter case, which is why the PROJ row stays a full
        // path.
        EXPECT_EQ(ini.enToken(row.full), row.stored);
        EXPECT_EQ(ini.detoken(row.stored), row.full);
    }
    // Stored with Windows separators, read with "/"; a token elsewhere is plain text.
    EXPECT_EQ(ini.detoken("<root>maps\\town.dra"), proj + "sub/maps/town.dra");
    EXPECT_EQ(ini.detoken("<root parent>a\\b.shp"), proj + "a/b.shp");
    EXPECT_EQ(ini.detoken("x<root>a"), "x<root>a");
    EXPECT_EQ(ini.detoken(" <root>a"), " <root>a");

    ini.writeFilename("links", "town", proj + "sub/maps/town.dra");
    // The first argument here replaces the file's own folder as the root. The stored "<root>b.dra"
    // does not record that, so whoever reads it must know which folder was meant.
    ini.writeFilename(proj + "elsewhere", "links", "moved", proj + "elsewhere/b.dra");
    ini.writeFilename("links", "beside", proj + "b.dra");
    EXPECT_EQ(ini.readString("links", "town", ""), "<root>maps/town.dra");
    EXPECT_EQ(ini.readString("links", "moved", ""), "<root>b.dra");
    EXPECT_EQ(ini.readString("links", "beside", ""), "<root parent>b.dra");
    EXPECT_EQ(ini.readFilename("links", "town", ""), proj + "sub/maps/town.dra");
    // The default goes through the same token replacement as a stored value.
    EXPECT_EQ(ini.readFilename("links", "missing", "<root>d.dra"), proj + "sub/d.dra");
}

TEST_F(TQViniTest, StoredPathsResolveOnThisFileSystem) {
    const std::string proj = home->path() + "proj/";
    const std::string real = home->writeFile("proj/Maps/Town.dra", "x");
    TQVini ini(proj + "x.ini");
    ini.writestring("links", "case", "<root>maps\\town.DRA");
    ini.writestring("links", "windows", "C:\\Users\\someone\\Maps\\Town.dra");
    // Separators and letter case both differ from the disk, yet the answer is the real name with
    // Maps and Town.dra spelled as they are there.
    EXPECT_EQ(ini.readFilename("links", "case", ""), real);
    // An absolute Windows path is tried by its file name in the file's folder (not found here).
    EXPECT_EQ(ini.readFilename("links", "windows", ""), "C:/Users/someone/Maps/Town.dra");
    home->writeFile("proj/Town.dra", "y");
    // The same stored text now gives another answer, because the file system is consulted at each
    // read.
    EXPECT_EQ(ini.readFilename("links", "windows", ""), proj + "Town.dra");
}

TEST_F(TQViniTest, RootFolderHasNoParent) {
    TQVini ini(home->path() + "a/b/x.ini");
    EXPECT_FALSE(ini.fparentDir.empty());
    ini.setname("/x.ini");
    EXPECT_EQ(ini.fdir, "/");
    EXPECT_TRUE(ini.fparentDir.empty());
    // The folder "/" is itself the root, so the token takes the place of the leading slash. The
    // substr(1) removes it from the expected path.
    EXPECT_EQ(ini.enToken(home->path() + "a/c.dra"), "<root>" + home->path().substr(1) + "a/c.dra");
    ini.setname("bare.ini");
    EXPECT_TRUE(ini.fdir.empty());
    EXPECT_TRUE(ini.fparentDir.empty());
    // A bare file name has no folder to be relative to, so paths are stored in full.
    EXPECT_EQ(ini.enToken("/a/c.dra"), "/a/c.dra");
}

// ---- the global settings file ----

class GlobalSettingsTest : public TQViniTest {
public:
    // Public because the tests are derived classes that take its address through this class name,
    // which C++ does not allow for a protected member.
    void onChanged(TObject* sender) {
        ++events;
        lastSender = sender;
    }

protected:
    int events = 0;
    TObject* lastSender = nullptr;
};

TEST_F(GlobalSettingsTest, ChangedFlagRaisesOneEventPerRealChange) {
    r_base::setChanged(); // no settings file yet: nothing happens
    EXPECT_EQ(fsettings, nullptr);
    const std::string path = fixture("[settings]\r\nchanged=no\r\n\r\n", "settings.ini");
    r_base::initSettings(path);
    ASSERT_NE(fsettings, nullptr);
    // Ignored while a settings object is open, so the first name stays in force until
    // finalization.
    r_base::initSettings(home->path() + "other.ini"); // already open
    EXPECT_EQ(fsettings->fname, path);
    EXPECT_EQ(&r_base::settings(), fsettings);
    onChangedChanged =
        plat::TNotifyEvent(static_cast<GlobalSettingsTest*>(this), &GlobalSettingsTest::onChanged);

    r_base::clearChanged();
    // The file already says "no", so clearing changes nothing and raises no event.
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(fsettings->changed);
    r_base::setChanged();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(lastSender, fsettings);
    os->setChanged(nullptr);
    r_base::setChanged();
    EXPECT_EQ(events, 1);
    // Of two clears in a row only the first turns "yes" into "no", so the count goes from 1 to 2
    // and not to 3.
    r_base::clearChanged();
    r_base::clearChanged();
    EXPECT_EQ(events, 2);
    // The test is letter-case exact: "Yes" is not yet "yes".
    fsettings->writestring("settings", "changed", "Yes");
    os->setChanged(nullptr);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(fsettings->readString("settings", "changed", ""), "yes");

    // The unit's end saves the file with the flag, so it survives the run.
    r_base::finalization();
    EXPECT_EQ(fsettings, nullptr);
    EXPECT_FALSE(onChangedChanged.assigned());
    EXPECT_EQ(bytesOf(path), "[settings]\r\nchanged=yes\r\n\r\n");
}

TEST_F(GlobalSettingsTest, UnchangedSettingsAreNotWrittenAtTheEnd) {
    // LF ends and no empty line between the sections: a save would write other bytes, so equality
    // at the end proves that none took place.
    const std::string bytes = "[settings]\nchanged=yes\n[preferences]\nunit=m\n";
    const std::string path = fixture(bytes, "settings.ini");
    r_base::initSettings(path);
    EXPECT_EQ(r_base::settings().readString("preferences", "unit", ""), "m");
    r_base::finalization();
    EXPECT_EQ(bytesOf(path), bytes);
}

TEST_F(GlobalSettingsTest, AnUnreadableSettingsFileLetsTheProgramRunAndSurvivesIt) {
    const std::string before = "[settings]\r\nchanged=no\r\nmonitor=left\r\n\r\n";
    const std::string path = fixture(before, "settings.ini");
    test::giveTreeToUnprivileged(home->path());
    // Writable but not readable, so only the program's own refusal keeps the old content from
    // being overwritten.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        // What the main window does with it: open, read with defaults, change, save, end.
        r_base::initSettings(path);
        TQVini& ini = r_base::settings();
        if (ini.readString("settings", "monitor", "default") != "default")
            return "a value came from nowhere";
        if (!reportedAbout(reports, path))
            return "the unreadable file was not reported";
        // Leaves the object with unsaved changes, so that finalization too has a reason to write
        // and must still leave the file alone.
        r_base::setChanged();
        ini.writeInteger("preferences", "side panel width", 300);
        if (ini.save())
            return "the save went over the unreadable file";
        r_base::finalization();
        return {};
    });
    EXPECT_EQ(failure, "");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(GlobalSettingsTest, FirstUseOpensTheProgramsOwnFile) {
    const std::string exe = plat::folders().programFile;
    std::string name = exe.substr(exe.rfind('/') + 1);
    // Cuts the extension at the last dot, so "prog.exe" would give "prog". A name without a dot is
    // kept whole.
    name = name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
    EXPECT_EQ(r_base::settings().fname, os->fappdir + name + ".ini");
}

TEST_F(TQViniTest, SectionLookupsFollowInsertsRemovalsAndCase) {
    auto ini = TQVini::createEmpty();
    ini->writestring("Alpha", "k", "1");
    ini->writestring("beta", "k", "2");
    ini->insertSection(0, "BETA");
    // The first of two sections of one name is the one seen.
    EXPECT_EQ(ini->readString("Beta", "k", "none"), "none");
    // Takes away the empty "BETA" that hid "beta", so the older section must be found again at its
    // shifted position.
    ini->EraseSection(0);
    EXPECT_EQ(ini->readString("BETA", "k", ""), "2");
    ini->writestring("Äpfel", "k", "3");
    // Folding must reach beyond A to Z here as well, as the two spellings differ only in an
    // accented capital.
    EXPECT_EQ(ini->readString("äpfel", "k", ""), "3");
    EXPECT_EQ(ini->readString("ALPHA", "k", ""), "1");
    ini->EraseAll();
    EXPECT_FALSE(ini->sectionExists("alpha"));
    ini->writestring("gamma", "k", "4");
    EXPECT_EQ(ini->sectionCount(), 1);
    EXPECT_EQ(ini->readString("Gamma", "k", ""), "4");
}

// Settings are read key after key with the same section name; every change of the sections
// between two such reads must show in the second.
TEST_F(TQViniTest, RepeatedLookupsOfOneNameFollowEveryChange) {
    const std::string name = "Map-layer 1";
    auto ini = TQVini::createEmpty();
    ini->writestring("other", "k", "o");
    ini->writestring(name, "k", "first");
    // Asks with the same string object each time, the case in which an answer remembered from the
    // last lookup would most easily be reused.
    const auto read = [&] { return ini->readString(name, "k", "none"); };
    EXPECT_EQ(read(), "first");
    ini->insertSection(0, name); // an empty section of that name now comes first
    EXPECT_EQ(read(), "none");
    // Goes to the first of the two sections of that name, the inserted one. The older section
    // keeps "first", which shows again once position 0 is erased.
    ini->writestring(name, "k", "inserted");
    EXPECT_EQ(read(), "inserted");
    ini->EraseSection(0);
    EXPECT_EQ(read(), "first");
    ini->EraseSection("other"); // the section moves up
    EXPECT_EQ(read(), "first");
    EXPECT_EQ(ini->readString("other", "k", "gone"), "gone");
    ini->EraseSection(name);
    EXPECT_EQ(read(), "none");
    ini->writestring(name, "k", "again");
    EXPECT_EQ(read(), "again");
    ini->EraseAll();
    EXPECT_EQ(read(), "none");
    // A null list is accepted. The load after it must replace the sections, not add to what was
    // there.
    ini->loadfromList(nullptr);
    TStringList lines;
    lines.add("[x]");
    lines.add("k=x");
    lines.add("[" + name + "]");
    lines.add("k=listed");
    ini->loadfromList(&lines);
    EXPECT_EQ(read(), "listed");
    auto copy = TQVini::createEmpty();
    copy->writestring("first of the copy", "k", "c");
    copy->writestring(name, "k", "copied");
    // In the copy the name stands second, behind another section, so neither the old lists nor the
    // old answers may be used after the assignment.
    ini->assign(*copy);
    EXPECT_EQ(read(), "copied");

    // Two objects read in turn, and a new object in the place of a freed one, each give their own.
    auto second = TQVini::createEmpty();
    second->writestring(name, "k", "second");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(read(), "copied");
        EXPECT_EQ(second->readString(name, "k", ""), "second");
    }
    // Each object is freed at the end of its round, and the next may be given the same address. An
    // answer remembered by address alone would return the previous round's number instead of
    // "empty".
    for (int round = 0; round < 3; ++round) {
        auto made = TQVini::createEmpty();
        EXPECT_EQ(made->readString(name, "k", "empty"), "empty");
        made->writestring("a", "k", "a");
        made->writestring(name, "k", std::to_string(round));
        EXPECT_EQ(made->readString(name, "k", ""), std::to_string(round));
    }
}

// Settings objects freed as the program or a thread ends still read and write their sections,
// after the thread's own variables are gone; long names are answered as short ones.
TEST_F(TQViniTest, LookupsWorkWhileAThreadEnds) {
    auto ini = TQVini::createEmpty();
    const std::string longName(200, 'L');
    ini->writestring("a section whose name is not short", "k", "1");
    ini->writestring(longName, "k", "long");
    std::string seenAtEnd;
    struct TatEnd {
        TQVini* ini = nullptr;
        std::string* seen = nullptr;
        // Runs while the thread is ending. It asks for one name not looked up before and one known
        // name, so both a failed and a successful lookup are tried this late.
        ~TatEnd() {
            if (ini)
                *seen = ini->readString("another section, named at length", "k", "none") +
                        ini->readString("a section whose name is not short", "k", "");
        }
    };
    // The main thread waits in join and does not touch ini meanwhile, so the object is used by one
    // thread at a time without a lock.
    std::thread([&] {
        // Made before the first lookup on this thread, so that it is destroyed after it.
        thread_local TatEnd atEnd;
        atEnd.ini = ini.get();
        atEnd.seen = &seenAtEnd;
        EXPECT_EQ(ini->readString("a section whose name is not short", "k", ""), "1");
        EXPECT_EQ(ini->readString(longName, "k", ""), "long");
        ini->writestring(longName, "k", "changed");
        EXPECT_EQ(ini->readString(longName, "k", ""), "changed");
    }).join();
    // join returns only after the thread's own variables are destroyed, so the text is complete:
    // "none" for the unknown section followed by "1".
    EXPECT_EQ(seenAtEnd, "none1");
}

TEST_F(TQViniTest, ReadingManySectionsGrowsLinearly) {
    // Writes each section and then looks each one up in another letter case, so both the search
    // before an insertion and the folding are part of the measured time.
    auto build = [](int n) {
        auto ini = TQVini::createEmpty();
        for (int i = 0; i < n; ++i)
            ini->writestring("Map-layer " + std::to_string(i), "name", "n");
        int found = 0;
        for (int i = 0; i < n; ++i)
            found += ini->readString("map-layer " + std::to_string(i), "name", "") == "n" ? 1 : 0;
        EXPECT_EQ(found, n);
    };
    // Four times the sections: linear growth is about 4, a scan per lookup about 16.
    qv::test::expectTimeRatioBelow([&] { build(2000); }, [&] { build(8000); }, 9, 3,
                                   "2000 and 8000 sections");
}

} // namespace
} // namespace qv::TQVini_test

/*
 * Exercises a colour library that keeps named colours and numbered quick colours in colours.ini.
 * The fixture sets the configuration folder and works out the file's path; a test then starts with
 * a fresh library or writes the text first and builds a library on it. Results are read through
 * the library's own calls, its list and ini members, or a second TQVini. That second reader is
 * opened after the library is freed, because freeing it is what saves the changes.
 */
#include "foundation/FoundationFixture.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::TcolourLibrary_test {
namespace {

// Red sits in the low byte, so pure red is 0x0000FF and pure blue 0xFF0000. Nothing is masked: a
// part outside 0 to 255 would spill into its neighbours.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

class TcolourLibraryTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        os->setconfig(plat::folders().config);
        // Read after setconfig, and joined without a separator, so fconfig has to end in one for
        // the file to lie inside the folder.
        file = os->fconfig + "colours.ini";
    }
    // A library on a "colours.ini" with the given text.
    std::unique_ptr<TcolourLibrary> libraryOn(const std::string& text) {
        // The text must be on disk before the library is built on it.
        EXPECT_TRUE(plat::writeFileAtomic(file, text));
        return std::make_unique<TcolourLibrary>();
    }
    std::string file;
};

TEST_F(TcolourLibraryTest, UserColoursAreKeptAsNamedColourTextsAndSaved) {
    {
        TcolourLibrary lib;
        EXPECT_EQ(lib.getcount(), 0);
        EXPECT_EQ(lib.add("brick", rgb(255, 0, 0), 80), 0);
        EXPECT_EQ(lib.add("sea", rgb(1, 2, 3), 100), 1);
        EXPECT_EQ(lib.getcount(), 2);
        // An intensity below 100 follows the colour after a colon, and 100 is left out. A colour
        // without a name is written as its decimal number, here 197121.
        EXPECT_EQ(lib.getList()[0], "brick=red:80");
        EXPECT_EQ(lib.getList()[1], "sea=" + std::to_string(rgb(1, 2, 3)));
        // The line's id is the colour as shown: red faded from white by 80.
        EXPECT_EQ(Tos::ListID(lib.getList(), 0), rgb(255, 51, 51));
        EXPECT_EQ(Tos::ListID(lib.getList(), 1), rgb(1, 2, 3));
        // The high byte carries the intensity, 80 being 0x50, above the unfaded colour. colourI
        // gives the faded one: the two empty parts rise to 255 * 0.2 = 51.
        EXPECT_EQ(lib.getcolour(0), 0x500000FFu);
        EXPECT_EQ(lib.colourI(0), rgb(255, 51, 51));
        EXPECT_EQ(lib.getname(1), "sea");

        lib.setcolour(0, 0x64FF0000u); // blue at 100
        lib.setname(0, "sky");
        EXPECT_EQ(lib.getList()[0], "sky=blue");
        lib.Delete(1);
        lib.Delete(7); // nothing there
        EXPECT_EQ(lib.getcount(), 1);
        EXPECT_EQ(lib.getname(5), "");
        EXPECT_EQ(lib.getcolour(5), 0u);
    }
    // Freeing the library saved the file.
    TQVini saved(file, true);
    EXPECT_EQ(saved.readString("colours", "sky", ""), "blue");
    EXPECT_FALSE(saved.valueExists("colours", "sea"));
}

TEST_F(TcolourLibraryTest, NoneReadsBackAsNoColour) {
    auto lib = libraryOn("[colours]\r\nclear=none\r\n[quick colours]\r\n5=none;1;Clear\r\n");
    // As an intensity value "none" is 0, which shows white.
    EXPECT_EQ(lib->getcolour(0), 0u);
    EXPECT_EQ(lib->colourI(0), rgb(255, 255, 255));
    TColor colour = 0;
    std::string name;
    int32_t fill = 0;
    int32_t intensity = 0;
    // Here "none" comes back as -1, and that value with fill 1 finds the name again below.
    EXPECT_TRUE(lib->getQuickColour(5, colour, name, fill, intensity));
    EXPECT_EQ(colour, -1);
    EXPECT_EQ(name, "Clear");
    lib->refreshQuickList();
    EXPECT_EQ(lib->quickColourName(-1, 1), "Clear");
}

TEST_F(TcolourLibraryTest, MissingQuickColoursGetTheDefaultRamp) {
    TcolourLibrary lib;
    struct Row {
        int32_t index;
        TColor colour;
    } rows[] = {
        {0, rgb(255, 0, 0)},  {9, rgb(0, 0, 255)},      {10, rgb(204, 51, 0)},
        {50, rgb(0, 255, 0)}, {59, rgb(255, 255, 255)},
    };
    // The call succeeds although the file has no entry. From index 0 to 10 red moves a fifth of
    // the way to green (204 and 51), and at 50 it has arrived.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        TColor colour = 0;
        std::string name;
        int32_t fill = 0;
        int32_t intensity = 0;
        EXPECT_TRUE(lib.getQuickColour(r.index, colour, name, fill, intensity));
        EXPECT_EQ(colour, r.colour);
        EXPECT_EQ(intensity, 100);
        EXPECT_EQ(fill, 1);
        EXPECT_EQ(name, "colour " + std::to_string(r.index));
    }
    // A default is not written.
    EXPECT_FALSE(lib.ini->sectionExists("quick colours"));
}

TEST_F(TcolourLibraryTest, QuickColourLinesGiveColourIntensityFillAndName) {
    auto lib = libraryOn("[quick colours]\r\n3=dark red:80;2;Brick\r\n4=dark red;3;Brick wall\r\n");
    struct Row {
        int32_t index;
        int32_t intensity;
        int32_t fill;
        const char* name;
        TColor faded; // the four-value form
    } rows[] = {
        {3, 80, 2, "Brick", rgb(153, 51, 51)},
        {4, 100, 3, "Brick wall", rgb(128, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TColor colour = 0;
        std::string name;
        int32_t fill = 0;
        int32_t intensity = 0;
        lib->getQuickColour(r.index, colour, name, fill, intensity);
        EXPECT_EQ(colour, rgb(128, 0, 0)); // not faded
        EXPECT_EQ(intensity, r.intensity);
        EXPECT_EQ(fill, r.fill);
        EXPECT_EQ(name, r.name);
        // Without the intensity output the colour arrives faded: 128 * 0.8 + 255 * 0.2 = 153.4
        // gives 153, and the empty parts become 51. Entry 4 has no ":" part, so its intensity is
        // 100 and nothing changes.
        lib->getQuickColour(r.index, colour, name, fill);
        EXPECT_EQ(colour, r.faded);
    }
}

TEST_F(TcolourLibraryTest, QuickListKeepsTheFirstLineOfANameAndSkipsNamelessLines) {
    auto lib = libraryOn("[quick colours]\r\n"
                         "1=red;1;Fire\r\n"
                         "2=blue:50;2;Water\r\n"
                         "3=green;1;FIRE\r\n"
                         "4=yellow;1;\r\n");
    // Names are compared without regard to case, so FIRE repeats Fire, and entry 4 has an empty
    // name: two of the four lines remain.
    lib->refreshQuickList();
    ASSERT_EQ(lib->quick.count(), 2);
    EXPECT_EQ(lib->quick[0], "Fire");
    EXPECT_EQ(lib->quick[1], "Water");
    // The ":" intensity fades the quick list's colour.
    EXPECT_EQ(lib->quickColourName(rgb(128, 128, 255), 2), "Water");
    EXPECT_EQ(lib->quickColourName(rgb(255, 0, 0), 1), "Fire");
    // Green belonged to the dropped FIRE line. Red is in the list but with fill 1, and both colour
    // and fill have to match.
    EXPECT_EQ(lib->quickColourName(rgb(0, 255, 0), 1), "");
    EXPECT_EQ(lib->quickColourName(rgb(255, 0, 0), 2), "");
}

TEST_F(TcolourLibraryTest, QuickColoursExportAndImport) {
    const std::string exported = home->path() + "quick.txt";
    {
        // Kept in its own block so that its save on destruction is over before libraryOn writes
        // the same colours.ini.
        TcolourLibrary empty;
        EXPECT_FALSE(empty.exportQuickColours(exported));
        EXPECT_FALSE(plat::pathExists(exported));
    }
    auto lib = libraryOn("[quick colours]\r\n1=red;1;Fire\r\n2=blue:50;2;Water\r\n");
    ASSERT_TRUE(lib->exportQuickColours(exported));
    EXPECT_EQ(plat::readWholeFile(exported).value_or(""),
              "[quick colours]\r\n1=red;1;Fire\r\n2=blue:50;2;Water\r\n");

    // Failures change nothing.
    const std::string other = home->writeFile("other.ini", "[colours]\r\na=red\r\n");
    EXPECT_FALSE(lib->importQuickColours(home->path() + "missing.txt"));
    // A file that exists but lacks the section is refused like a missing one.
    EXPECT_FALSE(lib->importQuickColours(other));
    EXPECT_EQ(lib->ini->valueCount("quick colours"), 2);

    const std::string replacement =
        home->writeFile("new.txt", "[quick colours]\r\n7=green;4;Grass\r\n");
    ASSERT_TRUE(lib->importQuickColours(replacement));
    // Import replaces the section instead of merging, so entries 1 and 2 are gone. The quick list
    // is already up to date without a refreshQuickList call here.
    EXPECT_EQ(lib->ini->valueCount("quick colours"), 1);
    EXPECT_EQ(lib->ini->readString("quick colours", "7", ""), "green;4;Grass");
    ASSERT_EQ(lib->quick.count(), 1);
    EXPECT_EQ(lib->quickColourName(rgb(0, 255, 0), 4), "Grass");
}

TEST_F(TcolourLibraryTest, FinalizationFreesTheGlobalLibrary) {
    colourLibrary = new TcolourLibrary();
    colourLibrary->add("moss", rgb(0, 128, 0), 100);
    // Deletes the library, whose destructor writes the file, so the test must not delete it again.
    r_colour::finalization();
    EXPECT_EQ(colourLibrary, nullptr);
    TQVini saved(file, true);
    EXPECT_EQ(saved.readString("colours", "moss", ""), "dark green");
}

} // namespace
} // namespace qv::test::TcolourLibrary_test

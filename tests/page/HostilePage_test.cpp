// A page file from elsewhere may hold any number under any key: a page of every kind of box,
// written by the page's own writer, has each of its numbers in turn set to values far beyond any
// page or map, is read back and drawn as it is saved, without an overflow and with its picture
// made.

#include "page/Tfurniture.h"

#include "foundation/TQVini.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "styles/TmicroLibrary.h"

#include "page/PageDrawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::test::HostilePage_test {
namespace {

class HostilePage : public StylesWithFonts {
protected:
    Tpageitem& add(Tfurniture& f, int32_t type, double left, double top, double w, double h) {
        Tpageitem& it = *f.root->getItem(f.root->add(type));
        it.leftmm = left;
        it.topmm = top;
        it.fwidth = w;
        it.fheight = h;
        it.arrowUsed = true;
        it.arrowxmm = 12;
        it.arrowymm = -7;
        it.arrowSizemm = 3;
        it.arrowCurve = 20;
        it.linecolour = 0x203040;
        it.linewidth = 0.3;
        return it;
    }
    // The page's lines as its writer writes them.
    std::vector<std::string> pageLines() {
        Tfurniture f;
        f.root->fwidth = 200;
        f.root->fheight = 150;
        Tpageitem& map = add(f, piMap, 10, 10, 120, 80);
        map.arrowUsed = false;
        map.mapData->specifyScale = true;
        map.mapData->specifyCentre = true;
        map.mapData->scale = 25000;
        map.mapData->centrex = 400000;
        map.mapData->centrey = 300000;
        map.mapData->collarType = 4;
        add(f, piNorth, 140, 10, 20, 20);
        add(f, piScaleBar, 140, 40, 50, 10);
        Tpageitem& text = add(f, piText, 10, 100, 60, 20);
        text.textData->text = "Survey";
        text.arrowx = 400500;
        text.arrowy = 300200;
        Tpageitem& rich = add(f, piRichText, 75, 100, 50, 20);
        rich.rtfData->settext(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\fs20 Notes\par})");
        plat::gfx::Bitmap red(20, 10, plat::gfx::PixelFormat::Bgr24);
        red.fillBytes(0x40);
        const std::string image = home->path() + "red.bmp";
        EXPECT_TRUE(plat::gfx::saveBmp(image, red));
        Tpageitem& picture = add(f, piImage, 140, 60, 30, 15);
        picture.filename = image;
        TmicroLibrary lib;
        lib.clearDefaults();
        lib.legTitle = "Key";
        for (const char* name : {"Hedge", "Track"})
            lib.getItem(lib.add(2))->name = name;
        const std::string legendFile = home->path() + "key.legend";
        EXPECT_TRUE(lib.savetofile(legendFile));
        Tpageitem& legend = add(f, piLegend, 130, 100, 60, 40);
        legend.filename = legendFile;
        add(f, piPanel, 175, 10, 20, 20);
        TStringList list;
        f.SaveToList(*f.root, list);
        std::vector<std::string> lines;
        for (int i = 0; i < list.count(); ++i)
            lines.push_back(list[i]);
        return lines;
    }
};

bool numeric(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq + 1 >= line.size())
        return false;
    const std::string v = line.substr(eq + 1);
    char* end = nullptr;
    (void)std::strtod(v.c_str(), &end);
    return end && *end == '\0';
}

// Draws the page with each number in turn set to each of the values: read back, the page is
// drawn as it is saved.
void drawEachSpoilt(const std::vector<std::string>& lines,
                    std::initializer_list<const char*> values) {
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (numeric(lines[i]))
            numbers.push_back(i);
    ASSERT_GT(numbers.size(), 60u);
    for (const std::size_t at : numbers)
        for (const char* worst : values) {
            std::vector<std::string> spoilt = lines;
            spoilt[at] = lines[at].substr(0, lines[at].find('=') + 1) + worst;
            SCOPED_TRACE(spoilt[at]);
            TStringList list;
            for (const std::string& l : spoilt)
                list.add(l);
            Tfurniture f;
            f.LoadFromIni(TQVini(list));
            plat::gfx::Bitmap bm;
            ASSERT_TRUE(f.saveToBitmap(bm, 200)) << f.lasterror;
            EXPECT_GT(bm.width(), 0);
        }
}

// The largest a page key takes (a size, any other number) and numbers it refuses.
TEST_F(HostilePage, TheLargestNumbersOfAPageFileAreDrawn) {
    drawEachSpoilt(pageLines(), {"999999", "1e9", "1e300"});
}

// The most negative a page key takes, and a head position of 12 digits.
TEST_F(HostilePage, TheMostNegativeNumbersOfAPageFileAreDrawn) {
    drawEachSpoilt(pageLines(), {"-1e9", "-123456789012"});
}

} // namespace
} // namespace qv::test::HostilePage_test

#include "page/Tfurniture.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "page/TtokenMan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "styles/StylesFixture.h"
#include "styles/TmicroLibrary.h"
#include "support/Golden.h"

#include "page/PageDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::PageTexts_test {
namespace {

using plat::gfx::Bitmap;

class PageTexts : public StylesWithFonts {
protected:
    Tpageitem& add(Tfurniture& f, int32_t type, double left, double top, double w, double h) {
        Tpageitem& it = *f.root->getItem(f.root->add(type));
        it.leftmm = left;
        it.topmm = top;
        it.fwidth = w;
        it.fheight = h;
        return it;
    }
};

// The three text items of a page drawn by the page model at 8 pixels per mm. Text is
// antialiased: a pixel counts as different when a channel is off by more than 64, and up to 2
// pixels in a thousand may differ (glyph rasterising across FreeType versions).
TEST_F(PageTexts, TextRichTextAndLegendAsTheGoldenPictures) {
    TtokenMan tokens("", false);
    tokens.projectList().add("farm=Hilltop Farm");
    Tfurniture f;
    f.root->fwidth = 150;
    f.root->fheight = 100;
    f.onDetoken = {&tokens, &TtokenMan::doDetoken};

    Tpageitem& text = add(f, piText, 5, 5, 65, 40);
    text.textData->text = "Survey of <farm>|Boundaries and field names as walked in spring, "
                          "with the footpaths the parish keeps open.";
    text.textData->fontname = "Arial";
    text.textData->size = 3;
    text.textData->hjustify = 32;
    text.textData->colour = 0x402000;

    Tpageitem& rich = add(f, piRichText, 75, 5, 70, 40);
    rich.rtfData->settext(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red180\green0\blue0;})"
                          R"(\pard\qc\fs28{\b <farm>}\par\pard\qr\fs18 Drawn by {\i\cf1 the )"
                          R"(parish survey} from the walks of the year.\par})");

    TmicroLibrary lib;
    lib.clearDefaults();
    lib.legFontSize = 3;
    lib.legColumnWidth = 40;
    lib.legPatchWidth = 8;
    lib.legTitle = "Key";
    for (const char* name : {"Hedge", "Track", "Stream", "Pond", "Wood", "Building"}) {
        TmicroLibraryItem& e = *lib.getItem(lib.add(2));
        e.name = name;
        e.heightmm = 8;
    }
    const std::string styles = home->path() + "key.styles";
    ASSERT_TRUE(lib.savetofile(styles));
    Tpageitem& legend = add(f, piLegend, 5, 50, 140, 35);
    legend.filename = styles;

    Bitmap bm;
    ASSERT_TRUE(f.saveToBitmap(bm, 1200)) << f.lasterror;
    expectMatchesGolden(bm, "page/page_texts.png", 64, 2);
}

// An image item's caption stands at the bottom of its content, and the image is fitted into
// what is left above it.
TEST_F(PageTexts, ImageCaptionsStandAtTheBottom) {
    Bitmap red(40, 20, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x)
            red.setPixel(x, y, 0x0000FF);
    const std::string image = home->path() + "red.bmp";
    ASSERT_TRUE(plat::gfx::saveBmp(image, red));

    Tfurniture f;
    f.root->fwidth = 100;
    f.root->fheight = 100;
    Tpageitem& it = add(f, piImage, 10, 10, 80, 80);
    it.colour = -1;
    it.marginmm = 0;
    it.filename = image;
    it.rtfData->settext(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\qc\fs24 Caption line\par})");
    Bitmap bm;
    ASSERT_TRUE(f.saveToBitmap(bm, 800)) << f.lasterror;
    // The item's content runs from 80 to 720 pixels down.
    int32_t lowestRed = -1, lowestDark = -1, highestDark = 800;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            const int32_t p = bm.pixel(x, y);
            if (p == 0x0000FF)
                lowestRed = std::max(lowestRed, y);
            else if (p != 0xFFFFFF) {
                lowestDark = std::max(lowestDark, y);
                highestDark = std::min(highestDark, y);
            }
        }
    ASSERT_GE(lowestRed, 0) << "the image is drawn";
    ASSERT_GE(lowestDark, 0) << "the caption is drawn";
    EXPECT_EQ(lowestDark, 719) << "the caption's lowest ink on the content's last row";
    EXPECT_LT(lowestRed, highestDark) << "the image stands above the caption";
}

} // namespace
} // namespace qv::test::PageTexts_test

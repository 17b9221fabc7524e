// The "North point" page: the style list and its pictures, the controls shown for each style,
// and the symbol font's character list, which holds only the characters that leave ink.

#include "FinishingPagesFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "page/Tnorth.h"
#include "page/panels/TnorthPage.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/FontConst.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace qv::test::TnorthPage_test {
namespace {

class TnorthPageTest : public FinishingPagesFixture {
protected:
    void SetUp() override {
        FinishingPagesFixture::SetUp();
        box = addBox(piNorth);
        page = pageOf<TnorthPage>(TtemplatePanel::tabNorth);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fp, box);
    }
    void chooseStyle(int32_t style) {
        page->northBox->setItemID(style);
        page->doClick(page->northBox);
    }
    void choosePicture(const std::string& file) {
        page->openBut->fname = file;
        page->doClick(page->openBut);
    }
    Tnorthdata& data() { return *box->northData; }
    Tpageitem* box = nullptr;
    TnorthPage* page = nullptr;
};

TEST_F(TnorthPageTest, StylesAndPictures) {
    std::vector<int32_t> offered;
    for (int32_t i = 0; i < page->northBox->count(); ++i)
        offered.push_back(page->northBox->getID(i));
    EXPECT_EQ(offered, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}));
    EXPECT_EQ(page->north, f->north.get()) << "the furniture's drawer";

    const std::string jpeg = writeJpeg("north.jpg", 30, 40);
    const std::string emf = writeEmf("north.emf", 2000, 1000);
    chooseStyle(15);
    EXPECT_TRUE(page->openBut->visible());
    choosePicture(jpeg);
    ASSERT_NE(data().fbm, nullptr);
    EXPECT_EQ(data().option, 15);
    // "Image file" again clears the picture chosen before.
    chooseStyle(15);
    EXPECT_EQ(data().fbm, nullptr);
    EXPECT_TRUE(data().filename.empty());
    // A metafile makes the style 16, which the list does not offer.
    choosePicture(emf);
    ASSERT_NE(data().meta, nullptr);
    EXPECT_EQ(data().option, 16);
    EXPECT_EQ(page->northBox->getItemId(), -1);
    EXPECT_TRUE(page->openBut->visible());
    // A drawn style drops the picture and its name.
    chooseStyle(3);
    EXPECT_EQ(data().meta, nullptr);
    EXPECT_TRUE(data().filename.empty());
    EXPECT_FALSE(page->openBut->visible());
    EXPECT_EQ(changes, 5);
    // A file that is no picture is told.
    chooseStyle(15);
    choosePicture(home->writeFile("broken.jpg", "not a picture"));
    EXPECT_EQ(data().fbm, nullptr);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("broken.jpg"), std::string::npos);
}

TEST_F(TnorthPageTest, TrueNorthOnlyForTheCompassRoses) {
    Tpageitem* other = addBox(piNorth);
    for (int32_t style = 0; style <= 16; ++style) {
        SCOPED_TRACE(style);
        const bool rose = style >= 5 && style <= 12;
        select(box);
        if (style != 13 && style != 16) {
            chooseStyle(style);
            EXPECT_EQ(page->trueBox->visible(), rose) << "chosen";
        }
        other->northData->option = style;
        select(other);
        EXPECT_EQ(page->trueBox->visible(), rose) << "bound";
        EXPECT_EQ(page->fontPick2->visible(), style == 14);
        EXPECT_EQ(page->openBut->visible(), style == 15 || style == 16);
    }
}

// A font of four characters made by fontTools: "A" and "C" draw, "B" and the space are blank.
std::string writeInkFont(const TestHome& home) {
    const std::string script = home.writeFile("font.py", R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def square():
    p = TTGlyphPen(None)
    p.moveTo((100, 0)); p.lineTo((100, 600)); p.lineTo((500, 600)); p.lineTo((500, 0))
    p.closePath()
    return p.glyph()

def blank():
    return TTGlyphPen(None).glyph()

fb = FontBuilder(1000, isTTF=True)
names = ['.notdef', 'A', 'B', 'C', 'space']
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: 'A', 0x42: 'B', 0x43: 'C', 0x20: 'space'})
fb.setupGlyf({'.notdef': blank(), 'A': square(), 'B': blank(), 'C': square(), 'space': blank()})
fb.setupHorizontalMetrics({n: (600, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Quorvane Ink Test', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
fb.save(sys.argv[1])
)");
    const std::string font = home.path() + "ink.ttf";
    EXPECT_EQ(runProgram({"python3", script, font}, home.path() + "font.log"), 0)
        << slurp(home.path() + "font.log");
    return font;
}

// The page with the ink test font usable from the start.
class TnorthPageSymbolTest : public TnorthPageTest {
protected:
    void SetUp() override {
        font = writeInkFont(fontHome);
        ASSERT_EQ(plat::gfx::addFontResourceEx(font, plat::gfx::FR_PRIVATE), 1);
        TnorthPageTest::SetUp();
    }
    void TearDown() override {
        TnorthPageTest::TearDown();
        EXPECT_TRUE(plat::gfx::removeFontResourceEx(font, plat::gfx::FR_PRIVATE));
    }
    TestHome fontHome;
    std::string font;
};

TEST_F(TnorthPageSymbolTest, TheSymbolStyleListsTheCharactersThatLeaveInk) {
    Tpageitem* symbol = addBox(piNorth);
    symbol->northData->option = 14;
    symbol->northData->symbolfont = "Quorvane Ink Test";
    symbol->northData->ch = 'C';
    select(box);
    select(symbol);
    EXPECT_TRUE(page->fontPick2->visible());
    EXPECT_TRUE(page->charBox->visible());
    EXPECT_FALSE(page->fontPick2->enabled());
    EXPECT_FALSE(page->charBox->enabled());
    std::vector<int32_t> listed;
    for (int32_t i = 0; i < page->charBox->count(); ++i)
        listed.push_back(page->charBox->getID(i));
    EXPECT_EQ(listed, (std::vector<int32_t>{'A', 'C'}));
    wait(200);
    EXPECT_EQ(page->charBox->getItemId(), 'C');
    // The list filled again selects the character 100 ms later.
    page->refreshCharList();
    EXPECT_EQ(page->charBox->itemIndex(), -1);
    wait(60);
    EXPECT_EQ(page->charBox->itemIndex(), -1);
    wait(60);
    EXPECT_EQ(page->charBox->getItemId(), 'C');
    // A character the font does not draw selects the first.
    symbol->northData->ch = 'B';
    select(box);
    select(symbol);
    wait(200);
    EXPECT_EQ(page->charBox->itemIndex(), 0);
    EXPECT_EQ(symbol->northData->ch, 'B') << "shown, not changed";
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace qv::test::TnorthPage_test

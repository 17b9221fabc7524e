#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "editors/TlabelPage.h"
#include "styles/TmicroLibrary.h"
#include "styles/r_fancyStyle.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::TlabelPage_test {
namespace {

class TlabelPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        label = &entry(6, "Label", 1);
        page = new TlabelPage(form.get(), 1201);
        page->setParent(form.get());
        page->onchange = {this, &TlabelPageTest::changed};
    }
    void TearDown() override {
        delete page;
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    void click(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }
    void type(const std::string& text) {
        page->sizeEdit->setText(text);
        app->processMessages();
    }

    TmicroLibraryItem* label = nullptr;
    TlabelPage* page = nullptr;
    int changes = 0;
};

// The controls show the entry's caption font codes, defaults where it keeps none.
TEST_F(TlabelPageTest, ShowsTheEntrysCodes) {
    label->setvalue(1210, 350);
    label->setvalue(1202, 1);
    label->setvalue(1206, 0x0000FF);
    page->setmli(label);
    EXPECT_EQ(page->sizeEdit->gettext(), "3.50");
    EXPECT_TRUE(page->boldBox->checked());
    EXPECT_FALSE(page->haloBox->checked());
    EXPECT_EQ(page->colourBut->getcolI(), 0x0000FFu);
    EXPECT_TRUE(page->fontPick->enabled());

    TmicroLibraryItem& plain = entry(6, "Plain", 2);
    page->setmli(&plain);
    EXPECT_EQ(page->sizeEdit->gettext(), "2.00") << "the default caption height";
    EXPECT_FALSE(page->boldBox->checked());
    EXPECT_EQ(changes, 0) << "showing an entry is no edit";

    page->setmli(nullptr);
    EXPECT_FALSE(page->sizeEdit->enabled());
    EXPECT_FALSE(page->boldBox->fenabled);
}

// Each control writes its code and raises onchange once; a value back at the default leaves no
// pair behind.
TEST_F(TlabelPageTest, EditsWriteTheirCodes) {
    page->setmli(label);
    click(*page->boldBox);
    EXPECT_EQ(label->getvalue(1202), 1);
    EXPECT_EQ(changes, 1);
    click(*page->italicBox);
    EXPECT_EQ(label->getvalue(1203), 1);
    EXPECT_EQ(changes, 2);
    click(*page->boldBox);
    EXPECT_EQ(label->getvalue(1202), 0);
    for (const TPoint& p : label->codes)
        EXPECT_NE(p.x, 1202) << "the default weight is not stored";

    type("4.25");
    EXPECT_EQ(label->getvalue(1210), 425);
    EXPECT_EQ(changes, 4);

    page->colourBut->setcolour(0x00FF00, 100);
    page->doClick(page->colourBut);
    EXPECT_EQ(label->getvalue(1206), 0x00FF00);

    page->fontPick->setname("no such font at all");
    page->doClick(page->fontPick);
    EXPECT_EQ(r_fancyStyle::fontNameOfId(label->getvalue(1201)), page->fontPick->fontname());
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(label->changed);
}

// Sizes that are not positive finite numbers, or whose hundredths do not fit, leave the code
// and raise nothing.
TEST_F(TlabelPageTest, BadSizesAreIgnored) {
    label->setvalue(1210, 300);
    page->setmli(label);
    for (const char* text : {"", "abc", "0", "-2", "1e999", "nan", "inf", "30000000"}) {
        SCOPED_TRACE(text);
        type(text);
        EXPECT_EQ(label->getvalue(1210), 300);
    }
    EXPECT_EQ(changes, 0);
}

// The "never show" box is offered unless the host hides it, and writes the hidden code.
TEST_F(TlabelPageTest, NeverBoxFollowsTheHost) {
    page->setmli(label);
    EXPECT_TRUE(page->neverBox->visible());
    click(*page->neverBox);
    EXPECT_EQ(label->getvalue(1220), 1);
    page->hideneverBox = true;
    page->setmli(label);
    EXPECT_FALSE(page->neverBox->visible());
}

} // namespace
} // namespace qv::test::TlabelPage_test

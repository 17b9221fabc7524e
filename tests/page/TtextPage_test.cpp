// The plain and rich "Text" pages: the font, spacing and text of a text box with tokens put in
// through the clipboard, and the rich text of a box loaded into the editor 400 ms after binding,
// with nothing typed before then stored into the box.

#include "FinishingPagesFixture.h"

#include "controls/TcomboBox.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "controls/TsliderLite.h"
#include "controls/r_RtfEdit.h"
#include "page/TrtfDraw.h"
#include "page/TtextBox.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/TtextPage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/RichEdit.h"

#include <gtest/gtest.h>

namespace qv::test::TtextPage_test {
namespace {

class TtextPageTest : public FinishingPagesFixture {
protected:
    void SetUp() override {
        FinishingPagesFixture::SetUp();
        select(text);
        page = pageOf<TtextPage>(TtemplatePanel::tabText);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fp, text);
    }
    Ttextdata& data() { return *text->textData; }
    TtextPage* page = nullptr;
};

TEST_F(TtextPageTest, FontSizeAndSpacings) {
    data().size = 4;
    const struct {
        const char* name;
        double size;
        double stored;
    } sizes[] = {{"one", 1, 4}, {"below one", 0.8, 4}, {"none", 0, 4}, {"larger", 1.2, 1.2}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        page->fontPanel->size = c.size;
        page->fontPanel->bold = true;
        page->doClick(page->fontPanel);
        EXPECT_EQ(data().size, c.stored);
        EXPECT_TRUE(data().bold) << "the rest is stored";
    }
    page->spaceBox->setPos(50);
    page->doClick(page->spaceBox);
    EXPECT_DOUBLE_EQ(data().linespacing, 1.5);
    page->charBox->setPos(120);
    page->doClick(page->charBox);
    EXPECT_EQ(data().charSpacing, 20);
    EXPECT_EQ(changes, 6);
    // Bound again, the sliders show what is stored.
    select(map);
    select(text);
    EXPECT_DOUBLE_EQ(page->spaceBox->getPos(), 50);
    EXPECT_EQ(page->charBox->getPosi(), 120);
}

TEST_F(TtextPageTest, ATokenReplacesTheSelectionThroughTheClipboard) {
    ASSERT_GT(page->tokenBox->count(), 1);
    EXPECT_EQ(page->tokenBox->getIndex(), 0);
    const std::string token = page->tokenBox->items()[1];
    ASSERT_EQ(token.front(), '<');
    ASSERT_EQ(token.back(), '>');
    page->memo->setbartext("Printed on soon");
    plat::ui::TCustomEdit& edit = *page->memo->memo;
    edit.setSelStart(11);
    edit.setSelLength(4);
    page->tokenBox->setIndex(1);
    page->doClick(page->tokenBox);
    EXPECT_EQ(plat::ui::clipboard().asText(), token);
    EXPECT_EQ(page->tokenBox->getIndex(), 0);
    wait(1000);
    EXPECT_EQ(data().text, "Printed on " + token);
    EXPECT_EQ(changes, 1);
}

class TrtfPageTest : public FinishingPagesFixture {
protected:
    // A rich text holding one word.
    static std::string rtf(const std::string& w) {
        return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + w + "\\par}";
    }
    [[nodiscard]] std::string shown() const { return page->rte->rtfedit->text(); }
    TrtfPage* page = nullptr;
};

TEST_F(TrtfPageTest, TheBoxsTextArrivesAfterTheSelectionAndNothingTypedBeforeIsStored) {
    image->rtfData->settext(rtf("Caption"));
    Tpageitem* rich = addBox(piRichText);
    rich->rtfData->settext(rtf("Heading"));
    select(image);
    page = pageOf<TrtfPage>(TtemplatePanel::tabRtf);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sp->rtfT->shownName(), "Caption");
    wait(400);
    EXPECT_NE(shown().find("Caption"), std::string::npos);
    EXPECT_FALSE(page->loading());

    // Another box: until its text arrives the editor is empty and takes no typing.
    select(rich);
    ASSERT_EQ(page->fp, rich);
    EXPECT_TRUE(page->loading());
    EXPECT_EQ(shown().find("Caption"), std::string::npos);
    EXPECT_TRUE(page->rte->rtfedit->readOnly());
    page->rte->rtfedit->setSelText("early");
    page->doClick(page->rte);
    EXPECT_EQ(rich->rtfData->gettext(), rtf("Heading"));
    EXPECT_EQ(image->rtfData->gettext(), rtf("Caption"));
    wait(400);
    EXPECT_NE(shown().find("Heading"), std::string::npos);
    EXPECT_EQ(shown().find("early"), std::string::npos);
    EXPECT_EQ(changes, 0) << "loading raises no change";

    // Typing now is stored into the box.
    page->rte->rtfedit->setSelStart(0);
    page->rte->rtfedit->setSelText("New ");
    app->processMessages();
    EXPECT_NE(rich->rtfData->gettext().find("New Heading"), std::string::npos);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(image->rtfData->gettext(), rtf("Caption"));
}

} // namespace
} // namespace qv::test::TtextPage_test

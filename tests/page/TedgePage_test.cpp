// The "Edge text" page: the six margin texts typed in, the token list, and tokens inserted at
// the caret of the edit typed in last by way of the clipboard.

#include "TemplatePanelFixture.h"

#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/Ttabs.h"
#include "page/panels/TedgePage.h"
#include "page/panels/TfontPanel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"

#include <gtest/gtest.h>

namespace qv::test::TedgePage_test {
namespace {

class TedgePageTest : public TemplatePanelFixture {
protected:
    TedgePage& open() {
        select(map);
        sp->doClick(sp->edgeT);
        app->processMessages();
        auto* p = dynamic_cast<TedgePage*>(sp->pageOf(TtemplatePanel::tabEdge));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    int32_t indexOf(const TcomboBox& box, const std::string& entry) {
        for (int32_t i = 0; i < box.count(); ++i)
            if (box.items()[i] == entry)
                return i;
        return -1;
    }
};

TEST_F(TedgePageTest, TypedTextsAreStoredAndTheTokenGoesInAtTheCaret) {
    Tmapdata& md = *map->mapData;
    md.brtext = "old";
    TedgePage& p = open();
    EXPECT_EQ(p.edit[5]->gettext(), "old");
    ASSERT_GT(p.tokenBox->count(), 1);
    EXPECT_EQ(p.tokenBox->items()[0], "available tokens");
    EXPECT_TRUE(p.tokenBox->enabled());
    const int32_t scaleToken = indexOf(*p.tokenBox, "<scale>");
    ASSERT_GT(scaleToken, 0);

    // A token before any typing does nothing.
    plat::ui::clipboard().setAsText("before");
    p.tokenBox->setIndex(scaleToken);
    p.doClick(p.tokenBox);
    EXPECT_EQ(plat::ui::clipboard().asText(), "before");
    EXPECT_EQ(md.brtext, "old");

    // Typing in "bottom right text" and pausing a second stores it and draws the page again.
    const int before = texts;
    p.edit[5]->settext("Scale 1:");
    p.edit[5]->ForceChange();
    wait(999);
    EXPECT_EQ(md.brtext, "old") << "not before the pause";
    wait(1);
    EXPECT_EQ(md.brtext, "Scale 1:");
    EXPECT_GT(texts, before) << "the page drawn again";
    EXPECT_EQ(p.lastEdit, p.edit[5]);

    // The token replaces the selection at the caret and travels through the clipboard.
    p.edit[5]->setSelStart(5);
    p.edit[5]->setSelLength(1);
    p.tokenBox->setIndex(scaleToken);
    p.doClick(p.tokenBox);
    EXPECT_EQ(plat::ui::clipboard().asText(), "<scale>");
    EXPECT_EQ(p.edit[5]->gettext(), "Scale<scale>1:");
    EXPECT_EQ(p.tokenBox->getIndex(), 0);
    wait(1000);
    EXPECT_EQ(md.brtext, "Scale<scale>1:");
    EXPECT_EQ(md.tltext, "") << "only the edit typed in";
}

TEST_F(TedgePageTest, WithoutTokensTheListWaitsForTyping) {
    TtokenMan* kept = tokenman;
    tokenman = nullptr;
    TedgePage& p = open();
    tokenman = kept;
    EXPECT_EQ(p.tokenBox->count(), 1);
    EXPECT_FALSE(p.tokenBox->enabled());
    p.edit[0]->settext("Top");
    p.edit[0]->ForceChange();
    wait(1000);
    EXPECT_EQ(map->mapData->tltext, "Top");
    EXPECT_TRUE(p.tokenBox->enabled());
}

TEST_F(TedgePageTest, TheFontPanelWritesTheMarginFont) {
    TedgePage& p = open();
    p.fontPanel->size = 4.5;
    p.fontPanel->bold = true;
    p.fontPanel->colour = 0x0000FF;
    p.doClick(p.fontPanel);
    const Tmapdata& md = *map->mapData;
    EXPECT_DOUBLE_EQ(md.marginTextSize, 4.5);
    EXPECT_TRUE(md.marginBold);
    EXPECT_EQ(md.marginTextColour, 0x0000FF);
    EXPECT_FALSE(md.marginFont.empty());
}

} // namespace
} // namespace qv::test::TedgePage_test

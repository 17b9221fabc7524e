// The "Arrow" page: what it writes into the box, which controls the arrow and head type enable,
// numbers read in the user's format, and the head edits hidden for a map box.

#include "TemplatePanelFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "page/panels/TarrowPage.h"

#include <gtest/gtest.h>

namespace qv::test::TarrowPage_test {
namespace {

// Opens the arrow page by way of the real side panel and checks that control states and box fields
// follow each edit. Every test selects a box, clicks the arrow tab and works on the page found
// there. Controls are given a value and handed to doClick, or text is typed and the clock moved
// on, after which the box is read directly. The change counter tells an accepted edit from a
// refused one.
class TarrowPageTest : public TemplatePanelFixture {
protected:
    TarrowPage& open(Tpageitem* box) {
        select(box);
        sp->doClick(sp->arrowT);
        app->processMessages();
        auto* p = dynamic_cast<TarrowPage*>(sp->pageOf(TtemplatePanel::tabArrow));
        EXPECT_NE(p, nullptr);
        // Attached after the tab's messages are processed, so changes raised while the page first
        // opens are not counted.
        p->onChange = {this, &TarrowPageTest::countChange};
        return *p;
    }
    void countChange(plat::TObject*) { ++changes; }
    // Setting the text and forcing its change stands for typing; the clock then moves on 1000 ms,
    // so a page that stores only after a pause has stored by the time this returns.
    void typeInto(Tedit* e, const std::string& typed) {
        e->settext(typed);
        e->ForceChange();
        wait(1000);
    }
    int changes = 0;
};

TEST_F(TarrowPageTest, UsingTheArrowAndTheSimpleHeadEnableTheControls) {
    TarrowPage& p = open(text);
    ASSERT_EQ(p.fp, text);
    ASSERT_TRUE(text->arrowUsed);
    EXPECT_TRUE(p.typeBox->enabled());
    EXPECT_TRUE(p.sizeEdit->enabled());
    p.useBox->setchecked(false);
    p.doClick(p.useBox);
    EXPECT_FALSE(text->arrowUsed);
    EXPECT_FALSE(p.typeBox->enabled());
    EXPECT_FALSE(p.sizeEdit->enabled());
    EXPECT_FALSE(p.lineEdit->enabled());
    EXPECT_FALSE(p.curveBox->fenable);
    EXPECT_TRUE(p.xEdit->enabled() && p.xEdit->visible()) << "the head stays editable";
    EXPECT_TRUE(p.yEdit->enabled() && p.yEdit->visible());
    EXPECT_EQ(changes, 1);

    p.useBox->setchecked(true);
    // The arrow has to be on again first, since the type list is disabled without it.
    p.doClick(p.useBox);
    p.typeBox->setselid(1);
    p.doClick(p.typeBox);
    EXPECT_EQ(text->arrowType, 1);
    EXPECT_FALSE(p.sizeEdit->enabled()) << "a simple head has no size";
    EXPECT_TRUE(p.lineEdit->enabled());
    p.typeBox->setselid(5);
    p.doClick(p.typeBox);
    EXPECT_EQ(text->arrowType, 5);
    EXPECT_TRUE(p.sizeEdit->enabled());
    p.curveBox->setPos(-30);
    p.doClick(p.curveBox);
    EXPECT_EQ(text->arrowCurve, -30);
}

TEST_F(TarrowPageTest, NumbersAreReadInTheUsersFormat) {
    // The separators belong to os, not to the page, so both are kept here and put back after the
    // loop.
    const std::string keptDecimal = os->decimalseparator;
    const std::string keptThousand = os->thousandseparator;
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        os->decimalseparator = separator;
        // The two separators must differ, or "12,5" could be read either way.
        os->thousandseparator = std::string(separator) == "," ? "." : ",";
        os->UKformatDecimals = false;
        TarrowPage& p = open(text);
        const std::string half = std::string("12") + separator + "5";
        // The rows run in order and lean on each other: a refused row expects the value stored by
        // the accepted row before it. So "size 0" still finds the 12.5 that "size" wrote.
        const struct {
            const char* what;
            Tedit* TarrowPage::*edit;
            std::string typed;
            double Tpageitem::*field;
            double expected;
            bool raised;
        } cases[] = {
            {"size", &TarrowPage::sizeEdit, half, &Tpageitem::arrowSizemm, 12.5, true},
            {"size 0", &TarrowPage::sizeEdit, "0", &Tpageitem::arrowSizemm, 12.5, false},
            {"line", &TarrowPage::lineEdit, half, &Tpageitem::arrowLineMM, 12.5, true},
            {"line negative", &TarrowPage::lineEdit, "-1", &Tpageitem::arrowLineMM, 12.5, false},
            {"line letters", &TarrowPage::lineEdit, "wide", &Tpageitem::arrowLineMM, 12.5, false},
            {"head x", &TarrowPage::xEdit, "-" + half, &Tpageitem::arrowx, -12.5, true},
            {"head y", &TarrowPage::yEdit, "-250", &Tpageitem::arrowy, -250, true},
            // Beyond any map or paper: refused like letters.
            {"head x of 12 digits", &TarrowPage::xEdit, "123456789012", &Tpageitem::arrowx, -12.5,
             false},
            {"size of 2 m", &TarrowPage::sizeEdit, "2000", &Tpageitem::arrowSizemm, 12.5, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // The counter runs on through both passes, so each row compares against its own
            // starting count.
            const int before = changes;
            typeInto(p.*c.edit, c.typed);
            EXPECT_DOUBLE_EQ(text->*c.field, c.expected);
            EXPECT_EQ(changes - before, c.raised ? 1 : 0);
        }
        // Shown again in the same format, it reads back unchanged.
        p.setP(text);
        // The last text typed into this edit was the refused 2000, so setP must have written the
        // box's own value over it: "12.5" in the first pass, "12,5" in the second.
        EXPECT_EQ(p.sizeEdit->gettext(), half);
    }
    os->decimalseparator = keptDecimal;
    os->thousandseparator = keptThousand;
}

TEST_F(TarrowPageTest, AMapBoxHidesTheHeadEdits) {
    select(text);
    sp->doClick(sp->arrowT);
    auto* p = dynamic_cast<TarrowPage*>(sp->pageOf(TtemplatePanel::tabArrow));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->xEdit->visible());
    // The page is bound to the map box directly, without a new selection, so only setP can have
    // hidden the edits.
    p->setP(map);
    EXPECT_FALSE(p->xEdit->visible());
    EXPECT_FALSE(p->yEdit->visible());
}

} // namespace
} // namespace qv::test::TarrowPage_test

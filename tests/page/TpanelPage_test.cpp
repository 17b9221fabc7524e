// The "Panel" page: its edits and controls write into the box, the enabling and showing rules,
// the anchors and borders hit test with its toggles, and the diagram's distances.

#include "TemplatePanelFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"

#include <gtest/gtest.h>

namespace qv::test::TpanelPage_test {
namespace {

class TpanelPageTest : public TemplatePanelFixture {
protected:
    void SetUp() override {
        TemplatePanelFixture::SetUp();
        page->onChange = {this, &TpanelPageTest::countChange};
    }
    void countChange(plat::TObject* sender) {
        EXPECT_EQ(sender, page);
        ++changes;
    }
    void typeInto(Tedit* e, const std::string& typed) {
        e->settext(typed);
        e->ForceChange();
        wait(1000);
    }
    void click(int32_t x, int32_t y) {
        page->doMouseMove(page, 0, x, y);
        page->doMouseDown(page, plat::ui::TMouseButton::mbLeft, 0, x, y);
    }
    int changes = 0;
};

TEST_F(TpanelPageTest, EditsWriteThePlaceAndSizeOfTheBox) {
    select(text);
    ASSERT_EQ(page->fp, text);
    EXPECT_EQ(page->leftedit->gettext(), os->DoubleToStr(1, 20.0));
    EXPECT_EQ(page->topedit->gettext(), os->DoubleToStr(1, 157.0)) << "up from the bottom";
    const struct {
        const char* what;
        Tedit* TpanelPage::*edit;
        std::string typed;
        double (*read)(Tpageitem&);
        double expected;
    } cases[] = {
        {"left", &TpanelPage::leftedit, os->DoubleToStr(1, 31.5),
         [](Tpageitem& b) { return b.getx(); }, 31.5},
        {"top", &TpanelPage::topedit, "250", [](Tpageitem& b) { return b.gety(); }, 250},
        {"width", &TpanelPage::widedit, "42", [](Tpageitem& b) { return b.fwidth; }, 42},
        {"height", &TpanelPage::heiedit, "17", [](Tpageitem& b) { return b.fheight; }, 17},
        {"letters", &TpanelPage::widedit, "wide", [](Tpageitem& b) { return b.fwidth; }, 42},
        {"no width", &TpanelPage::widedit, "0", [](Tpageitem& b) { return b.fwidth; }, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = changes;
        typeInto(page->*c.edit, c.typed);
        EXPECT_DOUBLE_EQ(c.read(*text), c.expected);
        EXPECT_EQ(changes - before, c.expected == 42 && c.typed != "42" ? 0 : 1);
    }
    // A box centred horizontally keeps its left.
    text->centreH = true;
    const double left = text->getx();
    typeInto(page->leftedit, "5");
    EXPECT_DOUBLE_EQ(text->getx(), left);
}

// The edits write a second after the last key. A page bound again before then, to the same box
// (the pointer crossing the page view does so) or to another, gives the typed value to the box it
// was typed for, and the late change undoes nothing.
TEST_F(TpanelPageTest, AValueTypedJustBeforeThePageIsBoundAgainReachesItsBox) {
    for (const bool sameBox : {true, false}) {
        SCOPED_TRACE(sameBox ? "same box" : "another box");
        select(text);
        const double imageLeft = image->getx();
        page->leftedit->settext(os->DoubleToStr(1, 31.5 + (sameBox ? 0 : 2)));
        page->leftedit->ForceChange();
        page->setP(sameBox ? text : image);
        EXPECT_DOUBLE_EQ(text->getx(), sameBox ? 31.5 : 33.5);
        wait(1000);
        EXPECT_DOUBLE_EQ(text->getx(), sameBox ? 31.5 : 33.5);
        EXPECT_DOUBLE_EQ(image->getx(), imageLeft);
        EXPECT_EQ(page->leftedit->gettext(), os->DoubleToStr(1, page->fp->getx()));
    }
}

TEST_F(TpanelPageTest, ColoursSlidersAndChecks) {
    select(text);
    // No fill colour: no opacity; no border colour: no width, no sides.
    page->fillBut->setcoli(-1);
    page->doClick(page->fillBut);
    EXPECT_EQ(text->colour, -1);
    EXPECT_FALSE(page->opacityBox->fenable);
    page->fillBut->setcoli(0x00FF00);
    page->doClick(page->fillBut);
    EXPECT_EQ(text->colour, 0x00FF00);
    EXPECT_TRUE(page->opacityBox->fenable);
    page->opacityBox->setPos(40);
    page->doClick(page->opacityBox);
    EXPECT_EQ(text->opacity, 40);

    text->leftMargin4 = 3;
    text->bottomMargin4 = 2;
    page->marginBox->setPos(2.5);
    page->doClick(page->marginBox);
    EXPECT_DOUBLE_EQ(text->marginmm, 2.5);
    EXPECT_DOUBLE_EQ(
        text->leftMargin4 + text->topMargin4 + text->rightMargin4 + text->bottomMargin4, 0);

    page->vbox->setchecked(true);
    page->doClick(page->vbox);
    EXPECT_TRUE(text->centreV);
}

TEST_F(TpanelPageTest, ControlsShownByBoxType) {
    const struct {
        const char* what;
        int32_t type;
        bool colours, margin;
    } cases[] = {{"map", piMap, false, false},         {"plain panel", piPanel, true, false},
                 {"text", piText, true, true},         {"rich text", piRichText, true, true},
                 {"north point", piNorth, true, true}, {"scale bar", piScaleBar, true, true},
                 {"legend", piLegend, true, true},     {"image", piImage, true, true},
                 {"document", piWord, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tpageitem& b = *f->root->getItem(f->root->add(c.type));
        page->setP(&b);
        for (plat::ui::TControl* ctl : {static_cast<plat::ui::TControl*>(page->fillBut),
                                        static_cast<plat::ui::TControl*>(page->opacityBox),
                                        static_cast<plat::ui::TControl*>(page->lineBut),
                                        static_cast<plat::ui::TControl*>(page->lineBox)})
            EXPECT_EQ(ctl->visible(), c.colours);
        EXPECT_EQ(page->marginBox->visible(), c.margin);
        EXPECT_TRUE(page->hbox->visible());
    }
}

TEST_F(TpanelPageTest, AnchorsAndBorderSidesToggleWhereTheyAreHit) {
    select(text);
    text->linecolour = 0;
    text->linewidth = 0.5;
    text->edges = edAll;
    text->setanchor(anTopLeft);
    page->setP(text);
    const TRect a = page->box;
    const TRect b = page->box2;
    const struct {
        const char* what;
        int32_t x, y, hit;
    } hits[] = {{"top left", a.left + 3, a.top - 3, 1},
                {"top right", a.right, a.top, 2},
                {"bottom right", a.right - 3, a.bottom + 3, 3},
                {"bottom left", a.left, a.bottom, 4},
                {"4 pixels off a corner", a.left + 4, a.top, 0},
                {"left side", b.left + 2, (b.top + b.bottom) / 2, 11},
                {"top side", (b.left + b.right) / 2, b.top - 2, 12},
                {"right side", b.right, (b.top + b.bottom) / 2, 13},
                {"bottom side", (b.left + b.right) / 2, b.bottom, 14},
                {"a border corner", b.left, b.top, 0},
                {"inside", (b.left + b.right) / 2, (b.top + b.bottom) / 2, 0}};
    for (const auto& h : hits) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(page->hitTest(h.x, h.y), h.hit);
    }

    // The last anchor cannot be taken away; another one is added and removed.
    click(a.left, a.top);
    EXPECT_EQ(text->anchor(), anTopLeft);
    click(a.right, a.bottom);
    EXPECT_EQ(text->anchor(), anTopLeft | anBottomRight);
    click(a.left, a.top);
    EXPECT_EQ(text->anchor(), anBottomRight);
    EXPECT_EQ(changes, 0) << "anchor toggles raise no change";

    click(b.left, (b.top + b.bottom) / 2);
    EXPECT_EQ(text->edges, edAll & ~edLeft);
    click((b.left + b.right) / 2, b.bottom);
    EXPECT_EQ(text->edges, edTop | edRight);
    EXPECT_EQ(changes, 2);

    // Without a border colour the sides are not hit and the width is off.
    page->lineBut->setcoli(-1);
    page->doClick(page->lineBut);
    EXPECT_FALSE(page->lineBox->fenable);
    EXPECT_EQ(page->hitTest(b.left, (b.top + b.bottom) / 2), 0);
}

TEST_F(TpanelPageTest, DiagramDistancesAndLabels) {
    select(child);
    // The child: 50 mm from its panel's left, 35 mm down, 20 x 10 in a panel of 80 x 60.
    const TpanelPage::Tdistances d = page->distances();
    EXPECT_DOUBLE_EQ(d.left, 50);
    EXPECT_DOUBLE_EQ(d.top, 35);
    EXPECT_DOUBLE_EQ(d.right, 10);
    EXPECT_DOUBLE_EQ(d.bottom, 15);
    EXPECT_EQ(TpanelPage::distanceLabel(10), os->DoubleToStr(2, 10.0) + "mm");
    EXPECT_EQ(TpanelPage::distanceLabel(0), "") << "no label on a 0 distance";
    child->leftmm = 0;
    EXPECT_DOUBLE_EQ(page->distances().left, 0);

    // The pointer over the view hides the controls for the diagram; leaving brings them back
    // bound to the selected box.
    sp->doEnter(tv);
    EXPECT_TRUE(page->diagram);
    EXPECT_FALSE(page->leftedit->visible());
    child->leftmm = 12;
    sp->doLeave(tv);
    EXPECT_FALSE(page->diagram);
    EXPECT_TRUE(page->leftedit->visible());
    EXPECT_EQ(page->leftedit->gettext(), os->DoubleToStr(1, 112.0));
}

} // namespace
} // namespace qv::test::TpanelPage_test

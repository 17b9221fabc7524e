/*
 * Builds font panels on a test form and checks their layout, their size box, their justification
 * boxes and how they are disabled. Tests get a panel from make, act on its child controls or call
 * its methods directly, and then read its fields back. Message processing after a change lets the
 * panel settle before the checks. A counter hooked to the change event shows whether an edit was
 * reported.
 */
#include "page/panels/TfontPanel.h"

#include "controls/ControlsFixture.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TfontPreview.h"
#include "foundation/Tos.h"

#include <gtest/gtest.h>

namespace qv::test::TfontPanel_test {
namespace {

class TfontPanelTest : public ControlsFixture {
protected:
    TfontPanel* make(bool justify, bool vjustify, bool name) {
        auto* p = new TfontPanel(form.get());
        p->setParent(form.get());
        p->withJustify = justify;
        p->withVjustify = vjustify;
        p->withName = name;
        p->size = 3.5;
        p->setBounds(0, 0, 300, p->getheight());
        app->processMessages();
        // Hooked up after the first messages have run, so that nothing reported during layout is
        // counted and changes still stands at 0.
        p->onchange = {this, &TfontPanelTest::changed};
        return p;
    }
    void changed(plat::TObject*) { ++changes; }
    int changes = 0;
};

TEST_F(TfontPanelTest, HeightsFollowTheParts) {
    struct Case {
        const char* name;
        bool justify, vjustify, withName;
        double design;
    };
    // The name row takes 34 design units, horizontal justification adds 28 (124 - 96) and vertical
    // another 24 (148 - 124).
    const Case cases[] = {
        {"plain", false, false, true, 96},
        {"horizontal", true, false, true, 124},
        {"both", true, true, true, 148},
        {"plain without name", false, false, false, 96 - 34},
        {"both without name", true, true, false, 148 - 34},
    };
    for (const Case& c : cases) {
        TfontPanel* p = make(c.justify, c.vjustify, c.withName);
        EXPECT_EQ(p->getheight(), os->gp(c.design)) << c.name;
        EXPECT_EQ(p->fp->visible(), c.withName) << c.name;
        EXPECT_EQ(p->colourBut->top(), c.withName ? os->gp(34) : 0) << c.name;
        EXPECT_EQ(p->vJustifyBox->visible(), c.vjustify) << c.name;
        delete p;
    }
}

TEST_F(TfontPanelTest, ASizeBelowTheLeastIsNotTaken) {
    TfontPanel* p = make(false, false, true);
    // 0.5 is refused and 3.5 stays, yet the event still fires once; 4.25 is then accepted.
    p->sizeEdit->settext("0.5");
    p->sizeEdit->ForceChange();
    app->processMessages();
    EXPECT_EQ(changes, 1) << "the change is still reported";
    EXPECT_DOUBLE_EQ(p->size, 3.5);
    p->sizeEdit->settext("4.25");
    p->sizeEdit->ForceChange();
    app->processMessages();
    EXPECT_DOUBLE_EQ(p->size, 4.25);
    EXPECT_DOUBLE_EQ(p->preview->sizemm, 4.25) << "the sample follows";
}

TEST_F(TfontPanelTest, LayingOutAgainAddsNoJustificationItems) {
    TfontPanel* p = make(true, true, true);
    p->hJustify = 32;
    p->doResize();
    p->setBounds(0, 0, 280, p->getheight());
    app->processMessages();
    EXPECT_EQ(p->hjustifyBox->count(), 4);
    EXPECT_EQ(p->vJustifyBox->count(), 3);
    EXPECT_EQ(p->hjustifyBox->getselId(), 32);
    p->vJustifyBox->setselid(8);
    p->doClick(p->vJustifyBox);
    EXPECT_EQ(p->vjustify, 8);
}

TEST_F(TfontPanelTest, DisablingLeavesAHiddenVerticalBoxAlone) {
    TfontPanel* p = make(true, false, true);
    p->setEnable(false);
    EXPECT_FALSE(p->fenabled);
    EXPECT_FALSE(p->sizeEdit->enabled());
    EXPECT_FALSE(p->hjustifyBox->enabled());
    EXPECT_FALSE(p->preview->enabledFlag());
    // With vjustify off this box is hidden, and setEnable passes it by, so it still reads as
    // enabled.
    EXPECT_TRUE(p->vJustifyBox->enabled());
    p->setEnable(true);
    EXPECT_TRUE(p->boldBox->enabled());
}

} // namespace
} // namespace qv::test::TfontPanel_test

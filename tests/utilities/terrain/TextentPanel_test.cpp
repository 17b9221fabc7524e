// The terrain utilities' extent editor: the edges and the centre and size kept in step, and the
// extent taken from a drawing file.

#include "../pages/PagesFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "utilities/terrain/TextentPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace qv::test {
namespace {

using r_utility::TextentPanel;

class ExtentPanelTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        panel = new TextentPanel(form.get());
        panel->setParent(form.get());
        panel->onChanged = {this, &ExtentPanelTest::changed};
        panel->onMessage = [this](const std::string& m) { messages.push_back(m); };
    }
    // ForceChange after settext makes the panel act on the text as it does on typing.
    static void typeInto(Tedit* e, const std::string& typed) {
        e->settext(typed);
        e->ForceChange();
    }
    void changed(plat::TObject* sender) {
        EXPECT_EQ(sender, panel);
        ++changes;
    }
    TextentPanel* panel = nullptr;
    int changes = 0;
};

TEST_F(ExtentPanelTest, TypedCentreOrSizeMovesTheEdges) {
    struct Case {
        const char* name;
        // A pointer to member, so the table can name an edit without a panel at hand; the loop
        // applies it to the current one.
        Tedit* TextentPanel::*edit;
        const char* typed;
        double width, height; // typed into the size edits before
        double left, bottom, right, top;
    };
    // The edges are the centre less and plus half the size: 1000 - 100 = 900 and 1000 + 100 =
    // 1100, and a height of 50 about centre y 0 gives -25 and 25. In the last case the typed 30
    // takes the place of the height 0 put in before.
    const Case cases[] = {
        {.name = "centre x with width 200",
         .edit = &TextentPanel::xEdit,
         .typed = "1000",
         .width = 200,
         .height = 50,
         .left = 900,
         .bottom = -25,
         .right = 1100,
         .top = 25},
        {.name = "unreadable centre x counts as 0",
         .edit = &TextentPanel::xEdit,
         .typed = "abc",
         .width = 200,
         .height = 50,
         .left = -100,
         .bottom = -25,
         .right = 100,
         .top = 25},
        {.name = "height about centre y",
         .edit = &TextentPanel::heiEdit,
         .typed = "30",
         .width = 10,
         .height = 0,
         .left = -5,
         .bottom = -15,
         .right = 5,
         .top = 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the centre back to 0 so that no case inherits the edges of the one before.
        panel->setExtent(0, 0, 0, 0);
        panel->widEdit->settext(std::to_string(static_cast<int>(c.width)));
        panel->heiEdit->settext(std::to_string(static_cast<int>(c.height)));
        // Reset after the preparation, so that only the typed edit counts: it sets four edges but
        // must raise one event.
        changes = 0;
        typeInto(panel->*c.edit, c.typed);
        EXPECT_DOUBLE_EQ(panel->x1(), c.left);
        EXPECT_DOUBLE_EQ(panel->y1(), c.bottom);
        EXPECT_DOUBLE_EQ(panel->x2(), c.right);
        EXPECT_DOUBLE_EQ(panel->y2(), c.top);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(ExtentPanelTest, TypedEdgeMovesCentreAndSizeWithTwoDecimals) {
    panel->setExtent(0, 10, 1000, 20);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(panel->xEdit->gettext(), "500");
    EXPECT_EQ(panel->heiEdit->gettext(), "10");
    // The centre (500.456 + 1000) / 2 = 750.228 and the width 1000 - 500.456 = 499.544 are shown
    // with two decimals. The centre y stays at 15, untouched by a horizontal edge.
    typeInto(panel->leftEdit, "500.456");
    EXPECT_EQ(panel->xEdit->gettext(), "750.23");
    EXPECT_EQ(panel->widEdit->gettext(), "499.54");
    EXPECT_EQ(panel->yEdit->gettext(), "15");
    EXPECT_EQ(changes, 1);
    // The edge keeps what was typed: it is the truth, not rewritten from the centre.
    EXPECT_EQ(panel->leftEdit->gettext(), "500.456");
    // Writes from code round to two decimals and raise nothing.
    panel->setx2(1234.5678);
    EXPECT_EQ(panel->rightEdit->gettext(), "1234.57");
    EXPECT_EQ(changes, 1);
}

TEST_F(ExtentPanelTest, ExtentFromDrawingRaisesNoChangeButTheNextTypedChangeDoes) {
    TgobArray g;
    g.add(obLine, Txyvalues{{1000, 2000}, {3000, 2500}, {1500, 4000}});
    const std::string dra = file("box.dra");
    ASSERT_TRUE(r_Dra::SaveDraFile(g, dra));
    // The bounds reported for the saved file are the reference, rounded below as the panel rounds
    // them. Against the vertices themselves, 1000 and 3000, only containment is asked.
    double a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(r_Dra::DraBounds(dra, a, b, c, d));

    panel->onPickFile = [&] { return dra; };
    panel->doClick(panel->draBut);
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(panel->x1(), std::round(a * 100) / 100);
    EXPECT_DOUBLE_EQ(panel->y2(), std::round(d * 100) / 100);
    EXPECT_LE(panel->x1(), 1000);
    EXPECT_GE(panel->x2(), 3000);
    typeInto(panel->widEdit, "100");
    EXPECT_EQ(changes, 1);
    // The two edges are rounded to hundredths separately, each off by up to 0.005, so their
    // distance may miss 100 by 0.01.
    EXPECT_NEAR(panel->x2() - panel->x1(), 100, 0.011);

    // A file that is not a drawing is said so and leaves the extent as it was.
    const std::string bad = file("bad.dra");
    std::ofstream(bad) << "not a drawing";
    // Taken after the width was typed, since that moved the edges; changes likewise has to stay at
    // the 1 from that edit.
    const double left = panel->x1();
    panel->onPickFile = [&] { return bad; };
    panel->doClick(panel->draBut);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(panel->x1(), left);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("bad.dra"), std::string::npos);
}

} // namespace
} // namespace qv::test

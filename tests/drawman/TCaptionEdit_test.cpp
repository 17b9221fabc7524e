/*
 * Checks how the caption editor writes an object's caption, justification, arrow, size, height and
 * rotation, and when it tells its owner. A test gives the editor an object with `init`, sets a
 * control and passes it to `doClick`, then reads the object's fields and the `trail` of events.
 * Time moves through `hb->advance`, so the memo's 400 ms pause and the 500 ms pause before a
 * text's caption event can be measured to the millisecond. The last cases take the object or the
 * panel away while the other remains.
 */
#include "DrawManFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "controls/TsliderLite.h"
#include "drawman/TCaptionEdit.h"
#include "platform/ui/CustomEdit.h"
#include "styles/TtextMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// The caption editor on the map page's form, reporting its two events into `trail`.
class CaptionEditTest : public DrawManFixture {
protected:
    // The fixture's drawing manager and style set must exist first, because the editor borrows its
    // tool manager and styles from them.
    void SetUp() override {
        DrawManFixture::SetUp();
        ce = new TCaptionEdit(form.get());
        ce->setParent(form.get());
        ce->setBounds(200, 0, 300, 300);
        ce->toolman = dm->toolMan.get();
        ce->ms = ms.get();
        ce->onChange = {this, &CaptionEditTest::changed};
        ce->onCaption = {this, &CaptionEditTest::captioned};
        ce->show();
    }
    void changed(plat::TObject*) { trail.emplace_back("change"); }
    void captioned(plat::TObject*) { trail.emplace_back("caption"); }
    // The user picks an entry: the box's selection moves and it reports.
    void choose(TcomboBox* box, int32_t id) {
        box->setselid(id);
        // Stops at an id the box does not offer, such as stretch for a point. The assertion leaves
        // this helper alone; the calling test runs on.
        ASSERT_EQ(box->getselId(), id);
        ce->doClick(box);
    }
    // Moving the slider in code stands apart from reporting it: the line label test uses `setPos`
    // alone to place a slider without an edit.
    void slide(TsliderLite* s, double v) {
        s->setPos(v);
        ce->doClick(s);
    }
    void typeInto(Tedit* e, const std::string& text) {
        e->settext(text);
        ce->doClick(e);
    }
    // The user types at the end of the memo.
    void typeInMemo(const std::string& text) {
        ce->memo->memo->setFocus();
        // The caret goes to the end so that the typed text extends the caption: "A text" and then
        // "x" gives "A textx".
        ce->memo->memo->setSelStart(static_cast<int32_t>(ce->memo->memo->text().size()));
        hb->typeText(text);
        app->processMessages();
    }
    // The baseline runs 30 m due east at height 10, so expected lengths and angles are easy to
    // work out. The bar in the caption separates its two lines.
    Tgob* twoVertexText() {
        Tgob* t = liveG.add(20, Txyvalues{{100, 200}, {130, 200}});
        t->fcaption = "First|Second";
        t->textheight = 10;
        return t;
    }

    TCaptionEdit* ce = nullptr;
    std::vector<std::string> trail;
};

TEST_F(CaptionEditTest, OpeningAnObjectReportsNothingAndAnUnchangedReportIsNoEdit) {
    // Filling the memo and its late report must not read as an edit, for any type.
    for (Tgob* g : {addText(1000, 2000), addPoint(1000, 2000), addLine(), addPolygon()}) {
        g->fcaption = "Old|caption";
        ce->init(g);
        // Two seconds outlast the memo's 400 ms and the 500 ms after it, so a report caused by
        // loading would be in `trail` by now.
        hb->advance(2000);
        EXPECT_TRUE(trail.empty()) << g->obType();
        EXPECT_EQ(g->fcaption, "Old|caption");
        EXPECT_EQ(ce->memo->getbartext(), "Old|caption");
        // The single-line box holds just the part before the bar, even while the memo holds the
        // whole caption.
        EXPECT_EQ(ce->textedit->getText(), "Old");
    }
}

TEST_F(CaptionEditTest, HeightsByTypeAndWhichControlsShow) {
    struct Case {
        Tgob* gob;
        int32_t height;
        bool lineControls;
        bool textControls;
    };
    const std::vector<Case> cases = {{addLine(), 316, true, false},
                                     {addText(1000, 2000), 218, false, true},
                                     {addPoint(1000, 2000), 186, false, false},
                                     {addPolygon(), 186, false, false}};
    for (const Case& c : cases) {
        // One panel is reused for all four types, so controls shown for the line must go again for
        // the text, and those of the text for the point.
        ce->init(c.gob);
        EXPECT_EQ(ce->height(), c.height);
        EXPECT_EQ(ce->lineOptBox->visible(), c.lineControls);
        EXPECT_EQ(ce->percentSlider->visible(), c.lineControls);
        EXPECT_EQ(ce->htEdit->visible(), c.textControls);
        EXPECT_EQ(ce->fixedBox->visible(), c.textControls);
        EXPECT_EQ(ce->arrowBox->visible(), !c.textControls);
        // "stretch justified" is offered for texts alone.
        EXPECT_EQ(ce->hBox->items().count(), c.textControls ? 5 : 4);
    }
}

TEST_F(CaptionEditTest, TextCaptionReportsOnce500msAfterTheMemosReport) {
    Tgob* t = addText(1000, 2000);
    ce->init(t);
    hb->advance(2000);
    typeInMemo("x");
    // The second key comes 100 ms after the first and must restart the wait. If it did not, the
    // caption would change 300 ms after "y", inside the 399 ms checked next.
    hb->advance(100);
    typeInMemo("y");
    // The memo reports 400 ms after the last key; the caption goes in then.
    hb->advance(399);
    EXPECT_EQ(t->fcaption, "A text");
    hb->advance(1);
    EXPECT_EQ(t->fcaption, "A textxy");
    hb->advance(499);
    EXPECT_TRUE(trail.empty());
    hb->advance(1);
    EXPECT_EQ(trail, std::vector<std::string>{"caption"});
    // The timer clears itself once it has fired, so a null `timer` means that no report is
    // pending.
    EXPECT_EQ(ce->timer, nullptr);
}

TEST_F(CaptionEditTest, OtherTypesReportEachEditAtOnce) {
    Tgob* p = addPolygon();
    ce->init(p);
    app->processMessages();
    typeInMemo("q");
    // For a polygon the memo's own 400 ms is the whole wait: the caption is written and the change
    // reported in the same step, without the further 500 ms a text has.
    hb->advance(400);
    EXPECT_EQ(p->fcaption, "q");
    EXPECT_EQ(trail, std::vector<std::string>{"change"});
    choose(ce->Vbox, 8);
    EXPECT_EQ(p->fVjustify, 8);
    EXPECT_EQ(trail.size(), 2u);
}

TEST_F(CaptionEditTest, ACaptionTypedJustBeforeTheObjectIsShownAgainIsKept) {
    // A style picked within the memo's 400 ms shows the object again: what was typed goes in
    // first, is reported once, and the memo keeps showing it.
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "polygon");
        trail.clear();
        Tgob* g = text ? addText(1000, 2000) : addPolygon();
        g->fcaption = "Old";
        ce->init(g);
        hb->advance(2000);
        typeInMemo(" wood");
        // At 100 ms the memo has not reported yet, so the object still has "Old" when it is shown
        // again.
        hb->advance(100);
        ce->init(g);
        EXPECT_EQ(g->fcaption, "Old wood");
        EXPECT_EQ(ce->memo->getbartext(), "Old wood");
        EXPECT_EQ(trail, std::vector<std::string>{text ? "caption" : "change"});
        // Lets the waits begun before the second `init` run out; a leftover one would add a second
        // report or write the caption again.
        hb->advance(2000);
        EXPECT_EQ(g->fcaption, "Old wood");
        EXPECT_EQ(trail.size(), 1u);
    }
}

TEST_F(CaptionEditTest, DiscardedTimerAndFreedPanelRaiseNothing) {
    Tgob* t = addText(1000, 2000);
    ce->init(t);
    // A choice on a text starts the 500 ms timer rather than reporting at once, which gives
    // `discardTimer` something to cancel.
    choose(ce->Vbox, 0);
    ASSERT_NE(ce->timer, nullptr);
    ce->discardTimer();
    hb->advance(1000);
    EXPECT_TRUE(trail.empty());
    choose(ce->Vbox, 8);
    // The panel is deleted with its timer running. `trail` belongs to the test and outlives the
    // panel, so a late event would still be seen.
    delete ce;
    ce = nullptr;
    hb->advance(1000);
    EXPECT_TRUE(trail.empty());
}

TEST_F(CaptionEditTest, StretchKeepsTheFirstLineAndLocksRotationAndHeight) {
    Tgob* t = twoVertexText();
    ce->init(t);
    EXPECT_TRUE(ce->rotEdit->enabled());
    choose(ce->hBox, 32);
    // Stretched text has one line, so "First|Second" is cut at the bar in the object itself, and
    // the single-line box takes the memo's place.
    EXPECT_EQ(t->fcaption, "First");
    EXPECT_EQ(t->fHjustify, 32);
    EXPECT_FALSE(ce->rotEdit->enabled());
    EXPECT_FALSE(ce->fixedBox->enabled());
    EXPECT_TRUE(ce->fixedBox->checked());
    EXPECT_TRUE(ce->textedit->visible());
    EXPECT_FALSE(ce->memo->visible());
    EXPECT_EQ(ce->textedit->getText(), "First");
    // Back to left: the box and rotation come back.
    choose(ce->hBox, 0);
    EXPECT_TRUE(ce->rotEdit->enabled());
    EXPECT_TRUE(ce->memo->visible());
}

TEST_F(CaptionEditTest, LineLabelModesAndSliders) {
    Tgob* l = addLine();
    ce->init(l);
    EXPECT_FALSE(ce->offsetSlider->fenable);
    // The distance slider stands at 40 (it is disabled until the mode asks for it).
    ce->offsetSlider->setPos(40);
    choose(ce->lineOptBox, 10000);
    // One number holds both mode and distance: mode 10000 plus slider position 40 gives 10040.
    // Column -18 reads the same number as text.
    EXPECT_EQ(l->symbolMultiply, 10040);
    EXPECT_EQ(l->getcol(-18), "10040");
    EXPECT_TRUE(ce->offsetSlider->fenable);
    EXPECT_FALSE(ce->hBox->enabled());
    EXPECT_TRUE(ce->arrowBox->enabled());
    slide(ce->percentSlider, 30);
    EXPECT_EQ(l->tipx, 30);
    choose(ce->lineOptBox, 0);
    EXPECT_EQ(l->symbolMultiply, 0);
    EXPECT_EQ(ce->offsetSlider->getPos(), 0);
    EXPECT_TRUE(ce->hBox->enabled());
    choose(ce->lineOptBox, 2);
    EXPECT_FALSE(ce->arrowBox->enabled());
    EXPECT_TRUE(ce->percentSlider->fenable);
    // Three mode choices and one slide make four reports; placing the distance slider at 40
    // without `doClick` is not one of them.
    EXPECT_EQ(trail.size(), 4u);
    // Reopened, the stored mode shows again.
    l->setcol(-18, "10120");
    ce->init(l);
    // The stored 10120 is split again into mode 10000 and distance 120.
    EXPECT_EQ(ce->lineOptBox->getselId(), 10000);
    EXPECT_EQ(ce->offsetSlider->getPos(), 120);
    EXPECT_EQ(ce->arrowBox->getselId(), 8);
}

TEST_F(CaptionEditTest, ArrowNoneZeroesTheTip) {
    Tgob* p = addPoint(1000, 2000);
    p->tipx = 5;
    p->tipy = 6;
    ce->init(p);
    choose(ce->arrowBox, 3);
    EXPECT_EQ(p->tipType, 3);
    // An arrow type other than 8 keeps the tip where it was; 8 is the entry for no arrow and
    // clears both offsets.
    EXPECT_EQ(p->tipx, 5);
    choose(ce->arrowBox, 8);
    EXPECT_EQ(p->tipType, 8);
    EXPECT_EQ(p->tipx, 0);
    EXPECT_EQ(p->tipy, 0);
    // For a line the position along it goes too.
    Tgob* l = addLine();
    l->tipx = 70;
    ce->init(l);
    choose(ce->arrowBox, 8);
    // A line keeps its label's position along it in `tipx`, the field the percent slider writes,
    // so 70 falls back to 0.
    EXPECT_EQ(l->tipx, 0);
}

TEST_F(CaptionEditTest, SizeSliderAndJustificationFlags) {
    Tgob* p = addPoint(1000, 2000);
    p->labelFactor = 1.5;
    p->fHjustify = 32;
    p->justifyFlags = 1;
    ce->init(p);
    // Stretch is not a point's: it becomes centre as the panel opens.
    EXPECT_EQ(p->fHjustify, 6);
    EXPECT_EQ(ce->hBox->getselId(), 6);
    // Bit 0 of `justifyFlags` marks the horizontal value as the object's own. With flags 1 the
    // vertical box therefore shows -1, its entry for no own value.
    EXPECT_EQ(ce->Vbox->getselId(), -1);
    // The slider counts in percent: a factor of 1.5 stands at 150, and 200 is written back as 2.
    EXPECT_EQ(ce->sizeBox->getPos(), 150);
    slide(ce->sizeBox, 200);
    EXPECT_DOUBLE_EQ(p->labelFactor, 2);
    choose(ce->hBox, -1);
    EXPECT_EQ(p->justifyFlags & 1, 0);
    // Choosing -1 clears the flag but leaves the stored justification at 6.
    EXPECT_EQ(p->fHjustify, 6);
}

TEST_F(CaptionEditTest, TextHeightAndRotationMoveTheSecondVertex) {
    Tgob* t = twoVertexText();
    ce->init(t);
    // Height 5 with an auto-height style: the baseline becomes 15 m.
    typeInto(ce->htEdit, "5");
    EXPECT_EQ(t->textheight, 5);
    // The baseline shrinks in proportion to the height: 30 m * 5 / 10 = 15 m, with the first
    // vertex staying at (100, 200).
    EXPECT_NEAR(std::hypot(t->xy[0][1].x - 100, t->xy[0][1].y - 200), 15, 1e-9);
    // Empty, non-numeric, zero, negative and overflowing entries each leave the last good height
    // of 5.
    for (const char* bad : {"", "abc", "0", "-2", "1e999"}) {
        typeInto(ce->htEdit, bad);
        EXPECT_EQ(t->textheight, 5) << bad;
    }
    // A clockwise rotation r: vertex 2 at (x1 + d cos r, y1 - d sin r).
    for (double r : {30.0, -45.0, 180.0}) {
        typeInto(ce->rotEdit, Tos::DoubleToStr(2, ".", r));
        const double rad = r * std::numbers::pi / 180;
        // For 30 degrees vertex 2 lands near (112.99, 192.5); the y term is subtracted because a
        // clockwise turn points below the horizontal.
        EXPECT_NEAR(t->xy[0][1].x, 100 + 15 * std::cos(rad), 1e-9) << r;
        EXPECT_NEAR(t->xy[0][1].y, 200 - 15 * std::sin(rad), 1e-9) << r;
        // The object stores counterclockwise degrees while the box takes clockwise ones, hence the
        // opposite sign.
        EXPECT_DOUBLE_EQ(t->textrotation, -r);
    }
    typeInto(ce->rotEdit, "nonsense");
    EXPECT_DOUBLE_EQ(t->textrotation, -180);
}

TEST_F(CaptionEditTest, FixedHeightWritesTheObjectsOwnStyle) {
    Tgob* t = twoVertexText();
    ce->init(t);
    EXPECT_FALSE(ce->fixedBox->checked());
    ce->fixedBox->setchecked(true);
    ce->doClick(ce->fixedBox);
    // The second argument is what comes back if the object has no value of its own. Asking with 1
    // and getting 0 proves that a 0 was stored; getting -5 back below shows that it is gone.
    EXPECT_EQ(t->styleValue(7217, 1), 0);
    ce->fixedBox->setchecked(false);
    ce->doClick(ce->fixedBox);
    EXPECT_EQ(t->styleValue(7217, -5), -5);
}

TEST_F(CaptionEditTest, VertexMovesFollowTheObject) {
    Tgob* t = twoVertexText();
    ce->init(t);
    struct Case {
        double dx;
        double dy;
        double degrees;
    };
    for (const Case& c : std::vector<Case>{{10, 10, 45}, {0, -5, -90}, {-3, 0, 180}}) {
        t->xy[0][1] = {100 + c.dx, 200 + c.dy};
        ce->doMoveVertex(t);
        // The angle is that of the vector from vertex 1 to vertex 2: (10, 10) gives 45 and (0, -5)
        // gives -90. The box shows it negated.
        EXPECT_NEAR(t->textrotation, c.degrees, 1e-9);
        EXPECT_EQ(ce->rotEdit->gettext(), Tos::DoubleToStr(2, ".", -c.degrees));
    }
    Tgob* l = addLine();
    ce->init(l);
    l->setcol(-18, "10060");
    l->tipx = 25;
    ce->doMoveVertex(l);
    EXPECT_EQ(ce->offsetSlider->getPos(), 60);
    EXPECT_EQ(ce->percentSlider->getPos(), 25);
}

TEST_F(CaptionEditTest, DroppedObjectIsNotTouched) {
    Tgob* t = twoVertexText();
    ce->init(t);
    // The editor is told to let go while the object still exists; after the clear, neither a
    // vertex move nor typing may reach it.
    ce->dropGob(t);
    liveG.clear();
    ce->doMoveVertex(nullptr);
    typeInto(ce->htEdit, "4");
    hb->advance(1000);
    EXPECT_TRUE(trail.empty());
}

} // namespace
} // namespace qv::test

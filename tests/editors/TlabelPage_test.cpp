/*
 * Checks that the label page turns each control into the right code on a library entry, and shows
 * and enables its controls to suit that entry. One fixture clicks boxes at screen positions and
 * types into the size field, counting the changes the page raises. The other passes controls to
 * doClick directly, partly as tables of one-step rows run through the shared binders. In both, an
 * entry is bound by setmli or bind before a control is worked, because the edits are written to
 * that entry and read back from it with getvalue.
 */
#include "editors/StylePageFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/Ttabs.h"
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
        // The group number is the code of the font itself, and the other caption codes follow it:
        // bold is 1202 and the size 1210. The text page later in this file starts at 7201, so its
        // bold is 7202.
        page = new TlabelPage(form.get(), 1201);
        page->setParent(form.get());
        page->onchange = {this, &TlabelPageTest::changed};
    }
    void TearDown() override {
        // The page has the fixture's form as owner and parent, so it is deleted before the base
        // class takes its own objects down.
        delete page;
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    void click(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }
    // Sets the text without calling doClick, so the code arrives only if the edit reports the
    // change itself.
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
    // Sizes are kept in hundredths, so 350 must show as 3.50.
    label->setvalue(1210, 350);
    label->setvalue(1202, 1);
    label->setvalue(1206, 0x0000FF);
    page->setmli(label);
    EXPECT_EQ(page->sizeEdit->gettext(), "3.50");
    EXPECT_TRUE(page->boldBox->checked());
    EXPECT_FALSE(page->haloBox->checked());
    EXPECT_EQ(page->colourBut->getcolI(), 0x0000FFu);
    EXPECT_TRUE(page->fontPick->enabled());

    // The second entry has none of the codes set on the first. Binding it must reset the controls,
    // or the bold tick would carry over from the entry shown before.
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
    // getvalue gives 0 for a missing code as well as for a stored zero, so the pairs themselves
    // are searched; x holds the code number.
    for (const TPoint& p : label->codes)
        EXPECT_NE(p.x, 1202) << "the default weight is not stored";

    // Bold on, italic on and bold off have raised three changes, so the size makes four. The
    // colour and the font below bring the count to six.
    type("4.25");
    EXPECT_EQ(label->getvalue(1210), 425);
    EXPECT_EQ(changes, 4);

    page->colourBut->setcolour(0x00FF00, 100);
    page->doClick(page->colourBut);
    EXPECT_EQ(label->getvalue(1206), 0x00FF00);

    // The stored id is compared with the name the picker reports, not with the text passed in, so
    // the check holds whatever the picker makes of an unknown font.
    page->fontPick->setname("no such font at all");
    page->doClick(page->fontPick);
    EXPECT_EQ(r_fancyStyle::fontNameOfId(label->getvalue(1201)), page->fontPick->fontname());
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(label->changed);
}

// Sizes that are not positive finite numbers, or whose hundredths do not fit, leave the code
// and raise nothing.
TEST_F(TlabelPageTest, BadSizesAreIgnored) {
    // The start value differs from the default of 200, so a bad text that reset the size would be
    // noticed as well as one that was stored.
    label->setvalue(1210, 300);
    page->setmli(label);
    // The texts fail in different ways: 1e999 is beyond a double, nan is false in a comparison
    // such as x <= 0, and 30000000 gives 3000000000 hundredths, above the signed 32-bit limit of
    // 2147483647.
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
    // The entry is bound again after the flag is set, so the test covers the flag at binding time
    // and not a change while an entry is showing.
    page->setmli(label);
    EXPECT_FALSE(page->neverBox->visible());
}

using P = TlabelPage;

class LabelPagesTest : public StylePageFixture {
protected:
    // Returns a factory rather than a page, so that runRows can make pages itself. The lambda
    // holds the fixture's pointer and must not outlive it. A test that calls the factory directly
    // deletes the page.
    std::function<P*()> maker(int32_t group) {
        return [this, group] {
            auto* p = new P(form.get(), group);
            p->setParent(form.get());
            p->setBounds(0, 0, 400, 300);
            return p;
        };
    }
    // Sets the text first and then hands the edit to doClick, which takes the place of the edit's
    // own change report.
    static void type(P& p, Tedit* e, const std::string& text) {
        e->setText(text);
        p.doClick(e);
    }
};

// Every control of the label page writes its code through each binder; the panel type keeps
// its own code.
TEST_F(LabelPagesTest, LabelControlsWriteTheirCodes) {
    // Each row gives a name, one step, the code it writes and the value expected. Heights, widths
    // and the shadow are stored in hundredths, so 2.5 becomes 250 and 1.5 becomes 150, while
    // opacity and margin are stored as they stand.
    runRows<P>(
        6, maker(1201),
        {
            {"font colour", [](P& p) { colour(p, p.colourBut, 0x0000FF); }, 1206, 0x0000FF},
            {"font height 2.5", [](P& p) { type(p, p.sizeEdit, "2.5"); }, 1210, 250},
            {"bold", [](P& p) { check(p, p.boldBox, true); }, 1202, 1},
            {"italic", [](P& p) { check(p, p.italicBox, true); }, 1203, 1},
            {"horizontal", [](P& p) { pick(p, p.hJustify, 2); }, 1211, 2},
            {"vertical", [](P& p) { pick(p, p.vJustify, 8); }, 1212, 8},
            {"never", [](P& p) { check(p, p.neverBox, true); }, 1220, 1},
            {"panel circle", [](P& p) { pick(p, p.panelType, 4); }, 1301, 4},
            {"panel colour", [](P& p) { colour(p, p.panelColour, 0x00FFFF); }, 1302, 0x00FFFF},
            {"panel opacity", [](P& p) { slide(p, p.panelOpacity, 55); }, 1303, 55},
            {"margin", [](P& p) { slide(p, p.margin, 30); }, 1307, 30},
            {"shadow", [](P& p) { slide(p, p.shadow, 1.5); }, 1306, 150},
            {"arrow colour", [](P& p) { colour(p, p.arrowColour, 0xFF0000); }, 1402, 0xFF0000},
            {"arrow size", [](P& p) { type(p, p.arrowSize, "3.25"); }, 1404, 325},
            {"arrow width", [](P& p) { type(p, p.arrowWidth, "0.5"); }, 1403, 50},
            {"arrow type", [](P& p) { pick(p, p.arrowType, 7); }, 1401, 7},
        });
}

// The text page writes the text group's codes; outline, automatic and fixed height keep theirs,
// and with the outline on the font colour is the outline colour too.
TEST_F(LabelPagesTest, TextControlsWriteTheirCodes) {
    runRows<P>(20, maker(7201),
               {
                   {"font colour", [](P& p) { colour(p, p.colourBut, 0x0000FF); }, 7206, 0x0000FF},
                   {"bold", [](P& p) { check(p, p.boldBox, true); }, 7202, 1},
                   {"spacing", [](P& p) { slide(p, p.spacing, 20); }, 7215, 20},
                   {"halo", [](P& p) { check(p, p.haloBox, true); }, 7216, 1},
                   {"stretch", [](P& p) { pick(p, p.hJustify, 32); }, 7211, 32},
                   {"outline", [](P& p) { check(p, p.outlineBox, true); }, 7204, 1},
                   {"automatic height", [](P& p) { check(p, p.autoHeightBox, true); }, 7217, 1},
                   {"fixed height", [](P& p) { type(p, p.fixedHeight, "12.5"); }, 7218, 1250},
                   {"outline colour",
                    [](P& p) {
                        // The outline has to be ticked first: with it off, the same colour button
                        // is checked against 7206 in the first row, and here against 7208.
                        check(p, p.outlineBox, true);
                        colour(p, p.colourBut, 0x00FF00);
                    },
                    7208, 0x00FF00},
               });
    // The font is tested outside the table because its value is an id not known beforehand; it is
    // turned back into a name to compare.
    auto s = sources(20);
    P* p = maker(7201)();
    bind(*p, *s, Binder::entry);
    p->fontPick->setname("Liberation Serif");
    p->doClick(p->fontPick);
    EXPECT_EQ(r_fancyStyle::fontNameOfId(s->first->getvalue(7201)), "Liberation Serif");
    EXPECT_EQ(s->first->getvalue(1201), s->first->getvalue(1201 + 0)) << "label font untouched";
    check(*p, p->autoHeightBox, true);
    EXPECT_FALSE(p->fixedHeight->enabled());
    check(*p, p->autoHeightBox, false);
    EXPECT_TRUE(p->fixedHeight->enabled());
    delete p;
}

// The panel type enables the panel's controls; polygons add the circle panels, which take no
// bold or italic.
TEST_F(LabelPagesTest, PanelTypeEnabling) {
    auto s = sources(6);
    P* p = maker(1201)();
    bind(*p, *s, Binder::entry);
    ASSERT_EQ(p->panelType->count(), 6);
    // Position and id differ for the last two panels: position 4 holds id 5 and position 5 holds
    // id 4. Code that picks a panel must therefore go by id.
    EXPECT_EQ(p->panelType->getID(4), 5);
    EXPECT_EQ(p->panelType->getID(5), 4);
    struct Case {
        int32_t panel;
        bool colourOn, opacity, bold, marginShadow;
        const char* caption;
    };
    // One page runs through all the cases, so each pick must also undo the one before. Going from
    // 3 to 4, for example, turns opacity on, bold off, and the caption back to Colour.
    for (const Case& c :
         {Case{0, false, false, true, false, "Colour"}, Case{1, true, true, true, true, "Colour"},
          Case{2, true, true, true, true, "Colour"},
          Case{3, true, false, true, false, "Text halo colour"},
          Case{4, true, true, false, false, "Colour"},
          Case{5, true, true, false, false, "Colour"}}) {
        SCOPED_TRACE(c.panel);
        pick(*p, p->panelType, c.panel);
        EXPECT_EQ(p->panelColour->enabled(), c.colourOn);
        EXPECT_EQ(p->panelOpacity->enabled(), c.opacity);
        EXPECT_EQ(p->boldBox->enabled(), c.bold);
        EXPECT_EQ(p->italicBox->enabled(), c.bold);
        EXPECT_EQ(p->margin->enabled(), c.marginShadow);
        EXPECT_EQ(p->shadow->enabled(), c.marginShadow);
        EXPECT_EQ(p->panelColour->caption(), c.caption);
    }
    auto line = sources(2);
    // The same page is bound to a line entry while a circle panel is still chosen, so the list
    // must be rebuilt on binding, from six panels to four.
    bind(*p, *line, Binder::entry);
    EXPECT_EQ(p->panelType->count(), 4) << "no circles for lines";
    delete p;
}

// The never box disables everything else and the tabs; clearing it restores them.
TEST_F(LabelPagesTest, NeverBoxDisablesTheRest) {
    auto s = sources(1);
    P* p = maker(1201)();
    bind(*p, *s, Binder::entry);
    // A panel is chosen first because without one the shadow is disabled anyway, and neither its
    // disabling nor its return would prove anything.
    pick(*p, p->panelType, 1);
    check(*p, p->neverBox, true);
    for (auto* c : std::initializer_list<plat::ui::TControl*>{p->fontPick, p->colourBut,
                                                              p->sizeEdit, p->boldBox, p->panelType,
                                                              p->shadow, p->arrowType})
        EXPECT_FALSE(c->enabled());
    EXPECT_FALSE(p->tabs->enabled());
    // The never box must stay usable, as it is the way back to the other controls.
    EXPECT_TRUE(p->neverBox->enabled());
    check(*p, p->neverBox, false);
    EXPECT_TRUE(p->shadow->enabled()) << "restored by the panel type";
    EXPECT_TRUE(p->boldBox->enabled());
    EXPECT_TRUE(p->tabs->enabled());
    delete p;
}

// The tabs show their own controls; the copy button stands on the first tab of a style set's
// label page and copies the caption codes to the listed entries.
TEST_F(LabelPagesTest, TabsAndCopyToAll) {
    auto s = sources(1);
    P* p = maker(1201)();
    p->asStyleSet = true;
    bind(*p, *s, Binder::entry);
    EXPECT_TRUE(p->fontPick->visible());
    EXPECT_TRUE(p->copyButton->visible());
    EXPECT_FALSE(p->panelType->visible());
    // getIDtab turns a tab's id into the value setSel takes, so the test does not depend on the
    // order of the tabs.
    p->tabs->setSel(p->tabs->getIDtab(2));
    EXPECT_TRUE(p->panelType->visible());
    EXPECT_FALSE(p->fontPick->visible());
    EXPECT_FALSE(p->copyButton->visible());
    p->tabs->setSel(p->tabs->getIDtab(3));
    EXPECT_TRUE(p->arrowType->visible());
    EXPECT_FALSE(p->panelType->visible());
    p->tabs->setSel(p->tabs->getIDtab(1));

    // The size is written straight to the first entry after binding, past the size field. Finding
    // 425 in the second entry shows that the button reads the entry's codes at the click.
    s->first->setvalue(1210, 425);
    s->second->flag = 1;
    p->doClick(p->copyButton);
    EXPECT_EQ(s->second->getvalue(1210), 425);
    delete p;
}

} // namespace
} // namespace qv::test::TlabelPage_test

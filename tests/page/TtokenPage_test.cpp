/*
 * Drives the token page and its panel over a TtokenMan filled with one project token and two
 * custom ones. In project mode the list shows project, custom and built-in rows and edits the
 * first group; in system mode it shows custom and built-in rows and edits the custom ones. Edits
 * go straight into the manager's lists, and a test reads them back from there. An edit acts on the
 * selected row, so a row has to be clicked or newly added before setkey or setvalue is called.
 */
#include "page/panels/TtokenPage.h"

#include "controls/ControlsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "page/TtokenMan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::TtokenPage_test {
namespace {

class TtokenPageTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        tokens = std::make_unique<TtokenMan>(home->path() + "system.tokens", false);
        tokens->projectList().add("owner=J. Smith");
        tokens->list.add("road=A1");
        tokens->list.add("river=Ouse");
    }
    void TearDown() override {
        // Destroying the manager can write system.tokens under home, so it goes before the base
        // fixture is torn down.
        tokens.reset();
        ControlsFixture::TearDown();
    }
    // The page is handed to the form and no test deletes it. Waiting messages are handled before
    // it is returned, so a test sees it settled.
    TtokenPage* page(bool projectMode) {
        auto* p = new TtokenPage(form.get(), projectMode, *tokens);
        p->setParent(form.get());
        p->setBounds(0, 0, 400, 300);
        app->processMessages();
        return p;
    }
    // Selects the row, then reports the click by hand with the list box as sender, which is how
    // the page learns of it.
    static void click(TtokenPage& p, int32_t row) {
        p.listBox->setItemIndex(row);
        p.doClick(p.listBox);
    }
    std::unique_ptr<TtokenMan> tokens;
};

TEST_F(TtokenPageTest, RowsAreEditableByMode) {
    TtokenPage* project = page(true);
    ASSERT_EQ(project->listBox->count(), 3 + tokens->fixed.count());
    struct Case {
        int32_t row;
        bool editable;
    };
    // Row 0 is the project token, row 1 a custom one and row 3 the first built-in. Clicking a row
    // that cannot be edited also clears the selection to -1.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{3, false}}) {
        click(*project, c.row);
        EXPECT_EQ(project->keyedit->getenabled(), c.editable) << "project row " << c.row;
        EXPECT_EQ(project->listBox->itemIndex(), c.editable ? c.row : -1);
    }
    TtokenPage* system = page(false);
    ASSERT_EQ(system->listBox->count(), 2 + tokens->fixed.count());
    click(*system, 1);
    EXPECT_TRUE(system->valueedit->getenabled());
    EXPECT_EQ(system->fkey, "river");
    EXPECT_EQ(system->fvalue, "Ouse");
    click(*system, 2);
    EXPECT_FALSE(system->valueedit->getenabled()) << "a built-in";
}

TEST_F(TtokenPageTest, AddingInProjectModeGoesAboveTheCustomRows) {
    TtokenPage* p = page(true);
    p->doClick(p->addBut);
    EXPECT_EQ(tokens->projectList().text("|"), "owner=J. Smith|new=|");
    EXPECT_EQ(p->listBox->items()[1], "new=");
    EXPECT_EQ(p->listBox->items()[2], "road=A1");
    // The new row is already selected, so setkey and setvalue below change it without a click.
    EXPECT_EQ(p->listBox->itemIndex(), 1);
    EXPECT_TRUE(p->setkey("surveyor"));
    EXPECT_TRUE(p->setvalue("A. Jones"));
    EXPECT_EQ(tokens->projectList()[1], "surveyor=A. Jones");
    EXPECT_FALSE(tokens->changed) << "project tokens are saved with the project";
}

TEST_F(TtokenPageTest, EditingACustomTokenMarksTheManagerChangedAndBadTextIsRefused) {
    TtokenPage* p = page(false);
    click(*p, 0);
    p->valueedit->setText("M1");
    // Setting the text alone is not relied on to store it: the edit is passed to doClick, as for
    // the list box.
    p->doClick(p->valueedit);
    EXPECT_EQ(tokens->list[0], "road=M1");
    EXPECT_TRUE(tokens->changed);
    // These are refused as names. The line is compared after each attempt, since a refusal must
    // leave the stored token as it was.
    for (const char* bad : {"a=b", "<a>", "two\nlines"}) {
        EXPECT_FALSE(p->setkey(bad)) << bad;
        EXPECT_EQ(tokens->list[0], "road=M1") << bad;
    }
    EXPECT_FALSE(p->setvalue("one\ntwo"));
    EXPECT_EQ(tokens->list[0], "road=M1");
}

TEST_F(TtokenPageTest, ImportsMergeProjectTokensAndKeepSystemTokens) {
    TtokenPage* p = page(true);
    TtokenPanel panel(form.get(), true, *tokens);
    panel.tokenpage = p;
    const std::string file =
        home->writeFile("in.tokens", "OWNER=K. Brown\r\narea=North\r\nbad<name=x\r\n");
    ASSERT_TRUE(panel.importTokens(file));
    // Names are matched without regard to case and the whole line is replaced, so the spelling
    // from the file wins. The line with "<" in its name is skipped, yet the import still succeeds.
    EXPECT_EQ(tokens->projectList().text("|"), "OWNER=K. Brown|area=North|");
    EXPECT_EQ(p->listBox->items()[1], "area=North") << "the page is refilled";

    panel.importSystemTokens();
    // The custom tokens are added after the project's own, in their own order.
    EXPECT_EQ(tokens->projectList().text("|"), "OWNER=K. Brown|area=North|road=A1|river=Ouse|");

    TtokenPanel system(form.get(), false, *tokens);
    ASSERT_TRUE(system.importTokens(file));
    // In system mode the import replaces the list: "road" and "river" are not in the file and are
    // gone.
    EXPECT_EQ(tokens->list.text("|"), "OWNER=K. Brown|area=North|");
    EXPECT_TRUE(tokens->changed) << "an import is kept at exit";
    const std::string out = home->path() + "out.tokens";
    ASSERT_TRUE(system.exportTokens(out));
    // A fresh manager reads the exported file, which shows that an export has the same format as
    // the system token file.
    TtokenMan back(out, false);
    EXPECT_EQ(back.list.text("|"), "OWNER=K. Brown|area=North|");
}

} // namespace
} // namespace qv::test::TtokenPage_test

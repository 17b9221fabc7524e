/*
 * Drives a rich text editor on a real form and checks what ends up in its text, its attributes and
 * its files. The tests load a small RTF string with settext, set the selection, then call doclick
 * with one of the editor's child controls or raise an event by hand, as a user action would. The
 * order matters, because formatting goes to the selection in force at that moment. Results are
 * read back through rtfedit, which holds the text. The import and export tests also run external
 * programs, and the converter's name is static state shared between tests.
 */
#include "ControlsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/r_RtfEdit.h"
#include "controls/r_Word.h"
#include "platform/base/Messages.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/RichEdit.h"

#include "platform/sys/OfficeProfile.h"
#include "platform/x11_test_support.h"

namespace qv::test::TRtfEdit_test {
namespace {

using plat::ui::TRichLineRule;

class RtfEditTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        ed = std::make_unique<TRtfEdit>(form.get());
        ed->setParent(form.get());
        ed->setBounds(0, 0, 400, 300);
        ed->layout();
    }
    void TearDown() override {
        // The editor was built on the fixture's form, so it is destroyed before the base teardown
        // runs.
        ed.reset();
        // One test replaces this static name; without the reset, later tests in the same process
        // would inherit a converter that cannot start.
        r_Word::converter = "soffice";
        ControlsFixture::TearDown();
    }
    // A length of 0 only places the caret; selAttributes then reports the formatting at that
    // point.
    void select(int32_t from, int32_t length) {
        ed->rtfedit->setSelStart(from);
        ed->rtfedit->setSelLength(length);
    }
    std::unique_ptr<TRtfEdit> ed;
};

TEST_F(RtfEditTest, SizeListSelectionSizesAndLineSpacing) {
    ASSERT_EQ(ed->sizebox->items().count(), 22);
    EXPECT_EQ(ed->sizebox->items()[0], "5 pt");
    EXPECT_EQ(ed->sizebox->items()[21], "96 pt");
    // The fs control word counts half points, so the runs are 12 and 17 points. They fill
    // positions 0 to 5 and 6 to 11, which puts carets 2 and 8 well inside one run each.
    ed->settext("{\\rtf1 {\\fs24 twelve}{\\fs34 sevent}}");
    select(2, 0);
    ed->doclick(ed->rtfedit);
    EXPECT_EQ(ed->sizebox->gettext(), "12 pt");
    select(8, 0);
    ed->doclick(ed->rtfedit);
    EXPECT_EQ(ed->sizebox->gettext(), "5 pt"); // 17 points is not in the list

    select(0, 6);
    ed->sizebox->setselid(72);
    ed->doclick(ed->sizebox);
    EXPECT_EQ(ed->rtfedit->selAttributes().size(), 72);
    auto p = ed->rtfedit->paraAttributes();
    EXPECT_EQ(p.lineRule, TRichLineRule::Exactly);
    // Spacing is in twips, twenty to the point: 72 x 20 = 1440. The space before the paragraph is
    // a quarter of that, 360.
    EXPECT_EQ(p.lineSpacing, 1440);
    EXPECT_EQ(p.spaceBefore, 360);
    ed->setFontsize(14);
    EXPECT_EQ(ed->fontsize(), 14);
    EXPECT_EQ(ed->sizebox->gettext(), "14 pt");
    EXPECT_EQ(ed->rtfedit->paraAttributes().lineSpacing, 280);
    ed->setLineSpacing(240);
    ed->setLinePercent(150);
    // The percentage applies to the 240 just set, 240 x 150 / 100 = 360, not to the 280 that came
    // with the 14 point size.
    EXPECT_EQ(ed->rtfedit->paraAttributes().lineSpacing, 360);
    // A size text that is no number leaves the size alone.
    ed->sizebox->setIndex(-1);
    ed->doclick(ed->sizebox);
    // The characters still have the 72 points chosen in the list: setFontsize(14) changed the box
    // and the line spacing, not their size.
    EXPECT_EQ(ed->rtfedit->selAttributes().size(), 72);
}

TEST_F(RtfEditTest, ArrowKeysMoveTheCaretOnce) {
    ed->settext("{\\rtf1 first line\\par second line\\par third}");
    ed->rtfedit->setFocus();
    app->processMessages();
    ed->rtfedit->setSelStart(2);
    hb->pressKey(plat::ui::VK_RIGHT);
    app->processMessages();
    // One step from 2 to 3. If the key-up handler moved the caret again after a handled key-down,
    // this would be 4.
    EXPECT_EQ(ed->rtfedit->selStart(), 3);
    // A key-down the message hook took away: the release alone moves the caret.
    uint16_t k = plat::ui::VK_DOWN;
    ed->rtfedit->onKeyUp(ed->rtfedit, k, 0);
    // The caret was at column 3 but lands on the start of the next line: this path does not keep
    // the column. Up behaves the same way below.
    EXPECT_EQ(ed->rtfedit->selStart(), ed->GetLineIndex(1));
    k = plat::ui::VK_LEFT;
    ed->rtfedit->onKeyUp(ed->rtfedit, k, 0);
    EXPECT_EQ(ed->rtfedit->selStart(), ed->GetLineIndex(1) - 2); // over the line break
    k = plat::ui::VK_RIGHT;
    ed->rtfedit->onKeyUp(ed->rtfedit, k, 0);
    EXPECT_EQ(ed->rtfedit->selStart(), ed->GetLineIndex(1));
    k = plat::ui::VK_UP;
    ed->rtfedit->setSelStart(ed->GetLineIndex(2) + 1);
    ed->rtfedit->onKeyUp(ed->rtfedit, k, 0);
    EXPECT_EQ(ed->rtfedit->selStart(), ed->GetLineIndex(1));
}

TEST_F(RtfEditTest, TokensStylesAndARoundTripThatLosesNothing) {
    ed->ftokens = {"Tokens", "<date>", "<page>"};
    ed->layout();
    ed->settext("{\\rtf1 abc xyz}");
    select(4, 3);
    // Entry 0 is the list's heading, so choosing it must leave the selected xyz alone. A real
    // token replaces the selection, and the box then returns to the heading.
    ed->tokenBox->setIndex(0);
    ed->doclick(ed->tokenBox);
    EXPECT_EQ(ed->rtfedit->text(), "abc xyz");
    ed->tokenBox->setIndex(2);
    ed->doclick(ed->tokenBox);
    EXPECT_EQ(ed->rtfedit->text(), "abc <page>");
    EXPECT_EQ(ed->tokenBox->getIndex(), 0);

    ed->rtfedit->setText("Sŵn y môr \xF0\x9F\x8C\x8A bold");
    // Positions count whole characters, not bytes: the wave emoji is the single position 10, the
    // space is 11, and bold starts at 12.
    select(12, 4);
    ed->boldbox->setchecked(true);
    ed->doclick(ed->boldbox);
    ed->setTextColour(0x0000FF);
    const std::string rtf = ed->gettext();
    for (const char c : rtf)
        ASSERT_GE(c, 0) << "RTF is ASCII";
    const plat::ui::TRichText before = ed->rtfedit->document();
    ed->settext(rtf);
    EXPECT_EQ(ed->rtfedit->document().text, before.text);
    // Writing the reloaded document must give the same RTF again, so repeated load and save cycles
    // do not make it drift.
    EXPECT_EQ(ed->gettext(), rtf);
    select(13, 0);
    EXPECT_TRUE(ed->rtfedit->selAttributes().bold);
    EXPECT_EQ(ed->rtfedit->selAttributes().color, 0x0000FF);

    // Another reader sees the text and the bold run.
    const std::string file = home->path() + "ours.rtf";
    ASSERT_TRUE(ed->savetofile(file));
    const std::string html = x11::run({"unrtf", "--html", file}).out;
    EXPECT_NE(html.find("<b>bold"), std::string::npos) << html;
    std::string text;
    bool inTag = false;
    // Starting at the body tag keeps any text in the HTML head out of the comparison.
    for (const char c : html.substr(html.find("<body>")))
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag)
            text += c;
    // RTF writes Unicode in 16-bit units, so the emoji U+1F30A comes out as its surrogate pair,
    // 55356 (D83C) and 57098 (DF0A).
    EXPECT_EQ(text.rfind("S&#373;n y m&ocirc;r &#55356;&#57098; bold", 0), 0u) << text;
}

TEST_F(RtfEditTest, TheColourButtonColoursTheSelectionWithItsTint) {
    ed->settext("{\\rtf1 plain red}");
    EXPECT_EQ(ed->colBut->fstr, "0");
    select(6, 3);
    // As the picker leaves it on OK: red at half strength.
    ed->colBut->setcolour(0x0000FF, 50);
    ed->colBut->onSelect.raise(ed->colBut);
    const TColor tinted = ed->colBut->getcolI();
    EXPECT_NE(tinted, 0x0000FF);
    select(7, 0);
    EXPECT_EQ(ed->rtfedit->selAttributes().color, tinted);
    // A click in the text shows the selection's colour as its number; "No colour" changes
    // nothing.
    ed->doclick(ed->rtfedit);
    EXPECT_EQ(ed->colBut->fstr, std::to_string(tinted));
    select(0, 5);
    ed->doclick(ed->rtfedit);
    EXPECT_EQ(ed->colBut->fstr, "0");
    ed->colBut->selectedColour = -1;
    // Positions 0 to 5 are still selected here, so a handler that wrote -1 as a colour would show
    // up at caret 2.
    ed->colBut->onSelect.raise(ed->colBut);
    select(2, 0);
    EXPECT_EQ(ed->rtfedit->selAttributes().color, 0);
}

TEST_F(RtfEditTest, ImportsTextAndRefusesADamagedRtfWithoutLosingTheDocument) {
    ed->settext("{\\rtf1 keep me}");
    const std::string txt = home->writeFile("note.txt", "plain 'text' ŵ\n");
    EXPECT_TRUE(ed->loadfromfile(txt));
    EXPECT_EQ(ed->rtfedit->text(), "plain 'text' ŵ\r\n");

    ed->settext("{\\rtf1 keep me}");
    // The explicit length of 12 is needed because the data begins with a NUL; without it the
    // string would be empty.
    const std::string bad = home->writeFile("bad.rtf", std::string("\x00\x01garbage{{{", 12));
    EXPECT_FALSE(ed->loadfromfile(bad));
    EXPECT_NE(ed->lastError.find("not an RTF document"), std::string::npos) << ed->lastError;
    EXPECT_EQ(ed->rtfedit->text(), "keep me");
    EXPECT_FALSE(ed->loadfromfile(home->writeFile("x.png", "x")));
    EXPECT_EQ(ed->rtfedit->text(), "keep me");

    // A save that cannot complete leaves the old file as it was.
    const std::string target = home->writeFile("old.rtf", "{\\rtf1 old}");
    EXPECT_FALSE(ed->savetofile(home->path() + "no/such/folder/x.rtf"));
    EXPECT_FALSE(ed->lastError.empty());
    EXPECT_EQ(plat::readWholeFile(target).value_or(""), "{\\rtf1 old}");
}

TEST_F(RtfEditTest, WordDocumentsGoThroughTheConverterIntoAPrivateFile) {
    const std::string html = home->writeFile("src.html", "<html><body><p>Plain and <b>strong</b> "
                                                         "words</p></body></html>");
    plat::prepareOfficeProfile(home->path() + "lo", "soffice");
    // The profile folder must be the one prepared above, so that soffice starts with those
    // settings.
    ASSERT_EQ(x11::run({"soffice", "--headless", "--norestore",
                        "-env:UserInstallation=file://" + home->path() + "lo", "--convert-to",
                        "docx:MS Word 2007 XML", "--outdir", home->path(), html},
                       120000)
                  .status,
              0);
    const std::string docx = home->path() + "src.docx";
    ASSERT_TRUE(plat::readWholeFile(docx).has_value()) << "LibreOffice made no .docx";
    // What an earlier import left in the temporary folder is never loaded.
    home->writeFile("tmp/temp.rtf", "{\\rtf1 stale}");
    ASSERT_TRUE(ed->loadfromfile(docx)) << ed->lastError;
    EXPECT_NE(ed->rtfedit->text().find("Plain and strong words"), std::string::npos)
        << ed->rtfedit->text();
    // find returns a byte offset, which matches the character position only because the text
    // before it is ASCII.
    const int32_t at = static_cast<int32_t>(ed->rtfedit->text().find("strong"));
    select(at + 1, 0);
    EXPECT_TRUE(ed->rtfedit->selAttributes().bold);

    // The same .docx loaded a moment ago, so only the converter's failure to start can cause the
    // refusal.
    r_Word::converter = "qv-no-such-converter";
    ed->settext("{\\rtf1 keep me}");
    EXPECT_FALSE(ed->loadfromfile(docx));
    EXPECT_EQ(ed->lastError, "Could not start MS Word");
    EXPECT_EQ(ed->rtfedit->text(), "keep me");
}

} // namespace
} // namespace qv::test::TRtfEdit_test

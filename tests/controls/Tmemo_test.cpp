/*
 * Drives a Tmemo on the fixture's form with keys, pastes and property calls, then checks its text,
 * caret, scroll bars and colours. Tests get their memo from make(), which ties the draw and paste
 * events to counters in the test object. press() sends a key and pumps the messages, so the
 * outcome can be read straight after it returns. Text is compared in two forms: the memo's own,
 * with CR LF between lines, and the bar form, with '|' in place of each break.
 */
#include "ControlsFixture.h"

#include "controls/Tmemo.h"
#include "controls/r_edit.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::Tmemo_test {
namespace {

using plat::TObject;
using namespace plat::ui;

class TmemoTest : public ControlsFixture {
protected:
    // The message pump at the end may already paint the memo, so draws need not be zero when the
    // caller gets it; a test that counts paints has to reset it first.
    Tmemo* make(int32_t w = 240, int32_t h = 120) {
        auto* m = new Tmemo(form.get());
        m->setBounds(20, 20, w, h);
        m->onPostDraw = {this, &TmemoTest::drawn};
        m->onPostPaste = {this, &TmemoTest::pasted};
        app->processMessages();
        return m;
    }
    // Modifiers go down before the key and come up after it, in reverse order, so the memo sees
    // them held for the whole stroke. The pump runs last, once all the releases are queued,
    // because the caret tests depend on what a release does.
    void press(uint16_t vk, TShiftState mods = 0) {
        if (mods & ssShift)
            hb->keyDown(VK_SHIFT);
        if (mods & ssCtrl)
            hb->keyDown(VK_CONTROL);
        hb->pressKey(vk);
        if (mods & ssCtrl)
            hb->keyUp(VK_CONTROL);
        if (mods & ssShift)
            hb->keyUp(VK_SHIFT);
        app->processMessages();
    }

public:
    // Leaves a 6 by 6 green square at the memo's origin. With the memo at (20, 20), this is what
    // the paint test looks for at pixel (22, 22).
    void drawn(TObject* sender) {
        ++draws;
        // Owners draw over the text: a mark in the top-left corner.
        auto* m = static_cast<Tmemo*>(sender);
        m->getCanvas().brush().setColor(0x00FF00);
        m->getCanvas().fillRect({0, 0, 6, 6});
    }
    void pasted(TObject*) { ++pastes; }
    int draws = 0;
    int pastes = 0;
};

TEST_F(TmemoTest, BarTextBothWays) {
    struct Case {
        const char* name;
        const char* text;
        int lines;
        const char* bar;
    };
    // The line count and the bar text do not always agree: "a\r\n" counts as one line, yet its bar
    // form "a|" keeps the final break. One cannot be worked out from the other.
    const Case fromText[] = {
        {"CR LF", "a\r\nb", 2, "a|b"},
        {"bare LF", "a\nb\nc", 3, "a|b|c"},
        // The box keeps every line break as CR LF, so a lone CR is a line break as well.
        {"stray CR", "a\rb", 2, "a|b"},
        {"mixed", "a\r\nb\nc\rd", 4, "a|b|c|d"},
        {"final break", "a\r\n", 1, "a|"},
        {"no text", "", 0, ""},
    };
    Tmemo* m = make();
    for (const Case& c : fromText) {
        SCOPED_TRACE(c.name);
        m->setText(c.text);
        EXPECT_EQ(m->lines().count(), c.lines);
        EXPECT_EQ(m->getBar(), c.bar);
    }
    m->setBar("a|b");
    EXPECT_EQ(m->lines().count(), 2);
    EXPECT_EQ(m->text(), "a\r\nb");
    EXPECT_EQ(m->getBar(), "a|b");
    // Leading bars stand for empty lines and must survive: "||x" gives two empty lines and puts
    // "x" at index 2.
    m->setBar("||x");
    EXPECT_EQ(m->lines().count(), 3);
    EXPECT_EQ(m->lines()[2], "x");
    EXPECT_EQ(m->getBar(), "||x");
}

TEST_F(TmemoTest, CaretAdjustsOnKeyRelease) {
    Tmemo* m = make(300, 150);
    // Without wrapping, a caret line is the same as a line of the text, so the expected positions
    // can be counted from the string.
    m->setWordWrap(false);
    m->setText("one\r\ntwelve chars\r\nthree\r\nfour\r\nfive");
    m->setFocus();
    struct Step {
        const char* name;
        uint16_t key;
        TPoint after; // column, line
    };
    m->setCaretPos({0, 0});
    // The steps share one caret, so each starts where the one before ended and their order
    // matters. The line runs 0, 2, 0, 0, 2, 4, 4: the extra move on release stops at the first and
    // last lines. End then gives column 4, the length of "five".
    const Step steps[] = {
        // The key moves one line, its release one more.
        {"Down", VK_DOWN, {0, 2}},
        {"Up", VK_UP, {0, 0}},
        {"Up on the first line", VK_UP, {0, 0}},
        {"Down again", VK_DOWN, {0, 2}},
        {"Down to the end", VK_DOWN, {0, 4}},
        {"Down on the last line", VK_DOWN, {0, 4}},
        {"End", VK_END, {4, 4}},
        {"Home", VK_HOME, {0, 4}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        press(s.key);
        EXPECT_EQ(m->caretPos(), s.after);
    }
    // End on the line of 12 characters stands after the 12th.
    m->setCaretPos({3, 1});
    press(VK_END);
    EXPECT_EQ(m->caretPos(), (TPoint{12, 1}));
    press(VK_HOME);
    EXPECT_EQ(m->caretPos(), (TPoint{0, 1}));
    // A selection made with Shift and these keys stays selected.
    press(VK_END, ssShift);
    EXPECT_EQ(m->selText(), "twelve chars");
    press(VK_HOME);
    press(VK_DOWN, ssShift);
    EXPECT_EQ(m->selText(), "twelve chars\r\n");
    // Select all survives the release of its keys.
    press('A', ssCtrl);
    EXPECT_EQ(m->selLength(), m->getTextLen());
}

TEST_F(TmemoTest, ScrollBarSettings) {
    struct Case {
        bool vert;
        bool horz;
        TScrollStyle style;
    };
    const Case cases[] = {
        {false, false, TScrollStyle::ssNone},
        {false, true, TScrollStyle::ssHorizontal},
        {true, false, TScrollStyle::ssVertical},
        {true, true, TScrollStyle::ssBoth},
    };
    Tmemo* m = make(200, 100);
    m->setText("x");
    // Measured before any switch is touched. The comparisons below work only because a new memo
    // starts without bars.
    const int32_t fullW = m->clientWidth();
    const int32_t fullH = m->clientHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vert) + std::to_string(c.horz));
        // Either order of setting the two switches gives the same bars.
        m->setVert(false);
        m->setHorz(false);
        m->setHorz(c.horz);
        m->setVert(c.vert);
        app->processMessages();
        EXPECT_EQ(m->scrollBars(), c.style);
        EXPECT_EQ(m->verticalScroll(), c.vert);
        EXPECT_EQ(m->horizontalScroll(), c.horz);
        // A vertical bar takes its room from the width and a horizontal one from the height.
        // Comparing with the flag also checks that a hidden bar gives the room back.
        EXPECT_EQ(m->clientWidth() < fullW, c.vert);
        EXPECT_EQ(m->clientHeight() < fullH, c.horz);
    }
}

TEST_F(TmemoTest, PostDrawAfterEveryPaintAndPostPasteAfterEveryPaste) {
    Tmemo* m = make();
    m->setText("some text");
    app->processMessages();
    // Creation and setText may have painted already, so counting starts only after those messages
    // are done.
    draws = 0;
    m->invalidate();
    app->processMessages();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(shot().pixel(22, 22), 0x00FF00);
    // A read-only memo paints and raises it as well.
    m->setReadOnly(true);
    m->setText("read only");
    // The new text and the invalidate are both pending when the pump runs, and together they give
    // a single paint: draws goes from 1 to 2.
    m->invalidate();
    app->processMessages();
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(shot().pixel(22, 22), 0x00FF00);
    m->setReadOnly(false);

    m->setFocus();
    app->clipboard().setAsText("P");
    press('V', ssCtrl);
    press(VK_INSERT, ssShift);
    // Third way to paste, after Ctrl+V and Shift+Insert. No pump follows, so the event has to be
    // raised before perform() returns. Each paste leaves the caret behind its "P", which is why
    // the three stand together.
    m->perform(WM_PASTE);
    EXPECT_EQ(pastes, 3);
    EXPECT_NE(m->text().find("PPP"), std::string::npos);
}

TEST_F(TmemoTest, LooksAndLineHeight) {
    Tmemo* m = make();
    EXPECT_GT(m->lineHeight(), 5);
    const TColor before = m->color();
    m->setVarious(true);
    // The repeated call must not store varColour as the colour to go back to, or switching off
    // would leave the memo in it.
    m->setVarious(true);
    EXPECT_EQ(m->color(), varColour);
    m->setVarious(false);
    EXPECT_EQ(m->color(), before);
    m->setenabled(false);
    EXPECT_FALSE(m->getenabled());
    // Grey with 220 in each of the three channels, 0xDCDCDC.
    EXPECT_EQ(m->color(), 220 | (220 << 8) | (220 << 16));
    m->setenabled(true);
    EXPECT_EQ(m->color(), 0xFFFFFF);
    // The library's rescale message takes the interface font again.
    m->font().setName("DejaVu Serif");
    m->font().setSize(20);
    m->perform(32769);
    EXPECT_EQ(m->font().name(), os->fontname());
    EXPECT_EQ(m->font().size(), os->fontsize());
}

} // namespace
} // namespace qv::test::Tmemo_test

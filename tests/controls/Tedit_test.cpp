/*
 * Drives an edit box with simulated keys, mouse input and clock steps, then checks its text,
 * colours, events and hold on the pointer. The base fixture wires each new box to recording
 * handlers: a change event stores the tick at which it came, return and arrow events append a word
 * to one list. Input goes in through hb, and app->processMessages() has to run before a result is
 * checked, because the box sees queued input only then. The pointer tests extend the same fixture
 * with two boxes and compare the application's cursor clip with the first box's client area in
 * screen coordinates.
 */
#include "ControlsFixture.h"

#include "controls/Tedit.h"
#include "controls/r_edit.h"
#include "foundation/TDelayedEvent.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::Tedit_test {
namespace {

using plat::TObject;
using namespace plat::ui;

class TeditTest : public ControlsFixture {
protected:
    // The box is created under the form, or under the given owner, and is not deleted here. The
    // caller picks position and width only, since the height comes from the box's own fitHeight().
    Tedit* make(int32_t l = 20, int32_t t = 20, int32_t w = 120,
                plat::ui::TComponent* owner = nullptr) {
        auto* e = new Tedit(owner ? owner : form.get());
        e->setBounds(l, t, w, e->fitHeight());
        e->onChange = {this, &TeditTest::changed};
        e->onReturn = {this, &TeditTest::returned};
        e->onUpArrow = {this, &TeditTest::upArrow};
        e->onDownArrow = {this, &TeditTest::downArrow};
        app->processMessages();
        return e;
    }
    // Modifiers go down before the key and come up after it in reverse order, so the key arrives
    // while they are held. The text is what the key types and stays empty for keys such as the
    // arrows: press('A', ssCtrl, "\x01") sends Ctrl down, A with character 1, Ctrl up.
    void press(uint16_t vk, TShiftState mods = 0, std::string_view text = {}) {
        if (mods & ssShift)
            hb->keyDown(VK_SHIFT);
        if (mods & ssCtrl)
            hb->keyDown(VK_CONTROL);
        hb->pressKey(vk, text);
        if (mods & ssCtrl)
            hb->keyUp(VK_CONTROL);
        if (mods & ssShift)
            hb->keyUp(VK_SHIFT);
        app->processMessages();
    }

public:
    // Storing the tick instead of a plain count lets one list answer both how often the event came
    // and how long it waited.
    void changed(TObject*) { changeTimes.push_back(plat::tickCount()); }
    void returned(TObject*) { trail.push_back("return"); }
    void upArrow(TObject*) { trail.push_back("up"); }
    void downArrow(TObject*) { trail.push_back("down"); }
    std::vector<uint32_t> changeTimes;
    std::vector<std::string> trail;
};

// Every rule of the filter, by typing into a focused box.
TEST_F(TeditTest, FilterKeepsOrDropsTypedCharacters) {
    struct Case {
        const char* name;
        int32_t mode;
        const char* text;
        int32_t selStart;
        int32_t selLength;
        uint16_t vk;
        const char* typed;
        const char* after;
    };
    // The filter looks at the text as it stands before the key. With all of "1.5" selected, a
    // typed point would replace the only point there is, yet it is refused and "1.5" stays. For a
    // minus the start of the selection decides: over "12" selected from 0 it is taken and leaves
    // "-".
    const Case cases[] = {
        {"any: letter", 0, "ab", 2, 0, 'X', "x", "abx"},
        {"any: Enter never reaches the box", 0, "ab", 2, 0, VK_RETURN, "\r", "ab"},
        {"any: Backspace", 0, "ab", 2, 0, VK_BACK, "\b", "a"},
        {"unknown mode is any", 9, "ab", 2, 0, 'X', "x", "abx"},
        {"digits: digit", 1, "12", 2, 0, '5', "5", "125"},
        {"digits: letter", 1, "12", 2, 0, 'A', "a", "12"},
        {"digits: minus", 1, "12", 0, 0, VK_OEM_MINUS, "-", "12"},
        {"digits: point", 1, "12", 2, 0, VK_OEM_PERIOD, ".", "12"},
        {"digits: Enter", 1, "12", 2, 0, VK_RETURN, "\r", "12"},
        {"digits: tab character", 1, "12", 2, 0, 'I', "\t", "12"},
        {"digits: Backspace", 1, "12", 2, 0, VK_BACK, "\b", "1"},
        {"integer: minus at 0", 2, "5", 0, 0, VK_OEM_MINUS, "-", "-5"},
        {"integer: minus not at 0", 2, "5", 1, 0, VK_OEM_MINUS, "-", "5"},
        {"integer: second minus at 0", 2, "-5", 0, 0, VK_OEM_MINUS, "-", "--5"},
        {"integer: minus over a selection from 0", 2, "12", 0, 2, VK_OEM_MINUS, "-", "-"},
        {"integer: point", 2, "12", 2, 0, VK_OEM_PERIOD, ".", "12"},
        {"signed: point after the sign alone", 3, "-", 1, 0, VK_OEM_PERIOD, ".", "-"},
        {"signed: point after -1", 3, "-1", 2, 0, VK_OEM_PERIOD, ".", "-1."},
        {"signed: point at 0", 3, "12", 0, 0, VK_OEM_PERIOD, ".", "12"},
        {"signed: point inside", 3, "12", 1, 0, VK_OEM_PERIOD, ".", "1.2"},
        {"signed: second point", 3, "1.5", 3, 0, VK_OEM_PERIOD, ".", "1.5"},
        {"signed: minus at 0", 3, "1.5", 0, 0, VK_OEM_MINUS, "-", "-1.5"},
        {"signed: minus at the end", 3, "1.5", 3, 0, VK_OEM_MINUS, "-", "1.5"},
        {"unsigned: point", 4, "3", 1, 0, VK_OEM_PERIOD, ".", "3."},
        {"unsigned: point over the whole 1.5", 4, "1.5", 0, 3, VK_OEM_PERIOD, ".", "1.5"},
        {"unsigned: minus", 4, "3", 0, 0, VK_OEM_MINUS, "-", "3"},
        {"unsigned: letter", 4, "3", 1, 0, 'E', "e", "3"},
    };
    // One box serves all rows, so each row has to set mode, text and selection again. The text
    // goes in before the selection, whose positions refer to it.
    Tedit* e = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->numeric = c.mode;
        e->settext(c.text);
        e->setFocus();
        e->setSelStart(c.selStart);
        e->setSelLength(c.selLength);
        hb->pressKey(c.vk, c.typed);
        app->processMessages();
        EXPECT_EQ(e->text(), c.after);
    }
}

// The clipboard keys work in the strictest mode, whether they come as keys or as the control
// characters they type, and what they bring in is not filtered.
TEST_F(TeditTest, ClipboardKeysAndPastingPassTheFilter) {
    Tedit* e = make();
    e->numeric = 1;
    // A Ctrl+letter types the letter's place in the alphabet: A is 1, C is 3, V is 0x16 (22) and X
    // is 0x18 (24). dochar is asked directly here, and true means the character may pass.
    for (char32_t c : {U'\x01', U'\x03', U'\x16', U'\x18'})
        EXPECT_TRUE(e->dochar(c)) << static_cast<int>(c);
    e->settext("123");
    e->setFocus();
    // With the caret at the end and nothing selected, a selection length of 3 can come only from
    // Ctrl+A. The copy and the cut below then work on that selection.
    e->setSelStart(3);
    press('A', ssCtrl, "\x01");
    EXPECT_EQ(e->selLength(), 3);
    press('C', ssCtrl, "\x03");
    EXPECT_EQ(app->clipboard().asText(), "123");
    press('X', ssCtrl, "\x18");
    EXPECT_EQ(e->text(), "");
    // The letter, the minus and the point would each be refused in mode 1 if typed, so finding the
    // string whole shows that a paste goes round the filter.
    app->clipboard().setAsText("a-1.5");
    press('V', ssCtrl, "\x16");
    EXPECT_EQ(e->text(), "a-1.5");
    // The other forms of the same commands.
    e->selectAll();
    press(VK_INSERT, ssCtrl);
    EXPECT_EQ(app->clipboard().asText(), "a-1.5");
    press(VK_DELETE, ssShift);
    EXPECT_EQ(e->text(), "");
    app->clipboard().setAsText("x.y");
    press(VK_INSERT, ssShift);
    EXPECT_EQ(e->text(), "x.y");
    // The message goes straight to the box, without a key. The caret stands behind the first
    // "x.y", so the second one is appended.
    e->perform(WM_PASTE);
    EXPECT_EQ(e->text(), "x.yx.y");
}

// Each character restarts the wait. Typed at T, T+100 and T+200 with a delay of 500, the three
// characters give one event at T+700, and none at T+500 or T+600.
TEST_F(TeditTest, DelayedChangeRaisesOnceAfterTheLastCharacter) {
    Tedit* e = make();
    e->delay = 500;
    e->setFocus();
    uint32_t third = 0;
    for (const char* ch : {"a", "b", "c"}) {
        hb->typeText(ch);
        app->processMessages();
        // Overwritten in each pass, so after the loop it holds the tick of the last character,
        // from which the delay is measured.
        third = plat::tickCount();
        hb->advance(100);
    }
    EXPECT_TRUE(changeTimes.empty());
    EXPECT_NE(e->de, nullptr);
    // The clock stands at T+300 here, so 400 of these 1000 ms reach the event and the other 600
    // would reveal a second one.
    hb->advance(1000);
    ASSERT_EQ(changeTimes.size(), 1u);
    EXPECT_EQ(changeTimes[0] - third, 500u);
    EXPECT_EQ(e->de, nullptr);
    EXPECT_EQ(e->text(), "abc");

    // Without a delay every change raises it at once.
    changeTimes.clear();
    e->delay = 0;
    hb->typeText("d");
    app->processMessages();
    EXPECT_EQ(changeTimes.size(), 1u);
    // Raises the event although the text has not changed since the last one, so the count goes
    // from 1 to 2.
    e->ForceChange();
    EXPECT_EQ(changeTimes.size(), 2u);

    // A box freed while its change waits: the deferred call is dropped.
    e->delay = 500;
    hb->typeText("e");
    app->processMessages();
    ASSERT_NE(e->de, nullptr);
    // The handler belongs to the fixture, which outlives the box. A deferred call that still ran
    // would therefore be counted and make the total 3.
    delete e;
    hb->advance(1000);
    EXPECT_EQ(changeTimes.size(), 2u);
}

TEST_F(TeditTest, SettextRaisesNothingAndStartsNoTimer) {
    Tedit* e = make();
    e->delay = 500;
    e->settext("42");
    EXPECT_EQ(e->text(), "42");
    EXPECT_EQ(e->de, nullptr);
    // Asks the application, not the box, so a timer started anywhere on behalf of settext would
    // show up. The 2000 ms that follow are four times the delay.
    EXPECT_FALSE(app->nextTimerDue().has_value());
    hb->advance(2000);
    EXPECT_TRUE(changeTimes.empty());
    // The event is back for the user's changes.
    e->setFocus();
    e->setSelStart(2);
    hb->typeText("7");
    app->processMessages();
    EXPECT_NE(e->de, nullptr);
    // A read-only box shows the disabled colour once its text is set.
    e->setReadOnly(true);
    e->settext("1");
    EXPECT_EQ(e->color(), e->disabledColour);
}

TEST_F(TeditTest, KeysRaiseArrowAndReturnEvents) {
    Tedit* e = make();
    auto* other = make(20, 60);
    e->setFocus();
    press(VK_UP);
    press(VK_DOWN);
    EXPECT_EQ(trail, (std::vector<std::string>{"up", "down"}));
    // The arrow keys alone mark the box as changed, though no text was typed. The next block
    // depends on that flag to get its onReturn.
    EXPECT_TRUE(e->changed());

    // Leaving a changed box raises onReturn once and clears the flag.
    trail.clear();
    other->setFocus();
    app->processMessages();
    EXPECT_EQ(trail, std::vector<std::string>{"return"});
    EXPECT_FALSE(e->changed());
    other->setFocus();
    // The box gains and loses the focus without a key in between, so its flag stays clear and the
    // count stays at 1.
    e->setFocus();
    other->setFocus();
    EXPECT_EQ(trail.size(), 1u);

    // Enter in a changed box whose parent takes the focus: one onReturn, the key's, and none
    // from the focus leaving the box (a handler that fetches would fetch twice).
    auto* host = new qv::TCustomControl(form.get());
    host->setBounds(0, 150, 300, 60);
    // The host must be able to take the focus, or Enter could not move it from the box to its
    // parent. The new box is a child of the host, and e points to it from here on.
    host->tabStop = true;
    e = make(10, 10, 120, host);
    trail.clear();
    e->setFocus();
    hb->typeText("x");
    press(VK_RETURN, 0, "\r");
    EXPECT_EQ(trail, (std::vector<std::string>{"return"}));
    EXPECT_FALSE(e->focused());
    EXPECT_EQ(e->text().find('\r'), std::string::npos);
}

TEST_F(TeditTest, ValidVariousAndEnabledColours) {
    Tedit* e = make();
    const TColor white = 0xFFFFFF;
    // Red is in the low byte, so this is 0xEBEBFF: full red with green and blue at 235 (0xEB).
    const TColor pink = 255 | (235 << 8) | (235 << 16);
    e->setvalid(false);
    EXPECT_EQ(e->color(), pink);
    // Marking it invalid again changes nothing (the colour a page set meanwhile stays).
    e->setColor(0x123456);
    e->setvalid(false);
    EXPECT_EQ(e->color(), 0x123456);
    e->setvalid(true);
    EXPECT_EQ(e->color(), white);

    const TColor fontBefore = e->font().color();
    e->setVarious(true);
    // The second call must not save the "various" colours as the ones to go back to. If it did,
    // setVarious(false) would leave the font at 128 instead of fontBefore.
    e->setVarious(true);
    EXPECT_EQ(e->color(), varColour);
    EXPECT_EQ(e->font().color(), 128);
    e->setVarious(false);
    EXPECT_EQ(e->color(), white);
    EXPECT_EQ(e->font().color(), fontBefore);

    e->setenabled(false);
    EXPECT_FALSE(e->enabled());
    EXPECT_EQ(e->color(), 220 | (220 << 8) | (220 << 16));
    e->setenabled(true);
    EXPECT_EQ(e->color(), white);

    // The magnification is only stored; the rescale message takes the interface font again.
    e->font().setName("DejaVu Serif");
    // The font name was changed just before, so that the return to os->fontname() after the
    // message can be seen. Until then the size stays at os->fontsize() in spite of the factor 2.
    e->setMag(2);
    EXPECT_EQ(e->magnify(), 2);
    EXPECT_EQ(e->font().size(), os->fontsize());
    e->perform(32769);
    EXPECT_EQ(e->font().name(), os->fontname());
    EXPECT_EQ(e->font().size(), os->ArialFontSize(8));
}

class TeditPointerTest : public TeditTest {
protected:
    void SetUp() override {
        TeditTest::SetUp();
        e = make(20, 20, 120);
        other = make(20, 100, 120);
        // The cursor clip is in screen coordinates, so the client rectangle is moved there before
        // the tests compare the two.
        const TPoint tl = e->clientToScreen({0, 0});
        box = {tl.x, tl.y, tl.x + e->clientWidth(), tl.y + e->clientHeight()};
        moveTo(40, 25);
    }
    // Whether the pointer reaches a point far outside the box.
    bool pointerFree() {
        // This really moves the pointer and leaves it at (350, 250), so a test that goes on
        // afterwards has to bring it back over the box first.
        moveTo(350, 250);
        return app->cursorPos() == TPoint{350, 250} && !app->cursorClip();
    }
    Tedit* e = nullptr;
    Tedit* other = nullptr;
    TRect box;
};

TEST_F(TeditPointerTest, LeftPressConfinesAndReleaseFrees) {
    down();
    ASSERT_TRUE(app->cursorClip());
    EXPECT_EQ(*app->cursorClip(), box);
    moveTo(350, 250);
    EXPECT_TRUE(box.contains(app->cursorPos()));
    up();
    EXPECT_TRUE(pointerFree());

    // Other buttons confine nothing.
    moveTo(40, 25);
    hb->mouseDown(PointerButton::Right);
    app->processMessages();
    EXPECT_FALSE(app->cursorClip());
    hb->mouseUp(PointerButton::Right);
    app->processMessages();
}

TEST_F(TeditPointerTest, ReleaseThatNeverReachesTheBoxFreesThePointer) {
    down();
    ASSERT_TRUE(app->cursorClip());
    // Something else takes the capture (a pop-up opening): the release lands elsewhere.
    other->setMouseCapture(true);
    app->processMessages();
    // Checked before up(), so it is the loss of the capture that frees the pointer and not the
    // release.
    EXPECT_TRUE(pointerFree());
    up();
}

TEST_F(TeditPointerTest, FocusLossFreesThePointer) {
    down();
    ASSERT_TRUE(app->cursorClip());
    other->setFocus();
    app->processMessages();
    // The button is still down here, which leaves the change of focus as the cause. The check
    // after up() makes sure the release does not confine the pointer again.
    EXPECT_FALSE(app->cursorClip());
    up();
    EXPECT_TRUE(pointerFree());
}

TEST_F(TeditPointerTest, DeactivationFreesThePointer) {
    hb->activate(form->nativeWindow());
    app->processMessages();
    moveTo(40, 25);
    down();
    ASSERT_TRUE(app->cursorClip());
    // Zero stands for no active window. The form was activated at the start so that this is a real
    // change from active to inactive.
    hb->activate(0);
    app->processMessages();
    // The loop notices the loss once it waits.
    hb->script([] {});
    app->handleMessage();
    EXPECT_TRUE(pointerFree());
    up();
    // Another control's confinement is not the box's to free.
    const TRect elsewhere{0, 0, 10, 10};
    app->clipCursor(elsewhere);
    e->perform(WM_KILLFOCUS);
    ASSERT_TRUE(app->cursorClip());
    EXPECT_EQ(*app->cursorClip(), elsewhere);
    // The clip belongs to the application and the box leaves it alone, so the test has to remove
    // it itself.
    app->clipCursor(std::nullopt);
}

} // namespace
} // namespace qv::test::Tedit_test

/*
 * Exercises a single-line edit box and a multi-line memo as a user and as a program would, through
 * injected keys and mouse, direct calls and Windows edit messages. The fixture places both
 * controls on a borderless form and counts change events per control; its helpers pump messages so
 * that state can be checked straight after an action. Text is UTF-8, but positions, lengths and
 * limits count characters, and a CR LF pair counts as two positions that the caret may not split.
 * Later tests compare captured pixels, run random edits against a set of invariants, and check how
 * the cost of typing grows with the text.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/SystemMetrics.h"

#include "support/BitmapInk.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_edit_test {
namespace {

// Lets a client offset be added to a character's position or a control's origin before the result
// is used as a point.
TPoint operator+(TPoint a, TPoint b) {
    return {a.x + b.x, a.y + b.y};
}

// A form with an edit box and a memo, driven by injected keys and mouse.
struct UiEdit : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;
    // Change events by sender. Indexing a control that has raised none yet creates its entry at
    // zero, so tests can read it without checking first.
    std::map<TObject*, int> changes;

    // The form sits at 0,0 without a border, so the controls' positions are also screen positions
    // and positions in a captured picture.
    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 400, 300);
        edit = new TEdit(&form);
        edit->setParent(&form);
        edit->setBounds(10, 10, 200, 24);
        memo = new TMemo(&form);
        memo->setParent(&form);
        memo->setBounds(10, 50, 200, 120);
        edit->onChange = {this, &UiEdit::changed};
        memo->onChange = {this, &UiEdit::changed};
        form.show();
        app.processMessages();
    }

    void changed(TObject* sender) { ++changes[sender]; }

    void type(std::string_view text) {
        hb.typeText(text);
        app.processMessages();
    }
    // A key with modifiers held (ssShift, ssCtrl).
    void press(uint16_t vk, TShiftState mods = 0, std::string_view text = {}) {
        // Modifiers go down as keys of their own before the key and come up after it in reverse
        // order, so no call leaves one held for the next.
        if (mods & ssShift)
            hb.keyDown(VK_SHIFT);
        if (mods & ssCtrl)
            hb.keyDown(VK_CONTROL);
        hb.pressKey(vk, text);
        if (mods & ssCtrl)
            hb.keyUp(VK_CONTROL);
        if (mods & ssShift)
            hb.keyUp(VK_SHIFT);
        app.processMessages();
    }
    // Passes the "\b" character along with the key, as the Enter presses in these tests pass "\r".
    void backspace() { press(VK_BACK, 0, "\b"); }
    // The screen point of a client point of the control.
    [[nodiscard]] TPoint at(const TControl& c, TPoint p) const { return c.clientToScreen(p); }
    // A click at the middle of the character's cell.
    void clickChar(TCustomEdit& e, int32_t index) {
        // One pixel right of the character's left edge, so the nearest caret place is the one
        // before the character; half a line down keeps the click on that line.
        const TPoint p = at(e, e.posFromChar(index) + TPoint{1, e.lineHeight() / 2});
        hb.click(p.x, p.y);
        app.processMessages();
    }
    // The marker tells a clipboard without text apart from one holding an empty string.
    [[nodiscard]] std::string clip() { return hb.clipboardText().value_or("<none>"); }
};

// 10 characters but 15 bytes: é and £ take two bytes each and the emoji four. Counting bytes, or
// UTF-16 units (11), would fail the length checks.
const std::string kMixed = "caf\u00e9 \u00a33 \U0001F600!"; // é, £ and a character past the BMP

// Runs the same steps in both boxes. The text mixes characters of one, two and four bytes, so a
// position counted in anything but characters shows up at once.
TEST_F(UiEdit, TypingSelectionAndClipboardCountCharacters) {
    for (TCustomEdit* box : std::vector<TCustomEdit*>{edit, memo}) {
        SCOPED_TRACE(box->ClassName());
        box->setFocus();
        type(kMixed);
        EXPECT_EQ(box->text(), kMixed);
        ASSERT_EQ(box->getTextLen(), 10);
        EXPECT_EQ(box->selStart(), 10);

        // Shift+Left twice takes "😀!" whole; copy and paste elsewhere in the text.
        press(VK_LEFT, ssShift);
        press(VK_LEFT, ssShift);
        EXPECT_EQ(box->selStart(), 8);
        EXPECT_EQ(box->selLength(), 2);
        EXPECT_EQ(box->selText(), "\U0001F600!");
        press('C', ssCtrl);
        EXPECT_EQ(clip(), "\U0001F600!");
        press(VK_HOME);
        press('V', ssCtrl);
        EXPECT_EQ(box->text(), "\U0001F600!" + kMixed);
        // The paste adds two characters at the start, and the caret ends up behind them.
        EXPECT_EQ(box->selStart(), 2);

        // Cut "é £" (by Ctrl+Right over words, then Shift+Right) and paste it at the end.
        box->setSelStart(5);
        press(VK_RIGHT, ssShift);
        press(VK_RIGHT, ssShift);
        press(VK_RIGHT, ssShift);
        EXPECT_EQ(box->selText(), "\u00e9 \u00a3");
        press('X', ssCtrl);
        EXPECT_EQ(clip(), "\u00e9 \u00a3");
        EXPECT_EQ(box->text(), "\U0001F600!caf3 \U0001F600!");
        // Twelve characters less the three cut leave nine; pasting them back at the end restores
        // the length to twelve in a new order.
        press(VK_END, ssCtrl);
        press('V', ssCtrl);
        EXPECT_EQ(box->text(), "\U0001F600!caf3 \U0001F600!\u00e9 \u00a3");
        EXPECT_EQ(box->getTextLen(), 12);
        // Backspace and Delete take one character each, whatever its size in bytes.
        backspace();
        // Backspace has just taken the two-byte £ from the end; Delete now takes the four-byte
        // emoji from the start.
        press(VK_HOME, ssCtrl);
        press(VK_DELETE);
        EXPECT_EQ(box->text(), "!caf3 \U0001F600!\u00e9 ");
    }
    // The clipboard carries text from one box to the other.
    edit->setFocus();
    press('A', ssCtrl);
    press('C', ssCtrl);
    memo->setFocus();
    press('A', ssCtrl);
    press('V', ssCtrl);
    EXPECT_EQ(memo->text(), edit->text());
}

// Runs a table of key sequences from known caret places in the memo, then repeats the vertical and
// line-end keys in the single-line box, where they act differently.
TEST_F(UiEdit, KeysMoveTheCaretAndShiftExtends) {
    // Lines of the memo: "alpha beta" / "gamma" / "" / "delta epsilon".
    const std::string text = "alpha beta\r\ngamma\r\n\r\ndelta epsilon";
    struct Key {
        uint16_t vk;
        TShiftState mods{};
    };
    struct Row {
        const char* name;
        // Offsets count both characters of a line break.
        int32_t start; // caret before the keys
        std::vector<Key> keys;
        int32_t selStart;
        int32_t selLength = 0;
    };
    // The lines start at 0, 12, 19 and 21, and the text ends at 34. So Right from 10 lands on 12,
    // not 11, and two Downs from 14 (column 2) pass the empty line at 19 and reach 21 + 2 = 23.
    const Row rows[] = {
        {.name = "Right over a line break", .start = 10, .keys = {{VK_RIGHT}}, .selStart = 12},
        {.name = "Left over a line break", .start = 12, .keys = {{VK_LEFT}}, .selStart = 10},
        {.name = "Ctrl+Right to the next word",
         .start = 0,
         .keys = {{VK_RIGHT, ssCtrl}},
         .selStart = 6},
        {.name = "Ctrl+Left to the word start",
         .start = 9,
         .keys = {{VK_LEFT, ssCtrl}},
         .selStart = 6},
        {.name = "Home and End of a line", .start = 14, .keys = {{VK_END}}, .selStart = 17},
        {.name = "Shift+Home selects back to the line start",
         .start = 14,
         .keys = {{VK_HOME, ssShift}},
         .selStart = 12,
         .selLength = 2},
        {.name = "Ctrl+Shift+End selects to the end",
         .start = 30,
         .keys = {{VK_END, ssCtrl | ssShift}},
         .selStart = 30,
         .selLength = 4},
        {.name = "Down keeps the column", .start = 2, .keys = {{VK_DOWN}}, .selStart = 14},
        {.name = "Down through an empty line keeps aiming at the column",
         .start = 14,
         .keys = {{VK_DOWN}, {VK_DOWN}},
         .selStart = 21 + 2},
        {.name = "Up on the first line stays", .start = 3, .keys = {{VK_UP}}, .selStart = 3},
        {.name = "Down on the last line stays", .start = 25, .keys = {{VK_DOWN}}, .selStart = 25},
        {.name = "Shift+Down then Shift+Up comes back",
         .start = 3,
         .keys = {{VK_DOWN, ssShift}, {VK_UP, ssShift}},
         .selStart = 3},
        {.name = "Left collapses a selection to its start",
         .start = 3,
         .keys = {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_LEFT}},
         .selStart = 3},
        {.name = "Page Down goes to the last line of a short text",
         .start = 1,
         .keys = {{VK_NEXT}},
         .selStart = 22},
    };
    // Without wrapping, shown lines and text lines are the same, so the expected offsets do not
    // depend on the box's width or the font.
    memo->setWordWrap(false);
    memo->setText(text);
    memo->setFocus();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memo->setSelStart(row.start);
        for (const Key& k : row.keys)
            press(k.vk, k.mods);
        // selStart is the lower end of the selection, whichever way it was made: Shift+Home from
        // 14 gives start 12 and length 2.
        EXPECT_EQ(memo->selStart(), row.selStart);
        EXPECT_EQ(memo->selLength(), row.selLength);
    }
    // The single-line box: Home and End are the ends of the text, Up and Down do nothing.
    edit->setText("one two");
    edit->setFocus();
    edit->setSelStart(4);
    press(VK_UP);
    EXPECT_EQ(edit->selStart(), 4);
    press(VK_END);
    EXPECT_EQ(edit->selStart(), 7);
    // Shift+Home from the end runs back to 0, so all seven characters are selected.
    press(VK_HOME, ssShift);
    EXPECT_EQ(edit->selLength(), 7);
}

TEST_F(UiEdit, MouseClickDragDoubleAndTripleClick) {
    memo->setText("first line here\r\nsecond words");
    edit->setText("hello brave world");

    // Character 6 is the "b" of "brave", after the five letters of "hello" and a space.
    clickChar(*edit, 6);
    EXPECT_TRUE(edit->focused());
    EXPECT_EQ(edit->selStart(), 6) << "a click places the caret, and does not select all";
    EXPECT_EQ(edit->selLength(), 0);

    // Drag from character 6 to 11.
    TPoint p = at(*edit, edit->posFromChar(6) + TPoint{1, 3});
    hb.mouseMove(p.x, p.y);
    hb.mouseDown();
    p = at(*edit, edit->posFromChar(11) + TPoint{1, 3});
    hb.mouseMove(p.x, p.y);
    hb.mouseUp();
    app.processMessages();
    EXPECT_EQ(edit->selText(), "brave");
    // Shift+click extends from the anchor.
    hb.keyDown(VK_SHIFT);
    // The anchor is still 6, where the drag began, so clicking at 2 selects characters 2 to 5 and
    // drops the earlier selection of "brave".
    clickChar(*edit, 2);
    hb.keyUp(VK_SHIFT);
    EXPECT_EQ(edit->selText(), "llo ");

    // A double click selects the word, a third click the line (memos).
    hb.advance(1000);
    // The first line has 15 characters and its break two, so "second" starts at 17 and character
    // 20 lies inside it.
    const TPoint w = at(*memo, memo->posFromChar(20) + TPoint{1, 3});
    hb.click(w.x, w.y);
    hb.click();
    app.processMessages();
    EXPECT_EQ(memo->selText(), "second");
    hb.click();
    app.processMessages();
    // The last line has no break, so a third click takes only its words; on the first line the
    // selection includes the CR LF.
    EXPECT_EQ(memo->selText(), "second words");
    hb.advance(1000);
    const TPoint f = at(*memo, memo->posFromChar(2) + TPoint{1, 3});
    hb.click(f.x, f.y);
    hb.click();
    hb.click();
    app.processMessages();
    EXPECT_EQ(memo->selText(), "first line here\r\n") << "the line with its break";
}

TEST_F(UiEdit, ASelectionDraggedPastTheEdgeScrollsStepByStep) {
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "line " + std::to_string(i) + "\r\n";
    memo->setText(many);
    const TPoint start = at(*memo, memo->posFromChar(2) + TPoint{1, 3});
    hb.mouseMove(start.x, start.y);
    hb.mouseDown();
    // 30 pixels below the client area, with the button held: the pointer no longer moves, so
    // further scrolling has to come from a timer.
    const TPoint below = at(*memo, {40, memo->clientHeight() + 30});
    hb.mouseMove(below.x, below.y);
    app.processMessages();
    const int32_t first = memo->topLine();
    EXPECT_EQ(first, 1) << "one line at once";
    // Ten steps of 50 ms, with 5 ms to spare so that the tenth has surely fired and the eleventh
    // has not.
    hb.advance(10 * 50 + 5);
    EXPECT_EQ(memo->topLine(), first + 10) << "then one a step";
    EXPECT_EQ(memo->selStart(), 2);
    EXPECT_EQ(memo->lineFromChar(memo->caretIndex()),
              memo->topLine() + memo->textRect().height() / memo->lineHeight() - 1)
        << "the caret on the line that came into view";
    // Back inside, the scrolling stops; so it does once the button is up.
    const TPoint inside = at(*memo, {40, 20});
    hb.mouseMove(inside.x, inside.y);
    hb.advance(500);
    EXPECT_EQ(memo->topLine(), first + 10);
    hb.mouseMove(below.x, below.y);
    hb.mouseUp();
    app.processMessages();
    // Read after the release has been processed; from here on passing time must change nothing,
    // although the pointer is still outside.
    const int32_t top = memo->topLine();
    hb.advance(500);
    EXPECT_EQ(memo->topLine(), top);

    // A single line scrolls sideways the same way.
    edit->setText(std::string(300, 'w'));
    const TPoint from = at(*edit, edit->posFromChar(1) + TPoint{1, 3});
    hb.mouseMove(from.x, from.y);
    hb.mouseDown();
    const TPoint right = at(*edit, {edit->clientWidth() + 20, 5});
    hb.mouseMove(right.x, right.y);
    app.processMessages();
    const int32_t x0 = edit->scrollX();
    hb.advance(300);
    EXPECT_GT(edit->scrollX(), x0);
    hb.mouseUp();
    app.processMessages();
    EXPECT_EQ(edit->selStart(), 1);
    // The anchor stayed at character 1 while the far end moved with the scrolling.
    EXPECT_GT(edit->selLength(), 30);
}

TEST_F(UiEdit, MaximumLengthAndReadOnlyRefuseTheUser) {
    edit->setMaxLength(5);
    edit->setFocus();
    type("abcdefg");
    EXPECT_EQ(edit->text(), "abcde");
    // One event for each of the five accepted characters, and none for the "f" and "g" that did
    // not fit.
    EXPECT_EQ(changes[edit], 5) << "refused characters change nothing";

    // A huge paste keeps only what fits, counted in characters.
    hb.setClipboardText(std::string(1'000'000, 'x'));
    // Selects "de". The three characters kept leave room for two under the limit of 5, so two of
    // the million x's go in.
    press(VK_LEFT, ssShift);
    press(VK_LEFT, ssShift);
    press('V', ssCtrl);
    EXPECT_EQ(edit->text(), "abcxx");
    // Room for two more characters. Two emoji fit, although they add eight bytes; the third does
    // not.
    edit->setMaxLength(7);
    hb.setClipboardText("\U0001F600\U0001F600\U0001F600");
    press(VK_END);
    press('V', ssCtrl);
    EXPECT_EQ(edit->text(), "abcxx\U0001F600\U0001F600");
    // Full: a paste over nothing changes nothing.
    const int before = changes[edit];
    press('V', ssCtrl);
    EXPECT_EQ(edit->text(), "abcxx\U0001F600\U0001F600");
    EXPECT_EQ(changes[edit], before);

    // A memo never splits a line break to fit.
    memo->setMaxLength(4);
    memo->setFocus();
    hb.setClipboardText("abc\ndef");
    press('V', ssCtrl);
    EXPECT_EQ(memo->text(), "abc");

    // Read only: no key, paste, cut or undo changes the text; copying still works.
    for (TCustomEdit* box : std::vector<TCustomEdit*>{edit, memo}) {
        SCOPED_TRACE(box->ClassName());
        // Lifts the limits set above, so that what is refused below is refused because the box is
        // read-only.
        box->setMaxLength(0);
        box->setText("fixed text");
        box->setReadOnly(true);
        box->setFocus();
        // Taken after setText, which itself counts as a change.
        const int seen = changes[box];
        box->selectAll();
        type("z");
        backspace();
        press(VK_DELETE);
        press(VK_RETURN, 0, "\r");
        hb.setClipboardText("pasted");
        press('V', ssCtrl);
        press('X', ssCtrl);
        press('Z', ssCtrl);
        // The paste message has to respect read-only just as the Ctrl+V key does.
        app.sendMessage(box->handle(), WM_PASTE);
        EXPECT_EQ(box->text(), "fixed text");
        EXPECT_EQ(changes[box], seen);
        press('C', ssCtrl);
        EXPECT_EQ(clip(), "fixed text");
        // The program still sets the text of a read-only box.
        box->setText("by program");
        EXPECT_EQ(box->text(), "by program");
    }
}

// A single undo step is kept, and undoing swaps it with the current text, so a second undo is a
// redo. Each undo raises one change event of its own.
TEST_F(UiEdit, UndoIsOneLevelAndChangesAreCountedOnce) {
    edit->setFocus();
    type("abc");
    EXPECT_EQ(changes[edit], 3);
    EXPECT_TRUE(edit->canUndo());
    press('Z', ssCtrl);
    EXPECT_EQ(edit->text(), "") << "a run of typing undoes as one";
    EXPECT_EQ(changes[edit], 4);
    press('Z', ssCtrl);
    EXPECT_EQ(edit->text(), "abc") << "undoing again redoes";
    // So does a run of Backspaces, or of Deletes; typing after them starts a new step.
    backspace();
    backspace();
    EXPECT_EQ(edit->text(), "a");
    press('Z', ssCtrl);
    EXPECT_EQ(edit->text(), "abc");
    // Two Deletes turn "abc" into "c", then "x" starts a new step. Undo takes back the "x" only,
    // and the next undo brings it back and does not reach the Deletes.
    edit->setSelStart(0);
    press(VK_DELETE);
    press(VK_DELETE);
    type("x");
    EXPECT_EQ(edit->text(), "xc");
    press('Z', ssCtrl);
    EXPECT_EQ(edit->text(), "c");
    press('Z', ssCtrl);
    EXPECT_EQ(edit->text(), "xc");
    edit->setText("abc");

    // A paste over a selection, then undo: the text and the selection come back.
    hb.setClipboardText("\u00a3\u00e9");
    // Selects "b", so the paste replaces one character with two; undo must bring back the
    // character and also its selection.
    edit->setSelStart(1);
    edit->setSelLength(1);
    press('V', ssCtrl);
    EXPECT_EQ(edit->text(), "a\u00a3\u00e9c");
    press('Z', ssCtrl);
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(edit->selText(), "b");
    // Still true right after an undo, because the step that was undone can be redone.
    EXPECT_EQ(app.sendMessage(edit->handle(), EM_CANUNDO), 1);

    // What is not a change raises nothing: moving, selecting, setting the same text, a paste
    // of the selected text itself, copying.
    const int before = changes[edit];
    press(VK_LEFT);
    press(VK_END, ssShift);
    // Setting the same text must leave the selection alone too: "bc" is still selected, so the
    // paste below replaces it with itself.
    edit->setText("abc");
    hb.setClipboardText("bc");
    press('V', ssCtrl);
    press('C', ssCtrl);
    EXPECT_EQ(changes[edit], before);
    // The program's text is a change, and leaves nothing to undo.
    edit->setText("new");
    EXPECT_EQ(changes[edit], before + 1);
    EXPECT_FALSE(edit->canUndo());
    EXPECT_FALSE(edit->modified());
    // After the program sets the text the caret is at the start, so the typed character goes in
    // front and gives "!new".
    type("!");
    EXPECT_TRUE(edit->modified());

    // The program's replacement is undoable when it asks to be, and passes read-only.
    edit->setReadOnly(true);
    edit->selectAll();
    // The second argument, 1, asks for the replacement to be undoable. The selected "!new" is
    // replaced even though the box is read-only.
    app.sendMessage(edit->handle(), EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("\u00e9t\u00e9"));
    EXPECT_EQ(edit->text(), "\u00e9t\u00e9");
    // Read-only is lifted before the undo, since it blocks undoing as well.
    edit->setReadOnly(false);
    EXPECT_EQ(app.sendMessage(edit->handle(), EM_UNDO), 1);
    EXPECT_EQ(edit->text(), "!new") << "the program's text leaves the caret at the start";
}

TEST_F(UiEdit, FocusByKeyboardSelectsAllButAClickDoesNot) {
    edit->setText("selected on entry");
    memo->setText("memo text");
    // Moves the focus away first, so that the call on the edit box is a real entry.
    memo->setFocus();
    edit->setFocus();
    EXPECT_EQ(edit->selLength(), 17);
    memo->setFocus();
    EXPECT_EQ(memo->selLength(), 0) << "memos keep their caret";
    // With autoSelect off, entering the box leaves the caret where the program put it.
    edit->autoSelect = false;
    edit->setSelStart(3);
    edit->setFocus();
    EXPECT_EQ(edit->selLength(), 0);
}

TEST_F(UiEdit, LongLinesScrollAndMemosWrap) {
    // A single line longer than the box scrolls to keep the caret in view.
    edit->setFocus();
    const std::string longText(200, 'w');
    edit->setText(longText);
    press(VK_END);
    const TRect r = edit->textRect();
    EXPECT_GT(edit->scrollX(), 0);
    // The position of character 200 is the place after the last one. It must lie inside the text
    // area, which holds only if the box has scrolled to it.
    TPoint caret = edit->posFromChar(200);
    EXPECT_GE(caret.x, r.left);
    EXPECT_LT(caret.x, r.right);
    press(VK_HOME);
    EXPECT_EQ(edit->scrollX(), 0);
    EXPECT_EQ(edit->posFromChar(0).x, r.left);

    // Alignment places a short text.
    edit->setText("ab");
    // The width of "ab", measured between its two ends, and needed for the centring check below.
    const int32_t w = edit->posFromChar(2).x - edit->posFromChar(0).x;
    edit->setAlignment(TAlignment::taRightJustify);
    // The text ends one pixel short of the right edge.
    EXPECT_EQ(edit->posFromChar(2).x, r.right - 1);
    edit->setAlignment(TAlignment::taCenter);
    // Half of the unused width goes to the left: in an area 100 wide, a text 20 wide would start
    // 40 in.
    EXPECT_EQ(edit->posFromChar(0).x, r.left + (r.width() - w) / 2);

    // Word wrap breaks after spaces; every shown line fits; the lines stay one.
    std::string para;
    for (int i = 0; i < 30; ++i)
        para += "word" + std::to_string(i) + " ";
    memo->setText(para);
    const int32_t shown = memo->displayLineCount();
    EXPECT_GT(shown, 3);
    // Wrapping changes only the display. The paragraph stays one line of the text, while
    // EM_GETLINECOUNT answers with the shown lines.
    EXPECT_EQ(memo->lines().count(), 1);
    EXPECT_EQ(app.sendMessage(memo->handle(), EM_GETLINECOUNT), shown);
    const TRect mr = memo->textRect();
    for (int32_t li = 0; li < shown; ++li) {
        const int32_t s = memo->charFromLine(li);
        const int32_t len = memo->displayLineLength(li);
        SCOPED_TRACE(li);
        // Every shown line must begin at the start of a word, which proves that breaks fall after
        // spaces and not inside words.
        EXPECT_EQ(cpSubstr(memo->text(), static_cast<std::size_t>(s), 4), "word");
        // A space may hang past the edge; the word before it fits.
        EXPECT_LE(memo->posFromChar(s + len - 1).x, mr.right);
    }
    memo->setWordWrap(false);
    EXPECT_EQ(memo->displayLineCount(), 1);
    memo->setFocus();
    press(VK_END, ssCtrl);
    EXPECT_GT(memo->scrollX(), 0);

    // Vertical: the caret's line stays in view.
    memo->setWordWrap(true);
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "line " + std::to_string(i) + "\r\n";
    memo->setText(many);
    press(VK_END, ssCtrl);
    // Only whole lines count as visible. The forty breaks make 41 lines, so with 8 visible the top
    // line is 33 at the end of the text.
    const int32_t visible = mr.height() / memo->lineHeight();
    EXPECT_EQ(memo->topLine(), 40 - visible + 1);
    EXPECT_EQ(app.sendMessage(memo->handle(), EM_GETFIRSTVISIBLELINE), memo->topLine());
    press(VK_PRIOR);
    EXPECT_EQ(memo->lineFromChar(-1), 40 - visible);
}

TEST_F(UiEdit, PasswordCharacterHidesTheText) {
    edit->setFocus();
    edit->setPasswordChar('*');
    edit->setText("iii");
    hb.setClipboardText("before");
    press('A', ssCtrl);
    press('C', ssCtrl);
    press('X', ssCtrl);
    EXPECT_EQ(clip(), "before") << "a password is never copied";
    EXPECT_EQ(edit->text(), "iii");
    // Drops the selection left by Ctrl+A and puts the caret at the same place in both pictures, so
    // that only the text could make them differ.
    edit->setSelStart(3);
    app.processMessages();
    gfx::Bitmap narrow;
    ASSERT_TRUE(hb.capture(form, narrow));
    edit->setText("WWW");
    edit->setSelStart(3);
    app.processMessages();
    gfx::Bitmap wide;
    ASSERT_TRUE(hb.capture(form, wide));
    // "iii" and "WWW" differ in shape and width, so equal pixels over the whole control mean that
    // neither the characters nor their widths show through.
    for (int32_t y = edit->top(); y < edit->top() + edit->height(); ++y)
        for (int32_t x = edit->left(); x < edit->left() + edit->width(); ++x)
            ASSERT_EQ(narrow.pixel(x, y), wide.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(app.sendMessage(edit->handle(), EM_GETPASSWORDCHAR), '*');
}

// Covers the edit messages and the matching methods at and beyond their limits: past the end,
// negative, huge, inside a line break, and with buffers too small for the text.
TEST_F(UiEdit, MessagesAndIndexesOutOfRange) {
    memo->setWordWrap(false);
    memo->setText("ab\r\n\u00e9\u00a3\U0001F600\r\nlast");
    const HWND h = memo->handle();
    struct Row {
        const char* name;
        uint32_t msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    };
    // Offsets: "ab" at 0, its break at 2, the three special characters at 4 to 6, a break at 7,
    // "last" at 9, and the end at 13. In bytes the total is 18, as é and £ take two each and the
    // emoji four.
    const Row rows[] = {
        {"line count", EM_GETLINECOUNT, 0, 0, 3},
        {"second line starts after the first break", EM_LINEINDEX, 1, 0, 4},
        {"line past the end", EM_LINEINDEX, 3, 0, -1},
        {"huge line", EM_LINEINDEX, 1u << 30, 0, -1},
        {"length of the line holding character 5", EM_LINELENGTH, 5, 0, 3},
        {"length past the end", EM_LINELENGTH, 500, 0, 0},
        {"line from a character", EM_LINEFROMCHAR, 9, 0, 2},
        {"line from a character past the end", EM_LINEFROMCHAR, 999, 0, 2},
        {"text length in bytes", WM_GETTEXTLENGTH, 0, 0, 18},
        {"limit when none is set", EM_GETLIMITTEXT, 0, 0, INT32_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(app.sendMessage(h, row.msg, row.wParam, row.lParam), row.result);
    }

    // Selections: clipped, -1 start deselects, (0, -1) selects all.
    app.sendMessage(h, EM_SETSEL, 5, 1000);
    EXPECT_EQ(memo->selStart(), 5);
    EXPECT_EQ(memo->selLength(), 8);
    uint32_t s = 0, e = 0;
    app.sendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 5u);
    EXPECT_EQ(e, 13u);
    app.sendMessage(h, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(memo->selLength(), 0);
    app.sendMessage(h, EM_SETSEL, 0, -1);
    EXPECT_EQ(memo->selLength(), 13);
    // Offset 3 lies between CR and LF, so the caret goes back to 2, before the break.
    app.sendMessage(h, EM_SETSEL, 3, 3);
    EXPECT_EQ(memo->selStart(), 2) << "never inside a line break";
    memo->setSelStart(-7);
    EXPECT_EQ(memo->selStart(), 0);
    // Adding this length to the start must not overflow; the selection simply ends at the text's
    // end.
    memo->setSelLength(INT32_MAX);
    EXPECT_EQ(memo->selLength(), 13);
    memo->setSelLength(-3);
    EXPECT_EQ(memo->selLength(), 0);

    // EM_GETLINE copies whole characters into the buffer's size.
    char buf[8] = {};
    const uint16_t size = 6;
    // EM_GETLINE reads the buffer's size from its first two bytes, so it has to be written there
    // before each call that relies on it.
    std::memcpy(buf, &size, sizeof size);
    // The line is eight bytes long (2 + 2 + 4) and the buffer is declared as 6, so é and £ are
    // copied and the emoji, which would not fit whole, is not. The result counts bytes.
    EXPECT_EQ(app.sendMessage(h, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_EQ(std::string(buf, 4), "\u00e9\u00a3");
    EXPECT_EQ(app.sendMessage(h, EM_GETLINE, 7, reinterpret_cast<LPARAM>(buf)), 0);
    // WM_GETTEXT never cuts a character in half.
    char small[4] = {'?', '?', '?', '?'};
    // The size includes the terminating zero, so a size of 4 leaves room for three bytes.
    EXPECT_EQ(app.sendMessage(h, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_STREQ(small, "ab\r");
    char tiny[6] = {};
    // Inserting one character at the start moves every later offset up by one; the positions below
    // are based on the changed text.
    app.sendMessage(h, EM_SETSEL, 0, 0);
    app.sendMessage(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x"));
    EXPECT_EQ(app.sendMessage(h, WM_GETTEXT, 6, reinterpret_cast<LPARAM>(tiny)), 5);
    EXPECT_STREQ(tiny, "xab\r\n");

    // Positions and characters map back and forth.
    for (int32_t i : {0, 3, 5, 7, 10, 14}) {
        SCOPED_TRACE(i);
        const TPoint p = memo->posFromChar(i);
        EXPECT_EQ(memo->charFromPos(p + TPoint{1, 1}), i);
        // The answer packs the character into the low word and its line into the high word.
        const LRESULT packed = app.sendMessage(h, EM_CHARFROMPOS, 0, pointToLParam(p));
        EXPECT_EQ(loWord(static_cast<uintptr_t>(packed)), i);
        EXPECT_EQ(hiWord(static_cast<uintptr_t>(packed)), memo->lineFromChar(i));
    }
    EXPECT_EQ(app.sendMessage(h, EM_POSFROMCHAR, 99), -1);
    EXPECT_EQ(memo->posFromChar(-1), (TPoint{-1, -1}));

    // Lines out of range read empty and change nothing.
    const std::string before = memo->text();
    EXPECT_EQ(memo->lines().strings(-1), "");
    EXPECT_EQ(memo->lines()[3], "");
    memo->lines().remove(3);
    memo->lines().remove(-1);
    memo->lines().setString(9, "no");
    memo->lines().insert(5, "no");
    EXPECT_EQ(memo->text(), before);
}

TEST_F(UiEdit, MemoLinesAndCaretPosition) {
    TMemoLines& lines = memo->lines();
    EXPECT_EQ(lines.count(), 0);
    lines.add("one");
    lines.add("tw\u00f6");
    lines.insert(1, "between");
    // Lines added one by one are joined by CR LF, with no break after the last.
    EXPECT_EQ(memo->text(), "one\r\nbetween\r\ntw\u00f6");
    EXPECT_EQ(lines.count(), 3);
    lines.setString(2, "two");
    lines.remove(0);
    // The lines object ends every line with a break, unlike the memo's own text.
    EXPECT_EQ(lines.text(), "between\r\ntwo\r\n");
    memo->setText("a\nb\rc\r\n");
    EXPECT_EQ(memo->text(), "a\r\nb\r\nc\r\n") << "every kind of line break becomes CR LF";
    // A break at the very end closes the third line and does not open a fourth here.
    EXPECT_EQ(lines.count(), 3);
    lines.remove(2);
    EXPECT_EQ(memo->text(), "a\r\nb\r\n");
    memo->setText("a\r\nb");
    // Removing "b" alone would leave a break behind and thus an empty line's start, so the CR LF
    // in front goes with it.
    lines.remove(1);
    EXPECT_EQ(memo->text(), "a") << "an unended last line takes the break before it";
    TStringList list;
    list.add("x");
    list.add("y");
    lines.assign(list);
    EXPECT_EQ(lines.count(), 2);
    EXPECT_EQ(lines[1], "y");

    // Enter makes a line break; the caret as (column, line).
    memo->setText("twelve chars\r\nshort");
    memo->setFocus();
    // Column first, then line, both from 0: the first line's 12 characters, its break of two and 3
    // more give offset 17.
    memo->setCaretPos({3, 1});
    EXPECT_EQ(memo->selStart(), 17);
    press(VK_RETURN, 0, "\r");
    EXPECT_EQ(memo->text(), "twelve chars\r\nsho\r\nrt");
    EXPECT_EQ(memo->caretPos(), (TPoint{0, 2}));
    // The column is clipped to the line's length, 12. A line past the last one, as in the next
    // call, goes to the end of the text whatever the column.
    memo->setCaretPos({99, 0});
    EXPECT_EQ(memo->caretPos(), (TPoint{12, 0}));
    memo->setCaretPos({1, 99});
    EXPECT_EQ(memo->selStart(), memo->getTextLen());
    backspace();
    EXPECT_EQ(memo->text(), "twelve chars\r\nsho\r\nr") << "backspace takes a character";
    // At the start of "r" the next Backspace has the CR LF in front of it and must remove both
    // characters at once.
    press(VK_HOME);
    backspace();
    EXPECT_EQ(memo->text(), "twelve chars\r\nshor") << "then the line break whole";
    // Ctrl+Enter types a line feed, which breaks the line as well.
    memo->setText("ab");
    memo->setSelStart(1);
    press(VK_RETURN, ssCtrl, "\n");
    EXPECT_EQ(memo->text(), "a\r\nb");
    // A single-line box keeps the first line of what it is given.
    edit->setText("top\r\nbottom");
    EXPECT_EQ(edit->text(), "top");
}

TEST_F(UiEdit, MemoScrollBarFollowsAndScrollsTheText) {
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "line " + std::to_string(i) + "\r\n";
    memo->setText(many);
    // Measured before the bar exists, to compare with the width that remains beside it.
    const int32_t widthWithout = memo->clientWidth();
    memo->setScrollBars(TScrollStyle::ssVertical);
    const int32_t bar = getSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(memo->clientWidth(), widthWithout - bar) << "the bar takes its room";
    const HWND h = memo->handle();
    const int32_t visible = memo->textRect().height() / memo->lineHeight();
    TScrollInfo si;
    ASSERT_TRUE(getScrollInfo(h, SB_VERT, si));
    EXPECT_EQ(si.nMin, 0);
    // nMax is the index of the last shown line, so 41 lines give 40. With a page of visible lines,
    // the furthest position is 41 - visible.
    EXPECT_EQ(si.nMax, 40) << "41 shown lines, the last one empty";
    EXPECT_EQ(si.nPage, static_cast<uint32_t>(visible));
    EXPECT_EQ(si.nPos, 0);

    // The caret's moves scroll the text and the bar follows.
    memo->setFocus();
    press(VK_END, ssCtrl);
    EXPECT_EQ(getScrollPos(h, SB_VERT), memo->topLine());
    EXPECT_EQ(memo->topLine(), 41 - visible);

    // The bar scrolls the text: arrow, track, thumb drag (codes from the mouse), and a thumb
    // position sent by the program.
    const TPoint o = memo->clientOrigin();
    // The bar lies just right of the client area, so half its width past the edge hits its middle.
    const int32_t barX = o.x + memo->clientWidth() + bar / 2;
    hb.click(barX, o.y + 3); // up arrow
    app.processMessages();
    EXPECT_EQ(memo->topLine(), 40 - visible);
    hb.advance(1000);
    // Just below the up arrow, whose height equals the bar's width here. The text is near its end,
    // so the thumb is further down and this click scrolls up by one page.
    hb.click(barX, o.y + bar + 3); // the track above the thumb
    app.processMessages();
    EXPECT_EQ(memo->topLine(), 40 - 2 * visible);
    EXPECT_EQ(getScrollPos(h, SB_VERT), memo->topLine());
    hb.advance(1000);
    // Sent straight to the memo, as a program would; both the text and the bar's own position have
    // to follow.
    app.sendMessage(h, WM_VSCROLL, makeWParam(SB_THUMBPOSITION, 7), 0);
    EXPECT_EQ(memo->topLine(), 7);
    EXPECT_EQ(getScrollPos(h, SB_VERT), 7);
    app.sendMessage(h, WM_VSCROLL, makeWParam(SB_THUMBPOSITION, 500), 0);
    EXPECT_EQ(memo->topLine(), 41 - visible) << "never past the last page";
    // Drag the thumb (now at the bottom) to the top.
    const int32_t trackBottom = o.y + memo->clientHeight() - bar;
    // With the text on its last page the thumb reaches the bottom of the track, so a point 3
    // pixels above the down arrow lies on it.
    hb.mouseMove(barX, trackBottom - 3);
    hb.mouseDown();
    hb.mouseMove(barX, o.y + 2);
    hb.mouseUp();
    app.processMessages();
    EXPECT_EQ(memo->topLine(), 0);
    // The wheel scrolls three lines a notch.
    const TPoint inside = at(*memo, {20, 20});
    hb.mouseMove(inside.x, inside.y);
    // Two notches towards the end of the text at three lines each move the top line from 0 to 6.
    hb.wheel(-2);
    app.processMessages();
    EXPECT_EQ(memo->topLine(), 6);

    // The edit-box messages scroll the same text.
    app.sendMessage(h, EM_LINESCROLL, 0, 5);
    EXPECT_EQ(memo->topLine(), 11);
    app.sendMessage(h, EM_SCROLL, SB_PAGEUP);
    EXPECT_EQ(memo->topLine(), std::max(0, 11 - visible));
    EXPECT_EQ(getScrollPos(h, SB_VERT), memo->topLine());

    // Nothing to scroll: the bar stays, disabled, and the text does not move.
    memo->setText("short");
    EXPECT_TRUE(scrollBarVisible(h, SB_VERT));
    app.sendMessage(h, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(memo->topLine(), 0);

    // The horizontal bar of a memo without wrap counts pixels of the widest line.
    memo->setWordWrap(false);
    memo->setScrollBars(TScrollStyle::ssBoth);
    memo->setText("short\r\n" + std::string(100, 'm'));
    // "short" and its break take 7 characters, so the hundred m's run from 7 to 107. Taking the
    // difference cancels any scroll offset.
    const int32_t widest = memo->posFromChar(107).x - memo->posFromChar(7).x;
    ASSERT_TRUE(getScrollInfo(h, SB_HORZ, si));
    EXPECT_EQ(si.nMax, widest + 1);
    EXPECT_EQ(si.nPage, static_cast<uint32_t>(memo->textRect().width()));
    app.sendMessage(h, WM_HSCROLL, SB_LINERIGHT, 0);
    const int32_t step = memo->scrollX();
    EXPECT_GT(step, 0);
    app.sendMessage(h, WM_HSCROLL, makeWParam(SB_THUMBPOSITION, 40), 0);
    EXPECT_EQ(memo->scrollX(), 40);
    EXPECT_EQ(getScrollPos(h, SB_HORZ), 40);
    // Scrolling right by 40 pixels moves the text 40 pixels left of the text area's edge.
    EXPECT_EQ(memo->posFromChar(0).x, memo->textRect().left - 40);
    app.sendMessage(h, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(memo->scrollX(), 0);
}

// Random edits by keys, mouse and the program never leave the caret outside the text or inside
// a line break, and the shown lines always cover the text in order.
TEST_F(UiEdit, RandomEditsKeepTheBoxConsistent) {
    // A fixed seed, so that a failing step can be reached again by rerunning the test.
    std::mt19937 rng(24);
    const char* pieces[] = {"a", "\u00e9", "\U0001F600", " ", "word ", "\r\n", "\t"};
    const uint16_t keys[] = {VK_LEFT, VK_RIGHT, VK_UP,   VK_DOWN,  VK_HOME,
                             VK_END,  VK_PRIOR, VK_NEXT, VK_DELETE};
    for (TCustomEdit* box : std::vector<TCustomEdit*>{edit, memo}) {
        SCOPED_TRACE(box->ClassName());
        box->setMaxLength(120);
        box->setFocus();
        int32_t longest = 0;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            // Four of the ten values insert text, so that over a run the box fills faster than the
            // other actions empty it.
            switch (rng() % 10) {
            case 0:
            case 1:
            case 8:
            case 9: {
                const std::string p = pieces[rng() % std::size(pieces)];
                // A line break is entered with the Enter key, as a user would; in the single-line
                // box it tries a key that has no line to break.
                if (p == "\r\n")
                    press(VK_RETURN, 0, "\r");
                else
                    type(p);
                break;
            }
            case 2:
                press(
                    keys[rng() % std::size(keys)],
                    static_cast<TShiftState>((rng() % 2 ? ssShift : 0) | (rng() % 3 ? 0 : ssCtrl)));
                break;
            case 3:
                backspace();
                break;
            case 4: {
                const auto w = static_cast<uint32_t>(box->clientWidth());
                const auto h = static_cast<uint32_t>(box->clientHeight());
                const TPoint p =
                    at(*box, {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)});
                // Long enough to keep this click apart from the previous one; the optional second
                // click then makes a deliberate double click.
                hb.advance(600);
                hb.click(p.x, p.y);
                if (rng() % 2)
                    hb.click();
                app.processMessages();
                break;
            }
            case 5:
                // Starts run from -50 to 149 and lengths from -3 to 4. The limit is 120
                // characters, so both ends of the range are overrun at times.
                box->setSelStart(static_cast<int32_t>(rng() % 200) - 50);
                box->setSelLength(static_cast<int32_t>(rng() % 8) - 3);
                break;
            case 6:
                // Undo half of the time, cut and paste a quarter each.
                press(rng() % 2 ? 'Z' : (rng() % 2 ? 'X' : 'V'), ssCtrl);
                break;
            case 7: {
                // From -20 to 139, with an end up to 4 before or after the start, or -1 about once
                // in nine, so reversed and open-ended ranges occur too.
                const auto from = static_cast<int32_t>(rng() % 160) - 20;
                app.sendMessage(box->handle(), EM_SETSEL, static_cast<WPARAM>(from),
                                rng() % 9 ? from + static_cast<int32_t>(rng() % 9) - 4 : -1);
            } break;
            default:
                break;
            }
            const int32_t n = box->getTextLen();
            longest = std::max(longest, n);
            // The reported length must agree with a fresh count of the characters in the UTF-8
            // text.
            ASSERT_EQ(static_cast<std::size_t>(n), cpLength(box->text()));
            ASSERT_GE(box->selStart(), 0);
            ASSERT_LE(box->selStart() + box->selLength(), n);
            // A selection that cut through a character's bytes would not be valid UTF-8.
            ASSERT_TRUE(isValidUtf8(box->selText()));
            const std::u32string t = toUtf32(box->text());
            // Neither end may sit between a CR and its LF. The ends of the text are excluded
            // first, because the check reads the characters on both sides.
            for (const int32_t i : {box->selStart(), box->caretIndex()})
                ASSERT_FALSE(i > 0 && i < n && t[static_cast<std::size_t>(i)] == '\n' &&
                             t[static_cast<std::size_t>(i - 1)] == '\r');
            // Walks the shown lines: each must start where the one before ended, plus two when a
            // CR LF lies between. A wrapped line has no break, so the next follows directly, and
            // the sum must come to the whole text.
            int32_t expect = 0;
            for (int32_t li = 0; li < box->displayLineCount(); ++li) {
                ASSERT_EQ(box->charFromLine(li), expect);
                expect += box->displayLineLength(li);
                if (expect < n && t[static_cast<std::size_t>(expect)] == '\r')
                    expect += 2;
            }
            ASSERT_EQ(expect, n);
            ASSERT_GE(box->topLine(), 0);
            ASSERT_LT(box->topLine(), box->displayLineCount());
        }
        // Guards against a run that stays nearly empty, in which the checks above would prove
        // little.
        EXPECT_GT(longest, 20) << "the run builds up some text";
        app.processMessages();
    }
}

// ---- pictures

std::string goldenFolder() {
    // Pictures go under the build directory when the variable is set, otherwise under the current
    // one. The folder is created if needed, and one that exists is no error.
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir = build ? build : ".";
    dir /= "golden/edit";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// All three channels must be low, so a strong single colour such as pure blue does not count as
// text.
bool isDark(int32_t c) {
    return gfx::getR(c) < 100 && gfx::getG(c) < 100 && gfx::getB(c) < 100;
}

// Draws both boxes, saves the picture, and checks regions of it by colour and position. There is
// no stored picture to compare with, so small changes in glyph shapes do not fail it.
TEST_F(UiEdit, GoldenEditWithSelectionAndMemo) {
    form.setColor(clBtnFace);
    edit->setText("Select \u00a3 here");
    memo->setScrollBars(TScrollStyle::ssVertical);
    std::string extra;
    for (int i = 4; i <= 12; ++i)
        extra += "\r\nline " + std::to_string(i) + " of a memo that scrolls and wraps its lines";
    memo->setText("First line of the memo\r\nsecond line\r\nthird" + extra);
    edit->setFocus();
    // "Select " has seven characters, so this selects exactly the £.
    edit->setSelStart(7);
    edit->setSelLength(1);
    app.processMessages();
    gfx::Bitmap shot;
    ASSERT_TRUE(hb.capture(form, shot));
    ASSERT_TRUE(backend::HeadlessBackend::savePng(shot, goldenFolder() + "/edit_memo.png"));

    // posFromChar answers in client coordinates; adding the control's place and the 2 pixels of
    // its frame turns them into picture coordinates.
    const TPoint o{edit->left() + 2, edit->top() + 2}; // client origin inside the frame
    const TPoint a = edit->posFromChar(7) + o;
    const TPoint b = edit->posFromChar(8) + o;
    const int32_t lh = edit->lineHeight();
    const int32_t highlight = colorToRGB(clHighlight);
    // The selection is a highlight block from the "£" to the next character, and only there.
    const TRect sel = test::pixelBox(shot, [&](int32_t c) { return c == highlight; });
    EXPECT_EQ(sel, (TRect{a.x, a.y, b.x, a.y + lh}));
    // Its character in the light highlight text; the rest of the text dark on white.
    const auto lum = [](int32_t c) { return gfx::getR(c) + gfx::getG(c) + gfx::getB(c); };
    int light = 0;
    for (int32_t y = sel.top; y < sel.bottom; ++y)
        for (int32_t x = sel.left; x < sel.right; ++x)
            light += lum(shot.pixel(x, y)) > lum(highlight) + 150;
    EXPECT_GT(light, 5);
    int dark = 0;
    for (int32_t y = a.y; y < a.y + lh; ++y)
        for (int32_t x = o.x; x < a.x; ++x)
            dark += isDark(shot.pixel(x, y));
    EXPECT_GT(dark, 20) << "\"Select \" is drawn";
    // The sunken frame and the white face.
    EXPECT_NE(shot.pixel(edit->left(), edit->top()), 0xFFFFFF);
    // A point inside the frame and right of the short text, where only the background should show.
    EXPECT_EQ(shot.pixel(edit->left() + edit->width() - 4, edit->top() + 4), 0xFFFFFF);

    // The memo's three lines lie in three rows of the line height.
    const TPoint mo{memo->left() + 2, memo->top() + 2};
    const int32_t mlh = memo->lineHeight();
    for (int32_t li = 0; li < 3; ++li) {
        SCOPED_TRACE(li);
        // charFromLine and posFromChar give the place where the line should be drawn; dark pixels
        // in the first 30 columns there show that it really was.
        const TPoint p = memo->posFromChar(memo->charFromLine(li)) + mo;
        int ink = 0;
        for (int32_t y = p.y; y < p.y + mlh; ++y)
            for (int32_t x = p.x; x < p.x + 30; ++x)
                ink += isDark(shot.pixel(x, y));
        EXPECT_GT(ink, 10);
    }
    // Wrapped lines keep clear of the bar, which fills the strip at the right with its own
    // colours (no white of the text area).
    const int32_t barLeft = mo.x + memo->clientWidth();
    int32_t rightmostInk = 0;
    for (int32_t y = mo.y; y < mo.y + memo->clientHeight(); ++y)
        for (int32_t x = mo.x; x < barLeft; ++x)
            if (isDark(shot.pixel(x, y)))
                rightmostInk = std::max(rightmostInk, x);
    EXPECT_LT(rightmostInk, barLeft);
    EXPECT_GT(memo->displayLineCount(), 12) << "long lines wrap";
    int white = 0;
    for (int32_t y = mo.y; y < mo.y + memo->clientHeight(); ++y)
        for (int32_t x = barLeft; x < barLeft + getSystemMetrics(SM_CXVSCROLL); ++x)
            white += shot.pixel(x, y) == 0xFFFFFF;
    EXPECT_EQ(white, 0);
}

// Typing at the end of a long text costs in proportion to the text, not more.
TEST_F(UiEdit, TypingIntoALongMemoScalesLinearly) {
    auto typingInto = [&](int lines) {
        // The line count is captured by value because this closure is called after typingInto has
        // returned.
        return [&, lines] {
            std::string text;
            for (int i = 0; i < lines; ++i)
                text += "a line of some words " + std::to_string(i) + "\r\n";
            memo->setText(text);
            memo->setFocus();
            press(VK_END, ssCtrl);
            // Only the typing is timed; building the text and moving to its end are left out, so
            // their cost cannot hide or imitate a slow insertion.
            return qv::test::cpuSeconds([&] { type("abcdefghij"); });
        };
    };
    // Eight times the text: linear work takes about eight times as long, quadratic sixty-four.
    qv::test::expectRatioBelow(typingInto(500), typingInto(4000), 8.0 * 3, 3,
                               "500 and 4 000 lines");
}

} // namespace
} // namespace qv::plat::ui::ui_edit_test

/*
 * Drives a combo box through a headless backend: the tests feed in mouse and keyboard input, let
 * the application process its messages, then look at the combo, its list window, the focus and the
 * events its handlers recorded. Input is only queued until processMessages runs, and some tests
 * use that gap to free the combo with input still on the way. The tests share one form, one combo
 * with five items and one set of screen coordinates, so a change to the layout in the fixture
 * moves the points they click. They cover choosing by mouse and keys, closing without a choice,
 * freeing at awkward moments, owner drawing, the editable style, and limits on sizes and indices.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Popup.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_combobox_test {
namespace {

// What the combo's handlers saw, kept apart from the combo so that it outlives it.
struct Journal {
    std::vector<std::string> events;
    // Once a test sets this, any event that still arrives fails the test in note().
    bool freed = false;
    TCustomComboBox* combo = nullptr;
    // The current item is read while the handler runs, so "click 2" shows that the choice was
    // already in place when the event came. With no combo set, only the event's name is recorded.
    void note(const std::string& what) {
        EXPECT_FALSE(freed) << what << " reached a freed combo box";
        events.push_back(what + (combo ? " " + std::to_string(combo->itemIndex()) : ""));
    }
    void click(TObject*) { note("click"); }
    void change(TObject*) { note("change"); }
    void dropDown(TObject*) { note("dropdown"); }
    void closeUp(TObject*) { note("closeup"); }
};

// The combo sits at (10, 10), 121 x 22, with a 2-pixel edge; its open list lies below it at
// (10, 32) with a one-pixel frame, rows of 16 from y 33.
constexpr int32_t kListTop = 33;

// Gives each test a shown form with a closed drop-down list, no current item and the journal
// attached to four events. The application holds on to the backend, so the backend is declared
// first and destroyed last.
struct UiComboBox : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    Journal journal;
    TComboBox* combo = nullptr;

    void SetUp() override {
        // Without a border and at the origin, the form's coordinates equal the screen's, so the
        // combo's bounds can be used directly for clicks.
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 240);
        // The form is the owner, so tests need not free the combo; those that delete it early
        // expect it to leave the form's controls as well.
        combo = new TComboBox(&form);
        combo->setParent(&form);
        combo->setBounds(10, 10, 121, 22);
        combo->setStyle(TComboBoxStyle::csDropDownList);
        for (const char* s : {"zero", "one", "two", "three", "four"})
            combo->items().add(s);
        journal.combo = combo;
        combo->onClick = {&journal, &Journal::click};
        combo->onChange = {&journal, &Journal::change};
        combo->onDropDown = {&journal, &Journal::dropDown};
        combo->onCloseUp = {&journal, &Journal::closeUp};
        form.show();
        app.processMessages();
    }
    // Gives the middle of a row in screen coordinates: row 3 is at y = 33 + 3 * 16 + 8 = 89. It
    // holds only while the list is not scrolled and rows are 16 high.
    [[nodiscard]] TPoint rowPoint(int32_t row) const { return {40, kListTop + row * 16 + 8}; }
    // The point lies inside the combo, left of its button. Moving the backend's time on afterwards
    // keeps two calls in a row from counting as one double click.
    void clickFace() {
        hb.click(40, 20);
        app.processMessages();
        hb.advance(600);
    }
    [[nodiscard]] bool listShown() const {
        // A list window without a native window has handle 0, which must count as not shown,
        // whatever the stack holds.
        const NativeWindow n = combo->dropDownWindow()->nativeWindow();
        for (const NativeWindow w : hb.stack())
            if (n != 0 && w == n)
                return true;
        return false;
    }
};

// The open list spans 10 to 10 + 121 = 131 across and 32 to 32 + 5 * 16 + 2 = 114 down, the extra
// 2 being the frame's top and bottom lines. Setting the item from the program and moving the
// pointer raise no events, so the journal begins with the drop-down.
TEST_F(UiComboBox, DropDownAndChooseByClick) {
    combo->setItemIndex(1);
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    EXPECT_TRUE(listShown());
    // Below the combo, as wide, five rows high; the list window is of the class the platform
    // gives drop-down lists.
    EXPECT_EQ(combo->dropDownWindow()->boundsRect(), (TRect{10, 32, 131, 32 + 5 * 16 + 2}));
    EXPECT_EQ(getClassName(combo->listControl()->handle()), "ComboLBox");
    EXPECT_EQ(windowFromPoint(rowPoint(3)), combo->listControl()->handle());
    // The highlight follows the pointer without changing the current item.
    hb.mouseMove(rowPoint(3).x, rowPoint(3).y);
    app.processMessages();
    EXPECT_EQ(combo->listControl()->itemIndex(), 3);
    EXPECT_EQ(combo->itemIndex(), 1);
    // The pointer last highlighted row 3, so the result of 2 comes from the place of the click,
    // not from the earlier highlight.
    hb.click(rowPoint(2).x, rowPoint(2).y);
    app.processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_FALSE(listShown());
    EXPECT_EQ(combo->itemIndex(), 2);
    EXPECT_EQ(combo->text(), "two");
    // Click and change come before the list reports closing, and all three already see the new
    // item.
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"dropdown 1", "click 2", "change 2", "closeup 2"}));
    EXPECT_EQ(app.getFocus(), combo->handle());
}

// Each case starts closed with no current item and lists its keys, the state they must lead to and
// the exact events. On a closed list every step is a choice with its own click and change; on an
// open one there is at most one choice, made when the list closes.
TEST_F(UiComboBox, ChooseByKeys) {
    combo->setFocus();
    // Only Alt is acted on among the shift states; the text is what the key types, empty for keys
    // that type nothing.
    struct Step {
        uint16_t key;
        TShiftState shift;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Step> keys;
        int32_t index;
        bool open;
        std::vector<std::string> events;
    };
    // From -1, Down goes to 0 and then 1. The letter t finds "two" at 2 and, pressed again,
    // searches on from there to "three" at 3. In an open list a second F4 takes the highlighted
    // item, as Enter does, while a letter alone leaves the current item at -1.
    const std::vector<Case> cases = {
        // Closed: the arrows and typed letters choose at once.
        {"down on a closed list",
         {{VK_DOWN, 0, ""}, {VK_DOWN, 0, ""}},
         1,
         false,
         {"click 0", "change 0", "click 1", "change 1"}},
        {"letter on a closed list",
         {{'T', 0, "t"}, {'T', 0, "t"}},
         3,
         false,
         {"click 2", "change 2", "click 3", "change 3"}},
        // Open: the keys move the highlight; Enter chooses, Esc does not.
        {"alt down, down, enter",
         {{VK_DOWN, ssAlt, ""}, {VK_DOWN, 0, ""}, {VK_DOWN, 0, ""}, {VK_RETURN, 0, ""}},
         1,
         false,
         {"dropdown -1", "click 1", "change 1", "closeup 1"}},
        {"f4, end, escape",
         {{VK_F4, 0, ""}, {VK_END, 0, ""}, {VK_ESCAPE, 0, ""}},
         -1,
         false,
         {"dropdown -1", "closeup -1"}},
        {"f4, letter, f4",
         {{VK_F4, 0, ""}, {'F', 0, "f"}, {VK_F4, 0, ""}},
         4,
         false,
         {"dropdown -1", "click 4", "change 4", "closeup 4"}},
        {"f4, letter", {{VK_F4, 0, ""}, {'T', 0, "t"}}, -1, true, {"dropdown -1"}},
        // Alt+F4 is the window's (last: it closes the form).
        {"alt f4", {{VK_F4, ssAlt, ""}}, -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the list open, and closing it can raise an event, so the
        // journal is cleared only after the list and the item are reset.
        combo->setDroppedDown(false);
        combo->setItemIndex(-1);
        journal.events.clear();
        for (const Step& s : c.keys) {
            // Alt goes down before the key and up after it, since the combo has to see it held
            // when the key arrives.
            if (s.shift & ssAlt)
                hb.keyDown(VK_MENU);
            hb.pressKey(s.key, s.text);
            if (s.shift & ssAlt)
                hb.keyUp(VK_MENU);
            app.processMessages();
        }
        EXPECT_EQ(combo->itemIndex(), c.index);
        EXPECT_EQ(combo->droppedDown(), c.open);
        EXPECT_EQ(journal.events, c.events);
    }
}

// The click at (250, 200) is on the form but outside the combo and its list, which ends at (131,
// 114). It only closes the list: the form's own click handler must not run.
TEST_F(UiComboBox, AnOutsideClickClosesWithoutChoosingAndGoesNoFurther) {
    struct Clicks {
        int n = 0;
        void click(TObject*) { ++n; }
    } formClicks;
    form.onClick = {&formClicks, &Clicks::click};
    combo->setItemIndex(2);
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    // Highlighting another row first makes the check of the list's index meaningful: it must go
    // back from 4 to the current item, 2.
    hb.mouseMove(rowPoint(4).x, rowPoint(4).y);
    hb.click(250, 200);
    app.processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_FALSE(listShown());
    EXPECT_EQ(combo->itemIndex(), 2);
    EXPECT_EQ(combo->listControl()->itemIndex(), 2);
    EXPECT_EQ(formClicks.n, 0);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"dropdown 2", "closeup 2"}));
    // A click on the combo itself while it is open closes it and does not open it again.
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    clickFace();
    EXPECT_FALSE(combo->droppedDown());
}

// Deleting the combo must take its list window off the screen and leave nothing that later input
// or time could reach.
TEST_F(UiComboBox, FreedWithItsListOpenClosesTheListAndHearsNothing) {
    combo->setFocus();
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    // The handle is kept because the list window can no longer be asked for it once the combo is
    // deleted.
    const NativeWindow listWindow = combo->dropDownWindow()->nativeWindow();
    // Input already on its way to the list and the combo.
    hb.mouseMove(rowPoint(1).x, rowPoint(1).y);
    // No messages are processed between the press and the deletion, so the press is still pending
    // when its target disappears.
    hb.mouseDown();
    delete combo;
    journal.freed = true;
    combo = nullptr;
    journal.combo = nullptr;
    for (const NativeWindow w : hb.stack())
        EXPECT_NE(w, listWindow);
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
    hb.mouseUp();
    hb.pressKey(VK_DOWN);
    hb.pressKey(VK_RETURN);
    hb.pressKey(VK_ESCAPE);
    hb.click(rowPoint(2).x, rowPoint(2).y);
    app.processMessages();
    // Letting time pass gives anything the combo had timed a chance to come due, when it would
    // reach the freed object.
    hb.advance(1000);
    EXPECT_EQ(form.controlCount(), 0);
}

// The handler deletes the combo in the middle of a choice. The code that called it must then stop
// without touching the combo, so neither the change nor the close-up that normally follow may
// arrive.
TEST_F(UiComboBox, AHandlerThatFreesTheComboEndsTheChoice) {
    struct Freer {
        TComboBox* combo;
        Journal* journal;
        // The journal is marked before the deletion, so an event raised by the destructor itself
        // fails too. Clearing its pointer keeps note() from asking a freed combo for its item.
        void click(TObject*) {
            journal->freed = true;
            journal->combo = nullptr;
            delete combo;
        }
    } freer{combo, &journal};
    combo->onClick = {&freer, &Freer::click};
    clickFace();
    hb.click(rowPoint(3).x, rowPoint(3).y);
    app.processMessages();
    EXPECT_EQ(form.controlCount(), 0);
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"dropdown -1"}));
}

// The defaulted comparison covers index, rectangle and state together, so whole calls can be
// compared with an expected list.
struct DrawCall {
    int32_t index;
    TRect rect;
    TOwnerDrawState state;
    bool operator==(const DrawCall&) const = default;
};

// Records each call and paints a swatch and the item's text. It serves the face and the open
// list's rows alike, telling them apart only by the recorded state.
struct Drawer {
    std::vector<DrawCall> calls;
    void draw(TWinControl* control, int32_t index, TRect rect, TOwnerDrawState state) {
        calls.push_back({index, rect, state});
        // The control passed in is the combo for list rows as well, and its canvas is the one to
        // draw on in both cases.
        auto* combo = dynamic_cast<TCustomComboBox*>(control);
        gfx::Canvas& c = combo->canvas();
        c.fillRect(rect);
        // Each index gets its own colour, for example 0x203070 for row 3, so a pixel shows which
        // item was painted there.
        c.brush().setColor(0x203040 + index * 0x10);
        c.fillRect({rect.left + 2, rect.top + 3, rect.left + 12, rect.bottom - 3});
        // A clear brush lets the text stand on the background already filled. The solid style is
        // put back afterwards because the same canvas serves the next call, whose fills need it.
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        c.textOut(rect.left + 16, rect.top + 1, combo->items().strings(index));
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    }
};

// Uses QV_BUILD_DIR when it is set and the current folder otherwise. An existing folder is no
// error, and the result has no closing slash, so callers add their own.
std::string goldenFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir =
        build ? std::filesystem::path(build) : std::filesystem::current_path();
    dir /= "golden";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Checks the drawing twice: by the arguments of the draw calls and by single pixels of the
// captured screen. The image of the open list is also saved as a file; the test requires that
// saving it succeeds.
TEST_F(UiComboBox, OwnerDrawnFaceAndRowsAndTheGoldenImageOfTheOpenList) {
    Drawer drawer;
    combo->setStyle(TComboBoxStyle::csOwnerDrawFixed);
    combo->onDrawItem = {&drawer, &Drawer::draw};
    combo->setItemIndex(1);
    combo->setFocus();
    app.processMessages();
    // The face: the current item inset in the face, highlighted while focused.
    ASSERT_FALSE(drawer.calls.empty());
    // Painting may happen more than once before this point, so only the latest call is compared.
    EXPECT_EQ(drawer.calls.back(),
              (DrawCall{1, {1, 1, 99, 17}, odComboBoxEdit | odSelected | odFocused}));
    drawer.calls.clear();
    combo->setDroppedDown(true);
    hb.mouseMove(rowPoint(3).x, rowPoint(3).y);
    app.processMessages();
    // The rows in list coordinates; the highlighted one selected.
    std::vector<DrawCall> rows;
    for (const DrawCall& d : drawer.calls)
        if (!(d.state & odComboBoxEdit))
            rows.push_back(d);
    ASSERT_GE(rows.size(), 5u);
    // Opening the list and moving the highlight may each paint the rows, so the last five calls
    // are taken as the final picture. The rows are 121 - 2 = 119 wide because of the frame, and
    // row 3 runs from 48 to 64.
    const std::vector<DrawCall> last(rows.end() - 5, rows.end());
    const std::vector<DrawCall> want = {{0, {0, 0, 119, 16}, 0},
                                        {1, {0, 16, 119, 32}, 0},
                                        {2, {0, 32, 119, 48}, 0},
                                        {3, {0, 48, 119, 64}, odSelected},
                                        {4, {0, 64, 119, 80}, 0}};
    EXPECT_EQ(last, want);

    const gfx::Bitmap screen = hb.captureScreen();
    // The size takes in the combo and the whole list, down to (131, 114), with a strip of the form
    // beside and below.
    gfx::Bitmap shot(160, 130, screen.format());
    for (int32_t y = 0; y < shot.height(); ++y)
        for (int32_t x = 0; x < shot.width(); ++x)
            shot.setPixel(x, y, screen.pixel(x, y));
    std::string error;
    EXPECT_TRUE(
        backend::HeadlessBackend::savePng(shot, goldenFolder() + "/combobox_open.png", &error))
        << error;
    // Each row's swatch in its own colour under the combo, the highlighted row on the
    // highlight colour, and the list's frame just below the combo.
    for (int32_t row = 0; row < 5; ++row) {
        // The list's inside starts at x = 11 and the swatch covers 2 to 12 within a row, so 11 + 6
        // falls in it. The point at 11 + 100 lies well to the right of the short text and shows
        // the row's background.
        EXPECT_EQ(shot.pixel(11 + 6, kListTop + row * 16 + 8), 0x203040 + row * 0x10) << row;
        EXPECT_EQ(shot.pixel(11 + 100, kListTop + row * 16 + 8),
                  row == 3 ? colorToRGB(clHighlight) : colorToRGB(clWindow))
            << row;
    }
    EXPECT_NE(shot.pixel(60, 32), colorToRGB(clWindow));
    // A renamed current item shows on the face at once.
    combo->setDroppedDown(false);
    app.processMessages();
    drawer.calls.clear();
    // Nothing else is asked to repaint after the list has closed, so the new draw call has to come
    // from the change of the string.
    combo->items().setString(1, "uno");
    app.processMessages();
    ASSERT_FALSE(drawer.calls.empty());
    EXPECT_EQ(drawer.calls.back().index, 1);
    EXPECT_TRUE(drawer.calls.back().state & odComboBoxEdit);
    // y = 32 + 5 * 16 + 2 = 114 is the first line below the list, so it must show the form's
    // colour. The picture was taken while the list was open, so closing it since does not matter.
    EXPECT_EQ(shot.pixel(60, 32 + 5 * 16 + 2), shot.pixel(150, 120) /* the form */);
}

// In this style the face is a real edit box, so focus, clicks on the text and typing belong to the
// edit control, while the button at the right end opens the list.
TEST_F(UiComboBox, DropDownWithEditTypesAndChooses) {
    combo->setStyle(TComboBoxStyle::csDropDown);
    ASSERT_NE(combo->editControl(), nullptr);
    combo->setItemIndex(3);
    EXPECT_EQ(combo->text(), "three");
    journal.events.clear();
    // A click on the edit part types there and does not open the list.
    hb.click(30, 20);
    app.processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_EQ(app.getFocus(), combo->editControl()->handle());
    combo->editControl()->selectAll();
    hb.typeText("ab");
    app.processMessages();
    EXPECT_EQ(combo->text(), "ab");
    // Each typed letter raises a change, and the current item stays 3 although the text no longer
    // matches it.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"change 3", "change 3"}));
    journal.events.clear();
    // Down in the edit box takes the next item and shows its text; the button opens the list.
    hb.pressKey(VK_DOWN);
    app.processMessages();
    EXPECT_EQ(combo->text(), "four");
    hb.advance(600);
    // x = 120 is close to the combo's right end at 131, on the button; the click at x = 30 went to
    // the edit part.
    hb.click(120, 20);
    app.processMessages();
    ASSERT_TRUE(combo->droppedDown());
    hb.click(rowPoint(0).x, rowPoint(0).y);
    app.processMessages();
    EXPECT_EQ(combo->text(), "zero");
    EXPECT_EQ(journal.events, (std::vector<std::string>{"click 4", "change 4", "dropdown 4",
                                                        "click 0", "change 0", "closeup 0"}));
    // Setting a text no item has leaves no current item and shows the text.
    combo->setText("Four");
    // The text is matched to an item without regard to case, so "Four" selects "four" at 4.
    EXPECT_EQ(combo->itemIndex(), 4);
    combo->setText("seven");
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->text(), "seven");
}

// Sizes asked for by the program, or rows measured by its handler, never make a list larger
// than the monitor it opens on.
TEST_F(UiComboBox, TheOpenListStaysWithinTheMonitor) {
    combo->setStyle(TComboBoxStyle::csOwnerDrawVariable);
    // Answers every request for a row's height with a value far larger than any screen.
    struct Tall {
        void measure(TWinControl*, int32_t, int32_t& height) { height = 1'000'000; }
    } tall;
    combo->onMeasureItem = {&tall, &Tall::measure};
    for (int i = 0; i < 200; ++i)
        combo->items().add("row " + std::to_string(i));
    // With 205 items, both the number of rows asked for and the height of each would take the list
    // past the monitor, and the width message does the same sideways.
    combo->dropDownCount = 1'000'000;
    sendMessage(combo->handle(), CB_SETDROPPEDWIDTH, 50'000'000);
    combo->setDroppedDown(true);
    app.processMessages();
    ASSERT_TRUE(combo->droppedDown());
    const TRect r = combo->dropDownWindow()->boundsRect();
    EXPECT_LE(r.width(), 1920);
    EXPECT_LE(r.height(), 1080);
    // Keeping within the monitor must not shrink the list to nothing; it stays taller than one
    // ordinary row.
    EXPECT_GT(r.height(), 16);
    // The measured height of 1,000,000 is held to 32767, the largest signed 16-bit number.
    EXPECT_EQ(sendMessage(combo->handle(), CB_GETITEMHEIGHT, 5), 32767);
}

// With five items, 0 to 4 are valid and -1 means no item; other values must leave the current item
// alone, whether they come through the methods or through messages.
TEST_F(UiComboBox, IndicesOutsideTheItemsDoNothing) {
    combo->setItemIndex(2);
    for (const int32_t i : {-2, 5, 1000}) {
        combo->setItemIndex(i);
        EXPECT_EQ(combo->itemIndex(), 2) << i;
        // Converted to the unsigned message parameter, -2 becomes a huge number, so the message
        // handling has to refuse that as well as a plain 5.
        EXPECT_EQ(sendMessage(combo->handle(), CB_SETCURSEL, static_cast<WPARAM>(i)), CB_ERR);
        EXPECT_EQ(sendMessage(combo->handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(i)), CB_ERR);
        EXPECT_EQ(sendMessage(combo->handle(), CB_DELETESTRING, static_cast<WPARAM>(i)), CB_ERR);
        EXPECT_EQ(combo->items().strings(i), "");
    }
    EXPECT_EQ(combo->itemIndex(), 2);
    EXPECT_EQ(sendMessage(combo->handle(), CB_GETCOUNT), 5);
    std::string text;
    // The text goes into a std::string whose address is passed, not into a character buffer, and
    // the result is its length, 4.
    EXPECT_EQ(sendMessage(combo->handle(), CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(&text)), 4);
    EXPECT_EQ(text, "four");
    const std::string prefix = "th";
    // Starting at -1 searches from the first item; "th" is the beginning of "three" alone, so the
    // message selects it and returns 3.
    EXPECT_EQ(sendMessage(combo->handle(), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(&prefix)),
              3);
    EXPECT_EQ(combo->itemIndex(), 3);
    // Clearing the selection also returns CB_ERR, so the result cannot tell it from a refused
    // index; only the current item shows the difference.
    EXPECT_EQ(sendMessage(combo->handle(), CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
    EXPECT_EQ(combo->itemIndex(), -1);
    sendMessage(combo->handle(), CB_SHOWDROPDOWN, 1);
    EXPECT_EQ(sendMessage(combo->handle(), CB_GETDROPPEDSTATE), 1);
    // The wheel over a closed combo changes nothing.
    sendMessage(combo->handle(), CB_SHOWDROPDOWN, 0);
    combo->setFocus();
    hb.mouseMove(40, 20);
    // With no current item, a turn of the wheel could easily select the first one, so -1
    // afterwards shows that it was ignored.
    hb.wheel(-2);
    app.processMessages();
    EXPECT_EQ(combo->itemIndex(), -1);
}

} // namespace
} // namespace qv::plat::ui::ui_combobox_test

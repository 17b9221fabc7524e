/*
 * Tests the program's message boxes on a headless screen: their layout and colours, the result
 * each way of answering gives, and what the routines do with it. A box blocks its caller until it
 * is answered, so a test first queues steps with script() and then opens the box, whose wait runs
 * them. Those steps find the box as the active form, record what it shows and click or press keys.
 * The boxes share the global yoActive flag, which must be down again once the outermost one has
 * closed. Further tests cover reports without an application or from another thread, number
 * formatting, the beep and the caption tracer.
 */
#include "foundation/Tos.h"
#include "foundation/TsystemBox.h"
#include "foundation/Tyo.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/Report.h"
#include "platform/sys/Sound.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DrawText.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"
#include "support/Golden.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::MessageBoxes_test {
namespace {

using plat::ui::Application;
using plat::ui::PointerButton;
using plat::ui::TForm;

// The density is set in the monitor list before the backend is built from it, so the application
// and the services object start with it.
std::vector<plat::ui::MonitorInfo> monitorAt(int32_t dpi) {
    auto m = plat::backend::HeadlessBackend::defaultMonitors();
    m[0].rawDpi = dpi;
    return m;
}

// A running application on the headless screen with a shown main window, a services object on
// a temporary home folder, and the reports shown as boxes.
struct Desk {
    // Members are destroyed in reverse order: the form goes before the application, and the
    // application before the backend it refers to.
    test::TestHome home;
    std::vector<std::string> logLines;
    plat::backend::HeadlessBackend hb;
    Application app{hb};
    TForm main{nullptr};

    explicit Desk(int32_t dpi = 96) : hb(monitorAt(dpi)) {
        // The sink is in place before the services object is made, so lines logged while it is
        // constructed are kept as well.
        plat::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        os = new Tos();
        r_base::installMessageBoxSink();
        main.setBounds(200, 150, 800, 600);
        app.setMainForm(&main);
        main.show();
        app.processMessages();
    }
    // This body runs before any member is destroyed, so the services object goes while the
    // application still exists, and the log sink lets go of logLines before that vector dies.
    ~Desk() {
        r_base::finalization();
        plat::setReportSink(nullptr);
        plat::setLogSink(nullptr);
    }
    // The log sink holds this object's address and the application refers to its backend, so a
    // copy would point into the original.
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Null when no form is active or the active one is not a Tyo, for example when a routine
    // opened no box.
    [[nodiscard]] Tyo* box() const { return dynamic_cast<Tyo*>(app.activeForm()); }
    [[nodiscard]] bool logged(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
};

// The rectangle is in the control's own client coordinates and the result is on the screen: {10,
// 20, 30, 60} gives client point (20, 40), which is then moved by the control's position.
TPoint middleOf(const plat::ui::TControl& c, const TRect& r) {
    return c.clientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Takes the label's client rectangle, not its bounds: bounds are relative to the box and would add
// the label's offset a second time.
TPoint middleOfLabel(const Tyo& box) {
    return middleOf(*box.lab, box.lab->clientRect());
}

void clickAt(plat::backend::HeadlessBackend& hb, TPoint p,
             PointerButton button = PointerButton::Left) {
    hb.click(p.x, p.y, button);
}

using test::outputFolder;

// ---- layout

enum class Routine { Yo, Confirm, Errmsg, Numbers };

struct LayoutCase {
    const char* name;
    Routine routine;
    std::string text;
    // Lines the text takes; 0: more than one.
    int lines;
    // The text is one word wider than the wrapping width.
    bool overwide = false;
    // That word, when the text holds others besides it.
    std::string widest = {};
};

// Copies of what the box showed while it waited, since the box is gone when the routine returns.
// The text widths are measured with the box's own fonts, so the expected sizes do not depend on
// which font the machine supplies.
struct Seen {
    TRect bounds;
    TRect label;
    TRect box1, box2;
    std::string cap1, cap2;
    int32_t labelwidth = 0;
    int32_t lineHeight = 0;
    int32_t wordWidth = 0;
    int32_t cap1Width = 0, cap2Width = 0;
    bool yoActive = false;
};

// Runs the routine; the first time its box waits, records what it shows and right-clicks it.
Seen showAndLook(Desk& d, const LayoutCase& c) {
    Seen s;
    // Queued before the routine is called, because the call does not return until the box is
    // answered.
    d.hb.script([&] {
        Tyo* box = d.box();
        // Without a box the record keeps its zeros, and the caller's check of lineHeight stops the
        // test.
        if (!box)
            return;
        s.bounds = box->boundsRect();
        s.label = box->lab->boundsRect();
        s.box1 = box->box1;
        s.box2 = box->box2;
        s.cap1 = box->cap1;
        s.cap2 = box->cap2;
        s.labelwidth = box->labelwidth;
        s.yoActive = yoActive;
        plat::gfx::DC dc;
        plat::gfx::Canvas measure(&dc);
        measure.font().assign(box->lab->font());
        // DT_CALCRECT draws nothing and sets the rectangle to the text's size, so its height
        // becomes that of one line.
        TRect one{0, 0, 1000, 0};
        plat::ui::drawText(dc, "X", one, plat::ui::DT_CALCRECT);
        s.lineHeight = one.height();
        s.wordWidth = measure.textWidth(c.widest.empty() ? c.text : c.widest);
        // The captions are drawn on the box itself, so they are measured in the box's font and not
        // the label's.
        measure.font().assign(box->font());
        s.cap1Width = measure.textWidth(box->cap1);
        s.cap2Width = measure.textWidth(box->cap2);
        // A right click ends each kind of box with result 2, which is why the question below is
        // expected to answer false.
        clickAt(d.hb, middleOf(*box, box->box1), PointerButton::Right);
    });
    switch (c.routine) {
    case Routine::Yo:
        r_base::yo(c.text);
        break;
    case Routine::Confirm:
        EXPECT_FALSE(r_base::confirm(c.text, 300, 200));
        break;
    case Routine::Errmsg:
        r_base::errmsg(c.text);
        break;
    case Routine::Numbers:
        r_base::YoNumbers(c.text, 1, 2.5);
        break;
    }
    return s;
}

void checkLayout(int32_t dpi) {
    Desk d(dpi);
    // Turns design pixels into screen pixels: G(240) is 240 at 96 DPI and 360 at 144.
    const auto G = [](int32_t n) { return os->gp(n); };
    // The screen's density reaches the design pixels the boxes are laid out in.
    ASSERT_EQ(G(240), 240 * dpi / 96);
    const std::string words =
        "The layer could not be saved because the folder it lies in is no longer there, "
        "so choose another folder and save it again";
    // The numbers row takes three lines because YoNumbers puts the text, 1 and 2.5 each on its own
    // line. Where a row gives 0 lines, the count depends on the font and is only required to
    // exceed one.
    const LayoutCase cases[] = {
        {"a one-word information box", Routine::Yo, "Saved", 1},
        {"a one-word question", Routine::Confirm, "Delete?", 1},
        {"a one-word error box", Routine::Errmsg, "Failed", 1},
        {"numbers each on a line", Routine::Numbers, "Bounds", 3},
        {"a long text wraps", Routine::Yo, words, 0},
        {"a word wider than the wrapping width", Routine::Yo, std::string(80, 'W'), 1, true},
        // Such a word (a file's path) among short ones: the short ones share a line at the
        // word's width, and the box is no taller than the two lines.
        {"short words and a word wider than the wrapping width", Routine::Yo,
         "one two three four five six " + std::string(60, 'W'), 2, true, std::string(60, 'W')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpi) + " DPI");
        const Seen s = showAndLook(d, c);
        ASSERT_GT(s.lineHeight, 0);
        // The flag is up while the box waits, as recorded in the step, and down again once the
        // routine has returned.
        EXPECT_TRUE(s.yoActive);
        EXPECT_FALSE(yoActive);
        const int32_t wrap = G(c.routine == Routine::Errmsg ? 500 : 240);
        EXPECT_EQ(s.labelwidth, wrap);
        // The box is the text plus its margins, never narrower than the wrapping width.
        EXPECT_EQ(s.bounds.width(), s.label.width() + G(12));
        // At 96 DPI the 32 pixels are 4 above the text, a gap of 6, the 18 of the button row and 4
        // below it.
        EXPECT_EQ(s.bounds.height(), s.label.height() + G(32));
        EXPECT_EQ(s.label.left, G(6));
        EXPECT_EQ(s.label.top, G(4));
        // A word that does not fit is not broken: the label grows to the word's width, and the box
        // grows with it.
        if (c.overwide) {
            EXPECT_EQ(s.label.width(), s.wordWidth);
        } else {
            EXPECT_EQ(s.label.width(), wrap);
        }
        if (c.lines > 0) {
            EXPECT_EQ(s.label.height(), c.lines * s.lineHeight);
        } else {
            EXPECT_GT(s.label.height(), s.lineHeight);
        }
        // Where the box stands: the question where asked, the others in the screen's middle.
        if (c.routine == Routine::Confirm) {
            EXPECT_EQ(s.bounds.left, 300);
            EXPECT_EQ(s.bounds.top, 200);
        } else {
            // The default headless monitor is 1920 by 1080 at either density. A box 252 wide
            // therefore starts at (1920 - 252) / 2 = 834.
            EXPECT_EQ(s.bounds.left, (1920 - s.bounds.width()) / 2);
            EXPECT_EQ(s.bounds.top, (1080 - s.bounds.height()) / 2);
        }
        // The buttons: bottom right, the first rightmost.
        const int32_t w = s.bounds.width();
        // Buttons are placed from the bottom right corner. At 96 DPI, in a box 252 wide, a caption
        // 16 wide gives a button from 252 - 4 - 8 - 16 = 224 to 248, 18 high and ending 4 above
        // the box's lower edge.
        const int32_t h = s.bounds.height();
        EXPECT_EQ(s.box1,
                  (TRect{w - G(4) - G(8) - s.cap1Width, h - G(4) - G(18), w - G(4), h - G(4)}));
        if (c.routine == Routine::Confirm || c.routine == Routine::Errmsg) {
            // The second button ends 4 design pixels left of the first. Boxes with an empty second
            // caption are left out, as they have no such button to place.
            const int32_t r2 = s.box1.left - G(4);
            EXPECT_EQ(s.box2, (TRect{r2 - G(8) - s.cap2Width, s.box1.top, r2, s.box1.bottom}));
        }
        switch (c.routine) {
        case Routine::Confirm:
            EXPECT_EQ(s.cap1, "Yes");
            EXPECT_EQ(s.cap2, "No");
            break;
        case Routine::Errmsg:
            EXPECT_EQ(s.cap1, "OK");
            EXPECT_EQ(s.cap2, "copy to clipboard");
            break;
        default:
            EXPECT_EQ(s.cap1, "OK");
            EXPECT_EQ(s.cap2, "");
        }
    }
}

TEST(MessageBoxes, LayoutFollowsTheText) {
    checkLayout(96);
}

// 144 DPI is one and a half times 96, and the design sizes checked are all even, so each scales to
// a whole pixel and rounding plays no part.
TEST(MessageBoxes, LayoutScalesWithTheScreen) {
    checkLayout(144);
}

// ---- results

struct MessageBoxesDesk : ::testing::Test {
    // The framework builds a new fixture for each test, so each starts with its own 96 DPI desk
    // and no steps, log lines or forms left from another.
    Desk d;
};

enum class Act { Button1, Button2, Button3, RightOnButton1, RightOnLabel, KeyPress };

// Positions are worked out from the box at the moment of the call, so this has to run in a step
// while the box is shown, not before it opens.
void act(Desk& d, Tyo& box, Act a) {
    switch (a) {
    case Act::Button1:
        clickAt(d.hb, middleOf(box, box.box1));
        break;
    case Act::Button2:
        clickAt(d.hb, middleOf(box, box.box2));
        break;
    case Act::Button3:
        clickAt(d.hb, middleOf(box, box.box3));
        break;
    case Act::RightOnButton1:
        clickAt(d.hb, middleOf(box, box.box1), PointerButton::Right);
        break;
    case Act::RightOnLabel:
        clickAt(d.hb, middleOfLabel(box), PointerButton::Right);
        break;
    case Act::KeyPress:
        d.hb.pressKey('A', "a");
        break;
    }
}

TEST_F(MessageBoxesDesk, ButtonsRightClicksAndKeysGiveTheirResults) {
    struct Case {
        const char* name;
        Act act;
        int32_t result;
    };
    // Whatever is not a button answers 2, the same as the second button. A caller that gives the
    // second button a meaning gives it to keys and right clicks as well.
    const Case cases[] = {
        {"first button", Act::Button1, 1},
        {"second button", Act::Button2, 2},
        {"third button", Act::Button3, 7},
        {"right click on a button", Act::RightOnButton1, 2},
        {"right click on the text", Act::RightOnLabel, 2},
        {"a key pressed and released", Act::KeyPress, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tyo box;
        box.cap2 = "Two";
        box.cap3 = "Three";
        box.setcaption("Choose one");
        d.hb.script([&] { act(d, box, c.act); });
        EXPECT_EQ(box.showModal(), c.result);
        // No step is left over: the single one ran, and it was what closed the box.
        EXPECT_EQ(d.hb.scriptSteps(), 0u);
    }
}

TEST_F(MessageBoxesDesk, ClicksBesideTheButtonsAndAnEarlierKeyDoNotAnswer) {
    Tyo box;
    box.cap2 = "No";
    box.setcaption("Go on?");
    // A key that went down before the box appeared.
    d.hb.keyDown('B', "b");
    d.app.processMessages();
    // Counts the checks that found the box still open. Each check runs before its step's own
    // click, so it judges the input of the step before: first the key's release, then the click on
    // the text, then the click between the buttons.
    int stillShown = 0;
    const auto check = [&] { stillShown += d.box() == &box; };
    // The key went down before the box opened, so its release arrives without a press the box has
    // seen and must not count as an answer.
    d.hb.script([&] { d.hb.keyUp('B'); });
    d.hb.script([&] {
        check();
        clickAt(d.hb, middleOfLabel(box));
    });
    // The second button lies left of the first with a gap of 4 pixels, so one pixel past its right
    // edge hits neither.
    d.hb.script([&] {
        check();
        // Between the two buttons.
        clickAt(d.hb, box.clientToScreen({box.box2.right + 1, box.box1.top + 2}));
    });
    d.hb.script([&] {
        check();
        clickAt(d.hb, middleOf(box, box.box1));
    });
    EXPECT_EQ(box.showModal(), 1);
    EXPECT_EQ(stillShown, 3);
}

TEST_F(MessageBoxesDesk, ConfirmIsTrueOnlyForYes) {
    struct Case {
        const char* name;
        Act act;
        bool answer;
    };
    // Keys and right clicks give result 2, the same as No, so a stray input can never confirm a
    // deletion.
    const Case cases[] = {
        {"Yes", Act::Button1, true},
        {"No", Act::Button2, false},
        {"a key release answers No", Act::KeyPress, false},
        {"a right click answers No", Act::RightOnButton1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.hb.script([&] {
            // The routine owns its box, so the step has to look it up. If there is none, nothing
            // answers and the call cannot pass unnoticed.
            if (Tyo* box = d.box())
                act(d, *box, c.act);
        });
        EXPECT_EQ(r_base::confirm("Delete the layer?", 100, 100), c.answer);
    }
}

TEST_F(MessageBoxesDesk, TheErrorBoxCopiesItsTextOnTheSecondResult) {
    struct Case {
        const char* name;
        Act act;
        bool copied;
    };
    // Copying hangs on result 2 and not on the button itself, so a key or a right click copies the
    // text too.
    const Case cases[] = {
        {"OK", Act::Button1, false},
        {"copy to clipboard", Act::Button2, true},
        {"a key", Act::KeyPress, true},
        {"a right click", Act::RightOnLabel, true},
    };
    const std::string text = "Layer roads: the file is read-only";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, otherwise text copied in one row would pass for a copy in the next.
        d.app.clipboard().setAsText("before");
        // A confined pointer is set free so that the box can be reached.
        d.app.clipCursor(TRect{0, 0, 10, 10});
        bool freed = false;
        d.hb.script([&] {
            // Read while the box waits, since that is when the pointer has to be able to reach it.
            freed = !d.app.cursorClip().has_value();
            if (Tyo* box = d.box())
                act(d, *box, c.act);
        });
        r_base::errmsg(text);
        EXPECT_TRUE(freed);
        EXPECT_EQ(d.app.clipboard().asText(), c.copied ? text : "before");
    }
}

TEST_F(MessageBoxesDesk, DraggingMovesTheBoxWithoutAnsweringIt) {
    Tyo box;
    box.setcaption("Drag me");
    // With the designed position the box opens at the bounds set below instead of being moved when
    // shown.
    box.setPosition(plat::ui::TPosition::poDesigned);
    box.setBounds(500, 400, box.width(), box.height());
    TPoint p;
    d.hb.script([&] {
        // The press point is kept in screen coordinates and both moves are given relative to it,
        // not to the box, which moves meanwhile.
        p = middleOfLabel(box);
        d.hb.mouseMove(p.x, p.y);
        d.hb.mouseDown();
    });
    d.hb.script([&] { d.hb.mouseMove(p.x + 30, p.y + 20); });
    // The box follows the offset from the press point, not the sum of the moves: (500, 400) plus
    // (45, -10) is (545, 390), where adding up both moves would give (575, 410).
    d.hb.script([&] { d.hb.mouseMove(p.x + 45, p.y - 10); });
    d.hb.script([&] { d.hb.mouseUp(); });
    TPoint after;
    d.hb.script([&] {
        // The position is read before the click, which closes the box. The click then aims at the
        // button where the box now stands.
        after = {box.left(), box.top()};
        clickAt(d.hb, middleOf(box, box.box1));
    });
    EXPECT_EQ(box.showModal(), 1);
    EXPECT_EQ(after, (TPoint{545, 390}));
}

TEST_F(MessageBoxesDesk, ABoxInsideABoxLeavesTheFlagToTheOuterOne) {
    bool activeAfterInner = false;
    // This step runs inside the outer box's wait and opens a second box, whose own wait runs the
    // next queued step. That step answers the inner box, and then this one carries on.
    d.hb.script([&] {
        // A timer's report while the outer box waits.
        r_base::yo("inner");
        // Read after the inner box has closed while the outer one still waits: closing the inner
        // box must not lower the flag.
        activeAfterInner = yoActive;
        if (Tyo* box = d.box())
            clickAt(d.hb, middleOf(*box, box->box1));
    });
    // Runs during the inner box's wait, so the active form it finds is the inner box.
    d.hb.script([&] {
        if (Tyo* box = d.box())
            clickAt(d.hb, middleOf(*box, box->box1));
    });
    r_base::yo("outer");
    EXPECT_TRUE(activeAfterInner);
    EXPECT_FALSE(yoActive);
}

// ---- pictures

int countPixels(const plat::gfx::Bitmap& bm, const TRect& r, int32_t colour) {
    int n = 0;
    // Right and bottom are exclusive, so a full bitmap is counted with {0, 0, width, height}.
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            n += bm.pixel(x, y) == colour;
    return n;
}

// Pixels of the rectangle that are not the colour (text drawn on it).
int countInk(const plat::gfx::Bitmap& bm, const TRect& r, int32_t background) {
    // A 20 by 10 rectangle with 150 pixels of the background colour has 200 - 150 = 50 pixels of
    // ink.
    return r.width() * r.height() - countPixels(bm, r, background);
}

TEST_F(MessageBoxesDesk, CapturesOfTheThreeBoxes) {
    struct Case {
        const char* file;
        Routine routine;
        int32_t background;
    };
    const Case cases[] = {
        {"message_box_information.png", Routine::Yo, 0x800000},
        {"message_box_question.png", Routine::Confirm, 0x008000},
        {"message_box_error.png", Routine::Errmsg, 0x000080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        plat::gfx::Bitmap bm;
        TRect label, box1, box2;
        d.hb.script([&] {
            Tyo* box = d.box();
            if (!box)
                return;
            // The box can be captured only while it waits. Its rectangles are in its own client
            // coordinates, which also serve as pixel positions in the capture.
            EXPECT_TRUE(d.hb.capture(*box, bm));
            label = box->lab->boundsRect();
            box1 = box->box1;
            box2 = box->box2;
            clickAt(d.hb, middleOf(*box, box->box1), PointerButton::Right);
        });
        const std::string text = "The layer was saved to the folder you chose.";
        switch (c.routine) {
        case Routine::Confirm:
            (void)r_base::confirm("Delete the layer roads?", 400, 300);
            break;
        case Routine::Errmsg:
            r_base::errmsg("Layer roads: the file is read-only");
            break;
        default:
            r_base::yo(text);
        }
        // The bitmap stays empty if the step found no box, and the pixel reads below need its
        // size.
        ASSERT_GT(bm.width(), 0);
        const std::string path = outputFolder() + "/" + c.file;
        std::string error;
        EXPECT_TRUE(plat::backend::HeadlessBackend::savePng(bm, path, &error)) << error;

        const int32_t w = bm.width();
        const int32_t h = bm.height();
        // A black edge, a white line inside it, then the box's colour.
        EXPECT_EQ(bm.pixel(0, 0), 0x000000);
        EXPECT_EQ(bm.pixel(w - 1, h / 2), 0x000000);
        EXPECT_EQ(bm.pixel(1, 1), 0xFFFFFF);
        EXPECT_EQ(bm.pixel(w - 2, h - 2), 0xFFFFFF);
        // This point lies just inside the white line at the lower left, where neither the text nor
        // a button reaches.
        EXPECT_EQ(bm.pixel(3, h - 3), c.background);
        // The buttons are framed in white; the text is written in white on the box's colour.
        EXPECT_EQ(bm.pixel(box1.left, box1.top), 0xFFFFFF);
        EXPECT_EQ(bm.pixel(box1.right - 1, box1.bottom - 1), 0xFFFFFF);
        EXPECT_EQ(bm.pixel(box1.left + 1, box1.bottom - 2), c.background);
        // The rectangle is shrunk by one pixel on each side to leave out the white frame, so the
        // ink counted is the caption's.
        EXPECT_GT(countInk(bm, {box1.left + 1, box1.top + 1, box1.right - 1, box1.bottom - 1},
                           c.background),
                  10);
        // The information box has no second button, so there is no frame to look for.
        if (c.routine != Routine::Yo) {
            EXPECT_EQ(bm.pixel(box2.left, box2.top), 0xFFFFFF);
        }
        EXPECT_GT(countPixels(bm, label, 0xFFFFFF), 30);
        // Text covers a small part of its rectangle, so a label filled with another colour would
        // fail here.
        EXPECT_GT(countPixels(bm, label, c.background), label.width() * label.height() / 2);
    }
}

// ---- the system's box

TEST_F(MessageBoxesDesk, TheSystemBoxShowsTheTextOverTheActiveWindow) {
    struct Case {
        const char* name;
        std::function<void(TsystemBox&)> answer;
    };
    const Case cases[] = {
        {"the OK button",
         [&](TsystemBox& b) {
             clickAt(d.hb, middleOf(*b.okButton(), b.okButton()->clientRect()));
         }},
        {"Enter", [&](TsystemBox&) { d.hb.pressKey(plat::ui::VK_RETURN); }},
        {"Esc", [&](TsystemBox&) { d.hb.pressKey(plat::ui::VK_ESCAPE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        plat::gfx::Bitmap bm;
        d.hb.script([&] {
            auto* box = dynamic_cast<TsystemBox*>(d.app.activeForm());
            if (!box)
                return;
            seen = true;
            EXPECT_EQ(box->caption(), "Quorvane");
            EXPECT_EQ(box->textLabel()->caption(), "unassign: Tfoo");
            EXPECT_EQ(box->formStyle(), plat::ui::TFormStyle::fsStayOnTop);
            // The main window is disabled while the box is up and must be enabled again after any
            // of the three answers.
            EXPECT_FALSE(d.main.enabled());
            const TRect b = box->boundsRect();
            // The main window is at (200, 150) and 800 by 600, so its middle is (600, 450). One
            // pixel of tolerance allows for a box of odd width or height.
            EXPECT_NEAR(b.left + b.width() / 2.0, 600, 1);
            EXPECT_NEAR(b.top + b.height() / 2.0, 450, 1);
            EXPECT_TRUE(d.hb.capture(*box, bm));
            c.answer(*box);
        });
        r_base::winYo("unassign: Tfoo");
        EXPECT_TRUE(seen);
        EXPECT_TRUE(d.main.enabled());
        ASSERT_GT(bm.width(), 0);
        std::string error;
        EXPECT_TRUE(plat::backend::HeadlessBackend::savePng(
            bm, outputFolder() + "/message_box_system.png", &error))
            << error;
    }
}

// ---- nobody answers

TEST_F(MessageBoxesDesk, ABoxThatNobodyAnswersFailsTheTestQuickly) {
    // No steps are queued here, so each routine's box waits with nothing to answer it.
    const std::vector<std::pair<const char*, std::function<void()>>> routines = {
        {"yo", [] { r_base::yo("nobody reads this"); }},
        {"confirm", [] { (void)r_base::confirm("Anyone?", 10, 10); }},
        {"errmsg", [] { r_base::errmsg("nobody copies this"); }},
        {"winYo", [] { r_base::winYo("nobody sees this"); }},
    };
    for (const auto& [name, routine] : routines) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        // The wait ends by an exception thrown through the routine, so the checks below show that
        // the flag, the modal level and the main window are put back on that path too.
        EXPECT_THROW(routine(), plat::ui::EAbortRun);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(yoActive);
        EXPECT_EQ(d.app.modalLevel(), 0);
        EXPECT_TRUE(d.main.enabled());
        // The box went with the routine.
        EXPECT_EQ(d.app.screen().formCount(), 1);
    }
}

TEST_F(MessageBoxesDesk, ReportsFromOtherThreadsAreLoggedNotShown) {
    std::thread worker([] {
        r_base::yo("from a worker");
        r_base::errmsg("failed in a worker");
    });
    // Joined before the log is read, so both lines are complete and visible to this thread.
    worker.join();
    EXPECT_TRUE(d.logged("info: from a worker"));
    EXPECT_TRUE(d.logged("error: failed in a worker"));
}

// ---- without an application

struct MessageBoxesAlone : ::testing::Test {
    // No Application is made in this fixture, so there is no screen to show a box on and the
    // routines have to fall back to the log.
    test::TestHome home;
    std::vector<std::string> lines;
    void SetUp() override {
        plat::setLogSink([this](const std::string& l) { lines.push_back(l); });
        os = new Tos();
        r_base::installMessageBoxSink();
        // Only what the routines write counts (the services object logs font substitutions).
        lines.clear();
    }
    void TearDown() override {
        r_base::finalization();
        plat::setReportSink(nullptr);
        plat::setLogSink(nullptr);
    }
};

TEST_F(MessageBoxesAlone, ReportsGoToTheLogAndQuestionsAreAnsweredNo) {
    plat::TStringList list;
    r_base::yo("saved");
    // The object passed in front of the text contributes its class name to the logged line.
    r_base::errmsg(&list, "failed");
    r_base::winYo("freeing failed");
    EXPECT_FALSE(r_base::confirm("Delete?", 0, 0));
    // The values are joined with carriage returns and written without trailing zeros, so 2.5 stays
    // 2.5.
    r_base::Numbers(1, 2.5, 3);
    r_base::YoNumbers("Bounds", 1, 2.5);
    EXPECT_EQ(lines, (std::vector<std::string>{"info: saved", "error: TStringList failed",
                                               "question: freeing failed", "question: Delete?",
                                               "info: 1\r2.5\r3", "info: Bounds\r1\r2.5"}));
}

TEST(MessageBoxNumbers, DecimalsWorthShowing) {
    struct Case {
        const char* name;
        int32_t a;
        double x;
        int32_t decimals;
        const char* st;
    };
    const Case cases[] = {
        {"two decimals", 4, 1.25, 2, "1.25"},
        {"no decimals allowed", 0, 1.25, 0, "1.25"},
        {"a whole number", 4, 7, 0, "7"},
        {"a half", 10, 0.5, 1, "0.5"},
        {"negative", 10, -2.125, 3, "-2.125"},
        {"a fraction finer than the decimals keeps them all", 10, 1.00000000001, 10,
         "1.0000000000"},
        // 0.1 is not exact in binary: written with 18 decimals it ends in ...006.
        {"at most 18 decimals", 40, 0.1, 18, "0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument caps the decimals, while st is given no cap. So 1.25 with a cap of 0
        // needs 0 places yet is written in full, and 0.1 with a cap of 40 stops at 18 yet is
        // written as 0.1.
        EXPECT_EQ(r_base::getdecplaces(c.a, c.x), c.decimals);
        EXPECT_EQ(r_base::st(c.x), c.st);
    }
}

// ---- the beep and the caption tracer

struct RecordingSound final : plat::SoundDevice {
    // Calls in the order they came, with file plays marked async or sync so that the way of
    // playing is checked along with the path.
    std::vector<std::string> played;
    void playFile(const std::string& path, bool async) override {
        played.push_back((async ? "async " : "sync ") + path);
    }
    void beep() override { played.push_back("beep"); }
};

TEST_F(MessageBoxesAlone, BeepPlaysTheProgramsSoundWhenItExists) {
    RecordingSound sound;
    plat::setSoundDevice(&sound);
    // The sound file does not exist yet, so the first beep falls back to the device's own. The
    // second finds the file, and the third has no services object to ask for the folder.
    os->resourcedir = home.path() + "resources/";
    r_base::beep();
    home.writeFile("resources/sound_beep.wav", "RIFF");
    r_base::beep();
    delete os;
    os = nullptr;
    r_base::beep();
    // The device is a local object, so it is unregistered before it goes out of scope.
    plat::setSoundDevice(nullptr);
    EXPECT_EQ(sound.played,
              (std::vector<std::string>{"beep", "async " + home.path() + "resources/sound_beep.wav",
                                        "beep"}));
}

TEST_F(MessageBoxesDesk, AppcapPutsTheTickCountBeforeTheText) {
    // The caption shows the tick count's last three digits as a number: 123456 gives 456, and 600
    // later 124056 gives 56, without a leading zero.
    d.hb.clock().set(123456);
    r_base::appcap("drawing");
    EXPECT_EQ(d.main.caption(), "456  drawing");
    d.hb.clock().advance(600);
    r_base::appcap(42);
    EXPECT_EQ(d.main.caption(), "56  42");
}

} // namespace
} // namespace qv::MessageBoxes_test

// The shortcut bar and the shortcut editor on the headless screen at 96 DPI: the bar's size and
// rows, the button under the pointer, hints, the deferred press, its colours, its redraw when the
// editor reorders the list; the editor's loading, rebuilding and moves.
#include "ShortcutFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TpickButtons.h"
#include "foundation/Tview.h"
#include "navigation/Tshort2.h"
#include "navigation/TshortGroup.h"
#include "navigation/TshortMan.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Cursors.h"
#include "support/Golden.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv::test::TshortBar_test {
namespace {

// Packs red into the lowest byte and blue into the third, the layout the captured pixels have:
// rgb(172, 200, 234) gives 0xEAC8AC. Each part must lie between 0 and 255, or it spills into its
// neighbour.
int32_t rgb(int32_t r, int32_t g, int32_t b) {
    return r | (g << 8) | (b << 16);
}

// Places a bar on the form over the shortcut list and manager of the base fixture. The manager's
// change event is tied to the bar's update, the path by which later changes of the list reach it.
class ShortBar : public ShortcutFixture {
protected:
    void SetUp() override {
        ShortcutFixture::SetUp();
        bar = new TshortGroup(form.get());
        bar->shortMan = &sm;
        sm.onChange = {bar, &TshortGroup::doUpdate};
    }
    // Replaces the whole list and hands it to the bar. Each line reads caption, an optional hint
    // after a bar sign, then an equals sign and the command with its arguments.
    void show(const std::vector<std::string>& lines) {
        list.clear();
        for (const std::string& l : lines)
            list.add(l);
        bar->setList(&list);
        app->processMessages();
    }
    // The pointer at a point of the bar.
    void over(int32_t x, int32_t y) { moveTo(bar->left() + x, bar->top() + y); }
    // The shot covers the form, so the bar's position is added. The top byte is masked off so that
    // the value compares directly with rgb().
    [[nodiscard]] int32_t barPixel(const plat::gfx::Bitmap& shot, int32_t x, int32_t y) const {
        return shot.pixel(bar->left() + x, bar->top() + y) & 0xFFFFFF;
    }

    TshortGroup* bar = nullptr;
};

TEST_F(ShortBar, SizeFollowsTheListAndAnEmptyListHidesIt) {
    show({"Harbour|load the harbour=open,/m/h.geo", "Town centre=goto,1,2,3", "Bye=close"});
    EXPECT_TRUE(bar->visible());
    EXPECT_EQ(bar->left(), 12);
    EXPECT_EQ(bar->top(), 12);
    // Three rows of 22 pixels, a title strip of 12 and one closing border line: 79 in all.
    EXPECT_EQ(bar->height(), 3 * 22 + 12 + 1);
    plat::gfx::Canvas& c = bar->canvas();
    // Text is measured in the size the bar draws with, or the widths below would not be
    // comparable.
    c.font().setSize(os->fontsize(11.0));
    // The widest caption sets the width. The first line's hint is longer than "Town centre" but
    // does not count.
    EXPECT_GE(bar->width(), 40 + c.textWidth("Town centre") - 2);
    EXPECT_LE(bar->width(), 40 + c.textWidth("Town centre") + 12);

    // Changes of the list reach the bar once the change is over, as one update.
    list.add("Fourth=save");
    // Still the old 79 pixels; the height becomes 101 once the short delay has passed.
    EXPECT_EQ(bar->height(), 3 * 22 + 12 + 1);
    hb->advance(20);
    app->processMessages();
    EXPECT_EQ(bar->height(), 4 * 22 + 12 + 1);
    list.clear();
    hb->advance(20);
    app->processMessages();
    EXPECT_FALSE(bar->visible());

    // A caption far wider than the screen keeps the bar inside its parent.
    show({std::string(5000, 'W') + "=close"});
    EXPECT_LE(bar->left() + bar->width(), form->clientWidth());
}

// A list filled line by line (as a project file is read) is measured once, not once a line: ten
// times the lines take about ten times as long, not a hundred.
TEST_F(ShortBar, AListFilledLineByLineIsMeasuredOnce) {
    show({"One=return"});
    // Returns a closure that does one timed fill, so the ratio helper can repeat it. The limit of
    // 30 lies well above linear growth, about 10, and well below quadratic growth, about 100.
    auto fill = [&](int32_t n) {
        return [&, n] {
            // Emptying the old list happens before the timing starts, so its cost does not blur
            // the ratio.
            list.clear();
            return cpuSeconds([&] {
                for (int32_t i = 0; i < n; ++i)
                    list.add("Shortcut number " + std::to_string(i) + "=goto,1,2,3");
                // The delayed update and the painting are part of the timed work; without them the
                // measuring of the list would fall outside it.
                hb->advance(20);
                app->processMessages();
                (void)shot();
            });
        };
    };
    (void)fill(300)();
    (void)expectRatioBelow(fill(300), fill(3000), 30.0, 3, "ten times the lines");
    // 66013 pixels: every line has its row even though the bar was measured once.
    EXPECT_EQ(bar->height(), 3000 * 22 + 12 + 1);
}

TEST_F(ShortBar, ThePointerPicksTheButtonBelowTheTitleStrip) {
    show({"One|first hint=return", "Two=close", "Three|third=save"});
    struct Row {
        const char* name;
        int32_t y;
        int32_t hit;
        const char* hint;
    };
    // A row is found as (y - 12) / 22: y = 37 gives 1 and y = 56 gives 2. At y = 78, the closing
    // border line, the result would be 3, past the last button, so nothing is hit.
    const Row rows[] = {
        {"title strip", 5, -1, ""},
        {"first button's top", 12, 0, "first hint"},
        {"second button, no hint", 12 + 22 + 3, 1, ""},
        {"third button's top", 12 + 2 * 22, 2, "third"},
        {"last pixel row", 12 + 3 * 22, -1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        over(20, r.y);
        EXPECT_EQ(bar->hit, r.hit);
        EXPECT_EQ(bar->hint(), r.hint);
        EXPECT_EQ(bar->cursor(), r.hit >= 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
        // Whether a hint is to be shown is checked just over a button, and there it depends on the
        // line having a hint.
        if (r.hit >= 0) {
            EXPECT_EQ(bar->showHint(), std::string(r.hint) != "");
        }
    }
    // With two buttons the same point is over none.
    show({"One=return", "Two=close"});
    // y = 56 was the top of the third button; with two buttons it is the closing border line.
    over(20, 12 + 2 * 22);
    EXPECT_EQ(bar->hit, -1);
    EXPECT_EQ(bar->cursor(), plat::ui::crDefault);
}

// The command is noted at the press but raised by a timer, so that the mouse press is finished
// before the command runs.
TEST_F(ShortBar, APressRunsTheLineFiftyMillisecondsLater) {
    show({"One=return", "Town=goto,100,200,5000"});
    over(20, 12 + 22 + 5);
    down();
    up();
    EXPECT_EQ(sm.pendingCommand, "Town=goto,100,200,5000");
    EXPECT_EQ(raised, 0) << "the press is still going on";
    // One millisecond short of the delay; the next 20 carry the clock past it.
    hb->advance(49);
    app->processMessages();
    EXPECT_EQ(raised, 0);
    hb->advance(20);
    app->processMessages();
    EXPECT_EQ(raised, 1);
    // The kind is worked out from the command word, 1003 for goto, and the first number after it
    // becomes the x coordinate.
    EXPECT_EQ(sm.pendingShort, 1003);
    EXPECT_DOUBLE_EQ(sm.pendingx, 100);
    // A right press works too; a press on the title strip runs nothing.
    over(20, 14);
    hb->mouseDown(plat::ui::PointerButton::Right);
    hb->mouseUp(plat::ui::PointerButton::Right);
    app->processMessages();
    over(20, 4);
    down();
    up();
    hb->advance(60);
    app->processMessages();
    // The right press adds one and the press on the title strip adds none. 1001 is the kind of the
    // first line, return.
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(sm.pendingShort, 1001);
}

TEST_F(ShortBar, TitleStripButtonsAndTheButtonUnderThePointer) {
    show({"One=return", "Two=close"});
    over(100, 300 - 20); // away from the bar
    const plat::gfx::Bitmap plain = shot();
    (void)plat::gfx::saveImage(outputFolder() + "/shortcut_bar.png", plain,
                               plat::gfx::ImageFormat::Png);
    EXPECT_EQ(barPixel(plain, 1, 1), rgb(172, 200, 234));
    // Black borders, shared by neighbouring buttons; faded red inside.
    EXPECT_EQ(barPixel(plain, 0, 12 + 5), 0);
    // Button borders lie at y = 12, 34 and 56, so two buttons share the line between them.
    EXPECT_EQ(barPixel(plain, 5, 12), 0);
    EXPECT_EQ(barPixel(plain, 5, 12 + 22), 0);
    EXPECT_EQ(barPixel(plain, 5, 12 + 44), 0);
    // Two pixels in from the left edge is inside the border but clear of the caption, so the plain
    // background is read.
    EXPECT_EQ(barPixel(plain, 2, 12 + 3), rgb(255, 250, 250));
    EXPECT_EQ(barPixel(plain, 2, 12 + 22 + 3), rgb(255, 250, 250));
    // The title in white (smoothed): lighter than the strip.
    int32_t light = 0;
    // Looks at the red byte: the strip's own red is 172, so only pixels of the lettering pass 200.
    for (int32_t x = 0; x < bar->width(); ++x)
        for (int32_t y = 0; y < 12; ++y)
            light += (barPixel(plain, x, y) & 0xFF) > 200 ? 1 : 0;
    EXPECT_GT(light, 10);

    over(10, 12 + 22 + 5);
    const plat::gfx::Bitmap hovered = shot();
    EXPECT_EQ(barPixel(hovered, 2, 12 + 22 + 3), rgb(255, 242, 242));
    // The button that is not under the pointer keeps its plain colour.
    EXPECT_EQ(barPixel(hovered, 2, 12 + 3), rgb(255, 250, 250));
    // Leaving the bar repaints the button without the hover.
    over(300, 250);
    EXPECT_EQ(bar->hit, -1);
    EXPECT_EQ(barPixel(shot(), 2, 12 + 22 + 3), rgb(255, 250, 250));
}

// The editor runs modally, so the test queues two scripts beforehand: the first clicks the
// move-down button, the second looks at the bar while the editor is still open.
TEST_F(ShortBar, TheEditorsMoveRedrawsTheBarAtOnce) {
    show({"One=return", "Two=close"});
    over(300, 250);
    const plat::gfx::Bitmap before = shot();
    // Collects the pixels inside button i, leaving out the borders, so that two buttons can be
    // compared wherever they stand.
    auto band = [&](const plat::gfx::Bitmap& s, int32_t i) {
        std::vector<int32_t> px;
        for (int32_t y = 1; y < 22; ++y)
            for (int32_t x = 1; x < bar->width() - 1; ++x)
                px.push_back(barPixel(s, x, 12 + i * 22 + y));
        return px;
    };
    // If both buttons looked alike, a swap could not be told from no change.
    ASSERT_NE(band(before, 0), band(before, 1));
    bool redrawn = false;
    hb->script([&] {
        const TPoint p = sm.editor->downBut->clientToScreen({5, 5});
        hb->click(p.x, p.y);
    });
    hb->script([&] {
        const plat::gfx::Bitmap during = shot();
        // The bar has redrawn when each button now shows what the other showed before.
        redrawn = band(during, 0) == band(before, 1) && band(during, 1) == band(before, 0);
        (void)plat::gfx::saveImage(
            outputFolder() + "/shortcut_editor.png",
            [&] {
                plat::gfx::Bitmap out;
                EXPECT_TRUE(hb->capture(*sm.editor, out));
                return out;
            }(),
            plat::gfx::ImageFormat::Png);
        // Ends the modal loop; without it doCommand would not return.
        sm.editor->setModalResult(plat::ui::mrCancel);
    });
    sm.doCommand(100, 200, 40);
    EXPECT_TRUE(redrawn);
    // The move was made in the list itself and stays there although the editor was cancelled.
    EXPECT_EQ(list[0], "Two=close");
}

// Adds an editor over the same three-part setup of form, list and bar, but without showing it
// modally, so its fields can be set and read directly.
class ShortEditor : public ShortBar {
protected:
    void SetUp() override {
        ShortBar::SetUp();
        // Created without an owner, so the unique_ptr alone frees it.
        ed = std::make_unique<Tshort2>(nullptr);
        ed->shortCuts = &list;
    }
    void TearDown() override {
        // The editor points to the fixture's list and must go before the base class takes that
        // down.
        ed.reset();
        ShortBar::TearDown();
    }
    // The index is set before the line, because loading decides from it which moves to offer. The
    // line need not be the one the list holds at that index.
    void load(const std::string& line, int32_t index = 0) {
        ed->index = index;
        ed->setshort(line);
    }
    std::unique_ptr<Tshort2> ed;
};

TEST_F(ShortEditor, LoadingShowsTheKindsFieldsAndAHintlessLineGetsItsTitle) {
    show({"A=return", "B=save", "C=close"});
    struct Row {
        const char* name;
        std::string line;
        int32_t kind;
        std::string hint;
        std::string shortLine;
        bool file, place;
    };
    // The kinds here are 1001 for return, 1002 for open, 1003 for goto and 1005 for script. An
    // unknown word is treated as kind 1001 for its title, yet the word and its arguments survive
    // in the line.
    const Row rows[] = {
        {"open", "H|load it=open,/m/h.geo", 1002, "load it", "H|load it=open,/m/h.geo", true,
         false},
        {"goto without a hint", "Town=goto,1,2,2500", 1003, "go to coordinate",
         "Town|go to coordinate=goto,1,2,2500", false, true},
        {"an unknown word", "Odd=zoom,1", 1001, "return to initial project view",
         "Odd|return to initial project view=zoom,1", false, false},
        {"script", "Run|r=script,/s.txt", 1005, "r", "Run|r=script,/s.txt", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        load(r.line);
        EXPECT_EQ(ed->shortType, r.kind);
        EXPECT_EQ(ed->hintEdit->getText(), r.hint);
        // Nothing has been edited, but a line that came without a hint is already given back with
        // the title filled in.
        EXPECT_EQ(ed->getshort(), r.shortLine);
        EXPECT_EQ(ed->xedit->visible(), r.place);
        EXPECT_EQ(ed->scaleBox->visible(), r.place);
        EXPECT_EQ(ed->openBut->visible(), r.kind == 1002);
        EXPECT_EQ(ed->scriptBut->visible(), r.kind == 1005);
        EXPECT_TRUE(ed->nameedit->visible());
    }
    // Left by the last row, whose script path went into the file name.
    EXPECT_EQ(ed->fname, "/s.txt");

    // Moves are offered where there is room.
    for (const int32_t i : {0, 1, 2}) {
        // The list has three lines, so index 0 cannot move up and index 2 cannot move down.
        load("A=return", i);
        EXPECT_EQ(ed->upBut->enabled(), i > 0);
        EXPECT_EQ(ed->downBut->enabled(), i < 2);
    }
    // An empty line shows almost nothing.
    load("");
    EXPECT_FALSE(ed->nameedit->visible());
    EXPECT_FALSE(ed->delBut->visible());
    EXPECT_FALSE(ed->upBut->visible());
}

// Each row loads a line, changes one field and compares the rebuilt line, so parts that were not
// touched must come back unchanged unless the row says otherwise.
TEST_F(ShortEditor, AFieldEditRebuildsTheLineAndKeepsItsKind) {
    struct Row {
        const char* name;
        std::string line;
        std::function<void(Tshort2&)> edit;
        std::string after;
    };
    // Equals and bar signs in a caption turn into dashes, since they would split the line in the
    // wrong place: "a=b|c" becomes "a-b-c". Coordinates are rounded to four decimals, so
    // 123.456789 is written as 123.4568.
    const Row rows[] = {
        {"hint of a close", "Bye|old=close",
         [](Tshort2& e) { e.hintEdit->edit->setText("new hint"); }, "Bye|new hint=close"},
        {"hint of an open", "H|old=open,/m/h.geo",
         [](Tshort2& e) { e.hintEdit->edit->setText("new"); }, "H|new=open,/m/h.geo"},
        {"unknown word kept", "Odd|x=zoom,1,2",
         [](Tshort2& e) { e.nameedit->edit->setText("Even"); }, "Even|x=zoom,1,2"},
        {"empty hint leaves no bar", "A|x=save", [](Tshort2& e) { e.hintEdit->edit->setText(""); },
         "A=save"},
        {"caption with the line's separators", "A|x=save",
         [](Tshort2& e) { e.nameedit->edit->setText("a=b|c"); }, "a-b-c|x=save"},
        {"scale 7000 becomes 1:10000 once a field changes", "T|t=goto,1.5,2,7000",
         [](Tshort2& e) { e.xedit->setText("123.456789"); }, "T|t=goto,123.4568,2,10000"},
        {"a scale chosen", "T|t=goto,1,2,2500",
         [](Tshort2& e) {
             e.scaleBox->setItemIndex(0);
             // Setting the index in code is followed by raising the event by hand, to act as a
             // user's choice does. The first entry of the box is 1:250.
             e.scaleBox->onChange.raise(e.scaleBox);
         },
         "T|t=goto,1,2,250"},
        {"a project chosen names the shortcut", "H|h=open,/m/h.geo",
         [](Tshort2& e) {
             // Stands for the result of the file dialog. The caption comes from the file name
             // without folder and extension, and the hint is rewritten with the full path.
             e.openBut->fname = "/maps/Quay side.geo";
             e.openBut->onResult.raise(e.openBut);
         },
         "Quay side|load project: /maps/Quay side.geo=open,/maps/Quay side.geo"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        load(r.line);
        r.edit(*ed);
        EXPECT_EQ(ed->getshort(), r.after);
    }
    // Before any change the goto keeps its own scale, though 1:10000 is shown.
    load("T|t=goto,1,2,7000");
    // 7000 is not among the scales offered, so the box shows 10000; the line itself is rebuilt
    // just when a field changes.
    EXPECT_EQ(ed->scaleBox->getID(ed->scaleBox->itemIndex()), 10000);
    EXPECT_EQ(ed->xedit->gettext(), "1");
    EXPECT_EQ(ed->getshort(), "T|t=goto,1,2,7000");
}

} // namespace
} // namespace qv::test::TshortBar_test

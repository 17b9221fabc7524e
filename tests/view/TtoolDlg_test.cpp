/*
 * Runs the tool dialogs modally under a scripted backend and checks what they answer and what they
 * leave in the settings. A test puts text into the in-memory `ini`, builds a dialog on it, and
 * hands `run` a callback that works the controls while `execute` is blocking. Afterwards it
 * compares the result of `execute`, the dialog's public answer fields and the text in `ini`.
 * Building a second dialog on the same `ini` shows what was remembered, so the order of the
 * dialogs within a test matters. The number separators live in `os` and are put back after each
 * test.
 */
#include "ViewFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Application.h"
#include "view/TtoolDlg.h"
#include "view/TtoolOptions.h"

#include <functional>
#include <string>
#include <vector>

namespace qv::test::TtoolDlg_test {
namespace {

using namespace plat::ui;

// The test framework builds a new fixture for each test, so `ini` starts empty there; loops over
// cases within one test have to call EraseAll themselves when a case must start from the defaults.
class ToolDialogs : public ViewFixture {
protected:
    // Puts the point format back whether or not the test called decimalComma, so a comma format
    // can't reach beyond the test that chose it.
    void TearDown() override {
        os->decimalseparator = ".";
        os->thousandseparator = ",";
        ViewFixture::TearDown();
    }
    // The user's numbers with a decimal comma.
    void decimalComma() {
        // Both separators change together; with only the first changed, the comma would stand for
        // decimals and thousands at once.
        os->decimalseparator = ",";
        os->thousandseparator = ".";
    }
    // Clicks the control's centre in screen coordinates and then empties the message queue, so the
    // click's handler has run by the time this returns.
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // Runs `act` inside the shown dialog, then presses OK (as Enter would, also while the
    // button is disabled) or Cancel; answers execute's result.
    bool run(TtoolDlg& d, const std::function<void()>& act, bool ok = true) {
        // The script has to be queued before `execute`, which does not return until a modal result
        // is set. Capturing by reference is fine because the callback runs within that call, while
        // the arguments of `run` still exist.
        hb->script([&] {
            if (act)
                act();
            // Setting the result directly reaches the dialog's own validation even where a
            // disabled button would ignore a click. Cancel is really clicked, so its button has to
            // end the dialog itself.
            if (ok)
                d.setModalResult(mrOk);
            else
                clickOn(*d.cancelBut);
        });
        return d.execute(20, 20);
    }
    // Gives the text as `toolText` reads it, which includes a default for a missing key. A match
    // therefore doesn't prove that the key was written; tests that need to know this call
    // `readString` with a default of their own.
    [[nodiscard]] std::string stored(std::string_view key) const { return toolText(ini, key); }

    TQVini ini{std::vector<uint8_t>{}};
};

// A collection of the given object types (6 polygon, 2 line, 1 point).
void fill(TgobArray& g, const std::vector<int32_t>& types) {
    // A number other than 6 and 2 ends up as a point. The shapes overlap freely, since the dialogs
    // are tested on the kinds and counts of objects, not on their places.
    for (const int32_t t : types) {
        if (t == 6)
            g.add(6, Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}});
        else if (t == 2)
            g.add(2, Txyvalues{{0, 0}, {10, 10}});
        else
            g.addPoint(5, 5);
    }
}

// Each case empties the settings, opens the dialog, may type a width or choose a row, and presses
// OK. An accepted answer must appear both in the fields and in `ini`; a refused one must leave the
// stored pair untouched.
TEST_F(ToolDialogs, CutDialogReadsTheWidthInTheUsersFormatAndRefusesBadWidths) {
    decimalComma();
    struct Case {
        const char* name;
        const char* storedWidth; // nullptr: none stored
        const char* shown;
        const char* typed; // nullptr: left as shown
        int32_t option;    // chosen row, -1: left as loaded
        bool listEnabledAtOpen;
        bool result;
        double width;
        int32_t cutterOption;
    };
    // The settings hold numbers with a point while the box shows the user's format: a stored "4.5"
    // appears as "4,5" and comes back as 4.5. In the third case "2,25" gives 2.25 and the option
    // stays at the stored 2. "1e999" has the form of a number but exceeds the range of a double,
    // about 1.8e308.
    const Case cases[] = {
        {"first use: width 0, list disabled, still OK", nullptr, "0", nullptr, -1, false, true, 0,
         0},
        {"a stored width enables the list", "4.5", "4,5", nullptr, 1, true, true, 4.5, 1},
        {"typed with a decimal comma", "1", "1", "2,25", -1, true, true, 2.25, 2},
        {"not a number: false, nothing written", "3", "3", "abc", 1, true, false, 0, 0},
        {"negative: false, nothing written", "3", "3", "-2", 1, true, false, 0, 0},
        {"beyond any double: false", "3", "3", "1e999", 1, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.EraseAll();
        if (c.storedWidth) {
            ini.writestring("options", "temp cutter width", c.storedWidth);
            // The refused cases choose row 1, so finding "2" afterwards shows that the option
            // wasn't written either.
            ini.writestring("options", "temp cutter option", "2");
        }
        TcutDlg d(nullptr, &ini);
        EXPECT_EQ(d.height(), os->gp(120));
        bool enabledAtOpen = false;
        std::string shown;
        const bool r = run(d, [&] {
            // Both values are read before anything is typed, because typing a width can switch the
            // list.
            enabledAtOpen = d.optBox->enabled();
            shown = d.wedit->gettext();
            if (c.typed)
                d.wedit->setText(c.typed);
            if (c.option >= 0)
                d.optBox->setItemID(c.option);
        });
        EXPECT_EQ(enabledAtOpen, c.listEnabledAtOpen);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(r, c.result);
        if (!c.result) {
            // A refused case must give a storedWidth, since a null pointer can't be compared with
            // a string.
            EXPECT_EQ(stored("temp cutter width"), c.storedWidth);
            EXPECT_EQ(stored("temp cutter option"), "2");
            continue;
        }
        EXPECT_DOUBLE_EQ(d.cutterwidth, c.width);
        EXPECT_EQ(d.cutterOption, c.cutterOption);
        EXPECT_DOUBLE_EQ(toolReal(ini, "temp cutter width"), c.width);
        EXPECT_EQ(toolInt(ini, "temp cutter option"), c.cutterOption);
        // A comma here would mean that the user's format had leaked into the settings, where
        // numbers are kept with a point.
        EXPECT_EQ(stored("temp cutter width").find(','), std::string::npos);
    }
}

// Typing in the width box enables the option list only for a width above 0.
TEST_F(ToolDialogs, CutDialogListFollowsTheWidth) {
    TcutDlg d(nullptr, &ini);
    // Its three rows show whole, above the buttons.
    EXPECT_GE(d.optBox->height(), d.optBox->getNheight());
    EXPECT_LE(d.optBox->top() + d.optBox->height(), d.okbut->top());
    for (const auto& [text, enabled] : std::vector<std::pair<const char*, bool>>{
             {"5", true}, {"0", false}, {"x", false}, {"0.01", true}, {"-1", false}}) {
        // The dialog is never executed in this test, so `setText` alone has to set off the
        // switching. It opens at width 0 with the list disabled; "5" must enable it, and "0.01"
        // must do so again after "0" and "x" have switched it off.
        d.wedit->setText(text);
        EXPECT_EQ(d.optBox->enabled(), enabled) << text;
    }
}

// The labels painted beside a control follow its state as the user changes it: silver while it
// is disabled, black once it is enabled, in each dialog that switches a labelled control.
TEST_F(ToolDialogs, LabelsFollowTheControlsTheySwitch) {
    // Dark pixels left of the control, level with it, on the dialog as shown.
    auto inkLeftOf = [&](TtoolDlg& d, const TControl& c) {
        // Repainting asked for by the last change has to be done before the capture, or the
        // picture would show the previous label.
        app->processMessages();
        plat::gfx::Bitmap shot;
        // An EXPECT is used because an ASSERT returns without a value, which a lambda returning a
        // count can't do.
        EXPECT_TRUE(hb->capture(d, shot));
        int32_t dark = 0;
        for (int32_t y = c.top(); y < c.top() + c.height() && y < shot.height(); ++y)
            for (int32_t x = 0; x < c.left(); ++x) {
                const int32_t p = shot.pixel(x, y);
                // Silver has 192 in each channel and isn't counted; black text is. A disabled
                // label thus gives 0 and an enabled one a clear count.
                dark +=
                    plat::gfx::getR(p) < 90 && plat::gfx::getG(p) < 90 && plat::gfx::getB(p) < 90;
            }
        return dark;
    };
    {
        SCOPED_TRACE("cut: the option list follows the width");
        TcutDlg d(nullptr, &ini);
        // No count can be -1, so a callback that never ran would fail the checks below instead of
        // passing as "no ink".
        int32_t before = -1, after = -1;
        ASSERT_TRUE(run(d, [&] {
            before = inkLeftOf(d, *d.optBox);
            d.wedit->setText("5");
            after = inkLeftOf(d, *d.optBox);
        }));
        EXPECT_EQ(before, 0);
        EXPECT_GT(after, 10);
    }
    {
        SCOPED_TRACE("slivers: the size box follows the check box");
        ToverlapDlg d(nullptr, &ini);
        int32_t before = -1, after = -1;
        ASSERT_TRUE(run(d, [&] {
            before = inkLeftOf(d, *d.slivedit);
            d.slivBox->setchecked(false);
            // The click handler is called by hand, so the test doesn't rest on whether
            // `setchecked` raises a click by itself.
            d.doSlivClick(d.slivBox);
            after = inkLeftOf(d, *d.slivedit);
        }));
        EXPECT_GT(before, 10);
        EXPECT_EQ(after, 0);
    }
}

TEST_F(ToolDialogs, BufferDialogOffersWhatTheCollectionHolds) {
    struct Case {
        const char* name;
        std::vector<int32_t> types;
        std::vector<int32_t> ids; // the list's rows; empty: no list
        const char* retain;       // nullptr: no retain box
        int32_t designHeight;     // without the list
    };
    // Polygons decide first: with a line among them the rows are still the polygon ones. A single
    // line gets the five line rows, while two lines, a point or an empty collection get no list.
    // The retain box comes with polygons and accounts for the 26 extra design pixels, 82 against
    // 56.
    const Case cases[] = {
        {"one polygon", {6}, {1, 2, 0}, "Retain original polygon", 82},
        {"two polygons and a line", {6, 6, 2}, {1, 2, 0}, "Retain original polygons", 82},
        {"one line", {2}, {10, 11, 12, 13, 14}, nullptr, 56},
        {"two lines", {2, 2}, {}, nullptr, 56},
        {"a point", {1}, {}, nullptr, 56},
        {"nothing", {}, {}, nullptr, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        fill(g, c.types);
        TbufferDlg d(nullptr, &g, &ini);
        // These are ASSERTs because the controls are dereferenced below, and a control that isn't
        // offered is a null pointer.
        ASSERT_EQ(d.optBox != nullptr, !c.ids.empty());
        ASSERT_EQ(d.retainBox != nullptr, c.retain != nullptr);
        int32_t list = 0;
        if (d.optBox) {
            std::vector<int32_t> ids;
            for (int32_t i = 0; i < d.optBox->count(); ++i)
                ids.push_back(d.optBox->getID(i));
            EXPECT_EQ(ids, c.ids);
            // The list's height is taken from the control and added after scaling, since it is
            // already in screen pixels.
            list = d.optBox->getNheight();
            EXPECT_GT(list, 0);
        }
        if (d.retainBox) {
            EXPECT_EQ(d.retainBox->getCaption(), c.retain);
        }
        EXPECT_EQ(d.height(), os->gp(c.designHeight) + list);
    }
}

// Three dialogs share the settings one after another, each starting from what the previous one
// stored; the blocks can't be reordered or run alone. Their scopes end each dialog before the next
// is built.
TEST_F(ToolDialogs, BufferDialogAnswersAndRemembers) {
    TgobArray polygon, point;
    fill(polygon, {6});
    fill(point, {1});
    {
        // First use: width 10, internal buffers and residues, originals retained.
        TbufferDlg d(nullptr, &polygon, &ini);
        EXPECT_EQ(d.wedit->gettext(), "10");
        // This is the row's id, not its position: the ids run 1, 2, 0, so the default is the last
        // row.
        EXPECT_EQ(d.optBox->getItemId(), 0);
        EXPECT_TRUE(d.retainBox->checked());
        EXPECT_TRUE(d.okbut->enabled());
        // External buffers: the retain box is disabled and the originals kept unchecked.
        ASSERT_TRUE(run(d, [&] {
            d.retainBox->setchecked(false);
            d.optBox->setItemID(1);
            d.doListClick(d.optBox);
            EXPECT_FALSE(d.retainBox->enabled());
        }));
        EXPECT_EQ(d.bufferOption, 1);
        // With option 1 the answer is true although the box was left unchecked. The settings keep
        // the box's own state, "no", and the third dialog below opens unchecked because of it.
        EXPECT_TRUE(d.retainOriginals);
        EXPECT_DOUBLE_EQ(d.bufferwidth, 10);
        EXPECT_EQ(stored("retain original polygons"), "no");
    }
    {
        // A point has no list: the option stored is 1.
        ini.writestring("options", "buffer option", "2");
        TbufferDlg d(nullptr, &point, &ini);
        ASSERT_TRUE(run(d, [&] { d.wedit->setText("2.5"); }));
        EXPECT_EQ(d.bufferOption, 1);
        EXPECT_TRUE(d.retainOriginals);
        EXPECT_EQ(toolInt(ini, "buffer option"), 1);
        EXPECT_DOUBLE_EQ(toolReal(ini, "buffer width"), 2.5);
    }
    {
        // So a polygon opens on external buffers; an internal buffer keeps the box's state.
        TbufferDlg d(nullptr, &polygon, &ini);
        EXPECT_EQ(d.optBox->getItemId(), 1);
        EXPECT_FALSE(d.retainBox->checked());
        EXPECT_FALSE(d.retainBox->enabled());
        ASSERT_TRUE(run(d, [&] {
            d.optBox->setItemID(2);
            d.doListClick(d.optBox);
            EXPECT_TRUE(d.retainBox->enabled());
        }));
        EXPECT_EQ(d.bufferOption, 2);
        EXPECT_FALSE(d.retainOriginals);
    }
}

TEST_F(ToolDialogs, BufferDialogRefusesWidthsThatAreNotAboveZero) {
    TgobArray polygon;
    fill(polygon, {6});
    for (const char* text : {"0", "-5", "abc", "1e999", ""}) {
        SCOPED_TRACE(text);
        ini.EraseAll();
        ini.writestring("options", "buffer width", "7");
        TbufferDlg d(nullptr, &polygon, &ini);
        // Starts as true, so the check below fails if the callback never reads the button.
        bool okEnabled = true;
        // Pressed anyway (Enter): false and nothing written.
        EXPECT_FALSE(run(d, [&] {
            d.wedit->setText(text);
            okEnabled = d.okbut->enabled();
        }));
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(stored("buffer width"), "7");
        EXPECT_EQ(stored("retain original polygons"), "yes") << "the default, not written";
        // `readString` gives back "none" only when the key is missing, which shows that the
        // refused OK stored nothing under it.
        EXPECT_EQ(ini.readString("options", "buffer option", "none"), "none");
    }
    // Cancel writes nothing either.
    TbufferDlg d(nullptr, &polygon, &ini);
    EXPECT_FALSE(run(d, nullptr, false));
    EXPECT_EQ(ini.readString("options", "buffer option", "none"), "none");
}

// Adds two polygons and the columns "name" and "kind", whose indexes 0 and 1 serve as the ids of
// their rows.
class MergeDialog : public ToolDialogs {
protected:
    void SetUp() override {
        ToolDialogs::SetUp();
        fill(g, {6, 6});
        g.addColumn("name", "", 1);
        g.addColumn("kind", "", 1);
    }
    // The selected rows' ids in list order.
    static std::vector<int32_t> chosen(const TmergeDlg& d) {
        // Returns ids rather than row positions, so the result can be compared directly with the
        // dialog's `results`.
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < d.optBox->count(); ++i)
            if (d.optBox->selected(i))
                ids.push_back(d.optBox->getID(i));
        return ids;
    }
    TgobArray g;
};

TEST_F(MergeDialog, RowsAndHeight) {
    TmergeDlg d(nullptr, &g, &ini);
    ASSERT_EQ(d.optBox->count(), 5);
    // The three fixed rows have negative ids, which can't collide with column indexes counted from
    // 0.
    const std::vector<std::pair<int32_t, std::string>> rows = {{-10, "with same caption"},
                                                               {-4, "with same ID"},
                                                               {-2, "with same style number"},
                                                               {0, "with same value of \"name\""},
                                                               {1, "with same value of \"kind\""}};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(d.optBox->getID(i), rows[static_cast<size_t>(i)].first);
        EXPECT_EQ(d.optBox->items()[i], rows[static_cast<size_t>(i)].second);
    }
    EXPECT_TRUE(d.allBox->checked()) << "\"all\" by default";
    EXPECT_FALSE(d.optBox->enabled());
    EXPECT_EQ(d.h, d.optBox->getNheight());
    EXPECT_EQ(d.height(), os->gp(82) + d.h);
    // Many columns: the list stops at 200 design pixels.
    for (int32_t i = 0; i < 40; ++i)
        g.addColumn("c" + std::to_string(i), "", 1);
    // The three fixed rows, the two columns from SetUp and the 40 new ones make 45 rows, enough to
    // reach the limit.
    TmergeDlg tall(nullptr, &g, &ini);
    EXPECT_EQ(tall.h, os->gp(200));
}

TEST_F(MergeDialog, AnswersAreStoredAndChosenAgain) {
    struct Case {
        const char* name;
        bool all;
        std::vector<int32_t> rows; // row indexes to select
        std::vector<int32_t> results;
        const char* stored;
    };
    // `rows` are positions and `results` are ids: positions 0 and 4 give -10 and 1, stored by name
    // as "caption,kind". "All" is answered by the single id -99, whatever the rows say.
    const Case cases[] = {
        {"all", true, {}, {-99}, "all"},
        {"caption and a column", false, {0, 4}, {-10, 1}, "caption,kind"},
        {"id, style number and the first column",
         false,
         {1, 2, 3},
         {-4, -2, 0},
         "id,style number,name"},
        {"nothing chosen is still OK", false, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TmergeDlg d(nullptr, &g, &ini);
            ASSERT_TRUE(run(d, [&] {
                d.allBox->setchecked(c.all);
                d.doAllClick(d.allBox);
                // The settings aren't emptied between cases, so the dialog can open with the
                // previous choice selected. The third case, for example, opens with caption and
                // "kind" chosen, and these must be cleared first.
                for (int32_t i = 0; i < d.optBox->count(); ++i)
                    d.optBox->setSelected(i, false);
                for (const int32_t r : c.rows)
                    d.optBox->setSelected(r, true);
            }));
            EXPECT_EQ(d.results, c.results);
            EXPECT_EQ(stored("merge"), c.stored);
        }
        // Built after the first dialog is gone, so its state can only come from `ini`.
        TmergeDlg next(nullptr, &g, &ini);
        EXPECT_EQ(next.allBox->checked(), c.all);
        EXPECT_EQ(next.optBox->enabled(), !c.all);
        if (!c.all) {
            EXPECT_EQ(chosen(next), c.results);
        }
    }
}

TEST_F(MergeDialog, StoredItemsWithoutTheirColumnAreSkippedAndLateColumnsKeepTheirName) {
    // Counting from 2 makes each new column's number equal to its index, after "name" at 0 and
    // "kind" at 1; "c204" therefore has id 204.
    for (int32_t i = 2; i < 205; ++i)
        g.addColumn("c" + std::to_string(i), "", 1);
    // The items are out of list order on purpose, with one unknown name and one blank item. The
    // choice comes back in list order, -2, 1, 204, and OK writes the remaining names in that
    // order, so "gone" is lost from the settings.
    ini.writestring("options", "merge", "gone,c204,style number,  ,kind");
    TmergeDlg d(nullptr, &g, &ini);
    EXPECT_FALSE(d.allBox->checked());
    EXPECT_EQ(chosen(d), (std::vector<int32_t>{-2, 1, 204}));
    ASSERT_TRUE(run(d, nullptr));
    EXPECT_EQ(d.results, (std::vector<int32_t>{-2, 1, 204}));
    EXPECT_EQ(stored("merge"), "style number,kind,c204");
}

TEST_F(ToolDialogs, SliverDialog) {
    decimalComma();
    struct Case {
        const char* name;
        bool check;
        const char* typed; // nullptr: as shown
        bool okEnabled;
        bool result;
        double size;
        const char* absorb; // stored afterwards
        double storedSize;
    };
    // Unchecked, the answer is size 0 but the stored size stays at 50, ready for the next time the
    // box is checked. After a refusal, "yes" and 50 are simply the defaults that a missing key
    // gives.
    const Case cases[] = {
        {"unchecked: size 0, \"no\"", false, nullptr, true, true, 0, "no", 50},
        {"checked with a decimal comma", true, "12,5", true, true, 12.5, "yes", 12.5},
        {"checked, not a number: false, nothing written", true, "abc", false, false, 0, "yes", 50},
        {"checked, beyond any double: false", true, "1e999", false, false, 0, "yes", 50},
        {"unchecked with a bad size: the size is not read", false, "abc", false, true, 0, "no", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.EraseAll();
        ToverlapDlg d(nullptr, &ini);
        EXPECT_EQ(d.height(), os->gp(76));
        EXPECT_TRUE(d.slivBox->checked());
        EXPECT_TRUE(d.slivedit->enabled());
        EXPECT_EQ(d.slivedit->gettext(), "50");
        bool okEnabled = false, editEnabled = true;
        const bool r = run(d, [&] {
            d.slivBox->setchecked(c.check);
            d.doSlivClick(d.slivBox);
            editEnabled = d.slivedit->enabled();
            // The text goes in after the check box was handled, so the last case puts "abc" into a
            // disabled box and OK must remain available.
            if (c.typed)
                d.slivedit->setText(c.typed);
            okEnabled = d.okbut->enabled();
        });
        EXPECT_EQ(editEnabled, c.check);
        EXPECT_EQ(okEnabled, c.okEnabled);
        EXPECT_EQ(r, c.result);
        if (r) {
            EXPECT_DOUBLE_EQ(d.sliverSize, c.size);
        }
        EXPECT_EQ(stored("absorb slivers"), c.absorb);
        EXPECT_DOUBLE_EQ(toolReal(ini, "sliver size"), c.storedSize);
        // A second dialog on the same settings must open in the state just stored, with the size
        // box enabled only when "absorb slivers" reads "yes".
        ToverlapDlg next(nullptr, &ini);
        EXPECT_EQ(next.slivBox->checked(), std::string(c.absorb) == "yes");
        EXPECT_EQ(next.slivedit->enabled(), std::string(c.absorb) == "yes");
    }
}

} // namespace
} // namespace qv::test::TtoolDlg_test

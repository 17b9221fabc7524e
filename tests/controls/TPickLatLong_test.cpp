/*
 * Tests the latitude and longitude field: an angle set by code, parts typed by hand, and the
 * dialog the one-line field opens on a click. The fixture makes the control on its form and counts
 * its two callbacks, changes for a new angle and results for a closed dialog. Time is simulated,
 * so the waits of the edits are passed by advancing the backend's clock, and the tests check the
 * state on both sides of a wait. Dialog steps are handed over as a script before the click that
 * opens the dialog.
 */
#include "ControlsFixture.h"

#include "controls/TPickLatLong.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv::test::TPickLatLong_test {
namespace {

using namespace plat::ui;

// The two counters are all the handlers change, so a test can tell that a callback ran, and how
// often, without looking into the control.
class PickLatLongTest : public ControlsFixture {
public:
    void result(plat::TObject*) { ++results; }
    void changed(plat::TObject*) { ++changes; }

protected:
    // The hemisphere kind is set before any angle, since it decides both the valid range and the
    // wording. The height of 18 is the collapsed one-line form that the dialog test scales.
    TPickLatLong* make(bool latitude) {
        auto* p = new TPickLatLong(form.get());
        p->fNS = latitude;
        p->setbounds(20, 30, 200, 18);
        p->onResult = {this, &PickLatLongTest::result};
        p->onChange = {this, &PickLatLongTest::changed};
        return p;
    }
    // Goes through screen coordinates because the control may sit on the form or, while expanded,
    // in the dialog. The queue is emptied before returning, so the caller sees the effects of the
    // click.
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    int results = 0;
    int changes = 0;
};

TEST_F(PickLatLongTest, SetAngleFillsEveryPart) {
    // The edits show the size of the angle and the box holds its sign. For -1.2575 the minutes are
    // 0.2575 x 60 = 15.45, and the seconds 0.45 x 60 = 27. For 59.9999999 the gap to 60 is 0.00036
    // seconds, which rounds away, so the degree carries to 60 instead of showing 60 seconds.
    const struct {
        const char* name;
        bool latitude;
        double angle;
        const char* deg;
        const char* min;
        const char* sec;
        bool south;
        int32_t d, m;
        const char* text;
    } cases[] = {
        {"half a degree south", true, -0.5, "0.500000", "30.00000", "0.000", true, 0, 30,
         "0° 30' 0.000\" South"},
        {"rounds up to a whole degree", true, 59.9999999, "60.000000", "0.00000", "0.000", false,
         60, 0, "60° 00' 0.000\" North"},
        {"west", false, -1.2575, "1.257500", "15.45000", "27.000", true, 1, 15,
         "1° 15' 27.000\" West"},
        {"beyond 596 degrees", false, 700.25, "700.250000", "15.00000", "0.000", false, 700, 15,
         "700° 15' 0.000\" East"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPickLatLong* p = make(c.latitude);
        p->setangle(c.angle);
        EXPECT_EQ(p->degEdit->gettext(), c.deg);
        EXPECT_EQ(p->minedit->gettext(), c.min);
        EXPECT_EQ(p->secEdit->gettext(), c.sec);
        EXPECT_EQ(p->minusBox->checked(), c.south);
        EXPECT_EQ(p->fdegrees, c.d);
        EXPECT_EQ(p->fminutes, c.m);
        // The stored angle stays exact and signed although the edits show rounded parts;
        // 59.9999999 does not become 60 here.
        EXPECT_EQ(p->fdecdegrees, c.angle);
        EXPECT_EQ(p->angleText(), c.text);
        EXPECT_EQ(p->original, c.angle);
        delete p;
    }
    // Setting an angle from code is not a user change, so onChange must have stayed silent through
    // all the cases.
    EXPECT_EQ(changes, 0);
    // Angles that are no angle change nothing.
    TPickLatLong* p = make(true);
    p->setangle(12.5);
    // The last two values are finite but far outside a 32-bit integer, which could not hold their
    // whole degrees. A refused value must leave both the stored angle and the edit text as they
    // were.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e300, -3e9})
        p->setangle(bad);
    EXPECT_EQ(p->fdecdegrees, 12.5);
    EXPECT_EQ(p->degEdit->gettext(), "12.500000");
}

// Typed values: the range of the hemisphere, minutes below 60, and the 500 ms wait of the degrees
// edit.
TEST_F(PickLatLongTest, TypedValues) {
    struct Case {
        const char* name;
        bool latitude;
        double start;
        const char* degrees;
        double want;
    };
    // A minus sign typed with South already ticked still means south.
    const Case cases[] = {
        {"91 is no latitude", true, 10.5, "91", 10.5},
        {"91 is a longitude", false, 10.5, "91", 91},
        {"a minus sign with South ticked", true, -10.5, "-20", -20},
        {"a minus sign ticks South", true, 10.5, "-20", -20},
        {"South ticked alone", true, -10.5, "20", -20},
        {"not a number", true, 10.5, "2x", 10.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPickLatLong* p = make(c.latitude);
        p->setangle(c.start);
        // Cleared after setangle, so that only reports caused by typing are counted.
        changes = 0;
        p->degEdit->setText(c.degrees);
        app->processMessages();
        // The two steps stand on either side of the 500 ms wait: at 400 ms the old angle must
        // still hold, at 600 ms the typed one is taken.
        hb->advance(400);
        const double early = p->fdecdegrees;
        hb->advance(200);
        // The starts are 10.5 and -10.5, so the size alone shows that nothing was taken early.
        EXPECT_EQ(std::fabs(early), 10.5) << "reported before the wait";
        EXPECT_EQ(p->fdecdegrees, c.want);
        // A refused entry ends at the start value and must not report; an accepted one reports
        // exactly once.
        EXPECT_EQ(changes, c.want == c.start ? 0 : 1);
        EXPECT_EQ(p->minusBox->checked(), p->fdecdegrees < 0);
        delete p;
    }
    // Minutes: 60 is marked invalid and keeps the angle; 15 is taken.
    TPickLatLong* p = make(true);
    p->setangle(51.5);
    // Unlike the degrees, the minutes act without a wait, so emptying the queue is enough and the
    // clock is not advanced.
    p->minedit->setText("60");
    app->processMessages();
    EXPECT_FALSE(p->minedit->valid());
    EXPECT_EQ(p->fdecdegrees, 51.5);
    p->minedit->setText("15");
    app->processMessages();
    EXPECT_TRUE(p->minedit->valid());
    // 51 + 15 / 60 = 51.25. The degrees edit is rewritten to match, but the minutes keep the typed
    // "15" and do not become "15.00000", which would disturb someone still typing.
    EXPECT_EQ(p->fdecdegrees, 51.25);
    EXPECT_EQ(p->degEdit->gettext(), "51.250000");
    EXPECT_EQ(p->minedit->gettext(), "15");
    // Seconds, and the hemisphere box (it reports 25 ms after the click).
    p->secEdit->setText("36");
    app->processMessages();
    // 51 + 15 / 60 + 36 / 3600 = 51.26, a value binary fractions cannot hold exactly, hence the
    // comparison with a tolerance.
    EXPECT_DOUBLE_EQ(p->fdecdegrees, 51.26);
    // The panel is laid out and sized here without the dialog, as clickOn needs the middle of the
    // box to be on the panel.
    p->doResize(p);
    p->setBounds(20, 30, 200, p->fh);
    app->processMessages();
    clickOn(*p->minusBox);
    hb->advance(40);
    EXPECT_DOUBLE_EQ(p->fdecdegrees, -51.26);
}

// The one-line field expands in a dialog at its own place and collapses afterwards, round(18 x
// magnify) pixels high; Cancel brings back the first non-zero angle and still reports.
TEST_F(PickLatLongTest, ExpandingDialog) {
    TPickLatLong* p = make(true);
    p->magnify = 1.5;
    // Two angles are set on purpose: Cancel has to return to 52.25, the first, and not to 53, the
    // latest.
    p->setangle(52.25);
    p->setangle(53);
    TPoint dlgAt;
    std::string caption;
    int32_t expandedH = 0;
    // Set up before the click, because the script runs while the dialog is open and the click
    // returns only after it has closed. Values seen inside are stored in outer variables and
    // checked afterwards.
    hb->script([&] {
        auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
        ASSERT_NE(d, nullptr);
        dlgAt = {d->left(), d->top()};
        caption = d->caption();
        expandedH = p->height();
        p->degEdit->setText("40");
        // Lets the typed 40 really be taken, so that Cancel has a change to undo.
        hb->advance(600);
        EXPECT_EQ(p->fdecdegrees, 40);
        clickOn(*d->cancelBut);
    });
    clickOn(*p);
    EXPECT_EQ(dlgAt, (TPoint{20, 30}));
    EXPECT_EQ(caption, "Latitude");
    EXPECT_EQ(expandedH, p->fh);
    EXPECT_EQ(p->fdecdegrees, 52.25);
    EXPECT_EQ(results, 1);
    // The field itself is moved into the dialog, so its parent, place and height must all be
    // restored. The height is 18 x 1.5 = 27.
    EXPECT_EQ(p->parent(), form.get());
    EXPECT_EQ(p->height(), 27);
    EXPECT_EQ((TPoint{p->left(), p->top()}), (TPoint{20, 30}));

    // OK keeps the typed angle; a panel without the dialog does not expand.
    hb->script([&] {
        p->degEdit->setText("41.5");
        hb->advance(600);
        clickOn(*dynamic_cast<TQVdlg*>(app->activeForm())->okbut);
    });
    clickOn(*p);
    EXPECT_EQ(p->fdecdegrees, 41.5);
    EXPECT_EQ(results, 2);
    // With the dialog switched off the click must open nothing, so the count of results stays at
    // 2.
    p->withDlg = false;
    clickOn(*p);
    EXPECT_EQ(results, 2);
}

// OK, clicked or as Enter in the degrees edit, takes the degrees typed just before it, within the
// edit's half-second pause; the pause ending later changes nothing, and the keyboard comes back
// to the field.
TEST_F(PickLatLongTest, OkTakesTheDegreesTypedJustBeforeIt) {
    TPickLatLong* p = make(true);
    p->setangle(53);
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "OK");
        // The two passes type different angles; the same one twice would leave the second pass no
        // change to report. Both are exact in binary, so they can be compared without a tolerance.
        const std::string typed = enter ? "51.25" : "52.5";
        hb->script([&] {
            auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
            ASSERT_NE(d, nullptr);
            // Gives the edit the keyboard, which Enter needs in order to arrive there. No time is
            // advanced after the typing, so the edit's wait is still running when the dialog
            // closes.
            clickOn(*p->degEdit);
            p->degEdit->setText(typed);
            if (enter)
                hb->pressKey(VK_RETURN);
            else
                clickOn(*d->okbut);
        });
        const int before = changes;
        clickOn(*p);
        EXPECT_EQ(p->fdecdegrees, std::stod(typed));
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(p->parent(), form.get());
        EXPECT_TRUE(p->focused());
        // Runs past the half second to show that the pending wait was dropped and does not report
        // the same angle again.
        hb->advance(600);
        app->processMessages();
        EXPECT_EQ(p->fdecdegrees, std::stod(typed));
        EXPECT_EQ(changes, before + 1) << "the pause ended with a second report";
    }
}

} // namespace
} // namespace qv::test::TPickLatLong_test

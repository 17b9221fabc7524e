/*
 * Runs the marker editor on markers of the live layer and checks the values it shows, what OK
 * writes back, that Delete and Cancel write nothing, and where it opens. The tests go through
 * edit(), which scripts the actions and the button press before it calls execute; the result is 1
 * for OK, 0 for Cancel and -1 for Delete. A marker keeps its radius, colour and unit code as text
 * in columns 0, 1 and 2. OK also stores the unit as a preference, which markers added later take
 * over.
 */
#include "DrawManFixture.h"

#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/PythonPeer.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "platform/ui/Screen.h"
#include "view/TmarkerEdit.h"

#include <functional>
#include <string>

namespace qv::test {
namespace {

class MarkerEditor : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        // The placement test measures against app->mainForm(), so there has to be one; a main form
        // already set is kept.
        if (!app->mainForm())
            app->setMainForm(form.get());
    }
    void TearDown() override {
        // OkWritesTheMarkerAndTheUnitPreference swaps the separators. Putting them back here also
        // works when a failed ASSERT leaves that test early.
        os->decimalseparator = ".";
        os->thousandseparator = ",";
        DrawManFixture::TearDown();
    }
    Tmarkers& markers() { return dm->toolMan->liveMan->markers(); }
    // add() returns an index, which getitem() turns into the object. The caption "M" is what the
    // Delete and Cancel test expects to find unchanged.
    Tgob* marker(double x, double y) { return markers().getitem(markers().add("M", x, y)); }
    // Runs the editor on the marker at (x, y) of the screen with `act` inside, then presses
    // `button` (nullptr: OK).
    int32_t edit(Tgob* m, const std::function<void(TmarkerEdit&)>& act,
                 Tbutton* TmarkerEdit::*button = nullptr, TPoint at = {10, 10}) {
        // The editor lives only for this call, so `act` must copy out whatever the test wants to
        // check afterwards.
        TmarkerEdit e;
        // The script has to be set before execute, which returns only once a button has been
        // pressed. It captures by reference, which holds because these locals outlive the call.
        hb->script([&] {
            if (act)
                act(e);
            // The button is a pointer to member, so a caller can name it before the editor exists.
            clickOn(button ? *(e.*button) : *e.okbut);
        });
        return e.execute(m, at.x, at.y);
    }
};

TEST_F(MarkerEditor, ShowsTheMarkersValues) {
    struct Case {
        const char* name;
        double x, y;
        const char* units; // column 2
        int32_t hjustify;
        const char* shownX;
        const char* shownY;
        int32_t unit;
    };
    // Eight decimals need both values to fit longitude and latitude. An x of 181 gives both fields
    // two decimals although 52.5 would fit, and a y of 100 does the same to an x of 10. An empty,
    // unknown or non-numeric unit code shows as 2, metres.
    const Case cases[] = {
        {"grid metres: two decimals", 350000, 420000, "", 6, "350000.00", "420000.00", 2},
        {"longitude and latitude: eight decimals", -1.25, 52.5, "53", 2, "-1.25000000",
         "52.50000000", 53},
        {"x beyond 180: two decimals", 181, 52.5, "1", 0, "181.00", "52.50", 1},
        {"an unknown unit code shows metres", 10, 100, "999", 6, "10.00", "100.00", 2},
        {"a unit that is no number shows metres", 10, 100, "km", 6, "10.00", "100.00", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tgob* m = marker(c.x, c.y);
        m->fcaption = "Start";
        m->setHjustify(c.hjustify);
        m->setRawValue(0, "250");
        // The colour is kept as a decimal number in text, so "255" must come back from the button
        // as 255.
        m->setRawValue(1, "255");
        m->setRawValue(2, c.units);
        std::string x, y, caption, radius;
        int32_t unit = 0, just = 0;
        TColor colour = 0;
        // Cancel closes the editor without writing, so only the reading of the marker is tested
        // here.
        EXPECT_EQ(edit(
                      m,
                      [&](TmarkerEdit& e) {
                          x = e.xedit->gettext();
                          y = e.yedit->gettext();
                          caption = e.edit->gettext();
                          radius = e.radiusEdit->gettext();
                          unit = e.unitBox->getselId();
                          just = e.hBox->getselId();
                          colour = e.colourBut->getcolI();
                      },
                      &TmarkerEdit::cancelBut),
                  0);
        EXPECT_EQ(x, c.shownX);
        EXPECT_EQ(y, c.shownY);
        EXPECT_EQ(caption, "Start");
        EXPECT_EQ(radius, "250");
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(just, c.hjustify);
        EXPECT_EQ(colour, 255);
    }
}

TEST_F(MarkerEditor, OkWritesTheMarkerAndTheUnitPreference) {
    // With these separators "123,5" means 123.5; with the usual ones the comma would separate
    // thousands.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    struct Case {
        const char* name;
        const char* xtext;
        const char* ytext;
        double x, y;
    };
    // The marker starts at (1000, 2000), so a field that cannot be read shows up as its old value:
    // "abc" with "7" gives (1000, 7). 1e999 is well formed but beyond the largest double, about
    // 1.8e308. Each coordinate is judged on its own.
    const Case cases[] = {
        {"both typed with a decimal comma", "123,5", "456,25", 123.5, 456.25},
        {"a bad X leaves x, Y still applied", "abc", "7", 1000, 7},
        {"X beyond any double leaves x", "1e999", "8", 1000, 8},
        {"a bad Y leaves y", "9", "", 9, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tgob* m = marker(1000, 2000);
        // OK returns 1 even when a coordinate could not be read; the other fields are still
        // written.
        ASSERT_EQ(edit(m,
                       [&](TmarkerEdit& e) {
                           e.xedit->setText(c.xtext);
                           e.yedit->setText(c.ytext);
                           e.edit->setText("Finish");
                           e.radiusEdit->setText("two");
                           e.unitBox->setselid(1);
                           e.hBox->setselid(2);
                           e.colourBut->setcoli(0x00FF00);
                       }),
                  1);
        EXPECT_EQ(m->fcaption, "Finish");
        EXPECT_EQ(m->hJustify(), 2);
        EXPECT_EQ(m->rawValue(0), "two") << "kept as typed";
        // 0x00FF00 is stored as "65280".
        EXPECT_EQ(m->rawValue(1), std::to_string(0x00FF00));
        EXPECT_EQ(m->rawValue(2), "1");
        EXPECT_DOUBLE_EQ(m->xy[0][0].x, c.x);
        EXPECT_DOUBLE_EQ(m->xy[0][0].y, c.y);
        // A point's bounding box has no extent, so both edges must move with the coordinate.
        EXPECT_DOUBLE_EQ(m->x1, c.x);
        EXPECT_DOUBLE_EQ(m->x2, c.x);
        EXPECT_DOUBLE_EQ(m->y1, c.y);
        EXPECT_DOUBLE_EQ(m->y2, c.y);
    }
    // Kilometres is remembered by its long name, and the next marker takes it.
    EXPECT_EQ(r_base::settings().readString("preferences", "marker unit", ""),
              units->LongUnitsName(1));
    EXPECT_EQ(markers().getitem(markers().add("N", 5, 5))->rawValue(2), "1");
    // As another reader of the settings file sees it.
    TQVini& settings = r_base::settings();
    // Python reads the file from disk, so the settings must be written out first.
    ASSERT_TRUE(settings.save());
    int status = 0;
    // The file name goes in through standard input, hence the strip(). strict=False accepts
    // repeated sections and keys, and interpolation=None takes a percent sign literally. print
    // adds the line end that is expected below.
    const std::string out =
        runPython(home->path(),
                  "import configparser,sys\n"
                  "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                  "c.read(sys.stdin.read().strip())\n"
                  "print(c['preferences']['marker unit'])\n",
                  settings.fname, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, units->LongUnitsName(1) + "\n");
}

TEST_F(MarkerEditor, DeleteAndCancelLeaveTheMarkerAlone) {
    using Button = Tbutton* TmarkerEdit::*;
    for (const Button button : {Button{&TmarkerEdit::delBut}, Button{&TmarkerEdit::cancelBut}}) {
        const bool del = button == &TmarkerEdit::delBut;
        SCOPED_TRACE(del ? "Delete" : "Cancel");
        Tgob* m = marker(1000, 2000);
        // A new marker may take a remembered unit, so column 2 is emptied to give the check below
        // a known start.
        m->setRawValue(2, "");
        EXPECT_EQ(edit(
                      m,
                      [](TmarkerEdit& e) {
                          e.xedit->setText("5");
                          e.edit->setText("changed");
                          e.unitBox->setselid(51);
                      },
                      button),
                  del ? -1 : 0);
        // The editor only reports Delete through its result of -1; the marker is still there to be
        // read, and removing it is left to the caller.
        EXPECT_EQ(m->fcaption, "M");
        EXPECT_DOUBLE_EQ(m->xy[0][0].x, 1000);
        EXPECT_EQ(m->rawValue(2), "");
    }
}

// Near the main window's bottom-right corner the editor opens above and left of the point.
TEST_F(MarkerEditor, PlacementInsideTheMainWindow) {
    const plat::ui::TCustomForm& main = *app->mainForm();
    // Everything is in screen coordinates, as are the points given to execute.
    const TPoint tl = main.clientToScreen({0, 0});
    const int32_t r = tl.x + main.clientWidth();
    const int32_t b = tl.y + main.clientHeight();
    // This editor is never run; it only supplies the size from which the expected positions are
    // worked out.
    TmarkerEdit probe;
    const int32_t w = probe.width();
    const int32_t h = probe.height();
    // Each axis flips by itself when the editor would pass that edge. With r = 800 and w = 300, a
    // point at x = 790 puts the left side at 490, so the right side ends at the point.
    const struct {
        const char* name;
        TPoint at;
        TPoint want;
    } cases[] = {
        {"top left", {tl.x + 5, tl.y + 5}, {tl.x + 5, tl.y + 5}},
        {"bottom right", {r - 10, b - 10}, {r - 10 - w, b - 10 - h}},
        {"right edge only", {r - 10, tl.y + 5}, {r - 10 - w, tl.y + 5}},
        {"bottom edge only", {tl.x + 5, b - 10}, {tl.x + 5, b - 10 - h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tgob* m = marker(1000, 2000);
        TPoint seen;
        EXPECT_EQ(edit(
                      m,
                      [&](TmarkerEdit& e) {
                          seen = {e.left(), e.top()};
                      },
                      &TmarkerEdit::cancelBut, c.at),
                  0);
        EXPECT_EQ(seen, c.want);
    }
}

} // namespace
} // namespace qv::test

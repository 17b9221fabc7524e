/*
 * Drives the pages of the terrain options list by setting a control's value and handing that
 * control to the page's doClick, then checks the renderer's fields and the change count. The
 * fixture builds the list on a form and keeps a pointer to the renderer that the pages write to,
 * so the tests can compare both sides. A page is fetched through its tab before its controls are
 * used. Further tests cover which controls are enabled, the button layout, the update and save
 * states, and the round trip through a settings file.
 */
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "foundation/TQVini.h"
#include "terrain/Tslope.h"
#include "terrain/panels/TslopeOptions.h"

#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv::TslopeOptions_test {
namespace {

// Red sits in the lowest byte: rgb(1, 2, 3) gives 1 + 512 + 196608 = 197121. Arguments must stay
// within 0 to 255, since a larger one would spill into the next channel.
constexpr TColor rgb(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

class TslopeOptionsTest : public test::ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The tests change global renderer settings and also rely on defaults, so this runs before
        // the list is built and again after it is deleted.
        r_slope::finalization();
        list = new TslopeOptions(form.get());
        list->setParent(form.get());
        list->setBounds(0, 0, 400, 270);
        list->onChanged = {this, &TslopeOptionsTest::changed};
        list->onNeedUpdate = {this, &TslopeOptionsTest::needUpdate};
        // Read only after the list has been built. The pointer is borrowed: the fixture never
        // deletes it, and TearDown leaves it to the finalization call.
        s = r_slope::slope;
    }
    void TearDown() override {
        // The list goes while its parent form still exists, so the base fixture's TearDown comes
        // last.
        delete list;
        r_slope::finalization();
        ControlsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    // Keeps the sender because the update event is expected to carry the renderer, not the list or
    // the button.
    void needUpdate(plat::TObject* sender) { updatedWith = sender; }
    // Turns the page id into a tab index, selects that tab and runs the pending messages before
    // asking for the page. A page of another type comes back as null, so callers assert on the
    // result.
    template <class Page> Page* page(int32_t id) {
        list->tabs->setSel(list->tabs->getIDtab(id));
        app->processMessages();
        return dynamic_cast<Page*>(list->pageOf(id));
    }

    TslopeOptions* list = nullptr;
    Tslope* s = nullptr;
    int changes = 0;
    plat::TObject* updatedWith = nullptr;
};

// Each control of each page stores its value in its field of the renderer and reports the change.
TEST_F(TslopeOptionsTest, EachControlStoresItsField) {
    ASSERT_NE(s, nullptr);
    // The lambdas capture the page pointers and helpers by reference, so the cases may only run
    // inside this test body.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> stored;
    };
    // Each call selects another tab, so the cases below act on pages that are no longer in front.
    // The pointers must stay valid across those switches.
    TaltPage* alt = page<TaltPage>(1);
    TslopePage* sl = page<TslopePage>(2);
    TcontourPage* con = page<TcontourPage>(3);
    TcatchPage* cat = page<TcatchPage>(4);
    TforcePage* force = page<TforcePage>(5);
    ASSERT_TRUE(alt && sl && con && cat && force);
    // Setting the position must not report a change by itself: the loop below expects exactly one
    // report for the pair of calls.
    const auto slide = [](TslopeOptionPage* p, TsliderLite* slider, double v) {
        slider->setPos(v);
        p->doClick(slider);
    };
    const auto tick = [](TslopeOptionPage* p, TcheckBox* box, bool on) {
        box->setchecked(on);
        p->doClick(box);
    };
    const auto paint = [](TslopeOptionPage* p, TcolourButton* b, TColor c) {
        b->setcoli(c);
        p->doClick(b);
    };
    // The cases run in order on one renderer, and switches turned off early stay off. The colour
    // cases after "show altitude" therefore use buttons that are disabled by then; calling doClick
    // directly still stores their values. The 150 m colour must land in two places, its own field
    // and the top of band 1.
    const std::vector<Case> cases = {
        {"show altitude", [&] { tick(alt, alt->showBox, false); }, [&] { return !s->withalt; }},
        {"altitude intensity", [&] { slide(alt, alt->intensityBox, 70); },
         [&] { return s->altPercent == 70; }},
        {"band 150 m", [&] { paint(alt, alt->but[2], rgb(1, 2, 3)); },
         [&] { return s->m150 == rgb(1, 2, 3) && s->band[1].maxcolour == rgb(1, 2, 3); }},
        {"sea level", [&] { paint(alt, alt->but[0], rgb(4, 5, 6)); },
         [&] { return s->mMinus0 == rgb(4, 5, 6); }},
        {"1500 m", [&] { paint(alt, alt->but[6], rgb(7, 8, 9)); },
         [&] { return s->m1500 == rgb(7, 8, 9); }},
        {"background", [&] { paint(alt, alt->backBut, rgb(10, 11, 12)); },
         [&] { return s->backColour == rgb(10, 11, 12); }},
        {"show slope", [&] { tick(sl, sl->showBox, false); }, [&] { return !s->withSlope; }},
        {"slope intensity", [&] { slide(sl, sl->intensityBox, 55); },
         [&] { return s->slopePercent == 55; }},
        {"shadow colour", [&] { paint(sl, sl->colourBut, rgb(0, 0, 200)); },
         [&] { return s->slopeColour == rgb(0, 0, 200); }},
        {"show contours", [&] { tick(con, con->showBox, false); },
         [&] { return !s->withContours; }},
        {"contour intensity", [&] { slide(con, con->intensityBox, 15); },
         [&] { return s->contourPercent == 15; }},
        {"contour colour", [&] { paint(con, con->colourBut, rgb(20, 30, 40)); },
         [&] { return s->contour == rgb(20, 30, 40); }},
        {"contour spacing",
         [&] {
             // Selects by id, which is the spacing in metres; 25 could not be an index into a list
             // of eight.
             con->spaceBox->setselid(25);
             con->doClick(con->spaceBox);
         },
         [&] { return s->contourSpacing == 25; }},
        {"show catchment", [&] { tick(cat, cat->showBox, false); },
         [&] { return !s->withDirection; }},
        {"catchment intensity", [&] { slide(cat, cat->intensityBox, 44); },
         [&] { return s->directionPercent == 44; }},
        {"show ridges", [&] { tick(force, force->showBox, true); }, [&] { return s->withForce; }},
        {"ridge intensity", [&] { slide(force, force->intensityBox, 80); },
         [&] { return s->forcePercent == 80; }},
        {"sample spacing", [&] { slide(force, force->spaceBox, 2.5); },
         [&] { return s->forceSpacingMM == 2.5; }},
        {"minimum slope", [&] { slide(force, force->slopeBox, 3); },
         [&] { return s->forceMinSlope == 3; }},
        {"fineness", [&] { slide(force, force->limitBox, 40); },
         [&] { return s->forceLimit == 40; }},
    };
    for (const Case& k : cases) {
        // Taken afresh for each case, so one missed or doubled report does not make the later
        // cases fail.
        const int before = changes;
        k.act();
        EXPECT_TRUE(k.stored()) << k.name;
        EXPECT_EQ(changes, before + 1) << k.name;
    }
    // The spacing list holds the eight spacings with their metres as ids.
    ASSERT_EQ(con->spaceBox->items().count(), 8);
    EXPECT_EQ(con->spaceBox->getID(0), 1);
    EXPECT_EQ(con->spaceBox->getID(7), 100);
}

TEST_F(TslopeOptionsTest, PassSwitchesEnableTheirControls) {
    TslopePage* sl = page<TslopePage>(2);
    ASSERT_TRUE(sl);
    ASSERT_TRUE(s->withSlopePlus);
    EXPECT_TRUE(sl->directionBox->enabled());
    sl->showBox->setchecked(false);
    sl->doClick(sl->showBox);
    EXPECT_FALSE(sl->directionBox->enabled());
    EXPECT_FALSE(sl->colourBut->enabled());
    EXPECT_TRUE(s->withSlopePlus) << "the bearing choice is kept while shading is off";
    // "with direction" counts only while slope shading is on.
    sl->directionBox->setchecked(true);
    // Clicking this box recomputes the field from both boxes: ticked, but with shading off, gives
    // false. The click on the show box above left the field alone.
    sl->doClick(sl->directionBox);
    EXPECT_FALSE(s->withSlopePlus);

    TaltPage* alt = page<TaltPage>(1);
    ASSERT_TRUE(alt);
    // The background colour works the opposite way to the band colours: its button is enabled only
    // while altitude colouring is off.
    EXPECT_FALSE(alt->backBut->enabled());
    for (TcolourButton* b : alt->but)
        EXPECT_TRUE(b->enabled());
    alt->showBox->setchecked(false);
    alt->doClick(alt->showBox);
    EXPECT_TRUE(alt->backBut->enabled());
    for (TcolourButton* b : alt->but)
        EXPECT_FALSE(b->enabled());
}

// The settings buttons of the altitude page stand beside the colour buttons of their rows, not
// over the swatches at the colour buttons' right ends: at the width of the terrain options panel
// and at a wider one.
TEST_F(TslopeOptionsTest, AltitudeSettingsButtonsLeaveTheSwatchesClear) {
    for (const int32_t width : {300, 420}) {
        SCOPED_TRACE(width);
        list->setBounds(0, 0, width, 270);
        TaltPage* alt = page<TaltPage>(1);
        ASSERT_TRUE(alt);
        // The page is sized by hand, to 292 and 412 for the two widths, and doResize is called
        // directly to place the buttons for that width.
        alt->setBounds(alt->left(), alt->top(), width - 8, alt->height());
        alt->doResize(alt);
        std::vector<plat::ui::TControl*> colours(alt->but.begin(), alt->but.end());
        colours.push_back(alt->backBut);
        for (const plat::ui::TControl* b : {static_cast<plat::ui::TControl*>(alt->saveBut),
                                            static_cast<plat::ui::TControl*>(alt->loadBut),
                                            static_cast<plat::ui::TControl*>(alt->defaultBut)}) {
            for (const plat::ui::TControl* c : colours) {
                // Two controls share a row when their vertical spans overlap. Spans that merely
                // touch do not count: tops 10 and 30 with heights of 20 fail the second test, as
                // 30 < 30 is false.
                const bool sameRow =
                    b->top() < c->top() + c->height() && c->top() < b->top() + b->height();
                if (sameRow) {
                    EXPECT_LE(c->left() + c->width(), b->left()) << c->caption();
                }
            }
            EXPECT_LE(b->left() + b->width(), alt->width());
        }
    }
}

TEST_F(TslopeOptionsTest, UpdateAndSaveAsSwapTheirStates) {
    TcatchPage* cat = page<TcatchPage>(4);
    ASSERT_TRUE(cat);
    cat->intensityBox->setPos(20);
    cat->doClick(cat->intensityBox);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(list->updateBut->enabled());
    EXPECT_FALSE(list->saveBut->enabled());
    list->doClick(list->updateBut);
    EXPECT_EQ(updatedWith, s);
    EXPECT_FALSE(list->updateBut->enabled());
    EXPECT_TRUE(list->saveBut->enabled());
    // Clicking with the position unchanged still counts as a change and swaps the two buttons
    // back.
    cat->doClick(cat->intensityBox);
    EXPECT_TRUE(list->updateBut->enabled());
    EXPECT_FALSE(list->saveBut->enabled());
}

// The settings go to section "slope" of a terrain colour file that python's configparser reads
// with the same values, and come back from it.
TEST_F(TslopeOptionsTest, SavesAndLoadsTerrainColourFiles) {
    test::TestHome dir;
    TaltPage* alt = page<TaltPage>(1);
    ASSERT_TRUE(alt);
    // Set on the renderer, not through the page's controls, so the file must be written from the
    // renderer's fields.
    s->m300 = rgb(1, 2, 3);
    s->contourSpacing = 20;
    s->withForce = true;
    s->forceSpacingMM = 3.5;
    const std::string file = dir.path() + "look.terstyle";
    // Another section of the file survives the save.
    dir.writeFile("look.terstyle", "[notes]\nby=me\n");
    ASSERT_TRUE(alt->saveSettings(file));

    // Interpolation is off so that a percent sign is read literally. The value from the other
    // section is printed first, ahead of the key=value lines.
    const std::string script = dir.writeFile("read.py", R"(import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1])
print(c["notes"]["by"])
for k, v in c["slope"].items():
    print(k + "=" + v)
)");
    const std::string out = dir.path() + "out.txt";
    ASSERT_EQ(test::runProgramSplit({"python3", script, file}, out, dir.path() + "err.txt"), 0)
        << test::slurp(dir.path() + "err.txt");
    std::map<std::string, std::string> read;
    std::istringstream in(test::slurp(out));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "me");
    // Splits at the first equals sign: "alt 300=1,2,3" gives the key "alt 300" and the value
    // "1,2,3".
    while (std::getline(in, line))
        read[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    // Counts every key of the section, so adding or dropping a saved setting means changing this
    // number.
    EXPECT_EQ(read.size(), 26u);
    EXPECT_EQ(read["alt 300"], "1,2,3");
    EXPECT_EQ(read["contour spacing"], "20");
    EXPECT_EQ(read["with force"], "yes");
    // Compared as a number, so the count of decimals written does not matter.
    EXPECT_EQ(std::stod(read["force spacing"]), 3.5);
    // Never set in this test: defaults are written out too.
    EXPECT_EQ(read["background colour"], "220,220,220");

    // Default settings, then load: the saved look comes back and is reported.
    alt->defaultSettings();
    EXPECT_EQ(s->m300, rgb(208, 188, 144));
    EXPECT_FALSE(s->withForce);
    // Taken after the reset to defaults, so only the report from loading is counted.
    const int before = changes;
    alt->loadSettings(file);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(s->m300, rgb(1, 2, 3));
    EXPECT_EQ(s->contourSpacing, 20u);
    EXPECT_TRUE(s->withForce);
    EXPECT_DOUBLE_EQ(s->forceSpacingMM, 3.5);
    // Loading must also refresh the page: button 3 shows the 300 m colour.
    EXPECT_EQ(alt->but[3]->getcolI(), rgb(1, 2, 3));

    // A file without the section gives the defaults.
    const std::string other = dir.writeFile("other.terstyle", "[notes]\nby=you\n");
    // The look loaded before is still in force here, so the checks show that loading replaces the
    // settings: spacing goes from 20 back to 5.
    alt->loadSettings(other);
    EXPECT_EQ(s->m300, rgb(208, 188, 144));
    EXPECT_EQ(s->contourSpacing, 5u);
    EXPECT_FALSE(s->withForce);
}

} // namespace
} // namespace qv::TslopeOptions_test

// The amendment pop-out of the selection, driven by scripted input on the headless screen: the
// geometric transforms (rotations against python3-shapely) and the label amendments.

#include "SelectFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TsliderLite.h"
#include "geometry/TlineMan.h"
#include "navigation/TlabelPopOut.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace qv::test::TlabelPopOut_test {
namespace {

using namespace plat::ui;

// Builds one closed ring that starts at (x1, y1), goes first to (x1, y2) and repeats its first
// vertex at the end. The tests compare whole rings with it, so the order of the vertices counts as
// well as the corners.
TpolyXyValues rect(double x1, double y1, double x2, double y2) {
    return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}

class LabelPopOutTest : public SelectFixture {
protected:
    // Clicks the middle of the control in screen coordinates and then handles the queued messages,
    // so that the effect of the click is in place when the call returns.
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // Selecting the old text first makes the typed text replace it; the edits can open with a
    // default such as "5.00", which would otherwise stay in the result.
    void typeInto(Tedit& e, const std::string& text) {
        e.setFocus();
        e.selectAll();
        hb->typeText(text);
        app->processMessages();
    }
    // Shows the pop-out for the code over g, lets fill set its controls, then presses OK (or
    // Cancel) and applies on OK, as the action page does.
    bool run(TgobArray& g, int32_t code, const std::function<void(TlabelPopOut&)>& fill,
             bool ok = true) {
        // Each run makes a new pop-out, so no choice carries over from an earlier run. The script
        // is queued before execute, which returns only with the modal result; p and fill outlive
        // the script because both belong to this call.
        TlabelPopOut p;
        p.fg = &g;
        p.setOption(code);
        hb->script([&] {
            fill(p);
            clickOn(ok ? *p.okbut : *p.cancelBut);
        });
        const bool done = p.execute(30, 30) == mrOk;
        // Only OK leads to apply, so a cancelled run shows that merely filling in the controls
        // leaves the drawing alone.
        if (done)
            p.apply();
        return done;
    }
    // Gives each object the label offset (3, 4) and a computed seed. These are marks: a test can
    // then tell an amendment that resets them from one that leaves them as they were.
    static Tgob& put(TgobArray& g, int32_t type, const TpolyXyValues& parts,
                     const std::string& caption = "") {
        Tgob* gob = g.add(type, parts);
        gob->fcaption = caption;
        gob->labelx = 3;
        gob->labely = 4;
        gob->updateBounds();
        g.getseed(*gob);
        return *gob;
    }
};

TEST_F(LabelPopOutTest, ShiftMovesVerticesAndBoxesButNotLabels) {
    TgobArray g;
    put(g, obPolygon, rect(0, 0, 10, 10));
    put(g, obPoint, {{{5, 5}}});
    // Without a computed seed to begin with, the later check that the shift cleared it would prove
    // nothing.
    ASSERT_NE(g.getItem(0)->seedx, seedNotComputed);
    EXPECT_TRUE(run(g, 1011, [&](TlabelPopOut& p) { typeInto(*p.edit, "100"); }));
    EXPECT_EQ(g.getItem(0)->xy, rect(100, 0, 110, 10));
    EXPECT_EQ(g.getItem(1)->xy[0][0], (xyrec{105, 5}));
    EXPECT_DOUBLE_EQ(g.getItem(0)->x1, 100);
    EXPECT_DOUBLE_EQ(g.getItem(1)->x2, 105);
    // The bounds of the whole array must follow too: the smaller of 100 (polygon) and 105 (point).
    EXPECT_DOUBLE_EQ(g.x1, 100);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(g.getItem(i)->labelx, 3);
        EXPECT_EQ(g.getItem(i)->labely, 4);
        // The label seed is computed again, so labels follow their objects.
        EXPECT_EQ(g.getItem(i)->seedx, seedNotComputed);
    }

    // Text that does not read counts as 0; Cancel changes nothing.
    EXPECT_TRUE(run(g, 1011, [&](TlabelPopOut& p) {
        // "east" counts as 0, so x stays at 100 to 110, while -20 takes y from 0..10 to -20..-10.
        typeInto(*p.edit, "east");
        typeInto(*p.yedit, "-20");
    }));
    EXPECT_EQ(g.getItem(0)->xy, rect(100, -20, 110, -10));
    EXPECT_FALSE(run(
        g, 1011, [&](TlabelPopOut& p) { typeInto(*p.edit, "5"); }, false));
    EXPECT_EQ(g.getItem(0)->xy, rect(100, -20, 110, -10));
}

TEST_F(LabelPopOutTest, StretchDoublesTheExtentAboutTheCentre) {
    TgobArray g;
    put(g, obPolygon, rect(0, 0, 10, 20));
    put(g, obLine, {{{2, 2}, {8, 18}}});
    std::string cx, cy;
    // The centre edits open with the middle of the drawing's box, (0 + 10) / 2 and (0 + 20) / 2,
    // to two decimals. Only the multiplier is typed, so the rotation stays 0.
    EXPECT_TRUE(run(g, 1012, [&](TlabelPopOut& p) {
        cx = p.edit->gettext();
        cy = p.yedit->gettext();
        EXPECT_EQ(p.redit->gettext(), "0");
        typeInto(*p.fedit, "2");
    }));
    EXPECT_EQ(cx, "5.00");
    EXPECT_EQ(cy, "10.00");
    // Each coordinate becomes centre + 2 * (old - centre): x gives 5 - 10 = -5 and 5 + 10 = 15, y
    // gives 10 - 20 = -10 and 10 + 20 = 30. The line's end (8, 18) goes to (5 + 6, 10 + 16) in the
    // same way.
    EXPECT_EQ(g.getItem(0)->xy, rect(-5, -10, 15, 30));
    EXPECT_EQ(g.getItem(1)->xy[0][1], (xyrec{11, 26}));
    EXPECT_DOUBLE_EQ(g.getItem(0)->y2, 30);
    EXPECT_EQ(g.getItem(0)->seedx, seedNotComputed);

    // A multiplier of 0 changes nothing.
    EXPECT_TRUE(run(g, 1012, [&](TlabelPopOut& p) { typeInto(*p.fedit, "0"); }));
    EXPECT_EQ(g.getItem(0)->xy, rect(-5, -10, 15, 30));
}

TEST_F(LabelPopOutTest, RotationTurnsClockwiseAsShapelyDoes) {
    // Ninety degrees: the vertex due north of the centre goes due east of it.
    TgobArray g;
    // The box of this line is centred on (-5, 0), so the origin has to be typed in as the centre
    // for the expected places to hold.
    put(g, obLine, {{{0, 10}, {0, -10}, {-10, 0}}});
    EXPECT_TRUE(run(g, 1012, [&](TlabelPopOut& p) {
        typeInto(*p.edit, "0");
        typeInto(*p.yedit, "0");
        typeInto(*p.redit, "90");
    }));
    const Txyvalues& l = g.getItem(0)->xy[0];
    EXPECT_NEAR(l[0].x, 10, 1e-9);
    EXPECT_NEAR(l[0].y, 0, 1e-9);
    // The vertex due west goes due north, which confirms the clockwise sense with a second point.
    EXPECT_NEAR(l[2].x, 0, 1e-9);
    EXPECT_NEAR(l[2].y, 10, 1e-9);

    // Any angle and factor: shapely's anticlockwise rotation by the negative angle, then scale.
    const TpolyXyValues ring{{{3, 1}, {4, 9}, {12, 7}, {9, -2}, {3, 1}}};
    TgobArray h;
    put(h, obPolygon, ring);
    EXPECT_TRUE(run(h, 1012, [&](TlabelPopOut& p) {
        typeInto(*p.edit, "5");
        typeInto(*p.yedit, "2");
        typeInto(*p.redit, "37.5");
        typeInto(*p.fedit, "1.5");
    }));
    const std::string out = home->path() + "/rot.txt";
    // Rotation and an equal scale in x and y about the same centre give the same result in either
    // order, so shapely's order need not match the pop-out's. Shapely closes the ring itself: four
    // points in, five printed, as many as the ring holds.
    ASSERT_EQ(runProgram({"python3", "-c",
                          "from shapely.geometry import Polygon\n"
                          "from shapely import affinity\n"
                          "p = Polygon([(3, 1), (4, 9), (12, 7), (9, -2)])\n"
                          "r = affinity.rotate(p, -37.5, origin=(5, 2))\n"
                          "r = affinity.scale(r, 1.5, 1.5, origin=(5, 2))\n"
                          "for x, y in r.exterior.coords: print('%.12f %.12f' % (x, y))\n"},
                         out),
              0);
    std::istringstream in(slurp(out));
    const Txyvalues& got = h.getItem(0)->xy[0];
    double x = 0, y = 0;
    size_t k = 0;
    for (; in >> x >> y; ++k) {
        // Guards the index if more vertices are printed than the ring has; the count after the
        // loop catches too few, including no output at all.
        ASSERT_LT(k, got.size());
        EXPECT_NEAR(got[k].x, x, 1e-9) << k;
        EXPECT_NEAR(got[k].y, y, 1e-9) << k;
    }
    EXPECT_EQ(k, got.size());
}

TEST_F(LabelPopOutTest, PointsBecomeCirclesOnlyWithARadiusAboveZero) {
    TgobArray g;
    g.addColumn("r", "", 1U);
    // Blank, zero, a usable radius, text and a negative number: only the object at index 2, at x =
    // 200, may become a circle.
    const char* radii[] = {"", "0", "12.5", "abc", "-3"};
    for (int i = 0; i < 5; ++i)
        put(g, obPoint, {{{100.0 * i, 50}}}).setcol(0, radii[i]);
    put(g, obLine, {{{0, 0}, {9, 9}}});
    put(g, obPolygon, rect(0, 0, 5, 5));
    // Both start as the opposite of what is expected, so the checks fail if the script never reads
    // the edit.
    bool editWhenFixed = false, editWhenField = true;
    EXPECT_TRUE(run(g, 1018, [&](TlabelPopOut& p) {
        editWhenFixed = p.edit->enabled();
        // A failed assertion here leaves only the lambda; run still presses OK afterwards.
        ASSERT_EQ(p.fieldbox->count(), 3);
        EXPECT_EQ(p.fieldbox->getItemId(), -99);
        // Item 0 takes the radius from column 0, and the edit for a fixed radius is then disabled.
        // Item -99, chosen at the start, is the fixed radius.
        p.fieldbox->setItemID(0);
        p.doClick(p.fieldbox);
        editWhenField = p.edit->enabled();
    }));
    EXPECT_TRUE(editWhenFixed);
    EXPECT_FALSE(editWhenField);
    for (int i = 0; i < 5; ++i) {
        const Tgob& gob = *g.getItem(i);
        if (i != 2) {
            EXPECT_EQ(gob.obType(), obPoint) << i;
            continue;
        }
        EXPECT_EQ(gob.obType(), obPolygon);
        ASSERT_EQ(gob.xy.size(), 1U);
        const Txyvalues& ring = gob.xy[0];
        // Ninety steps of 4 degrees and the closing vertex. The ring starts due north of the
        // point, at y = 50 + 12.5.
        ASSERT_EQ(ring.size(), 91U);
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_NEAR(ring[0].x, 200, 1e-9);
        EXPECT_NEAR(ring[0].y, 62.5, 1e-9);
        // A quarter of the way round (bearing 88 then 92 degrees) lies east.
        EXPECT_GT(ring[23].x, ring[22].x - 1e-9);
        for (const xyrec& v : ring)
            EXPECT_NEAR(std::hypot(v.x - 200, v.y - 50), 12.5, 1e-9);
        EXPECT_EQ(gob.hJustify(), 6);
        EXPECT_EQ(gob.vJustify(), 6);
        EXPECT_NEAR(gob.y1, 37.5, 1e-9);
    }
    EXPECT_EQ(g.getItem(5)->obType(), obLine);
    EXPECT_EQ(g.getItem(6)->xy, rect(0, 0, 5, 5));

    // A fixed radius reaches every point.
    EXPECT_TRUE(run(g, 1018, [&](TlabelPopOut& p) { typeInto(*p.edit, "5"); }));
    // The object at index 2 was a polygon already after the first run, so this shows the
    // conversion for the other four.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g.getItem(i)->obType(), obPolygon) << i;
}

TEST_F(LabelPopOutTest, LabelAmendments) {
    TgobArray g;
    // Six lines and, last, a polygon, which shows below which amendments are for lines only.
    for (int i = 0; i < 7; ++i)
        put(g, i == 6 ? obPolygon : obLine,
            i == 6 ? rect(0, 0, 4, 4) : TpolyXyValues{{{0.0 + i, 0}, {10.0 + i, 0}}},
            "c" + std::to_string(i));

    // An interval of 3 keeps the captions at 0, 3 and 6, counting from the first object, and
    // empties those between.
    EXPECT_TRUE(run(g, 1104, [&](TlabelPopOut& p) {
        EXPECT_EQ(p.fieldbox->getItemId(), 2);
        p.fieldbox->setItemID(3);
    }));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g.getItem(i)->caption(), i % 3 == 0 ? "c" + std::to_string(i) : "") << i;

    EXPECT_TRUE(run(g, 1103, [&](TlabelPopOut& p) {
        EXPECT_EQ(p.fieldbox->getItemId(), 6);
        EXPECT_EQ(p.fieldbox2->getItemId(), 6);
        p.fieldbox->setItemID(99);
        p.fieldbox2->setItemID(99);
    }));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g.getItem(i)->justifyFlags & 3, 0) << i;
    EXPECT_TRUE(run(g, 1103, [&](TlabelPopOut& p) {
        p.fieldbox->setItemID(2);
        p.fieldbox2->setItemID(8);
    }));
    EXPECT_EQ(g.getItem(0)->hJustify(), 2);
    EXPECT_EQ(g.getItem(0)->vJustify(), 8);

    struct LineCase {
        double across, along;
        int32_t multiply, tipx;
    };
    // A non-zero distance across is stored as 10000 plus the distance, so -20 becomes 9980 and 140
    // becomes 10140; 0 is stored as 3 instead. The position along the line goes into tipx as it
    // is.
    for (const LineCase& c :
         {LineCase{0, 50, 3, 50}, LineCase{-20, 75, 9980, 75}, LineCase{140, 0, 10140, 0}}) {
        EXPECT_TRUE(run(g, 1108, [&](TlabelPopOut& p) {
            p.lineSlider->setPos(c.across);
            p.percentSlider->setPos(c.along);
        }));
        const Tgob& line = *g.getItem(1);
        EXPECT_EQ(line.symbolMultiply, c.multiply) << c.across;
        EXPECT_EQ(line.tipx, c.tipx) << c.across;
        // The offset of 3 that put gave the line is reset, while the polygon below keeps its own.
        EXPECT_EQ(line.labelx, 0);
        EXPECT_EQ(line.labelJustify, 1);
        EXPECT_EQ(g.getItem(6)->symbolMultiply, 100) << "polygons keep theirs";
        EXPECT_EQ(g.getItem(6)->labelx, 3);
    }

    EXPECT_TRUE(run(g, 1101, [&](TlabelPopOut& p) { typeInto(*p.edit, "45"); }));
    EXPECT_EQ(g.getItem(4)->labelRotation, 45);
    // Unreadable text leaves the rotation at 45, unlike the shift, where it counts as 0.
    EXPECT_TRUE(run(g, 1101, [&](TlabelPopOut& p) { typeInto(*p.edit, "x"); }));
    EXPECT_EQ(g.getItem(4)->labelRotation, 45);

    EXPECT_TRUE(run(g, 1102, [&](TlabelPopOut& p) {
        typeInto(*p.edit, "12");
        typeInto(*p.yedit, "-7.5");
    }));
    EXPECT_EQ(g.getItem(6)->labelx, 12);
    EXPECT_EQ(g.getItem(6)->labely, -7.5);
    EXPECT_TRUE(run(g, 1102, [&](TlabelPopOut& p) {
        typeInto(*p.edit, "1");
        typeInto(*p.yedit, "n/a");
    }));
    // One unreadable value rejects the pair: the readable 1 is not taken either.
    EXPECT_EQ(g.getItem(6)->labelx, 12);

    EXPECT_TRUE(run(g, 1105, [&](TlabelPopOut& p) { p.memo->setBar("North|Farm"); }));
    // This caption had been emptied by the interval above, so the new text is written to blank
    // labels too, and the bar stays in it.
    EXPECT_EQ(g.getItem(5)->caption(), "North|Farm");

    std::vector<std::string> arrows;
    EXPECT_TRUE(run(g, 1111, [&](TlabelPopOut& p) {
        for (int32_t i = 0; i < p.fieldbox->count(); ++i)
            arrows.push_back(std::to_string(p.fieldbox->getID(i)));
        p.fieldbox->setItemID(99);
    }));
    // The order of the list is fixed as well as its contents: 99 first, then 8, and no 2.
    EXPECT_EQ(arrows, (std::vector<std::string>{"99", "8", "1", "3", "4", "5", "6", "7"}));
    // Choice 99 is stored as -1; the other one tried, 5, is stored under its own number.
    EXPECT_EQ(g.getItem(3)->tipType, -1);
    EXPECT_TRUE(run(g, 1111, [&](TlabelPopOut& p) { p.fieldbox->setItemID(5); }));
    EXPECT_EQ(g.getItem(3)->tipType, 5);
}

} // namespace
} // namespace qv::test::TlabelPopOut_test

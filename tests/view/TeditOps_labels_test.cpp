#include "SnapFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/ThitList.h"
#include "platform/base/Messages.h"
#include "view/TeditOps.h"

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TeditOps_labels_test {
namespace {

// The edit tool over the snapper's live layer, driven as the view control drives it: the pointer
// hovers (the tool's own snap decides what is under it), the button goes down and up, keys are
// released.
class EditLabels : public SnapFixture {
protected:
    void SetUp() override {
        SnapFixture::SetUp();
        view.tool = 12;
        ops.fview = &view;
        ops.snapper = &sn;
        ops.g = &g;
        ops.onNeedRedrawLiveLayer = {&liveRedraws, &EventCount::on};
        ops.onNeedRefresh = {&repaints, &EventCount::on};
        ops.onLabelMove = {&labelMoves, &EventCount::on};
        ops.onEditLabel = {&editLabel, &EventCount::on};
        ops.onEditMarker = {&editMarker, &EventCount::on};
        ops.onTextBounds = {&textBounds, &EventCount::on};
        sn.onRightClick = {&rightClicks, &EventCount::on};
    }
    // A free caption of a polygon: anchor at pixel (100, 50), a 40 x 12 box to its right.
    Tgob* captioned(const captionBoxRec& rec) {
        Tgob* gob = addLine({{900, 1950}, {910, 1950}, {910, 1960}, {900, 1950}}, obPolygon);
        gob->fcaption = "Label";
        captionBoxRec r = rec;
        r.gob = gob;
        TliveMan::updateCaptionBox(r);
        captions[gob] = r;
        redrawLive();
        return gob;
    }
    static captionBoxRec freeBox() {
        captionBoxRec r;
        r.inx = 100;
        r.iny = 50;
        r.box = TRect{100, 44, 140, 56};
        return r;
    }
    // The pointer comes to the pixel with no button held: the edit tool's hover snaps there.
    void hover(int32_t xi, int32_t yi) {
        pointerOn(xi, yi);
        view.shiftState = 0;
        ops.doMouseMove2(nullptr);
    }
    // The view control's press with the button, where the pointer is now.
    void pressHere(plat::ui::TMouseButton b = plat::ui::TMouseButton::mbLeft) {
        view.downx = view.cursorx;
        view.downy = view.cursory;
        view.button = b;
        view.shiftState =
            b == plat::ui::TMouseButton::mbRight ? plat::ui::ssRight : plat::ui::ssLeft;
        ops.doMouseDown1(nullptr);
    }
    void press(int32_t xi, int32_t yi, plat::ui::TMouseButton b = plat::ui::TMouseButton::mbLeft) {
        hover(xi, yi);
        pressHere(b);
    }
    void moveTo(int32_t xi, int32_t yi) {
        pointerOn(xi, yi);
        ops.doMouseMove2(nullptr);
    }
    void release() {
        ops.doMouseUp1(nullptr);
        view.shiftState = 0;
    }
    void key(uint16_t k) {
        uint16_t code = k;
        ops.doKeyUp(nullptr, code, 0);
    }

    TeditOps ops;
    EventCount liveRedraws, repaints, labelMoves, editLabel, editMarker, textBounds, rightClicks;
};

TEST_F(EditLabels, AFreeCaptionDraggedMovesItsOffsetAndKeepsItsTipOnTheMap) {
    view.setmp(2);
    Tgob* gob = captioned(freeBox());
    gob->tipx = 6;
    gob->tipy = 4;
    press(120, 50);
    ASSERT_EQ(sn.snapType, 10);
    moveTo(125, 50);
    moveTo(130, 50);
    // The caption box follows the pointer while the offset waits for the release.
    EXPECT_EQ(sn.snapBox.inx, 110);
    EXPECT_EQ(sn.snapBox.box.left, 110);
    EXPECT_EQ(labelMoves.n, 2);
    EXPECT_EQ(gob->labelx, 0);
    release();
    EXPECT_DOUBLE_EQ(gob->labelx, 20);
    EXPECT_DOUBLE_EQ(gob->labely, 0);
    EXPECT_DOUBLE_EQ(gob->tipx, -14);
    EXPECT_DOUBLE_EQ(gob->tipy, 4);
    EXPECT_EQ(sn.snapType, 0);
    EXPECT_EQ(editLabel.n, 0);
    EXPECT_GE(liveRedraws.n, 1);
}

TEST_F(EditLabels, ATextDraggedByItsAnchorMovesItsVertices) {
    view.setmp(2);
    Tgob* text = addLine({{1000, 2000}, {1030, 2000}}, obText);
    // The text's caption is its own box round its anchor.
    captionBoxRec rec;
    rec.inx = 100;
    rec.iny = 50;
    rec.box = TRect{96, 48, 104, 52};
    rec.gob = text;
    TliveMan::updateCaptionBox(rec);
    captions[text] = rec;
    redrawLive();
    press(101, 50);
    ASSERT_EQ(sn.snapType, 10);
    moveTo(106, 48);
    moveTo(111, 45);
    EXPECT_DOUBLE_EQ(text->xy[0][0].x, 1020);
    EXPECT_DOUBLE_EQ(text->xy[0][0].y, 2010);
    EXPECT_DOUBLE_EQ(text->xy[0][1].x, 1050);
    EXPECT_EQ(textBounds.n, 2);
    EXPECT_EQ(textBounds.last, text);
    release();
}

TEST_F(EditLabels, AClickInsideACaptionOpensItForEditingAndMovesNothing) {
    Tgob* gob = captioned(freeBox());
    press(120, 50);
    ASSERT_EQ(sn.snapType, 10);
    // Within the snap distance of the press the pointer's wobble is no drag.
    moveTo(123, 51);
    release();
    EXPECT_EQ(editLabel.n, 1);
    EXPECT_EQ(editLabel.last, gob);
    EXPECT_EQ(ops.editIndex, g.IndexOf(gob));
    EXPECT_EQ(gob->labelx, 0);
    EXPECT_EQ(sn.snapXi, sn.snapBox.inx) << "the mark goes to the caption's anchor";
    EXPECT_EQ(sn.snapYi, sn.snapBox.iny);
}

TEST_F(EditLabels, AnOutlineClickStraightensAndAnOutlineDragTurnsByThePointersAngle) {
    // Unrotated: a press on the box's right edge is on the outline, level with the anchor.
    Tgob* gob = captioned(freeBox());
    press(139, 50);
    ASSERT_EQ(sn.snapType, 11);
    moveTo(139, 30);
    moveTo(100, 11);
    EXPECT_NEAR(gob->labelRotation, 90, 1e-9) << "a quarter turn anticlockwise on the screen";
    release();
    EXPECT_NEAR(gob->labelRotation, 90, 1e-9);

    // A click on the outline of the turned caption straightens it.
    captionBoxRec turned = freeBox();
    turned.gob = gob;
    TliveMan::updateCaptionBox(turned);
    captions[gob] = turned;
    redrawLive();
    const TPoint edge = turned.pt[1];
    press(edge.x, edge.y);
    ASSERT_EQ(sn.snapType, 11);
    release();
    EXPECT_EQ(gob->labelRotation, 0);
}

TEST_F(EditLabels, AClickOnACalloutTipRemovesItOnlyNearTheAnchorAndARightClickAlways) {
    // The box lies left of the anchor so that the tip to its right is outside it.
    captionBoxRec rec;
    rec.inx = 100;
    rec.iny = 50;
    rec.box = TRect{50, 44, 90, 56};
    struct Case {
        const char* name;
        double tipPixels;
        bool right;
        bool removed;
    };
    const Case cases[] = {
        {"5 pixels", 5, false, true},
        {"15 pixels", 15, false, false},
        {"15 pixels, right button", 15, true, true},
    };
    Tgob* gob = captioned(rec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gob->tipx = c.tipPixels;
        gob->tipy = 0;
        hover(100 + static_cast<int32_t>(c.tipPixels), 50);
        ASSERT_EQ(sn.snapType, 12);
        if (!c.right)
            pressHere();
        if (c.right) {
            pressHere(plat::ui::TMouseButton::mbRight);
            EXPECT_FALSE(ops.fdragging);
            EXPECT_EQ(sn.snapType, 0);
            EXPECT_EQ(g.hits().count(), 0);
        }
        release();
        EXPECT_EQ(gob->tipx == 0, c.removed);
    }
    EXPECT_EQ(rightClicks.n, 0) << "a right click on a tip opens no menu";
    // A right click inside the caption is no tip's: it opens the edit menu and leaves the
    // caption as it was.
    gob->tipx = 15;
    press(70, 50, plat::ui::TMouseButton::mbRight);
    EXPECT_EQ(rightClicks.n, 1);
    EXPECT_EQ(sn.snapType, 0);
    release();
    EXPECT_EQ(gob->tipx, 15);
}

TEST_F(EditLabels, ADraggedTipFollowsThePointerFromTheAnchor) {
    captionBoxRec rec;
    rec.inx = 100;
    rec.iny = 50;
    rec.box = TRect{50, 44, 90, 56};
    Tgob* gob = captioned(rec);
    gob->tipx = 15;
    press(115, 50);
    ASSERT_EQ(sn.snapType, 12);
    moveTo(130, 70);
    EXPECT_DOUBLE_EQ(gob->tipx, 30);
    EXPECT_DOUBLE_EQ(gob->tipy, -20);
    EXPECT_EQ(sn.snapXi, 130);
    release();
    EXPECT_DOUBLE_EQ(gob->tipx, 30) << "a drag is no click";
}

// A line from (900, 2000) eastwards with its caption on the line (mode 1) or beside it.
class EditLineLabels : public EditLabels {
protected:
    Tgob* lineWithCaption(const Txyvalues& xy, int32_t mode, double fontHt) {
        Tgob* gob = addLine(xy);
        gob->fcaption = "Road";
        gob->symbolMultiply = mode;
        captionBoxRec r;
        r.inx = 50;
        r.iny = 50;
        r.box = TRect{40, 44, 60, 56};
        r.linelabelmode = mode;
        r.fontHt = fontHt;
        r.gob = gob;
        TliveMan::updateCaptionBox(r);
        captions[gob] = r;
        redrawLive();
        return gob;
    }
};

TEST_F(EditLineLabels, ACaptionOnItsLineSlidesToWhereThePointerMeetsTheLine) {
    struct Case {
        const char* name;
        Txyvalues line;
        int32_t x;
        double tipx;
    };
    const Case cases[] = {
        {"past the end", {{900, 2000}, {960, 2000}, {1000, 2000}}, 130, 100},
        {"a quarter along", {{900, 2000}, {960, 2000}, {1000, 2000}}, 25, 25},
        {"no length", {{940, 2000}, {940, 2000}}, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.clear();
        captions.clear();
        Tgob* gob = lineWithCaption(c.line, 1, 10);
        press(50, 50);
        ASSERT_EQ(sn.snapType, 10);
        moveTo(c.x, 42);
        EXPECT_NEAR(gob->tipx, c.tipx, 1e-9);
        // The caption sits on the foot point.
        EXPECT_EQ(sn.snapBox.inx, sn.lineXi);
        EXPECT_EQ(sn.snapBox.iny, 50);
        EXPECT_EQ(sn.lineYi, 50);
        release();
        EXPECT_NEAR(gob->tipx, c.tipx, 1e-9);
        EXPECT_EQ(gob->labelx, 0) << "a caption on its line has no free offset";
    }
}

TEST_F(EditLineLabels, AnOffsetCaptionKeepsItsDistanceInHundredthsOfItsFontHeight) {
    struct Case {
        const char* name;
        int32_t y;
        double fontHt;
        int32_t stored;
    };
    // The line runs east through pixel row 50: a pointer above it is on its left.
    const Case cases[] = {
        {"two font heights left", 30, 10, 10200},
        {"two font heights right", 70, 10, 9800},
        {"half a font height left", 45, 10, 10050},
        {"no font height", 30, 0, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.clear();
        captions.clear();
        Tgob* gob = lineWithCaption({{900, 2000}, {1100, 2000}}, 10000, c.fontHt);
        press(50, 50);
        ASSERT_EQ(sn.snapType, 10);
        moveTo(60, c.y);
        EXPECT_EQ(gob->symbolMultiply, c.stored);
        EXPECT_NEAR(gob->tipx, 30, 1e-9);
        EXPECT_EQ(sn.snapBox.iny, c.y) << "the caption stays beside the line";
        release();
    }
}

// An undo replaces every object while the button is still down, and the live layer is drawn
// again. The new object may be given the freed object's memory: always so when the collection
// keeps its objects for a refill.
TEST_F(EditLineLabels, ACaptionHeldWhileItsObjectIsFreedIsLetGo) {
    struct Case {
        const char* name;
        bool refill;
    };
    for (const Case& c : {Case{"cleared", false}, Case{"refilled in place", true}}) {
        SCOPED_TRACE(c.name);
        g.clear();
        captions.clear();
        labelMoves.n = 0;
        editLabel.n = 0;
        Tgob* gob = lineWithCaption({{900, 2000}, {1100, 2000}}, 1, 10);
        press(50, 50);
        ASSERT_EQ(sn.snapType, 10);
        ASSERT_EQ(sn.snapBox.gob, gob);
        if (c.refill)
            g.clearForRefill();
        else
            g.clear();
        captions.clear();
        Tgob* next = addLine({{900, 1990}, {1100, 1990}});
        g.endRefill();
        const double tipx = next->tipx;
        if (c.refill) {
            ASSERT_EQ(next, gob);
        }
        redrawLive();
        moveTo(80, 50);
        release();
        EXPECT_EQ(labelMoves.n, 0);
        EXPECT_EQ(editLabel.n, 0);
        EXPECT_EQ(next->tipx, tipx) << "the new object is not taken for the old one";
        EXPECT_EQ(next->xy[0].size(), 2u);
    }
}

// An undo refills the collection in place and the redraw it asks for has not come yet: the
// caption records of the last redraw still name the freed object, whose memory the new object
// has. A click where the old caption was neither opens nor moves the new object's caption, the
// painting outlines no caption of the selected new object there, and the caption editor's and
// the edit painting's look-ups find no record for it. The next redraw gives it its own, where
// its caption is drawn.
TEST_F(EditLabels, ACaptionRecordOfAFreedObjectIsNotTakenForTheObjectInItsMemory) {
    TcanvasBitmap top{200, 100};
    TcanvasBitmap shown{200, 100};
    ops.topbm = &top.bitmap();
    ops.fcanvas = &shown.canvas();
    const auto painted = [&](int32_t x, int32_t y) {
        ops.doPaint2(nullptr);
        return top.bitmap().pixel(x, y);
    };
    Tgob* gob = captioned(freeBox());
    g.clearForRefill();
    captions.clear();
    Tgob* next = addLine({{960, 1970}, {980, 1970}});
    next->fcaption = "Other";
    next->state = 4;
    g.endRefill();
    ASSERT_EQ(next, gob);
    const TColor onOldOutline = painted(120, 44);
    hover(120, 50);
    EXPECT_NE(sn.snapType, 10);
    pressHere();
    release();
    EXPECT_EQ(editLabel.n, 0);
    EXPECT_EQ(labelMoves.n, 0);
    captionBoxRec rec;
    EXPECT_FALSE(lm.findCaption(next, rec));
    EXPECT_EQ(lm.captionFor(next), nullptr);

    captionBoxRec own = freeBox();
    own.inx = 60;
    own.iny = 20;
    own.box = TRect{60, 14, 100, 26};
    own.gob = next;
    TliveMan::updateCaptionBox(own);
    captions[next] = own;
    redrawLive();
    ASSERT_TRUE(lm.findCaption(next, rec));
    EXPECT_EQ(rec.box, own.box);
    EXPECT_EQ(onOldOutline, painted(120, 44));
    EXPECT_NE(painted(80, 14), onOldOutline) << "the selected object's caption outlined";
    hover(120, 50);
    EXPECT_NE(sn.snapType, 10);
    hover(80, 20);
    EXPECT_EQ(sn.snapType, 10);
    EXPECT_EQ(sn.snapBoxGob(), next);
}

TEST_F(EditLabels, ArrowKeysOverACaptionStepItsJustification) {
    Tgob* gob = captioned(freeBox());
    struct Step {
        const char* name;
        uint16_t key;
        int32_t h, v;
    };
    // From the centre each key goes to its side, and pressed again back to the centre.
    const Step steps[] = {
        {"Up", plat::ui::VK_UP, 6, 0},           {"Up again", plat::ui::VK_UP, 6, 6},
        {"Down", plat::ui::VK_DOWN, 6, 8},       {"Down again", plat::ui::VK_DOWN, 6, 6},
        {"Left", plat::ui::VK_LEFT, 2, 6},       {"Right from the left", plat::ui::VK_RIGHT, 6, 6},
        {"Right", plat::ui::VK_RIGHT, 0, 6},     {"Left from the right", plat::ui::VK_LEFT, 6, 6},
        {"Up then Down", plat::ui::VK_UP, 6, 0}, {"Down from the top", plat::ui::VK_DOWN, 6, 6},
    };
    hover(120, 50);
    ASSERT_EQ(sn.snapType, 10);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        key(s.key);
        EXPECT_EQ(gob->fHjustify, s.h);
        EXPECT_EQ(gob->fVjustify, s.v);
    }
    EXPECT_EQ(gob->justifyFlags & 3, 3) << "the caption's own justification now wins";
    // Away from a caption the arrows are the navigation tool's.
    hover(190, 90);
    ASSERT_NE(sn.snapType, 10);
    key(plat::ui::VK_UP);
    EXPECT_EQ(gob->fVjustify, 6);
}

TEST_F(EditLabels, AMarkerDragsWithThePointerAndAClickOpensIt) {
    lm.markers().add(1000, 2000);
    Tgob* marker = lm.markers().getitem(0);
    press(100, 50);
    ASSERT_EQ(sn.snapType, 14);
    moveTo(102, 51);
    EXPECT_EQ(marker->xy[0][0].x, 1000) << "not moved within the snap distance";
    moveTo(120, 40);
    EXPECT_DOUBLE_EQ(marker->xy[0][0].x, 1020);
    EXPECT_DOUBLE_EQ(marker->xy[0][0].y, 2010);
    EXPECT_DOUBLE_EQ(marker->x1, 1020);
    EXPECT_DOUBLE_EQ(marker->y2, 2010);
    release();
    EXPECT_EQ(editMarker.n, 0);
    EXPECT_EQ(sn.snapType, 0);

    press(120, 40);
    ASSERT_EQ(sn.snapType, 14);
    release();
    EXPECT_EQ(editMarker.n, 1);
    EXPECT_EQ(editMarker.last, marker);
}

} // namespace
} // namespace qv::test::TeditOps_labels_test

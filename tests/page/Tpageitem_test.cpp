/*
 * Checks the tree of page items: how boxes move and stretch with their parents, how they are
 * ordered and re-parented, and how their millimetres become page positions and screen pixels. The
 * later tests, named PanelData, check the "key=value" lines that store an item's panel settings.
 * Most geometry tests start from the small Page fixture, change one item through its setters and
 * read the results back from it or its relatives. Stored positions run down from the parent's top
 * left corner, while gety and the arrow offsets run upwards.
 */
#include "foundation/Tview.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::test::Tpageitem_test {
namespace {

// A page of 200 x 100 mm with one child panel at (10, 20) mm, 50 x 40 mm.
struct Page {
    // The furniture must be declared before root, which is a reference to the item it holds.
    Tfurniture f;
    Tpageitem& root = *f.root;
    Tpageitem* child = nullptr;
    Page() {
        // The sizes are written straight to the fields, not through setwidth and setheight, so no
        // resize rule acts while the page is being set up.
        root.fwidth = 200;
        root.fheight = 100;
        // add returns the new item's index, which getItem turns into a pointer.
        child = root.getItem(root.add());
        child->leftmm = 10;
        child->topmm = 20;
        child->fwidth = 50;
        child->fheight = 40;
    }
};

TEST(Tpageitem, AnchoredChildrenFollowTheirParentsResize) {
    struct Case {
        const char* what;
        TanchorSet anchors;
        bool width; // change the width, else the height
        double to;
        double left, top, w, h;
    };
    const TanchorSet all = anTopLeft | anTopRight | anBottomRight | anBottomLeft;
    // The parent starts at 200 x 100. Widened to 260, a right-anchored child moves from 10 to 70
    // and a fully anchored one grows from 50 to 110. Narrowed to 150, the right-anchored child
    // goes to -40: positions may turn negative, but sizes stop at 1. Narrowed to 100, the
    // stretched width would be -50 and becomes 1.
    const Case cases[] = {
        {"top left stays", anTopLeft, true, 260, 10, 20, 50, 40},
        {"right anchored moves", anTopRight | anBottomRight, true, 260, 70, 20, 50, 40},
        {"right anchored moves back", anTopRight, true, 150, -40, 20, 50, 40},
        {"all corners stretch", all, true, 260, 10, 20, 110, 40},
        {"all corners shrink to 1 mm", all, true, 100, 10, 20, 1, 40},
        {"bottom anchored moves", anBottomLeft, false, 130, 10, 50, 50, 40},
        {"top and bottom stretch", anTopLeft | anBottomLeft, false, 130, 10, 20, 50, 70},
        {"height never below 1 mm", all, false, 30, 10, 20, 50, 1},
    };
    for (const Case& c : cases) {
        // A new page for each case, as a resize changes the child for good.
        Page p;
        p.child->setanchor(c.anchors);
        Tpageitem* grand = p.child->getItem(p.child->add());
        // The grandchild fills the child exactly and is anchored at all corners, so its width
        // should track the child's through each case.
        grand->setanchor(all);
        grand->leftmm = 0;
        grand->topmm = 0;
        grand->fwidth = 50;
        grand->fheight = 40;
        if (c.width)
            p.root.setwidth(c.to);
        else
            p.root.setheight(c.to);
        EXPECT_DOUBLE_EQ(p.child->leftmm, c.left) << c.what;
        EXPECT_DOUBLE_EQ(p.child->topmm, c.top) << c.what;
        EXPECT_DOUBLE_EQ(p.child->fwidth, c.w) << c.what;
        EXPECT_DOUBLE_EQ(p.child->fheight, c.h) << c.what;
        // The child's own children follow it through the same operation.
        EXPECT_GE(grand->fwidth, 1) << c.what;
        EXPECT_GE(grand->fheight, 1) << c.what;
        // If the child grows to 110, the grandchild gains the same 60 and is 110 too; if the child
        // shrinks to 1, so does the grandchild.
        EXPECT_DOUBLE_EQ(grand->fwidth, std::max(1.0, 50 + (p.child->fwidth - 50))) << c.what;
    }
    Page p;
    p.root.setwidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(p.root.fwidth, 200) << "a width that is no number is ignored";
}

TEST(Tpageitem, PagePositionsAndCentring) {
    Page p;
    Tpageitem* inner = p.child->getItem(p.child->add());
    inner->leftmm = 5;
    inner->topmm = 6;
    inner->fwidth = 10;
    inner->fheight = 8;
    // getx adds up the offsets from the page's left edge, 10 + 5. gety measures up from the page's
    // bottom, so the top offsets 20 + 6 are taken from the height of 100.
    EXPECT_DOUBLE_EQ(inner->getx(), 15);
    EXPECT_DOUBLE_EQ(inner->gety(), 100 - 26);
    // The setters take page positions and store offsets within the parent: 30 less the child's 10
    // leaves 20. For y, 50 from the bottom is 50 from the top, less the child's 20 leaves 30.
    inner->setx(30);
    inner->sety(50);
    EXPECT_DOUBLE_EQ(inner->leftmm, 20);
    EXPECT_DOUBLE_EQ(inner->topmm, 30);

    inner->centreH = true;
    inner->centreV = true;
    // A value far outside the parent, which would show at once if getx still used it.
    inner->leftmm = 999;
    // Half the spare width, (50 - 10) / 2 = 20, is added to the child's own left of 10. Vertically
    // the spare half is (40 - 8) / 2 = 16.
    EXPECT_DOUBLE_EQ(inner->getx(), 10 + 20) << "centring overrides leftmm on every read";
    EXPECT_DOUBLE_EQ(inner->gety(), 100 - 20 - 16);
    inner->setx(0);
    inner->sety(0);
    EXPECT_DOUBLE_EQ(inner->getx(), 30) << "setx is ignored while centred";
    p.child->setwidth(80);
    // The spare half is now (80 - 10) / 2 = 35, worked out at the time of reading.
    EXPECT_DOUBLE_EQ(inner->getx(), 10 + 35) << "centring follows a later size change";
}

TEST(Tpageitem, AspectCouplesWidthAndHeightUnlessTheWidthIsFixed) {
    Page p;
    // The aspect is width over height: a width of 100 gives a height of 50, and a height of 30
    // gives a width of 60.
    p.child->aspect = 2;
    p.child->setwidth(100);
    EXPECT_DOUBLE_EQ(p.child->fheight, 50);
    p.child->setheight(30);
    EXPECT_DOUBLE_EQ(p.child->fwidth, 60);
    // A fixed width switches the coupling off in both directions, so each setter then changes its
    // own side only.
    p.child->fixedwidth = true;
    p.child->setwidth(100);
    EXPECT_DOUBLE_EQ(p.child->fheight, 30);
    p.child->setheight(70);
    EXPECT_DOUBLE_EQ(p.child->fwidth, 100);
}

TEST(Tpageitem, OnlyTextLikeItemsWithAnOffsetHaveAnArrow) {
    const std::pair<int32_t, bool> types[] = {
        {piPanel, true},     {piMap, false}, {piRichText, true},  {piNorth, false},
        {piScaleBar, false}, {piText, true}, {piMetafile, false}, {piLegend, false},
        {piImage, true},     {piWord, true}};
    for (const auto& [type, arrow] : types) {
        Tpageitem it;
        it.setType(type);
        // The flag alone is not enough: an arrow also needs an offset, and one that is zero in x
        // but not in y will do.
        it.arrowUsed = true;
        EXPECT_FALSE(it.getArrow()) << type << " without an offset";
        it.arrowymm = 3;
        EXPECT_EQ(it.getArrow(), arrow) << type;
    }
}

TEST(Tpageitem, SetTypeMakesTheSettingsAndMargins) {
    Page p;
    Tpageitem& c = *p.child;
    c.setType(piMap);
    ASSERT_NE(c.mapData, nullptr);
    // The settings point back to their item, so this link must name the item that owns them.
    EXPECT_EQ(c.mapData->p, &c);
    EXPECT_EQ(c.fanchor, anTopLeft | anTopRight | anBottomRight | anBottomLeft);
    EXPECT_EQ(p.f.mapViews.size(), 1U) << "the page's map views are rebuilt";
    EXPECT_DOUBLE_EQ(c.marginmm, 0);
    // Changing the type drops the settings of the old type and makes those of the new one, so a
    // pointer to mapData must not be kept across setType.
    c.setType(piText);
    EXPECT_EQ(c.mapData, nullptr);
    ASSERT_NE(c.textData, nullptr);
    EXPECT_DOUBLE_EQ(c.marginmm, 2);
    c.setType(piImage);
    EXPECT_NE(c.rtfData, nullptr);
    c.clear();
    EXPECT_EQ(c.rtfData, nullptr) << "clear frees the rich text";
    EXPECT_EQ(c.ftype, piImage) << "the type stays";
}

TEST(Tpageitem, DrawingOrderMovesAndAdoption) {
    Page p;
    // Boxes apart from each other: the page re-parented by containment after each move keeps
    // them all under the root.
    Tpageitem* b = p.root.getItem(p.root.add());
    Tpageitem* c = p.root.getItem(p.root.add());
    for (Tpageitem* it : {b, c}) {
        it->fwidth = 20;
        it->fheight = 20;
    }
    b->leftmm = 100;
    c->leftmm = 150;
    Tpageitem* a = p.child;
    // Index 0 is the back. The moves return false when the item is already where it was asked to
    // go.
    EXPECT_FALSE(p.root.sendToBack(a)) << "already at the back";
    EXPECT_FALSE(p.root.bringToFront(c));
    // From a, b, c the order becomes c, a, b; then c, b, a as a goes forward; c, a, b as it goes
    // back; and a, b, c again at the end.
    EXPECT_TRUE(p.root.sendToBack(c));
    EXPECT_EQ(p.root.indexOf(c), 0);
    EXPECT_EQ(p.root.indexOf(a), 1);
    EXPECT_TRUE(p.root.bringForwardOne(a));
    EXPECT_EQ(p.root.indexOf(a), 2);
    EXPECT_TRUE(p.root.sendBackOne(a));
    EXPECT_EQ(p.root.indexOf(a), 1);
    EXPECT_TRUE(p.root.bringToFront(c));
    EXPECT_EQ(p.root.indexOf(c), 2);

    // Given an existing item, add moves it under the new parent and returns its index there, so
    // the root loses one child.
    EXPECT_EQ(b->add(a), 0);
    EXPECT_EQ(a->parent, b);
    EXPECT_EQ(p.root.getCount(), 2);
    EXPECT_EQ(a->id, 2) << "renumbered in pre-order: root, b, a, c";
    EXPECT_EQ(c->id, 3);
    // Accepting this would make a loop in the tree. The refusal returns -1 and leaves the parents
    // as they were.
    EXPECT_EQ(a->add(b), -1) << "an ancestor cannot move under its descendant";
    EXPECT_EQ(b->parent, &p.root);
    // Deleting b takes its child a with it, so c is the only item left under the root and its
    // number falls from 3 to 1.
    p.root.deleteItem(b);
    EXPECT_EQ(p.root.getCount(), 1);
    EXPECT_EQ(c->id, 1);
}

TEST(Tpageitem, EqualBoxesContainEachOther) {
    Page p;
    Tpageitem* twin = p.root.getItem(p.root.add());
    twin->leftmm = 10;
    twin->topmm = 20;
    twin->fwidth = 50;
    twin->fheight = 40;
    // The argument is the inner box: x.isContained(y) asks whether y lies within x. Shared edges
    // count as inside, so two equal boxes each contain the other, and code that picks a parent
    // this way cannot rely on one answer.
    EXPECT_TRUE(p.child->isContained(*twin));
    EXPECT_TRUE(twin->isContained(*p.child));
    twin->fwidth = 50.5;
    EXPECT_TRUE(twin->isContained(*p.child));
    EXPECT_FALSE(p.child->isContained(*twin));
    EXPECT_TRUE(p.root.isContained(*twin));
}

TEST(Tpageitem, ScreenAndInnerBoxesOnAPageView) {
    Page p;
    Tview view;
    // The view is 2000 x 1000 px at 10 px per mm, so the 200 x 100 mm page fills it. Its centre is
    // given in metres: 0.1 and 0.05 are the page's middle at 100 and 50 mm.
    view.box = {0, 0, 2000, 1000};
    view.setppmm(10);
    view.setscale(1);
    view.centrex = 0.1;
    view.centrey = 0.05;
    const TRect b = p.child->screenBox(view);
    EXPECT_EQ(b, (TRect{100, 200, 600, 600}));
    // screenBox also works out the arrow's tip as a side effect; -100 is what it leaves when there
    // is no arrow offset. It must be called again after an offset changes.
    EXPECT_EQ(p.child->arrowXi, -100);
    p.child->arrowxmm = 5;
    p.child->arrowymm = 10;
    (void)p.child->screenBox(view);
    // The tip is measured from the box's centre at (350, 400): 5 mm to the right adds 50 px and 10
    // mm up takes off 100.
    EXPECT_EQ(p.child->arrowXi, 350 + 50);
    EXPECT_EQ(p.child->arrowYi, 400 - 100) << "arrow offsets run upwards";
    p.child->marginmm = 2;
    p.child->leftMargin4 = 5;
    // The 2 mm margin takes 20 px off each side except the left, where the side's own 5 mm
    // replaces it rather than adding to it: 100 + 50 = 150.
    EXPECT_EQ(p.child->innerBox(view), (TRect{150, 220, 580, 580}));
    p.child->setType(piMap);
    p.child->mapData->collarType = 4;
    // Collar type 4 gives 13 mm, so 130 px come off each side; the left margin of 5 mm set before
    // no longer counts.
    EXPECT_EQ(p.child->innerBox(view), (TRect{230, 330, 470, 470}))
        << "a map's margin is its collar's";
}

TEST(PanelData, PanelKeysRoundTripByteExact) {
    Tpageitem it;
    it.leftmm = 10;
    it.topmm = 12.5;
    it.fwidth = 80;
    it.fheight = 60;
    it.arrowUsed = true;
    it.arrowxmm = -3;
    it.arrowSizemm = 5;
    it.arrowCurve = 20;
    it.arrowType = 5;
    it.marginmm = 2;
    it.rightMargin4 = 1.5;
    it.linecolour = 255;
    it.colour = -1;
    it.opacity = 40;
    it.edges = 20;
    it.centreV = true;
    it.filename = "/maps/a.png";
    it.uid = 77;
    it.realsize = true;
    // Combined here in the opposite order to the saved text: the corners are written in a fixed
    // order, top left first.
    it.fanchor = anBottomRight | anTopLeft;
    TStringList out;
    it.saveToList(out);
    // The text also fixes the order of the keys. Settings still at zero or off are left out, such
    // as the arrow's y offset and horizontal centring.
    const std::string expected =
        "left mm=10.000000\r\ntop mm=12.500000\r\nwidth mm=80.000000\r\nheight mm=60.000000\r\n"
        "arrow used=yes\r\narrow x mm=-3.000000\r\narrow size mm=5.000000\r\narrow curve=20\r\n"
        "arrow head=5\r\nmargin mm=2.000000\r\nright margin=1.500000\r\n"
        "line width=0.200000\r\nline colour=255\r\npanel colour=-1\r\npanel opacity=40\r\n"
        "edges=20\r\ncentred vertically=yes\r\nfilename=/maps/a.png\r\nuid=77\r\n"
        "real size=yes\r\nanchor=top left,bottom right\r\n";
    EXPECT_EQ(out.text(), expected);
    Tpageitem back;
    back.loadFromList(out);
    TStringList again;
    back.saveToList(again);
    EXPECT_EQ(again.text(), expected);

    // An untouched item still writes its box, line, colour, opacity, edges and anchor, even though
    // they hold their defaults.
    Tpageitem plain;
    TStringList defaults;
    plain.saveToList(defaults);
    EXPECT_EQ(defaults.text(), "left mm=10.000000\r\ntop mm=10.000000\r\nwidth mm=100.000000\r\n"
                               "height mm=100.000000\r\nline width=0.200000\r\nline colour=-1\r\n"
                               "panel colour=16777215\r\npanel opacity=100\r\nedges=30\r\n"
                               "anchor=top left\r\n");
}

TEST(PanelData, ReadingKeys) {
    struct Case {
        const char* lines;
        const char* check;
    };
    auto read = [](const char* text) {
        TStringList l;
        l.setText(text);
        auto it = std::make_unique<Tpageitem>();
        it->loadFromList(l);
        return it;
    };
    // The older names "border width", "border colour" and "opacity" are still read when the
    // panel's own key is absent.
    EXPECT_DOUBLE_EQ(read("border width=0.7")->linewidth, 0.7);
    EXPECT_EQ(read("border colour=255")->linecolour, 255);
    EXPECT_EQ(read("opacity=30")->opacity, 30);
    EXPECT_EQ(read("panel opacity=30\npanel opacity=60")->opacity, 60) << "the last wins";
    // A map item's section holds its collar's opacity and border under the older names too:
    // the panel's own keys win wherever those stand.
    EXPECT_EQ(read("panel opacity=30\nopacity=60")->opacity, 30);
    EXPECT_DOUBLE_EQ(read("border width=0.8\nline width=0.3")->linewidth, 0.3);
    EXPECT_EQ(read("line colour=0\nborder colour=255")->linecolour, 0);
    EXPECT_EQ(read("panel colour=none")->colour, -1);
    EXPECT_EQ(read("Panel colour=0")->colour, 16777215) << "keys are matched exactly";
    // Words that name no corner are skipped, and a list that names none gives top left. A list
    // with corners replaces that default instead of adding to it, and a space after the comma does
    // no harm.
    const std::pair<const char*, TanchorSet> anchors[] = {
        {"anchor=", anTopLeft},
        {"anchor=left,middle", anTopLeft},
        {"anchor=bottom right, top left", anTopLeft | anBottomRight},
        {"anchor=top right,bottom left", anTopRight | anBottomLeft}};
    for (const auto& [line, set] : anchors)
        EXPECT_EQ(read(line)->fanchor, set) << line;
    EXPECT_EQ(r_furniture::TpanelData::anchorText(anBottomRight | anTopLeft),
              "top left,bottom right");

    auto realsize = read("uid=0\nreal size=yes");
    TStringList out;
    realsize->saveToList(out);
    EXPECT_FALSE(read(out.text().c_str())->realsize) << "real size is not kept without a uid";

    // Numbers that are no finite value keep the default; negative sizes read as 0.
    auto odd = read("width mm=nan\nheight mm=-5\nleft mm=1e999\ntop mm=inf\nmargin mm=-1");
    EXPECT_DOUBLE_EQ(odd->fwidth, 100);
    EXPECT_DOUBLE_EQ(odd->fheight, 0);
    // 1e999 overflows to infinity, so it counts as no finite value and the default of 10 stays.
    EXPECT_DOUBLE_EQ(odd->leftmm, 10);
    EXPECT_DOUBLE_EQ(odd->topmm, 10);
    EXPECT_DOUBLE_EQ(odd->marginmm, 0);

    // Version 3 lists keep the keys down to the file name and read none from "uid" on.
    TStringList v3;
    v3.setText("left mm=4\nfilename=x.emf\nuid=5\npanel colour=255");
    Tpageitem old;
    // Set before loading, because the version decides how far down the keys are read.
    old.version = 3;
    old.loadFromList(v3);
    EXPECT_DOUBLE_EQ(old.leftmm, 4);
    EXPECT_EQ(old.filename, "x.emf");
    EXPECT_EQ(old.uid, 0);
    EXPECT_EQ(old.colour, 16777215);
}

TEST(PanelData, ClearKeepsTheListedFields) {
    Tpageitem it;
    it.leftMargin4 = 3;
    it.aspect = 1.5;
    it.centreH = true;
    it.arrowUsed = true;
    it.arrowxmm = 4;
    it.colour = 5;
    it.fwidth = 7;
    // The qualified name runs the base class's clear alone, past the item's own, which resets
    // more.
    it.r_furniture::TpanelData::clear();
    EXPECT_DOUBLE_EQ(it.leftMargin4, 3);
    EXPECT_DOUBLE_EQ(it.aspect, 1.5);
    EXPECT_TRUE(it.centreH);
    EXPECT_TRUE(it.arrowUsed);
    EXPECT_DOUBLE_EQ(it.arrowxmm, 4);
    // Fields outside the kept ones return to their defaults: the colour from 5 to white and the
    // width from 7 to 100.
    EXPECT_EQ(it.colour, 16777215);
    EXPECT_DOUBLE_EQ(it.fwidth, 100);
    it.clear();
    EXPECT_FALSE(it.arrowUsed) << "the item's clear resets the arrow";
    EXPECT_DOUBLE_EQ(it.arrowxmm, 0);
    // Centring survives the item's own clear as well, so reusing a cleared item means resetting it
    // by hand.
    EXPECT_TRUE(it.centreH);
}

} // namespace
} // namespace qv::test::Tpageitem_test

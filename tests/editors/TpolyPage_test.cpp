/*
 * Drives the polygon fill page and the dot page through their controls and checks the codes that
 * arrive in a style entry, which controls a choice enables, and the drawn preview. A typical test
 * makes sources for object type 6, creates a page on the fixture's form, binds the two, operates a
 * control through a fixture helper and reads the entry back. Sizes arrive as hundredths, opacities
 * as plain percent, and the dot page's randomness as percent times 100. Each test deletes its page
 * itself, while the sources it was bound to are still in scope.
 */
#include "editors/StylePageFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "editors/TpolyPage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test::TpolyPage_test {
namespace {

class TpolyPageTest : public StylePageFixture {
protected:
    // Hands over a page that is placed on the form but not yet bound, so a test can still set
    // handlers or a picture before the first values load. The caller deletes it.
    TpolyPage* newPoly() {
        auto* p = new TpolyPage(form.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 400, 300);
        return p;
    }
    TdotPage* newDots() {
        auto* p = new TdotPage(form.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 400, 300);
        return p;
    }
};

// Every control of the fill page writes its own code, reals in hundredths, through each binder.
TEST_F(TpolyPageTest, FillControlsWriteTheirCodes) {
    using P = TpolyPage;
    // A row holds a name, the action on the control, the code to look at and the integer expected
    // there. Edge width 0.5 must arrive as 50 under 610, but opacity 35 stays 35 under 602.
    runRows<P>(6, [this] { return newPoly(); },
               {
                   {"fill type", [](P& p) { pick(p, p.fillType, 24); }, 601, 24},
                   {"opacity", [](P& p) { slide(p, p.opacity, 35); }, 602, 35},
                   {"fill colour", [](P& p) { colour(p, p.fillColour, 0x123456); }, 603, 0x123456},
                   {"edge width 0.5", [](P& p) { slide(p, p.edgeWidth, 0.5); }, 610, 50},
                   {"edge opacity", [](P& p) { slide(p, p.edgeOpacity, 40); }, 613, 40},
                   {"edge colour", [](P& p) { colour(p, p.edgeColour, 0x00FF00); }, 611, 0x00FF00},
                   {"graded", [](P& p) { check(p, p.gradedBox, true); }, 614, 1},
                   {"outside", [](P& p) { check(p, p.outsideBox, true); }, 615, 1},
                   {"trim", [](P& p) { pick(p, p.trim, 2); }, 621, 2},
               });
}

// Every control of the dot page writes its code; 622 follows the two polygonal boxes.
TEST_F(TpolyPageTest, DotControlsWriteTheirCodes) {
    using P = TdotPage;
    // Both randomness sliders work in percent and are still stored in hundredths, so 35 becomes
    // 3500, unlike the opacity of the fill page.
    runRows<P>(
        6, [this] { return newDots(); },
        {
            {"colour", [](P& p) { colour(p, p.dotColour, 0xFF0000); }, 605, 0xFF0000},
            {"size", [](P& p) { slide(p, p.size, 1.25); }, 606, 125},
            {"spacing", [](P& p) { slide(p, p.spacing, 7.5); }, 609, 750},
            {"spacing randomness 35 %", [](P& p) { slide(p, p.spaceRandom, 35); }, 608, 3500},
            {"size randomness", [](P& p) { slide(p, p.sizeRandom, 20); }, 607, 2000},
            {"square", [](P& p) { check(p, p.squareBox, true); }, 620, 1},
            {"polygonal", [](P& p) { check(p, p.polygonalBox, true); }, 622, 1},
            {"polygonal and solid",
             [](P& p) {
                 // Code 622 holds both boxes in one number: 0 for neither, 1 for polygonal alone,
                 // 2 for polygonal and solid. The second check must therefore replace the 1 by 2
                 // and not add a code of its own.
                 check(p, p.polygonalBox, true);
                 check(p, p.solidBox, true);
             },
             622, 2},
            {"polygonal cleared",
             [](P& p) {
                 // Solid is still ticked when polygonal is cleared, and the code must nevertheless
                 // fall from 2 to 0.
                 check(p, p.polygonalBox, true);
                 check(p, p.solidBox, true);
                 check(p, p.polygonalBox, false);
             },
             622, 0},
        });
}

// The fill page enables its controls by the fill type and the edge band width.
TEST_F(TpolyPageTest, EnablingFollowsFillTypeAndEdgeBand) {
    auto s = sources(6);
    TpolyPage* p = newPoly();
    bind(*p, *s, Binder::entry);
    struct Case {
        const char* name;
        int32_t fill;
        bool colourOn;
        bool trimOn;
    };
    // One page runs through all the cases in turn, so controls have to switch off as well as on.
    // Types 1 and 7 take a colour but no trim; 9, 24 and 26 take both.
    for (const Case& c : {Case{"empty", 0, false, false}, Case{"solid", 1, true, false},
                          Case{"cross hatch", 7, true, false}, Case{"symbols", 9, true, true},
                          Case{"pasture", 24, true, true}, Case{"marsh", 26, true, true}}) {
        SCOPED_TRACE(c.name);
        pick(*p, p->fillType, c.fill);
        EXPECT_EQ(p->opacity->enabled(), c.colourOn);
        EXPECT_EQ(p->fillColour->enabled(), c.colourOn);
        EXPECT_EQ(p->trim->enabled(), c.trimOn);
    }
    // Width 0 means there is no edge band, so the four controls that shape it are off. Width 0.5
    // stores 50 and brings them back.
    slide(*p, p->edgeWidth, 0);
    for (auto* c : std::initializer_list<plat::ui::TControl*>{p->edgeOpacity, p->edgeColour,
                                                              p->gradedBox, p->outsideBox})
        EXPECT_FALSE(c->enabled());
    slide(*p, p->edgeWidth, 0.5);
    EXPECT_EQ(s->first->getvalue(610), 50);
    for (auto* c : std::initializer_list<plat::ui::TControl*>{p->edgeOpacity, p->edgeColour,
                                                              p->gradedBox, p->outsideBox})
        EXPECT_TRUE(c->enabled());
    delete p;
}

// The fill type change reaches the editor; a value back at its default leaves no pair.
TEST_F(TpolyPageTest, FillChangeIsReportedAndDefaultsKeepNoPair) {
    auto s = sources(6);
    TpolyPage* p = newPoly();
    int fills = 0;
    Counter counter{&fills};
    // The handler is in place before the page is bound, so the final count of 2 also shows that
    // loading values does not raise it.
    p->onFillChange = {&counter, &Counter::count};
    bind(*p, *s, Binder::entry);
    const int32_t def = s->first->getvalue(601);
    // The detour value must differ from the default, or the first pick would change nothing. With
    // a default of 7 it goes by way of 9, otherwise by way of 7.
    pick(*p, p->fillType, def == 7 ? 9 : 7);
    pick(*p, p->fillType, def);
    EXPECT_EQ(fills, 2);
    // The pairs are searched directly, with the code in x, because getvalue reports the default
    // whether or not a pair is stored.
    for (const TPoint& pr : s->first->codes)
        EXPECT_NE(pr.x, 601) << "the default fill type keeps no pair";
    delete p;
}

// Ground sizes: the edge band slider reads metres to 1000 logarithmically, and 2.5 m is 250.
TEST_F(TpolyPageTest, EdgeBandOnTheGround) {
    auto s = sources(6);
    // Code 20004 set to 1 selects ground sizes. It is set before binding so that the slider
    // already has its metre range when the page first loads.
    s->first->setvalue(20004, 1);
    TpolyPage* p = newPoly();
    bind(*p, *s, Binder::entry);
    EXPECT_EQ(p->edgeWidth->units, "m");
    EXPECT_DOUBLE_EQ(p->edgeWidth->max, 1000);
    EXPECT_TRUE(p->edgeWidth->logarithmic);
    slide(*p, p->edgeWidth, 2.5);
    EXPECT_EQ(s->first->getvalue(610), 250);
    // The entry is changed without going through the page, so updateButtons has to be called
    // before the slider returns to millimetres, a maximum of 20 and a linear scale.
    s->first->setvalue(20004, 0);
    p->updateButtons();
    EXPECT_EQ(p->edgeWidth->units, "mm");
    EXPECT_DOUBLE_EQ(p->edgeWidth->max, 20);
    EXPECT_FALSE(p->edgeWidth->logarithmic);
    delete p;
}

// Entries that differ show mixed values and load none; a choice writes every entry.
TEST_F(TpolyPageTest, VariousEntries) {
    auto s = sources(6);
    s->first->setvalue(603, 0x0000FF);
    s->second->setvalue(603, 0x00FF00);
    // The fill type is equal in both entries while the colour differs, which shows that mixed
    // values are decided control by control.
    s->first->setvalue(601, 1);
    s->second->setvalue(601, 1);
    TpolyPage* p = newPoly();
    bind(*p, *s, Binder::entries);
    EXPECT_TRUE(p->fillColour->fvarious);
    EXPECT_FALSE(p->fillType->fvarious);
    EXPECT_EQ(p->fillType->getselId(), 1);
    colour(*p, p->fillColour, 0xFF0000);
    EXPECT_EQ(s->first->getvalue(603), 0xFF0000);
    EXPECT_EQ(s->second->getvalue(603), 0xFF0000);
    // Now the types differ as well, 1 against 7. Since the entry was written directly,
    // updatevalues makes the page compare again, and the list then has no selected row.
    s->second->setvalue(601, 7);
    p->updatevalues();
    EXPECT_TRUE(p->fillType->fvarious);
    EXPECT_EQ(p->fillType->getIndex(), -1);
    EXPECT_FALSE(p->trim->enabled()) << "no trim while the fill type is mixed";
    delete p;
}

// With no source everything reads 0: fill type 0 ("empty fill") disables the colour.
TEST_F(TpolyPageTest, NoSourceReadsZero) {
    TpolyPage* p = newPoly();
    // The library is set by hand because the bind helper needs a source, and this case is about
    // having none.
    p->ms = ms.get();
    p->setmli(nullptr);
    EXPECT_EQ(p->getValue(603), 0);
    EXPECT_EQ(p->fillType->getselId(), 0);
    EXPECT_FALSE(p->fillColour->enabled());
    delete p;
}

// The dot page's solid box is offered only with polygonal dots.
TEST_F(TpolyPageTest, SolidDotsNeedPolygonalDots) {
    auto s = sources(6);
    s->first->setvalue(622, 2);
    TdotPage* p = newDots();
    bind(*p, *s, Binder::entry);
    EXPECT_TRUE(p->polygonalBox->checked());
    EXPECT_TRUE(p->solidBox->checked());
    EXPECT_TRUE(p->solidBox->enabled());
    check(*p, p->polygonalBox, false);
    EXPECT_EQ(s->first->getvalue(622), 0);
    EXPECT_FALSE(p->solidBox->enabled());
    delete p;
}

// The preview as pixels: a solid red fill shows red in the box, over the background picture
// read from "previewBack.bmp"; several entries or an object draw no preview.
TEST_F(TpolyPageTest, PreviewPixels) {
    // The picture goes through a real BMP file and back, so the preview is drawn over pixels that
    // were loaded and not over the bitmap made here.
    const std::string file = (std::filesystem::path(home->path()) / "previewBack.bmp").string();
    {
        plat::gfx::Bitmap green(180, 110, plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < 110; ++y)
            for (int32_t x = 0; x < 180; ++x)
                green.setPixel(x, y, 0x00C000);
        ASSERT_TRUE(plat::gfx::saveBmp(file, green));
    }
    plat::gfx::Bitmap read;
    ASSERT_TRUE(plat::gfx::loadBmp(file, read));
    TcanvasBitmap back(read.width(), read.height());
    // Copies the loaded picture onto a canvas bitmap, the kind the page takes as its background.
    for (int32_t y = 0; y < read.height(); ++y)
        for (int32_t x = 0; x < read.width(); ++x)
            back.canvas().setPixels(x, y, static_cast<int32_t>(read.pixel(x, y)));

    auto s = sources(6);
    // Both entries get the same solid red fill, so a missing preview with several entries cannot
    // be put down to mixed values. Line type 19 is "no line", which keeps a border from covering
    // the sampled pixels.
    for (TmicroLibraryItem* e : {s->first, s->second}) {
        e->setvalue(601, 1);
        e->setvalue(603, 0x0000FF);
        e->setvalue(602, 100);
        e->setvalue(10000, 19);
    }
    // The object carries the same red style, so it too would show red if a preview were drawn for
    // it.
    s->gob->microstyle = s->first->codes;
    form->setBounds(0, 0, 420, 520);
    TpolyPage* p = newPoly();
    // Replaces the height of 300 given by newPoly, leaving room for the preview below the
    // controls.
    p->setBounds(0, 0, 400, 500);
    // The page only points at this picture, which is a local of the test and must outlive the
    // page.
    p->bm = &back;
    bind(*p, *s, Binder::entry);
    p->doResize(p);
    p->repaint();
    // Read after the resize and repaint, as the box is laid out by the page. Its width of 180
    // equals that of the picture.
    const TRect box = p->previewBox;
    ASSERT_EQ(box.width(), 180);
    const plat::gfx::Bitmap with = shot();
    // Left of the middle, clear of the sample's legend label.
    const TPoint centre{box.left + box.width() / 4, (box.top + box.bottom) / 2};
    EXPECT_EQ(with.pixel(centre.x, centre.y), 0x0000FF) << "red in the middle of the preview";
    // Two pixels in from the corner the red sample does not reach, so the background must show
    // through there.
    EXPECT_EQ(with.pixel(box.left + 2, box.top + 2), 0x00C000) << "the picture behind it";

    for (Binder b : {Binder::entries, Binder::object}) {
        SCOPED_TRACE(name(b));
        bind(*p, *s, b);
        p->repaint();
        const plat::gfx::Bitmap without = shot();
        int red = 0;
        // Counts red over the whole former preview area, since a single sampled pixel could miss a
        // remnant.
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = box.left; x < box.right; ++x)
                red += without.pixel(x, y) == 0x0000FF;
        EXPECT_EQ(red, 0);
    }
    delete p;
}

} // namespace
} // namespace qv::test::TpolyPage_test

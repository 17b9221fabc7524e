/*
 * Tests the page that sets up a mask for the live layer, shows a preview of it and clips the
 * layer's polygons to it. Masks are saved as drawing files and chosen through the file button, so
 * loading is exercised along with the page. The page writes its settings into the live layer's
 * mask object and takes them back when the layer is set again or the page is re-entered. The live
 * layer, the undo store and the fixture share one collection of objects, so a clip made through
 * the page can be measured directly in that collection.
 */
#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "foundation/PythonPeer.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TeditMaskPage.h"
#include "project/Tlivelayer.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"
#include "view/TmetaClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// One ring with the first corner repeated at the end, so that the polygon is closed.
TpolyXyValues rect(double x1, double y1, double x2, double y2) {
    return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}

// The live layer over a collection of the test's own, with its back-up and undo stores in the
// test's home, and the page over it at 400 x 300.
class TeditMaskPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        live = std::make_unique<Tlivelayer>();
        // The live layer and the undo store both borrow the fixture's collection, so a snapshot is
        // taken of the same objects that the page clips.
        live->fg = &objects;
        backups = std::make_unique<TbackUpDB>(home->path() + "backups.db");
        bul = std::make_unique<TbackUpLive>(home->path() + "undo.db");
        bul->fg = &objects;
        page = new TeditMaskPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        page->backups = backups.get();
        page->bul = bul.get();
        page->onChanged = {this, &TeditMaskPageTest::changed};
        page->onClipLive = {this, &TeditMaskPageTest::clipped};
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
        // The layer is set last, when the stores and handlers are already in place for anything
        // the page does on loading.
        page->setlayer(live.get());
    }
    void TearDown() override {
        // The page holds plain pointers to the layer and both stores, so it is deleted before
        // them. The layer then lets go of the borrowed collection before it is freed.
        delete page;
        live->fg = nullptr;
        live.reset();
        bul.reset();
        backups.reset();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    void clipped(plat::TObject*) { ++clips; }
    // A mask file of the polygons, chosen through the file button.
    void choose(const std::vector<TpolyXyValues>& polygons) {
        TgobArray g;
        for (const TpolyXyValues& p : polygons)
            g.add(obPolygon, p);
        const std::string file = home->path() + "mask.dra";
        ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
        // Sets the file name by hand and reports the click, so the page reads the mask from disk
        // as it would after a real choice.
        page->openBut->fname = file;
        page->doClick(page->openBut);
    }
    void chooseClear() {
        // An empty file name is how the button reports its "clear" entry.
        page->openBut->fname.clear();
        page->doClick(page->openBut);
    }
    void type(Tedit& edit, const std::string& text) {
        edit.setText(text);
        // The change of an edit reaches the page only when messages are processed. A test that
        // looked earlier would still see the old value.
        app->processMessages();
    }
    [[nodiscard]] std::vector<plat::ui::TControl*> boundaryControls() const {
        // These follow the "show boundary" box together. The boundary colour button is left out
        // because it also depends on the width.
        return {page->colourBut, page->BwidEdit, page->BpercentSlider, page->widEdit,
                page->metresBox};
    }
    // Gives the undo entries without their leading part: the text after the first two blanks in a
    // row is the name of the step.
    std::vector<std::string> clues() {
        std::vector<std::string> out;
        const auto& list = bul->getList();
        for (int32_t i = 0; i < list.count(); ++i)
            out.push_back(list[i].substr(list[i].find("  ") + 2));
        return out;
    }
    [[nodiscard]] double polygonArea() {
        double a = 0;
        // Objects that are not polygons are passed over, so the sum can be compared before and
        // after a clip.
        for (int32_t i = 0; i < objects.getcount(); ++i)
            if (Tgob* gob = objects.item(i); gob->obType() == obPolygon)
                a += gob->getarea();
        return a;
    }

    TgobArray objects;
    std::unique_ptr<Tlivelayer> live;
    std::unique_ptr<TbackUpDB> backups;
    std::unique_ptr<TbackUpLive> bul;
    TeditMaskPage* page = nullptr;
    int changes = 0;
    int clips = 0;
    std::vector<std::string> messages;
};

TEST(TeditMaskPageArea, TheUnitFollowsTheSize) {
    const struct {
        // The unit is chosen from the exact size: below 10,000 it is m², below 1,000,000 Ha and
        // from there on Km². The number is rounded to two decimals and loses its trailing zeros.
        // So 9999.994 stays in m² as 9999.99, 12345.678 divided by 10,000 gives 1.23 Ha, and the
        // extra metre in 20,000,001 disappears.
        double squareMetres;
        const char* text;
    } cases[] = {{25000, "2.5 Ha"},        {9000, "9000 m²"}, {3000000, "3 Km²"},
                 {9999.994, "9999.99 m²"}, {10000, "1 Ha"},   {12345.678, "1.23 Ha"},
                 {1000000, "1 Km²"},       {0.5, "0.5 m²"},   {2e7 + 1, "20 Km²"}};
    for (const auto& c : cases)
        EXPECT_EQ(TeditMaskPage::areaText(c.squareMetres), c.text) << c.squareMetres;
}

// Without a mask file everything but the file button is greyed; a file makes the boxes usable
// and the rest follows them; "clear" greys them again.
TEST_F(TeditMaskPageTest, TheControlsFollowTheMaskFile) {
    TmetaClip& m = *live->metaclip;
    // Both switches are on from the start, so the controls checked below can be grey only because
    // there is no mask file.
    m.showclip = true;
    m.showBoundary = true;
    page->setlayer(live.get());
    EXPECT_EQ(page->fmeta, &m);
    for (plat::ui::TControl* c :
         std::vector<plat::ui::TControl*>{page->activeBox, page->showBox, page->intensitySlider,
                                          page->bShowBox, page->BcolourBut})
        EXPECT_FALSE(c->enabled());
    for (plat::ui::TControl* c : boundaryControls())
        EXPECT_FALSE(c->enabled());
    choose({rect(0, 0, 100, 100)});
    EXPECT_FALSE(m.fclipfile.empty());
    EXPECT_EQ(changes, 1);
    // The square has sides of 100, hence an area of 10,000.
    EXPECT_NEAR(m.fclipArea, 10000, 1e-9);
    for (plat::ui::TControl* c :
         std::vector<plat::ui::TControl*>{page->activeBox, page->showBox, page->intensitySlider,
                                          page->bShowBox, page->BcolourBut})
        EXPECT_TRUE(c->enabled());
    for (plat::ui::TControl* c : boundaryControls())
        EXPECT_TRUE(c->enabled());
    // "Show boundary" off greys its controls.
    page->bShowBox->setchecked(false);
    // Setting the box and reporting the click are separate steps; it is the reported click that
    // makes the page take over the new state.
    page->doClick(page->bShowBox);
    EXPECT_FALSE(m.showBoundary);
    for (plat::ui::TControl* c : boundaryControls())
        EXPECT_FALSE(c->enabled());
    EXPECT_FALSE(page->BcolourBut->enabled());
    chooseClear();
    EXPECT_TRUE(m.fclipfile.empty());
    EXPECT_TRUE(!m.fclipG || m.fclipG->getcount() == 0);
    EXPECT_FALSE(page->activeBox->enabled());
    EXPECT_FALSE(page->showBox->enabled());
    EXPECT_FALSE(page->intensitySlider->enabled());
}

// The page loads the values; a boundary width of 0 greys its colour.
TEST_F(TeditMaskPageTest, LoadingShowsTheValues) {
    TmetaClip& m = *live->metaclip;
    choose({rect(0, 0, 100, 100)});
    m.showclip = true;
    m.showBoundary = true;
    m.intensity = 40;
    m.bandMM = 2.5;
    m.bandPercent = 60;
    m.boundaryMM = 0;
    m.asMetres = true;
    // The values were put into the mask directly, so the page has to load them again before its
    // controls show them.
    page->reenter();
    EXPECT_EQ(page->intensitySlider->getPosi(), 40);
    EXPECT_EQ(page->BwidEdit->gettext(), "2.5");
    EXPECT_EQ(page->widEdit->gettext(), "0");
    EXPECT_EQ(page->BpercentSlider->getPosi(), 60);
    EXPECT_TRUE(page->metresBox->checked());
    EXPECT_TRUE(page->widEdit->enabled());
    EXPECT_FALSE(page->BcolourBut->enabled());
    // A width above 0 makes the colour usable again. The edit shows two decimals, while the mask
    // keeps the exact 0.123.
    m.boundaryMM = 0.123;
    page->reenter();
    EXPECT_EQ(page->widEdit->gettext(), "0.12");
    EXPECT_TRUE(page->BcolourBut->enabled());
}

// The widths take only finite numbers of at least 0; the boxes and sliders write their values.
TEST_F(TeditMaskPageTest, ChangesGoIntoTheMask) {
    TmetaClip& m = *live->metaclip;
    choose({rect(0, 0, 100, 100)});
    m.showBoundary = true;
    m.showclip = true;
    page->reenter();
    type(*page->BwidEdit, "3.5");
    type(*page->widEdit, "0.25");
    EXPECT_EQ(m.bandMM, 3.5);
    EXPECT_EQ(m.boundaryMM, 0.25);
    // "inf" and "nan" can be read as numbers but are not finite, and "1e999" is too large for a
    // double. In each case the mask keeps the last good width.
    for (const char* bad : {"abc", "-1", "inf", "nan", "1e999", ""}) {
        type(*page->BwidEdit, bad);
        type(*page->widEdit, bad);
        EXPECT_EQ(m.bandMM, 3.5) << bad;
        EXPECT_EQ(m.boundaryMM, 0.25) << bad;
    }
    // Zero is the lowest width allowed. It is a real value and must not be treated like an
    // unreadable text.
    type(*page->widEdit, "0");
    EXPECT_EQ(m.boundaryMM, 0);
    page->activeBox->setchecked(false);
    page->doClick(page->activeBox);
    EXPECT_FALSE(m.active);
    page->showBox->setchecked(false);
    page->doClick(page->showBox);
    EXPECT_FALSE(m.showclip);
    EXPECT_FALSE(page->intensitySlider->enabled());
    page->intensitySlider->setPos(70);
    // The slider is grey at this point, but the click is reported straight to the page, which
    // stores the position all the same.
    page->doClick(page->intensitySlider);
    EXPECT_EQ(m.intensity, 70);
    page->BpercentSlider->setPos(15);
    page->doClick(page->BpercentSlider);
    EXPECT_EQ(m.bandPercent, 15);
    page->metresBox->setchecked(true);
    page->doClick(page->metresBox);
    EXPECT_TRUE(m.asMetres);
    page->BcolourBut->setcoli(0x00FF00);
    page->doClick(page->BcolourBut);
    EXPECT_EQ(m.boundaryColour, 0x00FF00);
}

// Clipping keeps the parts of the live polygons inside the mask, as GEOS computes them, after a
// back-up version and before an undo snapshot; a clip that keeps nothing changes nothing.
TEST_F(TeditMaskPageTest, ClippingTheLiveLayer) {
    page->setlayer(live.get());
    // The button needs something to clip, so it stays grey until the collection holds objects and
    // the page has refreshed itself.
    EXPECT_FALSE(page->clipBut->enabled()) << "empty live layer";
    objects.add(obPolygon, rect(0, 0, 100, 100))->fcaption = "field";
    objects.add(obPolygon, rect(150, 0, 250, 80))->fcaption = "paddock";
    objects.updateBounds();
    // Each mask polygon meets just one of the live polygons. In the paddock the triangle's slanted
    // side runs from (200, 20) to (250, 70), which leaves 50 × 50 / 2 = 1250. In the field the
    // part that remains has the corners (40, 0), (60, 40), (100, 50) and (100, 0), an area of
    // 2200.
    choose({{{{30, -20}, {60, 40}, {140, 60}, {120, -10}, {30, -20}}},
            {{{200, 20}, {300, 20}, {300, 120}, {200, 20}}}});
    EXPECT_TRUE(page->clipBut->enabled());
    page->doClick(page->clipBut);
    EXPECT_EQ(clips, 1);
    EXPECT_TRUE(messages.empty());
    // One click makes one undo step. The back-up version is kept in a different store and is
    // checked separately.
    EXPECT_EQ(clues(), std::vector<std::string>{"clip"});
    EXPECT_TRUE(backups->livePresent());
    int status = 0;
    // The expected areas are computed by Shapely in another process, so they do not rest on the
    // program's own geometry code.
    const std::string peer =
        runPython(home->path(),
                  "from shapely.geometry import Polygon, box\n"
                  "m1 = Polygon([(30, -20), (60, 40), (140, 60), (120, -10)])\n"
                  "m2 = Polygon([(200, 20), (300, 20), (300, 120)])\n"
                  "print('%.9f' % box(0, 0, 100, 100).intersection(m1).area)\n"
                  "print('%.9f' % box(150, 0, 250, 80).intersection(m2).area)\n",
                  "", status);
    ASSERT_EQ(status, 0) << peer;
    const double field = std::stod(peer);
    // The output has one area per line. Reading a number stops at the line break, so the second
    // area is read from the text after it.
    const double paddock = std::stod(peer.substr(peer.find('\n') + 1));
    std::vector<double> got;
    // Areas are added up by caption, so the comparison also holds if a clip leaves a polygon in
    // several pieces that share its caption.
    for (const char* caption : {"field", "paddock"}) {
        double a = 0;
        for (int32_t i = 0; i < objects.getcount(); ++i)
            if (objects.item(i)->fcaption == caption)
                a += objects.item(i)->getarea();
        got.push_back(a);
    }
    EXPECT_NEAR(got[0], field, 1e-6 * field);
    EXPECT_NEAR(got[1], paddock, 1e-6 * paddock);

    // A mask beside everything: nothing is lost and the user is told.
    const double before = polygonArea();
    const int32_t count = objects.getcount();
    // This mask lies far from both polygons, so the clip would empty the layer. The page sends one
    // message instead, and neither the clip event nor the undo list gets a second entry.
    choose({rect(1000, 1000, 1100, 1100)});
    page->doClick(page->clipBut);
    EXPECT_EQ(clips, 1);
    EXPECT_EQ(objects.getcount(), count);
    EXPECT_NEAR(polygonArea(), before, 1e-9);
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_EQ(clues(), std::vector<std::string>{"clip"});
}

// The preview fills the mask's polygons white in the right half and writes the total area; no
// preview without a mask.
TEST_F(TeditMaskPageTest, ThePreviewFillsThePolygonsWhite) {
    page->setlayer(live.get());
    // The preview's area on the page, which is 400 by 300: it starts at the middle and keeps a
    // margin at the right and the bottom.
    const TRect preview{200, 50, 392, 264};
    // Finds the smallest rectangle around the pure white pixels of the preview. It returns the
    // picture too, so that single pixels can be tested against the same drawing.
    auto whiteBox = [&](TRect& found) {
        app->processMessages();
        page->repaint();
        const plat::gfx::Bitmap bm = shot();
        // The rectangle starts inside out, so the first white pixel sets all four sides. If none
        // is found, the right side stays -1.
        found = TRect{10000, 10000, -1, -1};
        for (int32_t y = preview.top; y < preview.bottom; ++y)
            for (int32_t x = preview.left; x < preview.right; ++x)
                if ((bm.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                    found.left = std::min(found.left, x);
                    found.top = std::min(found.top, y);
                    // The right and bottom sides lie one past the last white pixel, so a plain
                    // subtraction gives the width and the height.
                    found.right = std::max(found.right, x + 1);
                    found.bottom = std::max(found.bottom, y + 1);
                }
        return bm;
    };
    TRect box;
    (void)whiteBox(box);
    EXPECT_EQ(box.right, -1) << "no preview without a mask";
    // Two squares 100 m wide with 100 m between them: the white spans 3 widths and is 1 high.
    choose({rect(0, 0, 100, 100), rect(200, 0, 300, 100)});
    const plat::gfx::Bitmap bm = whiteBox(box);
    ASSERT_GT(box.right, box.left);
    const int32_t w = box.right - box.left;
    const int32_t h = box.bottom - box.top;
    // The mask is 300 wide and 100 high, and one scale serves both directions, so the ratio is 3.
    // The tolerance allows for rounding to whole pixels.
    EXPECT_NEAR(static_cast<double>(w) / h, 3.0, 0.1);
    // The middle of each square is white; the gap's upper part (above the text) is not.
    EXPECT_EQ(bm.pixel(box.left + w / 6, box.top + h / 2) & 0xFFFFFF, 0xFFFFFFU);
    // The white span divides into three equal parts: square, gap, square. One sixth and five
    // sixths of the width are the middles of the two squares, and one half is the middle of the
    // gap.
    EXPECT_EQ(bm.pixel(box.left + 5 * w / 6, box.top + h / 2) & 0xFFFFFF, 0xFFFFFFU);
    EXPECT_NE(bm.pixel(box.left + w / 2, box.top + 2) & 0xFFFFFF, 0xFFFFFFU);
}

} // namespace
} // namespace qv::test

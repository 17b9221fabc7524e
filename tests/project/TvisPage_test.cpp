#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/TvisPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

class TvisPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        r_File::initialization();
        savedSys = r_microStyle::sysMs;
        r_microStyle::sysMs = ms.get();
        form->setBounds(0, 0, 520, 360);
        list = std::make_unique<Tlayers>();
        page = new TvisPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 520, 360);
        page->layers = list.get();
        page->onChange = {this, &TvisPageTest::changed};
        page->onCopyToLive = [this](int32_t command, Tlayer* layer) {
            copies.emplace_back(command, layer);
        };
    }
    void TearDown() override {
        delete page;
        list.reset();
        r_microStyle::sysMs = savedSys;
        r_File::finalization();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    // A layer of the file type and class, appended to the list (the first is the bottom one).
    Tlayer& layer(int32_t type, int32_t fileClass) {
        list->a.push_back(std::make_unique<Tlayer>());
        Tlayer& l = *list->a.back();
        l.ftype = type;
        l.fileClass = fileClass;
        l.layers = list.get();
        if (fileClass == 1)
            l.styleChoice = std::make_unique<TstyleChoice>();
        return l;
    }
    // The edit's text replaced as a user's paste would, raising one change.
    void type(Tedit& edit, const std::string& text) {
        edit.setText(text);
        app->processMessages();
    }
    void click(const plat::ui::TControl& c) {
        clickAt(c, {4, c.height() / 2});
        wait(30);
    }
    std::string squares(const std::string& name, int count) {
        TgobArray g;
        for (int i = 0; i < count; ++i)
            g.add(6, {{i * 20.0, 0},
                      {i * 20.0, 10},
                      {i * 20.0 + 10, 10},
                      {i * 20.0 + 10, 0},
                      {i * 20.0, 0}})
                ->updateBounds();
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    void chooseMask(const std::string& file) {
        page->maskBut->fid = TopenFileButton::kFirstRecent;
        page->maskBut->fname = file;
        page->doClick(page->maskBut);
    }
    void clearMask() {
        page->maskBut->fid = TopenFileButton::kClear;
        page->maskBut->fname.clear();
        page->doClick(page->maskBut);
    }
    [[nodiscard]] static TPoint centre(const TRect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    TmicroStyle* savedSys = nullptr;
    std::unique_ptr<Tlayers> list;
    TvisPage* page = nullptr;
    int changes = 0;
    std::vector<std::pair<int32_t, Tlayer*>> copies;
};

// The bottom layer shows nothing under it: its opacity is folded into its intensity as the
// page shows it, and the opacity sliders are greyed. A layer above keeps its values.
TEST_F(TvisPageTest, TheBottomLayersOpacityFoldsIntoItsIntensity) {
    Tlayer& bottom = layer(4, 2);
    Tlayer& above = layer(4, 2);
    for (Tlayer* l : {&bottom, &above}) {
        l->mask->m.opacity = 50;
        l->mask->m.intensity = 80;
        l->mask->m.outerOpacity = 25;
        l->mask->m.outerIntensity = 50;
    }
    page->setLayer(&bottom);
    EXPECT_EQ(bottom.mask->m.opacity, 100);
    EXPECT_EQ(bottom.mask->m.intensity, 40);
    EXPECT_EQ(bottom.mask->m.outerOpacity, 100);
    EXPECT_EQ(bottom.mask->m.outerIntensity, 13);
    EXPECT_EQ(page->opacityBox->getPosi(), 100);
    EXPECT_EQ(page->intensityBox->getPosi(), 40);
    EXPECT_FALSE(page->opacityBox->fenable);
    EXPECT_TRUE(page->intensityBox->fenable);

    page->setLayer(&above);
    EXPECT_EQ(above.mask->m.opacity, 50);
    EXPECT_EQ(above.mask->m.intensity, 80);
    EXPECT_EQ(page->opacityBox->getPosi(), 50);
    EXPECT_TRUE(page->opacityBox->fenable);
}

// A hidden layer greys every editing control but "Hide layer"; showing it again through the
// box enables them, writes the layer and reports the change.
TEST_F(TvisPageTest, AHiddenLayerGreysEverythingButItsHideBox) {
    (void)layer(1, 1);
    Tlayer& l = layer(4, 2);
    l.fhidden = true;
    page->setLayer(&l);
    EXPECT_TRUE(page->hideBox->fchecked);
    EXPECT_TRUE(page->hideBox->fenabled);
    EXPECT_FALSE(page->inEdit->enabled());
    EXPECT_FALSE(page->outEdit->enabled());
    for (const TsliderLite* s : {page->opacityBox, page->intensityBox})
        EXPECT_FALSE(s->fenable);
    for (const TcheckBox* b : {page->greyBox, page->tranBox, page->vertexBox, page->boundBox})
        EXPECT_FALSE(b->fenabled);
    EXPECT_FALSE(page->monoBut->enabled());

    click(*page->hideBox);
    EXPECT_FALSE(l.fhidden);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(page->inEdit->enabled());
    EXPECT_TRUE(page->opacityBox->fenable);
    EXPECT_TRUE(page->greyBox->fenabled);
    // The tint follows the grey box.
    EXPECT_FALSE(page->monoBut->enabled());
    click(*page->greyBox);
    EXPECT_TRUE(l.mask->m.grey);
    EXPECT_TRUE(page->monoBut->enabled());
}

// Only a finite number changes a scale; every other text leaves it and is still reported.
TEST_F(TvisPageTest, OnlyAFiniteNumberChangesTheScaleRange) {
    Tlayer& l = layer(1, 1);
    page->setLayer(&l);
    EXPECT_EQ(page->inEdit->text(), "0");
    EXPECT_EQ(page->outEdit->text(), "1000000000");
    struct Case {
        const char* text;
        double dropIn;
    };
    const Case cases[] = {{"25000", 25000}, {"abc", 25000},     {"inf", 25000}, {"nan", 25000},
                          {"1e400", 25000}, {"1250.5", 1250.5}, {"", 1250.5}};
    int reported = 0;
    for (const Case& c : cases) {
        type(*page->inEdit, c.text);
        EXPECT_EQ(l.dropIn, c.dropIn) << c.text;
        EXPECT_EQ(changes, ++reported) << c.text;
    }
    type(*page->outEdit, "50000");
    EXPECT_EQ(l.dropOut, 50000);
    type(*page->outEdit, "-inf");
    EXPECT_EQ(l.dropOut, 50000);

    // Shown again, with at most two decimals and a point.
    l.dropIn = 1234.5678;
    page->setLayer(nullptr);
    page->setLayer(&l);
    EXPECT_EQ(page->inEdit->text(), "1234.57");
    EXPECT_EQ(page->outEdit->text(), "50000");
}

// A layer of WMS link files cannot go beyond the range the server draws the layer in.
TEST_F(TvisPageTest, AWmsLinkLayerKeepsWithinItsServersOwnRange) {
    const std::string link =
        home->writeFile("roads.wms", "[WMS]\ndrop in=10000\ndrop out=500000\n");
    Tlayer& l = layer(166, 2);
    l.missingFiles.push_back(link);
    l.dropIn = 10000;
    l.dropOut = 500000;
    page->setLayer(&l);
    type(*page->inEdit, "5000");
    EXPECT_EQ(l.dropIn, 10000);
    EXPECT_EQ(page->inEdit->text(), "10000");
    type(*page->inEdit, "20000");
    EXPECT_EQ(l.dropIn, 20000);
    type(*page->outEdit, "900000");
    EXPECT_EQ(l.dropOut, 500000);
    type(*page->outEdit, "400000");
    EXPECT_EQ(l.dropOut, 400000);

    // The crosses go back to the server's range.
    moveTo(centre(page->inBox).x, centre(page->inBox).y);
    EXPECT_EQ(page->hit, 1);
    page->doClick(page);
    EXPECT_EQ(l.dropIn, 10000);
    EXPECT_EQ(page->inEdit->text(), "10000");
    moveTo(centre(page->outBox).x, centre(page->outBox).y);
    EXPECT_EQ(page->hit, 2);
    page->doClick(page);
    EXPECT_EQ(l.dropOut, 500000);
    moveTo(centre(page->outBox).x, centre(page->outBox).y);
    EXPECT_EQ(page->hit, -1);
}

// The reset crosses are live only while a scale differs from its reset value; a click on one
// resets the scale, the edit and the cross, and is reported.
TEST_F(TvisPageTest, TheResetCrossesFollowTheScales) {
    Tlayer& l = layer(1, 1);
    l.dropIn = 2500;
    page->setLayer(&l);
    const TPoint in = centre(page->inBox);
    const TPoint out = centre(page->outBox);
    moveTo(out.x, out.y);
    EXPECT_EQ(page->hit, -1) << "the drop-out is at its reset value";
    moveTo(in.x, in.y);
    EXPECT_EQ(page->hit, 1);
    const plat::gfx::Bitmap before = shotPart(page->inBox);
    bool red = false;
    for (int32_t y = 0; y < before.height(); ++y)
        for (int32_t x = 0; x < before.width(); ++x)
            red = red || before.pixel(x, y) == 0x0000FF;
    EXPECT_TRUE(red) << "a cross is painted beside a drop-in that is not 0";
    clickAt(*page, in);
    EXPECT_EQ(l.dropIn, 0);
    EXPECT_EQ(page->inEdit->text(), "0");
    EXPECT_EQ(changes, 1);
    const plat::gfx::Bitmap after = shotPart(page->inBox);
    for (int32_t y = 0; y < after.height(); ++y)
        for (int32_t x = 0; x < after.width(); ++x)
            ASSERT_NE(after.pixel(x, y), 0x0000FF) << x << "," << y;
    moveTo(in.x, in.y);
    EXPECT_EQ(page->hit, -1);
    // A click away from a cross changes nothing.
    page->doClick(page);
    EXPECT_EQ(changes, 1);
}

// The mask file button sets and clears the mask polygons; the outside controls and the
// captions follow them.
TEST_F(TvisPageTest, TheMaskFileSetsAndClearsTheOutsideControls) {
    (void)layer(1, 1);
    Tlayer& l = layer(4, 2);
    page->setLayer(&l);
    EXPECT_FALSE(page->maskBut->withclear);
    EXPECT_FALSE(page->outOpacityBox->fenable);
    EXPECT_FALSE(page->outGreyBox->fenabled);
    EXPECT_EQ(page->insideCaption("image opacity"), "image opacity");

    const std::string one = squares("one.dra", 1);
    chooseMask(one);
    EXPECT_EQ(l.mask->fname, one);
    EXPECT_TRUE(page->maskBut->withclear);
    EXPECT_TRUE(page->outOpacityBox->fenable);
    EXPECT_TRUE(page->outIntensityBox->fenable);
    EXPECT_TRUE(page->outGreyBox->fenabled);
    EXPECT_EQ(page->insideCaption("image opacity"), "image opacity inside mask polygon");
    chooseMask(squares("three.dra", 3));
    EXPECT_EQ(page->insideCaption("draw in greyscale"), "draw in greyscale inside mask polygons");

    clearMask();
    EXPECT_EQ(l.mask->fpolys, nullptr);
    EXPECT_EQ(l.mask->fname, "");
    EXPECT_FALSE(page->maskBut->withclear);
    EXPECT_FALSE(page->outOpacityBox->fenable);
    EXPECT_FALSE(page->outGreyBox->fenabled);
    EXPECT_EQ(page->insideCaption("image intensity"), "image intensity");
    EXPECT_EQ(changes, 3);

    // A file that cannot be read leaves no mask.
    chooseMask(home->path() + "absent.dra");
    EXPECT_EQ(l.mask->fpolys, nullptr);
    EXPECT_FALSE(page->outOpacityBox->fenable);
}

// Which controls a layer gets by its kind.
TEST_F(TvisPageTest, TheControlsFollowTheKindOfLayer) {
    struct Case {
        int32_t type, fileClass;
        bool live, hide, vector, image, copy;
    };
    const Case cases[] = {
        {1, 1, false, true, true, false, true},    // drawing
        {6, 1, false, true, true, false, true},    // shapefile
        {211, 1, false, true, true, false, true},  // GeoPackage
        {146, 1, false, true, true, false, false}, // GPX
        {4, 2, false, true, false, true, false},   // image
        {166, 2, false, true, false, true, false}, // WMS link
        {1, 1, true, false, true, false, true},    // the live layer
    };
    for (const Case& c : cases) {
        Tlayer& l = layer(c.type, c.fileClass);
        l.fIsLive = c.live;
        page->setLayer(&l);
        const std::string what = std::to_string(c.type) + (c.live ? " live" : "");
        EXPECT_EQ(page->hideBox->visible(), c.hide) << what;
        EXPECT_EQ(page->vertexBox->visible(), c.vector) << what;
        EXPECT_EQ(page->boundBox->visible(), c.vector) << what;
        EXPECT_EQ(page->intensityBox->visible(), c.image) << what;
        EXPECT_EQ(page->outIntensityBox->visible(), c.image) << what;
        EXPECT_EQ(page->tranBox->visible(), c.image) << what;
        EXPECT_EQ(page->copyBut->visible(), c.copy) << what;
        EXPECT_TRUE(page->maskBut->visible()) << what;
        EXPECT_TRUE(page->outOpacityBox->visible()) << what;
    }
    // A monochrome layer has no grey boxes and names its tints so.
    Tlayer& mono = layer(4, 2);
    mono.fMonochrome = true;
    page->setLayer(&mono);
    EXPECT_FALSE(page->greyBox->visible());
    EXPECT_FALSE(page->outGreyBox->visible());
    EXPECT_EQ(page->monoBut->caption(), "Monochrome colour");
    EXPECT_TRUE(page->monoBut->enabled());
}

// "Copy to live layer" hands command 47 with the layer to the editor; the vertex and boundary
// boxes write the style choice and the style set in use.
TEST_F(TvisPageTest, CopyToLiveAndTheVectorDisplayBoxes) {
    Tlayer& l = layer(1, 1);
    page->setLayer(&l);
    click(*page->copyBut);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first, 47);
    EXPECT_EQ(copies[0].second, &l);

    EXPECT_FALSE(page->vertexBox->fchecked);
    click(*page->vertexBox);
    EXPECT_TRUE(l.styleChoice->showVertices);
    EXPECT_TRUE(ms->showvertices);
    EXPECT_TRUE(page->boundBox->fchecked);
    click(*page->boundBox);
    EXPECT_FALSE(l.styleChoice->showBoundaries);
    EXPECT_FALSE(ms->showBoundaries);
    // The copy reports no change of its own: the hub's command marks the project, and the page
    // goes with its layer.
    EXPECT_EQ(changes, 2);
}

TEST_F(TvisPageTest, GoldenLook) {
    (void)layer(1, 1);
    Tlayer& l = layer(4, 2);
    l.dropIn = 25000;
    l.mask->m.opacity = 70;
    l.mask->m.grey = true;
    page->setLayer(&l);
    chooseMask(squares("site.dra", 2));
    // The picture does not depend on where the test's home is.
    l.mask->fname = "/data/site.dra";
    page->invalidate();
    wait(30);
    expectMatchesGolden(shotPart({0, 0, 520, 360}), "project_visibility_page_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test

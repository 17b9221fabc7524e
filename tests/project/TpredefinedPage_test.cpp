#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "platform/sys/TStringList.h"
#include "project/Tlayer.h"
#include "project/TpredefinedPage.h"
#include "ukdata/TpredefinedOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using r_layers::TpredefinedPage;

// Dataset layers of any library code, the UK data folder in the test's home, and the page.
class PredefinedPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        os->documents = home->path() + "docs/";
        page = new TpredefinedPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        page->onChange = {this, &PredefinedPageTest::changed};
    }
    void TearDown() override {
        delete page;
        layers.clear();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    Tlayer& layer(int32_t code, const std::vector<std::string>& lines = {}) {
        auto l = std::make_unique<Tlayer>();
        l->predefined = code;
        l->preDefinedOptions = std::make_unique<TpredefinedOptions>(code);
        // The options as a project file's section holds them.
        plat::TStringList section;
        section.add("[layer]");
        for (const std::string& line : lines)
            section.add(line);
        l->preDefinedOptions->LoadFromIni("layer", TQVini(section));
        layers.push_back(std::move(l));
        return *layers.back();
    }
    // Installs a dataset: a file in its folder, or the file named in the settings.
    void install(const std::string& folder) {
        home->writeFile("docs/Quorvane/UK tiles/" + folder + "/tile.dra", "x");
    }
    void installFile(const std::string& key) {
        r_base::settings().writestring("libraries", key, home->writeFile(key + ".shp", "x"));
    }
    [[nodiscard]] std::vector<plat::ui::TControl*> shown() const {
        std::vector<plat::ui::TControl*> out;
        for (plat::ui::TControl* c : std::vector<plat::ui::TControl*>{
                 page->contourBox, page->contourEdit, page->shadeBox, page->shadeEdit,
                 page->extraBox, page->forestBox, page->roadsBox, page->idBox, page->textBox,
                 page->zoomBox})
            if (c->visible())
                out.push_back(c);
        return out;
    }
    void click(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }
    // The value the options save under the key.
    [[nodiscard]] static std::string line(const Tlayer& l, const std::string& key) {
        auto ini = TQVini::createEmpty();
        l.preDefinedOptions->SaveToIni("layer", *ini);
        return ini->readString("layer", key, "(none)");
    }

    std::vector<std::unique_ptr<Tlayer>> layers;
    TpredefinedPage* page = nullptr;
    int changes = 0;
};

// Each library code shows its own switches, and only those.
TEST_F(PredefinedPageTest, TheSwitchesFollowTheLibraryCode) {
    const struct {
        int32_t code;
        std::vector<plat::ui::TControl*> want;
    } cases[] = {
        {10, {page->extraBox, page->forestBox, page->roadsBox}},
        {11, {page->extraBox, page->forestBox, page->roadsBox}},
        {13, {page->contourBox, page->contourEdit, page->shadeBox, page->shadeEdit}},
        {24, {page->contourBox, page->contourEdit, page->shadeBox, page->shadeEdit}},
        {16, {page->zoomBox}},
        {17, {page->textBox}},
        {20, {page->idBox}},
        {21, {page->roadsBox}},
        {12, {}},
        {33, {}},
    };
    for (const auto& c : cases) {
        page->setlayer(&layer(c.code));
        EXPECT_EQ(page->predefined, c.code);
        EXPECT_EQ(shown(), c.want) << c.code;
    }
    // The rows run down from the top, 24 apart.
    page->setlayer(&layer(10));
    EXPECT_EQ(page->extraBox->top(), 8);
    EXPECT_EQ(page->forestBox->top(), 32);
    EXPECT_EQ(page->roadsBox->top(), 56);
}

// A switch whose data is not in the data folder is greyed and keeps its stored state.
TEST_F(PredefinedPageTest, SwitchesWithoutTheirDataAreGreyed) {
    Tlayer& openMap = layer(10, {"with forest roads=yes"});
    page->setlayer(&openMap);
    EXPECT_FALSE(page->extraBox->enabled());
    EXPECT_FALSE(page->forestBox->enabled());
    EXPECT_FALSE(page->roadsBox->enabled());
    EXPECT_TRUE(page->roadsBox->checked()) << "the stored state";
    EXPECT_TRUE(page->extraBox->checked()) << "the default";
    EXPECT_FALSE(page->forestBox->checked()) << "the default";
    install("OpenMap extras");
    installFile("forestry");
    page->reenter();
    EXPECT_TRUE(page->extraBox->enabled());
    EXPECT_TRUE(page->forestBox->enabled());
    EXPECT_FALSE(page->roadsBox->enabled());
    installFile("forest roads");
    page->setlayer(&layer(21));
    EXPECT_TRUE(page->roadsBox->enabled());
    // Clicks store the switches.
    page->setlayer(&openMap);
    click(*page->forestBox);
    click(*page->extraBox);
    EXPECT_EQ(line(openMap, "with forest"), "yes");
    EXPECT_EQ(line(openMap, "with extra"), "no");
    EXPECT_EQ(changes, 2);
}

// Contours and shading: the edit and slider follow their boxes; the spacing takes only a
// finite number above 0.
TEST_F(PredefinedPageTest, TerrainContoursAndShading) {
    Tlayer& terrain = layer(13, {"with contours=yes", "contours=12.5", "shade=45"});
    page->setlayer(&terrain);
    EXPECT_TRUE(page->contourBox->checked());
    EXPECT_EQ(page->contourEdit->gettext(), "12.5");
    EXPECT_TRUE(page->contourEdit->enabled());
    EXPECT_TRUE(page->shadeBox->checked()) << "the default";
    EXPECT_EQ(page->shadeEdit->getPosi(), 45);
    EXPECT_TRUE(page->shadeEdit->enabled());
    EXPECT_EQ(page->contourEdit->top(), page->contourBox->top() + 20);
    EXPECT_EQ(page->shadeBox->top(), page->contourEdit->top() + 28);
    page->contourEdit->setText("5");
    app->processMessages();
    EXPECT_EQ(TpredefinedPage::number(*terrain.preDefinedOptions, "contours"), 5);
    for (const char* bad : {"abc", "0", "-2", "inf", "nan", "1e999", "", "5,5x"}) {
        page->contourEdit->setText(bad);
        app->processMessages();
        EXPECT_EQ(TpredefinedPage::number(*terrain.preDefinedOptions, "contours"), 5) << bad;
    }
    click(*page->contourBox);
    EXPECT_FALSE(TpredefinedPage::flag(*terrain.preDefinedOptions, "with contours"));
    EXPECT_FALSE(page->contourEdit->enabled());
    click(*page->shadeBox);
    EXPECT_FALSE(TpredefinedPage::flag(*terrain.preDefinedOptions, "with shade"));
    EXPECT_FALSE(page->shadeEdit->enabled());
    page->shadeEdit->setPos(70);
    page->doClick(page->shadeEdit);
    EXPECT_EQ(TpredefinedPage::number(*terrain.preDefinedOptions, "shade"), 70);
    // A layer without its options gets them, with the defaults shown.
    Tlayer& bare = layer(24);
    bare.preDefinedOptions.reset();
    page->setlayer(&bare);
    ASSERT_TRUE(bare.preDefinedOptions);
    EXPECT_FALSE(page->contourBox->checked());
    EXPECT_EQ(page->contourEdit->gettext(), "10");
    EXPECT_EQ(page->shadeEdit->getPosi(), 30);
}

// The zoom multiplier is the slider's percent over 100; the page writes the copyright notice.
TEST_F(PredefinedPageTest, TheZoomMultiplier) {
    Tlayer& wmts = layer(16, {"zoom factor=0.8"});
    page->setlayer(&wmts);
    EXPECT_EQ(page->zoomBox->getPosi(), 80);
    page->zoomBox->setPos(150);
    page->doClick(page->zoomBox);
    EXPECT_DOUBLE_EQ(TpredefinedPage::number(*wmts.preDefinedOptions, "zoom factor"), 1.5);
    EXPECT_EQ(line(wmts, "zoom factor"), "1.5");
    EXPECT_EQ(changes, 1);
    // The notice below the slider: dark text in the rows under it, none on another code's page.
    auto darkBelow = [&] {
        page->repaint();
        app->processMessages();
        const plat::gfx::Bitmap bm = shot();
        int dark = 0;
        const int32_t top = page->zoomBox->top() + page->zoomBox->height() + 20;
        for (int32_t y = top; y < top + 60; ++y)
            for (int32_t x = 20; x < 320; ++x)
                if ((bm.pixel(x, y) & 0xFF) < 0x60)
                    ++dark;
        return dark;
    };
    EXPECT_GT(darkBelow(), 100);
    page->setlayer(&layer(17));
    EXPECT_EQ(darkBelow(), 0);
}

} // namespace
} // namespace qv::test

// The Page tab over a project: entering it in two halves, the project file token, the side
// items' pages, the printer turned for a landscape page, and saving the project from the side
// panel.

#include "PanelsFixture.h"

#include "foundation/r_colour.h"

#include "controls/TQVbutton.h"
#include "controls/TsideBar.h"
#include "controls/Ttabs.h"
#include "foundation/r_colour.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TfilePages.h"
#include "page/panels/TpagePage.h"
#include "page/panels/TprintPanel.h"
#include "page/panels/TsavePanel.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplatePanel.h"
#include "page/panels/TtemplateView.h"
#include "page/panels/TtokenPage.h"
#include "platform/gfx/Bitmap.h"
#include "project/r_project.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test::TpagePage_test {
namespace {

class TpagePageTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        tokens = std::make_unique<TtokenMan>(home->path() + "system.tokens", false);
        kept = tokenman;
        tokenman = tokens.get();
        TPrint& p = r_print::ensurePrint();
        p.fpaperwidth = 210;
        p.fpaperheight = 297;
        p.flandscape = false;
        Tfurniture& f = *proj->furniture;
        f.root->fwidth = 210;
        f.root->fheight = 297;
        box = f.root->getItem(f.root->add(piPanel));
        box->leftmm = 20;
        box->topmm = 20;
        box->colour = 0;
        pages = new TpagePage(form.get(), nullptr, *proj);
        pages->setBounds(0, 0, 600, 400);
        pages->templatePanel->onDone = [this] { ++dones; };
        app->processMessages();
    }
    void TearDown() override {
        delete pages;
        pages = nullptr;
        tokenman = kept;
        tokens.reset();
        // Drawing a map box makes the shared colour list on first need.
        r_colour::finalization();
        PanelsFixture::TearDown();
    }
    void wait(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }
    void open(int32_t code) {
        pages->fbar->setSel(pages->fbar->find(code));
        app->processMessages();
    }
    // The pixels of the view's picture that are not white.
    int64_t inked() const {
        const plat::gfx::Bitmap& bm = *pages->templatePage->tv->bm;
        int64_t n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += bm.pixel(x, y) != 0xFFFFFF ? 1 : 0;
        return n;
    }

    std::unique_ptr<TtokenMan> tokens;
    TtokenMan* kept = nullptr;
    TpagePage* pages = nullptr;
    Tpageitem* box = nullptr;
    int dones = 0;
};

TEST_F(TpagePageTest, EnteringDrawsAtOnceAndRebindsAHundredMillisecondsLater) {
    TtemplateView& tv = *pages->templatePage->tv;
    Tfurniture& f = *proj->furniture;
    f.setsel(box);
    tv.bm->fillBytes(255);
    pages->reenter(400000, 300000, 25000);
    EXPECT_GT(inked(), 0) << "the page is drawn at once";
    EXPECT_TRUE(tv.supressredraw);
    EXPECT_EQ(f.selected(), box) << "not yet rebound";
    EXPECT_DOUBLE_EQ(pages->templatePanel->mapViewX, 400000);
    wait(99);
    EXPECT_EQ(f.selected(), box);
    wait(1);
    EXPECT_EQ(f.selected(), f.root.get());
    EXPECT_FALSE(tv.supressredraw);
    EXPECT_FALSE(pages->changed);
    // Zoomed to the whole page.
    const double ppmm = os->getppmm();
    const double fit = ppmm * std::max(0.297 / tv.height(), 0.210 / tv.width()) * 1000 * 1.2;
    EXPECT_NEAR(tv.view->fscale, fit, 1e-9);
    EXPECT_NEAR(tv.view->centrex, 0.105, 1e-12);
}

TEST_F(TpagePageTest, AWorkingCopyGivesNoProjectFileToken) {
    const struct {
        const char* what;
        std::string file;
        std::string token;
    } cases[] = {
        {"a working copy", r_project::configFolder() + "instance 1/current.geo", ""},
        {"the user's file", home->path() + "maps/walk.geo", home->path() + "maps/walk.geo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        proj->originalFileName = c.file;
        pages->reenter(0, 0, 0);
        EXPECT_EQ(tokenman->projectFile, c.token);
        wait(100);
    }
}

TEST_F(TpagePageTest, SideItemsShowTheirPages) {
    open(2);
    ASSERT_NE(pages->tokenPage, nullptr);
    EXPECT_FALSE(pages->templatePage->visible()) << "the tokens hide the design view";
    EXPECT_TRUE(pages->tokenPage->visible());
    open(3);
    EXPECT_TRUE(pages->templatePage->visible());
    EXPECT_FALSE(pages->tokenPage->visible());
    open(1);
    EXPECT_TRUE(pages->templatePage->visible());
    EXPECT_EQ(pages->fbar->prompt, "Click on a box to select it");
}

// The image panel shows the resolution and height its width gives on the page from the start.
TEST_F(TpagePageTest, TheImagePanelOpensWithTheResolutionOfThePage) {
    proj->furniture->root->fwidth = 127;
    proj->furniture->root->fheight = 254;
    open(3);
    ASSERT_NE(pages->savePanel, nullptr);
    ASSERT_EQ(pages->savePanel->widEdit->gettext(), "3000");
    EXPECT_EQ(pages->savePanel->dpiEdit->gettext(), "600");
    EXPECT_EQ(pages->savePanel->ph, 6000);
}

TEST_F(TpagePageTest, PrintTurnsThePrinterForALandscapePageFirst) {
    proj->furniture->root->fwidth = 297;
    proj->furniture->root->fheight = 210;
    ASSERT_FALSE(print->landscape());
    open(4);
    ASSERT_NE(pages->printPanel, nullptr);
    EXPECT_TRUE(print->landscape());
    print->setlandscape(false);
}

// A page that no longer fits the paper turns the print panel to poster mode when the item opens
// again: the item grows with the panel, so that the sheets and the print button show.
TEST_F(TpagePageTest, ThePrintItemGrowsWithThePosterPanel) {
    open(4);
    ASSERT_NE(pages->printPanel, nullptr);
    TsideItem* item = pages->fbar->find(4);
    EXPECT_FALSE(pages->printPanel->fposterMode);
    const int32_t before = pages->printPanel->height();
    proj->furniture->root->fwidth = 297;
    proj->furniture->root->fheight = 420;
    open(1);
    open(4);
    ASSERT_TRUE(pages->printPanel->fposterMode);
    EXPECT_GT(pages->printPanel->height(), before);
    EXPECT_EQ(item->height(), item->capHt + pages->printPanel->height());
    const TRect button = pages->printPanel->printBut->boundsRect();
    EXPECT_LE(button.bottom, pages->printPanel->height());
}

TEST_F(TpagePageTest, SaveProjectFlashesOnlyWhenTheSaveWorked) {
    TtemplatePanel& sp = *pages->templatePanel;
    proj->fname = home->path() + "no such folder/p.geo";
    sp.command(TtemplatePanel::idSave, TtemplatePanel::idSave, "");
    EXPECT_EQ(dones, 0);
    EXPECT_FALSE(reports.empty()) << "the failure is told";
    proj->fname = home->path() + "p.geo";
    sp.command(TtemplatePanel::idSave, TtemplatePanel::idSave, "");
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(std::filesystem::exists(proj->fname));
    // Without a name the picker asks for one, and the tab takes it as the project's.
    proj->fname.clear();
    sp.onPickFile = [this](bool, int32_t, const std::string&, int32_t, int32_t) {
        return home->path() + "named.geo";
    };
    sp.command(TtemplatePanel::idSave, TtemplatePanel::idSave, "");
    EXPECT_EQ(dones, 2);
    EXPECT_EQ(sp.pendingprojectname, home->path() + "named.geo");
    EXPECT_EQ(proj->fname, home->path() + "named.geo");
}

// Back on the tab after the legend editor, a legend box takes the legend opened there; without
// a new legend it stays as it was.
TEST_F(TpagePageTest, EnteringAgainTakesTheLegendOpenedInTheEditor) {
    Tfurniture& f = *proj->furniture;
    Tpageitem* legend = f.root->getItem(f.root->add(piLegend));
    legend->filename = home->path() + "first.legend";
    f.setsel(legend);
    app->processMessages();
    TtemplatePanel& panel = *pages->templatePanel;
    panel.tabs->setSel(panel.legT);
    app->processMessages();
    auto* page = dynamic_cast<TlegendBoxPage*>(panel.legendPage);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->fp, legend);
    pages->reenter(400000, 300000, 25000);
    EXPECT_EQ(legend->filename, home->path() + "first.legend");
    // The editor wrote the legend it loaded into the page's key.
    page->key = home->path() + "second.legend";
    pages->reenter(400000, 300000, 25000);
    EXPECT_EQ(legend->filename, home->path() + "second.legend");
    EXPECT_TRUE(page->key.empty());
}

} // namespace
} // namespace qv::test::TpagePage_test

// The Map page on the headless screen at 96 DPI: its layout with and without the palette and with
// a notice, the palette's rows, the first view of a run (start view, bottom layer fitted, crash
// restore with its message), saving the live layer as a layer, the side items' panels, the
// selection page, and the shortcut and go-to requests.
#include "MainWindowFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TmissingPanel.h"
#include "controls/r_edit2.h"
#include "data/TdataTable.h"
#include "drawman/TdrawMan.h"
#include "drawman/TtoolPick.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "navigation/TactionPage.h"
#include "navigation/Tgaz.h"
#include "navigation/TgazDlg.h"
#include "navigation/TlabelPopOut.h"
#include "navigation/TnavMan.h"
#include "navigation/TselDataPage.h"
#include "navigation/TselPage2.h"
#include "navigation/TshortGroup.h"
#include "navigation/TshortMan.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "page/OutputPeers.h"
#include "page/TPrint.h"
#include "project/Tlayer.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/TprojectPanel.h"
#include "project/TsetPanel.h"
#include "raster/draw/TimageDir.h"
#include "shell/TlivelayerPanel.h"
#include "shell/TscalePanel.h"
#include "shell/TsidePanel.h"
#include "support/PrivateCups.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/Tmarkers.h"
#include "view/TnavOps.h"
#include "view/TselectOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include "bitmap/Twic.h"
#include "controls/Tedit.h"
#include "page/panels/TimagePage.h"
#include "raster/r_BitBase.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace qv::test::TmapPage2_test {
namespace {

class MapPage : public MainWindowFixture {
protected:
    TmapPage2& page() { return *form->mapPage; }
    // A drawing of one line from (x1, y1) to (x2, y2).
    std::string lineDrawing(const std::string& name, double x1, double y1, double x2, double y2) {
        TgobArray g;
        g.add(2, Txyvalues{{x1, y1}, {x2, y2}})->updateBounds();
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    // The opened page, loaded long enough ago for the selection panel to show, with n live
    // squares 10 m across, 20 m apart along the x axis.
    TmapPage2& pageWithLiveSquares(int32_t n) {
        open();
        runFor(100);
        project->loadTickCount = plat::tickCount() - 1500;
        TgobArray& live = *page().drawman->toolMan->g;
        for (int32_t i = 0; i < n; ++i) {
            const double x = 20.0 * i;
            live.add(6, Txyvalues{{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}})
                ->updateBounds();
        }
        return page();
    }
    // The view's paper size in metres.
    [[nodiscard]] double paperW() {
        return page().viewpanel->width() / (page().view->ppmm() * 1000);
    }
    [[nodiscard]] double paperH() {
        return page().viewpanel->height() / (page().view->ppmm() * 1000);
    }
};

TEST_F(MapPage, LaysOutTheSideColumnThePaletteAndTheView) {
    open();
    runFor(300);
    TmapPage2& p = page();
    const int32_t W = p.width();
    const int32_t H = p.height();
    const int32_t w = 290;
    ASSERT_GT(W, 600);
    const TtoolPick& pick = *p.toolPick;
    // The palette keeps its own height (300 at creation): buttons and the option area.
    const int32_t palH = pick.height();
    EXPECT_EQ(palH, 300);

    // A notice with text pushes the palette, the scale strip and the side bar up by its height.
    auto* notice = p.notice;
    ASSERT_NE(notice, nullptr);
    struct Row {
        const char* name;
        bool withNotice;
        bool clean;
        int32_t b;
    };
    for (const Row& r : {Row{"palette", false, false, 0}, Row{"notice", true, false, 30},
                         Row{"clean screen", false, true, 0}}) {
        SCOPED_TRACE(r.name);
        project->cleanScreen = r.clean;
        p.noticeRefresh = [&] {
            notice->setHeight(30);
            return r.withNotice;
        };
        p.doResize(nullptr);
        if (r.clean) {
            EXPECT_EQ(p.boxes.view, (TRect{0, 0, W, H}));
            EXPECT_FALSE(pick.visible());
            EXPECT_FALSE(notice->visible());
            EXPECT_TRUE(p.boxes.palette.isEmpty());
            EXPECT_FALSE(p.sidepanel->visible());
            EXPECT_FALSE(p.scalePanel->visible());
            continue;
        }
        EXPECT_EQ(p.boxes.view, (TRect{w, 0, W, H}));
        EXPECT_EQ(p.viewpanel->left(), w);
        EXPECT_EQ(p.viewpanel->width(), W - w);
        EXPECT_TRUE(pick.visible());
        EXPECT_EQ(p.boxes.palette, (TRect{0, H - palH - r.b, w, H - r.b}));
        EXPECT_EQ(pick.top(), H - palH - r.b);
        EXPECT_EQ(p.boxes.scale, (TRect{0, H - palH - r.b - 41, w, H - palH - r.b}));
        EXPECT_EQ(p.boxes.side, (TRect{0, 12, w, H - palH - r.b - 41 + 1}));
        EXPECT_EQ(p.scalePanel->top(), H - palH - r.b - 41);
        EXPECT_EQ(p.sidepanel->top(), 12);
        EXPECT_EQ(p.sidepanel->height(), H - palH - r.b - 41 - 12 + 1);
        EXPECT_EQ(notice->visible(), r.withNotice);
        if (r.withNotice) {
            EXPECT_EQ(p.boxes.notice, (TRect{0, H - 30, w, H}));
        }
    }

    // The palette's rows at 290 pixels: pan to text, edit to select, the three brushes with undo
    // and redo after them; the first two rows reach the right edge.
    ASSERT_EQ(pick.list.size(), 16u);
    const int32_t rowTop[] = {12, 30, 48};
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(pick.box[i].top, rowTop[i < 6 ? 0 : i < 13 ? 1 : 2]) << i;
    EXPECT_EQ(pick.list[2].id, 6);
    EXPECT_EQ(pick.list[6].id, 12);
    EXPECT_EQ(pick.list[15].id, 62);
    EXPECT_EQ(pick.box[5].right, w + 1);
    EXPECT_EQ(pick.box[12].right, w + 1);
    EXPECT_LT(pick.box[15].right, pick.undoRect.left);
    EXPECT_LT(pick.undoRect.right, pick.redoRect.left);
    EXPECT_LE(pick.redoRect.right, w);
    EXPECT_EQ(pick.fheight, 3 * 18 + 12);
}

// A window resized while a polygon is being drawn keeps the polygon's clicks and the tool.
TEST_F(MapPage, AResizeKeepsTheShapeBeingDrawn) {
    open();
    runFor(300);
    TmapPage2& p = page();
    TtoolMan& tm = *p.drawman->toolMan;
    tm.settool(6);
    ASSERT_NE(tm.drawOps, nullptr);
    for (const TPoint pt : {TPoint{100, 100}, TPoint{200, 100}, TPoint{200, 200}}) {
        const TPoint at = p.viewpanel->clientToScreen(pt);
        hb->click(at.x, at.y);
        app->processMessages();
    }
    ASSERT_EQ(tm.drawOps->xy.size(), 3u);
    const int32_t layouts = p.layouts;
    p.setBounds(p.left(), p.top(), p.width() - 60, p.height() - 40);
    app->processMessages();
    ASSERT_GT(p.layouts, layouts);
    EXPECT_EQ(tm.drawOps->xy.size(), 3u);
    EXPECT_EQ(tm.ftool, 6);
    EXPECT_EQ(tm.topbm->width(), p.viewpanel->width());
}

TEST_F(MapPage, FirstViewIsTheStartViewOrTheBottomLayerFittedAtANeatScale) {
    const std::string roads = lineDrawing("roads.dra", 1000, 2000, 41000, 12000);
    open();
    project->layers->add(roads);
    project->defaultx = 21000;
    project->defaulty = 7000;

    // The project's own start scale.
    project->defaultscale = 25000;
    page().firstView();
    EXPECT_DOUBLE_EQ(page().view->centrex, 21000);
    EXPECT_DOUBLE_EQ(page().view->centrey, 7000);
    EXPECT_DOUBLE_EQ(page().view->scale(), 25000);

    // None: the bottom layer with 5 percent to spare, at the nearest neat scale above.
    project->defaultscale = 0;
    page().firstView();
    const double fit = 1.05 * std::max(40000 / paperW(), 10000 / paperH());
    const double s = page().view->scale();
    EXPECT_DOUBLE_EQ(Tunits::NeatScale(s), s);
    EXPECT_GE(s, fit);
    EXPECT_LT(Tunits::NextNeatScale(s, false), fit);
}

TEST_F(MapPage, ALayerJustAddedGetsItsFirstViewByKind) {
    open();
    runFor(300);
    TmapPage2& p = page();
    Tview& v = *p.view;
    const double ppm = v.ppmm() * 1000;
    // A drawing of 2001 short lines, shown whole or, as a large table, only placed.
    TgobArray many;
    for (int i = 0; i <= 2000; ++i)
        many.add(2, Txyvalues{{i * 10.0, 0}, {i * 10.0, 5000}})->updateBounds();
    const std::string manyFile = home->path() + "many.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(many, manyFile));
    struct Row {
        const char* name;
        int32_t fileClass;
        int32_t ftype;
        double imageMp; // metres per pixel of the first image; -1 for a drawing
        double x, y;    // expected centre
        double scale;   // expected scale; 0: the layer fits the view
    };
    const Row rows[] = {
        {"image", 2, 0, 2.5, 500, 250, Tunits::NeatScale(2 * 2.5 * ppm)},
        {"image of unknown detail", 2, 0, 0, 500, 250, 10000},
        {"web map", 2, 166, 2.5, 500, 250, 10000},
        {"large table", 1, 211, -1, 10000, 2500, 50000},
        {"drawing", 1, 1, -1, 10000, 2500, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        v.centrex = -1e6;
        v.centrey = -1e6;
        v.setscale(10000);
        Tlayer* layer = nullptr;
        if (r.imageMp >= 0) {
            layer = project->layers->getLayer(project->layers->add());
            layer->imageDir = std::make_unique<TimageDir>(
                home->path(), std::vector<std::string>{"a.png=0,0,1000,500"});
            layer->imageDir->fmp = r.imageMp;
        } else {
            layer = project->layers->getLayer(project->layers->add(manyFile));
        }
        ASSERT_NE(layer, nullptr);
        layer->fileClass = r.fileClass;
        layer->ftype = r.ftype;
        p.doFirstNavigate(layer);
        EXPECT_NEAR(v.centrex, r.x, 1e-6);
        EXPECT_NEAR(v.centrey, r.y, 1e-6);
        if (r.scale > 0) {
            EXPECT_DOUBLE_EQ(v.scale(), r.scale);
        } else {
            // Fitted: the whole layer in view.
            const TRect box = p.viewpanel->clientRect();
            EXPECT_LE(20000 / v.mp(), box.width());
            EXPECT_LE(5000 / v.mp(), box.height());
            EXPECT_GT(v.scale(), 10000);
        }
    }
}

TEST_F(MapPage, AFirstViewTooSoonAfterALayoutIsStillDrawn) {
    open();
    runFor(500);
    const TtoolMan& tools = *page().drawman->toolMan;
    page().doResize(nullptr);
    const int32_t runs = tools.redrawsRun;
    // The tool manager drops a redraw that comes within its interval of the last one; the
    // layout's draw was of no view of the project, so the first view is drawn at once all the
    // same, and once.
    page().firstView();
    EXPECT_EQ(tools.redrawsRun, runs + 1);
    runFor(300);
    EXPECT_EQ(tools.redrawsRun, runs + 1);
}

// A new project made from a file redraws as it starts and then moves to its layer at once: the
// move is drawn once the interval has passed.
TEST_F(MapPage, ALayerNavigatedToRightAfterARedrawIsStillDrawn) {
    open();
    runFor(500);
    const TtoolMan& tools = *page().drawman->toolMan;
    TgobArray g;
    g.add(2, Txyvalues{{0, 0}, {1000, 500}})->updateBounds();
    const std::string file = home->path() + "line.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    Tlayer* layer = project->layers->getLayer(project->layers->add(file));
    ASSERT_NE(layer, nullptr);
    project->redraw();
    const int32_t runs = tools.redrawsRun;
    page().doFirstNavigate(layer);
    EXPECT_NEAR(page().view->centrex, 500, 1e-6);
    EXPECT_EQ(tools.redrawsRun, runs) << "dropped for coming too soon";
    runFor(300);
    EXPECT_GT(tools.redrawsRun, runs);
}

// The map's draws keep no line work until the brush asks for it through the tool manager's
// snapper; asked, the page's layers make it for the view shown.
TEST_F(MapPage, TheLayersMakeTheLineWorkWhenTheBrushFirstAsks) {
    open();
    runFor(300);
    const std::string file = lineDrawing("line.dra", 0, 0, 1000, 500);
    Tlayer* layer = project->layers->getLayer(project->layers->add(file));
    ASSERT_NE(layer, nullptr);
    // The move is drawn at once, or once the interval since the last draw has passed.
    const TtoolMan& tools = *page().drawman->toolMan;
    const int32_t runs = tools.redrawsRun;
    page().doFirstNavigate(layer);
    for (int i = 0; i < 50 && tools.redrawsRun == runs; ++i)
        runFor(50);
    ASSERT_GT(tools.redrawsRun, runs);
    const Tlayers& layers = *project->layers;
    EXPECT_EQ(layers.allLines->getcount(), 0);
    EXPECT_FALSE(layers.lineWorkHeld);
    Tsnapper& snapper = *page().drawman->toolMan->snapper;
    ASSERT_EQ(snapper.allLines, layers.allLines.get());
    snapper.onNeedLines.raise(page().view);
    ASSERT_EQ(layers.allLines->getcount(), 1);
    const Tgob& line = *layers.allLines->getItem(0);
    EXPECT_EQ((std::array<double, 4>{line.x1, line.y1, line.x2, line.y2}),
              (std::array<double, 4>{0, 0, 1000, 500}));
    EXPECT_TRUE(layers.lineWorkHeld);
}

TEST_F(MapPage, CrashRestoreCentresTheRecoveredObjectsAndSaysSoLater) {
    struct Row {
        const char* name;
        Txyvalues points;
        double x, y;
    };
    const Row rows[] = {
        {"one point", {{5000, 6000}}, 5000, 6000},
        {"two points", {{1000, 1000}, {9000, 3000}}, 5000, 2000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reports.clear();
        // A store left by a run that did not end: the file as it was while that run was going.
        const std::string store = TbackUpLive::defaultFileName();
        {
            TbackUpLive b(store);
            TgobArray g;
            for (const xyrec& pt : r.points)
                g.add(1, Txyvalues{pt})->updateBounds();
            b.fg = &g;
            b.save("new object");
            std::filesystem::copy_file(store, store + ".crash",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::rename(store + ".crash", store);

        open();
        runFor(20);
        const Tview& v = *page().view;
        EXPECT_DOUBLE_EQ(v.centrex, r.x);
        EXPECT_DOUBLE_EQ(v.centrey, r.y);
        const double expected = r.points.size() == 1
                                    ? 10000
                                    : Tunits::NeatScale(std::max(8000 / paperW(), 2000 / paperH()));
        EXPECT_DOUBLE_EQ(v.scale(), expected);
        EXPECT_EQ(project->live->fg->getcount(), static_cast<int32_t>(r.points.size()));
        EXPECT_TRUE(reports.empty());
        runFor(60);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "The previous session's live layer has been recovered");
        closeWindow();
        form.reset();
    }
}

// The project menu's map exports: the image size page answered at twice the view's width, the
// file picker by a name in the test's folder.
TEST_F(MapPage, MapExportsWriteWhatTheMenuChose) {
    open();
    runFor(300);
    TmapPage2& p = page();
    Tview& v = *p.view;
    const std::string drawing = lineDrawing("line.dra", 0, 0, 1000, 500);
    ASSERT_NE(project->layers->getLayer(project->layers->add(drawing)), nullptr);
    v.centrex = 500;
    v.centrey = 250;
    v.setscale(10000);
    p.doRedraw(&p);
    runFor(300);
    ASSERT_NE(v.fbm, nullptr);
    const int32_t pw = v.fbm->width();
    const int32_t ph = v.fbm->height();
    std::vector<std::string> messages;
    p.onMessage = [&](const std::string& m) { messages.push_back(m); };
    std::string target;
    p.onPickFile = [&](int32_t, int32_t, int32_t) { return target; };
    p.onImageSize = [&](r_imageSave::TimagePage& page) {
        page.widedit->setText(std::to_string(2 * pw));
        app->processMessages();
        return true;
    };
    p.sidepanel->open(1);
    auto* panel = dynamic_cast<TprojectPanel*>(p.sidepanel->projectPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->onSaveImage);

    // A JPEG twice the picture's width: each pixel half the view's, placed on the view's centre.
    target = home->path() + "map.jpg";
    panel->onSaveImage(5, 0, 0);
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getWorldFile(home->path() + "map.jgw", x1, y2, mp)) << messages.size();
    EXPECT_NEAR(mp, v.mp() * ph / (2.0 * ph), 1e-8); // the world file's eight decimals
    EXPECT_NEAR(x1, 500 - pw * v.mp() / 2, 1e-5);
    ASSERT_TRUE(r_BitBase::getQVcalibration(home->path() + "map.jpg", x1, y2, mp));
    EXPECT_NEAR(y2, 250 + ph * v.mp() / 2, 1e-5);

    // A PDF of the view is 297 mm wide whatever the image's size.
    target = home->path() + "map.pdf";
    panel->onSaveImage(33, 0, 0);
    EXPECT_NE(slurp(target).find("/MediaBox [ 0 0 842 "), std::string::npos);

    // The extract of the visible vector objects reads back as a drawing with the line.
    target = home->path() + "extract.dra";
    panel->onSaveImage(1, 0, 0);
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, target));
    EXPECT_EQ(back.count(), 1);

    // Without a printer or a globe viewer the person is told.
    messages.clear();
    panel->onSaveImage(1000, 0, 0);
    panel->onSaveImage(125, 0, 0);
    EXPECT_EQ(messages.size(), 2u);

    // The macro form with zeros draws the view again at the view panel's width, over the view's
    // own extent: the same size as the view's picture, placed where the view is.
    const std::string bmp = home->path() + "macro.bmp";
    p.saveImage(bmp, p.viewpanel->width(), 0, 0, 0, 0, 0);
    plat::gfx::Bitmap got;
    ASSERT_TRUE(r_wic::BMload(got, bmp));
    EXPECT_EQ(got.width(), pw);
    EXPECT_EQ(got.height(), ph);
    ASSERT_TRUE(r_BitBase::getWorldFile(home->path() + "macro.bpw", x1, y2, mp));
    EXPECT_NEAR(mp, v.mp(), 1e-8);
    EXPECT_NEAR(x1, 500 - pw / 2.0 * v.mp(), 1e-5);
    EXPECT_NEAR(y2, 250 + ph / 2.0 * v.mp(), 1e-5);

    // GDAL places both exports of the one view, the interactive and the macro one, over the
    // view's extent.
    for (const std::string name : {"map.jpg", "macro.bmp"}) {
        SCOPED_TRACE(name);
        const std::string info = home->path() + name + ".info";
        ASSERT_EQ(runProgramSplit({"gdalinfo", home->path() + name}, info, info + ".err"), 0);
        const std::string text = slurp(info);
        const std::size_t at = text.find("Origin = (");
        ASSERT_NE(at, std::string::npos) << text;
        double ox = 0, oy = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "Origin = (%lf,%lf)", &ox, &oy), 2) << text;
        EXPECT_NEAR(ox, 500 - pw / 2.0 * v.mp(), 1e-5);
        EXPECT_NEAR(oy, 250 + ph / 2.0 * v.mp(), 1e-5);
    }
}

TEST_F(MapPage, SavingTheLiveLayerAsALayerClearsItOnlyOnceSaved) {
    open();
    TmapPage2& p = page();
    p.showDone = false;
    std::vector<std::string> messages;
    p.onMessage = [&](const std::string& m) { messages.push_back(m); };
    project->live->fg->add(2, Txyvalues{{0, 0}, {10, 10}})->updateBounds();
    struct Row {
        const char* name;
        std::string file;
        const char* message;
        bool saved;
    };
    const Row rows[] = {
        {"invalid name", "", "invalid filename: \"\"", false},
        // A folder in the way of the file: nothing can be written there.
        {"cannot write", home->path() + "taken.dra", "not saved", false},
        {"written", home->path() + "kept.dra", nullptr, true},
    };
    std::filesystem::create_directories(home->path() + "taken.dra");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messages.clear();
        form->macroHub->received.clear();
        const int32_t layersBefore = project->layers->getcount();
        p.drawman->am->pendingFilename = r.file;
        p.doSaveLiveasLayer(nullptr);
        const bool cleared =
            std::any_of(form->macroHub->received.begin(), form->macroHub->received.end(),
                        [](const auto& m) { return m.command == 52; });
        EXPECT_EQ(cleared, r.saved);
        EXPECT_EQ(project->layers->getcount(), layersBefore + (r.saved ? 1 : 0));
        if (r.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(r.message), std::string::npos) << messages[0];
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(std::filesystem::exists(r.file));
        }
    }
}

TEST_F(MapPage, EachSideItemOpensWithItsPanel) {
    open();
    TsidePanel& side = *page().sidepanel;
    // The styles item makes the styles panel on its first opening, hosted by its item, and
    // keeps it.
    EXPECT_EQ(side.setPanel, nullptr);
    side.open(7);
    auto* styles = dynamic_cast<TsetPanel*>(side.setPanel);
    ASSERT_NE(styles, nullptr);
    ASSERT_NE(styles->item, nullptr);
    EXPECT_EQ(styles->item->code, 7);
    EXPECT_EQ(styles->parent(), styles->item);
    EXPECT_EQ(styles->item->fpanel, styles);
    side.open(1);
    side.open(7);
    EXPECT_EQ(side.setPanel, styles);
    // The layers item makes the layers panel, hosted by its item; the project item the
    // project panel.
    EXPECT_EQ(side.layerPanel, nullptr);
    side.open(4);
    auto* layers = dynamic_cast<TlayerPanel*>(side.layerPanel);
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(layers->si, nullptr);
    EXPECT_EQ(layers->si->code, 4);
    EXPECT_EQ(layers->parent(), layers->si);
    side.open(1);
    auto* projectPanel = dynamic_cast<TprojectPanel*>(side.projectPanel);
    ASSERT_NE(projectPanel, nullptr);
    EXPECT_EQ(projectPanel->si, side.find(1));
    side.open(4);
    EXPECT_EQ(side.layerPanel, layers);
    EXPECT_NE(dynamic_cast<TsetPanel*>(side.setPanel), nullptr);

    // The live-layer panel is made on its item's first opening and kept.
    EXPECT_EQ(side.livelayerPanel, nullptr);
    side.open(3);
    auto* live = dynamic_cast<TlivelayerPanel*>(side.livelayerPanel);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(live->si, nullptr);
    EXPECT_EQ(live->si->code, 3);
    EXPECT_EQ(live->parent(), live->si);
    side.open(1);
    side.open(3);
    EXPECT_EQ(side.livelayerPanel, live);
}

TEST_F(MapPage, TheSelectToolMakesTheSelectionPageOverTheSideColumnOnceLoaded) {
    open();
    runFor(100);
    TmapPage2& p = page();
    EXPECT_EQ(p.selPage, nullptr);
    // Straight after a load the page is made but stays hidden.
    project->loadTickCount = plat::tickCount();
    p.view->tool = 21;
    p.doChangeTool(nullptr);
    ASSERT_NE(p.selPage, nullptr);
    EXPECT_EQ(p.sidepanel->selPage, p.selPage);
    EXPECT_FALSE(p.selPage->visible());

    project->loadTickCount = plat::tickCount() - 1500;
    p.doChangeTool(nullptr);
    TselPage2* sel = p.selPage;
    EXPECT_TRUE(sel->visible());
    EXPECT_EQ(sel->left(), 0);
    EXPECT_EQ(sel->top(), 0);
    EXPECT_EQ(sel->height(), p.height() - p.scalePanel->height() - p.toolPick->currentHeight());

    // Closing the tool's dialogs hides it; the same page comes back on the next press.
    p.doCloseDlgs(nullptr);
    EXPECT_FALSE(sel->visible());
    p.doChangeTool(nullptr);
    EXPECT_EQ(p.selPage, sel);
    EXPECT_TRUE(sel->visible());
}

// Counts the live layer's redraws the map page asks the project for.
struct LiveRedraws {
    int32_t count = 0;
    void raised(plat::TObject*) { ++count; }
};

TEST_F(MapPage, TheSelectionsActionsChangeTheLiveLayerAndTheMapFollows) {
    TmapPage2& p = pageWithLiveSquares(3);
    TtoolMan& tm = *p.drawman->toolMan;
    TgobArray& live = *tm.g;
    LiveRedraws redraws;
    project->onNeedRedrawlive = {&redraws, &LiveRedraws::raised};
    // The layers panel exists, as once its section was opened: every redraw tells the palette.
    p.sidepanel->open(4);
    ASSERT_NE(p.sidepanel->layerPanel, nullptr);
    p.toolPick->setTool(21);
    TselPage2* sel = p.selPage;
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(sel->visible());
    TselectOps& ops = tm.getSelectOps();
    // The select tool picks the first two squares.
    auto pickFirstTwo = [&] {
        ops.makeSelection({0, 1}, false);
        p.sidepanel->doManualSelect(p.toolPick);
        ASSERT_EQ(sel->getsel()->count(), 2);
    };
    pickFirstTwo();
    TactionPage& actions = *sel->ap;
    sel->selectActionPage();
    EXPECT_TRUE(actions.entryEnabled(TactionPage::cmdTransform));
    EXPECT_TRUE(actions.entryEnabled(TactionPage::cmdDelete));

    // Shift by 100 east through the pop-out: both squares move, the third stays, the live layer
    // is redrawn and the selection stays on the moved objects.
    hb->script([&] {
        ASSERT_NE(actions.labelPanel, nullptr);
        Tedit& e = *actions.labelPanel->edit;
        e.setFocus();
        e.selectAll();
        hb->typeText("100");
        app->processMessages();
        const plat::ui::TControl& ok = *actions.labelPanel->okbut;
        const TPoint at = ok.clientToScreen({ok.width() / 2, ok.height() / 2});
        hb->click(at.x, at.y);
        app->processMessages();
    });
    actions.command(TactionPage::cmdTransform, 1011);
    EXPECT_DOUBLE_EQ(live.getItem(0)->xy[0][0].x, 100);
    EXPECT_DOUBLE_EQ(live.getItem(1)->xy[0][0].x, 120);
    EXPECT_DOUBLE_EQ(live.getItem(2)->xy[0][0].x, 40);
    EXPECT_EQ(redraws.count, 1);
    EXPECT_EQ(sel->getsel()->count(), 2);

    // Going to the selection zooms the map onto the moved squares.
    actions.command(TactionPage::cmdGoTo, TactionPage::cmdGoTo);
    EXPECT_NEAR(p.view->centrex, 115, 1);
    EXPECT_NEAR(p.view->centrey, 5, 1);

    // "edit attributes" opens the selection's table in the map page's child panel; closing the
    // panel frees the table (the live layer has no file to write back).
    actions.command(TactionPage::cmdEditAttributes, TactionPage::cmdEditAttributes);
    ASSERT_NE(p.selTable, nullptr);
    EXPECT_EQ(p.selTable->fg, sel->getsel());
    EXPECT_EQ(p.childPanel->fwin, p.selTable);
    EXPECT_TRUE(p.childPanel->visible());
    EXPECT_EQ(p.selTable->table->rowCount(), 2);
    // Closing it leaves the selection as it was.
    p.childPanel->hide();
    runFor(100);
    EXPECT_EQ(p.selTable, nullptr);
    EXPECT_FALSE(p.childPanel->visible());
    EXPECT_EQ(p.childPanel->fwin, nullptr);
    EXPECT_EQ(sel->getsel()->count(), 2);
    EXPECT_EQ(tm.snapper->selG->count(), 2);
    // Nor does the redraw after it, which refreshes the select tool's query layers from the
    // layers panel: the query layer stays the live layer.
    ASSERT_EQ(p.toolPick->ftool, 21);
    p.sidepanel->doUpdatescale(nullptr);
    EXPECT_EQ(sel->getsel()->count(), 2);
    EXPECT_EQ(tm.snapper->selG->count(), 2);

    // Deleting: the squares leave the live layer, the select tool lets go of them (it would
    // otherwise refer to freed objects) and the live layer is redrawn.
    actions.command(TactionPage::cmdDelete, TactionPage::cmdDelete);
    ASSERT_EQ(live.getcount(), 1);
    EXPECT_DOUBLE_EQ(live.getItem(0)->xy[0][0].x, 40);
    EXPECT_EQ(sel->getsel()->count(), 0);
    EXPECT_EQ(tm.snapper->selG->count(), 0);
    EXPECT_EQ(redraws.count, 2);

    // "restore previous live layer" brings the squares back as they were before the delete.
    ASSERT_TRUE(actions.entryEnabled(TactionPage::cmdRestore));
    actions.command(TactionPage::cmdRestore, TactionPage::cmdRestore);
    ASSERT_EQ(live.getcount(), 3);
    EXPECT_DOUBLE_EQ(live.getItem(0)->xy[0][0].x, 100);
    EXPECT_EQ(redraws.count, 3);
    p.toolPick->setTool(1);
}

TEST_F(MapPage, EscAndACutWithALivePolygonClearTheSelectToolsSelection) {
    TmapPage2& p = pageWithLiveSquares(2);
    TtoolMan& tm = *p.drawman->toolMan;
    TgobArray& live = *tm.g;
    p.toolPick->setTool(21);
    TselPage2* sel = p.selPage;
    ASSERT_NE(sel, nullptr);
    TselectOps& ops = tm.getSelectOps();
    auto pick = [&] {
        ops.makeSelection({0, 1}, false);
        p.sidepanel->doManualSelect(p.toolPick);
        ASSERT_EQ(sel->getsel()->count(), 2);
    };
    auto esc = [&] {
        hb->keyDown(plat::ui::VK_ESCAPE);
        hb->keyUp(plat::ui::VK_ESCAPE);
        app->processMessages();
    };
    pick();
    esc();
    EXPECT_EQ(sel->getsel()->count(), 0);
    EXPECT_EQ(tm.snapper->selG->count(), 0);
    EXPECT_EQ(live.getcount(), 2);
    // A cut with a selected live polygon replaces the live objects it crosses and ends the
    // selection: the select tool keeps none of the replaced objects.
    ops.makeSelection({0}, false);
    p.sidepanel->doManualSelect(p.toolPick);
    ASSERT_EQ(sel->getsel()->count(), 1);
    sel->selectActionPage();
    TactionPage& actions = *sel->ap;
    ASSERT_TRUE(actions.entryEnabled(TactionPage::cmdCut));
    actions.command(TactionPage::cmdCut, TactionPage::cmdCut);
    EXPECT_EQ(sel->getsel()->count(), 0);
    EXPECT_EQ(tm.snapper->selG->count(), 0);
    // With nothing selected Esc is left to the tool.
    esc();
    EXPECT_FALSE(p.sidepanel->escapeSelection());
    p.toolPick->setTool(1);
}

// The keys of the map as its help promises them: Delete with the select tool takes the selected
// live objects away (as the selection's delete entry does), Ctrl+Z and Ctrl+Y step back and
// forward through the undo store as the palette's arrows do. Delete is the gesture's while a
// selection line is being drawn, and nobody's while another tool is current.
TEST_F(MapPage, DeleteCtrlZAndCtrlYWorkOnTheSelectedLiveObjects) {
    TmapPage2& p = pageWithLiveSquares(3);
    TtoolMan& tm = *p.drawman->toolMan;
    TgobArray& live = *tm.g;
    TbackUpLive& undo = *p.drawman->bul;
    undo.save("three squares");
    undo.applyPending();
    p.toolPick->setTool(21);
    TselPage2* sel = p.selPage;
    ASSERT_NE(sel, nullptr);
    TselectOps& ops = tm.getSelectOps();
    auto pick = [&](const TiList& which) {
        ops.makeSelection(which, false);
        p.sidepanel->doManualSelect(p.toolPick);
        ASSERT_EQ(sel->getsel()->count(), static_cast<int32_t>(which.size()));
    };
    auto strike = [&](uint16_t vk, bool ctrl = false) {
        if (ctrl)
            hb->keyDown(plat::ui::VK_CONTROL);
        hb->pressKey(vk);
        if (ctrl)
            hb->keyUp(plat::ui::VK_CONTROL);
        app->processMessages();
        runFor(250);
    };
    auto xs = [&] {
        std::vector<double> out;
        for (int32_t i = 0; i < live.getcount(); ++i)
            out.push_back(live.getItem(i)->xy[0][0].x);
        return out;
    };

    pick({0, 2});
    strike(plat::ui::VK_DELETE);
    EXPECT_EQ(xs(), std::vector<double>{20});
    EXPECT_EQ(sel->getsel()->count(), 0);
    EXPECT_EQ(tm.snapper->selG->count(), 0) << "the select tool holds no freed object";

    strike('Z', true);
    EXPECT_EQ(xs(), (std::vector<double>{0, 20, 40}));
    strike('Y', true);
    EXPECT_EQ(xs(), std::vector<double>{20});
    strike('Z', true);
    ASSERT_EQ(live.getcount(), 3);

    // A selection line being drawn takes Delete for its last point.
    pick({1});
    ops.xy = Txyvalues{{0, 50}, {30, 50}};
    ops.xyi = Tpoints{{0, 0}, {30, 0}};
    strike(plat::ui::VK_DELETE);
    EXPECT_EQ(live.getcount(), 3);
    EXPECT_EQ(ops.xy.size(), 1u);
    ops.DrawClear();

    // With the pan tool current Delete removes nothing.
    pick({1});
    p.toolPick->setTool(1);
    strike(plat::ui::VK_DELETE);
    EXPECT_EQ(live.getcount(), 3);
}

TEST_F(MapPage, TheTapeShowsTheColourUnderThePointerAndNothingOffTheMap) {
    open();
    runFor(300);
    TmapPage2& p = page();
    p.toolPick->setTool(15);
    runFor(100);
    Tsnapper& s = *p.drawman->toolMan->snapper;
    s.colourV = 0xFF000000u | static_cast<uint32_t>(plat::gfx::RGB(5, 200, 17));
    p.viewpanel->onMouseMove3.raise(p.viewpanel);
    EXPECT_EQ(p.toolPick->fcolourV, s.colourV);
    p.viewpanel->onMouseLeave3.raise(p.viewpanel);
    EXPECT_EQ(s.colourV >> 24, 0u) << "the snapper's value is marked not valid";
    EXPECT_EQ(p.toolPick->fcolourV, static_cast<uint32_t>(plat::gfx::RGB(5, 200, 17)));
    // Another tool leaves the readout alone.
    p.toolPick->setTool(1);
    s.colourV = 0xFF000000u;
    p.viewpanel->onMouseMove3.raise(p.viewpanel);
    EXPECT_NE(p.toolPick->fcolourV, s.colourV);
}

TEST_F(MapPage, ShortcutsMoveTheViewOpenProjectsAndSave) {
    open();
    TmapPage2& p = page();
    p.showDone = false;
    std::vector<std::string> messages;
    p.onMessage = [&](const std::string& m) { messages.push_back(m); };
    std::vector<std::string> opened;
    p.onOpenProject = [&](const std::string& f) { opened.push_back(f); };
    project->defaultx = 300000;
    project->defaulty = 400000;
    project->defaultscale = 50000;
    TshortMan& sm = *p.shortMan;
    ASSERT_EQ(navman->shortMan, &sm);
    ASSERT_EQ(sm.shortCuts, &project->shortcuts);
    sm.pendingx = 123000;
    sm.pendingy = 456000;
    sm.pendingscale = 10000;
    sm.pendingProject = home->path() + "other.geo";
    const std::string named = home->path() + "named.geo";
    const std::string picked = home->path() + "picked.geo";
    // The file picker answers "picked.geo" once, then is closed without a file.
    std::vector<std::string> answers{"", picked};
    p.drawman->onPickFile = [&](bool save, const std::vector<int32_t>& types,
                                const std::string& group, int32_t, int32_t) {
        EXPECT_TRUE(save);
        EXPECT_EQ(types, std::vector<int32_t>{17});
        EXPECT_EQ(group, "project");
        std::string a = answers.empty() ? "" : answers.back();
        if (!answers.empty())
            answers.pop_back();
        return a;
    };

    struct Row {
        const char* name;
        int32_t pendingShort;
        std::string fname;
        double x, y, scale;
        const char* message;
    };
    const Row rows[] = {
        {"project start view", 1001, "", 300000, 400000, 50000, nullptr},
        {"a place", 1003, "", 123000, 456000, 10000, nullptr},
        {"another project", 1002, "", 123000, 456000, 10000, nullptr},
        {"save unnamed, picked", 1007, "", 123000, 456000, 10000, nullptr},
        {"save unnamed, picker closed", 1007, "", 123000, 456000, 10000, nullptr},
        {"save named", 1007, named, 123000, 456000, 10000, nullptr},
        {"unknown", 1004, "", 123000, 456000, 10000, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messages.clear();
        opened.clear();
        project->fname = r.fname;
        std::filesystem::remove(picked);
        sm.pendingShort = r.pendingShort;
        sm.onShortcut.raise(&sm);
        EXPECT_DOUBLE_EQ(p.view->centrex, r.x);
        EXPECT_DOUBLE_EQ(p.view->centrey, r.y);
        EXPECT_DOUBLE_EQ(p.view->scale(), r.scale);
        EXPECT_EQ(opened, r.pendingShort == 1002 ? std::vector<std::string>{sm.pendingProject}
                                                 : std::vector<std::string>{});
        if (r.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(r.message), std::string::npos) << messages[0];
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Only the picked file is written, and the Project item and the tabs then name it.
        const bool pickedSaved = std::string(r.name) == "save unnamed, picked";
        EXPECT_EQ(std::filesystem::exists(picked), pickedSaved);
        if (pickedSaved) {
            EXPECT_EQ(p.form->getTab(1)->currentStatusStr, picked);
            EXPECT_EQ(p.sidepanel->find(1)->fStatus, picked);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(named));
    EXPECT_TRUE(answers.empty());

    // Ctrl+Backspace asks the project panel for the project before, making the panel when its
    // item has not opened yet.
    EXPECT_EQ(p.sidepanel->projectPanel, nullptr);
    uint16_t back = plat::ui::VK_BACK;
    p.drawman->toolMan->navOps->doKeyUp(nullptr, back, plat::ui::ssCtrl);
    EXPECT_NE(dynamic_cast<TprojectPanel*>(p.sidepanel->projectPanel), nullptr);
}

TEST_F(MapPage, TheShortcutBarShowsTheProjectsShortcutsAndAPressGoesThere) {
    open();
    runFor(300);
    TmapPage2& p = page();
    TshortGroup& bar = *p.shortGroup;
    EXPECT_EQ(bar.parent(), p.viewpanel);
    EXPECT_FALSE(bar.visible()) << "no shortcuts, no bar";
    project->shortcuts.add("Home|start view=return");
    project->shortcuts.add("Harbour=goto,123000,456000,2500");
    project->shortcuts.add("Nowhere=goto,1e999,5,1e999");
    runFor(50);
    ASSERT_TRUE(bar.visible());
    EXPECT_EQ(bar.height(), 3 * 22 + 12 + 1);
    EXPECT_EQ((TPoint{bar.left(), bar.top()}), (TPoint{12, 12}));

    project->defaultx = 300000;
    project->defaulty = 400000;
    project->defaultscale = 50000;
    // A press on the second button goes to its place 50 ms later.
    p.view->centrex = 1000;
    p.view->centrey = 2000;
    p.view->setscale(10000);
    runFor(300);
    // The scale strip as the window shows it.
    auto strip = [&] {
        plat::gfx::Bitmap shot;
        EXPECT_TRUE(hb->capture(*form, shot));
        const TPoint at = p.scalePanel->clientToScreen({0, 0});
        const TPoint origin = form->clientToScreen({0, 0});
        std::vector<int32_t> px;
        for (int32_t y = 0; y < p.scalePanel->height(); ++y)
            for (int32_t x = 0; x < p.scalePanel->width(); ++x)
                px.push_back(shot.pixel(at.x - origin.x + x, at.y - origin.y + y));
        return px;
    };
    const std::vector<int32_t> stripBefore = strip();
    const TPoint second = bar.clientToScreen({20, 12 + 22 + 8});
    hb->click(second.x, second.y);
    app->processMessages();
    EXPECT_DOUBLE_EQ(p.view->centrex, 1000);
    runFor(60);
    EXPECT_DOUBLE_EQ(p.view->centrex, 123000);
    EXPECT_DOUBLE_EQ(p.view->centrey, 456000);
    EXPECT_DOUBLE_EQ(p.view->scale(), 2500);
    // The scale strip shows the new scale and centre at once.
    EXPECT_NE(strip(), stripBefore);

    // A press right after a redraw still gets its move drawn, once the interval has passed.
    runFor(300);
    project->redraw();
    const int32_t ran = p.drawman->toolMan->redrawsRun;
    const TPoint first = bar.clientToScreen({20, 12 + 8});
    hb->click(first.x, first.y);
    runFor(60);
    EXPECT_DOUBLE_EQ(p.view->centrex, 300000) << "the start view of the project";
    runFor(300);
    EXPECT_GT(p.drawman->toolMan->redrawsRun, ran);

    // Numbers that are not finite read as 0: the place is 0, 5 and the scale stays.
    const TPoint third = bar.clientToScreen({20, 12 + 2 * 22 + 8});
    hb->click(third.x, third.y);
    runFor(60);
    EXPECT_DOUBLE_EQ(p.view->centrex, 0);
    EXPECT_DOUBLE_EQ(p.view->centrey, 5);
    EXPECT_DOUBLE_EQ(p.view->scale(), 50000);

    // A script shortcut hands its commands to the window's macro hub: an object is added.
    const std::string script = home->writeFile(
        "add.script", "command=add object\r\nobject type=polygon\r\n"
                      "xy=100,100 100,200 200,200 200,100\r\ncaption=From a shortcut\r\n");
    const int32_t before = project->live->fg->getcount();
    p.shortMan->pendingCommand = "Run=script," + script;
    p.shortMan->doPending(nullptr);
    runFor(300);
    ASSERT_EQ(project->live->fg->getcount(), before + 1);
    EXPECT_EQ(project->live->fg->getItem(before)->caption(), "From a shortcut");

    // A project without shortcuts hides the bar once the side panel hears of it.
    project->shortcuts.clear();
    p.sidepanel->doProjectChanged(p.sidepanel);
    EXPECT_FALSE(bar.visible());

    // The close shortcut closes the window once its call has returned: the page and the
    // manager are still there right after it. The script changed the project, so the exit
    // dialog asks first: keep the changes.
    p.shortMan->pendingCommand = "Bye=close";
    p.shortMan->doPending(nullptr);
    EXPECT_NE(form->mapPage, nullptr);
    hb->script([] {
        if (TcloseBox* box = shownForm<TcloseBox>())
            box->setModalResult(TcloseBox::kKeep);
    });
    runFor(50);
    EXPECT_EQ(form->mapPage, nullptr);
}

TEST_F(MapPage, GoToRequestsMoveTheViewOrSelectWhatWasFound) {
    open();
    TmapPage2& p = page();
    std::vector<std::string> messages;
    p.onMessage = [&](const std::string& m) { messages.push_back(m); };
    project->defaultx = 200000;
    project->defaulty = 300000;
    project->defaultscale = 25000;
    TnavMan& nm = *navman;

    // A place: centre and scale.
    nm.pendingProject.clear();
    nm.pendingx = 111000;
    nm.pendingy = 222000;
    nm.pendingscale = 5000;
    nm.onNavigate.raise(&nm);
    EXPECT_DOUBLE_EQ(p.view->centrex, 111000);
    EXPECT_DOUBLE_EQ(p.view->centrey, 222000);
    EXPECT_DOUBLE_EQ(p.view->scale(), 5000);

    // The project's start view, and an unknown request said in words.
    nm.pendingProject = "default";
    nm.onNavigate.raise(&nm);
    EXPECT_DOUBLE_EQ(p.view->centrex, 200000);
    EXPECT_DOUBLE_EQ(p.view->scale(), 25000);
    nm.pendingProject = "elsewhere";
    nm.onNavigate.raise(&nm);
    EXPECT_EQ(messages, std::vector<std::string>{"TmapPage.doNavigate -> TNavMan elsewhere"});

    // Found objects: the view fits them; without selection they are then dropped, with it they
    // are selected on the live layer with the select tool.
    for (const bool select : {false, true}) {
        SCOPED_TRACE(select ? "selected" : "shown");
        nm.pendingProject.clear();
        nm.results.clear();
        Tgob* a = nm.results.add(1, Txyvalues{{10000, 10000}});
        Tgob* b = nm.results.add(1, Txyvalues{{30000, 20000}});
        a->updateBounds();
        b->updateBounds();
        nm.pendingObjects = std::make_unique<TsearchRec>();
        nm.selOnGoTo = select;
        nm.layerIndex = -1;
        project->queryLayer = "roads";
        nm.onNavigate.raise(&nm);
        EXPECT_NEAR(p.view->centrex, 20000, 1);
        EXPECT_NEAR(p.view->centrey, 15000, 1);
        EXPECT_GT(p.view->scale(), 5000);
        if (select) {
            EXPECT_EQ(nm.results.getcount(), 2);
            // The first is the record shown; the record view marks the other selected one 3.
            EXPECT_EQ(a->state, 4);
            EXPECT_EQ(b->state, 3);
            // "live" asks for the live layer, which the select tool's query list names so.
            EXPECT_EQ(project->queryLayer, "live layer");
            EXPECT_EQ(p.toolPick->getqueryId(), -1);
            EXPECT_EQ(p.toolPick->ftool, 21);
            ASSERT_NE(p.selPage, nullptr);
            EXPECT_EQ(p.selPage->getsel()->count(), 2);
        } else {
            EXPECT_EQ(nm.results.getcount(), 0);
            EXPECT_EQ(project->queryLayer, "roads");
        }
    }
    // The objects the selection refers to go before the results that own them.
    p.toolPick->setTool(1);
    if (p.drawman->toolMan->snapper->selG)
        p.drawman->toolMan->snapper->selG->clear();
    p.selPage->clearSelection();
    nm.results.clear();
}

TEST_F(MapPage, GoingToAPlaceOrToFoundObjectsPlacesMarkersWhenAsked) {
    open();
    TmapPage2& p = page();
    TnavMan& nm = *navman;
    Tmarkers* markers = p.drawman->toolMan->snapper->markers;
    ASSERT_NE(markers, nullptr);
    markers->clear();

    // A place: one marker at the new centre, named after the location when there is one.
    nm.pendingProject.clear();
    nm.pendingObjects.reset();
    nm.pendingx = 111000;
    nm.pendingy = 222000;
    nm.pendingscale = 5000;
    nm.pendingGazLoc = "index.home.raft";
    nm.asMarkers = true;
    nm.onNavigate.raise(&nm);
    ASSERT_EQ(markers->count(), 1);
    EXPECT_EQ(markers->getitem(0)->caption(), "index.home.raft");
    EXPECT_DOUBLE_EQ(markers->getitem(0)->xy[0][0].x, 111000);

    // Found objects: one marker each, at its seed point (the box's middle before one is made),
    // captioned with the object's caption.
    nm.results.clear();
    nm.pendingGazLoc.clear();
    Tgob* a = nm.results.add(1, Txyvalues{{10000, 10000}});
    a->fcaption = "well";
    a->updateBounds();
    Tgob* b = nm.results.add(2, Txyvalues{{30000, 20000}, {30000, 24000}});
    b->fcaption = "wall";
    b->updateBounds();
    nm.pendingObjects = std::make_unique<TsearchRec>();
    nm.pendingObjects->asMarkers = true;
    nm.selOnGoTo = false;
    nm.onNavigate.raise(&nm);
    ASSERT_EQ(markers->count(), 3);
    EXPECT_EQ(markers->getitem(1)->caption(), "well");
    EXPECT_DOUBLE_EQ(markers->getitem(1)->xy[0][0].y, 10000);
    EXPECT_EQ(markers->getitem(2)->caption(), "wall");
    EXPECT_DOUBLE_EQ(markers->getitem(2)->xy[0][0].y, 22000);
    EXPECT_EQ(nm.results.getcount(), 0);

    // Without the option no marker is added.
    nm.asMarkers = false;
    nm.pendingObjects.reset();
    nm.onNavigate.raise(&nm);
    EXPECT_EQ(markers->count(), 3);
    markers->clear();
}

TEST_F(MapPage, TheGoToMenuRunsThroughTheNavigationManagerWithTheSystemGazetteers) {
    open();
    TscalePanel& strip = *page().scalePanel;
    ASSERT_NE(sysGaz, nullptr);
    sysGaz->clear();
    sysGaz->addGazetteer("Hills", {"Ben=250000,770000,25000"});
    const TgotoFacts f = strip.facts();
    ASSERT_EQ(f.systemGaz.size(), 1u);
    EXPECT_EQ(f.systemGaz[0].name, "Hills");
    EXPECT_EQ(f.systemGaz[0].locations, std::vector<std::string>{"Ben=250000,770000,25000"});
    EXPECT_FALSE(f.hasMarkers);
    ASSERT_TRUE(strip.onGoto);
    strip.onGoto(7, "250000,770000,25000");
    EXPECT_EQ(navman->lastCommand, 7);
}

// The quick print of the map, against a private print server with an A4 queue at 300 dpi: one
// job, the map fitted within 10 mm (118 dots) of the paper's edges.
TEST_F(MapPage, QuickPrintFitsTheMapWithinTenMillimetreMargins) {
    auto server = std::make_unique<PrivateCups>(home->path());
    PrivateCups& cups = *server;
    ASSERT_TRUE(cups.running()) << cups.error();
    ASSERT_TRUE(cups.addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups.error();
    TPrint& pr = r_print::ensurePrint();
    pr.flandscape = false;
    pr.setPrinterName("qa4");
    ASSERT_EQ(pr.dpi(), 300);
    open();
    runFor(300);
    TmapPage2& p = page();
    const std::string drawing = lineDrawing("line.dra", 0, 0, 1000, 500);
    ASSERT_NE(project->layers->getLayer(project->layers->add(drawing)), nullptr);
    p.view->centrex = 500;
    p.view->centrey = 250;
    p.view->setscale(10000);
    p.doRedraw(&p);
    runFor(300);
    std::vector<std::string> messages;
    p.onMessage = [&](const std::string& m) { messages.push_back(m); };
    p.onImageSize = [&](r_imageSave::TimagePage&) { return true; };
    p.saveImage(1000, 0, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::vector<std::string> jobs = cups.waitJobs("qa4", 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string info = peer({"pdfinfo", jobs[0]}, home->path());
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const plat::gfx::Bitmap paper = renderPdf(jobs[0], 300, home->path());
    ASSERT_GE(paper.width(), 2479);
    ASSERT_GE(paper.height(), 3508);
    int32_t inMargin = 0;
    int32_t inked = 0;
    for (int32_t y = 0; y < 3508; ++y)
        for (int32_t x = 0; x < 2479; ++x) {
            const bool ink = paper.pixel(x, y) != 0xFFFFFF;
            const bool margin = x < 118 || y < 118 || x >= 2480 - 118 || y >= 3508 - 118;
            inMargin += ink && margin;
            inked += ink;
        }
    EXPECT_EQ(inMargin, 0);
    EXPECT_GT(inked, 0);
    // The printer outlives the test: without the server it has no printer again.
    server.reset();
    pr.refresh();
    EXPECT_FALSE(pr.present);
}

} // namespace
} // namespace qv::test::TmapPage2_test

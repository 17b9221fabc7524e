// The Map page on the headless screen at 96 DPI: its layout with and without the palette and with
// a notice, the palette's rows, the first view of a run (start view, bottom layer fitted, crash
// restore with its message) and saving the live layer as a layer.
#include "MainWindowFixture.h"

#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "shell/TscalePanel.h"
#include "shell/TsidePanel.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/TdrawMan.h"
#include "view/TtoolMan.h"
#include "view/TtoolPick.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::test {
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
    const int32_t palH = pick.fheight + 4;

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

TEST_F(MapPage, AFirstViewTooSoonAfterALayoutIsStillDrawn) {
    open();
    runFor(500);
    const TtoolMan& tools = *page().drawman->toolMan;
    page().doResize(nullptr);
    const int32_t runs = tools.redrawsRun;
    // The tool manager drops a redraw that comes within its interval of the last one.
    page().firstView();
    EXPECT_EQ(tools.redrawsRun, runs);
    runFor(300);
    EXPECT_GT(tools.redrawsRun, runs);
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

} // namespace
} // namespace qv::test

#pragma once

#include "ViewFixture.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tunits.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "view/TbackUpLive.h"
#include "view/TdrawOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/r_backUp.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A tool manager bound to a 200 x 100 view at 1 m a pixel centred on (1000, 2000), over a live
// collection and an undo store, with no "tool options.ini" in the configuration folder.
class ToolMan : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        std::filesystem::create_directories(r_backUp::configFolder());
        std::filesystem::remove(r_backUp::configFolder() + "tool options.ini");
        if (!units) {
            units = new Tunits();
            ownUnits = true;
        }
        units->LinearUnits = 7;
        units->AreaUnits = 7;
        units->LinearDecPlaces = 5;
        units->areaDecPlaces = 5;
        bul = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
        tm = std::make_unique<TtoolMan>(bul.get(), &g);
        tm->setpanel(panel);
        hb->advance(100000);
    }
    void TearDown() override {
        tm.reset();
        bul.reset();
        if (ownUnits) {
            delete units;
            units = nullptr;
        }
        ViewFixture::TearDown();
    }
    // The clues of the undo store's snapshots, oldest first, after any pending save ran.
    std::vector<std::string> clues() {
        bul->applyPending();
        std::vector<std::string> out;
        plat::TStringList& list = bul->getList();
        for (int32_t i = 0; i < list.count(); ++i) {
            const std::string entry = list[i];
            const std::size_t gap = entry.find("  ");
            out.push_back(gap == std::string::npos ? entry : entry.substr(gap + 2));
        }
        return out;
    }
    Tgob* square(double l, double b, double r, double t) {
        return g.add(6, Txyvalues{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}});
    }
    struct Recorder {
        std::vector<std::string>* seen;
        std::string name;
        void on(plat::TObject*) { seen->push_back(name); }
    };
    // Answers the tool manager's request for the open project with `p`.
    struct ProjectLink {
        TtoolProject p;
        void on(plat::TObject*, TtoolProject& out) { out = p; }
    };
    void openProject(TviewHistory* history, TmetaClip* mask) {
        projectLink.p = TtoolProject{true, history, mask};
        tm->onGetProject = {&projectLink, &ProjectLink::on};
    }
    ProjectLink projectLink;
    bool ownUnits = false;
    TgobArray g;
    std::unique_ptr<TbackUpLive> bul;
    std::unique_ptr<TtoolMan> tm;
};

// The drawing tool driven as the view control drives it, with the cursor fields already holding
// the snapped position and the snap kind set as the snapper would leave it.
class DrawTool : public ToolMan {
protected:
    void SetUp() override {
        ToolMan::SetUp();
        bul->fg = &g;
        Recorder* r = recorders;
        r[0] = {&order, "added"};
        r[1] = {&order, "onNewObject"};
        r[2] = {&order, "repaint"};
        r[3] = {&order, "onPostNewObject"};
        r[4] = {&order, "snapshot"};
        r[5] = {&order, "onStartLine"};
        tm->onNewObject = {&r[1], &Recorder::on};
        tm->onPostNewObject = {&r[3], &Recorder::on};
        tm->onStartLine = {&r[5], &Recorder::on};
        bul->onChange = {&r[4], &Recorder::on};
        g.onAdd = {&r[0], &Recorder::on};
    }
    void use(int32_t tool) {
        tm->settool(tool);
        tm->drawOps->onNeedRefresh = {&recorders[2], &Recorder::on};
    }
    TdrawOps& ops() { return *tm->drawOps; }
    void click(double x, double y, plat::ui::TShiftState shift = 0, int32_t kind = 0,
               plat::ui::TMouseButton b = plat::ui::TMouseButton::mbLeft) {
        Tview& v = *panel->view;
        v.worldx = x;
        v.worldy = y;
        v.shiftState = shift;
        v.button = b;
        tm->snapper->snapType = kind;
        ops().doMouseDown2(panel);
        ops().doMouseUp2(panel);
    }
    void rightClick() { click(0, 0, 0, 0, plat::ui::TMouseButton::mbRight); }
    std::vector<std::string> order;
    Recorder recorders[6];
};

// Paints the drawing tool over a live picture of one colour (white unless a test sets it) and
// shows the result on a 200 x 100 bitmap, with the cursor at screen (cx, cy).
class DrawPaint : public DrawTool {
protected:
    void paint(int32_t cx, int32_t cy) {
        bm.fill(0x808080);
        tm->liveBm->fillAll(background);
        tm->basebm->fillAll(background);
        ops().fcanvas = &bm.canvas();
        panel->view->cursorx = cx;
        panel->view->cursory = cy;
        const xyrec w = at(cx, cy);
        panel->view->worldx = w.x;
        panel->view->worldy = w.y;
        ops().doPaint2(panel);
    }
    // The world point shown at screen pixel (x, y).
    xyrec at(int32_t x, int32_t y) {
        double wx = 0, wy = 0;
        panel->view->screenXYd(0, 0, wx, wy);
        return xyrec{x - wx, wy - y};
    }
    int32_t px(int32_t x, int32_t y) { return bm.bitmap().pixel(x, y); }
    static constexpr int32_t kWhite = 0xFFFFFF, kDarkRed = 0x000080, kRed = 0x0000FF,
                             kYellow = 0x00FFFF, kBlack = 0;
    TcanvasBitmap bm{200, 100, plat::gfx::PixelFormat::Bgr24};
    Tbgr background{255, 255, 255};
};

} // namespace qv::test

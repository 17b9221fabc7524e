#pragma once

#include "view/ViewFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "drawman/TdrawMan.h"
#include "drawman/TgobEdit.h"
#include "drawman/TtoolPick.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "navigation/TmacroHub.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerReport.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TtoolMan.h"
#include "view/TtoolMenu.h"
#include "view/r_backUp.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Counts the events it is given and keeps the last sender.
struct EventCounter {
    int n = 0;
    plat::TObject* last = nullptr;
    void on(plat::TObject* s) {
        ++n;
        last = s;
    }
};

// A map page in small: a form with a 200 x 100 map view at 1 m a pixel centred on (1000, 2000),
// a tool palette and a scale panel under it, the project's live layer and layer list, a macro
// hub that records, and a style set (the system's) with an entry for each default style id.
class DrawManFixture : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        std::filesystem::create_directories(configFolder());
        writeToolOptions();
        ms = std::make_unique<TmicroStyle>();
        TmicroLibrary& lib = *ms->microLibrary;
        // The default entries are there already; others are added.
        auto entry = [&](int32_t type, uint32_t uid, int32_t number, const std::string& name) {
            int32_t i = lib.find(type, uid);
            if (i < 0)
                i = lib.add(type);
            TmicroLibraryItem* e = lib.getItem(i);
            e->uid = uid;
            e->UserStyleNum = number;
            e->name = name;
        };
        entry(1, TstyleChoice::kPointDefault, 71, "red dot");
        entry(6, 5555, 66, "wood");
        entry(20, TstyleChoice::kTextDefault, 20, "label");
        r_microStyle::sysMs = ms.get();
        // As the program does: the recent-files lists first, then the project.
        recent = new Trecent();
        project = new Tproject(nullptr, ms.get());
        live = std::make_unique<Tlayer>();
        live->LoadAsLive("", "live", nullptr);
        // The live layer's file and the layer show the fixture's collection.
        live->fg = &liveG;
        live->a.front()->fg = &liveG;
        live->styleChoice->columns = &liveG.columns();
        live->autoId = false;
        layers = std::make_unique<Tlayers>();
        layers->livelayer = live.get();
        pick = new TtoolPick(form.get());
        pick->setBounds(0, 170, 200, 20);
        scale = new TtoolPick(form.get());
        scale->setBounds(0, 150, 200, 20);
        scale->tag = 150;
        dm = std::make_unique<TdrawMan>(ms.get(), &liveG);
        dm->setPick(pick);
        dm->setPanel(panel);
        dm->scalePanel = scale;
        dm->live = live.get();
        dm->layers = layers.get();
        dm->macroHub = &hub;
        dm->xdivide = 120;
        hb->advance(100000);
    }
    void TearDown() override {
        if (shared) {
            project->live->fg = project->live->fLiveG.get();
            if (!project->live->a.empty())
                project->live->a.front()->fg = project->live->fLiveG.get();
        }
        dm.reset();
        layers.reset();
        live.reset();
        delete project;
        project = nullptr;
        delete recent;
        recent = nullptr;
        r_microStyle::sysMs = nullptr;
        ms.reset();
        ViewFixture::TearDown();
    }

    static std::string configFolder() { return r_backUp::configFolder(); }
    virtual void writeToolOptions() {
        std::ofstream(configFolder() + "tool options.ini")
            << "[options]\npolygon uid=5555\nbuffer width=25\nbuffer option=2\n"
               "retain original polygons=no\ntemp cutter width=3\ntemp cutter option=1\n"
               "sliver size=0.5\n";
    }
    // The project's live layer shows the fixture's collection, so that the macro hub, the
    // drawing manager and the undo store work on one live collection, as in the program.
    void shareLiveWithProject() {
        shared = true;
        project->live->fg = &liveG;
        if (!project->live->a.empty())
            project->live->a.front()->fg = &liveG;
    }
    bool shared = false;
    Tgob* addPoint(double x, double y) { return liveG.add(1, Txyvalues{{x, y}}); }
    Tgob* addLine() { return liveG.add(2, Txyvalues{{990, 1990}, {1010, 2010}}); }
    Tgob* addPolygon() {
        return liveG.add(
            6, Txyvalues{{980, 1980}, {1020, 1980}, {1020, 2020}, {980, 2020}, {980, 1980}});
    }
    Tgob* addText(double x, double y) {
        Tgob* t = liveG.add(20, Txyvalues{{x, y}});
        t->fcaption = "A text";
        return t;
    }
    // A hit on the live collection's hit list.
    Thitrec& addHit(int32_t index, double x, double y) {
        ThitList& h = liveG.hits();
        Thitrec& r = h.item(h.add());
        r.index = index;
        r.x = x;
        r.y = y;
        return r;
    }
    void clickOn(const plat::ui::TControl& c) {
        const plat::TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }

    TgobArray liveG;
    std::unique_ptr<TmicroStyle> ms;
    std::unique_ptr<Tlayer> live;
    std::unique_ptr<Tlayers> layers;
    TmacroHub hub;
    TtoolPick* pick = nullptr;
    TtoolPick* scale = nullptr;

    // Makes the palette's query layer the layer of that index (negative: the live layer), as
    // the select tool's query list would after the user chose it.
    void setQueryLayer(int32_t index) {
        pick->queryBox->items().clear();
        pick->queryBox->add("live layer", 99);
        if (index >= 0)
            pick->queryBox->add("layer", 100 + index);
        pick->queryBox->setItemID(index >= 0 ? 100 + index : 99);
    }
    std::unique_ptr<TdrawMan> dm;
};

} // namespace qv::test

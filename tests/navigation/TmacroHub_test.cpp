// The macro hub on projects the tests write: project, layer, view, live-layer and object
// commands, the searches, the pending redraw and the undo snapshots.
#include "navigation/TmacroHub.h"

#include "data/TdataLinkLite.h"
#include "foundation/TfontMan.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/r_Dra.h"
#include "project/ProjectFixture.h"
#include "project/TlayerFile.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "styles/r_fancyStyle.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

namespace qv::TmacroHub_test {
namespace {

class HubCommands : public test::ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        project = &make();
        project->onNeedRedraw = {this, &HubCommands::counted};
        // An 800 x 800 pixel view at 2 metres a pixel, as the map page gives the hub.
        makeView(800, 1000, 2000, 2);
        hub.view = &view;
    }
    void TearDown() override {
        project = nullptr;
        undo.reset();
        ProjectFixture::TearDown();
    }
    void counted(plat::TObject*) { ++redraws; }
    // Parses the lines and hands the record to the hub; whether the hub carried it out.
    bool run(const std::vector<std::string>& lines) {
        bool valid = false;
        parser.doMacro(lines, valid);
        return hub.doMacro(*parser.mr);
    }
    // A drawing of named point objects at the given places, with an attribute column "owner".
    std::string points(const std::string& name, const std::vector<std::string>& captions,
                       const std::vector<std::string>& owners = {}) {
        TgobArray g;
        g.addColumn("owner", "", 1);
        for (std::size_t i = 0; i < captions.size(); ++i) {
            Tgob* gob = g.addPoint(100.0 * static_cast<double>(i), 50.0 * static_cast<double>(i));
            gob->fcaption = captions[i];
            if (i < owners.size())
                gob->setcol(0, owners[i]);
            gob->updateBounds();
        }
        EXPECT_TRUE(r_Dra::SaveDraFile(g, path(name)));
        return path(name);
    }
    Tlayer& addLayer(const std::string& file, const std::string& name) {
        const int32_t i = project->layers->add(file);
        EXPECT_GE(i, 0) << file;
        Tlayer& layer = *project->layers->getLayer(i);
        layer.name = name;
        return layer;
    }
    TgobArray& live() { return *project->live->fg; }
    std::vector<std::string> liveCaptions() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < live().getcount(); ++i)
            out.push_back(live().getItem(i)->fcaption);
        return out;
    }
    std::vector<std::string> layerNames() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < project->layers->getcount(); ++i)
            out.push_back(project->layers->getLayer(i)->name);
        return out;
    }
    void withUndo() {
        undo = std::make_unique<TbackUpLive>(path("undo.db"));
        undo->fg = project->live->fg;
        project->bul = undo.get();
    }
    std::vector<std::string> clues() {
        std::vector<std::string> out;
        const auto& list = undo->getList();
        // Each entry is the date, two blanks and the clue.
        for (int32_t i = 0; i < list.count(); ++i)
            out.push_back(list[i].substr(list[i].find("  ") + 2));
        return out;
    }

    Tmacro parser;
    TmacroHub hub;
    std::unique_ptr<TbackUpLive> undo;
    int32_t redraws = 0;
};

TEST_F(HubCommands, SaveAndLoadProjectByName) {
    const std::string geo = path("p.geo");
    project->gaz.add("Quay=1,2,3");
    ASSERT_TRUE(run({"command=save project", "filename=" + geo}));
    EXPECT_TRUE(exists(geo));
    EXPECT_EQ(project->fname, geo);
    // A save does not ask for a redraw.
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(parser.mr->command, -1) << "the record is cleared after a command";

    ASSERT_TRUE(run({"command=load project"}));
    EXPECT_EQ(project->gaz.count(), 0);
    EXPECT_EQ(project->fname, "");
    EXPECT_EQ(redraws, 1);
    ASSERT_TRUE(run({"command=load project", "filename=" + geo}));
    EXPECT_EQ(project->fname, geo);
    ASSERT_EQ(project->gaz.count(), 1);
    EXPECT_EQ(project->gaz[0], "Quay=1,2,3");
    EXPECT_EQ(hub.lastCommand, 62);
}

TEST_F(HubCommands, RedrawAloneDoesNotRedrawButAfterAPendingCommandItDoes) {
    ASSERT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 0);
    // A command that ends early (nothing to clear) leaves its redraw pending.
    EXPECT_FALSE(run({"command=clear live layer"}));
    EXPECT_TRUE(logged("macrohub clear a"));
    EXPECT_FALSE(logged("macrohub clear b"));
    EXPECT_EQ(redraws, 0);
    ASSERT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(hub.RedrawIfNeeded());
    EXPECT_FALSE(run({"command=clear live layer"}));
    EXPECT_TRUE(hub.RedrawIfNeeded());
    EXPECT_EQ(redraws, 2);
}

TEST_F(HubCommands, LayerCommandsEndEarlyWhereTheyCannotAct) {
    const std::string a = drawing("a.dra", {{0, 0}});
    const std::string b = drawing("b.dra", {{100, 0}});
    const std::string c = drawing("c.dra", {{200, 0}});
    addLayer(a, "A");
    addLayer(b, "B");
    addLayer(c, "C");
    using Names = std::vector<std::string>;
    struct Step {
        const char* what;
        std::vector<std::string> lines;
        bool carried;
        Names after;
    };
    const Step steps[] = {
        {"up on the top layer", {"command=move layer up", "layer=C"}, false, {"A", "B", "C"}},
        {"down on the bottom layer",
         {"command=move layer down", "layer=A"},
         false,
         {"A", "B", "C"}},
        {"up", {"command=move layer up", "layer=a"}, true, {"B", "A", "C"}},
        {"down", {"command=move layer down", "layer=C"}, true, {"B", "C", "A"}},
        {"remove one not found", {"command=remove layer", "layer=Z"}, false, {"B", "C", "A"}},
        {"remove one", {"command=remove layer", "layer=C"}, true, {"B", "A"}},
        // A misspelt key names no layer: every layer goes.
        {"remove all", {"command=remove layer", "Layer=B"}, true, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int32_t before = redraws;
        EXPECT_EQ(run(s.lines), s.carried);
        EXPECT_EQ(layerNames(), s.after);
        EXPECT_EQ(redraws, before + (s.carried ? 1 : 0));
        if (!s.carried) {
            EXPECT_NE(parser.mr->command, -1) << "a command that ends early keeps its record";
        }
        hub.RedrawIfNeeded();
    }
}

TEST_F(HubCommands, HideShowAndModifyLayer) {
    Tlayer& bottom = addLayer(drawing("a.dra", {{0, 0}}), "A");
    addLayer(drawing("b.dra", {{0, 0}}), "B");
    EXPECT_FALSE(run({"command=show layer", "layer=A"})) << "shown already";
    EXPECT_TRUE(run({"command=hide layer", "layer=A"}));
    EXPECT_TRUE(bottom.fhidden);
    EXPECT_EQ(hub.lastLay, &bottom);
    EXPECT_TRUE(run({"command=hide layer", "layer=A"})) << "hiding a hidden layer shows it";
    EXPECT_FALSE(bottom.fhidden);
    EXPECT_TRUE(run({"command=hide layer", "layer=A"}));
    EXPECT_TRUE(run({"command=show layer", "layer=A"}));
    EXPECT_FALSE(bottom.fhidden);

    // Every property from the record; the bottom layer is no exception.
    const std::string csv = home->writeFile("x.csv", "id,owner\n1,Ann\n");
    EXPECT_TRUE(run({"command=modify layer", "layer=A", "name=Base", "opacity=40", "colour=0,0,255",
                     "drop in=500", "drop out=20000", "hidden=yes",
                     "styles=option=number by data:owner", "data=file=" + csv}));
    EXPECT_EQ(bottom.name, "Base");
    EXPECT_EQ(bottom.mask->m.opacity, 40);
    EXPECT_EQ(bottom.mask->m.monoColour, 0xFF0000);
    EXPECT_EQ(bottom.dropIn, 500);
    EXPECT_EQ(bottom.dropOut, 20000);
    EXPECT_TRUE(bottom.fhidden);
    ASSERT_TRUE(bottom.styleChoice);
    EXPECT_EQ(bottom.styleChoice->option, 2);
    ASSERT_TRUE(bottom.dataLink);
    EXPECT_TRUE(bottom.dataLink->hasTable());
    EXPECT_EQ(bottom.dataLink->fname, csv);

    // Only a name: opacity 100, mask colour 0, drop-out 1000000000, shown; the data link and
    // the style choice stay as they were.
    EXPECT_TRUE(run({"command=modify layer", "layer=Base", "name=Again"}));
    EXPECT_EQ(bottom.name, "Again");
    EXPECT_EQ(bottom.mask->m.opacity, 100);
    EXPECT_EQ(bottom.mask->m.monoColour, 0);
    EXPECT_EQ(bottom.dropIn, 500);
    EXPECT_EQ(bottom.dropOut, 1000000000);
    EXPECT_FALSE(bottom.fhidden);
    EXPECT_EQ(bottom.styleChoice->option, 2);
    EXPECT_EQ(bottom.dataLink->fname, csv);
    EXPECT_FALSE(run({"command=modify layer", "layer=Nothing"}));
}

TEST_F(HubCommands, PansZoomsAndGotosWorkedByHand) {
    // 10 % of 800 pixels at 2 metres a pixel is 160 metres.
    EXPECT_TRUE(run({"command=pan right", "pan=10"}));
    EXPECT_DOUBLE_EQ(view.centrex, 1160);
    EXPECT_TRUE(run({"command=pan up", "pan=-25"}));
    EXPECT_DOUBLE_EQ(view.centrey, 2000 - 400);
    // 2000 / 3 is 666.7, whose neat scale is the next step of the series.
    EXPECT_TRUE(run({"command=zoom relative", "factor=3"}));
    EXPECT_EQ(view.scale(), Tunits::NeatScale(2000.0 / 3));
    EXPECT_NE(view.scale(), 2000.0 / 3);

    EXPECT_TRUE(run({"goto=300,400"}));
    EXPECT_EQ(view.centrex, 300);
    EXPECT_EQ(view.centrey, 400);
    EXPECT_TRUE(run({"command=goto", "x=1", "y=2", "scale=25000"}));
    EXPECT_EQ(view.scale(), 25000);
    EXPECT_TRUE(run({"command=goto", "x=5", "y=6", "scale=25000", "min scale=1000"}));
    EXPECT_EQ(view.scale(), 25000) << "min scale set: the scale line is not taken";
    // A scale that is no positive number is never set.
    EXPECT_TRUE(run({"command=goto", "scale=-5"}));
    EXPECT_EQ(view.scale(), 25000);
    // A latitude and longitude that cannot be converted end the goto before anything moves.
    EXPECT_FALSE(run({"command=goto", "lat=95", "long=1", "scale=1000"}));
    EXPECT_EQ(view.centrex, 5);
    EXPECT_EQ(view.scale(), 25000);
}

TEST_F(HubCommands, GotoByCaptionDataCriteriaAndLayer) {
    const std::string file =
        points("p.dra", {"Quay", "Mill", "Church", "Mill"}, {"Smith", "Jones", "Smith", "Brown"});
    ASSERT_TRUE(project->live->load(file));
    // Captions sought one after another: the box of the first "Mill" (100, 50) and "Church".
    EXPECT_TRUE(run({"command=goto", "name=Church;Mill;Nowhere"}));
    EXPECT_DOUBLE_EQ(view.centrex, 150);
    EXPECT_DOUBLE_EQ(view.centrey, 75);
    // By data value: the first object of each owner.
    EXPECT_TRUE(run({"command=goto", "data=owner:Brown"}));
    EXPECT_DOUBLE_EQ(view.centrex, 300);
    EXPECT_TRUE(run({"command=goto", "data=owner:Jones;Smith"}));
    EXPECT_DOUBLE_EQ(view.centrex, 50);
    // Nothing found: the view stays, the command ends early.
    EXPECT_FALSE(run({"command=goto", "name=Nowhere", "scale=5000"}));
    EXPECT_DOUBLE_EQ(view.centrex, 50);
    // A single point with a minimum scale gets that scale.
    EXPECT_TRUE(run({"command=goto", "name=Quay", "min scale=50000"}));
    EXPECT_EQ(view.scale(), 50000);
    EXPECT_EQ(view.centrex, 0);
    // Criteria: the box of the two Smith points, (0, 0) to (200, 100), and a minimum scale
    // below the fit: metres a pixel 200 / 800, at the screen's pixels per millimetre.
    EXPECT_TRUE(run({"command=goto", "criteria=owner== Smith", "min scale=10"}));
    EXPECT_DOUBLE_EQ(view.centrex, 100);
    EXPECT_DOUBLE_EQ(view.centrey, 50);
    EXPECT_NEAR(view.scale(), os->screenPPMM() * 0.25 * 1000, 1e-6);

    // With "layer" the layer must be the project's only one.
    const std::string other = points("o.dra", {"Harbour"});
    addLayer(other, "Other");
    EXPECT_TRUE(run({"command=goto", "name=Harbour", "layer=Other"}));
    EXPECT_EQ(view.centrex, 0);
    addLayer(drawing("b.dra", {{0, 0}}), "B");
    view.centrex = 77;
    EXPECT_FALSE(run({"command=goto", "name=Harbour", "layer=Other"}));
    EXPECT_EQ(view.centrex, 77);
}

TEST_F(HubCommands, GotoLayerAndAddLayerFitTheView) {
    // A square of 200 by 100 metres drawn as one polygon at (1000, 1000).
    TgobArray g;
    g.add(6, Txyvalues{{1000, 1000}, {1000, 1100}, {1200, 1100}, {1200, 1000}, {1000, 1000}})
        ->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(g, path("box.dra")));
    EXPECT_TRUE(run({"command=add layer", "filename=" + path("box.dra"), "name=Box"}));
    ASSERT_EQ(project->layers->getcount(), 1);
    // The only layer: centred, at the neat scale of the larger of 200 m over the view's width
    // and 100 m over its height, in metres of screen.
    const double screenM = 800 / (os->screenPPMM() * 1000);
    EXPECT_EQ(view.centrex, 1100);
    EXPECT_EQ(view.centrey, 1050);
    EXPECT_EQ(view.scale(), Tunits::NeatScale(200 / screenM));
    EXPECT_EQ(project->layers->getLayer(0)->name, "Box");

    view.centrex = view.centrey = 0;
    EXPECT_TRUE(run({"command=goto", "layer=Box"}));
    EXPECT_EQ(view.centrex, 1100);
    EXPECT_EQ(view.centrey, 1050);
    EXPECT_DOUBLE_EQ(view.mp(), 1.05 * 200 / 800);

    // A layer of one point has no extent: 10000.
    EXPECT_TRUE(run({"command=remove layer"}));
    EXPECT_TRUE(run({"command=add layer", "filename=" + points("one.dra", {"P"})}));
    EXPECT_EQ(view.scale(), 10000);
    // From a folder with its file keys: one layer of both files.
    drawing("dir/x.dra", {{0, 0}});
    drawing("dir/y.dra", {{50, 0}});
    EXPECT_TRUE(run({"command=add layer", "directory=" + path("dir"), "file 1=x.dra",
                     "file 2=y.dra", "name=Folder"}));
    ASSERT_EQ(project->layers->getcount(), 2);
    EXPECT_EQ(hub.lastLay, project->layers->getLayer(1));
    EXPECT_EQ(project->layers->getLayer(1)->name, "Folder");
    EXPECT_EQ(project->layers->getLayer(1)->getcount(), 2);
    EXPECT_FALSE(run({"command=add layer", "filename=" + path("missing.dra")}));
    EXPECT_EQ(project->layers->getcount(), 2);
}

TEST_F(HubCommands, AddObjectChecksItsTypeAndPoints) {
    withUndo();
    live().addColumn("owner", "", 1);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool added;
    };
    const Case cases[] = {
        {"point",
         {"command=add object", "object type=point", "xy=1,2", "caption=P", "owner=Ann"},
         true},
        {"line", {"command=add object", "object type=line", "xy=0,0 10,0"}, true},
        {"open polygon", {"command=add object", "object type=polygon", "xy=0,0 0,10 10,10"}, true},
        {"no type", {"command=add object", "xy=1,2"}, false},
        {"no points", {"command=add object", "object type=point"}, false},
        {"line of one point", {"command=add object", "object type=line", "xy=0,0"}, false},
        {"ring of two distinct points",
         {"command=add object", "object type=polygon", "xy=0,0 1,1 0,0 1,1"},
         false},
        {"hole of two points",
         {"command=add object", "object type=polygon", "xy=0,0 0,10 10,10", "hole=1,1 2,2"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = live().getcount();
        EXPECT_EQ(run(c.lines), c.added);
        EXPECT_EQ(live().getcount(), before + (c.added ? 1 : 0));
        if (!c.added) {
            EXPECT_TRUE(logged("add object: nothing added"));
        }
    }
    ASSERT_EQ(live().getcount(), 3);
    Tgob& point = *live().getItem(0);
    EXPECT_EQ(point.obType(), 1);
    EXPECT_EQ(point.fcaption, "P");
    EXPECT_EQ(point.getdata("owner"), "Ann");
    Tgob& polygon = *live().getItem(2);
    EXPECT_EQ(polygon.obType(), 6);
    ASSERT_EQ(polygon.xy.size(), 1u);
    EXPECT_EQ(polygon.xy[0].size(), 4u) << "the open ring is closed";
    EXPECT_EQ(polygon.xy[0].back().x, 0);
    EXPECT_EQ(clues(), (std::vector<std::string>{"add object", "add object", "add object"}));
}

TEST_F(HubCommands, DeleteSelectModifyAndRestyleActOnWhatTheCriteriaFind) {
    withUndo();
    ASSERT_TRUE(project->live->load(
        points("five.dra", {"a", "b", "c", "d", "e"}, {"x", "y", "x", "y", "z"})));
    EXPECT_TRUE(run({"command=select", "criteria=owner=is x"}));
    std::vector<int32_t> states;
    for (int32_t i = 0; i < live().getcount(); ++i)
        states.push_back(live().getItem(i)->state);
    EXPECT_EQ(states, (std::vector<int32_t>{4, 0, 4, 0, 0}));

    EXPECT_TRUE(run(
        {"command=modify object", "criteria=owner=is y", "caption=Y", "owner=w", "nonsense=1"}));
    EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"a", "Y", "c", "Y", "e"}));
    EXPECT_EQ(live().getItem(3)->getdata("owner"), "w");

    // Integer, yes/no, real (hundredths), font and enumeration values; a style's name or
    // object type sets nothing.
    EXPECT_TRUE(run({"command=modify style", "criteria=owner=is z",
                     "styles=fill.colour=255;line.curved=YES;line.width=0.35;text.font=Arial;"
                     "fill.type=solid;name=Roads;type=line"}));
    const Tgob& e = *live().getItem(4);
    const int32_t arial = fontman ? fontman->fontID("Arial") : r_fancyStyle::arialFontId();
    EXPECT_EQ(e.microstyle, (Tpoints{{603, 255}, {803, 1}, {10001, 35}, {7201, arial}, {601, 1}}));
    EXPECT_TRUE(logged("modify style: \"name\" sets nothing"));
    // A second restyle replaces a value in place and appends a new one.
    EXPECT_TRUE(run(
        {"command=modify style", "criteria=owner=is z", "styles=fill.colour=7;line.curved=no"}));
    EXPECT_EQ(live().getItem(4)->microstyle,
              (Tpoints{{603, 7}, {803, 0}, {10001, 35}, {7201, arial}, {601, 1}}));

    // The first and third of five go; the rest keep their order.
    EXPECT_TRUE(run({"command=delete object", "criteria=owner=is x"}));
    EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"Y", "Y", "e"}));
    // Each change of the live layer is an undo step named after its command; a selection is
    // none.
    EXPECT_EQ(clues(), (std::vector<std::string>{"modify object", "modify style", "modify style",
                                                 "delete object"}));
}

TEST_F(HubCommands, SaveLiveLayerByTheFileType) {
    ASSERT_TRUE(project->live->load(points("src.dra", {"a", "b,c", "d"}, {"x", "y", "z"})));
    live().getItem(1)->state = 4;
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        bool written;
    };
    const Case cases[] = {
        {"all.dra", {}, true},  {"sel.dra", {"only selected=yes"}, true},
        {"all.csv", {}, true},  {"all.txt", {}, false},
        {"all.gpkg", {}, true}, {"sel.gpkg", {"only selected=yes"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {"command=save live layer", "filename=" + path(c.name)};
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        const int32_t before = redraws;
        EXPECT_TRUE(run(lines));
        EXPECT_EQ(exists(path(c.name)), c.written);
        // A save leaves nothing to redraw.
        EXPECT_EQ(redraws, before);
    }
    EXPECT_TRUE(logged("save live layer: \"" + path("all.txt") + "\" is of no type"));
    auto captionsOf = [](const std::string& file) {
        TgobArray g;
        TreadDra2 reader;
        EXPECT_TRUE(reader.Read(g, file)) << file;
        std::vector<std::string> out;
        for (int32_t i = 0; i < g.getcount(); ++i)
            out.push_back(g.getItem(i)->fcaption);
        return out;
    };
    EXPECT_EQ(captionsOf(path("all.dra")), (std::vector<std::string>{"a", "b,c", "d"}));
    EXPECT_EQ(captionsOf(path("sel.dra")), std::vector<std::string>{"b,c"});
    // The CSV file as python's csv module reads it.
    const std::string out = path("csv.txt");
    ASSERT_EQ(test::runProgram({"python3", "-c",
                                "import csv,sys\n"
                                "rows=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
                                "print(len(rows))\n"
                                "for r in rows: print(r['caption']+'|'+r['owner']+'|'+r['x'])\n",
                                path("all.csv")},
                               out),
              0)
        << test::slurp(out);
    EXPECT_EQ(test::slurp(out), "3\na|x|0.000\nb,c|y|100.000\nd|z|200.000\n");
    // The GeoPackages as python's sqlite3 reads them: every object, or only the selected one.
    for (const auto& [file, want] :
         {std::pair<std::string, std::string>{"all.gpkg", "a|x\nb,c|y\nd|z\n"},
          {"sel.gpkg", "b,c|y\n"}}) {
        ASSERT_EQ(test::runProgram({"python3", "-c",
                                    "import sqlite3,sys\n"
                                    "c=sqlite3.connect(sys.argv[1])\n"
                                    "for r in c.execute('SELECT qv_caption, owner FROM Point_1 "
                                    "ORDER BY fid'): print(r[0]+'|'+r[1])\n",
                                    path(file)},
                                   out + file),
                  0)
            << test::slurp(out + file);
        EXPECT_EQ(test::slurp(out + file), want) << file;
    }
}

TEST_F(HubCommands, LoadLiveLayerLoadsAppendsAndFits) {
    const std::string two = points("two.dra", {"a", "b"});
    const std::string one = points("one.dra", {"c"});
    withUndo();
    // Append into an empty live layer loads; without layers the scale fits the objects (a box
    // 100 m wide and 50 m high) and the centre stays.
    view.centrex = 5;
    EXPECT_TRUE(run({"command=load live layer", "filename=" + two, "append=yes"}));
    EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"a", "b"}));
    const double screenM = 800 / (os->screenPPMM() * 1000);
    EXPECT_EQ(view.scale(), Tunits::NeatScale(100 / screenM));
    EXPECT_TRUE(run({"command=load live layer", "filename=" + one, "append=yes"}));
    EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(run({"command=load live layer", "filename=" + one}));
    EXPECT_EQ(liveCaptions(), std::vector<std::string>{"c"});
    EXPECT_EQ(view.scale(), 10000) << "one point has no extent";
    EXPECT_FALSE(run({"command=load live layer", "filename=" + path("none.dra")}));
    EXPECT_EQ(liveCaptions(), std::vector<std::string>{"c"});
    EXPECT_EQ(clues(), (std::vector<std::string>{"load file", "load file", "load file"}));
    // Clearing: an empty live layer ends early.
    EXPECT_TRUE(run({"command=clear live layer"}));
    EXPECT_EQ(live().getcount(), 0);
    EXPECT_FALSE(run({"command=clear live layer"}));
    EXPECT_EQ(clues().back(), "clear live layer");
}

TEST_F(HubCommands, MoveAndAppendLayerToLiveLayer) {
    withUndo();
    ASSERT_TRUE(project->live->load(points("live.dra", {"L"})));
    Tlayer& a = addLayer(points("a.dra", {"a1", "a2"}), "A");
    a.styleChoice = std::make_unique<TstyleChoice>();
    a.styleChoice->labelOptions.push_back({"caption", 1});
    addLayer(points("b.dra", {"b1"}), "B");
    EXPECT_TRUE(run({"command=append layer to live layer", "layer=B"}));
    EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"L", "b1"}));
    EXPECT_EQ(layerNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(hub.redrawcnt, 0);
    EXPECT_TRUE(run({"command=move layer to live layer", "layer=A"}));
    EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_TRUE(layerNames().empty());
    ASSERT_TRUE(project->live->styleChoice);
    EXPECT_EQ(project->live->styleChoice->labelOptions.size(), 1u);
    EXPECT_TRUE(project->live->styleChoice->labelVisible);
    EXPECT_FALSE(run({"command=move layer to live layer", "layer=A"}));
    EXPECT_EQ(clues(),
              (std::vector<std::string>{"append layer to live layer", "move layer to live layer"}));
}

TEST_F(HubCommands, ASearchOverADrawingFileWritesItsTargetAndTouchesNothing) {
    const std::string file = points("f.dra", {"a", "b", "c"}, {"x", "y", "x"});
    ASSERT_TRUE(project->live->load(points("live.dra", {"l1", "l2"}, {"x", "x"})));
    struct Case {
        const char* command;
        std::string target;
        bool written;
    };
    const Case cases[] = {
        {"select", path("copy.dra"), true},
        {"delete object", path("copy2.dra"), true},
        // Only a drawing file is written: a script cannot overwrite any other file with one.
        {"select", path("notes.txt"), false},
    };
    std::filesystem::remove(path("notes.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.target);
        std::vector<std::string> lines = {std::string("command=") + c.command, "filename=" + file,
                                          "criteria=owner=is x", "caption=changed"};
        if (!c.target.empty())
            lines.push_back("target=" + c.target);
        EXPECT_TRUE(run(lines));
        if (!c.target.empty()) {
            EXPECT_EQ(exists(c.target), c.written);
        }
        // The live layer and the file stay as they were.
        EXPECT_EQ(liveCaptions(), (std::vector<std::string>{"l1", "l2"}));
        EXPECT_EQ(live().getItem(0)->state, 0);
    }
    TgobArray g;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(g, path("copy2.dra")));
    EXPECT_EQ(g.getcount(), 3);
    ASSERT_TRUE(reader.Read(g, file));
    EXPECT_EQ(g.getcount(), 3);
    EXPECT_EQ(g.getItem(0)->fcaption, "a");
    // A goto by criteria over a file finds nothing to go to.
    EXPECT_FALSE(run({"command=goto", "filename=" + file, "criteria=owner=is x"}));
}

TEST_F(HubCommands, ProjectsLoadReloadAndStartNew) {
    project->gaz.add("A=1,2,3");
    ASSERT_TRUE(run({"command=save project", "filename=" + path("a.geo")}));
    project->gaz.clear();
    project->gaz.add("B=1,2,3");
    ASSERT_TRUE(run({"command=save project", "filename=" + path("b.geo")}));
    ASSERT_TRUE(run({"command=load project", "filename=" + path("a.geo")}));
    EXPECT_EQ(project->gaz[0], "A=1,2,3");
    ASSERT_TRUE(run({"command=load project", "filename=" + path("b.geo")}));
    ASSERT_TRUE(run({"command=load project", "filename=reload last"}));
    EXPECT_EQ(project->fname, path("a.geo"));
    EXPECT_EQ(project->gaz[0], "A=1,2,3");
    // A file that cannot be read leaves the project open.
    EXPECT_FALSE(run({"command=load project", "filename=" + path("none.geo")}));
    EXPECT_EQ(project->fname, path("a.geo"));
    ASSERT_TRUE(run({"command=new project"}));
    EXPECT_EQ(project->fname, "");
    EXPECT_EQ(project->gaz.count(), 0);
}

TEST_F(HubCommands, CommandsThatStartProgramsOrScriptsOnlyCount) {
    const std::string other = home->writeFile("other.script", "command=clear live layer\r\n");
    const std::string out = path("converted.dra");
    ASSERT_TRUE(project->live->load(points("live.dra", {"l"})));
    addLayer(drawing("a.dra", {{0, 0}}), "A");
    const double cx = view.centrex;
    const double scale = view.scale();
    hub.view->centrex = cx;
    int32_t handed = 0;
    parser.onMacro = [&](TmacroRec& r) {
        ++handed;
        r.donotredraw = true;
        hub.doMacro(r);
    };
    // Only "convert file" has a validity rule; each other one is handed over and ends its
    // script, so the "clear live layer" after it is never reached.
    const std::vector<std::vector<std::string>> scripts = {
        {"command=action script", "filename=" + other, "command=clear live layer"},
        {"command=web site", "name=http://x"},
        {"command=launch program", "filename=/bin/sh"},
        {"command=convert file", "source=" + path("live.dra"), "target=" + out},
        {"command=tool"},
        {"command=restore"},
    };
    for (const auto& script : scripts)
        EXPECT_EQ(parser.RunScript(script), script.front() == "command=convert file")
            << script.front();
    EXPECT_EQ(handed, 6);
    EXPECT_EQ(hub.redrawcnt, 6);
    EXPECT_EQ(hub.lastCommand, 112);
    EXPECT_EQ(live().getcount(), 1) << "the other script did not run";
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(layerNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(view.centrex, cx);
    EXPECT_EQ(view.scale(), scale);
    EXPECT_EQ(redraws, 0);
    // The pending redraw: "redraw" alone does not redraw, after others it does.
    EXPECT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(hub.redrawcnt, 0);
    EXPECT_TRUE(run({"command=redraw"}));
    EXPECT_EQ(redraws, 1);
}

TEST_F(HubCommands, AScriptOfManyCommandsRunsInLinearTime) {
    auto script = [](int32_t n) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < n; ++i) {
            lines.push_back("command=add object");
            lines.push_back("object type=point");
            lines.push_back("xy=" + std::to_string(i) + ",1");
        }
        return lines;
    };
    parser.onMacro = [&](TmacroRec& r) {
        r.donotredraw = true;
        hub.doMacro(r);
    };
    auto measure = [&](const std::vector<std::string>& lines) {
        return [&] {
            live().clear();
            const double t = test::cpuSeconds([&] { EXPECT_TRUE(parser.RunScript(lines)); });
            EXPECT_EQ(static_cast<std::size_t>(live().getcount()), lines.size() / 3);
            return t;
        };
    };
    const auto small = script(5000);
    const auto large = script(20000);
    test::expectRatioBelow(measure(small), measure(large), 8.0, 2, "objects added by a script");
    EXPECT_LE(hub.received.size(), TmacroHub::kReceivedKept);
}

// A script runs as one batch: one undo snapshot for all it changed, so that its time and the
// undo store grow with the script's length (not its square), and one undo takes it all back.
TEST_F(HubCommands, AScriptIsOneUndoStepAndGrowsLinearly) {
    auto script = [](int32_t n) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < n; ++i) {
            lines.push_back("command=add object");
            lines.push_back("object type=line");
            lines.push_back("xy=" + std::to_string(i) + ",1 " + std::to_string(i) + ",5");
            lines.push_back("caption=c" + std::to_string(i));
        }
        return lines;
    };
    parser.onMacro = [&](TmacroRec& r) {
        r.donotredraw = true;
        hub.doMacro(r);
    };
    std::uintmax_t storeSize[2] = {0, 0};
    auto measure = [&](const std::vector<std::string>& lines, std::uintmax_t& size) {
        return [&] {
            project->bul = nullptr;
            undo.reset();
            live().clear();
            EXPECT_TRUE(run({"command=add object", "object type=point", "xy=1,1"}));
            withUndo();
            undo->save("before");
            const double t = test::cpuSeconds([&] {
                const TmacroHub::Tbatch batch(hub);
                EXPECT_TRUE(parser.RunScript(lines));
            });
            size = std::filesystem::file_size(path("undo.db"));
            EXPECT_EQ(static_cast<std::size_t>(live().getcount()), lines.size() / 4 + 1);
            EXPECT_EQ(clues(), (std::vector<std::string>{"before", "add object"}));
            return t;
        };
    };
    const auto small = script(5000);
    const auto large = script(20000);
    test::expectRatioBelow(measure(small, storeSize[0]), measure(large, storeSize[1]), 8.0, 2,
                           "a script of objects added");
    const double sizeRatio = static_cast<double>(storeSize[1]) /
                             static_cast<double>(std::max<std::uintmax_t>(storeSize[0], 1));
    EXPECT_LT(sizeRatio, 6.0) << storeSize[0] << " bytes against " << storeSize[1];
    // One undo: the live layer as it was before the script.
    ASSERT_TRUE(undo->undo());
    ASSERT_EQ(live().getcount(), 1);
    EXPECT_EQ(live().getItem(0)->fobtype, obPoint);
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(live().getcount(), 20001);
}

// Inside a batch every kind of change waits for the batch's one snapshot; its clue names the
// command when one kind changed the layer, else "script". Batches nest, and an edit still waiting
// for its own snapshot gets it before the batch's.
TEST_F(HubCommands, ABatchTakesOneSnapshotNamedByWhatItDid) {
    withUndo();
    const std::string file = points("p.dra", {"a", "b"});
    {
        const TmacroHub::Tbatch outer(hub);
        ASSERT_TRUE(run({"command=add object", "object type=point", "xy=5,5"}));
        {
            const TmacroHub::Tbatch inner(hub);
            ASSERT_TRUE(run({"command=add object", "object type=point", "xy=6,6"}));
        }
        EXPECT_EQ(undo->count(), 0) << "an inner batch's end stores nothing";
    }
    EXPECT_EQ(clues(), (std::vector<std::string>{"add object"}));
    // A vertex moved by hand waits for its own snapshot (one that changed nothing would store
    // no step).
    live().getItem(0)->xy[0][0].x += 1;
    undo->DelayedSave("move vertex");
    {
        const TmacroHub::Tbatch batch(hub);
        EXPECT_FALSE(undo->pending());
        ASSERT_TRUE(run({"command=load live layer", "filename=" + file, "append=yes"}));
        ASSERT_TRUE(run({"command=delete object", "criteria=caption=a"}));
    }
    EXPECT_EQ(clues(), (std::vector<std::string>{"add object", "move vertex", "script"}));
    // A batch that changed nothing stores nothing.
    {
        const TmacroHub::Tbatch batch(hub);
        ASSERT_TRUE(run({"command=redraw"}));
    }
    EXPECT_EQ(undo->count(), 3);
    // Outside a batch each command is a step of its own, as before.
    ASSERT_TRUE(run({"command=add object", "object type=point", "xy=7,7"}));
    EXPECT_EQ(undo->count(), 4);
}

// "save project" writes only a name of the project type, and never over a file that holds
// something else; a user who may write the file (not root) finds it unchanged.
TEST_F(HubCommands, SaveProjectWritesOnlyProjectFiles) {
    const std::string text = "my notes\r\nsecond line\r\n";
    home->writeFile("notes.txt", text);
    home->writeFile("notes.geo", text);
    home->writeFile("empty.geo", "");
    std::filesystem::create_directories(path("folder.geo"));
    struct Case {
        std::string name;
        bool saved;
    };
    const Case cases[] = {
        {path("notes.txt"), false},  {path("notes.geo"), false}, {path("p.dra"), false},
        {path("folder.geo"), false}, {path("empty.geo"), true},  {path("new.geo"), true},
    };
    test::giveTreeToUnprivileged(home->path());
    const std::string failed = test::runUnprivileged([&]() -> std::string {
        for (const Case& c : cases) {
            r_base::setChanged();
            const std::string before = project->fname;
            if (!run({"command=save project", "filename=" + c.name}))
                return c.name + ": the command ended early";
            const bool saved = project->fname == c.name;
            if (saved != c.saved)
                return c.name + (saved ? ": saved" : ": not saved");
            if (!saved && project->fname != before)
                return c.name + ": the project's name changed";
            if (saved && r_base::settings().readString("settings", "changed", "") != "no")
                return c.name + ": still marked unsaved after the save";
        }
        if (test::slurp(path("notes.txt")) != text || test::slurp(path("notes.geo")) != text)
            return "a text file changed";
        if (exists(path("p.dra")) || !std::filesystem::is_directory(path("folder.geo")))
            return "a file was made under a name of another kind";
        return {};
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(test::slurp(path("notes.txt")), text);
    EXPECT_EQ(test::slurp(path("notes.geo")), text);
}

TEST_F(HubCommands, AGotoToALayerSetsOnlyUsableScales) {
    Tlayer& layer = addLayer(drawing("a.dra", {{0, 0}}, 100), "A");
    // Taken as a layer of another kind, which brings its own metres per pixel.
    layer.ftype = 4;
    const double start = view.scale();
    for (double fmp : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        layer.fmp = fmp;
        EXPECT_TRUE(run({"command=goto", "layer=A"}));
        EXPECT_EQ(view.scale(), start) << fmp;
        EXPECT_EQ(view.centrex, 50);
    }
    layer.fmp = 2.5;
    EXPECT_TRUE(run({"command=goto", "layer=A"}));
    EXPECT_DOUBLE_EQ(view.mp(), 2.5);
}

TEST_F(HubCommands, DeletingAndSeekingManyObjectsGrowsLinearly) {
    auto make = [&](int32_t n) {
        std::vector<std::string> captions;
        std::vector<std::string> owners;
        for (int32_t i = 0; i < n; ++i) {
            captions.push_back("c" + std::to_string(i));
            owners.push_back(i % 2 == 0 ? "even" : "odd");
        }
        return points("many" + std::to_string(n) + ".dra", captions, owners);
    };
    // Every other caption sought, last first.
    auto names = [](int32_t n) {
        std::string out;
        for (int32_t i = n - 1; i >= 0; i -= 2)
            out += (out.empty() ? "c" : ";c") + std::to_string(i);
        return out;
    };
    const int32_t sizes[] = {2000, 16000};
    std::string files[2];
    std::string sought[2];
    for (int k = 0; k < 2; ++k) {
        files[k] = make(sizes[k]);
        sought[k] = names(sizes[k]);
    }
    auto seek = [&](int k) {
        return [&, k] {
            EXPECT_TRUE(project->live->load(files[k]));
            return test::cpuSeconds([&] {
                EXPECT_TRUE(run({"command=goto", "name=" + sought[k]}));
            });
        };
    };
    auto remove = [&](int k) {
        return [&, k] {
            EXPECT_TRUE(project->live->load(files[k]));
            const double t = test::cpuSeconds([&] {
                EXPECT_TRUE(run({"command=delete object", "criteria=owner=is even"}));
            });
            const int32_t n = sizes[k];
            EXPECT_EQ(live().getcount(), n / 2);
            EXPECT_EQ(live().getItem(0)->fcaption, "c1");
            EXPECT_EQ(live().getItem(n / 2 - 1)->fcaption, "c" + std::to_string(n - 1));
            return t;
        };
    };
    // Eight times the objects: linear work takes eight times as long, a scan per name or
    // shifting deletes sixty-four; the bound leaves a loaded machine's slower memory a factor of
    // three.
    test::expectRatioBelow(seek(0), seek(1), 8.0 * 3, 3, "goto by many captions");
    test::expectRatioBelow(remove(0), remove(1), 8.0 * 3, 3, "delete half the objects");
}

} // namespace
} // namespace qv::TmacroHub_test

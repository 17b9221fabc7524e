// The Project item's panel in the main window on the headless screen: its menus, new projects
// from files, recent sources and web tiles, opening and saving projects, the zip proposal, the
// projection menu, the title and notes edits and the return to the previous project.
#include "MainWindowFixture.h"

#include "controls/TPopList2.h"
#include "controls/TcomboBox.h"
#include "controls/TeditPlus.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/TepsgPopup.h"
#include "coords/r_coords.h"
#include "editors/TcopyRightPanel.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "page/TtokenMan.h"
#include "project/Tlayer.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/TprojectPanel.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "shell/TmapPage2.h"
#include "shell/TsidePanel.h"
#include "styles/TmicroLibrary.h"
#include "support/Programs.h"
#include "ukdata/TpredefinedOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv::test::TprojectPanel_test {
namespace {

// Fixture the tests below share. Each test drives the panel through click, which fills in the side
// menu's fields and calls doClick directly, so no mouse is involved. Callbacks set in panel()
// stand in for the file picker, the message box and the question about unsaved changes, and record
// what they are given.
class ProjectPanel : public MainWindowFixture {
protected:
    // A drawing layer added through the menu with a style file of its own, and that file's
    // editor opened by the layers panel.
    void openStyleFileEditor(const std::string& styles, Tlayer*& layer, TlayerPanel*& layers) {
        {
            // The inner block ends the life of this library once its one style is on disk, so the
            // layer later loads its own copy from the file.
            TmicroLibrary set;
            set.getItem(set.add(1))->name = "footpath";
            ASSERT_TRUE(set.savetofile(styles));
        }
        click(1, 100, drawing("walks.dra", 2));
        ASSERT_EQ(project->layers->getcount(), 1);
        layer = project->layers->getLayer(0);
        layer->styleChoice->setFile(styles);
        ASSERT_NE(layer->styleChoice->externalStyles, nullptr);
        TsidePanel& side = *form->mapPage->sidepanel;
        side.open(4);
        layers = dynamic_cast<TlayerPanel*>(side.layerPanel);
        ASSERT_NE(layers, nullptr);
        // The host has to be set before doEdit, which opens the editor for the layer.
        layers->editorHost = form->mapPage;
        layers->doEdit(layer);
    }
    // Opens the window and side item 1 on first use and sets the callbacks once; later calls
    // return the same panel. As click and subMenu both go through here, a test may start with
    // either of them.
    TprojectPanel& panel() {
        if (!fpanel) {
            if (!form)
                open();
            TsidePanel& side = *form->mapPage->sidepanel;
            side.open(1);
            fpanel = dynamic_cast<TprojectPanel*>(side.projectPanel);
            EXPECT_NE(fpanel, nullptr);
            fpanel->onMessage = [this](const std::string& m) { messages.push_back(m); };
            // The question about unsaved changes before a new project, answered "go on" (the
            // main window's own tests answer its dialog).
            fpanel->onLeaveProject = [this] {
                // Returning true lets the panel go on and replace the project; the count lets a
                // test check that the question was put.
                ++leaveAsked;
                return true;
            };
            fpanel->onPickFile = [this](bool save, int32_t type, const std::string& group,
                                        const std::string& preset, bool multi) {
                // Notes the request and answers with whatever picked holds at that moment. Nothing
                // resets picked between choices, so a test sets it before each click that opens
                // the picker; an empty value stands for a cancelled one.
                asked.push_back({save, type, group, preset, multi});
                return picked;
            };
            form->mapPage->showDone = false;
        }
        return *fpanel;
    }
    // A menu choice as the side menu reports it: the top entry, the sub-entry and its hint.
    void click(int32_t top, int32_t id, const std::string& hint = {}) {
        // The three fields are what doClick finds in the menu. The hint defaults to empty, so a
        // choice without one also clears the hint left by the choice before. The field fsel is not
        // set here; clickNode does that.
        Tsidemenu& m = *panel().sideMenu;
        m.ftopid = top;
        m.fid = id;
        m.fvalue = hint;
        panel().doClick(&m);
    }
    // Gives caption and id of the direct children of a top entry, in menu order. Entries 2, 3 and
    // 9 are populated afresh on each call. The others are read as they stand, so a test that
    // changed their source first calls RefreshMenu or updateShortcutMenu.
    std::vector<std::pair<std::string, int32_t>> subMenu(int32_t top) {
        Tsidemenuitem* e = panel().sideMenu->find(top);
        EXPECT_NE(e, nullptr);
        if (top == 2 || top == 3 || top == 9)
            panel().doPopulate(e);
        std::vector<std::pair<std::string, int32_t>> out;
        for (int32_t i = 0; e && i < e->menu->getcount(); ++i)
            out.emplace_back(e->menu->getMi(i)->caption, e->menu->getMi(i)->id);
        return out;
    }
    // Writes a drawing of the given number of objects into the home folder and returns its full
    // path. The objects lie 1000 apart at y 100: with 2 points they are at x 0 and x 1000.
    std::string drawing(const std::string& name, int32_t points) {
        TgobArray g;
        for (int32_t i = 0; i < points; ++i)
            g.add(1, Txyvalues{{1000.0 * i, 100}})->updateBounds();
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    // A choice of a node of a sub-menu, as the side menu reports it with the node chosen.
    void clickNode(int32_t top, TmenuItem3& node) {
        // The node may be destroyed by the choice itself, since the menu can be rebuilt. The click
        // copies the hint into fvalue before doClick runs, the node is not read afterwards, and
        // fsel is cleared so that no dangling pointer stays in the menu.
        Tsidemenu& m = *panel().sideMenu;
        m.fsel = &node;
        click(top, node.id, node.hint);
        m.fsel = nullptr;
    }
    std::string layersCaption() { return form->mapPage->sidepanel->find(4)->fsubcaption; }

    // One call of the file picker. It is filled by position in onPickFile, so the fields must keep
    // the order of that callback's arguments.
    struct Asked {
        bool save;
        int32_t type;
        std::string group;
        std::string preset;
        bool multi;
    };
    TprojectPanel* fpanel = nullptr;
    int leaveAsked = 0;
    std::vector<std::string> messages;
    std::vector<Asked> asked;
    TprojectPanel::Tchosen picked;
};

TEST_F(ProjectPanel, MenusOfferTheirEntriesWithRecentSourcesAndShortcuts) {
    TprojectPanel& p = panel();
    std::vector<int32_t> ids;
    for (const Tsidemenuitem* e : p.sideMenu->a)
        ids.push_back(e->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 8, 9}));
    // Saving needs a project that came from a file.
    project->originalFileName.clear();
    // The enabled state is worked out on entering, so each change of originalFileName needs a
    // reenter before it can be seen.
    p.reenter();
    EXPECT_FALSE(p.sideMenu->find(3)->fenabled);
    project->originalFileName = home->path() + "a.geo";
    p.reenter();
    EXPECT_TRUE(p.sideMenu->find(3)->fenabled);

    // Recent layer sources in their three caption forms, each carrying the source as hint.
    const std::string data = home->path() + "data/";
    std::filesystem::create_directories(data + "tiles");
    for (const char* f : {"roads.shp", "a.jpg", "b.jpg"})
        std::ofstream(data + f) << "x";
    // Three source forms: a plain file, a folder with an extension after "|", and a folder with
    // several file names. They are added in this order and expected back with the newest first.
    recent->add("layers", data + "roads.shp");
    recent->add("layers", data + "tiles|.tif");
    recent->add("layers", data + "|a.jpg|b.jpg");
    // Needed because subMenu does not populate entry 1 itself.
    p.RefreshMenu();
    const auto newMenu = subMenu(1);
    std::vector<int32_t> newIds;
    for (const auto& [caption, id] : newMenu)
        newIds.push_back(id);
    // The tile services are the three a new user's list starts with.
    ASSERT_GE(newIds.size(), 18U);
    // The size check above keeps begin() + 18 inside the vector. Entry 1000 is not in this list;
    // it is expected in the imagery test, which puts worldimagery.txt in the program folder.
    EXPECT_EQ(std::vector<int32_t>(newIds.begin(), newIds.begin() + 18),
              (std::vector<int32_t>{0, -10, 101, 106, 311, 104, 105, 103, 114, 310, 246, 266, 1001,
                                    1002, 1003, 315, 252, 0}));
    std::vector<std::string> recentCaptions;
    // Indexes 0 to 17 are the fixed entries just compared and 18 is the heading of the recent
    // sources, so the sources themselves start at 19.
    for (size_t i = 19; i < newMenu.size(); ++i)
        recentCaptions.push_back(newMenu[i].first);
    EXPECT_EQ(recentCaptions,
              (std::vector<std::string>{data + " - jpg various", data + "tiles - .tif",
                                        data + "roads.shp"}));

    // "Save project" names the project once it has a file name.
    auto caption = [&](int32_t top, int32_t id) {
        // Entry 3 is populated again on each call, so a change of the project's file name shows
        // without a refresh.
        for (const auto& [c, i] : subMenu(top))
            if (i == id)
                return c;
        // Spelled as std::string because the lambda's return type is deduced and has to match the
        // caption returned above.
        return std::string("missing");
    };
    project->fname.clear();
    EXPECT_EQ(caption(3, 300), "Save project");
    project->fname = "/x/site.geo";
    EXPECT_EQ(caption(3, 300), "Save project [/x/site.geo]");

    // Shortcuts: import only while there are none; else edit, import (replace, add), export.
    auto topIds = [&] {
        // The shortcut entry is rebuilt by this call and not by subMenu; without it the ids would
        // be those of the earlier list.
        p.updateShortcutMenu();
        std::vector<int32_t> out;
        for (const auto& [c, i] : subMenu(8))
            out.push_back(i);
        return out;
    };
    project->shortcuts.clear();
    EXPECT_EQ(topIds(), (std::vector<int32_t>{0, 13}));
    // The text before "|" is the caption, the part up to "=" a hint and the rest the command, so
    // this one shows as "Home". The second shortcut has no hint part and is expected with id 101.
    project->shortcuts.add("Home|the start=navigate,1,2,3");
    project->shortcuts.add("Office=navigate,4,5,6");
    EXPECT_EQ(topIds(), (std::vector<int32_t>{0, 0, 0, 15}));
    TmenuItem3* edit = p.sideMenu->find(8)->menu->getMi(1);
    ASSERT_EQ(edit->getcount(), 2);
    EXPECT_EQ(edit->getMi(0)->caption, "Home");
    EXPECT_EQ(edit->getMi(1)->id, 101);
}

// The rows run as one sequence on one project, so their order matters: the cancelled chooser
// expects 66 and 29902 because the Irish grid row before it set them.
TEST_F(ProjectPanel, ProjectionMenuSetsCodesAndRemembersEpsgCodes) {
    TprojectPanel& p = panel();
    int32_t answer = 0;
    // Captures answer by reference, so each row decides what the chooser returns; 0 means it was
    // cancelled.
    p.onPickEpsg = [&](int32_t) { return answer; };
    struct Row {
        const char* name;
        int32_t id;
        int32_t popup;
        int32_t code;
        int32_t epsg;
    };
    // A chosen EPSG code becomes a preset where one is expected for it, such as 2157 giving 67,
    // and otherwise the general code 10000, as with 3945. 3857 stays 10000 from the chooser
    // although preset 69 stands for the same code. A recent entry carries the EPSG code as its own
    // id, so 32630 arrives directly.
    const Row rows[] = {
        {"preset pseudo-Mercator", 69, 0, 69, 3857},
        {"chooser answering 3857", 10000, 3857, 10000, 3857},
        {"chooser answering 27700", 10000, 27700, 0, 27700},
        {"chooser answering 2157", 10000, 2157, 67, 2157},
        {"chooser answering 2154", 10000, 2154, 500, 2154},
        {"chooser answering 28992", 10000, 28992, 70, 28992},
        {"chooser answering 4326", 10000, 4326, 101, 4326},
        {"chooser answering 3945", 10000, 3945, 10000, 3945},
        {"preset Irish grid", 66, 0, 66, 29902},
        {"chooser cancelled keeps the last", 10000, 0, 66, 29902},
        {"recent code", 32630, 0, 10000, 32630},
        {"preset undefined grid", 99, 0, 99, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        answer = r.popup;
        click(9, r.id);
        EXPECT_EQ(project->projType, r.code);
        EXPECT_EQ(project->layers->epsgCode, r.epsg);
    }
    // The chosen and recent codes are offered again after a separator.
    std::vector<int32_t> recentIds;
    bool afterSeparator = false;
    for (const auto& [caption, id] : subMenu(9)) {
        if (afterSeparator)
            recentIds.push_back(id);
        // Updated after the test above, so the separator's own id is left out and the ids behind
        // it are collected.
        afterSeparator = afterSeparator || caption == "-";
    }
    EXPECT_NE(std::find(recentIds.begin(), recentIds.end(), 3857), recentIds.end());
    EXPECT_NE(std::find(recentIds.begin(), recentIds.end(), 32630), recentIds.end());
    // The entry shows the projection; latitude and longitude as the preset sets them.
    click(9, 98);
    EXPECT_EQ(p.sideMenu->find(9)->leftText, "Great Britain National Grid");
    click(9, 101);
    EXPECT_TRUE(project->layers->fIsLl);
    EXPECT_EQ(p.sideMenu->find(9)->leftText, "Lat/Long (WGS84)");
}

TEST_F(ProjectPanel, ZipProposalReplacesTheExtension) {
    struct Row {
        std::string project;
        std::string proposed;
    };
    // A dot counts as the start of an extension only in the last part of the path:
    // "/maps/a.b/site" keeps its folder and gains ".zip". An empty project name falls back on
    // project.zip in the documents folder.
    const Row rows[] = {
        {"/maps/site.geo", "/maps/site.zip"}, {"/maps/a.b/site", "/maps/a.b/site.zip"},
        {"/maps/x", "/maps/x.zip"},           {"ab", "ab.zip"},
        {"", os->documents + "project.zip"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TprojectPanel::zipName(r.project), r.proposed) << r.project;
}

TEST_F(ProjectPanel, NewProjectsFromFilesRecentSourcesAndWebTiles) {
    TprojectPanel& p = panel();
    const std::string first = drawing("first.dra", 3);
    const std::string second = drawing("second.dra", 2);
    project->title = "old";

    // A cancelled picker changes nothing.
    picked = {};
    click(1, 101);
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].type, 1);
    EXPECT_EQ(asked[0].group, "layers");
    EXPECT_TRUE(asked[0].multi);
    EXPECT_EQ(project->title, "old");

    // Two drawings picked from one folder make one new project with their layer.
    picked = {home->path() + "|first.dra|second.dra", ""};
    // The picker gives several files as the folder followed by the bare names, each after a "|".
    click(1, 101);
    EXPECT_EQ(project->title, "");
    EXPECT_GE(project->layers->getcount(), 1);
    EXPECT_EQ(p.status, "New project");
    // The project has no file yet, so the words "New project" are stored where a file name stands
    // after a save.
    EXPECT_EQ(r_base::settings().readString("settings", "last project", ""), "New project");

    // A file the layer list refuses leaves the new project empty and says why.
    std::ofstream(home->path() + "broken.shp") << "not a shapefile";
    messages.clear();
    // A stale reason is planted so that the check below fails if the panel shows an old text
    // instead of the one for this file.
    r_layers::lasterror = "an older refusal";
    picked = {home->path() + "|broken.shp", ""};
    click(1, 106);
    // The new project is started before the file is tried, so a refusal leaves it with no layers
    // instead of bringing the former project back.
    EXPECT_EQ(project->layers->getcount(), 0);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0], "an older refusal");
    EXPECT_NE(messages[0], "no") << "the reason, not a bare no";
    messages.clear();

    // A recent source that is gone names itself and changes nothing.
    const int32_t before = project->layers->getcount();
    click(1, 100, home->path() + "gone.dra");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], "file not found: \"" + home->path() + "gone.dra\"");
    EXPECT_EQ(project->layers->getcount(), before);

    // A recent drawing starts a project of its own and becomes recent again.
    click(1, 100, second);
    EXPECT_EQ(project->layers->getcount(), 1);
    EXPECT_EQ(layersCaption(), "1 layer");
    EXPECT_EQ(recent->getGroup("layers").front(), second);

    // Open Street Map joins the project at the bottom and shows its place.
    click(1, 1001);
    ASSERT_EQ(project->layers->getcount(), 2);
    EXPECT_EQ(project->layers->getLayer(0)->predefined, 31);
    EXPECT_EQ(project->layers->getLayer(1)->predefined, 0);
    EXPECT_EQ(layersCaption(), "2 layers");
    EXPECT_DOUBLE_EQ(form->mapPage->view->centrex, 250000);
    EXPECT_DOUBLE_EQ(form->mapPage->view->centrey, 250000);
    EXPECT_DOUBLE_EQ(form->mapPage->view->scale(), 10000);

    // The blank project has no layers; the one it replaces was asked about first.
    const int leftBefore = leaveAsked;
    // Compared as a difference, because the new projects made earlier in this test may have raised
    // the count too.
    click(1, 0);
    EXPECT_EQ(leaveAsked, leftBefore + 1);
    EXPECT_EQ(project->layers->getcount(), 0);
    EXPECT_EQ(layersCaption(), "");
    (void)first;
}

TEST_F(ProjectPanel, AGpxOutsideTheProjectionsAreaStartsALatitudeLongitudeProject) {
    panel();
    struct Row {
        const char* name;
        double lat;
        double lon;
        bool fromRecent;
        bool latLong;
    };
    const Row rows[] = {
        {"walk in England, picked", 52.5, -1.5, false, false},
        {"walk in Spain, picked", 40.4, -3.7, false, true},
        {"walk in Spain, recent", 40.4, -3.7, true, true},
        {"walk in England, recent", 52.4, -1.4, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Puts the project back on the British grid, since a row before may have left it in
        // latitude and longitude.
        click(9, 98);
        ASSERT_EQ(project->layers->epsgCode, 27700);
        const std::string file = home->path() + "walk.gpx";
        // The same file is overwritten for each row. The stream is a temporary, so it is closed
        // and flushed at the end of this statement, before the panel reads the file.
        std::ofstream(file) << "<?xml version=\"1.0\"?><gpx><trk><trkseg>"
                            << "<trkpt lat=\"" << r.lat << "\" lon=\"" << r.lon << "\"/>"
                            << "<trkpt lat=\"" << r.lat + 0.01 << "\" lon=\"" << r.lon + 0.01
                            << "\"/></trkseg></trk></gpx>";
        if (r.fromRecent) {
            click(1, 100, file);
        } else {
            picked = {file, ""};
            click(1, 246);
            EXPECT_FALSE(asked.back().multi);
        }
        // The points at 40.4, -3.7 lie outside the grid's area and switch the project to 4326 and
        // code 101; those at 52.5, -1.5 leave it at 27700 and code 0. The picked and the recent
        // route must agree.
        EXPECT_EQ(project->layers->fIsLl, r.latLong);
        EXPECT_EQ(project->layers->epsgCode, r.latLong ? 4326 : 27700);
        EXPECT_EQ(project->projType, r.latLong ? 101 : 0);
    }
}

TEST_F(ProjectPanel, LayerSettingsViewFallsBackOnBrokenValues) {
    panel();
    struct Row {
        const char* view;
        double x;
        double y;
        double scale;
    };
    // A scale of zero or below is replaced by 10000 while the centre is still taken from the file.
    // With no values at all the centre is 100000, 100000. As the rows before set other numbers, a
    // view merely left unchanged would fail.
    const Row rows[] = {
        {"centre x=1234.5\ncentre y=6789\nscale=2500\n", 1234.5, 6789, 2500},
        {"centre x=5\ncentre y=6\nscale=0\n", 5, 6, 10000},
        {"centre x=7\ncentre y=8\nscale=-3\n", 7, 8, 10000},
        {"", 100000, 100000, 10000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.view);
        const std::string file = home->path() + "view.QVlayer";
        std::ofstream(file) << "[view]\n" << r.view;
        click(1, 100, file);
        EXPECT_DOUBLE_EQ(form->mapPage->view->centrex, r.x);
        EXPECT_DOUBLE_EQ(form->mapPage->view->centrey, r.y);
        EXPECT_DOUBLE_EQ(form->mapPage->view->scale(), r.scale);
    }
}

TEST_F(ProjectPanel, SaveAsOpenAndReloadTheLastProject) {
    TprojectPanel& p = panel();
    const std::string layer = drawing("roads.dra", 2);
    click(1, 100, layer);
    p.nameedit->setText("Survey");
    // The handler is called by hand to stand for the user's edit; it carries the text into the
    // project and the token manager.
    p.nameedit->onChange(p.nameedit);
    EXPECT_EQ(project->title, "Survey");
    ASSERT_NE(tokenman, nullptr);
    EXPECT_EQ(tokenman->projectName, "Survey");
    // Notes, copyright text and font reach the project and the token manager.
    p.memo->setText("first line");
    p.memo->onChange(p.memo);
    // Compared with what the memo gives back and not with the literal, so the test does not depend
    // on how the memo ends its lines.
    EXPECT_EQ(project->notes, p.memo->getText());
    EXPECT_EQ(tokenman->projectNotes, project->notes);
    // Copyright lines are kept as one text with "|" between them.
    p.copyMemo->setBarText("(c) Survey|Crown copyright");
    p.copyMemo->onChange(p.copyMemo);
    EXPECT_EQ(project->layers->copyrightmessages, "(c) Survey|Crown copyright");
    p.fs->setname("DejaVu Sans");
    p.fs->setSize(3.5);
    p.fs->onChange(p.fs);
    EXPECT_EQ(project->layers->copyrightFont, "DejaVu Sans");
    EXPECT_DOUBLE_EQ(project->layers->copyrightFontSizeMM, 3.5);

    // Save as: the chosen name becomes the project's and the status.
    const std::string first = home->path() + "first.geo";
    picked = {first, ""};
    click(3, 301);
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(project->fname, first);
    EXPECT_EQ(p.status, first);
    EXPECT_EQ(r_base::settings().readString("settings", "last project", ""), first);
    // Without python3 this reading by a second program is skipped and the test goes on.
    if (onPath("python3")) {
        const std::string script = home->path() + "read.py";
        // The parser is not strict, so repeated sections or keys are accepted, and being raw it
        // leaves "%" signs alone. Exit code 3 means the file was parsed but has no project
        // section; other failures leave their trace in the log.
        std::ofstream(script) << "import configparser,sys\n"
                                 "c=configparser.RawConfigParser(strict=False)\n"
                                 "c.read(sys.argv[1])\n"
                                 "sys.exit(0 if any(s.lower()=='project' for s in c.sections())"
                                 " else 3)\n";
        EXPECT_EQ(runProgram({"python3", script, first}, home->path() + "py.log"), 0)
            << slurp(home->path() + "py.log");
    }
    // The zip picker proposes the project's name with ".zip"; the archive holds the project.
    const std::string zip = home->path() + "first.zip";
    picked = {zip, ""};
    click(3, 302);
    ASSERT_FALSE(asked.empty());
    // The proposal comes from the project's present file name, so first.geo, saved just above,
    // gives first.zip.
    EXPECT_EQ(asked.back().preset, zip);
    EXPECT_EQ(asked.back().type, 25);
    ASSERT_TRUE(std::filesystem::exists(zip));
    if (onPath("python3")) {
        const std::string script = home->path() + "zip.py";
        std::ofstream(script) << "import zipfile,sys\n"
                                 "names=zipfile.ZipFile(sys.argv[1]).namelist()\n"
                                 "sys.exit(0 if any(n.endswith('.geo') for n in names) else 3)\n";
        EXPECT_EQ(runProgram({"python3", script, zip}, home->path() + "zip.log"), 0)
            << slurp(home->path() + "zip.log");
    }

    // Opening: a missing recent project names itself; a present one opens through the window.
    click(2, 1, home->path() + "none.geo");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "file not found: \"" + home->path() + "none.geo\"");
    // A blank project is saved as second.geo, so that the title "Survey" seen after opening
    // first.geo must have come from that file.
    click(1, 0);
    const std::string second = home->path() + "second.geo";
    picked = {second, ""};
    click(3, 301);
    ASSERT_TRUE(std::filesystem::exists(second));
    click(2, 1, first);
    EXPECT_EQ(project->fname, first);
    EXPECT_EQ(p.key, first);
    EXPECT_EQ(p.nameedit->getText(), "Survey");

    // With one project on the stack nothing happens; with two the one before comes back.
    project->projectStack.clear();
    // The stack is set to the current project alone, so there is nothing earlier to return to and
    // doReloadLast must leave the project as it is.
    project->projectStack.add(first);
    p.doReloadLast();
    EXPECT_EQ(project->fname, first);
    // Opening puts a second project on the stack, which gives doReloadLast the one before it,
    // first.geo, to go back to.
    form->openProjectFile(second);
    ASSERT_EQ(project->fname, second);
    ASSERT_GE(project->projectStack.count(), 2);
    p.doReloadLast();
    EXPECT_EQ(project->fname, first);
    EXPECT_EQ(p.status, first);
}

TEST_F(ProjectPanel, ARecentFolderOfOneTypeStartsAProjectOfItsFiles) {
    TprojectPanel& p = panel();
    std::filesystem::create_directories(home->path() + "dras");
    TgobArray g;
    g.add(1, Txyvalues{{5, 5}})->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(g, home->path() + "dras/a.dra"));
    ASSERT_TRUE(r_Dra::SaveDraFile(g, home->path() + "dras/b.dra"));
    // The form the layers panel records: the folder, "|" and the extension without its dot.
    for (const std::string& source : {home->path() + "dras|dra", home->path() + "dras|.dra"}) {
        SCOPED_TRACE(source);
        messages.clear();
        click(1, 100, source);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(messages.empty()) << messages.front();
        ASSERT_EQ(project->layers->getcount(), 1);
        // The two files, with one object each, end up together in a single layer.
        EXPECT_EQ(project->layers->getLayer(0)->getcount(), 2);
    }
    (void)p;
}

TEST_F(ProjectPanel, ImageryAndTileServicesJoinTheProjectAtTheBottom) {
    TprojectPanel& p = panel();
    std::filesystem::create_directories(os->fconfig);
    // Each section is one tile service, named by its heading. Roads is complete; Hills serves as a
    // second entry for the count.
    std::ofstream(os->fconfig + "WMTS.ini")
        << "[Roads]\nurl=https://r.example/{z}/{x}/{y}.png\nlevel=15\n\n[Hills]\nurl=h\n";
    click(1, 100, drawing("roads.dra", 2));
    ASSERT_EQ(project->layers->getcount(), 1);
    // Kept so that the program folder can be put back after the choice.
    const std::string program = os->fbasedir;
    os->fbasedir = home->path() + "program/";
    std::filesystem::create_directories(os->fbasedir);
    // An empty file is enough for entry 1000 to be offered. It has to exist before RefreshMenu,
    // which builds the list compared below.
    std::ofstream(os->fbasedir + "worldimagery.txt") << "";
    p.RefreshMenu();
    TmenuItem3& root = *p.sideMenu->find(1)->menu;
    std::vector<int32_t> ids;
    for (const auto& mi : root.items)
        ids.push_back(mi->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0,   -10,  101,  106,  311,  104, 105, 103, 114, 310, 246,
                                         266, 1000, 1001, 1002, 1003, 315, 252, 0,   -10, 100}));
    // Index 15 is entry 1003, whose services form a sub-menu. It holds one placeholder until
    // onPopulate replaces it with the sections of WMTS.ini; the second of them, Hills, gets id
    // 2001.
    TmenuItem3& xyz = *root.getMi(15);
    ASSERT_EQ(xyz.getcount(), 1);
    EXPECT_EQ(xyz.getMi(0)->caption, "dummy");
    xyz.onPopulate(&xyz);
    ASSERT_EQ(xyz.getcount(), 2);
    EXPECT_EQ(xyz.getMi(1)->id, 2001);

    // The menu is rebuilt after the choice: the node chosen is gone by then.
    form->mapPage->view->centrex = 5;
    clickNode(1, *xyz.getMi(0));
    os->fbasedir = program;
    ASSERT_EQ(project->layers->getcount(), 2);
    const Tlayer& tiles = *project->layers->getLayer(0);
    EXPECT_EQ(tiles.predefined, 33);
    EXPECT_EQ(tiles.name, "Roads");
    ASSERT_NE(tiles.preDefinedOptions, nullptr);
    EXPECT_EQ(tiles.preDefinedOptions->dataset, "Roads");
    EXPECT_EQ(tiles.preDefinedOptions->url, "https://r.example/{z}/{x}/{y}.png");
    EXPECT_EQ(tiles.preDefinedOptions->zoomLevel, 15);
    EXPECT_DOUBLE_EQ(form->mapPage->view->centrex, 250000);
    EXPECT_EQ(layersCaption(), "2 layers");

    click(1, 1000);
    // The imagery goes to index 0 as well, beneath the tiles added before it.
    ASSERT_EQ(project->layers->getcount(), 3);
    EXPECT_EQ(project->layers->getLayer(0)->predefined, 30);

    // Past the hundredth service the entry adds nothing here.
    TmenuItem3 far;
    // The second service has 2001, so 2100 would be the hundred and first. The caption names a
    // service that exists, so a search by caption alone would wrongly add a layer.
    far.id = 2100;
    far.caption = "Roads";
    clickNode(1, far);
    EXPECT_EQ(project->layers->getcount(), 3);
}

TEST_F(ProjectPanel, ImageExportsGoToTheMapPageWithTheirKindAtTheMenuPoint) {
    TprojectPanel& p = panel();
    std::vector<int32_t> kinds;
    p.sideMenu->fx = 120;
    p.sideMenu->fy = 340;
    p.onSaveImage = [&](int32_t kind, int32_t x, int32_t y) {
        // The callback gets x one greater than the menu's fx, 121 for 120, and y unchanged.
        kinds.push_back(kind);
        EXPECT_EQ(x, 121);
        EXPECT_EQ(y, 340);
    };
    // Entries 300 to 302 save the project and are left out. The loop runs over the list subMenu
    // returned by value, so clicks that rebuild the menu do not disturb it.
    for (const auto& [caption, id] : subMenu(3))
        if (id < 300 || id > 302)
            click(3, id);
    EXPECT_EQ(kinds, (std::vector<int32_t>{5, 4, 3, 33, 1, 1000, 125}));
}

TEST_F(ProjectPanel, AMenuChoiceHidesTheStyleFileEditorWhichSavesItsSetAndGoes) {
    TprojectPanel& p = panel();
    const std::string styles = home->path() + "walks.styles";
    Tlayer* layer = nullptr;
    TlayerPanel* layers = nullptr;
    // A failed ASSERT in the helper ends just the helper; this wrapper ends the test too, before
    // the pointers are used.
    ASSERT_NO_FATAL_FAILURE(openStyleFileEditor(styles, layer, layers));
    TstyleSetEdit* e = layers->sse;
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->visible());

    // With the file gone, its return after the click can only come from a save.
    std::filesystem::remove(styles);
    p.sideMenu->highlight(9);
    click(9, 98);
    EXPECT_FALSE(e->visible());
    EXPECT_TRUE(std::filesystem::exists(styles)) << "the set is saved as the editor hides";
    EXPECT_FALSE(p.sideMenu->find(9)->fhighlit);
    // The editor is hidden at once but destroyed later, which is why e could still be asked for
    // its visibility above. After this wait the pointer must not be used.
    runFor(600);
    EXPECT_EQ(layers->sse, nullptr);

    // Without an editor a choice leaves the highlight alone.
    p.sideMenu->highlight(9);
    click(9, 98);
    EXPECT_TRUE(p.sideMenu->find(9)->fhighlit);
}

// A layer removed behind the panel's back (a macro, another command) takes its style set with it:
// the open editor goes without touching either.
TEST_F(ProjectPanel, TheStyleFileEditorOfARemovedLayerGoesWithoutSaving) {
    const std::string styles = home->path() + "walks.styles";
    Tlayer* layer = nullptr;
    TlayerPanel* layers = nullptr;
    ASSERT_NO_FATAL_FAILURE(openStyleFileEditor(styles, layer, layers));
    Tlayer& l = *layer;
    ASSERT_NE(layers->sse, nullptr);
    // Marks the set as having unsaved changes, so a save would be due; together with the removed
    // file, this makes a write show up in the last check.
    l.styleChoice->externalStyles->changed = true;
    std::filesystem::remove(styles);

    // The layer and its style set are destroyed here, so layer and l must not be used from now on.
    // The panel notices at update, and the editor is gone without the wait that hiding needs.
    project->layers->Delete(0);
    layers->update();
    EXPECT_EQ(layers->sse, nullptr);
    EXPECT_EQ(layers->styleLayer, nullptr);
    EXPECT_FALSE(std::filesystem::exists(styles));
}

TEST_F(ProjectPanel, TheEpsgEntryOpensThePopUpAtTheMenuPoint) {
    // No onPickEpsg is set in this test, so the choice opens the real pop-up.
    TprojectPanel& p = panel();
    p.sideMenu->fx = 200;
    p.sideMenu->fy = 150;
    TRect at;
    // Queued before the click because the pop-up is handled inside it: the script finds it as the
    // active form, picks a row, and click then returns. The bounds are copied into at while the
    // pop-up still exists.
    hb->script([&] {
        auto* pop = dynamic_cast<TepsgPopup*>(app->activeForm());
        ASSERT_NE(pop, nullptr);
        at = pop->boundsRect();
        TcomboBox* box = pop->ep->epsgBox;
        int32_t row = -1;
        for (int32_t i = 0; i < box->count() && row < 0; ++i)
            if (box->getID(i) == 3857)
                row = i;
        // Fails if 3857 is not in the box, which leaves row at -1, and also if it is the first
        // row.
        ASSERT_GT(row, 0);
        const TPoint face = box->clientToScreen({10, box->height() / 2});
        hb->click(face.x, face.y);
        app->processMessages();
        box->setTopIndex(row);
        app->processMessages();
        // The list may not scroll far enough to bring the row to the top, so its place is counted
        // from the top index really reached.
        const int32_t shown = row - box->topIndex();
        // The list starts one pixel below the box. With a box 20 high, rows of 16 and the row
        // third in view, y is 20 + 1 + 32 + 8 = 61, the middle of that row.
        const TPoint row2 = box->clientToScreen(
            {20, box->height() + 1 + shown * box->itemHeight() + box->itemHeight() / 2});
        hb->click(row2.x, row2.y);
    });
    click(9, 10000);
    EXPECT_EQ(at.left, 200);
    EXPECT_EQ(at.top, 150);
    EXPECT_EQ(project->projType, 10000);
    EXPECT_EQ(project->layers->epsgCode, 3857);
    EXPECT_EQ(recent->recentEPSG().front(), "3857");
}

} // namespace
} // namespace qv::test::TprojectPanel_test

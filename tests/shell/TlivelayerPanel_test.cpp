// The Live layer item's panel in the main window on the headless screen: its menu and enabled
// states, the sub-menus offered for saving and loading, saving over an existing file, saving as a
// passive layer, loading recent and prior files, the live-layer summary with its text and CSV
// export, and the report panel under the menu.
#include "MainWindowFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TmissingPanel.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "drawman/TdrawMan.h"
#include "drawman/ToverPanel.h"
#include "drawman/TtoolPick.h"
#include "drawman/r_toolsUI.h"
#include "formats/TwriteSHP.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "project/TlayerEdit.h"
#include "project/TlayerFile.h"
#include "project/TlayerReport.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/TstyleChoice.h"
#include "project/r_project.h"
#include "shell/TliveReport.h"
#include "shell/TlivelayerPanel.h"
#include "shell/TreportPanel.h"
#include "shell/TsidePanel.h"
#include "storage/Tcolumns.h"
#include "storage/TliteDB.h"
#include "styles/TmicroLibrary.h"
#include "support/Programs.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace qv::test::TlivelayerPanel_test {
namespace {

class LivePanel : public MainWindowFixture {
protected:
    TlivelayerPanel& panel() {
        if (!fpanel) {
            if (!form)
                open();
            TsidePanel& side = *form->mapPage->sidepanel;
            side.open(3);
            fpanel = dynamic_cast<TlivelayerPanel*>(side.livelayerPanel);
            EXPECT_NE(fpanel, nullptr);
            fpanel->onMessage = [this](const std::string& m) { messages.push_back(m); };
            form->mapPage->onMessage = fpanel->onMessage;
            fpanel->onPickFile = [this](bool, const std::vector<int32_t>& types) {
                offered.push_back(types);
                return picked;
            };
            form->mapPage->showDone = false;
        }
        return *fpanel;
    }
    TgobArray& live() { return *project->live->fg; }
    // A square polygon of `side` metres at x with the caption.
    Tgob* square(double x, double side, const std::string& caption = {}) {
        Tgob* g = live().add(6, Txyvalues{{x, 0}, {x + side, 0}, {x + side, side}, {x, side}});
        g->fcaption = caption;
        g->updateBounds();
        return g;
    }
    Tgob* line(double x, double length, const std::string& caption = {}) {
        Tgob* g = live().add(2, Txyvalues{{x, 0}, {x + length, 0}});
        g->fcaption = caption;
        g->updateBounds();
        return g;
    }
    Tgob* point(double x) {
        Tgob* g = live().add(1, Txyvalues{{x, 5}});
        g->updateBounds();
        return g;
    }
    // The live layer repainted as after an edit.
    void repaint() { form->mapPage->drawman->toolMan->RedrawLive(); }
    // A menu choice as the side menu reports it: the top entry, the sub-entry and its hint.
    void click(int32_t top, int32_t id, const std::string& value = {}) {
        Tsidemenu& m = *panel().sidemenu;
        m.ftopid = top;
        m.fid = id;
        m.fvalue = value;
        panel().doClick(&m);
    }
    // The captions and ids of a top entry's sub-menu, filled as on opening.
    std::vector<std::pair<std::string, int32_t>> subMenu(int32_t top) {
        Tsidemenuitem* e = panel().sidemenu->find(top);
        EXPECT_NE(e, nullptr);
        panel().doPopulate(e);
        std::vector<std::pair<std::string, int32_t>> out;
        for (int32_t i = 0; i < e->menu->getcount(); ++i)
            out.emplace_back(e->menu->getMi(i)->caption, e->menu->getMi(i)->id);
        return out;
    }
    TmenuItem3* subEntry(int32_t top, int32_t id) {
        Tsidemenuitem* e = panel().sidemenu->find(top);
        for (int32_t i = 0; e && i < e->menu->getcount(); ++i)
            if (e->menu->getMi(i)->id == id)
                return e->menu->getMi(i);
        return nullptr;
    }
    std::string drawing(const std::string& name, int32_t points) {
        TgobArray g;
        for (int32_t i = 0; i < points; ++i)
            g.add(1, Txyvalues{{100.0 * i, 100}})->updateBounds();
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }

    TlivelayerPanel* fpanel = nullptr;
    std::vector<std::string> messages;
    std::vector<std::vector<int32_t>> offered;
    std::string picked;
};

TEST_F(LivePanel, MenuIdsAndEnabledStatesFollowTheLiveLayer) {
    TlivelayerPanel& p = panel();
    std::vector<int32_t> ids;
    for (const Tsidemenuitem* e : p.sidemenu->a)
        ids.push_back(e->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{8, 1, 3, 2, 12, 13, 14, 140, 10}));
    EXPECT_EQ(p.sidemenu->find(10)->leftText, "Live layer summary");
    EXPECT_TRUE(p.sidemenu->find(10)->startOfGroup);

    auto enabled = [&](int32_t id) { return p.sidemenu->find(id)->fenabled; };
    const int32_t needObjects[] = {12, 13, 1, 2, 10};
    const int32_t always[] = {8, 3, 140};
    p.updateButtons();
    for (const int32_t id : needObjects)
        EXPECT_FALSE(enabled(id)) << id;
    for (const int32_t id : always)
        EXPECT_TRUE(enabled(id)) << id;

    square(0, 10);
    repaint();
    for (const int32_t id : needObjects)
        EXPECT_TRUE(enabled(id)) << id;
    // The history needs a snapshot in the undo store.
    form->mapPage->drawman->bul->clear();
    p.updateButtons();
    const bool withSnapshots = form->mapPage->drawman->bul->count() > 0;
    EXPECT_EQ(enabled(14), withSnapshots);
    // An edit since the clear: a save that changes nothing is no snapshot.
    live().getItem(0)->fcaption = "edited";
    form->mapPage->drawman->bul->save("edit");
    p.updateButtons();
    EXPECT_TRUE(enabled(14));

    // The properties entry tells how the live layer's styles are chosen.
    struct Row {
        int32_t option;
        const char* text;
    };
    for (const Row r : {Row{1, "one style applied"}, Row{2, "styles from data values"},
                        Row{3, "styles from data values"}, Row{4, ""}}) {
        project->live->styleChoice->option = r.option;
        p.updateButtons();
        EXPECT_EQ(p.sidemenu->find(8)->leftText, r.text) << r.option;
    }

    // The properties entry opens the layer editor on the live layer with its summary, and stays
    // highlighted while the editor shows.
    click(8, 8);
    TlayerEdit* editor = form->mapPage->layerEdit;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->visible());
    EXPECT_EQ(editor->flayer, project->live.get());
    // Its report tab lists and counts the live layer.
    Ttab* reportTab = editor->tab(TlayerEdit::kReport);
    ASSERT_NE(reportTab, nullptr);
    ASSERT_TRUE(reportTab->enabled);
    editor->tabs->setSel(reportTab);
    auto* report = dynamic_cast<TliveReport*>(editor->page(TlayerEdit::kReport));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->list, std::vector<std::string>{"object type = polygon,  1 polygon " +
                                                     os->DoubleToStr(2, 0.01) + " ha"});
    EXPECT_TRUE(p.sidemenu->find(8)->fhighlit);
    // Clicked again, the highlighted entry closes the editor.
    p.sidemenu->doClick(p.sidemenu->find(8));
    EXPECT_FALSE(editor->visible());
    EXPECT_FALSE(p.sidemenu->find(8)->fhighlit);
    // Closing the item hides the editor and rests the live report until the item opens again.
    click(8, 8);
    ASSERT_TRUE(editor->visible());
    form->mapPage->sidepanel->open(1);
    EXPECT_FALSE(project->layers->liveReport->active);
    form->mapPage->sidepanel->open(3);
    EXPECT_TRUE(project->layers->liveReport->active);
    EXPECT_FALSE(editor->visible());
    EXPECT_TRUE(editor->isHidden);
    EXPECT_FALSE(p.sidemenu->find(8)->fhighlit);

    // Clearing empties the live layer and disables the entries again.
    click(1, 1);
    EXPECT_EQ(live().getcount(), 0);
    for (const int32_t id : needObjects)
        EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(LivePanel, SavingOffersShapefilesOnlyForOneObjectType) {
    open();
    recent->add("live", drawing("roads.dra", 1));
    recent->add("live", home->writeFile("trees.shp", "shapes"));
    struct Row {
        const char* name;
        bool mixed;
        const char* browse;
        std::vector<int32_t> types;
        std::vector<std::string> recents;
    };
    const Row rows[] = {
        {"points only",
         false,
         "Browse for file (dra,shp)",
         {1, 6, 211},
         {"trees.shp", "roads.dra"}},
        {"points and lines", true, "Browse for file (*.dra)", {1}, {"roads.dra"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        live().clearObjects();
        point(0);
        point(10);
        if (r.mixed)
            line(0, 20);
        repaint();
        const auto menu = subMenu(2);
        ASSERT_EQ(menu.size(), r.recents.size() + 2);
        EXPECT_EQ(menu.front(), std::make_pair(std::string(r.browse), 2));
        EXPECT_TRUE(subEntry(2, 2)->bold);
        for (std::size_t i = 0; i < r.recents.size(); ++i)
            EXPECT_EQ(menu[i + 1], std::make_pair(home->path() + r.recents[i], 100));
        EXPECT_EQ(menu.back(),
                  std::make_pair(std::string("Load saved file as a passive layer"), 101));
        EXPECT_EQ(subEntry(2, 101)->boolValue, &project->layers->saveAsLayer);

        // Browsing offers the file types the live layer can be written to.
        offered.clear();
        picked.clear();
        click(2, 2);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0], r.types);
    }
}

TEST_F(LivePanel, SavingOverADrawingKeepsItsPriorVersionToRetrieve) {
    writeSettings("[settings]\nallow overwrite=yes\n");
    open();
    project->layers->saveAsLayer = false;
    TlivelayerPanel& p = panel();
    const std::string old = drawing("plan.dra", 3);
    const std::string oldBytes = slurp(old);
    std::filesystem::remove(TlivelayerPanel::priorFile());
    square(0, 10);
    line(0, 50);
    repaint();
    // Nothing was replaced yet: no prior version is offered.
    recent->add("live", old);
    const auto before = subMenu(3);
    EXPECT_TRUE(
        std::none_of(before.begin(), before.end(), [](const auto& e) { return e.second == 103; }));

    // Saved through the recent entry: the old content is kept before it is replaced.
    click(2, 100, old);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(slurp(TlivelayerPanel::priorFile()), oldBytes);
    EXPECT_EQ(r_base::settings().readString("live", "last saved", ""), old);
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, old));
    EXPECT_EQ(back.getcount(), 2);
    const TbackUpDB& store = *form->mapPage->backUpPanel->backUp;
    EXPECT_GT(store.st.count(), 0);

    const auto menu = subMenu(3);
    EXPECT_NE(std::find(menu.begin(), menu.end(),
                        std::make_pair("Retrieve prior version of: " + old, 103)),
              menu.end());
    ASSERT_NE(subEntry(3, 104), nullptr);
    EXPECT_TRUE(subEntry(3, 104)->enabled);
    // Appending is offered for a live layer that is not empty, bound to its flag.
    ASSERT_NE(subEntry(3, 102), nullptr);
    EXPECT_EQ(subEntry(3, 102)->boolValue, &project->live->appendToLive);

    // Retrieving the prior version loads the three points that were replaced.
    click(3, 103);
    EXPECT_EQ(live().getcount(), 3);
    EXPECT_EQ(recent->lastLiveLayer, old);

    // A replaced shapefile is no drawing: "prior.dra" keeps the drawing it held.
    const std::string shp = home->path() + "points.shp";
    ASSERT_TRUE(r_formats::SaveVectorFile(live(), shp));
    ASSERT_TRUE(p.livesave(shp));
    EXPECT_EQ(slurp(TlivelayerPanel::priorFile()), oldBytes);
    EXPECT_EQ(r_base::settings().readString("live", "last saved", ""), old);
}

TEST_F(LivePanel, AnInvalidNameOrAGeoPackageThatCannotBeWrittenIsReported) {
    open();
    project->layers->saveAsLayer = false;
    TlivelayerPanel& p = panel();
    point(0);
    EXPECT_FALSE(p.livesave(""));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "invalid filename: \"\"");
    messages.clear();
    // A GeoPackage whose name is taken by a folder cannot be written.
    const std::string lost = home->path() + "taken.gpkg";
    std::filesystem::create_directories(lost);
    EXPECT_TRUE(p.livesave(lost));
    EXPECT_FALSE(p.saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("not saved"), std::string::npos);
    EXPECT_NE(messages[0].find("GeoPackage"), std::string::npos) << messages[0];
    EXPECT_TRUE(std::filesystem::is_directory(lost));
    messages.clear();
    // One that can is written whole: the point is its one feature.
    const std::string gpkg = home->path() + "out.gpkg";
    EXPECT_TRUE(p.livesave(gpkg));
    EXPECT_TRUE(p.saved);
    EXPECT_TRUE(messages.empty());
    TliteDB db;
    db.setfile(gpkg);
    EXPECT_EQ(db.GetRowCount("Point_1"), 1);
    EXPECT_EQ(db.getstr("SELECT table_name FROM gpkg_contents"), "Point_1");
    db.close();
    EXPECT_EQ(live().getcount(), 1);
}

TEST_F(LivePanel, SavingAsAPassiveLayerClearsTheLiveLayerOnlyOnceWritten) {
    open();
    project->layers->saveAsLayer = true;
    TlivelayerPanel& p = panel();
    std::filesystem::create_directories(home->path() + "taken.dra");
    struct Row {
        const char* name;
        std::string file;
        bool written;
    };
    const Row rows[] = {
        // A folder in the way of the file: nothing can be written there.
        {"cannot write", home->path() + "taken.dra", false},
        {"written", home->path() + "fields.dra", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messages.clear();
        live().clearObjects();
        square(0, 10);
        square(20, 10);
        const int32_t before = project->layers->getcount();
        EXPECT_TRUE(p.livesave(r.file));
        EXPECT_EQ(p.saved, r.written);
        EXPECT_EQ(project->layers->getcount(), before + (r.written ? 1 : 0));
        EXPECT_EQ(live().getcount(), r.written ? 0 : 2);
        EXPECT_EQ(messages.empty(), r.written);
        if (r.written) {
            EXPECT_EQ(project->layers->getLayer(before)->a.front()->fname, r.file);
            EXPECT_TRUE(form->mapPage->sidepanel->find(4)->open());
        }
    }
}

TEST_F(LivePanel, LoadsRecentAndLastSessionFiles) {
    open();
    TlivelayerPanel& p = panel();
    const std::string two = drawing("two.dra", 2);
    const std::string missing = home->path() + "gone.dra";
    point(0);

    click(3, 100, missing);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "file not found: \"" + missing + "\"");
    EXPECT_EQ(live().getcount(), 1);

    click(3, 100, two);
    EXPECT_EQ(live().getcount(), 2);
    EXPECT_EQ(recent->lastLiveLayer, two);
    // Appending when the flag is set.
    project->live->appendToLive = true;
    click(3, 100, two);
    EXPECT_EQ(live().getcount(), 4);
    project->live->appendToLive = false;

    // The last session's live layer is offered once it holds something and loads replacing.
    const std::string prior = TlivelayerPanel::priorLiveFile();
    std::filesystem::remove(prior);
    auto offersPrior = [&] {
        const auto menu = subMenu(3);
        return std::any_of(menu.begin(), menu.end(), [](const auto& e) { return e.second == 101; });
    };
    EXPECT_FALSE(offersPrior());
    std::filesystem::copy_file(drawing("three.dra", 3), prior);
    EXPECT_TRUE(offersPrior());
    click(3, 101);
    EXPECT_EQ(live().getcount(), 3);
    EXPECT_TRUE(recent->lastLiveLayer.empty());
    (void)p;
}

TEST_F(LivePanel, SummaryLinesQuoteValuesWithBlanksAndTotalThePolygons) {
    open();
    os->UKformatDecimals = false;
    os->decimalseparator = ",";
    // Three polygons of half a hectare each.
    const double side = std::sqrt(5000.0);
    square(0, side, "big field");
    square(200, side, "meadow");
    square(400, side, "big field");
    TliveReport report(form->mapPage);
    report.setLive(project->live.get());
    struct Row {
        const char* name;
        int32_t field;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"by caption",
         -10,
         {"caption = \"big field\",  2 polygons 1,00 ha", "caption = meadow,  1 polygon 0,50 ha",
          "total number of polygons =  3    area = 1,50 ha"}},
        {"by object type", -3, {"object type = polygon,  3 polygons 1,50 ha"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        report.fieldBox->setselid(r.field);
        report.generateReport();
        EXPECT_EQ(report.list, r.lines);
        EXPECT_TRUE(report.saveBut->ffenabled);
    }
    // The choice survives a new listing of the fields; an attribute column joins the list.
    live().columns().Add(1, "owner");
    report.setLive(project->live.get());
    EXPECT_EQ(report.fieldBox->getselId(), -3);
    EXPECT_EQ(report.fieldBox->count(), 6);
    // An empty live layer has nothing to export.
    live().clearObjects();
    report.generateReport();
    EXPECT_TRUE(report.list.empty());
    EXPECT_FALSE(report.saveBut->ffenabled);
}

TEST_F(LivePanel, ExportsTheSummaryAsCsvAndText) {
    open();
    const double side = std::sqrt(5000.0);
    square(0, side, "say \"hi\"");
    square(200, side, "plain");
    line(0, 12.5, "plain");
    TliveReport report(form->mapPage);
    report.setLive(project->live.get());
    report.fieldBox->setselid(-10);
    const std::string csv = home->path() + "summary.csv";
    const std::string out = home->path() + "rows.txt";
    auto pythonRows = [&](const std::string& file) {
        std::filesystem::remove(out);
        EXPECT_EQ(
            runProgram({"python3", "-c",
                        "import csv,sys\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                        "open(sys.argv[2],'w').write('\\n'.join('|'.join(r) for r in rows))\n",
                        file, out},
                       home->path() + "py.log"),
            0)
            << slurp(home->path() + "py.log");
        return slurp(out);
    };
    report.onPickFile = [&] { return csv; };
    report.doClick(report.saveBut);
    EXPECT_EQ(pythonRows(csv),
              "value|polygon count|polygon hectares|line count|line length metres\n"
              "say \"hi\"|1|0.50|0|0.00\n"
              "plain|1|0.50|1|12.50");

    // A layer of lines only has the value, the line count and the length.
    live().clearObjects();
    line(0, 3, "a");
    line(0, 4, "a");
    report.generateReport();
    ASSERT_TRUE(report.SaveAsCSV(csv));
    EXPECT_EQ(pythonRows(csv), "value|line count|line length metres\na|2|7.00");

    // The text export is the lines as shown.
    const std::string txt = home->path() + "summary.txt";
    report.onPickFile = [&] { return txt; };
    report.doClick(report.saveBut);
    std::string shown;
    for (const std::string& l : report.list)
        shown += l + "\n";
    EXPECT_EQ(slurp(txt), shown);
}

TEST_F(LivePanel, ReportPanelListsPolygonsFirstWithTheirTotalAndFollowsEdits) {
    TlivelayerPanel& p = panel();
    TreportPanel& rp = *p.reportPanel;
    // Empty: no list, the empty notice is painted instead.
    repaint();
    EXPECT_FALSE(rp.listbox->visible());

    line(0, 30);
    square(100, 10);
    square(200, 20);
    repaint();
    ASSERT_TRUE(rp.listbox->visible());
    ASSERT_EQ(rp.entries.size(), 3u);
    ASSERT_NE(rp.entries[0], nullptr);
    ASSERT_NE(rp.entries[1], nullptr);
    EXPECT_EQ(rp.entries[0]->obType, 6);
    EXPECT_EQ(rp.entries[0]->cnt, 2);
    EXPECT_EQ(rp.entries[1]->obType, 2);
    EXPECT_EQ(rp.entries[2], nullptr);
    EXPECT_EQ(rp.listbox->items()[2], "total: 2 polygons   area: " + units->areaStr(500, true));
    EXPECT_EQ(TreportPanel::countLine(*rp.entries[1]),
              "1 line   length: " + units->LengthStr(30, true));

    // An edit shows at once; without polygons there is no total line.
    live().clearObjects();
    line(0, 30);
    point(5);
    repaint();
    ASSERT_EQ(rp.entries.size(), 2u);
    EXPECT_EQ(rp.entries[0]->obType, 2);
    EXPECT_EQ(rp.entries[1]->obType, 1);

    // The tool manager's report event runs the report again first (after an undo).
    point(6);
    form->mapPage->drawman->toolMan->onUpdateReport.raise(form->mapPage->drawman->toolMan.get());
    EXPECT_EQ(rp.entries[1]->cnt, 2);

    live().clearObjects();
    repaint();
    EXPECT_FALSE(rp.listbox->visible());
    EXPECT_TRUE(rp.entries.empty());
}

// The pixels of a control's client rectangle in the main window's picture that pass the test.
int32_t pixelsOf(plat::backend::HeadlessBackend& hb, plat::ui::TWinControl& form,
                 plat::ui::TControl& control, const TRect& r,
                 const std::function<bool(uint32_t)>& wanted) {
    plat::gfx::Bitmap shot;
    EXPECT_TRUE(hb.capture(form, shot));
    const TPoint at = form.screenToClient(control.clientToScreen({r.left, r.top}));
    int32_t n = 0;
    for (int32_t y = at.y; y < at.y + r.height() && y < shot.height(); ++y)
        for (int32_t x = at.x; x < at.x + r.width() && x < shot.width(); ++x)
            n += wanted(static_cast<uint32_t>(shot.pixel(x, y))) ? 1 : 0;
    return n;
}

TEST_F(LivePanel, ReportPanelShowsStyleNumbersFromZeroAndTheEmptyNotice) {
    TreportPanel& rp = *panel().reportPanel;
    form->mapPage->sidepanel->open(3);
    auto dark = [](uint32_t c) {
        return (c & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100;
    };
    // Silver ink: grey between the cream fill and the grey count line.
    auto silver = [](uint32_t c) {
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return r > 0xA8 && r < 0xD8 && g > 0xA8 && g < 0xD8 && b > 0xA8 && b < 0xD8;
    };
    repaint();
    app->processMessages();
    EXPECT_GT(pixelsOf(*hb, *form, rp, {0, 0, rp.width(), 30}, dark), 20)
        << "the empty notice is not written";

    square(0, 10);
    repaint();
    ASSERT_EQ(rp.entries.size(), 2u);
    TmicroLibraryItem* style = rp.entries[0]->mli;
    ASSERT_NE(style, nullptr);
    const int32_t kept = style->UserStyleNum;
    const TRect row = rp.listbox->itemRect(0);
    // The number's corner of the entry: the right 40 pixels of its lower half.
    const TRect corner{row.right - 40, row.top + row.height() / 2, row.right, row.bottom};
    for (const int32_t number : {-1, 0, 27}) {
        SCOPED_TRACE(number);
        style->UserStyleNum = number;
        rp.listbox->invalidate();
        app->processMessages();
        const int32_t ink = pixelsOf(*hb, *form, *rp.listbox, corner, silver);
        if (number < 0)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 3);
    }
    style->UserStyleNum = kept;
}

// The cursor-over panel follows the live-layer object under the pointer while the section is
// open, hides off the map, follows the tool and lets go of an object that leaves the live layer.
TEST_F(LivePanel, CursorOverPanelFollowsThePointerOverTheMap) {
    TlivelayerPanel& p = panel();
    TmapPage2& page = *form->mapPage;
    ASSERT_NE(p.overPanel, nullptr);
    ToverPanel& over = *p.overPanel;
    EXPECT_FALSE(over.visible());
    EXPECT_EQ(over.styleChoice, project->live->styleChoice.get());
    EXPECT_EQ(over.dataLink, project->live->dataLink.get());
    EXPECT_EQ(over.pickBox, page.toolPick->pickBox);

    // A square around the view's centre, drawn into the live layer's id bitmap.
    runFor(300);
    Tview& v = *page.view;
    v.setscale(2000);
    const double cx = v.centrex;
    const double cy = v.centrey;
    Tgob* sq = square(0, 40);
    sq->fid = "Meadow";
    sq->xy[0] =
        Txyvalues{{cx - 20, cy - 20}, {cx + 20, cy - 20}, {cx + 20, cy + 20}, {cx - 20, cy + 20}};
    sq->updateBounds();
    repaint();
    runFor(100);
    // The pointer dx, dy pixels from the square's centre.
    auto moveTo = [&](int32_t dx, int32_t dy) {
        int32_t x = 0;
        int32_t y = 0;
        v.screenXY(cx, cy, x, y);
        const TPoint at = page.viewpanel->clientToScreen({x + dx, y + dy});
        hb->mouseMove(at.x, at.y);
        app->processMessages();
    };
    moveTo(0, 0);
    EXPECT_TRUE(over.visible());
    EXPECT_EQ(over.fgob, sq);
    EXPECT_EQ(over.priorGob, sq);
    ASSERT_FALSE(over.rows.empty());
    EXPECT_EQ(over.rows[1].value, "Meadow");
    // Off the object but on the map: no object.
    moveTo(0, 60);
    EXPECT_TRUE(over.visible());
    EXPECT_EQ(over.fgob, nullptr);
    moveTo(0, 0);
    EXPECT_EQ(over.fgob, sq);
    // Off the map the panel hides and forgets the object.
    page.viewpanel->onMouseLeave3.raise(page.viewpanel);
    EXPECT_FALSE(over.visible());
    EXPECT_EQ(over.fgob, nullptr);
    EXPECT_EQ(over.priorGob, nullptr);

    // Another section open: the map leaves the panel alone.
    page.sidepanel->open(1);
    moveTo(0, 0);
    EXPECT_FALSE(over.visible());
    page.sidepanel->open(3);

    // The tool reaches the panel; the picker's hovering goes to it.
    page.toolPick->setTool(19);
    runFor(100);
    EXPECT_EQ(over.tool, 19);
    ASSERT_NE(page.drawman->toolMan->pickerOps, nullptr);
    EXPECT_TRUE(page.drawman->toolMan->pickerOps->onHover ==
                plat::TNotifyEvent(&p, &TlivelayerPanel::doPickerHover));
    page.drawman->toolMan->pickerOps->onHover.raise(sq);
    EXPECT_EQ(over.fgob, sq);
    page.toolPick->setTool(1);
    runFor(100);
    EXPECT_EQ(over.tool, 1);

    // The live layer cleared and set up again (as opening a project does): its style choice and
    // data link are new, and the panel takes the new ones.
    project->live->LoadAsLive("", "", nullptr);
    repaint();
    EXPECT_EQ(over.fgob, nullptr);
    EXPECT_EQ(over.styleChoice, project->live->styleChoice.get());
    EXPECT_EQ(over.dataLink, project->live->dataLink.get());
    sq = square(0, 40);
    sq->xy[0] =
        Txyvalues{{cx - 20, cy - 20}, {cx + 20, cy - 20}, {cx + 20, cy + 20}, {cx - 20, cy + 20}};
    sq->updateBounds();
    repaint();

    // The object shown is deleted: the repaint after it drops it, and nothing reads it again.
    moveTo(1, 1);
    ASSERT_EQ(over.fgob, sq);
    live().Delete(live().IndexOf(sq));
    repaint();
    EXPECT_EQ(over.fgob, nullptr);
    EXPECT_EQ(over.priorGob, nullptr);
    over.redraw();
}

} // namespace
} // namespace qv::test::TlivelayerPanel_test

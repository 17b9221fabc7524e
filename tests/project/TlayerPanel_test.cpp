/*
 * Drives a layer panel against a layer list, side item and view that the tests own, and checks
 * rows, drops, menus, the map view and the reports shown to the user. The fixture wires the
 * panel's callbacks to recorders, so a test sees what the panel asked for or announced without
 * real dialogs or an editor. Layers put straight into the list reach the rows only through
 * update(), so tests fill the list, call update() and then call handlers such as doClick,
 * doStartDrop and doDrop directly. List index 0 is the bottom layer, and row i of the panel stands
 * for layer i.
 */
#include "controls/SidePanelFixture.h"

#include "controls/TVscrollControl2.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "objects/TgobArray.h"
#include "project/Tlayer.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/r_layers.h"
#include "support/Programs.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/r_basemap2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using sidepanel::gp;

// The panel on the form over a layer list of its own, in a side item.
class TlayerPanelTest : public SidePanelFixture {
public:
    // A sender of another type is recorded as null, so a comparison with the expected row fails
    // instead of passing unnoticed.
    void edited(plat::TObject* sender) { editRows.push_back(dynamic_cast<TlayerItem*>(sender)); }
    void redrawn(plat::TObject*) { ++redraws; }
    void firstView(plat::TObject* sender) { firstLayers.push_back(dynamic_cast<Tlayer*>(sender)); }

protected:
    // The base set-up has to run first, because the form and app used here come from it. The panel
    // gets plain pointers to the list, the item and the view, which stay owned by the fixture. The
    // width of 220 set at the end is what the row width checks measure against.
    void SetUp() override {
        SidePanelFixture::SetUp();
        layers = std::make_unique<Tlayers>();
        item = std::make_unique<TsideItem>(form.get());
        panel = std::make_unique<TlayerPanel>(form.get());
        panel->layers = layers.get();
        panel->si = item.get();
        panel->view = &view;
        panel->onEditRow = {this, &TlayerPanelTest::edited};
        panel->onRedraw = {this, &TlayerPanelTest::redrawn};
        panel->onFirstNavigate = {this, &TlayerPanelTest::firstView};
        // Reads the member at each call, so a test can switch liveWork between two calls on the
        // same panel.
        panel->mapHoldsWork = [this] { return liveWork; };
        // Takes the place of the file picker: it records what was asked for and returns the answer
        // the test prepared. An empty pickAnswer plays a cancelled picker; several files come as a
        // folder followed by names, parted by bars.
        panel->onPick = [this](const std::vector<int32_t>& types, bool several, bool folder,
                               std::string& table) {
            asked.push_back({types, several, folder});
            table = pickTable;
            return pickAnswer;
        };
        panel->onNotice = [this] { ++notices; };
        panel->onPageResize = {this, &TlayerPanelTest::relaidOut};
        panel->setBounds(0, 0, 220, 100);
        app->processMessages();
    }
    // The panel goes first because it points at the item and the list; the base tears down last
    // because both panel and item were built on its form.
    void TearDown() override {
        panel.reset();
        item.reset();
        layers.reset();
        SidePanelFixture::TearDown();
    }
    // Names continue from the current count: on an empty list addLayers(2) gives L0 and L1, and a
    // further addLayers(1) gives L2. The rows are not touched, so a test that reads panel->a must
    // call update() afterwards.
    void addLayers(int n) {
        for (int i = 0; i < n; ++i) {
            Tlayer* l = layers->getLayer(layers->add());
            l->name = "L" + std::to_string(layers->getcount() - 1);
            l->ftype = 1;
            l->fileClass = 1;
        }
    }
    // The layer names from the bottom.
    [[nodiscard]] std::string order() const {
        std::string out;
        for (int32_t i = 0; i < layers->getcount(); ++i)
            out += (i ? " " : "") + layers->getLayer(i)->name;
        return out;
    }

    std::unique_ptr<Tlayers> layers;
    std::unique_ptr<TsideItem> item;
    std::unique_ptr<TlayerPanel> panel;
    Tview view;
    bool liveWork = false;
    std::vector<TlayerItem*> editRows;
    int redraws = 0;
    std::vector<Tlayer*> firstLayers;
    struct Asked {
        std::vector<int32_t> types;
        bool several = false;
        bool folder = false;
        // Lets a whole request, or a list of them, be compared in one expectation.
        bool operator==(const Asked&) const = default;
    };
    std::vector<Asked> asked;
    std::string pickAnswer;
    std::string pickTable;
    int notices = 0;
    int relayouts = 0;
    void relaidOut(plat::TObject*) { ++relayouts; }
    // The ids of a menu's entries, and whether each is enabled or ends a group.
    [[nodiscard]] static std::vector<int32_t> ids(const TmenuItem3& root) {
        std::vector<int32_t> out;
        for (const auto& mi : root.items)
            out.push_back(mi->id);
        return out;
    }
    // Tests use an unlikely view such as 5, 6, 777 here, so that a view left alone can be told
    // from one set to a default.
    void setView(double x, double y, double scale) {
        view.centrex = x;
        view.centrey = y;
        view.setscale(scale);
    }
    void expectView(double x, double y, double scale, const std::string& what) {
        EXPECT_DOUBLE_EQ(view.centrex, x) << what;
        EXPECT_DOUBLE_EQ(view.centrey, y) << what;
        EXPECT_DOUBLE_EQ(view.scale(), scale) << what;
    }

    // A side-menu choice as the side menu reports it.
    void choose(int32_t top, int32_t id, const std::string& hint = "",
                const std::string& caption = "") {
        // The node lives only for this call, so fsel is put back to null after the click;
        // otherwise the menu would keep a pointer to a dead object. The click handler is called
        // directly, with ftopid naming the top entry and fid the entry chosen below it.
        TmenuItem3 node;
        node.id = id;
        node.hint = hint;
        node.caption = caption;
        panel->sidemenu->ftopid = top;
        panel->sidemenu->fid = id;
        panel->sidemenu->fsel = &node;
        panel->doClick(panel->sidemenu);
        panel->sidemenu->fsel = nullptr;
    }
};

TEST_F(TlayerPanelTest, rowsShowTheTopLayerFirstAndTheSubCaptionCountsThem) {
    struct Case {
        int layers;
        const char* subcaption;
    };
    const int32_t menuH = panel->sidemenu->naturalHeight();
    const int32_t rowH = gp(18);
    for (const Case& c : {Case{0, ""}, Case{1, "1 layer"}, Case{3, "3 layers"}}) {
        // Emptying and refilling the list for each case also checks that update() drops the rows
        // of the case before. The case without layers expects a hidden list, an empty sub-caption
        // and a panel as high as its menu alone.
        layers->clear();
        addLayers(c.layers);
        panel->update();
        EXPECT_EQ(item->fsubcaption, c.subcaption);
        ASSERT_EQ(panel->a.size(), static_cast<size_t>(c.layers));
        EXPECT_EQ(panel->listPanel->visible(), c.layers > 0);
        EXPECT_EQ(panel->height(), menuH + c.layers * rowH) << c.layers << " layers";
        for (int i = 0; i < c.layers; ++i) {
            const TlayerItem& row = *panel->a[static_cast<size_t>(i)];
            EXPECT_EQ(row.index, i);
            EXPECT_EQ(row.flayer, layers->getLayer(i));
            // With three layers, index 2 sits at 0, index 1 one row down and index 0 two rows
            // down.
            EXPECT_EQ(row.top(), (c.layers - 1 - i) * rowH) << "the top layer's row first";
            EXPECT_EQ(row.height(), rowH);
            // A list that fits shows no scroll bar over the rows' arrows.
            EXPECT_EQ(row.width(), panel->width());
            EXPECT_EQ(panel->listPanel->fpanel->width(), panel->width());
        }
    }
}

TEST_F(TlayerPanelTest, aLongListIsCutToTheSideBarLessOneRow) {
    const int32_t menuH = panel->sidemenu->naturalHeight();
    const int32_t rowH = gp(18);
    // Room for the menu and five rows: the ten layers do not fit, and the list is cut to four
    // rows, one less than the room allows.
    panel->maxHeight = [&] { return menuH + 5 * rowH; };
    addLayers(10);
    int changes = 0;
    struct Counter {
        int* n;
        void bump(plat::TObject*) { ++*n; }
    } counter{&changes};
    // The event takes an object and a member function, so a small local type does the counting.
    panel->onChangeheight = {&counter, &Counter::bump};
    panel->update();
    EXPECT_EQ(panel->listPanel->height(), 4 * rowH);
    EXPECT_EQ(panel->height(), menuH + 4 * rowH);
    EXPECT_EQ(changes, 1);
    EXPECT_LT(panel->listPanel->fpanel->width(), panel->width()) << "the scroll bar's room";
    for (TlayerItem* row : panel->a)
        EXPECT_EQ(row->width(), panel->listPanel->fpanel->width());
    panel->update();
    EXPECT_EQ(changes, 1) << "the same height raises no change";
}

TEST_F(TlayerPanelTest, dropsMoveTheDraggedLayerByTheTargetsHalf) {
    struct Case {
        const char* what;
        int dragged, target; // layer indexes; -1 for no row
        bool topHalf;
        const char* order;
    };
    // The order strings run from bottom to top, so a layer placed above another stands to its
    // right. Layer 3 on the upper half of row 1 lands just above L1, giving L0 L1 L3 L2. Layer 2
    // on the upper half of the row directly below would land where it already is, so it steps
    // under that row instead: L0 L2 L1 L3.
    const std::vector<Case> cases = {
        // The top row never marks its upper half.
        {"second from top onto the top row", 2, 3, false, "L0 L1 L3 L2"},
        {"second from top onto the top row, its half set anyway", 2, 3, true, "L0 L1 L3 L2"},
        {"onto the upper half of the row below", 2, 1, true, "L0 L2 L1 L3"},
        {"onto the upper half of a row further down", 3, 1, true, "L0 L1 L3 L2"},
        {"onto the lower half of the row below", 2, 1, false, "L0 L2 L1 L3"},
        {"top onto the bottom row's lower half", 3, 0, false, "L3 L0 L1 L2"},
        {"onto itself", 2, 2, true, "L0 L1 L2 L3"},
        {"outside every row", 2, -1, false, "L0 L1 L2 L3"},
    };
    for (const Case& c : cases) {
        // A drop reorders the list, so each case starts again from L0 L1 L2 L3 with fresh rows.
        layers->clear();
        addLayers(4);
        panel->update();
        TlayerItem* dragged = panel->a[static_cast<size_t>(c.dragged)];
        TlayerItem* target = c.target < 0 ? nullptr : panel->a[static_cast<size_t>(c.target)];
        if (target)
            target->overTopHalf = c.topHalf;
        panel->doStartDrop(dragged);
        panel->doDrop(target);
        EXPECT_EQ(order(), c.order) << c.what;
        // The drag must be over after every drop, also after one that moves nothing, or a later
        // drop could act on an old layer.
        EXPECT_EQ(panel->dropLayer, nullptr);
        // No update() is called here: the drop itself has to bring the rows back in step with the
        // list.
        for (size_t i = 0; i < panel->a.size(); ++i)
            EXPECT_EQ(panel->a[i]->flayer, layers->getLayer(static_cast<int32_t>(i))) << c.what;
    }
}

TEST_F(TlayerPanelTest, aDropAfterTheDraggedLayerWentAwayChangesNothing) {
    addLayers(3);
    panel->update();
    TlayerItem* dragged = panel->a[2];
    TlayerItem* target = panel->a[0];
    panel->doStartDrop(dragged);
    // A macro removed the dragged layer meanwhile; the row still points at it.
    layers->a.erase(layers->a.begin() + 2);
    // The panel still has three rows over a list of two when the drop arrives, so neither the row
    // count nor the dragged row's index can be relied on.
    panel->doDrop(target);
    EXPECT_EQ(order(), "L0 L1");
    EXPECT_EQ(panel->dropLayer, nullptr);
}

TEST_F(TlayerPanelTest, aClickOnTheBoxTogglesTheLayerAndOnTheNameOpensTheEditor) {
    addLayers(2);
    panel->update();
    TlayerItem& row = *panel->a[1];
    TlayerItem& other = *panel->a[0];
    other.setsel(true);
    // The hit zone is set by hand because no pointer moves here: 1 is the box and 2 the name. A
    // click on the box flips fhidden, asks for a redraw and clears the selection of all rows,
    // including the one that was not clicked.
    row.hit = 1;
    panel->doClick(&row);
    EXPECT_TRUE(row.flayer->fhidden);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(row.selected());
    EXPECT_FALSE(other.selected());
    panel->doClick(&row);
    EXPECT_FALSE(row.flayer->fhidden);

    row.hit = 2;
    panel->doClick(&row);
    EXPECT_TRUE(row.selected());
    EXPECT_EQ(editRows, std::vector<TlayerItem*>{&row});

    // An invalid layer's box is no zone: the click only clears the selection.
    row.flayer->valid = false;
    row.hit = 0;
    panel->doClick(&row);
    EXPECT_FALSE(row.selected());
    EXPECT_FALSE(row.flayer->fhidden);
}

// The arrow is the menu's: a click on it opens the row's menu at once and never the editor,
// however long the pointer rested there; while the editor shows the row's layer (the arrow points
// back) the click closes the editor as a click on the name does.
TEST_F(TlayerPanelTest, aClickOnTheArrowOpensTheMenuAndNeverTheEditor) {
    addLayers(2);
    panel->update();
    app->processMessages();
    TlayerItem& row = *panel->a[1];
    // The box is a strip gp(16) wide at the right edge, and x at gp(8) from that edge falls in its
    // middle. The hit zone still says name, so the test shows that the position over the arrow
    // decides before the zone does.
    row.box = {row.width() - gp(16), 0, row.width(), row.height()};
    row.hit = 2;
    row.x = row.width() - gp(8);
    row.y = row.height() / 2;
    panel->doClick(&row);
    EXPECT_TRUE(editRows.empty());
    // Stops the test here if no menu opened, since the next line reads through the row's root.
    ASSERT_NE(row.qm, nullptr) << "the menu did not open";
    EXPECT_FALSE(row.root->items.empty());
    panel->doClick(&row);
    EXPECT_TRUE(editRows.empty()) << "a second click on the open menu's arrow";

    const Tlayer* shown = row.flayer;
    // Once the editor reports this row's layer as the one shown, the same click at the same place
    // goes to the edit callback instead of the menu.
    panel->editorLayer = [&shown] { return shown; };
    panel->doClick(&row);
    EXPECT_EQ(editRows, std::vector<TlayerItem*>{&row});

    // The name opens the editor as before.
    editRows.clear();
    panel->editorLayer = {};
    // Moves the click off the arrow's box and onto the name, with the hit zone unchanged.
    row.x = gp(40);
    panel->doClick(&row);
    EXPECT_EQ(editRows, std::vector<TlayerItem*>{&row});
}

// A row dragged while the layer editor is open: the editor keeps its layer, and the highlight and
// the editor's row go to the row that shows that layer after the move, never to the row that
// showed it before.
TEST_F(TlayerPanelTest, aDragWhileTheEditorIsOpenKeepsTheEditorOnItsLayersRow) {
    addLayers(4);
    const Tlayer* edited = layers->getLayer(1);
    // Captures the variable by reference, so setting it to null further down changes what the
    // panel is told without a new callback.
    panel->editorLayer = [&edited] { return edited; };
    std::vector<TlayerItem*> editorRows;
    panel->onEditorRow = [&editorRows](TlayerItem* row) { editorRows.push_back(row); };
    panel->update();
    ASSERT_TRUE(panel->a[1]->selected());
    // The update above may already have announced the editor's row; clearing the record leaves
    // only what the drag announces.
    editorRows.clear();

    // L1 dragged onto the top row: the list is L0 L2 L3 L1.
    panel->doStartDrop(panel->a[1]);
    // L1 leaves index 1 and ends at index 3. Rows go by index, so the highlight has to pass from
    // a[1] to a[3], and the editor must be told of its new row exactly once.
    panel->doDrop(panel->a[3]);
    ASSERT_EQ(order(), "L0 L2 L3 L1");
    for (std::size_t i = 0; i < panel->a.size(); ++i)
        EXPECT_EQ(panel->a[i]->selected(), panel->a[i]->flayer == edited) << "row " << i;
    ASSERT_EQ(editorRows, std::vector<TlayerItem*>{panel->a[3]});

    // Another layer dragged under it moves the editor's row again.
    editorRows.clear();
    panel->doStartDrop(panel->a[0]);
    // L0 goes from the bottom to the top, which shifts L1 from index 3 to index 2 although L1
    // itself was not dragged.
    panel->doDrop(panel->a[3]);
    ASSERT_EQ(order(), "L2 L3 L1 L0");
    EXPECT_TRUE(panel->a[2]->selected());
    EXPECT_FALSE(panel->a[3]->selected());
    EXPECT_EQ(editorRows, std::vector<TlayerItem*>{panel->a[2]});

    // Without an editor the highlighted layer keeps the highlight.
    panel->editorLayer = {};
    edited = nullptr;
    // With no editor to name a layer, the highlight has to follow the selected layer itself: L1
    // moves from index 2 to index 0.
    panel->doStartDrop(panel->a[2]);
    panel->doDrop(panel->a[0]);
    ASSERT_EQ(order(), "L1 L2 L3 L0");
    EXPECT_TRUE(panel->a[0]->selected());
    EXPECT_FALSE(panel->a[2]->selected());
    EXPECT_EQ(panel->a[0]->flayer->name, "L1");
}

// A shapefile in degrees added to a project on the British grid is named to the person who
// added it, with the conversion to use; one on the grid says nothing more.
TEST_F(TlayerPanelTest, aFileInAnotherSystemIsToldWhenItIsAdded) {
    const std::string src =
        home->writeFile("c.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                                     R"("properties":{"name":"London"},"geometry":{"type":"Point",)"
                                     R"("coordinates":[-0.1276,51.5072]}}]})");
    // The -a_srs option only labels the output with a system and does not convert coordinates.
    // Both shapefiles therefore hold the same point in degrees and differ in the system they
    // declare, which is what the report goes by. The log is printed if the conversion fails.
    for (const char* srs : {"EPSG:4326", "EPSG:27700"})
        ASSERT_EQ(
            runProgram({"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", srs,
                        home->path() + (std::string(srs) == "EPSG:4326" ? "wgs.shp" : "uk.shp"),
                        src},
                       home->path() + "ogr.log"),
            0)
            << slurp(home->path() + "ogr.log");
    reports.clear();
    pickAnswer = home->path() + "wgs.shp";
    // Entry 106 asks the picker, which answers with the shapefile's path, so the file goes through
    // the same steps as one chosen by the user.
    choose(1, 106);
    ASSERT_EQ(layers->getcount(), 1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("\"wgs.shp\" is in WGS 84 (EPSG:4326)"), std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("Utilities tab's Vector page"), std::string::npos) << reports[0];
    reports.clear();
    pickAnswer = home->path() + "uk.shp";
    choose(1, 106);
    EXPECT_EQ(layers->getcount(), 2);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TlayerPanelTest, theFirstLayerSetsTheViewOnlyOnAnEmptyMap) {
    view.centrex = 5;
    view.centrey = 6;
    view.setscale(777);
    liveWork = true;
    // The list is empty here, so mapHoldsWork alone decides: while it returns true the view stays
    // at 5, 6, 777, and once it returns false the view goes to 100000, 100000 at 10000.
    panel->checkCentre();
    EXPECT_EQ(view.centrex, 5) << "the live layer holds objects";
    liveWork = false;
    panel->checkCentre();
    EXPECT_EQ(view.centrex, 100000);
    EXPECT_EQ(view.centrey, 100000);
    EXPECT_DOUBLE_EQ(view.scale(), 10000);

    addLayers(1);
    // For a single file layer the panel does not work out a view itself but hands the layer to
    // onFirstNavigate. With a second layer in the list the callback must not come again.
    panel->checkCentre();
    EXPECT_EQ(firstLayers, std::vector<Tlayer*>{layers->getLayer(0)});
    addLayers(1);
    view.centrex = 5;
    panel->checkCentre();
    EXPECT_EQ(firstLayers.size(), 1U) << "two layers never move the view";
    EXPECT_EQ(view.centrex, 5);
}

TEST_F(TlayerPanelTest, aLayerSettingsFileSetsTheViewFromItsViewSection) {
    struct Case {
        const char* section;
        double x, y, scale;
    };
    // The centre is taken or refused as a pair, the scale on its own. In the fourth case 1e999 is
    // too large for a double, so the valid y of 2 is dropped with it and both become 100000. In
    // the last case the centre 1, 2 is kept while the scale of -5 falls back to 10000.
    const std::vector<Case> cases = {
        {"[view]\ncentre x=350000\ncentre y=420000\nscale=25000\n", 350000, 420000, 25000},
        {"[other]\na=1\n", 100000, 100000, 10000},
        {"[view]\ncentre x=nan\ncentre y=inf\nscale=0\n", 100000, 100000, 10000},
        {"[view]\ncentre x=1e999\ncentre y=2\nscale=abc\n", 100000, 100000, 10000},
        {"[view]\ncentre x=1\ncentre y=2\nscale=-5\n", 1, 2, 10000},
    };
    addLayers(1);
    const std::string file = home->path() + "one.QVlayer";
    for (const Case& c : cases) {
        // The stream is a temporary, so the file is emptied, written and closed by the end of this
        // statement, before the panel reads it. The view is not reset between cases, so the second
        // one also shows that defaults replace the 350000, 420000 set before.
        std::ofstream(file) << c.section;
        panel->checkCentre(file);
        EXPECT_DOUBLE_EQ(view.centrex, c.x) << c.section;
        EXPECT_DOUBLE_EQ(view.centrey, c.y) << c.section;
        EXPECT_DOUBLE_EQ(view.scale(), c.scale) << c.section;
    }
}

TEST_F(TlayerPanelTest, recentSourcesAreCaptionedByTheirForm) {
    struct Case {
        const char* entry;
        const char* caption;
    };
    // A plain path and a path with a table in brackets stay as they are. A folder with one type
    // after the bar shows that type, and a folder with several file names shows their common
    // extension in lower case, so A.TIF and b.tif give "tif various".
    for (const Case& c : {Case{"C:\\maps\\a.dra", "C:\\maps\\a.dra"},
                          Case{"C:\\maps\\b.gpkg[roads]", "C:\\maps\\b.gpkg[roads]"},
                          Case{"C:\\maps|shp", "C:\\maps - shp"},
                          Case{"C:\\tiles\\|A.TIF|b.tif", "C:\\tiles\\ - tif various"}})
        EXPECT_EQ(TlayerPanel::recentCaption(c.entry), c.caption) << c.entry;
}

TEST_F(TlayerPanelTest, theAddMenusOfferFileTypesFoldersImageryAndTileServices) {
    // Points the configuration and program folders into the test's own home, so the marker and the
    // service file exist only when the test writes them.
    os->fconfig = home->path() + "config/";
    os->fbasedir = home->path() + "program/";
    panel->update();
    const TmenuItem3& files = *panel->sidemenu->find(1)->menu;
    EXPECT_EQ(ids(files), (std::vector<int32_t>{101, 107, 173, 106, 311, 98, 104, 105, 103, 240,
                                                114, 315, 310, 246, 266, 1001, 1002, 252}));
    EXPECT_EQ(ids(*panel->sidemenu->find(2)->menu),
              (std::vector<int32_t>{401, 406, 611, 404, 405, 403, 414, 615, 500, 610}));

    // The imagery marker and two configured services add their entries; the services are
    // listed only once their entry opens, and read again each time.
    home->writeFile("program/worldimagery.txt", "");
    home->writeFile("config/WMTS.ini", "[Roads]\nurl=https://r.example/{z}/{x}/{y}.png\n"
                                       "[Hills]\nurl=https://h.example/{z}/{x}/{y}.png\n");
    panel->update();
    // Looked up again after the update. The new entries are 1000 for the marker and 1003 for the
    // services; 1003 stands at position 18, just before the last entry.
    const TmenuItem3& files2 = *panel->sidemenu->find(1)->menu;
    EXPECT_EQ(ids(files2),
              (std::vector<int32_t>{101, 107, 173, 106, 311, 98,   104,  105,  103,  240,
                                    114, 315, 310, 246, 266, 1000, 1001, 1002, 1003, 252}));
    TmenuItem3& xyz = *files2.getMi(18);
    EXPECT_EQ(xyz.caption, "Web Map Tile Service (XYZ)");
    // A placeholder child makes the entry one that opens before its services are known; filling it
    // replaces the placeholder.
    ASSERT_EQ(xyz.getcount(), 1);
    EXPECT_EQ(xyz.getMi(0)->caption, "dummy");
    EXPECT_EQ(xyz.getMi(0)->id, 1);
    home->writeFile("config/WMTS.ini", "[Roads]\nurl=a\n[Hills]\nurl=b\n[Sea]\nurl=c\n");
    // Sea was written after the last update(), so finding it proves that the file is read when the
    // entry opens. The ids count up from 2000 in the order of the sections.
    xyz.onPopulate(&xyz);
    EXPECT_EQ(xyz.id, 1003) << "the entry stays one that opens";
    EXPECT_EQ(ids(xyz), (std::vector<int32_t>{2000, 2001, 2002}));
    EXPECT_EQ(xyz.getMi(2)->caption, "Sea");
}

TEST_F(TlayerPanelTest, theUkBasemapEntryFollowsTheSettingAndItsDatasets) {
    os->documents = home->path() + "docs/";
    // Where the system already counts as UK, the case without the entry is left out. Each case
    // builds a panel of its own after writing the setting, because the fixture's panel was built
    // before either value was written.
    if (!os->isUK()) {
        r_base::settings().writestring("settings", "is uk", "no");
        TlayerPanel plain(form.get());
        EXPECT_EQ(plain.sidemenu->find(3), nullptr) << "UK data is not enabled";
    }
    r_base::settings().writestring("settings", "is uk", "yes");
    TlayerPanel uk(form.get());
    Tsidemenuitem* entry = uk.sidemenu->find(3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fcaption, "Add a UK basemap library layer");
    home->writeFile("docs/Quorvane/UK tiles/MasterMap/t.dra", "x");
    // A leftover entry that must be gone after filling, which shows that the menu is emptied first
    // and not added to.
    entry->menu->add("stale", 5);
    entry->onPopulate(entry);
    const TmenuItem3& root = *entry->menu;
    EXPECT_EQ(ids(root), (std::vector<int32_t>{16, 17, 10, 11, 12, 13, 15, 20, 21, 23, 24}));
    for (const auto& mi : root.items) {
        // Entry 12 is enabled by the file written to the MasterMap folder, while 16 is enabled
        // although no file was written for it. The others stay listed but disabled.
        EXPECT_EQ(mi->enabled, mi->id == 16 || mi->id == 12) << mi->caption;
        EXPECT_EQ(mi->endOfGroup, mi->id == 17) << mi->caption;
    }
    EXPECT_EQ(root.getMi(8)->caption, "Forestry Commission's National Forest Inventory");
    // The terrain database alone, as the one-step download leaves it, offers Terrain 50.
    home->writeFile("docs/Quorvane/UK tiles/GBterrain.db", "");
    entry->onPopulate(entry);
    for (const auto& mi : entry->menu->items)
        EXPECT_EQ(mi->enabled, mi->id == 16 || mi->id == 12 || mi->id == 13) << mi->caption;
}

TEST_F(TlayerPanelTest, aBasemapJoinsTheListAndTheOnlyOneSetsItsStartView) {
    setView(5, 6, 777);
    choose(3, 12);
    ASSERT_EQ(layers->getcount(), 1);
    EXPECT_EQ(layers->getLayer(0)->predefined, 12);
    expectView(400000, 500000, 5000, "MasterMap alone");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(item->fsubcaption, "1 layer");

    // The online basemap and Zoomstack go below the others; a second layer keeps the view.
    setView(5, 6, 777);
    choose(3, 16);
    choose(3, 10);
    // From the bottom the codes are now 16, 12, 10: the second addition went under the first, the
    // third on top.
    ASSERT_EQ(layers->getcount(), 3);
    EXPECT_EQ(layers->getLayer(0)->predefined, 16);
    EXPECT_EQ(layers->getLayer(2)->predefined, 10);
    expectView(5, 6, 777, "three layers");
    EXPECT_EQ(panel->a.size(), 3U);
}

TEST_F(TlayerPanelTest, theOnlyLayerOfALibrarySetsTheViewByItsCode) {
    struct Case {
        int32_t code;
        double scale; // 0: the view stays
    };
    const Case cases[] = {{10, 25000}, {11, 10000}, {12, 5000},  {13, 25000},
                          {15, 50000}, {16, 4e6},   {17, 50000}, {20, 25000},
                          {21, 10000}, {22, 25000}, {23, 10000}, {24, 25000},
                          {30, 4e6},   {31, 4e6},   {32, 0},     {33, 0}};
    for (const Case& c : cases) {
        // Adding by code straight to the list passes by the menu, so the view can change only
        // through checkCentre. The view is set anew for each code, or the centre left by one case
        // could pass for the result of the next.
        layers->clear();
        (void)layers->add(c.code);
        setView(5, 6, 777);
        panel->checkCentre();
        const std::string what = "library " + std::to_string(c.code);
        if (c.scale > 0)
            expectView(400000, 500000, c.scale, what);
        else
            expectView(5, 6, 777, what);
        EXPECT_TRUE(firstLayers.empty()) << what << ": no file view";
    }
}

TEST_F(TlayerPanelTest, webTilesOnAnEmptyMapCentreTheViewElseGoToTheBottom) {
    view.centrex = 5;
    view.setscale(777);
    // The menu entry sets its own start view, 250000, 250000 at 10000. This differs from what
    // checkCentre gives for the same library code 31 when it is the only layer, which is 400000,
    // 500000 at 4e6.
    choose(1, 1001);
    ASSERT_EQ(layers->getcount(), 1);
    EXPECT_EQ(layers->getLayer(0)->predefined, 31);
    EXPECT_EQ(view.centrex, 250000);
    EXPECT_EQ(view.centrey, 250000);
    EXPECT_DOUBLE_EQ(view.scale(), 10000);
    EXPECT_EQ(item->fsubcaption, "1 layer");

    layers->clear();
    addLayers(1);
    view.centrex = 5;
    choose(1, 1002);
    ASSERT_EQ(layers->getcount(), 2);
    EXPECT_EQ(layers->getLayer(0)->predefined, 32) << "at the bottom";
    EXPECT_EQ(view.centrex, 5);
    EXPECT_EQ(panel->a.size(), 2U);
    // Two additions through the menu, two page layouts; clearing and filling the list directly
    // raises none.
    EXPECT_EQ(relayouts, 2);

    // Imagery; the XYZ entry itself adds nothing.
    choose(1, 1000);
    EXPECT_EQ(layers->getLayer(0)->predefined, 30);
    choose(1, 1003, "", "Web Map Tile Service (XYZ)");
    EXPECT_EQ(layers->getcount(), 3);
}

TEST_F(TlayerPanelTest, aTileServiceBecomesALayerNamedAfterItWithItsTemplateAndLevel) {
    os->fconfig = home->path() + "config/";
    home->writeFile("config/WMTS.ini", "[Roads]\nurl=https://r.example/{z}/{x}/{y}.png\nlevel=15\n"
                                       "[Hills]\nurl=https://h.example/{z}/{x}/{y}.png\n");
    struct Case {
        int32_t id;
        const char* service;
        const char* url;
        int32_t level;
    };
    // Hills has no level of its own and gets 19. A service without a section still becomes a layer
    // under its caption, with an empty template and the same level of 19.
    const Case cases[] = {
        {2000, "Roads", "https://r.example/{z}/{x}/{y}.png", 15},
        {2001, "Hills", "https://h.example/{z}/{x}/{y}.png", 19},
        // The service went from the file since the menu was filled: the layer keeps its name.
        {2002, "Gone", "", 19},
    };
    addLayers(1);
    for (const Case& c : cases) {
        setView(5, 6, 777);
        choose(1, c.id, "", c.service);
        // Each service goes in at index 0, so the newest is always the bottom layer, and after
        // three of them L0 has moved up to index 3.
        const Tlayer& l = *layers->getLayer(0);
        EXPECT_EQ(l.predefined, 33) << c.service;
        EXPECT_EQ(l.name, c.service);
        ASSERT_NE(l.preDefinedOptions, nullptr);
        EXPECT_EQ(l.preDefinedOptions->dataset, c.service);
        EXPECT_EQ(l.preDefinedOptions->url, c.url);
        EXPECT_EQ(l.preDefinedOptions->zoomLevel, c.level);
        expectView(5, 6, 777, c.service);
    }
    EXPECT_EQ(layers->getLayer(3)->name, "L0") << "the services went below the file layer";

    layers->clear();
    choose(1, 2000, "", "Roads");
    expectView(250000, 250000, 10000, "the only layer");
}

TEST_F(TlayerPanelTest, closingTheSectionClearsTheSelectionAndHidesTheEditor) {
    addLayers(2);
    panel->update();
    const Tlayer* editing = layers->getLayer(1);
    // Makes the panel believe the editor is open on layer 1, so that closing the section has
    // something to hide.
    panel->editorLayer = [&] { return editing; };
    int hides = 0;
    struct Counter {
        int* n;
        void bump(plat::TObject*) { ++*n; }
    } counter{&hides};
    panel->onHideEditor = {&counter, &Counter::bump};
    panel->a[0]->setsel(true);
    panel->a[1]->setsel(true);
    panel->sidemenu->highlight(1);
    ASSERT_TRUE(panel->sidemenu->find(1)->fhighlit);
    panel->doClose(item.get());
    EXPECT_EQ(hides, 1);
    for (TlayerItem* row : panel->a)
        EXPECT_FALSE(row->selected());
    EXPECT_FALSE(panel->sidemenu->find(1)->fhighlit);
    EXPECT_EQ(panel->sidemenu->getsel(), nullptr);
}

TEST_F(TlayerPanelTest, refusedAddsSayWhyAndChangeNothing) {
    addLayers(1);
    struct Case {
        const char* what;
        int32_t id;
        std::string hint, answer, message;
    };
    const std::string gone = home->path() + "gone.dra";
    // The first case answers through the picker with a folder and two names. The recent entries
    // take their path from the menu hint instead, and the table in brackets is cut off before the
    // file is looked for, so the message names only the file.
    const std::vector<Case> cases = {
        {"images of two types", 98, "", home->path() + "|a.tif|b.jpg",
         "You may not select files of different types in the same layer"},
        {"a recent file no longer there", 100, gone, "", "file not found: \"" + gone + "\""},
        {"a recent GeoPackage no longer there", 100, gone + "[roads]", "",
         "file not found: \"" + gone + "\""},
    };
    for (const Case& c : cases) {
        reports.clear();
        pickAnswer = c.answer;
        choose(1, c.id, c.hint);
        ASSERT_EQ(reports.size(), 1U) << c.what;
        EXPECT_EQ(reports[0], c.message) << c.what;
        EXPECT_EQ(layers->getcount(), 1) << c.what;
    }

    // A file the layer list refuses shows the list's reason.
    reports.clear();
    pickAnswer = home->path() + "absent.dra";
    choose(1, 101);
    // The last request recorded: one file type, several files allowed, no folder.
    EXPECT_EQ(asked.back(), (Asked{{1}, true, false}));
    EXPECT_EQ(layers->getcount(), 1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_FALSE(r_layers::lasterror.empty());
    EXPECT_EQ(reports[0], r_layers::lasterror);

    // Refusals of several files and of an empty folder give their own reason, never one left
    // from an earlier refusal.
    std::ofstream(home->path() + "broken.shp") << "not a shapefile";
    std::filesystem::create_directories(home->path() + "empty");
    const std::vector<Case> own = {
        {"several files refused", 106, "", home->path() + "|broken.shp", ""},
        {"a folder without files of the type", 401, "", home->path() + "empty", "No files found"},
    };
    for (const Case& c : own) {
        reports.clear();
        // Plants an old reason in the shared error text, so a report that merely repeats it is
        // caught. An empty message in the table means that any other text will do.
        r_layers::lasterror = "an older refusal";
        pickAnswer = c.answer;
        // Ids from 400 up belong to the folder menu, top entry 2; lower ones belong to the file
        // menu, top entry 1.
        choose(c.id >= 400 ? 2 : 1, c.id);
        ASSERT_EQ(reports.size(), 1U) << c.what;
        EXPECT_NE(reports[0], "an older refusal") << c.what;
        EXPECT_FALSE(reports[0].empty()) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(reports[0], c.message) << c.what;
        }
        EXPECT_EQ(layers->getcount(), 1) << c.what;
    }

    // Cancelled pickers add nothing and say nothing.
    reports.clear();
    pickAnswer.clear();
    for (const int32_t id : {98, 311, 252, 266, 401})
        choose(id >= 400 ? 2 : 1, id);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(layers->getcount(), 1);
    // The five choices above ask once each, so the last five records are theirs, in the same
    // order. Only 98 allows several files and only 401 asks for a folder.
    const std::vector<Asked> last(asked.end() - 5, asked.end());
    EXPECT_EQ(last, (std::vector<Asked>{{{3, 4, 5, 14, 100, 210, 215}, true, false},
                                        {{211}, false, false},
                                        {{152}, false, false},
                                        {{166}, false, false},
                                        {{1}, false, true}}));
}

} // namespace
} // namespace qv::test

// The vector page of the Utilities tab: its menu, the operation route's refusals, imports of
// files that ogr2ogr made from drawings of our own (read back by our drawing reader and, for the
// latitude and longitude formats, checked against cs2cs), the directory import and the save
// options panel.

#include "PagesFixture.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include "bitmap/Tbm24.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcomboBox.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsidePage.h"
#include "coords/panels/r_LL.h"
#include "coords/r_coords.h"
#include "coords/w3w/TwhatThreeWords.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/Twhat3words.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "objects/r_csv.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Screen.h"
#include "storage/Tcolumns.h"
#include "storage/TsqlGuard.h"
#include "styles/TmicroStyle.h"
#include "utilities/pages/TextractPanel.h"
#include "utilities/pages/TsavePanel.h"
#include "utilities/pages/Tvecpanel.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "web/WebServer.h"

#include <sys/stat.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Three features of our own in British grid metres: two fields and a lane, with a use each.
constexpr const char* kGridJson =
    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"use":"wood"},"geometry":{"type":"Polygon","coordinates":[[[400000,300000],[400000,300100],[400100,300100],[400100,300000],[400000,300000]]]}},
{"type":"Feature","properties":{"use":"grass"},"geometry":{"type":"Polygon","coordinates":[[[400100,300000],[400100,300100],[400200,300100],[400200,300000],[400100,300000]]]}},
{"type":"Feature","properties":{"use":"road"},"geometry":{"type":"LineString","coordinates":[[400000,300200],[400300,300200]]}}]})";

// A walk in degrees (longitude, latitude), as GPS files hold it.
constexpr const char* kLLJson =
    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"walk"},"geometry":{"type":"LineString","coordinates":[[-2.5,53.1],[-2.49,53.11],[-2.48,53.1]]}}]})";

// Fixture for the page with its file picker replaced by a queue. A test pushes its picks into
// answers, drives a menu route through choose(), and then looks at messages, dones, requests and
// the page's own members. The page, the preview and the pop-out are rebuilt for every test, so a
// route left open at the end of one test does not reach the next.
class VecPageTest : public PagesFixture {
protected:
    // The base SetUp() comes first because the form it provides is the parent of everything made
    // here. The pop-out and the preview must exist before makePage(), which hands both pointers to
    // the page.
    void SetUp() override {
        PagesFixture::SetUp();
        popOut = new TsidePopOut(form.get());
        popOut->setParent(form.get());
        preview = new TviewScroll(form.get());
        preview->setParent(form.get());
        preview->setBounds(100, 0, 300, 300);
        page = makePage();
    }
    // The page goes before the base class takes its state down, since its callbacks write to
    // members of this fixture and its parent is the form. Pages that a test makes for itself with
    // makePage() are not deleted here.
    void TearDown() override {
        delete page;
        r_LL::freeLL2();
        PagesFixture::TearDown();
    }
    // Wires a page to the shared preview, pop-out, answer queue and counters, so a second page
    // made inside a test reports into the same messages and dones as the first. The caller owns
    // the result. What the page reads from the settings while it is built is fixed at this call,
    // so a test writes such settings beforehand.
    Tvecpanel* makePage() {
        auto* p = new Tvecpanel(form.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 100, 300);
        p->setPreview(preview);
        p->setPopOut(popOut);
        p->onMessage = [this](const std::string& t) { messages.push_back(t); };
        p->onDone = [this] { ++dones; };
        // Stands in for the picker dialog. The request is recorded before the queue is looked at,
        // so a cancelled pick leaves its trace too. An empty queue gives a default answer, which
        // the page takes as a cancelled choice; a test that forgets to push an answer therefore
        // sees a silent route, not a hang on a dialog.
        p->onPickFile = [this](const TvecPick& request) {
            requests.push_back(request);
            if (answers.empty())
                return TvecPickAnswer{};
            TvecPickAnswer a = answers.front();
            answers.pop_front();
            return a;
        };
        return p;
    }
    // Enters a route the way the menu does, by setting the two ids and then sending the click,
    // with a selection left from an earlier route cleared first. It acts on the fixture's page
    // alone, so a test with a second page has to set that page's ids itself.
    void choose(int32_t top, int32_t id) {
        page->ftopid = top;
        page->fid = id;
        page->fsel = nullptr;
        page->doClick(page);
    }
    // Imports `source` under the menu entry and saves the result; true when "DONE" showed.
    bool importAndSave(int32_t id, const std::string& source, const std::string& target) {
        // The answer has to be queued before choose(), because the page asks for its file during
        // the click.
        answers.push_back({source, {}});
        choose(1, id);
        // A refused or failed import leaves no objects or no panel behind, so the result is false
        // before anything is saved and the reason is in messages.
        if (!page->savepanel || !page->g)
            return false;
        return save(target);
    }
    // Puts the target straight into the button's fname and sends the button's click, as if a name
    // had just been chosen. Success is exactly one more onDone call; a save that fails leaves the
    // count alone and gives false.
    bool save(const std::string& target) {
        const int before = dones;
        page->savepanel->saveBut->fname = target;
        page->savepanel->doClick(page->savepanel->saveBut);
        return dones == before + 1;
    }
    // Writes the JSON to a scratch file, which the next call overwrites, and converts it. The
    // target stands before the source, as ogr2ogr expects. The ASSERT leaves this helper but not
    // the test that called it, so after a failed conversion the test goes on with its failure
    // already recorded.
    void ogr2ogr(const std::string& json, const std::string& target,
                 const std::vector<std::string>& options) {
        const std::string src = file("src.geojson");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before ogr2ogr opens it.
        std::ofstream(src) << json;
        std::vector<std::string> args{"ogr2ogr"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(target);
        args.push_back(src);
        ASSERT_EQ(runProgram(args, file("ogr.log")), 0) << slurp(file("ogr.log"));
    }
    // Takes over the array the reader allocates, so the caller holds the only handle to free. Null
    // means the file could not be read, which is why callers assert on it before looking inside.
    static std::unique_ptr<TgobArray> readBack(const std::string& name) {
        TgobArray* g = nullptr;
        if (!r_Dra::ReadDraFile(g, name))
            return nullptr;
        return std::unique_ptr<TgobArray>(g);
    }
    // The vertices of every object, in order.
    static std::vector<xyrec> vertices(TgobArray& g) {
        // Parts are joined without marks between them and a ring keeps its closing vertex. The two
        // fields and the lane of kGridJson thus give 5 + 5 + 2 = 12 points.
        std::vector<xyrec> out;
        for (int32_t i = 0; i < g.count(); ++i)
            for (const Txyvalues& part : g.getItem(i)->xy)
                out.insert(out.end(), part.begin(), part.end());
        return out;
    }

    TsidePopOut* popOut = nullptr;
    TviewScroll* preview = nullptr;
    Tvecpanel* page = nullptr;
    // Taken from the front, one per request. A route that asks twice, such as the directory
    // import, needs its two answers pushed in the order of its questions.
    std::deque<TvecPickAnswer> answers;
    std::vector<TvecPick> requests;
};

// Depth-first search that tests a child before its descendants and does not test the node it is
// given. An id need be unique only below one top entry: 6 occurs under both 1 and 2, so callers
// start from the top entry they mean. Null when the id is absent.
const TmenuItem3* findSub(const TmenuItem3& node, int32_t id) {
    for (int32_t i = 0; i < node.getcount(); ++i) {
        const TmenuItem3* c = node.getMi(i);
        if (c->id == id)
            return c;
        if (const TmenuItem3* d = findSub(*c, id))
            return d;
    }
    return nullptr;
}

TEST_F(VecPageTest, TheMenuHoldsItsEntriesInOrderWithTheirHelp) {
    // Listed by position, not by id: 10 stands between 5 and 6, and 16 comes before 13. Adding or
    // moving a top entry means editing this list at the same place.
    const std::vector<std::pair<int32_t, std::string>> tops{{1, ""},
                                                            {2, ""},
                                                            {3, "utilities-vector|extract"},
                                                            {5, "utilities-vector|topo"},
                                                            {10, ""},
                                                            {6, "utilities-vector|clip"},
                                                            {7, "utilities-vector|intersect"},
                                                            {8, "utilities-vector|inherit"},
                                                            {9, ""},
                                                            {11, "utilities-vectorlabels|amend"},
                                                            {16, ""},
                                                            {13, ""},
                                                            {12, ""},
                                                            {14, ""},
                                                            {15, ""}};
    // An ASSERT, because the loop below uses the page's count to index tops and would run past its
    // end if the page had more entries.
    ASSERT_EQ(page->getcount(), static_cast<int32_t>(tops.size()));
    for (int32_t i = 0; i < page->getcount(); ++i) {
        EXPECT_EQ(page->getitem(i)->id, tops[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(page->getitem(i)->helpString, tops[static_cast<size_t>(i)].second) << i;
    }
    struct Row {
        int32_t top, id;
        const char* caption; // empty: not checked
        const char* hint;
    };
    const Row rows[] = {
        {1, 6, "", "utilities-import vector|shp"},
        {1, 900, "Import directory of shape files (*.shp)", ""},
        {1, 400, "Ordnance Survey OpenMap", ""},
        {1, 408, "Land Registry \"Inspire\" polygons (England & Wales)", ""},
        {1, 500, "Generic GeoPakage", ""},
        {1, 214, "", "utilities-import vector|geojson"},
        {2, 146, "", "utilities-export vector|gpf"},
        {2, 27, "", ""},
        {5, 502, "", "utilities-vector|heirarchy"},
        {10, 1009, "", "utilities-transform|polystolinesgood"},
        {6, 601, "clip to box", "utilities-vector|cliptobox"},
        {8, 802, "from lines (mid-points)", "utilities-vector|inheritfrompoint"},
        {11, 1110, "set labels to \"what3words\" values", ""},
        {16, 1605, "", "utilities-transform|textjustify"},
        {14, 1402, "existing vertices preserved", ""},
    };
    for (const Row& r : rows) {
        const Tsidemenuitem* top = page->find(r.top);
        ASSERT_NE(top, nullptr) << r.top;
        const TmenuItem3* m = findSub(*top->menu, r.id);
        ASSERT_NE(m, nullptr) << r.id;
        // An empty caption skips the comparison, but the hint is compared in every row, so an
        // empty hint there demands that the entry has none.
        if (*r.caption) {
            EXPECT_EQ(m->caption, r.caption) << r.id;
        }
        EXPECT_EQ(m->hint, r.hint) << r.id;
    }
    // The export entries read "DRA -> " and the type's description.
    EXPECT_EQ(findSub(*page->find(2)->menu, 6)->caption.rfind("DRA -> ", 0), 0U);
}

TEST_F(VecPageTest, TheThreeWordEntryFollowsTheKeyAsItWasWhenTheMenuWasMade) {
    const TmenuItem3* entry = findSub(*page->find(11)->menu, 1110);
    EXPECT_FALSE(entry->enabled) << "no key";
    // Written after the page was built. The next check finds the entry still disabled, while the
    // page made afterwards finds it enabled, which pins the moment the key is read to
    // construction.
    r_base::settings().writestring("settings", "w3w key", "KEY");
    EXPECT_FALSE(findSub(*page->find(11)->menu, 1110)->enabled) << "read once";
    Tvecpanel* second = makePage();
    EXPECT_TRUE(findSub(*second->find(11)->menu, 1110)->enabled);
    delete second;
    r_base::settings().writestring("settings", "w3w key", "");
    // Without a key nothing is looked up and the file stays.
    std::string why;
    EXPECT_FALSE(page->threeWordLabels(file("none.dra"), why));
    EXPECT_FALSE(why.empty());
}

// Two points and a polygon in British grid metres, each with a caption.
std::string labelledDrawing(const std::string& name) {
    // Makes two point objects at eastings 400000 and 400500 on northing 300000, captioned "one"
    // and "two". Each object's bounds are brought up to date before the array's, which cover them.
    // The save is checked with EXPECT because an ASSERT cannot be used in a function that returns
    // a value.
    TgobArray g;
    for (const auto& [x, caption] :
         std::vector<std::pair<double, std::string>>{{400000, "one"}, {400500, "two"}}) {
        Tgob* gob = g.add(obPoint, TpolyXyValues{{{x, 300000}}});
        gob->fcaption = caption;
        gob->updateBounds();
    }
    g.updateBounds();
    EXPECT_TRUE(r_Dra::SaveDraFile(g, name));
    return name;
}

TEST_F(VecPageTest, ThreeWordLabelsComeFromTheServiceAndReplaceTheFileWhole) {
    // The folder the local server hands out. Whatever the file "canned" in it holds at the moment
    // of a lookup is the service's reply, so a test changes the answer by rewriting that file.
    const std::string work = file("work");
    fs::create_directories(work);
    WebServer server(work);
    ASSERT_TRUE(server.running());
    r_what3words::install();
    // Both settings go in before makePage(), since the page decides at construction whether the
    // entry is enabled. The address sends the lookups to the local server, so the test needs no
    // network.
    r_base::settings().writestring("settings", "w3w key", "KEY");
    r_base::settings().writestring("settings", "w3w address", server.base() + "/canned");
    Tvecpanel* keyed = makePage();
    EXPECT_TRUE(keyed->threeWordsEnabled());
    const std::string dra = labelledDrawing(file("labels.dra"));
    std::ofstream(work + "/canned") << R"({"words":"index.home.raft","language":"en"})";
    answers.push_back({dra, {}});
    // The ids are set by hand because choose() would drive the fixture's first page, which was
    // built without a key.
    keyed->ftopid = 11;
    keyed->fid = 1110;
    keyed->doClick(keyed);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(requests.back().title, "Choose file");
    auto back = readBack(dra);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count(), 2);
    // Both objects get the same words because the server gives one fixed reply whatever the
    // coordinates. The file was picked once and read back under the same name, so the new captions
    // were written over the old drawing.
    EXPECT_EQ(back->getItem(0)->caption(), "index.home.raft");
    EXPECT_EQ(back->getItem(1)->caption(), "index.home.raft");

    // A lookup that finds nothing keeps the caption.
    const std::string other = labelledDrawing(file("other.dra"));
    std::ofstream(work + "/canned") << R"({"error":{"code":"BadCoordinates"}})";
    std::string why;
    // The call still succeeds when the reply holds an error and no words: a missing result is not
    // a failure of the run, it just leaves that object's caption as it was.
    ASSERT_TRUE(keyed->threeWordLabels(other, why)) << why;
    back = readBack(other);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getItem(0)->caption(), "one");

    // Esc during the lookups leaves the file as it was.
    class Stopping : public Twhat3words {
    public:
        bool getCoords(const std::string&, double&, double&) override { return false; }
        // Raises the abort flag and still returns usable words. The lookup itself therefore
        // succeeds, and the refusal checked below can come only from the flag.
        std::string getThreeWords(double, double) override {
            os->setabort(true);
            return "stopped.here.now";
        }
    };
    Twhat3words::install([] { return std::make_unique<Stopping>(); });
    // Compared as raw bytes, which is stricter than reading the captions back: a file rewritten
    // with the same objects but different bytes would be noticed as well.
    const std::string bytes = slurp(other);
    EXPECT_FALSE(keyed->threeWordLabels(other, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(slurp(other), bytes);
    // Takes the stopping service out again, so that a later test in this process does not find it
    // installed.
    Twhat3words::install({});
    delete keyed;
    r_base::settings().writestring("settings", "w3w key", "");
}

// The picker on screen and the dialog that holds it.
Tpick* shownPick() {
    // Walks the open forms and returns the first visible dialog whose window is a picker, or null.
    // With two pickers in a row it finds the second only when the first is no longer visible, so a
    // step that wants the second has to run after the first has closed.
    auto& screen = plat::ui::application().screen();
    for (int f = 0; f < screen.formCount(); ++f)
        if (auto* d = dynamic_cast<TQVdlg*>(screen.forms(f)); d && d->visible())
            if (auto* p = dynamic_cast<Tpick*>(d->fwin))
                return p;
    return nullptr;
}

TEST_F(VecPageTest, TheRealPickerCarriesTheTitleOfItsRoute) {
    // Without the callback the page opens its own picker dialog, which is what this test is about.
    // The answers queue plays no part here.
    page->onPickFile = nullptr;
    struct Row {
        int32_t top, id;
        const char* title;
    };
    // Routes without a title of their own keep the picker's, which names the types offered.
    const Row rows[] = {{8, 801, "Choose target file"},
                        {13, 13, "Choose first file"},
                        {5, 502, "Choose file of type \"dra\""}};
    for (const Row& r : rows) {
        std::string shown;
        // The step is queued before choose() because the picker is modal: the click does not
        // return until something sets the dialog's result. The step reads the title and cancels,
        // and the test compares the title once choose() is back.
        hb->script(
            [&] {
                Tpick* p = shownPick();
                ASSERT_NE(p, nullptr);
                shown = p->dlg->caption();
                p->dlg->setModalResult(plat::ui::mrCancel);
            },
            400);
        choose(r.top, r.id);
        EXPECT_EQ(shown, r.title) << r.top << "/" << r.id;
    }

    // The directory import: the source folder's picker keeps its own title, the target's has one.
    const std::string in = file("in/");
    fs::create_directories(in);
    std::vector<std::string> titles;
    hb->script(
        [&] {
            Tpick* p = shownPick();
            ASSERT_NE(p, nullptr);
            titles.push_back(p->dlg->caption());
            p->setPath(in);
            // The step for the second picker is queued from inside the first, before the first is
            // accepted. Once mrOk is set the page goes straight on to the target's picker, and
            // this function gets no later chance to queue anything.
            hb->script(
                [&] {
                    Tpick* second = shownPick();
                    ASSERT_NE(second, nullptr);
                    titles.push_back(second->dlg->caption());
                    second->dlg->setModalResult(plat::ui::mrCancel);
                },
                400);
            p->dlg->setModalResult(plat::ui::mrOk);
        },
        400);
    choose(1, 900);
    EXPECT_EQ(titles, (std::vector<std::string>{"Choose directory of \"shp\" files",
                                                "Choose directory for new \"dra\" files"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(VecPageTest, OperationsRefuseFilesWithoutTheirObjectTypes) {
    TgobArray lines;
    // A drawing with a single line and nothing else, so that operations wanting polygons, points
    // or texts have nothing to work on.
    lines.add(obLine, TpolyXyValues{{{0, 0}, {100, 100}}})->updateBounds();
    lines.updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(lines, file("lines.dra")));
    struct Row {
        int32_t top, id;
        const char* message;
    };
    const Row rows[] = {
        {5, 501, "this file does not contain any polygons"},
        {7, 7, "this file does not contain any polygons"},
        {9, 902, "this file does not contain the correct object types"},
        {10, 1004, "this file does not contain the correct object types"},
        {16, 1601, "this file does not contain the correct object types"},
    };
    for (const Row& r : rows) {
        // Cleared for each row so that the count of one below belongs to this row's click alone.
        messages.clear();
        answers.push_back({file("lines.dra"), {}});
        choose(r.top, r.id);
        ASSERT_EQ(messages.size(), 1U) << r.id;
        EXPECT_EQ(messages[0], r.message) << r.id;
        // A refusal has to leave the page empty. Were g kept, the next route would start with the
        // refused drawing still loaded.
        EXPECT_EQ(page->g, nullptr);
        EXPECT_EQ(page->util, nullptr) << "refused before the engine runs";
    }
    // A cancelled choice ends the route without a word.
    messages.clear();
    // Each row above used up the one answer it pushed, so the queue is empty here and the pick
    // comes back as cancelled.
    choose(5, 501);
    EXPECT_TRUE(messages.empty());
}

TEST_F(VecPageTest, ImportsOfOgrFilesReadBackWithTheirGeometryAndAttributes) {
    // One format per row: the menu entry to use, the file to make and the options that make it.
    // The where clauses restrict what goes in, because a shapefile holds one geometry type and a
    // GeoPackage table is made here with one declared type.
    struct Row {
        const char* name;
        int32_t entry;
        const char* file;
        std::vector<std::string> options;
        bool closes; // the fly-out closes after saving
    };
    const std::vector<Row> rows{
        {"shapefile", 6, "lines.shp", {"-f", "ESRI Shapefile", "-where", "use='road'"}, true},
        {"GeoJSON", 214, "all.geojson", {"-f", "GeoJSON"}, false},
        {"GeoPackage",
         500,
         "all.gpkg",
         {"-f", "GPKG", "-nln", "fields", "-nlt", "POLYGON", "-where", "use<>'road'"},
         false},
        {"MapInfo MIF", 8, "all.mif", {"-f", "MapInfo File", "-dsco", "FORMAT=MIF"}, true},
        // GDAL writes polygons to DXF as hatches, which our reader leaves out: the lane alone.
        {"DXF", 7, "lines.dxf", {"-f", "DXF", "-where", "use='road'"}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string source = file(r.file);
        // The source names no system, which GDAL takes as WGS 84: the files are said to be in
        // the British grid, as their coordinates are.
        std::vector<std::string> options = r.options;
        options.insert(options.end(), {"-a_srs", "EPSG:27700"});
        // For the GeoPackage this call writes just the two polygons, and the append that follows
        // adds the lane in a table of its own. The import must therefore gather three objects from
        // two tables.
        ogr2ogr(kGridJson, source, options);
        if (r.entry == 500) // a second table: one per object type
            ogr2ogr(kGridJson, source,
                    {"-update", "-append", "-nln", "lanes", "-nlt", "LINESTRING", "-where",
                     "use='road'", "-a_srs", "EPSG:27700"});
        // Shown again for every row, since an earlier row may have closed it and the check after
        // the save could not then tell whether this import closed it.
        popOut->setVisible(true);
        const std::string target = file(std::string(r.name) + ".dra");
        ASSERT_TRUE(importAndSave(r.entry, source, target))
            << (messages.empty() ? "" : messages.back());
        EXPECT_EQ(popOut->visible(), !r.closes);
        auto back = readBack(target);
        ASSERT_NE(back, nullptr);
        auto expected = std::make_unique<TgobArray>();
        // The shapefile and the DXF file hold the lane alone.
        const bool roadOnly = r.entry == 6 || r.entry == 7;
        ASSERT_EQ(back->count(), roadOnly ? 1 : 3);
        const std::vector<xyrec> got = vertices(*back);
        const std::vector<xyrec> want =
            roadOnly ? std::vector<xyrec>{{400000, 300200}, {400300, 300200}}
                     : std::vector<xyrec>{{400000, 300000}, {400000, 300100}, {400100, 300100},
                                          {400100, 300000}, {400000, 300000}, {400100, 300000},
                                          {400100, 300100}, {400200, 300100}, {400200, 300000},
                                          {400100, 300000}, {400000, 300200}, {400300, 300200}};
        // Goes with the search below, which looks for the wanted points among those read but not
        // the other way round. The equal size is what catches surplus vertices.
        ASSERT_EQ(got.size(), want.size());
        // Ring order may start elsewhere or turn the other way: compare as sets of points.
        for (const xyrec& w : want) {
            // A linear search with a tolerance of a millionth of a metre on each axis. That is
            // ample for twelve points and allows for coordinates that passed through a text
            // format.
            bool found = false;
            for (const xyrec& p : got)
                found = found || (std::abs(p.x - w.x) < 1e-6 && std::abs(p.y - w.y) < 1e-6);
            EXPECT_TRUE(found) << w.x << " " << w.y;
        }
        if (r.entry != 7 && r.entry != 214) {
            // Attributes come along (DXF keeps layers, and our GeoJSON reader geometry only).
            std::string uses;
            for (int32_t i = 0; i < back->count(); ++i)
                uses += back->getItem(i)->getdata("use") + ";";
            std::string cols;
            // The column names are gathered for the failure message alone. hasColumns() is asked
            // first in every round, so columns() is not touched on a drawing without a table.
            for (int32_t i = 0; back->hasColumns() && i < back->columns().getcount(); ++i)
                cols += back->columns().getName(i) + ",";
            EXPECT_NE(uses.find("road"), std::string::npos) << uses << " columns " << cols;
        }
    }
}

TEST_F(VecPageTest, KmlAndGpxAreSavedInTheChosenProjectionAgainstCs2cs) {
    // UTM zone 30 north through the EPSG entry.
    r_base::settings().writestring("preferences", "projection", "EPSG:32630");
    const std::string in = file("ll.txt");
    // Latitude comes first here, the reverse of kLLJson: cs2cs follows the axis order of
    // EPSG:4326, which is latitude then longitude. Swapping them would give wrong reference
    // values, not an error.
    std::ofstream(in) << "53.1 -2.5\n53.11 -2.49\n53.1 -2.48\n";
    // Standard error goes to a file of its own, so that a warning from the program cannot end up
    // among the numbers parsed next.
    ASSERT_EQ(runProgramSplit({"cs2cs", "-f", "%.4f", "EPSG:4326", "EPSG:32630", in},
                              file("cs.out"), file("cs.err")),
              0)
        << slurp(file("cs.err"));
    std::istringstream res(slurp(file("cs.out")));
    std::vector<xyrec> want;
    double x = 0, y = 0, z = 0;
    // cs2cs prints three numbers to a line. The height is read to keep the stream in step and then
    // dropped.
    while (res >> x >> y >> z)
        want.push_back({x, y});
    ASSERT_EQ(want.size(), 3U);
    struct Row {
        const char* name;
        int32_t entry;
        const char* file;
        std::vector<std::string> options;
    };
    const std::vector<Row> rows{
        {"KML", 125, "walk.kml", {"-f", "KML"}},
        {"GPX",
         146,
         "walk.gpx",
         {"-f", "GPX", "-nlt", "MULTILINESTRING", "-lco", "FORCE_GPX_TRACK=YES"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ogr2ogr(kLLJson, file(r.file), r.options);
        const std::string first = file(std::string(r.name) + "1.dra");
        ASSERT_TRUE(importAndSave(r.entry, file(r.file), first))
            << (messages.empty() ? "" : messages.back());
        EXPECT_TRUE(page->savepanel->fisLL);
        EXPECT_EQ(page->savepanel->projType, 10000);
        // A second save of the same import converts the degrees again, not the grid.
        const std::string second = file(std::string(r.name) + "2.dra");
        // Saves without importing again, so the panel and the objects are those of the first save.
        // If the first save had replaced the degrees with metres, this one would project metres as
        // if they were degrees and the second file would be far off.
        ASSERT_TRUE(save(second));
        for (const std::string& name : {first, second}) {
            auto back = readBack(name);
            ASSERT_NE(back, nullptr);
            const std::vector<xyrec> got = vertices(*back);
            ASSERT_EQ(got.size(), want.size()) << name;
            // Compared index by index, unlike the ring formats: a track keeps its direction, so
            // the order must match too. The tolerance is a centimetre, wide enough for the four
            // decimals cs2cs was told to print.
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(got[i].x, want[i].x, 0.01) << name << " " << i;
                EXPECT_NEAR(got[i].y, want[i].y, 0.01) << name << " " << i;
            }
        }
    }
}

TEST_F(VecPageTest, CsvInEachNumericFormatIsImported) {
    // The degree rows all spell one position. In "dmm.mmmm", 5306.0000 is 53 degrees and 6
    // minutes, 53 + 6/60 = 53.1, and -230.0000 is 2 degrees 30 minutes west, -(2 + 30/60) = -2.5.
    // In "dmmss.ss" two more digits hold the seconds: 530600.00. The minus sign belongs to the
    // whole value and not just to the degrees.
    struct Row {
        const char* name;
        int32_t format;
        const char* east;
        const char* north;
    };
    // The point 53.1 N, 2.5 W in each layout; "n.nnnn" as grid metres.
    const Row rows[] = {
        {"n.nnnn", 0, "400000", "300000"},
        {"dmm.mmmm", 1, "-230.0000", "5306.0000"},
        {"dmmss.ss", 2, "-23000.00", "530600.00"},
        {"d:mm:ss.ss", 3, "-2:30:00.00", "53:06:00.00"},
        {"d-mm-ss.ss", 4, "-2-30-00.00", "53-06-00.00"},
        {"d mm ss.ss", 5, "-2 30 00.00", "53 06 00.00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string csv = file("p.csv");
        std::ofstream(csv) << "name,x,y\nwell," << r.east << "," << r.north << "\nspring," << r.east
                           << "," << r.north << "\n";
        answers.push_back({csv, {}});
        choose(1, 27);
        ASSERT_NE(page->savepanel, nullptr);
        ASSERT_NE(page->savepanel->csv, nullptr);
        ASSERT_NE(page->savepanel->formatBox, nullptr);
        // Setting the box does not by itself tell the panel, so the click follows, as it would
        // when a user picks an entry. Format 0 is plain numbers and must leave fisLL false; the
        // other five turn it on.
        page->savepanel->formatBox->setselid(r.format);
        page->savepanel->doClick(page->savepanel->formatBox);
        EXPECT_EQ(page->savepanel->fisLL, r.format > 0);
        // The panel is already open, so storing the preference is followed by doResize(), which
        // makes the panel take the stored projection again. Without it the save could use whatever
        // projection the panel was opened with.
        r_base::settings().writestring("preferences", "projection", "EPSG:32630");
        page->savepanel->doResize();
        const std::string target = file(std::string("csv") + std::to_string(r.format) + ".dra");
        ASSERT_TRUE(save(target)) << (messages.empty() ? "" : messages.back());
        auto back = readBack(target);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->count(), 2);
        const Tgob* gob = back->getItem(0);
        if (r.format == 0) {
            EXPECT_NEAR(gob->xy[0][0].x, 400000, 1e-6);
            EXPECT_NEAR(gob->xy[0][0].y, 300000, 1e-6);
        } else {
            // 53.1 N 2.5 W in UTM 30 N, as cs2cs gives it.
            EXPECT_NEAR(gob->xy[0][0].x, 533477.487, 0.01);
            EXPECT_NEAR(gob->xy[0][0].y, 5883511.611, 0.01);
        }
    }
}

TEST_F(VecPageTest, AWorkbookSheetIsImported) {
    std::ofstream(file("wells.csv")) << "name,x,y\nwell,400000,300000\nspring,400100,300050\n";
    const std::string book = file("book.xlsx");
    // Run directly, not through the helper, because the source is a CSV file. ogr2ogr names the
    // sheet after that file, which is why "wells" is the sheet asked for below.
    ASSERT_EQ(runProgram({"ogr2ogr", "-f", "XLSX", book, file("wells.csv")}, file("ogr.log")), 0)
        << slurp(file("ogr.log"));
    // The second member of the answer names the sheet; the other imports leave it empty.
    answers.push_back({book, "wells"});
    choose(1, 162);
    ASSERT_NE(page->savepanel, nullptr);
    ASSERT_NE(page->savepanel->csv, nullptr);
    // The sheet's copy has a name of its own in the program's temporary folder.
    EXPECT_TRUE(fs::exists(page->excelCsv)) << page->excelCsv;
    // A fixed name would let two running programs overwrite each other's copy, so the test insists
    // on a different one.
    EXPECT_NE(fs::path(page->excelCsv).filename(), "excel.csv");
    ASSERT_TRUE(save(file("wells.dra"))) << (messages.empty() ? "" : messages.back());
    auto back = readBack(file("wells.dra"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count(), 2);
    // Item 1 is the second data row, "spring". Checking it, and not the first, also shows that the
    // header line was not taken as an object and that the rows kept their order.
    EXPECT_DOUBLE_EQ(back->getItem(1)->xy[0][0].x, 400100);
    EXPECT_DOUBLE_EQ(back->getItem(1)->xy[0][0].y, 300050);
}

TEST_F(VecPageTest, GmlIsReadAsTheProductAskedForOrRefused) {
    const std::string gml = file("lane.gml");
    ogr2ogr(kGridJson, gml, {"-f", "GML", "-a_srs", "EPSG:27700", "-where", "use='road'"});
    // Entry 409 accepts this file and entry 400 refuses the same one further down, so the refusal
    // is about the product asked for and not about a file that cannot be read.
    ASSERT_TRUE(importAndSave(409, gml, file("lane.dra")))
        << (messages.empty() ? "" : messages.back());
    auto back = readBack(file("lane.dra"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count(), 1);
    const std::vector<xyrec> got = vertices(*back);
    ASSERT_EQ(got.size(), 2U);
    EXPECT_DOUBLE_EQ(got[1].x, 400300);
    EXPECT_DOUBLE_EQ(got[1].y, 300200);
    // Asked for as the national mapping agency's OpenMap product: refused, then named.
    messages.clear();
    answers.push_back({gml, {}});
    choose(1, 400);
    // Two messages in a fixed order: the reader's reason first, then the page's closing line with
    // the file name.
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages[0], "This GML file is not an OpenMap file");
    EXPECT_EQ(messages[1], "invalid file: " + gml);
}

TEST_F(VecPageTest, AnUnreadableFileEndsWithItsName) {
    const std::string bad = file("bad.shp");
    std::ofstream(bad) << "not a shapefile at all";
    answers.push_back({bad, {}});
    choose(1, 6);
    // Only the last message is compared, as the reader may put a reason of its own before it.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "invalid file: " + bad);
    EXPECT_EQ(page->g, nullptr);
    // A GPX file of one waypoint has no extent.
    std::ofstream(file("one.gpx"))
        << "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"53.1\" lon=\"-2.5\">"
           "<name>a</name></wpt></gpx>";
    answers.push_back({file("one.gpx"), {}});
    // The messages were not cleared, but this file has another name, so the text compared next
    // cannot be left over from the shapefile.
    choose(1, 146);
    EXPECT_EQ(messages.back(), "invalid file: " + file("one.gpx"));
}

TEST_F(VecPageTest, AGeoPackageWhoseViewDoesNotEndIsRefusedWithTheReason) {
    // Made by the sqlite3 shell: a feature table that is a view over a recursive query with no
    // end and no row.
    const std::string gpkg = file("endless.gpkg");
    // The recursion counts up from 1 and the view asks for n < 0, so the query runs on without
    // finding a row. A limit on rows would not stop it; a limit on time does. The two gpkg tables
    // list the view as a feature table, which is what makes the import read it.
    std::ofstream(file("endless.sql"))
        << "PRAGMA application_id = 1196444487;\n"
           "CREATE TABLE gpkg_contents (table_name TEXT PRIMARY KEY, data_type TEXT, identifier "
           "TEXT, description TEXT, last_change TEXT, min_x, min_y, max_x, max_y, srs_id);\n"
           "CREATE TABLE gpkg_geometry_columns (table_name, column_name, geometry_type_name, "
           "srs_id, z, m);\n"
           "CREATE VIEW endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
           "r) SELECT n AS fid, NULL AS geom FROM r WHERE n < 0;\n"
           "INSERT INTO gpkg_contents (table_name, data_type, srs_id) VALUES ('endless', "
           "'features', 27700);\n"
           "INSERT INTO gpkg_geometry_columns VALUES ('endless', 'geom', 'POINT', 27700, 0, 0);\n";
    // Goes through a shell because the script reaches sqlite3 by redirected input. Both paths
    // stand in single quotes, so they may hold spaces but not a single quote.
    ASSERT_EQ(runProgram({"/bin/sh", "-c",
                          "/usr/bin/sqlite3 -batch '" + gpkg + "' < '" + file("endless.sql") + "'"},
                         file("sqlite.log")),
              0)
        << slurp(file("sqlite.log"));
    // A budget of 300 ms keeps the test from waiting for the default one to run out.
    TsqlGuard::setBudgetMs(300);
    answers.push_back({gpkg, {}});
    choose(1, 500);
    // Put back before the checks, not after them: the budget is shared by the whole process, and a
    // failing ASSERT leaves the test at once, which would leave later tests with 300 ms.
    TsqlGuard::setBudgetMs(TsqlGuard::defaultBudgetMs);
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_NE(messages[0].find("does not end"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "invalid file: " + gpkg);
    EXPECT_EQ(page->g, nullptr);
}

TEST_F(VecPageTest, TheDirectoryImportWritesWhatItReadsAndNamesWhatItCouldNot) {
    const std::string in = file("in/");
    const std::string out = file("out/");
    fs::create_directories(in);
    fs::create_directories(out);
    // The name has two dots, so taking everything after the first one as the extension would give
    // a.dra in place of a.b.dra.
    ogr2ogr(kGridJson, in + "a.b.shp", {"-f", "ESRI Shapefile", "-where", "use='road'"});
    ogr2ogr(kGridJson, in + "fields.shp", {"-f", "ESRI Shapefile", "-where", "use<>'road'"});
    std::ofstream(in + "broken.shp") << "garbage";
    // A truncated copy of a good file.
    {
        const std::string good = slurp(in + "fields.shp");
        // A shapefile starts with a header of 100 bytes, so 120 bytes keep the header whole and
        // break off 20 bytes into the first record. The file looks right when opened and fails
        // only while its shapes are read, unlike broken.shp, which fails at once.
        std::ofstream(in + "short.shp", std::ios::binary) << good.substr(0, 120);
        // The index and the attribute table are copied whole, so the shortened .shp is the one
        // thing wrong with this set.
        fs::copy_file(in + "fields.shx", in + "short.shx");
        fs::copy_file(in + "fields.dbf", in + "short.dbf");
    }
    // Stands under the name the import would use for broken.shp. It must survive unchanged, so the
    // target may not be opened for writing before the source has been read.
    std::ofstream(out + "broken.dra") << "an older drawing";
    answers.push_back({in, {}});
    answers.push_back({out, {}});
    choose(1, 900);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_TRUE(requests[1].allowNewDir);
    EXPECT_EQ(requests[1].title, "Choose directory for new \"dra\" files");
    EXPECT_TRUE(fs::exists(out + "a.b.dra")) << "only the extension is replaced";
    EXPECT_TRUE(fs::exists(out + "fields.dra"));
    EXPECT_FALSE(fs::exists(out + "short.dra"));
    EXPECT_EQ(slurp(out + "broken.dra"), "an older drawing");
    // One message covers the whole run: both bad files are named in it, and the good ones are
    // converted although others fail.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("broken.shp"), std::string::npos);
    EXPECT_NE(messages[0].find("short.shp"), std::string::npos);
    auto fields = readBack(out + "fields.dra");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->count(), 2);

    // A folder without shapefiles writes nothing and says nothing.
    messages.clear();
    fs::create_directories(file("empty/"));
    fs::create_directories(file("out2/"));
    answers.push_back({file("empty/"), {}});
    answers.push_back({file("out2/"), {}});
    choose(1, 900);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::is_empty(file("out2/")));
}

TEST_F(VecPageTest, ChosenFeaturesAreWrittenWholeWhateverTheViewShows) {
    // A DXF file of two layers: its layer list is the feature list.
    const std::string dxf = file("layers.dxf");
    ogr2ogr(R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"roads"},"geometry":{"type":"LineString","coordinates":[[400000,300000],[400500,300000]]}},
{"type":"Feature","properties":{"Layer":"tracks"},"geometry":{"type":"LineString","coordinates":[[400000,300100],[400500,300100]]}}]})",
            dxf, {"-f", "DXF"});
    answers.push_back({dxf, {}});
    choose(1, 7);
    ASSERT_NE(page->g, nullptr);
    r_utility::TsavePanel& sp = *page->savepanel;
    ASSERT_EQ(sp.listBox->count(), 2);
    EXPECT_EQ(sp.listBox->items()[1], "tracks");
    // Takes "tracks" out of the choice; the click on the list then tells the panel of the change.
    // "roads" at northing 300000 stays, and the last check tells it from "tracks" at 300100.
    sp.listBox->setSelected(1, false);
    sp.doClick(sp.listBox);
    // The preview moved far from the drawing: nothing of it is visible at the save.
    page->vp->view->centrex = 0;
    page->vp->view->centrey = 0;
    page->vp->redraw();
    ASSERT_TRUE(save(file("roads.dra")));
    auto back = readBack(file("roads.dra"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count(), 1);
    EXPECT_DOUBLE_EQ(back->getItem(0)->xy[0][0].y, 300000);
}

TEST_F(VecPageTest, ThePreviewGhostsWhatIsNotChosenAndDrawsTheRest) {
    // A style set made for this test takes the place of the global one while drawing, so the
    // colours do not depend on what ran before. The old pointer is kept and put back before the
    // checks, since the global would otherwise outlive the object it points to.
    auto styles = std::make_unique<TmicroStyle>();
    TmicroStyle* saved = r_microStyle::sysMs;
    r_microStyle::sysMs = styles.get();
    TgobArray two;
    // Two shapes, 100 wide and 60 high, with left edges at x = 20 and x = 180 and a gap of 60
    // between them. The darkness check further down looks at those two edges.
    for (const double x : {20.0, 180.0}) {
        two.add(obPolygon, TpolyXyValues{{{x, 20}, {x, 80}, {x + 100, 80}, {x + 100, 20}, {x, 20}}})
            ->updateBounds();
    }
    two.updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(two, file("two.dra")));
    answers.push_back({file("two.dra"), {}});
    choose(3, 301);
    ASSERT_NE(page->extractPanel, nullptr);
    // The first square picked by hand.
    page->extractPanel->selectPage->manualSelect(TgobSelectPage::selPoint, {{70, 50}}, true, 1, 0);
    // A view of one metre per pixel whose pixel columns are the world's x.
    Tbm24 bm;
    bm.setsize(300, 100);
    bm.fillWhite();
    plat::gfx::Canvas canvas(bm.getBMdc());
    Tview view;
    view.box = {0, 0, 300, 100};
    // One pixel per millimetre at 1:1000 makes a pixel one metre. The box is 300 by 100 and
    // centred on 150, 50, so world x = 0 falls on column 0 and an edge at x = 180 on column 180.
    view.setppmm(1);
    view.setscale(1000);
    view.centrex = 150;
    view.centrey = 50;
    view.canvas = &canvas;
    view.fbm24 = &bm;
    view.fbm = bm.getBitmap();
    page->doDraw(&view);
    r_microStyle::sysMs = saved;
    // The darkest pixel across each square's left edge at mid-height.
    auto darkest = [&](int32_t x0) {
        int32_t least = 255 * 3;
        for (int32_t x = x0 - 2; x <= x0 + 2; ++x) {
            Tbgr c;
            bm.getPixel(x, 50, c);
            least = std::min(least, c.r + c.g + c.b);
        }
        return least;
    };
    EXPECT_LT(darkest(20), 3 * 200) << "the chosen square is drawn normally";
    // An exact value: 750 is just below the 765 of blank paper, so the shape was drawn but
    // faintly, and far above the limit of 600 used for the chosen one.
    EXPECT_EQ(darkest(180), 3 * 250) << "the other in the ghost colour";
    EXPECT_EQ(page->g->getItem(0)->state, Tvecpanel::kIn);
    EXPECT_EQ(page->g->getItem(1)->state, Tvecpanel::kGhost);
    // Closing ends the route: objects and panels go, the preview hides.
    page->doClose(nullptr);
    EXPECT_EQ(page->g, nullptr);
    EXPECT_EQ(page->extractPanel, nullptr);
    EXPECT_EQ(page->vps, nullptr);
    EXPECT_FALSE(preview->visible());
    EXPECT_EQ(preview->viewPanel(), page->vp);
}

TEST_F(VecPageTest, TheGeoPackageTablesChosenAreTheOnesSaved) {
    const std::string gpkg = file("two.gpkg");
    ogr2ogr(kGridJson, gpkg,
            {"-f", "GPKG", "-nln", "fields", "-nlt", "POLYGON", "-where", "use<>'road'"});
    ogr2ogr(kGridJson, gpkg,
            {"-update", "-append", "-nln", "lanes", "-nlt", "LINESTRING", "-where", "use='road'"});
    answers.push_back({gpkg, {}});
    choose(1, 500);
    ASSERT_NE(page->g, nullptr);
    EXPECT_EQ(page->g->count(), 3);
    r_utility::TsavePanel& sp = *page->savepanel;
    ASSERT_EQ(sp.listBox->count(), 2);
    // The lines carry the object type before the table name, and the list follows the order in
    // which the tables were written.
    EXPECT_EQ(sp.listBox->items()[0], "polygons - fields");
    EXPECT_EQ(sp.listBox->items()[1], "lines - lanes");
    sp.listBox->setSelected(0, false);
    sp.doClick(sp.listBox);
    // The save applies the pending choice first: the lanes table alone.
    ASSERT_TRUE(save(file("lanes.dra")));
    // The page's own array shrinks from three objects to one as well, so the choice is applied to
    // what the page holds and not just filtered while the file is written.
    EXPECT_EQ(page->g->count(), 1);
    auto back = readBack(file("lanes.dra"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count(), 1);
    EXPECT_EQ(back->getItem(0)->obType(), obLine);
}

TEST_F(VecPageTest, SavingIntoAReadOnlyFolderSaysWhyAndShowsNoDone) {
    const std::string source = file("lines.shp");
    // The source is made while the process still has its normal rights and before the folder is
    // locked; only the import and the save run without them.
    ogr2ogr(kGridJson, source, {"-f", "ESRI Shapefile", "-where", "use='road'"});
    const std::string locked = file("locked/");
    fs::create_directories(locked);
    giveTreeToUnprivileged(home->path());
    // Mode bits do not hold back root, so as root the locked folder would still take the file and
    // the test would prove nothing. The steps therefore run as an ordinary user. They report by
    // returning a text, empty when everything held, and the check on it is made outside.
    const std::string failure = runUnprivileged([&]() -> std::string {
        ::chmod(locked.c_str(), 0555);
        answers.push_back({source, {}});
        choose(1, 6);
        if (!page->savepanel || !page->g)
            return "not imported";
        if (save(locked + "x.dra"))
            return "DONE shown";
        if (messages.empty())
            return "no reason given";
        if (fs::exists(locked + "x.dra"))
            return "file written";
        return {};
    });
    EXPECT_EQ(failure, "");
}

// ---- the save options panel

class SavePanelTest : public PagesFixture {
protected:
    // Here the panel stands alone, without a page. onResult, which in use leads to the code that
    // writes the file, leads to written() instead, so a test decides whether the write succeeds.
    void SetUp() override {
        PagesFixture::SetUp();
        panel = new r_utility::TsavePanel(form.get());
        panel->setParent(form.get());
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++dones; };
        panel->onResult = {this, &SavePanelTest::written};
    }
    void TearDown() override {
        delete panel;
        r_LL::freeLL2();
        PagesFixture::TearDown();
    }
    // Plays the part of the writer. It notes how many features are chosen at the moment of
    // writing, which shows whether pending changes were applied first, and sets saved, from which
    // the panel decides whether to report that it is done.
    void written(plat::TObject*) {
        selectedAtSave = panel->fsel.count();
        panel->saved = writeSucceeds;
    }
    r_utility::TsavePanel* panel = nullptr;
    // Stays at -1 until written() runs, so a save that never reached the writer differs from one
    // with nothing chosen, which gives 0.
    int selectedAtSave = -1;
    bool writeSucceeds = true;
};

TEST_F(SavePanelTest, AFeatureListOfOneEmptyEntryHidesTheListAndItsButtons) {
    plat::TStringList one;
    one.add("");
    panel->setfeat(&one);
    EXPECT_FALSE(panel->listBox->visible());
    EXPECT_FALSE(panel->allBut->visible());
    EXPECT_EQ(panel->height(), os->gp(60));
    plat::TStringList two;
    two.add("a");
    two.add("b");
    panel->setfeat(&two);
    EXPECT_TRUE(panel->listBox->visible());
    // A fresh list starts with everything chosen, so saving at once writes all of it and the user
    // takes entries away.
    EXPECT_EQ(panel->listBox->selCount(), 2);
}

TEST_F(SavePanelTest, GeoPackageEntriesShowTheirTypeWordOnce) {
    EXPECT_EQ(r_utility::TsavePanel::gpkgLine("polygons - fields", obPolygon), "polygons - fields");
    EXPECT_EQ(r_utility::TsavePanel::gpkgLine("roads", obLine), "roads (line)");
    // Set before setfeat(), because the type decides how the entries are worded when the list is
    // filled.
    panel->ftype = 211;
    plat::TStringList f;
    // add() returns the new entry's index and the object type is stored as its tag. isSelectedId()
    // goes by that tag, so it works whatever the line says.
    f.setTag(f.add("points - wells"), obPoint);
    f.setTag(f.add("tracks"), obLine);
    panel->setfeat(&f);
    EXPECT_EQ(panel->listBox->items()[0], "points - wells");
    EXPECT_EQ(panel->listBox->items()[1], "tracks (line)");
    EXPECT_TRUE(panel->isSelectedId(obLine));
    // A new choice keeps the entries as the page listed them, not the lines shown.
    panel->listBox->setSelected(0, false);
    panel->doClick(panel->listBox);
    // The click on the list only marks a change as pending; this one applies it. "tracks" must
    // then be found by its own name although the list shows "tracks (line)", so the match cannot
    // be made on the shown text.
    panel->doClick(panel->updateBut);
    EXPECT_TRUE(panel->isSelected("tracks"));
    EXPECT_FALSE(panel->isSelectedId(obPoint));
}

TEST_F(SavePanelTest, PendingChangesCountBeforeTheFileIsWrittenAndDoneOnlyWhenWritten) {
    plat::TStringList f;
    for (const char* s : {"a", "b", "c"})
        f.add(s);
    panel->setfeat(&f);
    panel->listBox->setSelected(1, false);
    panel->doClick(panel->listBox);
    // The change is pending but not applied, and the update button is deliberately not clicked.
    // The save that follows has to apply it, so the writer sees 3 - 1 = 2 features.
    EXPECT_TRUE(panel->updateBut->enabled());
    panel->saveBut->fname = file("x.dra");
    panel->doClick(panel->saveBut);
    EXPECT_EQ(selectedAtSave, 2);
    EXPECT_FALSE(panel->isSelected("b"));
    EXPECT_EQ(dones, 1);
    // The second save uses the same name but the writer now reports failure. dones stays at 1, and
    // the single message in total shows that the first save gave none.
    writeSucceeds = false;
    panel->doClick(panel->saveBut);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(messages.size(), 1U);
}

TEST_F(SavePanelTest, ADegreeFormatShowsTheProjectionAndGrowsThePanel) {
    TgobArray g;
    const std::string csv = file("p.csv");
    std::ofstream(csv) << "x,y\n1,2\n";
    panel->csv = std::make_unique<TGobCsv>(&g);
    panel->csv->setname(csv);
    panel->setcols(&panel->csv->fields);
    // Taken after setcols(), which lays the panel out for a CSV file, so the growth measured next
    // comes from the projection controls alone.
    const int32_t before = panel->height();
    EXPECT_FALSE(panel->projBox->visible());
    panel->formatBox->setselid(1);
    panel->doClick(panel->formatBox);
    EXPECT_TRUE(panel->projBox->visible());
    EXPECT_EQ(panel->height(), before + os->gp(96));
    EXPECT_EQ(panel->csv->numFormat, 1U);
    // Back to plain numbers: the box must go and the height return to exactly its earlier value,
    // so that switching to and fro does not let the panel grow a little each time.
    panel->formatBox->setselid(0);
    panel->doClick(panel->formatBox);
    EXPECT_FALSE(panel->projBox->visible());
    EXPECT_EQ(panel->height(), before);
    // A new layout takes the stored projection again.
    panel->projType = 66;
    r_base::settings().writestring("preferences", "projection", projString(66, 0));
    panel->doResize();
    EXPECT_EQ(panel->projType, 66);
    // The panel still holds 66 here and nothing sets projType by hand, so the 0 that follows can
    // come only from doResize() reading the preference again.
    r_base::settings().writestring("preferences", "projection", "UK National Grid");
    panel->doResize();
    EXPECT_EQ(panel->projType, 0);
}

} // namespace
} // namespace qv::test

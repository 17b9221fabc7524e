// The export and extract panels of the vector page: every export target written and read back
// by ogrinfo or python3's csv module, the options each target offers, and the extracts read back.

#include "PagesFixture.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TsidePage.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/r_LL.h"
#include "coords/r_coords.h"
#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "navigation/TfieldSelectPage.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "objects/TreadDra2.h"
#include "utilities/pages/TexportPanel.h"
#include "utilities/pages/TextractPanel.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Drives the export and extract panels as a user would: a test sets a control, sends the panel the
// matching click, and then checks the files on disk with outside programs or the drawing reader.
// Both fixtures share one small drawing of two touching squares, a line and a point, whose single
// column tells the objects apart in whatever comes back. Messages and "DONE" calls from the panels
// land in the shared messages and dones, so tests clear or compare them around each save. The ring
// helper returns five points, the first repeated as the last to close the square.
Txyvalues square(double x, double y, double w) {
    return {{x, y}, {x, y + w}, {x + w, y + w}, {x + w, y}, {x, y}};
}

class ExportPanelTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // The panel looks up stored .prj files here, so the folder and its one file are in place
        // before the panel is made.
        os->epsgDir = home->path() + "/epsg/";
        std::filesystem::create_directories(os->epsgDir);
        home->writeFile("epsg/29902.prj", kIrishPrj);
        // Objects in the middle of Great Britain, with a column whose name has lower case.
        g.addColumn("LandUse", "", 1U);
        add(obPolygon, square(400000, 300000, 100), "field one", "wood");
        add(obPolygon, square(400100, 300000, 100), "field two", "grass");
        add(obLine, {{400000, 300200}, {400300, 300200}}, "lane", "road");
        add(obPoint, {{400050, 300300}}, "well", "water");
        g.updateBounds();
        panel = new TexportPanel(form.get());
        panel->setParent(form.get());
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++dones; };
        // The counts are set by hand and must match the objects added above; setType reads them to
        // decide which object types to offer.
        panel->polycnt = 2;
        panel->linecnt = 1;
        panel->pointcnt = 1;
        // The GeoPackage layer names are built from this prefix with the space turned into an
        // underscore, as in My_Fields_Polygon.
        panel->sourcePrefix = "My Fields";
        panel->setG(&g);
    }
    // The panel goes first, while the base fixture is still up and the drawing it points to still
    // exists; g is a member and outlives TearDown.
    void TearDown() override {
        delete panel;
        r_LL::freeLL2();
        PagesFixture::TearDown();
    }
    // Adds an object with a single part. Column 0 is LandUse, so addColumn has to come before the
    // first call.
    Tgob& add(int32_t type, const Txyvalues& ring, const std::string& caption,
              const std::string& use) {
        Tgob* gob = g.add(type, TpolyXyValues{ring});
        gob->fcaption = caption;
        gob->setcol(0, use);
        gob->updateBounds();
        return *gob;
    }
    // Tests that change an option before saving call setType themselves, then the option, then
    // save.
    bool exportTo(int32_t type, const std::string& name) {
        panel->setType(type);
        return save(name);
    }
    // Presets the file name on the button and clicks it. True means exactly one more "DONE" than
    // before: with dones at 3, only 4 counts as success, so a refused save and a doubled report
    // both give false.
    bool save(const std::string& name) {
        panel->saveBut->fname = file(name);
        const int before = dones;
        panel->doClick(panel->saveBut);
        return dones == before + 1;
    }
    // Takes the entry's id, not its position in the list. The click is passed on by hand so that
    // the panel's own handler acts on the new selection.
    void choose(TcomboBox* c, int32_t id) {
        c->setselid(id);
        panel->doClick(c);
    }
    // Returns ogrinfo's listing of every layer and feature, with the file opened read-only. The
    // output file has the same name on each call, so its text is read back at once.
    std::string ogr(const std::string& name, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"ogrinfo", "-ro", "-al"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(file(name));
        const std::string out = file("ogr.out");
        // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions that return
        // void. After a failure the caller still gets whatever was printed.
        EXPECT_EQ(runProgramSplit(args, out, file("ogr.err")), 0) << slurp(file("ogr.err"));
        return slurp(out);
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // Deliberately not a real projection definition: finding this very text beside a shapefile
    // proves the stored file was copied and not generated.
    static constexpr const char* kIrishPrj = "PROJCS[\"made here for the Irish grid\"]";
    TgobArray g;
    TexportPanel* panel = nullptr;
};

TEST_F(ExportPanelTest, EveryTargetIsWrittenAndReadBack) {
    struct Row {
        const char* name;
        int32_t type;
        const char* file;
        std::vector<const char*> lines; // what ogrinfo shows
    };
    // A shapefile holds one geometry type, so only the two polygons are counted there, while DXF,
    // MapInfo and KML take all four objects. The GeoPackage splits them into one layer per type.
    const Row rows[] = {
        {"shapefile",
         TexportPanel::kShape,
         "out.shp",
         {"Geometry: Polygon", "Feature Count: 2", "LandUse (String) = wood"}},
        {"DXF", TexportPanel::kDxf, "out.dxf", {"Feature Count: 4", "Layer (String) = "}},
        {"MapInfo",
         TexportPanel::kMif,
         "out.mif",
         {"Feature Count: 4", "LandUse (String) = grass"}},
        {"KML", TexportPanel::kKml, "out.kml", {"Feature Count: 4", "Name (String) = lane"}},
        {"GPX", TexportPanel::kGpx, "out.gpx", {"Layer name: waypoints", "Layer name: routes"}},
        {"OSM", TexportPanel::kOsm, "out.osm", {"Layer name: points", "Layer name: lines"}},
        {"GeoPackage",
         TexportPanel::kGpkg,
         "out.gpkg",
         {"Layer name: My_Fields_Polygon", "Layer name: My_Fields_Line",
          "Layer name: My_Fields_Point", "LandUse (String) = water", "ID[\"EPSG\",27700]]"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared for each target so that the message shown on failure belongs to this export.
        messages.clear();
        ASSERT_TRUE(exportTo(r.type, r.file)) << (messages.empty() ? "" : messages[0]);
        const std::string text = ogr(r.file);
        for (const char* line : r.lines)
            EXPECT_TRUE(has(text, line)) << line << "\n" << text.substr(0, 3000);
    }

    // CSV: every object a row under one header, as python3's csv module reads it.
    ASSERT_TRUE(exportTo(TexportPanel::kCsv, "out.csv"));
    const std::string script = file("rows.py");
    // The script prints the number of rows, the position of the LandUse column and that column's
    // values joined by bars. Looking the column up by name keeps the test independent of where it
    // stands in the header.
    home->writeFile("rows.py", "import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline='',"
                               "encoding='utf-8')))\n"
                               "print(len(rows));print(rows[0].index('LandUse'));"
                               "print('|'.join(r[rows[0].index('LandUse')] for r in rows[1:]))\n");
    ASSERT_EQ(
        runProgramSplit({"python3", script, file("out.csv")}, file("csv.out"), file("csv.err")), 0)
        << slurp(file("csv.err"));
    const std::string csv = slurp(file("csv.out"));
    // One header and four objects make five rows; the values below must come in the order the
    // objects were added.
    EXPECT_TRUE(has(csv, "5\n")) << csv;
    EXPECT_TRUE(has(csv, "wood|grass|road|water")) << csv;
}

// The steps share one panel, so counts, projection and stored settings carry over from one to the
// next; moving a step can change what a later one starts from.
TEST_F(ExportPanelTest, TargetOptions) {
    // Shapefile: the object types the drawing holds, polygons first; lower-case names allowed.
    panel->setType(TexportPanel::kShape);
    ASSERT_NE(panel->typeBox, nullptr);
    EXPECT_EQ(panel->typeBox->count(), 3);
    // The ids are object types: 6 is the polygon here, 1 gives points and 2 lines further down.
    EXPECT_EQ(panel->obType, 6);
    EXPECT_TRUE(panel->typeBox->visible());
    EXPECT_TRUE(panel->lowerBox->checked());
    choose(panel->typeBox, 1);
    ASSERT_TRUE(save("points.shp"));
    std::string text = ogr("points.shp");
    EXPECT_TRUE(has(text, "Geometry: Point")) << text;
    EXPECT_TRUE(has(text, "Feature Count: 1")) << text;
    // The type is still the point, so upper.shp holds the well; only the spelling of the column
    // name changes, from LandUse to LANDUSE.
    panel->lowerBox->setchecked(false);
    ASSERT_TRUE(save("upper.shp"));
    text = ogr("upper.shp");
    EXPECT_TRUE(has(text, "LANDUSE (String)")) << text;

    // A drawing of lines alone: no list, lines written.
    panel->polycnt = panel->pointcnt = 0;
    // The height is taken after setType, which lays the panel out afresh from the counts.
    const int32_t shortHeight = [&] {
        panel->setType(TexportPanel::kShape);
        return panel->height();
    }();
    EXPECT_FALSE(panel->typeBox->visible());
    EXPECT_EQ(panel->obType, 2);
    ASSERT_TRUE(save("lines.shp"));
    EXPECT_TRUE(has(ogr("lines.shp"), "Geometry: Line String"));
    panel->polycnt = 2;
    panel->setType(TexportPanel::kShape);
    // With polygons back beside the lines there are two types to choose from, so the list returns
    // and the panel grows by its row.
    EXPECT_EQ(panel->height(), shortHeight + os->gp(40));

    // The Irish grid copies the stored .prj of EPSG 29902; the stored export projection is the
    // name of the panel's EPSG code, which the list alone does not change.
    panel->setType(TexportPanel::kShape);
    choose(panel->projBox, 66);
    EXPECT_FALSE(panel->epsgBox->visible());
    ASSERT_TRUE(save("irish.shp"));
    EXPECT_EQ(slurp(file("irish.prj")), kIrishPrj);
    EXPECT_EQ(r_base::settings().readString("preferences", "projection", ""),
              projString(66, panel->epsgcode));
    // Only this entry shows the box for a free EPSG code; a code entered there reaches epsgcode
    // and sourceEpsg through the click.
    choose(panel->projBox, TexportPanel::kEpsgEntry);
    EXPECT_TRUE(panel->epsgBox->visible());
    panel->epsgBox->setCode(2157);
    panel->doClick(panel->epsgBox);
    EXPECT_EQ(panel->epsgcode, 2157);
    EXPECT_EQ(panel->sourceEpsg(), 2157);
    // "undefined XY": the shapefile without a .prj.
    choose(panel->projBox, TexportPanel::kUndefinedXY);
    ASSERT_TRUE(save("plain.shp"));
    EXPECT_FALSE(std::filesystem::exists(file("plain.prj")));

    // DXF: the feature column names the layers, upper-cased.
    panel->setType(TexportPanel::kDxf);
    EXPECT_TRUE(panel->featBox->visible());
    EXPECT_FALSE(panel->descBox->visible());
    // Column 0 is LandUse, so each of the four objects lands on a layer of its own.
    choose(panel->featBox, 0);
    ASSERT_TRUE(save("layers.dxf"));
    text = ogr("layers.dxf");
    for (const char* layer : {"Layer (String) = WOOD", "Layer (String) = GRASS",
                              "Layer (String) = ROAD", "Layer (String) = WATER"})
        EXPECT_TRUE(has(text, layer)) << layer << "\n" << text;

    // KML with the lists untouched: no feature, description or z columns.
    panel->setType(TexportPanel::kKml);
    // The DXF step had picked column 0; setType puts the choice back to -99, which stands for no
    // column.
    EXPECT_EQ(panel->featCol, -99);
    EXPECT_TRUE(panel->descBox->visible());
    EXPECT_FALSE(panel->zBox->visible());
    // The last shapefile was saved as "undefined XY", a choice that is stored and that KML
    // refuses, so a real projection is chosen again before saving.
    choose(panel->projBox, 0);
    ASSERT_TRUE(save("plain.kml"));
    const std::string kml = slurp(file("plain.kml"));
    size_t plain = 0;
    // Counts the default style references, one for each of the four objects; the search resumes
    // one character past the last hit, so it always moves on.
    for (size_t at = kml.find("<styleUrl>#default</styleUrl>"); at != std::string::npos;
         at = kml.find("<styleUrl>#default</styleUrl>", at + 1))
        ++plain;
    EXPECT_EQ(plain, 4U) << kml;
    EXPECT_FALSE(has(kml, "wood"));
    EXPECT_FALSE(has(kml, "<description>field")) << kml;
    // GPX offers the z column too.
    panel->setType(TexportPanel::kGpx);
    EXPECT_TRUE(panel->zBox->visible());
}

TEST_F(ExportPanelTest, UndefinedXYIsRefusedWhereItMustConvert) {
    // A written export ends the route through the fly-out panel's close event; a refused one
    // leaves it open.
    auto* popOut = new TsidePopOut(form.get());
    // An event is a pair of object and method, so a small local type with a matching method
    // records who sent the close.
    struct Ends {
        std::vector<plat::TObject*> senders;
        void close(plat::TObject* sender) { senders.push_back(sender); }
    } ends;
    popOut->onClose = {&ends, &Ends::close};
    panel->setPopOut(popOut);
    panel->setType(TexportPanel::kGpkg);
    choose(panel->projBox, 0);
    ASSERT_TRUE(save("ok.gpkg"));
    EXPECT_EQ(ends.senders, (std::vector<plat::TObject*>{panel}));

    // These targets need a known source projection. The shapefile is not among them: it is written
    // without a .prj instead.
    for (const int32_t type : {TexportPanel::kGpkg, TexportPanel::kKml, TexportPanel::kGpx,
                               TexportPanel::kOsm, TexportPanel::kMif}) {
        SCOPED_TRACE(type);
        panel->setType(type);
        choose(panel->projBox, TexportPanel::kUndefinedXY);
        messages.clear();
        const std::string name = "undefined." + std::to_string(type);
        EXPECT_FALSE(save(name));
        EXPECT_EQ(messages.size(), 1U);
        EXPECT_FALSE(std::filesystem::exists(file(name)));
    }
    // Still the one close from ok.gpkg: none of the five refusals added another.
    EXPECT_EQ(ends.senders.size(), 1U);
    // The choice is stored, so the next export offers it again.
    panel->setType(TexportPanel::kGpkg);
    EXPECT_EQ(panel->projBox->getselId(), TexportPanel::kUndefinedXY);
    // The fly-out goes before the panel, which must drop its pointer to it, or TearDown would
    // delete a panel still holding a dead address.
    delete popOut;
    EXPECT_EQ(panel->sidePopOut, nullptr);
}

TEST_F(ExportPanelTest, AnExportIntoAReadOnlyFolderSaysWhyAndWritesNothing) {
    const std::string dir = file("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // Comes after mkdir so that the locked folder is handed over too; only its owner or root may
    // change its mode. The export runs unprivileged because root would write into a read-only
    // folder regardless.
    giveTreeToUnprivileged(home->path());
    // Problems are collected as text and returned, so an empty string means that every target
    // behaved and anything else names the target and what went wrong.
    const std::string failure = runUnprivileged([&]() -> std::string {
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod";
        std::string out;
        for (const int32_t type :
             {TexportPanel::kShape, TexportPanel::kDxf, TexportPanel::kMif, TexportPanel::kCsv,
              TexportPanel::kKml, TexportPanel::kGpx, TexportPanel::kOsm, TexportPanel::kGpkg}) {
            panel->setType(type);
            messages.clear();
            const std::string name = "locked/out." + std::to_string(type);
            if (save(name))
                out += "DONE for " + std::to_string(type) + "; ";
            if (messages.size() != 1 || messages[0].find(dir) == std::string::npos)
                out += "no reason for " + std::to_string(type) + "; ";
            // Lists the whole folder instead of testing for one name, since some targets write
            // several files beside each other.
            for (const auto& e : std::filesystem::directory_iterator(dir))
                out += "left " + e.path().filename().string() + "; ";
        }
        return out;
    });
    EXPECT_EQ(failure, "");
}

// Builds on the export fixture for its drawing, so both panels are alive in these tests and report
// into the same messages and dones.
class ExtractPanelTest : public ExportPanelTest {
protected:
    void SetUp() override {
        ExportPanelTest::SetUp();
        extract = new TextractPanel(form.get());
        extract->setParent(form.get());
        extract->onMessage = [this](const std::string& t) { messages.push_back(t); };
        extract->onDone = [this] { ++dones; };
        extract->setG(&g);
    }
    // Reverse order of SetUp: the extract panel goes before the base fixture removes the export
    // panel and the rest.
    void TearDown() override {
        delete extract;
        ExportPanelTest::TearDown();
    }
    // A failed read marks the test as failed but still returns an array, so the caller never gets
    // null and should check the count before taking items.
    std::unique_ptr<TgobArray> readBack(const std::string& name) {
        auto out = std::make_unique<TgobArray>();
        TreadDra2 reader;
        EXPECT_TRUE(reader.Read(*out, file(name))) << name;
        return out;
    }
    TextractPanel* extract = nullptr;
};

TEST_F(ExtractPanelTest, ByCriteriaByBoxAndByValue) {
    // 301 by a drawn box: the objects inside it are marked and saved, and the page hears of it.
    int updates = 0;
    struct Hit {
        int* n;
        void hit(plat::TObject*) { ++*n; }
    } hit{&updates};
    extract->onUpdate = {&hit, &Hit::hit};
    extract->setcode(301);
    EXPECT_TRUE(extract->selectPage->visible());
    EXPECT_FALSE(extract->selectPage2->visible());
    // The box covers only the lower left quarter of field one, which runs from 400000 to 400100,
    // so a partly covered object counts. Field two starts at x 400100, the lane lies at y 300200
    // and the well at 300300, all outside.
    extract->selectPage->manualSelect(TgobSelectPage::selBox, {{399990, 299990}, {400050, 300050}},
                                      true, 1, 0);
    extract->selectPage->refresh();
    extract->saveBut->fname = file("box.dra");
    extract->doClick(extract->saveBut);
    EXPECT_EQ(dones, 1);
    auto back = readBack("box.dra");
    std::vector<std::string> captions;
    for (int32_t i = 0; i < back->getcount(); ++i)
        captions.push_back(back->getItem(i)->fcaption);
    EXPECT_EQ(captions, (std::vector<std::string>{"field one"}));

    // 301 by criteria: the objects whose column equals "road".
    extract->setG(&g);
    TgobSelectItem* row = extract->selectPage->addCriterion();
    ASSERT_TRUE(row->chooseAttribute(0));
    row->operatorBox->setselid(filterop::equal);
    row->valEdit->settext("road");
    // Reset so that the check below sees only updates caused by the criteria.
    updates = 0;
    extract->selectPage->refresh();
    EXPECT_GE(updates, 1);
    extract->saveBut->fname = file("road.dra");
    extract->doClick(extract->saveBut);
    back = readBack("road.dra");
    ASSERT_EQ(back->getcount(), 1);
    EXPECT_EQ(back->getItem(0)->fcaption, "lane");

    // 302: one file per value of the chosen field, named after the save name.
    extract->setcode(302);
    EXPECT_TRUE(extract->selectPage2->visible());
    extract->selectPage2->fieldBox->setItemID(0);
    extract->selectPage2->doClick(extract->selectPage2->fieldBox);
    ASSERT_EQ(extract->selectPage2->field(), 0);
    extract->saveBut->fname = file("split.dra");
    extract->doClick(extract->saveBut);
    // The third save in this test: splitting into four files still says "DONE" once.
    EXPECT_EQ(dones, 3);
    for (const char* value : {"wood", "grass", "road", "water"}) {
        auto part = readBack(std::string("split-") + value + ".dra");
        ASSERT_EQ(part->getcount(), 1) << value;
        EXPECT_EQ(part->getItem(0)->getcol(0), value);
    }
}

TEST_F(ExtractPanelTest, AnExtractIntoAReadOnlyFolderSaysWhyAndWritesNothing) {
    const std::string dir = file("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    giveTreeToUnprivileged(home->path());
    const std::string failure = runUnprivileged([&]() -> std::string {
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod";
        std::string out;
        for (const int32_t code : {301, 302}) {
            extract->setcode(code);
            // Everything is reset for each code, since 301 gives its reason through onMessage and
            // 302 through reports, and a leftover from the first round would hide a silent second
            // one.
            messages.clear();
            reports.clear();
            dones = 0;
            extract->saveBut->fname = dir + "/part.dra";
            extract->doClick(extract->saveBut);
            if (dones != 0)
                out += "DONE for " + std::to_string(code) + "; ";
            const std::vector<std::string>& said = code == 301 ? messages : reports;
            if (said.empty() || said[0].find(dir) == std::string::npos)
                out += "no reason for " + std::to_string(code) + "; ";
            // The split would name its files after the values, not part.dra, so the folder is
            // listed rather than one name tested.
            for (const auto& e : std::filesystem::directory_iterator(dir))
                out += "left " + e.path().filename().string() + "; ";
        }
        return out;
    });
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test

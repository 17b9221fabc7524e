/*
 * Takes a layer's file through opening, re-reading, replacing and writing back, with real files in
 * the fixture's home folder. Most tests make a drawing with the fixture's helper, open it as a
 * TlayerFile, edit the objects in fg and set changed, then read the disk again to see what arrived
 * there. Edits reach the disk through updatefile or when the TlayerFile is freed while changed is
 * set, so several tests use an inner block to fix that moment, or clear changed first so that the
 * end of the scope writes nothing. GPX, GeoPackage, DXF and GML files are opened the same way but
 * differ in where their objects come from and what may be written. Click commands are tested here
 * too, as they draw their values from the file's columns and the layer's linked table.
 */
#include "foundation/FoundationFixture.h"

#include "coords/TlatLong2.h"
#include "data/TdataLinkLite.h"
#include "formats/TGpkgLayerDirect.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "page/TtokenMan.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Trecent.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "ukdata/TprojectionBase.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

// Binary mode keeps the bytes exact, so two results can be compared to prove that a file was not
// touched. A file that cannot be opened gives an empty string.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ring is closed by repeating its first corner: squareAt(100, 0, 10) goes (100,0), (100,10),
// (110,10), (110,0) and back to (100,0).
Txyvalues squareAt(double x, double y, double side) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

// Brings r_File up after the base fixture and takes it down before it, so its lifetime lies inside
// that of the base, and adds helpers that make drawings and look at them on disk.
class TlayerFileTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        r_File::initialization();
    }
    void TearDown() override {
        r_File::finalization();
        FoundationFixture::TearDown();
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    // A drawing of `squares` polygons 10 m wide, 100 m apart along x, each with a "name" value;
    // with `point` a point at the end.
    std::string drawing(const std::string& name, int squares, bool point = false) {
        TgobArray g;
        g.addColumn("name", "", 1);
        // Square i covers x from 100*i to 100*i + 10, so the right edge is 210 for three squares,
        // 310 for four and 410 for five. The x2 checks in the tests rest on this.
        for (int i = 0; i < squares; ++i)
            g.add(obPolygon, squareAt(100.0 * i, 0, 10))->setRawValue(0, "n" + std::to_string(i));
        // The point makes the drawing a mixed one, which turns fallPolys off when it is opened.
        if (point)
            g.addPoint(5, 500);
        // EXPECT is used because an ASSERT cannot return from a function that yields a value.
        // Saving under a name already in use replaces that drawing, and some tests do so while a
        // layer has it open.
        EXPECT_TRUE(r_Dra::SaveDraFile(g, path(name)));
        return path(name);
    }
    // Answers -1 for a drawing that cannot be read, to tell it from an empty one, which gives 0.
    // It reads into a collection of its own, so an open layer's objects play no part.
    static int32_t countOnDisk(const std::string& file) {
        TgobArray g;
        return r_Dra::ReadDra(g, file) ? g.count() : -1;
    }
    // Moves the file's date on by ten seconds. A rewrite straight after the layer's read could
    // otherwise carry a date too close to the first to count as newer.
    static void makeNewer(const std::string& file) {
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                                   std::chrono::seconds(10));
    }
};

TEST_F(TlayerFileTest, DrawingOpensWithBoundsColumnsAndTheRememberedLayout) {
    const std::string roads = drawing("roads.dra", 3);
    // The layout has to be stored before the file is opened, because the hidden flag and the width
    // of 150 are expected on the columns as soon as the constructor is done.
    r_File::obtainRecent().updateCol(roads, "name", false, 150, 1);
    TlayerFile f(roads);
    ASSERT_TRUE(f.fvalid) << f.lasterror;
    EXPECT_EQ(f.ftype, 1);
    EXPECT_EQ(f.count(), 3);
    EXPECT_TRUE(f.fallPolys);
    EXPECT_DOUBLE_EQ(f.x1, 0);
    EXPECT_DOUBLE_EQ(f.y1, 0);
    EXPECT_DOUBLE_EQ(f.x2, 210);
    EXPECT_DOUBLE_EQ(f.y2, 10);
    // For a drawing, getg hands out the very collection held in fg, not a copy.
    ASSERT_EQ(f.getg(), f.fg);
    ASSERT_NE(f.fcolumns, nullptr);
    ASSERT_EQ(f.fcolumns->count(), 1);
    EXPECT_EQ(f.fcolumns->a[0]->name, "name");
    EXPECT_TRUE(f.fcolumns->a[0]->hidden);
    EXPECT_EQ(f.fcolumns->a[0]->width, 150);
    EXPECT_EQ(f.fg->getItem(2)->rawValue(0), "n2");

    // One point beside one polygon is enough to make fallPolys false.
    TlayerFile mixed(drawing("mixed.dra", 1, true));
    EXPECT_FALSE(mixed.fallPolys);
}

TEST_F(TlayerFileTest, AClickChoiceFillsItsTokensFromTheLayerAndTheTokenManager) {
    // The file is opened on its own, outside a Tlayer, so no outside table is linked and the data
    // token below must fail.
    TlayerFile f(drawing("roads.dra", 2));
    ASSERT_TRUE(f.fvalid) << f.lasterror;
    TtokenMan tokens("", false);
    tokens.projectList().add("Owner=Council");
    // This token shares its name with the file's column. The first two cases show that the column
    // wins while it has a value; the last check empties the value and gets this one.
    tokens.projectList().add("name=fallback");
    TclickChoice click;
    click.option = TclickChoice::kWeb;
    // The click choice is given plain pointers to f and tokens. Both are declared before it and so
    // outlive it.
    click.layer = &f;
    click.tokens = &tokens;
    Tgob& first = *f.fg->getItem(0);
    struct Case {
        std::string command;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A column of the file, its name matched without regard to case.
        {"http://h/<name>", "http://h/n0"},
        {"http://h/<NAME>", "http://h/n0"},
        // A project token of the token manager.
        {"http://h/<owner>", "http://h/Council"},
        // No linked table: a data token makes no command.
        {"http://h/<data:name>", ""},
        {"http://h/<nothing>", ""},
    };
    for (const Case& c : cases) {
        click.commandLine = c.command;
        EXPECT_EQ(click.getCommand(first), c.expected) << c.command;
    }
    // An empty value falls back to the token of the same name.
    first.setRawValue(0, "");
    click.commandLine = "http://h/<name>";
    EXPECT_EQ(click.getCommand(first), "http://h/fallback");
}

// "<data:column>" tokens read the outside table linked to the file's layer, each object's row by
// the link's key; without a table, or a column of that name, they are not valid.
TEST_F(TlayerFileTest, DataTokensReadTheTableLinkedToTheLayer) {
    // The file is added through a Tlayer here, since the layer supplies the click choice and the
    // data link and points the click choice at the file.
    Tlayer layer;
    ASSERT_GE(layer.add(drawing("parcels.dra", 2)), 0);
    ASSERT_EQ(layer.getcount(), 1);
    TlayerFile& f = *layer.a.front();
    ASSERT_NE(layer.clickChoice, nullptr);
    ASSERT_NE(layer.dataLink, nullptr);
    TclickChoice& click = *layer.clickChoice;
    ASSERT_EQ(click.layer, &f);
    click.option = TclickChoice::kWeb;
    // The link object exists already but has no table, and that alone makes a data token invalid.
    EXPECT_FALSE(click.checkFormat("http://h/<data:owner>")) << "no table linked yet";

    // The rows stand in the opposite order to the objects, n1 before n0. Matching by row number
    // would give Bob for the first object; matching by key gives Ann.
    layer.dataLink->setfname(home->writeFile("owners.csv", "key,Owner\nn1,Bob\nn0,Ann\n"));
    ASSERT_TRUE(layer.dataLink->hasTable());
    // The internal field is the drawing's column and the external one the table's: object 0 holds
    // n0, which finds the row whose key is n0.
    layer.dataLink->setInternal("name");
    layer.dataLink->setExternal("key");
    struct Case {
        const char* format;
        bool valid;
    };
    // Column names match without regard to case. The name column belongs to the drawing and not to
    // the table, so asking for it as a data token is invalid, as is an empty column name.
    for (const Case& c : {Case{"http://h/<data:owner>", true}, Case{"http://h/<data:OWNER>", true},
                          Case{"http://h/<data:key>", true}, Case{"http://h/<data:name>", false},
                          Case{"http://h/<data:>", false}})
        EXPECT_EQ(click.checkFormat(c.format), c.valid) << c.format;
    // Both kinds of token are mixed in one command: the owner comes from the table and the name
    // from the object itself.
    click.commandLine = "http://h/<data:owner>/<name>";
    EXPECT_EQ(click.getCommand(*f.fg->getItem(0)), "http://h/Ann/n0");
    EXPECT_EQ(click.getCommand(*f.fg->getItem(1)), "http://h/Bob/n1");

    // The layer's link replaced by one without a table: the file follows it.
    layer.dataLink = std::make_unique<TdataLinkLite>();
    // The assignment freed the old link, so neither the check nor the command may still draw on
    // the former table. A token that cannot be filled empties the whole command instead of leaving
    // a gap in it.
    EXPECT_FALSE(click.checkFormat("http://h/<data:owner>"));
    EXPECT_EQ(click.getCommand(*f.fg->getItem(0)), "");
}

TEST_F(TlayerFileTest, MissingAndUnbuiltKindsOfFileAreRefusedWithAReason) {
    struct Case {
        std::string file;
        const char* reason;
    };
    // Apart from the missing drawing, the files exist and hold a single letter, so a familiar
    // extension is not enough to be accepted. The shapefile is refused over another file that
    // belongs with it, as a.shp itself is there.
    const Case cases[] = {
        {path("missing.dra"), "does not exist"},
        {home->writeFile("a.shp", "x"), "File missing: "},
        {home->writeFile("a.gpkg", "x"), "not a GeoPackage"},
        {home->writeFile("a.jpg", "x"), "no size or place that can be drawn"},
        {home->writeFile("lone.dxf", "x"), "not a DXF drawing"},
        {home->writeFile("a.txt", "x"), "not a file type"},
    };
    for (const Case& c : cases) {
        TlayerFile f(c.file);
        EXPECT_FALSE(f.fvalid) << c.file;
        EXPECT_NE(f.lasterror.find(c.reason), std::string::npos) << c.file << ": " << f.lasterror;
        // A refused file still answers count() with 0, so asking it needs no check of fvalid
        // first.
        EXPECT_EQ(f.count(), 0);
    }
    // A DXF is read through the drawing beside it, so a drawing left by a failed attempt could be
    // taken for the DXF's contents at the next opening.
    EXPECT_FALSE(std::filesystem::exists(path("lone.dra"))) << "nothing made beside the DXF";
}

// A GPX layer holds the file's waypoints and tracks in the project's grid, and reads the file
// again when it changes on disk.
TEST_F(TlayerFileTest, AGpxFileIsReadIntoTheProjectsGrid) {
    installLatLongConverter();
    TprojectionBase* saved = projection;
    auto base = std::make_unique<TprojectionBase>();
    // The global only borrows the object that base owns. The last line of the test puts the old
    // pointer back before base is freed.
    projection = base.get();
    const std::string file = home->writeFile(
        "walk.gpx", "<gpx><wpt lat=\"52.5\" lon=\"-1.5\"><name>stile</name></wpt>"
                    "<trk><trkseg><trkpt lat=\"52\" lon=\"-2\"/><trkpt lat=\"52.1\" lon=\"-2.1\"/>"
                    "</trkseg></trk></gpx>");
    TlayerFile f(file);
    ASSERT_TRUE(f.fvalid) << f.lasterror;
    // The waypoint is one object and the track with its two points is another.
    ASSERT_EQ(f.count(), 2);
    double x = 0;
    double y = 0;
    // The converter takes longitude first, then latitude. The expected place comes from the same
    // converter, so this proves that the file went through it, and the check on 100000 below rules
    // out degrees passed on unchanged.
    ASSERT_TRUE(base->fLL->getXY(-1.5, 52.5, x, y));
    EXPECT_DOUBLE_EQ(f.fg->getItem(0)->xy[0][0].x, x);
    EXPECT_DOUBLE_EQ(f.fg->getItem(0)->xy[0][0].y, y);
    EXPECT_GT(x, 100000) << "metres of the grid, not degrees";
    EXPECT_EQ(f.fg->getItem(0)->getcaption(), "stile");
    EXPECT_DOUBLE_EQ(f.x2, f.fg->x2);

    // A newer file on disk is read again.
    home->writeFile("walk.gpx", "<gpx><wpt lat=\"52.5\" lon=\"-1.5\"/><wpt lat=\"52\" "
                                "lon=\"-1\"/><wpt lat=\"52\" lon=\"-1.2\"/></gpx>");
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                               std::chrono::seconds(5));
    EXPECT_TRUE(f.refreshIfNewer());
    EXPECT_EQ(f.count(), 3);

    // Without a converter the degrees would be drawn as metres: the file is refused.
    base->fLL.reset();
    TlayerFile unplaced(file);
    EXPECT_FALSE(unplaced.fvalid);
    EXPECT_NE(unplaced.lasterror.find("no coordinate converter"), std::string::npos);
    projection = saved;
}

// A GeoPackage table is drawn straight from the file: each view box reads its own objects, and
// the layer keeps the table's extent.
TEST_F(TlayerFileTest, AGeoPackageTableReadsTheObjectsOfEachView) {
    TgobArray g;
    g.addColumn("name", "", 1);
    // Each cell is a triangle 50 wide, starting at 100*i. Cell 2 covers x from 200 to 250, and the
    // last one ends at 950, which gives the table's extent.
    for (int i = 0; i < 10; ++i) {
        const double x = i * 100.0;
        Tgob* cell = g.add(6, TpolyXyValues{Txyvalues{{x, 0}, {x, 50}, {x + 50, 50}, {x, 0}}});
        cell->setRawValue(0, "cell " + std::to_string(i));
    }
    // The point is written to a table of its own, Point_1, so it does not stretch the extent of
    // Polygon_1 up to y = 450.
    g.addPoint(450, 450);
    ASSERT_TRUE(r_formats::writeGpkg(g, 27700, path("cells.gpkg"), false));
    TlayerFile f(path("cells.gpkg"), false, "Polygon_1");
    ASSERT_TRUE(f.fvalid) << f.lasterror;
    ASSERT_NE(f.gpkg, nullptr);
    EXPECT_EQ(std::vector<double>({f.x1, f.y1, f.x2, f.y2}), std::vector<double>({0, 0, 950, 50}));
    EXPECT_TRUE(f.hasColumn("name"));
    // The box starts at 160, past cell 1's edge at 150, and ends at 330, inside cell 3. A cell
    // that is only partly in view is still read, so the answer is cells 2 and 3.
    TgobArray* view = f.viewG(160, 10, 330, 20);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->count(), 2);
    EXPECT_EQ(view->getItem(0)->rawValue(0), "cell 2");
    EXPECT_EQ(view->getItem(1)->rawValue(0), "cell 3");
    EXPECT_EQ(f.viewG(-10, 0, 960, 60)->count(), 10);
    // Checked after views of different sizes: x1 and x2 stay those of the table and do not shrink
    // to the objects last read.
    EXPECT_EQ(std::vector<double>({f.x1, f.x2}), std::vector<double>({0, 950}));
    TlayerFile points(path("cells.gpkg"), false, "Point_1");
    ASSERT_TRUE(points.fvalid);
    EXPECT_EQ(points.viewG(400, 400, 500, 500)->count(), 1);
    EXPECT_EQ(points.viewG(0, 0, 100, 100)->count(), 0);
    TlayerFile none(path("cells.gpkg"), false, "Text_1");
    EXPECT_FALSE(none.fvalid);
    EXPECT_NE(none.lasterror.find("no feature table Text_1"), std::string::npos);

    // A row whose geometry is damaged is not drawn, and the person is told so once.
    EXPECT_EQ(f.takeLeftOutNote(), "");
    // Cutting the geometry to its first 50 bytes leaves the row in the table with a shape that
    // breaks off. The table is then opened afresh, and the full view finds nine of the ten cells.
    ASSERT_EQ(runProgram({"sqlite3", path("cells.gpkg"),
                          "UPDATE Polygon_1 SET geom = substr(geom, 1, 50) WHERE fid = 4"},
                         path("sqlite3.log")),
              0)
        << slurp(path("sqlite3.log"));
    TlayerFile damaged(path("cells.gpkg"), false, "Polygon_1");
    ASSERT_TRUE(damaged.fvalid) << damaged.lasterror;
    EXPECT_EQ(damaged.viewG(-10, 0, 960, 60)->count(), 9);
    EXPECT_NE(damaged.takeLeftOutNote().find(
                  "table Polygon_1: rows not drawn in the view: 1 whose geometry cannot be read"),
              std::string::npos);
    // A slightly wider box asks for another view. The damaged row is left out again, but the note
    // was taken once and does not come back.
    EXPECT_EQ(damaged.viewG(-10, 0, 970, 60)->count(), 9);
    EXPECT_EQ(damaged.takeLeftOutNote(), "") << "told once";
}

TEST_F(TlayerFileTest, ADxfIsReadThroughTheDrawingBesideIt) {
    // This DXF holds no objects, so the two that are counted can only come from site.dra.
    const std::string dxf = home->writeFile("site.dxf", "0\nEOF\n");
    drawing("site.dra", 2);
    TlayerFile f(dxf);
    ASSERT_TRUE(f.fvalid) << f.lasterror;
    EXPECT_EQ(f.ftype, 1);
    EXPECT_EQ(f.fname, dxf);
    EXPECT_EQ(f.count(), 2);
    f.fg->addPoint(1, 1);
    // The point goes straight into the collection, so the test sets changed itself to mark the
    // file as edited.
    f.changed = true;
    ASSERT_TRUE(f.updatefile()) << f.lasterror;
    EXPECT_EQ(bytesOf(dxf), "0\nEOF\n") << "the DXF itself is never written over";
    EXPECT_EQ(countOnDisk(path("site.dra")), 3);
}

TEST_F(TlayerFileTest, AGmlFileIsDrawnFromADrawingMadeBesideIt) {
    const std::string gml = home->writeFile(
        "plan.gml", "<?xml version=\"1.0\"?>\n<c xmlns:gml=\"g\"><m><gml:LineString>"
                    "<gml:coordinates>0,0 100,50</gml:coordinates></gml:LineString></m><m>"
                    "<gml:Point><gml:pos>20 30</gml:pos></gml:Point></m></c>");
    const std::string gmlBytes = bytesOf(gml);
    TlayerFile f(gml);
    ASSERT_TRUE(f.fvalid) << f.lasterror;
    EXPECT_EQ(f.ftype, 1);
    EXPECT_EQ(f.fname, gml);
    ASSERT_EQ(f.count(), 2);
    EXPECT_DOUBLE_EQ(f.x2, 100);
    // The drawing is on disk as soon as the GML is opened, before any edit. Later edits go into
    // it, while fname keeps naming the GML.
    EXPECT_EQ(countOnDisk(path("plan.dra")), 2);
    f.fg->addPoint(1, 1);
    f.changed = true;
    ASSERT_TRUE(f.updatefile()) << f.lasterror;
    EXPECT_EQ(bytesOf(gml), gmlBytes) << "the GML itself is never written over";
    EXPECT_EQ(countOnDisk(path("plan.dra")), 3);
    // A file without objects is refused and leaves no drawing.
    TlayerFile none(home->writeFile("none.gml", "<c xmlns:gml=\"g\"/>"));
    EXPECT_FALSE(none.fvalid);
    EXPECT_NE(none.lasterror.find("no objects"), std::string::npos) << none.lasterror;
    EXPECT_FALSE(std::filesystem::exists(path("none.dra")));
}

TEST_F(TlayerFileTest, ANewerFileOnDiskIsReadAgainBeforeTheNextDraw) {
    const std::string roads = drawing("roads.dra", 2);
    TlayerFile f(roads);
    ASSERT_EQ(f.count(), 2);
    EXPECT_FALSE(f.newerOnDisk());
    EXPECT_FALSE(f.refreshIfNewer());
    // The same path is rewritten while f still holds two objects. Nothing changes in f until it is
    // refreshed.
    drawing("roads.dra", 4);
    makeNewer(roads);
    EXPECT_TRUE(f.newerOnDisk());
    EXPECT_TRUE(f.refreshIfNewer());
    EXPECT_EQ(f.count(), 4);
    // The bounds are worked out again with the objects: the fourth square ends at 310.
    EXPECT_DOUBLE_EQ(f.x2, 310);
    EXPECT_FALSE(f.newerOnDisk()) << "the date is renewed";

    drawing("roads.dra", 1);
    makeNewer(roads);
    f.changed = true;
    EXPECT_FALSE(f.refreshIfNewer()) << "unsaved edits are not thrown away";
    EXPECT_EQ(f.count(), 4);
    // Cleared because f would otherwise be freed with unsaved edits and try to save them over a
    // drawing that has been replaced meanwhile.
    f.changed = false;
}

TEST_F(TlayerFileTest, ReplaceAndUpdatefileRoundTripThroughTheDrawingReader) {
    const std::string roads = drawing("roads.dra", 2);
    const std::string other = drawing("other.dra", 5);
    {
        TlayerFile f(roads);
        ASSERT_TRUE(f.replace(other)) << f.lasterror;
        // replace takes over the objects and bounds of the other drawing. Nothing is expected on
        // disk until updatefile is called, and a replace that fails leaves the five objects in
        // place.
        EXPECT_EQ(f.count(), 5);
        EXPECT_EQ(f.fname, roads) << "the name is kept";
        EXPECT_DOUBLE_EQ(f.x2, 410);
        EXPECT_FALSE(f.replace(path("nowhere.dra")));
        EXPECT_EQ(f.count(), 5);
        ASSERT_TRUE(f.updatefile()) << f.lasterror;
        EXPECT_EQ(countOnDisk(roads), 5);
        f.fg->addPoint(1, 1);
        f.changed = true;
    }
    // The five objects from other.dra and the added point were written as f went out of scope,
    // without a call to updatefile.
    EXPECT_EQ(countOnDisk(roads), 6) << "freed with edits: written back";
    TlayerFile again(roads);
    EXPECT_EQ(again.count(), 6);
    EXPECT_FALSE(again.fallPolys);
}

// A layer's drawing that another program replaced after the layer read it is not written over:
// neither on a save nor when the layer goes. The layer's objects, edits and all, go beside it, and
// the user is told; the layer's own later writes and re-reads are not mistaken for another
// program's.
TEST_F(TlayerFileTest, ADrawingReplacedFromOutsideKeepsBothVersions) {
    const std::string roads = drawing("roads.dra", 3);
    const std::string beside = path("roads (edits).dra");
    {
        TlayerFile f(roads);
        f.fg->getItem(1)->setRawValue(0, "mine");
        f.changed = true;
        ASSERT_TRUE(f.updatefile()) << "its own earlier write is no other program's";
        f.fg->getItem(2)->setRawValue(0, "mine too");
        f.changed = true;
        const std::string other = drawing("other.dra", 1);
        // Renaming puts a different file under the layer's path, as programs do that save to a new
        // file and then swap it in. The date is not moved on here, so the replacement has to be
        // noticed even when it follows at once.
        std::filesystem::rename(other, roads);
        const std::string theirs = bytesOf(roads);
        // False means that roads.dra was not written, although the edits did reach the file beside
        // it. That is why changed is cleared all the same, and why freeing f later does not save
        // them twice.
        EXPECT_FALSE(f.updatefile());
        EXPECT_FALSE(f.changed) << "the edits are saved, beside";
        EXPECT_EQ(bytesOf(roads), theirs);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(beside), std::string::npos) << reports[0];
        TgobArray kept;
        ASSERT_TRUE(r_Dra::ReadDra(kept, beside));
        // The file beside holds the layer's whole set of objects, both edits included, not just
        // the edited ones.
        ASSERT_EQ(kept.count(), 3);
        EXPECT_EQ(kept.getItem(1)->rawValue(0), "mine");
        EXPECT_EQ(kept.getItem(2)->rawValue(0), "mine too");
        // Read again from the other program's file, the layer writes it back as usual.
        ASSERT_TRUE(f.UpdateFromFile());
        // After the re-read, the other program's file is the one the layer knows, so this edit
        // goes into roads.dra itself when the block ends and no second report is made.
        f.fg->getItem(0)->setRawValue(0, "after");
        f.changed = true;
    }
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, roads));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getItem(0)->rawValue(0), "after");
    EXPECT_EQ(reports.size(), 1u);
    // Replaced while the layer goes with unsaved edits: the same, on the way out.
    {
        TlayerFile f(roads);
        f.fg->getItem(0)->setRawValue(0, "lost?");
        f.changed = true;
        // The swap comes after the edit and just before f is freed, so the destructor is what
        // meets the foreign file.
        std::filesystem::rename(drawing("third.dra", 2), roads);
    }
    EXPECT_EQ(countOnDisk(roads), 2);
    TgobArray second;
    // The name used the first time is taken, so this set gets a number and the earlier edits stay
    // as they were.
    ASSERT_TRUE(r_Dra::ReadDra(second, path("roads (edits 2).dra")));
    EXPECT_EQ(second.getItem(0)->rawValue(0), "lost?");
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(TlayerFileTest, ADamagedDrawingKeepsTheObjectsThereWere) {
    const std::string whole = drawing("whole.dra", 6);
    const std::string bytes = bytesOf(whole);
    // Half of a valid drawing begins correctly and then breaks off, so the fault shows only while
    // reading, after some objects may already have been read.
    const std::string damaged = home->writeFile("damaged.dra", bytes.substr(0, bytes.size() / 2));
    const std::string roads = drawing("roads.dra", 3);

    TlayerFile f(roads);
    EXPECT_FALSE(f.replace(damaged));
    EXPECT_NE(f.lasterror.find("cannot be read whole"), std::string::npos) << f.lasterror;
    EXPECT_EQ(f.count(), 3);
    EXPECT_EQ(f.fg->getItem(0)->rawValue(0), "n0");

    // The same file damaged on disk under the layer.
    home->writeFile("roads.dra", bytes.substr(0, bytes.size() / 2));
    // The newer date makes the refresh try to read the file. Without it, false would only mean
    // that there was nothing new.
    makeNewer(roads);
    EXPECT_FALSE(f.refreshIfNewer());
    EXPECT_EQ(f.count(), 3);

    TgobArray live;
    // A live file works on the caller's collection instead of one of its own. Objects must
    // therefore change in place, and live has to outlive lf.
    auto lf = TlayerFile::createAsLive(drawing("live.dra", 2), live);
    ASSERT_EQ(live.count(), 2);
    EXPECT_EQ(lf->fg, &live);
    EXPECT_FALSE(lf->replace(damaged));
    EXPECT_EQ(live.count(), 2) << "the live layer is not emptied";
    ASSERT_TRUE(lf->replace(whole));
    EXPECT_EQ(live.count(), 6);
    lf.reset();
    EXPECT_EQ(live.count(), 6) << "the live collection is the live layer's";

    TlayerFile opened(damaged);
    EXPECT_TRUE(opened.fvalid);
    // Opened directly, a damaged drawing is valid but empty, as there were no earlier objects to
    // keep. Saving must then be refused even with changed set, or an empty drawing would replace
    // what is left of the file.
    EXPECT_EQ(opened.count(), 0);
    opened.changed = true;
    EXPECT_FALSE(opened.updatefile()) << "never written over from what could not be read";
    EXPECT_TRUE(opened.changed);
    // Cleared so that freeing the object does not attempt the save once more.
    opened.changed = false;
    EXPECT_EQ(bytesOf(damaged), bytes.substr(0, bytes.size() / 2));
}

TEST_F(TlayerFileTest, AnUnwritableTargetKeepsTheOldFileAndAnswersFalse) {
    const std::string dir = path("maps/");
    std::filesystem::create_directories(dir);
    const std::string roads = drawing("maps/roads.dra", 2);
    const std::string before = bytesOf(roads);
    // Permission bits do not hold root back, so the test body runs as an ordinary user, who needs
    // to own the folder to change its mode.
    giveTreeToUnprivileged(home->path());
    // The body reports by text instead of by assertions: an empty string is success, anything else
    // names the step that failed.
    const std::string failure = runUnprivileged([&]() -> std::string {
        TlayerFile f(roads);
        if (f.count() != 2)
            return "not read";
        f.fg->addPoint(1, 1);
        f.changed = true;
        // A folder without write permission allows no file to be created or renamed in it, though
        // a file already there could still be written in place.
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod failed";
        // The result is kept until the folder is writable again, so an early return does not leave
        // it locked for the clean-up.
        const bool written = f.updatefile();
        ::chmod(dir.c_str(), 0755);
        if (written)
            return "a write into a read-only folder answered true";
        if (!f.changed)
            return "changed was cleared";
        if (f.lasterror.find("could not be written") == std::string::npos)
            return "no reason: " + f.lasterror;
        // The folder can be written again by now, so freeing f with changed set would save the
        // added point and spoil the byte comparison below.
        f.changed = false;
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(bytesOf(roads), before);
    std::size_t leftovers = 0;
    // Anything in the folder besides roads.dra adds one, so a half-written temporary file left by
    // the failed save would be found.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        leftovers += e.path().filename() != "roads.dra";
    EXPECT_EQ(leftovers, 0u);
}

} // namespace
} // namespace qv::test

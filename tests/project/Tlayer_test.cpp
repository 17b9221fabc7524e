/*
 * Exercises map layers end to end. Most tests feed a project section or a file to a layer list or
 * a single layer, then look at its state, the lines it writes back, the pixels it draws or the
 * files it saves. Text goes in through an ini object and comes out through a fresh one, so reading
 * and writing are checked against each other. Python, ImageMagick and GDAL make the inputs or read
 * the outputs where an independent reader is wanted. The start scale, the settings and the image
 * manager are shared beyond a single layer, so they have to be set or counted before the step that
 * depends on them.
 */
#include "LayersFixture.h"

#include "foundation/TQVini.h"
#include "objects/TreadDra2.h"
#include "objects/r_DraFile.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "raster/draw/TimageDir.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_ecw.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"
#include "ukdata/TpredefinedOptions.h"
#include "view/r_backUp.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Keeps one layer list for the whole test. Each round trip appends another layer to it, and the
// pointer handed back through `loaded` points into that list, so it is good only while the list
// still holds the layer.
class TlayerTest : public LayersFixture {
protected:
    // Reads a section "Map-layer 1" of the lines (folder tokens: "$D" is the test home) into a
    // new layer of `layers`, then writes that layer into a fresh section and answers its lines.
    Lines roundTrip(const Lines& lines, int32_t version = 5, Tlayer** loaded = nullptr) {
        // The header line, the name given to add and the name given to savetoIni have to agree,
        // because the section is looked up by that name on both sides.
        TStringList list;
        list.add("[Map-layer 1]");
        for (std::string l : lines) {
            // Replaces the first token in a line only. The home path ends in a slash, so "$Dmaps/"
            // needs no separator of its own and "directory=$D" names the home folder itself.
            if (const std::size_t d = l.find("$D"); d != std::string::npos)
                l.replace(d, 2, home->path());
            list.add(l);
        }
        TQVini in(list);
        const int32_t i = layers.add("Map-layer 1", in, version);
        Tlayer* layer = layers.getLayer(i);
        if (loaded)
            *loaded = layer;
        // Starting from an empty ini means that each line in the answer was written by the layer
        // and is not left over from the input section.
        auto out = TQVini::createEmpty();
        layer->savetoIni("Map-layer 1", *out);
        Lines got;
        // A layer that wrote no such section gives an empty answer here instead of a null
        // dereference.
        if (const TStringList* s = out->getSection("Map-layer 1"))
            for (int32_t k = 0; k < s->count(); ++k)
                got.push_back((*s)[k]);
        return got;
    }
    // The lines of `got` that begin with one of the keys.
    static Lines only(const Lines& got, const Lines& keys) {
        // Keys match up to the equals sign, so "files" does not catch "file 1=". The key "file "
        // is special: it takes the numbered lines and leaves out "file type", so asking for both
        // "file type" and "file " returns the type line once. The result keeps the order of `got`,
        // not of the keys, so expected lists must follow the order of writing.
        Lines r;
        for (const std::string& l : got)
            for (const std::string& k : keys)
                if (l.rfind(k + "=", 0) == 0 ||
                    (k == "file " && l.rfind("file ", 0) == 0 && l.rfind("file type", 0) != 0))
                    r.push_back(l);
        return r;
    }
    std::string folder() const { return home->path(); }
    Tlayers layers;
};

TEST_F(TlayerTest, LayerSectionsReadBackAsTheyWereWritten) {
    drawing("maps/a.dra", {{0, 0}});
    drawing("maps/b.dra", {{100, 0}});
    drawing("maps/sub/c.dra", {{200, 0}});
    // A hundred zero bytes stand where the shapefile should be, and the next file holds only a
    // line of text. These cases are about the names and keys of a section, not about the contents
    // of the files.
    home->writeFile("maps/roads.shp", std::string(100, '\0'));
    home->writeFile("maps/sites.gpkg", "SQLite format 3");
    const std::string dir = "directory=$Dmaps/";
    struct Case {
        const char* name;
        Lines in;
        Lines keys;
        Lines expected;
        int32_t version = 5;
    };
    // Only the lines picked by `keys` are compared, so a case stays valid when a layer writes
    // other keys too. An empty `expected` means that none of those keys may be written. Numbered
    // files are renumbered on writing: gone, a, b comes back as 1=a, 2=b, 3=gone. Scales come back
    // with eight decimals, and the basemap name "open map" comes back as "Open Map" with no "file
    // type" line.
    const std::vector<Case> cases{
        {"two drawings",
         {"name=Two", "file type=dra", dir, "files=2", "file 1=a.dra", "file 2=b.dra"},
         {"name", "file type", "files", "file "},
         {"name=Two", "file type=dra", "files=2", "file 1=a.dra", "file 2=b.dra"}},
        {"a shapefile whose reader is not built yet is kept with its style keys",
         {"name=Roads", "file type=shp", dir, "files=1", "file 1=roads.shp",
          "style option=name by data:kind"},
         {"name", "file type", "files", "file ", "style option"},
         {"name=Roads", "file type=shp", "files=1", "file 1=roads.shp",
          "style option=name by data:kind"}},
        {"a GeoPackage table keeps its table",
         {"name=Sites", "file type=gpkg", dir, "files=1", "file 1=sites.gpkg|parcels"},
         {"file type", "file "},
         {"file type=gpkg", "file 1=sites.gpkg|parcels"}},
        {"files in sub-folders of the directory keep their paths, the first one too",
         {"name=Sub", "file type=dra", dir, "files=3", "file 1=sub/c.dra", "file 2=a.dra",
          "file 3=sub/gone.dra"},
         {"files", "file "},
         {"files=3", "file 1=sub/c.dra", "file 2=a.dra", "file 3=sub/gone.dra"}},
        {"missing files follow the present ones",
         {"name=M", "file type=dra", dir, "files=3", "file 1=gone.dra", "file 2=a.dra",
          "file 3=b.dra"},
         {"files", "file "},
         {"files=3", "file 1=a.dra", "file 2=b.dra", "file 3=gone.dra"}},
        {"hidden, scale range and labels when hidden",
         {"name=H", "hidden=yes", "drop in=500", "drop out=25000", "show labels when hidden=yes",
          "file type=dra", dir, "files=1", "file 1=a.dra"},
         {"hidden", "drop in", "drop out", "show labels when hidden"},
         {"hidden=yes", "drop in=500.00000000", "drop out=25000.00000000",
          "show labels when hidden=yes"}},
        {"a predefined basemap keeps its own keys",
         {"name=Base", "library=open map", "theme=dark", "detail=3", "opacity=50"},
         {"library", "theme", "detail", "opacity", "file type"},
         {"library=Open Map", "theme=dark", "detail=3", "opacity=50"}},
        {"hit-able in version 3",
         {"name=V3", "hit-able=yes", "file type=dra", dir, "files=1", "file 1=a.dra"},
         {"hitable", "hit-able"},
         {"hitable=yes"},
         3},
        {"hitable in version 5",
         {"name=V5", "hitable=yes", "hit-able=yes", "file type=dra", dir, "files=1",
          "file 1=a.dra"},
         {"hitable", "hit-able"},
         {"hitable=yes"}},
        {"hit-able is not read by version 5",
         {"name=V5", "hit-able=yes", "file type=dra", dir, "files=1", "file 1=a.dra"},
         {"hitable", "hit-able"},
         {}},
        {"not snappable drawing",
         {"name=S", "snapable=no", "file type=dra", dir, "files=1", "file 1=a.dra"},
         {"snapable"},
         {"snapable=no"}},
        {"not snappable image writes nothing",
         {"name=J", "snapable=no", "file type=jpg", dir, "files=1", "file 1=photo.jpg"},
         {"snapable"},
         {}},
    };
    for (const Case& c : cases) {
        // The version decides which spelling is read: 3 takes "hit-able" and 5 takes "hitable".
        // Either way the layer writes "hitable".
        const Lines got = roundTrip(c.in, c.version);
        EXPECT_EQ(only(got, c.keys), c.expected) << c.name;
    }
}

// A definition written back from files in sub-folders finds the same files again.
TEST_F(TlayerTest, FilesInSubFoldersAreFoundAgainAfterASave) {
    const std::string c = drawing("maps/sub/c.dra", {{200, 0}});
    const std::string a = drawing("maps/a.dra", {{0, 0}});
    // The first trip turns the token into the real directory, so its output can be fed straight in
    // again as the second trip's input.
    const Lines written = roundTrip({"name=Sub", "file type=dra", "directory=$Dmaps/", "files=2",
                                     "file 1=sub/c.dra", "file 2=a.dra"});
    Tlayer* again = nullptr;
    (void)roundTrip(written, 5, &again);
    ASSERT_NE(again, nullptr);
    // The size is asserted before the files are indexed. Full paths are compared next, because a
    // bare name could not tell maps/sub/c.dra from maps/c.dra.
    ASSERT_EQ(again->a.size(), 2u);
    EXPECT_EQ(again->a[0]->fname, c);
    EXPECT_EQ(again->a[1]->fname, a);
    EXPECT_TRUE(again->missingFiles.empty());
}

// A folder layer takes the drawings of its folder, and those of the sub-folders only when its
// section says so; it says so again when written.
TEST_F(TlayerTest, AFolderSectionMakesOneTileForEveryDrawingOfItsFolder) {
    drawing("tiles/t1.dra", {{0, 0}});
    drawing("tiles/deeper/t2.dra", {{1000, 0}});
    // A file that is no drawing must not become a tile, so the counts below stay at 1 and 2.
    home->writeFile("tiles/notes.txt", "x");
    struct Case {
        const char* name;
        Lines in;
        int32_t tiles;
        double x2;
        Lines written;
    };
    // "files=0" together with a directory is what makes the section a folder layer instead of a
    // list of files.
    const Lines folder = {"name=Tiles", "file type=dra", "directory=$Dtiles/", "files=0"};
    Lines deep = folder;
    deep.push_back("sub folders=yes");
    const Case cases[] = {
        {"the folder alone", folder, 1, 10, {}},
        {"with its sub-folders", deep, 2, 1010, {"sub folders=yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tlayer* layer = nullptr;
        const Lines got = roundTrip(c.in, 5, &layer);
        ASSERT_NE(layer->imageDir, nullptr);
        EXPECT_EQ(layer->getcount(), c.tiles);
        EXPECT_TRUE(layer->valid);
        // The right edge shows which tiles were taken: the drawing at 0 reaches 10, and the one in
        // the sub-folder starts at 1000 and reaches 1010.
        EXPECT_DOUBLE_EQ(layer->fx2, c.x2);
        // No file lines may be written for a folder layer. With them, the next load would see a
        // fixed list of files and miss drawings added to the folder later.
        EXPECT_EQ(only(got, {"files", "file "}), Lines{});
        EXPECT_EQ(only(got, {"directory"}).size(), 1u);
        EXPECT_EQ(only(got, {"sub folders"}), c.written);
    }
}

// A project of three layers on a large tree (/usr) and no files, 129 bytes: each layer looks at
// the folder itself, not at the tree below it, so opening takes no longer than on an empty folder.
TEST_F(TlayerTest, FolderLayersOnALargeTreeLookOnlyAtTheFolder) {
    // The variable names the test data folder. Without it the path is relative, so the test must
    // then be started from the directory that holds tests/data.
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string seed = std::string(data ? data : "tests/data") + "/project_seeds/usr.geo";
    const std::string text = slurp(seed);
    // If the seed did not name /usr/, the replacement below would change nothing, both files would
    // open the same folder, and the time ratio would prove nothing.
    ASSERT_NE(text.find("directory=/usr/"), std::string::npos);
    std::filesystem::create_directories(home->path() + "empty");
    // The same project with every "/usr/" replaced by an empty folder, so that the two runs differ
    // only in the tree they point at.
    const std::string empty = home->writeFile(
        "empty.geo", std::regex_replace(text, std::regex("/usr/"), home->path() + "empty/"));
    // The returned closure keeps its own copy of the path, since it runs after this call has
    // ended. Each run builds and frees its own list, so no layers carry over from one timing to
    // the next.
    const auto open = [](const std::string& file) {
        return [file] {
            const TQVini ini(file, true);
            Tlayers l;
            for (int32_t n = 1; n <= 3; ++n)
                (void)l.add("Map-layer " + std::to_string(n), ini, 5);
        };
    };
    // The empty folder is the base. Opening the project on /usr may take up to 20 times as long,
    // which leaves room for listing one real folder but not for walking the tree under it.
    expectTimeRatioBelow(open(empty), open(seed), 20.0, 3, "three layers on /usr");
}

TEST_F(TlayerTest, ALayerHiddenAtTheStartScaleWaitsWithoutItsFiles) {
    // The start scale set on the next line must be in place before the section is read, because it
    // decides whether the files are opened. 50000 lies beyond "drop out=10000", so this layer has
    // to wait.
    drawing("a.dra", {{0, 0}});
    r_layers::startscale = 50000;
    Tlayer* layer = nullptr;
    const Lines got = roundTrip({"name=Later", "drop out=10000", "file type=dxf", "directory=$D",
                                 "files=1", "file 1=a.dra"},
                                5, &layer);
    EXPECT_TRUE(layer->valid);
    EXPECT_FALSE(layer->fvisible);
    EXPECT_EQ(layer->getcount(), 0);
    // The waiting layer has type 1, the same value a layer of .dra files has, although its section
    // says dxf. The save below must still write "file type=dxf", so the type has to come from the
    // section and not from this field.
    EXPECT_EQ(layer->ftype, 1);
    // The waiting list pairs the section name with the layer, which is what is needed to find the
    // section again and fill this same layer later.
    ASSERT_EQ(layers.delayed.count(), 1);
    EXPECT_EQ(layers.delayed[0], "Map-layer 1");
    EXPECT_EQ(layers.delayed.objects(0), layer);
    // Saved before its files are read, it keeps them and the rest of its section.
    EXPECT_EQ(only(got, {"name", "drop out", "file type", "files", "file "}),
              (Lines{"name=Later", "drop out=10000.00000000", "file type=dxf", "files=1",
                     "file 1=a.dra"}));

    // Hidden, but its labels show at the start scale: read at once.
    r_layers::startscale = 5000;
    // 5000 is inside the range this time, and "hidden=yes" alone does not delay the reading
    // because the labels still have to be drawn from the file.
    Tlayer* labels = nullptr;
    roundTrip({"name=Labels", "hidden=yes", "show labels when hidden=yes", "drop out=10000",
               "file type=dra", "directory=$D", "files=1", "file 1=a.dra"},
              5, &labels);
    EXPECT_EQ(labels->getcount(), 1);
}

TEST_F(TlayerTest, TheWorstSectionValuesGiveAnEmptyOrSaneLayer) {
    // The only drawing in the home folder, so a section that falls back to being a folder layer
    // counts exactly one file.
    drawing("a.dra", {{0, 0}});
    struct Case {
        const char* name;
        Lines in;
        int32_t files;
        bool valid;
    };
    // 2147483647 is the largest 32-bit count, so a loop or an allocation that trusted it would run
    // away; the one real line gives 1. "nan" is not a usable scale, and -1e999 is outside the
    // range of a double.
    const std::vector<Case> cases{
        {"no keys at all", {}, 0, false},
        {"files far beyond the lines",
         {"directory=$D", "files=2147483647", "file 1=a.dra"},
         1,
         true},
        {"negative files and no folder", {"files=-5"}, 0, false},
        // "files" that is no count counts as 0: a folder layer of every drawing in the folder.
        {"files not a number", {"directory=$D", "files=lots", "file 1=a.dra"}, 1, true},
        {"file lines without files", {"directory=$D", "file 1=a.dra"}, 1, true},
        {"a file line with no name", {"directory=$D", "files=1", "file 1="}, 0, false},
        {"numbers that are no numbers",
         {"drop in=nan", "drop out=-1e999", "directory=$D", "files=1", "file 1=a.dra"},
         1,
         true},
    };
    for (const Case& c : cases) {
        Tlayer* layer = nullptr;
        roundTrip(c.in, 5, &layer);
        EXPECT_EQ(layer->getcount(), c.files) << c.name;
        EXPECT_EQ(layer->valid, c.valid) << c.name;
        // The same two limits are expected in every case, so the bad scales must leave the
        // defaults 0 and 1000000000, just as a missing key does.
        EXPECT_EQ(layer->dropIn, 0) << c.name;
        EXPECT_EQ(layer->dropOut, 1000000000) << c.name;
    }
    // A section that is not there is reported by the return value, here on a layer that belongs to
    // no list.
    EXPECT_FALSE(Tlayer().LoadFromIni("no such section", *TQVini::createEmpty()));
}

TEST_F(TlayerTest, AddingRefusesAnotherFileTypeAndLeavesTheLayerAsItWas) {
    const std::string a = drawing("a.dra", {{0, 0}});
    const std::string shp = home->writeFile("roads.shp", std::string(100, '\0'));
    Tlayer layer;
    // add answers the position of the file in the layer, so the first file gives 0 and a refusal
    // gives -1. The first file also gives the layer its name.
    ASSERT_EQ(layer.add(a), 0);
    EXPECT_EQ(layer.name, "a");
    EXPECT_EQ(layer.add(shp), -1);
    EXPECT_EQ(layer.getcount(), 1);
    EXPECT_EQ(layer.ftype, 1);
    // The type fits this time, but the file is not there. Adding by hand refuses it, whereas a
    // file missing from a project section is kept and written back.
    EXPECT_EQ(layer.add(home->path() + "missing.dra"), -1);
    EXPECT_EQ(layer.getcount(), 1);
}

TEST_F(TlayerTest, VisibleFromDropInUpToButNotAtDropOut) {
    Tlayer layer;
    // No file is added, so the class is set by hand; 1 stands for a vector layer here. The answers
    // of visible are 0 for nothing, 1 for the whole layer and 2 for its labels only.
    layer.fileClass = 1;
    layer.dropIn = 1000;
    layer.dropOut = 50000;
    makeView(10, 0, 0);
    struct Case {
        double scale;
        bool hidden;
        bool labels;
        int32_t expected;
    };
    // The range is closed below and open above: 1000 shows, 999.5 does not, 49999 shows and 50000
    // does not. The last row has labels switched on for a hidden layer, yet answers 0, so the
    // scale range comes before the label option.
    for (const Case& c : std::vector<Case>{{1000, false, false, 1},
                                           {999.5, false, false, 0},
                                           {49999, false, false, 1},
                                           {50000, false, false, 0},
                                           {5000, true, false, 0},
                                           {5000, true, true, 2},
                                           {50000, true, true, 0}}) {
        view.setscale(c.scale);
        layer.fhidden = c.hidden;
        layer.fShowLabelsWhenHidden = c.labels;
        EXPECT_EQ(layer.visible(view), c.expected) << c.scale << " " << c.hidden << c.labels;
    }
    // Labels when hidden are for vector layers only.
    layer.fileClass = 2;
    // The label option is still on from the last case, and 5000 gave 2 above with the same
    // settings, so the 0 expected here comes from the file class alone.
    layer.fhidden = true;
    view.setscale(5000);
    EXPECT_EQ(layer.visible(view), 0);
}

TEST_F(TlayerTest, FilesMoveWithinTheirBounds) {
    Tlayer layer;
    for (const char* n : {"a.dra", "b.dra", "c.dra"})
        ASSERT_GE(layer.add(drawing(n, {{0, 0}})), 0);
    // The first file cannot go up nor the last one down, and positions outside the list, 3 and -1,
    // are refused. The order must still be a, b, c after these four calls.
    EXPECT_FALSE(layer.moveUp(0));
    EXPECT_FALSE(layer.moveDown(2));
    EXPECT_FALSE(layer.moveUp(3));
    EXPECT_FALSE(layer.moveDown(-1));
    // Moving position 2 up gives a, c, b; moving position 0 down then gives c, a, b.
    EXPECT_TRUE(layer.moveUp(2));
    EXPECT_TRUE(layer.moveDown(0));
    Lines order;
    for (int32_t i = 0; i < layer.getcount(); ++i)
        order.push_back(std::filesystem::path(layer.getItem(i)->fname).filename().string());
    EXPECT_EQ(order, (Lines{"c.dra", "a.dra", "b.dra"}));
    // 3 equals the count, one past the last file, so nothing may be removed.
    EXPECT_FALSE(layer.Delete(3));
    EXPECT_TRUE(layer.Delete(0));
    EXPECT_EQ(layer.getcount(), 2);
}

TEST_F(TlayerTest, AFolderOfDrawingsOpensReadersOnlyForTilesInView) {
    // Four tiles 1 km apart along x.
    for (int i = 0; i < 4; ++i)
        drawing("tiles/t" + std::to_string(i) + ".dra", {{1000.0 * i, 0}}, 100);
    Tlayers list;
    const int32_t i = list.add(home->path() + "tiles", 1, false);
    ASSERT_GE(i, 0);
    Tlayer& layer = *list.getLayer(i);
    ASSERT_NE(layer.imageDir, nullptr);
    // Adding the folder only lists the tiles. Readers are opened by drawing.
    EXPECT_EQ(layer.imageDir->openReaders(), 0);
    // 200 pixels of 1 m centred on x 50 cover -50 to 150. Tile 0 spans 0 to 100 and tile 1 starts
    // at 1000, so one reader is enough.
    makeView(200, 50, 50);
    list.Draw(view);
    EXPECT_EQ(layer.imageDir->openReaders(), 1);
    EXPECT_NE(layer.imageDir->getItem(0).ob, nullptr);
    // The view now covers 1950 to 2150, where only tile 2 lies. The count stays at 1 because the
    // reader of tile 0 is released when its tile leaves the view.
    view.centrex = 2050;
    list.Draw(view);
    EXPECT_EQ(layer.imageDir->openReaders(), 1);
    EXPECT_EQ(layer.imageDir->getItem(0).ob, nullptr);
    EXPECT_NE(layer.imageDir->getItem(2).ob, nullptr);
    // A view over all four opens all four.
    view.setscale(20000);
    // At scale 1000 a pixel is 1 m, so at 20000 it is 20 m and the view is 4000 m wide. Centred on
    // 1500 it runs from -500 to 3500 and meets all four tiles.
    view.centrex = 1500;
    list.Draw(view);
    EXPECT_EQ(layer.imageDir->openReaders(), 4);
}

// Raster layers register their images with the image manager and draw them where they lie,
// with the mask's opacity; a folder of images loads only the tiles in view.
TEST_F(TlayerTest, RasterLayersDrawTheirImagesWhereTheyLie) {
    const std::string tile = "convert -size 50x50 -type TrueColor -depth 8 xc:";
    const std::string log = home->path() + "peers.log";
    // Corners are given to GDAL as left, top, right, bottom. Red covers x 0 to 100 and blue 200 to
    // 300, both with y 0 to 100, and the four photos start at x 0, 1000, 2000 and 3000. Each image
    // has 50 pixels over 100 m, so its pixels are 2 m.
    ASSERT_EQ(
        runProgram({"sh", "-c",
                    "cd " + home->path() + " && mkdir -p photos && " + tile + "red r.tif && " +
                        tile +
                        "blue b.tif && gdal_translate -q -a_ullr 0 100 100 0 r.tif red.tif"
                        " && gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100"
                        " -a_ullr 200 100 300 0 b.tif blue.jp2"
                        " && for i in 0 1 2 3; do gdal_translate -q -a_ullr $((i*1000)) 100"
                        " $((i*1000+100)) 0 r.tif photos/p$i.tif; done"},
                   log),
        0)
        << slurp(log);
    Tlayers list;
    ASSERT_NE(imageMan, nullptr);
    // The image manager is shared, so the checks count from what it already holds and not from
    // zero.
    const int32_t before = imageMan->getcount();
    ASSERT_GE(list.add(path("red.tif")), 0);
    const int32_t blue = list.add(path("blue.jp2"));
    ASSERT_GE(blue, 0);
    EXPECT_EQ(imageMan->getcount(), before + 2);
    Tlayer& layer = *list.getLayer(blue);
    ASSERT_TRUE(layer.getItem(0)->fvalid) << layer.getItem(0)->lasterror;
    EXPECT_DOUBLE_EQ(layer.getItem(0)->x2, 300);
    layer.mask->m.opacity = 50;
    // 150 pixels of 2 m centred on (150, 50) put x 0 at the left edge and y 200 at the top. Pixel
    // (25, 75) is then ground (50, 50) in the red image, (125, 75) is (250, 50) in the blue one,
    // and (75, 75) is the gap between them.
    makeView(150, 150, 50, 2);
    list.Draw(view);
    EXPECT_EQ((std::array<int, 3>{pixel(25, 75).r, pixel(25, 75).g, pixel(25, 75).b}),
              (std::array<int, 3>{255, 0, 0}));
    // Half blue over white: red and green become 255 / 2 = 127.5, rounded to 128, while blue stays
    // 255.
    EXPECT_EQ((std::array<int, 3>{pixel(125, 75).r, pixel(125, 75).g, pixel(125, 75).b}),
              (std::array<int, 3>{128, 128, 255}));
    EXPECT_EQ(pixel(75, 75).r + pixel(75, 75).g + pixel(75, 75).b, 3 * 255);
    // An ordinary image takes the opacity through the imaging component's stretcher.
    list.getLayer(0)->mask->m.opacity = 50;
    // The bitmap still shows the first drawing. Half-opaque red over solid red would stay solid
    // red, so the background must be white again before the blend can be seen.
    bm.fillWhite();
    list.Draw(view);
    EXPECT_EQ((std::array<int, 3>{pixel(25, 75).r, pixel(25, 75).g, pixel(25, 75).b}),
              (std::array<int, 3>{255, 128, 128}));
    list.getLayer(0)->mask->m.opacity = 100;
    // A layer freed takes its image with it.
    list.Delete(blue);
    // `layer` refers to the layer just deleted and must not be used from here on. The red image is
    // the one left over the starting count.
    EXPECT_EQ(imageMan->getcount(), before + 1);

    const int32_t folder = list.add(path("photos"), 4, false);
    ASSERT_GE(folder, 0);
    Tlayer& photos = *list.getLayer(folder);
    ASSERT_NE(photos.imageDir, nullptr);
    EXPECT_EQ(photos.imageDir->getcount(), 4);
    makeView(100, 1050, 50, 2);
    list.Draw(view);
    // One image for red.tif and one for the tile at 1000, the only one between x 950 and 1150. The
    // other three photos are listed but not loaded.
    EXPECT_EQ(imageMan->getcount(), before + 1 + 1);
    EXPECT_FALSE(r_ecw::tiled) << "the flag is only set while the folder draws";
    // At 10 m a pixel the view is 1000 m wide, from 1050 to 2050, and touches the photos at 1000
    // and 2000.
    view.setscale(10000);
    view.centrex = 1550;
    list.Draw(view);
    EXPECT_EQ(imageMan->getcount(), before + 1 + 2);
    // Back to 2 m a pixel, the view covers 2950 to 3150 and holds only the last photo, so both
    // earlier ones have to go.
    view.setscale(2000);
    view.centrex = 3050;
    list.Draw(view);
    EXPECT_EQ(imageMan->getcount(), before + 1 + 1) << "tiles out of view are released";
    EXPECT_EQ(pixel(50, 50).r, 255);
    // White paper has a red value of 255 as well, so it is the green value of 0 that shows the
    // photo was drawn.
    EXPECT_EQ(pixel(50, 50).g, 0);
}

// A PNG placed by its world file is a raster layer like the others: drawn where it lies, in its
// own colours (palette and grey images too).
TEST_F(TlayerTest, PngImagesDrawWhereTheirWorldFilesPlaceThem) {
    const std::string log = path("png.log");
    // One image for each way a PNG stores colour: true colour, palette and grey. Each is 50 pixels
    // square, so it covers 100 m at 2 m a pixel.
    ASSERT_EQ(runProgram({"sh", "-c",
                          "cd " + home->path() +
                              " && convert -size 50x50 xc:'#20A040' -type TrueColor green.png"
                              " && convert -size 50x50 xc:'#FF8000' -type Palette orange.png"
                              " && convert -size 50x50 xc:gray60 -type Grayscale grey.png"},
                         log),
              0)
        << slurp(log);
    // World files give the centre of the top-left pixel: 2 m pixels from (0, 100), (200, 100)
    // and (400, 100) across.
    for (const auto& [name, left] :
         {std::pair<std::string, int>{"green", 0}, {"orange", 200}, {"grey", 400}})
        std::ofstream(path(name + ".pgw")) << "2\n0\n0\n-2\n" << left + 1 << "\n99\n";
    // The world files must be on disk before the images are added, because the size and place
    // checked below come from them. With 2 m pixels the centre of the first pixel lies 1 m inside
    // the corner, hence left + 1 and 99.
    Tlayers list;
    for (const char* name : {"green.png", "orange.png", "grey.png"})
        ASSERT_GE(list.add(path(name)), 0) << name << ": " << r_layers::lasterror;
    Tlayer& green = *list.getLayer(0);
    EXPECT_EQ(green.ftype, 140);
    EXPECT_DOUBLE_EQ(green.fmp, 2);
    EXPECT_NEAR(green.getItem(0)->x2 - green.getItem(0)->x1, 100, 1e-9);
    // 2 m view pixels from (-50, 350): the images' middles at rows of ground y 50.
    makeView(300, 250, 50, 2);
    list.Draw(view);
    // Pixel x stands for ground -50 + 2x, so 50, 150 and 250 are ground 50, 250 and 450, the
    // middles of the three images, and 100 is ground 150, between two of them. Grey 60% is 0.6 *
    // 255 = 153.
    struct Case {
        const char* name;
        int32_t x;
        std::array<int, 3> rgb;
    } const cases[] = {{"colour", 50, {0x20, 0xA0, 0x40}},
                       {"palette", 150, {0xFF, 0x80, 0x00}},
                       {"grey", 250, {153, 153, 153}},
                       {"white between the images", 100, {255, 255, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tbgr p = pixel(c.x, 150);
        EXPECT_EQ((std::array<int, 3>{p.r, p.g, p.b}), c.rgb);
    }
    // Rows well above and below the images stay white.
    EXPECT_EQ(pixel(50, 115).r + pixel(50, 115).g + pixel(50, 115).b, 3 * 255);
    // Row 115 is ground y 350 - 230 = 120, above the top at 100, and row 185 is 350 - 370 = -20,
    // below the bottom at 0. An image drawn upside down about the wrong line or too tall would
    // show here.
    EXPECT_EQ(pixel(50, 185).r + pixel(50, 185).g + pixel(50, 185).b, 3 * 255);
}

// A raster layer's extract of the view: an image of the view's ground at the first image's
// pixels, never finer than a third of the view's, placed by its world file as GDAL reads it.
TEST_F(TlayerTest, ARasterExtractIsTheViewAtTheImagesPixelsPlacedByItsWorldFile) {
    const std::string log = path("peers.log");
    ASSERT_EQ(runProgram({"sh", "-c",
                          "cd " + home->path() +
                              " && convert -size 100x100 -type TrueColor -depth 8 xc:red r.tif"
                              " && gdal_translate -q -a_ullr 1000 2000 2000 1000 r.tif red.tif"},
                         log),
              0)
        << slurp(log);
    Tlayers list;
    ASSERT_GE(list.add(path("red.tif")), 0) << r_layers::lasterror;
    Tlayer& red = *list.getLayer(0);
    // 1000 m over 100 pixels. The sizes in the table below rest on this 10 m pixel.
    ASSERT_DOUBLE_EQ(red.fmp, 10);
    struct Case {
        const char* name;
        double cx, cy, viewMp;
        // The extract's size and pixel.
        int32_t w, h;
        // The extract's pixel is the larger of the image's 10 m and a third of the view's, and its
        // size is the view's ground divided by that. A 200-pixel view at 5 m covers 1000 m, giving
        // 1000 / 10 = 100 pixels. At 20 m a third is only 6.7, so 10 stays and 4000 / 10 = 400. At
        // 300 m a third is 100, and 60000 / 100 = 600.
        double mp;
    } const cases[] = {
        {"a view of 5 m: the image's 10 m", 1500, 1500, 5, 100, 100, 10},
        {"a view of 20 m: the image's 10 m", 1500, 1500, 20, 400, 400, 10},
        {"a view of 300 m: three pixels a view pixel", 1500, 1500, 300, 600, 600, 100},
        {"a view off the image's corner", 2000, 1000, 10, 200, 200, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeView(200, c.cx, c.cy, c.viewMp);
        const std::string out = path("extract.tif");
        ASSERT_TRUE(red.saveExtract(view, out));
        const std::string info = path("info.json");
        // Removed first so that the text parsed below cannot come from an earlier case.
        std::filesystem::remove(info);
        ASSERT_EQ(runProgram({"gdalinfo", "-json", out}, info), 0) << slurp(info);
        const std::string json = slurp(info);
        const std::regex size("\"size\":\\s*\\[\\s*(\\d+),\\s*(\\d+)");
        std::smatch m;
        // The matches point into `json`, which must stay unchanged while they are read. The next
        // search overwrites `m`, so the size is checked before the geotransform is looked for.
        ASSERT_TRUE(std::regex_search(json, m, size)) << json;
        EXPECT_EQ(std::stoi(m[1]), c.w);
        EXPECT_EQ(std::stoi(m[2]), c.h);
        const std::regex geo("\"geoTransform\":\\s*\\[\\s*([-0-9.e]+),\\s*([-0-9.e]+),\\s*"
                             "([-0-9.e]+),\\s*([-0-9.e]+),\\s*([-0-9.e]+),\\s*([-0-9.e]+)");
        ASSERT_TRUE(std::regex_search(json, m, geo)) << json;
        // GDAL's geotransform: the outer corner of the top-left pixel and the pixel size.
        const double half = 100 * c.viewMp;
        // Match 0 is the whole text, so group n is element n - 1 of GDAL's array: groups 1 and 4
        // are the left and top edges, 2 and 6 the pixel's width and height. The height is negative
        // because rows run downwards while y grows upwards.
        EXPECT_NEAR(std::stod(m[1]), c.cx - half, 1e-6);
        EXPECT_NEAR(std::stod(m[2]), c.mp, 1e-9);
        EXPECT_NEAR(std::stod(m[4]), c.cy + half, 1e-6);
        EXPECT_NEAR(std::stod(m[6]), -c.mp, 1e-9);
        // Red where the image lies, white elsewhere, read back by ImageMagick at the extract's
        // pixel of the ground point (1500, 1500) and (2500, 500) when they are in it.
        const auto colourAt = [&](double x, double y) {
            // Counts whole pixels from the left edge and, for rows, down from the top. In the
            // first case x 1500 gives (1500 - 1000) / 10 = 50. The point must lie inside the
            // extract, or the crop below has no pixel to read.
            const int32_t px = static_cast<int32_t>((x - (c.cx - half)) / c.mp);
            const int32_t py = static_cast<int32_t>((c.cy + half - y) / c.mp);
            const std::string txt = path("px.txt");
            std::filesystem::remove(txt);
            EXPECT_EQ(
                runProgram({"convert",
                            out + "[1x1+" + std::to_string(px) + "+" + std::to_string(py) + "]",
                            "-format", "%[hex:p{0,0}]", "info:"},
                           txt),
                0);
            return slurp(txt);
        };
        if (c.cx == 1500) {
            EXPECT_EQ(colourAt(1500, 1500).substr(0, 6), "FF0000");
        } else {
            // This view is centred on the image's bottom right corner at (2000, 1000). The two
            // points lie 50 m, or five pixels, to either side of it, so a shift of more than a few
            // pixels would change one of the colours.
            EXPECT_EQ(colourAt(1950, 1050).substr(0, 6), "FF0000");
            EXPECT_EQ(colourAt(2050, 950).substr(0, 6), "FFFFFF");
        }
    }
    // A type that the extract cannot be written as is refused and writes nothing.
    makeView(200, 1500, 1500, 10);
    // The type is taken from the file name, so the same layer and view that succeed as .tif are
    // refused as .png.
    EXPECT_FALSE(red.saveExtract(view, path("extract.png")));
    EXPECT_FALSE(std::filesystem::exists(path("extract.png")));
}

TEST_F(TlayerTest, ALayerFileSavesAndLoadsItsLayerAndView) {
    const std::string a = drawing("a.dra", {{0, 0}});
    const std::string b = drawing("b.dra", {{10, 0}});
    const std::string file = home->path() + "saved.QVlayer";
    {
        Tlayer layer;
        // The layer reaches the view through its list, so both this pointer and the list's fview
        // must be set before the save for the centre and scale to be written.
        layer.layers = &layers;
        ASSERT_GE(layer.add(a), 0);
        ASSERT_GE(layer.add(b), 0);
        layer.hitable = true;
        makeView(10, 123, 456);
        view.setscale(2500);
        layers.fview = &view;
        ASSERT_TRUE(layer.savetofile(file));
        // Saving again over the file leaves one set of file lines.
        ASSERT_TRUE(layer.Delete(1));
        // The file on disk still lists two drawings from the first save. Writing over it must drop
        // the second one instead of leaving an old "file 2" line behind.
        ASSERT_TRUE(layer.savetofile(file));
    }
    TQVini ini(file, true);
    EXPECT_EQ(ini.readString("view", "centre x", ""), "123.00000000");
    EXPECT_EQ(ini.readString("view", "scale", ""), "2500.00000000");
    int fileLines = 0;
    // The prefix ends in a space, so "files=" is not counted. A stale line from the first save
    // would make the total 3.
    for (int32_t k = 0; k < ini.getSection("layer")->count(); ++k)
        fileLines += (*ini.getSection("layer"))[k].rfind("file ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(fileLines, 2); // "file type" and one file
    Tlayer back;
    ASSERT_TRUE(back.loadfromfile(file));
    EXPECT_EQ(back.getcount(), 1);
    EXPECT_TRUE(back.hitable);
    EXPECT_EQ(back.name, "a");

    // A layer file (type 152) added to the list loads the layer it describes.
    EXPECT_GE(layers.add(file), 0);
    EXPECT_EQ(layers.getLayer(layers.getcount() - 1)->getcount(), 1);
}

TEST_F(TlayerTest, PythonReadsTheLayerFileWeWrite) {
    const std::string a = drawing("a.dra", {{0, 0}});
    const std::string file = home->path() + "py.QVlayer";
    Tlayer layer;
    ASSERT_GE(layer.add(a), 0);
    // The name holds a comma, quotes and an equals sign. The parser splits a line at the first
    // delimiter, so the later "=" has to arrive as part of the value.
    layer.name = "Roads, \"main\" = A";
    layer.dropOut = 75000;
    ASSERT_TRUE(layer.savetofile(file));
    // Interpolation is off so that a percent sign in a value would be taken as it stands. The
    // drawing is printed as "a.dra" because the section keeps the folder apart from the file
    // names.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser(interpolation=None)\n"
                               "c.read(sys.argv[1], encoding='cp1252')\n"
                               "s=c['layer']\n"
                               "print(s['name']); print(s['drop out']); print(s['files']);"
                               " print(s['file 1'])\n";
    const std::string log = home->path() + "python.log";
    ASSERT_EQ(runProgram({"python3", "-c", script, file}, log), 0) << slurp(log);
    EXPECT_EQ(slurp(log), "Roads, \"main\" = A\n75000.00000000\n1\na.dra\n");
}

TEST_F(TlayerTest, UnreadableFilesAreReportedAndNeverOverwrittenForAnOrdinaryUser) {
    const std::string a = drawing("a.dra", {{0, 0}});
    const std::string locked = home->path() + "locked.QVlayer";
    {
        Tlayer layer;
        ASSERT_GE(layer.add(a), 0);
        ASSERT_TRUE(layer.savetofile(locked));
    }
    // The bytes are read while the file can still be opened, for the comparison at the end.
    const std::string before = [&] {
        std::ifstream in(locked, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The folder is handed to the ordinary user, so it is the mode 0 set on the two files below,
    // not the ownership, that stands in the way.
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(a.c_str(), 0), 0);
    // The checks answer with text instead of using test macros: the first one that fails ends the
    // run with its message, and an empty string means that all of them held.
    const std::string failed = runUnprivileged([&]() -> std::string {
        Tlayer layer;
        if (layer.loadfromfile(locked))
            return "an unreadable layer file loaded";
        if (layer.savetofile(locked))
            return "an unreadable layer file was written over";
        // A drawing that cannot be read is kept as the layer's file, with nothing in it.
        Tlayer withFile;
        // An unreadable drawing is accepted at position 0, unlike a missing one, which add refuses
        // with -1. It stays in the layer with no objects.
        if (withFile.add(a) != 0)
            return "the unreadable drawing was refused";
        if (withFile.getItem(0)->count() != 0)
            return "objects came from an unreadable drawing";
        return "";
    });
    EXPECT_EQ(failed, "");
    // Reading is allowed again so that the contents can be compared byte for byte with those from
    // before.
    chmod(locked.c_str(), 0644);
    std::ifstream in(locked, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(TlayerTest, TheLiveLayerTakesItsOptionsFromTheSettingsThenTheProject) {
    // The settings are written before any layer is made, because a new layer already takes its
    // auto ID values from them, as the two layers at the end show without a call to LoadAsLive.
    TQVini& settings = r_base::settings();
    // The quotes keep the trailing blank of the prefix; they are taken off on reading, which
    // leaves "AB ". The serial of -7 is not usable and gives way to 1.
    settings.writestring("live", "auto ID prefix", "\"AB \"");
    settings.writestring("live", "auto ID serial", "-7");
    settings.writestring("live", "show grid", "yes");
    settings.writestring("live", "grid step", "500");
    settings.writestring("live", "grid colour", "255");
    TStringList list;
    list.add("[live]");
    list.add("grid step=250");
    list.add("show centre=yes");
    list.add("show boundaries=no");
    list.add("show grid numbers=yes");
    TQVini project(list);
    Tlayer live;
    live.layers = &layers;
    // The project is applied over the settings: the grid step is 500 in the settings and 250 in
    // the project, so 250 wins. The grid colour is in the settings only and stays 255. The name
    // passed in does not choose the file, which is live.dra in the instance folder.
    live.LoadAsLive("", "whatever", &project);
    EXPECT_TRUE(live.fIsLive);
    EXPECT_EQ(live.getItem(0)->fname, r_backUp::instanceFolder() + "live.dra");
    EXPECT_TRUE(live.showGrid);
    EXPECT_EQ(live.showgridstep, 250);
    EXPECT_TRUE(live.showCentre);
    EXPECT_TRUE(live.showGridNum);
    EXPECT_FALSE(live.styleChoice->showBoundaries);
    EXPECT_EQ(live.autoIDprefix, "AB ");
    EXPECT_EQ(live.autoIDnext, 1);
    // The grid colour belongs to the list and not to the layer, so the list pointer has to be set
    // before loading.
    EXPECT_EQ(layers.gridcolour, 255u);
    ASSERT_EQ(live.styleChoice->labelOptions.size(), 1u);
    EXPECT_EQ(live.styleChoice->labelOptions[0].id, 1);

    // A prefix that is one lone quote is an empty prefix.
    settings.writestring("live", "auto ID prefix", "\"");
    Tlayer plain;
    EXPECT_EQ(plain.autoIDprefix, "");
    // With auto IDs switched off the prefix "X" is ignored, and the layer is left with an empty
    // one.
    settings.writestring("live", "auto ID", "no");
    settings.writestring("live", "auto ID prefix", "X");
    Tlayer off;
    EXPECT_FALSE(off.autoId);
    EXPECT_EQ(off.autoIDprefix, "");
}

// The extract for the view cuts what reaches past the view's box, keeps what lies inside and
// leaves the layer's own objects as they were.
TEST_F(TlayerTest, AnExtractIsCutToTheViewsBox) {
    // One object for each outcome: a line that crosses the whole view, a square inside it, a
    // square that reaches past its right and top edges, and a point outside.
    TgobArray g;
    g.add(obLine, TpolyXyValues{{{-50, 0}, {50, 0}}})->updateBounds();
    g.add(obPolygon, {square(-5, -5, 10)})->updateBounds();
    g.add(obPolygon, {square(15, -5, 30)})->updateBounds();
    g.addPoint(100, 100)->updateBounds();
    g.getItem(0)->fcaption = "road";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, path("x.dra")));
    Tlayer* layer = nullptr;
    (void)roundTrip({"name=X", "file type=dra", "directory=$D", "files=1", "file 1=x.dra"}, 5,
                    &layer);
    ASSERT_NE(layer, nullptr);
    makeView(40, 0, 0);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The expected sizes are worked out from the box the view itself reports, here about -20 to 20
    // each way.
    view.bounds(x1, y1, x2, y2);
    TgobArray extract;
    layer->saveExtract(view, extract);
    // The point at (100, 100) is left out altogether, and the other three keep their order, so the
    // indexes below match those of the source.
    ASSERT_EQ(extract.getcount(), 3);
    EXPECT_EQ(extract.getItem(0)->fcaption, "road");
    EXPECT_NEAR(extract.getItem(0)->getlength(), x2 - x1, 1e-9);
    EXPECT_NEAR(extract.getItem(1)->getarea(), 100, 1e-9);
    // The square runs from 15 to 45 in x and from -5 to 25 in y. The box cuts it at x2 and y2,
    // leaving about 5 by 25, or 125.
    EXPECT_NEAR(extract.getItem(2)->getarea(), (x2 - 15) * (y2 + 5), 1e-9);
    ASSERT_FALSE(layer->a.empty());
    ASSERT_NE(layer->a[0]->fg, nullptr);
    // The line in the layer still runs from -50 to 50, so the cutting worked on copies.
    EXPECT_EQ(layer->a[0]->fg->getItem(0)->xy, (TpolyXyValues{{{-50, 0}, {50, 0}}}));
}

} // namespace
} // namespace qv::test

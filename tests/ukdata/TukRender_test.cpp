/*
 * Checks how UK map datasets are found, opened and drawn, using a synthetic scene whose paths the
 * fixture stores in the settings. A draw goes from an option code through the projection's
 * ukRender, which works with the library behind getUk, into a small white view; results are judged
 * by counting pixels or comparing bitmaps. Some findings are fixed when the library is made, so
 * tests that change settings or files behind it call resetUk first. The later tests query the
 * look-up functions and the library without drawing.
 */
#include "ostiles/OsTiles.h"
#include "support/BitmapInk.h"
#include "support/Programs.h"
#include "terrain/TterSet.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/TukRender.h"
#include "ukdata/UkTiles.h"
#include "ukdata/r_basemap2.h"
#include "ukdata/r_osDraw.h"
#include "ukdata/r_vecDir.h"

#include "formats/TreadShp2.h"
#include "foundation/TQVini.h"
#include "platform/base/Geometry.h"
#include "raster/draw/TimageDir.h"
#include "terrain/Tgrid.h"

#include <cstring>
#include <fstream>
#include <map>

namespace qv::test {
namespace TukRender_test {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// Zoomstack's land as one square, through ogr2ogr as the agency's file has it.
const char* const kZoomStack = R"(
import json, subprocess
def sq(x, y, s):
    return [[x, y], [x, y + s], [x + s, y + s], [x + s, y], [x, y]]
fs = [{'type': 'Feature', 'properties': {'type': '', 'name': ''},
       'geometry': {'type': 'MultiPolygon', 'coordinates': [[sq(412000, 121000, 1200)]]}}]
json.dump({'type': 'FeatureCollection', 'features': fs}, open('land.geojson', 'w'))
subprocess.run(['ogr2ogr', '-f', 'GPKG', '-a_srs', 'EPSG:27700', '-nln', 'land', '-lco', 'FID=id',
                '-lco', 'GEOMETRY_NAME=geom', '-nlt', 'MULTIPOLYGON', 'zs.gpkg', 'land.geojson'],
               check=True)
)";

// Gives a test its own program folder and a projection through which the renderer and the library
// are reached. The views are 120 pixels at 10 m, so they cover 1200 m around 412600,121600: the
// square from 412000,121000 to 413200,122200 that the zoomstack land also fills.
class UkRenderTest : public UkFixture {
protected:
    void SetUp() override {
        UkFixture::SetUp();
        os->fbasedir = path("program/");
        std::filesystem::create_directories(os->fbasedir);
        projection = new TprojectionBase();
    }
    void TearDown() override {
        delete projection;
        projection = nullptr;
        UkFixture::TearDown();
    }
    // Writes straight to the settings, past setUKdataDir and its change of slashes. If a library
    // already exists, call resetUk afterwards so that the next draw starts from the new value.
    static void store(const char* key, const std::string& value) {
        r_base::settings().writestring("libraries", key, value);
    }
    // The whole synthetic scene of the product tool, each dataset stored under its key.
    void installScene() {
        std::string error;
        ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
        store("open map", scene.oml);
        store("open map extras", scene.extras + "Ornament/");
        store("land registry", scene.landreg);
        store("forestry", scene.forestry);
        store("forest roads", scene.forestRoads);
        store("terrain50", scene.terrain);
        store("northern ireland terrain50", scene.terrain);
        store("vector map local", scene.vml);
        store("mastermap", scene.mastermap);
        store("water bodies", scene.extras + "Settlement/");
        // With "yes" the library opens this folder as ftype 1 in place of 211, so code 11 depends
        // on this line as well as on the stored folder.
        r_base::settings().writestring("settings", "vectormap local as gml", "yes");
        // Northern Ireland tiles: a red TIFF with its world file over the scene.
        std::filesystem::create_directories(path("ni/"));
        runPeer({"/usr/bin/convert", "-size", "100x100", "xc:rgb(200,0,0)", path("ni/t.tif")});
        // A world file gives the pixel width, two rotations, the negative pixel height and the
        // centre of the top-left pixel. Half a 12 m pixel out from 412006,122194 is the corner
        // 412000,122200, and 100 pixels span 1200 m, so the red square fills the view.
        std::ofstream(path("ni/t.tfw")) << "12\n0\n0\n-12\n412006\n122194\n";
        store("northern ireland", path("ni"));
        // The script writes zs.gpkg under a relative name, so it has to run in the folder that the
        // stored path names.
        python(kZoomStack);
        store("zoomstack", path("zs.gpkg"));
    }
    // Draws the code into a white view over the whole scene; the pixels not white.
    int64_t drawn(TpredefinedOptions& po, std::unique_ptr<UkView>* keep = nullptr) {
        auto v = std::make_unique<UkView>(120, 120, 10, 412600, 121600);
        projection->ukRender->Draw(po, v->view);
        // Of 14400 pixels, 14000 white ones give a result of 400. Map parts painted in pure white
        // are not counted.
        const int64_t n = 120 * 120 - countPixels(v->bitmap(), kWhite);
        if (keep)
            *keep = std::move(v);
        return n;
    }
    ostiles::Tscene scene;
};

// Draws the codes with nothing stored, when the view must stay white, and again with the scene
// installed. Codes marked false stay blank even then; 30 is one of them because its marker file is
// not written here.
TEST_F(UkRenderTest, EachCodeDrawsItsInstalledDatasetAndNothingWithout) {
    struct Case {
        int32_t code;
        bool drawsWhenInstalled;
    };
    const Case cases[] = {{10, true}, {11, true}, {12, true},  {13, true},  {14, false},
                          {15, true}, {17, true}, {20, true},  {21, true},  {22, false},
                          {23, true}, {24, true}, {30, false}, {33, false}, {99, false}};
    for (const Case& c : cases) {
        TpredefinedOptions po(c.code);
        EXPECT_EQ(drawn(po), 0) << c.code << " is not installed";
    }
    installScene();
    // The first loop has already made a library that knows of no datasets, so it is dropped before
    // the second.
    projection->ukRender->resetUk();
    for (const Case& c : cases) {
        TpredefinedOptions po(c.code);
        if (c.drawsWhenInstalled)
            EXPECT_GT(drawn(po), 100) << c.code;
        else
            EXPECT_EQ(drawn(po), 0) << c.code;
    }
}

TEST_F(UkRenderTest, OpenMapWithExtrasAskedButNoneInstalledIsOpenMapAlone) {
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
    store("open map", scene.oml);
    TpredefinedOptions po(10);
    // Guards the premise: if code 10 did not ask for extras by default, the comparison below would
    // say nothing about missing ones.
    ASSERT_TRUE(po.withExtra);
    std::unique_ptr<UkView> basemap;
    ASSERT_GT(drawn(po, &basemap), 100);
    r_osDraw::TosDraw alone;
    TvecDir dir(scene.oml, 1, false);
    UkView plain(120, 120, 10, 412600, 121600);
    alone.DrawOpenMap2(plain.view, dir, nullptr);
    EXPECT_TRUE(samePixels(basemap->bitmap(), plain.bitmap()));

    // Installed, the extras change the picture.
    store("open map extras", scene.extras + "Settlement/");
    projection->ukRender->resetUk();
    std::unique_ptr<UkView> withExtras;
    (void)drawn(po, &withExtras);
    EXPECT_FALSE(samePixels(withExtras->bitmap(), plain.bitmap()));
}

// The pixels of a 3 pixel wide bitmap (rows padded to 12 bytes) after the fade and grey of a box
// that leaves out its first row and first column, byte by byte.
TEST(BasemapFade, FadeThenGreyInsideTheBoxOnly) {
    struct Case {
        const char* name;
        int32_t intensity;
        bool grey;
        uint8_t b, g, r;    // the pixel before
        uint8_t fb, fg, fr; // inside the box after
    };
    // At 50 a byte moves halfway to 255: 100 gives 177.5, expected as 178, and 1 gives 128. Grey
    // is the mean of the three bytes without its fraction: (10 + 20 + 40) / 3 is 23.3, expected as
    // 23. Intensities outside 0 to 100 act like the nearer end, so 150 leaves the colour as it is
    // and -100 gives white.
    const Case cases[] = {
        {"full and not grey", 100, false, 100, 20, 7, 100, 20, 7},
        {"half", 50, false, 100, 0, 255, 178, 128, 255},
        {"half, odd", 50, false, 101, 1, 3, 178, 128, 129},
        {"none", 0, false, 0, 77, 200, 255, 255, 255},
        {"grey", 100, true, 10, 20, 40, 23, 23, 23},
        {"fade before grey", 50, true, 10, 20, 40, 139, 139, 139},
        {"above 100 greys only", 150, true, 10, 20, 40, 23, 23, 23},
        {"above 100 alone", 150, false, 10, 20, 40, 10, 20, 40},
        {"below 0 is white", -100, false, 10, 20, 40, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::gfx::Bitmap bm(3, 3, plat::gfx::PixelFormat::Bgr24);
        ASSERT_EQ(bm.stride(), 12u);
        for (int32_t y = 0; y < 3; ++y) {
            uint8_t* row = bm.scanLine(y);
            for (int32_t x = 0; x < 3; ++x) {
                row[x * 3] = c.b;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.r;
            }
            // Three pixels use bytes 0 to 8, so a marker in bytes 9 to 11 reveals a write past the
            // last pixel.
            std::memset(row + 9, 0xAB, 3);
        }
        // Right and bottom are exclusive: the box covers columns and rows 1 and 2, four of the
        // nine pixels.
        TukRender::fadeAndGrey(bm, plat::TRect{1, 1, 3, 3}, c.intensity, c.grey);
        for (int32_t y = 0; y < 3; ++y) {
            const uint8_t* row = bm.scanLine(y);
            for (int32_t x = 0; x < 3; ++x) {
                const bool in = x >= 1 && y >= 1;
                EXPECT_EQ(row[x * 3], in ? c.fb : c.b) << x << "," << y;
                EXPECT_EQ(row[x * 3 + 1], in ? c.fg : c.g) << x << "," << y;
                EXPECT_EQ(row[x * 3 + 2], in ? c.fr : c.r) << x << "," << y;
            }
            for (int32_t k = 9; k < 12; ++k)
                EXPECT_EQ(row[k], 0xAB) << "padding of row " << y;
        }
    }
}

// BasemapFade checks the arithmetic against fixed numbers, so fadeAndGrey can serve as the
// reference here: a draw at 50 with grey must equal the plain draw treated afterwards over the
// whole view.
TEST_F(UkRenderTest, TheDrawFadesAndGreysTheView) {
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
    store("open map", scene.oml);
    TpredefinedOptions po(10);
    std::unique_ptr<UkView> full;
    (void)drawn(po, &full);
    po.intensity = 50;
    po.grey = true;
    std::unique_ptr<UkView> faded;
    (void)drawn(po, &faded);
    plat::gfx::Bitmap expected = full->bitmap();
    TukRender::fadeAndGrey(expected, plat::TRect{0, 0, 120, 120}, 50, true);
    EXPECT_TRUE(samePixels(faded->bitmap(), expected));
}

TEST_F(UkRenderTest, ImageryOnlyWithItsMarkerFile) {
    EXPECT_FALSE(projection->getUk().fwithImagery);
    std::ofstream(os->fbasedir + "worldimagery.txt") << "";
    EXPECT_FALSE(projection->getUk().fwithImagery) << "noted when the library is made";
    // The flag is set once per library, so the file written above counts only after this reset.
    projection->ukRender->resetUk();
    EXPECT_TRUE(projection->getUk().fwithImagery);
}

// The same fixture under a second suite name, so that the tests of look-up and library can be
// selected apart from the drawing tests.
class UkDataTest : public UkRenderTest {};

TEST_F(UkDataTest, PresenceOnAFreshSystemAndOfFilesAndFolders) {
    const std::string openMap = path("docs/Quorvane/UK tiles/OpenMap Local/");
    // Has to come before UKdataPresent, which creates the folder as a side effect and still
    // answers false because no file is in it.
    ASSERT_FALSE(std::filesystem::exists(openMap));
    EXPECT_FALSE(r_basemap2::UKdataPresent(10));
    EXPECT_TRUE(std::filesystem::is_directory(openMap)) << "made by the look-up";
    EXPECT_EQ(r_basemap2::UKdataDir(10), openMap);

    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool present;
    };
    // A folder counts as installed when it directly holds a file that is not hidden; sub-folders
    // do not help, even with .dra files in them.
    const Case cases[] = {
        {"only sub-folders", {"sub/a.dra", "sub2/b.dra"}, false},
        {"only hidden files", {".hidden", ".more.dra"}, false},
        {"a file", {"SU_Road.dra"}, true},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string folder = path("case" + std::to_string(n++) + "/");
        // writeFile takes names relative to the home folder, so the home's path is cut off the
        // front.
        for (const std::string& f : c.files)
            home->writeFile(folder.substr(home->path().size()) + f, "x");
        r_basemap2::setUKdataDir(12, folder);
        EXPECT_EQ(r_basemap2::UKdataPresent(12), c.present) << c.name;
    }
    // Stored with "/"; an empty name erases the key.
    r_basemap2::setUKdataDir(15, "C:\\maps\\water\\");
    EXPECT_EQ(r_base::settings().readString("libraries", "water bodies", ""), "C:/maps/water/");
    r_basemap2::setUKdataDir(15, "");
    EXPECT_FALSE(r_base::settings().valueExists("libraries", "water bodies"));

    // Code 17 names a single file and not a folder, so its presence follows that file and changes
    // without any reset.
    const std::string zs = home->writeFile("zs.gpkg", "x");
    r_basemap2::setUKdataDir(17, zs);
    EXPECT_TRUE(r_basemap2::UKdataPresent(17));
    std::filesystem::remove(zs);
    EXPECT_FALSE(r_basemap2::UKdataPresent(17)) << "the file was deleted";
    EXPECT_EQ(r_basemap2::UKdataDir(17), "");

    // GB terrain is installed by its tile folder or by the terrain database beside it.
    EXPECT_FALSE(r_basemap2::UKdataPresent(13));
    home->writeFile("docs/Quorvane/UK tiles/GBterrain.db", "");
    EXPECT_TRUE(r_basemap2::UKdataPresent(13));
    EXPECT_FALSE(r_basemap2::UKdataPresent(24)) << "not the Northern Ireland terrain";
}

// The setting takes effect at the next getLocal, with no resetUk between the steps: unset or "no"
// gives ftype 211, "yes" gives 1. A set opened under the other kind must therefore not be handed
// out again.
TEST_F(UkDataTest, VectorMapLocalFollowsItsKindSetting) {
    home->writeFile("vml/SU12.dra", "x");
    home->writeFile("vml/SU12.gpkg", "x");
    r_basemap2::setUKdataDir(11, path("vml"));
    TukData& uk = projection->getUk();
    ASSERT_NE(uk.getLocal(), nullptr);
    EXPECT_EQ(uk.getLocal()->ftype, 211);
    r_base::settings().writestring("settings", "vectormap local as gml", "yes");
    ASSERT_NE(uk.getLocal(), nullptr);
    EXPECT_EQ(uk.getLocal()->ftype, 1);
    r_base::settings().writestring("settings", "vectormap local as gml", "no");
    EXPECT_EQ(uk.getLocal()->ftype, 211);
}

TEST_F(UkDataTest, ExtrasTakeTheirCategoriesFromTheirNames) {
    writeDraTile(path("extras/SU12_Ornament.dra"), {obj(6, 1, squareRing(300, 300, 50))});
    writeDraTile(path("extras/SU12_Settlement_Area.dra"), {obj(6, 1, squareRing(400, 300, 50))});
    writeDraTile(path("extras/SU12_Other.dra"), {obj(6, 1, squareRing(500, 300, 50))});
    TukData& uk = projection->getUk();
    uk.setExtra(path("extras"));
    ASSERT_NE(uk.getExtra(), nullptr);
    EXPECT_EQ(uk.extraDir(), path("extras/"));
    // Keyed by file name without extension, so the checks do not depend on the order in which the
    // folder is listed.
    std::map<std::string, int32_t> categories;
    for (int32_t i = 0; i < uk.getExtra()->count(); ++i)
        categories[std::filesystem::path(uk.getExtra()->fnames[i]).stem().string()] =
            uk.getExtra()->getTile(i)->category;
    EXPECT_EQ(categories["SU12_Ornament"], 13);
    EXPECT_EQ(categories["SU12_Settlement_Area"], 14);
    EXPECT_EQ(categories["SU12_Other"], 0);
}

TEST_F(UkDataTest, StartCentresOfEachKindOfSource) {
    installScene();
    TukData& uk = projection->getUk();
    struct Case {
        int32_t code;
        double x, y; // the expected centre
    };
    TvecDir oml(scene.oml, 1, false);
    const TvecTile* first = oml.getTile(0);
    ASSERT_NE(first, nullptr);
    TterSet ter(scene.terrain, "ter");
    double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0, cell = 0;
    int32_t rows = 0, cols = 0;
    ASSERT_TRUE(TerBounds(ter.files.at(0), tx1, ty1, tx2, ty2, cell, rows, cols));
    TreadShp2 forest;
    ASSERT_TRUE(forest.setName(scene.forestry));
    Tgob& seeded = *forest.fg->getItem(0);
    forest.fg->getseed(seeded);
    // Code 10 starts at the middle of the first tile, 13 at the middle of the first terrain file
    // and 21 at the first shape's seed point, which getseed had to fill in above. For 23 the sums
    // give 412600,121600, the middle of the raster. Code 31 has no dataset in the scene and starts
    // at a fixed point.
    const Case cases[] = {
        {10, (first->x1 + first->x2) / 2, (first->y1 + first->y2) / 2},
        {13, (tx1 + tx2) / 2, (ty1 + ty2) / 2},
        // The world file names the centre of the top-left pixel, half a 12 m pixel in.
        {23, 412006 - 6 + 600, 122194 + 6 - 600},
        {21, seeded.seedx, seeded.seedy},
        {31, 400000, 500000},
    };
    for (const Case& c : cases) {
        double x = -1;
        double y = -1;
        uk.defaultCentreOf(c.code, x, y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.code;
        EXPECT_DOUBLE_EQ(y, c.y) << c.code;
    }
    // Empty sources leave the centre alone.
    double x = 7;
    double y = 8;
    // The cast picks the overload, as a bare nullptr would not say which kind of source is meant.
    TukData::defaultCentre(static_cast<const TvecDir*>(nullptr), x, y);
    TterSet none;
    TukData::defaultCentre(&none, x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST_F(UkDataTest, TheTerrainFolderIsKeptUnlessALoadedSetNamesAnother) {
    // A run that never drew terrain keeps the folder the user chose.
    store("terrain50", path("my terrain/"));
    // Making a library does not by itself load terrain, so the second reset has no set to remember
    // and must leave the stored name alone.
    projection->ukRender->resetUk();
    (void)projection->getUk();
    projection->ukRender->resetUk();
    EXPECT_EQ(r_base::settings().readString("libraries", "terrain50", ""), path("my terrain/"));

    // A loaded folder set is remembered.
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
    TukData& uk = projection->getUk();
    uk.setTer(scene.terrain);
    ASSERT_NE(uk.getTer(), nullptr);
    // With the key erased, a value found after the reset can only have been written by the reset
    // itself.
    r_base::settings().EraseValue("libraries", "terrain50");
    projection->ukRender->resetUk();
    std::string kept = r_base::settings().readString("libraries", "terrain50", "");
    // Both names get a closing slash, since a difference in that alone does not matter.
    if (!kept.empty() && kept.back() != '/')
        kept += '/';
    std::string want = scene.terrain;
    if (want.back() != '/')
        want += '/';
    EXPECT_EQ(kept, want);
}

TEST_F(UkDataTest, TheTerrainDatabaseIsFoundWhenTheLibraryIsMade) {
    // The flag lives outside the library object, so a value left by an earlier test is cleared
    // first.
    r_basemap2::terLiteFound = false;
    (void)projection->getUk();
    EXPECT_FALSE(r_basemap2::terLiteFound);
    home->writeFile("docs/Quorvane/UK tiles/GBterrain.db", "");
    projection->ukRender->resetUk();
    (void)projection->getUk();
    EXPECT_TRUE(r_basemap2::terLiteFound);
    std::filesystem::remove(r_basemap2::terrainDatabase());
    // Looks for the database again without remaking the library: with the file gone, the flag
    // falls and getTer gives null.
    projection->getUk().replaceUKterset();
    EXPECT_FALSE(r_basemap2::terLiteFound);
    EXPECT_EQ(projection->getUk().getTer(), nullptr);

    // A database that comes while the library lives is read at the next look.
    home->writeFile("grids/SU00.asc", "ncols 2\nnrows 2\nxllcorner 400000\nyllcorner 100000\n"
                                      "cellsize 50\nNODATA_value -9999\n1 2\n3 4\n");
    // Builds a real database from a 2 by 2 grid of 50 m cells with the separate converter program.
    // No resetUk follows, so getTer has to notice the new file although it has just returned null.
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), r_basemap2::terrainDatabase(),
                          path("grids"), "terrain50", "asc"},
                         path("terlite.log")),
              0)
        << slurp(path("terlite.log"));
    const TterSet* set = projection->getUk().getTer();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->fIsSingle);
}

} // namespace
} // namespace TukRender_test
} // namespace qv::test

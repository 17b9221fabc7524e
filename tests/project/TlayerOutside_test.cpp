// Layers of files from outside: a file in another coordinate system than the project's is named
// with the conversion to use, "zoom to extent" says why it cannot go anywhere, and a shapefile's
// attributes label its objects (also after the layer is written and read again), and a layer's
// linked table labels its objects when the layer is drawn.
#include "LayersFixture.h"

#include "formats/TwriteSHP.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace qv::test {
namespace {

constexpr const char* kWgs84Esri =
    R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
    R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";

class LayerOutsideTest : public LayersFixture {
protected:
    // Two named lines written as a shapefile, with the projection file given (none when empty).
    std::string roads(const std::string& name, const std::string& prj,
                      const std::vector<xyrec>& from = {{530000, 180000}, {530000, 181000}}) {
        TgobArray g;
        g.addColumn("name", "", 1);
        const char* names[] = {"road A", "road B"};
        for (std::size_t i = 0; i < from.size() && i < 2; ++i) {
            Tgob* road = g.add(2, Txyvalues{from[i], {from[i].x + 1000, from[i].y + 500}});
            road->setdata("name", names[i]);
            road->updateBounds();
        }
        TwriteSHP w;
        EXPECT_TRUE(w.Write(g, path(name))) << w.ferr;
        const std::string prjFile = path(name.substr(0, name.size() - 3) + "prj");
        std::filesystem::remove(prjFile);
        if (!prj.empty())
            std::ofstream(prjFile) << prj;
        return path(name);
    }
    Tlayer& added(const std::string& file) {
        const int32_t i = layers.add(file);
        EXPECT_GE(i, 0) << r_layers::lasterror;
        return *layers.getLayer(i);
    }
    Tlayers layers;
};

TEST_F(LayerOutsideTest, AFileInAnotherSystemIsNamedWithTheConversionToUse) {
    const std::string utm =
        R"(PROJCS["WGS 84 / UTM zone 30N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",)"
        R"(6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],)"
        R"(PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],)"
        R"(PARAMETER["central_meridian",-3],PARAMETER["scale_factor",0.9996],)"
        R"(PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1],)"
        R"(AUTHORITY["EPSG","32630"]])";
    const std::vector<xyrec> degrees{{-0.12, 51.5}, {-1.89, 52.48}};
    Tlayer& wgs = added(roads("wgs.shp", kWgs84Esri, degrees));
    const std::string told = wgs.foreignSystemNotice(0, 27700);
    EXPECT_NE(told.find("\"wgs.shp\" is in WGS 84 (EPSG:4326), latitude and longitude in degrees"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("OSGB36 / British National Grid (EPSG:27700)"), std::string::npos) << told;
    EXPECT_NE(told.find("Vector page (\"Import vector file\")"), std::string::npos) << told;
    // The same file on a project of latitude and longitude is where it belongs.
    EXPECT_EQ(wgs.foreignSystemNotice(101, 4326), "");

    const std::string other = added(roads("utm.shp", utm)).foreignSystemNotice(0, 27700);
    EXPECT_NE(other.find("WGS 84 / UTM zone 30N (EPSG:32630)"), std::string::npos) << other;
    EXPECT_NE(other.find("Latitude and Longitude page (\"Change projection of file\")"),
              std::string::npos)
        << other;

    // The British grid as GDAL and this program write it, and a file that names nothing: silent.
    TwriteSHP uk;
    uk.isUK = true;
    TgobArray g;
    g.add(1, Txyvalues{{530000, 180000}})->updateBounds();
    ASSERT_TRUE(uk.Write(g, path("uk.shp")));
    EXPECT_EQ(added(path("uk.shp")).foreignSystemNotice(0, 27700), "");
    EXPECT_EQ(added(roads("bare.shp", "")).foreignSystemNotice(0, 27700), "");
    // A drawing has no system of its own to compare.
    EXPECT_EQ(added(drawing("d.dra", {{0, 0}})).foreignSystemNotice(0, 27700), "");
}

TEST_F(LayerOutsideTest, ZoomToExtentSaysWhyWhenTheLayerHasNowhereToGo) {
    Tlayer& lines = added(roads("r.shp", ""));
    lines.UpdateBounds();
    EXPECT_EQ(lines.noExtentReason(), "");
    TgobArray none;
    ASSERT_TRUE(r_Dra::SaveDraFile(none, path("empty.dra")));
    Tlayer& empty = added(path("empty.dra"));
    empty.UpdateBounds();
    EXPECT_EQ(empty.noExtentReason(), "\"empty\" holds no objects to zoom to.");

    struct Case {
        const char* what;
        int32_t ftype, predefined;
        bool valid;
        double x1, x2;
        const char* why;
    };
    const Case cases[] = {
        {"a web map server", 166, 0, true, 0, 0, "is a web map server's layer"},
        {"a basemap", 0, 16, true, 0, 0, "is a basemap"},
        {"no file that reads", 1, 0, false, 0, 10, "has no file that could be read"},
        {"a box that is no box", 3, 0, true, 10, 0, "has no usable extent"},
        {"a box that is not finite", 3, 0, true, 0, std::numeric_limits<double>::infinity(),
         "has no usable extent"},
    };
    for (const Case& c : cases) {
        Tlayer l;
        l.name = "L";
        l.ftype = c.ftype;
        l.predefined = c.predefined;
        l.valid = c.valid;
        l.fx1 = c.x1;
        l.fx2 = c.x2;
        l.fy1 = 0;
        l.fy2 = 10;
        EXPECT_NE(l.noExtentReason().find(c.why), std::string::npos)
            << c.what << ": " << l.noExtentReason();
    }
}

TEST_F(LayerOutsideTest, AShapefilesFieldLabelsItsObjectsAlsoAfterTheLayerIsReadAgain) {
    registerGeometryServices();
    Tlayer& layer = added(roads("r.shp", ""));
    TstyleChoice& sc = *layer.styleChoice;
    ASSERT_NE(sc.columns, nullptr) << "the shapefile's columns reach the labels";
    // The style set a drawing takes its styles from: binding the label fields comes with it.
    sc.externalStyles = std::make_unique<TmicroLibrary>();
    // The entry names its field, whatever number it was stored with (the file's "ID" is column 0).
    sc.labelOptions = {{"data: name", 100}};
    sc.doWantStyle(nullptr);
    ASSERT_EQ(sc.labelOptions.size(), 1u) << "the label option was dropped";
    TgobArray& objects = *layer.getItem(0)->getg();
    EXPECT_EQ(sc.labelTexts(*objects.getItem(0), 1000), std::vector<std::string>{"road A"});

    // Written into a project section and read into a new layer, the choice stays and labels.
    auto ini = TQVini::createEmpty();
    layer.savetoIni("Map-layer 1", *ini);
    Tlayers again;
    Tlayer& back = *again.getLayer(again.add("Map-layer 1", *ini, 5));
    ASSERT_NE(back.styleChoice, nullptr);
    back.styleChoice->externalStyles = std::make_unique<TmicroLibrary>();
    back.styleChoice->doWantStyle(nullptr);
    ASSERT_EQ(back.styleChoice->labelOptions.size(), 1u);
    EXPECT_EQ(back.styleChoice->labelTexts(*back.getItem(0)->getg()->getItem(1), 1000),
              std::vector<std::string>{"road B"});
}

// A layer read from its project section with a linked table and a label taken from that table
// draws the very labels that objects carrying those values as captions get; a key without a row
// draws no label.
TEST_F(LayerOutsideTest, ALayerDrawsTheLabelsOfItsLinkedTable) {
    const auto fields = [&](const std::string& name, const std::vector<std::string>& captions) {
        TgobArray g;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            Tgob* ob = g.add(6, square(20 + 60.0 * static_cast<double>(i), 40, 50));
            ob->fcaption = captions[i];
            ob->updateBounds();
        }
        EXPECT_TRUE(r_Dra::SaveDraFile(g, path(name)));
    };
    fields("linked.dra", {"wood", "heath", "moor"});
    fields("numbers.dra", {"120", "45", ""});
    std::ofstream(path("table.csv")) << "name,pop\nwood,120\nheath,45\n";

    auto ini = TQVini::createEmpty();
    const auto section = [&](const std::string& name, const std::string& file,
                             const std::string& label, const std::string& link) {
        ini->writestring(name, "name", name);
        ini->writestring(name, "directory", home->path());
        ini->writestring(name, "files", "1");
        ini->writestring(name, "file 1", file);
        ini->writestring(name, "file type", "dra");
        ini->writestring(name, "label option", label);
        if (!link.empty())
            ini->writestring(name, "external data", link);
    };
    section("linked", "linked.dra", "external data:pop",
            "file=" + path("table.csv") + ",ext field=name,field=col_caption");
    section("captions", "numbers.dra", "default caption", "");
    section("unlabelled", "numbers.dra", "none", "");

    const auto drawn = [&](const std::string& name) {
        Tlayers list;
        const int32_t i = list.add(name, *ini, 5);
        EXPECT_GE(i, 0) << name << ": " << r_layers::lasterror;
        makeView(200, 100, 70);
        list.Draw(view);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const Tbgr c = pixel(x, y);
                pixels.push_back(static_cast<uint32_t>(c.r) << 16 |
                                 static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b));
            }
        return pixels;
    };
    const std::vector<uint32_t> linked = drawn("linked");
    EXPECT_NE(linked, drawn("unlabelled")) << "no label was drawn";
    EXPECT_TRUE(linked == drawn("captions")) << "the labels are not the linked values";
}

// A value written into a linked row (as the picker and the data entry panel do) lives in the
// table's working copy; when the layers go, the table's file gets it.
TEST_F(LayerOutsideTest, EditsOfALinkedTableReachItsFileWhenTheLayerGoes) {
    TgobArray g;
    Tgob* wood = g.add(6, square(0, 0, 10));
    wood->fcaption = "wood";
    wood->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(g, path("wood.dra")));
    std::ofstream(path("owners.csv")) << "name,owner\nwood,Ann\nheath,Bob\n";
    auto ini = TQVini::createEmpty();
    ini->writestring("wood", "directory", home->path());
    ini->writestring("wood", "files", "1");
    ini->writestring("wood", "file 1", "wood.dra");
    ini->writestring("wood", "file type", "dra");
    ini->writestring("wood", "external data",
                     "file=" + path("owners.csv") + ",ext field=name,field=col_caption");
    {
        Tlayers list;
        Tlayer& layer = *list.getLayer(list.add("wood", *ini, 5));
        ASSERT_TRUE(layer.dataLink->hasTable());
        Tgob& ob = *layer.getItem(0)->getg()->getItem(0);
        ASSERT_TRUE(layer.dataLink->setValue(ob, 1, "Cat"));
        EXPECT_EQ(slurp(path("owners.csv")), "name,owner\nwood,Ann\nheath,Bob\n")
            << "written before the layer goes";
    }
    Tlayers again;
    Tlayer& back = *again.getLayer(again.add("wood", *ini, 5));
    ASSERT_TRUE(back.dataLink->hasTable());
    EXPECT_EQ(back.dataLink->getValue(*back.getItem(0)->getg()->getItem(0), 1), "Cat");
    EXPECT_EQ(back.dataLink->getValue(1, 1), "Bob");
}

} // namespace
} // namespace qv::test

/*
 * Checks the projection choosers that convert a drawing or an image between coordinate systems and
 * save it. A test builds a chooser with make, calls setOption and reenter where it needs them,
 * picks rows, then saves or reads back the stored preference. Written files are judged by outside
 * programs: Perl's grid_to_ll gives the expected longitude and latitude, while ogrinfo and
 * gdalinfo read what was saved. The fixture erases the two stored projections before each test,
 * because the choosers keep their choice in settings that would otherwise carry over.
 */
#include "coords/panels/TprojOptions.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "coords/TlatLong.h"
#include "coords/TlatLong2.h"
#include "coords/panels/PanelsFixture.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/r_LL.h"
#include "coords/r_coords.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

namespace qv::test {
namespace {

class ProjOptions : public CoordsPanelsFixture {
protected:
    void SetUp() override {
        CoordsPanelsFixture::SetUp();
        os->fbasedir =
            std::filesystem::path(qv::test::buildFile(QV_EPSG_DB)).parent_path().string() + "/";
        r_LL::freeLL2();
        r_base::settings().EraseValue("preferences", "projection");
        r_base::settings().EraseValue("preferences", "projection2");
        // A line and two points of the British grid.
        grid.add(obLine, TpolyXyValues{Txyvalues{{530000, 180000}, {531234.5, 181000.25}}});
        grid.addPoint(326000, 673000);
        grid.addPoint(651409.903, 313177.270);
    }
    void TearDown() override {
        r_LL::freeLL2();
        CoordsPanelsFixture::TearDown();
    }
    // Builds either chooser with the drawing and the close counter attached before messages are
    // processed. setOption and reenter are left to the test, since some set isLatLong first or
    // check the state before reentry.
    template <class T> T* make() {
        auto* p = new T(form.get());
        p->setParent(form.get());
        p->pg = &grid;
        p->onClose = {&closes, &Tcounter::hit};
        p->setBounds(0, 0, p->width(), p->height());
        app->processMessages();
        return p;
    }
    [[nodiscard]] static std::string setting(const std::string& key) {
        return r_base::settings().readString("preferences", key, "<none>");
    }
    // The longitude and latitude of grid points by the Perl module (ETRS89, taken as WGS84).
    std::vector<xyrec> perl(const std::vector<xyrec>& points) {
        const std::string dir = home->path();
        std::string script;
        // One block is made for each point, so its variables stay local, and all run in a single
        // Perl call. grid_to_ll gives latitude first; the order is swapped on printing so that x
        // holds longitude. On failure the list may come back short, so callers check its size.
        for (const xyrec& p : points) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "{my($la,$lo)=grid_to_ll(%.4f,%.4f,{shape=>'ETRS89'});"
                          "printf \"%%.10f %%.10f\\n\",$lo,$la}",
                          p.x, p.y);
            script += line;
        }
        EXPECT_EQ(runProgramSplit({"perl", "-MGeo::Coordinates::OSGB=grid_to_ll", "-e", script},
                                  dir + "perl.out", dir + "perl.err"),
                  0)
            << slurp(dir + "perl.err");
        std::vector<xyrec> out;
        std::istringstream in(slurp(dir + "perl.out"));
        for (double lo = 0, la = 0; in >> lo >> la;)
            out.push_back({lo, la});
        return out;
    }
    // Every coordinate pair of the geometries ogrinfo reads from a file, in order.
    std::vector<xyrec> ogrinfo(const std::string& file) {
        const std::string out = home->path() + "ogr.out";
        EXPECT_EQ(runProgramSplit({"ogrinfo", "-ro", "-al", "-q", file}, out, out + ".err"), 0)
            << slurp(out + ".err");
        std::vector<xyrec> pts;
        std::istringstream lines(slurp(out));
        const std::regex pair(
            R"((-?[0-9.]+(?:e-?[0-9]+)?) (-?[0-9.]+(?:e-?[0-9]+)?)(?: -?[0-9.]+)?)");
        // skip holds from one layer heading to the next. The test looks for an underscore, so the
        // layer of out-points.shp, with its hyphen, is still read.
        bool skip = false;
        for (std::string line; std::getline(lines, line);) {
            // GPX's point layers of routes and tracks repeat the vertices of the lines.
            if (line.rfind("Layer name: ", 0) == 0)
                skip = line.find("_points") != std::string::npos;
            if (skip)
                continue;
            const auto open = line.find('(');
            if (line.find("POINT") == std::string::npos &&
                line.find("LINESTRING") == std::string::npos)
                continue;
            if (open == std::string::npos)
                continue;
            // Starting at the bracket leaves out the geometry's name. The pattern takes an
            // optional third number along with its pair, so (1 2 3,4 5 6) gives (1, 2) and (4, 5).
            const std::string body = line.substr(open);
            for (std::sregex_iterator it(body.begin(), body.end(), pair), end; it != end; ++it)
                pts.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
        }
        return pts;
    }

    // SetUp puts one line of two vertices and two points here: four coordinate pairs, which the
    // save test expects back in each format. make hands over its address, so a point added later
    // is saved as well.
    TgobArray grid;
    Tcounter closes;
};

TEST_F(ProjOptions, AGridDrawingWrittenInLatitudeAndLongitudeMatchesThePeer) {
    auto* p = make<TprojOptions2>();
    p->setOption(3);
    p->reenter();
    ASSERT_EQ(p->projType, 0);
    std::vector<xyrec> want =
        perl({{530000, 180000}, {531234.5, 181000.25}, {326000, 673000}, {651409.903, 313177.270}});
    ASSERT_EQ(want.size(), 4u);
    // Sorting by longitude pairs the points with those read back, whatever order a format writes;
    // it works because the four longitudes differ.
    std::sort(want.begin(), want.end(), [](const xyrec& a, const xyrec& b) { return a.x < b.x; });
    for (const char* ext : {".kml", ".gpx", ".shp"}) {
        SCOPED_TRACE(ext);
        const std::string file = home->path() + "out" + ext;
        ASSERT_TRUE(p->save(file));
        std::vector<xyrec> got = ogrinfo(file);
        if (std::string(ext) == ".shp") {
            // Shapefiles hold one kind of object each: the points go beside the lines.
            const std::vector<xyrec> points = ogrinfo(home->path() + "out-points.shp");
            got.insert(got.end(), points.begin(), points.end());
        }
        // GPX lists its waypoints before its routes: compare in one order.
        auto byPlace = [](const xyrec& a, const xyrec& b) { return a.x < b.x; };
        std::sort(got.begin(), got.end(), byPlace);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // 1e-7 of a degree is about 1 cm of latitude.
            EXPECT_NEAR(got[i].x, want[i].x, 1e-7) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-7) << i;
        }
    }
    EXPECT_EQ(grid.getItem(0)->xy[0][0].x, 530000) << "the utility's own objects stay";
    app->processMessages();
    hb->advance(150);
    EXPECT_EQ(closes.n, 3);
}

TEST_F(ProjOptions, ChoicesAreKeptAsNamesThatReadBack) {
    auto* p = make<TprojOptions2>();
    p->setOption(5);
    p->reenter();
    const struct {
        int32_t row;
        int32_t code;
        const char* name;
    } rows[] = {
        {1, 66, "Irish National Grid"},        {4, 69, "Web Psuedo-Mercator"},
        {6, 101, "Lat/Long (WGS84)"},          {3, 70, "Netherlands RD New"},
        {0, 0, "Great Britain National Grid"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        pick(p->projBox2, r.row);
        EXPECT_EQ(p->projType2, r.code);
        EXPECT_EQ(setting("projection2"), r.name);
        int32_t code = -5, readEpsg = -5;
        ASSERT_TRUE(projCode(setting("projection2"), code, readEpsg));
        EXPECT_EQ(code, r.code);
    }
    // The EPSG entry keeps the name of its code.
    recent.codes = {"32630"};
    // The panel already exists, so the list must be refilled before the new recent code shows as
    // its item 0.
    p->epsgBox->UpdateList();
    pick(p->projBox, 5);
    EXPECT_TRUE(p->epsgBox->visible());
    pick(p->epsgBox->epsgBox, 0);
    EXPECT_EQ(p->epsgCode, 32630);
    int32_t code = 0, readEpsg = 0;
    ASSERT_TRUE(projCode(setting("projection"), code, readEpsg));
    // An EPSG choice must read back as 10000 with its code, and not as the built-in UTM zone 30,
    // whose code is 30.
    EXPECT_EQ(code, 10000);
    EXPECT_EQ(readEpsg, 32630);
}

TEST_F(ProjOptions, TheEpsgChoiceOfTheBritishOrWebGridUsesTheBuiltInSystem) {
    // 27700 and 3857 chosen through the EPSG entry become the built-in codes 0 and 69, while 32630
    // stays 10000. With 66 the EPSG number beside it is ignored.
    const struct {
        int32_t projection, epsg, wantProjection;
    } cases[] = {
        {10000, 27700, 0},
        {10000, 3857, 69},
        {10000, 32630, 10000},
        {66, 4326, 66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epsg);
        TlatLong2 ll;
        ll.setEpsg(4326);
        TprojOptions::setSystem(ll, c.projection, c.epsg);
        EXPECT_EQ(ll.projType(), c.wantProjection);
    }
    TlatLong2 utm;
    TprojOptions::setSystem(utm, 10000, 32630);
    EXPECT_EQ(utm.epsgcode(), 32630);
    // Irish Grid chosen after an EPSG 4326 choice converts with the Irish grid.
    TlatLong2 irish;
    irish.setEpsg(4326);
    TprojOptions::setSystem(irish, 66, 4326);
    double x = 0, y = 0;
    ASSERT_TRUE(irish.getXY(-6.26, 53.35, x, y)); // Dublin
    // The 5 km margin allows for a rough position of Dublin and still tells grid metres from
    // degrees, where x would be -6.26.
    EXPECT_NEAR(x, 315000, 5000);
    EXPECT_NEAR(y, 234000, 5000);
}

TEST_F(ProjOptions, TheTypesOfferedFollowTheTarget) {
    auto* p = make<TprojOptions2>();
    // Set ahead of setOption and reenter; after them the source is fixed at 101 and its list
    // disabled.
    p->isLatLong = true;
    p->setOption(5);
    p->reenter();
    EXPECT_EQ(p->projType, 101);
    EXPECT_FALSE(p->projBox->fenabled);
    const TpickTypes vectors = [] {
        TpickTypes t;
        for (int i : {1, 6, 125, 146})
            t.set(static_cast<size_t>(i));
        return t;
    }();
    // Row 0 is the British grid and row 6 latitude and longitude: the grid target leaves type 1
    // alone, the other offers all four.
    pick(p->projBox2, 0);
    TpickTypes drawing;
    drawing.set(1);
    EXPECT_EQ(p->fileTypes(), drawing);
    pick(p->projBox2, 6);
    EXPECT_EQ(p->fileTypes(), vectors);
}

TEST_F(ProjOptions, AListWithoutTheStoredCodeShowsNothingUntilReentered) {
    r_base::settings().writestring("preferences", "projection",
                                   projString(500, 2154)); // Lambert-93: not listed
    auto* p = make<TprojOptions2>();
    p->doResize();
    EXPECT_EQ(p->projBox->getIndex(), -1);
    p->reenter();
    EXPECT_EQ(p->projBox->getIndex(), 0);
}

TEST_F(ProjOptions, AFileTypeItCannotWriteOrAPointThatFailsWritesNothing) {
    auto* p = make<TprojOptions2>();
    p->setOption(3);
    p->reenter();
    const std::string dxf = home->path() + "out.dxf";
    EXPECT_FALSE(p->save(dxf));
    EXPECT_FALSE(std::filesystem::exists(dxf));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("out.dxf"), std::string::npos);

    // A point far outside every grid fails to convert: no file, and the count said.
    reports.clear();
    grid.addPoint(1e12, 1e12);
    const std::string kml = home->path() + "out.kml";
    EXPECT_FALSE(p->save(kml));
    EXPECT_FALSE(std::filesystem::exists(kml));
    ASSERT_EQ(reports.size(), 1u);
    // The message must begin with 1 and a space, the count of failed points, so 10 would not pass.
    // One bad pair among five stops the whole file.
    EXPECT_EQ(reports[0].rfind("1 ", 0), 0u) << reports[0];
    hb->advance(200);
    EXPECT_EQ(closes.n, 0) << "the utility stays open";
}

TEST_F(ProjOptions, TheSingleChooserHidesItsSavePart) {
    auto* p = make<TprojOptions>();
    EXPECT_EQ(p->height(), 160);
    EXPECT_EQ(p->projBox->count(), 7);
    // Row numbers differ between choosers: 101 is row 5 here but row 6 of projBox2 in
    // TprojOptions2.
    EXPECT_EQ(p->projBox->getID(5), 101);
    EXPECT_EQ(p->projBox->getID(6), 99);
    p->setsave(false);
    EXPECT_EQ(p->height(), 136);
    EXPECT_FALSE(p->saveBut->visible());
    pick(p->projBox, 6);
    EXPECT_EQ(setting("projection"), "Unspecified XY");
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST_F(ProjOptions, AnImageInTheGridBecomesOneThatGdalPlacesInLatitudeAndLongitude) {
    auto* p = make<TprojOptions2>();
    p->setOption(3);
    p->reenter();
    plat::gfx::Bitmap image(40, 30, plat::gfx::PixelFormat::Bgr24);
    p->bm = &image;
    // sx1 and sy1 are the south-west corner and smp the grid metres per pixel: 40 by 30 pixels at
    // 10 cover 400 by 300 m, so the north edge lies at 180300.
    p->sx1 = 530000;
    p->sy1 = 180000;
    p->smp = 10;
    TpickTypes offered;
    for (int i : {3, 4, 5})
        offered.set(static_cast<size_t>(i));
    EXPECT_EQ(p->fileTypes(), offered);
    const std::string file = home->path() + "image.tif";
    ASSERT_TRUE(p->save(file));

    const std::string out = home->path() + "gdalinfo.out";
    ASSERT_EQ(runProgramSplit({"gdalinfo", file}, out, out + ".err"), 0) << slurp(out + ".err");
    const std::string info = slurp(out);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Origin = \(([-0-9.e]+),([-0-9.e]+)\))")))
        << info;
    const double west = std::stod(m[1]);
    const double north = std::stod(m[2]);
    // The source's north-west and south-west corners by the peer bound the target's box.
    const std::vector<xyrec> corners = perl({{530000, 180300}, {530000, 180000}});
    ASSERT_EQ(corners.size(), 2u);
    // Grid north is not true north here, so the west edge slants and the smaller longitude of its
    // two ends bounds the box.
    EXPECT_NEAR(west, std::min(corners[0].x, corners[1].x), 1e-4);
    // Easting 530000 lies east of the grid's central meridian at 400000, so latitude falls
    // eastwards along the top edge and the north-west corner is the highest. 1e-4 of a degree is
    // about 11 m, roughly one source pixel.
    EXPECT_NEAR(north, corners[0].y, 1e-4);
}

} // namespace
} // namespace qv::test

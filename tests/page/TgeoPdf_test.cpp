#include "page/TgeoPdf.h"

#include "coords/TProjParams.h"
#include "page/OutputPeers.h"
#include "page/TPDF.h"
#include "platform/gfx/Bitmap.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

TProjParams projection(int32_t code) {
    TProjParams p;
    p.projection = code;
    return p;
}

// An A3 landscape page at 1:25000 with its map frame 20 mm in from the left, right and bottom
// edges and 20 mm from the top, centred on (450000, 200000).
constexpr boxrec kFrame{20, 277, 400, 20};

struct Gcp {
    double pixel, line, x, y;
};

// The GCPs gdalinfo lists, in order.
std::vector<Gcp> gcpsOf(const std::string& info) {
    std::vector<Gcp> out;
    const std::regex re(
        R"(GCP\[\s*\d+\]: Id=[^,]*, Info=[^\n]*\n\s*\(([-\d.e+]+),([-\d.e+]+)\) -> \(([-\d.e+]+),([-\d.e+]+),)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

class TgeoPdfTest : public ::testing::Test {
protected:
    TestHome home;
    std::string dir = home.path();

    // Writes the page with a plain picture stretched over the whole canvas.
    std::string write(const TProjParams& proj, const std::string& name) {
        TgeoPdf geo;
        TpdfCanvas* canvas = geo.startPage(proj, 420, 297, kFrame, 450000, 200000, 25000);
        EXPECT_NE(canvas, nullptr) << geo.lasterror;
        if (!canvas)
            return {};
        Bitmap bm(420, 297, PixelFormat::Bgr24);
        for (std::size_t i = 0; i < bm.sizeBytes(); ++i)
            bm.bits()[i] = static_cast<uint8_t>(i * 7);
        canvas->stretchDraw({0, 0, geo.pixelWidth(), geo.pixelHeight()}, bm);
        const std::string file = dir + name;
        geo.saveToFile(file);
        return file;
    }
};

TEST_F(TgeoPdfTest, BritishGridPageIsPlacedOnTheGround) {
    TgeoPdf geo;
    ASSERT_NE(geo.startPage(projection(0), 420, 297, kFrame, 450000, 200000, 25000), nullptr);
    EXPECT_EQ(geo.pixelWidth(), 9921);
    EXPECT_EQ(geo.pixelHeight(), 7016);

    const std::string file = write(projection(0), "bng.pdf");
    const std::string check = peer({"qpdf", "--check", file}, dir);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_NE(peer({"pdfinfo", file}, dir).find("1191 x 842 pts"), std::string::npos);

    const std::string info = peer({"gdalinfo", file}, dir);
    // The British National Grid on OSGB36: its EPSG code, the datum, the Airy ellipsoid and the
    // datum's shift to WGS 84, from the WKT that stands beside the LGIDict entries.
    EXPECT_NE(info.find("PROJCRS[\"OSGB36 / British National Grid\""), std::string::npos) << info;
    EXPECT_NE(info.find("DATUM[\"Ordnance Survey of Great Britain 1936\""), std::string::npos)
        << info;
    EXPECT_NE(info.find("ELLIPSOID[\"Airy 1830\",6377563.396,299.3249646"), std::string::npos)
        << info;
    EXPECT_NE(info.find("ID[\"EPSG\",27700]"), std::string::npos) << info;
    EXPECT_NE(info.find("PARAMETER[\"X-axis translation\",446.448"), std::string::npos) << info;
    EXPECT_EQ(info.find("Defaulting to WGS84"), std::string::npos) << info;
    EXPECT_NE(info.find("METHOD[\"Transverse Mercator\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"Latitude of natural origin\",49"), std::string::npos) << info;
    EXPECT_NE(info.find("\"Longitude of natural origin\",-2"), std::string::npos) << info;
    EXPECT_NE(info.find("\"Scale factor at natural origin\",0.9996012717"), std::string::npos)
        << info;
    EXPECT_NE(info.find("\"False easting\",400000"), std::string::npos) << info;
    EXPECT_NE(info.find("\"False northing\",-100000"), std::string::npos) << info;

    // Worked by hand: 25000 / 1000 m a page mm, through the 9921-dot canvas 25.000655 m; the
    // frame's centre (210, 148.5) mm lies on (450000, 200000); the page is 10500 x 7425 m.
    const std::vector<Gcp> gcps = gcpsOf(info);
    ASSERT_EQ(gcps.size(), 2u) << info;
    EXPECT_NEAR(gcps[0].x, 444749.862496, 1e-5);
    EXPECT_NEAR(gcps[0].y, 196287.402765, 1e-5);
    EXPECT_NEAR(gcps[1].x, 455249.862496, 1e-5);
    EXPECT_NEAR(gcps[1].y, 203712.402765, 1e-5);

    // A ground distance measured through the GCPs' transform: two ticks of the map 100 mm apart
    // across and 50 mm apart up the page are 2500 and 1250 m on the ground.
    const double mx = (gcps[1].x - gcps[0].x) / (gcps[1].pixel - gcps[0].pixel);
    const double my = (gcps[1].y - gcps[0].y) / (gcps[1].line - gcps[0].line);
    const double pxPerMm = std::fabs(gcps[1].pixel - gcps[0].pixel) / (1191 * 25.4 / 72);
    EXPECT_NEAR(std::fabs(100 * pxPerMm * mx) / 2500, 1.0, 0.001);
    EXPECT_NEAR(std::fabs(50 * pxPerMm * my) / 1250, 1.0, 0.001);
}

TEST_F(TgeoPdfTest, ProjectionEntriesFollowTheCode) {
    TProjParams tm = projection(61);
    tm.reflatitude = 52.5;
    tm.reflongitude = -1.25;
    tm.scaling = 0.9996;
    tm.refeasting = 500000;
    tm.refnorthing = -10;
    TProjParams lcc = tm;
    lcc.projection = 62;
    lcc.parallelNorth = 55;
    lcc.parallelSouth = 50;
    TProjParams lcc1 = lcc;
    lcc1.singleParallel = true;
    const struct {
        const char* name;
        TProjParams proj;
        std::string want;
    } cases[] = {
        {"utm 1", projection(1),
         "<< /Type /Projection /ProjectionType (UT) /Units (M) /Zone (1) /Hemisphere (N) >>"},
        {"utm 60", projection(60), "/Zone (60) /Hemisphere (N) >>"},
        {"utm south 1", projection(201), "/Zone (1) /Hemisphere (S) >>"},
        {"utm south 60", projection(260), "/Zone (60) /Hemisphere (S) >>"},
        {"custom tm", tm,
         "/ProjectionType (TC) /Units (M) /OriginLatitude (52.500000) /CentralMeridian "
         "(-1.250000) /ScaleFactor (0.999600) /FalseEasting (500000.000000) /FalseNorthing "
         "(-10.000000) >>"},
        {"lambert two", lcc,
         "/ProjectionType (LE) /Units (M) /OriginLatitude (52.500000) /CentralMeridian "
         "(-1.250000) /StandardParallelOne (55.000000) /StandardParallelTwo (50.000000) "
         "/FalseEasting (500000.000000) /FalseNorthing (-10.000000) >>"},
        {"lambert one", lcc1, "/StandardParallel (55.000000) /FalseEasting"},
        {"irish tm", projection(67),
         "/ProjectionType (TC) /Units (M) /OriginLatitude (53.5) /CentralMeridian (-8) "
         "/ScaleFactor (0.999820) /FalseEasting (600000) /FalseNorthing (750000) /WKT "
         "(PROJCS[\"IRENET95 / Irish Transverse Mercator\""},
        {"british", projection(0), "<< /Type /Projection /Datum (OGB-M) /ProjectionType (TC)"},
        {"british, its system whole", projection(0),
         "/FalseNorthing (-100000) /WKT (PROJCS[\"OSGB36 / British National Grid\""},
        {"none", projection(-1), "/ProjectionType (NONE) /Units (M) >>"},
        {"irish grid, its system alone", projection(66),
         "<< /Type /Projection /WKT (PROJCS[\"TM65 / Irish Grid\""},
        {"web mercator", projection(69), ""},
        {"epsg", projection(10000), ""},
    };
    for (const auto& c : cases) {
        const std::string got = TgeoPdf::projectionEntries(c.proj);
        if (c.want.empty())
            EXPECT_EQ(got, "") << c.name;
        else
            EXPECT_NE(got.find(c.want), std::string::npos) << c.name << ": " << got;
    }
}

// The Irish grid has no LGIDict form of its own: its system goes whole as WKT, which GDAL reads,
// with the registration and the neatline as for every page.
TEST_F(TgeoPdfTest, IrishGridsAreNamedWholeWithTheirDatum) {
    const std::string file = write(projection(66), "irish.pdf");
    const std::string s = slurp(file);
    EXPECT_NE(s.find("/Projection << /Type /Projection /WKT (PROJCS"), std::string::npos);
    EXPECT_NE(s.find("/Registration [ [ (0.00000) (0.00000) (444749.862496) (196287.402765) ] "
                     "[ (1191) (842) (455249.862496) (203712.402765) ] ]"),
              std::string::npos);
    // The frame's corners clockwise from the top left, in points.
    EXPECT_NE(s.find("/Neatline [ (56.692913) (785.196850) (1133.858268) (785.196850) "
                     "(1133.858268) (56.692913) (56.692913) (56.692913) ]"),
              std::string::npos);
    EXPECT_NE(s.find("/LGIDict 24 0 R"), std::string::npos);
    const std::string check = peer({"qpdf", "--check", file}, dir);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string info = peer({"gdalinfo", file}, dir);
    EXPECT_EQ(gcpsOf(info).size(), 2u) << info;
    EXPECT_NE(info.find("PROJCRS[\"TM65 / Irish Grid\""), std::string::npos) << info;
    EXPECT_NE(info.find("ELLIPSOID[\"Airy Modified 1849\""), std::string::npos) << info;
    EXPECT_NE(info.find("ID[\"EPSG\",29902]"), std::string::npos) << info;

    const std::string itm = peer({"gdalinfo", write(projection(67), "itm.pdf")}, dir);
    EXPECT_NE(itm.find("PROJCRS[\"IRENET95 / Irish Transverse Mercator\""), std::string::npos)
        << itm;
    EXPECT_NE(itm.find("ELLIPSOID[\"GRS 1980\""), std::string::npos) << itm;
    EXPECT_NE(itm.find("ID[\"EPSG\",2157]"), std::string::npos) << itm;
}

// The page picture stretched onto the 600 dpi canvas is embedded at its own resolution and
// fills the page: rendered back at that resolution it is the same picture.
TEST_F(TgeoPdfTest, CanvasEmbedsThePictureOnceAtItsOwnResolution) {
    TgeoPdf geo;
    TpdfCanvas* canvas = geo.startPage(projection(0), 101.6, 50.8, kFrame, 0, 0, 1000);
    ASSERT_NE(canvas, nullptr);
    Bitmap bm(400, 200, PixelFormat::Bgr24);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 1200; ++x)
            bm.scanLine(y)[x] = static_cast<uint8_t>(x * 3 + y * 11);
    canvas->stretchDraw({0, 0, canvas->width(), canvas->height()}, bm);
    const std::string file = dir + "small.pdf";
    geo.saveToFile(file);
    EXPECT_NE(slurp(file).find("/Width 400\r\n/Height 200\r\n"), std::string::npos);
    const Bitmap back = renderPdf(file, 100, dir);
    ASSERT_EQ(back.width(), 400);
    ASSERT_EQ(back.height(), 200);
    int32_t differing = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 1200; ++x)
            differing += back.scanLine(y)[x] != bm.scanLine(y)[x];
    EXPECT_EQ(differing, 0);
}

TEST_F(TgeoPdfTest, FailureGivesNoCanvasAndSays) {
    TgeoPdf geo;
    EXPECT_EQ(geo.startPage(projection(0), 0, 297, kFrame, 0, 0, 25000), nullptr);
    EXPECT_FALSE(geo.lasterror.empty());
    EXPECT_EQ(geo.startPage(projection(0), 420, 297, kFrame, 0, 0, 0), nullptr);
    EXPECT_THROW(geo.saveToFile(dir + "none.pdf"), EPdfError);
    EXPECT_TRUE(slurp(dir + "none.pdf").empty());
}

} // namespace
} // namespace qv::test

/*
 * Tests Twms2, a client for WMS map servers, against a live MapServer and against capabilities
 * documents made up in the tests. Twms2Test starts a local web server over a generated raster and
 * shapefile; its tests load the capabilities, choose layers through image(), draw into a View and
 * then look at its pixels or at the request line that the server logged. GDAL's own client gives a
 * second opinion on the layer list and on the picture. TwmsHostileTest needs no server: it hands
 * setCapabilities files of extreme nesting, count or size and checks the layers kept, the time and
 * the memory.
 */
#include "web/Twms2.h"

#include "coords/TlatLong2.h"

#include "WebServer.h"
#include "foundation/Tview.h"
#include "foundation/UiFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Red sits in the low byte, then green, then blue, the order in which channelDiff and
// Bitmap::pixel values are compared below.
constexpr int32_t kRed = 220 | (40 << 8) | (30 << 16);
constexpr int32_t kBlue = 30 | (40 << 8) | (220 << 16);
constexpr int32_t kGreen = 20 | (200 << 8) | (20 << 16);

// The largest difference of one channel between two colours.
int channelDiff(int32_t a, int32_t b) {
    int d = 0;
    // Shifts 0, 8 and 16 visit the three colour bytes; the top byte is ignored. Taking the largest
    // difference and not the sum keeps a tolerance of 12 a limit for each channel alone.
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(((a >> shift) & 255) - ((b >> shift) & 255)));
    return d;
}

// A MapServer over a GeoTIFF and a shapefile, behind the loopback web server.
class Twms2Test : public UiFixture {
protected:
    // The order matters: the base class provides home, the fixture files must exist before a
    // request names them, and the address needs the port that the server chose. A failed ASSERT
    // here makes GoogleTest skip the test body, so the tests use server without checking it.
    void SetUp() override {
        UiFixture::SetUp();
        work = home->path() + "work";
        std::filesystem::create_directories(work);
        const std::string made = makeWmsFixture(work);
        ASSERT_TRUE(made.empty()) << made;
        server = std::make_unique<WebServer>(work);
        ASSERT_TRUE(server->running());
        // The map key belongs to the server and not to the WMS protocol, so the client has to
        // carry it into each request; the tests append further keys with "&".
        address = server->base() + "/wms?map=" + work + "/fixture.map";
    }
    // The server goes first because its script, log and data lie in a folder under home, which
    // belongs to the base class.
    void TearDown() override {
        server.reset();
        UiFixture::TearDown();
    }
    // A view in the British grid over the fixture: 10 m pixels.
    struct View {
        plat::gfx::Bitmap bm;
        Tview v;
        // The view keeps a pointer to its own bitmap, so a View must stay where it was built and
        // not be copied. Width and height are pixels and mp is ground units per pixel: 160 pixels
        // at 10 m around x = 501000 run from 500200 to 501800.
        View(int32_t w, int32_t h, double cx, double cy, double mp)
            : bm(w, h, plat::gfx::PixelFormat::Bgr24) {
            // Mid grey is neither a fixture colour nor the white of an empty view, so a pixel that
            // Draw left alone cannot pass for either result.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    bm.setPixel(x, y, 0x808080);
            v.fbm = &bm;
            v.box = TRect{0, 0, w, h};
            v.centrex = cx;
            v.centrey = cy;
            v.setmp(mp);
        }
    };
    // Gives the newest logged request that contains the text, or an empty string if there is none.
    // The match is case-sensitive and the log outlives a single call, so tests clear it first when
    // an older request could match too.
    [[nodiscard]] std::string lastRequest(const std::string& kind) const {
        std::string last;
        for (const std::string& r : server->requests())
            if (r.find(kind) != std::string::npos)
                last = r;
        return last;
    }
    std::string work;
    std::string address;
    std::unique_ptr<WebServer> server;
};

TEST_F(Twms2Test, CapabilitiesOfBothVersionsAreParsed) {
    for (const std::string version : {"1.1.1", "1.3.0"}) {
        SCOPED_TRACE(version);
        Twms2 wms;
        // Without this the second round could find the request of the first one.
        server->clearRequests();
        wms.setUrl(address + "&VERSION=" + version);
        EXPECT_EQ(wms.version(), version);
        const std::string asked = lastRequest("GetCapabilities");
        EXPECT_NE(asked.find("map=" + work + "/fixture.map&"), std::string::npos) << asked;
        EXPECT_NE(asked.find("VERSION=" + version + "&SERVICE=WMS&REQUEST=GetCapabilities"),
                  std::string::npos)
            << asked;
        // VERSION in the given address picks the version to ask for and is then dropped, while map
        // is kept. The stored address ends in "&", ready for the next key.
        EXPECT_EQ(wms.serverURL(), address + "&") << "the server's own key stays";
        EXPECT_EQ(wms.title, "Fixture server");
        EXPECT_EQ(wms.description, "Relief and parcels");
        // An ASSERT and not an EXPECT, because the references below dereference items 1 and 2.
        ASSERT_EQ(wms.layerCount(), 3);
        EXPECT_EQ(wms.layerName(0), "fixture");
        EXPECT_EQ(wms.layerName(1), "relief");
        EXPECT_EQ(wms.layerName(2), "parcels");
        const TwmsLayer2& relief = *wms.getItem(1);
        const TwmsLayer2& parcels = *wms.getItem(2);
        EXPECT_EQ(relief.title, "Relief & hills");
        EXPECT_EQ(relief.fullTitle(), "Fixture server|Relief & hills");
        // Levels count from 1, so the two layers inside the top layer "fixture" have level 2.
        EXPECT_EQ(relief.level, 2);
        EXPECT_FALSE(relief.queryable) << "queryable=\"0\"";
        EXPECT_TRUE(parcels.queryable);
        EXPECT_TRUE(wms.hasHitableLayers());
        EXPECT_NEAR(parcels.minLong, -0.535750, 1e-6);
        EXPECT_NEAR(parcels.maxLat, 51.694555, 1e-6);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The four values are outputs, and the lower-case key must find the box listed for the
        // British grid.
        ASSERT_TRUE(parcels.bounds("epsg:27700", x1, y1, x2, y2)) << "keys ignore letter case";
        EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}),
                  std::vector<double>({500000, 200000, 502000, 201000}))
            << "the first box read for a CRS wins";
        // The result is a pointer that is null when no listed key has the code, hence the check
        // before it is read.
        ASSERT_NE(wms.root->keyOfCode(4326), nullptr);
        EXPECT_EQ(*wms.root->keyOfCode(4326), "EPSG:4326");
        EXPECT_FALSE(parcels.bounds("EPSG:3857", x1, y1, x2, y2));
        if (version == "1.3.0") {
            EXPECT_EQ(parcels.dropIn, 1000);
            EXPECT_EQ(parcels.dropOut, 50000);
            EXPECT_EQ(parcels.description, "Farm parcels (range 1:1000 - 1:50000)");
        } else {
            // ScaleHint gives a range of the screen without marking the description.
            EXPECT_GT(parcels.dropIn, 0);
            EXPECT_GT(parcels.dropOut, parcels.dropIn);
            EXPECT_EQ(parcels.description, "Farm parcels");
        }
        // 1000000000 is the upper limit of a layer that has no scale range of its own; TwmsLayer2
        // uses the same number as its default.
        EXPECT_EQ(relief.dropOut, 1000000000);
        EXPECT_EQ(wms.LayerFromTitle("Parcels"), 2);
        EXPECT_EQ(wms.LayerFromTitle("parcels"), -1) << "titles compare exactly";
    }
}

// A layer's extent to zoom to comes from the capabilities: its own box in the project's grid
// (the fixture's relief covers 500000, 200000 to 502000, 201000 of the British grid), its
// latitude and longitude box in latitude and longitude, and with no layer chosen the server's
// box for the grid.
TEST_F(Twms2Test, ALayersExtentComesFromItsCapabilities) {
    Twms2 wms;
    wms.setUrl(address);
    const int32_t relief = wms.indexOfName("relief");
    // An unknown name would give a negative index, which getItem must not get further down.
    ASSERT_GE(relief, 0);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(wms.image().extent(27700, x1, y1, x2, y2));
    EXPECT_NEAR(x1, 500000, 1e-6);
    EXPECT_NEAR(y2, 201000, 1e-6);
    wms.image().addLayer("relief");
    ASSERT_TRUE(wms.image().extent(27700, x1, y1, x2, y2));
    EXPECT_NEAR(x1, 500000, 1e-6);
    EXPECT_NEAR(y1, 200000, 1e-6);
    EXPECT_NEAR(x2, 502000, 1e-6);
    EXPECT_NEAR(y2, 201000, 1e-6);
    ASSERT_TRUE(wms.image().extent(4326, x1, y1, x2, y2));
    EXPECT_NEAR(x1, wms.getItem(relief)->minLong, 1e-9);
    EXPECT_NEAR(y2, wms.getItem(relief)->maxLat, 1e-9);
    // A grid the capabilities give no box in: the geographic box, converted (within the few
    // tens of metres that a box of corners in latitude and longitude differs from the grid's).
    ASSERT_TRUE(wms.image().extent(3857, x1, y1, x2, y2));
    TlatLong2 merc;
    merc.setEpsg(3857);
    double mx = 0, my = 0;
    // getXY takes longitude before latitude. Only the lower left corner is compared, and to a
    // millimetre, so extent has to convert that same corner of the geographic box.
    ASSERT_TRUE(merc.getXY(wms.getItem(relief)->minLong, wms.getItem(relief)->minLat, mx, my));
    EXPECT_NEAR(x1, mx, 1e-3);
    EXPECT_NEAR(y1, my, 1e-3);
}

TEST_F(Twms2Test, TheLayerListMatchesGdalsWmsClient) {
    Twms2 wms;
    wms.setUrl(address);
    // Two empty lists would compare equal, so an empty one has to fail here.
    ASSERT_GT(wms.layerCount(), 0);
    // Sets leave the order of the layers out of the comparison, as the two clients need not list
    // them alike.
    std::set<std::string> ours;
    for (int32_t i = 0; i < wms.layerCount(); ++i)
        ours.insert(wms.layerName(i));
    const std::string log = work + "/gdalinfo.txt";
    ASSERT_EQ(runProgram({"gdalinfo", "WMS:" + address}, log), 0) << slurp(log);
    std::set<std::string> gdal;
    const std::string text = slurp(log);
    // The group takes what follows LAYERS= up to the next "&" or white space, which is the layer
    // name in each subdataset address that gdalinfo prints.
    const std::regex name("SUBDATASET_[0-9]+_NAME=.*LAYERS=([^&\\s]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it)
        gdal.insert((*it)[1].str());
    EXPECT_EQ(ours, gdal);
}

TEST_F(Twms2Test, DrawingEqualsGdalsWmsClientOverTheSameBox) {
    Twms2 wms;
    wms.setUrl(address + "&VERSION=1.1.1");
    wms.image().addLayer("relief");
    // This view covers 500200 to 501800 by 200100 to 200900, the same numbers as the DataWindow
    // written for GDAL below. Change one and the other must follow, or the pixel comparison means
    // nothing.
    View view(160, 80, 501000, 200500, 10);
    ASSERT_TRUE(wms.image().Draw(view.v, 27700));
    // Ground points of the fixture: red at the left, blue at the right, the green square.
    struct Point {
        const char* name;
        double x, y;
        int32_t colour;
    } const points[] = {{"red", 500300, 200800, kRed},
                        {"blue", 501700, 200200, kBlue},
                        {"green", 500600, 200600, kGreen}};
    for (const Point& p : points) {
        // Columns count from the left edge and rows down from the top, so y is subtracted from
        // topy. The red point gives (500300 - 500200) / 10 = 10 and (200900 - 200800) / 10 = 10,
        // the blue one pixel 150, 70.
        const int32_t px = static_cast<int32_t>((p.x - view.v.leftx()) / 10);
        const int32_t py = static_cast<int32_t>((view.v.topy() - p.y) / 10);
        // The picture travels as JPEG, which does not keep flat colours exact, so 12 per channel
        // is allowed.
        EXPECT_LE(channelDiff(view.bm.pixel(px, py), p.colour), 12) << p.name;
    }

    // GDAL's WMS client asks the same box at the same size.
    const std::string xml = work + "/gdal_wms.xml";
    // The unnamed stream is closed at the end of this statement, so the description is complete on
    // disk when gdal_translate opens it. One block of 160 by 80 makes GDAL ask for the whole
    // window in one request.
    std::ofstream(xml) << "<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>"
                       << server->base() << "/wms?map=" << work << "/fixture.map"
                       << "</ServerUrl><SRS>EPSG:27700</SRS><ImageFormat>image/jpeg"
                       << "</ImageFormat><Layers>relief</Layers></Service><DataWindow>"
                       << "<UpperLeftX>500200</UpperLeftX><UpperLeftY>200900</UpperLeftY>"
                       << "<LowerRightX>501800</LowerRightX><LowerRightY>200100</LowerRightY>"
                       << "<SizeX>160</SizeX><SizeY>80</SizeY></DataWindow>"
                       << "<BlockSizeX>160</BlockSizeX><BlockSizeY>80</BlockSizeY>"
                       << "<BandsCount>3</BandsCount></GDAL_WMS>";
    const std::string png = work + "/gdal.png";
    ASSERT_EQ(runProgram({"gdal_translate", "-q", "-of", "PNG", xml, png}, work + "/gt.log"), 0)
        << slurp(work + "/gt.log");
    plat::gfx::Bitmap theirs;
    ASSERT_TRUE(plat::gfx::loadImage(png, theirs));
    // The sizes are asserted first because the loops below read both bitmaps up to 160 by 80.
    ASSERT_EQ(theirs.width(), 160);
    ASSERT_EQ(theirs.height(), 80);
    // Both decode the server's JPEG of the same request; decoders may differ by a step or two.
    int worst = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 160; ++x)
            worst = std::max(worst, channelDiff(view.bm.pixel(x, y), theirs.pixel(x, y)));
    EXPECT_LE(worst, 4) << "JPEG tolerance: 4 per channel";
}

TEST_F(Twms2Test, RequestsKeepScaleRangesBoxesAndTheLatitudeFirstAxisOrder) {
    Twms2 wms;
    wms.setUrl(address + "&VERSION=1.3.0");
    wms.image().addLayer("parcels");
    // The server offers no such layer; the first case shows that the name does not spoil the
    // drawing of the one that exists.
    wms.image().addLayer("nonesuch");
    // Each row changes one condition. With a screen pixel of roughly a quarter of a millimetre, 2
    // m per pixel is near 1:8000, inside the parcels' range of 1:1000 to 1:50000, and 100 m per
    // pixel is near 1:400000, outside it. The last centre lies far from the box that ends at
    // 502000, 201000.
    struct Case {
        const char* name;
        double cx, cy, mp;
        bool drawn;
    } const cases[] = {
        {"in range and in view", 501400, 200400, 2, true},
        {"in view, scale out of range", 501400, 200400, 100, false},
        {"in range, outside the box", 600000, 300000, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view(100, 100, c.cx, c.cy, c.mp);
        EXPECT_EQ(wms.image().Draw(view.v, 27700), c.drawn);
        if (!c.drawn)
            EXPECT_EQ(view.bm.pixel(50, 50), 0xFFFFFF) << "the view turns white";
        else
            EXPECT_LE(channelDiff(view.bm.pixel(50, 50), 250 | (250 << 8)), 12);
    }

    // EPSG:4326 in 1.3.0: the box goes latitude first, and the image still lands right.
    Twms2 ll;
    ll.setUrl(address + "&VERSION=1.3.0");
    ll.image().addLayer("relief");
    // The units are degrees now: 100 by 50 pixels of 0.0002 span 0.02 by 0.01, so the box has to
    // begin with the bottom, 51.6887, and then the left side, -0.5486.
    View deg(100, 50, -0.5386, 51.6937, 0.0002);
    server->clearRequests();
    ASSERT_TRUE(ll.image().Draw(deg.v, 4326));
    const std::string asked = lastRequest("GetMap");
    EXPECT_NE(asked.find("&BBOX=" + Tos::DoubleToStrUK(6, deg.v.bottomy()) + "," +
                         Tos::DoubleToStrUK(6, deg.v.leftx()) + ","),
              std::string::npos)
        << asked;
    // The reference system goes out under both keys, SRS of version 1.1.1 and CRS of 1.3.0, with
    // the colon encoded.
    EXPECT_NE(asked.find("&SRS=EPSG%3A4326&CRS=EPSG%3A4326"), std::string::npos) << asked;
    EXPECT_LE(channelDiff(deg.bm.pixel(50, 25), kBlue), 12) << "the centre lies in the blue half";

    // An EPSG code the server does not list is still asked for, by its code.
    View other(20, 20, 501000, 200500, 10);
    // The 4326 request above is still in the log and must not be taken for this one. The result of
    // Draw is dropped since only the request counts here.
    server->clearRequests();
    (void)wms.image().Draw(other.v, 3857);
    EXPECT_NE(lastRequest("GetMap").find("&SRS=EPSG%3A3857&CRS=EPSG%3A3857"), std::string::npos);
}

TEST_F(Twms2Test, ValuesAreEncodedAndTheServersKeysKept) {
    // Capabilities given as text, with names that need encoding, against the echo page.
    const std::string caps =
        "<?xml version=\"1.0\"?><WMS_Capabilities version=\"1.3.0\"><Service><Title>T</Title>"
        "</Service><Capability><Layer><Title>Top</Title><CRS>EPSG:27700</CRS>"
        "<BoundingBox CRS=\"EPSG:27700\" minx=\"0\" miny=\"0\" maxx=\"700000\" maxy=\"1300000\"/>"
        "<Layer><Name>a b&amp;c</Name><Title>A</Title></Layer>"
        "<Layer><Name>x,y</Name><Title>B</Title></Layer></Layer></Capability>"
        "</WMS_Capabilities>";
    Twms2 wms;
    // Set before setCapabilities, which joins it to the address. SERVICE and request are protocol
    // keys and vanish whatever their letter case; map stays, with its space encoded.
    wms.param = "map=/srv/my map.map&SERVICE=WMS&request=GetCapabilities";
    wms.setCapabilities(server->base() + "/echo", caps);
    EXPECT_EQ(wms.serverURL(), server->base() + "/echo?map=/srv/my%20map.map&");
    // The outer layer has a title but no name, so it is not counted, though its two children rely
    // on the CRS and box that only it gives.
    ASSERT_EQ(wms.layerCount(), 2);
    wms.image().addLayer("a b&c");
    wms.image().addLayer("x,y");
    View view(10, 10, 501000, 200500, 10);
    bool any = false;
    const std::string url = wms.image().mapRequest(view.v, 27700, any);
    EXPECT_TRUE(any);
    // Plain commas separate the names in LAYERS. A comma inside a name is therefore encoded and
    // the name put in quotes: x,y becomes %22x%2Cy%22, while "a b&c" needs only %20 and %26.
    EXPECT_NE(url.find("&LAYERS=a%20b%26c,%22x%2Cy%22&STYLES=&SRS=EPSG%3A27700&"),
              std::string::npos)
        << url;
    // A search backwards from position 0 can match only at the very start, so this checks how the
    // address begins.
    EXPECT_EQ(url.rfind(wms.serverURL() + "service=wms&version=1.3.0&REQUEST=GetMap&", 0), 0U);

    // The ".wms" file keeps the server's key; Python's configparser reads it.
    const std::string file = home->path() + "server.wms";
    ASSERT_TRUE(wms.savetofile(file));
    const std::string py = home->path() + "read.py";
    // RawConfigParser takes "%" literally; the ordinary ConfigParser would treat the %20 in the
    // address as interpolation syntax and fail.
    std::ofstream(py) << "import configparser, sys\nc = configparser.RawConfigParser()\n"
                         "c.read(sys.argv[1])\nprint(c['wms']['url'])\nprint(c['wms']['layer'])\n";
    ASSERT_EQ(runProgram({"/usr/bin/python3", py, file}, home->path() + "py.txt"), 0);
    // The file holds the title of the first chosen layer, "A", and not its name "a b&c".
    EXPECT_EQ(slurp(home->path() + "py.txt"), server->base() + "/echo?map=/srv/my%20map.map&\nA\n");
    EXPECT_TRUE(r_wms::validfile(file));
    EXPECT_FALSE(r_wms::validfile(home->path() + "read.py"));
}

TEST_F(Twms2Test, AWmsFileIsWrittenAndReopenedAndAsksFeatureInformation) {
    Twms2 wms;
    wms.setUrl(address + "&VERSION=1.1.1");
    wms.image().addLayer("parcels");
    const std::string file = home->path() + "parcels.wms";
    ASSERT_TRUE(wms.savetofile(file));
    EXPECT_EQ(wms.filename(), file);

    // A fresh object shows that everything comes from the file. It stores a title, so loading has
    // to ask the server for its capabilities and turn "Parcels" back into the name "parcels".
    Twms2 again;
    ASSERT_TRUE(again.loadfromfile(file));
    EXPECT_EQ(again.layerTitle, "Parcels");
    EXPECT_EQ(again.image().list, std::vector<std::string>{"parcels"});
    EXPECT_EQ(again.serverURL(), wms.serverURL());
    View view(100, 100, 501400, 200400, 2);
    EXPECT_TRUE(again.image().Draw(view.v, 27700));

    server->clearRequests();
    // The arguments are a pixel of the view, here its centre. Hit returns false even though a
    // reply arrives; the answer is found in tempfile and xml.
    EXPECT_FALSE(again.image().Hit(view.v, "27700", 50, 50));
    const std::string asked = lastRequest("GetFeatureInfo");
    EXPECT_NE(asked.find("&X=50&Y=50&I=50&J=50&"), std::string::npos) << asked;
    ASSERT_FALSE(again.image().tempfile.empty());
    const std::string reply = slurp(again.image().tempfile);
    EXPECT_NE(reply.find("Home Farm"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("ServiceException"), std::string::npos) << reply;
    EXPECT_NE(again.image().xml, nullptr);

    // A title the server does not offer gives no layer.
    std::ofstream(home->path() + "gone.wms")
        << "[wms]\nurl=" << wms.serverURL() << "\nlayer=Gone\n";
    Twms2 gone;
    // Starts with some text so that the empty string expected afterwards proves that a failed load
    // clears it.
    std::string t = "x";
    EXPECT_FALSE(gone.loadfromfile(home->path() + "gone.wms", t));
    EXPECT_EQ(t, "");
    EXPECT_TRUE(gone.image().list.empty());
}

TEST_F(Twms2Test, AServerThatIsDownLeavesAnEmptyTreeAndAWhiteView) {
    // A first successful load leaves capabilities behind that the second object could wrongly pick
    // up once its own request fails.
    Twms2 wms;
    wms.setUrl(address);
    ASSERT_GT(wms.layerCount(), 0);
    const std::string base = server->base();
    server->stop();
    Twms2 down;
    down.setUrl(base + "/wms?map=x");
    EXPECT_EQ(down.layerCount(), 0) << "an earlier server's capabilities are not parsed";
    EXPECT_EQ(down.LayerFromTitle("Parcels"), -1);
    // A layer name can be chosen without any capabilities; Draw then has to report false and still
    // paint over the grey.
    down.image().addLayer("parcels");
    View view(10, 10, 501000, 200500, 10);
    EXPECT_FALSE(down.image().Draw(view.v, 27700));
    EXPECT_EQ(view.bm.pixel(5, 5), 0xFFFFFF);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Works with files alone: write puts a document into the home folder and returns what
// setCapabilities takes as its file.
class TwmsHostileTest : public UiFixture {
protected:
    [[nodiscard]] std::string write(const std::string& name, const std::string& text) const {
        return home->writeFile(name, text);
    }
};

// The bytes the program holds on its heap now (freed blocks that the address sanitizer keeps in
// quarantine do not count, so the figure says what the parser keeps, not what it churned).
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST_F(TwmsHostileTest, DeepNestingIsCutAtItsBound) {
    std::string doc = "<WMS_Capabilities version=\"1.3.0\"><Capability>";
    const int depth = 10000;
    // Each layer opens inside the one before and is closed only by the second loop, so L0 has
    // level 1 and L9999 would have level 10000.
    for (int i = 0; i < depth; ++i)
        doc += "<Layer><Name>L" + std::to_string(i) + "</Name><CRS>EPSG:27700</CRS>";
    for (int i = 0; i < depth; ++i)
        doc += "</Layer>";
    doc += "<Layer><Name>after</Name></Layer></Capability></WMS_Capabilities>";
    Twms2 wms;
    wms.setCapabilities(write("deep.xml", doc));
    // The layers down to the bound are kept, and "after" is the one more. Were the bound 4, items
    // 0 to 3 would be L0 to L3 with levels 1 to 4, and item 4 would be "after".
    ASSERT_EQ(wms.layerCount(), Twms2::kMaxDepth + 1);
    EXPECT_EQ(wms.getItem(Twms2::kMaxDepth - 1)->level, Twms2::kMaxDepth);
    EXPECT_EQ(wms.layerName(Twms2::kMaxDepth), "after") << "a sibling after the deep branch";
    // Level 1 shows that the closing tags of the layers cut off were counted too; otherwise this
    // layer would hang somewhere inside the deep branch.
    EXPECT_EQ(wms.getItem(Twms2::kMaxDepth)->level, 1);
    // The same CRS stands in each nested layer but is held once.
    EXPECT_EQ(wms.root->projections.size(), 1U);
}

TEST_F(TwmsHostileTest, ManyCrsGrowLinearly) {
    // Gives one layer n different CRS codes from 100000 upwards and a box for each, so a linear
    // search per box would make the work grow with the square of n.
    auto doc = [](int n) {
        std::string d = "<WMS_Capabilities version=\"1.3.0\"><Capability><Layer><Name>a</Name>";
        for (int i = 0; i < n; ++i)
            d += "<CRS>EPSG:" + std::to_string(100000 + i) + "</CRS>";
        for (int i = 0; i < n; ++i)
            d += "<BoundingBox CRS=\"EPSG:" + std::to_string(100000 + i) +
                 "\" minx=\"1\" miny=\"2\" maxx=\"3\" maxy=\"4\" />";
        return d + "</Layer></Capability></WMS_Capabilities>";
    };
    const std::string small = write("small.xml", doc(12500));
    const std::string large = write("large.xml", doc(50000));
    Twms2 wms;
    wms.setCapabilities(large);
    ASSERT_EQ(wms.root->projections.size(), 50000U);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // 100000 + 49999, the last code written, so the whole list has to be in place.
    ASSERT_TRUE(wms.getItem(0)->bounds("EPSG:149999", x1, y1, x2, y2));
    EXPECT_EQ(x2, 3);
    // The large document has four times the entries of the small one. Linear work takes about 4
    // times as long and quadratic work about 16 times, so a limit of 8 tells them apart with room
    // for noise.
    expectTimeRatioBelow([&] { Twms2().setCapabilities(small); },
                         [&] { Twms2().setCapabilities(large); }, 8.0, 3, "50,000 CRS over 12,500");
}

TEST_F(TwmsHostileTest, AHundredMegabyteDocumentIsReadInBoundedMemory) {
    const std::string file = home->path() + "huge.xml";
    {
        // Written piece by piece so that the test itself does not hold the document, and closed by
        // the end of this block, before the parser opens the file.
        std::ofstream out(file, std::ios::binary);
        out << "<WMS_Capabilities version=\"1.3.0\"><Capability><Layer><Name>big</Name>"
               "<KeywordList>";
        const std::string keyword = "<Keyword>some keyword text of a layer</Keyword>";
        // A keyword element is 47 bytes, so 100 MiB take about 2.2 million of them.
        const std::size_t count = (std::size_t{100} << 20) / keyword.size();
        for (std::size_t i = 0; i < count; ++i)
            out << keyword;
        out << "</KeywordList></Layer><Layer><Name>last</Name></Layer></Capability>"
               "</WMS_Capabilities>";
    }
    Twms2 wms;
    // Measured after the document is written and wms exists, so the difference is what
    // setCapabilities leaves behind. The limit of 1 MiB is a hundredth of the document.
    const std::size_t before = heapInUse();
    wms.setCapabilities(file);
    EXPECT_EQ(wms.layerCount(), 2);
    EXPECT_LT(heapInUse(), before + (std::size_t{1} << 20)) << "nothing of the keywords is kept";
    // One item of the whole file is refused without reading it into memory.
    std::ofstream(home->path() + "one.xml", std::ios::binary)
        << "<WMS_Capabilities version=\"1.3.0\"><Capability><Layer><Name>x</Name><Title>"
        << std::string(std::size_t{6} << 20, 'a') << "</Title></Layer></Capability>";
    Twms2 one;
    one.setCapabilities(home->path() + "one.xml");
    EXPECT_EQ(one.layerCount(), 1) << "what came before the refused item is kept";
}

} // namespace
} // namespace qv::test

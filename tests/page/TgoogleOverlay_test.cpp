#include "page/TgoogleOverlay.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/OutputPeers.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace qv::test {
namespace {

class TgoogleOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        own = std::make_unique<Tos>();
        // The previous global is kept so TearDown can put it back; otherwise os would point at a
        // destroyed object once the test ends.
        saved = os;
        os = own.get();
        dir = home.path();
        plat::gfx::Bitmap bm(8, 6, plat::gfx::PixelFormat::Bgr24);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // source picture. TearDown still runs.
        ASSERT_TRUE(plat::gfx::saveImage(dir + "map.jpg", bm, plat::gfx::ImageFormat::Jpeg));
    }
    void TearDown() override {
        // Restored before own is reset, so os never dangles.
        os = saved;
        own.reset();
    }

    // The value of one LatLonBox element of a KML text.
    static double boxValue(const std::string& kml, const std::string& tag) {
        const std::size_t at = kml.find("<" + tag + ">");
        EXPECT_NE(at, std::string::npos) << tag;
        // Adding 2 skips the angle brackets: for "north" the number starts 7 characters after the
        // match, and stod stops at the closing tag. A missing tag yields NAN, which fails any
        // EXPECT_NEAR instead of making substr throw.
        return at == std::string::npos ? NAN : std::stod(kml.substr(at + tag.size() + 2));
    }

    TestHome home;
    std::string dir;
    std::unique_ptr<Tos> own;
    Tos* saved = nullptr;
};

TEST_F(TgoogleOverlayTest, OpacityBecomesTheAlphaDigits) {
    const struct {
        double percent;
        // KML puts alpha first in its hex colour. 45 percent of 255 is 114.75, which must round to
        // 115, hex 73; cutting off the fraction would give 72.
        const char* want;
    } cases[] = {{45, "73ffffff"}, {100, "ffffffff"}, {0, "00ffffff"}};
    for (const auto& c : cases)
        EXPECT_EQ(TgoogleOverlay::opacityColour(c.percent), c.want) << c.percent;
}

TEST_F(TgoogleOverlayTest, BoxInDegreesIsWrittenAsGiven) {
    TgoogleOverlay g;
    g.setsource(dir + "map.jpg");
    // The box runs west, south, east, north. With projType left at its default the numbers pass
    // through as degrees, printed with 14 decimals.
    g.saveOverlay(dir + "o.kml", "t", 45, -1.5, 51.2, -1.4, 51.3, 1);
    const std::string kml = slurp(dir + "o.kml");
    EXPECT_NE(kml.find("<west>-1.50000000000000</west>"), std::string::npos) << kml;
    EXPECT_NE(kml.find("<south>51.20000000000000</south>"), std::string::npos);
    EXPECT_NE(kml.find("<east>-1.40000000000000</east>"), std::string::npos);
    EXPECT_NE(kml.find("<north>51.30000000000000</north>"), std::string::npos);
    // A KML target names its image copy, beside it, by its full path.
    EXPECT_NE(kml.find("<href>" + dir + "o_Google.jpg</href>"), std::string::npos) << kml;
    EXPECT_EQ(slurp(dir + "o_Google.jpg"), slurp(dir + "map.jpg"));
}

// A box in metres is converted through its middle lines: the north edge at the box's middle
// easting, the west edge at its middle northing.
TEST_F(TgoogleOverlayTest, ProjectedBoxesAreConvertedThroughTheirMiddleLines) {
    TgoogleOverlay g;
    g.setsource(dir + "map.jpg");
    g.projType = 0;
    // The middle easting is (440000 + 460000) / 2 = 450000 and the middle northing (200000 +
    // 215000) / 2 = 207500, which give the four points handed to Perl below.
    g.saveOverlay(dir + "bng.kml", "t", 45, 440000, 200000, 460000, 215000, 1);
    std::string kml = slurp(dir + "bng.kml");
    // The British grid against the Perl OSTN15 module (PROJ lacks the OSTN15 grid here and would
    // fall back to a shift two metres out).
    const std::string perl = peer({"perl", "-MGeo::Coordinates::OSGB=grid_to_ll", "-e",
                                   "printf qq{%.10f %.10f\\n}, grid_to_ll(@$_) for "
                                   "([450000,215000],[450000,200000],[440000,207500],"
                                   "[460000,207500]);"},
                                  dir);
    std::istringstream in(perl);
    double lat[4], lon[4];
    // Points come in the order north, south, west, east, so the checks use the latitude of the
    // first two and the longitude of the last two.
    for (int i = 0; i < 4; ++i)
        in >> lat[i] >> lon[i];
    ASSERT_TRUE(in) << perl;
    // The tolerance of 1e-7 degrees is about 1 cm of latitude.
    EXPECT_NEAR(boxValue(kml, "north"), lat[0], 1e-7);
    EXPECT_NEAR(boxValue(kml, "south"), lat[1], 1e-7);
    EXPECT_NEAR(boxValue(kml, "west"), lon[2], 1e-7);
    EXPECT_NEAR(boxValue(kml, "east"), lon[3], 1e-7);

    // A UTM box (zone 30 north) against cs2cs.
    g.projType = 30;
    g.saveOverlay(dir + "utm.kml", "t", 45, 600000, 5600000, 640000, 5700000, 1);
    kml = slurp(dir + "utm.kml");
    home.writeFile("pts.txt", "620000 5700000\n620000 5600000\n600000 5650000\n640000 5650000\n");
    // A shell is needed for the input redirection; the argument after the script arrives as $0.
    const std::string cs = peer({"sh", "-c",
                                 "cs2cs -f %.12f +proj=utm +zone=30 +datum=WGS84 +to "
                                 "+proj=longlat +datum=WGS84 < \"$0\"",
                                 dir + "pts.txt"},
                                dir);
    std::istringstream cin(cs);
    double h = 0;
    // cs2cs prints longitude first, the reverse of the Perl output, and then a height that is read
    // only to reach the next line.
    for (int i = 0; i < 4; ++i)
        cin >> lon[i] >> lat[i] >> h;
    ASSERT_TRUE(cin) << cs;
    EXPECT_NEAR(boxValue(kml, "north"), lat[0], 1e-7);
    EXPECT_NEAR(boxValue(kml, "south"), lat[1], 1e-7);
    EXPECT_NEAR(boxValue(kml, "west"), lon[2], 1e-7);
    EXPECT_NEAR(boxValue(kml, "east"), lon[3], 1e-7);
}

TEST_F(TgoogleOverlayTest, KmzHoldsTheKmlAndTheImageByName) {
    TgoogleOverlay g;
    g.setsource(dir + "map.jpg");
    // The title mixes XML special characters with UTF-8 letters, so the parse below succeeds only
    // if they were escaped and the bytes kept.
    g.saveOverlay(dir + "x.kmz", "Fields & <woods> \xC3\xA9t\xC3\xA9", 45, -1.5, 51.2, -1.4, 51.3,
                  1);
    home.writeFile("read.py", "import sys, zipfile, xml.etree.ElementTree as E\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "print(' '.join(z.namelist()))\n"
                              "k = E.fromstring(z.read('x.kml'))\n"
                              "ns = {'k': 'http://earth.google.com/kml/2.0'}\n"
                              "o = k.find('k:GroundOverlay', ns)\n"
                              "print(o.find('k:Icon/k:href', ns).text)\n"
                              "print(o.find('k:color', ns).text)\n"
                              "sys.stdout.buffer.write(o.find('k:name', ns).text.encode())\n");
    const std::string out = peer({"python3", dir + "read.py", dir + "x.kmz"}, dir);
    // Inside the archive the picture is linked by its bare entry name, not by a full path as in a
    // loose KML.
    EXPECT_EQ(out, "x.kml x_Google.jpg\nx_Google.jpg\n73ffffff\n"
                   "Fields & <woods> \xC3\xA9t\xC3\xA9");
    // The staging files do not stay behind, beside the target or in the temporary folder.
    EXPECT_TRUE(slurp(dir + "x.kml").empty());
    EXPECT_TRUE(slurp(dir + "x_Google.jpg").empty());
}

TEST_F(TgoogleOverlayTest, ErrorsAreReported) {
    TgoogleOverlay g;
    EXPECT_THROW(g.saveOverlay(dir + "x.kmz", "t", 45, -1.5, 51.2, -1.4, 51.3, 1),
                 EOverlayError); // no source
    // Setting a missing file must not throw; the error is due only when saving. Each following
    // case mends the previous fault, leaving one cause per throw.
    g.setsource(dir + "missing.jpg");
    EXPECT_THROW(g.saveOverlay(dir + "x.kmz", "t", 45, -1.5, 51.2, -1.4, 51.3, 1), EOverlayError);
    g.setsource(dir + "map.jpg");
    EXPECT_THROW(g.saveOverlay(dir + "x.txt", "t", 45, -1.5, 51.2, -1.4, 51.3, 1), EOverlayError);
    EXPECT_THROW(g.saveOverlay(dir + "no/folder/x.kmz", "t", 45, -1.5, 51.2, -1.4, 51.3, 1),
                 EOverlayError);
}

// The viewer the desktop opens KMZ files with is started with the overlay's path; without one
// whose path names the globe viewer, nothing is written or started.
TEST_F(TgoogleOverlayTest, LaunchStartsTheRegisteredViewerWithThePath) {
    const std::string got = dir + "viewer-got.txt";
    // The script writes a .part file and renames it, so the waiting test can't read a half-written
    // answer. Its name carries the globe viewer's name, which the other script lacks.
    const std::string viewer = home.writeFile(
        "bin/google-earth-fake", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + got + ".part\" && mv \"" +
                                     got + ".part\" \"" + got + "\"\n");
    ::chmod(viewer.c_str(), 0755);
    const std::string other = home.writeFile("bin/other-viewer", "#!/bin/sh\n");
    ::chmod(other.c_str(), 0755);
    // The default list points to the desktop entry by file name, so both must agree. Calling this
    // again overwrites both and switches the viewer.
    auto registerViewer = [&](const std::string& program) {
        home.writeFile(".local/share/applications/kmzviewer.desktop",
                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + program +
                           " %f\nMimeType=application/vnd.google-earth.kmz;\n");
        home.writeFile(".config/mimeapps.list",
                       "[Default Applications]\napplication/vnd.google-earth.kmz="
                       "kmzviewer.desktop\n");
    };

    registerViewer(other);
    {
        TgoogleOverlay g;
        EXPECT_FALSE(g.present());
        g.setsource(dir + "map.jpg");
        EXPECT_FALSE(g.launch("t", -1.5, 51.2, -1.4, 51.3, 1));
        EXPECT_TRUE(slurp(os->getTempDir() + "Quorvane View.kmz").empty());
    }

    registerViewer(viewer);
    TgoogleOverlay g;
    ASSERT_TRUE(g.present());
    EXPECT_EQ(TgoogleOverlay::viewerPath(), viewer);
    g.setsource(dir + "map.jpg");
    ASSERT_TRUE(g.launch("t", -1.5, 51.2, -1.4, 51.3, 1));
    const std::string target = os->getTempDir() + "Quorvane View.kmz";
    EXPECT_FALSE(slurp(target).empty());
    // The viewer is a separate process, so its answer is awaited. It prints its argument without a
    // newline, which lets the path match exactly.
    EXPECT_EQ(awaitFileText(got), target) << "the viewer's answer";
}

} // namespace
} // namespace qv::test

#include "page/panels/TsavePanel.h"

#include "controls/ControlsFixture.h"
#include "controls/Tedit.h"
#include "coords/TlatLong.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/OutputPeers.h"
#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// A page of w x h mm on the panel; with a map, a 257 x 170 mm map item 20 mm in from the left
// and top edges at 1:25000, centred on (450000, 200000) of the British grid.
class TsavePanelTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        dir = home->path();
        const char* data = std::getenv("QV_TEST_DATA");
        ASSERT_NE(data, nullptr);
        os->resourcedir = std::string(data) + "/../../resources/";
        os->decimalseparator = ".";
        // The settings object outlives a test: start each from the stored default.
        r_base::settings().EraseValue("preferences", "image width");
    }
    void TearDown() override {
        panel.reset();
        furniture.reset();
        ControlsFixture::TearDown();
    }

    void makePage(double w, double h, bool withMap) {
        furniture = std::make_unique<Tfurniture>();
        furniture->root->fwidth = w;
        furniture->root->fheight = h;
        furniture->LL = std::make_unique<TlatLong>();
        furniture->LL->setcode(0);
        if (withMap) {
            Tpageitem& m = *furniture->root->getItem(furniture->root->add(piMap));
            m.leftmm = 20;
            m.topmm = 20;
            m.fwidth = 257;
            m.fheight = 170;
            m.mapData->centrex = 450000;
            m.mapData->centrey = 200000;
            m.mapData->scale = 25000;
            m.mapData->collarType = 0;
        }
        panel = std::make_unique<TsavePanel>(nullptr);
        panel->setParent(form.get());
        panel->furniture = furniture.get();
        panel->root = furniture->root.get();
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++done; };
        panel->updatesize(panel->widEdit);
    }
    // Types the text into the edit as the user does: focused, the change handler running.
    void type(Tedit* edit, const std::string& text) {
        edit->setFocus();
        app->processMessages();
        edit->setText(text);
        app->processMessages();
    }

    std::string dir;
    std::unique_ptr<Tfurniture> furniture;
    std::unique_ptr<TsavePanel> panel;
    std::vector<std::string> messages;
    int done = 0;
};

TEST_F(TsavePanelTest, WidthAndResolutionFollowEachOther) {
    makePage(297, 210, false);
    EXPECT_EQ(panel->pw, 3000);
    EXPECT_EQ(panel->dpiEdit->gettext(), "257"); // 3000 / 11.693 = 256.6
    EXPECT_EQ(panel->ph, 2121);
    EXPECT_EQ(panel->sizestr2, "uncompressed size: 18.20 Mb");

    makePage(210, 297, false);
    type(panel->dpiEdit, "300");
    EXPECT_EQ(panel->pw, 2480);
    EXPECT_EQ(panel->widEdit->gettext(), "2480");
    EXPECT_EQ(panel->ph, 3507);
    type(panel->dpiEdit, "50");
    EXPECT_EQ(panel->pw, 2480) << "below 60 dpi nothing changes";
    EXPECT_TRUE(messages.empty());
    type(panel->dpiEdit, "700");
    EXPECT_EQ(panel->pw, 2480);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "dpi must be in the range 60-600");

    type(panel->widEdit, "abc");
    EXPECT_EQ(panel->sizeStr, "");
    EXPECT_EQ(panel->sizestr2, "");
    EXPECT_EQ(panel->dpiEdit->gettext(), "300");

    // A width whose pixels pass 2^32 bytes: the size is worked out in 64 bits.
    type(panel->widEdit, "60000");
    EXPECT_EQ(panel->ph, 84857);
    EXPECT_EQ(panel->sizestr2, "uncompressed size: 14566.67 Mb");
}

TEST_F(TsavePanelTest, StoredWidthOfFiftyOrLessReadsAsTheDefault) {
    r_base::settings().writeInteger("preferences", "image width", 40);
    makePage(297, 210, false);
    EXPECT_EQ(panel->pw, 3000);
    r_base::settings().writeInteger("preferences", "image width", 1234);
    makePage(297, 210, false);
    EXPECT_EQ(panel->pw, 1234);
}

// The six lines worked by hand: 2970 pixels on 297 mm are 10 a mm, at 1:25000 2.5 m a pixel;
// the map's centre (148.5 mm across, 105 mm up) lies on (450000, 200000), so the image's left
// edge is 450000 - 148.5 x 25 = 446287.5 and its top 200000 + (210 - 105) x 25 = 202625.
TEST_F(TsavePanelTest, ImagesGetWorldFilesThatGdalReadsAlike) {
    makePage(297, 210, true);
    type(panel->widEdit, "2970");
    const std::string want = "          2.50000000\n          0.00000000\n          0.00000000\n"
                             "         -2.50000000\n     446287.50000000\n     202625.00000000\n";
    const struct {
        int32_t id;
        const char* file;
        const char* world;
    } cases[] = {{3, "p.bmp", "p.bpw"}, {4, "p.tif", "p.tfw"}, {5, "p.jpg", "p.jgw"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(panel->save(c.id, dir + c.file)) << c.file;
        std::string world = slurp(dir + c.world);
        std::erase(world, '\r');
        EXPECT_EQ(world, want) << c.world;
        const std::string info = peer({"gdalinfo", dir + c.file}, dir);
        EXPECT_NE(info.find("Size is 2970, 2100"), std::string::npos) << info;
        // GDAL reads the corner as the centre of the top-left pixel: half a pixel out.
        EXPECT_NE(info.find("Origin = (446286.250000000000000,202626.250000000000000)"),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("Pixel Size = (2.500000000000000,-2.500000000000000)"),
                  std::string::npos)
            << info;
    }
    EXPECT_EQ(done, 3);
    EXPECT_EQ(r_base::settings().readInteger("preferences", "image width", 0), 2970);
}

TEST_F(TsavePanelTest, ZipForMapAppsHoldsImageWorldFileAndProjection) {
    makePage(297, 210, true);
    type(panel->widEdit, "594");
    ASSERT_TRUE(panel->save(25, dir + "n.zip"));
    home->writeFile("list.py", "import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "print(' '.join(z.namelist()))\n"
                               "sys.stdout.write(z.read('n.wkt').decode())\n");
    const std::string out = peer({"python3", dir + "list.py", dir + "n.zip"}, dir);
    EXPECT_EQ(out, "n.jpg n.jgw n.wkt\n" + slurp(os->resourcedir + "gb.wkt"));
    EXPECT_TRUE(messages.empty());

    // An Irish grid page gets no British projection file, and the user is told.
    furniture->LL->setcode(66);
    ASSERT_TRUE(panel->save(25, dir + "i.zip"));
    home->writeFile("names.py", "import sys, zipfile\n"
                                "print(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n");
    EXPECT_EQ(peer({"python3", dir + "names.py", dir + "i.zip"}, dir), "i.jpg i.jgw\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("no projection file"), std::string::npos) << messages[0];
}

TEST_F(TsavePanelTest, PageWithoutMainMapGetsNoWorldFileAndAPlainPdf) {
    makePage(297, 210, false);
    type(panel->widEdit, "594");
    ASSERT_TRUE(panel->save(5, dir + "p.jpg"));
    EXPECT_FALSE(slurp(dir + "p.jpg").empty());
    EXPECT_TRUE(slurp(dir + "p.jgw").empty());
    ASSERT_TRUE(panel->save(33, dir + "p.pdf"));
    const std::string pdf = slurp(dir + "p.pdf");
    EXPECT_EQ(pdf.find("/LGIDict"), std::string::npos);
    EXPECT_NE(peer({"pdfinfo", dir + "p.pdf"}, dir).find("842 x 595 pts"), std::string::npos);
}

TEST_F(TsavePanelTest, PageWithMainMapGetsAGeoreferencedPdf) {
    makePage(297, 210, true);
    type(panel->widEdit, "594");
    ASSERT_TRUE(panel->save(33, dir + "g.pdf"));
    const std::string pdf = slurp(dir + "g.pdf");
    EXPECT_NE(pdf.find("/LGIDict"), std::string::npos);
    EXPECT_NE(pdf.find("/Datum (OGB-M)"), std::string::npos);
    const std::string check = peer({"qpdf", "--check", dir + "g.pdf"}, dir);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(done, 1);
}

// The georeferenced PDF measured on what it shows: GDAL renders the saved file at 300 dpi and
// places its pixels through the file's own georeference; the grid lines, the collar's ticks and
// the scale bar found in those pixels lie where the ground says, within 0.1 % and a pixel.
TEST_F(TsavePanelTest, GeoreferencedPdfPlacesWhatItDrawsOnTheGround) {
    makePage(297, 210, true);
    Tpageitem& map = *furniture->root->getItem(0);
    Tmapdata& m = *map.mapData;
    // Without a map window to follow, the map shows its own centre and scale only when it fixes
    // them.
    m.specifyCentre = true;
    m.specifyScale = true;
    m.collarType = 3;
    m.withGrid = true;
    m.gridStep = 1000;
    m.gridOpacity = 100;
    m.gridcolour = 0xFF0000; // blue
    // A 1 km bracket (style 4) on the map, 40 mm long at 1:25000.
    Tpageitem& bar = *furniture->root->getItem(furniture->root->add(piScaleBar));
    bar.leftmm = 30;
    bar.topmm = 160;
    bar.fwidth = 60;
    bar.fheight = 15;
    bar.scaledata->max = 1000;
    type(panel->widEdit, "3508");
    const std::string pdf = dir + "measured.pdf";
    ASSERT_TRUE(panel->save(33, pdf));

    const std::string script = "import sys\n"
                               "from osgeo import gdal\n"
                               "gdal.UseExceptions()\n"
                               "ds=gdal.OpenEx(sys.argv[1],open_options=['DPI=300'])\n"
                               "gt=ds.GetGeoTransform(can_return_null=True)\n"
                               "if gt is None: gt=gdal.GCPsToGeoTransform(ds.GetGCPs())\n"
                               "gdal.Translate(sys.argv[2],ds,format='PNG',bandList=[1,2,3])\n"
                               "print(' '.join(repr(v) for v in gt))\n";
    const std::string png = dir + "measured.png";
    std::istringstream said(peer({"python3", "-c", script, pdf, png}, dir));
    double gt[6] = {};
    for (double& v : gt)
        said >> v;
    ASSERT_TRUE(said) << said.str();
    ASSERT_EQ(gt[2], 0);
    ASSERT_EQ(gt[4], 0);
    plat::gfx::Bitmap page;
    ASSERT_TRUE(plat::gfx::loadImage(png, page));
    // The ground point of a pixel centre (fractional pixels from the top left).
    auto groundX = [&](double col) { return gt[0] + (col + 0.5) * gt[1]; };
    auto groundY = [&](double row) { return gt[3] + (row + 0.5) * gt[5]; };
    // 25 m on the ground a page mm; up the page the whole points of the PDF's height round the
    // pixel a little otherwise.
    const double pixel = std::fabs(gt[1]);
    const double pixelUp = std::fabs(gt[5]);
    ASSERT_NEAR(pixel / (25.4 / 300 * 25), 1, 0.001);
    ASSERT_NEAR(pixelUp / (25.4 / 300 * 25), 1, 0.001);
    const double dots = 300 / 25.4; // page mm to pixels

    // The centres of the runs of pixels along a row or a column, between two page positions in
    // mm, whose ink (0 none, 255 full) is at least half; each weighted by its ink.
    struct Tline {
        bool across;
        double at, from, to;
    };
    auto runs = [&](const Tline& l, const std::function<int(int32_t)>& ink) {
        std::vector<double> centres;
        double sum = 0, weighted = 0;
        const auto first = static_cast<int32_t>(l.from * dots);
        const auto last = static_cast<int32_t>(l.to * dots);
        const auto fixed = static_cast<int32_t>(std::lround(l.at * dots));
        for (int32_t i = first; i <= last + 1; ++i) {
            const int v =
                i > last ? 0 : ink(l.across ? page.pixel(i, fixed) : page.pixel(fixed, i));
            if (v >= 128) {
                sum += v;
                weighted += v * static_cast<double>(i);
            } else if (sum > 0) {
                centres.push_back(weighted / sum);
                sum = weighted = 0;
            }
        }
        return centres;
    };
    auto blue = [](int32_t c) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return std::max(0, b - std::max(r, g));
    };
    auto black = [](int32_t c) {
        return 255 - std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
    };
    auto anyInk = [](int32_t c) {
        return 255 - std::min({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
    };
    // On a multiple of 1000 m within a pixel.
    auto onKilometre = [&](double v, double within) {
        const double km = std::nearbyint(v / 1000) * 1000;
        EXPECT_NEAR(v, km, within) << std::fixed << v;
        return km;
    };

    // The map shows 450000 +- 3137.5 m across and 200000 +- 2050 m up: 7 vertical grid lines
    // (447 to 453 km) and 5 horizontal ones (198 to 202 km). The map inside its 3 mm collar runs
    // from 23 to 274 mm across and from 23 to 187 mm down the page.
    const std::vector<double> across = runs({true, 100, 24, 273}, blue);
    ASSERT_EQ(across.size(), 7u);
    for (std::size_t i = 0; i < across.size(); ++i)
        EXPECT_EQ(onKilometre(groundX(across[i]), pixel), 447000 + 1000.0 * static_cast<double>(i));
    const std::vector<double> up = runs({false, 150, 24, 186}, blue);
    ASSERT_EQ(up.size(), 5u);
    for (std::size_t i = 0; i < up.size(); ++i)
        EXPECT_EQ(onKilometre(groundY(up[i]), pixelUp), 202000 - 1000.0 * static_cast<double>(i));

    // The main ticks in the collar above the map, 2.2 mm over its edge where the sub-ticks do
    // not reach: on the same kilometres; the first and the fourth 3000 m apart.
    const std::vector<double> ticks = runs({true, 23 - 2.2, 24, 273}, anyInk);
    ASSERT_EQ(ticks.size(), 7u);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(onKilometre(groundX(ticks[i]), pixel), 447000 + 1000.0 * static_cast<double>(i));
    EXPECT_NEAR(groundX(ticks[3]) - groundX(ticks[0]), 3000, 3 + pixel);

    // The scale bar's line: the longest black run of the rows under its box's top.
    double barLength = 0;
    for (double y = 160; y < 175; y += 1 / dots) {
        const auto row = static_cast<int32_t>(std::lround(y * dots));
        int32_t length = 0;
        int32_t longest = 0;
        int32_t start = 0;
        int32_t bestStart = 0;
        for (int32_t x = static_cast<int32_t>(30 * dots); x < static_cast<int32_t>(90 * dots);
             ++x) {
            if (black(page.pixel(x, row)) >= 128) {
                if (length++ == 0)
                    start = x;
                if (length > longest) {
                    longest = length;
                    bestStart = start;
                }
            } else {
                length = 0;
            }
        }
        if (longest > 0)
            barLength = std::max(barLength, groundX(bestStart + longest - 1) - groundX(bestStart));
    }
    EXPECT_NEAR(barLength, 1000, 1 + pixel);
}

TEST_F(TsavePanelTest, FailuresAreToldAndShowNoBadge) {
    makePage(297, 210, true);
    home->writeFile("old.jpg", "old");
    // Pixels beyond what an image file holds: refused with the size named, the old file kept.
    type(panel->widEdit, "2000000");
    EXPECT_FALSE(panel->save(5, dir + "old.jpg"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("2000000 x 1414141 pixels"), std::string::npos) << messages[0];
    EXPECT_EQ(slurp(dir + "old.jpg"), "old");

    // A georeferenced PDF whose page cannot be made is not written and says why.
    type(panel->widEdit, "594");
    furniture->root->getItem(0)->mapData->scale = 0;
    EXPECT_FALSE(panel->save(33, dir + "g.pdf"));
    EXPECT_TRUE(slurp(dir + "g.pdf").empty());
    EXPECT_EQ(messages.size(), 2u);
    // A folder that does not exist.
    furniture->root->getItem(0)->mapData->scale = 25000;
    EXPECT_FALSE(panel->save(5, dir + "none/p.jpg"));
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(done, 0);
}

} // namespace
} // namespace qv::test

// The terrain utilities' products: extracts of a terrain file, contour drawings and rendered
// pictures saved with their world files.

#include "../pages/PagesFixture.h"
#include "support/Programs.h"

#include "controls/TcheckBox.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "terrain/TTer.h"
#include "terrain/Tgrid.h"
#include "terrain/Tslope.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

using r_utility::TterPanel;

class TerProductsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        page = new TterPanel(form.get());
        page->setParent(form.get());
        page->onWait = [](const std::string&, double) {};
        page->onWaitHide = [] {};
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
        page->onDone = [this] { ++dones; };
    }
    // A grid of `cols` x `rows` nodes from (0, 0) whose samples `z` gives, as a terrain file, and
    // the same as an ESRI grid registered on its nodes; the terrain file becomes the page's.
    std::string source(int32_t cols, int32_t rows, double cell,
                       const std::function<double(int32_t, int32_t)>& z) {
        Tgrid grid(static_cast<uint32_t>(cols), static_cast<uint32_t>(rows), 0, 0, cell);
        std::ostringstream asc;
        asc << "ncols " << cols << "\nnrows " << rows << "\nxllcenter 0\nyllcenter 0\ncellsize "
            << cell << "\nNODATA_value -999\n";
        for (int32_t r = rows - 1; r >= 0; --r) {
            for (int32_t c = 0; c < cols; ++c) {
                grid.setItem(c, r, z(c, r));
                asc << z(c, r) << (c + 1 < cols ? " " : "\n");
            }
        }
        std::ofstream(file("source.asc")) << asc.str();
        const std::string ter = file("source.ter");
        EXPECT_TRUE(TTerWrite::create(ter, grid));
        page->ter = std::make_unique<TTerRead>(ter);
        EXPECT_TRUE(page->ter->ok());
        return ter;
    }
    static std::unique_ptr<TTer> readTer(const std::string& f) {
        auto t = std::make_unique<TTer>();
        EXPECT_TRUE(t->setname(f)) << t->lastError;
        return t;
    }
    [[nodiscard]] std::string python(const std::string& script) const {
        const std::string py = file("check.py");
        std::ofstream(py) << script;
        EXPECT_EQ(runProgramSplit({"/usr/bin/python3", py}, file("py.out"), file("py.err")), 0)
            << slurp(file("py.err"));
        return slurp(file("py.out"));
    }
    // The terrain script of the test data (GDAL's grids and its judgement of our contours).
    [[nodiscard]] std::string terrainGdal(const std::vector<std::string>& args) const {
        const char* data = std::getenv("QV_TEST_DATA");
        std::vector<std::string> all = {
            "/usr/bin/python3", std::string(data ? data : "tests/data") + "/terrain_gdal.py"};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_EQ(runProgramSplit(all, file("py.out"), file("py.err")), 0) << slurp(file("py.err"));
        return slurp(file("py.out"));
    }
    // A grid GDAL writes as an ESRI grid (its south-west corner at x0, y0), imported as the
    // page's terrain file the way "Import ESRI ASC grid" does.
    std::string gdalGrid(const std::string& kind, double x0, double y0, double cell, int32_t cols,
                         int32_t rows) {
        const std::string asc = file(kind + ".asc");
        (void)terrainGdal({"grid", kind, asc, std::to_string(x0), std::to_string(y0),
                           std::to_string(cell), std::to_string(cols), std::to_string(rows)});
        const std::string ter = file(kind + ".ter");
        EXPECT_TRUE(page->importSurface(154, asc, ter, false));
        page->ter = std::make_unique<TTerRead>(ter);
        EXPECT_TRUE(page->ter->ok());
        return asc;
    }
    TterPanel* page = nullptr;
};

double sample(int32_t c, int32_t r) {
    return (c * 7 + r * 3) % 11 == 0 ? -999.0 : 100 + c * 1.5 + r * 0.25;
}

TEST_F(TerProductsTest, ExtractMatchesGdalsWindowOfTheSource) {
    source(61, 41, 50, sample);
    page->options->setOption(3);
    page->options->extentPanel->setExtent(1000.4, 500, 2000.6, 1500);
    const std::string out = file("e.ter");
    ASSERT_TRUE(page->makeextract(out));
    EXPECT_EQ(dones, 1);
    auto t = readTer(out);
    ASSERT_EQ(t->fcols, 21U);
    ASSERT_EQ(t->frows, 21U);
    EXPECT_DOUBLE_EQ(t->fminx, 1000);
    EXPECT_DOUBLE_EQ(t->fminy, 500);

    // GDAL's window of the same nodes (their cells reach half a step beyond them).
    const std::string log = file("gdal.log");
    ASSERT_EQ(runProgram({"gdal_translate", "-q", "-of", "AAIGrid", "-projwin", "975", "1525",
                          "2025", "475", file("source.asc"), file("window.asc")},
                         log),
              0)
        << slurp(log);
    std::istringstream in(slurp(file("window.asc")));
    std::string key;
    double ncols = 0, nrows = 0, xll = 0, yll = 0, cell = 0;
    in >> key >> ncols >> key >> nrows >> key >> xll >> key >> yll >> key >> cell;
    if (in >> key && key.rfind("NODATA", 0) != 0 && key.rfind("nodata", 0) != 0)
        in.seekg(-static_cast<std::streamoff>(key.size()), std::ios::cur);
    else
        in >> key;
    ASSERT_EQ(ncols, 21);
    ASSERT_EQ(nrows, 21);
    for (int32_t row = 20; row >= 0; --row)
        for (int32_t col = 0; col < 21; ++col) {
            double z = 0;
            ASSERT_TRUE(in >> z);
            ASSERT_NEAR(t->getItem(col, row), z, 1e-4) << col << " " << row;
        }
}

TEST_F(TerProductsTest, ExtractIsCutToTheSourceAndAnEmptyOneIsRefused) {
    source(21, 11, 50, sample);
    page->options->setOption(3);
    page->options->extentPanel->setExtent(-500, -100, 800, 5000);
    ASSERT_TRUE(page->makeextract(file("cut.ter")));
    auto t = readTer(file("cut.ter"));
    EXPECT_DOUBLE_EQ(t->fminx, 0);
    EXPECT_DOUBLE_EQ(t->fminy, 0);
    ASSERT_EQ(t->fcols, 17U);
    ASSERT_EQ(t->frows, 11U);
    for (uint32_t r = 0; r < t->frows; ++r)
        for (uint32_t c = 0; c < t->fcols; ++c)
            ASSERT_NEAR(t->getItem(c, r), sample(static_cast<int32_t>(c), static_cast<int32_t>(r)),
                        1e-4);

    page->options->extentPanel->setExtent(5000, 5000, 6000, 6000);
    EXPECT_FALSE(page->makeextract(file("none.ter")));
    EXPECT_FALSE(std::filesystem::exists(file("none.ter")));
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_EQ(dones, 1);
}

// Extracts of sources whose first sample lies on a multiple of the cell and off it (a grid of
// cell centres, as GDAL writes them): every sample of the extract is one of the source's, at its
// position, as GDAL reads the source there.
TEST_F(TerProductsTest, ExtractSamplesAreTheSourcesWhereTheyLie) {
    struct Case {
        const char* name;
        double corner;
        double firstNode;
        uint32_t rows;
    };
    // The extent 400101 ... 400303 by 200052 ... 200248 snaps to the nearest samples:
    // 400100 ... 400300 by 200050 ... 200250 on the lattice, 400105 ... 400305 by
    // 200055 ... 200245 off it.
    for (const Case& k : {Case{"on the lattice", 399995, 400000, 21},
                          Case{"off the lattice", 400000, 400005, 20}}) {
        SCOPED_TRACE(k.name);
        const std::string asc = gdalGrid("hill", k.corner, k.corner - 200000, 10, 81, 61);
        EXPECT_DOUBLE_EQ(page->ter->minx, k.firstNode);
        page->options->setOption(3);
        page->options->extentPanel->setExtent(400101, 200052, 400303, 200248);
        const std::string out = file("e.ter");
        ASSERT_TRUE(page->makeextract(out));
        auto t = readTer(out);
        ASSERT_EQ(t->fcols, 21U);
        ASSERT_EQ(t->frows, k.rows);
        EXPECT_DOUBLE_EQ(t->fminx, k.firstNode + 100);
        std::ostringstream samples;
        samples.precision(17);
        for (uint32_t r = 0; r < t->frows; ++r)
            for (uint32_t c = 0; c < t->fcols; ++c)
                samples << t->fminx + c * t->fstep << " " << t->fminy + r * t->fstep << " "
                        << t->getItem(c, r) << "\n";
        std::ofstream(file("samples.txt")) << samples.str();
        // Each sample's position is the centre of one of GDAL's pixels, and holds its value.
        const std::string verdict =
            python("from osgeo import gdal\nd = gdal.Open('" + asc +
                   "')\ng = d.GetGeoTransform()\na = d.ReadAsArray()\nbad = []\n"
                   "for line in open('" +
                   file("samples.txt") +
                   "'):\n"
                   "    x, y, z = map(float, line.split())\n"
                   "    fc, fr = (x - g[0]) / g[1] - 0.5, (y - g[3]) / g[5] - 0.5\n"
                   "    c, r = round(fc), round(fr)\n"
                   "    if abs(fc - c) > 1e-9 or abs(fr - r) > 1e-9 or abs(a[r][c] - z) > 1e-4:\n"
                   "        bad.append('%g %g: %g, gdal %g at pixel %g %g' % (x, y, z, "
                   "a[int(fr)][int(fc)], fc, fr))\n"
                   "print(len(bad), bad[:3])\n");
        EXPECT_EQ(verdict, "0 []\n");
    }
}

// Our contours of grids GDAL wrote, against gdal_contour's of the same grids (terrain_gdal.py
// says what must agree): a hill, a cone, the hill with a NODATA block on its flank, and a plane
// whose levels graze rows of nodes, with the first sample on a multiple of the cell and off it.
TEST_F(TerProductsTest, ContoursAgreeWithGdalContourOnGdalWrittenGrids) {
    ASSERT_TRUE(onPath("gdal_contour")) << "gdal_contour (gdal-bin) is required";
    struct Case {
        const char* kind;
        double corner;
        double interval;
    };
    const Case cases[] = {
        {"hill", 400000, 10}, {"hill", 399995, 10}, {"cone", 400000, 10},
        {"void", 400000, 10}, {"void", 399995, 5},  {"graze", 400000, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " " + std::to_string(k.corner));
        const std::string asc = gdalGrid(k.kind, k.corner, k.corner - 200000, 10, 81, 61);
        const std::string gdal = file("gdal.geojson");
        std::filesystem::remove(gdal);
        ASSERT_EQ(runProgram({"gdal_contour", "-q", "-i", std::to_string(k.interval), "-a", "elev",
                              "-f", "GeoJSON", asc, gdal},
                             file("gdal.log")),
                  0)
            << slurp(file("gdal.log"));
        page->options->setOption(4);
        page->options->spacing = k.interval;
        page->generateContours();
        // A grid of 10 m cells is traced on its nodes, as GDAL traces it.
        EXPECT_EQ(page->contourSteps, 1);
        ASSERT_NE(page->g, nullptr);
        std::ostringstream ours;
        ours.precision(17);
        for (int32_t i = 0; i < page->g->getcount(); ++i) {
            const Tgob* o = page->g->getItem(i);
            for (const Txyvalues& part : o->xy) {
                ours << o->z;
                for (const xyrec& p : part)
                    ours << " " << p.x << " " << p.y;
                ours << "\n";
            }
        }
        std::ofstream(file("ours.txt")) << ours.str();
        EXPECT_EQ(terrainGdal({"contours", asc, gdal, file("ours.txt")}), "\n");
    }
}

TEST_F(TerProductsTest, ContoursTraceByCellSizeAndSaveAsLinesWithHeights) {
    struct Case {
        double cell;
        int32_t steps;
    };
    for (const Case c : {Case{10, 1}, Case{50, 5}}) {
        SCOPED_TRACE(c.cell);
        // A slope rising 1 m per metre eastwards: contours run north-south.
        source(21, 21, c.cell, [&](int32_t col, int32_t) { return col * c.cell; });
        page->options->setOption(4);
        page->options->spacing = c.cell * 4;
        page->generateContours();
        EXPECT_EQ(page->contourSteps, c.steps);
        ASSERT_NE(page->g, nullptr);
        ASSERT_GT(page->g->getcount(), 0);
    }
    const std::string dra = file("c.dra");
    ASSERT_TRUE(page->saveContours(dra));
    EXPECT_EQ(dones, 1);
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, dra));
    ASSERT_EQ(back.getcount(), page->g->getcount());
    for (int32_t i = 0; i < back.getcount(); ++i) {
        Tgob* o = back.getItem(i);
        EXPECT_EQ(o->obType(), obLine);
        EXPECT_EQ(o->fcaption, page->g->getItem(i)->fcaption);
        EXPECT_DOUBLE_EQ(o->z, page->g->getItem(i)->z);
        // A multiple of the interval.
        EXPECT_DOUBLE_EQ(std::fmod(o->z, 200), 0) << o->z;
    }
    // A drawing that cannot be written is said so, without the badge.
    EXPECT_FALSE(page->saveContours(file("missing/c.dra")));
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(messages.size(), 1U);
}

// Heights that would cross far more levels than any ground (a field of 100 km spikes at 1 m)
// make no contours and a message that says why; at a fitting interval the same heights are traced.
TEST_F(TerProductsTest, ContoursOfHeightsThatCrossFarTooManyLevelsAreRefusedWithAMessage) {
    source(9, 9, 10, [](int32_t c, int32_t r) { return (c + r) % 2 != 0 ? 1e5 : 0.0; });
    page->options->setOption(4);
    page->options->spacing = 1;
    page->generateContours();
    ASSERT_NE(page->g, nullptr);
    EXPECT_EQ(page->g->getcount(), 0);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("too many levels for an interval of 1 m"), std::string::npos)
        << messages[0];
    page->options->spacing = 10000;
    page->generateContours();
    EXPECT_GT(page->g->getcount(), 0);
    EXPECT_EQ(messages.size(), 1U);
}

TEST_F(TerProductsTest, PicturesGetTheirWorldFilesAndGdalReadsTheExtent) {
    source(41, 21, 25, sample); // 0 ... 1025 by 0 ... 525 as the reader sees it
    page->item = 5;
    struct Case {
        const char* name;
        const char* world;
    };
    const Case cases[] = {{"b.jpg", "b.jgw"}, {"b.tif", "b.tfw"}, {"b.bmp", "b.bpw"}};
    int renders = 0;
    page->onRender = [&] {
        ++renders;
        page->previewBm =
            std::make_unique<plat::gfx::Bitmap>(200, 100, plat::gfx::PixelFormat::Bgr24);
        page->previewValid = true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(page->saveBitmap(file(c.name)));
        const std::string world = slurp(file(c.world));
        std::istringstream lines(world);
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            EXPECT_EQ(line.size(), 20U) << line;
            EXPECT_EQ(line.size() - line.find('.') - 1, 8U) << line;
            ++n;
        }
        EXPECT_EQ(n, 6);
        const double mp = (page->ter->maxx - page->ter->minx) / 200;
        std::ostringstream want;
        want.precision(6);
        // GDAL places the picture over the terrain's extent.
        want << std::fixed << "200 100 " << page->ter->minx << " " << mp << " "
             << page->ter->miny + 100 * mp << " " << -mp << "\n";
        EXPECT_EQ(python("from osgeo import gdal\nd = gdal.Open('" + file(c.name) +
                         "')\ng = d.GetGeoTransform()\nprint(d.RasterXSize, d.RasterYSize, "
                         "'%.6f %.6f %.6f %.6f' % (g[0], g[1], g[3], g[5]))\n"),
                  want.str());
    }
    // Rendered once, before the first save.
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(dones, 3);

    // Without a rendering and no way to make one, or to a folder that does not exist: no file.
    EXPECT_FALSE(page->saveBitmap(file("missing/b.tif")));
    page->onRender = nullptr;
    page->previewValid = false;
    page->item = 6; // no image to terraform: said so, then the save is refused
    EXPECT_FALSE(page->saveBitmap(file("c.tif")));
    EXPECT_FALSE(std::filesystem::exists(file("c.tif")));
    EXPECT_EQ(messages.size(), 3U);
    EXPECT_EQ(dones, 3);
}

TEST_F(TerProductsTest, GeneratedBitmapIsRenderedAtThePixelWidthAndSavedWhenAsked) {
    source(41, 21, 25, [](int32_t c, int32_t r) { return 100 + c * 10.0 + r * 2.0; });
    page->item = 5;
    page->options->setOption(5);
    page->options->pixelwidth = 200;
    // Without the program's terrain renderer nothing can be drawn.
    Tslope* const before = r_slope::slope;
    r_slope::slope = nullptr;
    EXPECT_FALSE(page->doPreview());
    EXPECT_EQ(messages.size(), 1U);

    Tslope renderer;
    r_slope::slope = &renderer;
    // Saving before any rendering renders first.
    const bool saved = page->saveBitmap(file("g.tif"));
    r_slope::slope = before;
    ASSERT_TRUE(saved);
    ASSERT_NE(page->previewBm, nullptr);
    // 1025 m by 525 m at 200 pixels.
    EXPECT_EQ(page->previewBm->width(), 200);
    EXPECT_EQ(page->previewBm->height(), 102);
    int32_t coloured = 0;
    for (int32_t y = 0; y < 102; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (page->previewBm->pixel(x, y) != 0xFFFFFF)
                ++coloured;
    EXPECT_GT(coloured, 200 * 102 / 2);
    EXPECT_TRUE(std::filesystem::exists(file("g.tfw")));
    EXPECT_EQ(dones, 1);
}

// The picture of a hill with a void and of the same hill whole, shaded and contoured on a grey
// ground: they differ only where the void's samples would enter the surface, and there the
// picture is the bare ground (no wall of contours or shading from the null value).
TEST_F(TerProductsTest, AVoidIsLeftBlankInThePicture) {
    const auto hill = [](int32_t c, int32_t r) {
        return 50 + 200 * std::exp(-((c - 20) * (c - 20) + (r - 15) * (r - 15)) / 150.0);
    };
    const auto inVoid = [](int32_t c, int32_t r) { return c >= 24 && c < 32 && r >= 8 && r < 16; };
    Tslope renderer;
    renderer.withalt = false;
    renderer.withDirection = false;
    renderer.withForce = false;
    renderer.withSlope = true;
    renderer.withContours = true;
    renderer.backColour = 0xDCDCDC;
    Tslope* const before = r_slope::slope;
    r_slope::slope = &renderer;
    page->item = 5;
    page->options->setOption(5);
    page->options->pixelwidth = 400;
    std::vector<uint32_t> pictures[2];
    for (const bool withVoid : {true, false}) {
        source(41, 31, 25, [&](int32_t c, int32_t r) {
            return withVoid && inVoid(c, r) ? -999.0 : hill(c, r);
        });
        ASSERT_TRUE(page->doPreview());
        ASSERT_NE(page->previewBm, nullptr);
        std::vector<uint32_t>& p = pictures[withVoid ? 0 : 1];
        for (int32_t y = 0; y < page->previewBm->height(); ++y)
            for (int32_t x = 0; x < page->previewBm->width(); ++x)
                p.push_back(page->previewBm->pixel(x, y) & 0xFFFFFF);
    }
    r_slope::slope = before;
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    int64_t differ = 0;
    int64_t drawnOnVoid = 0;
    int64_t drawn = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        drawn += pictures[1][i] != 0xDCDCDC ? 1 : 0;
        if (pictures[0][i] == pictures[1][i])
            continue;
        ++differ;
        drawnOnVoid += pictures[0][i] != 0xDCDCDC ? 1 : 0;
    }
    // 10 pixels a cell: the void's 8 x 8 cells and the cells whose patches reach it.
    EXPECT_GT(differ, 8 * 8 * 100);
    EXPECT_LE(differ, 12 * 12 * 100);
    EXPECT_EQ(drawnOnVoid, 0);
    EXPECT_GT(drawn, static_cast<int64_t>(pictures[1].size()) / 4);
}

TEST_F(TerProductsTest, AnUnreadableTerrainFileGivesMessagesAndNoFiles) {
    std::ofstream(file("bad.ter"), std::ios::binary) << "not a terrain file at all, not at all";
    page->ter = std::make_unique<TTerRead>(file("bad.ter"));
    ASSERT_FALSE(page->ter->ok());
    page->options->setOption(3);
    page->options->extentPanel->setExtent(0, 0, 100, 100);
    EXPECT_FALSE(page->makeextract(file("e.ter")));
    page->item = 5;
    EXPECT_FALSE(page->doPreview());
    page->options->setOption(4);
    page->generateContours();
    ASSERT_NE(page->g, nullptr);
    EXPECT_EQ(page->g->getcount(), 0);
    EXPECT_EQ(messages.size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(file("e.ter")));
    EXPECT_EQ(dones, 0);
}

} // namespace
} // namespace qv::test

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

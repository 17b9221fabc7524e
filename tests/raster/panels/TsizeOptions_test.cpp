/*
 * Drives the resize panel through its controls and checks the files it writes, the messages it
 * gives and the callbacks it fires. A test makes its images in the fixture's home folder, builds a
 * panel on them with make(), types a factor, picks a format and clicks a button. One source name
 * brings up the save button, several bring up the folder and OK buttons. dones and finishes count
 * the callbacks, and settle() comes before a finish count is read.
 */
#include "raster/panels/TsizeOptions.h"

#include "RasterPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TpickButtons.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {
namespace {

class SizeOptions : public RasterPanelsFixture {
protected:
    // The callbacks are set before setSource() so that nothing it triggers goes uncounted. Panels
    // made in one test share dones and finishes, so a zero count speaks for each of them.
    TsizeOptions* make(const std::string& folder, const std::vector<std::string>& names) {
        auto* p = new TsizeOptions(form.get());
        p->setParent(form.get());
        p->onDone = [this] { ++dones; };
        p->onFinish = {&finishes, &Tcount::hit};
        p->setSource(folder, names);
        app->processMessages();
        return p;
    }
    static void factor(TsizeOptions* p, const std::string& text) {
        p->multedit->settext(text);
        p->doClick(p->multedit);
    }
    struct Tcount {
        int n = 0;
        void hit(plat::TObject*) { ++n; }
    };
    Tcount finishes;
    int dones = 0;
};

TEST_F(SizeOptions, TheFactorIsTakenOnlyInsideItsRange) {
    TsizeOptions* one = make(home->path(), {"a.bmp"});
    TsizeOptions* set = make(home->path(), {"a.bmp", "b.bmp"});
    EXPECT_TRUE(one->saveBut->visible());
    EXPECT_FALSE(one->okBut->visible());
    EXPECT_FALSE(set->saveBut->visible());
    EXPECT_TRUE(set->okBut->visible());
    EXPECT_TRUE(set->dirBut->visible());
    EXPECT_EQ(one->multedit->gettext(), os->DoubleToStr(4, 1.0));
    struct Row {
        const char* text;
        bool single, several;
    };
    // One image takes factors above 0.01 and below 10, with both ends refused. Several take 0.5
    // but refuse 1 and 9.99. 1e999 overflows a double and nan is neither above nor below a limit,
    // so neither may pass as in range.
    const Row rows[] = {
        {"0.5", true, true},     {"1", true, false},     {"9.99", true, false},
        {"10", false, false},    {"0.01", false, false}, {"0.0101", true, true},
        {"1e999", false, false}, {"nan", false, false},  {"x", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Read before the click, because f changes with each accepted row: 9.99 is still there
        // after 10 and 0.01, and 0.0101 after the last three.
        const double before = one->f;
        factor(one, r.text);
        factor(set, r.text);
        EXPECT_EQ(one->saveBut->enabled(), r.single);
        EXPECT_EQ(set->okBut->enabled(), r.several);
        if (!r.single) {
            EXPECT_EQ(one->f, before) << "a refused factor keeps the last one";
        }
    }
}

TEST_F(SizeOptions, AReductionKeepsTheBottomLeftCornerAndScalesThePixel) {
    // The bottom edge is 100000 and 600 rows of 2 units put the top at 101200. A quarter leaves
    // 150 rows of 8 units, the same 1200, so no edge moves.
    const std::string file = monoImage("big.bmp", 1000, 600, 300000, 100000, 2,
                                       [](int32_t x, int32_t y) { return (x + y) % 7 == 0; });
    TsizeOptions* p = make(home->path(), {"big.bmp"});
    factor(p, "0.25");
    // The format ids are the numbers getfiletype() gives: 3 for BMP, 4 for TIFF, 5 for JPEG.
    p->formatBox->setItemID(4);
    p->saveBut->fname = home->path() + "small.tif";
    p->doClick(p->saveBut);
    EXPECT_EQ(dones, 1);
    settle(20);
    EXPECT_EQ(finishes.n, 1);
    // GDAL places the reduced image at its outer corner (300000, 101200).
    EXPECT_EQ(gdalPlace(home->path() + "small.tif"),
              "250 150 300000.0000 8.0000 0.0000 101200.0000 0.0000 -8.0000\n");
    // The source itself as the target gets "(1)" before the new extension.
    p->saveBut->fname = file;
    p->formatBox->setItemID(5);
    p->doClick(p->saveBut);
    EXPECT_TRUE(std::filesystem::exists(home->path() + "big(1).jpg"));
}

TEST_F(SizeOptions, RefusalsSayWhyAndShowNoDone) {
    colourImage("m.bmp", 40, 30, [](int32_t, int32_t) { return 0xFFFFFF; });
    TsizeOptions* p = make(home->path(), {"m.bmp"});
    // Above what the resize takes.
    factor(p, "6");
    // 6 lies within the panel's own range for one image, so the refusal has to come from the
    // resize after the click.
    ASSERT_TRUE(p->saveBut->enabled());
    p->saveBut->fname = home->path() + "m6.bmp";
    p->doClick(p->saveBut);
    settle(20);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(home->path() + "m6.bmp"));
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(finishes.n, 0);

    // A 32-bit image already loaded is refused; the other file of the set is still written,
    // the refused one named, and no "DONE".
    plat::gfx::Bitmap deep(8, 8, plat::gfx::PixelFormat::Bgra32);
    ASSERT_TRUE(plat::gfx::saveImage(home->path() + "deep.bmp", deep, plat::gfx::ImageFormat::Bmp));
    // This check also does the loading that the refusal depends on.
    ASSERT_EQ(load(home->path() + "deep.bmp")->depth, 32U);
    // The first half left one message; the indexes below count from here.
    reports.clear();
    const std::string out = home->path() + "out/";
    std::filesystem::create_directory(out);
    TsizeOptions* set = make(home->path(), {"deep.bmp", "m.bmp"});
    factor(set, "0.5");
    set->formatBox->setItemID(3);
    set->dirBut->fname = out;
    set->doClick(set->dirBut);
    set->doClick(set->okBut);
    settle(20);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0], "32 bit depth images not supported");
    EXPECT_NE(reports[1].find("deep.bmp"), std::string::npos);
    // deep.bmp ends in p.bmp, so this search cannot match inside the refused name.
    EXPECT_EQ(reports[1].find("m.bmp"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(out + "m.bmp"));
    EXPECT_FALSE(std::filesystem::exists(out + "m.bpw")) << "an uncalibrated source has no place";
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(finishes.n, 0);
}

TEST_F(SizeOptions, ASetKeepsItsNamesElsewhereAndGetsOneBesideItself) {
    std::vector<std::string> names;
    for (const char* n : {"p.jpg", "q.jpg"}) {
        colourImage(n, 60, 40, [](int32_t x, int32_t) { return x * 4; });
        names.emplace_back(n);
    }
    ASSERT_TRUE(r_BitBase::MakeWorldFile(home->path() + "p.jpg", 60, 40, 1000, 2000, 5));
    TsizeOptions* p = make(home->path(), names);
    factor(p, "0.5");
    p->formatBox->setItemID(5);
    p->doClick(p->okBut);
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(std::filesystem::exists(home->path() + "p(1).jpg"));
    EXPECT_TRUE(std::filesystem::exists(home->path() + "q(1).jpg"));
    // The source's top is 2000 + 40 * 5 = 2200; 20 rows of 10 units keep it there.
    EXPECT_EQ(gdalPlace(home->path() + "p(1).jpg"),
              "30 20 1000.0000 10.0000 0.0000 2200.0000 0.0000 -10.0000\n");
    const std::string other = home->path() + "other/";
    std::filesystem::create_directory(other);
    // The factor and format stay from the first run; the folder alone changes.
    p->dirBut->fname = other;
    p->doClick(p->dirBut);
    p->doClick(p->okBut);
    EXPECT_TRUE(std::filesystem::exists(other + "p.jpg"));
    EXPECT_TRUE(std::filesystem::exists(other + "q.jpg"));
    // The format's extension replaces what follows the last point.
    EXPECT_EQ(p->targetFor("x.tiff"), other + "x.jpg");
    EXPECT_EQ(p->targetFor("a.b.c.bmp"), other + "a.b.c.jpg");
}

} // namespace
} // namespace qv::test

#include "raster/draw/TimageMan.h"

#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tview.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "raster/RasterTestSupport.h"
#include "raster/draw/r_ReVurav.h"
#include "raster/r_BitBase.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace qv {
namespace {

using test::largestDifference;
using test::sh;

// Fixtures made once by ImageMagick and GDAL: one smooth picture of 200 x 150 pixels of 2 m
// placed with its top-left corner at (1000, 2150), in each kind the manager reads, and small
// pictures with hand-picked pixels.
class TimageManTest : public test::FoundationFixture {
protected:
    static void SetUpTestSuite() {
        const std::string jp2 = " -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100";
        files.make(
            "convert -size 200x150 -seed 7 plasma: -blur 0x2 -type TrueColor -depth 8 pic.tif"
            " && gdal_translate -q -a_srs EPSG:27700 -a_ullr 1000 2150 1400 1850 pic.tif geo.tif"
            " && convert pic.tif -quality 95 photo.jpg"
            " && convert pic.tif -type TrueColor BMP3:trailer.bmp"
            " && gdal_translate -q" +
            jp2 +
            " -a_ullr 1000 2150 1400 1850 pic.tif pic.jp2"
            // White, 230 grey and 100 grey stripes of 10 x 10 pixels at 1 m from (0, 0).
            " && convert -size 10x10 xc:white xc:'rgb(230,230,230)' xc:'rgb(100,100,100)'"
            " +append -type TrueColor -depth 8 stripes.tif"
            " && gdal_translate -q" +
            jp2 +
            " -a_ullr 0 10 30 0 stripes.tif stripes.jp2"
            // A one-bit picture: black left half, white right half.
            " && convert -size 8x8 xc:white -fill black -draw 'rectangle 0,0 3,7' -monochrome"
            " -type Bilevel BMP3:mono.bmp"
            // Three tiles side by side for mosaics.
            " && for i in 0 1 2; do convert -size 100x80 -seed $i plasma: -type TrueColor"
            " -depth 8 t$i.tif && gdal_translate -q -a_ullr $((i*100)) 80 $((i*100+100)) 0"
            " t$i.tif m$i.tif; done");
    }
    static void TearDownTestSuite() {
        files.drop();
        made = false;
    }
    void SetUp() override {
        FoundationFixture::SetUp();
        ASSERT_TRUE(files) << "the fixtures could not be made: " << files.failure;
        if (!made) {
            // The program's own georeference forms for the JPEG and the BMP, and a tile set,
            // written once the program's services exist.
            const std::string dir = files.path();
            ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + "photo.jpg", 200, 150, 1000, 1850, 2));
            ASSERT_TRUE(r_BitBase::QVcalibrate(dir + "trailer.bmp", 200, 150, 1000, 2150, 2));
            TtileMaker maker;
            ASSERT_TRUE(maker.makeFile(dir + "geo.tif", dir + "pic.REvurav")) << maker.ferror;
            made = true;
        }
    }

    [[nodiscard]] static std::string path(const std::string& name) { return files.path() + name; }

    // A view of w x h pixels of mp metres with its top-left corner at (left, top), drawn into
    // a bitmap filled with one colour.
    struct Tcanvas {
        Tbm24 bm;
        Tview view;
        Tcanvas(int w, int h, double left, double top, double mp, TColor fill = 0xFFFFFF) {
            bm.setsize(w, h);
            bm.fillAll(Tbgr{static_cast<uint8_t>((fill >> 16) & 255),
                            static_cast<uint8_t>((fill >> 8) & 255),
                            static_cast<uint8_t>(fill & 255)});
            view.box = TRect{0, 0, w, h};
            view.setmp(mp);
            view.centrex = left + w * mp / 2;
            view.centrey = top - h * mp / 2;
            view.fbm24 = &bm;
        }
        [[nodiscard]] std::array<int, 3> rgb(int x, int y) {
            uint8_t r = 0, g = 0, b = 0;
            bm.getPixel(x, y, r, g, b);
            return {r, g, b};
        }
    };

    // Every pixel of the rectangle keeps the fill colour.
    static bool untouched(Tbm24& bm, TRect r, Tbgr fill) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                Tbgr c{};
                bm.getPixel(x, y, c);
                if (c.r != fill.r || c.g != fill.g || c.b != fill.b)
                    return false;
            }
        return true;
    }

    std::string gdalWindow(const std::string& file, int l, int t, int w, int h, int ow, int oh,
                           const std::string& resampling) {
        return test::gdalWindow(path(file), l, t, w, h, ow, oh, home->path() + "window.raw",
                                "-r " + resampling);
    }

    static inline test::SuiteFiles files;
    static inline bool made = false;
};

// Each kind of image, drawn into views at three scales that reach past its edges, equals GDAL's
// pixels of the same window: 1:1 exactly (JPEG decoded by the same library), halved by area
// averaging within one level, doubled by bilinear smoothing within the stated tolerance (our
// stretcher samples without GDAL's half-pixel offset). Pixels outside the image stay white.
TEST_F(TimageManTest, DrawsEachKindWhereItLiesAtThreeScales) {
    struct Scale {
        const char* name;
        double left, top, mp;
        // The image window the view shows, and where it lands in the view.
        int l, t, w, h, x0, y0, ow, oh;
        const char* resampling;
        int tolerance;
    };
    const Scale scales[] = {
        {"one to one", 960, 2170, 2, 0, 0, 80, 70, 20, 10, 80, 70, "near", 0},
        {"halved", 1300, 1910, 4, 150, 120, 50, 30, 0, 0, 25, 15, "average", 1},
        {"doubled", 1350, 2160, 1, 175, 0, 25, 35, 0, 10, 50, 70, "bilinear", 12},
    };
    // JPEG 2000 is read reduced from its own coarser resolution level (the wavelet's low-pass,
    // not an area average): within 12 levels of the source's area average there.
    struct Kind {
        const char* file;
        const char* reference;
        int reducedTolerance;
    };
    const Kind kinds[] = {{"geo.tif", "pic.tif", 1},
                          {"photo.jpg", "photo.jpg", 1},
                          {"trailer.bmp", "pic.tif", 1},
                          {"pic.jp2", "pic.tif", 12},
                          {"pic.REvurav", "pic.tif", 1}};
    TimageMan man;
    for (const Kind& k : kinds) {
        const int32_t i = man.add(path(k.file));
        ASSERT_GE(i, 0) << k.file;
        TimageOb& ob = *man.getItem(i);
        EXPECT_TRUE(ob.calibrated) << k.file;
        EXPECT_DOUBLE_EQ(ob.x1, 1000) << k.file;
        EXPECT_DOUBLE_EQ(ob.y2, 2150) << k.file;
        for (const Scale& s : scales) {
            SCOPED_TRACE(std::string(k.file) + " " + s.name);
            Tcanvas c(100, 80, s.left, s.top, s.mp);
            man.Draw(c.view, ob);
            const std::string g =
                gdalWindow(k.reference, s.l, s.t, s.w, s.h, s.ow, s.oh, s.resampling);
            const int tolerance = s.mp > 2 ? k.reducedTolerance : s.tolerance;
            // The tile set and the JPEG 2000 path stretch into a target one pixel larger;
            // the last column and row inside the view are left out of the comparison.
            EXPECT_LE(largestDifference(c.bm, s.x0, s.y0, s.ow - 1, s.oh - 1, g, s.ow), tolerance);
            if (s.x0 > 0) {
                EXPECT_TRUE(untouched(c.bm, TRect{0, 0, s.x0, 80}, Tbgr{255, 255, 255}));
            }
            if (s.y0 > 0) {
                EXPECT_TRUE(untouched(c.bm, TRect{0, 0, 100, s.y0}, Tbgr{255, 255, 255}));
            }
        }
    }
}

// Opacity and see-through white over a known background (red 40, green 80, blue 160), worked
// out by hand: fade(b, p, t) = round(b + (p - b) x t).
TEST_F(TimageManTest, OpacityAndSeeThroughWhite) {
    TimageMan man;
    TimageOb& ob = *man.getItem(man.add(path("stripes.jp2")));
    struct Case {
        const char* name;
        bool transparent;
        int opacity;
        std::array<int, 3> white, grey230, grey100;
    };
    const Case cases[] = {
        // White shows the background; 230 grey 25/55 of itself; 100 grey is not near-white.
        {"see-through", true, 100, {40, 80, 160}, {126, 148, 192}, {100, 100, 100}},
        {"half", false, 50, {148, 168, 208}, {135, 155, 195}, {70, 90, 130}},
        {"opaque", false, 100, {255, 255, 255}, {230, 230, 230}, {100, 100, 100}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tcanvas c(40, 20, -5, 15, 1, 0xA05028);
        man.transparent = k.transparent;
        man.Draw(c.view, ob, k.opacity);
        EXPECT_EQ(c.rgb(8, 10), k.white);
        EXPECT_EQ(c.rgb(18, 10), k.grey230);
        EXPECT_EQ(c.rgb(28, 10), k.grey100);
        EXPECT_EQ(c.rgb(2, 2), (std::array<int, 3>{40, 80, 160}));
    }
    man.transparent = false;

    // An ordinary TIFF drawn through the imaging component ignores the opacity.
    TimageOb& tif = *man.getItem(man.add(path("geo.tif")));
    Tcanvas c(100, 80, 1000, 2150, 2, 0xA05028);
    man.Draw(c.view, tif, 50);
    EXPECT_EQ(largestDifference(c.bm, 0, 0, 100, 80,
                                gdalWindow("pic.tif", 0, 0, 100, 80, 100, 80, "near")),
              0);
}

// The black of a one-bit image takes blackColour through makeExtract; 0 keeps it black.
TEST_F(TimageManTest, OneBitImagesTakeTheBlackColour) {
    TimageMan man;
    TimageOb& ob = *man.getItem(man.add(path("mono.bmp")));
    ASSERT_EQ(ob.depth, 1u);
    Tbm24 bm;
    for (const TColor colour : {TColor{0x0000FF}, TColor{0}}) {
        man.blackColour = colour;
        man.makeExtract(bm, TRect{-3, 0, 20, 8}, ob);
        ASSERT_EQ(bm.width(), 8);
        ASSERT_EQ(bm.height(), 8);
        uint8_t r = 0, g = 0, b = 0;
        bm.getPixel(1, 4, r, g, b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}),
                  (colour ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 0}));
        bm.getPixel(6, 4, r, g, b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 255, 255}));
    }
}

// A box of 3000 x 1000 pixels is drawn in two strips, which together equal GDAL's area average
// of the whole box within one level; an enlargement goes through the smoothing stretcher.
TEST_F(TimageManTest, LargeBoxesAreDrawnInStrips) {
    test::TestHome dir;
    ASSERT_EQ(sh("cd " + dir.path() +
                 " && convert -size 3000x1000 gradient:red-blue -type TrueColor -depth 8"
                 " -compress lzw big.tif"),
              "");
    TimageMan man;
    TimageOb& ob = *man.getItem(man.add(dir.path() + "big.tif"));
    ASSERT_EQ(ob.width, 3000);
    Tbm24 bm;
    bm.setsize(300, 100);
    bm.fillWhite();
    plat::gfx::Canvas canvas(bm.getBMdc());
    man.DrawRect(canvas, TRect{0, 0, 300, 100}, TRect{0, 0, 3000, 1000}, ob);
    // The work bitmap last held the second strip: half the rows.
    EXPECT_EQ(man.temp->height(), 500);
    EXPECT_LE(largestDifference(bm, 0, 0, 300, 100,
                                test::gdalWindow(dir.path() + "big.tif", 0, 0, 3000, 1000, 300, 100,
                                                 dir.path() + "w.raw", "-r average")),
              1);

    // Enlarged ten times across the step from white to 230 grey: the stretcher's bilinear
    // output has levels between the two, where repeated pixels would have none.
    TimageOb& stripes = *man.getItem(man.add(path("stripes.tif")));
    Tbm24 large;
    large.setsize(40, 10);
    plat::gfx::Canvas lc(large.getBMdc());
    man.DrawRect(lc, TRect{0, 0, 40, 10}, TRect{8, 0, 12, 1}, stripes);
    int between = 0;
    for (int x = 0; x < 40; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        large.getPixel(x, 5, r, g, b);
        between += r > 230 && r < 255;
    }
    EXPECT_GE(between, 5);
}

// A view that reduces a large TIFF decodes it in bands of rows, never whole: every pixel is the
// one a single transfer of the whole box gives, here the same picture as a BMP, which is decoded
// whole. Reductions that do and do not divide the image, views reaching past its edges, and
// several bands each.
TEST_F(TimageManTest, LargeTiffsAreReducedInBandsWithThePixelsOfOneTransfer) {
    test::TestHome dir;
    ASSERT_EQ(sh("cd " + dir.path() +
                 " && convert -size 2600x1800 -seed 3 plasma: -type TrueColor -depth 8 p.tif"
                 " && gdal_translate -q -co TILED=YES -co COMPRESS=DEFLATE -a_ullr 0 1800 2600 0"
                 " p.tif big.tif && convert p.tif -type TrueColor BMP3:big.bmp"),
              "");
    ASSERT_TRUE(r_BitBase::MakeWorldFile(dir.path() + "big.bmp", 2600, 1800, 0, 0, 1));
    TimageMan man;
    TimageOb& tif = *man.getItem(man.add(dir.path() + "big.tif"));
    TimageOb& bmp = *man.getItem(man.add(dir.path() + "big.bmp"));
    ASSERT_EQ(tif.width, 2600);
    ASSERT_EQ(bmp.width, 2600);
    struct View {
        int w, h;
        double left, top, mp;
    };
    const View views[] = {{1000, 800, -37.3, 1850, 2.5},
                          {400, 300, -100, 1900, 7},
                          {900, 700, 0, 1800, 3},
                          {700, 500, 50.6, 1700.2, 3.7}};
    for (const View& v : views) {
        SCOPED_TRACE(v.mp);
        Tcanvas a(v.w, v.h, v.left, v.top, v.mp, 0x204060);
        Tcanvas b(v.w, v.h, v.left, v.top, v.mp, 0x204060);
        man.Draw(a.view, tif);
        man.Draw(b.view, bmp);
        int differing = 0;
        for (int y = 0; y < v.h; ++y)
            for (int x = 0; x < v.w; ++x)
                differing += a.rgb(x, y) != b.rgb(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(a.rgb(v.w / 2, v.h / 2), (std::array<int, 3>{0x20, 0x40, 0x60}));
    }
}

// Pixel boxes are worked out in doubles: a huge or tiny pixel size stays inside the image and
// the view, and a box that is not finite draws nothing.
TEST_F(TimageManTest, BoxesFromExtremeGeoreferencesAreClamped) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2, mp;
        int width, height;
        bool draws;
    };
    const Case cases[] = {
        {"tiny pixels", 0, 0, 1e-3, 1e-3, 1e-12, 1000000000, 1000000000, true},
        {"fewer pixels than its box", 0, 0, 1e6, 1e6, 1, 100, 100, false},
        {"not finite", 0, 0, std::numeric_limits<double>::quiet_NaN(), 10, 1, 10, 10, false},
        {"infinite mp", 0, 0, 10, 10, std::numeric_limits<double>::infinity(), 10, 10, false},
        {"a view narrower than a pixel", 0, 0, 999, 999, 1, 999, 999, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tview view;
        view.box = TRect{0, 0, 100, 80};
        view.setmp(1e-6);
        view.centrex = k.width < 1000 ? 500 : 5e-4;
        view.centrey = k.width < 1000 ? 500 : 5e-4;
        TRect s, t;
        const bool drawn = visiblePart(view, k.x1, k.y1, k.x2, k.y2, k.mp, k.width, k.height, s, t);
        EXPECT_EQ(drawn, k.draws);
        if (!drawn)
            continue;
        EXPECT_GE(s.left, 0);
        EXPECT_LE(s.right, k.width);
        EXPECT_GE(s.top, 0);
        EXPECT_LE(s.bottom, k.height);
        EXPECT_GE(t.left, 0);
        EXPECT_LE(t.right, 101);
        EXPECT_LE(t.bottom, 81);
        if (k.mp == 1) { // the pixels under the view (it is on their corner) fill it
            EXPECT_EQ(s, (TRect{499, 498, 501, 500}));
            EXPECT_EQ(t.left, 0);
            EXPECT_EQ(t.top, 0);
            EXPECT_GE(t.right, 100);
            EXPECT_GE(t.bottom, 80);
        }
    }

    // A world file that is not finite never reaches the image's box: the image is taken as not
    // calibrated, placed at one unit a pixel from the origin.
    test::TestHome dir;
    ASSERT_EQ(sh("cp " + path("photo.jpg") + " " + dir.path() + "nan.jpg"), "");
    test::writeBytes(dir.path() + "nan.jgw", "1\n0\n0\n-1\nnan\n100\n");
    TimageMan man;
    const TimageOb& ob = *man.getItem(man.add(dir.path() + "nan.jpg"));
    EXPECT_FALSE(ob.calibrated);
    EXPECT_TRUE(ob.placeable());
    EXPECT_EQ((std::array<double, 4>{ob.x1, ob.y1, ob.x2, ob.y2}),
              (std::array<double, 4>{0, 0, 200, 150}));
}

// Zoomed in until the view (0.5 m by 0.4 m) lies within a quarter of one of the image's 2 m
// pixels: the whole view shows that pixel, as GDAL reads it, whichever way the kind is drawn.
TEST_F(TimageManTest, AViewWithinOnePixelShowsThatPixel) {
    const int col = 57, row = 33;
    TimageMan man;
    for (const char* file : {"geo.tif", "photo.jpg", "trailer.bmp", "pic.jp2", "pic.REvurav"}) {
        SCOPED_TRACE(file);
        TimageOb& ob = *man.getItem(man.add(path(file)));
        // The view's top-left corner a tenth of a pixel into the pixel.
        Tcanvas c(100, 80, 1000 + col * 2 + 0.2, 2150 - row * 2 - 0.2, 0.005, 0x204060);
        man.Draw(c.view, ob);
        const std::string reference = std::string(file) == "pic.REvurav" ? "pic.tif" : file;
        const std::string g = gdalWindow(reference, col, row, 1, 1, 100, 80, "near");
        EXPECT_EQ(largestDifference(c.bm, 0, 0, 100, 80, g, 100), 0);
    }
}

// The list: two entries for one file, find by name ignoring case, a missing file refused with
// the log line, delete by reference clears it.
TEST_F(TimageManTest, ListOfImages) {
    TimageMan man;
    EXPECT_EQ(man.add(path("nothing.tif")), -1);
    EXPECT_TRUE(logged("not found: " + path("nothing.tif")));
    EXPECT_EQ(man.add(path("geo.tif")), 0);
    EXPECT_EQ(man.add(path("geo.tif")), 1);
    EXPECT_EQ(man.find(path("GEO.TIF")), 0);
    TimageOb* second = man.getItem(1);
    man.Delete(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(man.getcount(), 1);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(man.getbounds(path("pic.jp2"), x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(x2, 1400);
    EXPECT_DOUBLE_EQ(mp, 2);

    man.AmendCalibration(path("geo.tif"), 20, 10, 5, 6, 0.5);
    const TimageOb& ob = *man.getItem(0);
    EXPECT_EQ(ob.width, 20);
    EXPECT_DOUBLE_EQ(ob.x2, 15);
    EXPECT_DOUBLE_EQ(ob.y2, 11);
    EXPECT_TRUE(ob.calibrated);
}

// resize keeps to 0.01 to 5; merge of three tiles equals GDAL's mosaic; the pixel limit brings
// the larger side to the limit.
TEST_F(TimageManTest, ResizeAndMerge) {
    TimageMan man;
    TimageOb& ob = *man.getItem(man.add(path("geo.tif")));
    std::unique_ptr<Tbm24> out;
    for (const double factor : {0.005, 5.01}) {
        EXPECT_FALSE(man.resize(out, factor, ob));
        EXPECT_EQ(out, nullptr);
    }
    ASSERT_TRUE(man.resize(out, 5, ob));
    EXPECT_EQ(out->width(), 1000);
    EXPECT_EQ(out->height(), 750);
    ASSERT_TRUE(man.resize(out, 0.5, ob));
    EXPECT_LE(largestDifference(*out, 0, 0, 100, 75,
                                gdalWindow("pic.tif", 0, 0, 200, 150, 100, 75, "average")),
              1);

    const std::vector<std::string> names{path("m0.tif"), path("m1.tif"), path("m2.tif")};
    Tbm24 bm;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(man.merge(bm, names, 10000, x1, y1, x2, y2, mp));
    EXPECT_EQ((std::array<double, 5>{x1, y1, x2, y2, mp}),
              (std::array<double, 5>{0, 0, 300, 80, 1}));
    ASSERT_EQ(sh("cd " + home->path() + " && gdalbuildvrt -q all.vrt " + names[0] + " " + names[1] +
                 " " + names[2]),
              "");
    const test::GdalInfo g = test::gdalinfo(home->path() + "all.vrt");
    EXPECT_EQ(bm.width(), g.width);
    EXPECT_EQ(bm.height(), g.height);
    // Later images' near-white (above 250) is see-through over the white bitmap: within 5.
    EXPECT_LE(largestDifference(bm, 0, 0, 300, 80,
                                test::gdalWindow(home->path() + "all.vrt", 0, 0, 300, 80, 300, 80,
                                                 home->path() + "w.raw")),
              5);

    // The limit: 300 pixels wide at most 100, mp three times the mean.
    ASSERT_TRUE(man.merge(bm, names, 100, x1, y1, x2, y2, mp));
    EXPECT_EQ(bm.width(), 100);
    EXPECT_EQ(bm.height(), 27);
    EXPECT_DOUBLE_EQ(mp, 3);
    int white = 0;
    for (int x = 0; x < 100; ++x) {
        uint8_t r = 0, gr = 0, b = 0;
        bm.getPixel(x, 13, r, gr, b);
        white += r == 255 && gr == 255 && b == 255;
    }
    EXPECT_LT(white, 10) << "the mosaic is drawn across the whole width";

    // An image without a georeference stops the mosaic.
    ASSERT_EQ(sh("cp " + path("pic.tif") + " " + home->path() + "plain.tif"), "");
    EXPECT_FALSE(man.merge(bm, {names[0], home->path() + "plain.tif"}, 1000, x1, y1, x2, y2, mp));
}

// A bitmap saved with its georeference: gdalinfo reads the world file, our reader the trailer;
// a loaded entry takes the new georeference. Saving an image answers the writer's result.
TEST_F(TimageManTest, SavingWithTheGeoreference) {
    TimageMan man;
    TimageOb& ob = *man.getItem(man.add(path("geo.tif")));
    std::unique_ptr<Tbm24> bm;
    ASSERT_TRUE(man.getAsBM(bm, ob));
    ASSERT_EQ(bm->width(), 200);
    const std::string out = home->path() + "saved.bmp";
    ASSERT_TRUE(man.saveAs(*bm, 500, 600, 0.5, out));
    const test::GdalInfo g = test::gdalinfo(out);
    ASSERT_TRUE(g.corners) << g.text;
    // GDAL places the image at the box the program gave.
    EXPECT_DOUBLE_EQ(g.left, 500);
    EXPECT_DOUBLE_EQ(g.top, 675);
    EXPECT_DOUBLE_EQ(g.right, 600);
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(out, x1, y2, mp));
    EXPECT_NEAR(x1, 500, 1e-6);
    EXPECT_NEAR(y2, 675, 1e-6);
    EXPECT_NEAR(mp, 0.5, 1e-9);
    EXPECT_FALSE(man.saveAs(*bm, 0, 0, 1, home->path() + "saved.xyz"));
    // Written in one piece, each type holds the bytes of the image saved alone and then given
    // its trailer.
    for (const char* ext : {"bmp", "tif", "jpg"}) {
        const std::string one = home->path() + "one." + ext;
        const std::string two = home->path() + "two." + ext;
        ASSERT_TRUE(man.saveAs(*bm, 500, 600, 0.5, one)) << ext;
        ASSERT_TRUE(r_wic::BMsave(*bm, two)) << ext;
        ASSERT_TRUE(r_BitBase::QVcalibrate(two, 200, bm->height(), 500, 675, 0.5)) << ext;
        const auto a = plat::readWholeFile(one);
        const auto b = plat::readWholeFile(two);
        ASSERT_TRUE(a && b) << ext;
        EXPECT_TRUE(*a == *b) << ext << ": " << a->size() << " against " << b->size();
    }

    // Through the image: a TIFF written by the imaging component; JPEG 2000 through the writer;
    // a tile set cannot be a target; a writer that fails is not answered true.
    EXPECT_TRUE(man.saveAs(ob, home->path() + "copy.tif"));
    EXPECT_TRUE(man.saveAs(ob, home->path() + "copy.jp2"));
    EXPECT_EQ(test::gdalinfo(home->path() + "copy.jp2").width, 200);
    EXPECT_FALSE(man.saveAs(ob, home->path() + "copy.REvurav"));
    EXPECT_FALSE(man.saveAs(ob, home->path() + "copy.ecw"));
    EXPECT_FALSE(man.saveAs(ob, home->path() + "no/such/folder/copy.tif"));
}

} // namespace
} // namespace qv

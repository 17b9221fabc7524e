#include "view/TmetaClip.h"

#include "bitmap/TBitOps.h"
#include "bitmap/TbitmapMono.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "objects/ObjectsFixture.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Pen.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test::TmetaClip_test {
namespace {

namespace gfx = plat::gfx;

// A view of 100 x 80 pixels at 1 metre a pixel and 4 pixels a millimetre, centred on (50, 40),
// so world (x, y) is pixel (x, 80 - y); its bitmap starts white.
class MaskTest : public ObjectsFixture {
protected:
    void SetUp() override {
        ObjectsFixture::SetUp();
        view.setppmm(4);
        view.setmp(1);
        view.box = TRect{0, 0, 100, 80};
        view.centrex = 50;
        view.centrey = 40;
        bm.resize(100, 80, gfx::PixelFormat::Bgr24);
        std::memset(bm.bits(), 255, bm.sizeBytes());
        view.fbm = &bm;
        ini = std::make_unique<TQVini>(std::vector<uint8_t>{});
    }
    void TearDown() override {
        view.fbm = nullptr;
        ObjectsFixture::TearDown();
    }
    // A drawing file of the objects added by `fill`.
    std::string drawing(const std::string& name, void (*fill)(TgobArray&)) {
        TgobArray g;
        fill(g);
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    static void squareWithHole(TgobArray& g) {
        g.add(obPolygon, TpolyXyValues{square(10, 10, 60), square(30, 30, 20)});
    }
    std::array<uint8_t, 3> bgr(int32_t x, int32_t y) const {
        const uint8_t* p = bm.scanLine(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }

    Tview view;
    gfx::Bitmap bm;
    std::unique_ptr<TQVini> ini;
};

TEST_F(MaskTest, MaskOfAPolygonWithAHole) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing("hole.dra", squareWithHole)));
    clip.refreshClip(view);
    ASSERT_NE(clip.getBm(), nullptr);
    EXPECT_TRUE(clip.isActive());
    EXPECT_EQ(clip.wid, 100);
    EXPECT_EQ(clip.hei, 80);
    EXPECT_NEAR(clip.fclipArea, 60.0 * 60 - 20.0 * 20, 1e-6);
    // Outer ring: x 10..70, rows 10..70; hole: x 30..50, rows 30..50. Pixels more than a pixel
    // from every edge are decided exactly; those on the edges may go either way.
    int32_t checked = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const auto inside = [&](double l, double t, double r, double b) {
                return x > l + 1 && x < r - 1 && y > t + 1 && y < b - 1;
            };
            const auto outside = [&](double l, double t, double r, double b) {
                return x < l - 1 || x > r + 1 || y < t - 1 || y > b + 1;
            };
            const bool white = clip.getBm()->isWhite(x, y);
            if (inside(10, 10, 70, 70) && outside(30, 30, 50, 50)) {
                EXPECT_TRUE(white) << x << "," << y;
                ++checked;
            } else if (outside(10, 10, 70, 70) || inside(30, 30, 50, 50)) {
                EXPECT_FALSE(white) << x << "," << y;
                ++checked;
            }
        }
    EXPECT_GT(checked, 7000);
}

TEST_F(MaskTest, LinesAndPointsOnlyGiveAnInactiveMaskThatDrawsNothing) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing("lines.dra", [](TgobArray& g) {
        g.add(obLine, Txyvalues{{0, 0}, {90, 70}});
        g.addPoint(20, 20);
    })));
    clip.refreshClip(view);
    EXPECT_FALSE(clip.isActive());
    ASSERT_TRUE(clip.fclipG);
    EXPECT_EQ(clip.fclipG->count(), 2);
    EXPECT_EQ(clip.fclipArea, 0);
    clip.showBoundary = true;
    const std::vector<uint8_t> before(bm.bits(), bm.bits() + bm.sizeBytes());
    clip.DrawBoundary(view);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bm.bits()));
}

TEST_F(MaskTest, HatchDarkensEveryFourthDiagonalOutsideOnly) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing("hole.dra", squareWithHole)));
    clip.refreshClip(view);
    clip.showclip = true;
    clip.intensity = 40;
    clip.Draw(bm);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const bool outsideMask = !clip.getBm()->isWhite(x, y);
            // 255 + (0 - 255) x 0.4 = 153.
            const uint8_t expected = outsideMask && (x + y) % 4 == 0 ? 153 : 255;
            ASSERT_EQ(bgr(x, y)[1], expected) << x << "," << y;
        }
}

// The tint of a pixel's green channel in percent (the band colour is pure red on white).
double tintAt(const gfx::Bitmap& bm, int32_t x, int32_t y) {
    return (255.0 - bm.scanLine(y)[3 * x + 1]) / 255.0 * 100.0;
}

TEST_F(MaskTest, BandOfFiveMillimetresIsTwentyPixelsStrongestAtTheOutline) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing(
        "big.dra", [](TgobArray& g) { g.add(obPolygon, TpolyXyValues{square(5, 5, 90)}); })));
    view.box = TRect{0, 0, 100, 100};
    view.centrey = 50;
    bm.resize(100, 100, gfx::PixelFormat::Bgr24);
    std::memset(bm.bits(), 255, bm.sizeBytes());
    clip.refreshClip(view);
    clip.showBoundary = true;
    clip.boundaryMM = 0; // the band alone
    ASSERT_EQ(clip.bandMM, 5);
    ASSERT_EQ(clip.bandPercent, 35);
    clip.DrawBoundary(view);
    // Left edge at column 5; the middle row 50. At the outline: 35 x (20/21)^2 = 31.7 %.
    const int32_t row = 50;
    int32_t firstInside = 5;
    while (!clip.getBm()->isWhite(firstInside, row))
        ++firstInside;
    EXPECT_NEAR(tintAt(bm, firstInside, row), 31.7, 0.6);
    for (int32_t d = 1; d < 19; ++d)
        EXPECT_GE(tintAt(bm, 5 + d, row), tintAt(bm, 5 + d + 1, row)) << d;
    EXPECT_GT(tintAt(bm, 5 + 15, row), 0);
    for (int32_t d = 20; d <= 45; ++d)
        EXPECT_EQ(tintAt(bm, 5 + d, row), 0) << d;
    // Nothing outside the site.
    EXPECT_EQ(tintAt(bm, 3, row), 0);
}

TEST_F(MaskTest, DistanceTransformMatchesThePenPasses) {
    TmetaClip pens(*ini);
    TmetaClip dist(*ini);
    const std::string file = drawing("hole.dra", squareWithHole);
    gfx::Bitmap other(100, 80, gfx::PixelFormat::Bgr24);
    std::memset(other.bits(), 255, other.sizeBytes());
    for (TmetaClip* c : {&pens, &dist}) {
        ASSERT_TRUE(c->loadFromFile(file));
        c->refreshClip(view);
        c->showBoundary = true;
        c->boundaryMM = 0;
        c->bandMM = 3; // 12 pixels
    }
    pens.maxPenPasses = 1000;
    dist.maxPenPasses = 0;
    pens.DrawBoundary(view);
    view.fbm = &other;
    dist.DrawBoundary(view);
    view.fbm = &bm;
    // Tolerance: the pens reach a pixel at about their half width, the transform measures from
    // the outline's pixel centres, so a pixel may fall to the neighbouring pass: a level step of
    // at most 2 x 35 % / 13 = 5.4 % of tint; the mean difference stays well below 1 %.
    double sum = 0;
    double worst = 0;
    int32_t tinted = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const double d = std::abs(tintAt(bm, x, y) - tintAt(other, x, y));
            worst = std::max(worst, d);
            sum += d;
            tinted += tintAt(bm, x, y) > 0 ? 1 : 0;
        }
    EXPECT_GT(tinted, 1000);
    EXPECT_LE(worst, 6.0);
    EXPECT_LT(sum / (100 * 80), 1.0);
}

// The band against its definition, built here the plain way: n pen passes of widths 2r drawn
// one over another, widest first, each in grey (1 - r / (n + 1))^2, and every pixel inside the
// mask faded towards the band colour by its grey's share of the percent. Every pixel must match:
// a band that misses or widens a pass anywhere (at a corner, a slanted edge, where an outline
// leaves the view) fails.
TEST_F(MaskTest, TheBandIsItsPenPassesDrawnOneOverAnother) {
    struct Case {
        const char* name;
        void (*fill)(TgobArray&);
        double mm;
        TColor colour;
        int32_t percent;
    };
    const auto slanted = [](TgobArray& g) {
        // A sharp spike, slanted edges at many angles, and a ring running out of the view.
        g.add(obPolygon, TpolyXyValues{Txyvalues{
                             {8, 6}, {92, 21}, {14, 31}, {40, 47}, {11, 74}, {3, 40}, {8, 6}}});
        g.add(obPolygon,
              TpolyXyValues{Txyvalues{{60, 50}, {130, 95}, {120, 30}, {75, 38}, {60, 50}}});
    };
    const auto round = [](TgobArray& g) {
        // Many short segments: a disc at every corner, the rectangles a few pixels long.
        Txyvalues ring;
        for (int32_t i = 0; i <= 40; ++i) {
            const double a = 2 * std::numbers::pi * (i % 40) / 40;
            ring.push_back({50 + 30 * std::cos(a), 40 + 27 * std::sin(a)});
        }
        g.add(obPolygon, TpolyXyValues{ring});
    };
    const auto upright = [](TgobArray& g) {
        // Sides straight down the view, running out of it at the top and the bottom, one near
        // its left edge; steps of one and two rows.
        g.add(obPolygon,
              TpolyXyValues{Txyvalues{{4, -15}, {4, 95}, {45, 95}, {45, -15}, {4, -15}}});
        g.add(obPolygon,
              TpolyXyValues{
                  Txyvalues{{60, 20}, {60, 21}, {70, 21}, {70, 23}, {80, 23}, {80, 60}, {60, 20}}});
    };
    const auto edges = [](TgobArray& g) {
        // Corners one shape moved whole pixels at many places, some just inside the view's
        // edges, where the pens at the corner are cut or only just not.
        g.add(obPolygon, TpolyXyValues{Txyvalues{{4, 4},
                                                 {4, 76},
                                                 {10, 72},
                                                 {16, 77},
                                                 {22, 73},
                                                 {28, 78},
                                                 {95, 76},
                                                 {97, 40},
                                                 {90, 3},
                                                 {50, 6},
                                                 {4, 4}}});
    };
    const std::vector<Case> cases = {
        {"hole, 20 pixels", squareWithHole, 5, gfx::RGB(255, 0, 0), 35},
        {"edges, 3 pixels", edges, 0.75, gfx::RGB(255, 0, 0), 35},
        {"edges, 5 pixels", edges, 1.25, gfx::RGB(0, 90, 200), 60},
        {"upright, 20 pixels", upright, 5, gfx::RGB(255, 0, 0), 35},
        {"upright, 3 pixels", upright, 0.75, gfx::RGB(0, 90, 200), 60},
        {"slanted, 20 pixels", slanted, 5, gfx::RGB(0, 90, 200), 60},
        {"slanted, 7 pixels", slanted, 1.75, gfx::RGB(255, 0, 0), 35},
        {"slanted, 48 pixels", slanted, 12, gfx::RGB(20, 200, 20), 100},
        {"round, 13 pixels", round, 3.25, gfx::RGB(255, 0, 0), 35},
        {"round, 1 pixel", round, 0.25, gfx::RGB(255, 0, 0), 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmetaClip clip(*ini);
        ASSERT_TRUE(clip.loadFromFile(drawing("band.dra", c.fill)));
        clip.refreshClip(view);
        clip.showBoundary = true;
        clip.boundaryMM = 0;
        clip.bandMM = c.mm;
        clip.bandColour = c.colour;
        clip.bandPercent = c.percent;
        // A background of many byte values, so that each channel's blend shows.
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                uint8_t* p = bm.scanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x * 5 + y);
                p[1] = static_cast<uint8_t>(255 - x * 2);
                p[2] = static_cast<uint8_t>(y * 3);
            }
        gfx::Bitmap expected = bm;

        const auto n = static_cast<int32_t>(std::lround(c.mm * 4));
        TcanvasBitmap grey(100, 80, gfx::PixelFormat::Pal8);
        grey.fill(0);
        std::vector<Tpoints> lines;
        for (int32_t i = 0; i < clip.fclipG->count(); ++i)
            for (const Txyvalues& ring : clip.fclipG->getItem(i)->xy) {
                Tpoints& line = lines.emplace_back();
                for (const xyrec& q : ring) {
                    int32_t x = 0;
                    int32_t y = 0;
                    view.screenXY(q.x, q.y, x, y);
                    line.push_back(TPoint{x, y});
                }
            }
        for (int32_t r = n; r >= 1; --r) {
            const double f = 1.0 - static_cast<double>(r) / (n + 1);
            const auto g = static_cast<uint8_t>(std::nearbyint(f * f * 255));
            grey.dc().selectPen(gfx::Pen::create(gfx::PS_SOLID, 2 * r, gfx::RGB(g, g, g)));
            for (const Tpoints& line : lines)
                grey.dc().polyline(line);
        }
        TBitOps fade;
        int32_t faded = 0;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                const uint8_t level = grey.bitmap().scanLine(y)[x];
                if (level == 0 || !clip.getBm()->isWhite(x, y))
                    continue;
                fade.fadePixel(expected, x, y, gfx::getR(c.colour), gfx::getG(c.colour),
                               gfx::getB(c.colour), level * static_cast<double>(c.percent) / 255);
                ++faded;
            }
        ASSERT_GT(faded, 100);

        clip.DrawBoundary(view);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x)
                if (std::memcmp(bm.scanLine(y) + 3 * x, expected.scanLine(y) + 3 * x, 3) != 0 &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
}

// The band kept from the previous drawing (the grey levels, the blocks they reached, the blend
// tables) leaves nothing behind: after any earlier band the view gets the very pixels a mask
// drawing its first band gives.
TEST_F(MaskTest, ABandAfterAnotherIsTheBandDrawnAlone) {
    struct Band {
        double mm;
        int32_t maxPasses;
        TColor colour;
        int32_t percent;
    };
    const Band wide{5, 256, gfx::RGB(255, 0, 0), 35};
    const Band narrow{1, 256, gfx::RGB(255, 0, 0), 35};
    const Band byDistance{3, 0, gfx::RGB(255, 0, 0), 35};
    const Band otherColour{5, 256, gfx::RGB(0, 90, 200), 60};
    const std::vector<std::pair<Band, Band>> cases = {
        {wide, narrow}, {byDistance, narrow}, {wide, otherColour}, {narrow, wide}};
    const std::string file = drawing("hole.dra", squareWithHole);
    const auto draw = [this](TmetaClip& clip, const Band& b) {
        clip.bandMM = b.mm;
        clip.maxPenPasses = b.maxPasses;
        clip.bandColour = b.colour;
        clip.bandPercent = b.percent;
        std::memset(bm.bits(), 255, bm.sizeBytes());
        clip.DrawBoundary(view);
        return std::vector<uint8_t>(bm.bits(), bm.bits() + bm.sizeBytes());
    };
    for (const auto& [first, then] : cases) {
        TmetaClip again(*ini);
        TmetaClip alone(*ini);
        for (TmetaClip* c : {&again, &alone}) {
            ASSERT_TRUE(c->loadFromFile(file));
            c->refreshClip(view);
            c->showBoundary = true;
            c->boundaryMM = 0;
        }
        const std::vector<uint8_t> firstPixels = draw(again, first);
        const std::vector<uint8_t> expected = draw(alone, then);
        EXPECT_NE(firstPixels, expected) << first.mm << " then " << then.mm;
        EXPECT_EQ(draw(again, then), expected) << first.mm << " then " << then.mm;
    }
}

// A band drawn while the mask still has the size of a smaller view blends only where the mask
// reaches, but its greys go further: once the mask is rendered for the whole view, the next
// band is still the band drawn alone, with nothing of those greys left over.
TEST_F(MaskTest, ABandAfterOneTheOldMaskCutShortIsTheBandDrawnAlone) {
    const std::string file = drawing("wide.dra", [](TgobArray& g) {
        g.add(obPolygon, TpolyXyValues{Txyvalues{{5, 5}, {5, 75}, {140, 75}, {140, 5}, {5, 5}}});
    });
    TmetaClip again(*ini);
    TmetaClip alone(*ini);
    ASSERT_TRUE(again.loadFromFile(file));
    again.refreshClip(view);
    // The window grew to the right and down; the mask keeps its 100 x 80 pixels.
    bm.resize(150, 110, gfx::PixelFormat::Bgr24);
    view.box = TRect{0, 0, 150, 110};
    ASSERT_TRUE(alone.loadFromFile(file));
    for (TmetaClip* c : {&again, &alone}) {
        c->showBoundary = true;
        c->boundaryMM = 0;
    }
    const auto draw = [this](TmetaClip& clip, double mm) {
        clip.bandMM = mm;
        std::memset(bm.bits(), 255, bm.sizeBytes());
        clip.DrawBoundary(view);
        return std::vector<uint8_t>(bm.bits(), bm.bits() + bm.sizeBytes());
    };
    const std::vector<uint8_t> cutShort = draw(again, 12);
    again.refreshClip();
    alone.refreshClip(view);
    ASSERT_EQ(again.getBm()->width(), 150);
    const std::vector<uint8_t> expected = draw(alone, 1);
    EXPECT_NE(cutShort, expected);
    EXPECT_EQ(draw(again, 1), expected);
}

TEST_F(MaskTest, ThinBoundaryStillDrawsOnePixelAndZeroBandDrawsNothing) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing("hole.dra", squareWithHole)));
    clip.refreshClip(view);
    clip.showBoundary = true;
    clip.bandMM = 0;
    clip.boundaryMM = 0.1; // 0.4 pixels
    const std::vector<uint8_t> before(bm.bits(), bm.bits() + bm.sizeBytes());
    clip.DrawBoundary(view);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bm.bits()));

    clip.bandMM = 0.1; // 0.4 pixels: one pass
    clip.boundaryColour = gfx::RGB(0, 0, 200);
    clip.DrawBoundary(view);
    // The left edge x = 10 from row 10 to 70 is one pixel wide in the outline's colour.
    int32_t onEdge = 0;
    for (int32_t y = 15; y < 65; ++y) {
        onEdge += bgr(10, y) == std::array<uint8_t, 3>{200, 0, 0} ? 1 : 0;
        EXPECT_NE(bgr(8, y)[0], 200) << y;
        EXPECT_NE(bgr(12, y)[0], 200) << y;
    }
    EXPECT_EQ(onEdge, 50);
}

TEST_F(MaskTest, SettingsAreWrittenAndReadBackAsTheWritingRulesSay) {
    const std::string file = drawing("hole.dra", squareWithHole);
    TmetaClip clip(*ini);
    TQVini out{std::vector<uint8_t>{}};
    clip.SaveToIni("live", out);
    EXPECT_EQ(out.asText(), "") << "no mask file: nothing written";

    ASSERT_TRUE(clip.loadFromFile(file));
    clip.SaveToIni("live", out);
    const std::string plain = out.asText();
    EXPECT_NE(plain.find("mask="), std::string::npos);
    EXPECT_EQ(plain.find("mask active"), std::string::npos);
    EXPECT_EQ(plain.find("show"), std::string::npos);

    clip.active = false;
    clip.showclip = true;
    clip.intensity = 25; // the default: not written
    clip.showBoundary = true;
    clip.asMetres = true;
    clip.bandMM = 2.5;
    clip.bandPercent = 50;
    clip.bandColour = 0x00FF00;
    clip.boundaryMM = 0.3;
    clip.boundaryColour = 7;
    TQVini full{std::vector<uint8_t>{}};
    clip.SaveToIni("live", full);
    const std::string text = full.asText();
    // After the file name, exactly these lines in this order.
    const size_t afterName = text.find('\n', text.find("mask="));
    ASSERT_NE(afterName, std::string::npos);
    EXPECT_EQ(text.substr(afterName + 1), "mask active=no\r\n"
                                          "show mask=yes\r\n"
                                          "show boundary=yes\r\n"
                                          "boundary as metres=yes\r\n"
                                          "band width=2.50000000\r\n"
                                          "band percent=50\r\n"
                                          "band colour=65280\r\n"
                                          "boundary width=0.30000000\r\n"
                                          "boundary colour=7\r\n\r\n");
    EXPECT_EQ(text.find("mask intensity"), std::string::npos);

    TmetaClip back(*ini);
    back.loadFromIni("live", full);
    EXPECT_EQ(back.fclipfile, file);
    EXPECT_FALSE(back.active);
    EXPECT_TRUE(back.showclip);
    EXPECT_EQ(back.intensity, 25);
    EXPECT_TRUE(back.showBoundary);
    EXPECT_TRUE(back.asMetres);
    EXPECT_DOUBLE_EQ(back.bandMM, 2.5);
    EXPECT_EQ(back.bandPercent, 50);
    EXPECT_EQ(back.bandColour, 0x00FF00);
    EXPECT_DOUBLE_EQ(back.boundaryMM, 0.3);
    EXPECT_EQ(back.boundaryColour, 7);
}

TEST_F(MaskTest, DefaultsComeFromTheProgramsEditMaskGroup) {
    TQVini program{std::vector<uint8_t>{}};
    program.writestring("edit mask", "show mask", "yes");
    program.writestring("edit mask", "show boundary", "Yes"); // only "yes" is true
    program.writestring("edit mask", "band width", "7.5");
    program.writestring("edit mask", "mask intensity", "60");
    TmetaClip clip(program);
    EXPECT_TRUE(clip.showclip);
    EXPECT_FALSE(clip.showBoundary);
    EXPECT_DOUBLE_EQ(clip.bandMM, 7.5);
    EXPECT_EQ(clip.intensity, 25);
    EXPECT_EQ(clip.defintensity, 60);
    // A project that names only the file takes the defaults.
    TQVini project{std::vector<uint8_t>{}};
    project.writestring("live", "mask", "");
    clip.loadFromIni("live", project);
    EXPECT_EQ(clip.intensity, 60);
    EXPECT_TRUE(clip.active);
}

TEST_F(MaskTest, PanningRerendersAndRedrawingInPlaceDoesNot) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing("hole.dra", squareWithHole)));
    clip.refreshClip(view);
    ASSERT_TRUE(clip.getBm()->isWhite(20, 40));
    // Mark a pixel: a new rendering would put it back.
    clip.getBm()->setPixel(20, 40, false);
    clip.refreshClip(view);
    EXPECT_FALSE(clip.getBm()->isWhite(20, 40)) << "rendered again without a move";
    view.centrex += 5; // pan 5 pixels: the square moves left
    clip.refreshClip(view);
    EXPECT_TRUE(clip.getBm()->isWhite(20, 40));
    EXPECT_FALSE(clip.getBm()->isWhite(67, 40));
    EXPECT_TRUE(clip.getBm()->isWhite(62, 40));
    clip.getBm()->setPixel(20, 40, false);
    clip.refreshClip(); // forced
    EXPECT_TRUE(clip.getBm()->isWhite(20, 40));
}

TEST_F(MaskTest, AfterAResizeTheHatchAndBandKeepToTheCommonRectangle) {
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(drawing("hole.dra", squareWithHole)));
    clip.refreshClip(view);
    clip.showclip = true;
    clip.showBoundary = true;
    clip.boundaryMM = 0; // the outline follows the view; the band and hatch follow the mask
    // The window grew; the mask keeps its 100 x 80 pixels until the next rendering.
    bm.resize(140, 120, gfx::PixelFormat::Bgr24);
    std::memset(bm.bits(), 255, bm.sizeBytes());
    view.box = TRect{0, 0, 140, 120};
    clip.Draw(bm);
    clip.DrawBoundary(view);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 140; ++x)
            if (x >= 100 || y >= 80) {
                ASSERT_EQ(bgr(x, y), (std::array<uint8_t, 3>{255, 255, 255})) << x << "," << y;
            }
    // And a smaller bitmap is never written past its end.
    bm.resize(30, 20, gfx::PixelFormat::Bgr24);
    std::memset(bm.bits(), 255, bm.sizeBytes());
    view.box = TRect{0, 0, 30, 20};
    clip.Draw(bm);
    clip.DrawBoundary(view);
    EXPECT_EQ(bgr(0, 0)[1], 191) << "hatched at 25 %";
}

TEST_F(MaskTest, ARotatedViewKeepsPolygonsInItsCorners) {
    TmetaClip clip(*ini);
    // A small square near the top-left corner of the view turned by 45 degrees lies outside the
    // unrotated edges but inside the box of the four corners.
    ASSERT_TRUE(clip.loadFromFile(drawing(
        "corner.dra", [](TgobArray& g) { g.add(obPolygon, TpolyXyValues{square(-12, 38, 4)}); })));
    view.rotation = 45;
    clip.refreshClip(view);
    EXPECT_EQ(clip.fg.size(), 1u);
}

TEST_F(MaskTest, BadOrUnreadableMaskFilesLeaveAnEmptyMask) {
    const std::string good = drawing("hole.dra", squareWithHole);
    const std::string damaged = home->writeFile("bad.dra", std::string(300, '\x7f'));
    TmetaClip clip(*ini);
    ASSERT_TRUE(clip.loadFromFile(good));
    clip.refreshClip(view);
    EXPECT_FALSE(clip.loadFromFile(damaged));
    EXPECT_FALSE(clip.isActive());
    EXPECT_EQ(clip.getBm(), nullptr);
    EXPECT_TRUE(clip.fclipfile.empty());
    EXPECT_FALSE(clip.loadFromFile(home->path() + "missing.dra"));

    const std::string locked = drawing("locked.dra", squareWithHole);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    giveTreeToUnprivileged(home->path());
    const std::string failure = runUnprivileged([&]() -> std::string {
        TQVini empty{std::vector<uint8_t>{}};
        TmetaClip c(empty);
        if (!c.loadFromFile(good))
            return "the readable file was refused";
        if (c.loadFromFile(locked))
            return "the unreadable file was taken";
        if (c.fclipG || !c.fclipfile.empty())
            return "the unreadable file left a mask";
        return "";
    });
    EXPECT_EQ(failure, "");
    std::ifstream still(good, std::ios::binary);
    EXPECT_TRUE(still.good());
}

} // namespace
} // namespace qv::test::TmetaClip_test
